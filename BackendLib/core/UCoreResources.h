#pragma once

// What the core's resource serving shares with its readers: the content types of resource files,
// the data URI of an application's picture, and the theme keys that the colour theme compiles.

#include <array>
#include <string>
#include <string_view>

namespace DudizezAzevoz {

class TCore;

// By the extension exactly as written, dot included (".PNG" is no picture here): ".png",
// ".jpg"/".jpeg", ".html"/".htm", ".css", ".json"; anything else "application/octet-stream".
std::string ContentTypeOfExtension(std::string_view extension);

// A value beginning with "ludata:resources/" becomes the data URI of that file in the resources
// folder of the core's mode (empty for a missing file); any other value comes back unchanged.
struct ResourceReferenceToDataUri {
  const TCore* Core = nullptr;
  std::string operator()(const std::string& value) const;
};

// A key of the "ColorTheme" settings and the less variable it sets, in the order the variables
// are written.
struct TThemeLessVariable {
  std::string_view Key;
  std::string_view LessVariable;
};
inline constexpr std::array<TThemeLessVariable, 4> ThemeLessVariables{{
    {"Hover", "lutHoverColor"},
    {"PrimaryBackground", "lutPrimaryAccentColor"},
    {"PrimaryText", "lutPrimaryAccentTextColor"},
    {"Secondary", "lutSecondaryAccentColor"},
}};

}  // namespace DudizezAzevoz

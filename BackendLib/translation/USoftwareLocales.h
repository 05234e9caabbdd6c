#pragma once

// The locales whose texts of the program's own interface ship with the program. A workspace
// translates the interface itself only into the others.

#include <array>
#include <map>
#include <string>
#include <string_view>

namespace DudizezAzevoz {

// Compared exactly: "es" and "es-MX" are two locales, "zh-cn" is none of them.
inline constexpr std::array<std::string_view, 13> OfficiallySupportedLocales = {
    "de", "en", "es", "es-MX", "fr", "ja", "ko", "nl", "pt", "pt-BR", "ru", "tr", "zh-CN"};

// Whether the program translates its own interface into the locale.
bool IsOfficiallySupportedLocale(std::string_view locale);

// The built-in resource of the program's own English texts.
inline constexpr std::string_view BuiltInEnglishResource = ":/translations/en.json";

// The program's own English texts by key (nested members with dotted keys): what a software locale file
// translates, and the template beside the software locale files.
std::map<std::string, std::string> BuiltInEnglishTexts();

}  // namespace DudizezAzevoz

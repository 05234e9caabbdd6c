#pragma once

// Small text routines that the dashboard states and the renderer share.

#include <string>
#include <string_view>
#include <vector>

namespace DudizezAzevoz {

// The texts joined with " - ": a dashboard's display name from its navigation path. No text gives
// the empty text, one text itself.
std::string JoinWithDashes(const std::vector<std::string>& texts);
// A copy of the text with every occurrence of from replaced by to, left to right; an empty from
// replaces nothing.
std::string ReplaceAll(std::string text, std::string_view from, std::string_view to);
// True when the lists differ in length or in any text at the same position.
bool StringListsDiffer(const std::vector<std::string>& a, const std::vector<std::string>& b);

}  // namespace DudizezAzevoz

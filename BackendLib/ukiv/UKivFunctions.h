#pragma once

// The names of the Kiv functions (UKivFunctions.def), by registry index.

#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

namespace DudizezAzevoz {

struct TKivFunctionName {
  std::string_view Name;
  bool Internal;
  // The node class's name; "None" for the names the parser handles itself.
  std::string_view ClassName;
  int32_t MinParams;
  int32_t MaxParams;
};

// The registry rows in registry order.
inline constexpr TKivFunctionName KivFunctionRows[] = {
#define KIV_FUNCTION(name, internal, nodeClass, minParams, maxParams) \
  {name, internal, #nodeClass, minParams, maxParams},
#include "ukiv/UKivFunctions.def"
};

// The first row of a node class, -1 when none; usable in constant expressions.
constexpr int32_t KivFunctionRowOfClass(std::string_view className) {
  for (int32_t i = 0; i < static_cast<int32_t>(std::size(KivFunctionRows)); ++i) {
    if (KivFunctionRows[i].ClassName == className) return i;
  }
  return -1;
}

extern const int32_t KIVFunctionCount;
const TKivFunctionName& KivFunctionAt(int32_t index);
// The registry index of a lower-case name, -1 when no function has it.
int32_t KIVFunctionIndex(std::string_view lowerCaseName);
// The first (canonical) row of a node class, -1 when none.
int32_t KivFunctionIndexOfClass(std::string_view className);
std::string KivFunctionName(int32_t index);

}  // namespace DudizezAzevoz

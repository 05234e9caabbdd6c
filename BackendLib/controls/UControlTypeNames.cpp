/*
 * Matches class names exactly, case included; the sets' std::less<> lets the string_view be looked
 * up without building a std::string.
 */
#include "controls/UControlTypeNames.h"

namespace DudizezAzevoz {

bool ControlKindAccepts(int32_t requestedKind, std::string_view controlTypeName) {
  switch (requestedKind) {
    case 0:
      return true;
    case 1:
      return SelectionFilterControlTypeNames.contains(controlTypeName);
    case 2:
      return ValueListControlTypeNames.contains(controlTypeName);
    default:
      return false;
  }
}

}  // namespace DudizezAzevoz

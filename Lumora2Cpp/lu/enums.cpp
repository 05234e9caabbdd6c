#include "lu/enums.h"

namespace enums::detail {

void ThrowInvalidEnumValue() {
  throw std::runtime_error("Invalid enum value.");
}

void ThrowMissingOrDuplicate() {
  throw std::runtime_error("missing/duplicate enum value(s)");
}

}  // namespace enums::detail

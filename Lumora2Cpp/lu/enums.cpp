/*
 * Holds the error exits and number check behind the enumeration templates, which keeps the
 * exception header out of lu/enums.h.
 */
#include "lu/enums.h"

#include "StringConvert.h"
#include "lu/exception.h"

namespace enums::detail {

void ThrowInvalidEnumValue() {
  throw lu::exception("Invalid enum value.");
}

void ThrowMissingOrDuplicate() {
  throw lu::exception("missing/duplicate enum value(s)");
}

int32_t ParseEnumNumber(std::string_view text, int count, std::string_view typeName) {
  const int32_t v = DudizezAzevoz::StrToInt32(text);
  // With count 2, only 0 and 1 pass.
  if (v < 0 || v >= count)
    throw lu::parse_error("Failed to parse '" + std::string(text) + "' as enum type '" + std::string(typeName) + "'");
  return v;
}

}  // namespace enums::detail

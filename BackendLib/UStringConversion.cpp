/*
 * Turns a power of ten into its SI prefix, taking off steps of 24 by recursion.
 */
#include "UStringConversion.h"

#include "UAssert.h"

namespace DudizezAzevoz {

std::string SIPrefix(int32_t PowerOfTen) {
  LU_ASSERT_AT(PowerOfTen % 3 == 0, 16, "");
  if (PowerOfTen >= 24) return SIPrefix(PowerOfTen - 24) + "Y";
  if (PowerOfTen <= -24) return SIPrefix(PowerOfTen + 24) + "y";
  static const char* const Positive[] = {"", "k", "M", "G", "T", "P", "E", "Z"};
  static const char* const Negative[] = {"", "m", "\xC2\xB5", "n", "p", "f", "a", "z"};
  // Here PowerOfTen lies within -21..21, so the index stays within 0..7.
  return PowerOfTen >= 0 ? Positive[PowerOfTen / 3] : Negative[-PowerOfTen / 3];
}

}  // namespace DudizezAzevoz

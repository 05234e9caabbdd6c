/*
 * Checks the step that CoprimeStep picks for a table size, and the text form of a 128-bit hash.
 */
#include "storage/UHashStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <utility>
#include <vector>

namespace {

using namespace DudizezAzevoz;

// A step without a common factor visits each slot once before it repeats: size 10 with step 7
// gives 0, 7, 4, 1, 8, 5, 2, 9, 6, 3. It need not be the smallest such number, as 8 gives 5 and
// not 3. Zero and negative sizes give 1.
TEST(CoprimeStep, KnownSteps) {
  const std::vector<std::pair<int32_t, int32_t>> cases = {
      {0, 1},  {1, 2},  {2, 1},   {3, 1},    {4, 3},    {5, 3},     {6, 5},       {8, 5},          {10, 7},
      {12, 7}, {16, 5}, {32, 9},  {64, 9},   {100, 11}, {512, 29},  {1000, 37},   {1024, 33},      {-5, 1}};
  for (const auto& [n, step] : cases) EXPECT_EQ(CoprimeStep(n), step) << n;
}

TEST(CoprimeStep, LargeTablesAreFast) {
  for (int32_t n : {2147483647, 2147483646, 1 << 30}) {
    const int32_t step = CoprimeStep(n);
    EXPECT_GT(step, 1);
    EXPECT_EQ(std::gcd(n, step), 1);
  }
}

TEST(Hash128, HexIsEachWordMostSignificantFirst) {
  THash128 h;
  const uint8_t bytes[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  std::memcpy(&h, bytes, 16);
  // On a little-endian machine byte 7 is the highest of the first word, so the text starts with 07
  // and the second word with 0F.
  EXPECT_EQ(h.ToHex(), "07060504030201000F0E0D0C0B0A0908");
}

}  // namespace

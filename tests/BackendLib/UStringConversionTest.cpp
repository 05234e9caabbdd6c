/*
 * Pins the prefix text for powers of ten and the assertion that refuses an exponent not divisible
 * by three.
 */
#include "UStringConversion.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace DudizezAzevoz {
namespace {

// Past 24 the prefixes stack, with the remainder in front: 27 = 3 + 24 gives "kY", and -51 = -3 -
// 24 - 24 gives "myy".
TEST(SIPrefix, Table) {
  struct Row {
    int32_t e;
    const char* prefix;
  };
  const Row rows[] = {{0, ""},    {3, "k"},   {6, "M"},    {9, "G"},    {12, "T"},   {15, "P"},
                      {18, "E"},  {21, "Z"},  {24, "Y"},   {27, "kY"},  {30, "MY"},  {48, "YY"},
                      {-3, "m"},  {-6, "\xC2\xB5"},         {-9, "n"},   {-12, "p"},  {-15, "f"},
                      {-18, "a"}, {-21, "z"}, {-24, "y"},  {-27, "my"}, {-51, "myy"}};
  for (const Row& r : rows) EXPECT_EQ(SIPrefix(r.e), r.prefix) << r.e;
}

TEST(SIPrefix, NotAMultipleOfThreeIsAnAssertion) {
  testing::internal::CaptureStderr();
  try {
    SIPrefix(1);
    ADD_FAILURE() << "no throw";
  } catch (const std::runtime_error& e) {
    // Searching from position 0 makes this a "starts with" check; the source line is part of the
    // expected text.
    EXPECT_EQ(std::string(e.what()).rfind("UStringConversion.cpp(16): Assertion failed: PowerOfTen % 3 == 0.", 0), 0u)
        << e.what();
  }
  testing::internal::GetCapturedStderr();
}

}  // namespace
}  // namespace DudizezAzevoz

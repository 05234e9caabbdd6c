/*
 * Pins how a 128-bit identifier made of two 64-bit halves is written, read, ordered and hashed,
 * together with the hex and digit-grouping helpers beside it. Failing reads go through two small
 * helpers that turn an exception into its text, so that a test can compare the exact message. The
 * last test covers an object that refuses to hand out its identifier while that is empty.
 */
#include "UUID.h"

#include "lu/exception.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <unordered_set>

namespace DudizezAzevoz {
namespace {

// The lu::parse_error handler stands first and adds a prefix, so the returned text also tells
// which type was thrown.
std::string ErrorOf(std::string_view text) {
  try {
    TUID::FromString(text);
  } catch (const lu::parse_error& e) {
    return std::string("parse_error: ") + e.what();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "(no error)";
}

// An exception that is no std::runtime_error passes through and fails the test that called this.
template <typename F>
std::string RuntimeError(F f) {
  try {
    f();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "(no error)";
}

// Each row is checked in both directions. With a high half of 0, the low values 1 to 9 have the
// short form "-n"; 0 and 10 use all 32 hex digits.
TEST(TUID, TextForms) {
  const struct {
    TUID uid;
    const char* text;
  } cases[] = {{TUID(), "00000000000000000000000000000000"},
               {TUID::TreeRootId(), "-1"},
               {TUID::UnconvertedOldId(), "-3"},
               {TUID::UserTextId(), "-4"},
               {TUID::TempId(), "-5"},
               {TUID(0, 9), "-9"},
               {TUID(0, 10), "0000000000000000000000000000000A"},
               {TUID::BrokenReference(), "00000000000000010000000000000001"},
               {TUID(0x0123456789ABCDEFull, 0xFEDCBA9876543210ull), "0123456789ABCDEFFEDCBA9876543210"},
               {TUID(1, 0), "00000000000000010000000000000000"}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.uid.ToString(), c.text);
    EXPECT_EQ(TUID::FromString(c.text), c.uid) << c.text;
  }
  // Reading accepts more than writing produces: "-0" gives the empty identifier, which is written
  // as 32 zeros, and lower-case hex is read too.
  EXPECT_EQ(TUID::FromString("-0"), TUID());
  EXPECT_EQ(TUID::FromString("0123456789abcdeffedcba9876543210"),
            TUID(0x0123456789ABCDEFull, 0xFEDCBA9876543210ull));
}

// A leading minus selects the short form, which takes one digit; other text must have exactly 32
// characters.
TEST(TUID, ReadingErrors) {
  EXPECT_EQ(ErrorOf("-x"), "parse_error: Cannot convert 'x' to int32");
  EXPECT_EQ(ErrorOf("-10"), "Invalid UID.");
  EXPECT_EQ(ErrorOf("1-"), "Invalid UID.");
  EXPECT_EQ(ErrorOf(""), "Invalid UID.");
  EXPECT_EQ(ErrorOf(std::string(31, '0')), "Invalid UID.");
  EXPECT_EQ(ErrorOf(std::string(33, '0')), "Invalid UID.");
  // 20 + 1 + 11 characters make 32, so the length check passes and the bad digit itself is what
  // gets reported.
  EXPECT_EQ(ErrorOf(std::string(20, '0') + "g" + std::string(11, '0')), "invalid hex");
  EXPECT_EQ(ErrorOf(std::string(31, '0') + "-"), "invalid hex");
}

TEST(TUID, FixedValues) {
  EXPECT_EQ(TUID::CreateFixed(7, 9), TUID(7, 9));
  EXPECT_THROW(TUID::CreateFixed(0, 10), std::runtime_error);
  EXPECT_TRUE(TUID().empty());
  EXPECT_FALSE(TUID(1, 0).empty());
  EXPECT_FALSE(TUID(0, 1).empty());
}

// The high half decides first and both halves compare as unsigned: with signed halves,
// 0x8000000000000000 would sort below 1.
TEST(TUID, OrderingAndHash) {
  EXPECT_LT(TUID(0, 0), TUID(0, 0xFFFFFFFFFFFFFFFFull));
  EXPECT_LT(TUID(0, 0xFFFFFFFFFFFFFFFFull), TUID(1, 0));
  EXPECT_LT(TUID(1, 0), TUID(0x8000000000000000ull, 0));
  EXPECT_NE(TUID(1, 2), TUID(2, 1));
  const std::set<TUID> ordered = {TUID(2, 0), TUID(0, 5), TUID(1, 9)};
  EXPECT_EQ(ordered.begin()->ToString(), "-5");
  // The hash is the exclusive or of the halves: 0xF0F0 ^ 0x0FF0 = 0xFF00, and equal halves give 0.
  EXPECT_EQ(std::hash<TUID>()(TUID(0xF0F0, 0x0FF0)), 0xFF00u);
  EXPECT_EQ(std::hash<TUID>()(TUID(5, 5)), 0u);
  // Both identifiers hash to 3, so only the equality comparison keeps them apart in the set.
  std::unordered_set<TUID> hashed = {TUID(1, 2), TUID(2, 1)};
  EXPECT_EQ(hashed.size(), 2u);
}

// One to 16 digits are accepted. Seventeen zeros are refused for their length although the value
// would fit, while "0x1" has a valid length and fails at the x.
TEST(HexToUInt64, LengthAndDigits) {
  EXPECT_EQ(HexToUInt64("0"), 0u);
  EXPECT_EQ(HexToUInt64("fF"), 255u);
  EXPECT_EQ(HexToUInt64("FFFFFFFFFFFFFFFF"), 0xFFFFFFFFFFFFFFFFull);
  EXPECT_EQ(RuntimeError([] { HexToUInt64(""); }), "invalid hex for uint64_t");
  EXPECT_EQ(RuntimeError([] { HexToUInt64("00000000000000000"); }), "invalid hex for uint64_t");
  EXPECT_EQ(RuntimeError([] { HexToUInt64("0x1"); }), "invalid hex");
}

TEST(UIntToStrOptSep, GroupsOnlyFromAThousand) {
  EXPECT_EQ(UIntToStrOptSep(0, ","), "0");
  EXPECT_EQ(UIntToStrOptSep(999, ","), "999");
  EXPECT_EQ(UIntToStrOptSep(1000, ","), "1,000");
  EXPECT_EQ(UIntToStrOptSep(1234567, ""), "1234567");
  EXPECT_EQ(UIntToStrOptSep(18446744073709551615ull, "."), "18.446.744.073.709.551.615");
}

// The assertion depends on the present value of FUID alone: once it is set, the same object
// returns it.
TEST(TMixinUID, EmptyIdentifierIsAnAssertion) {
  TMixinUID m;
  testing::internal::CaptureStderr();
  try {
    m.UID();
    ADD_FAILURE() << "no assertion";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("UUID.cpp(291): Assertion failed: !FUID.empty().", 0), 0u) << e.what();
  }
  testing::internal::GetCapturedStderr();
  m.FUID = TUID(3, 4);
  EXPECT_EQ(m.UID(), TUID(3, 4));
}

}  // namespace
}  // namespace DudizezAzevoz

/*
 * Checks the 128-bit identifier made of two 64-bit halves: its text forms, order and hash, the
 * random generator behind CreateUnique, and identifiers derived through MD5. The generator's state
 * outlives a single test, so tests that expect a certain sequence set a seed first. Expected
 * values come from fixed reference data, from std::mt19937 and from QUuid, which keeps them
 * independent of the tested code.
 */
#include "uid/UUID.h"

#include "UBase64.h"
#include "fixtures/common/ErrorText.h"
#include "lu/exception.h"
#include "text/UStringRoutines.h"

#include <QUuid>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

using testing::AnyOf;

namespace DudizezAzevoz {
namespace {

using lu_test::ErrorText;

std::string ErrorOf(std::string_view text) {
  return ErrorText([&] { TUID::FromString(text); });
}

// A value with an empty first half and a second half from 1 to 9 is written as a dash and one
// digit; zero and everything from 10 on take 32 upper-case hex digits. So (0, 9) gives "-9" and
// (0, 10) gives 31 zeros' width of padding ending in "0A".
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
  // Reading accepts more than writing produces: "-0" for the empty identifier, and lower-case
  // digits.
  EXPECT_EQ(TUID::FromString("-0"), TUID());
  EXPECT_EQ(TUID::FromString("0123456789abcdeffedcba9876543210"), TUID(0x0123456789ABCDEFull, 0xFEDCBA9876543210ull));
}

// The form decides which error appears. Two characters with a leading dash go to the integer
// reader, which names the bad digit "x"; "-10" is neither that form nor 32 characters long and is
// refused as a whole. A text of 32 characters gets as far as the hex reader, which rejects single
// characters.
TEST(TUID, ReadingErrors) {
  EXPECT_EQ(ErrorText<lu::parse_error>([] { TUID::FromString("-x"); }), "Cannot convert 'x' to int32");
  EXPECT_EQ(ErrorOf("-10"), "Invalid UID.");
  EXPECT_EQ(ErrorOf("1-"), "Invalid UID.");
  EXPECT_EQ(ErrorOf(""), "Invalid UID.");
  EXPECT_EQ(ErrorOf(std::string(31, '0')), "Invalid UID.");
  EXPECT_EQ(ErrorOf(std::string(33, '0')), "Invalid UID.");
  EXPECT_EQ(ErrorOf(std::string(20, '0') + "g" + std::string(11, '0')), "invalid hex");
  EXPECT_EQ(ErrorOf(std::string(31, '0') + "-"), "invalid hex");
}

// The try form agrees with FromString on every text: the same value, or a refusal
// (leaving the target alone) exactly where FromString throws.
TEST(TUID, TryFromStringAgreesWithFromString) {
  const std::string texts[] = {"-0",
                               "-9",
                               "-x",
                               "--",
                               "-+",
                               "-",
                               "-10",
                               "1-",
                               "",
                               std::string(32, '0'),
                               "0123456789abcdeffedcba9876543210",
                               "0123456789ABCDEFFEDCBA9876543210",
                               std::string(31, '0'),
                               std::string(33, '0'),
                               std::string(20, '0') + "g" + std::string(11, '0'),
                               std::string(31, '0') + "-",
                               std::string(15, '0') + " " + std::string(16, '0')};
  for (const std::string& text : texts) {
    // A value that none of the texts stands for, so a write to the target on refusal would be
    // noticed.
    const TUID untouched(7, 7);
    TUID tried = untouched;
    const bool accepted = TUID::TryFromString(text, tried);
    bool refused = false;
    TUID parsed;
    try {
      parsed = TUID::FromString(text);
    } catch (const lu::parse_error&) {
      // Only lu::parse_error counts as a refusal; any other exception escapes and fails the test.
      refused = true;
    }
    EXPECT_EQ(accepted, !refused) << text;
    EXPECT_EQ(tried, accepted ? parsed : untouched) << text;
  }
}

TEST(TUID, FixedValues) {
  EXPECT_EQ(TUID::CreateFixed(7, 9), TUID(7, 9));
  // CreateFixed refuses (0, 10), although the constructor accepts the same pair.
  EXPECT_THROW(TUID::CreateFixed(0, 10), std::runtime_error);
  EXPECT_TRUE(TUID().empty());
  EXPECT_FALSE(TUID(1, 0).empty());
  EXPECT_FALSE(TUID(0, 1).empty());
}

// The first half weighs more and both halves compare as unsigned: a signed comparison would put
// 0x8000000000000000 below 1.
TEST(TUID, OrderingAndHash) {
  EXPECT_LT(TUID(0, 0), TUID(0, 0xFFFFFFFFFFFFFFFFull));
  EXPECT_LT(TUID(0, 0xFFFFFFFFFFFFFFFFull), TUID(1, 0));
  EXPECT_LT(TUID(1, 0), TUID(0x8000000000000000ull, 0));
  EXPECT_NE(TUID(1, 2), TUID(2, 1));
  const std::set<TUID> ordered = {TUID(2, 0), TUID(0, 5), TUID(1, 9)};
  EXPECT_EQ(ordered.begin()->ToString(), "-5");
  // The hash is the XOR of the halves: 0xF0F0 ^ 0x0FF0 = 0xFF00, and equal halves give 0. Swapped
  // halves such as (1, 2) and (2, 1) both hash to 3, so the set below has to tell them apart by
  // equality.
  EXPECT_EQ(std::hash<TUID>()(TUID(0xF0F0, 0x0FF0)), 0xFF00u);
  EXPECT_EQ(std::hash<TUID>()(TUID(5, 5)), 0u);
  std::unordered_set<TUID> hashed = {TUID(1, 2), TUID(2, 1)};
  EXPECT_EQ(hashed.size(), 2u);
}

// Between 1 and 16 digits are accepted. Seventeen zeros are refused for their length although the
// value would fit, and a "0x" prefix fails as a wrong digit.
TEST(HexToUInt64, LengthAndDigits) {
  EXPECT_EQ(HexToUInt64("0"), 0u);
  EXPECT_EQ(HexToUInt64("fF"), 255u);
  EXPECT_EQ(HexToUInt64("FFFFFFFFFFFFFFFF"), 0xFFFFFFFFFFFFFFFFull);
  EXPECT_EQ(ErrorText([] { HexToUInt64(""); }), "invalid hex for uint64_t");
  EXPECT_EQ(ErrorText([] { HexToUInt64("00000000000000000"); }), "invalid hex for uint64_t");
  EXPECT_EQ(ErrorText([] { HexToUInt64("0x1"); }), "invalid hex");
}

TEST(UIntToStrOptSep, GroupsOnlyFromAThousand) {
  EXPECT_EQ(UIntToStrOptSep(0, ","), "0");
  EXPECT_EQ(UIntToStrOptSep(999, ","), "999");
  EXPECT_EQ(UIntToStrOptSep(1000, ","), "1,000");
  EXPECT_EQ(UIntToStrOptSep(1234567, ""), "1234567");
  // The largest uint64_t, 2^64 - 1, checks that grouping works over the full range.
  EXPECT_EQ(UIntToStrOptSep(18446744073709551615ull, "."), "18.446.744.073.709.551.615");
}

TEST(TMixinUID, EmptyIdentifierIsAnAssertion) {
  TMixinUID m;
  // The expected text contains the line number of the assertion, so edits above it in UUID.cpp
  // require a change here.
  EXPECT_EQ(lu_test::AssertionLine([&] { m.UID(); }), "UUID.cpp(291): Assertion failed: !FUID.empty().");
  m.FUID = TUID(3, 4);
  EXPECT_EQ(m.UID(), TUID(3, 4));
}

}  // namespace
}  // namespace DudizezAzevoz

namespace DudizezAzevoz {
namespace {

// Reference values from tests/BackendLib/data/make_uid_vectors.py (Python's MT19937 and MD5).
const char* const FixedSeedIdentifiers[] = {"27E2B1763B544CECB0BA0484DFD94590", "252485C7F256468582BCAEDEB8B68ECC",
                                            "120295E69E7940EEB1A5D6016F04C46C"};

// An identifier that QUuid reads as an RFC 4122 variant, version 4 (random) identifier.
bool IsRFC4122Version4(const TUID& uid) {
  const std::string t = uid.ToString();
  // QUuid reads the form with braces and groups of 8, 4, 4, 4 and 12 digits, so the plain 32
  // digits are regrouped first.
  const QString dashed = QString::fromStdString("{" + t.substr(0, 8) + "-" + t.substr(8, 4) + "-" + t.substr(12, 4) +
                                                "-" + t.substr(16, 4) + "-" + t.substr(20) + "}");
  const QUuid q(dashed);
  return !q.isNull() && q.variant() == QUuid::DCE && q.version() == QUuid::Random;
}

TEST(UIDGenerator, RefusesToCreateBeforeSeeding) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process, never seeded
  // Exit code 3 means that the exception came with its message on stderr, and 0 that an identifier
  // was created. The parentheses and the dot are escaped because the expected output is a regular
  // expression.
  EXPECT_EXIT(
      {
        try {
          TUID::CreateUnique();
        } catch (const std::runtime_error& e) {
          std::fputs(e.what(), stderr);
          std::exit(3);
        }
        std::exit(0);
      },
      testing::ExitedWithCode(3), "TUID::CreateUnique\\(\\) called before rng seeding\\.");
}

TEST(UIDGenerator, FixedSeedGivesTheReferenceSequence) {
  const std::string& seed = FixedUUIDSeed();
  // 2560 bytes make 854 Base64 groups of 4 characters, the last one padded, which is 3416
  // characters.
  EXPECT_EQ(seed.size(), 3416u);
  const std::string bytes = Base64Decode(seed, 0);
  ASSERT_EQ(bytes.size(), 2560u);
  // The seed itself consists of 160 blocks of 16 bytes that carry the marks of version 4
  // identifiers: 4 in the upper half of byte 6, and binary 10 in the top bits of byte 8.
  for (size_t block = 0; block < bytes.size(); block += 16) {
    EXPECT_EQ(static_cast<unsigned char>(bytes[block + 6]) >> 4, 4);
    EXPECT_EQ(static_cast<unsigned char>(bytes[block + 8]) >> 6, 2);
  }
  // The second round shows that seeding resets the whole state, including the position in the
  // sequence.
  for (int run = 0; run < 2; ++run) {
    SetUUIDSeed(seed);
    for (const char* expected : FixedSeedIdentifiers) EXPECT_EQ(TUID::CreateUnique().ToString(), expected);
  }
}

// A refused seed must leave the generator untouched: the next identifier is the second of the
// sequence, neither a repeat of the first nor a value from a half-replaced state.
TEST(UIDGenerator, WrongSeedSizeKeepsTheState) {
  SetUUIDSeed(FixedUUIDSeed());
  EXPECT_EQ(TUID::CreateUnique().ToString(), FixedSeedIdentifiers[0]);
  for (size_t size : {size_t{2559}, size_t{2561}, size_t{0}})
    EXPECT_EQ(ErrorText([&] { SetUUIDSeed(Base64Encode(std::string(size, 'x'), 0)); }), "invalid seed size.") << size;
  EXPECT_EQ(TUID::CreateUnique().ToString(), FixedSeedIdentifiers[1]);
}

TEST(UIDGenerator, EngineFollowsTheStandardMersenneTwister) {
  // The state that std::mt19937's own seeding makes from 5489; its 10000th output is fixed
  // by the C++ standard as 4123659995.
  std::string bytes;
  uint32_t x = 5489;
  // The seed is 640 words of 4 bytes, 2560 in all. The first 624 words are the Mersenne Twister
  // state, built with the standard seeding recurrence, and the remaining 16 are zero.
  for (uint32_t i = 0; i < 640; ++i) {
    if (i > 0 && i < 624) x = 1812433253u * (x ^ (x >> 30)) + i;
    const uint32_t word = i < 624 ? x : 0;
    // Each word goes into the seed with its highest byte first, whereas the identifiers hold each
    // output with its lowest byte first.
    for (int shift : {24, 16, 8, 0}) bytes += static_cast<char>(word >> shift);
  }
  SetUUIDSeed(Base64Encode(bytes, 0));
  std::mt19937 reference;
  std::vector<uint32_t> draws;
  // One identifier uses four outputs of 32 bits, so 2500 identifiers reach exactly the 10000th
  // output.
  for (int i = 0; i < 2500; ++i) {
    const std::string t = TUID::CreateUnique().ToString();
    std::array<uint8_t, 16> b{};
    for (int k = 0; k < 16; ++k) b[k] = static_cast<uint8_t>(std::stoul(t.substr(2 * k, 2), nullptr, 16));
    for (int d = 0; d < 4; ++d) {
      const auto expected = static_cast<uint32_t>(reference());
      uint32_t got = 0;
      // Rebuilds output d from its four bytes, lowest first. Byte 6 is therefore bits 16 to 23 of
      // output 1, and byte 8 the lowest byte of output 2, which is where the masks below leave
      // bits out.
      for (int k = 3; k >= 0; --k) got = (got << 8) | b[4 * d + k];
      // Bytes 6 and 8 carry the version and variant marks.
      const uint32_t mask = d == 1 ? 0xFF0FFFFFu : (d == 2 ? 0xFFFFFF3Fu : 0xFFFFFFFFu);
      ASSERT_EQ(got & mask, expected & mask) << i << " " << d;
      draws.push_back(got);
    }
  }
  // Entry 9999 is the fourth output of the last identifier. That part carries no marks, so it can
  // be compared in full.
  EXPECT_EQ(draws[9999], 4123659995u);
}

TEST(UIDGenerator, InitializeLogsAReplayableSeed) {
  testing::internal::CaptureStderr();
  InitializeUUIDSeed();
  const std::string logged = testing::internal::GetCapturedStderr();
  const std::string prefix = "Query: &type=.InitializeUUIDSeed&seed=";
  ASSERT_EQ(logged.rfind(prefix, 0), 0u) << logged;
  ASSERT_GE(logged.size(), prefix.size() + 2);
  EXPECT_EQ(logged.substr(logged.size() - 2), "&\n");
  const std::string encoded = logged.substr(prefix.size(), logged.size() - prefix.size() - 2);
  // The Base64 characters "+", "/" and "=" must appear as percent escapes, so that the value can
  // be read back from the query.
  for (char c : encoded) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '%') << c;
  const std::string seed = URLDecode(encoded);
  EXPECT_EQ(seed.size(), 3416u);
  EXPECT_EQ(Base64Decode(seed, 0).size(), 2560u);

  // Drawn before the logged seed is set again; the same two identifiers must then come back in the
  // same order.
  const TUID first = TUID::CreateUnique();
  const TUID second = TUID::CreateUnique();
  EXPECT_NE(first, second);
  SetUUIDSeed(seed);
  EXPECT_EQ(TUID::CreateUnique(), first) << "the logged seed replays the run";
  EXPECT_EQ(TUID::CreateUnique(), second);
}

TEST(UIDGenerator, CreatedIdentifiersAreRFC4122Version4) {
  // The capture only keeps the logged seed line out of the test output.
  testing::internal::CaptureStderr();
  InitializeUUIDSeed();
  testing::internal::GetCapturedStderr();
  std::set<TUID> seen;
  for (int i = 0; i < 1000; ++i) {
    const TUID uid = TUID::CreateUnique();
    const std::string t = uid.ToString();
    ASSERT_EQ(t.size(), 32u);
    // Digit 12 is the upper half of byte 6 and holds the version. Digit 16 is the upper half of
    // byte 8, where the leading bits 10 leave only 8, 9, A and B.
    EXPECT_EQ(t[12], '4');
    EXPECT_THAT(t[16], AnyOf('8', '9', 'A', 'B'));
    EXPECT_TRUE(IsRFC4122Version4(uid)) << t;
    seen.insert(uid);
  }
  EXPECT_EQ(seen.size(), 1000u);
}

// Derived identifiers depend on their inputs alone, so no seed is needed. A change in any of these
// values would mean that the same name or pair now gives another identifier.
TEST(DerivedIdentifiers, StableMD5Values) {
  EXPECT_EQ(TUID::Combine(TUID(), TUID(0, 8)).ToString(), "F7900A2F37757E2B355DF4F840158C93");
  EXPECT_EQ(TUID::Combine(TUID(1, 2), TUID(3, 4)).ToString(), "051A6A7830C1669F72F1C5A3711F73E4");
  // Combining is not symmetric: the order of the two identifiers is part of the result.
  EXPECT_NE(TUID::Combine(TUID(1, 2), TUID(3, 4)), TUID::Combine(TUID(3, 4), TUID(1, 2)));
  const struct {
    const char* name;
    const char* uid;
  } names[] = {{"QS Colors", "6721B53D57966C307700F8F58370F04D"},
               {"Process graph / Metric", "DE91D0FC673F318D3B8C918B078149D4"},
               {"", "50421026A70A5AE12309432D7159FC6E"},
               {"\xC3\xA9", "773A46638ED26F8823795EF5A4E81C28"},
               // (h AND 0x7FFFFFFF) + 1000 = 2^31: the first half is 0xFFFFFFFF80000000.
               {"glicsa", "E2B378A3335FE27BF99E9332E42113CA"}};
  for (const auto& n : names) EXPECT_EQ(TUID::CreateFromName(TUID(), n.name).ToString(), n.uid) << n.name;
  // Shows how a name enters the result: its number becomes the first half of an identifier that is
  // combined with the given one. For "glicsa" the number 2^31 does not fit a signed 32-bit
  // integer, becomes -2^31 and is sign-extended to 0xFFFFFFFF80000000.
  EXPECT_EQ(TUID::CreateFromName(TUID(), "glicsa"), TUID::Combine(TUID(), TUID(0xFFFFFFFF80000000ull, 0)));
  EXPECT_NE(TUID::CreateFromName(TUID(0, 1), "QS Colors"), TUID::CreateFromName(TUID(), "QS Colors"));
}

}  // namespace
}  // namespace DudizezAzevoz

/*
 * Exercises the state of a process filter in its three outward forms: a list of texts, a binary
 * stream and display names. Parsing lays a list over a base state, so the tests watch which fields
 * come from the list and which stay from the base. Writing emits just the fields that the filter
 * type uses, and so a list read back over a default state equals the original only if its unused
 * fields are default. Damaged lists and bytes must fail with a known message or exception type.
 */
#include "processmining/UProcessFilterState.h"

#include "fixtures/common/ErrorText.h"
#include "lu/exception.h"
#include "storage/document/UStreamLoadSave.h"
#include "UStreams.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using testing::HasSubstr;

// Base state for the parse cases. Its inversion and type differ from those of a new state, and its
// activity texts are distinctive, so a field kept from the base can be told from one that was
// reset.
TProcessFilterState Start() {
  TProcessFilterState s;
  s.Not = true;
  s.FilterType = pftEndsWith;
  s.Activities = {"old"};
  s.Activity1 = "one";
  s.Activity2 = "two";
  return s;
}

// List positions are type, inversion, then activities. Missing trailing entries leave the base's
// value, except that the activity set is cleared in each case, even for an empty list. Where the
// entries go depends on the type: 0 collects them in the set, 4 puts its single entry in
// Activity2, and 2 and 3 fill Activity1 and then Activity2. The inversion accepts digits as well
// as words, and upper case too.
TEST(ProcessFilterState, ParsesTheListForm) {
  struct TParseCase {
    const char* Name;
    std::vector<std::string> List;
    TProcessFilterType Type;
    bool Not;
    std::set<std::string> Activities;
    const char* Activity1;
    const char* Activity2;
  };
  const std::vector<TParseCase> cases = {
      {"EmptyListKeepsStartButClearsTheSet", {}, pftEndsWith, true, {}, "one", "two"},
      {"TypeOnly", {"1"}, pftGoesThroughAll, true, {}, "one", "two"},
      {"TypeAndNot", {"0", "0"}, pftGoesThroughAny, false, {}, "one", "two"},
      {"ActivitiesAreASet", {"0", "0", "b", "a", "b"}, pftGoesThroughAny, false, {"a", "b"}, "one", "two"},
      {"StartsWithUsesActivity2", {"4", "0", "X"}, pftStartsWith, false, {}, "one", "X"},
      {"FollowedUsesBoth", {"2", "TRUE", "A", "B"}, pftDirectlyFollowed, true, {}, "A", "B"},
      {"ShortListKeepsStartActivities", {"3", "false", "A"}, pftIndirectlyFollowed, false, {}, "A", "two"},
  };
  for (const TParseCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TProcessFilterState s = ParseProcessFilterState(c.List, Start());
    EXPECT_EQ(s.FilterType, c.Type);
    EXPECT_EQ(s.Not, c.Not);
    EXPECT_EQ(s.Activities, c.Activities);
    EXPECT_EQ(s.Activity1, c.Activity1);
    EXPECT_EQ(s.Activity2, c.Activity2);
  }
}

TEST(ProcessFilterState, BadListsAreRefused) {
  // Both numbers parse as integers but name no filter type, so they reach the assertion instead of
  // the conversion error that "x" causes below.
  for (const char* type : {"6", "-1"}) {
    EXPECT_THAT(lu_test::AssertionLine([&] { ParseProcessFilterState({type}, {}); }),
                HasSubstr("Assertion failed: state.FilterType.is_valid()"));
  }
  EXPECT_EQ(lu_test::ErrorText<lu::parse_error>([] {
              ParseProcessFilterState({"2", "yes", "A", "B"}, {});
            }),
            "Cannot convert 'yes' to bool");
  EXPECT_EQ(lu_test::ErrorText<lu::parse_error>([] { ParseProcessFilterState({"x"}, {}); }),
            "Cannot convert 'x' to int32");
}

TEST(ProcessFilterState, EqualityAndMoves) {
  EXPECT_EQ(ParseProcessFilterState({}, TProcessFilterState()), TProcessFilterState());
  TProcessFilterState a = ParseProcessFilterState({"4", "0", "X"}, {});
  TProcessFilterState b = a;
  EXPECT_EQ(a, b);
  // Equality compares all fields, also one that the type ignores: type 4 uses Activity2, yet a
  // different Activity1 makes the states unequal.
  b.Activity1 = "unused by the type";
  EXPECT_FALSE(a == b);
  TProcessFilterState moved = std::move(b);
  EXPECT_EQ(moved.Activity2, "X");
  // The standard leaves a moved-from string valid but unspecified, so this pins the behaviour of
  // the state's own move, which must leave both texts and the set empty.
  EXPECT_TRUE(b.Activity1.empty() && b.Activity2.empty() && b.Activities.empty());  // NOLINT: moved-from on purpose
}

// Builds a state with all five fields given, so expected values can be written in one line; the
// by-value arguments are moved into place.
TProcessFilterState State(bool inverse, TProcessFilterType type, std::set<std::string> set, std::string a1,
                          std::string a2) {
  TProcessFilterState s;
  s.Not = inverse;
  s.FilterType = type;
  s.Activities = std::move(set);
  s.Activity1 = std::move(a1);
  s.Activity2 = std::move(a2);
  return s;
}

TEST(ProcessFilterState, TheDefaultHasNothingChosen) {
  const TProcessFilterState fresh;
  EXPECT_FALSE(fresh.Not);
  EXPECT_EQ(fresh.FilterType, pftDirectlyFollowed);
  // An unchosen activity is the literal NoSelection text in angle brackets, not an empty string,
  // so a check for emptiness does not detect it.
  EXPECT_EQ(TProcessFilterState::Default(), State(false, pftDirectlyFollowed, {}, "<NoSelection>", "<NoSelection>"));
  // Keeps the condition's kind and inversion, forgets the activities.
  EXPECT_EQ(State(true, pftEndsWith, {"A"}, "X", "B").WithoutSelection(),
            State(true, pftEndsWith, {}, "<NoSelection>", "<NoSelection>"));
}

// The set is written in its sorted order, so {"B", "A"} yields "A", "B". Fields foreign to the
// type are dropped: "X" for type 4 and the set {"Z"} for type 3.
TEST(ProcessFilterState, WritesTheListFormOfItsType) {
  using Texts = std::vector<std::string>;
  // The expected lists stand in parentheses because the preprocessor would otherwise split the
  // macro arguments at the commas inside the braces.
  EXPECT_EQ(State(true, pftGoesThroughAny, {"B", "A"}, "", "").ToTexts(), (Texts{"0", "1", "A", "B"}));
  EXPECT_EQ(State(false, pftGoesThroughAll, {}, "X", "Y").ToTexts(), (Texts{"1", "0"}));
  EXPECT_EQ(State(false, pftStartsWith, {}, "X", "Y").ToTexts(), (Texts{"4", "0", "Y"}));
  EXPECT_EQ(State(true, pftIndirectlyFollowed, {"Z"}, "X", "Y").ToTexts(), (Texts{"3", "1", "X", "Y"}));
  // The list form reads back into the same state for the fields the type uses.
  const TProcessFilterState edge = State(false, pftDirectlyFollowed, {}, "a", "b");
  // Equality holds here because the dropped field, the activity set, is empty both in this state
  // and in the default base.
  EXPECT_EQ(ParseProcessFilterState(edge.ToTexts(), {}), edge);
  // Only the type: the base's other fields stay.
  const TProcessFilterState typeOnly = ParseProcessFilterState({"3"}, State(true, pftEndsWith, {"S"}, "P", "Q"));
  EXPECT_EQ(typeOnly, State(true, pftIndirectlyFollowed, {}, "P", "Q"));
}

TEST(ProcessFilterState, BinaryFormRoundTripsAndRefusesUnknownTypes) {
  TProcessFilterState written = State(true, pftGoesThroughAll, {"b", "a"}, "one", "two");
  TMemoryStream stream;
  const TLoadSave save(lseSaveBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
  written.tofromStream(save, stream);
  // 1 + 4 + (4 + 2 * (4 + 1)) + (4 + 3) + (4 + 3) bytes.
  EXPECT_EQ(stream.Data().size(), 33u);
  EXPECT_EQ(stream.Data()[0], 1);
  stream.SetPosition(0);
  const TLoadSave load(lseLoadBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
  TProcessFilterState read;
  read.tofromStream(load, stream);
  EXPECT_EQ(read, written);

  std::vector<uint8_t> bytes = stream.Data();
  // Byte 1 is the low byte of the little-endian type that follows the one-byte inversion flag; the
  // three bytes above it are zero, so the type reads as 7.
  bytes[1] = 7;
  TMemoryStream bad(bytes);
  TProcessFilterState refused;
  EXPECT_EQ(lu_test::ErrorText<lu::exception>([&] { refused.tofromStream(load, bad); }), "Invalid enum value: 7");
  // A count beyond the data fails at the stream's end.
  bytes[1] = 0;
  // Bytes 5 to 8 hold the set's count. They become 0x0FFFFFFF, or 268435455, which is still
  // positive as a signed number, so the load cannot fail on a negative count and has to run out of
  // data instead.
  bytes[5] = 0xFF;
  bytes[6] = 0xFF;
  bytes[7] = 0xFF;
  bytes[8] = 0x0F;
  TMemoryStream huge(bytes);
  EXPECT_THROW(refused.tofromStream(load, huge), lu::exception);
}

TEST(ProcessFilterState, DisplayNamesAndFlagVectors) {
  EXPECT_EQ(ProcessFilterTypeDisplayName(pftGoesThroughAny), "Contains any");
  EXPECT_EQ(ProcessFilterTypeDisplayName(pftEndsWith), "Ends with");
  EXPECT_EQ(lu_test::ErrorText<lu::exception>(
                [] { ProcessFilterTypeDisplayName(static_cast<TProcessFilterTypeDef>(9)); }),
            "Invalid enum value.");
  // The vector is four entries longer than the requested count, 3 giving 7 and 0 giving 4, and the
  // extra entries hold the same initial flag.
  EXPECT_EQ(CreateValueIndexFlagVector(3, 1), (std::vector<uint8_t>(7, 1)));
  EXPECT_EQ(CreateValueIndexFlagVector(0, 0), (std::vector<uint8_t>(4, 0)));
}

}  // namespace
}  // namespace DudizezAzevoz

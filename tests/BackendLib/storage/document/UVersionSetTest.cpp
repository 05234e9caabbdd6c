/*
 * Pins down a set of version numbers kept as a base, which covers itself and the numbers below it,
 * plus single extras that start at base + 2 or higher. The constructor refuses other input with a
 * message, so the tests compare that text for refusals and build sets directly for membership. The
 * later tests build on this form: isSupportedBy asks whether one set lies inside another, Union
 * gives the smallest valid set that covers two, and tofromXML reads an element whose numbers need
 * not be in valid form.
 */
#include "storage/document/UVersionSet.h"

#include "fixtures/common/ErrorText.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UStreamLoadSave.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <vector>

using testing::HasSubstr;

namespace {

using namespace DudizezAzevoz;

using lu_test::ErrorText;

// An extra of base + 1 would give one set two spellings: base 75 with 76 holds the same numbers as
// base 76. The forced gap leaves a single spelling for each set.
TEST(VersionSet, ExtrasMustLieAboveBasePlusOne) {
  EXPECT_THAT(ErrorText([] { TVersionSet(75, {76}); }), HasSubstr("Increase 'base' by one"));
  EXPECT_THAT(ErrorText([] { TVersionSet(75, {75}); }), HasSubstr("(Like 75)"));
  // 80 is a legal extra here, so the message has to single out 3, the number that lies below the
  // base.
  EXPECT_THAT(ErrorText([] { TVersionSet(75, {80, 3}); }), HasSubstr("(Like 3)"));
  const TVersionSet v(75, {77});
  EXPECT_TRUE(v.includes(77));
  EXPECT_FALSE(v.includes(76));
  EXPECT_TRUE(v.includes(75));
}

// Damaged files reach the constructor with any base; the largest leaves no number above it.
TEST(VersionSet, EdgesOfTheBase) {
  struct Row {
    const char* name;
    int32_t base;
    std::set<int32_t> extra;
    std::string error;  // empty: built
  };
  constexpr int32_t Largest = std::numeric_limits<int32_t>::max();
  constexpr int32_t Smallest = std::numeric_limits<int32_t>::min();
  // Above the largest base there is no base + 1, since adding one would overflow int32_t; that
  // base must still build when it has no extras. At the other end Smallest + 2 is the first legal
  // extra.
  const Row rows[] = {
      {"LargestBase", Largest, {}, ""},
      {"LargestBaseWithAnExtra", Largest, {7}, "(Like 7)"},
      {"LargestBaseWithItselfAsExtra", Largest, {Largest}, "(Like 2147483647)"},
      {"SmallestBase", Smallest, {Smallest + 2}, ""},
      {"SmallestBaseWithTheNextAsExtra", Smallest, {Smallest + 1}, "Increase 'base' by one"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (!row.error.empty()) {
      EXPECT_THAT(ErrorText([&] { TVersionSet(row.base, row.extra); }), HasSubstr(row.error));
      continue;
    }
    const TVersionSet v(row.base, row.extra);
    EXPECT_EQ(v.FBase, row.base);
    EXPECT_TRUE(v.includes(row.base));
    // A set supports itself, and at both ends of the range this must hold without a step past the
    // limits of int32_t.
    EXPECT_TRUE(v.isSupportedBy(v));
  }
}

TEST(VersionSet, SupportAndEquality) {
  // The data needs everything up to 100, plus 105 and 110. Base 110 covers all of it, and base 106
  // covers 105 and takes 110 from its extra. Without that extra 110 is missing, and a base of 99
  // lacks 100 although both extras are there.
  const TVersionSet data(100, {105, 110});
  EXPECT_TRUE(data.isSupportedBy(TVersionSet(110, {})));
  EXPECT_TRUE(data.isSupportedBy(TVersionSet(106, {110})));
  EXPECT_FALSE(data.isSupportedBy(TVersionSet(106, {})));
  EXPECT_FALSE(data.isSupportedBy(TVersionSet(99, {105, 110})));
  EXPECT_EQ(data, TVersionSet(100, {110, 105}));
  EXPECT_NE(data, TVersionSet(100, {105}));
  EXPECT_NE(data, TVersionSet(101, {105, 110}));
}

// The expected strings spell out the checked condition, member names included, so a rename that
// reaches the message needs the same change here.
TEST(VersionSet, TheConstructorsChecksNameTheirConditionAndTheFix) {
  const std::string nextAsExtra = ErrorText([] { TVersionSet(5, {6}); });
  EXPECT_THAT(nextAsExtra, HasSubstr("!FExtra.count(FBase + 1)"));
  EXPECT_THAT(nextAsExtra, HasSubstr("To Fix: Increase 'base' by one, and remove that number from 'extra'."));
  const std::string below = ErrorText([] { TVersionSet(5, {4}); });
  EXPECT_THAT(below, HasSubstr("base < x"));
  EXPECT_THAT(below, HasSubstr("To Fix: remove numbers lower than or equal to 'base' from 'extra'. (Like 4)"));
}

// Each row asks whether the program's set holds every number of the data's set. In SmallerBase the
// program knows up to 4, then 6 and 7, and fails on 5 alone.
TEST(VersionSet, SupportLaws) {
  struct Row {
    const char* name;
    TVersionSet data;
    TVersionSet program;
    bool supported;
  };
  const Row rows[] = {
      // (6, {7}) is no valid set: 7 would extend the base.
      {"LargerBaseWithTheExtra", TVersionSet(5, {7}), TVersionSet(5, {7, 9}), true},
      {"BaseCoveringTheExtra", TVersionSet(5, {7}), TVersionSet(7, {}), true},
      {"ExtraMissing", TVersionSet(5, {7}), TVersionSet(6, {}), false},
      // (4, {5, 7}) is no valid set: 5 would extend the base.
      {"SmallerBase", TVersionSet(5, {7}), TVersionSet(4, {6, 7}), false},
      {"ProgramExtraNotNeeded", TVersionSet(5, {}), TVersionSet(5, {9}), true},
      {"DataExtraUnknown", TVersionSet(5, {9}), TVersionSet(5, {}), false},
      {"NegativeBaseNeedsNothing", TVersionSet(-1, {}), TVersionSet(-1, {}), true},
  };
  for (const Row& row : rows) EXPECT_EQ(row.data.isSupportedBy(row.program), row.supported) << row.name;
  // A base of -1 holds no version at or above 0.
  for (const int32_t version : {0, 1, 189}) EXPECT_FALSE(TVersionSet(-1, {}).includes(version));
}

// The result starts from the larger base and takes in extras that follow without a gap: from 6 the
// extras 7, 8 and 9 lead to base 9 with none left. Extras at or below the new base vanish, so base
// 10 swallows 8 and keeps 12.
TEST(VersionSet, UnionIsTheSmallestNormalisedSetOfBoth) {
  struct Row {
    const char* name;
    TVersionSet a;
    TVersionSet b;
    TVersionSet expected;
  };
  constexpr int32_t Largest = std::numeric_limits<int32_t>::max();
  // In UpToTheLargest the base climbs from Largest - 2 over both extras and has to stop at
  // Largest, as the next number would overflow.
  const Row rows[] = {
      {"ExtrasCloseTheGapUpToTheLast", TVersionSet(5, {7, 9}), TVersionSet(6, {8}), TVersionSet(9, {})},
      {"ExtraAboveTheLargerBaseStays", TVersionSet(5, {}), TVersionSet(3, {8}), TVersionSet(5, {8})},
      {"ExtrasBelowTheNewBaseGo", TVersionSet(10, {}), TVersionSet(3, {8, 12}), TVersionSet(10, {12})},
      {"ExtrasOfBothSidesMerge", TVersionSet(1, {4}), TVersionSet(1, {3, 6}), TVersionSet(1, {3, 4, 6})},
      {"WithItself", TVersionSet(5, {7}), TVersionSet(5, {7}), TVersionSet(5, {7})},
      {"LargestBase", TVersionSet(Largest, {}), TVersionSet(Largest - 2, {Largest}), TVersionSet(Largest, {})},
      {"UpToTheLargest", TVersionSet(Largest - 2, {}), TVersionSet(0, {Largest - 1, Largest}),
       TVersionSet(Largest, {})},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const TVersionSet both = TVersionSet::Union(row.a, row.b);
    EXPECT_EQ(both, row.expected);
    // Swapping the arguments must not change the result.
    EXPECT_EQ(TVersionSet::Union(row.b, row.a), row.expected);
    EXPECT_TRUE(row.a.isSupportedBy(both));
    EXPECT_TRUE(row.b.isSupportedBy(both));
  }
}

// The element form: "Base" and the array "Extra"; what is read is taken as the smallest set that holds
// the versions it names, so a damaged or hand-written element never trips the set's own checks.
TEST(VersionSet, TheElementFormReadsAsTheSmallestSetItNames) {
  const TLoadSave load(lseLoadXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
  // The extras 6 and 7 directly follow base 5, so that row reads as base 7 with only 9 left as an
  // extra. Without a base element the base is 0.
  const struct {
    const char* name;
    const char* base;  // null: no element
    std::vector<std::string> extra;
    TVersionSet expected;
  } rows[] = {
      {"Plain", "5", {"7", "9"}, TVersionSet(5, {7, 9})},
      {"NoBase", nullptr, {"3"}, TVersionSet(0, {3})},
      {"ExtrasJustAboveExtendTheBase", "5", {"6", "7", "9"}, TVersionSet(7, {9})},
      {"ExtrasAtOrBelowTheBaseAddNothing", "5", {"3", "5"}, TVersionSet(5, {})},
  };
  for (const auto& row : rows) {
    const TBXMLNodePtr node = MakeBXMLNode("Version");
    if (row.base != nullptr) node->AddChild("Base")->SetValue(row.base);
    const TBXMLNodePtr extra = node->AddChild("Extra", lutArray);
    for (const std::string& value : row.extra) extra->AddChild("")->SetValue(value);
    // Filled beforehand so that leftovers would show: in the NoBase row a base of 1 that survived
    // the load would give (1, {3}) instead of (0, {3}).
    TVersionSet read(1, {3});
    read.tofromXML(load, node);
    EXPECT_EQ(read, row.expected) << row.name;
  }

  const TLoadSave save(lseSaveXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
  // Not const, because the same tofromXML call saves or loads depending on the TLoadSave passed to
  // it.
  TVersionSet written(5, {7, 9});
  const TBXMLNodePtr node = MakeBXMLNode("Version");
  written.tofromXML(save, node);
  TVersionSet back;
  back.tofromXML(load, node);
  EXPECT_EQ(back, written);
}

}  // namespace

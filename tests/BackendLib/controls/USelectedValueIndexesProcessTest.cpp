/*
 * Checks how a process filter decides which cases of an event log pass, from the matching of
 * single activity sequences up to the stored result. The first test feeds sequences of value
 * indexes to a rule directly, without a log. The fixture tests build a log from lists of activity
 * names, and most set the filter's state as strings (type, inverse flag, then activities) and read
 * the output, whose cases come after four leading entries. Between log and output stands a mining
 * item kept among the table's attributes, which two tests look up to see whether it ran again or
 * with which settings. The last test covers the stream forms of the output.
 */
#include "controls/USelectedValueIndexesProcess.h"

#include "attributes/UAttributePlain.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/controls/ProcessFilterTesting.h"
#include "log/ULogging.h"
#include "processmining/items/UTableItemMineProcess.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/UTableItem.h"
#include "ukiv/UKivTokensText.h"
#include "UStreams.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace lu_test {
namespace {

using namespace DudizezAzevoz;
using testing::HasSubstr;

// The activities A, B and C as value indexes 0, 1 and 2 of three values.
constexpr int32_t A = 0, B = 1, C = 2, Missing = -1;

TEST(SelectedValueIndexesProcessMatching, EachVariantPassesOrNot) {
  using Sequence = std::vector<int32_t>;
  // No variant repeats an activity, which is why the rows that ask for A followed by A match
  // nothing.
  const std::array<Sequence, 4> variants{Sequence{A, C, B}, Sequence{A, C}, Sequence{A, B, C}, Sequence{B, A}};
  // Which inputs count depends on the type: the goes-through types read Selected, the followed
  // types read Activity1 and Activity2, and starts-with and ends-with read Activity2 alone.
  struct TRow {
    const char* Name;
    TProcessFilterType Type;
    bool Inverse;
    int32_t Activity1;
    int32_t Activity2;
    std::vector<int32_t> Selected;
    std::array<bool, 4> Passes;  // A,C,B  A,C  A,B,C  B,A
  };
  // A condition without a usable activity passes every variant, and Inverse does not turn that
  // into none. A usable condition that is never met, such as A followed by A, does invert to all.
  // For IndirectAB the variant A,C,B passes because B comes somewhere after A, and A,B,C shows
  // that directly after counts too, while B,A has the wrong order.
  const std::vector<TRow> rows = {
      {"AnyOfB", pftGoesThroughAny, false, Missing, Missing, {B}, {true, false, true, true}},
      {"NotAnyOfB", pftGoesThroughAny, true, Missing, Missing, {B}, {false, true, false, false}},
      {"AnyOfNoneFound", pftGoesThroughAny, false, Missing, Missing, {}, {true, true, true, true}},
      {"NotAnyOfNoneFoundStillAll", pftGoesThroughAny, true, Missing, Missing, {}, {true, true, true, true}},
      {"AllOfAB", pftGoesThroughAll, false, Missing, Missing, {A, B}, {true, false, true, true}},
      {"NotAllOfAB", pftGoesThroughAll, true, Missing, Missing, {A, B}, {false, true, false, false}},
      {"AllOfNoneFound", pftGoesThroughAll, true, Missing, Missing, {}, {true, true, true, true}},
      {"DirectAB", pftDirectlyFollowed, false, A, B, {}, {false, false, true, false}},
      {"NotDirectAB", pftDirectlyFollowed, true, A, B, {}, {true, true, false, true}},
      {"DirectMissingEnd", pftDirectlyFollowed, true, A, Missing, {}, {true, true, true, true}},
      {"DirectAA", pftDirectlyFollowed, false, A, A, {}, {false, false, false, false}},
      {"IndirectAB", pftIndirectlyFollowed, false, A, B, {}, {true, false, true, false}},
      {"NotIndirectAB", pftIndirectlyFollowed, true, A, B, {}, {false, true, false, true}},
      {"IndirectAAMatchesNone", pftIndirectlyFollowed, false, A, A, {}, {false, false, false, false}},
      {"NotIndirectAASelectsAll", pftIndirectlyFollowed, true, A, A, {}, {true, true, true, true}},
      {"IndirectMissingStart", pftIndirectlyFollowed, false, Missing, B, {}, {true, true, true, true}},
      {"StartsWithA", pftStartsWith, false, Missing, A, {}, {true, true, true, false}},
      {"NotStartsWithA", pftStartsWith, true, Missing, A, {}, {false, false, false, true}},
      {"StartsWithOnlyActivity1", pftStartsWith, true, A, Missing, {}, {true, true, true, true}},
      {"EndsWithB", pftEndsWith, false, Missing, B, {}, {true, false, false, false}},
      {"NotEndsWithB", pftEndsWith, true, Missing, B, {}, {false, true, true, true}},
      {"EndsWithOnlyActivity1", pftEndsWith, false, B, Missing, {}, {true, true, true, true}},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    // The 3 is the number of activity values, so the indexes 0 to 2 are valid. One rule serves all
    // four variants of the row.
    const auto rule =
        TSelectedValueIndexesProcess::MakeMatchRule(row.Inverse, row.Type, row.Activity1, row.Activity2, row.Selected, 3);
    for (size_t v = 0; v < variants.size(); ++v) {
      SCOPED_TRACE(v);
      EXPECT_EQ(TSelectedValueIndexesProcess::VariantPasses(rule, variants[v]), row.Passes[v]);
    }
  }
  // Activities outside the set count for nothing, repeats once.
  const auto rule = TSelectedValueIndexesProcess::MakeMatchRule(false, pftGoesThroughAll, -1, -1, {A, C, C}, 3);
  EXPECT_TRUE(TSelectedValueIndexesProcess::ContainsAllActivities(rule, std::vector<int32_t>{B, C, B, A}));
  // Two distinct activities are wanted and C occurs twice, so a plain count of hits would reach 2
  // and pass; A is absent, hence false.
  EXPECT_FALSE(TSelectedValueIndexesProcess::ContainsAllActivities(rule, std::vector<int32_t>{C, C, B}));
}

class SelectedValueIndexesProcess : public ProcessFilterFixture {};

TEST_F(SelectedValueIndexesProcess, ResolvesTheActivitiesAndMarksTheCases) {
  // The activities get the value indexes a = 0, b = 1 and c = 2, and the cases are numbered in the
  // order given here.
  BuildLog({{"a", "c", "b"}, {"a", "c"}, {"a", "b", "c"}, {"b", "a"}, {"a", "c", "b"}});
  TFilterProcess* filter = AddProcessFilter();
  // Messages gathered so far are taken away, because the check below expects exactly one warning.
  TakeCollectedLogMessages();
  // Type 1 is goes through all, 0 means not inverted and the rest are activity names. They are
  // given out of order: the found ones come back as the ascending indexes 0 and 1, the unknown
  // ones sorted in the warning.
  filter->SetSelectedValues({"1", "0", "b", "zz", "a", "yy"}, StandardFormatSettings);
  const TSelectedValueIndexesProcess::TOutput& output = Indexes(*filter);
  EXPECT_EQ(output.SelectedActivityValueIndexes, (std::vector<int32_t>{0, 1}));
  EXPECT_TRUE(output.ActivityValueIndexIsSelected[0] && output.ActivityValueIndexIsSelected[1]);
  EXPECT_FALSE(output.ActivityValueIndexIsSelected[2]);
  // -1 marks an activity that is not set; goes through all uses the list and leaves this pair
  // alone.
  EXPECT_EQ(output.ActivityValueIndex1, -1);
  EXPECT_EQ(output.ActivityValueIndex2, -1);
  // Cases 0, 2, 3 and 4 go through a and b.
  EXPECT_EQ(output.ValueIsSelected, (std::vector<uint8_t>{0, 0, 0, 0, 1, 0, 1, 1, 1}));
  // IsSelected takes the case index without the four leading entries, so case 3 reads element 7
  // and case 1 reads element 5.
  EXPECT_TRUE(output.IsSelected(3));
  EXPECT_FALSE(output.IsSelected(1));
  EXPECT_THAT(LoggedWith("Some values not found"),
              testing::ElementsAre("Warning: Some values not found in filter FilterA1: [yy;zz]."));
  // The item-level query answers for activities.
  EXPECT_TRUE(filter->SelectedValueIndexes(NoDependencyTracking)->IsValueIndexSelected(1));
  EXPECT_FALSE(filter->SelectedValueIndexes(NoDependencyTracking)->IsValueIndexSelected(2));
  // Three activities give the valid indexes 0 to 2, so 3 is the first one that trips the assertion
  // instead of answering false.
  EXPECT_THAT(lu_test::AssertionLine([&] { filter->SelectedValueIndexes(NoDependencyTracking)->IsValueIndexSelected(3); }),
              HasSubstr("V.Index < Output().ActivityValueIndexIsSelected.PositiveSize()"));

  // Nothing found: every case the mining kept passes.
  filter->SetSelectedValues({"0", "0", "zz"}, StandardFormatSettings);
  EXPECT_EQ(Indexes(*filter).ValueIsSelected, (std::vector<uint8_t>{0, 0, 0, 0, 1, 1, 1, 1, 1}));
  TakeCollectedLogMessages();
}

TEST_F(SelectedValueIndexesProcess, AStateChangeDoesNotMineAgain) {
  BuildLog({{"a", "b"}, {"b", "a"}, {"a", "c"}});
  TFilterProcess* filter = AddProcessFilter();
  // Type 2 is directly followed, and only case 0 has b right after a. Reading the result also runs
  // the mining, so the mined output is fetched only after that.
  filter->SetSelectedValues({"2", "0", "a", "b"}, StandardFormatSettings);
  EXPECT_EQ(Indexes(*filter).ValueIsSelected, (std::vector<uint8_t>{0, 0, 0, 0, 1, 0, 0}));
  TTableItemMineProcess* mine = nullptr;
  for (int32_t i = 0; i < T1->AttributeCount(); ++i) {
    // The mining item is found by its type among the table's attributes; with more than one, the
    // last wins.
    if (auto* item = dynamic_cast<TTableItemMineProcess*>(T1->AttributeAt(i))) mine = item;
  }
  ASSERT_NE(mine, nullptr);
  // This keeps the address and not a copy, so equal pointers at the end show that the same output
  // object is still in place.
  const TTableItemMineProcess::TOutput* mined = mine->TypedInitializedOutput();
  // Swapping the two names reverses the direction, so only case 1, b then a, passes.
  filter->SetSelectedValues({"2", "0", "b", "a"}, StandardFormatSettings);
  EXPECT_EQ(Indexes(*filter).ValueIsSelected, (std::vector<uint8_t>{0, 0, 0, 0, 0, 1, 0}));
  // Type 5 with the inverse flag 1 is does not end with c, which leaves out case 2 alone.
  filter->SetSelectedValues({"5", "1", "c"}, StandardFormatSettings);
  EXPECT_EQ(Indexes(*filter).ValueIsSelected, (std::vector<uint8_t>{0, 0, 0, 0, 1, 1, 0}));
  // The same mining output, never recomputed for the new conditions.
  EXPECT_TRUE(mine->Initialized());
  EXPECT_EQ(mine->TypedInitializedOutput(), mined);
}

TEST_F(SelectedValueIndexesProcess, WithoutAnEventLogAttributeEveryCasePasses) {
  BuildLog({{"a", "b"}, {"b"}});
  TFilterProcess* filter = AddProcessFilter();
  // An empty UID takes the timestamp away before the selection is computed. The condition that
  // follows, starts with a, would otherwise drop case 1, which holds only b.
  filter->FGraphSettings.EventLogSettings.Timestamp.UID = TUID();
  filter->SetSelectedValues({"4", "0", "a"}, StandardFormatSettings);
  const TSelectedValueIndexesProcess::TOutput& output = Indexes(*filter);
  // Four entries with no cases behind them stand for no restriction, so IsSelected answers true
  // for both cases although the array has no element for them.
  EXPECT_EQ(output.ValueIsSelected, (std::vector<uint8_t>(4, 0)));
  EXPECT_TRUE(output.IsSelected(0));
  EXPECT_TRUE(output.IsSelected(1));
}

// Every attribute the graph settings refer to is a dependency, also one that only an expression of
// theirs names: a change of it computes the selection again.
TEST_F(SelectedValueIndexesProcess, AnAttributeOfTheSettingsExpressionsIsADependency) {
  BuildLog({{"a", "b"}, {"b"}});
  // The log has three events, so X gets three values.
  TTableItem* x =
      T1->AddAttribute(std::make_unique<TAttributePlain>(nullptr, "X", adtDouble, std::vector<std::string>{"1", "2", "3"}),
                       false, false);
  TFilterProcess* filter = AddProcessFilter();
  // The test refers to X in this expression alone. The text is set before the item is initialized,
  // so that the dependencies gathered then include X.
  filter->FGraphSettings.HighlightRefExp.SetText("sum(records." + AttributeReferenceText(*x, true, 'A') + ") > 1");
  TTableItem* item = filter->SelectedValueIndexes(NoDependencyTracking);
  item->EnsureInitialized();
  EXPECT_TRUE(item->Dependencies().contains(x->UID()));
  // Resetting X has to reach the selection through the dependency; without that link the item
  // would stay initialized with an outdated result.
  x->DeInitialize("test");
  EXPECT_FALSE(item->PartiallyInitialized());
}

TEST_F(SelectedValueIndexesProcess, TheSliderTypeDecidesTheActivityPercentage) {
  BuildLog({{"a", "b"}, {"a", "c"}, {"a", "b"}});
  TFilterProcess* filter = AddProcessFilter();
  // Only an initialized mining item counts, since one made for other settings may still be in the
  // table. The -99 for none differs from both expected percentages, -1 and 100.
  const auto percentageMined = [&] {
    TTableItemMineProcess* mine = nullptr;
    for (int32_t i = 0; i < T1->AttributeCount(); ++i) {
      auto* item = dynamic_cast<TTableItemMineProcess*>(T1->AttributeAt(i));
      if (item != nullptr && item->Initialized()) mine = item;
    }
    return mine != nullptr ? mine->TypedSettings().ActivityFreqPercentage : -99;
  };
  filter->SetSelectedValues({"0", "0", "b"}, StandardFormatSettings);
  EXPECT_EQ(Indexes(*filter).ValueIsSelected, (std::vector<uint8_t>{0, 0, 0, 0, 1, 0, 1}));
  EXPECT_EQ(percentageMined(), -1);
  filter->FSliderType = pgstEdgeActivity;
  filter->FGraphSettings.ShowActivityPercentageSlider = false;
  // As a change of its settings does: the stored states of its items are those of the old settings.
  filter->DeInitialize("slider type");
  // The selection item is reset as well, so that the next read computes it again under the new
  // slider type.
  filter->SelectedValueIndexes(NoDependencyTracking)->DeInitialize("test");
  EXPECT_EQ(Indexes(*filter).ValueIsSelected, (std::vector<uint8_t>{0, 0, 0, 0, 1, 0, 1}));
  // The passing cases are 0 and 2 both times, those with b; the slider type shows only in the
  // percentage handed to the mining.
  EXPECT_EQ(percentageMined(), 100);
}

// The cache form before every stream held the cases: a flag byte in front of them.
TEST(SelectedValueIndexesProcessCache, AnOldStreamWithoutCasesIsAMiss) {
  TSelectedValueIndexesProcess::TOutput written;
  written.ActivityValueIndex1 = 2;
  written.ActivityValueIndex2 = -1;
  written.SelectedActivityValueIndexes = {0, 3};
  written.ActivityValueIndexIsSelected.SetSize(4, 4);
  written.ActivityValueIndexIsSelected.Fill(false);
  written.ActivityValueIndexIsSelected.SetBit(3, true);
  // Four leading entries and three cases make seven bytes in the stream, and the slicing further
  // down counts on this 7.
  written.ValueIsSelected = {0, 0, 0, 0, 1, 0, 1};
  const TLoadSave save(lseSaveBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
  TMemoryStream current;
  written.tofromStream(save, current);
  // Writing leaves the position at the end, so it goes back to the start before the load.
  current.SetPosition(0);
  TSelectedValueIndexesProcess::TOutput read;
  read.tofromStream(TLoadSave(lseLoadBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion), current);
  EXPECT_EQ(read.ValueIsSelected, written.ValueIsSelected);
  EXPECT_EQ(read.SelectedActivityValueIndexes, written.SelectedActivityValueIndexes);
  EXPECT_EQ(read.ActivityValueIndex1, 2);
  EXPECT_TRUE(read.ActivityValueIndexIsSelected[3]);

  // Version 166: the same fields, the flag byte before the cases.
  TSelectedValueIndexesProcess::TOutput head = written;
  // With the cases cleared, the stream ends in a bare count of 0. Cutting those 4 bytes leaves
  // exactly the fields in front of the cases, to which the flag byte is then appended.
  head.ValueIsSelected.clear();
  TMemoryStream headBytes;
  head.tofromStream(save, headBytes);
  std::vector<uint8_t> prefix = headBytes.Data();
  prefix.resize(prefix.size() - 4);  // without the empty array's count
  const TLoadSave old(lseLoadBinary, TVersionSet(166, {}), ApplicationCurrentMinorVersion);
  std::vector<uint8_t> none = prefix;
  // Flag 0 says that no cases follow. Such a stream cannot tell which cases pass, so the load
  // throws instead of returning an output without them.
  none.push_back(0);
  TMemoryStream noneStream(none);
  TSelectedValueIndexesProcess::TOutput missing;
  EXPECT_THROW(missing.tofromStream(old, noneStream), TLoadAttrCacheException);

  std::vector<uint8_t> with = prefix;
  with.push_back(1);
  const std::vector<uint8_t>& full = current.Data();
  // The tail of the current form is the 4-byte count plus 7 one-byte entries, 11 bytes in all, and
  // goes in unchanged behind the flag 1.
  with.insert(with.end(), full.end() - (4 + 7), full.end());
  TMemoryStream withStream(with);
  TSelectedValueIndexesProcess::TOutput present;
  present.tofromStream(old, withStream);
  EXPECT_EQ(present.ValueIsSelected, written.ValueIsSelected);

  // An older stream that lists 167 among its extras has no flag byte.
  TMemoryStream again(full);
  TSelectedValueIndexesProcess::TOutput extra;
  // The extra 167 decides here, not the main number 165: the bytes of the current form load as
  // they are.
  extra.tofromStream(TLoadSave(lseLoadBinary, TVersionSet(165, {167}), ApplicationCurrentMinorVersion), again);
  EXPECT_EQ(extra.ValueIsSelected, written.ValueIsSelected);

  // A default output lacks even the four leading entries. It therefore differs from the output
  // without an event log: asking for a case trips the assertion instead of passing.
  TSelectedValueIndexesProcess::TOutput empty;
  EXPECT_THAT(lu_test::AssertionLine([&] { empty.IsSelected(0); }), HasSubstr("inherited::size() >= offset"));
}

}  // namespace
}  // namespace lu_test

/*
 * Checks how the range of a binned axis is chosen, first as a pure computation and then through
 * the table item that wraps it. The table-driven cases feed ComputeBinRange with limits and
 * visible values and compare the whole result. The item tests build a table with one far value and
 * one hidden value, add range controls to the filter lists of a view, and then request the bin
 * item with Bin. Filters are put in place before that request, because the item takes its
 * restriction from the view and the user filters known to the application.
 */
#include "controls/UTableItemBinInfo.h"

#include "controls/UTableItemControl.h"
#include "controls/UTableItemPropagatedSelectedRecords.h"
#include "fixtures/attributes/AttributeTesting.h"
#include "fixtures/tableitems/SystemItemTesting.h"
#include "views/UViewSettings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

// Both ends are included, so Range(1, 99) has 99 values; it is empty when from is greater than to.
std::vector<double> Range(int from, int to) {
  std::vector<double> values;
  for (int v = from; v <= to; ++v) values.push_back(v);
  return values;
}

// The largest double less than 20. An excluded upper end is turned into this number, so that
// binning up to and including High still leaves out 20 itself.
const double Below20 = std::nextafter(20.0, -std::numeric_limits<double>::infinity());

struct TBinCase {
  const char* name;
  TBinRangeInput input;
  // Handed over separately from the input, because ComputeBinRange gets the visible values through
  // a callback.
  std::vector<double> visible;
  TBinRange expected;
};

// The attribute's own limits equal the requested range, so MinValue and MaxValue in the expected
// results repeat lo and hi unless a case is restricted.
TBinRangeInput Unrestricted(double lo, double hi, TAttributeDataType type, bool searchOutliers) {
  TBinRangeInput input;
  input.Low = lo;
  input.High = hi;
  input.DataType = type;
  input.Analyse = true;
  input.SearchOutliers = searchOutliers;
  input.AttributeMin = lo;
  input.AttributeMax = hi;
  return input;
}

// The attribute keeps the limits 0 and 100 while the selection covers lo to hi. A result for 10 to
// 20 therefore has MinValue 0 and MaxValue 100 next to RangeLow 10 and RangeHigh 20.
TBinRangeInput Restricted(double lo, double hi, bool lowerFree, bool upperFree, bool highInclusive) {
  TBinRangeInput input = Unrestricted(lo, hi, adtDouble, true);
  input.AttributeMin = 0;
  input.AttributeMax = 100;
  input.Restricted = true;
  input.LowerFree = lowerFree;
  input.UpperFree = upperFree;
  input.HighInclusive = highInclusive;
  return input;
}

// Ascending, 100 values in all; the gap from 99 to 10000 is what makes the last one an outlier,
// and High is then expected to be 99.
std::vector<double> WithOutlierAbove() {
  std::vector<double> values = Range(1, 99);
  values.push_back(10000);
  return values;
}

// The far value goes to the front to keep the list ascending. After the cut Low is 2, the smallest
// remaining value, and is not moved to zero.
std::vector<double> WithOutlierBelow() {
  std::vector<double> values = Range(2, 100);
  values.insert(values.begin(), -10000);
  return values;
}

// Fields: Low, High, below, above, MinValue, MaxValue, restricted, RangeLow, RangeHigh, high inclusive.
const TBinCase BinCases[] = {
    {"EvenlySpacedKeepsEveryValue", Unrestricted(1, 100, adtDate, true), Range(1, 100),
     {1, 100, false, false, 1, 100, false, 1, 100, true}},
    {"EvenlySpacedNumbersStartAtZero", Unrestricted(1, 100, adtDouble, true), Range(1, 100),
     {0, 100, false, false, 1, 100, false, 1, 100, true}},
    {"OneFarValueAboveIsCut", Unrestricted(1, 10000, adtDate, true), WithOutlierAbove(),
     {1, 99, false, true, 1, 10000, false, 1, 10000, true}},
    {"OneFarValueBelowIsCut", Unrestricted(-10000, 100, adtDouble, true), WithOutlierBelow(),
     {2, 100, true, false, -10000, 100, false, -10000, 100, true}},
    {"SmallPositiveStartSnapsToZero", Unrestricted(5, 1000, adtDouble, false), {},
     {0, 1000, false, false, 5, 1000, false, 5, 1000, true}},
    {"DatesKeepTheirStart", Unrestricted(5, 1000, adtDateTime, false), {},
     {5, 1000, false, false, 5, 1000, false, 5, 1000, true}},
    {"WithoutRestBinsOnlyTheSnapApplies", Unrestricted(1, 10000, adtDouble, false), WithOutlierAbove(),
     {0, 10000, false, false, 1, 10000, false, 1, 10000, true}},
    {"ExcludedEndBecomesTheNumberBelow", Restricted(10, 20, false, false, false), Range(1, 100),
     {10, Below20, false, false, 0, 100, true, 10, 20, false}},
    {"IncludedEndStays", Restricted(10, 20, false, false, true), Range(1, 100),
     {10, 20, false, false, 0, 100, true, 10, 20, true}},
    {"StringsKeepTheDataRange", Unrestricted(5, 1000, adtString, true), Range(1, 100),
     {5, 1000, false, false, 5, 1000, false, 5, 1000, true}},
};

class BinRangeCases : public testing::TestWithParam<TBinCase> {};

TEST_P(BinRangeCases, GiveTheRangeToBin) {
  const TBinCase& c = GetParam();
  // For strings the callback offers 1 to 100 although the range is 5 to 1000; the expected result
  // stays 5 to 1000, so these values must have no influence there.
  const TBinRange r = ComputeBinRange(c.input, [&] { return c.visible; });
  const TBinRange& e = c.expected;
  EXPECT_EQ(r.Low, e.Low);
  // Compared exactly: Below20 is one representable step away from 20, a difference that a
  // comparison with tolerance would accept.
  EXPECT_EQ(r.High, e.High);
  EXPECT_EQ(r.HasValuesBelow, e.HasValuesBelow);
  EXPECT_EQ(r.HasValuesAbove, e.HasValuesAbove);
  EXPECT_EQ(r.MinValue, e.MinValue);
  EXPECT_EQ(r.MaxValue, e.MaxValue);
  EXPECT_EQ(r.RestrictedBySelection, e.RestrictedBySelection);
  EXPECT_EQ(r.RangeLow, e.RangeLow);
  EXPECT_EQ(r.RangeHigh, e.RangeHigh);
  EXPECT_EQ(r.HighInclusive, e.HighInclusive);
}

// The case name becomes part of the test name, so it has to be unique in the table and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Edges, BinRangeCases, testing::ValuesIn(BinCases),
                         [](const testing::TestParamInfo<TBinCase>& param) { return std::string(param.param.name); });

// A control with a fixed numeric selection on one attribute.
class TRangeControl : public TTableItemControl {
 public:
  using TTableItemControl::TTableItemControl;
  // Not owned. FindFilterAttribute returns it, and this is how the bin item can tell that the
  // control filters the binned attribute.
  TTableItem* Attribute = nullptr;
  TSelectedRange Selected;
  bool IncludesEnd = false;
  std::string TypeName() const override { return "TRangeControl"; }
  // The control has no list of values: count and index are constant, and its selection lies
  // entirely in Selected and IncludesEnd.
  int32_t UniqueValueCount() const override { return 0; }
  int32_t ValueIndexOfRecord(int32_t) const override { return 0; }
  void OverrideInitialized(int32_t) override { CheckOverrideInitialized(); }
  TTableItem* FindFilterAttribute() const override { return Attribute; }
  TSelectedRange GetSelectedRange(const TDependencyCallback&) const override { return Selected; }
  bool SelectedRangeIncludesEnd() const override { return IncludesEnd; }

 protected:
  void InitializeImpl() override { SetComputedDisplaySettings(FDisplaySettings); }
};

// Values 1 .. 99 and 10,000 on visible records, and 50,000 on a record the filters hide.
class BinInfoItem : public lu_test::AttributeFixture {
 protected:
  TAttributePlain* Amount = nullptr;
  TTableItemPropagatedSelectedRecords* Visible = nullptr;
  TViewSettings View{nullptr};

  void SetUp() override {
    AttributeFixture::SetUp();
    std::vector<std::string> values;
    for (int v = 1; v <= 99; ++v) values.push_back(std::to_string(v));
    values.push_back("10000");
    values.push_back("50000");
    // The table needs one record per value, 101 here, so it is made after the list is complete.
    MakeTable(static_cast<int32_t>(values.size()));
    Amount = lu_test::AddPlainAttribute(Table, "Amount", adtDouble, values);
    // The tests refer to items by UID with an empty name, so an item has to be registered under
    // its UID before a reference to it can be resolved.
    DataSet.AddToAttributeUIDCache(Amount);
    auto visible = std::make_unique<TTableItemPropagatedSelectedRecords>(nullptr);
    visible->SetUID(TUID::CreateUnique());
    visible->SetName("Visible");
    visible->SetDisplayName("Visible");
    // The table takes ownership with the move, so the fixture keeps the plain pointer that
    // AddAttribute returns.
    Visible = static_cast<TTableItemPropagatedSelectedRecords*>(Table->AddAttribute(std::move(visible), false, false));
    DataSet.AddToAttributeUIDCache(Visible);
    // Record 100 counts from zero and is the one holding 50000; a nonzero exclusion hides it from
    // the visible records.
    Visible->SetFilterExclusion(100, 1);
  }

  // Requests the item with the settings that differ between tests as parameters. Create returns
  // the existing item for an equal request, so changing showRest, for example, leads to another
  // item.
  TTableItemBinInfo* Bin(const TTableItemRef& filterData, const TTableItemRef& gui, bool showRest = true,
                         bool activeItem = true) {
    return TTableItemBinInfo::Create(*Table, "TableItemBinInfo", taBinInfo, aaPrivate, activeItem, true, showRest,
                                     fsfNotFilteredBySelectionFilters, filterData, gui, ma10, maAll, View);
  }
  TTableItemRef AmountRef() const { return {Amount->UID(), ""}; }
  TTableItemRef VisibleRef() const { return {Visible->UID(), ""}; }
  // Adds a control that selects lo to hi on Amount and puts it into the view's active filters,
  // even when it lives in another table. Tests that need it elsewhere take it out of that list
  // afterwards.
  TRangeControl* AddRangeControl(double lo, double hi, bool includesEnd, TTable* table = nullptr) {
    auto control = std::make_unique<TRangeControl>(nullptr);
    control->SetUID(TUID::CreateUnique());
    control->SetName("Range");
    control->SetDisplayName("Range");
    control->Attribute = Amount;
    // The upper end comes first in this initializer; swapping the two would turn the selection
    // around.
    control->Selected = {hi, lo, true};
    control->IncludesEnd = includesEnd;
    TTable* owner = table != nullptr ? table : Table;
    auto* added = static_cast<TRangeControl*>(owner->AddAttribute(std::move(control), false, false));
    DataSet.AddToAttributeUIDCache(added);
    View.ActiveFiltersList.push_back({added->UID(), ""});
    return added;
  }
  // Initialization collects fatal errors in the item, so they are read from there after
  // EnsureInitialized. The result is an empty text when there are none.
  static std::string FirstError(TTableItem* item) {
    item->EnsureInitialized();
    return item->FFatalErrors.empty() ? "" : *item->FFatalErrors.begin();
  }
};

TEST_F(BinInfoItem, CutsTheOutlierOfTheVisibleRecordsOnly) {
  TTableItemBinInfo* bin = Bin(VisibleRef(), AmountRef());
  const auto& out = *bin->TypedInitializedOutput();
  EXPECT_EQ(FirstError(bin), "");
  EXPECT_EQ(out.FRangeLow, 1);
  EXPECT_EQ(out.FRangeHigh, 10000);  // 50,000 is hidden
  EXPECT_EQ(out.FLow, 0);
  // The far value 10000 is cut, which leaves 99 as the upper end, and the start 1 is moved to 0.
  // FRangeHigh and FMaxValue keep the uncut 10000.
  EXPECT_EQ(out.FHigh, 99);
  EXPECT_TRUE(out.FHasValuesAbove);
  EXPECT_FALSE(out.FHasValuesBelow);
  EXPECT_EQ(out.FMinValue, 1);
  EXPECT_EQ(out.FMaxValue, 10000);
  EXPECT_TRUE(out.FHighInclusive);
  // Equal requests share one item.
  EXPECT_EQ(Bin(VisibleRef(), AmountRef()), bin);
  EXPECT_NE(Bin(VisibleRef(), AmountRef(), false), bin);
  // The cache form gives back every field.
  const auto read = lu_test::CacheRoundTrip(const_cast<TTableItemBinInfo::TOutput&>(out));
  EXPECT_EQ(read->FHigh, 99);
  EXPECT_TRUE(read->FHasValuesAbove);
  EXPECT_EQ(read->FRangeHigh, 10000);
}

// Without a reference to visible records the hidden 50000 counts too. It stays the upper end
// although Bin asks for rest bins by default, as there are no visible values to search for
// outliers.
TEST_F(BinInfoItem, WithoutFilterDataUsesTheAttributesRangeAndSearchesNoOutlier) {
  TTableItemBinInfo* bin = Bin({}, AmountRef());
  const auto& out = *bin->TypedInitializedOutput();
  EXPECT_EQ(out.FRangeHigh, 50000);
  EXPECT_EQ(out.FHigh, 50000);
  EXPECT_FALSE(out.FHasValuesAbove);
}

TEST_F(BinInfoItem, AnExcludedSelectedEndIsTheNumberBelowIt) {
  AddRangeControl(10, 20, false);
  const auto& out = *Bin(VisibleRef(), AmountRef())->TypedInitializedOutput();
  EXPECT_TRUE(out.FRestrictedBySelection);
  EXPECT_EQ(out.FRangeLow, 10);
  EXPECT_EQ(out.FRangeHigh, 20);
  EXPECT_EQ(out.FLow, 10);
  // FRangeHigh keeps the selected 20, while FHigh is the value binning has to stop at.
  EXPECT_EQ(out.FHigh, Below20);
  EXPECT_FALSE(out.FHighInclusive);
}

// A user filter of the view (a "showonly" of a range) bins the axis inside its range as a filter
// of the view's own list does.
TEST_F(BinInfoItem, TheViewsUserFiltersRestrictTheRange) {
  AddRangeControl(10, 20, true);
  // The same control is moved from one list to the other, so the restriction can come from the
  // user filters alone.
  View.UserFiltersList = View.ActiveFiltersList;
  View.ActiveFiltersList.clear();
  const auto& out = *Bin(VisibleRef(), AmountRef())->TypedInitializedOutput();
  EXPECT_TRUE(out.FRestrictedBySelection);
  EXPECT_EQ(out.FLow, 10);
  EXPECT_EQ(out.FHigh, 20);
}

// A control of another table whose filter attribute stands for the binned one (as a joined table's
// control on its join attribute does) narrows the range like a control of the view's own table.
TEST_F(BinInfoItem, AFilterOfAnotherTableOnTheBinnedAttributeRestrictsTheRange) {
  // The new table has 2 records and the binned one 101. The control still names Amount as its
  // filter attribute, and that is what links it to the axis.
  TTable* other = AddTestTable("U", TUID::CreateUnique(), 2);
  const TRangeControl* range = AddRangeControl(10, 20, false, other);
  TTableItemBinInfo* bin = Bin(VisibleRef(), AmountRef());
  const auto& out = *bin->TypedInitializedOutput();
  EXPECT_TRUE(out.FRestrictedBySelection);
  EXPECT_EQ(out.FRangeLow, 10);
  EXPECT_EQ(out.FRangeHigh, 20);
  EXPECT_EQ(out.FHigh, Below20);
  // The dependency is needed so that a changed selection in the other table makes the bin item
  // compute again.
  EXPECT_THAT(bin->Dependencies(), testing::Contains(range->UID()));
}

// On a chart that is not the active item, an equal selection filter of the end user stands for the
// view's own filter; the view level does not add the selection filters, so nothing narrows the range.
// On the active item the own filter acts.
TEST_F(BinInfoItem, AnOwnFilterThatASelectionFilterStandsForDoesNotNarrowAChartThatIsNotActive) {
  TRangeControl* own = AddRangeControl(10, 20, false);
  // Both controls get the same attribute name; this is what lets the selection filter stand for
  // the view's own filter although their ranges differ, 10 to 20 against 30 to 40.
  own->FAttributeName = TTableItemRef{{Amount->UID(), "Amount"}};
  TRangeControl* selection = AddRangeControl(30, 40, true);
  // AddRangeControl has just put the selection control into the view's list. It has to leave that
  // list, so that it acts solely as a user filter of the application.
  View.ActiveFiltersList.pop_back();
  selection->FAttributeName = own->FAttributeName;
  selection->FUserFilterKind = ufSelection;
  App.AddUserFilter(*selection);
  // Neither 20 nor 40 limits the range here: the own filter is replaced, and the replacement is
  // not applied at this level. The visible maximum 10000 remains.
  const auto& inactive = *Bin(VisibleRef(), AmountRef(), false, false)->TypedInitializedOutput();
  EXPECT_FALSE(inactive.FRestrictedBySelection);
  EXPECT_EQ(inactive.FRangeHigh, 10000);
  const auto& active = *Bin(VisibleRef(), AmountRef(), false, true)->TypedInitializedOutput();
  EXPECT_TRUE(active.FRestrictedBySelection);
  EXPECT_EQ(active.FRangeHigh, 20);
}

// The selection 0 to 60000 covers all values, so it does not count as a restriction. Its limits
// still become the range, and the end is reported as included although the control excludes it.
TEST_F(BinInfoItem, ASelectionOfTheWholeRangeSetsNoFlag) {
  AddRangeControl(0, 60000, false);
  const auto& out = *Bin(VisibleRef(), AmountRef(), false)->TypedInitializedOutput();
  EXPECT_FALSE(out.FRestrictedBySelection);
  EXPECT_EQ(out.FRangeLow, 0);
  EXPECT_EQ(out.FRangeHigh, 60000);
  EXPECT_TRUE(out.FHighInclusive);
}

// The three requests fail for different reasons: no attribute to bin, a UID that belongs to no
// item, and filter data that is a plain attribute instead of propagated selected records. The
// errors are collected in the item and do not leave Bin as exceptions.
TEST_F(BinInfoItem, RefusesMissingOrWrongReferences) {
  EXPECT_THAT(FirstError(Bin(VisibleRef(), {})), testing::HasSubstr("bin-info table item requires GUI attribute"));
  EXPECT_THAT(FirstError(Bin({TUID::CreateUnique(), ""}, AmountRef())), testing::HasSubstr("Object is nullptr"));
  EXPECT_THAT(FirstError(Bin(AmountRef(), AmountRef())), testing::HasSubstr("Cast failed"));
}

}  // namespace
}  // namespace DudizezAzevoz

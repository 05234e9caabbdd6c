/*
 * Checks a period filter on the server side: how it is made and stored, how its settings are
 * copied, and how a selection turns into a date range. The first tests work on bare TFilterPeriod
 * objects and pass them through a node with Saved and tofromXML, which writes or reads depending
 * on the mode. The later ones use a fixture that puts the filter on an attribute holding a few
 * values and pins the current moment, since the arithmetic rules depend on both. The ranges
 * checked here are half-open: Maximum is the first moment that no longer belongs to the range.
 */
#include "controls/UFilterPeriod.h"

#include "DateUtils.h"
#include "UStreams.h"
#include "fixtures/common/CapturedStderr.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/controls/PeriodFilter.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "storage/document/UBXMLDocument.h"
#include "tableitems/system/UTableItemOverrideDateTime.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::CurrentLoadSave;
using lu_test::PeriodFilterFixture;
using lu_test::PeriodOf;
using testing::HasSubstr;

TDateTime D(uint16_t year, uint16_t month, uint16_t day) { return EncodeDate(year, month, day); }

// Returns a marker for an absent child, so a member that was not written fails with a readable
// text and stays distinct from one written with an empty value.
std::string Child(const TBXMLNodePtr& node, const std::string& name) {
  const TBXMLNodePtr child = node->FindChild(name);
  return child ? child->Value() : "<none>";
}

std::string JSONText(const TBXMLNodePtr& node) {
  TStringStream stream;
  WriteBXMLJSON(stream, node);
  return stream.TakeData();
}

// Takes the filter by non-const reference because tofromXML also loads into it; the mode decides
// the direction. Each call starts from a fresh node, so what the tests find there comes from this
// one save.
TBXMLNodePtr Saved(TFilterPeriod& filter, TLoadSaveEnum mode = lseSaveXML) {
  auto node = std::make_shared<TBXMLNode>("Control");
  filter.tofromXML(CurrentLoadSave(mode), node);
  return node;
}

TEST(FilterPeriodKind, IsMadeByItsTypeNamesAndHasNoDefaultSelection) {
  // Two names lead to the same class: "Period" through the control factory and
  // "LUControlDateRange" through the type list. The name the object reports for itself is a third
  // one, "LUControlPeriod".
  const std::unique_ptr<TTableItemControl> made = CreateControlByTypeName("Period", nullptr);
  auto* period = dynamic_cast<TFilterPeriod*>(made.get());
  ASSERT_NE(period, nullptr);
  EXPECT_EQ(made->TypeName(), "LUControlPeriod");
  EXPECT_NE(dynamic_cast<TFilterPeriod*>(TTableItem::TypeList().CreateByTypeName("LUControlDateRange", nullptr).get()),
            nullptr);
  EXPECT_EQ(made->FDefaultValue.Settings().FReturnScalarOrList, eslList);
  // The default value has a text, yet counts as empty: the text consists of a line starting with
  // two slashes. Code that needs to know whether a default exists has to ask IsEmpty, not look at
  // the text.
  EXPECT_EQ(made->FDefaultValue.Text(), "//defaultperiod('last', 7)");
  EXPECT_TRUE(made->FDefaultValue.IsEmpty());
  EXPECT_TRUE(made->FForceDefaultValueInFavorite);
  EXPECT_EQ(period->FUnavailableHidden, uhGrayUnavailable);
  EXPECT_FALSE(made->HasDisplaySettings());
  for (const TAttributeDataType type : {adtDateTime, adtDate}) EXPECT_TRUE(made->AcceptsDataType(type));
  for (const TAttributeDataType type : {adtString, adtInteger, adtDouble, adtTime, adtDuration, adtBoolean})
    EXPECT_FALSE(made->AcceptsDataType(type)) << type.ToInt();
  // A period is selected through SetSelectedValues with a list of texts. The setter for a single
  // value ends in an assertion, even for a text such as "2024" that looks like a year.
  EXPECT_THAT(lu_test::AssertionReport([&] { made->SetSelectedValue("2024"); }),
              testing::AllOf(HasSubstr("Assertion failed: false"), HasSubstr("Not used.")));
}

TEST(FilterPeriodStoredForm, ANewFilterWritesItsDefaults) {
  TFilterPeriod filter;
  const TBXMLNodePtr node = Saved(filter);
  // The set is stored as a bit mask with one bit for each granularity. Seven bits set give 1 + 2 +
  // 4 + 8 + 16 + 32 + 64 = 127.
  EXPECT_EQ(Child(node, "FAvailableGranularities"), "127");
  EXPECT_EQ(Child(node, "ShowPeriodColors"), "False");
  EXPECT_EQ(Child(node, "CutOffAfterNow"), "True");
  EXPECT_EQ(Child(node, "ReadOnly"), "False");
  EXPECT_EQ(Child(node, "UnavailableHidden"), "1");
  for (const char* colour : {"CurrentRangeColor", "CompareRangeColor"}) {
    // Stops the test here when the child is absent, since the next line hands the node to the JSON
    // writer.
    ASSERT_NE(node->FindChild(colour), nullptr) << colour;
    EXPECT_THAT(JSONText(node->FindChild(colour)), HasSubstr("4286545791")) << colour;
  }
}

TEST(FilterPeriodStoredForm, SettingsComeBackAndTheFilterExpressionIsDropped) {
  TFilterPeriod filter;
  // Every setting below differs from the default a new filter has, so a member that is not read
  // back cannot pass by keeping its initial value.
  filter.FAvailableGranularities = TPeriodGranularities{pcgMonth, pcgWeek};
  filter.FShowPeriodColors = true;
  filter.FCurrentRangeColor.Color = 0xFF102030;
  filter.FCompareRangeColor.Color = 0x80405060;
  filter.FCutOffAfterNow = false;
  filter.FReadOnly = true;
  filter.FFilterExpression.SetText("true");
  const TBXMLNodePtr node = Saved(filter);
  // Month is member 2 and week is member 3, so the mask is 4 + 8 = 12. The order in which the set
  // is written down does not matter.
  EXPECT_EQ(Child(node, "FAvailableGranularities"), "12");
  TFilterPeriod read;
  read.tofromXML(CurrentLoadSave(lseLoadXML), node);
  EXPECT_EQ(read.FAvailableGranularities, filter.FAvailableGranularities);
  EXPECT_TRUE(read.FShowPeriodColors);
  EXPECT_EQ(read.FCurrentRangeColor.Color, 0xFF102030u);
  EXPECT_EQ(read.FCompareRangeColor.Color, 0x80405060u);
  EXPECT_FALSE(read.FCutOffAfterNow);
  EXPECT_TRUE(read.FReadOnly);
  // A period filter filters only through its default filter expression.
  EXPECT_EQ(read.FFilterExpression.Text(), "");
}

TEST(FilterPeriodStoredForm, MissingGranularitiesAreAllInXmlAndNoneInJson) {
  TFilterPeriod filter;
  filter.FAvailableGranularities = TPeriodGranularities{pcgDay};
  TBXMLNodePtr xml = Saved(filter);
  // Imitates a stored filter that lacks the element.
  xml->RemoveChild(xml->FindChild("FAvailableGranularities"));
  TFilterPeriod fromXml;
  // Presets a single granularity, so that the full set found afterwards must come from loading and
  // not from the constructor.
  fromXml.FAvailableGranularities = TPeriodGranularities{pcgDay};
  fromXml.tofromXML(CurrentLoadSave(lseLoadXML), xml);
  EXPECT_EQ(fromXml.FAvailableGranularities, AllPeriodGranularities);

  // The JSON form: seven truth values in member order and a type description beside them.
  filter.FAvailableGranularities = TPeriodGranularities{pcgYear, pcgWeek};
  TBXMLNodePtr json = Saved(filter, lseSaveJson);
  const std::string text = JSONText(json);
  // Year is member 0 and week is member 3, hence True at the first and fourth place. Reordering
  // the members would change the meaning of stored JSON as well as that of the XML mask.
  EXPECT_THAT(text, HasSubstr("\"True\",\"False\",\"False\",\"True\",\"False\",\"False\",\"False\""));
  EXPECT_THAT(JSONText(json->FindChild("FAvailableGranularities-$type")),
              HasSubstr("PeriodControlGranularity"));
  TFilterPeriod fromJson;
  fromJson.tofromXML(CurrentLoadSave(lseLoadJson), json);
  EXPECT_EQ(fromJson.FAvailableGranularities, filter.FAvailableGranularities);
  // The object still holds year and week from the load before. The empty set therefore shows that
  // a missing member clears the old value in JSON, where XML falls back to all granularities.
  json->RemoveChild(json->FindChild("FAvailableGranularities"));
  fromJson.tofromXML(CurrentLoadSave(lseLoadJson), json);
  EXPECT_TRUE(fromJson.FAvailableGranularities.Empty());
}

TEST(FilterPeriodSettings, AssignPropertiesCopiesTheViewersSettingsOnly) {
  TFilterPeriod source;
  source.FAvailableGranularities = TPeriodGranularities{pcgQuarter};
  source.FShowPeriodColors = true;
  source.FCurrentRangeColor.Color = 0xFF000001;
  source.FCompareRangeColor.Color = 0xFF000002;
  // The cut-off and the read-only mark are set against their defaults here, so the target keeping
  // true and false proves that AssignProperties leaves them alone.
  source.FCutOffAfterNow = false;
  source.FReadOnly = true;
  TFilterPeriod target;
  target.AssignProperties(source);
  EXPECT_EQ(target.FAvailableGranularities, source.FAvailableGranularities);
  EXPECT_TRUE(target.FShowPeriodColors);
  EXPECT_EQ(target.FCurrentRangeColor.Color, 0xFF000001u);
  EXPECT_EQ(target.FCompareRangeColor.Color, 0xFF000002u);
  EXPECT_TRUE(target.FCutOffAfterNow);
  EXPECT_FALSE(target.FReadOnly);
  // Assign copies the gray-value mode besides, through the properties the same settings.
  source.FUnavailableHidden = uhInvisibleUnavailable;
  TFilterPeriod assigned;
  assigned.Assign(source, false);
  EXPECT_EQ(assigned.FUnavailableHidden, uhInvisibleUnavailable);
  EXPECT_EQ(assigned.FAvailableGranularities, source.FAvailableGranularities);
  EXPECT_TRUE(assigned.FCutOffAfterNow);
  EXPECT_FALSE(assigned.FReadOnly);
}

class FilterPeriod : public PeriodFilterFixture {
 protected:
  void SetUp() override {
    PeriodFilterFixture::SetUp();
    // One minute before noon, the last minute that still rounds down to 10 March; a test that
    // moves the clock to 12:00 gets 11 March.
    SetNow(2024, 3, 10, 11, 59);
  }
};

TEST_F(FilterPeriod, TheCutOffSettingDeInitializesOnlyWhenItChanges) {
  TFilterPeriod* filter = PeriodOn(adtDate, {"2024-01-01", "2024-03-20"});
  // The filter has to be initialized first, otherwise the checks below could not tell a reset from
  // a filter that was never set up.
  filter->EnsureInitialized();
  // The cut-off is already on, so this call changes nothing and must not throw away the
  // initialized state.
  filter->SetCutOffAfterNow(true);
  EXPECT_TRUE(filter->Initialized());
  filter->SetCutOffAfterNow(false);
  EXPECT_FALSE(filter->Initialized());
  EXPECT_FALSE(filter->FCutOffAfterNow);
}

TEST_F(FilterPeriod, InactiveOnlyWithoutCutOffSelectionAndFilterExpression) {
  TFilterPeriod* filter = PeriodOn(adtDate, {"2024-01-01", "2024-03-20"});
  // Nothing is selected, but the cut-off alone still restricts the data, which keeps the filter
  // active. Only after it is switched off does the missing selection make the filter inactive.
  EXPECT_FALSE(filter->HasAnySelectedValue(NoDependencyTracking));
  EXPECT_FALSE(filter->IsInactive(NoDependencyTracking));
  filter->SetCutOffAfterNow(false);
  EXPECT_TRUE(filter->IsInactive(NoDependencyTracking));
  Store(*filter, PeriodOf(pcgMonth, 2024, 1));
  EXPECT_TRUE(filter->HasAnySelectedValue(NoDependencyTracking));
  EXPECT_TRUE(filter->HasComparePeriod(NoDependencyTracking));
  EXPECT_FALSE(filter->IsInactive(NoDependencyTracking));
  // Dropping the comparison affects HasComparePeriod only; the selected month remains and would
  // keep the filter active, so the selection is reset separately.
  filter->SetCompareRange(crNone);
  EXPECT_FALSE(filter->HasComparePeriod(NoDependencyTracking));
  filter->SetSelectionToDefault();
  EXPECT_TRUE(filter->IsInactive(NoDependencyTracking));
}

// "Now" is the application's override date-time, rounded to the nearest midnight.
TEST_F(FilterPeriod, TheLastDaysEndBeforeTodayRoundedAtNoon) {
  TFilterPeriod* filter = PeriodOn(adtDateTime, {"2023-01-01 08:00:00", "2024-03-10 09:00:00"});
  // Selected once, before the loop. The range is worked out again from the current moment at each
  // GetSelectedRange, so moving the clock shifts it without a new selection.
  filter->SetSelectedValues({"last", "7"}, StandardFormatSettings);
  struct Row {
    const char* Name;
    uint16_t Hour;
    uint16_t Minute;
    TDateTime Begin;
    TDateTime End;
  };
  // At 11:59 the end is 10 March 00:00 and seven days earlier is 3 March. At 12:00 the end becomes
  // 11 March 00:00 and the begin moves along to 4 March, so the whole of 10 March is then
  // included.
  for (const Row& row : {Row{"11:59", 11, 59, D(2024, 3, 3), D(2024, 3, 10)},
                         Row{"12:00", 12, 0, D(2024, 3, 4), D(2024, 3, 11)}}) {
    SCOPED_TRACE(row.Name);
    SetNow(2024, 3, 10, row.Hour, row.Minute);
    const TSelectedRange range = filter->GetSelectedRange(NoDependencyTracking);
    EXPECT_TRUE(range.Valid);
    EXPECT_EQ(range.Minimum, row.Begin.Val());
    EXPECT_EQ(range.Maximum, row.End.Val());
  }
}

TEST_F(FilterPeriod, TheRulesDependOnNowAndTheDateAttribute) {
  TFilterPeriod* filter = PeriodOn(adtDate, {"2023-03-15", "2024-01-10"});
  std::set<TUID> read;
  // The callback collects the UID of what the rules read. An item that is read without being
  // reported would leave dependent results unchanged when it changes. The expectations below pass
  // NoDependencyTracking, so they add nothing to the set.
  const TPeriodArithmetic rules = filter->Arithmetic(TDependencyCallback([&](TUID uid) { read.insert(uid); }));
  EXPECT_TRUE(read.contains(App.GetTableItemOverrideDateTime(NoDependencyTracking)->UID()));
  EXPECT_TRUE(read.contains(AttributeOf(Values, "V")->UID()));
  EXPECT_TRUE(rules.Inputs().HasDateAttribute);
  EXPECT_EQ(rules.MinDate().Val(), D(2023, 3, 15).Val());
  EXPECT_EQ(rules.MaxDate().Val(), D(2024, 1, 10).Val());
  // The rules carry the moment with its time of day, 11:59; no rounding has been applied to it at
  // this point.
  EXPECT_EQ(rules.Now().Val(), EncodeDateTime(2024, 3, 10, 11, 59, 0, 0).Val());
  EXPECT_TRUE(rules.Inputs().CutOffAfterNow);
  // A filter on texts has no date attribute.
  TFilterPeriod* texts = PeriodOn(adtString, {"a", "b"});
  EXPECT_EQ(texts->DateAttribute(NoDependencyTracking), nullptr);
  EXPECT_FALSE(texts->Arithmetic(NoDependencyTracking).Inputs().HasDateAttribute);
}

// A range chosen in a chart becomes the best-fitting selection.
TEST_F(FilterPeriod, SelectedRangesBecomeSelections) {
  TFilterPeriod* filter = PeriodOn(adtDate, {"2023-01-01", "2025-12-31"});
  // The clock stands at 10 March 2024 and the ranges below lie after it, so the cut-off is
  // switched off to keep it out of the result.
  filter->SetCutOffAfterNow(false);
  filter->SetSelectedRange(D(2024, 4, 1), D(2024, 7, 1));
  // Sub-periods count from 0, so quarter 1 is April to June. The given end, 1 July 00:00, is
  // exclusive and comes back unchanged.
  EXPECT_EQ(State(*filter), PeriodOf(pcgQuarter, 2024, 1));
  TSelectedRange range = filter->GetSelectedRange(NoDependencyTracking);
  EXPECT_EQ(range.Minimum, D(2024, 4, 1).Val());
  EXPECT_EQ(range.Maximum, D(2024, 7, 1).Val());
  // With a time of day the end is exclusive as given.
  const TDateTime begin = EncodeDateTime(2024, 5, 1, 8, 0, 0, 0);
  const TDateTime end = EncodeDateTime(2024, 5, 2, 17, 0, 0, 0);
  filter->SetSelectedRange(begin, end);
  EXPECT_EQ(State(*filter).granularity, pcgCustom);
  EXPECT_TRUE(State(*filter).HasTimeOfDay);
  range = filter->GetSelectedRange(NoDependencyTracking);
  EXPECT_EQ(range.Minimum, begin.Val());
  EXPECT_EQ(range.Maximum, end.Val());
}

TEST_F(FilterPeriod, CompanionsAreForgottenThroughTheirInvalidators) {
  TFilterPeriod* filter = PeriodOn(adtDate, {"2023-01-01"});
  // Looked up before the references are collected, so that the filter has already resolved its
  // companion when the list is made.
  TEndUserStatePeriod* state = filter->EndUserState(NoDependencyTracking);
  const std::vector<TCachedTableItemReferenceInvalidator> references = filter->GetCachedTableItemReferences();
  bool listed = false;
  for (const TCachedTableItemReferenceInvalidator& reference : references) {
    // The list can hold other references as well; only the one for this companion is invalidated.
    if (reference.UID != state->UID()) continue;
    listed = true;
    reference.Invalidate();
  }
  EXPECT_TRUE(listed);
  // Found again in the global table.
  EXPECT_EQ(filter->EndUserState(NoDependencyTracking), state);
}

// The display settings are the attribute's under the filter's own; a null value shows as "NULL".
TEST_F(FilterPeriod, DisplaySettingsComeFromTheAttribute) {
  TFilterPeriod* filter = PeriodOn(adtDate, {"2023-01-01"});
  filter->EnsureInitialized();
  // The expectation follows the attribute: its own text for null when it has one, otherwise
  // "NULL".
  EXPECT_EQ(filter->ComputedDisplaySettings().NullValueDisplayString,
            AttributeOf(Values, "V")->ComputedDisplaySettings().NullValueDisplayString.empty()
                ? "NULL"
                : AttributeOf(Values, "V")->ComputedDisplaySettings().NullValueDisplayString);
  // Without an attribute there is nothing to take settings from, and the text for null must still
  // not be empty.
  TFilterPeriod* bare = AddPeriod(*Values, nullptr, "Bare");
  bare->EnsureInitialized();
  EXPECT_FALSE(bare->ComputedDisplaySettings().NullValueDisplayString.empty());
}

}  // namespace
}  // namespace DudizezAzevoz

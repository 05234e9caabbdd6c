/*
 * Checks how one level of a view picks a way of binning and builds the internal attribute that it
 * then divides by: an expression, a bin or a value map. The choice depends on the data type, the
 * number and spread of the values, the type asked for, the selected records and the render size.
 * MakeView must run before Build, as it makes the source attribute, the view and the level that
 * Build works on. Build writes the chosen type and the UID of the built item back into the level,
 * and Internal finds the item by that UID.
 */
#include "dashboards/UViewLevelBinning.h"

#include "attributes/UAttributeBin.h"
#include "attributes/UAttributeExpression.h"
#include "attributes/UAttributeMap.h"
#include "attributes/clustering/UClusterEngine.h"
#include "controls/UTableItemPropagatedSelectedRecords.h"
#include "fixtures/attributes/AttributeTesting.h"
#include "model/UDependencyCallback.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

// "YYYY-MM-DD", and with a time of day "YYYY-MM-DD HH:MM:SS", day 0 being 1 January 2023.
std::string DateText(int day, int minutes = -1) {
  using namespace std::chrono;
  // Adding days to a calendar date gets month lengths and leap years right: day 365 is 1 January
  // 2024 and, 2024 having 366 days, day 731 is 1 January 2025.
  const year_month_day ymd{sys_days{2023y / January / 1} + days{day}};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()));
  std::string result = text;
  // The default of -1 means a date without time. Zero is a real time and gives " 00:00:00"; 1380
  // gives " 23:00:00".
  if (minutes >= 0) {
    std::snprintf(text, sizeof text, " %02d:%02d:00", minutes / 60, minutes % 60);
    result += text;
  }
  return result;
}

// count dates from day 0 to day span, spread evenly.
std::vector<std::string> Dates(int count, int span) {
  std::vector<std::string> values;
  // Multiplying before dividing makes the last value land exactly on span: for 41 dates over 731
  // days, i = 1 gives day 18 and i = 40 gives day 731. The count must be at least 2, or the
  // divisor is zero.
  for (int i = 0; i < count; ++i) values.push_back(DateText(span * i / (count - 1)));
  return values;
}

// count timestamps from first to last minute after midnight of day 0.
std::vector<std::string> Timestamps(int count, int first, int last) {
  std::vector<std::string> values;
  for (int i = 0; i < count; ++i) {
    // As with the dates, both ends are hit exactly and count must be above 1. For 41 values from
    // 60 to 1380 the step is 33 minutes, from 01:00 to 23:00 of one day.
    const int minute = first + (last - first) * i / (count - 1);
    // A day has 1440 minutes. Minute 3480, the end of the two-day case, becomes day 2 and minute
    // 600, which is 10:00.
    values.push_back(DateText(minute / 1440, minute % 1440));
  }
  return values;
}

std::vector<std::string> Numbers(int count) {
  std::vector<std::string> values;
  // Steps of 3 keep the values distinct. A hundred of them run from 0 to 297, the range behind the
  // rounded bounds further down.
  for (int i = 0; i < count; ++i) values.push_back(std::to_string(i * 3));
  return values;
}

std::vector<std::string> Texts(int count) {
  std::vector<std::string> values;
  for (int i = 0; i < count; ++i) values.push_back("text" + std::to_string(i));
  return values;
}

enum class TBuilt { None, Expression, Bin, Map };

// A view with the root, one level dividing by "Day" and the records level, on a table of one record per value.
class LevelBinning : public lu_test::AttributeFixture {
 protected:
  // Owns the level. A second MakeView replaces the view, and Level and Source are then set anew,
  // so copies of these pointers must not be kept across the call.
  std::unique_ptr<TView> View;
  TViewLevel* Level = nullptr;
  TAttributePlain* Source = nullptr;

  // Source is cached by hand because the level refers to it by UID. The level goes in at position
  // 1, between the root and the records.
  void MakeView(TAttributeDataType type, std::vector<std::string> values) {
    Source = Plain(type, std::move(values), "Day");
    DataSet.AddToAttributeUIDCache(Source);
    View = TView::TViewWithDefaultLevel(nullptr, &App);
    View->Settings.TableName.UID = Table->UID();
    Level = View->InsertLevel(std::make_unique<TViewLevel>(View.get()), 1);
    Level->SetGUIAttribute({Source->UID(), ""});
  }
  void Build(std::pair<int32_t, int32_t> size = {800, 600}, const TViewLevel* previous = nullptr,
             TTableItemPropagatedSelectedRecords* selected = nullptr) {
    // Works on the single level directly, without resolving the whole view, so the level must
    // already link to a real attribute and not to a selector.
    Level->BuildInternalAttribute(Table, *View, selected, true, size, previous, NoDependencyTracking);
  }
  // Null when the level has no internal attribute, which the tests read as nothing built.
  TTableItem* Internal() const { return DataSet.GetAttributeByUIDNoCreate(Level->InternalAttribute.UID); }
  static TBuilt KindOf(TTableItem* item) {
    if (item == nullptr) return TBuilt::None;
    if (dynamic_cast<TAttributeBin*>(item) != nullptr) return TBuilt::Bin;
    if (dynamic_cast<TAttributeMap*>(item) != nullptr) return TBuilt::Map;
    if (dynamic_cast<TAttributeExpression*>(item) != nullptr) return TBuilt::Expression;
    // An item of another class is reported as None too, so a test that needs to know that nothing
    // was built checks the pointer itself.
    return TBuilt::None;
  }
  // The selection is itself an attribute of the table, which takes ownership. It starts out here
  // without exclusions; a test adds those per record.
  TTableItemPropagatedSelectedRecords* AddSelection() {
    auto selected = std::make_unique<TTableItemPropagatedSelectedRecords>(nullptr);
    selected->SetUID(TUID::CreateUnique());
    selected->SetName("Selected");
    selected->SetDisplayName("Selected");
    auto* added = static_cast<TTableItemPropagatedSelectedRecords*>(Table->AddAttribute(std::move(selected), false, false));
    DataSet.AddToAttributeUIDCache(added);
    return added;
  }
};

// Several rows stand on either side of a limit: 41 dates are divided and 40 are not, 731 days go
// by year but 730 by month, and 61 days go by month but 60 by day. When changing a limit in the
// code, change both rows of its pair.
struct TAutomaticCase {
  const char* name;
  TAttributeDataType type;
  std::vector<std::string> values;
  TMapAttributeType expected;
  TBuilt built;
  // Compared only when an item was built; the undivided rows leave it empty.
  const char* displayName;
};

// Bins keep the source's name; expressions add the suffix; ShowRestOnTopXBinning maps bins to top kinds.
const TAutomaticCase AutomaticCases[] = {
    {"DatesOver731DaysByYear", adtDate, Dates(41, 731), maYear, TBuilt::Expression, "Day (Year)"},
    {"DatesOver730DaysByMonth", adtDate, Dates(41, 730), maYearMonth, TBuilt::Expression, "Day (MonthYear)"},
    {"DatesOver61DaysByMonth", adtDate, Dates(41, 61), maYearMonth, TBuilt::Expression, "Day (MonthYear)"},
    {"DatesOver60DaysByDay", adtDate, Dates(41, 60), maYearMonthDay, TBuilt::Expression, "Day (DayMonthYear)"},
    {"FortyDatesUndivided", adtDate, Dates(40, 731), maAll, TBuilt::None, ""},
    {"TimestampsOfOneDayByHour", adtDateTime, Timestamps(41, 60, 1380), maHour, TBuilt::Expression, "Day (Hour)"},
    {"TimestampsOverTwoDaysInBins", adtDateTime, Timestamps(41, 600, 600 + 2 * 1440), maTop20, TBuilt::Bin, "Day"},
    {"ManyNumbersInBins", adtDouble, Numbers(41), maTop20, TBuilt::Bin, "Day"},
    {"FortyNumbersUndivided", adtDouble, Numbers(40), maAll, TBuilt::None, ""},
    {"ManyIntegersUndivided", adtInteger, Numbers(41), maAll, TBuilt::None, ""},
    {"ManyTextsUndivided", adtString, Texts(41), maAll, TBuilt::None, ""},
};

class AutomaticChoice : public LevelBinning, public testing::WithParamInterface<TAutomaticCase> {};

TEST_P(AutomaticChoice, PicksTheTypeAndBuildsItsAttribute) {
  const TAutomaticCase& c = GetParam();
  MakeView(c.type, c.values);
  Level->SetMapAttributeTypeAutomatically = true;
  Build();
  // The choice is written into the level, replacing the type it had before.
  EXPECT_EQ(Level->MapAttributeType, c.expected);
  TTableItem* internal = Internal();
  ASSERT_EQ(KindOf(internal), c.built);
  // Nothing was built, so the level must not hold a UID either, and the checks on the item below
  // would use a null pointer.
  if (internal == nullptr) {
    EXPECT_TRUE(Level->InternalAttribute.UID.empty());
    return;
  }
  EXPECT_EQ(internal->DisplayName(), c.displayName);
  EXPECT_EQ(internal->Availability(), aaPrivate);
  EXPECT_EQ(internal->TempAttributeFor, taBarBinning);
  EXPECT_EQ(internal->Table(), Table);
  EXPECT_EQ(Level->GetAttributeRef().UID, internal->UID());
}

// The names become part of the test names, for which GoogleTest wants letters and digits and no
// duplicates among the rows.
INSTANTIATE_TEST_SUITE_P(Choices, AutomaticChoice, testing::ValuesIn(AutomaticCases),
                         [](const testing::TestParamInfo<TAutomaticCase>& param) { return std::string(param.param.name); });

TEST_F(LevelBinning, PreparingTwiceSharesOneItem) {
  // The last date, day 731, is 1 January 2025 and the sole one of its year. With 2023 and 2024
  // this makes the three values counted at the end.
  MakeView(adtDate, Dates(41, 731));
  Level->SetMapAttributeTypeAutomatically = true;
  Build();
  TTableItem* first = Internal();
  ASSERT_NE(first, nullptr);
  // Computed before the second Build, so that a reset of the shared item would show up in
  // Initialized below.
  first->EnsureInitialized();
  const TUID uid = first->UID();
  // Taken after the first Build: a second item added beside the first would raise this count even
  // if the level still named the first.
  const int32_t items = Table->AttributeCount();
  Build();
  EXPECT_EQ(Internal(), first);
  EXPECT_EQ(Level->InternalAttribute.UID, uid);
  EXPECT_EQ(Table->AttributeCount(), items);
  // Still computed: the second preparation did not reset the shared item.
  EXPECT_TRUE(first->Initialized());
  // The year expression divides the 41 days into their three years.
  EXPECT_EQ(first->UniqueValueCount(), 3);
}

TEST_F(LevelBinning, FixedBinsOnNumbersBecomeTopBinsAndDropSpecialEmptyNodes) {
  MakeView(adtDouble, Numbers(100));
  Level->MapAttributeType = ma10;
  Build();
  // The fixed type is rewritten to its top counterpart, so code that reads the level after
  // building must not expect the ma10 it set.
  EXPECT_EQ(Level->MapAttributeType, maTop10);
  auto* bin = dynamic_cast<TAttributeBin*>(Internal());
  ASSERT_NE(bin, nullptr);
  EXPECT_EQ(bin->TypedSettings().BinLimit, 10);
  EXPECT_EQ(bin->InputAttributeRef().UID, Source->UID());
  EXPECT_FALSE(Level->AddSpecialEmptyNodes);
  bin->EnsureInitialized();
  // The bin limit is a maximum, so a range is checked and not an exact count.
  EXPECT_LE(bin->UniqueValueCount(), 10);
  EXPECT_GE(bin->UniqueValueCount(), 5);
}

TEST_F(LevelBinning, BinsOnTextsBuildNothing) {
  for (TMapAttributeType type : {ma10, maAutoBins}) {
    SCOPED_TRACE(type.ToInt());
    // The view is made in the first round only; the second type then runs on the same level, with
    // its settings put back by hand.
    if (View == nullptr) MakeView(adtString, Texts(100));
    Level->MapAttributeType = type;
    Level->AddSpecialEmptyNodes = true;
    Build();
    EXPECT_TRUE(Level->InternalAttribute.UID.empty());
    // Where nothing can be built the requested type stays, unlike with numbers, where ma10 turns
    // into maTop10.
    EXPECT_EQ(Level->MapAttributeType, type);
    EXPECT_TRUE(Level->AddSpecialEmptyNodes);
  }
}

TEST_F(LevelBinning, TextPrefixesGroupByTheChosenLength) {
  std::vector<std::string> values;
  // Gives 60 different texts with 20 first letters and three second letters each, such as "aax",
  // "abx" and "acx". A prefix of one letter therefore makes 20 groups.
  for (char first = 'a'; first < 'a' + 20; ++first)
    for (char second = 'a'; second < 'a' + 3; ++second) values.push_back(std::string{first, second, 'x'});
  MakeView(adtString, values);
  Level->MapAttributeType = maAZ;
  Build();
  auto* expression = dynamic_cast<TAttributeExpression*>(Internal());
  ASSERT_NE(expression, nullptr);
  EXPECT_EQ(TViewLevel::ChooseTextPrefixLength(Source), 1);
  EXPECT_EQ(expression->DisplayName(), "Day (AZ)");
  expression->EnsureInitialized();
  EXPECT_EQ(expression->FFatalErrors, std::set<std::string>());
  EXPECT_EQ(expression->UniqueValueCount(), 20);
  // Without an attribute the length falls back to 1 instead of failing.
  EXPECT_EQ(TViewLevel::ChooseTextPrefixLength(nullptr), 1);
}

TEST_F(LevelBinning, AutoBinsTakeThePreviousCountUnchanged) {
  MakeView(adtDouble, Numbers(100));
  Level->MapAttributeType = maAutoBins;
  TView previousView(nullptr, &App);
  TViewLevel& previous = *previousView.GetLevel(0);
  // The root of another view serves merely to carry the count. 13 is far from what 600 pixels
  // would give, so it must have been taken over without being recalculated.
  previous.CustomBinCount = 13;
  Build({800, 600}, &previous);
  EXPECT_EQ(Level->CustomBinCount, 13);
  EXPECT_EQ(Level->MapAttributeType, maAutoBins);
  auto* bin = dynamic_cast<TAttributeBin*>(Internal());
  ASSERT_NE(bin, nullptr);
  EXPECT_EQ(bin->TypedSettings().BinLimit, 13);
}

TEST_F(LevelBinning, AutoBinsFillTheRenderSizeLessOnePerSpecialValue) {
  std::vector<std::string> values = Numbers(100);
  // One empty value among the hundred counts as a special value and takes one bin off: 600 / 5 - 1
  // = 119.
  values[3] = "";
  MakeView(adtDouble, values);
  Level->MapAttributeType = maAutoBins;
  // 600 pixels of height over nodes of the default 5 pixels, one less for the empty value.
  Build({800, 600});
  EXPECT_EQ(Level->CustomBinCount, 119);
  // The vertical direction uses the width of the render size and the width of a node instead: 800
  // / 20 - 1 = 39.
  Level->DirectionMethod = dirmVertical;
  Level->WidthOfNode = 20;
  Build({800, 600});
  EXPECT_EQ(Level->CustomBinCount, 39);
  // Never below 4.
  Build({10, 10});
  // A width of 10 pixels has no room for even one node of 20, so the lower limit decides.
  EXPECT_EQ(Level->CustomBinCount, 4);
}

TEST_F(LevelBinning, MustAddAllNodesSortsByTheUnsortedIndex) {
  MakeView(adtDouble, Numbers(100));
  Level->MapAttributeType = maAutoBins;
  // The method, direction and text of the sorting are set to something else first, so that the
  // checks below cannot pass on default values.
  Level->SortMethod = soSize;
  Level->SortDirection = stDescending;
  Level->SortExpression.SetText("size");
  Build();
  EXPECT_TRUE(Level->MustAddAllNodes());
  EXPECT_TRUE(Level->AddEmptyNodes);
  EXPECT_FALSE(Level->AddSpecialEmptyNodes);
  EXPECT_FALSE(Level->AddOnlyEmptyNodesOfParent);
  EXPECT_FALSE(Level->AddOnlyEmptyNodesinView);
  EXPECT_EQ(Level->SortMethod, soExpression);
  EXPECT_EQ(Level->SortDirection, stAscending);
  EXPECT_EQ(Level->SortExpression.Text(), "unsortedindex");
}

TEST_F(LevelBinning, DatesIncludingEmptyBinByDay) {
  std::vector<std::string> values = Dates(20, 40);
  // Empties a date in the middle. Day 0 and day 40 remain as the ends, and both included they span
  // the 41 days expected below, though just 19 dates are left.
  values[5] = "";
  MakeView(adtDate, values);
  Level->MapAttributeType = maDateIncludingEmpty;
  Build();
  auto* bin = dynamic_cast<TAttributeBin*>(Internal());
  ASSERT_NE(bin, nullptr);
  EXPECT_EQ(bin->TypedSettings().Binning, dbDay);
  EXPECT_FALSE(bin->TypedSettings().CustomStartEnd);
  EXPECT_EQ(Level->SortExpression.Text(), "unsortedindex");
  bin->EnsureInitialized();
  // Every day from the first to the last, the days without records included.
  EXPECT_EQ(bin->UniqueValueCount(), 41);
}

TEST_F(LevelBinning, ValueMapsCarryTheirSettings) {
  MakeView(adtDouble, Numbers(100));
  Level->MapAttributeType = maRound;
  Build();
  auto* map = dynamic_cast<TAttributeMap*>(Internal());
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->DisplayName(), "Day (Round)");
  EXPECT_EQ(map->ClusterEngine().MapType, cetInterval);
  EXPECT_TRUE(map->ClusterEngine().customminmax);
  // The bounds lie half a unit outside the data: 0 - 0.5 and 297 + 0.5. They are kept as texts.
  EXPECT_EQ(map->ClusterEngine().MinValue, "-0.5");
  EXPECT_EQ(map->ClusterEngine().MaxValue, "297.5");

  Level->MapAttributeType = maStatistical;
  Build();
  // Looked up again because the second Build made the level point to the item for the new type;
  // the former pointer must not be used for these checks.
  map = dynamic_cast<TAttributeMap*>(Internal());
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->ClusterEngine().MapType, cetStatistical);
  EXPECT_EQ(map->ClusterEngine().FFlagsPercStat, std::vector<uint8_t>(13, 1));
}

// The bounds are texts the map reads back as values of its input: a currency or percentage needs its own form.
TEST_F(LevelBinning, RoundedBoundsAreWrittenAsValuesOfTheSource) {
  for (const TAttributeDataType type : {adtCurrency, adtPercentage}) {
    SCOPED_TRACE(static_cast<int>(type));
    // Each round makes its own source, so the expected texts below are formed by the attribute
    // whose type is under test.
    MakeView(type, Numbers(100));
    Level->MapAttributeType = maRound;
    Build();
    auto* map = dynamic_cast<TAttributeMap*>(Internal());
    ASSERT_NE(map, nullptr);
    const TClusterEngine& engine = map->ClusterEngine();
    EXPECT_EQ(engine.MinValue, Source->DoubleToString(-0.5, StandardFormatSettings, false));
    EXPECT_EQ(engine.MaxValue, Source->DoubleToString(297.5, StandardFormatSettings, false));
    // Matching the source's own output is not enough: the text must also be readable as a value of
    // the source, since the map reads it back.
    EXPECT_TRUE(Source->IsValidValueString(engine.MinValue, StandardFormatSettings)) << engine.MinValue;
  }
}

TEST_F(LevelBinning, NoSelectedRecordsMeansNoBinsButAutoBinsStay) {
  MakeView(adtDouble, Numbers(50));
  TTableItemPropagatedSelectedRecords* selected = AddSelection();
  // One exclusion on each of the 50 records leaves none selected.
  for (int32_t r = 0; r < 50; ++r) selected->SetFilterExclusion(r, 1);
  Level->MapAttributeType = ma10;
  Build({800, 600}, nullptr, selected);
  EXPECT_EQ(Level->MapAttributeType, maAll);
  EXPECT_TRUE(Level->InternalAttribute.UID.empty());

  // The first Build has overwritten the type with maAll. With automatic bins the level is binned
  // even though the selection is empty.
  Level->MapAttributeType = maAutoBins;
  Build({800, 600}, nullptr, selected);
  EXPECT_EQ(Level->MapAttributeType, maAutoBins);
  EXPECT_NE(dynamic_cast<TAttributeBin*>(Internal()), nullptr);
}

TEST_F(LevelBinning, LevelsThatDoNotDivideBuildNothing) {
  MakeView(adtDate, Dates(41, 731));
  Level->SetMapAttributeTypeAutomatically = true;
  // With this off the level builds nothing, although 41 dates over 731 days would otherwise be
  // divided by year.
  Level->GUIUpdatesDivisionAttribute = false;
  Build();
  EXPECT_TRUE(Level->InternalAttribute.UID.empty());

  // The records level divides by nothing of its own.
  TViewLevel* records = View->GetLevel(View->LevelCount() - 1);
  // Gives the view a size attribute that could be binned, so that the records level is shown to
  // leave it alone as well.
  View->Settings.UserSizeAttribute = {Source->UID(), ""};
  records->SetMapAttributeTypeAutomatically = true;
  records->BuildInternalAttribute(Table, *View, nullptr, true, {800, 600}, nullptr, NoDependencyTracking);
  EXPECT_TRUE(records->InternalAttribute.UID.empty());
  EXPECT_EQ(records->MapAttributeType, maAll);

  // Without a table only the former attribute goes.
  Level->GUIUpdatesDivisionAttribute = true;
  Build();
  // Makes sure that there is an attribute to lose; otherwise the check after the call without a
  // table would prove nothing.
  ASSERT_FALSE(Level->InternalAttribute.UID.empty());
  Level->BuildInternalAttribute(nullptr, *View, nullptr, true, {800, 600}, nullptr, NoDependencyTracking);
  EXPECT_TRUE(Level->InternalAttribute.UID.empty());
}

TEST_F(LevelBinning, AnAttributeOfAnotherTableIsNotDividedBy) {
  MakeView(adtDate, Dates(41, 731));
  // The other table has 41 records too, so the number of records cannot be the reason why nothing
  // is built.
  TTable* other = AddTestTable("Other", TUID::CreateUnique(), 41);
  Level->SetMapAttributeTypeAutomatically = true;
  Level->BuildInternalAttribute(other, *View, nullptr, true, {800, 600}, nullptr, NoDependencyTracking);
  EXPECT_TRUE(Level->InternalAttribute.UID.empty());
}

TEST_F(LevelBinning, CopyingThePaletteNeedsASource) {
  MakeView(adtDouble, Numbers(10));
  // The bin lives on the stack and is never added to the table, so copying needs nothing but the
  // two attributes.
  TAttributeBin bin(Table);
  CopyAttributePalette(bin, Source);
  EXPECT_EQ(bin.DisplayName(), "Day");
  EXPECT_THROW(CopyAttributePalette(bin, nullptr), std::exception);
}

}  // namespace
}  // namespace DudizezAzevoz

// Automatic bins of view levels: month and day bins of dates, integer and double bins, the finer bins
// with an above-range bin, the same bins in a render for export, no new bin attributes when the same
// levels are binned again, and where below-range and above-range bins appear over generated columns.
#include "UAssert.h"
#include "application/document/UApplication.h"
#include "attributes/UAttributeBin.h"
#include "dashboards/UDashboardItemView.h"
#include "data/UAttributeDatasource.h"
#include "data/UTableEdit.h"
#include "log/ULogging.h"
#include "lu/assert_not_null.h"
#include "lu/on_leave.h"
#include "rendering/UHTMLwrite.h"
#include "rendering/URenderDashboardItem.h"
#include "rendering/URenderView.h"
#include "rendering/URenderViewWeb.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "test/UTest.h"
#include "test/UTestRenderView.h"
#include "views/UTree.h"
#include "views/UTreeLevel.h"
#include "views/UView.h"
#include "views/UViewLevel.h"
#include "views/UViewSettings.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace DudizezAzevoz::UTestBinning {

namespace {

// One engine for the whole run, so that the logged seed replays every shuffle.
std::mt19937& ShuffleEngine() {
  // Starts from the default seed until RunTests seeds it. The shuffles draw one after another from
  // the same sequence, so a logged seed gives the same row order again when the tests before it
  // also run in the same order.
  static std::mt19937 engine;
  return engine;
}

// A column of the input type; types without an attribute data type of their own (Unix time stamps)
// keep their input type.
TAttributeDatasource* AddColumn(TTester& tester, TTable* table, const std::string& name,
                                const std::vector<std::string>& values, TInputDataType type) {
  TAttributeDatasource* column = tester.AddDataAttribute(table, name, values, DataTypeOfInputDataType(type));
  column->FInputDataType = type;
  return column;
}

// Formats a non-negative number of tenths without floating point and leaves out a zero decimal: 20
// gives "2", 21 gives "2.1" and 44 gives "4.4".
std::string DecimalTenths(int32_t tenths) {
  const std::string whole = std::to_string(tenths / 10);
  return tenths % 10 == 0 ? whole : whole + "." + std::to_string(tenths % 10);
}

}  // namespace

// A below-range label holds '<' and an above-range label holds the greater-or-equal sign. The
// empty label and "Error" hold neither, so the checks can also pass the bins of empty values and
// errors to this function.
bool IsOutOfRangeLabel(const std::string& label) {
  return label.find('<') != std::string::npos || label.find(GreaterOrEqualSign) != std::string::npos;
}

// The extras code is 0 for no additions, 1 for ten empty texts, 2 for ten error texts and 3 for
// both. GenerateValues and CheckAutoBinningCase must agree on it.
bool HasEmptyAndErrorExtras(int32_t extras) { return extras == 3; }

// Builds the column as numbers first and then as texts for the input type. The distribution says
// where values are thin: 0 nowhere, 1 at the low end, 2 at the high end, 3 at both ends. low must
// be below high, as the time case divides by their difference.
std::vector<std::string> GenerateValues(int32_t extras, int32_t distribution, TInputDataType type, int32_t low,
                                        int32_t high) {
  const double span = static_cast<double>(high) - low;
  const auto linear = [&](double n) { return low + span * n / 4096; };
  std::vector<double> numbers;
  int32_t n = 0;
  while (n <= 4094) {
    double v = low;
    bool sparse = false;
    switch (distribution) {
      case 0:
        v = linear(n);
        break;
      case 1:
        // Steps of 51 up to n = 3264 put 65 values in the lower 80% of the span. From n = 3315 the
        // power curve takes over and packs 780 values into about the top 1.6%, which leaves the
        // low end as a thin tail.
        sparse = n <= 3276;
        v = sparse ? linear(n) : low + span * (1 - std::pow((4096.0 - n) / 4096, 2.5));
        break;
      case 2:
        // The mirror case: n from 0 to 818 gives 819 values within about the lowest 1.8% of the
        // span, and steps of 51 from 819 on spread 65 values from 20% of the span upwards.
        sparse = n >= 819;
        v = sparse ? linear(n) : low + span * std::pow(n / 4096.0, 2.5);
        break;
      case 3:
        // Doubling n stretches 17 sparse values, n = 0 to 816, over the first 40% of the span. The
        // dense branch then starts at n = 867 and lays 2410 values between 40% and 60%.
        if (n < 819) {
          sparse = true;
          v = linear(2.0 * n);
        } else if (n <= 3276) {
          v = low + 2 * span / 5 + (span / 5) * (n - 819) / 2457;
        } else {
          sparse = true;
          v = low + 4 * span / 5 + 2 * span * (n - 3276) / 4096;
        }
        break;
      default:
        LU_ASSERT_MSG(false, "test meta bug");
        break;
    }
    numbers.push_back(v);
    n += sparse ? 51 : 1;
  }

  std::vector<std::string> texts;
  texts.reserve(numbers.size() + 20);
  for (const double v : numbers) {
    switch (type.ToInt()) {
      case idtString: {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%f", v);
        std::string text = buffer;
        // Shifting by 65 turns digits into the letters q to z, '.' into o and '-' into n, so "1.5"
        // becomes "rov" and no longer reads as a number. The highest result, 122, still fits a
        // signed char.
        for (char& c : text) c = static_cast<char>(c + 65);
        texts.push_back(std::move(text));
        break;
      }
      case idtInteger:
      case idtUnixTimestamp:
        texts.push_back(std::to_string(std::llround(v)));
        break;
      case idtDouble:
      case idtDateTime:
      case idtDate:
      case idtDuration:
      case idtCurrency:
      case idtPercentage:
        texts.push_back(DoubleToStringForDataType(DataTypeOfInputDataType(type), v, StandardFormatSettings, false));
        break;
      case idtTime:
        // A time is written as the value's position within the span, so it does not depend on the
        // size of low: with low -1000 and high 0, the value -250 becomes 0.75.
        texts.push_back(DoubleToStringForDataType(adtTime, (v - low) / span, StandardFormatSettings, false));
        break;
      case idtBoolean:
        texts.emplace_back(static_cast<int64_t>(std::trunc(v)) % 2 == 0 ? "true" : "false");
        break;
      default:
        LU_ASSERT_MSG(false, "test meta bug");
        texts.emplace_back();
        break;
    }
  }
  if (extras == 1 || extras == 3) texts.insert(texts.end(), 10, "");
  if (extras == 2 || extras == 3) texts.insert(texts.end(), 10, "ERROR");
  // Rows in random order show that the bins do not rest on sorted input or on the extras standing
  // at the end.
  std::shuffle(texts.begin(), texts.end(), ShuffleEngine());
  return texts;
}

TAttributeDatasource* AddSmallIntegerAttribute(TTester& tester, TTable* table, const std::string& name,
                                               TInputDataType type, const std::vector<int8_t>& numbers) {
  std::vector<std::string> texts;
  texts.reserve(numbers.size());
  for (const int8_t number : numbers) texts.push_back(std::to_string(number));
  return AddColumn(tester, table, name, texts, type);
}

struct MyTester : TestRenderView {
  // The view and the UID of its binned level.
  struct TBinnedView {
    TView* View = nullptr;
    TUID Level;
  };

  std::string NodeLabel(TView* view, const TUID& level, int32_t index, const std::string& expression) {
    TTreeLevel* found = FindTreeLevel(view, level);
    const int32_t count = found->LevelNodesCount;
    // The casts let one comparison catch both ends. In a level of two nodes, ThirdLastNodeLabel
    // asks for index -1, which becomes 4294967295 and fails against 2.
    Check(static_cast<uint32_t>(index) < static_cast<uint32_t>(count),
          "Level nodes count different from expected. " + std::to_string(count) + " < " + std::to_string(index));
    std::string error;
    return found->EvaluateNodeExpression(index, error, expression, false, FNoDependencies);
  }
  int32_t NodeCount(TView* view, const TUID& level) { return FindTreeLevel(view, level)->LevelNodesCount; }
  std::string FromEnd(TView* view, const TUID& level, int32_t back, const std::string& expression) {
    return NodeLabel(view, level, NodeCount(view, level) - back, expression);
  }
  std::string FirstNodeLabel(TView* view, const TUID& level, const std::string& expression) {
    return NodeLabel(view, level, 0, expression);
  }
  std::string LastNodeLabel(TView* view, const TUID& level, const std::string& expression) {
    return FromEnd(view, level, 1, expression);
  }
  std::string SecondLastNodeLabel(TView* view, const TUID& level, const std::string& expression) {
    return FromEnd(view, level, 2, expression);
  }
  std::string ThirdLastNodeLabel(TView* view, const TUID& level, const std::string& expression) {
    return FromEnd(view, level, 3, expression);
  }

  void CheckNodeCount(TView* view, const TUID& level, int32_t expected) {
    const int32_t count = NodeCount(view, level);
    Check(count == expected, std::to_string(count) + " != " + std::to_string(expected));
  }

  // A vertical bar chart on T1 whose columns level bins the column automatically, rendered once.
  TBinnedView BinnedBarChart(TTable* table, TTableItem* column, const char* assertion, int32_t width, int32_t height) {
    TBinnedView binned;
    binned.View = CreateDashboardWithView(nullptr, "Dashboard", table->UID()).second;
    SetViewLevels(binned.View, {{"Columns:", {column}}}, "Vertical_bar_chart");
    TViewLevel* level = binned.View->GetLevel(2);
    // Confirms that index 2 is the level that took the column for this chart type. Otherwise
    // automatic bins would be set on another level and the label checks would look at the wrong
    // nodes.
    LU_ASSERT_REPORT(level->GetAttributeRef().UID == column->UID(), assertion, __LINE__, "");
    level->MapAttributeType = maAutoBins;
    binned.Level = level->UID();
    Render(binned.View, width, height);
    return binned;
  }

  // Renders each column twice at the same size, first without and then with an above-range bin,
  // and compares the labels. One far outlier per column makes the difference: it stretches the
  // first set of bins, while the second time the last bin catches it and the others can be finer.
  void CheckAutoBinningOfAttributes(TTable* table, const std::vector<TAttributeDatasource*>& attributes) {
    const std::vector<std::string> months = {"Jan 1900", "Feb 1900", "Mar 1900", "Apr 1900", "May 1900", "Jun 1900",
                                             "Jul 1900", "Aug 1900", "Sep 1900", "Oct 1900", "Nov 1900", "Dec 1900"};
    for (TAttributeDatasource* attribute : attributes) {
      const std::string name = attribute->Name();
      auto [item, view] = CreateDashboardWithView(nullptr, "D1", table->UID());
      SetViewLevels(view, {{"X-axis:", {attribute}}}, "Line_graph");
      view->Settings.UserSizeMethod = usersizeCustom;
      for (TViewLevel* level : view->GetLevels()) {
        // Bins without rows must appear as well: INT has no value between 11 and 364, yet "20 ...
        // 39" is among the expected labels.
        level->AddEmptyNodes = true;
        level->AddOnlyEmptyNodesOfParent = false;
        level->AddOnlyEmptyNodesinView = false;
      }
      const TUID levelID = view->GetLevel(3)->UID();
      LU_ASSERT_REPORT(view->FindLevel(levelID)->GetAttributeRef().UID == attribute->UID(),
                       "V1->GetLevelFromUID(LevelID)->DivisionAttributeName() == DivAttr->UID()", __LINE__, "");
      TViewLevel* binned = view->FindLevel(levelID);
      binned->ShowRestOnTopXBinning = false;
      binned->MapAttributeType = maAutoBins;
      binned->WidthOfNode = 12.0;
      Render(view, 400, 200);

      std::vector<std::string> coarse;
      if (name == "Date2") {
        coarse = months;
      } else if (name == "INT") {
        // Gives 19 labels from "0 ... 19" to "360 ... 379"; the outlier 365 falls in the last one.
        for (int32_t low = 0; low < 380; low += 20)
          coarse.push_back(std::to_string(low) + " ... " + std::to_string(low + 19));
      } else {
        for (int32_t low = 2; low <= 20; ++low) coarse.push_back(std::to_string(low));
      }
      CheckLevelNodeValues(view, levelID, "value", coarse);

      FApplication->ResetAllControls(true);
      view->FindLevel(levelID)->ShowRestOnTopXBinning = true;
      Render(view, 400, 200);
      TRenderViewWeb* web = lu::assert_not_null(GetRenderView(view));
      const int32_t onScreen = lu::assert_not_null(web->Tree.get())->TreeLevels.at(3)->LevelNodesCount;
      Check(onScreen == 25, std::to_string(onScreen) + " != " + "25");

      // Runs while the on-screen renderer still has the fine bins that the export has to follow.
      // The labels below are compared after it, so they also show that the export left the bins on
      // screen alone.
      CheckExportReusesBins(*item, levelID);

      std::vector<std::string> fine;
      if (name == "Date2") {
        for (int32_t day = 1; day <= 24; ++day) fine.push_back(std::to_string(day) + " Jan 1900");
        fine.push_back(GreaterOrEqualSign + " 25 Jan 1900");
      } else if (name == "INT") {
        for (int32_t value = 0; value <= 23; ++value) fine.push_back(std::to_string(value));
        fine.push_back(GreaterOrEqualSign + " 24");
      } else {
        // Counting in whole tenths keeps rounding errors out of the labels: 20 gives "2 ... 2.1"
        // and 43 gives "4.3 ... 4.4", where the above-range bin takes over.
        for (int32_t tenths = 20; tenths <= 43; ++tenths)
          fine.push_back(DecimalTenths(tenths) + " ... " + DecimalTenths(tenths + 1));
        fine.push_back(GreaterOrEqualSign + " 4.4");
      }
      CheckLevelNodeValues(view, levelID, "value", fine);
    }
  }

  // A renderer made for export follows the on-screen one and so shows the same bins.
  void CheckExportReusesBins(TDashboardItemView& item, const TUID& levelID) {
    TTable* table = lu::assert_not_null(item.GetTable());
    auto made = std::make_unique<TRenderView>(item, FApplication);
    // The table takes ownership, so the raw pointer is valid until the cleanup below removes the
    // attribute by its UID. The cleanup also runs when a check throws, which keeps the extra
    // renderer from staying in the table.
    auto* render = static_cast<TRenderView*>(table->AddAttribute(std::move(made), false, false));
    const TUID renderUID = render->UID();
    const auto remove = lu::on_leave([&] { table->RemoveAttributeNoGhost(renderUID); });
    // Must be linked before RenderView. The export is 1000 by 1000 while the screen was 400 by
    // 200; bins chosen for that size alone could differ in number, so finding 25 shows that they
    // were taken over.
    render->LinkedRenderer = lu::assert_not_null(FHTMLwrite->GetRenderViewWeb(item.UID()));
    render->RenderView(1000, 1000, true, 0, 0);
    TTreeLevel* level = lu::assert_not_null(render->Tree.get())->FindLevelByUID(levelID);
    LU_ASSERT_MSG(level != nullptr, "level not found by original id after rendering it");
    Check(level->LevelNodesCount == 25, "when exporting views, re-use auto binning");
  }

  // Collects UIDs rather than pointers, because a new attribute could be allocated at the address
  // of a deleted one and pass for the old one.
  std::set<TUID> AttributeUIDs() {
    std::set<TUID> uids;
    for (TTable* table : FApplication->MultiDataSet().GetTables())
      for (TTableItem* attribute : table->GetAttributes()) uids.insert(attribute->UID());
    return uids;
  }

  void TestAutoBinning() {
    StartTest("Test auto binning");
    NewApplication();
    TTable* table = CreateEditTable("T1", {});
    const auto add = [&](const std::string& name, TAttributeDataType type, const std::vector<std::string>& values) {
      return AddDataAttribute(table, name, values, type);
    };
    const std::vector<std::string> counts = {"0", "0", "0", "0", "1", "2", "3", "4", "5", "6"};
    const std::vector<std::string> spread = {"2", "3", "4", "5", "6", "7", "8", "9", "10", "365"};
    TAttributeDatasource* id = add("ID", adtInteger, counts);
    TAttributeDatasource* date = add("Date", adtDate, counts);
    TAttributeDatasource* date2 = add("Date2", adtDate, spread);
    TAttributeDatasource* integer = add("INT", adtInteger, spread);
    TAttributeDatasource* integer2 = add("INT2", adtInteger, {"2", "3", "4", "5", "6", "7", "8", "9", "10", " 11"});
    TAttributeDatasource* dbl =
        add("DBL", adtDouble, {"2.0", "2.3", "2.4", "2.5", "2.6", "2.7", "2.8", "2.9", "3.0", "20"});
    TAttributeDatasource* dbl2 =
        add("DBL2", adtDouble, {"2.0", "2.3", "2.4", "2.5", "2.6", "2.7", "2.8", "2.9", "3.0", "20.1"});
    TAttributeDatasource* typ =
        add("TYP", adtString, {"num", "num", "num", "num", "num", "num", "char", "char", "char", ""});
    TAttributeDatasource* val = add("VAL", adtString, {"1", "1", "1", "1", "1", "2", "a", "b", "c", "*"});
    for (const TAttributeDatasource* attribute : {val, typ, integer2, id})
      CheckNotNull(attribute, "unexpected nullptr");
    // Reads the day numbers as Excel dates, where 2 is 2 January 1900. The month and day labels
    // expected for Date2 rest on it.
    date->SetExcelTimestamp();
    date2->SetExcelTimestamp();

    const std::vector<TAttributeDatasource*> underTest = {dbl, dbl2, integer, date2};
    CheckAutoBinningOfAttributes(table, underTest);
    // Taken after the first pass, when the bin attributes for these columns exist. The second pass
    // builds new dashboards, so new renderers are expected and the cast lets them through, but a
    // new bin attribute would have a UID that is missing from this set.
    const std::set<TUID> before = AttributeUIDs();
    CheckAutoBinningOfAttributes(table, underTest);
    for (TTable* each : FApplication->MultiDataSet().GetTables())
      for (TTableItem* attribute : each->GetAttributes())
        Check(before.count(attribute->UID()) != 0 || dynamic_cast<TRenderDashboardItem*>(attribute) != nullptr,
              "Only renderers for dashboard items may be recreated, not bin attributes.");
  }

  void CheckAutoBinningCase(int32_t extras, int32_t distribution, TInputDataType type, double low, double high) {
    NewApplication();
    TTable* table = CreateEditTable("T1", {});
    TAttributeDatasource* datasource = AddColumn(
        *this, table, "Data",
        GenerateValues(extras, distribution, type, static_cast<int32_t>(low), static_cast<int32_t>(high)), type);
    const TBinnedView binned =
        BinnedBarChart(table, datasource, "viewLevel->DivisionAttributeName() == datasource->UID()", 600, 400);
    TView* view = binned.View;
    const TUID& level = binned.Level;

    if (extras == 1) Check(LastNodeLabel(view, level, "value").empty(), "");
    if (extras == 2) Check(LastNodeLabel(view, level, "value") == "Error", "");
    // Both special bins must be there, but their order is left open; comparing the two labels
    // rules out two bins of the same kind.
    if (HasEmptyAndErrorExtras(extras)) {
      const std::string last = LastNodeLabel(view, level, "value");
      const std::string before = SecondLastNodeLabel(view, level, "value");
      const auto special = [](const std::string& label) { return label.empty() || label == "Error"; };
      Check(special(last) && special(before) && last != before, "");
    }

    // A sparse lower tail starts the bins with a below-range bin; a sparse upper tail ends the value
    // bins with an above-range bin, which the bins of empty values and errors follow.
    const bool lowerTail = distribution == 1 || distribution == 3;
    const bool upperTail = distribution == 2 || distribution == 3;
    const int32_t specialBins = extras == 0 ? 0 : HasEmptyAndErrorExtras(extras) ? 2 : 1;
    // Position of the above-range bin, counted from the end. With extras 3 two special bins follow
    // it, so it is third last; with extras 0 it is the last node. For distribution 2 and extras 1,
    // the second last label must be out of range while the last and the third last must not be.
    const int32_t restFromEnd = specialBins + 1;
    Check(IsOutOfRangeLabel(FirstNodeLabel(view, level, "value")) == lowerTail, "");
    Check(IsOutOfRangeLabel(ThirdLastNodeLabel(view, level, "value")) == (upperTail && restFromEnd == 3), "");
    Check(IsOutOfRangeLabel(SecondLastNodeLabel(view, level, "value")) == (upperTail && restFromEnd == 2), "");
    Check(IsOutOfRangeLabel(LastNodeLabel(view, level, "value")) == (upperTail && restFromEnd == 1), "");
  }

  void TestAutoBinningInAllCombinations() {
    StartTest("Test case Auto-Binning in all combinations.");
    NewApplication();
    const std::vector<TInputDataType> types = {idtInteger,  idtDouble,   idtDateTime,   idtDate,         idtTime,
                                               idtDuration, idtCurrency, idtPercentage, idtUnixTimestamp};
    for (int32_t extras = 0; extras <= 3; ++extras)
      for (int32_t distribution = 0; distribution <= 3; ++distribution)
        for (const TInputDataType type : types)
          for (const int32_t low : {-1000, 0, 1000})
            for (const int32_t high : {-500, 0, 1500}) {
              // Leaves five of the nine ranges: -1000 with each upper end, and 0 and 1000 with
              // 1500. That makes 4 * 4 * 9 * 5 = 720 cases.
              if (low >= high) continue;
              StartSubTest(std::to_string(extras) + ", " + std::to_string(distribution) + ", " +
                           std::to_string(type.ToInt()) + ", " + std::to_string(low) + ", " + std::to_string(high));
              CheckAutoBinningCase(extras, distribution, type, low, high);
            }
  }

  void TestNullValueBar() {
    StartTest("Test case which has NULL value(s), needs separate bar");
    NewApplication();
    TTable* table = CreateEditTable("T1", {});
    // The text "null" is no integer, so it counts as an error: the seven numbers get a bin each
    // and the eighth bin, labelled "Error", comes last.
    TAttributeDatasource* ID = AddDataAttribute(table, "ID", {"null", "0", "1", "2", "3", "4", "5", "6"}, adtInteger);
    const TBinnedView binned = BinnedBarChart(table, ID, "viewLevel->DivisionAttributeName() == ID->UID()", 800, 600);
    CheckNodeCount(binned.View, binned.Level, 8);
    CheckLevelNodeValues(binned.View, binned.Level, "value", {"0", "1", "2", "3", "4", "5", "6", "Error"});
  }

  void TestUnexpectedRestBinning() {
    StartTest("Test unexpected rest binning (SW-2429)");
    NewApplication();
    TTable* table = CreateEditTable("T1", {});
    // Records per value: a dense block up to 15 and a few outliers up to 32.
    std::map<int8_t, int32_t> records = {{0, 1},   {1, 1},   {2, 65}, {3, 5},   {4, 235}, {5, 509}, {6, 114},
                                         {7, 147}, {8, 204}, {9, 86}, {10, 23}, {11, 23}, {12, 14}, {13, 6},
                                         {14, 3},  {15, 3},  {19, 1}, {20, 1},  {28, 1},  {31, 1},  {32, 1}};
    std::vector<int8_t> values = {0, 1, 8, 7, 8, 7, 8, 4, 2, 5, 9, 5};
    // These twelve values are part of the totals above, so they are taken off before the remainder
    // is appended: 8 occurs three times, which leaves 201 of its 204 records. A value missing from
    // the map would get -1 here, and the cast to size_t would turn that into a huge count.
    for (const int8_t value : values) --records[value];
    for (const auto& [value, count] : records) values.insert(values.end(), static_cast<size_t>(count), value);
    TAttributeDatasource* events = AddSmallIntegerAttribute(*this, table, "Events", idtInteger, values);

    const TBinnedView binned =
        BinnedBarChart(table, events, "viewLevel->DivisionAttributeName() == events->UID()", 1200, 200);
    std::vector<std::string> labels;
    for (int32_t value = 0; value <= 32; ++value) labels.push_back(std::to_string(value));
    CheckNodeCount(binned.View, binned.Level, 33);
    CheckLevelNodeValues(binned.View, binned.Level, "value", labels);

    // The same view at a width of 500 gets its bins chosen again. Keeping 13 labels leaves "0" to
    // "12", and the values from 13 to 32 go into one above-range bin, 14 nodes in total.
    Render(binned.View, 500, 200);
    labels.resize(13);
    labels.push_back(GreaterOrEqualSign + " 13");
    CheckNodeCount(binned.View, binned.Level, 14);
    CheckLevelNodeValues(binned.View, binned.Level, "value", labels);
  }

  void TestSmallConstantTail() {
    StartTest(
        "Test case in which 50% of the data is close to each other and 50% of the data is in really small constant "
        "tail.");
    NewApplication();
    TTable* table = CreateEditTable("T1", {});
    std::vector<std::string> values;
    values.reserve(10000);
    // Integer division gives the values 0 to 49, a hundred times each. The next loop adds 100, 200
    // and so on up to 500000, once each. Half of the rows lie in that tail, too many to be put
    // aside in an out-of-range bin.
    for (int32_t k = 0; k < 5000; ++k) values.push_back(std::to_string(k / 100));
    for (int32_t k = 0; k < 5000; ++k) values.push_back(std::to_string(100 * k + 100));
    TAttributeDatasource* datasource = AddDataAttribute(table, "Data", values, adtInteger);
    const TBinnedView binned =
        BinnedBarChart(table, datasource, "viewLevel->DivisionAttributeName() == datasource->UID()", 600, 400);
    Check(!IsOutOfRangeLabel(FirstNodeLabel(binned.View, binned.Level, "value")), "");
    Check(!IsOutOfRangeLabel(ThirdLastNodeLabel(binned.View, binned.Level, "value")), "");
    Check(!IsOutOfRangeLabel(SecondLastNodeLabel(binned.View, binned.Level, "value")), "");
    Check(!IsOutOfRangeLabel(LastNodeLabel(binned.View, binned.Level, "value")), "");
  }
};

void RunTests(TTestRunner& runner) {
  // The seed is logged before the first shuffle, so it is known even when a test stops the run. To
  // replay a run, seed the engine with the logged number instead of a new random one.
  const std::mt19937::result_type seed = std::random_device{}();
  ShuffleEngine().seed(seed);
  Log("Info: UTestBinning shuffle seed " + std::to_string(seed));
  TestHelper<MyTester> helper(runner);
  helper([](MyTester& tester) {
    tester.TestAutoBinning();
    tester.TestAutoBinningInAllCombinations();
    tester.TestNullValueBar();
    tester.TestUnexpectedRestBinning();
    tester.TestSmallConstantTail();
  });
}

}  // namespace DudizezAzevoz::UTestBinning

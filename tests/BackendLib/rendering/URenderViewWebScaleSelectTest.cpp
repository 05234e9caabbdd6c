// Rectangles drawn on a chart's scales become range selection filters. On a category date axis the
// range is that of the categories the rectangle spans, from the start of the first to the start of
// the one after the last, whatever their length in time; a click takes the category under it. Bin,
// rest-bin and map categories give the bounds of their bins and groups.

#include "DateUtils.h"
#include "attributes/UAttributeBin.h"
#include "attributes/UAttributeMap.h"
#include "attributes/clustering/UCluster.h"
#include "controls/UTableItemControl.h"
#include "fixtures/rendering/WebItemsTesting.h"
#include "json/UJSONBuilder.h"
#include "lu/assert_cast.h"
#include "model/UDependencyCallback.h"
#include "rendering/URenderViewWeb.h"
#include "views/UOverlayScale.h"
#include "views/UTree.h"
#include "views/UTreeLevel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using namespace DudizezAzevoz;

double Day(const char* text) { return ScanDateTime(text, "yyyy-mm-dd", "en-us").Val(); }

class RenderViewWebScaleSelectTest : public lu_test::WebItemsFixture {
 protected:
  // Seven records over four months of 1900 (31, 28, 31 and 30 days), with numbers from -25 to 75;
  // a bin of months over the days, bins of ten over the numbers with a bin below 0 and one from 40 on,
  // and a map of the numbers into three groups.
  void SetUp() override {
    WebItemsFixture::SetUp();
    T2 = AddKivTable(
        "T2", {{"Day",
                adtDate,
                {"1900-01-10", "1900-01-20", "1900-02-05", "1900-02-25", "1900-03-03", "1900-03-30", "1900-04-12"}},
               {"N", adtInteger, {"-25", "3", "15", "26", "47", "75", "30"}}});
    TAttributeBin* months = AddBin("Month", "Day");
    months->SetBinning(dbMonth, 1);
    TAttributeBin* tens = AddBin("Tens", "N");
    tens->SetBinning(dbInterval, 10);
    tens->SetStartBin(true, 0, 30, false, false);
    tens->SetHasRestMaxCategories(true, true, -25, 75);
    auto* band = static_cast<TAttributeMap*>(T2->AddAttribute(std::make_unique<TAttributeMap>(nullptr), false, false));
    band->SetName("Band");
    band->SetDisplayName("Band");
    band->ClusterEngine().SetInputAttribute(AttributeOf(T2, "N"));
    for (const auto& [name, low, high] : {std::tuple{"Low", "-30", "9"}, {"Mid", "10", "29"}, {"High", "30", "80"}}) {
      auto range = std::make_unique<TRangeTypeCluster>();
      range->SetMinText(low);
      range->SetMaxText(high);
      range->Name = name;
      range->GenerateName = false;
      band->ClusterEngine().AddCluster(std::move(range));
    }
    band->ClusterEngine().RenumberClusters();
    for (int32_t i = 0; i < T2->AttributeCount(); ++i) DataSet.AddToAttributeUIDCache(T2->AttributeAt(i));
  }

  TAttributeBin* AddBin(const std::string& name, const std::string& input) {
    auto bin = std::make_unique<TAttributeBin>(nullptr);
    bin->SetName(name);
    bin->SetDisplayName(name);
    auto* added = static_cast<TAttributeBin*>(T2->AddAttribute(std::move(bin), false, false));
    added->SetInputAttribute(TTableItemRef{{AttributeOf(T2, input)->UID(), ""}});
    return added;
  }

  // The item at 800 by 600 pixels.
  void Render(TDashboardItemView* item) {
    TModelRoles context = &App;
    Web = lu::assert_cast<TRenderViewWeb>(CreateRenderDashboardItem(context.Reader, item));
    Web->ViewportWidth = 800;
    Web->ViewportHeight = 600;
    TJSONObject reply;
    Web->Render(reply, nullptr);
  }

  // A scatter plot of N with a value axis along the bottom: 100 values over 800 pixels, from 100 at the
  // left down to 0 at the right.
  void RenderScatterValueAxis() {
    Render(AddView("Chart", {"N"}, T2));
    TTreeLevel& level = Categories();
    level.DivideMethod = divScatterplot;
    Scale = static_cast<TOverlayScale*>(level.AddOverlay(std::make_unique<TOverlayScale>(&level)));
    level.AxisScaleOverlays = {Scale, Scale};
    Scale->FIndex.QueryNear(TSingleRect{0, 590, 800, 600}, 0, 8, {0, 0, 800, 600}, 0, 1);
  }

  // One row of bars of the column, with a date axis along them in the margin below the bars, or with
  // no margin to hold it.
  void RenderDateAxis(TTable* table, const std::string& column, bool withMargin = true) {
    TDashboardItemView* item = AddView("Chart", {column}, table);
    Item = item;
    item->FView->GetLevel(1)->DivideMethod = divBar;
    item->FView->GetLevel(1)->DirectionMethod = dirmVertical;
    if (withMargin) item->FView->GetLevel(1)->ChildrenMarginDown = AxisMargin;
    Render(item);
    TTreeLevel& level = Categories();
    Scale = static_cast<TOverlayScale*>(level.AddOverlay(std::make_unique<TOverlayScale>(&level)));
    Scale->IsCategoryDateAxis = true;
    level.AxisScaleOverlays = {Scale, Scale};
    Web->Tree->TreeLevels.front()->PrepareScales();
    Web->Tree->TreeLevels.front()->ComputeScales();
    ASSERT_EQ(Scale->FIndex.Entries().size(), 1u);
  }

  static constexpr float AxisMargin = 30;
  TTreeLevel& Categories() const { return *Web->Tree->TreeLevels[1]; }
  TFloatRect AxisBox() const {
    const TSingleRect box = Scale->FIndex.Entries().front().Box;
    return {box.Left, box.Top, box.Right, box.Bottom};
  }
  bool AlongX() const { return Categories().ScaleMapping(*Scale, Scale->FIndex.Entries().front()).AlongX; }

  // The pixel along the axis at the fraction of category index: 0 its start, 0.5 its middle, 1 its end.
  double AlongAxis(int32_t index, double fraction) const {
    const TFloatRect rect = Categories().NodeRect(index);
    return AlongX() ? rect.Left + fraction * (rect.Right - rect.Left) : rect.Top + fraction * (rect.Bottom - rect.Top);
  }

  // A drag along the axis from a fraction of one category to a fraction of another.
  struct TDrag {
    int32_t FromIndex;
    double FromFraction;
    int32_t ToIndex;
    double ToFraction;
  };
  std::vector<std::string> Texts(const TDrag& drag) {
    return Texts(AlongAxis(drag.FromIndex, drag.FromFraction), AlongAxis(drag.ToIndex, drag.ToFraction));
  }
  std::pair<double, double> Period(const TDrag& drag) {
    return Period(AlongAxis(drag.FromIndex, drag.FromFraction), AlongAxis(drag.ToIndex, drag.ToFraction));
  }

  // Named drags and the texts of the range each selects.
  struct TTextsRow {
    const char* name;
    TDrag drag;
    std::vector<std::string> expected;
  };
  void ExpectTexts(const std::vector<TTextsRow>& rows) {
    for (const TTextsRow& row : rows) EXPECT_EQ(Texts(row.drag), row.expected) << row.name;
  }
  // Named drags and the period each selects: its first day and the day after its last.
  struct TPeriodRow {
    const char* name;
    TDrag drag;
    const char* first;
    const char* end;
  };
  void ExpectPeriods(const std::vector<TPeriodRow>& rows) {
    for (const TPeriodRow& row : rows) {
      const auto [first, end] = Period(row.drag);
      EXPECT_EQ(first, Day(row.first)) << row.name;
      EXPECT_EQ(end, Day(row.end)) << row.name;
    }
  }

  // From pixel a to pixel b along the axis, from across to across + extent across it (the middle of the
  // axis by default; onAxis false: the middle of the categories, away from the axis).
  std::string Rectangle(double a, double b, double extent = 0, bool onAxis = true) const {
    const TFloatRect at = onAxis ? AxisBox() : Categories().NodeRect(0);
    const double across = AlongX() ? (at.Top + at.Bottom) / 2 : (at.Left + at.Right) / 2;
    const auto text = [](double x1, double y1, double x2, double y2) {
      return std::to_string(x1) + "," + std::to_string(y1) + "," + std::to_string(x2) + "," + std::to_string(y2);
    };
    return AlongX() ? text(a, across, b, across + extent) : text(across, a, across + extent, b);
  }

  // The selection filter that the rectangle on the scale made; null for none.
  TTableItemControl* SelectOnScale(const std::string& rectangle) {
    App.ClearUserFilters();
    Answer = Web->HandleSelect(rectangle, "000", R"({"OnScale":true,"depth":1})").GetJSON();
    const std::vector<TControlRef>& filters = App.GetSelectionFilters(NoDependencyTracking);
    if (filters.empty()) return nullptr;
    return DataSet.GetAttributeByUIDNoCreate(filters.front().UID)->AsControl();
  }
  std::vector<std::string> Texts(double a, double b) {
    TTableItemControl* control = SelectOnScale(Rectangle(a, b));
    if (!control) return {};
    return control->GetSelectedValueTexts(StandardFormatSettings, NoDependencyTracking);
  }
  // [first day, day after the last] of the period selected.
  std::pair<double, double> Period(double a, double b) {
    TTableItemControl* control = SelectOnScale(Rectangle(a, b));
    if (!control) return {0, 0};
    const TSelectedRange range = control->GetSelectedRange(NoDependencyTracking);
    return {range.Minimum, range.Maximum};
  }

  TTable* T2 = nullptr;
  TDashboardItemView* Item = nullptr;
  TRenderViewWeb* Web = nullptr;
  TOverlayScale* Scale = nullptr;
  std::string Answer;
};

// What the rectangle on a scale selects: the placement's own box decides whether it is on the scale, a
// point on a value axis is a range there too, a rectangle that gives no range leaves the nodes to
// answer, a map's range runs from the top of the group of low to the bottom of the group of high, and a
// range that ends where the bin above the regular bins starts takes that bin in.
TEST_F(RenderViewWebScaleSelectTest, WhatARectangleOnAScaleSelects) {
  const auto texts = [&](TTableItemControl* control) {
    return control ? control->GetSelectedValueTexts(StandardFormatSettings, NoDependencyTracking)
                   : std::vector<std::string>();
  };
  const auto numbers = [](double low, double high) {
    std::ostringstream low_, high_;
    low_ << low;
    high_ << high;
    return std::vector<std::string>{low_.str(), high_.str()};
  };
  const struct {
    const char* name;
    std::function<std::vector<std::string>()> select;
    std::vector<std::string> expected;
  } rows[] = {
      {"a band over the categories but not over the axis selects the categories as values",
       [&] {
         RenderDateAxis(T1, "INT2");
         return texts(SelectOnScale(Rectangle(AlongAxis(0, 0.5), AlongAxis(2, 0.5), 0, false)));
       },
       {"2", "3", "4"}},
      {"a click at 20 on a scatter plot's value axis selects the range from 15 up to 26, which it leaves out",
       [&] {
         RenderScatterValueAxis();
         return texts(SelectOnScale("640,595,640,595"));
       },
       {"15", "15"}},
      {"a line across a date axis gives no range: the category under it is selected as a value",
       [&] {
         RenderDateAxis(T1, "INT2");
         const double middle = AlongAxis(1, 0.5);
         return texts(SelectOnScale(Rectangle(middle, middle, 20)));
       },
       {"3"}},
      {"a map's range runs from the top of the group of low to the bottom of the group of high",
       [&] {
         RenderDateAxis(T2, "Month");
         auto* decades =
             static_cast<TAttributeMap*>(T2->AddAttribute(std::make_unique<TAttributeMap>(nullptr), false, false));
         decades->SetName("Decade");
         decades->ClusterEngine().SetInputAttribute(AttributeOf(T2, "N"));
         for (const auto& [low, high] : {std::pair{"0", "9"}, {"10", "19"}, {"20", "29"}}) {
           auto range = std::make_unique<TRangeTypeCluster>();
           range->SetMinText(low);
           range->SetMaxText(high);
           decades->ClusterEngine().AddCluster(std::move(range));
         }
         decades->ClusterEngine().RenumberClusters();
         double low = 5, high = 25;
         Web->NormalizeScaleRange(low, high, decades);
         return numbers(low, high);
       },
       {"9", "20"}},
      {"a range that ends where the bin from 40 on starts takes that bin in",
       [&] {
         RenderDateAxis(T2, "Tens");
         App.ClearUserFilters();
         return texts(Web->CreateScaleRangeFilter(AttributeOf(T2, "Tens"), 10, 40));
       },
       {"10", "75"}},
  };
  for (const auto& row : rows) EXPECT_EQ(row.select(), row.expected) << row.name;
}

// A drag from right to left names the same stretch of the axis as the drag from left to right.
TEST_F(RenderViewWebScaleSelectTest, ADragBackwardsSelectsWhatTheDragForwardsSelects) {
  const auto texts = [&](const std::string& rectangle) {
    TTableItemControl* control = SelectOnScale(rectangle);
    return control ? control->GetSelectedValueTexts(StandardFormatSettings, NoDependencyTracking)
                   : std::vector<std::string>();
  };
  const struct {
    const char* name;
    std::function<void()> render;
    std::function<std::string(bool)> drag;
    std::vector<std::string> expected;
  } rows[] = {
      {"on a scatter plot's value axis",
       [&] {
         RenderScatterValueAxis();
       },
       [](bool forwards) { return forwards ? std::string("560,595,720,595") : std::string("720,595,560,595"); },
       {"3", "30"}},
      {"on a date axis", [&] { RenderDateAxis(T1, "INT2"); },
       [&](bool forwards) {
         const double from = AlongAxis(0, 0.5), to = AlongAxis(2, 0.5);
         return forwards ? Rectangle(from, to) : Rectangle(to, from);
       },
       {"2", "4"}},
  };
  for (const auto& row : rows) {
    row.render();
    const std::vector<std::string> forwards = texts(row.drag(true));
    EXPECT_EQ(forwards, row.expected) << row.name;
    EXPECT_EQ(texts(row.drag(false)), forwards) << row.name;
  }
}

// INT2 (2 to 11) as categories of a date axis: whole categories, the end included as whole numbers are.
// A range past the largest value has an open end: one more than the largest, which selects no other
// record.
TEST_F(RenderViewWebScaleSelectTest, ARectangleOnADateAxisSelectsTheCategoriesItSpans) {
  RenderDateAxis(T1, "INT2");
  ASSERT_EQ(Categories().LevelNodesCount, 10);
  ExpectTexts({
      {"from the first category to the third", {0, 0.5, 2, 0.5}, {"2", "4"}},
      {"on to the end of the last category", {0, 0.5, 9, 1.5}, {"2", "12"}},
      {"a click selects the category under it", {0, 0.2, 0, 0.2}, {"2", "2"}},
      {"from the sixth category on, where the axis is not placed", {5, 0.3, 7, 0.6}, {"7", "9"}},
  });
}

// The axis in the margin below the bars runs along their parent: its box spans all the categories.
TEST_F(RenderViewWebScaleSelectTest, TheHitAreaOfADateAxisSpansAllItsCategories) {
  RenderDateAxis(T2, "Month");
  ASSERT_EQ(Categories().LevelNodesCount, 4);
  ASSERT_TRUE(AlongX());
  const TFloatRect first = Categories().NodeRect(0);
  const TFloatRect last = Categories().NodeRect(3);
  const std::string scales = Web->SelectionScalesJSON().GetJSON();
  rapidjson::Document parsed;
  parsed.Parse(scales.c_str());
  ASSERT_TRUE(parsed.IsArray() && parsed.Size() == 1 && parsed[0].IsArray() && parsed[0].Size() == 6) << scales;
  const rapidjson::Value& area = parsed[0];
  EXPECT_EQ(area[0].GetDouble(), first.Left) << scales;
  EXPECT_EQ(area[1].GetDouble(), first.Top) << scales;
  EXPECT_EQ(area[2].GetDouble(), last.Right) << scales;
  EXPECT_EQ(area[3].GetDouble(), first.Bottom) << scales;
  EXPECT_TRUE(area[4].GetBool()) << scales;
}

// Without a margin to hold it, a date axis is placed on its first category alone. The hit area the
// client gets is that box, spanning the node across the axis: it is where a selection reaches the scale.
TEST_F(RenderViewWebScaleSelectTest, TheHitAreaOfADateAxisIsItsBoxAcrossItsNode) {
  RenderDateAxis(T2, "Month", false);
  TTreeLevel& level = Categories();
  ASSERT_EQ(level.LevelNodesCount, 4);
  ASSERT_TRUE(AlongX());
  const TFloatRect box = AxisBox();
  ASSERT_LT(box.Right, level.NodeRect(3).Right);
  const std::string scales = Web->SelectionScalesJSON().GetJSON();
  rapidjson::Document parsed;
  parsed.Parse(scales.c_str());
  ASSERT_TRUE(parsed.IsArray() && parsed.Size() == 1 && parsed[0].IsArray() && parsed[0].Size() == 6) << scales;
  const rapidjson::Value& area = parsed[0];
  const TFloatRect node = level.NodeRect(0);
  EXPECT_EQ(area[0].GetDouble(), box.Left) << scales;
  EXPECT_EQ(area[1].GetDouble(), std::min(box.Top, node.Top)) << scales;
  EXPECT_EQ(area[2].GetDouble(), box.Right) << scales;
  EXPECT_EQ(area[3].GetDouble(), std::max(box.Bottom, node.Bottom)) << scales;
}

// Months of 31, 28, 31 and 30 days take equal room on the axis: a pixel's month is the category under
// it, not a day found by proportion.
TEST_F(RenderViewWebScaleSelectTest, ADateAxisOfMonthsSelectsWholeMonths) {
  RenderDateAxis(T2, "Month");
  ExpectPeriods({
      {"a click on February", {1, 0.5, 1, 0.5}, "1900-02-01", "1900-03-01"},
      {"a click at the start of February", {1, 0.02, 1, 0.02}, "1900-02-01", "1900-03-01"},
      {"a click at the end of March", {2, 0.98, 2, 0.98}, "1900-03-01", "1900-04-01"},
      {"January to February", {0, 0.1, 1, 0.9}, "1900-01-01", "1900-03-01"},
      {"February to March, away from the first category", {1, 0.1, 2, 0.9}, "1900-02-01", "1900-04-01"},
      {"within February", {1, 0.3, 1, 0.6}, "1900-02-01", "1900-03-01"},
  });
}

// No error: the nodes beyond the axis, of which there are none, give a filter without values, which
// goes again.
TEST_F(RenderViewWebScaleSelectTest, ARectangleBeyondTheAxisSelectsNothing) {
  RenderDateAxis(T2, "Month");
  EXPECT_EQ(SelectOnScale(Rectangle(AlongAxis(3, 1.1), AlongAxis(3, 1.5))), nullptr);
}

// Bins of ten over -25 to 75 with a bin below 0 and one from 40 on: "< 0", 0, 10, 20, 30, "≥ 40".
TEST_F(RenderViewWebScaleSelectTest, BinsGiveTheBoundsOfTheirBins) {
  RenderDateAxis(T2, "Tens");
  ASSERT_EQ(Categories().LevelNodesCount, 6);
  TTableItem* tens = AttributeOf(T2, "Tens");
  TTableItem* months = AttributeOf(T2, "Month");
  const struct {
    const char* name;
    TTableItem* attribute;
    double low, high;
    double normalLow, normalHigh;
  } ranges[] = {
      {"between bins", tens, 12, 17, 10, 20},
      {"in the open bin below, the range starts where it was asked to", tens, -20, 5, -20, 10},
      {"within a month", months, Day("1900-02-10"), Day("1900-02-20"), Day("1900-02-01"), Day("1900-03-01")},
      {"the last month ends where the next begins in the calendar", months, Day("1900-04-10"), Day("1900-04-10"),
       Day("1900-04-01"), Day("1900-05-01")},
  };
  for (const auto& row : ranges) {
    double low = row.low, high = row.high;
    Web->NormalizeScaleRange(low, high, row.attribute);
    EXPECT_EQ(low, row.normalLow) << row.name;
    EXPECT_EQ(high, row.normalHigh) << row.name;
  }
  // A rest bin reaches from where the bin next to it ends to the values of its records.
  const struct {
    const char* name;
    int32_t node;
    double low, high;
    bool binBounds;
  } rests[] = {
      {"the bin below 0: its records, up to its own start", 0, -25, -10, false},
      {"the bin from 40 on: from the end of the bin of 30 to the largest number", 5, 40, 75, true},
  };
  for (const auto& row : rests) {
    double low = std::numeric_limits<double>::infinity(), high = -low;
    bool binBounds = false, found = false;
    Web->ExtendRangeWithNode(low, high, Categories().Node(row.node), binBounds, found);
    EXPECT_TRUE(found) << row.name;
    EXPECT_EQ(binBounds, row.binBounds) << row.name;
    EXPECT_EQ(low, row.low) << row.name;
    EXPECT_EQ(high, row.high) << row.name;
  }
  EXPECT_THAT(Texts(AlongAxis(2, 0.5), AlongAxis(5, 0.5)), testing::ElementsAre("10", "75"));
  EXPECT_THAT(Texts(AlongAxis(2, 0.5), AlongAxis(3, 0.5)), testing::ElementsAre("10", "29"));
}

// The bin below 0 holds -25: a range from it starts at the smallest number, not where the bin sits on
// the grid (-10), whether it is dragged on the scale or made of the bins' value indexes.
TEST_F(RenderViewWebScaleSelectTest, ARangeFromTheOpenBinBelowStartsAtItsSmallestValue) {
  RenderDateAxis(T2, "Tens");
  ExpectTexts({
      {"from the bin below to the bin of 10", {0, 0.5, 2, 0.5}, {"-25", "19"}},
      {"a click on the bin below", {0, 0.5, 0, 0.5}, {"-25", "-1"}},
      {"over every bin", {0, 0.5, 5, 0.5}, {"-25", "75"}},
  });
  App.ClearUserFilters();
  TTableItemControl* control =
      App.CreateSelectionFilter(Item, AttributeOf(T2, "Tens"), {1, 0}, NoDependencyTracking, false, false);
  ASSERT_NE(control, nullptr);
  EXPECT_THAT(control->GetSelectedValueTexts(StandardFormatSettings, NoDependencyTracking),
              testing::ElementsAre("-25", "9"));
}

// The bin of 30 ends where the bin from 40 on starts: a range that ends in it ends at the start of that
// bin above, which the range then takes in with 47 and 75.
TEST_F(RenderViewWebScaleSelectTest, ARangeThatEndsAtTheBinAboveTakesThatBinIn) {
  RenderDateAxis(T2, "Tens");
  ExpectTexts({
      {"from the bin of 10 to the bin of 30", {2, 0.5, 4, 0.5}, {"10", "75"}},
      {"a click on the bin of 30", {4, 0.5, 4, 0.5}, {"30", "75"}},
      {"on into the bin from 40 on", {4, 0.5, 5, 0.5}, {"30", "75"}},
  });
}

// A range that runs into the last bin ends with that bin: April ends on 1 May, not a day after the last
// record (12 April), and the bin of 70 with 75 in it ends at 79. A last bin that the bin limit cut
// short holds every larger number too.
TEST_F(RenderViewWebScaleSelectTest, ARangeIntoTheLastBinEndsWithThatBin) {
  RenderDateAxis(T2, "Month");
  ExpectPeriods({
      {"a click on April", {3, 0.5, 3, 0.5}, "1900-04-01", "1900-05-01"},
      {"February to April", {1, 0.5, 3, 0.5}, "1900-02-01", "1900-05-01"},
  });
  TAttributeBin* plain = AddBin("Plain", "N");
  plain->SetBinning(dbInterval, 10);
  TAttributeBin* capped = AddBin("Capped", "N");
  capped->SetBinning(dbInterval, 10);
  capped->SetBinLimit(3);
  DataSet.AddToAttributeUIDCache(plain);
  DataSet.AddToAttributeUIDCache(capped);
  const struct {
    const char* name;
    const char* bin;
    int32_t nodes;
    TDrag drag;
    std::vector<std::string> expected;
  } ranges[] = {
      {"a click on the bin of 70", "Plain", 11, {10, 0.5, 10, 0.5}, {"70", "79"}},
      {"from the bin of 60 to the bin of 70", "Plain", 11, {9, 0.5, 10, 0.5}, {"60", "79"}},
      {"a click on the bin of -10, which the limit made the last", "Capped", 3, {2, 0.5, 2, 0.5}, {"-10", "75"}},
  };
  for (const auto& row : ranges) {
    RenderDateAxis(T2, row.bin);
    ASSERT_EQ(Categories().LevelNodesCount, row.nodes) << row.name;
    EXPECT_EQ(Texts(row.drag), row.expected) << row.name;
  }
}

// Groups Low (-30 to 9), Mid (10 to 29) and High (30 to 80) of -25, 3, 15, 26, 30, 47 and 75, each
// category at the start of its group: the range runs from the top of the group where it starts to the
// bottom of the group where it ends, and the filter takes the numbers of the input from the one at or
// below each end. Low to Mid is 9 to 10, of 3 alone; Mid to High is 29 to 30, of 26 alone, the whole
// numbers ending before 30.
TEST_F(RenderViewWebScaleSelectTest, AMapRangeRunsFromTheTopOfOneGroupToTheBottomOfTheOther) {
  RenderDateAxis(T2, "Band");
  ASSERT_EQ(Categories().LevelNodesCount, 3);
  EXPECT_THAT(Texts(AlongAxis(0, 0.5), AlongAxis(1, 0.5)), testing::ElementsAre("3", "3"));
  TTableItemControl* control = SelectOnScale(Rectangle(AlongAxis(1, 0.2), AlongAxis(2, 0.2)));
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(control->GetFilterAttribute(NoDependencyTracking), AttributeOf(T2, "N"));
  EXPECT_THAT(control->GetSelectedValueTexts(StandardFormatSettings, NoDependencyTracking),
              testing::ElementsAre("26", "26"));
}

// TYP's nodes all share the chart's area: a rectangle meets the VAL nodes of every row, the click's
// point only the one it was made on.
TEST_F(RenderViewWebScaleSelectTest, ALevelUnderMergedNodesSelectsByTheClickPosition) {
  TDashboardItemView* item = AddView("Chart", {"TYP", "VAL"});
  item->FView->GetLevel(1)->DivideMethod = divMergeAllNodes;
  Render(item);
  const TTreeLevel& values = *Web->Tree->TreeLevels[2];
  ASSERT_EQ(values.LevelNodesCount, 6);
  const TFloatRect node = values.NodeRect(3);
  const std::string clickX = std::to_string((node.Left + node.Right) / 2);
  const std::string clickY = std::to_string((node.Top + node.Bottom) / 2);
  const auto selected = [&](const std::string& extra) {
    App.ClearUserFilters();
    Web->HandleSelect("0,0,800,600", "000", extra);
    const std::vector<TControlRef>& filters = App.GetSelectionFilters(NoDependencyTracking);
    if (filters.empty()) return std::vector<std::string>();
    return DataSet.GetAttributeByUIDNoCreate(filters.front().UID)
        ->AsControl()
        ->GetSelectedValueTexts(StandardFormatSettings, NoDependencyTracking);
  };
  EXPECT_EQ(selected(R"({"depth":2})").size(), 6u);
  // A click position that is no number is none: the rectangle decides.
  EXPECT_EQ(selected(R"({"depth":2,"clickposX":"left","clickposY":"1"})").size(), 6u);
  const std::vector<std::string> clicked =
      selected(R"({"depth":2,"clickposX":")" + clickX + R"(","clickposY":")" + clickY + R"("})");
  EXPECT_EQ(clicked.size(), 1u);
}

}  // namespace

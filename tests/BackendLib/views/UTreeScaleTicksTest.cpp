#include "views/UTreeScaleTicks.h"

#include "UDateTime.h"
#include "attributes/clustering/UNiceBinRange.h"
#include "fixtures/common/SeededUIDs.h"
#include "fixtures/kiv/KivTesting.h"
#include "fixtures/views/TreeBuilderTesting.h"
#include "gr32/UBitmap32.h"
#include "gr32/USoftwareRenderer.h"
#include "log/ULogging.h"
#include "model/UDependencyCallback.h"
#include "rendering/UApplicationFonts.h"
#include "tableitems/UTableItemDummy.h"
#include "ukiv/UKiv.h"
#include "views/UOverlayScale.h"
#include "views/UTreeLevel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using Lines = std::pair<std::string, std::string>;

// The nice intervals of the attribute binning, as the view renderer hands them to the scales.
TScaleIntervals Nice(double first, double last, TAttributeDataType kind, int32_t maxCount, int32_t minCount) {
  const TNiceBinRange range = NiceBinRange(first, last, true, kind, maxCount, minCount, false);
  return {range.Count, range.Step, range.Start};
}

TScaleTickContext Chosen(TAttributeDataType kind, double step, double start = 0, bool multiLine = false) {
  TScaleTickContext context;
  context.Format = StandardFormatSettings;
  context.Kind = kind;
  context.MultiLine = multiLine;
  context.Step = context.ScaledStep = step;
  context.Start = start;
  if (kind == adtDate || kind == adtDateTime) {
    int32_t year = 0;
    uint16_t month = 0;
    uint16_t day = 0;
    DecodeDate(start, year, month, day);
    context.StartYear = year;
    context.StartMonth = month;
  }
  return context;
}

// Without a canvas every sample is 0 pixels wide; across the axis a label then takes 1.3 line heights.
TScaleTickContext Axis(TAttributeDataType kind, double first, double last, double pixels) {
  TScaleTickContext context;
  context.Kind = kind;
  context.VFirst = first;
  context.VLast = last;
  context.PixelLength = pixels;
  context.LineHeight = 10;
  context.NiceIntervals = Nice;
  ChooseScaleIntervals(context);
  return context;
}

TEST(ScaleTicks, CapacityShrinksInThreeSteps) {
  struct Case {
    const char* Name;
    double Pixels;
    double Capacity;
  };
  // One label is 13 pixels across, so h = length / 14 before shrinking.
  const std::vector<Case> cases = {
      {"AtMost3_75Stays", 14 * 3.75, 3.75},
      {"FourBecomes3_2", 14 * 4, 3.2},
      {"SixShrinksOnce", 14 * 6, 4.8},
      {"SevenIsHeldAtFive", 14 * 7, 5},
      {"TwentyShrinksThrice", 14 * 20, 10.24},
      {"SeventeenIsHeldAtTen", 14 * 17, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TScaleTickContext context;
    context.PixelLength = -c.Pixels;
    context.LineHeight = 10;
    EXPECT_NEAR(TickCapacity(context, 0), c.Capacity, 1e-9);
  }
}

TEST(ScaleTicks, EngineeringScaleAndDecimals) {
  struct Case {
    const char* Name;
    double Last;
    double Step;
    double ScaledStep;
    const char* Suffix;
    int32_t Decimals;
    const char* SecondLabel;
    double Pixels = 14 * 8;
  };
  const std::vector<Case> cases = {
      {"Thousands", 8000, 2000, 2, "k", 0, "2"},
      {"Thousandths", 0.002, 0.0005, 0.5, "m", 1, "0.5"},
      {"TenthsGiveOneDecimal", 1, 0.3, 0.3, "", 1, "0.3", 14 * 6},
      {"WholeSteps", 8, 2, 2, "", 0, "2"},
      {"Millions", 8e6, 2e6, 2, "M", 0, "2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TScaleTickContext context = Axis(adtDouble, 0, c.Last, c.Pixels);
    EXPECT_NEAR(context.Step, c.Step, 1e-12);
    EXPECT_NEAR(context.ScaledStep, c.ScaledStep, 1e-12);
    EXPECT_EQ(context.Suffix, c.Suffix);
    EXPECT_EQ(context.Decimals, c.Decimals);
    const std::optional<double> second = TickValue(context, 0, 1);
    ASSERT_TRUE(second);
    EXPECT_EQ(ScaleLabelText(context, *second), (Lines{c.SecondLabel, ""}));
    // The zero tick carries the suffix like every other label, so it reads the same digits.
    EXPECT_EQ(ScaleLabelText(context, 0).first.front(), '0');
  }
}

TEST(ScaleTicks, EqualEndsGiveTheSingleTickZero) {
  const TScaleTickContext context = Axis(adtDouble, 7, 7, 200);
  EXPECT_EQ(context.Count, 0);
  EXPECT_EQ(context.Step, 1);
  EXPECT_EQ(context.Start, 0);
  EXPECT_EQ(TickValue(context, 0, 0), 0.0);
}

TEST(ScaleTicks, DateTickValues) {
  const double jan2000 = EncodeDate(2000, 1, 1);
  const double mar2000 = EncodeDate(2000, 3, 1);
  struct Case {
    const char* Name;
    double Step;
    double Start;
    int32_t First;
    int32_t N;
    std::optional<double> Value;
  };
  const std::vector<Case> cases = {
      {"YearsFromTheStartYear", 400, jan2000 + 40, 3, 5, EncodeDate(2002, 1, 1)},
      {"FiveYearStepsOnMultiplesOfFive", 5 * 364, EncodeDate(2003, 6, 1), 0, 1, EncodeDate(2005, 1, 1)},
      {"MonthsFromTheStartMonth", 60, mar2000 + 10, 0, 2, EncodeDate(2000, 7, 1)},
      {"MonthsAcrossTheYearEnd", 90, EncodeDate(2000, 11, 5), 0, 1, EncodeDate(2001, 1, 1)},
      {"ExactWeeksFromDayZero", 7, 36000, 0, 5143, 5143 * 7.0},
      {"LongerStepsOnMondays", 14, 36000, 0, 2572, 2572 * 14.0 + 2},
      {"Days", 1, 36000, 0, 36001, 36001},
      {"YearPastTheLastDate", 364, EncodeDate(9999, 3, 1), 0, 1, std::nullopt},
      {"MonthPastTheLastDate", 30, EncodeDate(9999, 12, 5), 0, 1, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(TickValue(Chosen(adtDate, c.Step, c.Start), c.First, c.N), c.Value);
  }
  // Day 0 is a Saturday, so weekly ticks fall on Saturdays and the longer steps on Mondays.
  EXPECT_EQ(DayOfTheWeek(*TickValue(Chosen(adtDate, 7, 0), 0, 5143)), 6);
  EXPECT_EQ(DayOfTheWeek(*TickValue(Chosen(adtDate, 14, 0), 0, 2572)), 1);
}

TEST(ScaleTicks, DateAndDurationLabels) {
  const double jan2000 = EncodeDate(2000, 1, 1);
  const double day = 1;
  struct Case {
    const char* Name;
    TScaleTickContext Context;
    double Value;
    Lines Label;
  };
  const std::vector<Case> cases = {
      {"Year", Chosen(adtDate, 400, jan2000), jan2000, {"2000", ""}},
      {"MonthOnOneLine", Chosen(adtDate, 60, jan2000), jan2000, {"Jan 2000", ""}},
      {"MonthOverTheYear", Chosen(adtDate, 60, jan2000, true), jan2000, {"Jan", "2000"}},
      {"DayOverTheYear", Chosen(adtDate, 7, jan2000), jan2000 + 2, {"3 Jan", "2000"}},
      {"DurationDays", Chosen(adtDuration, day), 3.5, {"3 days", ""}},
      {"DurationHoursUnderDays", Chosen(adtDuration, 2 * day / 24), 3.5, {"12h", "3 days"}},
      {"DurationMinutes", Chosen(adtDuration, 10 * day / 1440), 0.52083, {"12h 30m", ""}},
      {"OneDay", Chosen(adtDuration, day), 1, {"1 day", ""}},
      {"MinusOneDay", Chosen(adtDuration, day), -1, {"-1 day", ""}},
      {"DurationTooLarge", Chosen(adtDuration, day), 2147483648.0, {"-", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(ScaleLabelText(c.Context, c.Value), c.Label);
  }
  TScaleTickContext dutch = Chosen(adtDuration, day);
  dutch.Format.LocaleString = "nl-NL";
  EXPECT_EQ(ScaleLabelText(dutch, 3).first, "3 dagen");
  EXPECT_EQ(ScaleLabelText(dutch, 1).first, "1 dag");
  // Below a day the date and time of day.
  const Lines hours = ScaleLabelText(Chosen(adtDateTime, 2.0 / 24, jan2000), jan2000 + 0.5);
  EXPECT_NE(hours.first.find("12"), std::string::npos);
  EXPECT_NE(hours.first.find("2000"), std::string::npos);
  EXPECT_EQ(hours.second, "");
}

TEST(ScaleTicks, HighlightPeriods) {
  const double jan31 = EncodeDate(2001, 1, 31);
  EXPECT_EQ(NextHighlightPeriod(shDays, 100), 101);
  EXPECT_EQ(NextHighlightPeriod(shWeekends, 100), 102);
  EXPECT_EQ(NextHighlightPeriod(shWeeks, 100), 107);
  EXPECT_EQ(NextHighlightPeriod(shMonths, jan31), EncodeDate(2001, 2, 28));
  EXPECT_EQ(NextHighlightPeriod(shYears, jan31), EncodeDate(2002, 1, 31));
  EXPECT_EQ(NextHighlightPeriod(shNone, 100), 1);
}

// A parent of three bars in a 200 x 200 picture whose vertical axis runs in its left margin from 190
// (value 0) up to 10 (value 100): 1.8 pixels per value.
class ScaleDrawing : public testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterApplicationFonts(); }

  lu_test::SeededUIDs Seeded;
  lu_test::TTreeBuilder Tree{{{3}}, {0, 1, 2}};
  TTreeLevel& Parent = Tree[0];
  TTreeLevel& Bars = Tree[1];
  TOverlayScale& Scale = *static_cast<TOverlayScale*>(Bars.AddOverlay(std::make_unique<TOverlayScale>(&Bars)));
  TSoftwareRenderer Renderer;
  TBitmap32 Canvas;
  TDependencyCallback Callback{[](TUID) {}};
  static constexpr uint32_t White = 0xFFFFFFFFu;
  static constexpr uint32_t FontColour = 0xFF0000FFu;
  static constexpr uint32_t AxisColour = 0xFF00FF00u;
  static constexpr uint32_t SizeAxisColour = 0xFFFF0000u;

  ScaleDrawing() {
    Parent.NRect = TMemoryMappedFileArray<TFloatRect>(std::vector<TFloatRect>{{0, 0, 200, 200}});
    Parent.NInnerRect = TMemoryMappedFileArray<TFloatRect>(std::vector<TFloatRect>{{40, 10, 200, 190}});
    Parent.NDirection = TMemoryMappedFileArray<TDirection>(std::vector<TDirection>{dirX});
    Parent.VisibleNodes.SetSize(1, 0);
    Parent.VisibleNodes.SetBit(0, true);
    Scale.ScaleFont.SetName("Roboto");
    Scale.ScaleFont.SetSize(16);
    Scale.ScaleFont.SetColor(TLUColor{TUID(), "", FontColour, cmCustom});
    Scale.AxisColor = TLUColor{TUID(), "", AxisColour, cmCustom};
    Scale.SizeAxisColor = TLUColor{TUID(), "", SizeAxisColour, cmCustom};
    Renderer.Right = Renderer.ChartWidth = 200;
    Renderer.Bottom = Renderer.ChartHeight = 200;
    Canvas.SetSize(200, 200);
    Canvas.Clear(White);
  }

  // The placement of the parent: value 0 at origin, 1.8 pixels per value.
  void Place(double origin) {
    Scale.FIndex.QueryNear({0, 10, 40, 190}, origin, 1.8, {0, 0, 200, 200}, 0, 0);
  }
  uint32_t Pixel(int32_t x, int32_t y) const { return Canvas.Image.pixel(x, y); }
  // Antialiased strokes: some pixel of the area is mostly red.
  bool RedIn(int32_t left, int32_t top, int32_t right, int32_t bottom) const {
    for (int32_t x = left; x < right; ++x)
      for (int32_t y = top; y < bottom; ++y)
        if (qRed(Pixel(x, y)) > 200 && qGreen(Pixel(x, y)) < 120) return true;
    return false;
  }
  int32_t RowOf(double value, double origin = 190) const {
    return static_cast<int32_t>(std::ceil(origin - 1.8 * value));
  }
  // The intervals the drawing chooses for values 0 to 100 over the parent's 180 pixels.
  TScaleTickContext Probe() {
    TScaleTickContext c;
    c.VLast = 100;
    c.PixelLength = 180;
    c.Canvas = &Canvas;
    c.LineHeight = Canvas.TextHeight();
    c.NiceIntervals = Nice;
    ChooseScaleIntervals(c);
    return c;
  }
};

TEST_F(ScaleDrawing, TickMarksAndGridLinesByPass) {
  Place(190);
  DrawScale(Bars, Renderer, Canvas, Scale, 0, spBackground, Nice, Callback);
  // The labels go left of the nodes: marks end one pixel before the axis rectangle's right edge, grid
  // lines run from there across the parent's inner rectangle.
  const TScaleTickContext probe = Probe();
  ASSERT_GT(probe.Count, 1);
  const int32_t tick1 = RowOf(probe.Step);
  EXPECT_EQ(Pixel(37, tick1), FontColour);
  EXPECT_EQ(Pixel(120, tick1), FontColour);
  EXPECT_EQ(Pixel(120, tick1 + 3), White);
  // The zero tick's mark is in the axis colour; its grid line waits for the overlay pass.
  EXPECT_EQ(Pixel(37, RowOf(0) - 1), White);
  EXPECT_EQ(Pixel(120, RowOf(0)), White);
  // The label left of the mark, in the font colour somewhere.
  bool labelInk = false;
  for (int32_t x = 0; x < 30; ++x)
    for (int32_t y = tick1 - 8; y < tick1 + 8; ++y) labelInk |= Pixel(x, y) != White;
  EXPECT_TRUE(labelInk);

  Canvas.Clear(White);
  DrawScale(Bars, Renderer, Canvas, Scale, 0, spOverlay, Nice, Callback);
  EXPECT_EQ(Pixel(120, tick1), White);
  EXPECT_EQ(Pixel(37, tick1), White);
  // The size axis on the edge next to the nodes.
  EXPECT_EQ(Pixel(40, 100), SizeAxisColour);
}

TEST_F(ScaleDrawing, AxisNotStartingAtZeroGetsTheBreakMark) {
  // Values 50 to 150.
  Place(280);
  DrawScale(Bars, Renderer, Canvas, Scale, 0, spOverlay, Nice, Callback);
  // Two strokes from the axis start at (40, 190), and a gap in the size axis 6 to 10 pixels above it.
  EXPECT_TRUE(RedIn(37, 183, 44, 186));
  EXPECT_TRUE(RedIn(37, 179, 44, 182));
  EXPECT_EQ(Pixel(40, 188), SizeAxisColour);
  EXPECT_NE(Pixel(40, 182), SizeAxisColour);
  EXPECT_EQ(Pixel(40, 170), SizeAxisColour);

  Canvas.Clear(White);
  Scale.DrawScribble = false;
  DrawScale(Bars, Renderer, Canvas, Scale, 0, spOverlay, Nice, Callback);
  EXPECT_EQ(Pixel(40, 182), SizeAxisColour);
}

// The values of an axis whose sizes come from a size expression are of the expression's result type:
// a date expression gives a date axis, which shows day bands; a number expression none.
TEST_F(ScaleDrawing, ASizeExpressionGivesTheAxisItsResultType) {
  constexpr uint32_t Band = 0xFF00FFFFu;
  Scale.ScaleHiglight = shDays;
  Scale.HighlightColor = TLUColor{TUID(), "", Band, cmCustom};
  Place(190);
  const auto bands = [&] {
    bool any = false;
    for (int32_t y = 10; y < 190; ++y) any |= Pixel(120, y) == Band;
    return any;
  };
  Bars.UserSizeExpressionObj = lu_test::CompileKiv("date(5)");
  DrawScale(Bars, Renderer, Canvas, Scale, 0, spBackground, Nice, Callback);
  EXPECT_TRUE(bands());
  Canvas.Clear(White);
  Bars.UserSizeExpressionObj = lu_test::CompileKiv("5");
  DrawScale(Bars, Renderer, Canvas, Scale, 0, spBackground, Nice, Callback);
  EXPECT_FALSE(bands());
  Bars.UserSizeExpressionObj.reset();
}

// Only a visibility expression that holds at the anchor lets the ticks past zero and the labels be drawn; one
// that is false, or that cannot be evaluated, leaves tick 0 alone.
TEST_F(ScaleDrawing, AVisibilityExpressionThatDoesNotHoldLeavesOnlyTickZero) {
  struct Row {
    const char* Name;
    const char* Visibility;
    bool Ticks;
  };
  const Row rows[] = {
      {"true", "1 = 1", true},
      {"false", "1 = 2", false},
      {"not evaluable", "1 +", false},
  };
  Place(190);
  const TScaleTickContext probe = Probe();
  ASSERT_GT(probe.Count, 1);
  const int32_t tick1 = RowOf(probe.Step);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    Canvas.Clear(White);
    Scale.VisibilityExpressionObj = lu_test::CompileKiv(row.Visibility);
    DrawScale(Bars, Renderer, Canvas, Scale, 0, spBackground, Nice, Callback);
    EXPECT_EQ(Pixel(37, tick1) == FontColour, row.Ticks) << "the mark of tick 1";
    bool labelInk = false;
    for (int32_t x = 0; x < 30; ++x)
      for (int32_t y = 0; y < 200; ++y) labelInk |= Pixel(x, y) != White;
    EXPECT_EQ(labelInk, row.Ticks) << "labels";
  }
  Scale.VisibilityExpressionObj.reset();
}

// A placement of a parent that is not there has no anchor and no axis.
TEST_F(ScaleDrawing, APlacementWithoutAnchorDrawsNothing) {
  Scale.FIndex.QueryNear({0, 10, 40, 190}, 190, 1.8, {0, 0, 200, 200}, 5, 0);
  DrawScale(Bars, Renderer, Canvas, Scale, 0, spOverlay, Nice, Callback);
  EXPECT_EQ(Pixel(40, 100), White);
}

TEST_F(ScaleDrawing, HiddenAnchorDrawsNothing) {
  Place(190);
  Parent.VisibleNodes.SetBit(0, false);
  DrawScale(Bars, Renderer, Canvas, Scale, 0, spOverlay, Nice, Callback);
  EXPECT_EQ(Pixel(40, 100), White);
}

// A scatter level over dates along x, 9990 to the last date there is: the ticks of whole years reach
// the year 10000, which has no date.
TEST_F(ScaleDrawing, YearTicksPastTheLastDateEndTheAxis) {
  class TDates : public TTableItemDummy {
   public:
    TAttributeDataType DataType() const override { return adtDate; }
    void InitializeImpl() override {}
  } dates;
  Bars.DivideMethod = divScatterplot;
  Bars.DivisionAttribute = &dates;
  Scale.MultiLineAxisNumbers = false;
  const double a = EncodeDate(9990, 1, 1);
  const double b = EncodeDate(9999, 12, 31);
  const double perDay = 160 / (b - a);
  Scale.FIndex.QueryNear({40, 190, 200, 200}, 40 - a * perDay, perDay, {0, 0, 200, 200}, 0, 0);
  TakeCollectedLogMessages();
  EXPECT_NO_THROW(DrawScale(Bars, Renderer, Canvas, Scale, 0, spBackground, Nice, Callback));
  const std::vector<std::string> log = TakeCollectedLogMessages();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("end at the last valid date"), std::string::npos);
  // Ticks before the end were drawn.
  bool ink = false;
  for (int32_t x = 40; x < 200; ++x) ink |= Pixel(x, 192) != White;
  EXPECT_TRUE(ink);
}

// Weekend bands on a date axis along x from Monday 1 January 2024, 8 pixels a day: Saturday and Sunday
// from x 80 to 96, the next weekend from 136 to 152, behind the nodes only.
TEST_F(ScaleDrawing, WeekendBandsStartOnSaturdays) {
  class TDates : public TTableItemDummy {
   public:
    TAttributeDataType DataType() const override { return adtDate; }
    void InitializeImpl() override {}
  } dates;
  Bars.DivideMethod = divScatterplot;
  Bars.DivisionAttribute = &dates;
  Scale.ScaleHiglight = shWeekends;
  constexpr uint32_t Band = 0xFF00FFFFu;
  Scale.HighlightColor = TLUColor{TUID(), "", Band, cmCustom};
  const double a = EncodeDate(2024, 1, 1);
  ASSERT_EQ(DayOfTheWeek(a), 1);
  Scale.FIndex.QueryNear({40, 190, 200, 200}, 40 - a * 8, 8, {0, 0, 200, 200}, 0, 0);
  DrawScale(Bars, Renderer, Canvas, Scale, 0, spBackground, Nice, Callback);
  EXPECT_EQ(Pixel(84, 100), Band);
  EXPECT_EQ(Pixel(92, 100), Band);
  EXPECT_EQ(Pixel(140, 100), Band);
  EXPECT_EQ(Pixel(60, 100), White);
  EXPECT_EQ(Pixel(100, 100), White);
  Canvas.Clear(White);
  DrawScale(Bars, Renderer, Canvas, Scale, 0, spOverlay, Nice, Callback);
  EXPECT_EQ(Pixel(84, 100), White);
}

}  // namespace

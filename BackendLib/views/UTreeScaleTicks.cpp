/*
 * Draws the scale overlays of a tree picture: picks nice tick intervals for an axis, turns them
 * into labels, and paints labels, tick marks, grid lines, highlight bands and the axis line.
 * RenderScales walks the levels and hands each placement to DrawScale, which fills a TAxisDrawing
 * with the mapping, font and value kind. ChooseScaleIntervals must then run before the tick loop,
 * because TickValue, ScaleLabelText and the pixel mapping read the step, scale and start it stores
 * in the context. A picture takes two passes over the same ticks, so decisions about which ticks
 * count must come out alike in both.
 */
#include "views/UTreeScaleTicks.h"

#include "DateUtils.h"
#include "UAssert.h"
#include "UDateTime.h"
#include "gr32/UBitmap32.h"
#include "gr32/USoftwareRenderer.h"
#include "log/ULogging.h"
#include "model/UDisplaySettings.h"
#include "model/UModelSettings.h"
#include "tableitems/UTableItem.h"
#include "tables/UTable.h"
#include "text/UStringConversion.h"
#include "ukiv/UKiv.h"
#include "ukiv/values/UKivVar.h"
#include "views/UOverlayIndex.h"
#include "views/UOverlayScale.h"
#include "views/UTreeLevel.h"
#include "views/UTreeLevelOverlays.h"
#include "views/UViewSettings.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

namespace {

// A little below the real length of a year, so that a step of 365 or 366 days still counts as one
// year: 365 / 364 truncates and rounds to 1.
constexpr double YearDays = 364;
constexpr double MonthDays = 30;
// Day 0 of a TDateTime is Saturday 30 December 1899, so the Monday after it is day 2.
constexpr double MondayAfterDayZero = 2;

bool IsDateKind(TAttributeDataType kind) { return kind == adtDateTime || kind == adtDate; }
bool IsCalendarKind(TAttributeDataType kind) {
  return IsDateKind(kind) || kind == adtTime || kind == adtDuration;
}
// Tests the prefix, so regional forms such as nl-BE count as well as plain nl.
bool StartsWithNl(const TFormatSettings& format) { return format.LanguageOrDefault().rfind("nl", 0) == 0; }

int32_t Width(const TScaleTickContext& context, const std::string& text) {
  return context.Canvas != nullptr ? context.Canvas->TextWidth(text) : 0;
}
int32_t Widest(const TScaleTickContext& context, std::initializer_list<std::string> texts) {
  int32_t widest = 0;
  for (const std::string& text : texts) widest = std::max(widest, Width(context, text));
  return widest;
}

std::string PluralDays(const TFormatSettings& format) { return StartsWithNl(format) ? "dagen" : "days"; }
std::string DayText(int64_t days, const TFormatSettings& format) {
  const bool one = days == 1 || days == -1;
  const std::string unit = StartsWithNl(format) ? (one ? "dag" : "dagen") : (one ? "day" : "days");
  return std::to_string(days) + " " + unit;
}

// Estimates the label width from sample texts, because the real labels depend on a step that is
// not chosen yet. A step of 0 counts as finer than any threshold here, so it gives the widest
// samples and the most cautious capacity.
int32_t SampleWidth(const TScaleTickContext& context, double step) {
  switch (context.Kind) {
    case adtInteger:
    case adtDouble: return Width(context, "3.500k");
    case adtDateTime: {
      int32_t w = Widest(context, {"Jan. 2000", "22:00:00"});
      if (!context.MultiLine && step < 1) w = std::max(w, Width(context, "02 jan. 2014 12:00"));
      return w;
    }
    case adtDate:
      // A single-line date axis breaks out to the general sample at the end of the function.
      if (context.MultiLine) return Widest(context, {"2000", "20 Jan."});
      break;
    case adtDuration: {
      // The day count comes from the end of the range, rounded up, so the sample has the digits of
      // the largest day number there: a VLast of 119.2 measures the text for 120 days.
      const std::string t =
          std::to_string(static_cast<int64_t>(std::ceil(context.VLast))) + " " + PluralDays(context.Format);
      if (context.MultiLine) return Widest(context, {t, "12:00:00"});
      int32_t w = Width(context, t);
      if (step < 1) w += Width(context, " 23h");
      if (step < 1.0 / 24) w += Width(context, " 59m");
      return w;
    }
    default: break;
  }
  return Width(context, context.IsPercent ? "100%" : "E 3.500k");
}

// Asks for between capacity / 1.1 and capacity intervals, both cut to whole numbers: a capacity of
// 7.5 asks for at least 6 and at most 7. Text attributes are binned as plain numbers.
TScaleIntervals NiceIntervals(const TScaleTickContext& context, double capacity) {
  LU_ASSERT_MSG(context.NiceIntervals != nullptr, "The scale ticks have no source of nice intervals.");
  const TAttributeDataType kind = context.Kind == adtString ? TAttributeDataType(adtDouble) : context.Kind;
  return context.NiceIntervals(context.VFirst, context.VLast, kind, static_cast<int32_t>(capacity),
                               static_cast<int32_t>(capacity / 1.1));
}

// Days since day 0 of the first day of the month, months counted from January of year 0; none outside
// the years a date can have.
std::optional<double> FirstOfMonth(int64_t year, int64_t monthsFromJanuary) {
  // Divides rounding down, so that months before January land in the previous year: -1 gives year
  // - 1 and month 12, while 14 gives year + 1 and month 3. Plain integer division would round -1
  // to 0 and keep the wrong year.
  year += monthsFromJanuary >= 0 ? monthsFromJanuary / 12 : -((11 - monthsFromJanuary) / 12);
  const int64_t month = ((monthsFromJanuary % 12) + 12) % 12 + 1;
  TDateTime result = 0;
  // The range test has to come before the casts to 16 bits, which would otherwise wrap a far year
  // round to a valid one.
  if (year < 1 || year > 9999 ||
      !TryEncodeDate(static_cast<uint16_t>(year), static_cast<uint16_t>(month), 1, result))
    return std::nullopt;
  return result;
}

// Expects the value already divided by the context's Scale; the SI suffix is added later, when the
// label is drawn.
std::string NumberText(const TScaleTickContext& context, TAttributeDataType kind, double value) {
  switch (kind) {
    case adtPercentage:
      return DoubleToDisplayText(value, context.Format, context.Decimals, context.Decimals, true) + "%";
    case adtCurrency: return CurrencyToDisplayText(value, context.Format, true);
    case adtString:
    case adtInteger:
    case adtDouble: return DoubleToDisplayText(value, context.Format, context.Decimals, context.Decimals, true);
    default: return DoubleToStringForDataType(kind, value, context.Format, true);
  }
}

// Splits a number of days into a time text (first) and a day text (second). With a step of 0.5 the
// value 1.5 gives 12h and 1 day. Whole-day steps put the day text first and leave the second
// empty.
std::pair<std::string, std::string> DurationText(const TScaleTickContext& context, double value) {
  // Beyond the 32-bit range a dash stands in for the text.
  if (value > 2147483647.0) return {"-", ""};
  const double days = std::trunc(value);
  // The sign is shown once: -1.5 becomes -1 day with 12h, whereas -0.5 has no whole day to carry
  // the sign and becomes -12h.
  const double f = days < 0 ? std::abs(value - days) : value - days;
  const double sigma = f < 0 ? -1 : 1;
  // The small nudge away from zero keeps a fraction that floating point left just under a whole
  // hour, such as 2.9999999, from being cut to the hour below.
  const double hours = std::trunc(f * 24 + sigma / 86400);
  const double minutes = std::ceil((f - hours / 24) * 1440);
  const std::string dayText = DayText(static_cast<int64_t>(days), context.Format);
  const double step = context.Step;
  if (step >= 1) return {dayText, ""};
  std::string second = days != 0 ? dayText : std::string();
  std::string first;
  if (step >= 1.0 / 24)
    first = std::to_string(static_cast<int64_t>(hours)) + "h";
  else if (step >= 1.0 / 1440)
    first = std::to_string(static_cast<int64_t>(hours)) + "h " + std::to_string(static_cast<int64_t>(minutes)) + "m";
  else
    first = DoubleToStringForDataType(adtTime, value - days, context.Format, false);
  return {first, second};
}

}  // namespace

// Divides the axis length by the room one label takes: its width plus one digit as a gap along x,
// or 1.3 line heights across. The length may be negative on a mapping that runs backwards, hence
// the absolute value.
double TickCapacity(const TScaleTickContext& context, double step) {
  const double w = SampleWidth(context, step);
  const double extent = context.AlongX ? w + Width(context, "0") : context.LineHeight * 1.3;
  double h = std::abs(context.PixelLength / (extent + 1));
  // Thins out the ticks more strongly the more would fit, with floors at 5 and 10. A raw 20
  // shrinks to 16, 12.8 and then 10.24; a raw 7 becomes 5.6 and then stops at 5.
  if (h > 3.75) h *= 0.8;
  if (h > 5) h = std::max(h * 0.8, 5.0);
  if (h > 10) h = std::max(h * 0.8, 10.0);
  return h;
}

// Works in two rounds because label width and step depend on each other. The first round measures
// for the finest step; the second measures again for the step just found, which may allow more
// intervals.
void ChooseScaleIntervals(TScaleTickContext& context) {
  const double capacity = TickCapacity(context, 0);
  TScaleIntervals intervals = NiceIntervals(context, capacity);
  context.Capacity = TickCapacity(context, intervals.Step);
  const TScaleIntervals second = NiceIntervals(context, context.Capacity);
  // The second choice is taken only if its own labels, measured at its own step, still leave room
  // for its count; otherwise the cautious first choice stays.
  if (TickCapacity(context, second.Step) > second.Count) intervals = second;
  context.Count = intervals.Count;
  context.Step = intervals.Step;
  context.Start = intervals.Start;
  context.Scale = 1;
  context.Exponent = 0;
  double step = intervals.Step;
  // Brings the step into engineering form in powers of 1000: 2000 becomes 2 with exponent 3 and
  // Scale 1000, and 0.0005 becomes 0.5 with exponent -3. Calendar kinds are left out because their
  // steps are days, so their Scale stays 1.
  if (!IsCalendarKind(context.Kind)) {
    while (std::abs(step) >= 1000) {
      step /= 1000;
      context.Exponent += 3;
      context.Scale *= 1000;
    }
    // A step of 0 would never grow past 0.001, and the loop would not end.
    if (step != 0)
      while (std::abs(step) <= 0.001) {
        step *= 1000;
        context.Exponent -= 3;
        context.Scale /= 1000;
      }
  }
  context.ScaledStep = step;
  context.Suffix = SIPrefix(context.Exponent);
  // Enough decimals to show the leading digit of the scaled step: 0.05 needs 2, while 20 gives a
  // negative logarithm and is held at 0.
  context.Decimals = step != 0 ? std::max(0, static_cast<int32_t>(std::ceil(std::log10(1 / std::abs(step))))) : 0;
  context.StartYear = 1900;
  context.StartMonth = 1;
  // A start outside this range is not decoded; the axis then keeps January 1900 as its start.
  if (IsDateKind(context.Kind) && context.Start >= -693593 && context.Start < 2958466) {
    int32_t year = 1900;
    uint16_t month = 1;
    uint16_t day = 1;
    DecodeDate(context.Start, year, month, day);
    context.StartYear = year;
    context.StartMonth = month;
  }
}

// On number axes n counts steps from zero and the result is in scaled units, which
// TAxisDrawing::Pixel multiplies back by Scale. Date axes return real day numbers. Year and month
// steps follow the calendar, since their lengths in days differ.
std::optional<double> TickValue(const TScaleTickContext& context, int32_t first, int32_t n) {
  if (!IsDateKind(context.Kind)) return n * context.ScaledStep;
  const double s = context.Step;
  if (s >= YearDays) {
    const int64_t y = std::llround(s / YearDays);
    const int64_t k = std::max<int64_t>(1, static_cast<int64_t>(s / YearDays));
    // Rounds the start year down to a multiple of the step, so labels fall on round years: a start
    // in 1987 with a ten-year step begins at 1980. Ticks that land before the axis are dropped by
    // the pixel test in DrawTicks.
    const int64_t year = k * (context.StartYear / k) + static_cast<int64_t>(n - first) * y;
    return FirstOfMonth(year, 0);
  }
  if (s >= MonthDays) {
    const int64_t m = static_cast<int64_t>(s / MonthDays);
    // Aligns the months in the same way, counted from 0: with a step of three months a start in
    // May (4) goes back to 3, which is April.
    const int64_t startMonth = m * ((context.StartMonth - 1) / m);
    return FirstOfMonth(context.StartYear, startMonth + static_cast<int64_t>(n - first) * m);
  }
  // Shifts steps of several weeks onto Mondays: a step of 14 gives days 2, 16 and 30.
  if (s > 7) return n * s + MondayAfterDayZero;
  return n * s;
}

// The second line holds the coarser part of a date, such as the year under a month, so DrawTicks
// can write it once for a run of ticks. On single-line axes both parts are joined with a space.
std::pair<std::string, std::string> ScaleLabelText(const TScaleTickContext& context, double value) {
  const TFormatSettings& format = context.Format;
  const std::string& language = format.LanguageOrDefault();
  switch (context.Kind) {
    case adtString: return {NumberText(context, adtDouble, value), ""};
    case adtDateTime:
    case adtDate: {
      const double s = context.Step;
      if (s >= YearDays) {
        int32_t year = 0;
        uint16_t month = 0;
        uint16_t day = 0;
        DecodeDate(value, year, month, day);
        return {std::to_string(year), ""};
      }
      if (s >= MonthDays) {
        if (!context.MultiLine) return {FormatDateTime(value, "mmm yyyy", language), ""};
        return {FormatDateTime(value, "mmm", language), FormatDateTime(value, "yyyy", language)};
      }
      if (s >= 1) return {FormatDateTime(value, "d mmm", language), FormatDateTime(value, "yyyy", language)};
      if (context.MultiLine)
        return {DoubleToStringForDataType(adtTime, value - std::floor(value), format, false),
                DoubleToStringForDataType(adtDate, value, format, false)};
      return {DoubleToStringForDataType(adtDateTime, value, format, false), ""};
    }
    case adtDuration: return DurationText(context, value);
    default: return {NumberText(context, context.Kind, value), ""};
  }
}

double NextHighlightPeriod(TScaleHiglight period, double date) {
  switch (period) {
    case shDays: return date + 1;
    // This is the end of the band, not the start of the next one; DrawHighlightBands moves on by a
    // week itself.
    case shWeekends: return date + 2;
    case shWeeks: return date + 7;
    // Months and years go through IncMonth, so the band follows the real month lengths and leap
    // years.
    case shMonths: return IncMonth(date, 1);
    case shYears: return IncMonth(date, 12);
    default: lu::ReportAssertionFailureNoThrow("false", "An unknown highlight period."); return 1;
  }
}

void DrawBreakMark(const TRenderObject& renderer, double x, double y, bool reversed, bool alongX,
                   TBitmap32Base& bitmap, uint32_t colour) {
  // Forces the colour to be fully opaque.
  colour |= 0xFF000000u;
  const auto line = [&](double x1, double y1, double x2, double y2) {
    bitmap.Line(static_cast<int32_t>(x1) - renderer.Left, static_cast<int32_t>(y1) - renderer.Top,
                static_cast<int32_t>(x2) - renderer.Left, static_cast<int32_t>(y2) - renderer.Top, colour);
  };
  // The strokes are centred 6 and 10 pixels from the start of the axis, which are the ends of the
  // gap DrawSizeAxis leaves. Change both together.
  if (alongX) {
    if (!reversed) {
      line(x + 4, y - 4, x + 8, y + 5);
      line(x + 8, y - 4, x + 12, y + 5);
    } else {
      line(x - 8, y - 4, x - 12, y + 5);
      line(x - 4, y - 4, x - 8, y + 5);
    }
  } else if (!reversed) {
    line(x - 4, y - 4, x + 5, y - 8);
    line(x - 4, y - 8, x + 5, y - 12);
  } else {
    line(x - 4, y + 8, x + 5, y + 12);
    line(x - 4, y + 4, x + 5, y + 8);
  }
}

uint32_t SetScaleFont(const TTreeLevel& level, TBitmap32Base& canvas, const TOverlayScale& scale) {
  // The size must be compared before the assignment, because afterwards both fonts are equal.
  const bool resized = canvas.Font.Size != scale.ScaleFont.Size;
  canvas.Font = scale.ScaleFont;
  if (resized || !canvas.Font.Applied) {
    canvas.Font.ToQFont();
    canvas.Font.Applied = true;
  }
  return level.ResolvedColor(scale.ScaleFont.Color);
}

namespace {

// Ticks, labels, bands and axis lines all round up through here, so that items computed from the
// same position meet on the same pixel.
int32_t Up(double value) { return static_cast<int32_t>(std::ceil(value)); }

// One placement being drawn: the mapping, where its labels go and what the loop shares.
struct TAxisDrawing {
  // Holds references to the caller's objects, so it must not outlive one DrawScale call. DrawScale
  // fills the fields by position, which makes their order matter.
  TTreeLevel& Level;
  TRenderObject& Renderer;
  TBitmap32Base& Canvas;
  TOverlayScale& Scale;
  TScalePass Pass;
  const TDependencyCallback& Callback;
  const IModelSettings* Colors;
  TTreeLevel::TScaleMapping Mapping;
  TScaleTickContext Context;
  TScaleLabelSide Side = slsDown;
  // When false, labels are left out and only the zero tick (n == 0) keeps its mark and grid line.
  bool Visible = true;
  uint32_t FontColour = 0;
  // The inner rectangle of the anchor node; grid lines and bands reach from its far edge to the
  // axis.
  TFloatRect Inner;

  void LineAt(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour) const {
    Canvas.Line(x1 - Renderer.Left, y1 - Renderer.Top, x2 - Renderer.Left, y2 - Renderer.Top, colour);
  }
  // Measures from Origin, the pixel of value 0. With a range of 2000 over 200 pixels and Scale
  // 1000, the tick value 1 lies 100 pixels from it. Highlight bands pass unscaled dates, which
  // works because Scale is 1 on date axes.
  double Pixel(double value) const {
    const TTreeLevel::TScaleMapping& m = Mapping;
    const double span = m.VLast - m.VFirst;
    // A range of zero length puts every value on Origin instead of dividing by zero.
    const double offset = span == 0 ? 0 : value * Context.Scale * (m.P1 - m.P0) / span;
    return m.Reversed != m.AlongX || Scale.IsCategoryDateAxis ? m.Origin + offset : m.Origin - offset;
  }
};

// The first rule that applies wins: category axis, percentage, scatter plot or Gantt chart, size
// expression, size attribute, and finally a plain count as integer. An unknown kind makes
// DrawScale draw nothing.
TAttributeDataType AxisValueKind(const TTreeLevel& level, const TOverlayScale& scale, bool isPercent) {
  if (scale.IsCategoryDateAxis)
    return level.DivisionAttribute != nullptr ? level.DivisionAttribute->DataType() : TAttributeDataType(adtUnknown);
  if (isPercent) return adtPercentage;
  if (level.DivideMethod == divScatterplot || level.DivideMethod == divGanttChart)
    return level.DivisionAttribute != nullptr ? level.DivisionAttribute->DataType() : TAttributeDataType(adtUnknown);
  if (TKiv* size = level.UserSizeExpressionObj.get()) {
    // Typed at the level, as the sizes are; a result whose type is not known yet reads as a number.
    if (!size->FTypesDetermined) size->DetermineTypes(&level);
    const TAttributeDataType type = size->FEvalOut ? size->FEvalOut->DataType : TAttributeDataType(adtUnknown);
    return type == adtUnknown ? TAttributeDataType(adtDouble) : type;
  }
  const TViewSettings* settings = level.ViewSettings;
  if (settings != nullptr && settings->UserSizeAttributeItem != nullptr && settings->UserSizeMethod != usersizeCount) {
    const TAttributeDataType type = settings->UserSizeAttributeItem->DataType();
    // Sizes taken from dates or times are amounts of time, so their axis is labelled in durations
    // rather than calendar dates.
    return type == adtDateTime || type == adtDate || type == adtTime ? TAttributeDataType(adtDuration) : type;
  }
  return adtInteger;
}

TFormatSettings AxisFormat(const TTreeLevel& level, const TOverlayScale& scale) {
  if (scale.IsCategoryDateAxis && level.DivisionAttribute != nullptr)
    return level.DivisionAttribute->DisplaySettings().Format;
  const TViewSettings* settings = level.ViewSettings;
  if (settings != nullptr && settings->UserSizeAttributeItem != nullptr)
    return settings->UserSizeAttributeItem->DisplaySettings().Format;
  const IModelSettings* contextSettings = level.Table != nullptr ? level.Table->ModelSettings() : nullptr;
  return contextSettings != nullptr ? contextSettings->ApplicationDisplaySettings().Format : TFormatSettings();
}

TScaleLabelSide LabelSide(const TOverlayIndexValue& entry, bool alongX) {
  // The labels leave their default side only for a strict majority: with a Count of 5 it takes 3,
  // and with 4 a tie of 2 keeps them down or right.
  const int32_t t = entry.Count / 2;
  if (alongX) return entry.BelowCount > t ? slsUp : slsDown;
  return entry.RightCount > t ? slsLeft : slsRight;
}

// Places and draws one label line; true when the box starts inside the canvas.
bool DrawScaleLabel(const TAxisDrawing& d, const std::string& line, int32_t lineIndex, double position) {
  const std::string text = line + d.Context.Suffix;
  const int32_t w = d.Canvas.TextWidth(text);
  const int32_t h = d.Context.LineHeight;
  const int32_t p = Up(position);
  const TSingleRect& axis = d.Mapping.AxisRect;
  TRect box;
  if (d.Mapping.AlongX) {
    const int32_t shift = lineIndex * h * (d.Side == slsUp ? -1 : 1);
    box = {p - w / 2 - 5, Up(axis.Top) + shift, p + w / 2 + 5, Up(axis.Bottom) + shift};
  } else {
    box = {Up(axis.Left), p - h / 2 + lineIndex * h, Up(axis.Right), p + h / 2 + lineIndex * h};
  }
  // Taken before the box is moved into the canvas. A label that began before pixel 0 therefore
  // still reports false, and DrawTicks then leaves out its mark and grid line.
  const int32_t start = d.Mapping.AlongX ? box.Left : box.Top;
  const int32_t canvasRight = d.Renderer.Left + d.Canvas.Width;
  // Pushes the box back inside, first from the right and then from the left, so a box wider than
  // the canvas ends up starting at 0. A box from -10 to 40 becomes 0 to 50 if there is room.
  if (box.Right > canvasRight) {
    box.Left -= box.Right - canvasRight;
    box.Right = canvasRight;
  }
  if (box.Left < 0) {
    box.Right = std::min(canvasRight, box.Right - box.Left);
    box.Left = 0;
  }
  uint32_t flags = 0;
  // The 8 pixels keep the text clear of the tick marks, which are about 4 pixels long.
  switch (d.Side) {
    case slsUp: box.Top -= 8; box.Bottom -= 8; flags = 0x19A4; break;
    case slsDown: box.Top += 8; flags = 0x1905; break;
    case slsLeft: box.Right -= 8; flags = 0x1908; break;
    case slsRight: box.Left += 8; flags = 0x1902; break;
  }
  const TSingleRect canvasRect{static_cast<float>(d.Renderer.Left), static_cast<float>(d.Renderer.Top),
                               static_cast<float>(d.Renderer.Left + d.Canvas.Width),
                               static_cast<float>(d.Renderer.Top + d.Canvas.Height)};
  const TSingleRect boxRect{static_cast<float>(box.Left), static_cast<float>(box.Top), static_cast<float>(box.Right),
                            static_cast<float>(box.Bottom)};
  // Text is painted in the background pass only, but the result is the same in both passes, so the
  // overlay pass picks the same ticks.
  if (d.Pass == spBackground && d.Visible && start >= 0 && RectMatches(canvasRect, boxRect, rmIntersects)) {
    const TRect local{box.Left - d.Renderer.Left, box.Top - d.Renderer.Top, box.Right - d.Renderer.Left,
                      box.Bottom - d.Renderer.Top};
    d.Canvas.Textout(d.Colors, text, TDrawTextParams::FromBits(flags), local);
  }
  return start >= 0;
}

// The edge of the axis rectangle next to the nodes, and the far edge of the anchor's inner rectangle.
double NearEdge(const TAxisDrawing& d) {
  const TSingleRect& a = d.Mapping.AxisRect;
  switch (d.Side) {
    case slsDown: return a.Top;
    case slsUp: return a.Bottom;
    case slsRight: return a.Left;
    default: return a.Right;
  }
}

void DrawHighlightBands(const TAxisDrawing& d) {
  const TScaleHiglight period = d.Scale.ScaleHiglight;
  const double vFirst = d.Mapping.VFirst;
  const double vLast = d.Mapping.VLast;
  // Finds the start of the period that holds vFirst, which may lie before the axis. Weekdays count
  // from Monday as 1: from a Wednesday (3) the weekend starts at -3 + 6, three days on; from a
  // Sunday (7) it starts the day before.
  double j = 1;
  switch (period) {
    case shDays: j = vFirst; break;
    case shWeekends: j = std::trunc(vFirst - DayOfTheWeek(vFirst)) + 6; break;
    case shWeeks: j = std::trunc(vFirst - DayOfTheWeek(vFirst)) + 1; break;
    case shMonths: {
      int32_t year = 0;
      uint16_t month = 0;
      uint16_t day = 0;
      DecodeDate(vFirst, year, month, day);
      j = vFirst - (day - 1);
      break;
    }
    case shYears: j = vFirst - (DayOfTheYear(vFirst) - 1); break;
    default: lu::ReportAssertionFailureNoThrow("false", "An unknown highlight period."); break;
  }
  const uint32_t colour = d.Level.ResolvedColor(d.Scale.HighlightColor);
  const TSingleRect& axis = d.Mapping.AxisRect;
  while (j < vLast) {
    const double e = NextHighlightPeriod(period, j);
    // Clips the first and last band to the value range; the pixel order is sorted afterwards
    // because a reversed axis maps later dates to smaller pixels.
    const int32_t a = Up(d.Pixel(std::max(j, vFirst)));
    const int32_t b = Up(d.Pixel(std::min(e, vLast)));
    const int32_t lo = std::min(a, b);
    const int32_t hi = std::max(a, b);
    TRect band;
    switch (d.Side) {
      case slsDown: band = {lo, Up(d.Inner.Top), hi, Up(axis.Top + 1)}; break;
      case slsUp: band = {lo, Up(axis.Bottom - 1), hi, Up(d.Inner.Bottom)}; break;
      case slsRight: band = {Up(d.Inner.Left), lo, Up(axis.Left + 1), hi}; break;
      case slsLeft: band = {Up(axis.Right - 1), lo, Up(d.Inner.Right), hi}; break;
    }
    d.Canvas.FillRect(band.Left - d.Renderer.Left, band.Top - d.Renderer.Top, band.Right - d.Renderer.Left,
                      band.Bottom - d.Renderer.Top, colour);
    // Skips one period after the band's end, so every other period is coloured: a January band
    // ends on 1 February and the next starts on 1 March. Weekends simply repeat after seven days.
    j = period == shWeekends ? j + 7 : NextHighlightPeriod(period, e);
  }
}

void DrawTickMarkAndGrid(const TAxisDrawing& d, int32_t n, double pixel) {
  const int32_t x = Up(pixel);
  const uint32_t colour = n == 0 ? d.Level.ResolvedColor(d.Scale.AxisColor) : d.FontColour;
  const TSingleRect& axis = d.Mapping.AxisRect;
  const bool alongX = d.Mapping.AlongX;
  // Tick marks belong to the background pass alone, whereas the grid line further down may go to
  // either pass.
  if (d.Pass == spBackground) {
    switch (d.Side) {
      case slsDown: d.LineAt(x, Up(axis.Top), x, Up(axis.Top) + 4, colour); break;
      case slsUp: d.LineAt(x, Up(axis.Bottom) - 4, x, Up(axis.Bottom), colour); break;
      case slsRight: d.LineAt(Up(axis.Left) - 1, x, Up(axis.Left) + 4, x, colour); break;
      case slsLeft: d.LineAt(Up(axis.Right) - 4, x, Up(axis.Right) - 1, x, colour); break;
    }
  }
  // The line for n == 0 goes over the nodes, as do all lines when the scale asks for it or the
  // bottom level hides its children. The test below then draws each grid line in one of the two
  // passes, not both.
  const bool inFront = n == 0 || d.Scale.ScaleInFront || d.Level.Bottom->ChildrenHidden;
  if ((d.Pass == spOverlay) != inFront) return;
  int32_t from = 0;
  int32_t to = 0;
  switch (d.Side) {
    case slsDown: from = Up(d.Inner.Top); to = Up(axis.Top) - 1; break;
    case slsUp: from = Up(axis.Bottom); to = Up(d.Inner.Bottom) - 1; break;
    case slsRight: from = Up(d.Inner.Left); to = Up(axis.Left) - 1; break;
    case slsLeft: from = Up(axis.Right); to = Up(d.Inner.Right) - 1; break;
  }
  if (to < from) return;
  if (alongX)
    d.LineAt(x, from, x, to, colour);
  else
    d.LineAt(from, x, to, x, colour);
}

void DrawSizeAxis(const TAxisDrawing& d, bool breakMarkDrawn) {
  const uint32_t colour = d.Level.ResolvedColor(d.Scale.SizeAxisColor);
  const TTreeLevel::TScaleMapping& m = d.Mapping;
  // The three mapped positions can come in either order on a reversed axis, so the ends are sorted
  // first.
  const int32_t lo = Up(std::min({m.P0, m.P1, m.P2}));
  const int32_t hi = Up(std::max({m.P0, m.P1, m.P2}));
  const int32_t edge = Up(NearEdge(d));
  const auto piece = [&](int32_t a, int32_t b) {
    if (m.AlongX)
      d.LineAt(a, edge, b, edge, colour);
    else
      d.LineAt(edge, a, edge, b, colour);
  };
  if (!breakMarkDrawn) {
    piece(lo, hi);
    return;
  }
  // The axis starts at its left end along x and at its bottom end across; the other end when reversed.
  const bool startAtLow = m.AlongX != m.Reversed;
  // Leaves out the stretch between 6 and 10 pixels from the start, where the break mark's strokes
  // stand.
  if (startAtLow) {
    piece(lo, lo + 6);
    piece(lo + 10, hi);
  } else {
    piece(lo, hi - 10);
    piece(hi - 6, hi);
  }
}

void DrawTicks(TAxisDrawing& d) {
  const TScaleTickContext& c = d.Context;
  if (c.Step == 0 && c.Count == 0 && c.Start == 0 && c.ScaledStep == 0) return;
  const double divisor = c.Scale * c.ScaledStep;
  // Index of the first tick. For a start of 4000 and a step of 2000 the divisor is 1000 * 2, so n
  // starts at 2 and TickValue gives 4 in thousands.
  const int32_t first = divisor != 0 ? static_cast<int32_t>(std::floor(c.Start / divisor)) : 0;
  const double pMin = std::min(d.Mapping.P0, d.Mapping.P1);
  const double pMax = std::max(d.Mapping.P0, d.Mapping.P1);
  const bool duration = c.Kind == adtDuration;
  const auto join = [duration](const std::pair<std::string, std::string>& lines) {
    return duration ? lines.second + " " + lines.first : lines.first + " " + lines.second;
  };
  bool anyPassed = false;
  bool breakMarkDrawn = false;
  std::string previousSecond;
  // The end is included because Count intervals have Count + 1 ticks.
  for (int32_t n = first; n <= first + c.Count; ++n) {
    // With room for no more than one label, the loop stops drawing after the first tick that falls
    // on the axis.
    if (!(c.Capacity > 1 || !anyPassed) || !(d.Visible || n == 0)) continue;
    const std::optional<double> value = TickValue(c, first, n);
    // A tick past the last date a calendar can hold ends the scale there rather than losing the whole
    // picture of the view; the year is counted wide for the same reason, so that it cannot wrap round.
    // The warning keeps the report that the failed date would have given.
    if (!value) {
      Log("Warning: The scale ticks of '" + d.Scale.Name + "' end at the last valid date.");
      break;
    }
    const double pixel = d.Pixel(*value);
    const auto single = static_cast<float>(pixel);
    // Allows a few pixels of slack at the ends, so a rounded tick at the edge is kept. Ticks
    // outside do not set anyPassed, so they don't use up the single tick of a narrow axis.
    if (!(single > pMin - 5 && single < pMax + 2)) continue;
    const bool firstPassed = !anyPassed;
    anyPassed = true;
    const std::pair<std::string, std::string> lines = ScaleLabelText(c, *value);
    bool started = false;
    if (!c.MultiLine) {
      started = DrawScaleLabel(d, join(lines), 0, pixel);
    } else {
      std::string nextSecond;
      // Looks one tick ahead, even past the end of the loop; if there is no next date the text
      // stays empty.
      if (const std::optional<double> next = TickValue(c, first, n + 1)) nextSecond = ScaleLabelText(c, *next).second;
      // Writes the second line once, at the first tick of a run that shares it. For Nov 2013, Dec
      // 2013, Jan 2014 and Feb 2014 the years appear under Nov and Jan. A year with a single tick
      // gets none.
      if (lines.second != previousSecond && lines.second == nextSecond) {
        // Moves up by half a text height so that the two lines together are centred on the tick.
        const double at = pixel - d.Canvas.TextHeight() / 2.0;
        started = DrawScaleLabel(d, lines.first, 0, at);
        DrawScaleLabel(d, lines.second, 1, at);
      } else {
        started = DrawScaleLabel(d, lines.first, 0, pixel);
      }
      // Must be set before the skip below, so that a tick whose label did not start still counts
      // as part of the run.
      previousSecond = lines.second;
    }
    if (!started) continue;
    DrawTickMarkAndGrid(d, n, pixel);
    // Marks an axis that starts above zero, once, at the first tick on the axis. Date axes have no
    // meaningful zero and get no mark.
    if (firstPassed && d.Pass == spOverlay && !d.Scale.IsCategoryDateAxis && d.Scale.DrawScribble && c.Start > 0 &&
        !IsDateKind(c.Kind)) {
      const TSingleRect& axis = d.Mapping.AxisRect;
      const double x = d.Mapping.AlongX ? (d.Mapping.Reversed ? axis.Right : axis.Left) : NearEdge(d);
      const double y = d.Mapping.AlongX ? NearEdge(d) : (d.Mapping.Reversed ? axis.Top : axis.Bottom);
      DrawBreakMark(d.Renderer, Up(x), Up(y), d.Mapping.Reversed, d.Mapping.AlongX, d.Canvas,
                    d.Level.ResolvedColor(d.Scale.SizeAxisColor));
      breakMarkDrawn = true;
    }
  }
  // Comes after the loop because the axis line needs to know whether to leave a gap for the break
  // mark.
  if (d.Pass == spOverlay && d.Scale.DrawSizeAxis) DrawSizeAxis(d, breakMarkDrawn);
}

}  // namespace

bool VisibleAtAnchor(TOverlayScale& scale, const TTreeMapNode& anchor, const TDependencyCallback& callback) {
  // Evaluates at the anchor's own level and index, which need not be the level that owns the
  // scale.
  return VisibleByExpression(*anchor.TreeLevel, anchor.Index, scale.VisibilityExpressionObj.get(), callback);
}

void DrawScale(TTreeLevel& level, TRenderObject& renderer, TBitmap32Base& canvas, TOverlayScale& scale,
               int32_t placement, TScalePass pass, TNiceIntervalsFunction nice, const TDependencyCallback& callback) {
  // The entry used below refers into this local list, which therefore has to live until the end of
  // the function.
  const std::vector<TOverlayIndexValue> entries = scale.FIndex.Entries();
  if (placement < 0 || static_cast<size_t>(placement) >= entries.size()) return;
  const TOverlayIndexValue& entry = entries[static_cast<size_t>(placement)];
  TAxisDrawing d{level,
                 renderer,
                 canvas,
                 scale,
                 pass,
                 callback,
                 level.Table != nullptr ? level.Table->ModelSettings() : nullptr,
                 level.ScaleMapping(scale, entry),
                 {},
                 slsDown,
                 true,
                 0,
                 {}};
  const TTreeMapNode anchor = d.Mapping.Anchor;
  if (anchor.IsNull()) return;
  const TLUBitArray& visible = anchor.TreeLevel->VisibleNodes;
  // The size test protects the lookup, and a hidden anchor node hides the whole placement.
  if (anchor.Index >= visible.PositiveSize() || !visible[anchor.Index]) return;
  // The font must be on the canvas before anything is measured, since line height and label widths
  // decide how many ticks fit.
  d.FontColour = SetScaleFont(level, canvas, scale);
  TScaleTickContext& c = d.Context;
  c.Kind = AxisValueKind(level, scale, d.Mapping.IsPercent);
  if (c.Kind == adtUnknown) return;
  c.IsPercent = d.Mapping.IsPercent;
  c.MultiLine = scale.MultiLineAxisNumbers;
  c.AlongX = d.Mapping.AlongX;
  c.VFirst = d.Mapping.VFirst;
  c.VLast = d.Mapping.VLast;
  c.PixelLength = d.Mapping.P1 - d.Mapping.P0;
  c.Canvas = &canvas;
  c.LineHeight = canvas.TextHeight();
  // Two-line labels need twice the room; across the axis this halves the number of ticks that fit,
  // roughly.
  if (c.MultiLine && (IsDateKind(c.Kind) || c.Kind == adtDuration)) c.LineHeight *= 2;
  c.Format = AxisFormat(level, scale);
  c.NiceIntervals = nice;
  ChooseScaleIntervals(c);
  d.Side = LabelSide(entry, d.Mapping.AlongX);
  d.Visible = VisibleAtAnchor(scale, anchor, callback);
  d.Inner = anchor.TreeLevel->NInnerRect[static_cast<uint64_t>(anchor.Index)];
  // Bands come before the ticks so that grid lines and labels are painted over them.
  if (pass == spBackground && scale.ScaleHiglight != shNone && IsDateKind(c.Kind)) DrawHighlightBands(d);
  DrawTicks(d);
}

void RenderScales(TTreeLevel& level, TRenderObject& renderer, TBitmap32Base& canvas, TScalePass pass,
                  TNiceIntervalsFunction nice, const TDependencyCallback& callback) {
  if (pass == spNone) return;
  for (TTreeLevel* at = &level; at != nullptr; at = at->Down) {
    if (at->Up == nullptr) continue;
    for (const auto& overlay : at->Overlays) {
      auto* scale = dynamic_cast<TOverlayScale*>(overlay.get());
      // The cast also filters out overlays of other kinds, which share the same list.
      if (scale == nullptr || scale->Visibility != vbAlways) continue;
      const auto count = static_cast<int32_t>(scale->FIndex.size());
      for (int32_t i = 0; i < count; ++i) DrawScale(*at, renderer, canvas, *scale, i, pass, nice, callback);
    }
  }
}

}  // namespace DudizezAzevoz

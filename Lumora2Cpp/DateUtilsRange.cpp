#include "DateTokens.h"
#include "DateUtils.h"
#include "SysUtils.h"
#include "UAssert.h"
#include "UThreadUtils.h"

#include <QDate>
#include <QLocale>

#include <cmath>

namespace DudizezAzevoz {

using namespace DateTokens;

int CompareDateTime(TDateTime a, TDateTime b) {
  if (std::fabs(a.Val() - b.Val()) < 1.0 / MSecsPerDay) return 0;
  return a.Val() < b.Val() ? -1 : 1;
}

namespace {

// The three parts of a range text; once the ends have diverged every later
// item goes to the start and end parts.
struct TRangeParts {
  std::string Start, End, Shared;
  bool Diverged = false;

  static void Append(std::string& part, const std::string& item) {
    if (!part.empty()) part += ' ';
    part += item;
  }

  void Add(const std::string& item1, const std::string& item2, bool same) {
    if (same && !Diverged) {
      LU_ASSERT_AT(item1 == item2, 106, "");
      Append(Shared, item1);
    } else {
      Append(Start, item1);
      Append(End, item2);
    }
  }
};

struct TCalendarDate {
  int32_t Year;
  uint16_t Month, Day;
  bool operator==(const TCalendarDate&) const = default;
};

TCalendarDate CalendarDate(TDateTime value) {
  TCalendarDate d{};
  DecodeDate(value, d.Year, d.Month, d.Day);
  return d;
}

QDate ToQDate(TDateTime value) { return QDate::fromJulianDay(DaysSinceUnixEpoch(value) + UnixEpochJulianDay); }

// The ISO week-year: the year of the week's Thursday. A week number goes with this year, not with the
// calendar year of its Monday: "Week 1 2019" must not name both the week of 2018-12-31 and the week of
// 2019-12-30.
int32_t WeekYear(TDateTime value) {
  int year = 0;
  ToQDate(value).weekNumber(&year);
  return year;
}

}  // namespace

std::string DateRangeToStr(TDateTime start, TDateTime end, const TFormatSettings& settings,
                           std::string_view rangeSeparator, bool smartGrouping) {
  constexpr double OneMs = 1.0 / MSecsPerDay;
  const bool timed = start - std::floor(start) >= OneMs || end - std::floor(end) >= OneMs;
  if (!timed) {
    start = std::floor(start);
    end = std::floor(end - 1);
  }
  // NaN and the infinities have no date; past the days that 64-bit milliseconds reach, every day count
  // below would be a clamped and so a wrong date. Any other year is written as it is.
  const auto displayable = [](TDateTime value) {
    constexpr double MSecsReach = 9.2e18;
    return std::isfinite(value.Val()) && std::fabs((value.Val() - UnixDateDelta) * MSecsPerDay) < MSecsReach &&
           ToQDate(value).isValid();
  };
  if (!displayable(start) || !displayable(end)) return std::string(UnableToDisplayDateText);
  const TCalendarDate s = CalendarDate(start), e = CalendarDate(end);
  const bool sameDate = s == e;

  bool wholeMonths = false, wholeYears = false, quarters = false, wholeWeeks = false;
  if (smartGrouping && !timed) {
    wholeMonths = s.Day == 1 && e.Day == ToQDate(end).daysInMonth();
    if (wholeMonths) {
      wholeYears = s.Month == 1 && e.Month == 12;
      quarters = (s.Month - 1) % 3 == 0 && (e.Month - s.Month + 12) % 3 == 2;
    } else {
      const int64_t days = static_cast<int64_t>(end - start);
      wholeWeeks = DayOfTheWeek(start) == 1 && ((days % 7) + 7) % 7 == 6;
    }
  }

  TRangeParts parts;
  int32_t startYear = s.Year, endYear = e.Year;
  if (wholeWeeks) {
    const int64_t startMonday = DaysSinceUnixEpoch(start) - (DayOfTheWeek(start) - 1);
    const int64_t endMonday = DaysSinceUnixEpoch(end) - (DayOfTheWeek(end) - 1);
    parts.Add("Week " + PlainNumberText(WeekOfTheYear(start)), "Week " + PlainNumberText(WeekOfTheYear(end)),
              startMonday == endMonday);
    startYear = WeekYear(start);
    endYear = WeekYear(end);
  } else {
    if (!wholeMonths) {
      if (sameDate) {
        parts.Add(PlainNumberText(s.Day), PlainNumberText(s.Day), true);
      } else {
        parts.Add(PlainNumberText(s.Day), PlainNumberText(e.Day), false);
        if (timed) parts.Diverged = true;
      }
    }
    if (!wholeYears) {
      if (quarters) {
        parts.Add("Q" + PlainNumberText((s.Month - 1) / 3 + 1), "Q" + PlainNumberText((e.Month - 1) / 3 + 1),
                  s.Year == e.Year && s.Month + 2 == e.Month);
      } else {
        QLocale* locale = LocaleByName(settings.LanguageOrDefault());
        parts.Add(locale->monthName(s.Month, QLocale::ShortFormat).toStdString(),
                  locale->monthName(e.Month, QLocale::ShortFormat).toStdString(),
                  s.Month == e.Month && s.Year == e.Year);
      }
    }
  }
  parts.Add(std::to_string(startYear), std::to_string(endYear), startYear == endYear);

  if (timed) {
    const std::string& dts = settings.DateTimeSeparator;
    if (parts.Diverged || CompareDateTime(start, end) != 0) {
      if (!sameDate) {
        parts.Start += dts + TimeToStr(start, settings);
        parts.End += dts + TimeToStr(end, settings);
      } else {
        parts.Shared += dts + TimeToStr(start, settings) + std::string(rangeSeparator) + TimeToStr(end, settings);
      }
    } else {
      parts.Shared += dts + TimeToStr(start, settings);
    }
  }

  if (parts.Start.empty() && parts.End.empty()) return parts.Shared;
  std::string result = parts.Start + std::string(rangeSeparator) + parts.End;
  if (!parts.Shared.empty()) result += ' ' + parts.Shared;
  return result;
}

}  // namespace DudizezAzevoz

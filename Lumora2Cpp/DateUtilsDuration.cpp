/*
 * Turns a span of time, held as a double count of days, into text and back, either in a fixed
 * default form or under the settings' DurationFormat. A format is first cut into unit tokens with
 * labels, and writer and reader share that step, so both see the same units. The writer walks the
 * tokens once from left to right and takes each unit's share out of smaller ones, so larger units
 * belong first in a format. The reader looks for the labels in the text and adds up the numbers
 * before them. An empty DurationFormat makes the reader expect the default form.
 */
#include "DateTokens.h"
#include "DateUtils.h"
#include "StringConvert.h"
#include "SysUtils.h"
#include "UAssert.h"
#include "UTextHelpers.h"
#include "lu/exception.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <exception>

namespace DudizezAzevoz {

using namespace DateTokens;

namespace {

// The bound also keeps the count of milliseconds, at most about 3.7e17, well inside int64_t.
constexpr double LargestDefaultDuration = 4294967295.0;

// Only the first two letters count, in either case, so "nl" and "NL-be" both match; the length
// test keeps the indexing valid.
bool IsDutch(const TFormatSettings& settings) {
  const std::string& language = settings.LanguageOrDefault();
  return language.size() >= 2 && LowerAscii(language[0]) == 'n' && LowerAscii(language[1]) == 'l';
}

// The sign is judged after rounding to the millisecond: -0.4 ms rounds to zero and gets no minus,
// -0.5 ms rounds away from zero and does.
bool IsNegativeDuration(double duration) { return std::round(duration * MSecsPerDay) < 0; }

}  // namespace

const char* DayUnitText(int32_t dayCount, const TFormatSettings& settings) {
  const bool one = dayCount == 1 || dayCount == -1;
  if (IsDutch(settings)) return one ? "dag" : "dagen";
  return one ? "day" : "days";
}

// Splits the magnitude after rounding it to the millisecond, so that a value
// just below a whole day reads as that day and not as "1 day, 00:00:00".
// Less than a millisecond after whole days writes no time, also when it would round up to one.
// A value that is not a finite number has no text either.
std::string DurationToStr(double duration, const TFormatSettings& settings) {
  const double magnitude = std::fabs(duration);
  // This must come before the cast below, as converting NaN or a value out of range to int64_t is
  // undefined.
  if (!std::isfinite(duration) || magnitude > LargestDefaultDuration) return {};
  std::string result = IsNegativeDuration(duration) ? "- " : "";
  const int64_t ms = static_cast<int64_t>(std::round(magnitude * MSecsPerDay));
  const int64_t wholeDays = ms / MSecsPerDay;
  const int64_t fractionMs = ms % MSecsPerDay;
  // For 2.5 days ms is 216000000, which gives 2 whole days and 43200000 ms, so "2 days, 12:00:00".
  // Without a whole day only the time is written, also for a duration of zero.
  if (wholeDays != 0) {
    result += IntToStr(wholeDays);
    result += ' ';
    // The count can exceed int32_t, so just 1 or 2 is passed to choose between singular and
    // plural.
    result += DayUnitText(wholeDays == 1 ? 1 : 2, settings);
    // Compared in the arithmetic that made the value, so that whole days plus one millisecond keep their time.
    const double whole = std::trunc(magnitude);
    if (fractionMs == 0 || magnitude < whole + 1.0 / MSecsPerDay) return result;
    result += ", ";
  }
  result += FormatDateTime(static_cast<double>(fractionMs) / MSecsPerDay, "hh:nn[:ss[[.zzz]]]", "en-us");
  return result;
}

std::vector<TDurationToken> TokenizeDurationFormat(std::string_view format) {
  std::vector<TDurationToken> tokens;
  // The last unit letter, or '}' after a brace; it decides whether a run of m means months or
  // minutes.
  char lastRun = 0;
  size_t i = 0;
  while (i < format.size()) {
    const char lower = LowerAscii(format[i]);
    if (!IsFormatLetter(lower)) {
      // A literal leaves lastRun alone, so an m run after h and a literal still reads as minutes.
      // The reader skips literals, but the writer throws on them, so text between units belongs in
      // labels.
      tokens.push_back({static_cast<unsigned char>(format[i]), {}});
      ++i;
      continue;
    }
    if (lower == '{') {
      const size_t close = format.find('}', i + 1);
      const size_t labelEnd = close == std::string_view::npos ? format.size() : close;
      // A label without a closing brace, or before any unit, is dropped.
      if (close != std::string_view::npos) {
        // Walks back over literals to the nearest unit. In "d{ days}" the brace is at 1 and its
        // close at 7, so d gets the five characters " days". A second label for the same unit
        // replaces the first.
        for (auto it = tokens.rbegin(); it != tokens.rend(); ++it) {
          if (!IsLiteral(it->Token)) {
            it->Label = std::string(format.substr(i + 1, labelEnd - i - 1));
            break;
          }
        }
      }
      // A label ends the link with a preceding h: in "h{ hours}m" the m means months, and minutes
      // have to be written as n.
      lastRun = '}';
      i = close == std::string_view::npos ? format.size() : close + 1;
      continue;
    }
    if (lower == '}') {
      lastRun = '}';
      ++i;
      continue;
    }
    size_t end = i + 1;
    while (end < format.size() && LowerAscii(format[end]) == lower) ++end;
    // Storing the changed letter means that a second m run after "hm" is months again.
    const char letter = (lower == 'm' && lastRun == 'h') ? 'n' : lower;
    tokens.push_back({Run(static_cast<uint32_t>(end - i), letter), {}});
    lastRun = letter;
    i = end;
  }
  return tokens;
}

namespace {

// The writer's state over one duration; the unit values are reduced as the
// larger units take their share.
class TDurationWriter {
 public:
  TDurationWriter(double duration, const TFormatSettings& settings, double hoursPerDay, int minDecimals,
                  int maxDecimals, bool allowShort)
      : FSettings(settings),
        FHoursPerDay(hoursPerDay),
        FMinDecimals(minDecimals),
        FMaxDecimals(maxDecimals),
        FAllowShort(allowShort) {
    // Adds a hundredth of a millisecond, so that a value a hair below a whole unit through
    // floating-point error is not floored to one less.
    FW = std::fabs(duration) + 1.0 / 8640000000.0;
    FSign = IsNegativeDuration(duration) ? "-" : "";
    const int shownDecimals = maxDecimals >= 1 ? maxDecimals : (minDecimals > 0 ? minDecimals : maxDecimals);
    // Half of the last decimal shown: 0.005 for two decimals, 0.5 for none. Decimal treats
    // anything smaller as zero, since it would print as zero.
    FThreshold = std::pow(10.0, -shownDecimals) / 2;
    // Each unit starts as the whole duration in that unit; Element reduces them later as larger
    // units appear.
    FYears = FW / 365;
    FMonths = FW / 29.53;
    FWeeks = FW / 7;
    SetHoursFromDays();
    uint16_t h, n, s;
    DecodeTime(FW, h, n, s, FMs);
  }

  std::string Write() {
    const std::string& format = FSettings.DurationFormat();
    const std::vector<TDurationToken> tokens = TokenizeDurationFormat(format);
    const size_t k = tokens.size();
    // An element count of 0, or one above the number of tokens, means no limit.
    const int32_t limit = (FSettings.DurationElements >= 1 && FSettings.DurationElements <= k)
                              ? FSettings.DurationElements
                              : static_cast<int32_t>(k);
    int32_t budget = limit;
    std::string result, pending;
    bool started = false;
    for (size_t i = 0; i < k && budget > 0; ++i) {
      const bool last = i == k - 1;
      // While another element may follow, the value is floored and its remainder left to the
      // smaller units; the final one may show decimals.
      FFloorIt = budget > 1 && !last;
      // With a single element allowed, Decimal skips a unit whose whole part is 0 at no cost to
      // the budget, so half a day can appear as 12 hours.
      FSingle = limit == 1 && !last;
      // Zeros are shown only after a first nonzero element, or at the last token when nothing was
      // written, so that a zero duration still has a text.
      FForce = started || (last && (limit == 1 || budget == limit));
      TElement e;
      if (!Element(tokens[i].Token, e)) {
        throw lu::parse_error("Invalid duration format string: " + format + ". At " + TokenText(tokens[i].Token) +
                              " (position " + std::to_string(i) + ")");
      }
      if (e.Skipped) continue;
      e.Text += tokens[i].Label;
      if (e.Shown && e.NonZero) {
        // Zeros wait in pending until a nonzero element follows: 1 day, 0 hours, 5 minutes keeps
        // its zero hours. With a limit of 2 the zero hours use up the budget, and the text ends
        // after the day.
        result += pending;
        result += e.Text;
        pending.clear();
        started = true;
        --budget;
        continue;
      }
      if (e.Shown) pending += e.Text;
      if (started)
        --budget;
      else if (FForce)
        result += e.Text;
    }
    // A label may end in a separator for a unit that was never written: "2 days, " becomes "2
    // days".
    std::string text = FSign + Trim(result);
    while (!text.empty() && text.back() == ',') text.pop_back();
    return text;
  }

 private:
  struct TElement {
    bool Skipped = false, Shown = false, NonZero = false;
    std::string Text;
  };

  // Has to run after FW is reduced by years or months, or the smaller units would count those days
  // again.
  void SetHoursFromDays() {
    FHours = FW * FHoursPerDay;
    FMinutes = 60 * FHours;
    FSeconds = 60 * FMinutes;
  }

  void Integer(double value, bool twoDigits, TElement& e) {
    const double whole = std::floor(value);
    e.NonZero = whole > 0;
    e.Shown = e.NonZero || FForce;
    e.Text = FloatToStrSep(whole, 0, 0, ".", "");
    if (twoDigits && whole < 10) e.Text.insert(0, "0");
  }

  void Decimal(double value, TElement& e) {
    // Leaves before any text is made; Write then passes over the element entirely.
    if (FSingle && std::floor(value) == 0) {
      e.Skipped = true;
      return;
    }
    // The short form rounds only above 3 and only with an element limit set: 3.7 becomes 4, while
    // 2.7 keeps its decimals.
    if (FFloorIt)
      value = std::floor(value);
    else if (FAllowShort && FSettings.DurationElements != 0 && value > 3.0)
      value = std::round(value);
    e.NonZero = value >= FThreshold;
    e.Shown = e.NonZero || FForce;
    e.Text = FloatToStrF(value, FSettings, FMinDecimals, FMaxDecimals);
  }

  // False for a token that is no unit of the writer.
  bool Element(uint32_t token, TElement& e) {
    if (IsLiteral(token)) return false;
    const uint32_t length = token >> 8;
    switch (static_cast<char>(token & 0xFF)) {
      case 'y':
        if (length != 1 && length != 2 && length != 4) return false;
        // The larger unit's share leaves the others before its own text is made. For 400 days
        // FYears is 1.096, FMonths drops from 13.55 to 1.55 and FW to 35; a month token then
        // leaves 5.47 days.
        FMonths = std::fmod(FMonths, 12);
        FWeeks = std::fmod(FWeeks, 52.1775);
        FW = std::fmod(FW, 365);
        SetHoursFromDays();
        if (length == 1)
          Integer(FYears, false, e);
        else
          Decimal(FYears, e);
        return true;
      case 'm':
        if (length > 4) return false;
        FW = std::fmod(FW, 29.53);
        SetHoursFromDays();
        FWeeks = FW / 7;
        if (length == 1)
          Integer(FMonths, false, e);
        else
          Decimal(FMonths, e);
        return true;
      case 'w':
        if (length > 2) return false;
        FW = std::fmod(FW, 7);
        FHours = std::fmod(FHours, 7 * FHoursPerDay);
        if (length == 1)
          Integer(FWeeks, false, e);
        else
          Decimal(FWeeks, e);
        return true;
      case 'd':
        if (length > 4) return false;
        FHours = std::fmod(FHours, FHoursPerDay);
        if (length == 1)
          Integer(FW, false, e);
        else
          Decimal(FW, e);
        return true;
      case 'h':
        if (length > 3) return false;
        FHoursSeen = true;
        SmallUnit(FHours, length, e);
        return true;
      case 'n':
        if (length > 3) return false;
        FMinutesSeen = true;
        // Minutes wrap at 60 only after an hours token: with 24-hour days, 0.0625 days is 90 under
        // "n" alone and 30 after "h".
        SmallUnit(FHoursSeen ? std::fmod(FMinutes, 60) : FMinutes, length, e);
        return true;
      case 's':
        if (length > 3) return false;
        SmallUnit(FMinutesSeen ? std::fmod(FSeconds, 60) : FSeconds, length, e);
        return true;
      case 'z':
        if (length != 1 && length != 3) return false;
        e.NonZero = FMs != 0;
        e.Shown = e.NonZero || FForce;
        e.Text = length == 1 ? IntToStr(FMs) : IntToStrPadded(FMs, 3);
        return true;
    }
    return false;
  }

  // Here two letters mean a padded whole number and three mean decimals, unlike years to days,
  // where two letters already give decimals.
  void SmallUnit(double value, uint32_t length, TElement& e) {
    if (length == 3)
      Decimal(value, e);
    else
      Integer(value, length == 2, e);
  }

  // Held by reference, so the settings must outlive the writer; FormatDuration uses it as a
  // temporary within one expression.
  const TFormatSettings& FSettings;
  const double FHoursPerDay;
  const int FMinDecimals, FMaxDecimals;
  const bool FAllowShort;
  std::string FSign;
  double FThreshold = 0;
  double FW = 0, FYears = 0, FMonths = 0, FWeeks = 0, FHours = 0, FMinutes = 0, FSeconds = 0;
  uint16_t FMs = 0;
  bool FHoursSeen = false, FMinutesSeen = false;
  // Set by Write for each token before it calls Element, and read by Integer and Decimal.
  bool FFloorIt = false, FSingle = false, FForce = false;
};

}  // namespace

std::string FormatDuration(double duration, const TFormatSettings& settings, double hoursPerDay, int minDecimals,
                           int maxDecimals, bool allowShort) {
  // Writing uses up the unit values, so each call needs a fresh writer.
  return TDurationWriter(duration, settings, hoursPerDay, minDecimals, maxDecimals, allowShort).Write();
}

namespace {

// Size in days of a unit token; 0 for a token that is no unit.
double UnitSize(uint32_t token) {
  // The accepted lengths match those in TDurationWriter::Element; keep the two in step.
  const uint32_t length = token >> 8;
  switch (static_cast<char>(token & 0xFF)) {
    case 'y':
      return (length == 1 || length == 2 || length == 4) ? 365 : 0;
    case 'm':
      return length <= 4 ? 29.53 : 0;
    case 'w':
      return length <= 2 ? 7 : 0;
    case 'd':
      return length <= 4 ? 1 : 0;
    case 'h':
      return length <= 3 ? 1.0 / 24 : 0;
    case 'n':
      return length <= 3 ? 1.0 / 1440 : 0;
    case 's':
      return length <= 3 ? 1.0 / 86400 : 0;
    case 'z':
      return (length == 1 || length == 3) ? 1.0 / 86400000 : 0;
  }
  return 0;
}

bool EndsWithAt(std::string_view text, size_t last, std::string_view what) {
  // An empty separator never matches; otherwise the walk in NumberStartBefore would step back by
  // nothing and loop forever. The size test keeps the subtraction from wrapping.
  return !what.empty() && last + 1 >= what.size() && text.substr(last + 1 - what.size(), what.size()) == what;
}

// The number written before the label at labelPos: walks back over blanks,
// then over digits and separators. Its start is returned; a label at the very
// start of the text has no number.
size_t NumberStartBefore(std::string_view text, size_t labelPos, std::string_view decimal, std::string_view thousand) {
  size_t end = labelPos;
  while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
  if (end == 0) return 0;
  size_t i = end - 1;
  bool decimalPassed = false;
  for (;;) {
    // A separator is taken only when it does not begin at the first character.
    if (!decimalPassed && EndsWithAt(text, i, decimal) && i + 1 - decimal.size() > 0) {
      decimalPassed = true;
      i -= decimal.size();
      continue;
    }
    // Without thousand separator the walk ends at the first non-digit.
    if (decimalPassed && EndsWithAt(text, i, thousand) && i + 1 - thousand.size() > 0) {
      i -= thousand.size();
      continue;
    }
    if (text[i] >= '0' && text[i] <= '9') {
      // Stops here because i is unsigned and would wrap below zero.
      if (i == 0) return 0;
      --i;
      continue;
    }
    // In "2 days 1,5 hours" with a decimal comma, the walk from "hours" stops at the blank before
    // the 1, which gives "1,5". When no digit precedes the label the number comes out empty and
    // the caller skips that unit.
    return i + 1;
  }
}

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool TryStrToDurationUnits(std::string_view text, double& duration, const TFormatSettings& settings) {
  const std::string& decimal = settings.DecimalSeparator();
  // Summed apart from the output, so a number that fails halfway leaves duration untouched.
  double total = 0;
  for (const TDurationToken& token : TokenizeDurationFormat(settings.DurationFormat())) {
    if (IsLiteral(token.Token)) continue;
    const std::string label = Trim(token.Label);
    const size_t pos = text.find(label);
    if (pos == std::string_view::npos) continue;
    // A letter right after the label means a longer word: the label "m" must not match the start
    // of "min".
    if (pos + label.size() < text.size() && IsAsciiLetter(text[pos + label.size()])) continue;
    const size_t start = NumberStartBefore(text, pos, decimal, settings.ThousandSeparator);
    const std::string number = Trim(text.substr(start, pos - start));
    if (number.empty()) continue;
    double value;
    if (!TryStrToFloatSep(number, value, decimal, settings.ThousandSeparator)) return false;
    // With "d{ days}h{ hours}", "2 days 12 hours" adds 2 * 1 and 12 * 1/24, which is 2.5.
    total += value * UnitSize(token.Token);
  }
  duration = total;
  return true;
}

bool TryStrToDurationDefault(std::string_view input, double& duration, const TFormatSettings& settings) {
  std::string text = Trim(input);
  bool negative = false;
  if (!text.empty() && text[0] == '-') {
    // The sign is put aside and applied to the sum at the end, so it covers the time too: "- 2
    // days, 12:00:00" is -2.5, not -1.5.
    negative = true;
    text = Trim(std::string_view(text).substr(1));
  }
  double result;
  const size_t dayWord = text.find(IsDutch(settings) ? " dag" : " day");
  const size_t colon = text.find(':');
  int64_t whole;
  if (dayWord != std::string::npos) {
    int64_t days;
    if (!TryStrToInt64(std::string_view(text).substr(0, dayWord), days, "") || days < INT32_MIN || days > INT32_MAX)
      return false;
    result = static_cast<double>(days);
    // Starts past the four characters of the day word, so a plural ending and comma are stepped
    // over up to the next blank. "1 day" has no such blank and no time.
    const size_t blank = text.find(' ', dayWord + 4);
    if (blank != std::string::npos) {
      TDateTime time;
      if (!TryStrToTime(std::string_view(text).substr(blank + 1), time, settings)) return false;
      result += time;
    }
  } else if (colon != std::string::npos && TryStrToInt64(std::string_view(text).substr(0, colon), whole, "") &&
             whole >= 24) {
    TDateTime time;
    // Hours of 24 or more are no time of day, so they are converted apart and replaced by 0:
    // "36:30" becomes 36 / 24 plus the time "0:30", about 1.5208 days.
    if (!TryStrToTime("0" + text.substr(colon), time, settings)) return false;
    result = static_cast<double>(whole) / 24 + time;
  } else {
    TDateTime value;
    // A full date and time is tried first, and a time alone only when that fails.
    if (!TryStrToDateTime(text, value, settings) && !TryStrToTime(text, value, settings)) return false;
    result = value;
  }
  duration = negative ? -result : result;
  return true;
}

}  // namespace

bool TryStrToDuration(std::string_view text, double& duration, const TFormatSettings& settings) {
  try {
    if (!settings.DurationFormat().empty()) return TryStrToDurationUnits(text, duration, settings);
    return TryStrToDurationDefault(text, duration, settings);
  } catch (const lu::AssertionFailure&) {
    // A broken invariant is reported, not taken for bad input.
    throw;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace DudizezAzevoz

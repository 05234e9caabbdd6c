#pragma once

#include "UDateTime.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

struct TFormatSettings;

// Adds calendar months; the day is clamped to the last day of the resulting
// month and the time of day stays the same. A value whose milliseconds leave
// 64 bits (or that is not a number) throws lu::parse_error.
TDateTime IncMonth(TDateTime value, int32_t months);
// A number of months truncated toward zero, as IncMonth takes it; one beyond
// 32 bits (or not a number) throws lu::parse_error.
int32_t WholeMonths(double months);
// The moment plus hours / 24 days, in double precision without rounding.
TDateTime IncHour(TDateTime value, int32_t hours);

// Writes a value under a format of the letters d m y h n s z w, "ampm" and
// brackets; names come from the locale of the language code. Throws
// lu::parse_error for a format it cannot write.
std::string FormatDateTime(TDateTime value, std::string_view format, std::string_view language);
// Reads a text under the same kind of format; throws lu::parse_error with the
// reason. A date needs its day, month and year: a format without a year (such
// as "dd-mm") gives "invalid EncodeDate".
TDateTime ScanDateTime(std::string_view text, std::string_view format, std::string_view language);
// False when ScanDateTime fails; the output is then left alone.
bool TryScanDateTime(std::string_view text, TDateTime& result, std::string_view format, std::string_view language);

std::string DateTimeToStr(TDateTime value, const TFormatSettings& settings);
std::string DateToStr(TDateTime value, const TFormatSettings& settings);
std::string TimeToStr(TDateTime value, const TFormatSettings& settings);
TDateTime StrToDate(std::string_view text, const TFormatSettings& settings);
bool TryStrToDate(std::string_view text, TDateTime& result, const TFormatSettings& settings);
bool TryStrToTime(std::string_view text, TDateTime& result, const TFormatSettings& settings);
bool TryStrToDateTime(std::string_view text, TDateTime& result, const TFormatSettings& settings);
// Under the standard settings; throws lu::parse_error.
TDateTime StrToDateTime(std::string_view text);

// The year ending in twoDigitYear within 50 years before and 49 after the
// current local year. A value outside 0..99 is a broken invariant.
int32_t ExpandTwoDigitYear(int32_t twoDigitYear);
// The same around a given reference year.
int32_t ExpandTwoDigitYear(int32_t twoDigitYear, int32_t referenceYear);

// Decimal text left-padded with "0"; throws lu::parse_error "not a 'valid'
// date" when the text is longer than the width.
std::string IntToStrPadded(int64_t value, int width);

// "day"/"days", or "dag"/"dagen" when the language is Dutch.
const char* DayUnitText(int32_t dayCount, const TFormatSettings& settings);

// The default duration text of a number of days ("2 days, 12:00:00",
// "- 12:00:00"); empty for more than 4294967295 days and for a value that is
// not a finite number.
std::string DurationToStr(double duration, const TFormatSettings& settings);

// A duration format token with the label written after its number.
struct TDurationToken {
  uint32_t Token;
  std::string Label;
  bool operator==(const TDurationToken&) const = default;
};
std::vector<TDurationToken> TokenizeDurationFormat(std::string_view format);

// The duration under the settings' DurationFormat, at most DurationElements
// elements; hoursPerDay sizes a day for the hour and smaller units. Throws
// lu::parse_error for a token the writer does not know.
std::string FormatDuration(double duration, const TFormatSettings& settings, double hoursPerDay, int minDecimals,
                           int maxDecimals, bool allowShort);

// Reads a duration in days under DurationFormat, or the default text when it
// is empty; false (output untouched) when the text does not convert.
bool TryStrToDuration(std::string_view text, double& duration, const TFormatSettings& settings);

// 0 when the two moments differ by less than a millisecond, else -1 or 1.
int CompareDateTime(TDateTime a, TDateTime b);

// A short text of a span of time ("Q1 2017", "1-9 Jan 2016", "22 Mar 2017,
// 10:00-11:00"): the smallest unit first, the parts both ends share once.
// An end without time of day is exclusive. Weeks are labelled with their ISO
// week-year. A start or end without a day of its own (not a number, or past
// the days of 64-bit milliseconds) gives "<Unable to display date>".
std::string DateRangeToStr(TDateTime start, TDateTime end, const TFormatSettings& settings,
                           std::string_view rangeSeparator, bool smartGrouping);

}  // namespace DudizezAzevoz

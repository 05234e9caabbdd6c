// The parts of level binning that need no item class: the allowed and chosen map types, bin counts,
// the calendar expressions and the text prefix length.

#include "UAssert.h"
#include "UEnumTables.h"
#include "UEnumerations.h"
#include "ukiv/UKivTokensText.h"
#include "views/UViewLevel.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace DudizezAzevoz {

namespace {

// One bit per ordinal of the type. The 1 is 64 bits wide because the masks below use bits above
// 31, and the ordinal must lie within 0 to 63 for the shift to be defined.
constexpr uint64_t Bit(TMapAttributeType type) { return uint64_t{1} << type.ToInt(); }

// The days a date range must exceed for the coarser calendar units.
constexpr double YearChoiceDays = 730;
// The limits are exclusive: a span of exactly 60 days still gets day groups.
constexpr double MonthChoiceDays = 60;
constexpr double DayChoiceDays = 2;
// More unique values than this are grouped.
constexpr int32_t MostUngroupedValues = 40;

}  // namespace

// Bit n of the result stands for the map type with ordinal n, the layout that
// MapAttributeTypeAllowed tests. An unknown data type is reported and gets 0, which allows
// nothing.
uint64_t AllowedMapAttributeTypes(TAttributeDataType type) {
  switch (type) {
    case adtString:
      return 0x383FC0407F;
    case adtInteger:
      return 0x383FC040BF;
    case adtDouble:
    case adtCurrency:
    case adtPercentage:
      return 0x3B3FC040BF;
    case adtDateTime:
      return 0x3CFFFFFF3F;
    case adtDate:
      return 0x3CFFFE7E3F;
    case adtTime:
      return 0x383FC1C13F;
    case adtDuration:
      return 0x383FC1C1BF;
    case adtSpecialValue:
    case adtBoolean:
      return 0x183FC00001;
    case adtDeprecated0:
    case adtDeprecated1:
      return 0x183FC00000;
    default:
      LU_ASSERT_REPORT(false, "false", __LINE__, "");
      return 0;
  }
}

// IsValid comes first so that an invalid ordinal never reaches the shift in Bit.
bool MapAttributeTypeAllowed(uint64_t set, TMapAttributeType type) {
  return type.IsValid() && (set & Bit(type)) != 0;
}

std::string MapAttributeTypeSuffix(TMapAttributeType type) { return MapAttributeTypeTexts.Lookup(type); }

// The bounds count only for dates with more than 40 unique values, as day numbers whose fraction
// is the time of day.
TMapAttributeType AutomaticMapAttributeType(TAttributeDataType type, int32_t uniqueValues, double lower,
                                            double upper) {
  const bool many = uniqueValues > MostUngroupedValues;
  switch (type) {
    case adtString:
    case adtInteger:
      return maAll;
    case adtDateTime:
    case adtDate: {
      if (!many) return maAll;
      // Coarsest unit first, so the first limit exceeded decides: 61 days give maYearMonth, 60
      // give maYearMonthDay.
      const double span = upper - lower;
      if (span > YearChoiceDays) return maYear;
      if (span > MonthChoiceDays) return maYearMonth;
      if (span > DayChoiceDays) return maYearMonthDay;
      // Hours serve only within one calendar day: 100.2 to 100.9 gives maHour, while 100.9 to
      // 101.2 crosses midnight and gives ma20.
      return std::trunc(lower) == std::trunc(upper) ? maHour : ma20;
    }
    default:
      // Doubles, times, durations and every type after them.
      return many ? ma20 : maAll;
  }
}

// Builds expression text around a reference to the attribute; prefixLength matters to maAZ alone.
// Types without an expression here give an empty string.
std::string DateBinExpressionText(TMapAttributeType type, const TUID& uid, int32_t prefixLength) {
  const std::string x = MakeReferenceText(uid, "tmp", 'A');
  // Padding to four digits makes the texts sort in time order: 987 becomes '000987', then '0987'.
  const std::string year = "right('000' + text(yearof(" + x + ")),4)";
  // Hands an error value through instead of building text from it. The "if(" stays open, so each
  // user of the guard must add the closing parenthesis.
  const std::string guard = "if(" + x + " = error, error, ";
  switch (type) {
    case maAZ:
      // Arguments are separated by commas: a semicolon would end a statement and leave Left one short.
      return "Left(" + x + ", " + std::to_string(prefixLength) + ") + \"*\"";
    case maHour:
      return "HourOf(" + x + ")";
    case maWeek:
      return "WeekOf(" + x + ")";
    case maMonth:
      return "MonthOf(" + x + ")";
    case maYear:
      return "YearOf(" + x + ")";
    case maDayOfWeek:
      return "DayOfTheWeek(" + x + ")";
    case maDayOfMonth:
      return "DayOfMonth(" + x + ")";
    case maMinute:
      return "MinuteOf(" + x + ")";
    case maSecond:
      return "SecondOf(" + x + ")";
    case maQuarter:
      return "QuarterOf(" + x + ")";
    case maDayOfYear:
      return "DayOfYear(" + x + ")";
    case maYearMonth:
      // Two-digit months keep text order equal to time order: March gives '003', then '03', as in
      // 2024-03.
      return guard + year + " + '-' + right('00'+ text(monthof(" + x + ")), 2))";
    case maYearMonthDay:
      return guard + year + " + '-' + right('00'+ text(monthof(" + x + ")), 2)  + '-' + right('00'+ text(DayOfMonth(" +
             x + ")), 2))";
    case maWeekofYear:
      return guard + year + " + '-' + right('00'+ text(WeekOf (" + x + ")), 2))";
    case maQuarterOfYear:
      return guard + year + " + '-' + right('0' + text(QuarterOf(" + x + ")), 1))";
    case maWeekOfMonth:
      // Formatting with a literal 01 as the day and parsing the result back gives the first of the
      // month, from which the weeks are counted.
      return "datediff('week',parsedatetime((formatdatetime(" + x + ", '01-mm-yyyy')),'dd-mm-yyyy'), " + x + ")";
    default:
      return std::string();
  }
}

// counts[i] is the number of groups for prefix length i; entry 0 is not read. The result is 1 to
// 10. With 5, 19, 21, 40 for lengths 1 to 4, the first loop stops at 2 (19 and 21 are equally far
// from 20), and the second goes on to 3, as 21/19 is below 1.2 but 40/21 is not.
int32_t PrefixLengthFromCounts(const std::array<int32_t, 11>& counts) {
  // The first length whose next one lies no closer to 20 groups.
  int32_t j = 10;
  for (int32_t i = 1; i <= 9; ++i) {
    if (std::abs(counts[i + 1] - 20) >= std::abs(counts[i] - 20)) {
      j = i;
      break;
    }
  }
  // Longer prefixes while they add fewer than a fifth more groups.
  int32_t k = j;
  // The bound keeps k + 1 inside the array and the zero test guards the division, so both must
  // precede it.
  while (k < 10 && counts[k] > 0 &&
         static_cast<double>(counts[k + 1]) / static_cast<double>(counts[k]) < 1.2)
    ++k;
  return k;
}

// -1 means that the type sets no bin count, which includes the maTop types.
int32_t TViewLevel::GetBinCount() const {
  switch (MapAttributeType) {
    case ma10:
      return 10;
    case ma20:
      return 20;
    case ma50:
      return 50;
    case ma100:
      return 100;
    case ma500:
      return 500;
    case maAutoBins:
      return CustomBinCount;
    default:
      return -1;
  }
}

// Rewrites the type in place and is meant for a type not yet converted: ma20 becomes maTop20, but
// a maTop20 passed in falls to the default and becomes maAll.
void TViewLevel::ApplyShowRestOnTopX() {
  if (!ShowRestOnTopXBinning) return;
  switch (MapAttributeType) {
    case ma10:
      MapAttributeType = maTop10;
      break;
    case ma20:
      MapAttributeType = maTop20;
      break;
    case ma50:
      MapAttributeType = maTop50;
      break;
    case ma100:
      MapAttributeType = maTop100;
      break;
    case ma500:
      MapAttributeType = maTop500;
      break;
    // Stays as it is, so GetBinCount still answers with CustomBinCount.
    case maAutoBins:
      break;
    default:
      MapAttributeType = maAll;
  }
}

}  // namespace DudizezAzevoz

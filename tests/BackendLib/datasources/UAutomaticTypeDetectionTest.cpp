/*
 * Checks how the type of a column and its number, date and time formats are read from its distinct
 * text values. Whole columns go through DetectType, which also fills a TFormatSettingsManager, or
 * through DetectFormat, which fills one for a given type; DetectedOf copies the choices into one
 * record for comparison. One level down, RunTest hands a single text to one value test, whose
 * successful readings are tallied in the detection object, and ChooseFormat takes its answer from
 * that tally. ChooseType is checked on counts made by hand. The column tables run with shortcuts
 * on and off, and both ways must agree.
 */
#include "datasources/UAutomaticTypeDetection.h"

#include "SysUtils.h"
#include "UEnumTables.h"
#include "model/UFormatSettingsManager.h"
#include "storage/arrays/UMemoryMappedFile.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;

// The euro sign as its three UTF-8 bytes, so the tests do not depend on how the compiler reads
// this file. Length limits in the cases count bytes, not characters.
const std::string Euro = "\xE2\x82\xAC";

TMemoryMappedStrings Distinct(const std::vector<std::string>& texts) {
  TMemoryMappedStrings values;
  for (const std::string& t : texts) values.Add(t);
  return values;
}

std::vector<std::string> Repeat(int count, const std::function<std::string(int)>& make) {
  std::vector<std::string> texts;
  for (int i = 0; i < count; ++i) texts.push_back(make(i));
  return texts;
}

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The detected choices of a manager, compared in one go.
struct TDetected {
  // DetectedOf and the case tables fill these fields by position, so a new field belongs at the
  // end. DateTimeSeparator stands last with a default, which lets the tables leave it out.
  std::string ShortDate;
  std::string Time;
  std::string Locale;
  TDecimalSeparator Decimal;
  TThousandSeparator Thousand;
  TCurrencyString Currency;
  std::string DateTimeSeparator = " ";
  bool operator==(const TDetected&) const = default;
};

TDetected DetectedOf(const TFormatSettingsManager& m) {
  return {m.DetectedShortDateFormat,   m.DetectedTimeFormat,     m.DetectedLocale,           m.DetectedDecimalSeparator,
          m.DetectedThousandSeparator, m.DetectedCurrencyString, m.DetectedDateTimeSeparator};
}

// GoogleTest finds this operator through the namespace of TDetected and prints failures with it
// instead of raw bytes; the separator and currency choices appear as their numbers.
std::ostream& operator<<(std::ostream& os, const TDetected& d) {
  return os << "date '" << d.ShortDate << "' time '" << d.Time << "' locale '" << d.Locale << "' decimal "
            << d.Decimal.ToInt() << " thousand " << d.Thousand.ToInt() << " currency " << d.Currency.ToInt()
            << " date-time separator '" << d.DateTimeSeparator << "'";
}

// Every detection starts from these settings, which the new application's formats are.
TEST(ColumnTypeDetection, StartSettingsAreTheNewApplicationFormats) {
  // Fields not set here must equal those of a default record. Several expected results below
  // depend on these values: a date column, for instance, still reports the decimal comma and dot
  // groups from here.
  TFormatSettings start;
  start.CurrencyFormat = cfStringSpaceMinusVal;
  start.CurrencyDecimals = 2;
  start.CurrencyString = "$";
  start.DecimalSeparator() = ",";
  start.ThousandSeparator = ".";
  start.DateFormat = "d-M-yyyy";
  start.TimeFormat = "h:nn[:ss[[.zzz]]]";
  EXPECT_EQ(NewApplicationFormatSettings, start);
}

struct TTypeCase {
  const char* Name;
  std::vector<std::string> Values;
  TAttribType Expected;
};

TEST(ColumnTypeDetection, TypeOfColumn) {
  const std::string long31(31, '1');
  // A type needs 60 % of the samples: 6 integers in ten values are enough, 5 are not. "1." and 28
  // zeros make 30 bytes and still read; with 29 zeros three of the 5 values drop out and 2 of 5 is
  // only 40 %. Two dates among four integers give integers, 4 of 6 being 67 %. The sample holds 50
  // values: 21 words leave at most 29 of 50, or 58 %, for another type, so text is certain early,
  // while 20 words leave 30 of 50, just 60 %.
  const std::vector<TTypeCase> cases = {
      {"small integers also read as decimals and keep the lower type", {"1", "2", "3"}, atInteger},
      {"words true and false", {"true", "false"}, atBoolean},
      {"zero and one are integers before Booleans", {"0", "1"}, atInteger},
      {"six integers and four words reach 60 %",
       {"1", "2", "3", "4", "5", "6", "apple", "pear", "plum", "fig"},
       atInteger},
      {"five integers and five words do not",
       {"1", "2", "3", "4", "5", "apple", "pear", "plum", "fig", "kiwi"},
       atString},
      {"negative and grouped integers", {"-12", "1,000", "20,000", "100,000"}, atInteger},
      {"decimal point", {"1.5", "2.25", "-3.125", "0.001"}, atDouble},
      {"decimal comma", {"1,5", "2,25", "-3,125", "0,001"}, atDouble},
      {"decimal comma with dot groups", {"1.000,5", "20.000,25", "3,5"}, atDouble},
      {"exponents", {"1e5", "2.5E-3", "-1e10"}, atDouble},
      {"dates with dashes", {"13-10-2014", "1-1-2014", "31-12-1999"}, atDate},
      {"dates with slashes", {"13/10/2014", "1/1/2014", "12/31/1999"}, atDate},
      {"dates with dots", {"13.10.2014", "1.1.2014", "31.12.1999"}, atDate},
      {"year first dates", {"2014-10-13", "2014-1-1", "1999-12-31"}, atDate},
      {"month names", {"1-Jan-2014", "13-OCT-2014", "2-mei-2015"}, atDate},
      {"date-times", {"13-10-2014 10:30", "1-1-2014 9:05:12", "31/12/1999 23:59:59.500"}, atDateTime},
      {"times", {"10:30", "9:05:12", "23:59:59.500"}, atTime},
      {"percentages", {"12.5%", "3%", "100%", "-0,5%"}, atPercentage},
      {"currency amounts",
       {"$1.000", "$12,50", Euro + "-3",
        "\xC2\xA3"
        "5"},
       atCurrency},
      {"ISO date-times", {"2023-12-31T10:30:00", "2024-01-01T00:00:00Z", "2024-02-29T12:00:00.250"}, atISODateTime},
      {"words", {"apple", "pear", "plum"}, atString},
      {"empty column", {}, atString},
      {"only the empty value", {""}, atString},
      {"values of 30 bytes are tested",
       {"1.5", "2.5", "1." + std::string(28, '0'), "2." + std::string(28, '0'), "3." + std::string(28, '0')},
       atDouble},
      {"longer values count as samples but pass no test",
       {"1.5", "2.5", "1." + std::string(29, '0'), "2." + std::string(29, '0'), "3." + std::string(29, '0')},
       atString},
      {"long digit runs overflow", {long31, long31 + "2", long31 + "3"}, atString},
      {"mixed dates and numbers", {"1-1-2014", "2-1-2014", "3", "4", "5", "6"}, atInteger},
      // 100 values, step 2: only the even positions are examined.
      {"the sample skips every other value of 100",
       Repeat(100, [](int i) { return i % 2 == 0 ? std::to_string(i) : "w" + std::to_string(i); }), atInteger},
      {"the sample takes the first 50 of 60 values",
       Join(Repeat(50, [](int i) { return std::to_string(i); }),
            Repeat(10, [](int i) { return "w" + std::to_string(i); })),
       atInteger},
      {"21 words out of 50 decide early",
       Join(Repeat(21, [](int i) { return "w" + std::to_string(i); }),
            Repeat(29, [](int i) { return std::to_string(i); })),
       atString},
      {"20 words out of 50 leave integers their share",
       Join(Repeat(20, [](int i) { return "w" + std::to_string(i); }),
            Repeat(30, [](int i) { return std::to_string(i); })),
       atInteger},
  };
  for (const TTypeCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TMemoryMappedStrings values = Distinct(c.Values);
    // Shortcuts may save work but not change a result, so every case has to pass with and without
    // them.
    for (const bool shortcuts : {true, false}) {
      TFormatSettingsManager detected;
      const TAttribType type = TAutomaticTypeDetection(shortcuts).DetectType(values, detected);
      EXPECT_EQ(type.ToInt(), c.Expected.ToInt()) << "shortcuts " << shortcuts;
      // The type detection leaves the formats that the format detection finds for that type.
      TFormatSettingsManager formats;
      // Fed with the type found, not the expected one, and with a new manager, so the comparison
      // shows whether DetectType ends with the same choices as a separate format detection.
      TAutomaticTypeDetection().DetectFormat(values, formats, type);
      EXPECT_EQ(DetectedOf(detected), DetectedOf(formats));
    }
  }
}

struct TFormatCase {
  const char* Name;
  TAttribType Type;
  std::vector<std::string> Values;
  TDetected Expected;
};

// What a detection that counted nothing stores: the default record's choices.
const TDetected DefaultChoices{"", "", "en", decSepDot, tsNone, csDollar};
// The time format of the start settings. Date and number cases keep it; it has nn for minutes,
// whereas the detected time formats are written with mm, so the two cannot be mixed up.
const std::string StartTime = "h:nn[:ss[[.zzz]]]";

TEST(ColumnTypeDetection, FormatOfColumn) {
  // A date detection keeps the start settings' separators and time format in its records.
  auto date = [](const char* format, const char* locale = "en-us") {
    return TDetected{format, StartTime, locale, decSepComma, tsDot, csDollar};
  };
  // Integers, decimals, percentages and amounts leave the date and time format at the start
  // settings; only the separators and the currency symbol are chosen, and the locale is plain
  // "en".
  auto number = [](TDecimalSeparator decimal, TThousandSeparator thousand, TCurrencyString currency = csDollar) {
    return TDetected{"d-M-yyyy", StartTime, "en", decimal, thousand, currency};
  };
  // One value often decides the reading. "1-1-2014" fits day or month first, but 13 can be no
  // month, so "10-13-2014" leaves only M-D-YYYY and "13-10-2014" only D-M-YYYY. "1,000" could be a
  // decimal or a grouped number: as doubles, "100,000", "20,000" and "1,000" come out with comma
  // groups and a decimal point, while "100,00" does not fit groups of three and gives a decimal
  // comma. Dates that read in both locales report en-us; "mei" gives nl-nl.
  const std::vector<TFormatCase> cases = {
      {"month before day", atDate, {"1-1-2014", "10-13-2014"}, date("M-D-YYYY")},
      {"day before month", atDate, {"1-1-2014", "13-10-2014"}, date("D-M-YYYY")},
      {"year, month, day", atDate, {"2014-1-1", "2014-10-13"}, date("YYYY-M-D")},
      {"year, day, month", atDate, {"2014-1-1", "2014-13-10"}, date("YYYY-D-M")},
      {"day, month, two-digit year", atDate, {"21-1-18", "1-1-18"}, date("D-M-YY")},
      {"month, day, two-digit year", atDate, {"1-21-18", "1-1-18"}, date("M-D-YY")},
      {"slashes", atDate, {"13/10/2014", "1/1/2014"}, date("D/M/YYYY")},
      {"dots", atDate, {"13.10.2014", "1.1.2014"}, date("D.M.YYYY")},
      {"English month name", atDate, {"1-Jan-2014"}, date("D-MMM-YYYY")},
      {"month name in capitals", atDate, {"1-JAN-2014"}, date("D-MMM-YYYY")},
      {"May", atDate, {"1-may-2014"}, date("D-MMM-YYYY")},
      {"Dutch month name", atDate, {"1-mei-2014"}, date("D-MMM-YYYY", "nl-nl")},
      {"year, month name, day", atDate, {"2014-mei-1"}, date("YYYY-MMM-D", "nl-nl")},
      {"year, day, month name", atDate, {"2014-1-mei"}, date("YYYY-D-MMM", "nl-nl")},
      {"month name, day, two-digit year", atDate, {"mei-1-14"}, date("MMM-D-YY", "nl-nl")},
      {"YYMMDD", atDate, {"141213", "001231"}, date("YYMMDD")},
      {"MMDDYY", atDate, {"121314", "123100"}, date("MMDDYY")},
      {"YYYYMMDD", atDate, {"20141213"}, date("YYYYMMDD")},
      {"date-times with colons",
       atDateTime,
       {"13-10-2014 10:30", "1-1-2014 9:05:12"},
       {"D-M-YYYY", "h:mm[:ss[[.zzz]]]", "en-us", decSepComma, tsDot, csDollar}},
      {"date-times with dots",
       atDateTime,
       {"2014/10/13 10.30", "2014/1/1 9.05.12"},
       {"YYYY/M/D", "h.mm[.ss[[.zzz]]]", "en-us", decSepComma, tsDot, csDollar}},
      {"times with dots",
       atTime,
       {"10.30", "9.05"},
       {"d-M-yyyy", "h.mm[.ss[[.zzz]]]", "en", decSepComma, tsDot, csDollar}},
      {"durations read as times",
       atDuration,
       {"10:30", "9:05"},
       {"d-M-yyyy", "h:mm[:ss[[.zzz]]]", "en", decSepComma, tsDot, csDollar}},
      {"amounts with dot groups", atCurrency, {"$0", "$1.000", "$1.000.550", "$1.020"}, number(decSepComma, tsDot)},
      {"euro amounts",
       atCurrency,
       {Euro + " 12,50", Euro + "-3,00", "-" + Euro + "4"},
       number(decSepComma, tsNone, csEuro)},
      {"yen amounts",
       atCurrency,
       {"\xC2\xA5"
        "1,000",
        "\xC2\xA5"
        "25"},
       number(decSepDot, tsComma, csYen)},
      {"decimal comma", atDouble, {"100,00", "20,00", "1,00"}, number(decSepComma, tsNone)},
      {"comma groups", atDouble, {"100,000", "20,000", "1,000"}, number(decSepDot, tsComma)},
      {"decimal point", atDouble, {"1.5", "20.25"}, number(decSepDot, tsNone)},
      {"space groups", atDouble, {"1 000,5", "20 000,25"}, number(decSepComma, tsSpace)},
      {"percentages with a decimal comma", atPercentage, {"12,5%", "3%"}, number(decSepComma, tsNone)},
      {"integers with comma groups", atInteger, {"100,000", "20,000", "1,000"}, number(decSepComma, tsComma)},
      {"integers without groups", atInteger, {"1", "2", "3"}, number(decSepComma, tsNone)},
      {"text counts nothing", atString, {"apple", "13-10-2014"}, DefaultChoices},
      {"Booleans count nothing", atBoolean, {"true", "false"}, DefaultChoices},
      {"ISO date-times count nothing", atISODateTime, {"2023-12-31T10:30:00"}, DefaultChoices},
      {"an empty column counts nothing", atDate, {}, DefaultChoices},
      {"values that never read count nothing", atDate, {"apple", "pear"}, DefaultChoices},
  };
  for (const TFormatCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TMemoryMappedStrings values = Distinct(c.Values);
    for (const bool shortcuts : {true, false}) {
      TFormatSettingsManager m;
      TAutomaticTypeDetection(shortcuts).DetectFormat(values, m, c.Type);
      EXPECT_EQ(DetectedOf(m), c.Expected) << "shortcuts " << shortcuts;
    }
  }
}

TEST(ColumnTypeDetection, DetectTypeFillsTheFormatsOfTheTypeFound) {
  TFormatSettingsManager m;
  TAutomaticTypeDetection detection;
  // 13 and 20 cannot be months, so M-D-YYYY reads all three dates and D-M-YYYY just the first.
  EXPECT_EQ(detection.DetectType(Distinct({"1-1-2014", "10-13-2014", "5-20-2020"}), m).ToInt(), atDate);
  EXPECT_EQ(m.DetectedShortDateFormat, "M-D-YYYY");
  EXPECT_EQ(m.DetectedLocale, "en-us");
  // The count table holds the format detection's counts only: en-us and nl-nl each read all three.
  TFormatSettings best = NewApplicationFormatSettings;
  // Counts are kept per complete settings record, so the lookup begins with the start settings and
  // changes only what a date reading sets: format and locale.
  best.DateFormat = "M-D-YYYY";
  best.LocaleString = "en-us";
  EXPECT_EQ(detection.FormatCount(best), 3);
  best.LocaleString = "nl-nl";
  EXPECT_EQ(detection.FormatCount(best), 3);
  best.DateFormat = "D-M-YYYY";
  EXPECT_EQ(detection.FormatCount(best), 1);
  best.DateFormat = "D/M/YYYY";
  // A format that read no value has no entry, which is told by nullopt and not by 0.
  EXPECT_EQ(detection.FormatCount(best), std::nullopt);
}

// The Plain entries run the same date tests with the flag for patterns without separators, such as
// YYYYMMDD, switched on.
enum class TValueTest {
  Integer,
  Double,
  DateTime,
  DateTimePlain,
  Date,
  DatePlain,
  Time,
  Percentage,
  Currency,
  ISO,
  Boolean
};

// The caller's w is a working record: the tests write the settings they try into it, and it keeps
// what the last reading set. The ISO and Boolean tests are static and count nothing, so they get
// neither d nor w.
bool RunTest(TAutomaticTypeDetection& d, TValueTest test, std::string_view v, TFormatSettings& w) {
  switch (test) {
    case TValueTest::Integer:
      return d.TestInteger(v, w);
    case TValueTest::Double:
      return d.TestDouble(v, w);
    case TValueTest::DateTime:
      return d.TestDateTime(v, w, false);
    case TValueTest::DateTimePlain:
      return d.TestDateTime(v, w, true);
    case TValueTest::Date:
      return d.TestDate(v, w, false);
    case TValueTest::DatePlain:
      return d.TestDate(v, w, true);
    case TValueTest::Time:
      return d.TestTime(v, w);
    case TValueTest::Percentage:
      return d.TestPercentage(v, w);
    case TValueTest::Currency:
      return d.TestCurrency(v, w);
    case TValueTest::ISO:
      return TAutomaticTypeDetection::TestISODateTime(v);
    case TValueTest::Boolean:
      return TAutomaticTypeDetection::TestBoolean(v);
  }
  // Reached only by a value outside the enumerators. With no default in the switch, compilers can
  // warn when a new enumerator has no case.
  return false;
}

// Kept by hand: a new enumerator is not covered by the shortcut test until it is listed here.
constexpr TValueTest AllTests[] = {TValueTest::Integer,       TValueTest::Double,     TValueTest::DateTime,
                                   TValueTest::DateTimePlain, TValueTest::Date,       TValueTest::DatePlain,
                                   TValueTest::Time,          TValueTest::Percentage, TValueTest::Currency,
                                   TValueTest::ISO,           TValueTest::Boolean};

struct TValueCase {
  const char* Name;
  TValueTest Test;
  std::string Value;
  bool Expected;
  int Counted;  // how many readings were counted
};

TEST(ColumnTypeDetection, ValueTests) {
  // The counts follow from the readings tried. Thousand separators can be none, comma, dot or
  // blank, so "123" reads 4 ways as an integer and "1,000" one way. As a decimal, each of the two
  // decimal separators goes with the three others, so "5" reads 2 x 3 = 6 ways and "1,5" only the
  // 3 with a decimal comma. "20141213" counts 2, the same pattern in the en-us and nl-nl locales.
  // In the text with both currency signs the euro sign is taken as the symbol, the "$5" left over
  // is no number, and nothing counts.
  const std::vector<TValueCase> cases = {
      {"every thousand separator reads a short integer", TValueTest::Integer, "123", true, 4},
      {"comma groups only", TValueTest::Integer, "1,000", true, 1},
      {"no integer", TValueTest::Integer, "12a", false, 0},
      {"every double reading of a short integer", TValueTest::Double, "5", true, 6},
      {"the decimal comma with and without groups", TValueTest::Double, "1,5", true, 3},
      {"a percentage", TValueTest::Percentage, "12.5%", true, 3},
      {"a bare percent sign", TValueTest::Percentage, "%", false, 0},
      {"percent sign first", TValueTest::Percentage, "%12", false, 0},
      {"the euro sign before a negative amount", TValueTest::Currency, Euro + "-12,50", true, 3},
      {"a minus sign on both sides of the euro sign", TValueTest::Currency, "-" + Euro + "-12,50", false, 0},
      {"a pound amount with a blank", TValueTest::Currency, "\xC2\xA3 5", true, 6},
      {"no symbol", TValueTest::Currency, "12,50", false, 0},
      {"the euro sign wins over the dollar sign", TValueTest::Currency, "$5" + Euro, false, 0},
      {"a date-time of seven bytes is too short", TValueTest::DateTime, "1-1-1 1", false, 0},
      {"a date-time of eight bytes", TValueTest::DateTime, "1-1-14 1:05", true, 4},
      {"a date of three bytes is too short", TValueTest::DatePlain, "111", false, 0},
      {"plain patterns only when asked", TValueTest::Date, "20141213", false, 0},
      {"plain patterns when asked", TValueTest::DatePlain, "20141213", true, 2},
      {"a plain date pattern needs the time in a date-time", TValueTest::DateTimePlain, "20141213", false, 0},
      {"a time with seconds and milliseconds", TValueTest::Time, "23:59:59.5", true, 1},
      {"an hour alone is no time", TValueTest::Time, "23", false, 0},
      {"an ISO date-time", TValueTest::ISO, "2023-12-31T10:30:00", true, 0},
      {"an ISO date-time needs the T", TValueTest::ISO, "2023-12-31 10:30:00", false, 0},
      {"a word with a T", TValueTest::ISO, "Tuesday", false, 0},
      {"Booleans in any case", TValueTest::Boolean, "TRUE", true, 0},
      {"no Boolean", TValueTest::Boolean, "yes", false, 0},
  };
  for (const TValueCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TAutomaticTypeDetection d;
    TFormatSettings w = NewApplicationFormatSettings;
    EXPECT_EQ(RunTest(d, c.Test, c.Value, w), c.Expected);
    int counted = 0;
    for (const auto& entry : d.FormatCounts()) counted += entry.second;
    EXPECT_EQ(counted, c.Counted);
  }
}

TEST(ColumnTypeDetection, CurrencySymbolStaysInTheWorkingRecord) {
  TAutomaticTypeDetection d;
  TFormatSettings w = NewApplicationFormatSettings;
  // A failed test still leaves its symbol in w, here the euro sign, so w is no result to rely on
  // after false; the next call overwrites it with the yen sign.
  EXPECT_FALSE(d.TestCurrency("$5" + Euro, w));
  EXPECT_EQ(w.CurrencyString, Euro);
  // The literal is split because a hex escape takes in all hex digits that follow: joined, A5 and
  // 7 would be read as one number.
  EXPECT_TRUE(
      d.TestCurrency("\xC2\xA5"
                     "7",
                     w));
  EXPECT_EQ(w.CurrencyString, "\xC2\xA5");
  // The last reading tried was the decimal comma with dot groups.
  EXPECT_EQ(w.DecimalSeparator(), ",");
  EXPECT_EQ(w.ThousandSeparator, ".");
}

// Counts are indexed by the type's number; types not listed stay at 0. The entry for atString
// holds the number of samples.
TAttribTypeCounts Counts(std::initializer_list<std::pair<TAttribType, int32_t>> entries) {
  TAttribTypeCounts counts{};
  for (const auto& [type, n] : entries) counts[static_cast<size_t>(type.ToInt())] = n;
  return counts;
}

TEST(ColumnTypeDetection, ChooseType) {
  struct TCase {
    const char* Name;
    TAttribTypeCounts Counts;
    TAttribType Expected;
  };
  // The 60 % are measured against the atString count: 6 of 10 passes, 5 of 10 does not. Among
  // passing types the highest count wins and a tie goes to the lower type, so 4 integers beat 4
  // decimals. A date-time column gives way to dates or times that reach the same count, times
  // before dates: with 3 of each the result is atTime, with 2 dates and no times it stays
  // atDateTime. Without samples the result is text.
  const std::vector<TCase> cases = {
      {"nothing counted", Counts({{atString, 5}}), atString},
      {"no samples", Counts({}), atString},
      {"a tie keeps the lower type", Counts({{atString, 4}, {atInteger, 4}, {atDouble, 4}}), atInteger},
      {"the higher count wins", Counts({{atString, 4}, {atInteger, 3}, {atDouble, 4}}), atDouble},
      {"exactly 60 %", Counts({{atString, 10}, {atInteger, 6}}), atInteger},
      {"below 60 %", Counts({{atString, 10}, {atInteger, 5}}), atString},
      {"date-times that read as dates too", Counts({{atString, 3}, {atDateTime, 3}, {atDate, 3}}), atDate},
      {"date-times that read as dates and times", Counts({{atString, 3}, {atDateTime, 3}, {atDate, 3}, {atTime, 3}}),
       atTime},
      {"date-times that read as times only", Counts({{atString, 3}, {atDateTime, 3}, {atDate, 2}, {atTime, 3}}),
       atTime},
      {"date-times alone", Counts({{atString, 3}, {atDateTime, 3}, {atDate, 2}}), atDateTime},
      {"the last type can win", Counts({{atString, 3}, {atDuration, 3}}), atDuration},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(TAutomaticTypeDetection::ChooseType(c.Counts).ToInt(), c.Expected.ToInt());
  }
}

TEST(ColumnTypeDetection, ChooseFormatOfNothingIsTheDefaultRecord) {
  TAutomaticTypeDetection d;
  // With no counts there is nothing to choose from, and the default record comes back, not the
  // start settings. Clear further down must bring the object back to this state.
  EXPECT_EQ(d.ChooseFormat(), TFormatSettings());
  TFormatSettings w = NewApplicationFormatSettings;
  d.TestInteger("7", w);
  EXPECT_NE(d.ChooseFormat(), TFormatSettings());
  d.Clear();
  EXPECT_TRUE(d.FormatCounts().empty());
  EXPECT_EQ(d.ChooseFormat(), TFormatSettings());
}

// Values that come close to what the date scanner accepts: signs inside number fields, blanks and
// tabs, names, separators in every place, bytes outside ASCII.
const std::vector<std::string> TrickyValues = {
    "1/1/-0",
    "-0-1-1",
    "1-1--0",
    "-1-1-2014",
    "1 - 1 - 2014",
    "1\t-1-2014",
    " 1-1-2014",
    "1-1-2014 ",
    "1-1-2014 10:30",
    "1-1-2014  10:30",
    "1-1-2014\t10:30",
    "1.1.2014 10.30.15.5",
    "1.1.2014 10:30:15.500",
    "10.30",
    "10:30:",
    "10:30:15.",
    "1-mei-2014 10:30",
    "1-jan.-2014",
    "1-MEI-2014",
    "1-M\xC3\x89I-2014",
    "1-Jan-2014",
    "2014-may-1",
    "jan-1-14 9:05",
    "nan(e)",
    "-NaN(1e5)",
    "1,5e3",
    "-1E+5",
    "+1e5",
    "1e5x",
    "infinity",
    "mei-1-14 9.05",
    "2014-1-mei 1:00",
    "141213",
    "-41213",
    "14121",
    "20141213",
    "20141213 10:30",
    "141213 10.30",
    "31-2-2014",
    "29-2-2016",
    "0-0-0",
    "00:00",
    "24:00",
    "1:60",
    "12:5",
    "$1.000,5",
    Euro + "-12,50",
    "-12,50" + Euro,
    "\xC2\xA3"
    "1 000",
    "12.5%",
    "-%",
    "1e5",
    "1,000.5",
    "1.000.000",
    "2023-12-31T10:30:00",
    "x",
    "",
    "mei",
    "Jan 1 2014",
    "1 Jan 2014",
    "2014/1/1",
    "2014.13.1",
    "1/2/3",
    "13/13/13",
    "1-1-2014T10:30",
    "ma 1-1-2014",
    "1-1-2014 10:30 pm",
    "10:30 AM",
    "\xE2\x80\x8B"
    "1-1-2014",
};

// Readings that cannot succeed are skipped only when the text lacks what the format needs: every
// test counts the same records with and without the shortcuts.
TEST(ColumnTypeDetection, ShortcutsChangeNoReading) {
  for (const std::string& value : TrickyValues) {
    for (const TValueTest test : AllTests) {
      SCOPED_TRACE(value + " test " + std::to_string(static_cast<int>(test)));
      TAutomaticTypeDetection fast(true), full(false);
      TFormatSettings wFast = NewApplicationFormatSettings, wFull = NewApplicationFormatSettings;
      EXPECT_EQ(RunTest(fast, test, value, wFast), RunTest(full, test, value, wFull));
      // The records left behind are compared too: a skipped reading must leave w just as if it had
      // been tried.
      EXPECT_EQ(wFast, wFull);
      EXPECT_EQ(fast.FormatCounts(), full.FormatCounts());
    }
  }
  // Whole columns too, including the early decision for text.
  for (size_t start = 0; start < TrickyValues.size(); start += 7) {
    // The columns are the tails of the list from 0, 7, 14 and so on. Of the 69 values a detection
    // samples only the first 50, so the later tails bring the end of the list into the sample.
    std::vector<std::string> column(TrickyValues.begin() + static_cast<std::ptrdiff_t>(start), TrickyValues.end());
    const TMemoryMappedStrings values = Distinct(column);
    TFormatSettingsManager mFast, mFull;
    EXPECT_EQ(TAutomaticTypeDetection(true).DetectType(values, mFast).ToInt(),
              TAutomaticTypeDetection(false).DetectType(values, mFull).ToInt());
    EXPECT_EQ(DetectedOf(mFast), DetectedOf(mFull));
    // These types are forced onto the column whatever DetectType found, so values that do not suit
    // them are tried as well.
    for (const TAttribType type : {atDateTime, atDate, atTime, atCurrency}) {
      TAutomaticTypeDetection fast(true), full(false);
      fast.DetectFormat(values, mFast, type);
      full.DetectFormat(values, mFull, type);
      EXPECT_EQ(fast.FormatCounts(), full.FormatCounts());
    }
  }
}

}  // namespace

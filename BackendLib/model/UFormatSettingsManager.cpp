/*
 * Turns locale choices into a concrete format record, and carries both the choices and the record
 * through load and save. The manager holds two parallel sets of values, the user's and the
 * detected ones, and AutoDetect decides which set GetFormatSettings reads. The record can also be
 * streamed in binary and hashed. One routine serves both directions of a transfer, and upgrades of
 * older files run only while loading.
 */
#include "model/UFormatSettingsManager.h"

#include "UEnumTables.h"
#include "lu/exception.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UStreamLoadSave.h"
#include "storage/streams/UHashStream.h"

namespace DudizezAzevoz {

TFormatSettingsManager::~TFormatSettingsManager() = default;

// Reads the detected values when AutoDetect is set, else the user's. Separators and currency are
// held as enumeration choices and become text through lookup tables, while patterns and locale are
// copied as they are. The duration fields are not assigned and keep the record's defaults.
TFormatSettings TFormatSettingsManager::GetFormatSettings() const {
  TFormatSettings result;
  result.CurrencyDecimals = 2;
  result.CurrencyFormat = cfStringSpaceMinusVal;
  result.TimeFormat = AutoDetect ? DetectedTimeFormat : UserTimeFormat;
  result.DateFormat = AutoDetect ? DetectedShortDateFormat : UserShortDateFormat;
  result.DateTimeSeparator = AutoDetect ? DetectedDateTimeSeparator : UserDateTimeSeparator;
  result.LocaleString = AutoDetect ? DetectedLocale : UserLocale;
  result.DecimalSeparator() = DecimalSeparatorTexts.Lookup(DecimalSeparatorChoice());
  result.ThousandSeparator = ThousandSeparatorTexts.Lookup(ThousandSeparatorChoice());
  result.CurrencyString = CurrencyStringTexts.Lookup(AutoDetect ? DetectedCurrencyString : CurrencyString);
  return result;
}

void TFormatSettingsManager::ResetToStandard() {
  // Must be off, since GetFormatSettings ignores the user values set below while it is on.
  AutoDetect = false;
  UserDecimalSeparator = decSepDot;
  UserThousandSeparator = tsSpace;
  UserTimeFormat = "h:nn[:ss[[.zzz]]]";
  UserShortDateFormat = "YYYY-M-D";
  CurrencyString = csDollar;
  UserLocale = "en-us";
}

// Mode 0 takes over the other manager's choices, AutoDetect included. Mode 2 freezes what the
// other manager detected as explicit user values, so later detection no longer changes the result.
// Any other mode leaves the choices and AutoDetect as they are.
void TFormatSettingsManager::CopySettingsFrom(const TFormatSettingsManager& other, int mode) {
  if (mode == 0) {
    AutoDetect = other.AutoDetect;
    UserDecimalSeparator = other.UserDecimalSeparator;
    UserThousandSeparator = other.UserThousandSeparator;
    UserTimeFormat = other.UserTimeFormat;
    UserShortDateFormat = other.UserShortDateFormat;
    UserLocale = other.UserLocale;
    CurrencyString = other.CurrencyString;
    UserDateTimeSeparator = other.UserDateTimeSeparator;
  } else if (mode == 2) {
    AutoDetect = false;
    UserDecimalSeparator = other.DetectedDecimalSeparator;
    UserThousandSeparator = other.DetectedThousandSeparator;
    UserTimeFormat = other.DetectedTimeFormat;
    UserShortDateFormat = other.DetectedShortDateFormat;
    UserDateTimeSeparator = other.DetectedDateTimeSeparator;
    UserLocale = other.DetectedLocale;
    CurrencyString = other.DetectedCurrencyString;
  }
  DetectedDecimalSeparator = other.DetectedDecimalSeparator;
  DetectedThousandSeparator = other.DetectedThousandSeparator;
  DetectedTimeFormat = other.DetectedTimeFormat;
  DetectedShortDateFormat = other.DetectedShortDateFormat;
  DetectedCurrencyString = other.DetectedCurrencyString;
  DetectedDateTimeSeparator = other.DetectedDateTimeSeparator;
}

// Puts the separator in place of every question mark: "YYYY?M?D" with "-" gives "YYYY-M-D". An
// empty separator just drops the marks.
std::string ReplaceQuestionMarks(const std::string& pattern, const std::string& separator) {
  std::string result;
  result.reserve(pattern.size());
  for (char c : pattern) {
    if (c == '?') {
      result += separator;
    } else {
      result += c;
    }
  }
  return result;
}

namespace {

// Not repeatable: one backslash becomes two, and a second run would make it four, so callers need
// a version check around it.
std::string DoubleBackslashes(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    out += c;
    if (c == '\\') out += '\\';
  }
  return out;
}

}  // namespace

// Transfers the elements first, with defaults for absent ones. A load then upgrades older data
// step by step, and the decimal separator is checked last, in both directions.
void TFormatSettings::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  TFormatSettings& settings = *this;
  enums::EnumValue<TCurrencyFormat, 16> currencyFormat = settings.CurrencyFormat;
  ToFrom.tofromEnum(node, currencyFormat, "CurrencyFormat", enums::EnumValue<TCurrencyFormat, 16>(cfMinusValString));
  settings.CurrencyFormat = currencyFormat;
  ToFrom.tofromByte(node, settings.CurrencyDecimals, "CurrencyDecimals", 2);
  ToFrom.tofromString(node, settings.ThousandSeparator, "ThousandSeparator", "");
  ToFrom.tofromString(node, settings.FDecimalSeparator, "DecimalSeparator", ".");
  ToFrom.tofromString(node, settings.CurrencyString, "CurrencyString", "");
  ToFrom.tofromString(node, settings.DateFormat, "DateFormat", "");
  ToFrom.tofromString(node, settings.TimeFormat, "TimeFormat", "");
  ToFrom.tofromString(node, settings.FDurationFormat, "DurationFormat", "");
  ToFrom.tofromByte(node, settings.DurationElements, "DurationElements", 0);
  ToFrom.tofromString(node, settings.DateTimeSeparator, "DateTimeSeparator", " ");
  ToFrom.tofromString(node, settings.LocaleString, "LocaleString", "en-us");
  if (ToFrom.isLoading()) {
    std::string dateSeparator;
    std::string timeSeparator;
    if (ToFrom.excludesMajor(MajorNoSeparatorElements)) {
      ToFrom.tofromString(node, dateSeparator, "DateSeparator", "");
      ToFrom.tofromString(node, timeSeparator, "TimeSeparator", "");
      if (settings.ThousandSeparator.size() == 1 && settings.ThousandSeparator[0] == '\0') {
        settings.ThousandSeparator.clear();
      }
    }
    if (ToFrom.excludesMajor(MajorDateTimePatterns)) {
      if (dateSeparator.empty()) dateSeparator = "-";
      if (timeSeparator.empty()) timeSeparator = ":";
      // Only the first byte of the separator is used. This runs before the doubling below, so a
      // backslash brought in as separator is doubled with the rest.
      settings.DateFormat = ReplaceQuestionMarks(settings.DateFormat, dateSeparator.substr(0, 1));
      settings.TimeFormat = ReplaceQuestionMarks(settings.TimeFormat, timeSeparator.substr(0, 1));
    }
    // Older patterns held literal backslashes; the record in memory is only
    // changed on load, so saving under an old version never alters it.
    if (ToFrom.excludesMajor(MajorPatternEscapes)) {
      settings.DateFormat = DoubleBackslashes(settings.DateFormat);
      settings.TimeFormat = DoubleBackslashes(settings.TimeFormat);
    }
    // Has to run before the check below, or an older file with an empty separator would be
    // refused.
    if (ToFrom.excludesMajor(MajorThousandSeparatorNone) && settings.FDecimalSeparator.empty())
      settings.FDecimalSeparator = ".";
  }
  if (settings.FDecimalSeparator.empty()) throw lu::exception("Decimal separator cannot be empty.");
}

// The call order is the binary layout, and Hash digests the same bytes, so moving a field breaks
// the reading of existing streams and changes the hashes.
void tofromFormatSettingsStream(TFormatSettings& settings, const TLoadSave& ToFrom, TStream& stream) {
  int32_t currencyFormat = settings.CurrencyFormat;
  ToFrom.tofromBinary32(stream, currencyFormat);
  ToFrom.tofromBinary8(stream, settings.CurrencyDecimals);
  for (std::string* text : {&settings.ThousandSeparator, &settings.FDecimalSeparator, &settings.CurrencyString,
                            &settings.DateFormat, &settings.TimeFormat, &settings.FDurationFormat})
    ToFrom.tofromBinaryString(stream, *text);
  ToFrom.tofromBinary8(stream, settings.DurationElements);
  for (std::string* text : {&settings.DateTimeSeparator, &settings.LocaleString})
    ToFrom.tofromBinaryString(stream, *text);
  if (ToFrom.isLoading()) {
    // The number is checked before the cast, so an out-of-range value never lands in the
    // enumeration. The other fields are already overwritten by then, so an exception leaves the
    // record partly loaded.
    if (currencyFormat < cfStringMinusVal || currencyFormat > cfBracketsValSpaceString)
      throw lu::exception("Invalid currency format in stream: " + std::to_string(currencyFormat));
    settings.CurrencyFormat = static_cast<TCurrencyFormat>(currencyFormat);
  }
}

void TFormatSettings::WriteForHash(const TLoadSave& ToFrom, TStream& stream) const {
  TFormatSettings copy = *this;
  tofromFormatSettingsStream(copy, ToFrom, stream);
}

// Writes the fields under the application's current version, so records with equal fields hash
// alike whatever file version they were loaded from.
THash128 TFormatSettings::Hash() const {
  const TLoadSave toFrom(lseSaveBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
  THashStream stream;
  WriteForHash(toFrom, stream);
  return stream.Finalize();
}

// Absent elements get other values than ResetToStandard sets, for example csEuro instead of
// csDollar.
void TFormatSettingsManager::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  ToFrom.tofromBool(node, AutoDetect, "AutoDetect", false);
  ToFrom.tofromEnum(node, UserDecimalSeparator, "UserDecimalSeparator", TDecimalSeparator(decSepComma));
  ToFrom.tofromEnum(node, UserThousandSeparator, "UserThousandSeparator", TThousandSeparator(tsComma));
  ToFrom.tofromString(node, UserDateTimeSeparator, "UserDateTimeSeparator", " ");
  // Files before 63 had no tsNone.
  if (ToFrom.isLoading() && ToFrom.excludesMajor(MajorThousandSeparatorNone)) {
    // Older ordinals move up by one to make room for tsNone: 1 becomes 2. Saving must not shift,
    // since the value in memory already uses the new numbering.
    UserThousandSeparator = TThousandSeparator::FromInt(UserThousandSeparator.ToInt() + 1);
  }
  if (ToFrom.isSaving() || ToFrom.includesMajor(MajorDateTimePatterns)) {
    ToFrom.tofromString(node, UserTimeFormat, "UserTimeFormat", "h:nn[:ss[[.zzz]]]");
    ToFrom.tofromString(node, UserShortDateFormat, "UserShortDateFormat", "YYYY-M-D");
  } else {
    // Read as plain numbers: a value outside its table must be refused, not replaced by the default.
    int32_t dateSeparator = dsDash;
    int32_t timeSeparator = timeSepDot;
    int32_t layout = sdfYYYYsMMsDD;
    std::string custom;
    ToFrom.tofromInt(node, dateSeparator, "UserDateSeparator", dsDash);
    ToFrom.tofromInt(node, timeSeparator, "UserTimeSeparator", timeSepDot);
    ToFrom.tofromInt(node, layout, "UserShortDateFormat", sdfYYYYsMMsDD);
    ToFrom.tofromString(node, custom, "UserCustomShortDateFormat", "");
    // Checked before FromInt, so neither a negative number nor Count itself reaches the pattern
    // table.
    if (layout < 0 || layout >= TShortDateFormatBackComp::Count) {
      throw lu::exception("Invalid short date format in old file: " + std::to_string(layout));
    }
    if (layout == sdfCustom) {
      UserShortDateFormat = custom;
    } else {
      UserShortDateFormat =
          ReplaceQuestionMarks(ShortDateFormatPatterns.Lookup(TShortDateFormatBackComp::FromInt(layout)),
                               DateSeparatorTexts.Lookup(TDateSeparator::FromInt(dateSeparator)));
    }
    // The older form gives only a time separator, not a pattern: with ":" the result is
    // "h:mm[:ss[[.zzz]]]".
    UserTimeFormat =
        ReplaceQuestionMarks("h?mm[?ss[[.zzz]]]", TimeSeparatorTexts.Lookup(TTimeSeparator::FromInt(timeSeparator)));
  }
  ToFrom.tofromString(node, UserLocale, "UserLocale", "");
  ToFrom.tofromEnum(node, CurrencyString, "CurrencyString", TCurrencyString(csEuro));
}

}  // namespace DudizezAzevoz

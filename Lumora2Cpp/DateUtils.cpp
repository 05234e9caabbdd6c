/*
 * Turns dates into text and text into dates under a format string, and does a little calendar
 * arithmetic. Both directions share TokenizeDateFormat: FormatDateTime walks the tokens and
 * appends text, while TDateScanner walks them along the input, collects fields and encodes them at
 * the end. The wrappers that take settings pick a format and a language and pass them on. Bad
 * input is reported by lu::parse_error, which the Try functions turn into false. Two-digit years
 * are placed in the hundred years that begin fifty years before a reference year.
 */
#include "DateUtils.h"

#include "DateTokens.h"
#include "StringConvert.h"
#include "SysUtils.h"
#include "UAssert.h"
#include "UThreadUtils.h"
#include "lu/exception.h"

#include <QDate>
#include <QLocale>
#include <QString>

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <vector>

namespace DudizezAzevoz {

namespace DateTokens {
namespace {

// All lower case; a character has to pass through LowerAscii before it is compared.
constexpr std::array<char, 12> FormatLetters = {'w', 'y', 'm', 'd', 'h', 'n', 's', 'z', '[', ']', '{', '}'};

// Builds the texts of 0 to 99 once, so writing a number is a table lookup. The value 7 becomes
// "07" with TwoDigits and "7" without.
template <bool TwoDigits>
std::array<std::string, 100> MakeNumberTexts() {
  std::array<std::string, 100> texts;
  for (int i = 0; i < 100; ++i) {
    if (TwoDigits || i >= 10)
      texts[i] = {static_cast<char>('0' + i / 10), static_cast<char>('0' + i % 10)};
    else
      texts[i] = std::string(1, static_cast<char>('0' + i));
  }
  return texts;
}

// Both tables are filled during static initialization, so static initializers in other source
// files must not rely on them.
const std::array<std::string, 100> PlainNumberTexts = MakeNumberTexts<false>();
const std::array<std::string, 100> TwoDigitNumberTexts = MakeNumberTexts<true>();

}  // namespace

bool IsFormatLetter(char c) {
  for (char letter : FormatLetters)
    if (letter == c) return true;
  return false;
}

// Changes ASCII letters only and ignores the process locale, so the bytes of a UTF-8 sequence pass
// through unchanged.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string TokenText(uint32_t token) {
  if (IsLiteral(token)) return std::string(1, static_cast<char>(token));
  switch (token) {
    case EndToken:
      return {};
    case AmPmToken:
      return "ampm";
    case Hour12Token:
      return "h";
    case Hour12TwoDigitToken:
      return "hh";
  }
  // A run keeps its length in the upper bits and its letter in the low byte, so Run(3, 'y') gives
  // "yyy". The original letter case is lost.
  return std::string(token >> 8, static_cast<char>(token & 0xFF));
}

// The reference points into a static table and stays valid until the program ends. The range check
// also guards the index, since a negative value would turn into a huge size_t.
const std::string& PlainNumberText(int64_t value) {
  if (value < 0 || value > 99) throw lu::parse_error("not a 'valid' date");
  return PlainNumberTexts[static_cast<size_t>(value)];
}

const std::string& TwoDigitNumberText(int64_t value) {
  if (value < 0 || value > 99) throw lu::parse_error("not a 'valid' date");
  return TwoDigitNumberTexts[static_cast<size_t>(value)];
}

}  // namespace DateTokens

using namespace DateTokens;

namespace {

// The position i must not lie beyond the end of the format, or the unsigned subtraction wraps
// around.
bool StartsWithAmPm(std::string_view format, size_t i) {
  static constexpr std::string_view AmPm = "ampm";
  if (format.size() - i < AmPm.size()) return false;
  for (size_t k = 0; k < AmPm.size(); ++k)
    if (LowerAscii(format[i + k]) != AmPm[k]) return false;
  return true;
}

// Splits a date format into tokens, ending with EndToken.
std::vector<uint32_t> TokenizeDateFormat(std::string_view format) {
  std::vector<uint32_t> tokens;
  // Each token uses up at least one character, so this holds them all plus EndToken.
  tokens.reserve(format.size() + 1);
  // The letter of the latest run. Literals leave it alone, which is how the "m" in "hh:mm" still
  // finds the "h" before the colon.
  char lastRun = 0;
  bool inBraces = false;
  bool hasAmPm = false;
  size_t i = 0;
  while (i < format.size()) {
    const char c = format[i];
    if (inBraces) {
      if (c == '}') {
        tokens.push_back(Run(1, '}'));
        lastRun = '}';
        inBraces = false;
      } else {
        // Inside braces letters and backslashes are literals too; only the closing brace has a
        // meaning.
        tokens.push_back(static_cast<unsigned char>(c));
      }
      ++i;
      continue;
    }
    if (c == '\\') {
      // A backslash makes the next character a literal, so a format cannot end with one.
      if (i + 1 >= format.size()) throw lu::parse_error("not a valid date format");
      tokens.push_back(static_cast<unsigned char>(format[i + 1]));
      i += 2;
      continue;
    }
    const char lower = LowerAscii(c);
    // Tested before the format letters: otherwise "ampm" would split into a literal "a", a month,
    // a literal "p" and another month.
    if (lower == 'a' && StartsWithAmPm(format, i)) {
      tokens.push_back(AmPmToken);
      hasAmPm = true;
      i += 4;
      continue;
    }
    if (!IsFormatLetter(lower)) {
      // The cast keeps bytes above 127 below 256. A multi-byte character becomes one literal per
      // byte.
      tokens.push_back(static_cast<unsigned char>(c));
      ++i;
      continue;
    }
    if (lower == '{') {
      tokens.push_back(Run(1, '{'));
      lastRun = '{';
      inBraces = true;
      ++i;
      continue;
    }
    // Upper and lower case count as the same run, so "Yyyy" is one token of length four.
    size_t end = i + 1;
    while (end < format.size() && LowerAscii(format[end]) == lower) ++end;
    // An "m" run right after an hour run means minutes. In "hh:mm dd.mm" the first becomes "n" and
    // the second stays the month, because "n" and then "d" have replaced "h" as the last run.
    const char letter = (lower == 'm' && lastRun == 'h') ? 'n' : lower;
    tokens.push_back(Run(static_cast<uint32_t>(end - i), letter));
    lastRun = letter;
    i = end;
  }
  // Done after the whole format is read, so "ampm" switches the hours to the 12-hour clock whether
  // it stands before or after them.
  if (hasAmPm) {
    for (uint32_t& t : tokens) {
      if (t == Run(1, 'h'))
        t = Hour12Token;
      else if (t == Run(2, 'h'))
        t = Hour12TwoDigitToken;
    }
  }
  // A closing bracket run at the end has no effect on writing or reading and is dropped. Anywhere
  // else it stays and is refused as an invalid format.
  if (!tokens.empty()) {
    const uint32_t last = tokens.back();
    if (last == ']' || (!IsLiteral(last) && (last & 0xFF) == ']')) tokens.pop_back();
  }
  tokens.push_back(EndToken);
  return tokens;
}

[[noreturn]] void ThrowInvalidFormat(std::string_view format, uint32_t token) {
  throw lu::parse_error("Invalid date/time format string: " + std::string(format) + ". At " + TokenText(token));
}

std::string NameText(const QString& name) { return name.toStdString(); }

bool HasNonZeroDigitFrom(const std::string& text, size_t from) {
  for (size_t k = from; k < text.size(); ++k)
    if (text[k] >= '1' && text[k] <= '9') return true;
  return false;
}

}  // namespace

std::string FormatDateTime(TDateTime value, std::string_view format, std::string_view language) {
  int32_t year;
  uint16_t month, day, hour, minute, second, msec;
  DecodeDate(value, year, month, day);
  DecodeTime(value, hour, minute, second, msec);
  const std::vector<uint32_t> tokens = TokenizeDateFormat(format);
  // Looked up on first use, so a format of numbers alone never asks for the language.
  QLocale* locale = nullptr;
  auto Locale = [&]() {
    if (!locale) locale = LocaleByName(language);
    return locale;
  };

  std::string out;
  out.reserve(format.size() + 4);
  // Lengths of the output at each "[[", from where the text may be cut off again.
  std::vector<size_t> droppableTails;
  for (const uint32_t token : tokens) {
    if (IsLiteral(token)) {
      out += static_cast<char>(token);
      continue;
    }
    switch (token) {
      case EndToken:
        break;
      case AmPmToken:
        out += NameText(hour > 11 ? Locale()->pmText() : Locale()->amText());
        break;
      case Hour12Token:
        // Maps 0 to 12, 13 to 1 and 12 to 12.
        out += PlainNumberText((hour + 11) % 12 + 1);
        break;
      case Hour12TwoDigitToken:
        out += TwoDigitNumberText((hour + 11) % 12 + 1);
        break;
      case Run(1, 'd'):
        out += PlainNumberText(day);
        break;
      case Run(2, 'd'):
        out += TwoDigitNumberText(day);
        break;
      case Run(3, 'd'):
        out += NameText(Locale()->dayName(DayOfTheWeek(value), QLocale::ShortFormat));
        break;
      case Run(4, 'd'):
        out += NameText(Locale()->dayName(DayOfTheWeek(value), QLocale::LongFormat));
        break;
      case Run(1, 'm'):
        out += PlainNumberText(month);
        break;
      case Run(2, 'm'):
        out += TwoDigitNumberText(month);
        break;
      case Run(3, 'm'):
        out += NameText(Locale()->monthName(month, QLocale::ShortFormat));
        break;
      case Run(4, 'm'):
        out += NameText(Locale()->monthName(month, QLocale::LongFormat));
        break;
      case Run(2, 'y'):
        if (year < 0) throw lu::parse_error("not a 'valid' date");
        out += TwoDigitNumberText(year % 100);
        break;
      case Run(4, 'y'):
        // Replaces the whole result, including what has been written so far, instead of showing a
        // partial date.
        if (year < 0 || year > 9999) return std::string(UnableToDisplayDateText);
        // Written as two pairs, so the year 7 comes out as "0007".
        out += TwoDigitNumberText(year / 100);
        out += TwoDigitNumberText(year % 100);
        break;
      case Run(1, 'h'):
        out += PlainNumberText(hour);
        break;
      case Run(2, 'h'):
        out += TwoDigitNumberText(hour);
        break;
      case Run(1, 'n'):
        out += PlainNumberText(minute);
        break;
      case Run(2, 'n'):
        out += TwoDigitNumberText(minute);
        break;
      case Run(1, 's'):
        out += PlainNumberText(second);
        break;
      case Run(2, 's'):
        out += TwoDigitNumberText(second);
        break;
      case Run(1, 'z'):
        out += IntToStr(msec);
        break;
      case Run(3, 'z'):
        out += IntToStrPadded(msec, 3);
        break;
      case Run(1, 'w'):
        out += PlainNumberText(WeekOfTheYear(value));
        break;
      case Run(2, 'w'):
        out += TwoDigitNumberText(WeekOfTheYear(value));
        break;
      // A single bracket matters for reading only, where the text may end at it.
      case Run(1, '['):
        break;
      case Run(2, '['):
        droppableTails.push_back(out.size());
        break;
      // Reached by runs without a case of their own, such as "yyy" or "hhh".
      default:
        ThrowInvalidFormat(format, token);
    }
  }
  // The positions ascend, so the first tail without a digit from 1 to 9 is the longest cut, and
  // later ones lie inside it. With "hh:nn[[:ss[[.zzz]" the time 10:05:00.000 gives "10:05", while
  // 10:05:07.000 gives "10:05:07".
  for (const size_t tail : droppableTails) {
    if (!HasNonZeroDigitFrom(out, tail)) {
      out.resize(tail);
      break;
    }
  }
  return out;
}

namespace {

// Reads a text token by token; every failure throws lu::parse_error.
class TDateScanner {
 public:
  // Keeps views, not copies, so the three texts must outlive the scanner. One scanner serves for
  // one Scan, because position and fields are not reset.
  TDateScanner(std::string_view text, std::string_view format, std::string_view language)
      : FText(text), FFormat(format), FLanguage(language) {}

  TDateTime Scan() {
    const std::vector<uint32_t> tokens = TokenizeDateFormat(FFormat);
    for (const uint32_t token : tokens) {
      // Blanks may stand before each token except a literal space, which has to find its own
      // blank. As EndToken skips them too, trailing blanks are accepted.
      if (token != ' ') SkipBlanks();
      if (!ScanToken(token)) break;
    }
    // The format is used up here, or the text ended at a bracket; text that remains is an error,
    // not ignored.
    if (FPos < FText.size()) throw lu::parse_error("unparsed characters: " + std::string(FText.substr(FPos)));
    return Result();
  }

 private:
  void SkipBlanks() {
    while (FPos < FText.size() && (FText[FPos] == ' ' || FText[FPos] == '\t')) ++FPos;
  }

  QLocale* Locale() {
    if (!FLocale) FLocale = LocaleByName(FLanguage);
    return FLocale;
  }

  // Up to maxDigits digits, converted by StrToInt32 (none throws its message).
  int32_t Digits(size_t maxDigits) {
    size_t end = FPos;
    while (end < FText.size() && end - FPos < maxDigits && FText[end] >= '0' && FText[end] <= '9') ++end;
    return Take(end - FPos);
  }

  // Exactly count characters, converted by StrToInt32.
  int32_t Fixed(size_t count) {
    // FPos never passes the end of the text, so the subtraction cannot wrap. The characters are
    // not checked to be digits here, so "-5" can come through as a negative number, and Result has
    // to test the ranges.
    if (FText.size() - FPos < count) throw lu::parse_error("parse error");
    return Take(count);
  }

  int32_t Take(size_t count) {
    const int32_t value = StrToInt32(FText.substr(FPos, count));
    FPos += count;
    return value;
  }

  // Reads the digits as a fraction of a second: "5" gives 500 and "05" gives 50. Digits after the
  // third are consumed but dropped, so "1239" gives 123. A single "z" in the format goes through
  // Digits instead and reads "5" as 5.
  int32_t Milliseconds() {
    size_t end = FPos;
    while (end < FText.size() && FText[end] >= '0' && FText[end] <= '9') ++end;
    const size_t used = std::min<size_t>(end - FPos, 3);
    int32_t value = StrToInt32(FText.substr(FPos, used));
    for (size_t k = used; k < 3; ++k) value *= 10;
    FPos = end;
    return value;
  }

  // Length in bytes of the name when the text continues with it, letter case
  // ignored; 0 otherwise.
  size_t MatchAt(const QString& name) const {
    const QByteArray bytes = name.toUtf8();
    // An empty name counts as no match; otherwise it would match everywhere without consuming
    // anything.
    if (bytes.isEmpty() || FText.size() - FPos < static_cast<size_t>(bytes.size())) return 0;
    const QString candidate = QString::fromUtf8(FText.data() + FPos, bytes.size());
    return candidate.compare(name, Qt::CaseInsensitive) == 0 ? static_cast<size_t>(bytes.size()) : 0;
  }

  // The index (from 1) of the first matching name, or -1; consumes the match.
  template <typename NameOf>
  int32_t Name(int32_t count, NameOf nameOf) {
    // The first match wins, even if a later name would match more of the text. Without a match the
    // position stays, and the field keeps the value for unread.
    for (int32_t k = 1; k <= count; ++k) {
      if (const size_t length = MatchAt(nameOf(k))) {
        FPos += length;
        return k;
      }
    }
    return -1;
  }

  // Corrects the hour already read, so the hour has to come before the marker in the format. 12 am
  // becomes 0, 12 pm goes through 0 to 12, and 1 pm becomes 13.
  void AmPm() {
    if (const size_t length = MatchAt(Locale()->amText())) {
      FPos += length;
      if (FHour == 12) FHour = 0;
    } else if (const size_t pmLength = MatchAt(Locale()->pmText())) {
      FPos += pmLength;
      if (FHour == 12) FHour = 0;
      FHour += 12;
    } else {
      throw lu::parse_error("invalid ampm token: " + std::string(FText.substr(FPos)));
    }
  }

  // False when the rest of the format is to be skipped.
  bool ScanToken(uint32_t token) {
    if (IsLiteral(token)) {
      // Literals are compared byte by byte and, unlike names, with regard to letter case.
      if (FPos >= FText.size() || static_cast<unsigned char>(FText[FPos]) != token)
        throw lu::parse_error("literal not found: " + TokenText(token));
      ++FPos;
      return true;
    }
    switch (token) {
      case EndToken:
        break;
      case AmPmToken:
        AmPm();
        break;
      case Run(1, 'd'):
        FDay = Digits(2);
        break;
      case Run(2, 'd'):
        FDay = Fixed(2);
        break;
      case Run(3, 'd'):
        FWeekday = Name(7, [&](int k) { return Locale()->dayName(k, QLocale::ShortFormat); });
        break;
      case Run(4, 'd'):
        FWeekday = Name(7, [&](int k) { return Locale()->dayName(k, QLocale::LongFormat); });
        break;
      case Run(1, 'm'):
        FMonth = Digits(2);
        break;
      case Run(2, 'm'):
        FMonth = Fixed(2);
        break;
      case Run(3, 'm'):
        FMonth = Name(12, [&](int k) { return Locale()->monthName(k, QLocale::ShortFormat); });
        break;
      case Run(4, 'm'):
        FMonth = Name(12, [&](int k) { return Locale()->monthName(k, QLocale::LongFormat); });
        break;
      case Run(2, 'y'):
        FYear2 = Fixed(2);
        break;
      case Run(4, 'y'):
        FYear4 = Fixed(4);
        break;
      case Run(1, 'h'):
      case Hour12Token:
        FHour = Digits(2);
        break;
      case Run(2, 'h'):
      case Hour12TwoDigitToken:
        FHour = Fixed(2);
        break;
      case Run(1, 'n'):
        FMin = Digits(2);
        break;
      case Run(2, 'n'):
        FMin = Fixed(2);
        break;
      case Run(1, 's'):
        FSec = Digits(2);
        break;
      case Run(2, 's'):
        FSec = Fixed(2);
        break;
      case Run(1, 'z'):
        FMSec = Digits(3);
        break;
      case Run(3, 'z'):
        FMSec = Milliseconds();
        break;
      case Run(1, '['):
      case Run(2, '['):
        // A bracket marks a place where the text may end. The fields after it keep their defaults,
        // so "hh:nn[:ss]" reads "10:05" with zero seconds.
        if (FPos >= FText.size()) return false;
        break;
      default:
        ThrowInvalidFormat(FFormat, token);
    }
    return true;
  }

  // Has to be checked before the casts to uint16_t, which would turn -1 into 65535.
  static bool Fits16(int64_t v) { return v >= 0 && v <= 0xFFFF; }

  TDateTime Result() const {
    // A negative two-digit year in the text ("-5") is refused with the date below, not reported as a
    // broken invariant of ExpandTwoDigitYear.
    const int32_t year = FYear2 >= 0 ? ExpandTwoDigitYear(FYear2) : FYear4;
    TDateTime result = 0.0;
    // A text without any date field keeps day zero, so a pure time is a valid result.
    if (year != -1 || FMonth != -1 || FDay != -1) {
      // Each of the three fields is required; an unread year is not a year.
      if (!Fits16(year) || !Fits16(FMonth) || !Fits16(FDay) ||
          !TryEncodeDate(static_cast<uint16_t>(year), static_cast<uint16_t>(FMonth), static_cast<uint16_t>(FDay),
                         result))
        throw lu::parse_error("invalid EncodeDate");
    }
    // A weekday that was read must agree with the date. The index of the name counts from 1, which
    // is Monday in QLocale, and DayOfTheWeek must count alike.
    if (FWeekday != -1 && FWeekday != DayOfTheWeek(result)) throw lu::parse_error("Error");
    // With all four at zero there is nothing to add: midnight and a missing time give the same
    // value.
    if (FHour != 0 || FMin != 0 || FSec != 0 || FMSec != 0) {
      TDateTime time;
      if (!Fits16(FHour) || !Fits16(FMin) || !Fits16(FSec) || !Fits16(FMSec) ||
          !TryEncodeTime(static_cast<uint16_t>(FHour), static_cast<uint16_t>(FMin), static_cast<uint16_t>(FSec),
                         static_cast<uint16_t>(FMSec), time))
        throw lu::parse_error("invalid EncodeTime");
      result = result + time;
    }
    return result;
  }

  std::string_view FText, FFormat, FLanguage;
  QLocale* FLocale = nullptr;
  size_t FPos = 0;
  // Here -1 means "not read". The time fields below start at zero instead, because a missing time
  // means midnight.
  int32_t FYear4 = -1, FYear2 = -1, FMonth = -1, FDay = -1, FWeekday = -1;
  int32_t FHour = 0, FMin = 0, FSec = 0, FMSec = 0;
};

}  // namespace

TDateTime ScanDateTime(std::string_view text, std::string_view format, std::string_view language) {
  return TDateScanner(text, format, language).Scan();
}

// On failure result keeps its old value, because the assignment comes after a complete scan.
bool TryScanDateTime(std::string_view text, TDateTime& result, std::string_view format, std::string_view language) {
  try {
    result = ScanDateTime(text, format, language);
    return true;
  } catch (const lu::AssertionFailure&) {
    // A broken invariant is reported, not taken for bad input.
    throw;
  } catch (const std::exception&) {
    return false;
  }
}

std::string DateTimeToStr(TDateTime value, const TFormatSettings& settings) {
  return FormatDateTime(value, settings.DateTimeFormat(), settings.LanguageOrDefault());
}

std::string DateToStr(TDateTime value, const TFormatSettings& settings) {
  return FormatDateTime(value, settings.DateFormat, settings.LanguageOrDefault());
}

std::string TimeToStr(TDateTime value, const TFormatSettings& settings) {
  return FormatDateTime(value, settings.TimeFormat, settings.LanguageOrDefault());
}

TDateTime StrToDate(std::string_view text, const TFormatSettings& settings) {
  return ScanDateTime(text, settings.DateFormat, settings.LanguageOrDefault());
}

bool TryStrToDate(std::string_view text, TDateTime& result, const TFormatSettings& settings) {
  return TryScanDateTime(text, result, settings.DateFormat, settings.LanguageOrDefault());
}

bool TryStrToTime(std::string_view text, TDateTime& result, const TFormatSettings& settings) {
  return TryScanDateTime(text, result, settings.TimeFormat, settings.LanguageOrDefault());
}

bool TryStrToDateTime(std::string_view text, TDateTime& result, const TFormatSettings& settings) {
  return TryScanDateTime(text, result, settings.DateTimeFormat(), settings.LanguageOrDefault());
}

// Uses StandardFormatSettings, where the functions above take the caller's settings.
TDateTime StrToDateTime(std::string_view text) {
  return ScanDateTime(text, StandardFormatSettings.DateTimeFormat(), StandardFormatSettings.LanguageOrDefault());
}

// The window moves with the current date, so the same text can give another century in a later
// year.
int32_t ExpandTwoDigitYear(int32_t twoDigitYear) {
  return ExpandTwoDigitYear(twoDigitYear, QDate::currentDate().year());
}

int32_t ExpandTwoDigitYear(int32_t twoDigitYear, int32_t referenceYear) {
  LU_ASSERT_AT(twoDigitYear >= 0 && twoDigitYear <= 99, 817, "");
  // The result lies between first and first + 99. With reference year 2024, first is 1974: 74
  // gives 1974, while 73 gives 1973, which is too early and becomes 2073.
  const int32_t first = referenceYear - 50;
  // The doubled remainder rounds down to the century even when first is negative, where % alone
  // would give a negative rest.
  int32_t year = first - ((first % 100) + 100) % 100 + twoDigitYear;
  if (year < first) year += 100;
  return year;
}

std::string IntToStrPadded(int64_t value, int width) {
  const std::string digits = IntToStr(value);
  // A number that is too long is refused rather than cut: width 3 turns 7 into "007" but throws
  // for 1000. The max keeps a negative width from becoming a huge size_t.
  if (digits.size() > static_cast<size_t>(std::max(width, 0))) throw lu::parse_error("not a 'valid' date");
  return std::string(static_cast<size_t>(width) - digits.size(), '0') + digits;
}

// The value counts in days, so 36 hours add 1.5.
TDateTime IncHour(TDateTime value, int32_t hours) { return value.Val() + hours / 24.0; }

// Works on the day as a zone-free reading, so a month step that lands in a daylight-saving gap of the
// local zone keeps its time of day. Every day that 64-bit milliseconds can hold is a date of the toolkit.
TDateTime IncMonth(TDateTime value, int32_t months) {
  // Counts milliseconds from the Unix epoch; rounding removes the small errors of the day
  // fraction.
  const double ms = std::round((value.Val() - static_cast<double>(UnixDateDelta)) * MSecsPerDay);
  // Milliseconds beyond 64 bits (infinities and NaN among them) have no defined conversion.
  constexpr double MSecsBound = 9223372036854775808.0;
  // Written as a negated range so that NaN, for which both comparisons are false, is refused too.
  // The upper bound is excluded because 2 to the power of 63 itself no longer fits.
  if (!(ms >= -MSecsBound && ms < MSecsBound)) throw lu::parse_error("IncMonth: the value lies outside the calendar.");
  const auto whole = static_cast<int64_t>(ms);
  int64_t day = whole / MSecsPerDay;
  int64_t timeOfDay = whole % MSecsPerDay;
  // Integer division rounds toward zero. One millisecond before the epoch first gives day 0 with
  // rest -1, and this turns it into day -1 with the last millisecond of that day.
  if (timeOfDay < 0) {
    timeOfDay += MSecsPerDay;
    --day;
  }
  // Four hundred years are always 146097 days, so whole cycles move the day directly and only the rest
  // goes through the toolkit, whose month sum would overflow near the 32-bit limit.
  constexpr int32_t CycleMonths = 4800;
  // 400 times 365 days plus 97 leap days.
  constexpr int64_t CycleDays = 146097;
  // Quotient and remainder share the sign of months: 5000 becomes one cycle plus 200 months, and
  // -4801 one cycle back plus one month back. addMonths moves to the last day of a shorter month,
  // so January 31 plus one month ends in February.
  const QDate date = QDate::fromJulianDay(day + UnixEpochJulianDay + int64_t{months / CycleMonths} * CycleDays)
                         .addMonths(months % CycleMonths);
  const int64_t newDay = date.toJulianDay() - UnixEpochJulianDay;
  // In doubles: a far date's milliseconds may not fit 64 bits any more.
  return (static_cast<double>(newDay) * MSecsPerDay + static_cast<double>(timeOfDay)) / MSecsPerDay +
         static_cast<double>(UnixDateDelta);
}

}  // namespace DudizezAzevoz

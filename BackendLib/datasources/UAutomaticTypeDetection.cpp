#include "datasources/UAutomaticTypeDetection.h"

#include "DateUtils.h"
#include "StringConvert.h"
#include "UEnumTables.h"
#include "lu/fmix64.h"
#include "lu/on_leave.h"
#include "model/UFormatSettingsManager.h"
#include "storage/arrays/UMemoryMappedFile.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <limits>

namespace DudizezAzevoz {

namespace {

constexpr uint64_t MaxSamples = 50;
// Longer values count as samples in the type decision but pass no test.
constexpr size_t MaxTestedLength = 30;
constexpr double TypeShare = 0.6;
constexpr std::string_view TimePattern = "h?mm[?ss[[.zzz]]]";

constexpr size_t PatternCount = TShortDateFormatBackComp::Count;
constexpr size_t DateSeparatorCount = TDateSeparator::Count;
constexpr size_t TimeSeparatorCount = TTimeSeparator::Count;
constexpr size_t LocaleCount = 2;

// The bytes that date and time formats use as separators; a text must hold at least as many of each
// as a format reads outside its optional parts.
constexpr std::array<char, 5> SeparatorBytes = {'/', '-', '.', ':', ' '};

int SeparatorIndex(char c) {
  for (size_t k = 0; k < SeparatorBytes.size(); ++k)
    if (SeparatorBytes[k] == c) return static_cast<int>(k);
  return -1;
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsFormatLetter(char lower) {
  static constexpr std::string_view Letters = "wymdhnsz[]{}";
  return Letters.find(lower) != std::string_view::npos;
}

// What a text must hold before a date-time format can read it. The scanner consumes digits (and a
// "-" as a sign) through its number fields, blanks and tabs before fields, each literal byte of the
// format only where it stands, and letters only through month and day names; so a text that lacks
// a mandatory separator, or holds a byte none of these can take, fails without being scanned.
struct TFormatNeeds {
  std::array<uint8_t, SeparatorBytes.size()> Separators{};
  // The format reads month or day names: the text needs as many letters as the shortest name has.
  bool Names = false;
  // Names or a literal outside the separators: any byte may be consumed.
  bool AnyByte = false;
  // Escapes, braces or am/pm, which this analysis does not follow: always scanned.
  bool Unknown = false;
};

// Follows the date format tokenizer for the plain letters, runs, optional parts and literals that
// the candidate formats use; anything else marks the format unknown.
TFormatNeeds AnalyzeFormat(std::string_view format) {
  TFormatNeeds needs;
  bool optional = false;
  char lastRun = 0;
  size_t i = 0;
  while (i < format.size()) {
    const char c = format[i];
    const char lower = LowerAscii(c);
    if (c == '\\' || lower == '{' || lower == '}' || lower == 'a' || c == '"' || c == '\'') {
      needs.Unknown = true;
      return needs;
    }
    if (!IsFormatLetter(lower)) {
      const int k = SeparatorIndex(c);
      if (k < 0)
        needs.AnyByte = true;
      else if (!optional)
        ++needs.Separators[static_cast<size_t>(k)];
      ++i;
      continue;
    }
    size_t end = i + 1;
    while (end < format.size() && LowerAscii(format[end]) == lower) ++end;
    if (lower == '[') optional = true;
    // As in the tokenizer, "m" right after an hour field is minutes.
    const char letter = (lower == 'm' && lastRun == 'h') ? 'n' : lower;
    if ((letter == 'm' || letter == 'd') && end - i >= 3) {
      needs.AnyByte = true;
      if (!optional) needs.Names = true;
    }
    lastRun = letter;
    i = end;
  }
  return needs;
}

// The bytes of one value that decide whether a format could read it.
struct TTextProfile {
  explicit TTextProfile(std::string_view text) {
    for (const char c : text) {
      const int k = SeparatorIndex(c);
      if (k >= 0) {
        if (Separators[static_cast<size_t>(k)] < 255) ++Separators[static_cast<size_t>(k)];
      } else if (!((c >= '0' && c <= '9') || c == '\t')) {
        HasOther = true;
        const auto u = static_cast<unsigned char>(c);
        // A name matches without letter case, a letter possibly through a character outside ASCII:
        // the bytes that can stand for letters are at least as many as the letters they stand for.
        if ((((u | 0x20) >= 'a' && (u | 0x20) <= 'z') || u >= 0x80) && Letters < 255) ++Letters;
      }
    }
  }

  // nameLetters: the fewest letters of a month or day name in the language read with.
  bool CanRead(const TFormatNeeds& needs, int nameLetters = 1) const {
    if (needs.Unknown) return true;
    for (size_t k = 0; k < Separators.size(); ++k)
      if (Separators[k] < needs.Separators[k]) return false;
    if (needs.Names && Letters < nameLetters) return false;
    return needs.AnyByte || !HasOther;
  }

  std::array<uint8_t, SeparatorBytes.size()> Separators{};
  bool HasOther = false;
  int Letters = 0;
};

// The scanner reads names under the locale that the language text gives, as here.
int FewestNameLetters(const std::string& language) {
  const QLocale locale(QString::fromUtf8(language.data(), static_cast<int>(language.size())));
  int fewest = std::numeric_limits<int>::max();
  auto consider = [&fewest](const QString& name) {
    fewest = std::min<int>(
        fewest, static_cast<int>(std::count_if(name.begin(), name.end(), [](QChar ch) { return ch.isLetter(); })));
  };
  for (const QLocale::FormatType form : {QLocale::ShortFormat, QLocale::LongFormat}) {
    for (int month = 1; month <= 12; ++month) consider(locale.monthName(month, form));
    for (int day = 1; day <= 7; ++day) consider(locale.dayName(day, form));
  }
  return fewest;
}

// Whether a number reading could succeed: the fixed-point form takes digits, a sign and the
// separators, the exponent form also "e", "E" and "+", and "nan(...)" besides.
bool CouldBeNumber(std::string_view text) {
  for (const char c : text) {
    if ((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == ',' || c == ' ' || c == 'e' || c == 'E')
      continue;
    for (size_t k = 0; k + 3 <= text.size(); ++k)
      if (LowerAscii(text[k]) == 'n' && LowerAscii(text[k + 1]) == 'a' && LowerAscii(text[k + 2]) == 'n') return true;
    return false;
  }
  return true;
}

struct TCandidate {
  std::string Text;
  TFormatNeeds Needs;
};

TCandidate MakeCandidate(std::string text) {
  TCandidate c;
  c.Needs = AnalyzeFormat(text);
  c.Text = std::move(text);
  return c;
}

// The candidate formats, built once: the date patterns with each date separator (a plain pattern
// the same under every separator), the time pattern with each time separator, and their joins with
// the start settings' date-time separator, which no test changes.
struct TCandidates {
  TCandidates() {
    DateTimeSeparator = NewApplicationFormatSettings.DateTimeSeparator;
    for (size_t l = 0; l < LocaleCount; ++l) NameLetters[l] = FewestNameLetters(Locales[l]);
    for (size_t u = 0; u < TimeSeparatorCount; ++u)
      Times[u] = MakeCandidate(ReplaceQuestionMarks(
          std::string(TimePattern), TimeSeparatorTexts.Lookup(TTimeSeparator::FromInt(static_cast<int64_t>(u)))));
    for (size_t p = 0; p < PatternCount; ++p) {
      const std::string& pattern =
          ShortDateFormatPatterns.Lookup(TShortDateFormatBackComp::FromInt(static_cast<int64_t>(p)));
      Plain[p] = pattern.find('?') == std::string::npos;
      for (size_t s = 0; s < DateSeparatorCount; ++s) {
        const std::string date =
            ReplaceQuestionMarks(pattern, DateSeparatorTexts.Lookup(TDateSeparator::FromInt(static_cast<int64_t>(s))));
        Dates[p][s] = MakeCandidate(date);
        for (size_t u = 0; u < TimeSeparatorCount; ++u)
          DateTimes[p][s][u] = MakeCandidate(date + DateTimeSeparator + Times[u].Text);
      }
    }
  }

  std::array<std::string, LocaleCount> Locales = {"en-us", "nl-nl"};
  // Per locale, the fewest letters of any month or day name that a format can read.
  std::array<int, LocaleCount> NameLetters{};
  std::string DateTimeSeparator;
  std::array<bool, PatternCount> Plain{};
  std::array<std::array<TCandidate, DateSeparatorCount>, PatternCount> Dates;
  std::array<TCandidate, TimeSeparatorCount> Times;
  std::array<std::array<std::array<TCandidate, TimeSeparatorCount>, DateSeparatorCount>, PatternCount> DateTimes;
};

// Built on first use: the tables it reads are themselves built before main.
const TCandidates& Candidates() {
  static const TCandidates candidates;
  return candidates;
}

// The settings every detection starts from: the defaults but for a currency layout of 2, "$", ","
// as decimal and "." as thousand separator, "d-M-yyyy" and "h:nn[:ss[[.zzz]]]"; the new
// application's formats are exactly these.
const TFormatSettings& StartSettings() { return NewApplicationFormatSettings; }

// Which distinct values are examined: at most 50, spread evenly over the list.
struct TSample {
  explicit TSample(uint64_t count)
      : N(count), Step(std::max<uint64_t>(count / MaxSamples, 1)), Size(std::min(count, MaxSamples)) {}
  uint64_t Position(uint64_t k) const { return (k * Step) % N; }

  uint64_t N, Step, Size;
};

// Reads a value with w's date-time format (date format, date-time separator, time format). The
// joined candidate serves when w was joined as it was; else the format is built in formatText. A
// profile given skips the reading when the value lacks what the format needs.
bool ReadDateTime(std::string_view value, const TFormatSettings& w, const TCandidate* joined,
                  const TTextProfile* profile, int nameLetters, std::string& formatText) {
  TDateTime out;
  if (!joined || w.DateTimeSeparator != Candidates().DateTimeSeparator) {
    formatText.assign(w.DateFormat).append(w.DateTimeSeparator).append(w.TimeFormat);
    if (profile && !profile->CanRead(AnalyzeFormat(formatText), nameLetters)) return false;
    return TryScanDateTime(value, out, formatText, w.LanguageOrDefault());
  }
  if (profile && !profile->CanRead(joined->Needs, nameLetters)) return false;
  return TryScanDateTime(value, out, joined->Text, w.LanguageOrDefault());
}

std::string_view TrimView(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 32) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32) text.remove_suffix(1);
  return text;
}

// The position of a text in an enumeration's table of texts, or 0 when it has none.
template <class E, class Table>
E PositionOf(const Table& texts, const std::string& text) {
  for (int64_t k = 0; k < E::Count; ++k)
    if (texts.Lookup(E::FromInt(k)) == text) return E::FromInt(k);
  return E::FromInt(0);
}

}  // namespace

size_t TFormatSettingsFieldHash::operator()(const TFormatSettings& s) const noexcept {
  const std::hash<std::string_view> text;
  uint64_t h = static_cast<uint64_t>(s.CurrencyFormat) << 16 | uint64_t{s.CurrencyDecimals} << 8 | s.DurationElements;
  for (const std::string* field :
       {&s.ThousandSeparator, &s.FDecimalSeparator, &s.DateTimeSeparator, &s.ArgSeparator, &s.CurrencyString,
        &s.DateFormat, &s.TimeFormat, &s.FDurationFormat, &s.LocaleString})
    h = lu::fmix64(h + 0x9e3779b97f4a7c15ULL + text(*field));
  return static_cast<size_t>(h);
}

TAutomaticTypeDetection::TAutomaticTypeDetection(bool exactShortcuts) : FExactShortcuts(exactShortcuts) {}

bool TAutomaticTypeDetection::CountAndContinue(const TFormatSettings& w) {
  if (FDecidingType) return false;
  auto [it, added] = FFormatCounts.try_emplace(w);
  if (added) it->second.FirstCounted = static_cast<int32_t>(FFormatCounts.size()) - 1;
  ++it->second.Count;
  return true;
}

bool TAutomaticTypeDetection::TestInteger(std::string_view value, TFormatSettings& w) {
  bool any = false;
  for (int64_t t = 0; t < TThousandSeparator::Count; ++t) {
    const std::string& thousand = ThousandSeparatorTexts.Lookup(TThousandSeparator::FromInt(t));
    w.ThousandSeparator = thousand;
    int64_t out;
    if (TryStrToInt64(value, out, thousand)) {
      any = true;
      if (!CountAndContinue(w)) return true;
    }
  }
  return any;
}

bool TAutomaticTypeDetection::TestDouble(std::string_view value, TFormatSettings& w) {
  const bool couldRead = !FExactShortcuts || CouldBeNumber(value);
  bool any = false;
  for (int64_t d = 0; d < TDecimalSeparator::Count; ++d) {
    const std::string& decimal = DecimalSeparatorTexts.Lookup(TDecimalSeparator::FromInt(d));
    for (int64_t t = 0; t < TThousandSeparator::Count; ++t) {
      const std::string& thousand = ThousandSeparatorTexts.Lookup(TThousandSeparator::FromInt(t));
      if (thousand == decimal) continue;
      w.ThousandSeparator = thousand;
      w.DecimalSeparator() = decimal;
      double out;
      if (couldRead && TryStrToFloatSep(value, out, decimal, thousand)) {
        any = true;
        if (!CountAndContinue(w)) return true;
      }
    }
  }
  return any;
}

bool TAutomaticTypeDetection::TestDateTime(std::string_view value, TFormatSettings& w, bool plainPatterns) {
  if (value.size() <= 7) return false;
  const TCandidates& c = Candidates();
  const TTextProfile profile(value);
  const TTextProfile* filter = FExactShortcuts ? &profile : nullptr;
  bool any = false;
  for (size_t l = 0; l < LocaleCount; ++l) {
    w.LocaleString = c.Locales[l];
    for (size_t p = 0; p < PatternCount; ++p) {
      if (c.Plain[p]) {
        if (!plainPatterns) continue;
        // The time format stays as the patterns before left it.
        w.DateFormat = c.Dates[p][0].Text;
        if (ReadDateTime(value, w, nullptr, filter, c.NameLetters[l], FFormatText)) {
          any = true;
          if (!CountAndContinue(w)) return true;
        }
        continue;
      }
      for (size_t s = 0; s < DateSeparatorCount; ++s) {
        w.DateFormat = c.Dates[p][s].Text;
        for (size_t u = 0; u < TimeSeparatorCount; ++u) {
          w.TimeFormat = c.Times[u].Text;
          if (ReadDateTime(value, w, &c.DateTimes[p][s][u], filter, c.NameLetters[l], FFormatText)) {
            any = true;
            if (!CountAndContinue(w)) return true;
          }
        }
      }
    }
  }
  return any;
}

bool TAutomaticTypeDetection::TestDate(std::string_view value, TFormatSettings& w, bool plainPatterns) {
  if (value.size() <= 3) return false;
  const TCandidates& c = Candidates();
  const TTextProfile profile(value);
  bool any = false;
  for (size_t l = 0; l < LocaleCount; ++l) {
    w.LocaleString = c.Locales[l];
    for (size_t p = 0; p < PatternCount; ++p) {
      if (c.Plain[p] && !plainPatterns) continue;
      const size_t separators = c.Plain[p] ? 1 : DateSeparatorCount;
      for (size_t s = 0; s < separators; ++s) {
        const TCandidate& format = c.Dates[p][s];
        w.DateFormat = format.Text;
        if (FExactShortcuts && !profile.CanRead(format.Needs, c.NameLetters[l])) continue;
        TDateTime out;
        if (TryStrToDate(value, out, w)) {
          any = true;
          if (!CountAndContinue(w)) return true;
        }
      }
    }
  }
  return any;
}

bool TAutomaticTypeDetection::TestTime(std::string_view value, TFormatSettings& w) {
  const TCandidates& c = Candidates();
  const TTextProfile profile(value);
  bool any = false;
  for (const TCandidate& format : c.Times) {
    w.TimeFormat = format.Text;
    if (FExactShortcuts && !profile.CanRead(format.Needs)) continue;
    TDateTime out;
    if (TryStrToTime(value, out, w)) {
      any = true;
      if (!CountAndContinue(w)) return true;
    }
  }
  return any;
}

bool TAutomaticTypeDetection::TestPercentage(std::string_view value, TFormatSettings& w) {
  if (value.empty() || value.back() != '%') return false;
  value.remove_suffix(1);
  return TestDouble(value, w);
}

bool TAutomaticTypeDetection::TestCurrency(std::string_view value, TFormatSettings& w) {
  const std::string* symbol = nullptr;
  size_t at = std::string_view::npos;
  for (int64_t k = TCurrencyString::Count - 1; k >= 0 && !symbol; --k) {
    const std::string& text = CurrencyStringTexts.Lookup(TCurrencyString::FromInt(k));
    at = value.find(text);
    if (at != std::string_view::npos) symbol = &text;
  }
  if (!symbol) return false;
  w.CurrencyString = *symbol;
  FValueCopy.assign(value);
  std::fill_n(FValueCopy.begin() + static_cast<std::ptrdiff_t>(at), symbol->size(), ' ');
  // The sign is dropped for the test; a second one makes the value no amount.
  const size_t minus = FValueCopy.find('-');
  if (minus != std::string::npos) {
    FValueCopy[minus] = ' ';
    if (FValueCopy.find('-', minus + 1) != std::string::npos) return false;
  }
  return TestDouble(TrimView(FValueCopy), w);
}

bool TAutomaticTypeDetection::TestISODateTime(std::string_view value) {
  if (value.empty() || value.find('T') == std::string_view::npos) return false;
  QDateTime moment =
      QDateTime::fromString(QString::fromUtf8(value.data(), static_cast<int>(value.size())), Qt::ISODate);
  moment.setTimeSpec(Qt::UTC);
  return moment.isValid();
}

bool TAutomaticTypeDetection::TestBoolean(std::string_view value) {
  bool out;
  return TryStrToBool(value, out);
}

TAttribType TAutomaticTypeDetection::ChooseType(const TAttribTypeCounts& counts) {
  auto count = [&counts](TAttribType t) { return counts[static_cast<size_t>(t.ToInt())]; };
  TAttribType best = atInteger;
  for (int64_t i = atDouble; i <= atDuration; ++i)
    if (counts[static_cast<size_t>(i)] > count(best)) best = TAttribType::FromInt(i);
  if (best == atDateTime) {
    if (count(atDate) == count(atDateTime)) best = atDate;
    if (count(atTime) == count(atDateTime)) best = atTime;
  }
  if (count(best) == 0 || static_cast<double>(count(atString)) * TypeShare > static_cast<double>(count(best)))
    return atString;
  return best;
}

TAttribType TAutomaticTypeDetection::DetectType(const TMemoryMappedStrings& values, TFormatSettingsManager& manager) {
  TAttribTypeCounts counts{};
  TFormatSettings w = StartSettings();
  const TSample sample(values.Count());
  bool undecidable = false;
  {
    FDecidingType = true;
    const lu::on_leave restore([this] { FDecidingType = false; });
    auto add = [&counts](TAttribType t, bool passed) { counts[static_cast<size_t>(t.ToInt())] += passed ? 1 : 0; };
    for (uint64_t k = 0; k < sample.Size; ++k) {
      const std::string_view v = values.Get(sample.Position(k));
      ++counts[atString];
      if (v.size() <= MaxTestedLength) {
        add(atInteger, TestInteger(v, w));
        add(atDouble, TestDouble(v, w));
        add(atDateTime, TestDateTime(v, w, false));
        add(atDate, TestDate(v, w, false));
        add(atTime, TestTime(v, w));
        add(atPercentage, TestPercentage(v, w));
        add(atCurrency, TestCurrency(v, w));
        add(atBoolean, TestBoolean(v));
        add(atISODateTime, TestISODateTime(v));
      }
      // Once no type can reach its share of all samples, even if every remaining one passed, the
      // column is text.
      if (FExactShortcuts) {
        const auto remaining = static_cast<int64_t>(sample.Size - k - 1);
        const int32_t top = *std::max_element(counts.begin() + atInteger, counts.end());
        if (static_cast<double>(sample.Size) * TypeShare > static_cast<double>(top + remaining)) {
          undecidable = true;
          break;
        }
      }
    }
  }
  const TAttribType type = undecidable ? TAttribType(atString) : ChooseType(counts);
  DetectFormat(values, manager, type);
  return type;
}

void TAutomaticTypeDetection::DetectFormat(const TMemoryMappedStrings& values, TFormatSettingsManager& manager,
                                           TAttribType type) {
  Clear();
  TFormatSettings w = StartSettings();
  const TSample sample(values.Count());
  for (uint64_t k = 0; k < sample.Size; ++k) {
    const std::string_view v = values.Get(sample.Position(k));
    switch (type) {
      case atInteger:
        TestInteger(v, w);
        break;
      case atDouble:
        TestDouble(v, w);
        break;
      case atDateTime:
        TestDateTime(v, w, true);
        break;
      case atDate:
        TestDate(v, w, true);
        break;
      case atTime:
      case atDuration:
        TestTime(v, w);
        break;
      case atCurrency:
        TestCurrency(v, w);
        break;
      case atPercentage:
        TestPercentage(v, w);
        break;
      case atISODateTime:
        TestISODateTime(v);
        break;
      case atBoolean:
        TestBoolean(v);
        break;
      default:
        break;
    }
  }
  const TFormatSettings best = ChooseFormat();
  manager.DetectedTimeFormat = best.TimeFormat;
  manager.DetectedShortDateFormat = best.DateFormat;
  manager.DetectedDateTimeSeparator = best.DateTimeSeparator;
  manager.DetectedLocale = best.LanguageOrDefault();
  manager.DetectedCurrencyString = PositionOf<TCurrencyString>(CurrencyStringTexts, best.CurrencyString);
  manager.DetectedDecimalSeparator = PositionOf<TDecimalSeparator>(DecimalSeparatorTexts, best.DecimalSeparator());
  manager.DetectedThousandSeparator = PositionOf<TThousandSeparator>(ThousandSeparatorTexts, best.ThousandSeparator);
}

TFormatSettings TAutomaticTypeDetection::ChooseFormat() const {
  const TFormatSettings* top = nullptr;
  TFormatCount topCount{-1, 0};
  for (const auto& [record, count] : FFormatCounts) {
    if (count.Count > topCount.Count || (count.Count == topCount.Count && count.FirstCounted < topCount.FirstCounted)) {
      top = &record;
      topCount = count;
    }
  }
  if (!top) return TFormatSettings();
  TFormatSettings best = *top;
  const int32_t a = topCount.Count;
  if (!best.ThousandSeparator.empty()) {
    TFormatSettings alt = best;
    alt.ThousandSeparator.clear();
    if (FormatCount(alt) == a) best = std::move(alt);
    if (!best.ThousandSeparator.empty()) return best;
  }
  TFormatSettings alt = best;
  alt.ThousandSeparator = best.DecimalSeparator();
  alt.DecimalSeparator() = ".";
  if (FormatCount(alt) == a) best = std::move(alt);
  return best;
}

std::optional<int32_t> TAutomaticTypeDetection::FormatCount(const TFormatSettings& record) const {
  const auto it = FFormatCounts.find(record);
  if (it == FFormatCounts.end()) return std::nullopt;
  return it->second.Count;
}

std::vector<std::pair<TFormatSettings, int32_t>> TAutomaticTypeDetection::FormatCounts() const {
  std::vector<std::pair<TFormatSettings, int32_t>> result(FFormatCounts.size());
  for (const auto& [record, count] : FFormatCounts)
    result[static_cast<size_t>(count.FirstCounted)] = {record, count.Count};
  return result;
}

void TAutomaticTypeDetection::Clear() { FFormatCounts.clear(); }

}  // namespace DudizezAzevoz

/*
 * Turns text into integers, floating-point numbers and booleans, and formats numbers as grouped,
 * fixed-point, currency or hexadecimal text. Integer parsing runs through TryStrToInt64; the
 * floating-point parser calls it for the whole part and again for the fraction digits, then falls
 * back to an exponent form. The throwing and default-value variants use their local result only
 * after a Try call has succeeded. In the other direction WriteDigitsReversed fills a caller's
 * string, FloatToStrSep builds its integer part and fraction from such strings, and FormatCurrency
 * arranges sign, currency and amount around that. No mutable state is shared between calls.
 */
#include "StringConvert.h"

#include "UAssert.h"
#include "lu/exception.h"

#include <boost/lexical_cast.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>

namespace DudizezAzevoz {
namespace {

constexpr uint64_t Int64MaxMagnitude = 9223372036854775807ull;
constexpr char Digits[] = "0123456789";

// The suffix starts with the closing quote: "abc" with "' to int64" gives "Cannot convert 'abc' to
// int64".
[[noreturn]] void ThrowCannotConvert(std::string_view text, const char* suffix) {
  std::string message = "Cannot convert '";
  message.append(text);
  message += suffix;
  throw lu::parse_error(message);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// 10 to the n: up to 10^22 every power is a double exactly, which is what pow gives too.
double PowerOfTen(size_t n) {
  static constexpr double Exact[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                     1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  // Larger n does occur: leading zeros keep the value of a fraction small, so one with 30 digits
  // can still fit int64_t and arrive here with n = 30.
  return n < std::size(Exact) ? Exact[n] : std::pow(10.0, static_cast<double>(n));
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Only ASCII letters fold; the bytes of multi-byte characters must match exactly.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

// Writes value least significant digit first into *output (sized beforehand), with the
// separator reversed before every further group of three, and reverses the result.
template <typename Unsigned>
void WriteDigitsReversed(Unsigned magnitude, bool negative, bool smallestInt64, std::string* output,
                         std::string_view ThousandSeparator, size_t capacity) {
  // The full size is set first because put writes by index and does not grow the string; the
  // surplus is cut off after the last character.
  output->resize(capacity);
  size_t i = 0;
  // The capacity rule leaves room for every digit, separator and sign.
  auto put = [&](char c) { (*output)[i++] = c; };
  int inGroup = 0;
  auto putDigit = [&](unsigned d) {
    if (inGroup == 3) {
      // The separator goes in back to front because the final reverse turns the whole buffer
      // round: 1234567 with "," is written as "765,432,1". It is put only when a further digit
      // follows, so 123 gets none.
      for (auto it = ThousandSeparator.rbegin(); it != ThousandSeparator.rend(); ++it) put(*it);
      inGroup = 0;
    }
    put(Digits[d]);
    ++inGroup;
  };
  if (smallestInt64) {
    // -9223372036854775808 has no positive counterpart: write its last digit first.
    putDigit(8);
    // The remaining 18 digits fit, so the loop below goes on as usual; the 8 already counts
    // towards the first group of three.
    magnitude = 922337203685477580ull;
  }
  // The test comes last so that zero still writes one digit.
  do {
    putDigit(static_cast<unsigned>(magnitude % 10));
    magnitude /= 10;
  } while (magnitude != 0);
  if (negative) put('-');
  LU_ASSERT_AT(i <= output->size(), 117, "");
  output->resize(i);
  std::reverse(output->begin(), output->end());
}

size_t WriterCapacity(uint64_t magnitude, bool isSigned, size_t separatorLength) {
  // Nine digits, two separators of two bytes and a sign take 9 + 4 + 1 = 14 characters, so 15 is
  // enough.
  if (magnitude < 1000000000ull && separatorLength <= 2) return 15;
  // Signed values need 19 digits and a sign, unsigned ones up to 20 digits. Twenty digits form
  // seven groups, hence at most six separators.
  return (isSigned ? 20 : 21) + 6 * separatorLength;
}

void WriteSigned(int64_t value, std::string* output, std::string_view separator) {
  const bool negative = value < 0;
  const bool smallest = value == std::numeric_limits<int64_t>::min();
  // Negating the minimum would overflow int64_t, so its magnitude is passed as 0 and
  // WriteDigitsReversed supplies the digits. The capacity is then taken from the 19-digit maximum,
  // since 0 would select the short buffer.
  const uint64_t magnitude = smallest ? 0 : (negative ? static_cast<uint64_t>(-value) : static_cast<uint64_t>(value));
  WriteDigitsReversed<uint64_t>(magnitude, negative, smallest, output, separator,
                                WriterCapacity(smallest ? Int64MaxMagnitude : magnitude, true, separator.size()));
}

void WriteUnsigned(uint64_t value, std::string* output, std::string_view separator) {
  WriteDigitsReversed<uint64_t>(value, false, false, output, separator, WriterCapacity(value, false, separator.size()));
}

// First occurrence of needle, letter case ignored.
size_t FindNoCase(std::string_view haystack, std::string_view needle, size_t from) {
  // Reporting no hit for an empty needle also ends the loop in TryExponentForm, which would
  // otherwise match at the same position for ever.
  if (needle.empty() || haystack.size() < needle.size()) return std::string_view::npos;
  for (size_t i = from; i + needle.size() <= haystack.size(); ++i)
    if (EqualsNoCase(haystack.substr(i, needle.size()), needle)) return i;
  return std::string_view::npos;
}

// With "," as decimal separator, "1,5e3" becomes "1.5e3" and gives 1500. Thousand separators are
// not removed, so a grouped mantissa is refused.
bool TryExponentForm(std::string_view text, double& out, std::string_view decimalSeparator) {
  if (text.find_first_of("eE") == std::string_view::npos) return false;
  // A "." that is not the decimal separator would pass into the cast as a decimal point, and
  // "1.500e3" would be read as 1500 under a "," setting.
  if (text.find('.') != std::string_view::npos && decimalSeparator != ".") return false;
  std::string normalized;
  normalized.reserve(text.size());
  size_t pos = 0;
  while (true) {
    const size_t hit = FindNoCase(text, decimalSeparator, pos);
    if (hit == std::string_view::npos) break;
    normalized.append(text.substr(pos, hit - pos));
    normalized += '.';
    pos = hit + decimalSeparator.size();
  }
  normalized.append(text.substr(pos));
  try {
    // A failed cast throws before the assignment, so out keeps its old value.
    out = boost::lexical_cast<double>(normalized);
    return true;
  } catch (const boost::bad_lexical_cast&) {
    return false;
  }
}

void ReplaceAll(std::string& text, std::string_view what, std::string_view with) {
  // An empty search string would match at every position and the loop would not end.
  if (what.empty()) return;
  size_t pos = 0;
  while ((pos = text.find(what, pos)) != std::string::npos) {
    text.replace(pos, what.size(), with);
    // Stepping over the inserted text keeps a replacement that contains the searched string from
    // being replaced again.
    pos += with.size();
  }
}

}  // namespace

bool TryStrToInt64(std::string_view text, int64_t& out, std::string_view thousandSeparator) {
  if (text.empty()) return false;
  bool negative = false;
  if (text.front() == '-') {
    negative = true;
    text.remove_prefix(1);
    if (text.empty()) return false;
  }
  const size_t n = text.size();
  const size_t k = thousandSeparator.size();
  bool separatorAllowed = k > 0;
  // The length tells where the first separator can stand. "1,234,567" has 9 characters and k = 1,
  // so 9 % 4 = 1 puts it after the first digit; each later one is expected three digits on. "1234"
  // gives 0, finds a digit there and is read as plain digits.
  size_t nextSeparator = separatorAllowed ? n % (k + 3) : 0;
  uint64_t value = 0;
  size_t i = 0;
  while (i < n) {
    if (separatorAllowed && i == nextSeparator) {
      if (text.substr(i, k) == thousandSeparator) {
        i += k;
        nextSeparator = i + 3;
        continue;
      }
      // Not grouped after all: the rest must be plain digits.
      separatorAllowed = false;
    }
    const char c = text[i];
    if (!IsDigit(c)) return false;
    const unsigned d = static_cast<unsigned>(c - '0');
    // Tested before multiplying: value * 10 + d fits uint64_t exactly when value does not exceed
    // this quotient.
    if (value > (std::numeric_limits<uint64_t>::max() - d) / 10) return false;
    value = value * 10 + d;
    ++i;
  }
  if (!negative) {
    if (value > Int64MaxMagnitude) return false;
    out = static_cast<int64_t>(value);
  } else if (value <= Int64MaxMagnitude) {
    out = -static_cast<int64_t>(value);
  } else if (value == Int64MaxMagnitude + 1) {
    // 9223372036854775808 is accepted only with a minus. It does not fit int64_t, so it cannot be
    // cast and negated as in the branch above.
    out = std::numeric_limits<int64_t>::min();
  } else {
    return false;
  }
  return true;
}

bool TryStrToInt32(std::string_view text, int32_t& out) {
  int64_t v;
  // v is compared only after a successful parse, because || stops at the first true operand.
  // "2147483648" parses as 64 bits and is refused here.
  if (!TryStrToInt64(text, v) || v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
    return false;
  out = static_cast<int32_t>(v);
  return true;
}

int64_t StrToInt64(std::string_view text) {
  int64_t v;
  if (!TryStrToInt64(text, v)) ThrowCannotConvert(text, "' to int64");
  return v;
}

int32_t StrToInt32(std::string_view text) {
  int64_t v;
  // A number too large even for int64_t gets this message; the overflow message below is for
  // values that fit 64 bits but not 32.
  if (!TryStrToInt64(text, v)) ThrowCannotConvert(text, "' to int32");
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
    ThrowCannotConvert(text, "' to int32 (overflow)");
  return static_cast<int32_t>(v);
}

int32_t StrToIntDef(std::string_view text, int32_t defaultValue) {
  int32_t v;
  return TryStrToInt32(text, v) ? v : defaultValue;
}

bool TryStrToFloatSep(std::string_view text, double& out, std::string_view decimalSeparator,
                      std::string_view thousandSeparator) {
  LU_ASSERT(!decimalSeparator.empty());
  // The split is at the first decimal separator. A second one lands in the fraction, which then
  // fails as digits: "1.2.3" is refused.
  const size_t pos = text.find(decimalSeparator);
  if (pos == std::string_view::npos) {
    int64_t whole;
    if (TryStrToInt64(text, whole, thousandSeparator)) {
      const double magnitude = std::fabs(static_cast<double>(whole));
      // The sign is read from the text because the integer 0 cannot carry it: "-0" gives negative
      // zero.
      out = text.front() == '-' ? -magnitude : magnitude;
      return true;
    }
  } else {
    const std::string_view integerPart = text.substr(0, pos);
    const std::string_view fractionPart = text.substr(pos + decimalSeparator.size());
    int64_t fractionDigits;
    // The fraction is a plain run of digits: a signed one ("1.-0") is no number.
    if (!fractionPart.empty() && fractionPart.front() != '-' && TryStrToInt64(fractionPart, fractionDigits)) {
      // Dividing by the length of the fraction keeps its leading zeros: "1.05" gives 5 / 100,
      // "1.5" gives 5 / 10.
      const double fraction = static_cast<double>(fractionDigits) / PowerOfTen(fractionPart.size());
      // An empty whole part counts as zero, so ".5" and "-.5" are numbers; "." is not, as its
      // fraction is empty.
      if (integerPart.empty()) {
        out = fraction;
        return true;
      }
      if (integerPart == "-") {
        out = -fraction;
        return true;
      }
      int64_t whole;
      if (TryStrToInt64(integerPart, whole, thousandSeparator)) {
        // The parts are added as magnitudes and signed afterwards: "-1.25" is -(1 + 0.25), while
        // -1 + 0.25 would be -0.75. For "-0.5" the parsed whole part is 0 and only the text still
        // has the minus.
        const double magnitude = std::fabs(static_cast<double>(whole)) + fraction;
        out = integerPart.front() == '-' ? -magnitude : magnitude;
        return true;
      }
    }
  }
  // "1.5e3" arrives here too, since its fraction "5e3" is not a run of digits.
  return TryExponentForm(text, out, decimalSeparator);
}

bool TryStrToFloatFmt(std::string_view text, double& out, const TFormatSettings& settings) {
  return TryStrToFloatSep(text, out, settings.DecimalSeparator(), settings.ThousandSeparator);
}

double StrToFloat(std::string_view text) {
  double v;
  if (!TryStrToFloatSep(text, v, ".", {})) ThrowCannotConvert(text, "' to float");
  return v;
}

double StrToFloatFmt(std::string_view text, const TFormatSettings& settings) {
  double v;
  if (!TryStrToFloatFmt(text, v, settings)) ThrowCannotConvert(text, "' to float");
  return v;
}

double StrToFloatDef(std::string_view text, double defaultValue) {
  double v;
  return TryStrToFloatSep(text, v, ".", {}) ? v : defaultValue;
}

double StrToFloatDefFmt(std::string_view text, double defaultValue, const TFormatSettings& settings) {
  double v;
  return TryStrToFloatFmt(text, v, settings) ? v : defaultValue;
}

bool TryStrToFloat(std::string text, double& out, const TFormatSettings& settings) {
  bool negative = false;
  // The minus is blanked wherever it stands, so "5-" and "- 5" both give -5. This includes an
  // exponent's sign: "1e-5" turns into "1e 5" and is refused.
  const size_t minus = text.find('-');
  if (minus != std::string::npos) {
    text[minus] = ' ';
    negative = true;
    if (text.find('-', minus + 1) != std::string::npos) return false;
  }
  // A blank takes the place of the currency string so that digits on either side of it do not join
  // into one number.
  ReplaceAll(text, settings.CurrencyString, " ");
  // The bytes are compared as unsigned, or UTF-8 bytes from 0x80 up would pass for control
  // characters where char is signed.
  size_t begin = 0, end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 0x20) --end;
  double v;
  if (!TryStrToFloatSep(std::string_view(text).substr(begin, end - begin), v, settings.DecimalSeparator(),
                        settings.ThousandSeparator))
    return false;
  out = negative ? -v : v;
  return true;
}

double StrToFloatDefLenient(std::string text, double defaultValue, const TFormatSettings& settings) {
  double v;
  return TryStrToFloat(std::move(text), v, settings) ? v : defaultValue;
}

bool TryStrToBool(std::string_view text, bool& out) {
  // The text is compared untrimmed, so " true" is refused.
  if (text == "0" || EqualsNoCase(text, "false")) {
    out = false;
    return true;
  }
  if (text == "1" || EqualsNoCase(text, "true")) {
    out = true;
    return true;
  }
  return false;
}

bool StrToBool(std::string_view text) {
  bool v;
  if (!TryStrToBool(text, v)) ThrowCannotConvert(text, "' to bool");
  return v;
}

bool StrToBoolDef(std::string_view text, bool defaultValue) {
  bool v;
  return TryStrToBool(text, v) ? v : defaultValue;
}

std::string BoolToStr(bool value, bool useWords) {
  if (useWords) return value ? "True" : "False";
  return value ? "1" : "0";
}

// With an empty separator the digit groups are still counted, but nothing is put between them.
void IntToStr(int64_t value, std::string* output) { WriteSigned(value, output, {}); }

void UIntToStr(uint64_t value, std::string* output) { WriteUnsigned(value, output, {}); }

void IntToStrSep(int64_t value, std::string* output, std::string_view ThousandSeparator) {
  LU_ASSERT_AT(!ThousandSeparator.empty(), 74, "");
  WriteSigned(value, output, ThousandSeparator);
}

void UIntToStrSep(uint64_t value, std::string* output, std::string_view ThousandSeparator) {
  LU_ASSERT_AT(!ThousandSeparator.empty(), 74, "");
  WriteUnsigned(value, output, ThousandSeparator);
}

std::string FloatToStrSep(double value, int minDecimals, int maxDecimals, std::string_view decimalSeparator,
                          std::string_view thousandSeparator) {
  // A negative minimum counts as 0, and a maximum below the minimum is raised to it: 2 and 0 give
  // two decimals.
  const int minimum = std::max(minDecimals, 0);
  // Beyond 18 decimals the scaled fraction no longer fits 64 bits.
  const int places = std::min(std::max(minimum, maxDecimals), 18);
  if (value == 0) value = 0.0;  // negative zero too

  double integerPart;
  // Both parts take the sign of value, hence the fabs calls below; the sign is put back at the
  // end.
  const double fraction = std::modf(value, &integerPart);
  // In this branch the decimal limits and the thousand separator have no effect; only the "." is
  // exchanged, so 1.5e20 with "," gives "1,5e+20".
  if (std::isnan(value) || std::isinf(value) || std::fabs(integerPart) >= 9223372036854775808.0) {
    std::string general;
    if (std::isnan(value)) {
      general = std::signbit(value) ? "-nan" : "nan";
    } else if (std::isinf(value)) {
      general = value < 0 ? "-inf" : "inf";
    } else {
      char buffer[40];
      std::snprintf(buffer, sizeof buffer, "%.17g", value);
      general = buffer;
    }
    std::string result;
    for (char c : general) {
      if (c == '.')
        result.append(decimalSeparator);
      else
        result += c;
    }
    return result;
  }

  uint64_t n = static_cast<uint64_t>(std::fabs(integerPart));
  // Adding 0.5 and truncating rounds the magnitude: 0.125 with two places is 12.5 + 0.5 = 13, and
  // -0.125 gives 13 as well.
  const uint64_t q = static_cast<uint64_t>(std::pow(10.0, places) * std::fabs(fraction) + 0.5);
  std::string digits = q == 0 ? std::string("0") : UIntToStr(q);
  bool fractionIsZero = q == 0;
  // For 1.999 with two places q is 100, one digit too many, so the integer part becomes 2. With
  // zero places a q of 0 also has more digits than places, hence the test for "0".
  if (digits.size() > static_cast<size_t>(places) && digits != "0") {
    // The fraction rounded up to a whole unit.
    ++n;
    fractionIsZero = true;
    digits.clear();
  }

  std::string text;
  if (n == 0)
    text = "0";
  else if (!thousandSeparator.empty() && n >= 1000)
    UIntToStrSep(n, &text, thousandSeparator);
  else
    UIntToStr(n, &text);

  if (!fractionIsZero || minimum > 0) {
    text.append(decimalSeparator);
    const size_t fractionStart = text.size();
    // q has lost the leading zeros of the fraction: 1.05 with two places gives "5", padded to
    // "05". After a carry digits is empty and the padding supplies all the zeros.
    if (static_cast<size_t>(places) > digits.size()) text.append(places - digits.size(), '0');
    text += digits;
    while (text.size() - fractionStart > static_cast<size_t>(minimum) && text.back() == '0') text.pop_back();
    if (text.size() == fractionStart) text.resize(fractionStart - decimalSeparator.size());
  }
  // A negative value that rounds to zero gets no sign: -0.001 with two places is "0", not "-0".
  if (value < 0 && (q != 0 || n != 0)) text.insert(text.begin(), '-');
  return text;
}

std::string FloatToStrF(double value, const TFormatSettings& settings, int minDecimals, int maxDecimals) {
  return FloatToStrSep(value, minDecimals, maxDecimals, settings.DecimalSeparator(), settings.ThousandSeparator);
}

std::string FormatCurrency(double value, std::string_view currencyString, TCurrencyFormat format, int decimals,
                           std::string_view decimalSeparator, std::string_view thousandSeparator, bool addPlusSign) {
  // The amount is formatted without its sign, because the layouts below place the sign themselves.
  const std::string V = FloatToStrSep(std::fabs(value), decimals, decimals, decimalSeparator, thousandSeparator);
  const bool negative = value < 0;
  std::string_view S;
  if (negative)
    S = "-";
  else if (addPlusSign && V.find_first_of("123456789") != std::string::npos)
    S = "+";
  const std::string C(currencyString);
  // The bracket layouts do not use S, so addPlusSign has no effect on them: -5 with "$" and two
  // decimals gives "($5.00)", 5 gives "$5.00".
  const auto brackets = [negative](std::string inner) { return negative ? "(" + inner + ")" : inner; };
  switch (format) {
    case cfStringMinusVal:
      return C + std::string(S) + V;
    case cfMinusValString:
      return std::string(S) + V + C;
    case cfStringSpaceMinusVal:
      return C + " " + std::string(S) + V;
    case cfMinusValSpaceString:
      return std::string(S) + V + " " + C;
    case cfBracketsStringVal:
      return brackets(V);
    case cfMinusStringVal:
      return std::string(S) + C + V;
    case cfStringValMinus:
      return C + V + std::string(S);
    case cfBracketsValString:
      return brackets(V + C);
    case cfValMinusString:
      return V + std::string(S) + C;
    case cfValStringMinus:
      return V + C + std::string(S);
    case cfMinusStringSpaceVal:
      return std::string(S) + C + " " + V;
    case cfValSpaceStringMinus:
      return V + " " + C + std::string(S);
    case cfStringSpaceValMinus:
      return C + " " + V + std::string(S);
    case cfValMinusSpaceString:
      return V + std::string(S) + " " + C;
    case cfBracketsStringSpaceVal:
      return brackets(C + " " + V);
    case cfBracketsValSpaceString:
      return brackets(V + " " + C);
  }
  // Reached only by a value that is none of the enumerators, since each case returns.
  LU_ASSERT_AT(false, 358, "unsupported format");
  return {};
}

std::string IntToHex(uint64_t value, int digits) {
  static constexpr char Hex[] = "0123456789ABCDEF";
  if (digits <= 0) return {};
  std::string text(static_cast<size_t>(digits), '0');
  // Digits are filled from the right: 0x1AB gives "AB" with two digits and "0001AB" with six.
  // Stopping at 16 keeps the shift below 64, beyond which it would be undefined.
  for (int i = 0; i < digits && i < 16; ++i) text[static_cast<size_t>(digits - 1 - i)] = Hex[(value >> (4 * i)) & 0xF];
  return text;
}

}  // namespace DudizezAzevoz

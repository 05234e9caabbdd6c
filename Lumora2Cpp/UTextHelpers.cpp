/*
 * Works on raw bytes without decoding UTF-8 or asking a locale, and keeps no state between calls.
 * ControlCharacterLength is the one place that decides what a control character is.
 * HasControlCharacter and AppendControlBytesEscaped both ask it at successive positions, and
 * EscapeControlBytes wraps the latter. StartsLikeFormula relies on IsPlainNumber to let signed
 * numbers through. Case is folded by CompareText in StartsWithText and EndsWithText, but by the
 * local AsciiLower in ContainsText and ToIdentifier.
 */
#include "UTextHelpers.h"

#include "SysUtils.h"

#include <algorithm>

namespace DudizezAzevoz {
namespace {

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Gives 0 when the first byte is of the other kind; NaturalCompare counts on that for texts that
// begin with a digit.
std::size_t RunLength(std::string_view s, bool digits) {
  std::size_t n = 0;
  while (n < s.size() && IsDigit(s[n]) == digits) ++n;
  return n;
}

// Digits with at most one decimal point, at least one digit, and an optional exponent, after one
// optional sign: what a spreadsheet reads as a number.
bool IsPlainNumber(std::string_view text) {
  size_t i = 0;
  const auto digits = [&] {
    const size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return i - start;
  };
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  size_t mantissa = digits();
  if (i < text.size() && text[i] == '.') {
    ++i;
    mantissa += digits();
  }
  // Digits on both sides of the point count together, so "5." and ".5" pass while "-" and "."
  // fail.
  if (mantissa == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  // Anything left over disqualifies the text: "1.2.3" stops at its second point with i = 3 of 5.
  return i == text.size();
}

}  // namespace

std::string ToIdentifier(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Different texts can end up equal, as "A-b" and "ab" both give "ab", and the result may be
  // empty or begin with a digit.
  for (char c : text) {
    const char l = AsciiLower(c);
    if ((l >= 'a' && l <= 'z') || IsDigit(l) || l == '_') {
      out += l;
    } else if (l == ' ') {
      out += '_';
    }
  }
  return out;
}

std::string Trim(std::string_view text) {
  // Without the cast, bytes from 0x80 up would be negative where char is signed and would be
  // trimmed as blanks.
  auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  std::size_t b = 0;
  std::size_t e = text.size();
  while (b < e && isBlank(text[b])) ++b;
  while (e > b && isBlank(text[e - 1])) --e;
  return std::string(text.substr(b, e - b));
}

int32_t NaturalCompare(std::string_view a, std::string_view b,
                       const std::function<int32_t(std::string_view, std::string_view)>& cmp) {
  // Both texts are cut in step, starting with a non-digit run that may be empty, so digits are
  // only ever compared with digits.
  bool digits = false;
  while (!a.empty() && !b.empty()) {
    const std::size_t i = RunLength(a, digits);
    const std::size_t j = RunLength(b, digits);
    const std::string_view ra = a.substr(0, i);
    const std::string_view rb = b.substr(0, j);
    if (digits) {
      // The shorter run is padded with zeros on the left instead of being converted, so no length
      // overflows: "9" against "10" compares '0' with '1' and gives -1.
      const std::size_t width = std::max(i, j);
      for (std::size_t k = 0; k < width; ++k) {
        const char da = k < width - i ? '0' : ra[k - (width - i)];
        const char db = k < width - j ? '0' : rb[k - (width - j)];
        if (da != db) return da < db ? -1 : 1;
      }
    } else {
      const int32_t r = cmp(ra, rb);
      if (r != 0) return r;
    }
    a.remove_prefix(i);
    b.remove_prefix(j);
    digits = !digits;
  }
  // At least one text is used up here, and the one with bytes left sorts later: "a" comes before
  // "a1". A result of 0 does not mean identical bytes.
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

std::optional<std::string> StripPrefix(std::string_view text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return std::nullopt;
  return std::string(text.substr(prefix.size()));
}

bool EndsWith(std::string_view text, std::string_view suffix) { return text.ends_with(suffix); }

bool StartsWithText(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && CompareText(text.substr(0, prefix.size()), prefix) == 0;
}

bool EndsWithText(std::string_view text, std::string_view suffix) {
  // The size test must come first, or the unsigned subtraction would wrap and substr would throw.
  return text.size() >= suffix.size() && CompareText(text.substr(text.size() - suffix.size()), suffix) == 0;
}

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

bool ContainsText(std::string_view text, std::string_view part) {
  const auto it = std::search(text.begin(), text.end(), part.begin(), part.end(),
                              [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
  // For an empty part the search returns the beginning, which is also the end when the text is
  // empty, hence the second test.
  return it != text.end() || part.empty();
}

std::string RightStr(std::string_view text, int64_t n) {
  if (n <= 0) return {};
  if (static_cast<uint64_t>(n) >= text.size()) return std::string(text);
  return std::string(text.substr(text.size() - static_cast<std::size_t>(n)));
}

std::string JoinStrings(const std::vector<std::string>& texts, std::string_view separator) {
  std::string joined;
  for (const std::string& text : texts) {
    // Compares addresses, not contents, so a later text equal to the first still gets its
    // separator: "a", "a" gives "a,a".
    if (&text != &texts.front()) joined += separator;
    joined += text;
  }
  return joined;
}

bool StartsLikeFormula(std::string_view field) {
  if (field.empty()) return false;
  const char first = field.front();
  if (first != '=' && first != '+' && first != '-' && first != '@') return false;
  // "-5+2" counts as a formula, since the number ends after "-5" with two bytes left.
  return !IsPlainNumber(field);
}

size_t ControlCharacterLength(std::string_view text) {
  if (text.empty()) return 0;
  const auto byte = static_cast<unsigned char>(text[0]);
  if (byte < 0x20 || byte == 0x7F) return 1;
  // 0xC2 is always a lead byte, and with 0x80 to 0x9F after it the code point is a C1 control.
  if (byte == 0xC2 && text.size() > 1 && static_cast<unsigned char>(text[1]) >= 0x80 &&
      static_cast<unsigned char>(text[1]) <= 0x9F)
    return 2;
  return 0;
}

bool HasControlCharacter(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i)
    if (ControlCharacterLength(text.substr(i)) != 0) return true;
  return false;
}

void AppendControlBytesEscaped(std::string& buffer, std::string_view text) {
  constexpr char HexDigits[] = "0123456789ABCDEF";
  // Start of the bytes not yet appended, so that unescaped stretches are copied in one piece. For
  // "ab", line feed, "c", the feed at i = 2 appends "ab" and "\x0A" and sets this to 3; the last
  // append adds "c". The text must not lie in buffer, whose growth may move it.
  size_t copied = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const size_t length = text[i] == '\t' ? 0 : ControlCharacterLength(text.substr(i));
    if (length == 0) continue;
    // The code point: the byte itself, or for a C1 control its second byte.
    const auto code = static_cast<unsigned char>(text[i + length - 1]);
    buffer.append(text.substr(copied, i - copied));
    buffer += "\\x";
    buffer += HexDigits[code >> 4];
    buffer += HexDigits[code & 0xF];
    // The loop's own ++i steps over the last byte, so a two-byte control is passed as a whole.
    i += length - 1;
    copied = i + 1;
  }
  buffer.append(text.substr(copied));
}

std::string EscapeControlBytes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendControlBytesEscaped(out, text);
  return out;
}

}  // namespace DudizezAzevoz

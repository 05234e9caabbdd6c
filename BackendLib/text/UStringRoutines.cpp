/*
 * Escapes, repairs, splits and counts UTF-8 texts. One decoder and one encoder carry most of the
 * Unicode work: the decoder turns a malformed sequence into U+FFFD and moves the position on by at
 * least one byte, so loops over a text end on any input. JSON quoting, the repairs and the
 * character counts share it and therefore agree on where a character ends. The escapers that look
 * at single bytes can do so because the bytes of a multi-byte UTF-8 character are all 0x80 or
 * above. State is local to a call, except for the Windows-1252 decoder, which is shared under a
 * mutex.
 */
#include "text/UStringRoutines.h"

#include "SysUtils.h"
#include "UAssert.h"
#include "dcpcrypt/DCPsha1.h"
#include "lu/exception.h"
#include "lu/lock_guarded.h"

#include <QString>
#include <QTextCodec>
#include <QTextDecoder>

#include <algorithm>
#include <memory>
#include <mutex>

namespace DudizezAzevoz {
namespace {

constexpr char HexDigits[] = "0123456789ABCDEF";
constexpr uint32_t ReplacementCharacter = 0xFFFD;

// Decodes one character at text[i] and advances i. A malformed sequence yields U+FFFD and
// consumes its maximal valid prefix (at least one byte), as the Unicode standard recommends.
uint32_t DecodeUTF8(std::string_view text, size_t& i, bool* malformed = nullptr) {
  // The bytes are read as unsigned, since a plain char may be signed and would then fail the range
  // tests. The caller must pass an i inside the text.
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  size_t length;
  uint32_t cp;
  unsigned char low = 0x80, high = 0xBF;  // range of the second byte
  // 0xC0 and 0xC1 could only start overlong forms and leads above 0xF4 would exceed U+10FFFF, so
  // these fall through to the last branch, as does a stray continuation byte.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    cp = lead & 0x0F;
    // The narrowed second byte keeps out what the lead alone cannot: overlong forms after 0xE0 and
    // 0xF0, surrogates after 0xED, and values above U+10FFFF after 0xF4.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    cp = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    ++i;
    if (malformed) *malformed = true;
    return ReplacementCharacter;
  }
  size_t k = i + 1;
  for (size_t n = 1; n < length; ++n, ++k) {
    const unsigned char lo = n == 1 ? low : 0x80;
    const unsigned char hi = n == 1 ? high : 0xBF;
    if (k >= text.size() || byte(k) < lo || byte(k) > hi) {
      // The offending byte is not consumed, as it may start a character of its own: E2 82 41 gives
      // one U+FFFD and the next call reads "A".
      i = k;
      if (malformed) *malformed = true;
      return ReplacementCharacter;
    }
    // Each continuation byte adds six bits: for E2 82 AC the value goes from 2 to 0x82 to 0x20AC,
    // the euro sign.
    cp = (cp << 6) | (byte(k) & 0x3F);
  }
  i = k;
  return cp;
}

void AppendUTF8(std::string& out, uint32_t cp) {
  // Surrogates and values beyond Unicode have no valid UTF-8 form, so replacing them first keeps
  // the output well-formed whatever number comes in.
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = ReplacementCharacter;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool IsAllASCII(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// Writes only the low 16 bits, so the caller must split a character above U+FFFF into two
// surrogates first.
void AppendUnitEscape(std::string& out, uint32_t unit) {
  out += "\\u";
  out += HexDigits[(unit >> 12) & 0xF];
  out += HexDigits[(unit >> 8) & 0xF];
  out += HexDigits[(unit >> 4) & 0xF];
  out += HexDigits[unit & 0xF];
}

// Gives -1 for anything but a hexadecimal digit; the caller must test for that before computing
// with the result.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsAsciiLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsAsciiDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// The shared decoder of old texts; a QTextDecoder keeps state, hence the mutex.
struct TWindows1252Decoder {
  std::mutex Mutex;
  std::unique_ptr<QTextDecoder> Decoder;
  TWindows1252Decoder() {
    QTextCodec* codec = QTextCodec::codecForName("Windows-1252");
    LU_ASSERT_MSG(codec, "the Windows-1252 text codec is missing");
    Decoder.reset(codec->makeDecoder(QTextCodec::IgnoreHeader));
  }
};

// The static is built at the first call, and C++ makes that initialization thread-safe, so the
// mutex inside has to cover only the decoding.
TWindows1252Decoder& Windows1252Decoder() {
  static TWindows1252Decoder decoder;
  return decoder;
}

}  // namespace

std::string BytesToHex(const void* data, size_t length) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  // The final size is known, so the digits are written by index; with length 0 the data pointer is
  // not read.
  std::string out(2 * length, '0');
  for (size_t i = 0; i < length; ++i) {
    out[2 * i] = HexDigits[bytes[i] >> 4];
    out[2 * i + 1] = HexDigits[bytes[i] & 0xF];
  }
  return out;
}

std::string StringToHex(std::string_view text) { return BytesToHex(text.data(), text.size()); }

std::string URLEncode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    // Punctuation such as "-", "." and "_" is escaped too. A non-ASCII character takes one escape
    // per UTF-8 byte: "é" becomes "%C3%A9".
    if (IsAsciiLetter(c) || IsAsciiDigit(c)) {
      out += ch;
    } else {
      out += '%';
      out += HexDigits[c >> 4];
      out += HexDigits[c & 0xF];
    }
  }
  return out;
}

std::string URLDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%') {
      // Both digits must lie inside the text: "%4" has size 2 and fails at i = 0, while "%41" has
      // size 3 and passes.
      if (i + 2 >= text.size()) throw lu::parse_error("invalid urldecode input");
      const int hi = HexValue(text[i + 1]);
      const int lo = HexValue(text[i + 2]);
      if (hi < 0 || lo < 0) throw lu::parse_error("invalid hex");
      // "%4A" gives 4 * 16 + 10 = 74, the letter "J". The bytes are not checked as UTF-8, so the
      // result may be malformed or hold zero bytes.
      out += static_cast<char>(hi * 16 + lo);
      // Skips the two digits; the loop's own increment steps past the "%".
      i += 2;
    } else if (c == '+') {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

namespace {

bool IsXMLControl(unsigned char c) { return c < 0x20 && c != '\t' && c != '\n' && c != '\r'; }

// Both passes of XMLEscape ask this one test, so the count made in the first matches the
// replacements made in the second.
bool NeedsEscape(unsigned char c, TEscapeScope scope) {
  if (c == '&' || c == '<' || c == '>' || c == '"') return true;
  return scope == esDocument && (c == '\'' || IsXMLControl(c));
}

}  // namespace

std::string XMLEscape(std::string text, TEscapeScope scope) {
  size_t special = 0;
  for (char ch : text) {
    if (NeedsEscape(static_cast<unsigned char>(ch), scope)) ++special;
  }
  // The common case hands the argument back without building a second string.
  if (special == 0) return text;
  std::string out;
  // The longest replacement, "&quot;", puts six bytes in place of one, so five extra bytes per hit
  // are enough and the string does not have to grow.
  out.reserve(text.size() + 5 * special);
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (!NeedsEscape(c, scope)) {
      out += ch;
      continue;
    }
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      // Numeric form: "&apos;" is unknown to HTML 4, and the text often ends up in HTML.
      case '\'':
        out += "&#39;";
        break;
      default:
        out += "\xEF\xBF\xBD";  // a control character: not even a character reference may carry it in XML 1.0
    }
  }
  return out;
}

void AppendJSONQuoted(std::string& buffer, std::string_view text) {
  buffer += '"';
  size_t i = 0;
  while (i < text.size()) {
    // Finds the longest stretch that needs no escape and appends it in one go. The slash ends a
    // stretch too, as it is written as "\/".
    size_t run = i;
    while (run < text.size()) {
      const auto c = static_cast<unsigned char>(text[run]);
      if (c < 0x20 || c >= 0x80 || c == '\\' || c == '"' || c == '/') break;
      ++run;
    }
    buffer.append(text.substr(i, run - i));
    if (run == text.size()) break;
    i = run;
    const auto c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '\\':
        buffer += "\\\\";
        ++i;
        continue;
      case '"':
        buffer += "\\\"";
        ++i;
        continue;
      case '/':
        buffer += "\\/";
        ++i;
        continue;
      case 0x08:
        buffer += "\\b";
        ++i;
        continue;
      case 0x0C:
        buffer += "\\f";
        ++i;
        continue;
      case 0x0A:
        buffer += "\\n";
        ++i;
        continue;
      case 0x0D:
        buffer += "\\r";
        ++i;
        continue;
      case 0x09:
        buffer += "\\t";
        ++i;
        continue;
      default:
        break;
    }
    if (c < 0x20) {
      AppendUnitEscape(buffer, c);
      ++i;
      continue;
    }
    // Here c is 0x80 or above. The decoder moves i past the whole character, or past the malformed
    // part, so the loop goes on at the next one.
    const uint32_t cp = DecodeUTF8(text, i);
    if (cp >= 0x10000) {
      // JSON escapes are UTF-16 units, so a character above U+FFFF needs a surrogate pair. For
      // U+1F600 the offset is 0xF600: its upper bits give 0xD83D and its lower ten bits 0xDE00.
      AppendUnitEscape(buffer, 0xD800 + ((cp - 0x10000) >> 10));
      AppendUnitEscape(buffer, 0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      AppendUnitEscape(buffer, cp);
    }
  }
  buffer += '"';
}

std::string JSONEscape(std::string text) {
  std::string out;
  out.reserve(text.size() + 2);
  AppendJSONQuoted(out, text);
  // Both quotes are always there, so the size is at least 2 and an empty text gives an empty body.
  return out.substr(1, out.size() - 2);
}

std::string JSONQuote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  AppendJSONQuoted(out, text);
  return out;
}

// The text "it's" becomes 'it''s', and the empty text becomes two apostrophes.
std::string QuotedStr(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  out += '\'';
  return out;
}

std::string TruncateWithEllipsis(std::string text, size_t maxBytes) {
  // Past this test the text is longer than maxBytes, so text[cut] below is a valid index. The
  // three bytes of the ellipsis come on top of maxBytes.
  if (text.size() <= maxBytes) return text;
  size_t cut = maxBytes;
  // Step back over at most three continuation bytes to the start of the cut character.
  for (int k = 0; k < 3 && cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80; ++k) --cut;
  // A UTF-8 character has at most three continuation bytes, so still standing on one means other
  // data. In a proper text such as "aé" with maxBytes 2, the cut moves from 2 to 1 and the result
  // is "a…".
  if ((static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) cut = maxBytes;  // not UTF-8 there: cut as asked
  text.resize(cut);
  text += "\xE2\x80\xA6";
  return text;
}

std::vector<std::string> SplitString(std::string_view text, std::string_view separator) {
  // An empty separator would be found at every position without start moving on, so it must be
  // dealt with before the loop.
  if (separator.empty()) return {std::string(text)};
  std::vector<std::string> pieces;
  size_t start = 0;
  while (start <= text.size()) {
    size_t hit = text.find(separator, start);
    if (hit == std::string_view::npos) hit = text.size();
    // Neighbouring, leading and trailing separators leave no empty piece: "a,,b," gives "a" and
    // "b".
    if (hit > start) pieces.emplace_back(text.substr(start, hit - start));
    // After the last piece hit is the text's size, so adding the separator's length takes start
    // beyond it and ends the loop.
    start = hit + separator.size();
  }
  return pieces;
}

std::string JoinStringSetWithComma(const std::set<std::string>& texts) {
  std::string result;
  bool first = true;
  for (const std::string& text : texts) {
    if (!first) result += ", ";
    result += text;
    first = false;
  }
  return result;
}

std::string JoinWithDot(std::string_view a, std::string_view b) {
  std::string out(a);
  if (!a.empty() && !b.empty()) out += '.';
  out.append(b);
  return out;
}

std::string FirstFreeNumberedName(const std::string& name, const std::function<bool(const std::string&)>& taken) {
  if (!taken(name)) return name;
  // Only a taken name loses its digits. The count restarts at 2 and does not go on from the old
  // number: a taken "Chart9" tries "Chart2" first. A name of digits alone leaves an empty stem, so
  // the candidates are bare numbers.
  std::string stem = name;
  while (!stem.empty() && stem.back() >= '0' && stem.back() <= '9') stem.pop_back();
  // There is no upper limit, so the loop relies on taken answering false for some candidate.
  for (int64_t n = 2;; ++n) {
    std::string candidate = stem + std::to_string(n);
    if (!taken(candidate)) return candidate;
  }
}

std::string MakeValidIdentifier(std::string_view text, bool allowDot, bool collapseUnderscores,
                                bool allowQuestionMark) {
  if (text == "None") return std::string(text);
  if (text.empty()) return "A";
  const auto first = static_cast<unsigned char>(text.front());
  // A leading digit or underscore counts as a non-letter, so "1st" becomes "A1st".
  const bool needsPrefix = !IsAsciiLetter(first) && first != '?';
  const auto valid = [&](uint32_t c) {
    return (c < 0x80 &&
            (IsAsciiLetter(static_cast<unsigned char>(c)) || IsAsciiDigit(static_cast<unsigned char>(c)))) ||
           c == '_' || (allowDot && c == '.') || (allowQuestionMark && c == '?');
  };
  bool allValid = !needsPrefix;
  // Bytes of 0x80 and above fail the test, so only plain ASCII identifiers skip the conversion
  // through QString.
  for (char c : text) allValid = allValid && valid(static_cast<unsigned char>(c));

  std::string result;
  if (allValid) {
    result = text;
  } else {
    const QString source =
        QString::fromUtf8(needsPrefix ? "A" : "") + QString::fromUtf8(text.data(), static_cast<int>(text.size()));
    QString converted;
    converted.reserve(source.size());
    for (const QChar unit : source) {
      // Canonical decomposition puts the base letter first and its accents after it, so keeping
      // only the front unit drops the accents. "ß" has no decomposition and becomes "_": "Größe 1"
      // ends as "Gro_e_1".
      const QString decomposed = QString(unit).normalized(QString::NormalizationForm_D);
      if (decomposed.isEmpty()) continue;
      const QChar c = decomposed.front();
      converted += valid(c.unicode()) ? c : QChar('_');
    }
    result = converted.toUtf8().toStdString();
  }
  // This also applies to a text that was valid as it came: "a__b_" becomes "a_b".
  if (collapseUnderscores) {
    std::string collapsed;
    collapsed.reserve(result.size());
    for (char c : result)
      if (!(c == '_' && !collapsed.empty() && collapsed.back() == '_')) collapsed += c;
    while (!collapsed.empty() && collapsed.back() == '_') collapsed.pop_back();
    result = std::move(collapsed);
  }
  return result;
}

std::string Windows1252ToUTF8(std::string_view text) {
  if (text.find_first_of("\x81\x8D\x8F\x90\x97\x9D") != std::string_view::npos) return std::string(text);
  TWindows1252Decoder& shared = Windows1252Decoder();
  QString decoded;
  {
    // The lock covers only the use of the shared decoder; the conversion to UTF-8 works on a local
    // string and needs none.
    lu::lock_guard lock(shared.Mutex);
    decoded = shared.Decoder->toUnicode(text.data(), static_cast<int>(text.size()));
  }
  return decoded.toUtf8().toStdString();
}

std::string UCS4ToUTF8(const std::vector<uint32_t>& codePoints) {
  std::string out;
  out.reserve(codePoints.size());
  for (uint32_t cp : codePoints) AppendUTF8(out, cp);
  return out;
}

bool IsValidUTF8(std::string_view text) {
  size_t i = 0;
  // Validity needs its own flag, because a text may rightly contain U+FFFD, which decodes to the
  // same value as a malformed sequence.
  bool malformed = false;
  while (i < text.size() && !malformed) DecodeUTF8(text, i, &malformed);
  return !malformed;
}

std::string ReplaceMalformedUTF8(std::string_view text) {
  if (IsValidUTF8(text)) return std::string(text);
  std::string out;
  out.reserve(text.size() + 8);
  // The decoder advances i, so the loop has no increment. Both calls work on the same i, one
  // character per round.
  for (size_t i = 0; i < text.size();) AppendUTF8(out, DecodeUTF8(text, i));
  return out;
}

std::string ReplaceCharactersXMLForbids(std::string_view text) {
  // Surrogates need no test here, as the decoder already turns them into U+FFFD.
  const auto allowed = [](uint32_t cp) {
    return cp == '\t' || cp == '\n' || cp == '\r' || (cp >= 0x20 && cp != 0xFFFE && cp != 0xFFFF);
  };
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const uint32_t cp = DecodeUTF8(text, i);
    AppendUTF8(out, allowed(cp) ? cp : ReplacementCharacter);
  }
  return out;
}

size_t UTF8BytesToChars(size_t n, std::string_view text) {
  if (n == 0 || n == std::string::npos || IsAllASCII(text)) return n;
  // A count beyond the end is cut to the text's size here, while for an all-ASCII text n has
  // already been returned as it is. If n falls inside a character, the part in front counts as
  // one: "aé" gives 2 for n = 2 and for n = 3.
  const std::string_view head = text.substr(0, std::min(n, text.size()));
  size_t chars = 0;
  for (size_t i = 0; i < head.size(); ++chars) DecodeUTF8(head, i);
  return chars;
}

size_t UTF8CharsToBytes(size_t n, std::string_view text) {
  if (n == 0 || n == std::string::npos || IsAllASCII(text)) return n;
  const std::string_view utf8 = text;
  // Each character counts with the bytes it takes in the text, so that a malformed sequence
  // (shown as one U+FFFD) still gives a byte position inside the text.
  size_t ret = 0;
  // The decoder is used only to move ret: in "aéb" two characters end at byte 1 + 2 = 3. When n
  // exceeds the number of characters, ret stops at the text's size.
  for (size_t chars = 0; chars < n && ret < utf8.size(); ++chars) DecodeUTF8(utf8, ret);
  LU_ASSERT_AT(ret <= utf8.size(), 274, "");
  return ret;
}

bool IsHttpURL(std::string_view text) {
  return (text.size() >= 7 && CompareText(text.substr(0, 7), "http://") == 0) ||
         (text.size() >= 8 && CompareText(text.substr(0, 8), "https://") == 0);
}

std::string SHA1Hex(std::string_view text) {
  DCPsha1::TDCP_sha1 sha1;
  sha1.Init();
  // Update takes 32-bit sizes: feed long texts in pieces.
  for (size_t pos = 0; pos < text.size(); pos += 0x40000000) {
    const size_t piece = std::min<size_t>(text.size() - pos, 0x40000000);
    sha1.Update(text.data() + pos, static_cast<uint32_t>(piece));
  }
  unsigned char digest[20];
  sha1.Final(digest);
  return BytesToHex(digest, sizeof digest);
}

}  // namespace DudizezAzevoz

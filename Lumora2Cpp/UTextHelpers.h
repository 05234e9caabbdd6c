#pragma once

// Small text helpers over byte strings; letters and case mean the ASCII letters only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace DudizezAzevoz {

// Lower-cased, without bytes outside [a-z0-9_ ], each blank turned into "_": names become export identifiers.
std::string ToIdentifier(std::string_view text);
// Without leading and trailing bytes 0 to 32; such bytes inside stay.
std::string Trim(std::string_view text);
// Compares runs of digits as numbers and the runs between them with cmp (callers pass CompareText), so
// "a9" sorts before "a10" and "a007" equals "a7". Returns -1, 0 or 1, or cmp's non-zero result.
int32_t NaturalCompare(std::string_view a, std::string_view b,
                       const std::function<int32_t(std::string_view, std::string_view)>& cmp);
// The rest after the prefix, or nothing when the text does not begin with it.
std::optional<std::string> StripPrefix(std::string_view text, std::string_view prefix);
bool EndsWith(std::string_view text, std::string_view suffix);
// Whether text begins with prefix, comparing with CompareText (ASCII letters without case).
bool StartsWithText(std::string_view text, std::string_view prefix);
// As EndsWith, comparing with CompareText (ASCII letters without case).
bool EndsWithText(std::string_view text, std::string_view suffix);
// An empty part is contained in every text.
bool Contains(std::string_view text, std::string_view part);
// Ignores the case of ASCII letters; an empty part is contained in every text.
bool ContainsText(std::string_view text, std::string_view part);
// Whether a spreadsheet that opens delimited text would take the field for a formula: it begins
// with "=", "+", "-" or "@" and is no plain number ("-5" and "+1.5e3" stay numbers). Every
// delimited text export puts an apostrophe in front of such a field, so that it shows as text.
bool StartsLikeFormula(std::string_view field);
// The last n bytes; the whole text when n is at least its length, nothing for n <= 0.
std::string RightStr(std::string_view text, int64_t n);
// Each text followed by the separator, the last separator dropped; the empty text for no texts.
std::string JoinStrings(const std::vector<std::string>& texts, std::string_view separator);

// The bytes of the control character that text begins with: 1 for a byte 0x00 to 0x1F or 0x7F, 2 for
// the UTF-8 form of a C1 control (U+0080 to U+009F, which terminals obey as ESC sequences), else 0.
size_t ControlCharacterLength(std::string_view text);
// Whether the text holds a control character of ControlCharacterLength, tab included.
bool HasControlCharacter(std::string_view text);
// A message made fit for one line of a terminal or a log file: every control character but tab becomes
// "\xNN" (upper-case digits; a C1 control its code point, "\x85" for U+0085), so that a damaged file's
// bytes can neither split the line nor act as terminal control sequences. Line feeds are escaped too:
// the caller writes the line's own end. Every other byte, the backslash and malformed UTF-8 included,
// is kept.
std::string EscapeControlBytes(std::string_view text);
// Appends EscapeControlBytes(text) to buffer without an intermediate string.
void AppendControlBytesEscaped(std::string& buffer, std::string_view text);

}  // namespace DudizezAzevoz

#pragma once

// Escapes and encodings for the external formats: hexadecimal, URL, XML, JSON, terminal lines, quoting,
// identifiers, Windows-1252 and UCS-4 to UTF-8, and UTF-8 counting. Texts are UTF-8 bytes.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace DudizezAzevoz {

// Two upper-case hexadecimal digits per byte, high nibble first.
std::string BytesToHex(const void* data, size_t length);
// The bytes of a text, as BytesToHex writes them.
std::string StringToHex(std::string_view text);

// Copies ASCII letters and digits; every other byte becomes "%XX" (space too, never "+").
std::string URLEncode(std::string_view text);
// "+" is a space, "%XX" a byte. Throws lu::parse_error "invalid urldecode input" when fewer
// than two bytes follow a "%", "invalid hex" when they are no hexadecimal digits.
std::string URLDecode(std::string_view text);

// What an escaper replaces: the document form also takes the apostrophe and the control characters that
// XML cannot carry; the markup form only the four characters that open markup or end an attribute.
enum TEscapeScope : bool { esDocument = false, esMarkupOnly = true };

// Replaces & < > " by entities and keeps every other byte. esDocument also replaces the apostrophe, so
// that the text is safe in an attribute quoted either way, and turns the control characters that XML
// cannot carry (below 0x20 except tab, line feed and carriage return) into U+FFFD, so that a document
// for other programs stays well-formed.
std::string XMLEscape(std::string text, TEscapeScope scope = esMarkupOnly);

// The body of a JSON string, all-ASCII: \\ \" \/ \b \f \n \r \t, other bytes outside 0x20-0x7F as
// \uXXXX UTF-16 escapes (upper-case digits); malformed UTF-8 becomes \uFFFD.
std::string JSONEscape(std::string text);
// JSONEscape between double quotes.
std::string JSONQuote(std::string_view text);
// Appends JSONQuote(text) to buffer without intermediate strings.
void AppendJSONQuoted(std::string& buffer, std::string_view text);


// The text between apostrophes, each apostrophe inside doubled.
std::string QuotedStr(std::string_view text);
// At most maxBytes bytes followed by "…" when the text is longer; the cut never splits a
// UTF-8 character, so it may keep up to three bytes fewer.
std::string TruncateWithEllipsis(std::string text, size_t maxBytes);
// The non-empty pieces between separators; an empty separator gives the whole text as one piece.
std::vector<std::string> SplitString(std::string_view text, std::string_view separator);
// a + "." + b when both are non-empty, else a + b.
std::string JoinWithDot(std::string_view a, std::string_view b);
// The texts in the set's order, separated by ", ".
std::string JoinStringSetWithComma(const std::set<std::string>& texts);

// An identifier of ASCII letters, digits and "_" (plus "." and "?" when allowed): accents are
// dropped, other characters become "_", a leading non-letter gets the prefix "A"; "None" stays
// and the empty text gives "A". collapseUnderscores merges runs of "_" and drops trailing ones.
std::string MakeValidIdentifier(std::string_view text, bool allowDot, bool collapseUnderscores, bool allowQuestionMark);

// The name itself when it is free; otherwise its trailing digits give way to the first number from 2
// upwards that makes a free name. taken tells whether a candidate is in use.
std::string FirstFreeNumberedName(const std::string& name, const std::function<bool(const std::string&)>& taken);

// Re-encodes an old Windows-1252 text as UTF-8 (old file versions stored their texts in that code
// page). Only text that holds one of the bytes 0x81, 0x8D, 0x8F, 0x90, 0x97, 0x9D is returned
// unchanged.
std::string Windows1252ToUTF8(std::string_view text);
// Code points outside Unicode (surrogates, above U+10FFFF) become U+FFFD.
std::string UCS4ToUTF8(const std::vector<uint32_t>& codePoints);
bool IsValidUTF8(std::string_view text);
// The text with every malformed UTF-8 sequence replaced by U+FFFD (maximal valid prefixes, as
// the Unicode standard recommends).
std::string ReplaceMalformedUTF8(std::string_view text);
// ReplaceMalformedUTF8, and also every character that XML 1.0 cannot carry (control characters
// but tab, line feed and carriage return; U+FFFE and U+FFFF) replaced by U+FFFD.
std::string ReplaceCharactersXMLForbids(std::string_view text);
// Number of characters in the first n bytes (a malformed sequence counts as one). 0 and
// std::string::npos are returned unchanged, as is n for an all-ASCII text.
size_t UTF8BytesToChars(size_t n, std::string_view text);
// Number of bytes of the first n characters. 0 and std::string::npos are returned unchanged,
// as is n for an all-ASCII text; a malformed sequence counts with its own bytes.
size_t UTF8CharsToBytes(size_t n, std::string_view text);

// True when the text begins with "http://" or "https://", ASCII letter case ignored.
bool IsHttpURL(std::string_view text);

// The SHA-1 digest of the text's bytes as 40 upper-case hexadecimal digits.
std::string SHA1Hex(std::string_view text);

// djb2 over the bytes, cut to 31 bits; derived UIDs depend on it, so it never changes.
inline uint32_t DjbHash(std::string_view text) {
  uint32_t h = 5381;
  for (unsigned char c : text) h = h * 33 + c;
  return h & 0x7FFFFFFF;
}

}  // namespace DudizezAzevoz

/*
 * Pins down the text helpers byte by byte: escaping for URLs, XML and JSON, splitting and
 * shortening, identifiers, conversion between encodings, and hashes. Inputs and results are
 * written as hex escapes where they leave ASCII, so the source file's encoding plays no part.
 * Malformed UTF-8, zero bytes and empty texts recur because the routines take any bytes. Error
 * cases compare the message that ErrorText returns for a failing call.
 */
#include "text/UStringRoutines.h"

#include "fixtures/common/ErrorText.h"
#include "text/UBase32.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::ErrorText;

// The second argument counts bytes, so a zero byte does not end the input, and a small value keeps
// its leading zero: 0x0F gives "0F".
TEST(BytesToHex, UpperCaseHighNibbleFirst) {
  const unsigned char bytes[] = {0x00, 0x0F, 0xA5, 0xFF};
  EXPECT_EQ(BytesToHex(bytes, sizeof bytes), "000FA5FF");
  EXPECT_EQ(BytesToHex(bytes, 0), "");
}

// Works on bytes, so a two-byte character gives two escapes. A blank becomes "%20", not "+". The
// zero byte needs the explicit length 2, as a plain literal would end before it.
TEST(URLCoding, EncodeKeepsOnlyLettersAndDigits) {
  EXPECT_EQ(URLEncode("a b-c.d"), "a%20b%2Dc%2Ed");
  EXPECT_EQ(URLEncode("\xC3\xA9"), "%C3%A9");
  EXPECT_EQ(URLEncode("_~+=&Zz09"), "%5F%7E%2B%3D%26Zz09");
  EXPECT_EQ(URLEncode(std::string("\0x", 2)), "%00x");
}

// "+" reads as a blank, which still allows the round trip because URLEncode writes a real plus as
// "%2B". Too few characters after "%" and characters that are no hex digits give different
// messages.
TEST(URLCoding, DecodeAndItsErrors) {
  EXPECT_EQ(URLDecode("a+b%41%4a"), "a bAJ");
  EXPECT_EQ(URLDecode("%00%ff"), std::string("\0\xFF", 2));
  EXPECT_EQ(URLDecode(URLEncode("any text \xE2\x82\xAC &=?")), "any text \xE2\x82\xAC &=?");
  EXPECT_EQ(ErrorText([] { URLDecode("%4"); }), "invalid urldecode input");
  EXPECT_EQ(ErrorText([] { URLDecode("100%"); }), "invalid urldecode input");
  EXPECT_EQ(ErrorText([] { URLDecode("%zz"); }), "invalid hex");
  EXPECT_EQ(ErrorText([] { URLDecode("%4g"); }), "invalid hex");
}

// An "&" is escaped even where it already starts an entity, so escaping twice changes the text
// twice.
TEST(XMLEscape, DocumentScopeTakesApostropheAndControlCharacters) {
  EXPECT_EQ(XMLEscape("a<b & 'c'", esDocument), "a&lt;b &amp; &#39;c&#39;");
  EXPECT_EQ(XMLEscape("&amp;", esDocument), "&amp;amp;");
  EXPECT_EQ(XMLEscape("\"x\">", esDocument), "&quot;x&quot;&gt;");
  EXPECT_EQ(XMLEscape("tab\tlf\ncr\r", esDocument), "tab\tlf\ncr\r") << "the three control characters XML allows stay";
  // Six bytes: three letters, each followed by a control character that XML forbids. The literal
  // is split because "\x01b" would be read as the single byte 0x1B.
  EXPECT_EQ(XMLEscape(std::string("a\x01"
                                  "b\x1F"
                                  "c\0",
                                  6),
                      esDocument),
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD"
            "c\xEF\xBF\xBD");
  EXPECT_EQ(XMLEscape("plain \xC3\xA9", esDocument), "plain \xC3\xA9");
}

// The plain escape changes only & < > ", and an "&" already escaped is escaped again.
TEST(XMLEscape, DefaultKeepsApostrophesAndControlCharacters) {
  EXPECT_EQ(XMLEscape("<&''"), "&lt;&amp;''");
  EXPECT_EQ(XMLEscape("&amp;"), "&amp;amp;");
  EXPECT_EQ(XMLEscape("a<b & 'c' \"d\">"), "a&lt;b &amp; 'c' &quot;d&quot;&gt;");
  EXPECT_EQ(XMLEscape(std::string("x\x01y", 3)), std::string("x\x01y", 3));
  // Naming esMarkupOnly gives the same text as leaving the scope out.
  EXPECT_EQ(XMLEscape("a<b & 'c' \"d\">", esMarkupOnly), "a&lt;b &amp; 'c' &quot;d&quot;&gt;");
}

// The texts are std::string so that a row can hold a zero byte. The name becomes part of the
// GoogleTest name, so it has to be unique and made of letters, digits or underscores.
struct JSONEscapeCase {
  const char* name;
  std::string text;
  std::string escaped;
};

class JSONEscaping : public testing::TestWithParam<JSONEscapeCase> {};

TEST_P(JSONEscaping, ExactEscapes) {
  const auto& c = GetParam();
  EXPECT_EQ(JSONEscape(c.text), c.escaped);
  EXPECT_EQ(JSONQuote(c.text), "\"" + c.escaped + "\"");
}

// A character above U+FFFF needs a surrogate pair: U+1F600 less 0x10000 is 0xF600, whose upper ten
// bits 0x3D give D83D and lower ten bits 0x200 give DE00. Malformed input gives U+FFFD once for a
// cut sequence, but once per byte for an overlong form or an encoded surrogate. The slash is
// escaped too, and 0x7F is left as it is.
INSTANTIATE_TEST_SUITE_P(
    Cases, JSONEscaping,
    testing::Values(JSONEscapeCase{"Plain", "abc", "abc"}, JSONEscapeCase{"TabAndSlash", "a\tb/c", "a\\tb\\/c"},
                    JSONEscapeCase{"AllShortEscapes", "\\\"/\b\f\n\r\t", "\\\\\\\"\\/\\b\\f\\n\\r\\t"},
                    JSONEscapeCase{"ControlByte", "\x01", "\\u0001"},
                    JSONEscapeCase{"ZeroByte", std::string("a\0b", 3), "a\\u0000b"},
                    JSONEscapeCase{"Latin", "\xC3\xA9", "\\u00E9"},
                    JSONEscapeCase{"ThreeBytes", "\xE2\x82\xAC", "\\u20AC"},
                    JSONEscapeCase{"Astral", "\xF0\x9F\x98\x80", "\\uD83D\\uDE00"},
                    JSONEscapeCase{"LoneByte", "\xE9", "\\uFFFD"},
                    JSONEscapeCase{"TruncatedSequence",
                                   "\xE2\x82"
                                   "x",
                                   "\\uFFFDx"},
                    JSONEscapeCase{"EncodedSurrogate", "\xED\xA0\x80", "\\uFFFD\\uFFFD\\uFFFD"},
                    JSONEscapeCase{"Overlong", "\xC0\xAF", "\\uFFFD\\uFFFD"}, JSONEscapeCase{"Delete", "\x7F", "\x7F"},
                    JSONEscapeCase{"MixedWithEscapes", "\"\xC3\xA9\\", "\\\"\\u00E9\\\\"}),
    [](const auto& row) { return std::string(row.param.name); });

// Reads the output with an independent parser. The texts are all well-formed UTF-8, since replaced
// bytes could not come back equal.
TEST(JSONEscaping, RapidJSONReadsTheTextBack) {
  const std::string texts[] = {"plain",
                               "quote \" backslash \\ slash /",
                               "lines\r\n\ttab \b\f",
                               std::string("nul\0ctl\x1F", 8),
                               "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80 \x7F",
                               "\xEF\xBF\xBD literal replacement"};
  for (const std::string& text : texts) {
    const std::string json = "[" + JSONQuote(text) + "]";
    // The JSON is pure ASCII without control characters, whatever the text holds.
    for (char c : json) ASSERT_TRUE(static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) <= 0x7F);
    rapidjson::Document doc;
    doc.Parse(json.data(), json.size());
    ASSERT_FALSE(doc.HasParseError()) << json;
    // The length is passed because one text contains a zero byte, at which a plain C string would
    // end.
    EXPECT_EQ(std::string(doc[0].GetString(), doc[0].GetStringLength()), text) << json;
  }
}

// An apostrophe is doubled inside the quotes, and the dot is left out when either side is empty.
TEST(SmallTextRoutines, QuotedStrJoinWithDot) {
  EXPECT_EQ(QuotedStr("it's"), "'it''s'");
  EXPECT_EQ(QuotedStr(""), "''");
  EXPECT_EQ(JoinWithDot("a", "b"), "a.b");
  EXPECT_EQ(JoinWithDot("", "b"), "b");
  EXPECT_EQ(JoinWithDot("a", ""), "a");
}

// The set sorts by byte value, so the capital "C" comes before "a" whatever order the texts are
// given in.
TEST(SmallTextRoutines, JoinStringSetWithComma) {
  EXPECT_EQ(JoinStringSetWithComma({}), "");
  EXPECT_EQ(JoinStringSetWithComma({"b", "a", "C"}), "C, a, b");
  // An empty text still takes its place in the list.
  EXPECT_EQ(JoinStringSetWithComma({"", "a"}), ", a");
}

// The limit counts bytes of the original text and leaves out the ellipsis, which adds three:
// "abcdef" cut at 3 gives six bytes. A text that just fits is returned unchanged.
TEST(TruncateWithEllipsis, CutsAtCharacterBoundaries) {
  EXPECT_EQ(TruncateWithEllipsis("abcdef", 3), "abc\xE2\x80\xA6");
  EXPECT_EQ(TruncateWithEllipsis("abcdef", 6), "abcdef");
  EXPECT_EQ(TruncateWithEllipsis("abcdef", 60), "abcdef");
  EXPECT_EQ(TruncateWithEllipsis("abcdef", 0), "\xE2\x80\xA6");
  // "aé€😀": the cut inside a character moves back to its first byte.
  const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";
  // The characters start at bytes 0, 1, 3, 6 and 10. A cut at 2 falls inside the second one and
  // moves back to 1, 5 moves back to 3 and 9 to 6, while 3 and 10 are boundaries and stay.
  EXPECT_EQ(TruncateWithEllipsis(text, 2), "a\xE2\x80\xA6");
  EXPECT_EQ(TruncateWithEllipsis(text, 3), "a\xC3\xA9\xE2\x80\xA6");
  EXPECT_EQ(TruncateWithEllipsis(text, 5), "a\xC3\xA9\xE2\x80\xA6");
  EXPECT_EQ(TruncateWithEllipsis(text, 9), "a\xC3\xA9\xE2\x82\xAC\xE2\x80\xA6");
  EXPECT_EQ(TruncateWithEllipsis(text, 10), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xE2\x80\xA6");
  for (size_t n = 0; n < text.size(); ++n) EXPECT_TRUE(IsValidUTF8(TruncateWithEllipsis(text, n))) << n;
}

// An empty separator returns the whole text as one piece, even an empty one, whereas an empty text
// with a real separator gives no pieces. Separators are matched from the left, so in "y:::z" the
// third colon stays with "z".
TEST(SplitString, DropsEmptyPieces) {
  using V = std::vector<std::string>;
  EXPECT_EQ(SplitString("&a&&b&", "&"), (V{"a", "b"}));
  EXPECT_EQ(SplitString("", "&"), V{});
  EXPECT_EQ(SplitString("", ""), V{""});
  EXPECT_EQ(SplitString("a&b", ""), V{"a&b"});
  EXPECT_EQ(SplitString("x::y:::z", "::"), (V{"x", "y", ":z"}));
  EXPECT_EQ(SplitString("abc", "abc"), V{});
}

struct IdentifierCase {
  const char* name;
  const char* text;
  bool allowDot;
  bool collapse;
  bool allowQuestion;
  const char* expected;
};

class ValidIdentifier : public testing::TestWithParam<IdentifierCase> {};

// An "A" goes in front when the first character cannot start an identifier; "?" gets none, even
// where it is refused and becomes "_". The test is made on the original character: a leading "Ä"
// gets the prefix and then turns into "A" itself, hence "AArger_u". Collapsing also removes
// underscores at the end. A character above U+FFFF gives two underscores, the euro sign one.
TEST_P(ValidIdentifier, Converts) {
  const auto& c = GetParam();
  EXPECT_EQ(MakeValidIdentifier(c.text, c.allowDot, c.collapse, c.allowQuestion), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ValidIdentifier,
                         testing::Values(IdentifierCase{"None", "None", false, false, false, "None"},
                                         IdentifierCase{"Empty", "", false, false, false, "A"},
                                         IdentifierCase{"LeadingDigit", "1abc", false, false, false, "A1abc"},
                                         IdentifierCase{"Blank", "my name", false, false, false, "my_name"},
                                         IdentifierCase{"Accent", "Caf\xC3\xA9", false, false, false, "Cafe"},
                                         IdentifierCase{"DotRefused", "a.b", false, false, false, "a_b"},
                                         IdentifierCase{"DotAllowed", "a.b", true, false, false, "a.b"},
                                         IdentifierCase{"Collapse", "a__b__", false, true, false, "a_b"},
                                         IdentifierCase{"NoCollapse", "a__b__", false, false, false, "a__b__"},
                                         IdentifierCase{"OnlyUnderscoresCollapse", "A___", false, true, false, "A"},
                                         IdentifierCase{"LeadingUnderscore", "_x", false, true, false, "A_x"},
                                         IdentifierCase{"QuestionFirstNoPrefix", "?x", false, false, true, "?x"},
                                         IdentifierCase{"QuestionFirstRefused", "?x", false, false, false, "_x"},
                                         IdentifierCase{"Astral", "a\xF0\x9F\x98\x80", false, false, false, "a__"},
                                         IdentifierCase{"Euro",
                                                        "\xE2\x82\xAC"
                                                        "5",
                                                        false, false, false, "A_5"},
                                         IdentifierCase{"Umlauts", "\xC3\x84rger \xC3\xBC", false, true, false,
                                                        "AArger_u"}),
                         [](const auto& row) { return std::string(row.param.name); });

// Each byte becomes a character of its own, so a UTF-8 text without one of the six bytes comes out
// encoded twice: C3 A9 turns into four bytes.
TEST(Windows1252, ConvertsOnlyOldTexts) {
  EXPECT_EQ(Windows1252ToUTF8("caf\xE9"), "caf\xC3\xA9");
  EXPECT_EQ(Windows1252ToUTF8("\x80 \x9F"), "\xE2\x82\xAC \xC5\xB8");
  EXPECT_EQ(Windows1252ToUTF8("plain"), "plain");
  // Only the six bytes decide: bytes that also read as UTF-8 are still Windows-1252 characters.
  EXPECT_EQ(Windows1252ToUTF8("\xC3\xA9"), "\xC3\x83\xC2\xA9");
  EXPECT_EQ(Windows1252ToUTF8("\xE2\x82\xAC"), "\xC3\xA2\xE2\x80\x9A\xC2\xAC");
  // One such byte keeps the whole text as it is, including the E9 that would otherwise be
  // converted.
  for (const char* kept : {"\xE9\x81", "\xE9\x8D", "\xE9\x8F", "\xE9\x90", "\xE9\x97", "\xE9\x9D"})
    EXPECT_EQ(Windows1252ToUTF8(kept), kept);
}

// Surrogates and values above 0x10FFFF cannot be encoded and become U+FFFD. F4 8F BF BF is the
// last valid sequence, F4 90 80 80 the first beyond it. U+FFFD itself counts as valid text.
TEST(UTF8, EncodeValidateAndCount) {
  EXPECT_EQ(UCS4ToUTF8({0x41, 0xE9, 0x20AC, 0x1F600}), "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
  EXPECT_EQ(UCS4ToUTF8({0xD800, 0x110000}), "\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_TRUE(IsValidUTF8(""));
  EXPECT_TRUE(IsValidUTF8("a\xC3\xA9\xF4\x8F\xBF\xBF"));
  EXPECT_TRUE(IsValidUTF8("\xEF\xBF\xBD"));
  for (const char* bad : {"\xE9", "\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82", "\x80", "\xFF"})
    EXPECT_FALSE(IsValidUTF8(bad)) << bad;

  EXPECT_EQ(UTF8CharsToBytes(2,
                             "\xC3\xA4"
                             "bc"),
            3u);
  EXPECT_EQ(UTF8BytesToChars(3,
                             "\xC3\xA4"
                             "bc"),
            2u);
  // A position past the end comes back unchanged for "abc", and npos stays npos, but 10 in a text
  // with a two-byte character is cut to its end. A caller must therefore not take the result for a
  // valid index.
  EXPECT_EQ(UTF8CharsToBytes(7, "abc"), 7u);
  EXPECT_EQ(UTF8BytesToChars(7, "abc"), 7u);
  EXPECT_EQ(UTF8BytesToChars(std::string::npos, "\xC3\xA4"), std::string::npos);
  EXPECT_EQ(UTF8CharsToBytes(0, "\xC3\xA4"), 0u);
  EXPECT_EQ(UTF8CharsToBytes(10,
                             "\xC3\xA4"
                             "b"),
            3u);
  EXPECT_EQ(UTF8BytesToChars(10,
                             "\xC3\xA4"
                             "b"),
            2u);
  EXPECT_EQ(UTF8BytesToChars(1,
                             "\xC3\xA4"
                             "b"),
            1u)
      << "a cut sequence counts as one";
  EXPECT_EQ(UTF8CharsToBytes(2, "\xF0\x9F\x98\x80x"), 5u);
}

// E9 announces a three-byte sequence but counts as one character when the rest is missing, so the
// "a" after it is not swallowed and positions stay within the three bytes.
TEST(UTF8, MalformedTextGivesPositionsInsideTheText) {
  const std::string text =
      "\xE9"
      "a\xE9";
  EXPECT_EQ(UTF8CharsToBytes(1, text), 1u);
  EXPECT_EQ(UTF8CharsToBytes(3, text), 3u);
  EXPECT_EQ(UTF8BytesToChars(3, text), 3u);
}

// The scheme with both slashes is enough, even with nothing after it; a leading blank is not
// skipped.
TEST(IsHttpURL, SchemeIgnoringCase) {
  for (const char* yes : {"http://", "HTTPS://x", "Http://host/path", "https://a"}) EXPECT_TRUE(IsHttpURL(yes)) << yes;
  for (const char* no : {"http:/x", "ftp://x", "https:/", "", "http", " http://x", "httpx://"})
    EXPECT_FALSE(IsHttpURL(no)) << no;
}

// The last vector has 56 bytes. With the padding byte and the eight length bytes that makes 65, so
// it needs a second 64-byte block.
TEST(SHA1Hex, FIPS180Vectors) {
  EXPECT_EQ(SHA1Hex(""), "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709");
  EXPECT_EQ(SHA1Hex("abc"), "A9993E364706816ABA3E25717850C26C9CD0D89D");
  EXPECT_EQ(SHA1Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "84983E441C3BD26EBAAE4AA1F95129E5E54670F1");
}

// Five bytes are 40 bits, exactly eight characters of five bits, so no "=" padding is ever needed;
// "hell" has four bytes and is refused.
TEST(Base32, RFC4648Vectors) {
  const auto bytes = [](std::string_view s) { return std::vector<uint8_t>(s.begin(), s.end()); };
  EXPECT_EQ(Base32Encode({}), "");
  EXPECT_EQ(Base32Encode(bytes("fooba")), "MZXW6YTB");
  EXPECT_EQ(Base32Encode(bytes("hello")), "NBSWY3DP");
  // Python's base64.b32encode of these 20 bytes.
  const std::vector<uint8_t> binary = {0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9,
                                       0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0x00, 0x01, 0x02, 0x10, 0x20};
  EXPECT_EQ(Base32Encode(binary), "6DY7F47U6X3PP6HZ7L57Z7P6AAAQEEBA");
  // Captured so that whatever the failing assertion prints stays out of the test output.
  testing::internal::CaptureStderr();
  const std::string report = ErrorText([&] { Base32Encode(bytes("hell")); });
  testing::internal::GetCapturedStderr();
  // rfind from position 0 matches only at the start, so the report may go on after this text.
  EXPECT_EQ(report.rfind("UBase32.cpp(20): Assertion failed: input.size() % 5 == 0.\n\n"
                         "Base32 encoding supports only multiples of 5 bytes.",
                         0),
            0u)
      << report;
}

// The byte 0xFF has to count as 255; read as a signed char it would be added as -1.
TEST(DjbHash, IsDjb2CutTo31Bits) {
  EXPECT_EQ(DjbHash(""), 5381u);
  EXPECT_EQ(DjbHash("a"), (5381u * 33 + 'a') & 0x7FFFFFFF);
  EXPECT_EQ(DjbHash("\xFF"), (5381u * 33 + 255) & 0x7FFFFFFF);
}

}  // namespace
}  // namespace DudizezAzevoz

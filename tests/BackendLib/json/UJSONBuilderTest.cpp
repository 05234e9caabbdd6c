/*
 * Checks the JSON text that the object and array writers produce, down to the exact characters.
 * Values are appended in call order, and GetJSON closes the writer: after that it can be read
 * again or nested, but a further add is an assertion. Some outputs also go through ReadBack, so
 * that the text is tested by a real parser and not only against a literal.
 */
#include "json/UJSONBuilder.h"

#include "fixtures/common/ErrorText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

using testing::HasSubstr;

namespace DudizezAzevoz {
namespace {

// Reads the text back with a real parser; every writer output must pass.
rapidjson::Document ReadBack(const std::string& json) {
  rapidjson::Document doc;
  doc.Parse(json.data(), json.size());
  // The failure is not fatal, so the document is returned even when the text does not parse.
  EXPECT_FALSE(doc.HasParseError()) << json;
  return doc;
}

using lu_test::AssertionLine;

TEST(JSONWriter, EmptyWriters) {
  TJSONObject o;
  EXPECT_TRUE(o.IsEmpty());
  EXPECT_EQ(o.GetJSON(), "{}");
  // Closing an empty writer does not make it count as filled.
  EXPECT_TRUE(o.IsEmpty());
  EXPECT_EQ(TJSONArray().GetJSON(), "[]");
  TJSONObject p;
  p.Add("a", 1);
  EXPECT_FALSE(p.IsEmpty());
}

TEST(JSONWriter, MembersInCallOrderCompact) {
  TJSONObject o;
  o.Add("a", 1).Add("b", true);
  EXPECT_EQ(o.GetJSON(), R"({"a":1,"b":true})");
  // A second call must not append another closing brace.
  EXPECT_EQ(o.GetJSON(), R"({"a":1,"b":true})");
  TJSONObject twice;
  // The writer does not look for repeated keys; both members are written.
  twice.Add("k", 1).Add("k", 2);
  EXPECT_EQ(twice.GetJSON(), R"({"k":1,"k":2})");
}

TEST(JSONWriter, AddingToAFinishedWriterIsAnAssertion) {
  TJSONObject o;
  o.Add("a", 1);
  const std::string text = o.GetJSON();
  // The reports hold line numbers of UJSONBuilder.cpp, so moving code there means updating them
  // here. A list of strings reports the same line as AddArray, while a number and a single string
  // share another.
  const struct {
    std::function<void()> add;
    const char* report;
  } cases[] = {
      {[&] { o.Add("b", 2); }, "UJSONBuilder.cpp(146): Assertion failed: !Finished."},
      {[&] { o.Add("b", std::string("x")); }, "UJSONBuilder.cpp(146): Assertion failed: !Finished."},
      {[&] { o.AddObject("b", TJSONObject()); }, "UJSONBuilder.cpp(49): Assertion failed: !Finished."},
      {[&] { o.AddArray("b", TJSONArray()); }, "UJSONBuilder.cpp(60): Assertion failed: !Finished."},
      {[&] { o.Add("b", std::vector<std::string>{"x"}); }, "UJSONBuilder.cpp(60): Assertion failed: !Finished."},
      {[&] { o.AddRaw("b", "null"); }, "UJSONBuilder.cpp(71): Assertion failed: !Finished."},
  };
  for (const auto& c : cases) EXPECT_EQ(AssertionLine(c.add), c.report);
  // A refused add leaves the finished text as it was.
  EXPECT_EQ(o.GetJSON(), text);

  TJSONArray a;
  a.GetJSON();
  EXPECT_EQ(AssertionLine([&] { a.Add(1); }), "UJSONBuilder.cpp(108): Assertion failed: !Finished.");
  EXPECT_EQ(AssertionLine([&] { a.AddObject(TJSONObject()); }), "UJSONBuilder.cpp(112): Assertion failed: !Finished.");
  EXPECT_EQ(AssertionLine([&] { a.AddArray(TJSONArray()); }), "UJSONBuilder.cpp(122): Assertion failed: !Finished.");
  EXPECT_EQ(AssertionLine([&] { a.AddRaw("1"); }), "UJSONBuilder.cpp(132): Assertion failed: !Finished.");
  EXPECT_EQ(a.GetJSON(), "[]");
}

TEST(JSONWriter, NestingCopiesAndClosesOpenWriters) {
  TJSONObject inner;
  inner.Add("x", 1);
  TJSONObject outer;
  outer.AddObject("y", inner).AddArray("e", TJSONArray()).AddObject("o", TJSONObject());
  // The outer writer took the text of inner at the time of the call, so this member shows up in
  // inner only.
  inner.Add("later", 2);
  EXPECT_EQ(outer.GetJSON(), R"({"y":{"x":1},"e":[],"o":{}})");
  EXPECT_EQ(inner.GetJSON(), R"({"x":1,"later":2})") << "the nested writer stays open";

  TJSONArray list;
  TJSONArray sub;
  sub.Add(1).Add(2);
  sub.GetJSON();
  // A writer already closed and one still open can both be nested. In an array a list of strings
  // is spread into single elements, whereas under a key it becomes an array of its own.
  list.AddArray(sub).AddObject(inner).AddRaw("null").Add(std::vector<std::string>{"a", "b"});
  EXPECT_EQ(list.GetJSON(), R"([[1,2],{"x":1,"later":2},null,"a","b"])");

  TJSONObject self;
  self.Add("a", 1);
  // The writer nests its text as it stands before the call, so the result holds one copy and does
  // not recurse.
  self.AddObject("me", self);
  EXPECT_EQ(self.GetJSON(), R"({"a":1,"me":{"a":1}})");
}

TEST(JSONWriter, IntegerKinds) {
  TJSONArray a;
  // A one-byte integer has to come out as a number, not as a character.
  a.Add(static_cast<uint8_t>(200))
      .Add(static_cast<int32_t>(-5))
      .Add(static_cast<uint32_t>(4294967295u))
      .Add(static_cast<int16_t>(-32768))
      .Add(std::numeric_limits<int64_t>::min())
      .Add(0);
  EXPECT_EQ(a.GetJSON(), "[200,-5,4294967295,-32768,-9223372036854775808,0]");
}

TEST(JSONWriter, DoublesAndNonFiniteValues) {
  TJSONArray a;
  a.Add(1.0).Add(0.5).Add(-0.0).Add(1.0 / 3).Add(1e-20).Add(123456789.125);
  a.Add(std::numeric_limits<double>::quiet_NaN())
      .Add(std::numeric_limits<double>::infinity())
      .Add(-std::numeric_limits<double>::infinity());
  const std::string json = a.GetJSON();
  // Fractions end after fifteen decimals, so 1e-20 becomes 0; a whole value loses its decimal
  // point and negative zero its sign. JSON has no NaN or infinity, so these become null.
  EXPECT_EQ(json, "[1,0.5,0,0.333333333333333,0,123456789.125,null,null,null]");
  const auto doc = ReadBack(json);
  EXPECT_TRUE(doc[6].IsNull());
  TJSONObject o;
  o.Add("nan", std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(o.GetJSON(), R"({"nan":null})");
}

TEST(JSONWriter, ColoursUIDsAndBits) {
  TJSONObject o;
  // The top byte is the opacity, written last as a fraction of 255: 0x80 is 128 / 255, or
  // 0.501960784313726. The other bytes stay integers in the order red, green, blue.
  o.AddColor("c", 0xFF102030u).AddColor("t", 0x00102030u).AddColor("h", 0x80FFFFFFu);
  // A UID with a zero upper half and a non-zero lower half is written as a negative decimal, so
  // (0, 1) gives "-1". Others take 32 upper-case hex digits, including the all-zero one in the
  // list below.
  o.Add("u", TUID(0, 1)).Add("v", TUID(0xABull, 0xCDull));
  const std::vector<bool> bits = {true, false};
  o.Add("bit", bits[0]).Add("bit2", bits[1]);
  o.Add("ids", std::vector<TUID>{TUID(0, 5), TUID()});
  o.AddList("names", std::vector<std::string>{"x"});
  const std::string json = o.GetJSON();
  EXPECT_EQ(json, R"({"c":[16,32,48,1],"t":[16,32,48,0],"h":[255,255,255,0.501960784313726],)"
                  R"("u":"-1","v":"00000000000000AB00000000000000CD","bit":true,"bit2":false,)"
                  R"("ids":["-5","00000000000000000000000000000000"],"names":["x"]})");
  ReadBack(json);
}

TEST(JSONWriter, TextsAreEscapedAllASCIIAndReadBack) {
  const std::string value = "quote\" backslash\\ slash/ line\nbreak \xC3\xA9\xF0\x9F\x98\x80 \x01";
  const std::string key = "k\xC3\xA9y\"";
  TJSONObject o;
  o.Add(key, value).Add("c", "plain").Add("s", std::string_view("view")).Add("bad", "\xE9");
  const std::string json = o.GetJSON();
  EXPECT_THAT(json, HasSubstr(R"("quote\" backslash\\ slash\/ line\nbreak \u00E9\uD83D\uDE00 \u0001")"));
  // No raw control character or byte above 0x7F may remain, whatever the input held.
  for (char c : json) EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x80);
  const auto doc = ReadBack(json);
  ASSERT_TRUE(doc.IsObject());
  EXPECT_EQ(std::string(doc[key.c_str()].GetString()), value);
  EXPECT_STREQ(doc["c"].GetString(), "plain");
  // The lone byte 0xE9 is not valid UTF-8, so it is read back as the replacement character U+FFFD.
  EXPECT_STREQ(doc["bad"].GetString(), "\xEF\xBF\xBD");
}

TEST(ApplicationString, ATranslatableTextGoesAsItsKeyEscapedLikeAnyString) {
  const struct {
    const char* name;
    std::string text;
    std::string json;
  } rows[] = {
      {"plain", "Sales", R"({"$type":"ApplicationString","key":"Sales"})"},
      {"quote and backslash", "say \"hi\" \\", R"({"$type":"ApplicationString","key":"say \"hi\" \\"})"},
      {"empty", "", R"({"$type":"ApplicationString","key":""})"},
  };
  for (const auto& row : rows) {
    TJSONObject outer;
    // Nesting must not escape the text a second time, which the row with quotes and a backslash
    // would show.
    outer.AddObject("name", ApplicationStringToJSON(row.text));
    EXPECT_EQ(outer.GetJSON(), "{\"name\":" + row.json + "}") << row.name;
  }
}

}  // namespace
}  // namespace DudizezAzevoz

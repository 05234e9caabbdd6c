/*
 * Checks the helpers that turn parsed JSON into texts, maps and lists, and those that merge,
 * print, strip or migrate JSON. Parse supplies the documents, and JSONValueToString gives many
 * expected values their form: a string comes out bare, while an object or array comes out as
 * compact JSON. Wrong input ends in one of two ways, an error with a plain message or an assertion
 * that names its source line. Expected assertion texts with a line number have to follow when code
 * moves in UJSONRoutines.cpp.
 */
#include "json/UJSONRoutines.h"

#include "fixtures/common/ErrorText.h"
#include "json/UParseJson.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <stdexcept>
#include <string>

using testing::HasSubstr;

namespace DudizezAzevoz {
namespace {

rapidjson::Document Parse(std::string_view json) {
  rapidjson::Document doc;
  ParseJson(doc, json, 0, true);
  return doc;
}

TEST(JSONValueToString, Table) {
  struct Row {
    const char* json;
    const char* text;
  };
  // Quotes and escapes vanish only for a string at the top; inside an array or object they stay.
  // Numbers are rewritten, so 3.0 becomes 3 and 1e20 becomes 1e+20, and non-ASCII letters are
  // escaped again with upper-case digits.
  const Row rows[] = {
      {R"("a\"b")", "a\"b"},
      {R"(["a\"b"])", R"(["a\"b"])"},
      {"null", "null"},
      {"true", "true"},
      {"false", "false"},
      {"0", "0"},
      {"-12", "-12"},
      {"9223372036854775807", "9223372036854775807"},
      {"3.0", "3"},
      {"0.1", "0.1"},
      {"1e20", "1e+20"},
      {R"([1,"x",[true],{"k":null}])", R"([1,"x",[true],{"k":null}])"},
      {R"({"a":"t\u00e9","b":{"c":2.5}})", R"({"a":"t\u00E9","b":{"c":2.5}})"},
  };
  for (const Row& r : rows) EXPECT_EQ(JSONValueToString(Parse(r.json)), r.text) << r.json;
  // This number is above the signed 64-bit range, whose upper end is the 9223372036854775807 in
  // the table, and it is refused rather than rounded.
  EXPECT_EQ(lu_test::ErrorText([] { JSONValueToString(Parse("18446744073709551615")); }), "Unhandled json type");
}

TEST(JSONObjectToStringMap, MemberNameGoesOneLevelDown) {
  const auto doc = Parse(R"({"a":{"b":1}})");
  EXPECT_EQ(JSONObjectToStringMap(doc, "a"), (TStringMap{{"b", "1"}}));
  // A missing member gives an empty map, not an error.
  EXPECT_TRUE(JSONObjectToStringMap(doc, "c").empty());
  EXPECT_EQ(JSONObjectToStringMap(doc, ""), (TStringMap{{"a", R"({"b":1})"}}));
  EXPECT_TRUE(JSONObjectToStringMap(Parse("[1]"), "").empty());
  EXPECT_EQ(ParseJSONToStringMap(R"({"s":"x","n":null})"), (TStringMap{{"n", "null"}, {"s", "x"}}));
  // The function that takes text insists on an object, while the one that takes a parsed value
  // answers an array with an empty map.
  EXPECT_EQ(lu_test::ErrorText([] { ParseJSONToStringMap("[]"); }), "Expected JSON object.");
}

TEST(JSONObjectToFlatStringMap, DottedPaths) {
  // Only objects are opened up, joining names with dots. An array ends the path and is kept as
  // JSON text, even with objects inside.
  EXPECT_EQ(ParseJSONToFlatStringMap(R"({"a":{"b":1,"c":{"d":true}},"e":"x","f":[{"g":1}]})"),
            (TStringMap{{"a.b", "1"}, {"a.c.d", "true"}, {"e", "x"}, {"f", R"([{"g":1}])"}}));
  EXPECT_EQ(lu_test::AssertionLine([] { JSONObjectToFlatStringMap(Parse("1")); }),
            "UJSONRoutines.cpp(373): Assertion failed: value.IsObject().");
}

TEST(JSONArrays, ElementsAsTextsAndMaps) {
  EXPECT_EQ(ParseJSONStringArray(R"(["a",1,{"b":2}])"), (std::vector<std::string>{"a", "1", R"({"b":2})"}));
  const auto maps = ParseJSONArrayOfStringMaps(R"([{"a":"1"},{"b":2},3])");
  ASSERT_EQ(maps.size(), 3u);
  EXPECT_EQ(maps[0], (TStringMap{{"a", "1"}}));
  EXPECT_EQ(maps[1], (TStringMap{{"b", "2"}}));
  // The element 3 is not an object but still gets an empty map, so positions in the result match
  // those in the array.
  EXPECT_TRUE(maps[2].empty());
  EXPECT_EQ(lu_test::ErrorText([] { ParseJSONStringArray("{}"); }), "Expected JSON array.");
}

TEST(JSONArrays, UIDLists) {
  EXPECT_TRUE(ParseUIDList("").empty());
  EXPECT_TRUE(ParseUIDList("[]").empty());
  // The first 16 hex digits are the upper half and the last 16 the lower, so the first text is (1,
  // 10).
  EXPECT_EQ(ParseUIDList(R"(["0000000000000001000000000000000A","00000000000000020000000000000001"])"),
            (std::vector<TUID>{TUID(1, 10), TUID(2, 1)}));
  // One bad element refuses the whole list, although the first UID is valid.
  EXPECT_EQ(lu_test::ErrorText([] { ParseUIDList(R"(["0000000000000001000000000000000A","x"])"); }), "Invalid UID.");
  EXPECT_EQ(lu_test::ErrorText([] { ParseUIDList(R"({"a":1})"); }), "Expected JSON array.");
}

TEST(JSONDocuments, FindMembersAndWriteText) {
  const auto doc = Parse(R"({ "a" : [1, 2], "b": "x" })");
  ASSERT_NE(JSONFindMember(doc, "b"), nullptr);
  EXPECT_EQ(JSONValueToString(*JSONFindMember(doc, "b")), "x");
  EXPECT_EQ(JSONFindMember(doc, "c"), nullptr);
  // Looking for a member in an array finds nothing, whereas JSONObjectMembers below asserts on the
  // same value.
  EXPECT_EQ(JSONFindMember(Parse("[]"), "a"), nullptr);
  EXPECT_EQ(JSONToString(doc), R"({"a":[1,2],"b":"x"})");
  int count = 0;
  for (const auto& m : JSONObjectMembers(doc)) count += m.name.IsString();
  EXPECT_EQ(count, 2);
  EXPECT_EQ(lu_test::AssertionLine([] { JSONObjectMembers(Parse("[]")); }),
            "UJSONRoutines.cpp(645): Assertion failed: v.IsObject().");
  EXPECT_EQ(PrettyPrintJSON(R"({"a":{"b":[1]}})"),
            "{\n    \"a\": {\n        \"b\": [\n            1\n        ]\n    }\n}");
}

// The elements of an array; an object, and the null value that stands for an absent member, are the
// assertion the built-in miner readers report.
TEST(JSONDocuments, ArrayRangeGivesTheElementsAndRefusesOtherValues) {
  const auto array = Parse("[1, 2, 3]");
  int sum = 0;
  for (const auto& v : JsonArrayRange(array)) sum += v.GetInt();
  EXPECT_EQ(sum, 6);
  const auto empty = Parse("[]");
  EXPECT_EQ(JsonArrayRange(empty).Size(), 0u);
  const auto object = Parse(R"({"a":[1]})");
  // A default-constructed value is null in RapidJSON.
  const rapidjson::Value null;
  for (const rapidjson::Value* value : {static_cast<const rapidjson::Value*>(&object), &null})
    EXPECT_THAT(lu_test::AssertionLine([&] { JsonArrayRange(*value); }),
                HasSubstr("): Assertion failed: v.IsArray()."));
}

TEST(MergeJSONObjects, MergesRecursivelyAndReplacesTheRest) {
  rapidjson::Document target = Parse(R"({"a":1,"b":{"c":1}})");
  {
    // The extra document goes away before the target is read: nothing may point into it.
    rapidjson::Document extra = Parse(R"({"b":{"d":2},"e":"long enough text to need the allocator"})");
    // The target's allocator must be the one passed in, because the merged values have to outlive
    // extra. Both sides hold an object under b, so its members are joined.
    MergeJSONObjects(target, extra, target.GetAllocator());
    // The merge takes values out of extra, which is therefore not to be read as the original
    // afterwards.
    EXPECT_TRUE(extra["e"].IsNull());
  }
  EXPECT_EQ(JSONToString(target), R"({"a":1,"b":{"c":1,"d":2},"e":"long enough text to need the allocator"})");
  rapidjson::Document replaced = Parse(R"({"a":1,"b":{"c":1}})");
  rapidjson::Document five = Parse(R"({"b":5})");
  // With an object on one side only, the new value replaces the old one whole and c is lost.
  MergeJSONObjects(replaced, five, replaced.GetAllocator());
  EXPECT_EQ(JSONToString(replaced), R"({"a":1,"b":5})");
  rapidjson::Document notObject = Parse("[]");
  EXPECT_EQ(lu_test::AssertionLine([&] { MergeJSONObjects(replaced, notObject, replaced.GetAllocator()); }),
            "UJSONRoutines.cpp(407): Assertion failed: val->IsObject() && extra->IsObject().");
}

TEST(StringMapToJSON, KeepsTheBlankAfterTheBrace) {
  EXPECT_EQ(StringMapToJSON({}), "{}");
  EXPECT_EQ(StringMapToJSON({{"k", "v"}}), R"({ "k":"v"})");
  // Members come out in the map's key order, not in the order given, and the blank follows only
  // the opening brace.
  EXPECT_EQ(StringMapToJSON({{"b", "2"}, {"a", "q\""}}), R"({ "a":"q\"","b":"2"})");
}

TEST(StripJsonComments, EmptiesCommentLinesAndKeepsTheRest) {
  // A line counts as a comment only when // is the first thing after blanks and tabs. It is
  // emptied together with its indentation, but its line break stays, so the number of lines does
  // not change. Quotes play no part in this, as the row with the unclosed quote shows. A bare
  // carriage return, a line feed and the two together all end a line.
  const struct {
    const char* name;
    std::string json;
    std::string stripped;
  } cases[] = {
      {"indentedComment", "{\n \t// \"a\":1,\n\"b\":2}", "{\n\n\"b\":2}"},
      {"lastLineWithoutFeed", "{}\n//end", "{}\n"},
      {"firstLineComment", "// settings\n{}", "\n{}"},
      {"carriageReturnEndsTheComment", "//x\r\n{}", "\r\n{}"},
      {"crlfFile", "{\r\n  // \"a\":1,\r\n\"b\":2\r\n}\r\n", "{\r\n\r\n\"b\":2\r\n}\r\n"},
      {"consecutiveCrlfComments", "//a\r\n//b\r\n{}", "\r\n\r\n{}"},
      {"bareCarriageReturnStartsALine", "{}\r//x\r", "{}\r\r"},
      {"slashesAfterTextStay", "{\"u\":\"http://h\"} // note", "{\"u\":\"http://h\"} // note"},
      {"urlValueOnItsOwnLine", "{\n\"u\":\n  \"http://h//x\"\n}", "{\n\"u\":\n  \"http://h//x\"\n}"},
      {"commentAfterContentStays", "{} // end\r\n", "{} // end\r\n"},
      {"singleSlashStays", " /x\n", " /x\n"},
      {"blankLinesStay", "\n  \n", "\n  \n"},
      {"onlyAComment", "  //", ""},
      {"empty", "", ""},
      {"commentLineBetweenMembers", "{\n// note\n\"a\": 1\n}\n", "{\n\n\"a\": 1\n}\n"},
      {"indentedCommentBeforeTheBrace", "{\n   // note\n}", "{\n\n}"},
      {"commentAfterAMemberStays", "\"a\": 1, // note\n", "\"a\": 1, // note\n"},
      {"doubleSlashesInAStringStay", "\"home\": \"http://example.org//x\"\n", "\"home\": \"http://example.org//x\"\n"},
      {"commentAfterAUrlStays", "\"u\": \"https://a.b\" // c\n", "\"u\": \"https://a.b\" // c\n"},
      {"escapedQuotesAroundSlashes", "\"k\": \"say \\\"//\\\" here\"\n", "\"k\": \"say \\\"//\\\" here\"\n"},
      {"commentAfterAnEscapedBackslashStays", "\"k\": \"a\\\\\" // c\n", "\"k\": \"a\\\\\" // c\n"},
      {"commentLineAfterAnUnclosedQuote", "\"k\": \"open\n// c\n1\n", "\"k\": \"open\n\n1\n"},
      {"lastCommentLineWithoutBreak", "1\n// c", "1\n"},
      {"divisionSlashStays", "\"a\": 1 / 2\n", "\"a\": 1 / 2\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(StripJsonComments(c.json), c.stripped) << c.name;
}

TEST(ParseQueryParameters, QueryText) {
  // A part without an equals sign, such as flag, is dropped, and so is the gap between two
  // ampersands.
  EXPECT_EQ(ParseQueryParameters("type=x&&task=y&flag"), (TStringMap{{"task", "y"}, {"type", "x"}}));
  // Only the first equals sign separates name and value.
  EXPECT_EQ(ParseQueryParameters("a=b=c"), (TStringMap{{"a", "b=c"}}));
  EXPECT_EQ(ParseQueryParameters("a%3D=1"), (TStringMap{{"a=", "1"}}));
  // A plus sign and %20 both become a blank. The lone equals sign counts as a parameter with an
  // empty name and an empty value.
  EXPECT_EQ(ParseQueryParameters("k=a+b%20c&=&e="), (TStringMap{{"", ""}, {"e", ""}, {"k", "a b c"}}));
  EXPECT_TRUE(ParseQueryParameters("").empty());
  EXPECT_EQ(lu_test::ErrorText([] { ParseQueryParameters("a=1&a=2"); }), "Duplicate parameter: a");
  // Names are compared after decoding: a%3d and a%3D both become a= and clash.
  EXPECT_EQ(lu_test::ErrorText([] { ParseQueryParameters("a%3d=1&a%3D=2"); }), "Duplicate parameter: a=");
  EXPECT_EQ(lu_test::ErrorText([] { ParseQueryParameters("a=%4"); }), "invalid urldecode input");
}

TEST(ParseQueryParameters, JSONObject) {
  // Text that starts with a brace is read as a JSON object; a nested value is kept as JSON text.
  EXPECT_EQ(ParseQueryParameters(R"({"a":1,"s":"x y","o":{"k":[true]}})"),
            (TStringMap{{"a", "1"}, {"o", R"({"k":[true]})"}, {"s", "x y"}}));
  // Two readers of one request must never see different values for one key.
  EXPECT_THAT(lu_test::ErrorText([] { ParseQueryParameters(R"({"a":1,"a":2})"); }), HasSubstr("duplicate keys: a"));
  // Searching backwards from position 0 tests only the beginning, which leaves the rest of the
  // message open.
  EXPECT_EQ(lu_test::ErrorText([] { ParseQueryParameters("{"); }).rfind("JSON parsing failed at position", 0), 0u);
  // A zero byte ends the text: what follows it is never a parameter.
  EXPECT_EQ(ParseQueryParameters(std::string("{\"a\":1}\0{garbage", 16)), (TStringMap{{"a", "1"}}));
  // The length is spelled out because a string built from the literal alone would stop at the zero
  // byte: 7 characters, the zero and 7 more make 15.
  EXPECT_EQ(ParseJSONToStringMap(std::string("{\"a\":1}\0{\"b\":2}", 15)), (TStringMap{{"a", "1"}}));
}

class KeyMigration : public testing::Test {
 protected:
  std::string Migrate(const char* json, int32_t flags) {
    rapidjson::Document doc = Parse(json);
    // One entry renames old to new, with the flags under test.
    TJSONKeyMigrations table{{"old", TJSONKeyMigration{flags, "new", std::nullopt}}};
    ApplyJSONKeyMigrations(doc, doc.GetAllocator(), table);
    return JSONToString(doc);
  }
};

TEST_F(KeyMigration, DefaultHandler) {
  // With flags 0 the value moves to the new name.
  EXPECT_EQ(Migrate(R"({"old":1})", 0), R"({"new":1})");
  // A value already present under the new name wins, and the old member is dropped.
  EXPECT_EQ(Migrate(R"({"old":1,"new":2})", 0), R"({"new":2})");
  // With flags 2 the old member stays and new gets the same value.
  EXPECT_EQ(Migrate(R"({"old":1})", 2), R"({"old":1,"new":1})");
  EXPECT_EQ(Migrate(R"({"x":1})", 0), R"({"x":1})");
  // The last member takes the removed member's place.
  EXPECT_EQ(Migrate(R"({"old":{"deep":[1,2]},"a":1,"b":2})", 0), R"({"new":{"deep":[1,2]},"a":1,"b":2})");
  EXPECT_EQ(Migrate(R"({"old":1,"a":1,"new":2})", 0), R"({"new":2,"a":1})");
}

TEST_F(KeyMigration, HandlerSeesBothValues) {
  rapidjson::Document doc = Parse(R"({"old":1,"new":2,"gone":3})");
  // One entry has no new name, one finds both members, and one names a key that the document
  // lacks.
  TJSONKeyMigrations table{{"gone", TJSONKeyMigration{0, std::nullopt, "x"}},
                           {"old", TJSONKeyMigration{0, "new", std::nullopt}},
                           {"absent", TJSONKeyMigration{0, "y", std::nullopt}}};
  std::vector<std::string> calls;
  ApplyJSONKeyMigrations(
      doc, doc.GetAllocator(), table,
      [&](rapidjson::Value&, TJSONAllocator&, const std::string& oldKey, const rapidjson::Value& oldValue,
          const std::string& newKey, const rapidjson::Value* newValue, const TJSONKeyMigration&) {
        // The pointer to the new value is null when there is no such member, so it has to be
        // tested before use.
        calls.push_back(oldKey + "=" + JSONValueToString(oldValue) + "->" + newKey + "=" +
                        (newValue ? JSONValueToString(*newValue) : "none"));
      });
  // The calls follow the table, since the document has old before gone. The entry for absent
  // causes no call, and a missing new name arrives as an empty text.
  EXPECT_EQ(calls, (std::vector<std::string>{"gone=3->=none", "old=1->new=2"}));
}

}  // namespace
}  // namespace DudizezAzevoz

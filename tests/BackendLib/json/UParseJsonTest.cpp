#include "json/UParseJson.h"

#include "log/ULogging.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <stdexcept>
#include <string>

using testing::HasSubstr;

namespace DudizezAzevoz {
namespace {

struct ErrorCase {
  const char* name;
  std::string text;
  int32_t kind;
  std::string message;
};

class ParseJsonErrors : public testing::TestWithParam<ErrorCase> {};

TEST_P(ParseJsonErrors, ThrowJsonErrorWithPosition) {
  const auto& c = GetParam();
  rapidjson::Document doc;
  try {
    ParseJson(doc, c.text, c.kind, true);
    FAIL() << "no error";
  } catch (const JsonError& e) {
    EXPECT_EQ(std::string(e.what()), c.message);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseJsonErrors,
    testing::Values(
        ErrorCase{"OnlyMark", "\xEF\xBB\xBF", JsonExpectAny,
                  "JSON parsing failed at position 3: The document is empty."},
        ErrorCase{"Empty", "", JsonExpectAny, "JSON parsing failed at position 0: The document is empty."},
        ErrorCase{"Blank", " \t\r\n", JsonExpectAny, "JSON parsing failed at position 4: The document is empty."},
        ErrorCase{"TrailingToken", "[1] 2", JsonExpectAny,
                  "JSON parsing failed at position 4: The document root must not be followed by other values."},
        ErrorCase{"MarkCountsInOffset", "\xEF\xBB\xBF{\"a\" 1}", JsonExpectAny,
                  "JSON parsing failed at position 8: Missing a colon after a name of object member."},
        ErrorCase{"InvalidValue", "[tru]", JsonExpectAny, "JSON parsing failed at position 4: Invalid value."},
        ErrorCase{"ClosingBracketFirst", "  ]", JsonExpectAny, "JSON parsing failed at position 2: Invalid value."},
        ErrorCase{"CommaFirst", ",1", JsonExpectAny, "JSON parsing failed at position 0: Invalid value."},
        ErrorCase{"ColonAfterMark", "\xEF\xBB\xBF:", JsonExpectAny,
                  "JSON parsing failed at position 3: Invalid value."},
        ErrorCase{"ArrayWhereObject", "[]", JsonExpectObject, "Expected JSON object."},
        ErrorCase{"ObjectWhereArray", "{}", JsonExpectArray, "Expected JSON array."},
        ErrorCase{"NumberWhereArray", "5", JsonExpectArray, "Expected JSON array."},
        ErrorCase{"ZeroByteBeforeTheValue", std::string(" \0[1]", 5), JsonExpectAny,
                  "JSON parsing failed at position 1: The document is empty."},
        ErrorCase{"ZeroByteInsideTheValue", std::string("[1,\0 2]", 7), JsonExpectAny,
                  "JSON parsing failed at position 3: Invalid value."},
        ErrorCase{"TooDeep", std::string(MaxJsonNestingDepth + 1, '['), JsonExpectAny,
                  "JSON parsing failed at position 1000: Values are nested deeper than 1000 levels."}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ParseJson, OnlyBlanksMayFollowTheValue) {
  rapidjson::Document doc;
  ParseJson(doc, "[1] \t\r\n", JsonExpectArray, true);
  ASSERT_TRUE(doc.IsArray());
  EXPECT_EQ(doc.Size(), 1u);
  EXPECT_THROW(ParseJson(doc, "[1] [2]", JsonExpectArray, true), JsonError);
  EXPECT_TRUE(doc.IsNull()) << "nothing of a refused text is kept";
}

// A zero byte ends the input like the end of the text: nothing after it is read, however malformed.
TEST(ParseJson, ZeroByteEndsTheInput) {
  using namespace std::string_literals;
  const struct {
    const char* name;
    std::string text;
    int32_t kind;
    std::string value;
  } rows[] = {
      // The literals' own lengths, zero bytes included.
      {"ValueAfterZeroByte", "[1]\0[2]"s, JsonExpectArray, "[1]"},
      {"GarbageAfterZeroByte", "{\"a\":1}\0{garbage"s, JsonExpectObject, "{\"a\":1}"},
      {"ZeroByteAfterBlanks", "1 \n\0"s, JsonExpectAny, "1"},
      {"ZeroByteAfterMark", "\xEF\xBB\xBF[]\0"s, JsonExpectArray, "[]"},
      {"DuplicateNameAfterZeroByte", "{\"a\":1}\0{\"a\":1,\"a\":2}"s, JsonExpectObject, "{\"a\":1}"},
  };
  for (const auto& row : rows) {
    rapidjson::Document doc;
    try {
      ParseJson(doc, row.text, row.kind, true);
    } catch (const std::exception& e) {
      ADD_FAILURE() << row.name << ": " << e.what();
      continue;
    }
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    doc.Accept(writer);
    EXPECT_EQ(std::string(buffer.GetString()), row.value) << row.name;
  }
}

TEST(ParseJson, KindsAndMarkSkipping) {
  rapidjson::Document doc;
  ParseJson(doc, "[]", JsonExpectAny, true);
  EXPECT_TRUE(doc.IsArray());
  ParseJson(doc, "\xEF\xBB\xBF{\"a\":\"\\u00e9\"}", JsonExpectObject, true);
  ASSERT_TRUE(doc.IsObject());
  EXPECT_STREQ(doc["a"].GetString(), "\xC3\xA9");
  // Each mark byte is tested on its own.
  ParseJson(doc, "\xBF 7", JsonExpectAny, true);
  EXPECT_EQ(doc.GetInt(), 7);
  ParseJson(doc, "\"x\"", JsonExpectAny, true);
  EXPECT_TRUE(doc.IsString()) << "the document is reset before parsing";
}

TEST(ParseJson, DeepButAllowedNesting) {
  const std::string text = std::string(MaxJsonNestingDepth, '[') + std::string(MaxJsonNestingDepth, ']');
  rapidjson::Document doc;
  ParseJson(doc, text, JsonExpectArray, true);
  EXPECT_TRUE(doc.IsArray());
}

TEST(ParseJson, VeryDeepInputDoesNotCrash) {
  const std::string text(1000000, '[');
  rapidjson::Document doc;
  EXPECT_THROW(ParseJson(doc, text, JsonExpectAny, true), JsonNestingError);
  EXPECT_TRUE(doc.IsNull());
  // Only the nesting limit is told apart from other syntax errors.
  try {
    ParseJson(doc, "[x]", JsonExpectAny, true);
    FAIL() << "no error";
  } catch (const JsonNestingError&) {
    FAIL() << "a syntax error called too deep";
  } catch (const JsonError&) {
  }
}

// The check of every reply text: one value, nothing after it, and no recursion however deep.
TEST(IsValidJsonText, OneValueWithinTheNestingLimit) {
  const std::string allowed = std::string(MaxJsonNestingDepth, '[') + std::string(MaxJsonNestingDepth, ']');
  const struct {
    const char* name;
    std::string text;
    bool valid;
  } rows[] = {
      {"object", R"({"a":[1,2.5e300,"x"],"b":null})", true},
      {"blanks around", " [] \n", true},
      {"deep but allowed", allowed, true},
      {"one level too deep", "[" + allowed + "]", false},
      {"a million levels", std::string(1000000, '[') + std::string(1000000, ']'), false},
      {"empty", "", false},
      {"a second value", "[1] [2]", false},
      {"a zero byte after the value", std::string("[1]\0", 4), false},
      {"cut", "{\"a\":", false},
  };
  for (const auto& row : rows) EXPECT_EQ(IsValidJsonText(row.text), row.valid) << row.name;
}

TEST(ParseJson, DuplicateKeysRefused) {
  rapidjson::Document doc;
  const auto messageOf = [&](const char* text) {
    try {
      ParseJson(doc, text, JsonExpectAny, true);
    } catch (const JsonError&) {
      return std::string("(JsonError)");
    } catch (const std::runtime_error& e) {
      return std::string(e.what());
    }
    return std::string("(no error)");
  };
  EXPECT_EQ(messageOf("{\"k\":1,\"k\":2}"), "Error: JSON parsing failed, cannot have duplicate keys: k");
  EXPECT_EQ(messageOf("[1,{\"a\":[{\"x\":1,\"y\":2,\"x\":3}]}]"),
            "Error: JSON parsing failed, cannot have duplicate keys: x");
  // Document order: the nested repeat inside the first "a" comes before the outer repeat.
  EXPECT_EQ(messageOf("{\"a\":{\"n\":1,\"n\":2},\"a\":3}"),
            "Error: JSON parsing failed, cannot have duplicate keys: n");
  EXPECT_EQ(messageOf("{\"a\":{\"b\":1},\"b\":{\"a\":1}}"), "(no error)");
}

TEST(ParseJson, DuplicateKeysLoggedAndKept) {
  TakeCollectedLogMessages();
  rapidjson::Document doc;
  testing::internal::CaptureStderr();
  ParseJson(doc, "{\"k\":1,\"k\":2,\"o\":[{\"x\":1,\"x\":1}]}", JsonExpectObject, false);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(doc.MemberCount(), 3u);
  EXPECT_EQ(doc["k"].GetInt(), 1) << "lookups find the first";
  const std::vector<std::string> expected = {"Error: JSON parsing failed, cannot have duplicate keys: k.",
                                             "Error: JSON parsing failed, cannot have duplicate keys: x."};
  EXPECT_EQ(TakeCollectedLogMessages(), expected);
  EXPECT_THAT(err, HasSubstr(expected[0]));
}

}  // namespace
}  // namespace DudizezAzevoz

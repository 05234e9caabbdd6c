// The map editor's requests through the program's pipe: each request edits the copy of the map it
// brings along, and a category the copy does not have is refused.

#include "fixtures/program/PipeClient.h"
#include "fixtures/program/WebLiveStdioFixture.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <string>

namespace {

using lu_test::Escaped;
using lu_test::ReplyFrame;
using lu_test::TExchange;
using lu_test::WebLiveStdioDesigner;

using WebLiveStdioMapAttributeList = WebLiveStdioDesigner;

// The changed map of a reply that is not raw, as the text the next request brings along.
std::string ChangedMap(const ReplyFrame& reply) {
  rapidjson::Document parsed;
  parsed.Parse(reply.body.c_str(), reply.body.size());
  if (parsed.HasParseError() || !parsed.IsObject() || !parsed.HasMember("data") || !parsed["data"].IsObject() ||
      !parsed["data"].HasMember("attribute"))
    return "<no attribute>";
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  parsed["data"]["attribute"].Accept(writer);
  return buffer.GetString();
}

TEST_F(WebLiveStdioMapAttributeList, ANewCategoryGoesAfterTheItemsCategory) {
  auto client = StartDesignerSession();
  const auto request = [&](const std::string& map, const std::string& rest) {
    return "&type=MapAttributeList&tableid=" + DataTable.ToString() + "&contextData=" + Escaped(map) + "&" + rest;
  };
  std::string map = R"({"$type":"AttributeMap"})";
  for (int added = 0; added < 3; ++added) {
    map = ChangedMap(AskJson(*client, "a category added", request(map, "task=addValueCategory&")));
    ASSERT_NE(map, "<no attribute>");
  }
  const auto item = [](const char* itemId) {
    return Escaped(std::string(R"({"type":"category","itemid":")") + itemId + R"("})");
  };
  const TExchange steps[] = {
      {"after a category the map does not have",
       request(map, "task=addValueCategory&rawdata=true&item=" + item("7") + "&"),
       R"({"error":"The map has no category 7."})", ""},
      {"an item of another type", request(map, "task=addRangeCategory&rawdata=true&item=" +
                                                   Escaped(R"({"type":"folder","itemid":"0"})") + "&"),
       R"({"error":"Invalid item type: folder"})", ""},
      {"after the first category", request(map, "task=addValueCategory&rawdata=true&item=" + item("0") + "&"),
       R"({"data":{"newindex":1}})", ""},
      {"the three categories are there still", request(map, "task=addRestCategory&rawdata=true&"),
       R"({"data":{"newindex":4}})", ""},
  };
  for (const TExchange& step : steps) Exchange(*client, step);
}

}  // namespace

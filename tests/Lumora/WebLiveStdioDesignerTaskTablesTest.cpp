// The task tables of the designer's requests through the program's pipe: a task of a table reaches its
// row, and a task without a row gets its family's reply.

#include "fixtures/program/PipeClient.h"
#include "fixtures/program/WebLiveStdioFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace {

using lu_test::Escaped;
using lu_test::ReplyFrame;
using lu_test::TExchange;
using lu_test::WebLiveStdioDesigner;

using WebLiveStdioTaskTables = WebLiveStdioDesigner;

TEST_F(WebLiveStdioTaskTables, EachTaskReachesItsRowAndAnUnknownOneItsFamilysReply) {
  auto client = StartDesignerSession();
  const std::string table = DataTable.ToString();
  const std::string map = "&type=MapAttributeList&tableid=" + table +
                          "&contextData=" + Escaped(R"({"$type":"AttributeMap"})") + "&rawdata=true&";
  const TExchange steps[] = {
      {"a table tree task without a row", "&type=groupedstore&storeid=attrlist&task=Frobnicate&",
       R"({"error":"Invalid URL parameters: groupedstore: Frobnicate"})", ""},
      {"a table tree task compared exactly", "&type=groupedstore&storeid=attrlist&task=Rename&",
       R"({"error":"Invalid URL parameters: groupedstore: Rename"})", ""},
      {"a delete of nothing is no task of the tree", "&type=groupedstore&storeid=attrlist&task=delete&items=%5B%5D&",
       R"({"error":"Invalid URL parameters: groupedstore: delete"})", ""},
      {"a map task of the table", map + "task=addRestCategory&", R"({"data":{"newindex":1}})", ""},
      {"a map task without a row", map + "task=Frobnicate&", R"({"error":"Unknown task for map Frobnicate"})", ""},
      {"a map task compared exactly", map + "task=DELETE&", R"({"error":"Unknown task for map DELETE"})", ""},
      {"a favourites request of neither a task nor an editor task",
       "&type=groupedstore&storeid=favorites&task=Frobnicate&FavType=Frobnicate&",
       R"({"error":"Invalid url parameters: groupedstore: Frobnicate"})", ""},
  };
  for (const TExchange& step : steps) Exchange(*client, step);

  // The node information's listing is the answer of the empty task and of every task without a row.
  const std::string nodeInfo = "&type=lazystore&storeid=nodeinfo&datatype=table&start=0&count=10&itemid=" + table + "&";
  const ReplyFrame listing = AskJson(*client, "the listing", nodeInfo);
  EXPECT_NE(listing.body.find("\"data\""), std::string::npos) << listing.body;
  EXPECT_EQ(AskJson(*client, "a node information task without a row", nodeInfo + "task=Frobnicate&").body,
            listing.body);
  // The favourite mapping's subtask without a row changes nothing and answers the mapping.
  const ReplyFrame mapping = AskJson(*client, "the mapping", "&type=Advanced&task=FixUserFavorites&");
  EXPECT_EQ(
      AskJson(*client, "a mapping subtask without a row", "&type=Advanced&task=FixUserFavorites&subtask=Frob&").body,
      mapping.body);
}

// A designer's item list is read element by element: an element that is no object is an item of the
// defaults, one that is an array is refused before it reaches the reader.
TEST_F(WebLiveStdioTaskTables, AnItemListRefusesOnlyAnElementThatIsAnArray) {
  auto client = StartDesignerSession();
  const std::string map = "&type=MapAttributeList&tableid=" + DataTable.ToString() +
                          "&contextData=" + Escaped(R"({"$type":"AttributeMap"})") + "&rawdata=true&task=addRestCategory&";
  const TExchange steps[] = {
      {"a number as an item", map + "items=" + Escaped("[1]") + "&", R"({"data":{"newindex":1}})", ""},
      {"an array as an item", map + "items=" + Escaped("[[1]]") + "&", R"({"error":"Expected JSON object."})", ""},
  };
  for (const TExchange& step : steps) Exchange(*client, step);
  EndSession(*client);
  EXPECT_THAT(lu_test::FileText((Root / "stderr.txt").string()), testing::Not(testing::HasSubstr("ASSERT:")));
}

}  // namespace

// Copy and paste special of designer attributes through the program's pipe.

#include "fixtures/program/PipeClient.h"
#include "fixtures/program/WebLiveStdioFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using lu_test::CheckFrame;
using lu_test::Escaped;
using lu_test::ReplyFrame;
using lu_test::WebLiveStdioDesigner;
using testing::HasSubstr;

TEST_F(WebLiveStdioDesigner, CopyAndPasteSpecialThroughThePipe) {
  auto client = StartDesignerSession();
  const std::string table = ListItem(DataTable.ToString(), "table");
  const auto request = [&](const std::string& name, const std::string& line) {
    ReplyFrame reply = client->Request(line);
    CheckFrame(reply, name, "application/json", "");
    return reply;
  };
  const auto expressions = [&] {
    const ReplyFrame listed = request("the tree", "&type=groupedstore&storeid=attrlist&task=getAllList&");
    const std::vector<std::string> lines = TreeLines(listed.body);
    return std::count_if(lines.begin(), lines.end(),
                         [](const std::string& line) { return line.find("AttributeExpression") != std::string::npos; });
  };
  const auto before = expressions();

  const ReplyFrame copied =
      request("a copy", "&type=groupedstore&storeid=attrlist&task=copy&copypaste=copy&items=%5B" +
                            ListItem(AttributeC.ToString(), "attribute") + "%5D&");
  ASSERT_TRUE(copied.body.starts_with("BXML"));

  // Everything C uses exists under its own UID here: the paste runs at once.
  const ReplyFrame pasted =
      request("a paste special", "&type=groupedstore&storeid=attrlist&task=pastespecial&copypaste=paste&item=" + table +
                                     "&copypastebuffer=" + Escaped(copied.body) + "&");
  EXPECT_EQ(JsonRaw(pasted.body, {"data"}), "[]") << pasted.body;
  // The copy takes a name of its own; the stores come back refreshed.
  EXPECT_THAT(pasted.body, HasSubstr(R"("name":"C2")"));
  EXPECT_EQ(expressions(), before + 1);

  // Without a pending form the form's requests answer nothing.
  const ReplyFrame idle = client->Request("&type=PasteSpecial&task=DoPaste&");
  EXPECT_EQ(idle.body, R"({"data":null})");

  // A damaged buffer changes nothing.
  const ReplyFrame damaged =
      client->Request("&type=groupedstore&storeid=attrlist&task=paste&copypaste=paste&item=" + table +
                      "&copypastebuffer=" + Escaped(copied.body.substr(0, copied.body.size() / 2)) + "&");
  EXPECT_THAT(damaged.body, HasSubstr("Could not paste the copied data."));
  EXPECT_EQ(expressions(), before + 1);
  EndSession(*client);
}

}  // namespace

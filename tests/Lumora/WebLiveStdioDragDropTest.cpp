// Drag and drop in the designer's attribute tree and colour list, and the colour list's tasks, through
// the program's pipe.

#include "fixtures/program/PipeClient.h"
#include "fixtures/program/WebLiveStdioFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <map>
#include <string>
#include <vector>

namespace {

using lu_test::Escaped;
using lu_test::PipeClient;
using lu_test::ReplyFrame;
using lu_test::WebLiveStdioDesigner;
using testing::ElementsAre;
using testing::HasSubstr;

// Moves attributes and colours through drop requests and checks each move by listing the tree or
// list again, not by trusting the reply. Two helpers turn those listings into short strings that a
// test can compare in order. The same moves can be asked for in two ways, by the dragdrop request,
// which answers null data, and by the store's own drag task, which answers an empty array. Steps
// share one session, so each expected order builds on the move before it.
class WebLiveStdioDragDrop : public WebLiveStdioDesigner {
 protected:
  // The names of the attributes of the fixture's table in tree order.
  std::vector<std::string> AttributeOrder(PipeClient& client) {
    const ReplyFrame listed = AskJson(client, "the tree", "&type=groupedstore&storeid=attrlist&task=getAllList&");
    rapidjson::Document document;
    document.Parse(listed.body.c_str(), listed.body.size());
    // A placeholder entry makes the caller's comparison fail with readable text, where indexing a
    // reply of another shape would trip an assertion in rapidjson.
    if (!document.IsObject() || !document.HasMember("data") || !document["data"].IsArray()) return {"<no tree>"};
    std::vector<std::string> names;
    for (const rapidjson::Value& entry : document["data"].GetArray()) {
      // The id prefix keeps the fixture's own entries and drops others the tree may list; the type
      // test then leaves out entries that are not attributes, such as tables.
      const bool ours = entry.HasMember("itemid") && entry["itemid"].IsString() &&
                        std::string(entry["itemid"].GetString()).starts_with("000000000000DA7A0000");
      if (ours && std::string(entry["type"].GetString()) == "attribute") names.push_back(entry["name"].GetString());
    }
    return names;
  }
  // The colour list as "name@parent name" entries, and the node id of each by name.
  std::vector<std::string> Colors(PipeClient& client, std::map<std::string, std::string>& nodes) {
    const ReplyFrame listed =
        AskJson(client, "the colour list", "&type=groupedstore&storeid=colorlist&task=getAllList&");
    rapidjson::Document document;
    document.Parse(listed.body.c_str(), listed.body.size());
    std::vector<std::string> entries;
    if (!document.IsObject() || !document.HasMember("data") || !document["data"].IsArray()) return {"<no list>"};
    // Names are gathered in a first pass because a child can be listed ahead of its parent: after
    // the move into the group, Blue comes before "New group". The second pass can then resolve any
    // parent in the list.
    std::map<std::string, std::string> names;
    for (const rapidjson::Value& entry : document["data"].GetArray()) {
      // An entry's name is either plain text or an object whose "key" holds the text.
      const std::string name = entry["name"].IsString() ? entry["name"].GetString() : entry["name"]["key"].GetString();
      names[entry["nodeid"].GetString()] = name;
      // The caller's map is added to and not cleared, so ids from earlier calls stay; of two
      // entries with the same name the later one wins.
      nodes[name] = entry["nodeid"].GetString();
    }
    for (const rapidjson::Value& entry : document["data"].GetArray()) {
      const std::string parent = entry["parentid"].GetString();
      const std::string name = entry["name"].IsString() ? entry["name"].GetString() : entry["name"]["key"].GetString();
      // A parent id that matches no entry is kept as it is, which is how top-level entries come
      // out as "Red@-1".
      entries.push_back(name + "@" + (names.contains(parent) ? names.at(parent) : parent));
    }
    return entries;
  }
  static std::string ColorItem(const std::string& node, const std::string& type) {
    return Escaped(R"({"nodeid":")" + node + R"(","type":")" + type + R"("})");
  }
};

// The order goes from A B C to C A B by dropping C before A, then back to A B C by dragging C over
// B, which puts it after B. The refused drop changes nothing.
TEST_F(WebLiveStdioDragDrop, AttributesMoveInTheirTreeAndTheDropCanBeUndone) {
  auto client = StartDesignerSession();
  const std::string a = ListItem(AttributeA.ToString(), "attribute");
  const std::string b = ListItem(AttributeB.ToString(), "attribute");
  const std::string c = ListItem(AttributeC.ToString(), "attribute");
  ASSERT_THAT(AttributeOrder(*client), ElementsAre("A", "B", "C"));

  // The request of its own answers nothing and refreshes the designer's stores.
  const ReplyFrame dropped =
      AskJson(*client, "a drop",
              "&type=dragdrop&task=DragBefore&sourceStoreid=attrlist&sourceObj=" + c + "&targetObj=" + a + "&");
  EXPECT_EQ(JsonRaw(dropped.body, {"data"}), "null") << dropped.body;
  EXPECT_NE(JsonRaw(dropped.body, {"stores", "uniqueattrnames"}), "<missing>") << dropped.body;
  EXPECT_THAT(AttributeOrder(*client), ElementsAre("C", "A", "B"));

  // The attribute tree's own drag task; an attribute never goes into an attribute.
  const ReplyFrame over =
      AskJson(*client, "a drag task of the tree",
              "&type=groupedstore&storeid=attrlist&task=DragOver&sourceStoreid=attrlist&sourceObj=" + c +
                  "&targetObj=" + b + "&");
  EXPECT_EQ(JsonRaw(over.body, {"data"}), "[]") << over.body;
  EXPECT_THAT(AttributeOrder(*client), ElementsAre("A", "B", "C"));

  // Onto an item of another table (the global table stands in for an item that names nothing).
  const ReplyFrame refused =
      client->Request("&type=dragdrop&task=DragAfter&sourceStoreid=attrlist&sourceObj=" + a +
                      "&targetObj=" + ListItem("000000000000DA7A00000000000000FF", "attribute") + "&");
  // The refusal is looked for in the reply's text, and the order is listed again to show that A
  // stayed where it was.
  EXPECT_THAT(refused.body, HasSubstr("Dragging an attribute to another table not supported, use context menu -> "
                                      "'Move to another table'."));
  EXPECT_THAT(AttributeOrder(*client), ElementsAre("A", "B", "C"));

  // Undo takes back the drag over B, the last move that succeeded, and so returns to C A B; the
  // refused drop has left no step of its own to undo.
  const ReplyFrame undone = AskJson(*client, "undo", "&type=UndoRedo&task=Undo&");
  EXPECT_THAT(AttributeOrder(*client), ElementsAre("C", "A", "B")) << undone.body;
  EndSession(*client);
}

TEST_F(WebLiveStdioDragDrop, TheColourListThroughThePipe) {
  auto client = StartDesignerSession();
  std::map<std::string, std::string> nodes;
  const std::vector<std::string> before = Colors(*client, nodes);
  // The colour travels as one decimal number with alpha in the top byte: 4294901760 is FFFF0000 in
  // hexadecimal, opaque red, and is listed as FF0000.
  const ReplyFrame red =
      AskJson(*client, "a new colour", "&type=groupedstore&storeid=colorlist&task=addColor&name=Red&color=4294901760&");
  EXPECT_NE(JsonText(red.body, {"data", "itemid"}), "<missing>") << red.body;
  // A change of the settings refreshes the client's colour list in the same reply.
  EXPECT_THAT(JsonRaw(red.body, {"stores", "colorlist"}), HasSubstr(R"("name":"Red","color":"FF0000")")) << red.body;
  // A colour that is not a number is answered with an empty array and adds no entry, which the
  // count below confirms.
  const ReplyFrame invalid =
      AskJson(*client, "a colour by name", "&type=groupedstore&storeid=colorlist&task=addColor&name=X&color=red&");
  EXPECT_EQ(JsonRaw(invalid.body, {"data"}), "[]");
  AskJson(*client, "another colour", "&type=groupedstore&storeid=colorlist&task=addColor&name=Blue&color=4278190335&");
  AskJson(*client, "a group", "&type=groupedstore&storeid=colorlist&task=addGroup&");
  std::vector<std::string> listed = Colors(*client, nodes);
  // Red, Blue and the group make three; X would have made four. The check has to stop the test on
  // failure, because the comparisons below step back three entries from the end.
  ASSERT_EQ(listed.size(), before.size() + 3);
  // The tail alone is compared, since the list may hold colours before the test adds its own.
  EXPECT_THAT(std::vector<std::string>(listed.end() - 3, listed.end()),
              ElementsAre("Red@-1", "Blue@-1", "New group@-1"));
  const ReplyFrame entry =
      AskJson(*client, "the list's entry of Blue", "&type=groupedstore&storeid=colorlist&task=getAllList&");
  // 4278190335 is FF0000FF in hexadecimal, which the entry splits into alpha 255 and colour
  // 0000FF.
  EXPECT_THAT(entry.body, HasSubstr(R"("name":"Blue","color":"0000FF","alpha":255,"Type":0,"type":"color")"));

  // A colour dropped onto a colour lands after it, onto a group inside it.
  const ReplyFrame afterBlue =
      AskJson(*client, "a colour over a colour",
              "&type=groupedstore&storeid=colorlist&task=DragOver&sourceStoreid=colorlist&sourceObj=" +
                  ColorItem(nodes.at("Red"), "color") + "&targetObj=" + ColorItem(nodes.at("Blue"), "color") + "&");
  EXPECT_EQ(JsonRaw(afterBlue.body, {"data"}), "[]");
  listed = Colors(*client, nodes);
  EXPECT_THAT(std::vector<std::string>(listed.end() - 3, listed.end()),
              ElementsAre("Blue@-1", "Red@-1", "New group@-1"));
  const ReplyFrame intoGroup =
      AskJson(*client, "a colour into a group through the drop request",
              "&type=dragdrop&task=DragOver&sourceStoreid=colorlist&sourceObj=" + ColorItem(nodes.at("Blue"), "color") +
                  "&targetObj=" + ColorItem(nodes.at("New group"), "colorgroup") + "&");
  EXPECT_EQ(JsonRaw(intoGroup.body, {"data"}), "null");
  // Blue now carries the group as its parent, while Red and the group stay at the top level.
  listed = Colors(*client, nodes);
  EXPECT_THAT(std::vector<std::string>(listed.end() - 3, listed.end()),
              ElementsAre("Blue@New group", "Red@-1", "New group@-1"));

  // A task the colour list does not know is refused with its name in the error.
  const ReplyFrame refused = client->Request("&type=groupedstore&storeid=colorlist&task=Frobnicate&");
  EXPECT_THAT(refused.body, HasSubstr("Invalid URL parameters: groupedstore: Frobnicate"));
  EndSession(*client);
}

}  // namespace

/*
 * Checks how grouped lists, their items and named groups are saved to and loaded from node trees,
 * and how a list is filled from front-end JSON. Most tests save an object into a node made by
 * MakeBXMLNode, then inspect its children or load them into a fresh object. The mode passed to
 * CurrentLoadSave decides the form of some members, such as a kind written as text or as a number.
 * Add takes the index of the parent item, with -1 for the top level, and IsInSubtreeOf follows
 * these links upwards.
 */
#include "storage/UGroupedList.h"

#include "fixtures/storage/LoadSaveTesting.h"
#include "json/UParseJson.h"
#include "model/ULoadSaveContext.h"
#include "storage/document/UStreamLoadSave.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::CurrentLoadSave;

// The first map leads from kind to text, the second from text to kind. The text of glDashboard is
// "niDashboard", so "dashboard" finds nothing in the second map.
TEST(GroupedListItemTypeTexts, EveryKindHasItsText) {
  EXPECT_EQ(GroupedListItemTypeTexts.first.size(), 20u);
  EXPECT_EQ(GroupedListItemTypeTexts.first.at(glDashboard), "niDashboard");
  EXPECT_EQ(GroupedListItemTypeTexts.first.at(glDashboardItem), "dashel");
  EXPECT_EQ(GroupedListItemTypeTexts.first.at(glUnknown), "");
  EXPECT_EQ(GroupedListItemTypeTexts.second.at("projectsettings"), glApplicationSettings);
  EXPECT_FALSE(GroupedListItemTypeTexts.second.contains("dashboard"));
}

TEST(SmallGroupedListItem, KindIsTextInJsonAndANumberElsewhere) {
  TSmallGroupedListItem item;
  item.NodeId = TUID(1, 2);
  item.Parent.UID = TUID(3, 4);
  item.Item.UID = TUID(5, 6);
  item.Type = glDashboard;
  auto json = MakeBXMLNode("item");
  item.tofromXML(CurrentLoadSave(lseSaveJson), json);
  EXPECT_EQ(json->FindChild("type")->Value(), "niDashboard");
  EXPECT_EQ(json->FindChild("parentid")->Value(), TUID(3, 4).ToString());
  TSmallGroupedListItem back;
  back.tofromXML(CurrentLoadSave(lseLoadJson), json);
  EXPECT_EQ(back.Type, glDashboard);
  EXPECT_EQ(back.NodeId, TUID(1, 2));
  EXPECT_EQ(back.Item.UID, TUID(5, 6));

  // A text without a kind. The object read into still holds glDashboard, so the check proves that
  // the kind is reset to glUnknown and not left as it was.
  json->FindChild("type")->SetValue("dashboard");
  back.tofromXML(CurrentLoadSave(lseLoadJson), json);
  EXPECT_EQ(back.Type, glUnknown);

  auto xml = MakeBXMLNode("item");
  item.tofromXML(CurrentLoadSave(lseSaveXML), xml);
  EXPECT_EQ(xml->FindChild("type")->Value(), std::to_string(glDashboard));
  TSmallGroupedListItem fromXml;
  fromXml.tofromXML(CurrentLoadSave(lseLoadXML), xml);
  EXPECT_EQ(fromXml.Type, glDashboard);
  EXPECT_EQ(fromXml.Parent.UID, TUID(3, 4));
}

TEST(GroupedListItem, DefaultsOfMissingMembers) {
  TGroupedListItem item;
  // Set against the default on purpose: reading a node without this member must put it back to
  // true.
  item.Opened = false;
  item.tofromXML(CurrentLoadSave(lseLoadXML), MakeBXMLNode("item"));
  EXPECT_EQ(item.NodeId, -1);
  EXPECT_EQ(item.ParentId, -1);
  EXPECT_TRUE(item.Opened);
  EXPECT_TRUE(item.Enabled);
}

TEST(GroupedListItem, ItemIdIsAnIdentifierOnlyForSomeTypes) {
  // For a table or an attribute the member itemid carries ItemUID; for a tablegroup it carries
  // ItemId. Both fields are filled, so the output shows which one was taken.
  for (auto [type, asUID] : {std::pair{"table", true}, {"attribute", true}, {"tablegroup", false}}) {
    TGroupedListItem item;
    item.Type = type;
    item.ItemUID = TUID(7, 7);
    item.ItemId = "text id";
    auto node = MakeBXMLNode("item");
    item.tofromXML(CurrentLoadSave(lseSaveXML), node);
    EXPECT_EQ(node->FindChild("itemid")->Value(), asUID ? TUID(7, 7).ToString() : "text id") << type;
  }
}

TEST(GroupedListItem, DataGoesVerbatimIntoJsonSavesOnly) {
  TGroupedListItem item;
  item.Data.Add("a", 1);
  auto xml = MakeBXMLNode("item");
  item.tofromXML(CurrentLoadSave(lseSaveXML), xml);
  EXPECT_FALSE(xml->FindChild("data"));
  auto json = MakeBXMLNode("item");
  item.tofromXML(CurrentLoadSave(lseSaveJson), json);
  ASSERT_TRUE(json->FindChild("data"));
  EXPECT_EQ(json->FindChild("data")->Value(), "{\"a\":1}");
  EXPECT_EQ(json->FindChild("data")->FType, lutJSON);
  // The object was left open after Add; saving closes it, which is where the final brace of the
  // text comes from.
  EXPECT_TRUE(item.Data.Finished);
}

TEST(GroupedList, TreeLinksSurviveARoundTrip) {
  TGroupedList list;
  // Builds the chain 2 -> 1 -> 0 -> top level, with item 3 standing apart at the top level.
  list.Add(-1).Name = "top";
  list.Add(0).Name = "child";
  list.Add(1).Name = "grandchild";
  list.Add(-1).Name = "other";
  EXPECT_TRUE(list.Items[2].IsInSubtreeOf(0));
  EXPECT_TRUE(list.Items[2].IsInSubtreeOf(-1));
  EXPECT_FALSE(list.Items[2].IsInSubtreeOf(3));
  EXPECT_TRUE(list.Items[0].IsInSubtreeOf(-1));
  // An item counts as part of its own subtree.
  EXPECT_TRUE(list.Items[0].IsInSubtreeOf(0));
  EXPECT_FALSE(list.Items[0].IsInSubtreeOf(1));

  auto node = MakeBXMLNode("settings");
  list.tofromXML(CurrentLoadSave(lseSaveXML), node, "favourites");
  EXPECT_TRUE(node->FindChild("favourites")->isArray());
  TGroupedList loaded;
  loaded.tofromXML(CurrentLoadSave(lseLoadXML), node, "favourites");
  ASSERT_EQ(loaded.Items.size(), 4u);
  EXPECT_EQ(loaded.Items[2].Name, "grandchild");
  // The owner must be the list loaded into, not the one saved, since an item needs its own list to
  // look up its parents.
  EXPECT_EQ(loaded.Items[2].Owner, &loaded);
  EXPECT_TRUE(loaded.Items[2].IsInSubtreeOf(0));
  EXPECT_EQ(loaded.Root.NodeId, -1);
  EXPECT_EQ(loaded.Root.Type, "root");
}

TEST(GroupedList, DamagedLinksNeverLeaveTheList) {
  TGroupedList list;
  // The walk from item 0 goes to index 5, which three items do not have, and must end there
  // instead of reading past the vector.
  list.Add(5);  // a parent beyond the items
  list.Add(2);
  list.Add(1);  // 1 and 2 point at each other
  EXPECT_FALSE(list.Items[0].IsInSubtreeOf(7));
  // The walk 1 -> 2 -> 1 never arrives at -1. The answer must be false, and the walk must stop
  // although the links form a circle.
  EXPECT_FALSE(list.Items[1].IsInSubtreeOf(-1));
}

TEST(NamedGroup, PassesThatSkipGroups) {
  TColorGroup group;
  group.FUID = TUID(4, 4);
  group.Name = "Brand";
  auto node = MakeBXMLNode("group");
  group.tofromXML(CurrentLoadSave(lseSaveXML), node);
  EXPECT_EQ(node->FindChild("FUID")->Value(), TUID(4, 4).ToString());
  EXPECT_EQ(node->FindChild("Name")->Value(), "Brand");

  TLoadSaveContext skip;
  // A group that is skipped adds no child nodes and does not report its members either.
  skip.SkipNamedGroups = true;
  int callbacks = 0;
  skip.OnMemberName = [&](const std::string&) { ++callbacks; };
  auto skipped = MakeBXMLNode("group");
  group.tofromXML(CurrentLoadSave(lseSaveXML, &skip), skipped);
  EXPECT_TRUE(skipped->FChildNodes.empty());
  EXPECT_EQ(callbacks, 0);

  TLoadSaveContext listing;
  // In this pass the callbacks collect what the group uses. The identifier arrives as a member
  // name, while the name of the group arrives through OnUse as its text.
  listing.Kind = rtListUsed;
  std::vector<std::string> names;
  listing.OnMemberName = [&](const std::string& name) { names.push_back(name); };
  listing.OnUse = [&](const TUID&, std::string& text, TListUsedType type, const std::string&, TLoadSaveContext*) {
    EXPECT_EQ(type, ltApplicationString);
    names.push_back(text);
  };
  group.tofromXML(CurrentLoadSave(lseSaveXML, &listing), MakeBXMLNode("group"));
  EXPECT_EQ(names, (std::vector<std::string>{"FUID", "Brand"}));
  // Listing the group's own identifier here silences both callbacks for it.
  listing.SkipUIDs.insert(TUID(4, 4));
  names.clear();
  group.tofromXML(CurrentLoadSave(lseSaveXML, &listing), MakeBXMLNode("group"));
  EXPECT_TRUE(names.empty());
}

}  // namespace

namespace {

using namespace DudizezAzevoz;

// The client's item lists: an array of items, read at the current versions; an element that is no object
// reads as an item of the defaults, one that is an array is refused.
TEST(GroupedList, FromFrontEndJson) {
  // Each row gives the input, the expected error text, and the names of the items that the list
  // holds afterwards.
  const struct {
    const char* name;
    std::string text;
    std::string error;
    std::vector<std::string> names;
  } rows[] = {
      {"the empty text", "", "", {}},
      {"an empty array", "[]", "", {}},
      {"an object", "{}", "Expected JSON array.", {}},
      {"an element that is a number", R"([{"name":"a"},1])", "", {"a", ""}},
      {"elements that are null and a text", R"([null,"x"])", "", {"", ""}},
      {"an element that is an array", R"([{"name":"a"},[1]])", "Expected JSON object.", {}},
      {"an element that is an empty array", R"([[]])", "Expected JSON object.", {}},
      {"no JSON", "[", "JSON parsing failed at position 1: Invalid value.", {}},
      {"two items", R"([{"nodeid":"4","name":"a","type":"table","itemid":"-1"},{"name":"b"}])", "", {"a", "b"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TGroupedList list;
    // Present before each call, so the rows also show that old items are dropped, even for an
    // empty text or a failure.
    list.Add(-1).Name = "before";
    std::string error;
    try {
      list.FromFrontEndJson(row.text);
    } catch (const JsonError& e) {
      error = e.what();
    }
    EXPECT_EQ(error, row.error);
    std::vector<std::string> names;
    for (const TGroupedListItem& item : list.Items) {
      names.push_back(item.Name);
      // Items read this way carry no pointer to their list, unlike those loaded by tofromXML.
      EXPECT_EQ(item.Owner, nullptr);
    }
    EXPECT_EQ(names, row.names);
  }
  TGroupedList list;
  list.FromFrontEndJson(R"([{"nodeid":"4","name":"a","type":"table","itemid":"-1","parentid":"2"}])");
  ASSERT_EQ(list.Items.size(), 1u);
  EXPECT_EQ(list.Items[0].NodeId, 4);
  EXPECT_EQ(list.Items[0].ParentId, 2);
  // For a table the itemid is read as an identifier, and "-1" stands for the root of the tree.
  EXPECT_EQ(list.Items[0].ItemUID, TUID::TreeRootId());
}

}  // namespace

// The designer's colour list: the listing with its two repairs, and every editing task with its reply
// and its update flag.

#include "application/document/UApplication.h"
#include "application/document/UColorManager.h"
#include "attributes/UAttributePlain.h"
#include "data/UTableDatasource.h"
#include "fixtures/attributes/AttributeTesting.h"
#include "log/ULogging.h"
#include "lu/constmapview.h"
#include "model/ULUColor.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using testing::ElementsAre;

const TUID Root = TUID::TreeRootId();
// SetUp never registers Unknown, though it is a well-formed UID, so a request with it reaches the
// handling of a missing item and not the "Invalid UID." error.
const TUID Red(0xC0, 1), Blue(0xC0, 2), Orange(0xC0, 3), Warm(0xC1, 1), Unknown(0xC0, 9);

// The catalogue Red (half transparent), the group Warm with Orange, and Blue; the table T whose
// attributes A to G hold one colour reference each: A Red, B Blue, C to E custom opaque blue, F custom
// half-transparent blue, G Orange.
class ColorTasks : public testing::Test {
 protected:
  // Owned holds the application; App, Manager and the pointers in Attributes borrow from it and
  // dangle once Owned is replaced.
  std::unique_ptr<TApplication> Owned;
  TApplication* App = nullptr;
  TColorManager* Manager = nullptr;
  std::vector<TAttributePlain*> Attributes;
  // Request hands this same set to the manager on each call, and SetUp does not clear it, so flags
  // of an earlier request can still be there.
  TRequestUpdateSet Updates;

  // EveryTask also calls this by hand for each row, so it has to rebuild whatever a request can
  // change and refill the members that point into the application.
  void SetUp() override {
    SetUUIDSeed(FixedUUIDSeed());
    TakeCollectedLogMessages();
    Attributes.clear();
    Owned = std::make_unique<TApplication>(nullptr);
    App = Owned.get();
    App->Opened = true;
    Manager = &App->ColorManager();
    auto table = std::make_unique<TTableDatasourceGeneric>();
    table->FUID = TUID(0x7AB, 1);
    table->FName = "T";
    TTable* added = App->MultiDataSet().AddTableWithoutNode(std::move(table), true);
    // The references are set before the colours exist, which works because a named reference holds
    // a UID and no value. C to E equal Blue in value yet are custom; F differs from them in alpha
    // alone, 0x80 against 0xFF, so it must not be mapped to Blue.
    const TLUColor references[] = {Named(Red),          Named(Blue),         Custom(0xFF0000FFu), Custom(0xFF0000FFu),
                                   Custom(0xFF0000FFu), Custom(0x800000FFu), Named(Orange)};
    char name[] = "A";
    for (const TLUColor& reference : references) {
      TAttributePlain* attribute = lu_test::AddPlainAttribute(added, name, adtString, {"x"});
      attribute->EmptyValueColor = reference;
      Attributes.push_back(attribute);
      ++name[0];
    }
    // The order of these calls fixes the tree order that Unchanged spells out.
    Manager->SetColor(TUIDColor("Red", 0x80FF0000u, Red), Root, 0);
    TColorGroup group;
    group.FUID = Warm;
    group.Name = "Warm";
    // A parent is given by its node ID, not by its item UID, so the group's node must exist before
    // Orange can go below it.
    const TUID warmNode = Manager->AddGroup(std::move(group), Root, 0)->NodeId;
    Manager->SetColor(TUIDColor("Orange", 0xFFFF8000u, Orange), warmNode, 0);
    Manager->SetColor(TUIDColor("Blue", 0xFF0000FFu, Blue), Root, 0);
  }
  void TearDown() override { TakeCollectedLogMessages(); }

  static TLUColor Named(const TUID& uid) { return TLUColor{uid, "", 0, cmNormal}; }
  static TLUColor Custom(uint32_t value) { return TLUColor{TUID(), "", value, cmCustom}; }

  // The reply, or "error: " and the message.
  std::string Request(TRequestParameters params) {
    // This insertion is why params is taken by value; emplace would keep a "type" that the caller
    // already gave.
    params.emplace("type", "groupedstore");
    try {
      return Manager->GetReplyStore(lu::constmapview(params), Updates, *App);
    } catch (const std::exception& e) {
      // As text, a refusal can be compared like any reply, and the test goes on to check the state
      // left behind.
      return std::string("error: ") + e.what();
    }
  }

  // The designer's form of the named colour or group: its node and its item.
  std::string Item(const TUID& item) const {
    // Node IDs belong to the present tree, so the text is of use only until the next SetUp. An
    // item without a node gets the fixed ID (0x900, 9), which the row AddGroupOfANodeNotInTheTree
    // expects back in its error.
    const TSmallGroupedListItem* node = Manager->ColorTree.FindNode(item);
    const std::string type = Manager->ColorGroups.contains(item) ? "colorgroup" : "color";
    return R"({"nodeid":")" + (node ? node->NodeId : TUID(0x900, 9)).ToString() + R"(","itemid":")" + item.ToString() +
           R"(","type":")" + type + R"("})";
  }
  std::string Items(const std::vector<TUID>& items) const {
    std::string text;
    for (const TUID& item : items) text += (text.empty() ? "" : ",") + Item(item);
    return "[" + text + "]";
  }

  // The tree as names in pre-order with children in brackets, then each attribute's reference: a
  // named colour by its name ("?" when the catalogue lacks it), a custom one as "#AARRGGBB".
  std::string State() const { return Tree(Root) + " |" + References(); }
  // Recurses by node ID. A group without children is written without brackets, so Warm reads
  // "Warm" once Orange has left it; a node whose item is not in the matching map reads "?".
  std::string Tree(const TUID& parent) const {
    std::string text;
    for (const TSmallGroupedListItem* node : Manager->ColorTree.Children(parent)) {
      std::string name = "?";
      if (node->Type == glColorGroup && Manager->ColorGroups.contains(node->Item.UID))
        name = Manager->ColorGroups.at(node->Item.UID).Name;
      if (node->Type == glColor && Manager->Colors.contains(node->Item.UID))
        name = Manager->Colors.at(node->Item.UID).Name;
      const std::string below = Tree(node->NodeId);
      text += (text.empty() ? "" : " ") + name + (below.empty() ? "" : "(" + below + ")");
    }
    return text;
  }
  std::string References() const {
    std::string text;
    for (const TAttributePlain* attribute : Attributes) {
      const TLUColor& reference = attribute->EmptyValueColor;
      std::string shown;
      if (reference.Type == cmCustom) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "#%08X", reference.Color);
        shown = hex;
      } else {
        // The name is looked up at the time of the call, so after Red is renamed to Rose the text
        // says A=Rose.
        shown = Manager->Colors.contains(reference.UID) ? Manager->Colors.at(reference.UID).Name : "?";
      }
      text += " " + attribute->Name() + "=" + shown;
    }
    return text;
  }
  // The UID of the catalogue's colour of that name; empty for none.
  TUID ColorNamed(const std::string& name) const {
    // The first match wins. Names need not be unique, as the duplicate task makes a second "Red",
    // so the tests look up names that they gave to one new colour.
    for (const auto& [uid, color] : Manager->Colors)
      if (color.Name == name) return uid;
    return TUID();
  }
};

// Rows that expect no change in the references reuse the tail of this text. The part from " A="
// begins with the space after the bar, so "Red Warm(Orange) Blue New |" joined to it has the shape
// that State returns.
const std::string Unchanged =
    "Red Warm(Orange) Blue | A=Red B=Blue C=#FF0000FF D=#FF0000FF E=#FF0000FF F=#800000FF G=Orange";

// Runs each row on a rebuilt application and compares the reply, the ruSettings flag and the
// state. The reply alone does not tell success from refusal: editColor answers "[]" for a good
// value and also for "red", and the flag and the state make the difference.
TEST_F(ColorTasks, EveryTask) {
  const struct {
    const char* name;
    // "item" and "items" hold fixture names such as "Red,Blue", which the loop turns into the
    // designer's JSON. "id" and "mergeto" are sent as written, so the rows give them UID text, or
    // "red" for a malformed one.
    TRequestParameters params;
    // "{new}" stands for the UID of the colour named "New".
    std::string reply;
    // A set flag does not prove a change: addColor with an invalid value sets it and leaves the
    // state as it was. Nor does an error rule it out: merging Blue and Warm fails at Warm, but
    // Blue is merged by then.
    bool settings;
    // Attributes are part of the state because they keep their look when a colour goes: deleting
    // Blue turns B into the custom #FF0000FF, and deleting Warm takes Orange along and leaves G as
    // #FFFF8000. A merge points the references at the target instead.
    std::string state;
  } rows[] = {
      {"AddColorAtTheTop",
       {{"task", "addColor"}, {"color", "4278190335"}, {"name", "New"}},
       R"({"itemid":"{new}"})",
       true,
       "Red Warm(Orange) Blue New |" + Unchanged.substr(Unchanged.find(" A="))},
      {"AddColorAfterAColour",
       {{"task", "addColor"}, {"color", "0"}, {"name", "New"}, {"item", "Red"}},
       R"({"itemid":"{new}"})",
       true,
       "Red New Warm(Orange) Blue |" + Unchanged.substr(Unchanged.find(" A="))},
      {"AddColorIntoAGroup",
       {{"task", "addColor"}, {"color", "4294967295"}, {"name", "New"}, {"item", "Warm"}},
       R"({"itemid":"{new}"})",
       true,
       "Red Warm(Orange New) Blue |" + Unchanged.substr(Unchanged.find(" A="))},
      {"AddColorNegative", {{"task", "addColor"}, {"color", "-1"}, {"name", "New"}}, "[]", true, Unchanged},
      {"AddColorTooLarge", {{"task", "addColor"}, {"color", "4294967296"}, {"name", "New"}}, "[]", true, Unchanged},
      {"AddColorByName", {{"task", "addColor"}, {"color", "red"}, {"name", "New"}}, "[]", true, Unchanged},
      {"AddColorWithoutValue", {{"task", "addColor"}, {"name", "New"}}, "[]", true, Unchanged},
      {"EditColor",
       {{"task", "editColor"}, {"color", "4278190335"}, {"name", "Crimson"}, {"id", Red.ToString()}},
       "[]",
       true,
       "Crimson Warm(Orange) Blue | A=Crimson B=Blue C=#FF0000FF D=#FF0000FF E=#FF0000FF F=#800000FF G=Orange"},
      {"EditColorNotInTheCatalogue",
       {{"task", "editColor"}, {"color", "1"}, {"name", "Crimson"}, {"id", Unknown.ToString()}},
       "[]",
       false,
       Unchanged},
      {"EditColorInvalidValue",
       {{"task", "editColor"}, {"color", "red"}, {"name", "Crimson"}, {"id", Red.ToString()}},
       "[]",
       false,
       Unchanged},
      {"EditColorMalformedId",
       {{"task", "editColor"}, {"color", "1"}, {"id", "red"}},
       "error: Invalid UID.",
       false,
       Unchanged},
      {"AddGroupWithTwoColours",
       {{"task", "addGroup"}, {"item", "Red"}, {"items", "Red,Blue"}},
       "[]",
       true,
       "New group(Red Blue) Warm(Orange) |" + Unchanged.substr(Unchanged.find(" A="))},
      {"AddGroupAtTheTop",
       {{"task", "addGroup"}},
       "[]",
       true,
       "Red Warm(Orange) Blue New group |" + Unchanged.substr(Unchanged.find(" A="))},
      {"AddGroupOfANodeNotInTheTree",
       {{"task", "addGroup"}, {"item", "Red"}, {"items", "Red,Unknown"}},
       "error: Color tree node not found: " + TUID(0x900, 9).ToString(),
       false,
       Unchanged},
      {"MergeColorsListsWithoutUpstream",
       {{"task", "mergeColors"}, {"items", "Blue"}, {"mergeto", Red.ToString()}},
       R"({"ExistsInUpstream":[]})",
       false,
       Unchanged},
      {"MergeColorsConfirmationYesOnlyLists",
       {{"task", "mergeColors"}, {"items", "Blue"}, {"mergeto", Red.ToString()}, {"HasConfirmation", "yes"}},
       R"({"ExistsInUpstream":[]})",
       false,
       Unchanged},
      {"MergeColors",
       {{"task", "mergeColors"}, {"items", "Blue,Orange"}, {"mergeto", Red.ToString()}, {"HasConfirmation", "TRUE"}},
       "[]",
       true,
       "Red Warm | A=Red B=Red C=#FF0000FF D=#FF0000FF E=#FF0000FF F=#800000FF G=Red"},
      {"MergeColorsIntoOneOfThem",
       {{"task", "mergeColors"}, {"items", "Red,Blue"}, {"mergeto", Red.ToString()}, {"HasConfirmation", "1"}},
       "[]",
       true,
       "Red Warm(Orange) | A=Red B=Red C=#FF0000FF D=#FF0000FF E=#FF0000FF F=#800000FF G=Orange"},
      {"MergeColorsIntoAColourNotInTheCatalogue",
       {{"task", "mergeColors"}, {"items", "Blue"}, {"mergeto", Unknown.ToString()}, {"HasConfirmation", "true"}},
       "error: Unknown color to merge into: " + Unknown.ToString(),
       false,
       Unchanged},
      {"MergeColorsBeforeAGroupStayMerged",
       {{"task", "mergeColors"}, {"items", "Blue,Warm"}, {"mergeto", Red.ToString()}, {"HasConfirmation", "true"}},
       "error: Unexpected non-color item: " + Warm.ToString(),
       true,
       "Red Warm(Orange) | A=Red B=Red C=#FF0000FF D=#FF0000FF E=#FF0000FF F=#800000FF G=Orange"},
      {"MergeColorsMalformedTarget",
       {{"task", "mergeColors"}, {"items", "Blue"}, {"mergeto", "red"}, {"HasConfirmation", "true"}},
       "error: Invalid UID.",
       false,
       Unchanged},
      {"RenameColour",
       {{"task", "rename"}, {"item", "Red"}, {"newname", "Rose"}},
       "[]",
       true,
       "Rose Warm(Orange) Blue | A=Rose B=Blue C=#FF0000FF D=#FF0000FF E=#FF0000FF F=#800000FF G=Orange"},
      {"RenameGroup",
       {{"task", "rename"}, {"item", "Warm"}, {"newname", "Hot"}},
       "[]",
       true,
       "Red Hot(Orange) Blue |" + Unchanged.substr(Unchanged.find(" A="))},
      {"RenameNothing", {{"task", "rename"}, {"newname", "Hot"}}, "[]", true, Unchanged},
      {"DuplicateColoursButNotGroups",
       {{"task", "duplicate"}, {"items", "Red,Warm,Orange"}},
       "[]",
       true,
       "Red Red Warm(Orange Orange) Blue |" + Unchanged.substr(Unchanged.find(" A="))},
      {"DeleteColour",
       {{"task", "delete"}, {"items", "Blue"}},
       "[]",
       true,
       "Red Warm(Orange) | A=Red B=#FF0000FF C=#FF0000FF D=#FF0000FF E=#FF0000FF F=#800000FF G=Orange"},
      {"DeleteGroupKeepsTheLookOfItsColours",
       {{"task", "delete"}, {"items", "Warm"}},
       "[]",
       true,
       "Red Blue | A=Red B=Blue C=#FF0000FF D=#FF0000FF E=#FF0000FF F=#800000FF G=#FFFF8000"},
      // C to E, and the application's selection colour, which is custom opaque blue by default.
      {"MapCustomColours",
       {{"task", "mapCustomColors"}, {"items", "Red,Blue"}},
       R"({"mappedcount":4})",
       true,
       "Red Warm(Orange) Blue | A=Red B=Blue C=Blue D=Blue E=Blue F=#800000FF G=Orange"},
      {"MapCustomColoursNoneEqual",
       {{"task", "mapCustomColors"}, {"items", "Orange"}},
       R"({"mappedcount":0})",
       false,
       Unchanged},
      {"AddAsNamedColor",
       {{"task", "addAsNamedColor"}, {"color", "16711680"}, {"name", "New"}, {"item", "Warm"}},
       R"({"newid":"{new}"})",
       true,
       "Red Warm(Orange) Blue New |" + Unchanged.substr(Unchanged.find(" A="))},
      {"AddAsNamedColorInvalid",
       {{"task", "addAsNamedColor"}, {"color", "-5"}, {"name", "New"}},
       "[]",
       false,
       Unchanged},
      {"CopyNeedsItsMode", {{"task", "copy"}, {"items", "Red"}}, "error: Invalid copy.", false, Unchanged},
      {"PasteNeedsItsMode", {{"task", "paste"}}, "error: Invalid paste.", false, Unchanged},
      {"UnknownTask",
       {{"task", "frobnicate"}},
       "error: Invalid URL parameters: groupedstore: frobnicate",
       false,
       Unchanged},
      {"TaskLetterCaseMatters",
       {{"task", "AddColor"}, {"color", "1"}},
       "error: Invalid URL parameters: groupedstore: AddColor",
       false,
       Unchanged},
      {"NoTask", {}, "error: Invalid URL parameters: groupedstore: ", false, Unchanged},
  };
  // The lookups below use at(), which throws for a name not listed here, so a misspelled row ends
  // the test instead of sending an empty UID.
  const std::map<std::string, TUID> names{
      {"Red", Red}, {"Blue", Blue}, {"Orange", Orange}, {"Warm", Warm}, {"Unknown", Unknown}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // GoogleTest runs SetUp once per test, not per row; without this call a row would start from
    // what the previous one left.
    SetUp();
    ASSERT_EQ(State(), Unchanged);
    TRequestParameters params = row.params;
    // Has to come after SetUp, because Item reads the node IDs of the rebuilt tree.
    if (params.contains("item")) params["item"] = Item(names.at(params["item"]));
    if (params.contains("items")) {
      std::vector<TUID> items;
      const std::string listed = params["items"];
      for (size_t at = 0; at < listed.size();) {
        // Past the last comma find returns npos, which is cut to the length. "Red,Blue" gives 0 to
        // 3, then 4 to 8; at becomes 9 and the loop ends.
        const size_t end = std::min(listed.find(',', at), listed.size());
        items.push_back(names.at(listed.substr(at, end - at)));
        at = end + 1;
      }
      params["items"] = Items(items);
    }
    // A flag left by the previous row would hide that this one sets none.
    Updates = {};
    std::string reply = row.reply;
    const std::string actual = Request(params);
    // Filled in after the request, since the new UID does not exist before it. If no colour "New"
    // was made, the empty UID goes in.
    if (const size_t at = reply.find("{new}"); at != std::string::npos)
      reply.replace(at, 5, ColorNamed("New").ToString());
    EXPECT_EQ(actual, reply);
    EXPECT_EQ(Updates.Contains(ruSettings), row.settings);
    EXPECT_EQ(State(), row.state);
  }
}

// A colour listed with its value's six hex digits and its alpha; a group as its application text.
TEST_F(ColorTasks, TheListing) {
  const std::string red = Manager->ColorTree.FindNode(Red)->NodeId.ToString();
  const std::string warm = Manager->ColorTree.FindNode(Warm)->NodeId.ToString();
  const std::string orange = Manager->ColorTree.FindNode(Orange)->NodeId.ToString();
  const std::string blue = Manager->ColorTree.FindNode(Blue)->NodeId.ToString();
  // The list is flat and in pre-order; nesting shows in parentid, which is the parent's node ID,
  // or "-1" at the top. Red's 0x80FF0000 is split into "FF0000" and alpha 128, which is 0x80.
  EXPECT_EQ(
      Request({{"task", "getAllList"}}),
      R"([{"itemid":")" + Red.ToString() + R"(","nodeid":")" + red +
          R"(","parentid":"-1","name":"Red","color":"FF0000","alpha":128,"Type":0,"type":"color"},)" +
          R"({"itemid":")" + Warm.ToString() + R"(","nodeid":")" + warm +
          R"(","parentid":"-1","name":{"$type":"ApplicationString","key":"Warm"},"opened":true,"type":"colorgroup"},)" +
          R"({"itemid":")" + Orange.ToString() + R"(","nodeid":")" + orange + R"(","parentid":")" + warm +
          R"(","name":"Orange","color":"FF8000","alpha":255,"Type":0,"type":"color"},)" + R"({"itemid":")" +
          Blue.ToString() + R"(","nodeid":")" + blue +
          R"(","parentid":"-1","name":"Blue","color":"0000FF","alpha":255,"Type":0,"type":"color"}])");
  // The fixture's tree needs no repair, so listing it logs nothing and asks for no refresh.
  EXPECT_TRUE(Updates.Empty());
  EXPECT_TRUE(TakeCollectedLogMessages().empty());

  // An application to which no colour was added gives an empty array. The call bypasses Request,
  // which is tied to App and Manager.
  TApplication empty(nullptr);
  EXPECT_EQ(
      empty.ColorManager().GetReplyStore(lu::constmapview(TRequestParameters{{"task", "getAllList"}}), Updates, empty),
      "[]");
}

// Each repair shows in the next listing: a colour without a node is added at the top, a colour's
// second node is removed.
TEST_F(ColorTasks, TheListingRepairsTheTree) {
  // Collects the colour names in list order. A group's name is an object, so the pattern does not
  // match it and Warm is missing from the lists below. The 8 is the length of the pattern.
  const auto listedNames = [&] {
    std::vector<std::string> names;
    const std::string list = Request({{"task", "getAllList"}});
    for (size_t at = list.find(R"("name":")"); at != std::string::npos; at = list.find(R"("name":")", at + 1))
      names.push_back(list.substr(at + 8, list.find('"', at + 8) - at - 8));
    return names;
  };
  // Blue loses its node but stays in the catalogue, and the next line gives Red a second node
  // inside Warm, so one listing meets both cases.
  Manager->ColorTree.RemoveNode(Blue);
  Manager->AddTreeNode(Red, Manager->ColorTree.FindNode(Warm)->NodeId, 0, glColor);
  // This reply still shows the tree from before the repairs, without Blue and with Red twice; the
  // log tells that they were made.
  EXPECT_THAT(listedNames(), ElementsAre("Red", "Orange", "Red"));
  EXPECT_THAT(TakeCollectedLogMessages(),
              ElementsAre("Error: Color Added to tree: Blue.", "Error: duplicate color removed from tree: Red."));
  // Red keeps its first node, and Blue returns at the end of the top level. That is also where
  // SetUp put it, so the state equals Unchanged again.
  EXPECT_THAT(listedNames(), ElementsAre("Red", "Orange", "Blue"));
  EXPECT_TRUE(TakeCollectedLogMessages().empty());
  EXPECT_EQ(State(), Unchanged);
}

TEST_F(ColorTasks, TheNewColourHasTheValue) {
  ASSERT_EQ(Request({{"task", "addColor"}, {"color", "4278190335"}, {"name", "New"}}).rfind(R"({"itemid":)", 0), 0u);
  EXPECT_EQ(Manager->Colors.at(ColorNamed("New")).Color, 0xFF0000FFu);
  const std::string list = Request({{"task", "getAllList"}});
  EXPECT_NE(list.find(R"("name":"New","color":"0000FF","alpha":255)"), std::string::npos) << list;
  ASSERT_EQ(Request({{"task", "addAsNamedColor"}, {"color", "305419896"}, {"name", "Named"}}).rfind(R"({"newid":)", 0),
            0u);
  // 305419896 is 0x12345678: the alpha byte 0x12 is stored as given and not made opaque.
  EXPECT_EQ(Manager->Colors.at(ColorNamed("Named")).Color, 0x12345678u);
}

// Values computed from colours are computed again after an edit, also of a colour not in the catalogue.
TEST_F(ColorTasks, EditingAColourResetsEveryAttribute) {
  TTable* data = App->MultiDataSet().AddTableWithoutNode(
      std::make_unique<lu_test::tables::TTestTable>("U", TUID(0x7AB, 2), 2), true);
  TAttributePlain* first = lu_test::AddPlainAttribute(data, "X", adtString, {"a", "b"});
  TAttributePlain* second = lu_test::AddPlainAttribute(data, "Y", adtString, {"c", "d"});
  // The attributes are initialized again in the second pass, so the reset after editing Unknown is
  // shown apart from the one after editing Red.
  for (const TUID& id : {Red, Unknown}) {
    first->EnsureInitialized();
    second->EnsureInitialized();
    // Without this check the expectations below could pass on attributes that were never
    // initialized.
    ASSERT_TRUE(first->Initialized() && second->Initialized());
    EXPECT_EQ(Request({{"task", "editColor"}, {"color", "4278190335"}, {"name", "Crimson"}, {"id", id.ToString()}}),
              "[]");
    EXPECT_FALSE(first->Initialized()) << id.ToString();
    EXPECT_FALSE(second->Initialized()) << id.ToString();
  }
  EXPECT_EQ(Manager->Colors.at(Red).Color, 0xFF0000FFu);
}

// "copy" asks for nothing to refresh; a paste of its buffer onto a colour puts the copy after it.
TEST_F(ColorTasks, CopyAndPasteGoThroughTheCopyBuffer) {
  // The reply to "copy" is the buffer itself, to be sent back as "copypastebuffer". "copypaste"
  // has to repeat the task; the rows CopyNeedsItsMode and PasteNeedsItsMode show the refusal.
  const std::string buffer = Request({{"task", "copy"}, {"copypaste", "copy"}, {"items", Items({Red})}});
  ASSERT_EQ(buffer.rfind("BXML", 0), 0u) << buffer.substr(0, 80);
  // Checked before the paste, which sets the flag in the same set.
  EXPECT_FALSE(Updates.Contains(ruSettings));
  EXPECT_EQ(Request({{"task", "paste"}, {"copypaste", "paste"}, {"item", Item(Blue)}, {"copypastebuffer", buffer}}),
            "[]");
  EXPECT_TRUE(Updates.Contains(ruSettings));
  EXPECT_EQ(State(), "Red Warm(Orange) Blue Red |" + Unchanged.substr(Unchanged.find(" A=")));
}

// The rows take both ends of the 32-bit range, one step beyond each, and a number too long even
// for 64 bits. Text that starts with digits, such as "0xFF" or "12.5", is refused as a whole and
// not read up to the first other character.
TEST_F(ColorTasks, ValuesAreDecimalARGB) {
  const struct {
    const char* text;
    bool valid;
    uint32_t value;
  } rows[] = {{"0", true, 0},
              {"4294967295", true, 0xFFFFFFFFu},
              {"4278190335", true, 0xFF0000FFu},
              {"-1", false, 0},
              {"4294967296", false, 0},
              {"red", false, 0},
              {"", false, 0},
              {"0xFF", false, 0},
              {"12.5", false, 0},
              {"99999999999999999999", false, 0}};
  for (const auto& row : rows) {
    // No row has the value 7, so finding it after a failed parse shows that the output was left
    // alone.
    uint32_t value = 7;
    EXPECT_EQ(ParseColorValue(row.text, value), row.valid) << row.text;
    EXPECT_EQ(value, row.valid ? row.value : 7u) << row.text;
  }
}

}  // namespace

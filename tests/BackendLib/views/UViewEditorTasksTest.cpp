/*
 * Sends edit requests to a small view and compares the levels that result. The fixture builds two
 * tables and a view with a root, three attribute levels and a records level, all with fixed UIDs,
 * and Form turns the levels into a short text that the expectations are written in. One table of
 * rows covers the drag, remove and add tasks. A derived fixture covers whole layouts posted back
 * as JSON. Both loops check the reply or refusal, the levels afterwards and whether a settings
 * update was requested.
 */
#include "UStreams.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "fixtures/tables/TableTesting.h"
#include "lu/exception.h"
#include "storage/document/UBXMLDocument.h"
#include "views/UView.h"
#include "views/UViewLayout.h"
#include "views/UViewLevel.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace DudizezAzevoz;

// Attributes A to D of the view's table T1, F of another table.
const std::map<std::string, TUID> Attributes = {
    {"A", {0xA, 1}}, {"B", {0xB, 1}}, {"C", {0xC, 1}}, {"D", {0xD, 1}}, {"F", {0xF, 1}}};
// The levels of the test view: root, L1 to L3 (attributes A, B, C) and the records level.
const std::map<std::string, TUID> Levels = {
    {"Root", {0x100, 1}}, {"L1", {0x101, 1}}, {"L2", {0x102, 1}}, {"L3", {0x103, 1}}, {"Rec", {0x104, 1}}};

// The lookup throws for a name that is not in the map, so a typing error in a row ends the test
// instead of sending an empty UID.
std::string AttributeItem(const std::string& name) {
  return R"({"type":"attribute","itemid":")" + Attributes.at(name).ToString() + R"("})";
}

// The root and the records level have no attribute and are sent with an empty attribute UID. A
// subtype is needed only for the empty slot behind a group's last level.
std::string LevelItem(const std::string& level, const std::string& subtype = "") {
  const std::map<std::string, std::string> attributes = {{"L1", "A"}, {"L2", "B"}, {"L3", "C"}};
  const auto it = attributes.find(level);
  const TUID attribute = it == attributes.end() ? TUID() : Attributes.at(it->second);
  return R"({"type":"level","subtype":")" + subtype + R"(","itemid":")" + Levels.at(level).ToString() +
         R"(","attributeid":")" + attribute.ToString() + R"("})";
}

// A group is addressed by its position, counted from 0 and sent as a string like the UIDs.
std::string GroupItem(int32_t index) {
  return R"({"type":"levelgrouping","itemid":")" + std::to_string(index) + R"("})";
}

class ViewEditorTasks : public lu_test::TableSetFixture {
 protected:
  void SetUp() override {
    TableSetFixture::SetUp();
    TTable* t1 =
        DataSet.AddTable(std::make_unique<lu_test::tables::TTestTable>("T1", lu_test::uids::T1), TUID::TreeRootId(), 0);
    TTable* t2 =
        DataSet.AddTable(std::make_unique<lu_test::tables::TTestTable>("T2", lu_test::uids::T2), TUID::TreeRootId(), 0);
    // F goes to T2 so that a request can name an attribute that exists but does not belong to the
    // view's table.
    for (const auto& [name, uid] : Attributes) AddItem(name == "F" ? t2 : t1, name, uid);
  }

  // Inner levels of one caption each, so the designer layout has one group per level.
  std::unique_ptr<TView> MakeView(bool duplicableL2 = false) {
    // A new view already has its root level, so the three inserts below fill positions 1 to 3.
    auto view = std::make_unique<TView>(nullptr, &App);
    view->FUID = TUID(0x77, 1);
    view->Settings.TableName.UID = lu_test::uids::T1;
    const char* attributes[] = {"A", "B", "C"};
    for (const char* attribute : attributes) {
      auto level = std::make_unique<TViewLevel>(view.get());
      level->GUIAttribute.UID = Attributes.at(attribute);
      level->GUICaption = std::string("G") + attribute;
      view->InsertLevel(std::move(level), view->LevelCount());
    }
    // The last level gets no attribute and serves as the records level at position 4.
    view->InsertLevel(std::make_unique<TViewLevel>(view.get()), view->LevelCount());
    const char* names[] = {"Root", "L1", "L2", "L3", "Rec"};
    // Gives the levels the fixed UIDs that the request items and Form rely on. The names array has
    // five entries, so a change in the number of levels above must be matched there.
    for (int32_t i = 0; i < view->LevelCount(); ++i) view->GetLevel(i)->FUID = Levels.at(names[i]);
    // Only L1 gets a map type, which shows whether an edit moves that setting with the level or
    // leaves it at its position.
    view->GetLevel(1)->MapAttributeType = maTop5;
    view->GetLevel(2)->GUIDuplicableLevel = duplicableL2;
    return view;
  }

  // "L1:A L2:B ...": the levels below the root by name ("new" for one the task made) with their attribute
  // ("-" for none), marked "/top5" for that map attribute type.
  std::string Form(const TView& view) const {
    // Starts at 1 because the root is not listed. An untouched view gives "L1:A/top5 L2:B L3:C
    // Rec:-".
    std::string text;
    for (int32_t i = 1; i < view.LevelCount(); ++i) {
      const TViewLevel& level = *view.GetLevel(i);
      // Stays "new" when the level's UID is not in Levels, which holds both for a level the task
      // created and for one posted with a foreign UID.
      std::string name = "new";
      for (const auto& [levelName, uid] : Levels)
        if (uid == level.FUID) name = levelName;
      // Stays "-" for an empty UID as well as for one that is not in Attributes, so the text does
      // not tell these two apart.
      std::string attribute = "-";
      for (const auto& [attributeName, uid] : Attributes)
        if (uid == level.GUIAttribute.UID) attribute = attributeName;
      text += (text.empty() ? "" : " ") + name + ":" + attribute;
      if (level.MapAttributeType == maTop5) text += "/top5";
    }
    return text;
  }
};

// One request and what it must lead to. Rows that are refused also state formAfter, which proves
// that a refusal leaves the levels as they were.
struct EditRow {
  const char* name;
  // The complete layout, else the designer's with L2 duplicable.
  bool full;
  TRequestParameters params;
  // The reply, or the start of the refusal's message.
  std::string reply;
  std::string formAfter;
  // Whether ruSettings must be among the requested updates. It is expected exactly where the
  // levels change, so a drop on itself or a removal of nothing expects false.
  bool settingsUpdated;
  // Defaults to false so that accepted rows can leave it out. When true, reply is compared only
  // with the start of the message.
  bool refused = false;
};

// Not every accepted task answers this: swapping two levels and drops without effect answer "[]".
const std::string Success = R"({"success":true})";
const std::string Unchanged = "L1:A/top5 L2:B L3:C Rec:-";

// The map type tells the edits apart. Dropping L2 over L1 swaps the levels but leaves /top5 in
// first place, giving "L2:B/top5 L1:A", while dragging L1 behind L3 takes it along, giving "L2:B
// L3:C L1:A/top5". An attribute dropped after L1 in the complete layout makes a level that also
// has /top5.
TEST_F(ViewEditorTasks, TasksEditTheLayoutAndApplyIt) {
  // For TreeAttrAddLevel on L1, its element index 0 plus two gives position 2, right behind L1.
  // With a group item, group 1 puts the new level just before the records and group 0 puts it
  // first below the root.
  const EditRow rows[] = {
      {"AttributeBeforeFirstLevelOfAGroup",
       false,
       {{"task", "DragBefore"}, {"sourceObj", AttributeItem("D")}, {"targetObj", LevelItem("L2")}},
       Success,
       "L1:A/top5 new:D L2:B L3:C Rec:-",
       true},
      {"AttributeOverALevelKeepsItsOtherSettings",
       true,
       {{"task", "DragOver"}, {"sourceObj", AttributeItem("D")}, {"targetObj", LevelItem("L1")}},
       Success,
       "L1:D/top5 L2:B L3:C Rec:-",
       true},
      {"LevelOverLevelSwapsButKeepsMapTypesInPlace",
       true,
       {{"task", "DragOver"}, {"sourceObj", LevelItem("L2")}, {"targetObj", LevelItem("L1")}},
       "[]",
       "L2:B/top5 L1:A L3:C Rec:-",
       true},
      {"LevelDraggedAfterLaterOneOfItsGroup",
       true,
       {{"task", "DragAfter"}, {"sourceObj", LevelItem("L1")}, {"targetObj", LevelItem("L3")}},
       Success,
       "L2:B L3:C L1:A/top5 Rec:-",
       true},
      {"LevelDraggedBeforeEarlierOne",
       true,
       {{"task", "DragBefore"}, {"sourceObj", LevelItem("L3")}, {"targetObj", LevelItem("L1")}},
       Success,
       "L3:C L1:A/top5 L2:B Rec:-",
       true},
      {"EmptySlotAfterTheLastLevelIsDragAfter",
       true,
       {{"task", "DragBefore"}, {"sourceObj", LevelItem("L1")}, {"targetObj", LevelItem("L3", "extra_empty_level")}},
       Success,
       "L2:B L3:C L1:A/top5 Rec:-",
       true},
      {"AttributeBeforeRecordsOfCompleteLayoutIsANewDeepestLevel",
       true,
       {{"task", "DragBefore"}, {"sourceObj", AttributeItem("D")}, {"targetObj", LevelItem("Rec")}},
       Success,
       "L1:A/top5 L2:B L3:C new:D Rec:-",
       true},
      {"AttributeAfterALevelOfCompleteLayoutIsANewLevel",
       true,
       {{"task", "DragAfter"}, {"sourceObj", AttributeItem("D")}, {"targetObj", LevelItem("L1")}},
       Success,
       "L1:A/top5 new:D/top5 L2:B L3:C Rec:-",
       true},
      {"LevelDroppedOnItself",
       true,
       {{"task", "DragAfter"}, {"sourceObj", LevelItem("L1")}, {"targetObj", LevelItem("L1")}},
       "[]",
       Unchanged,
       false},
      {"TargetNamesNoLevel",
       true,
       {{"task", "DragAfter"}, {"sourceObj", AttributeItem("D")}, {"targetObj", AttributeItem("A")}},
       "[]",
       Unchanged,
       false},
      {"SecondRecordsElementIsRefused",
       true,
       {{"task", "DragAfter"}, {"sourceObj", AttributeItem("D")}, {"targetObj", LevelItem("Rec")}},
       "no elem for records level",
       Unchanged,
       false,
       true},
      {"UnknownSourceTypeIsRefused",
       true,
       {{"task", "DragAfter"}, {"sourceObj", R"({"type":"table"})"}, {"targetObj", LevelItem("L1")}},
       "Unsupported source type: table",
       Unchanged,
       false,
       true},
      {"DragonRunsTheDragBranchAndIsRefused",
       true,
       {{"task", "Dragon"}, {"sourceObj", AttributeItem("D")}, {"targetObj", LevelItem("L1")}},
       "Unsupported task: Dragon",
       Unchanged,
       false,
       true},
      {"DragonOfALevelIsRefusedAfterTakingItOut",
       true,
       {{"task", "Dragon"}, {"sourceObj", LevelItem("L2")}, {"targetObj", LevelItem("L1")}},
       "Unsupported task: Dragon",
       Unchanged,
       false,
       true},
      {"UnknownTaskIsRefused", true, {{"task", "dragbefore"}}, "Unsupported task: dragbefore", Unchanged, false, true},
      {"RemoveLevel",
       true,
       {{"task", "RemoveLevel"}, {"item", LevelItem("L2")}},
       Success,
       "L1:A/top5 L3:C Rec:-",
       true},
      {"RemoveNothingStillSucceeds",
       true,
       {{"task", "RemoveLevel"}, {"item", AttributeItem("A")}},
       Success,
       Unchanged,
       false},
      {"TreeAttrAddLevelTwoPastTheElement",
       true,
       {{"task", "TreeAttrAddLevel"}, {"item", LevelItem("L1")}},
       Success,
       "L1:A/top5 new:- L2:B L3:C Rec:-",
       true},
      {"TreeAttrAddLevelBeforeRecords",
       false,
       {{"task", "TreeAttrAddLevel"}, {"item", GroupItem(1)}},
       Success,
       "L1:A/top5 L2:B L3:C new:- Rec:-",
       true},
      {"TreeAttrAddLevelFirstInner",
       false,
       {{"task", "TreeAttrAddLevel"}, {"item", GroupItem(0)}},
       Success,
       "new:- L1:A/top5 L2:B L3:C Rec:-",
       true},
      {"MalformedLevelIdIsRefused",
       true,
       {{"task", "DragOver"}, {"sourceObj", AttributeItem("D")}, {"targetObj", R"({"type":"level","itemid":"x"})"}},
       "Invalid UID",
       Unchanged,
       false,
       true},
      {"DamagedItemIsRefused",
       true,
       {{"task", "RemoveLevel"}, {"item", "{"}},
       "JSON parsing failed at position ",
       Unchanged,
       false,
       true},
  };
  for (const EditRow& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row gets a view of its own, so edits do not add up. L2 is duplicable only in rows that
    // use the designer's layout.
    const auto view = MakeView(!row.full);
    TRequestUpdateSet updates;
    try {
      EXPECT_EQ(view->HandleEditRequest(row.params, DataSet, row.full, updates), row.reply);
      // Reached only when no exception came, so it catches a row that should have been refused but
      // was accepted.
      EXPECT_FALSE(row.refused) << "not refused";
    } catch (const lu::exception& e) {
      EXPECT_TRUE(row.refused) << e.what();
      // rfind with position 0 can match only at the start, which makes this a prefix test.
      // Messages that end in a UID or a position need not be spelled out in full.
      EXPECT_EQ(std::string(e.what()).rfind(row.reply, 0), 0u) << e.what();
    }
    // Checked after both outcomes, since a refused task must not leave a half-edited view behind.
    EXPECT_EQ(Form(*view), row.formAfter);
    EXPECT_EQ(updates.Contains(ruSettings), row.settingsUpdated);
  }
}

TEST_F(ViewEditorTasks, TreeAttrAddLevelMakesAnUnsortedLevel) {
  const auto view = MakeView();
  TRequestUpdateSet updates;
  view->HandleEditRequest({{"task", "TreeAttrAddLevel"}, {"item", GroupItem(1)}}, DataSet, true, updates);
  // The root and L1 to L3 take positions 0 to 3, so the added level is expected at 4.
  EXPECT_EQ(view->GetLevel(4)->SortMethod, soDoNotSort);
}

// The layout as the designer posts it back: its JSON in the front-end form, with one change.
class PostedLayouts : public ViewEditorTasks {
 protected:
  // Takes the layout out of the view, changes that copy and writes it as JSON. The view itself
  // stays untouched until the text is sent back in a request.
  std::string Posted(const TView& view, bool full, const std::function<void(TViewLayout&)>& edit) {
    TViewLayout layout = GetViewLayout(view, full);
    edit(layout);
    TBXMLNodePtr node = MakeBXMLNode("root");
    // The save mode selects the front-end form, the one the request handler is given.
    layout.tofromXML(lu_test::CurrentLoadSave(lseSaveFrontEndJson), node);
    TStringStream text;
    WriteBXMLJSON(text, node);
    return text.Data();
  }
};

TEST_F(PostedLayouts, AreCheckedLikeClientLayoutsBeforeTheyApply) {
  // One change to a posted layout. The refusal is the start of the expected message, or null when
  // the layout must be accepted.
  struct Case {
    const char* name;
    bool full;
    std::function<void(TViewLayout&)> edit;
    std::string formAfter;
    const char* refusal;
  };
  // A UID that names another table's attribute, or no attribute at all, is still accepted and ends
  // up on the level. Refusals concern the levels themselves: one without identity in the complete
  // form, one named twice, or more elements than MaxPostedLayoutElems.
  const Case cases[] = {
      {"NewAttribute", true, [](TViewLayout& l) { l.Groups[0].Elems[0].AttributeName.UID = Attributes.at("D"); },
       "L1:D/top5 L2:B L3:C Rec:-", nullptr},
      // The complete form makes the element a level of the identity it names.
      {"NewLevel", true, [](TViewLayout& l) { l.Groups[0].Elems[0].ViewlevelID = TUID(0x999, 1); },
       "new:A/top5 L2:B L3:C Rec:-", nullptr},
      {"LevelWithoutIdentity", true, [](TViewLayout& l) { l.Groups[0].Elems[1].ViewlevelID = TUID(); }, Unchanged,
       "A level of the complete view layout has no ViewlevelID."},
      {"LevelTwice", true, [](TViewLayout& l) { l.Groups[0].Elems[1].ViewlevelID = l.Groups[0].Elems[0].ViewlevelID; },
       Unchanged, "A view level occurs twice in the view layout: "},
      {"AttributeOfAnotherTable", true,
       [](TViewLayout& l) { l.Groups[0].Elems[0].AttributeName.UID = Attributes.at("F"); },
       "L1:F/top5 L2:B L3:C Rec:-", nullptr},
      {"UnknownAttribute", true, [](TViewLayout& l) { l.Groups[0].Elems[1].AttributeName.UID = TUID(0x55, 5); },
       "L1:A/top5 L2:- L3:C Rec:-", nullptr},
      // The designer adds an element without identity to the group of the duplicable level: one more level.
      {"DesignerElementForANewLevel", false,
       [](TViewLayout& l) {
         // In the designer's layout each level has its own group here, so group 1 is the one of
         // L2.
         TViewLayoutGroup& group = l.Groups[1];
         group.Elems.push_back(group.Elems[0]);
         // The copied element still names L2; clearing that identity is what asks for another
         // level. The attributes follow the element order, B and then D, while the new level comes
         // before L2, hence "new:B L2:D".
         group.Elems.back().ViewlevelID = TUID();
         group.Elems.back().AttributeName.UID = Attributes.at("D");
       },
       "L1:A/top5 new:B L2:D L3:C Rec:-", nullptr},
      // Each element past the levels would be one more level: their number is bounded.
      {"FarMoreElementsThanLevels", false,
       [](TViewLayout& l) { l.Groups[1].Elems.resize(MaxPostedLayoutElems + 1, l.Groups[1].Elems[0]); }, Unchanged,
       "A posted view layout may hold at most 1000 levels."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto view = MakeView(!c.full);
    // Made from the same view that the request then edits, so the level UIDs in the text match it.
    const std::string data = Posted(*view, c.full, c.edit);
    TRequestUpdateSet updates;
    try {
      EXPECT_EQ(view->HandleEditRequest({{"task", "SetViewLayoutParams"}, {"data", data}}, DataSet, c.full, updates),
                "[]");
      EXPECT_EQ(c.refusal, nullptr) << "not refused";
    } catch (const lu::exception& e) {
      // An ASSERT, because the next line would build a string from a null pointer if an accepted
      // case were refused.
      ASSERT_NE(c.refusal, nullptr) << e.what();
      EXPECT_EQ(std::string(e.what()).rfind(c.refusal, 0), 0u) << e.what();
    }
    EXPECT_EQ(Form(*view), c.formAfter);
    // An accepted post requests the settings update and a refused one must not.
    EXPECT_EQ(updates.Contains(ruSettings), c.refusal == nullptr);
  }
}

}  // namespace

/*
 * Tests the item list of a view: how it is written as JSON, and how request tasks change its
 * levels and overlays. The fixture builds a four-level view under fixed UIDs, helper functions
 * turn short specs such as "level:Mid" into request items, and two formatters turn UIDs and the
 * level structure back into readable text. The table-driven test sends each request through
 * HandleListRequest to a fresh view and checks the reply or refusal, the resulting order and the
 * settings flag. Further tests check object identity after copying and dragging, and the index
 * rules of MoveListElement.
 */
#include "application/document/UApplication.h"
#include "fixtures/tables/TableTesting.h"
#include "lu/exception.h"
#include "views/UOverlay.h"
#include "views/UOverlayShapes.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace DudizezAzevoz;

// Levels and overlays by name: a view "Root", "Mid", "Low", "Rec" with hints H1, H2 on Mid and H3, H4 on Rec.
const std::map<std::string, TUID> Names = {
    {"View", {0x77, 1}}, {"Root", {0x100, 1}},    {"Mid", {0x101, 1}}, {"Low", {0x102, 1}},
    {"Rec", {0x103, 1}}, {"H1", {0x201, 1}},      {"H2", {0x202, 1}},  {"H3", {0x203, 1}},
    {"H4", {0x204, 1}},  {"Nothing", {0x999, 1}}, {"A", {0xA, 1}},
};

// The lookup throws std::out_of_range for a name missing from Names, so a mistyped name stops the
// test. "Nothing" is in the map for that reason: it yields a well-formed item whose UID no level
// or overlay has.
std::string ItemJson(const std::string& name, const std::string& type) {
  return R"({"nodeid":"-1","itemid":")" + Names.at(name).ToString() + R"(","type":")" + type + R"("})";
}

// "H1,H2" as overlay items, "level:Mid" as a level item.
std::string ItemText(const std::string& spec) {
  // The prefix "level:" has six characters, so "level:Mid" leaves "Mid"; a spec without the prefix
  // is taken as an overlay name.
  return spec.starts_with("level:") ? ItemJson(spec.substr(6), "level") : ItemJson(spec, "overlay");
}

// An empty list of specs gives "[]".
std::string ItemsText(const std::vector<std::string>& specs) {
  std::string text = "[";
  // The text starts as "[" with size 1, so a size above 1 means that an item is already there and
  // a comma is due.
  for (const std::string& spec : specs) text += (text.size() > 1 ? "," : "") + ItemText(spec);
  return text + "]";
}

// The search resumes behind the inserted text, so a replacement that itself contains the searched
// text is not replaced again. The searched text must not be empty: an empty one is found at every
// position and the loop would not end.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

class ViewListTasks : public lu_test::TableSetFixture {
 protected:
  // Non-owning pointer; SetUp hands the table itself over to DataSet.
  TTable* Table = nullptr;
  const TUID A = Names.at("A");

  // The base SetUp runs first because the table is added to the DataSet of the base fixture. The
  // table's UID is the one MakeView puts into the view's settings, and its item A is the attribute
  // of the levels Root and Mid.
  void SetUp() override {
    TableSetFixture::SetUp();
    Table =
        DataSet.AddTable(std::make_unique<lu_test::tables::TTestTable>("T1", lu_test::uids::T1), TUID::TreeRootId(), 0);
    AddItem(Table, "A", A);
  }

  // Each call gives an independent view with the same UIDs, so a request text built from Names
  // fits every view made here.
  std::unique_ptr<TView> MakeView() {
    auto view = std::make_unique<TView>(nullptr, &App);
    view->FUID = Names.at("View");
    view->Settings.TableName.UID = lu_test::uids::T1;
    view->LastAppliedQS = qsPie;
    // A new view already has one level, so three appended ones make four, one for each entry of
    // the name array below.
    for (int32_t i = 0; i < 3; ++i) view->InsertLevel(std::make_unique<TViewLevel>(view.get()), view->LevelCount());
    const char* levels[] = {"Root", "Mid", "Low", "Rec"};
    for (int32_t i = 0; i < view->LevelCount(); ++i) {
      TViewLevel* level = view->GetLevel(i);
      // The test name is kept in this field because ListForm and Named read it back to tell the
      // levels apart.
      level->GUIUpdatesAttributeName = levels[i];
      level->FUID = Names.at(levels[i]);
    }
    view->GetLevel(0)->GUIAttribute.UID = A;
    view->GetLevel(1)->GUIAttribute.UID = A;
    // No item with this UID is added to the table, so the expected list shows Low's attribute as a
    // plain UID and without a data type. Rec gets no attribute at all and shows "Empty".
    view->GetLevel(2)->GUIAttribute.UID = TUID(0x55, 5);
    AddHint(*view->GetLevel(1), "H1", "H1");
    // H2 covers two cases at once: it has no name, which tests the substitute names, and it is
    // invisible, so it is listed as not enabled.
    AddHint(*view->GetLevel(1), "H2", "").Visibility = vbNone;
    AddHint(*view->GetLevel(3), "H3", "H3");
    // H4 is listed as not enabled too, here because of its export state and not its visibility.
    AddHint(*view->GetLevel(3), "H4", "H4").ExportState = esExportOnly;
    return view;
  }

  // The level takes ownership of the overlay; the returned reference lets the caller adjust it
  // afterwards and is valid only while the overlay exists.
  static TOverlay& AddHint(TViewLevel& level, const std::string& key, const std::string& name) {
    auto overlay = std::make_unique<TOverlayHint>(&level);
    overlay->FUID = Names.at(key);
    overlay->Name = name;
    return *level.AddOverlay(std::move(overlay));
  }

  // Every UID text of the fixed names, then of the view's other levels and overlays, as its name; an
  // unnamed overlay reads "~".
  static std::string Named(std::string text, const TView& view) {
    std::vector<std::pair<std::string, std::string>> names;
    // The fixed names come first and win: H1 still reads "H1" after it is renamed to "Tip", and
    // the unnamed H2 reads "H2". The names collected from the view therefore only show for objects
    // created by a task, such as "Copy of H1".
    for (const auto& [name, uid] : Names) names.emplace_back(uid.ToString(), name);
    for (const TViewLevel* level : view.GetLevels()) {
      names.emplace_back(level->FUID.ToString(), level->GUIUpdatesAttributeName);
      for (std::size_t i = 0; i < level->Overlays.size(); ++i) {
        const TOverlay& overlay = *level->Overlays[i];
        names.emplace_back(overlay.FUID.ToString(), overlay.Name.empty() ? "~" : overlay.Name);
      }
    }
    names.emplace_back(TUID().ToString(), "Empty");
    for (const auto& [uid, name] : names) ReplaceAll(text, uid, name);
    return text;
  }

  // "Root[] Mid[H1,~] ...": each level by name with its overlays in order.
  static std::string ListForm(const TView& view) {
    // An unnamed level leaves only its brackets, so a freshly added level appears as " []".
    std::string text;
    for (const TViewLevel* level : view.GetLevels()) {
      text += (text.empty() ? "" : " ") + level->GUIUpdatesAttributeName + "[";
      for (std::size_t i = 0; i < level->Overlays.size(); ++i)
        text += (i ? "," : "") + (level->Overlays[i]->Name.empty() ? "~" : level->Overlays[i]->Name);
      text += "]";
    }
    return text;
  }
};

// Besides the order, this fixes the fallbacks: an overlay without a name is listed by a tag built
// from its type, and the last level is called "Records".
TEST_F(ViewListTasks, ListNamesLevelsByPlaceAndDescribesEachOverlay) {
  const auto view = MakeView();
  EXPECT_EQ(Named(view->WriteJSON(App), *view),
            R"([{"name":"Chart","type":"view","parentid":"-1","nodeid":"View","lastqs":17},)"
            R"({"itemid":"Root","type":"level","nodeid":"Root","parentid":"View","index":0,"attributeid":"A",)"
            R"("attrdatatype":0,"name":"Root"},)"
            R"({"itemid":"Mid","type":"level","nodeid":"Mid","parentid":"View","index":1,"attributeid":"A",)"
            R"("attrdatatype":0,"name":"None"},)"
            R"({"parentid":"Mid","nodeid":"H1","itemid":"H1","type":"overlay","enabled":true,)"
            R"("subtype":"OverlayHint","name":"H1","level":1,"index":0},)"
            R"({"parentid":"Mid","nodeid":"H2","itemid":"H2","type":"overlay","enabled":false,)"
            R"("subtype":"OverlayHint","name":"!!TypeTag-OverlayHint","level":1,"index":1},)"
            R"({"itemid":"Low","type":"level","nodeid":"Low","parentid":"View","index":2,)"
            R"("attributeid":"00000000000000550000000000000005","name":"None"},)"
            R"({"itemid":"Rec","type":"level","nodeid":"Rec","parentid":"View","index":3,"attributeid":"Empty",)"
            R"("name":"Records"},)"
            R"({"parentid":"Rec","nodeid":"H3","itemid":"H3","type":"overlay","enabled":true,)"
            R"("subtype":"OverlayHint","name":"H3","level":3,"index":0},)"
            R"({"parentid":"Rec","nodeid":"H4","itemid":"H4","type":"overlay","enabled":false,)"
            R"("subtype":"OverlayHint","name":"H4","level":3,"index":1}])");
}

// The single level is first and last at once. The first place decides its name, "Root" and not
// "Records", while the attribute set on it is still left out of the list.
TEST_F(ViewListTasks, OneLevelViewListsItsOnlyLevelAsRootWithoutAttribute) {
  TView view(nullptr, &App);
  view.FUID = Names.at("View");
  view.GetLevel(0)->FUID = Names.at("Root");
  view.GetLevel(0)->GUIAttribute.UID = A;
  EXPECT_EQ(Named(view.WriteJSON(App), view),
            R"([{"name":"Chart","type":"view","parentid":"-1","nodeid":"View","lastqs":1},)"
            R"({"itemid":"Root","type":"level","nodeid":"Root","parentid":"View","index":0,"attributeid":"Empty",)"
            R"("name":"Root"}])");
}

// One request with its expected outcome.
struct TaskRow {
  const char* name;
  TRequestParameters params;
  // The reply with UID texts named, or the message of the refusal.
  std::string reply;
  // The structure in ListForm's notation, checked for refused requests as well.
  std::string listAfter;
  // Tells whether ruSettings must be reported. In the rows below it is also set by known changing
  // tasks that find nothing to change, such as renaming a level, but not by getAllList, unknown
  // tasks or refusals.
  bool settingsUpdated;
  bool refused = false;
};

// ListForm of an untouched view from MakeView; "~" is the unnamed H2.
const std::string Unchanged = "Root[] Mid[H1,~] Low[] Rec[H3,H4]";

TEST_F(ViewListTasks, TasksChangeTheListAndReply) {
  // The drag rows show that sources are placed one by one. Dropping H1 and H2 after H3 gives
  // H3,H1,H4 and then H3,~,H1,H4, so their order is reversed; dropping before H3 gives H1,H3,H4
  // and then H1,~,H3,H4, so it is kept. Dragging H3 after H4 within Rec first moves H4 from index
  // 1 to 0, and H3 then goes to index 1.
  const TaskRow rows[] = {
      {"GetAllListOnlyAnswers", {{"task", "getAllList"}}, "", Unchanged, false},
      {"UnknownTaskAnswersEmpty", {{"task", "frobnicate"}}, "{}", Unchanged, false},
      {"LowerCaseDragIsNoDragTask",
       {{"task", "drag"}, {"sourceObjs", ItemsText({"H1"})}, {"targetObj", ItemText("H3")}},
       "{}",
       Unchanged,
       false},
      {"DuplicateOverlaysRightAfterTheirSources",
       {{"task", "duplicate"}, {"items", ItemsText({"H1", "H2"})}},
       R"({"isUID":true,"DuplicatedItems":["Copy of H1","Copy of OverlayHint"]})",
       "Root[] Mid[H1,Copy of H1,~,Copy of OverlayHint] Low[] Rec[H3,H4]",
       true},
      {"DuplicateInnerLevelStandsBeforeIt",
       {{"task", "duplicate"}, {"items", ItemsText({"level:Mid"})}},
       R"({"isUID":true,"DuplicatedItems":["Mid1"]})",
       "Root[] Mid1[H1,~] Mid[H1,~] Low[] Rec[H3,H4]",
       true},
      {"DuplicateRootOrRecordsDoesNothing",
       {{"task", "duplicate"}, {"items", ItemsText({"level:Root", "level:Rec", "Nothing"})}},
       R"({"isUID":true,"DuplicatedItems":[]})",
       Unchanged,
       true},
      {"RenameOverlay",
       {{"task", "rename"}, {"item", ItemText("H1")}, {"newname", "Tip"}},
       "{}",
       "Root[] Mid[Tip,~] Low[] Rec[H3,H4]",
       true},
      {"RenameLevelIsIgnored",
       {{"task", "rename"}, {"item", ItemText("level:Mid")}, {"newname", "X"}},
       "{}",
       Unchanged,
       true},
      {"DeleteInnerLevelWithItsOverlaysAndAnOverlay",
       {{"task", "delete"}, {"items", ItemsText({"level:Root", "level:Mid", "H3", "Nothing"})}},
       "{}",
       "Root[] Low[] Rec[H4]",
       true},
      {"AddLevelAfterItsItem",
       {{"task", "AddLevel"}, {"items", ItemsText({"level:Mid"})}},
       "{}",
       "Root[] Mid[H1,~] [] Low[] Rec[H3,H4]",
       true},
      {"AddLevelWithoutLevelAppendsAfterRecords",
       {{"task", "AddLevel"}, {"items", ItemsText({"Nothing"})}},
       "{}",
       Unchanged + " []",
       true},
      {"AddOverlayOnLevelComesFirst",
       {{"task", "addoverlay"}, {"item", ItemText("level:Rec")}, {"oltype", "OverlayHint"}},
       R"({"SelectedItemId":"Hint"})",
       "Root[] Mid[H1,~] Low[] Rec[Hint,H3,H4]",
       true},
      {"AddOverlayOnOverlayComesAfterIt",
       {{"task", "addoverlay"}, {"item", ItemText("H1")}, {"oltype", "OverlayHint"}},
       R"({"SelectedItemId":"Hint"})",
       "Root[] Mid[H1,Hint,~] Low[] Rec[H3,H4]",
       true},
      {"AddOverlayOnNothingIsRefused",
       {{"task", "addoverlay"}, {"item", ItemText("Nothing")}, {"oltype", "OverlayHint"}},
       "No level to add the overlay to.",
       Unchanged,
       false,
       true},
      {"AddOverlayOfUnknownTypeIsRefused",
       {{"task", "addoverlay"}, {"item", ItemText("H1")}, {"oltype", "Nope"}},
       "Unknown TypeName: Nope, application too new/old?",
       Unchanged,
       false,
       true},
      {"DragAfterOverlayKeepsOrderReversed",
       {{"task", "DragAfter"}, {"sourceObjs", ItemsText({"H1", "H2"})}, {"targetObj", ItemText("H3")}},
       "{}",
       "Root[] Mid[] Low[] Rec[H3,~,H1,H4]",
       true},
      {"DragBeforeOverlayKeepsOrder",
       {{"task", "DragBefore"}, {"sourceObjs", ItemsText({"H1", "H2"})}, {"targetObj", ItemText("H3")}},
       "{}",
       "Root[] Mid[] Low[] Rec[H1,~,H3,H4]",
       true},
      {"DragAfterLevelAppendsToTheNextLevel",
       {{"task", "DragAfter"}, {"sourceObjs", ItemsText({"H1", "H2"})}, {"targetObj", ItemText("level:Low")}},
       "{}",
       "Root[] Mid[] Low[] Rec[H3,H4,~,H1]",
       true},
      {"DragWithinTheLevelCountsTheRemovedSource",
       {{"task", "DragAfter"}, {"sourceObjs", ItemsText({"H3"})}, {"targetObj", ItemText("H4")}},
       "{}",
       "Root[] Mid[H1,~] Low[] Rec[H4,H3]",
       true},
      {"DragLevelBeforeRootDoesNothing",
       {{"task", "DragBefore"}, {"sourceObjs", ItemsText({"level:Low"})}, {"targetObj", ItemText("level:Root")}},
       "{}",
       Unchanged,
       true},
      {"DragLevelAfterRootMovesItFirst",
       {{"task", "DragAfter"}, {"sourceObjs", ItemsText({"level:Low"})}, {"targetObj", ItemText("level:Root")}},
       "{}",
       "Root[] Low[] Mid[H1,~] Rec[H3,H4]",
       true},
      {"DragRootLevelDoesNothing",
       {{"task", "DragAfter"}, {"sourceObjs", ItemsText({"level:Root"})}, {"targetObj", ItemText("level:Mid")}},
       "{}",
       Unchanged,
       true},
      {"ItemWithoutNodeId",
       {{"task", "rename"},
        {"item", R"({"itemid":")" + Names.at("H3").ToString() + R"(","type":"overlay"})"},
        {"newname", "Tip"}},
       "{}",
       "Root[] Mid[H1,~] Low[] Rec[Tip,H4]",
       true},
      {"DamagedItemsAreRefused",
       {{"task", "delete"}, {"items", "[{"}},
       "JSON parsing failed at position ",
       Unchanged,
       false,
       true},
      {"ItemsThatAreNoObjectsAreRefused",
       {{"task", "delete"}, {"items", R"(["x"])"}},
       "Expected JSON object.",
       Unchanged,
       false,
       true},
  };
  for (const TaskRow& row : rows) {
    SCOPED_TRACE(row.name);
    const auto view = MakeView();
    // Taken before the request, since both the getAllList reply and the state after a refusal are
    // compared with it.
    const std::string listBefore = view->WriteJSON(App);
    TRequestUpdateSet updates;
    try {
      const std::string reply = view->HandleListRequest(row.params, App, App, updates);
      EXPECT_FALSE(row.refused) << "not refused";
      // An empty expected reply stands for the full list as it was before the request.
      EXPECT_EQ(Named(reply, *view), row.reply.empty() ? Named(listBefore, *view) : row.reply);
    } catch (const lu::exception& e) {
      EXPECT_TRUE(row.refused) << e.what();
      // Searching backwards from position 0 can only match at the start, so this is a prefix test.
      // It lets a row leave out the variable end of a message, such as the position of a parsing
      // error.
      EXPECT_EQ(std::string(e.what()).rfind(row.reply, 0), 0u) << e.what();
      // A refused request must leave the view as it was, including details that ListForm does not
      // show.
      EXPECT_EQ(view->WriteJSON(App), listBefore);
    }
    EXPECT_EQ(ListForm(*view), row.listAfter);
    EXPECT_EQ(updates.Contains(ruSettings), row.settingsUpdated);
  }
}

TEST_F(ViewListTasks, AddedHintsShowOnMouseOverAndDuplicatesAreOwnObjects) {
  const auto view = MakeView();
  TRequestUpdateSet updates;
  view->HandleListRequest({{"task", "addoverlay"}, {"item", ItemText("level:Low")}, {"oltype", "OverlayHint"}}, App, App,
                          updates);
  // Low had no overlays, so the added one is at index 0.
  EXPECT_EQ(view->GetLevel(2)->Overlays[0]->Visibility, vbMouse);

  view->HandleListRequest({{"task", "duplicate"}, {"items", ItemsText({"level:Mid"})}}, App, App, updates);
  // The copy is inserted before its source, so it takes index 1 and pushes Mid to index 2.
  const TViewLevel* copy = view->GetLevel(1);
  const TViewLevel* source = view->GetLevel(2);
  ASSERT_EQ(copy->Overlays.size(), source->Overlays.size());
  EXPECT_NE(copy->FUID, source->FUID);
  EXPECT_NE(copy->Overlays[0]->FUID, source->Overlays[0]->FUID);
  // The copied overlay must point back to the copied level; a pointer left on the source level
  // would tie it to the wrong owner.
  EXPECT_EQ(copy->Overlays[0]->FLevel, copy);
}

TEST_F(ViewListTasks, DraggedOverlaysKeepTheirIdentityAndMoveToTheirNewLevel) {
  const auto view = MakeView();
  TRequestUpdateSet updates;
  // With an overlay as target, "DragOver" places the source after it, just as "DragAfter" does.
  view->HandleListRequest({{"task", "DragOver"}, {"sourceObjs", ItemsText({"H1"})}, {"targetObj", ItemText("H3")}}, App, App,
                          updates);
  EXPECT_EQ(ListForm(*view), "Root[] Mid[~] Low[] Rec[H3,H1,H4]");
  const TOverlay* moved = view->FindOverlay(Names.at("H1"));
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(moved->FLevel, view->GetLevel(3));
  // The search through the whole view and the one in the new level must give the same object.
  EXPECT_EQ(view->GetLevel(3)->FindOverlay(Names.at("H1")), moved);
}

// The target index counts positions before the element is taken out. Moving 1 to 3 puts it before
// the element that was at 3 and gives 0,2,1,3; target 4, the list size, means the end. Moving an
// element to its own index or the one after it changes nothing.
TEST(MoveListElement, MovesBeforeTheElementThatWasAtTheTarget) {
  struct Case {
    int32_t from;
    int32_t to;
    std::vector<int> after;
  };
  const Case cases[] = {
      {1, 3, {0, 2, 1, 3}}, {3, 1, {0, 3, 1, 2}}, {0, 4, {1, 2, 3, 0}}, {2, 2, {0, 1, 2, 3}}, {2, 3, {0, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    std::vector<int> list = {0, 1, 2, 3};
    TView::MoveListElement(list, c.from, c.to);
    EXPECT_EQ(list, c.after) << c.from << " to " << c.to;
  }
  // With four elements the source must lie in 0 to 3 and the target in 0 to 4; each pair breaks
  // one of these limits by one.
  for (const auto& [from, to] : {std::pair{-1, 0}, {4, 0}, {0, 5}, {0, -1}}) {
    std::vector<int> list = {0, 1, 2, 3};
    EXPECT_THROW(
        {
          try {
            TView::MoveListElement(list, from, to);
          } catch (const lu::exception& e) {
            // EXPECT_THROW checks only the type, so the message is compared here and the exception
            // is then rethrown for the outer check.
            EXPECT_STREQ(e.what(), "rotate: invalid index");
            throw;
          }
        },
        lu::exception);
    // The indexes must be checked before anything moves, so the list is unchanged after the
    // exception. The extra parentheses keep the macro from splitting its argument at the commas.
    EXPECT_EQ(list, (std::vector<int>{0, 1, 2, 3}));
  }
}

}  // namespace

// Paste special of what the designer's dashboards hold: levels, overlays, action steps, dashboards,
// tabs and dashboard items, from one application into another.

#include "actions/UActionStepExpression.h"
#include "actions/UActionStepNavigation.h"
#include "actions/UTableItemAction.h"
#include "application/document/UApplication.h"
#include "application/requests/UCopyBuffer.h"
#include "application/requests/UPasteObjects.h"
#include "controls/UControlButton.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemContainer.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "data/UTableDatasource.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/common/SeededUIDs.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "views/UOverlay.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using testing::ElementsAre;
using testing::HasSubstr;

// Source: the tab "New tab" holds "One" (the chart "Chart": levels S0 S1 S2, overlays A B C on S1)
// and "Two" (the container "Box" holding "In1" and "In2", and "Out" at the root); the global table's
// action "Run" has the steps 'S1' 'S2' 'S3'. Target: its dashboard "New dashboard" holds the chart
// "Goal" (levels T0 T1 T2, overlays X Y on T1); its action "Go" has the steps 'T1' 'T2'.
class PasteDesignerObjects : public testing::Test {
 public:
  // These three readers are public because pointers to them are formed at namespace scope further
  // down, where protected members could not be named.
  std::vector<std::string> GoalCaptions() const;
  std::vector<std::string> GoalOverlays() const;
  std::vector<std::string> GoSteps() const;

 protected:
  // Declared before both applications, so it is constructed before them and destroyed after them.
  lu_test::SeededUIDs Seed;
  TApplication Source{nullptr};
  TApplication Target{nullptr};
  // The raw pointers from here on own nothing. SetUp points them at objects held by Source and
  // Target, so they are valid only while those objects stay in their application.
  TDashboard* One = nullptr;
  TDashboard* Two = nullptr;
  TView* Chart = nullptr;
  TDashboardItem* Box = nullptr;
  TTableItemAction* Run = nullptr;
  TDashboard* Board = nullptr;
  TView* Goal = nullptr;
  TTableItemAction* Go = nullptr;
  // One map serves both applications, so a name used twice would overwrite the earlier UID.
  // Prefixes and suffixes keep clashes out: "S1" is a level while "step S1" is an action step, and
  // "Goal" is the dashboard item while "Goal view" is its view.
  std::map<std::string, TUID> Named;

  // Runs before each test and relies on InitNewApplication leaving one dashboard to take with
  // front(). The source's is renamed to "One"; the target's keeps its given name "New dashboard",
  // which the tests look for.
  void SetUp() override {
    for (TApplication* app : {&Source, &Target}) {
      app->InitNewApplication();
      app->Opened = true;
    }
    One = Source.NavInfo().FDashboards.front().get();
    One->DisplayName = "One";
    Two = Source.NavInfo().AddDashboard("Two", "", TabNode(Source), TUID());
    Chart = AddChart(*One, "Chart", {"S0", "S1", "S2"}, {"A", "B", "C"});
    Box = AddItem(*Two, std::make_unique<TDashboardItemContainer>(Two, "Box", dtBottomPane), TUID::TreeRootId());
    // Children are attached to the tree node of the box, not to the UID of the item, so Box has to
    // be in the tree before its node id can be looked up.
    const TUID boxNode = Two->DashelTree.FindNode(Box->UID())->NodeId;
    for (const char* name : {"In1", "In2"})
      AddItem(*Two, std::make_unique<TDashboardItemView>(Two, name, dtBottomPane), boxNode);
    AddItem(*Two, std::make_unique<TDashboardItemView>(Two, "Out", dtBottomPane), TUID::TreeRootId());
    Run = AddAction(Source, "Run", {"S1", "S2", "S3"});

    Board = Target.NavInfo().FDashboards.front().get();
    Goal = AddChart(*Board, "Goal", {"T0", "T1", "T2"}, {"X", "Y"});
    Go = AddAction(Target, "Go", {"T1", "T2"});
  }

  // Gives the tree node of the first group that is a dashboard tab, or a default TUID when there
  // is none. The node id is what the tree takes as a parent; the UID of the group itself comes
  // from TabUID.
  static TUID TabNode(const TApplication& app) {
    for (const auto& group : app.NavInfo().FGroups)
      if (group->Type == niDashboardTab) return app.NavInfo().FTree.FindNode(group->UID())->NodeId;
    return TUID();
  }
  // The UID by which the tab is copied or pasted onto. The result of Find is dereferenced
  // unchecked, so the application must have a tab.
  static TUID TabUID(const TApplication& app) { return app.NavInfo().FTree.Find(TabNode(app))->Item.UID; }

  // Ownership moves to the board, so the name and UID are read from the returned pointer. Its
  // parentNode is a node id, with TreeRootId for an item at the top.
  TDashboardItem* AddItem(TDashboard& board, std::unique_ptr<TDashboardItem> item, const TUID& parentNode) {
    TDashboardItem* added = board.AddDashboardItem(std::move(item), parentNode);
    Named[added->Name] = added->UID();
    return added;
  }
  // Needs at least two level names when overlays are given, since they go on the level at index 1.
  // The returned view belongs to the dashboard item, not to the caller.
  TView* AddChart(TDashboard& board, const std::string& name, const std::vector<std::string>& levels,
                  const std::vector<std::string>& overlays) {
    auto* item = static_cast<TDashboardItemView*>(
        AddItem(board, std::make_unique<TDashboardItemView>(&board, name, dtBottomPane), TUID::TreeRootId()));
    TView& view = *item->FView;
    // Levels are added only up to the wanted number, so this works whether or not a new view
    // already has some. With three names the view ends with three levels, which are then captioned
    // by index.
    while (view.LevelCount() < static_cast<int32_t>(levels.size()))
      view.InsertLevel(std::make_unique<TViewLevel>(&view), view.LevelCount());
    for (size_t i = 0; i < levels.size(); ++i) {
      view.LevelList[i]->GUICaption = levels[i];
      Named[levels[i]] = view.LevelList[i]->UID();
    }
    for (const std::string& overlayName : overlays) {
      TOverlay* overlay =
          view.LevelList[1]->AddOverlay(CreateOverlayByTypeName("OverlayLabel", view.LevelList[1].get()));
      overlay->Name = overlayName;
      Named[overlayName] = overlay->UID();
    }
    // AddItem has already stored the item's UID under the plain name, so the view's UID needs a
    // key of its own.
    Named[name + " view"] = view.UID();
    return &view;
  }
  // Adds the action to the application's global table and gives it one message step for each text.
  // The returned pointer is owned by that table.
  TTableItemAction* AddAction(TApplication& app, const std::string& name, const std::vector<std::string>& steps) {
    TTable* globals = app.MultiDataSet().GetGlobalTable();
    auto action = std::make_unique<TTableItemAction>(globals);
    action->SetName(name);
    action->FDisplayName = name;
    auto* added = static_cast<TTableItemAction*>(
        globals->AddAttributeWithNode(std::move(action), true, true, TUID::TreeRootId(), 0));
    for (const std::string& text : steps) {
      auto step = std::make_unique<TActionStepShowMessage>();
      // The quotes make the text a string literal in the expression, and GoSteps reads the
      // expression back unevaluated. That is why the expected steps look like 'T1', quotes
      // included.
      step->SetExpressionText(0, "'" + text + "'");
      // Position -1 appends, so the steps keep the order of the list.
      Named["step " + text] = added->AddActionStep(std::move(step), -1)->UID();
    }
    Named[name] = added->UID();
    return added;
  }

  // Keeps the order of the names, which lets a test list objects out of their source order. A name
  // missing from the map throws from at() instead of yielding an empty UID.
  std::vector<TUID> UIDs(const std::vector<std::string>& names) {
    std::vector<TUID> uids;
    for (const std::string& name : names) uids.push_back(Named.at(name));
    return uids;
  }
  // Copies from Source and pastes into Target with a fresh form each time, leaving the choices in
  // its tree as the form set them. The JSON answer is returned and the pasted flag is dropped.
  // Tests that copy within Target build their own form.
  std::string Paste(const std::vector<TUID>& copied, const TUID& onto) {
    TFormPasteSpecial form(Target, BuildCopyBuffer(copied, Source), nullptr, onto);
    bool pasted = false;
    return form.HandleRequest({{"task", "DoPaste"}}, pasted);
  }
  // Unlike UIDs, an unknown name is allowed here: it gives a fixed UID that the fixture assigns to
  // nothing, which is how the cases with "nothing" get a target that cannot be found.
  TUID Onto(const std::string& name) const {
    const auto it = Named.find(name);
    return it == Named.end() ? TUID(0x99, 9) : it->second;
  }

  // The display names of the dashboards below the navigation node, in order.
  std::vector<std::string> DashboardsBelow(const TUID& node) const {
    std::vector<std::string> names;
    // Children whose UID belongs to no dashboard are skipped, so the result lists dashboards only.
    for (const TSmallGroupedListItem* child : Target.NavInfo().FTree.Children(node))
      if (const TDashboard* dashboard = Target.NavInfo().FindDashboard(child->Item.UID))
        names.push_back(dashboard->DisplayName);
    return names;
  }
  // Returns the first dashboard with that display name, or null. Tests check for null before they
  // follow the pointer.
  const TDashboard* TargetDashboard(const std::string& name) const {
    for (const auto& dashboard : Target.NavInfo().FDashboards)
      if (dashboard->DisplayName == name) return dashboard.get();
    return nullptr;
  }
};

// What the target's chart and action hold, in order.
std::vector<std::string> PasteDesignerObjects::GoalCaptions() const {
  std::vector<std::string> captions;
  for (const auto& level : Goal->LevelList) captions.push_back(level->GUICaption);
  return captions;
}
// Reads the level at index 1, which is T1 as long as no level was pasted before it. The overlay
// cases paste no levels, so the index holds for them.
std::vector<std::string> PasteDesignerObjects::GoalOverlays() const {
  std::vector<std::string> names;
  for (const auto& overlay : Goal->LevelList[1]->Overlays) names.push_back(overlay->Name);
  return names;
}
// The cast is unchecked and relies on the steps of "Go" being expression steps. The fixture adds
// only message steps, and the cases paste only such steps.
std::vector<std::string> PasteDesignerObjects::GoSteps() const {
  std::vector<std::string> texts;
  for (const auto& step : Go->ActionSteps())
    texts.push_back(static_cast<const TActionStepAttributeExpression&>(*step).Expression(0).Text());
  return texts;
}

// --- Levels ---

// One paste of levels, overlays or steps: what is copied, what it is pasted onto, and what the target
// then holds, as the case's reader lists it.
struct PlacementCase {
  // Becomes part of the test's name, so it must be unique within its suite and made of letters and
  // digits.
  const char* name;
  // Rows are built before any fixture object exists, so a row stores which reader to call, not
  // what it returns.
  std::vector<std::string> (PasteDesignerObjects::*read)() const;
  // Keys of Named, turned into UIDs only when the test runs, after SetUp has filled the map.
  std::vector<std::string> copied;
  std::string onto;
  std::vector<std::string> expected;
};

std::string CaseName(const testing::TestParamInfo<PlacementCase>& row) { return row.param.name; }

// Joins the fixture with the parameter interface, so each row gets freshly built applications and
// one test body serves levels, overlays and steps.
class PastePlacement : public PasteDesignerObjects, public testing::WithParamInterface<PlacementCase> {};

TEST_P(PastePlacement, LandsWhereTheTargetSays) {
  // Success is expected of every row, also of those pasted onto nothing: a level, overlay or step
  // without a place is left out and the answer stays positive. A tab without a place is answered
  // differently, as a later test shows.
  EXPECT_EQ(Paste(UIDs(GetParam().copied), Onto(GetParam().onto)), R"({"success":true})");
  EXPECT_EQ((this->*GetParam().read)(), GetParam().expected);
}

constexpr auto Captions = &PasteDesignerObjects::GoalCaptions;
constexpr auto Overlays = &PasteDesignerObjects::GoalOverlays;
constexpr auto Steps = &PasteDesignerObjects::GoSteps;

// Levels: first onto first and last onto last overwrite; elsewhere a level is inserted after the
// target, before it when the target is the last.
INSTANTIATE_TEST_SUITE_P(
    Levels, PastePlacement,
    testing::Values(PlacementCase{"FirstOntoFirst", Captions, {"S0"}, "T0", {"S0", "T1", "T2"}},
                    PlacementCase{"LastOntoLast", Captions, {"S2"}, "T2", {"T0", "T1", "S2"}},
                    PlacementCase{"MiddleOntoMiddle", Captions, {"S1"}, "T1", {"T0", "T1", "S1", "T2"}},
                    PlacementCase{"FirstOntoLastGoesBeforeIt", Captions, {"S0"}, "T2", {"T0", "T1", "S0", "T2"}},
                    PlacementCase{"LastOntoFirst", Captions, {"S2"}, "T0", {"T0", "S2", "T1", "T2"}},
                    PlacementCase{"OntoAnOverlayGoesAfterItsLevel", Captions, {"S1"}, "X", {"T0", "T1", "S1", "T2"}},
                    PlacementCase{
                        "OntoTheViewGoesAfterItsFirstLevel", Captions, {"S1"}, "Goal view", {"T0", "S1", "T1", "T2"}},
                    PlacementCase{"OntoNothingPastesNothing", Captions, {"S1"}, "nothing", {"T0", "T1", "T2"}}),
    CaseName);

// Overlays and steps are listed out of order: the paste follows the source's order, right after the
// overlay or step pasted on, or at the end of the level; steps appended to an action are pasted last
// first, each to the end, so they land there in reverse source order.
INSTANTIATE_TEST_SUITE_P(
    Overlays, PastePlacement,
    testing::Values(PlacementCase{"OntoAnOverlay", Overlays, {"A"}, "X", {"X", "A", "Y"}},
                    PlacementCase{"SeveralOntoAnOverlay", Overlays, {"C", "A", "B"}, "X", {"X", "A", "B", "C", "Y"}},
                    PlacementCase{"OntoALevel", Overlays, {"B"}, "T1", {"X", "Y", "B"}},
                    PlacementCase{"SeveralOntoALevel", Overlays, {"C", "A", "B"}, "T1", {"X", "Y", "A", "B", "C"}},
                    PlacementCase{"OntoNothing", Overlays, {"A"}, "nothing", {"X", "Y"}}),
    CaseName);

// Inserting last first directly after T1 gives source order: S3, then S2, then S1 leaves T1 S1 S2
// S3 T2. Appending last first reverses it: S2, then S1 leaves T1 T2 S2 S1.
INSTANTIATE_TEST_SUITE_P(
    Steps, PastePlacement,
    testing::Values(PlacementCase{"OntoAStep", Steps, {"step S2"}, "step T1", {"'T1'", "'S2'", "'T2'"}},
                    PlacementCase{"SeveralOntoAStep",
                                  Steps,
                                  {"step S3", "step S1", "step S2"},
                                  "step T1",
                                  {"'T1'", "'S1'", "'S2'", "'S3'", "'T2'"}},
                    PlacementCase{
                        "SeveralOntoTheAction", Steps, {"step S2", "step S1"}, "Go", {"'T1'", "'T2'", "'S2'", "'S1'"}},
                    PlacementCase{"OntoNothing", Steps, {"step S1"}, "nothing", {"'T1'", "'T2'"}}),
    CaseName);

// --- Dashboards and tabs ---

TEST_F(PasteDesignerObjects, DashboardsGoBesideADashboardInTheirSourceOrder) {
  // Two is listed before One, yet One must come first below the tab, because the order is taken
  // from the source's navigation and not from the list.
  EXPECT_EQ(Paste({Two->UID(), One->UID()}, Board->UID()), R"({"success":true})");
  EXPECT_THAT(DashboardsBelow(TabNode(Target)), ElementsAre("New dashboard", "One", "Two"));
  const TDashboard* one = TargetDashboard("One");
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->InternalName, "");
  ASSERT_EQ(one->GetViewItems().size(), 1U);
  // The copied view must read its model from the application it now lives in. A view still bound
  // to Source would pass the level count below.
  EXPECT_EQ(one->GetViewItems()[0]->ModelReader(), &Target);
  EXPECT_EQ(one->GetViewItems()[0]->LevelCount(), 3);
  // The dashboard's own items come with it, not once more as items of their own.
  EXPECT_EQ(Board->GetDashboardItems().size(), 2U);
}

TEST_F(PasteDesignerObjects, ADashboardPastedOnATabBecomesItsChild) {
  EXPECT_EQ(Paste({One->UID()}, TabUID(Target)), R"({"success":true})");
  EXPECT_THAT(DashboardsBelow(TabNode(Target)), ElementsAre("New dashboard", "One"));
}

TEST_F(PasteDesignerObjects, ATabComesWithItsDashboardsBesideTheTargetTab) {
  EXPECT_EQ(Paste({TabUID(Source)}, Board->UID()), R"({"success":true})");
  const TNavInfo& navigation = Target.NavInfo();
  // The pasted tab is expected as a sibling, so both tabs are found as children of the parent node
  // of the target's tab.
  const TUID menu = navigation.FTree.Find(TabNode(Target))->Parent.UID;
  std::vector<TUID> tabs;
  for (const TSmallGroupedListItem* child : navigation.FTree.Children(menu)) tabs.push_back(child->NodeId);
  ASSERT_EQ(tabs.size(), 2U);
  EXPECT_THAT(DashboardsBelow(tabs[0]), ElementsAre("New dashboard"));
  EXPECT_THAT(DashboardsBelow(tabs[1]), ElementsAre("One", "Two"));
  EXPECT_EQ(navigation.FGroups.Find(navigation.FTree.Find(tabs[1])->Item.UID)->Name, "New tab");
}

TEST_F(PasteDesignerObjects, ATabWithoutAPlaceStopsThePaste) {
  // The count shows that the tab's dashboards did not slip in without their tab when the paste was
  // refused.
  const size_t before = Target.NavInfo().FDashboards.size();
  EXPECT_EQ(Paste({TabUID(Source)}, TUID(0x99, 9)), R"({"success":false,"msg":"Could not paste all items."})");
  EXPECT_EQ(Target.NavInfo().FDashboards.size(), before);
}

TEST_F(PasteDesignerObjects, ATableIsPastedBeforeTheDashboardThatShowsIt) {
  auto orders = std::make_unique<TTableDatasourceGeneric>();
  orders->FName = "Orders";
  // A fixed UID lets the chart refer to the table and the test copy it without looking it up.
  orders->FUID = TUID(0x30, 1);
  Source.MultiDataSet().AddTable(std::move(orders), TUID::TreeRootId(), 0);
  Chart->Settings.TableName.UID = TUID(0x30, 1);
  Chart->Settings.TableName.Name = "Orders";
  // Listed after the dashboard, pasted before it.
  EXPECT_EQ(Paste({One->UID(), TUID(0x30, 1)}, Board->UID()), R"({"success":true})");
  const TTable* pasted = Target.MultiDataSet().GetTableByName("Orders");
  ASSERT_NE(pasted, nullptr);
  ASSERT_NE(TargetDashboard("One"), nullptr);
  // Compared with the pasted table's own UID rather than with the source's, so the check holds
  // whichever UID the table receives: the chart's reference has to follow it.
  EXPECT_EQ(TargetDashboard("One")->GetViewItems().at(0)->Settings.TableName.UID, pasted->UID());
}

// --- Dashboard items ---

TEST_F(PasteDesignerObjects, AnItemPastedOnATabGetsANewDashboard) {
  EXPECT_EQ(Paste({Named.at("Out")}, TabUID(Target)), R"({"success":true})");
  EXPECT_THAT(DashboardsBelow(TabNode(Target)), ElementsAre("New dashboard", "New dashboard"));
  // The new dashboard has the same display name as the existing one, so it is picked by position,
  // as the last in the list.
  const TDashboard* made = Target.NavInfo().FDashboards.back().get();
  ASSERT_EQ(made->GetDashboardItems().size(), 1U);
  EXPECT_EQ(made->GetDashboardItems()[0]->Name, "Out");
}

TEST_F(PasteDesignerObjects, ItemsOfACopiedContainerGoBackIntoItsCopy) {
  // As a copy lists them: the container, then what it holds.
  EXPECT_EQ(Paste(UIDs({"Box", "In1", "In2"}), Board->UID()), R"({"success":true})");
  std::map<std::string, const TSmallGroupedListItem*> nodes;
  for (const TDashboardItem* item : Board->GetDashboardItems())
    nodes[item->Name] = Board->DashelTree.FindNode(item->UID());
  // Three pasted items join the two that Board held before. The map is keyed by name, so the count
  // also shows that the five names differ.
  ASSERT_EQ(nodes.size(), 5U);
  EXPECT_EQ(nodes.at("Box")->Parent.UID, TUID::TreeRootId());
  // The parent must be the node of the pasted Box. A node id carried over from the source would
  // not match the copy's place in this tree.
  EXPECT_EQ(nodes.at("In1")->Parent.UID, nodes.at("Box")->NodeId);
  EXPECT_EQ(nodes.at("In2")->Parent.UID, nodes.at("Box")->NodeId);
  // In their source order inside the container.
  const std::vector<TSmallGroupedListItem*> inside = Board->DashelTree.Children(nodes.at("Box")->NodeId);
  ASSERT_EQ(inside.size(), 2U);
  EXPECT_EQ(Board->FindDashboardItem(inside[0]->Item.UID)->Name, "In1");
}

TEST_F(PasteDesignerObjects, ACentrePaneItemAmongOthersMovesToTheBottom) {
  // Set before Paste is called, since the copy buffer is built inside it and would otherwise hold
  // the old position.
  Source.NavInfo().FindDashboardItem(Named.at("Out"))->Position = dtCenterPane;
  EXPECT_EQ(Paste({Named.at("Out")}, Board->UID()), R"({"success":true})");
  EXPECT_EQ(Board->GetDashboardItems().back()->Position, dtBottomPane);
  // The same item goes onto a tab this time, where it gets a dashboard to itself and may keep the
  // centre pane.
  EXPECT_EQ(Paste({Named.at("Out")}, TabUID(Target)), R"({"success":true})");
  EXPECT_EQ(Target.NavInfo().FDashboards.back()->GetDashboardItems().at(0)->Position, dtCenterPane) << "alone";
}

TEST_F(PasteDesignerObjects, AChartPastedBesideItsOriginalSharesNoLevelOrOverlayUID) {
  // Copied from Target into Target, so the original's UIDs are already in use there. Paste cannot
  // serve here because it copies from Source.
  TFormPasteSpecial form(Target, BuildCopyBuffer({Named.at("Goal")}, Target), nullptr, Board->UID());
  bool pasted = false;
  EXPECT_EQ(form.HandleRequest({{"task", "DoPaste"}}, pasted), R"({"success":true})");
  const std::vector<TView*> views = Board->GetViewItems();
  ASSERT_EQ(views.size(), 2U);
  for (const auto& level : views[1]->LevelList) {
    EXPECT_EQ(views[0]->FindLevel(level->UID()), nullptr);
    for (const auto& overlay : level->Overlays) EXPECT_EQ(views[0]->FindOverlay(overlay->UID()), nullptr);
  }
  // Without this count the loop above would also pass for a copy that had lost its overlays.
  EXPECT_EQ(views[1]->LevelList[1]->Overlays.size(), 2U);
}

TEST_F(PasteDesignerObjects, AFilterOfAPastedItemIsShownOnTheDashboardOnce) {
  auto button = std::make_unique<TControlButton>(Target.MultiDataSet().GetGlobalTable());
  button->SetName("Press");
  const TUID press = Target.MultiDataSet()
                         .GetGlobalTable()
                         ->AddAttributeWithNode(std::move(button), true, true, TUID::TreeRootId(), 0)
                         ->UID();
  TControlRef filter;
  filter.UID = press;
  Goal->Settings.ActiveFiltersList = {filter};
  // Built once before the first paste, so both rounds paste the same content and the second meets
  // a filter that the first has already brought.
  const std::string buffer = BuildCopyBuffer({Named.at("Goal")}, Target);
  for (int round = 0; round < 2; ++round) {
    TFormPasteSpecial form(Target, buffer, nullptr, Board->UID());
    bool pasted = false;
    EXPECT_EQ(form.HandleRequest({{"task", "DoPaste"}}, pasted), R"({"success":true})");
  }
  ASSERT_EQ(Board->FiltersRight.FiltersList.size(), 1U);
  EXPECT_EQ(Board->FiltersRight.FiltersList[0].UID, press);
  // Goal and two copies: both rounds did paste an item, so the single filter is not the result of
  // a round that did nothing.
  EXPECT_EQ(Board->GetViewItems().size(), 3U);
}

TEST_F(PasteDesignerObjects, AnItemWithoutANavigationTargetNeedsAnActiveDashboard) {
  // The UID pasted onto is unknown, so the active dashboard takes the item instead.
  Target.NavInfo().FDashboards.ActiveDashboard = Board;
  EXPECT_EQ(Paste({Named.at("Out")}, TUID(0x99, 9)), R"({"success":true})");
  EXPECT_EQ(Board->GetDashboardItems().back()->Name, "Out");
  // With neither a target nor an active dashboard the paste ends in an error, not in a JSON answer
  // with success false as for a tab.
  Target.NavInfo().FDashboards.ActiveDashboard = nullptr;
  EXPECT_EQ(lu_test::ErrorText([&] { Paste({Named.at("Out")}, TUID(0x99, 9)); }), "No paste target found");
}

// --- The tree of choices ---

TEST_F(PasteDesignerObjects, DashboardsAndItemsArePastedWhateverTheChoice) {
  TFormPasteSpecial form(Target, BuildCopyBuffer({One->UID(), Named.at("Out")}, Source), nullptr, Board->UID());
  bool pasted = false;
  // Each request tries to change the choice for one of the copied objects. Nothing is pasted; only
  // the tree is inspected afterwards.
  for (const TUID& uid : {One->UID(), Named.at("Out")})
    form.HandleRequest({{"task", "comboboxchange"}, {"ObjectID", uid.ToString()}, {"value", "2"}}, pasted);
  // The first branch of the tree holds the copied objects themselves; the items they use are in
  // the second, which the next test reads.
  for (const TPasteNode& node : form.Tree().Children.at(0).Children) {
    EXPECT_TRUE(node.OnlyPaste) << node.Name;
    EXPECT_EQ(node.PasteState, psPaste) << node.Name;
  }
}

TEST_F(PasteDesignerObjects, ADashboardAStepGoesToIsOfferedAmongTheUsedItems) {
  auto step = std::make_unique<TActionStepGotoDashboard>();
  // The step refers to Two only through the UID written in its expression text, so the form has to
  // find the dashboard by reading that expression.
  step->SetExpressionText(0, "'" + MarkedUIDText(Two->UID(), 'D') + "'");
  const TUID uid = Run->AddActionStep(std::move(step), -1)->UID();
  TFormPasteSpecial form(Target, BuildCopyBuffer({uid}, Source), nullptr, Named.at("step T1"));
  std::vector<std::string> used;
  // Only nodes that offer no other choice than pasting are collected. The name is the path through
  // menu and tab, and ElementsAre demands that Two is the single such entry.
  for (const TPasteNode& node : form.Tree().Children.at(1).Children)
    if (node.OnlyPaste) used.push_back(node.Name + (node.PasteState == psPaste ? " pasted" : " not pasted"));
  EXPECT_THAT(used, ElementsAre("New menu / New tab / Two pasted"));
}

}  // namespace

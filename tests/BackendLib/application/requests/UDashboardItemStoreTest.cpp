// The designer's dashboard item store: the list of all dashboards, where new, moved and copied items go
// and which pane they take, and what every refusal leaves unchanged.

#include "SysUtils.h"
#include "UFileStreams.h"
#include "application/document/UApplication.h"
#include "application/document/UColorManager.h"
#include "core/UCore.h"
#include "data/UTableJoin.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItem.h"
#include "dashboards/UDashboardItemContainer.h"
#include "dashboards/UDashboardItemHTMLExpression.h"
#include "dashboards/UDashboardItemNativeChart.h"
#include "dashboards/UDashboardItemProcessGraph.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "fixtures/common/SeededUIDs.h"
#include "fixtures/core/ScratchCore.h"
#include "lu/exception.h"
#include "model/UDependencyCallback.h"
#include "processmining/settings/UProcessGraphSettings.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "views/UView.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using testing::ElementsAre;

// The active dashboard Board: Main (centre) and Side (left) at the top, the container Box (bottom)
// holding the container Inner (centre, holding Leaf in its centre) and Aside (right), and the empty
// container Empty (top). A second dashboard Other has one chart.
class DashboardItemStore : public lu_test::SeededUIDs, protected lu_test::ScratchCoreBase, public testing::Test {
 protected:
  // A new chart's view starts from the quick-start application of the workspace.
  DashboardItemStore() {
    // The directory has to exist before the stream opens, since fmCreate makes a file and not the
    // folders above it. This runs in the constructor, so the document is on disk before any test
    // sends a "new" request.
    std::filesystem::create_directories(ScratchCore->ResourcesPath());
    // A second application without a core, used just to produce the document. It ends with the
    // constructor; the tests see the written file and never this object.
    TApplication quickstart(nullptr);
    quickstart.InitNewApplication();
    TFileStream stream(IncludeTrailingPathDelimiter(ScratchCore->ResourcesPath()) + "Quickstart.lup", fmCreate);
    quickstart.WriteProjectDocument(stream, "BPLN", "", nullptr);
  }

  // Besides gtest's own call, the table-driven tests call this again after Nav.Clear(), so that a
  // row starts from the same seven items. It therefore has to assign every pointer anew and must
  // not rely on anything left from an earlier run.
  void SetUp() override {
    TNavInfoGroup* menu = Nav.AddGroup("Menu", niDashboardMenu, TUID::TreeRootId());
    // Parents are given as node ids, while AddGroup and AddDashboard return the object itself. The
    // node therefore has to be looked up by the object's id before something can be hung below it.
    TNavInfoGroup* tab = Nav.AddGroup("Tab", niDashboardTab, Nav.FTree.FindNode(menu->FUID)->NodeId);
    const TUID tabNode = Nav.FTree.FindNode(tab->FUID)->NodeId;
    Board = Nav.AddDashboard("Board", "", tabNode, TUID());
    Other = Nav.AddDashboard("Other", "", tabNode, TUID());
    // The order of these calls is the order of the siblings in the tree, and so the order of the
    // lines in Unchanged. A container must be added before its children, because NodeOf(Box) and
    // NodeOf(Inner) read nodes that exist only then.
    Main = Chart("Main", dtCenterPane, TUID::TreeRootId());
    Side = Chart("Side", dtLeftPane, TUID::TreeRootId());
    Box = Container("Box", dtBottomPane, TUID::TreeRootId());
    Inner = Container("Inner", dtCenterPane, NodeOf(Box));
    Leaf = Chart("Leaf", dtCenterPane, NodeOf(Inner));
    Aside = Chart("Aside", dtRightPane, NodeOf(Box));
    Empty = Container("Empty", dtTopPane, TUID::TreeRootId());
    // Added directly and not through Chart(), which puts its items into Board.
    Other->AddDashboardItem(std::make_unique<TDashboardItemNativeChart>(Other, "Elsewhere", dtCenterPane),
                            TUID::TreeRootId());
    Nav.FDashboards.ActiveDashboard = Board;
    App.Opened = true;
  }

  TDashboardItem* Chart(const std::string& name, TDashboardItemType position, const TUID& parent) {
    return Board->AddDashboardItem(std::make_unique<TDashboardItemNativeChart>(Board, name, position), parent);
  }
  TDashboardItem* Container(const std::string& name, TDashboardItemType position, const TUID& parent) {
    return Board->AddDashboardItem(std::make_unique<TDashboardItemContainer>(Board, name, position), parent);
  }
  // Maps an item id to the id of the node that holds it. The lookup result is dereferenced at
  // once, so the item must already be in Board's element tree; items of Other do not qualify.
  TUID NodeOf(const TDashboardItem* item) const { return Board->DashelTree.FindNode(item->UID())->NodeId; }
  // The form in which the front end names an element, with both ids. Some requests below leave out
  // the node id on purpose and build their text by hand, because moves and parents go by the node
  // while other tasks are content with the item.
  std::string Element(const TDashboardItem* item) const {
    return R"({"nodeid":")" + NodeOf(item).ToString() + R"(","itemid":")" + item->UID().ToString() +
           R"(","type":"dashel"})";
  }
  // Finds the item at the time of the call, which lets table rows carry names: the items are
  // replaced whenever a row runs SetUp again. With equal names, as after a duplicate, the first in
  // the dashboard's list wins; an unknown name gives nullptr.
  TDashboardItem* Named(const std::string& name) const {
    for (TDashboardItem* item : Board->GetDashboardItems())
      if (item->Name == name) return item;
    return nullptr;
  }

  // The element tree in pre-order, two blanks per level: "name pane".
  std::vector<std::string> Tree() const {
    // Indexed with the numeric value of Position, so the words have to stay in the order of the
    // enumerators.
    static const char* const panes[] = {"tab", "center", "left", "right", "top", "bottom"};
    std::vector<std::string> lines;
    // Depth counts from 0 at the top: Box gets no indent, Inner two blanks and Leaf four. A node
    // whose id finds no item prints as "?", so an orphaned node shows up in the comparison instead
    // of vanishing.
    for (const auto& [node, depth] : Board->DashelTree.PreOrder()) {
      const TDashboardItem* item = Board->FindDashboardItem(node->Item.UID);
      lines.push_back(std::string(2 * depth, ' ') + (item ? item->Name + " " + panes[item->Position] : "?"));
    }
    return lines;
  }

  // The reply, or "error: " and the text of the error the request fails with.
  std::string Request(TRequestParameters params) {
    // The parameters are taken by value so that the two entries common to all requests can be
    // added here without touching the caller's table row.
    params.emplace("type", "groupedstore");
    params.emplace("storeid", "dashboardItemList");
    try {
      // Updates is one set for the whole fixture and is handed to every request. Tests that check
      // the flags of a single request clear it first.
      return App.GetReplyDashboardItemStore(params, Updates);
    } catch (const std::exception& e) {
      return std::string("error: ") + e.what();
    }
  }

  // Must stay ahead of Nav: members are initialised in the order of declaration, and Nav binds to
  // a part of App.
  TApplication App{ScratchCore.get()};
  TNavInfo& Nav = App.NavInfo();
  TRequestUpdateSet Updates;
  TDashboard *Board = nullptr, *Other = nullptr;
  TDashboardItem *Main = nullptr, *Side = nullptr, *Box = nullptr, *Inner = nullptr, *Leaf = nullptr,
                 *Aside = nullptr, *Empty = nullptr;
};

// The tree as SetUp builds it. A change to the items, their panes or their order there has to be
// repeated here and in the expected trees of the rows below.
const std::vector<std::string> Unchanged{"Main center", "Side left",   "Box bottom", "  Inner center",
                                         "    Leaf center", "  Aside right", "Empty top"};

TEST_F(DashboardItemStore, TheListNamesEveryDashboardWithItsElementsEvenWithoutAnActiveOne) {
  Nav.FDashboards.ActiveDashboard = nullptr;
  // "[" is broken JSON, yet the request succeeds: this task does not read "items". The same kind
  // of text makes "changeposition" fail in the next test.
  const std::string list = Request({{"task", "getAllList"}, {"items", "["}});
  const TUID boardNode = Nav.FTree.FindNode(Board->FUID)->NodeId;
  // rfind with start position 0 can match at position 0 alone, so this is a prefix test: Board,
  // added first, opens the list.
  EXPECT_EQ(list.rfind(R"([{"itemid":")" + Board->FUID.ToString(), 0), 0u) << list;
  EXPECT_NE(list.find(R"("nodeid":")" + boardNode.ToString()), std::string::npos);
  // The board, its seven items, the other dashboard and its one item.
  size_t objects = 0;
  // Counts the quoted key and moves on by one character after each hit, so the search always
  // advances. The sum is 1 + 7 + 1 + 1 = 10 objects.
  for (size_t at = list.find(R"("nodeid")"); at != std::string::npos; at = list.find(R"("nodeid")", at + 1)) ++objects;
  EXPECT_EQ(objects, 10u);
  // Listing is a pure read, so it must not ask the front end to refresh anything.
  EXPECT_TRUE(Updates.Empty());
  Nav.Clear();
  EXPECT_EQ(Request({{"task", "getAllList"}}), "[]");
}

// The rows show two ways to refuse: an unknown task or kind gives an empty reply, while unreadable
// input and unknown ids end in an exception. Either way the tree, the sizes and the number of
// items must be as before.
TEST_F(DashboardItemStore, ARefusedRequestChangesNothing) {
  const TUID nothing(0xEE, 1);
  // Built once, after SetUp, so Element(Side) and Named("Main") refer to live items. In
  // DragOfAnItemNamedWithoutItsNode the item does exist; the drag fails because its source is
  // looked up by node id, which the row leaves out.
  const struct {
    const char* name;
    TRequestParameters params;
    std::string reply;
  } rows[] = {
      {"AnUnknownTask", {{"task", "nothing"}}, ""},
      {"CutIsTheCopyBuffersOwn", {{"task", "cut"}}, "error: obsolete request task"},
      {"MalformedItems", {{"task", "changeposition"}, {"items", "{"}, {"position", "left"}},
       "error: JSON parsing failed at position 1: Missing a name for object member."},
      {"MalformedParent", {{"task", "new"}, {"newtype", "container"}, {"parent", "["}},
       "error: JSON parsing failed at position 1: Invalid value."},
      {"NewOfNoKind", {{"task", "new"}, {"newtype", "table"}}, ""},
      {"NewWithAMalformedTable", {{"task", "new"}, {"newtype", "nativechart"}, {"info", "12x"}},
       "error: Invalid UID."},
      {"RenameOfNothing",
       {{"task", "rename"}, {"item", R"({"itemid":")" + nothing.ToString() + R"("})"}, {"newname", "X"}},
       "error: Dashboard item not found"},
      {"DuplicateOfNothing", {{"task", "duplicate"}, {"items", R"([{"itemid":")" + nothing.ToString() + R"("}])"}},
       "error: Dashboard item or dashboard not found " + nothing.ToString()},
      {"DragOfNothing",
       {{"task", "DragOver"}, {"sourceObj", R"({"itemid":")" + nothing.ToString() + R"("})"}, {"targetObj", "{}"}},
       "error: Object is nullptr"},
      {"DragOfAnItemNamedWithoutItsNode",
       {{"task", "DragAfter"}, {"sourceObj", R"({"itemid":")" + Side->UID().ToString() + R"("})"},
        {"targetObj", Element(Named("Main"))}},
       "error: Object is nullptr"},
      {"DragOntoNothing",
       {{"task", "DragAfter"}, {"sourceObj", Element(Side)},
        {"targetObj", R"({"nodeid":")" + nothing.ToString() + R"("})"}},
       "error: Target node does not seem to be in this tree"},
      {"SizeThatIsNoNumber", {{"task", "savesizes"}, {"items", R"([{"itemid":")" + Side->UID().ToString() +
                                                                   R"(","defaultsize":"wide"}])"}},
       "error: Cannot convert 'wide' to int32"},
  };
  // Nothing is rebuilt between the rows. That is why the state is compared after each one:
  // otherwise a row that did change something would first be noticed in a later, innocent row.
  for (const auto& row : rows) {
    EXPECT_EQ(Request(row.params), row.reply) << row.name;
    EXPECT_EQ(Tree(), Unchanged) << row.name;
    // 50 is the size a new item starts with. It guards the savesizes row, whose effect the tree
    // text would not show.
    EXPECT_EQ(Side->defaultSize, 50) << row.name;
  }
  // Counts the list of items as well, since an item left there without a node would not appear in
  // Tree().
  EXPECT_EQ(Board->Dashels.size(), 7u);
  Nav.FDashboards.ActiveDashboard = nullptr;
  EXPECT_EQ(Request({{"task", "rename"}}), "error: Object is nullptr") << "every task but the list needs a dashboard";
}

TEST_F(DashboardItemStore, NewItemsGoWhereTheParentSaysAndTakeTheCentreOnlyWhenItIsFree) {
  // A new item takes the centre if no sibling holds it, otherwise the bottom. Under Empty there is
  // no sibling, hence "center"; Inner already has Leaf there, hence "bottom". Aside is a chart and
  // cannot hold anything, so its parent Box receives the item, where Inner has the centre. A
  // parent sent without a node id, marked here by "itemid:", counts as no parent and the item goes
  // to the top.
  const struct {
    const char* name;
    const char* newType;
    const char* parent;
    std::vector<std::string> tree;
  } rows[] = {
      {"AtTheTopBesideTheCentre", "container", "",
       {"Main center", "Side left", "Box bottom", "  Inner center", "    Leaf center", "  Aside right", "Empty top",
        "New container bottom"}},
      {"BesideAnItemThatHoldsNone", "nativechart", "Aside",
       {"Main center", "Side left", "Box bottom", "  Inner center", "    Leaf center", "  Aside right",
        "  New chart bottom", "Empty top"}},
      {"IntoAContainer", "htmlexpression", "Inner",
       {"Main center", "Side left", "Box bottom", "  Inner center", "    Leaf center", "    New HTML panel bottom",
        "  Aside right", "Empty top"}},
      {"IntoAnEmptyContainerInTheCentre", "processgraph", "Empty",
       {"Main center", "Side left", "Box bottom", "  Inner center", "    Leaf center", "  Aside right", "Empty top",
        "  New process graph center"}},
      {"ANodeNamedOnlyByItsItemGoesToTheTop", "container", "itemid:Inner",
       {"Main center", "Side left", "Box bottom", "  Inner center", "    Leaf center", "  Aside right", "Empty top",
        "New container bottom"}},
      {"AView", "view", "Empty",
       {"Main center", "Side left", "Box bottom", "  Inner center", "    Leaf center", "  Aside right", "Empty top",
        "  New chart center"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Starts each row from seven items again. The parent is looked up further down, after the
    // rebuild, because its ids change with it.
    Nav.Clear();
    SetUp();
    // Cleared since the flags are compared for equality below; a leftover flag from the previous
    // row would fail this one.
    Updates = {};
    TRequestParameters params{{"task", "new"}, {"newtype", row.newType}};
    const std::string parent = row.parent;
    // The marker has seven characters, so substr(7) turns "itemid:Inner" into "Inner".
    if (parent.starts_with("itemid:"))
      params.emplace("parent", R"({"itemid":")" + Named(parent.substr(7))->UID().ToString() + R"("})");
    else if (!parent.empty())
      params.emplace("parent", Element(Named(parent)));
    EXPECT_EQ(Request(params), "");
    EXPECT_EQ(Tree(), row.tree);
    // The web layer sends the navigation's stores on the settings flag.
    EXPECT_EQ(Updates, TRequestUpdateSet().Include(ruSettings));
    EXPECT_EQ(Board->Dashels.size(), 8u);
    // Index 7 is the new item, wherever it stands in the tree: the list is in the order of adding.
    // For IntoAContainer it is the sixth line of the tree but still the last in Dashels. Being the
    // active item, it is what the designer shows next.
    EXPECT_EQ(Nav.GetActiveDashboardItem(), Board->Dashels[7]);
  }
}

TEST_F(DashboardItemStore, ANewItemTakesItsNameAndTableAndAGraphTheDefaultColours) {
  const TUID globals = App.MultiDataSet().GetGlobalTable()->UID();
  EXPECT_EQ(Request({{"task", "new"}, {"newtype", "processgraph"}, {"info", globals.ToString()}, {"name", "Flow"}}), "");
  // Seven items come from SetUp, so the new one is at index 7. The cast also proves that
  // "processgraph" made an item of the right class.
  auto* graph = dynamic_cast<TDashboardItemProcessGraph*>(Board->Dashels[7]);
  ASSERT_NE(graph, nullptr);
  EXPECT_EQ(graph->Name, "Flow");
  EXPECT_EQ(graph->GetSettings()->TableName.UID, globals);
  const std::vector<TUIDColor> defaults = GetProcessGraphPredefinedColors();
  ASSERT_EQ(defaults.size(), 5u);
  const TProcessGraphSettings& settings = *graph->Settings;
  // Paired by index with the predefined colours, so the order of these five members is part of
  // what is tested. Reordering either side breaks the match.
  const TLUColor* references[] = {&settings.MetricColor, &settings.ProcessAColor, &settings.ProcessBColor,
                                  &settings.CompliantColor, &settings.AdditionalColor};
  for (size_t i = 0; i < 5; ++i) {
    // A setting refers to its colour by id and name. The stored colour value is the same constant
    // for all five, so the real colour has to come from the catalogue, which is why the next check
    // wants the id to be known there.
    EXPECT_EQ(*references[i], (TLUColor{defaults[i].FUID, defaults[i].Name, 0xFF000000u, cmNormal})) << i;
    EXPECT_NE(App.ColorManager().FindColor(defaults[i].FUID), nullptr) << "the catalogue knows colour " << i;
  }
}

// A new chart's view is set up for the table "info" names, else for the table of the active item (here
// the chart made just before), and stays the item's own view.
TEST_F(DashboardItemStore, ANewChartsViewIsSetUpForItsTable) {
  auto join = std::make_unique<TTableJoin>();
  join->FUID = TUID(0x71, 2);
  // The data set takes ownership of the join; the returned pointer is kept for its id.
  const TTable* second = App.MultiDataSet().AddTableWithoutNode(std::move(join), true);
  // The order of the rows matters and nothing is rebuilt between them: the second row sends no
  // table and gets it from the chart the first row created, which is then the active item.
  const struct {
    const char* name;
    std::string info;
    TUID table;
  } rows[] = {
      {"TheNamedTable", second->UID().ToString(), second->UID()},
      {"WithoutInfoTheActiveItemsTable", "", second->UID()},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const size_t before = Board->Dashels.size();
    TRequestParameters params{{"task", "new"}, {"newtype", "view"}};
    if (!row.info.empty()) params.emplace("info", row.info);
    EXPECT_EQ(Request(params), "");
    // Fatal, because the next line reads the last element and would otherwise look at an item that
    // is not the new one.
    ASSERT_EQ(Board->Dashels.size(), before + 1);
    auto* chart = dynamic_cast<TDashboardItemView*>(Board->Dashels[Board->Dashels.size() - 1]);
    ASSERT_NE(chart, nullptr);
    ASSERT_NE(chart->FView, nullptr);
    // The view must read its model from this application, although its starting point is a
    // document that another one wrote.
    EXPECT_EQ(chart->FView->ModelReader(), &App);
    EXPECT_EQ(chart->FView->Settings.TableName.UID, row.table);
    EXPECT_EQ(chart->FView->FDashboardItem, chart);
    EXPECT_FALSE(chart->FView->FUID.empty());
  }
  // After two rows the list has nine items, and the two charts are at indices 7 and 8. Both views
  // start from the same document, so an id taken over from it would be shared.
  const auto* first = dynamic_cast<TDashboardItemView*>(Board->Dashels[Board->Dashels.size() - 2]);
  const auto* last = dynamic_cast<TDashboardItemView*>(Board->Dashels[Board->Dashels.size() - 1]);
  EXPECT_NE(first->FView->FUID, last->FView->FUID) << "two new charts never share a view";
}

TEST_F(DashboardItemStore, PositionsChangeAndTheCentreIsSwapped) {
  // Moving to the centre is an exchange: Side goes from left to centre and Main, which had the
  // centre, gets left. The partner is sought among the siblings, so Aside swaps with Inner inside
  // Box and Main at the top keeps its pane. The row Top shows that leaving the centre promotes
  // nobody. An unknown word is ignored without an error.
  const struct {
    const char* name;
    const char* item;
    const char* position;
    std::vector<std::string> tree;
  } rows[] = {
      {"CentreSwapsWithTheCentre", "Side", "center",
       {"Main left", "Side center", "Box bottom", "  Inner center", "    Leaf center", "  Aside right", "Empty top"}},
      {"CentreOfTheCentreStays", "Main", "center", Unchanged},
      {"CentreOnlyAmongSiblings", "Aside", "center",
       {"Main center", "Side left", "Box bottom", "  Inner right", "    Leaf center", "  Aside center", "Empty top"}},
      {"Top", "Main", "top",
       {"Main top", "Side left", "Box bottom", "  Inner center", "    Leaf center", "  Aside right", "Empty top"}},
      {"AnUnknownWord", "Side", "middle", Unchanged},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Nav.Clear();
    SetUp();
    EXPECT_EQ(Request({{"task", "changeposition"}, {"items", "[" + Element(Named(row.item)) + "]"},
                       {"position", row.position}}),
              "");
    EXPECT_EQ(Tree(), row.tree);
  }
  // The only item of a dashboard is always in the centre.
  Nav.FDashboards.ActiveDashboard = Other;
  TDashboardItem* only = Other->Dashels[0];
  // Written straight into the field to start off the centre. The request then asks for "right", so
  // the result tells the three outcomes apart: left if nothing happened, right if the word was
  // obeyed, centre if the rule applied.
  only->Position = dtLeftPane;
  EXPECT_EQ(Request({{"task", "changeposition"},
                     {"items", R"([{"itemid":")" + only->UID().ToString() + R"("}])"},
                     {"position", "right"}}),
            "");
  EXPECT_EQ(only->Position, dtCenterPane);
}

TEST_F(DashboardItemStore, DuplicatingAContainerCopiesItsSubtreeParentFirst) {
  // Box brings its whole subtree of four (Box, Inner, Leaf, Aside) and Main one more, so seven
  // items become twelve. The copies go to the end of the top level. Inner and Leaf keep the centre
  // because their parents are new as well; the copy of Main falls to the bottom because the
  // original still has the centre.
  const std::string reply = Request({{"task", "duplicate"}, {"items", "[" + Element(Box) + "," + Element(Main) + "]"}});
  EXPECT_THAT(Tree(), ElementsAre("Main center", "Side left", "Box bottom", "  Inner center", "    Leaf center",
                                  "  Aside right", "Empty top", "Box bottom", "  Inner center", "    Leaf center",
                                  "  Aside right", "Main bottom"));
  // The copies in the order of the tree, each parent before its children.
  const std::vector<TDashboardItem*> items = Board->GetDashboardItems();
  // Guards the loop, which reads indices 7 to 11.
  ASSERT_EQ(items.size(), 12u);
  std::string expected = R"({"DuplicatedItems":[)";
  // Builds the exact reply from the copies' own nodes. The comma goes before every entry except
  // the first, at i == 7.
  for (size_t i = 7; i < 12; ++i) {
    const TSmallGroupedListItem* node = Board->DashelTree.FindNode(items[i]->UID());
    expected += std::string(i > 7 ? "," : "") + R"({"nodeid":")" + node->NodeId.ToString() + R"(","parentid":")" +
                node->Parent.UID.ToString() + R"(","itemid":")" + items[i]->UID().ToString() + R"(","type":"dashel"})";
  }
  EXPECT_EQ(reply, expected + "]}");
  EXPECT_EQ(Nav.GetActiveDashboardItem(), items[7]) << "the first copy is active";
  EXPECT_NE(items[7]->UID(), Box->UID());
}

TEST_F(DashboardItemStore, DuplicatingADashboardCopiesItsNavigationNode) {
  const std::string reply =
      Request({{"task", "duplicate"}, {"items", R"([{"itemid":")" + Other->FUID.ToString() + R"("}])"}});
  // The item id sent here is that of a dashboard, and the same task accepts it. Two dashboards
  // become three, which must hold before index 2 is read.
  ASSERT_EQ(Nav.FDashboards.size(), 3u);
  const TDashboard* copy = Nav.FDashboards[2].get();
  EXPECT_NE(reply.find(R"("itemid":")" + copy->FUID.ToString() + R"(","type":"niDashboard")"), std::string::npos)
      << reply;
  EXPECT_EQ(Nav.FDashboards.ActiveDashboard, copy);
}

TEST_F(DashboardItemStore, DragsMoveElementsAndKeepOneCentrePerParent) {
  // Two rules act together. An item arriving where the centre is taken goes to the bottom, as Main
  // does beside Leaf. A parent that loses its centre gives it to its first remaining child: with
  // Inner gone from Box, Aside turns from right to centre, and with Main gone from the top, Side
  // does. A move into the item's own subtree changes nothing and reports no error.
  const struct {
    const char* name;
    const char* source;
    const char* target;
    const char* task;
    std::vector<std::string> tree;
  } rows[] = {
      {"OverAnItemThatHoldsNoneGoesToTheTop", "Aside", "Main", "DragOver",
       {"Main center", "Side left", "Box bottom", "  Inner center", "    Leaf center", "Aside right", "Empty top"}},
      {"TheLastCentreOutPromotesTheFirstChild", "Inner", "Side", "DragAfter",
       {"Main center", "Side left", "Inner bottom", "  Leaf center", "Box bottom", "  Aside center", "Empty top"}},
      {"TheOnlyCentreOfItsNewParentStays", "Leaf", "Empty", "DragOver",
       {"Main center", "Side left", "Box bottom", "  Inner center", "  Aside right", "Empty top", "  Leaf center"}},
      {"IntoACentredParentAsSecondCentre", "Main", "Inner", "DragOver",
       {"Side center", "Box bottom", "  Inner center", "    Main bottom", "    Leaf center", "  Aside right",
        "Empty top"}},
      {"AContainerOverItsGrandchildKeepsItsParent", "Box", "Leaf", "DragOver", Unchanged},
      {"AContainerAfterItsGrandchildKeepsItsParent", "Box", "Leaf", "DragAfter", Unchanged},
      {"AContainerOverItsChildContainerKeepsItsParent", "Box", "Inner", "DragOver", Unchanged},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Nav.Clear();
    SetUp();
    Updates = {};
    EXPECT_EQ(Request({{"task", row.task}, {"sourceObj", Element(Named(row.source))},
                       {"targetObj", Element(Named(row.target))}}),
              "");
    EXPECT_EQ(Tree(), row.tree);
    // Holds for the last three rows too: a move that the tree declines still asks for a refresh.
    EXPECT_TRUE(Updates.Contains(ruSettings));
  }
}

// The tree refuses a move into the node's own subtree; the container stays where it was, and so copying
// it still ends.
TEST_F(DashboardItemStore, AContainerDraggedOntoAContainerNestedInItKeepsItsParent) {
  // Makes a chain of three containers, Box, Inner and Deep, so the target lies two levels below
  // the dragged one.
  TDashboardItem* deep = Container("Deep", dtBottomPane, NodeOf(Inner));
  // Uses two different lookups: FindNode goes by item id, Find by node id, and Parent.UID is a
  // node id. At the top level no node is found for the parent, which gives nullptr.
  const auto parentOf = [&](const TDashboardItem* item) {
    const TSmallGroupedListItem* parent = Board->DashelTree.Find(Board->DashelTree.FindNode(item->UID())->Parent.UID);
    return parent ? Board->FindDashboardItem(parent->Item.UID) : nullptr;
  };
  // The three tasks run on the same tree without a rebuild, since each of them has to leave it as
  // it was.
  for (const char* task : {"DragOver", "DragAfter", "DragBefore"}) {
    SCOPED_TRACE(task);
    EXPECT_EQ(Request({{"task", task}, {"sourceObj", Element(Box)}, {"targetObj", Element(deep)}}), "");
    EXPECT_EQ(parentOf(Box), nullptr) << "still at the top";
    EXPECT_EQ(parentOf(Inner), Box);
    EXPECT_EQ(parentOf(deep), Inner);
    // Seven items and Deep make eight. The walk starts at the top, so a container hung below
    // itself would drop out of it together with its children.
    EXPECT_EQ(Board->DashelTree.PreOrder().size(), 8u) << "every element still reachable";
  }
  // Copying the container still ends: five copies.
  EXPECT_NE(Request({{"task", "duplicate"}, {"items", "[" + Element(Box) + "]"}}).find("DuplicatedItems"),
            std::string::npos);
  // Eight items plus the copies of Box, Inner, Leaf, Deep and Aside.
  EXPECT_EQ(Board->Dashels.size(), 13u);
}

TEST_F(DashboardItemStore, SizesRenamesAndDeletions) {
  // Four kinds of entry in one request: a size as text, no size, an unknown item and a size as
  // number. The unknown id comes before Aside on purpose: it must be skipped without an error and
  // without stopping the entries after it.
  const std::string sizes = R"([{"itemid":")" + Side->UID().ToString() + R"(","defaultsize":"30"},)" +
                            R"({"itemid":")" + Main->UID().ToString() + R"("},)" +
                            R"({"itemid":")" + TUID(0xEE, 1).ToString() + R"(","defaultsize":5},)" +
                            R"({"itemid":")" + Aside->UID().ToString() + R"(","defaultsize":70}])";
  EXPECT_EQ(Request({{"task", "savesizes"}, {"items", sizes}}), "");
  EXPECT_EQ(Side->defaultSize, 30);
  EXPECT_EQ(Main->defaultSize, 50) << "no size given";
  EXPECT_EQ(Aside->defaultSize, 70) << "a number counts as its text";

  EXPECT_EQ(Request({{"task", "rename"}, {"item", Element(Side)}, {"newname", "Sidebar"}}), "[]");
  EXPECT_EQ(Side->Name, "Sidebar");
  // With a dashboard's id the same task renames the dashboard, and the new text lands in
  // DisplayName.
  EXPECT_EQ(Request({{"task", "rename"}, {"item", R"({"itemid":")" + Board->FUID.ToString() + R"("})"},
                     {"newname", "Overview"}}),
            "[]");
  EXPECT_EQ(Board->DisplayName, "Overview");

  // Cleared so that the flag checked below must come from the delete.
  Updates = {};
  // Deleting a container takes its subtree along: Box, Inner, Leaf and Aside go and three of the
  // seven items remain.
  EXPECT_EQ(Request({{"task", "delete"}, {"items", "[" + Element(Box) + "]"}, {"HasConfirmation", "true"}}), "");
  EXPECT_THAT(Tree(), ElementsAre("Main center", "Sidebar left", "Empty top"));
  EXPECT_TRUE(Updates.Contains(ruSettings));
}

TEST_F(DashboardItemStore, ReinitializingAnItemThatIsNotThereIsABrokenInvariant) {
  EXPECT_EQ(Request({{"task", "reinitialize"}, {"items", "[" + Element(Main) + "]"}}), "");
  EXPECT_TRUE(Updates.Contains(ruRerender));
  const std::string reply = Request(
      {{"task", "reinitialize"}, {"items", R"([{"itemid":")" + TUID(0xEE, 1).ToString() + R"("}])"}});
  // Looks for part of the text, unlike the table of refusals above, which compares whole replies.
  // Where savesizes skips an unknown item, this task fails on it.
  EXPECT_NE(reply.find("Object is nullptr"), std::string::npos) << reply;
}

}  // namespace

/*
 * Exercises how a dashboard manages its filters: the entries shown in its top and right bars and
 * in item headers, and the separate lists of filters that act on each item. Most tests fill those
 * lists by name, send a designer request through the fixture's Request, and read the lists back as
 * comma-separated names. Others call the dashboard directly for the extra periods check, the
 * filters of a new item, user filters and the listing of filter UIDs. Names are turned into UIDs
 * by a fixed rule, so a list can refer to a control without holding it, even one that does not
 * exist. The board and the update set live for a whole test, so tables of rows reset them before
 * each row.
 */
#include "dashboards/UDashboard.h"

#include "application/document/UApplication.h"
#include "attributes/UAttributePlain.h"
#include "controls/UControlButton.h"
#include "controls/UControlSelector.h"
#include "controls/UFilterPeriod.h"
#include "dashboards/UDashboardItemContainer.h"
#include "dashboards/UDashboardItemHTMLExpression.h"
#include "dashboards/UDashboardItemNativeChart.h"
#include "dashboards/UNativeChartSettings.h"
#include "dashboards/UNavInfo.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/common/SeededUIDs.h"
#include "fixtures/tableitems/SystemItemTesting.h"
#include "lu/exception.h"
#include "model/UDashboardItemSettings.h"
#include "model/UDependencyCallback.h"
#include "service/URequestUpdate.h"
#include "tableitems/system/UTableItemActiveDashboardItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <type_traits>
#include <utility>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::ErrorText;
using lu_test::NameUID;
using lu_test::TTestControl;

// A period filter that can be made without a table. Deriving from TFilterPeriod is what makes the
// extra periods check count it; the default TTestControl is not counted.
class TTestPeriod : public TFilterPeriod {
 public:
  TTestPeriod() : TFilterPeriod(nullptr) {}
  std::string TypeName() const override { return "TestPeriod"; }
};

// A button control, used to show that a new entry of this type is never made active on an item.
class TTestButton : public TControlButton {
 public:
  std::string TypeName() const override { return "TestButton"; }
};

// A selector control, which like the button is placed in a bar without becoming an active filter
// of any item.
class TTestSelector : public TControlSelector {
 public:
  TTestSelector() : TControlSelector(nullptr, TMadeInCode{}) {}
  std::string TypeName() const override { return "TestSelector"; }
};

// An opened application with the tables "Sales" and "Stock", which no join links, and a dashboard that
// the navigation shows as its active one. Controls and items are named so that lists read as names.
class DashboardFilters : protected lu_test::SeededUIDs, public testing::Test {
 protected:
  // App comes first because DataSet and Board are initialised from it, and members are built in
  // declaration order. Destruction runs the other way, so the board goes before the application it
  // points to.
  TApplication App{nullptr};
  TMultiDataSet& DataSet = App.MultiDataSet();
  TTable* Sales = nullptr;
  TTable* Stock = nullptr;
  TDashboard Board{&App};
  TRequestUpdateSet Updates;

  void SetUp() override {
    App.Opened = true;
    Sales = AddTable("Sales", TUID(0xA0, 1));
    Stock = AddTable("Stock", TUID(0xA0, 2));
    App.NavInfo().FDashboards.ActiveDashboard = &Board;
  }
  // Board is a member of the fixture while the navigation only points to it. The pointer is
  // cleared before the board is destroyed, so that the application does not keep a dangling one.
  void TearDown() override { App.NavInfo().FDashboards.ActiveDashboard = nullptr; }

  // The table gets a fixed UID and name and a link back to the data set. The raw pointer is taken
  // before ownership moves into the table list.
  TTable* AddTable(const std::string& name, const TUID& uid) {
    auto table = std::make_unique<lu_test::TTestTable>();
    table->FUID = uid;
    table->FName = name;
    TTable* raw = table.get();
    DataSet.Tables.Add(std::move(table));
    raw->MultiDataSet = &DataSet;
    return raw;
  }

  // Adds a control of the given type, to Sales unless another table is named. The UID is computed
  // from the name, which is why Refs and Node can refer to the control by name alone.
  template <class Control = TTestControl>
  TTableItemControl* AddControl(const std::string& name, TTable* table = nullptr) {
    std::unique_ptr<TTableItemControl> control;
    // TTestControl is built with an argument and the other test types without one, so the choice
    // has to be made at compile time; an ordinary if would have to compile both calls for every
    // type.
    if constexpr (std::is_same_v<Control, TTestControl>) control = std::make_unique<TTestControl>(nullptr);
    else control = std::make_unique<Control>();
    control->SetUID(NameUID(name));
    control->SetName(name);
    return static_cast<TTableItemControl*>((table ? table : Sales)->AddAttribute(std::move(control), false, false));
  }
  void AddControls(std::initializer_list<const char*> names) {
    for (const char* name : names) AddControl(name);
  }

  // A null table leaves the table UID empty, which gives an item that names no table of its own.
  TDashboardItemHTMLExpression* AddChart(const std::string& name, const TTable* table) {
    auto item = std::make_unique<TDashboardItemHTMLExpression>(&Board, name, dtCenterPane,
                                                               table ? table->UID() : TUID());
    return static_cast<TDashboardItemHTMLExpression*>(Board.AddDashboardItem(std::move(item), TUID::TreeRootId()));
  }

  // Does not check that the controls exist. Tests use this to plant entries such as "Gone" or
  // "Stale" that resolve to nothing.
  static std::vector<TControlRef> Refs(const std::vector<std::string>& names) {
    std::vector<TControlRef> refs;
    for (const std::string& name : names) {
      TControlRef ref;
      ref.UID = NameUID(name);
      refs.push_back(ref);
    }
    return refs;
  }
  // The names of the listed controls, comma-separated; a UID that names no item stands as its text.
  std::string Names(const std::vector<TControlRef>& list) const {
    std::string text;
    for (const TControlRef& ref : list) {
      // The lookup must not create an item, or an unknown UID would not show up as unknown.
      const TTableItem* item = DataSet.GetAttributeByUIDNoCreate(ref.UID);
      text += (text.empty() ? "" : ",") + (item ? item->Name() : ref.UID.ToString());
    }
    return text;
  }

  // A node of the designer's filter tree: the entry of the control in the bar.
  static std::string Node(const TUID& bar, const std::string& control) {
    // The node id takes its second half from the control's UID, so two controls in one bar get
    // different nodes. The parent id is what tells a request which bar the entry belongs to.
    return Node(TUID(0xE0, NameUID(control).p2), bar, NameUID(control));
  }
  // Gives full control over the three ids. With a bar's UID as the node and empty parent and item,
  // the node stands for the bar itself and not for an entry in it.
  static std::string Node(const TUID& node, const TUID& parent, const TUID& item) {
    return R"({"nodeid":")" + node.ToString() + R"(","parentid":")" + parent.ToString() + R"(","itemid":")" +
           item.ToString() + R"(","type":"attribute"})";
  }

  // A null item clears the active item, with an empty UID and the type aiNone.
  void SetActiveItem(const TDashboardItem* item) {
    App.GetTableItemActiveDashboardItem(NoDependencyTracking)
        ->setInput(item ? item->UID() : TUID(), item ? aiDashboardItem : aiNone);
  }

  // The parameters are taken by value because two are added here. emplace leaves an existing key
  // alone, so a test could still pass its own type or storeid. Anything the request flags as
  // changed collects in Updates.
  std::string Request(TRequestParameters params) {
    params.emplace("type", "groupedstore");
    params.emplace("storeid", "filterslist");
    return Board.HandleRequest(params, App, App, Updates);
  }
};

// The attribute list is where new filters come from: a drop from it names a node outside every bar.
const TUID AttributeList(0xF0, 1);

TEST_F(DashboardFilters, DragTasksPutTheControlOnceAtTheirInsertionPoint) {
  AddControls({"A", "B", "C", "D", "X"});
  TDashboardItemHTMLExpression* chart = AddChart("Chart", Sales);
  const TUID top = Board.FiltersTop.UID;
  const TUID right = Board.FiltersRight.UID;
  const TUID header = chart->FiltersHeader.UID;
  // Each row gives the three lists before the request, the dragged and the target node, and the
  // lists expected after it. The control is taken out first and inserted afterwards: X dragged
  // onto the top bar X,A gives A,X. With DragBefore the new entry goes in front of the target, so
  // C before A in A,B gives C,A,B; other drag tasks go behind it and give A,C,B. A target that is
  // not in the destination list, or no target, means the end of the list.
  const struct {
    const char* name;
    std::vector<std::string> top, right, header;
    const char* task;
    std::string source, target;
    const char* expectedTop;
    const char* expectedRight;
    const char* expectedHeader;
  } rows[] = {
      {"TopEntryOntoTheRightBar", {"X"}, {"A"}, {}, "Drag", Node(top, "X"), Node(right, TUID(), TUID()), "", "A,X",
       ""},
      {"TopEntryOntoTheTopBarMovesToItsEnd", {"X", "A"}, {}, {}, "Drag", Node(top, "X"), Node(top, TUID(), TUID()),
       "A,X", "", ""},
      {"NewFilterAlreadyOnTopOntoTheRightBarLeavesOnlyTheRightOne", {"X"}, {}, {}, "Drag", Node(AttributeList, "X"),
       Node(right, "A"), "", "X", ""},
      {"NewFilterOntoAnItemHeaderLeavesTheDashboardBars", {"X"}, {"A"}, {"X"}, "Drag", Node(AttributeList, "X"),
       Node(header, TUID(), TUID()), "X", "A", "X"},
      {"DragBeforeTheFirstEntryInsertsAtTheFront", {}, {"A", "B"}, {}, "DragBefore", Node(AttributeList, "C"),
       Node(right, "A"), "", "C,A,B", ""},
      {"DragOntoTheLastEntryAppendsAfterIt", {}, {"A", "B"}, {}, "Drag", Node(AttributeList, "C"), Node(right, "B"),
       "", "A,B,C", ""},
      {"DragOntoAMiddleEntryGoesAfterIt", {}, {"A", "B"}, {}, "Drag", Node(AttributeList, "C"), Node(right, "A"), "",
       "A,C,B", ""},
      {"OtherDragTasksInsertAfterTheTarget", {}, {"A", "B"}, {}, "DragAfter", Node(AttributeList, "C"),
       Node(right, "A"), "", "A,C,B", ""},
      {"TargetControlNotInTheDestinationAppends", {"D"}, {"A", "B"}, {}, "DragBefore", Node(AttributeList, "C"),
       Node(right, "D"), "D", "A,B,C", ""},
      {"EmptyTargetAppendsToTheRightBar", {"D"}, {"A"}, {}, "Drag", Node(AttributeList, "C"), "", "D", "A,C", ""},
      {"ReorderInsideABar", {}, {"A", "B", "C"}, {}, "DragBefore", Node(right, "C"), Node(right, "A"), "", "C,A,B",
       ""},
      {"FromAHeaderOntoTheTopBar", {"A"}, {}, {"X"}, "DragBefore", Node(header, "X"), Node(top, "A"), "X,A", "", ""},
      {"HeaderEntryOntoItsOwnHeaderStaysOnce", {}, {}, {"X", "A"}, "DragBefore", Node(header, "X"), Node(header, "A"),
       "", "", "X,A"},
      {"SourceThatNamesNoControlChangesNothing", {"A"}, {"B"}, {}, "Drag",
       Node(TUID(0xE0, 9), AttributeList, TUID(0xBAD, 1)), Node(right, "B"), "A", "B", ""},
  };
  for (const auto& row : rows) {
    // Assigning all three lists undoes whatever the previous row moved.
    Board.FiltersTop.FiltersList = Refs(row.top);
    Board.FiltersRight.FiltersList = Refs(row.right);
    chart->FiltersHeader.FiltersList = Refs(row.header);
    // A fresh set is needed for each row, since a flag left by an earlier row would satisfy the
    // check for ruSettings.
    Updates = TRequestUpdateSet();
    EXPECT_EQ(Request({{"task", row.task}, {"sourceObj", row.source}, {"targetObj", row.target}}), "[]") << row.name;
    // A drop on a dashboard bar leaves the control in only one of the two bars, but a drop on an
    // item header leaves the bars as they are: in that row X stays on top and is in the header
    // too.
    EXPECT_EQ(Names(Board.FiltersTop.FiltersList), row.expectedTop) << row.name;
    EXPECT_EQ(Names(Board.FiltersRight.FiltersList), row.expectedRight) << row.name;
    EXPECT_EQ(Names(chart->FiltersHeader.FiltersList), row.expectedHeader) << row.name;
    // This holds for the last row as well, where the source names no control and no list changes.
    EXPECT_TRUE(Updates.Contains(ruSettings)) << row.name;
    // The requests here name no source store, so a drag only moves entries between bars and makes
    // nothing active.
    EXPECT_TRUE(chart->Settings.ActiveFiltersList.empty()) << row.name;
  }
}

// A filter dropped from the attribute list starts acting on the items whose table reaches its table;
// selectors act by themselves, and a filter of the global table is not made active on any item.
TEST_F(DashboardFilters, NewFilterFromTheAttributeListActsOnTheItemsItReaches) {
  AddControl("OnSales", Sales);
  AddControl("OnStock", Stock);
  AddControl<TTestSelector>("Selector", Sales);
  AddControl<TTestButton>("Button", Sales);
  // The global table stands apart from Sales and Stock, so this filter covers the case of a
  // control that belongs to neither.
  AddControl("Global", DataSet.GetGlobalTable());
  TDashboardItemHTMLExpression* salesChart = AddChart("SalesChart", Sales);
  TDashboardItemHTMLExpression* otherSalesChart = AddChart("OtherSalesChart", Sales);
  TDashboardItemHTMLExpression* stockChart = AddChart("StockChart", Stock);
  // The pointer is not kept because nothing is checked on this item. It is there so that the
  // requests also run across an item without a table.
  AddChart("GlobalChart", nullptr);
  const TUID right = Board.FiltersRight.UID;
  // Sales and Stock are not joined, so OnSales can reach the two Sales charts and OnStock only the
  // Stock chart. A drop on a bar concerns every item, a drop on a header only its owner: OnStock
  // dropped on the header of SalesChart therefore activates nothing anywhere.
  const struct {
    const char* name;
    const char* control;
    std::string target;
    const char* store;
    std::vector<std::string> salesBefore;
    const char* sales;
    const char* otherSales;
    const char* stock;
  } rows[] = {
      {"OntoADashboardBarEveryItemOnItsTable", "OnSales", Node(right, TUID(), TUID()), "attrlist", {}, "OnSales",
       "OnSales", ""},
      {"NoJoinPathFromTheItemsTable", "OnStock", Node(right, TUID(), TUID()), "attrlist", {}, "", "", "OnStock"},
      {"OntoAHeaderOnlyThatItem", "OnSales", Node(salesChart->FiltersHeader.UID, TUID(), TUID()), "attrlist", {},
       "OnSales", "", ""},
      {"OntoAHeaderWithoutJoinPath", "OnStock", Node(salesChart->FiltersHeader.UID, TUID(), TUID()), "attrlist", {},
       "", "", ""},
      {"AlreadyActiveIsNotAddedAgain", "OnSales", Node(right, TUID(), TUID()), "attrlist", {"OnSales"}, "OnSales",
       "OnSales", ""},
      {"ASelectorNever", "Selector", Node(right, TUID(), TUID()), "attrlist", {}, "", "", ""},
      {"AButtonNever", "Button", Node(right, TUID(), TUID()), "attrlist", {}, "", "", ""},
      {"AGlobalFilterNever", "Global", Node(right, TUID(), TUID()), "attrlist", {}, "", "", ""},
      {"ADragFromAnotherStoreActivatesNothing", "OnSales", Node(right, TUID(), TUID()), "filterslist", {}, "", "",
       ""},
  };
  for (const auto& row : rows) {
    // Active filters, bar entries and header entries are all cleared, because a control that is
    // still active from the previous row would not be added again and the row would pass or fail
    // for the wrong reason.
    for (TDashboardItemSettings* settings : Board.GetItemSettings(false)) settings->ActiveFiltersList.clear();
    salesChart->Settings.ActiveFiltersList = Refs(row.salesBefore);
    Board.FiltersRight.FiltersList.clear();
    for (const std::unique_ptr<TDashboardItem>& item : Board.Dashels) item->FiltersHeader.FiltersList.clear();
    // The source store decides whether a drag activates anything. Only "attrlist" does; the last
    // row sends the same drag from "filterslist" and expects empty lists.
    Request({{"task", "Drag"},
             {"sourceObj", Node(AttributeList, row.control)},
             {"targetObj", row.target},
             {"sourceStoreid", row.store}});
    EXPECT_EQ(Names(salesChart->Settings.ActiveFiltersList), row.sales) << row.name;
    EXPECT_EQ(Names(otherSalesChart->Settings.ActiveFiltersList), row.otherSales) << row.name;
    EXPECT_EQ(Names(stockChart->Settings.ActiveFiltersList), row.stock) << row.name;
  }
}

TEST_F(DashboardFilters, ToggleFiltersViewSwitchesAFilterOfTheActiveItem) {
  AddControls({"A", "B"});
  TDashboardItemHTMLExpression* chart = AddChart("Chart", Sales);
  TDashboardItemHTMLExpression* other = AddChart("Other", Sales);
  // Two filters are active, so that the test shows a change of order when one is switched off and
  // on again.
  chart->Settings.ActiveFiltersList = Refs({"A", "B"});
  SetActiveItem(chart);
  const std::string filterA = Node(Board.FiltersTop.UID, "A");
  EXPECT_EQ(Request({{"task", "ToggleFiltersView"}, {"filter", filterA}}), "[]");
  EXPECT_EQ(Names(chart->Settings.ActiveFiltersList), "B");
  EXPECT_TRUE(Updates.Contains(ruSettings));
  Request({{"task", "ToggleFiltersView"}, {"filter", filterA}});
  // A returns at the end of the list and not at its old place: A,B becomes B and then B,A.
  EXPECT_EQ(Names(chart->Settings.ActiveFiltersList), "B,A");
  // The second chart is on the same table but is not the active item, so the toggle leaves it
  // alone.
  EXPECT_EQ(Names(other->Settings.ActiveFiltersList), "");

  // Without an active item nothing acts, and nothing changes.
  SetActiveItem(nullptr);
  Request({{"task", "ToggleFiltersView"}, {"filter", filterA}});
  EXPECT_EQ(Names(chart->Settings.ActiveFiltersList), "B,A");
}

// Any table item acts on the item when toggled, a plain attribute as well as a control.
TEST_F(DashboardFilters, ToggleFiltersViewSwitchesAPlainAttributeToo) {
  AddControl("A");
  TDashboardItemHTMLExpression* chart = AddChart("Chart", Sales);
  chart->Settings.ActiveFiltersList = Refs({"A"});
  SetActiveItem(chart);
  TTableItem* plain = Sales->AddAttribute(
      std::make_unique<TAttributePlain>(nullptr, "Plain", adtString, std::vector<std::string>{}), false, false);
  // The node is built from the attribute's own UID, because that UID does not come from its name
  // as it does for controls.
  const std::string node = Node(TUID(0xE0, 9), Board.FiltersTop.UID, plain->UID());
  EXPECT_EQ(Request({{"task", "ToggleFiltersView"}, {"filter", node}}), "[]");
  EXPECT_EQ(Names(chart->Settings.ActiveFiltersList), "A,Plain");
  EXPECT_TRUE(Updates.Contains(ruSettings));
  Request({{"task", "ToggleFiltersView"}, {"filter", node}});
  EXPECT_EQ(Names(chart->Settings.ActiveFiltersList), "A");
}

// An item deleted after the client listed it would otherwise be stored as an active filter of the item;
// the settings count as changed all the same.
TEST_F(DashboardFilters, ToggleFiltersViewRefusesAUIDThatNamesNoItem) {
  AddControl("A");
  TDashboardItemHTMLExpression* chart = AddChart("Chart", Sales);
  chart->Settings.ActiveFiltersList = Refs({"A"});
  SetActiveItem(chart);
  AddControl("Deleted");
  // After this the UID no longer resolves to an item, although a client could still send it.
  Sales->RemoveAttributeNoGhost(NameUID("Deleted"));
  const struct {
    const char* name;
    TUID uid;
  } rows[] = {
      {"DeletedControl", NameUID("Deleted")},
      {"NoUID", TUID()},
  };
  for (const auto& row : rows) {
    // Reset so that the flag checked at the end of the loop comes from this row's request.
    Updates = TRequestUpdateSet();
    EXPECT_EQ(ErrorText([&] {
                Request({{"task", "ToggleFiltersView"}, {"filter", Node(TUID(0xE0, 5), Board.FiltersTop.UID, row.uid)}});
              }),
              "Unknown filter: " + row.uid.ToString())
        << row.name;
    // An entry that had slipped in would be visible here, since Names prints an unknown UID as
    // text.
    EXPECT_EQ(Names(chart->Settings.ActiveFiltersList), "A") << row.name;
    EXPECT_TRUE(Updates.Contains(ruSettings)) << row.name;
  }
}

TEST_F(DashboardFilters, DeleteRemovesTheBarEntryAndTheLastOccurrenceEverywhere) {
  AddControls({"A", "B"});
  TDashboardItemHTMLExpression* chart = AddChart("Chart", Sales);
  TDashboardItemHTMLExpression* other = AddChart("Other", Sales);
  // Restores the same start for each row: A and B on top, A also in the header of Chart, and both
  // active on the two items in different order. The different order shows that an entry is removed
  // where it stands.
  const auto reset = [&] {
    Board.FiltersTop.FiltersList = Refs({"A", "B"});
    Board.FiltersRight.FiltersList.clear();
    chart->FiltersHeader.FiltersList = Refs({"A"});
    other->FiltersHeader.FiltersList.clear();
    chart->Settings.ActiveFiltersList = Refs({"A", "B"});
    chart->Settings.UserFiltersList = Refs({"A"});
    other->Settings.ActiveFiltersList = Refs({"B", "A"});
    other->Settings.UserFiltersList = Refs({"A"});
  };
  // Two effects are kept apart. Deleting from a header also drops the owner's active filter, so
  // A,B becomes B, but its user filters and the other item stay while the top bar shows A.
  // Deleting from the top bar while a header still shows A touches no item. B is shown only on
  // top, so deleting it there is the last occurrence and takes it from the active filters of both
  // items.
  const struct {
    const char* name;
    std::string filter;
    const char* top;
    const char* header;
    const char* chartActive;
    const char* chartUser;
    const char* otherActive;
    const char* otherUser;
  } rows[] = {
      // The header entry goes with the owning item's active filter; the top bar still shows it.
      {"FromAHeaderWhileTheTopBarShowsIt", Node(chart->FiltersHeader.UID, "A"), "A,B", "", "B", "A", "B,A", "A"},
      {"FromTheTopBarWhileAHeaderShowsIt", Node(Board.FiltersTop.UID, "A"), "B", "A", "A,B", "A", "B,A", "A"},
      {"LastOccurrenceFromTheTopBar", Node(Board.FiltersTop.UID, "B"), "A", "A", "A", "A", "A", "A"},
      {"NodeOfNoBarWhileTheTopBarShowsIt", Node(TUID(0xF1, 1), "B"), "A,B", "A", "A,B", "A", "B,A", "A"},
      {"ControlThatIsNoneChangesNothing", Node(TUID(0xE0, 5), Board.FiltersTop.UID, TUID(0xBAD, 1)), "A,B", "A",
       "A,B", "A", "B,A", "A"},
  };
  for (const auto& row : rows) {
    reset();
    Request({{"task", "delete"}, {"filter", row.filter}});
    EXPECT_EQ(Names(Board.FiltersTop.FiltersList), row.top) << row.name;
    EXPECT_EQ(Names(chart->FiltersHeader.FiltersList), row.header) << row.name;
    EXPECT_EQ(Names(chart->Settings.ActiveFiltersList), row.chartActive) << row.name;
    EXPECT_EQ(Names(chart->Settings.UserFiltersList), row.chartUser) << row.name;
    EXPECT_EQ(Names(other->Settings.ActiveFiltersList), row.otherActive) << row.name;
    EXPECT_EQ(Names(other->Settings.UserFiltersList), row.otherUser) << row.name;
  }

  // The last occurrence: out of the last bar, then out of every item's active and user filters.
  reset();
  // A is now in no bar but the header of Chart, so the same delete that spared the user filters
  // and the other item in the first row clears A from both.
  Board.FiltersTop.FiltersList = Refs({"B"});
  Request({{"task", "delete"}, {"filter", Node(chart->FiltersHeader.UID, "A")}});
  EXPECT_EQ(Names(chart->FiltersHeader.FiltersList), "");
  EXPECT_EQ(Names(chart->Settings.ActiveFiltersList), "B");
  EXPECT_EQ(Names(chart->Settings.UserFiltersList), "");
  EXPECT_EQ(Names(other->Settings.ActiveFiltersList), "B");
  EXPECT_EQ(Names(other->Settings.UserFiltersList), "");
}

TEST_F(DashboardFilters, RefusedRequestsChangeNothing) {
  AddControl("A");
  TDashboardItemHTMLExpression* chart = AddChart("Chart", Sales);
  Board.FiltersTop.FiltersList = Refs({"A"});
  chart->Settings.ActiveFiltersList = Refs({"A"});
  SetActiveItem(chart);
  // The rows cover a task that is unknown, differs in letter case or is absent, and nodes that
  // cannot be read as a JSON object. The text {"nodeid": is 10 characters long and lacks its
  // value, which is why the reported position is 10.
  const struct {
    const char* name;
    TRequestParameters params;
    std::string message;
  } rows[] = {
      {"UnknownTask", {{"task", "Frobnicate"}}, "Invalid URL parameters: groupedstore: Frobnicate"},
      {"TaskLetterCaseMatters", {{"task", "Delete"}, {"filter", Node(Board.FiltersTop.UID, "A")}},
       "Invalid URL parameters: groupedstore: Delete"},
      {"NoTask", {}, "Invalid URL parameters: groupedstore: "},
      {"MalformedDeleteNode", {{"task", "delete"}, {"filter", "{\"nodeid\":"}}, "JSON parsing failed at position 10: Invalid value."},
      {"MalformedToggleNode", {{"task", "ToggleFiltersView"}, {"filter", "[1]"}}, "Expected JSON object."},
      {"MalformedDragTarget",
       {{"task", "Drag"}, {"sourceObj", Node(AttributeList, "A")}, {"targetObj", "not json"}},
       "JSON parsing failed at position 1: Invalid value."},
  };
  for (const auto& row : rows) {
    Updates = TRequestUpdateSet();
    // Reading any std::exception lets one loop cover both the refused parameters and the JSON
    // errors.
    EXPECT_EQ(ErrorText<std::exception>([&] { Request(row.params); }), row.message) << row.name;
    // Nothing may be flagged here, so reading the task and the nodes has to come before marking
    // the settings as changed. A well-formed toggle of an unknown filter differs: it does leave
    // ruSettings set.
    EXPECT_TRUE(Updates.Empty()) << row.name;
    EXPECT_EQ(Names(Board.FiltersTop.FiltersList), "A") << row.name;
    EXPECT_EQ(Names(chart->Settings.ActiveFiltersList), "A") << row.name;
  }
}

TEST_F(DashboardFilters, ExtraPeriodsNeedExactlyOnePeriodFilter) {
  AddControl<TTestPeriod>("PeriodA");
  AddControl<TTestPeriod>("PeriodB");
  AddControl("Plain");
  TDashboardItemHTMLExpression* chart = AddChart("Revenue", Sales);
  TDashboardItemHTMLExpression* off = AddChart("Off", Sales);
  // Two period filters would be one too many, but this item does not have extra periods enabled.
  // It must never add a warning, which is why one warning at most is expected in each row.
  off->Settings.ActiveFiltersList = Refs({"PeriodA", "PeriodB"});
  const std::string none =
      "Chart 'Revenue' has setting 'Extra periods' is enabled, but no period filters are active on this chart.";
  const std::string two =
      "Only one period filter can be active on chart 'Revenue' while setting 'Extra periods' is enabled: PeriodA, "
      "PeriodB.";
  // Only period filters count. "Plain" beside PeriodA leaves one and passes, while PeriodA, Plain,
  // PeriodB leaves two, and the message lists just those two in the order of the active list. A
  // UID that resolves to nothing counts as no filter.
  const struct {
    const char* name;
    TPeriodFilterPrevious type;
    std::vector<std::string> active;
    std::string message;
  } rows[] = {
      {"NoFilters", pfpCompare, {}, none},
      {"OnlyAPlainFilter", pfpXPrevious, {"Plain"}, none},
      {"AUIDThatNamesNothing", pfpCompare, {"Gone"}, none},
      {"OnePeriod", pfpCompare, {"Plain", "PeriodA"}, ""},
      {"TwoPeriods", pfpXPrevious, {"PeriodA", "Plain", "PeriodB"}, two},
      {"ExtraPeriodsOff", pfpNone, {}, ""},
  };
  for (const auto& row : rows) {
    chart->Settings.PeriodPreviousType = row.type;
    chart->Settings.ActiveFiltersList = Refs(row.active);
    const auto warnings = Board.CheckExtraPeriods(DataSet);
    if (row.message.empty()) {
      EXPECT_TRUE(warnings.empty()) << row.name;
      // An empty message stands for no warning, so there is no first element to compare.
      continue;
    }
    ASSERT_EQ(warnings.size(), 1u) << row.name;
    // Each warning pairs the UID of the item with its text.
    EXPECT_EQ(warnings[0].first, chart->UID()) << row.name;
    EXPECT_EQ(warnings[0].second, row.message) << row.name;
  }
}

// A native chart has extra periods through its compare bar, which its settings' own type does not show.
TEST_F(DashboardFilters, ANativeChartWithACompareBarNeedsAPeriodFilter) {
  auto made = std::make_unique<TDashboardItemNativeChart>(&Board, "Bars", dtCenterPane);
  made->Settings.TableName.UID = Sales->UID();
  // The flag exists on bar chart settings only. The cast relies on a new native chart starting out
  // with those settings and throws if it does not.
  dynamic_cast<TBarChartSettings&>(made->Settings.ChartSettings()).CompareBar = true;
  TDashboardItem* chart = Board.AddDashboardItem(std::move(made), TUID::TreeRootId());
  const std::string message =
      "Chart 'Bars' has setting 'Extra periods' is enabled, but no period filters are active on this chart.";
  const auto warnings = Board.CheckExtraPeriods(DataSet);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].first, chart->UID());
  EXPECT_EQ(warnings[0].second, message);
  // An empty source names no control, so this drag moves nothing and serves only to run the check.
  // Its error text is the warning itself.
  EXPECT_EQ(ErrorText([&] { Request({{"task", "Drag"}, {"sourceObj", ""}}); }), message);
}

// The designer may be adding the very period filter that the check asks for: the drop stays.
TEST_F(DashboardFilters, ADragThatFailsTheExtraPeriodsCheckKeepsItsChange) {
  AddControl<TTestPeriod>("PeriodA");
  AddControl<TTestPeriod>("PeriodB");
  TDashboardItemHTMLExpression* revenue = AddChart("Revenue", Sales);
  TDashboardItemHTMLExpression* margin = AddChart("Margin", Sales);
  TDashboardItemHTMLExpression* inventory = AddChart("Inventory", Stock);
  for (TDashboardItemHTMLExpression* item : {revenue, margin, inventory}) item->Settings.PeriodPreviousType = pfpCompare;
  // Margin already has one period filter, so the drop below gives it a second, while Revenue gets
  // its first and becomes valid.
  margin->Settings.ActiveFiltersList = Refs({"PeriodA"});
  // The warnings of several items are joined by a line break, in the order in which the items were
  // added. Revenue is absent because it ends up with exactly one period filter.
  const std::string message =
      "Only one period filter can be active on chart 'Margin' while setting 'Extra periods' is enabled: PeriodA, "
      "PeriodB.\n"
      "Chart 'Inventory' has setting 'Extra periods' is enabled, but no period filters are active on this chart.";
  // No target is given, so PeriodB goes to the right bar. Coming from the attribute list, it also
  // becomes active on the items of Sales; Inventory is on Stock, which has no join to it.
  EXPECT_EQ(ErrorText([&] {
              Request({{"task", "Drag"}, {"sourceObj", Node(AttributeList, "PeriodB")}, {"sourceStoreid", "attrlist"}});
            }),
            message);
  // The lists are read after the error, which shows that the request raises it without undoing the
  // drop.
  EXPECT_EQ(Names(Board.FiltersRight.FiltersList), "PeriodB");
  EXPECT_EQ(Names(revenue->Settings.ActiveFiltersList), "PeriodB");
  EXPECT_EQ(Names(margin->Settings.ActiveFiltersList), "PeriodA,PeriodB");
  EXPECT_EQ(Names(inventory->Settings.ActiveFiltersList), "");
  // A drop that names no control still runs the check.
  EXPECT_EQ(ErrorText([&] { Request({{"task", "Drag"}, {"sourceObj", ""}}); }), message);
  EXPECT_EQ(Names(Board.FiltersRight.FiltersList), "PeriodB");
}

TEST_F(DashboardFilters, NewItemTakesItsFiltersFromAnItemLikeIt) {
  AddControls({"A", "B", "C", "R", "T"});
  // A source is an earlier item with active filters, preferably one on the same table. Its list is
  // cut down to what the bars show: A,B,C,T loses C and gives A,B,T in the source's order. An item
  // whose filters are in no bar is still chosen and gives an empty list, not the full bars. Only
  // when no item has active filters are the bar entries taken, right bar before top bar.
  const struct {
    const char* name;
    // Items placed before the new one: (table, active filters).
    std::vector<std::pair<TTable*, std::vector<std::string>>> others;
    const char* expected;
  } rows[] = {
      {"NoOtherItemTakesEveryBarEntryRightFirst", {}, "R,A,T,B"},
      {"SameTableTakesItsFiltersThatABarShows", {{Stock, {"C"}}, {Sales, {"A", "B", "C", "T"}}}, "A,B,T"},
      {"OtherTableWhenNoneOnItsOwn", {{Sales, {}}, {Stock, {"T", "C", "R"}}}, "T,R"},
      {"ASourceWithoutBarEntriesGivesNothing", {{Sales, {"C"}}}, ""},
      {"OthersWithoutFiltersCountAsNone", {{Sales, {}}, {Stock, {}}}, "R,A,T,B"},
  };
  for (const auto& row : rows) {
    // Items and their places in the tree are kept separately, so both have to be emptied or an
    // item of the previous row could serve as a source.
    Board.Dashels.Clear();
    Board.DashelTree.Clear();
    Board.FiltersRight.FiltersList = Refs({"R", "A"});
    Board.FiltersTop.FiltersList = Refs({"T", "B"});
    int32_t n = 0;
    for (const auto& [table, active] : row.others)
      AddChart("Other" + std::to_string(++n), table)->Settings.ActiveFiltersList = Refs(active);
    TDashboardItemHTMLExpression* item = AddChart("New", Sales);
    // The new item is already on the board at this point. It has no active filters yet, so it does
    // not count as a source for itself.
    Board.InitNewItemFilters(*item);
    EXPECT_EQ(Names(item->Settings.ActiveFiltersList), row.expected) << row.name;
  }

  // An item without settings has nothing to fill.
  TDashboardItemContainer container(&Board, "Box", dtCenterPane);
  // The call just has to return: a container is an item without settings of its own.
  Board.InitNewItemFilters(container);
}

TEST_F(DashboardFilters, UserFiltersAreTheFilteringControlsTheDashboardDoesNotShow) {
  AddControls({"A", "B", "OnBar", "InHeader"});
  AddControl("OnStock", Stock);
  // For the chart on Sales this list shrinks to A,B. OnBar and InHeader are shown on the
  // dashboard, OnStock cannot reach Sales, and the second A is a duplicate.
  App.FilterList = {NameUID("A"), NameUID("OnBar"), NameUID("OnStock"), NameUID("InHeader"), NameUID("B"),
                    NameUID("A")};
  Board.FiltersTop.FiltersList = Refs({"OnBar"});
  TDashboardItemHTMLExpression* sales = AddChart("Sales", Sales);
  TDashboardItemHTMLExpression* stock = AddChart("Stock", Stock);
  TDashboardItemHTMLExpression* closed = AddChart("Closed", Sales);
  TDashboardItemHTMLExpression* noTable = AddChart("NoTable", nullptr);
  sales->FiltersHeader.FiltersList = Refs({"InHeader"});
  closed->Settings.AllowUserFilters = false;
  // Stale entries show that each list is rebuilt and not added to. For the item that does not
  // allow user filters, this means it ends up empty.
  for (TDashboardItemHTMLExpression* item : {sales, stock, closed, noTable})
    item->Settings.UserFiltersList = Refs({"Stale"});
  Board.UpdateUserFilters();
  EXPECT_EQ(Names(sales->Settings.UserFiltersList), "A,B");
  EXPECT_EQ(Names(stock->Settings.UserFiltersList), "OnStock");
  EXPECT_EQ(Names(closed->Settings.UserFiltersList), "");
  // The global table is the table of an item that names none; no control of these tables reaches it.
  EXPECT_EQ(Names(noTable->Settings.UserFiltersList), "");
}

TEST_F(DashboardFilters, FilterUIDsListEveryBarInItsOrderWithDuplicates) {
  AddControls({"R", "T", "App", "H1", "H2"});
  App.FilterList = {NameUID("App")};
  Board.FiltersRight.FiltersList = Refs({"R"});
  // R is placed in both bars and T returns in a header below, so that a result without duplicates
  // would differ from the expected one.
  Board.FiltersTop.FiltersList = Refs({"T", "R"});
  AddChart("First", Sales)->FiltersHeader.FiltersList = Refs({"H1"});
  AddChart("Second", Sales)->FiltersHeader.FiltersList = Refs({"H2", "T"});
  // The parts follow each other as right bar R, top bar T,R, the application's filter list App,
  // then the headers H1 and H2,T in item order. Passing true as the last argument leaves out the
  // application's list and nothing else.
  EXPECT_EQ(Names(Board.GetFilterUIDs(false, NoDependencyTracking, false)), "R,T,R,App,H1,H2,T");
  EXPECT_EQ(Names(Board.GetFilterUIDs(false, NoDependencyTracking, true)), "R,T,R,H1,H2,T");
}

// Only the headers of the items shown count when asked for: a tab container shows its first tab.
TEST_F(DashboardFilters, FilterUIDsOfTheShownItems) {
  AddControls({"R", "Tabs", "Shown", "Hidden"});
  Board.FiltersRight.FiltersList = Refs({"R"});
  auto container = std::make_unique<TDashboardItemContainer>(&Board, "Tabs", dtCenterPane);
  container->isTabContainer = true;
  TDashboardItem* tabs = Board.AddDashboardItem(std::move(container), TUID::TreeRootId());
  tabs->FiltersHeader.FiltersList = Refs({"Tabs"});
  // Children are attached to a node of the dashboard tree, so the container's UID has to be turned
  // into the id of its node first.
  const TUID element = Board.DashelTree.FindNode(tabs->UID())->NodeId;
  for (const char* name : {"Shown", "Hidden"}) {
    auto item = std::make_unique<TDashboardItemHTMLExpression>(&Board, name, dtCenterPane, Sales->UID());
    // Each tab's header holds a control with the same name as the item, so the result tells
    // directly which tabs were counted.
    Board.AddDashboardItem(std::move(item), element)->FiltersHeader.FiltersList = Refs({name});
  }
  // The first argument limits the headers to those of shown items. The second tab is not shown, so
  // Hidden must be missing, while the container's own header still counts.
  const std::string shown = Names(Board.GetFilterUIDs(true, NoDependencyTracking, true));
  // The shown items come in no defined order.
  EXPECT_TRUE(shown == "R,Tabs,Shown" || shown == "R,Shown,Tabs") << shown;
  // Without that limit both tabs are listed, and in a fixed order, so one exact text can be
  // expected.
  EXPECT_EQ(Names(Board.GetFilterUIDs(false, NoDependencyTracking, true)), "R,Tabs,Shown,Hidden");
}

TEST_F(DashboardFilters, RemoveControlReferencesMatchesByWhatAnEntryNames) {
  TTableItemControl* a = AddControl("A");
  AddControl("B");
  // A occurs twice, at both ends of the list, and "Gone" resolves to no item.
  std::vector<TControlRef> list = Refs({"A", "Gone", "B", "A"});
  TDashboard::RemoveControlReferences(list, *a);
  // Both entries for A are gone and the rest keep their order. The unresolvable entry stays
  // because it does not name A, and it prints as its UID.
  EXPECT_EQ(Names(list), NameUID("Gone").ToString() + ",B");
}

}  // namespace

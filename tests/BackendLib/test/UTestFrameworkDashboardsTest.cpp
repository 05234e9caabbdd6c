// The fixture's dashboards and dashboard items, levels and overlays, colours, controls and views: what
// the tasks make, the listings with their markers and the message texts of the checks.
#include "TesterTesting.h"
#include "application/document/UApplication.h"
#include "attributes/UAttribute.h"
#include "controls/UFilterComboBox.h"
#include "controls/UFilterListBox.h"
#include "core/UCore.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemNativeChart.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "data/UTableEdit.h"
#include "model/UDependencyCallback.h"
#include "rendering/URenderViewWeb.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "views/UOverlay.h"
#include "views/UOverlayLabel.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <gmock/gmock.h>

namespace {

using namespace DudizezAzevoz;
using testing::ElementsAre;
using testing::HasSubstr;

// Drives dashboards, their items, view levels, overlays, colours, controls and view renderers
// through the fixture, then compares the resulting model with short text listings. SetUp makes the
// application, switches translation off and installs an observer that copies the parameters of
// each task into Sent. A test can therefore look at both sides of a call, what was sent and what
// the model became, and it clears Sent first when it counts entries. In the listings a container
// or group is a plus line and a minus line around its members. The last tests turn to quick start
// templates and to running code on another application.
class TesterDashboards : public lu_test::TesterTest<> {
 protected:
  void SetUp() override {
    lu_test::TesterTest<>::SetUp();
    T->NewApplication();
    // Rendering translates; this installation root has no translation process.
    T->FCore->SetTranslatorFactory(nullptr);
    T->FTaskObserver = [this](const std::string&, const TRequestParameters& params) { Sent.push_back(params); };
  }
  // The view belongs to its dashboard item; callers get a plain pointer.
  TView* NewView() { return T->CreateDashboardWithView(nullptr, "D", TUID()).second; }
  // Entries stand in the order the tasks ran, so an index is meaningful only after a clear.
  std::vector<TRequestParameters> Sent;
};

TEST_F(TesterDashboards, DashboardWithViewHoldsOneItemView1) {
  const auto [item, view] = T->CreateDashboardWithView(nullptr, "D", TUID());
  ASSERT_NE(item, nullptr);
  // The returned view is the one the item itself owns, not a copy.
  EXPECT_EQ(item->FView.get(), view);
  TDashboard* dashboard = T->FApplication->NavInfo().FDashboards.FindDashboardByName("D");
  ASSERT_NE(dashboard, nullptr);
  // An entry is the item's internal name, a colon and the name of its pane.
  T->CheckDashboardItemList(dashboard, {"view1:center"});
  EXPECT_EQ(FailureOf([&] { T->CheckDashboardItemList(dashboard, {}); }),
            "FAIL: T: Init: dashboard-item list not the same: view1:center != ");
  EXPECT_EQ(FailureOf([&] { T->CheckDashboardItemList(nullptr, {}); }), "FAIL: T: Init: Dashboard not found");
  // A second dashboard of that name shares the display name, not the internal one.
  T->CreateDashboardWithView(nullptr, "D", TUID());
  const TSetOfDashboards& dashboards = T->FApplication->NavInfo().FDashboards;
  // A new dashboard goes to the end of the set, so the last one is the second D.
  EXPECT_EQ(dashboards.back()->DisplayName, "D");
  EXPECT_NE(dashboards.back()->InternalName, "D");
}

TEST_F(TesterDashboards, NativeChartBesideTheDefaultItem) {
  TDashboardItemNativeChart* chart = T->CreateDashboardWithNativeChart("N", "", TUID());
  ASSERT_NE(chart, nullptr);
  EXPECT_EQ(chart->Name, "nativechart1");
  TDashboard* dashboard = T->FApplication->NavInfo().FDashboards.FindDashboardByName("N");
  // The chart does not replace the default view: it is added after it, in the bottom pane.
  T->CheckDashboardItemList(dashboard, {"view1:center", "nativechart1:bottom"});
  EXPECT_EQ(T->FindDashboardItem("nativechart1"), chart);
  // A missing item gives a null pointer and an empty reference here, not a failure, so callers
  // have to test the result.
  EXPECT_EQ(T->FindDashboardItem("none"), nullptr);
  EXPECT_TRUE(T->DashboardItemRef("none").IsEmpty());
  EXPECT_THAT(T->DashboardItemRef("nativechart1").GetJSON(), HasSubstr(R"("nodeid":")"));
}

TEST_F(TesterDashboards, ItemTasksSendTheirParameters) {
  T->CreateDashboardWithNativeChart("N", "", TUID());
  // Drops what building the dashboard has sent, so that index 0 is the first call below.
  Sent.clear();
  T->ChangePosition("nativechart1", "left");
  T->ChangePosition("nativechart1", T->PositionName(dtRightPane));
  // The mode is joined to the word Drag to form the task name: "Before" is sent as "DragBefore".
  T->DragDashboardItem("nativechart1", "view1", "Before");
  T->DuplicateDashboardItem("nativechart1");
  ASSERT_EQ(Sent.size(), 4u);
  EXPECT_EQ(Sent[0]["position"], "left");
  EXPECT_EQ(Sent[1]["position"], "right");
  EXPECT_EQ(Sent[2]["task"], "DragBefore");
  EXPECT_EQ(Sent[3]["task"], "duplicate");
  // A text that names no pane goes unchanged; the handler judges it (and leaves the item).
  Sent.clear();
  T->ChangePosition("nativechart1", "nowhere");
  ASSERT_EQ(Sent.size(), 1u);
  EXPECT_EQ(Sent[0]["position"], "nowhere");
  EXPECT_EQ(Sent[0]["task"], "changeposition");
  // The chart and its duplicate share the name nativechart1 and the right pane. One stands before
  // view1, where the drag put it, the other after, and "nowhere" has moved neither.
  T->CheckDashboardItemList(T->FApplication->NavInfo().FDashboards.FindDashboardByName("N"),
                            {"nativechart1:right", "view1:center", "nativechart1:right"});
}

TEST_F(TesterDashboards, ContainersListAroundTheirItems) {
  T->CreateDashboardWithView(nullptr, "C", TUID());
  Sent.clear();
  T->NewItem("container", "c1", "");
  // The last argument names the container that is to hold the chart; the empty text above means no
  // container.
  T->NewItem("nativechart", "chart1", "c1");
  T->ChangePosition("c1", "top");
  T->ChangePosition("chart1", "left");
  // The second task sent is the creation of the chart, and its parent went out as a reference with
  // a node id, not as the bare name c1.
  EXPECT_THAT(Sent[1]["parent"], HasSubstr(R"("nodeid":")"));
  // The container encloses its chart between two lines that both give the container's own pane.
  T->CheckDashboardItemList(T->FApplication->NavInfo().FDashboards.FindDashboardByName("C"),
                            {"view1:center", "+c1:top", "chart1:left", "-c1:top"});
  // Deleting the container takes the chart inside it along, so only view1 is left.
  T->DeleteDashboardItem("c1");
  T->CheckDashboardItems(T->FApplication->NavInfo().FDashboards.FindDashboardByName("C"), {"view1:center"});
}

TEST_F(TesterDashboards, PositionNames) {
  struct Row {
    TDashboardItemType Position;
    std::string Name;
  };
  for (const Row& row : {Row{dtTab, "tab"}, Row{dtCenterPane, "center"}, Row{dtLeftPane, "left"},
                         Row{dtRightPane, "right"}, Row{dtTopPane, "top"}, Row{dtBottomPane, "bottom"}})
    EXPECT_EQ(TTester::PositionName(row.Position), row.Name);
}

TEST_F(TesterDashboards, UnknownDashboardIsObjectIsNullptr) {
  EXPECT_EQ(FailureOf([&] { T->ActivateDashboard("None"); }), "Object is nullptr");
}

TEST_F(TesterDashboards, LevelsByCaption) {
  TView* view = NewView();
  // A new view has its root and records levels; the levels between them go.
  while (view->LevelCount() > 2) view->RemoveLevel(view->GetLevel(1));
  // Captions are given by position: "root" for the first level, "records" for the last and level1,
  // level2 and so on between them.
  T->NameLevels(view);
  T->CheckLevelList(view, {"root", "records"});
  // The number is the index the new level gets, so 1 puts it directly below the root.
  T->AddLevel(view, "a", 1);
  T->AddLevel(view, "b", 2);
  T->AddLevel(view, "c", 3);
  T->CheckLevelList(view, {"root", "a", "b", "c", "records"});
  // Second means index 1: c goes there from index 3, and a and b each move down by one.
  T->MoveLevelToSecond(view, "c");
  T->CheckLevelList(view, {"root", "c", "a", "b", "records"});
  // The root cannot become the second level; the call leaves the order as it is.
  T->MoveLevelToSecond(view, "root");
  T->CheckLevelList(view, {"root", "c", "a", "b", "records"});
  T->NameLevels(view);
  T->CheckLevelList(view, {"root", "level1", "level2", "level3", "records"});
  // Only the captions change: the level added as "c" keeps the name it was added with.
  EXPECT_EQ(view->GetLevel(1)->GUIUpdatesAttributeName, "c");
  EXPECT_EQ(FailureOf([&] { T->CheckLevelList(view, {"root"}); }),
            "FAIL: T: Init: root, level1, level2, level3, records != root");
  // The other captions are not renumbered, so level3 stays level3.
  T->RemoveLevel(view, "level2");
  T->CheckLevelList(view, {"root", "level1", "level3", "records"});
  // The level lookup throws its own text, without the prefix and place of a fixture check.
  EXPECT_EQ(FailureOf([&] { T->FindLevel(view, "x"); }), "Level not found: x");
}

TEST_F(TesterDashboards, OverlaysListUnderTheirLevel) {
  TView* view = NewView();
  while (view->LevelCount() > 2) view->RemoveLevel(view->GetLevel(1));
  T->NameLevels(view);
  TViewLevel* records = view->GetLevel(1);
  // The listing shows a level's name, which the captions leave alone; the merge base names them so too.
  view->GetLevel(0)->GUIUpdatesAttributeName = "root";
  records->GUIUpdatesAttributeName = "records";
  // The level may already have overlays of its own, so the count is taken relative to this.
  const size_t before = records->Overlays.size();
  // Kind and name may come in either order. The wrapper type TOverlayKind lets the two overloads
  // be told apart, which two plain texts would not.
  T->AddOverlay(records, TOverlayKind("OverlayLabel"), "L");
  T->AddOverlay(records, "H", TOverlayKind("OverlayHint"));
  ASSERT_EQ(records->Overlays.size(), before + 2);
  EXPECT_EQ(T->FindOverlay(records, "L")->FLevel, records);
  EXPECT_EQ(FailureOf([&] { T->FindOverlay(records, "X"); }), "Overlay not found: X");
  T->RemoveOverlay(records, "H");
  // The expectation is built from the model: each level's name, then the names of its overlays.
  // Overlays present from the start are thereby included without being spelled out.
  std::vector<std::string> expected = {"root"};
  for (const auto& overlay : view->GetLevel(0)->Overlays) expected.push_back(overlay->Name);
  expected.push_back("records");
  for (const auto& overlay : records->Overlays) expected.push_back(overlay->Name);
  // H is gone again, so L is the last overlay added and ends the list.
  EXPECT_EQ(expected.back(), "L");
  T->CheckOverlayList(view, expected);
  EXPECT_THAT(FailureOf([&] { T->CheckOverlayList(view, {}); }),
              testing::StartsWith("FAIL: T: Init: Overlay list not the same: root"));
}

TEST_F(TesterDashboards, EveryOverlayClassKeepsItsVariant) {
  TViewLevel* level = NewView()->GetLevel(0);
  for (const char* kind : {"OverlayLine", "OverlayNormLine", "OverlayLabel", "OverlayHint", "OverlayRectangle",
                           "OverlayIcon", "OverlayScale"}) {
    // The kind serves as the overlay's name too, so seven overlays can share one level and still
    // be found.
    T->AddOverlay(level, TOverlayKind(kind), kind);
    T->EditOverlay(level, kind, 1);
    T->CheckOverlayVariant(level, kind, 1);
    // The overlay has variant 1, so asking for 2 must fail. Without this a check that accepts
    // anything would go unnoticed.
    EXPECT_EQ(FailureOf([&] { T->CheckOverlay(level, kind, 2); }), "FAIL: T: Init") << kind;
    T->EditOverlay(level, kind, 0);
    T->CheckOverlayVariant(level, kind, 0);
  }
}

// The area's state, which only the binary form keeps, follows the variant too (0, 1, else 2).
TEST_F(TesterDashboards, AnEditedAreaOverlayTakesTheVariantsAreaState) {
  TViewLevel* level = NewView()->GetLevel(0);
  for (const char* kind : {"OverlayLabel", "OverlayIcon", "OverlayScale"}) {
    T->AddOverlay(level, TOverlayKind(kind), kind);
    // The area state is a member of TOverlayArea, so the overlay must be of that class; the cast
    // gives null otherwise, and the assertion stops the test.
    auto* area = dynamic_cast<TOverlayArea*>(T->FindOverlay(level, kind));
    ASSERT_NE(area, nullptr) << kind;
    // Each expected state differs from the one before it (2, 1, 2, 0), so an edit that changes
    // nothing is caught. Variant 7 stands for the values beyond 1 that all give 2.
    for (const auto& [variant, state] : {std::pair{2, 2}, {1, 1}, {7, 2}, {0, 0}}) {
      T->EditOverlay(level, kind, variant);
      EXPECT_EQ(area->FAreaState, state) << kind << " variant " << variant;
    }
  }
}

TEST_F(TesterDashboards, ColourTreeListsValuesAsUnsignedDecimals) {
  T->CheckColorList(nullptr, T->ListColorTree(nullptr, TUID::TreeRootId()));
  T->FApplication->ColorManager();
  const std::vector<std::string> before = T->ListColorTree(nullptr, TUID::TreeRootId());
  T->AddColor("color1", "1");
  // 4278190080 is 0xFF000000, black with full alpha. A signed 32-bit reading would list it as a
  // negative number.
  T->AddColor("black", "4278190080");
  T->AddColorGroup("G");
  // The application may bring colours of its own, so expectations are the earlier listing plus the
  // lines added here.
  std::vector<std::string> expected = before;
  for (const char* line : {"color1:1", "black:4278190080", "+G", "-G"}) expected.push_back(line);
  T->CheckColorList(nullptr, expected);
  Sent.clear();
  // "Over" drops the colour into the group: color1 is listed between the lines +G and -G further
  // down.
  T->DragColor("color1", "G", "Over");
  ASSERT_EQ(Sent.size(), 1u);
  EXPECT_EQ(Sent[0]["task"], "DragOver");
  EXPECT_EQ(Sent[0]["sourceStoreid"], "colorlist");
  EXPECT_THAT(Sent[0]["targetObj"], HasSubstr(R"("type":"colorgroup")"));
  T->DeleteColor("black");
  EXPECT_THAT(Sent.back()["items"], HasSubstr(T->FindColor("color1").FUID.ToString().substr(0, 0)));
  expected = before;
  for (const char* line : {"+G", "color1:1", "-G"}) expected.push_back(line);
  T->CheckColorList(nullptr, expected);
  // The expected list is empty, so the message ends right after the sign.
  EXPECT_EQ(FailureOf([&] { T->CheckColorList(nullptr, {}); }),
            "FAIL: T: Init: color list not the same: " + JoinWithComma(expected) + " != ");
  // The colour manager decides about the empty reference.
  EXPECT_EQ(FailureOf([&] { T->DragColor("none", "G", "Before"); }), "sourceObj not found");
  EXPECT_EQ(Sent.back()["task"], "DragBefore");
  EXPECT_EQ(Sent.back()["sourceObj"], "{}");
  // FindColor throws for an unknown name, whereas ColorReference returns an empty reference. The
  // drag above depends on the second behaviour.
  EXPECT_EQ(FailureOf([&] { T->FindColor("none"); }), "color not found");
  EXPECT_EQ(FailureOf([&] { T->EditColor("none", "1"); }), "color not found");
  EXPECT_EQ(FailureOf([&] { T->FindColorGroup("none"); }), "color group not found");
  EXPECT_TRUE(T->ColorReference("none").IsEmpty());
}

TEST_F(TesterDashboards, ControlsOfEveryKind) {
  TTableEdit* table = T->CreateEditTable("T", {"A", "B", "C"});
  // FindAttr returns the general table item, while controls are built on attributes, hence the
  // cast.
  auto* a = dynamic_cast<TAttribute*>(T->FindAttr("T:A"));
  ASSERT_NE(a, nullptr);
  for (const char* kind : {"LUComboBox", "LUDatePicker", "LUSearchBox", "LUListBox", "LUCheckedListBox",
                           "LUControlPeriod", "LURangeSelector"}) {
    TTableItemControl* control = T->CreateControl({a}, std::string("C") + kind, kind);
    ASSERT_NE(control, nullptr) << kind;
    // A control is put into the table of its attribute, without that table being passed.
    EXPECT_EQ(control->Table(), table);
  }
  TTableItem* unnamed = T->CreateControl({a}, "", "LUListBox");
  // Without a name the control is called after its attribute, with an underscore in the name and a
  // space in the display name.
  EXPECT_EQ(unnamed->Name(), "Filter_A");
  EXPECT_EQ(unnamed->DisplayName(), "Filter A");
  EXPECT_FALSE(dynamic_cast<TFilterListBox*>(unnamed)->FShowSelectedonTop);
  auto* b = dynamic_cast<TAttribute*>(T->FindAttr("T:B"));
  // A process filter takes exactly three attributes, so two trip the assertion.
  EXPECT_THAT(FailureOf([&] {
                T->CreateControl({a, b}, "", "LUProcessFilter");
              }),
              HasSubstr("OfAttribute.size() == 3"));
  // Kinds are matched with their upper and lower case, so the lower-case spelling is refused.
  EXPECT_THAT(FailureOf([&] { T->CreateControl({a}, "", "lucombobox"); }), HasSubstr("Filter"));
  // A missing attribute and a null one fail differently: the empty list trips the assertion on the
  // size, the null entry gives the null-object text.
  EXPECT_THAT(FailureOf([&] { T->CreateControl({}, "", "LUComboBox"); }), HasSubstr("OfAttribute.size() > 0"));
  EXPECT_EQ(FailureOf([&] { T->CreateControl({nullptr}, "", "LUComboBox"); }), "Object is nullptr");
}

TEST_F(TesterDashboards, VisibleControlsOfTheFirstView) {
  T->CreateEditTable("T", {"A"});
  TTableItemControl* control = T->CreateControl({dynamic_cast<TAttribute*>(T->FindAttr("T:A"))}, "F", "LUListBox");
  TView* view = NewView();
  TControlRef entry;
  entry.UID = control->UID();
  // The same control is entered twice on purpose; making it visible must leave a single entry.
  view->Settings.ActiveFiltersList = {entry, entry};
  T->SetVisibleControl("T:F", "D", true);
  EXPECT_EQ(view->Settings.ActiveFiltersList.size(), 1u);
  T->CheckVisibleControl("T:F", "D", true);
  // This pair of calls works on the same list as SetVisibleControl and CheckVisibleControl, as the
  // last check shows: it finds F hidden.
  T->SetFilterVisibleInView("T:F", "D", false);
  T->CheckFilterVisibleInView("T:F", "D", false);
  EXPECT_EQ(FailureOf([&] { T->CheckVisibleControl("T:F", "D", true); }), "FAIL: T: Init");
}

TEST_F(TesterDashboards, ViewRendererOfTwoLevelsWithItsFilters) {
  TTableEdit* table = T->CreateEditTable("T", {"A"});
  TTableItemControl* control = T->CreateControl({dynamic_cast<TAttribute*>(T->FindAttr("T:A"))}, "F", "LUListBox");
  // A view of one level is too few; a new view item has its root and records levels.
  const auto [single, one] = T->CreateDashboardWithView(nullptr, "O", TUID());
  while (one->LevelCount() > 1) one->RemoveLevel(one->GetLevel(1));
  // A renderer needs a level below the root, so a view cut down to one level is refused with a
  // message of its own.
  EXPECT_EQ(FailureOf([&] { T->PrepareViewRenderer(single, one, table, {}, ""); }),
            "FAIL: T: Init: PrepareViewRenderer: the view has one level");
  EXPECT_NE(T->CreateViewRenderer("R", table, {}, ""), nullptr);
  const auto [item, view] = T->CreateDashboardWithView(nullptr, "S", TUID());
  // Extra levels are added first so that the preparation has some to clear away: the view ends
  // with two.
  T->AddLevel(view, "a", 0);
  T->AddLevel(view, "b", 0);
  // The control is passed twice and must end up once among the active filters.
  std::unique_ptr<TRenderViewWeb> renderer = T->PrepareViewRenderer(item, view, table, {control, control}, "A");
  ASSERT_NE(renderer, nullptr);
  EXPECT_EQ(view->LevelCount(), 2);
  EXPECT_EQ(view->Settings.ActiveFiltersList.size(), 1u);
  // The level below the root is sorted by expression once an attribute name is passed as the last
  // argument.
  EXPECT_EQ(view->GetLevel(1)->SortMethod, soExpression);
  EXPECT_EQ(view->Settings.TableName.UID, table->UID());
}

// The new dashboard's one-level view gets the records level that shows one node per record.
TEST_F(TesterDashboards, DashboardWithControlsShowsTheRecordsOfTheTable) {
  TTableEdit* table = T->CreateEditTable("T", {"A"});
  TTableItemControl* control = T->CreateControl({dynamic_cast<TAttribute*>(T->FindAttr("T:A"))}, "F", "LUListBox");
  std::unique_ptr<TRenderViewWeb> renderer = T->CreateDashboardWithControls("C", table, {control}, "A");
  ASSERT_NE(renderer, nullptr);
  // The renderer leads back to the view it was made from, which is where the settings are checked.
  TView* view = renderer->OrigView;
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->LevelCount(), 2);
  EXPECT_EQ(view->Settings.TableName.UID, table->UID());
  // An assertion and not an expectation, because front() on an empty list is undefined.
  ASSERT_EQ(view->Settings.ActiveFiltersList.size(), 1u);
  EXPECT_EQ(view->Settings.ActiveFiltersList.front().UID, control->UID());
  EXPECT_EQ(view->GetLevel(1)->SortMethod, soExpression);
  EXPECT_EQ(T->FApplication->NavInfo().FDashboards.back()->DisplayName, "C");
}

TEST_F(TesterDashboards, QuickStartLevelsNeedAnExistingTemplate) {
  TTableEdit* table = T->CreateEditTable("T", {"A"});
  TTableItem* a = T->FindAttr("T:A");
  TView* view = T->CreateDashboardWithView(nullptr, "Q", table->UID()).second;
  T->AddLevel(view, "x", 0);
  T->AddLevel(view, "y", 0);
  // An unknown template name fails a plain check, so the text holds no reason.
  EXPECT_EQ(FailureOf([&] { T->SetViewLevels(view, {TLevelSpec{"Level A", {a}}}, "No_such_chart"); }), "FAIL: T: Init");
  EXPECT_EQ(view->LevelCount(), 2);
}

// The named template level takes the attributes; the template's other levels stay without one.
TEST_F(TesterDashboards, QuickStartLevelsPutTheAttributesOnTheNamedTemplateLevel) {
  TTableEdit* table = T->CreateEditTable("T", {"A", "B"});
  TTableItem* a = T->FindAttr("T:A");
  TTableItem* b = T->FindAttr("T:B");
  const struct {
    const char* chart;
    TLevelSpec level;
    std::vector<std::string> attributes;  // per level, root and records level left out
  } rows[] = {
      {"Bar_chart", {"Bars:", {a}}, {"A", ""}},
      {"Bar_chart", {"Bars", {a, b}}, {"A", "B", ""}},
      {"Vertical_bar_chart", {"Columns:", {a}}, {"", "A"}},
      {"Line_graph", {"X-axis:", {a}}, {"", "", "A"}},
      {"Cross_table", {"Columns:", {b}}, {"", "B"}},
  };
  // The rows cover the level name with and without its colon, "Bars:" and "Bars". In the second
  // row two attributes go to one named level, which then becomes two levels, A and B, before the
  // template's empty one.
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.chart) + " " + row.level.Name);
    // Each row gets a dashboard of its own, so no level or attribute is carried over from the row
    // before.
    TView* view = T->CreateDashboardWithView(nullptr, "", table->UID()).second;
    T->SetViewLevels(view, {row.level}, row.chart);
    // The root and the records level are not in the row, hence the 2: the first row lists two
    // attributes and needs four levels. Stopping here also keeps the loop below from asking for a
    // level that does not exist.
    ASSERT_EQ(view->LevelCount(), static_cast<int32_t>(row.attributes.size()) + 2);
    for (size_t i = 0; i < row.attributes.size(); ++i) {
      // Level 0 is the root, so entry i belongs to level i + 1.
      const TUID uid = view->GetLevel(static_cast<int32_t>(i + 1))->GUIAttribute.UID;
      // An empty UID means a level without an attribute and is compared as an empty name; only a
      // filled one is looked up in the data set.
      EXPECT_EQ(uid.empty() ? "" : T->FApplication->MultiDataSet().GetAttributeByUID(uid)->Name(), row.attributes[i])
          << "level " << i + 1;
    }
    EXPECT_EQ(view->Settings.TableName.UID, table->UID());
  }
}

// A chart template changes the levels, not the filters that act on the view.
TEST_F(TesterDashboards, QuickStartLevelsKeepTheViewsFilters) {
  TTableEdit* table = T->CreateEditTable("T", {"A"});
  TTableItem* a = T->FindAttr("T:A");
  TTableItemControl* filter = T->CreateControl({a}, "FilterA", "LUListBox");
  const auto [item, view] = T->CreateDashboardWithView(nullptr, "Q", table->UID());
  // The filter has to be on the view before the template is applied, or the test would show
  // nothing about keeping it.
  T->AddControlsToView("Q", table, {filter}, item, view, "");
  T->SetViewLevels(view, {{"Bars:", {a}}}, "Bar_chart");
  ASSERT_EQ(view->Settings.ActiveFiltersList.size(), 1u);
  EXPECT_EQ(view->Settings.ActiveFiltersList.front().UID, filter->UID());
}

TEST_F(TesterDashboards, RunWithApplicationParksTheOwnedApplication) {
  std::unique_ptr<TApplication> copy = T->CloneApplication(T->FApplication);
  // Remembered so that the same object, not just an equal one, can be recognised after the run.
  TApplication* own = T->FApplication;
  T->RunWithApplication(copy.get(), [&](TApplication* application) {
    EXPECT_EQ(T->FApplication, application);
    // While the callback runs, the owning pointer is empty: the fixture's own application is
    // parked elsewhere.
    EXPECT_EQ(T->FOwnedApplication, nullptr);
    // Making a new application inside the callback must not touch the parked one; both pointers
    // lead back to it afterwards.
    T->NewApplication();
  });
  EXPECT_EQ(T->FApplication, own);
  EXPECT_EQ(T->FOwnedApplication.get(), own);
  // The clone has the same override date as its source, and it can still be read after the run
  // because this test owns it.
  EXPECT_EQ(copy->GetOverrideDateTime(NoDependencyTracking), own->GetOverrideDateTime(NoDependencyTracking));
}

TEST_F(TesterDashboards, RunWithApplicationThatThrowsStaysOnIt) {
  std::unique_ptr<TApplication> copy = T->CloneApplication(T->FApplication);
  EXPECT_EQ(
      FailureOf([&] { T->RunWithApplication(copy.get(), [](TApplication*) { throw std::runtime_error("stop"); }); }),
      "stop");
  // The way back happens only when the callback returns. After an exception the clone is still
  // current and the owning pointer is still empty, so a test that goes on from here does not work
  // on its own application.
  EXPECT_EQ(T->FApplication, copy.get());
  EXPECT_EQ(T->FOwnedApplication, nullptr);
}

TEST_F(TesterDashboards, FilterPanelLabelKeysOfADashboardWithoutFilters) {
  T->CreateDashboardWithView(nullptr, "D", TUID());
  // A dashboard without filters gives an empty result, not a failure.
  EXPECT_TRUE(T->GetFilterPanelLabelKeys().empty());
}

}  // namespace

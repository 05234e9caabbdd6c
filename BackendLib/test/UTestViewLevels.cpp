// The levels of a rendered chart and the value indexes on them: which attributes of a level reach the
// rendered tree (those without values and those hidden by their visibility expression do not), and the
// value index an expression gives for a plain attribute and for the categories of a map.
#include "application/document/UApplication.h"
#include "attributes/UAttributeMap.h"
#include "attributes/clustering/UCluster.h"
#include "attributes/clustering/UClusterEngine.h"
#include "checks/UExpressionChecks.h"
#include "dashboards/UDashboardItemView.h"
#include "data/UAttributeDatasource.h"
#include "data/UTableEdit.h"
#include "rendering/URenderView.h"
#include "tableitems/UScopedTableItem.h"
#include "tableitems/UTableItemMetric.h"
#include "tables/UTable.h"
#include "test/UTest.h"
#include "test/UTestFramework.h"
#include "ukiv/UKivEvaluate.h"
#include "views/UTree.h"
#include "views/UTreeLevel.h"
#include "views/UView.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz::UTestViewLevels {

// Renders a bar chart into a temporary renderer and inspects the level tree that results. One test
// changes the bars and the visibility of attributes step by step, rendering anew each time to see
// which levels remain. The other renders once and uses the first level of that tree to turn
// expression values into value indexes, for plain attributes and for maps made along the way. In
// both, the object returned by the render helper owns the renderer and its tree, so it must
// outlive every use of the tree.
struct MyTester : TTester {
  std::unique_ptr<ScopedTableItem> RenderItem(TDashboardItemView& item) {
    std::unique_ptr<ScopedTableItem> render =
        CreateTemporaryRenderView("View level test renderer", taRenderObject, *FNoDependencies, item, FApplication);
    // Rendering comes before the return because the callers read the tree at once; the size of 100
    // by 100 plays no part in their checks.
    static_cast<TRenderView&>(*render->get()).RenderView(100, 100, false, 0, 0);
    return render;
  }

  // A bar chart with the bars given and no stacks.
  void SetBars(TView* view, const std::vector<TTableItem*>& bars) {
    // The stacks are passed as an empty list, so their caption stays available as the mark where
    // the bars end.
    SetViewLevels(view, {{"Bars:", bars}, {"Stacked:", {}}}, "Bar_chart");
  }

  // The levels of the rendered tree above the stacks that draw something (margins or overlays), one
  // per expected attribute and in its order.
  void CheckLevelAttributes(TDashboardItemView& item, const std::vector<TTableItem*>& expected) {
    // Held in a local for the whole check, as the tree reference below points into the renderer it
    // owns.
    const std::unique_ptr<ScopedTableItem> render = RenderItem(item);
    const TTree& tree = *lu::assert_not_null(static_cast<TRenderView&>(*render->get()).Tree.get());
    size_t counted = 0;
    // Leaves out the first and the last level: with five levels, i runs from 1 to 3.
    for (int32_t i = 1; i + 1 < tree.LevelCount(); ++i) {
      const TTreeLevel& level = *tree.TreeLevels[static_cast<size_t>(i)];
      if (level.GUICaption == "Stacked:") break;
      const bool margins = level.ChildrenMarginLeft > 0 || level.ChildrenMarginRight > 0 ||
                           level.ChildrenMarginTop > 0 || level.ChildrenMarginDown > 0;
      // A level without margins and overlays draws nothing and is passed over without using up an
      // expected attribute.
      if (!margins && level.Overlays.size() == 0) continue;
      // Guards the index on the next line when the tree has more drawing levels than expected.
      Check(counted < expected.size());
      Check(level.GetAttributeRef().UID == expected[counted]->UID());
      ++counted;
    }
    // Catches the opposite case, where the loop ends with expected attributes still unmatched.
    Check(counted == expected.size());
  }

  void TestAttributeAvailability() {
    StartTest("Attribute Availability");
    NewApplication();
    TTable* table = CreateEditTable("T1", {});
    TTableItem* a1 = AddDataAttribute(table, "A1", {"1", "2", "3"}, adtString);
    TTableItem* a2 = AddDataAttribute(table, "A2", {"1", "2", "3"}, adtString);
    // All three values are empty, so a bar on this attribute has nothing to show and its level
    // should drop out.
    TTableItem* nulls = AddDataAttribute(table, "nulls", {"", "", ""}, adtString);
    TTableItem* m1 = AddMetric(table, "m1", "1+1");
    auto [item, view] = CreateDashboardWithView(nullptr, "D1", "", table->UID());

    // The steps build on each other. An empty bar list keeps the bars of the step before, so
    // hiding A2 acts on {A2, A1} from the third step and leaves A1. The hidden state also stays,
    // which is why the fifth step sets new bars without A2.
    enum TChange { cNone, cHideA2, cHideM1 };
    const struct {
      std::vector<TTableItem*> Bars;  // empty: the levels stay as they are
      TChange Change;
      std::vector<TTableItem*> Expected;
    } steps[] = {
        {{a1}, cNone, {a1}},     {{nulls, a1}, cNone, {a1}},  {{a2, a1}, cNone, {a2, a1}},
        {{}, cHideA2, {a1}},     {{m1, a1}, cNone, {m1, a1}}, {{}, cHideM1, {a1}},
    };
    for (const auto& step : steps) {
      if (!step.Bars.empty()) SetBars(view, step.Bars);
      if (step.Change == cHideA2) a2->SetUserVisibilityExpression("false");
      if (step.Change == cHideM1) m1->SetUserVisibilityExpression("false");
      // Renders again on each step, so a changed visibility expression is seen in a new tree.
      CheckLevelAttributes(*item, step.Expected);
    }
  }

  // The value index on the first level of the rendered tree, at its first node, of the expression's
  // value for the attribute.
  int64_t ValueIndexFromExpr(TTree& tree, TTable* table, TDashboardItemView& item, TTableItem* attribute,
                             const std::string& text) {
    // Compiled against the table and the chart, so the text is read in the same context as an
    // expression on the chart itself.
    const std::unique_ptr<TKiv> kiv =
        CompileExpression(TExpressionString(TreeLevelSettings(), text), table, TDashboardItemOrSettings::ForItem(&item));
    Check(kiv != nullptr, "unexpected nullptr");
    return tree.TreeLevels.front()->ExpressionValueIndex(0, attribute, kiv.get(), FNoDependencies);
  }

  // A new map "A1_map" beside A1 on the input, its categories cleared; its full name.
  std::string NewMap(TTableItem* input) {
    // The same name is asked for on every call, and four maps are made in one application. The
    // full name is therefore built from what the map reports, not from "A1_map".
    TTableItem* made = NewAttribute("T1:A1", "A1_map", "map");
    auto* map = lu::assert_cast<TAttributeMap>(made);
    map->ClusterEngine().SetInputAttribute(input);
    const std::string name = "T1:" + map->Name();
    ClearMapClusters(name);
    return name;
  }

  // Called once with an integer input and once with a currency input, expecting the same indexes
  // for both.
  void CheckRangeMap(const std::function<int64_t(TTableItem*, const std::string&)>& valueIndex, TTableItem* input) {
    const std::string name = NewMap(input);
    const struct {
      const char* Name;
      int64_t Minimum;
      int64_t Maximum;
    } ranges[] = {{"Range1", 10, 20}, {"Range2", 20, 30}, {"Range3", 30, 40}};
    // Neighbouring ranges share the bounds 20 and 30, while the probes 15, 25 and 35 lie strictly
    // inside one range each.
    for (const auto& range : ranges) {
      AddRangeCluster(name, range.Name);
      SetClusterRange(name, range.Name, range.Minimum, range.Maximum);
    }
    AddMapCluster(name, "Cat4");
    AddClusterStrings(name, "Cat4", "100");
    AddClusterStrings(name, "Cat4", "101");
    auto* map = lu::assert_cast<TAttributeMap>(FindAttr(name));
    // Done after the last category is added, so the indexes follow the order of adding: Range1 to
    // Range3 get 0 to 2 and Cat4 gets 3.
    map->ClusterEngine().RenumberClusters();
    const struct {
      const char* Expression;
      int64_t Expected;
    } rows[] = {{"15", 0},         {"25", 1},         {"35", 2},         {"100", 3},
                {"101", 3},        {"'Range1'", 0},   {"'Range2'", 1},   {"'Range3'", 2}};
    // A number finds the category that holds it, so 100 and 101 both give 3, while a quoted text
    // finds the category by its name, so 'Range2' gives 1.
    for (const auto& row : rows) Check(valueIndex(map, row.Expression) == row.Expected);
  }

  // A map on A3 whose one category holds the marker text; the expression must give that category.
  void CheckMarkerCategory(const std::function<int64_t(TTableItem*, const std::string&)>& valueIndex,
                           TTableItem* input, const std::string& marker, const std::string& expression) {
    const std::string name = NewMap(input);
    AddMapCluster(name, "CatNull");
    auto* category = lu::assert_cast<TStringsTypeCluster>(FindCluster(name, "CatNull"));
    // The marker goes straight into the set of strings of the category, so renumbering has to
    // follow before the index is asked for.
    category->FUniqueStringsInCluster.Add(marker);
    auto* map = lu::assert_cast<TAttributeMap>(FindAttr(name));
    map->ClusterEngine().RenumberClusters();
    // Index 0 is the map's only category. Without such a category the same null and error values
    // give -2 and -3, as the rows for A3 show.
    Check(valueIndex(map, expression) == 0);
  }

  void TestCalculateValueIndexFromExpr() {
    StartTest("CalculateValueIndexFromExpr");
    NewApplication();
    TTable* table = CreateEditTable("T1", {});
    TTableItem* a1 = AddDataAttribute(table, "A1", {"1", "2", "3"}, adtInteger);
    TTableItem* a2 = AddDataAttribute(table, "A2", {"1", "2", "3"}, adtCurrency);
    TTableItem* a3 = AddDataAttribute(table, "A3", {"a", "b", "c"}, adtString);
    auto [item, view] = CreateDashboardWithView(nullptr, "D1", "", table->UID());
    SetBars(view, {a1});
    // One render serves every check below; the lambda holds a reference to its tree, so this
    // variable must stay in scope.
    const std::unique_ptr<ScopedTableItem> render = RenderItem(*item);
    TTree& tree = *lu::assert_not_null(static_cast<TRenderView&>(*render->get()).Tree.get());
    const auto valueIndex = [&](TTableItem* attribute, const std::string& text) {
      return ValueIndexFromExpr(tree, table, *item, attribute, text);
    };

    CheckRangeMap(valueIndex, a1);
    CheckRangeMap(valueIndex, a2);
    // For plain attributes the index is the position of the value among 1, 2, 3 or a, b, c, so "2"
    // gives 1. Null and error have no position and give their own negative numbers.
    const struct {
      TTableItem* Attribute;
      const char* Expression;
      int64_t Expected;
    } rows[] = {{a1, "1", 0},  {a2, "1", 0},  {a3, "'a'", 0}, {a1, "2", 1},        {a2, "2", 1},       {a3, "'b'", 1},
                {a1, "3", 2},  {a2, "3", 2},  {a3, "'c'", 2}, {a3, "null", -2},    {a3, "error", -3}};
    for (const auto& row : rows) Check(valueIndex(row.Attribute, row.Expression) == row.Expected);

    StartSubTest("Map null values to category");
    CheckMarkerCategory(valueIndex, a3, "LU_N_u_l_l_Cluster_#10", "NULL");
    StartSubTest("Map error values to category");
    CheckMarkerCategory(valueIndex, a3, "LU_E_r_r_o_r_Cluster_#10", "error");
  }
};

// Both tests share one tester, and each begins with a new application of its own.
void RunTests(TTestRunner& runner) {
  TestHelper<MyTester> helper(runner);
  helper([](MyTester& tester) {
    tester.TestAttributeAvailability();
    tester.TestCalculateValueIndexFromExpr();
  });
}

}  // namespace DudizezAzevoz::UTestViewLevels

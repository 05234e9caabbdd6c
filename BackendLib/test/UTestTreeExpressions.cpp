// The tree-expression namespace: its cases in order, the fourteen-record table with its six-level
// view rendered into the tree that every check of the tree case reads, and the row helpers.
#include "test/UTestTreeExpressions.h"

#include "application/document/UApplication.h"
#include "attributes/UAttributeAggregate.h"
#include "checks/UExpressionChecks.h"
#include "dashboards/UDashboardItemView.h"
#include "data/UTableEdit.h"
#include "data/UTableJoin.h"
#include "lu/assert_not_null.h"
#include "rendering/URenderView.h"
#include "tableitems/UScopedTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "views/UTree.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <memory>
#include <utility>

namespace DudizezAzevoz::UTestTreeExpressions {

namespace {

// Builds a fourteen-record table, groups it in a six-level view, renders that view once and hands
// the resulting tree to the groups of checks. The same steps run on the table itself or on a join
// that keeps all its records, so both runs share nearly all expected values. Data comes first,
// then the levels, then the rendering, since the tree reflects the view as it was when rendered.
// Checks that alter the view come last and work from a copy taken before them. The small list
// helpers keep the data and expected values short.
TTableItemRef RefTo(const TTableItem* item) {
  TTableItemRef reference;
  reference.UID = item->UID();
  reference.Name = item->Name();
  return reference;
}

// A new level directly before the records level.
TViewLevel* InsertBeforeLast(TView& view) {
  // The records level moves up by one each time, so successive calls leave the new levels in the
  // order of the calls. The view takes ownership and the returned pointer only refers to the
  // level.
  return view.InsertLevel(std::make_unique<TViewLevel>(&view), view.LevelCount() - 1);
}

}  // namespace

std::vector<std::string> Times(int32_t n, const std::string& text) {
  // n must not be negative, as the cast would turn it into a huge size.
  return std::vector<std::string>(static_cast<size_t>(n), text);
}

std::vector<std::string> Concat(const std::vector<std::vector<std::string>>& parts) {
  std::vector<std::string> all;
  // An empty part adds nothing; five values and Times(9, "") make the fourteen that a column
  // needs.
  for (const std::vector<std::string>& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

std::vector<std::string> Flags(const std::string& pattern, const std::string& trueText, const std::string& falseText) {
  std::vector<std::string> texts;
  // Any character but T and F is dropped, so "FFFTF FFFFT" gives ten texts and the blank merely
  // separates the children of two parents.
  for (const char c : pattern) {
    if (c == 'T') texts.push_back(trueText);
    if (c == 'F') texts.push_back(falseText);
  }
  return texts;
}

std::vector<std::string> Counting(int32_t first, int32_t n) {
  std::vector<std::string> texts;
  // Counting(0, 14) gives "0" to "13"; n of zero or less gives an empty list.
  for (int32_t i = 0; i < n; ++i) texts.push_back(std::to_string(first + i));
  return texts;
}

void CheckTreeRows(TTester& tester, TTree& tree, const std::vector<TTreeRow>& rows) {
  for (const TTreeRow& row : rows) {
    // A level that the row leaves out is not checked.
    for (const TLevelValues& level : row.Levels)
      tester.CheckTreeLevelValues(tree, level.Level, row.Expression, level.Values, false);
  }
}

void MyTester::TestTreeExpressions(bool useWhereJoin) {
  NewApplication();
  StartTest(std::string("Tree Expressions") + (useWhereJoin ? " (using 'where' join)" : ""));

  TTableEdit* t1 = CreateEditTable("T1", {});
  // Eight records of a, then six of b, so the two nodes of level 2 start at rows 0 and 8.
  AddDataAttribute(t1, "level2", {"a", "a", "a", "a", "a", "a", "a", "a", "b", "b", "b", "b", "b", "b"}, adtString);
  // yy occurs only under b and z only under a, which is what gives each parent one empty node on
  // level 3.
  AddDataAttribute(t1, "l3base", {"x", "y", "y", "y", "z", "z", "q", "q", "y", "y", "y", "x", "q", "yy"}, adtString);
  AddDataAttribute(t1, "level4", Times(14, "1"), adtString);
  // The values add up to 10 under a and 12 under b. There are four ones and four nulls, and two
  // each of 2, 3 and 4.
  AddDataAttribute(t1, "A", {"1", "1", "2", "3", "", "2", "1", "", "1", "", "3", "", "4", "4"}, adtInteger);
  // Different for each record, so counting its unique values counts records, unlike counting those
  // of A.
  AddDataAttribute(t1, "Index", Counting(0, 14), adtInteger);
  // Filled for the same five records as nr2, the only ones that can enter their correlation.
  AddDataAttribute(t1, "nr1", Concat({{"3.8", "3.1", "4.0", "2.5", "3.3"}, Times(9, "")}), adtDouble);
  AddDataAttribute(t1, "nrSorted", {"3", "3", "4.0", "5.5", "6.3", "7", "8", "8", "9", "9", "10", "10", "10", "11"},
                   adtDouble);
  AddDataAttribute(t1, "nr2", Concat({{"2.8", "2.2", "3.5", "1.9", "2.5"}, Times(9, "")}), adtDouble);
  AddDataAttribute(t1, "bo1", Flags("TFTTFFTTFFFTFF"), adtBoolean);
  AddDataAttribute(t1, "bo2", Flags("FTTFFTTFFFTFFT"), adtBoolean);
  AddSwitchAttribute(t1, "l3switch", "uid(l3base)");
  CheckNotNull(AddDataAttribute(t1, "datum",
                                {"2001-1-1", "2002-2-2", "2003-3-3", "2004-4-4", "2005-5-5", "2006-6-6", "2007-7-7",
                                 "2008-8-8", "2009-9-9", "2010-10-10", "2011-11-11", "2012-12-12", "", ""},
                                adtDate),
               "unexpected nullptr");

  // Each record gets the size of its group of equal A values. The text names no attribute, and it
  // reads nodes, so it is set as it is.
  auto* applyA = dynamic_cast<TAttributeAggregate*>(AddAggregateAttribute(t1, "ApplyA", ""));
  CheckNotNull(applyA, "unexpected nullptr");
  TView& ownView = *lu::assert_not_null(applyA->GetViewForTree());
  // Goes in at index 1, the level that receives recordcount next. The records with A = 1 get 4,
  // those with A = 2 get 2.
  ownView.InsertLevel(std::make_unique<TViewLevel>(&ownView), 1)->SetGUIAttribute(RefTo(FindAttr("T1:A")));
  applyA->SetTreeExpression("recordcount", 1);
  applyA->SetCanBeUsedInApplyAggregate();

  TTable* base = t1;
  TTable* table = t1;
  if (useWhereJoin) {
    TTableJoin* join = CreateJoinTable("J1");
    // The condition holds for every record, so the join has the same fourteen.
    EditJoinTable(join, "T1 where true");
    table = join;
  }
  // The aggregated and filtered items are the view's table's; bo1 and bo2 stay T1's in both variants.
  const auto item = [&](TTable* owner, const std::string& name) {
    // Searching only the owner keeps an item of the join from being mistaken for the one of the
    // same name in T1.
    TTableItem* found = owner->FindAttribute(afUser, name, loSearchCurrentTableOnly);
    CheckNotNull(found, "unexpected nullptr");
    return found;
  };
  TTableItem* level2 = item(table, "level2");
  TTableItem* l3switch = item(table, "l3switch");
  TTableItem* level4 = item(table, "level4");

  auto [viewItem, view] = CreateDashboardWithView(nullptr, "", "", TUID());
  CheckNotNull(view, "unexpected nullptr");
  while (view->LevelCount() > 2) view->RemoveLevel(view->GetLevel(1));
  // The view was created without a table; it has to have one before its levels refer to the
  // table's items.
  view->Settings.TableName.UID = table->UID();
  view->Settings.TableName.Name = table->Name();

  // Level 1 has no attribute and so has a single node with all records. The next three become
  // levels 2 to 4, and the records end up on level 5.
  CheckNotNull(InsertBeforeLast(*view), "unexpected nullptr");
  TViewLevel* byLevel2 = InsertBeforeLast(*view);
  byLevel2->SetGUIAttribute(RefTo(level2));
  // The expected values are listed in node order, so each grouping level needs a fixed sorting.
  byLevel2->SortMethod = soValue;
  TViewLevel* bySwitch = InsertBeforeLast(*view);
  bySwitch->SetGUIAttribute(RefTo(l3switch));
  // Both parents show q, x, y, yy and z, ten nodes in all, with yy under a and z under b empty.
  bySwitch->AddEmptyNodes = true;
  bySwitch->AddEmptyToEmpty = true;
  bySwitch->SortMethod = soValue;
  TViewLevel* byLevel4 = InsertBeforeLast(*view);
  byLevel4->SetGUIAttribute(RefTo(level4));
  // Level 4 also has ten nodes, one '1' below each node of level 3, including the empty ones. The
  // checks rely on this where they use one list for both levels.
  byLevel4->AddEmptyNodes = true;
  byLevel4->SortMethod = soValue;

  // Owns the renderer and through it the tree, so it must stay alive until the last check.
  const std::unique_ptr<ScopedTableItem> render =
      CreateTemporaryRenderView("Tree expressions renderer", taRenderObject, *FNoDependencies, *viewItem, FApplication);
  auto& renderer = static_cast<TRenderView&>(*render->get());
  renderer.RenderView(100, 100, false, 0, 0);
  // Taken only after RenderView, which produces the tree.
  TTree& tree = *lu::assert_not_null(renderer.Tree.get());
  // The view as set up, for the checks that change the view and put it back.
  TView saved(nullptr, FApplication);
  // Has to precede CheckMetrics, which leaves the view on another table.
  saved.Assign(*view, lamDuplicate);

  CheckNodeIndexes(*this, tree);
  CheckFirstAndLastFlags(*this, tree);
  CheckNavigation(*this, tree);
  CheckCountsAndQuantifiers(*this, tree);
  CheckScopesAndExtremeNodes(*this, tree);
  CheckNodeFlagsAndRecordAggregates(*this, tree);
  CheckFilteredAndCategoryScopeAggregates(*this, tree);
  CheckAncestorsAndLevelAttributes(*this, tree);
  CheckOptimizedAggregates(*this, tree, item(table, "nr1"), item(table, "nr2"), item(base, "bo1"), item(base, "bo2"),
                           item(table, "A"), item(table, "nrSorted"));
  // The only group told which variant is running.
  CheckInvariants(*this, tree, useWhereJoin);
  CheckMetrics(*this, tree, *table, *viewItem, *view);
  // Runs last, because it restores the view from the copy and changes it again.
  CheckSortAndFilter(*this, *table, *viewItem, *view, saved);
}

void RunTests(TTestRunner& runner) {
  TestHelper<MyTester> helper(runner);
  helper([](MyTester& tester) { tester.TestAllRecords(); });
  // The tree case runs twice, on T1 and then on the join.
  helper([](MyTester& tester) { tester.TestTreeExpressions(false); });
  helper([](MyTester& tester) { tester.TestTreeExpressions(true); });
  helper([](MyTester& tester) { tester.TestTableExpressions(); });
  helper([](MyTester& tester) { tester.TestRecursiveTreeAttribute(); });
  helper([](MyTester& tester) { tester.TestMappingOnTreeAttributes(); });
}

}  // namespace DudizezAzevoz::UTestTreeExpressions

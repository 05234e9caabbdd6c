// Metrics on the tree, also through a join that doubles every record and chosen at run time by UID;
// then a records view sorted by a list-valued expression, the view filter, and the tree without its
// level that has no attribute.
#include "test/UTestTreeExpressions.h"

#include "application/document/UApplication.h"
#include "checks/UExpressionChecks.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UUsesList.h"
#include "data/UTableEdit.h"
#include "data/UTableJoin.h"
#include "lu/assert_not_null.h"
#include "rendering/URenderView.h"
#include "tableitems/UScopedTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "tables/joins/UTableLookupInfo.h"
#include "ukiv/UKivTokensText.h"
#include "views/UTree.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <memory>

namespace DudizezAzevoz::UTestTreeExpressions {

namespace {

TTableItemRef RefTo(const TTableItem* item) {
  TTableItemRef reference;
  reference.UID = lu::assert_not_null(item)->UID();
  reference.Name = item->Name();
  return reference;
}

TTableItem* ItemOf(TTester& tester, TTable& table, const std::string& name) {
  TTableItem* found = table.FindAttribute(afUser, name, loSearchCurrentTableOnly);
  tester.CheckNotNull(found, "unexpected nullptr");
  return found;
}

struct TRendered {
  std::unique_ptr<ScopedTableItem> Render;
  TTree* Tree = nullptr;
};

TRendered Render(TTester& tester, TDashboardItemView& viewItem) {
  TRendered rendered;
  rendered.Render = CreateTemporaryRenderView("Tree expressions renderer", taRenderObject, *tester.FNoDependencies,
                                              viewItem, tester.FApplication);
  auto& renderer = static_cast<TRenderView&>(*rendered.Render->get());
  renderer.RenderView(100, 100, false, 0, 0);
  rendered.Tree = lu::assert_not_null(renderer.Tree.get());
  return rendered;
}

// A per-node count on the six levels of the tree: the root and L1 hold all, L2 its two nodes, L3 and
// L4 the same ten nodes, and every record the same value.
std::vector<TLevelValues> SixLevels(const std::string& all, const std::vector<std::string>& byLevel2,
                                    const std::vector<std::string>& byL3, const std::vector<std::string>& records) {
  return {{0, {all}}, {1, {all}}, {2, byLevel2}, {3, byL3}, {4, byL3}, {5, records}};
}

}  // namespace

void CheckMetrics(TTester& tester, TTree& tree, TTable& table, TDashboardItemView& viewItem, TView& view) {
  const std::vector<TLevelValues> recordCounts =
      SixLevels("14", {"8", "6"}, {"2", "1", "3", "0", "2", "1", "1", "3", "1", "0"}, Times(14, "1"));
  tester.AddMetric(&table, "metric1", "recordcount");
  CheckTreeRows(tester, tree, {{"Metric(Metric1)", recordCounts}});

  // Every record of the base table twice, once per record of TmpT.
  auto* alias = lu::assert_cast<TTableJoin>(tester.CreateJoinTable("J1"));
  TTableEdit* tmpT = tester.CreateEditTable("TmpT", {});
  tester.AddDataAttribute(tmpT, "twovalueattr", {"1", "2"}, adtString);
  // The edit applies when its handle goes, before the view takes the join; nothing reloads, so the
  // tree rendered before stays valid.
  tester.EditJoinTable(alias, table.Name() + " alias full join TmpT on true");
  view.Settings.TableName.UID = alias->UID();
  view.Settings.TableName.Name = alias->Name();
  const TTableLookupInfo& lookup = alias->Lookup();
  tester.Check(lookup.Entries.size() > 1 && lookup.Entries[1].TableAlias == "alias");
  const TUID aliasPath = lookup.Entries[1].PathId;
  int32_t levelIndex = 2;
  for (const char* name : {"level2", "l3switch", "level4"}) {
    TTableItem* joined = alias->FindItemByOriginAndPath(ItemOf(tester, table, name)->UID(), aliasPath);
    tester.CheckNotNull(joined, "unexpected nullptr");
    view.GetLevel(levelIndex++)->SetGUIAttribute(RefTo(joined));
  }
  const TRendered doubled = Render(tester, viewItem);
  CheckTreeRows(tester, *doubled.Tree,
                {{"Metric(Metric1)", SixLevels("28", {"16", "12"}, {"4", "2", "6", "0", "4", "2", "2", "6", "2", "0"},
                                               Times(28, "1"))}});

  tester.AddMetric(&table, "metric2", "metric(metric1)");
  CheckTreeRows(tester, tree, {{"Metric(Metric2)", recordCounts}});
  // The records with A > 1.
  const std::vector<TLevelValues> aAbove1 =
      SixLevels("6", {"3", "3"}, {"0", "0", "2", "0", "1", "1", "0", "1", "1", "0"},
                {"0", "0", "0", "0", "1", "1", "0", "1", "1", "0", "0", "0", "1", "1"});
  tester.AddMetric(&table, "metric3", "metric(metric1, filter(records, A > 1))");
  // The records with A = 2.
  const std::vector<TLevelValues> aIs2 =
      SixLevels("2", {"2", "0"}, {"0", "0", "1", "0", "1", "0", "0", "0", "0", "0"},
                {"0", "0", "0", "0", "1", "0", "0", "1", "0", "0", "0", "0", "0", "0"});
  CheckTreeRows(tester, tree,
                {{"Metric(Metric3)", aAbove1},
                 {"metric(metric1, filter(records, A > 1))", aAbove1},
                 {"metric(metric3, filter(records, A < 3))", aIs2},
                 {"metric(metric1, filter(records, datum = date(2002, 2, 2)))", {{0, {"1"}}}}});
  tester.AddMetric(&table, "metric4", "metric(metric3, filter(records, A < 3))");
  CheckTreeRows(tester, tree,
                {{"metric(metric4)", aIs2},
                 {"metric(metric4, filter(records, p.childcount < 3))",
                  SixLevels("1", {"1", "0"}, {"0", "0", "0", "0", "1", "0", "0", "0", "0", "0"},
                            {"0", "0", "0", "0", "0", "0", "0", "1", "0", "0", "0", "0", "0", "0"})},
                 {"applyaggregate(ApplyA)",
                  {{5, {"4", "4", "4", "4", "2", "2", "4", "2", "2", "4", "4", "4", "2", "2"}}}}});
  tester.AddMetric(&table, "metric6", "42");
  tester.CheckTreeAlwaysTrue(tree, "metric(UID(metric6)) = 42", true, true);
  tester.CheckTreeAlwaysTrue(tree, "metric(if(random(10) > 5, UID(metric6), UID(metric6))) = 42", true, true);
}

void CheckSortAndFilter(TTester& tester, TTable& table, TDashboardItemView& viewItem, TView& view,
                        const TView& saved) {
  // References are resolved by UID: the name they carry is not the attribute's.
  const auto placeholder = [&](const char* name) {
    return MakeReferenceText(ItemOf(tester, table, name)->UID(), "Placeholder", 'A');
  };
  auto [sortedItem, sorted] = tester.CreateDashboardWithView(nullptr, "", "", TUID());
  tester.CheckNotNull(sorted, "unexpected nullptr");
  while (sorted->LevelCount() > 2) sorted->RemoveLevel(sorted->GetLevel(1));
  TViewLevel& records = *sorted->GetLevel(sorted->LevelCount() - 1);
  records.SortMethod = soExpression;
  records.SortExpression.SetText("[unsortedindex(" + placeholder("level2") + "), unsortedindex(" +
                                 placeholder("l3base") + "), " + placeholder("A") + "]");
  sorted->Settings.TableName.UID = table.UID();
  sorted->Settings.TableName.Name = table.Name();
  {
    const TRendered byExpression = Render(tester, *sortedItem);
    CheckTreeRows(tester, *byExpression.Tree,
                  {{"Index", {{1, {"6", "7", "0", "1", "2", "3", "5", "4", "12", "11", "8", "10", "9", "13"}}}}});
  }

  // The filter keeps records 0 to 5 before the tree is built: b and the empty nodes are gone.
  view.Assign(saved, lamDuplicate);
  // The view's filter expression is its settings' root filter: the view settings keep no field of that
  // name and read the older key "FilterExpression" into it.
  view.Settings.RootFilter.SetText(tester.ToInternal(nullptr, "Index < 6", {&table}));
  {
    const TRendered filtered = Render(tester, viewItem);
    CheckTreeRows(tester, *filtered.Tree,
                  {{"categoryname",
                    {{0, {"''"}}, {1, {"''"}}, {2, {"'a'"}}, {3, {"'x'", "'y'", "'z'"}}, {4, {"'1'", "'1'", "'1'"}}}},
                   {"A", {{5, {"1", "1", "2", "3", "NULL", "2"}}}},
                   {"applyaggregate(ApplyA)", {{5, {"2", "2", "2", "1", "1", "2"}}}}});
  }

  // Without the level that has no attribute, the parent of level2's nodes is the root.
  view.Assign(saved, lamDuplicate);
  view.RemoveLevel(view.GetLevel(1));
  const TRendered shorter = Render(tester, viewItem);
  tester.CheckTreeAlwaysTrue(*shorter.Tree, "count(unique(p.records.A)) = p.count(unique(records.A))", true, false);
}

}  // namespace DudizezAzevoz::UTestTreeExpressions

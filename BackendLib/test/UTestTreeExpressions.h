#pragma once

// The namespace UTestTreeExpressions of the built-in tests: the Kiv tree functions checked node by
// node on the level tree of a rendered view, against literal expected values, and the aggregates
// that the aggregation optimizer rewrites checked for their optimized form and their values. Each
// case is one test case on a fresh fixture; its first failed check ends it.

#include "test/UTest.h"
#include "test/UTestFramework.h"

#include <cstdint>
#include <string>
#include <vector>

namespace DudizezAzevoz {
class TDashboardItemView;
class TTable;
class TTableItem;
class TTree;
class TView;
}  // namespace DudizezAzevoz

namespace DudizezAzevoz::UTestTreeExpressions {

struct MyTester : TTester {
  // forall, exists, unsortedindex and sortedindex over allrecords of three-record tables.
  void TestAllRecords();
  // The tree of the fourteen-record table T1, or of the join "T1 where true" over it.
  void TestTreeExpressions(bool useWhereJoin);
  // Join and union tables over a table without attributes, global and not.
  void TestTableExpressions();
  // A tree attribute that adds its own value at the previous node.
  void TestRecursiveTreeAttribute();
  // Replacing a UID in the application reaches the levels of a tree attribute.
  void TestMappingOnTreeAttributes();
};

// The expected value texts of one level, in node order.
struct TLevelValues {
  int32_t Level;
  std::vector<std::string> Values;
};

// One expression and its values on the levels it is checked on, in ascending order.
struct TTreeRow {
  std::string Expression;
  std::vector<TLevelValues> Levels;
};

// Each row through CheckTreeLevelValues, in order; expected texts are Kiv expressions.
void CheckTreeRows(TTester& tester, TTree& tree, const std::vector<TTreeRow>& rows);

// n copies of the text.
std::vector<std::string> Times(int32_t n, const std::string& text);
// The lists one after the other.
std::vector<std::string> Concat(const std::vector<std::vector<std::string>>& parts);
// "T" and "F" as the two texts, blanks skipped.
std::vector<std::string> Flags(const std::string& pattern, const std::string& trueText = "true",
                               const std::string& falseText = "false");
// first, first + 1, ..., first + n - 1.
std::vector<std::string> Counting(int32_t first, int32_t n);

// The groups of checks on the tree of the fourteen-record table, in the order the case runs them.
void CheckNodeIndexes(TTester& tester, TTree& tree);
void CheckFirstAndLastFlags(TTester& tester, TTree& tree);
void CheckNavigation(TTester& tester, TTree& tree);
void CheckCountsAndQuantifiers(TTester& tester, TTree& tree);
void CheckScopesAndExtremeNodes(TTester& tester, TTree& tree);
void CheckNodeFlagsAndRecordAggregates(TTester& tester, TTree& tree);
void CheckFilteredAndCategoryScopeAggregates(TTester& tester, TTree& tree);
void CheckAncestorsAndLevelAttributes(TTester& tester, TTree& tree);

// The expressions true at every node of the levels each names; the last differs over the join.
void CheckInvariants(TTester& tester, TTree& tree, bool useWhereJoin);

// Metrics of the base table on the tree and, through a join that doubles every record, on a second
// tree of the view; the view keeps that join as its table.
void CheckMetrics(TTester& tester, TTree& tree, TTable& table, TDashboardItemView& viewItem, TView& view);
// A records view sorted by a list-valued expression, then the view restored from saved with a filter,
// and restored again without its level that has no attribute.
void CheckSortAndFilter(TTester& tester, TTable& table, TDashboardItemView& viewItem, TView& view,
                        const TView& saved);

// The aggregates over records, allrecords and categoryscope.records, unfiltered and under one
// condition on A or bo1, each optimized into internal_optimized_agg and equal to its plain form.
void CheckOptimizedAggregates(TTester& tester, TTree& tree, TTableItem* nr1, TTableItem* nr2, TTableItem* bo1,
                              TTableItem* bo2, TTableItem* a, TTableItem* nrSorted);
// One aggregate: the exact optimized text built from the codes and items, and the same value as
// nooptimize of it at every node above the records level.
void CheckOptimizedAggregate(TTester& tester, TTree& tree, const std::string& expression, int32_t aggregator,
                             int32_t filter1, int32_t filter2, int32_t scope, int32_t valueType, TTableItem* value,
                             TTableItem* filter1Attribute, int32_t filter1Value, TTableItem* filter2Attribute,
                             int32_t filter2Value);
// With one filter at most; the second is none.
void CheckOptimizedAggregate(TTester& tester, TTree& tree, const std::string& expression, int32_t aggregator,
                             int32_t filter, int32_t scope, int32_t valueType, TTableItem* value,
                             TTableItem* filterAttribute, int32_t filterValue);

}  // namespace DudizezAzevoz::UTestTreeExpressions

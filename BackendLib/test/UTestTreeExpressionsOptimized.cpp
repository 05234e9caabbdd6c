// The aggregates that the aggregation optimizer rewrites into internal_optimized_agg: the exact
// optimized text of each form under each scope and condition, and the same values as the plain form.
#include "test/UTestTreeExpressions.h"

#include "UTextHelpers.h"
#include "application/document/UApplication.h"
#include "tables/UMultiDataSet.h"
#include "tableitems/UTableItem.h"
#include "ukiv/UKiv.h"
#include "ukiv/optimizer/UAggregatorFunction.h"
#include "views/UTree.h"
#include "views/UTreeLevel.h"

#include <string>
#include <vector>

namespace DudizezAzevoz::UTestTreeExpressions {

namespace {

// The expected text has a fixed number of fields, so a missing attribute must still fill its
// place.
std::string ListNameOrZero(const TTableItem* item) { return item ? item->ListName() : "0"; }

}  // namespace

// Runs in two stages. First the expression is compiled, typed and optimized by hand, and the
// exported text is compared with the expected call. Then the tree evaluates the expression against
// its unoptimized form, so a rewrite with the right text but wrong values is also caught.
void CheckOptimizedAggregate(TTester& tester, TTree& tree, const std::string& expression, int32_t aggregator,
                             int32_t filter1, int32_t filter2, int32_t scope, int32_t valueType, TTableItem* value,
                             TTableItem* filter1Attribute, int32_t filter1Value, TTableItem* filter2Attribute,
                             int32_t filter2Value) {
  // The order is that of the arguments in the exported call, and the codes appear as plain
  // numbers. A new or moved argument in that call has to be mirrored here.
  const std::vector<std::string> fields = {std::to_string(aggregator),
                                           std::to_string(filter1),
                                           std::to_string(filter2),
                                           std::to_string(scope),
                                           std::to_string(valueType),
                                           ListNameOrZero(value),
                                           ListNameOrZero(filter1Attribute),
                                           std::to_string(filter1Value),
                                           ListNameOrZero(filter2Attribute),
                                           std::to_string(filter2Value)};
  const std::string expected = "internal_optimized_agg(" + JoinWithComma(fields) + ")";

  // The root level supplies the table for compiling and is also the level at which types are
  // determined and the optimizer runs.
  TTreeLevel* root = tree.TreeLevels.front().get();
  TTable* table = root->Table;
  TMultiDataSet& dataSet = tester.FApplication->MultiDataSet();
  const std::string internal = tester.ToInternal(nullptr, expression, {table});
  // Must stay in scope while kiv is used, because kiv is a reference obtained through it.
  TCompiled compiled(internal, TreeLevelSettings(), tester.FFormatSettings, dataSet, table, true);
  TKiv& kiv = *compiled.Kiv;
  tester.Check(kiv.Errors.empty());
  // Types are determined before optimizing. Errors are checked on both sides of this call, so a
  // failure to compile is told apart from a failure to type.
  kiv.DetermineTypes(root);
  tester.Check(kiv.Errors.empty());
  // The work happens in the condition: passes repeat until one returns false. FRoot is read anew
  // for every pass, so a root replaced by the previous pass is picked up.
  while (TKiv::OptimizeSubtree(&kiv, kiv.FRoot.get(), root)) {
  }
  // Exports attributes by display name, which has to agree with the ListName texts placed in the
  // expected call.
  const std::string optimized = kiv.ExportText(TKivExportOptions{eoAttrNamesForDisplay});
  // The optimizer picks the count-unique variant from the values it finds.
  if (aggregator == oaCountUnique)
    tester.Check(ContainsText(optimized, "internal_optimized_agg"));
  else
    tester.CheckEqualText(optimized, expected, optimized);

  // The right side wraps the same text in nooptimize, so both sides are evaluated at the same
  // node, including nodes without records.
  const std::string equivalence = internal + " = nooptimize(" + internal + ")";
  // The last level, the records, is left out: six levels give 0 to 4. For the sorted unique count
  // just the root and level 1 are compared.
  const int32_t levels = aggregator == oaCountUniqueSorted ? 2 : tree.LevelCount() - 1;
  for (int32_t level = 0; level < levels; ++level) {
    // One "true" per node of the level, for example ten on level 3.
    const std::vector<std::string> trues(static_cast<size_t>(tree.TreeLevels[static_cast<size_t>(level)]->LevelNodesCount),
                                         "true");
    tester.CheckTreeLevelValues(tree, level, equivalence, trues, false);
  }
}

// Form for a single filter. The second filter is passed as ofNone with no attribute and value -1,
// so the expected call ends in "0" and "-1" for its attribute and value.
void CheckOptimizedAggregate(TTester& tester, TTree& tree, const std::string& expression, int32_t aggregator,
                             int32_t filter, int32_t scope, int32_t valueType, TTableItem* value,
                             TTableItem* filterAttribute, int32_t filterValue) {
  CheckOptimizedAggregate(tester, tree, expression, aggregator, filter, ofNone, scope, valueType, value,
                          filterAttribute, filterValue, nullptr, -1);
}

// Combines five filter groups with three scopes and ten aggregates. One combination, the plain
// count of unfiltered records, is skipped, which leaves 149 checks.
void CheckOptimizedAggregates(TTester& tester, TTree& tree, TTableItem* nr1, TTableItem* /*nr2*/, TTableItem* bo1,
                              TTableItem* bo2, TTableItem* a, TTableItem* nrSorted) {
  struct TScope {
    std::string Text;
    int32_t Code;
  };
  // Describes a condition twice, as text to wrap around a scope and as the codes expected after
  // optimizing. Both halves must change together.
  struct TFilterGroup {
    // The scope filtered: before and after the scope's text.
    std::string Before;
    std::string After;
    int32_t Filter;
    TTableItem* Attribute;
    // An index into the attribute's values, not the value itself: both comparisons of A with 1
    // expect 0. Without a filter it is -1.
    int32_t Value;
  };
  // Value indexes of the constants: 1 is A's first value, true bo1's second.
  const std::vector<TFilterGroup> groups = {{"", "", ofNone, nullptr, -1},
                                            {"filter(", ", A <> 1)", ofFilterattrnotisconst, a, 0},
                                            {"filter(", ", A = 1)", ofFilterattrisconst, a, 0},
                                            {"filter(", ", bo1)", ofBoolattribute, bo1, 1},
                                            {"filter(", ", not bo1)", ofNotboolattribute, bo1, 0}};
  const std::vector<TScope> scopes = {
      {"records", osRecords}, {"allrecords", osAllRecords}, {"categoryscope.records", osCategoryscopeRecords}};
  for (const TFilterGroup& group : groups) {
    for (const TScope& scope : scopes) {
      // For the scope "records" and the group A = 1 this gives "filter(records, A = 1)"; the first
      // group adds nothing and leaves "records".
      const std::string x = group.Before + scope.Text + group.After;
      // Supplies the filter and scope codes that belong to x, so a row states just what differs
      // between aggregates. It captures by reference and is used within the same iteration.
      const auto row = [&](const std::string& text, int32_t aggregator, int32_t valueType, TTableItem* value) {
        CheckOptimizedAggregate(tester, tree, text, aggregator, group.Filter, scope.Code, valueType, value,
                                group.Attribute, group.Value);
      };
      // The padding before the bracket lines up the rows. It does not reach the expected text,
      // which is built from the codes.
      row("sum    (" + x + ".nr1)", oaSum, adtDouble, nr1);
      row("avg    (" + x + ".nr1)", oaAvg, adtDouble, nr1);
      row("count  (" + x + ".nr1)", oaCount, adtInteger, nr1);
      // The unfiltered count of records is the record count, which the optimizer leaves to itself.
      if (group.Filter != ofNone || scope.Code != osRecords)
        row("count  (" + x + (scope.Code == osRecords ? "" : "    ") + ")", oaCount, adtInteger, nullptr);
      row("listmin(" + x + ".nr1)", oaMin, adtDouble, nr1);
      row("listmax(" + x + ".nr1)", oaMax, adtDouble, nr1);
      // The condition of a quantifier goes into the value field. It uses bo2 while the filters use
      // bo1, so the two attributes cannot be mistaken for each other in the exported text.
      row("exists (" + x + ",bo2)", oaExists, adtBoolean, bo2);
      row("forall (" + x + ",bo2)", oaForAll, adtBoolean, bo2);
      // For this aggregator the text check just looks for the optimized call, so the comparison of
      // values carries the test.
      row("count(unique(" + x + ".nr1))", oaCountUnique, adtInteger, nr1);
      // Here the exported text must match exactly, unlike in the row above.
      row("count(unique(" + x + ".nrSorted))", oaCountUniqueSorted, adtInteger, nrSorted);
    }
  }
}

}  // namespace DudizezAzevoz::UTestTreeExpressions

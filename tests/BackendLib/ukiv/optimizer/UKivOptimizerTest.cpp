#include "ukiv/optimizer/UKivOptimizer.h"

#include "SysUtils.h"
#include "fixtures/kiv/KivCaseRunner.h"
#include "fixtures/kiv/KivTableTesting.h"
#include "fixtures/kiv/KivTreeTesting.h"
#include "log/ULogging.h"
#include "model/UDependencyCallback.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "ukiv/UKivEvaluate.h"
#include "ukiv/UKivFunction.h"
#include "ukiv/optimizer/UAggregatorOptimizer.h"
#include "ukiv/values/UKivVar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace DudizezAzevoz;

namespace {

lu_test::KivOptions InTree() {
  lu_test::KivOptions options;
  options.Settings = lu_test::AnyResultInTree();
  return options;
}

// Orders (3 records): Amount, Name, Single (7 everywhere); Lines (2 records): Qty; Globals: G1 = 5.
class KivOptimizer : public lu_test::KivTableFixture {
 protected:
  TTable* Orders = nullptr;
  TTable* Lines = nullptr;

  void SetUp() override {
    KivTableFixture::SetUp();
    Orders = AddKivTable("Orders", {{"Amount", adtInteger, {"10", "20", ""}},
                                    {"Name", adtString, {"a", "b", ""}},
                                    {"Single", adtInteger, {"7", "7", "7"}}});
    Lines = AddKivTable("Lines", {{"Qty", adtInteger, {"3", "4"}}});
    lu_test::AddPlainAttribute(DataSet.GetGlobalTable(), "G1", adtInteger, {"5"});
  }
  void TearDown() override {
    TakeCollectedLogMessages();
    KivTableFixture::TearDown();
  }

  std::vector<TTable*> TablesOf(const lu_test::KivCase& c) {
    const std::vector<std::string> names = c.All("tables");
    if (names.empty()) return {Orders};
    return {DataSet.GetTableByName(names.front())};
  }
};

TEST_F(KivOptimizer, Cases) {
  lu_test::RunKivCaseFile(
      "KivOptimizer.cases", 30,
      [this](const lu_test::KivCase& c, const std::string& text) {
        auto kiv = Compile(text, TablesOf(c));
        const auto records = c.All("record");
        return EvaluateKiv(*kiv, records.empty() ? 0 : std::stoi(records.front()));
      },
      {"tables", "record"});
}

// A table's attribute with one value is still null at no node and refused outside the expression's
// tables: it is not folded into its value.
TEST_F(KivOptimizer, SingleValuedAttributeKeepsItsReference) {
  auto single = Compile("Single", {Orders});
  single->EvaluateAtNode(NullNode, false, &NoDependencyTracking);
  EXPECT_TRUE(single->Errors.empty());
  EXPECT_EQ(single->FEvalOut->Code, KivCodeNull);
  EXPECT_EQ(single->ExportText(ExportForDisplay), "Single");

  const std::string marker = std::string("\x1b" "A") + AttributeOf(Orders, "Single")->UID().ToString() + "\x1b" "A";
  auto elsewhere = Compile(marker + "Single", {Lines});
  const TKivEvaluation refused = EvaluateKiv(*elsewhere, 0);
  EXPECT_EQ(refused.Code, KivCodeError);
  EXPECT_EQ(refused.Messages, std::vector<std::string>{"Attribute in the wrong table/not found."});

  auto global = Compile("G1 + 1", {Orders});
  global->EvaluateAtNode(NullNode, false, &NoDependencyTracking);
  EXPECT_EQ(global->FEvalOut->ToStandardText(StandardFormatSettings), "6");
  EXPECT_EQ(global->ExportText(ExportForDisplay), "6");
}

// The rewrites of functions that cannot be typed yet, run as passes over the parsed tree until none
// changes it.
TEST_F(KivOptimizer, PassesOverUntypedScopes) {
  struct TRow {
    const char* Name;
    const char* Text;
    const char* Optimized;
  };
  const TRow rows[] = {
      {"count_of_records", "count(records) + 1", "recordcount + 1"},
      {"count_of_records_loses_its_filter", "count(records, 5)", "recordcount"},
      {"count_of_other_scope", "count(children)", "count(children)"},
      {"sum_over_parent", "sum(parent.records.x)", "parent . sum(records . x)"},
      {"sum_over_root", "sum(root.x)", "root . sum(x)"},
      {"parent_not_first", "sum(records.parent.x)", "sum((records . parent) . x)"},
      {"sort_with_constant_last", "sort(parent.records, x, true)", "parent . sort(records, x, true)"},
      {"sort_with_varying_last", "sort(parent.records, x, y)", "sort(parent . records, x, y)"},
      {"filter_true", "filter(parent.records, true)", "parent . records"},
      {"filter_condition", "filter(records, x)", "filter(records, x)"},
      {"activeperiodfilter", "activeperiodfilter(x)", "x"},
      {"nooptimize", "nooptimize(count(records))", "nooptimize(count(records))"},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    auto kiv = Compile(row.Text, {Orders}, InTree());
    ASSERT_TRUE(kiv->Errors.empty());
    for (int pass = 0; pass < 10 && TKiv::Optimizer()(kiv.get(), kiv->FRoot.get(), nullptr); ++pass) {
    }
    EXPECT_EQ(kiv->ExportText(ExportForDisplay), row.Optimized);
  }
}

// The count rewrites put their node in place of the old one, around the prepared nodes.
TEST_F(KivOptimizer, CountRewritesReplaceTheNode) {
  auto kiv = Compile("recordcount + count(records)", {Orders}, InTree());
  ASSERT_TRUE(kiv->Errors.empty());
  auto* plus = static_cast<TKivFunction*>(kiv->FRoot.get());
  std::vector<TKivExpressionPtr> prepared;
  prepared.push_back(std::move(static_cast<TKivFunction*>(plus->FParams[1].get())->FParams[0]));
  EXPECT_TRUE(ReplaceWithCount(plus->FParams[0].get(), std::move(prepared)));
  EXPECT_EQ(plus->FParams[0]->FParent, plus);
  EXPECT_EQ(kiv->ExportText(ExportForDisplay), "count(records) + count()");
  EXPECT_TRUE(ReplaceWithRecordCount(plus->FParams[1].get(), {}));
  EXPECT_EQ(kiv->ExportText(ExportForDisplay), "count(records) + recordcount");
  EXPECT_TRUE(OptimizeAggregator(plus->FParams[0].get()));
  EXPECT_EQ(kiv->ExportText(ExportForDisplay), "internal_optimized_agg(5, 0, 0, 1, 1, 0, 0, -1, 0, -1) + recordcount");
}

// A fold whose trial reports an error is tried again in later passes and fails again: the trial's
// marks on the constants are taken back, so a retry never folds the candidate into an error constant.
TEST_F(KivOptimizer, FailedFoldIsTriedAgainAndStaysUnfolded) {
  auto kiv = Compile("if(nooptimize(false), re_find('a', '('), true)", {Orders});
  const TKivEvaluation result = EvaluateKiv(*kiv, 0);
  ASSERT_TRUE(result.Evaluated);
  EXPECT_EQ(result.Value, "True");
  EXPECT_TRUE(result.Messages.empty());
  EXPECT_EQ(kiv->ExportText(ExportForDisplay), "if(nooptimize(false), re_find('a', '('), true)");
}

// Only an error of the trial stops a fold; a refused operation that only informs folds into its error
// value.
TEST_F(KivOptimizer, AFoldThatOnlyInformsIsMade) {
  auto kiv = Compile("optimizedto(7 div 0)", {Orders});
  const TKivEvaluation result = EvaluateKiv(*kiv, 0);
  ASSERT_TRUE(result.Evaluated);
  EXPECT_EQ(result.Value, "integer(ERROR)");
  auto power = Compile("(-8) ^ 0.5 + nooptimize(1)", {Orders});
  const TKivEvaluation refused = EvaluateKiv(*power, 0);
  EXPECT_EQ(power->ExportText(ExportForDisplay), "double(ERROR) + nooptimize(1)");
  EXPECT_EQ(refused.Code, KivCodeError);
  EXPECT_EQ(refused.Messages, std::vector<std::string>{"Power is not defined for x < 0 or non integer y."});
}

// The record counts follow the kind of tree: a fast chart tree counts its records, every other tree
// reads the node's record count.
class KivOptimizerInTrees : public lu_test::KivTreeFixture {
 protected:
  void SetUp() override {
    KivTreeFixture::SetUp();
    Region = Attribute("Region", {"a", "a", "b"});
  }
  TAttributePlain* Region = nullptr;
};

TEST_F(KivOptimizerInTrees, RecordCountsFollowTheKindOfTree) {
  MakeView({Region});
  Build();
  EXPECT_EQ(EvaluateAt("optimizedto(count(records))", {1, 0}), "text recordcount");
  EXPECT_EQ(EvaluateAt("optimizedto(recordcount)", {1, 0}), "text recordcount");
  Tree->MarkFastChartTree();
  // The count of records goes on to the aggregation optimizer, as one written so would.
  const std::string counted = "text internal_optimized_agg(5, 0, 0, 1, 1, 0, 0, -1, 0, -1)";
  EXPECT_EQ(EvaluateAt("optimizedto(recordcount)", {1, 0}), counted);
  EXPECT_EQ(EvaluateAt("optimizedto(count(records))", {1, 0}), counted);
  EXPECT_EQ(EvaluateAt("optimizedto(nooptimize(recordcount))", {1, 0}), "text nooptimize(recordcount)");
  EXPECT_EQ(EvaluateAt("recordcount", {1, 0}), "integer 2");
}

}  // namespace

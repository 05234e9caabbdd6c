/*
 * Compiles expression text into TKiv objects and reads their results as conditions or as text. The
 * dashboard helpers build on one another: EvaluateBooleanExpression calls CompileForDashboardItem,
 * which evaluates once for no record, so the answer can be read from the holder without a second
 * run. EvaluateKivText likewise compiles and hands over to EvaluateKiv. Errors gathered on the
 * object steer the flow: with a compile error, no evaluation is started.
 */
#include "ukiv/UKivEvaluate.h"

#include "SysUtils.h"
#include "log/ULogging.h"
#include "model/UDependencyCallback.h"
#include "model/UExpressionString.h"
#include "model/UKivContext.h"
#include "model/UModelReader.h"
#include "tables/UTable.h"
#include "ukiv/UKivFunction.h"
#include "ukiv/values/UKivVar.h"

#include <algorithm>
#include <numeric>

namespace DudizezAzevoz {

std::unique_ptr<TKiv> CompileExpression(const TExpressionString& expression, TTable* table,
                                        TDashboardItemOrSettings dashboardItem) {
  const std::vector<TTable*> tables{table};
  auto kiv = std::make_unique<TKiv>(expression, dashboardItem, &StandardFormatSettings,
                                    table != nullptr ? table->MultiDataSet : nullptr, &tables, nullptr, TExprOptions(),
                                    DefaultLoadSave());
  if (kiv->Errors.empty()) return kiv;
  // Searching backwards from position 0 tests for a prefix without scanning the rest. The literal
  // is in two pieces because the E would otherwise be read as another hex digit of the escape.
  if (!expression.IsEmpty() && expression.Text().rfind("\x1b" "Error", 0) != 0) {
    std::string texts;
    for (const std::string& text : MessageTextSet(kiv->Errors)) texts += (texts.empty() ? "" : ", ") + text;
    Log("Error: BUG: Unexpected errors in expression: " + texts + ".");
  }
  return nullptr;
}

std::unique_ptr<TKiv> CreateKivForDashboardItem(const TExpressionString& expression,
                                                const TDashboardItemOrSettings& dashboardItem,
                                                const TFormatSettings* formatSettings, TMultiDataSet* dataSet,
                                                const std::vector<TTable*>& tables,
                                                std::vector<TKivUserVariable>* userVariables, TExprOptions options) {
  return std::make_unique<TKiv>(expression, dashboardItem, formatSettings, dataSet, &tables,
                                userVariables, options, DefaultLoadSave());
}

std::unique_ptr<TKiv> CompileForDashboardItem(const TExpressionString& expression, TTable* table,
                                              const TDashboardItemOrSettings& dashboardItem,
                                              const TDependencyCallback* callback) {
  std::vector<TTable*> tables;
  if (table != nullptr) tables.push_back(table);
  auto kiv = CreateKivForDashboardItem(expression, dashboardItem, &StandardFormatSettings,
                                       table != nullptr ? table->MultiDataSet : nullptr, tables, nullptr, {});
  // The one node for no record lives with the compiled expression, which keeps its level: callers read
  // the result, and a scope in it points into that level. A chart item's level stands for its view.
  IModelReader* reader = table != nullptr ? table->ModelReader() : nullptr;
  if (dashboardItem.Item != nullptr && reader != nullptr)
    kiv->SetRecordLevelView(reader->KivContext().ViewSettingsOf(*dashboardItem.Item));
  // With compile errors the object is still returned, unevaluated, so a caller must look at Errors
  // before reading a result.
  if (kiv->Errors.empty())
    kiv->EvaluateForRecord(-1, false, callback != nullptr ? callback : &NoDependencyTracking,
                           TKivEvalFWFlags{ffLoopReset});
  return kiv;
}

bool EvaluateBooleanExpression(const TExpressionString& expression, TTable* table,
                               const TDashboardItemOrSettings& dashboardItem, const TDependencyCallback* callback) {
  const std::unique_ptr<TKiv> kiv = CompileForDashboardItem(expression, table, dashboardItem, callback);
  // The order matters: the tests before it guard the holder that AsBoolean is called on.
  return kiv->Errors.empty() && kiv->FCanEvaluate && kiv->FRoot && kiv->FRoot->FEvalOut &&
         kiv->FRoot->FEvalOut->AsBoolean(nullptr);
}

bool TKiv::EvaluateAsBoolean(TTreeMapNodeConst node, const TDependencyCallback* callback) {
  // Such a root is answered from the position alone: node 0 gives true, node 1 and later give
  // false.
  if (FRoot && FRoot->FIsFirstNodeInLevel) return node.NodeIndex == 0;
  // A blocked expression keeps the errors that block it and answers false on every call, never from
  // the holder of an earlier evaluation.
  if (!Errors.empty() || (FTypesDetermined && !FCanEvaluate)) return false;
  EvaluateAtNode(node, false, callback != nullptr ? callback : &NoDependencyTracking, TKivEvalFWFlags{ffLoopReset});
  if (!FCanEvaluate) return false;
  // Read before the reset. Clearing the errors afterwards keeps a failure at one node from making
  // later nodes answer false through the check at the top.
  const bool result = Errors.empty() && FRoot->FEvalOut && FRoot->FEvalOut->AsBoolean(nullptr);
  ResetEvalFlags(true);
  Errors.clear();
  return result;
}

bool ScopeValueEquals(TTreeMapNodeConst a, TTreeMapNodeConst b) {
  if (a == NullNode || b == NullNode) return false;
  const auto recordOf = [](TTreeMapNodeConst n) {
    // The answer is -1 for a node without a level, above the bottom level or with an index outside
    // it.
    const TTreeLevel* level = n.TreeLevel;
    if (level == nullptr || !level->IsBottom() || n.NodeIndex < 0 ||
        static_cast<uint64_t>(n.NodeIndex) >= level->NRecord.size())
      return -1;
    return level->NRecord[static_cast<uint64_t>(n.NodeIndex)].Index;
  };
  const int32_t ra = recordOf(a);
  const int32_t rb = recordOf(b);
  // Nodes of two different bottom levels are equal when both hold, say, record 7. If just one has
  // a record, level and index decide.
  if (ra >= 0 && rb >= 0) return ra == rb;
  return a.TreeLevel == b.TreeLevel && a.NodeIndex == b.NodeIndex;
}

// Keeps two rows of the distance table instead of all: previous[j] is the distance from the part
// of a read so far to the first j bytes of b. For "cat" and "cut" the last column goes 3, 2, 2, 1,
// so the distance is 1.
int32_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<int32_t> previous(b.size() + 1);
  std::vector<int32_t> current(b.size() + 1);
  std::iota(previous.begin(), previous.end(), 0);
  for (size_t i = 0; i < a.size(); ++i) {
    current[0] = static_cast<int32_t>(i + 1);
    for (size_t j = 0; j < b.size(); ++j) {
      const int32_t substitution = previous[j] + (a[i] == b[j] ? 0 : 1);
      current[j + 1] = std::min({previous[j + 1] + 1, current[j] + 1, substitution});
    }
    // The finished row becomes previous, which is why the answer is read from there. With an empty
    // a the starting row gives the length of b.
    std::swap(previous, current);
  }
  return previous[b.size()];
}

TKivEvaluation EvaluateKivText(const std::string& text, TMultiDataSet* dataSet, const std::vector<TTable*>& tables,
                               int32_t record, TExprOptions options) {
  const TExpressionStringSettings settings(eslBoth, ertAny, {}, genNoHTML);
  TKiv kiv(TExpressionString(settings, text), TDashboardItemOrSettings(), &StandardFormatSettings, dataSet, &tables,
           nullptr, options, DefaultLoadSave());
  return EvaluateKiv(kiv, record);
}

TKivEvaluation EvaluateKiv(TKiv& kiv, int32_t record) {
  TKivEvaluation result;
  if (kiv.Errors.empty()) kiv.EvaluateForRecord(record, false, &NoDependencyTracking);
  // Asked after the evaluation, since that is where the types are determined. Without a holder the
  // value, type and code keep their defaults.
  result.Evaluated = kiv.FTypesDetermined && kiv.FCanEvaluate;
  if (result.Evaluated && kiv.FEvalOut) {
    result.Value = kiv.FEvalOut->ToStandardText(StandardFormatSettings);
    result.Type = kiv.FEvalOut->TypeName();
    result.Code = kiv.FEvalOut->Code;
  }
  for (const TKivMessage& message : kiv.Errors) result.Messages.push_back(message.Text);
  for (const TKivMessage& message : kiv.GetMessages()) {
    // Leaves out texts already listed as errors, so that a message found in both lists is not
    // repeated.
    if (!kiv.Errors.Contains(message.Text)) result.Messages.push_back(message.Text);
  }
  return result;
}

}  // namespace DudizezAzevoz

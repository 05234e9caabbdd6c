#pragma once

// The helpers through which owners compile expressions and evaluate them as conditions, and a
// compiled and evaluated expression text in one call, for tests and tools.

#include "ukiv/UKiv.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace DudizezAzevoz {

class TMultiDataSet;
class TTable;
struct TDependencyCallback;

// The expression compiled for the table in the dashboard context; null when it has errors, which are
// logged as a bug unless the expression is empty or marked as broken while editing.
std::unique_ptr<TKiv> CompileExpression(const TExpressionString& expression, TTable* table,
                                        TDashboardItemOrSettings dashboardItem);
// The dashboard item's context carries the filters of its settings (TDashboardItemOrSettings::ForItem);
// nullptr is the context without an item.
std::unique_ptr<TKiv> CreateKivForDashboardItem(const TExpressionString& expression,
                                                const TDashboardItemOrSettings& dashboardItem,
                                                const TFormatSettings* formatSettings, TMultiDataSet* dataSet,
                                                const std::vector<TTable*>& tables,
                                                std::vector<TKivUserVariable>* userVariables, TExprOptions options);
// Compiled for the item over the table (may be null) and, without errors, evaluated once for no
// record, which determines its types and reports its dependencies to callback (may be null).
std::unique_ptr<TKiv> CompileForDashboardItem(const TExpressionString& expression, TTable* table,
                                              const TDashboardItemOrSettings& dashboardItem,
                                              const TDependencyCallback* callback);
// The expression as a condition of the item; false on any error.
bool EvaluateBooleanExpression(const TExpressionString& expression, TTable* table,
                               const TDashboardItemOrSettings& dashboardItem, const TDependencyCallback* callback);
// Two scope values stand for the same thing: the same record, or the same node of the same level.
// No node equals nothing, not even no node.
bool ScopeValueEquals(TTreeMapNodeConst a, TTreeMapNodeConst b);
// The Levenshtein distance of the two byte strings.
int32_t EditDistance(std::string_view a, std::string_view b);

struct TKivEvaluation {
  // No error at construction or type determination: the value below was evaluated (evaluation errors
  // are among the messages).
  bool Evaluated = false;
  // The result's standard text (special codes as "Unknown", "" for null, "Error", ...).
  std::string Value;
  // The result's type name as messages show it; empty without a result.
  std::string Type;
  int32_t Code = 0;
  // The errors, then the other messages of the expression, in their order.
  std::vector<std::string> Messages;
};

// Compiles text for the tables and evaluates it for the record (-1: for no record) under the
// standard format settings.
TKivEvaluation EvaluateKivText(const std::string& text, TMultiDataSet* dataSet = nullptr,
                               const std::vector<TTable*>& tables = {}, int32_t record = -1, TExprOptions options = {});
// The same for an expression compiled before; it is typed at its first evaluation.
TKivEvaluation EvaluateKiv(TKiv& kiv, int32_t record = -1);

}  // namespace DudizezAzevoz

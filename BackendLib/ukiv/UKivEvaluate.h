#pragma once

// A compiled and evaluated expression text in one call, for tests and tools.

#include "ukiv/UKiv.h"

#include <cstdint>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class TMultiDataSet;
class TTable;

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

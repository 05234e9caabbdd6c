#pragma once

// The operator rows of the Kiv language and the builders through which the parser creates nodes.

#include "ukiv/UKivTokens.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace DudizezAzevoz {

class TKivExpression;

using TKivExpressionPtr = std::unique_ptr<TKivExpression>;

// A parameter range without an upper limit ends at this.
inline constexpr int32_t KivNoParamLimit = 2147483647;

// The rows of a node class with parameters: its first rows in the function registry and in the two
// operator tables (-1 where it has none), and its parameter range.
struct TKivClassRows {
  int32_t FunctionIndex = -1;
  int32_t OperatorIndex = -1;
  int32_t PrefixIndex = -1;
  int32_t MinParams = 1;
  // KivNoParamLimit: any number.
  int32_t MaxParams = 1;

  constexpr bool InAnyRow() const { return FunctionIndex >= 0 || OperatorIndex >= 0 || PrefixIndex >= 0; }
};

// The description of a node class with parameters: its rows and its canonical name.
struct TKivFuncInfo : TKivClassRows {
  std::string Name;
};

// Describes a node class without creating a node.
using TKivGetFuncInfo = std::function<TKivFuncInfo()>;
// Builds and constructs a node from one token slice per operand; operator syntax is true for operator rows.
using TKivCreateFunc =
    std::function<TKivExpressionPtr(TKivExpression* parent, std::vector<TKivTokens>& operands, bool operatorSyntax)>;

// The node class behind a registry or operator row: its identity (the class name, compared exactly),
// its description and its factory. MakeFuncDescriptor (ukiv/UKivFunction.h) fills one for a class.
struct TKivFuncDescriptor {
  std::string_view Type;
  TKivGetFuncInfo GetFuncInfo;
  TKivCreateFunc CreateFunc;
  bool IsTable = false;
};

// One operator: its token, its node class and its priority (the parser splits at the lowest).
struct TKivOperatorEntry {
  int32_t Token = mtUndefined;
  TKivFuncDescriptor Descriptor;
  int32_t Priority = 0;
  // A run of this operator becomes one node over all its operands: "and" and "or", whose nodes take any
  // number of operands and whose grouping cannot be told apart.
  bool FlatChain = false;

  bool Empty() const { return Token == mtUndefined; }
};

// One operator row as data (ukiv/UKivOperators.def): the node class by name and its parameter range.
struct TKivOperatorRow {
  int32_t Token;
  std::string_view ClassName;
  int32_t Priority;
  bool IsTable;
  bool FlatChain;
  int32_t MinParams;
  int32_t MaxParams;
};

inline constexpr TKivOperatorRow KivBinaryOperatorRows[] = {
#define KIV_BINARY_OPERATOR(token, nodeClass, priority, isTable, flatChain, minParams, maxParams) \
  {token, #nodeClass, priority, isTable, flatChain, minParams, maxParams},
#include "ukiv/UKivOperators.def"
};
inline constexpr TKivOperatorRow KivPrefixOperatorRows[] = {
#define KIV_PREFIX_OPERATOR(token, nodeClass, priority, minParams, maxParams) \
  {token, #nodeClass, priority, false, false, minParams, maxParams},
#include "ukiv/UKivOperators.def"
};

// The first row of a node class in rows, -1 when none; usable in constant expressions.
template <size_t N>
constexpr int32_t KivOperatorRowOfClass(const TKivOperatorRow (&rows)[N], std::string_view className) {
  for (size_t i = 0; i < N; ++i) {
    if (rows[i].ClassName == className) return static_cast<int32_t>(i);
  }
  return -1;
}

// The 31 binary rows and the 3 prefix rows of the data above, with their node classes. Empty until the
// start-up (KivStartUp, ukiv/UKivRegistry.h) builds them and binds their node classes.
extern std::vector<TKivOperatorEntry> BinaryOperators;
extern std::vector<TKivOperatorEntry> PrefixOperators;
// The rows from their data, without node classes; the first step of the start-up.
void BuildOperatorTables();
// The first row of the table whose node class is exactly type; -1 when none.
int32_t FindOperatorRow(const std::vector<TKivOperatorEntry>& table, std::string_view type);
// The first BinaryOperators row of the node class; null when it has none.
const TKivOperatorEntry* FindOperatorEntry(std::string_view type);

// Where a slice splits: at most one of the two rows is filled. A flat chain lists the slice index of every
// operator token of the run; otherwise Chain holds Index alone.
struct TKivSplitChoice {
  TKivOperatorEntry Binary;
  TKivOperatorEntry Prefix;
  int32_t Index = 0;
  std::vector<int32_t> Chain;
};

// Builders of the nodes that a single item becomes: constants, references, variables, lists, leaf tables
// and function calls. The node classes install theirs; an item whose builder is missing throws
// std::bad_function_call, as an operator row without a factory does.
struct TKivItemBuilders {
  // constantRow: the row of KIVConstants, or -1 for literals and "null"/"error".
  std::function<TKivExpressionPtr(TKivExpression* parent, TKivTokens& slice, int32_t constantRow)> Constant;
  std::function<TKivExpressionPtr(TKivExpression* parent, TKivTokens& slice)> ItemReference;
  std::function<TKivExpressionPtr(TKivExpression* parent, TKivTokens& slice)> Reference;
  std::function<TKivExpressionPtr(TKivExpression* parent, int32_t variableIndex)> SpecialVariable;
  std::function<TKivExpressionPtr(TKivExpression* parent, const std::string& name)> UserVariable;
  std::function<TKivExpressionPtr(TKivExpression* parent, std::vector<TKivTokens>& arguments)> List;
  std::function<TKivExpressionPtr(TKivExpression* parent, TKivTokens& slice)> LeafTable;
  std::function<TKivExpressionPtr(TKivExpression* parent, int32_t functionIndex, std::vector<TKivTokens>& arguments)>
      Function;
};
extern TKivItemBuilders KivItemBuilders;

// Deeper nesting is refused with "Expression is nested too deeply.", so that every walk over a tree (typing,
// evaluation, export, destruction) stays within the stack.
inline constexpr int32_t KivMaxNestingDepth = 1000;

}  // namespace DudizezAzevoz

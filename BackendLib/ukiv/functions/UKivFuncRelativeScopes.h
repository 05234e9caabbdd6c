#pragma once

// The scopes that name nodes relative to the evaluation node: the lists children, descendants,
// wholelevel, categoryscope, records and allrecords, and the single nodes parent, ancestor, prev,
// next, previnlevel, nextinlevel, firstchild, lastchild, child, current and root. They read the level
// tree and never change it.

#include "model/UExpressionString.h"
#include "ukiv/UKivFunction.h"
#include "ukiv/functions/UKivFuncScopes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class TTable;
class TTableItem;

// The bits of TKivAvailableScopes that the scopes need.
constexpr int32_t KivScopeBit(TKivAvailableScopesDef scope) { return 1 << static_cast<int32_t>(scope); }
inline constexpr int32_t KivTreePartial = KivScopeBit(ssTreePartial);
inline constexpr int32_t KivTreePartialAndComplete = KivScopeBit(ssTreePartial) | KivScopeBit(ssTreeComplete);

// The base of the scopes that give one node found from the evaluation node alone. A class names the
// scopes it needs, the level of its nodes and the step from the evaluation node.
class TKivFuncScalarScopeBase : public TKivNoParamFunc {
 public:
  using TKivNoParamFunc::TKivNoParamFunc;
  void Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) override;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;

 protected:
  // Bits of TKivAvailableScopes, and the message when one is missing (empty: the common one).
  virtual int32_t NeededScopes() const = 0;
  virtual std::string ScopeMessage() const { return {}; }
  virtual bool ChecksNode() const { return true; }
  // The level of the nodes the scope gives at level; the same level unless a class says otherwise.
  virtual const TTreeLevel* LevelOf(const TTreeLevel* level) const { return level; }
  // Sets the result holder for the evaluation node.
  virtual void Step(TTreeMapNodeConst node) = 0;
  void SetNode(TTreeMapNodeConst node, int32_t code);
};

class TKivFunc_COS_Parent : public TKivFuncScalarScopeBase {
  KIV_FUNCTION_CLASS(TKivFunc_COS_Parent)
  using TKivFuncScalarScopeBase::TKivFuncScalarScopeBase;

 protected:
  int32_t NeededScopes() const override { return KivTreePartialAndComplete; }
  const TTreeLevel* LevelOf(const TTreeLevel* level) const override;
  void Step(TTreeMapNodeConst node) override;
};

// The previous sibling under the same parent; empty at the first child.
class TKivFunc_COS_Prev : public TKivFuncScalarScopeBase {
  KIV_FUNCTION_CLASS(TKivFunc_COS_Prev)
  using TKivFuncScalarScopeBase::TKivFuncScalarScopeBase;

 protected:
  int32_t NeededScopes() const override { return KivTreePartial; }
  void Step(TTreeMapNodeConst node) override;
};

class TKivFunc_COS_Next : public TKivFuncScalarScopeBase {
  KIV_FUNCTION_CLASS(TKivFunc_COS_Next)
  using TKivFuncScalarScopeBase::TKivFuncScalarScopeBase;

 protected:
  int32_t NeededScopes() const override { return KivTreePartial; }
  std::string ScopeMessage() const override { return "Use of \"Next\" scope not allowed here."; }
  void Step(TTreeMapNodeConst node) override;
};

// The previous node of the whole level, which may belong to another parent.
class TKivFunc_COS_PrevInLevel : public TKivFuncScalarScopeBase {
  KIV_FUNCTION_CLASS(TKivFunc_COS_PrevInLevel)
  using TKivFuncScalarScopeBase::TKivFuncScalarScopeBase;

 protected:
  int32_t NeededScopes() const override { return KivTreePartialAndComplete; }
  void Step(TTreeMapNodeConst node) override;
};

class TKivFunc_COS_NextInLevel : public TKivFuncScalarScopeBase {
  KIV_FUNCTION_CLASS(TKivFunc_COS_NextInLevel)
  using TKivFuncScalarScopeBase::TKivFuncScalarScopeBase;

 protected:
  int32_t NeededScopes() const override { return KivTreePartial; }
  void Step(TTreeMapNodeConst node) override;
};

// The first child; the error value for a node without children.
class TKivFunc_COS_FirstChild : public TKivFuncScalarScopeBase {
  KIV_FUNCTION_CLASS(TKivFunc_COS_FirstChild)
  using TKivFuncScalarScopeBase::TKivFuncScalarScopeBase;

 protected:
  int32_t NeededScopes() const override { return KivTreePartial; }
  const TTreeLevel* LevelOf(const TTreeLevel* level) const override;
  void Step(TTreeMapNodeConst node) override;
};

class TKivFunc_COS_LastChild : public TKivFuncScalarScopeBase {
  KIV_FUNCTION_CLASS(TKivFunc_COS_LastChild)
  using TKivFuncScalarScopeBase::TKivFuncScalarScopeBase;

 protected:
  int32_t NeededScopes() const override { return KivTreePartialAndComplete; }
  const TTreeLevel* LevelOf(const TTreeLevel* level) const override;
  void Step(TTreeMapNodeConst node) override;
};

class TKivFunc_COS_Current : public TKivFuncScalarScopeBase {
  KIV_FUNCTION_CLASS(TKivFunc_COS_Current)
  using TKivFuncScalarScopeBase::TKivFuncScalarScopeBase;

 protected:
  int32_t NeededScopes() const override { return KivScopeBit(ssScope); }
  std::string ScopeMessage() const override { return "Use of the \"scope\" scope not allowed here."; }
  bool ChecksNode() const override { return false; }
  void Step(TTreeMapNodeConst node) override;
};

// Node 0 of the topmost level.
class TKivFunc_COS_Root : public TKivFuncScalarScopeBase {
  KIV_FUNCTION_CLASS(TKivFunc_COS_Root)
  using TKivFuncScalarScopeBase::TKivFuncScalarScopeBase;

 protected:
  int32_t NeededScopes() const override { return 0; }
  const TTreeLevel* LevelOf(const TTreeLevel* level) const override;
  void Step(TTreeMapNodeConst node) override;
};

// The ancestor on the level whose attribute has the base item of the argument.
class TKivFunc_COS_Ancestor : public TKivFunction {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_COS_Ancestor)
  using TKivFunction::TKivFunction;
  void Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) override;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;

  const TTreeLevel* FTargetLevel = nullptr;
};

// The child whose label is the argument's text; a list of labels gives a list of children.
class TKivFunc_COS_Child : public TKivFunction {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_COS_Child)
  using TKivFunction::TKivFunction;
  void Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) override;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
};

// The lists that need the whole tree: children, wholelevel and categoryscope.
class TKivFuncCompleteTreeListBase : public TKivFuncSetScopeBase {
 public:
  using TKivFuncSetScopeBase::TKivFuncSetScopeBase;
  void Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) override;
};

class TKivFunc_COS_Children : public TKivFuncCompleteTreeListBase, public TKivFuncScopeOutNoParamBase {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_COS_Children)
  using TKivFuncCompleteTreeListBase::TKivFuncCompleteTreeListBase;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  bool NextNode(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;

  int32_t FChild = 0;
};

// The descendants of the node on the level of the argument's attribute, in level order.
class TKivFunc_COS_Descendants : public TKivFuncSetScopeBase {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_COS_Descendants)
  using TKivFuncSetScopeBase::TKivFuncSetScopeBase;
  void Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) override;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  bool NextNode(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;

  const TTreeLevel* FTargetLevel = nullptr;
  TTreeMapNodeConst FCursor;
};

class TKivFunc_COS_WholeLevel : public TKivFuncCompleteTreeListBase, public TKivFuncScopeOutNoParamBase {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_COS_WholeLevel)
  using TKivFuncCompleteTreeListBase::TKivFuncCompleteTreeListBase;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  bool NextNode(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;

  TTreeMapNodeConst FCursor;
};

// The nodes of the node's level that have the node's category, in index order.
class TKivFunc_COS_CategoryScope : public TKivFuncCompleteTreeListBase, public TKivFuncScopeOutNoParamBase {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_COS_CategoryScope)
  using TKivFuncCompleteTreeListBase::TKivFuncCompleteTreeListBase;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  bool NextNode(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;

  TTreeMapNodeConst FCursor;
  int32_t FCategory = 0;
};

// The records of the node: its range on the records level, or on a fast chart tree, which has no
// record nodes, the records of its category from the table.
class TKivFunc_COS_Records : public TKivFuncSetScopeBase, public TKivFuncScopeOutNoParamBase {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_COS_Records)
  using TKivFuncSetScopeBase::TKivFuncSetScopeBase;
  void Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) override;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  bool NextNode(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;

  TTreeMapNodeConst FCursor;
  int32_t FLastIndex = -1;
  // Fast chart trees: the visible records per category value index + 4, built on first use.
  std::vector<std::vector<int32_t>> FCategoryRecords;
  bool FCategoryRecordsBuilt = false;
  const std::vector<int32_t>* FList = nullptr;
  int32_t FPosition = -1;

 private:
  bool NextInRange(TTreeMapNodeConst node, TKivEvalFWFlags flags);
  bool NextOfCategory(TTreeMapNodeConst node, TKivEvalFWFlags flags);
  void BuildCategoryRecords(const TTreeLevel& level);
};

// Every record of a table: the table named in its argument (T.x names T), else the expression's first.
class TKivFunc_COS_AllRecords : public TKivNoParamFunc {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_COS_AllRecords)
  using TKivNoParamFunc::TKivNoParamFunc;
  void Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) override;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;

  std::string FTableName;
  TTable* FTable = nullptr;
  int32_t FPosition = 0;
};

}  // namespace DudizezAzevoz

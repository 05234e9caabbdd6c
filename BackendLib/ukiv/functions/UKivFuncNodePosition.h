#pragma once

// Where the evaluation node stands in the level tree: first or last among its siblings or on its
// level, its index, its level's depth and its record number; the node of a scope with the largest or
// smallest value; and whether a record is the first with its combination of values.

#include "ukiv/UKivFunction.h"

#include <cstddef>
#include <cstdint>
#include <unordered_set>
#include <vector>

namespace DudizezAzevoz {

class TTableItem;

// isfirstnode and islastnode: with a depth argument the node's ancestors up to that depth must be
// first (last) children too.
class TKivFuncSiblingPositionBase : public TKivFunction {
 public:
  using TKivFunction::TKivFunction;
  void Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) override;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;

 protected:
  // Whether the node is at the end of its parent's children that the class asks for; true on the root level.
  virtual bool AtEnd(TTreeMapNodeConst node) const = 0;
};

class TKivFunc_IsFirstNode : public TKivFuncSiblingPositionBase {
  KIV_FUNCTION_CLASS(TKivFunc_IsFirstNode)
  using TKivFuncSiblingPositionBase::TKivFuncSiblingPositionBase;

 protected:
  bool AtEnd(TTreeMapNodeConst node) const override;
};

class TKivFunc_IsLastNode : public TKivFuncSiblingPositionBase {
  KIV_FUNCTION_CLASS(TKivFunc_IsLastNode)
  using TKivFuncSiblingPositionBase::TKivFuncSiblingPositionBase;

 protected:
  bool AtEnd(TTreeMapNodeConst node) const override;
};

// The parameterless questions about the node's place; a class names its scopes, its result kind and
// its answer.
class TKivFuncNodePlaceBase : public TKivNoParamFunc {
 public:
  using TKivNoParamFunc::TKivNoParamFunc;
  void Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) override;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  // The null node gives an empty value, unless the class answers there too.
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;

 protected:
  // Bits of TKivAvailableScopes.
  virtual int32_t NeededScopes() const = 0;
  virtual bool IsBooleanResult() const { return true; }
  // Whether Answer also takes the null node (its index -1 and no level).
  virtual bool AnswersAtNullNode() const { return false; }
  virtual int64_t Answer(TTreeMapNodeConst node) const = 0;
};

class TKivFunc_IsFirstNodeInLevel : public TKivFuncNodePlaceBase {
  KIV_FUNCTION_CLASS(TKivFunc_IsFirstNodeInLevel)

 public:
  // Marked, so that a compiled expression that is only this call answers from the node index alone.
  explicit TKivFunc_IsFirstNodeInLevel(TKivExpression* parent) : TKivFuncNodePlaceBase(parent) {
    FIsFirstNodeInLevel = true;
  }

 protected:
  int32_t NeededScopes() const override;
  bool AnswersAtNullNode() const override { return true; }
  int64_t Answer(TTreeMapNodeConst node) const override;
};

class TKivFunc_IsLastNodeInLevel : public TKivFuncNodePlaceBase {
  KIV_FUNCTION_CLASS(TKivFunc_IsLastNodeInLevel)
  using TKivFuncNodePlaceBase::TKivFuncNodePlaceBase;

 protected:
  int32_t NeededScopes() const override;
  bool AnswersAtNullNode() const override { return true; }
  int64_t Answer(TTreeMapNodeConst node) const override;
};

// The index among the siblings; 0 on the root level.
class TKivFunc_NodeIndex : public TKivFuncNodePlaceBase {
  KIV_FUNCTION_CLASS(TKivFunc_NodeIndex)
  using TKivFuncNodePlaceBase::TKivFuncNodePlaceBase;

 protected:
  int32_t NeededScopes() const override { return 0; }
  bool IsBooleanResult() const override { return false; }
  int64_t Answer(TTreeMapNodeConst node) const override;
};

class TKivFunc_NodeIndexInLevel : public TKivFuncNodePlaceBase {
  KIV_FUNCTION_CLASS(TKivFunc_NodeIndexInLevel)
  using TKivFuncNodePlaceBase::TKivFuncNodePlaceBase;

 protected:
  int32_t NeededScopes() const override;
  bool IsBooleanResult() const override { return false; }
  bool AnswersAtNullNode() const override { return true; }
  int64_t Answer(TTreeMapNodeConst node) const override { return node.NodeIndex; }
};

// The depth of the level, fixed when the expression is typed there.
class TKivFunc_LevelIndex : public TKivNoParamFunc {
  KIV_FUNCTION_CLASS(TKivFunc_LevelIndex)
  using TKivNoParamFunc::TKivNoParamFunc;
  TKivConstness Constness() const override { return mcAlways; }
  void Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) override;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst, TKivEvalFWFlags) override {}
};

// The record number of a node of the tiles level; the error value elsewhere.
class TKivFunc_RowNumber : public TKivNoParamFunc {
  KIV_FUNCTION_CLASS(TKivFunc_RowNumber)
  using TKivNoParamFunc::TKivNoParamFunc;
  void Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) override;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
};

// The node of the scope whose value is the largest (maxnode) or smallest (minnode); ties keep the
// earlier node, an empty scope gives an empty value.
class TKivFunc_MaxNode : public TKivTwoParamFunc {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_MaxNode)
  using TKivTwoParamFunc::TKivTwoParamFunc;

  bool FIsMax = true;

  // The answer is the node found, whatever special code the value had at the last node visited;
  // passing that code on would be a plainly wrong result.
  bool HandlesSpecialValues() const override { return true; }
  bool ParamAcceptsList(int32_t index) const override { return index == 0; }
  void Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) override;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
};

class TKivFunc_MinNode : public TKivFunc_MaxNode {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_MinNode)
  explicit TKivFunc_MinNode(TKivExpression* parent) : TKivFunc_MaxNode(parent) { FIsMax = false; }
};

// True for the first record of a pass with its combination of the attributes' values.
class TKivFunc_IsFirstUnique : public TKivFunction {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_IsFirstUnique)
  using TKivFunction::TKivFunction;

  // The value indexes of one record, one per argument, hashed as h * 65599 + entry.
  struct TKeyHash {
    size_t operator()(const std::vector<int32_t>& key) const;
  };
  // The set keeps room for this many keys after each reset.
  static constexpr size_t ReservedKeys = 1024;

  std::vector<TTableItem*> FAttributes;
  std::vector<int32_t> FKey;
  std::unordered_set<std::vector<int32_t>, TKeyHash> FSeen;

  void Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) override;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Reset(int32_t pass) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;

 private:
  // The record whose values the argument reads; -1 when there is none (reported).
  int32_t RecordOf(const TTableItem& attribute, TTreeMapNodeConst node);
};

}  // namespace DudizezAzevoz

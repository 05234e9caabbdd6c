#pragma once

// What labels, hints and layout expressions ask the tree about the node being drawn: its rectangles,
// the attributes of its level and their names, data types and UIDs, the level's sort settings, and
// the display name of an attribute given by UID. The answers about the level are fixed when the
// expression is typed there.

#include "ukiv/UKivFunction.h"

#include <string>
#include <vector>

namespace DudizezAzevoz {

// internal_nodeinfo: a number about the node by a property name, in any letter case.
class TKivFunc_NodeInfo : public TKivFunction {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_NodeInfo)
  using TKivFunction::TKivFunction;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  // An unknown property is an error of the argument; the sizes that are gone give the error value and
  // one warning per node.
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
};

// internal_nodeinfostr: a text about the node's level by a property name, in any letter case.
class TKivFunc_NodeInfoStr : public TKivFunction {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_NodeInfoStr)
  using TKivFunction::TKivFunction;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
};

// The base of the answers fixed per level: computed by Answer when the expression is typed, nothing
// done at evaluation. Without a level (or without the settings a class needs) the answer is the error
// "Function <name> needs a tree to work.".
class TKivFuncLevelAnswerBase : public TKivNoParamFunc {
 public:
  using TKivNoParamFunc::TKivNoParamFunc;
  TKivConstness Constness() const override { return mcAlways; }
  void Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) override;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst, TKivEvalFWFlags) override {}

 protected:
  virtual bool NeedsTreeComplete() const { return false; }
  virtual bool NeedsSettings() const { return false; }
  virtual bool IsBooleanResult() const { return false; }
  // Fills the result holder for the level, which is there (and has settings when the class needs them).
  virtual void Answer(const TTreeLevel& level) = 0;
  void NeedsTree();
};

// The translated display name of the level's attribute: a switch shows its current target, a binned
// attribute its source.
class TKivFunc_LevelAttributeName : public TKivFuncLevelAnswerBase {
  KIV_FUNCTION_CLASS(TKivFunc_LevelAttributeName)
  using TKivFuncLevelAnswerBase::TKivFuncLevelAnswerBase;

 protected:
  bool NeedsTreeComplete() const override { return true; }
  void Answer(const TTreeLevel& level) override;
};

// The name of the value kind of the level's attribute; empty on a level without attribute.
class TKivFunc_LevelAttributeDataType : public TKivFuncLevelAnswerBase {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_LevelAttributeDataType)
  using TKivFuncLevelAnswerBase::TKivFuncLevelAnswerBase;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;

  bool FHasAttribute = false;

 protected:
  bool NeedsTreeComplete() const override { return true; }
  void Answer(const TTreeLevel& level) override;
};

// The marked UID text (ESC "A" UID ESC "A") of the level's attribute, a switch resolved to its target.
class TKivFunc_levelattributeuid : public TKivFuncLevelAnswerBase {
  KIV_FUNCTION_CLASS(TKivFunc_levelattributeuid)
  using TKivFuncLevelAnswerBase::TKivFuncLevelAnswerBase;

 protected:
  void Answer(const TTreeLevel& level) override;
};

// The header the view is currently sorted by.
class TKivFunc_SortState : public TKivFuncLevelAnswerBase {
  KIV_FUNCTION_CLASS(TKivFunc_SortState)
  using TKivFuncLevelAnswerBase::TKivFuncLevelAnswerBase;

 protected:
  bool NeedsSettings() const override { return true; }
  void Answer(const TTreeLevel& level) override;
};

// Whether the view is currently sorted ascending.
class TKivFunc_SortOrder : public TKivFuncLevelAnswerBase {
  KIV_FUNCTION_CLASS(TKivFunc_SortOrder)
  using TKivFuncLevelAnswerBase::TKivFuncLevelAnswerBase;

 protected:
  bool NeedsSettings() const override { return true; }
  bool IsBooleanResult() const override { return true; }
  void Answer(const TTreeLevel& level) override;
};

// The translated display name of the attribute that a marked UID text names.
class TKivFunc_DisplayName : public TKivConstnessFunc {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_DisplayName)
  using TKivConstnessFunc::TKivConstnessFunc;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  // A text that is no attribute UID is an error with the reason.
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
};

// The item's display name in the end user's language: through the core's translator with the
// application's locale item, which becomes a dependency of the expression; without an application or
// a core the name as it is.
std::string TranslatedDisplayName(TKivExpression& node, const TTableItem& item);

// The attribute that a level attribute of value pairs stands for, the pairs then a dependency of the
// node; only one of the pairs' own table, or of a table whose attributes any table may read, else
// null. Any other attribute stands for itself.
TTableItem* StoodForAttribute(TKivExpression& node, TTableItem& pairs);

}  // namespace DudizezAzevoz

#pragma once

// Functions over the dashboard's controls: their selection, labels, ranges and selected values, the
// records they let pass over the join path, and the references of an item to itself.

#include "ukiv/UKivFunction.h"
#include "ukiv/values/UKivVar.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class IKivContext;

// The application's answers for the node's expression; none outside an application.
IKivContext* KivContextOf(const TKivExpression& node);

// Marks parameter 1 as a reference, so that it is not read as a value: a node that stands for an
// item is accepted, anything else reported.
void MarkControlParam(TKivFunction& function);

// The base of the functions whose parameter 1 names a control.
class TKivFunc_FilterSelectionFunction : public TKivFunction {
 public:
  using TKivFunction::TKivFunction;
  bool HandlesSpecialValues() const override { return true; }
  TKivConstness Constness() const override { return mcAlways; }
  void Reset(int32_t pass) override;
  // The parameters, then the control lookup.
  void DetermineTypesImpl(const TTreeLevel* level) override;

  // The control found at type determination; not owned.
  TTableItem* FControl = nullptr;

 protected:
  // The control lookup alone; reports why no control was found on parameter 1.
  void LookupControl();
  // The control of the kind, else none.
  bool ControlIs(int kind) const;
  // Reports the missing control: type determination has said why.
  bool RequireControl(bool withPeriod = true) const;
  // Parameter 2 of a value test fits the control: a date for a period, a number for a range.
  void CheckValueParam();
};

// A value test over a control: a boolean, false until evaluated.
class TKivFunc_FilterSelectionValueFunction : public TKivFunc_FilterSelectionFunction {
 public:
  using TKivFunc_FilterSelectionFunction::TKivFunc_FilterSelectionFunction;
  void DetermineTypesImpl(const TTreeLevel* level) override;
};

class TKivFunc_HasAnySelectedValue : public TKivFunc_FilterSelectionFunction {
  KIV_FUNCTION_CLASS(TKivFunc_HasAnySelectedValue)
  using TKivFunc_FilterSelectionFunction::TKivFunc_FilterSelectionFunction;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
};

class TKivFunc_SelectedLabels : public TKivFunc_FilterSelectionFunction {
  KIV_FUNCTION_CLASS(TKivFunc_SelectedLabels)
  using TKivFunc_FilterSelectionFunction::TKivFunc_FilterSelectionFunction;
  void Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) override;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;

 private:
  int32_t FIndex = 0;
  std::vector<std::string> FLabels;
};

// Whether the record of the node passes the control's selection, over the join path from the
// expression's table to the control's: 0 linked to a selected record, 1 only to others, 2 to none.
class TKivFunc_FilteredBy : public TKivFunc_FilterSelectionFunction {
  KIV_FUNCTION_CLASS(TKivFunc_FilteredBy)
  using TKivFunc_FilterSelectionFunction::TKivFunc_FilterSelectionFunction;
  TKivConstness Constness() const override { return mcNever; }
  void Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) override;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;

  std::vector<int16_t> FRecordStates;

  // The answers of the records from first on, count of them, into out (1 passes, else 0): what
  // Evaluate gives at each record's node with the states of the last evaluation. False, with nothing
  // written, when those states do not answer the control's current selection (or there is no control):
  // an evaluation must build them first.
  bool AnswersOfRecords(int32_t first, int32_t count, int32_t* out) const;

 private:
  void BuildRecordStates();
  bool StatesAreCurrent() const;

  // The control's selection the states were built from: a new one builds them again.
  uint64_t FBuiltSelection = 0;
  bool FEmptySelected = false;
};

class TKivFunc_SelectedBeginRange : public TKivFunc_FilterSelectionFunction {
  KIV_FUNCTION_CLASS(TKivFunc_SelectedBeginRange)
  using TKivFunc_FilterSelectionFunction::TKivFunc_FilterSelectionFunction;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;

 protected:
  void EvaluateBound(bool maximum);
};

class TKivFunc_SelectedEndRange : public TKivFunc_SelectedBeginRange {
  KIV_FUNCTION_CLASS(TKivFunc_SelectedEndRange)
  using TKivFunc_SelectedBeginRange::TKivFunc_SelectedBeginRange;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
};

class TKivFunc_InSelectedRange : public TKivFunc_FilterSelectionValueFunction {
  KIV_FUNCTION_CLASS(TKivFunc_InSelectedRange)
  using TKivFunc_FilterSelectionValueFunction::TKivFunc_FilterSelectionValueFunction;
  TKivConstness Constness() const override { return mcConstArgs; }
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
};

// The selected values of a control, by its kind: a text, a boolean, a date, or a list of values.
class TKivFunc_Selected : public TKivFunction {
  KIV_FUNCTION_CLASS(TKivFunc_Selected)
  using TKivFunction::TKivFunction;
  TKivConstness Constness() const override { return mcAlways; }
  void Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) override;
  void Reset(int32_t pass) override;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;

  bool FAcceptsList = false;
  bool FIsUIDs = false;
  int32_t FIndex = -1;
  TKivVarPtr FHolder = CreateVar(varString);
  bool FHasNext = false;
  TTableItem* FReference = nullptr;
  TTableItem* FControl = nullptr;
  // The control's kind (a TKivControlKind) stands for casts of the control and of its end-user state:
  // the engine knows the control classes only through its model context.
  int FKind = 0;

 private:
  // Puts the next value into FHolder; false when there is none.
  bool Fetch(bool first);
};

// The selected attributes of an attribute selector as marked UID texts.
class TKivFunc_SelectedUIDs : public TKivFunc_Selected {
  KIV_FUNCTION_CLASS(TKivFunc_SelectedUIDs)
  using TKivFunc_Selected::TKivFunc_Selected;
};

// The control whose expression is compiled, as a reference for the control functions.
class TKivFunc_SelfControl : public TKivNoParamFunc, public IAttributeRef {
  KIV_FUNCTION_CLASS(TKivFunc_SelfControl)
  using TKivNoParamFunc::TKivNoParamFunc;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
  TTableItem* GetAttribute() const override;
};

// The attribute whose expression is compiled, as a reference.
class TKivFunc_SelfAttribute : public TKivNoParamFunc, public IAttributeRef {
  KIV_FUNCTION_CLASS(TKivFunc_SelfAttribute)
  using TKivNoParamFunc::TKivNoParamFunc;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
  TTableItem* GetAttribute() const override;
};

// The value a recursive aggregate attribute has computed so far for the record.
class TKivFunc_SelfValue : public TKivNoParamFunc {
  KIV_FUNCTION_CLASS(TKivFunc_SelfValue)
  using TKivNoParamFunc::TKivNoParamFunc;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
};

// Whether the end-user filters of the table exclude the record.
class TKivFunc_IsFilteredByEndUserFilters : public TKivNoParamFunc {
  KIV_FUNCTION_CLASS(TKivFunc_IsFilteredByEndUserFilters)
  using TKivNoParamFunc::TKivNoParamFunc;
  void Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) override;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;

  TTableItem* FFilterAggregation = nullptr;
};

// Whether any end-user filter is in use: of the dashboard item, else any filtering the table.
class TKivFunc_AnyEndUserFilterIsUsed : public TKivNoParamFunc {
  KIV_FUNCTION_CLASS(TKivFunc_AnyEndUserFilterIsUsed)
  using TKivNoParamFunc::TKivNoParamFunc;
  TKivConstness Constness() const override { return mcAlways; }
  void Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) override;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst, TKivEvalFWFlags) override {}
};

// The begin of the period filter's current period.
class TKivFunc_SelectedBeginPeriod : public TKivFunc_FilterSelectionFunction {
  KIV_FUNCTION_CLASS(TKivFunc_SelectedBeginPeriod)
  using TKivFunc_FilterSelectionFunction::TKivFunc_FilterSelectionFunction;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;

 protected:
  void EvaluateBound(bool end);
};

// The first moment after the period filter's current period.
class TKivFunc_SelectedEndPeriod : public TKivFunc_SelectedBeginPeriod {
  KIV_FUNCTION_CLASS(TKivFunc_SelectedEndPeriod)
  using TKivFunc_SelectedBeginPeriod::TKivFunc_SelectedBeginPeriod;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
};

// Whether a date lies in the period filter's current period.
class TKivFunc_InCurrentPeriod : public TKivFunc_FilterSelectionValueFunction {
  KIV_FUNCTION_CLASS(TKivFunc_InCurrentPeriod)
  using TKivFunc_FilterSelectionValueFunction::TKivFunc_FilterSelectionValueFunction;
  TKivConstness Constness() const override { return mcConstArgs; }
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;

 protected:
  void EvaluateIn(TTreeMapNodeConst node, TKivEvalFWFlags flags, bool compare);
};

// Whether a date lies in the period filter's compare period.
class TKivFunc_InComparePeriod : public TKivFunc_InCurrentPeriod {
  KIV_FUNCTION_CLASS(TKivFunc_InComparePeriod)
  using TKivFunc_InCurrentPeriod::TKivFunc_InCurrentPeriod;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
};

// Whether the period filter compares with a second period.
class TKivFunc_HasComparePeriod : public TKivFunc_FilterSelectionFunction {
  KIV_FUNCTION_CLASS(TKivFunc_HasComparePeriod)
  using TKivFunc_FilterSelectionFunction::TKivFunc_FilterSelectionFunction;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
};

// The text list that writes a period filter's state: granularity, values, compare flag.
class TKivFunc_DefaultPeriod : public TKivThreeParamFunc {
  KIV_FUNCTION_CLASS(TKivFunc_DefaultPeriod)
  using TKivThreeParamFunc::TKivThreeParamFunc;
  bool HandlesSpecialValues() const override { return true; }
  void Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) override;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;

  std::vector<std::string> FElements;
  int32_t FIndex = 0;

 private:
  void Build(TTreeMapNodeConst node, TKivEvalFWFlags flags);
  void AppendIntegerParam(size_t index, TTreeMapNodeConst node, TKivEvalFWFlags flags);
};

// The period filter that applies to the dashboard item of the expression, as a reference for the
// period functions, or as its value.
class TKivFunc_ActivePeriodFilter : public TKivFunction, public IAttributeRef {
  KIV_FUNCTION_CLASS(TKivFunc_ActivePeriodFilter)
  using TKivFunction::TKivFunction;
  std::string ExportText(TKivExportOptions) const override { return FunctionName(); }
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
  TTableItem* GetAttribute() const override { return FPeriodFilter; }
  void UsedAsAttribute() override { FAsReference = true; }

  TTableItem* FPeriodFilter = nullptr;
  bool FAsReference = false;
};

}  // namespace DudizezAzevoz

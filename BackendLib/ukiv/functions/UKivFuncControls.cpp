/*
 * Implements the functions of the expression language that read filter controls: what is selected,
 * the bounds of ranges and periods, whether a record passes a filter, and references to the
 * expression's own item. Type determination comes first: it resolves the first parameter to a
 * control, stores it in FControl, registers the dependency, checks the control kind and sets the
 * result type. Evaluate then relies on that state and asks the IKivContext for the current
 * selection. List functions hand out one value per call, restart on ffLoopReset and tell through
 * FResultContent whether a value is the last. FilteredBy caches a state per record and rebuilds it
 * when the selection generation changes.
 */
#include "ukiv/functions/UKivFuncControls.h"

#include "DateUtils.h"
#include "SysUtils.h"
#include "UAssert.h"
#include "UDateTime.h"
#include "model/UKivContext.h"
#include "model/UModelReader.h"
#include "model/UValueSelection.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "ukiv/UKivBatch.h"
#include "ukiv/UKivReference.h"
#include "ukiv/functions/UKivFuncBasic.h"
#include "ukiv/values/UKivVar.h"
#include "views/UTreeLevel.h"
#include "views/UTreeLevelArrays.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace DudizezAzevoz {

namespace {

// The record a node of the lowest level stands for; -1 for none.
int32_t RecordOfNode(TTreeMapNodeConst node) {
  // The index is tested against NRecord before it is read, so a node without a record gives -1.
  // Evaluate in FilteredBy and IsFilteredByEndUserFilters then keeps the false it stored
  // beforehand.
  const TTreeLevel* level = node.TreeLevel;
  if (level == nullptr || !Covers(level->NRecord, node.NodeIndex)) return -1;
  return level->NRecord[static_cast<uint64_t>(node.NodeIndex)].Index;
}

// ControlIs and the field FKind hold a control kind as a plain int; Fetch casts FKind back to the
// enum for its switch, so both directions must stay in step.
constexpr int KindOf(TKivControlKind kind) { return static_cast<int>(kind); }

std::string MarkedUID(char kind, const TUID& uid) {
  // The marker is the escape character followed by the kind character, and it stands on both sides
  // of the UID. For kind 'A' the text is escape, A, the UID, escape, A.
  const std::string marker{KivEscape, kind};
  return marker + uid.ToString() + marker;
}

void ReportUnhandled(const char* text) { LU_ASSERT_REPORT(false, "Filter", __LINE__, text); }

}  // namespace

// Gives null when the expression has no model reader. LookupControl refuses a control in that
// case, so code that runs with a non-null FControl can dereference this result without a further
// test.
IKivContext* KivContextOf(const TKivExpression& node) {
  IModelReader* context = node.ModelReader();
  return context != nullptr ? &context->KivContext() : nullptr;
}

void MarkControlParam(TKivFunction& function) { function.RequireAttributeParam(); }

// --- The control lookup ---

void TKivFunc_FilterSelectionFunction::Reset(int32_t pass) {
  // The parameter is marked in pass 1 only. LookupControl needs it to be an attribute reference,
  // not an expression that yields the attribute's value.
  TKivFunction::Reset(pass);
  if (pass == 1) MarkControlParam(*this);
}

// Works from the first parameter to a table item and stores it only when all tests pass. Every
// failure leaves FControl null, so a control from an earlier type determination cannot survive a
// changed parameter.
void TKivFunc_FilterSelectionFunction::LookupControl() {
  FControl = nullptr;
  if (FParams.empty() || !FParams[0]) return;
  TKivExpression& param = *FParams[0];
  auto* reference = dynamic_cast<IAttributeRef*>(&param);
  if (reference == nullptr) {
    param.AddError(efSpecificError, "Control expected.");
    return;
  }
  TTableItem* item = reference->GetAttribute();
  if (item == nullptr) {
    param.AddError(efSpecificError, "Control not found.");
    return;
  }
  // The resolved item, not the referenced one, is tested and stored, since the reference may name
  // an item that stands for the control without being it.
  TTableItem* resolved = item->ResolveForTable(0, nullptr);
  if (resolved == nullptr || resolved->AsControl() == nullptr || KivContextOf(*this) == nullptr) {
    param.AddError(efSpecificError, "Table item is not a control.");
    return;
  }
  // Registered only once the control is accepted, under the UID of the resolved item, so that the
  // expression depends on the control that answers it.
  RegisterDependencyCallback()(resolved->UID());
  FControl = resolved;
}

// Runs after the base class, because LookupControl inspects the parameters. Derived classes call
// this first and then use FControl and ControlIs to choose their result type.
void TKivFunc_FilterSelectionFunction::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  LookupControl();
}

// False when there is no control, so a caller that wants to report a wrong kind tests FControl as
// well; otherwise a lookup that already added its error would get a second one.
bool TKivFunc_FilterSelectionFunction::ControlIs(int kind) const {
  return FControl != nullptr && KindOf(KivContextOf(*this)->ControlKind(*FControl)) == kind;
}

// The flag withPeriod has nothing to do with period filters: it picks the message text with or
// without a closing full stop. A missing control is reported here and the caller returns early.
bool TKivFunc_FilterSelectionFunction::RequireControl(bool withPeriod) const {
  if (FControl != nullptr) return true;
  ReportUnhandled(withPeriod ? "Determinetypes should have handled this." : "Determinetypes should have handled this");
  return false;
}

// Checks the second parameter against the kind of control. Nothing is checked while that parameter
// has no result type yet, nor for kinds other than period and range, nor when the control lookup
// failed.
void TKivFunc_FilterSelectionFunction::CheckValueParam() {
  if (FParams.size() < 2 || !FParams[1] || !FParams[1]->FEvalOut) return;
  TKivExpression& value = *FParams[1];
  const TKivVarType type = value.FEvalOut->Type;
  if (ControlIs(KindOf(TKivControlKind::Period))) {
    if (type != varDate && type != varDateTime) value.AddError(efIncompTypes, "Date/DateTime expected.");
  } else if (ControlIs(KindOf(TKivControlKind::Range))) {
    // The mask has one bit per variable type, so a value is accepted when its type can be read as
    // an integer or as a double; one of the two bits is enough.
    const uint32_t reads = TypeComprehendsTypes(type);
    if ((reads & ((1u << varInt) | (1u << varDouble))) == 0) value.AddError(efIncompTypes, "Int or double expected.");
  }
}

// Sets the boolean result before the lookup, so the function has a type to offer its parent even
// when no control is found.
void TKivFunc_FilterSelectionValueFunction::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  SetResult(CreateVar(varBool));
  FResultContent = rcScalar;
  LookupControl();
}

// --- hasanyselectedvalue ---

void TKivFunc_HasAnySelectedValue::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunc_FilterSelectionFunction::DetermineTypesImpl(level);
  SetResult(CreateVar(varBool));
  FResultContent = rcScalar;
}

void TKivFunc_HasAnySelectedValue::Evaluate(TTreeMapNodeConst, TKivEvalFWFlags) {
  if (!FEvalOut) return;
  // The code is reset before the control test, so an evaluation without a control does not keep
  // the code of an earlier one.
  FEvalOut->Code = 0;
  if (!RequireControl(false)) return;
  FEvalOut->SetBoolean(KivContextOf(*this)->HasAnySelectedValue(*FControl, RegisterDependencyCallback()), this);
}

// --- selectedlabels ---

void TKivFunc_SelectedLabels::Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) {
  TKivFunc_FilterSelectionFunction::Construct(parent, slices, operatorSyntax);
  RefuseListForScalarParent(parent);
}

void TKivFunc_SelectedLabels::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunc_FilterSelectionFunction::DetermineTypesImpl(level);
  FResultContent = rcElement;
  SetResult(CreateVar(varString));
  // The test on FControl keeps this error for controls that were found but have another kind; a
  // failed lookup has already put its own error on the parameter.
  if (FControl != nullptr && !ControlIs(KindOf(TKivControlKind::Selector)))
    AddError(efSpecificError, "Attribute is not a selector control.");
}

void TKivFunc_SelectedLabels::Evaluate(TTreeMapNodeConst, TKivEvalFWFlags flags) {
  if (!FEvalOut) return;
  IKivContext* context = KivContextOf(*this);
  // The labels are read once at the start of a loop and kept in FLabels, so the following calls
  // walk one consistent list. Without a control or context the list is empty, which is why the
  // context can be used unchecked further down.
  if (flags.Contains(ffLoopReset)) {
    FIndex = 0;
    FLabels = FControl != nullptr && context != nullptr ? context->SelectedLabels(*FControl, RegisterDependencyCallback())
                                                         : std::vector<std::string>();
  }
  FEvalOut->Code = 0;
  if (FIndex >= 0 && static_cast<size_t>(FIndex) < FLabels.size()) {
    // Translation happens per label when it is handed out, and the dependency callback goes along
    // with it, so what the translation relies on is registered too.
    const std::string label = context->Translate(FLabels[static_cast<size_t>(FIndex)], {}, RegisterDependencyCallback());
    FEvalOut->SetString(EscapeForOutput(label), this);
    // With two labels the first call has FIndex 0 and gives rcElement, the second has FIndex 1,
    // and 1 + 1 equals the size, so it gives rcLast.
    FResultContent = static_cast<size_t>(FIndex) + 1 == FLabels.size() ? rcLast : rcElement;
  } else {
    // Reached at once when nothing is selected: the empty text together with rcEmpty tells the
    // caller that there is no element, as opposed to a label that is itself empty.
    FEvalOut->SetString(std::string(), this);
    FResultContent = rcEmpty;
  }
  ++FIndex;
}

// --- filteredby ---

void TKivFunc_FilteredBy::Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) {
  TKivFunc_FilterSelectionFunction::Construct(parent, slices, operatorSyntax);
  if (FOwner != nullptr) {
    FOwner->FNoSubExpressionCache = true;
    // Records with equal inputs (it has none) answer differently: owners must not compute it once.
    FOwner->FEvaluateEveryRecord = true;
  }
}

void TKivFunc_FilteredBy::DetermineTypesImpl(const TTreeLevel* level) {
  // Type determination may bring another control or table, so the cached states are dropped and
  // the next Evaluate builds them again.
  FRecordStates.clear();
  TKivFunc_FilterSelectionFunction::DetermineTypesImpl(level);
  SetResult(CreateVar(varBool));
  FResultContent = rcScalar;
  // The states are kept per record, and only nodes of the bottom level are accepted as standing
  // for one. A null level is not an error here.
  if (level != nullptr && !level->IsBottom()) AddError(efConstructError, FunctionName() + " only works on tiles level.");
  CheckNodeAvailable(level);
}

// Fills FRecordStates for the first table of the owner, with one state per record. FControl must
// be set; Evaluate makes sure of that before it calls this.
void TKivFunc_FilteredBy::BuildRecordStates() {
  IKivContext& context = *KivContextOf(*this);
  const TDependencyCallback callback = RegisterDependencyCallback();
  LU_ASSERT_REPORT(!FOwner->FTables.empty(), "Root()->AvailableTables.size() >= 1", __LINE__, "");
  const TTable& table = *FOwner->FTables.front();
  // Stores the generation that StatesAreCurrent compares against. A control without a value
  // selection gets 0, and its states are then never considered outdated by a selection.
  FBuiltSelection = FControl->AsValueSelection() != nullptr ? FControl->AsValueSelection()->SelectionGeneration() : 0;
  // A failure means the control cannot be related to this table. The warning is set once, and each
  // record gets state 2, so all records answer alike: false, or true while the control's empty
  // value is selected.
  if (!context.FilteredByStates(*FControl, table, FRecordStates, callback)) {
    if (!HasEvalWarning()) SetEvalWarning("Cannot use " + FunctionName() + " on unrelated tables");
    FRecordStates.assign(static_cast<size_t>(std::max(table.DataCount(), 0)), 2);
  }
  // No record state may stay empty: a table without records still counts as built.
  if (FRecordStates.empty()) FRecordStates.push_back(2);
  // Index -2 is the control's empty value. The answer is cached with the states, since both belong
  // to the same selection generation.
  FEmptySelected = context.SelectedValueIndexesContain(*FControl, -2, callback);
}

bool TKivFunc_FilteredBy::StatesAreCurrent() const {
  // States built for an earlier selection of the control answer for that selection.
  const IValueSelection* selection = FControl->AsValueSelection();
  // An empty vector means not built yet, which is why BuildRecordStates leaves at least one entry.
  // Without a selection object there is no generation to compare and built states stay valid.
  return !FRecordStates.empty() && (selection == nullptr || selection->SelectionGeneration() == FBuiltSelection);
}

namespace {

// A record passes when linked to a selected record (state 0), or to none (state 2) while the control's
// empty value is selected: the state that passes besides 0 is then 2, else 0 again. Without a branch,
// so that a pass over many states runs in vectors.
constexpr int16_t AlsoPassingState(bool emptySelected) { return emptySelected ? 2 : 0; }
// State 0 passes in either case. State 2 passes only if alsoPassing is 2, and state 1 matches
// neither value. The single | evaluates both comparisons and so keeps the expression free of
// branches.
constexpr bool StatePasses(int16_t state, int16_t alsoPassing) { return (state == 0) | (state == alsoPassing); }

}  // namespace

void TKivFunc_FilteredBy::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags) {
  if (!FEvalOut) return;
  FEvalOut->Code = 0;
  // False is stored up front, so that the early returns for a missing control, a node without a
  // record or a record beyond the states all answer false.
  FEvalOut->SetBoolean(false, this);
  if (!RequireControl()) return;
  // The states are built on first use and again after a selection change; the other records then
  // cost one lookup each.
  if (!StatesAreCurrent()) BuildRecordStates();
  const int32_t record = RecordOfNode(node);
  if (record < 0 || static_cast<size_t>(record) >= FRecordStates.size()) return;
  FEvalOut->SetBoolean(StatePasses(FRecordStates[static_cast<size_t>(record)], AlsoPassingState(FEmptySelected)), this);
}

// Answers a run of records at once, writing 1 or 0 for each. Being const it cannot build states:
// it returns false and leaves out untouched until Evaluate has built them for the current
// selection. On success out must have room for count values.
bool TKivFunc_FilteredBy::AnswersOfRecords(int32_t first, int32_t count, int32_t* out) const {
  if (FControl == nullptr || !StatesAreCurrent() || first < 0 || count < 0) return false;
  // Records past the states (none in a table whose states were built for it) do not pass.
  const auto from = static_cast<size_t>(first);
  // The number of requested records that have a state. With 10 states, first 8 and count 5, the
  // size is clamped to 8..13, giving 10 - 8 = 2; with first 12 it is clamped up to 12, giving 0.
  const size_t stated = std::clamp(FRecordStates.size(), from, from + static_cast<size_t>(count)) - from;
  const int16_t alsoPassing = AlsoPassingState(FEmptySelected);
  // In whole blocks, whose loops have a fixed length and run in vectors.
  constexpr size_t Block = TKivBatchEvaluator::Block;
  for (size_t at = 0; at < stated; at += Block) {
    const int16_t* states = FRecordStates.data() + from + at;
    int32_t* answers = out + at;
    // The last block may be partial, so the count is the smaller of Block and what remains;
    // reading further would run past the states.
    ForEachOfBlock<Block>(std::min(Block, stated - at),
                          [&](size_t k) { answers[k] = StatePasses(states[k], alsoPassing) ? 1 : 0; });
  }
  // In the example of 2 stated records out of 5, the last 3 answers are set to 0 here, so every
  // requested entry is written.
  std::fill(out + stated, out + count, 0);
  return true;
}

// --- the range functions ---

void TKivFunc_SelectedBeginRange::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunc_FilterSelectionFunction::DetermineTypesImpl(level);
  FResultContent = rcScalar;
  if (ControlIs(KindOf(TKivControlKind::Range))) {
    // The bound takes the data type of the values the control filters, so an integer range yields
    // an integer result and not a double.
    SetResult(CreateVarForDataType(KivContextOf(*this)->ValueDataType(*FControl, RegisterDependencyCallback())));
    return;
  }
  // Without a range control the result is a typed null, so the expression still has an output
  // variable to work with while the error is reported.
  SetResult(CreateVar(varSpecialValue));
  FEvalOut->Code = KivCodeNull;
  if (FControl != nullptr) AddError(efSpecificError, "Control is not a range filter.");
}

// Shared by the begin and end functions; maximum chooses the bound. A control of the wrong kind
// returns without touching the output, which keeps the null set during type determination.
void TKivFunc_SelectedBeginRange::EvaluateBound(bool maximum) {
  if (!FEvalOut || !RequireControl()) return;
  if (!ControlIs(KindOf(TKivControlKind::Range))) return;
  IKivContext& context = *KivContextOf(*this);
  const TDependencyCallback callback = RegisterDependencyCallback();
  const TKivRangeSelection range = context.RangeSelection(*FControl, callback);
  const double value = maximum ? range.Maximum : range.Minimum;
  FEvalOut->Code = 0;
  // The selection holds both bounds as doubles; for integer controls the value goes through
  // SetNumber to fit the result variable that was made for that data type.
  if (context.ValueDataType(*FControl, callback) == adtInteger) {
    FEvalOut->SetNumber(value, this);
  } else {
    FEvalOut->SetDouble(value, this);
  }
}

void TKivFunc_SelectedBeginRange::Evaluate(TTreeMapNodeConst, TKivEvalFWFlags) { EvaluateBound(false); }

void TKivFunc_SelectedEndRange::Evaluate(TTreeMapNodeConst, TKivEvalFWFlags) { EvaluateBound(true); }

void TKivFunc_InSelectedRange::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunc_FilterSelectionValueFunction::DetermineTypesImpl(level);
  if (FControl != nullptr && !ControlIs(KindOf(TKivControlKind::Range)))
    AddError(efSpecificError, "Control is not a range filter.");
  CheckValueParam();
}

void TKivFunc_InSelectedRange::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  if (!FEvalOut || FParams.size() < 2 || !FParams[1]) return;
  FEvalOut->Code = 0;
  // Stored first, so that each of the early returns below means "not in the range".
  FEvalOut->SetBoolean(false, this);
  if (!RequireControl()) return;
  TKivExpression& param = *FParams[1];
  param.EvaluateAt(node, flags);
  if (!ControlIs(KindOf(TKivControlKind::Range)) || !param.FEvalOut) return;
  IKivContext& context = *KivContextOf(*this);
  const TDependencyCallback callback = RegisterDependencyCallback();
  // The value is read in the control's own data type, so that with an integer range the comparison
  // is made on an integer.
  const double value = context.ValueDataType(*FControl, callback) == adtInteger
                           ? static_cast<double>(param.FEvalOut->AsInteger(this))
                           : param.FEvalOut->AsDouble(this);
  const TKivRangeSelection range = context.RangeSelection(*FControl, callback);
  // The lower bound always belongs to the range, the upper one only with IncludeEnd. For 10 to 20,
  // the value 10 passes, 19.5 passes, and 20 passes only when IncludeEnd is set.
  FEvalOut->SetBoolean(value >= range.Minimum && (value < range.Maximum || (value == range.Maximum && range.IncludeEnd)),
                       this);
}

// --- selected, selecteduids ---

void TKivFunc_Selected::Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) {
  TKivFunction::Construct(parent, slices, operatorSyntax);
  // Remembered now because the parent is at hand; type determination uses it to refuse a list
  // where the parent wants a single value.
  FAcceptsList = parent != nullptr && parent->FChildAcceptsList;
  // The UID variant shares all code with this class, so the dynamic type is recorded once.
  // Construct runs after the object is complete, so the cast sees the derived class.
  FIsUIDs = dynamic_cast<TKivFunc_SelectedUIDs*>(this) != nullptr;
}

void TKivFunc_Selected::Reset(int32_t pass) {
  TKivFunction::Reset(pass);
  // The UID variant is left out here, so its parameter is not marked by this method.
  if (pass == 1 && !FIsUIDs) MarkControlParam(*this);
}

void TKivFunc_Selected::DetermineTypesImpl(const TTreeLevel* level) {
  // A provisional text type, so that the returns below leave the function with a result variable.
  SetResult(CreateVar(varString));
  TKivFunction::DetermineTypesImpl(level);
  // Both are cleared before the parameter is examined. FControl is set again only after the period
  // check, and Evaluate does nothing while it is null.
  FControl = FReference = nullptr;
  FResultContent = rcScalar;
  if (FParams.empty() || !FParams[0]) return;
  auto* reference = dynamic_cast<IAttributeRef*>(FParams[0].get());
  if (reference == nullptr) {
    FParams[0]->AddError(efError, "Expected a control as argument.");
    return;
  }
  FReference = reference->GetAttribute();
  TTableItem* resolved = FReference != nullptr ? FReference->ResolveForTable(0, nullptr) : nullptr;
  IKivContext* context = KivContextOf(*this);
  if (resolved == nullptr || resolved->AsControl() == nullptr || context == nullptr) {
    AddError(efConstructError, "Control not found.");
    return;
  }
  const TDependencyCallback callback = RegisterDependencyCallback();
  // Registered before the kind is examined, so an expression that ends in an error below still
  // depends on the control.
  callback(resolved->UID());
  const TKivControlKind kind = context->ControlKind(*resolved);
  if (kind == TKivControlKind::Period) {
    AddError(efError, "For period filters, selected() cannot be used. Use the filter name instead to filter.");
    return;
  }
  FControl = resolved;
  FKind = KindOf(kind);
  // Selectors and the default kinds can have several values selected and so give a list. The cases
  // for single-value controls turn this off, and a combo box is a list only if it shows a clear
  // option.
  bool list = true;
  switch (kind) {
    case TKivControlKind::EditBox:
      SetResult(CreateVar(varString));
      list = false;
      break;
    case TKivControlKind::CheckBox:
      SetResult(CreateVar(varBool));
      list = false;
      break;
    case TKivControlKind::Selector:
      SetResult(CreateVar(varString));
      if (!FIsUIDs) AddError(efError, "For selectors, use the 'SelectedUIDs' function.");
      break;
    case TKivControlKind::DatePicker:
      SetResult(CreateVar(varDate));
      list = false;
      break;
    case TKivControlKind::ComboBox:
      SetResult(CreateVarForDataType(context->ValueDataType(*resolved, callback)));
      list = context->ComboBoxShowsClear(*resolved);
      break;
    default:
      SetResult(CreateVarForDataType(context->ValueDataType(*resolved, callback)));
      break;
  }
  FResultContent = list ? rcElement : rcScalar;
  // Fetch writes into this separate variable of the same type, which lets Evaluate look one value
  // ahead without overwriting the value it is handing out.
  FHolder = CloneVar(*FEvalOut);
  if (list && !FAcceptsList) AddError(efScopeError, "List encountered where a scalar was expected.");
}

// Puts the next selected value into FHolder and returns whether there was one. With first set it
// starts over; otherwise it continues after FIndex. Single-value controls support only the first
// fetch.
bool TKivFunc_Selected::Fetch(bool first) {
  IKivContext& context = *KivContextOf(*this);
  const TDependencyCallback callback = RegisterDependencyCallback();
  const auto kind = static_cast<TKivControlKind>(FKind);
  if (first) {
    // Ordinary controls start at -2, so that the negative index of the empty value is tried as
    // well. Selectors index a UID vector, and a values expression has offered values from 0 on.
    FIndex = kind == TKivControlKind::Selector || context.HasValuesExpression(*FControl) ? 0 : -2;
  } else {
    ++FIndex;
  }
  switch (kind) {
    case TKivControlKind::EditBox:
    case TKivControlKind::DatePicker:
    case TKivControlKind::CheckBox:
      LU_ASSERT_MSG(first, "a scalar control value is fetched once");
      FHolder->Code = 0;
      if (kind == TKivControlKind::EditBox) FHolder->SetString(context.EditBoxText(*FControl, callback), this);
      if (kind == TKivControlKind::DatePicker) FHolder->SetDate(context.DatePickerDate(*FControl, callback), this);
      if (kind == TKivControlKind::CheckBox) FHolder->SetBoolean(context.CheckBoxChecked(*FControl, callback), this);
      return true;
    case TKivControlKind::Selector: {
      // The UIDs are asked for through FReference, the item as written in the expression, and not
      // only through the resolved control.
      const std::vector<TUID> uids = context.SelectedAttributeUIDsFor(*FControl, FReference, callback);
      if (FIndex < 0 || static_cast<size_t>(FIndex) >= uids.size()) return false;
      FHolder->Code = 0;
      FHolder->SetString(MarkedUID('A', uids[static_cast<size_t>(FIndex)]), this);
      return true;
    }
    default:
      break;
  }
  // Nothing selected lists nothing: the offered values, and what they are computed from, are not read
  // and not registered. Over an attribute in error that dependency would hand the attribute's error to
  // every expression over the control, so a count of nothing selected would be that error, not 0 (a
  // plainly wrong result; a control over such an attribute stays untracked for the same reason).
  if (first && !context.HasAnySelectedValue(*FControl, callback)) return false;
  const int32_t count = context.AvailableValueCount(*FControl, callback);
  // Decides how an index becomes a value: directly from the filtered attribute, or, with a values
  // expression, by parsing the text of the offered value.
  const bool fromAttribute = !context.HasValuesExpression(*FControl);
  for (; FIndex < count; ++FIndex) {
    // The explicit selection: a list with nothing selected lists nothing.
    if (!context.ExplicitlySelects(*FControl, FIndex, callback)) continue;
    if (fromAttribute) {
      SetResultFromAttributeValue(FHolder.get(), context.FilterAttribute(*FControl), FIndex);
    } else {
      FHolder->SetFromText(FIndex, EscapeForOutput(context.ValueIndexToString(*FControl, FIndex, callback)),
                           StandardFormatSettings, this);
    }
    return true;
  }
  return false;
}

void TKivFunc_Selected::Evaluate(TTreeMapNodeConst, TKivEvalFWFlags flags) {
  if (!FEvalOut || FControl == nullptr) return;
  // A scalar control is read afresh on every evaluation; there is no loop state to keep.
  if (FResultContent == rcScalar) {
    Fetch(true);
    FEvalOut->Assign(*FHolder, this);
    return;
  }
  // On a reset the first value is fetched before anything is handed out, so FHasNext means that
  // FHolder contains a value not yet returned.
  if (flags.Contains(ffLoopReset)) FHasNext = Fetch(true);
  if (!FHasNext) {
    FResultContent = rcEmpty;
    return;
  }
  // The copy must come before the next Fetch, which overwrites FHolder. The look-ahead is what
  // makes it possible to mark the current value as rcLast when no other follows.
  FEvalOut->Assign(*FHolder, this);
  FHasNext = Fetch(false);
  FResultContent = FHasNext ? rcElement : rcLast;
}

// --- selfcontrol, selfattribute, selfvalue ---

TTableItem* TKivFunc_SelfControl::GetAttribute() const {
  // Serves as an attribute reference, so LookupControl can use it like a named control; null there
  // becomes the error "Control not found."
  if (FOwner == nullptr || FOwner->FSelfItem == nullptr) return nullptr;
  // An attribute that another item owns names that item.
  if (FOwner->FSelfItem != FOwner->FOwnerItem) return FOwner->FSelfItem;
  // When the item refers to itself it must resolve to a control, otherwise null is returned.
  TTableItem* resolved = FOwner->FSelfItem->ResolveForTable(0, nullptr);
  return resolved != nullptr && resolved->AsControl() != nullptr ? resolved : nullptr;
}

void TKivFunc_SelfControl::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  // The function has no value of its own: it is a null of the special type, and only its
  // GetAttribute counts.
  SetResult(CreateVar(varSpecialValue));
  FEvalOut->Code = KivCodeNull;
}

void TKivFunc_SelfControl::Evaluate(TTreeMapNodeConst, TKivEvalFWFlags) {
  AddError(efSpecificError, "selfcontrol should only be used as argument for control functions.");
}

TTableItem* TKivFunc_SelfAttribute::GetAttribute() const {
  if (FOwner == nullptr || FOwner->FSelfItem == nullptr) return nullptr;
  // Same rule as for selfcontrol, except that the resolved item may be any table item and need not
  // be a control.
  if (FOwner->FSelfItem != FOwner->FOwnerItem) return FOwner->FSelfItem;
  return FOwner->FSelfItem->ResolveForTable(0, nullptr);
}

void TKivFunc_SelfAttribute::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  SetResult(CreateVar(varSpecialValue));
  FEvalOut->Code = KivCodeNull;
  TTableItem* item = GetAttribute();
  if (item == nullptr) {
    AddError(efConstructError, "Did you mean 'selfvalue'? Please use 'selfattribute' only for anonymizing attributes.");
    return;
  }
  RegisterDependencyCallback()(item->UID());
  // Recorded with the position in the expression and the display name. try_emplace keeps an entry
  // that already exists for this UID, so the first mention determines the position.
  FOwner->METAInfo.ReferencedAttributes.try_emplace(item->UID(), TKivReferencedAttribute{FFrom, item->DisplayName()});
}

void TKivFunc_SelfAttribute::Evaluate(TTreeMapNodeConst, TKivEvalFWFlags) {
  AddError(efSpecificError,
           "selfattribute should only be used as argument for functions which expect an attribute reference. It "
           "cannot be used to get the attribute value.");
}

void TKivFunc_SelfValue::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  CheckNodeAvailable(level);
  if (FOwner == nullptr || !FOwner->FOwnerIsAggregate) AddError(efSpecificError, FunctionName() + " Only works in aggregates.");
  // The type of the value being computed is not known yet, since it depends on this very
  // expression. The nearest enclosing cast supplies it; without one the search ends at the root
  // and an error is added.
  for (TKivExpression* ancestor = FParent; ancestor != nullptr; ancestor = ancestor->FParent) {
    if (const auto* cast = dynamic_cast<const TKivFuncCast*>(ancestor)) {
      SetResult(cast->CreateResultVar());
      FEvalOut->Clear();
      FResultContent = rcScalar;
      return;
    }
  }
  SetResult(CreateVar(varSpecialValue));
  FEvalOut->Code = KivCodeError;
  AddError(efInvalidCast, "Please cast the result of recursive functions to an attribute type.");
}

// Reads a value that the running aggregate has already computed, by mapping the node to the
// aggregate's level and then taking the value index of that node.
void TKivFunc_SelfValue::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags) {
  if (!FEvalOut) return;
  if (FOwner == nullptr) {
    FEvalOut->Clear();
    FEvalOut->Code = KivCodeError;
    return;
  }
  // A negative node index is treated as node 0 before the walk up the levels begins.
  int32_t i = std::max(node.NodeIndex, 0);
  // The aggregate keeps its values per node of the level it evaluates at: a node below it reads the
  // value of its ancestor there.
  const TTreeLevel* level = node.TreeLevel;
  // Each step replaces the index by that of the parent node and then moves up one level; the index
  // must be converted before level changes. Running out of levels means the node is not below the
  // aggregate's level, and -1 leads to the error code.
  while (level != FOwner->TypeDeterminedLevel) {
    if (level == nullptr || level->Up == nullptr) {
      i = -1;
      break;
    }
    i = level->ParentNode(i).NodeIndex;
    level = level->Up;
  }
  // Values are only available while an aggregate is being computed; otherwise computed is null and
  // the result is the error code.
  const IKivSelfValues* computed = FOwner->FOwnerIsAggregate ? FOwner->FSelfValues : nullptr;
  if (computed == nullptr || i < 0 || i >= computed->Count()) {
    FEvalOut->Clear();
    FEvalOut->Code = KivCodeError;
    return;
  }
  const int32_t v = computed->ValueIndex(i);
  // Tested ahead of the other negative codes, because a value that is not computed yet must
  // surface as an error with a message and not be passed on as an ordinary code.
  if (v == KivCodeUnknown) {
    FEvalOut->Clear();
    FEvalOut->Code = KivCodeError;
    AddError(efAttributeUnknown, "Attribute value for this record is still unknown.");
    return;
  }
  // Other negative indexes are special codes, not positions in the value list. They are copied to
  // the result unchanged, and the list is not read.
  if (v < 0) {
    FEvalOut->Clear();
    FEvalOut->Code = v;
    return;
  }
  switch (computed->DataType().ToInt()) {
    // Text is escaped for output before it is moved into the result, as the label functions do.
    case adtString: {
      std::string text = EscapeForOutput(computed->Text(v));
      FEvalOut->SetStringMove(text, this);
      break;
    }
    case adtInteger:
      FEvalOut->SetInteger(computed->Integer(v), this);
      break;
    case adtDouble:
      FEvalOut->SetDouble(computed->Number(v), this);
      break;
    case adtDateTime:
      FEvalOut->SetDateTime(computed->Number(v), this);
      break;
    case adtDate:
      FEvalOut->SetDate(computed->Number(v), this);
      break;
    case adtTime:
      FEvalOut->SetTime(computed->Number(v), this);
      break;
    case adtDuration:
      FEvalOut->SetDuration(computed->Number(v), this);
      break;
    case adtCurrency:
      FEvalOut->SetCurrency(computed->Number(v), this);
      break;
    case adtPercentage:
      FEvalOut->SetPercentage(computed->Number(v), this);
      break;
    case adtBoolean:
      FEvalOut->SetBoolean(computed->Boolean(v), this);
      break;
    case adtSpecialValue:
      FEvalOut->Clear();
      break;
    default:
      LU_ASSERT_REPORT(false, "false", __LINE__, "unusable data type");
      FEvalOut->Clear();
      FEvalOut->Code = KivCodeError;
      return;
  }
  // Set after the switch, so that the result ends with the value index as its code, whatever the
  // setters above did with it.
  FEvalOut->Code = v;
}

// --- isfilteredbyenduserfilters, anyenduserfilterisused ---

void TKivFunc_IsFilteredByEndUserFilters::Construct(TKivExpression* parent, std::vector<TKivTokens>& slices,
                                                    bool operatorSyntax) {
  TKivNoParamFunc::Construct(parent, slices, operatorSyntax);
  SetResult(CreateVar(varBool));
  FFilterAggregation = nullptr;
  // Without a table there is nowhere to look for the filter attribute. The error goes to the
  // parent, and FFilterAggregation stays null, which Evaluate answers with false.
  if (FOwner == nullptr || FOwner->FTables.empty() || FOwner->FTables.front() == nullptr) {
    if (parent != nullptr)
      parent->AddError(efError, "Filter aggregation attribute could not be found, no table scope available.");
    return;
  }
  const TTable& table = *FOwner->FTables.front();
  // May find nothing at this point, as the filter attributes need not exist yet; type
  // determination then has them made and looks again.
  FFilterAggregation = table.FindAttributeByUID(table.FilterAttributeUID(), loSearchCurrentTableOnly);
}

void TKivFunc_IsFilteredByEndUserFilters::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  SetResult(CreateVar(varBool));
  FResultContent = rcScalar;
  CheckNodeAvailable(level);
  if (level != nullptr && !level->IsBottom())
    AddError(efConstructError, FunctionName() + " can only be used on records level.");
  if (FFilterAggregation == nullptr && FOwner != nullptr && !FOwner->FTables.empty() && FOwner->FTables.front()) {
    // The filter attributes are made on demand, for every table at once.
    TTable& table = *FOwner->FTables.front();
    // The update has to come before the second lookup, which would otherwise fail just as the one
    // in Construct did.
    if (IModelReader* context = ModelReader()) context->UpdateFilterAttributes();
    FFilterAggregation = table.FindAttributeByUID(table.FilterAttributeUID(), loSearchCurrentTableOnly);
  }
  if (FFilterAggregation == nullptr) return;
  // The filter attribute does not appear in the expression text, so the dependency has to be added
  // by hand for the result to follow changes of the filters.
  FOwner->METAInfo.AddTableItemDependency(FFilterAggregation, this);
  FOwner->METAInfo.ReferencedAttributes.try_emplace(FFilterAggregation->UID(),
                                                    TKivReferencedAttribute{FFrom, FFilterAggregation->ListName()});
}

void TKivFunc_IsFilteredByEndUserFilters::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags) {
  if (!FEvalOut) return;
  if (node.TreeLevel == nullptr || !node.TreeLevel->IsBottom()) {
    AddError(efConstructError, FunctionName() + " can only be used on records level.");
    return;
  }
  FEvalOut->Code = 0;
  FEvalOut->SetBoolean(false, this);
  const int32_t record = RecordOfNode(node);
  if (FFilterAggregation == nullptr || record < 0) return;
  // The filter attribute holds a number per record, reached through the record's value index. Zero
  // means filtered out, any other number means the record passes.
  const double x = FFilterAggregation->NumericValue(FFilterAggregation->ValueIndexOfRecord(record));
  FEvalOut->SetBoolean(x != 0 || std::isnan(x), this);
}

void TKivFunc_AnyEndUserFilterIsUsed::Construct(TKivExpression* parent, std::vector<TKivTokens>& slices,
                                                bool operatorSyntax) {
  TKivNoParamFunc::Construct(parent, slices, operatorSyntax);
  const int32_t allowed = FOwner != nullptr ? FOwner->FAllowedScopes : 0;
  // Allowed scopes are a bit mask with one bit per scope. With no owner the mask is 0, so the
  // error is added in that case as well.
  if ((allowed & (1 << static_cast<int32_t>(ssViewExpressions))) == 0)
    AddError(efScopeError, "Use of \"" + FunctionName() + "\" function not allowed here.");
}

// The answer is determined here, not per record, since it is the same for the whole expression.
// The dependency callback is what ties it to later filter changes.
void TKivFunc_AnyEndUserFilterIsUsed::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  SetResult(CreateVar(varBool));
  FResultContent = rcScalar;
  IKivContext* context = KivContextOf(*this);
  const TDependencyCallback callback = RegisterDependencyCallback();
  // A dashboard item with settings and no owning table item is judged by its own list of user
  // filters; other expressions are judged by the controls that filter the first table.
  if (level != nullptr && FOwner->FDashboardItem.HasSettings && FOwner->FOwnerItem == nullptr) {
    bool used = false;
    for (const TControlRef& reference : FOwner->FDashboardItem.Filters.UserFiltersList) {
      TTableItem* item = FOwner->FDataSet != nullptr ? FOwner->FDataSet->GetAttributeByUID(reference.UID) : nullptr;
      if (item == nullptr || item->AsControl() == nullptr || context == nullptr) continue;
      callback(item->UID());
      // The query is skipped once a used filter is found, but the loop runs on, so that the
      // controls after it are still registered as dependencies.
      if (!used) used = context->HasAnySelectedValue(*item, callback);
    }
    FEvalOut->SetBoolean(used, this);
    return;
  }
  if (FOwner->FTables.empty() || FOwner->FTables.front() == nullptr) {
    AddError(efConstructError, "Only valid for charts.");
    return;
  }
  const TTable& table = *FOwner->FTables.front();
  // Depends on the table's filter attribute instead of on single controls, because the question
  // concerns whatever filters the table.
  callback(table.FilterAttributeUID());
  FEvalOut->SetBoolean(context != nullptr && context->TableHasFilteringControls(table), this);
}

// --- the period functions ---

void TKivFunc_SelectedBeginPeriod::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunc_FilterSelectionFunction::DetermineTypesImpl(level);
  FResultContent = rcScalar;
  if (ControlIs(KindOf(TKivControlKind::Period))) {
    // Always a date with time, as the end of a period is a midnight that can fall after its last
    // day.
    SetResult(CreateVar(varDateTime));
    return;
  }
  SetResult(CreateVar(varSpecialValue));
  // A null result of the special type, so there is an output variable even though no period can be
  // read.
  FEvalOut->Code = KivCodeNull;
  if (FControl != nullptr) AddError(efSpecificError, "Control is not a period filter.");
}

void TKivFunc_SelectedBeginPeriod::EvaluateBound(bool end) {
  // For another kind of control this returns silently and leaves the null from type determination
  // in place; the error was added there.
  if (!FEvalOut || !RequireControl() || !ControlIs(KindOf(TKivControlKind::Period))) return;
  const TKivPeriodSelection period = KivContextOf(*this)->PeriodSelection(*FControl, RegisterDependencyCallback());
  FEvalOut->Code = 0;
  // A period that ends on its last day ends at the midnight after it.
  FEvalOut->SetDateTime(end ? period.CurrentEnd + (period.EndExclusive ? 0 : 1) : period.CurrentBegin, this);
}

void TKivFunc_SelectedBeginPeriod::Evaluate(TTreeMapNodeConst, TKivEvalFWFlags) { EvaluateBound(false); }

void TKivFunc_SelectedEndPeriod::Evaluate(TTreeMapNodeConst, TKivEvalFWFlags) { EvaluateBound(true); }

void TKivFunc_InCurrentPeriod::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunc_FilterSelectionValueFunction::DetermineTypesImpl(level);
  if (FControl != nullptr && !ControlIs(KindOf(TKivControlKind::Period)))
    AddError(efSpecificError, "Control is not a period filter.");
  CheckValueParam();
}

// Serves both the current and the compare period, chosen by compare. False is stored first, so a
// missing control, a wrong kind or a parameter without a result all answer false.
void TKivFunc_InCurrentPeriod::EvaluateIn(TTreeMapNodeConst node, TKivEvalFWFlags flags, bool compare) {
  if (!FEvalOut || FParams.size() < 2 || !FParams[1]) return;
  FEvalOut->Code = 0;
  FEvalOut->SetBoolean(false, this);
  if (!RequireControl() || !ControlIs(KindOf(TKivControlKind::Period))) return;
  TKivExpression& param = *FParams[1];
  param.EvaluateAt(node, flags);
  if (!param.FEvalOut) return;
  const double x = param.FEvalOut->AsDateTime(this);
  const TKivPeriodSelection period = KivContextOf(*this)->PeriodSelection(*FControl, RegisterDependencyCallback());
  const double begin = compare ? period.CompareBegin : period.CurrentBegin;
  // The test is half open, so an inclusive last day is moved to the next midnight. With begin 100,
  // end 106 and EndExclusive false the limit is 107: 106.5 is inside, 107 is outside.
  const double end = (compare ? period.CompareEnd : period.CurrentEnd) + (period.EndExclusive ? 0 : 1);
  FEvalOut->SetBoolean(x >= begin && x < end, this);
}

void TKivFunc_InCurrentPeriod::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) { EvaluateIn(node, flags, false); }

void TKivFunc_InComparePeriod::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) { EvaluateIn(node, flags, true); }

void TKivFunc_HasComparePeriod::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunc_FilterSelectionFunction::DetermineTypesImpl(level);
  if (FControl != nullptr && !ControlIs(KindOf(TKivControlKind::Period)))
    AddError(efSpecificError, "Control is not a period filter.");
  SetResult(CreateVar(varBool));
  FResultContent = rcScalar;
}

void TKivFunc_HasComparePeriod::Evaluate(TTreeMapNodeConst, TKivEvalFWFlags) {
  if (!FEvalOut) return;
  FEvalOut->Code = 0;
  FEvalOut->SetBoolean(false, this);
  if (!RequireControl() || !ControlIs(KindOf(TKivControlKind::Period))) return;
  // A dashboard item compares only when its settings ask for the compare period; resolving them
  // registers the filters the answer depends on.
  if (FOwner->FDashboardItem.HasSettings) {
    if (IKivContext* context = KivContextOf(*this)) {
      TTable* table = FOwner->FTables.empty() ? nullptr : FOwner->FTables.front();
      // Called for the dependencies it registers; the returned filter is not used. It has to run
      // before the return below, so that a false answer is tracked too.
      context->ComparePeriodFilter(FOwner->FDashboardItem, table, true, RegisterDependencyCallback());
    }
    if (FOwner->FDashboardItem.Filters.PeriodPreviousType != pfpCompare) return;
  }
  const TKivPeriodSelection period = KivContextOf(*this)->PeriodSelection(*FControl, RegisterDependencyCallback());
  // Both are needed: a period must be selected, and it must have a compare range.
  FEvalOut->SetBoolean(period.Selected && period.CompareRange, this);
}

namespace {

enum class TGranularity { Year, Quarter, Month, Week, Day, LastXDays, Custom };

// Matches without regard to case for the letters A to Z, so "Quarter" and "quarter" are the same.
// The word is taken by value because it is lowered in place; an unknown word gives no granularity.
std::optional<TGranularity> GranularityOf(std::string word) {
  for (char& c : word)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (word == "year") return TGranularity::Year;
  if (word == "quarter") return TGranularity::Quarter;
  if (word == "month") return TGranularity::Month;
  if (word == "week") return TGranularity::Week;
  if (word == "day") return TGranularity::Day;
  if (word == "last") return TGranularity::LastXDays;
  if (word == "custom") return TGranularity::Custom;
  return std::nullopt;
}

}  // namespace

void TKivFunc_DefaultPeriod::Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) {
  TKivThreeParamFunc::Construct(parent, slices, operatorSyntax);
  RefuseListForScalarParent(parent);
}

void TKivFunc_DefaultPeriod::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  if (!FParams.empty() && FParams[0] && FParams[0]->FEvalOut) CheckParamType(0, varString);
  // The function yields the parts of a default period one after another, as a list of texts,
  // whatever the type of its date parameters.
  FResultContent = rcElement;
  SetResult(CreateVar(varString));
}

// Adds an optional parameter as text. A missing one becomes "0", so the list has this element
// whether or not the parameter is written.
void TKivFunc_DefaultPeriod::AppendIntegerParam(size_t index, TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  if (index >= FParams.size() || !FParams[index]) {
    FElements.emplace_back("0");
    return;
  }
  TKivExpression& param = *FParams[index];
  param.EvaluateAt(node, flags);
  FElements.push_back(std::to_string(param.FEvalOut ? param.FEvalOut->AsInteger(this) : 0));
}

// Computes the whole list at the start of a loop: the granularity word, the parts that name the
// period, and a closing number. The 17th of May 2024 with month gives "month", "2024", "5", "0"
// when the third parameter is absent.
void TKivFunc_DefaultPeriod::Build(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  FElements.clear();
  FIndex = 0;
  if (FParams.empty() || !FParams[0]) return;
  TKivExpression& word = *FParams[0];
  word.EvaluateAt(node, flags);
  const std::string text = word.FEvalOut ? word.FEvalOut->ToStandardText(StandardFormatSettings) : std::string();
  const std::optional<TGranularity> granularity = GranularityOf(text);
  if (!granularity) {
    word.AddError(efError, "Granularity not found.");
    return;
  }
  // The word is passed on as the user wrote it; the lowered copy serves only for the comparison.
  FElements.push_back(text);
  if (*granularity == TGranularity::Custom) {
    // A custom range needs the word and two bounds, so its optional number is the fourth
    // parameter, while for the other granularities it is the third.
    if (FParams.size() < 3) {
      AddError(efError, "Not enough parameters.");
      return;
    }
    std::vector<std::string> bounds;
    for (size_t i = 1; i <= 2; ++i) {
      TKivExpression& value = *FParams[i];
      value.EvaluateAt(node, flags);
      // A bound that is null is left out, so the number of collected bounds shows whether the
      // range is complete.
      if (value.FEvalOut && value.FEvalOut->Code != KivCodeNull)
        bounds.push_back(DateTimeToStr(value.FEvalOut->AsDate(this), StandardFormatSettings));
    }
    // A range with a missing bound is no range: the whole range, as without a default.
    if (bounds.size() == 2) {
      FElements.insert(FElements.end(), bounds.begin(), bounds.end());
    } else {
      FElements.emplace_back("-1");
    }
    AppendIntegerParam(3, node, flags);
    return;
  }
  if (FParams.size() < 2) {
    AddError(efError, "Not enough parameters.");
    return;
  }
  TKivExpression& value = *FParams[1];
  value.EvaluateAt(node, flags);
  if (!value.FEvalOut || value.FEvalOut->Code == KivCodeNull) {
    // Nothing chosen: no year and no sub-period, or no number of days.
    if (*granularity != TGranularity::LastXDays) FElements.emplace_back("0");
    FElements.emplace_back("-1");
  } else if (*granularity == TGranularity::LastXDays) {
    const int64_t days = value.FEvalOut->AsInteger(this);
    // Only these lengths are accepted; 45, for example, adds the error and no element for the
    // days.
    if (days == 7 || days == 14 || days == 30 || days == 60 || days == 90 || days == 180 || days == 365) {
      FElements.push_back(std::to_string(days));
    } else {
      AddError(efError, "Invalid number of days.");
    }
  } else if (*granularity == TGranularity::Day) {
    FElements.push_back(DateToStr(value.FEvalOut->AsDate(this), StandardFormatSettings));
  } else {
    // Only the date part matters for naming a year, quarter, month or week, so a time of day is
    // dropped first.
    const TDateTime t = value.FEvalOut->AsDate(this);
    int32_t year = 0;
    uint16_t month = 0;
    uint16_t day = 0;
    DecodeDate(t, year, month, day);
    if (*granularity == TGranularity::Week) {
      // The state's text names a week by its week-numbering year: the year of the week's Thursday.
      // The period filter reads (year, week) as an ISO week, so the calendar year would name another
      // week around New Year (a plainly wrong result).
      int32_t weekYear = 0;
      // Monday is day 1, so t + 4 - day is the Thursday of the same week. For Friday 1 January
      // 2027 this is 1 + 4 - 5 = 0, that is 31 December 2026, so the result is week 53 of 2026 and
      // not of 2027.
      DecodeDate(TDateTime(t.Val() + 4 - DayOfTheWeek(t)), weekYear, month, day);
      FElements.push_back(std::to_string(weekYear));
      FElements.push_back(std::to_string(WeekOfTheYear(t)));
    } else {
      FElements.push_back(std::to_string(year));
      if (*granularity == TGranularity::Month) FElements.push_back(std::to_string(month));
      // Integer division groups the months by three: month 3 gives 2 / 3 + 1 = 1, month 4 gives 3
      // / 3 + 1 = 2, month 12 gives 11 / 3 + 1 = 4.
      if (*granularity == TGranularity::Quarter) FElements.push_back(std::to_string((month - 1) / 3 + 1));
    }
  }
  AppendIntegerParam(2, node, flags);
}

void TKivFunc_DefaultPeriod::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  if (!FEvalOut) return;
  // The parameters are evaluated only here; the later calls of the loop just walk through
  // FElements.
  if (flags.Contains(ffLoopReset)) Build(node, flags);
  FEvalOut->Code = 0;
  if (FIndex >= 0 && static_cast<size_t>(FIndex) < FElements.size()) {
    FEvalOut->SetString(FElements[static_cast<size_t>(FIndex)], this);
    ++FIndex;
    // The index has already moved on, so comparing it with the size tells whether the element just
    // returned was the last.
    FResultContent = static_cast<size_t>(FIndex) == FElements.size() ? rcLast : rcElement;
    return;
  }
  FResultContent = rcLast;
}

// --- activeperiodfilter ---

void TKivFunc_ActivePeriodFilter::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  // Cleared first, since the search below only ever sets it and would otherwise keep the filter of
  // an earlier run.
  FPeriodFilter = nullptr;
  IKivContext* context = KivContextOf(*this);
  const auto isPeriod = [context](TTableItem* item) {
    TTableItem* resolved = item != nullptr ? item->ResolveForTable(0, nullptr) : nullptr;
    return resolved != nullptr && resolved->AsControl() != nullptr && context != nullptr &&
                   context->ControlKind(*resolved) == TKivControlKind::Period
               ? resolved
               : nullptr;
  };
  // An aggregate attribute has the settings of its dashboard item, if any; other expressions always
  // count as having settings, empty or not.
  const bool settingsPresent = !FOwner->FOwnerIsAggregate || FOwner->FDashboardItem.HasSettings;
  if (settingsPresent && context != nullptr) {
    // The compare-to filter of the item's settings, looked up whatever their previous-period type.
    TTable* table = FOwner->FTables.empty() ? nullptr : FOwner->FTables.front();
    FPeriodFilter = context->ComparePeriodFilter(FOwner->FDashboardItem, table, false, RegisterDependencyCallback());
  }
  const int32_t scopes = FOwner->FAllowedScopes;
  const auto allows = [scopes](TKivAvailableScopes scope) { return (scopes & (1 << scope.ToInt())) != 0; };
  const bool metric = FOwner->FOwnerItem != nullptr && FOwner->FOwnerItem->AsMetric() != nullptr;
  if ((metric || (FOwner->FOwnerIsAggregate && allows(ssDummyActivePeriodFilter))) && !FOwner->FTables.empty() &&
      FOwner->FTables.front() != nullptr) {
    const TTable& table = *FOwner->FTables.front();
    // The scan does not stop at the first match, so the last period control of the table wins, and
    // it also replaces a filter found through the settings.
    for (int32_t i = 0; i < table.AttributeCount(); ++i)
      if (TTableItem* filter = isPeriod(table.AttributeAt(i))) FPeriodFilter = filter;
  }
  // While scanning, a missing or foreign filter is accepted without an error, as these checks
  // apply to the other scopes only.
  if (!allows(ssScanning)) {
    if (FPeriodFilter == nullptr) {
      AddError(efSpecificError, settingsPresent ? "No active period filter found for this chart."
                                                : FunctionName() + " can only be used in dashboard item and tree expressions.");
    } else if (!FAsReference && !FOwner->FTables.empty() && FPeriodFilter->Table() != FOwner->FTables.front()) {
      AddError(efSpecificError,
               "Filter is not in the same table as the dashboard item, use 'FilteredBy' to use the filter in this "
               "dashboard item's table.");
    }
  }
  if (FPeriodFilter != nullptr) RegisterDependencyCallback()(FPeriodFilter->UID());
  // The filter found is appended as a parameter, as if the user had written it. This happens only
  // when there is none, so a repeated type determination does not add a second.
  if (FParams.empty() && FPeriodFilter != nullptr) {
    auto reference = std::make_unique<TKivExpr_Var>(this, FPeriodFilter);
    // Must be set before the types are determined again, because it decides whether the parameter
    // is treated as a reference or as a value.
    if (FAsReference) reference->UsedAsAttribute();
    FParams.push_back(std::move(reference));
    // Runs a second time because the first call saw no parameter; the new one needs its result
    // type before it is cloned below.
    TKivFunction::DetermineTypesImpl(level);
  }
  if (!FParams.empty() && FParams[0] && FParams[0]->FEvalOut) {
    // The function takes over the type of its parameter, as Evaluate does nothing but copy that
    // value. Without a filter it falls back to a boolean.
    SetResult(CloneVar(*FParams[0]->FEvalOut));
  } else {
    SetResult(CreateVar(varBool));
  }
  FResultContent = rcScalar;
}

void TKivFunc_ActivePeriodFilter::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  // No parameter means that no filter was found during type determination, so there is nothing to
  // evaluate and the case is only reported.
  if (FParams.empty() || !FParams[0]) {
    LU_ASSERT_REPORT(false, "!FParams.empty()", __LINE__, "Determinetypes should have handled this.");
    return;
  }
  if (!FEvalOut) return;
  TKivExpression& param = *FParams[0];
  param.EvaluateAt(node, flags);
  if (param.FEvalOut) FEvalOut->Assign(*param.FEvalOut, this);
}

}  // namespace DudizezAzevoz

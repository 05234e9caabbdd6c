/*
 * Evaluates list functions by pulling elements one call at a time. A consumer drives each list
 * parameter through a TKivListCursor, which adds ffLoopReset to its first call and reads
 * FResultContent to learn whether more elements follow. Unique, listminus and listjoin share
 * HandOutNext: it hands out FPending and then calls their FindNext, so each call already knows
 * whether another element exists. Linseries gets the same answer by arithmetic, without a stored
 * element. Types are determined before evaluation, and the Evaluate methods return early while
 * result holders or parameter types are still lacking.
 */
#include "ukiv/functions/UKivFuncLists.h"

#include "SysUtils.h"
#include "UAssert.h"
#include "tableitems/UTableItem.h"
#include "ukiv/functions/UKivFuncBasic.h"
#include "ukiv/values/UKivConst.h"

#include <atomic>
#include <cmath>
#include <string>

namespace DudizezAzevoz {

namespace {

// Relaxed ordering is enough because no other data is published along with this number. A changed
// limit affects passes that start afterwards, since StartPass reads it once.
std::atomic<int64_t> LinSeriesLimit{DefaultLinSeriesElementLimit};

// Hash sets of list elements start with this many buckets.
constexpr size_t ListHashBuckets = 256;

// A walk that met an error leaves the answer unknown: the result is Error then.
void SetBooleanResult(TKivExpression& node, bool value) {
  // Code is written after the value, so the final state comes from the error flag whatever
  // SetBoolean leaves in Code.
  node.FEvalOut->SetBoolean(value, &node);
  node.FEvalOut->Code = node.FEvalFlags.Contains(efError) ? KivCodeError : 0;
}

// The result of first and last when the walk found no element: Error after an error; otherwise empty,
// which a scope, having no empty code, shows by being cleared.
void SetNoElementResult(TKivExpression& node) {
  TKivVar& result = *node.FEvalOut;
  if (node.FEvalFlags.Contains(efError)) {
    result.Code = KivCodeError;
  } else if (result.Type == varScope) {
    result.Clear();
  } else {
    result.Code = KivCodeNull;
  }
}

// One call of a producer: a new pass resets its state and finds the first element; then the pending
// element is handed out and the next one looked for, so that the content tells whether more follow.
template <class FStartPass, class FFindNext>
void HandOutNext(TKivExpression& node, TKivListLookAhead& state, TKivEvalFWFlags flags, FStartPass startPass,
                 FFindNext findNext) {
  // For a list of 5 and 7, the first call finds 5, hands it out, finds 7 and reports rcElement.
  // The second hands out 7, finds nothing, reports rcLast and closes the pass. A third call
  // without ffLoopReset would therefore start over at 5, so a consumer must stop at rcLast.
  if (flags.Contains(ffLoopReset) || !state.FPassActive) {
    state.FPassActive = true;
    startPass();
    findNext();
  }
  // Reached when the new pass has no element at all. The pass is closed here too, so the next call
  // runs startPass again.
  if (!state.FFound) {
    state.FPassActive = false;
    node.FEvalOut->Clear();
    node.FEvalOut->Code = 0;
    node.FResultContent = rcEmpty;
    return;
  }
  // The pending element must be copied out before findNext runs, because findNext overwrites
  // FPending with the following one.
  node.FEvalOut->Assign(*state.FPending, &node);
  findNext();
  node.FResultContent = state.FFound ? rcElement : rcLast;
  state.FPassActive = state.FFound;
}

}  // namespace

bool KivElementsEqual(const TKivVar& a, const TKivVar& b, TKivVar_Boolean& compare, TKivExpression* node) {
  // Special values have negative codes. If just one side is special the codes differ and the
  // answer is false; if both are, they match only with the same code, and no value is read.
  if (a.Code < 0 || b.Code < 0) return a.Code == b.Code;
  if (KivComparesAsDoubles(a, b)) return a.AsDouble(node) == b.AsDouble(node);
  // The holder is reused from call to call, so it is cleared first and cannot carry over the
  // answer of the previous comparison.
  compare.Value = false;
  a.Equal(compare, b, node);
  return compare.Value;
}

int64_t LinSeriesElementLimit() { return LinSeriesLimit.load(std::memory_order_relaxed); }

void SetLinSeriesElementLimit(int64_t limit) { LinSeriesLimit.store(limit < 1 ? 1 : limit, std::memory_order_relaxed); }

// Pulls one element and records whether the list can give more. The flags come in by value, so
// changing ffLoopReset here does not affect the caller's copy.
bool TKivListCursor::Next(TKivFunction& owner, TKivExpression& list, TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  // After the last element the list must not be evaluated again: a producer built on HandOutNext
  // would take the extra call as a new pass and repeat its first element.
  if (FDone) return false;
  if (owner.FOwner != nullptr && owner.FOwner->CheckUserAbort(&owner)) {
    FDone = true;
    return false;
  }
  // Callers hand in the same flags for each pull. If ffLoopReset stayed set after the first one,
  // the list would restart each time and yield its first element over and over.
  if (FStarted) {
    flags.Exclude(ffLoopReset);
  } else {
    flags.Include(ffLoopReset);
  }
  FStarted = true;
  list.EvaluateAt(node, flags);
  if (owner.FEvalFlags.Contains(efError) || list.FResultContent == rcEmpty) {
    FDone = true;
    return false;
  }
  // Content other than rcElement still comes with a valid element, but no further one. A scalar
  // parameter is thus walked as a list of one element: Next returns true and AtEnd is true right
  // away.
  if (list.FResultContent != rcElement) FDone = true;
  return true;
}

void TKivFunc_Unique::Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) {
  // ParamAcceptsList answers from this flag, so it is set before the base Construct runs; a
  // question asked during construction then gets the final answer instead of the default false.
  FConsumedAsList = parent != nullptr && parent->FChildAcceptsList;
  TKivConstnessFunc::Construct(parent, slices, operatorSyntax);
}

void TKivFunc_Unique::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  FResultContent = FConsumedAsList ? rcElement : rcScalar;
  if (!ParamsTyped()) return;
  if (ViOptimized != nullptr) {
    MakeResultForAttribute(ViOptimized);
    // Slots are value indexes shifted by 4, the same shift that IsNew applies. An attribute with
    // 10 distinct values needs slots 4 to 13, hence a size of 14.
    FVisited.Resize(static_cast<uint32_t>(std::max(ViOptimized->UniqueValueCount(), 0)) + 4);
  } else {
    SetResult(CreateVar(FParams[0]->FEvalOut->Type));
  }
  FPending = CreateVar(FEvalOut->Type);
  FSeen = std::make_unique<TKivValueSet>(*FEvalOut, ListHashBuckets);
  if (FParams[0]->FEvalOut->Type == varScope) AddError(efIncompTypes, "Using 'Unique' on scopes.");
}

void TKivFunc_Unique::TakeElement(TKivVar& target, const TKivVar& element) {
  // With ViOptimized set, the element's Code is a value index of that attribute, and the result is
  // built from the attribute's value. Otherwise the element itself is copied.
  if (ViOptimized != nullptr) {
    SetResultFromAttributeValue(&target, ViOptimized, element.Code);
  } else {
    target.Assign(element, this);
  }
}

// Tells whether an element is seen for the first time in this pass and records it in the same
// step, so it must be asked once per element.
bool TKivFunc_Unique::IsNew(const TKivVar& element) {
  // When special values are not kept, this is false for each of them and FindNext skips them. When
  // they are kept, each special code passes once.
  if (element.Code < 0) return FKeepSpecial && FSeen->Insert(element);
  if (ViOptimized == nullptr) return FSeen->Insert(element);
  // Index 0 becomes slot 4 and index 7 becomes slot 11. Negative codes have been dealt with above,
  // so the cast to unsigned cannot wrap.
  const auto slot = static_cast<uint32_t>(element.Code) + 4;
  // An index beyond the attribute's count when typed is let through rather than read out of range.
  return slot >= FVisited.Stamps.size() || FVisited.Add(slot);
}

// Skips repeated and unwanted elements until a new one turns up. FFound stays false when the
// cursor ends first, which HandOutNext reads as the end of the pass.
void TKivFunc_Unique::FindNext(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  FFound = false;
  TKivExpression& list = *FParams[0];
  while (FCursor.Next(*this, list, node, flags)) {
    if (IsNew(*list.FEvalOut)) {
      TakeElement(*FPending, *list.FEvalOut);
      FFound = true;
      return;
    }
  }
}

void TKivFunc_Unique::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  if (!FSeen || !ParamsTyped()) return;
  // Where the parent takes no list there is nothing to compare: the parameter's single value
  // passes through, and neither the sets nor parameter 2 are used.
  if (!FConsumedAsList) {
    FParams[0]->EvaluateAt(node, flags);
    TakeElement(*FEvalOut, *FParams[0]->FEvalOut);
    FResultContent = rcScalar;
    return;
  }
  const auto startPass = [&] {
    FSeen->Clear();
    // The counting set is sized again at each pass from the attribute's present number of values,
    // which may differ from the one at typing, and is then emptied of the previous pass's marks.
    if (ViOptimized != nullptr) {
      FVisited.Resize(static_cast<uint32_t>(std::max(ViOptimized->UniqueValueCount(), 0)) + 4);
      FVisited.Clear();
    }
    // Parameter 2 is read once per pass. If it is missing or itself a special value, special
    // values are kept.
    FKeepSpecial = true;
    if (FParams.size() == 2) {
      FParams[1]->EvaluateAt(node, flags);
      const TKivVar& keep = *FParams[1]->FEvalOut;
      if (keep.Code >= 0) FKeepSpecial = keep.AsBoolean(this);
    }
    FCursor.Restart();
  };
  HandOutNext(*this, *this, flags, startPass, [&] { FindNext(node, flags); });
}

void TKivFunc_ListMinus::Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) {
  TKivConstnessFunc2Param::Construct(parent, slices, operatorSyntax);
  RefuseListForScalarParent(parent);
}

void TKivFunc_ListMinus::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  FResultContent = rcElement;
  if (!ParamsTyped()) return;
  DetermineCommonType(0);
  if (!FEvalOut) return;
  for (const auto& param : FParams) {
    const TKivVarType own = param->FEvalOut->Type;
    // The common type alone is not enough, because elements of both lists meet in one hash set
    // made for a single type. Two lists of different ordinary types fail here whichever type was
    // chosen; a list typed varSpecialValue fits beside either.
    if (own != FEvalOut->Type && own != varSpecialValue) {
      AddError(efIncompTypes, FunctionName() + " only works if input types are the same.");
      return;
    }
  }
  FPending = CreateVar(FEvalOut->Type);
  FMembers = std::make_unique<TKivValueSet>(*FEvalOut, ListHashBuckets);
}

void TKivFunc_ListMinus::CollectMembers(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  // The set is rebuilt for each pass, since parameter 2 may give other elements at another node.
  // If this walk meets an error, the pass over parameter 1 ends at its first pull, because the
  // cursor checks the owner's error flag; a half-filled set is not used to choose elements.
  FMembers->Clear();
  TKivExpression& members = *FParams[1];
  TKivListCursor cursor;
  while (cursor.Next(*this, members, node, flags)) FMembers->Insert(*members.FEvalOut);
}

void TKivFunc_ListMinus::FindNext(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  FFound = false;
  TKivExpression& list = *FParams[0];
  while (FCursor.Next(*this, list, node, flags)) {
    const TKivVar& element = *list.FEvalOut;
    const bool member = element.Code < 0 ? FMembers->HasSpecial(element.Code) : FMembers->Contains(element);
    // One test serves both functions. For the lists 1, 2, 2, 3 and 2, listminus has FKeepMembers
    // false and yields 1, 3, while listintersect has it true and yields 2, 2. Repetitions survive
    // because FMembers is not changed here.
    if (member == FKeepMembers) {
      FPending->Assign(element, this);
      FFound = true;
      return;
    }
  }
}

void TKivFunc_ListMinus::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  if (!FMembers || !ParamsTyped()) return;
  const auto startPass = [&] {
    // The members must be complete before HandOutNext looks for the first element, as FindNext
    // tests each element against them.
    CollectMembers(node, flags);
    FCursor.Restart();
  };
  HandOutNext(*this, *this, flags, startPass, [&] { FindNext(node, flags); });
}

void TKivFunc_ListEqual::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  SetResult(CreateVar(varBool));
  FResultContent = rcScalar;
}

// Walks both lists in step, one element of each per round, and stops at the first difference. The
// two cursors are local, so each comparison starts both lists from the beginning.
bool TKivFunc_ListEqual::ListsEqual(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  TKivExpression& a = *FParams[0];
  TKivExpression& b = *FParams[1];
  TKivListCursor ca;
  TKivListCursor cb;
  TKivVar_Boolean compare;
  bool hasA = ca.Next(*this, a, node, flags);
  bool hasB = cb.Next(*this, b, node, flags);
  while (hasA && hasB) {
    if (!KivElementsEqual(*a.FEvalOut, *b.FEvalOut, compare, this)) return false;
    // Settles the answer as soon as one list is known to be finished. For 1, 2 against 1, 2, 3 the
    // pair 2 and 2 is equal, the first list is at its end and the second is not, so the result is
    // false without pulling 3.
    if (ca.AtEnd() || cb.AtEnd()) return ca.AtEnd() && cb.AtEnd();
    hasA = ca.Next(*this, a, node, flags);
    hasB = cb.Next(*this, b, node, flags);
  }
  // Reached when a pull gave nothing, as with an empty list. An error also makes pulls fail, so
  // the flag is checked to keep two broken walks from passing as two empty lists.
  return !hasA && !hasB && !FEvalFlags.Contains(efError);
}

void TKivFunc_ListEqual::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  if (!FEvalOut || !ParamsTyped()) return;
  const bool equal = ListsEqual(node, flags);
  SetBooleanResult(*this, equal);
}

void TKivFunc_IsMember::Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) {
  TKivConstnessFunc2Param::Construct(parent, slices, operatorSyntax);
  SetResult(CreateVar(varBool));
}

void TKivFunc_IsMember::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  if (!FEvalOut) SetResult(CreateVar(varBool));
  // The answer lives at the evaluating node, whatever level the element's scope has.
  SetResultLevel(nullptr);
  // A set hashed for an earlier typing could hold elements of another type, so it is dropped
  // before anything else is decided.
  FConstantSet.reset();
  if (!ParamsTyped()) return;
  // The answer has the shape of the element parameter: when that is a list, each call yields one
  // answer for one element.
  FResultContent = FParams[0]->FResultContent;
  const TKivVarType element = FParams[0]->FEvalOut->Type;
  const TKivVarType list = FParams[1]->FEvalOut->Type;
  if (element != list && element != varSpecialValue && list != varSpecialValue)
    AddError(efConstructError, "element and list should be of same type.");
  // Just a constant set is hashed ahead, because its elements do not depend on the node. Other
  // lists are walked again for each question in FindInList.
  if (!FEvalFlags.Contains(efError) && list != varSpecialValue &&
      dynamic_cast<const TKivExpr_Const_Set*>(FParams[1].get()) != nullptr)
    HashConstantSet();
}

void TKivFunc_IsMember::HashConstantSet() {
  TKivExpression& set = *FParams[1];
  FConstantSet = std::make_unique<TKivValueSet>(*set.FEvalOut, ListHashBuckets);
  FConstantSetEmpty = true;
  TKivListCursor cursor;
  // No node exists while types are determined, so the set is read at NullNode. The empty flags
  // suffice because the cursor adds ffLoopReset itself.
  while (cursor.Next(*this, set, NullNode, {})) {
    FConstantSet->Insert(*set.FEvalOut);
    FConstantSetEmpty = false;
  }
}

bool TKivFunc_IsMember::FindInList(const TKivVar& element, TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  if (FConstantSet) {
    if (FConstantSetEmpty) return false;
    return element.Code < 0 ? FConstantSet->HasSpecial(element.Code) : FConstantSet->Contains(element);
  }
  // The walk stops at the first match and may leave the list in the middle of its pass. That does
  // no harm to the next question, whose new cursor starts with ffLoopReset.
  TKivExpression& list = *FParams[1];
  TKivListCursor cursor;
  while (cursor.Next(*this, list, node, flags)) {
    if (KivElementsEqual(element, *list.FEvalOut, FCompare, this)) return true;
  }
  return false;
}

void TKivFunc_IsMember::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  if (!FEvalOut || !ParamsTyped()) return;
  TKivExpression& element = *FParams[0];
  element.EvaluateAt(node, flags);
  FResultContent = element.FResultContent;
  // An empty element or an error skips the search. SetBooleanResult then turns the false into
  // Error if the error flag is set.
  const bool found =
      element.FResultContent != rcEmpty && !FEvalFlags.Contains(efError) && FindInList(*element.FEvalOut, node, flags);
  SetBooleanResult(*this, found);
}

void TKivFunc_ListJoin::Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) {
  TKivConstnessFunc::Construct(parent, slices, operatorSyntax);
  // Remembers how the list was written, so that ExportText can give back brackets instead of a
  // function call.
  FBracketForm = operatorSyntax;
  RefuseListForScalarParent(parent);
}

void TKivFunc_ListJoin::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  FResultContent = rcElement;
  if (FParams.empty()) {
    SetResult(CreateVar(varSpecialValue));
    FEvalOut->Code = KivCodeNull;
  } else {
    if (!ParamsTyped()) return;
    // Scopes of different levels cannot be walked as one list; the first level found is the list's.
    const TTreeLevel* common = nullptr;
    for (const auto& param : FParams) {
      // Parameters that return no level do not take part in the check, so plain values can stand
      // beside scopes of one level.
      const TTreeLevel* returned = param->ReturnedLevel();
      if (returned == nullptr) continue;
      if (common == nullptr) {
        common = returned;
      } else if (returned != common) {
        AddError(efConstructError, "List elements should be on the same level.");
        break;
      }
    }
    if (common != nullptr) SetResultLevel(common);
    DetermineCommonType(0);
  }
  if (FEvalOut) FPending = CreateVar(FEvalOut->Type);
}

void TKivFunc_ListJoin::FindNext(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  FFound = false;
  // The error flag is tested here because Next returns false for an error as well as for an ended
  // list; without the test the walk would go on to the next parameter.
  while (FParamIndex < FParams.size() && !FEvalFlags.Contains(efError)) {
    TKivExpression& param = *FParams[FParamIndex];
    const bool hasElement = FCursor.Next(*this, param, node, flags);
    if (hasElement) FPending->Assign(*param.FEvalOut, this);
    // Moves on as soon as a parameter has given its last element, and passes over empty ones.
    // Joining 1, 2 with an empty list and 3 hands out 1, then 2 with FParamIndex already at 1; the
    // next search skips the empty list and finds 3.
    if (!hasElement || FCursor.AtEnd()) {
      ++FParamIndex;
      FCursor.Restart();
    }
    if (hasElement) {
      FFound = true;
      return;
    }
  }
}

void TKivFunc_ListJoin::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  if (!FPending || !ParamsTyped()) return;
  const auto startPass = [&] {
    FParamIndex = 0;
    FCursor.Restart();
  };
  HandOutNext(*this, *this, flags, startPass, [&] { FindNext(node, flags); });
}

void TKivFunc_ListJoin::EvaluateNext(int32_t) {
  LU_ASSERT_MSG(false, "Non-implemented abstract method called. Please check.");
}

std::string TKivFunc_ListJoin::ExportText(TKivExportOptions options) const {
  if (!FBracketForm) return TKivConstnessFunc::ExportText(options);
  // The separator follows the export settings when they name one, so with a semicolon two elements
  // are written as [a; b], otherwise as [a, b].
  const TFormatSettings* settings = FOwner != nullptr ? FOwner->FExportFormatSettings : nullptr;
  std::string separator = settings != nullptr && !settings->ArgSeparator.empty() ? settings->ArgSeparator : ",";
  separator += ' ';
  std::string text = "[";
  for (size_t i = 0; i < FParams.size(); ++i) {
    if (i > 0) text += separator;
    text += ExportParam(i, options, false);
  }
  return text + "]";
}

void TKivFunc_First::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  FResultContent = rcScalar;
  FHasLastNode = false;
  FCachedResult.reset();
  if (ParamsTyped()) SetResult(CreateVar(FParams[0]->FEvalOut->Type));
}

bool TKivFunc_First::TakeElement(int64_t index, TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  TKivExpression& list = *FParams[0];
  TKivListCursor cursor;
  // Walks from the start and copies just the wanted element. Index 2 takes three pulls and leaves
  // the rest of the list unread; a shorter list ends the loop and gives false.
  for (int64_t i = 0; cursor.Next(*this, list, node, flags); ++i) {
    if (i == index) {
      FEvalOut->Assign(*list.FEvalOut, this);
      return true;
    }
  }
  return false;
}

void TKivFunc_First::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  if (!FEvalOut || !ParamsTyped()) return;
  // FHasLastNode is needed because FLastNode starts as NullNode, and a first evaluation at
  // NullNode would otherwise count as a repeat. With a user variable in play the same node may
  // give another answer, so the list is walked again.
  if (!flags.Contains(ffLoopReset) && FHasLastNode && node == FLastNode && !FUsesUserVariable && FCachedResult) {
    FEvalOut->Assign(*FCachedResult, this);
    return;
  }
  FHasLastNode = true;
  FLastNode = node;
  int64_t index = 0;
  if (FParams.size() == 2) {
    FParams[1]->EvaluateAt(node, flags);
    const TKivVar& n = *FParams[1]->FEvalOut;
    // A special value as index becomes -1, which takes the same path as a negative number: the
    // list is not touched and the result has no element.
    index = n.Code < 0 ? -1 : n.AsInteger(this);
  }
  if (index < 0 || !TakeElement(index, node, flags)) SetNoElementResult(*this);
  // The outcome is stored even when no element was found, so repeated calls at this node do not
  // walk the list again just to miss once more.
  CachedResult()->Assign(*FEvalOut, this);
}

void TKivFunc_Last::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  FResultContent = rcScalar;
  if (ParamsTyped()) SetResult(CreateVar(FParams[0]->FEvalOut->Type));
}

void TKivFunc_Last::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  if (!FEvalOut || !ParamsTyped()) return;
  TKivExpression& list = *FParams[0];
  TKivListCursor cursor;
  bool any = false;
  while (cursor.Next(*this, list, node, flags)) {
    // Each element overwrites the one before, so the holder ends with the last one and no
    // look-ahead is needed.
    FEvalOut->Assign(*list.FEvalOut, this);
    any = true;
  }
  if (!any) SetNoElementResult(*this);
}

void TKivFunc_LinSeries::Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) {
  TKivFunction::Construct(parent, slices, operatorSyntax);
  RefuseListForScalarParent(parent);
}

void TKivFunc_LinSeries::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  SetResult(CreateVar(varDouble));
  FResultContent = rcElement;
  FPassActive = false;
}

TKivResultContent TKivFunc_LinSeries::ContentAfter(double value) const {
  if (value == FEnd) return rcLast;
  if (FStep < 0) {
    if (FEnd > value) return rcEmpty;
    return FEnd > value + FStep ? rcLast : rcElement;
  }
  if (value > FEnd) return rcEmpty;
  return value + FStep > FEnd ? rcLast : rcElement;
}

bool TKivFunc_LinSeries::StartPass(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  for (const auto& param : FParams) {
    param->EvaluateAt(node, flags);
    if (param->FResultContent == rcEmpty) return false;
  }
  // With two parameters they are start and end, and the step is 1; with three the step stands in
  // the middle. A step of 0 can therefore only come from FParams[1], which is where its error is
  // placed.
  FValue = FParams.front()->FEvalOut->AsDouble(this);
  FEnd = FParams.back()->FEvalOut->AsDouble(this);
  FStep = FParams.size() == 3 ? FParams[1]->FEvalOut->AsDouble(this) : 1.0;
  if (FStep == 0) {
    FParams[1]->AddError(efSpecificError, "Linear series must have a delta-value larger than zero.");
    return false;
  }
  // Checked before the first element, so that a pass never grows past the limit; NaN bounds fail too.
  const int64_t limit = LinSeriesElementLimit();
  // The quotient is one less than the number of elements. With a limit of 10, the series 1 to 10
  // gives 9 and passes, while 1 to 11 gives 10 and is refused. A step pointing away from the end
  // gives a negative quotient, passes, and becomes an empty series in ContentAfter.
  if (!((FEnd - FValue) / FStep < static_cast<double>(limit))) {
    AddError(efSpecificError, "Linear series would have more than " + std::to_string(limit) + " elements.");
    return false;
  }
  return true;
}

bool TKivFunc_LinSeries::Advance() {
  // At 1e16 a step of 1 is less than the spacing of doubles there, so the sum rounds back to 1e16
  // and the check below catches it.
  const double next = FValue + FStep;
  // Far from zero a small step is lost in rounding, and the series would never reach its end.
  if (next == FValue) {
    AddError(efSpecificError, "Linear series step is too small to change its value.");
    return false;
  }
  FValue = next;
  return true;
}

void TKivFunc_LinSeries::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  if (!FEvalOut || FParams.size() < 2 || !ParamsTyped()) return;
  // StartPass and Advance both leave the value to hand out in FValue and return false if there is
  // none. For 1 to 3 the calls give 1, 2 and 3; the last is rcLast and closes the pass, so a
  // further call evaluates the parameters anew.
  FPassActive = flags.Contains(ffLoopReset) || !FPassActive ? StartPass(node, flags) : Advance();
  if (!FPassActive) {
    FResultContent = rcEmpty;
    return;
  }
  FEvalOut->SetDouble(FValue, this);
  FResultContent = ContentAfter(FValue);
  FPassActive = FResultContent == rcElement;
}

void TKivFunc_Same::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  SetResult(CreateVar(varBool));
  if (!ParamsTyped()) return;
  CombineResultContents();
}

void TKivFunc_Same::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  if (!FEvalOut || !ParamsTyped()) return;
  for (const auto& param : FParams) param->EvaluateAt(node, flags);
  // The contents are combined again after evaluation, because a list parameter reports with each
  // element whether more follow.
  CombineResultContents();
  if (FEvalFlags.Contains(efError)) return;
  const TKivVar& a = *FParams[0]->FEvalOut;
  const TKivVar& b = *FParams[1]->FEvalOut;
  bool same = false;
  if (a.Code < 0 || b.Code < 0) {
    same = a.Code == b.Code;
  } else if (a.Type == varBool && b.Type == varBool) {
    same = a.AsBoolean(this) == b.AsBoolean(this);
  } else if (a.Type == varString && b.Type == varString) {
    // Refused where texts are compared: a same that is never reached leaves the expression valid.
    if (FParams.size() == 3) AddError(efError, "Third parameter not used when comparing text.");
    const std::string& x = a.AsString(this);
    const std::string& y = b.AsString(this);
    // The lengths are compared first, which settles many unequal texts without the comparison that
    // ignores case.
    same = x.size() == y.size() && CompareText(x, y) == 0;
  } else {
    const double tolerance = FParams.size() == 3 ? FParams[2]->FEvalOut->AsDouble(this) : 1e-10;
    // The bound is strict: 1 and 3 with a tolerance of 2 are not the same, while 1 and 2.5 are.
    same = std::fabs(a.AsDouble(this) - b.AsDouble(this)) < tolerance;
  }
  SetBooleanResult(*this, same);
}

}  // namespace DudizezAzevoz

/*
 * Spares repeated evaluation by keeping results in tables indexed by attribute value: the values
 * of an argument per category of a tree level, the value of an expression per attribute value of a
 * record, and the verdict of an activity filter per case. Type determination resolves the
 * attributes, and Evaluate fills the tables on demand. The two caches compare a stamp of the
 * current selections and drop their entries when it changed, while the filter compares the
 * selection generation of its control. A node without a place in the table is evaluated directly
 * by the caches and rejected by the filter.
 */
#include "ukiv/functions/UKivFuncCaches.h"

#include "SysUtils.h"
#include "UAssert.h"
#include "model/UModelSession.h"
#include "model/URecordVisibility.h"
#include "model/UValueSelection.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "ukiv/UKivReference.h"
#include "ukiv/functions/UKivFuncAttributeWrapper.h"
#include "ukiv/functions/UKivFuncRelativeScopes.h"
#include "ukiv/values/UKivVar.h"
#include "views/UTree.h"
#include "views/UTreeLevel.h"
#include "views/UTreeLevelArrays.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace DudizezAzevoz {

namespace {

// Value-indexed tables keep four leading entries, for the special value indexes -4 to -1.
constexpr int64_t SpecialPlaces = 4;

// The entry of value index v in a table of size entries; -1 for one outside it (the Rest node's
// value index among them), which the callers answer without the table.
int64_t PlaceOf(int64_t v, size_t size) {
  // Value index -4 lands on entry 0 and value index 0 on entry 4. With three unique values the
  // table has seven entries, so value index 3 gives place 7, which is outside, and the answer is
  // -1.
  const int64_t place = v + SpecialPlaces;
  return place >= 0 && place < static_cast<int64_t>(size) ? place : -1;
}

// A null item or a negative count still yields the four leading entries. A table sized here is
// therefore not empty, which lets the filter read an empty FTable as not built yet.
size_t TableSize(const TTableItem* item) {
  return static_cast<size_t>(std::max(item != nullptr ? item->UniqueValueCount() : 0, 0) + SpecialPlaces);
}

// The record a node of the lowest level stands for; -1 for none.
int32_t RecordOf(TTreeMapNodeConst node) {
  const TTreeLevel* level = node.TreeLevel;
  // The range test has to come before the read below, where the cast would turn a negative node
  // index into a huge one.
  if (level == nullptr || !Covers(level->NRecord, node.NodeIndex)) return -1;
  return level->NRecord[static_cast<uint64_t>(node.NodeIndex)].Index;
}

bool IsLowestLevel(const TTreeLevel* level) { return level != nullptr && level->IsBottom(); }

}  // namespace

// Folds the generation of the record marks and those of the session's selection filters into one
// number, so a cache has a single value to compare. A missing tree counts as generation 0 and a
// missing session adds nothing. The multiplication may wrap, which is defined for unsigned
// integers.
uint64_t SelectionStamp(const TKivExpression& node, const TTreeLevel* level) {
  // Generations are new for every change and every item of the process, so a mix of them changes
  // whenever one does.
  uint64_t stamp = 14695981039346656037ull;
  const auto mix = [&stamp](uint64_t value) { stamp = (stamp ^ value) * 1099511628211ull; };
  const IRecordVisibility* visible =
      level != nullptr && level->Tree != nullptr ? level->Tree->FSelectedRecords : nullptr;
  mix(visible != nullptr ? visible->MarksGeneration() : 0);
  if (const IModelSession* context = node.ModelSession()) {
    for (const uint64_t generation : context->SelectionFilterGenerations()) mix(generation);
  }
  return stamp;
}

void TKivFunc_CategoryCache::Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) {
  TKivFunction::Construct(parent, slices, operatorSyntax);
  CheckScopesAllowed(KivScopeBit(ssTreeComplete));
}

void TKivFunc_CategoryCache::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  // Must be set before ClearCache, which takes the table size from this level's division
  // attribute. Evaluate uses the table for nodes of this very level only.
  FCacheLevel = level;
  if (!ParamsTyped()) {
    SetResult(CreateVar(varSpecialValue));
    return;
  }
  // The holder is a copy of the argument's, so that it has the right kind for both the stored and
  // the directly evaluated values.
  SetResult(CloneVar(*FParams[0]->FEvalOut));
  FResultContent = FParams[0]->FResultContent;
  ClearCache();
}

void TKivFunc_CategoryCache::Reset(int32_t pass) {
  TKivFunction::Reset(pass);
  if (pass == 0) ClearCache();
}

// Clearing before resizing destroys the stored lists; resizing alone would keep them. The stamp is
// renewed in the same step, so that table and stamp belong to the same selections.
void TKivFunc_CategoryCache::ClearCache() {
  FCache.clear();
  FCache.resize(TableSize(FCacheLevel != nullptr ? FCacheLevel->DivisionAttribute : nullptr));
  FStamp = SelectionStamp(*this, FCacheLevel);
}

void TKivFunc_CategoryCache::EvaluateUncached(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  TKivExpression& argument = *FParams[0];
  argument.EvaluateAt(node, flags);
  FEvalOut->Assign(*argument.FEvalOut, this);
  FResultContent = argument.FResultContent;
}

void TKivFunc_CategoryCache::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  if (!FEvalOut || !ParamsTyped()) return;
  // The stamp is compared only where a loop starts. Clearing the table between two elements would
  // remove the list that FPosition is walking through.
  if (flags.Contains(ffLoopReset)) {
    FPosition = 0;
    // What the first nodes of a category stored was computed under the selections of then.
    if (SelectionStamp(*this, FCacheLevel) != FStamp) ClearCache();
  }
  // Categories of another level than the typed one would index a table sized for another attribute.
  const TTreeLevel* level = node.TreeLevel;
  if (level == nullptr || level != FCacheLevel || !Covers(level->NValueIndex, node.NodeIndex))
    return EvaluateUncached(node, flags);
  LU_ASSERT_REPORT(FCache.size() >= SpecialPlaces, "inherited::size() >= offset", __LINE__, "");
  const int64_t place = PlaceOf(level->NValueIndex[static_cast<uint64_t>(node.NodeIndex)], FCache.size());
  if (place < 0) return EvaluateUncached(node, flags);

  std::unique_ptr<TKivVarList>& entry = FCache[static_cast<size_t>(place)];
  TKivExpression& argument = *FParams[0];
  // The first node of a category pays for the evaluation, and later nodes with the same value
  // index read its list. Filling must begin with the first element, hence the demand for
  // ffLoopReset. The entry is set only after the list is complete, so an exception on the way
  // leaves it null.
  if (!entry) {
    LU_ASSERT_REPORT(flags.Contains(ffLoopReset), "ffLoopReset & fwFlags", __LINE__, "");
    auto list = std::make_unique<TKivVarList>();
    list->FillFromNode(&argument, node);
    entry = std::move(list);
  }
  // An empty list leaves the result holder as it was, so the caller has to go by rcEmpty and not
  // by the value.
  if (entry->empty()) {
    FResultContent = rcEmpty;
    return;
  }
  LU_ASSERT_REPORT(FPosition < entry->size(), "SetIndex < Cache[CatIndex]->size()", __LINE__, "");
  entry->GetAt(FPosition, *FEvalOut, this);
  const int32_t position = FPosition++;
  // A scalar argument stays scalar. For a list of three, positions 0 and 1 give rcElement and
  // position 2 gives rcLast, because 2 + 1 is no longer below 3.
  if (argument.FResultContent == rcScalar)
    FResultContent = rcScalar;
  else
    FResultContent = position + 1 < entry->size() ? rcElement : rcLast;
}

void TKivFunc_CacheExpr::Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) {
  TKivTwoParamFunc::Construct(parent, slices, operatorSyntax);
  FResultContent = rcScalar;
}

void TKivFunc_CacheExpr::DetermineTypesImpl(const TTreeLevel* level) {
  // Dropped first, so that each early exit below leaves FAttribute null and Evaluate then works
  // without the table.
  FAttribute = nullptr;
  FCache.clear();
  if (FParams.size() != 2 || !FParams[0] || !FParams[1]) {
    TKivFunction::DetermineTypesImpl(level);
    SetResult(CreateVar(varSpecialValue));
    return;
  }
  TKivExpression& expression = *FParams[1];
  expression.DetermineTypes(level);
  if (!IsLowestLevel(level)) AddError(efConstructError, "'CacheExpr' function only works on lowest level.");
  auto* reference = dynamic_cast<IAttributeRef*>(FParams[0].get());
  // This path types the two parameters itself instead of through the base class, which lets the
  // mark come before the reference is typed.
  if (reference != nullptr) reference->UsedAsAttribute();
  FParams[0]->DetermineTypes(level);
  TTableItem* attribute = reference != nullptr ? ResolveAttributeRef(*reference, RegisterDependencyCallback()) : nullptr;
  // Set before the attribute is tested, so that a failed call still has a holder of the
  // expression's kind.
  SetResult(expression.FEvalOut ? CloneVar(*expression.FEvalOut) : CreateVar(varSpecialValue));
  if (attribute == nullptr) {
    AddError(efConstructError, "'CacheExpr' function expects an attribute as first argument.");
    SetResultLevel(nullptr);
    return;
  }
  FAttribute = attribute;
  FCache.resize(TableSize(attribute));
  FStamp = SelectionStamp(*this, level);
  FResultContent = expression.FResultContent;
  SetResultLevel(expression.FResultLevel);
}

void TKivFunc_CacheExpr::EvaluateUncached(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  TKivExpression& expression = *FParams[1];
  expression.EvaluateAt(node, flags);
  FEvalOut->Assign(*expression.FEvalOut, this);
  FResultContent = expression.FResultContent;
}

void TKivFunc_CacheExpr::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  if (!FEvalOut || FParams.size() != 2 || !FParams[1] || !FParams[1]->FEvalOut) return;
  const int32_t record = RecordOf(node);
  if (FAttribute == nullptr || record < 0) return EvaluateUncached(node, flags);
  // The key is the attribute's value at the record, not the record itself. If records 5 and 9 both
  // have value index 2, they share entry 6, and the expression is evaluated only at whichever
  // comes first. The expression should thus depend on nothing finer than the attribute.
  const int64_t place = PlaceOf(FAttribute->ValueIndexOfRecord(record), FCache.size());
  if (place < 0) return EvaluateUncached(node, flags);
  // A value stored under other selections may no longer be the expression's.
  if (const uint64_t stamp = SelectionStamp(*this, node.TreeLevel); stamp != FStamp) {
    // Entries are emptied in place, since the table size depends on the attribute and not on the
    // selections. Each entry is a single value without a loop position, so this may happen at any
    // evaluation.
    for (std::unique_ptr<TKivVar>& entry : FCache) entry.reset();
    FStamp = stamp;
  }
  std::unique_ptr<TKivVar>& entry = FCache[static_cast<size_t>(place)];
  TKivExpression& expression = *FParams[1];
  if (!entry) {
    expression.EvaluateAt(node, flags);
    // A copy of its own is needed, because the expression's holder is overwritten at its next
    // evaluation.
    entry = CloneVar(*expression.FEvalOut);
  }
  FEvalOut->Assign(*entry, this);
  FResultContent = expression.FResultContent;
}

void TKivFunc_Process_Filter::Reset(int32_t pass) {
  TKivFunction::Reset(pass);
  if (pass != 1 || FParams.empty() || !FParams[0]) return;
  // Only the first parameter is a bare reference. The attributes wrapped in uid calls are marked
  // by the Reset of those nodes.
  if (auto* reference = dynamic_cast<IAttributeRef*>(FParams[0].get())) reference->UsedAsAttribute();
}

// Takes the attribute from the uid node's remembered reference instead of reading its text. That
// reference is set when the node is typed, so the parameters must be typed before this is called.
// Null is returned together with an error on the parameter.
TTableItem* TKivFunc_Process_Filter::UIDParam(size_t index) {
  TKivExpression& param = *FParams[index];
  auto* uid = dynamic_cast<TKivFunc_UID*>(&param);
  if (uid == nullptr) {
    param.AddError(efConstructError, "'Processgraph' function expects an attribute UID as argument.");
    return nullptr;
  }
  TTableItem* item = nullptr;
  if (uid->FReference != nullptr && index == ControlParam) {
    // The control itself, whose selected values the filter reads, not the records it lets through.
    item = uid->FReference->GetAttribute();
    // This branch goes around ResolveAttributeRef, which is handed the callback, and so has to
    // register the dependency itself.
    if (item != nullptr) RegisterDependencyCallback()(item->UID());
  } else if (uid->FReference != nullptr) {
    item = ResolveAttributeRef(*uid->FReference, RegisterDependencyCallback());
  }
  if (item == nullptr) param.AddError(efConstructError, "'Processgraph' function expects an attribute as argument.");
  return item;
}

void TKivFunc_Process_Filter::DetermineTypesImpl(const TTreeLevel* level) {
  // Everything from the previous typing is dropped first. Whatever fails below leaves a null
  // pointer behind, and Evaluate then answers false.
  FTable.clear();
  FCaseAttribute = FActivityAttribute = FOrderAttribute = nullptr;
  FControl = nullptr;
  TKivFunction::DetermineTypesImpl(level);
  SetResult(CreateVar(varBool));
  FResultContent = rcScalar;
  SetResultLevel(nullptr);
  if (!IsLowestLevel(level)) AddError(efConstructError, "'Processgraph' function only works on lowest level.");
  CheckNodeAvailable(level);
  if (FParams.size() != 5 || std::any_of(FParams.begin(), FParams.end(), [](const auto& p) { return !p; })) return;
  auto* reference = dynamic_cast<IAttributeRef*>(FParams[0].get());
  FCaseAttribute = reference != nullptr ? ResolveAttributeRef(*reference, RegisterDependencyCallback()) : nullptr;
  if (FCaseAttribute == nullptr)
    FParams[0]->AddError(efConstructError, "'Processgraph' function expects an attribute as argument.");
  FActivityAttribute = UIDParam(1);
  FOrderAttribute = UIDParam(2);
  if (TTableItem* control = UIDParam(ControlParam)) {
    FControl = control->AsValueSelection();
    if (FControl == nullptr)
      FParams[3]->AddError(efConstructError, "'Processgraph' function expects an attribute as argument.");
  }
}

// Evaluate calls this only after checking that the three attributes and the control are set. One
// pass over the records decides all cases, so that later nodes need just a lookup.
void TKivFunc_Process_Filter::BuildTable() {
  const std::string kind = FParams[4]->FEvalOut->ToStandardText(StandardFormatSettings);
  FTable.assign(TableSize(FCaseAttribute), 0);
  FBuiltSelection = FControl->SelectionGeneration();

  std::vector<TValueIndex> selected;
  for (const std::string& text : FControl->GetSelectedValueTexts(StandardFormatSettings, RegisterDependencyCallback()))
    selected.push_back(FActivityAttribute->StringToValueIndexExact(text));
  // Sorting is needed for the binary searches and removing duplicates for the count in kind 1.
  // Value indexes 7, 3, 7 become 3, 7, so a case needs two found activities; with the duplicate it
  // would need three and could not pass.
  std::sort(selected.begin(), selected.end());
  selected.erase(std::unique(selected.begin(), selected.end()), selected.end());
  const auto isSelected = [&selected](TValueIndex a) { return std::binary_search(selected.begin(), selected.end(), a); };

  int32_t kindNumber = 0;
  if (kind == "CasesWhichHaveActivityAND") kindNumber = 1;
  else if (kind == "CasesWhichHaveActivityOR") kindNumber = 2;
  else if (kind == "CasesWhichDoNotHaveActivity") kindNumber = 3;
  else if (kind == "CasesWhichStartAtActivity") kindNumber = 4;
  else if (kind == "CasesWhichEndAtActivity") kindNumber = 5;
  // The table already has its size and zeros here, so an unknown kind rejects each case, and the
  // error is not raised again until the control's selection changes.
  if (kindNumber == 0) {
    AddError(efError, "filter type not implemented.");
    return;
  }
  // This kind works by exclusion: cases start as passing, and one record with a selected activity
  // takes that away.
  if (kindNumber == 3) std::fill(FTable.begin(), FTable.end(), 1);

  // Without an owner or a table there are no records, so kind 3 lets all cases pass and the other
  // kinds none.
  const TTable* table = FOwner != nullptr && !FOwner->FTables.empty() ? FOwner->FTables.front() : nullptr;
  const int32_t records = table != nullptr ? std::max(table->DataCount(), 0) : 0;
  const size_t cases = FTable.size();
  // Per case: whether a record counted, how many of the selected activities it has, and for the
  // start and end kinds the best order key so far.
  std::vector<uint8_t> counted(kindNumber == 1 ? cases : 0, 0);
  std::vector<int32_t> found(kindNumber == 1 ? cases : 0, 0);
  // One row per case and one column per selected activity, laid out flat. With three selected
  // activities, the second one for the case at place 6 is at 6 * 3 + 1 = 19.
  std::vector<uint8_t> seen(kindNumber == 1 ? cases * selected.size() : 0, 0);
  std::vector<double> bestKey(kindNumber >= 4 ? cases : 0, 3.4028234663852886e38);
  for (int32_t r = 0; r < records; ++r) {
    const TValueIndex c = FCaseAttribute->ValueIndexOfRecord(r);
    const TValueIndex a = FActivityAttribute->ValueIndexOfRecord(r);
    const TValueIndex t = FOrderAttribute->ValueIndexOfRecord(r);
    // A record lacking any of the three values is ignored for every kind, even where the order is
    // not used. Under kind 3 such a record does not exclude its case.
    if (c < 0 || a < 0 || t < 0) continue;
    const int64_t place = PlaceOf(c, cases);
    if (place < 0) continue;
    const auto p = static_cast<size_t>(place);
    switch (kindNumber) {
      case 1: {
        // Matters when nothing is selected: zero found then equals zero wanted, and only cases
        // with at least one counted record pass.
        counted[p] = 1;
        const auto at = std::lower_bound(selected.begin(), selected.end(), a);
        if (at == selected.end() || *at != a) break;
        uint8_t& mark = seen[p * selected.size() + static_cast<size_t>(at - selected.begin())];
        // A repeated activity counts once per case, since found is compared with the number of
        // distinct selected activities.
        if (mark == 0) ++found[p];
        mark = 1;
        break;
      }
      case 2:
        if (isSelected(a)) FTable[p] = 1;
        break;
      case 3:
        if (isSelected(a)) FTable[p] = 0;
        break;
      default: {
        // Negating the key lets one search for the smallest serve both ends. Of the keys 10 and
        // 30, the end kind compares -10 and -30 and keeps the record with 30.
        const double x = kindNumber == 5 ? -FOrderAttribute->NumericValue(t) : FOrderAttribute->NumericValue(t);
        // The strict comparison keeps the first record when keys are equal. Each better record
        // overwrites the verdict, so the one that remains belongs to the first or last activity of
        // the case.
        if (x < bestKey[p]) {
          bestKey[p] = x;
          FTable[p] = isSelected(a) ? 1 : 0;
        }
      }
    }
  }
  // A case passes when it has every selected activity; a selected text that no activity has can
  // never be found, so then no case passes.
  if (kindNumber == 1) {
    for (size_t p = 0; p < cases; ++p)
      FTable[p] = counted[p] != 0 && found[p] == static_cast<int32_t>(selected.size()) ? 1 : 0;
  }
}

void TKivFunc_Process_Filter::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags) {
  if (!FEvalOut) return;
  // The answer starts as a plain false without special code, so each early return below means that
  // the record does not pass.
  FEvalOut->Code = 0;
  FEvalOut->SetBoolean(false, this);
  if (FCaseAttribute == nullptr || FActivityAttribute == nullptr || FOrderAttribute == nullptr || FControl == nullptr)
    return;
  // A table built from another selection of the control answers for that one.
  if (FTable.empty() || FBuiltSelection != FControl->SelectionGeneration()) BuildTable();
  const int32_t record = RecordOf(node);
  if (record < 0) return;
  // A case value index of -1 still has a place, entry 3. BuildTable skips records with negative
  // indexes, so that entry keeps its initial verdict: 1 for kind 3, otherwise 0.
  const int64_t place = PlaceOf(FCaseAttribute->ValueIndexOfRecord(record), FTable.size());
  if (place >= 0) FEvalOut->SetBoolean(FTable[static_cast<size_t>(place)] != 0, this);
}

}  // namespace DudizezAzevoz

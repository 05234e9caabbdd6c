/*
 * Evaluates functions that look values up in map attributes, read aggregates per node, or build
 * HTML, JSON and CSV text. The two map functions share EvaluateParams, LookUp and RequireMap,
 * which must run in that order; LookUp keeps the found map until the name changes. Applyaggregate
 * does not evaluate its parameter but uses the attribute behind it, and switches to a copy
 * computed over the tree's records when the tree shows fewer than the table holds. The text
 * builders collect their output in a local string and store it at the end, so an early return
 * leaves the result holder as it was.
 */
#include "ukiv/functions/UKivFuncMaps.h"

#include "SysUtils.h"
#include "model/UMapMarkers.h"
#include "model/UModelReader.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "text/UStringRoutines.h"
#include "ukiv/UKiv.h"
#include "ukiv/UKivReference.h"
#include "ukiv/UKivTokens.h"
#include "ukiv/values/UKivConst.h"
#include "ukiv/values/UKivVar.h"
#include "views/UTree.h"
#include "views/UTreeLevel.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace DudizezAzevoz {

namespace {

// Null when the expression has no model reader, which callers have to allow for while determining
// types and looking up names.
IKivContext* ContextOf(const TKivExpression& node) {
  IModelReader* context = node.ModelReader();
  return context != nullptr ? &context->KivContext() : nullptr;
}

// The attribute of a name or marked UID; a match by name leaves its deprecation message on node,
// where the messages of the expression are collected. A malformed marker is an error of node: thrown,
// it would end the caller's whole run as an internal error.
TTableItem* FindAttributeFor(TKivExpression& node, const std::string& text) {
  TKiv& owner = *node.FOwner;
  // Marks where this lookup's warnings begin. If the owner had 2 and the lookup adds 1, just the
  // entry at index 2 moves to the node and the owner is cut back to 2. This also happens after a
  // caught error, since the move follows the try block.
  const size_t before = owner.FWarnings.size();
  TTableItem* item = nullptr;
  try {
    item = owner.FindAttribute(text, true);
  } catch (const ExpressionError& e) {
    node.AddError(efConstructError, e.what());
  }
  for (size_t i = before; i < owner.FWarnings.size(); ++i) node.FWarnings.push_back(owner.FWarnings[i]);
  owner.FWarnings.resize(before);
  return item;
}

// An enclosing node must not reuse what it computed for one node at another: the map's answer
// depends on the map's state, and the aggregate's on the evaluating node.
void MarkParentNotReusable(TKivExpression* parent) {
  if (parent != nullptr) parent->MarkUsesUserVariable();
}

// Also true for a function without parameters, so callers that need some must check the number
// themselves.
bool AllParamsPresent(const TKivFunction& node) {
  return std::all_of(node.FParams.begin(), node.FParams.end(), [](const auto& param) { return param != nullptr; });
}

std::string TextOf(const TKivExpression& param, TKivFunction& node) {
  return TKivVar::ToStringChecked(*param.FEvalOut, &node);
}

void AppendCsvCell(std::string& text, const std::string& cell) {
  text += '"';
  // A quote inside the cell is doubled, so a"b is written as "a""b". Since each cell is quoted,
  // semicolons and line breaks in it do not split the row.
  for (const char c : cell) {
    if (c == '"') text += '"';
    text += c;
  }
  text += '"';
}

}  // namespace

// --- applymap ---

void TKivFunc_ApplyMap::Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) {
  TKivConstnessFunc2Param::Construct(parent, slices, operatorSyntax);
  MarkParentNotReusable(parent);
}

void TKivFunc_ApplyMap::ForgetMap() {
  // The line break marks that no name has been looked up yet. It differs from any usual attribute
  // name, so the next LookUp searches instead of taking the name as unchanged.
  FMapName = "\r\n";
  FFound = nullptr;
  FMap = nullptr;
}

void TKivFunc_ApplyMap::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  ForgetMap();
  SetResult(CreateVar(varString));
  // The result takes the shape of the value parameter: mapping a list gives one group name per
  // element.
  FResultContent = FParams.size() > 1 && FParams[1] ? FParams[1]->FResultContent : TKivResultContent(rcScalar);
}

// Returns true when a new search was made, whether or not it succeeded; inversemap uses this to
// know when its groups are out of date. False means that FFound, FMap and FMapDisplay from the
// earlier search still apply.
bool TKivFunc_ApplyMap::LookUp(const std::string& name) {
  if (name == FMapName) return false;
  // The name is stored before the search, so a failed search is remembered as well and not
  // repeated for each node. RequireMap still reports the failure on each call, because FMap stays
  // null.
  FMapName = name;
  FMap = nullptr;
  FFound = FindAttributeFor(*this, name);
  if (FFound == nullptr) return true;
  FOwner->METAInfo.AddTableItemDependency(FFound, this);
  TTableItem* item = FFound->ResolvedItem();
  if (item == nullptr) item = FFound;
  // The item must be initialized before its display settings are read and it is tested for being a
  // map. One that is being initialized right now is left alone, so the initialization is not
  // entered a second time.
  if (!item->Initialized() && !item->Initializing()) item->Initialize();
  FMapDisplay = item->CopyOfDisplaySettings();
  const IKivContext* context = ContextOf(*this);
  // FMap is set just when a context exists and confirms the map, so code that runs after
  // RequireMap succeeded uses the context without testing it again.
  if (context != nullptr && context->IsValueMap(*item)) FMap = item;
  return true;
}

bool TKivFunc_ApplyMap::RequireMap(const std::string& name) {
  if (FMap != nullptr) return true;
  FEvalOut->Clear();
  FEvalOut->Code = KivCodeError;
  // FFound separates the two failures: an attribute that exists but is no map, and a name that
  // matched nothing. The error goes to the name parameter, not to the function.
  if (FFound != nullptr) {
    FParams[0]->AddError(efAttributeUnknown, "Attribute should be a map.");
  } else {
    FParams[0]->AddError(efAttributeUnknown, "Attribute unknown: " + name + ".");
  }
  return false;
}

bool TKivFunc_ApplyMap::UsesMapFormat() {
  // Reads the value of the optional parameter 3, so it must be called after EvaluateParams. A
  // missing or special value counts as false.
  return FParams.size() > 2 && FParams[2]->FEvalOut->Code >= 0 && FParams[2]->FEvalOut->AsBoolean(this);
}

bool TKivFunc_ApplyMap::EvaluateParams(TTreeMapNodeConst node, TKivEvalFWFlags flags, const char* nameInMessage) {
  if (FParams.size() < 2 || !FEvalOut || !AllParamsPresent(*this)) return false;
  // Maps live in tables: an expression without any has none to look in. A user can write that, so it
  // is an error of the expression, not a broken invariant.
  if (FOwner->FTables.empty()) {
    AddError(efConstructError,
             std::string("KIV: '") + nameInMessage + "' is not defined when evaluating a non-constant expression");
    return false;
  }
  // Evaluates the parameters first and tests for errors once afterwards, so the caller can read
  // their results whenever this returns true.
  for (const auto& param : FParams) param->EvaluateAt(node, flags);
  return !FEvalFlags.Contains(efError);
}

void TKivFunc_ApplyMap::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  if (!EvaluateParams(node, flags, "ApplyMap")) return;
  const TKivExpression& value = *FParams[1];
  // Copied after evaluation, because a list value reports with each element whether another one
  // follows.
  FResultContent = value.FResultContent;
  const std::string name = TextOf(*FParams[0], *this);
  LookUp(name);
  if (!RequireMap(name)) return;
  const bool mapFormat = UsesMapFormat();
  const TKivVar& holder = *value.FEvalOut;
  std::string key;
  // The empty and the error value have no text of their own to look up. They are searched under
  // reserved keys, which lets a map assign them to a group.
  if (holder.Code == KivCodeError) {
    key = ErrorClusterMarker;
  } else if (holder.Code == KivCodeNull) {
    key = NullClusterMarker;
  } else {
    // The key has to be written in the same format that MapGroupName is told to use below: the
    // map's own display settings together with its format, or the standard text together with a
    // null format.
    key = mapFormat ? holder.ToText(FMapDisplay) : holder.ToStandardText(StandardFormatSettings);
  }
  const std::optional<std::string> group =
      ContextOf(*this)->MapGroupName(*FMap, key, mapFormat ? &FMapDisplay.Format : nullptr);
  std::string text = group ? EscapeForOutput(*group) : std::string();
  FEvalOut->SetStringMove(text, this);
  // The reserved keys give the empty and the error value a group of their own, whose text is then
  // the answer; other special values stay what they are.
  const bool grouped = group && (holder.Code == KivCodeNull || holder.Code == KivCodeError);
  // An empty value whose key belongs to a group gets that group's name with code 0, while one
  // without a group stays empty. An ordinary value outside all groups gives an empty text with
  // code 0.
  FEvalOut->Code = holder.Code < 0 && !grouped ? holder.Code : 0;
  // Comes last so that a special value given as the map name wins over whatever the lookup
  // produced.
  if (FParams[0]->FEvalOut->Code < 0) FEvalOut->Code = FParams[0]->FEvalOut->Code;
}

// --- inversemap ---

void TKivFunc_InverseMap::Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) {
  TKivFunc_ApplyMap::Construct(parent, slices, operatorSyntax);
  RefuseListForScalarParent(parent);
}

void TKivFunc_InverseMap::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  ForgetMap();
  FGroups.clear();
  SetResult(CreateVar(varString));
  FResultContent = rcElement;
  if (FParams.empty() || !FParams[0] || !FParams[0]->FEvalOut) return;
  // A constant name is checked now, so that a wrong one fails before any evaluation.
  if (dynamic_cast<const TKivExpr_Const*>(FParams[0].get()) == nullptr || FOwner->FTables.empty()) return;
  // Searches directly instead of through LookUp. LookUp would store the name, the first evaluation
  // would then find it unchanged, and FGroups might stay empty.
  TTableItem* item = FindAttributeFor(*this, FParams[0]->FEvalOut->AsString(this));
  if (item != nullptr) FOwner->METAInfo.AddTableItemDependency(item, this);
  const IKivContext* context = ContextOf(*this);
  // Uses the item that this one resolves to and falls back to the item itself, as LookUp does.
  TTableItem* resolved = item != nullptr && item->ResolvedItem() != nullptr ? item->ResolvedItem() : item;
  if (resolved == nullptr || context == nullptr || !context->IsValueMap(*resolved))
    AddError(efAttributeUnknown, "Attribute not found, or is not a map.");
}

void TKivFunc_InverseMap::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  // FPosition is the index of the next value within the matching group. It goes back to 0 just at
  // ffLoopReset, so unlike the producers behind HandOutNext, calling again after the last value of
  // a single matching group gives rcEmpty and not the first value.
  if (flags.Contains(ffLoopReset)) FPosition = 0;
  if (!EvaluateParams(node, flags, "InvertMap")) {
    FResultContent = rcEmpty;
    return;
  }
  // Empty is the outcome unless a value is found below, which covers a missing map, an unknown
  // group and a group whose values are used up.
  FResultContent = rcEmpty;
  FEvalOut->Clear();
  FEvalOut->Code = 0;
  const std::string name = TextOf(*FParams[0], *this);
  const bool changed = LookUp(name);
  if (!RequireMap(name)) return;
  const bool mapFormat = UsesMapFormat();
  // The groups are fetched once and reused for the following elements. The format flag is part of
  // the check because the values are texts, and their form depends on it.
  if (changed || mapFormat != FGroupsInMapFormat) {
    FGroups = ContextOf(*this)->MapTextGroups(*FMap, mapFormat ? &FMapDisplay.Format : nullptr);
    FGroupsInMapFormat = mapFormat;
  }
  const std::string target = TextOf(*FParams[1], *this);
  for (const TKivMapGroup& group : FGroups) {
    // Group names match without regard to case; comparing the lengths first avoids most of the
    // text comparisons.
    if (group.Name.size() != target.size() || CompareText(group.Name, target) != 0) continue;
    if (group.Values.size() <= FPosition) continue;
    const std::string& value = group.Values[FPosition];
    // The reverse of the key choice in applymap: reserved keys turn back into the empty and the
    // error value. The holder was cleared above, so setting the code is enough.
    if (value == NullClusterMarker) {
      FEvalOut->Code = KivCodeNull;
    } else if (value == ErrorClusterMarker) {
      FEvalOut->Code = KivCodeError;
    } else {
      std::string text = EscapeForOutput(value);
      FEvalOut->SetStringMove(text, this);
    }
    ++FPosition;
    // For a group with the values a and b, the first call gives a, moves to position 1 and reports
    // rcElement. The second gives b, reaches position 2, which equals the size, and reports
    // rcLast.
    FResultContent = FPosition == group.Values.size() ? rcLast : rcElement;
    return;
  }
}

// --- applyaggregate ---

void TKivFunc_ApplyAggregate::Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) {
  TKivFunction::Construct(parent, slices, operatorSyntax);
  MarkParentNotReusable(parent);
  if (FOwner != nullptr) {
    // The value depends on the node it is computed for: the join analysis keeps the conditions
    // whole, and owners evaluate every record.
    FOwner->METAInfo.UsesDynamicFunctions = true;
    FOwner->FEvaluateEveryRecord = true;
  }
}

void TKivFunc_ApplyAggregate::Reset(int32_t pass) {
  TKivFunction::Reset(pass);
  if (pass != 1 || FParams.empty() || !FParams[0]) return;
  // Tells the reference that the attribute itself is wanted and not its value at a node. Evaluate
  // accordingly leaves this parameter unevaluated.
  if (auto* reference = dynamic_cast<IAttributeRef*>(FParams[0].get())) reference->UsedAsAttribute();
}

void TKivFunc_ApplyAggregate::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  // Cleared first and set again after the checks below have passed. Each failing path thus leaves
  // it null, and Evaluate then returns without touching the result.
  FAggregate = nullptr;
  // FShownCopy points to an entry of FCopies, so it is dropped before the entries are cleared.
  ForgetShownRecords();
  FCopies.clear();
  FResultContent = rcScalar;
  // A text result stands in until the aggregate is known; MakeResultForAttribute replaces it at
  // the end with one that suits the attribute.
  SetResult(CreateVar(varString));
  if (FParams.empty() || !FParams[0]) return;
  TKivExpression& param = *FParams[0];
  const auto* reference = dynamic_cast<const TKivExpr_Var*>(&param);
  if (reference == nullptr) {
    param.AddError(efSpecificError, "Attribute expected.");
    return;
  }
  TTableItem* item = reference->GetAttribute();
  if (item == nullptr) {
    param.AddError(efSpecificError, "Attribute not found.");
    return;
  }
  const IKivContext* context = ContextOf(*this);
  // Without a context nothing can confirm an aggregate, so the attribute is treated as not being
  // one.
  const TKivAggregateUse use = context != nullptr ? context->AggregateUse(*item) : TKivAggregateUse::NotAggregate;
  if (use == TKivAggregateUse::NotAggregate) {
    param.AddError(efSpecificError, item->Name() + " is not an aggregate.");
    return;
  }
  if (use == TKivAggregateUse::NotEnabled) {
    const std::string self = FunctionName();
    param.AddError(efSpecificError, item->Name() + " cannot be used in " + self + ". Please enable the 'use in " +
                                        self + "' option on the attribute.");
    return;
  }
  FAggregate = item;
  MakeResultForAttribute(item);
}

// Chooses the item to read values from: the aggregate itself, an existing copy over the shown
// records, or a newly made copy. Null means that a copy was needed but could not be made, which
// Evaluate shows as Error.
TTableItem* TKivFunc_ApplyAggregate::AggregateOverShownRecords(const TTreeLevel* level) {
  TTable* table = FAggregate->Table();
  // A tree holds each record once: one that holds as many as the table shows them all, which is
  // told without a pass over them. A tree of another table reads the item it was given.
  if (level == nullptr || level->Tree == nullptr || table == nullptr || level->Table != table ||
      level->Tree->TreeLevels.empty())
    return FAggregate;
  // The single node 0 of the top level spans the records of the whole tree. With 100 records in
  // the table, a tree of 100 uses the aggregate as it is, and a tree of 40 needs a copy computed
  // over those 40.
  const std::span<const int32_t> all = level->Tree->TreeLevels.front()->NodeRecords(0);
  if (static_cast<int64_t>(all.size()) >= table->DataCount()) return FAggregate;
  // Must come before FShownCopy is read, as it points FShownCopy at the copy that belongs to the
  // current records.
  GatherShownRecords(*level->Tree, all);
  TTableItem* copy = nullptr;
  if (FShownCopy != nullptr && table->MultiDataSet != nullptr)
    copy = table->MultiDataSet->GetAttributeByUIDNoCreate(*FShownCopy);
  if (copy != nullptr) return copy;
  IKivContext* context = ContextOf(*this);
  copy = context != nullptr ? context->AggregateOverRecords(*FAggregate, FShownRecords) : nullptr;
  if (copy == nullptr || !copy->IsValid()) return nullptr;
  // Stores the UID under the sorted record list, so a later return to the same selection finds
  // this copy again.
  TUID& kept = FCopies[FShownRecords];
  kept = copy->UID();
  FShownCopy = &kept;
  return copy;
}

void TKivFunc_ApplyAggregate::GatherShownRecords(const TTree& tree, std::span<const int32_t> all) {
  // Evaluate comes here for each node, so copying and sorting are skipped while the tree, its
  // stamp and the span of records are unchanged.
  if (FShownTree == &tree && FShownStamp == tree.NodesStamp() && FShownFrom.data() == all.data() &&
      FShownFrom.size() == all.size())
    return;
  ++FShownRecordsGathered;
  FShownTree = &tree;
  FShownStamp = tree.NodesStamp();
  FShownFrom = all;
  FShownRecords.clear();
  // Negative entries are not records and are left out.
  for (const int32_t record : all)
    if (record >= 0) FShownRecords.push_back(record);
  // Sorting makes the key independent of the tree's order: 5, 2, -1, 9 and 9, 5, 2 both become 2,
  // 5, 9 and share one copy.
  std::sort(FShownRecords.begin(), FShownRecords.end());
  const auto found = FCopies.find(FShownRecords);
  FShownCopy = found != FCopies.end() ? &found->second : nullptr;
}

void TKivFunc_ApplyAggregate::ForgetShownRecords() {
  // A null tree is enough to make the next comparison in GatherShownRecords fail, so the stamp
  // needs no reset.
  FShownTree = nullptr;
  FShownFrom = {};
  FShownRecords.clear();
  FShownCopy = nullptr;
}

void TKivFunc_ApplyAggregate::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags) {
  if (FAggregate == nullptr || !FEvalOut) return;
  const TTreeLevel* level = node.TreeLevel;
  TTableItem* source = AggregateOverShownRecords(level);
  if (source == nullptr) {
    FEvalOut->Clear();
    FEvalOut->Code = KivCodeError;
    return;
  }
  // The aggregate gives each record a value; a node takes that of its first record, an empty node none.
  int32_t record = -1;
  // A node outside the level's range keeps record at -1 and is treated like a node without
  // records.
  if (level != nullptr && node.NodeIndex >= 0 && node.NodeIndex < level->LevelNodesCount) {
    for (const int32_t r : level->NodeRecords(node.NodeIndex)) {
      if (r >= 0) {
        record = r;
        break;
      }
    }
  }
  // A negative index is not a position in the value list but a special code, and is passed on as
  // the result's code below. A node without a record gets KivCodeNull in the same way.
  const int32_t valueIndex = record >= 0 ? source->ValueIndexOfRecord(record) : KivCodeNull;
  if (valueIndex < 0) {
    FEvalOut->Clear();
    FEvalOut->Code = valueIndex;
    return;
  }
  SetResultFromAttributeValue(FEvalOut.get(), source, valueIndex);
}

// --- namevaluetable ---

void TKivFunc_NameValueTable::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  SetResult(CreateVar(varString));
  CombineResultContents();
  if (FParams.size() % 2 != 0) AddError(efConstructError, "Invalid number of parameters, expected an even amount.");
}

void TKivFunc_NameValueTable::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  if (!FEvalOut || !AllParamsPresent(*this) || FParams.size() % 2 != 0) return;
  // Starts again from scalar at each evaluation; the merges in the loop then bring in the content
  // that each parameter reports for this call.
  FResultContent = rcScalar;
  std::string html = "<table>";
  // Parameters are taken in pairs of name and value, one table row per pair. Without parameters
  // the result is an empty table.
  for (size_t i = 0; i + 1 < FParams.size(); i += 2) {
    TKivExpression& name = *FParams[i];
    TKivExpression& value = *FParams[i + 1];
    name.EvaluateAt(node, flags);
    value.EvaluateAt(node, flags);
    if (FEvalFlags.Contains(efError)) return;
    MergeResultContent(static_cast<int32_t>(i));
    MergeResultContent(static_cast<int32_t>(i + 1));
    // The texts go in as they are: values reach an expression compiled for HTML already escaped.
    html += "<tr><td style='vertical-align:top;'>";
    html += name.FEvalOut->DisplayText(&name, false);
    html += "</td><td style='vertical-align:top;'><b>";
    html += value.FEvalOut->DisplayText(&value, false);
    html += "</b></td></tr>";
  }
  html += "</table>";
  FEvalOut->SetStringMove(html, this);
  FEvalOut->Code = 0;
}

// --- jsonobject ---

void TKivFunc_JsonObject::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  SetResult(CreateVar(varString));
  for (size_t i = 0; i < FParams.size(); ++i) {
    // Parameters without a type yet are skipped; the others must be text, since keys and values
    // are both written as quoted strings.
    if (FParams[i] && FParams[i]->FEvalOut) CheckParamType(static_cast<int32_t>(i), varString);
  }
  if (FParams.size() % 2 != 0) AddError(efConstructError, "Expected an even number of arguments (key, value pairs).");
  CombineResultContents();
}

void TKivFunc_JsonObject::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  if (!FEvalOut || !AllParamsPresent(*this) || FParams.size() % 2 != 0) return;
  FResultContent = rcScalar;
  int32_t code = 0;
  std::string json = "{";
  for (size_t i = 0; i + 1 < FParams.size(); i += 2) {
    TKivExpression& key = *FParams[i];
    TKivExpression& value = *FParams[i + 1];
    key.EvaluateAt(node, flags);
    value.EvaluateAt(node, flags);
    if (FEvalFlags.Contains(efError)) return;
    MergeResultContent(static_cast<int32_t>(i));
    MergeResultContent(static_cast<int32_t>(i + 1));
    // Codes from -1 down to -4 count as special here. A single one in any pair makes the whole
    // object an Error, though the loop goes on and the text is still completed.
    const auto special = [](const TKivExpression& p) { return p.FEvalOut->Code < 0 && p.FEvalOut->Code >= -4; };
    if (special(key) || special(value)) {
      // Set once, so several special values lead to one warning.
      if (!HasEvalWarning()) SetEvalWarning("Nulls and errors as JSON object key or value not supported.");
      code = KivCodeError;
    }
    // The key a with the value b adds "a":"b" and a comma; the quoting is left to
    // AppendJSONQuoted.
    AppendJSONQuoted(json, TextOf(key, *this));
    json += ':';
    AppendJSONQuoted(json, TextOf(value, *this));
    json += ',';
  }
  // Removes the comma after the last pair. Without parameters the text is just the opening brace,
  // which stays, and the result is {}.
  if (json.back() == ',') json.pop_back();
  json += '}';
  FEvalOut->SetStringMove(json, this);
  FEvalOut->Code = code;
}

// --- csvtable ---

void TKivFunc_CSVTable::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  SetResult(CreateVar(varString));
  FResultContent = rcScalar;
  if (FParams.size() % 2 != 0) AddError(efConstructError, "Invalid number of parameters, expected an even amount.");
  for (size_t i = 0; i < FParams.size(); ++i) {
    TKivExpression* param = FParams[i].get();
    if (param == nullptr || !param->FEvalOut) continue;
    const bool list = param->FResultContent != rcScalar;
    // Positions count from 0: parameters 0, 2, 4 are the column headers and 1, 3, 5 the lists
    // below them. A header may also be typed varSpecialValue.
    if (i % 2 == 0) {
      if (list) param->AddError(efSpecificError, "Every even parameter should be a scalar.");
      const TKivVarType type = param->FEvalOut->Type;
      if (type != varString && type != varSpecialValue) param->ReportIncompatibleTypes("string", KivVarTypeName(type));
    } else if (!list) {
      param->AddError(efSpecificError, "Every odd parameter should be a list.");
    }
  }
}

void TKivFunc_CSVTable::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  if (!FEvalOut || FParams.size() < 2 || FParams.size() % 2 != 0 || !AllParamsPresent(*this)) return;
  FResultContent = rcScalar;
  const size_t columns = FParams.size() / 2;
  std::string csv;
  for (size_t c = 0; c < columns; ++c) {
    TKivExpression& header = *FParams[2 * c];
    header.EvaluateAt(node, flags);
    if (FEvalFlags.Contains(efError)) return;
    AppendCsvCell(csv, TextOf(header, *this));
    // Semicolons separate the cells and a line break ends the last one. Headers n and v over the
    // lists 1, 2 and x, y give the lines "n";"v" then "1";"x" then "2";"y".
    csv += c + 1 < columns ? ";" : "\r\n";
  }
  // Remembers which lists have given their last element. They are not evaluated again, because a
  // list producer may take a further call as the start of a new pass.
  std::vector<bool> ended(columns, false);
  for (bool firstLine = true;; firstLine = false) {
    std::string line;
    bool firstEnded = false;
    for (size_t c = 0; c < columns; ++c) {
      TKivExpression& list = *FParams[2 * c + 1];
      bool element = false;
      if (!ended[c]) {
        // Each list gets its own copy of the flags: ffLoopReset starts it on the first line and
        // has to be absent afterwards, or each line would repeat the first elements.
        TKivEvalFWFlags pass = flags;
        if (firstLine) {
          pass.Include(ffLoopReset);
        } else {
          pass.Exclude(ffLoopReset);
        }
        list.EvaluateAt(node, pass);
        if (FEvalFlags.Contains(efError)) return;
        element = list.FResultContent == rcElement || list.FResultContent == rcLast;
        // A list that reports rcLast still fills its cell in this line and is closed for the
        // following ones.
        if (list.FResultContent != rcElement) ended[c] = true;
      }
      if (c == 0) {
        // The first column decides whether this line exists, and the others must agree. With 1, 2
        // beside a single x, the second line has an element in column 0 and none in column 1, so
        // element and firstEnded are both false and the error is raised.
        firstEnded = !element;
      } else if (element == firstEnded) {
        AddError(efSpecificError, "Lists do not have equal number of elements.");
        return;
      }
      if (!element) continue;
      AppendCsvCell(line, TextOf(list, *this));
      line += c + 1 < columns ? ";" : "\r\n";
    }
    // When the first list has ended and the others agreed, the line is empty and the table is
    // complete. Lists that are all empty leave just the header line.
    if (firstEnded) break;
    csv += line;
    // Tested once per line, so a long table can be cancelled; the result holder is not written in
    // that case.
    if (FOwner->CheckUserAbort(this) || FEvalFlags.Contains(efError)) return;
  }
  // The last row ends without a line break, as line breaks only separate rows in the result.
  if (csv.size() >= 2 && csv.compare(csv.size() - 2, 2, "\r\n") == 0) csv.resize(csv.size() - 2);
  // Worked out before SetStringMove, which may take over the contents of csv.
  const int32_t code = csv.empty() ? KivCodeNull : 0;
  FEvalOut->SetStringMove(csv, this);
  FEvalOut->Code = code;
}

}  // namespace DudizezAzevoz

/*
 * Resolves the named leaves of an expression, meaning attribute references, item references and
 * variables, and turns them back into text. Constructing an attribute reference only records what
 * the tokens say; typing then finds the item, swaps in an equal dashboard filter or a join's
 * temporary attribute, and picks the item whose values are read. That state stays on the node, so
 * a later typing starts from the item already found instead of searching again. Export works from
 * the same state and writes a marker with UID, a plain name or a metric's expanded expression.
 * Variables are looked up in their owner at each use, so only their index is held here.
 */
#include "ukiv/UKivReference.h"

#include "StringConvert.h"
#include "SysUtils.h"
#include "UAssert.h"
#include "model/UKivContext.h"
#include "model/UModelReader.h"
#include "tableitems/UTableItem.h"
#include "tableitems/UTableItemMetric.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "ukiv/UKivJoin.h"
#include "ukiv/functions/UKivFuncControls.h"
#include "ukiv/values/UKivVar.h"

#include <algorithm>
#include <array>
#include <exception>
#include <optional>
#include <string_view>

namespace DudizezAzevoz {

namespace {

// The functions that read a control's selection themselves, every kind of them: a control under them
// gets no value item.
bool ReadsSelection(const TKivExpression* node) {
  if (dynamic_cast<const TKivFunc_FilterSelectionFunction*>(node) != nullptr) return true;
  return dynamic_cast<const TKivFunc_Selected*>(node) != nullptr;
}

// With the selection readers, the functions that use an attribute reference to name an item, not to
// read its value at the node.
constexpr std::array<std::string_view, 10> IdentityParents = {
    "TKivFunc_Metric",          "TKivFunc_UID",          "TKivFunc_COS_Descendants",     "TKivFunc_COS_Ancestor",
    "TKivFunc_SelectedUIDs",    "TKivFunc_AttributeValueCount", "TKivFunc_UniqueRecords", "TKivFunc_UnsortedIndex",
    "TKivFunc_SortedIndex",     "TKivFunc_OptimizedAggregator"};

// Compares the node's own class name, not its C++ type, so a subclass with another NodeClassName
// is not matched. A null node or one that is no function gives false.
template <size_t N>
bool IsOneOf(const TKivExpression* node, const std::array<std::string_view, N>& classes) {
  const auto* function = dynamic_cast<const TKivFunction*>(node);
  return function != nullptr &&
         std::find(classes.begin(), classes.end(), function->NodeClassName()) != classes.end();
}

// The parent, looking through one active-period filter.
const TKivExpression* EffectiveParent(const TKivExpression* node) {
  // Only one filter is skipped: with two nested filters the outer one is returned. A root node
  // gives null, which ReadsSelection and IsOneOf both accept.
  const TKivExpression* parent = node->FParent;
  const auto* function = dynamic_cast<const TKivFunction*>(parent);
  if (function != nullptr && function->NodeClassName() == "TKivFunc_ActivePeriodFilter") parent = parent->FParent;
  return parent;
}

// The item must not be null; an item without a table counts as not global.
bool IsGlobalItem(const TTableItem* item) { return item->Table() != nullptr && item->Table()->IsGlobal(); }

// Asks the resolved item, so an item that merely resolves to a control counts as one too.
bool IsControl(TTableItem* item) {
  TTableItem* resolved = item->ResolveForTable(0, item->Table());
  return resolved != nullptr && resolved->AsTableItemControl() != nullptr;
}

// Stays on the same line: column 10 advanced by 5 is column 15.
TextPosition Advanced(TextPosition from, size_t columns) {
  return MakeTextPosition(TextColumn(from) + static_cast<int32_t>(columns), TextLine(from));
}

}  // namespace

TKivExpr_Var::TKivExpr_Var(TKivExpression* parent, const TKivTokens& slice) : TKivExpression(parent) {
  // EvaluateParam casts a node with this path straight to TKivExpr_Var without a check, so no
  // other class may set it.
  FEvalPath = TKivEvalPath::Reference;
  FRefUID = TUID();
  if (slice.empty()) return;
  TKivToken* first = slice.Tokens.front();
  const TKivToken* last = slice.Tokens.back();
  FRefToken = TKivTokenEnum::FromInt(first->Token);
  FFrom = first->From();
  // For a marker and its name only the name's length counts: a marker at column 10 followed by a
  // five-letter name ends at column 15. The branch for several items replaces this end.
  FTo = Advanced(FFrom, last->Text.size());
  // Returns before the token is tied to the node and before a dependency is recorded.
  if (first->Token == mtTableRef) {
    AddError(efConstructError, "Attribute expected, but table found.");
    return;
  }
  first->Kind = ttVar;
  first->Node = this;
  if (first->Token == mtAttributeID && slice.size() <= 2) {
    const TKivToken* name = slice.size() > 1 ? slice.Tokens[1] : nullptr;
    FCurly = name != nullptr && name->Token == mtCurlyIdentifier;
    if (FOwner != nullptr && FOwner->FLoadSave.includesMajor(MajorUIDReferences)) {
      // The tokenizer has checked the marker; what it let through still never throws here.
      std::string_view uidText = first->Text;
      // The part before the dot is the lookup path: "2." before the UID gives FPathIndex 2, and no
      // dot leaves it at -1. A negative number is refused, because -1 already means that there is
      // no path.
      const size_t dot = uidText.find('.');
      bool valid = true;
      if (dot != std::string_view::npos) {
        valid = TryStrToInt32(uidText.substr(0, dot), FPathIndex) && FPathIndex >= 0;
        uidText.remove_prefix(dot + 1);
      }
      if (!valid || !TUID::TryFromString(uidText, FRefUID)) {
        // A refused negative number may already have been written to FPathIndex, so path and UID
        // are both cleared.
        FPathIndex = -1;
        FRefUID = TUID();
        AddError(efConstructError, "Invalid UID.");
      }
      FRefName = name != nullptr ? name->Text : std::string();
    } else {
      // Older texts held the name between the markers.
      FRefUID = TUID::UnconvertedOldId();
      // The old-id UID makes LookupAttribute search by this name although the token is a marker.
      FRefName = first->Text;
    }
    if (name != nullptr) {
      slice.Tokens[1]->Kind = ttVar;
      slice.Tokens[1]->Node = this;
    }
  } else if (slice.size() == 1) {
    // This UID says that only the name identifies the item; LookupAttribute tries the join's
    // lookup paths only for references that carry it.
    FRefUID = TUID::UserTextId();
    FRefName = first->Text;
    FCurly = first->Token == mtCurlyIdentifier;
  } else {
    // Several items without an operator between them; a marker is followed by its name only.
    FTo = last->To();
    // Two items starting with "var" in any case, such as "var total", get the hint about ":="; all
    // other sequences get the one about parentheses.
    const bool assignment = slice.size() == 2 && CompareText(first->Text, "var") == 0;
    AddError(efError, assignment ? "Unable to parse, did you try to create an assignment without using ':='."
                                 : "Unable to parse, please use parentheses around scope typed user variables.");
    LU_ASSERT_REPORT(first->Token == mtIdentifier || first->Token == mtCurlyIdentifier || first->Token == mtAttributeID,
                     "(T->Token(0).Token == mtIdentifier) || (T->Token(0).Token == mtCurlyIdentifier)", __LINE__, "");
  }
  if (FOwner != nullptr) FOwner->METAInfo.Dependencies.insert(FRefUID);
  FResultContent = rcScalar;
}

// FAttribute is set from the start, so typing skips the lookup. FRefToken keeps its default,
// mtAttributeID, so the node exports with a marker. With a null item the name is "X" and typing
// reports an unknown attribute.
TKivExpr_Var::TKivExpr_Var(TKivExpression* parent, TTableItem* item) : TKivExpression(parent), FAttribute(item) {
  FEvalPath = TKivEvalPath::Reference;
  FTableInScope = item != nullptr && FOwner != nullptr &&
                  ((!FOwner->FTables.empty() && item->Table() == FOwner->FTables[0]) || IsGlobalItem(item));
  if (item != nullptr) {
    FRefName = item->ListName();
    FRefUID = item->UID();
  } else {
    FRefName = "X";
  }
}

TKivExpr_Var::~TKivExpr_Var() = default;

// Searches by UID for a converted marker and by name for everything else. path leaves as -1 unless
// the join's lookup supplies one. Apart from the early return, each call also updates
// FTableInScope, even when report is false.
TTableItem* TKivExpr_Var::LookupAttribute(const TUID& uid, const std::string& name, int32_t token, int32_t& path,
                                          bool report) {
  path = -1;
  if (uid.empty() || FOwner == nullptr || FOwner->FTables.empty()) return nullptr;
  TTable* first = FOwner->FTables.front();
  TMultiDataSet* dataSet = first->MultiDataSet;
  const std::vector<TTable*>& tables = FOwner->FTables;
  std::string detail;
  TTableItem* found = nullptr;
  if (token == mtAttributeID && uid != TUID::UnconvertedOldId()) {
    found = dataSet != nullptr ? dataSet->GetAttributeByUID(uid) : nullptr;
    if (found != nullptr) {
      // An item found by UID is returned even when it lies outside the expression's tables; only
      // this flag tells the difference.
      FTableInScope = IsGlobalItem(found) || FAttributeArgument || ScopeKind == jdPersistent ||
                      std::find(tables.begin(), tables.end(), found->Table()) != tables.end();
    } else {
      FTableInScope = false;
      detail = "Attr not found by UID";
    }
  } else {
    // A name: the persistent scope's table, the join's paths, the only table, then the data set.
    const auto visible = [](TTableItem* item) { return item != nullptr && item->Availability() != aaHidden; };
    // A hidden item counts as not found here, so the search moves on to the data set below.
    const auto inTable = [&](const TTable* table) -> TTableItem* {
      const int32_t index = table->IndexOfAttributeName(afUser, name);
      TTableItem* item = index >= 0 ? table->AttributeAt(index) : nullptr;
      return visible(item) ? item : nullptr;
    };
    // A persistent scope names its attribute in the fixed record's table; without fixed records only
    // the data-set search is left.
    if (ScopeKind == jdPersistent) {
      const TKivFixedRecords* fixed = FOwner->FFixedRecords;
      if (fixed != nullptr && !fixed->empty()) {
        LU_ASSERT_REPORT(!fixed->empty() && fixed->begin()->Dir == jdPersistent,
                         "!DR->empty() && DR->begin()->Dir == jdPersistent", __LINE__, "");
        if (fixed->begin()->Table != nullptr) found = inTable(fixed->begin()->Table);
      }
    } else if (TKivVirtualJoinTable* join = NearestJoinTable()) {
      if (uid == TUID::UserTextId()) {
        try {
          found = FOwner->FLookupInfo.FindAttributeByName(join->LookupIndex, name, path);
        } catch (const std::exception& e) {
          detail = e.what();
          // A failed lookup must not leave a half-set path behind; its message is kept as the
          // detail of the final error.
          path = -1;
        }
      } else {
        LU_ASSERT_REPORT(uid == TUID::UnconvertedOldId(), "AName == TUID::UnconvertedOldId()", __LINE__, "");
      }
    } else {
      LU_ASSERT_REPORT(uid == TUID::UserTextId() || uid == TUID::UnconvertedOldId(),
                       "AName == TUID::UserTextId() || AName == TUID::UnconvertedOldId()", __LINE__, "");
      // Global tables do not make a name ambiguous: one ordinary and one global table count as 1,
      // and the first table is searched. With two ordinary tables none is preferred and the name
      // goes straight to the data set.
      const auto nonGlobal = std::count_if(tables.begin(), tables.end(), [](TTable* t) { return !t->IsGlobal(); });
      if (nonGlobal <= 1) {
        try {
          found = inTable(first);
        } catch (const AmbiguityError& e) {
          // The ambiguity does not end the search; the data set is still tried with the same name.
          if (report) {
            AddError(efAttributeUnknown,
                     "Attribute name ambiguous: " + ExportText(ExportForDisplay) + ": " + e.what());
          }
        }
      }
    }
    if (found == nullptr && dataSet != nullptr) found = dataSet->FindAttribute(afUser, name);
    // Last resort for a reference used as an attribute argument: the full name, in the owner's own
    // data set.
    if (found == nullptr && FAttributeArgument && FOwner->FDataSet != nullptr)
      found = FOwner->FDataSet->FindAttributeByFullName(afUser, name);
    // Unlike a UID match, anything found by name counts as in scope, whichever table it is in.
    FTableInScope = found != nullptr;
  }
  if (report && found == nullptr) {
    AddError(efAttributeUnknown, "Attribute unknown: " + ExportText(ExportForDisplay) +
                                     (detail.empty() ? std::string() : ": " + detail) + ".");
  }
  return found;
}

// The order matters: find the item, replace it by an equal filter, remap it for a join, then
// choose the item to read and build the result from that. Results of the previous typing are
// cleared first, so a path that returns early leaves no old stores or display settings behind.
void TKivExpr_Var::DetermineTypesImpl(const TTreeLevel* level) {
  FDisplaySettings.reset();
  FDisplaySettingsSet = false;
  FStoredAttribute = {};
  FReadsGlobal = false;
  if (FAttribute == nullptr) {
    // This first lookup is silent; the failure branch repeats it with report set, just for the
    // messages.
    int32_t path = -1;
    FAttribute = LookupAttribute(FRefUID, FRefName, FRefToken.ToInt(), path, false);
    // A marker brings its path in its text, so only a reference by name takes over the path that
    // the lookup found.
    if (FRefToken != mtAttributeID) FPathIndex = path;
  }
  if (FAttribute != nullptr) FOwner->METAInfo.AddTableItemDependency(FAttribute, this);
  FEvalOut.reset();
  if (FAttribute == nullptr) {
    // An unresolved reference still gets a result, so that its parent has a type to work with.
    SetResult(CreateVar(varDouble));
    if (!FOwner->FTables.empty()) {
      int32_t path = -1;
      LookupAttribute(FRefUID, FRefName, FRefToken.ToInt(), path, true);
    } else {
      AddError(efAttributeUnknown, "No table was found to look for: " + ExportText(ExportForDisplay) + ".");
    }
    // LookupAttribute returns without a message for an empty UID; this makes sure that the node
    // still carries an error.
    if (!FEvalFlags.Contains(efError))
      AddError(efAttributeUnknown, "Attribute unknown: " + ExportText(ExportForDisplay) + ".");
    return;
  }
  // The end user's filter stands in for the control only while evaluating; the text keeps naming the
  // control, or a text re-exported on a dashboard would store one user's filter in the application.
  // Asked again at every type determination, as the end user's filters change.
  if (FWrittenControl != nullptr) FAttribute = FWrittenControl;
  // Works on the control as written, restored just above, so a filter chosen at the last typing is
  // not taken as the starting point.
  TTableItem* equal = EqualActiveSelectionFilter(FAttribute);
  FWrittenControl = equal != FAttribute ? FAttribute : nullptr;
  FAttribute = equal;
  // FPathIndex is passed by reference and comes back as -1 after a remap, so the next typing does
  // not remap the temporary attribute again.
  FAttribute = RemapForJoinOptimizer(FAttribute, FPathIndex);
  if (IsControl(FAttribute)) {
    if (ReadsSelection(EffectiveParent(this))) {
      // The parent reads the selection itself, so there is no value item and the result below
      // becomes a special value.
      FTableItemRecordValues = nullptr;
    } else {
      FTableItemRecordValues = ResolveAttributeRef(*this, RegisterDependencyCallback());
      LU_ASSERT_MSG(FTableItemRecordValues != nullptr, "Object is nullptr");
    }
  } else {
    FTableItemRecordValues = FAttribute;
  }
  FReadsGlobal = FTableItemRecordValues != nullptr && IsGlobalItem(FTableItemRecordValues);
  // An item referenced several times keeps the position and name of the reference typed first.
  if (FTableItemRecordValues != nullptr)
    FOwner->METAInfo.ReferencedAttributes.try_emplace(FTableItemRecordValues->UID(),
                                                      TKivReferencedAttribute{FFrom, FRefName});
  if (!FAttribute->Initialized()) FAttribute->Initialize();
  SetDisplaySettings(FAttribute->CopyOfDisplaySettings());
  // Only a reference that reads a value needs its item grouped on the level, so arguments,
  // identity parents, global items and the persistent scope are exempt. A bottom level is checked
  // only when its first record index is -1.
  if (level != nullptr && FixedRecordOf(FAttribute, ScopeKind) == -3 && !FAttributeArgument && !ParentUsesIdentity() &&
      !IsGlobalItem(FAttribute) && ScopeKind != jdPersistent &&
      (!level->IsBottom() || (!level->NRecord.empty() && level->NRecord[0].Index == -1)))
    CheckDefinedOnLevel(level, FAttribute);
  // ViOptimized is set by SingleAttributeRef; such a node keeps its special value on retyping, and
  // its stores stay empty.
  if (ViOptimized != nullptr || FTableItemRecordValues == nullptr) {
    SetResult(CreateVar(varSpecialValue));
  } else {
    MakeResultForAttribute(FTableItemRecordValues);
    FStoredAttribute = StoredAttributeOf(FTableItemRecordValues);
  }
}

std::string TKivExpr_Var::ExportText(TKivExportOptions options) const {
  // In brackets, so that the metric's expression keeps its meaning inside an operator; a failed metric
  // stays a reference, and so does the metric that uid names. The item found counts, also by name:
  // metric texts are stored with references by name too, and a metric left unexpanded in an expanded
  // text reads a dummy item there, which is an error on every record (a plainly wrong result).
  static constexpr std::array<std::string_view, 1> NamesTheMetric = {"TKivFunc_UID"};
  if (TTableItemMetric* metric = FAttribute != nullptr ? FAttribute->AsMetric() : nullptr;
      metric != nullptr && options.Contains(eoExpandMetric) && !IsOneOf(FParent, NamesTheMetric)) {
    // A metric without expanded text falls through and is written as a reference.
    if (const std::optional<std::string> expanded = metric->ExpandedExpressionText()) return "(" + *expanded + ")";
  }
  std::string text;
  // With path 2 the text is ESC A, "2.", the UID, ESC A and then the name; with path -1 the number
  // and dot are left out. For display only the name remains, in braces if it was written so.
  if (!options.Contains(eoAttrNamesForDisplay) && FRefToken == mtAttributeID) {
    text += KivEscape;
    text += 'A';
    if (FPathIndex != -1) text += std::to_string(FPathIndex) + ".";
    const TTableItem* written = FWrittenControl != nullptr ? FWrittenControl : FAttribute;
    text += (written != nullptr ? written->UID() : FRefUID).ToString();
    text += KivEscape;
    text += 'A';
  }
  if (FCurly) return text + "{" + FRefName + "}";
  return text + FRefName;
}

// Carries a state from reference to reference to learn whether they all name one item. The first
// reference supplies the item, another reference to it passes, and a different item, an unresolved
// one or a control answers 2 with no item. When state.first is 1, the node is also switched over:
// it gets a special value as its result and remembers the item in ViOptimized.
TKivAttributeRefState TKivExpr_Var::SingleAttributeRef(TKivAttributeRefState state) {
  if ((state.second != nullptr && state.second != FAttribute) || FAttribute == nullptr || IsControl(FAttribute))
    return {2, nullptr};
  TTableItem* item = ResolveAttributeRef(*this, RegisterDependencyCallback());
  if (state.first == 1) {
    SetResult(CreateVar(varSpecialValue));
    ViOptimized = item;
  }
  return {state.first, item};
}

bool TKivExpr_Var::ScopeKindOf(TJoinDirection& kind) const {
  kind = ScopeKind;
  return true;
}

bool TKivExpr_Var::ParentUsesIdentity() const {
  const TKivExpression* parent = EffectiveParent(this);
  return IsOneOf(parent, IdentityParents) || ReadsSelection(parent);
}

// Walks from the level up to the root and compares item pointers. For a level grouped by city
// under one grouped by country, country is found one step up. Bottom levels are passed over, as
// they do not count as grouping.
void TKivExpr_Var::CheckDefinedOnLevel(const TTreeLevel* level, const TTableItem* item) {
  for (const TTreeLevel* l = level; l != nullptr; l = l->Up) {
    if (!l->IsBottom() && l->DivisionAttribute == item) return;
  }
  AddError(efAttributeUnknown, "Attribute " + item->ListName() + " not uniquely defined on this level.");
}

TTableItem* TKivExpr_Var::EqualActiveSelectionFilter(TTableItem* item) {
  if (FOwner == nullptr || FOwner->FDashboardItem.Item == nullptr || !IsControl(item)) return item;
  IModelReader* model = item->Table() != nullptr ? item->Table()->ModelReader() : nullptr;
  if (model == nullptr) return item;
  // Not null here: IsControl has just made the same call and tested its result.
  TTableItem* control = item->ResolveForTable(0, item->Table());
  TTableItem* equal =
      model->KivContext().EqualActiveSelectionFilter(FOwner->FDashboardItem, *control, RegisterDependencyCallback());
  // The filter may belong to another table, so it is mapped back into the item's table; without a
  // counterpart there the written item stays.
  TTableItem* matched = equal != nullptr ? item->MatchItemInTable(equal, TBaseOptions()) : nullptr;
  return matched != nullptr ? matched : item;
}

TTableItem* TKivExpr_Var::RemapForJoinOptimizer(TTableItem* item, int32_t& path) {
  if (FOwner == nullptr || !FOwner->IsVirtualJoinCondition()) return item;
  // Without a path there is nothing to replace, but a global item still marks the reference's
  // scope as global.
  if (path == -1) {
    if (IsGlobalItem(item)) ScopeKind = jdGlobal;
    return item;
  }
  TTableItem* temporary = FOwner->JoinTemporaryAttribute(item, path, ScopeKind);
  // UID and name change together with the item, so the reference consistently names the temporary
  // attribute from here on.
  FRefUID = temporary->UID();
  FRefName = "_tmpattr_";
  path = -1;
  return temporary;
}

// Gives null for a reference without an item, or when a control's selection has no match in the
// item's table. The callback is not called in either case.
TTableItem* ResolveAttributeRef(const IAttributeRef& reference, const TDependencyCallback& callback) {
  TTableItem* item = reference.GetAttribute();
  if (item == nullptr) return nullptr;
  // A control stands for its selection, in the table of the reference.
  TTableItem* resolved = item->ResolveForTable(0, nullptr);
  // The model is set only for a control that lies in a table; every other item skips the mapping
  // and stands for itself.
  IModelReader* model = resolved != nullptr && resolved->AsControl() != nullptr && resolved->Table() != nullptr
                            ? resolved->Table()->ModelReader()
                            : nullptr;
  if (model != nullptr) {
    item = item->MatchItemInTable(model->KivContext().SelectionOf(*resolved, callback), TBaseOptions());
    if (item == nullptr) return nullptr;
  }
  // For a control this is the UID of the selected item, not that of the control.
  callback(item->UID());
  return item;
}

TKivExpr_ItemRef::TKivExpr_ItemRef(TKivExpression* parent) : TKivExpression(parent) {}

TKivExpr_ItemRef::~TKivExpr_ItemRef() = default;

// Accepts exactly one slice of one token. Anything else spans the error over all the slices and
// leaves FRefText as it was, which on a new node is empty and therefore counts as user text.
void TKivExpr_ItemRef::Construct(TKivExpression*, std::vector<TKivTokens>& slices, bool) {
  if (slices.size() == 1 && slices.front().size() == 1) {
    const TKivToken* token = slices.front().Tokens.front();
    FRefText = token->Text;
    FFrom = token->From();
    FTo = token->To();
    return;
  }
  if (!slices.empty() && !slices.front().empty()) {
    FFrom = slices.front().Tokens.front()->From();
    FTo = slices.back().empty() ? FFrom : slices.back().Tokens.back()->To();
  }
  AddError(efConstructError, "Expected only one argument.");
}

// The text itself is the value. It is fixed here, as evaluating this node does nothing.
void TKivExpr_ItemRef::DetermineTypesImpl(const TTreeLevel*) {
  SetResult(std::make_unique<TKivVar_String>(FRefText));
}

bool TKivExpr_ItemRef::isUserText() const { return FRefText.empty() || FRefText.front() != KivEscape; }

// Ask isUserText() first: this accessor asserts that the text is unmarked, and Reference() asserts
// the opposite.
const std::string& TKivExpr_ItemRef::UserText() const {
  LU_ASSERT(isUserText());
  return FRefText;
}

TUID TKivExpr_ItemRef::Reference(char kind) {
  LU_ASSERT(!isUserText());
  return ParseUIDLiteral(FRefText, kind, this);
}

TKivExpr_SpecVar::TKivExpr_SpecVar(TKivExpression* parent, int32_t variableIndex)
    : TKivExpression(parent), FVariableIndex(variableIndex) {}

TKivExpr_SpecVar::~TKivExpr_SpecVar() = default;

// One index runs over both lists, the caller's variables first. With two of those, index 1 is the
// caller's second and index 2 the expression's own first. The index is therefore valid only while
// the number of caller variables stays the same.
TKivUserVariable* TKivExpr_SpecVar::Variable() const {
  const auto index = static_cast<size_t>(FVariableIndex);
  if (index < FOwner->FUserVariables.size()) return FOwner->FUserVariables[index];
  return &FOwner->FVariables.at(index - FOwner->FUserVariables.size());
}

void TKivExpr_SpecVar::DetermineTypesImpl(const TTreeLevel*) {
  // Typing reads the variable's current value, so the value must be set before this node is typed.
  const TKivVar& value = *Variable()->Value;
  SetResult(CloneVar(value));
  // A node held in the variable ("self" holds the node evaluated at): members of it are read there.
  if (const auto* scope = dynamic_cast<const TKivVar_Scope*>(&value); scope && scope->Value.TreeLevel)
    SetResultLevel(scope->Value.TreeLevel);
}

void TKivExpr_SpecVar::Evaluate(TTreeMapNodeConst, TKivEvalFWFlags) {
  const TKivVar& value = *Variable()->Value;
  // The result was made for the type seen at typing; a variable may change its value between
  // evaluations, but a change of type needs a new typing.
  LU_ASSERT_REPORT(FEvalOut->Type == value.Type, "EvalOut()->varType == SVar->varType", __LINE__, "");
  FEvalOut->Assign(value, this);
}

std::string TKivExpr_SpecVar::ExportText(TKivExportOptions) const { return Variable()->Name; }

}  // namespace DudizezAzevoz

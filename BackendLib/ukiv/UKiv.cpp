/*
 * Runs an expression from text to value. The TKiv constructor tokenizes and parses once;
 * EvaluateAtNode determines types on the first call, optimizes the tree, may compile a flat
 * program, and then evaluates node by node. TKivExpression supplies what tree nodes share: links
 * to parent and owner, flags, messages, and the climb of errors to the owner. The owner holds the
 * error list, dependencies, variables and lookup state. Errors left by type determination block
 * evaluation, and replacing the root must drop the flat program, which works on the old result
 * holders.
 */
#include "ukiv/UKiv.h"

#include "SysUtils.h"
#include "UAssert.h"
#include "UStreams.h"
#include "log/ULogging.h"
#include "model/UDisplaySettings.h"
#include "service/UProgressIndicator.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "text/UStringRoutines.h"
#include "ukiv/UKivFlatProgram.h"
#include "ukiv/UKivReference.h"
#include "ukiv/UKivRegistry.h"
#include "ukiv/UKivTokens.h"
#include "ukiv/values/UKivVar.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <exception>

namespace DudizezAzevoz {

// The atomic counter keeps names distinct across threads, starting with
// __internal_joinattribute_1. It starts over in the next process, so a name is unique only within
// one run.
std::string InternalJoinAttributeName() {
  static std::atomic<uint64_t> counter{0};
  return "__internal_joinattribute_" + std::to_string(++counter);
}

// The text alone decides what a duplicate is: the same text at another position or with another
// type is dropped and the first one stays. FTexts must match FItems, which is why clear empties
// both.
bool TKivMessageList::Insert(TKivMessage message) {
  if (!FTexts.insert(message.Text).second) return false;
  FItems.push_back(std::move(message));
  return true;
}

void TKivMessageList::clear() {
  FItems.clear();
  FTexts.clear();
}

// The order of the fields is the stream format: the count, then for each message its text, start
// column, start line, end column, end line and type. Reading replaces the list and goes through
// Insert, so repeated texts collapse and the list can end shorter than the count.
void TKivMessageList::tofromStream(const TLoadSave& ToFrom, TStream& stream) {
  int32_t count = static_cast<int32_t>(FItems.size());
  ToFrom.tofromBinary32(stream, count);
  if (ToFrom.isSaving()) {
    for (TKivMessage& message : FItems) {
      ToFrom.tofromBinaryString(stream, message.Text);
      int32_t parts[4] = {TextColumn(message.From), TextLine(message.From), TextColumn(message.To),
                          TextLine(message.To)};
      for (int32_t& part : parts) ToFrom.tofromBinary32(stream, part);
      int32_t type = message.Type.ToInt();
      ToFrom.tofromBinary32(stream, type);
    }
    return;
  }
  clear();
  // A damaged count must not make the reader reserve or loop without bound: every message needs
  // at least 24 bytes, and the stream ends the loop with its read error.
  if (count < 0) throw lu::exception("Invalid message count: " + std::to_string(count));
  for (int32_t i = 0; i < count; ++i) {
    TKivMessage message;
    ToFrom.tofromBinaryString(stream, message.Text);
    int32_t parts[4] = {};
    for (int32_t& part : parts) ToFrom.tofromBinary32(stream, part);
    message.From = MakeTextPosition(parts[0], parts[1]);
    message.To = MakeTextPosition(parts[2], parts[3]);
    int32_t type = 0;
    ToFrom.tofromBinary32(stream, type);
    message.Type = TApplicationIssueType::FromInt(type);
    Insert(std::move(message));
  }
}

TExprErrorException::TExprErrorException(const TKivMessageList& messages)
    : lu::exception("Expression error: " + JoinMessages(messages)), FMessages(messages) {}

TKivUserVariable::TKivUserVariable(std::string name, std::unique_ptr<TKivVar> value)
    : Name(std::move(name)), Value(std::move(value)) {}
TKivUserVariable::TKivUserVariable(TKivUserVariable&&) noexcept = default;
TKivUserVariable& TKivUserVariable::operator=(TKivUserVariable&&) noexcept = default;
TKivUserVariable::~TKivUserVariable() = default;

// Returns true only for a UID that is new to the set. A known one does not reach the callback
// again, which is why DetermineTypesAndDependencies hands on the whole set at its end.
bool TKivMetaInfo::AddDependency(const TUID& uid) {
  // Placeholders of references that name no item (by name, old form, none) are never dependencies:
  // the callback hands them on at once to the item's dependency set, which the attribute cache stores
  // and the input hash reads, and a UID that names nothing there empties the hash (reuse is lost).
  if (uid.empty() || uid == TUID::UserTextId() || uid == TUID::UnconvertedOldId()) return false;
  if (!Dependencies.insert(uid).second) return false;
  if (CallbackDependencyFound != nullptr) (*CallbackDependencyFound)(uid);
  return true;
}

void TKivMetaInfo::AddTableItemDependency(TTableItem* item, TKivExpression* node) {
  const TUID uid = item->UID();
  LU_ASSERT(uid != TUID::TempId());
  // Recorded before the item is initialized, so the dependency stands even when the item turns out
  // to have fatal errors and the node gets an error.
  AddDependency(uid);
  if (!item->Initialized()) item->Initialize();
  if (item->HasFatalErrorsInit()) {
    // The item's texts end in a period already, and the message ends in one, not two: the built-in
    // suite's row for an item with a refused function reads "<item> => <text>." this way.
    std::string text = JoinStringSetWithComma(item->FFatalErrors);
    while (!text.empty() && text.back() == '.') text.pop_back();
    node->AddError(efConstructError, text + ".");
  }
}

// Owner and format settings are taken from the parent once, at construction. A node built without
// a parent has to get them some other way, as TKiv sets its own.
TKivExpression::TKivExpression(TKivExpression* parent) : FParent(parent) {
  if (parent != nullptr) {
    FOwner = parent->FOwner;
    FFormatSettings = parent->FFormatSettings;
  }
}

TKivExpression::~TKivExpression() = default;

// This and the next three accessors give null for a node without an owner and for an expression
// without a data set, such as a scratch TKiv used only to tokenize.
IModelReader* TKivExpression::ModelReader() const {
  return FOwner != nullptr && FOwner->FDataSet != nullptr ? FOwner->FDataSet->ModelReader() : nullptr;
}

IModelEditor* TKivExpression::ModelEditor() const {
  return FOwner != nullptr && FOwner->FDataSet != nullptr ? FOwner->FDataSet->ModelEditor() : nullptr;
}

IModelSession* TKivExpression::ModelSession() const {
  return FOwner != nullptr && FOwner->FDataSet != nullptr ? FOwner->FDataSet->ModelSession() : nullptr;
}

IModelSettings* TKivExpression::ModelSettings() const {
  return FOwner != nullptr && FOwner->FDataSet != nullptr ? FOwner->FDataSet->ModelSettings() : nullptr;
}

// By default a parameter may be a list exactly when this node itself may give one to its parent.
// The index plays no part here, and a node without a parent takes no list.
bool TKivExpression::ParamAcceptsList(int32_t) const { return FParent != nullptr && FParent->FChildAcceptsList; }

void TKivExpression::DetermineTypes(const TTreeLevel* level) {
  DetermineTypesImpl(level);
  if (FResultContent == rcLast || FResultContent == rcEmpty) {
    Log("Warning: KIV scalar state while determining types should be rcElement for sets: " +
        ExportText(ExportForDisplay) + ". " + lu::BugReportHint());
  }
}

void TKivExpression::EvaluateAt(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  if (StartEvaluation(flags)) Evaluate(node, flags);
}

// With up set, the flags reach each ancestor as far as the root; otherwise the loop ends after
// this node. Flags are added and none is removed.
void TKivExpression::AddReturnFlags(TKivEvalFlags flags, bool up) {
  for (TKivExpression* e = this; e != nullptr; e = up ? e->FParent : nullptr) {
    e->FEvalFlags = TKivEvalFlags::FromBits(e->FEvalFlags.Bits() | flags.Bits());
  }
}

// An error climbs from its node to the owner and flags each ancestor on the way; only the owner
// stores the text. The node where it starts fills in its own range and marks its result as an
// error, and the ancestors pass that range on, so the message points at the part that failed. A
// detached node without a parent keeps just the flags.
void TKivExpression::AddError(int32_t flag, const std::string& message, TextPosition from, TextPosition to) {
  if (from == NoTextPosition) {
    from = FFrom;
    to = FTo;
    if (FEvalOut) FEvalOut->Code = KivCodeError;
  }
  const TKivEvalReturnFlagsEnum kind = TKivEvalReturnFlagsEnum::FromInt(flag);
  // The same kind was already reported here, so the climb stops: a fault met in a thousand loop
  // steps makes one message. Both flags are tested because ResetEvalFlags takes away only efError,
  // after which the kind can be reported again.
  if (FEvalFlags.Contains(kind) && FEvalFlags.Contains(efError)) return;
  FEvalFlags.Include(kind);
  FEvalFlags.Include(efError);
  if (FParent != nullptr) {
    FParent->AddError(flag, message, from, to);
  } else if (FOwner == this) {
    FOwner->Errors.Insert(message, from, to, pmExpressionError);
  }
}

// With useGivenRange the messages carry the caller's range instead of the node's own. Insert drops
// known texts, so a text present twice shows once, with the range that came first.
void TKivExpression::CollectMessages(TKivMessageList& list, bool useGivenRange, TextPosition from,
                                     TextPosition to) const {
  if (!useGivenRange) {
    from = FFrom;
    to = FTo;
  }
  if (!FEvalWarning.empty()) list.Insert(FEvalWarning, from, to, FEvalWarningType);
  if (!FEvalInfo.empty()) list.Insert(FEvalInfo, from, to, FEvalInfoType);
  for (const TKivNodeMessage& warning : FWarnings) list.Insert(warning.Text, from, to, warning.Type);
  for (const TKivNodeMessage& info : FInfos) list.Insert(info.Text, from, to, info.Type);
}

void TKivExpression::Reset(int32_t) {}

void TKivExpression::CollectVariableUses(const TKivExpression*, std::vector<TKivExpression*>&) {}

// The search climbs through the parents, each passing itself on as the child that asks. On the way
// back each of these nodes is marked, so the path between a use and its declaration is known to
// depend on a variable.
TKivVariableRef TKivExpression::FindVariable(const std::string& name, TKivExpression*, bool search) {
  if (!search || FParent == nullptr) return {};
  TKivVariableRef found = FParent->FindVariable(name, this, search);
  if (found) FUsesUserVariable = true;
  return found;
}

int32_t TKivExpression::ParamIndex(const TKivExpression*) const { return -1; }

void TKivExpression::ReplaceParam(TKivExpression*, std::unique_ptr<TKivExpression>&) {
  LU_ASSERT_MSG(false, "no args");
}

TKivAttributeRefState TKivExpression::SingleAttributeRef(TKivAttributeRefState) { return {2, nullptr}; }

void TKivExpression::SetResult(std::unique_ptr<TKivVar> result) { FEvalOut = std::move(result); }

// A level has meaning only for a scope result. For other results the answer is null, even while
// FResultLevel is set.
const TTreeLevel* TKivExpression::ReturnedLevel() const {
  return FEvalOut && FEvalOut->Type == varScope ? FResultLevel : nullptr;
}

void TKivExpression::SetDisplaySettings(TDisplaySettings settings) {
  FDisplaySettings = std::make_shared<TDisplaySettings>(std::move(settings));
  FDisplaySettingsSet = true;
}

// Unlike the overload above, this shares the caller's object, so a later change to it shows here
// as well. A null pointer still counts as set.
void TKivExpression::SetDisplaySettings(std::shared_ptr<TDisplaySettings> settings) {
  FDisplaySettings = std::move(settings);
  FDisplaySettingsSet = true;
}

// There is room for one evaluation warning. A second one fails the assertion instead of replacing
// the first; SetEvalInfo keeps the same rule.
void TKivExpression::SetEvalWarning(const std::string& text) {
  LU_ASSERT(!HasEvalWarning());
  FEvalWarning = text;
  FEvalWarningType = pmExpressionWarning;
}

void TKivExpression::SetEvalInfo(const std::string& text) {
  LU_ASSERT(!HasEvalInfo());
  FEvalInfo = text;
  FEvalInfoType = pmGenericInfo;
}

// The messages are kept apart in FFoldMessages until ShowFoldMessages copies them to FInfos, where
// CollectMessages finds them. Both steps compare texts, so repeating them adds nothing.
void TKivExpression::AddFoldMessages(const std::vector<TKivNodeMessage>& messages) {
  for (const TKivNodeMessage& message : messages) {
    if (std::none_of(FFoldMessages.begin(), FFoldMessages.end(),
                     [&message](const TKivNodeMessage& kept) { return kept.Text == message.Text; }))
      FFoldMessages.push_back(message);
  }
  // A constant is skipped by its parent's evaluation unless it has something to show.
  if (!FFoldMessages.empty() && FEvalPath == TKivEvalPath::Nothing) FEvalPath = TKivEvalPath::Virtual;
}

void TKivExpression::ShowFoldMessages() {
  for (const TKivNodeMessage& message : FFoldMessages) {
    if (std::none_of(FInfos.begin(), FInfos.end(),
                     [&message](const TKivNodeMessage& info) { return info.Text == message.Text; }))
      FInfos.push_back(message);
  }
}

// Marks the ancestors up to the root, whereas FindVariable stops marking where the declaration is
// found.
void TKivExpression::MarkUsesUserVariable() {
  for (TKivExpression* e = this; e != nullptr; e = e->FParent) e->FUsesUserVariable = true;
}

void TKivExpression::ReportIncompatibleTypes(const std::string& a, const std::string& b) {
  std::string message = "<";
  message += ExportText(ExportForDisplay);
  message += "> Incompatible types: \"" + a + "\" and \"" + b + "\".";
  AddError(efIncompTypes, message);
}

void TKivExpression::ReportInvalidTypecast(const std::string& from, const std::string& to) {
  AddError(efInvalidCast, "Invalid typecast, from \"" + from + "\" to \"" + to + "\".");
}

void TKivExpression::ReportOperatorNotDefined(const std::string& op, const std::string& className) {
  AddError(efOpNotDef, "Operator \"" + op + "\" not defined for variables of class \"" + className + "\".");
}

void TKivExpression::ReportFunctionNotDefined(const std::string& function, const std::string& className) {
  AddError(efOpNotDef, "Function \"" + function + "\" not defined for variables of class \"" + className + "\".");
}

// Direction and table must both match, and the first such record wins. The 0 returned on failure
// does not show that anything failed; only the error flags do.
int32_t TKivExpression::FixedRecordOfListed(const TTableItem* attribute, TJoinDirection scopeKind) {
  if (FOwner->FFixedRecords != nullptr) {
    for (const TKivFixedRecord& fixed : *FOwner->FFixedRecords) {
      if (fixed.Dir == scopeKind && fixed.Table == attribute->Table()) return fixed.Record;
    }
  }
  AddError(efError, "Scope not found.");
  return 0;
}

std::string TKivExpression::EscapeForOutput(std::string text) const {
  if (FOwner->FSettings.GenHTML == genHTML) return XMLEscape(std::move(text));
  return text;
}

// The first match wins. The constructor puts the caller's tables before the global ones of the
// data set, so a caller's table hides a global one of the same name.
TTable* TKivExpression::FindTableByName(const std::string& name) const {
  if (name.empty()) return nullptr;
  for (TTable* table : FOwner->FTables) {
    if (table->FName.size() == name.size() && CompareText(table->FName, name) == 0) return table;
  }
  return nullptr;
}

// Returns a bit mask with one bit for each kind in the subtree: kinds with the values 0 and 2 give
// 1 + 4 = 5. The queue replaces recursion, so a deep tree does not use up the call stack.
int32_t TKivExpression::ScopeKindsOf(const TKivExpression* subTree) {
  int32_t kinds = 0;
  std::deque<const TKivExpression*> queue{subTree};
  while (!queue.empty()) {
    const TKivExpression* e = queue.front();
    queue.pop_front();
    if (TJoinDirection kind; e->ScopeKindOf(kind)) kinds |= 1 << kind.ToInt();
    for (size_t i = 0; i < e->ParamCount(); ++i) {
      if (const TKivExpression* param = e->ParamAt(i)) queue.push_back(param);
    }
  }
  return kinds;
}

// Captures the owner and not this node: the callback outlives a node that the optimizer replaces,
// but must not be called once the owner is gone.
TDependencyCallback TKivExpression::RegisterDependencyCallback() {
  TKiv* owner = FOwner;
  return TDependencyCallback([owner](TUID uid) { owner->METAInfo.AddDependency(uid); });
}

namespace {

// These two serve until others are assigned through Parser and Optimizer. A null root makes
// evaluation report an error, and false ends the optimizing loop.
std::unique_ptr<TKivExpression> NoParser(TKivTokens&, TKivExpression*) { return nullptr; }
bool NoOptimizer(TKivExpression*, TKivExpression*, const TTreeLevel*) { return false; }

// The caller's callback is known to the tree only while the tree works for it, however that ends.
class TCallbackScope {
 public:
  TCallbackScope(TKivMetaInfo& info, const TDependencyCallback* callback) : FInfo(info) {
    FInfo.CallbackDependencyFound = callback;
  }
  TCallbackScope(const TCallbackScope&) = delete;
  TCallbackScope& operator=(const TCallbackScope&) = delete;
  // Resets to null and not to an earlier callback, so two scopes on the same info must not
  // overlap. EvaluateAtNode opens its own only after the one for type determination has closed.
  ~TCallbackScope() { FInfo.CallbackDependencyFound = nullptr; }

 private:
  TKivMetaInfo& FInfo;
};

}  // namespace

// The static inside the function is set up on first use, so assigning a parser during static
// initialization does not depend on the order of the source files.
TKiv::TParseFunction& TKiv::Parser() {
  static TParseFunction parser = NoParser;
  return parser;
}

TKiv::TOptimizeFunction& TKiv::Optimizer() {
  static TOptimizeFunction optimizer = NoOptimizer;
  return optimizer;
}

TKiv::TKiv(const TExpressionString& expression, TDashboardItemOrSettings dashboardItem,
           const TFormatSettings* formatSettings, TMultiDataSet* dataSet, const std::vector<TTable*>* tables,
           std::vector<TKivUserVariable>* userVariables, TExprOptions options, TLoadSave loadSave)
    : TKivExpression(nullptr),
      FSettings(expression.Settings()),
      FText(expression.Text()),
      FOptions(options),
      FDashboardItem(dashboardItem),
      FLoadSave(loadSave),
      FLoadSaveCopy(loadSave),
      FExportFormatSettings(&StandardFormatSettings),
      FDataSet(dataSet) {
  KivStartUp();
  // Must be set before parsing: nodes copy the owner from their parent, and AddError stores a
  // message only where the owner is the node itself.
  FOwner = this;
  FFormatSettings = formatSettings;
  FUseFixedRecords = options.Contains(eoUseFixedRecords);
  FOptimizeInDetermineTypes = !options.Contains(eoDoNotOptimizeInDetermineTypes);
  FOptimize = !options.Contains(eoDoNotOptimizeTree);
  FAllowedScopes = static_cast<int32_t>(FSettings.AllowedScopes.Bits());
  FLookupInfo.GlobalTable = dataSet != nullptr ? dataSet->GetGlobalTable() : nullptr;
  FLookupInfo.DataSet = dataSet;
  FChildAcceptsList = FSettings.FReturnScalarOrList == eslList || FSettings.FReturnScalarOrList == eslBoth;
  if (userVariables != nullptr) {
    // Pointers into the caller's vector are kept, so it must outlive this object and must not grow
    // or shrink meanwhile.
    for (TKivUserVariable& variable : *userVariables) FUserVariables.push_back(&variable);
  }
  // The variable self holds the scope being evaluated; EvaluateAtNode points it at each new node.
  FVariables.emplace_back("self", CreateVar(varScope));
  auto addTable = [this](TTable* table) {
    if (table != nullptr && std::find(FTables.begin(), FTables.end(), table) == FTables.end()) FTables.push_back(table);
  };
  if (tables != nullptr) std::for_each(tables->begin(), tables->end(), addTable);
  if (dataSet != nullptr) {
    for (TTable* table : dataSet->GetTables()) {
      if (table->IsGlobal()) addTable(table);
    }
  }

  FTokens = TokenizeExpression(FText, this, options.Contains(eoIncludeSeparators));
  // An escape character followed by Error marks a text whose editing left errors. It is not parsed
  // and gets this one message in addition to any from the tokenizer.
  if (FText.size() >= 6 && FText.compare(0, 6,
                                         "\x1b"
                                         "Error") == 0) {
    Errors.Insert("Expression has errors while editing.", 0, 0, pmExpressionError);
    FTokenizeFailed = true;
    return;
  }
  FTokenizeFailed = !Errors.empty();
  // The root stays null after a token error. ExportText, DetermineTypesImpl and EvaluateAtNode
  // each test for that.
  if (FTokenizeFailed) return;
  METAInfo.UsesSelection = FTokens->ScanSelectionUse();
  TKivTokens all(FTokens.get(), this);
  FRoot = Parser()(all, this);
  RemovePlaceholderDependencies();
}

TKiv::~TKiv() {
  // The tree goes before the tokens it points into.
  FRoot.reset();
}

// UIDs that stand for no item: a reference written by name, an old name-based reference, none.
void TKiv::RemovePlaceholderDependencies() {
  METAInfo.Dependencies.erase(TUID::UserTextId());
  METAInfo.Dependencies.erase(TUID::UnconvertedOldId());
  METAInfo.Dependencies.erase(TUID());
}

void TKiv::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  // A constant root can be skipped by the evaluation, so its code has to stay. For another root
  // the code left by the previous record is cleared.
  if (!FRoot->FIsConstant && FRoot->FEvalOut) FRoot->FEvalOut->Code = 0;
  EvaluateParam(*FRoot, node, flags);
  if (FEvalOut && FRoot->FEvalOut) FEvalOut->Assign(*FRoot->FEvalOut, nullptr);
  FResultContent = FRoot->FResultContent;
}

std::string TKiv::ExportText(TKivExportOptions options) const {
  if (!FRoot) return "KIV: There were parse errors!";
  return FRoot->ExportText(options);
}

void TKiv::DetermineTypesImpl(const TTreeLevel* level) {
  // New holders replace the ones the program reads and writes.
  FFlatProgram.reset();
  Reset(1);
  // EvaluateAtNode has already pointed self at the node to evaluate. Only a different level moves
  // it, to that level's first node, or to no node when there is no level.
  TKivVar* self = Self().Value.get();
  const auto* scope = dynamic_cast<const TKivVar_Scope*>(self);
  if (scope == nullptr || scope->Value.TreeLevel != level)
    self->SetScope(level != nullptr ? level->Node(0) : NullNode, nullptr);
  FEvalOut.reset();
  if (!FRoot) {
    AddError(efConstructError, "Expression not constructed correctly");
    return;
  }
  FRoot->DetermineTypes(level);
  if (FRoot->FEvalOut) {
    // The owner gets a holder of its own with the root's type; Evaluate later copies each value
    // into it.
    FEvalOut = CloneVar(*FRoot->FEvalOut);
    FDisplaySettings = FRoot->FDisplaySettings;
    FDisplaySettingsSet = FRoot->FDisplaySettingsSet;
    FResultContent = FRoot->FResultContent;
  }
  // Filled only while empty, so messages found on the tree as written are not mixed with those of
  // the optimized tree. GetMessages adds the current ones.
  if (Messages.empty()) CollectMessages(Messages, false, NoTextPosition, NoTextPosition);

  struct TAccepted {
    const char* Name;
    bool (*Accepts)(TKivVarType);
  };
  // The value of TExprReturnType is the index, so the rows must keep the order of that enum. The
  // test for real is wide: it accepts integers and booleans and refuses only text and none.
  static constexpr TAccepted ReturnTypes[] = {
      {"none", [](TKivVarType) { return true; }},
      {"boolean", [](TKivVarType t) { return t == varBool || t == varSpecialValue; }},
      {"text", [](TKivVarType t) { return t == varString || t == varSpecialValue; }},
      {"integer", [](TKivVarType t) { return t == varInt || t == varSpecialValue; }},
      {"real", [](TKivVarType t) { return t != varNone && t != varString; }},
      {"scope", [](TKivVarType t) { return t == varScope || t == varSpecialValue; }},
      {"anything", [](TKivVarType) { return true; }},
  };
  const TExprReturnType expected = FSettings.FReturnType;
  if (!expected.IsValid()) throw lu::exception("Invalid enum value.");
  const TKivVarType got = FEvalOut ? FEvalOut->Type : TKivVarType(varNone);
  // A wrong type goes to Messages and not to Errors, so by itself it does not block evaluation.
  if (!ReturnTypes[expected.ToInt()].Accepts(got)) {
    Messages.Insert("Incompatible return type: got " + KivVarTypeName(got) + ", but expected " +
                        ReturnTypes[expected.ToInt()].Name + ".",
                    FFrom, FTo, pmExpressionReturnType);
  }
}

void TKiv::CollectMessages(TKivMessageList& list, bool useGivenRange, TextPosition from, TextPosition to) const {
  if (FRoot) FRoot->CollectMessages(list, useGivenRange, from, to);
}

void TKiv::Reset(int32_t pass) {
  if (pass == 1) FLookupInfo.Clear();
  if (FRoot) FRoot->Reset(pass);
}

void TKiv::CollectVariableUses(const TKivExpression* declaration, std::vector<TKivExpression*>& uses) {
  LU_ASSERT(FRoot);
  FRoot->CollectVariableUses(declaration, uses);
}

int32_t TKiv::ParamIndex(const TKivExpression* child) const {
  return child != nullptr && child == FRoot.get() ? 0 : -1;
}

// The swap hands the old root back through newChild, so the caller decides when it dies. FAllNodes
// holds raw pointers into the old tree and must be emptied; ResetEvalFlags then builds it again.
void TKiv::ReplaceParam(TKivExpression*, std::unique_ptr<TKivExpression>& newChild) {
  DropFlatProgram();
  newChild->FParent = this;
  std::swap(FRoot, newChild);
  FAllNodes.clear();
}

void TKiv::DropFlatProgram() { FFlatProgram.reset(); }

// Evaluates one node in stages: clear the last run's errors, point self at the node, determine
// types if needed, then let the flat program answer or walk the tree. An exception from the walk
// becomes an error on this expression.
void TKiv::EvaluateAtNode(TTreeMapNodeConst node, bool reinit, const TDependencyCallback* callback,
                          TKivEvalFWFlags flags) {
  // A callback still set means that this tree is already at work, so an evaluation must not start
  // from inside one.
  LU_ASSERT(!METAInfo.CallbackDependencyFound);
  FEvaluationCount = 0;
  ++FEvaluationRun;
  if (!FRoot) {
    AddError(efConstructError, "KIV: Evaluate function may not be called if there was an error tokenizing.");
    return;
  }
  // A blocked expression keeps the errors that block it; its owners read those, not the holder.
  if (FTypesDetermined && !FCanEvaluate) return;
  // Owners look at the errors of the construction before they evaluate, so the first evaluation may
  // start afresh. Most evaluations report nothing: the list is cleared only when it holds some.
  if (!Errors.empty()) Errors.clear();
  FEvalFlags = {};
  Self().Value->SetScope(node, nullptr);
  // Types are determined on the first call and again on request. Other calls must use a node of
  // the level the types were determined on.
  if (!reinit && FTypesDetermined) {
    LU_ASSERT_REPORT(reinit || !FTypesDetermined || TypeDeterminedLevel == node.TreeLevel,
                     "Reinit || !FTypesDetermined || TypeDeterminedLevel == scope.TreeLevel", __LINE__,
                     "Determine types on different levels?");
  } else {
    // This path calls the callback for each dependency, so a caller that can get here has to pass
    // one.
    DetermineTypesAndDependencies(node.TreeLevel, callback);
  }
  if (!FCanEvaluate) return;
  // The program answers the record as the walk would, or leaves it to the walk.
  if (FFlatProgram && FFlatProgram->Run(node)) {
    // The root's flags, which callers read, as the walk's start of the root leaves them.
    if (flags.Contains(ffLoopReset)) {
      FRoot->FEvalFlags = {};
    } else {
      FRoot->FEvalFlags.Exclude(efError);
    }
    FResultContent = rcScalar;
    return;
  }

  FEvaluationCount = 0;
  TCallbackScope scope(METAInfo, callback);
  try {
    EvaluateAt(node, flags);
    // An empty result has no value; it is shown as null, not as what the previous record left in
    // the holder.
    if (FResultContent == rcEmpty && FEvalOut) {
      FEvalOut->Clear();
      FEvalOut->Code = KivCodeNull;
    }
  } catch (const std::exception& e) {
    // A broken invariant too: its report is already on the error output, and one faulty node must not
    // end the owner's run over every other record; the expression stays usable.
    Log(std::string("Error: Internal KIV exception: ") + e.what());
    AddError(efError, std::string("Internal KIV exception: ") + e.what());
  }
  if (FErrorsAsWarnings && !Errors.empty()) MoveErrorsToWarnings();
}

// The texts live on as warnings, but the result keeps its error code, so the value does not pass
// for a valid one although Errors is empty.
void TKiv::MoveErrorsToWarnings() {
  for (const TKivMessage& error : Errors) Messages.Insert(error.Text, error.From, error.To, pmExpressionWarning);
  Errors.clear();
  if (FEvalOut) FEvalOut->Code = KivCodeError;
}

// One level with a single node serves all records, so the types stay determined for the same level
// from record to record. Evaluating record 7 twice keeps the declared variables; going from 7 to 8
// adds ffLoopReset, which has them set afresh.
void TKiv::EvaluateForRecord(int32_t record, bool reinit, const TDependencyCallback* callback, TKivEvalFWFlags flags) {
  if (!FRecordLevel) FRecordLevel = TTreeLevel::OfRecords({record});
  // The one node stands for another record now: what nodes keep per node (declared variables) is
  // stale, as it would be for a new level.
  if (FRecordLevel->NRecord[0].Index != record) flags.Include(ffLoopReset);
  FRecordLevel->NRecord.WritableData()[0] = TDataRecord(record);
  EvaluateAtNode(FRecordLevel->Node(0), reinit, callback, flags);
}

// Replaces the level that EvaluateForRecord works on; null drops it, and the next call makes a
// plain one. Types determined earlier belong to the old level, so the next evaluation needs
// reinit.
void TKiv::SetRecordLevelView(TViewSettings* settings) {
  if (settings == nullptr) {
    FRecordLevel.reset();
    return;
  }
  FRecordLevel = std::make_unique<TTreeLevel>(settings, nullptr);
  // Record -1 differs from a real record index, so the first evaluation on this level counts as a
  // change of record.
  FRecordLevel->NRecord = TMemoryMappedFileArray<TDataRecord>(std::vector<TDataRecord>{TDataRecord(-1)});
  FRecordLevel->NParent = TMemoryMappedFileArray<int32_t>(std::vector<int32_t>{-1});
  FRecordLevel->LevelNodesCount = 1;
}

// Determines types twice: first on the current tree, which the optimizer needs, then on the tree
// it leaves. Optimizing happens only on the first call and repeats until a round changes nothing;
// the root is read anew each round because it may have been replaced.
void TKiv::DetermineTypesAndDependencies(const TTreeLevel* level, const TDependencyCallback* callback) {
  TCallbackScope scope(METAInfo, callback);

  ResetEvalFlags(true);
  DetermineTypes(level);
  const bool first = !FTypesDetermined;
  TKivVarType remembered = varNone;
  if (first) {
    if (FEvalOut) remembered = FEvalOut->Type;
    while (OptimizeSubtree(this, FRoot.get(), level)) RemovePlaceholderDependencies();
    RemovePlaceholderDependencies();
  }
  // Forced, because the optimizer may have replaced nodes that the cached list still points at.
  ResetEvalFlags(true);
  // The last pass collects the references anew, so those of replaced nodes are gone. The
  // dependencies are not cleared here: an item whose node was optimized away can still have
  // decided the result.
  METAInfo.ReferencedAttributes.clear();
  DetermineTypes(level);
  RemovePlaceholderDependencies();
  if (first && Errors.empty() && remembered != varNone && FEvalOut && FEvalOut->Type != remembered) {
    Log("Warning: Optimization breaks type." + lu::BugReportHint());
  }
  FTypesDetermined = true;
  TypeDeterminedLevel = level;
  FCanEvaluate = Errors.empty();
  // Compiled last, since each type determination makes new result holders and drops the program.
  FFlatProgram = FCanEvaluate && FFlatProgramAllowed ? TKivFlatProgram::Compile(*this) : nullptr;
  // Covers dependencies found while parsing, when no callback was set. One found during this call
  // may be reported twice, so the callback must accept repeats.
  for (const TUID& uid : METAInfo.Dependencies) (*callback)(uid);
}

// Returns true when the tree changed. The types of self are then determined again, as the new
// subtree may have another type; the old subTree pointer must not be used afterwards.
bool TKiv::OptimizeSubtree(TKivExpression* self, TKivExpression* subTree, const TTreeLevel* level) {
  LU_ASSERT_MSG(subTree != self,
                "Cannot optimize this, as optimizing subtree, might replace (and destroy) subtree with a new "
                "expression.");
  TKiv* owner = self->FOwner;
  if (!owner->Errors.empty() || !owner->FOptimize || subTree == nullptr) return false;
  if (!Optimizer()(self, subTree, level)) return false;
  self->DetermineTypes(level);
  return true;
}

TKivMessageList TKiv::GetMessages() const {
  TKivMessageList list = Messages;
  CollectMessages(list, false, NoTextPosition, NoTextPosition);
  return list;
}

// Each dependency is reported, even one the data set does not know. Such a UID is accepted only
// for an expression that has errors.
void TKiv::ReportDependencies(const TDependencyCallback& callback) const {
  for (const TUID& uid : METAInfo.Dependencies) {
    callback(uid);
    if (FDataSet == nullptr || FDataSet->GetAttributeByUID(uid) == nullptr) {
      LU_ASSERT_MSG(!Errors.empty(), "We can only skip an expression's dependencies if we have fatal errors.");
    }
  }
}

// A reference that starts with the escape character is a UID literal and is looked up only as
// such. Other texts are names, tried only with byName, and a hit leaves a deprecation warning.
TTableItem* TKiv::FindAttribute(const std::string& reference, bool byName) {
  if (!reference.empty() && reference[0] == KivEscape) {
    const TUID uid = ParseUIDLiteral(reference, 'A', nullptr);
    return FDataSet ? FDataSet->GetAttributeByUID(uid) : nullptr;
  }
  if (!byName) return nullptr;
  for (TTable* table : FTables) {
    TTableItem* found = nullptr;
    const int32_t index = table->IndexOfAttributeName(afUser, reference);
    if (index >= 0) {
      TTableItem* item = table->AttributeAt(index);
      // A hidden attribute is passed over, and the search goes on with the next table without
      // asking this table's data set.
      if (item->Availability() != aaHidden) found = item;
    } else if (table->MultiDataSet != nullptr) {
      found = table->MultiDataSet->FindAttribute(afUser, reference);
    }
    if (found != nullptr) {
      AddDeprecationWarning("Found attribute by name instead of UID: '" + reference + "'");
      return found;
    }
  }
  return nullptr;
}

// A cancel becomes an error that climbs to the owner and not an exception; true tells the caller
// to stop.
bool TKiv::CheckUserAbortNow(TKivExpression* node) {
  if (IsCancelRequested()) {
    node->AddError(efUserBreak, "User abort.");
    return true;
  }
  FEvaluationCount = 0;
  return false;
}

void TKiv::ResetEvalFlags(bool force) {
  if (force || FAllNodes.empty() || FAllNodes.front() != this) {
    FAllNodes.clear();
    FAllNodes.push_back(this);
    // Walks by index because the list grows during the loop: each node appends its parameters,
    // which puts parents before children. An iterator would not survive the growth.
    for (size_t i = 0; i < FAllNodes.size(); ++i) {
      const TKivExpression* e = FAllNodes[i];
      for (size_t p = 0; p < e->ParamCount(); ++p) {
        if (TKivExpression* param = e->ParamAt(p)) FAllNodes.push_back(param);
      }
    }
  }
  for (TKivExpression* e : FAllNodes) {
    LU_ASSERT(e->FEvalFlags.IsValid());
    e->FEvalFlags.Exclude(efError);
  }
}

void TKiv::WarnNonInternalEvaluatedNow() {
  Log("Warning: Non-internal expression evaluated: '" + ExportText(ExportForDisplay) + "'. " +
      "The last time this expression was edited a problem occured. " +
      "Opening the 'edit expression' dialog for this expression and pressing OK should fix this expression. " +
      lu::BugReportHint());
  // Lets callers see that the warning was given, so it need not be logged for each record.
  FNonInternalWarned = true;
}

}  // namespace DudizezAzevoz

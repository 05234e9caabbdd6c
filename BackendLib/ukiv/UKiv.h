#pragma once

// The compiled Kiv expression and the base of every node of its tree.

#include "UEnumerations.h"
#include "lu/enums.h"
#include "lu/exception.h"
#include "model/UAttributeStores.h"
#include "model/UDashboardItemOrSettings.h"
#include "model/UDependencyCallback.h"
#include "model/UExpressionString.h"
#include "storage/document/UStreamLoadSave.h"
#include "tables/joins/UTableLookupInfo.h"
#include "uid/UUID.h"
#include "ukiv/UKivTokens.h"
#include "views/UTreeLevel.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

class IModelEditor;
class IModelReader;
class IModelSession;
class IModelSettings;
class TKiv;
class TKivFlatProgram;
class TKivVar;
class TKivVirtualJoinTable;
class TMultiDataSet;
class TStream;
class TTable;
class TTableItem;
struct TDisplaySettings;
struct TFormatSettings;

// Why a node failed; bit 0 is set with every other bit.
LU_ENUM(TKivEvalReturnFlagsEnum, efError, efConstructError, efDivByZero, efArithmeticError, efIncompTypes, efOpNotDef,
        efInvalidCast, efCannotConvert, efScopeError, efEmptySet, efAttributeUnknown, efUserBreak, efJoinConstruct,
        efSpecificError, efArgumentError)
using TKivEvalFlags = enums::EnumSet<TKivEvalReturnFlagsEnumDef, TKivEvalReturnFlagsEnum::Count>;
// Passed down into evaluation.
LU_ENUM(TKivEvalFWFlagsEnum, ffLoopReset, ffDummy)
using TKivEvalFWFlags = enums::EnumSet<TKivEvalFWFlagsEnumDef, TKivEvalFWFlagsEnum::Count>;
LU_ENUM(TKivConstness, mcNever, mcConstArgs, mcAlways)
LU_ENUM(TKivExportOption, eoWantBrackets, eoAttrNamesForDisplay, eoExpandMetric)
using TKivExportOptions = enums::EnumSet<TKivExportOptionDef, TKivExportOption::Count>;
// How a node's result relates to list iteration.
LU_ENUM(TKivResultContent, rcScalar, rcElement, rcLast, rcEmpty)

// How a parent may evaluate a node without the virtual EvaluateAt (EvaluateParam): a constant does
// nothing, a reference's EvaluateAt is called directly, any other node through the virtual call.
enum class TKivEvalPath : uint8_t { Virtual, Nothing, Reference };
LU_ENUM(TExprOption, eoDoNotOptimizeTree, eoIncludeSeparators, eoUseFixedRecords, eoDoNotOptimizeInDetermineTypes)
using TExprOptions = enums::EnumSet<TExprOptionDef, TExprOption::Count>;

// The load context of texts in the format this build writes, for expressions read from no file.
inline TLoadSave DefaultLoadSave() {
  return TLoadSave(lseLoadXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
}

// The name of an attribute that the join analysis creates: "__internal_joinattribute_" and a number
// that a process-wide counter hands out, so names never repeat and never depend on memory layout.
std::string InternalJoinAttributeName();

// The export options that messages use.
inline const TKivExportOptions ExportForDisplay{eoAttrNamesForDisplay};

// One message of a compiled expression, at the token range of the node that reported it.
struct TKivMessage {
  std::string Text;
  TextPosition From = 0;
  TextPosition To = 0;
  TApplicationIssueType Type = pmExpressionError;
};

// Messages in insertion order, each text once: a repeated text changes nothing.
class TKivMessageList {
 public:
  // False when the text was there already.
  bool Insert(TKivMessage message);
  bool Insert(std::string text, TextPosition from, TextPosition to, TApplicationIssueType type) {
    return Insert(TKivMessage{std::move(text), from, to, type});
  }
  bool Contains(const std::string& text) const { return FTexts.count(text) != 0; }
  void clear();
  bool empty() const { return FItems.empty(); }
  size_t size() const { return FItems.size(); }
  auto begin() const { return FItems.begin(); }
  auto end() const { return FItems.end(); }
  const TKivMessage& operator[](size_t i) const { return FItems[i]; }

  // The binary form of attribute caches: count, then text, From, To and type per message.
  void tofromStream(const TLoadSave& ToFrom, TStream& stream);

 private:
  std::vector<TKivMessage> FItems;
  std::set<std::string> FTexts;
};

// Thrown by owners that turn an expression's errors into an exception.
class TExprErrorException : public lu::exception {
 public:
  explicit TExprErrorException(const TKivMessageList& messages);
  const TKivMessageList& Messages() const { return FMessages; }

 private:
  TKivMessageList FMessages;
};

// A variable that an expression may read: "self", or one of its owner's.
struct TKivUserVariable {
  std::string Name;
  std::unique_ptr<TKivVar> Value;

  TKivUserVariable(std::string name, std::unique_ptr<TKivVar> value);
  TKivUserVariable(TKivUserVariable&&) noexcept;
  TKivUserVariable& operator=(TKivUserVariable&&) noexcept;
  ~TKivUserVariable();
};

// The record that attribute references of one table and join side read under eoUseFixedRecords.
struct TKivFixedRecord {
  int32_t Record = -1;
  TTable* Table = nullptr;
  TJoinDirection Dir = jdUnknown;
};
using TKivFixedRecords = std::vector<TKivFixedRecord>;

// What a variable lookup found; empty when nothing.
struct TKivVariableRef {
  TKivUserVariable* Variable = nullptr;
  TKivExpression* Declaration = nullptr;

  explicit operator bool() const { return Variable != nullptr || Declaration != nullptr; }
};

// The state of the single-attribute marking: {kind, attribute seen so far}.
using TKivAttributeRefState = std::pair<int32_t, TTableItem*>;

// A text of a node with its issue type.
struct TKivNodeMessage {
  std::string Text;
  TApplicationIssueType Type;
};

// A referenced attribute: where the text names it and under which name.
struct TKivReferencedAttribute {
  TextPosition Position = NoTextPosition;
  std::string Name;
};

// What a compiled expression learned about its text.
// What a recursive aggregate attribute has computed so far, read by selfvalue while the aggregate
// still computes: one value index per node of the level its expression is evaluated at (-1 not yet
// computed, other negative numbers special codes), and the values behind the indexes.
class IKivSelfValues {
 public:
  virtual int32_t Count() const = 0;
  virtual int32_t ValueIndex(int32_t node) const = 0;
  virtual TAttributeDataType DataType() const = 0;
  // The value of index v (0 or more) in the store of the data type; date kinds read as numbers.
  virtual std::string Text(int32_t v) const = 0;
  virtual int64_t Integer(int32_t v) const = 0;
  virtual double Number(int32_t v) const = 0;
  virtual bool Boolean(int32_t v) const = 0;

 protected:
  ~IKivSelfValues() = default;
};

struct TKivMetaInfo {
  std::unordered_map<TUID, TKivReferencedAttribute> ReferencedAttributes;
  bool UsesDynamicFunctions = false;
  bool UsesSelection = false;
  // The caller's callback while a type determination or evaluation runs, else null.
  const TDependencyCallback* CallbackDependencyFound = nullptr;
  std::unordered_set<TUID> Dependencies;

  // Records a new dependency and tells the running callback; initializes the item and reports
  // its initialization errors on node.
  void AddTableItemDependency(TTableItem* item, TKivExpression* node);
  // Records the UID; true when it was new (the running callback is told then).
  bool AddDependency(const TUID& uid);
};

// The base of every node of an expression tree, and of the compiled expression at its root. Errors
// never throw: they set flags on the path to the root and reach the compiled expression's Errors once.
class TKivExpression {
 public:
  TKiv* FOwner = nullptr;
  TKivExpression* FParent = nullptr;
  bool FIsConstant = false;
  // Set by the classes that EvaluateParam evaluates without the virtual call.
  TKivEvalPath FEvalPath = TKivEvalPath::Virtual;
  std::vector<TKivExpression*> FAllNodes;
  std::unique_ptr<TKivVar> FEvalOut;
  TKivEvalFlags FEvalFlags;
  const TFormatSettings* FFormatSettings = nullptr;
  bool FUsesUserVariable = false;
  TKivResultContent FResultContent = rcScalar;
  bool FChildAcceptsList = false;
  std::vector<TKivNodeMessage> FWarnings;
  std::vector<TKivNodeMessage> FInfos;
  // What an evaluation that the optimizer took away reported (a folded part, the tested parts of a
  // constant if or case): shown, each once, whenever this node is evaluated in its place, as the
  // expression unoptimized shows it only where that part is evaluated.
  std::vector<TKivNodeMessage> FFoldMessages;
  std::string FEvalWarning;
  TApplicationIssueType FEvalWarningType = pmExpressionError;
  std::string FEvalInfo;
  TApplicationIssueType FEvalInfoType = pmGenericInfo;
  bool FIsFirstNodeInLevel = false;
  const TTreeLevel* FTypeLevel = nullptr;
  // The level of the nodes that a scope result holds, found at type determination; null when the
  // result is no scope or that level does not exist. A function without a level of its own takes
  // that of its first parameter.
  const TTreeLevel* FResultLevel = nullptr;
  bool FResultLevelSet = false;
  TTableItem* ViOptimized = nullptr;
  TextPosition FFrom = NoTextPosition;
  TextPosition FTo = NoTextPosition;
  std::shared_ptr<TDisplaySettings> FDisplaySettings;
  bool FDisplaySettingsSet = false;

  // Takes owner and format settings from the parent; the parent hangs the node in itself.
  explicit TKivExpression(TKivExpression* parent);
  TKivExpression(const TKivExpression&) = delete;
  TKivExpression& operator=(const TKivExpression&) = delete;

  // Writes the node's result for the tree node into FEvalOut.
  virtual void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) = 0;
  virtual bool ParamAcceptsList(int32_t index) const;
  virtual TKivConstness Constness() const { return mcNever; }
  virtual ~TKivExpression();
  // The roles of the model of the owning expression's data set, one each; null for an expression
  // outside any data set.
  IModelReader* ModelReader() const;
  IModelEditor* ModelEditor() const;
  IModelSession* ModelSession() const;
  IModelSettings* ModelSettings() const;
  virtual std::string ExportText(TKivExportOptions options) const = 0;
  // Creates FEvalOut of the right type, sets FResultContent, reports type errors.
  virtual void DetermineTypesImpl(const TTreeLevel* level) = 0;
  virtual void DetermineTypes(const TTreeLevel* level);
  // Evaluates unless the owner noticed a cancellation.
  virtual void EvaluateAt(TTreeMapNodeConst node, TKivEvalFWFlags flags);
  // What EvaluateAt does before the node's own evaluation: the count towards the look at the cancel
  // flag and the reset of the node's flags; false when the evaluation was cancelled.
  bool StartEvaluation(TKivEvalFWFlags flags);
  virtual void AddReturnFlags(TKivEvalFlags flags, bool up);
  // from -1: at the node's own range, and the result holder becomes an error.
  virtual void AddError(int32_t flag, const std::string& message, TextPosition from = NoTextPosition,
                        TextPosition to = NoTextPosition);
  virtual void CollectMessages(TKivMessageList& list, bool useGivenRange, TextPosition from, TextPosition to) const;
  // Pass 1 before type determination, 0 before a run of evaluations.
  virtual void Reset(int32_t pass);
  virtual void CollectVariableUses(const TKivExpression* declaration, std::vector<TKivExpression*>& uses);
  virtual TKivVariableRef FindVariable(const std::string& name, TKivExpression* requester, bool search);
  virtual int32_t ParamIndex(const TKivExpression* child) const;
  // Puts newChild in place of oldChild; newChild receives the old one.
  virtual void ReplaceParam(TKivExpression* oldChild, std::unique_ptr<TKivExpression>& newChild);
  // Maps the marking state {kind, item} (kind 0 probe, 1 apply, 2 not optimizable); the base answers 2.
  virtual TKivAttributeRefState SingleAttributeRef(TKivAttributeRefState state);
  virtual const TFormatSettings* Context() const { return FFormatSettings; }
  // The parameters of nodes that have them (function nodes); none here.
  virtual size_t ParamCount() const { return 0; }
  virtual TKivExpression* ParamAt(size_t) const { return nullptr; }

  void SetResult(std::unique_ptr<TKivVar> result);
  // The level that the node's type determination returns for a following change of scope: a scope's
  // level, none for any other kind (a null included). FResultLevel alone is not it: a function of
  // another kind takes its first parameter's level there.
  const TTreeLevel* ReturnedLevel() const;
  // Called from DetermineTypesImpl; null for no level.
  void SetResultLevel(const TTreeLevel* level) {
    FResultLevel = level;
    FResultLevelSet = true;
  }
  void SetDisplaySettings(TDisplaySettings settings);
  void SetDisplaySettings(std::shared_ptr<TDisplaySettings> settings);

  void AddWarning(const std::string& text) { FWarnings.push_back({text, pmExpressionWarning}); }
  void AddDeprecationWarning(const std::string& text) { FWarnings.push_back({text, pmDeprecated}); }
  void AddInfo(const std::string& text) { FInfos.push_back({text, pmGenericInfo}); }
  // Adds those of messages whose text is not among FFoldMessages yet.
  void AddFoldMessages(const std::vector<TKivNodeMessage>& messages);
  // Adds each of FFoldMessages that FInfos does not hold yet: a trial evaluation that is taken back
  // may have removed them again.
  void ShowFoldMessages();
  bool HasEvalWarning() const { return !FEvalWarning.empty(); }
  bool HasEvalInfo() const { return !FEvalInfo.empty(); }
  void SetEvalWarning(const std::string& text);
  void SetEvalInfo(const std::string& text);
  void MarkUsesUserVariable();
  // This node when it stands for a table of a join, else the nearest such ancestor; null outside joins.
  TKivVirtualJoinTable* NearestJoinTable();

  void ReportIncompatibleTypes(const std::string& a, const std::string& b);
  void ReportInvalidTypecast(const std::string& from, const std::string& to);
  void ReportOperatorNotDefined(const std::string& op, const std::string& className);
  void ReportFunctionNotDefined(const std::string& function, const std::string& className);

  // Attribute values as node results.
  void MakeResultForAttribute(const TTableItem* attribute);
  void SetResultFromAttributeValue(TKivVar* holder, const TTableItem* attribute, int32_t valueIndex);
  // The item's stores when it is an attribute with stores of its own, else none: what
  // SetResultFromAttributeAtNode takes as stored.
  static TAttributeStores StoredAttributeOf(const TTableItem* item);
  // stored, when given, holds the stores of attribute: its numbers are then read from them.
  void SetResultFromAttributeAtNode(TKivVar* holder, const TTableItem* attribute, TTreeMapNodeConst& node,
                                    TJoinDirection scopeKind, bool codeOnly, const TAttributeStores* stored = nullptr);
  // -3: use the evaluation node; otherwise the fixed record of the attribute's table and side. Every
  // attribute read asks, mostly with no fixed records: that answer stays inline.
  int32_t FixedRecordOf(const TTableItem* attribute, TJoinDirection scopeKind);
  int32_t FixedRecordOfListed(const TTableItem* attribute, TJoinDirection scopeKind);
  std::string EscapeForOutput(std::string text) const;
  TTable* FindTableByName(const std::string& name) const;
  // The bits of the join sides of the attribute references in the subtree.
  static int32_t ScopeKindsOf(const TKivExpression* subTree);
  // The side of an attribute reference node; other nodes have none.
  virtual bool ScopeKindOf(TJoinDirection&) const { return false; }

  // A callback that records every UID as a dependency of the owner.
  TDependencyCallback RegisterDependencyCallback();
};

// One compiled expression: tokenized and parsed once, typed and optimized at the first
// evaluation, then evaluated at any node of that level.
class TKiv : public TKivExpression {
 public:
  // Evaluations between two looks at the cancel flag.
  static constexpr int64_t EvaluationsPerCancelCheck = 10000;
  int64_t FEvaluationCount = 0;
  // Counts the calls of EvaluateAtNode. Per-node caches hold only within one run: between two runs the
  // tree may be rebuilt or filtered, so that a node of the same level and index covers other records.
  uint64_t FEvaluationRun = 0;
  bool FUseFixedRecords = false;
  const TKivFixedRecords* FFixedRecords = nullptr;
  const TTreeLevel* TypeDeterminedLevel = nullptr;
  bool FTokenizeFailed = false;
  bool FTypesDetermined = false;
  bool FCanEvaluate = true;
  bool FOptimizeInDetermineTypes = true;
  TExpressionStringSettings FSettings;
  std::string FText;
  TExprOptions FOptions;
  bool FNonInternalWarned = false;
  bool FOptimize = true;
  std::unique_ptr<TKivExpression> FRoot;
  std::unique_ptr<TKivTokenList> FTokens;
  TDashboardItemOrSettings FDashboardItem;
  TLoadSave FLoadSave;
  TLoadSave FLoadSaveCopy;
  const TFormatSettings* FExportFormatSettings;
  std::vector<TTable*> FTables;
  TMultiDataSet* FDataSet = nullptr;
  TKivMessageList Errors;
  TKivMessageList Messages;
  TKivMetaInfo METAInfo;
  std::vector<TKivUserVariable> FVariables;
  std::vector<TKivUserVariable*> FUserVariables;
  int32_t FAllowedScopes = 0;
  TTableLookupInfo FLookupInfo;
  // Set by the functions whose result differs between records of equal inputs (random, isfirstunique,
  // eval, applyaggregate): owners must evaluate such an expression on every record.
  bool FEvaluateEveryRecord = false;
  // Once set, an evaluation that ends with errors gives the error code as its result and moves the
  // errors to Messages as warnings, so that one failing record does not fail the owner.
  bool FErrorsAsWarnings = false;
  // The item whose expression this is, none for expressions of no item; and the item that
  // selfcontrol and selfattribute name: the owner, or the item that owns an owning attribute.
  TTableItem* FOwnerItem = nullptr;
  TTableItem* FSelfItem = nullptr;
  // The owner is an aggregate attribute: selfvalue reads the values it computed so far.
  bool FOwnerIsAggregate = false;
  // While the aggregate evaluates its nodes: what it has computed so far; none otherwise.
  const IKivSelfValues* FSelfValues = nullptr;
  // Named values that the caller puts in before type determination (the overlay an action step runs
  // for); functions read them by their exact names.
  std::vector<TKivUserVariable> CallerVariables;
  // Set by functions whose sub-expressions must not be extracted into cached items.
  bool FNoSubExpressionCache = false;
  // Cleared before the first evaluation, every record walks the tree (the flat program's cross-check).
  bool FFlatProgramAllowed = true;

  // Errors of the text land in Errors. The caller's tables, data set and variables must outlive it.
  TKiv(const TExpressionString& expression, TDashboardItemOrSettings dashboardItem,
       const TFormatSettings* formatSettings, TMultiDataSet* dataSet, const std::vector<TTable*>* tables,
       std::vector<TKivUserVariable>* userVariables, TExprOptions options, TLoadSave loadSave);
  ~TKiv() override;

  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
  std::string ExportText(TKivExportOptions options) const override;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void CollectMessages(TKivMessageList& list, bool useGivenRange, TextPosition from, TextPosition to) const override;
  void Reset(int32_t pass) override;
  void CollectVariableUses(const TKivExpression* declaration, std::vector<TKivExpression*>& uses) override;
  int32_t ParamIndex(const TKivExpression* child) const override;
  void ReplaceParam(TKivExpression* oldChild, std::unique_ptr<TKivExpression>& newChild) override;
  size_t ParamCount() const override { return FRoot ? 1 : 0; }
  TKivExpression* ParamAt(size_t i) const override { return i == 0 ? FRoot.get() : nullptr; }
  // Whether this is the condition of a virtual join, whose references along lookup paths stand for the
  // join's temporary attributes.
  virtual bool IsVirtualJoinCondition() const { return false; }
  // For a virtual join's condition: the join's temporary attribute for item reached along lookup path
  // path, with the join side it comes from in side.
  virtual TTableItem* JoinTemporaryAttribute(TTableItem* item, int32_t, TJoinDirection&) { return item; }

  // The public evaluation: types, optimizes and reports dependencies on the first call (again,
  // without optimizing, with reinit), then evaluates the root at node into FEvalOut.
  void EvaluateAtNode(TTreeMapNodeConst node, bool reinit, const TDependencyCallback* callback,
                      TKivEvalFWFlags flags = {});
  // Evaluates without a level of the caller: at the one node of a level whose only record is record
  // (-1 for none). The level is kept, so that later calls are at the same level.
  void EvaluateForRecord(int32_t record, bool reinit, const TDependencyCallback* callback, TKivEvalFWFlags flags = {});
  // The level of EvaluateForRecord is built on the settings of a view from now on (none for null).
  void SetRecordLevelView(TViewSettings* settings);
  // The expression as a condition at the node; false on any error. The evaluation's errors are
  // cleared afterwards, so that the next call starts clean.
  bool EvaluateAsBoolean(TTreeMapNodeConst node, const TDependencyCallback* callback);
  // Whether records are evaluated by the flat program made at the last typing.
  bool HasFlatProgram() const { return FFlatProgram != nullptr; }
  // A change of the tree outdates the flat program; the next typing makes a new one.
  void DropFlatProgram();
  // The construction and type-determination messages, then what the tree reports now.
  TKivMessageList GetMessages() const;
  void ReportDependencies(const TDependencyCallback& callback) const;
  TTableItem* FindAttribute(const std::string& reference, bool byName);
  // True when the evaluation must stop; asks the cancel flag on one call in 10002. Every node calls
  // it on every evaluation, so counting stays inline.
  bool CheckUserAbort(TKivExpression* node) {
    return FEvaluationCount++ > EvaluationsPerCancelCheck && CheckUserAbortNow(node);
  }
  void ResetEvalFlags(bool force);
  // Once per expression; every read of a reference by name asks, so the check stays inline.
  void WarnNonInternalEvaluated() {
    if (!FNonInternalWarned) WarnNonInternalEvaluatedNow();
  }
  TKivUserVariable& Self() { return FVariables.back(); }
  // The installed parser builds the root from the whole token slice; without one nothing is parsed.
  using TParseFunction = std::unique_ptr<TKivExpression> (*)(TKivTokens& tokens, TKivExpression* parent);
  static TParseFunction& Parser();
  // One optimizer pass over subTree for self; true when it changed the tree (types are then redone).
  static bool OptimizeSubtree(TKivExpression* self, TKivExpression* subTree, const TTreeLevel* level);
  using TOptimizeFunction = bool (*)(TKivExpression* self, TKivExpression* subTree, const TTreeLevel* level);
  static TOptimizeFunction& Optimizer();

 private:
  // The look at the cancel flag once the count has passed its bound.
  bool CheckUserAbortNow(TKivExpression* node);
  void WarnNonInternalEvaluatedNow();
  void MoveErrorsToWarnings();
  void DetermineTypesAndDependencies(const TTreeLevel* level, const TDependencyCallback* callback);
  void RemovePlaceholderDependencies();

  std::unique_ptr<TTreeLevel> FRecordLevel;
  std::unique_ptr<TKivFlatProgram> FFlatProgram;
};

inline bool TKivExpression::StartEvaluation(TKivEvalFWFlags flags) {
  if (FOwner->CheckUserAbort(this)) return false;
  if (!FFoldMessages.empty()) [[unlikely]]
    ShowFoldMessages();
  if (flags.Contains(ffLoopReset)) {
    FEvalFlags = {};
  } else {
    FEvalFlags.Exclude(efError);
  }
  return true;
}

inline int32_t TKivExpression::FixedRecordOf(const TTableItem* attribute, TJoinDirection scopeKind) {
  if (!FOwner->FUseFixedRecords || scopeKind == jdUnknown) return -3;
  return FixedRecordOfListed(attribute, scopeKind);
}

}  // namespace DudizezAzevoz

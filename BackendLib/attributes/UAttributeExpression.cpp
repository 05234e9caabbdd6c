/*
 * Computes the value of an expression for the records of a table and keeps it as a set of unique
 * values plus one index per record. InitializeImpl builds one evaluator, probes sample records
 * until one evaluates without error, fixes the data type from that result and lets
 * ChooseAndRunPath pick how the records are filled. The paths shown here put results into
 * collectors, which give equal values the same index, and then move the collected values into the
 * attribute. Negative indexes are special codes, such as empty or error, with no unique value
 * behind them. The data type must be set before collectors are created, because it decides which
 * collector is used from then on.
 */
#include "attributes/UAttributeExpression.h"

#include "UAssert.h"
#include "attributes/UAttributeExpressionInternal.h"
#include "lu/assert_cast.h"
#include "lu/assert_not_null.h"
#include "model/UDashboardItemOrSettings.h"
#include "model/UDependencyCallback.h"
#include "model/UDisplaySettings.h"
#include "model/ULoadSaveContext.h"
#include "model/UModelReader.h"
#include "model/UModelSettings.h"
#include "service/UProfileTiming.h"
#include "service/UProgressIndicator.h"
#include "service/UTimings.h"
#include "storage/UInitializeError.h"
#include "storage/arrays/UHugePages.h"
#include "storage/document/UFormatVersions.h"
#include "storage/document/UStreamLoadSave.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "ukiv/UKivBatch.h"
#include "ukiv/UKivEvaluate.h"
#include "ukiv/functions/UKivFuncBasic.h"
#include "ukiv/functions/UKivFuncControls.h"
#include "ukiv/values/UKivVar.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <numeric>
#include <optional>
#include <span>
#include <type_traits>

namespace DudizezAzevoz {

using AttributeExpressionInternal::FillOnHugePages;
using AttributeExpressionInternal::InitialCollectorCapacity;
using AttributeExpressionInternal::IsDateTimeKind;
using AttributeExpressionInternal::IsDoubleKind;

// Saving writes the level as one integer. Loading accepts that form when the file's version
// includes it, and otherwise falls through to the two booleans at the end.
void TAttributeExpression::TSettings::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  ToFrom.tofromExpressionString(node, ExpressionString, "ExpressionString", "");
  if (ToFrom.isSaving() || ToFrom.includesMajor(MajorInvariantType)) {
    int32_t type = InvariantType.ToInt();
    ToFrom.tofromInt(node, type, "InvariantType", itNone);
    if (ToFrom.isLoading()) {
      // The integer comes from the file, so it is checked before it becomes an enum value; Count
      // itself is already out of range.
      if (type < 0 || type >= TInvariantType::Count)
        throw TableItemLoadError("Invalid InvariantType: " + std::to_string(type));
      InvariantType = TInvariantType::FromInt(type);
      // Where the file's version excludes this minor one, a stored itInfoBackwardCompat is taken
      // as a warning; other files keep it as read.
      if (ToFrom.excludesMinor(MinorInvariantWithoutInfoLevel) && InvariantType == itInfoBackwardCompat)
        InvariantType = itWarning;
    }
    return;
  }
  // The two flags of the earlier form give three levels: IsInvariant alone is itWarning, both
  // together are itError, and ErrorInvariant without IsInvariant is still itNone.
  bool isInvariant = false;
  bool errorInvariant = false;
  ToFrom.tofromBool(node, isInvariant, "IsInvariant", false);
  ToFrom.tofromBool(node, errorInvariant, "ErrorInvariant", false);
  InvariantType = isInvariant ? (errorInvariant ? itError : itWarning) : itNone;
}

TAttributeExpression::TAttributeExpression(TTable* table) : TAttributeExpression(table, DefaultExpressionSettings()) {}

// The evaluation level is made with a single record entry. EvaluateRecord overwrites that entry
// for each record, so no node per record has to be built.
TAttributeExpression::TAttributeExpression(TTable* table, const TExpressionStringSettings& settings)
    : TWithSettings(table, std::make_unique<TSettings>(settings)), EvaluationLevel(TTreeLevel::OfRecords({0})) {}

TAttributeExpression::~TAttributeExpression() = default;

// Without a dashboard item the context is empty. With one, the attribute must belong to a table
// that has a model reader, or the not-null assertion fails.
TDashboardItemOrSettings TAttributeExpression::DashboardContext() const {
  if (DashboardItemContext == nullptr) return TDashboardItemOrSettings();
  // A dashboard item lives in the application that the table belongs to.
  const IModelReader* reader = Table() != nullptr ? Table()->ModelReader() : nullptr;
  return lu::assert_not_null(reader)->ExpressionContextOf(DashboardItemContext);
}

TExpressionStringSettings TAttributeExpression::DefaultExpressionSettings() {
  return TExpressionStringSettings(eslScalar, ertAny, TKivAvailableScopesSet::FromBits(269), genNoHTML);
}

// The settings are layered from base to top. InitializeImpl passes the application's, the
// expression result's and the attribute's own, in that order, so the attribute's own come last.
TDisplaySettings TAttributeExpression::CombineDisplaySettings(const TDisplaySettings& base,
                                                              const TDisplaySettings& middle,
                                                              const TDisplaySettings& top) {
  return base.OverrideWith(middle).OverrideWith(top);
}

// Setting the same text again returns early and keeps the computed results. A real change
// de-initializes first, so values of the old expression do not stay behind under the new text.
void TAttributeExpression::SetExpression(const std::string& text) {
  if (text == Expression()) return;
  DeInitialize("set new expression");
  MutableTypedSettings().ExpressionString.SetText(text);
}

// Unlike SetExpression this does not de-initialize: the level is no input to the values computed
// here.
void TAttributeExpression::SetInvariantType(TInvariantType type) {
  if (type == InvariantType()) return;
  MutableTypedSettings().InvariantType = type;
}

// An attribute that is not initialized, and is not asked to become so, counts as holding. Callers
// that need a real verdict pass initialize as true.
bool TAttributeExpression::InvariantHolds(bool initialize) {
  if (initialize && !Initialized()) Initialize();
  if (!Initialized()) return true;
  // Comparing the frequency with the record count catches records that carry a special code. With
  // 10 records, 9 true and 1 empty, there is one unique value and it is true, but its frequency is
  // 9, so the invariant fails. The count is tested before value 0 is read, so that value exists.
  return FDataType == adtBoolean && FUniqueValueCount == 1 && NumericValue(0) == 1.0 &&
         UniqueValueFrequency(0) == Table()->DataCount();
}

std::pair<TUID, std::string> TAttributeExpression::ExpressionContext() const {
  return {Table() ? Table()->UID() : TUID(), std::string()};
}

// Finds the table through the UID that ExpressionContext gives, so the two agree.
// ExpressionContext copes with a missing table, but this method needs one.
TTable* TAttributeExpression::ExpressionTable() const {
  return Table()->MultiDataSet->GetTableByUID(ExpressionContext().first);
}

// Fatal initialization errors are reported by the base class. Otherwise the answer is the text
// left by InitializeToError, which is empty after a normal start because InitializeImpl clears it.
std::string TAttributeExpression::GetErrorText() const {
  if (Initialized() && HasFatalErrorsInit()) return TAttribute::GetErrorText();
  return ErrorText;
}

// The source must be an expression attribute as well, or the assertion fails. The text goes
// through SetExpression, so results are dropped if it still differs after the base class has done
// its part.
void TAttributeExpression::Assign(const TTableItem& source, bool copyUID) {
  TAttribute::Assign(source, copyUID);
  const auto* expression = dynamic_cast<const TAttributeExpression*>(&source);
  LU_ASSERT_REPORT(expression != nullptr, "a", __LINE__, "Please use same descendant class for procedure assign.");
  Warnings = expression->Warnings;
  SetExpression(expression->Expression());
  SetInvariantType(expression->InvariantType());
}

void TAttributeExpression::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  if (const TLoadSaveContext* context = ToFrom.Context(); context && context->DataSet && Table())
    ToFrom.SetContextTable(ExpressionContext().first);
  // Loading writes the text into the settings without passing through SetExpression. The old text
  // is kept for comparison, so that a changed expression still de-initializes and an unchanged one
  // keeps its results.
  const std::string before = Expression();
  TAttribute::tofromXML(ToFrom, node);
  if (ToFrom.isLoading() && Expression() != before) DeInitialize("Change expression in toFromXml");
}

// Both refusals come before the first read from the stream. The same calls serve saving and
// loading, so their order is the layout of the cache: base data, warnings, display settings.
void TAttributeExpression::tofromAttrCache(const TLoadSave& ToFrom, TStream* stream) {
  if (ToFrom.isLoading()) {
    CheckFunctionBehaviorChanges(ToFrom, TypedSettings().ExpressionString);
    if (ToFrom.excludesMajor(MajorExpressionAttrCache)) throw TLoadAttrCacheException("cache too old");
  }
  TAttribute::tofromAttrCache(ToFrom, stream);
  Warnings.tofromStream(ToFrom, *stream);
  ResultDisplaySettings.tofromStream(ToFrom, *stream);
}

// Creates the one collector that fits FDataType and leaves the others null. AddResultValue and
// TakeOverUniqueValues switch on the same type, so it must not change between these calls.
void TAttributeExpression::CreateCollectors(TUniqueValueCollectors& collectors, int32_t capacity) const {
  switch (FDataType.ToInt()) {
    case adtString:
    case adtSpecialValue:
      collectors.Texts = std::make_unique<THashedStringArray>(capacity);
      return;
    case adtInteger:
      collectors.Integers = std::make_unique<THashedArray<long long>>(capacity);
      return;
    case adtBoolean:
      collectors.Booleans = std::make_unique<THashedArray<char>>(capacity);
      return;
    default:
      if (IsDoubleKind(FDataType)) {
        collectors.Doubles = std::make_unique<THashedArray<double>>(capacity);
      } else if (IsDateTimeKind(FDataType)) {
        collectors.DateTimes = std::make_unique<THashedArray<TDateTime>>(capacity);
      } else {
        LU_ASSERT_REPORT(false, "false", __LINE__, "unusable data type");
      }
  }
}

// Returns the index to store for one result. Equal values share an index, given in order of first
// appearance: 5, 7, 5 yields 0, 1, 0. A negative code bypasses the collectors and is returned as
// it is, except that the rest code becomes empty.
int32_t TAttributeExpression::AddResultValue(const TKivVar& result, TUniqueValueCollectors& collectors) const {
  if (result.Code < 0) return result.Code == RestValueIndex ? EmptyValueIndex : result.Code;
  switch (FDataType.ToInt()) {
    case adtString:
      return collectors.Texts->AddOrFind(result.AsString(nullptr));
    case adtSpecialValue:
      return collectors.Texts->AddOrFind(TKivVar::ToStringChecked(result, nullptr));
    case adtInteger:
      return collectors.Integers->AddOrFind(result.AsInteger(nullptr));
    case adtDouble:
      return collectors.Doubles->AddOrFind(result.AsDouble(nullptr));
    case adtCurrency:
      // Currency and percentage share the collector of plain doubles. They cannot mix, since one
      // run has one data type; only the conversion differs.
      return collectors.Doubles->AddOrFind(result.AsCurrency(nullptr));
    case adtPercentage:
      return collectors.Doubles->AddOrFind(result.AsPercentage(nullptr));
    case adtDateTime:
      return collectors.DateTimes->AddOrFind(TDateTime(result.AsDateTime(nullptr)));
    case adtDate:
      return collectors.DateTimes->AddOrFind(TDateTime(result.AsDate(nullptr)));
    case adtTime:
      return collectors.DateTimes->AddOrFind(TDateTime(result.AsTime(nullptr)));
    case adtDuration:
      return collectors.DateTimes->AddOrFind(TDateTime(result.AsDuration(nullptr)));
    case adtBoolean:
      return collectors.Booleans->AddOrFind(result.AsBoolean(nullptr) ? 1 : 0);
    default:
      LU_ASSERT_REPORT(false, "false", __LINE__, "unusable data type");
      return ErrorValueIndex;
  }
}

// Moves the collected values into the attribute in the order they were first seen. Indexes handed
// out earlier stay valid until the values are sorted, which is left to the caller.
void TAttributeExpression::TakeOverUniqueValues(TUniqueValueCollectors& collectors) {
  PrepareUniqueValues(0);
  // Record indexes run from 0 to the count minus one, so an array of another length would leave
  // indexes without their value.
  const auto check = [this](size_t size) {
    LU_ASSERT_REPORT(size == static_cast<size_t>(FUniqueValueCount), "FArray.size() == FUniqueValues", __LINE__, "");
  };
  switch (FDataType.ToInt()) {
    case adtString:
      FUniqueValueCount = collectors.Texts->UniqueValues();
      UniqueValuesString = collectors.Texts->TakeArray();
      break;
    case adtSpecialValue:
      // No unique values are kept for this type, and StoreValues leaves it out of sorting.
      FUniqueValueCount = 0;
      break;
    case adtInteger: {
      FUniqueValueCount = collectors.Integers->UniqueValues();
      const std::vector<long long> values = collectors.Integers->TakeArray();
      check(values.size());
      // The elements are copied because long long and int64_t may be distinct types, even where
      // both have 64 bits.
      UniqueValuesInt64 = TMemoryMappedFileArray<int64_t>(std::vector<int64_t>(values.begin(), values.end()));
      break;
    }
    case adtBoolean: {
      FUniqueValueCount = collectors.Booleans->UniqueValues();
      const std::vector<char> values = collectors.Booleans->TakeArray();
      check(values.size());
      UniqueValuesBool.assign(values.begin(), values.end());
      break;
    }
    default:
      if (IsDoubleKind(FDataType)) {
        FUniqueValueCount = collectors.Doubles->UniqueValues();
        std::vector<double> values = collectors.Doubles->TakeArray();
        check(values.size());
        UniqueValuesDouble = TMemoryMappedFileArray<double>(std::move(values));
      } else if (IsDateTimeKind(FDataType)) {
        FUniqueValueCount = collectors.DateTimes->UniqueValues();
        std::vector<TDateTime> values = collectors.DateTimes->TakeArray();
        check(values.size());
        UniqueValuesDateTime = TMemoryMappedFileArray<TDateTime>(std::move(values));
      } else {
        LU_ASSERT_REPORT(false, "false", __LINE__, "unusable data type");
      }
  }
  UniqueValuesBool.shrink_to_fit();
}

// Leaves the attribute in an error state in one of two forms. If the application shows expression
// errors, the text becomes the sole unique value and the records point to index 0; otherwise they
// carry ErrorValueIndex and there is no value to show. Both end with the string type and the
// message in ErrorText.
void TAttributeExpression::InitializeToError(const std::string& text) {
  ClearOutput();
  ClearHashes();
  const int32_t records = Table()->DataCount();
  const IModelSettings* applicationSettings = Table()->ModelSettings();
  if (applicationSettings && applicationSettings->ShowExpressionError()) {
    SetDataType(adtString);
    PrepareUniqueValues(1);
    FUniqueValueCount = 1;
    UniqueValuesString.Add(text);
    FinishUniqueValues(1);
    UniqueValueOfDataRecord.SetAll(records, 0);
  } else {
    UniqueValueOfDataRecord.SetAll(records, ErrorValueIndex);
  }
  ErrorText = text;
  SetDataType(adtString);
  CheckOverrideInitialized();
}

// Points the single node at the record and evaluates there; callers read the result from the
// evaluator's FEvalOut. Evaluating the same record again raises no reset flag, as when RunConstant
// takes record 0 right after Probe succeeded on it.
void TAttributeExpression::EvaluateRecord(TRun& run, int32_t record, bool reinit) {
  TDataRecord& only = EvaluationLevel->NRecord.WritableData()[0];
  // The one node stands for another record now: what nodes keep per node is stale.
  TKivEvalFWFlags flags;
  if (only.Index != record) flags.Include(ffLoopReset);
  only = TDataRecord(record);
  run.Kiv->EvaluateAtNode(EvaluationLevel->Node(0), reinit, &run.Callback, flags);
}

void TAttributeExpression::Probe(TRun& run) {
  TKiv& kiv = *run.Kiv;
  const int32_t n = run.Records;
  if (n == 0) {
    // Nothing is evaluated: the one node only gives the level at which the types are fixed.
    EvaluationLevel->NRecord.WritableData()[0] = TDataRecord(0);
    kiv.DetermineTypes(EvaluationLevel.get());
    if (!kiv.Errors.empty()) throw InitializeError(MessageTextSet(kiv.Errors));
    return;
  }
  // Spreads up to 127 attempts over the table and stops at the first record without errors, so a
  // few bad records do not fail the attribute. For 1000 records the step is 1000 / 127 + 1 = 8,
  // giving 0, 8, 16 and so on. The modulo wraps the last attempts to the start, and makes small
  // tables repeat their records.
  const int64_t step = n / 127 + 1;
  for (int64_t i = 0; i < 127; ++i) {
    CheckCancel();
    EvaluateRecord(run, static_cast<int32_t>((i * step) % n), false);
    if (kiv.Errors.empty()) return;
  }
  throw InitializeError(MessageTextSet(kiv.Errors));
}

void TAttributeExpression::InitializeImpl() {
  TProfileTiming profile("Initialize expression attribute", "Setup", ptcDetailSpecificTableItemTypeCalculation, UID());
  CheckCancel();
  ErrorText.clear();
  TTable* table = Table();
  TMultiDataSet* dataSet = table->MultiDataSet;
  const IModelSettings* application = table->ModelSettings();
  TRun run(RegisterDependencyCallback());
  run.Tables = {table};
  run.Records = table->DataCount();
  run.Kiv =
      std::make_unique<TKiv>(TypedSettings().ExpressionString, DashboardContext(),
                             application ? &application->ApplicationDisplaySettings().Format : &StandardFormatSettings,
                             dataSet, &run.Tables, nullptr, TExprOptions(), DefaultLoadSave());
  TKiv& kiv = *run.Kiv;
  kiv.FOwnerItem = this;
  // SelfItem, when set, stands in for this attribute as the expression's self, while the owner
  // remains this attribute.
  kiv.FSelfItem = SelfItem != nullptr ? SelfItem : this;

  // Whatever ends the computation, the designer sees the dependencies and messages it got to.
  struct TRecordMessages {
    TAttributeExpression& Self;
    TRun& Run;
    // Remembers how many exceptions were in flight at the start; a higher number in the destructor
    // means the scope is being left by a throw.
    int Uncaught = std::uncaught_exceptions();
    // Destructors are noexcept by default, so this one must be declared able to throw. A failure
    // while reporting is passed on after a normal end, but swallowed during unwinding, where a
    // second exception would terminate the program. The object is declared after run and so
    // destroyed before it, while the evaluator still exists.
    ~TRecordMessages() noexcept(false) {
      try {
        Run.Kiv->ReportDependencies(Run.Callback);
        Self.Errors = Run.Kiv->Errors;
        Self.Warnings = Run.Kiv->GetMessages();
      } catch (const std::exception&) {
        if (std::uncaught_exceptions() == Uncaught) throw;
      }
    }
  } recordMessages{*this, run};

  // All unknown references are gathered before the throw below, so one message names them
  // together.
  for (const auto& [uid, reference] : kiv.METAInfo.ReferencedAttributes) {
    if (!dataSet || !dataSet->GetAttributeByUID(uid))
      kiv.AddError(efAttributeUnknown, "Attribute unknown: " + reference.Name, reference.Position, reference.Position);
  }
  if (!kiv.Errors.empty()) throw InitializeError(MessageTextSet(kiv.Errors));
  Probe(run);

  // Probe judges a record by whether Errors is empty, so this switch has to come after it.
  kiv.FErrorsAsWarnings = true;
  if (kiv.FEvalOut && kiv.FEvalOut->Type == varScope) throw InitializeError("Cannot be 'scope' typed");
  ResultDisplaySettings = TDisplaySettings();
  // With the use flags off, an expression that sets no display settings has nothing to override
  // when the layers are combined at the end.
  ResultDisplaySettings.SetAllUseFlags(false);
  if (kiv.FDisplaySettingsSet && kiv.FDisplaySettings) ResultDisplaySettings = *kiv.FDisplaySettings;
  // Must precede the choice of path: the collectors, and the boolean test in RunRecordStates,
  // depend on this type.
  if (kiv.FEvalOut) SetDataType(kiv.FEvalOut->DataType);

  if (run.Records == 0) {
    // An empty table's attribute sets the display settings of its result like a filled one's: an
    // initialization that ends without fatal errors and without them fails the check
    // "FHasCalculatedDisplaySettings", so returning early would be an assertion on every empty table
    // (a crash).
    PrepareUniqueValues(0);
    FUniqueValueCount = 0;
    UniqueValueOfDataRecord.SetAll(0, EmptyValueIndex);
  } else {
    if (Timings().Running())
      Timings().AddLine(Timings().MillisecondsSinceLastMark(), -1, "Expression Attribute", "Expression", "Setup", "");
    if (!ChooseAndRunPath(run, profile)) {
      // A reference to another table's attribute or to a missing one: the marked state is the result.
      SetComputedDisplaySettings(TDisplaySettings());
      return;
    }
    profile.Next("Finalize");
    UniqueValueOfDataRecord.Compact();
    Timings().Lap("Expression Attribute", "Unique Values", "Repack array", "");
    CheckCancel();
  }
  LU_ASSERT_REPORT(table && application, "Table() && Table()->Application()", __LINE__, "");
  SetComputedDisplaySettings(
      CombineDisplaySettings(application->ApplicationDisplaySettings(), ResultDisplaySettings, FDisplaySettings));
}

namespace {

// The filteredby node when it is the whole expression, under nothing but nooptimize wrappers (which
// hand its result on unchanged); else none.
const TKivFunc_FilteredBy* WholeFilteredBy(const TKiv& kiv) {
  const TKivExpression* node = kiv.FRoot.get();
  // Looks through nested wrappers, so a filteredby inside two nooptimize calls is still found. A
  // different function around it ends the search with none, because it could change the result.
  while (node != nullptr) {
    if (const auto* filtered = dynamic_cast<const TKivFunc_FilteredBy*>(node)) return filtered;
    if (dynamic_cast<const TKivFunc_NoOptimize*>(node) == nullptr || node->ParamCount() != 1) return nullptr;
    node = node->ParamAt(0);
  }
  return nullptr;
}

}  // namespace

// The every-record flag is tested first, since an expression can need each record without
// referencing an attribute and would otherwise be taken for a constant. RunRecordStates may
// decline; it does so before touching the record indexes, and RunEveryRecord then resets the
// evaluator and starts over.
bool TAttributeExpression::ChooseAndRunPath(TRun& run, TProfileTiming& profile) {
  if (run.Kiv->FEvaluateEveryRecord) {
    const TKivFunc_FilteredBy* filtered = WholeFilteredBy(*run.Kiv);
    if (filtered == nullptr || !RunRecordStates(run, *filtered)) RunEveryRecord(run);
    return true;
  }
  if (!run.Kiv->METAInfo.ReferencedAttributes.empty()) return RunInputs(run, profile);
  profile.Next("Calculate constant value");
  RunConstant(run);
  return true;
}

// One evaluation at record 0 serves the whole table, so there must be at least one record;
// InitializeImpl handles the empty table itself. With at most one value there is nothing to sort,
// and its index or special code goes to the records directly.
void TAttributeExpression::RunConstant(TRun& run) {
  CreateCollectors(run.Collectors, 1);
  EvaluateRecord(run, 0, true);
  const int32_t v = AddResultValue(*run.Kiv->FEvalOut, run.Collectors);
  TakeOverUniqueValues(run.Collectors);
  if (Timings().Running())
    Timings().AddLine(Timings().MillisecondsSinceLastMark(), -1, "Expression Attribute", "Expression",
                      "Calculate: constant value", "");
  UniqueValueOfDataRecord.SetAll(run.Records, v);
  if (Timings().Running())
    Timings().AddLine(Timings().MillisecondsSinceLastMark(), -1, "Expression Attribute", "Unique Values",
                      "Set for each record", "");
}

void TAttributeExpression::RunEveryRecord(TRun& run) {
  const int32_t n = run.Records;
  run.Kiv->Reset(0);
  std::vector<int32_t> Z;
  // Starting from empty means that records not reached after a cancel need no further treatment.
  FillOnHugePages(Z, static_cast<size_t>(n), EmptyValueIndex);
  CreateCollectors(run.Collectors, std::min(n, InitialCollectorCapacity));
  {
    TProgressIndicator progress = PushProgress(n, "Initializing Expression");
    TResultBatch batch(*this, run.Collectors, Z);
    const auto [first, end] = Table()->RecordRange();
    for (int32_t r = first; r < end; ++r) {
      if (progress.SetPosition(r)) break;
      // Asked anew for each record, because evaluating an earlier one can end the initializing
      // state. The remaining records are then marked as circular instead of being evaluated.
      if (Initializing()) {
        EvaluateRecord(run, r, false);
        batch.Add(*run.Kiv->FEvalOut, r);
      } else {
        Z[static_cast<size_t>(r)] = CircularReferenceValueIndex;
      }
    }
    // Results still waiting in the batch must reach the collectors and Z before the values are
    // taken over.
    batch.Flush();
    TakeOverUniqueValues(run.Collectors);
  }
  Timings().Lap("Expression Attribute", "Expression", "Calculate: for each record", "");
  StoreValues(Z);
}

// Fills the records from the filter node's own answers, a block at a time, instead of evaluating
// the expression for each. Returning false means the caller must use the slower path.
bool TAttributeExpression::RunRecordStates(TRun& run, const TKivFunc_FilteredBy& node) {
  const int32_t n = run.Records;
  const auto [first, end] = Table()->RecordRange();
  // The answers 0 and 1 are stored directly as value indexes, which fits a boolean result alone,
  // and the loop below counts from 0 to n, so the record range must be the whole table.
  if (n <= 0 || first != 0 || end != n || FDataType != adtBoolean || !run.Kiv->FCanEvaluate) return false;
  run.Kiv->Reset(0);
  // An evaluation builds the states for the control's current selection, as the first of every record's would.
  EvaluateRecord(run, 0, false);
  // A result with a special code, or an initialization that has ended meanwhile, is left to the
  // evaluation of each record.
  if (!Initializing() || run.Kiv->FEvalOut == nullptr || run.Kiv->FEvalOut->Code != 0) return false;
  constexpr int32_t Block = TKivBatchEvaluator::Block;
  int32_t answers[Block];
  // States that do not answer the control's current selection leave the records to their evaluations.
  if (!node.AnswersOfRecords(0, 0, answers)) return false;
  // The answers (1 passes) are the indexes of the sorted values false and true while both occur.
  UniqueValueOfDataRecord.SetLength(0);
  // The width is set while the array is empty, so no entry stored at another width remains.
  UniqueValueOfDataRecord.SetBitsFor(2);
  UniqueValueOfDataRecord.SetLength(n);
  // The records from first to end, a block at a time, each block's the same value.
  const auto fill = [&](int32_t from, int32_t to, int32_t value) {
    // This overwrites the shared answers buffer, so fill must not be used while the loop below
    // still needs it.
    std::fill_n(answers, Block, value);
    for (int32_t count = 0; from < to; from += count) {
      count = std::min(Block, to - from);
      UniqueValueOfDataRecord.SetRun(from, answers, count);
    }
  };
  int64_t passing = 0;
  int32_t reached = 0;
  {
    TProgressIndicator progress = PushProgress(n, "Initializing Expression");
    for (int32_t count = 0; reached < n; reached += count) {
      if (progress.SetPosition(reached)) break;
      count = std::min(Block, n - reached);
      node.AnswersOfRecords(reached, count, answers);
      int32_t blockPassing = 0;
      ForEachOfBlock<Block>(static_cast<size_t>(count), [&](size_t k) { blockPassing += answers[k]; });
      passing += blockPassing;
      UniqueValueOfDataRecord.SetRun(reached, answers, count);
    }
  }
  const bool anyTrue = passing > 0;
  const bool anyFalse = passing < reached;
  // One value alone is index 0 everywhere.
  if (anyTrue != anyFalse) fill(0, reached, 0);
  // A cancelled computation leaves the records it did not reach empty, as the evaluation of each does.
  fill(reached, n, EmptyValueIndex);
  CreateCollectors(run.Collectors, 2);
  // False is added before true, so the collector's indexes match the stored answers and are
  // already in sorted order; StoreValues is not needed.
  if (anyFalse) run.Collectors.Booleans->AddOrFind(0);
  if (anyTrue) run.Collectors.Booleans->AddOrFind(1);
  TakeOverUniqueValues(run.Collectors);
  FUniqueValueCount = StoredUniqueValueCount();
  Timings().Lap("Expression Attribute", "Expression", "Calculate: the record states", "");
  return true;
}

// Neither sorts the values nor writes record indexes. Both must be in place before the call, which
// just settles the count and the timings.
void TAttributeExpression::StorePackedValues() {
  Timings().Lap("Expression Attribute", "Unique Values", "Sort unique values", "");
  FUniqueValueCount = StoredUniqueValueCount();
  Timings().Lap("Expression Attribute", "Unique Values", "Set unique values", "");
}

// Sorts the unique values and rewrites the record indexes to match, unless the caller says Z
// already refers to sorted values. For records 5, 3, 5 the collected values are 5, 3 and Z is 0,
// 1, 0; sorting gives 3, 5 and the map 1, 0, so the records receive 1, 0, 1.
void TAttributeExpression::StoreValues(const std::vector<int32_t>& Z, bool sorted) {
  std::vector<int32_t> TUV2SUV;
  if (!sorted && FDataType != adtSpecialValue) SortUniqueValues(TUV2SUV);
  Timings().Lap("Expression Attribute", "Unique Values", "Sort unique values", "");
  FUniqueValueCount = StoredUniqueValueCount();
  // The records take their sorted indexes as they are packed below.
  if (Timings().Running())
    Timings().AddLine(Timings().MillisecondsSinceLastMark(), -1, "Expression Attribute", "Unique Values",
                      "Set for each record", "");
  const int32_t n = static_cast<int32_t>(Z.size());
  // Emptied first, so that the new width, chosen from the final value count, applies to all
  // entries.
  UniqueValueOfDataRecord.SetLength(0);
  UniqueValueOfDataRecord.SetBitsFor(FUniqueValueCount);
  UniqueValueOfDataRecord.SetLength(n);
  if (sorted) {
    // Z holds the sorted values' indexes already.
    UniqueValueOfDataRecord.SetRun(0, Z.data(), n);
  } else {
    // Mapped in blocks that stay in the cache, each written at once.
    constexpr int32_t Block = 4096;
    int32_t mapped[Block];
    for (int32_t from = 0; from < n; from += Block) {
      const int32_t count = std::min(Block, n - from);
      for (int32_t k = 0; k < count; ++k) {
        const int32_t z = Z[static_cast<size_t>(from + k)];
        // Special codes are negative and have no place in the map, so they pass through unchanged.
        mapped[k] = z >= 0 ? TUV2SUV[static_cast<size_t>(z)] : z;
      }
      UniqueValueOfDataRecord.SetRun(from, mapped, count);
    }
  }
  Timings().Lap("Expression Attribute", "Unique Values", "Set unique values", "");
}

}  // namespace DudizezAzevoz

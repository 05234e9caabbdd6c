#pragma once

#include "attributes/UAttribute.h"
#include "lu/enums.h"
#include "model/UDisplaySettings.h"
#include "model/UExpressionString.h"
#include "storage/arrays/UHashedArray.h"
#include "tableitems/UWithOutput.h"
#include "ukiv/UKiv.h"
#include "views/UTreeLevel.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

class TDashboardItem;
struct TDashboardItemOrSettings;
class TKivBatchEvaluator;
class TKivFunc_FilteredBy;
class TTable;
class TProfileTiming;

// Whether an attribute is a condition that must hold for every record, and how a violation is reported.
LU_ENUM(TInvariantType, itNone, itInfoBackwardCompat, itWarning, itError)

// The hashed unique-value collectors of one computation, one per kind of store; each gives a value's
// index in first-met order. Only the one for the attribute's data type is ever made.
struct TUniqueValueCollectors {
  std::unique_ptr<THashedArray<double>> Doubles;
  std::unique_ptr<THashedArray<TDateTime>> DateTimes;
  std::unique_ptr<THashedArray<char>> Booleans;
  std::unique_ptr<THashedStringArray> Texts;
  std::unique_ptr<THashedArray<long long>> Integers;
};

// An attribute whose record values are those of a Kiv expression over its table: evaluated once when
// nothing in it varies per record, once per distinct combination of the attributes it reads, or once
// per record; the results become sorted unique values and one packed value index per record.
class TAttributeExpression : public TWithSettings<TAttributeExpression, TAttribute> {
 public:
  struct TSettings : TSettingsBase {
    TSettings() = default;
    // An expression of other settings than the plain attribute's (aggregates take tree scopes).
    explicit TSettings(const TExpressionStringSettings& settings) : ExpressionString(settings, "") {}

    TExpressionString ExpressionString{DefaultExpressionSettings(), ""};
    TInvariantType InvariantType = itNone;

    // "ExpressionString", then "InvariantType" (older documents: "IsInvariant" and "ErrorInvariant").
    void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) override;
  };

  // 1 for the attributes that the analysis of a join condition makes and removes again.
  int32_t InternalMarker = 0;
  // Set when a reference to another table's attribute or a missing attribute ended the computation.
  std::string ErrorText;
  // What the compiled expression gives its result (a formatting function, say); kept in the cache.
  TDisplaySettings ResultDisplaySettings;
  // The dashboard item whose filters and table the expression sees; none for a table's attribute.
  TDashboardItem* DashboardItemContext = nullptr;
  // Of the last computation; the warnings are kept in the cache.
  TKivMessageList Warnings;
  TKivMessageList Errors;
  // The item that selfcontrol and selfattribute name when another item owns this attribute.
  TTableItem* SelfItem = nullptr;

  explicit TAttributeExpression(TTable* table);
  TAttributeExpression(TTable* table, const TExpressionStringSettings& settings);
  ~TAttributeExpression() override;

  // The dashboard context the expression compiles in: that of DashboardItemContext, which the model of
  // the attribute's table gives; the context without a dashboard item for none.
  TDashboardItemOrSettings DashboardContext() const;

  const std::string& Expression() const { return TypedSettings().ExpressionString.Text(); }
  // A changed text de-initializes the attribute; the same text changes nothing.
  void SetExpression(const std::string& text);
  TInvariantType InvariantType() const { return TypedSettings().InvariantType; }
  void SetInvariantType(TInvariantType type);
  // True while not initialized; else whether a boolean true holds for every record.
  bool InvariantHolds(bool initialize);
  // The table and level the expression is evaluated in: the own table, no level.
  virtual std::pair<TUID, std::string> ExpressionContext() const;
  TTable* ExpressionTable() const;

  std::string GetErrorText() const override;
  void Assign(const TTableItem& source, bool copyUID) override;
  // A changed text read from a document de-initializes; references resolve in the context's table.
  void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) override;
  // A cache older than a function the expression names, or older than the cache form, is refused.
  void tofromAttrCache(const TLoadSave& ToFrom, TStream* stream) override;

  // Scalar, any type, no HTML; all records, the complete tree, the scope and is-first-unique.
  static TExpressionStringSettings DefaultExpressionSettings();
  static TDisplaySettings CombineDisplaySettings(const TDisplaySettings& base, const TDisplaySettings& middle,
                                                 const TDisplaySettings& top);

 protected:
  void InitializeImpl() override;

  // The collector of the data type, with room for capacity values.
  void CreateCollectors(TUniqueValueCollectors& collectors, int32_t capacity) const;
  // The result's value index among the collected values, or its special value index.
  int32_t AddResultValue(const TKivVar& result, TUniqueValueCollectors& collectors) const;
  // The collected values, in first-met order, become the stores of the data type.
  void TakeOverUniqueValues(TUniqueValueCollectors& collectors);

 private:
  struct TRun;
  class TResultBatch;
  class TBatchedEvaluations;
  struct TInputs;
  // Every record gets its error value; the text shows as the one value when the application says so.
  void InitializeToError(const std::string& text);
  // Fails with the errors of the last probe when no probe evaluates without errors.
  void Probe(TRun& run);
  // False when a reference ended the computation through InitializeToError.
  bool ChooseAndRunPath(TRun& run, TProfileTiming& profile);
  void RunConstant(TRun& run);
  void RunEveryRecord(TRun& run);
  // The whole expression is filteredby: the record states over the join become the values at once,
  // as RunEveryRecord would store them. False, with nothing stored, where RunEveryRecord must go.
  bool RunRecordStates(TRun& run, const TKivFunc_FilteredBy& node);
  // Once per distinct combination of the attributes read, or once per record where those are nearly
  // unique; false when a reference ended the computation through InitializeToError.
  bool RunInputs(TRun& run, TProfileTiming& profile);
  // The attributes of this table the expression reads, by falling unique value count; false as RunInputs.
  bool FindInputs(TInputs& in);
  // The size of every input's values, the count of their combinations and whether one input is nearly unique.
  void CountCombinations(TInputs& in);
  // The batch evaluator, when there is one, and whether it evaluates every record.
  void ChooseEvaluations(TInputs& in);
  // The ways of evaluating, one of which RunInputs takes.
  void RunBatchedRecords(TInputs& in, TProfileTiming& profile);
  void RunEachRecord(TInputs& in, TProfileTiming& profile);
  void RunDirectTable(TInputs& in, TProfileTiming& profile);
  void RunPackedCombinations(TInputs& in, TProfileTiming& profile);
  void RunRecordCombinations(TInputs& in, TProfileTiming& profile);
  // The evaluations' results become the unique values, and every record's index is stored.
  void FinishInputs(TInputs& in);
  // Sorts the unique values (unless they are sorted already) and stores every record's index.
  void StoreValues(const std::vector<int32_t>& Z, bool sorted = false);
  // The record values went into the packed array already, as StoreValues of the sorted values would store them.
  void StorePackedValues();
  // The batch evaluator of the compiled expression, when it covers the expression and the data type.
  std::unique_ptr<TKivBatchEvaluator> BatchEvaluator(TRun& run) const;
  // Evaluates the record at the evaluation node.
  void EvaluateRecord(TRun& run, int32_t record, bool reinit);

  std::unique_ptr<TTreeLevel> EvaluationLevel;
};

}  // namespace DudizezAzevoz

/*
 * Computes, for each record of a table, whether one control keeps it, and serves the result as a
 * boolean table item. InitializeImpl starts with every record kept and clears marks, either from
 * the control's selected values or by evaluating a filter expression. The readers turn the stored
 * marks into value indexes, 1 for kept and 0 for excluded, with special indexes for a circular
 * reference, an error or an unknown record. Const readers of record values start the
 * initialization themselves, so the marks are computed on first use.
 */
#include "controls/UTableItemSelectedRecords.h"

#include "StringConvert.h"
#include "SysUtils.h"
#include "UAssert.h"
#include "attributes/UAttributeExpression.h"
#include "controls/URecordStates.h"
#include "controls/UTableItemControl.h"
#include "controls/UTableItemSelectedValueIndexes.h"
#include "log/ULogging.h"
#include "model/UDependencyCallback.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/UScopedTableItem.h"
#include "tables/UTable.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace DudizezAzevoz {

namespace {

// Fixed texts for the plain string conversions; ValueToDisplayString takes its texts from the
// display settings instead.
constexpr const char* TrueText = "True";
constexpr const char* FalseText = "False";

// The temporary attribute that evaluates a filter expression for every record of the item's table;
// selfcontrol in the expression names the control.
std::unique_ptr<TAttributeExpression> FilterAttributeFor(const TTableItemSelectedRecords& item,
                                                         TTableItemControl& control, const std::string& expression) {
  auto attribute = std::make_unique<TAttributeExpression>(nullptr);
  // A new UID per call keeps two temporary attributes of the same item apart, although their names
  // are equal.
  attribute->SetUID(TUID::CreateUnique());
  attribute->SetName("FilterattrFor" + std::string(item.ShortName()));
  attribute->SetDisplayName(attribute->Name());
  attribute->SelfItem = &control;
  attribute->TempAttributeFor = taFilterAttrFor;
  attribute->SetExpression(expression);
  return attribute;
}

}  // namespace

void TTableItemSelectedRecords::TOutput::tofromStream(const TLoadSave& ToFrom, TStream& stream) {
  ToFrom.tofromArray(stream, FSelected);
  // The flag goes through a local byte because the same call reads or writes; it is copied back
  // only on loading, where any non-zero byte means true.
  uint8_t circular = FCircularReference ? 1 : 0;
  ToFrom.tofromBinary8(stream, circular);
  if (ToFrom.isLoading()) FCircularReference = circular != 0;
}

TTableItemSelectedRecords::TTableItemSelectedRecords(TTable* table) : TWithOutput(table) {}

TTableItemSelectedRecords* TTableItemSelectedRecords::Create(TTable& table, const TTableItemControl& control) {
  return AddCacheableTemporaryBasedOnItem<TTableItemSelectedRecords>(table, "ControlSelectedRecords", taSelectedRecords,
                                                                     aaPublic, control);
}

luhash_t TTableItemSelectedRecords::HashOutput(const luhash_t& settingsHash) {
  const std::set<TUID> dependencies = FInitializationState.Dependencies();
  return HashList({CalcDisplayHash(), settingsHash, CalcInputHash(dependencies)});
}

// Valid only while the item computes. The circular index flags the whole output, after which the
// readers answer with that index for every record; other indexes leave the flag alone.
// InitializeImpl resets the flag when it starts, so an override must come after that.
void TTableItemSelectedRecords::OverrideInitialized(int32_t valueIndex) {
  LU_ASSERT(Initializing());
  if (valueIndex == ControlCircularValueIndex) TypedEditableOutput()->FCircularReference = true;
  CheckOverrideInitialized();
}

void TTableItemSelectedRecords::InitializeImpl() {
  const TDependencyCallback deps = RegisterDependencyCallback();
  TTableItemControl* control = BasedOnTableItem(deps);
  LU_ASSERT(Table());
  TOutput* output = TypedEditableOutput();
  output->FCircularReference = false;
  // Every record kept until a narrowing copies the marks, in the pass that changes them.
  output->FSelected = SharedFilledArray<bool_t>(static_cast<uint64_t>(std::max(Table()->DataCount(), 0)), 1);

  const TTableItem* attribute = control->FindFilterAttribute();
  // The selected values can be applied directly only if the attribute lies in this item's own
  // table, since the marks are per record of that table. An attribute elsewhere, or none, leads to
  // the expression branch.
  if (attribute != nullptr && control->FFilterExpression.IsEmpty() && attribute->Table() == Table()) {
    // Without a filter expression of its own the control keeps the records of its selected values.
    if (!SameText(control->GetDefaultFilterExpression(deps), "true") && !control->IsInactive(deps)) {
      // Without a selection the marks stay as filled, so every record is kept.
      if (TTableItemSelectedValueIndexes* selection = control->GetSelectedValueIndexes(deps)) {
        const auto* selected =
            static_cast<const TTableItemSelectedValueIndexes::TOutput*>(selection->InitializedOutput());
        selected->ApplyToRecordMask(output->FSelected, *control, deps);
      }
    }
  } else {
    // The control's own expression takes precedence over the default one.
    const std::string expression = !control->FFilterExpression.IsEmpty() ? control->FFilterExpression.Text()
                                                                         : control->GetDefaultFilterExpression(deps);
    DeselectByExpression(*control, expression, *output);
  }

  control = BasedOnTableItem(deps);
  // The computed display settings copied next are read from the control, so it has to be
  // initialized first.
  if (!control->Initialized()) control->EnsureInitialized();
  SetComputedDisplaySettings(control->FComputedDisplaySettings);
}

// Only clears marks and never sets one, so the caller must pass an output already filled with
// ones, one per record.
void TTableItemSelectedRecords::DeselectByExpression(TTableItemControl& control, const std::string& expression,
                                                     TOutput& output) {
  const TDependencyCallback deps = RegisterDependencyCallback();
  // What the expression reads is what the selection depends on: the guard reports it at its end.
  const ScopedTableItem scoped(*Table(), FilterAttributeFor(*this, control, expression), deps);
  TTableItem& filter = *scoped.get();
  filter.EnsureInitialized();
  // This is only logged: a result of another type still filters by its numbers, so 5 keeps a
  // record and 0 excludes it.
  if (filter.DataType() != adtBoolean)
    Log("Error: Filter expression doesn't result in a boolean: " + Table()->Name() + "." + ListName() + ".");
  // A value whose number is zero excludes a record: false, and a special value (empty, error),
  // whose number is zero; a value without a number (NaN) keeps it. Each value is asked once, not once
  // per record.
  const int32_t valueCount = std::max(filter.UniqueValueCount(), 0);
  std::vector<bool_t> excludes(static_cast<size_t>(valueCount), 0);
  // For three distinct values with the numbers 0, 1 and NaN this gives 1, 0, 0, as NaN never
  // equals zero.
  for (int32_t v = 0; v < valueCount; ++v) excludes[static_cast<size_t>(v)] = filter.NumericValue(v) == 0.0 ? 1 : 0;
  const std::vector<TValueIndex> values = filter.UniqueValueOfDataRecords();
  // Both arrays are indexed by the same record number below, so their sizes must agree.
  LU_ASSERT(values.size() == output.FSelected.size());
  size_t r = 0;
  const auto excluded = [&](size_t record) {
    const TValueIndex v = values[record];
    // A negative index stands for no regular value and excludes the record; the upper bound keeps
    // the lookup inside the array.
    return v < 0 || (v < valueCount && excludes[static_cast<size_t>(v)] != 0);
  };
  while (r < values.size() && !excluded(r)) ++r;
  // The search stops at the first excluded record and writing resumes from there. With records
  // kept, kept, excluded, kept, r is 2 and the marks become 1, 1, 0, 1. If nothing is excluded, r
  // reaches the end and the shared array is never made writable.
  if (r < values.size()) {
    bool_t* marks = WritableInPlace(output.FSelected);
    for (; r < values.size(); ++r)
      if (excluded(r)) marks[r] = 0;
  }
}

// Skipped while the item is computing, so a read during the computation doesn't start it again.
void TTableItemSelectedRecords::InitializeFromConstRead() const {
  if (!Initialized() && !Initializing()) const_cast<TTableItemSelectedRecords*>(this)->Initialize();
}

bool TTableItemSelectedRecords::HasFatalErrorsAfterInit() const { return Initialized() && !FFatalErrors.empty(); }

std::vector<TValueIndex> TTableItemSelectedRecords::UniqueValueOfDataRecords() const {
  InitializeFromConstRead();
  const TOutput* output = TypedOutput();
  // Without a table the count is 0 and the result is an empty list.
  const size_t count = Table() != nullptr ? static_cast<size_t>(std::max(Table()->DataCount(), 0)) : 0;
  if (output != nullptr && output->FCircularReference)
    return std::vector<TValueIndex>(count, ControlCircularValueIndex);
  // Marks that don't match the current record count can't be assigned to records, so every record
  // reports an error instead.
  if (output == nullptr || HasFatalErrorsAfterInit() || output->FSelected.size() != count)
    return std::vector<TValueIndex>(count, ControlErrorValueIndex);
  std::vector<TValueIndex> values(count);
  const bool_t* marks = output->FSelected.data();
  for (size_t r = 0; r < count; ++r) values[r] = marks[r] != 0 ? 1 : 0;
  return values;
}

int32_t TTableItemSelectedRecords::ValueIndexOfRecord(int32_t record) const {
  InitializeFromConstRead();
  const TOutput* output = TypedOutput();
  // Tested before the errors, so a circular reference is reported as such even if fatal errors
  // exist too.
  if (output != nullptr && output->FCircularReference) return ControlCircularValueIndex;
  if (output == nullptr || HasFatalErrorsAfterInit()) return ControlErrorValueIndex;
  if (record == -4) return ControlUnknownValueIndex;
  // A record outside the table has no value.
  if (record < 0 || static_cast<uint64_t>(record) >= output->FSelected.size()) return ControlUnknownValueIndex;
  return output->FSelected[static_cast<uint64_t>(record)] != 0 ? 1 : 0;
}

std::string TTableItemSelectedRecords::ValueStringOfRecord(int32_t record) const {
  // Asked before the error check because this call initializes the item, and errors count only
  // once it is initialized. Any index other than 1 reads as False.
  const int32_t valueIndex = ValueIndexOfRecord(record);
  if (HasFatalErrorsAfterInit()) return GetErrorText();
  return valueIndex == 1 ? TrueText : FalseText;
}

std::string TTableItemSelectedRecords::ValueToDisplayString(TValueIndex valueIndex,
                                                            const TDisplaySettings& settings) const {
  if (HasFatalErrorsAfterInit()) return GetErrorText();
  return valueIndex == 1 ? settings.TrueStr : settings.FalseStr;
}

std::string TTableItemSelectedRecords::ValueToString(TValueIndex valueIndex, const TFormatSettings&) const {
  if (HasFatalErrorsAfterInit()) return GetErrorText();
  return valueIndex == 1 ? TrueText : FalseText;
}

int32_t TTableItemSelectedRecords::UniqueValueCount() const {
  InitializeFromConstRead();
  // The count is fixed, even if all records share one mark; the special indexes aren't included.
  return 2;
}

TValueIndex TTableItemSelectedRecords::StringToValueIndex(const std::string& text, int32_t) const {
  // Truncates toward zero, so 1.9 gives 1 and -0.5 gives 0. The range test is negated so that NaN,
  // which fails both comparisons, also ends as unknown.
  const double value = std::trunc(StrToFloat(text));
  // Outside the 32-bit range (or no number at all) the conversion to an index is undefined.
  if (!(value >= -2147483648.0 && value <= 2147483647.0)) return ControlUnknownValueIndex;
  return static_cast<TValueIndex>(value);
}

TValueIndex TTableItemSelectedRecords::StringToValueIndexExact(const std::string& text) const {
  // Expects a boolean text, unlike StringToValueIndex, which parses a number.
  return StrToBool(text) ? 1 : 0;
}

// The item's type is fixed, so a call here is a programming error.
void TTableItemSelectedRecords::SetDataType(TAttributeDataType) { LU_ASSERT(false); }

}  // namespace DudizezAzevoz

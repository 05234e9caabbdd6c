#include "controls/UTableItemSelectedRecords.h"

#include "UAssert.h"
#include "controls/UTableItemControl.h"
#include "controls/UTableItemSelectedValueIndexes.h"
#include "model/UDependencyCallback.h"
#include "storage/document/UStreamLoadSave.h"
#include "tables/UTable.h"

#include <algorithm>

namespace DudizezAzevoz {

namespace {

constexpr const char* TrueText = "True";
constexpr const char* FalseText = "False";

}  // namespace

void TTableItemSelectedRecords::TOutput::tofromStream(const TLoadSave& ToFrom, TStream& stream) {
  tofromArray(ToFrom, stream, FSelected);
  uint8_t circular = FCircularReference ? 1 : 0;
  ToFrom.tofromBinary8(stream, circular);
  if (ToFrom.isLoading()) FCircularReference = circular != 0;
}

TTableItemSelectedRecords::TTableItemSelectedRecords(TTable* table) : TWithOutput(table) {}

TTableItemSelectedRecords* TTableItemSelectedRecords::Create(TTable& table, const TTableItemControl& control) {
  return AddCacheableTemporaryBasedOnItem<TTableItemSelectedRecords>(table, "ControlSelectedRecords",
                                                                      taSelectedRecords, aaPublic, control);
}

void TTableItemSelectedRecords::OverrideInitialized(int32_t valueIndex) {
  LU_ASSERT(Initializing());
  if (valueIndex == ControlCircularValueIndex) TypedEditableOutput()->FCircularReference = true;
  CheckOverrideInitialized();
}

void TTableItemSelectedRecords::InitializeImpl() {
  const TDependencyCallback deps = RegisterDependencyCallback();
  TTableItemControl* control = BasedOnTableItem(deps);
  LU_ASSERT(Table() != nullptr);
  auto* output = TypedEditableOutput();
  output->FCircularReference = false;
  output->FSelected = TMemoryMappedFileArray<bool_t>(std::vector<bool_t>(static_cast<size_t>(Table()->DataCount()), 1));
  const TTableItem* attribute = control->FindFilterAttribute();
  const bool direct = attribute != nullptr && control->FFilterExpression.IsEmpty() && attribute->Table() == Table();
  if (direct && control->GetDefaultFilterExpression(deps) != "true" && !control->IsInactive(deps)) {
    if (TTableItemSelectedValueIndexes* selection = control->GetSelectedValueIndexes(deps)) {
      const auto* selected = static_cast<const TTableItemSelectedValueIndexes::TOutput*>(selection->InitializedOutput());
      selected->ApplyToRecordMask(output->FSelected, *control, deps);
    }
  }
  if (!control->Initialized()) control->EnsureInitialized();
  SetComputedDisplaySettings(control->FComputedDisplaySettings);
}

int32_t TTableItemSelectedRecords::ValueIndexOfRecord(int32_t record) const {
  const TOutput* output = TypedOutput();
  // The value slots answer from an initialized item; the readers initialize it first.
  if (output == nullptr || !Initialized() || !FFatalErrors.empty()) return ControlErrorValueIndex;
  if (output->FCircularReference) return ControlCircularValueIndex;
  if (record < 0 || static_cast<uint64_t>(record) >= output->FSelected.size()) return ControlUnknownValueIndex;
  return output->FSelected[static_cast<uint64_t>(record)] != 0 ? 1 : 0;
}

std::vector<TValueIndex> TTableItemSelectedRecords::UniqueValueOfDataRecords() const {
  const TOutput* output = TypedOutput();
  const int32_t count = Table() != nullptr ? Table()->DataCount() : 0;
  std::vector<TValueIndex> values(static_cast<size_t>(count), ControlErrorValueIndex);
  if (output == nullptr || !Initialized() || !FFatalErrors.empty()) return values;
  for (int32_t r = 0; r < count; ++r) values[static_cast<size_t>(r)] = ValueIndexOfRecord(r);
  return values;
}

std::string TTableItemSelectedRecords::ValueStringOfRecord(int32_t record) const {
  if (Initialized() && !FFatalErrors.empty()) return GetErrorText();
  return ValueIndexOfRecord(record) == 1 ? TrueText : FalseText;
}

std::string TTableItemSelectedRecords::ValueToString(TValueIndex valueIndex, const TFormatSettings&) const {
  if (Initialized() && !FFatalErrors.empty()) return GetErrorText();
  return valueIndex == 1 ? TrueText : FalseText;
}

std::string TTableItemSelectedRecords::ValueToDisplayString(TValueIndex valueIndex,
                                                            const TDisplaySettings& settings) const {
  if (Initialized() && !FFatalErrors.empty()) return GetErrorText();
  return valueIndex == 1 ? settings.TrueStr : settings.FalseStr;
}

}  // namespace DudizezAzevoz

/*
 * Holds the date picked in a date picker and turns it into a selected value index. A pick enters
 * through setEndUserState; initialization publishes the held date, or else the default, as the
 * output, which TSelectedValueIndexesDatePicker reads through the control and matches to an
 * available value. FHasState decides whether FDate counts. Changes to either field come after
 * DeInitialize, which also notifies the control.
 */
#include "controls/UEndUserStateDatePicker.h"

#include "UAssert.h"
#include "UDateTime.h"
#include "controls/UEndUserStateControls.h"
#include "controls/UFilterDatePicker.h"
#include "log/ULogging.h"
#include "model/UDisplaySettings.h"
#include "model/UModelSession.h"
#include "storage/document/UStreamLoadSave.h"
#include "storage/streams/UHashStream.h"
#include "tableitems/UTableItemEntry.h"
#include "tables/UTable.h"

#include <cmath>
#include <optional>

namespace DudizezAzevoz {

TDateTime ParseDatePickerValue(const std::vector<std::string>& texts, const TFormatSettings& settings) {
  LU_ASSERT_REPORT(texts.size() == 1, "values.size() == 1", __LINE__,
                   "Datepicker enduser state only accepts a single value");
  TDateTime date = 0;
  if (TryStrToDate(texts.front(), date, settings)) return date;
  Log("Warning: Default value '" + texts.front() + "' not valid for date picker.");
  return 0;
}

// One body serves both directions: loading overwrites the local copy before it is assigned back,
// while saving assigns back the value it started from.
void TEndUserStateDatePicker::TOutput::tofromStream(const TLoadSave& ToFrom, TStream& stream) {
  double days = Date.Val();
  ToFrom.tofromBinary64(stream, days);
  Date = days;
}

TEndUserStateDatePicker::TEndUserStateDatePicker(TTable* table) : TWithOutput(table) {}

// An empty base hash is passed on as it is. FDate outlives a reset, so it is hashed only while it
// counts: after a pick and a reset the digest is again that of zero bytes, as if nothing had ever
// been picked. A held date of 0 hashes eight bytes and so stays distinct from no date.
luhash_t TEndUserStateDatePicker::CalcInputHash(const std::set<TUID>& dependencies) {
  const luhash_t input = TWithOutput::CalcInputHash(dependencies);
  if (HashIsEmpty(input)) return input;
  const double days = FDate.Val();
  const luhash_t digest = FHasState ? HashBytes(&days, sizeof days) : HashBytes(nullptr, 0);
  return HashList({input, digest});
}

void TEndUserStateDatePicker::InitializeImpl() {
  const TDependencyCallback deps = RegisterDependencyCallback();
  TypedEditableOutput()->Date = FHasState ? FDate : DefaultState(deps);
  ComputeStateDisplaySettings(*this);
}

void TEndUserStateDatePicker::SetSelectionToDefault() {
  if (!FHasState) return;
  DeInitialize("TEndUserStateDatePicker::SetSelectionToDefault()");
  FHasState = false;
}

// The own UID is reported before the shortcut, so a caller depends on this state even while it
// holds nothing.
bool TEndUserStateDatePicker::IsAtDefault(const TDependencyCallback& deps) {
  deps(UID());
  return !FHasState || FDate == DefaultState(deps);
}

bool TEndUserStateDatePicker::IsDefaultValues(const std::vector<std::string>& texts, const TDependencyCallback& deps) {
  return ParseDatePickerValue(texts) == DefaultState(deps);
}

void TEndUserStateDatePicker::DeInitialize(std::string_view reason) {
  TWithOutput::DeInitialize(reason);
  if (auto* control =
          dynamic_cast<TFilterSingleSelect*>(with_output_detail::ExistingDataSetItem(*this, FBasedOnTableItemRef.UID)))
    control->CompanionChanged();
}

void TEndUserStateDatePicker::setEndUserState(TDateTime date) {
  // Both conditions are needed: picking the very date left over from before a reset must still
  // store it, because FHasState is false then.
  if (FHasState && date == FDate) return;
  DeInitialize("TEndUserStateDatePicker::setEndUserState()");
  FDate = date;
  FHasState = true;
}

TDateTime TEndUserStateDatePicker::DefaultState(const TDependencyCallback& deps) {
  TFilterDatePicker* control = BasedOnTableItem(deps);
  const TDefaultValues defaults = control->GetDefaultValues("LUDatePicker", deps);
  if (!defaults.Errors.empty()) return 0;
  // Several texts must not reach the parser, which asserts exactly one; they fall through to the
  // attribute as if there were none.
  if (defaults.Texts.size() == 1) return ParseDatePickerValue(defaults.Texts);
  if (const TTableItem* attribute = control->GetFilterAttribute(deps);
      attribute != nullptr && attribute->UniqueValueCount() > 0)
    return attribute->NumericValue(0);
  IModelSession* context = Table() != nullptr ? Table()->ModelSession() : nullptr;
  const std::optional<double> now = context != nullptr ? context->OverrideNowMoment(deps) : std::nullopt;
  return now.has_value() ? TDateTime(*now) : Now();
}

void TSelectedValueIndexesDatePicker::InitializeImpl() {
  const TDependencyCallback deps = RegisterDependencyCallback();
  auto* control = dynamic_cast<TFilterDatePicker*>(GetShowMultipleControl(deps));
  if (control == nullptr) throw lu::exception("Object is nullptr");
  TOutput& output = InitializeSingleSelect(deps);
  const TDateTime date = control->EndUserState(deps)->Date();
  // A date that is no number names no day, and the special values (empty, error) are no days either.
  if (const TTableItem* attribute = control->FindFilterAttribute(); attribute != nullptr && std::isfinite(date)) {
    // FindFilterAttribute takes no callback, so the dependency on the attribute is reported by
    // hand.
    deps(attribute->UID());
    // The day as the standard date text reads it back: the time of day dropped.
    const std::string& format = StandardFormatSettings.DateFormat;
    const std::string& language = StandardFormatSettings.LanguageOrDefault();
    TDateTime day = 0;
    if (TryScanDateTime(FormatDateTime(date, format, language), day, format, language)) {
      const auto* available = control->GetAvailableValuesShowMultiple(deps)->TypedInitializedOutput();
      for (uint64_t i = 0; i < available->ValueIndexes.size(); ++i) {
        const TValueIndex v = available->ValueIndexes.data()[i];
        // Truncation lets a value with a time of day match its day: 45000.25 matches day 45000.
        // The loop runs on after a match, so a later one replaces it, and negative indexes are
        // passed over.
        if (v >= 0 && std::trunc(attribute->NumericValue(v)) == day) output.FSelectedValueIndex = v;
      }
    }
  }
  ComputeStateDisplaySettings(*this);
}

MODEL_TABLE_ITEM_ENTRY(TEndUserStateDatePicker)

}  // namespace DudizezAzevoz

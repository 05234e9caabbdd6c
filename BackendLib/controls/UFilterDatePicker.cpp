/*
 * Runs a filter on a single date. The end-user state holds the date, with a non-finite number for
 * "no date", and a second companion resolves it to a value index of the attribute. Incoming texts
 * are parsed and stored through setEndUserState, while the display text and the JSON are formatted
 * from the stored date. A date can therefore be held and shown although it selects no value.
 */
#include "controls/UFilterDatePicker.h"

#include "DateUtils.h"
#include "controls/UControlCompanions.h"
#include "json/UJSONBuilder.h"
#include "tableitems/UTableItemEntry.h"

#include <cmath>

namespace DudizezAzevoz {

TFilterDatePicker::TFilterDatePicker(TTable* table) : TFilterSingleSelect(table) {}

void TFilterDatePicker::InitializeImpl() {
  UpdateEnabled();
  const TDependencyCallback deps = RegisterDependencyCallback();
  InitializeControlKind(*this, deps, "BackendLib\\controls\\UFilterDatePicker");
}

// Both companion pointers must be listed, so that neither is kept after its item is gone.
std::vector<TCachedTableItemReferenceInvalidator> TFilterDatePicker::GetCachedTableItemReferences() {
  std::vector<TCachedTableItemReferenceInvalidator> references = TFilterSingleSelect::GetCachedTableItemReferences();
  references.emplace_back(&FSelectedValueIndexes);
  references.emplace_back(&FEndUserState);
  return references;
}

TEndUserStateDatePicker* TFilterDatePicker::EndUserState(const TDependencyCallback& deps) const {
  return GetOrCreateEndUserState(*this, &FEndUserState, "FilterEndUserStateDatePicker", deps);
}

TSelectedValueIndexesDatePicker* TFilterDatePicker::SelectedValueIndexes(const TDependencyCallback& deps) const {
  return GetOrCreateSelectedValueIndexes(*this, &FSelectedValueIndexes, "ControlSelectedValuesDatePicker", deps);
}

TTableItemSelectedValueIndexes* TFilterDatePicker::GetSelectedValueIndexes(const TDependencyCallback& deps) const {
  return SelectedValueIndexes(deps);
}

void TFilterDatePicker::SetSelectedValue(const std::string& text, const TFormatSettings& settings) {
  // The text is read in the caller's format settings, whereas SetFilterValue expects the standard
  // ones.
  EndUserState(NoDependencyTracking)->setEndUserState(ParseDatePickerValue({text}, settings));
}

bool TFilterDatePicker::HasAnySelectedValue(const TDependencyCallback& deps) const {
  // Asks for the resolved index, not the date: a stored date that no value matches counts as no
  // selection.
  return SelectedValueIndexes(deps)->SelectedValueIndex() != ControlUnknownValueIndex;
}

void TFilterDatePicker::SetSelectionToDefault() { EndUserState(NoDependencyTracking)->SetSelectionToDefault(); }

// Tests just whether the text can be read; the attribute's values are not consulted, so a date
// without records passes.
bool TFilterDatePicker::IsValueSelectable(const std::string& text, const TDependencyCallback&) const {
  TDateTime date = 0;
  return TryStrToDate(text, date, StandardFormatSettings);
}

void TFilterDatePicker::SetFilterValue(const std::string& value) {
  // Logged before parsing, so a text that is then ignored appears in the log too.
  LogSetFilterValue(*this, value);
  TDateTime date = 0;
  if (TryStrToDate(value, date, StandardFormatSettings)) EndUserState(NoDependencyTracking)->setEndUserState(date);
}

void TFilterDatePicker::RevalidateEndUserState() {
  TEndUserStateDatePicker* state = EndUserState(NoDependencyTracking);
  // Storing the held date again lets the state check it anew.
  state->setEndUserState(state->Date());
}

std::string TFilterDatePicker::GetSelectedValueText(const TFormatSettings& settings,
                                                    const TDependencyCallback& deps) const {
  const TDateTime date = EndUserState(deps)->Date();
  // Without this test a missing date would reach the formatter as a non-finite number.
  return std::isfinite(date) ? DateToStr(date, settings) : std::string();
}

TJSONObject TFilterDatePicker::WriteJSON(const TDependencyCallback& deps) {
  TJSONObject json = TFilterSingleSelect::WriteJSON(deps);
  json.Add("type", "datepicker");
  const TDateTime date = EndUserState(deps)->Date();
  // Written with the standard format settings, the same ones SetFilterValue parses with, so the
  // value does not depend on the user's display settings. The language for display goes separately
  // in "locale".
  json.Add("value", std::isfinite(date) ? FormatDateTime(date, StandardFormatSettings.DateFormat,
                                                         StandardFormatSettings.LanguageOrDefault())
                                        : std::string());
  // The computed display settings are filled by initialization, so this must come before the
  // locale is read.
  if (!Initialized()) EnsureInitialized();
  json.Add("locale", FComputedDisplaySettings.Format.LanguageOrDefault());
  return json;
}

MODEL_TABLE_ITEM_ENTRY(TFilterDatePicker)

}  // namespace DudizezAzevoz

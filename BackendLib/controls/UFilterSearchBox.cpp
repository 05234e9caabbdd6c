/*
 * Turns an end user's action in the search box into one selected text and describes the result to
 * the viewer. SetFilterValue resolves a typed text, a step or a value index to a text;
 * SetSelectedValue stores it in the end-user state companion, which is where the selection lives.
 * The selected-value-indexes companion is asked for the matching value index when stepping and in
 * WriteJSON. Both of these walk the inherited FValuesSet, so its order decides what "Prev" and
 * "Next" reach and what the viewer lists.
 */
#include "controls/UFilterSearchBox.h"

#include "StringConvert.h"
#include "controls/UControlCompanions.h"
#include "json/UJSONBuilder.h"
#include "log/ULogging.h"
#include "model/UDependencyCallback.h"
#include "model/UDisplaySettings.h"
#include "tableitems/UTableItemEntry.h"

#include <cstdint>

namespace DudizezAzevoz {

namespace {

// The viewer is sent the values set up to here, and the selected value wherever it stands.
constexpr size_t ListedValues = 100;

}  // namespace

TFilterSearchBox::TFilterSearchBox(TTable* table) : TFilterShowMultiple(table, eslScalar) {}

void TFilterSearchBox::InitializeImpl() {
  UpdateEnabled();
  const TDependencyCallback deps = RegisterDependencyCallback();
  InitializeControlKind(*this, deps, "BackendLib\\controls\\UFilterSearchBox");
}

// Adds both companion pointers to the inherited list, so that whoever clears cached references
// through it reaches them too.
std::vector<TCachedTableItemReferenceInvalidator> TFilterSearchBox::GetCachedTableItemReferences() {
  std::vector<TCachedTableItemReferenceInvalidator> references = TFilterShowMultiple::GetCachedTableItemReferences();
  references.emplace_back(&FSelectedValueIndexes);
  references.emplace_back(&FEndUserState);
  return references;
}

TEndUserStateSearchBox* TFilterSearchBox::EndUserState(const TDependencyCallback& deps) const {
  return GetOrCreateEndUserState(*this, &FEndUserState, "FilterEndUserStateSearchBox", deps);
}

TSelectedValueIndexesSearchbox* TFilterSearchBox::SelectedValueIndexes(const TDependencyCallback& deps) const {
  return GetOrCreateSelectedValueIndexes(*this, &FSelectedValueIndexes, "ControlSelectedValuesSearchBox", deps);
}

void TFilterSearchBox::SetSelectedValue(const std::string& text, const TFormatSettings& settings) {
  // The conversion is a trial on a copy whose result is dropped; a missing attribute counts as a
  // failure too. With a values expression, an empty text or the standard settings there is no
  // trial.
  if (!text.empty() && !(settings == StandardFormatSettings) && FValuesExpression.IsEmpty()) {
    const TTableItem* attribute = FindFilterAttribute();
    std::string converted = text;
    if (attribute == nullptr || !ConvertValueString(attribute->DataType(), converted, settings, StandardFormatSettings))
      Log("Warning: Failed to reformat filter " + std::string(ShortName()) + " value: '" + text + "'.");
  }
  EndUserState(NoDependencyTracking)->setEndUserState(text);
}

void TFilterSearchBox::SetSelectedValues(const std::vector<std::string>& texts, const TFormatSettings& settings) {
  if (!texts.empty()) SetSelectedValue(texts.front(), settings);
}

bool TFilterSearchBox::HasAnySelectedValue(const TDependencyCallback& deps) const {
  return !EndUserState(deps)->Text().empty();
}

void TFilterSearchBox::SetSelectionToDefault() { EndUserState(NoDependencyTracking)->SetSelectionToDefault(); }

std::vector<std::string> TFilterSearchBox::GetSelectedValueTexts(const TFormatSettings&,
                                                                 const TDependencyCallback& deps) const {
  return {EndUserState(deps)->Text()};
}

void TFilterSearchBox::SetFilterValue(const std::string& value) {
  LogSetFilterValue(*this, value);
  std::string text;
  if (value.starts_with("X")) {
    text = value.substr(1);
  } else if (value == "Prev" || value == "Next") {
    const auto size = static_cast<int64_t>(FValuesSet.size());
    if (size == 0) return;
    const TValueIndex selected = SelectedValueIndexes(NoDependencyTracking)->SelectedValueIndex();
    // -1 is a position here, not a value index: it means that the selected value is not in
    // FValuesSet. "Next" then starts at the first entry and "Prev" at the last.
    int64_t current = -1;
    for (int64_t p = 0; p < size; ++p)
      if (FValuesSet[static_cast<size_t>(p)] == selected) current = p;
    int64_t position = 0;
    if (current == -1) {
      position = value == "Prev" ? size - 1 : 0;
    } else {
      // Steps wrap around at both ends. With 5 values, "Next" from position 4 gives 5 and so 0;
      // "Prev" from 0 gives -1 and so 4.
      position = value == "Prev" ? current - 1 : current + 1;
      if (position < 0) position = size - 1;
      if (position >= size) position = 0;
    }
    text = ValueIndexToString(FValuesSet[static_cast<size_t>(position)], NoDependencyTracking);
  } else {
    text = ValueIndexToString(StrToInt32(value), NoDependencyTracking);
  }
  // Initialization has to come before FComputedDisplaySettings is read for the format.
  if (!Initialized()) EnsureInitialized();
  SetSelectedValue(text, FComputedDisplaySettings.Format);
}

TJSONObject TFilterSearchBox::WriteJSON(const TDependencyCallback& deps) {
  TJSONObject json = TFilterShowMultiple::WriteJSON(deps);
  const TValueIndex selected = SelectedValueIndexes(deps)->SelectedValueIndex();
  json.Add("type", "searchbox");
  json.Add("selectedVI", selected);
  json.Add("value", ValueIndexToDisplayString(selected, deps));
  json.Add("totalCount", static_cast<int32_t>(FValuesSet.size()));
  const auto& visible = GetUniqueValuesVisible(deps).AfterOtherFilters;
  TJSONArray values;
  TJSONArray indexes;
  TJSONArray filteredByOthers;
  for (size_t p = 0; p < FValuesSet.size(); ++p) {
    const TValueIndex v = FValuesSet[p];
    // A selected value beyond the limit is still sent, so the viewer can show it. With 250 values
    // and the selected one at position 180, 101 entries go out while totalCount stays 250.
    if (p >= ListedValues && v != selected) continue;
    values.Add(ValueIndexToDisplayString(v, deps));
    indexes.Add(v);
    // Flags are kept from value index -4 upwards, so index 0 is at slot 4. The sum is made in 64
    // bits and checked against the array's size; an index outside it counts as unavailable.
    const int64_t slot = int64_t{v} + 4;
    const bool available =
        slot >= 0 && static_cast<uint64_t>(slot) < visible.size() && visible.data()[static_cast<uint64_t>(slot)] != 0;
    filteredByOthers.Add(available ? 1 : 0);
  }
  json.AddArray("values", values);
  json.AddArray("VIs", indexes);
  json.AddArray("filteredbyothers", filteredByOthers);
  return json;
}

// Does nothing for a state that is not initialized or already holds a choice of its own. Otherwise
// writing the state's own text back makes the default an explicit choice.
void TFilterSearchBox::RevalidateEndUserState() {
  TEndUserStateSearchBox* state = EndUserState(NoDependencyTracking);
  if (!state->Initialized() || state->HasState()) return;
  state->setEndUserState(state->Text());
}

MODEL_TABLE_ITEM_ENTRY(TFilterSearchBox)

}  // namespace DudizezAzevoz

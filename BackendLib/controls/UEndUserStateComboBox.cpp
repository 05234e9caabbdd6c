/*
 * Keeps the end user's pick in a combo box as text and maps it back to a value index for the
 * selection. A text being set is validated against the control's available values; with nothing
 * held, initialization computes the control's default instead, and either one becomes the output
 * Text. The selection item reads that output through the control's EndUserState and searches the
 * available values for an equal text. Changes call DeInitialize before the held fields are
 * touched, which also notifies the control.
 */
#include "controls/UEndUserStateComboBox.h"

#include "UAssert.h"
#include "controls/UEndUserStateControls.h"
#include "controls/UFilterComboBox.h"
#include "log/ULogging.h"
#include "model/UDisplaySettings.h"
#include "storage/document/UStreamLoadSave.h"
#include "storage/streams/UHashStream.h"
#include "tableitems/UTableItemEntry.h"
#include "tables/UTable.h"

#include <cstring>

namespace DudizezAzevoz {

namespace {

// The control's available values: its shown value indexes (0 ... n-1 of a values expression).
std::vector<TValueIndex> AvailableValueIndexes(TFilterComboBox& control, const TDependencyCallback& deps) {
  // The indexes are copied out, so callers can keep calling the control while looping without
  // holding a pointer into its output.
  const auto* output = control.GetAvailableValuesShowMultiple(deps)->TypedInitializedOutput();
  const TValueIndex* first = output->ValueIndexes.data();
  return std::vector<TValueIndex>(first, first + output->ValueIndexes.size());
}

}  // namespace

std::string ComboBoxStateFromValues(const std::vector<std::string>& texts, const TFilterComboBox& control,
                                    const TFormatSettings& settings) {
  std::string text = texts.empty() ? std::string() : texts.front();
  // Compared as objects: only the standard settings themselves are known to need no conversion.
  if (&settings == &StandardFormatSettings) return text;
  // "<All>" is a marker here, not a value, so converting it to a number, say, would only fail and
  // log the warning. With FShowClear off it is treated like any other text.
  if (control.FShowClear && text == ComboBoxAllText) return text;
  if (!control.FValuesExpression.IsEmpty()) return text;
  if (const TTableItem* attribute = control.FindFilterAttribute()) {
    // Conversion works on a copy, so the warning and the fallback below still have the original
    // text if it fails.
    std::string converted = text;
    if (ConvertValueString(attribute->DataType(), converted, settings, StandardFormatSettings)) return converted;
  }
  Log("Warning: Failed to reformat filter " + std::string(control.ShortName()) + " value: '" + text + "'.");
  return text;
}

void TEndUserStateComboBox::TOutput::tofromStream(const TLoadSave& ToFrom, TStream& stream) {
  ToFrom.tofromBinaryString(stream, Text);
}

TEndUserStateComboBox::TEndUserStateComboBox(TTable* table) : TWithOutput(table) {}

luhash_t TEndUserStateComboBox::CalcInputHash(const std::set<TUID>& dependencies) {
  const luhash_t input = TWithOutput::CalcInputHash(dependencies);
  // An empty hash is handed on untouched; mixing the state into it would turn it into a non-empty
  // one.
  if (HashIsEmpty(input)) return input;
  std::string bytes(sizeof input, '\0');
  std::memcpy(bytes.data(), &input, sizeof input);
  // The flag byte keeps a held empty text apart from no state at all: both add no text, but the
  // first ends in 1 and the second in 0.
  bytes.push_back(FHasState ? '\1' : '\0');
  if (FHasState) bytes += FText;
  return HashBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
}

void TEndUserStateComboBox::InitializeImpl() {
  const TDependencyCallback deps = RegisterDependencyCallback();
  // A held text is used as it was validated when set; only the default goes through ValidateText
  // at this point.
  TypedEditableOutput()->Text = FHasState ? FText : DefaultState(deps);
  ComputeStateDisplaySettings(*this);
}

void TEndUserStateComboBox::SetSelectionToDefault() {
  if (!FHasState) return;
  DeInitialize("TEndUserStateComboBox::SetSelectionToDefault()");
  FText.clear();
  FHasState = false;
}

bool TEndUserStateComboBox::IsAtDefault(const TDependencyCallback& deps) {
  // The answer rests on this item's own held fields, so the item reports itself as a dependency
  // before reading them.
  deps(UID());
  return !FHasState || FText == DefaultState(deps);
}

bool TEndUserStateComboBox::IsDefaultValues(const std::vector<std::string>& texts, const TDependencyCallback& deps) {
  // Passing the StandardFormatSettings object itself makes the first text come back unconverted.
  return ComboBoxStateFromValues(texts, *BasedOnTableItem(deps), StandardFormatSettings) == DefaultState(deps);
}

void TEndUserStateComboBox::DeInitialize(std::string_view reason) {
  TWithOutput::DeInitialize(reason);
  if (auto* control =
          dynamic_cast<TFilterSingleSelect*>(with_output_detail::ExistingDataSetItem(*this, FBasedOnTableItemRef.UID)))
    control->CompanionChanged();
}

void TEndUserStateComboBox::setEndUserState(const std::string& text) {
  // Validating before comparing means a text that falls back to the held one counts as no change:
  // with "<All>" held and FShowClear on, an unavailable "X" becomes "<All>" and nothing is reset.
  const std::string valid = ValidateText(text, NoDependencyTracking);
  if (FHasState && valid == FText) return;
  DeInitialize("TEndUserStateComboBox::setEndUserState()");
  FText = valid;
  FHasState = true;
}

std::string TEndUserStateComboBox::DefaultState(const TDependencyCallback& deps) {
  TFilterComboBox* control = BasedOnTableItem(deps);
  const TDefaultValues defaults = control->GetDefaultValues("LUComboBox", deps);
  const std::string state =
      defaults.Errors.empty() ? ComboBoxStateFromValues(defaults.Texts, *control, StandardFormatSettings) : "";
  return ValidateText(state, deps);
}

std::string TEndUserStateComboBox::ValidateText(const std::string& text, const TDependencyCallback& deps) {
  TFilterComboBox* control = BasedOnTableItem(deps);
  const std::vector<TValueIndex> available = AvailableValueIndexes(*control, deps);
  for (const TValueIndex v : available)
    if (control->ValueIndexToString(v, deps) == text) return text;
  // With texts A, B, C and FShowClear off, "X" becomes A, or C with FInvertSort; "<All>" is
  // replaced likewise unless a value has that text. With no available values even such a control
  // gets "<All>".
  if (!control->FShowClear && !available.empty())
    return control->ValueIndexToString(control->FInvertSort ? available.back() : available.front(), deps);
  return std::string(ComboBoxAllText);
}

void TSelectedValueIndexesCombobox::InitializeImpl() {
  const TDependencyCallback deps = RegisterDependencyCallback();
  auto* control = dynamic_cast<TFilterComboBox*>(GetShowMultipleControl(deps));
  if (control == nullptr) throw lu::exception("Object is nullptr");
  TOutput& output = InitializeSingleSelect(deps);
  const std::string text = control->EndUserState(deps)->Text();
  if (text != ComboBoxAllText) {
    // The loop runs on after a match, so if indexes 0 and 2 both read "A", 2 is selected.
    for (const TValueIndex v : AvailableValueIndexes(*control, deps))
      if (control->ValueIndexToString(v, deps) == text) output.FSelectedValueIndex = v;
  }
  ComputeStateDisplaySettings(*this);
}

MODEL_TABLE_ITEM_ENTRY(TEndUserStateComboBox)

}  // namespace DudizezAzevoz

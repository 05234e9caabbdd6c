/*
 * Holds what the end user set in a check box or edit box, and supplies the state items of buttons
 * and controls without values, which compute display settings only. A held value wins over the
 * control's default, which is worked out during initialization when nothing is held. Setters
 * return early if nothing changes; otherwise they call DeInitialize, which notifies the control,
 * and then update the fields. The held state is part of the input hash, so a change of state
 * changes the hash too.
 */
#include "controls/UEndUserStateControls.h"

#include "SysUtils.h"
#include "UAssert.h"
#include "controls/UControlButton.h"
#include "controls/UControlCheckBox.h"
#include "controls/UControlEditBox.h"
#include "model/UDependencyCallback.h"
#include "model/UDisplaySettings.h"
#include "model/UModelReader.h"
#include "model/UModelSettings.h"
#include "storage/document/UStreamLoadSave.h"
#include "storage/streams/UHashStream.h"
#include "tableitems/UTableItemEntry.h"
#include "tables/UTable.h"
#include "tables/UTableModelContext.h"

#include <cstdint>

namespace DudizezAzevoz {

// Lays the item's own display settings over the application's. The item must already belong to a
// table, because the table is dereferenced to reach the model settings.
void ComputeStateDisplaySettings(TTableItem& item) {
  TTable* table = item.Table();
  (void)TableModelReader(table);
  item.SetComputedDisplaySettings(
      table->ModelSettings()->ApplicationDisplaySettings().OverrideWith(item.FDisplaySettings));
}

namespace {

luhash_t HashOfInt32(int32_t value) { return HashBytes(&value, static_cast<int32_t>(sizeof value)); }

luhash_t HashOfText(const std::string& text) { return HashBytes(text.data(), static_cast<int32_t>(text.size())); }

}  // namespace

// Only the first text counts. "TRUE", "-1" and "1" give checked; anything else, such as "0", "yes"
// or an empty list, gives unchecked.
bool CheckBoxStateFromValues(const std::vector<std::string>& texts) {
  if (texts.empty()) return false;
  const std::string& text = texts.front();
  return CompareText(text, "true") == 0 || text == "-1" || text == "1";
}

// --- The check box ---

void TEndUserStateCheckBox::TOutput::tofromStream(const TLoadSave& ToFrom, TStream& stream) {
  ToFrom.tofromBinaryBool(stream, Checked);
}

TEndUserStateCheckBox::TEndUserStateCheckBox(TTable* table) : TWithOutput(table) {}

luhash_t TEndUserStateCheckBox::CalcInputHash(const std::set<TUID>& dependencies) {
  const luhash_t base = TTableItem::CalcInputHash(dependencies);
  if (HashIsEmpty(base)) return base;
  // One number carries three cases: -1 for nothing held, 0 for unchecked, 1 for checked. An unset
  // box whose default is checked therefore hashes differently from one the user checked.
  return HashList({base, HashOfInt32(FHasState ? static_cast<int32_t>(FChecked) : -1)});
}

void TEndUserStateCheckBox::InitializeImpl() {
  const TDependencyCallback deps = RegisterDependencyCallback();
  TypedEditableOutput()->Checked = FHasState ? FChecked : DefaultState(deps);
  ComputeStateDisplaySettings(*this);
}

void TEndUserStateCheckBox::SetSelectionToDefault() {
  if (!FHasState) return;
  DeInitialize("TEndUserStateCheckBox::SetSelectionToDefault()");
  // FChecked may keep its old value, since it is read only while FHasState is true.
  FHasState = false;
}

bool TEndUserStateCheckBox::IsAtDefault(const TDependencyCallback& deps) {
  deps(UID());
  // A held value equal to the default counts as being at default, though it stays held.
  return !FHasState || FChecked == DefaultState(deps);
}

bool TEndUserStateCheckBox::IsDefaultValues(const std::vector<std::string>& texts, const TDependencyCallback& deps) {
  return CheckBoxStateFromValues(texts) == DefaultState(deps);
}

void TEndUserStateCheckBox::setEndUserState(bool checked) {
  // Without FHasState the call goes on even if the value equals the default, so the choice is then
  // held and no longer follows later changes of that default.
  if (FHasState && FChecked == checked) return;
  DeInitialize("TEndUserStateCheckBox::setEndUserState()");
  FChecked = checked;
  FHasState = true;
}

bool TEndUserStateCheckBox::DefaultState(const TDependencyCallback& deps) {
  const TControlCheckBox* control = BasedOnTableItem(deps);
  const TDefaultValues values = control->GetDefaultValues(control->TypeName(), deps);
  // A default that fails to evaluate counts as unchecked.
  if (!values.Errors.empty()) return false;
  return CheckBoxStateFromValues(values.Texts);
}

// When called from the setter or the reset, this runs before the fields change, so
// SelectionChanged is called while the old value is still held. Without a cached control there is
// nobody to notify.
void TEndUserStateCheckBox::DeInitialize(std::string_view reason) {
  TWithOutput::DeInitialize(reason);
  if (TControlCheckBox* control = CachedBasedOnTableItem()) control->SelectionChanged();
}

// --- The edit box ---

void TEndUserStateEditBox::TOutput::tofromStream(const TLoadSave& ToFrom, TStream& stream) {
  ToFrom.tofromBinaryString(stream, Text);
}

TEndUserStateEditBox::TEndUserStateEditBox(TTable* table) : TWithOutput(table) {}

luhash_t TEndUserStateEditBox::CalcInputHash(const std::set<TUID>& dependencies) {
  const luhash_t base = TTableItem::CalcInputHash(dependencies);
  if (HashIsEmpty(base)) return base;
  // The flag is hashed beside the text because a held empty text and no state both contribute the
  // hash of "".
  return HashList({base, HashOfInt32(FHasState ? 1 : 0), HashOfText(FHasState ? FText : std::string())});
}

void TEndUserStateEditBox::InitializeImpl() {
  const TDependencyCallback deps = RegisterDependencyCallback();
  TypedEditableOutput()->Text = FHasState ? FText : DefaultState(deps);
  ComputeStateDisplaySettings(*this);
}

void TEndUserStateEditBox::SetSelectionToDefault() {
  if (!FHasState) return;
  DeInitialize("TEndUserStateEditBox::SetSelectionToDefault()");
  FHasState = false;
  FText.clear();
}

bool TEndUserStateEditBox::IsAtDefault(const TDependencyCallback& deps) {
  deps(UID());
  return !FHasState || FText == DefaultState(deps);
}

bool TEndUserStateEditBox::IsDefaultValues(const std::vector<std::string>& texts, const TDependencyCallback& deps) {
  // A missing text counts as empty, so an empty list matches an empty default.
  return (texts.empty() ? std::string() : texts.front()) == DefaultState(deps);
}

void TEndUserStateEditBox::setEndUserState(const std::string& text) {
  // The text is compared and stored exactly as given, without the check against available values
  // that a combo box makes.
  if (FHasState && FText == text) return;
  DeInitialize("TEndUserStateEditBox::setEndUserState()");
  FText = text;
  FHasState = true;
}

std::string TEndUserStateEditBox::DefaultState(const TDependencyCallback& deps) {
  const TControlEditBox* control = BasedOnTableItem(deps);
  const TDefaultValues values = control->GetDefaultValues(control->TypeName(), deps);
  // The emptiness test must come before front(), which is undefined on an empty vector; errors and
  // missing texts both give an empty default.
  if (!values.Errors.empty() || values.Texts.empty()) return "";
  return values.Texts.front();
}

void TEndUserStateEditBox::DeInitialize(std::string_view reason) {
  TWithOutput::DeInitialize(reason);
  if (TControlEditBox* control = CachedBasedOnTableItem()) control->SelectionChanged();
}

// --- The button ---

TEndUserStateButton::TEndUserStateButton(TTable* table) : TWithOutput(table) {}

// A button holds no value that could differ from a default, yet it still reports itself as a
// dependency like the other states.
bool TEndUserStateButton::IsAtDefault(const TDependencyCallback& deps) {
  deps(UID());
  return true;
}

void TEndUserStateButton::InitializeImpl() { ComputeStateDisplaySettings(*this); }

// --- The controls without values ---

TSelectedValueIndexesDummy::TSelectedValueIndexesDummy(TTable* table) : TWithOutput(table) {}

TSelectedValueIndexesDummy::TSelectedValueIndexesDummy(TTable* table, const TTableItemControl& control)
    : TWithOutput(table, control) {}

// No selected value indexes are filled in here, as these controls have no values to select.
void TSelectedValueIndexesDummy::InitializeImpl() { ComputeStateDisplaySettings(*this); }

MODEL_TABLE_ITEM_ENTRY(TEndUserStateButton)
MODEL_TABLE_ITEM_ENTRY(TEndUserStateCheckBox)
MODEL_TABLE_ITEM_ENTRY(TEndUserStateEditBox)

}  // namespace DudizezAzevoz

/*
 * Implements a check box whose tick lives in its end-user state companion, not in the control
 * itself. Reading and writing the tick both go through State, which finds or makes that companion
 * and caches the pointer. Readers pass on the caller's dependency callback, while the setters work
 * without dependency tracking.
 */
#include "controls/UControlCheckBox.h"

#include "StringConvert.h"
#include "controls/UControlCompanions.h"
#include "controls/UEndUserStateControls.h"
#include "json/UJSONBuilder.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/UTableItemEntry.h"
#include "ukiv/UKivTokensText.h"

namespace DudizezAzevoz {

TControlCheckBox::TControlCheckBox(TTable* table) : TControlFilter(table, 1) {}

void TControlCheckBox::InitializeImpl() {
  UpdateEnabled();
  InitializeControlKind(*this, RegisterDependencyCallback(), "UControlCheckBox");
}

std::vector<TCachedTableItemReferenceInvalidator> TControlCheckBox::GetCachedTableItemReferences() {
  std::vector<TCachedTableItemReferenceInvalidator> references = TTableItemControl::GetCachedTableItemReferences();
  // A further cached companion pointer in this class belongs in this list too, beside those of the
  // base.
  references.emplace_back(&FSelectedValueIndexes);
  references.emplace_back(&FEndUserState);
  return references;
}

void TControlCheckBox::tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) {
  TTableItemControl::tofromXML(ToFrom, node);
  // Has to follow the base call, which could otherwise fill the expression again. Saving leaves it
  // untouched.
  if (ToFrom.isLoading()) SetValuesExpression("");
}

void TControlCheckBox::SetFilterExpressionToDefault() {
  // Without an attribute the present filter expression stays. As the attribute is cleared at the
  // end, a second call changes nothing.
  if (GetFilterAttribute(NoDependencyTracking) == nullptr) return;
  // Unticked, the first part is true and every record passes; ticked, the attribute's own value
  // decides. The text must be built before the attribute is cleared, because it refers to it.
  setFilterExpression("not hasanyselectedvalue(selfcontrol) or " +
                      AttributeReferenceText(*FindFilterAttribute(), true, 'A'));
  SetAttribute(TTableItemRef{});
}

TEndUserStateCheckBox* TControlCheckBox::State(const TDependencyCallback& deps) const {
  // Read before the next call, which fills FEndUserState and would hide that the companion is new
  // to this control.
  const bool made = FEndUserState == nullptr;
  TEndUserStateCheckBox* state = GetOrCreateEndUserState(*this, &FEndUserState, "ControlUserStateCheckBox", deps);
  // The state tells the control of its changes once it knows the control.
  if (made) state->BasedOnTableItem(NoDependencyTracking);
  return state;
}

bool TControlCheckBox::CurrentTick(const TDependencyCallback& deps) const {
  return State(deps)->TypedInitializedOutput()->Checked;
}

void TControlCheckBox::SetSelectedValue(const std::string& text) {
  State(NoDependencyTracking)->setEndUserState(CheckBoxStateFromValues({text}));
}

void TControlCheckBox::SetSelectedValues(const std::vector<std::string>& texts, const TFormatSettings&) {
  // Only the first text counts, and an empty list leaves the tick as it is.
  if (!texts.empty()) SetSelectedValue(texts.front());
}

// An unticked box counts as having no selection, although GetSelectedValueTexts still returns
// "False" for it.
bool TControlCheckBox::HasAnySelectedValue(const TDependencyCallback& deps) const { return CurrentTick(deps); }

void TControlCheckBox::SetSelectionToDefault() { State(NoDependencyTracking)->setEndUserState(false); }

std::vector<std::string> TControlCheckBox::GetSelectedValueTexts(const TFormatSettings&,
                                                                 const TDependencyCallback& deps) const {
  return {CurrentTick(deps) ? "True" : "False"};
}

bool TControlCheckBox::IsValueSelectable(const std::string& text, const TDependencyCallback&) const {
  bool value = false;
  // The converted value is dropped; only whether the conversion succeeds matters.
  return TryStrToBool(text, value);
}

void TControlCheckBox::SetFilterValue(const std::string& value) {
  // Logged first, so the text received is on record even if applying it throws.
  LogSetFilterValue(*this, value);
  SetSelectedValue(value);
}

TJSONObject TControlCheckBox::WriteJSON(const TDependencyCallback& deps) {
  TJSONObject json = TTableItemControl::WriteJSON(deps);
  json.Add("type", "checkbox");
  json.Add("value", CurrentTick(deps));
  return json;
}

void TControlCheckBox::RevalidateEndUserState() {
  TEndUserStateCheckBox* state = State(NoDependencyTracking);
  // Writes the present tick back unchanged, so that the state's setter runs again on it.
  state->setEndUserState(state->TypedInitializedOutput()->Checked);
}

TTableItem* TControlCheckBox::GetEndUserState(const TDependencyCallback& deps) { return State(deps); }

TTableItemSelectedValueIndexes* TControlCheckBox::GetSelectedValueIndexes(const TDependencyCallback& deps) const {
  return GetOrCreateSelectedValueIndexes(*this, &FSelectedValueIndexes, "ControlSelectedValuesCheckBox", deps);
}

MODEL_TABLE_ITEM_ENTRY(TControlCheckBox)

}  // namespace DudizezAzevoz

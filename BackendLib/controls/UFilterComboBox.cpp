/*
 * Runs a drop-down filter whose choice is kept as text in an end-user state and resolved to a
 * value index by a second companion item. A choice may arrive as a text, a value index or a list
 * position; each is brought to the state's text form and passed to setEndUserState. Reading goes
 * the other way: ReformatValue turns the stored text into the wanted format, and WriteJSON uses
 * the resolved index to mark the selected entry. Both companions are created on demand through
 * cached pointers.
 */
#include "controls/UFilterComboBox.h"

#include "StringConvert.h"
#include "controls/UControlCompanions.h"
#include "json/UJSONBuilder.h"
#include "log/ULogging.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/UTableItemEntry.h"
#include "tableitems/system/UTableItemUniqueValueColors.h"

#include <algorithm>
#include <cstdio>

namespace DudizezAzevoz {

namespace {

// The viewer's list is cut here; the selected entry is listed even beyond it.
constexpr int32_t MaxListedValues = 10000;
// Upper bound of "maxitems" in the JSON, with the clear entry counted in.
constexpr int32_t MaxVisibleItems = 10;

// Red, green and blue of an ARGB colour as six upper-case hexadecimal digits.
std::string RGBHex(uint32_t argb) {
  // The mask drops the alpha byte, so 0xFF00A0FF becomes "00A0FF". Six digits and the terminator
  // fit the buffer.
  char text[8];
  std::snprintf(text, sizeof text, "%06X", static_cast<unsigned>(argb & 0xFFFFFFu));
  return text;
}

}  // namespace

TFilterComboBox::TFilterComboBox(TTable* table) : TFilterSingleSelect(table) { FShowSelectedonTop = false; }

void TFilterComboBox::InitializeImpl() {
  UpdateEnabled();
  const TDependencyCallback deps = RegisterDependencyCallback();
  InitializeControlKind(*this, deps, "BackendLib\\controls\\UFilterComboBox");
}

void TFilterComboBox::Assign(const TTableItem& source, bool copyUID) {
  TFilterSingleSelect::Assign(source, copyUID);
  // Another kind of filter has no such flag, and the current value then stays.
  if (const auto* combo = dynamic_cast<const TFilterComboBox*>(&source)) FShowClear = combo->FShowClear;
  // Comes last, so that the next initialization works from the settings just copied.
  DeInitialize("Assign from other filter");
}

// Lists each cached pointer of this class so that it can be invalidated. A pointer member added to
// the class belongs here as well, or it could outlive the item it points to.
std::vector<TCachedTableItemReferenceInvalidator> TFilterComboBox::GetCachedTableItemReferences() {
  std::vector<TCachedTableItemReferenceInvalidator> references = TFilterSingleSelect::GetCachedTableItemReferences();
  references.emplace_back(&FSelectedValueIndexes);
  references.emplace_back(&FEndUserState);
  return references;
}

void TFilterComboBox::tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) {
  TFilterSingleSelect::tofromXML(ToFrom, node);
  // The default equals the member's initial value, so a document without the key shows the clear
  // entry.
  ToFrom.tofromBool(node, FShowClear, "ShowClear", true);
}

TEndUserStateComboBox* TFilterComboBox::EndUserState(const TDependencyCallback& deps) const {
  return GetOrCreateEndUserState(*this, &FEndUserState, "ControlEndUserStateComboBox", deps);
}

TSelectedValueIndexesCombobox* TFilterComboBox::SelectedValueIndexes(const TDependencyCallback& deps) const {
  return GetOrCreateSelectedValueIndexes(*this, &FSelectedValueIndexes, "ControlSelectedValuesComboBox", deps);
}

TTableItemSelectedValueIndexes* TFilterComboBox::GetSelectedValueIndexes(const TDependencyCallback& deps) const {
  return SelectedValueIndexes(deps);
}

void TFilterComboBox::SetSelectedValue(const std::string& text, const TFormatSettings& settings) {
  EndUserState(NoDependencyTracking)->setEndUserState(ComboBoxStateFromValues({text}, *this, settings));
}

// The state stores text, not an index, so the index is turned into its standard text first; the
// unknown index stands for the clear entry.
void TFilterComboBox::SetSelectedValueIndex(TValueIndex valueIndex) {
  const std::string text = valueIndex == ControlUnknownValueIndex
                               ? std::string(ComboBoxAllText)
                               : ValueIndexToString(valueIndex, NoDependencyTracking);
  EndUserState(NoDependencyTracking)->setEndUserState(ComboBoxStateFromValues({text}, *this, StandardFormatSettings));
}

std::string TFilterComboBox::ReformatValue(const TFormatSettings& settings, const TDependencyCallback& deps) const {
  const std::string text = EndUserState(deps)->Text();
  // Compares addresses, not contents: a copy of the standard settings with equal values still goes
  // through the conversion below.
  if (&settings == &StandardFormatSettings) return text;
  // Without the clear entry this text gets no special treatment and is converted like any value.
  if (FShowClear && text == ComboBoxAllText) return text;
  if (!FValuesExpression.IsEmpty()) return text;
  if (const TTableItem* attribute = FindFilterAttribute()) {
    // The conversion works on a copy, so the stored text is intact for the warning and the
    // fallback.
    std::string converted = text;
    if (ConvertValueString(attribute->DataType(), converted, StandardFormatSettings, settings)) return converted;
  }
  Log("Warning: Failed to reformat filter " + std::string(ShortName()) + " value: '" + text + "'.");
  return text;
}

// Passing StandardFormatSettings itself takes the early return in ReformatValue, so this query
// neither converts nor logs a warning.
bool TFilterComboBox::HasAnySelectedValue(const TDependencyCallback& deps) const {
  const std::string text = ReformatValue(StandardFormatSettings, deps);
  return !text.empty() && text != ComboBoxAllText;
}

void TFilterComboBox::SetSelectionToDefault() { EndUserState(NoDependencyTracking)->SetSelectionToDefault(); }

bool TFilterComboBox::IsValueSelectable(const std::string& text, const TDependencyCallback& deps) const {
  if (FindFilterAttribute() == nullptr) return true;
  if (FindValueIndex(text, deps) != ControlUnknownValueIndex) return true;
  // Reached when no value has this text. The clear text is accepted here whether or not FShowClear
  // is set.
  return text == ComboBoxAllText;
}

void TFilterComboBox::SetFilterValue(const std::string& value) {
  const int32_t position = StrToInt32(value);
  // Position -1 means "clear" just while the list offers that entry; otherwise it is looked up
  // like any other position.
  if (position == -1 && FShowClear) {
    SetSelectedValueIndex(ControlUnknownValueIndex);
    LogSetFilterValue(*this, "<ALL>");
    return;
  }
  const TValueIndex valueIndex = ValueIndexAtPosition(position);
  SetSelectedValueIndex(valueIndex);
  // Logged after the selection is set, so a choice that raises an error leaves no entry.
  LogSetFilterValue(*this, ValueIndexToString(valueIndex, NoDependencyTracking));
}

// Sends the held text through setEndUserState again, so that it is checked against the values as
// they are now.
void TFilterComboBox::RevalidateEndUserState() {
  TEndUserStateComboBox* state = EndUserState(NoDependencyTracking);
  const std::string text = state->Text();
  state->setEndUserState(text);
}

TJSONObject TFilterComboBox::WriteJSON(const TDependencyCallback& deps) {
  TJSONObject json = TFilterSingleSelect::WriteJSON(deps);
  const auto count = static_cast<int32_t>(FValuesSet.size());
  json.Add("type", "combobox");
  // Three values and the clear entry give 4; 500 values give 10.
  json.Add("maxitems", std::min(count + (FShowClear ? 1 : 0), MaxVisibleItems));
  json.Add("showclear", FShowClear);
  json.AddObject("customallvalue", ApplicationStringToJSON(FCustomAllValue));

  const TValueIndex selectedIndex = SelectedValueIndexes(deps)->SelectedValueIndex();
  TJSONArray values;
  std::vector<TValueIndex> listed;
  int32_t selected = -1;
  for (int32_t j = 0; j < count; ++j) {
    const TValueIndex v = FValuesSet[static_cast<size_t>(j)];
    // Notes the position in the full FValuesSet, before the cut is applied; it is brought in line
    // with the shortened list further down.
    if (v == selectedIndex) selected = j;
    // Past the cut just the selected value is let through, so the viewer can still show the
    // current choice.
    if (j >= MaxListedValues && v != selectedIndex) continue;
    values.Add(ValueIndexToDisplayString(v, deps));
    listed.push_back(v);
  }
  json.AddArray("values", values);
  json.Add("showcolor", FColorValues);
  if (FColorValues) {
    if (TTableItem* attribute = GetFilterAttribute(deps)) {
      TTableItemUniqueValueColors* colors = attribute->GetUniqueValueColorsItem(deps);
      TJSONArray colorList;
      for (const TValueIndex v : FValuesSet) colorList.Add(RGBHex(colors->ValueColor(v)));
      json.AddArray("color", colorList);
    }
  }
  // A selected value at position 12000 was appended after the 10000 regular entries, so its place
  // in the sent list is 10000. Without a match the result stays -1.
  json.Add("selected", std::min(selected, MaxListedValues));

  const TDependencyCallback grayDeps = deps;
  const auto& visible = GetUniqueValuesVisible(grayDeps).AfterOtherFilters;
  TJSONArray filteredByOthers;
  // Walks the listed values rather than FValuesSet, so that each flag lines up with its entry in
  // "values".
  for (const TValueIndex v : listed) {
    // Four special indexes come first in the array, so value index 0 is in slot 4 and -1 in slot
    // 3. Widening before the addition avoids overflow, and an index below -4 wraps to a huge slot
    // that fails the size check.
    const auto slot = static_cast<uint64_t>(static_cast<int64_t>(v) + 4);
    // Despite the key's name, 1 means that the other filters still leave the value; an index
    // outside the array gives 0.
    filteredByOthers.Add(static_cast<int32_t>(slot < visible.size() && visible.data()[slot] != 0 ? 1 : 0));
  }
  json.AddArray("valuesfilteredbyothers", filteredByOthers);
  return json;
}

MODEL_TABLE_ITEM_ENTRY(TFilterComboBox)

}  // namespace DudizezAzevoz

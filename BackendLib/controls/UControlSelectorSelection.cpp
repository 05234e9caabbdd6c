#include "controls/UControlSelector.h"

#include "dashboards/UDashboard.h"
#include "json/UJSONBuilder.h"
#include "model/UDisplaySettings.h"

namespace DudizezAzevoz {

void TControlSelector::InitializeImpl() { SetComputedDisplaySettings(TDisplaySettings()); }

void TControlSelector::OverrideInitialized(int32_t) { CheckOverrideInitialized(); }

TTableItem* TControlSelector::GetCurrentAttribute() const { return nullptr; }

bool TControlSelector::IsAttributeSelectable(const TUID& uid) const {
  std::set<const TControlSelector*> asked;
  return IsAttributeSelectable(uid, asked);
}

bool TControlSelector::IsAttributeSelectable(const TUID&, std::set<const TControlSelector*>&) const { return false; }

std::vector<TUID> TControlSelector::GetSelectedAttributeUIDsFor(const TTableItem&) const { return {}; }

std::vector<std::string> TControlSelector::GetSelectedLabels() const { return {}; }

void TControlSelector::SetSelectedAttributes(const std::vector<TUID>&) {}

TJSONObject TControlSelector::MoreValueNodeJSON(const TSelectorAttributeEntry&) const { return TJSONObject(); }

TTableItem* TControlSelector::MatchItemInTable(TTableItem* item, TBaseOptions options) {
  return TWithOutput::MatchItemInTable(item, options);
}

TTableItem* TControlSelector::ResolveForTable(TBaseOptions, const TTable*) { return this; }

int32_t TControlSelector::UniqueValueCount() const {
  const TTableItem* current = GetCurrentAttribute();
  return current != nullptr ? current->UniqueValueCount() : 0;
}

int32_t TControlSelector::ValueIndexOfRecord(int32_t record) const {
  const TTableItem* current = GetCurrentAttribute();
  return current != nullptr ? current->ValueIndexOfRecord(record) : 0;
}

std::vector<TValueIndex> TControlSelector::UniqueValueOfDataRecords() const {
  return TWithOutput::UniqueValueOfDataRecords();
}

std::string TControlSelector::ValueStringOfRecord(int32_t record) const {
  const TTableItem* current = GetCurrentAttribute();
  return current != nullptr ? current->ValueStringOfRecord(record) : std::string();
}

std::string TControlSelector::ValueToString(TValueIndex valueIndex, const TFormatSettings& settings) const {
  const TTableItem* current = GetCurrentAttribute();
  return current != nullptr ? current->ValueToString(valueIndex, settings) : std::string();
}

std::string TControlSelector::ValueToDisplayString(TValueIndex valueIndex, const TDisplaySettings& settings) const {
  const TTableItem* current = GetCurrentAttribute();
  return current != nullptr ? current->ValueToDisplayString(valueIndex, settings) : std::string();
}

double TControlSelector::NumericValueOfRecord(int32_t record) const {
  const TTableItem* current = GetCurrentAttribute();
  return current != nullptr ? current->NumericValueOfRecord(record) : 0;
}

double TControlSelector::NumericValue(TValueIndex valueIndex) const {
  const TTableItem* current = GetCurrentAttribute();
  return current != nullptr ? current->NumericValue(valueIndex) : 0;
}

TValueIndex TControlSelector::StringToValueIndex(const std::string& text, int32_t mode) const {
  const TTableItem* current = GetCurrentAttribute();
  return current != nullptr ? current->StringToValueIndex(text, mode) : ControlErrorValueIndex;
}

TValueIndex TControlSelector::StringToValueIndexExact(const std::string& text) const {
  const TTableItem* current = GetCurrentAttribute();
  return current != nullptr ? current->StringToValueIndexExact(text) : ControlErrorValueIndex;
}

TAttributeDataType TControlSelector::DataType() const {
  const TTableItem* current = GetCurrentAttribute();
  return current != nullptr ? current->DataType() : TWithOutput::DataType();
}

TTableItemUniqueValueColors* TControlSelector::GetUniqueValueColorsItem(const TDependencyCallback& callback) {
  TTableItem* current = GetCurrentAttribute();
  return current != nullptr ? current->GetUniqueValueColorsItem(callback) : nullptr;
}

TTableItemSortOrder* TControlSelector::GetSortOrderItem(const TDependencyCallback& callback) {
  TTableItem* current = GetCurrentAttribute();
  return current != nullptr ? current->GetSortOrderItem(callback) : nullptr;
}

bool TControlSelector::HasPictures() {
  TTableItem* current = GetCurrentAttribute();
  return current != nullptr && current->HasPictures();
}

double TControlSelector::MinValue() const {
  const TTableItem* current = GetCurrentAttribute();
  return current != nullptr ? current->MinValue() : 0;
}

double TControlSelector::MaxValue() const {
  const TTableItem* current = GetCurrentAttribute();
  return current != nullptr ? current->MaxValue() : 0;
}

int32_t TControlSelector::CalcColumnWidth(int32_t fontSize, bool nameAsHeader, int32_t extraWidth) {
  TTableItem* current = GetCurrentAttribute();
  return current != nullptr ? current->CalcColumnWidth(fontSize, nameAsHeader, extraWidth)
                            : TWithOutput::CalcColumnWidth(fontSize, nameAsHeader, extraWidth);
}

void TControlSelector::PropagateToLinkedFilters() {}

void TControlSelector::SetSelectedValue(const std::string& text) { SetSelectedValues({text}, TFormatSettings()); }

void TControlSelector::SetSelectedValues(const std::vector<std::string>&, const TFormatSettings&) {}

bool TControlSelector::HasAnySelectedValue(const TDependencyCallback&) const { return false; }

std::vector<std::string> TControlSelector::GetSelectedValueTexts(const TFormatSettings&,
                                                                 const TDependencyCallback&) const {
  return {};
}

std::vector<std::string> TControlSelector::GetSelectedValueDisplayTexts(const TDependencyCallback&) { return {}; }

bool TControlSelector::IsValueSelectable(const std::string&, const TDependencyCallback&) const { return false; }

void TControlSelector::SetFilterValue(const std::string&) {}

TJSONObject TControlSelector::WriteJSON(const TDependencyCallback& deps) { return TWithOutput::WriteJSON(deps); }

void TControlSelector::RevalidateEndUserState() {}

bool TControlSelector::HasNoExplicitState() { return false; }

bool IsDuplicableOnDashboard(const TTableItemControl*, const TDashboard*, const TDependencyCallback&) { return false; }

}  // namespace DudizezAzevoz

#include "controls/UFilterShowMultiple.h"

#include "controls/UUserFilterSettings.h"
#include "json/UJSONBuilder.h"
#include "storage/document/UStreamLoadSave.h"

namespace DudizezAzevoz {

void TAvailableValuesShowMultiple::TOutput::tofromStream(const TLoadSave& ToFrom, TStream& stream) {
  tofromArray(ToFrom, stream, ValueIndexes);
}

TAvailableValuesShowMultiple::TAvailableValuesShowMultiple(TTable* table) : TWithOutput(table) {}

void TAvailableValuesShowMultiple::InitializeImpl() {}

TFilterShowMultiple::TFilterShowMultiple(TTable* table, TExprScalarList scalarOrList)
    : TFilterGrayValues(table, scalarOrList.ToInt()) {}

bool TFilterShowMultiple::HasDeterministicOutputHash() const {
  return TFilterGrayValues::HasDeterministicOutputHash() && !FColorValues;
}

void TFilterShowMultiple::Assign(const TTableItem& source, bool copyUID) { TFilterGrayValues::Assign(source, copyUID); }

void TFilterShowMultiple::AssignProperties(const TTableItem& source) { TFilterGrayValues::AssignProperties(source); }

std::vector<TCachedTableItemReferenceInvalidator> TFilterShowMultiple::GetCachedTableItemReferences() {
  std::vector<TCachedTableItemReferenceInvalidator> references = TFilterGrayValues::GetCachedTableItemReferences();
  references.emplace_back(&FAvailableValuesShowMultiple);
  return references;
}

void TFilterShowMultiple::tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) {
  TFilterGrayValues::tofromXML(ToFrom, node);
}

std::string TFilterShowMultiple::DisplayName() const { return TFilterGrayValues::DisplayName(); }

bool TFilterShowMultiple::IsValueIndexShown(TValueIndex valueIndex) const {
  return IsValueIndexShown(valueIndex, NoDependencyTracking);
}

bool TFilterShowMultiple::IsValueIndexShown(TValueIndex, const TDependencyCallback&) const { return true; }

TUserFilterSettings TFilterShowMultiple::GetUserFilterSettings() const {
  TUserFilterSettings settings = TFilterGrayValues::GetUserFilterSettings();
  settings.ReadOnly = FReadOnly;
  return settings;
}

TJSONObject TFilterShowMultiple::WriteJSON(const TDependencyCallback& deps) { return TFilterGrayValues::WriteJSON(deps); }

void TFilterShowMultiple::UpdateValuesSet() {}

TValueIndex TFilterShowMultiple::ValueIndexAtPosition(int64_t position) const {
  if (position < 0 || position >= static_cast<int64_t>(FValuesSet.size())) return ControlEmptyValueIndex;
  return FValuesSet[static_cast<size_t>(position)];
}

TAvailableValuesShowMultiple* TFilterShowMultiple::GetAvailableValuesShowMultiple(const TDependencyCallback&) {
  return FAvailableValuesShowMultiple;
}

std::vector<std::string> TFilterShowMultiple::HandleValueArrayFromClient(const std::string&,
                                                                         const TDependencyCallback&) {
  return {};
}

std::string TFilterShowMultiple::SearchValuesJSON(const std::string&) { return "[]"; }

TFilterShowMultiple* TSelectedValueIndexesShowMultiple::GetShowMultipleControl(const TDependencyCallback&) {
  return nullptr;
}

}  // namespace DudizezAzevoz

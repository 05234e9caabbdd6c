#include "model/UDashboardItemSettings.h"

#include "UAssert.h"
#include "UStreams.h"
#include "storage/document/UStreamLoadSave.h"

#include <cstdint>
#include <set>
#include <vector>

namespace DudizezAzevoz {

namespace {

TExpressionStringSettings RootFilterSettings() {
  return {eslScalar, ertBoolean,
          TKivAvailableScopesSet{ssAllRecords, ssTreeComplete, ssScope, ssViewExpressions, ssIsFirstUnique}, genHTML};
}

TExpressionStringSettings NumPeriodPreviousSettings() {
  return {eslScalar, ertInteger, TKivAvailableScopesSet{ssAllRecords}, genHTML};
}

// A count, then the UIDs; loading replaces the list with references that have no names.
void tofromStreamControlList(const TLoadSave& ToFrom, TStream& stream, std::vector<TControlRef>& list) {
  int32_t count = static_cast<int32_t>(list.size());
  ToFrom.tofromBinary32(stream, count);
  if (ToFrom.isSaving()) {
    for (auto& ref : list) ToFrom.tofromBinaryUID(stream, ref.UID);
    return;
  }
  if (count < 0) throw lu::exception("Invalid list length: " + std::to_string(count));
  std::vector<TControlRef> loaded;
  // Each entry takes at least its length field, so a damaged count runs out of stream before memory.
  for (int32_t i = 0; i < count; ++i) {
    TControlRef ref;
    ToFrom.tofromBinaryUID(stream, ref.UID);
    loaded.push_back(std::move(ref));
  }
  list = std::move(loaded);
}

bool SameUIDs(const std::vector<TControlRef>& a, const std::vector<TControlRef>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].UID != b[i].UID) return false;
  }
  return true;
}

}  // namespace

TDashboardItemSettings::TDashboardItemSettings() : RootFilter(RootFilterSettings(), "") {}

void TDashboardItemSettings::tofromStream(const TLoadSave& ToFrom, TStream& stream) {
  ToFrom.tofromBinaryUID(stream, TableName.UID);
  tofromStreamControlList(ToFrom, stream, ActiveFiltersList);
  ToFrom.tofromBinary8(stream, AllowUserFilters);
  ToFrom.tofromBinaryString(stream, RootFilter.Text());
  ToFrom.tofromBinaryUID(stream, AlwaysShowComplete.UID);
  tofromStreamControlList(ToFrom, stream, UserFiltersList);
  if (ToFrom.isLoading()) {
    TableName.Name.clear();
    AlwaysShowComplete.Name.clear();
  }
}

TExpressionString TDashboardItemSettings::GetNumPeriodPreviousExpression() const {
  return TExpressionString(NumPeriodPreviousSettings(), "");
}

TPeriodFilterPrevious TDashboardItemSettings::GetPeriodPreviousType() const { return pfpNone; }

void TDashboardItemSettings::tofromXML(TLoadSave ToFrom, const TBXMLNodePtr& node) {
  ToFrom.tofromTableRefNode(node, TableName, "TableName");
  ToFrom.tofromUIDNameList(node, ActiveFiltersList, "ActiveFiltersList");
  ToFrom.tofromBool(node, AllowUserFilters, "AllowUserFilters", true);
  ToFrom.tofromExpressionString(node, RootFilter, "RootFilter", "");
  ToFrom.tofromAttributeRefNode(node, AlwaysShowComplete, "AlwaysShowComplete");
  ToFrom.tofromUIDNameList(node, UserFiltersList, "UserFiltersList");
}

void TDashboardItemSettings::Assign(const TDashboardItemSettings& source) {
  if (&source == this) return;
  TableName = source.TableName;
  ActiveFiltersList = source.ActiveFiltersList;
  AllowUserFilters = source.AllowUserFilters;
  RootFilter = source.RootFilter;
  AlwaysShowComplete = source.AlwaysShowComplete;
  UserFiltersList = source.UserFiltersList;
}

TDashboardItemDifferencesSet TDashboardItemSettings::GetDifferences(const TDashboardItemSettings& other) const {
  TDashboardItemDifferencesSet result;
  // Another table is another tree; everything else here changes which records are shown.
  if (TableName.UID != other.TableName.UID) {
    result.Include(diTree);
    result.Include(diRecords);
  }
  if (!SameUIDs(ActiveFiltersList, other.ActiveFiltersList) || !SameUIDs(UserFiltersList, other.UserFiltersList) ||
      AllowUserFilters != other.AllowUserFilters || RootFilter.Text() != other.RootFilter.Text() ||
      AlwaysShowComplete.UID != other.AlwaysShowComplete.UID) {
    result.Include(diRecords);
  }
  return result;
}

TDashboardItemSettingsWithPreviousPeriods::TDashboardItemSettingsWithPreviousPeriods()
    : NumPeriodPreviousExpression(NumPeriodPreviousSettings(), "10") {}

TExpressionString TDashboardItemSettingsWithPreviousPeriods::GetNumPeriodPreviousExpression() const {
  return NumPeriodPreviousExpression;
}

TPeriodFilterPrevious TDashboardItemSettingsWithPreviousPeriods::GetPeriodPreviousType() const {
  return PeriodPreviousType;
}

void TDashboardItemSettingsWithPreviousPeriods::tofromXML(TLoadSave ToFrom, const TBXMLNodePtr& node) {
  TDashboardItemSettings::tofromXML(ToFrom, node);
  ToFrom.tofromEnum(node, PeriodPreviousType, "PeriodPreviousType", TPeriodFilterPrevious(pfpNone));
  ToFrom.tofromExpressionString(node, NumPeriodPreviousExpression, "NumPeriodPrevious", "");
}

void TDashboardItemSettingsWithPreviousPeriods::Assign(const TDashboardItemSettings& source) {
  TDashboardItemSettings::Assign(source);
  AssignPreviousPeriods(source);
}

void TDashboardItemSettingsWithPreviousPeriods::AssignPreviousPeriods(const TDashboardItemSettings& source) {
  const auto* periods = dynamic_cast<const TDashboardItemSettingsWithPreviousPeriods*>(&source);
  if (periods == nullptr || periods == this) return;
  PeriodPreviousType = periods->PeriodPreviousType;
  NumPeriodPreviousExpression = periods->NumPeriodPreviousExpression;
}

TDashboardItemDifferencesSet TDashboardItemSettingsWithPreviousPeriods::GetDifferences(
    const TDashboardItemSettings& other) const {
  TDashboardItemDifferencesSet result = TDashboardItemSettings::GetDifferences(other);
  if (GetPeriodPreviousType() != other.GetPeriodPreviousType() ||
      GetNumPeriodPreviousExpression().Text() != other.GetNumPeriodPreviousExpression().Text()) {
    result.Include(diRecords);
  }
  return result;
}

std::vector<TControlRef> TDashboardItemSettings::GetActiveFilters(TFilterBySelectionFilters filterBySelectionFilters,
                                                                  const std::vector<TControlRef>& selectionFilters) const {
  std::vector<TControlRef> result;
  std::set<TUID> seen;
  const auto add = [&](const std::vector<TControlRef>& list) {
    for (const TControlRef& ref : list)
      if (seen.insert(ref.UID).second) result.push_back(ref);
  };
  add(ActiveFiltersList);
  if (AllowUserFilters) add(UserFiltersList);
  if (filterBySelectionFilters == fsfFilteredBySelectionFilters) add(selectionFilters);
  return result;
}

}  // namespace DudizezAzevoz

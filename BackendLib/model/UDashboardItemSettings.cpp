#include "model/UDashboardItemSettings.h"

#include "UAssert.h"
#include "UStreams.h"
#include "model/ULoadSaveContext.h"
#include "storage/document/UBXMLContainer.h"
#include "storage/document/UStreamLoadSave.h"

#include <cstdint>
#include <set>
#include <vector>

namespace DudizezAzevoz {

namespace {

// Without HTML: a filter and a count are no display texts. Holders with other settings (a view's layout,
// a native chart's period count) hand over their text.
TExpressionStringSettings RootFilterSettings() {
  return {eslScalar, ertBoolean,
          TKivAvailableScopesSet{ssAllRecords, ssTreeComplete, ssScope, ssViewExpressions, ssIsFirstUnique},
          genNoHTML};
}

TExpressionStringSettings NumPeriodPreviousSettings() {
  return {eslScalar, ertInteger, TKivAvailableScopesSet{ssAllRecords}, genNoHTML};
}

// The least room one list entry takes in the stream: the length field of its UID text.
constexpr int64_t MinStreamedUIDSize = 4;

// A count, then the UIDs; loading replaces the list with references that have no names.
void tofromStreamControlList(const TLoadSave& ToFrom, TStream& stream, std::vector<TControlRef>& list) {
  int32_t count = static_cast<int32_t>(list.size());
  ToFrom.tofromBinary32(stream, count);
  if (ToFrom.isSaving()) {
    for (auto& ref : list) ToFrom.tofromBinaryUID(stream, ref.UID);
    return;
  }
  // A damaged count is refused before any entry is made, so it never sizes an allocation.
  if (count < 0 || count > (stream.GetSize() - stream.Position()) / MinStreamedUIDSize)
    throw lu::exception("Invalid list length: " + std::to_string(count));
  std::vector<TControlRef> loaded;
  loaded.reserve(static_cast<size_t>(count));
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
  tofromStreamControlList(ToFrom, stream, ActiveFiltersList);
  tofromStreamControlList(ToFrom, stream, UserFiltersList);
  ToFrom.tofromBinaryString(stream, RootFilter.Text());
  ToFrom.tofromBinaryUID(stream, TableName.UID);
  if (ToFrom.isLoading()) TableName.Name.clear();
  ToFrom.tofromBinaryUID(stream, AlwaysShowComplete.UID);
  if (ToFrom.isLoading()) AlwaysShowComplete.Name.clear();
  ToFrom.tofromBinary8(stream, AllowUserFilters);
}

TExpressionString TDashboardItemSettings::GetNumPeriodPreviousExpression() const {
  return TExpressionString(NumPeriodPreviousSettings(), "");
}

TPeriodFilterPrevious TDashboardItemSettings::GetPeriodPreviousType() const { return pfpNone; }

TPeriodFilterPrevious TDashboardItemSettings::GetPeriodPreviousType(const TTable&, const TDependencyCallback&) const {
  return GetPeriodPreviousType();
}

void TDashboardItemSettings::tofromXML(TLoadSave ToFrom, const TBXMLNodePtr& node) {
  ToFrom.SetContextTable(TableName.UID);
  ToFrom.tofromTableRefNode(node, TableName, "TableName");
  ToFrom.tofromUIDNameList(node, ActiveFiltersList, "ActiveFiltersList");
  const bool allowedBefore = AllowUserFilters;
  ToFrom.tofromBool(node, AllowUserFilters, "AllowUserFilters", true);
  // A decision taken with the rule that user filters always filter the item: once the item no longer
  // offers them the end user can neither see nor remove them, so turning the switch off empties them,
  // as the next rebuild of the lists would.
  if (ToFrom.isLoading() && allowedBefore && !AllowUserFilters) UserFiltersList.clear();
  ToFrom.tofromExpressionString(node, RootFilter, "RootFilter", "");
  ToFrom.tofromAttributeRefNode(node, AlwaysShowComplete, "AlwaysShowComplete");
  if (StoresUserFilters(ToFrom)) ToFrom.tofromUIDNameList(node, UserFiltersList, "UserFiltersList");
}

// End users' filters belong to a session; only a pass that lists references sees them.
bool TDashboardItemSettings::StoresUserFilters(const TLoadSave& ToFrom) const {
  return ToFrom.Context() != nullptr && ToFrom.Context()->Kind == rtListUsed;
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
  // Another root filter or table also changes the constraints of a whole process graph.
  if (RootFilter.Text() != other.RootFilter.Text() || TableName.UID != other.TableName.UID) {
    result.Include(diRecords);
    result.Include(diOverallGraphConstraints);
  }
  if (!SameUIDs(ActiveFiltersList, other.ActiveFiltersList) || !SameUIDs(UserFiltersList, other.UserFiltersList) ||
      AlwaysShowComplete.UID != other.AlwaysShowComplete.UID || AllowUserFilters != other.AllowUserFilters ||
      // Compared without a table: a chart's answer for a table looks its X axis up in it and needs one,
      // so asking it with none would fail every comparison of a chart's settings.
      GetPeriodPreviousType() != other.GetPeriodPreviousType() ||
      GetNumPeriodPreviousExpression().Text() != other.GetNumPeriodPreviousExpression().Text())
    result.Include(diRecords);
  return result;
}

TDashboardItemSettingsWithPreviousPeriods::TDashboardItemSettingsWithPreviousPeriods()
    : NumPeriodPreviousExpression(NumPeriodPreviousSettings(), "10") {}

void TDashboardItemSettingsWithPreviousPeriods::tofromStream(const TLoadSave& ToFrom, TStream& stream) {
  TDashboardItemSettings::tofromStream(ToFrom, stream);
  int32_t type = PeriodPreviousType.ToInt();
  ToFrom.tofromBinary32(stream, type);
  // Compared unsigned, so a negative value is out of range too.
  if (static_cast<uint32_t>(type) >= static_cast<uint32_t>(TPeriodFilterPrevious::Count))
    throw lu::exception("Invalid enum value: " + std::to_string(type));
  PeriodPreviousType = static_cast<TPeriodFilterPreviousDef>(type);
  ToFrom.tofromBinaryString(stream, NumPeriodPreviousExpression.Text());
}

TExpressionString TDashboardItemSettingsWithPreviousPeriods::GetNumPeriodPreviousExpression() const {
  return NumPeriodPreviousExpression;
}

TPeriodFilterPrevious TDashboardItemSettingsWithPreviousPeriods::GetPeriodPreviousType() const {
  return PeriodPreviousType;
}

void TDashboardItemSettingsWithPreviousPeriods::tofromXML(TLoadSave ToFrom, const TBXMLNodePtr& node) {
  TDashboardItemSettings::tofromXML(ToFrom, node);
  ToFrom.tofromEnum(node, PeriodPreviousType, "PeriodPreviousType", TPeriodFilterPrevious(pfpNone));
  ToFrom.tofromExpressionString(node, NumPeriodPreviousExpression, "NumPeriodPrevious", "10");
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

std::unique_ptr<TDashboardItemSettingsWithPreviousPeriods> TDashboardItemSettingsWithPreviousPeriods::Clone() const {
  const TBXMLDocumentPtr document = NewBXMLDocument();
  const TBXMLNodePtr root = document->DocumentElementByName("LumoraProjectFile");
  // tofromXML serves both directions and so is not const: a copy is saved instead.
  TDashboardItemSettingsWithPreviousPeriods saved(*this);
  saved.tofromXML(WriteVersionInfo(*document, lseSaveXML), root);
  TLoadSave load(lseLoadXML, TVersionSet(), TVersionSet());
  load.FromVersionInfo(*document);
  auto clone = std::make_unique<TDashboardItemSettingsWithPreviousPeriods>();
  clone->tofromXML(load, root);
  return clone;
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
  add(UserFiltersList);
  if (filterBySelectionFilters == fsfFilteredBySelectionFilters) add(selectionFilters);
  return result;
}

}  // namespace DudizezAzevoz

#include "tableitems/charts/UTableItemNativeChartValues.h"

#include "UAssert.h"
#include "controls/UTableItemPropagatedSelectedRecords.h"
#include "lu/exception.h"
#include "service/UProfileTiming.h"
#include "storage/UInitializeError.h"
#include "storage/document/UFormatVersions.h"
#include "storage/document/UStreamLoadSave.h"
#include "tables/UTable.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

namespace DudizezAzevoz {

namespace {

TExpressionStringSettings NumPeriodPreviousSettings() {
  return {eslScalar, ertInteger, TKivAvailableScopesSet{ssAllRecords}, genHTML};
}

// An enumeration as its 32-bit number; a stored number beyond the last value is refused.
template <class E>
void tofromEnum32(const TLoadSave& ls, TStream& stream, E& value, int32_t last) {
  int32_t number = value.ToInt();
  ls.tofromBinary32(stream, number);
  if (number < 0 || number > last) throw lu::exception("Invalid enum value: " + std::to_string(number));
  value = E::FromInt(number);
}

// A JSON object text as the stream holds it: whether it was closed, then its text.
void tofromJSONText(const TLoadSave& ls, TStream& stream, std::string& text) {
  uint8_t finished = 0;
  ls.tofromBinary8(stream, finished);
  ls.tofromBinaryString(stream, text);
}

// A list this output never holds: its count, which must stay 0.
void tofromEmptyList(const TLoadSave& ls, TStream& stream, const char* what) {
  int32_t count = 0;
  ls.tofromBinary32(stream, count);
  if (count != 0) throw TLoadAttrCacheException(std::string("Cached chart ") + what + " cannot be read");
}

void tofromUIDOnly(const TLoadSave& ls, TStream& stream, TTableItemRef& ref) {
  ls.tofromBinaryUID(stream, ref.UID);
  if (ls.isLoading()) ref.Name.clear();
}

}  // namespace

TDashboardItemExpressionSettings::TDashboardItemExpressionSettings()
    : NumPeriodPrevious(NumPeriodPreviousSettings(), "") {}

void TDashboardItemExpressionSettings::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  ToFrom.tofromUIDNameList(node, ActiveFilterList, "ActiveFilterList");
  ToFrom.tofromUIDNameList(node, UserFiltersList, "UserFiltersList");
  ToFrom.tofromEnum(node, PeriodPreviousType, "PeriodPreviousType", TPeriodFilterPrevious(pfpNone));
  ToFrom.tofromExpressionString(node, NumPeriodPrevious, "NumPeriodPrevious", "");
}

void TTableItemNativeChartValues::TSettings::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  // Older records hold requests without levels.
  if (ToFrom.isLoading() && ToFrom.excludesMinor(MinorNativeChartKindsCache)) throw TLoadAttrCacheException("Cache too old");
  ToFrom.tofromAttributeRefNode(node, VisibleData, "VisibleData");
  ToFrom.tofromDashboardItemRef(node->GetOrAddChild("ChartUid", lutKeyValueList), ChartUid, "ChartUid");
  ChartSettings.tofromXML(ToFrom, node->GetOrAddChild("ChartSettings"));
  DashboardItemExpressionSettings.tofromXML(ToFrom, node->GetOrAddChild("DashboardItemExpressionSettings"));
}

void TTableItemNativeChartValues::TOutput::tofromStream(const TLoadSave& ls, TStream& stream) {
  ls.tofromBinary64(stream, MaxSize);
  ls.tofromBinary64(stream, MinSize);
  tofromUIDOnly(ls, stream, SizeMetric);
  tofromJSONText(ls, stream, MetricInfo);
  tofromEmptyList(ls, stream, "columns");
  tofromUIDOnly(ls, stream, StackedAttribute);
  tofromEmptyList(ls, stream, "rows");
  tofromJSONText(ls, stream, BinInfo);
  tofromUIDOnly(ls, stream, BinAttribute);
  ls.tofromBinaryStringSet(stream, Messages);
  tofromUIDOnly(ls, stream, VisibleData);
  tofromEnum32(ls, stream, ChartType, nctDistributionChart);
  tofromEnum32(ls, stream, Sorting.Direction, usdAscending);
  ls.tofromBinary32(stream, Sorting.ValueIndex);
  ls.tofromBinaryUID(stream, Sorting.SortItem);
  ls.tofromBinaryUID(stream, SingleColor.UID);
  ls.tofromBinary32(stream, SingleColor.Color);
  tofromEnum32(ls, stream, SingleColor.Type, cmLegacyOldApplication);
  if (ls.isLoading()) SingleColor.Name.clear();
}

TTableItemNativeChartValues* CreateChartValuesItem(TTable& table, const TDashboardItemRef& chartReference,
                                                   const TTableItem& visibleData,
                                                   const TNativeChartRenderSettings& renderSettings,
                                                   const TDashboardItemExpressionSettings& expressionSettings) {
  auto settings = std::make_unique<TTableItemNativeChartValues::TSettings>();
  settings->VisibleData.UID = visibleData.UID();
  settings->ChartUid = chartReference;
  settings->ChartSettings = renderSettings;
  settings->DashboardItemExpressionSettings = expressionSettings;
  return AddCacheableTemporaryItem<TTableItemNativeChartValues>(table, "chart values", taNativeChartValues, aaPrivate,
                                                                std::move(settings));
}

void TTableItemNativeChartValues::InitializeImpl() {
  SetComputedDisplaySettings(TDisplaySettings());
  const TDependencyCallback callback = RegisterDependencyCallback();
  TProfileTiming profile("Setup", "chart values", ptcDetailFilterData, UID());
  LU_ASSERT(Initializing());
  const TSettings& settings = TypedSettings();

  TOutput& output = *TypedEditableOutput();
  output = TOutput();
  output.VisibleData = settings.VisibleData;
  output.ChartType = settings.ChartSettings.ChartType;

  auto* visible = dynamic_cast<TTableItemPropagatedSelectedRecords*>(
      GetDependencyItem(settings.VisibleData.UID, loSearchCurrentTableOnly));
  if (visible == nullptr) throw std::runtime_error("native chart values require visible data");
  // A computation that was de-initialized while it ran gets one more try.
  visible->EnsureInitialized();
  if (!visible->Initialized()) visible->EnsureInitialized();
  if (!visible->FFatalErrors.empty()) throw InitializeError(visible->FFatalErrors);
  // Rows and cells over the request's levels are not computed yet: no columns, no rows, and the size
  // metric is not looked up.
}

}  // namespace DudizezAzevoz

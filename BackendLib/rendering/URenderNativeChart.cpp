/*
 * Writes a native chart's description as JSON and carries out the requests a user makes on the
 * chart. Render finds the computed values item through GetChartValues, points FilterItem at the
 * visible records and lets WriteChart fill the reply; a failure on that path is answered with an
 * error list instead. HandleRequest looks the task up in a table and calls the matching member,
 * which reads rows or changes the model and marks what has to be refreshed. Selecting and drilling
 * down check the request's value indexes against the attribute before using them.
 */
#include "rendering/URenderNativeChart.h"

#include "StringConvert.h"
#include "UAssert.h"
#include "controls/UControlSelector.h"
#include "controls/UEndUserStateSelector.h"
#include "controls/UFilterPeriod.h"
#include "controls/UTableItemControl.h"
#include "controls/UTableItemPropagatedSelectedRecords.h"
#include "controls/UUserFilterSettings.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemNativeChart.h"
#include "dashboards/UNavInfo.h"
#include "json/UJSONBuilder.h"
#include "json/UJSONRoutines.h"
#include "lu/exception.h"
#include "model/UDependencyCallback.h"
#include "model/UDisplaySettings.h"
#include "model/UModelEditor.h"
#include "model/UModelReader.h"
#include "model/UModelSession.h"
#include "model/UModelSettings.h"
#include "model/UModelRoles.h"
#include "service/UProfileTiming.h"
#include "service/UTaskTable.h"
#include "service/UTelemetry.h"
#include "storage/UInitializeError.h"
#include "storage/streams/UHashStream.h"
#include "tableitems/UTableItem.h"
#include "tableitems/charts/UTableItemNativeChartDataAndValues.h"
#include "tableitems/charts/UTableItemNativeChartValues.h"
#include "tableitems/system/UTableItemEndUserStateChartSorting.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {

namespace {

// The enumerator's name; a value the enumeration does not have is a broken invariant.
template <class E>
std::string CheckedEnumName(E value) {
  // Widened to a signed 64-bit number so that a negative value is caught as well. With three
  // enumerators 0, 1 and 2 pass, while -1 and 3 are reported.
  const auto index = static_cast<int64_t>(value);
  LU_ASSERT_REPORT(index >= 0 && index < enums::EnumCount<E>, "is_valid()", __LINE__, "");
  return enums::EnumName(value);
}

// The 16 digest bytes of a hash in digest order.
void AppendHashBytes(std::string& buffer, const THash128& hash) {
  // Low byte first within each word, whatever the machine's own byte order: a first word of 0x0102
  // contributes 02, 01 and then six zero bytes.
  for (const uint64_t word : {hash.FFirst, hash.FSecond})
    for (int32_t byte = 0; byte < 8; ++byte) buffer.push_back(static_cast<char>((word >> (8 * byte)) & 0xFF));
}

THash128 HashText(const std::string& text) { return HashBytes(text.data(), static_cast<int32_t>(text.size())); }

std::string HashAsUIDText(const THash128& hash) { return TUID(hash.FFirst, hash.FSecond).ToString(); }

// What a failed render answers instead of the chart.
void WriteRenderErrors(TJSONObject& json, const std::vector<std::string>& errors, const std::string& outputHash) {
  json.Add("outputHash", outputHash);
  json.Add("errors", errors);
}

// RRGGBBAA of an ARGB value.
std::string ColorText(uint32_t argb) {
  // Room for eight hex digits and the terminating null. The alpha byte moves from the front to the
  // end: 0x80FF4000 becomes FF400080.
  char text[9];
  std::snprintf(text, sizeof text, "%02X%02X%02X%02X", (argb >> 16) & 0xFFu, (argb >> 8) & 0xFFu, argb & 0xFFu,
                argb >> 24);
  return text;
}

TJSONArray RowToJSON(const TChartRow& row) {
  TJSONArray cells;
  for (const TCellValue& cell : row) cells.AddObject(CellValueToJSON(cell));
  return cells;
}

TJSONObject ColumnToJSON(const TNativeChartColumnInfo& column) {
  TJSONObject json;
  json.Add("name", column.Name)
      .AddObject("trName", ApplicationStringToJSON(column.TrName))
      .Add("dataType", column.DataType)
      .Add("valueIndex", column.ValueIndex)
      .Add("uid", column.UID.ToString())
      .Add("columnType", CheckedEnumName(column.ColumnType))
      .Add("isCellSelectable", column.IsCellSelectable)
      .Add("isColumnSelectable", column.IsColumnSelectable)
      .Add("drilldownSelector", column.DrilldownSelector.UID.ToString())
      .Add("sortDirection", CheckedEnumName(column.SortDirection))
      .AddObject("displaySettings", column.DisplaySettings.ToJSON())
      .Add("columnWidth", column.ColumnWidth);
  return json;
}

[[noreturn]] void ThrowNull() { throw lu::exception("Object is nullptr"); }

}  // namespace

std::string NativeChartTypeName(TNativeChartType type) { return CheckedEnumName(type); }

// The item must be initialized first, because the limit is its UniqueValueCount. With five unique
// values 0 to 4 pass, and 5 is refused unless it equals RestValueIndex. Negative indexes pass only
// from CircularReferenceValueIndex up to -1, or as RestValueIndex.
void CheckClientValueIndex(const TTableItem& item, int64_t valueIndex) {
  const bool value = valueIndex >= 0 && valueIndex < item.UniqueValueCount();
  const bool special = valueIndex >= CircularReferenceValueIndex && valueIndex < 0;
  if (!value && !special && valueIndex != RestValueIndex)
    throw lu::exception("Invalid value index: " + std::to_string(valueIndex));
}

TRenderNativeChartDashboardItem::TRenderNativeChartDashboardItem(TDashboardItemNativeChart& item, IModelReader* reader)
    : TRenderDashboardItem(TDashboardItemRef{item.UID(), std::string()}, &item.Settings, reader),
      FForDashboardItem(&item) {}

TRenderNativeChartDashboardItem::TRenderNativeChartDashboardItem(TTable* table) : TRenderDashboardItem(table) {}

TRenderNativeChartDashboardItem::~TRenderNativeChartDashboardItem() = default;

void TRenderNativeChartDashboardItem::InitializeImpl() {
  LU_ASSERT_REPORT(Table() && Table()->ModelReader(), "Table() && Table()->Application()", __LINE__, "");
  SetComputedDisplaySettings(Table()->ModelSettings()->ApplicationDisplaySettings().OverrideWith(DisplaySettings()));
}

// Saving writes nothing, and loading throws rather than leave a chart that seems restored but has
// no content.
void TRenderNativeChartDashboardItem::tofromAttrCache(const TLoadSave& ToFrom, TStream*) {
  if (ToFrom.isLoading()) throw TLoadAttrCacheException("Caching chart dashboard elements not implemented");
}

// The lookup covers the whole model, then narrows: an item of the chart's own table or of a global
// table is returned, one of another table gives null. The broken-reference UID skips that
// narrowing.
TTableItem* TRenderNativeChartDashboardItem::FindChartItem(const TUID& uid) const {
  TTableItem* item = ModelReader() ? ModelReader()->MultiDataSet().GetAttributeByUID(uid) : nullptr;
  if (!item || item->Table() == Table() || uid == TUID::BrokenReference()) return item;
  return item->Table() && item->Table()->IsGlobal() ? item : nullptr;
}

TTableItemNativeChartValues* TRenderNativeChartDashboardItem::GetChartValues() {
  return GetChartValues(DependencyCallback[diRecords]);
}

// Goes in two steps: the data-and-values item is found from the chart's settings, and its output
// names the values item. Each UID is reported to the callback before the item is used, so the
// first dependency is known even if initializing the output throws. Request handlers pass
// NoDependencyTracking; Render uses the overload that tracks.
TTableItemNativeChartValues* TRenderNativeChartDashboardItem::GetChartValues(const TDependencyCallback& callback) {
  LU_ASSERT(FForDashboardItem && Table());
  TTableItemNativeChartDataAndValues* data =
      GetNativeChartDataAndValuesItem(*Table(), TDashboardItemRef{FForDashboardItem->UID(), std::string()},
                                      FForDashboardItem->Settings);
  LU_ASSERT_REPORT(data != nullptr, "t", __LINE__, "Object is nullptr");
  callback(data->UID());
  const TUID valuesUID = data->TypedInitializedOutput()->NativeChartValues.UID;
  callback(valuesUID);
  return lu::assert_cast<TTableItemNativeChartValues>(FindChartItem(valuesUID));
}

void TRenderNativeChartDashboardItem::Render(TJSONObject& json, TDashboardItem* item) {
  LU_ASSERT_REPORT(item == FForDashboardItem, "DashboardItem == FForDashboardItem", __LINE__, "");
  // Taken before WriteNativeParams, so a failed render drops the native parameters and the
  // half-written members, leaving what the caller had put in plus the hash and the errors.
  const TJSONObject before = json;
  const std::unique_ptr<TProfileTiming> profile = item->StartRenderTiming();
  WriteNativeParams(json);
  // The chart reads its values item and the records item during the render.
  ResetExtraUsedAttributeOutputHashes = true;
  try {
    TTableItemNativeChartValues* values = GetChartValues();
    json.Add("outputHash", values->OutputHash().ToHex());
    // Initializes the output; the plain TypedOutput calls in the next line and in WriteChart rely
    // on it.
    values->TypedInitializedOutput();
    const TUID recordsUID = values->TypedOutput()->VisibleData.UID;
    DependencyCallback(recordsUID);
    auto* records = dynamic_cast<TTableItemPropagatedSelectedRecords*>(FindChartItem(recordsUID));
    LU_ASSERT_MSG(records != nullptr, "missing 'data cache' for native chart");
    // WriteChart takes hasData from this item, so it must be set to the chart's visible records
    // before the call.
    FilterItem.Set(records, CachedReferenceRegistry());
    profile->Next("Write result");
    WriteChart(json, *values);
  } catch (const InitializeError& error) {
    json = before;
    std::string hashes;
    std::vector<std::string> texts;
    for (const std::string& text : error.Messages()) {
      // Each message adds its own 16-byte hash, and the buffer is hashed again. Messages a and b
      // thus give 32 bytes, a single message ab only 16, so the split and the order of the
      // messages count in the outputHash.
      AppendHashBytes(hashes, HashText(text));
      texts.push_back(text);
    }
    WriteRenderErrors(json, texts, HashAsUIDText(HashBytes(hashes.data(), static_cast<int32_t>(hashes.size()))));
  } catch (const std::exception& error) {
    // The render of one item is a boundary: a failure of any kind, a broken invariant included, is
    // shown in the chart's place instead of failing the whole dashboard.
    json = before;
    WriteRenderErrors(json, {error.what()}, HashAsUIDText(HashText(error.what())));
  }
}

// Expects the values' output initialized and FilterItem set, as Render does. It may throw midway,
// since Render then puts the JSON back.
void TRenderNativeChartDashboardItem::WriteChart(TJSONObject& json, TTableItemNativeChartValues& values) {
  const TTableItemNativeChartValues::TOutput& output = *values.TypedOutput();
  const TModelRoles application = ModelRolesOf(this);
  TTable& table = *Table();
  const TDependencyCallback callback = DependencyCallback[diRecords];
  const TNativeChartSettingsBase& chart = FForDashboardItem->Settings.ChartSettings();

  TJSONArray columns;
  for (const TNativeChartColumnInfo& column : output.Columns) columns.AddObject(ColumnToJSON(column));
  json.AddArray("columns", columns);
  json.AddObject("binning", output.BinInfo);
  json.AddObject("metric", output.MetricInfo);
  json.Add("rowCount", static_cast<int64_t>(output.Rows.size()));
  json.Add("warnings", std::vector<std::string>(output.Messages.begin(), output.Messages.end()));
  const bool anySelection = !application.Session->GetSelectionFilters(callback).empty();
  // True when the session has selection filters but GetActiveSelectionFilters finds none for this
  // chart. With no selection at all it is false, and the second call is not made.
  json.Add("hasSelection",
           anySelection && application.Session->GetActiveSelectionFilters(FForDashboardItem, callback).empty());
  if (std::isfinite(output.MaxSize)) {
    json.Add("maxBarSize", output.MaxSize);
    json.Add("minBarSize", output.MinSize);
  } else {
    // JSON has no infinity or NaN, so null stands in for both sizes. MaxSize alone decides whether
    // the pair is written as numbers.
    json.AddRaw("maxBarSize", "null");
    json.AddRaw("minBarSize", "null");
  }
  if (!FilterItem->Initialized()) FilterItem->Initialize();
  // Checked before VisibleRecordCount is read. Thrown as an InitializeError, the text reaches
  // Render's first handler and becomes the chart's error.
  if (FilterItem->HasFatalErrors()) throw InitializeError(FilterItem->ErrorText());
  json.Add("hasData", FilterItem->VisibleRecordCount() > 0);
  json.AddObject("noDataMessage", ApplicationStringToJSON(application.Settings->SettingsNoTilesMessage()));
  // A missing axis leaves resolved null, the cast then yields null as well, and showLastPoint is
  // false. Other chart types get no such member.
  if (output.ChartType == nctHistoryChart) {
    TTableItem* axis = table.FindAttributeByUID(chart.XAxisAttribute.UID, loSearchCurrentTableAndGlobals);
    TTableItem* resolved = axis ? axis->ResolvedItem() : nullptr;
    json.Add("showLastPoint", dynamic_cast<TFilterPeriod*>(resolved) != nullptr);
  }
  // A lone row travels with the description, except in a bar chart. Otherwise the reply holds only
  // rowCount, and the rows are fetched in ranges through TaskGetData.
  if (output.ChartType != nctBarChart && output.Rows.size() == 1) json.AddArray("data", RowToJSON(output.Rows.front()));
  json.Add("color", ColorText(application.Settings->ResolveColor(output.SingleColor)));
  json.Add("multiplicity", CheckedEnumName(GetChartMultiplicity(chart, table, callback)));
  json.Add("chartType", NativeChartTypeName(chart.ChartType()));
  // The chart settings are const here, so a copy of the reference is handed on. If it resolves to
  // no attribute, isGridScaleVisible is true.
  TTableItemRef columnAttribute = chart.ColumnAttribute;
  json.Add("isGridScaleVisible", ResolveLevelAttributes(table, columnAttribute, callback, 0).empty());
}

// Activation comes before the task runs, so a request that throws afterwards still leaves the
// chart active.
TWebResponse TRenderNativeChartDashboardItem::HandleRequest(const TRequestParameters& params,
                                                           TRequestUpdateSet& updates, TTelemetry* telemetry) {
  LU_ASSERT(FForDashboardItem && ModelReader());
  const std::string task = RequestParameter(params, "task");
  using TMember =
      TWebResponse (TRenderNativeChartDashboardItem::*)(const TRequestParameters&, TRequestUpdateSet&, TTelemetry*);
  struct TTask {
    const char* Name;
    TMember Member;
    bool Activates;
  };
  // The .def file supplies the rows, one per NATIVE_CHART_TASK entry, and the macro ignores its
  // fourth argument. A new task needs an entry there and a member with the TMember signature.
  static const TTask tasks[] = {
#define NATIVE_CHART_TASK(name, member, activates, parameters) \
  {name, &TRenderNativeChartDashboardItem::member, activates},
#include "rendering/URenderNativeChartTasks.def"
  };
  const TTask* found = FindTaskRow(tasks, task);
  // A task of no row makes the chart active too before it is refused, as a click on the chart does.
  if (!found || found->Activates) NavInfoOf(*ModelReader()).SetActiveDashboardItem(FForDashboardItem->UID());
  if (!found) throw lu::exception("Unhandled native chart request:" + task);
  return (this->*found->Member)(params, updates, telemetry);
}

TWebResponse TRenderNativeChartDashboardItem::TaskDrilldown(const TRequestParameters& params,
                                                            TRequestUpdateSet& updates, TTelemetry* telemetry) {
  const int64_t valueIndex = StrToInt64(RequestParameter(params, "valueIndex"));
  const TUID selector = TUID::FromString(RequestParameter(params, "selector"));
  const TUID uid = TUID::FromString(RequestParameter(params, "uid"));
  DrilldownWithSelector(uid, selector, valueIndex, telemetry);
  updates.Include(ruNavigation);
  return TWebResponse(TJSONObject());
}

TWebResponse TRenderNativeChartDashboardItem::TaskSort(const TRequestParameters& params, TRequestUpdateSet& updates,
                                                       TTelemetry*) {
  // Taken from the computed output, so setEndUserState combines the clicked column with the
  // sorting the chart has now. The value index is handed on as text, not parsed here.
  const TEndUserChartSorting::TChartSortState current =
      GetChartValues(NoDependencyTracking)->TypedInitializedOutput()->Sorting;
  TEndUserChartSorting* sorting = GetEndUserChartSorting(TDashboardItemRef{FForDashboardItem->UID(), std::string()},
                                                         *lu::assert_not_null(ModelReader()), NoDependencyTracking);
  sorting->setEndUserState(current, TUID::FromString(RequestParameter(params, "uid")),
                           RequestParameter(params, "valueIndex"));
  updates.Include(ruNavigation);
  return TWebResponse(TJSONObject());
}

TWebResponse TRenderNativeChartDashboardItem::TaskDeselect(const TRequestParameters&, TRequestUpdateSet& updates,
                                                           TTelemetry*) {
  updates.Include(ruRerender);
  ModelEditor()->ClearUserFilters();
  return TWebResponse(std::string());
}

TWebResponse TRenderNativeChartDashboardItem::TaskShowOnly(const TRequestParameters&, TRequestUpdateSet& updates,
                                                           TTelemetry*) {
  updates.Include(ruAttributeList);
  updates.Include(ruRerender);
  // The chart selects through selection filters: showing only them makes them user filters.
  Table()->CopyControlSelections(false, true);
  return TWebResponse(std::string());
}

TWebResponse TRenderNativeChartDashboardItem::TaskSetType(const TRequestParameters& params, TRequestUpdateSet& updates,
                                                          TTelemetry*) {
  // Made before the old kind goes, so that an unknown name changes nothing.
  FForDashboardItem->Settings.SetChartSettings(
      NativeChartSettingsRegistry().CreateByTypeName(RequiredRequestParameter(params, "chartType")));
  // The whole settings object has been replaced by now; this method carries nothing over from the
  // old chart kind.
  updates.Include(ruSettings).Include(ruRerender);
  return TWebResponse(TJSONObject());
}

TWebResponse TRenderNativeChartDashboardItem::TaskGetData(const TRequestParameters& params, TRequestUpdateSet&,
                                                          TTelemetry*) {
  const int32_t start = StrToInt32(RequestParameter(params, "start"));
  int32_t count = StrToInt32(RequestParameter(params, "count"));
  const std::vector<TChartRow>& rows = GetChartValues(NoDependencyTracking)->TypedInitializedOutput()->Rows;
  // Unsigned, to match the casts below: with 10 rows a start of -1 becomes 4294967295 and is
  // refused, while a start of 10 passes and yields an empty list.
  const auto rowCount = static_cast<uint64_t>(rows.size());
  // Negative numbers count as large, so a negative start is out of bounds and a negative count reaches the end.
  if (static_cast<uint64_t>(static_cast<uint32_t>(start)) > rowCount)
    throw lu::exception("Requested range out of bounds.");
  // Added in 64 bits, so a start of 5 with the largest 32-bit count does not overflow.
  const int64_t end = static_cast<int64_t>(start) + count;
  // Clips to the rows there are: of 10 rows, start 8 and count 5 give end 13, so count becomes 2
  // and rows 8 and 9 are sent.
  if (end < 0 || static_cast<uint64_t>(end) >= rowCount) count = static_cast<int32_t>(rowCount) - start;
  TJSONArray list;
  for (int32_t row = start; row < start + count; ++row) list.AddArray(RowToJSON(rows[static_cast<size_t>(row)]));
  TJSONObject reply;
  reply.AddArray("rows", list);
  return TWebResponse(std::move(reply));
}

TWebResponse TRenderNativeChartDashboardItem::TaskSelect(const TRequestParameters& params, TRequestUpdateSet& updates,
                                                         TTelemetry*) {
  IModelEditor& application = *lu::assert_not_null(ModelEditor());
  // A selection starts over: the end user's filters go also when the request is then refused.
  application.ClearUserFilters();
  TTableItem* attribute =
      Table()->FindAttributeByUID(TUID::FromString(RequestParameter(params, "uid")), loSearchCurrentTableAndGlobals);
  if (!attribute) ThrowNull();
  // The indexes arrive as a JSON array of strings: ["3","7"] becomes 3 and 7.
  std::vector<int32_t> indexes;
  for (const std::string& text : ParseJSONStringArray(RequestParameter(params, "valueIndices")))
    indexes.push_back(StrToInt32(text));
  attribute->EnsureInitialized();
  // Every index is checked before the attribute's values are read for it.
  for (const int32_t index : indexes) CheckClientValueIndex(*attribute, index);
  TTableItemControl* control =
      application.CreateSelectionFilter(FForDashboardItem, attribute, indexes, NoDependencyTracking, false, false);
  updates.Include(ruNavigation);
  TJSONObject reply;
  // Without a control the reply is an empty object, not an error.
  if (control) reply.Add("selectionfilterid", control->UID().ToString());
  return TWebResponse(std::move(reply));
}

// Moves the selector from the clicked attribute to its drill-down attribute, then filters the
// dashboard by the clicked value. With a drill-down from country to city and France clicked, the
// selector changes to city and a read-only user filter holds country at France.
void TRenderNativeChartDashboardItem::DrilldownWithSelector(const TUID& uid, const TUID& selector, int64_t valueIndex,
                                                            TTelemetry* telemetry) {
  const TModelRoles application = ModelRolesOf(this);
  TTableItem* attribute = FindChartItem(uid);
  if (!attribute) ThrowNull();
  TTableItem* drilldown = attribute->DrilldownAttribute();
  if (!drilldown) ThrowNull();
  auto* control = dynamic_cast<TControlSelector*>(application.Reader->MultiDataSet().GetAttributeByUID(selector));
  if (!control) throw lu::exception("Cast failed");
  // The selector was looked up across the whole model and may belong to another table. Its entries
  // are compared by UID below, so both attributes are first resolved for that table.
  TTableItem* resolvedAttribute = attribute->ResolveForTable(0, control->Table());
  TTableItem* resolvedDrilldown = drilldown->ResolveForTable(0, control->Table());
  if (!resolvedAttribute || !resolvedDrilldown) ThrowNull();
  // The clicked index is checked before the selector changes: it must name a value of the attribute.
  attribute->EnsureInitialized();
  CheckClientValueIndex(*attribute, valueIndex);

  // Nothing is rolled back: a drill-down that fails from here on keeps the changed selector.
  std::vector<TUID> selected = control->GetSelectedAttributeUIDsFor(*control);
  // Replaced in place, so the others keep their position: [A, B, C] with A clicked and D as its
  // drill-down becomes [D, B, C]. If no entry matches, the same list is set again.
  for (TUID& entry : selected)
    if (entry == resolvedAttribute->UID()) entry = resolvedDrilldown->UID();
  control->SelectorEndUserState(NoDependencyTracking)->setEndUserState(selected, control->FAllowEmptySelection);

  TUserFilterSettings description(TTableItemRef{attribute->UID(), std::string()}, ufFiltered);
  description.ReadOnly = true;
  description.PreferRange = true;
  TDashboard* dashboard = FForDashboardItem->GetDashboard();
  if (!dashboard) ThrowNull();
  TTableItemControl* filter = application.Editor->AddUserFilterControl(description, 0, dashboard, NoDependencyTracking);
  if (!filter) ThrowNull();
  // The text is produced and handed over with the same StandardFormatSettings, so the
  // application's own number or date format has no say in it.
  filter->SetSelectedValues({attribute->ValueToString(static_cast<TValueIndex>(valueIndex), StandardFormatSettings)},
                            StandardFormatSettings);

  // TaskDrilldown passes on what HandleRequest was given, so a caller serving this task must
  // supply started telemetry.
  LU_ASSERT_REPORT(telemetry != nullptr, "FActiveTelemetryInformation.has_value()", __LINE__,
                   "Telemetry must have started");
  const auto describe = [](const TTableItem& item) {
    return TTelemetryAttribute{item.Name(), item.DisplayName(), item.UID().ToString()};
  };
  telemetry->DrilldownClick(NavInfoOf(*application.Reader).GetDashboardItemPath(FForDashboardItem->UID(), " - ", false),
                            FForDashboardItem->UID().ToString(), describe(*attribute), describe(*drilldown));
}

}  // namespace DudizezAzevoz

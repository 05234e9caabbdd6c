// The node-information records table: the chosen columns and widths of every table per user, and its
// sorted, restricted and paged rows.

#include "model/UNodeInfoColumns.h"

#include "StringConvert.h"
#include "application/document/UApplication.h"
#include "attributes/UAttribute.h"
#include "core/UCore.h"
#include "json/UJSONBuilder.h"
#include "json/UJSONRoutines.h"
#include "json/UParseJson.h"
#include "lu/exception.h"
#include "rendering/UHTMLwrite.h"
#include "rendering/URenderDashboardItem.h"
#include "service/UTaskTable.h"
#include "storage/UGroupedList.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/URecordSelection.h"
#include "tables/UTable.h"
#include "tableitems/system/UTableItemActiveDashboardItem.h"
#include "tableitems/system/UTableItemSortOrder.h"
#include "storage/arrays/UArrayOfValueIndexPacked.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <numeric>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace DudizezAzevoz {

namespace {

const char* const ColumnsCategory = "nodeinfo::columns";
const char* const ColumnWidthCategory = "nodeinfo::columnwidth";
const char* const EmptyListing = R"({"columns":[],"data":[],"total":0})";
constexpr std::string_view AttributePrefix = "attr_";
// The measuring of attribute columns: the web client's font size and the room beside the text.
constexpr int32_t ColumnFontSize = 14;
constexpr int32_t ColumnExtraWidth = 20;

TUID ParseUID(std::string_view text) {
  TUID uid;
  if (!TUID::TryFromString(text, uid)) throw lu::exception("Invalid UID.");
  return uid;
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool IsHidden(const TTableItem& item) { return item.Availability() == aaHidden; }

// The item that the text after "attr_" names, when it qualifies as a column of the table.
TTableItem* QualifyingAttribute(const TTable& table, std::string_view column) {
  return table.FindAttributeByUID(ParseUID(column.substr(AttributePrefix.size())), loSearchCurrentTableAndGlobals);
}

TTableItem* QualifyingAttributeOrFail(const TTable& table, std::string_view column) {
  TTableItem* item = QualifyingAttribute(table, column);
  if (!item) throw lu::exception("Attribute not found");
  return item;
}

int32_t MeasuredWidth(TTableItem& item) { return item.CalcColumnWidth(ColumnFontSize, false, ColumnExtraWidth); }

// The text of one value of the page; the empty value shows as nothing. A global table's one record
// stands for every record of the listed table.
std::string ValueText(const TTableItem& item, int32_t record, const TFormatSettings& format) {
  const bool global = item.Table() && item.Table()->IsGlobal();
  const int32_t index = item.ValueIndexOfRecord(global ? 0 : record);
  return index == -2 ? std::string() : item.ValueToString(index, format);
}

// The text of a member that must be there and not empty.
std::string RequiredMember(const rapidjson::Value& object, const char* name, const char* message) {
  const auto it = object.FindMember(name);
  std::string text = it == object.MemberEnd() ? std::string() : JSONValueToString(it->value);
  if (text.empty()) throw lu::exception(message);
  return text;
}

void RemoveColumn(TNodeInfoColumns::TColumnList& list, const TUID& uid) {
  std::erase_if(list, [&](const auto& entry) { return entry.first == uid; });
}

// The page's bounds in the list: [first, first + size). A start below 0 is refused; a count below 0,
// or a start at or past the end, gives no row.
std::pair<size_t, size_t> PageBounds(size_t total, const std::string& startText, const std::string& countText) {
  const int64_t start = StrToInt64(startText);
  const int64_t count = StrToInt64(countText);
  if (start < 0) throw lu::exception("Invalid page.");
  if (count <= 0 || static_cast<uint64_t>(start) >= total) return {0, 0};
  const auto first = static_cast<size_t>(start);
  return {first, static_cast<size_t>(std::min<uint64_t>(total - first, static_cast<uint64_t>(count)))};
}

// Offers the value index of every record of the item's table, in record order, run by run to the
// visitor (first record, indexes, count), which answers whether it wants more. An attribute hands out
// its packed indexes in runs, so that no list of every record is made.
template <typename Visit>
void VisitValueIndexRuns(const TTableItem& item, Visit&& visit) {
  const auto* attribute = dynamic_cast<const TAttribute*>(&item);
  if (!attribute) {
    const std::vector<TValueIndex> all = item.UniqueValueOfDataRecords();
    visit(0, all.data(), all.size());
    return;
  }
  constexpr int32_t RunLength = 8192;
  const int32_t records = std::max(item.Table()->DataCount(), 0);
  TValueIndex run[RunLength];
  for (int32_t first = 0; first < records; first += RunLength) {
    const int32_t count = std::min(RunLength, records - first);
    attribute->ValueIndexesOfRun(first, count, run);
    if (!visit(first, run, static_cast<size_t>(count))) return;
  }
}

// The records at ascending positions [low, high] of the item's record order (RecordsInSortOrder:
// by the sort position of the value, record order within one), without ordering every record: the
// records are counted per sort position, and only those of the positions that the range reaches are
// collected, until the range is full.
std::vector<int32_t> SortedRange(TTableItem& item, size_t low, size_t high) {
  item.EnsureInitialized();
  TTableItemSortOrder* order = item.GetSortOrderItem(NoDependencyTracking);
  const int32_t unique = item.UniqueValueCount();
  std::vector<int32_t> positionOfIndex(static_cast<size_t>(unique + SpecialValueIndexCount));
  for (int32_t index = -SpecialValueIndexCount; index < unique; ++index)
    positionOfIndex[static_cast<size_t>(index + SpecialValueIndexCount)] = order->SortPosition(index);
  // Indexes past the specials (the rest of a binning) take their position one by one.
  const auto positionOf = [&](TValueIndex key) {
    return static_cast<size_t>(key >= -SpecialValueIndexCount && key < unique
                                   ? positionOfIndex[static_cast<size_t>(key + SpecialValueIndexCount)]
                                   : order->SortPosition(key));
  };
  // Counted per index first, then per position: one look-up per value, not per record.
  std::vector<size_t> below(positionOfIndex.size() + 1, 0);
  std::vector<size_t> ofIndex(positionOfIndex.size(), 0);
  VisitValueIndexRuns(item, [&](int32_t, const TValueIndex* keys, size_t count) {
    for (size_t r = 0; r < count; ++r) {
      const auto slot = static_cast<size_t>(static_cast<int64_t>(keys[r]) + SpecialValueIndexCount);
      if (slot < ofIndex.size())
        ++ofIndex[slot];
      else
        ++below[positionOf(keys[r]) + 1];
    }
    return true;
  });
  for (size_t slot = 0; slot < ofIndex.size(); ++slot)
    below[static_cast<size_t>(positionOfIndex[slot]) + 1] += ofIndex[slot];
  for (size_t k = 1; k < below.size(); ++k) below[k] += below[k - 1];
  // The positions whose records hold the range's ends.
  const auto positionAt = [&](size_t at) {
    return static_cast<size_t>(std::upper_bound(below.begin(), below.end(), at) - below.begin()) - 1;
  };
  const size_t first = positionAt(low), last = positionAt(high);
  // Slots from the first position's start up to high; a position is full once its slots up to high are.
  std::vector<int32_t> collected(high + 1 - below[first]);
  std::vector<size_t> next(below.begin() + static_cast<std::ptrdiff_t>(first),
                           below.begin() + static_cast<std::ptrdiff_t>(last) + 1);
  size_t open = 0;
  for (size_t position = first; position <= last; ++position)
    if (std::min(below[position + 1], high + 1) > below[position]) ++open;
  // Per index whether its position is in the range, so that the other records cost no position.
  std::vector<uint8_t> inRange(ofIndex.size());
  for (size_t slot = 0; slot < ofIndex.size(); ++slot) {
    const auto position = static_cast<size_t>(positionOfIndex[slot]);
    inRange[slot] = position >= first && position <= last;
  }
  VisitValueIndexRuns(item, [&](int32_t run, const TValueIndex* keys, size_t count) {
    for (size_t r = 0; r < count; ++r) {
      const auto index = static_cast<size_t>(static_cast<int64_t>(keys[r]) + SpecialValueIndexCount);
      if (index < inRange.size() && !inRange[index]) continue;
      const size_t position = positionOf(keys[r]);
      if (position < first || position > last) continue;
      size_t& slot = next[position - first];
      const size_t end = std::min(below[position + 1], high + 1);
      if (slot >= end) continue;
      collected[slot++ - below[first]] = run + static_cast<int32_t>(r);
      if (slot == end && --open == 0) return false;
    }
    return true;
  });
  return {collected.begin() + static_cast<std::ptrdiff_t>(low - below[first]), collected.end()};
}

std::string InitVarsTask(const TNodeInfoColumns& columns, TTable& table, const lu::constmapview&) {
  return columns.InitVarsJson(table);
}

std::string SetVarsTask(const TNodeInfoColumns& columns, TTable& table, const lu::constmapview& params) {
  columns.SetColumns(table, table.FNodeInfoColumns, params["data"]);
  return {};
}

std::string SetColumnWidthTask(const TNodeInfoColumns& columns, TTable& table, const lu::constmapview& params) {
  columns.SetColumnWidth(table, params);
  return {};
}

std::string AutoColumnWidthTask(const TNodeInfoColumns& columns, TTable& table, const lu::constmapview& params) {
  return columns.AutoColumnWidth(table, params);
}

std::string DragColumnTask(const TNodeInfoColumns& columns, TTable& table, const lu::constmapview& params) {
  columns.DragColumn(table, table.FNodeInfoColumns, params);
  return {};
}

}  // namespace

std::string TNodeInfoColumns::HandleNodeInfoColumns(const lu::constmapview& params, THTMLwrite* writer) {
  if (params["datatype"] != "table") throw lu::exception("Invalid data type.");
  const std::string& itemId = params["itemid"];
  TTable* table = itemId.empty() ? FApplication->GetActiveDashboardItemTable(NoDependencyTracking)
                                 : FApplication->MultiDataSet().Tables.FindChecked(ParseUID(itemId));
  if (!table) return EmptyListing;
  ReloadColumnList(*table);
  struct TTask {
    const char* Name;
    std::string (*Function)(const TNodeInfoColumns&, TTable&, const lu::constmapview&);
  };
  static const TTask tasks[] = {
#define NODE_INFO_TASK(name, function, parameters) {name, &function},
#include "application/requests/UNodeInfoTasks.def"
  };
  if (const TTask* found = FindTaskRow(tasks, params["task"])) return found->Function(*this, *table, params);
  return Listing(*table, params, writer);
}

void TNodeInfoColumns::ReloadColumnList(TTable& table) const {
  TCore* core = FApplication->Core();
  const std::string stored = core ? core->GetWorkspaceStorageValue(ColumnsCategory, table.UID().ToString(), false) : "";
  if (stored.empty()) return;
  TColumnList loaded;
  size_t begin = 0;
  while (begin <= stored.size()) {
    const size_t end = std::min(stored.find(',', begin), stored.size());
    // A run of commas separates once.
    if (end > begin) loaded.emplace_back(ParseUID(std::string_view(stored).substr(begin, end - begin)), "");
    begin = end + 1;
  }
  table.FNodeInfoColumns = std::move(loaded);
}

void TNodeInfoColumns::SaveColumnList(const TTable& table) const {
  std::string joined;
  for (const auto& [uid, text] : table.FNodeInfoColumns) joined += (joined.empty() ? "" : ",") + uid.ToString();
  if (TCore* core = FApplication->Core()) core->SetWorkspaceStorageValue(ColumnsCategory, table.UID().ToString(), joined, false);
}

void TNodeInfoColumns::DropColumn(TTable& table, const TUID& uid) const {
  ReloadColumnList(table);
  RemoveColumn(table.FNodeInfoColumns, uid);
  SaveColumnList(table);
}

void TNodeInfoColumns::SetColumns(TTable& table, TColumnList& list, const std::string& data) const {
  rapidjson::Document document;
  ParseJson(document, data, JsonExpectArray, false);
  // A bad element leaves the elements before it in the list; only a complete list is saved.
  list.clear();
  for (const rapidjson::Value& element : document.GetArray()) {
    // Only a plain value can be a UID's text.
    if (element.IsObject() || element.IsArray()) throw JsonError("Unhandled json type");
    list.emplace_back(ParseUID(JSONValueToString(element)), "");
  }
  SaveColumnList(table);
}

std::string TNodeInfoColumns::InitVarsJson(TTable& table) const {
  TJSONObject all;
  for (int32_t i = 0; i < table.AttributeCount(); ++i) {
    TTableItem* item = table.AttributeAt(i);
    if (item->TempAttributeFor != taNone || IsHidden(*item)) continue;
    all.AddArray(item->UID().ToString(), item->ValueSamplesJSON(true, ""));
  }
  TMultiDataSet& dataSet = FApplication->MultiDataSet();
  for (const auto& [uid, text] : table.FNodeInfoColumns) {
    TTableItem* item = dataSet.GetAttributeByUID(uid);
    if (!item || item->Table() == &table || IsHidden(*item)) continue;
    const bool global = item->Table() && item->Table()->IsGlobal();
    if (!global && uid != TUID::BrokenReference()) continue;
    all.AddArray(uid.ToString(), item->ValueSamplesJSON(true, ""));
  }
  TJSONArray selected;
  for (const auto& [uid, text] : table.FNodeInfoColumns) {
    const TTableItem* item = table.FindAttributeByUID(uid, loSearchCurrentTableAndGlobals);
    if (item && !IsHidden(*item)) selected.Add(uid.ToString());
  }
  TJSONObject reply;
  reply.AddObject("AllValues", all);
  reply.AddArray("SelectedValues", selected);
  return reply.GetJSON();
}

void TNodeInfoColumns::DragColumn(TTable& table, TColumnList& list, const lu::constmapview& params) const {
  const std::string& source = params["sourceObj"];
  if (source.empty()) return;
  std::string itemText = source;
  if (params["sourceStoreid"] == "levellist") {
    rapidjson::Document object;
    ParseJson(object, source, JsonExpectObject, false);
    const std::string levelText = RequiredMember(object, "levelsettings", "Expected levelsettings in sourceObj");
    rapidjson::Document level;
    ParseJson(level, levelText, JsonExpectObject, false);
    itemText = RequiredMember(level, "attr", "Expected attr in levelsettings");
  }
  const TSmallGroupedListItem listItem = TSmallGroupedListItem::FromFrontEndJson(itemText);
  if (listItem.Type != glAttribute && listItem.Type != glNonBaseAttribute) return;
  const TTableItem* dragged = FApplication->GetTableItemOfListItem(listItem);
  if (!dragged) return;
  const TUID draggedUID = dragged->UID();
  const std::string& target = params["targetAttr"];
  if (StartsWith(target, AttributePrefix)) {
    const TTableItem* onto = QualifyingAttributeOrFail(table, target);
    if (onto == dragged) return;
    RemoveColumn(list, draggedUID);
    auto at = std::find_if(list.begin(), list.end(), [&](const auto& entry) { return entry.first == onto->UID(); });
    // After a target that is not in the list there is no entry to follow: the column goes last, as
    // it does before such a target.
    if (at != list.end() && params["task"] == "DragAfter") ++at;
    list.emplace(at, draggedUID, "");
  } else {
    RemoveColumn(list, draggedUID);
    if (target == "ID")
      list.emplace(list.begin(), draggedUID, "");
    else
      list.emplace_back(draggedUID, "");
  }
  SaveColumnList(table);
}

void TNodeInfoColumns::StoreColumnWidth(const TTable& table, const std::string& storageName,
                                        const std::string& width) const {
  if (TCore* core = FApplication->Core())
    core->SetWorkspaceStorageValue(ColumnWidthCategory, table.UID().ToString() + storageName, width, false);
}

int32_t TNodeInfoColumns::ColumnWidth(const TTable& table, const std::string& storageName, int32_t defaultWidth) const {
  TCore* core = FApplication->Core();
  if (!core) return defaultWidth;
  const std::string text = core->GetWorkspaceStorageValue(ColumnWidthCategory, table.UID().ToString() + storageName, false);
  int64_t width = 0;
  if (!TryStrToInt64(text, width)) return defaultWidth;
  if (width < std::numeric_limits<int32_t>::min() || width > std::numeric_limits<int32_t>::max()) return defaultWidth;
  return static_cast<int32_t>(width);
}

void TNodeInfoColumns::SetColumnWidth(TTable& table, const lu::constmapview& params) const {
  const std::string& column = params["column"];
  if (StartsWith(column, AttributePrefix)) {
    const TTableItem* item = QualifyingAttributeOrFail(table, column);
    StoreColumnWidth(table, item->UID().ToString(), params["width"]);
  } else if (column == "ID") {
    StoreColumnWidth(table, "ID", params["width"]);
  }
}

std::string TNodeInfoColumns::AutoColumnWidth(TTable& table, const lu::constmapview& params) const {
  const std::string& column = params["column"];
  std::string width;
  if (StartsWith(column, AttributePrefix)) {
    TTableItem* item = QualifyingAttributeOrFail(table, column);
    width = std::to_string(MeasuredWidth(*item));
    StoreColumnWidth(table, item->UID().ToString(), width);
  } else if (column == "ID") {
    width = std::to_string(FIDColumnWidth);
    StoreColumnWidth(table, "ID", width);
  }
  return width;
}

std::string TNodeInfoColumns::Listing(TTable& table, const lu::constmapview& params, THTMLwrite* writer) const {
  const std::string sort = params["sort"].empty() ? std::string("+ID") : params["sort"];
  if (sort[0] != '+' && sort[0] != '-') throw lu::exception("Invalid sort dir.");
  const bool descending = sort[0] == '-';
  const std::string_view key = std::string_view(sort).substr(1);

  TTableItem* sortItem = nullptr;
  if (StartsWith(key, AttributePrefix)) {
    TTableItem* item = QualifyingAttribute(table, key);
    // A global table's attribute has one value for every record: record order.
    if (item && item->Table() && !item->Table()->IsGlobal()) sortItem = item;
  } else if (key != "ID") {
    throw lu::exception("Sort method invalid.");
  }

  // Records of the active item: only when its table is this one. Another table's shown and selected record
  // numbers name none of this table's records, and restricting and marking by them is a plainly wrong list.
  const auto [activeUID, activeKind] = FApplication->GetActiveDashboardItemRef(NoDependencyTracking);
  TRenderDashboardItem* render =
      activeKind == aiDashboardItem && writer ? writer->RenderObjectOfItem(activeUID) : nullptr;
  if (!render || render->Table() != &table) {
    // Every record is listed: the page is found without listing them all.
    const auto total = static_cast<size_t>(std::max(table.DataCount(), 0));
    const auto [first, size] = PageBounds(total, params["start"], params["count"]);
    std::vector<int32_t> page(size);
    // The ascending positions of the page; descending, position p is ascending position total - 1 - p.
    const size_t low = descending ? total - first - size : first;
    if (size > 0 && sortItem) {
      page = SortedRange(*sortItem, low, low + size - 1);
    } else {
      std::iota(page.begin(), page.end(), static_cast<int32_t>(low));
    }
    if (descending) std::reverse(page.begin(), page.end());
    return PageReply(table, page, total, {});
  }

  std::vector<int32_t> records;
  if (sortItem) {
    records = sortItem->RecordsInSortOrder(NoDependencyTracking);
  } else {
    records.resize(static_cast<size_t>(std::max(table.DataCount(), 0)));
    std::iota(records.begin(), records.end(), 0);
  }
  bool marked = false;
  std::vector<bool> marks;
  {
    TRecordSelection shown(&table, true);
    shown.ResetToTable();
    render->AddShownRecords(shown);
    std::erase_if(records, [&](int32_t record) { return !shown.IsSelected(record); });
    const TRecordSelection selected = table.FSelectedRecords;
    marked = selected.SelectedCount() > 0;
    if (marked) {
      marks.reserve(records.size());
      for (const int32_t record : records) marks.push_back(selected.IsSelected(record));
    }
  }
  if (descending) {
    std::reverse(records.begin(), records.end());
    std::reverse(marks.begin(), marks.end());
  }
  if (marked && !records.empty()) {
    std::vector<int32_t> ordered;
    ordered.reserve(records.size());
    for (size_t i = 0; i < records.size(); ++i)
      if (marks[i]) ordered.push_back(records[i]);
    const size_t markedCount = ordered.size();
    for (size_t i = 0; i < records.size(); ++i)
      if (!marks[i]) ordered.push_back(records[i]);
    records.swap(ordered);
    std::fill(marks.begin(), marks.begin() + static_cast<std::ptrdiff_t>(markedCount), true);
    std::fill(marks.begin() + static_cast<std::ptrdiff_t>(markedCount), marks.end(), false);
  }

  const auto [first, size] = PageBounds(records.size(), params["start"], params["count"]);
  std::vector<int32_t> page(records.begin() + static_cast<std::ptrdiff_t>(first),
                            records.begin() + static_cast<std::ptrdiff_t>(first + size));
  std::vector<bool> pageMarks;
  if (marked) pageMarks.assign(marks.begin() + static_cast<std::ptrdiff_t>(first),
                               marks.begin() + static_cast<std::ptrdiff_t>(first + size));
  return PageReply(table, page, records.size(), marked ? std::optional<std::vector<bool>>(pageMarks) : std::nullopt);
}

std::string TNodeInfoColumns::PageReply(TTable& table, const std::vector<int32_t>& page, size_t total,
                                        const std::optional<std::vector<bool>>& marks) const {
  std::vector<TTableItem*> columns;
  for (const auto& [uid, text] : table.FNodeInfoColumns)
    if (TTableItem* item = table.FindAttributeByUID(uid, loSearchCurrentTableAndGlobals)) columns.push_back(item);

  TJSONArray columnsJson;
  TJSONObject idColumn;
  idColumn.Add("id", "ID").Add("name", "#").Add("width", ColumnWidth(table, "ID", FIDColumnWidth));
  columnsJson.AddObject(idColumn);
  for (TTableItem* item : columns) {
    TJSONObject column;
    column.Add("id", std::string(AttributePrefix) + item->UID().ToString());
    column.Add("width", ColumnWidth(table, item->UID().ToString(), MeasuredWidth(*item)));
    columnsJson.AddObject(column);
  }

  const TFormatSettings& format = FApplication->ApplicationDisplaySettings().Format;
  TJSONArray data;
  TJSONArray numbers;
  for (const int32_t record : page) numbers.Add(record);
  data.AddArray(numbers);
  for (TTableItem* item : columns) {
    if (!page.empty()) item->EnsureInitialized();
    TJSONArray texts;
    for (const int32_t record : page) texts.Add(ValueText(*item, record, format));
    data.AddArray(texts);
  }

  TJSONObject reply;
  reply.AddArray("columns", columnsJson);
  reply.AddArray("data", data);
  if (marks) {
    TJSONObject visibility;
    for (size_t i = 0; i < page.size(); ++i) visibility.Add(std::to_string(page[i]), static_cast<bool>((*marks)[i]));
    reply.AddObject("pgvisibility", visibility);
  }
  reply.Add("total", static_cast<int64_t>(total));
  return reply.GetJSON();
}

}  // namespace DudizezAzevoz

/*
 * Moves the computed output of a native chart to and from a binary stream, and turns its cells
 * into JSON. TOutput::tofromStream fixes the order of the fields, and the same calls serve both
 * directions, so moving or adding a field changes the format for reading and writing alike. Rows
 * go down through StreamRows, StreamRow, StreamCell and StreamCellEntry, and a cell entry holding
 * stacks calls StreamRow again, so nesting follows the data. While loading, lists are emptied
 * first and then filled element by element.
 */
#include "UAssert.h"
#include "json/UJSONBuilder.h"
#include "lu/exception.h"
#include "storage/UInitializeError.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/charts/UTableItemNativeChartValues.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

namespace {

// An enumeration as an int32; a stored number beyond last is refused.
template <class E>
void StreamEnum(const TLoadSave& ls, TStream& stream, E& value, int32_t last) {
  int32_t number = value.ToInt();
  ls.tofromBinary32(stream, number);
  if (ls.isLoading()) {
    // The check comes before the conversion, so on a refused number value keeps what it had. The
    // caller must pass the enumeration's highest member as last: a member added behind it would be
    // written but refused when read back.
    if (number < 0 || number > last) throw lu::exception("Invalid enum value: " + std::to_string(number));
    value = E::FromInt(number);
  }
}

// The object travels as its raw text and its finished flag; nothing is parsed, so a half-built
// object comes back half-built.
void StreamJSON(const TLoadSave& ls, TStream& stream, TJSONObject& json) {
  ls.tofromBinaryBool(stream, json.Finished);
  ls.tofromBinaryString(stream, json.Buffer);
}

void StreamUID(const TLoadSave& ls, TStream& stream, TTableItemRef& ref) {
  ls.tofromBinaryUID(stream, ref.UID);
  // The name is not in the stream. It is cleared so that a reference which was in use before
  // loading does not pair an old name with the new UID.
  if (ls.isLoading()) ref.Name.clear();
}

// A list count; a negative one is refused. Lists are never sized from it: they grow as their elements
// arrive, so a damaged count ends in a short read instead of a huge allocation.
int32_t StreamCount(const TLoadSave& ls, TStream& stream, size_t size) {
  return ls.tofromBinaryCount(stream, size, "Invalid list length");
}

void StreamRow(const TLoadSave& ls, TStream& stream, TChartRow& row);

// Brings the entries of the cells of rows [first, last) into the cache before their bytes are written.
// A cell's entries are nodes spread over the heap and reached one from the other, so writing cell after
// cell waits for one cache miss after the other; here the lists of many cells are walked side by side
// and their misses overlap.
void Touch(const std::vector<TChartRow>& rows, size_t first, size_t last) {
  constexpr size_t Lanes = 32;
  std::array<TCellValue::const_iterator, Lanes> lanes;
  size_t busy = 0;
  // Each round prefetches the current entry of every busy lane and moves the lane on by one. A
  // lane that has ended is overwritten by the last busy one, and i stays, so the lane moved in
  // gets its turn in the same round: with 3 busy lanes and lane 0 ended, lane 2 moves to place 0
  // and 2 remain.
  const auto walk = [&] {
    while (busy > 0) {
      for (size_t i = 0; i < busy;) {
        const char* entry = reinterpret_cast<const char*>(&lanes[i]->second);
        __builtin_prefetch(entry);
        __builtin_prefetch(entry + 64);
        // The end of a cell is recognised by comparing with a default-constructed iterator, so no
        // end iterator is kept per lane. This holds only while the map type's end iterator equals
        // such an iterator; check it when the type of TCellValue changes.
        if (++lanes[i] == TCellValue::const_iterator()) {
          lanes[i] = lanes[--busy];
        } else {
          ++i;
        }
      }
    }
  };
  for (size_t r = first; r < last; ++r) {
    for (const TCellValue& cell : rows[r]) {
      // An empty cell has no first entry, and walk reads an entry before it tests for the end.
      if (cell.empty()) continue;
      lanes[busy++] = cell.begin();
      // The lanes are drained as soon as they are full, so busy stays within the array. With 70
      // filled cells the walks cover 32, 32 and, after the loop, 6.
      if (busy == Lanes) walk();
    }
  }
  walk();
}

void StreamMetrics(const TLoadSave& ls, TStream& stream, std::vector<TCellMetric>& metrics) {
  const int32_t count = StreamCount(ls, stream, metrics.size());
  if (ls.isSaving()) {
    for (TCellMetric& metric : metrics) {
      ls.tofromBinaryString(stream, metric.Text);
      ls.tofromBinaryString(stream, metric.Label);
      ls.tofromBinary64(stream, metric.Value);
    }
    return;
  }
  metrics.clear();
  for (int32_t i = 0; i < count; ++i) {
    TCellMetric metric;
    ls.tofromBinaryString(stream, metric.Text);
    ls.tofromBinaryString(stream, metric.Label);
    ls.tofromBinary64(stream, metric.Value);
    metrics.push_back(std::move(metric));
  }
}

// The type goes first because it decides which single field follows; the other fields of the entry
// are not streamed.
void StreamCellEntry(const TLoadSave& ls, TStream& stream, TCellValueEntry& entry) {
  int32_t type = entry.Type.ToInt();
  ls.tofromBinary32(stream, type);
  if (ls.isLoading()) {
    if (type < 0 || type > cvtMetrics) throw lu::exception("Invalid enum value: " + std::to_string(type));
    entry.Type = TCellValueType::FromInt(type);
  }
  switch (entry.Type) {
    case cvtString:
      ls.tofromBinaryString(stream, entry.String);
      break;
    case cvtDouble:
      ls.tofromBinary64(stream, entry.Double);
      break;
    case cvtInteger: {
      // The number passes through a 32-bit local, which is what the stream call takes by
      // reference. The assignment back completes a load; on saving it restores the same number as
      // long as that fits 32 bits.
      auto number = static_cast<int32_t>(entry.Integer);
      ls.tofromBinary32(stream, number);
      entry.Integer = number;
      break;
    }
    case cvtStacks: {
      const int32_t count = StreamCount(ls, stream, entry.Stacks.size());
      if (ls.isSaving()) {
        // The stacks of a row are few: they are brought in together.
        Touch(entry.Stacks, 0, entry.Stacks.size());
        for (TChartRow& stack : entry.Stacks) StreamRow(ls, stream, stack);
      } else {
        entry.Stacks.clear();
        // The reference from emplace_back is used only until the next one is made, so the vector
        // may move its elements while it grows.
        for (int32_t i = 0; i < count; ++i) StreamRow(ls, stream, entry.Stacks.emplace_back());
      }
      break;
    }
    case cvtMetrics:
      StreamMetrics(ls, stream, entry.Metrics);
      break;
    // Reached by a type that has no payload here, such as cvtNone: an entry must have been given a
    // value before it is saved.
    default:
      LU_ASSERT(false);
      break;
  }
}

// The entries by ascending name, so that equal cells give equal bytes.
void StreamCell(const TLoadSave& ls, TStream& stream, TCellValue& cell) {
  const int32_t count = StreamCount(ls, stream, cell.size());
  if (ls.isSaving()) {
    // Cells hold a handful of values: sorted in place on the stack, without an allocation per cell.
    using TEntry = std::pair<const std::string*, TCellValueEntry*>;
    constexpr size_t Small = 16;
    std::array<TEntry, Small> small;
    std::vector<TEntry> large;
    // Up to 16 entries use the stack array, and 17 or more use the vector. Both hold pointers into
    // the cell, so the cell must not gain or lose entries until the loop below is done.
    TEntry* entries = small.data();
    if (cell.size() > Small) {
      large.resize(cell.size());
      entries = large.data();
    }
    size_t n = 0;
    for (auto& [name, value] : cell) entries[n++] = {&name, &value};
    std::sort(entries, entries + n, [](const TEntry& a, const TEntry& b) { return *a.first < *b.first; });
    for (size_t i = 0; i < n; ++i) {
      // A copy is needed because the stream call can also load into its argument, while the key
      // inside the map is const.
      std::string name = *entries[i].first;
      ls.tofromBinaryString(stream, name);
      StreamCellEntry(ls, stream, *entries[i].second);
    }
    return;
  }
  cell.clear();
  for (int32_t i = 0; i < count; ++i) {
    std::string name;
    ls.tofromBinaryString(stream, name);
    TCellValueEntry entry;
    StreamCellEntry(ls, stream, entry);
    // Should a name occur twice in the stream, the later entry replaces the earlier one, and the
    // cell ends up with fewer entries than count.
    cell[name] = std::move(entry);
  }
}

void StreamRow(const TLoadSave& ls, TStream& stream, TChartRow& row) {
  const int32_t count = StreamCount(ls, stream, row.size());
  if (ls.isSaving()) {
    for (TCellValue& cell : row) StreamCell(ls, stream, cell);
    return;
  }
  row.clear();
  for (int32_t i = 0; i < count; ++i) StreamCell(ls, stream, row.emplace_back());
}

void StreamRows(const TLoadSave& ls, TStream& stream, std::vector<TChartRow>& rows) {
  const int32_t count = StreamCount(ls, stream, rows.size());
  if (ls.isSaving()) {
    constexpr size_t Block = 16;  // rows brought into the cache at a time, a few kB of entries
    for (size_t i = 0; i < rows.size(); ++i) {
      // At the first row of each block the whole block is touched, the last one cut at the end: 40
      // rows give the ranges 0 to 16, 16 to 32 and 32 to 40, the end not included.
      if (i % Block == 0) Touch(rows, i, std::min(rows.size(), i + Block));
      StreamRow(ls, stream, rows[i]);
    }
    return;
  }
  rows.clear();
  for (int32_t i = 0; i < count; ++i) StreamRow(ls, stream, rows.emplace_back());
}

void StreamColumnInfo(const TLoadSave& ls, TStream& stream, TNativeChartColumnInfo& column) {
  ls.tofromBinaryString(stream, column.Name);
  ls.tofromBinaryString(stream, column.DataType);
  ls.tofromBinaryString(stream, column.TrName);
  ls.tofromBinary32(stream, column.ValueIndex);
  ls.tofromBinaryUID(stream, column.UID);
  StreamEnum(ls, stream, column.ColumnType, cctHistory);
  ls.tofromBinaryBool(stream, column.IsCellSelectable);
  ls.tofromBinaryBool(stream, column.IsColumnSelectable);
  StreamEnum(ls, stream, column.SortDirection, hsdNone);
  StreamEnum(ls, stream, column.ExportDisplay, ncedRaiseUp);
  StreamUID(ls, stream, column.DrilldownSelector);
  ls.tofromBinary32(stream, column.ColumnWidth);
  // Headers read back format their numbers as freshly computed ones do.
  column.DisplaySettings.tofromStream(ls, stream);
}

void StreamColumnInfos(const TLoadSave& ls, TStream& stream, std::vector<TNativeChartColumnInfo>& columns) {
  const int32_t count = StreamCount(ls, stream, columns.size());
  if (ls.isSaving()) {
    for (TNativeChartColumnInfo& column : columns) StreamColumnInfo(ls, stream, column);
    return;
  }
  columns.clear();
  for (int32_t i = 0; i < count; ++i) StreamColumnInfo(ls, stream, columns.emplace_back());
}

// Stacks become an array of stacks, each an array of cell objects. Those cells go through
// CellValueToJSON, which comes back here, so substacks nest to the depth the data has.
void AddCellEntryJSON(TJSONObject& json, const std::string& name, const TCellValueEntry& entry) {
  switch (entry.Type) {
    case cvtString:
      json.Add(name, entry.String);
      break;
    case cvtDouble:
      json.Add(name, entry.Double);
      break;
    case cvtInteger:
      json.Add(name, entry.Integer);
      break;
    case cvtStacks: {
      TJSONArray stacks;
      for (const TChartRow& stack : entry.Stacks) {
        TJSONArray cells;
        for (const TCellValue& cell : stack) cells.AddObject(CellValueToJSON(cell));
        stacks.AddArray(cells);
      }
      json.AddArray(name, stacks);
      break;
    }
    case cvtMetrics: {
      TJSONArray metrics;
      for (const TCellMetric& metric : entry.Metrics) {
        TJSONObject object;
        object.Add("text", metric.Text);
        object.AddObject("label", ApplicationStringToJSON(metric.Label));
        object.Add("value", metric.Value);
        metrics.AddObject(object);
      }
      json.AddArray(name, metrics);
      break;
    }
    default:
      LU_ASSERT(false);
      break;
  }
}

}  // namespace

// The members appear in the cell's own iteration order; the sorting by name in StreamCell applies
// to the binary form only.
TJSONObject CellValueToJSON(const TCellValue& cell) {
  TJSONObject json;
  for (const auto& [name, entry] : cell) AddCellEntryJSON(json, name, entry);
  return json;
}

void TTableItemNativeChartValues::TOutput::tofromStream(const TLoadSave& ls, TStream& stream) {
  ls.tofromBinary64(stream, MaxSize);
  ls.tofromBinary64(stream, MinSize);
  StreamUID(ls, stream, SizeMetric);
  StreamJSON(ls, stream, MetricInfo);
  StreamColumnInfos(ls, stream, Columns);
  StreamUID(ls, stream, StackedAttribute);
  StreamRows(ls, stream, Rows);
  StreamJSON(ls, stream, BinInfo);
  StreamUID(ls, stream, BinAttribute);
  ls.tofromBinaryStringSet(stream, Messages);
  StreamUID(ls, stream, VisibleData);
  StreamEnum(ls, stream, ChartType, nctDistributionChart);
  StreamEnum(ls, stream, Sorting.Direction, usdAscending);
  ls.tofromBinary32(stream, Sorting.ValueIndex);
  ls.tofromBinaryUID(stream, Sorting.SortItem);
  ls.tofromBinaryUID(stream, SingleColor.UID);
  ls.tofromBinary32(stream, SingleColor.Color);
  StreamEnum(ls, stream, SingleColor.Type, cmLegacyOldApplication);
  // The colour's UID, value and type are streamed but its name is not, so the name is cleared as
  // StreamUID does for references.
  if (ls.isLoading()) SingleColor.Name.clear();
}

}  // namespace DudizezAzevoz

// The values store of the attribute and expression editors: the unique values of an attribute with
// their frequencies, sorted and paged.

#include "StringConvert.h"
#include "SysUtils.h"
#include "UAssert.h"
#include "application/document/UApplication.h"
#include "data/UAttributeUnion.h"
#include "data/UTableItemJoin.h"
#include "json/UJSONBuilder.h"
#include "lu/exception.h"
#include "model/UMapMarkers.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/UTableItem.h"
#include "tableitems/system/UTableItemUniqueValueFrequencies.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "text/UStringRoutines.h"
#include "uid/UUID.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

constexpr size_t MaxValueTextBytes = 1024;
// A braced UID text: "{" + 32 hexadecimal digits + "}".
constexpr size_t BracedUIDLength = 34;

// The item a UID parameter names; none for an empty parameter or a UID that names nothing. A
// malformed text fails with "Invalid UID.".
TTableItem* ItemOfParameter(TMultiDataSet& dataSet, const TRequestParameters& params, const std::string& name) {
  const std::string text = RequestParameter(params, name);
  if (text.empty()) return nullptr;
  return dataSet.GetAttributeByUID(TUID::FromString(text));
}

// The attribute being edited, as the editor holds it: a temporary item of the table, or the equal one
// the table keeps from an earlier request.
TTableItem* EditedAttribute(TMultiDataSet& dataSet, const TRequestParameters& params) {
  TTable* table = dataSet.Tables.FindChecked(TUID::FromString(RequestParameter(params, "TableId")));
  if (!table) throw lu::exception("Object is nullptr");
  std::unique_ptr<TTableItem> item =
      TableItemFromXMLString(RequestParameter(params, "ContextData"), table, lseLoadFrontEndJson);
  LU_ASSERT_MSG(dynamic_cast<TTableItemJoin*>(item.get()) == nullptr,
                "The values preview should always be generated from a real attribute.");
  item->TempAttributeFor = taExpressionEditor;
  item->FLinkedName = false;
  item->SetName("LU_datastore_display");
  item->SetUID(TUID::TempId());
  TTableItem* attribute = table->AddCacheableTemporaryTableItem(std::move(item));
  if (TTableItem* clicked = ItemOfParameter(dataSet, params, "clickedItemid")) {
    attribute = clicked->MatchItemInTable(attribute, 0);
    LU_ASSERT_MSG(attribute != nullptr, "Attr");
  }
  return attribute;
}

// The attribute and every attribute it is built from, depth first and in pre-order, each once.
void AddBaseAttributes(TTableItem* item, std::set<const TTableItem*>& seen, TJSONArray& list) {
  if (!item || !seen.insert(item).second) return;
  TJSONObject entry;
  entry.Add("id", item->UID().ToString()).Add("name", item->Table() ? item->Table()->Name() : std::string());
  list.AddObject(entry);
  if (auto* join = dynamic_cast<TTableItemJoin*>(item)) {
    AddBaseAttributes(join->GetOriginalAttribute(), seen, list);
  } else if (auto* unionItem = dynamic_cast<TAttributeUnion*>(item)) {
    for (TTableItem* original : unionItem->OriginalAttributes()) AddBaseAttributes(original, seen, list);
  }
}

std::string ValueText(TTableItem& attribute, TValueIndex index, bool useDisplaySettings) {
  std::string text;
  if (useDisplaySettings) {
    text = attribute.FormatValueForDisplay(index);
  } else if (index == -1) {
    text = "LU_N_o_t_C_a_l_c_u_l_a_t_e_d_#10";
  } else if (index == -2) {
    text = NullClusterMarker;
  } else if (index == -3) {
    text = ErrorClusterMarker + attribute.ValueToString(index, StandardFormatSettings);
  } else {
    text = attribute.ValueToString(index, StandardFormatSettings);
  }
  return TruncateWithEllipsis(std::move(text), MaxValueTextBytes);
}

// The count with the separator between each group of three digits from the right.
std::string CountText(int64_t count, const std::string& thousandSeparator) {
  std::string digits = std::to_string(count < 0 ? -count : count);
  if (!thousandSeparator.empty() && digits.size() > 3) {
    for (auto at = static_cast<int64_t>(digits.size()) - 3; at > 0; at -= 3)
      digits.insert(static_cast<size_t>(at), thousandSeparator);
  }
  return count < 0 ? "-" + digits : digits;
}

// The number of records of each value index from -4 up, at value index + 4, as the attribute's
// frequencies item counted them (made and counted by the first frequency asked for).
const std::vector<int32_t>& CountedFrequencies(TTableItem& attribute) {
  const int32_t count = attribute.UniqueValueCount();
  attribute.UniqueValueFrequency(-SpecialValueIndexCount);
  const std::vector<int32_t>& counted =
      attribute.FUniqueValueFrequenciesItem->TypedInitializedOutput()->FUniqueValueFrequencies;
  LU_ASSERT(counted.size() == static_cast<size_t>(count) + SpecialValueIndexCount);
  return counted;
}

// The value indexes that some record has, with their frequencies, in index order.
void CollectValues(const std::vector<int32_t>& counted, std::vector<int32_t>& indexes,
                   std::vector<int32_t>& frequencies) {
  indexes.clear();
  frequencies.clear();
  for (size_t position = 0; position < counted.size(); ++position) {
    if (counted[position] == 0) continue;
    indexes.push_back(static_cast<int32_t>(position) - SpecialValueIndexCount);
    frequencies.push_back(counted[position]);
  }
}

// The same in ascending frequency order, equal frequencies in index order. The lists keep their
// capacity: a counting sort straight from the counts while the largest frequency is not far above the
// number of values, else a stable comparison sort.
void CollectByFrequency(const std::vector<int32_t>& counted, std::vector<int32_t>& indexes,
                        std::vector<int32_t>& frequencies) {
  size_t found = 0;
  int32_t largest = 0;
  for (const int32_t frequency : counted) {
    found += frequency != 0 ? 1 : 0;
    largest = std::max(largest, frequency);
  }
  if (static_cast<uint64_t>(largest) > 4 * static_cast<uint64_t>(found) + 1024) {
    CollectValues(counted, indexes, frequencies);
    std::vector<uint32_t> order(indexes.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(i);
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return frequencies[a] < frequencies[b]; });
    std::vector<int32_t> sortedIndexes(order.size()), sortedFrequencies(order.size());
    for (size_t i = 0; i < order.size(); ++i) {
      sortedIndexes[i] = indexes[order[i]];
      sortedFrequencies[i] = frequencies[order[i]];
    }
    indexes = std::move(sortedIndexes);
    frequencies = std::move(sortedFrequencies);
    return;
  }
  std::vector<uint32_t> starts(static_cast<size_t>(largest) + 2, 0);
  for (const int32_t frequency : counted)
    if (frequency != 0) ++starts[static_cast<size_t>(frequency) + 1];
  for (size_t f = 1; f < starts.size(); ++f) starts[f] += starts[f - 1];
  indexes.resize(found);
  frequencies.resize(found);
  for (size_t position = 0; position < counted.size(); ++position) {
    const int32_t frequency = counted[position];
    if (frequency == 0) continue;
    const uint32_t at = starts[static_cast<size_t>(frequency)]++;
    indexes[at] = static_cast<int32_t>(position) - SpecialValueIndexCount;
    frequencies[at] = frequency;
  }
}

}  // namespace

std::string TApplication::GetReplyAttrUVList(const TRequestParameters& params) {
  TMultiDataSet& dataSet = MultiDataSet();
  TTableItem* attribute = nullptr;
  if (RequestParameter(params, "datatype") == "editorattr") {
    const std::string context = RequestParameter(params, "ContextData");
    if (context.size() != BracedUIDLength) return "";
    attribute = dataSet.GetAttributeByUID(TUID::FromString(context.substr(1, BracedUIDLength - 2)));
    if (!attribute) return "";
  } else {
    attribute = EditedAttribute(dataSet, params);
  }
  if (RequestParameter(params, "task") == "BaseAttrs") {
    TJSONArray list;
    std::set<const TTableItem*> seen;
    AddBaseAttributes(attribute, seen, list);
    return list.GetJSON();
  }
  if (TTableItem* shown = ItemOfParameter(dataSet, params, "showForAttribute")) attribute = shown;
  const bool useDisplaySettings = StrToBool(RequestParameter(params, "UseDisplaySettings"));
  const bool useFreqPercentages = StrToBool(RequestParameter(params, "UseFreqPercentages"));

  // The first character of "sort" is the direction, the rest the key.
  const std::string sort = RequestParameter(params, "sort");
  const bool descending = !sort.empty() && sort[0] != '+';
  const bool byFrequency = sort.size() > 1 && sort.compare(1, std::string::npos, "frequency") == 0;
  const int64_t start = StrToInt64(RequestParameter(params, "start"));
  const int64_t count = StrToInt64(RequestParameter(params, "count"));

  attribute->EnsureInitialized();
  const int32_t records = attribute->Table() ? attribute->Table()->DataCount() : 0;
  std::vector<int32_t> collectedIndexes, collectedFrequencies;
  const std::vector<int32_t>* indexes = &collectedIndexes;
  const std::vector<int32_t>* frequencies = &collectedFrequencies;
  if (byFrequency) {
    const THash128 hash = attribute->OutputHash();
    TAttrValuesOrder& kept = AttrValuesOrder;
    if (kept.Attribute != attribute->UID() || !(kept.OutputHash == hash) || kept.Records != records) {
      // Marked stale first: a failure below leaves no order that looks valid.
      kept.Records = -1;
      CollectByFrequency(CountedFrequencies(*attribute), kept.Indexes, kept.Frequencies);
      kept.Attribute = attribute->UID();
      kept.OutputHash = hash;
      kept.Records = records;
    }
    indexes = &kept.Indexes;
    frequencies = &kept.Frequencies;
  } else {
    CollectValues(CountedFrequencies(*attribute), collectedIndexes, collectedFrequencies);
  }

  const auto total = static_cast<int64_t>(indexes->size());
  const int64_t first = std::clamp<int64_t>(start, 0, total);
  const int64_t taken = std::max<int64_t>(0, std::min(total - first, count));
  TJSONArray values, counts;
  const std::string& separator = DisplaySettings.Format.ThousandSeparator;
  for (int64_t position = first; position < first + taken; ++position) {
    const auto at = static_cast<size_t>(descending ? total - 1 - position : position);
    const TValueIndex index = (*indexes)[at];
    const int32_t frequency = (*frequencies)[at];
    values.Add(ValueText(*attribute, index, useDisplaySettings));
    if (useFreqPercentages)
      counts.Add(FloatToStrF(frequency / static_cast<double>(records) * 100.0, DisplaySettings.Format, 1, 1) + "%");
    else
      counts.Add(CountText(frequency, separator));
  }
  TJSONArray data;
  data.AddArray(values).AddArray(counts);
  TJSONObject reply;
  reply.Add("datatype", static_cast<int32_t>(attribute->DataType())).AddArray("data", data).Add("total", total);
  return reply.GetJSON();
}

}  // namespace DudizezAzevoz

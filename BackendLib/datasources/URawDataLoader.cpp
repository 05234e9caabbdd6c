#include "datasources/URawDataLoader.h"

#include "UAssert.h"
#include "storage/arrays/UHashedArray.h"
#include "tables/UVisualizationDataSet.h"

#include <string>

namespace DudizezAzevoz {

namespace {

// Room that a column's unique-value hash and packed indexes start with; both grow by doubling. The
// hash reserves its slots as values come, so a column of a few values costs a few slots.
constexpr int32_t InitialUniqueCapacity = 1'048'576;
constexpr int32_t InitialRecordCapacity = 16'384;
// A column whose first this many records are all distinct is taken for a column of identifiers.
constexpr uint32_t DistinctEvidence = 262'144;

}  // namespace

void TRawDataLoader::AddAttribute(std::string_view name) {
  TDataSetColumn* column = DS->AddColumn(std::string(name));
  column->Values.BeginUniqueValues(InitialUniqueCapacity);
  column->Values.FValueIndexes.SetLength(0);
  column->Values.FValueIndexes.SetLength(InitialRecordCapacity);
  counts.push_back(0);
  FSizingChecked.push_back(false);
  LU_ASSERT_REPORT(counts.size() == DS->FColumns.size(), "counts.size() == DS->Attributes.size()", __LINE__, "");
}

void TRawDataLoader::PadTo(uint32_t attr, uint32_t record) {
  TAttributeValues& values = DS->FColumns[attr]->Values;
  while (counts[attr] < record) {
    values.SetValue(static_cast<int32_t>(counts[attr]), std::string_view());
    ++counts[attr];
  }
}

void TRawDataLoader::SetValue(uint32_t record, uint32_t attr, std::string_view value) {
  LU_ASSERT_REPORT(attr < DS->FColumns.size(), "attr < DS->Attributes.size()", __LINE__, "");
  PadTo(attr, record);
  LU_ASSERT_REPORT(counts[attr] == record, "counts[attr] == record", __LINE__, "");
  DS->FColumns[attr]->Values.SetValue(static_cast<int32_t>(record), value);
  ++counts[attr];
}

void TRawDataLoader::SetValues(uint32_t firstRecord, uint32_t attr, std::span<const std::string_view> values) {
  LU_ASSERT_REPORT(attr < DS->FColumns.size(), "attr < DS->Attributes.size()", __LINE__, "");
  if (values.empty()) return;
  PadTo(attr, firstRecord);
  LU_ASSERT_REPORT(counts[attr] == firstRecord, "counts[attr] == record", __LINE__, "");
  TAttributeValues& column = DS->FColumns[attr]->Values;
  LU_ASSERT(column.UniqueValuesHashes);
  column.FValuesHash.clear();
  // Sorted or grouped files repeat a value on neighbouring records: each run is looked up once.
  FRunValues.clear();
  FRunEnds.clear();
  for (size_t i = 0; i < values.size(); ++i) {
    if (FRunValues.empty() || values[i] != FRunValues.back()) {
      FRunValues.push_back(values[i]);
      FRunEnds.push_back(static_cast<uint32_t>(i + 1));
    } else {
      FRunEnds.back() = static_cast<uint32_t>(i + 1);
    }
  }
  if (FIndexes.size() < FRunValues.size()) FIndexes.resize(FRunValues.size());
  column.UniqueValuesHashes->AddOrFindAll(FRunValues, FIndexes);
  TArrayOfValueIndexPacked& packed = column.FValueIndexes;
  const uint64_t end = uint64_t{firstRecord} + values.size();
  LU_ASSERT(end <= static_cast<uint64_t>(INT32_MAX));
  // One growth step for the whole run instead of a doubling check per record: to the expected
  // record count when the source has one (never beyond doubling, in case the guess is high), else
  // by a quarter, so that a large column carries little unused room at its end.
  const int64_t length = packed.Length();
  if (static_cast<int64_t>(end) > length) {
    const auto expected = static_cast<int64_t>(ExpectedRecords + ExpectedRecords / 50);
    const int64_t step = expected > static_cast<int64_t>(end) ? std::min(expected, 2 * length) : length + length / 4;
    const int64_t grown = std::max<int64_t>(static_cast<int64_t>(end), step);
    packed.SetLength(static_cast<int32_t>(std::min<int64_t>(grown, INT32_MAX)));
  }
  FRecordIndexes.resize(values.size());
  uint32_t k = 0;
  for (size_t run = 0; run < FRunValues.size(); ++run) {
    for (; k < FRunEnds[run]; ++k) FRecordIndexes[k] = FIndexes[run];
  }
  packed.SetRun(static_cast<int32_t>(firstRecord), FRecordIndexes.data(), static_cast<int32_t>(values.size()));
  counts[attr] = static_cast<uint32_t>(end);
  if (!FSizingChecked[attr] && end >= DistinctEvidence) SizeDistinctColumn(attr);
}

void TRawDataLoader::SizeDistinctColumn(uint32_t attr) {
  // Sized once for the expected record count, a column of identifiers skips the doublings of its
  // hash, each of which rehashes the whole table, and ends with less unused room.
  FSizingChecked[attr] = true;
  TAttributeValues& column = DS->FColumns[attr]->Values;
  THashedStringArray& hash = *column.UniqueValuesHashes;
  const uint64_t unique = static_cast<uint64_t>(hash.UniqueValues());
  if (unique != counts[attr] || ExpectedRecords <= unique) return;
  const uint64_t expected = std::min<uint64_t>(ExpectedRecords + ExpectedRecords / 20, INT32_MAX / 2);
  // The slots are reserved at once, in place, and so is the room of the texts, at the length of
  // those so far: the list then grows without copies or fresh pages for each doubling.
  const uint64_t textBytes = hash.Values().Chars.size();
  const double perText = static_cast<double>(textBytes) / static_cast<double>(unique);
  hash.Widen(static_cast<int32_t>(expected), static_cast<uint64_t>(perText * static_cast<double>(expected) * 1.0625));
}

void TRawDataLoader::Finish(uint32_t recordCount) {
  for (uint32_t attr = 0; attr < counts.size(); ++attr) PadTo(attr, recordCount);
  for (const auto& column : DS->FColumns) {
    TAttributeValues& values = column->Values;
    values.FValueIndexes.SetLength(static_cast<int32_t>(recordCount));
    values.EndUniqueValues();
    LU_ASSERT_REPORT(!values.UniqueValuesHashes, "!UniqueValuesHashes", __LINE__, "");
    values.SetWidthForUniqueCount(values.UniqueCount());
  }
  DS->FRecordCount = static_cast<int32_t>(recordCount);
}

}  // namespace DudizezAzevoz

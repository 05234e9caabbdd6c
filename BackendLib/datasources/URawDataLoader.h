#pragma once

// The receiver into which row-pushing data sources write their cells: one text per record and
// column, turned into the column's unique values and packed value indexes.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace DudizezAzevoz {

class TVisualizationDataSet;

// Fills one data set for the duration of one load. Every column receives its records in
// ascending order; records a source skips hold the empty text. A faulty source (a record set
// twice, out of order, or a column that does not exist) is an assertion failure.
struct TRawDataLoader {
  explicit TRawDataLoader(TVisualizationDataSet* ds) : DS(ds) {}

  TVisualizationDataSet* DS = nullptr;
  // Per column, the number of values stored so far: the record it expects next.
  std::vector<uint32_t> counts;

  // A column named as the data set allows (an empty or repeated name gets a number).
  void AddAttribute(std::string_view name);
  void SetValue(uint32_t record, uint32_t attr, std::string_view value);
  // The values of records firstRecord, firstRecord + 1, ... of one column at once; the same as
  // one SetValue per value, but the unique values are found in one pass.
  void SetValues(uint32_t firstRecord, uint32_t attr, std::span<const std::string_view> values);
  // Pads every column to recordCount, ends the unique values and packs each column to the
  // narrowest width its unique count allows.
  void Finish(uint32_t recordCount);

  // What a source expects the record count to be (0: no idea), for sizing columns of distinct
  // values once they show themselves.
  uint64_t ExpectedRecords = 0;

  // Scratch of SetValues, reused so that a load allocates them once.
  std::vector<int32_t> FIndexes;
  std::vector<std::string_view> FRunValues;
  std::vector<uint32_t> FRunEnds;
  // Each record's value index of the block, packed in whole words at once.
  std::vector<int32_t> FRecordIndexes;

 private:
  void PadTo(uint32_t attr, uint32_t record);
  void SizeDistinctColumn(uint32_t attr);
  // Per column, whether it was looked at for sizing.
  std::vector<bool> FSizingChecked;
};

}  // namespace DudizezAzevoz

// Data sets made from other data: several joined one after another, the organisation-code
// column, and the JSON form of editable tables.

#include "UAssert.h"
#include "lu/exception.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/arrays/UHashedArray.h"
#include "storage/document/UStreamLoadSave.h"
#include "tables/UVisualizationDataSet.h"


#include <algorithm>
#include <limits>

namespace DudizezAzevoz {

namespace {

// Record counts and offsets are 32-bit, so a total is summed in 64 bits and checked against this
// before it is narrowed.
constexpr int64_t MaxRecordCount = std::numeric_limits<int32_t>::max();

// Copies the records of one data set's column into the result's column, from record offset on.
void AppendColumnRecords(const TAttributeValues* source, int32_t records, int32_t offset, TAttributeValues& target,
                         std::vector<int32_t>& translation) {
  // The target's hash must be open and its packed indexes already as long as the whole result, as
  // records are set here by position.
  THashedStringArray& hash = *target.UniqueValuesHashes;
  TArrayOfValueIndexPacked& packed = target.FValueIndexes;
  if (!source) {
    const int32_t empty = hash.AddOrFind("");
    for (int32_t r = 0; r < records; ++r) packed.Set(offset + r, empty);
    return;
  }
  const TMemoryMappedStrings& unique = source->UniqueValues();
  translation.resize(unique.Count());
  // Each distinct source text is hashed once here, and its records then need only a table lookup.
  // With "y" already in the target at 0, a source holding "x", "y" gives the translation 1, 0.
  for (uint64_t i = 0; i < unique.Count(); ++i) translation[i] = hash.AddOrFind(unique.Get(i));
  const TArrayOfValueIndexPacked& indexes = source->FValueIndexes;
  const int32_t stored = std::min(records, indexes.Length());
  for (int32_t r = 0; r < stored; ++r) {
    const int32_t index = indexes.Get(r);
    LU_ASSERT(index < static_cast<int32_t>(translation.size()));
    // Special indexes (-4 to -1) mean the same in every column and are copied as they are; as a
    // position in the translation they would be far out of range.
    packed.Set(offset + r, index < 0 ? index : translation[static_cast<size_t>(index)]);
  }
  // Records beyond a shorter column read as the empty text, and so they stay.
  if (stored < records) {
    const int32_t empty = hash.AddOrFind("");
    for (int32_t r = stored; r < records; ++r) packed.Set(offset + r, empty);
  }
}

}  // namespace

void TVisualizationDataSet::Concatenate(std::span<const TVisualizationDataSet* const> dataSets) {
  // The Clear below would free the columns of a source that is this same object.
  for (const TVisualizationDataSet* ds : dataSets) LU_ASSERT(ds != this);
  Clear();
  int64_t total = 0;
  for (const TVisualizationDataSet* ds : dataSets) total += ds->FRecordCount;
  // Two sets of 1,500,000,000 records make 3,000,000,000 and are refused. The old columns are gone
  // by then, so this data set is left empty.
  if (total > MaxRecordCount) {
    throw lu::exception("Joined data sets hold too many records: " + std::to_string(total) + ".");
  }
  FRecordCount = static_cast<int32_t>(total);
  for (const TVisualizationDataSet* ds : dataSets) {
    // Columns stand in the order of their first appearance, and names that differ only in letter
    // case share one.
    for (const auto& column : ds->FColumns) FindOrAddColumn(column->Name);
  }
  std::vector<const TAttributeValues*> sources;
  std::vector<int32_t> translation;
  for (const auto& column : FColumns) {
    sources.clear();
    int32_t most = 0;
    int64_t sum = 0;
    for (const TVisualizationDataSet* ds : dataSets) {
      const TDataSetColumn* found = ds->FindAttributeValues(column->Name);
      // Kept parallel to dataSets, with null for a set that lacks the column.
      sources.push_back(found ? &found->Values : nullptr);
      const int32_t u = found ? found->Values.UniqueCount() : 0;
      most = std::max(most, u);
      sum += u;
    }
    TAttributeValues& values = column->Values;
    values.ClearValues();
    // No column has more unique values than records, plus the empty text.
    values.BeginUniqueValues(static_cast<int32_t>(std::min(sum, total + 1)));
    values.FValueIndexes = TArrayOfValueIndexPacked();
    // Only a starting width: sources with 10 and 12 texts give 12 here, while their union may hold
    // 22. The width is set again from the real count at the end.
    values.SetWidthForUniqueCount(most);
    values.FValueIndexes.SetLength(FRecordCount);
    int32_t offset = 0;
    for (size_t k = 0; k < dataSets.size(); ++k) {
      AppendColumnRecords(sources[k], dataSets[k]->FRecordCount, offset, values, translation);
      // Advances by the record count, not by the indexes stored, so that a record keeps the same
      // position in every column.
      offset += dataSets[k]->FRecordCount;
    }
    // Saving computes the hash only when it is empty, so an old one would be written with the new
    // values.
    values.FValuesHash.clear();
    values.EndUniqueValues();
    values.SetWidthForUniqueCount(values.UniqueCount());
  }
  TDataRunInformation& info = FRunInformation;
  info.DataLoadTime = NowUtc();
  for (const TVisualizationDataSet* ds : dataSets) {
    const TDataRunInformation& from = ds->FRunInformation;
    // A comma follows each entry, the last included: "A" and "B" become "A,B,".
    info.InstallationName += from.InstallationName + ",";
    info.OrganizationCode += from.OrganizationCode + ",";
    info.OrganizationName += from.OrganizationName + ",";
    info.DataRunId += from.DataRunId + ",";
    if (info.QueryStartTime.Val() == 0.0) info.QueryStartTime = info.QueryStopTime = from.QueryStartTime;
    // The stop time grows by each set's query duration: 10:00 to 10:05 and 11:00 to 11:10 give
    // 10:00 to 10:15.
    info.QueryStopTime = info.QueryStopTime.Val() + (from.QueryStopTime.Val() - from.QueryStartTime.Val());
  }
}

void TVisualizationDataSet::AddOrganizationCodeColumn() {
  if (HasColumn("OrganizationCode")) return;
  // After Concatenate this is the comma-joined list; for a code per source, the column must be
  // added to each set before joining.
  const std::string code = FRunInformation.OrganizationCode;
  AddColumn("OrganizationCode")->Values.FillValues(1, FRecordCount, [&code](int32_t) {
    return std::string_view(code);
  });
}

void TVisualizationDataSet::tofromJSON(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  LU_ASSERT(ToFrom.isJson());
  const TBXMLNodePtr names = node->GetOrAddChild("names", lutArray);
  const TBXMLNodePtr values = node->GetOrAddChild("values", lutArray);
  if (ToFrom.isSaving()) {
    for (const auto& column : FColumns) names->AddChild("")->SetValue(column->Name);
    for (const auto& column : FColumns) {
      const TBXMLNodePtr records = values->AddChild("", lutArray);
      for (int32_t r = 0; r < FRecordCount; ++r)
        records->AddChild("")->SetValue(std::string(column->Values.ValueString(r)));
    }
    return;
  }
  Clear();
  // One column per name, even for repeated names, keeps the i-th name paired with the i-th values
  // array.
  for (const auto& name : names->FChildNodes) AddReadColumn(name->FValue);
  // Surplus values arrays are ignored; only missing ones are refused.
  if (values->FChildNodes.size() < FColumns.size()) {
    throw lu::exception("Invalid data set: \"values\" holds " + std::to_string(values->FChildNodes.size()) +
                        " columns, \"names\" " + std::to_string(FColumns.size()) + ".");
  }
  for (size_t i = 0; i < FColumns.size(); ++i) {
    const std::vector<TBXMLNodePtr>& records = values->FChildNodes[i]->FChildNodes;
    if (static_cast<int64_t>(records.size()) > MaxRecordCount)
      throw lu::exception("Invalid data set: too many records.");
    const auto count = static_cast<int32_t>(records.size());
    // The longest column sets the record count: with 3 and 5 texts it is 5, and the shorter column
    // reads as empty for the last two.
    FRecordCount = std::max(FRecordCount, count);
    FColumns[i]->Values.FillValues(
        1, count, [&records](int32_t r) { return std::string_view(records[static_cast<size_t>(r)]->FValue); });
  }
}

}  // namespace DudizezAzevoz

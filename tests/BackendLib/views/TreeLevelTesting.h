#pragma once

#include "views/UTreeLevel.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace lu_test {

// Levels linked by hand as a built tree links them: grouping levels from the top down, then the
// records level, which exists from the start (with no nodes) so that every grouping level has a Down.
class HandTree {
 public:
  HandTree() : FRecords(NewLevel()) { Link(); }

  // Appends a grouping level above the records level; parents empty means every node is at the top.
  DudizezAzevoz::TTreeLevel& Group(DudizezAzevoz::TTableItem* by, std::vector<DudizezAzevoz::TValueIndex> values,
                                   std::vector<int32_t> parents = {}) {
    FGroups.push_back(NewLevel());
    DudizezAzevoz::TTreeLevel& level = *FGroups.back();
    level.DivisionAttribute = by;
    Fill(level, std::move(parents), values.size());
    level.NValueIndex = DudizezAzevoz::TMemoryMappedFileArray<DudizezAzevoz::TValueIndex>(std::move(values));
    Link();
    return level;
  }

  // The records level's nodes.
  DudizezAzevoz::TTreeLevel& Records(const std::vector<int32_t>& records, std::vector<int32_t> parents = {}) {
    std::vector<DudizezAzevoz::TDataRecord> nodes;
    for (const int32_t record : records) nodes.emplace_back(record);
    Fill(*FRecords, std::move(parents), records.size());
    FRecords->NRecord = DudizezAzevoz::TMemoryMappedFileArray<DudizezAzevoz::TDataRecord>(std::move(nodes));
    return *FRecords;
  }

  DudizezAzevoz::TTreeLevel& RecordsLevel() { return *FRecords; }

 private:
  static std::unique_ptr<DudizezAzevoz::TTreeLevel> NewLevel() { return DudizezAzevoz::TTreeLevel::OfRecords({}); }
  static void Fill(DudizezAzevoz::TTreeLevel& level, std::vector<int32_t> parents, std::size_t count) {
    if (parents.empty()) parents.assign(count, -1);
    level.NParent = DudizezAzevoz::TMemoryMappedFileArray<int32_t>(std::move(parents));
    level.LevelNodesCount = static_cast<int32_t>(count);
  }
  void Link() {
    DudizezAzevoz::TTreeLevel* up = nullptr;
    for (const auto& level : FGroups) {
      level->Up = up;
      if (up != nullptr) up->Down = level.get();
      level->Bottom = FRecords.get();
      up = level.get();
    }
    FRecords->Up = up;
    if (up != nullptr) up->Down = FRecords.get();
  }

  std::vector<std::unique_ptr<DudizezAzevoz::TTreeLevel>> FGroups;
  std::unique_ptr<DudizezAzevoz::TTreeLevel> FRecords;
};

}  // namespace lu_test

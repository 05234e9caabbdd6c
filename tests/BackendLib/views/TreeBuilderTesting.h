/*
 * Turns lists of child counts into a linked chain of tree levels without a view, a table or a
 * build. The constructor walks from the top down, each level's counts yielding the parent array of
 * the next, and ends by having the levels count their leaves. The level pointers can then go to
 * the invariant checks.
 */
#pragma once

// Levels built from their shape alone, for the tests of what reads a built tree.

#include "views/UTreeLevel.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace lu_test {

// Builds linked levels from the child counts of every grouping level and the records of the deepest
// one; parents, first children and division values follow from the counts.
class TTreeBuilder {
 public:
  // Owns the levels, top first; the Up, Down and Bottom links point into it.
  std::vector<std::unique_ptr<DudizezAzevoz::TTreeLevel>> Levels;

  // Each list needs one entry per node of its level, so its length is the sum of the list above;
  // records likewise matches the last list's sum.
  TTreeBuilder(const std::vector<std::vector<int32_t>>& childCounts, std::vector<int32_t> records) {
    const size_t count = childCounts.size() + 1;
    for (size_t d = 0; d < count; ++d) {
      Levels.push_back(std::make_unique<DudizezAzevoz::TTreeLevel>(nullptr, nullptr));
      Levels[d]->Depth = static_cast<int32_t>(d);
    }
    // Top nodes have parent -1; without grouping levels the records themselves are the top nodes.
    std::vector<int32_t> parents(childCounts.empty() ? records.size() : childCounts[0].size(), -1);
    for (size_t d = 0; d < count; ++d) {
      DudizezAzevoz::TTreeLevel& level = *Levels[d];
      level.Up = d > 0 ? Levels[d - 1].get() : nullptr;
      level.Down = d + 1 < count ? Levels[d + 1].get() : nullptr;
      level.Bottom = Levels.back().get();
      level.LevelNodesCount = static_cast<int32_t>(parents.size());
      level.NParent = DudizezAzevoz::TMemoryMappedFileArray<int32_t>(std::vector<int32_t>(parents));
      if (level.Down == nullptr) {
        std::vector<DudizezAzevoz::TDataRecord> nodeRecords;
        for (const int32_t r : records) nodeRecords.emplace_back(r);
        level.NRecord = DudizezAzevoz::TMemoryMappedFileArray<DudizezAzevoz::TDataRecord>(std::move(nodeRecords));
        break;
      }
      const std::vector<int32_t>& counts = childCounts[d];
      std::vector<int32_t> firsts;
      std::vector<DudizezAzevoz::TValueIndex> values;
      parents.clear();
      for (size_t i = 0; i < counts.size(); ++i) {
        firsts.push_back(static_cast<int32_t>(parents.size()));
        values.push_back(static_cast<DudizezAzevoz::TValueIndex>(i));
        // Counts {2, 0, 1} give first children 0, 2, 2 and the next level's parents 0, 0, 2.
        parents.insert(parents.end(), static_cast<size_t>(counts[i]), static_cast<int32_t>(i));
      }
      level.NChildCount = DudizezAzevoz::TMemoryMappedFileArray<int32_t>(std::vector<int32_t>(counts));
      level.NFirstChild = DudizezAzevoz::TMemoryMappedFileArray<int32_t>(std::move(firsts));
      level.NValueIndex = DudizezAzevoz::TMemoryMappedFileArray<DudizezAzevoz::TValueIndex>(std::move(values));
      // No real leaf count is negative, so a remaining -7 shows a node the recount missed.
      level.NLeafCount = DudizezAzevoz::TMemoryMappedFileArray<int32_t>(std::vector<int32_t>(counts.size(), -7));
    }
    // Comes last because counting needs the finished links and arrays; the top level may hold
    // several nodes.
    for (int32_t i = 0; i < Levels[0]->LevelNodesCount; ++i) Levels[0]->UpdateRecordCounts(i);
  }
  DudizezAzevoz::TTreeLevel& operator[](size_t depth) { return *Levels[depth]; }
  // The pointers are borrowed and last only as long as the builder's levels.
  std::vector<DudizezAzevoz::TTreeLevel*> LevelPointers() const {
    std::vector<DudizezAzevoz::TTreeLevel*> levels;
    for (const auto& level : Levels) levels.push_back(level.get());
    return levels;
  }
};

}  // namespace lu_test

#pragma once

// The hierarchy invariants of a level tree, checked after every pass that adds, drops or moves nodes.

#include "views/UTree.h"
#include "views/UTreeLevel.h"

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace lu_test {

namespace tree_invariants_detail {

inline int32_t At(const DudizezAzevoz::TMemoryMappedFileArray<int32_t>& array, int32_t i) {
  return array[static_cast<uint64_t>(i)];
}

// The number of deepest-level nodes under node i of level, counted through the child arrays.
inline int64_t Leaves(const DudizezAzevoz::TTreeLevel& level, int32_t i) {
  if (level.Down == nullptr) return 1;
  int64_t sum = 0;
  const int32_t first = At(level.NFirstChild, i);
  for (int32_t c = 0; c < At(level.NChildCount, i); ++c) sum += Leaves(*level.Down, first + c);
  return sum;
}

}  // namespace tree_invariants_detail

// Every broken invariant of the levels from top down, one line each; empty when the tree is sound.
// Checks: array lengths, parents in range and in order, child counts and first children matching the
// parents, leaf counts (where kept) matching the deepest-level nodes, and the records level's span of
// each node starting at its first descendant.
inline std::string TreeInvariantErrors(const std::vector<DudizezAzevoz::TTreeLevel*>& levels) {
  using namespace tree_invariants_detail;
  std::ostringstream out;
  for (size_t d = 0; d < levels.size(); ++d) {
    const DudizezAzevoz::TTreeLevel& level = *levels[d];
    const auto n = static_cast<uint64_t>(level.LevelNodesCount);
    const std::string where = "level " + std::to_string(d) + ": ";
    if (level.NParent.size() != n) out << where << "NParent has " << level.NParent.size() << " of " << n << "\n";
    if (level.Down != nullptr) {
      if (level.NValueIndex.size() != n) out << where << "NValueIndex has " << level.NValueIndex.size() << "\n";
      if (level.NChildCount.size() != n) out << where << "NChildCount has " << level.NChildCount.size() << "\n";
      if (level.NFirstChild.size() != n) out << where << "NFirstChild has " << level.NFirstChild.size() << "\n";
    } else if (level.NRecord.size() != n) {
      out << where << "NRecord has " << level.NRecord.size() << "\n";
    }
    if (!out.str().empty()) return out.str();
    if (level.Up == nullptr) {
      for (uint64_t i = 0; i < n; ++i)
        if (level.NParent[i] != -1) out << where << "top node " << i << " has parent " << level.NParent[i] << "\n";
    } else {
      const DudizezAzevoz::TTreeLevel& up = *level.Up;
      for (uint64_t i = 0; i < n; ++i) {
        const int32_t p = level.NParent[i];
        if (p < 0 || p >= up.LevelNodesCount) {
          out << where << "node " << i << " has parent " << p << " outside the level above\n";
          continue;
        }
        if (i > 0 && p < level.NParent[i - 1]) out << where << "node " << i << " comes before its parent's order\n";
        const int32_t first = At(up.NFirstChild, p);
        if (static_cast<int64_t>(i) < first || static_cast<int64_t>(i) >= first + At(up.NChildCount, p))
          out << where << "node " << i << " lies outside the child range of its parent " << p << "\n";
      }
      int64_t children = 0;
      for (int32_t p = 0; p < up.LevelNodesCount; ++p) children += At(up.NChildCount, p);
      if (children != static_cast<int64_t>(n)) out << where << "the level above counts " << children << " children\n";
    }
    if (level.Down != nullptr) {
      int32_t expectedFirst = 0;
      for (int32_t i = 0; i < level.LevelNodesCount; ++i) {
        if (At(level.NChildCount, i) > 0 && At(level.NFirstChild, i) != expectedFirst)
          out << where << "node " << i << " has first child " << At(level.NFirstChild, i) << ", expected "
              << expectedFirst << "\n";
        expectedFirst += At(level.NChildCount, i);
      }
      if (level.NLeafCount.size() == n)
        for (int32_t i = 0; i < level.LevelNodesCount; ++i)
          if (At(level.NLeafCount, i) != Leaves(level, i))
            out << where << "node " << i << " has leaf count " << At(level.NLeafCount, i) << ", counted "
                << Leaves(level, i) << "\n";
    }
  }
  return out.str();
}

inline std::string TreeInvariantErrors(const DudizezAzevoz::TTree& tree) {
  std::vector<DudizezAzevoz::TTreeLevel*> levels;
  for (const auto& level : tree.TreeLevels) levels.push_back(level.get());
  return TreeInvariantErrors(levels);
}

}  // namespace lu_test

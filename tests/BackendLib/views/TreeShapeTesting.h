#pragma once

// Fills the levels of a constructed tree by hand, as a build would leave them: for the passes that run
// on built trees, tested apart from the build.

#include "views/UTree.h"
#include "views/UTreeLevel.h"

#include <cstdint>
#include <vector>

namespace lu_test {

// One grouping level: the child count and the value index of each node, in node order.
struct LevelShape {
  std::vector<int32_t> ChildCounts;
  std::vector<DudizezAzevoz::TValueIndex> Values;
};

// groups holds every level but the deepest, top first (the top level with one node); the deepest level
// gets the records in order. Parents, first children and leaf counts follow from the child counts.
inline void ShapeTree(DudizezAzevoz::TTree& tree, const std::vector<LevelShape>& groups,
                      const std::vector<int32_t>& records) {
  using namespace DudizezAzevoz;
  std::vector<int32_t> parents{-1};
  for (size_t d = 0; d < tree.TreeLevels.size(); ++d) {
    TTreeLevel& level = *tree.TreeLevels[d];
    level.LevelNodesCount = static_cast<int32_t>(parents.size());
    level.NParent = TMemoryMappedFileArray<int32_t>(std::vector<int32_t>(parents));
    if (d == groups.size()) {
      std::vector<TDataRecord> nodes;
      for (const int32_t record : records) nodes.emplace_back(record);
      level.NRecord = TMemoryMappedFileArray<TDataRecord>(std::move(nodes));
      break;
    }
    const LevelShape& shape = groups[d];
    std::vector<int32_t> firsts;
    parents.clear();
    for (size_t i = 0; i < shape.ChildCounts.size(); ++i) {
      firsts.push_back(static_cast<int32_t>(parents.size()));
      parents.insert(parents.end(), static_cast<size_t>(shape.ChildCounts[i]), static_cast<int32_t>(i));
    }
    level.NChildCount = TMemoryMappedFileArray<int32_t>(std::vector<int32_t>(shape.ChildCounts));
    level.NFirstChild = TMemoryMappedFileArray<int32_t>(std::move(firsts));
    level.NValueIndex = TMemoryMappedFileArray<TValueIndex>(std::vector<TValueIndex>(shape.Values));
  }
  // Leaf counts bottom-up: a node of the level above the deepest has one leaf per child.
  for (size_t d = groups.size(); d-- > 0;) {
    TTreeLevel& level = *tree.TreeLevels[d];
    const TTreeLevel& down = *level.Down;
    std::vector<int32_t> leaves(static_cast<size_t>(level.LevelNodesCount));
    for (size_t i = 0; i < leaves.size(); ++i)
      for (int32_t c = 0; c < level.NChildCount[i]; ++c)
        leaves[i] += down.Down == nullptr ? 1 : down.NLeafCount[static_cast<uint64_t>(level.NFirstChild[i] + c)];
    level.NLeafCount = TMemoryMappedFileArray<int32_t>(std::move(leaves));
  }
}

template <class T>
std::vector<T> Elements(const DudizezAzevoz::TMemoryMappedFileArray<T>& array) {
  return std::vector<T>(array.begin(), array.end());
}

}  // namespace lu_test

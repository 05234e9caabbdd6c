#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

class TTableItem;
class TTreeLevel;

// One node of one level of the runtime tree: the scope value of expressions.
struct TTreeMapNodeConst {
  int32_t NodeIndex = -1;
  const TTreeLevel* TreeLevel = nullptr;

  bool operator==(const TTreeMapNodeConst&) const = default;
};

// No node: index -1 of no level.
inline constexpr TTreeMapNodeConst NullNode{};

// One level of the runtime tree. A level that groups holds, per node, the value index of its
// grouping attribute (-1 for nodes without a value); the lowest level holds one record per node.
// Every node knows its parent node in the parent level (-1 at the top).
class TTreeLevel {
 public:
  TTreeLevel* ParentLevel = nullptr;
  // Groups by GroupingAttribute; false for a level whose nodes are records.
  bool HasLowerLevel = false;
  TTableItem* GroupingAttribute = nullptr;
  std::vector<int32_t> ValueIndexes;
  std::vector<int32_t> Records;
  std::vector<int32_t> ParentIndexes;
  // Built for one evaluation and destroyed after it.
  bool Temporary = false;

  // A level without parent whose nodes are the given records, in order.
  static TTreeLevel OfRecords(std::vector<int32_t> records) {
    TTreeLevel level;
    level.Records = std::move(records);
    level.ParentIndexes.assign(level.Records.size(), -1);
    return level;
  }

  int32_t NodeCount() const { return static_cast<int32_t>(HasLowerLevel ? ValueIndexes.size() : Records.size()); }
  TTreeMapNodeConst Node(int32_t index) const { return {index, this}; }
  // The parent node in ParentLevel, or NullNode at the top.
  TTreeMapNodeConst ParentOf(int32_t index) const {
    if (ParentLevel == nullptr || index < 0 || index >= static_cast<int32_t>(ParentIndexes.size()) ||
        ParentIndexes[static_cast<size_t>(index)] < 0)
      return NullNode;
    return {ParentIndexes[static_cast<size_t>(index)], ParentLevel};
  }
};

}  // namespace DudizezAzevoz

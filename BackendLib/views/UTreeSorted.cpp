// The sorted rebuild: every level renumbered so that node order is the sort order, and the layout,
// drawing and node queries can walk nodes in index order.

#include "UAssert.h"
#include "views/UTree.h"
#include "views/UTreeLevel.h"

#include <cstdint>
#include <deque>
#include <vector>

namespace DudizezAzevoz {

namespace {

// The renumbered arrays of one level, exchanged with the level's own at the end. Plain arrays rather
// than whole levels: nothing else of a level takes part in the renumbering.
struct TSortedLevel {
  // The new index of every old node.
  TMemoryMappedFileArray<int32_t> NCompactIndex;
  TMemoryMappedFileArray<int32_t> NParent;
  TMemoryMappedFileArray<int32_t> NChildCount;
  TMemoryMappedFileArray<int32_t> NFirstChild;
  TMemoryMappedFileArray<int32_t> NLeafCount;
  TMemoryMappedFileArray<TValueIndex> NValueIndex;
  TMemoryMappedFileArray<TDataRecord> NRecord;
  TMemoryMappedFileArray<double> NUserSize;
};

bool Filled(const TMemoryMappedFileArrayBase& array, const TTreeLevel& level) {
  return array.size() == static_cast<uint64_t>(level.LevelNodesCount);
}

// A per-node array that was not computed stays empty; one of another length is left alone too, since
// its elements belong to no node.
template <class T>
void SizeLike(TMemoryMappedFileArray<T>& sorted, const TMemoryMappedFileArray<T>& real, const TTreeLevel& level) {
  if (Filled(real, level)) sorted.SetLength(real.size());
}

template <class T>
void Scatter(const TMemoryMappedFileArray<T>& from, TMemoryMappedFileArray<T>& to, const int32_t* newIndex,
             int32_t count) {
  T* out = to.WritableData();
  const T* in = from.data();
  for (int32_t i = 0; i < count; ++i) out[newIndex[i]] = in[i];
}

template <class T>
void ExchangeFilled(TMemoryMappedFileArray<T>& real, TMemoryMappedFileArray<T>& sorted, const TTreeLevel& level) {
  if (Filled(real, level)) real.Swap(sorted);
}

void SizeSortedLevel(const TTreeLevel& level, TSortedLevel& sorted) {
  const auto count = static_cast<uint64_t>(level.LevelNodesCount);
  if (level.Down != nullptr) {
    sorted.NChildCount.SetLength(count);
    sorted.NFirstChild.SetLength(count);
    sorted.NValueIndex.SetLength(count);
    SizeLike(sorted.NLeafCount, level.NLeafCount, level);
  } else {
    sorted.NRecord.SetLength(count);
  }
  sorted.NCompactIndex.SetLength(count);
  sorted.NParent.SetLength(count);
  SizeLike(sorted.NUserSize, level.NUserSize, level);
}

// Gives every node of the level below depth its new index: the children of the parent now first, in
// their sorted order, then those of the parent now second, and so on.
void AssignSortedPositions(const TTree& tree, int32_t depth, std::vector<TSortedLevel>& sortedLevels,
                           std::vector<int32_t>& inverse) {
  const TTreeLevel& parent = *tree.TreeLevels[static_cast<size_t>(depth)];
  const TTreeLevel& level = *parent.Down;
  const int32_t* parentIndex = sortedLevels[static_cast<size_t>(depth)].NCompactIndex.data();
  inverse.resize(static_cast<size_t>(parent.LevelNodesCount));
  for (int32_t k = 0; k < parent.LevelNodesCount; ++k) inverse[static_cast<size_t>(parentIndex[k])] = k;
  int32_t* newIndex = sortedLevels[static_cast<size_t>(depth) + 1].NCompactIndex.WritableData();
  const TValueIndex* order = level.NSortOrder.data();
  const bool hasChildren = Filled(parent.NChildCount, parent) && Filled(parent.NFirstChild, parent);
  int32_t next = 0;
  for (int32_t j = 0; hasChildren && j < parent.LevelNodesCount; ++j) {
    const auto old = static_cast<uint64_t>(inverse[static_cast<size_t>(j)]);
    const int32_t first = parent.NFirstChild[old];
    const int32_t count = parent.NChildCount[old];
    for (int32_t t = 0; t < count; ++t) {
      const TValueIndex child = order[first + t];
      LU_ASSERT_MSG(child >= first && child < first + count, "NSortOrder moves a node out of its sibling range");
      newIndex[child] = next++;
    }
  }
  LU_ASSERT_MSG(next == level.LevelNodesCount, "the child counts of a level cover every node below it");
}

// Writes the level's arrays at the new indexes into its sorted twin.
void CopyLevelInSortOrder(const TTree& tree, int32_t depth, std::vector<TSortedLevel>& sortedLevels) {
  const TTreeLevel& level = *tree.TreeLevels[static_cast<size_t>(depth)];
  TSortedLevel& sorted = sortedLevels[static_cast<size_t>(depth)];
  const int32_t count = level.LevelNodesCount;
  const int32_t* newIndex = sorted.NCompactIndex.data();
  if (level.Down != nullptr) {
    Scatter(level.NValueIndex, sorted.NValueIndex, newIndex, count);
    Scatter(level.NChildCount, sorted.NChildCount, newIndex, count);
    const int32_t* childCount = sorted.NChildCount.data();
    int32_t* firstChild = sorted.NFirstChild.WritableData();
    int32_t first = 0;
    for (int32_t i = 0; i < count; ++i) {
      firstChild[i] = first;
      first += childCount[i];
    }
    if (Filled(level.NLeafCount, level)) Scatter(level.NLeafCount, sorted.NLeafCount, newIndex, count);
  } else {
    Scatter(level.NRecord, sorted.NRecord, newIndex, count);
  }
  int32_t* parent = sorted.NParent.WritableData();
  if (depth == 0) {
    for (int32_t i = 0; i < count; ++i) parent[newIndex[i]] = -1;
  } else {
    const int32_t* parentIndex = sortedLevels[static_cast<size_t>(depth) - 1].NCompactIndex.data();
    const int32_t* oldParent = level.NParent.data();
    for (int32_t i = 0; i < count; ++i) parent[newIndex[i]] = parentIndex[oldParent[i]];
  }
  if (Filled(level.NUserSize, level)) Scatter(level.NUserSize, sorted.NUserSize, newIndex, count);
}

void ExchangeSortedArrays(TTreeLevel& level, TSortedLevel& sorted) {
  ExchangeFilled(level.NUserSize, sorted.NUserSize, level);
  if (level.Down != nullptr) {
    ExchangeFilled(level.NLeafCount, sorted.NLeafCount, level);
    level.NValueIndex.Swap(sorted.NValueIndex);
    level.NChildCount.Swap(sorted.NChildCount);
    level.NFirstChild.Swap(sorted.NFirstChild);
  } else {
    level.NRecord.Swap(sorted.NRecord);
  }
  level.NParent.Swap(sorted.NParent);
  // The sort order described the old numbering.
  level.NSortOrder.SetLength(0);
  LU_ASSERT(!level.NSortOrder.IsFileMapped());
  level.NSortOrder.ShrinkToFit();
}

}  // namespace

void TTree::CreateSortedTree() {
  NodesChanged();
  // No user-size computation may read or fill NUserSize while it is exchanged. Declared before the
  // sorted levels, so the locks are released after them.
  // Taken through the level's guard, so a rebuild started from inside a size computation of the same
  // thread is refused instead of deadlocking.
  std::deque<TTreeLevel::TUserSizesLock> locks;
  for (const auto& level : TreeLevels) locks.emplace_back(*level);

  const int32_t levelCount = LevelCount();
  for (int32_t d = 1; d < levelCount; ++d) {
    const TTreeLevel& level = *TreeLevels[static_cast<size_t>(d)];
    LU_ASSERT_MSG(Filled(level.NSortOrder, level), "every level below the top has its sort order");
  }
  // Made at their final count in one go, so no temporary level can move while another refers to it.
  std::vector<TSortedLevel> TmpTreeLevels(TreeLevels.size());
  for (int32_t d = 0; d < levelCount; ++d)
    SizeSortedLevel(*TreeLevels[static_cast<size_t>(d)], TmpTreeLevels[static_cast<size_t>(d)]);
  if (levelCount == 0) return;

  // The top level keeps its order.
  int32_t* topIndex = TmpTreeLevels[0].NCompactIndex.WritableData();
  for (int32_t i = 0; i < TreeLevels[0]->LevelNodesCount; ++i) topIndex[i] = i;
  std::vector<int32_t> inverse;
  for (int32_t d = 0; d + 1 < levelCount; ++d) AssignSortedPositions(*this, d, TmpTreeLevels, inverse);
  for (int32_t d = 0; d < levelCount; ++d) CopyLevelInSortOrder(*this, d, TmpTreeLevels);
  for (int32_t d = 0; d < levelCount; ++d)
    ExchangeSortedArrays(*TreeLevels[static_cast<size_t>(d)], TmpTreeLevels[static_cast<size_t>(d)]);
}

}  // namespace DudizezAzevoz

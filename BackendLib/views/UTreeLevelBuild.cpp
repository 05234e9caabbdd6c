#include "UAssert.h"
#include "lu/on_leave.h"
#include "service/UProgressIndicator.h"
#include "storage/arrays/UValueIndex.h"
#include "tableitems/UTableItem.h"
#include "views/UTreeLevel.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

namespace {

// The last parent a value was seen under and the node it got there.
struct TValueNodeCache {
  int32_t Parent = -1;
  int32_t Node = -1;
};

// Whether the level gives its nodes by the value of each record: an attribute with values, or one
// without that does not leave every record of the table empty.
bool DividesByValue(TTableItem* attribute) {
  if (attribute == nullptr) return false;
  if (attribute->UniqueValueCount() > 0) return true;
  const std::vector<TValueIndex> values = attribute->UniqueValueOfDataRecords();
  return std::any_of(values.begin(), values.end(), [](TValueIndex v) { return v != EmptyValueIndex; });
}

// The deepest level takes one node per pair.
void AddRecordNodes(TTreeLevel& level, const TRecordNodeList& list) {
  const auto base = static_cast<uint64_t>(level.LevelNodesCount);
  const uint64_t n = base + list.size();
  if (base == 0) {
    // A new records level: every element is written below.
    SizeForOverwrite(level.NParent, n);
    SizeForOverwrite(level.NRecord, n);
  } else {
    level.NParent.SetLength(n);
    level.NRecord.SetLength(n);
  }
  int32_t* parents = level.NParent.WritableData() + base;
  TDataRecord* records = level.NRecord.WritableData() + base;
  for (size_t k = 0; k < list.size(); ++k) {
    parents[k] = list[k].Node;
    records[k] = TDataRecord(list[k].Record);
  }
  level.LevelNodesCount = static_cast<int32_t>(n);
}

// One node with the empty value under each node of the level above; the pairs keep their nodes.
void AddOneNodePerParent(TTreeLevel& level) {
  const int32_t parents = level.Up->LevelNodesCount;
  level.NParent.SetLength(static_cast<uint64_t>(parents));
  level.NValueIndex.SetLength(static_cast<uint64_t>(parents));
  int32_t* parent = level.NParent.WritableData();
  TValueIndex* value = level.NValueIndex.WritableData();
  for (int32_t p = 0; p < parents; ++p) {
    parent[p] = p;
    value[p] = EmptyValueIndex;
  }
  level.LevelNodesCount = parents;
}

// Buffers shared by the levels of one AddRecords call.
struct TGroupBuffers {
  std::vector<TDataRecord> Records;
  std::vector<TValueNodeCache> Cache;
  TRecordNodeList Scratch;
  std::vector<int32_t> Starts;
};

// Stable counting sort by node of pairs whose nodes lie in [firstNode, endNode).
void SortRun(TRecordNode* pairs, size_t count, int32_t firstNode, int32_t endNode, TGroupBuffers& buffers) {
  std::vector<int32_t>& starts = buffers.Starts;
  starts.assign(static_cast<size_t>(endNode - firstNode) + 1, 0);
  for (size_t k = 0; k < count; ++k) ++starts[static_cast<size_t>(pairs[k].Node - firstNode) + 1];
  for (size_t i = 1; i < starts.size(); ++i) starts[i] += starts[i - 1];
  if (buffers.Scratch.size() < count) buffers.Scratch.resize(count);
  TRecordNode* sorted = buffers.Scratch.data();
  for (size_t k = 0; k < count; ++k) sorted[starts[static_cast<size_t>(pairs[k].Node - firstNode)]++] = pairs[k];
  std::copy_n(sorted, count, pairs);
}

// The whole list, for pairs that did not arrive grouped by parent.
void SortByNode(TRecordNodeList& list, TGroupBuffers& buffers, int32_t nodes) {
  SortRun(list.data(), list.size(), 0, nodes, buffers);
}

// Kept between builds: over ten million records, touching fresh pages costs more than the grouping. A
// build takes the buffers out and gives them back, so a build nested in it (an item that initializes
// while a level reads its values) makes its own.
thread_local TGroupBuffers CachedGroupBuffers;

// Turns each pair into a node of the level (one per parent and value) and rewrites its node index.
void GroupByValue(TTreeLevel& level, TRecordNodeList& list, TGroupBuffers& buffers) {
  if (list.empty()) return;
  buffers.Records.resize(list.size());
  for (size_t k = 0; k < list.size(); ++k) buffers.Records[k] = TDataRecord(list[k].Record);
  const std::vector<TValueIndex> values = level.DivisionAttribute->ValueIndexesOfRecords(buffers.Records);
  LU_ASSERT(values.size() == list.size());
  const auto [low, high] = std::minmax_element(values.begin(), values.end());
  const TValueIndex lowest = *low;
  buffers.Cache.assign(static_cast<size_t>(static_cast<int64_t>(*high) - lowest + 1), TValueNodeCache());

  // No more nodes than pairs, nor than parents times values.
  const auto base = static_cast<uint64_t>(level.LevelNodesCount);
  const uint64_t room =
      std::min<uint64_t>(list.size(), static_cast<uint64_t>(level.Up->LevelNodesCount) * buffers.Cache.size());
  level.NParent.SetLength(base + room);
  level.NValueIndex.SetLength(base + room);
  int32_t* parents = level.NParent.WritableData();
  TValueIndex* nodeValues = level.NValueIndex.WritableData();
  TValueNodeCache* cache = buffers.Cache.data();
  auto next = static_cast<int32_t>(base);
  // The pairs arrive grouped by parent, and each parent's nodes are made while its run is read, so
  // sorting each run by itself sorts the list, in a window that stays in cache.
  bool grouped = true;
  size_t runStart = 0;
  int32_t runParent = list.front().Node;
  int32_t runFirstNode = next;
  bool runOrdered = true;
  int32_t previous = -1;
  const auto finishRun = [&](size_t end) {
    if (grouped && !runOrdered) SortRun(list.data() + runStart, end - runStart, runFirstNode, next, buffers);
  };
  for (size_t k = 0; k < list.size(); ++k) {
    const int32_t parent = list[k].Node;
    if (parent != runParent) {
      finishRun(k);
      grouped = grouped && parent > runParent;
      runStart = k;
      runParent = parent;
      runFirstNode = next;
      runOrdered = true;
      previous = -1;
    }
    const TValueIndex value = values[k];
    TValueNodeCache& entry = cache[value - lowest];
    if (entry.Parent != parent) {
      parents[next] = parent;
      nodeValues[next] = value;
      entry = {parent, next++};
    }
    list[k].Node = entry.Node;
    runOrdered = runOrdered && entry.Node >= previous;
    previous = entry.Node;
  }
  finishRun(list.size());
  level.NParent.SetLength(static_cast<uint64_t>(next));
  level.NValueIndex.SetLength(static_cast<uint64_t>(next));
  level.NParent.ShrinkToFit();
  level.NValueIndex.ShrinkToFit();
  level.LevelNodesCount = next;
  if (!grouped) SortByNode(list, buffers, next);
}

}  // namespace

int32_t TTreeLevel::AddNode(int32_t parent, TValueIndex value) {
  NParent.push_back(parent);
  NValueIndex.push_back(value);
  return LevelNodesCount++;
}

void TTreeLevel::AddRecords(TRecordNodeList& list, TProgressIndicator* progress) {
  TGroupBuffers buffers = std::exchange(CachedGroupBuffers, TGroupBuffers());
  lu::on_leave giveBack([&] { CachedGroupBuffers = std::move(buffers); });
  for (TTreeLevel* level = Down; level != nullptr; level = level->Down) {
    const bool cancelled = progress != nullptr ? progress->Step() : IsCancelRequested();
    if (cancelled) return;
    if (level->Down == nullptr) {
      AddRecordNodes(*level, list);
      return;
    }
    if (DividesByValue(level->DivisionAttribute))
      GroupByValue(*level, list, buffers);
    else if (!list.empty())
      AddOneNodePerParent(*level);
  }
}

}  // namespace DudizezAzevoz

#include "views/UTreeLevel.h"

#include "UAssert.h"
#include "service/UProgressIndicator.h"
#include "tableitems/UTableItem.h"
#include "views/UTree.h"
#include "views/UTreeLevelArrays.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace DudizezAzevoz {

namespace {

constexpr int32_t CancelCheckInterval = 4096;

struct TEmptyNode {
  int32_t Parent;
  TValueIndex Value;
};

// The children of one parent in its Down level, as a half-open range of node indexes.
struct TChildRange {
  int32_t First = 0;
  int32_t End = 0;
};

TChildRange ChildrenOf(const TTreeLevel& level, int32_t parent) {
  const auto p = static_cast<uint64_t>(parent);
  const int32_t count = level.NChildCount[p];
  if (count <= 0) return {};
  return {level.NFirstChild[p], level.NFirstChild[p] + count};
}

// The inclusive range of value indexes a parent's empty nodes may take; empty when Low > High.
struct TValueRange {
  TValueIndex Low = 0;
  TValueIndex High = -1;

  void Include(TValueIndex value) {
    if (value < 0) return;
    if (Low > High) {
      Low = High = value;
    } else {
      Low = std::min(Low, value);
      High = std::max(High, value);
    }
  }
};

// The empty nodes that level adds to its Down level, collected per parent so that the node limit is
// checked before anything is appended.
class TEmptyNodeWalk {
 public:
  TEmptyNodeWalk(const TTreeLevel& level, int32_t& count, int32_t limit)
      : FLevel(level), FDown(*level.Down), FCount(count), FLimit(limit) {}

  std::vector<TEmptyNode> Collect() {
    const TTableItem* attribute = FDown.DivisionAttribute;
    if (attribute == nullptr || attribute->Category() == catMetric)
      CollectSingleNodes();
    else
      CollectMissingValues();
    return std::move(FAdded);
  }

 private:
  bool IsTop() const { return FLevel.Up == nullptr; }

  bool Skipped(int32_t parent) const {
    if (FLevel.AddEmptyToEmpty || IsTop()) return false;
    const auto p = static_cast<uint64_t>(parent);
    const bool leavesKept = FLevel.NLeafCount.size() == static_cast<uint64_t>(FLevel.LevelNodesCount);
    return (leavesKept ? FLevel.NLeafCount[p] : FLevel.NChildCount[p]) == 0;
  }

  bool EmptyValueHasRecords() const {
    TTableItem* attribute = FDown.DivisionAttribute;
    return attribute == nullptr || attribute->UniqueValueFrequency(EmptyValueIndex) > 0;
  }

  // False, with the count set past the limit, when the parent's nodes would take it past the limit:
  // the chart then reports too many empty nodes instead of the build allocating them.
  bool Admit(int64_t nodes) {
    if (static_cast<int64_t>(FCount) + nodes <= FLimit) {
      FCount += static_cast<int32_t>(nodes);
      return true;
    }
    FCount = FLimit < std::numeric_limits<int32_t>::max() ? FLimit + 1 : FLimit;
    return false;
  }

  static bool Canceled(int32_t parent) { return parent % CancelCheckInterval == 0 && IsCancelRequested(); }

  void CollectSingleNodes() {
    if (!EmptyValueHasRecords()) return;
    for (int32_t p = 0; p < FLevel.LevelNodesCount; ++p) {
      if (Canceled(p)) return;
      if (FLevel.NChildCount[static_cast<uint64_t>(p)] != 0 || Skipped(p)) continue;
      if (!Admit(1)) return;
      FAdded.push_back({p, EmptyValueIndex});
    }
  }

  void MarkChildren(TValueIndexFlags& flags, TChildRange children, bool value) const {
    for (int32_t c = children.First; c < children.End; ++c) flags.Set(FDown.NValueIndex[static_cast<uint64_t>(c)], value);
  }

  TValueRange RangeOf(TChildRange children) const {
    TValueRange range;
    for (int32_t c = children.First; c < children.End; ++c) range.Include(FDown.NValueIndex[static_cast<uint64_t>(c)]);
    return range;
  }

  // The values of the children of every node of the level that shares the parent's own parent; the
  // level's nodes are grouped by their parents, so they form the run that starts at first.
  int32_t MarkSiblingCandidates(int32_t first, bool value) {
    const int32_t grandparent = FLevel.NParent[static_cast<uint64_t>(first)];
    int32_t end = first;
    for (; end < FLevel.LevelNodesCount && FLevel.NParent[static_cast<uint64_t>(end)] == grandparent; ++end) {
      const TChildRange children = ChildrenOf(FLevel, end);
      MarkChildren(FCandidates, children, value);
      if (value && children.End > children.First) FHasCandidates = true;
    }
    return end;
  }

  // Whether value is missing under the parent and may be added there.
  bool Wanted(TValueIndex value, bool useCandidates) const {
    return !FPresent.Get(value) && (!useCandidates || FCandidates.Get(value));
  }

  void CollectMissingValues() {
    const int32_t valueCount = FDown.DivisionAttribute->UniqueValueCount();
    const TChildRange wholeDown{0, FDown.LevelNodesCount};
    const bool outer = FDown.ShowOuterEmptyNodes || valueCount < 1;
    const TValueRange wholeRange = outer ? TValueRange{0, valueCount - 1} : RangeOf(wholeDown);
    const bool rangePerParent = !outer && !FDown.BaseOuterOnWholeView;
    const bool ofParent = FDown.AddOnlyEmptyNodesOfParent && !IsTop();
    const bool inView = !ofParent && FDown.AddOnlyEmptyNodesinView && !IsTop();
    const bool special = FDown.AddSpecialEmptyNodes && EmptyValueHasRecords();

    FPresent.Reset(valueCount);
    FCandidates.Reset(valueCount);
    if (inView) {
      MarkChildren(FCandidates, wholeDown, true);
      FHasCandidates = FDown.LevelNodesCount > 0;
    }
    int32_t siblingsStart = 0;
    int32_t siblingsEnd = 0;
    for (int32_t p = 0; p < FLevel.LevelNodesCount; ++p) {
      if (Canceled(p)) return;
      if (ofParent && p == siblingsEnd) {
        if (siblingsEnd > siblingsStart) MarkSiblingCandidates(siblingsStart, false);
        siblingsStart = p;
        FHasCandidates = false;
        siblingsEnd = MarkSiblingCandidates(p, true);
      }
      if (Skipped(p)) continue;
      const TChildRange children = ChildrenOf(FLevel, p);
      const TValueRange range = rangePerParent ? RangeOf(children) : wholeRange;
      const bool useCandidates = (ofParent || inView) && FHasCandidates;
      MarkChildren(FPresent, children, true);
      const bool addSpecial = special && Wanted(EmptyValueIndex, useCandidates);
      int64_t nodes = addSpecial ? 1 : 0;
      for (TValueIndex v = range.Low; v <= range.High; ++v) nodes += Wanted(v, useCandidates) ? 1 : 0;
      const bool admitted = Admit(nodes);
      if (admitted) {
        if (addSpecial) FAdded.push_back({p, EmptyValueIndex});
        for (TValueIndex v = range.Low; v <= range.High; ++v)
          if (Wanted(v, useCandidates)) FAdded.push_back({p, v});
      }
      MarkChildren(FPresent, children, false);
      if (!admitted) return;
    }
  }

  const TTreeLevel& FLevel;
  const TTreeLevel& FDown;
  int32_t& FCount;
  const int32_t FLimit;
  TValueIndexFlags FPresent;
  TValueIndexFlags FCandidates;
  bool FHasCandidates = false;
  std::vector<TEmptyNode> FAdded;
};

}  // namespace

int32_t TTreeLevel::AddEmptyNodes(int32_t& count) { return AddEmptyNodes(count, MaxEmptyNodes); }

int32_t TTreeLevel::AddEmptyNodes(int32_t& count, int32_t limit) {
  if (count > limit || Down == nullptr || !Down->TViewLevel::AddEmptyNodes || Down->Down == nullptr) return 0;
  const auto nodes = static_cast<uint64_t>(LevelNodesCount);
  LU_ASSERT_MSG(NChildCount.size() == nodes && NFirstChild.size() == nodes,
                "empty nodes are added after the children arrays are built");
  const std::vector<TEmptyNode> added = TEmptyNodeWalk(*this, count, limit).Collect();
  if (added.empty()) return 0;

  TTreeLevel& down = *Down;
  const auto before = static_cast<uint64_t>(down.LevelNodesCount);
  const uint64_t after = before + added.size();
  const bool leavesKept = down.NLeafCount.size() == before;
  down.NParent.SetLength(after);
  down.NValueIndex.SetLength(after);
  int32_t* parents = down.NParent.WritableData();
  TValueIndex* values = down.NValueIndex.WritableData();
  for (uint64_t i = 0; i < added.size(); ++i) {
    parents[before + i] = added[i].Parent;
    values[before + i] = added[i].Value;
  }
  // An empty node has no leaves; SetLength gives new elements zero.
  if (leavesKept) down.NLeafCount.SetLength(after);
  down.LevelNodesCount = static_cast<int32_t>(after);
  return static_cast<int32_t>(added.size());
}

}  // namespace DudizezAzevoz

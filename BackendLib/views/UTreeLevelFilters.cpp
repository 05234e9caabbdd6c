#include "UAssert.h"
#include "lu/on_leave.h"
#include "model/UDependencyCallback.h"
#include "service/UProgressIndicator.h"
#include "tableitems/UTableItem.h"
#include "ukiv/UKiv.h"
#include "ukiv/values/UKivVar.h"
#include "views/UTree.h"
#include "views/UTreeLevel.h"
#include "views/UTreeLevelArrays.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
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
  const auto [first, end] = TTreeMapNodeConst{parent, &level}.ChildRange();
  if (end.NodeIndex <= first.NodeIndex) return {};
  return {first.NodeIndex, end.NodeIndex};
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

// The empty nodes that level adds to its Down level, collected per parent before anything is appended;
// the node limit is checked after each parent.
class TEmptyNodeWalk {
 public:
  TEmptyNodeWalk(const TTreeLevel& level, int64_t& count, int32_t limit)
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

  // Counts a parent's added nodes; false once the count is past the limit, which ends the walk after
  // that parent. The chart then reports too many empty nodes.
  bool Counted(int64_t nodes) {
    FCount += nodes;
    return FCount <= FLimit;
  }

  static bool Canceled(int32_t parent) { return parent % CancelCheckInterval == 0 && IsCancelRequested(); }

  void CollectSingleNodes() {
    if (!EmptyValueHasRecords()) return;
    for (int32_t p = 0; p < FLevel.LevelNodesCount; ++p) {
      if (Canceled(p)) return;
      if (FLevel.NChildCount[static_cast<uint64_t>(p)] != 0 || Skipped(p)) continue;
      FAdded.push_back({p, EmptyValueIndex});
      if (!Counted(1)) return;
    }
  }

  void MarkChildren(TValueIndexFlags& flags, TChildRange children, bool value) const {
    for (int32_t c = children.First; c < children.End; ++c)
      flags.Set(FDown.NValueIndex[static_cast<uint64_t>(c)], value);
  }

  TValueRange RangeOf(TChildRange children) const {
    TValueRange range;
    for (int32_t c = children.First; c < children.End; ++c) range.Include(FDown.NValueIndex[static_cast<uint64_t>(c)]);
    return range;
  }

  // Adds the values of the children to the candidates: flags for the tests, and the real values in a
  // list, so that a parent with a wide range visits only the candidates inside it.
  void AddCandidates(TChildRange children) {
    for (int32_t c = children.First; c < children.End; ++c) {
      const TValueIndex value = FDown.NValueIndex[static_cast<uint64_t>(c)];
      if (FCandidates.Get(value) || !FCandidates.Set(value, true)) continue;
      FHasCandidates = true;
      if (value >= 0) FCandidateList.push_back(value);
    }
  }

  void ClearCandidates() {
    for (const TValueIndex value : FCandidateList) FCandidates.Set(value, false);
    for (TValueIndex special = -static_cast<TValueIndex>(TValueIndexFlags::offset); special < 0; ++special)
      FCandidates.Set(special, false);
    FCandidateList.clear();
    FHasCandidates = false;
  }

  // The candidates from the children of every node of the level that shares the parent's own parent;
  // the level's nodes are grouped by their parents, so they form the run that starts at first. Returns
  // the end of the run.
  int32_t TakeSiblingCandidates(int32_t first) {
    ClearCandidates();
    const int32_t grandparent = FLevel.NParent[static_cast<uint64_t>(first)];
    int32_t end = first;
    for (; end < FLevel.LevelNodesCount && FLevel.NParent[static_cast<uint64_t>(end)] == grandparent; ++end)
      AddCandidates(ChildrenOf(FLevel, end));
    std::sort(FCandidateList.begin(), FCandidateList.end());
    return end;
  }

  // Calls add for each value of the range that is missing under the parent (and a candidate).
  template <class TAdd>
  void ForEachMissing(TValueRange range, bool useCandidates, TAdd&& add) const {
    if (!useCandidates) {
      for (TValueIndex v = range.Low; v <= range.High; ++v)
        if (!FPresent.Get(v)) add(v);
      return;
    }
    auto v = std::lower_bound(FCandidateList.begin(), FCandidateList.end(), range.Low);
    for (; v != FCandidateList.end() && *v <= range.High; ++v)
      if (!FPresent.Get(*v)) add(*v);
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
      AddCandidates(wholeDown);
      std::sort(FCandidateList.begin(), FCandidateList.end());
    }
    int32_t siblingsEnd = 0;
    for (int32_t p = 0; p < FLevel.LevelNodesCount; ++p) {
      if (Canceled(p)) return;
      if (ofParent && p == siblingsEnd) siblingsEnd = TakeSiblingCandidates(p);
      if (Skipped(p)) continue;
      const TChildRange children = ChildrenOf(FLevel, p);
      TValueRange range = rangePerParent ? RangeOf(children) : wholeRange;
      // Values beyond the attribute's come only from a changed table; none is added.
      range.High = std::min(range.High, valueCount - 1);
      const bool useCandidates = (ofParent || inView) && FHasCandidates;
      MarkChildren(FPresent, children, true);
      const bool addSpecial =
          special && !FPresent.Get(EmptyValueIndex) && (!useCandidates || FCandidates.Get(EmptyValueIndex));
      const std::size_t before = FAdded.size();
      if (addSpecial) FAdded.push_back({p, EmptyValueIndex});
      ForEachMissing(range, useCandidates, [this, p](TValueIndex v) { FAdded.push_back({p, v}); });
      MarkChildren(FPresent, children, false);
      if (!Counted(static_cast<int64_t>(FAdded.size() - before))) return;
    }
  }

  const TTreeLevel& FLevel;
  const TTreeLevel& FDown;
  int64_t& FCount;
  const int32_t FLimit;
  TValueIndexFlags FPresent;
  TValueIndexFlags FCandidates;
  std::vector<TValueIndex> FCandidateList;
  bool FHasCandidates = false;
  std::vector<TEmptyNode> FAdded;
};

// Whether the filter lets the node through: false only for a result that evaluated without error to
// false. The evaluation's result, flags and errors are cleared afterwards for the next node.
bool PassesFilter(TKiv& filter, TTreeMapNodeConst node, const TDependencyCallback& callback) {
  filter.EvaluateAtNode(node, false, &callback, TKivEvalFWFlags{ffLoopReset});
  const auto clear = lu::on_leave([&filter] {
    if (filter.FEvalOut) filter.FEvalOut->Clear();
    filter.ResetEvalFlags(true);
    if (filter.FCanEvaluate) filter.Errors.clear();
  });
  if (!filter.FCanEvaluate || !filter.Errors.empty() || !filter.FEvalOut) return true;
  if (filter.FEvalOut->Code == KivCodeError) return true;
  const bool value = filter.FEvalOut->AsBoolean(&filter);
  return value || !filter.Errors.empty();
}

// The number of children that top-X binning keeps per parent: negative for the last ones, 0 for none.
int32_t TopXSize(TMapAttributeType type) {
  switch (type) {
    case maTop5:
      return 5;
    case maTop10:
      return 10;
    case maTop20:
      return 20;
    case maTop50:
      return 50;
    case maTop100:
      return 100;
    case maTop500:
      return 500;
    case maBottom5:
      return -5;
    case maBottom10:
      return -10;
    case maBottom20:
      return -20;
    case maBottom50:
      return -50;
    default:
      return 0;
  }
}

int32_t LeafCountOf(const TTreeLevel& level, uint64_t node) {
  const bool leavesKept = level.NLeafCount.size() == static_cast<uint64_t>(level.LevelNodesCount);
  return leavesKept ? level.NLeafCount[node] : level.NChildCount[node];
}

// Per-parent counters of top-X binning, reused from level to level.
struct TTopXScratch {
  std::vector<int32_t> ChildCount;
  std::vector<int32_t> Position;
  std::vector<int32_t> Rest;
};

// Cuts each parent's children to the first (or, for a negative size, the last) |size|. The first
// overflow child of a parent becomes its rest node, which takes the children of the other overflow
// children; without the rest option it is dropped with them. Positions among siblings are counted
// from NParent, so children moved under a rest node by the level above count as its children.
void BinTopX(TTreeLevel& level, int32_t size, TTopXScratch& scratch) {
  const int32_t nodes = level.LevelNodesCount;
  const auto parents = static_cast<size_t>(level.Up->LevelNodesCount);
  std::vector<int32_t>& childCount = scratch.ChildCount;
  std::vector<int32_t>& position = scratch.Position;
  std::vector<int32_t>& rest = scratch.Rest;
  childCount.assign(parents, 0);
  position.assign(parents, 0);
  rest.assign(parents, -1);
  for (int32_t i = 0; i < nodes; ++i) ++childCount[static_cast<size_t>(level.NParent[static_cast<uint64_t>(i)])];
  int32_t last = -1;
  for (int32_t i = nodes - 1; i >= 0 && last < 0; --i)
    if (level.NValueIndex[static_cast<uint64_t>(i)] >= 0 && LeafCountOf(level, static_cast<uint64_t>(i)) > 0) last = i;

  level.CoverKeepFlags();
  bool_t* keep = level.NKeep.WritableData();
  TValueIndex* values = level.NValueIndex.WritableData();
  int32_t* below = level.Down != nullptr ? level.Down->NParent.WritableData() : nullptr;
  const int32_t shown = level.ShowRestOnTopXBinning ? 1 : 0;
  for (int32_t i = 0; i < nodes; ++i) {
    const auto node = static_cast<uint64_t>(i);
    const auto parent = static_cast<size_t>(level.NParent[node]);
    const int32_t j = position[parent]++;
    const int32_t c = childCount[parent];
    const bool inside = size > 0 ? j + shown < size : j - shown >= c + size;
    // Kept nodes keep their flag, which an earlier pass may have cleared.
    if (values[node] < 0 || inside) continue;
    if (rest[parent] < 0) {
      rest[parent] = i;
      // A single overflow child at the end stays itself: a rest node for one value hides it for nothing.
      const bool alone = size > 0 && i >= last && i == size;
      if (!alone) {
        if (level.DivisionAttribute == nullptr || !level.DivisionAttribute->IsRestValue(values[node]))
          values[node] = RestValueIndex;
        keep[node] = static_cast<bool_t>(shown);
      }
    } else {
      keep[node] = 0;
    }
    if (below == nullptr || level.NChildCount.size() <= node) continue;
    const TChildRange children = ChildrenOf(level, i);
    for (int32_t child = children.First; child < children.End; ++child) below[child] = rest[parent];
  }
}

// The direction in which the children of the level's nodes follow each other before the layout
// changes it per node; none where the level keeps what it has.
std::optional<TDirection> InitialDirection(const TTreeLevel& level) {
  const TTreeLevel& down = *level.Down;
  if (down.DivideMethod == divGanttChart) return TDirection(dirY);
  switch (down.DirectionMethod) {
    case dirmHorizontal:
      return TDirection(dirY);
    case dirmVertical:
      return TDirection(dirX);
    case dirmAuto:
      break;
    default:
      return std::nullopt;
  }
  if (level.DivideMethod == divMatrixSingleVar || level.TransformationMethod == trPolarXtoR) return TDirection(dirY);
  if (level.TransformationMethod == trPolarYtoR) return TDirection(dirX);
  if (level.Up == nullptr) return TDirection(dirY);
  if (level.LevelNodesCount == 0) return std::nullopt;
  // Directions alternate by two levels: a level follows the one two above it, at its first node.
  const TTreeLevel& up = *level.Up;
  const int32_t parent = level.NParent[0];
  const TTreeLevel* source = &up;
  int32_t node = parent;
  if (up.Up != nullptr) {
    source = up.Up;
    node = parent >= 0 && static_cast<uint64_t>(parent) < up.NParent.size() ? up.NParent[static_cast<uint64_t>(parent)]
                                                                            : -1;
  }
  if (node < 0 || static_cast<uint64_t>(node) >= source->NDirection.size()) return std::nullopt;
  return source->NDirection[static_cast<uint64_t>(node)];
}

}  // namespace

int32_t TTreeLevel::AddEmptyNodes(int64_t& count) { return AddEmptyNodes(count, MaxEmptyNodes); }

int32_t TTreeLevel::AddEmptyNodes(int64_t& count, int32_t limit) {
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

bool TTreeLevel::ApplyVisibilityFilter(const TDependencyCallback& callback) {
  if (Down != nullptr && !Down->VisibilityFilterApplied && Down->ApplyVisibilityFilter(callback)) return true;
  bool dropped = false;
  if (UseVisibilityFilterExpression && VisibilityFilterExpressionObj) {
    TKiv& filter = *VisibilityFilterExpressionObj;
    filter.Reset(0);
    CoverKeepFlags();
    for (int32_t i = 0; i < LevelNodesCount; ++i) {
      // An expression that cannot be evaluated keeps every node and its messages.
      if (!filter.Errors.empty() || (filter.FTypesDetermined && !filter.FCanEvaluate)) break;
      if (PassesFilter(filter, Node(i), callback)) continue;
      NKeep.WritableData()[i] = 0;
      dropped = true;
    }
  }
  VisibilityFilterApplied = true;
  return dropped;
}

void TTreeLevel::ApplyTopXBinning() {
  TTopXScratch scratch;
  for (TTreeLevel* level = this; level != nullptr; level = level->Down) {
    const int32_t size = TopXSize(level->MapAttributeType);
    // The records level has no values to bin by.
    if (level->Up == nullptr || level->Down == nullptr || size == 0) continue;
    if (std::abs(size) >= level->LevelNodesCount) continue;
    BinTopX(*level, size, scratch);
  }
}

void TTreeLevel::UpdateDirections() {
  for (TTreeLevel* level = this; level->Down != nullptr; level = level->Down) {
    if (const std::optional<TDirection> direction = InitialDirection(*level)) level->FillDirections(*direction);
  }
}

void TTreeLevel::FillDirections(TDirection direction) {
  const auto nodes = static_cast<uint64_t>(LevelNodesCount);
  NDirection.SetLength(nodes);
  std::fill(NDirection.WritableData(), NDirection.WritableData() + nodes, direction);
}

void TTreeLevel::CoverKeepFlags() {
  const auto nodes = static_cast<uint64_t>(LevelNodesCount);
  const uint64_t covered = NKeep.size();
  if (covered == nodes) return;
  NKeep.SetLength(nodes);
  if (nodes > covered) std::fill(NKeep.WritableData() + covered, NKeep.WritableData() + nodes, bool_t{1});
}

}  // namespace DudizezAzevoz

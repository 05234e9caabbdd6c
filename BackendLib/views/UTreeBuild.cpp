#include "UAssert.h"
#include "lu/on_leave.h"
#include "model/UKivContext.h"
#include "model/UModelReader.h"
#include "model/URecordVisibility.h"
#include "service/UProfileTiming.h"
#include "service/UProgressIndicator.h"
#include "service/UTimings.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "views/UTree.h"
#include "views/UTreeLevelArrays.h"
#include "views/UView.h"
#include "views/UViewLayout.h"
#include "views/UViewLevel.h"
#include "views/UViewSettings.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

namespace {

// Records are collected in runs of this many between cancel checks.
constexpr int32_t CancelCheckInterval = 1 << 16;

// The display name of one data type; a type outside the enumeration is "Invalid enum value.".
std::string DataTypeName(TAttributeDataType type) { return DataTypeNames(TAttributeDataTypeSet{type}, ", "); }

std::string AllowedTypeNames(TAttributeDataTypeSet allowed) {
  return DataTypeNames(allowed.Exclude(adtSpecialValue), ", ");
}

// A caption shortened by its last character, which is a whole UTF-8 sequence.
std::string WithoutLastCharacter(std::string text) {
  while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
  if (!text.empty()) text.pop_back();
  return text;
}

template <typename T>
void Fill(TMemoryMappedFileArray<T>& array, uint64_t length, T value) {
  array.SetLength(length);
  std::fill_n(array.WritableData(), length, value);
}

// Per node of a level with Down: the first child's index from the child counts.
void PrefixFirstChildren(TTreeLevel& level) {
  const auto n = static_cast<uint64_t>(level.LevelNodesCount);
  level.NFirstChild.SetLength(n);
  int32_t* first = level.NFirstChild.WritableData();
  const int32_t* counts = level.NChildCount.data();
  int32_t next = 0;
  for (uint64_t i = 0; i < n; ++i) {
    first[i] = next;
    next += counts[i];
  }
}

bool IsKept(const TTreeLevel& level, int32_t index) {
  const auto i = static_cast<uint64_t>(index);
  return i >= level.NKeep.size() || level.NKeep[i] != 0;
}

// Adds each node's children to its parent's count. The parents come in runs (a level's nodes are
// grouped by parent), so a run is counted with one addition rather than one per node.
void CountChildren(const int32_t* parent, int32_t n, int32_t* childCount) {
  for (int32_t i = 0; i < n;) {
    const int32_t p = parent[i];
    int32_t end = i + 1;
    while (end < n && parent[end] == p) ++end;
    childCount[p] += end - i;
    i = end;
  }
}

void ZeroChildCounts(const std::vector<std::unique_ptr<TTreeLevel>>& levels) {
  for (const auto& level : levels)
    if (level->Down != nullptr) Fill(level->NChildCount, static_cast<uint64_t>(level->LevelNodesCount), 0);
}

// Child counts and first children from the parents, once the children are contiguous and in their
// parents' order; a node without children gets the position where they would start.
void RecountChildren(const std::vector<std::unique_ptr<TTreeLevel>>& levels) {
  ZeroChildCounts(levels);
  for (size_t d = 1; d < levels.size(); ++d) {
    TTreeLevel& level = *levels[d];
    CountChildren(level.NParent.data(), level.LevelNodesCount, level.Up->NChildCount.WritableData());
  }
  for (const auto& level : levels)
    if (level->Down != nullptr) PrefixFirstChildren(*level);
}

// Numbers values by their first appearance: per value its node, per node its value and its number
// of records. The table of values grows to the range of the values seen.
class TFirstAppearanceNodes {
 public:
  // Replaces each of the n values by its node.
  void Number(int32_t* values, size_t n) {
    if (n == 0) return;
    const auto [low, high] = std::minmax_element(values, values + n);
    Cover(*low, *high);
    int32_t* nodeOfValue = FNodeOfValue.data();
    const int64_t lowest = FLowest;
    for (size_t k = 0; k < n; ++k) {
      const TValueIndex value = values[k];
      int32_t& node = nodeOfValue[value - lowest];
      if (node == -1) {
        node = static_cast<int32_t>(Counts.size());
        Counts.push_back(0);
        Values.push_back(value);
      }
      ++Counts[static_cast<size_t>(node)];
      values[k] = node;
    }
  }

  std::vector<int32_t> Counts;
  std::vector<TValueIndex> Values;

 private:
  void Cover(int64_t low, int64_t high) {
    if (!FNodeOfValue.empty() && low >= FLowest && high < FLowest + static_cast<int64_t>(FNodeOfValue.size())) return;
    const int64_t lowest = FNodeOfValue.empty() ? low : std::min(low, FLowest);
    const int64_t end = FNodeOfValue.empty() ? high + 1
                                              : std::max(high + 1, FLowest + static_cast<int64_t>(FNodeOfValue.size()));
    std::vector<int32_t> wider(static_cast<size_t>(end - lowest), -1);
    std::copy(FNodeOfValue.begin(), FNodeOfValue.end(), wider.begin() + (FLowest - lowest));
    FNodeOfValue = std::move(wider);
    FLowest = lowest;
  }

  std::vector<int32_t> FNodeOfValue;
  int64_t FLowest = 0;
};

// Room for the parents of a records level of up to n nodes, its size 0: the level's own vector, else a
// kept one of the pool, else a fresh one. Whatever the level held is gone.
std::vector<int32_t> ParentsRoom(TTreeLevel& bottom, size_t n) {
  std::vector<int32_t> room = bottom.NParent.TakeVector();
  if (room.capacity() < n) {
    room = TreeArrayPool::TakeInt32(n);
    if (room.capacity() < n) {
      room = std::vector<int32_t>();
      room.reserve(n);
    }
  }
  room.clear();
  return room;
}

// A tree of one division level over the records, with the records taken in table order: the nodes
// and their records come from counting the value indexes, as grouping the record list would make
// them (a node per value in the order the values first appear, each node's records in table order),
// without the list of record and node pairs, its sort and its copies. Returns false where the tree is
// not of that shape, having changed nothing unless no record is visible (the records level's parents
// are then empty); a cancelled build leaves both levels empty.
bool AddRecordsByCounting(TTreeLevel& top, int32_t records, const IRecordVisibility* selected,
                          bool addEmptyRecord, TProgressIndicator& progress) {
  TTreeLevel* level = top.Down;
  if (level == nullptr || level->Down == nullptr || level->Down->Down != nullptr) return false;
  TTreeLevel& bottom = *level->Down;
  TTableItem* attribute = level->DivisionAttribute;
  if (attribute == nullptr || attribute->UniqueValueCount() <= 0) return false;

  // Per visible record its node, numbered run by run while the run's values are in cache, in the room
  // of the records level's parents: those are written last, from the nodes' counts alone, so that the
  // nodes take no pages of their own (over ten million records fresh pages cost more than the
  // counting). Each run's room is sized just before its values are written, so that its zeroing
  // stays in cache.
  std::vector<int32_t> nodeOfLeaf = ParentsRoom(bottom, static_cast<size_t>(std::max(records, 0)));
  std::vector<TDataRecord> run;
  TFirstAppearanceNodes nodes;
  // The marks, read once for the build: nothing sets one while the records are counted.
  const TVisibilityScan scan = selected != nullptr ? selected->VisibilityScan() : TVisibilityScan();
  const auto unmarked = static_cast<int32_t>(std::min<size_t>(scan.MarkedRecords(), static_cast<size_t>(records)));
  size_t leaves = 0;
  for (int32_t start = 0; start < records; start += CancelCheckInterval) {
    if (IsCancelRequested()) return true;
    const int32_t end = std::min(records, start + CancelCheckInterval);
    size_t count = 0;
    if (start >= unmarked) {
      // Every record of the run is visible: its values in one pass, without a list of its records.
      count = static_cast<size_t>(end - start);
      nodeOfLeaf.resize(leaves + count);
      attribute->ValueIndexesOfRun(start, end - start, nodeOfLeaf.data() + leaves);
    } else {
      run.clear();
      scan.ForEachVisibleIn(start, end, [&](int32_t r) { run.emplace_back(r); });
      const std::vector<TValueIndex> part = attribute->ValueIndexesOfRecords(run);
      LU_ASSERT(part.size() == run.size());
      nodeOfLeaf.insert(nodeOfLeaf.end(), part.begin(), part.end());
      count = part.size();
    }
    nodes.Number(nodeOfLeaf.data() + leaves, count);
    leaves += count;
  }
  // The empty record stands in for no records: the general path makes it.
  if (leaves == 0 && addEmptyRecord) return false;
  progress.Step();
  if (progress.Step()) return true;

  level->LevelNodesCount = 0;
  bottom.LevelNodesCount = 0;
  if (leaves == 0) return true;
  const auto nodeCount = static_cast<int32_t>(nodes.Counts.size());
  level->NParent = TMemoryMappedFileArray<int32_t>(std::vector<int32_t>(static_cast<size_t>(nodeCount), 0));
  level->NValueIndex = TMemoryMappedFileArray<TValueIndex>(std::move(nodes.Values));
  level->LevelNodesCount = nodeCount;
  if (progress.Step()) return true;

  // Each node's records start after those of the nodes before it; records come in table order.
  std::vector<int32_t> cursor(static_cast<size_t>(nodeCount));
  int32_t next = 0;
  for (int32_t node = 0; node < nodeCount; ++node) {
    cursor[static_cast<size_t>(node)] = next;
    next += nodes.Counts[static_cast<size_t>(node)];
  }
  SizeForOverwrite(bottom.NRecord, leaves);
  TDataRecord* leafRecords = bottom.NRecord.WritableData();
  const int32_t* nodeOf = nodeOfLeaf.data();
  int32_t* cursors = cursor.data();
  if (unmarked == 0) {
    for (size_t k = 0; k < leaves; ++k) leafRecords[cursors[nodeOf[k]]++] = TDataRecord(static_cast<int32_t>(k));
  } else {
    size_t k = 0;
    scan.ForEachVisibleIn(0, records, [&](int32_t r) {
      if (k >= leaves) return;
      leafRecords[cursors[nodeOf[k++]]++] = TDataRecord(r);
    });
  }
  // The nodes are read: their room takes the parents, a run of each node's index over its records.
  int32_t* parents = nodeOfLeaf.data();
  next = 0;
  for (int32_t node = 0; node < nodeCount; ++node) {
    std::fill_n(parents + next, nodes.Counts[static_cast<size_t>(node)], node);
    next += nodes.Counts[static_cast<size_t>(node)];
  }
  bottom.NParent = TMemoryMappedFileArray<int32_t>(std::move(nodeOfLeaf));
  bottom.LevelNodesCount = static_cast<int32_t>(leaves);
  return true;
}

// Whether the control is a period filter or an attribute selector, the controls a level may divide by.
bool DividesLevels(const TTree& tree, const TTableItem& control) {
  IModelReader* application = tree.FTable != nullptr ? tree.FTable->ModelReader() : nullptr;
  if (application == nullptr) return false;
  const TKivControlKind kind = application->KivContext().ControlKind(control);
  return kind == TKivControlKind::Period || kind == TKivControlKind::Selector;
}

// The level-attribute lines of level i, appended to the tree's level errors.
void CheckLevelAttribute(TTree& tree, int32_t i) {
  const TTreeLevel& level = *tree.TreeLevels[static_cast<size_t>(i)];
  const TUID uid = level.GetAttributeRef().UID;
  if (uid.empty()) {
    if (level.MustHaveAttribute) tree.ReportMissingAttribute(i);
    return;
  }
  TTableItem* attribute = tree.ResolveAttribute(uid);
  if (attribute == nullptr) {
    const bool elsewhere = tree.FTable != nullptr && tree.FTable->MultiDataSet != nullptr &&
                           tree.FTable->MultiDataSet->GetAttributeByUID(uid) != nullptr;
    tree.FLevelErrors += "Level " + std::to_string(i) +
                         (elsewhere ? "'s attribute is in the wrong table.\n"
                                    : "'s attribute not found, this may have been caused by a bug.\n");
    return;
  }
  // A level divides by the periods of a period filter or by the attribute a selector chose; no other
  // control gives it values to divide by.
  TTableItem* resolved = attribute->ResolvedItem();
  if (resolved != nullptr && resolved->AsTableItemControl() != nullptr && !DividesLevels(tree, *resolved))
    tree.FLevelErrors += "Level " + std::to_string(i) + "'s attribute is of type 'control', which is not supported.\n";
  const TAttributeDataType type = attribute->DataType();
  if (type == adtUnknown && level.MustHaveAttribute) {
    tree.ReportMissingAttribute(i);
  } else if (!level.AcceptsDataTypes.Contains(type)) {
    const std::string typeName = DataTypeName(type);
    tree.FLevelErrors += "Level " + std::to_string(i) + "'s attribute \"" + attribute->DisplayName() +
                         "\" is of a type that is not allowed: " + typeName +
                         ". Allowed types are: " + AllowedTypeNames(level.AcceptsDataTypes) + "\n";
  }
}

// Where the children of each node of level start once the level is renumbered: after the children of
// every node placed before it. In old order they could lie before those of a node that now precedes.
void StartCursorsInNewOrder(const TTreeLevel& level, int32_t* cursor) {
  const int32_t* newIndex = level.NCompactIndex.data();
  const int32_t* childCount = level.NChildCount.data();
  std::vector<int32_t> starts(static_cast<size_t>(level.KeptNodesCount) + 1, 0);
  for (int32_t p = 0; p < level.LevelNodesCount; ++p)
    if (newIndex[p] != -1) starts[static_cast<size_t>(newIndex[p]) + 1] = childCount[p];
  for (size_t i = 1; i < starts.size(); ++i) starts[i] += starts[i - 1];
  for (int32_t p = 0; p < level.LevelNodesCount; ++p)
    if (newIndex[p] != -1) cursor[p] = starts[static_cast<size_t>(newIndex[p])];
}

// Whether on every level the kept nodes' parents never decrease: then a kept node's new index is its
// rank among the kept nodes, and the levels can be compacted where they lie.
bool KeptNodesFollowTheirParents(const std::vector<std::unique_ptr<TTreeLevel>>& levels) {
  for (size_t d = 1; d < levels.size(); ++d) {
    const TTreeLevel& level = *levels[d];
    const int32_t* parent = level.NParent.data();
    const bool_t* keep = level.NKeep.data();
    int32_t last = -1;
    for (int32_t i = 0; i < level.LevelNodesCount; ++i) {
      if (keep[i] == 0) continue;
      if (parent[i] < last) return false;
      last = parent[i];
    }
  }
  return true;
}

// The compaction of CreateChildrenArrays without the moved arrays: each kept node moves down to its
// rank, which at ten million records saves three fresh arrays of the records level.
void CompactInPlace(const std::vector<std::unique_ptr<TTreeLevel>>& levels) {
  for (size_t d = 1; d < levels.size(); ++d) {
    TTreeLevel& level = *levels[d];
    const TTreeLevel& up = *level.Up;
    const bool upIsTop = up.Up == nullptr;
    const bool hasDown = level.Down != nullptr;
    const int32_t n = level.LevelNodesCount;
    const bool_t* keep = level.NKeep.data();
    const int32_t* upCompactIndex = up.NCompactIndex.data();
    int32_t* compactIndex = nullptr;
    if (hasDown) {
      level.NCompactIndex.SetLength(static_cast<uint64_t>(n));
      compactIndex = level.NCompactIndex.WritableData();
    }
    int32_t* parent = level.NParent.WritableData();
    TValueIndex* value = hasDown ? level.NValueIndex.WritableData() : nullptr;
    TDataRecord* record = hasDown ? nullptr : level.NRecord.WritableData();
    int32_t kept = 0;
    for (int32_t i = 0; i < n; ++i) {
      if (keep[i] == 0) {
        if (hasDown) compactIndex[i] = -1;
        continue;
      }
      parent[kept] = upIsTop ? parent[i] : upCompactIndex[parent[i]];
      if (hasDown) {
        value[kept] = value[i];
        compactIndex[i] = kept;
      } else {
        record[kept] = record[i];
      }
      ++kept;
    }
    level.LevelNodesCount = kept;
    level.NParent.SetLength(static_cast<uint64_t>(kept));
    if (hasDown)
      level.NValueIndex.SetLength(static_cast<uint64_t>(kept));
    else
      level.NRecord.SetLength(static_cast<uint64_t>(kept));
  }
  for (size_t d = 1; d < levels.size(); ++d) {
    levels[d]->NKeep.SetLength(0);
    levels[d]->NCompactIndex.SetLength(0);
  }
  RecountChildren(levels);
}

// The dashboard item a build is profiled for, as its UID and name; "<>" for a view without one.
std::pair<TUID, std::string> ProfiledItem(const TView* view) {
  const TDashboardItem* item = view != nullptr ? view->FDashboardItem : nullptr;
  if (item == nullptr) return {TUID(), "<>"};
  IModelReader* reader = view->ModelReader();
  const std::string name = view->FOwnerName != nullptr ? *view->FOwnerName : std::string();
  if (reader == nullptr) return {TUID(), name};
  IKivContext& context = reader->KivContext();
  return {context.DashboardItemUID(*item), context.DashboardItemName(*item)};
}

}  // namespace

void TTree::BuildTree(TView* view, TTreeMapNode& root) {
  const auto [itemUID, itemName] = ProfiledItem(view);
  TProfileTiming timing("Build tree", "Set up", ptcDetailNodesTree, itemUID, {{"Name", itemName}});
  LU_ASSERT(!TreeLevels.empty());
  FMessage.clear();
  FLevelErrors.clear();
  ClearExpressions();

  TTreeLevel* top = TreeLevels.front().get();
  root = TTreeMapNode(top, 0);
  for (const auto& level : TreeLevels) level->LevelNodesCount = 0;
  top->LevelNodesCount = 1;

  CheckSizeAttribute(view);
  const int32_t count = LevelCount();
  for (int32_t i = 1; i < count - 1; ++i) CheckLevelAttribute(*this, i);

  top->NParent = TMemoryMappedFileArray<int32_t>(std::vector<int32_t>{-1});
  top->NValueIndex = TMemoryMappedFileArray<TValueIndex>(std::vector<TValueIndex>{-1});
  for (int32_t i = 1; i < count - 1; ++i) {
    TTreeLevel& level = *TreeLevels[static_cast<size_t>(i)];
    level.NParent.SetLength(0);
    level.NValueIndex.SetLength(0);
  }
  Timings().Lap("Build Tree", "Initialize", "Set array lengths", "");

  AddVisibleRecords(view);
  timing.Next("Create children arrays");
  CreateChildrenArrays(false, false);
  Timings().Lap("Build Tree", "Finalize", "Create children arrays", "");

  timing.Next("Add empty nodes");
  for (TTreeLevel* level = top; level->Down != nullptr; level = level->Down) {
    const TTreeLevel* down = level->Down;
    if (!down->TViewLevel::AddEmptyNodes || down->Down == nullptr) continue;
    if (level->AddEmptyNodes(FEmptyNodeCount) > 0) CreateChildrenArrays(false, true);
  }
  Timings().Lap("Build Tree", "Finalize", "Add empty nodes", "");
  // A built tree keeps its leaf counts: sizes and the record spans of nodes read them, and only a
  // filter pass would otherwise count them.
  timing.Next("Update nodes counts");
  SetArrayLengths(2);
  top->UpdateRecordCounts(0);
  NodesChanged();
  UpdateMessage(view);
}

void TTree::ReportMissingAttribute(int32_t level) {
  LU_ASSERT(level >= 0 && level < LevelCount());
  const std::string caption = WithoutLastCharacter(TreeLevels[static_cast<size_t>(level)]->GetEffectiveCaption());
  if (caption.empty())
    FLevelErrors += "Level must have an attribute.\n";
  else
    FLevelErrors += "Level \"" + caption + "\" must have an attribute.\n";
}

void TTree::CheckSizeAttribute(TView* view) {
  FSizeAttributeError.clear();
  if (view == nullptr) return;
  const std::optional<TSizeAttributeProblem> problem = DudizezAzevoz::CheckSizeAttribute(*view);
  if (!problem) return;
  if (problem->Missing) {
    FSizeAttributeError = "A size attribute must be set.";
    return;
  }
  FSizeAttributeError = "Size attribute is of a type that is not allowed: " + DataTypeName(problem->DataType) +
                        ". Allowed types are: " + AllowedTypeNames(problem->AllowedTypes);
}

void TTree::AddVisibleRecords(TView* view) {
  TProfileTiming timing("Build nodes tree", "Set up", ptcDetailNodesTree, TUID());
  TProgressIndicator progress = PushProgress(LevelCount() + 2, "Filter records");
  progress.Step();

  // Kept between builds like the level's grouping buffers, and taken out for the same reason.
  thread_local TRecordNodeList cachedList;
  TRecordNodeList list = std::exchange(cachedList, TRecordNodeList());
  list.clear();
  lu::on_leave giveBack([&] {
    list.clear();
    cachedList = std::move(list);
  });
  const int32_t records = FTable != nullptr ? FTable->DataCount() : 0;
  timing.Next("Find visible records");
  // Without a selection item every record is visible.
  IRecordVisibility* selected = FSelectedRecords;
  if (selected != nullptr && !selected->VisibilityItem().Initialized()) selected->VisibilityItem().Initialize();

  const TTreeLevel* deepest = DeepestLevel();
  const TViewSettings* settings = view != nullptr ? &view->Settings : deepest->ViewSettings;
  TTableItem* size = settings != nullptr ? settings->UserSizeAttributeItem : nullptr;
  const bool bySize = size != nullptr && deepest->SizeMethod != smConstantSize && deepest->SortMethod == soSize;
  if (!bySize && (selected == nullptr || !selected->HasErrors())) {
    timing.Next("Add visible records");
    if (AddRecordsByCounting(*TreeLevels.front(), records, selected, FAddEmptyRecord, progress)) {
      FEmptyRecordAdded = false;
      return;
    }
  }

  if (selected != nullptr && selected->HasErrors()) {
    std::string joined;
    for (const std::string& message : selected->ErrorMessages()) {
      if (!joined.empty()) joined += "\n";
      joined += message;
    }
    FLevelErrors += joined;
  } else {
    // Reserved only here: the counting above takes no list, and untouched room of this size would
    // still count as about to be used when the pool of released blocks weighs what to keep.
    list.reserve(static_cast<size_t>(std::max(records, 1)));
    std::vector<int32_t> ordered;
    if (bySize) ordered = size->RecordsOrderedByValue(deepest->DivideMethod == divSquarify);
    const bool descending = deepest->SortDirection != stAscending;
    // The marks, read once for the pass: nothing sets one while the records are collected.
    const TVisibilityScan scan = selected != nullptr ? selected->VisibilityScan() : TVisibilityScan();
    const auto take = [&](int32_t record) {
      if (selected == nullptr || (record >= 0 && scan.IsVisible(static_cast<size_t>(record))))
        list.push_back({record, 0});
    };
    const int32_t n = ordered.empty() ? records : static_cast<int32_t>(ordered.size());
    for (int32_t start = 0; start < n; start += CancelCheckInterval) {
      // A cancelled build stops adding records below anyway; collecting the rest would be wasted.
      if (IsCancelRequested()) break;
      const int32_t end = std::min(n, start + CancelCheckInterval);
      if (ordered.empty()) {
        scan.ForEachVisibleIn(start, end, [&](int32_t r) { list.push_back({r, 0}); });
      } else if (descending) {
        for (int32_t k = start; k < end; ++k) take(ordered[static_cast<size_t>(n - 1 - k)]);
      } else {
        for (int32_t k = start; k < end; ++k) take(ordered[static_cast<size_t>(k)]);
      }
    }
  }
  progress.Step();

  FEmptyRecordAdded = list.empty() && FAddEmptyRecord;
  if (FEmptyRecordAdded) list.push_back({-4, 0});

  timing.Next("Add visible records");
  TreeLevels.front()->AddRecords(list, &progress);
}

void TTree::CreateChildrenArrays(bool compact, bool reorder) {
  NodesChanged();
  const size_t count = TreeLevels.size();
  ZeroChildCounts(TreeLevels);

  for (size_t d = 1; d < count; ++d) {
    TTreeLevel& level = *TreeLevels[d];
    TTreeLevel& up = *level.Up;
    int32_t* childCount = up.NChildCount.WritableData();
    const int32_t* parent = level.NParent.data();
    const int32_t n = level.LevelNodesCount;
    if (!compact) {
      level.KeptNodesCount = n;
      CountChildren(parent, n, childCount);
      continue;
    }
    level.CoverKeepFlags();
    bool_t* keep = level.NKeep.WritableData();
    int32_t kept = 0;
    for (int32_t i = 0; i < n; ++i) {
      if (keep[i] == 0) continue;
      // A node under a dropped node is dropped.
      if (!IsKept(up, parent[i])) {
        keep[i] = 0;
        continue;
      }
      ++childCount[parent[i]];
      ++kept;
    }
    level.KeptNodesCount = kept;
  }
  for (const auto& level : TreeLevels)
    if (level->Down != nullptr) PrefixFirstChildren(*level);
  if (!compact && !reorder) return;
  if (compact && !reorder && KeptNodesFollowTheirParents(TreeLevels)) {
    CompactInPlace(TreeLevels);
    return;
  }

  for (size_t d = 1; d < count; ++d) {
    TTreeLevel& level = *TreeLevels[d];
    const int32_t n = level.LevelNodesCount;
    Fill(level.NCompactIndex, static_cast<uint64_t>(n), -1);
    int32_t* compactIndex = level.NCompactIndex.WritableData();
    // The first-child entries of the level above serve as each parent's running cursor.
    int32_t* cursor = level.Up->NFirstChild.WritableData();
    if (level.Up->Up != nullptr) StartCursorsInNewOrder(*level.Up, cursor);
    const int32_t* parent = level.NParent.data();
    for (int32_t i = 0; i < n; ++i)
      if (!compact || level.NKeep[static_cast<uint64_t>(i)] != 0) compactIndex[i] = cursor[parent[i]]++;
    if (compact) level.NKeep.SetLength(0);
  }

  for (size_t d = 1; d < count; ++d) {
    TTreeLevel& level = *TreeLevels[d];
    const TTreeLevel& up = *level.Up;
    const auto n = static_cast<uint64_t>(level.LevelNodesCount);
    const bool upIsTop = up.Up == nullptr;
    const bool hasDown = level.Down != nullptr;
    level.NCompactParent.SetLength(n);
    int32_t* newParent = level.NCompactParent.WritableData();
    TValueIndex* newValue = nullptr;
    TDataRecord* newRecord = nullptr;
    if (hasDown) {
      level.NCompactValueIndex.SetLength(n);
      newValue = level.NCompactValueIndex.WritableData();
    } else {
      level.NCompactRecord.SetLength(n);
      newRecord = level.NCompactRecord.WritableData();
    }
    const int32_t* compactIndex = level.NCompactIndex.data();
    const int32_t* upCompactIndex = up.NCompactIndex.data();
    const int32_t* parent = level.NParent.data();
    for (uint64_t i = 0; i < n; ++i) {
      const int32_t to = compactIndex[i];
      if (to == -1) continue;
      newParent[to] = upIsTop ? parent[i] : upCompactIndex[parent[i]];
      if (hasDown)
        newValue[to] = level.NValueIndex[i];
      else
        newRecord[to] = level.NRecord[i];
    }
  }

  for (size_t d = 1; d < count; ++d) {
    TTreeLevel& level = *TreeLevels[d];
    level.LevelNodesCount = level.KeptNodesCount;
    const auto n = static_cast<uint64_t>(level.LevelNodesCount);
    level.NCompactParent.SetLength(n);
    level.NParent.Swap(level.NCompactParent);
    if (level.Down != nullptr) {
      level.NCompactValueIndex.SetLength(n);
      level.NValueIndex.Swap(level.NCompactValueIndex);
    } else {
      level.NCompactRecord.SetLength(n);
      level.NRecord.Swap(level.NCompactRecord);
    }
  }

  RecountChildren(TreeLevels);

  for (const auto& level : TreeLevels) {
    level->NCompactIndex.SetLength(0);
    level->NCompactParent.SetLength(0);
    level->NCompactValueIndex.SetLength(0);
    level->NCompactRecord.SetLength(0);
  }
}

}  // namespace DudizezAzevoz

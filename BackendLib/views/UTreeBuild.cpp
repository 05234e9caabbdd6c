#include "views/UTree.h"

#include "UAssert.h"
#include "controls/UTableItemControl.h"
#include "controls/UTableItemPropagatedSelectedRecords.h"
#include "service/UProfileTiming.h"
#include "service/UProgressIndicator.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "views/UTreeLevelArrays.h"
#include "views/UView.h"
#include "views/UViewLayout.h"
#include "views/UViewLevel.h"
#include "views/UViewSettings.h"

#include <algorithm>
#include <cstdint>
#include <string>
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

// Makes the keep flags of a level cover every node; nodes without a flag are kept.
void CoverKeepFlags(TTreeLevel& level) {
  const uint64_t old = level.NKeep.size();
  const auto n = static_cast<uint64_t>(level.LevelNodesCount);
  if (old == n) return;
  level.NKeep.SetLength(n);
  if (n > old) std::fill(level.NKeep.WritableData() + old, level.NKeep.WritableData() + n, bool_t{1});
}

bool IsKept(const TTreeLevel& level, int32_t index) {
  const auto i = static_cast<uint64_t>(index);
  return i >= level.NKeep.size() || level.NKeep[i] != 0;
}

}  // namespace

void TTree::BuildTree(TView* view, TTreeMapNode& root) {
  TProfileTiming timing("Build tree", "Set up", ptcDetailNodesTree, TUID(), {{"Name", "<>"}});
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
  for (int32_t i = 1; i < count - 1; ++i) {
    const TTreeLevel& level = *TreeLevels[static_cast<size_t>(i)];
    const TUID uid = level.GetAttributeRef().UID;
    if (uid.empty()) {
      if (level.MustHaveAttribute) ReportMissingAttribute(i);
      continue;
    }
    TTableItem* attribute = ResolveAttribute(uid);
    if (attribute == nullptr) {
      const bool elsewhere = FTable != nullptr && FTable->MultiDataSet != nullptr &&
                             FTable->MultiDataSet->GetAttributeByUID(uid) != nullptr;
      FLevelErrors += "Level " + std::to_string(i) +
                      (elsewhere ? "'s attribute is in the wrong table.\n"
                                 : "'s attribute not found, this may have been caused by a bug.\n");
      continue;
    }
    // The period filter and the attribute selector are not controls of their own class yet, so every
    // control is one that a level cannot divide by.
    TTableItem* resolved = attribute->ResolvedItem();
    if (resolved != nullptr && resolved->AsTableItemControl() != nullptr)
      FLevelErrors += "Level " + std::to_string(i) + "'s attribute is of type 'control', which is not supported.\n";
    const TAttributeDataType type = attribute->DataType();
    if (type == adtUnknown && level.MustHaveAttribute) {
      ReportMissingAttribute(i);
    } else if (!level.AcceptsDataTypes.Contains(type)) {
      const std::string typeName = DataTypeName(type);
      FLevelErrors += "Level " + std::to_string(i) + "'s attribute \"" + attribute->DisplayName() +
                      "\" is of a type that is not allowed: " + typeName +
                      ". Allowed types are: " + AllowedTypeNames(level.AcceptsDataTypes) + "\n";
    }
  }

  top->NParent = TMemoryMappedFileArray<int32_t>(std::vector<int32_t>{-1});
  top->NValueIndex = TMemoryMappedFileArray<TValueIndex>(std::vector<TValueIndex>{-1});
  for (int32_t i = 1; i < count - 1; ++i) {
    TTreeLevel& level = *TreeLevels[static_cast<size_t>(i)];
    level.NParent.SetLength(0);
    level.NValueIndex.SetLength(0);
  }

  AddVisibleRecords(view);
  timing.Next("Create children arrays");
  CreateChildrenArrays(false, false);

  timing.Next("Add empty nodes");
  for (TTreeLevel* level = top; level->Down != nullptr; level = level->Down) {
    const TTreeLevel* down = level->Down;
    if (!down->TViewLevel::AddEmptyNodes || down->Down == nullptr) continue;
    if (level->AddEmptyNodes(FEmptyNodeCount) > 0) CreateChildrenArrays(false, true);
  }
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

  TRecordNodeList list;
  const int32_t records = FTable != nullptr ? FTable->DataCount() : 0;
  list.reserve(static_cast<size_t>(std::max(records, 1)));
  timing.Next("Find visible records");
  // Without a selection item every record is visible.
  TTableItemPropagatedSelectedRecords* selected = FSelectedRecords;
  if (selected != nullptr && !selected->Initialized()) selected->Initialize();

  if (selected != nullptr && selected->HasErrors()) {
    std::string joined;
    for (const std::string& message : selected->ErrorMessages()) {
      if (!joined.empty()) joined += "\n";
      joined += message;
    }
    FLevelErrors += joined;
  } else {
    const auto take = [&](int32_t record) {
      if (selected == nullptr || selected->IsRecordVisible(record)) list.push_back({record, 0});
    };
    const TTreeLevel* deepest = DeepestLevel();
    const TViewSettings* settings = view != nullptr ? &view->Settings : deepest->ViewSettings;
    TTableItem* size = settings != nullptr ? settings->UserSizeAttributeItem : nullptr;
    std::vector<int32_t> ordered;
    if (size != nullptr && deepest->SizeMethod != smConstantSize && deepest->SortMethod == soSize)
      ordered = size->RecordsOrderedByValue(deepest->DivideMethod == divSquarify);
    const bool descending = deepest->SortDirection != stAscending;
    const int32_t n = ordered.empty() ? records : static_cast<int32_t>(ordered.size());
    for (int32_t start = 0; start < n; start += CancelCheckInterval) {
      // A cancelled build stops adding records below anyway; collecting the rest would be wasted.
      if (IsCancelRequested()) break;
      const int32_t end = std::min(n, start + CancelCheckInterval);
      if (ordered.empty()) {
        for (int32_t r = start; r < end; ++r) take(r);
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
  const size_t count = TreeLevels.size();
  for (const auto& level : TreeLevels)
    if (level->Down != nullptr) Fill(level->NChildCount, static_cast<uint64_t>(level->LevelNodesCount), 0);

  for (size_t d = 1; d < count; ++d) {
    TTreeLevel& level = *TreeLevels[d];
    TTreeLevel& up = *level.Up;
    int32_t* childCount = up.NChildCount.WritableData();
    const int32_t* parent = level.NParent.data();
    const int32_t n = level.LevelNodesCount;
    if (!compact) {
      level.KeptNodesCount = n;
      for (int32_t i = 0; i < n; ++i) ++childCount[parent[i]];
      continue;
    }
    CoverKeepFlags(level);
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

  for (size_t d = 1; d < count; ++d) {
    TTreeLevel& level = *TreeLevels[d];
    const int32_t n = level.LevelNodesCount;
    Fill(level.NCompactIndex, static_cast<uint64_t>(n), -1);
    int32_t* compactIndex = level.NCompactIndex.WritableData();
    // The first-child entries of the level above serve as each parent's running cursor.
    int32_t* cursor = level.Up->NFirstChild.WritableData();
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

  for (const auto& level : TreeLevels)
    if (level->Down != nullptr) Fill(level->NChildCount, static_cast<uint64_t>(level->LevelNodesCount), 0);
  for (size_t d = 1; d < count; ++d) {
    TTreeLevel& level = *TreeLevels[d];
    int32_t* childCount = level.Up->NChildCount.WritableData();
    const int32_t* parent = level.NParent.data();
    for (int32_t i = 0; i < level.LevelNodesCount; ++i) ++childCount[parent[i]];
  }
  // Children are contiguous and in their parents' order again, so the first children are the
  // prefix sums of the counts; a node without children gets the position where they would start.
  for (const auto& level : TreeLevels)
    if (level->Down != nullptr) PrefixFirstChildren(*level);

  for (const auto& level : TreeLevels) {
    level->NCompactIndex.SetLength(0);
    level->NCompactParent.SetLength(0);
    level->NCompactValueIndex.SetLength(0);
    level->NCompactRecord.SetLength(0);
  }
}

}  // namespace DudizezAzevoz

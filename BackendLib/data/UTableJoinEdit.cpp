// Checking a new join text of a join table, and carrying the designer's edit over to the table.

#include "UAssert.h"
#include "data/UAttributeUnion.h"
#include "data/UTableItemJoin.h"
#include "data/UTableJoin.h"
#include "lu/assert_not_null.h"
#include "lu/exception.h"
#include "tableitems/UTableItem.h"
#include "tableitems/UTableItemGhost.h"
#include "tables/UMultiDataSet.h"
#include "ukiv/UKivJoin.h"

#include <algorithm>
#include <memory>
#include <set>
#include <unordered_set>
#include <vector>

namespace DudizezAzevoz {

namespace {

// The UIDs of the leaves' tables and, through every join table among them, of the tables that join
// reaches; each once, in the order met. Tables that no longer exist add nothing further.
std::vector<TUID> ReachedTables(const TMultiDataSet& dataSet, const TTableLookupInfo& lookup) {
  std::vector<TUID> reached;
  const auto addLeaves = [&reached](const TTableLookupInfo& info) {
    for (const TTableLookupPathEntry& entry : info.Entries) {
      if (entry.LeftOffset != 0 || entry.TableName.UID.empty()) continue;
      if (std::find(reached.begin(), reached.end(), entry.TableName.UID) == reached.end())
        reached.push_back(entry.TableName.UID);
    }
  };
  addLeaves(lookup);
  for (size_t i = 0; i < reached.size(); ++i) {
    if (const auto* join = dynamic_cast<const TTableJoin*>(dataSet.Tables.Find(reached[i]))) addLeaves(join->Lookup());
  }
  return reached;
}

constexpr std::string_view PathPrefix = "?Path.";
constexpr std::string_view GhostPrefix = "?Ghost.";

enum class TEditKind { Path, Ghost, Internal, Skip };

// One mapping entry, checked: what it does and the attributes it takes. Nothing has changed yet.
struct TEditStep {
  TEditKind Kind = TEditKind::Skip;
  TUID Old;
  // The new table's attribute that continues the old one ("?Path.").
  TUID New;
  // The ghost's name ("?Ghost.").
  std::string Name;
  // "?Internal": whether something still uses the attribute.
  bool Used = false;
};

TTableItem* OwnAttribute(const TTable& table, const TUID& uid) {
  for (TTableItem* item : table.GetAttributes()) {
    if (item->UID() == uid) return item;
  }
  return nullptr;
}

bool IsJoinOrUnion(const TTableItem& item) {
  return dynamic_cast<const TTableItemJoin*>(&item) != nullptr || dynamic_cast<const TAttributeUnion*>(&item) != nullptr;
}

// Checks every entry against both tables as they are, so that a mapping that cannot be applied is
// refused whole (applying entry by entry would leave the table half edited).
std::vector<TEditStep> PlanJoinEdit(const TTableJoin& edited, const TTableJoin& scratch,
                                    const TTableJoin::TJoinEditMapping& mapping,
                                    const TTableJoin::TAttrIsUsed& attrIsUsed) {
  std::vector<TEditStep> steps;
  std::set<TUID> taken;
  std::set<const TTableItem*> takenItems;
  for (const auto& [old, text] : mapping) {
    TEditStep step;
    step.Old = old;
    TTableItem* attribute = OwnAttribute(edited, old);
    if (text.starts_with(PathPrefix)) {
      step.Kind = TEditKind::Path;
      const int32_t index = scratch.IndexOfAttributeName(afPath, text.substr(PathPrefix.size()));
      TTableItem* target = index >= 0 ? scratch.AttributeAt(index) : nullptr;
      // A name that an earlier entry took is gone from the new table by then.
      if (target == nullptr || target->Availability() == aaHidden || takenItems.contains(target))
        throw lu::exception("Object is nullptr");
      if (taken.contains(target->UID())) throw lu::exception("Duplicate mapping not (yet) allowed.");
      step.New = target->UID();
      taken.insert(step.New);
      takenItems.insert(target);
      if (attribute == nullptr) throw lu::exception("Object is nullptr");
    } else if (text.starts_with(GhostPrefix)) {
      step.Kind = TEditKind::Ghost;
      step.Name = text.substr(GhostPrefix.size());
      // A temporary attribute leaves no ghost.
      if (attribute == nullptr || !attribute->SaveInApplication()) throw lu::exception("Object is nullptr");
    } else if (text == "?Internal") {
      step.Kind = TEditKind::Internal;
      if (attribute == nullptr) throw lu::exception("Object is nullptr");
      if (attribute->TempAttributeFor == taNone) throw lu::exception("Invalid mapping.");
      step.Used = attrIsUsed(old);
    } else if (text != "?Skip") {
      throw lu::exception("Invalid mapping.");
    }
    steps.push_back(std::move(step));
  }
  return steps;
}

}  // namespace

void TTableJoin::EditJoin(TTableJoin& newTable, const TJoinEditMapping& mapping, const TAttrIsUsed& attrIsUsed) {
  LU_ASSERT_REPORT(!newTable.Initialized(), "!NewTable->Initialized()", __LINE__, "");
  for (const auto& item : FAttributeArray)
    LU_ASSERT_REPORT(mapping.contains(item->UID()), "AttrMapping.count(Items(i)->UID())", __LINE__, item->LogName());
  const std::vector<TEditStep> steps = PlanJoinEdit(*this, newTable, mapping, attrIsUsed);

  for (const TEditStep& step : steps) {
    // An attribute may be gone already: an earlier removal took it with the items that depend on it.
    TTableItem* old = OwnAttribute(*this, step.Old);
    if (old == nullptr) continue;
    switch (step.Kind) {
      case TEditKind::Path: {
        std::unique_ptr<TTableItem> made = newTable.RemoveAttributeNoGhost(step.New);
        made->TempAttributeFor = taNone;
        made->SetUID(step.Old);
        made->AssignProperties(*old);
        TTableItem* placed = made.get();
        ReplaceAttribute(std::move(made), IndexOfAttribute(old), false);
        placed->TempAttributeFor = TTmpAttributeUse::FromInt(placed->TmpAttrType());
        if (placed->IsCacheableTemporary()) {
          const THash128 hash = placed->CalcSettingsHash();
          LU_ASSERT_REPORT(placed->UID() == TUID(hash.FFirst, hash.FSecond), "a->UID() == cacheUid", __LINE__,
                           "Temporary table items should have a uid maching their settings hash.");
        }
        break;
      }
      case TEditKind::Ghost: {
        RemoveAttribute(old, adLeaveGhost, catUnknown);
        TTableItem* ghost = lu::assert_not_null(OwnAttribute(*this, step.Old));
        ghost->SetName(step.Name);
        ghost->SetDisplayName(std::string(ghost->ShortName()));
        break;
      }
      case TEditKind::Internal:
        RemoveAttribute(old, step.Used ? adRemoveAndDescendents : adRemoveUnusedAttributeAndDescendents, catUnknown);
        break;
      case TEditKind::Skip:
        break;
    }
  }

  FJoinExpression = newTable.FJoinExpression;
  // The join attributes kept read maps of the old paths; the next calculation makes the new ones.
  ClearPathMaps();
  Lookup().Assign(newTable.Lookup());
  ClearInitializationState();
  DeInitialize(doAttributes, "After editing join");
  MoveRemainingAttributes(newTable);
  DeInitialize(doAttributes, "After edit join2");
  RepairAttributeTree();
  for (TTableItem* item : GetAttributes()) {
    const TTmpAttributeUse use = item->TempAttributeFor;
    if (use == taNone || use == taExpressionEditorOldStyle || use == taForJoinEdit || use == taExpressionEditor)
      static_cast<void>(item->ListName());
  }
}

void TTableJoin::MoveRemainingAttributes(TTableJoin& newTable) {
  while (newTable.AttributeCount() > 0) {
    TTableItem* next = newTable.AttributeAt(0);
    // A join attribute finds its original through its table, so the kind is read while it has one.
    const auto use = TTmpAttributeUse::FromInt(next->TmpAttrType());
    std::unique_ptr<TTableItem> item = newTable.RemoveAttributeNoGhost(next->UID());
    item->TempAttributeFor = use;
    if (item->IsCacheableTemporary()) {
      item->SetTable(this);
      const THash128 hash = item->CalcSettingsHash();
      item->SetUID(TUID(hash.FFirst, hash.FSecond));
    }
    AddAttribute(std::move(item), true, false);
  }
}

// Join and union attributes show under the nodes of their paths; every path and every plain attribute
// gets exactly one node.
void TTableJoin::RepairAttributeTree() {
  std::unordered_set<TUID> kept;
  std::vector<TUID> dropped;
  for (const auto& node : AttributeTree) {
    const TUID& item = node->Item.UID;
    if (node->Type == glSubTable) {
      if (GetPathInfo(item) != nullptr && kept.insert(item).second) continue;
      dropped.push_back(item);
    } else if (node->Type == glAttribute) {
      const TTableItem* attribute = OwnAttribute(*this, item);
      const bool plain = item == TUID::BrokenReference() || (attribute != nullptr && !IsJoinOrUnion(*attribute));
      if (plain && kept.insert(item).second) continue;
      dropped.push_back(item);
    }
  }
  for (const TUID& item : dropped) AttributeTree.RemoveNode(item);
  const auto addNode = [this](const TUID& item, TGroupedListItemType type) {
    TSmallGroupedListItem* node = AttributeTree.AddNode(TUID::CreateUnique());
    node->Parent = TUIDAndName{TUID::TreeRootId(), ""};
    node->Item = TUIDAndName{item, ""};
    node->Type = type;
  };
  for (const TTableLookupPathEntry& entry : Lookup().Entries) {
    if (entry.LeftOffset == 0 && !kept.contains(entry.PathId)) addNode(entry.PathId, glSubTable);
  }
  for (TTableItem* item : GetAttributes()) {
    if (!kept.contains(item->UID()) && !IsJoinOrUnion(*item) && item->TempAttributeFor == taNone)
      addNode(item->UID(), glAttribute);
  }
}

bool TTableJoin::ValidateJoinExpression(const TUID& editedUID) {
  if (MultiDataSet == nullptr) return false;
  const std::vector<TTable*> tables = MultiDataSet->GetTables();
  // Under the format settings of the calculation, so that what is accepted here is what it computes.
  TKivJoinConstructExpression compiled(FJoinExpression, &StandardFormatSettings, MultiDataSet, &tables, nullptr,
                                       TExprOptions());
  if (!compiled.Errors.empty()) return false;
  compiled.DetermineTypes(nullptr);
  if (!compiled.Errors.empty() || dynamic_cast<TKivVirtualJoinTable*>(compiled.FRoot.get()) == nullptr ||
      compiled.FLookupInfo.size() == 0)
    return false;
  TTableLookupInfo lookup;
  lookup.Assign(compiled.FLookupInfo);
  lookup.DataSet = MultiDataSet;
  for (TTableLookupPathEntry& entry : lookup.Entries) {
    if (entry.LeftOffset == 0) entry.PathId = TUID::CreateUnique();
  }
  const std::vector<TUID> reached = ReachedTables(*MultiDataSet, lookup);
  // Checked before the table changes: a refused text leaves it as it was.
  if (std::find(reached.begin(), reached.end(), editedUID) != reached.end())
    throw lu::exception("Invalid join expression: this table is recursive.");
  RemoveAllAttributes();
  const auto* edited = dynamic_cast<const TTableJoin*>(MultiDataSet->Tables.Find(editedUID));
  if (edited != nullptr && edited != this) FMaxRowCount = edited->FMaxRowCount;
  Lookup().Assign(lookup);
  return true;
}

}  // namespace DudizezAzevoz

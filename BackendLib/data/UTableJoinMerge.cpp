// The three-way merge of a join table: its expression and lookup tree as one pair, its path settings,
// then the table's own merge.

#include "UAssert.h"
#include "data/UTableJoin.h"
#include "data/UTableMergeConflict.h"
#include "lu/exception.h"
#include "merge/UThreewayMerge.h"
#include "tables/UMultiDataSet.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

namespace {

const TTableLookupPathEntry* PathEntry(const TTable* table, const TUID& pathId) {
  const TTableLookupInfo* lookup = table ? table->JoinLookup() : nullptr;
  return lookup && !pathId.empty() ? lookup->FindByPathId(pathId) : nullptr;
}

std::string ChildText(const TBXMLNodePtr& node, const std::string& name) {
  const TBXMLNodePtr child = node ? node->FindChild(name) : nullptr;
  return child ? child->FValue : std::string();
}

// The expression and its lookup tree go together: mine's pair unless the node merge took one side's.
void MergeJoinExpression(const Pointers<TTable>& ptrs, Nodes& nodes, TMergeConflict& parent) {
  MergeResult results[2] = {mrSucces, mrSucces};
  const char* names[2] = {"LookupInfo", "JoinExpression"};
  for (int i = 0; i < 2; ++i) {
    if (!nodes.HasChild(names[i])) continue;
    Nodes child = nodes.Child(names[i]);
    results[i] = child.MergeNode();
    // Only one version holds the key: that version's. The node merge writes nothing for a one-sided
    // deletion of a changed element, so the merged join table would lose its expression or its
    // lookup tree, or keep one without the other.
    if (results[i] == mrDeleteModify || results[i] == mrModifyDelete)
      CopyNode(child.Mine ? child.Mine : child.Thrs, child.Result, true);
  }
  // Both versions adding the element with different texts leaves the choice open as much as both
  // changing it: the node merge writes nothing for such an insertion, and without the conflict the
  // merged join table would have no expression or lookup tree, or one without the other.
  const auto undecided = [](MergeResult result) { return result == mrModifyModify || result == mrInsertInsert; };
  if (!undecided(results[0]) && !undecided(results[1])) return;
  const TTable* shown = ptrs.Mine ? ptrs.Mine : ptrs.Thrs ? ptrs.Thrs : ptrs.Base;
  parent.AddChildConflict(std::make_unique<TTableJoinExpressionConflict>(
      &parent,
      "Join expression differs: '" + ChildText(nodes.Mine, "JoinExpression") + "' != '" +
          ChildText(nodes.Thrs, "JoinExpression") + "'.",
      nodes.Base, nodes.Mine, nodes.Thrs, shown ? shown->FUID : TUID()));
  for (const char* name : names) {
    if (!nodes.HasChild(name)) continue;
    Nodes child = nodes.Child(name);
    CopyNode(child.Mine, child.Result, true);
  }
}

}  // namespace

void ThreewayMergeJoinTable(const Pointers<TTable>& ptrs, Nodes& nodes, MergeResult result, TMergeConflict& parent,
                            TMergeIgnoredKeys keys) {
  const Pointers<TTable> tables{dynamic_cast<TTableJoin*>(ptrs.Base), ptrs.Mine, ptrs.Thrs};
  if (nodes.CompareType() == cpMerge) {
    keys = {"JoinExpression", "LookupInfo"};
    MergeJoinExpression(tables, nodes, parent);
  } else if (nodes.CompareType() == cpDiff) {
    keys.insert("LookupInfo");
  }
  keys.insert("TableInfo");
  if (nodes.HasChild("TableInfo")) {
    Nodes infos = nodes.Child("TableInfo");
    const TMergeItemNameCallback name = [&tables](TMergeResolveOption option, const TUID& pathId) -> std::string {
      const TTable* table = option == mroBase ? tables.Base : option == mroMine ? tables.Mine : tables.Thrs;
      if (!table) throw lu::exception("Object is nullptr");
      const TTableLookupPathEntry* entry = PathEntry(table, pathId);
      if (!entry) throw lu::exception("not found");
      return "Subtable " + entry->TablePath() + entry->GetTableName();
    };
    infos.MergeUIDArray(
        TMergeItemLabelCallback([&](Nodes& entry, const TUID& pathId, MergeResult, const std::string& label) {
          const TTable* table = tables.Mine ? tables.Mine : tables.Thrs ? tables.Thrs : tables.Base;
          std::vector<std::string> pathNames;
          if (const TTableLookupPathEntry* path = PathEntry(table, pathId))
            pathNames.push_back(path->TableAlias.empty() ? path->GetTableName() : path->TableAlias);
          auto conflict = std::make_unique<TBasicXMLMergeConflictNamed>(&parent, label, entry, std::vector<std::string>());
          TMergeIgnoredKeys ignored;
          if (entry.CompareType() == cpDiff && !entry.Thrs) {
            // Compared as a new entry.
            entry.Mine = entry.Base;
            entry.Thrs = entry.Base;
            entry.Base = nullptr;
          }
          if (entry.CompareType() == cpDiff && !entry.Base && entry.HasChild("PathId")) ignored.insert("PathId");
          entry.MergeRemainingChildren(pathNames, std::move(ignored), *conflict);
          if (!conflict->ChildConflicts.empty() || !entry.Base) parent.AddChildConflict(std::move(conflict));
        }),
        "PathId", uidmrIgnoreOrder, parent, TUIDVectorMergeOptions{uvmoDiffSkipList}, name);
  }
  Nodes rest = nodes;
  MergeOtherProperties(ptrs, rest, result, parent, std::move(keys));
}

void ResolveJoinExpression(TTableJoin& join, const TBXMLNodePtr& node, const TLoadSave& load) {
  try {
    // The chosen version's join table, read aside: its join attributes give the UIDs to keep.
    TTableJoin scratch;
    scratch.tofromXML(load, node);
    load.tofromExpressionString(node, join.FJoinExpression, "JoinExpression", "");
    join.FLookup->DataSet = join.MultiDataSet;
    join.FLookup->tofromXML(load, node->GetOrAddChild("LookupInfo", lutArray));
    join.FTableInfo = scratch.FTableInfo;
    join.DeInitialize(doAttributes, "Resolve conflict");
    TMultiDataSet* set = join.MultiDataSet;
    if (join.FLookup->size() == 0 || !set) return;
    for (const TTableLookupPathEntry* leaf : join.FLookup->Entry(0).Leaves()) {
      const TUID pathId = leaf->PathId;
      TTable* source = set->Tables.Find(leaf->TableName.UID);
      if (!source) continue;
      for (TTableItem* original : source->GetAttributes()) {
        if (original->TempAttributeFor != taNone || original->Availability() != aaPublic) continue;
        if (join.FindItemByOriginAndPath(original->UID(), pathId)) continue;
        const TTableItem* chosen = scratch.FindItemByOriginAndPath(original->UID(), pathId);
        TUID uid;
        if (chosen) {
          uid = chosen->UID();
          // An attribute of this table that holds the UID already makes way.
          TTableItem* holder = set->GetAttributeByUIDNoCreate(uid);
          if (holder && (holder->Table() == &join || uid == TUID::BrokenReference())) {
            join.RemoveAttributeNoGhost(uid).reset();
            join.AttributeTree.RemoveNode(uid);
          }
        }
        TTableItem* added = join.UpdateAddAttribute(original, pathId, TTableJoin::aaAddNewFromBase, uid);
        if (added && chosen) {
          added->Assign(*chosen, false);
          added->SetTable(&join);
          // A join attribute's copy drops the UID; the data set files the attribute under the chosen one.
          added->SetUID(uid);
        }
      }
    }
  } catch (const std::runtime_error& error) {
    throw lu::AbandonChangesError(std::string("Resolve conflict: ") + error.what());
  }
}

}  // namespace DudizezAzevoz

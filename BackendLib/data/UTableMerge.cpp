// The three-way merge of the data set's section: the tables with their attribute groups, attribute
// trees and attributes, the table groups and the table tree.

#include "UAssert.h"
#include "data/UTableJoin.h"
#include "data/UTableMergeConflict.h"
#include "lu/exception.h"
#include "merge/UMergeSerializers.h"
#include "merge/UThreewayMerge.h"
#include "model/UNodeTree.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

namespace DudizezAzevoz {

namespace {

template <class T>
T* VersionOf(const Pointers<T>& ptrs, TMergeResolveOption option) {
  return option == mroMine ? ptrs.Mine : option == mroTheirs ? ptrs.Thrs : ptrs.Base;
}

template <class T>
T* Shown(const Pointers<T>& ptrs) {
  return ptrs.Mine ? ptrs.Mine : ptrs.Thrs ? ptrs.Thrs : ptrs.Base;
}

// The conflict of a named group whose versions the list merge could not decide, kept under parent
// while it has something to resolve.
template <class Conflict, class Group>
void AddNamedGroupConflict(const Pointers<Group>& groups, Nodes& item, MergeResult result, TMergeConflict& parent,
                           const std::string& kind) {
  LU_ASSERT_REPORT(result != mrSucces, "mergeresult != mrSucces", __LINE__, "");
  const Group* shown = Shown(groups);
  LU_ASSERT(shown != nullptr);
  auto conflict = std::make_unique<Conflict>(&parent);
  conflict->FMessage = kind + " '" + shown->Name + "'";
  conflict->ItemID = shown->FUID;
  if (conflict->ProcessMergeResult(item, result, groups)) parent.AddChildConflict(std::move(conflict));
}

void RemoveResultChild(const TBXMLNodePtr& result, const std::string& name) {
  if (!result) return;
  std::erase_if(result->FChildNodes, [&](const TBXMLNodePtr& child) { return child->FName == name; });
}

// The table's attribute of that UID (the broken-reference ghost from any table).
TTableItem* AttributeIn(const TTable* table, const TUID& uid) {
  return table ? table->FindAttributeByUID(uid, loSearchCurrentTableOnly) : nullptr;
}

// The text of a node of a table's attribute tree in one version; the root, and a node that version
// lacks, are the empty text.
std::string AttributeTreeNodeName(const TTable* table, const TSmallGroupedListItem* node) {
  if (!node) return std::string();
  const auto present = [](const auto* object) {
    if (!object) throw lu::exception("Object is nullptr");
    return object;
  };
  switch (node->Type) {
    case glAttribute:
      return present(AttributeIn(present(table), node->Item.UID))->ListName();
    case glAttributeGroup:
      return present(present(table)->GetAttributeGroup(node->Item.UID))->Name;
    case glSubTable: {
      // The node comes from a merged document, so a table that is no join is file input and fails
      // with "Cast failed", not an assertion.
      const TTableJoin& join = const_cast<TTable*>(present(table))->AsTableJoin("Cast failed");
      const TTableLookupPathEntry* entry = present(join.JoinLookup())->FindByPathId(node->Item.UID);
      present(entry);
      return entry->TablePath() + entry->GetTableName() + " (subtable)";
    }
    default:
      throw lu::exception("Not found.");
  }
}

}  // namespace

void TMultiDataSet::ThreewayMerge(const Pointers<TMultiDataSet>& sets, Nodes& nodes, TMergeConflict& parent) {
  if (nodes.HasChild("Tables")) {
    Nodes tables = nodes.Child("Tables");
    const auto table = [](const TMultiDataSet* set, const TUID& uid) {
      return set ? set->Tables.Find(uid) : nullptr;
    };
    tables.MergeUIDArray(
        TMergeItemCallback([&](Nodes& item, const TUID& uid, MergeResult result) {
          Nodes step = item;
          CreateWholeTableConflict({table(sets.Base, uid), table(sets.Mine, uid), table(sets.Thrs, uid)}, step, result,
                                   parent);
        }),
        "FUID", uidmrIgnoreOrder, parent, TUIDVectorMergeOptions{uvmoKeepOnDelete, uvmoDoNotAutoMerge, uvmoDiffSkipList});
  }
  if (nodes.HasChild("TableGroups")) {
    Nodes groups = nodes.Child("TableGroups");
    const auto group = [](const TMultiDataSet* set, const TUID& uid) {
      return set ? set->TableGroups.Find(uid) : nullptr;
    };
    groups.MergeUIDArray(
        TMergeItemCallback([&](Nodes& item, const TUID& uid, MergeResult result) {
          AddNamedGroupConflict<TTableGroupConflict, TTableGroup>(
              {group(sets.Base, uid), group(sets.Mine, uid), group(sets.Thrs, uid)}, item, result, parent,
              "Table group");
        }),
        "FUID", uidmrIgnoreOrder, parent, TUIDVectorMergeOptions{uvmoKeepOnDelete, uvmoDiffSkipList});
  }
  if (nodes.HasChild("TableTree")) {
    Nodes tree = nodes.Child("TableTree");
    const auto treeOf = [](TMultiDataSet* set) { return set ? &set->TableTree : nullptr; };
    TNodeTree::ThreewayMerge(
        {treeOf(sets.Base), treeOf(sets.Mine), treeOf(sets.Thrs)}, tree, parent,
        [&sets](TMergeResolveOption option, const TSmallGroupedListItem* node) -> std::string {
          // The root, and a parent that version lacks, have no name.
          if (!node) return std::string();
          const TMultiDataSet* set = VersionOf(sets, option);
          if (node->Type == glTable) {
            const TTable* found = set ? set->Tables.Find(node->Item.UID) : nullptr;
            if (!found) throw lu::exception("Object is nullptr");
            return found->Name();
          }
          if (node->Type == glTableGroup) {
            const TTableGroup* found = set ? set->TableGroups.Find(node->Item.UID) : nullptr;
            if (!found) throw lu::exception("Object is nullptr");
            return found->Name;
          }
          throw lu::exception("not found");
        });
  }
}

// No check that the table's result is a conflict: without automatic merging the table list hands every
// table over, the merged ones too, and the check would end every merge of a table that changed on one side.
void CreateWholeTableConflict(const Pointers<TTable>& ptrs, Nodes& nodes, MergeResult result, TMergeConflict& parent) {
  const TTable* shown = Shown(ptrs);
  LU_ASSERT(shown != nullptr);
  auto conflict = std::make_unique<TWholeTableMergeConflict>(&parent);
  conflict->FMessage = "Table '" + shown->FName + "'";
  conflict->TableUID = shown->FUID;
  if (conflict->ProcessMergeResult(nodes, result, ptrs)) parent.AddChildConflict(std::move(conflict));
}

void MergeOtherProperties(const Pointers<TTable>& ptrs, Nodes& nodes, MergeResult result, TMergeConflict& parent,
                          TMergeIgnoredKeys keys) {
  LU_ASSERT(ptrs.Mine && ptrs.Thrs);
  if (nodes.CompareType() == cpDiff && result == mrInsertInsert) {
    // Compared with a table of the same class in its default state, only what was set shows.
    const TTable* source = Shown(ptrs);
    std::unique_ptr<TTable> fresh = TTable::TypeList().CreateByType(source);
    fresh->FUID = TUID::TempId();
    DiffCreateFakeBaseNode(nodes, keys, FakeBaseWriter(*fresh));
  }
  for (const char* name : {"AttributeGroups", "AttributeTree", "Attributes"}) {
    keys.insert(name);
    RemoveResultChild(nodes.Result, name);
  }

  if (nodes.HasChild("AttributeGroups")) {
    Nodes groups = nodes.Child("AttributeGroups");
    const auto group = [](const TTable* table, const TUID& uid) -> TAttributeGroup* {
      return table && table->AttributeTree.FindNode(uid) ? table->GetAttributeGroup(uid) : nullptr;
    };
    groups.MergeUIDArray(
        TMergeItemCallback([&](Nodes& item, const TUID& uid, MergeResult groupResult) {
          if (groupResult == mrSucces) return;
          AddNamedGroupConflict<TAttributeGroupConflict, TAttributeGroup>(
              {group(ptrs.Base, uid), group(ptrs.Mine, uid), group(ptrs.Thrs, uid)}, item, groupResult, parent,
              "Attribute group");
        }),
        "FUID", uidmrIgnoreOrder, parent, TUIDVectorMergeOptions{uvmoKeepOnDelete, uvmoDiffSkipList});
  }
  if (nodes.HasChild("AttributeTree")) {
    Nodes tree = nodes.Child("AttributeTree");
    const auto treeOf = [](TTable* table) { return table ? &table->AttributeTree : nullptr; };
    TNodeTree::ThreewayMerge({treeOf(ptrs.Base), treeOf(ptrs.Mine), treeOf(ptrs.Thrs)}, tree, parent,
                             [&ptrs](TMergeResolveOption option, const TSmallGroupedListItem* node) {
                               return AttributeTreeNodeName(VersionOf(ptrs, option), node);
                             });
  }
  if (nodes.HasChild("Attributes")) {
    Nodes attributes = nodes.Child("Attributes");
    attributes.MergeUIDArray(
        TMergeItemCallback([&](Nodes& item, const TUID& uid, MergeResult itemResult) {
          TTableItem::ThreewayMerge({AttributeIn(ptrs.Base, uid), AttributeIn(ptrs.Mine, uid), AttributeIn(ptrs.Thrs, uid)},
                                    item, itemResult, parent);
        }),
        "UID", uidmrIgnoreOrder, parent, TUIDVectorMergeOptions{uvmoKeepOnDelete, uvmoDoNotAutoMerge, uvmoDiffSkipList});
  }
  if (nodes.HasChild("ViewerAttributesList")) {
    Nodes viewer = nodes.Child("ViewerAttributesList");
    viewer.MergeUIDArray(TMergeItemCallback(), "UID", uidmrIgnoreOrder, parent,
                         TUIDVectorMergeOptions{uvmoIgnoreDuplicates, uvmoDiffOnlyList});
  }
  keys.insert("ViewerAttributesList");
  // Only names some version holds may be left to the generic merge.
  std::erase_if(keys, [&nodes](const std::string& key) { return !nodes.HasChild(key); });
  nodes.MergeRemainingChildren(std::move(keys), parent);
}

std::string TWholeTableMergeConflict::ItemTypeName(const TTable& table) const { return table.TypeName(); }

bool TWholeTableMergeConflict::doRecursiveMerge_impl(Nodes& nodes, MergeResult result, const Pointers<TTable>& ptrs) {
  // The table's merge writes every key anew.
  if (result == mrSucces && nodes.Result) nodes.Result->FChildNodes.clear();
  if (dynamic_cast<TTableJoin*>(ptrs.Mine) && dynamic_cast<TTableJoin*>(ptrs.Thrs))
    ThreewayMergeJoinTable(ptrs, nodes, result, *this, {});
  else
    MergeOtherProperties(ptrs, nodes, result, *this, {});
  return !ChildConflicts.empty();
}

std::string RemoveReferenceTokens(const std::string& text) {
  constexpr char Esc = '\x1b';
  std::string out;
  size_t at = 0;
  while (at < text.size()) {
    const size_t start = text.find(Esc, at);
    if (start == std::string::npos) break;
    // ESC, the letter, an optional number with ".", text without ESC, ESC and the same letter.
    bool matched = false;
    size_t end = start;
    if (start + 1 < text.size() && std::string_view("ABDT").find(text[start + 1]) != std::string_view::npos) {
      const char letter = text[start + 1];
      const size_t close = text.find(Esc, start + 2);
      if (close != std::string::npos && close + 1 < text.size() && text[close + 1] == letter) {
        matched = true;
        end = close + 2;
      }
    }
    if (!matched) {
      out.append(text, at, start + 1 - at);
      at = start + 1;
      continue;
    }
    out.append(text, at, start - at);
    at = end;
  }
  out.append(text, std::min(at, text.size()), std::string::npos);
  return out;
}

}  // namespace DudizezAzevoz

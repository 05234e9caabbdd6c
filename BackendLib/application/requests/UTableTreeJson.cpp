// The designer's view of the tables: the table tree with every table's attribute tree, in which a join
// table shows its join and union attributes in place of its sources' own.

#include "application/requests/UTableTreeJson.h"

#include "SysUtils.h"
#include "UAssert.h"
#include "data/UAttributeUnion.h"
#include "data/UTableItemJoin.h"
#include "data/UTableJoin.h"
#include "json/UJSONBuilder.h"
#include "log/ULogging.h"
#include "lu/assert_cast.h"
#include "lu/assert_not_null.h"
#include "model/UApplicationIssue.h"
#include "model/UModelReader.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

#include <exception>
#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace DudizezAzevoz {

// Writes the tables as one flat JSON array in which nodeid and parentid carry the tree.
// TableTreeJson walks the table tree and lets JsonAttributeTreeChecked add each table's
// attributes, which it does through JsonAttributeTree before checking the table. JsonAttributeTree
// calls itself for the source tables of a join, with a filter that swaps a source's attribute for
// the join's own, and returns the number of tree nodes written. The set of displayed attributes is
// shared through that recursion. Asking for the view can also change the data: the global table
// moves, and broken attributes and duplicate nodes are removed.
int32_t JsonAttributeTree(TTable& table, TJSONArray& array, const TUID& parentId, std::unordered_set<TUID>& displayed,
                          const TTableItemFilter& filter) {
  // A source table can be shown at several places, so under a filter each node id is combined with
  // the parent's. Node N of a source shown below P1 and P2 becomes Combine(P1, N) and Combine(P2,
  // N). Unfiltered ids stay as they are, and the root maps to the parent in both cases.
  std::unordered_map<TUID, TUID> jsonIds{{TUID::TreeRootId(), parentId}};
  for (const auto& node : table.AttributeTree)
    jsonIds[node->NodeId] = filter ? TUID::Combine(parentId, node->NodeId) : node->NodeId;
  const auto jsonId = [&](const TUID& id) {
    const auto it = jsonIds.find(id);
    return it == jsonIds.end() ? id : it->second;
  };
  const IModelReader* context = table.ModelReader();
  const auto opened = [&](const TSmallGroupedListItem& node) {
    return !(context && context->GetItemCollapsedState(node));
  };

  // The saved join and union attributes of a join table by the path and original they stand for: a
  // source table's tree shows them in place of the source's own attributes.
  TTableJoin* join = dynamic_cast<TTableJoin*>(&table);
  // A union has one key for each of its originals, all leading to the same attribute. As emplace
  // keeps the first entry, the earlier attribute wins if two stand for the same path and original.
  std::map<std::pair<TUID, TUID>, TTableItem*> joined;
  if (join) {
    for (TTableItem* a : table.GetAttributes()) {
      if (!a->SaveInApplication()) continue;
      if (const auto* item = dynamic_cast<const TTableItemJoin*>(a)) {
        joined.emplace(std::pair(item->OriginalAttribute.Path.UID, item->OriginalAttribute.Attribute.UID), a);
      } else if (const auto* merged = dynamic_cast<const TAttributeUnion*>(a)) {
        for (const TOriginalAttribute& entry : merged->FOriginalAttributes)
          joined.emplace(std::pair(entry.Path.UID, entry.Attribute.UID), a);
      }
    }
  }

  for (TTableItem* a : table.GetAttributes()) {
    // This loop writes just the unsaved attributes, flat below the parent and marked internal.
    // They do not add to the returned count.
    if (a->SaveInApplication()) continue;
    TTableItem* shown = a;
    if (filter) {
      if (a->Availability() != aaPublic) continue;
      shown = filter(a);
      if (!shown) continue;
    }
    TJSONObject object;
    object.Add("nodeid", TUID::Combine(parentId, shown->FUID));
    object.Add("parentid", parentId);
    shown->AddInfoToJSON(object, false);
    object.Add("internal", true);
    array.AddObject(object);
  }

  // Has to come before the tree loop, which reads the groups' HasChildren and Visible.
  table.ComputeGroupVisibility(filter);
  int32_t count = 0;
  for (const auto& node : table.AttributeTree) {
    LU_ASSERT_REPORT(!node->Parent.UID.empty(), "!AttributeTree[i]->ParentID.empty()", __LINE__, "");
    TJSONObject object;
    switch (node->Type.ToInt()) {
      case glAttribute: {
        TTableItem* A = table.FindAttributeByUID(node->Item.UID, loSearchCurrentTableOnly);
        LU_ASSERT_REPORT(A, "A", __LINE__, "no attribute found for item in the tree");
        if (filter) {
          if (A->Availability() != aaPublic) continue;
          // From here on A is the outer join table's attribute, so that one is written and entered
          // in displayed, not the source's.
          A = filter(A);
          if (!A) continue;
        }
        A->AddInfoToJSON(object, false);
        displayed.insert(A->FUID);
        break;
      }
      case glAttributeGroup: {
        const TAttributeGroup* G = table.GetAttributeGroup(node->Item.UID);
        LU_ASSERT_REPORT(G, "G", __LINE__, "");
        object.AddObject("name", ApplicationStringToJSON(G->Name));
        object.Add("type", "attributegroup");
        // A group whose children are all out of sight is marked hidden. One without children is
        // not, so the designer can still see an empty group.
        object.Add("ishiddengroup", G->HasChildren && !G->Visible);
        object.Add("itemid", G->FUID);
        object.Add("opened", opened(*node));
        break;
      }
      case glSubTable: {
        TTableJoin* J = lu::assert_cast<TTableJoin>(&table);
        const TTableLookupPathEntry* Info = J->GetPathInfo(node->Item.UID);
        LU_ASSERT_REPORT(Info, "Info", __LINE__, "");
        // Read without appending: writing the tree must not add path settings.
        bool autoHide = false;
        for (const TJoinTableInfo& info : J->FTableInfo)
          if (info.PathId == Info->PathId) autoHide = info.AutoHideAttrs;
        if (TTable* source = table.MultiDataSet ? table.MultiDataSet->GetTableByUID(Info->TableName.UID) : nullptr) {
          const TUID pathId = Info->PathId;
          // Filters chain through nested joins. If J2 joins J1 and J1 joins S, an attribute of S
          // is first turned into J1's attribute and then, by the outer filter, into J2's. An
          // attribute displayed already is passed over, so a union appears only at the first of
          // its originals.
          const TTableItemFilter through = [&](TTableItem* item) -> TTableItem* {
            const auto it = joined.find(std::pair(pathId, item->FUID));
            if (it == joined.end() || displayed.contains(it->second->FUID)) return nullptr;
            if (!filter) return it->second;
            if (it->second->Availability() != aaPublic) return nullptr;
            return filter(it->second);
          };
          // The recursion appends the children before this node's own object, which does no harm
          // because parentid ties them together. A sub table that shows no tree node is left out
          // and not counted.
          if (JsonAttributeTree(*source, array, jsonId(node->NodeId), displayed, through) == 0) continue;
        }
        std::string name = Info->GetTableName();
        if (const std::string path = Info->TablePath(); !path.empty()) name += " (" + path + ")";
        object.Add("name", name);
        object.Add("type", "subtable");
        object.Add("itemid", Info->PathId);
        object.Add("opened", opened(*node));
        object.Add("autohideattrs", autoHide);
        object.Add("parenttableid", table.UID());
        break;
      }
      default:
        LU_ASSERT_REPORT(false, "false", __LINE__, "type unknown.");
    }
    // The continue statements in the switch go straight to the next node, so only nodes that are
    // really written count.
    ++count;
    object.Add("nodeid", jsonId(node->NodeId));
    object.Add("parentid", jsonId(node->Parent.UID));
    array.AddObject(object);
  }
  return count;
}

void TTable::JsonAttributeTreeChecked(TJSONArray& array, const TUID& parentId) {
  std::unordered_set<TUID> displayed;
  // The tree is written first because the checks below need the set of displayed attributes. What
  // they remove is therefore still in this answer and missing from the next.
  JsonAttributeTree(*this, array, parentId, displayed, {});
  // By index over the live array: a removed attribute's place is taken by the next one, which is checked
  // in its turn.
  for (size_t i = 0; i < FAttributeArray.size();) {
    TTableItem* a = FAttributeArray[i].get();
    try {
      const std::string prefix = "Error: " + FName + "." + a->Name();
      if (const auto* merged = dynamic_cast<const TAttributeUnion*>(a)) {
        std::unordered_set<TUID> paths;
        std::optional<bool> firstSaved;
        for (const TOriginalAttribute& entry : merged->FOriginalAttributes) {
          const TTableItem* original =
              lu::assert_not_null(MultiDataSet ? MultiDataSet->GetAttributeByUID(entry.Attribute.UID) : nullptr);
          // The first original sets the state that the others are compared with. If the first is
          // saved and the second is not, the second is logged; a saved union gets the more
          // specific message instead.
          if (!firstSaved) firstSaved = original->SaveInApplication();
          if (a->SaveInApplication() && !original->SaveInApplication()) {
            Log(prefix + " has original attribute with incompatible save-in-application state.");
          } else if (original->SaveInApplication() != *firstSaved) {
            Log(prefix + " has original attributes with different save-in-application states.");
          }
          // The insert fails when an earlier original had the same path, which means that two
          // originals come from the same place in the join.
          if (!paths.insert(entry.Path.UID).second)
            Log(prefix +
                " has original attributes in the same table, please set input attributes for this union which "
                "share the same table to private (and then back to public). " +
                lu::BugReportHint());
        }
      } else if (auto* item = dynamic_cast<TTableItemJoin*>(a)) {
        if (item->SaveInApplication() && !item->GetOriginalAttribute()->SaveInApplication())
          Log(prefix + " has original attribute with incompatible save-in-application state.");
      }
      if (a->SaveInApplication() && !displayed.contains(a->FUID))
        Log("Warning: " + FName + "." + a->Name() + " not displayed.");
    } catch (const std::exception&) {
      // The stored name: the failing check may be Name itself.
      const std::string name =
          (dynamic_cast<const TAttributeUnion*>(a) ? std::string(TAttributeUnion::NamePrefix) : "") + a->FName;
      Log("Error: " + FName + "." + name + " Removed.");
      RemoveAttribute(a, adRemoveAndDescendents, catUnknown);
      continue;
    }
    ++i;
  }

  // The set now serves another purpose: it holds the item UIDs met in this table's own tree. The
  // check for attributes not displayed has to be finished before this.
  displayed.clear();
  std::vector<TUID> duplicates;
  for (const auto& node : AttributeTree) {
    if (node->Type != glAttribute && node->Type != glAttributeGroup) continue;
    // The first node of an item stays and later ones are noted for removal. They are removed after
    // the loop, as the tree must not change while it is being walked.
    if (!displayed.insert(node->Item.UID).second) duplicates.push_back(node->NodeId);
  }
  for (const TUID& nodeId : duplicates) {
    // Copied before the node is removed, since the UID lives in the node.
    const TUID item = AttributeTree.FindChecked(nodeId)->Item.UID;
    const TTableItem* a = FindAttributeByUID(item, loSearchCurrentTableOnly);
    Log("Error: " + (a ? "Attribute " + a->LogName() : std::string("A tree item")) +
        " is removed, because it was displayed twice. " + lu::BugReportHint());
    AttributeTree.Remove(nodeId);
  }

  // A group without a node is only logged. Nothing is repaired here.
  for (const auto& group : FAttributeGroups) {
    if (AttributeTree.FindNode(group->FUID)) continue;
    Log("Error: Table-item group '" + FName + "." + group->Name + "' (" + group->FUID.ToString() +
        ") has no matching tree node. " + lu::BugReportHint());
  }
}

std::string TMultiDataSet::TableTreeJson(bool addNoneEntry) {
  TMultiDataSet& dataSet = *this;
  TJSONArray array;
  if (addNoneEntry) {
    TJSONObject none;
    none.Add("nodeid", 0);
    none.Add("parentid", TUID::TreeRootId());
    none.Add("name", "<none>");
    none.Add("type", "extranone");
    array.AddObject(none);
  }
  // The global table stands last in the tree, for this answer and from now on.
  if (const TTable* globals = dataSet.GetTableByName("Globals"); globals && globals->IsGlobal()) {
    for (size_t i = 0; i < dataSet.TableTree.size(); ++i) {
      if (dataSet.TableTree[i]->Item.UID != globals->FUID) continue;
      // The position one past the last node means the end of the tree. The loop stops right after
      // the move, because the indexes have shifted.
      dataSet.TableTree.MoveBefore(i, dataSet.TableTree.size());
      break;
    }
  }
  const IModelReader* context = dataSet.ModelReader();
  for (size_t i = 0; i < dataSet.TableTree.size(); ++i) {
    const TSmallGroupedListItem& node = *dataSet.TableTree[i];
    LU_ASSERT_REPORT(!node.Parent.UID.empty(), "!TableTree[i]->ParentID.empty()", __LINE__, "");
    TJSONObject object;
    object.Add("itemid", node.Item.UID);
    object.Add("nodeid", node.NodeId);
    object.Add("parentid", node.Parent.UID);
    // Nodes count as opened unless a model reader says that they are collapsed, so without a
    // reader the whole tree is open.
    object.Add("opened", !(context && context->GetItemCollapsedState(node)));
    if (node.Type == glTable) {
      TTable* table = lu::assert_not_null(dataSet.GetTableByUID(node.Item.UID));
      table->MarkDuplicateNames();
      object.Add("type", "table");
      object.Add("subtype", table->TypeName());
      object.Add("isglobal", table->IsGlobal());
      object.Add("name", table->Name());
      // The attribute nodes hang below this table's node id and enter the array ahead of the
      // table's own object, which is added at the end of the loop body.
      table->JsonAttributeTreeChecked(array, node.NodeId);
    } else if (node.Type == glTableGroup) {
      const TTableGroup* group = lu::assert_not_null(dataSet.TableGroups.Find(node.Item.UID));
      object.Add("type", "tablegroup");
      object.AddObject("name", ApplicationStringToJSON(group->Name));
    }
    array.AddObject(object);
  }
  // Runs after the whole tree is written and only logs, so a leftover table does not keep the
  // client from getting its answer.
  for (const auto& table : dataSet.Tables)
    if (dynamic_cast<const TVirtualTableJoin*>(table.get())) Log("Error: Unexpected temporary table still exists.");
  return array.GetJSON();
}

}  // namespace DudizezAzevoz

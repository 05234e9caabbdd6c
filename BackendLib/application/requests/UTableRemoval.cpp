// The designer's removal of tables, table groups, attributes and attribute groups, with the questions
// the client shows while something still refers to what would go.

#include "UAssert.h"
#include "application/document/UApplication.h"
#include "application/document/USerializationVisitors.h"
#include "dashboards/UUsesList.h"
#include "data/UAttributeUnion.h"
#include "json/UJSONBuilder.h"
#include "lu/assert_not_null.h"
#include "lu/exception.h"
#include "tableitems/UTableItem.h"
#include "tableitems/UTableItemGhost.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

#include <algorithm>
#include <map>
#include <utility>

namespace DudizezAzevoz {

namespace {

// Uses are found by scanning the whole serialized application and collecting the UIDs that the
// scan reports. A removal that has to stop answers JSON text, and one that runs through answers
// the empty text, so the methods chain by testing each other's answer for emptiness.
// AskRemoveAttributeGroups passes its attributes to AskRemoveAttributes, and AskRemoveTableGroups
// calls itself for child groups. The forced table removals end in MoveToGlobalTable, which needs
// the list of used attributes drawn up while their tables still exist.
const char* const ErrorTitle = "!!ERROR:Error";

// Goes by the class, not by IsGlobal(). A null table gives false, since a dynamic_cast of null is
// null.
bool IsGlobalTableClass(const TTable* table) { return dynamic_cast<const TTableGlobal*>(table) != nullptr; }

bool Contains(const std::vector<TTable*>& tables, const TTable* table) {
  return std::find(tables.begin(), tables.end(), table) != tables.end();
}

// The saved attributes of the table that the application uses.
std::vector<TTableItem*> UsedAttributesOf(const TTable& table, const std::set<TUID>& used) {
  std::vector<TTableItem*> result;
  // The result borrows the table's pointers in the table's own order, so it must be used before
  // the table is changed or removed.
  for (TTableItem* a : table.GetAttributes())
    if (a->TempAttributeFor == taNone && used.contains(a->UID())) result.push_back(a);
  return result;
}

std::vector<std::string> FullDisplayNames(const std::vector<TTableItem*>& items) {
  std::vector<std::string> names;
  names.reserve(items.size());
  for (const TTableItem* item : items) names.push_back(item->FullDisplayName());
  return names;
}

// Each flag adds a line to the list, and the closing question depends only on the two kinds of use
// that a move to the global table can settle. With a join as the sole reason there is no question,
// just the refusal.
std::string TableGroupQuestion(bool usedInJoin, bool hasUsedAttributes, bool isUsed) {
  std::string message = "!!TABLE_GROUP_USED:<p>Cannot delete this group because:<ul>";
  if (usedInJoin)
    message +=
        "<li>One or more tables in this group are used in join expressions, these tables cannot be removed.</li>";
  if (hasUsedAttributes) message += "<li>Table(s) in this group contain attributes that are still being used.</li>";
  if (isUsed) message += "<li>Table(s) in this group are still being used.</li>";
  message += "</ul></p>";
  if (hasUsedAttributes && isUsed) {
    message += "Should I make ghosts in the global table, and set all references to the global table?";
  } else if (hasUsedAttributes) {
    message += "Should I make ghosts in the global table?";
  } else if (isUsed) {
    message += "Should I set all references to the global table?";
  }
  TJSONObject answer;
  // With usedInJoin alone, AskConfirmation and success are both false, a plain refusal. With
  // usedInJoin and isUsed, both are true: the client may confirm, and the forced run then moves
  // the other tables and leaves the joined ones.
  answer.Add("AskConfirmation", hasUsedAttributes || isUsed);
  answer.Add("success", !(usedInJoin && !hasUsedAttributes && !isUsed));
  answer.Add("reason", "UsedInTableGroup");
  answer.Add("message", message);
  answer.Add("title", ErrorTitle);
  answer.Add("icon", "itError");
  return answer.GetJSON();
}

// The application the data set belongs to: the removals scan and rewrite all of it.
TApplication& ApplicationOf(const TMultiDataSet& dataSet) {
  // The callers run this check ahead of any change, so a data set without an application is left
  // as it was.
  if (dataSet.Application() == nullptr) throw lu::exception("The data set belongs to no application.");
  return *dataSet.Application();
}

}  // namespace

std::set<TUID> TMultiDataSet::GetAllUsedAttributes(const std::set<TUID>& skip) {
  TApplication& application = ApplicationOf(*this);
  std::set<TUID> used;
  const auto onUse = [&](const TUID& uid, std::string&, TListUsedType kind, const std::string&, TLoadSaveContext*) {
    // Other kinds of use, such as those of tables, pass by here. The callback leaves the text it
    // is handed untouched, so the scan only reads.
    if (kind == ltAttribute || kind == ltBaseref) used.insert(uid);
  };
  ScanSerializedObjectWithCallback(application, MakeISerialize(application), onUse, {}, skip);
  return used;
}

std::set<TTable*> TMultiDataSet::GetUsedTables(const std::vector<TTable*>& tables) {
  TApplication& application = ApplicationOf(*this);
  TMultiDataSet& dataSet = *this;
  std::set<TUID> skip;
  // The tables themselves are skipped, so what they refer to among themselves does not count. If B
  // refers to A, both are given and nothing else names either, the result is empty.
  for (const TTable* table : tables) skip.insert(table->UID());
  std::set<TTable*> used;
  const auto onUse = [&](const TUID& uid, std::string&, TListUsedType, const std::string&, TLoadSaveContext*) {
    // The callback gets uses of every kind, so a UID may name something other than a table. The
    // lookup then gives null and the use is ignored.
    TTable* table = dataSet.Tables.FindChecked(uid);
    if (table && Contains(tables, table)) used.insert(table);
  };
  ScanSerializedObjectWithCallback(application, MakeISerialize(application), onUse, {roSkipVirtualAttributes}, skip);
  return used;
}

// The global table must not be among the tables to go, or the ghosts would be removed with it. The
// used attributes are read through their pointers, so the ghosts have to be made before any table
// is removed.
void TMultiDataSet::MoveToGlobalTable(const std::vector<TTable*>& tables,
                       const std::vector<TTableItem*>& usedAttributes, TTable* globalTable) {
  TApplication& application = ApplicationOf(*this);
  TMultiDataSet& dataSet = *this;
  std::map<TUID, TUID> mapping;
  for (const TTableItem* a : usedAttributes) {
    auto ghost = std::make_unique<TTableItemGhost>(globalTable, a, catUnknown);
    ghost->SetUID(TUID::CreateUnique());
    // Recorded before the ghost's ownership passes to the global table in the next statement. For
    // attribute A of table T with ghost G, the finished mapping holds A to G and T to the global
    // table.
    mapping[a->UID()] = ghost->UID();
    globalTable->AddAttributeWithNode(std::move(ghost), false, false, TUID::TreeRootId(), 0);
  }
  // The UIDs are read in a loop of their own because a table may not be there to ask once the next
  // loop has removed it.
  for (const TTable* table : tables) mapping[table->UID()] = globalTable->UID();
  for (TTable* table : tables) dataSet.RemoveTable(table, false);
  ReplaceUIDs(application, MakeISerialize(application), std::move(mapping), {});
}

// A union attribute takes its members along: left in their tables, they would be united again
// by the next load or join edit, as though the designer had never deleted it.
void TMultiDataSet::RemoveAttributeWithMembers(TTableItem* item) {
  TMultiDataSet& dataSet = *lu::assert_not_null(lu::assert_not_null(item->Table())->MultiDataSet);
  // Kept because the recursion below may remove the item itself, after which the pointer must not
  // be used to ask for its UID.
  const TUID uid = item->UID();
  if (const auto* merged = dynamic_cast<const TAttributeUnion*>(item)) {
    // Removing a member changes the union's list.
    const std::vector<TOriginalAttribute> members = merged->FOriginalAttributes;
    for (const TOriginalAttribute& member : members) {
      TTableItem* found = dataSet.GetAttributeByUID(member.Attribute.UID);
      if (found == nullptr) continue;
      // The member may resolve to another item, and that one is then removed in its stead. If the
      // resolution gives nothing, the member found by its UID is taken.
      TTableItem* resolved = found->ResolveForTable(boResolveUnionAttributes, nullptr);
      TTableItem* target = resolved != nullptr ? resolved : found;
      // A member that is a ghost is gone already; a union of a table with itself names each twice.
      if (dynamic_cast<TTableItemGhost*>(target) == nullptr) RemoveAttributeWithMembers(target);
    }
    // The item is looked up again since removing the members may have replaced or removed the
    // union. If the UID finds nothing any more, the work is done.
    item = dataSet.GetAttributeByUID(uid);
    if (item == nullptr) return;
  }
  lu::assert_not_null(item->Table())->RemoveAttribute(item, adLeaveGhost, catUnknown);
}

std::string TMultiDataSet::AskRemoveAttributes(const std::vector<TUID>& uids, bool force) {
  TApplication& application = ApplicationOf(*this);
  TMultiDataSet& dataSet = *this;
  std::vector<TTableItem*> usedGhosts;
  {
    // The list of uses lives just for this block, so that nothing below can consult it once the
    // removals have made it out of date.
    const TUsesList uses(application);
    for (const TUID& uid : uids) {
      TTableItem* item = dataSet.GetAttributeByUID(uid);
      // Ordinary attributes raise no question because their removal leaves a ghost for whatever
      // still refers to them. A UID that finds nothing gives a null item, which the cast turns
      // into null as well.
      if (dynamic_cast<TTableItemGhost*>(item) && uses.AttrIsUsed(uid)) usedGhosts.push_back(item);
    }
  }
  if (!usedGhosts.empty() && !force) {
    TJSONObject answer;
    answer.Add("AskConfirmation", true);
    answer.Add("message",
               "!!CONFIRM_ATTR_DELETE:<p>Deleting ghost attributes directly can cause <strong>irreparable "
               "damage</strong> to your application and is <strong>strongly discouraged</strong> unless you know "
               "exactly what you are doing and understand the risks and potential consequences. Please use the "
               "<code>Advanced</code> &#x25BA; <code>Delete unused ghosts</code> option from the menu to safely "
               "get rid of ghosts.</p><p>The following ghost attributes would be removed:<br>{{data}}</p><p>Do "
               "you accept the risk and still want to continue anyway?</p>");
    answer.Add("title", "!!CONFIRM_ATTR_DELETE_TITLE:Delete confirmation");
    answer.Add("icon", "itWarning");
    answer.Add("data", FullDisplayNames(usedGhosts));
    return answer.GetJSON();
  }
  std::set<TUID> seen;
  for (const TUID& uid : uids) {
    // A UID given twice would find the ghost its first removal left and take it without the question.
    if (!seen.insert(uid).second) continue;
    // An earlier removal may have taken this item along.
    TTableItem* item = dataSet.GetAttributeByUID(uid);
    if (!item) continue;
    // A ghost is taken out without a new ghost in its place. Getting here with a used one means
    // that the client has confirmed.
    if (dynamic_cast<TTableItemGhost*>(item)) {
      lu::assert_not_null(item->Table())->RemoveAttribute(item, adRemoveAndDescendents, catUnknown);
    } else {
      RemoveAttributeWithMembers(item);
    }
  }
  // Runs last, when each removed attribute has left its ghost: the ghosts still referred to stay,
  // the others go. It also runs when no UID was given.
  application.RemoveUnusedGhosts();
  return "";
}

std::string TMultiDataSet::AskRemoveAttributeGroups(const std::vector<const TAttributeGroup*>& groups,
                                     bool force) {
  ApplicationOf(*this);  // refused before anything changes
  TMultiDataSet& dataSet = *this;
  // The same group UID may be found in several tables, so each step works on every table that
  // holds it. The list is made anew at each call because the tables change between the two passes.
  const auto tablesWith = [&](const TUID& groupUID) {
    std::vector<TTable*> result;
    for (TTable* table : dataSet.GetTables())
      if (table->FAttributeGroups.Find(groupUID)) result.push_back(table);
    return result;
  };
  std::vector<TUID> groupUIDs;
  for (const TAttributeGroup* group : groups) groupUIDs.push_back(group->UID());

  std::vector<TUID> attributeUIDs;
  for (const TUID& groupUID : groupUIDs) {
    for (TTable* table : tablesWith(groupUID)) {
      const TSmallGroupedListItem* node = lu::assert_not_null(table->AttributeTree.FindNode(groupUID));
      for (const TSmallGroupedListItem* item : table->AttributeTree.AllDescendants(node)) {
        LU_ASSERT_REPORT(item->Type == glAttribute || item->Type == glAttributeGroup,
                         "item->type == glAttribute || item->type == glAttributeGroup", __LINE__, "");
        // With nested or repeated groups the same attribute may be listed more than once, which
        // AskRemoveAttributes allows for by skipping repeats.
        if (item->Type == glAttribute) attributeUIDs.push_back(item->Item.UID);
      }
    }
  }
  std::string answer = AskRemoveAttributes(attributeUIDs, force);
  // The question comes back before any group is touched. AskRemoveAttributes asks before its first
  // removal, so the attributes are all still there too.
  if (!answer.empty()) return answer;

  // The empty groups are gathered first and removed afterwards, because removing one while its
  // tree is being walked would change the nodes that the loops hold.
  std::vector<std::pair<TUID, TTable*>> emptyGroups;
  for (const TUID& groupUID : groupUIDs) {
    for (TTable* table : tablesWith(groupUID)) {
      const TSmallGroupedListItem* node = table->AttributeTree.FindNode(groupUID);
      if (!node) throw lu::exception("Object is nullptr");
      std::vector<const TSmallGroupedListItem*> subtree{node};
      for (const TSmallGroupedListItem* below : table->AttributeTree.AllDescendants(node)) subtree.push_back(below);
      for (const TSmallGroupedListItem* candidate : subtree) {
        if (candidate->Type != glAttributeGroup) continue;
        const auto below = table->AttributeTree.AllDescendants(candidate);
        // A group with nothing below it passes as well, since all_of is true for an empty list. If
        // G holds H and H is empty, both are listed; if an attribute is left in H, neither is.
        if (std::all_of(below.begin(), below.end(), [](const auto* n) { return n->Type == glAttributeGroup; }))
          emptyGroups.emplace_back(candidate->Item.UID, table);
      }
    }
  }
  // The second lookup covers groups that are listed twice, as when a group and its parent were
  // both given, or that went along with an earlier one.
  for (const auto& [groupUID, table] : emptyGroups)
    if (table->FAttributeGroups.Find(groupUID)) table->RemoveAttributeGroup(groupUID);
  return "";
}

std::string TMultiDataSet::AskRemoveTables(const std::vector<TTable*>& given, bool force) {
  ApplicationOf(*this);  // refused before anything changes
  TMultiDataSet& dataSet = *this;
  // A table given twice would be removed twice.
  std::vector<TTable*> tables;
  for (TTable* table : given)
    if (!Contains(tables, table)) tables.push_back(table);
  const bool removesGlobal = std::any_of(tables.begin(), tables.end(), IsGlobalTableClass);

  // The join tables count even when they are among the tables to go.
  std::vector<std::string> joinUsers;
  for (const auto& user : dataSet.Tables) {
    for (const TTable* table : tables)
      if (user->UsesTable(table)) joinUsers.push_back(user->Name());
  }
  // Tested without regard to force, so a confirmation cannot get past a join. Nothing has been
  // changed at this point.
  if (!joinUsers.empty()) {
    TJSONObject answer;
    answer.Add("success", false);
    answer.Add("reason", "UsedInJoin");
    answer.Add("message", "!!TABLE_USED:Cannot remove this table, it is still being used in join expressions.");
    answer.Add("title", ErrorTitle);
    answer.Add("data", joinUsers);
    return answer.GetJSON();
  }

  // Uses from inside the tables to go do not count. An attribute that is referred to only from its
  // own table goes without a question.
  std::set<TUID> skip;
  for (const TTable* table : tables) skip.insert(table->UID());
  const std::set<TUID> used = GetAllUsedAttributes(skip);
  std::vector<TTableItem*> usedAttributes;
  for (const TTable* table : tables) {
    const std::vector<TTableItem*> own = UsedAttributesOf(*table, used);
    usedAttributes.insert(usedAttributes.end(), own.begin(), own.end());
  }

  if (!force) {
    // Used attributes are asked about first, and used tables only when there are none. One
    // confirmation covers both, since the forced run makes the ghosts and redirects the table
    // references in the same step.
    if (!usedAttributes.empty()) {
      TJSONObject answer;
      answer.Add("AskConfirmation", true);
      answer.Add("reason", "UsedAttributes");
      answer.Add("message",
                 "!!TABLE_NOT_EMPTY:This table contains attributes that are still being used:<br>{{data}}<br><br>"
                 "Should I make ghosts in the global table?");
      answer.Add("title", ErrorTitle);
      answer.Add("icon", "itError");
      answer.Add("data", FullDisplayNames(usedAttributes));
      return answer.GetJSON();
    }
    const std::set<TTable*> usedTables = GetUsedTables(tables);
    if (usedTables.empty()) {
      for (TTable* table : tables) dataSet.RemoveTable(table, false);
      return "";
    }
    std::vector<std::string> names;
    // The set is ordered by pointer value, so the names are gathered by walking the data set's
    // tables, which gives the client a stable order.
    for (const auto& table : dataSet.Tables)
      if (usedTables.contains(table.get())) names.push_back(table->Name());
    TJSONObject answer;
    answer.Add("AskConfirmation", true);
    answer.Add("reason", "UsedTable");
    answer.Add("message",
               "!!TABLE_USED: This is still being used:<br>{{data}}<br><br>Should I set all references to the "
               "global table?");
    answer.Add("title", ErrorTitle);
    answer.Add("icon", "itError");
    answer.Add("data", names);
    return answer.GetJSON();
  }

  TTable* target = nullptr;
  if (removesGlobal) {
    // The references need a global table that stays. With global tables G1 and G2, removing G1
    // picks G2; removing both finds none and throws before anything is moved.
    for (const auto& table : dataSet.Tables) {
      if (IsGlobalTableClass(table.get()) && !Contains(tables, table.get())) {
        target = table.get();
        break;
      }
    }
    if (!target) throw lu::exception("Cannot delete all global tables.");
  } else {
    target = dataSet.GetGlobalTable();
  }
  MoveToGlobalTable(tables, usedAttributes, target);
  return "";
}

std::string TMultiDataSet::AskRemoveTableGroups(const std::vector<TTableGroup*>& groups, bool force) {
  ApplicationOf(*this);  // refused before anything changes
  TMultiDataSet& dataSet = *this;
  // By UID: a group given twice, or below another given group, may be gone by its turn.
  std::vector<TUID> groupUIDs;
  for (const TTableGroup* group : groups) groupUIDs.push_back(group->UID());

  for (const TUID& groupUID : groupUIDs) {
    const TSmallGroupedListItem* node = dataSet.TableTree.FindNode(groupUID);
    if (!node) continue;
    // Copied, together with the child UIDs, because the removals below change the tree and the
    // node pointer may not outlive them.
    const TUID nodeId = node->NodeId;
    std::vector<TUID> childUIDs;
    for (const TSmallGroupedListItem* child : dataSet.TableTree.Children(nodeId)) childUIDs.push_back(child->Item.UID);
    // A group lives both in the list of groups and in the table tree, and the two have to lose it
    // together.
    const auto removeGroup = [&] {
      dataSet.TableGroups.Remove(groupUID);
      dataSet.TableTree.RemoveNode(groupUID);
    };
    if (childUIDs.empty()) {
      removeGroup();
      continue;
    }

    std::vector<TTableGroup*> childGroups;
    for (const TUID& uid : childUIDs)
      if (TTableGroup* child = dataSet.TableGroups.Find(uid)) childGroups.push_back(child);
    if (!childGroups.empty()) {
      // Child groups go first, so this group can be empty by the end. A question from any depth
      // ends the whole run, and the confirmed call starts over with what is left.
      std::string answer = AskRemoveTableGroups(childGroups, force);
      if (!answer.empty()) return answer;
    }

    // Unlike a table's removal, uses from inside the group's own tables count.
    const std::set<TUID> used = GetAllUsedAttributes({});
    bool usedInJoin = false;
    bool hasUsedAttributes = false;
    bool isUsed = false;
    for (const TUID& uid : childUIDs) {
      TTable* table = dataSet.Tables.FindChecked(uid);
      if (!table) continue;
      // A joined table stays even when forced, and it keeps its group standing as well. The loop
      // still goes on to the other tables.
      if (std::any_of(dataSet.Tables.begin(), dataSet.Tables.end(),
                      [&](const auto& user) { return user->UsesTable(table); })) {
        usedInJoin = true;
        continue;
      }
      const std::vector<TTableItem*> usedAttributes = UsedAttributesOf(*table, used);
      // Only this table is skipped in the scan, so a reference from a sibling in the same group
      // counts as a use.
      const bool tableIsUsed = !GetUsedTables({table}).empty();
      hasUsedAttributes = hasUsedAttributes || !usedAttributes.empty();
      isUsed = isUsed || tableIsUsed;
      if (force) {
        // The references may not move into a global table that goes in this step.
        TTable* target = nullptr;
        if (IsGlobalTableClass(table)) {
          for (const auto& other : dataSet.Tables) {
            if (IsGlobalTableClass(other.get()) && other.get() != table) {
              target = other.get();
              break;
            }
          }
          if (!target) throw lu::exception("Cannot delete all global tables.");
        } else {
          target = dataSet.GetGlobalTable();
        }
        MoveToGlobalTable({table}, usedAttributes, target);
        // The move has settled the uses just found, so after a forced run only usedInJoin can
        // still lead to an answer.
        hasUsedAttributes = false;
        isUsed = false;
      } else if (usedAttributes.empty() && !tableIsUsed) {
        // Unused tables go at once, even if a sibling raises a question. With T1 unused and T2
        // used, T1 is removed, the question concerns T2, and the confirmed call finds only T2.
        dataSet.RemoveTable(table, false);
      }
    }
    if (usedInJoin || hasUsedAttributes || isUsed) return TableGroupQuestion(usedInJoin, hasUsedAttributes, isUsed);
    // The children are read afresh, and the group goes only if none of them is left.
    if (dataSet.TableTree.Children(nodeId).empty()) removeGroup();
  }
  return "";
}

}  // namespace DudizezAzevoz

#pragma once

// The designer's removals of tables, table groups, attributes and attribute groups. Each answers the JSON
// question or refusal that the client shows when something else still refers to what would go, else
// removes and answers the empty text; force is the client's confirmation. They scan the whole
// application for uses, so they live with it.

#include "uid/UUID.h"

#include <set>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class TApplication;
class TAttributeGroup;
class TTable;
class TTableGroup;
class TTableItem;

// A table used by a join is never removed. Forced, the used attributes leave ghosts in a global table and
// every stored reference to them (to the tables) names the ghosts (the global table); forced removal of
// every global table throws "Cannot delete all global tables." before any change. A table given twice
// counts once.
std::string AskRemoveTables(TApplication& application, const std::vector<TTable*>& tables, bool force);
// Group by group and table by table: tables removed before a question stay removed.
std::string AskRemoveTableGroups(TApplication& application, const std::vector<TTableGroup*>& groups, bool force);
// Asks before removing ghosts that are still used; UIDs that name nothing and repeated UIDs are
// skipped. Afterwards the ghosts that nothing uses any more go.
std::string AskRemoveAttributes(TApplication& application, const std::vector<TUID>& uids, bool force);
// The attributes below the groups, then every group below them (the groups included) with no
// attribute left below it.
std::string AskRemoveAttributeGroups(TApplication& application, const std::vector<const TAttributeGroup*>& groups,
                                     bool force);
// The given tables that something outside them refers to.
std::set<TTable*> GetUsedTables(TApplication& application, const std::vector<TTable*>& tables);
// The UIDs of all attributes that the application refers to outside the skipped tables and attributes.
std::set<TUID> GetAllUsedAttributes(TApplication& application, const std::set<TUID>& skip);
// Ghosts with new UIDs in the global table stand for the used attributes, the tables go, and every
// stored reference follows: to an attribute its ghost, to a table the global table.
void MoveToGlobalTable(TApplication& application, const std::vector<TTable*>& tables,
                       const std::vector<TTableItem*>& usedAttributes, TTable* globalTable);
// Takes the item out of its table, leaving a ghost of its UID; a union attribute takes the items its
// members stand for along first.
void RemoveAttributeWithMembers(TTableItem* item);

}  // namespace DudizezAzevoz

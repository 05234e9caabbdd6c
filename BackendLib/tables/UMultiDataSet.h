#pragma once

#include "lu/exception.h"
#include "model/UCachedReferences.h"
#include "model/UMergeTypes.h"
#include "model/UNodeTree.h"
#include "service/URequestUpdate.h"
#include "storage/UGroupedList.h"
#include "tables/UDependencyTracker.h"
#include "tables/UTable.h"
#include "uid/UUID.h"
#include "uid/UUIDVectorMap.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace DudizezAzevoz {

class IActionItem;
class IModelEditor;
class IModelReader;
class IModelSession;
class IModelSettings;
class TApplication;
class TControlSelector;
class TTableItem;
class TTableItemAction;
struct TCachedTableItemReferenceInvalidator;
struct convert_action_error;

// The action that a control, an overlay or a graph runs cannot be made where it runs (a join table that
// cannot carry over the items its steps name): the designer's error, said with who runs it and why.
struct ActionUnavailableError : lu::exception {
  // user: the item that runs the action and where it lives, "JoinButton in table Joined".
  ActionUnavailableError(const std::string& user, const convert_action_error& cause);
};

// The tables of an application with their groups and the designer's table tree, the cache that finds
// every attribute by UID, the global table "Globals" and the dependency tracker of all items.
class TMultiDataSet {
 public:
  // The cached pointers of the items to other items, by the UID of the item each designates. First, so
  // that it goes last, after every item that may file a pointer in it.
  TCachedReferenceRegistry CachedReferences;
  UUIDVectorMap<TTable> Tables;
  // A global table that is never listed; it holds the UID (0,2).
  std::unique_ptr<TTableGlobal> EmptyTable;
  UUIDVectorMap<TTableGroup> TableGroups;
  // Every attribute of every table in Tables, by UID; nothing else.
  std::unordered_map<TUID, TTableItem*> AttributeUIDCache;
  // The control whose selection the last set-value request changed, held as its item: the data set only
  // keeps and forgets it.
  TTableItem* FocusControl = nullptr;
  // The control that the current request changes: set before its new value is applied, forgotten at
  // the start of every request. Readers only compare it.
  TTableItem* ChangedControl = nullptr;
  TNodeTree TableTree;
  TDependencyTracker DependencyTracker;
  // Where an observer (a test) collects the UID of every item that initializes, except those of the
  // uses saved nowhere; not owned, none by default.
  std::set<TUID>* InitializedItemsRecord = nullptr;

  // The application's backwards-compatibility mappings from old names to identifiers.
  std::map<std::string, TUID> ControlNameMapping;
  std::map<std::string, TUID> AttributeNameMapping;
  std::map<std::string, TUID> ChartNameMapping;

  // A data set of no application.
  TMultiDataSet();
  // The application is also what its model asks (the same object, seen as its roles): this header
  // does not see that the one is the other.
  TMultiDataSet(TApplication* application, IModelReader* reader, IModelEditor* editor, IModelSession* session,
                IModelSettings* settings);
  TMultiDataSet(const TMultiDataSet&) = delete;
  TMultiDataSet& operator=(const TMultiDataSet&) = delete;
  virtual ~TMultiDataSet();

  TApplication* Application() const { return FApplication; }

  // The designer's restructuring around "where true" join tables. Both take the table from the
  // front-end JSON tree item "item" (a UID that names no table changes nothing), end by reloading the
  // application through a document with the end user's state kept, add ruClearRenderViews, ruSettings
  // and ruRerender, and answer {"success":true}. Their checks run before anything changes; a refusal
  // throws lu::exception with its message and leaves the application as it was, and so does a data set
  // of no application. Defined with the join tables, in application/.
  //
  // Puts a new join table "<table> where true" in the table's place, with the table's UID and name,
  // and adds the table after it under a new UID: with "KeepAttributes" the table keeps every attribute
  // and the join offers its public ones (a control keeps its UID, the others give theirs to the join),
  // without it the derived attributes move to the join and the join offers the data-source, join and
  // union attributes with their former availability.
  std::string InsertTableBetween(const TRequestParameters& params, TRequestUpdateSet& updates);
  // Folds such a join back into its base table, which takes the join's UID and name; every reference to
  // a join attribute then names the attribute it stood for.
  std::string CollapseWhereTrue(const TRequestParameters& params, TRequestUpdateSet& updates);

  // The designer's removals of tables, table groups, attributes and attribute groups. Each answers the
  // JSON question or refusal that the client shows when something else still refers to what would go,
  // else removes and answers the empty text; force is the client's confirmation. They scan the whole
  // application for uses (a data set of no application throws lu::exception). Defined with the
  // application, in application/.
  //
  // A table used by a join is never removed. Forced, the used attributes leave ghosts in a global table
  // and every stored reference to them (to the tables) names the ghosts (the global table); forced
  // removal of every global table throws "Cannot delete all global tables." before any change. A table
  // given twice counts once.
  std::string AskRemoveTables(const std::vector<TTable*>& tables, bool force);
  // Group by group and table by table: tables removed before a question stay removed.
  std::string AskRemoveTableGroups(const std::vector<TTableGroup*>& groups, bool force);
  // Asks before removing ghosts that are still used; UIDs that name nothing and repeated UIDs are
  // skipped. Afterwards the ghosts that nothing uses any more go.
  std::string AskRemoveAttributes(const std::vector<TUID>& uids, bool force);
  // The attributes below the groups, then every group below them (the groups included) with no
  // attribute left below it.
  std::string AskRemoveAttributeGroups(const std::vector<const TAttributeGroup*>& groups, bool force);
  // The given tables that something outside them refers to.
  std::set<TTable*> GetUsedTables(const std::vector<TTable*>& tables);
  // The UIDs of all attributes that the application refers to outside the skipped tables and attributes.
  std::set<TUID> GetAllUsedAttributes(const std::set<TUID>& skip);
  // Ghosts with new UIDs in the global table stand for the used attributes, the tables go, and every
  // stored reference follows: to an attribute its ghost, to a table the global table.
  void MoveToGlobalTable(const std::vector<TTable*>& tables, const std::vector<TTableItem*>& usedAttributes,
                         TTable* globalTable);
  // Takes the item out of its table, leaving a ghost of its UID; a union attribute takes the items its
  // members stand for along first.
  void RemoveAttributeWithMembers(TTableItem* item);

  // Renames a table item from the designer's parameters ("newname", "internalname", "linknames",
  // "isautorename", "usecustomdisplayname"); a join item renames the attribute it stands for, through
  // every join. Answers the JSON array of the union attributes (or, for a union renamed with
  // "isautorename" or "usecustomdisplayname", its members) whose names no longer match. A blank new
  // display name is refused ("The display name can't be empty."). Defined with the union and join
  // items, in application/.
  std::string RenameItem(TTableItem* item, const std::map<std::string, std::string>& params);
  // The designer's table tree: groups, tables and under each table its attribute tree (which precedes
  // the table's own object). The global table "Globals" is moved to the end of the tree. Defined with
  // the join and union items that a join table's tree shows, in application/.
  std::string TableTreeJson(bool addNoneEntry);
  // After loading or merging: every union member that is missing or not of category catBasic is split
  // off its union, a union left without members gives way to a ghost, and each ghost left so is
  // removed unless the application uses it. Defined with the union attributes, in application/.
  void RepairUnionAttributes();
  // The section's merge: the tables (each through CreateWholeTableConflict), the table groups and the
  // table tree. Defined with the join tables, whose merge a table's needs, in data/.
  static void ThreewayMerge(const Pointers<TMultiDataSet>& sets, Nodes& nodes, TMergeConflict& parent);
  // The roles of the application that the model asks, one each; none without an application.
  IModelReader* ModelReader() const { return FReader; }
  IModelEditor* ModelEditor() const { return FEditor; }
  IModelSession* ModelSession() const { return FSession; }
  IModelSettings* ModelSettings() const { return FSettings; }

  TTable* GetTableByUID(const TUID& uid) const { return Tables.FindChecked(uid); }
  // The first table of that name, ASCII letter case ignored; none when nothing matches.
  virtual TTable* GetTableByName(const std::string& name) const;
  // The first group of exactly that name.
  TTableGroup* GetTableGroupByName(const std::string& name) const;
  std::vector<TTable*> GetTables() const;
  // Every attribute selector of every table: tables in order, items in their order.
  std::vector<TControlSelector*> GetAllControlSelectors() const;
  // The first table of class TTableGlobal; "Globals" is created at the top of the table tree when none is.
  TTable* GetGlobalTable();
  // The table of an item that names none: the first table that is not a global table; none without one.
  TTable* DefaultTable() const;
  // Takes out and destroys every table from the last to the first, then the groups and the tree.
  void Clear();
  void DeInitializeAllTables();
  // Loads the data of the tables over the authentication database ahead. With reload every such table
  // is de-initialized first, its stored hashes included ("Load Data For Database Tables"); without it
  // initialized tables are passed over. Only tables that read their source ("LiveData", or marked for
  // reloading) and do not read the organisations' shared data instead are prefetched. Defined beside
  // those table kinds (data/UTableSystem.cpp).
  void LoadDataForDatabaseTables(bool reload);
  // One expiry pass over the cacheable temporary items of every table, after a request that changed
  // settings or asked for a new rendering.
  void ExpireTemporaryItems();
  void ClearFocusControl() { FocusControl = nullptr; }

  // Takes a table in that belongs to no data set and whose attributes are not initialized (assertions);
  // a nameless table becomes "New_table". Its attributes do not enter the attribute UID cache; the
  // pointers they cache are filed in this data set from now on.
  TTable* AddTableWithoutNode(std::unique_ptr<TTable> table, bool makeUniqueName);
  // The same with a new table-tree node: after OnNodeId for drag mode 1, inside it otherwise. A node that
  // cannot be placed abandons the change ("Add Table: " and the reason) and leaves the tree as it was.
  TTable* AddTable(std::unique_ptr<TTable> table, const TUID& OnNodeId, int32_t dragMode);
  // The identifier form of the name; when a table has it, the name without trailing digits followed by
  // the first free number from 2.
  std::string UniqueTableName(const std::string& name) const;
  // Removes, from every table that uses the item's table, the items that must go with it.
  void RemoveItemsDependingOn(TTableItem* item, TAttributeDelete mode);

  // A new group "Table Group" with its node under the parent; a parent that is no table-group node is
  // replaced by the root, which the caller sees.
  TTableGroup* AddTableGroup(TUID& parentNodeId);
  // Takes the table out of the data set (and, unless kept, its tree node) and hands it over; none,
  // and nothing changed but the tree, for a table that is not in the data set.
  std::unique_ptr<TTable> RemoveTable(TTable* table, bool keepNode);
  // The replacement, of the same UID and in no data set, takes the target's place and tree node; the
  // target is handed over.
  std::unique_ptr<TTable> ReplaceTable(TTable* target, std::unique_ptr<TTable> replacement);
  // "table.attribute" for an attribute, the name of a table or table group, else empty.
  std::string DisplayNameOfUID(const TUID& uid) const;
  // Tables after the tables they use; tables on a cycle of use last, in data-set order.
  std::vector<TUID> TableUIDsInDependencyOrder() const;

  // "TableTree", "TableGroups" and "Tables" with each table's "$type". Loading needs an empty data set,
  // refuses unknown table types and damaged identities with clear errors, converts old data-source
  // tables of data before minor version 172 and makes sure the global table exists.
  void tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node);

  // Empty and (0,3) give none; the broken-reference UID gives its ghost in the global table, created on
  // first use. Otherwise the cached attribute, or none.
  TTableItem* GetAttributeByUID(const TUID& uid);
  TTableItem* GetAttributeByUIDNoCreate(const TUID& uid) const;
  // The item of the UID as an action (TTableItem::AsAction), so that a join item runs its original
  // action; none for an unknown UID or another kind.
  TTableItemAction* GetActionByUID(const TUID& uid) const;
  // The same for the item that runs it (see ActionUnavailableError): an action that cannot be made for
  // its table throws ActionUnavailableError instead of the bare cause.
  TTableItemAction* GetActionByUIDFor(const TUID& uid, const std::string& user) const;
  // The same action for the folders below the actions: the item resolved to its original (a join or
  // switch item stands for the action it shows); none for an unknown UID or another kind.
  IActionItem* GetActionItemByUID(const TUID& uid) const;
  // Enters the item under its UID, replacing any entry.
  void AddToAttributeUIDCache(TTableItem* item);
  // Nothing when the item's UID has no entry.
  void RemoveFromAttributeUIDCache(TTableItem* item);
  // Resets every cached pointer filed under one of the UIDs (those of the items of every table), and the
  // data set's own and the application's cached system items that designate an item with one of them.
  void InvalidateCachedReferences(const std::set<TUID>& uids);
  // The cached item pointers of every item of every table, in table and index order, then the
  // focus control's.
  std::vector<TCachedTableItemReferenceInvalidator> GetCachedTableItemReferences();
  void InvalidateCachedReferences(const TUID& uid) { InvalidateCachedReferences(std::set<TUID>{uid}); }
  // Rebuilds the cache from all tables; with compare, logs how the kept cache differed.
  void RebuildAttributeUIDCache(bool compare);
  // The cache holds exactly the attributes of the tables, each under its UID.
  bool AttributeUIDCacheIsCurrent() const;
  // Among the global tables only; none when two of them have the name.
  TTableItem* FindAttribute(TAttributeFind find, std::string_view name) const;
  // Table name, "." and attribute name (afFull or afUser); afUser without "." searches the global tables.
  TTableItem* FindAttributeByFullName(TAttributeFind find, std::string_view name) const;
  // Also finds union attributes named without their "?U." marker, as older files wrote them.
  TTableItem* FindAttributeByOldName(const std::string& name) const;

  // The attribute an old file names: FindAttributeByOldName.
  virtual TTableItem* FindTableItemByName(const std::string& name) const;
  // A name that is no identifier gives none. With a table, the control its visible item of that name
  // resolves to first, else one of all tables by short name; two such controls throw "Duplicate filter
  // name in old application: ". A control of a table that is not global is given as the item of the
  // table that stands for it, when the table has one.
  virtual TTableItem* FindControlByOldName(const std::string& name, TTable* table) const;
  // The action a version 6.1 reference names: the one whose short name is "Action_" and the name (the
  // identifier form of it; ASCII letter case ignored), else the last one of the name itself. A second
  // "Action_" match is an assertion. As for controls, a table's item standing for it comes instead.
  virtual TTableItem* FindActionByName(const std::string& name, TTable* table) const;

 private:
  // The attribute-list generation at the cache's last check; none at first.
  uint64_t FCheckedAttributeGeneration = UINT64_MAX;
  // Takes the last table out of the data set and destroys it.
  void RemoveLastTable();
  // Defined with the data-source table kinds, in application/.
  void ConvertOldDatasourceTables();
  // Drops, with a warning, the stored table-tree nodes that name no table or table group of the data set.
  void DropDanglingTableTreeNodes();

  TApplication* FApplication;
  IModelReader* FReader;
  IModelEditor* FEditor;
  IModelSession* FSession;
  IModelSettings* FSettings;
};

}  // namespace DudizezAzevoz

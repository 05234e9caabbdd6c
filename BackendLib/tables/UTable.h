#pragma once

#include "UDateTime.h"
#include "lu/assert_cast.h"
#include "lu/enums.h"
#include "lu/exception.h"
#include "lu/typelist.h"
#include "model/UApplicationIssue.h"
#include "model/UDependencyCallback.h"
#include "model/ULoadSaveContext.h"
#include "model/UNodeTree.h"
#include "model/UTableItemKinds.h"
#include "storage/UGroupedList.h"
#include "storage/document/UStreamLoadSave.h"
#include "storage/streams/UHashStream.h"
#include "tables/UAttributeArray.h"
#include "tables/URecordSelection.h"
#include "uid/UUID.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

class IModelEditor;
class IModelReader;
class IModelSession;
class IModelSettings;
class TApplication;
class TAttributeExpression;
class TExpressionString;
class TJSONArray;
class TJSONObject;
class TMultiDataSet;
class TStream;
class TJoinGraph;
class TTableItem;
class TTableItemControl;
class TTableJoin;
class TTableLookupInfo;
class TTableItemMetric;
class TTreeLevel;
class TVisualizationDataSet;
struct TFormatSettings;

LU_ENUM(TAttributeFind, afFull, afPath, afUser)
LU_ENUM(TAttributeDelete, adLeaveGhost, adRemoveAndDescendents, adRemoveUnusedAttributeAndDescendents)
LU_ENUM(TDeinitOption, doAttributes, doRefreshData, doInvalidateCache)
LU_ENUM(TReloadOption, roNone, roForce)

// "Failed to initialize table: " and the table's name: its last initialization met an error, a
// circular definition or a cancel. Raised again by every Initialize until the next DeInitialize.
struct TableInitializationError : lu::exception {
  explicit TableInitializationError(const std::string& message) : lu::exception(message) {}
};

// A named group of a table's attribute tree.
class TAttributeGroup : public TNamedGroup {
 public:
  bool DisplayInViewer = false;
  // Valid right after TTable::ComputeGroupVisibility: a node lies directly under the group, and the
  // group leads to a shown attribute or to an empty group.
  bool HasChildren = false;
  bool Visible = false;

  // "FUID", "Name", then "DisplayInViewer".
  void tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) override;
};

// The groups of a group array: saving writes one unnamed element per group in list order, loading
// replaces the list with the stored groups. A stored group without identity, or with one that another
// group has, is damage of the document and throws lu::exception with the damage text. A load that
// skips named groups leaves them as they are.
template <class TGroup>
void tofromGroupArray(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& array, UUIDVectorMap<TGroup>& groups,
                      const std::string& damage) {
  if (ToFrom.isSaving()) {
    for (const auto& group : groups) group->tofromXML(ToFrom, array->AddChild(""));
    return;
  }
  if (ToFrom.Context() && ToFrom.Context()->SkipNamedGroups) return;
  groups.Clear();
  for (const auto& element : ChildNodesOf(array)) {
    auto group = std::make_unique<TGroup>();
    group->tofromXML(ToFrom, element);
    if (group->FUID.empty() || groups.Find(group->FUID)) throw lu::exception(damage);
    groups.Add(std::move(group));
  }
}

// Maps an item to the item shown in its place (a join table's attribute for a source attribute), or
// to none to leave it out; an empty filter shows every item as it is.
using TTableItemFilter = std::function<TTableItem*(TTableItem*)>;

// A loaded tree whose nodes must name existing objects: a node without a parent goes to the top and a
// node that known refuses is dropped, its children moving up to its parent; each with a warning that
// begins with prefix (as "Warning: the table tree node ") and, for a drop, ends with dropped.
void DropDanglingNodes(TNodeTree& tree, const std::function<bool(const TSmallGroupedListItem&)>& known,
                       const std::string& prefix, const std::string& dropped);

// Names compared without the case of ASCII letters.
struct TCompareTextLess {
  bool operator()(const std::string& a, const std::string& b) const;
};

// The attributes of a table by name, letter case ignored as the lookups ignore it, so that making a
// name unique costs a look-up per candidate instead of a scan of the table. It also notes, per name
// made unique, the first number that was free, so that many attributes of one name do not try every
// number again: numbers below a note were taken, and every note goes when a name leaves the index.
// Kinds are read at each look-up; the notes rely on no attribute becoming a join attribute while its
// table holds it (the kind is the class's).
class TAttributeNameIndex {
 public:
  // Files the item under its current name.
  void Add(const TTableItem* item);
  void Remove(const TTableItem* item);
  // Files an item of the index under its current name again; an item the index does not hold is left out.
  void Rename(const TTableItem* item);
  void Clear();
  size_t size() const { return FKeys.size(); }
  bool Holds(const TTableItem* item) const { return FKeys.contains(item); }
  // Whether another item of the index that is no join attribute has the item's name.
  bool Clashes(const TTableItem* item) const;
  // The number to try first after the name itself: the noted one while the name still gives the
  // same sanitised base (the item's class decides what sanitising keeps), else 2.
  int64_t FirstNumberToTry(const std::string& name, const std::string& base) const;
  void NoteFreeNumber(const std::string& name, std::string base, int64_t number);

 private:
  struct TFreeNumber {
    std::string Base;
    int64_t Number;
  };

  std::unordered_map<std::string, std::vector<const TTableItem*>> FItemsByKey;
  std::unordered_map<const TTableItem*, std::string> FKeys;
  std::unordered_map<std::string, TFreeNumber> FFreeNumbers;
};

// The column name that each export-names mode gives an attribute. The modes persist as their number;
// any other number gives an empty name, which the data set replaces.
enum TExportNames : int32_t {
  enDisplay = 0,
  enDatasource = 1,
  enShortInternal = 2,
  enShortestUnique = 3,
  enComplete = 4,
  enUID = 5,
  en51 = 6,
  enDisplaySnakeCase = 7,
};

// A table that depends on this one and is de-initialized with it.
struct TDependentTable {
  TUID Table;
  std::string Text;

  bool operator==(const TDependentTable&) const = default;
};

// A table of an application: a named, identified, owning array of attributes with its attribute tree,
// initialized on demand. Belongs to at most one multi data set, which it must leave before it is destroyed.
class TTable {
 public:
  // The table classes by their type tags ("$type"), in registry order.
  using TTypeList = lu::TypeList<TTable>;

  THash128 FInputHash;
  THash128 FOutputHash;
  THash128 FSettingsHash;
  std::string FSettingsText;
  std::set<std::string> FInitMessages;
  // Expiration counts of cacheable temporary items.
  std::map<TUID, uint32_t> FTemporaryItemExpiry;
  TUID FUID;
  bool FInitializing = false;
  bool FInitialized = false;
  // A join table is trying to take its stored state instead of computing.
  bool FJoinCheckActive = false;
  bool FCircularReferenceDetected = false;
  std::set<TUID> FDependencies;
  TAttributeArray FAttributeArray;
  std::vector<TDependentTable> FDependentTables;
  std::string FName;
  TDateTime FCreationStamp;
  TNodeTree AttributeTree;
  UUIDVectorMap<TAttributeGroup> FAttributeGroups;
  bool FMayBeGlobal = false;
  bool FDispreferForPropagation = false;
  std::string FDisplayName;
  // The records selected in this table, and those that hide and show only took out of its views.
  TRecordSelection FSelectedRecords{this, true};
  TRecordSelection FHiddenRecords{this, true};
  std::vector<std::pair<TUID, std::string>> FViewerAttributesList;
  TMultiDataSet* MultiDataSet = nullptr;
  bool CancelledInitializing = false;
  std::vector<std::pair<TUID, std::string>> FNodeInfoColumns;
  bool FOutputInDataServer = false;
  // The error of a failed initialization, kept so that the table does not pass for initialized.
  std::string FInitFailure;

  TTable();
  TTable(const TTable&) = delete;
  TTable& operator=(const TTable&) = delete;
  // Reports a table that is still in a multi data set.
  virtual ~TTable();

  // Hash of the output hashes of FDependencies; empty when one is missing or initializing.
  virtual THash128 CalcInputHash();
  // (DataCount, 1); the table must be initialized.
  virtual THash128 CalcOutputHash() const;
  // Fills the table's records; the base sets this table into every attribute.
  virtual void DoInitializeTable(TReloadOption option);
  virtual void RemoveAllAttributes();
  // "FUID", "$type" (when saving), "Name"; in the document modes the attribute groups, the attribute
  // tree and the saved attributes; then the plain properties. Loading leaves the table uninitialized;
  // a damaged element (unknown attribute type, duplicate UIDs, an internal item, a stored table
  // filter) throws.
  virtual void tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node);
  // The table's initialization state in the data cache: dependencies, hashes, settings text,
  // messages and creation stamp.
  virtual void tofromCache(const TLoadSave& ToFrom, TStream& stream);
  // Reports the table's own warnings and those of its attributes.
  virtual void WarningsJson(const TApplicationIssueCallback& callback);
  virtual int32_t DataCount() const { return 0; }
  virtual bool IsGlobal() const { return FMayBeGlobal; }
  // A table over loaded data adds attributes for the columns that none of its attributes reads yet.
  virtual void CreateAttributesForNewColumns() {}
  // A join table adds its join attributes for a new public attribute of a table it uses; the count added.
  virtual int32_t PropagateNewAttribute(TTableItem*) { return 0; }
  // A join table that stops carrying an attribute of a table it uses removes the join attributes and
  // union branches of it, each leaving a ghost; the UIDs that now name ghosts, in the order made.
  virtual std::vector<TUID> RemoveJoinAttributesFor(const TTableItem*) { return {}; }
  // The table must be initialized.
  virtual THash128 InputHash() const;
  // The viewer attributes usable for the use kind, each UID mapped to the attribute twice (a join
  // table maps an attribute of a table it uses to its own).
  virtual std::unordered_map<TUID, std::pair<TTableItem*, TTableItem*>> ViewerAttributeMap(int32_t useKind);
  // The index of the first visible attribute of that name (letter case ignored), or -1.
  virtual int32_t IndexOfAttributeName(TAttributeFind find, const std::string& name) const;
  // Whether this (join) table takes data from the given table.
  virtual bool UsesTable(const TTable*) const { return false; }
  // Whether the table read the item while it initialized; false for none.
  virtual bool HasDependency(const TTableItem* item) const;
  virtual TDateTime CreationStamp() const { return FCreationStamp; }
  // The type tag that "$type" carries: the registered tag of the table's class.
  virtual std::string TypeName() const;

  static const TTypeList& TypeList();
  // The type tag and the type check ("Table types differ", TLoadAttrCacheException), then tofromCache.
  void tofromCacheChecked(const TLoadSave& ToFrom, TStream& stream);
  // Takes over the other table's name, display name, properties, attributes, groups and tree; the
  // other table must belong to no data set and is left empty.
  void TakeStructureFrom(TTable& other);

  // The table must have an identifier (assertion).
  TUID UID() const;
  const std::string& Name() const { return FName; }
  int32_t AttributeCount() const { return static_cast<int32_t>(FAttributeArray.size()); }
  std::vector<TTableItem*> GetAttributes() const;
  // An index outside the attributes is the assertion "isValidIndex".
  TTableItem* AttributeAt(int32_t index) const;
  std::pair<int32_t, int32_t> RecordRange() const { return {0, DataCount()}; }
  // The flat level whose node i stands for record i is made by RecordLevelOf (views/UTreeLevel.h)
  // and kept in FRecordLevel.
  friend TTreeLevel* RecordLevelOf(TTable& table);
  // A value without a text form is refused (assertion).
  void SetCreationStamp(TDateTime Value);
  // The application of the multi data set; none without one.
  TApplication* GetApplication() const;
  // The roles of the application that the items of this table ask, one each; none without one.
  IModelReader* ModelReader() const;
  IModelEditor* ModelEditor() const;
  IModelSession* ModelSession() const;
  IModelSettings* ModelSettings() const;
  THash128 CalcSettingsHash();
  // Sets this table into every attribute and announces each attribute's UID to the dependency tracker.
  void AnnounceAttributes();
  // Takes every attribute out of the data set's dependency tracker and attribute UID cache and tells the
  // UID watchers; the attributes stay in the table, which must be in a multi data set.
  void ForgetAttributes();

  // The identifier form of the name ("Table" for a blank one), unique among the data set's tables
  // unless it only changes the letter case of the current name.
  std::string MakeUniqueTableName(const std::string& name) const;
  void SetName(const std::string& name);
  // Sets the item's name, with 2, 3, ... appended while another attribute that is no join attribute
  // has it (letter case ignored).
  void MakeUniqueAttributeName(TTableItem* item, const std::string& name);
  // Told by an item whenever its name changes, so that the name index follows.
  void AttributeRenamed(const TTableItem& item) { FNameIndex.Rename(&item); }

  // -1 for an item that is not in the table, and for none.
  int32_t IndexOfAttribute(const TTableItem* item) const;
  // An empty name and a hidden attribute give none; loSearchCurrentTableAndGlobals falls back to the
  // global tables when this table has no attribute of the name.
  TTableItem* FindAttribute(TAttributeFind find, const std::string& name, TLookupOption option) const;
  // The data set's attribute when it belongs to this table, is the broken-reference ghost, or (with
  // loSearchCurrentTableAndGlobals) lives in a global table.
  TTableItem* FindAttributeByUID(const TUID& uid, TLookupOption option) const;

  // Gives an item without UID a new one, adds it and, in a registered table, enters it into the
  // attribute UID cache; the UID is announced to the dependency tracker however the call ends.
  TTableItem* AddAttribute(std::unique_ptr<TTableItem> item, bool addJoinAttributes, bool makeUniqueName);
  // Takes a new cacheable temporary item (UID TempId, not saved in the application): its settings hash
  // becomes its UID. When the table holds an item of that UID already, that one is marked as used
  // and returned, and the new one is destroyed.
  TTableItem* AddCacheableTemporaryTableItem(std::unique_ptr<TTableItem> item);
  // The metric "count(records)" that charts without a size metric use; one item per table, made on first use.
  TTableItemMetric* DefaultCountRecordsMetric();
  // Starts the idle count of a cacheable temporary item again (of the item it resolves to, in that
  // item's table). An item that no table holds only logs an error.
  void MarkCacheableTemporaryTableItemAsUsed(TTableItem* item);
  // One expiry pass: idle items drop their output after 7 passes and go after 11; the system items
  // only leave the expiry list then.
  void ExpireCacheableTemporaryTableItems();
  // Takes the attribute out and hands it over; with adLeaveGhost a ghost with its UID takes its place.
  // Temporary attributes never leave a ghost. The table must be in a multi data set.
  std::unique_ptr<TTableItem> RemoveAttribute(TTableItem* a, TAttributeDelete mode, AttributeCategory ghostCategory);
  std::unique_ptr<TTableItem> RemoveAttributeNoGhost(const TUID& uid);
  // The replacement must carry the UID of the attribute at the index; it keeps that attribute's
  // availability. Returns the replaced attribute.
  std::unique_ptr<TTableItem> ReplaceAttribute(std::unique_ptr<TTableItem> c, int32_t index, bool makeUniqueName);
  TTableItem* ReplaceAttributeAndDelete(std::unique_ptr<TTableItem> c, int32_t index, bool makeUniqueName);
  // Both UIDs must name attributes of this table (or be the broken-reference UID).
  void SwapUIDs(const TUID& a, const TUID& b, bool updateTree);
  // Gives every attribute, attribute group and attribute-tree node a new unique UID and records each
  // old UID with its new one in the map; the tree keeps its shape and the table its own UID. Cacheable
  // temporary items keep theirs: their UID is their settings hash.
  void RenewUIDs(std::unordered_map<TUID, TUID>& map);

  // Attribute groups and the attribute tree. Drop kind 1 places the new node after OnNodeId among its
  // siblings, any other kind inside it. A saved attribute only; a failure after the node was made
  // abandons the change ("Add attribute: " and the reason).
  TTableItem* AddAttributeWithNode(std::unique_ptr<TTableItem> item, bool addJoinAttributes, bool makeUniqueName,
                                   const TUID& OnNodeId, int32_t dropKind);
  TSmallGroupedListItem* AddAttributeGroup(std::unique_ptr<TAttributeGroup> group, const TUID& OnNodeId,
                                           int32_t dropKind);
  // The group's children move up to its parent in place; the attributes stay.
  void RemoveAttributeGroup(const TUID& groupUID);
  // A join table also looks in the tables it uses.
  virtual TAttributeGroup* GetAttributeGroup(const TUID& groupUID) const;
  void ComputeGroupVisibility(const TTableItemFilter& filter);
  void MarkGroupChainVisible(const TUID& nodeId);

  void MarkDuplicateNames();
  // The attribute tree as JSON objects appended to the array under the parent identifier, with the checks
  // of the attributes and the tree; what they find goes to the log. An attribute whose check fails is
  // removed with its descendants. Defined with the designer's tree, in application/: the checks read the
  // join and union items.
  void JsonAttributeTreeChecked(TJSONArray& array, const TUID& parentId);
  std::set<std::string, TCompareTextLess> NamesDifferingByImplicitAliases() const;
  // {"name", "itemid", "type": "table", "subtype"}.
  TJSONObject InfoJson() const;

  // Initializes the table when it is not; a failed initialization throws TableInitializationError
  // now and on every later call until DeInitialize.
  void Initialize();
  // False also after a failed initialization.
  bool Initialized() const { return FInitialized && FInitFailure.empty(); }
  bool Initializing() const { return FInitializing; }
  void DeInitialize(TDeinitOption option, const std::string& reason);
  void ClearInitializationState();
  // Collects the UIDs the table reads while it initializes; a call outside initialization is the
  // assertion "Initializing()".
  TDependencyCallback RegisterDependencyCallback();
  // In a developer session the message is kept in FInitMessages, otherwise logged as an error.
  void ReportInitError(const std::string& message);
  // Renames visible attributes whose names clash with an earlier one: the short name without trailing
  // digits ("A" when empty) followed by the first free number from 2; then marks the saved attributes
  // whose full display names clash.
  void ResolveDuplicateNames();

  // Selections and filters (UTableSelections.cpp). Hide (or, with hide false, show only) the
  // selected records: they (or all others) join the hidden records and nothing stays selected;
  // without a selected record nothing changes. Through the filter controls (viaControls) the
  // application's selection filters become user filters instead (any table gives the same result).
  void CopyControlSelections(bool hide, bool viaControls);
  // The items the table's attributes that are not hidden resolve to.
  std::set<TTableItem*> ResolvedVisibleItems() const;
  // The UID of the generated filter attribute (controls/UTableFilterAttribute.h): derived from the
  // table's UID alone, so it survives a reload of the application.
  TUID FilterAttributeUID() const;
  // Hands the expression attribute to the table's cacheable temporary items and returns the one kept
  // (an equal one the table holds already); another kind of item kept under its UID is the assertion
  // "invalid cast: wrong type or null". A template, so that the table needs no attribute header.
  template <class Expression>
  Expression* AddCacheableTemporaryExpression(std::unique_ptr<Expression> item) {
    return lu::assert_cast<Expression>(AddCacheableTemporaryTableItem(std::move(item)));
  }

  // What the engines ask of a table without knowing its class.
  // Whether the table is a join of other tables, whose join expression the Kiv checks.
  virtual bool IsJoinTable() const { return false; }
  // A join table's flattened lookup tree, from which the join graph reads its links; null for other
  // tables and for a join whose expression was never parsed.
  virtual const TTableLookupInfo* JoinLookup() const { return nullptr; }
  // Whether the table is a temporary join that a Kiv expression builds for itself, which a document
  // never holds.
  virtual bool IsTemporaryJoin() const { return false; }
  // The table as a join table; any other table is a runtime error with the message.
  TTableJoin& AsTableJoin(const std::string& message);

 protected:
  // Told first by every DeInitialize; false leaves the table as it is (a table whose data must not
  // be reloaded now).
  virtual bool AcceptDeInitialize(TDeinitOption option) {
    static_cast<void>(option);
    return true;
  }
  // The join table this table is, or none; the join table's class answers for itself.
  virtual TTableJoin* JoinTableOrNull() { return nullptr; }
  // Whether the table keeps settings and input hashes that tell when its records can stay; a table that
  // must always load afresh has none and always initializes with roForce.
  virtual bool UsesStoredHashes() const { return true; }
  // What a table that took its stored state instead of computing still owes the tables it reads.
  virtual void CompleteReuse() {}

 private:
  void InitializeSteps();
  // The settings hash of this initialization; a join table first tries to take its stored state, in
  // memory or from the data cache, which initializes it without computing.
  THash128 SettingsHashWithReuse();
  // The hashes before are those of the state the record selections were made on.
  bool TryReuse(const THash128& settingsHash, const THash128& inputBefore, const THash128& settingsBefore);
  bool HasAllHashes() const;
  void DropDanglingTreeNodes();
  void CompleteInitialization();
  void BreakReferencesTo(const TUID& uid) const;
  void NotifyUIDChanged(const TUID& uid) const;
  void NotifyUIDsChanged(const std::set<TUID>& uids) const;
  bool IsRegistered() const;
  bool IsDeveloperSession() const;
  void RebuildNameIndex();

  // The attributes of FAttributeArray by name. Every operation of the table that changes the array
  // keeps it in step, items report their renames.
  TAttributeNameIndex FNameIndex;
  // Shared, so that the table destroys it without knowing its class.
  std::shared_ptr<TTreeLevel> FRecordLevel;
};

// The global table of an application; global from its creation.
class TTableGlobal : public TTable {
 public:
  TTableGlobal() { FMayBeGlobal = true; }

  // TTable's keys; the table stays global whatever the document says.
  void tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) override;
  // Always true; a table whose flag was turned off some other way is reported (without failing).
  bool IsGlobal() const override;
  // Global attributes hold one value each: the table has exactly one record.
  int32_t DataCount() const override { return 1; }
  // Whether it holds no attributes.
  bool empty() const { return FAttributeArray.empty(); }
};

// The human names of the table classes, in the order of TTable::TypeList().
extern const TTable::TTypeList TableTypeHumanNames;

// Reads or writes one table on its own: the designer's edit of a table's plain properties. A JSON
// load de-initializes the table first.
class ISerializableToFromTypedTable : public ISerializeBase {
 public:
  explicit ISerializableToFromTypedTable(TTable* table) : FTable(table) {}
  // A wrapper without a table throws "Object is nullptr".
  void tofrom(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) override;

 private:
  TTable* FTable;
};

// The settings text of a table: the table written in the given mode under a "root" element, as JSON.
std::string JSONStringFromObject(TTable* table, TLoadSaveEnum mode);
// The item written in the given mode under a "root" element with the version header, as JSON.
std::string TableItemToJsonText(TTableItem& item, TLoadSaveEnum mode);
// A new item of the registered class the name gives (letter case counts), for the table; a name no
// class has is refused ("Unknown TypeName: ..."), as are classes not built yet.
std::unique_ptr<TTableItem> CreateTableItemByTypeName(const std::string& typeName, TTable* table);
// The item that the JSON object describes, read in the load mode for the table (not added to it). A
// text that is no JSON object fails with the parser's message, an object without "$type" with
// "Xml invalid".
std::unique_ptr<TTableItem> TableItemFromXMLString(const std::string& text, TTable* table, TLoadSaveEnum mode);

}  // namespace DudizezAzevoz

#pragma once

#include "UDateTime.h"
#include "lu/enums.h"
#include "lu/exception.h"
#include "merge/UNodeTree.h"
#include "storage/UHashStream.h"
#include "storage/UStreamLoadSave.h"
#include "tableitems/UDependencyCallback.h"
#include "tableitems/UTableItem.h"
#include "uid/UUID.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

class TApplication;
class TMultiDataSet;

LU_ENUM(TAttributeFind, afFull, afPath, afUser)
LU_ENUM(TAttributeDelete, adLeaveGhost, adRemoveAndDescendents, adRemoveUnusedAttributeAndDescendents)
LU_ENUM(TDeinitOption, doAttributes, doRefreshData, doInvalidateCache)
LU_ENUM(TReloadOption, roNone, roForce)

// "Failed to initialize table: " and the table's name: its last initialization met an error, a
// circular definition or a cancel. Raised again by every Initialize until the next DeInitialize.
struct TableInitializationError : lu::exception {
  explicit TableInitializationError(const std::string& message) : lu::exception(message) {}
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
  bool FCircularReferenceDetected = false;
  std::set<TUID> FDependencies;
  std::vector<std::unique_ptr<TTableItem>> FAttributeArray;
  std::vector<TDependentTable> FDependentTables;
  std::string FName;
  TDateTime FCreationStamp;
  TNodeTree AttributeTree;
  bool FMayBeGlobal = false;
  bool FDispreferForPropagation = false;
  std::string FDisplayName;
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
  // The keys that identify the table's settings: "FUID", "$type" (when saving), "Name", "MayBeGlobal"
  // and "DispreferForPropagation". Loading leaves the table uninitialized.
  virtual void tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node);
  virtual int32_t DataCount() const { return 0; }
  virtual bool IsGlobal() const { return FMayBeGlobal; }
  virtual void LoadData() {}
  // A join table adds its join attributes for a new public attribute of a table it uses; the count added.
  virtual int32_t AddJoinAttributesFor(TTableItem*) { return 0; }
  // A join table that stops carrying an attribute of a table it uses removes the join attributes and
  // union branches of it, each leaving a ghost; the UIDs that now name ghosts, in the order made.
  virtual std::vector<TUID> RemoveJoinAttributesFor(const TTableItem*) { return {}; }
  // The table must be initialized.
  virtual THash128 InputHash() const;
  // The index of the first visible attribute of that name (letter case ignored), or -1.
  virtual int32_t IndexOfAttributeName(TAttributeFind find, const std::string& name) const;
  // Whether this (join) table takes data from the given table.
  virtual bool UsesTable(const TTable*) const { return false; }
  // Whether the table read the item while it initialized; false for none.
  virtual bool HasDependency(const TTableItem* item) const;
  virtual TDateTime CreationStamp() const { return FCreationStamp; }
  // The type tag that "$type" carries.
  virtual std::string TypeName() const { return "Type unknown"; }

  // The table must have an identifier (assertion).
  TUID UID() const;
  const std::string& Name() const { return FName; }
  int32_t AttributeCount() const { return static_cast<int32_t>(FAttributeArray.size()); }
  std::vector<TTableItem*> GetAttributes() const;
  // An index outside the attributes is the assertion "isValidIndex".
  TTableItem* AttributeAt(int32_t index) const;
  std::pair<int32_t, int32_t> RecordRange() const { return {0, DataCount()}; }
  // A value without a text form is refused (assertion).
  void SetCreationStamp(TDateTime Value);
  // The application of the multi data set; none without one.
  TApplication* GetApplication() const;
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
  // digits ("A" when empty) followed by the first free number from 2.
  void ResolveDuplicateNames();

 private:
  void InitializeSteps();
  void CompleteInitialization();
  void BreakReferencesTo(const TUID& uid) const;
  void NotifyUIDChanged(const TUID& uid) const;
  void NotifyUIDsChanged(const std::set<TUID>& uids) const;
  bool IsRegistered() const;
  bool IsDeveloperSession() const;
};

// The global table of an application; global from its creation.
class TTableGlobal : public TTable {
 public:
  TTableGlobal() { FMayBeGlobal = true; }

  bool IsGlobal() const override { return true; }
  // Global attributes hold one value each: the table has exactly one record.
  int32_t DataCount() const override { return 1; }
  std::string TypeName() const override { return "XMLTAgGlobalTable"; }
  // Whether it holds no attributes.
  bool empty() const { return FAttributeArray.empty(); }
};

// The settings text of a table: the table written in the given mode under a "root" element, as JSON.
std::string JSONStringFromObject(TTable* table, TLoadSaveEnum mode);

}  // namespace DudizezAzevoz

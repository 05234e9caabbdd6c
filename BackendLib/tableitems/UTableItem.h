#pragma once

#include "application/ULoadSaveContext.h"
#include "lu/enums.h"
#include "lu/exception.h"
#include "lu/typelist.h"
#include "settings/UDisplaySettings.h"
#include "storage/UBXMLDocument.h"
#include "tableitems/UDependencyCallback.h"
#include "tableitems/UInitializationState.h"
#include "tableitems/UWithOutput.h"
#include "uid/UUID.h"
#include "uid/UUIDAndName.h"
#include "ukiv/UExpressionString.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

namespace DudizezAzevoz {

class TJSONObject;
class TLoadSave;
class TMultiDataSet;
class TTable;
class TTableItemSortOrder;
class TTableItemUniqueValueColors;
class TTableItemUniqueValueFrequencies;

// The use case of a temporary item; taNone for items saved in the application. Stored by number.
LU_ENUM(TTmpAttributeUse, taNone, taTableJoin, taTableFilter, taJoinFilter, taTmpMerge, taColorFilter,
        taParseJoinExpression, taViewRootFilter, taExpressionEditorOldStyle, taDeprecated, taLookupAttribute,
        taUserFilter, taForJoinEdit, taBrokenReferenceAttribute, taQSAction, taBarBinning, taBaseForUserFilter,
        taSortAction, taDashboardItemTreeExpression, taOverallGraphConstraints, taInstantiatedValueIndexes,
        taSortAttrFor, taFilterAttrFor, taSortDataRecordsForTable, taPropagatedSelectedRecords, taRenderObject,
        taUniqueValueFrequencies, taEndUserState, taSelectedRecords, taSelectedValueIndexes, taAvailableValues,
        taAvailableValuesSelector, taControlSelectorEmptyAttribute, taUniqueValueColors, taUniqueValuesSortOrder,
        taSwitchEmptyAttribute, taJoinActual, taApplyAggregate, taLocale, taCalculateGrayValues, taBinInfo,
        taAreRecordsSorted, taFilterUniqueValuesVisible, taNativeChartValues, taAttributeMappingAttribute,
        taExpressionEditor, taUniqueValueFrequenciesScoped, taDateTime, taSelectionFilters, taActiveDashboardItem,
        taActiveSelectionFilters, taEndUserStateChartSorting, taEmptyLevelAttribute, taContextMetric, taMineProcess,
        taGraphLayout, taComplexityFilteredGraph, taDefaultCountRecordsMetric, taGrayValueUidsForFilter,
        taComplexitySliderPaths, taUniqueValuesUnique)
LU_ENUM(AttributeAvailability, aaHidden, aaPrivate, aaPublic)
LU_ENUM(TAttrTypeID, attJoin, attUnion, attOther)
LU_ENUM(AttributeCategory, catBasic, catFilter, catAction, catMetric, catUnknown)
// Where an attribute lookup by name or UID looks: the own table, also the global tables, or every table.
LU_ENUM(TLookupOption, loSearchCurrentTableOnly, loSearchCurrentTableAndGlobals, loSearchAllTables)

// A table item's stored or edited form that cannot be taken: a changed UID, an availability outside
// its values, a class that cannot be read from a document, a refused edit.
struct TableItemLoadError : lu::exception {
  explicit TableItemLoadError(const std::string& message) : lu::exception(message) {}
};

// Value indexes that initialization gives every record of an item.
inline constexpr int32_t CircularReferenceValueIndex = -4;
inline constexpr int32_t ErrorValueIndex = -3;
inline constexpr int32_t EmptyValueIndex = -2;
inline constexpr int32_t RestValueIndex = -1337;

// A unit of cached computation of a table: an attribute, a control, an action, a helper item. It
// computes its output lazily from its settings and the items it reads, identifies that result by
// three hashes and is de-initialized when something it read changes.
class TTableItem {
 public:
  using TSettings = TSettingsBase;
  using TTypeList = lu::TypeList<TTableItem, TTable*>;

  TInitializationState FInitializationState;
  TUID FUID;
  TDisplaySettings FDisplaySettings = DefaultItemDisplaySettings();
  TDisplaySettings FComputedDisplaySettings;
  std::set<std::string> FFatalErrors;
  AttributeAvailability FAvailability = aaPublic;
  TExpressionString FVisibleExpression;
  std::string FName;
  std::string FDisplayName;
  TTable* FTable = nullptr;
  int32_t FPictureCount = -1;
  bool FInGlobalTable = false;
  // The tables that read this item; the tables keep their own entries.
  std::unordered_map<TUID, std::string> FDependentTables;
  std::unique_ptr<TOutputBase> FOutput;
  std::unique_ptr<TSettings> FSettings;
  TAttrTypeID Typeid = attOther;
  std::string FCustomErrorValue;
  bool FLinkedName = true;
  TTableRef FTableId;
  bool FDisplayNameNotUnique = false;
  TTmpAttributeUse TempAttributeFor = taNone;
  // Cleared while a request-scoped guard holds the item.
  bool FAllowDeinitialize = true;
  bool FHasCalculatedDisplaySettings = false;
  // Helper items made on first use and owned by the table; caches reset when a helper goes.
  TTableItemUniqueValueFrequencies* FUniqueValueFrequenciesItem = nullptr;
  TTableItemSortOrder* FSortOrderItem = nullptr;
  TTableItemUniqueValueColors* FUniqueValueColorsItem = nullptr;

  explicit TTableItem(TTable* table = nullptr, std::unique_ptr<TSettings> settings = nullptr);
  TTableItem(const TTableItem&) = delete;
  TTableItem& operator=(const TTableItem&) = delete;
  virtual ~TTableItem();

  static TDisplaySettings DefaultItemDisplaySettings();

  // Identity. An item of a table must have a UID when it is read (assertion).
  TUID UID() const;
  // The empty UID is refused; so is a change of a UID that the item's data set maps to the item.
  void SetUID(const TUID& uid);
  void AssignNewUID();
  TTable* Table() const { return FTable; }
  virtual void SetTable(TTable* table);

  // Names.
  virtual std::string Name() const;
  virtual std::string_view ShortName() const;
  // Stores the name as a valid identifier; neither de-initializes nor checks uniqueness.
  void SetName(const std::string& name);
  virtual std::string DisplayName() const;
  // De-initializes ("Change display name") unless the text is the current display name.
  virtual void SetDisplayName(const std::string& name);
  virtual std::string JoinPathDescription() const;
  virtual std::string PathPrefix() const;
  // The name less PathPrefix; a name that does not start with it is a broken invariant.
  virtual std::optional<std::string> NameWithoutPath() const;
  std::string FullDisplayName() const;
  std::string QualifiedShortName() const;
  virtual std::string ListName() const;
  // Table name, ".", name and the UID in parentheses: how log lines name the item.
  std::string LogName() const;
  // The registered name of the item's class; an unregistered class is a broken invariant.
  virtual std::string TypeName() const;
  // The kind as shown to people ("Ghost", "Internal:...").
  std::string HumanTypeName() const;

  // The item classes by registered name (UTableItemTypes.def).
  static const TTypeList& TypeList();
  // A new item of the class a document names, for the table. Unknown names and the classes that only
  // their owners build are refused (lu::unknown_type_name, TableItemLoadError).
  static std::unique_ptr<TTableItem> CreateByStoredTypeName(std::string_view name, TTable* table);
  // A new item of exactly this class for the same table, filled by Assign with the flag.
  std::unique_ptr<TTableItem> CreateNewOfSameType(bool copyUID) const;

  // The item's description for the designer's trees and lists: its kind and flags, and unless short
  // its names, identity, availability and state.
  void AddInfoToJSON(TJSONObject& object, bool shortForm) const;

  // Copying: de-initializes, then copies names, table and availability, and the UID when asked.
  virtual void Assign(const TTableItem& source, bool copyUID);
  virtual void AssignProperties(const TTableItem& source);

  // Errors and validity.
  bool HasFatalErrorsInit() const;
  bool HasFatalErrors();
  std::set<std::string> ErrorText();
  virtual std::string GetErrorText() const;
  // False only when initialized with fatal errors; does not initialize.
  virtual bool IsValid() const;
  AttributeAvailability Availability() const { return FAvailability; }
  virtual AttributeCategory Category() const { return catBasic; }
  // Whether this item must go because the item with that UID was removed.
  virtual bool OnItemRemoved(const TUID&) const { return false; }

  // Where the item may be kept, by its temporary use.
  bool SaveInApplication() const;
  bool SaveInDiskCache() const;
  bool SaveInMemoryCache() const;
  bool SaveNowhere() const;
  bool IsCacheableTemporary() const;

  // Values.
  virtual bool IsRestValue(int32_t valueIndex) const;
  virtual bool IsUsableFor(int32_t useKind) const;
  virtual int32_t UniqueValueCount() const = 0;
  // The record's position in the item's list of unique values.
  virtual int32_t ValueIndexOfRecord(int32_t record) const = 0;
  virtual void CalcPictureCount();
  virtual bool HasPictures();
  virtual bool HasDisplaySettings() const;

  // Initialization state.
  bool Initialized() const { return FInitializationState.Initialized(); }
  bool Initializing() const { return FInitializationState.Initializing(); }
  bool HasData() const { return FInitializationState.HasData(); }
  bool PartiallyInitialized() const { return FInitializationState.PartiallyInitialized(); }
  bool CircularReferenceDetected() const { return FInitializationState.CircularReferenceDetected(); }
  bool CancelledInitializing() const { return FInitializationState.CancelledInitializing(); }
  const TInitializationState& InitializationState() const { return FInitializationState; }

  // Brings the item to initialized; calling it on an initialized item is a broken invariant.
  // Problems of the computation end as fatal errors of the item, not as exceptions.
  void Initialize();
  void EnsureInitialized();
  // Back to uninitialized, and every item that read this one with it. While the item initializes
  // the request is held back: the running computation finishes and then runs again.
  virtual void DeInitialize(std::string_view reason);
  // Makes the item initialized with one special value index for every record.
  virtual void OverrideInitialized(int32_t valueIndex) = 0;
  void CheckOverrideInitialized();
  void CancelInitialize();
  virtual void ClearOutput();
  void ClearHashes();

  // Settings: read freely; changed only through MutableSettings, which de-initializes first and is
  // refused while the item initializes.
  const TSettings* Settings() const;
  TSettings* MutableSettings();
  // Output: filled only while initializing; read through InitializedOutput, which initializes first
  // and throws InitializeError with the fatal errors of a failed item.
  TOutputBase* EditableOutput();
  void RecreateOutput();
  TOutputBase* Output() const;
  TOutputBase* InitializedOutput();

  // Records one fatal error of the running initialization, normalised to end in one period.
  void AddFatalError(std::string_view message);
  void RegisterDependency(const TUID& uid);
  void AddDependencies(const std::set<TUID>& uids);
  // Records the UID as a dependency (also when no item has it) and gives the item within the scope.
  TTableItem* GetDependencyItem(const TUID& uid, TLookupOption scope);
  bool CheckVisibleExpression(const TDependencyCallback& callback);
  std::set<TUID> Dependencies();
  void SetComputedDisplaySettings(const TDisplaySettings& settings);

  // Hashes.
  luhash_t CalcSettingsHash();
  luhash_t CalcOutputHash();
  virtual luhash_t HashOutput(const luhash_t& settingsHash);
  luhash_t CalcDisplayHash();
  luhash_t CalcFatalErrorsHash();
  virtual luhash_t InputHash() const;
  // The stored output hash, computed first when a hash is missing.
  luhash_t OutputHash();
  // Adopts stored state from the application's data cache where one matches; returns the settings hash.
  luhash_t LoadFromDataCache(int32_t mode);
  // A partially initialized item that computes its output must arrive at the hash it had.
  void CheckSameOutputHash(const luhash_t& initialOutputHash, const luhash_t& initialInputHash);

  // The base keys of the item's node, then its settings' keys. Loading refuses a UID other than the
  // item's and an availability outside its values (TableItemLoadError); saving changes nothing.
  virtual void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node);

  // The item that a stored node of another class replaces this one with, and the owner of this one.
  struct TReplacement {
    TTableItem* Item = nullptr;
    std::unique_ptr<TTableItem> Replaced;
  };
  // Load modes only: a new item of the node's "$type" read from the node takes this item's place in its
  // table. An unknown type leaves this item in place.
  TReplacement ReplaceByStoredType(const TLoadSave& ToFrom, const TBXMLNodePtr& node);
  // Stored without a negation of a negation; de-initializes unless the text is the current one.
  void SetUserVisibilityExpression(const std::string& text);
  // A linked name follows the display name and ignores the text; the name is made unique in the table.
  void SetUniqueName(const std::string& name);
  // Forgets the helper items the item keeps pointers to; the next use finds or makes them again.
  virtual void InvalidateCachedTableItemReferences();

 protected:
  // The item's own computation: reads settings, fills EditableOutput, reports every item it reads.
  virtual void InitializeImpl() = 0;
  virtual std::unique_ptr<TOutputBase> CreateOutput();
  virtual luhash_t CalcInputHash(const std::set<TUID>& dependencies);
  TDependencyCallback RegisterDependencyCallback();

 private:
  void tofromAvailability(const TLoadSave& ToFrom, const TBXMLNodePtr& node);
  void InitializeOnce();
  TMultiDataSet* DataSet() const;
  // The data set's item of that UID when it lives in this item's table (any table for the broken
  // reference); looks up without creating anything.
  TTableItem* FindInOwnTable(const TUID& uid) const;
  // The item written as for its settings hash.
  TBXMLDocumentPtr SettingsDocument();
  std::string SettingsText();

  // A de-initialization that arrived while the item was initializing.
  std::optional<std::string> FDeferredDeInitializeReason;
};

// Reads or writes one table item on its own: the designer's edit of an item. A stored node of another
// class replaces the item in its table (the adapter then holds the new item); an edit of the client
// never changes the class, and a refused edit leaves the item as it was.
class ISerializableToFromTypedAttributeTI : public ISerializeBase {
 public:
  explicit ISerializableToFromTypedAttributeTI(TTableItem* item) : FItem(item) {}

  void tofrom(const TLoadSave& ToFrom, const TBXMLNodePtr& node) override;
  TTableItem* Item() const { return FItem; }

 private:
  void tofromItem(const TLoadSave& ToFrom, const TBXMLNodePtr& node);
  void EditFromClient(const TLoadSave& ToFrom, const TBXMLNodePtr& node);

  TTableItem* FItem;
};

// The human names of the item classes, looked up by object only.
extern const TTableItem::TTypeList TableItemTypeHumanNames;

}  // namespace DudizezAzevoz

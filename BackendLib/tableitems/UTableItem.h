#pragma once

#include "UAssert.h"
#include "UDateTime.h"
#include "lu/enums.h"
#include "lu/exception.h"
#include "lu/typelist.h"
#include "model/UApplicationIssue.h"
#include "model/UAttributeStores.h"
#include "model/UCachedReferences.h"
#include "model/UDisplaySettings.h"
#include "model/UExpressionString.h"
#include "model/ULoadSaveContext.h"
#include "model/UMergeTypes.h"
#include "model/UTableItemKinds.h"
#include "storage/arrays/UValueIndex.h"
#include "tableitems/UInitializationState.h"
#include "uid/UUID.h"
#include "uid/UUIDAndName.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

class ISortPositions;
class IValueColors;
class IValueSelection;
class TBXMLDocument;
class TBXMLNode;
class TLoadSave;
class TMultiDataSet;
class TOutputBase;
class TSettingsBase;
class TStream;
class TTable;
class TTableItemSortOrder;
class TTableItemUniqueValueColors;
class TTableItemUniqueValueFrequencies;
class TAttributeAggregate;
class TTableItemAction;
class TTableItemControl;
class TTableItemMetric;
class TIcon;
struct TDataRecord;
struct TDependencyCallback;
struct TFormatSettings;
struct TPaletteSettings;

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

// A table item's stored or edited form that cannot be taken: a changed UID, an availability outside
// its values, a class that cannot be read from a document, a refused edit.
struct TableItemLoadError : lu::exception {
  explicit TableItemLoadError(const std::string& message) : lu::exception(message) {}
};

// An expression of one table that cannot be carried over to another: a referenced attribute has no
// counterpart there.
struct convert_action_error : lu::exception {
  explicit convert_action_error(const std::string& message) : lu::exception(message) {}
};

// What ResolveForTable follows; the base class ignores the bits, forwarding classes read them.
enum TBaseOption : uint32_t {
  boResolveSwitchAttributes = 1,
  boResolveSwitchControlsByLastSelected = 2,
  boDoNotResolveInTempAttributes = 4,
  boResolveMaps = 8,
  boResolveBinning = 16,
  boResolveUnionAttributes = 32,
  boResolveUnionByFirstOriginal = 64,
};
using TBaseOptions = uint32_t;

// A cache record that cannot be read into an item: another class, too old, damaged.
struct TLoadAttrCacheException : lu::exception {
  explicit TLoadAttrCacheException(const std::string& message) : lu::exception(message) {}
};

// Resets one cached pointer to another item. UID is the UID of the item the pointer designated when
// the entry was made, empty when the pointer was null; the function captures the pointer's address only.
// Link is the registry part of a pointer that a data set files by UID, none for a plain pointer.
struct TCachedTableItemReferenceInvalidator {
  std::function<void()> Invalidate;
  TUID UID;
  TCachedReferenceLink* Link = nullptr;

  // The pointer must be null or designate a live item: its UID is read here.
  template <class T>
  explicit TCachedTableItemReferenceInvalidator(T** slot)
      : Invalidate([slot] { *slot = nullptr; }), UID(*slot ? (*slot)->UID() : TUID()) {}
  // For owners that keep the UID of the cached item beside the pointer.
  template <class T>
  TCachedTableItemReferenceInvalidator(T** slot, const TUID& uid)
      : Invalidate([slot] { *slot = nullptr; }), UID(*slot ? uid : TUID()) {}
  // A filed pointer gives the UID it is filed under, without reading the item.
  template <class T>
  explicit TCachedTableItemReferenceInvalidator(TCachedItemPointer<T>* slot)
      : Invalidate([slot] { slot->Reset(); }), UID(slot->UID()), Link(slot) {}
};

// The value indexes from first to end - 1.
struct TValueIndexRange {
  TValueIndex first = 0;
  TValueIndex end = 0;
  bool operator==(const TValueIndexRange&) const = default;
};

// The two numbers of a range given as texts; an open bound is an infinity.
struct TParsedRange {
  double Low = 0;
  double High = 0;
};

// A unit of cached computation of a table: an attribute, a control, an action, a helper item. It
// computes its output lazily from its settings and the items it reads, identifies that result by
// three hashes and is de-initialized when something it read changes.
class TTableItem {
 public:
  using TSettings = TSettingsBase;
  using TTypeList = lu::TypeList<TTableItem, TTable*>;

  TInitializationState FInitializationState;
  // When the item last ran its own computation; adopting a cached state leaves it as it was.
  TDateTime LastInitializationTime{0.0};
  TUID FUID;
  TDisplaySettings FDisplaySettings = DefaultItemDisplaySettings();
  TDisplaySettings FComputedDisplaySettings;
  std::set<std::string> FFatalErrors;
  // Warnings of the last initialization, each under "<table>.<item> => <message>".
  std::set<std::string> FWarnings;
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
  std::set<TUID> FMissingDependencies;
  // Cleared while a request-scoped guard holds the item.
  bool FAllowDeinitialize = true;
  bool FHasCalculatedDisplaySettings = false;
  // Helper items made on first use and owned by the table; caches reset when a helper goes.
  TCachedItemPointer<TTableItemUniqueValueFrequencies> FUniqueValueFrequenciesItem;
  TCachedItemPointer<TTableItemSortOrder> FSortOrderItem;
  TCachedItemPointer<TTableItemUniqueValueColors> FUniqueValueColorsItem;

  // Two constructors, not a default settings argument: that would make every caller complete TSettingsBase.
  explicit TTableItem(TTable* table = nullptr);
  explicit TTableItem(TTable* table, std::unique_ptr<TSettings> settings);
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
  // A new item of the class a document names, for the table. Unknown names, the classes that only
  // their owners build and those not built yet are refused (lu::unknown_type_name, TableItemLoadError).
  static std::unique_ptr<TTableItem> CreateByStoredTypeName(std::string_view name, TTable* table);
  // A new item of exactly this class for the same table, filled by Assign with the flag.
  std::unique_ptr<TTableItem> CreateNewOfSameType(bool copyUID) const;

  // The designer's view of the item (UTableItemDescribe.cpp). The description for trees and lists:
  // its kind and flags, and unless brief its names, identity, availability and state. Never
  // initializes the item.
  void AddInfoToJSON(TJSONObject& object, bool brief);
  TJSONObject InfoToJSON();
  // What the end-user attribute chooser needs of the item, kept small: "id", "name", "displayname"
  // and, once the item is initialized without fatal errors, "datatype". Never initializes the item.
  TJSONObject EndUserAttributeJSON() const;
  // At most five texts of the item's values, those containing the search text first; the values'
  // range for items that are no text. Without allowInitialize an item that the data cache cannot
  // supply is not computed: the answer is ["'uninitialized"].
  TJSONArray ValueSamplesJSON(bool allowInitialize, const std::string& searchText);
  // ListName, after the table's name and ": " when withTable is set.
  std::string ListNameWithTable(bool withTable) const;
  // Whether the translated display name, or for text items one of the value texts, contains the text
  // (ASCII letters without case). A text item is initialized when its values are needed.
  bool MatchesSearchText(const std::string& searchText, const TDependencyCallback& callback);
  // Hands each design warning of the item to the callback, in a fixed order; temporary and hidden
  // items have none. References that resolve to nothing are skipped.
  void ReportWarnings(const TApplicationIssueCallback& callback);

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
  // Changes the availability and keeps references valid: what join tables stop carrying, and a hidden
  // item, leave ghosts under the old UIDs; ghosts nothing uses go again at once. A tree node that cannot
  // be placed abandons the change (lu::AbandonChangesError).
  void SetAvailability(AttributeAvailability value);
  // The category of the resolved item: controls are filters, then actions, metrics, else basic.
  virtual AttributeCategory Category() const;
  // Whether a table export writes the item: a saved item of category catBasic that is not hidden,
  // nor private when skipPrivate; names mode 1 (the source column names) writes data-source
  // attributes only.
  bool IsExportedColumn(bool skipPrivate, int32_t namesMode) const;
  // Whether the item reads a source column of its table (the data-source attributes).
  virtual bool HasSourceColumn() const { return false; }
  // Whether this item must go because the item with that UID was removed; an item that keeps several
  // references (a union) may drop the one removed first.
  virtual bool OnItemRemoved(const TUID&) { return false; }
  // A client's edit of the item: the references to other items that it keeps at run time only, never
  // stored, are dropped with what the edit replaced.
  virtual void ForgetRunTimeReferences() {}

  // Where the item may be kept, by its temporary use.
  bool SaveInApplication() const;
  bool SaveInDiskCache() const;
  bool SaveInMemoryCache() const;
  bool SaveNowhere() const;
  bool IsCacheableTemporary() const;
  // False for an item whose output may change between two computations from equal inputs (it calls
  // a non-deterministic function) and for one that failed: the data cache never keeps such an
  // output. Initializes the item when it calls none.
  virtual bool HasDeterministicOutputHash();
  // The attribute an item stands for when it is recreated from that one alone (a join attribute's
  // original); empty for items the data cache recreates from their settings.
  virtual TUID DataCacheOriginUID() const { return TUID(); }

  // Values.
  virtual bool IsRestValue(int32_t valueIndex) const;
  virtual bool IsUsableFor(int32_t useKind) const;
  virtual int32_t UniqueValueCount() const = 0;
  // The record's position in the item's list of unique values.
  virtual int32_t ValueIndexOfRecord(int32_t record) const = 0;
  // The value index of every record of the item's table, in record order.
  virtual std::vector<TValueIndex> UniqueValueOfDataRecords() const = 0;
  virtual std::string ValueStringOfRecord(int32_t record) const = 0;
  // The text of a value index, specials included.
  virtual std::string ValueToString(TValueIndex valueIndex, const TFormatSettings& settings) const = 0;
  virtual std::string ValueToDisplayString(TValueIndex valueIndex, const TDisplaySettings& settings) const = 0;
  virtual double NumericValueOfRecord(int32_t record) const = 0;
  virtual double NumericValue(TValueIndex valueIndex) const = 0;
  // The mode (exact or nearest) is the concrete class's.
  virtual TValueIndex StringToValueIndex(const std::string& text, int32_t mode) const = 0;
  // Only when the value writes back to the same text.
  virtual TValueIndex StringToValueIndexExact(const std::string& text) const = 0;
  virtual TAttributeDataType DataType() const = 0;

  // {-4 or 0, UniqueValueCount}; -1337 is never in the range.
  TValueIndexRange ValueIndexRange(bool uniqueValuesOnly) const;
  // The first index from -4 up whose text under the settings is exactly the text; else -5.
  TValueIndex ValueIndexOfString(const std::string& text, const TFormatSettings& settings) const;
  // -2 for a negative record number.
  virtual std::vector<TValueIndex> ValueIndexesOfRecords(const std::vector<TDataRecord>& records) const;
  // ValueIndexesOfRecords of the records first .. first + count - 1 into out, without a list of them.
  virtual void ValueIndexesOfRun(int32_t first, int32_t count, TValueIndex* out) const;
  // An item of the global table gives every record of the other table its one value; any other item
  // answers only for its own table (assertion).
  std::vector<TValueIndex> ValueIndexesForTable(const TTable& otherTable);
  double StringToDouble(const std::string& text, double def, const TFormatSettings& settings) const;
  double StringToDoubleOrZero(const std::string& text, const TFormatSettings& settings) const;
  bool IsValidValueString(const std::string& text, const TFormatSettings& settings) const;
  std::string DoubleToString(double value, const TFormatSettings& settings, bool thousandSeparators) const;
  TValueIndex DoubleToValueIndex(double value, int32_t mode) const;
  // Texts in the standard format settings. An empty bound (after Trim) is open: -infinity or
  // +infinity. A bound that does not parse reads as 0 (low) or 2 (high).
  TParsedRange ParseRange(const std::string& low, const std::string& high) const;
  // Whether the value text lies between the bound texts (standard format settings); an empty bound
  // is open. A value that does not parse is not in the range.
  bool ValueStringInRange(const std::string& value, const std::string& low, const std::string& high, bool lowExclusive,
                          bool highExclusive, bool caseSensitive) const;
  virtual int32_t TmpAttrType() const { return 0; }
  // The item standing behind this one for the table: the item itself for its own table or none.
  virtual TTableItem* ResolveForTable(TBaseOptions options, const TTable* table);
  TTableItem* ResolvedItem() { return ResolveForTable(0, nullptr); }
  TTableItemControl* AsTableItemControl();
  // The item itself as a control, without resolving; none for every other class.
  virtual TTableItemControl* AsControl() { return nullptr; }
  virtual const TTableItemControl* AsControl() const { return nullptr; }
  // The item as an action; none for every other class.
  virtual TTableItemAction* AsAction() { return nullptr; }
  // The item as a metric; none for every other class.
  virtual TTableItemMetric* AsMetric() { return nullptr; }
  // The item as an aggregate; none for every other class.
  virtual TAttributeAggregate* AsAggregate() { return nullptr; }
  virtual TTableItem* DrilldownAttribute();
  // The given item when it lives in this item's table, else none.
  virtual TTableItem* MatchItemInTable(TTableItem* item, TBaseOptions options);
  // The expression of source's table with its attribute references re-pointed to their counterparts
  // in this item's table; unchanged when both live in one table. Global attributes stay as they are.
  // A referenced attribute without counterpart, or of a third table, throws convert_action_error.
  TExpressionString MatchingExpression(TExpressionString expression, TTableItem* source);
  // The name under which the table indexes the item; a join item is a broken invariant.
  std::string_view IndexName() const;

  // Every cached pointer to another item, each with the UID it designates; the data set resets those
  // of removed, swapped or repaired items.
  virtual std::vector<TCachedTableItemReferenceInvalidator> GetCachedTableItemReferences();
  virtual void CalcPictureCount();
  virtual bool HasPictures();
  // The picture of a unique value; none for an item without pictures.
  virtual const TIcon* GetValuePicture(TValueIndex) { return nullptr; }
  // The palette settings the values are coloured with; none for an item without a palette.
  virtual const TPaletteSettings* Palette() const { return nullptr; }
  virtual bool HasDisplaySettings() const;

  // Display settings: the designer's, and the computed ones in force (which initialize the item first).
  virtual const TDisplaySettings& DisplaySettings() const;
  TDisplaySettings CopyOfDisplaySettings() const;
  // De-initializes unless the settings equal the current ones.
  void SetDisplaySettings(const TDisplaySettings& settings);
  TDisplaySettings ComputedDisplaySettings();
  std::string FormatValueForDisplay(TValueIndex valueIndex);

  // Helper items, made on first use among the table's cacheable temporary items.
  // The number of records with the value index; -1337 and indexes beyond the values are broken invariants.
  int32_t UniqueValueFrequency(TValueIndex valueIndex);
  // The number of unique values that some record has.
  int32_t UsedValueCount();
  // Each tells the callback the helper's UID, so that the caller's computation depends on it.
  virtual TTableItemUniqueValueColors* GetUniqueValueColorsItem(const TDependencyCallback& callback);
  virtual TTableItemSortOrder* GetSortOrderItem(const TDependencyCallback& callback);
  // At most two unique values and every record of a non-empty table with the value of record 0.
  bool IsSingleValued();
  // The records grouped by value index (then -2, -3, -1, -4), record order within a group; with
  // absoluteValues a signed numeric item orders its values by absolute value.
  std::vector<int32_t> RecordsOrderedByValue(bool absoluteValues);
  // The records ordered by the sort position of their values, record order for equal positions.
  std::vector<int32_t> RecordsInSortOrder(const TDependencyCallback& callback);
  // The value indexes -4 to UniqueValueCount - 1 by the sort position of each (the sort-order helper),
  // read without tracking or through the callback; a failed order leaves them in index order.
  std::vector<TValueIndex> ValueIndexesInSortOrder();
  std::vector<TValueIndex> ValueIndexesInSortOrder(const TDependencyCallback& callback);
  // The number of values that some record has: every unique value of an item of its own values, those
  // with a frequency for an item that stands for another (a join item, whose table may lack some).
  int32_t OccurringValueCount();
  // Pixel width of a column that shows the item: the widest of its first 100 values and the header,
  // plus padding, at most 400.
  virtual int32_t CalcColumnWidth(int32_t fontSize, bool nameAsHeader, int32_t extraWidth);
  // The column width set for the item; none (0) for an item without a width of its own.
  virtual int32_t ColumnWidth() const { return 0; }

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
  // Records a warning of the running initialization under the item's table and name, and logs it
  // as an error line.
  void AddWarning(const std::string& message);
  void RegisterDependency(const TUID& uid);
  void AddDependencies(const std::set<TUID>& uids);
  // Records the UID as a dependency (also when no item has it) and gives the item within the scope.
  TTableItem* GetDependencyItem(const TUID& uid, TLookupOption scope);
  // Notes, during an initialization, a dependency that no item has.
  void RegisterMissingDependency(const TUID& uid);
  bool CheckVisibleExpression(const TDependencyCallback& callback);
  std::set<TUID> Dependencies();
  // The dependencies that the last initialization did not find; empty when it found them all.
  const std::set<TUID>& MissingDependencies() const { return FMissingDependencies; }
  void SetComputedDisplaySettings(const TDisplaySettings& settings);

  // Hashes.
  luhash_t CalcSettingsHash();
  // The settings hash that the item's stored states are filed under: the settings hash, with the
  // kind's version term when it has one.
  luhash_t CalcStateSettingsHash();
  // A term that changes when a kind's results change in form for the same settings and inputs, so that
  // states stored before are computed again instead of being reused; none for most kinds.
  virtual std::optional<luhash_t> StoredStateVersion() const { return std::nullopt; }
  luhash_t CalcOutputHash();
  virtual luhash_t HashOutput(const luhash_t& settingsHash);
  // The display name, the computed display settings and, for an item that shows its values with a
  // palette, the palette settings.
  luhash_t CalcDisplayHash();
  // The hash of the palette settings the item colours its values with; none for an item without.
  virtual std::optional<luhash_t> PaletteSettingsHash() const { return std::nullopt; }
  luhash_t CalcFatalErrorsHash();
  virtual luhash_t InputHash() const;
  // The stored output hash, computed first when a hash is missing.
  luhash_t OutputHash();
  // Adopts stored state from the application's data cache where one matches; returns the settings
  // hash. Modes: 0 state and output, 1 state only, 2 and 3 the same with every dependency checked
  // without computing anything.
  luhash_t LoadFromDataCache(int32_t mode);
  // The first stored state of this item whose settings hash is the given one and whose input hash
  // the dependencies give now; the item is left as it was when none matches, or when it was
  // computed meanwhile (a cycle through the stored dependency sets).
  void ReusePartialStateFromCache(const luhash_t& settingsHash, bool skipDependencyCheck);
  // Whether the item's model keeps stored states and outputs of items.
  bool HasDataCache() const;

  // The item's record in the attribute cache: the base fields, then the output.
  virtual void tofromAttrCache(const TLoadSave& ToFrom, TStream* stream);
  // The type name first: loading another class's record throws "Attribute types differ".
  void tofromAttrCacheChecked(const TLoadSave& ToFrom, TStream* stream);
  // False, with the output discarded when loading, for a record that cannot be read or written.
  bool TryTofromAttrCache(const TLoadSave& ToFrom, TStream* stream);
  // A partially initialized item that computes its output must arrive at the hash it had.
  void CheckSameOutputHash(const luhash_t& initialOutputHash, const luhash_t& initialInputHash);

  // The base keys of the item's node, then its settings' keys. Loading refuses a UID other than the
  // item's and an availability outside its values (TableItemLoadError); saving changes nothing.
  virtual void tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node);

  // The item that a stored node of another class replaces this one with, and the owner of this one.
  struct TReplacement {
    TTableItem* Item = nullptr;
    std::unique_ptr<TTableItem> Replaced;
  };
  // Load modes only: a new item of the node's "$type" read from the node takes this item's place in its
  // table. An unknown type leaves this item in place.
  TReplacement ReplaceByStoredType(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node);
  // Stored without a negation of a negation; de-initializes unless the text is the current one.
  void SetUserVisibilityExpression(const std::string& text);
  // A linked name follows the display name and ignores the text; the name is made unique in the table.
  void SetUniqueName(const std::string& name);
  // Forgets every item the item keeps a pointer to; the next use finds or makes them again.
  void InvalidateCachedTableItemReferences();

  // Three-way merge, defined with the merge conflict of an item (attributes/UAttributeMergeConflict.cpp)
  // and, for the merge of the item as a whole, with the application, whose versions tell where an item
  // went (application/merge/UTableItemMerge.cpp). The merge of one item of a table: its conflict joins the
  // parent only when something is left to resolve.
  static void ThreewayMerge(const Pointers<TTableItem>& ptrs, Nodes& nodes, MergeResult result, TMergeConflict& parent);
  // The keys every item has: the three names as one group, then every key not yet ignored. Mine and
  // theirs must both hold the item (assertion).
  static void ThreewayMergeProperties(const Pointers<TTableItem>& ptrs, Nodes& nodes, MergeResult result,
                                      TMergeConflict& parent, TMergeIgnoredKeys& ignored);

  // What the engines ask of an item without knowing its class.
  // The item's own value stores, read in place in passes over many records; none unless the item
  // keeps them (an attribute).
  virtual TAttributeStores AttributeStores() const { return {}; }
  // The first and the last of the item's sorted values as numbers; 0 without values.
  virtual double MinValue() const { return UniqueValueCount() > 0 ? NumericValue(0) : 0.0; }
  virtual double MaxValue() const {
    const int32_t count = UniqueValueCount();
    return count > 0 ? NumericValue(count - 1) : 0.0;
  }
  // GetSortOrderItem and GetUniqueValueColorsItem through what the engines read of those items;
  // defined with the helper items' classes.
  ISortPositions* SortPositions(const TDependencyCallback& callback);
  IValueColors* ValueColors(const TDependencyCallback& callback);
  // The item as a control's selection; none for every other class.
  virtual IValueSelection* AsValueSelection() { return nullptr; }
  // An item whose values stand for those of another attribute (a chart level of value pairs) gives that
  // attribute's UID from its initialized output and true; every other item false.
  virtual bool StandsForAttribute(TUID& source) {
    (void)source;
    return false;
  }
  // Of such an item, the value index in that attribute that one of its own stands for; every other
  // item's own.
  virtual TValueIndex StoodForValueIndex(TValueIndex valueIndex) { return valueIndex; }
  // The initialized helper item that holds the value index of every record of the item's table as one
  // flat array (RecordValueIndexes), made in the item's table; defined with the helper's class.
  TTableItem* InstantiatedValueIndexesItem() const;
  // That flat array; none unless the item is such a helper.
  virtual const TMemoryMappedFileArray<int32_t>* RecordValueIndexes() const { return nullptr; }
  // Whether no two records share a value, and whether the records are in the order of their values,
  // as helper items in the item's table compute them; defined with the helpers' classes.
  bool ValuesUnique();
  bool RecordsSorted();

 protected:
  // The item's own computation: reads settings, fills EditableOutput, reports every item it reads.
  virtual void InitializeImpl() = 0;
  virtual std::unique_ptr<TOutputBase> CreateOutput();
  virtual luhash_t CalcInputHash(const std::set<TUID>& dependencies);
  TDependencyCallback RegisterDependencyCallback();
  // Where the item's cached pointers are filed: its data set's registry; none outside a data set.
  TCachedReferenceRegistry* CachedReferenceRegistry() const;

 private:
  void tofromAvailability(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node);
  void InitializeOnce();
  TMultiDataSet* DataSet() const;
  // The data set's item of that UID when it lives in this item's table (any table for the broken
  // reference); looks up without creating anything.
  TTableItem* FindInOwnTable(const TUID& uid) const;
  // The item written as for its settings hash.
  std::shared_ptr<TBXMLDocument> SettingsDocument();
  std::string SettingsText();

  // A de-initialization that arrived while the item was initializing.
  std::optional<std::string> FDeferredDeInitializeReason;
  // Whether the item calls a non-deterministic function, for the settings hash it was found for: the
  // answer depends on the settings alone, and every stored output asks for it.
  mutable std::optional<std::pair<luhash_t, bool>> FNonDeterministicFor;
};

// Reads or writes one table item on its own: the designer's edit of an item. A stored node of another
// class replaces the item in its table (the adapter then holds the new item); an edit of the client
// never changes the class, and a refused edit leaves the item as it was.
class ISerializableToFromTypedAttributeTI : public ISerializeBase {
 public:
  explicit ISerializableToFromTypedAttributeTI(TTableItem* item) : FItem(item) {}

  void tofrom(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) override;
  TTableItem* Item() const { return FItem; }

 private:
  void tofromItem(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node);
  void EditFromClient(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node);

  TTableItem* FItem;
};

// The fresh item's stored form as the base of a difference; its identity keys join the ignored keys.
template <>
void DiffCreateFakeBaseNode<TTableItem>(Nodes& nodes, TMergeIgnoredKeys& ignored, TTableItem& fresh);

// The human names of the item classes, looked up by object only.
extern const TTableItem::TTypeList& TableItemTypeHumanNames;
// The start-up check of the two lists: a class given to one list only is a broken invariant.
void CheckTableItemTypeLists(const TTableItem::TTypeList& types, const TTableItem::TTypeList& humanNames);
// For a test or benchmark program's classes of its own, registered by that program before it makes its first
// item, after the program's classes, under a name no entry has; the program itself never calls it.
void AddTableItemTypeOfTestProgram(TTableItem::TTypeList::Entry entry, std::string humanName);

// Value texts by data type. Unparsable texts are never errors here: they give the default, false or
// an unchanged text. The retired types and adtUnknown are broken invariants (assertion "false").
double StringToDoubleForDataType(TAttributeDataType type, const std::string& text, double def,
                                 const TFormatSettings& settings);
bool IsValidValueStringForDataType(TAttributeDataType type, const std::string& text, const TFormatSettings& settings);
// Numbers that no integer holds (NaN, infinities, 2^63 and beyond) keep their floating-point text.
std::string DoubleToStringForDataType(TAttributeDataType type, double value, const TFormatSettings& settings,
                                      bool thousandSeparators);
// Rewrites a text written under source as written under target; false and unchanged when invalid.
bool ConvertValueString(TAttributeDataType type, std::string& text, const TFormatSettings& source,
                        const TFormatSettings& target);
// The text as a value of the control's data type; true and unchanged without a control.
bool ConvertValueStringForControl(const TTableItem* control, std::string& text, const TFormatSettings& source,
                                  const TFormatSettings& target);
bool ValueStringInRangeForDataType(TAttributeDataType type, const std::string& value, const std::string& low,
                                   const std::string& high, bool lowExclusive, bool highExclusive, bool caseSensitive);
// The display text of a number for the item's data type; empty without an item.
std::string FormatDoubleForDataType(const TTableItem* item, double value, const TDisplaySettings& settings);
// |a - b| at most max(1e-12, min(|a|, |b|) * 1e-12).
bool SameValue(double a, double b);
// The hash of the hashes' 16-byte forms written one after another, in the given order.
luhash_t HashList(const std::vector<luhash_t>& hashes);
// Whether the item's serialised form calls a Kiv function whose result its arguments do not fix
// (the current time, random numbers, evaluated text, the data source's load time).
bool UsesNonDeterministicFunction(TTableItem* item);

// Orders records stably by the sort position of their value: keys lie in 0 to k (k = -1 for none)
// and come from sortOrder.SortPosition of the item's value index of each record, asked twice per
// record instead of being stored. Linear in the records plus k.
template <class SortOrder>
void CountingSortRecords(std::vector<int32_t>& records, int32_t k, const SortOrder& sortOrder, const TTableItem& item) {
  const auto keyOf = [&](int32_t record) {
    const int32_t key = sortOrder.SortPosition(item.ValueIndexOfRecord(record));
    LU_ASSERT(key >= 0 && key <= k);
    return static_cast<size_t>(key);
  };
  std::vector<uint32_t> counters(static_cast<size_t>(k + 1), 0);
  for (const int32_t record : records) ++counters[keyOf(record)];
  uint32_t below = 0;
  for (uint32_t& counter : counters) below += std::exchange(counter, below);
  std::vector<int32_t> sorted(records.size());
  for (const int32_t record : records) sorted[counters[keyOf(record)]++] = record;
  records.swap(sorted);
}

}  // namespace DudizezAzevoz

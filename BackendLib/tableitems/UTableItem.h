#pragma once

#include "lu/enums.h"
#include "storage/UHashStream.h"
#include "uid/UUID.h"

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

namespace DudizezAzevoz {

class TTable;

LU_ENUM(AttributeAvailability, aaHidden, aaPrivate, aaPublic)
LU_ENUM(AttributeCategory, catBasic, catFilter, catAction, catMetric, catUnknown)
LU_ENUM(TAttrTypeID, attJoin, attUnion, attOther)
// The use case of a temporary item; taNone for items saved in the application.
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

// Where an item stands in its lazy initialization: partially initialized with all three hashes,
// initialized when its output is there as well.
struct TInitializationState {
  bool FInitializing = false;
  bool FCancelledInitializing = false;
  bool FHasData = false;
  THash128 FInputHash;
  THash128 FSettingsHash;
  THash128 FOutputHash;
  std::set<TUID> FDependencies;

  bool HasHashes() const;
  bool Initialized() const { return FHasData && HasHashes(); }
};

// An item of a table: an attribute, a control, an action. Only what the storage layer and the
// tables ask of items is here so far.
class TTableItem {
 public:
  TInitializationState FInitializationState;
  TUID FUID;
  std::string FName;
  std::string FDisplayName;
  TTable* FTable = nullptr;
  AttributeAvailability FAvailability = aaPublic;
  // Tables that depend on this item, by table UID; the tables add and remove their entries.
  std::unordered_map<TUID, std::string> FDependentTables;
  TAttrTypeID Typeid = attOther;
  TTmpAttributeUse TempAttributeFor = taNone;

  virtual ~TTableItem() = default;

  // An item of a table must have an identifier (assertion).
  TUID UID() const;
  // The empty UID is refused, and so is a new UID for an item its data set already maps (assertions).
  void SetUID(const TUID& v);
  void AssignNewUID();
  TTable* Table() const { return FTable; }
  virtual void SetTable(TTable* table) { FTable = table; }

  virtual std::string Name() const { return FName; }
  virtual std::string_view ShortName() const { return FName; }
  // Stores the identifier form of the text ("?" allowed; "." only for union attributes and ghosts);
  // neither de-initializes nor makes the name unique.
  void SetName(std::string name);
  virtual std::string DisplayName() const { return FDisplayName; }
  // A new text de-initializes the item ("Change display name"); the same text changes nothing.
  virtual void SetDisplayName(std::string text);
  virtual std::string JoinPathDescription() const { return {}; }
  std::string QualifiedShortName() const;
  // Table name, ".", name and the UID text in parentheses.
  std::string LogName() const;

  AttributeAvailability Availability() const { return FAvailability; }
  bool SaveInApplication() const { return TempAttributeFor == taNone; }
  virtual AttributeCategory Category() const { return catBasic; }
  // Whether this item must go because the item with that UID was removed.
  virtual bool OnItemRemoved(const TUID&) const { return false; }

  bool Initialized() const { return FInitializationState.Initialized(); }
  bool Initializing() const { return FInitializationState.FInitializing; }
  bool PartiallyInitialized() const { return FInitializationState.HasHashes(); }
  THash128 OutputHash() const { return FInitializationState.FOutputHash; }
  // Back to the uninitialized state; the items and tables that depend on this one follow. Nothing
  // happens for an item that is not partially initialized.
  virtual void DeInitialize(std::string_view reason);

  // The record's position in the item's list of unique values.
  virtual int32_t ValueIndexOfRecord(int32_t record) const = 0;
};

}  // namespace DudizezAzevoz

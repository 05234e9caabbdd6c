#pragma once

#include "controls/USelectorAvailableValues.h"
#include "controls/UTableItemControl.h"
#include "tableitems/UOutputBase.h"
#include "tableitems/UWithOutput.h"
#include "uid/UUID.h"
#include "uid/UUIDAndName.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace DudizezAzevoz {

struct TDashboardItemEntry;
class TEndUserStateSelector;
class TJSONObject;
class TSelectedValueIndexesDummy;
class TTable;

// One attribute a selector lists: the attribute (the UID decides; the name is the one last seen) and
// the caption shown instead of its display name (empty: the display name).
struct TSelectorAttributeSetting {
  TTableItemRef Attribute;
  std::string Caption;

  bool operator==(const TSelectorAttributeSetting&) const = default;
};

// The attribute selector: the end user picks attributes, and everything that refers to the selector
// as if it were an attribute works with the picked one. It filters nothing and has no attribute of its
// own.
class TControlSelector : public TWithOutput<TControlSelector, TTableItemControl> {
 public:
  // The name of the attribute the selector stands for while nothing valid is selected.
  static constexpr const char* EmptyAttributeName = "Empty_ControlSelector_attribute";

  class TOutput : public TOutputBase {
   public:
    // What the selector offers.
    TSelectorAvailableValuesState AvailableValues;
    // The selected attributes, in order.
    std::vector<TUID> EndUserState;
    // The attribute the selector stands for: the first selected one, or the empty attribute.
    TUID CurrentAttribute;
    // Both offer lists, the selection and the current attribute; loading replaces the lists, and a
    // stream too short for what it announces is an lu::exception (a cache miss).
    void tofromStream(const TLoadSave& ToFrom, TStream& stream) override;
  };

  explicit TControlSelector(TTable* table = nullptr);
  ~TControlSelector() override;

  // Settings, stored in documents.
  bool FSortByName = false;
  std::vector<TSelectorAttributeSetting> FAvailableAttributes;
  std::vector<TSelectorAttributeSetting> FMoreAttributes;
  // The companions, owned by their tables.
  mutable TCachedItemPointer<TSelectedValueIndexesDummy> FSelectedValueIndexes;
  mutable TCachedItemPointer<TEndUserStateSelector> FEndUserState;
  // The item GetCurrentAttribute last found.
  mutable TCachedItemPointer<TTableItem> FCurrentAttributeCache;
  bool FAllowEmptySelection = true;
  std::string FCustomDots;
  bool FAddUserAttributes = false;

  // Replaces both lists by settings of the UIDs as given (no names, no captions); de-initializes
  // ("SetAvailableAttributes").
  void SetAvailableAttributes(const std::vector<TUID>& available, const std::vector<TUID>& more);
  // The UIDs of the main list, in order.
  std::vector<TUID> AvailableAttributeUIDs() const;
  // Repairs both lists to what their references resolve to in the selector's table: foreign join
  // attributes become the attribute they read, references to missing or foreign items go, and a UID
  // listed twice keeps its first place. Always de-initializes ("FixAllAttributes"); a selector
  // without table is "Object is nullptr".
  void FixAllAttributes();

  // The attribute a value text names: a marked reference (whether or not it exists), else a caption of
  // the lists, else an attribute name (of the selector's table, where a hidden one names nothing, then
  // of the global tables); the empty UID for none. A match by caption or name is logged as a warning.
  TUID UIDOfValueText(const std::string& text) const;

  // The selector's end-user state in the global table, made on first use; its UID goes to deps.
  TEndUserStateSelector* SelectorEndUserState(const TDependencyCallback& deps) const;
  // The table's "Empty_ControlSelector_attribute": an expression "NULL" for -2 (a missing dependency),
  // "ERROR" for any other code, with the selector's own display settings. Its UID goes to deps.
  TTableItem* GetEmptyAttribute(const TDependencyCallback& deps, int32_t valueIndex) const;

  // The item the output's current attribute names (initializing the selector when needed).
  TTableItem* GetCurrentAttribute() const;
  // Whether the end user may select the attribute.
  bool IsAttributeSelectable(const TUID& uid) const;
  // The same, where selectors already in asked answer false: selectors listing each other end.
  bool IsAttributeSelectable(const TUID& uid, std::set<const TControlSelector*>& asked) const;
  // The selected attributes as they apply to the item's table, in selection order.
  virtual std::vector<TUID> GetSelectedAttributeUIDsFor(const TTableItem& item) const;
  // Whether a level of a view among a dashboard's items (visible or not) divides by the selector.
  bool IsUsedOnDashboard(const std::vector<TDashboardItemEntry>& items) const;
  // The captions (or display names) of the selected attributes.
  std::vector<std::string> GetSelectedLabels() const;
  // The end-user state takes the list without empty and root UIDs.
  void SetSelectedAttributes(const std::vector<TUID>& uids);
  // One node of "morevalues"; {} when the entry's item is gone.
  TJSONObject MoreValueNodeJSON(const TSelectorAttributeEntry& entry) const;

  // "AvailableAttributes" and "MoreAttributes" merge as UID lists of pairs; the rest as for controls.
  static bool ThreewayMerge(const Pointers<TTableItem>& ptrs, Nodes& nodes, MergeResult result, TMergeConflict& parent,
                            TMergeIgnoredKeys& ignored);

  // The item interface.
  luhash_t HashOutput(const luhash_t& settingsHash) override;
  void OverrideInitialized(int32_t valueIndex) override;
  bool HasDisplaySettings() const override { return false; }
  TTableItem* MatchItemInTable(TTableItem* item, TBaseOptions options) override;
  // From another selector only ("Please use same descendant class for procedure assign.").
  void Assign(const TTableItem& source, bool copyUID) override;
  std::vector<TCachedTableItemReferenceInvalidator> GetCachedTableItemReferences() override;
  void tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) override;
  TTableItem* ResolveForTable(TBaseOptions options, const TTable* table) override;

  // The value operations of an attribute, answered by the current attribute.
  int32_t UniqueValueCount() const override;
  int32_t ValueIndexOfRecord(int32_t record) const override;
  std::vector<TValueIndex> UniqueValueOfDataRecords() const override;
  std::string ValueStringOfRecord(int32_t record) const override;
  std::string ValueToString(TValueIndex valueIndex, const TFormatSettings& settings) const override;
  std::string ValueToDisplayString(TValueIndex valueIndex, const TDisplaySettings& settings) const override;
  double NumericValueOfRecord(int32_t record) const override;
  double NumericValue(TValueIndex valueIndex) const override;
  TValueIndex StringToValueIndex(const std::string& text, int32_t mode) const override;
  TValueIndex StringToValueIndexExact(const std::string& text) const override;
  TAttributeDataType DataType() const override;
  TTableItemUniqueValueColors* GetUniqueValueColorsItem(const TDependencyCallback& callback) override;
  TTableItemSortOrder* GetSortOrderItem(const TDependencyCallback& callback) override;
  bool HasPictures() override;
  const TIcon* GetValuePicture(TValueIndex valueIndex) override;
  const TPaletteSettings* Palette() const override;
  double MinValue() const override;
  double MaxValue() const override;
  int32_t CalcColumnWidth(int32_t fontSize, bool nameAsHeader, int32_t extraWidth) override;
  int32_t ColumnWidth() const override;

  // The control interface.
  void PropagateToLinkedFilters() override;
  bool AcceptsAttribute() const override { return false; }
  void SetSelectedValue(const std::string& text) override;
  void SetSelectedValues(const std::vector<std::string>& texts, const TFormatSettings& settings) override;
  bool HasAnySelectedValue(const TDependencyCallback& deps) const override;
  // The end-user state drops its explicit selection.
  void SetSelectionToDefault() override;
  // One marked attribute reference per selected attribute.
  std::vector<std::string> GetSelectedValueTexts(const TFormatSettings& settings,
                                                 const TDependencyCallback& deps) const override;
  std::vector<std::string> GetSelectedValueDisplayTexts(const TDependencyCallback& deps) override;
  bool IsValueSelectable(const std::string& text, const TDependencyCallback& deps) const override;
  // The viewer sends a JSON array of UID texts.
  void SetFilterValue(const std::string& value) override;
  TJSONObject WriteJSON(const TDependencyCallback& deps) override;
  void RevalidateEndUserState() override;
  bool HasNoExplicitState() override;
  TTableItem* GetEndUserState(const TDependencyCallback& deps) override;
  TTableItemSelectedValueIndexes* GetSelectedValueIndexes(const TDependencyCallback& deps) const override;

 protected:
  friend class TEndUserStateSelector;

  // For kinds made in code without a table.
  struct TMadeInCode {};
  TControlSelector(TTable* table, TMadeInCode);

  void InitializeImpl() override;
};

// Whether the control feeds a level or chart axis among a dashboard's shown items that shows one level
// or axis per selected attribute; no items (no dashboard) have none.
bool IsDuplicableOnDashboard(const TTableItemControl* control, const std::vector<TDashboardItemEntry>& items,
                             const TDependencyCallback& deps);

}  // namespace DudizezAzevoz

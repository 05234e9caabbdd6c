#pragma once

#include "UEnumerations.h"
#include "model/UCachedReferences.h"
#include "model/UDependencyCallback.h"
#include "model/UExpressionString.h"
#include "model/UMapMarkers.h"
#include "model/UValueSelection.h"
#include "tableitems/UTableItem.h"
#include "uid/UUIDAndName.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace DudizezAzevoz {

struct TUserFilterSettings;

// The numeric values of the first and the last value a control selects; not valid without a
// selection of numbers.
struct TSelectedRange {
  double Maximum = 0;
  double Minimum = 0;
  bool Valid = false;
};

// The item of an optional reference, read within the initialization of the item that asks: none for
// the empty UID; otherwise the item as GetDependencyItem finds it (the dependency registered), and a
// UID that does not resolve is a std::runtime_error "optional dependency not found".
TTableItem* GetOptionalDependency(TTableItem& reader, const TUID& uid, TLookupOption kind);

class TTableItemControl;
class TTableItemEndUserState;
class TTableItemSelectedValueIndexes;
class TTableItemAvailableValues;
class TTableItemSelectedRecords;
class TJSONObject;
class TMultiDataSet;
class TKivVarList;

// The value indexes that stand for no value of the attribute; the negative value indexes.
inline constexpr TValueIndex ControlUnknownValueIndex = -1;
inline constexpr TValueIndex ControlEmptyValueIndex = -2;
inline constexpr TValueIndex ControlErrorValueIndex = -3;
inline constexpr TValueIndex ControlCircularValueIndex = -4;
// The texts of the special value indexes, as the controls write and read them.
inline constexpr const char* ControlEmptyValueText = NullClusterMarker;
inline constexpr const char* ControlErrorValueText = ErrorClusterMarker;
inline constexpr const char* ControlOtherNegativeValueText = "Other Negative value";

// What a control's default-value expression gave: its error messages (a failed default when there are
// any), its warnings (which leave the texts standing) and its value texts in evaluation order.
struct TDefaultValues {
  std::vector<std::string> Errors;
  std::vector<std::string> Warnings;
  std::vector<std::string> Texts;
};

// A new, unnamed control of the kind a type name gives, owned by the caller; the designer creates new
// controls so. The names compare exactly ("combobox" is none); any other name is the assertion
// "Control type not known" and nothing is made. Made from the kinds' table, tableitems/UControlTypes.def,
// in application/.
std::unique_ptr<TTableItemControl> CreateControlByTypeName(const std::string& typeName, TTable* table);
// The type names CreateControlByTypeName knows, in the order it compares them.
std::vector<std::string_view> ControlTypeNames();

// The base of every dashboard control and filter: the attribute it filters on, its five expressions,
// its sort attribute and action, display flags, the controls its selection is handed to, and the
// companion items it makes on first use. Kinds built later give the selection itself; the base selects
// nothing until they do.
class TTableItemControl : public TTableItem, public IValueSelection {
 public:
  // defaultValueArity gives the default value its settings: 0 no result, 1 a scalar, 2 a list, 3 either.
  TTableItemControl(TTable* table, int32_t defaultValueArity);
  explicit TTableItemControl(TTable* table = nullptr) : TTableItemControl(table, 1) {}

  static TExpressionStringSettings DefaultValueSettings(int32_t defaultValueArity);
  static TExpressionStringSettings EnabledExpressionSettings();
  static TExpressionStringSettings VisibilityExpressionSettings();
  static TExpressionStringSettings ValuesExpressionSettings();
  static TExpressionStringSettings FilterExpressionSettings();

  // Computed state: written to the attribute cache, never to documents.
  bool FEnabled = true;
  mutable TCachedItemPointer<TTableItem> FCachedFilterAttribute;
  bool FCircularReference = false;

  TExpressionString FDefaultValue;
  TTableItemRef FAttributeName;
  TExpressionString FEnabledExpression{EnabledExpressionSettings(), ""};
  TExpressionString FVisibilityExpression{VisibilityExpressionSettings(), ""};
  TExpressionString FValuesExpression{ValuesExpressionSettings(), ""};
  TExpressionString FFilterExpression{FilterExpressionSettings(), ""};
  bool FSendTelemetryValues = false;
  int32_t FMaxItems = 8;
  bool FLevelFilter = false;
  bool FHideNameInViewer = false;
  // How an end-user filter was made: from a selection in a process graph (ufFiltered) or in a chart
  // (ufSelection); not stored.
  TUserFilterType FUserFilterKind = ufNormal;
  // Copied by Assign for the kinds; not stored.
  int32_t FKindNumber = 0;
  bool FKindFlag = false;
  bool FIsUserFilter = false;
  std::string FFilterComment;
  // The controls that receive this control's selection.
  std::vector<TControlRef> FLinkedFilters;
  bool FUseSortExpression = false;
  bool FInvertSort = false;
  TTableItemRef FSortExpression;
  TActionRef FExecuteAction;
  bool FForceDefaultValueInFavorite = false;
  // The companions made on first use; the table owns them, the control only remembers them.
  mutable TCachedItemPointer<TTableItemAvailableValues> FAvailableValues;
  TCachedItemPointer<TTableItemSelectedRecords> FSelectedRecords;

  TTableItemControl* AsControl() override { return this; }
  const TTableItemControl* AsControl() const override { return this; }
  IValueSelection* AsValueSelection() override { return this; }

  // What every item does, for controls.
  luhash_t HashOutput(const luhash_t& settingsHash) override;
  // An entry written before a function of the filter expression changed its behaviour is refused
  // (the cache's exception): the entry is a miss.
  void tofromAttrCache(const TLoadSave& ToFrom, TStream* stream) override;
  void OverrideInitialized(int32_t valueIndex) override;
  void tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) override;
  // From another control only ("Please use a control for this assign").
  void Assign(const TTableItem& source, bool copyUID) override;
  void AssignProperties(const TTableItem& source) override;
  std::vector<TCachedTableItemReferenceInvalidator> GetCachedTableItemReferences() override;
  bool HasDisplaySettings() const override { return true; }
  int32_t UniqueValueCount() const override { return 0; }
  int32_t ValueIndexOfRecord(int32_t) const override { return ControlErrorValueIndex; }
  std::vector<TValueIndex> UniqueValueOfDataRecords() const override;
  std::string ValueStringOfRecord(int32_t) const override { return ""; }
  std::string ValueToString(TValueIndex, const TFormatSettings&) const override { return ""; }
  std::string ValueToDisplayString(TValueIndex, const TDisplaySettings&) const override { return ""; }
  double NumericValueOfRecord(int32_t) const override { return 0; }
  double NumericValue(TValueIndex) const override { return 0; }
  TValueIndex StringToValueIndex(const std::string&, int32_t) const override { return ControlErrorValueIndex; }
  TValueIndex StringToValueIndexExact(const std::string&) const override { return ControlErrorValueIndex; }
  TAttributeDataType DataType() const override { return adtBoolean; }
  bool OnItemRemoved(const TUID&) override { return false; }

  // The linked filters merge as a UID list in any order; every other key as for any item.
  // False, with nothing merged, when none of the versions is a control.
  static bool ThreewayMerge(const Pointers<TTableItem>& ptrs, Nodes& nodes, MergeResult result, TMergeConflict& parent,
                            TMergeIgnoredKeys& ignored);

  // The control interface. Kinds not built yet keep the base's answers: nothing selected.
  virtual TTableItem* GetFilterAttribute(const TDependencyCallback& deps) const;
  virtual void PropagateToLinkedFilters();
  virtual void SetFilterExpressionToDefault() { setFilterExpression(""); }
  virtual bool AcceptsAttribute() const { return true; }
  virtual void SetSelectedValue(const std::string&) {}
  virtual void SetSelectedValues(const std::vector<std::string>&, const TFormatSettings&) {}
  virtual bool HasAnySelectedValue(const TDependencyCallback&) const { return false; }
  virtual bool IsInactive(const TDependencyCallback& deps) const;
  virtual bool IsValueIndexShown(TValueIndex) const { return true; }
  virtual void SetSelectionToDefault() {}
  virtual void ResetSelection();
  // The selected values as texts in value-index order: the filter attribute's values that the
  // selected-value-indexes companion selects; none without a selection or a filter attribute.
  std::vector<std::string> GetSelectedValueTexts(const TFormatSettings& settings,
                                                 const TDependencyCallback& deps) const override;
  // The same in the standard format whatever the kind: a kind that answers its stored texts would
  // also list those that no value of the attribute has any more.
  std::vector<std::string> GetSelectedValueTextsFor(const TDependencyCallback& deps) const;
  virtual std::vector<std::string> GetSelectedValueDisplayTexts(const TDependencyCallback& deps);
  virtual bool IsValueSelectable(const std::string& text, const TDependencyCallback& deps) const;
  // The description from which an equal control can be made or recognised: the registered kind, the
  // attribute, the filter expression and the user-filter kind; nothing of a process filter.
  virtual TUserFilterSettings GetUserFilterSettings() const;
  virtual void SetFilterValue(const std::string&) {}
  virtual bool AcceptsDataType(TAttributeDataType) const { return true; }
  virtual std::string GetDefaultFilterExpression(const TDependencyCallback& deps) const;
  // The numeric values of the last and the first selected text.
  virtual TSelectedRange GetSelectedRange(const TDependencyCallback& deps) const;
  // The viewer's description; the kinds append their keys.
  virtual TJSONObject WriteJSON(const TDependencyCallback& deps);
  // Brings the stored end-user state in line with the control's current values; it must not change
  // what the state selects.
  virtual void RevalidateEndUserState() {}
  // True when the end-user state exists, is initialised and holds nothing the end user set.
  virtual bool HasNoExplicitState();
  // The companion that holds the end-user state (a TTableItemEndUserState for the kinds); none for
  // the base.
  virtual TTableItem* GetEndUserState(const TDependencyCallback&) { return nullptr; }
  // The companion that tells the selected value indexes; none for the base.
  virtual TTableItemSelectedValueIndexes* GetSelectedValueIndexes(const TDependencyCallback&) const { return nullptr; }

  // The control that stands for this one on a chart coloured by the attribute: a cached clone
  // filtering on the colour attribute, which this control remembers. None for a control that does
  // not show a chart's colour attribute.
  virtual TTableItemControl* ColorFilterFor(TTableItem&) { return nullptr; }

  // Whether a value equal to the selected maximum is selected too. A range filter answers the
  // "include end" flag of its end-user state; period filters and every other kind exclude the end.
  virtual bool SelectedRangeIncludesEnd() const { return false; }

  // The engines' view of the selection.
  bool HasActiveSelection() const final { return HasAnySelectedValue(NoDependencyTracking); }
  bool IsValueIndexSelected(TValueIndex v) const override;
  // New whenever the end-user state or the selected value indexes are de-initialised, and never the
  // same for two controls of the process: readers that keep results computed from the selection
  // compare it to tell that it changed.
  uint64_t SelectionGeneration() const final { return FSelectionGeneration; }

  // The attribute the control filters on (null without one); the found item is cached.
  TTableItem* FindFilterAttribute() const override;
  bool InputIsExpression() const { return !FValuesExpression.IsEmpty(); }
  // The companion "AvailableValues" of the table, made on first use; its UID goes to deps.
  TTableItemAvailableValues* GetAvailableValuesItem(const TDependencyCallback& deps) const;
  // A copy of the values expression's results; asserts that there is a values expression.
  TKivVarList GetValuesFromExpression(const TDependencyCallback& deps) const;
  // The companion "ControlSelectedRecords" of the table, made on first use; its UID goes to deps.
  TTableItemSelectedRecords* GetSelectedRecords(const TDependencyCallback& deps);
  // With a values expression the values' type; else the filter attribute's; else adtSpecialValue.
  TAttributeDataType GetValuesDataType(const TDependencyCallback& deps) const;

  // The enabled expression's value; true without one, false when it fails.
  bool IsEnabled(const TDependencyCallback& deps) const;
  // Stores IsEnabled, its reads becoming dependencies of the control; kinds call it while initializing.
  void UpdateEnabled();
  // The visibility expression's value; without one the control is shown exactly when it is enabled.
  bool IsVisible();

  // Setters: a change de-initializes the control with a fixed reason.
  void SetAttribute(const TTableItemRef& reference);
  void setFilterExpression(const std::string& text);

  // The texts of value indexes, and the value index of a text: the special texts for the negative
  // ones; -1 for a text of no value.
  std::string ValueIndexToString(TValueIndex valueIndex, const TDependencyCallback& deps) const;
  std::string ValueIndexToDisplayString(TValueIndex valueIndex, const TDependencyCallback& deps);
  TValueIndex FindValueIndex(const std::string& text, const TDependencyCallback& deps) const;
  // The texts of the default value as the kind of the registered type name reads them; an
  // expression with errors gives its messages and no texts.
  TDefaultValues GetDefaultValues(std::string_view kindTypeName, const TDependencyCallback& deps) const;
  // Sets the selected texts less those in the set, in their order.
  void DeselectValues(const std::set<std::string>& texts);

 protected:
  // Called by the kinds whenever their end-user state or selected value indexes are de-initialised.
  void SelectionChanged() { FSelectionGeneration = NewSelectionGeneration(); }
  // The kinds compute their own output and call UpdateEnabled; the base has only the flag and its own
  // display settings.
  void InitializeImpl() override;

 private:
  static uint64_t NewSelectionGeneration();

  uint64_t FSelectionGeneration = NewSelectionGeneration();
};

// The intermediate class of every filtering kind (all but the attribute selector).
class TControlFilter : public TTableItemControl {
 public:
  using TTableItemControl::TTableItemControl;

  // Always assigns and de-initializes, even for the same text.
  void setDefaultValueExpression(const std::string& text);
  void SetValuesExpression(const std::string& text);
};

// The first control of the list, in its order, whose description equals the control's as a selection
// filter (TUserFilterSettings), looked up in the data set; none for no control, an empty list or no
// match. Entries that name nothing or no control are passed over.
TTableItemControl* FindControlWithSettings(TMultiDataSet& dataSet, const TTableItemControl* control,
                                           const std::vector<TControlRef>& list);

// The name the designer gives a new control shown as the display name: "Filter" followed by the
// display name made an identifier, made unique in the control's table.
void GiveNewControlName(TTableItemControl& control, const std::string& displayName);

}  // namespace DudizezAzevoz

#pragma once

#include "UEnumerations.h"
#include "model/UExpressionString.h"
#include "model/UValueSelection.h"
#include "tableitems/UTableItem.h"
#include "uid/UUIDAndName.h"

#include <cstdint>
#include <string>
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

// For the table constructor of a control kind whose documents cannot be read yet: throws
// TableItemLoadError "The table item class <className> is not available." before the base is built.
[[noreturn]] TTable* RefuseControlFromDocument(const char* className);

// A control (filter) of a table. Until controls have values and selections of their own they answer
// like an item without values whose control selects nothing and so hides no record.
class TTableItemControl : public TTableItem, public IValueSelection {
 public:
  using TTableItem::TTableItem;

  // What the designer's description and warnings read of a control; the control kinds own their
  // storage and what changing them de-initializes.
  TTableItemRef AttributeName;
  TExpressionString ValuesExpression{ExpressionSettings(), ""};
  TExpressionString DefaultValue{ExpressionSettings(), ""};
  TExpressionString FilterExpression{ExpressionSettings(), ""};
  // The controls that select together with this one.
  std::vector<TControlRef> LinkedFilters;
  // 1 for a selection ("isselection"), 0 for a plain filter.
  int32_t SelectionKind = 0;
  // The kind of user filter the control was made as; the selection filters are ufSelection.
  TUserFilterType FUserFilterKind = ufNormal;

  // Until the control kinds give their own: a scalar of any type, without HTML.
  static TExpressionStringSettings ExpressionSettings() {
    return TExpressionStringSettings(eslScalar, ertAny, TKivAvailableScopesSet(), genNoHTML);
  }

  TTableItemControl* AsControl() override { return this; }
  const TTableItemControl* AsControl() const override { return this; }

  // The description from which an equal control can be made or recognised: the registered kind, the
  // attribute, the filter expression and the user-filter kind; nothing of a process filter.
  virtual TUserFilterSettings GetUserFilterSettings() const;

  // Only a change of the text de-initializes the control.
  void setFilterExpression(const std::string& text);
  // The filter expression a control of this kind has without one of its own: none for the base; the
  // kinds that filter by comparison give theirs.
  virtual void SetFilterExpressionToDefault() { setFilterExpression(""); }

  bool HasActiveSelection() const override { return false; }
  // The attribute the control filters on; null when it filters on none.
  TTableItem* FindFilterAttribute() const override { return nullptr; }
  bool IsValueIndexSelected(TValueIndex) const override { return false; }
  // The selected range of the filter attribute's numbers; the callback learns the items it reads.
  virtual TSelectedRange GetSelectedRange(const TDependencyCallback&) const { return {}; }
  // Whether a value equal to the selected maximum is selected too. A range filter answers the
  // "include end" flag of its end-user state; period filters and every other kind exclude the end.
  virtual bool SelectedRangeIncludesEnd() const { return false; }
  // The selected values as texts in value-index order: the filter attribute's values that the
  // control selects; none without a selection or a filter attribute. The callback learns the items
  // the texts come from.
  std::vector<std::string> GetSelectedValueTexts(const TFormatSettings& settings,
                                                 const TDependencyCallback& callback) const override;
  // The end user's part of a control, as resetting all controls and the check of end-user states
  // read it. The base keeps no end-user state: it is never changed from its default, resetting it
  // does nothing and it is no user filter.
  virtual void ResetSelection() {}
  virtual bool IsUserFilter() const { return false; }
  virtual bool IsChangedFromDefault() const { return false; }
  // Brings the stored end-user state in line with the control's current values; it must not change
  // what the state selects.
  virtual void RevalidateEndUserState() {}
  // The item that holds the control's end-user state; none for the base.
  virtual TTableItem* GetEndUserState(const TDependencyCallback&) { return nullptr; }
  // New whenever the selection changes, and never the same for two controls of the process: readers
  // that keep results computed from the selection compare it to tell that it changed.
  uint64_t SelectionGeneration() const final { return FSelectionGeneration; }
  IValueSelection* AsValueSelection() override { return this; }

  std::vector<TValueIndex> UniqueValueOfDataRecords() const override { return {}; }
  std::string ValueStringOfRecord(int32_t) const override { return ""; }
  std::string ValueToString(TValueIndex, const TFormatSettings&) const override { return ""; }
  std::string ValueToDisplayString(TValueIndex, const TDisplaySettings&) const override { return ""; }
  double NumericValueOfRecord(int32_t) const override { return 0; }
  double NumericValue(TValueIndex) const override { return 0; }
  TValueIndex StringToValueIndex(const std::string&, int32_t) const override { return NotFoundValueIndex; }
  TValueIndex StringToValueIndexExact(const std::string&) const override { return NotFoundValueIndex; }
  TAttributeDataType DataType() const override { return adtString; }

 protected:
  // Called by the kinds of control whenever their selection changes.
  void SelectionChanged() { FSelectionGeneration = NewSelectionGeneration(); }

 private:
  static uint64_t NewSelectionGeneration();

  uint64_t FSelectionGeneration = NewSelectionGeneration();
};

}  // namespace DudizezAzevoz

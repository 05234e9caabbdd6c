#pragma once

#include "controls/URangeState.h"
#include "controls/UTableItemControl.h"

#include <string>
#include <vector>

namespace DudizezAzevoz {

class TAvailableValuesRange;
class TEndUserStateRange;
class TSelectedValueIndexesRange;
struct TDisplaySettings;

// The range filter: the end user keeps the records whose value lies between two bounds, dragged on
// a slider over the whole range or typed into two edit boxes. The chosen range lives in the
// end-user state companion, the whole range in the available values companion, and the value
// indexes inside the range in the selected-value-indexes companion.
class TFilterRange : public TControlFilter {
 public:
  explicit TFilterRange(TTable* table = nullptr);

  // The texts last typed into the two edit boxes, shown again by the viewer.
  std::string FPrevUserMin;
  std::string FPrevUserMax;

  std::vector<TCachedTableItemReferenceInvalidator> GetCachedTableItemReferences() override;
  void SetSelectedValue(const std::string& text) override;
  // The smallest and largest value that reads; the current flags stay unless a text fails.
  void SetSelectedValues(const std::vector<std::string>& texts, const TFormatSettings& settings) override;
  bool HasAnySelectedValue(const TDependencyCallback&) const override { return true; }
  void SetSelectionToDefault() override;
  // The two bounds; numbers in their round-trip form, so that a linked filter gets them exactly.
  std::vector<std::string> GetSelectedValueTexts(const TFormatSettings& settings,
                                                 const TDependencyCallback& deps) const override;
  // One text "min ≤ x ≤ max" ("<" before max without the upper bound) in the display settings.
  std::vector<std::string> GetSelectedValueDisplayTexts(const TDependencyCallback& deps) override;
  bool IsValueSelectable(const std::string& text, const TDependencyCallback& deps) const override;
  TUserFilterSettings GetUserFilterSettings() const override;
  // A request value that is no JSON object, or a slider bound that is no number, fails the request
  // and leaves the range as it was.
  void SetFilterValue(const std::string& value) override;
  bool AcceptsDataType(TAttributeDataType type) const override;
  TSelectedRange GetSelectedRange(const TDependencyCallback& deps) const override;
  TJSONObject WriteJSON(const TDependencyCallback& deps) override;
  void RevalidateEndUserState() override;
  TTableItem* GetEndUserState(const TDependencyCallback& deps) override;
  TTableItemSelectedValueIndexes* GetSelectedValueIndexes(const TDependencyCallback& deps) const override;
  bool SelectedRangeIncludesEnd() const override;

  // The companions, made on first use; each call tells deps the companion's UID.
  TAvailableValuesRange* GetAvailableValues(const TDependencyCallback& deps) const;
  TEndUserStateRange* EndUserState(const TDependencyCallback& deps) const;
  // Keeps the current range with the upper bound included or not.
  void SetIncludeEnd(bool includeEnd);
  // For the companions: their selection was de-initialised, so readers of the selection compute again.
  void NoteSelectionChanged() { SelectionChanged(); }

  // The range that a viewer request value asks for: {"reset"}, a typed bound {"editbox", "value",
  // "isMaximum" for the upper one, "unit" and "original" for durations} or slider bounds
  // {"minimum", "maximum"}. A typed bound that does not read sets its side's error flag and keeps
  // the range. Remembers the typed texts.
  TRangeState ParseFilterValue(const std::string& value);
  // A typed bound by the values data type; a duration's number is in the unit word's units.
  TRangeValue ParseEditBoxValue(const std::string& text, const std::string& unit,
                                const TDisplaySettings& display) const;
  // The text as a value of the type; failing that, without thousand separators and, when the display
  // settings add plus signs, without one leading "+".
  static TRangeValue ParseNumberLenient(const std::string& text, TAttributeDataType type,
                                        const TDisplaySettings& display);
  // A duration slider position snapped to the precision it is shown in; other types unchanged.
  double RoundSliderBound(double x);
  // The end user's range, its bounds and whether the end is included.
  const TRangeState& CurrentState(const TDependencyCallback& deps) const;

 protected:
  void InitializeImpl() override;

 private:
  void StoreState(const TRangeState& state);
  std::string BoundText(double value, TAttributeDataType type, const TFormatSettings& settings) const;

  mutable TCachedItemPointer<TSelectedValueIndexesRange> FSelectedValueIndexesRange;
  mutable TCachedItemPointer<TAvailableValuesRange> FAvailableValuesRange;
  mutable TCachedItemPointer<TEndUserStateRange> FEndUserStateRange;
};

}  // namespace DudizezAzevoz

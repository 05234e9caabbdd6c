#pragma once

#include "controls/UEndUserStateDatePicker.h"
#include "controls/UFilterSingleSelect.h"

#include <string>
#include <vector>

namespace DudizezAzevoz {

// The date picker: the end user chooses one date, which selects the values of that day.
class TFilterDatePicker : public TFilterSingleSelect {
 public:
  explicit TFilterDatePicker(TTable* table = nullptr);

  // The companions, owned by their tables ("ControlSelectedValuesDatePicker" by the control's,
  // "FilterEndUserStateDatePicker" by the global table).
  mutable TCachedItemPointer<TSelectedValueIndexesDatePicker> FSelectedValueIndexes;
  mutable TCachedItemPointer<TEndUserStateDatePicker> FEndUserState;

  bool HasDisplaySettings() const override { return false; }
  std::vector<TCachedTableItemReferenceInvalidator> GetCachedTableItemReferences() override;
  using TFilterSingleSelect::SetSelectedValue;
  void SetSelectedValue(const std::string& text, const TFormatSettings& settings) override;
  // The chosen date matches a value of the attribute.
  bool HasAnySelectedValue(const TDependencyCallback& deps) const override;
  void SetSelectionToDefault() override;
  // The text reads as a date in the standard format settings.
  bool IsValueSelectable(const std::string& text, const TDependencyCallback& deps) const override;
  // value is "yyyy-mm-dd"; any other text changes nothing and is no error.
  void SetFilterValue(const std::string& value) override;
  TJSONObject WriteJSON(const TDependencyCallback& deps) override;
  void RevalidateEndUserState() override;
  TTableItem* GetEndUserState(const TDependencyCallback& deps) override { return EndUserState(deps); }
  TTableItemSelectedValueIndexes* GetSelectedValueIndexes(const TDependencyCallback& deps) const override;
  // The chosen date in the short date format and language of the settings.
  std::string GetSelectedValueText(const TFormatSettings& settings, const TDependencyCallback& deps) const override;

  // The companions, made on first use; their UIDs go to deps.
  TEndUserStateDatePicker* EndUserState(const TDependencyCallback& deps) const;
  TSelectedValueIndexesDatePicker* SelectedValueIndexes(const TDependencyCallback& deps) const;

 protected:
  void InitializeImpl() override;
};

}  // namespace DudizezAzevoz

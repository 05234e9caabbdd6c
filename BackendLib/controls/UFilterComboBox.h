#pragma once

#include "controls/UEndUserStateComboBox.h"
#include "controls/UFilterSingleSelect.h"

#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {

// The combo box: the end user picks one value of the filter attribute from a drop-down list, or the
// clear entry "<All>". The selection lives in its end-user state.
class TFilterComboBox : public TFilterSingleSelect {
 public:
  explicit TFilterComboBox(TTable* table = nullptr);

  // The companions, owned by their tables ("ControlSelectedValuesComboBox" by the control's,
  // "ControlEndUserStateComboBox" by the global table).
  mutable TCachedItemPointer<TSelectedValueIndexesCombobox> FSelectedValueIndexes;
  mutable TCachedItemPointer<TEndUserStateComboBox> FEndUserState;
  // The list offers "<All>".
  bool FShowClear = true;

  void Assign(const TTableItem& source, bool copyUID) override;
  std::vector<TCachedTableItemReferenceInvalidator> GetCachedTableItemReferences() override;
  void tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) override;
  using TFilterSingleSelect::SetSelectedValue;
  void SetSelectedValue(const std::string& text, const TFormatSettings& settings) override;
  // The stored text is neither empty nor "<All>".
  bool HasAnySelectedValue(const TDependencyCallback& deps) const override;
  void SetSelectionToDefault() override;
  // Without a filter attribute anything; else a text of a value, or "<All>".
  bool IsValueSelectable(const std::string& text, const TDependencyCallback& deps) const override;
  // value is the position of the chosen entry in the viewer's list ("-1" for "<All>"); a text that is
  // no int32 throws before anything is set or logged.
  void SetFilterValue(const std::string& value) override;
  TJSONObject WriteJSON(const TDependencyCallback& deps) override;
  void RevalidateEndUserState() override;
  TTableItem* GetEndUserState(const TDependencyCallback& deps) override { return EndUserState(deps); }
  TTableItemSelectedValueIndexes* GetSelectedValueIndexes(const TDependencyCallback& deps) const override;
  std::string GetSelectedValueText(const TFormatSettings& settings, const TDependencyCallback& deps) const override {
    return ReformatValue(settings, deps);
  }
  // The state's text in the target settings: unchanged for the standard settings, "<All>" and values
  // of a values expression; a text the attribute's type cannot convert is logged and kept.
  std::string ReformatValue(const TFormatSettings& settings, const TDependencyCallback& deps) const;

  // The companions, made on first use; their UIDs go to deps.
  TEndUserStateComboBox* EndUserState(const TDependencyCallback& deps) const;
  TSelectedValueIndexesCombobox* SelectedValueIndexes(const TDependencyCallback& deps) const;
  // Selects the value index: -1 is "<All>"; the state keeps only a text of a shown value.
  void SetSelectedValueIndex(TValueIndex valueIndex);

 protected:
  void InitializeImpl() override;
};

}  // namespace DudizezAzevoz

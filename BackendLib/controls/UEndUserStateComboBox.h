#pragma once

#include "controls/UFilterSingleSelect.h"
#include "controls/UTableItemEndUserState.h"
#include "tableitems/UOutputBase.h"
#include "tableitems/UWithOutput.h"
#include "uid/UUIDAndName.h"

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace DudizezAzevoz {

class TFilterComboBox;

// The text a combo box state stands for when it restricts nothing.
inline constexpr std::string_view ComboBoxAllText = "<All>";

// The first text (empty for none) as a combo box state, in the standard format settings: converted
// from settings for the filter attribute's data type, unless settings is the standard object itself,
// the text is "<All>" of a combo box with ShowClear, or the values come from an expression. A text
// that does not convert (or a control without attribute) logs "Warning: Failed to reformat filter
// <short name> value: '<text>'." and stays as it is.
std::string ComboBoxStateFromValues(const std::vector<std::string>& texts, const TFilterComboBox& control,
                                    const TFormatSettings& settings);

// What the end user picked in one combo box: one value text in the standard format settings, or
// "<All>". A state that holds nothing follows the control's default value.
class TEndUserStateComboBox
    : public TWithOutput<TEndUserStateComboBox, TWithBasedOnTableItem<TEndUserStateComboBox, TTableItemEndUserState,
                                                                      TFilterComboBox, TControlRef>> {
 public:
  class TOutput : public TOutputBase {
   public:
    std::string Text;
    // The text as a binary string; also the output hash.
    void tofromStream(const TLoadSave& ToFrom, TStream& stream) override;
  };

  explicit TEndUserStateComboBox(TTable* table = nullptr);

  void SetSelectionToDefault() override;
  bool IsAtDefault(const TDependencyCallback& deps) override;
  bool HasState() const override { return FHasState; }
  bool IsDefaultValues(const std::vector<std::string>& texts, const TDependencyCallback& deps) override;
  // Each change also tells the control that its selection changed.
  void DeInitialize(std::string_view reason) override;

  // Holds the text once ValidateText made it an available value or "<All>"; the same text again
  // changes nothing.
  void setEndUserState(const std::string& text);
  // The control's default value as a state: empty when it fails, then validated.
  std::string DefaultState(const TDependencyCallback& deps);
  // The text when it is the text of one of the control's available values; otherwise "<All>", or with
  // ShowClear off and at least one available value the first one's (the last one's with InvertSort).
  std::string ValidateText(const std::string& text, const TDependencyCallback& deps);
  // The held text, or the default; initializes the item.
  const std::string& Text() { return TypedInitializedOutput()->Text; }

 protected:
  luhash_t CalcInputHash(const std::set<TUID>& dependencies) override;
  void InitializeImpl() override;

 private:
  std::string FText;
  bool FHasState = false;
};

// The combo box's one selected value index: the last available value whose text is the state's, -1
// for "<All>" or a text of no available value.
class TSelectedValueIndexesCombobox
    : public TWithOutput<TSelectedValueIndexesCombobox, TSelectedValueIndexesSingleSelect> {
 public:
  using TWithOutput::TWithOutput;

 protected:
  void InitializeImpl() override;
};

}  // namespace DudizezAzevoz

#pragma once

#include "controls/UEndUserStateSearchBox.h"
#include "controls/UFilterShowMultiple.h"

#include <string>
#include <vector>

namespace DudizezAzevoz {

// The search box: a filter that selects exactly one value of its attribute, which the end user types,
// picks from the matches of a search, or steps to with "Prev" and "Next".
class TFilterSearchBox : public TFilterShowMultiple {
 public:
  explicit TFilterSearchBox(TTable* table = nullptr);

  std::vector<TCachedTableItemReferenceInvalidator> GetCachedTableItemReferences() override;
  // A text in the standard format settings.
  void SetSelectedValue(const std::string& text) override { SetSelectedValue(text, StandardFormatSettings); }
  // The text goes to the end-user state as it is given; the settings only decide whether a warning
  // that the text does not read in them is logged.
  void SetSelectedValue(const std::string& text, const TFormatSettings& settings);
  // The first text selects; an empty list changes nothing.
  void SetSelectedValues(const std::vector<std::string>& texts, const TFormatSettings& settings) override;
  // The state's text is not empty.
  bool HasAnySelectedValue(const TDependencyCallback& deps) const override;
  void SetSelectionToDefault() override;
  // The state's text; the settings are not used.
  std::vector<std::string> GetSelectedValueTexts(const TFormatSettings& settings,
                                                 const TDependencyCallback& deps) const override;
  // "X" + a text, "Prev", "Next" or a value index; anything else that is no int32 is the conversion
  // error, after the value was logged.
  void SetFilterValue(const std::string& value) override;
  TJSONObject WriteJSON(const TDependencyCallback& deps) override;
  // A state that follows the default keeps the default's current text from now on.
  void RevalidateEndUserState() override;
  TTableItem* GetEndUserState(const TDependencyCallback& deps) override { return EndUserState(deps); }
  TTableItemSelectedValueIndexes* GetSelectedValueIndexes(const TDependencyCallback& deps) const override {
    return SelectedValueIndexes(deps);
  }

  // The companions, made on first use; their UIDs go to deps.
  TEndUserStateSearchBox* EndUserState(const TDependencyCallback& deps) const;
  TSelectedValueIndexesSearchbox* SelectedValueIndexes(const TDependencyCallback& deps) const;
  // The companions call it when they are de-initialized.
  void CompanionChanged() { SelectionChanged(); }

 protected:
  void InitializeImpl() override;

 private:
  mutable TCachedItemPointer<TSelectedValueIndexesSearchbox> FSelectedValueIndexes;
  mutable TCachedItemPointer<TEndUserStateSearchBox> FEndUserState;
};

}  // namespace DudizezAzevoz

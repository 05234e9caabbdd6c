#pragma once

#include "controls/UFilterShowMultiple.h"

#include <string>
#include <vector>

namespace DudizezAzevoz {

class TEndUserStateListBoxBase;
class TSelectedValueIndexesListbox;

// What the list box and the checked list box share: any number of selected values of the filter
// attribute, kept as texts in the end-user state companion.
class TFilterListBoxBase : public TFilterShowMultiple {
 public:
  explicit TFilterListBoxBase(TTable* table = nullptr) : TFilterShowMultiple(table, eslList) {}

  std::vector<TCachedTableItemReferenceInvalidator> GetCachedTableItemReferences() override;
  // Adds one value to the selection, the others stay.
  void SetSelectedValue(const std::string& text) override;
  void SetSelectedValue(const std::string& text, const TFormatSettings& settings);
  // Replaces the selection by the texts, sorted and without repeats.
  void SetSelectedValues(const std::vector<std::string>& texts, const TFormatSettings& settings) override;
  bool HasAnySelectedValue(const TDependencyCallback& deps) const override;
  // An explicit empty selection: the default value is not applied.
  void SetSelectionToDefault() override;
  std::vector<std::string> GetSelectedValueTexts(const TFormatSettings& settings,
                                                 const TDependencyCallback& deps) const override;
  std::vector<std::string> GetSelectedValueDisplayTexts(const TDependencyCallback& deps) override;
  // The positions the viewer sends ("tag,3,0-1") become the whole selection; logged.
  void SetFilterValue(const std::string& value) override;
  TJSONObject WriteJSON(const TDependencyCallback& deps) override;
  void RevalidateEndUserState() override;
  TTableItem* GetEndUserState(const TDependencyCallback& deps) override;
  TTableItemSelectedValueIndexes* GetSelectedValueIndexes(const TDependencyCallback& deps) const override;

  // The companions call it when they are de-initialized.
  void CompanionChanged() { SelectionChanged(); }

 protected:
  void InitializeImpl() override;

 private:
  TEndUserStateListBoxBase* EndUserState(const TDependencyCallback& deps) const;

  mutable TCachedItemPointer<TEndUserStateListBoxBase> FEndUserState;
  mutable TCachedItemPointer<TSelectedValueIndexesListbox> FSelectedValueIndexes;
};

class TFilterListBox : public TFilterListBoxBase {
 public:
  using TFilterListBoxBase::TFilterListBoxBase;
};

class TFilterCheckedListBox : public TFilterListBoxBase {
 public:
  using TFilterListBoxBase::TFilterListBoxBase;
};

}  // namespace DudizezAzevoz

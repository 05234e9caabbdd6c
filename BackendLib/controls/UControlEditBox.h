#pragma once

#include "controls/UTableItemControl.h"

#include <string>
#include <vector>

namespace DudizezAzevoz {

class TEndUserStateEditBox;
class TSelectedValueIndexesDummy;
class TTable;

// A text field of the viewer: the typed text keeps the records whose attribute contains it, ignoring
// case. The attribute lives only in the filter expression, so the control itself has none.
class TControlEditBox : public TControlFilter {
 public:
  explicit TControlEditBox(TTable* table = nullptr);

  bool HasDisplaySettings() const override { return false; }
  std::vector<TCachedTableItemReferenceInvalidator> GetCachedTableItemReferences() override;
  // After loading the attribute and the values expression are dropped, and documents older than the
  // hint text get "Zoeken" or "Search" as hint, by the application's language.
  void tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) override;
  // With a filter attribute: a case-blind containment test of the typed text in it, and the attribute
  // dropped. Without one nothing changes.
  void SetFilterExpressionToDefault() override;
  // Stores the text as it is.
  void SetSelectedValue(const std::string& text) override;
  void SetSelectedValues(const std::vector<std::string>& texts, const TFormatSettings& settings) override;
  bool HasAnySelectedValue(const TDependencyCallback& deps) const override;
  void SetSelectionToDefault() override;
  // The stored text, also when empty.
  std::vector<std::string> GetSelectedValueTexts(const TFormatSettings& settings,
                                                 const TDependencyCallback& deps) const override;
  // The viewer puts one character before the typed text; an empty value is std::out_of_range, with
  // nothing logged or stored.
  void SetFilterValue(const std::string& value) override;
  TJSONObject WriteJSON(const TDependencyCallback& deps) override;
  void RevalidateEndUserState() override;
  TTableItem* GetEndUserState(const TDependencyCallback& deps) override;
  TTableItemSelectedValueIndexes* GetSelectedValueIndexes(const TDependencyCallback& deps) const override;

 protected:
  void InitializeImpl() override;

 private:
  friend class TEndUserStateEditBox;

  TEndUserStateEditBox* State(const TDependencyCallback& deps) const;
  std::string CurrentText(const TDependencyCallback& deps) const;

  // The companions, owned by their tables.
  mutable TCachedItemPointer<TEndUserStateEditBox> FEndUserState;
  mutable TCachedItemPointer<TSelectedValueIndexesDummy> FSelectedValueIndexes;
};

}  // namespace DudizezAzevoz

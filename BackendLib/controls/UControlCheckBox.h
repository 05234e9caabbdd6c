#pragma once

#include "controls/UTableItemControl.h"

#include <string>
#include <vector>

namespace DudizezAzevoz {

class TEndUserStateCheckBox;
class TSelectedValueIndexesDummy;
class TTable;

// A check box of the viewer: ticked, it keeps the records for which a boolean expression over the
// attribute holds. It takes no attribute of its own; the attribute lives in the filter expression.
class TControlCheckBox : public TControlFilter {
 public:
  explicit TControlCheckBox(TTable* table = nullptr);

  bool HasDisplaySettings() const override { return false; }
  std::vector<TCachedTableItemReferenceInvalidator> GetCachedTableItemReferences() override;
  // After loading the values expression is dropped.
  void tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) override;
  // With an attribute (from an older document): the attribute's value as the test when ticked, and
  // the attribute dropped.
  void SetFilterExpressionToDefault() override;
  bool AcceptsAttribute() const override { return false; }
  // Ticked for "true" in any letter case, "-1" and "1"; unticked for every other text.
  void SetSelectedValue(const std::string& text) override;
  void SetSelectedValues(const std::vector<std::string>& texts, const TFormatSettings& settings) override;
  bool HasAnySelectedValue(const TDependencyCallback& deps) const override;
  void SetSelectionToDefault() override;
  // "True" or "False".
  std::vector<std::string> GetSelectedValueTexts(const TFormatSettings& settings,
                                                 const TDependencyCallback& deps) const override;
  // The texts a boolean reads from: "0", "1", "false", "true" in any letter case. So "-1", which
  // SetSelectedValue takes as ticked, is not one.
  bool IsValueSelectable(const std::string& text, const TDependencyCallback& deps) const override;
  void SetFilterValue(const std::string& value) override;
  std::string GetDefaultFilterExpression(const TDependencyCallback&) const override { return "true"; }
  TJSONObject WriteJSON(const TDependencyCallback& deps) override;
  void RevalidateEndUserState() override;
  TTableItem* GetEndUserState(const TDependencyCallback& deps) override;
  TTableItemSelectedValueIndexes* GetSelectedValueIndexes(const TDependencyCallback& deps) const override;

 protected:
  void InitializeImpl() override;

 private:
  friend class TEndUserStateCheckBox;

  TEndUserStateCheckBox* State(const TDependencyCallback& deps) const;
  bool CurrentTick(const TDependencyCallback& deps) const;

  mutable TCachedItemPointer<TSelectedValueIndexesDummy> FSelectedValueIndexes;
  mutable TCachedItemPointer<TEndUserStateCheckBox> FEndUserState;
};

}  // namespace DudizezAzevoz

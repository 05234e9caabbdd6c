#pragma once

#include "controls/UTableItemControl.h"

#include <string>
#include <vector>

namespace DudizezAzevoz {

class TEndUserStateButton;
class TTable;

// A push button of the viewer: clicking it runs the control's action. It selects nothing and never
// filters. Its companions are not cached: each call hands a new one to the table, which returns the
// one it holds already.
class TControlButton : public TControlFilter {
 public:
  // The default value has no result.
  explicit TControlButton(TTable* table = nullptr);

  // A button has no value to set; only a fault of the program asks (assertion "Not used").
  void SetSelectedValue(const std::string& text) override;
  std::vector<std::string> GetSelectedValueTexts(const TFormatSettings&, const TDependencyCallback&) const override {
    return {};
  }
  // Only the log line of the click: nothing is stored.
  void SetFilterValue(const std::string& value) override;
  std::string GetDefaultFilterExpression(const TDependencyCallback&) const override { return "true"; }
  TJSONObject WriteJSON(const TDependencyCallback& deps) override;
  TTableItem* GetEndUserState(const TDependencyCallback& deps) override;
  TTableItemSelectedValueIndexes* GetSelectedValueIndexes(const TDependencyCallback& deps) const override;

 protected:
  void InitializeImpl() override;
};

}  // namespace DudizezAzevoz

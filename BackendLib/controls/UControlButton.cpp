/*
 * Implements a push button, a control without a value: a click that arrives through SetFilterValue
 * leaves just a log line. Initialization, logging and companions are delegated to the helpers
 * shared with the other simple control kinds.
 */
#include "controls/UControlButton.h"

#include "UAssert.h"
#include "controls/UControlCompanions.h"
#include "controls/UEndUserStateControls.h"
#include "json/UJSONBuilder.h"
#include "tableitems/UTableItemEntry.h"

namespace DudizezAzevoz {

TControlButton::TControlButton(TTable* table) : TControlFilter(table, 0) {}

void TControlButton::InitializeImpl() {
  // Comes before the callback is registered, the order InitializeControlKind expects of its
  // callers.
  UpdateEnabled();
  InitializeControlKind(*this, RegisterDependencyCallback(), "UControlButton");
}

void TControlButton::SetSelectedValue(const std::string&) {
  lu::ReportAssertionFailure("false", "UControlButton", __LINE__, "Not used");
}

void TControlButton::SetFilterValue(const std::string& value) { LogSetFilterValue(*this, value); }

TJSONObject TControlButton::WriteJSON(const TDependencyCallback& deps) {
  TJSONObject json = TTableItemControl::WriteJSON(deps);
  json.Add("type", "button");
  return json;
}

TTableItem* TControlButton::GetEndUserState(const TDependencyCallback& deps) {
  // The null argument means that no pointer is cached, so this class has no cached references to
  // report for invalidation.
  return GetOrCreateEndUserState<TEndUserStateButton>(*this, nullptr, "ControlEndUserStateButton", deps);
}

TTableItemSelectedValueIndexes* TControlButton::GetSelectedValueIndexes(const TDependencyCallback& deps) const {
  return GetOrCreateSelectedValueIndexes<TSelectedValueIndexesDummy>(*this, nullptr, "ControlSelectedValuesButton",
                                                                     deps);
}

MODEL_TABLE_ITEM_ENTRY(TControlButton)

}  // namespace DudizezAzevoz

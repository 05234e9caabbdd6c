// What the web viewer reads of every control; the kinds append their own keys.
#include "controls/UTableItemControl.h"
#include "json/UJSONBuilder.h"
#include "model/UActionItem.h"
#include "model/UModelSession.h"
#include "model/UModelSettings.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

#include <algorithm>
#include <string>
#include <vector>

namespace DudizezAzevoz {

namespace {

// Whether the end user may remove the control: one of their own filters, or a selection filter.
bool CanRemove(TTableItemControl& control, const TDependencyCallback& deps) {
  IModelSession* context = control.Table() ? control.Table()->ModelSession() : nullptr;
  if (context == nullptr) return false;
  const TUID own = control.UID();
  const auto isOwn = [&](const TControlRef& ref) { return ref.UID == own; };
  if (std::ranges::any_of(context->UserFilterControls(), isOwn)) return true;
  return std::ranges::any_of(context->GetSelectionFilters(deps), isOwn);
}

// Whether the attached action opens a web site, so the viewer opens the address itself.
bool HasUrlAction(const TTableItemControl& control) {
  if (control.FExecuteAction.UID.empty() || control.Table() == nullptr || control.Table()->MultiDataSet == nullptr)
    return false;
  const IActionItem* action = control.Table()->MultiDataSet->GetActionItemByUID(control.FExecuteAction.UID);
  return action != nullptr && action->HasUrlAction();
}

}  // namespace

TJSONObject TTableItemControl::WriteJSON(const TDependencyCallback& deps) {
  IModelSettings* context = Table() ? Table()->ModelSettings() : nullptr;
  TJSONObject json;
  json.Add("itemid", UID());
  json.Add("isuser", FIsUserFilter);
  json.Add("isselection", FUserFilterKind == ufFiltered);
  json.Add("attrid", FAttributeName.UID.ToString());
  json.Add("datatype", static_cast<int32_t>(GetValuesDataType(deps).ToInt()));
  const TTableItem* attribute = TempAttributeFor == taUserFilter ? FindFilterAttribute() : nullptr;
  json.AddObject("label", ApplicationStringToJSON(attribute != nullptr ? attribute->DisplayName() : DisplayName()));
  json.Add("internalname", Name());
  json.Add("hint", FFilterComment);
  // The viewer greys nothing out: a disabled control is hidden instead (IsVisible).
  json.Add("enabled", true);
  json.Add("canremove", CanRemove(*this, deps));
  json.Add("hidename", FHideNameInViewer);
  if (!Initialized()) EnsureInitialized();
  json.Add("tsndsep", FComputedDisplaySettings.Format.ThousandSeparator);
  json.Add("canbechanged",
           TempAttributeFor != taNone && context != nullptr && context->UserFilterRangeSlidersEnabled());
  json.Add("hasurlaction", HasUrlAction(*this));
  return json;
}

}  // namespace DudizezAzevoz

// The viewer's filter request: a new value for one control of the open application.

#include "DateUtils.h"
#include "SysUtils.h"
#include "application/document/UApplication.h"
#include "controls/UFilterPeriod.h"
#include "controls/UFilterShowMultiple.h"
#include "controls/UPeriodArithmetic.h"
#include "controls/UTableItemControl.h"
#include "core/UCore.h"
#include "dashboards/UNavInfo.h"
#include "json/UJSONBuilder.h"
#include "lu/exception.h"
#include "model/UDependencyCallback.h"
#include "tables/UMultiDataSet.h"
#include "uid/UUID.h"
#include "weblive/UWebLive.h"

#include <string>

namespace DudizezAzevoz {

namespace {

TTableItemControl* ControlOf(TMultiDataSet& dataSet, const TUID& uid) {
  TTableItem* item = dataSet.GetAttributeByUIDNoCreate(uid);
  return item != nullptr ? item->AsControl() : nullptr;
}

// The telemetry of a filter's new value: the control, its kind and attribute, and its values when
// the control's settings let them be sent.
void ReportFilterChange(TTelemetry& telemetry, TTableItemControl* control) {
  if (control == nullptr) {
    telemetry.FilterChange();
    return;
  }
  TTelemetryFilterChange change{TelemetryItemOf(*control), control->TypeName(), std::nullopt, std::nullopt, std::nullopt};
  if (const TTableItem* attribute = control->FindFilterAttribute()) change.Attribute = TelemetryItemOf(*attribute);
  if (control->FSendTelemetryValues) change.Values = control->GetSelectedValueTextsFor(NoDependencyTracking);
  if (const auto* period = dynamic_cast<const TFilterPeriod*>(control)) {
    const TPeriodState state = period->CurrentState(NoDependencyTracking);
    const TPeriodArithmetic arithmetic = period->Arithmetic(NoDependencyTracking);
    change.Period = TTelemetryPeriodFilter{period->GetSelectedValueTextsFor(NoDependencyTracking),
                                           state.granularity,
                                           state.SelectedYear,
                                           state.SelectedSub,
                                           DateToStr(state.CustomBegin, StandardFormatSettings),
                                           DateToStr(state.CustomEnd, StandardFormatSettings),
                                           arithmetic.MinDate().Val(),
                                           arithmetic.MaxDate().Val()};
  }
  telemetry.FilterChange(change);
}

// The click on a control that runs an action reports the action, not a filter change.
void ReportActionClick(TTelemetry& telemetry, TApplication& application, const TTableItemControl& control) {
  const TTableItem* action = application.MultiDataSet().GetAttributeByUIDNoCreate(control.FExecuteAction.UID);
  const std::string uid = control.UID().ToString();
  telemetry.ActionClick(action != nullptr ? std::optional(TelemetryItemOf(*action)) : std::nullopt,
                        application.NavInfo().GetDashboardItemPath(control.UID(), " - ", false), uid);
}

}  // namespace

// "dofilter" names the control by its UID text, "value" is what the viewer sends for it (for a list
// filter the positions of the clicked values in the list it was last sent). The reply is the
// control's viewer description after the change; a selection filter's value goes to its filtered
// copy, so the reply describes the selection filter back at its default.
TWebResponse TWebLive::HandleDoFilter(TWebRequest& request) {
  if (DataSet == nullptr || DataSet->Application() == nullptr) throw lu::exception("No application open.");
  const std::string name = RequestParameter(request.Params, "dofilter");
  // "*filter*" names every control at once ("resetall"); the reply then describes none.
  if (name == "*filter*") {
    FCore->Telemetry.ResetFilters();
    DataSet->Application()->SetFilterValueByName(name, RequestParameter(request.Params, "value"));
    return TWebResponse(TJSONObject());
  }
  const TUID uid = TUID::FromString(name);
  // The positions refer to the list as the viewer was sent it, before this change; no dashboard
  // rendering has computed it within this request.
  auto* list = dynamic_cast<TFilterShowMultiple*>(ControlOf(*DataSet, uid));
  if (list != nullptr) list->UpdateValuesSet();
  // A button whose action opens a web site gives its address before the action runs.
  std::string address;
  DataSet->Application()->SetFilterValueByName(name, RequestParameter(request.Params, "value"), &address);
  TJSONObject reply;
  if (!address.empty()) {
    TJSONObject entry;
    entry.Add("category", "Exports").Add("task", "Open website").Add("url", address);
    FCore->WriteAuditLogEntry(std::move(entry));
    reply.Add("ActionOpenWebsite", address);
  }
  TTableItemControl* control = ControlOf(*DataSet, uid);
  if (control != nullptr) {
    control->EnsureInitialized();
    if (list != nullptr) list->UpdateValuesSet();
    reply.AddObject("filter", control->WriteJSON(NoDependencyTracking));
  }
  if (control != nullptr && !control->FExecuteAction.UID.empty())
    ReportActionClick(FCore->Telemetry, *DataSet->Application(), *control);
  else
    ReportFilterChange(FCore->Telemetry, control);
  return TWebResponse(std::move(reply));
}

}  // namespace DudizezAzevoz

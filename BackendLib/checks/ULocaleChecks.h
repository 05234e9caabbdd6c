#pragma once

// The data-independent checks of an application's configuration: its modules, the retired keys of its
// settings file, the locales its workspace declares, selectors used as filters, process graphs that
// allow selections without end-user filters, and end-user filters linked to others.

#include "json/UJSONBuilder.h"
#include "model/UApplicationIssue.h"
#include "model/UModelRoles.h"

#include <functional>
#include <string>

namespace DudizezAzevoz {

class IModelSettings;

class TDashboardItem;

// The modules, the retired settings keys and, in a workspace, the supported locales against the
// translation files of the resources folder. Without a core only the modules are checked.
void ScanLocaleIssues(const TModelRoles& application, const TApplicationIssueCallback& report);
// CheckSelectorAndInteractionSettings for every item of every dashboard.
void ScanSelectorsAndInteractionSettings(const TModelRoles& application, const TApplicationIssueCallback& report);
// The two checks of one dashboard item, reported at the given reference and path.
void CheckSelectorAndInteractionSettings(const TModelRoles& application, TDashboardItem& item, const TJSONObject& ref,
                                         const std::string& path, const TApplicationIssueCallback& report);
// Whether the application lists a module. The checks see the application only through its model
// roles, which do not tell; the application puts in the question. Unset, no module finding.
std::function<bool(const IModelSettings&)>& ApplicationHasModules();

// Every end-user filter control that other filters follow.
void ScanLinkedEndUserFilters(const TModelRoles& application, const TApplicationIssueCallback& report);

}  // namespace DudizezAzevoz

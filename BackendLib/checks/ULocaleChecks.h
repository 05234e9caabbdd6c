#pragma once

// The data-independent checks of an application's configuration: its modules, the retired keys of its
// settings file, the locales its workspace declares, selectors used as filters, process graphs that
// allow selections without end-user filters, and end-user filters linked to others.

#include "json/UJSONBuilder.h"
#include "model/UApplicationIssue.h"

#include <functional>
#include <string>

namespace DudizezAzevoz {

class IModelReader;
class IModelSession;
class IModelSettings;

class TDashboardItem;

// The modules, the retired settings keys and, in a workspace, the supported locales against the
// translation files of the resources folder. Without a core only the modules are checked.
void ScanLocaleIssues(IModelSession& session, IModelSettings& settings, const TApplicationIssueCallback& report);
// CheckSelectorAndInteractionSettings for every item of every dashboard.
void ScanSelectorsAndInteractionSettings(IModelReader& reader, IModelSession& session,
                                         const TApplicationIssueCallback& report);
// The two checks of one dashboard item, reported at the given reference and path.
void CheckSelectorAndInteractionSettings(IModelReader& reader, IModelSession& session, TDashboardItem& item,
                                         const TJSONObject& ref, const std::string& path,
                                         const TApplicationIssueCallback& report);
// Whether the application lists a module. The checks see the application only through its model
// roles, which do not tell; the application puts in the question. Unset, no module finding.
std::function<bool(const IModelSettings&)>& ApplicationHasModules();

// Every end-user filter control that other filters follow.
void ScanLinkedEndUserFilters(IModelReader& application, const TApplicationIssueCallback& report);

}  // namespace DudizezAzevoz

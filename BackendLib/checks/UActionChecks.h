#pragma once

// The test run of the actions that controls start when their value changes, on whatever the stage
// that changes state has set up; each failure becomes an issue and the run goes on.

#include "model/UApplicationIssue.h"
#include "uid/UUID.h"

#include <set>
#include <string>

namespace DudizezAzevoz {

class IModelReader;
class TDashboardItem;
class TRenderView;
struct TModelRoles;

// Every control action of every table, run on its own with the empty scope.
void ScanFilterActions(IModelReader& application, const TApplicationIssueCallback& report);

// The most overlay actions tried per dashboard item.
constexpr int MaxOverlayActionsPerItem = 100;

// Executes the first untried overlay action of the rendered view, at the first node where the overlay
// shows, and checks its hint; false when no untried overlay with an action is left. A failure is an
// issue, and the next overlay is tried in the same call.
bool CheckAndRemoveViewActions(const TModelRoles& application, TRenderView& render, const std::string& itemPath,
                               TDashboardItem& item, std::set<TUID>& tried, const TApplicationIssueCallback& report);

}  // namespace DudizezAzevoz

/*
 * Runs the actions behind filter controls and view overlays for real and turns their failures into
 * application issues. ScanFilterActions goes through the controls of the tables.
 * ScanExecuteActionsDashboardItems makes each dashboard item active, renders it and, for a view,
 * calls CheckAndRemoveViewActions until no overlay is left to test or a limit is reached. The
 * calls for one item share the set of overlays already tried, which is what moves the loop
 * forward. Executed actions can change the model and the rendered tree, so pointers are collected
 * before a walk.
 */
#include "checks/UActionChecks.h"

#include "SysUtils.h"
#include "UAssert.h"
#include "actions/UActionStep.h"
#include "actions/UTableItemAction.h"
#include "checks/UApplicationIssueScan.h"
#include "checks/UApplicationIssueScanStages.h"
#include "checks/UControlChecks.h"
#include "checks/UDashboardChecks.h"
#include "checks/UExpressionChecks.h"
#include "controls/UTableItemControl.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItem.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "json/UJSONBuilder.h"
#include "lu/on_leave.h"
#include "model/UDashboardItemOrSettings.h"
#include "model/UDashboardItemSettings.h"
#include "model/UDependencyCallback.h"
#include "model/UDisplaySettings.h"
#include "model/UModelReader.h"
#include "model/UModelRoles.h"
#include "model/UModelSettings.h"
#include "rendering/URenderDashboardItem.h"
#include "rendering/URenderView.h"
#include "service/UProfileTiming.h"
#include "service/UTimings.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "ukiv/UKiv.h"
#include "views/UOverlay.h"
#include "views/UTree.h"
#include "views/UTreeLevel.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace DudizezAzevoz {

namespace {

TJSONObject OverlayIssueRef(const TOverlay& overlay, const TDashboardItem& item) {
  TJSONObject ref;
  ref.Add("itemid", overlay.UID().ToString());
  ref.Add("dashboardItemId", item.UID().ToString());
  const TDashboard* dashboard = item.GetDashboard();
  // An item outside any dashboard gets an empty dashboard id instead of losing the field.
  ref.Add("dashboardid", dashboard != nullptr ? dashboard->UID().ToString() : std::string());
  return ref;
}

// The full display name of the level's item; without one "Records" for the innermost level, "None"
// for the others.
std::string TreeLevelName(IModelReader& application, const TTreeLevel& level, bool innermost) {
  const TTableItem* attribute = application.MultiDataSet().GetAttributeByUIDNoCreate(level.GetAttributeRef().UID);
  if (attribute != nullptr) return attribute->FullDisplayName();
  return innermost ? "Records" : "None";
}

// The dashboard goes first and then its item, the same order in which the scan activates them; an
// item without a dashboard sets only the item.
void MakeItemActive(IModelReader& application, TDashboardItem& item) {
  if (TDashboard* dashboard = item.GetDashboard()) NavInfoOf(application).FDashboards.SetActiveDashboard(dashboard);
  NavInfoOf(application).SetActiveDashboardItem(item.UID());
}

// The first node of the level on which the overlay shows; -1 when it shows on none.
int32_t FirstVisibleNode(TTree& tree, TTreeLevel& level, TOverlay& overlay) {
  // Without an expression the overlay shows everywhere, so node 0 will do. The caller has already
  // made sure that the level has at least one node.
  if (overlay.VisibilityExpression.IsEmpty()) return 0;
  // The expression object is made on demand. If there is still none afterwards, the overlay counts
  // as visible on node 0; otherwise nodes giving false, false, true return 2.
  if (overlay.VisibilityExpressionObj == nullptr) tree.CreateOverlayExpressions(&overlay);
  if (overlay.VisibilityExpressionObj == nullptr) return 0;
  // A visibility that fails to evaluate ends the scan.
  for (int32_t node = 0; node < level.LevelNodesCount; ++node)
    if (overlay.VisibilityExpressionObj->EvaluateAsBoolean(TTreeMapNodeConst{node, &level}, &NoDependencyTracking))
      return node;
  return -1;
}

std::unique_ptr<TDashboardItemSettings> CopyOfSettings(const TDashboardItem& item) {
  const TDashboardItemSettings* settings = item.GetSettingsConst();
  if (settings == nullptr) return nullptr;
  // The derived type has to be tested first: copying such settings as the base type would slice
  // off the part about previous periods.
  if (const auto* previous = dynamic_cast<const TDashboardItemSettingsWithPreviousPeriods*>(settings))
    return std::make_unique<TDashboardItemSettingsWithPreviousPeriods>(*previous);
  return std::make_unique<TDashboardItemSettings>(*settings);
}

}  // namespace

void ScanFilterActions(IModelReader& application, const TApplicationIssueCallback& report) {
  TMultiDataSet& dataSet = application.MultiDataSet();
  for (TTable* table : dataSet.GetTables()) {
    for (TTableItem* item : table->GetAttributes()) {
      const TTableItemControl* control = item->AsControl();
      // Only an attribute that is a control and names an action has something to run here.
      if (control == nullptr || control->FExecuteAction.UID.empty()) continue;
      // Shared by both failures below. The issue points at the control and, as the alternative, at
      // its action with the failing step; an action that could not be converted has run no step
      // and passes an empty id.
      const auto reportError = [&](const std::string& message, const TUID& step) {
        TApplicationIssue issue;
        issue.ItemRef.Add("itemid", control->UID().ToString());
        issue.ItemRef.Add("itemtype", "attribute");
        issue.AlternateRef.Add("itemid", control->FExecuteAction.UID.ToString());
        issue.AlternateRef.Add("itemtype", "attribute");
        issue.AlternateRef.Add("subaction", step.ToString());
        issue.ItemPath = table->Name() + "." + control->ListName();
        issue.Message = "Filter action error: " + message;
        issue.Type = pmActionError;
        report(issue);
      };
      TTableItemAction* action = nullptr;
      // Kept instead of letting it end the scan: an action that the control's table
      // cannot carry over is the designer's set-up, not a software bug, and a scan ended on it would
      // report a bug and check nothing after it (a plainly wrong result). It is the control's issue.
      try {
        action = dataSet.GetActionByUID(control->FExecuteAction.UID);
      } catch (const convert_action_error& error) {
        reportError(error.what(), TUID());
        continue;
      }
      // A reference to nothing is the reference sweep's finding.
      if (action == nullptr) continue;
      // A filter control is not tied to a view node, so element, level and node keep their
      // defaults, unlike the scope of an overlay's action.
      TActionAndScope scope;
      scope.Action = action;
      TActionExecutionContext context;
      context.IssueCallback = report;
      // The item the control names, not its action: a join item takes the actions its steps name into
      // its own table, as when the control runs it for an end user.
      context.ActionItem = dataSet.GetAttributeByUIDNoCreate(control->FExecuteAction.UID);
      try {
        action->ExecuteOrThrow(scope, context);
      } catch (const ActionExecuteError& error) {
        // Only execution errors become issues and let the scan go on with the next attribute; an
        // exception of another type leaves the function.
        reportError(error.what(), error.StepUID);
      }
    }
  }
}

// Returns true after one overlay action has run through and the view has been rendered again,
// false when the walk finds no further one. The caller repeats the call with the same tried set,
// and every call collects the levels anew from the current tree.
bool CheckAndRemoveViewActions(const TModelRoles& roles, TRenderView& render, const std::string& itemPath,
                               TDashboardItem& item, std::set<TUID>& tried, const TApplicationIssueCallback& report) {
  TProfileTiming profile("CheckAndRemoveViewActions", "Start", ptcDetailScanForApplicationIssues, item.UID());
  IModelReader& application = roles;
  const TFormatSettings& formats = static_cast<IModelSettings&>(roles).ApplicationDisplaySettings().Format;
  // Kept as a plain pointer so that it can be compared with the renderer's tree after the action
  // has run.
  TTree* tree = render.Tree.get();
  if (tree == nullptr) return false;
  // Levels copied first: an executed action may render the view again.
  std::vector<TTreeLevel*> levels;
  for (const auto& level : tree->TreeLevels) levels.push_back(level.get());
  for (size_t l = 0; l < levels.size(); ++l) {
    TTreeLevel& level = *levels[l];
    TProfileTiming levelTiming("CheckAndRemoveViewActions level", "Start", ptcDetailScanForApplicationIssues,
                               level.UID());
    // For item path "Sales.Chart", an innermost level without an item and an unnamed second
    // overlay, the issue path becomes "Sales.Chart.Records.Overlay(2)".
    const std::string levelPath = itemPath + "." + TreeLevelName(application, level, l + 1 == levels.size());
    for (size_t f = 0; f < level.Overlays.size(); ++f) {
      ThrowIfScanCanceled();
      TOverlay& overlay = *level.Overlays[f];
      if (tried.count(overlay.UID()) != 0) continue;
      TProfileTiming overlayTiming("CheckAndRemoveViewActions overlay", overlay.Name, ptcDetailScanForApplicationIssues,
                                   overlay.UID());
      const std::string path =
          levelPath + "." + (overlay.Name.empty() ? "Overlay(" + std::to_string(f + 1) + ")" : overlay.Name);
      // Such an overlay has no node or no action to test. It is not entered in the tried set, so a
      // later call looks again, when another action may have given the level nodes.
      if (level.LevelNodesCount < 1 || overlay.Visibility == vbSelect || overlay.Visibility == vbNone ||
          overlay.OnClickActionList.UID.empty())
        continue;
      const TJSONObject ref = OverlayIssueRef(overlay, item);
      TTableItemAction* action = nullptr;
      // Kept, as for the controls' actions: an action that cannot be carried over is the overlay's issue,
      // not a software bug that ends the scan. Like an action not found, it never enters the tried set.
      try {
        action = application.MultiDataSet().GetActionByUID(overlay.OnClickActionList.UID);
      } catch (const convert_action_error& error) {
        ReportIssue(report, ref, path, std::string("Overlay action error: ") + error.what(), pmActionError);
        continue;
      }
      if (action == nullptr) {
        ReportIssue(report, ref, path, "Overlay action not found.", pmActionError);
        continue;
      }
      // Actions that exist only as temporary attributes are passed over without an issue.
      if (action->TempAttributeFor != taNone) continue;
      const std::string actionId = action->UID().ToString();
      Timings().Lap("Action", "CheckAndRemoveViewActions", "start test action", actionId);
      // The object must keep its name until the end of the pass: its destructor writes the closing
      // lap on every way out, be it continue, return or an exception. A discarded temporary would
      // write it at once.
      const auto ended =
          lu::on_leave([&] { Timings().Lap("Action", "CheckAndRemoveViewActions", "end test action", actionId); });
      const int32_t node = FirstVisibleNode(*tree, level, overlay);
      // Visible on no node now, but left out of the tried set, since an action run later may
      // change the data and make the overlay show.
      if (node < 0) {
        MakeItemActive(application, item);
        continue;
      }
      // Entered before the action runs, so one that fails is not run again by the next call. Every
      // call that returns true has therefore added at least one id.
      tried.insert(overlay.UID());
      // Must be taken before the action runs, as the action may change the item's settings.
      const std::unique_ptr<TDashboardItemSettings> settings = CopyOfSettings(item);
      try {
        // Describes a click on the chosen node of this level in this item.
        TActionAndScope scope;
        scope.Action = action;
        scope.Element = &item;
        scope.Level = &level;
        scope.NodeIndex = node;
        TActionExecutionContext context;
        context.IssueCallback = report;
        context.Overlay = &overlay;
        context.ActionItem = application.MultiDataSet().GetAttributeByUIDNoCreate(overlay.OnClickActionList.UID);
        action->ExecuteOrThrow(scope, context);
        // The action may have rendered the view anew: the chosen node is looked at in the tree as it is now.
        TTree* now = render.Tree.get();
        // The pointers are compared first, because the level belongs to the old tree and must not
        // be read once that has been replaced. Node 3 of a level that now has 3 nodes fails as
        // well, and the hint is then checked without a node.
        const bool sameTree = now == tree && node < level.LevelNodesCount;
        // The renderer's current table takes precedence; the item's own table serves only when the
        // renderer has none.
        TTable* table = render.FCurrentTable != nullptr ? render.FCurrentTable : item.GetTable();
        CheckExpression(action->HintExpression, nullptr,
                        sameTree ? TTreeMapNodeConst{node, &level} : TTreeMapNodeConst{0, nullptr}, table,
                        &application.MultiDataSet(), TDashboardItemOrSettings::ForItem(&item), &formats,
                        "Action Hint Expression: ", path, ref, NoDependencyTracking, report, nullptr, true, true);
      } catch (const ActionExecuteError& error) {
        TApplicationIssue issue;
        issue.ItemRef = ref;
        // The ids come from the error and not from the overlay, so the issue names the action and
        // step that the error reports.
        issue.AlternateRef.Add("itemid", error.ActionUID.ToString());
        issue.AlternateRef.Add("itemtype", "attribute");
        issue.AlternateRef.Add("subaction", error.StepUID.ToString());
        issue.ItemPath = path;
        issue.Message = std::string("Overlay action error: ") + error.what();
        issue.Type = pmActionError;
        report(issue);
        // The failed action may have made another item active, so this one is made active again
        // before the next overlay is tried.
        MakeItemActive(application, item);
        continue;
      }
      // The item's settings object is fetched afresh instead of being remembered from before the
      // action, and the saved values are assigned into it. An item that had no settings is left as
      // it is.
      if (settings != nullptr)
        if (TDashboardItemSettings* current = item.GetSettings()) current->Assign(*settings);
      // Renders with the restored settings, so the next call starts from a tree that matches them.
      // The function returns right away because the levels collected above may belong to the tree
      // before this one.
      render.RenderView(1000, 1000, false, 0, 0);
      return true;
    }
  }
  return false;
}

void ScanExecuteActionsDashboardItems(const TModelRoles& application, const TApplicationIssueCallback& report) {
  TProfileTiming profile("ScanExecuteActionsDashboardItems", "Start", ptcDetailScanForApplicationIssues, TUID());
  TNavInfo& navigation = NavInfoOf(*application.Reader);
  // Dashboards, and below the items of each, are collected before the loops: an executed action
  // that changes the container would otherwise invalidate the iterator.
  std::vector<TDashboard*> dashboards;
  for (const auto& dashboard : navigation.FDashboards) dashboards.push_back(dashboard.get());
  TModelRoles context = application;
  for (TDashboard* dashboard : dashboards) {
    TProfileTiming dashboardTiming("ScanExecuteActionsDashboard", dashboard->InternalName,
                                   ptcDetailScanForApplicationIssues, dashboard->UID());
    navigation.FDashboards.SetActiveDashboard(dashboard);
    std::vector<TDashboardItem*> items;
    for (const auto& item : dashboard->Dashels) items.push_back(item.get());
    for (TDashboardItem* item : items) {
      TProfileTiming timing("ScanExecuteActionsDashboardItem", item->Name, ptcDetailScanForApplicationIssues,
                            item->UID());
      ThrowIfScanCanceled();
      const std::string itemPath = DashboardItemIssuePath(*item, application);
      timing.Next("Set active item");
      // The item is active before its renderer is created, so rendering and the actions that
      // follow find it as the current one.
      navigation.SetActiveDashboardItem(item->UID());
      timing.Next("Create renderer");
      TRenderDashboardItem* render = CreateRenderDashboardItem(context.Reader, item);
      // An item may have no renderer and is then passed over, except a view, for which the
      // assertion below fails.
      if (render != nullptr) {
        timing.Next("Build render JSON");
        TJSONObject rendered;
        render->Render(rendered, item);
      }
      auto* viewItem = dynamic_cast<TDashboardItemView*>(item);
      // Other items are done once they have been rendered; levels and overlays are looked at only
      // for views.
      if (viewItem == nullptr) continue;
      timing.Next("Render view");
      auto* renderView = dynamic_cast<TRenderView*>(render);
      LU_ASSERT_MSG(renderView != nullptr, "invalid cast: wrong type or null");
      renderView->RenderView(1000, 1000, false, 0, 0);
      timing.Next("Process overlays");
      // Evaluated once before and once after the actions. With levels A and B before and A, B and
      // C afterwards, only C gets the level check.
      const auto levelUIDs = [&] {
        std::set<TUID> uids;
        for (const TViewLevel* level : viewItem->FView->GetLevels()) uids.insert(level->UID());
        return uids;
      };
      const std::set<TUID> before = levelUIDs();
      std::set<TUID> tried;
      // Three overlays whose actions all succeed take three calls that return true and a fourth
      // that returns false. The limit matters when actions keep adding overlays, whose new ids are
      // not in the tried set.
      for (int run = 0; run < MaxOverlayActionsPerItem; ++run)
        if (!CheckAndRemoveViewActions(application, *renderView, itemPath, *item, tried, report)) break;
      // Levels that the executed actions added get the level check, without marking.
      for (const TUID& uid : levelUIDs())
        if (before.count(uid) == 0)
          if (TViewLevel* level = viewItem->FView->FindLevel(uid))
            CheckViewLevel(*application.Reader, *level, *item, itemPath, *renderView, report, nullptr);
    }
  }
}

}  // namespace DudizezAzevoz

#include "checks/UApplicationIssueScan.h"

#include "UAssert.h"
#include "UFileStreams.h"
#include "actions/UTableItemAction.h"
#include "checks/UApplicationIssueScanStages.h"
#include "checks/UUsedExpressionManager.h"
#include "core/UCore.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItem.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "data/UTableDatasource.h"
#include "data/UTableSystem.h"
#include "database/USQLiteDatabase.h"
#include "log/ULogging.h"
#include "lu/on_leave.h"
#include "model/ULoadSaveContext.h"
#include "model/UModelEditor.h"
#include "model/UModelReader.h"
#include "model/UModelRoles.h"
#include "model/UModelSession.h"
#include "model/UModelSettings.h"
#include "service/UProfileTiming.h"
#include "service/UProgressIndicator.h"
#include "service/UTimings.h"
#include "storage/UDirectory.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "views/UOverlay.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

namespace {

// Runs the body, then the restore. While an exception of the body unwinds, the restore must not
// replace it: what the restore throws then is dropped from the scan's result. It still goes to the
// log: a state not given back means that later edits may go to the wrong place.
template <typename Body, typename Restore>
void Guarded(Body&& body, Restore&& restore) {
  try {
    body();
  } catch (...) {
    try {
      restore();
    } catch (const std::exception& e) {
      Log(std::string("Log: Restoring after a failed scan: ") + e.what());
    }
    throw;
  }
  restore();
}

// Sets the variable for the body and gives the former value back; finding another value than the
// one set means some check changed it behind the scan's back.
template <typename T, typename Body>
void WithValue(T& variable, T newValue, Body&& body) {
  const T former = variable;
  variable = newValue;
  Guarded(body, [&] {
    const bool kept = variable == newValue;
    variable = former;
    LU_ASSERT_REPORT(kept, "*Variable == NewValue", __LINE__, "");
  });
}

// The same for a switch of the model that is set through an exchange: it takes the new value and
// gives back the one before.
template <typename T, typename Exchange, typename Body>
void WithExchanged(Exchange&& exchange, T newValue, Body&& body) {
  const T former = exchange(newValue);
  Guarded(body, [&] {
    const bool kept = exchange(former) == newValue;
    LU_ASSERT_REPORT(kept, "*Variable == NewValue", __LINE__, "");
  });
}

auto ExternalDataLoadingOf(IModelEditor& application) {
  return
      [&application](TExternalDataLoadStrategy strategy) { return application.ExchangeExternalDataLoading(strategy); };
}

void ThrowIfCanceled() {
  if (IsCancelRequested()) throw QueryCanceledException();
}

// The dashboard state is pushed for the body and the pushed state restored afterwards: the position
// it was pushed at, not the history's current one, which a go-to-dashboard step of the body may have
// moved on, so that restoring the current one would keep the state an action left (wrong data).
template <typename Body>
void WithUndoSnapshot(IModelEditor& application, Body&& body) {
  const int32_t position = application.AddBackForwardState();
  Guarded(body, [&] {
    if (!application.RestoreBackForwardState(position)) throw std::runtime_error("Object is nullptr");
  });
}

void PreloadScanData(TCore* core, IModelReader& application) {
  TSQLiteDatabase* database = core ? &core->AuthenticationDatabase : nullptr;
  if (database) LU_ASSERT_REPORT(!database->isActive(), "!core->MainDatabase.isActive()", __LINE__, "");
  const auto load = [&] {
    for (TTable* table : application.MultiDataSet().GetTables())
      if (dynamic_cast<TTableDatasourceCommon*>(table)) table->Initialize();
  };
  if (!database) return load();
  WithValue(database->FMayOpenWriteConnection, false, load);
  if (database->isActive()) database->CloseKeptOpen();
}

void ScanDataIndependentIssues(const TModelRoles& application, TCore* core, const TApplicationIssueCallback& report) {
  const TIssueScanChecks& checks = IssueScanChecks();
  checks.LocaleIssues(*application.Session, *application.Settings, report);
  checks.SelectorsAndInteractionSettings(*application.Reader, *application.Session, report);
  checks.AllExpressionsSimple(*application.Reader, report);
  checks.BrokenReferences(*application.Reader, *application.Settings, report);
  checks.LinkedEndUserFilters(*application.Reader, report);
  if (core) core->ScanSettingFilesForApplicationIssues(report);
  for (TTable* table : application.Reader->MultiDataSet().GetTables()) {
    ThrowIfCanceled();
    table->WarningsJson(report);
  }
  CheckAuditLogNotReadable(report);
}

void ScanImmutableDataDependentIssues(const TModelRoles& application, THTMLwrite* writer,
                                      const TApplicationIssueCallback& report) {
  TProfileTiming profile("ScanForImmutableDataDependentApplicationIssues", "usedExpressions",
                         ptcDetailScanForApplicationIssues, TUID());
  const TIssueScanChecks& checks = IssueScanChecks();
  const TApplicationIssueCallback dropped = [](const TApplicationIssue&) {};
  TUsedExpressionManager manager(application, checks.ReportUnscannedExpressions ? report : dropped);
  bool completed = false;
  Guarded(
      [&] {
        // No other check looks at the application's own sort expression.
        profile.Next("ScanUnscannedExpressions");
        manager.MarkScanned(application.Settings->ApplicationDisplaySettings().SortExpressionValue);
        profile.Next("ScanNavInfoGroups");
        checks.NavInfoGroups(*application.Reader, report, manager);
        profile.Next("ScanDashboards");
        checks.Dashboards(application, writer, report, manager);
        profile.Next("ScanTables");
        checks.Tables(application, report, manager);
        profile.Next("ScanFilters");
        checks.Filters(*application.Reader, *application.Editor, report);
        completed = true;
      },
      // A stage that ends by an exception reports nothing unscanned: the restore runs inside the
      // handler, where no exception counts as uncaught, and the manager would not see the failure.
      [&] {
        if (completed) manager.ReportUnchecked();
      });
}

// The stage that executes actions: the main database is copied and the copy takes its place, so that
// nothing the actions write reaches the real file.
void ScanMutableStage(const TModelRoles& application, TCore* core, const TApplicationIssueCallback& report,
                      TProfileTiming& profile) {
  profile.Next("Preloading data");
  PreloadScanData(core, application);
  const auto scan = [&] {
    WithExchanged(ExternalDataLoadingOf(application), TExternalDataLoadStrategy(edlsSkip), [&] {
      profile.Next("Undo snapshot");
      WithUndoSnapshot(application, [&] {
        profile.Next("Scan for mutable data-dependent application issues");
        // What the test-run actions queue for the browser is never sent: they run as a request of
        // their own, whose state ends with the stage.
        TRequestState testRun;
        const TRunningRequestScope running(application, testRun);
        IssueScanChecks().FilterActions(*application.Reader, report);
        IssueScanChecks().ExecuteActionsDashboardItems(application, report);
      });
      // After the dashboard state is back: restoring it may read these tables, and de-initialised
      // before it they would be read again from the copy that still holds the test run's writes,
      // leaving them with wrong data.
      for (TTable* table : application.Reader->MultiDataSet().GetTables()) {
        auto* system = dynamic_cast<TTableAuthenticationDatabase*>(table);
        if (system && system->FLiveData) table->DeInitialize(doInvalidateCache, "Open app, load live data");
      }
    });
  };
  if (!core) return scan();
  TSQLiteDatabase& database = core->AuthenticationDatabase;
  profile.Next("Temporary database");
  LU_ASSERT_REPORT(!database.isActive(), "!core->MainDatabase.isActive()", __LINE__, "");
  TTempDir folder("errors-warnings-scan");
  const std::string copyPath = folder.CreatePath() + "LUTMPDatabase.db";
  if (!database.ExportToFile(copyPath)) {
    // No main file yet: the copy starts empty as well.
    TSaveFileStream copy(copyPath);
    copy.Commit();
  }
  const std::string mainPath = database.Path();
  database.SetPath(copyPath);
  Guarded(scan, [&] {
    if (database.isActive()) {
      database.RollbackKeptOpen();
      if (database.isActive()) database.CloseKeptOpen();
    }
    LU_ASSERT_REPORT(!database.isActive(), "!core->MainDatabase.isActive()", __LINE__, "");
    database.SetPath(mainPath);
  });
}

}  // namespace

void ScanIssueStages(TIssueScanStages stages, const TModelRoles& application, TCore* core, THTMLwrite* writer,
                     const TApplicationIssueCallback& report) {
  TProfileTiming profile("Scan for application issues", "Main", ptcDetailScanForApplicationIssues, TUID());
  Timings().Lap("Project", "Scan", "Start Scanning", "");
  const auto endMark = lu::on_leave([] { Timings().Lap("Project", "Scan", "End Scanning", ""); });
  TSQLiteDatabase* database = core ? &core->AuthenticationDatabase : nullptr;
  bool noTransactions = false;
  bool& mayOpenTransaction = database ? database->MayOpenTransaction : noTransactions;
  if (stages.Contains(issDataIndependent) || stages.Contains(issOpportunisticTableItemInitializationErrors)) {
    profile.Next("Block database transactions");
    WithExchanged([&](bool opened) { return application.Editor->ExchangeDocumentOpened(opened); }, false,
                  [&] {
                    WithValue(mayOpenTransaction, false, [&] {
                      if (stages.Contains(issDataIndependent)) {
                        profile.Next("Scan for data independent application issues");
                        ScanDataIndependentIssues(application, core, report);
                      }
                      if (stages.Contains(issOpportunisticTableItemInitializationErrors)) {
                        profile.Next("Scan for table initialization errors");
                        IssueScanChecks().TableInitializationErrors(*application.Reader, report, false);
                        profile.Next("Scan for table item initialization errors");
                        IssueScanChecks().TableItemInitializationErrors(*application.Reader, report, false);
                      }
                    });
                  });
  }
  profile.Next("Main");
  if (stages.Contains(issImmutableDataDependent) || stages.Contains(issAllTableItemInitializationErrors)) {
    profile.Next("Preloading data");
    PreloadScanData(core, application);
    profile.Next("Block database transactions");
    WithExchanged(ExternalDataLoadingOf(application), TExternalDataLoadStrategy(edlsDisallow), [&] {
      WithValue(mayOpenTransaction, false, [&] {
        profile.Next("Undo snapshot");
        WithUndoSnapshot(application, [&] {
          if (stages.Contains(issImmutableDataDependent)) {
            profile.Next("Scan for immutable data-dependent application issues");
            ScanImmutableDataDependentIssues(application, writer, report);
            // The immutable checks run no action, so none of them may queue browser commands.
            const TRequestState* request = application.Session->RunningRequest();
            LU_ASSERT_REPORT(request == nullptr || request->PendingClientCommands.empty(),
                             "application->ActionCode.empty()", __LINE__, "");
          }
          if (stages.Contains(issAllTableItemInitializationErrors)) {
            profile.Next("Scan for table initialization errors");
            IssueScanChecks().TableInitializationErrors(*application.Reader, report, true);
            profile.Next("Scan for table item initialization errors");
            IssueScanChecks().TableItemInitializationErrors(*application.Reader, report, true);
          }
        });
      });
    });
  }
  profile.Next("Main");
  if (stages.Contains(issMutableDataDependent)) ScanMutableStage(application, core, report, profile);
  ThrowIfCanceled();
}

namespace {

bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

std::optional<TApplicationIssue> IssueOfLogLine(const std::string& line) {
  TApplicationIssue issue;
  if (StartsWith(line, "Error: ")) {
    issue.Message = line.substr(7);
    issue.Type = pmGenericError;
  } else if (StartsWith(line, "Exception: ")) {
    issue.Message = line.substr(11);
    issue.Type = pmGenericError;
  } else if (StartsWith(line, "Warning: ")) {
    issue.Message = line.substr(9);
    issue.Type = pmGenericWarning;
  } else if (StartsWith(line, "Info: ") || StartsWith(line, "Log: ")) {
    return std::nullopt;
  } else {
    const std::string text = StartsWith(line, "Internal error: ") ? line.substr(16) : line;
    issue.Message = SoftwareBugMessage(text);
    issue.Type = pmSoftwareBug;
  }
  return issue;
}

std::string SoftwareBugMessage(const std::string& text) { return "Internal error: " + text + " " + lu::BugReportHint(); }

void RunApplicationIssueScan(TIssueScanStages stages, const TModelRoles& application, TCore* core, THTMLwrite* writer,
                             const TApplicationIssueCallback& report) {
  std::vector<std::string> before = TakeCollectedLogMessages();
  std::string failure;
  bool canceled = false;
  try {
    ScanIssueStages(stages, application, core, writer, report);
  } catch (const QueryCanceledException& e) {
    canceled = true;
    Log(std::string("Internal error: ") + e.what());
  } catch (const std::exception& e) {
    failure = e.what();
    Log("Internal error: " + failure);
  }
  std::vector<std::string> during = TakeCollectedLogMessages();
  PrependCollectedLogMessages(std::move(before));
  for (const std::string& line : during)
    if (std::optional<TApplicationIssue> issue = IssueOfLogLine(line)) report(*issue);
  // A failed scan must not look like a clean one: the designer sees what ended it. Kept beside the
  // "Internal error: " line, which the log does not collect: without this issue a scan that broke
  // off would look clean (a failure reported as success).
  if (!canceled && !failure.empty()) {
    TApplicationIssue issue;
    issue.Message = SoftwareBugMessage(failure);
    issue.Type = pmSoftwareBug;
    report(issue);
  }
}

IssueLocation BuildIssueLocation(IModelReader& application, const std::string& xmlTag,
                                 const TLoadSaveContext& context) {
  IssueLocation location;
  TTableItem* item = nullptr;
  TDashboardItem* dashboardItem = nullptr;
  TViewLevel* level = nullptr;
  for (const auto& [kind, id] : context.ObjectPath) {
    TUID uid;
    TUID::TryFromString(id, uid);
    if (kind == "table") {
      if (TTable* table = application.MultiDataSet().Tables.Find(uid)) location.Path = table->Name();
    } else if (kind == "attribute") {
      item = application.MultiDataSet().GetAttributeByUIDNoCreate(uid);
      if (item) location.Path += "." + item->ListName();
      location.Ref.Add("itemid", id);
      location.Ref.Add("itemtype", "attribute");
    } else if (kind == "dashboard") {
      if (TDashboard* dashboard = NavInfoOf(application).FindDashboard(uid)) {
        location.Path = dashboard->InternalName;
        location.Ref.Add("dashboardid", dashboard->UID().ToString());
      }
    } else if (kind == "dashel") {
      if (TDashboardItem* found = NavInfoOf(application).FindDashboardItem(uid)) {
        dashboardItem = found;
        location.Path += "." + found->Name;
        location.Ref.Add("dashboardItemId", found->UID().ToString());
      }
    } else if (kind == "level") {
      auto* viewItem = dynamic_cast<TDashboardItemView*>(dashboardItem);
      if (!viewItem) continue;
      const std::vector<TViewLevel*> levels = viewItem->FView->GetLevels();
      level = nullptr;
      size_t position = 0;
      for (size_t i = 0; i < levels.size(); ++i)
        if (levels[i]->UID() == uid) level = levels[i], position = i;
      if (!level) {
        char* end = nullptr;
        const long index = std::strtol(id.c_str(), &end, 10);
        if (!id.empty() && *end == '\0' && index >= 0 && static_cast<size_t>(index) < levels.size()) {
          position = static_cast<size_t>(index);
          level = levels[position];
        }
      }
      if (!level) continue;
      const TTableItem* levelItem = application.MultiDataSet().GetAttributeByUIDNoCreate(level->GUIAttribute.UID);
      std::string name = levelItem ? levelItem->FullDisplayName() : std::string();
      if (name.empty()) name = position + 1 == levels.size() ? "Records" : "None";
      location.Path += "." + name;
    } else if (kind == "subaction") {
      if (const auto* action = dynamic_cast<const TTableItemAction*>(item)) {
        int64_t position = -1;
        const auto& steps = action->ActionSteps();
        for (size_t i = 0; i < steps.size(); ++i)
          if (steps[i]->UID() == uid) position = static_cast<int64_t>(i);
        location.Path += ".subaction " + std::to_string(position);
        location.Ref.Add("subaction", id);
      }
    } else if (kind == "overlay") {
      if (!level) continue;
      TOverlay* overlay = level->Overlays.Find(uid);
      if (!overlay) {
        char* end = nullptr;
        const long index = std::strtol(id.c_str(), &end, 10);
        if (!id.empty() && *end == '\0' && index >= 1 && static_cast<size_t>(index) <= level->Overlays.size())
          overlay = level->Overlays[static_cast<size_t>(index - 1)];
      }
      if (!overlay) continue;
      location.Path += "." + (overlay->Name.empty() ? "Overlay(" + id + ")" : overlay->Name);
      location.Ref.Add("itemid", overlay->UID().ToString());
      location.Ref.Add("itemtype", xmlTag);
    }
  }
  if (location.Ref.IsEmpty())
    location.Suffix = " Error located at: " + context.LocationText(xmlTag);
  else
    location.Ref.Add("xmltag", xmlTag);
  return location;
}

TApplicationIssueCallback FixXMLTags(const std::string& xmlTag, TApplicationIssueCallback report) {
  return [xmlTag, report = std::move(report)](const TApplicationIssue& issue) {
    TApplicationIssue copy = issue;
    copy.ItemRef.Add("xmltag", xmlTag);
    report(copy);
  };
}

TJSONObject DashboardItemIssueRef(const TDashboardItem& item) {
  TJSONObject ref;
  ref.Add("itemid", item.UID().ToString());
  ref.Add("dashboardItemId", item.UID().ToString());
  const TDashboard* dashboard = item.GetDashboard();
  ref.Add("dashboardid", dashboard ? dashboard->UID().ToString() : std::string());
  return ref;
}

std::string DashboardItemIssuePath(const TDashboardItem& item, IModelReader& application) {
  return item.Name + "/" + NavInfoOf(application).GetDashboardItemPath(item.UID(), "/", false);
}

void CheckAuditLogNotReadable(const TApplicationIssueCallback& report) {
  // The file exists once the writer has opened it; records still queued may be about to make it.
  WaitForQueuedLogEntries();
  const std::string file = AuditLogFileName();
  struct stat status {};
  if (file.empty() || stat(file.c_str(), &status) != 0) return;
  // This process can always open its own file for reading; what matters is whether other users
  // of the server can.
  if ((status.st_mode & S_IROTH) == 0) return;
  TApplicationIssue issue;
  issue.Message = "Files in the audit-log folder are readable. Check the permissions on the audit-log folder.";
  issue.Type = pmGenericWarning;
  report(issue);
}

}  // namespace DudizezAzevoz

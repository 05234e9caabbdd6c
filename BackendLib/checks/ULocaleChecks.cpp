/*
 * Checks configuration that can be judged without table data and hands each finding to the
 * caller's callback as soon as it is made. ScanLocaleIssues reads the settings texts of the
 * session's core and, in workspace mode, goes on to compare the declared locales with files on
 * disk. ScanSelectorsAndInteractionSettings walks the dashboards and leaves the judging of an item
 * to CheckSelectorAndInteractionSettings, which can also be called alone with a reference and path
 * of the caller's choice. ScanLinkedEndUserFilters walks the tables instead. The query behind
 * ApplicationHasModules is shared state and has to be set before ScanLocaleIssues runs for the
 * module finding to appear.
 */
#include "checks/ULocaleChecks.h"

#include "SysUtils.h"
#include "checks/UApplicationIssueScan.h"
#include "controls/UControlSelector.h"
#include "controls/UTableItemControl.h"
#include "core/UCore.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItem.h"
#include "dashboards/UDashboardItemProcessGraph.h"
#include "dashboards/UNavInfo.h"
#include "json/UJSONRoutines.h"
#include "model/UModelReader.h"
#include "model/UModelSession.h"
#include "processmining/settings/UProcessGraphSettings.h"
#include "service/UProgressIndicator.h"
#include "storage/streams/UFileToString.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "translation/USoftwareLocales.h"

#include <algorithm>

namespace DudizezAzevoz {

namespace {

const std::string SettingsFile = "ApplicationSettings.json";
const std::string Quote = "\"";

// The reference is taken by value, so a caller can move in one it built for this finding or pass a
// copy of one it still needs. Findings about the settings file leave it empty, as there is no item
// to point at.
void Report(const TApplicationIssueCallback& report, TApplicationIssueType type, const std::string& path,
            const std::string& message, TJSONObject ref = {}) {
  TApplicationIssue issue;
  issue.ItemRef = std::move(ref);
  issue.ItemPath = path;
  issue.Message = message;
  issue.Type = type;
  report(issue);
}

// Whether the template repeats every English text of the program as it is; its own extra keys do not
// matter.
bool TemplateIsCurrent(const std::string& templateFile) {
  // Through the stream: a template that cannot be read fails the check instead of passing as empty.
  const TStringMap current = ParseJSONToStringMap(FileToBytes(templateFile));
  // One missing key or one differing text is enough to call the template outdated. Adding or
  // rewording a built-in English text therefore makes templates generated before that outdated.
  for (const auto& [key, text] : BuiltInEnglishTexts()) {
    const auto found = current.find(key);
    if (found == current.end() || found->second != text) return false;
  }
  return true;
}

// The caller has already made sure that the 'supportedLocales' key exists.
void ScanSupportedLocales(const TCore& core, const TApplicationIssueCallback& report) {
  const std::vector<std::string> locales = ParseJSONStringArray(core.Texts["supportedLocales"]);
  std::string fallback = core.Texts["fallbackLocale"];
  // An unset fallback counts as "en" and has to be listed like one that was set: with the locales
  // nl and de and no fallback setting, the error is reported for "en".
  if (fallback.empty()) fallback = "en";
  if (std::find(locales.begin(), locales.end(), fallback) == locales.end())
    Report(report, pmGenericError, SettingsFile,
           "Locale " + Quote + fallback + Quote +
               " is used as fallback, but not present in the 'supportedLocales'. Did you set the 'fallbackLocale' "
               "setting correctly?");
  const std::string folder = core.ResourcesPath() + "locales/software/";
  // The warnings name the folder by its short name, not by the path tested above.
  const std::string shownFolder = "resources/software/";
  for (const std::string& locale : locales) {
    // Two of the four combinations are findings: an official locale that has an override file, and
    // an unofficial locale that has none. An official locale without a file and an unofficial one
    // with a file pass silently.
    const bool overridden = FileExists(folder + locale + ".json");
    if (IsOfficiallySupportedLocale(locale) && overridden)
      Report(report, pmGenericWarning, SettingsFile,
             "Locale " + Quote + locale + Quote + " is already supported in our software, please remove the file " +
                 Quote + shownFolder + locale + ".json" + Quote + " in your workspace.");
    if (!IsOfficiallySupportedLocale(locale) && !overridden)
      Report(report, pmGenericWarning, SettingsFile,
             "Locale " + Quote + locale + Quote +
                 " was indicated as supported, but no override was found. Did you forget to press " + Quote +
                 "Generate translation" + Quote + " files in the workspace?");
    const std::string templateFile = folder + "template.json";
    // A workspace without a template is no finding. The existence test has to come first, because
    // TemplateIsCurrent fails on a file that it cannot read.
    if (FileExists(templateFile) && !TemplateIsCurrent(templateFile))
      Report(report, pmGenericWarning, SettingsFile,
             "The " + Quote + shownFolder + "template.json" + Quote + " is out of date. Did you forget to press " +
                 Quote + "Generate translation" + Quote + " in the workspace?");
  }
}

}  // namespace

// The query is created on the first call and lives until the program ends. It is returned by
// reference so that the application can assign to it, and one assignment holds for all later
// scans.
std::function<bool(const IModelSettings&)>& ApplicationHasModules() {
  static std::function<bool(const IModelSettings&)> query;
  return query;
}

void ScanLocaleIssues(IModelSession& session, IModelSettings& settings, const TApplicationIssueCallback& report) {
  // The first call tests whether a query has been set, the second runs it. Calling an unset
  // std::function would throw std::bad_function_call.
  if (ApplicationHasModules() && !ApplicationHasModules()(settings))
    Report(report, pmGenericError, "Modules",
           "Having an application without modules is deprecated, go to the 'Modules...' entry in the main menu (top "
           "left) to add one.");
  const TCore* core = session.Core();
  if (core == nullptr) return;
  // The retired keys are reported for being present, whatever their value, so emptying the value
  // does not remove the finding.
  if (core->Texts.contains("ProjectInfo"))
    Report(report, pmGenericError, SettingsFile,
           "Using the 'ProjectInfo' key in ApplicationSettings.json is no longer supported, use modules instead.");
  if (core->Texts.contains("TileServers"))
    Report(report, pmGenericError, SettingsFile,
           "Using the 'TileServers' key in ApplicationSettings.json is no longer supported.");
  // A core with no workspace, environment or instance selected is in no configuration mode, so not in
  // the workspace mode (asking it would throw and end the scan as a software fault).
  if (core->HasSelection() && core->ConfigurationMode() == cmWorkspace && core->Texts.contains("supportedLocales"))
    ScanSupportedLocales(*core, report);
}

void ScanSelectorsAndInteractionSettings(IModelReader& reader, IModelSession& session,
                                         const TApplicationIssueCallback& report) {
  TNavInfo& navigation = NavInfoOf(reader);
  for (const auto& dashboard : navigation.FDashboards) {
    if (IsCancelRequested()) throw QueryCanceledException();
    const std::string dashboardPath = navigation.GetItemPath(dashboard->UID());
    for (TDashboardItem* item : dashboard->GetDashboardItems()) {
      const std::string path =
          dashboardPath + "/" + navigation.GetDashboardItemPath(item->UID(), "/", true, "", true);
      CheckSelectorAndInteractionSettings(reader, session, *item, DashboardItemIssueRef(*item), path, report);
    }
  }
}

void CheckSelectorAndInteractionSettings(IModelReader& reader, IModelSession& session, TDashboardItem& item,
                                         const TJSONObject& ref, const std::string& path,
                                         const TApplicationIssueCallback& report) {
  // Tested here as well as in the dashboard loop, so that a cancel is noticed between two items of
  // a large dashboard and also when this check is called directly. Findings reported before the
  // exception stay with the caller.
  if (IsCancelRequested()) throw QueryCanceledException();
  // An item without settings skips the selector check only; the process graph check below still
  // runs.
  if (TDashboardItemSettings* settings = item.GetSettings()) {
    for (TTableItem* filter :
         settings->GetActiveFilters(reader, session, fsfNotFilteredBySelectionFilters, true, NoDependencyTracking)) {
      // The resolved item decides whether the filter is a selector, but the message names the
      // filter itself, which is what the user finds in the settings.
      TTableItem* resolved = filter->ResolveForTable(0, nullptr);
      if (dynamic_cast<TControlSelector*>(resolved) == nullptr) continue;
      // Copied for each filter, because the tag is added to it. The caller's reference stays
      // without the tag for the next filter and for the process graph finding.
      TJSONObject selectorRef = ref;
      selectorRef.Add("xmltag", "rootfilter");
      Report(report, pmDeprecated, path,
             "Selectors which filter dashboard items are deprecated: " + filter->Table()->Name() + "." +
                 filter->ListName(),
             std::move(selectorRef));
    }
  }
  // The cast gives null for other kinds of item, which ends the check for them. Of the four
  // combinations of the two settings, only selections on with user filters off is reported.
  const auto* graph = dynamic_cast<const TDashboardItemProcessGraph*>(&item);
  if (graph != nullptr && graph->Settings->AllowSelections && !graph->Settings->AllowUserFilters)
    Report(report, pmDashboardItemSettingsError, path,
           "Allowing selections while disallowing end-user filters is unsupported: change to a different "
           "combination in the interaction settings of the process graph.",
           ref);
}

void ScanLinkedEndUserFilters(IModelReader& application, const TApplicationIssueCallback& report) {
  for (TTable* table : application.MultiDataSet().GetTables()) {
    for (TTableItem* item : table->GetAttributes()) {
      const TTableItemControl* control = item->AsControl();
      // Items that are not controls give null, so that test has to stay in front of the field
      // accesses.
      if (control == nullptr || !control->FIsUserFilter || control->FLinkedFilters.empty()) continue;
      TJSONObject ref;
      ref.Add("itemid", control->UID().ToString());
      Report(report, pmFilterWarning, table->Name() + "." + control->DisplayName(),
             "Filter marked as end-user filter, is linked to other filter on the same dashboard. This can cause "
             "unexpected behavior. Set Linked Controls to <none> to resolve this warning.",
             std::move(ref));
    }
  }
}

}  // namespace DudizezAzevoz

/*
 * Profiles an opened application and writes the findings to the four result files and a folder of
 * rendered output. RunProjectProfile sets up the folders and the timing sink, then a TProfileWalk
 * renders the dashboards, measures tables and attributes, scans for issues and recomputes output
 * hashes, in that order. The first half of the summary row is written before the walk and the
 * second half after it, on the same line. The steps whose timing is recorded go through
 * TProjectProfileSteps, so a caller can supply its own. The result files are committed at the very
 * end.
 */
#include "dataserver/UProjectProfile.h"

#include "DateUtils.h"
#include "SysUtils.h"
#include "UExceptions.h"
#include "UFileStreams.h"
#include "UInstallLayout.h"
#include "UStreams.h"
#include "application/document/UApplication.h"
#include "controls/UFilterShowMultiple.h"
#include "core/UCore.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItem.h"
#include "dashboards/UDashboardItemNativeChart.h"
#include "dashboards/UDashboardItemProcessGraph.h"
#include "dashboards/UNavInfo.h"
#include "data/UDataCache.h"
#include "data/UTableJoin.h"
#include "database/USQLiteDatabase.h"
#include "dataserver/UDataServer.h"
#include "dataserver/UProfileResultFiles.h"
#include "dataserver/UProfileRun.h"
#include "gr32/UImageToPNG.h"
#include "json/UJSONBuilder.h"
#include "json/UJSONRoutines.h"
#include "lu/exception.h"
#include "lu/on_leave.h"
#include "model/UDependencyCallback.h"
#include "model/ULoadSaveContext.h"
#include "osapi/OSApi.h"
#include "processmining/items/UMineProcess.h"
#include "processmining/items/UProcessGraphTasks.h"
#include "rendering/UHTMLwrite.h"
#include "rendering/URenderDashboardItem.h"
#include "rendering/URenderNativeChart.h"
#include "rendering/URenderView.h"
#include "rendering/URenderViewWeb.h"
#include "service/UProfileTiming.h"
#include "service/UProfileTimingsAggregator.h"
#include "service/UTimings.h"
#include "service/UVersionInfo.h"
#include "storage/UDirectory.h"
#include "storage/document/UStreamLoadSave.h"
#include "storage/streams/UFileToString.h"
#include "storage/streams/UHashStream.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "text/UStringRoutines.h"
#include "views/UView.h"

#include <QHostInfo>

#include <chrono>
#include <memory>
#include <utility>

namespace DudizezAzevoz {
namespace {

// Used as both width and height of the viewport, so that every profile run renders web views at
// the same size.
constexpr int32_t ProfiledViewSide = 1000;
constexpr int32_t ScrollOffset = 10;

int64_t SteadyNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Integer division drops the fraction: 1999999 nanoseconds count as 1 millisecond.
int64_t MillisecondsSince(int64_t startNanoseconds) { return (SteadyNanoseconds() - startNanoseconds) / 1000000; }

class TStopwatch {
 public:
  int64_t Milliseconds() const { return MillisecondsSince(FStart); }

 private:
  // The clock starts when the object is constructed, so where a stopwatch is declared decides what
  // it measures.
  int64_t FStart = SteadyNanoseconds();
};

TProfileField Quoted(std::string text) { return {std::move(text), true}; }
TProfileField Plain(std::string text) { return {std::move(text), false}; }

std::string Joined(const std::vector<std::string>& parts, const std::string& separator) {
  std::string text;
  // The separator goes before every part but the first: "A" and "B" with "/" give "A/B", and an
  // empty list gives an empty text.
  for (size_t i = 0; i < parts.size(); ++i) text += (i > 0 ? separator : std::string()) + parts[i];
  return text;
}

std::string HostName() {
  std::string host = QHostInfo::localHostName().toStdString();
  const std::string domain = QHostInfo::localDomainName().toStdString();
  // The domain is added only when both parts are known: "pc1" and "example" give "pc1.example",
  // while "pc1" alone stays as it is.
  if (!host.empty() && !domain.empty()) host += "." + domain;
  return host;
}

// The application file byte for byte, for its hash; a file that is gone fails the run.
std::string ApplicationFileBytes(const std::string& path) {
  if (!FileExists(path)) throw FileError("File not found: " + path);
  return FileToBytes(path);
}

std::string Counter(const OSApi::TStatistics& statistics, const char* name) {
  const auto found = statistics.find(name);
  // A counter that the statistics do not hold is reported as "0", which keeps the field in its
  // place in the row.
  return found == statistics.end() ? std::string("0") : found->second;
}

// Fields 1 to 16 of the summary row.
std::vector<TProfileField> SummaryStart(const TApplication& application, const TCore& core,
                                        const TProjectProfileRun& run) {
  // Readers find the fields by position, so a new one cannot be put in between. Building the row
  // also reads the whole application file for its SHA-1, so a missing file ends the run before any
  // dashboard is rendered.
  return {Plain("OldTotalTime"),
          Plain(DateTimeToStr(Now(), StandardFormatSettings)),
          Quoted(application.FileName),
          Quoted(SHA1Hex(ApplicationFileBytes(application.FileName))),
          Quoted(run.RunId),
          Quoted(run.RunName),
          Quoted(GenerationNumber()),
          Quoted(BuildCommitDate()),
          Quoted(BuildBranch()),
          Quoted(GetInstallLayout().FExecutable),
          Quoted(application.Name()),
          Quoted(HostName()),
          Quoted(core.UserId()),
          Quoted(core.OrganizationId()),
          Quoted(core.OrganizationCode()),
          Quoted(core.Dataset())};
}

// Fields 17 to 57 of the summary row.
std::vector<TProfileField> SummaryEnd(const TCore& core, const TProjectProfileRun& run, const std::string& issues,
                                      int64_t timedMilliseconds) {
  // Read once, so that all counters of the row describe the same moment.
  const OSApi::TStatistics process = OSApi::ProcessStatistics();
  const TUserSession& session = core.UserSession;
  // For an ordinary user this field holds the login, while the field after it stays empty.
  const std::string sessionUserLogin = core.UserIsSuperAdmin() ? session.SuperAdminUserName : session.Login;
  // Only a super administrator's session has a login name of its own.
  const std::string sessionLogin = core.UserIsSuperAdmin() ? session.SuperAdminUserName : std::string();
  // The first duration runs from the start of the command up to this moment, so it includes the
  // issue scan and the hash check. The last field was measured earlier and leaves both out. The
  // two empty texts, fields 24 and 56, keep the later fields at their positions.
  return {Plain(std::to_string(MillisecondsSince(run.CommandStartNanoseconds))),
          Quoted(Counter(process, "PrivateUsage")),
          Quoted(Counter(process, "WorkingSetSize")),
          Quoted(Counter(process, "PeakWorkingSetSize")),
          Quoted(Counter(process, "CreationTime")),
          Quoted(Counter(process, "TotalTime")),
          Quoted(Counter(process, "KernelTime")),
          Quoted(""),
          Quoted(core.RunId),
          Quoted(core.CleanConfigRoot()),
          Quoted(core.ConfigRoot()),
          Quoted(core.DatabasesPath()),
          Quoted(core.ServerDataPath()),
          Quoted(core.ReportBugPath()),
          Quoted(core.ApplicationsRoot()),
          Quoted(core.DatasetsPath()),
          Quoted(core.ServerSettings.SendMailReportTo),
          Quoted(core.MailReportId()),
          Quoted(core.ServerSettings.DefaultOrganizationCode),
          Plain(std::to_string(core.ServerSettings.SharedDataMaxAgeHours)),
          Plain(std::to_string(core.ServerSettings.DelayCacheMinutes)),
          Quoted(core.BaseUrlOverride()),
          Quoted(sessionUserLogin),
          Quoted(sessionLogin),
          Quoted(core.WorkspaceStoragePath()),
          Quoted(core.DescribeApplicationVersion()),
          Plain(std::to_string(static_cast<int32_t>(core.ConfigurationMode()))),
          Quoted(core.Workspace()),
          Quoted(core.UserId()),
          Quoted(issues),
          Quoted(Counter(process, "QuotaPeakPagedPoolUsage")),
          Quoted(Counter(process, "QuotaPeakNonPagedPoolUsage")),
          Quoted(Counter(process, "QuotaPagedPoolUsage")),
          Quoted(Counter(process, "QuotaNonPagedPoolUsage")),
          Quoted(Counter(process, "PagefileUsage")),
          Quoted(Counter(process, "PeakPagefileUsage")),
          Quoted(BuildCommitHash()),
          Quoted(BuildBranchRef()),
          Quoted(BuildCommitHash()),
          Quoted(""),
          Plain(std::to_string(timedMilliseconds))};
}

// An application made without a core (tests of the walk) stops them without a session.
void StopProfileTimings(const TApplication& application) {
  const TCore* core = application.Core();
  Timings().Stop(core ? ProfilerSessionOf(*core) : TProfilerSession(), nullptr, false);
}

// The run's state while it walks the application.
class TProfileWalk {
 public:
  // Only references are kept, so application, run, files and steps have to outlive the walk.
  TProfileWalk(TApplication& application, const TProjectProfileRun& run, TProfileResultFiles& files,
               TProjectProfileSteps& steps)
      : FApplication(application), FRun(run), FFiles(files), FSteps(steps) {}

  void RenderDashboards();
  void TablesAndAttributes();
  std::string ScanIssues();
  void CheckOutputHashes();

 private:
  void RenderDashboard(TDashboard& dashboard);
  void ScrollRenders(TDashboard& dashboard);
  void FilterStep(TDashboard& dashboard, THTMLwrite& writer);
  void RenderViews(TDashboard& dashboard, THTMLwrite& writer, const std::string& path);
  void RenderNativeCharts(TDashboard& dashboard, THTMLwrite& writer, const std::string& path);
  void RenderProcessGraphs(TDashboard& dashboard, const std::string& path);
  void WriteImage(const TDashboard& dashboard, const TUID& rendered, const std::string& extension,
                  const std::string& bytes);
  void StopTimings() { StopProfileTimings(FApplication); }

  TApplication& FApplication;
  const TProjectProfileRun& FRun;
  TProfileResultFiles& FFiles;
  TProjectProfileSteps& FSteps;
  // Shared by tables and attributes, so that their recorded sizes are measured in the same binary
  // format and version.
  const TLoadSave FSave{lseSaveBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion};

 public:
  // Has to be set before RenderDashboards and has to end in "/", as WriteImage appends the file
  // name directly.
  std::string FImagesFolder;
};

void TProfileWalk::RenderDashboards() {
  TSetOfDashboards& dashboards = FApplication.NavInfo().FDashboards;
  for (const std::unique_ptr<TDashboard>& owned : dashboards) RenderDashboard(*owned);
}

// Works in two parts. First the dashboard is rendered, scrolled and filtered with the timings on;
// then they are stopped, and its views, charts and process graphs are rendered once more with a
// stopwatch each and written out. Invisible dashboards get neither part.
void TProfileWalk::RenderDashboard(TDashboard& dashboard) {
  TNavInfo& nav = FApplication.NavInfo();
  const std::vector<std::string> parts = nav.GetItemPathParts(dashboard.UID(), false);
  const std::string path = Joined(parts, "/");
  const TConsoleTimingScope scope("Rendering Dashboard: " + path);
  Timings().Phase = "Render Dashboard";
  Timings().Start();
  if (!dashboard.IsVisible(FApplication.MultiDataSet())) return;
  // The render calls below are not told which dashboard to draw, so it has to be the active one
  // first.
  nav.FDashboards.SetActiveDashboard(&dashboard);
  Timings().AddLine(Timings().MillisecondsSinceLastMark(), -1, "", "After switching dashboard", "", "");

  // One writer serves the whole dashboard: the untimed part below fetches its render objects from
  // the same writer.
  auto writer = std::make_unique<THTMLwrite>(nullptr, &FApplication);
  {
    // The guard records the dashboard as one timed item until the closing brace, which is what
    // this block is for.
    TTimingsItemGuardPtr item = Timings().StartItem(dashboard.DisplayName, tsDashboard, dashboard.UID(), "Dashboard");
    // The dashboard is rendered twice. This pass runs before any viewport is set; the loop then
    // gives each web view 1000 by 1000, and the second pass runs with those sizes.
    FSteps.RenderDashboardJson(FApplication, *writer);
    for (const TDashboardItem* dashboardItem : dashboard.GetDashboardItems())
      if (TRenderViewWeb* web = writer->GetRenderViewWeb(dashboardItem->UID())) {
        web->ViewportWidth = ProfiledViewSide;
        web->ViewportHeight = ProfiledViewSide;
      }
    FSteps.RenderDashboardJson(FApplication, *writer);
    Timings().Phase = "Scroll";
    ScrollRenders(dashboard);
    // The phase labels the timing lines, so it is set back before the filter step, which changes
    // it itself.
    Timings().Phase = "Render Dashboard";
    FilterStep(dashboard, *writer);
  }
  Timings().AddLine(Timings().MillisecondsSinceLastMark(), -1, "", "After Rendering dashboard for timings", "", "");
  // Stopped before the output files are made, so that encoding, hashing and writing them do not
  // show up in the timing lines.
  StopTimings();

  // The console shows the path as "Sales/Margin", the result rows as "Sales / Margin".
  const std::string displayPath = Joined(parts, " / ");
  RenderViews(dashboard, *writer, displayPath);
  RenderNativeCharts(dashboard, *writer, displayPath);
  RenderProcessGraphs(dashboard, displayPath);
}

void TProfileWalk::ScrollRenders(TDashboard& dashboard) {
  for (TDashboardItem* item : dashboard.GetDashboardItems()) {
    auto* web = dynamic_cast<TRenderViewWeb*>(CreateRenderDashboardItem(&FApplication, item));
    // Items that are not drawn by a web view do not scroll and are passed over.
    if (web == nullptr) continue;
    // The guard lives until the end of the loop body, so each scroll is recorded as an item of its
    // own.
    TTimingsItemGuardPtr timing = Timings().StartItem(item->Name, tsDashboardItem, item->UID(), TypeNameOf(*item));
    FSteps.ScrollRender(*web, web->ViewportWidth, web->ViewportHeight);
  }
}

// Measures a filter change on one filter only, the first multiple-choice filter that has a value
// to offer. It selects the first available value, renders, puts the old selection back and renders
// again. A dashboard without such a filter is left as it is.
void TProfileWalk::FilterStep(TDashboard& dashboard, THTMLwrite& writer) {
  for (const TControlRef& ref : dashboard.GetFilterUIDs(false, NoDependencyTracking, false)) {
    // A join table's item stands for the control of the table it joins.
    TTableItem* found = FApplication.MultiDataSet().GetAttributeByUID(ref.UID);
    auto* filter = dynamic_cast<TFilterShowMultiple*>(found != nullptr ? found->ResolveForTable(0, nullptr) : nullptr);
    // Covers both a UID that finds no attribute and an attribute that resolves to another kind of
    // control.
    if (filter == nullptr) continue;
    const auto* available = filter->GetAvailableValuesShowMultiple(NoDependencyTracking)->TypedInitializedOutput();
    // A filter without available values is skipped, since the selection below reads the first
    // index of the list.
    if (available->ValueIndexes.size() == 0) continue;
    // Remembered before the selection changes. The files written later have to show the dashboard
    // with its own selection, not with the one made for the measurement.
    const std::vector<std::string> kept = filter->GetSelectedValueTexts(StandardFormatSettings, NoDependencyTracking);
    Timings().Phase = "SetFilter";
    FSteps.SelectFilterTexts(*filter, {filter->ValueIndexToString(available->ValueIndexes.data()[0], NoDependencyTracking)});
    FSteps.RenderDashboardJson(FApplication, writer);
    // Restoring is followed by another render, so the line of the filter step covers both
    // directions of the change.
    FSteps.SelectFilterTexts(*filter, kept);
    FSteps.RenderDashboardJson(FApplication, writer);
    Timings().Phase = "Render Dashboard";
    // Leaves after the first usable filter; the others are not measured.
    return;
  }
}

void TProfileWalk::WriteImage(const TDashboard& dashboard, const TUID& rendered, const std::string& extension,
                              const std::string& bytes) {
  // The name is dashboard UID, "_", item UID and extension. The dashboard's UID and that of the
  // rendered object together keep the files of one run apart.
  TSaveFileStream file(FImagesFolder + dashboard.UID().ToString() + "_" + rendered.ToString() + extension);
  file.WriteString(bytes);
  file.Commit();
}

// Draws each view that belongs to a dashboard item, stores the picture as PNG and writes a row
// with the duration and the picture's SHA-1. Equal hashes in two runs therefore mean that the
// stored pictures are the same.
void TProfileWalk::RenderViews(TDashboard& dashboard, THTMLwrite& writer, const std::string& path) {
  for (TView* view : dashboard.GetViewItems()) {
    TDashboardItem* item = view->FDashboardItem;
    if (item == nullptr) continue;
    const std::string name = item->Name;
    const TConsoleTimingScope scope("Rendering view: " + name);
    auto* render = dynamic_cast<TRenderView*>(writer.GetRenderItem(item->UID()));
    // A render object of the wrong type ends the run, rather than leaving a view out of the
    // results unnoticed.
    if (render == nullptr) throw lu::exception("invalid cast: wrong type or null");
    const TStopwatch watch;
    // A plain render without scrolling, unlike ScrollRender. The stopwatch is read directly after
    // it, so PNG encoding and file writing are not part of the duration.
    render->RenderView(render->ViewportWidth, render->ViewportHeight, false, 0, 0);
    const int64_t milliseconds = watch.Milliseconds();
    const std::string png = ImageToPNGBytes(render->Picture());
    // The picture and the row both name the view by its own UID, so a row finds its picture.
    WriteImage(dashboard, view->UID(), ".png", png);
    FFiles.WriteViewRow(FRun.RunId, milliseconds, path, view->UID().ToString(), name, false, SHA1Hex(png),
                        dashboard.UID().ToString());
  }
}

void TProfileWalk::RenderNativeCharts(TDashboard& dashboard, THTMLwrite& writer, const std::string& path) {
  for (TDashboardItem* item : dashboard.GetDashboardItems()) {
    if (dynamic_cast<TDashboardItemNativeChart*>(item) == nullptr) continue;
    // The chart's name is translated for the end user, where RenderViews takes the item's name as
    // it is.
    const std::string name = FApplication.TranslateForEndUser(item->Name, NoDependencyTracking);
    const TConsoleTimingScope scope("Rendering native chart: " + name);
    auto* render = dynamic_cast<TRenderNativeChartDashboardItem*>(writer.GetRenderItem(item->UID()));
    if (render == nullptr) throw lu::exception("invalid cast: wrong type or null");
    const TStopwatch watch;
    TJSONObject info;
    // Only this call is timed; the data request below comes after the stopwatch has been read.
    render->Render(info, item);
    const int64_t milliseconds = watch.Milliseconds();
    TRequestUpdateSet updates;
    const TWebResponse reply =
        render->HandleRequest({{"task", "getData"}, {"start", "0"}, {"count", "100"}}, updates, nullptr);
    TJSONObject result;
    // The reply is put in unquoted, so it has to be valid JSON itself.
    result.AddObject("renderinfo", info).AddRaw("datarows", reply.Text());
    const std::string text = result.GetJSON();
    // The file gets the indented form for reading, while the row's SHA-1 is taken of the compact
    // text. To compare a file with its row, hash the compact form.
    WriteImage(dashboard, item->UID(), ".txt", PrettyPrintJSON(text));
    FFiles.WriteViewRow(FRun.RunId, milliseconds, path, item->UID().ToString(), name, false, SHA1Hex(text),
                        dashboard.UID().ToString());
  }
}

void TProfileWalk::RenderProcessGraphs(TDashboard& dashboard, const std::string& path) {
  for (TDashboardItem* item : dashboard.GetDashboardItems()) {
    if (dynamic_cast<TDashboardItemProcessGraph*>(item) == nullptr) continue;
    const TConsoleTimingScope scope("Rendering Processgraph");
    // The render object the browser's graph requests use; each run reads the records that the filters
    // in force then leave.
    THeuristicMiner* render = ProcessGraphRenderObject(*item);
    if (render == nullptr) throw lu::exception("invalid cast: wrong type or null");
    // The dashboard's own render may have used the same object: the file holds the whole graph still.
    render->InvalidateClientGraph();
    // Started after the graph has been invalidated, so the duration is that of producing the whole
    // graph.
    const TStopwatch watch;
    TJSONObject graph;
    render->Render(graph, item);
    const int64_t milliseconds = watch.Milliseconds();
    const std::string text = graph.GetJSON();
    WriteImage(dashboard, item->UID(), ".txt", text);
    // The row carries the item's ID as its name, in quotes; here the hash and the file are made
    // from the same text.
    FFiles.WriteViewRow(FRun.RunId, milliseconds, path, item->UID().ToString(), item->ID, true, SHA1Hex(text),
                        dashboard.UID().ToString());
  }
}

// Writes one row for each table, followed by rows for its attributes. The size is found by saving
// the item to a memory stream and taking the stream's length; the bytes themselves are not kept.
void TProfileWalk::TablesAndAttributes() {
  for (TTable* table : FApplication.MultiDataSet().GetTables()) {
    table->Initialize();
    TMemoryStream record;
    table->tofromCacheChecked(FSave, record);
    const int64_t size = record.GetSize();
    const int64_t count = table->DataCount();
    // Becomes the True or False field of the row: True marks a joined table. Attribute rows always
    // hold False there.
    const bool join = dynamic_cast<TVirtualTableJoin*>(table) != nullptr;
    const THash128 inputHash = table->InputHash();
    table->Initialize();
    WriteProfileItemRow(FFiles.AttributeFile(), FRun.RunId, "Table", table->TypeName(), table->Name(),
                        table->UID().ToString(), table->FOutputHash, inputHash, size, join, count, "");
    for (TTableItem* attribute : table->GetAttributes()) {
      // Temporary attributes get no row.
      if (attribute->TempAttributeFor != taNone) continue;
      if (!attribute->Initialized()) attribute->Initialize();
      TMemoryStream cache;
      attribute->tofromAttrCacheChecked(FSave, &cache);
      // The count field means different things by kind of row: records for a table, distinct
      // values for an attribute.
      const int32_t values = attribute->UniqueValueCount();
      // The sample is the text of the value at index 0. An attribute without values has no such
      // index and gets the word "Empty".
      const std::string sample = values < 1 ? "Empty" : attribute->ValueToString(0, StandardFormatSettings);
      WriteProfileItemRow(FFiles.AttributeFile(), FRun.RunId, "Attribute", attribute->TypeName(),
                          attribute->ListName(), attribute->UID().ToString(), attribute->OutputHash(),
                          attribute->InputHash(), cache.GetSize(), false, values, sample);
    }
  }
}

std::string TProfileWalk::ScanIssues() {
  const TConsoleTimingScope scope("Scan for errors / warnings");
  Timings().Start();
  Timings().Phase = "Scan errors/warnings";
  // The two laps bracket the scan, so the time between them is that of the scan alone.
  Timings().Lap("", "", "Before scanning for errors / warnings", "");
  std::string issues;
  // The scan's stages may read the authentication database through one kept-open connection, also
  // in a data-server core that otherwise opens one per read.
  TSQLiteDatabase& database = FApplication.Core()->AuthenticationDatabase;
  database.MayKeepConnectionOpen = true;
  {
    // The scan gets a fresh writer, which is gone before the last lap is taken.
    auto writer = std::make_unique<THTMLwrite>(nullptr, &FApplication);
    FApplication.ScanForApplicationIssues(writer.get(), TIssueScanStages::FromBits(31));
    issues = FApplication.GetIssuesJSON();
    // Closes the connection that the scan may have kept open. The permission to keep one open
    // stays set, which is why the hash check closes it again at its end.
    if (database.isActive()) database.CloseKeptOpen();
  }
  Timings().Lap("", "", "After scanning for errors / warnings", "");
  StopTimings();
  return issues;
}

void TProfileWalk::CheckOutputHashes() { CheckProfiledOutputHashes(FApplication); }

}  // namespace

// Runs only the rendering part of the walk. The images folder is computed as in RunProjectProfile
// but not created here, so the caller has to provide it.
void RenderProfiledDashboards(TApplication& application, const TProjectProfileRun& run, TProfileResultFiles& files,
                              TProjectProfileSteps& steps) {
  TProfileWalk walk(application, run, files, steps);
  walk.FImagesFolder = run.Folder + "Images" + run.RunId + "/";
  walk.RenderDashboards();
}

// Makes the attributes compute their output again from nothing. It notes UID and hash of each
// attribute, drops the cached outputs, de-initialises the tables and initialises the attributes
// once more. It writes no result; a problem shows itself as an assertion or exception in the
// recomputation.
void CheckProfiledOutputHashes(TApplication& application) {
  const TConsoleTimingScope scope("Extra check for 'outputhash changed' Assertion.");
  TMultiDataSet& tables = application.MultiDataSet();
  // Kept by UID because an attribute may no longer exist once the tables have been de-initialised.
  std::vector<std::pair<TUID, luhash_t>> hashes;
  std::vector<TTableItem*> attributes;
  for (TTable* table : tables.GetTables())
    for (TTableItem* attribute : table->GetAttributes()) {
      attributes.push_back(attribute);
      hashes.emplace_back(attribute->UID(), attribute->OutputHash());
    }
  // An application may have no item cache. Where there is one, the outputs have to leave it before
  // the tables are reset, or the second initialisation could read them back instead of computing
  // them.
  if (TDataCache* cache = application.ItemDataCache())
    for (const auto& [uid, hash] : hashes) cache->RemoveItemOutput(uid, hash);
  tables.DeInitializeAllTables();
  for (const auto& [uid, hash] : hashes) {
    // The lookup that creates nothing is used, so an attribute that has gone is skipped and not
    // brought back.
    TTableItem* attribute = tables.GetAttributeByUIDNoCreate(uid);
    if (attribute == nullptr) continue;
    // The result is dropped on purpose: the call is made for the computation behind it.
    attribute->OutputHash();
    if (!attribute->Initialized()) attribute->Initialize();
  }
  if (TSQLiteDatabase& database = application.Core()->AuthenticationDatabase; database.isActive())
    database.CloseKeptOpen();
}

namespace {

TProjectProfileSteps& DefaultSteps() {
  // One shared object for callers that pass no steps of their own.
  static TProjectProfileSteps steps;
  return steps;
}

}  // namespace

void TProjectProfileSteps::RenderDashboardJson(TApplication& application, THTMLwrite& writer) {
  TJSONObject reply;
  writer.RenderDashboard(reply, {}, NoDependencyTracking);
  // The text is not used, but building it belongs to what a real reply costs, so it has to happen
  // while the timings run.
  static_cast<void>(reply.GetJSON());
  application.RevalidateEndUserStates();
}

void TProjectProfileSteps::ScrollRender(TRenderView& view, int32_t width, int32_t height) {
  // Moves by 10 in both directions with the scroll flag on; the untimed render in RenderViews
  // passes false and 0.
  view.RenderView(width, height, true, ScrollOffset, ScrollOffset);
}

void TProjectProfileSteps::SelectFilterTexts(TTableItemControl& filter, const std::vector<std::string>& texts) {
  // Uses the same format settings with which FilterStep read the old selection, so those texts
  // match their values when they are put back.
  filter.SetSelectedValues(texts, StandardFormatSettings);
}

// Order matters here: the mode is checked before anything is written, the folders exist before
// files are opened in them, and the commit follows the last row. The application has to have a
// core.
void RunProjectProfile(TApplication& application, const TProjectProfileRun& run,
                       std::vector<std::string>& timingLines, TProjectProfileSteps* steps) {
  TCore& core = *application.Core();
  // Every other mode but workspace fails at the summary's data-set field. An instance made from a data
  // set passes that field and would reach the workspace assertion: the operator's choice of mode is
  // outside input, so it is refused here, before anything is written.
  if (core.ConfigurationMode() == cmEnvironment && core.DataPathMode == dpmCreateInstanceFromDataset)
    throw lu::exception("A profile run needs a workspace; an instance made from a data set has none.");
  TTimings& timings = Timings();
  std::vector<std::string>* previousSink = timings.LineSink;
  // From here on timing lines go to the caller's list, which is written to the timing file at the
  // end.
  timings.LineSink = &timingLines;
  // The run measures into its result files only: nothing of it is left for a later aggregation.
  lu::on_leave restoreTimings([&] {
    // Stopping comes before the old sink is restored, so lines produced by the stop still land in
    // this run's list. The guard works on a normal return and on an exception alike.
    if (timings.Running()) StopProfileTimings(application);
    timings.LineSink = previousSink;
    ProfileTimingEvents().clear();
  });

  if (!ForceDirectories(run.Folder)) throw lu::exception("Unable to create folder: " + run.Folder);
  // Opens all four result files, so the folder has to exist by now.
  TProfileResultFiles files(run.Folder, ProfileTimeStamp(timings.Clock.LocalNow()));
  TProfileWalk walk(application, run, files, steps ? *steps : DefaultSteps());
  walk.FImagesFolder = run.Folder + "Images" + run.RunId + "/";
  // CreateDir also fails for a folder that is already there, hence the second test; only a folder
  // that is really missing ends the run.
  if (!CreateDir(walk.FImagesFolder) && !DirectoryExists(walk.FImagesFolder))
    throw lu::exception("Unable to create folder: " + walk.FImagesFolder);
  // Leaves the row open; the call after the walk adds the remaining fields and the line feed.
  files.WriteSummaryFields(SummaryStart(application, core, run), false);

  walk.RenderDashboards();
  walk.TablesAndAttributes();
  // Taken before the issue scan and the hash check, so that field 57 covers opening from the
  // cache, rendering and measuring, but not these two.
  const int64_t timedMilliseconds = MillisecondsSince(run.TimedStartNanoseconds);
  const std::string issues = walk.ScanIssues();
  // Comes last in the walk because it de-initialises all tables, which the measurements and the
  // scan still need filled.
  walk.CheckOutputHashes();

  files.WriteSummaryFields(SummaryEnd(core, run, issues, timedMilliseconds), true);
  // Written after the walk, when no step is left that adds lines.
  files.WriteTimingLines(timingLines);
  // An exception before this point leaves no completed result files, though images already written
  // remain in their folder.
  files.Commit();
}

}  // namespace DudizezAzevoz

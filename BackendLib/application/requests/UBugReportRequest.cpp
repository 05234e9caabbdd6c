// The bug report request and the restore of a reported bug's dashboard state.

#include "application/requests/UBugReportRequest.h"

#include "DateUtils.h"
#include "StringConvert.h"
#include "SysUtils.h"
#include "UBase64.h"
#include "UFileStreams.h"
#include "application/document/UApplication.h"
#include "application/requests/UBugReport.h"
#include "application/requests/UBugReportDatabase.h"
#include "application/requests/UFiltersAffectingItem.h"
#include "application/requests/UIssueTracker.h"
#include "controls/UTableItemControl.h"
#include "core/UCore.h"
#include "core/UCoreGit.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItem.h"
#include "dashboards/UNavInfo.h"
#include "data/UTableDatasource.h"
#include "database/UServerDataPaths.h"
#include "json/UJSONBuilder.h"
#include "json/UJSONRoutines.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "model/USerializableToFrom.h"
#include "service/UVersionInfo.h"
#include "storage/USaveCacheThread.h"
#include "storage/document/UBXMLContainer.h"
#include "storage/streams/UChunkedMemoryStream.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "tables/UVisualizationDataSet.h"
#include "views/ULUSnapShot.h"

#include <rapidjson/document.h>

#include <QDir>

#include <chrono>
#include <memory>

namespace DudizezAzevoz {

namespace {

// A plain character pointer, so a concatenation needs a std::string among its first two operands:
// CRLF + "Controls:" would add two pointers and not compile, hence the explicit std::string(CRLF)
// further down.
const char* const CRLF = "\r\n";

// For failures met before a ticket exists: the reply has no "ticketid" member at all, unlike the
// overload below, which adds one even when the id is empty.
std::string Failure(const std::string& message) {
  return TJSONObject().Add("result", false).Add("message", message).GetJSON();
}

std::string Failure(const std::string& message, const std::string& ticketId) {
  return TJSONObject().Add("result", false).Add("message", message).Add("ticketid", ticketId).GetJSON();
}

// Replaces the file with the bytes only once they are all written.
void SaveFile(const std::string& path, const std::string& bytes) {
  TSaveFileStream file(path);
  file.WriteString(bytes);
  file.Commit();
}

// Collects one line per finished step for timings.txt. The numbers are milliseconds since
// construction, not durations: "40: A" followed by "100: B" means that B took 60 ms. Create it at
// the start of the work it should cover.
class TTimings {
 public:
  void Step(const std::string& name) {
    // The steady clock never runs backwards, so a change of the system time during the report
    // cannot distort the figures.
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - FStart);
    FText += std::to_string(elapsed.count()) + ": " + name + CRLF;
  }
  const std::string& Text() const { return FText; }

 private:
  std::chrono::steady_clock::time_point FStart = std::chrono::steady_clock::now();
  std::string FText;
};

// Takes the image as a data URL and decodes what follows the marker: "data:image/png;base64,AAAA"
// decodes "AAAA". Text without the marker is returned unchanged, so an empty parameter stays empty
// and WriteBugFolder then writes no screenshot file.
std::string Screenshot(const std::string& img) {
  static const std::string marker = ";base64,";
  const size_t at = img.find(marker);
  return at == std::string::npos ? img : Base64Decode(img.substr(at + marker.size()), 0);
}

// The separator depends on whether any text has been gathered yet, not on the position of the
// part. Leading empty parts therefore vanish while later ones show: with "/", {"", "a"} gives "a"
// and {"a", "", "b"} gives "a//b".
std::string Joined(const std::vector<std::string>& parts, const std::string& separator) {
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : separator) + part;
  return text;
}

// Describes what the user was looking at: the active dashboard, its path, the active item and the
// selections of the filters on it. Gives an empty text without an active dashboard. The reads that
// ask for a dependency callback get NoDependencyTracking, because the text is built once and
// nothing has to be recalculated from it.
std::string DashboardLines(TApplication& application) {
  TNavInfo& navigation = application.NavInfo();
  TDashboard* dashboard = navigation.FDashboards.ActiveDashboard;
  if (dashboard == nullptr) return {};
  const TDependencyCallback& deps = NoDependencyTracking;
  std::string text = "dashboardname:\t" + dashboard->InternalName + CRLF;
  text += "dashboardpath:\t" + Joined(navigation.GetDashboardPathParts(dashboard->UID(), true, deps), "/") + CRLF;
  text += "dashboarduid:\t" + dashboard->UID().ToString() + CRLF;
  const TUID active = application.GetActiveDashboardItemRef(deps).first;
  // An active reference may be empty or name an item that is not on this dashboard; either way the
  // line is left out and the rest of the text still follows.
  if (!active.empty())
    if (const TDashboardItem* item = dashboard->FindDashboardItem(active))
      text += "activedashel:\t" + item->Name + CRLF;
  text += std::string(CRLF) + "Controls:" + CRLF;
  std::vector<TTableItem*> filters;
  GetFiltersAffectingItem(filters, *dashboard, std::make_unique<ISerializableToFrom<TDashboard>>(dashboard),
                          application.MultiDataSet(), TUID(), true, true, deps);
  // Only filters that are table item controls have a selection to print; other items in the list
  // are skipped. A control listed as Country with two selected values gives "Country:", a tab and
  // "NL,BE".
  for (TTableItem* filter : filters)
    if (auto* control = dynamic_cast<TTableItemControl*>(filter))
      text += control->ListName() + ":\t" + Joined(control->GetSelectedValueDisplayTexts(deps), ",") + CRLF;
  return text + CRLF;
}

// Turns the members of the "status" object into lines of name, tab and value. A status text that
// does not parse, or has no such object, adds just the closing blank line, so a bad status cannot
// stop the report.
std::string StatusLines(const std::string& statusText) {
  rapidjson::Document document;
  document.Parse(statusText.data(), statusText.size());
  std::string text;
  if (!document.HasParseError()) {
    const rapidjson::Value* status = JSONFindMember(document, "status");
    if (status != nullptr && status->IsObject())
      for (const auto& member : status->GetObject())
        text += std::string(member.name.GetString(), member.name.GetStringLength()) + "\t" +
                JSONValueToString(member.value) + CRLF;
  }
  return text + CRLF;
}

// Both tests are needed: the context may hold no application, or one that has not been opened.
bool IsLoaded(const TApplication* application) { return application != nullptr && application->Opened; }

// The native data files; a table whose name cannot be a file name is left out.
void SaveNativeData(TApplication& application, const std::string& lunFolder) {
  // The folder must exist before the direct write below and before the queued writes reach it.
  // File names are appended directly to lunFolder, so it has to end in "/".
  ForceDirectories(lunFolder);
  SaveFile(lunFolder + "overridenow.txt",
           DateTimeToStr(application.GetOverrideDateTime(NoDependencyTracking), StandardFormatSettings));
  for (TTable* table : application.MultiDataSet().GetTables()) {
    // Only tables derived from the common datasource class have data to save here; the others are
    // passed over without a log line.
    auto* source = dynamic_cast<TTableDatasourceCommon*>(table);
    if (source == nullptr) continue;
    if (!IsPlainFileName(source->Name())) {
      Log("Error: Table name is not a file name: " + source->Name());
      continue;
    }
    // SaveToStream writes the encrypted compressed form, which the imported bug's workspace reads.
    auto stream = std::make_unique<TStringStream>();
    source->Data().SaveToStream(*stream);
    // Writing has left the position at the end of the stream, so it is rewound before it is handed
    // over.
    stream->Seek(0, soBeginning);
    // Ownership of the stream goes to the save thread's queue, so it must not be touched after
    // this call.
    TSaveCacheThread::EnqueueStreamWrite(lunFolder + source->Name() + ".lun", std::move(stream));
  }
}

// A copy of the application that reads its sources only from the caches a developer brings.
void SaveApplicationCopy(TApplication& application, const std::string& path) {
  // The flag is changed on a clone, so the application the user has open keeps its own live data
  // setting.
  const std::unique_ptr<TApplication> copy = application.Clone();
  for (TTable* table : copy->MultiDataSet().GetTables())
    if (auto* source = dynamic_cast<TTableDatasourceCommon*>(table)) source->FLiveData = false;
  TSaveFileStream file(path);
  copy->WriteProjectDocument(file, "BPLN", "", {});
  file.Commit();
}

// Writes the state that OpenProjectSnapshot reads back. The two must agree on the "Root" element,
// the version header and the ".snapshot" extension by which the file is found.
void SaveSnapshot(TApplication& application, const std::string& path) {
  const std::unique_ptr<TLUSnapShot> snapshot = TLUSnapShot::CaptureFromApplication(stFavorite, &application);
  TBXMLDocument document;
  const TBXMLNodePtr root = document.DocumentElementByName("Root");
  TLoadSave save = WriteVersionInfo(document, lseSaveXML);
  TLoadSaveContext context;
  context.WriteReferenceNames = true;
  context.DataSet = &application.MultiDataSet();
  // The save context is passed by address, so it must stay alive until tofromXML has finished.
  save.SetContext(&context);
  snapshot->tofromXML(save, root);
  TSaveFileStream file(path);
  WriteBXMLContainer(document, file, "BXML", "");
  file.Commit();
}

// The folder of the workspace a report copies: the one named, else the open one; empty when there is
// none. A name the folder lookup refuses, or a workspace that does not exist, fails the report.
std::string WorkspaceFolderToCopy(TCore& core, const TRequestParameters& params) {
  const std::string named = RequestParameter(params, "workspace");
  if (!named.empty()) return core.GetWorkspaceDirectory(named, 0);
  // Without a named workspace, an application opened outside workspace mode gives an empty result,
  // and WriteBugFolder then copies the application's own file instead.
  if (core.HasSelection() && core.ConfigurationMode() == cmWorkspace)
    return core.GetWorkspaceDirectory(core.Workspace(), 0);
  return {};
}

// Fills the folder from the general to the specific: texts, screenshot, database, then what needs
// a loaded application. Names are appended directly to bugFolder, so it must end in "/". An
// exception leaves the files written so far in place and reaches HandleReportBug, which turns it
// into a failure reply.
void WriteBugFolder(const TBugReportContext& context, const TRequestParameters& params, TBugReportStages stages,
                    const std::string& bugFolder, const std::string& bugInfo, const std::string& screenshot,
                    TTimings& timings) {
  TCore& core = *context.Core;
  CreateDir(bugFolder);
  SaveFile(bugFolder + "reportbuginfo.txt", bugInfo);
  const bool withData = stages.Contains(brsData);
  const std::string sessionLog = SessionLogFileName();
  if (withData && !sessionLog.empty() && FileExists(sessionLog)) CopyFile(sessionLog, bugFolder + "Sessionlog.txt");
  timings.Step("Save text files");
  if (stages.Contains(brsScreenshot) && !screenshot.empty()) {
    SaveFile(bugFolder + "screenshot.png", screenshot);
    timings.Step("Save screenshot");
  }
  if (withData) {
    std::string database = StripBugReportDatabase(core);
    timings.Step("Copy database");
    // An empty result means there was nothing to reduce, so no authentication.db is made.
    if (!database.empty())
      TSaveCacheThread::EnqueueStreamWrite(bugFolder + "authentication.db",
                                           std::make_unique<TStringStream>(std::move(database)));
    timings.Step("Save database");
  }
  TApplication* application = context.Application;
  // Everything below reads the application, so a report without a loaded one ends here, with no
  // timings.txt.
  if (!IsLoaded(application)) return;
  const std::string fileName = ExtractFileName(application->FileName);
  if (withData) SaveNativeData(*application, bugFolder + "LUNCache/");
  // Recorded whether or not data was allowed, so this line in timings.txt does not prove that the
  // files were saved.
  timings.Step("Save LUN files");
  // The copy is named after the application's file; an application without a file name has nothing
  // to be saved under.
  if (stages.Contains(brsApplication) && !fileName.empty()) {
    SaveApplicationCopy(*application, bugFolder + fileName);
    timings.Step("Save applications");
  }
  if (withData) {
    SaveSnapshot(*application, bugFolder + "bugreport.snapshot");
    timings.Step("Save snapshot");
    if (!fileName.empty()) TSaveCacheThread::EnqueueApplicationSave(bugFolder + fileName,
                                                                   application->SaveAttributeCacheToStream(0));
    timings.Step("Save cache");
    // The workspace takes precedence over the single file. The file gets ".orig" appended because
    // its plain name belongs to the copy made above.
    const std::string workspace = WorkspaceFolderToCopy(core, params);
    // The copies never replace what an earlier report of the same bug left.
    if (!workspace.empty())
      CopyDirRecursive(workspace, bugFolder + "workspace/");
    else if (!fileName.empty() && FileExists(application->FileName))
      CopyFile(application->FileName, bugFolder + fileName + ".orig");
    timings.Step("Save original workspace/application");
  }
  // Written last so that it holds every step. For queued writes the times cover the handover, not
  // the writing itself.
  SaveFile(bugFolder + "timings.txt", timings.Text());
}

}  // namespace

// Builds the text used both for the ticket and for reportbuginfo.txt. It also works without a
// loaded application, in which case the dashboard part is missing. An unknown sensitivity key
// throws from DataSensitivityText.
std::string BugInformationText(TApplication* application, const TRequestParameters& params,
                               const std::string& statusText) {
  const std::string key = RequestParameter(params, "dataSensitivity");
  std::string text = RequestParameter(params, "url") + CRLF + CRLF;
  text += std::string("description:") + CRLF + RequestParameter(params, "description") + CRLF + CRLF;
  text += "buildnr:\t" + GenerationNumber() + CRLF;
  text += "version:\t" + GetVersionText() + CRLF;
  text += "dataSensitivity:\t" + key + " (" + DataSensitivityText(key) + ")" + CRLF + CRLF;
  if (IsLoaded(application)) text += DashboardLines(*application);
  text += StatusLines(statusText);
  return text + RequestParameter(params, "callbackinfo");
}

// The order matters: the share and the sensitivity are checked first, then the texts are
// collected, then the ticket is created, and the folder comes last because it is named after the
// ticket's key. Without the tracker the caller's "bugnumber" names the folder.
std::string HandleReportBug(const TBugReportContext& context, const TRequestParameters& params) {
  const std::string& reportFolder = context.ReportFolder;
  if (reportFolder.empty() || !DirectoryExists(reportFolder))
    return Failure("Report bug path (" + reportFolder +
                   ") does not exist, please create it or change the path in ServerSettings.json");
  TTimings timings;
  const TBugReportStages stages = BugReportStagesOf(RequestParameter(params, "dataSensitivity"));
  // The image is decoded only if the chosen level includes it; otherwise both the ticket and the
  // folder receive an empty string.
  const std::string screenshot = stages.Contains(brsScreenshot) ? Screenshot(RequestParameter(params, "img")) : std::string();
  const std::string bugInfo = BugInformationText(context.Application, params, context.StatusText);
  timings.Step("Collect buginfo");

  std::string bugNumber = RequestParameter(params, "bugnumber");
  std::string ticketId;
  const bool allowApi = StrToBool(RequestParameter(params, "allowapi"));
  if (allowApi) {
    if (!FileExists(reportFolder + IssueTrackerCredentialsFile))
      return Failure("Bug report failed. No credentials where found to report bug with.");
    if (RequestParameter(params, "requester").empty() || RequestParameter(params, "subject").empty() || RequestParameter(params, "description").empty())
      return Failure("Bug report failed. One of the mandatory fields was empty.");
    std::string reply;
    try {
      reply = CreateBugTicket(params, reportFolder, bugInfo, screenshot, context.IssueTrackerUrl);
      // A reply without a "key" member gives an empty id here, which is refused below.
      ticketId = ParseJSONToStringMap(reply)["key"];
    } catch (const std::exception& failure) {
      return Failure(failure.what());
    }
    if (ticketId.empty()) return Failure("Issue key is empty.");
    // The key becomes a folder name: the ticket exists, so the reply names it.
    if (!IsPlainFileName(ticketId)) return Failure("Invalid bug number.", ticketId);
    bugNumber = ticketId;
  } else {
    if (bugNumber.empty() || RequestParameter(params, "description").empty())
      return Failure("Bug report failed. One of the mandatory fields was empty.");
    // The number comes from the request and becomes a folder name, so it must be a plain file name
    // to stay directly below the report share.
    if (!IsPlainFileName(bugNumber)) return Failure("Invalid bug number.");
  }
  timings.Step("Create ticket");
  try {
    WriteBugFolder(context, params, stages, reportFolder + bugNumber + "/", bugInfo, screenshot, timings);
  } catch (const std::exception& failure) {
    // The ticket may exist already: the reply names it whatever went wrong.
    return Failure(std::string("Unexpected error: ") + failure.what(), ticketId);
  }
  // "ticketid" is empty when the caller supplied the bug number, since no ticket was created.
  return TJSONObject().Add("result", true).Add("ticketid", ticketId).GetJSON();
}

// The credentials file is looked for only in an existing folder, so "hasapi" is never true while
// "hasvalidpath" is false.
std::string HandleCheckReportBugPath(const std::string& reportFolder) {
  const bool exists = !reportFolder.empty() && DirectoryExists(reportFolder);
  return TJSONObject()
      .Add("hasvalidpath", exists)
      .Add("hasapi", exists && FileExists(reportFolder + IssueTrackerCredentialsFile))
      .GetJSON();
}

std::string FindSnapshotFile(const std::string& folder) {
  // A folder that does not exist gives an empty list, just like one without snapshots, so callers
  // need no separate check. Subfolders are not listed.
  const QStringList names =
      QDir(QString::fromStdString(folder)).entryList({"*.snapshot"}, QDir::Files | QDir::Hidden, QDir::Unsorted);
  return names.isEmpty() ? std::string() : names.first().toStdString();
}

std::string OpenProjectSnapshot(TApplication& application) {
  // For an application at "/bugs/7/a.x" this is "/bugs/7/buginfo/".
  const std::string folder = IncludeTrailingPathDelimiter(ExtractFilePath(application.FileName)) + "buginfo/";
  const std::string name = FindSnapshotFile(folder);
  if (name.empty()) return TJSONObject().Add("succes", false).Add("reason", "no snapshot file found").GetJSON();
  TFileStream file(folder + name, fmOpenRead);
  const TBXMLDocumentPtr document = ReadBXMLContainer(file, "");
  TLUSnapShot snapshot;
  TLoadSave load(lseLoadXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
  // The version header has to be taken over before the content is read, so that the snapshot is
  // loaded according to the version that wrote it.
  load.FromVersionInfo(*document);
  snapshot.tofromXML(load, document->DocumentElementByName("Root"));
  // What no longer fits the application is left as it is.
  (void)snapshot.Restore(&application, rfmRestoreSkipValueCheck);
  return TJSONObject().Add("succes", true).GetJSON();
}

}  // namespace DudizezAzevoz

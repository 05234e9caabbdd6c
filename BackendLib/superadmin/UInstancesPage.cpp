/*
 * Answers the console's instance queries: lists the runs and instances of an environment, returns
 * their logs, changes an instance's status and exports instances as a zip or into a data set.
 * HandleInstancesQuery checks the environment, data set, instances and run id first and then calls
 * one operation through a task table, so the operations can build paths from these values. The
 * state is on disk under "datax/_instances/", in run records, marked files and small text files.
 * Both exports read the organisation and module codes of the instances and make a database copy
 * limited to those organisations; the zip is written later, by a callback of the reply's stream.
 */
#include "superadmin/UInstancesPage.h"

#include "DateUtils.h"
#include "SysUtils.h"
#include "UAssert.h"
#include "UTextHelpers.h"
#include "authentication/UOrganizationCode.h"
#include "core/UCore.h"
#include "core/UCoreGit.h"
#include "database/UAuthenticationExport.h"
#include "database/UInstances.h"
#include "database/USQLiteDatabase.h"
#include "database/UServerDataPaths.h"
#include "dataserver/UBuildTransfer.h"
#include "json/UJSONBuilder.h"
#include "json/UJSONRoutines.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "service/UGit.h"
#include "service/UTaskTable.h"
#include "service/UWebResponse.h"
#include "storage/UDirectory.h"
#include "storage/UFindFiles.h"
#include "storage/UJsonMarkedFile.h"
#include "storage/streams/UFileToString.h"
#include "storage/streams/UPullStream.h"
#include "superadmin/UApplicationReleases.h"
#include "superadmin/UDatasetAuthentication.h"
#include "superadmin/UInstanceLogText.h"
#include "superadmin/ULocalReleaseCatalogue.h"
#include "superadmin/USuperAdmin.h"

#include <Poco/DateTime.h>
#include <Poco/Path.h>
#include <Poco/Zip/Compress.h>
#include <git2.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace DudizezAzevoz {

namespace {

// The environment folder of the instances, ending in "/" unless the environment is empty.
std::string EnvironmentFolder(const TCore& core, const std::string& environment) {
  // Without an environment this is the "_instances/" folder itself, which already ends in a
  // separator; "test" gives ".../_instances/test/". Callers append instance and file names
  // directly.
  std::string folder = core.ConfigRoot() + "datax/_instances/" + environment;
  if (!environment.empty() && !folder.ends_with("/") && !folder.ends_with("\\")) folder += "/";
  return folder;
}

// The whole text at a path of a release; a file that cannot be read fails the caller with the git layer's error.
std::string ReleaseFileText(const std::string& path) { return StreamToString(*OpenPathStream(path)); }

// The build a release records; a release whose build file cannot be read fails the caller.
std::string ReleaseBuild(const std::string& tagId) {
  return ReleaseFileText(std::string(GitPathPrefix) + "tag/" + tagId + "/.lu/buildver.txt");
}

// The position may equal the text's length but not exceed it, or compare throws. A remainder
// shorter than the wanted text just does not match.
bool FollowedBy(std::string_view text, size_t position, std::string_view what) {
  return text.compare(position, what.size(), what) == 0;
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing before the check flushes the buffer, so that an error of the last write, such as a
  // full disk, is reported too.
  out.close();
  if (!out) throw lu::exception("Failed to write file: " + path);
}

// A run's log in one read: the page reads every log of an environment.
std::string ReadLog(const std::string& path) {
  // Opening at the end makes tellg the file's size. Only that many bytes are read, so lines added
  // to the log in the meantime are left out; an empty log gives an empty text.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) throw lu::exception("Failed to open file: " + path);
  std::string bytes(static_cast<size_t>(in.tellg()), '\0');
  in.seekg(0);
  if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) throw lu::exception("Failed to read file: " + path);
  return bytes;
}

bool MatchesCacheFile(const std::string& name) { return name.ends_with(".lun") || name == "overridenow.txt"; }

// The labels of the local releases by the id their tag reference points at.
std::map<std::string, std::vector<std::string>> LocalReleaseLabels(const TCore& core) {
  std::map<std::string, std::vector<std::string>> labels;
  GitRepository repository;
  OpenWorkspaceRepository(core.CoreGit(), repository, "", 0);
  for (const std::string& name : GitTag::list_match(repository, LocalReleasePattern)) {
    const GitTag tag = LocalReleaseTag(repository, name);
    // The key is the id of the tag object, not of the commit it tags, and must match the
    // "envtagid" that InstanceInfo looks up. Several labels may share one id, hence a list.
    labels[GitOidToString(*git_tag_id(tag.ptr()))].push_back(ReleaseDisplayNameFromMessage(tag.message()));
  }
  return labels;
}

std::string JoinLabels(const std::map<std::string, std::vector<std::string>>& labels, const std::string& id) {
  const auto found = labels.find(id);
  return found == labels.end() ? std::string() : JoinStrings(found->second, ", ");
}

TJSONArray OrganizationApplicationAccess(TSuperAdmin& console) {
  TSQLiteTransaction transaction =
      console.BeginDatasetAuthenticationTransaction(std::string(), std::string(), "instance data application access");
  const TSqlRows qres = transaction.Query(OrganizationApplicationAccessQuery);
  transaction.Commit();
  // The rows of one query all have the same columns, so checking the first is enough; no rows at
  // all is a valid answer.
  LU_ASSERT(qres.empty() || qres[0].size() == 2);
  TJSONArray access;
  for (const TSqlRow& row : qres) {
    TJSONObject entry;
    entry.Add("orgcode", ToExternalOrganizationCode(row[0]));
    entry.Add("modcode", row[1]);
    access.AddObject(entry);
  }
  return access;
}

void AddZipEntry(Poco::Zip::Compress& zip, const Poco::DateTime& time, const std::string& entry,
                 std::istream& input, bool deflate) {
  Poco::Path name;
  // The whole entry, slashes included, is set as the file name, so that Poco does not parse it as
  // a path of the platform.
  name.setFileName(entry);
  if (deflate)
    zip.addFile(input, time, name, Poco::Zip::ZipCommon::CM_DEFLATE, Poco::Zip::ZipCommon::CL_MAXIMUM);
  else
    zip.addFile(input, time, name, Poco::Zip::ZipCommon::CM_STORE, Poco::Zip::ZipCommon::CL_NORMAL);
}

// Where one instance lies and which data it ran on. Folder ends in "/"; the two codes have passed
// the path check together, so both exports may use them as folder names.
struct TInstanceCodes {
  std::string Folder;
  std::string Organization;
  std::string Module;
};

// Accepts an instance with or without a trailing slash. The codes come from the instance's own
// files and not from its name, so they need a check of their own even though the query has already
// checked the name.
TInstanceCodes ReadInstanceCodes(const std::string& environmentFolder, const std::string& instance) {
  TInstanceCodes codes;
  codes.Folder = environmentFolder + instance;
  if (!codes.Folder.ends_with("/")) codes.Folder += "/";
  // The instance files of this page are read through the stream: a missing or unreadable one ends the
  // request with the stream's error instead of reading as an empty text.
  codes.Organization = FileToBytes(codes.Folder + "orgcode.txt");
  codes.Module = FileToBytes(codes.Folder + "module.txt");
  // The codes become folder and entry names of the data set.
  if (!IsValidServerDataPath(codes.Organization + "/" + codes.Module))
    throw lu::exception("invalid instance for instances query");
  return codes;
}

// Returns bare names, because the callers join each one to two folders: the instance's cache to
// read from and the module's "LUNCache/" to write to.
std::vector<std::string> CacheFiles(const std::string& cacheFolder) {
  std::vector<std::string> names;
  for (const std::string& name : FindFiles(cacheFolder, TFindKind::Files, false))
    if (MatchesCacheFile(name)) names.push_back(name);
  return names;
}

// The database copy goes out in a download or into a development data set: it holds only the
// instances' organisations, and no password or other secret. An export of the whole authentication
// database would send every organisation's secrets out with it.
std::string InstancesDatabaseCopy(const TCore& core, const std::vector<TInstanceCodes>& instances) {
  std::vector<std::string> codes;
  for (const TInstanceCodes& instance : instances)
    if (std::find(codes.begin(), codes.end(), instance.Organization) == codes.end())
      codes.push_back(instance.Organization);
  // The instances ran on the server's rows, whichever database a selection of this core chose.
  TSQLiteDatabase database(dbtEndUserInfo, ServerAuthenticationDatabasePath(core));
  return ExportInstanceOrganizationsAuthentication(database, codes);
}

}  // namespace

// One pass over the log gives what demoting the instances' reports first and searching afterwards
// would give; logs of a whole environment are read for one page.
std::string RunLogStatus(std::string_view log) {
  // An error ends the search at once, while a warning is only remembered, since an error may still
  // follow it. A log with neither gives the empty text.
  bool warning = false;
  const char* const begin = log.data();
  const char* const end = begin + log.size();
  for (const char* at = begin; (at = static_cast<const char*>(std::memchr(at, ']', static_cast<size_t>(end - at))));
       ++at) {
    // A bracket that ends the log or has no space after it starts no report. Skipping it here also
    // keeps the position below within the log, as FollowedBy requires.
    if (at + 1 == end || at[1] != ' ') continue;
    const size_t after = static_cast<size_t>(at - begin) + 2;
    if (FollowedBy(log, after, "Error: ")) {
      // The 7 is the length of "Error: ". Thus "] Error: Instance: x" is passed over and "] Error:
      // x" makes the run an error.
      if (!FollowedBy(log, after + 7, "Instance: ")) return "error";
    } else if (FollowedBy(log, after, "Exception: ")) {
      // Exceptions have no exemption for instances: "] Exception: Instance: x" still makes the run
      // an error.
      return "error";
    } else if (!warning && FollowedBy(log, after, "Warning: ")) {
      warning = !FollowedBy(log, after + 9, "Instance: ");
    }
  }
  return warning ? "warning" : "";
}

// Writes the archive in one pass from front to back: the marker first, then the cache files, then
// the database. The marker "usemodcodes.marker" is the one ExportInstancesToDataset puts into a
// new data set and demands of an existing one.
void WriteInstancesZip(const TInstancesZipSource& source, TStream* output) {
  ostream_wrapper out(output);
  // The output is declared as not seekable, so Poco does not go back to fill in sizes, and Zip64
  // is forced because an entry's size is not known in advance.
  Poco::Zip::Compress zip(out, false, true);
  const Poco::DateTime now;
  {
    std::istringstream empty;
    AddZipEntry(zip, now, "usemodcodes.marker", empty, true);
  }
  for (const auto& [path, entry] : source.Files) {
    std::ifstream input(path, std::ios::binary);
    // The files are opened only now and not when the export was requested, so one that has
    // disappeared since then ends the writing with an exception.
    if (!input) throw lu::exception("Failed to open file: " + path);
    // Cache files are stored as they are; only the marker and the database are deflated.
    AddZipEntry(zip, now, entry, input, false);
  }
  {
    std::istringstream database(source.DatabaseBytes);
    AddZipEntry(zip, now, source.DatabaseEntry, database, true);
  }
  // Closing writes the zip's central directory, without which the archive cannot be read. The
  // flush has to come after it to pass those last bytes on to the output.
  zip.close();
  out.flush();
}

std::string ExportInstanceOrganizationsAuthentication(TSQLiteDatabase& database,
                                                      const std::vector<std::string>& organizationCodes) {
  // Without a database file the result is empty, and the exports then write an empty
  // "authentication.db".
  if (!FileExists(database.Path())) return {};
  std::vector<std::string> ids;
  {
    // The transaction has a block of its own, so that it is over before the export below works on
    // the same database.
    TSQLiteTransaction transaction = database.BeginTransaction("instance export organizations", dbModeReadOnly);
    for (const TSqlRow& row : transaction.Query("select id, code from organization")) {
      // The wanted codes come from "orgcode.txt" and are compared with the external form of the
      // stored code. A code without a row is skipped silently.
      const std::string code = ToExternalOrganizationCode(row[1]);
      if (std::find(organizationCodes.begin(), organizationCodes.end(), code) != organizationCodes.end())
        ids.push_back(row[0]);
    }
    transaction.Commit();
  }
  return ExportOrganizationsAuthentication(database, ids);
}

TWebResponse TSuperAdmin::HandleInstancesQuery(const TStringMap& params, TRequestUpdateSet*) {
  std::string environment = RequestParameter(params, "env");
  // "env" wins over "environment". Both may be missing: the empty environment is let through.
  if (environment.empty()) environment = RequestParameter(params, "environment");
  if (!environment.empty() && !IsValidPlainName(environment))
    throw lu::exception("invalid env for instances query");
  const std::string dataset = RequestParameter(params, "dataset");
  if (!dataset.empty() && !IsValidDatasetName(dataset)) throw lu::exception("Invalid dataset for instances query");
  const std::string instancesText = RequestParameter(params, "instances");
  std::vector<std::string> instances;
  if (!instancesText.empty()) instances = ParseJSONStringArray(instancesText);
  for (const std::string& instance : instances)
    if (!IsValidServerDataPath(instance)) throw lu::exception("invalid instance for instances query");
  const std::string runId = RequestParameter(params, "runid");
  if (!runId.empty() && !IsValidServerDataPath(runId)) throw lu::exception("Invalid runid for instances query");

  // Local, so that its members reach the page's own operations.
  struct TInstancesTasks {
    // The members are references to locals of HandleInstancesQuery, so the object must not outlive
    // that call.
    TSuperAdmin& Admin;
    const std::string& Environment;
    const std::vector<std::string>& Instances;
    const std::string& Dataset;
    const std::string& RunId;

    TWebResponse GetInfo() {
      TJSONObject reply;
      reply.Add("environments", Admin.FCore->ServerSettings.Environments);
      return TWebResponse(std::move(reply));
    }
    TWebResponse InstanceInfo() { return TWebResponse(Admin.InstanceInfo(Environment)); }
    TWebResponse Logs() { return TWebResponse(Admin.InstanceLogs(Environment, Instances)); }
    TWebResponse RunLog() { return TWebResponse(Admin.RunLog(Environment, RunId)); }
    // Both marking tasks share one operation; the flag chooses the direction, true for fixed and
    // false for blocked.
    TWebResponse MarkFixed() { return TWebResponse(Admin.MarkInstances(Environment, Instances, true)); }
    TWebResponse MarkBlocked() { return TWebResponse(Admin.MarkInstances(Environment, Instances, false)); }
    TWebResponse Export() { return Admin.ExportInstances(Environment, Instances); }
    TWebResponse ExportToDataset() { return Admin.ExportInstancesToDataset(Environment, Instances, Dataset); }
  };
  // The rows come from the included list: each entry of it must name a member of TInstancesTasks,
  // while its third argument is dropped here.
  struct TTask {
    const char* Name;
    TWebResponse (TInstancesTasks::*Member)();
  };
  static const TTask tasks[] = {
#define INSTANCES_TASK(name, member, parameters) {name, &TInstancesTasks::member},
#include "superadmin/UInstancesTasks.def"
  };
  const TTask* found = FindTaskRow(tasks, RequestParameter(params, "task"));
  if (!found) throw lu::exception("unhandled instances query");
  TInstancesTasks request{*this, environment, instances, dataset, runId};
  return (request.*found->Member)();
}

// Gathers everything the page shows in one reply: active instances, runs, instances, applications,
// organisations and access rights. An exception in one part, such as a release without a readable
// build file, ends the whole reply.
TJSONObject TSuperAdmin::InstanceInfo(const std::string& environment) {
  const std::string folder = FCore->ConfigRoot() + "datax/_instances/" + environment + "/";
  TJSONObject reply;

  TJSONArray active;
  for (const std::string& organization : FindFiles(folder, TFindKind::Folders, false)) {
    for (const auto& [key, value] : ReadJsonMarkedFile(folder + organization + "/", "index")) {
      if (!key.starts_with("instance-")) continue;
      TJSONObject entry;
      // The 9 is the length of "instance-": the key "instance-shop" gives the module "shop".
      entry.Add("module", key.substr(9));
      entry.Add("orgcode", organization);
      entry.Add("instid", value);
      active.AddObject(entry);
    }
  }
  reply.AddArray("active", active);

  const std::map<std::string, std::vector<std::string>> labels = LocalReleaseLabels(*FCore);
  TJSONArray runs;
  const std::string tagId = LookupEnvironmentTagId(environment);
  // "<notfound>" is the lookup's answer for an environment without a release. Such an environment
  // gets no "<Next>" row and an empty list of modules.
  const bool tagged = tagId != "<notfound>";
  if (tagged) {
    TJSONObject next;
    // This row stands for a run that has not happened: it has no record on disk, and "isfake" lets
    // the receiver tell it from the others.
    next.Add("isfake", true);
    next.Add("runid", "<next>");
    next.Add("envtagid", tagId);
    next.Add("buildver", ReleaseBuild(tagId));
    next.Add("tag_name", JoinLabels(labels, tagId));
    next.Add("name", "<Next>");
    runs.AddObject(next);
  }
  std::vector<std::string> runFiles;
  for (const std::string& name : FindFiles(folder, TFindKind::Files, false))
    if (name.starts_with("run-") && name.ends_with(".json")) runFiles.push_back(name);
  // The comparison is reversed, so the highest run name comes first, right after the "<Next>" row.
  std::sort(runFiles.begin(), runFiles.end(),
            [](const std::string& a, const std::string& b) { return NaturalCompare(a, b, CompareText) > 0; });
  for (const std::string& file : runFiles) {
    // "run-" and ".json" take 9 characters, so "run-20300105-2.json" gives the id "20300105-2". A
    // file named just "run-.json" would have an empty id and fails the assertion.
    LU_ASSERT(file.size() > 9);
    const std::string id = file.substr(4, file.size() - 9);
    TStringMap record = ParseJSONToStringMap(FileToBytes(folder + "run-" + id + ".json"));
    const std::string& datetime = record["datetime"];
    const TDateTime start = StrToDateTime(datetime);
    const std::string& runTag = record["envtagid"];
    TJSONObject run;
    run.Add("runid", id);
    run.Add("datetime", datetime);
    run.Add("time", FormatDateTime(start, "h:nn", "en"));
    run.Add("start", start.Val());
    run.Add("envtagid", runTag);
    run.Add("buildver", ReleaseBuild(runTag));
    run.Add("tag_name", JoinLabels(labels, runTag));
    // An empty status means that no log was recorded or that the log has no error or warning;
    // "unknown" means that a log was recorded but its file is gone.
    std::string status;
    if (const std::string& log = record["logfile"]; !log.empty())
      status = FileExists(log) ? RunLogStatus(ReadLog(log)) : std::string("unknown");
    run.Add("status", status);
    std::string name = datetime.substr(0, 10);
    // What follows the last dash of the id goes in brackets after the first ten characters of the
    // date: the id "20300105-2" adds " (2)".
    if (const size_t dash = id.rfind('-'); dash != std::string::npos) name += " (" + id.substr(dash + 1) + ")";
    run.Add("name", name);
    runs.AddObject(run);
  }
  reply.AddArray("runs", runs);

  TJSONArray instances;
  for (const TInstanceInfo& instance : ListInstances(folder, "*", "*")) {
    TJSONObject entry;
    entry.Add("runid", instance.RunId);
    entry.Add("module", instance.Module);
    entry.Add("orgcode", instance.OrgCode);
    entry.Add("warnings", instance.HasWarning);
    entry.Add("instid", instance.InstId);
    entry.Add("status", instance.Status);
    const std::string instanceFolder = folder + instance.OrgCode + "/" + instance.InstId;
    // The three time fields are sent together or not at all: an instance with only one of the
    // files has no "start", "stop" or "duration". The file names are appended directly, so InstId
    // must end in a separator.
    if (FileExists(instanceFolder + "start.txt") && FileExists(instanceFolder + "stop.txt")) {
      const TDateTime start = StrToDateTime(FileToBytes(instanceFolder + "start.txt"));
      const TDateTime stop = StrToDateTime(FileToBytes(instanceFolder + "stop.txt"));
      entry.Add("start", start.Val());
      entry.Add("stop", stop.Val());
      entry.Add("duration", stop.Val() - start.Val());
    }
    instances.AddObject(entry);
  }
  reply.AddArray("instances", instances);

  TJSONArray modules;
  if (tagged) {
    // The console's core has an authentication database of its own only once a mode is selected;
    // until then the application rows are the server's.
    TSQLiteDatabase* own = FCore->SelectedAuthenticationDatabase();
    TSQLiteTransaction transaction = own != nullptr ? own->BeginTransaction("Open application", dbModeReadOnly)
                                                    : BeginServerAuthenticationTransaction(*FCore, "Open application");
    for (const TProjectInfo& project : FCore->ReadProjectList(transaction, cmEnvironment, environment, "", 0)) {
      TJSONObject module;
      module.Add("code", project.Code);
      module.Add("name", project.Name);
      modules.AddObject(module);
    }
  }
  reply.AddArray("modules", modules);
  reply.AddArray("organizations", ListOrganizations(std::string()));
  reply.AddArray("access", OrganizationApplicationAccess(*this));
  return reply;
}

// Joins the session logs of the instances into one text, with a ">>>" line before each instance
// and a ">" line before each file. An instance without logs still gets its line.
TJSONObject TSuperAdmin::InstanceLogs(const std::string& environment, const std::vector<std::string>& instances) {
  const std::string folder = EnvironmentFolder(*FCore, environment);
  std::string text;
  for (const std::string& instance : instances) {
    text += ">>>" + instance + "\n";
    std::vector<std::string> names;
    for (const std::string& name : FindFiles(folder + instance, TFindKind::Files, false))
      if (name.starts_with("session_") && name.ends_with(".txt")) names.push_back(name);
    std::sort(names.begin(), names.end());
    // The instance is joined to the file name without a separator and so has to bring its own
    // trailing slash.
    for (const std::string& name : names) text += ">" + name + ":\n\n" + FileToBytes(folder + instance + name) + "\n\n";
  }
  TJSONObject reply;
  reply.Add("data", text);
  return reply;
}

TJSONObject TSuperAdmin::RunLog(const std::string& environment, const std::string& runId) {
  // The request writes the id with an underscore and the file has a dash: "run_20300105-2" reads
  // "run-20300105-2.json".
  if (!runId.starts_with("run_")) throw lu::exception("invalid runid");
  const std::string folder = EnvironmentFolder(*FCore, environment);
  TStringMap record = ParseJSONToStringMap(FileToBytes(folder + "run-" + runId.substr(4) + ".json"));
  TJSONObject reply;
  reply.Add("data", FileToBytes(record["logfile"]));
  return reply;
}

// Moves each instance one step between states and goes on after one that fails, so the reply has
// an outcome for each instance besides the two counts.
TJSONObject TSuperAdmin::MarkInstances(const std::string& environment, const std::vector<std::string>& instances,
                                       bool fixed) {
  const std::string folder = EnvironmentFolder(*FCore, environment);
  TJSONObject outcomes;
  int64_t ok = 0;
  int64_t failed = 0;
  for (const std::string& instance : instances) {
    const std::string instanceFolder = folder + instance;
    const std::string module = FileToBytes(instanceFolder + "module.txt");
    // The organisation is the first folder of the instance's path: "acme/17/" gives "acme".
    const std::string organization = instance.substr(0, instance.find('/'));
    const std::string current = GetJsonMarkedFileVersion(instanceFolder, "status");
    std::string expected;
    std::string next;
    // Fixing turns "error" into "fixed" and "blocked" into "ok"; blocking turns "ok" into
    // "blocked" and "fixed" into "error". For any other current state the second pair is used,
    // with an expected state that differs from the current one.
    if (fixed) {
      expected = current == "error" ? "error" : "blocked";
      next = current == "error" ? "fixed" : "ok";
    } else {
      expected = current == "ok" ? "ok" : "fixed";
      next = current == "ok" ? "blocked" : "error";
    }
    bool outcome = false;
    // An instance counts as done only when its marker was moved and the update of the active
    // instance gave a result. The update comes second because the status has to be in place first;
    // a false outcome can therefore also follow a moved marker.
    if (MoveJsonMarker(instanceFolder, "status", next, expected))
      outcome = !UpdateActiveInstance(folder, organization, module, ReleaseFileText).empty();
    outcomes.Add(instance, outcome);
    ++(outcome ? ok : failed);
  }
  TJSONObject reply;
  reply.AddObject("status", outcomes);
  reply.Add("count_ok", ok);
  reply.Add("count_err", failed);
  return reply;
}

TWebResponse TSuperAdmin::ExportInstances(const std::string& environment, const std::vector<std::string>& instances) {
  if (instances.empty()) throw lu::exception("no instances to export");
  const std::string folder = EnvironmentFolder(*FCore, environment);
  std::vector<TInstanceCodes> codes;
  TInstancesZipSource source;
  for (const std::string& instance : instances) {
    codes.push_back(ReadInstanceCodes(folder, instance));
    const TInstanceCodes& one = codes.back();
    for (const std::string& name : CacheFiles(one.Folder + "LUNCache/"))
      source.Files.emplace_back(one.Folder + "LUNCache/" + name, one.Organization + "/" + one.Module + "/LUNCache/" + name);
  }
  // A single instance has its database inside the organisation's folder, as
  // "acme/authentication.db". Two or more share one at the top, even when they belong to the same
  // organisation.
  source.DatabaseEntry = codes.size() == 1 ? codes[0].Organization + "/authentication.db" : "authentication.db";
  source.DatabaseBytes = InstancesDatabaseCopy(*FCore, codes);
  // The callback owns the file list and the database bytes, since the locals of this method are
  // gone once the reply is returned.
  TWebResponse reply(MakePullStream(
      [source = std::move(source)](TStream* stream) { WriteInstancesZip(source, stream); }));
  reply.Headers["Content-Type"] = "application/octet-stream";
  return reply;
}

TWebResponse TSuperAdmin::ExportInstancesToDataset(const std::string& environment,
                                                   const std::vector<std::string>& instances,
                                                   const std::string& dataset) {
  if (instances.empty()) throw lu::exception("no instances to export");
  // Without a name the target would be the data-set root itself, whose folders would be replaced.
  if (dataset.empty()) throw lu::exception("Invalid dataset for instances query");
  const std::string folder = EnvironmentFolder(*FCore, environment);
  const std::string root = FCore->DatasetsPath();
  if (!DirectoryExists(root)) throw lu::exception("Dataset path does not exist.");
  std::string target = root + dataset;
  if (!target.ends_with("/")) target += "/";

  std::vector<TInstanceCodes> codes;
  for (const std::string& instance : instances) codes.push_back(ReadInstanceCodes(folder, instance));
  // The codes and the database copy are complete before the target is touched, so an unreadable
  // instance leaves the data set as it was.
  const std::string database = InstancesDatabaseCopy(*FCore, codes);

  bool topDatabase = false;
  if (DirectoryExists(target)) {
    std::vector<std::string> markers;
    for (const std::string& name : FindFiles(target, TFindKind::Files, false))
      if (name.ends_with(".marker")) markers.push_back(name);
    // An existing data set must have exactly this one marker. One without markers is refused, and
    // so is one made by ImportBug, which has "importedbug.marker".
    if (markers != std::vector<std::string>{"usemodcodes.marker"})
      throw lu::exception("incompatible markers in dataset");
    // A database at the top is kept as the only one and replaced; otherwise the loop below writes
    // a copy into each organisation's folder.
    if (FileExists(target + "authentication.db")) {
      WriteBytes(target + "authentication.db", database);
      topDatabase = true;
    }
  } else {
    if (!CreateDir(target)) throw lu::exception("Failed to create folder: " + target);
    WriteBytes(target + "usemodcodes.marker", {});
  }

  TTempDir trash("export-instances");
  for (const TInstanceCodes& instance : codes) {
    const std::string moduleFolder = target + instance.Organization + "/" + instance.Module + "/";
    // The old module folder is moved away as a whole, so no cache file of an earlier export
    // remains among the new ones. When two instances share organisation and module, the later one
    // replaces the earlier.
    if (DirectoryExists(moduleFolder)) trash.MoveIntoForDeletion(moduleFolder);
    ForceDirectories(moduleFolder + "LUNCache/");
    const std::string cacheFolder = instance.Folder + "LUNCache/";
    for (const std::string& name : CacheFiles(cacheFolder))
      if (!CopyFile(cacheFolder + name, moduleFolder + "LUNCache/" + name)) throw lu::exception("Failed to copy file.");
    // The organisation's folder exists by now, created along with the module's. Instances of one
    // organisation write the same bytes again.
    if (!topDatabase) WriteBytes(target + instance.Organization + "/authentication.db", database);
  }
  return TWebResponse(TJSONObject());
}

}  // namespace DudizezAzevoz

#include "dataserver/UInstalledBuilds.h"

#include "DateUtils.h"
#include "SysUtils.h"
#include "UDateTime.h"
#include "UTextHelpers.h"
#include "core/UCore.h"
#include "dataserver/UBuildActivation.h"
#include "dataserver/UBuildDeletion.h"
#include "dataserver/UBuildTransfer.h"
#include "json/UJSONBuilder.h"
#include "lu/exception.h"
#include "service/URequestUpdate.h"
#include "service/UTaskTable.h"
#include "storage/UFindFiles.h"
#include "storage/UJsonMarkedFile.h"
#include "storage/streams/UFileToString.h"

#include <boost/regex.hpp>

namespace DudizezAzevoz {
namespace {

constexpr const char* SoftwareIdPattern = R"(\blu~[^~/]*\b)";
constexpr const char* DateFormat = "yyyy-mm-dd hh:nn";

std::string BuildsFolder(const TCore& core) { return core.ConfigRoot() + "builds/"; }

// The first match of the expression in the text; with group 1 its first capture group.
std::string FirstMatch(const std::string& text, const std::string& expression, int group) {
  const boost::regex pattern(expression, boost::regex::ECMAScript);
  boost::smatch match;
  if (!boost::regex_search(text, match, pattern)) return {};
  return match[group].str();
}

// The second line of "version.txt" as a date when it reads as one, as it is written when it does not,
// and the file's modification time when the line is missing or empty.
std::string BuildDate(const std::string& versionFile) {
  const std::string text = FileToBytes(versionFile);
  std::string line;
  if (const size_t end = text.find('\n'); end != std::string::npos) {
    line = text.substr(end + 1);
    line = line.substr(0, line.find('\n'));
    // Cut at the first carriage return, as the console's build list cuts the date line: the data
    // server's listing is that list, and the two must not show one build with two dates.
    if (const size_t cr = line.find('\r'); cr != std::string::npos) line.erase(cr);
  }
  if (line.empty()) return FormatDateTime(FileAge(versionFile), DateFormat, "en-us");
  TDateTime moment;
  if (TryStrToDateTime(line, moment, StandardFormatSettings)) return FormatDateTime(moment, DateFormat, "en-us");
  return line;
}

}  // namespace

std::string BuildVersion(const TCore& core, const std::string& path) {
  std::string folder = path;
  if (!folder.ends_with('/') && !folder.ends_with('\\')) folder += '/';
  if (IsRelativePath(folder)) folder = BuildsFolder(core) + folder;
  bool hasProgram = false;
  // A build made for this platform names its program without ".exe"; one that was copied over
  // from a Windows server keeps the suffix.
  for (const char* program : {"bin/Lumora", "bin/tarvex"})
    for (const char* extension : {".exe", ""}) hasProgram = hasProgram || FileExists(folder + program + extension);
  if (!hasProgram || !FileExists(folder + "version.txt") || !FileExists(folder + "www/index.html")) return {};
  return FirstMatch(FileToBytes(folder + "www/index.html"), SoftwareIdPattern, 0);
}

std::string FirstRegexGroupInFile(const std::string& path, const std::string& expression) {
  if (!FileExists(path)) return {};
  return FirstMatch(FileToBytes(path), expression, 1);
}

TBuildActivations BuildActivations(const TCore& core) {
  const std::string builds = BuildsFolder(core);
  TBuildActivations labels;
  const std::string active = DirectoryExists(builds) ? GetJsonMarkedFileVersion(builds, "active") : std::string();
  const std::string first = FirstRegexGroupInFile(builds + "lumora.bat", "./([^/]*)/bin/");
  const std::string second = FirstRegexGroupInFile(builds + "tarvex.bat", "./([^/]*)/bin/");
  const std::string web = FirstRegexGroupInFile(builds + "web.config", "./([^/]*)/nodejs/");
  if (!active.empty()) labels[active].push_back("Superadmin");
  const bool shared = first.empty() || second.empty() || first == second;
  if (!first.empty() && first != active)
    labels[first].push_back(shared ? "Data Server Dispatcher" : "Data Server Dispatcher (LU)");
  if (!second.empty() && second != active && (!shared || first.empty()))
    labels[second].push_back(shared ? "Data Server Dispatcher" : "Data Server Dispatcher (TX)");
  if (!web.empty()) {
    labels[web].push_back("Dispatcher");
    // Without an active build the first script is the one at the top of the builds folder.
    if (FileToBytes(builds + active + "/nodejs/server-multi.js") !=
        FileToBytes(builds + web + "/nodejs/server-multi.js"))
      labels[web].push_back("OUTDATED");
  }
  return labels;
}

TJSONArray InstalledBuildsJson(const TCore& core) {
  const TBuildActivations labels = BuildActivations(core);
  const std::string builds = BuildsFolder(core);
  TJSONArray list;
  for (const std::string& name : FindFiles(builds, TFindKind::Folders, false)) {
    if (name.empty() || name.starts_with('_') || BuildVersion(core, builds + name).empty()) continue;
    const auto found = labels.find(name);
    TJSONObject build;
    build.Add("nodeid", name);
    build.Add("name", name);
    build.Add("date", BuildDate(builds + name + "/version.txt"));
    build.Add("active", found == labels.end() ? std::string() : JoinStrings(found->second, ", "));
    list.AddObject(build);
  }
  return list;
}

namespace {

// The builds page's tasks on one request.
struct TBuildsTasks {
  const TStringMap& Params;
  TCore* Core;
  IUploadedFileSource* Uploads;

  TWebResponse GetInfo() {
    TJSONObject reply;
    reply.AddArray("builds", InstalledBuildsJson(*Core));
    return TWebResponse(std::move(reply));
  }
  TWebResponse Activate() { return HandleTaskActivateBuild(Params, Core); }
  TWebResponse Download() { return HandleTaskDownloadBuild(Params, Core); }
  TWebResponse Upload() { return HandleTaskUploadBuild(Params, Core, Uploads); }
  TWebResponse Delete() { return HandleTaskDeleteBuilds(Core); }
};

}  // namespace

TWebResponse HandleBuildsQuery(const TStringMap& params, TCore* core, IUploadedFileSource* uploads) {
  struct TTask {
    const char* Name;
    TWebResponse (TBuildsTasks::*Member)();
  };
  static const TTask tasks[] = {
#define BUILDS_TASK(name, member, parameters) {name, &TBuildsTasks::member},
#include "dataserver/UBuildsTasks.def"
  };
  const std::string task = RequestParameter(params, "task");
  const TTask* found = FindTaskRow(tasks, task);
  if (!found) throw lu::exception("Unknown builds task: " + task);
  TBuildsTasks request{params, core, uploads};
  return (request.*found->Member)();
}

}  // namespace DudizezAzevoz

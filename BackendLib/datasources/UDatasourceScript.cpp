/*
 * Runs a node script as a child process and turns the file it leaves behind into table data. The
 * constructor finds the script and reads its package.json, whose lumora_ entries decide how
 * parameters are handed over and which output is expected. OpenStream and Open both call RunScript
 * first and then read the result from the same temporary folder, which must live until the reading
 * is done. ReleaseResources starts the script once more with a flag among its parameters. The help
 * catalogue needs no instance and only reads package files.
 */
#include "datasources/UDatasourceScript.h"

#include "SysUtils.h"
#include "UAssert.h"
#include "UFileStreams.h"
#include "UInstallLayout.h"
#include "UStreams.h"
#include "database/UServerDataPaths.h"
#include "datasources/UDatasourceFactory.h"
#include "json/UJSONBuilder.h"
#include "json/UJSONRoutines.h"
#include "json/UParseJson.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "service/UCommandLineParams.h"
#include "service/UProcess.h"
#include "storage/UDirectory.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UStreamLoadSave.h"

#include <QProcessEnvironment>

#include <fcntl.h>
#include <unistd.h>

#include <sys/stat.h>

#include <rapidjson/document.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace DudizezAzevoz {

namespace {

// A missing file fails with the file stream's own error, which names the file.
std::string ReadWholeFile(const std::string& path) {
  TFileStream stream(path, fmOpenRead);
  return StreamToString(stream);
}

void WriteNewFile(const std::string& path, const std::string& content) {
  // Opening with trunc empties an existing file but leaves its permissions alone, which RunScript
  // relies on for args.json.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) throw lu::exception("Cannot write file: " + path);
}

std::string PackageValue(const std::map<std::string, std::string>& package, const std::string& key) {
  const auto found = package.find(key);
  return found == package.end() ? std::string() : found->second;
}

std::string ScriptsRoot() { return GetInstallLayout().FInstallDir + "scripts/"; }

bool FileOrFolderExists(const std::string& path) { return FileExists(path) || DirectoryExists(path); }

// A script runs outside the program and cannot read the version store: the file is copied into
// the work folder under the parameter's name and the path's extension; the result is that copy.
std::string CopyOutOfVersionStore(const TDatasourceContext& context, const std::string& name, const std::string& path,
                                  const std::string& work) {
  // The parameter's name becomes a file name in the work folder: no folder steps.
  if (name.find_first_of("/\\") != std::string::npos || !IsValidServerDataPath(name)) {
    throw lu::exception("Script needs to be a relative path.");
  }
  // The stream opener is an optional part of the context, so it is tested before the call.
  if (!context.OpenPathStream) throw lu::exception("Reading from the version store is not available: " + path);
  const std::unique_ptr<TStream> in = context.OpenPathStream(path);
  const std::string local = work + "lumora_filepath_args/" + name + ExtractFileExt(path);
  TSaveFileStream out(local);
  out.CopyFrom(*in);
  out.Commit();
  return local;
}

}  // namespace

// With "/a" inherited and ":/b" as the folder the result is "/a:/b"; with nothing inherited it is
// "/b". Leading colons are removed first so that the join does not produce an empty entry between
// the two.
std::string JoinNodePath(const std::string& inherited, const std::string& modulesFolder) {
  std::string folder = modulesFolder;
  while (!folder.empty() && folder.front() == ':') folder.erase(0, 1);
  if (inherited.empty()) return folder;
  return inherited + ":" + folder;
}

TDatasourceScript::TDatasourceScript(lu::NamedCommandlineParams& params, TDatasourceContext context)
    : FContext(std::move(context)) {
  FScript = params.GetParam("script");
  // The name is appended to folder paths below, so it is checked before the file system is
  // touched.
  if (!IsValidServerDataPath(FScript)) throw lu::exception("Script needs to be a relative path.");
  const TStringMap query = ParseQueryParameters(params.GetParam("query"));
  FParams.insert(query.begin(), query.end());
  if (FParams.count("output")) throw lu::exception("'output' parameter is reserved.");
  // Past this check, a script not found in the installation is known to be a folder under the data
  // scripts, which is what the choice of FScriptPath rests on.
  if (!ScriptExists(FScript)) throw lu::exception("Script doesn't exist.");
  const std::string installed = ScriptsRoot() + FScript;
  FScriptPath = FileOrFolderExists(installed) ? installed : GetInstallLayout().FDataScriptsDir + FScript;
  const char last = FScriptPath.back();
  // For a script that is a single file this path cannot be opened. FPackage then stays empty,
  // which means native output and no special handling of parameters.
  const std::string packagePath = FScriptPath + (last == '/' || last == '\\' ? "" : "/") + "package.json";
  std::ifstream in(packagePath, std::ios::binary);
  if (in) {
    std::ostringstream text;
    text << in.rdbuf();
    const TStringMap package = ParseJSONToStringMap(text.str());
    FPackage.insert(package.begin(), package.end());
  }
}

TDatasourceScript::~TDatasourceScript() = default;

bool TDatasourceScript::ScriptExists(const std::string& name) {
  if (FileOrFolderExists(ScriptsRoot() + name)) return true;
  const std::string dataScripts = GetInstallLayout().FDataScriptsDir;
  // A data script must be a folder, whereas an installed one may also be a single file. An empty
  // data scripts setting is ruled out first, since the name would otherwise be looked up on its
  // own.
  return !dataScripts.empty() && DirectoryExists(dataScripts + name);
}

// A package without lumora_output counts as native. Both "cfg" and "csv" are raw loaders here, and
// Open tells them apart later.
TDatasourceInterfaceType TDatasourceScript::OutputMethod() const {
  const std::string output = PackageValue(FPackage, "lumora_output");
  if (output.empty() || output == "lun") return dsiNativeStream;
  if (output == "cfg" || output == "csv") return dsiRawLoader;
  throw lu::exception("Unsupported output method.");
}

void TDatasourceScript::tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) {
  ToFrom.tofromString(node, FScript, "FScript", "");
  // One child per parameter, named by its key, holding the value as text.
  if (ToFrom.isSaving()) {
    const TBXMLNodePtr map = node->GetOrAddChild("FParams");
    for (const auto& [key, value] : FParams) map->GetOrAddChild(key)->SetValue(value);
  } else if (const TBXMLNodePtr map = node->FindChild("FParams")) {
    // Cleared so that parameters held before loading do not mix with the stored ones; a document
    // without the node leaves the current parameters as they are.
    FParams.clear();
    for (const TBXMLNodePtr& child : map->FChildNodes) FParams[child->FName] = child->FValue;
  }
}

// Works on a copy of the parameters, rewrites the entries that package.json marks as paths or data
// files, writes the copy to args.json and waits for the child to end. Failure of any step is
// thrown, so a caller that gets control back may read the output.
void TDatasourceScript::RunScript(TTempDir& temp, const std::string& baseDir) const {
  const std::string work = temp.CreatePath();
  // The arguments may hold secrets: only the child's user may look into its work folder.
  chmod(work.c_str(), 0700);
  if (FParams.count("NodeMemMB")) throw lu::exception("NodeMemMB is not supported as it is not needed anymore.");
  // Parameter values travel in args.json and not on the command line. The name after "@" is
  // relative, so the child has to start in the work folder.
  const std::vector<std::string> arguments = {FScriptPath, "lu-basedir=" + baseDir, "@args.json"};
  TStringMap args(FParams.begin(), FParams.end());
  ForceDirectories(work + "lumora_filepath_args");
  const std::string pathArgs = PackageValue(FPackage, "lumora_filepath_args");
  if (!pathArgs.empty()) {
    for (const std::string& name : ParseJSONStringArray(pathArgs)) {
      const auto found = args.find(name);
      // Naming a parameter in package.json does not make it required: one that was not given is
      // passed over.
      if (found == args.end()) continue;
      // A path parameter names a file of the application; it must stay inside it.
      if (!IsValidServerDataPath(found->second)) throw lu::exception("Script needs to be a relative path.");
      // The check above must see the bare value, before the base folder is put in front. No
      // separator is added, so baseDir has to end with one: "/app/" and "in.csv" give
      // "/app/in.csv".
      found->second = baseDir + found->second;
      if (found->second.starts_with("lu-git://")) found->second = CopyOutOfVersionStore(FContext, name, found->second, work);
    }
  }
  const std::string dataArgs = PackageValue(FPackage, "lumora_datafile_args");
  if (!dataArgs.empty()) {
    for (const auto& [name, file] : ParseJSONToStringMap(dataArgs)) {
      const auto found = args.find(name);
      if (found == args.end()) continue;
      // The name comes from the script's package.json, a file: it must not lead outside the work folder.
      if (!IsValidServerDataPath(file)) throw lu::exception("Script needs to be a relative path.");
      // The script finds the value in a file instead of in its arguments. With {"code":
      // "code.txt"} in the package and code=abc given, code.txt holds "abc" and args.json holds
      // "*" for code.
      WriteNewFile(work + file, found->second);
      found->second = "*";
    }
  }
  const std::string settingsNeeded = PackageValue(FPackage, "lumora_serversettings_needed");
  if (!settingsNeeded.empty()) {
    for (const std::string& name : ParseJSONStringArray(settingsNeeded)) {
      if (name != "GenericScriptHandlers") {
        throw lu::exception("Internal error: '" + name + "' is not a contained in 'lumora_serversettings_needed'. " +
                            lu::BugReportHint());
      }
      // The handlers go in as JSON text inside a string value, because args maps strings to
      // strings.
      args["lu-settings-GenericScriptHandlers"] = StringMapToJSON(FContext.GenericScriptHandlers);
    }
  }
  const std::string argsPath = work + "args.json";
  {
    // The file is created empty with access for its owner only, and the content follows
    // afterwards. Written directly, it would get the default permissions and could be readable by
    // others for a time.
    const int fd = ::open(argsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) throw lu::exception("Cannot write file: " + argsPath);
    ::close(fd);
  }
  WriteNewFile(argsPath, StringMapToJSON(args));
  const TNodeRuntime runtime = InstalledNodeRuntime();
  QProcessEnvironment environment = NodeProcessEnvironment();
  // The inherited NODE_PATH is kept in front of the runtime's own modules folder, so modules found
  // there come first.
  environment.insert("NODE_PATH", QString::fromStdString(JoinNodePath(
                                      environment.value("NODE_PATH").toStdString(), runtime.FNodePathEntry)));
  TProcess process(QProcess::SeparateChannels);
  process.setProcessEnvironment(environment);
  SetProcessWorkingDirectory(process, work);
  StartProcess(process, runtime.FNodeExe, arguments);
  const int32_t code = WaitForProcess(process);
  // The arguments are not needed once the script has ended.
  std::remove(argsPath.c_str());
  if (code != 0) throw lu::exception("Script failed, exitcode: " + std::to_string(code));
}

std::unique_ptr<TStream> TDatasourceScript::OpenStream(const std::string& baseDir) const {
  TTempDir temp("scripts");
  RunScript(temp, baseDir);
  // CreatePath has to give the same folder that RunScript got from its own call. The data are
  // copied into memory, so the returned stream does not depend on the work folder after temp is
  // gone.
  const std::string data = ReadWholeFile(temp.CreatePath() + "output.lun");
  auto stream = std::make_unique<TMemoryStream>();
  stream->Write(data.data(), data.size());
  // Writing leaves the position at the end; without this a reader would see an empty stream.
  stream->Seek(0, soBeginning);
  return stream;
}

void TDatasourceScript::Open(const std::string& baseDir, TRawDataLoader loader) const {
  const std::string output = PackageValue(FPackage, "lumora_output");
  TTempDir temp("scripts");
  RunScript(temp, baseDir);
  const std::string work = temp.CreatePath();
  lu::NamedCommandlineParams params;
  // For "cfg" the script's output.cfg is a JSON map with the connection parameters of another
  // source. Otherwise the fixed parameters below describe output.csv, separated by semicolons and
  // quoted with double quotes.
  if (output == "cfg") {
    for (const auto& [name, value] : ParseJSONToStringMap(ReadWholeFile(work + "output.cfg"))) params.SetParam(name, value);
  } else {
    params.SetParam("driver", "{lufile}");
    params.SetParam("filename", "output.csv");
    params.SetParam("delim", ";");
    params.SetParam("quote", "\"");
  }
  std::unique_ptr<TDatasource> inner = CreateDatasource(params, FContext);
  // The rows go straight into the given loader, so a configured source that delivers a native
  // stream cannot be used here.
  if (inner->OutputMethod() != dsiRawLoader) throw lu::exception("Must be using 'rawdataloader' method.");
  const auto* rows = dynamic_cast<const IDataRawLoader*>(inner.get());
  if (!rows) throw lu::exception("Object is nullptr");
  // The work folder serves as the base folder, so the relative name output.csv is found there.
  // temp is still alive during this call, as the inner source reads from its folder.
  rows->Open(work, std::move(loader));
}

bool TDatasourceScript::ReleaseResources() {
  FParams["lu-release-resources"] = "1";
  TTempDir temp("scripts");
  // The script runs with its usual parameters plus the flag, and its base folder is a placeholder
  // text. A failing script shows up as an exception from RunScript, not as a false result.
  RunScript(temp, "<invalid>");
  return true;
}

namespace {

// Script name to the path of its package.json, for every sub-folder of folder ("node_modules" left
// out when skipModules).
void CollectScripts(const std::string& folder, bool skipModules, std::map<std::string, std::string>& scripts) {
  // With the error code a folder that cannot be opened gives no entries instead of an exception.
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (!it->is_directory(error)) continue;
    const std::string name = it->path().filename().string();
    if (skipModules && name == "node_modules") continue;
    // Assignment replaces an entry of the same name from an earlier call, so the order of the
    // calls decides which folder wins.
    scripts[name] = folder + (folder.ends_with("/") ? "" : "/") + name + "/package.json";
  }
}

// The compact JSON text of the member, or fallback when it is missing.
std::string MemberJson(const rapidjson::Value& package, const char* name, const char* fallback) {
  const rapidjson::Value* member = JSONFindMember(package, name);
  return member ? JSONToString(*member) : std::string(fallback);
}

}  // namespace

std::string TDatasourceScript::ScriptHelpEntriesJson() {
  std::map<std::string, std::string> scripts;
  const std::string dataScripts = GetInstallLayout().FDataScriptsDir;
  if (!dataScripts.empty()) CollectScripts(dataScripts, true, scripts);
  // The installation's own scripts take the place of data scripts of the same name.
  CollectScripts(ScriptsRoot(), false, scripts);
  TJSONArray entries;
  for (const auto& [name, packagePath] : scripts) {
    // Each script has its own try block: a missing or malformed package.json is logged and the
    // remaining scripts are still listed. The entry is added last, so a failure halfway leaves no
    // partial entry.
    try {
      rapidjson::Document package;
      ParseJson(package, ReadWholeFile(packagePath), JsonExpectObject, false);
      const rapidjson::Value* description = JSONFindMember(package, "description");
      // A script without a description is left out of the catalogue without a log line.
      if (!description) continue;
      TJSONObject entry;
      entry.Add("name", "luscript: " + name);
      entry.Add("desc", JSONValueToString(*description));
      // These members are already JSON text, so they are added raw; the normal Add would turn the
      // arrays into quoted strings.
      entry.AddRaw("keys", MemberJson(package, "keywords", "[\"luscript\"]"));
      entry.AddRaw("remarks", MemberJson(package, "remarks", "[]"));
      entry.AddRaw("examples", MemberJson(package, "examples", "[]"));
      entry.Add("nodeid", "luscript-" + name);
      entry.Add("parentid", -1);
      entries.AddObject(entry);
    } catch (const std::exception& e) {
      Log(std::string("Error: Parsing script help entries: ") + e.what() + ".");
    }
  }
  return entries.GetJSON();
}

}  // namespace DudizezAzevoz

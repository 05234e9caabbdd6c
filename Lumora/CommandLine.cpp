#include "CommandLine.h"

#include "HandleRunTestsCommand.h"
#include "PipeServer.h"
#include "StringConvert.h"
#include "SysUtils.h"
#include "UAssert.h"
#include "DateUtils.h"
#include "UDateTime.h"
#include "UFileStreams.h"
#include "UInstallLayout.h"
#include "application/document/UApplication.h"
#include "core/UCore.h"
#include "dataserver/UBuildActivation.h"
#include "dataserver/UDataServer.h"
#include "json/UJSONBuilder.h"
#include "json/UJSONRoutines.h"
#include "lu/exception.h"
#include "service/UAuditLog.h"
#include "service/UGenerateProcessData.h"
#include "service/UGit.h"
#include "log/ULogging.h"
#include "service/UProcess.h"
#include "log/USleep.h"
#include "osapi/OSApi.h"
#include "service/UVersionInfo.h"
#include "storage/UDirectory.h"
#include "storage/UZipPocoDecompress.h"
#include "storage/streams/UFileToString.h"
#include "test/URunChecks.h"
#include "UTextHelpers.h"
#include "text/UStringRoutines.h"
#include "json/UParseJson.h"
#include "rendering/UApplicationFonts.h"
#include "uid/UUID.h"

#include <Poco/Environment.h>
#include <git2/oid.h>
#include <QCoreApplication>
#include <QStringList>
#include <openssl/crypto.h>
#include <rapidjson/document.h>
#include <sqlite3.h>

#include <cstddef>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

namespace DudizezAzevoz {
namespace {

enum TCommandMatch { cmEqual, cmPrefix };
enum TCommandEnd { ceFinish, ceFinishQuietly, ceOwnResult };

// Each receives the whole list, the command itself at index 0; only ceOwnResult commands give a
// result.
using TCommandHandler = int32_t (*)(const lu::CommandLineParams& params);

struct TCommand {
  std::string_view Name;
  TCommandMatch Match;
  TCommandEnd End;
  TCommandHandler Handler;
};

// The list without the command itself.
lu::CommandLineParams Rest(const lu::CommandLineParams& params) {
  if (params.empty()) return {};
  return lu::CommandLineParams(std::vector<std::string>(params.begin() + 1, params.end()));
}

// The arguments as the process got them, without the program path and unexpanded.
std::vector<std::string> ProcessArguments() {
  const QStringList arguments = QCoreApplication::arguments();
  std::vector<std::string> result;
  for (int i = 1; i < arguments.size(); ++i) result.push_back(arguments[i].toStdString());
  return result;
}

// The elements of the JSON array in the file, each as one argument.
std::vector<std::string> ArgumentsFromJsonFile(const std::string& path) {
  rapidjson::Document document;
  // Through the stream: a file that cannot be read fails with the stream's error, not as an empty text.
  ParseJson(document, FileToBytes(path), JsonExpectArray, false);
  std::vector<std::string> result;
  for (const rapidjson::Value& element : document.GetArray()) {
    if (element.IsArray() || element.IsObject()) throw JsonError("Unhandled json type");
    // Strings as their text, true, false and null as those words, numbers in their text form.
    result.push_back(JSONValueToString(element));
  }
  return result;
}

bool IsArgumentFile(const std::string& arg) {
  return arg.starts_with("@") && arg.ends_with(".json") && FileExists(arg.substr(1));
}

std::string CompilerLine() {
#if defined(__clang__)
  return "Clang Version: " + std::to_string(__clang_major__) + "." + std::to_string(__clang_minor__) + "." +
         std::to_string(__clang_patchlevel__);
#elif defined(__GNUC__)
  return "GCC Version: " + std::to_string(__GNUC__) + "." + std::to_string(__GNUC_MINOR__) + "." +
         std::to_string(__GNUC_PATCHLEVEL__);
#else
  return "Unknown compiler Version: 0.0.0";
#endif
}

// Qt and SQLite are the system's packages: the second number is the version this build was
// compiled against, not a fixed one.
void PrintVersionReport() {
  std::cout << "Tarvex CommandLine (" << BuildBranch() << " @ r" << EscapeControlBytes(GenerationNumber()) << ")\n"
            << "Qt Version: " << qVersion() << "/" << QT_VERSION_STR << "\n"
            << CompilerLine() << "\n"
            << "OpenSSL version: " << OpenSSL_version(OPENSSL_VERSION) << "\n"
            << "libgit2 version: " << LibGit2Version() << "\n"
            << "sqlite version: " << sqlite3_libversion() << "/" << SQLITE_VERSION << "\n"
            << "libPoco version: " << IntToHex(Poco::Environment::libraryVersion(), 8) << "\n"
            << "Last Commit: " << BuildCommitDate() << "\n"
            << std::flush;
}

void PrintBanner() {
  std::cout << "Tarvex CommandLine " << EscapeControlBytes(GetVersionText()) << " (" << BuildBranch() << " @ r"
            << EscapeControlBytes(GenerationNumber()) << " " << BuildCommitDate() << ")\n\n\nuse -? for help\n\n"
            << std::flush;
}

int32_t DoWebLive(const lu::CommandLineParams& params) { return WebLiveCommand(Rest(params)); }

void AuditCommandFailure(const std::string& message);

// A data-server function reports through the log only: its exception is logged here, so that
// the collected messages end the run with errors.
int32_t DoDataServer(const lu::CommandLineParams& params) {
  try {
    Dataserver(Rest(params));
  } catch (const std::exception& e) {
    Log(std::string("Exception: ") + e.what());
    AuditCommandFailure(e.what());
  }
  return 0;
}

int32_t DoNodeJs(const lu::CommandLineParams& params) {
  TTempDir temp("nodejs-exec");
  return RunNodeScript(Rest(params).Arguments(), temp.CreatePath(), InstalledNodeRuntime(), niProgramInput);
}

int32_t DoVersion(const lu::CommandLineParams&) {
  PrintVersionReport();
  return 0;
}

int32_t DoRunTests(const lu::CommandLineParams& params) {
  HandleRunTestsCommand(params);
  return 0;
}

int32_t DoRunChecks(const lu::CommandLineParams& params) {
  if (params.size() < 2) throw lu::exception("Missing source folder");
  RunChecks(params[1]);
  return 0;
}

int32_t DoActivateBuildCheck(const lu::CommandLineParams& params) {
  LU_ASSERT(params.size() == 2);
  std::cout << RunActivateBuildCheck(params[1]) << "\n" << std::flush;
  return 0;
}

int32_t DoGenerateProcessData(const lu::CommandLineParams& params) {
  LU_ASSERT(params.size() == 6);
  const int32_t records = StrToInt32(params[2]);
  const int32_t activities = StrToInt32(params[3]);
  const int32_t variants = StrToInt32(params[4]);
  const int32_t halfLength = StrToInt32(params[5]);
  GenerateProcessData(params[1], records, activities, variants, halfLength, std::cout);
  return 0;
}

int32_t DoPrintGenerationNumber(const lu::CommandLineParams&) {
  std::cout << EscapeControlBytes(GenerationNumber()) << "\n" << std::flush;
  return 0;
}

// The commits of the source checkout's history, from the build's commit back, whose generation
// number is the argument; several with merges, in ascending order of their ids.
int32_t DoHashFromGenerationNumber(const lu::CommandLineParams& params) {
  const std::string text = params.size() > 1 ? params[1] : std::string();
  GitRepository repository;
  repository.open(GetInstallLayout().FSourceRoot);
  const TGitGenerationNumbers numbers =
      ComputeGenerationNumbers(repository, ParseGitOid(BuildCommitHash()), GitUseSvnRevisions);
  int64_t wanted = 0;
  if (!TryStrToInt64(text, wanted)) {
    std::cout << "Parameter '" << text
              << "' given to hashfromgenerationnumber is not a valid generation number. Please provide an integer.\n"
              << std::flush;
    return 0;
  }
  for (const auto& [oid, number] : numbers)
    if (wanted >= 0 && number == static_cast<uint64_t>(wanted)) std::cout << GitOidToString(oid) << "\n";
  std::cout << std::flush;
  return 0;
}

// The file gets the program's version (and, for a test build, the local time) before its extension; a
// file of the new name is never replaced. Prints the new absolute path.
void RenameWithRevision(const std::string& path) {
  const std::string name = ExtractFileName(path);
  const size_t dot = name.rfind('.');
  const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
  const std::string stem = path.substr(0, path.size() - extension.size());
  const std::string timePart = IsTestBuild() ? FormatDateTime(Now(), "-yyyy.mm.dd.hh.nn", "en") : std::string();
  const std::string target = stem + "-" + GetVersionText() + timePart + extension;
  if (!RenameFileNoReplace(NormalizePath(path), NormalizePath(target)))
    throw lu::exception("Rename from " + path + " to " + target + " failed.");
  std::cout << std::filesystem::absolute(target).string() << "\n" << std::flush;
}

int32_t DoRenameWithRevision(const lu::CommandLineParams& params) {
  RenameWithRevision(params[1]);
  return 0;
}

// Unpacks a build into a new folder "lumora-dev-<local time>/" of the target and activates it with the
// build's own node.js script.
void DeployZipDebug(const std::string& zipFile, const std::string& target) {
  const std::string folder = target + "lumora-dev-" + FormatDateTime(Now(), "yyyymmddhhnnss", "en") + "/";
  if (DirectoryExists(folder) || !CreateDir(folder)) throw lu::exception("Failed to create directory.");
  {
    TFileStream zip(zipFile, fmOpenRead);
    ExtractZip(zip, folder);
  }
  DeleteFile(target + "web.config");
  const std::unique_ptr<TProcess> node =
      StartNodeProcess({folder + "install/activate-build/activate-build.js"}, QProcess::SeparateChannels, "");
  if (WaitForProcess(*node) != 0) throw lu::exception("Failed to activate build.");
}

int32_t DoDeployZipDebug(const lu::CommandLineParams& params) {
  // Without both arguments the folder would be made at the file system's root.
  if (params.size() < 3 || params[1].empty() || params[2].empty()) throw lu::exception("Invalid params.");
  DeployZipDebug(params[1], IncludeTrailingPathDelimiter(params[2]));
  return 0;
}

// Opens the application file without its data and writes it back to the same path in the "BXML"
// container; the old file is replaced only once the whole new file is written.
void LoadSaveApplication(const std::string& path) {
  // Opened by its path: the core selects nothing.
  TCore core(atDataServer);
  TApplication application(&core);
  TDateTime overrideNow(0);
  application.OpenApplicationFromPath(path, ldDoNotLoadData, 0, overrideNow);
  TSaveFileStream file(path);
  application.WriteProjectDocument(file, "BXML", "", nullptr);
  file.Commit();
}

int32_t DoLoadSaveApplication(const lu::CommandLineParams& params) {
  LoadSaveApplication(params[1]);
  return 0;
}

int32_t DoGitCheck(const lu::CommandLineParams& params) {
  if (params.size() != 4) throw lu::exception("Invalid params.");
  TCore core(atWebLive);
  return core.GitCheck(params[1], params[2], params[3]);
}

int32_t GetExternalAuthenticationProviderJson(const lu::CommandLineParams& params) {
  if (params.size() != 2 || !SameText(params[0], "-getexternalauthenticationproviderjson"))
    throw lu::exception("Invalid ExternalAuthenticationProvider request.");
  TCore core(atDataServer);
  std::cout << core.ServerSettings.GetExternalAuthenticationProvider(params[1], core.CredentialStore()) << "\n"
            << std::flush;
  return 0;
}

int32_t DoThrow(const lu::CommandLineParams&) {
  Log("Warning: Throwing!");
  throw lu::exception("Catch!");
}

int32_t DoCrash(const lu::CommandLineParams&) {
  Log("Warning: Crashing!");
  // Through a volatile pointer, so that the compiler keeps the faulting store.
  volatile int* volatile nowhere = nullptr;
  *nowhere = 1;
  return 0;
}

int32_t DoPrintUsage(const lu::CommandLineParams&) {
  PrintUsage();
  return 0;
}

constexpr TCommand Commands[] = {
#define LUMORA_COMMAND(name, match, end, handler) {name, match, end, handler},
#include "CommandTable.def"
};

const TCommand* FindCommand(const std::string& arg) {
  const std::string_view text(arg);
  for (const TCommand& command : Commands) {
    const std::string_view compared = command.Match == cmEqual ? text : text.substr(0, command.Name.size());
    if (SameText(compared, command.Name)) return &command;
  }
  return nullptr;
}

// The arguments joined for the failure record. The remote options of "-git-check" hold passwords
// and private keys, which no log or audit record may keep.
std::string RecordedArguments(std::vector<std::string> args) {
  size_t command = 0;
  while (command < args.size() && (args[command] == "-AttrLog" || args[command] == "-fixed-uids")) ++command;
  if (command + 1 < args.size() && SameText(args[command], "-git-check")) args[command + 1] = "**********";
  if (command < args.size() && SameText(args[command], "-dataserver")) args = MaskedDataServerArguments(args);
  return lu::CommandLineParams(std::move(args)).JoinedWithBlanks();
}

// The error record of a command that failed, written as a data-server record without a session.
void AuditCommandFailure(const std::string& message) {
  std::string arguments;
  try {
    arguments = RecordedArguments(GetCommandLineArguments().Arguments());
  } catch (const std::exception&) {
    // The arguments themselves failed (an unreadable argument file): the record keeps them as given.
    arguments = RecordedArguments(ProcessArguments());
  }
  TAuditLogRecord record;
  record.entry.Add("category", "Errors").Add("task", "Commandline").Add("message", message).Add("arguments", arguments);
  record.isDataServer = true;
  EnqueueLogEntry(TLogEntry{std::move(record), Now()});
}

int32_t RunCommand() {
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  SeedProcessDataRandom(static_cast<uint32_t>(std::time(nullptr)));
  InitializeUUIDSeed();
  DudizezAzevoz::RegisterApplicationFonts();
  lu::CommandLineParams params = GetCommandLineArguments();
  std::vector<std::string> args = params.Arguments();
  size_t skipped = 0;
  while (skipped < args.size() && (args[skipped] == "-AttrLog" || args[skipped] == "-fixed-uids")) {
    if (args[skipped] == "-AttrLog")
      SetAttrLogOption(true);
    else
      SetUUIDSeed(FixedUUIDSeed());
    ++skipped;
  }
  args.erase(args.begin(), args.begin() + static_cast<std::ptrdiff_t>(skipped));
  params = lu::CommandLineParams(std::move(args));

  const TCommand* command = params.empty() ? nullptr : FindCommand(params[0]);
  if (command) {
    const int32_t result = command->Handler(params);
    if (command->End == ceOwnResult) return result;
    return FinishCommand(command->End == ceFinishQuietly);
  }
  if (!params.empty()) {
    std::cout << "Invalid command line option: " << EscapeControlBytes(params[0]) << "\n\nUse -? for help\n"
              << std::flush;
    return ExitFailed;
  }
  PrintBanner();
  SleepMilliseconds(5000);
  return FinishCommand(false);
}

}  // namespace

lu::CommandLineParams GetCommandLineArguments() {
  std::vector<std::string> result;
  for (std::string& arg : ProcessArguments()) {
    if (!IsArgumentFile(arg)) {
      result.push_back(std::move(arg));
      continue;
    }
    for (std::string& element : ArgumentsFromJsonFile(arg.substr(1))) result.push_back(std::move(element));
  }
  return lu::CommandLineParams(std::move(result));
}

void PrintUsage() {
  std::cerr << "Commandline usage:\n"
               "\n"
               "  -AttrLog [Other commands]\n"
               "      Run other commands while logging application/data loading.\n"
               "\n"
               "  -WebLive \n"
               "      Start WebLive.\n"
               "\n"
               "  -DataServer \n"
               "      Run a DataServer command.\n"
               "\n"
               "  -?\n"
               "      Show this help text.\n"
            << std::flush;
}

int32_t FinishCommand(bool quiet) {
  const std::vector<std::string> messages = TakeCollectedLogMessages();
  if (messages.empty()) {
    if (!quiet) std::cerr << "Finished.\n" << std::flush;
    return 0;
  }
  for (const std::string& message : messages) {
    if (message.starts_with("Error:") || message.starts_with("Exception:")) {
      std::cerr << "Finished with errors\n" << std::flush;
      return ExitFinishedWithErrors;
    }
  }
  std::cerr << "Finished with warnings\n" << std::flush;
  return ExitFinishedWithWarnings;
}

int32_t RunCommandLine() {
  try {
    return RunCommand();
  } catch (const std::exception& e) {
    // The command boundary: whatever a command lets out ends the run.
    Log(std::string("Exception: ") + e.what());
    AuditCommandFailure(e.what());
    return ExitFailed;
  }
}

}  // namespace DudizezAzevoz

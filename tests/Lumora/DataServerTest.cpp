// The "-dataserver" command run as a child process from an installation of its own: the leading
// options, the function table, exit codes, the first log line, report mails to an SMTP sink and
// the forwarding to another installed build.

#include "dataserver/UDataServer.h"

#include "UFileStreams.h"
#include "application/document/UApplication.h"
#include "attributes/UAttributeExpression.h"
#include "data/UTableDatasource.h"
#include "log/ULogging.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "uid/UUID.h"
#include "fixtures/common/FileText.h"
#include "fixtures/common/ProgramFolder.h"
#include "fixtures/dataserver/MailSink.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using testing::HasSubstr;
using testing::Not;
namespace fs = std::filesystem;

using lu_test::ReadText;
using lu_test::WriteText;

// The search goes on one character after each hit, so overlapping hits count too: "aa" is found
// twice in "aaa". An empty part is found at each position including the end, which gives
// text.size() + 1.
size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// The rows fix two rules. A parameter is masked when its name is exactly "pass" in either case, so
// "password=" and "mypass=" stay. The second argument after "-addencryptedpassword" is masked
// wherever that function stands, and with one argument there is nothing to mask. The mask has ten
// stars for an empty password too, so its length tells nothing about the value.
TEST(DataServerArguments, PasswordsAreMaskedWhereverTheyStand) {
  const struct {
    const char* name;
    std::vector<std::string> in;
    std::vector<std::string> out;
  } rows[] = {
      {"PassValue", {"-convert", "pass=secret", "user=u"}, {"-convert", "pass=**********", "user=u"}},
      {"PassNameInOtherCase", {"PASS=secret"}, {"PASS=**********"}},
      {"EmptyPass", {"pass="}, {"pass=**********"}},
      {"OtherNamesStay", {"password=x", "passx=y", "mypass=z"}, {"password=x", "passx=y", "mypass=z"}},
      {"EncryptedPassword", {"-AddEncryptedPassword", "key", "pw"}, {"-AddEncryptedPassword", "key", "**********"}},
      {"EncryptedPasswordAfterOptions", {"-skipmail", "-addencryptedpassword", "k", "pw"},
       {"-skipmail", "-addencryptedpassword", "k", "**********"}},
      {"EncryptedPasswordWithoutPassword", {"-addencryptedpassword", "k"}, {"-addencryptedpassword", "k"}},
  };
  for (const auto& row : rows) EXPECT_EQ(MaskedDataServerArguments(row.in), row.out) << row.name;
}

// A name has to be one single step below the builds folder. Dots inside it are fine, as in
// "21.10", but "." and ".." alone are refused, as are separators, a colon and the control
// characters for line ends. The bytes C2 85 are one UTF-8 encoded character beyond ASCII and are
// accepted.
TEST(DataServerBuildNames, OnlyOnePlainFolderNameNamesABuild) {
  // Hidden folders and "temp" are folders below "builds/" too.
  const struct {
    const char* name;
    bool valid;
  } rows[] = {{"21.10", true},  {"x", true},      {"../x", false}, {"a/b", false}, {"", false},
              {"_hidden", true}, {"temp", true}, {"..", false},   {".", false},   {"x\n", false},
              {"/abs", false}, {"a:b", false},    {"x\xC2\x85", true}, {"x\r", false}};
  for (const auto& row : rows) EXPECT_EQ(IsBuildFolderName(row.name), row.valid) << row.name;
}

TEST(DataServerHelp, IsTheKnownTextWithItsLastLineEnd) {
  const std::string& text = DataServerHelpText();
  // The size is compared first because a wrong length is easier to read than a wrong hash.
  // Together they pin the text byte for byte, so an intended change of the help needs new values
  // for both.
  EXPECT_EQ(text.size(), 7181u);
  EXPECT_EQ(QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Sha256).toHex().toStdString(),
            "50070ad9d7d816e0b868de5258ade92cd336806a197537229033a6c86dcc685b");
  // The blank before the line end belongs to the text; an editor that strips trailing blanks would
  // break this check and the hash.
  EXPECT_THAT(text, HasSubstr("writemode=... \n"));
}

struct TRun {
  // The value -1 stands for a run that crashed or was killed, which keeps it apart from the codes
  // 0, 2, 7 and 99 that the tests work with.
  int exitCode = -1;
  std::string out;
  std::string err;
};

// The fixture gives each test a fresh temporary folder FRoot with the installation in "inst" and
// the logs in "sessionlogs". A test changes settings or files there, calls Run, which blocks until
// the program has ended, and then looks at the output, the logs, the mails and the files left
// behind. FRoot is also the child's working directory and home, so relative paths in arguments
// start there and not in the installation.
class DataServerProgram : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FTemp.isValid());
    FRoot = fs::path(FTemp.path().toStdString());
    FLogs = FRoot / "sessionlogs";
    fs::create_directories(FLogs);
    // Install comes before WriteSettings, because it sets FInstall, the folder the settings are
    // written below.
    Install(FRoot / "inst");
    WriteSettings("");
  }

  // Besides copying, this redirects the fixture: FProgram becomes the program that Run starts and
  // FInstall the folder that WriteSettings writes to. A second call therefore moves both to the
  // new folder.
  void Install(const fs::path& folder) {
    const fs::path built = lu_test::RunningProgramFolder() / ".." / "Lumora" / "Lumora";
    ASSERT_TRUE(fs::is_regular_file(built)) << "Program not found: " << built << " (build the target Lumora)";
    fs::create_directories(folder);
    FProgram = folder / "Lumora";
    fs::copy_file(built, FProgram, fs::copy_options::overwrite_existing);
    FInstall = folder;
  }

  // Legacy mode, so that no release is needed; extra members go after it.
  void WriteSettings(const std::string& extra) {
    // The extra text is pasted in before the closing brace, so it has to begin with a comma, as in
    // ", \"TelemetryDestination\": \"file\"". The file is written anew, so members of an earlier
    // call are gone unless they are passed again.
    WriteText(FInstall / "databases" / "ServerSettings.json", "{\"DefaultEnvironment\": \"_legacy\"" + extra + "}");
  }

  // The arguments are passed on exactly as given, so the caller also supplies the leading
  // "-dataserver". The method reads both output channels after the end of the child and leaves the
  // judgement of the exit code to the test.
  TRun Run(const std::vector<std::string>& args) const {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("QT_QPA_PLATFORM");
    environment.remove("DISPLAY");
    environment.insert("LUMORA_LOGDIR", QString::fromStdString(FLogs.string() + "/"));
    // With the home folder moved to FRoot, files the program puts below the user's home stay
    // inside the temporary folder. The debug visualizer test depends on this when it looks for
    // "Documents" there.
    environment.insert("HOME", QString::fromStdString(FRoot.string()));
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(QString::fromStdString(FRoot.string()));
    QStringList list;
    for (const std::string& arg : args) list << QString::fromStdString(arg);
    process.start(QString::fromStdString(FProgram.string()), list);
    // The child finds an end of file on its standard input and cannot hang there waiting for
    // somebody to type.
    process.closeWriteChannel();
    TRun run;
    if (!process.waitForFinished(120000)) {
      process.kill();
      process.waitForFinished();
      // ADD_FAILURE is used because FAIL returns without a value and so cannot stand in a method
      // that returns a TRun. The run goes on to the caller with whatever output there was.
      ADD_FAILURE() << "the program did not end";
    }
    // After a crash or a kill, exitCode() carries no usable code, so -1 takes its place and a
    // comparison with an expected code fails.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput().toStdString();
    run.err = process.readAllStandardError().toStdString();
    return run;
  }

  // All session logs of the runs so far.
  std::string SessionLogs() const {
    std::string text;
    // The directory iterator promises no particular order, so the joined text is good for finding
    // a passage but not for comparing the order of runs.
    for (const auto& entry : fs::recursive_directory_iterator(FLogs))
      if (entry.is_regular_file()) text += ReadText(entry.path());
    return text;
  }

  // Starts the sink and returns its port.
  int StartSink() {
    // The port is known once the sink exists, so a test starts the sink first, writes the settings
    // with the port next and runs the program last. The tests check for a port above 0 before they
    // go on.
    FSink = std::make_unique<lu_test::TMailSink>(FRoot);
    return FSink->Port();
  }
  std::string Mails() const { return FSink->Mails(); }

  // Members are destroyed in reverse order of declaration. FTemp comes first and FSink last, so
  // the sink, which was given FRoot, is gone before the folder is removed.
  QTemporaryDir FTemp;
  fs::path FRoot;
  fs::path FLogs;
  fs::path FInstall;
  fs::path FProgram;
  std::unique_ptr<lu_test::TMailSink> FSink;
};

TEST_F(DataServerProgram, FunctionsAndOptionsEndWithTheirExitCode) {
  // The expected text is looked for as a part of the error output, so other log lines may surround
  // it. Two rows with the same arguments, as for "-generatelocales", check two messages of the
  // same run. The rows also show that function names ignore case while options do not: "-SkipMail"
  // is no option, is taken for the function and is reported in lower case.
  const struct {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    std::string err;
  } cases[] = {
      {"UnknownFunction", {"-nosuch"}, 2, "Error: Function '-nosuch' not found, use -? for a list of functions."},
      {"NoFunction", {}, 2, "Error: Function '' not found, use -? for a list of functions."},
      {"FunctionNamesIgnoreCase", {"-SendMail", "a", "b"}, 2, "Exception: Expected 3 parameters for sending mail."},
      {"SendMailWithFiveStrings", {"-sendmail", "a", "b", "c", "d", "e"}, 2,
       "Exception: Expected 3 parameters for sending mail."},
      {"OptionsAreCaseSensitive", {"-SkipMail", "-?"}, 2, "Error: Function '-skipmail' not found"},
      {"OptionWithoutItsArgumentIsTheFunction", {"-skipmail", "-env"}, 2, "Error: Function '-env' not found"},
      {"EnvTagWithoutTagId", {"-envtag", "prod"}, 2, "Error: Function '-envtag' not found"},
      {"PositionalArgumentWithWorkspace", {"-workspace", "w", "d", "-sendmail", "to", "s", "b"}, 2,
       "Argument 'to' is not a valid parameter, perhaps you forgot the '=' ?"},
      {"ExportWithoutOutput", {"-Export", "app=a"}, 2, "Exception: No output path given."},
      {"UnusedParameter", {"-exportauditlogs", "out=x.csv", "x=1"}, 2, "Error: Argument 'x' is not used."},
      {"AuditLogsWithoutOut", {"-exportauditlogs"}, 2, "Exception: Need 'out' parameter."},
      {"EncryptedPasswordNeedsTwo", {"-addencryptedpassword", "k"}, 2,
       "Exception: Expected 2 parameters 'key' and 'password' for adding entry to encrypted credential store."},
      {"EncryptedPasswordNeedsTheEncryptedStore", {"-addencryptedpassword", "k", "pw"}, 2,
       "Exception: Credential store is not set to encrypted."},
      {"LocalesNeedAWorkspace", {"-generatelocales"}, 2, "Loading translations should be done in workspace mode."},
      {"LocalesAssertTheWorkspaceMode", {"-generatelocales"}, 2,
       "Assertion failed: core->ConfigurationMode() == cmWorkspace."},
  };
  for (const auto& c : cases) {
    // The rows hold what follows "-dataserver", so the row without arguments starts the program
    // with that one word and ends in the message for the empty function name.
    std::vector<std::string> args{"-dataserver"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const TRun run = Run(args);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.name << "\n" << run.err;
    EXPECT_THAT(run.err, HasSubstr(c.err)) << c.name;
  }
}

TEST_F(DataServerProgram, HelpEndsWithAnEmptyLineAndExitCodeZero) {
  const TRun run = Run({"-dataserver", "-?"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // The expected text comes from the function linked into the test, so the test binary and the
  // installed program have to be built from the same help text.
  EXPECT_THAT(run.err, HasSubstr(DataServerHelpText() + "\nFinished.\n"));
}

// An installation without settings defaults to the environment "production", which no settings
// list: the help still answers, and a real command's refusal says where the environment comes from.
TEST_F(DataServerProgram, WithoutSettingsTheHelpAnswersAndACommandSaysWhereTheEnvironmentComesFrom) {
  // SetUp has written settings with the "_legacy" environment; they are removed to get the state
  // of a bare installation.
  fs::remove(FInstall / "databases" / "ServerSettings.json");
  for (const std::vector<std::string>& help : {std::vector<std::string>{"-dataserver", "-?"},
                                               std::vector<std::string>{"-dataserver", "-skipmail", "-?"}}) {
    const TRun run = Run(help);
    EXPECT_EQ(run.exitCode, 0) << help.back() << "\n" << run.err;
    // The last argument is "-?" in both runs, so the number of arguments, 2 or 3, tells in a
    // failure message which one it was.
    EXPECT_THAT(run.err, HasSubstr(DataServerHelpText() + "\nFinished.\n")) << help.size();
  }
  const TRun command = Run({"-dataserver", "-exportauditlogs", "out=x.csv"});
  EXPECT_EQ(command.exitCode, 2) << command.err;
  EXPECT_THAT(command.err, HasSubstr("Exception: Invalid environment: production\n"));
  EXPECT_THAT(command.err, HasSubstr("Log: The environment comes from \"DefaultEnvironment\" in "
                                     "\"databases/ServerSettings.json\", which must name one of its \"Environments\" "
                                     "or be \"_legacy\".\n"));
  // An environment named on the command line does not come from there.
  const TRun named = Run({"-dataserver", "-env", "prod", "-exportauditlogs", "out=x.csv"});
  EXPECT_THAT(named.err, HasSubstr("Exception: Invalid environment: prod\n"));
  // The hint about the settings file would mislead here, since the refused name "prod" was given
  // with "-env". Its absence is checked by the settings member the hint would mention.
  EXPECT_THAT(named.err, Not(HasSubstr("DefaultEnvironment")));
}

TEST_F(DataServerProgram, FirstLogLineMasksPasswordsAndLogPathIsHandedOver) {
  const fs::path handOver = FRoot / "logpath.txt";
  // The credential store is not set to encrypted in this installation, so the function refuses and
  // the run ends with 2. That does not matter here: the first log line and the handed-over path
  // must be there for a failed run too.
  const TRun run = Run({"-dataserver", "-skipmail", "-savelogpath", handOver.string(), "-addencryptedpassword",
                        "mykey", "topsecret"});
  EXPECT_EQ(run.exitCode, 2);
  const std::string logs = SessionLogs();
  // The logged list starts with "-skipmail": the leading "-dataserver" is not part of it.
  EXPECT_THAT(logs, HasSubstr("Info: DataServer: {\"params\":[\"-skipmail\",\"-savelogpath\","));
  EXPECT_THAT(logs, HasSubstr("\"-addencryptedpassword\",\"mykey\",\"**********\"]}"));
  // The log files and the error output are joined so that one check covers both places where the
  // plain password could show up.
  EXPECT_THAT(logs + run.err, Not(HasSubstr("topsecret")));
  const std::string path = ReadText(handOver);
  ASSERT_FALSE(path.empty());
  // The whole content of the file is used as the path, so a line end after it would already make
  // this check fail.
  EXPECT_TRUE(fs::is_regular_file(path)) << path;
}

TEST_F(DataServerProgram, SendMailReachesTheSinkWithTheFileInPre) {
  const int port = StartSink();
  ASSERT_GT(port, 0);
  WriteSettings(", \"MailSettings\": {\"SMTP\": \"127.0.0.1\", \"port\": \"" + std::to_string(port) + "\"}");
  WriteText(FRoot / "attach.txt", "line <1>");
  // The arguments after the function are the recipient, the subject, the body and then a file
  // whose text is appended to the body.
  const TRun run = Run({"-dataserver", "-sendmail", "a@example.com", "Hello", "Body", (FRoot / "attach.txt").string()});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const std::string mails = Mails();
  EXPECT_THAT(mails, HasSubstr("\"to\": \"a@example.com\""));
  EXPECT_THAT(mails, HasSubstr("Subject: Hello"));
  EXPECT_THAT(mails, HasSubstr("Body<br/><br/><pre>line <1></pre>"));

  // A file that cannot be read does not stop the mail. The run still ends with 0, and the message
  // about the failure stands in the mail where the file's text would be.
  const TRun missing = Run({"-dataserver", "-sendmail", "b@example.com", "S", "B", (FRoot / "none.txt").string()});
  EXPECT_EQ(missing.exitCode, 0) << missing.err;
  EXPECT_THAT(Mails(), HasSubstr("B<br/><br/><pre>File append failed: "));
}

TEST_F(DataServerProgram, ReportRunMailsTheOutcomeWithMaskedArguments) {
  const int port = StartSink();
  ASSERT_GT(port, 0);
  const std::string mail = ", \"MailSettings\": {\"SMTP\": \"127.0.0.1\", \"port\": \"" + std::to_string(port) +
                           "\"}, \"SendMailReportTo\": \"ops@example.com\", \"SendMailReportId\": \"srv\"";
  WriteSettings(mail);
  // The arguments are chosen for the mail and not for the export: "pass" has to arrive masked, and
  // the value "<&>" holds the three characters that must be escaped in HTML. The export itself
  // fails, which makes the report one about errors.
  const TRun failed = Run({"-dataserver", "-exportauditlogs", "pass=secret", "a=<&>"});
  EXPECT_EQ(failed.exitCode, 2) << failed.err;
  EXPECT_THAT(failed.err, HasSubstr("Error: Dataserver reported errors (2)."));
  std::string mails = Mails();
  EXPECT_THAT(mails, HasSubstr("Subject: [srv] Dataserver reported errors (2)"));
  // The doubled backslashes are meant: the text of the sink shows the line ends between the
  // arguments as the written-out characters \r\n. The list begins with the function, without
  // "-dataserver".
  EXPECT_THAT(mails, HasSubstr("<pre>-exportauditlogs\\r\\npass=**********\\r\\na=&lt;&amp;&gt;</pre>"));
  EXPECT_THAT(mails + SessionLogs(), Not(HasSubstr("secret")));

  // "-?" runs here, without a report.
  const TRun help = Run({"-dataserver", "-?"});
  EXPECT_EQ(help.exitCode, 0);
  // The sink's text is the same as before the help ran, so not one mail was added.
  EXPECT_EQ(Mails(), mails);

  // This run sends two mails, the one it was asked for with the subject "S" and the report on its
  // success.
  const TRun succeeded = Run({"-dataserver", "-sendmail", "x@example.com", "S", "B"});
  EXPECT_EQ(succeeded.exitCode, 0) << succeeded.err;
  mails = Mails();
  EXPECT_THAT(mails, HasSubstr("Subject: [srv] Dataserver succeeded"));

  // The settings are replaced as a whole, so the mail members are passed again together with the
  // new one that turns off the report on success.
  WriteSettings(mail + ", \"SendMailReportOnSuccess\": false");
  const TRun quiet = Run({"-dataserver", "-sendmail", "x@example.com", "S", "B"});
  EXPECT_EQ(quiet.exitCode, 0) << quiet.err;
  // The run before this one sent its report and the quiet one did not, so the count stays at 1 +
  // 0.
  EXPECT_EQ(Count(Mails(), "Subject: [srv] Dataserver succeeded"), 1u);
  // Both runs sent the requested mail, 1 + 1. The subjects of the reports begin with "[srv]" after
  // the blank and are not counted here.
  EXPECT_EQ(Count(Mails(), "Subject: S"), 2u);
}

// The program installed as the build "A"; other builds are shell scripts that record their
// arguments beside themselves and end with a chosen code.
class DataServerReleaseBuild : public DataServerProgram {
 protected:
  void SetUp() override {
    DataServerProgram::SetUp();
    // Install points FInstall to the "bin" folder of build A. The outer folder is kept and put
    // back afterwards, because the settings, "builds" and ".lu" lie there. FProgram is left on the
    // copy in build A, so Run starts that one.
    const fs::path root = FInstall;
    Install(root / "builds" / "A" / "bin");
    FInstall = root;
  }
  // The script writes its arguments one per line to "argv.txt" in its own folder, which it takes
  // from "$0" because the working directory is a different one. The file shows afterwards whether
  // the script ran and with what.
  void FakeBuild(const fs::path& binFolder, int exitCode) const {
    const fs::path program = binFolder / "Lumora";
    WriteText(program, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/argv.txt\"\nexit " +
                           std::to_string(exitCode) + "\n");
    // A freshly written text file is not executable; without this permission the script could not
    // be started as a program.
    fs::permissions(program, fs::perms::owner_all);
  }
  // The version is written without a line end, since one would count as part of the name, as the
  // row LineEndAfterTheName shows.
  void RequireBuild(const std::string& version) const { WriteText(FInstall / ".lu" / "buildver.txt", version); }
};

TEST_F(DataServerReleaseBuild, ForwardsToTheBuildTheReleaseNames) {
  FakeBuild(FInstall / "builds" / "B" / "bin", 7);
  RequireBuild("B");
  const TRun run = Run({"-dataserver", "-skipmail", "-ExportApplicationStructure", "out=x.xlsx"});
  // The code of the other build is not simply passed on: its 7 is reported as an error and becomes
  // 2 here, while the 99 in the next test stays 99.
  EXPECT_EQ(run.exitCode, 2) << run.err;
  EXPECT_THAT(run.err, HasSubstr("Error: RunExeAsync: Exitcode 7\n"));
  // The other build gets the same request again, with the option "-skipmail" and the function's
  // spelling untouched. The leading word arrives as "-DataServer", although this run was started
  // with "-dataserver".
  EXPECT_EQ(ReadText(FInstall / "builds" / "B" / "bin" / "argv.txt"),
            "-DataServer\n-skipmail\n-ExportApplicationStructure\nout=x.xlsx\n");
  EXPECT_THAT(run.err, Not(HasSubstr("unavailable")));
}

TEST_F(DataServerReleaseBuild, WarningsOfTheOtherBuildReachTheReportMail) {
  const int port = StartSink();
  ASSERT_GT(port, 0);
  WriteSettings(", \"MailSettings\": {\"SMTP\": \"127.0.0.1\", \"port\": \"" + std::to_string(port) +
                "\"}, \"SendMailReportTo\": \"ops@example.com\", \"SendMailReportId\": \"srv\"");
  // The code 99 stands for warnings, not for failure. It has to come through as this run's own
  // code, as a warning in the output and as the subject of the report.
  FakeBuild(FInstall / "builds" / "B" / "bin", 99);
  RequireBuild("B");
  const TRun run = Run({"-dataserver", "-exportapplicationstructure"});
  EXPECT_EQ(run.exitCode, 99) << run.err;
  EXPECT_THAT(run.err, HasSubstr("Warning: RunExeAsync: Exitcode 99"));
  EXPECT_THAT(run.err, HasSubstr("Warning: dataserver reported warnings."));
  EXPECT_THAT(Mails(), HasSubstr("Subject: [srv] Dataserver reported warnings"));
}

TEST_F(DataServerReleaseBuild, RunsHereOrRefusesWhatNamesNoBuild) {
  // The two scripts lie exactly where the names "../x" and "a/b" would lead from the "builds"
  // folder. If such a name were followed, the script would run and leave its "argv.txt", which the
  // end of the test looks for.
  FakeBuild(FInstall / "x" / "bin", 0);
  FakeBuild(FInstall / "builds" / "a" / "b" / "bin", 0);
  const struct {
    const char* name;
    // Without a value there is no build file at all, which is a different case from an empty file.
    // Both let the command run in the started build.
    std::optional<std::string> version;
    // The message about the missing 'out' parameter comes from the function itself, so it proves
    // that the command ran here. The text for the name with a line end stops after the "A", before
    // the place where the line end would follow.
    std::string err;
  } cases[] = {
      {"SameBuild", "A", "Exception: The -ExportApplicationStructure function requires an 'out' parameter."},
      {"NoBuildFile", std::nullopt, "Exception: The -ExportApplicationStructure function requires an 'out' parameter."},
      {"EmptyBuildFile", "", "Exception: The -ExportApplicationStructure function requires an 'out' parameter."},
      {"MissingBuild", "C", "Exception: No valid executable is available for version: 'C'"},
      {"LineEndAfterTheName", "A\n", "Exception: No valid executable is available for version: 'A"},
      {"OutsideTheBuilds", "../x", "Exception: No valid executable is available for version: '../x'"},
      {"TwoSteps", "a/b", "Exception: No valid executable is available for version: 'a/b'"},
  };
  for (const auto& c : cases) {
    // The file of the previous row is removed so that the row without a value finds none. Removing
    // a file that does not exist, as in the first row, is no error.
    fs::remove(FInstall / ".lu" / "buildver.txt");
    if (c.version) RequireBuild(*c.version);
    const TRun run = Run({"-dataserver", "-skipmail", "-exportapplicationstructure"});
    EXPECT_EQ(run.exitCode, 2) << c.name;
    EXPECT_THAT(run.err, HasSubstr(c.err)) << c.name;
  }
  EXPECT_FALSE(fs::exists(FInstall / "x" / "bin" / "argv.txt"));
  EXPECT_FALSE(fs::exists(FInstall / "builds" / "a" / "b" / "bin" / "argv.txt"));
}

TEST_F(DataServerProgram, DebugVisualizerNamesTheIdentifiersOfTheApplication) {
  const fs::path file = FRoot / "app.lup";
  // The eight halves differ from one another, so a line with swapped or mixed-up identifiers
  // cannot pass for the expected one.
  const TUID ordersId(0x10, 0x20), amountId(0x30, 0x40), emptyId(0x50, 0x60), groupId(0x70, 0x80);
  {
    SetUUIDSeed(FixedUUIDSeed());
    TApplication app(nullptr);
    app.InitNewApplication();
    auto orders = std::make_unique<TTableDatasourceGeneric>();
    orders->FUID = ordersId;
    orders->FName = "Orders";
    // The table is handed over to the application, after which "orders" is empty. The attribute
    // and the group are therefore added through the returned pointer.
    TTable* table = app.MultiDataSet().AddTable(std::move(orders), TUID::TreeRootId(), 0);
    auto amount = std::make_unique<TAttributeExpression>(nullptr);
    amount->SetName("Amount");
    amount->FDisplayName = "Amount";
    amount->SetExpression("0");
    amount->FUID = amountId;
    table->AddAttribute(std::move(amount), false, false);
    auto group = std::make_unique<TAttributeGroup>();
    group->FUID = groupId;
    group->Name = "Money";
    table->AddAttributeGroup(std::move(group), TUID::TreeRootId(), 0);
    auto empty = std::make_unique<TTableDatasourceGeneric>();
    empty->FUID = emptyId;
    empty->FName = "Empty";
    app.MultiDataSet().AddTable(std::move(empty), TUID::TreeRootId(), 0);
    // The stream lives until the end of this block, so the file is closed before the program opens
    // it.
    TFileStream out(file.string(), fmCreate);
    app.WriteProjectDocument(out, "BXML", "", nullptr);
    TakeCollectedLogMessages();
  }
  const fs::path folder = FRoot / "Documents" / "Visual Studio 2015" / "Visualizers";
  // The first run has no "Visualizers" folder and must end with 2: the program does not create the
  // folder itself. The same command works once the folder is there.
  const TRun missingFolder = Run({"-dataserver", "-generatedebugvis", "in=" + file.string()});
  EXPECT_EQ(missingFolder.exitCode, 2);
  fs::create_directories(folder);
  const TRun run = Run({"-dataserver", "-generatedebugvis", "in=" + file.string()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::string natvis = ReadText(folder / "lu-uid.natvis");
  // This builds the line expected for one identifier. The halves appear as decimal numbers, so a
  // half of 0x10 is written as 16ull, and the "&&" of the condition is escaped for the XML
  // attribute. The line ends on both sides make sure that nothing else stands on the line.
  const auto line = [](const TUID& uid, const std::string& text) {
    return "\n<DisplayString Condition=\"p1 == " + std::to_string(uid.p1) + "ull &amp;&amp; p2 == " +
           std::to_string(uid.p2) + "ull\">" + text + "</DisplayString>\n";
  };
  EXPECT_THAT(natvis, HasSubstr(line(ordersId, "T:Orders")));
  EXPECT_THAT(natvis, HasSubstr(line(amountId, "A:Orders.Amount")));
  EXPECT_THAT(natvis, HasSubstr(line(groupId, "G:Orders.Money")));
  // The group is named a second time, with the prefix "GroupInTree". Just the end of that line is
  // compared, so its condition is left open.
  EXPECT_THAT(natvis, HasSubstr("GroupInTree: Orders.Money</DisplayString>"));
  // A table without attributes and groups has its one line, directly followed by the tail.
  EXPECT_THAT(natvis, HasSubstr(line(emptyId, "T:Empty") + "\n\t\t<DisplayString>{p1,H}|{p2,H}</DisplayString>"));
  EXPECT_THAT(natvis, testing::StartsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<AutoVisualizer "));
  EXPECT_THAT(natvis, testing::EndsWith("</AutoVisualizer>\n"));
  // The XML check by a second tool is an extra that is left out where xmllint is not installed.
  // With "--noout" the tool prints errors instead of the document.
  if (fs::exists("/usr/bin/xmllint")) {
    QProcess lint;
    lint.start("/usr/bin/xmllint", {"--noout", QString::fromStdString((folder / "lu-uid.natvis").string())});
    ASSERT_TRUE(lint.waitForFinished(30000));
    EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().toStdString();
  }
}

TEST_F(DataServerProgram, LeadingOptionsAreConsumedInTheirOrder) {
  const fs::path handOver = FRoot / "logpath.txt";
  // All three options are taken: the function sees only its own parameters.
  const TRun all = Run({"-dataserver", "-skipmail", "-savelogpath", handOver.string(), "-envtag", "prod", "tag1",
                        "-ccdb", "app=A", "o=B"});
  EXPECT_EQ(all.exitCode, 2);
  EXPECT_THAT(all.err, HasSubstr("Invalid environment: prod"));
  // The log path has been handed over although the run failed on its environment.
  EXPECT_TRUE(fs::exists(handOver));
  // The workspace reads "o" from a copy: the function still has it and reports it unused.
  fs::create_directories(FInstall / "workspaces" / "alice" / "w");
  // The option "-workspace" takes two arguments, of which the second is empty here but must still
  // be passed, or "-exportauditlogs" would be taken for it.
  const TRun workspace = Run({"-dataserver", "-workspace", "alice/w", "", "-exportauditlogs", "out=" + (FRoot / "a.csv").string(), "o=B"});
  EXPECT_EQ(workspace.exitCode, 2) << workspace.err;
  EXPECT_THAT(workspace.err, HasSubstr("Error: Argument 'o' is not used."));
  // "-savelogpath" into a folder that does not exist fails before any function runs.
  const TRun badPath = Run({"-dataserver", "-savelogpath", (FRoot / "no" / "such" / "file").string(), "-nosuch"});
  EXPECT_EQ(badPath.exitCode, 2);
  // An unknown function would end with 2 as well, so the exit code alone cannot tell the two
  // failures apart. The missing text shows that the function was not even looked up.
  EXPECT_THAT(badPath.err, Not(HasSubstr("Function '-nosuch' not found")));
}

TEST_F(DataServerProgram, TestTelemetryWritesItsEventToTheFile) {
  // The event goes to a file in this setting, which lets the test read back what was written.
  WriteSettings(", \"TelemetryDestination\": \"file\"");
  const fs::path out = FRoot / "telemetry.json";
  const TRun run = Run({"-dataserver", "-testtelemetry", "out=" + out.string()});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const std::string event = ReadText(out);
  EXPECT_THAT(event, HasSubstr("\"Test\""));
  EXPECT_THAT(event, HasSubstr("HasErrors"));
}

}  // namespace

/*
 * Tests the path by which one installed build activates another, with fake programs and scripts
 * standing in for real builds. The small tests cover the parts: the record's JSON form, the
 * activation type's number, and the answer a candidate gives when it is asked. The fixture tests
 * then run the whole chain: the active build starts the candidate's program with a record, reads
 * the answer from its output, compares versions, and on acceptance runs the candidate's script.
 * Evidence comes from files the fakes leave in their folders and from the audit log, so a test
 * checks what was started as well as what was replied.
 */
#include "dataserver/UBuildActivation.h"

#include "UDateTime.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/dataserver/InstalledBuildsTesting.h"
#include "json/UJSONRoutines.h"
#include "log/ULogging.h"
#include "service/UVersionInfo.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

namespace fs = std::filesystem;
using lu_test::ErrorText;
using lu_test::TFakeProgram;
using lu_test::ReadText;
using lu_test::WriteText;
using testing::Contains;
using testing::HasSubstr;

// Expected when the candidate's program exits with a code other than 0, whatever it printed.
const char* const CandidateFails = "The selected build does not seem to work. Try removing and re-uploading it.";
// Expected when the candidate's answer carries a major version base of 0, or none at all, even if
// that answer itself says "True".
const char* const CandidateTooOld =
    "The selected build cannot be activated because it is too old to be activated from the current superadmin "
    "build. Try downgrading your superadmin build to an in-between version first.";
// The same rule seen from the other side: the asked build gives this text when the caller's major
// version base is below 1.
const char* const ActivatorTooOld =
    "The selected build cannot be activated because the currently-active superadmin build is too old. Try updating "
    "your superadmin build to an in-between version first.";
// Goes with CanActivate true and the type "warning": an answer that cannot be understood lets the
// activation go on instead of refusing it.
const char* const CandidateUnclear =
    "Could not determine if it was safe to activate this build. Do not close this window, and verify in a new "
    "window if the new superadmin build works as expected.";

// The members of a record's stored form, flattened ("MajorVersion.Base").
TStringMap Members(const std::string& json) { return ParseJSONToFlatStringMap(json); }

// The literal fixes the members' order and form: the verdict and the version numbers are stored as
// text, "True" and "3", not as JSON true and 3. Both sides of a check may be different builds, so
// a change here changes what another build has to read.
TEST(BuildActivationInfo, TheStoredFormHasEveryMemberAsText) {
  TBuildActivationInfo info;
  info.CanActivate = true;
  info.Build = "21.10 \"x\"";
  info.MajorVersion = TVersionSet(3, {5, 7});
  info.Message = "line\nbreak";
  const std::string json = TBuildActivationInfo::ToJson(info);
  // Cuts off the leading LumoraVersionInfo object, whose content is not compared. The search text
  // starts with "}," and the 2 skips those characters, so the rest begins at "CanActivate". If the
  // text were not found, npos + 2 would wrap to 1 and the comparison below would fail rather than
  // throw.
  const std::string members = json.substr(json.find("},\"CanActivate\"") + 2);
  EXPECT_EQ(members, R"("CanActivate":"True","Build":"21.10 \"x\"","MajorVersion":{"Base":"3","Extra":["5","7"]},)"
                     R"("MinorVersion":{"Base":"1","Extra":[]},"Message":"line\nbreak","MessageType":""})");
  EXPECT_TRUE(json.starts_with(R"({"LumoraVersionInfo":{)")) << json;

  TBuildActivationInfo read;
  TBuildActivationInfo::FromJson(read, json);
  EXPECT_TRUE(read.CanActivate);
  EXPECT_EQ(read.Build, info.Build);
  EXPECT_EQ(read.MajorVersion, info.MajorVersion);
  // MinorVersion was not set above, so this is the value a new record starts with and stores.
  // Reading JSON that lacks the member gives base 0 instead, as the next test shows.
  EXPECT_EQ(read.MinorVersion, TVersionSet(1, {}));
  EXPECT_EQ(read.Message, info.Message);
  EXPECT_EQ(read.MessageType, "");
}

// Each missing member gets its own fallback: the verdict false, a version base 0, the message an
// error text. They do not affect each other, so "ByteOrderMark" reads as true and still carries
// the error message. A message that is present but empty stays empty, as in "VerdictNotABool".
TEST(BuildActivationInfo, MissingOrUnreadableMembersReadAsARefusal) {
  const struct {
    const char* name;
    std::string json;
    bool canActivate;
    int32_t majorBase;
    std::string message;
    std::string messageType;
  } cases[] = {
      {"Empty", "{}", false, 0, "Failed to load activation info", "error"},
      {"ByteOrderMark", "\xEF\xBB\xBF{\"CanActivate\": \"true\"}", true, 0, "Failed to load activation info", "error"},
      {"VerdictNotABool", R"({"CanActivate": "perhaps", "Message": "", "MessageType": ""})", false, 0, "", ""},
      {"VersionWithoutBase", R"({"CanActivate": "True", "MajorVersion": {"Extra": []}})", true, 0,
       "Failed to load activation info", "error"},
      {"BaseNotANumber", R"({"MajorVersion": {"Base": "two", "Extra": []}})", false, 0,
       "Failed to load activation info", "error"},
      {"Complete", R"({"CanActivate":"True","MajorVersion":{"Base":"4"},"Message":"m","MessageType":"warning"})", true,
       4, "m", "warning"},
  };
  for (const auto& c : cases) {
    TBuildActivationInfo info;
    TBuildActivationInfo::FromJson(info, c.json);
    EXPECT_EQ(info.CanActivate, c.canActivate) << c.name;
    EXPECT_EQ(info.MajorVersion.FBase, c.majorBase) << c.name;
    // No case has a MinorVersion member, so reading must replace the new record's 1 by 0.
    // Otherwise an answer without versions would look like one that supports version 1.
    EXPECT_EQ(info.MinorVersion.FBase, 0) << c.name;
    EXPECT_EQ(info.Message, c.message) << c.name;
    EXPECT_EQ(info.MessageType, c.messageType) << c.name;
  }
  TBuildActivationInfo info;
  // Unlike missing members, text that is no JSON, or JSON that is no object, throws. The check
  // depends on this difference to tell an unclear answer from a refusal.
  EXPECT_THAT(ErrorText([&] { TBuildActivationInfo::FromJson(info, "garbage"); }),
              testing::StartsWith("JSON parsing failed at position 0: "));
  EXPECT_EQ(ErrorText([&] { TBuildActivationInfo::FromJson(info, "[]"); }), "Expected JSON object.");
}

// The number must fit int32 first and name a type second, with an error text for each step.
// 4294967296 is 2^32: cut to 32 bits it would become 0 and pass as batDispatcher, so the overflow
// has to be an error.
TEST(BuildActivationType, IsADecimalNumberOfTheType) {
  EXPECT_EQ(ParseBuildActivationType("0"), batDispatcher);
  EXPECT_EQ(ParseBuildActivationType("1"), batSuperadmin);
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {"", "Cannot convert '' to int32"},
      {"x", "Cannot convert 'x' to int32"},
      {"2", "Failed to parse '2' as enum type 'TBuildActivationType'"},
      {"-1", "Failed to parse '-1' as enum type 'TBuildActivationType'"},
      {"4294967296", "Cannot convert '4294967296' to int32 (overflow)"},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorText([&] { ParseBuildActivationType(c.text); }), c.error) << c.text;
}

// Here the running build plays the candidate and the JSON describes the build that asks. Only the
// caller's major version base decides: 1 is accepted, 0 or a missing one is refused, and Extra
// ["3"] does not lift a base of 0. The caller's own CanActivate is ignored, which "Base1" shows by
// sending "False" and getting "True".
TEST(RunActivateBuildCheck, AcceptsACallerThatSupportsWhatItNeeds) {
  const struct {
    const char* name;
    std::string caller;
    std::string canActivate;
    std::string message;
    std::string messageType;
  } cases[] = {
      {"NoVersions", "{}", "False", ActivatorTooOld, "error"},
      {"Base0", R"({"MajorVersion":{"Base":"0","Extra":[]}})", "False", ActivatorTooOld, "error"},
      {"Base1", R"({"CanActivate":"False","MajorVersion":{"Base":"1","Extra":[]}})", "True", "", ""},
      {"Base0WithExtraStillBelow", R"({"MajorVersion":{"Base":"0","Extra":["3"]}})", "False", ActivatorTooOld, "error"},
  };
  for (const auto& c : cases) {
    const TStringMap answer = Members(RunActivateBuildCheck(c.caller));
    EXPECT_EQ(answer.at("CanActivate"), c.canActivate) << c.name;
    EXPECT_EQ(answer.at("Message"), c.message) << c.name;
    EXPECT_EQ(answer.at("MessageType"), c.messageType) << c.name;
    // Build and version are filled in on a refusal too, so that the caller can make its own
    // comparison with them.
    EXPECT_EQ(answer.at("Build"), GetVersionText()) << c.name;
    EXPECT_EQ(answer.at("MajorVersion.Base"), "1") << c.name;
  }
  EXPECT_THAT(ErrorText([] { RunActivateBuildCheck("{"); }), testing::StartsWith("JSON parsing failed at position 1: "));
}

// Runs the tests as the installed build "active", with a superadmin core and an audit log.
// Candidates are made per test as folders beside it.
class BuildActivation : public lu_test::InstalledBuildsTest {
 protected:
  void SetUp() override {
    InstalledBuildsTest::SetUp();
    // Installed programs find the other builds' programs; a developer build would run itself. The
    // running build's version text comes from its "version.txt".
    MakeBuild("active", "lu~active");
    RunFromBuild("active");
    // The folder has to exist before the log files are set up, because AuditEntries() reads the
    // audit log back from disk.
    fs::create_directories(Root() + "auditlogs");
    SetUpLogFiles(EncodeDateTime(2024, 1, 31, 13, 5, 9, 0));
    FCore = SuperAdminCore();
    // Drops the messages of the setup itself, so that a test finds just those of its own steps.
    TakeCollectedLogMessages();
  }
  void TearDown() override {
    // The core goes first, so that none is alive while the base fixture clears up what the core
    // worked on.
    FCore.reset();
    InstalledBuildsTest::TearDown();
  }
  // A build whose check answers as the program says and whose activation script records that it ran
  // with its argument and exits with the code.
  void MakeCandidate(const std::string& name, const TFakeProgram& program, int scriptExitCode = 0) const {
    const std::string folder = MakeBuild(name, "lu~" + name, program);
    // In Node, process.argv[1] is the path of the running script, so "ran.txt" proves both that
    // the script ran and by which path it was started. It is written before the exit, so a script
    // that fails with a code leaves it as well.
    WriteText(folder + "install/activate-build/activate-build.js",
              "require('fs').writeFileSync(__dirname + '/ran.txt', process.argv[1]);\nprocess.exit(" +
                  std::to_string(scriptExitCode) + ");\n");
  }
  std::string ScriptRan(const std::string& name) const {
    // The tests take an empty text to mean that the script has not run.
    return ReadText(Builds() + name + "/install/activate-build/ran.txt");
  }
  // The activation entries of the audit log, as "type success".
  std::vector<std::string> AuditEntries() const {
    std::vector<std::string> entries;
    const std::string text = ReadText(AuditLogFileName());
    size_t at = 0;
    // Takes the log as one JSON object per line. After a final line break "at" equals the size and
    // the loop ends; a last line without one has end == npos, where substr takes the rest and the
    // break below leaves the loop.
    while (at < text.size()) {
      const size_t end = text.find('\n', at);
      const TStringMap entry = ParseJSONToFlatStringMap(text.substr(at, end - at));
      // Other entries are passed over, so the tests compare just the activations, in the order
      // they were written.
      if (entry.at("entry.task") == "Activate build" && entry.at("entry.category") == "Release")
        entries.push_back(entry.at("entry.type") + " " + entry.at("entry.success"));
      if (end == std::string::npos) break;
      at = end + 1;
    }
    return entries;
  }
  // Covers a handler that replies, refusals included. One that throws must be wrapped in ErrorText
  // by the test.
  TStringMap Activate(const TStringMap& params) const {
    return Members(HandleTaskActivateBuild(params, FCore.get()).Text());
  }
  // The three values are standard output, standard error and exit code. "Finished." on standard
  // error is what a program that ran to its end prints, and the check looks at it when the
  // candidate does not know the command.
  static TFakeProgram Answering(const std::string& json) { return {json, "Finished.\n", 0}; }
  // Leaves out MinorVersion and LumoraVersionInfo: a candidate's answer is accepted without them.
  static std::string Record(const std::string& canActivate, const std::string& base) {
    return R"({"CanActivate":")" + canActivate + R"(","Build":"cand","MajorVersion":{"Base":")" + base +
           R"(","Extra":[]},"Message":"","MessageType":""})";
  }

  std::unique_ptr<TCore> FCore;
};

// The exit code counts before the output: "Fails" prints an accepting record and is refused. A
// candidate that does not know the option is accepted without a message if it finished, and with a
// warning if it did not. A readable answer gives its own verdict, but a major version base of 0
// overrides it: "TooOld" says "True" and becomes false. "EmptyObject" shows that this rule also
// replaces the message that reading had filled in.
TEST_F(BuildActivation, TheCheckTurnsTheCandidatesAnswerIntoTheVerdict) {
  const struct {
    const char* name;
    TFakeProgram program;
    bool canActivate;
    std::string build;
    std::string message;
    std::string messageType;
  } cases[] = {
      {"Fails", {Record("True", "1"), "", 1}, false, "", CandidateFails, "error"},
      {"KnowsNoCheck",
       {"Invalid command line option: -activate-build-check\n\nUse -? for help\n", "Finished.\n", 0},
       true,
       "",
       "",
       ""},
      {"KnowsNoCheckButDidNotFinish",
       {"Invalid command line option: -activate-build-check\n", "Exception: x\n", 0},
       true,
       "",
       CandidateUnclear,
       "warning"},
      {"Accepts", Answering(Record("True", "1")), true, "cand", "", ""},
      {"Refuses", Answering(R"({"CanActivate":"False","MajorVersion":{"Base":"1"},"Message":"no","MessageType":"error"})"),
       false, "", "no", "error"},
      {"TooOld", Answering(Record("True", "0")), false, "cand", CandidateTooOld, "error"},
      {"EmptyObject", Answering("{}"), false, "", CandidateTooOld, "error"},
      {"Garbage", Answering("garbage"), true, "", CandidateUnclear, "warning"},
  };
  for (const auto& c : cases) {
    MakeCandidate(c.name, c.program);
    const TBuildActivationInfo info = CheckBuildActivation(c.name, FCore.get());
    EXPECT_EQ(info.CanActivate, c.canActivate) << c.name;
    EXPECT_EQ(info.Build, c.build) << c.name;
    EXPECT_EQ(info.Message, c.message) << c.name;
    EXPECT_EQ(info.MessageType, c.messageType) << c.name;
  }
  // The candidate got the command and this build's description.
  const std::string starts = Starts("Accepts");
  ASSERT_TRUE(starts.starts_with("-activate-build-check\n")) << starts;
  // The first line is the command; what follows it is the record that the active build passed on.
  const TStringMap caller = Members(starts.substr(starts.find('\n') + 1));
  EXPECT_EQ(caller.at("CanActivate"), "True");
  EXPECT_EQ(caller.at("Build"), GetVersionText());
  EXPECT_EQ(caller.at("MajorVersion.Base"), "1");
  EXPECT_EQ(caller.at("Message"), "");
  // What an unclear answer was is in the log, both outputs of the candidate.
  EXPECT_THAT(TakeCollectedLogMessages(), Contains("Error: JSON parsing failed at position 0: Invalid value."));
  // Checks the same candidate once more, this time catching standard error, because the collected
  // messages were already taken above.
  const std::string log = lu_test::CapturedStderr([&] { CheckBuildActivation("Garbage", FCore.get()); });
  EXPECT_THAT(log, HasSubstr("Log: activate-build-check response: --- stdout --- garbage --- stderr --- Finished."));
  // A folder without a program is an exception, not a verdict, so no record comes back.
  EXPECT_EQ(ErrorText([&] { CheckBuildActivation("missing", FCore.get()); }), "No valid executable is found.");
}

// The verdict in the reply covers the script as well: "ScriptFails" passes the check, its script
// runs and exits with 2, and the reply turns to "False".
TEST_F(BuildActivation, AnAcceptedBuildRunsItsScript) {
  const struct {
    const char* name;
    std::string type;
    int scriptExitCode;
    std::string canActivate;
    std::string message;
    std::string audit;
  } cases[] = {
      {"Superadmin", "1", 0, "True", "", "Superadmin true"},
      {"Dispatcher", "0", 0, "True", "", "Dispatcher true"},
      {"ScriptFails", "1", 2, "False", "Failed to activate build.", "Superadmin false"},
  };
  std::vector<std::string> audits;
  for (const auto& c : cases) {
    MakeCandidate(c.name, Answering(Record("True", "1")), c.scriptExitCode);
    // Written anew for each case, because activating a dispatcher (type 0) deletes it and needs it
    // to be there.
    WriteText(Builds() + "web.config", "./active/nodejs/");
    const TStringMap reply = Activate({{"build", c.name}, {"activationType", c.type}});
    EXPECT_EQ(reply.at("CanActivate"), c.canActivate) << c.name;
    EXPECT_EQ(reply.at("Message"), c.message) << c.name;
    EXPECT_EQ(ScriptRan(c.name), Builds() + c.name + "/install/activate-build/activate-build.js") << c.name;
    // Type 0 must have removed the file, type 1 must have left it alone.
    EXPECT_EQ(fs::exists(Builds() + "web.config"), c.type != "0") << c.name;
    audits.push_back(c.audit);
  }
  // The cases share one log, so the entries are compared after the loop, in the order of the
  // cases.
  EXPECT_EQ(AuditEntries(), audits);
}

TEST_F(BuildActivation, ARefusedOrFailingActivationRunsNoScript) {
  MakeCandidate("broken", {"", "", 1});
  MakeCandidate("good", Answering(Record("True", "1")));
  // A refusal by the check is an ordinary reply with a message; the failure to delete "web.config"
  // below is an exception.
  const TStringMap refused = Activate({{"build", "broken"}, {"activationType", "1"}});
  EXPECT_EQ(refused.at("CanActivate"), "False");
  EXPECT_EQ(refused.at("Message"), CandidateFails);
  // The web server's configuration must go first; without one nothing is activated.
  EXPECT_EQ(ErrorText([&] { Activate({{"build", "good"}, {"activationType", "0"}}); }), "Failed to delete web.config");
  // Both texts must be empty for the sum to be empty, so neither script ran, not even that of the
  // build which had passed its check.
  EXPECT_EQ(ScriptRan("broken") + ScriptRan("good"), "");
  // The activation that ended in an exception is recorded as a failure too.
  EXPECT_EQ(AuditEntries(), (std::vector<std::string>{"Superadmin false", "Dispatcher false"}));
}

// The build's name becomes part of the started programs' paths, and a type that cannot be told
// would leave an activated build behind a failed request: both are refused before anything starts.
TEST_F(BuildActivation, ABadBuildOrTypeStartsNothing) {
  // These builds would be accepted if they were started, so the errors below can come just from
  // the id or the type.
  MakeCandidate("good", Answering(Record("True", "1")));
  MakeCandidate("nested/inner", Answering(Record("True", "1")));
  // A complete, accepting build outside "builds/". If the id "../x" were followed, its program
  // would leave a "starts.txt" that the loop at the end looks for.
  const std::string outside = Root() + "x/";
  WriteProgram(outside, Answering(Record("True", "1")));
  WriteText(outside + "version.txt", "1\n");
  WriteText(outside + "www/index.html", "lu~x");
  // A bad id is recorded in the audit log under its type. A bad type leaves no entry, since the
  // entry is named after the type. A missing parameter reads as an empty text.
  const struct {
    const char* name;
    TStringMap params;
    std::string error;
    std::vector<std::string> audit;
  } cases[] = {
      {"ClimbsOut", {{"build", "../x"}, {"activationType", "1"}}, "Invalid build id.", {"Superadmin false"}},
      {"Nested", {{"build", "nested/inner"}, {"activationType", "1"}}, "Invalid build id.", {"Superadmin false"}},
      {"Empty", {{"build", ""}, {"activationType", "1"}}, "Invalid build id.", {"Superadmin false"}},
      {"NoType", {{"build", "good"}}, "Cannot convert '' to int32", {}},
      {"OtherType",
       {{"build", "good"}, {"activationType", "7"}},
       "Failed to parse '7' as enum type 'TBuildActivationType'",
       {}},
  };
  std::vector<std::string> audits;
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorText([&] { Activate(c.params); }), c.error) << c.name;
    audits.insert(audits.end(), c.audit.begin(), c.audit.end());
  }
  for (const std::string& folder : {Builds() + "good/", Builds() + "nested/inner/", outside})
    EXPECT_FALSE(fs::exists(folder + "starts.txt")) << folder;
  EXPECT_EQ(ScriptRan("good"), "");
  EXPECT_EQ(AuditEntries(), audits);
}

// Any one folder below "builds/" goes to the check: the folder's own program decides, and a folder
// without one is refused by the check. Hidden folders and the upload locks' folder are folders too.
TEST_F(BuildActivation, EveryFolderNameIsJudgedByTheCheck) {
  MakeCandidate("_x", Answering(Record("True", "1")));
  // The version file is not needed for an activation: "_x" still succeeds without it.
  fs::remove(Builds() + "_x/version.txt");
  MakeCandidate("temp", Answering(Record("True", "1")));
  MakeBuild("noprogram", "lu~noprogram");
  // The rest of the build stays, so it is the missing program alone that gives the error, the same
  // one as for a folder that does not exist.
  fs::remove(Builds() + "noprogram/bin/Lumora");
  // A case with an error text expects an exception and leaves canActivate empty; the others expect
  // a reply.
  const struct {
    const char* name;
    std::string error;
    std::string canActivate;
  } cases[] = {
      {"_x", "", "True"},
      {"temp", "", "True"},
      {"noprogram", "No valid executable is found.", ""},
      {"unknown", "No valid executable is found.", ""},
  };
  for (const auto& c : cases) {
    if (!c.error.empty()) {
      EXPECT_EQ(ErrorText([&] { Activate({{"build", c.name}, {"activationType", "1"}}); }), c.error) << c.name;
      continue;
    }
    EXPECT_EQ(Activate({{"build", c.name}, {"activationType", "1"}}).at("CanActivate"), c.canActivate) << c.name;
    EXPECT_THAT(Starts(c.name), HasSubstr("-activate-build-check\n")) << c.name;
    EXPECT_EQ(ScriptRan(c.name), Builds() + c.name + "/install/activate-build/activate-build.js") << c.name;
  }
  // Unlike a bad type, a check that finds no program is recorded as a failed activation.
  EXPECT_EQ(AuditEntries(),
            (std::vector<std::string>{"Superadmin true", "Superadmin true", "Superadmin false", "Superadmin false"}));
}

}  // namespace
}  // namespace DudizezAzevoz

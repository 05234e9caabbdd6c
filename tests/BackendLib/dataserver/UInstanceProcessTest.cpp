/*
 * Launches small programs through the data server's RunInstanceProcess and checks the traces they
 * leave: thrown errors, standard output, log lines and the files in the instance folder. FakeBuild
 * puts a program under a build name, CreateInstanceFolder makes the folder it logs into, and Run
 * makes the call and gathers the result. The folder has to exist before the run, and its
 * organisation must match the "o" parameter. The last test runs the child on a second thread, so
 * that a clean-up can be tried while the child is still busy.
 */
#include "DateUtils.h"
#include "database/UInstances.h"
#include "dataserver/UDataServer.h"
#include "dataserver/UInstanceFolders.h"
#include "fixtures/common/CapturedStderr.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/dataserver/InstanceTesting.h"
#include "log/ULogging.h"
#include "lu/on_leave.h"
#include "service/UCommandLineParams.h"
#include "storage/UJsonMarkedFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace DudizezAzevoz {
namespace {

namespace fs = std::filesystem;
using lu_test::ErrorText;
using lu_test::ReadText;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::MatchesRegex;

class InstanceProcess : public lu_test::InstanceFolderTest {
 protected:
  // What the call threw ("" when nothing), its standard output and the lines it logged.
  struct TRun {
    std::string Error;
    std::string Output;
    std::vector<std::string> Logged;
  };
  // Standard output is captured outside and standard error inside. An exception is turned into
  // Error within the inner lambda, so the lines logged before a failure are still returned instead
  // of being lost with the unwinding.
  TRun Run(const std::string& instanceId, const std::string& build, lu::NamedCommandlineParams& params) {
    TRun run;
    testing::internal::CaptureStdout();
    // GoogleTest allows one stdout capture at a time. The guard ends it if something throws before
    // the normal pick-up below; taken then stops the guard from fetching it a second time.
    bool taken = false;
    const lu::on_leave release([&] {
      if (!taken) testing::internal::GetCapturedStdout();
    });
    std::istringstream logged(lu_test::CapturedStderr([&] {
      try {
        Server->RunInstanceProcess(instanceId, "tag1", build, params);
      } catch (const std::exception& e) {
        run.Error = e.what();
      }
    }));
    run.Output = testing::internal::GetCapturedStdout();
    taken = true;
    // getline splits at line feeds, so a final line feed adds no empty entry and Logged.size()
    // counts real lines.
    for (std::string line; std::getline(logged, line);) run.Logged.push_back(line);
    TakeCollectedLogMessages();
    return run;
  }
  // A directory iterator gives no fixed order. Sorting makes the lists comparable with ElementsAre
  // and with one another.
  static std::vector<std::string> Files(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

// The child's exit code decides the status, the marker files and the lines logged.
TEST_F(InstanceProcess, TheChildsOutcomeIsRecordedInTheInstanceFolder) {
  const struct {
    const char* name;
    int exitCode;
    std::string status;
    bool warnings;
    std::string errcode;
    std::string logged;
  } cases[] = {
      {"success", 0, "ok", false, "", ""},
      {"warnings", 99, "ok", true, "", "Warning: Instance: Dataserver reported warnings."},
      {"errors", 3, "error", false, "3", "Error: Instance: Exit code: 3."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The exit code names the build ("b0", "b99", "b3"), so each round has its own, and
    // ListInstances at the end finds exactly one instance for it.
    const std::string build = "b" + std::to_string(c.exitCode);
    const std::string bin = FakeBuild(build, c.exitCode);
    const TCreatedInstance instance = CreateInstanceFolder(EnvFolder(), "north", "20261231-0", build, "tag1");
    lu::NamedCommandlineParams params(lu::CommandLineParams({"o=north", "app=" + build, "dataset=d1"}));
    const TRun run = Run(instance.Id, build, params);
    ASSERT_EQ(run.Error, "");
    // Every parameter goes to the child in name order and is shown on standard output.
    EXPECT_EQ(ReadText(bin + "argv.txt"), "-DataServer\n-skipmail\n-envtag\nprod\ntag1\n-CCDB\napp=" + build +
                                              "\ndataset=d1\no=north\ninstance=" + instance.Id + "\n");
    EXPECT_EQ(run.Output, "app=" + build + "\ndataset=d1\no=north\n");
    // The run takes the parameters out of the caller's object, which is empty afterwards.
    EXPECT_THAT(params.Names(), IsEmpty());
    // The child logs into the instance folder.
    EXPECT_EQ(ReadText(bin + "logdir.txt"), instance.Folder);
    // An assertion, because the next lines index the first two entries. A third entry exists just
    // for a nonzero exit code.
    ASSERT_GE(run.Logged.size(), 2u);
    EXPECT_THAT(run.Logged[0], MatchesRegex("Log: Spawning dataserver: " + build + " \\([0-9]+\\)\\."));
    EXPECT_THAT(run.Logged[1], MatchesRegex("Log: Finished dataserver \\([0-9]+\\)"));
    EXPECT_EQ(run.Logged.size() > 2 ? run.Logged[2] : "", c.logged);
    // The times read back in the standard format, the start before the stop.
    const double started = StrToDateTime(ReadText(instance.Folder + "start.txt")).Val();
    const double stopped = StrToDateTime(ReadText(instance.Folder + "stop.txt")).Val();
    // Equal times pass, as a short child may start and stop within the resolution of the text.
    // With times counted in days, 1.0 / 24 below is one hour.
    EXPECT_LE(started, stopped);
    EXPECT_LT(stopped - started, 1.0 / 24);
    EXPECT_EQ(GetJsonMarkedFileVersion(instance.Folder, "status"), c.status);
    // Exit codes 0 and 99 both give the status "ok"; this marker is what tells them apart.
    EXPECT_EQ(fs::exists(instance.Folder + "warn.marker"), c.warnings);
    EXPECT_EQ(fs::exists(instance.Folder + "errcode.txt"), !c.errcode.empty());
    if (!c.errcode.empty()) {
      EXPECT_EQ(ReadText(instance.Folder + "errcode.txt"), c.errcode);
    }
    const std::vector<TInstanceEntry> listed = ListInstances(EnvFolder(), "north", build);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].Status, c.status);
    EXPECT_EQ(listed[0].HasWarning, c.warnings);
  }
}

// Two ways to end without an exit code: a program that cannot be started, and a shell that kills
// itself with signal 9, which cannot be caught. Both leave start.txt and stop.txt, but neither a
// status nor errcode.txt.
TEST_F(InstanceProcess, AChildThatCannotRunLeavesItsTimesButNoStatus) {
  const struct {
    const char* name;
    std::string script;
    std::string error;
  } cases[] = {
      {"not executable", "", "Launch failed: 0"},
      {"killed", "#!/bin/sh\nkill -9 $$\n", "Launch failed: 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew in each round: the first round takes the execute right away, while the second
    // needs a program that does start.
    const std::string bin = FakeBuild("broken", 0);
    // An empty script selects the permission case. fs::permissions replaces the whole mode by
    // default, so the execute bits go.
    if (c.script.empty()) {
      fs::permissions(bin + "Lumora", fs::perms::owner_read | fs::perms::owner_write);
    } else {
      lu_test::WriteText(bin + "Lumora", c.script);
    }
    const TCreatedInstance instance = CreateInstanceFolder(EnvFolder(), "", "20261231-0", "sales", "tag1");
    lu::NamedCommandlineParams params;
    EXPECT_EQ(Run(instance.Id, "broken", params).Error, c.error);
    EXPECT_THAT(Files(instance.Folder), ElementsAre("envtagid.txt", "instance.marker", "module.txt", "orgcode.txt",
                                                    "runid.txt", "start.txt", "stop.txt"));
  }
}

TEST_F(InstanceProcess, FailuresBeforeTheStartWriteNothingIntoTheFolder) {
  FakeBuild("b1", 0);
  // Without "o" the instance belongs to "_org".
  const TCreatedInstance instance = CreateInstanceFolder(EnvFolder(), "", "20261231-0", "sales", "tag1");
  // Taken before the first attempt and compared after three failed ones, so a file added by one of
  // them would show.
  const std::vector<std::string> identity = Files(instance.Folder);

  lu::NamedCommandlineParams elsewhere(lu::CommandLineParams({"o=north", "app=sales"}));
  EXPECT_EQ(Run(instance.Id, "b1", elsewhere).Error, "Invalid instance dir");
  elsewhere.TakeAll();
  lu::NamedCommandlineParams missing;
  EXPECT_EQ(Run("20261231-0/gone.abcdef/", "b1", missing).Error, "Invalid instance dir");

  // The parameters are shown and handed over before the program is looked for.
  lu::NamedCommandlineParams params(lu::CommandLineParams({"app=sales"}));
  const TRun run = Run(instance.Id, "nobuild", params);
  EXPECT_EQ(run.Error, "No valid executable is available for version: 'nobuild'");
  EXPECT_EQ(run.Output, "app=sales\n");
  EXPECT_THAT(params.Names(), IsEmpty());
  EXPECT_EQ(Files(instance.Folder), identity);

  // The same folder can still be run after the refusals. The build is chosen by the argument "b1",
  // not by the instance's module "sales".
  lu::NamedCommandlineParams found;
  EXPECT_EQ(Run(instance.Id, "b1", found).Error, "");
  EXPECT_EQ(GetJsonMarkedFileVersion(instance.Folder, "status"), "ok");
}

// Any one folder below "builds/" names a build whose program is found there, hidden folders and
// "temp" included; a name that would lead elsewhere fails as a build without a program, even where
// a program stands at the place it leads to.
TEST_F(InstanceProcess, TheProgramOfAnyOneFolderBelowBuildsIsFound) {
  FakeBuild("_old", 0);
  FakeBuild("temp", 0);
  FakeBuild("a/b", 0);
  lu_test::WriteText(Root() + "x/bin/Lumora", "");
  const struct {
    const char* version;
    std::string program;
  } cases[] = {
      {"_old", Root() + "builds/_old/bin/Lumora"},
      {"temp", Root() + "builds/temp/bin/Lumora"},
      {"../x", ""},
      {"a/b", ""},
      {"nobuild", ""},
  };
  for (const auto& c : cases) {
    const std::string failure = std::string("No valid executable is available for version: '") + c.version + "'";
    // Stays empty when the call throws, because the assignment is then never reached.
    std::string program;
    const std::string error = ErrorText([&] { program = Server->GetExecutableForVersion(c.version); });
    EXPECT_EQ(program, c.program) << c.version;
    EXPECT_EQ(error, c.program.empty() ? failure : "(no exception)") << c.version;
  }
}

// While the child fills its folder no clean-up moves it, although its status ("unknown") and an
// even newer unfinished instance would give it away.
TEST_F(InstanceProcess, TheFolderOfARunningChildIsHeldInUse) {
  // Both keep settings are 0, so that neither can be what spares the folder.
  MakeCore("\"KeepInstancesOk\": 0, \"KeepInstancesError\": 0");
  const std::string bin = FakeBuild("slow", 0);
  // The script creates "started", then looks for "go" every 0.05 seconds. It gives up after 600
  // rounds, about 30 seconds, so a failed test leaves no endless child.
  lu_test::WriteText(bin + "Lumora",
                     "#!/bin/sh\n: > \"$LUMORA_LOGDIR/started\"\n"
                     "i=0\nwhile [ ! -e \"$LUMORA_LOGDIR/go\" ] && [ $i -lt 600 ]; do\n"
                     "  sleep 0.05; i=$((i+1))\ndone\n");
  const TCreatedInstance running = CreateInstanceFolder(EnvFolder(), "north", "20261231-0", "sales", "tag1");
  CreateInstanceFolder(EnvFolder(), "north", "20261231-1", "sales", "tag1");
  lu::NamedCommandlineParams params(lu::CommandLineParams({"o=north"}));
  // The lambda refers to running and params. Both are declared before the future, whose destructor
  // waits for the thread, so they outlive it even if the assertion below returns early.
  std::future<TRun> child = std::async(std::launch::async, [&] { return Run(running.Id, "slow", params); });
  for (int i = 0; i < 600 && !fs::exists(running.Folder + "started"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(fs::exists(running.Folder + "started"));

  // Drops earlier messages so that the check sees those of the clean-up. Run empties the
  // collection too, but not before the child has ended, and the child is still waiting for "go".
  TakeCollectedLogMessages();
  Server->DeleteOldInstances(EnvFolder(), "north", "sales");
  EXPECT_THAT(TakeCollectedLogMessages(),
              ElementsAre("Warning: deletion failed for " + running.Id + ". Is it still in use?"));
  EXPECT_TRUE(fs::exists(running.Folder + "runid.txt"));
  // Written after the clean-up was checked; it lets the script end, and get() then waits for the
  // run's result.
  lu_test::WriteText(running.Folder + "go", "");
  EXPECT_EQ(child.get().Error, "");
  EXPECT_EQ(GetJsonMarkedFileVersion(running.Folder, "status"), "ok");
}

}  // namespace
}  // namespace DudizezAzevoz

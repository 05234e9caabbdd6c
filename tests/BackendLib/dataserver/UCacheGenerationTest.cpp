#include "dataserver/UDataServer.h"

#include "SysUtils.h"
#include "UDateTime.h"
#include "application/document/UApplication.h"
#include "core/UCore.h"
#include "dataserver/UCacheSave.h"
#include "dataserver/UInstanceFolders.h"
#include "dataserver/UProfileRun.h"
#include "fixtures/common/CapturedStderr.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/common/FileText.h"
#include "fixtures/dataserver/CacheWorkspace.h"
#include "fixtures/service/ServiceTesting.h"
#include "log/ULogging.h"
#include "storage/UJsonMarkedFile.h"
#include "service/UCommandLineParams.h"
#include "text/UStringRoutines.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

namespace fs = std::filesystem;
using lu_test::ErrorText;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

// A second organisation "two" (id 2) with its own access to "sales".
const std::string SecondOrganization =
    "insert into organization (id, code, name, dataCheck) values (2, 'two', 'Two', 't');"
    "insert into project_organization_access (projectID, organizationID, hasAccess) values (1, 2, 1);";

// Volumes never look full here, so that no run warns of the disk.
class CacheGeneration : public lu_test::CacheWorkspaceTest {
 protected:
  void SetUp() override {
    CacheWorkspaceTest::SetUp();
    FPreviousVolume = SetVolumeSpaceFunction(
        [](const std::string&) { return std::optional<TVolumeSpace>(TVolumeSpace{LowDiskSpaceBytes, LowDiskSpaceBytes}); });
  }
  void TearDown() override {
    SetVolumeSpaceFunction(FPreviousVolume);
    CacheWorkspaceTest::TearDown();
  }

  // Runs the operation on the parameters; the error text and the lines logged, the report of
  // unused parameters included.
  std::pair<std::string, std::vector<std::string>> Run(void (TDataServer::*operation)(lu::NamedCommandlineParams&),
                                                       std::vector<std::string> args) {
    TakeCollectedLogMessages();
    std::string error;
    lu_test::CapturedStderr([&] {
      lu::NamedCommandlineParams params{lu::CommandLineParams(std::move(args))};
      error = ErrorText([&] { ((*Server).*operation)(params); });
    });
    return {error, TakeCollectedLogMessages()};
  }
  std::string OtherDataFolder() const { return Root() + "datax/two/_designer/alice/ws1/sales/"; }

  TVolumeSpaceFunction FPreviousVolume;
};

// In a workspace the cache is written in this process; the refresh mode decides how the data
// is loaded and whether a cache is written.
TEST_F(CacheGeneration, WorkspaceRefreshModes) {
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string error;
    std::vector<std::string> logged;
    bool cacheWritten;
    TDataPathMode dataPath;
  } cases[] = {
      {"NoRefresh", {"app=sales", "o=org"}, "(no exception)", {}, true, dpmLegacy},
      {"Refresh", {"app=sales", "o=org", "refreshluncaches=TRUE"}, "(no exception)", {}, true, dpmLegacy},
      {"NoRefreshGiven", {"app=sales", "o=org", "refreshluncaches=0"}, "(no exception)", {}, true, dpmLegacy},
      {"Both", {"app=sales", "o=org", "refreshluncaches=both"}, "(no exception)", {}, true,
       dpmLoadAndMergeDataAndCreateCache},
      {"OnlyLoadsTheData",
       {"app=sales", "o=org", "refreshluncaches=only"},
       "(no exception)",
       {"Warning: Parameter refreshluncaches=only is deprecated, use refreshluncaches=both instead."},
       false,
       dpmLegacy},
      {"NoBool",
       {"app=sales", "o=org", "refreshluncaches=maybe"},
       "Cannot convert 'maybe' to bool",
       {"Error: Argument 'app' is not used.", "Error: Argument 'o' is not used."},
       false,
       dpmLegacy},
      {"UnknownOrganisation",
       {"app=sales", "o=nobody"},
       "Organization not found: nobody",
       {"Warning: Database transaction rolled back."},
       false,
       dpmLegacy},
  };
  for (const auto& c : cases) {
    MakeWorkspace();
    const auto [error, logged] = Run(&TDataServer::GenerateCaches, c.args);
    EXPECT_EQ(error, c.error) << c.name;
    EXPECT_EQ(logged, c.logged) << c.name;
    EXPECT_EQ(!CacheFiles().empty(), c.cacheWritten) << c.name;
    EXPECT_EQ(Core->DataPathMode, c.dataPath) << c.name;
    fs::remove_all(DataFolder());
  }
}

TEST_F(CacheGeneration, WorkspaceAuditEntry) {
  fs::create_directory(Root() + "auditlogs");
  const lu_test::TScopedInstallLayout layout(lu_test::LayoutAt(At("bin/Lumora"), Root()));
  SetUpLogFiles(EncodeDateTime(2024, 1, 31, 13, 5, 9, 0));
  MakeWorkspace();
  EXPECT_EQ(Run(&TDataServer::GenerateCaches, {"app=sales", "o=org", "refreshluncaches=true"}).first,
            "(no exception)");
  std::string entry;
  for (const std::string& line : SplitString(lu_test::ReadText(AuditLogFileName()), "\n"))
    if (line.find("Generate cache") != std::string::npos) entry = line;
  EXPECT_THAT(entry, HasSubstr("\"entry\":{\"category\":\"Data access\",\"task\":\"Generate cache\","
                               "\"application\":\"sales\",\"organization\":\"org\",\"loadData\":true,"
                               "\"workspace\":\"alice\\/ws1\",\"dataset\":\"\"}"));
}

// The stages that apply outside the environment mode: the organisation loop, the application
// loop and one application, each fan-out reporting its own failures and going on.
TEST_F(CacheGeneration, StagesOverOrganisationsAndApplications) {
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string error;
    std::vector<std::string> logged;
    bool first;
    bool second;
  } cases[] = {
      {"AllOrganisations", {"o=*", "app=sales"}, "(no exception)", {}, true, true},
      {"AllApplications", {"o=two", "app=*"}, "(no exception)", {}, false, true},
      {"AllOfAll", {"o=*", "p=*"}, "(no exception)", {}, true, true},
      {"OneApplication", {"o=org", "project=sales"}, "(no exception)", {}, true, false},
      {"ApplicationsOfAnUnknownOrganisation",
       {"o=nobody", "app=*"},
       "organization not found: nobody",
       {"Error: Argument 'o' is not used."},
       false,
       false},
      {"OrganisationsThenEachFails",
       {"o=*", "app=sales", "overridenow=never"},
       "(no exception)",
       {"Error: Cache generation failed for o=org.", "Error: Given date for 'overridenow' is not valid.",
        "Error: Cache generation failed for o=two.", "Error: Given date for 'overridenow' is not valid."},
       false,
       false},
  };
  for (const auto& c : cases) {
    MakeWorkspace({}, "A\tN\nx\t1\n", SecondOrganization);
    fs::create_directories(OtherDataFolder());
    fs::copy_file(DataFolder() + "data.csv", OtherDataFolder() + "data.csv", fs::copy_options::overwrite_existing);
    const auto [error, logged] = Run(&TDataServer::GenerateCachesFromDBPrepare, c.args);
    EXPECT_EQ(error, c.error) << c.name;
    EXPECT_EQ(logged, c.logged) << c.name;
    EXPECT_EQ(fs::exists(DataFolder() + "sales.lup.cache"), c.first) << c.name;
    EXPECT_EQ(fs::exists(OtherDataFolder() + "sales.lup.cache"), c.second) << c.name;
    fs::remove_all(Root() + "datax");
  }
}

// Parameters that only some stage reads with value_keep, and that nobody consumes, are reported
// once by the last copy.
TEST_F(CacheGeneration, UnusedParametersAreReportedOnce) {
  MakeWorkspace();
  const auto [error, logged] = Run(&TDataServer::GenerateCachesFromDBPrepare, {"o=org", "app=sales", "nonsense=1"});
  EXPECT_EQ(error, "(no exception)");
  EXPECT_THAT(logged, ElementsAre("Error: Argument 'nonsense' is not used."));
}

TEST_F(CacheGeneration, ProfileRunOpensFromTheCacheItWrote) {
  const std::string NoBranch = "No local reference for workspace.";
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string error;
    bool cacheWritten;
  } cases[] = {
      // The project profile reads the workspace's git description, which this workspace has no branch for.
      {"ProjectProfiler", {"app=sales", "o=org", "runname=night"}, NoBranch, true},
      {"Scheduled", {"app=sales", "o=org", "profiler=scheduled"}, "(no exception)", true},
      {"ScheduledInAnotherCase", {"app=sales", "o=org", "profiler=Scheduled"}, NoBranch, true},
      // Opened once, from the cache that is there: none is.
      {"UseCache", {"app=sales", "o=org", "usecache=true"}, NoBranch, false},
      {"UserOpensTheSecondTime", {"app=sales", "o=org", "userid=1"}, NoBranch, true},
  };
  for (const auto& c : cases) {
    MakeWorkspace();
    std::vector<std::string> args = c.args;
    args.push_back("profilepath=" + At("profile"));
    const auto [error, logged] = Run(&TDataServer::GenerateCaches, args);
    EXPECT_EQ(error, c.error) << c.name;
    EXPECT_EQ(!CacheFiles().empty(), c.cacheWritten) << c.name;
    const TProfileRunState& state = ProfileRunState();
    EXPECT_EQ(state.Module, "sales") << c.name;
    EXPECT_EQ(state.ProfilePath, At("profile") + "/") << c.name;
    EXPECT_EQ(state.Step, "") << c.name;
    EXPECT_FALSE(state.RunId.empty()) << c.name;
    EXPECT_GE(state.CacheDoneNanoseconds, state.StartNanoseconds) << c.name;
    fs::remove_all(DataFolder());
  }
  EXPECT_EQ(ProfileRunState().RunName, "");
}

}  // namespace
}  // namespace DudizezAzevoz

namespace DudizezAzevoz {
namespace {

class CacheGenerationEnvironment : public CacheGeneration {
 protected:
  // An empty configuration root for the next case.
  void Reset() {
    Server.reset();
    Core.reset();
    Layout.reset();
    fs::remove_all(Root());
    fs::create_directories(Root() + "databases");
  }
  // A run record of the environment; its id.
  std::string RunRecord() {
    const std::string id = "20240131-0";
    fs::create_directories(EnvironmentFolder());
    lu_test::WriteText(EnvironmentFolder() + "run-" + id + ".json", "{\"envtagid\": \"" + Tag + "\"}");
    return id;
  }
  std::vector<std::string> InstanceFolders() const {
    std::vector<std::string> found;
    const fs::path runs = EnvironmentFolder() + "org/20240131-0";
    if (!fs::exists(runs)) return found;
    for (const auto& entry : fs::directory_iterator(runs)) found.push_back(entry.path().filename().string());
    return found;
  }
  std::string Index() const {
    const std::map<std::string, std::string> index = ReadJsonMarkedFile(EnvironmentFolder() + "org/", "index");
    const auto found = index.find("instance-sales");
    return found == index.end() ? std::string() : found->second;
  }
};

// The parent of an environment's run: a new instance filled by the child of the release's build,
// activated when the child succeeded.
TEST_F(CacheGenerationEnvironment, ParentRoad) {
  const struct {
    const char* name;
    std::string buildVersion;
    int exitCode;
    std::vector<std::string> extra;
    std::string error;
    bool folderMade;
    bool activated;
  } cases[] = {
      {"ChildSucceeds", "b1", 0, {"refreshluncaches=true"}, "(no exception)", true, true},
      {"ChildWarns", "b1", 99, {"refreshluncaches=both"}, "(no exception)", true, true},
      {"ChildFails", "b1", 3, {"refreshluncaches=true"}, "(no exception)", true, false},
      {"NoBuildVersion", "", 0, {"refreshluncaches=true"}, "need buildversion for cache generation.", true, false},
      {"NoRefresh", "b1", 0, {"refreshluncaches=false"}, "only refreshluncaches=true/both supported for now", false,
       false},
      {"NoRefreshGiven", "b1", 0, {}, "only refreshluncaches=true/both supported for now", false, false},
      {"SharedData", "b1", 0, {"refreshluncaches=true", "refreshshareddata=TRUE"},
       "refreshshareddata is not supported anymore", false, false},
  };
  for (const auto& c : cases) {
    MakeEnvironment(c.buildVersion, c.exitCode);
    std::vector<std::string> args{"app=sales", "o=org", "datarun=" + RunRecord()};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const auto [error, logged] = Run(&TDataServer::GenerateCaches, args);
    EXPECT_EQ(error, c.error) << c.name;
    const std::vector<std::string> folders = InstanceFolders();
    EXPECT_EQ(folders.size(), c.folderMade ? 1u : 0u) << c.name;
    if (folders.size() != 1) {
      Reset();
      continue;
    }
    const std::string id = "20240131-0/" + folders.front() + "/";
    EXPECT_THAT(folders.front(), testing::StartsWith("sales.")) << c.name;
    EXPECT_EQ(Index(), c.activated ? id : "") << c.name;
    if (c.error == "(no exception)") {
      // The child gets what is left of the parameters and the instance.
      const std::string argv = lu_test::ReadText(Root() + "builds/b1/bin/argv.txt");
      EXPECT_THAT(argv, HasSubstr("-CCDB\n")) << c.name;
      EXPECT_THAT(argv, HasSubstr("\ninstance=" + id + "\n")) << c.name;
      EXPECT_THAT(argv, HasSubstr("\napp=sales\n")) << c.name;
      EXPECT_THAT(argv, Not(HasSubstr("datarun"))) << c.name;
    } else {
      EXPECT_FALSE(fs::exists(Root() + "builds/b1/bin/argv.txt")) << c.name;
    }
    Reset();
  }
}

TEST_F(CacheGenerationEnvironment, ParentNeedsARunId) {
  MakeEnvironment("b1");
  EXPECT_EQ(Run(&TDataServer::GenerateCaches, {"app=sales", "o=org", "refreshluncaches=true"}).first,
            "need datarun parameter");
  EXPECT_EQ(Run(&TDataServer::GenerateCaches, {"app=sales", "o=org", "refreshluncaches=true", "datarun=../x"}).first,
            "Invalid run id: ../x");
  // A run without its record fails with the record's name.
  EXPECT_EQ(Run(&TDataServer::GenerateCaches, {"app=sales", "o=org", "refreshluncaches=true", "datarun=20240131-9"}).first,
            "File not found: " + EnvironmentFolder() + "run-20240131-9.json");
  EXPECT_FALSE(fs::exists(EnvironmentFolder() + "org"));
}

// The child checks that the instance folder is the one made for it and that it runs the
// application's build before it opens anything.
TEST_F(CacheGenerationEnvironment, ChildRoad) {
  const struct {
    const char* name;
    std::string buildVersion;
    std::string folderTag;  // empty: the release's
    std::string folderOrganisation;
    std::string folderModule;
    std::vector<std::string> extra;
    std::string error;
    bool cacheWritten;
  } cases[] = {
      {"Generates", "b0", "", "org", "sales", {"refreshluncaches=true"}, "(no exception)", true},
      {"OtherTag", "b0", "othertag", "org", "sales", {"refreshluncaches=true"}, "instance tag mismatch", false},
      {"OtherOrganisation", "b0", "", "two", "sales", {"refreshluncaches=true"}, "instance org mismatch", false},
      {"OtherModule", "b0", "", "org", "hr", {"refreshluncaches=true"}, "instance module mismatch", false},
      {"OtherBuild", "b1", "", "org", "sales", {"refreshluncaches=true"}, "Build mismatch", false},
      {"DatasetWithBoth", "b0", "", "org", "sales", {"refreshluncaches=both", "dataset=ds1"},
       "Core.DataPathMode == dpmLegacy", false},
  };
  for (const auto& c : cases) {
    MakeEnvironment(c.buildVersion);
    const std::string run = RunRecord();
    // The folder of the organisation the child runs for, whatever its files say.
    const TCreatedInstance created = CreateInstanceFolder(EnvironmentFolder(), "org", run, c.folderModule,
                                                          c.folderTag.empty() ? Tag : c.folderTag);
    if (c.folderOrganisation != "org") lu_test::WriteText(created.Folder + "orgcode.txt", c.folderOrganisation);
    lu_test::WriteText(created.Folder + "data.csv", "A\tN\nx\t1\n");
    std::vector<std::string> args{"app=sales", "o=org", "instance=" + created.Id.substr(0, created.Id.size() - 1)};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const auto [error, logged] = Run(&TDataServer::GenerateCaches, args);
    EXPECT_THAT(error, HasSubstr(c.error)) << c.name;
    EXPECT_EQ(fs::exists(created.Folder + "sales.lup.cache"), c.cacheWritten) << c.name;
    Reset();
  }
}

TEST_F(CacheGenerationEnvironment, ChildAuditEntry) {
  MakeEnvironment("b0");
  fs::create_directory(Root() + "auditlogs");
  SetUpLogFiles(EncodeDateTime(2024, 1, 31, 13, 5, 9, 0));
  const TCreatedInstance created = CreateInstanceFolder(EnvironmentFolder(), "org", RunRecord(), "sales", Tag);
  lu_test::WriteText(created.Folder + "data.csv", "A\tN\nx\t1\n");
  EXPECT_EQ(Run(&TDataServer::GenerateCaches, {"app=sales", "o=org", "refreshluncaches=1", "instance=" + created.Id}).first,
            "(no exception)");
  std::string entry;
  for (const std::string& line : SplitString(lu_test::ReadText(AuditLogFileName()), "\n"))
    if (line.find("Generate cache") != std::string::npos) entry = line;
  EXPECT_THAT(entry, HasSubstr("\"entry\":{\"category\":\"Data access\",\"task\":\"Generate cache\","
                               "\"application\":\"sales\",\"organization\":\"org\",\"loadData\":true,"
                               "\"environment\":\"prod\",\"release\":{\"id\":\"" + Tag + "\"}}"));
}

// One organisation and one application: a run record, then the application's generation.
TEST_F(CacheGenerationEnvironment, RunRecordThenOneApplication) {
  MakeEnvironment("b1");
  const auto [error, logged] =
      Run(&TDataServer::GenerateCachesFromDBPrepare, {"o=org", "app=sales", "refreshluncaches=true"});
  EXPECT_EQ(error, "(no exception)");
  EXPECT_THAT(logged, IsEmpty());
  // The run record was written and the run went on to its child.
  bool record = false;
  for (const auto& entry : fs::directory_iterator(EnvironmentFolder()))
    record = record || entry.path().filename().string().starts_with("run-");
  EXPECT_TRUE(record);
  EXPECT_THAT(lu_test::ReadText(Root() + "builds/b1/bin/argv.txt"), HasSubstr("\ninstance="));
}

}  // namespace
}  // namespace DudizezAzevoz

namespace DudizezAzevoz {
namespace {

// The parallel loop over organisations with this program's stand-in as every child: it records
// its arguments, writes a session log with errors and warnings (also of instances, which are not
// taken again) and ends by the organisation: "warn" with 99, "bad" with 3, "nolog" with 3 and no
// log, every other with 0.
class CacheGenerationParallel : public CacheGenerationEnvironment {
 protected:
  void MakeParallel(const std::string& moreSettings = "") {
    fs::create_directories(Root() + "shared/_all");
    MakeEnvironment("b1", 0,
                    "\"SharedDataRoot\": \"" + Root() + "shared/\"" + (moreSettings.empty() ? "" : ", " + moreSettings));
    const std::string program = Root() + "builds/b0/bin/Lumora";
    fs::create_directories(fs::path(program).parent_path());
    lu_test::WriteText(program,
                       "#!/bin/sh\n"
                       "dir=$(dirname \"$0\")\n"
                       // Children run at once: each writes its own list, whole, under its final name.
                       "printf '%s\\n' \"$@\" > \"$dir/argv-$$.tmp\" && mv \"$dir/argv-$$.tmp\" \"$dir/argv-$$.txt\"\n"
                       "log=\"$dir/session-$$.txt\"\n"
                       "printf '%s' \"$log\" > \"$4\"\n"
                       "printf '[1] Error: failed here\\r\\n[1] Error: Instance: nested\\n[1] Warning: careful\\n"
                       "[1] Warning: Instance: Async warnings: 1.\\n' > \"$log\"\n"
                       "case \"$*\" in *o=warn*) exit 99;; *o=bad*) exit 3;; *o=nolog*) rm \"$log\"; exit 3;; esac\n"
                       "exit 0\n");
    fs::permissions(program, fs::perms::owner_all);
  }
  // The argument lists of the children, in no particular order.
  std::vector<std::vector<std::string>> Children() const {
    std::vector<std::vector<std::string>> children;
    const fs::path folder = Root() + "builds/b0/bin";
    if (!fs::exists(folder)) return {};
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      if (!name.starts_with("argv-") || !name.ends_with(".txt")) continue;
      std::vector<std::string>& child = children.emplace_back();
      for (const std::string& line : SplitString(lu_test::ReadText(entry.path()), "\n"))
        if (!line.empty()) child.push_back(line);
    }
    return children;
  }
};

TEST_F(CacheGenerationParallel, ChildrenProblemsAreTakenFromTheirLogs) {
  MakeParallel();
  const auto [error, logged] =
      Run(&TDataServer::GenerateCachesFromDBPrepare, {"o=**|ok|warn|bad|nolog", "app=sales", "refreshluncaches=true"});
  EXPECT_EQ(error, "(no exception)");
  ASSERT_EQ(logged.size(), 7u) << testing::PrintToString(logged);
  // The first lines come from "warn" and "bad" (an error line before a warning line of one log).
  EXPECT_EQ(logged[0], "Error: [1] Error: failed here.");
  EXPECT_EQ(logged[1], "Warning: [1] Warning: careful.");
  EXPECT_EQ(logged[2], "Error: [1] Error: failed here.");
  EXPECT_EQ(logged[3], "Warning: [1] Warning: careful.");
  EXPECT_THAT(logged[4], testing::StartsWith("Error: "));
  EXPECT_EQ(logged[5], "Warning: Instance: Async warnings: 1.");
  EXPECT_EQ(logged[6], "Error: Instance: Async errors: 2.");

  const std::vector<std::vector<std::string>> children = Children();
  ASSERT_EQ(children.size(), 4u);
  std::vector<std::string> organizations;
  for (const std::vector<std::string>& child : children) {
    ASSERT_GE(child.size(), 8u);
    EXPECT_EQ(std::vector<std::string>(child.begin(), child.begin() + 3),
              (std::vector<std::string>{"-DataServer", "-skipmail", "-savelogpath"}));
    EXPECT_EQ(std::vector<std::string>(child.begin() + 4, child.begin() + 8),
              (std::vector<std::string>{"-envtag", "prod", Tag, "-CCDB"}));
    // Named parameters in name order, "scheduler" naming this process's run lock.
    std::vector<std::string> names;
    for (size_t i = 8; i < child.size(); ++i) names.push_back(child[i].substr(0, child[i].find('=')));
    EXPECT_THAT(names, ElementsAre("app", "datarun", "o", "refreshluncaches", "scheduler"));
    EXPECT_THAT(child.back(), testing::StartsWith("scheduler=pid:"));
    organizations.push_back(child[10]);
  }
  EXPECT_THAT(organizations, testing::UnorderedElementsAre("o=ok", "o=warn", "o=bad", "o=nolog"));
}

TEST_F(CacheGenerationParallel, OrganisationLists) {
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> organizations;
    std::vector<std::string> logged;
    std::string settings = "";
    std::string error = "(no exception)";
  } cases[] = {
      {"All", {"o=**"}, {"o=org"}, {}},
      {"Listed", {"o=**|ok|"}, {"o=ok", "o="}, {}},
      {"ListedAlone", {"o=**|"}, {"o="}, {}},
      {"Invalid",
       {"o=**x"},
       {},
       {"Error: Cache generation failed for datarun=", "Error: Invalid organization argument."}},
      // Straight to the loop: this process holds no start record of the run.
      {"ExplicitRunFailsTheSchedulerCheck",
       {"o=**", "datarun=20240131-0"},
       {},
       {},
       "",
       "Assertion failed: e.size() == 1 && e[0]->type == \"started\""},
      // The hour of the setting would keep the test waiting.
      {"DelayZeroCancelsTheSetting", {"o=**|ok", "delaycacheminutes=0"}, {"o=ok"}, {}, "\"DelayCacheMinutes\": 60"},
      {"DelayNoNumber", {"o=**|ok", "delaycacheminutes=soon"}, {}, {"Error: Cache generation failed for datarun="}},
  };
  for (const auto& c : cases) {
    MakeParallel(c.settings);
    std::vector<std::string> args = c.args;
    args.push_back("app=sales");
    args.push_back("refreshluncaches=true");
    const auto [error, logged] = Run(&TDataServer::GenerateCachesFromDBPrepare, args);
    EXPECT_THAT(error, HasSubstr(c.error)) << c.name;
    std::vector<std::string> organizations;
    for (const std::vector<std::string>& child : Children())
      for (const std::string& argument : child)
        if (argument.starts_with("o=")) organizations.push_back(argument);
    EXPECT_THAT(organizations, testing::UnorderedElementsAreArray(c.organizations)) << c.name;
    ASSERT_GE(logged.size(), c.logged.size()) << c.name << testing::PrintToString(logged);
    for (size_t i = 0; i < c.logged.size(); ++i) EXPECT_THAT(logged[i], testing::StartsWith(c.logged[i])) << c.name;
    Reset();
  }
}

}  // namespace
}  // namespace DudizezAzevoz

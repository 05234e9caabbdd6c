/*
 * Drives the super admin console's instances page, its cache generation and the output data set
 * export against real files, SQLite databases and local git releases below a temporary root. The
 * fixtures build on each other: one lays out environments, run records and instance folders, and a
 * second adds table files for exports. Requests go in as parameter maps; the checks read the JSON
 * reply or error text and then the disk, because a refused request has to leave files, logs and
 * indexes as they were. Exported zips and databases are opened with Python, so they are judged by
 * an independent reader.
 */
#include "superadmin/UInstancesPage.h"

#include "application/document/UApplication.h"
#include "application/export/UOutputDatasetExport.h"
#include "data/UTableDatasource.h"
#include "database/USQLiteDatabase.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/core/ApplicationFiles.h"
#include "fixtures/core/LocalReleases.h"
#include "fixtures/core/ProjectDatabase.h"
#include "fixtures/data/AuthDatabaseTesting.h"
#include "fixtures/dataserver/InstalledBuildsTesting.h"
#include "log/ULogging.h"
#include "service/URequestUpdate.h"
#include "storage/UJsonMarkedFile.h"
#include "superadmin/UCacheGenerationTask.h"
#include "superadmin/USuperAdmin.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

namespace fs = std::filesystem;
using lu_test::ErrorText;
using testing::HasSubstr;

// A message counts when its word follows a closing bracket and is itself followed by a colon and a
// blank, so "Error:no blank" and "Error: without bracket" leave the status empty. Messages that go
// on with "Instance:" are skipped, since instances carry their own status. An error outranks an
// earlier warning, and an exception counts as an error. The last row shows that the search goes on
// inside a line: the skipped "[a] Warning: Instance:" is followed by "[b] Error: real", which
// gives "error".
TEST(RunLogStatus, ColoursARunByItsLinesButNotByInstanceReports) {
  const struct {
    const char* log;
    const char* status;
  } cases[] = {
      {"", ""},
      {"[12:00] Info: started\n", ""},
      {"[12:00] Error: Instance: org1/r1/ failed\n", ""},
      {"[12:00] Warning: Instance: org1/r1/ slow\n", ""},
      {"[12:00] Error: Instance: x\n[12:01] Warning: disk\n", "warning"},
      {"[12:00] Warning: disk\n[12:01] Error: broken\n", "error"},
      {"[12:00] Exception: thrown\n", "error"},
      {"[12:00] Error:no blank\n", ""},
      {"Error: without bracket\n", ""},
      {"]] Error: Instance: x", ""},
      {"[a] Warning: Instance: [b] Error: real", "error"},
  };
  for (const auto& c : cases) EXPECT_EQ(RunLogStatus(c.log), c.status) << c.log;
}

// Environments "prod" and "test" with instance folders, run records and their logs; local releases
// in "repo.git" and the server's authentication database with two organisations.
class InstancesPage : public lu_test::SuperAdminCoreTest {
 protected:
  // Prepares the root before the core is created. The base set-up has to run first, because Root()
  // and At() are used right after it, and the fixed UUID seed comes before anything that may draw
  // an id.
  void SetUp() override {
    SuperAdminCoreTest::SetUp();
    SetUUIDSeed(FixedUUIDSeed());
    WriteServerSettings(lu_test::SettingsWithEnvironments({"prod", "test"}));
    {
      // The inner block ends the lifetime of the transaction and the database object before the
      // file is renamed into place, so the move happens on a finished file.
      TSQLiteDatabase made(dbtEndUserInfo, At("LUTMPDatabase-auth.db"));
      TSQLiteTransaction fill = made.BeginTransaction("fixture", dbModeReadWrite);
      fill.RunQueryScript(lu_test::AuthFixtureRows);
      // The hashes are set so that exports can prove they drop them. Organisation 3 has an empty
      // code and shows up as "_org" in replies and folders. Organisation 2 has an access row with
      // hasAccess 0, which must not appear in the page's access list.
      fill.RunQueryScript(
          "update user set passHash = 'secret-hash', passSalt = 'salt';"
          "insert into organization (id, code, name, dataCheck, active) values (3, '', 'Default', 'd', 1);"
          "insert into project (id, code, name, config, active) values (7, 'app', 'App', 'p.lup', 1);"
          "insert into project_organization_access (organizationID, projectID, hasAccess) values (1, 7, 1), "
          "(2, 7, 0), (3, 7, 1);");
      fill.Commit();
    }
    fs::rename(At("LUTMPDatabase-auth.db"), Root() + "databases/authentication.db");
    // The release holds a build file and an application file with the one module "app". Replies
    // show these as build version "b1", and its branch and number as the tag name "main/1".
    Good = lu_test::WriteLocalRelease(Root(), {{".lu/buildver.txt", "b1"}, {"p.lup", lu_test::ApplicationFileWithModules({"app"}, At("made.lup"))}}, "main", "1");
    Env = Root() + "datax/_instances/prod/";
    FCore = SuperAdminCore();
    // Drops what set-up logged. Error texts can carry collected log lines, so leftovers would
    // otherwise turn up in a test's first failure.
    TakeCollectedLogMessages();
  }
  // Writes a run record and its log. An empty log gives a record with an empty "logfile" and no
  // file; the word "<missing>" gives a record that names a log file which is not there; other text
  // is written as the log's content.
  void Run(const std::string& id, const std::string& datetime, const std::string& log, const std::string& tag) {
    const std::string logPath = log.empty() ? std::string() : Root() + "logs/" + id + ".txt";
    // The JSON is put together without escaping, so ids, times and tags passed in must hold no
    // quotes or backslashes.
    WriteRootFile("datax/_instances/prod/run-" + id + ".json",
                  R"({"datetime":")" + datetime + R"(","logfile":")" + logPath + R"(","envtagid":")" + tag + R"("})");
    if (log != "<missing>" && !log.empty()) WriteRootFile("logs/" + id + ".txt", log);
  }
  // An instance folder below "prod/<org>/" with its status.
  std::string Instance(const std::string& org, const std::string& run, const std::string& status,
                       const std::string& module = "app") {
    const std::string relative = "datax/_instances/prod/" + org + "/" + run + "/i/";
    WriteRootFile(relative + "runid.txt", run);
    WriteRootFile(relative + "module.txt", module);
    WriteRootFile(relative + "orgcode.txt", org);
    WriteRootFile(relative + "envtagid.txt", Good.Id);
    // An empty status leaves the folder without a status marker. A marker that cannot be set is
    // reported as a failure, but the test goes on.
    if (!status.empty()) {
      EXPECT_TRUE(MoveJsonMarker(Root() + relative, "status", status, ""));
    }
    // The path is relative to Env and ends with a slash, which is the form the "instances"
    // parameter takes and the form replies use as keys, for example "north/9/i/".
    return org + "/" + run + "/i/";
  }
  // Each request gets a new console over the same core, so whatever one request leaves for the
  // next lives in the core or on disk. The parameters are copied because "subtype" has to be
  // added.
  TWebResponse Query(const TStringMap& params) {
    TSuperAdmin console(FCore.get());
    TStringMap all = params;
    all["subtype"] = "instances";
    TRequestUpdateSet updates;
    return console.HandleQuery(all, &updates);
  }
  // The reply with "\\/" read as "/", as any JSON reader reads it.
  std::string QueryText(const TStringMap& params) {
    std::string text = Query(params).Text();
    // Only the backslash is erased, so the search resumes at the slash that moved into its place:
    // "north\/9\/i\/" becomes "north/9/i/" in three rounds.
    for (size_t at = 0; (at = text.find("\\/", at)) != std::string::npos;) text.erase(at, 1);
    return text;
  }
  // Reads the marker from disk and not from a reply, so a test can tell what really happened to an
  // instance from what the console reported.
  std::string Status(const std::string& instance) {
    return GetJsonMarkedFileVersion(Env + instance, "status");
  }

  // The complete release that instances refer to unless a test overwrites their envtagid.txt.
  lu_test::TLocalRelease Good;
  // The folder of environment "prod" with a trailing slash, so instance paths and file names are
  // appended directly.
  std::string Env;
};

// Compares the whole reply as text, so the order of keys and entries and the digits of numbers
// count too. Times are day numbers with the time as a fraction: 07:30 is 7.5 / 24 = 0.3125, hence
// 45356.3125. The duration is stop minus start, half an hour or about 1/48 of a day, and its last
// digits come from subtracting two doubles.
TEST_F(InstancesPage, InstanceInfoListsRunsNewestFirstWithTheirStatusAndTheNextRun) {
  lu_test::SetEnvironmentRelease(Root(), "prod", Good.Id);
  // The four runs cover the four outcomes: an instance error that is skipped beside a real warning
  // gives "warning", a plain error gives "error", a named but absent log gives "unknown", and no
  // log at all gives an empty status. They are not written in date order, and sorting the ids as
  // text would put "9" before "10", so the expected order can only come from the dates.
  Run("9", "2024-03-05 07:30:00", "[x] Error: Instance: north/9/i/ failed\n[x] Warning: slow\n", Good.Id);
  Run("10", "2024-03-06 17:05:00", "[x] Error: broken\n", Good.Id);
  Run("20240307-2", "2024-03-07 08:00:00", "<missing>", Good.Id);
  Run("8", "2024-03-04 08:00:00", "", Good.Id);
  Instance("north", "9", "ok");
  WriteRootFile("datax/_instances/prod/north/9/i/start.txt", "2024-03-05 07:30:00");
  WriteRootFile("datax/_instances/prod/north/9/i/stop.txt", "2024-03-05 08:00:00");
  Instance("_org", "10", "error");
  // The "active" list comes from this index and not from the instance statuses. The entry
  // "instance-app" pairs the module with the instance path relative to the organisation's folder.
  UpdateJsonMarkedFile(Env + "north/", "index", [](std::map<std::string, std::string>& index) {
    index["instance-app"] = "9/i/";
    index["build-module-app"] = "b1";
  });

  const std::string expected =
      R"~({"active":[{"module":"app","orgcode":"north","instid":"9/i/"}],)~"
      R"~("runs":[{"isfake":true,"runid":"<next>","envtagid":")~" + Good.Id +
      R"~(","buildver":"b1","tag_name":"main/1","name":"<Next>"},)~"
      R"~({"runid":"20240307-2","datetime":"2024-03-07 08:00:00","time":"8:00","start":45358.333333333335759,"envtagid":")~" +
      Good.Id + R"~(","buildver":"b1","tag_name":"main/1","status":"unknown","name":"2024-03-07 (2)"},)~"
      R"~({"runid":"10","datetime":"2024-03-06 17:05:00","time":"17:05","start":45357.711805555554747,"envtagid":")~" +
      Good.Id + R"~(","buildver":"b1","tag_name":"main/1","status":"error","name":"2024-03-06"},)~"
      R"~({"runid":"9","datetime":"2024-03-05 07:30:00","time":"7:30","start":45356.3125,"envtagid":")~" + Good.Id +
      R"~(","buildver":"b1","tag_name":"main/1","status":"warning","name":"2024-03-05"},)~"
      R"~({"runid":"8","datetime":"2024-03-04 08:00:00","time":"8:00","start":45355.333333333335759,)~"
      R"~("envtagid":")~" + Good.Id + R"~(","buildver":"b1","tag_name":"main/1","status":"",)~"
      R"~("name":"2024-03-04"}],)~"
      R"~("instances":[{"runid":"10","module":"app","orgcode":"_org","warnings":false,"instid":"10/i/","status":"error"},)~"
      R"~({"runid":"9","module":"app","orgcode":"north","warnings":false,"instid":"9/i/","status":"ok",)~"
      R"~("start":45356.3125,"stop":45356.333333333335759,"duration":0.020833333335759}],)~"
      // The environment's application rows, under their own names.
      R"~("modules":[{"code":"app","name":"App"}],)~"
      R"~("organizations":[{"nodeid":"north","code":"north","name":"North","active":true,"dataCheck":"n1"},)~"
      R"~({"nodeid":"south","code":"south","name":"South","active":true,"dataCheck":"s1"},)~"
      R"~({"nodeid":"_org","code":"","name":"Default","active":true,"dataCheck":"d"}],)~"
      R"~("access":[{"orgcode":"north","modcode":"app"},{"orgcode":"_org","modcode":"app"}]})~";
  EXPECT_EQ(QueryText({{"task", "getInstanceInfo"}, {"env", "prod"}}), expected);
  // The times are read as written: a line end after one is no date-time and fails the page.
  WriteRootFile("datax/_instances/prod/north/9/i/stop.txt", "2024-03-05 08:00:00\n");
  EXPECT_THAT(lu_test::ErrorText([&] { Query({{"task", "getInstanceInfo"}, {"env", "prod"}}); }),
              HasSubstr("literal not found"));
}

// The build file of every release the page names is read; one that cannot be read fails the page.
TEST_F(InstancesPage, AReleaseWithoutBuildFileFailsTheInstanceInfo) {
  const lu_test::TLocalRelease bare = lu_test::WriteLocalRelease(
      Root(), {{"p.lup", lu_test::ApplicationFileWithModules({"app"}, At("bare.lup"))}}, "main", "2");
  // Each row puts the unreadable release in another place: on the environment, on a run, or as a
  // well-formed id that no object in the repository has. The error text tells a release that lacks
  // the file from a release that does not exist.
  const struct {
    const char* name;
    std::string environmentTag;
    std::string runTag;
    const char* error;
  } cases[] = {
      {"the environment's release", bare.Id, Good.Id, "the path '.lu' does not exist in the given tree"},
      {"a run's release", Good.Id, bare.Id, "the path '.lu' does not exist in the given tree"},
      {"a run of no release", Good.Id, "0123456789012345678901234567890123456789", "object not found"},
  };
  for (const auto& c : cases) {
    lu_test::SetEnvironmentRelease(Root(), "prod", c.environmentTag);
    // Run "1" is rewritten for each row, so just one run record exists at a time and an earlier
    // row's bad tag cannot cause a later row's error.
    Run("1", "2024-03-05 07:30:00", "", c.runTag);
    EXPECT_THAT(lu_test::ErrorText([&] { Query({{"task", "getInstanceInfo"}, {"env", "prod"}}); }),
                HasSubstr(c.error))
        << c.name;
  }
}

// The next run and the module list both depend on the environment's release. Without one, the runs
// start directly with the recorded run and the modules are empty, while the request still
// succeeds.
TEST_F(InstancesPage, WithoutAnEnvironmentTagThereIsNoNextRunAndNoModule) {
  Run("1", "2024-03-05 07:30:00", "", Good.Id);
  // This request names the environment through "environment" where the others use "env"; both are
  // accepted.
  const std::string reply = QueryText({{"task", "getInstanceInfo"}, {"environment", "prod"}});
  EXPECT_THAT(reply, HasSubstr(R"("runs":[{"runid":"1",)"));
  EXPECT_THAT(reply, HasSubstr(R"("modules":[])"));
  EXPECT_EQ(QueryText({{"task", "getInfo"}}), R"({"environments":["prod","test"]})");
}

// None of the runs or instances named here exist on disk. A request that got as far as opening a
// file would end with the stream's open error, so these messages show that the names were judged
// first.
TEST_F(InstancesPage, RefusesBadParametersBeforeReadingAnything) {
  const struct {
    TStringMap params;
    const char* error;
  } cases[] = {
      {{{"task", "getInstanceInfo"}, {"env", "../prod"}}, "invalid env for instances query"},
      {{{"task", "getlogdata"}, {"env", "prod"}, {"instances", R"(["../test/north/1/i/"])"}},
       "invalid instance for instances query"},
      {{{"task", "getlogdata"}, {"env", "prod"}, {"instances", R"(["north/../../x/"])"}},
       "invalid instance for instances query"},
      {{{"task", "getrunlogdata"}, {"env", "prod"}, {"runid", "../run_1"}}, "Invalid runid for instances query"},
      {{{"task", "getrunlogdata"}, {"env", "prod"}, {"runid", "1"}}, "invalid runid"},
      {{{"task", "GetInfo"}, {"env", "prod"}}, "unhandled instances query"},
      {{{"task", "exportinstances"}, {"env", "prod"}}, "no instances to export"},
      {{{"task", "exportinstancestodev"}, {"env", "prod"}, {"instances", R"([])"}}, "no instances to export"},
  };
  // The match is case-sensitive, which keeps two run id checks apart: "../run_1" fails as a name
  // with "Invalid runid for instances query", while "1" passes as a name but lacks the "run_"
  // prefix and gets "invalid runid". Case matters for tasks as well: "GetInfo" is unhandled
  // although "getInfo" works.
  for (const auto& c : cases) EXPECT_THAT(ErrorText([&] { Query(c.params); }), HasSubstr(c.error)) << c.error;
}

// A run id of "run_5" leads to the record run-5.json, and its "logfile" leads to the text. For
// instances, the session files are joined under one heading per instance.
TEST_F(InstancesPage, ReadsTheLogsOfARunAndOfInstances) {
  Run("5", "2024-03-05 07:30:00", "run five log", Good.Id);
  const std::string a = Instance("north", "5", "ok");
  const std::string b = Instance("south", "5", "ok");
  // The second session is written before the first, so the expected order shows sorting by name.
  // The file other.txt shows that only names of the session form are taken, and the south
  // instance, which has none, still gets its heading.
  WriteRootFile("datax/_instances/prod/" + a + "session_b.txt", "second");
  WriteRootFile("datax/_instances/prod/" + a + "session_a.txt", "first");
  WriteRootFile("datax/_instances/prod/" + a + "other.txt", "not a session");
  EXPECT_EQ(QueryText({{"task", "getrunlogdata"}, {"env", "prod"}, {"runid", "run_5"}}), R"({"data":"run five log"})");
  EXPECT_EQ(QueryText({{"task", "getlogdata"}, {"env", "prod"}, {"instances", R"([")" + a + R"(",")" + b + R"("])"}}),
            R"({"data":">>>north/5/i/\n>session_a.txt:\n\nfirst\n\n>session_b.txt:\n\nsecond\n\n>>>south/5/i/\n"})");
  // Asking for logs without a list gives empty data, whereas an export without a list is refused.
  EXPECT_EQ(QueryText({{"task", "getlogdata"}, {"env", "prod"}}), R"({"data":""})");
}

// A file the page must read that is gone ends the request with the stream's open error; none reads as empty.
TEST_F(InstancesPage, AMissingFileEndsTheRequestWithTheStreamsError) {
  // Record 5 exists but its log does not, and there is no record 6 at all. The two run rows
  // therefore fail at different files, the log and the record.
  Run("5", "2024-03-05 07:30:00", "<missing>", Good.Id);
  const std::string a = Instance("north", "5", "error");
  fs::remove(Env + a + "module.txt");
  const std::string b = Instance("south", "5", "ok");
  fs::remove(Env + b + "orgcode.txt");
  const std::string list = "[\"" + a + "\"]";
  const struct {
    const char* name;
    TStringMap params;
    std::string file;
  } cases[] = {
      {"run log", {{"task", "getrunlogdata"}, {"runid", "run_5"}}, Root() + "logs/5.txt"},
      {"run file", {{"task", "getrunlogdata"}, {"runid", "run_6"}}, Env + "run-6.json"},
      {"module of a mark", {{"task", "markfixed"}, {"instances", list}}, Env + a + "module.txt"},
      {"organisation of an export", {{"task", "exportinstances"}, {"instances", "[\"" + b + "\"]"}}, Env + b + "orgcode.txt"},
  };
  for (const auto& c : cases) {
    TStringMap params = c.params;
    params["env"] = "prod";
    // The console puts what the log collected after the failure's first line.
    const std::string error = ErrorText([&] { Query(params); });
    // Just the first line is compared. If there is no line end, find returns npos and substr keeps
    // the whole text, so both forms of the message work.
    EXPECT_EQ(error.substr(0, error.find('\n')), "Failed to open file: " + c.file) << c.name;
  }
  // The module file is needed before the status moves: the failed mark leaves the instance at
  // "error" and not at "fixed".
  EXPECT_EQ(Status(a), "error");
}

// A mark moves a status along fixed steps: "markfixed" takes error to fixed and blocked to ok,
// "markblocked" takes ok to blocked and fixed to error, and other words stay. The reply's true or
// false is not simply whether the status moved. Blocking the module's single good instance changes
// it from ok to blocked and still answers false, because no active instance is left.
TEST_F(InstancesPage, MarksMoveTheStatusOnlyFromTheExpectedWordAndDecideTheActiveInstance) {
  const struct {
    const char* task;
    const char* before;
    const char* after;
    bool outcome;
  } cases[] = {
      {"markfixed", "error", "fixed", true},  {"markfixed", "ok", "ok", false},
      {"markfixed", "blocked", "ok", true},   {"markfixed", "fixed", "fixed", false},
      {"markblocked", "ok", "blocked", false}, {"markblocked", "fixed", "error", false},
      {"markblocked", "error", "error", false}, {"markblocked", "blocked", "blocked", false},
  };
  int run = 1;
  for (const auto& c : cases) {
    // Every row gets its own run number and its own module, "m1", "m2" and so on. With a shared
    // module, a good instance from an earlier row could become the active one and change the
    // outcome.
    const std::string instance = Instance("north", std::to_string(run), c.before, "m" + std::to_string(run));
    ++run;
    const std::string reply = QueryText({{"task", c.task}, {"env", "prod"}, {"instances", "[\"" + instance + "\"]"}});
    EXPECT_EQ(reply, "{\"status\":{\"" + instance + "\":" + (c.outcome ? "true" : "false") +
                         "},\"count_ok\":" + (c.outcome ? "1" : "0") + ",\"count_err\":" + (c.outcome ? "0" : "1") + "}")
        << c.task << " " << c.before;
    EXPECT_EQ(Status(instance), c.after) << c.task << " " << c.before;
    // The counter has already moved on, so the row's own module is one below it.
    const std::string module = "m" + std::to_string(run - 1);
    // Cutting six characters removes "north/" and leaves the form the index stores, such as
    // "1/i/". Indexing the returned map gives an empty string for an absent key, so the check
    // passes whether the entry is missing or empty.
    EXPECT_EQ(ReadJsonMarkedFile(Env + "north/", "index")["instance-" + module], c.outcome ? instance.substr(6) : "")
        << c.task << " " << c.before;
  }
}

// The build version of the instance that would become active is read from its release; a release without
// the build file fails the mark with the git layer's error and leaves the index as it was.
TEST_F(InstancesPage, AMarkWhoseReleaseHasNoBuildFileLeavesTheIndex) {
  const lu_test::TLocalRelease bare = lu_test::WriteLocalRelease(
      Root(), {{"p.lup", lu_test::ApplicationFileWithModules({"app"}, At("bare.lup"))}}, "main", "2");
  // The first mark has to succeed, since it fills the index with the values that the failing
  // second mark must leave alone.
  const std::string first = Instance("north", "1", "error");
  EXPECT_EQ(QueryText({{"task", "markfixed"}, {"env", "prod"}, {"instances", "[\"" + first + "\"]"}}),
            "{\"status\":{\"" + first + "\":true},\"count_ok\":1,\"count_err\":0}");
  const std::string second = Instance("north", "2", "error");
  // Replaces the tag written by Instance() with the release that has no build file. This has to
  // happen after the folder is made and before the mark reads it.
  WriteRootFile("datax/_instances/prod/" + second + "envtagid.txt", bare.Id);
  EXPECT_THAT(ErrorText([&] { Query({{"task", "markfixed"}, {"env", "prod"}, {"instances", "[\"" + second + "\"]"}}); }),
              HasSubstr("the path '.lu' does not exist in the given tree"));
  const std::map<std::string, std::string> index = ReadJsonMarkedFile(Env + "north/", "index");
  EXPECT_EQ(index.at("instance-app"), "1/i/");
  EXPECT_EQ(index.at("build-module-app"), "b1");
}

// Naming the same instance twice in one request stands in for two competing requests. The first
// entry moves error to fixed; the second then finds "fixed", which "markfixed" does not accept,
// and counts as an error. The reply holds the same key twice, so it is compared as text and not
// parsed.
TEST_F(InstancesPage, OfTwoCompetingMarksFromTheSameWordOnlyTheFirstWins) {
  const std::string first = Instance("north", "1", "error");
  const std::string again = "[\"" + first + "\",\"" + first + "\"]";
  EXPECT_EQ(QueryText({{"task", "markfixed"}, {"env", "prod"}, {"instances", again}}),
            "{\"status\":{\"" + first + "\":true,\"" + first + "\":false},\"count_ok\":1,\"count_err\":1}");
  EXPECT_EQ(Status(first), "fixed");
  // Blocking a good instance keeps the module's other good one active.
  const std::string second = Instance("north", "2", "ok");
  // Here blocking answers true, unlike the case with a single instance: run 1 is "fixed", which
  // counts as good, and so remains the module's active instance.
  EXPECT_EQ(QueryText({{"task", "markblocked"}, {"env", "prod"}, {"instances", "[\"" + second + "\"]"}}),
            "{\"status\":{\"" + second + "\":true},\"count_ok\":1,\"count_err\":0}");
  EXPECT_EQ(ReadJsonMarkedFile(Env + "north/", "index")["instance-app"], "1/i/");
}

// The entries of a zip as Python's zipfile reads them: "name method size" a line, then each
// "authentication.db" checked with sqlite3 for the organisations and users it holds.
std::string ZipListing(const std::string& zip) {
  // sqlite3 opens a path and not bytes, so each database is first unpacked into a new temporary
  // folder. A null password hash prints as None.
  const TProcessResult result = lu_test::Python(
      "import sys, zipfile, sqlite3, tempfile, os\n"
      "with zipfile.ZipFile(sys.argv[1]) as z:\n"
      "  for i in z.infolist():\n"
      "    print(i.filename, 'stored' if i.compress_type == zipfile.ZIP_STORED else 'deflated', i.file_size)\n"
      "    if i.filename.endswith('authentication.db'):\n"
      "      path = os.path.join(tempfile.mkdtemp(), 'a.db')\n"
      "      open(path, 'wb').write(z.read(i))\n"
      "      c = sqlite3.connect(path)\n"
      "      print(' orgs', [r[0] for r in c.execute('select code from organization order by id')])\n"
      "      print(' users', [r for r in c.execute('select login, passHash from user order by id')])\n",
      {zip});
  EXPECT_EQ(result.FExitCode, 0) << result.FStdErr;
  return result.FStdOut;
}

// Prints one line with the organisation codes and then a tuple of login, hash and salt for each
// user. The salt is included so that a copy which cleared just the hash would be noticed.
std::string DatabaseRows(const std::string& path) {
  const TProcessResult result = lu_test::Python(
      "import sys, sqlite3\n"
      "c = sqlite3.connect(sys.argv[1])\n"
      "print([r[0] for r in c.execute('select code from organization order by id')],"
      " [r for r in c.execute('select login, passHash, passSalt from user order by id')])\n",
      {path});
  EXPECT_EQ(result.FExitCode, 0) << result.FStdErr;
  return result.FStdOut;
}

// Adds two instances with the same run number but different organisations and modules, north with
// "app" and south with "hr". An export that mixed up their folders would show at once.
class InstanceExports : public InstancesPage {
 protected:
  void SetUp() override {
    InstancesPage::SetUp();
    North = Instance("north", "1", "ok");
    South = Instance("south", "1", "ok", "hr");
    // The lengths matter: "north table" has 11 bytes and the date below has 10, and the zip
    // listing is checked for these sizes. The file other.cache is there to be left out of the
    // export.
    WriteRootFile("datax/_instances/prod/" + North + "LUNCache/t1.lun", "north table");
    WriteRootFile("datax/_instances/prod/" + North + "LUNCache/overridenow.txt", "2024-01-01");
    WriteRootFile("datax/_instances/prod/" + North + "LUNCache/other.cache", "left out");
    WriteRootFile("datax/_instances/prod/" + South + "LUNCache/t2.lun", "south table");
  }
  // Builds the JSON list from instance paths, requests the zip and returns its listing. The stream
  // is taken out of the reply and owned here, and each call overwrites the same download file.
  std::string Download(const std::vector<std::string>& instances) {
    std::string list;
    for (const std::string& i : instances) list += (list.empty() ? "\"" : ",\"") + i + "\"";
    TWebResponse reply = Query({{"task", "exportinstances"}, {"env", "prod"}, {"instances", "[" + list + "]"}});
    EXPECT_EQ(reply.Headers["Content-Type"], "application/octet-stream");
    const std::unique_ptr<TStream> stream = reply.TakeStream();
    const std::string zip = At("download.zip");
    lu_test::WriteText(zip, StreamToString(*stream));
    return ZipListing(zip);
  }
  // Takes the instance list as finished JSON text, unlike Download, which takes the paths. A
  // successful export replies with an empty object.
  std::string ToDataset(const std::string& instances, const std::string& dataset) {
    return QueryText({{"task", "exportinstancestodev"}, {"env", "prod"}, {"instances", instances}, {"dataset", dataset}});
  }
  std::string North;
  std::string South;
};

// Tables lie under "<organisation>/<module>/LUNCache/". With one instance the database goes into
// the organisation's folder and holds that organisation's rows; with two it moves to the top and
// holds the organisations and users of both.
TEST_F(InstanceExports, OneInstanceZipsItsDatabaseUnderItsOrganisationAndSeveralAtTheTop) {
  const std::string one = Download({North});
  // The writer stores an empty entry as it is, whatever method it was given.
  EXPECT_THAT(one, HasSubstr("usemodcodes.marker stored 0\n"));
  EXPECT_THAT(one, HasSubstr("north/app/LUNCache/t1.lun stored 11\n"));
  EXPECT_THAT(one, HasSubstr("north/app/LUNCache/overridenow.txt stored 10\n"));
  EXPECT_THAT(one, HasSubstr("north/authentication.db deflated"));
  EXPECT_THAT(one, HasSubstr(" orgs ['north']\n users [('ann', None), ('bob', None)]\n"));
  EXPECT_THAT(one, testing::Not(HasSubstr("other.cache")));

  const std::string both = Download({North, South});
  EXPECT_THAT(both, HasSubstr("south/hr/LUNCache/t2.lun stored 11\n"));
  // The check has to anchor at the start, because "north/authentication.db" would also contain the
  // plain name.
  EXPECT_THAT(both, testing::StartsWith("authentication.db deflated"));
  EXPECT_THAT(both, HasSubstr(" orgs ['north', 'south']\n users [('ann', None), ('bob', None), ('cid', None)]\n"));
  EXPECT_THAT(both, testing::Not(HasSubstr("secret-hash")));
}

// A core whose selection chose a data set's database still exports the server's rows: the instances
// ran on those.
TEST_F(InstanceExports, TheServersDatabaseIsCopiedWhicheverTheSelectionChose) {
  MakeWorkspace("alice/ws1");
  lu_test::WriteAuthenticationDatabase(Root() + "datax/_datasets/ds/north/authentication.db",
                                       "insert into organization (id, code, name, dataCheck, active) values "
                                       "(1, 'north', 'North', 'n', 1);"
                                       "insert into user (id, organizationID, login, name) values (1, 1, 'mallory', 'M');");
  FCore->SetWorkspace("alice/ws1", "ds", "north");
  // Stops the test if the selection did not take effect. Without the data set's database in use,
  // the checks below would pass without showing anything.
  ASSERT_EQ(FCore->AuthenticationDatabase.Path(), Root() + "datax/_datasets/ds/north/authentication.db");
  EXPECT_THAT(Download({North}), HasSubstr(" orgs ['north']\n users [('ann', None), ('bob', None)]\n"));
  EXPECT_EQ(ToDataset("[\"" + North + "\"]", "fresh"), "{}");
  EXPECT_EQ(DatabaseRows(Root() + "datax/_datasets/fresh/north/authentication.db"),
            "['north'] [('ann', None, None), ('bob', None, None)]\n");
}

// An export into a data set that does not exist creates it with its marker. Into an existing one
// it writes only if the marker matches, and a top-level database decides where the user rows go.
TEST_F(InstanceExports, IntoADeveloperDatasetReplacesModuleFoldersAndKeepsOneLayout) {
  const std::string datasets = Root() + "datax/_datasets/";
  fs::create_directories(datasets + "keep");
  EXPECT_EQ(ToDataset("[\"" + North + "\"]", "fresh"), "{}");
  EXPECT_TRUE(fs::exists(datasets + "fresh/usemodcodes.marker"));
  EXPECT_EQ(lu_test::ReadText(datasets + "fresh/north/app/LUNCache/t1.lun"), "north table");
  EXPECT_EQ(DatabaseRows(datasets + "fresh/north/authentication.db"), "['north'] [('ann', None, None), ('bob', None, None)]\n");

  // Again: the module folder is replaced as a whole.
  lu_test::WriteText(datasets + "fresh/north/app/LUNCache/stale.lun", "old");
  EXPECT_EQ(ToDataset("[\"" + North + "\",\"" + South + "\"]", "fresh"), "{}");
  EXPECT_FALSE(fs::exists(datasets + "fresh/north/app/LUNCache/stale.lun"));
  EXPECT_EQ(lu_test::ReadText(datasets + "fresh/south/hr/LUNCache/t2.lun"), "south table");

  // A data set with a top-level database gets it overwritten and no organisation copies.
  fs::create_directories(datasets + "top");
  lu_test::WriteText(datasets + "top/usemodcodes.marker", "");
  // These bytes are no SQLite database, so reading proper rows afterwards shows that the file was
  // replaced and not updated.
  lu_test::WriteText(datasets + "top/authentication.db", "old bytes");
  EXPECT_EQ(ToDataset("[\"" + North + "\",\"" + South + "\"]", "top"), "{}");
  EXPECT_EQ(DatabaseRows(datasets + "top/authentication.db"),
            "['north', 'south'] [('ann', None, None), ('bob', None, None), ('cid', None, None)]\n");
  EXPECT_FALSE(fs::exists(datasets + "top/north/authentication.db"));

  const struct {
    const char* dataset;
    const char* marker;
    const char* error;
  } refused[] = {
      {"other", "nomodcodes.marker", "incompatible markers in dataset"},
      {"bare", nullptr, "incompatible markers in dataset"},
      {"", nullptr, "Invalid dataset for instances query"},
  };
  // The row with the empty name creates no folder and no marker, since its path would be the data
  // sets' root itself. That is also why the check inside the loop skips it and the root is checked
  // after the loop.
  for (const auto& c : refused) {
    if (*c.dataset) fs::create_directories(datasets + c.dataset);
    if (c.marker) lu_test::WriteText(datasets + c.dataset + "/" + c.marker, "");
    EXPECT_THAT(ErrorText([&] { ToDataset("[\"" + North + "\"]", c.dataset); }), HasSubstr(c.error)) << c.dataset;
    if (*c.dataset) {
      EXPECT_FALSE(fs::exists(datasets + c.dataset + "/north")) << c.dataset;
    }
  }
  // The root's own folders stay as they were.
  EXPECT_FALSE(fs::exists(datasets + "north"));
  EXPECT_TRUE(fs::exists(datasets + "keep"));
}

// The console's cache generation with fake builds as the child: "running" is the program under
// test, "b2" the build a workspace names.
class ConsoleCacheGeneration : public lu_test::SuperAdminCoreTest {
 protected:
  // The audit folder is made before the log files are set up, and both builds exist before the
  // program under test is placed in one of them.
  void SetUp() override {
    SuperAdminCoreTest::SetUp();
    fs::create_directories(Root() + "auditlogs");
    SetUpLogFiles();
    WriteServerSettings(lu_test::SettingsWithEnvironments({"prod"}));
    MakeBuild("running", "s1");
    MakeBuild("b2", "s2");
    RunFromBuild("running");
    FCore = SuperAdminCore();
    TakeCollectedLogMessages();
  }
};

// A given environment wins over a workspace: in the first row "../bad" is neither refused nor
// passed to the child, yet it is recorded in the audit entry. The environment form starts the
// running build and the workspace form the one in the workspace's build file. "TRUE" switches the
// refresh on and "yes" does not. Exit code 0 logs no outcome line, 99 a warning and 2 an error.
TEST_F(ConsoleCacheGeneration, RunsTheChildWithItsArgumentsAuditsAndLogsItsOutcome) {
  MakeWorkspace("alice/ws1");
  WriteRootFile("workspaces/alice/ws1/.lu/buildver.txt", "b2");
  const struct {
    TStringMap params;
    const char* build;
    int exitCode;
    const char* arguments;
    const char* audit;
    std::vector<std::string> log;
  } cases[] = {
      {{{"environment", "prod"}, {"workspace", "../bad"}, {"dataset", "ds1"}, {"o", "north"}, {"module", "app"},
        {"refreshluncaches", "TRUE"}},
       "running", 0,
       "-dataserver\n-skipmail\n-env\nprod\n-ccdb\no=north\np=app\nrefreshluncaches=1\ndataset=ds1\n",
       R"("category":"Data access","task":"Generate cache","environment":"prod","application":"app",)"
       R"("dataset":"ds1","workspace":"../bad","organization":"north","loadData":true)",
       {}},
      {{{"workspace", "alice/ws1"}, {"o", "north"}, {"module", "app"}, {"refreshluncaches", "yes"}},
       "b2", 99,
       "-dataserver\n-skipmail\n-workspace\nalice/ws1\n\n-ccdb\no=north\np=app\n",
       R"("category":"Data access","task":"Generate cache","environment":"","application":"app",)"
       R"("dataset":"","workspace":"alice/ws1","organization":"north","loadData":false)",
       {"Warning: Warnings during cache generation."}},
      {{{"environment", "prod"}, {"module", "app"}}, "running", 2,
       "-dataserver\n-skipmail\n-env\nprod\n-ccdb\no=\np=app\n",
       R"("environment":"prod","application":"app","dataset":"","workspace":"","organization":"","loadData":false)",
       {"Error: Errors during cache generation."}},
  };
  for (const auto& c : cases) {
    // Two rows start the same build, so the record of earlier starts is removed and Starts() shows
    // just this row's arguments.
    fs::remove(Builds() + c.build + "/starts.txt");
    WriteProgram(Builds() + c.build + "/", {"", "", c.exitCode});
    const std::string auditBefore = lu_test::ReadText(AuditLogFileName());
    TSuperAdmin(FCore.get()).GenerateCache(c.params);
    EXPECT_EQ(Starts(c.build), c.arguments) << c.arguments;
    // The audit log grows over the rows. Cutting off the length it had before leaves the entry of
    // this call.
    std::string audit = lu_test::ReadText(AuditLogFileName()).substr(auditBefore.size());
    for (size_t at = 0; (at = audit.find("\\/", at)) != std::string::npos;) audit.erase(at, 1);
    EXPECT_THAT(audit, HasSubstr(c.audit)) << audit;
    std::vector<std::string> log = TakeCollectedLogMessages();
    // Keeps just the two kinds of outcome line, so other messages logged during the start do not
    // affect the comparison.
    std::erase_if(log, [](const std::string& line) {
      return !line.starts_with("Warning: Warnings") && !line.starts_with("Error: Errors");
    });
    EXPECT_EQ(log, c.log) << c.arguments;
  }
}

// Without an environment the workspace is required, so empty parameters fail as an invalid
// workspace. A workspace needs both parts, and "LUNCache" is refused as a data set name although
// it holds no path characters.
TEST_F(ConsoleCacheGeneration, RefusesBadNamesBeforeStartingAnything) {
  const struct {
    TStringMap params;
    const char* error;
  } cases[] = {
      {{}, "invalid workspace for create cache"},
      {{{"workspace", "alice"}}, "invalid workspace for create cache"},
      {{{"environment", "../prod"}}, "invalid env for create cache"},
      {{{"environment", "prod"}, {"dataset", "LUNCache"}}, "Invalid dataset for create cache"},
      {{{"workspace", "alice/ws1"}, {"dataset", "a/b"}}, "Invalid dataset for create cache"},
  };
  const std::string auditBefore = lu_test::ReadText(AuditLogFileName());
  for (const auto& c : cases)
    EXPECT_THAT(ErrorText([&] { TSuperAdmin(FCore.get()).GenerateCache(c.params); }), HasSubstr(c.error)) << c.error;
  EXPECT_EQ(Starts("running"), "");
  EXPECT_EQ(lu_test::ReadText(AuditLogFileName()), auditBefore);
}

// The workspace's build file names the build as it is; a build without a program, a name with a line
// end and one outside "builds/" all fail before anything starts.
TEST_F(ConsoleCacheGeneration, AWorkspaceBuildWithoutProgramStartsNothing) {
  MakeWorkspace("alice/ws1");
  fs::create_directories(Builds() + "empty/bin");
  const std::string auditBefore = lu_test::ReadText(AuditLogFileName());
  // "empty" has a bin folder without a program. The other two come close to the real build "b2":
  // trimming the line end or resolving the path would find it, so they show that the name is used
  // exactly as stored.
  for (const char* build : {"empty", "b2\n", "../builds/b2"}) {
    WriteRootFile("workspaces/alice/ws1/.lu/buildver.txt", build);
    EXPECT_EQ(ErrorText([&] {
                TSuperAdmin(FCore.get()).GenerateCache({{"workspace", "alice/ws1"}, {"o", "north"}, {"module", "app"}});
              }),
              "No valid executable is found.")
        << build;
  }
  EXPECT_EQ(Starts("running"), "");
  EXPECT_EQ(Starts("b2"), "");
  EXPECT_EQ(lu_test::ReadText(AuditLogFileName()), auditBefore);
}

// The output export of an application held in memory, whose table names are taken as stored.
class OutputDatasetExport : public lu_test::SuperAdminCoreTest {
 protected:
  void SetUp() override {
    SuperAdminCoreTest::SetUp();
    SetUUIDSeed(FixedUUIDSeed());
    fs::create_directories(Root() + "datax");
    MakeWorkspace("alice/ws1");
    FCore = SuperAdminCore();
    FCore->SetWorkspace("alice/ws1", "", "_org");
  }
};

// Each name would leave the export folder or is no plain file name. The error has to come before
// the data set folder is made, so that a refused export leaves nothing half written.
TEST_F(OutputDatasetExport, ATableNameThatIsNoFileNameRefusesTheExportBeforeAnythingIsWritten) {
  for (const char* name : {"../x", "a/b", "a\\b", "..", "."}) {
    TApplication application(nullptr);
    application.InitNewApplication();
    auto table = std::make_unique<TTableDatasourceOld>();
    table->FUID = TUID(0xDA7A, 1);
    table->FOutputInDataServer = true;
    // Ownership moves to the data set here, so the name is set through the returned pointer and
    // not through the emptied unique_ptr.
    TTable* added = application.MultiDataSet().AddTable(std::move(table), TUID::TreeRootId(), 0);
    added->FName = name;
    EXPECT_EQ(ErrorText([&] { ExportOutputDataset(*FCore, application, "out1", ""); }),
              std::string("Invalid table name for export: ") + name);
    EXPECT_FALSE(fs::exists(Root() + "datax/_datasets/out1")) << name;
    // This is where "../x" would land if it were joined to the "out1" folder.
    EXPECT_FALSE(fs::exists(Root() + "datax/_datasets/x.lun")) << name;
    // The workspace must not remember an output data set that was not written.
    EXPECT_EQ(FCore->GetWorkspaceStorageValue("workspace-output-dataset", "", false), "") << name;
  }
}

// The two forms treat the data set differently. With an environment it is a named argument at the
// end and is left out when empty; with a workspace it is a positional argument right after the
// workspace and stays as an empty string, so the arguments behind it keep their places. A
// workspace given beside an environment is dropped, as "ignored" shows.
TEST(CacheGenerationArguments, FollowTheEnvironmentOrTheWorkspaceForm) {
  const struct {
    TCacheGenerationRequest request;
    std::vector<std::string> arguments;
  } cases[] = {
      {{"prod", "ignored", "", "north", "app", false},
       {"-dataserver", "-skipmail", "-env", "prod", "-ccdb", "o=north", "p=app"}},
      {{"prod", "", "ds1", "north", "app", true},
       {"-dataserver", "-skipmail", "-env", "prod", "-ccdb", "o=north", "p=app", "refreshluncaches=1", "dataset=ds1"}},
      {{"", "alice/ws1", "", "", "app", false},
       {"-dataserver", "-skipmail", "-workspace", "alice/ws1", "", "-ccdb", "o=", "p=app"}},
      {{"", "alice/ws1", "ds1", "north", "app", true},
       {"-dataserver", "-skipmail", "-workspace", "alice/ws1", "ds1", "-ccdb", "o=north", "p=app", "refreshluncaches=1"}},
  };
  for (const auto& c : cases) EXPECT_EQ(CacheGenerationArguments(c.request), c.arguments);
}

}  // namespace
}  // namespace DudizezAzevoz

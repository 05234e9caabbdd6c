// The instances page of the super administrator's console through the program's pipe: the runs
// and instances of an environment, their logs, status marks, both exports, and cache generation
// by the program itself as a child data server.

#include "fixtures/program/WebLiveStdioFixture.h"

#include "fixtures/core/ReleaseRepository.h"
#include "fixtures/dataserver/InstalledBuildsTesting.h"
#include "service/UProcess.h"
#include "storage/UJsonMarkedFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace lu_test;
namespace fs = std::filesystem;
using testing::HasSubstr;

class WebLiveStdioInstances : public WebLiveStdioDesigner {
 protected:
  // An instance "<org>/<run>/i/" of the module with its status.
  std::string Instance(const std::string& org, const std::string& run, const std::string& status,
                       const std::string& module = "sales") {
    // The test later names the instance by the part from the organisation on, so org "org" and run
    // "1" give "org/1/i/" below this environment's folder.
    const fs::path folder = Root / "datax" / "_instances" / "prod" / org / run / "i";
    fs::create_directories(folder / "LUNCache");
    std::ofstream(folder / "runid.txt") << run;
    std::ofstream(folder / "module.txt") << module;
    std::ofstream(folder / "orgcode.txt") << org;
    // The tag is written as it stands at the time of the call, so the test must set Tag before it
    // creates its first instance.
    std::ofstream(folder / "envtagid.txt") << Tag;
    // The run number in this text and in the table below tells the copies apart: a log or an
    // exported file shows by its content which instance it came from.
    std::ofstream(folder / "session_1.txt") << "session of " << run;
    std::ofstream(folder / "LUNCache" / "t.lun") << "table of " << run;
    EXPECT_TRUE(DudizezAzevoz::MoveJsonMarker(folder.string() + "/", "status", status, ""));
    return org + "/" + run + "/i/";
  }
  // The release that the instances belong to, filled in by the test from what WriteRelease
  // returns.
  std::string Tag;
};

// One session goes through reading, marking, exporting and cache generation in turn, and the later
// checks depend on the marks set earlier. All files of the environment are laid out before the
// program starts.
TEST_F(WebLiveStdioInstances, ASuperAdministratorReadsMarksAndExportsInstancesAndGeneratesCaches) {
  ReleaseToProduction({"seed"});
  const fs::path env = Root / "datax" / "_instances" / "prod";
  // The run that came with the release goes away, leaving the instances to the ones created below.
  fs::remove_all(env / "seed");
  // The release as an activation leaves it, with the build it was made with.
  Tag = lu_test::WriteRelease(Root.string() + "/", "prod",
                              {{"apps.lup", FileText(Root / "workspaces" / "alice" / "ws1" / "apps.lup")},
                               {"resources/ApplicationSettings.json", "{}"},
                               {".lu/buildver.txt", "b1"}});
  std::ofstream(Root / "logs" / "run1.txt") << "[09:00] Error: Instance: org/1/i/ failed\n";
  // The run record ties run 1 to its log file and to the release by its tag; the log request
  // further down reads the file through this path.
  std::ofstream(env / "run-1.json") << R"({"datetime":"2024-03-05 09:00:00","logfile":")" +
                                           (Root / "logs" / "run1.txt").string() + R"(","envtagid":")" + Tag + R"("})";
  // Three instances of sales and one of hr, all in one organisation. Only run 3 starts with an
  // error, which gives the later steps one to repair.
  const std::string first = Instance("org", "1", "ok");
  const std::string second = Instance("org", "2", "ok");
  const std::string failed = Instance("org", "3", "error");
  const std::string other = Instance("org", "4", "ok", "hr");

  auto client = Start();
  const std::string page = "&type=superadmin&subtype=instances&env=prod&";
  LogIn(*client);

  const ReplyFrame info = AskJson(*client, "the overview", page + "task=getInstanceInfo&");
  EXPECT_THAT(info.body, HasSubstr(R"("runid":"<next>","envtagid":")" + Tag + R"(")"));
  // The short time drops the leading zero, so 09:00:00 becomes 9:00.
  EXPECT_THAT(info.body, HasSubstr(R"("runid":"1","datetime":"2024-03-05 09:00:00","time":"9:00")"));
  EXPECT_THAT(info.body, HasSubstr(R"("status":"","name":"2024-03-05"})"));
  EXPECT_THAT(info.body, HasSubstr(R"("buildver":"b1","tag_name":"","status":"","name":"2024-03-05"})"));
  // The environment's application rows under their own names, not the modules of the release's file.
  EXPECT_THAT(info.body, HasSubstr(R"("modules":[{"code":"sales","name":"Name of sales"}])"));
  // The instance id here leaves out the organisation, and JSON escapes its slashes: "3/i/" arrives
  // as "3\/i\/".
  EXPECT_THAT(info.body, HasSubstr(R"("instid":"3\/i\/","status":"error")"));

  // One instance of each module, so that the archive shows how two modules lie side by side.
  const std::string two = Escaped("[\"" + first + "\",\"" + other + "\"]");
  // The order counts. Run 2 is blocked and run 3 fixed before the index is read, and the last step
  // exports run 2 although it is blocked by then.
  const TExchange steps[] = {
      {"the run's log", page + "task=getrunlogdata&runid=run_1&",
       R"({"data":{"data":"[09:00] Error: Instance: org\/1\/i\/ failed\n"}})", ""},
      {"a run id without its prefix", page + "task=getrunlogdata&runid=1&", R"({"error":"invalid runid\n"})", ""},
      {"an instance's log", page + "task=getlogdata&instances=" + Escaped("[\"" + first + "\"]") + "&",
       R"({"data":{"data":">>>org\/1\/i\/\n>session_1.txt:\n\nsession of 1\n\n"}})", ""},
      {"blocking one of two good instances", page + "task=markblocked&instances=" + Escaped("[\"" + second + "\"]") + "&",
       R"({"data":{"status":{"org\/2\/i\/":true},"count_ok":1,"count_err":0}})", ""},
      {"fixing the failed one", page + "task=markfixed&instances=" + Escaped("[\"" + failed + "\"]") + "&",
       R"({"data":{"status":{"org\/3\/i\/":true},"count_ok":1,"count_err":0}})", ""},
      {"an instance of another environment", page + "task=getlogdata&instances=" + Escaped("[\"../test/org/1/i/\"]") + "&",
       R"({"error":"invalid instance for instances query\n"})", ""},
      {"an unknown task", page + "task=list&", R"({"error":"unhandled instances query\n"})", ""},
      {"into a developer data set", page + "task=exportinstancestodev&dataset=devset&instances=" +
                                                Escaped("[\"" + second + "\"]") + "&",
       R"({"data":{}})", ""},
  };
  // The parent folder has to be there before the steps run, since the last of them writes the data
  // set "devset" below it.
  fs::create_directories(Root / "datax" / "_datasets");
  for (const TExchange& step : steps) Exchange(*client, step);
  // The run and "i" levels give way to the module: org/2/i/LUNCache/t.lun becomes
  // org/sales/LUNCache/t.lun. The text proves that run 2 was copied and no other.
  EXPECT_EQ(FileText(Root / "datax" / "_datasets" / "devset" / "org" / "sales" / "LUNCache" / "t.lun"), "table of 2");
  EXPECT_TRUE(fs::exists(Root / "datax" / "_datasets" / "devset" / "org" / "authentication.db"));
  // With run 2 blocked and run 3 fixed, the organisation's index names run 3 as the instance of
  // sales.
  EXPECT_EQ(DudizezAzevoz::ReadJsonMarkedFile((env / "org").string() + "/", "index")["instance-sales"], "3/i/");

  const ReplyFrame download = client->Request(page + "task=exportinstances&instances=" + two + "&");
  CheckFrame(download, "the download", "application/octet-stream", "");
  const fs::path archive = Root / "instances.zip";
  // Written in binary mode so that no byte of the archive is translated, and closed at the end of
  // the statement, before Python opens it.
  std::ofstream(archive, std::ios::binary) << download.body;
  // The names are sorted, so the order in which the program packs them does not matter.
  const DudizezAzevoz::TProcessResult names = Python(
      "import sys, zipfile\n"
      "print(sorted(zipfile.ZipFile(sys.argv[1]).namelist()))\n",
      {archive.string()});
  // The full list is compared, which also shows that session logs, status marks and the small text
  // files of an instance stay out of the archive.
  EXPECT_EQ(names.FStdOut,
            "['authentication.db', 'org/hr/LUNCache/t.lun', 'org/sales/LUNCache/t.lun', 'usemodcodes.marker']\n")
      << names.FStdErr;

  Exchange(*client, {"the caches of a workspace",
                     "&type=superadmin&task=generatecache&workspace=alice%2Fws1&o=org&module=sales&",
                     R"({"data":{"success":true}})", ""});
  // The session ends first, so that the logs read next hold everything it wrote.
  EndSession(*client);
  // The child finished without warnings or errors.
  EXPECT_THAT(SessionLogs(), testing::Not(HasSubstr("during cache generation")));
}

}  // namespace

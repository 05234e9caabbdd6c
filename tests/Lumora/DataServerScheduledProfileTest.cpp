// The scheduled profile run as a child process: "-ccdb" with a profile path and "profiler=scheduled"
// on a workspace's module with a visible and a hidden dashboard leaves the profile of the visible one.

#include "fixtures/common/FileText.h"
#include "fixtures/common/ProgramFolder.h"
#include "fixtures/program/TranslationScript.h"
#include "fixtures/common/SeededUIDs.h"
#include "fixtures/core/ProjectDatabase.h"
#include "fixtures/dataserver/CacheApplication.h"
#include "fixtures/dataserver/ProfiledDashboards.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using namespace DudizezAzevoz;
using testing::HasSubstr;
namespace fs = std::filesystem;

// The application file is written with new UIDs.
class DataServerScheduledProfile : public testing::Test, public lu_test::SeededUIDs {};

// The temporary folder serves as the program's own folder, its working directory and its home at
// once, so what the test prepares and what the run leaves lie under root and go away with temp.
TEST_F(DataServerScheduledProfile, LeavesTheProfileFile) {
  QTemporaryDir temp;
  ASSERT_TRUE(temp.isValid());
  const std::string root = temp.path().toStdString() + "/";
  // The program is found relative to the running test binary: up from its folder, then into the
  // sibling folder Lumora of the build tree.
  const fs::path built = lu_test::RunningProgramFolder() / ".." / "Lumora" / "Lumora";
  ASSERT_TRUE(fs::is_regular_file(built)) << "Program not found: " << built << " (build the target Lumora)";
  const std::string program = root + "Lumora";
  fs::copy_file(built, program);
  lu_test::InstallTranslationScript(root);
  fs::create_directories(root + "sessionlogs");
  lu_test::WriteText(root + "databases/ServerSettings.json", "{\"DefaultEnvironment\": \"_legacy\"}");
  lu_test::WriteAuthenticationDatabase(
      root + "databases/authentication.db",
      std::string(lu_test::OneOrganizationAndUser) + lu_test::AccessibleProjectRow(1, "sales", "sales.lup"));
  fs::create_directories(root + "workspaces/alice/ws1");
  lu_test::WriteCacheApplication(root + "workspaces/alice/ws1/sales.lup", "sales", {}, dsNone,
                                 lu_test::AddProfiledDashboards);
  lu_test::WriteText(root + "datax/org/_designer/alice/ws1/sales/data.csv", "A\tN\nx\t1\ny\t2\n");

  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // The child must manage without a screen, so neither the platform plugin nor the display of the
  // calling session is passed on.
  environment.remove("QT_QPA_PLATFORM");
  environment.remove("DISPLAY");
  environment.insert("LUMORA_LOGDIR", QString::fromStdString(root + "sessionlogs/"));
  environment.insert("HOME", QString::fromStdString(root));
  process.setProcessEnvironment(environment);
  process.setWorkingDirectory(QString::fromStdString(root));
  process.start(QString::fromStdString(program),
                {"-dataserver", "-workspace", "alice/ws1", "", "-ccdb", "o=org", "app=sales", "profiler=scheduled",
                 QString::fromStdString("profilepath=" + root + "profile")});
  // Closing standard input gives the child an end of file there, so that it cannot wait for input
  // until the time limit.
  process.closeWriteChannel();
  // The limit is 120000 ms, two minutes. The second wait collects the killed child before process
  // is destroyed, and FAIL leaves the test, so the checks below see a finished run.
  if (!process.waitForFinished(120000)) {
    process.kill();
    process.waitForFinished();
    FAIL() << "the program did not end";
  }
  const std::string err = process.readAllStandardError().toStdString();
  // An exit code means something only after a normal end, hence the check of the exit status
  // before it. The error output goes along as the explanation.
  EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << err;
  EXPECT_EQ(process.exitCode(), 0) << err;
  // The profile is expected below root in serverdata/profiledata, whereas the profilepath argument
  // above names root + "profile".
  const fs::path profile = root + "serverdata/profiledata/_profile.csv";
  ASSERT_TRUE(fs::exists(profile)) << err;
  const std::string text = lu_test::ReadText(profile);
  EXPECT_THAT(text, HasSubstr("'Render dashboard item','Start'"));
  EXPECT_THAT(text, HasSubstr("'Chart of Shown'"));
  // Generating the cache renders every dashboard once; of the profile's pass only the visible ones
  // follow, twice each.
  EXPECT_EQ(lu_test::DashboardRendersOfChart(text, "Chart of Shown"), 3);
  // The hidden dashboard's sum is 1 + 0, against 1 + 2 for the visible one. A 3 here would mean
  // that the profile's pass had taken in the hidden dashboard as well.
  EXPECT_EQ(lu_test::DashboardRendersOfChart(text, "Chart of Hidden"), 1);
}

}  // namespace

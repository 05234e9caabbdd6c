// The project profile run as a child process: "-ccdb" with a profile path on a workspace's module
// with a visible and a hidden dashboard writes the four result files and the rendered view of the
// visible one.

#include "fixtures/common/FileText.h"
#include "fixtures/common/ProgramFolder.h"
#include "fixtures/program/TranslationScript.h"
#include "fixtures/common/SeededUIDs.h"
#include "fixtures/core/ProjectDatabase.h"
#include "fixtures/core/ReleaseRepository.h"
#include "fixtures/dataserver/CacheApplication.h"
#include "fixtures/dataserver/ProfiledDashboards.h"
#include "fixtures/dataserver/ProfileRows.h"
#include "text/UStringRoutines.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using testing::Contains;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;
namespace fs = std::filesystem;

using lu_test::ProfileFields;
using lu_test::ProfileRows;

// Runs the program as a child process inside a temporary folder made anew for each test, then
// reads back the files it leaves there. SetUp must succeed first: it copies the built program in
// and lays out the settings, the database, the workspace module and its data, and a fatal failure
// there keeps the test body from running. Run then starts the copy with fixed arguments followed
// by the test's own, and Files lists a result folder. FRoot ties these together as working
// directory, home and parent of the session logs.
class DataServerProjectProfile : public testing::Test, public lu_test::SeededUIDs {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FTemp.isValid());
    // The trailing slash matters: paths below are built by plain concatenation onto FRoot.
    FRoot = FTemp.path().toStdString() + "/";
    const fs::path built = lu_test::RunningProgramFolder() / ".." / "Lumora" / "Lumora";
    ASSERT_TRUE(fs::is_regular_file(built)) << "Program not found: " << built << " (build the target Lumora)";
    fs::copy_file(built, FRoot + "Lumora");
    lu_test::InstallTranslationScript(FRoot);
    fs::create_directories(FRoot + "sessionlogs");
    lu_test::WriteText(FRoot + "databases/ServerSettings.json", "{\"DefaultEnvironment\": \"_legacy\"}");
    lu_test::WriteAuthenticationDatabase(
        FRoot + "databases/authentication.db",
        std::string(lu_test::OneOrganizationAndUser) + lu_test::AccessibleProjectRow(1, "sales", "sales.lup"));
    fs::create_directories(FRoot + "workspaces/alice/ws1");
    lu_test::WriteCacheApplication(FRoot + "workspaces/alice/ws1/sales.lup", "sales", {}, dsNone,
                                   lu_test::AddProfiledDashboards);
    // Two data rows under the header. The attribute checks of the first test rest on them: they
    // expect "2" for the table and for A, and "x" for A, so a change here must be carried over
    // there.
    lu_test::WriteText(FRoot + "datax/org/_designer/alice/ws1/sales/data.csv", "A\tN\nx\t1\ny\t2\n");
    lu_test::WriteWorkspaceBranch(FRoot, "alice/ws1", {{"sales.lup", "x"}});
  }

  // Returns the exit code, or -1 when the program crashed or was killed; err is overwritten with
  // the whole standard error output.
  int Run(const QStringList& args, std::string& err) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The child must not inherit the display or Qt platform choice of the shell that runs the
    // tests.
    environment.remove("QT_QPA_PLATFORM");
    environment.remove("DISPLAY");
    environment.insert("LUMORA_LOGDIR", QString::fromStdString(FRoot + "sessionlogs/"));
    environment.insert("HOME", QString::fromStdString(FRoot));
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(QString::fromStdString(FRoot));
    // The arguments go over as a list without a shell, so the empty one after the workspace keeps
    // its place, and a value such as "runname=night's run" stays one argument without quoting.
    process.start(QString::fromStdString(FRoot + "Lumora"),
                  QStringList{"-dataserver", "-workspace", "alice/ws1", "", "-ccdb", "o=org", "app=sales"} + args);
    // A child that reads standard input now meets its end instead of waiting for the timeout.
    process.closeWriteChannel();
    if (!process.waitForFinished(120000)) {
      process.kill();
      // Waiting again after the kill lets the process really end, so that its output and exit
      // status are final when read below.
      process.waitForFinished();
      ADD_FAILURE() << "the program did not end";
    }
    err = process.readAllStandardError().toStdString();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  }

  // The files of the folder by name.
  std::map<std::string, fs::path> Files(const std::string& folder) const {
    std::map<std::string, fs::path> files;
    // A missing folder gives an empty map, where the directory iterator would throw.
    if (!fs::is_directory(folder)) return files;
    for (const auto& entry : fs::directory_iterator(folder)) files[entry.path().filename().string()] = entry.path();
    return files;
  }

  QTemporaryDir FTemp;
  std::string FRoot;
};

TEST_F(DataServerProjectProfile, WritesTheResultFilesAndTheRenderedView) {
  std::string err;
  ASSERT_EQ(Run({"runname=night's run", QString::fromStdString("profilepath=" + FRoot + "profile")}, err), 0) << err;
  const std::map<std::string, fs::path> files = Files(FRoot + "profile");
  // Four text files and one folder of pictures.
  ASSERT_EQ(files.size(), 5u) << err;
  std::map<std::string, std::string> texts;
  std::string stamp, images;
  for (const auto& [name, path] : files) {
    if (fs::is_directory(path)) {
      images = name;
      continue;
    }
    for (const char* prefix : {"V1_TestsMain", "V1_TestsAttribute", "V1_TestsView", "V1_Timings"})
      if (name.starts_with(prefix)) {
        texts[prefix] = lu_test::ReadText(path);
        // What follows the prefix is the time stamp with the extension: "V1_Timings12345678
        // 123456.txt" leaves "12345678 123456.txt".
        stamp = name.substr(std::string(prefix).size());
      }
  }
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_THAT(stamp, testing::MatchesRegex("[0-9]{8} [0-9]{6}\\.txt"));

  // The summary: 57 fields, the last without ";".
  const std::vector<std::string> main = ProfileRows(texts["V1_TestsMain"]);
  ASSERT_EQ(main.size(), 1u);
  const std::vector<std::string> summary = ProfileFields(main[0]);
  // Fatal on purpose, since the checks below index up to field 54.
  ASSERT_EQ(summary.size(), 57u) << main[0];
  EXPECT_EQ(summary[0], "OldTotalTime");
  EXPECT_EQ(summary[2], FRoot + "workspaces/alice/ws1/sales.lup");
  EXPECT_EQ(summary[3], SHA1Hex(lu_test::ReadText(FRoot + "workspaces/alice/ws1/sales.lup")));
  const std::string runId = summary[4];
  EXPECT_EQ(images, "Images" + runId);
  EXPECT_EQ(summary[5], "night's run");
  // In the raw row the quote is doubled; ProfileFields has already undone that for the check
  // above.
  EXPECT_THAT(main[0], HasSubstr("'night''s run'"));
  EXPECT_EQ(summary[42], "1");
  EXPECT_EQ(summary[43], "alice/ws1");
  EXPECT_THAT(summary[45], StartsWith("["));
  EXPECT_EQ(summary[52], summary[54]);
  EXPECT_NE(main[0].back(), ';');

  // A view row per visible chart (the new application's own chart included), with the SHA-1 of its picture.
  const std::vector<std::string> views = ProfileRows(texts["V1_TestsView"]);
  EXPECT_THAT(texts["V1_TestsView"], Not(HasSubstr("Chart of Hidden")));
  std::vector<std::string> view;
  for (const std::string& row : views)
    if (ProfileFields(row).size() == 7 && ProfileFields(row)[4] == "Chart of Shown") view = ProfileFields(row);
  ASSERT_EQ(view.size(), 7u) << texts["V1_TestsView"];
  EXPECT_EQ(view[0], runId);
  EXPECT_EQ(view[2], "Shown");
  const std::map<std::string, fs::path> pictures = Files(FRoot + "profile/" + images);
  EXPECT_EQ(pictures.size(), views.size());
  // The picture's file name is put together from two fields of its own row, which ties row and
  // file to each other.
  const std::string picture = view[6] + "_" + view[3] + ".png";
  ASSERT_EQ(pictures.count(picture), 1u) << pictures.begin()->first;
  const std::string png = lu_test::ReadText(pictures.at(picture));
  // A PNG file starts with one non-text byte, so the letters begin at index 1.
  EXPECT_EQ(png.substr(1, 3), "PNG");
  EXPECT_EQ(view[5], SHA1Hex(png));

  // A table row, then a row per attribute.
  const std::vector<std::string> attributes = ProfileRows(texts["V1_TestsAttribute"]);
  // At least the table's row and one each for A and N.
  ASSERT_GE(attributes.size(), 3u);
  std::vector<std::string> kinds, names;
  for (const std::string& row : attributes) {
    const std::vector<std::string> fields = ProfileFields(row);
    ASSERT_EQ(fields.size(), 12u) << row;
    EXPECT_EQ(fields[0], runId);
    kinds.push_back(fields[1]);
    names.push_back(fields[3]);
    if (fields[1] == "Table" && fields[3] == "Data") {
      EXPECT_EQ(fields[10], "2");
      EXPECT_EQ(fields[11], "");
    }
    if (fields[3] == "A") {
      EXPECT_EQ(fields[10], "2");
      EXPECT_EQ(fields[11], "x");
    }
  }
  EXPECT_EQ(kinds.front(), "Table");
  EXPECT_THAT(names, Contains("A"));
  EXPECT_THAT(names, Contains("N"));

  EXPECT_THAT(texts["V1_Timings"], HasSubstr("After switching dashboard"));
  EXPECT_THAT(err, HasSubstr(">>>Rendering Dashboard: Shown"));
  EXPECT_THAT(err, HasSubstr(">>>Scan for errors / warnings"));
}

// A folder in place of the profile folder's parent cannot be made: the run ends before anything is written.
TEST_F(DataServerProjectProfile, AProfileFolderThatCannotBeMadeEndsTheRun) {
  // A regular file takes the name, so no folder can be created beneath it.
  lu_test::WriteText(FRoot + "blocked", "a file");
  std::string err;
  // The exit code is left unchecked; the message on standard error is what counts here.
  Run({QString::fromStdString("profilepath=" + FRoot + "blocked/profile")}, err);
  EXPECT_THAT(err, HasSubstr("Unable to create folder: " + FRoot + "blocked/profile/"));
  EXPECT_TRUE(fs::is_regular_file(FRoot + "blocked"));
}

}  // namespace

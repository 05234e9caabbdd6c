// The cache generation of a released environment end to end: the program, installed as the
// build "b1" of a configuration root with two organisations, as the parent of the organisations'
// children, which are the parents of the instances' children; then the favourites check on the
// instance that was activated.

#include "dataserver/UCacheSave.h"
#include "fixtures/common/FileText.h"
#include "fixtures/common/ProgramFolder.h"
#include "fixtures/common/SeededUIDs.h"
#include "fixtures/core/ProjectDatabase.h"
#include "fixtures/core/ReleaseRepository.h"
#include "fixtures/dataserver/CacheApplication.h"
#include "storage/UJsonMarkedFile.h"
#include "text/UStringRoutines.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using testing::HasSubstr;
namespace fs = std::filesystem;
using lu_test::ReadText;
using lu_test::WriteText;

struct TRun {
  int exitCode = -1;
  std::string err;
};

class CacheGenerationProgram : public testing::Test, public lu_test::SeededUIDs {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FTemp.isValid());
    FRoot = FTemp.path().toStdString() + "/";
    const fs::path built = lu_test::RunningProgramFolder() / ".." / "Lumora" / "Lumora";
    ASSERT_TRUE(fs::is_regular_file(built)) << "Program not found: " << built << " (build the target Lumora)";
    FProgram = FRoot + "builds/b1/bin/Lumora";
    fs::create_directories(fs::path(FProgram).parent_path());
    fs::copy_file(built, FProgram);
    WriteText(FRoot + "builds/b1/version.txt", "b1\nabc\n4711\n");
    fs::create_directories(FRoot + "shared/_all");
    fs::create_directories(FRoot + "sessionlogs");
    WriteText(FRoot + "databases/ServerSettings.json",
              "{\"Environments\": [\"prod\"], \"DefaultEnvironment\": \"prod\", \"SharedDataRoot\": \"" + FRoot +
                  "shared/\"}");
    // Both organisations read the same data file of the server data folder.
    WriteText(FRoot + "serverdata/data.csv", "A\tN\nx\t1\ny\t2\n");
    lu_test::WriteCacheApplication(FRoot + "sales.lup", "sales", {}, dsServer);
    lu_test::WriteRelease(FRoot, "prod", {{"sales.lup", ReadText(FRoot + "sales.lup")}, {".lu/buildver.txt", "b1"}});
    fs::remove(FRoot + "sales.lup");
    lu_test::WriteAuthenticationDatabase(
        FRoot + "databases/authentication.db",
        std::string(lu_test::OneOrganizationAndUser) + lu_test::AccessibleProjectRow(1, "sales", "sales.lup") +
            "insert into organization (id, code, name, dataCheck) values (2, 'two', 'Two', 't');"
            "insert into project_organization_access (projectID, organizationID, hasAccess) values (1, 2, 1);");
  }

  TRun Run(const std::vector<std::string>& args) const {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("QT_QPA_PLATFORM");
    environment.remove("DISPLAY");
    environment.insert("LUMORA_LOGDIR", QString::fromStdString(FRoot + "sessionlogs/"));
    environment.insert("HOME", QString::fromStdString(FRoot));
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(QString::fromStdString(FRoot));
    QStringList list;
    for (const std::string& arg : args) list << QString::fromStdString(arg);
    process.start(QString::fromStdString(FProgram), list);
    process.closeWriteChannel();
    TRun run;
    if (!process.waitForFinished(300000)) {
      process.kill();
      process.waitForFinished();
      ADD_FAILURE() << "the program did not end";
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.err = process.readAllStandardError().toStdString();
    return run;
  }

  // The active instance of "sales" in the organisation's index, or empty.
  std::string ActiveInstance(const std::string& organization) const {
    const std::string folder = FRoot + "datax/_instances/prod/" + organization + "/";
    if (!fs::is_directory(folder)) return {};
    const std::map<std::string, std::string> index = ReadJsonMarkedFile(folder, "index");
    const auto found = index.find("instance-sales");
    return found == index.end() ? std::string() : found->second;
  }

  QTemporaryDir FTemp;
  std::string FRoot;
  std::string FProgram;
};

TEST_F(CacheGenerationProgram, AllOrganisationsInParallelThenTheFavouritesCheck) {
  // A disk with less than 32 GiB available warns in every cache save, and only that warns.
  const std::optional<TVolumeSpace> space = VolumeSpaceOf(FRoot);
  const int clean = space && space->Available < LowDiskSpaceBytes ? 99 : 0;
  const TRun run = Run({"-dataserver", "-ccdb", "o=**", "app=*", "refreshluncaches=true"});
  ASSERT_EQ(run.exitCode, clean) << run.err;
  for (const std::string& line : SplitString(run.err, "\n")) {
    if (!line.starts_with("Warning: ")) continue;
    EXPECT_TRUE(line.starts_with("Warning: Low disk space at installation path") ||
                line.starts_with("Warning: Instance: "))
        << line;
  }
  for (const char* organization : {"org", "two"}) {
    const std::string instance = ActiveInstance(organization);
    ASSERT_FALSE(instance.empty()) << organization;
    const std::string folder = FRoot + "datax/_instances/prod/" + organization + "/" + instance;
    EXPECT_TRUE(fs::exists(folder + "sales.lup.cache")) << organization;
    EXPECT_EQ(ReadText(folder + "module.txt"), "sales") << organization;
  }

  const std::string out = FRoot + "favourites.json";
  const TRun check = Run({"-dataserver", "-checkfavorites", "o=org", "app=sales", "userid=*",
                          "instance=" + ActiveInstance("org"), "out=" + out});
  EXPECT_EQ(check.exitCode, 0) << check.err;
  EXPECT_THAT(ReadText(out), HasSubstr("\"Favorites\":{\"Filters\":[]}"));
}

TEST_F(CacheGenerationProgram, AFailingOrganisationEndsTheRunWithErrors) {
  const TRun run = Run({"-dataserver", "-ccdb", "o=**|org|nobody", "app=*", "refreshluncaches=true"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_FALSE(ActiveInstance("org").empty());
  // The parent's own lines: the child's error taken from its session log, and the summary.
  EXPECT_THAT(run.err, HasSubstr("] Error: organization not found: nobody."));
  EXPECT_THAT(run.err, HasSubstr("Error: Instance: Async errors: 1."));
}

}  // namespace

// The cache generation of a released environment end to end: the program, installed as the
// build "b1" of a configuration root with two organisations, as the parent of the organisations'
// children, which are the parents of the instances' children; then the favourites check on the
// instance that was activated.

#include "fixtures/common/FileText.h"
#include "fixtures/common/ProgramFolder.h"
#include "fixtures/common/SeededUIDs.h"
#include "fixtures/core/ProjectDatabase.h"
#include "fixtures/core/ReleaseRepository.h"
#include "fixtures/dataserver/CacheApplication.h"
#include "fixtures/program/TranslationScript.h"
#include "storage/UJsonMarkedFile.h"
#include "text/UStringRoutines.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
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
    // A full cache renders every dashboard, whose captions go through the translation process.
    lu_test::InstallTranslationScript(FRoot + "builds/b1");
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

  // The program's run; volumeSpace, when given, is the installation's volume it sees.
  TRun Run(const std::vector<std::string>& args, const std::string& volumeSpace = {}) const {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!volumeSpace.empty()) environment.insert("LUMORA_TEST_VOLUME_SPACE", QString::fromStdString(volumeSpace));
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
  // The test programs stand on a roomy disk, whatever the machine's: nothing warns.
  const TRun run = Run({"-dataserver", "-ccdb", "o=**", "app=*", "refreshluncaches=true"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_THAT(run.err, testing::Not(HasSubstr("Warning: "))) << run.err;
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

// The cache save warns, and so ends the run with warnings, when the installation's disk has less
// than 32 GiB available; with 32 GiB and more it says nothing.
TEST_F(CacheGenerationProgram, ALowDiskWarnsBeforeTheCacheIsSaved) {
  const std::string request = " disk space is available.";
  const struct {
    const char* name;
    std::string volumeSpace;
    int exitCode;
    std::string warning;
  } rows[] = {
      {"1.5 GiB available", "1610612736,2147483648", 99,
       "': only 1.5GiB available (out of 2GiB free). Please ensure at least 32GiB" + request},
      {"one byte less than 32 GiB", "34359738367,53687091200", 99,
       "': only 32GiB available (out of 50GiB free). Please ensure at least 32GiB" + request},
      {"exactly 32 GiB", "34359738368,34359738368", 0, ""},
      {"more than 32 GiB", "1099511627776,1099511627776", 0, ""},
  };
  for (const auto& row : rows) {
    const TRun run = Run({"-dataserver", "-ccdb", "o=org", "app=*", "refreshluncaches=true"}, row.volumeSpace);
    EXPECT_EQ(run.exitCode, row.exitCode) << row.name << "\n" << run.err;
    if (row.warning.empty()) {
      EXPECT_THAT(run.err, testing::Not(HasSubstr("Warning: "))) << row.name;
    } else {
      EXPECT_THAT(run.err, HasSubstr("Warning: Low disk space at installation path '" + FRoot + row.warning))
          << row.name << "\n"
          << run.err;
    }
    // The warning never stops the cache generation.
    EXPECT_FALSE(ActiveInstance("org").empty()) << row.name;
  }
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

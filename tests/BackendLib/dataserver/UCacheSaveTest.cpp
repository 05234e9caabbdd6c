/*
 * Exercises the saving of an application's cache, from the disk-space warning beforehand to the
 * file that a later open reads. What a volume reports comes from a replaceable function or an
 * environment variable, so the tests choose the figures. Log lines gather in one shared store that
 * is emptied by taking them, so a test takes them before the step it judges and again after it.
 * The workspace tests open an application with fresh data, give it to the save and judge by the
 * error text, the logged lines and the files left in the data folder.
 */
#include "dataserver/UCacheSave.h"

#include "UInstallLayout.h"
#include "application/document/UApplication.h"
#include "attributes/UAttributeExpression.h"
#include "dataserver/UDataServer.h"
#include "fixtures/common/CapturedStderr.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/dataserver/CacheWorkspace.h"
#include "data/UDataCache.h"
#include "log/ULogging.h"
#include "storage/UWriteCacheFileStream.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

namespace fs = std::filesystem;
using lu_test::ErrorText;
using lu_test::TCacheExpression;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

// Stands for a volume with the given space (none: information not valid) while it lives.
class TFakeVolume {
 public:
  // Setting a function gives back the one it replaces, which is kept for the destructor. Volumes
  // can therefore nest, as long as the inner one is destroyed first. The lambda copies the space,
  // so it does not depend on the caller's variable.
  explicit TFakeVolume(std::optional<TVolumeSpace> space)
      : FPrevious(SetVolumeSpaceFunction([space](const std::string&) { return space; })) {}
  ~TFakeVolume() { SetVolumeSpaceFunction(FPrevious); }
  // A copy would put the previous function back a second time, possibly over one installed since.
  TFakeVolume(const TFakeVolume&) = delete;
  TFakeVolume& operator=(const TFakeVolume&) = delete;

 private:
  TVolumeSpaceFunction FPrevious;
};

// Gives null both when no attribute has the name and when the one that has it is not an
// expression, so callers must check the result before using it.
TAttributeExpression* ExpressionNamed(const TTable& table, const std::string& name) {
  for (int32_t i = 0; i < table.AttributeCount(); ++i)
    if (table.AttributeAt(i)->Name() == name) return dynamic_cast<TAttributeExpression*>(table.AttributeAt(i));
  return nullptr;
}

// Figures are rounded to two decimals and trailing zeros are dropped. For example 1084479242 /
// 1073741824 is just under 1.01 and gives "1.01GiB", 1.50 becomes "1.5GiB", and 1048576 bytes are
// 0.00098 GiB, which leaves "0GiB". One byte under 32 GiB rounds back to 32, which is why a
// warning below can speak of "only 32GiB".
TEST(CacheSaveGiBText, UpToTwoDecimals) {
  const struct {
    const char* name;
    int64_t bytes;
    const char* text;
  } cases[] = {
      {"Zero", 0, "0GiB"},
      {"Whole", 32 * int64_t{1073741824}, "32GiB"},
      {"OneByteLessRoundsUp", 32 * int64_t{1073741824} - 1, "32GiB"},
      {"Half", 1610612736, "1.5GiB"},
      {"TwoDecimals", 1084479242, "1.01GiB"},
      {"Small", 1048576, "0GiB"},
  };
  for (const auto& c : cases) EXPECT_EQ(BytesToGiBText(c.bytes), c.text) << c.name;
}

class CacheSaveDiskSpace : public lu_test::TempFolderTest {
 protected:
  // The messages are dropped after the base set-up, so neither its lines nor those of an earlier
  // test count in this one.
  void SetUp() override {
    TempFolderTest::SetUp();
    TakeCollectedLogMessages();
  }
  void TearDown() override { TakeCollectedLogMessages(); }
};

// The limit itself is enough space; one byte less warns. The available figure decides: with 3/2 of
// the limit free, which is 48GiB, the warning still comes because the available part is below
// 32GiB.
TEST_F(CacheSaveDiskSpace, WarnsOnlyBelowThirtyTwoGiB) {
  TInstallLayout layout = GetInstallLayout();
  layout.FInstallDir = At("");
  // The changed layout holds while this object lives. The path is read back after publishing
  // because the warning quotes the installation folder in that form.
  const lu_test::TScopedInstallLayout published(std::move(layout));
  const std::string path = GetInstallDir();
  const struct {
    const char* name;
    std::optional<TVolumeSpace> space;
    std::vector<std::string> logged;
  } cases[] = {
      {"Exactly", TVolumeSpace{LowDiskSpaceBytes, LowDiskSpaceBytes}, {}},
      {"OneByteLess",
       TVolumeSpace{LowDiskSpaceBytes - 1, 3 * LowDiskSpaceBytes / 2},
       {"Warning: Low disk space at installation path '" + path +
        "': only 32GiB available (out of 48GiB free). Please ensure at least 32GiB disk space is available."}},
      {"Little", TVolumeSpace{1610612736, 2147483648},
       {"Warning: Low disk space at installation path '" + path +
        "': only 1.5GiB available (out of 2GiB free). Please ensure at least 32GiB disk space is available."}},
      {"NotValid", std::nullopt, {}},
  };
  for (const auto& c : cases) {
    // Replaced on each pass, so a case sees its own figures. A volume without valid information is
    // not taken for a full one and logs nothing.
    const TFakeVolume volume(c.space);
    CheckInstallationDiskSpace();
    EXPECT_EQ(TakeCollectedLogMessages(), c.logged) << c.name;
  }
}

// A test run of the program stands for the installation's volume through the environment; a
// function installed in the process goes first, and a value that is not two numbers stands for
// nothing.
TEST_F(CacheSaveDiskSpace, TheTestVolumeOfTheEnvironmentStandsForTheDisk) {
  TInstallLayout layout = GetInstallLayout();
  layout.FInstallDir = At("");
  const lu_test::TScopedInstallLayout published(std::move(layout));
  const std::string path = GetInstallDir();
  const std::string little = "Warning: Low disk space at installation path '" + path +
                             "': only 1.5GiB available (out of 2GiB free). Please ensure at least 32GiB disk space is "
                             "available.";
  // A value is the available and the free space in bytes, divided by a comma: 1610612736 is 1.5
  // GiB and 2147483648 is 2 GiB.
  const struct {
    const char* name;
    std::string value;
    std::vector<std::string> logged;
  } cases[] = {
      {"Little", "1610612736,2147483648", {little}},
      {"Exactly", "34359738368,34359738368", {}},
      {"More", "68719476736,68719476736", {}},
      {"OneByteLess",
       "34359738367,34359738367",
       {"Warning: Low disk space at installation path '" + path +
        "': only 32GiB available (out of 32GiB free). Please ensure at least 32GiB disk space is available."}},
  };
  for (const auto& c : cases) {
    const lu_test::TScopedEnvironmentVariable volume("LUMORA_TEST_VOLUME_SPACE", c.value);
    CheckInstallationDiskSpace();
    EXPECT_EQ(TakeCollectedLogMessages(), c.logged) << c.name;
  }
  {
    const lu_test::TScopedEnvironmentVariable volume("LUMORA_TEST_VOLUME_SPACE", "1610612736,2147483648");
    // The variable alone would give the warning of the "Little" case. The silence here shows that
    // the installed function is asked first.
    const TFakeVolume roomy(TVolumeSpace{LowDiskSpaceBytes, LowDiskSpaceBytes});
    CheckInstallationDiskSpace();
    EXPECT_THAT(TakeCollectedLogMessages(), IsEmpty()) << "the installed function";
  }
  // A malformed value must not yield half a result, such as its first number. The real figure of
  // the disk is not known here, so the check is that there is one and that it is not 1610612736.
  for (const char* value : {"1610612736", "1610612736;2147483648", "x,2147483648", ""}) {
    const lu_test::TScopedEnvironmentVariable volume("LUMORA_TEST_VOLUME_SPACE", value);
    const std::optional<TVolumeSpace> space = VolumeSpaceOf(path);
    ASSERT_TRUE(space.has_value()) << value;
    EXPECT_NE(space->Available, 1610612736) << value;
  }
}

// The text agrees with what df reports for the volume.
TEST_F(CacheSaveDiskSpace, SystemFigureAgreesWithDf) {
  // Given no value, so that a figure set for the whole test run cannot take the place of the real
  // disk.
  const lu_test::TScopedEnvironmentVariable system("LUMORA_TEST_VOLUME_SPACE", std::nullopt);
  const std::optional<TVolumeSpace> space = VolumeSpaceOf(At(""));
  ASSERT_TRUE(space.has_value());
  std::string df;
  {
    // The options make df print plain bytes and just the available column; tail drops the heading,
    // which leaves one number to parse.
    FILE* pipe = ::popen(("df -B1 --output=avail '" + At("") + "' | tail -1").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[128];
    while (std::fgets(buffer, sizeof buffer, pipe)) df += buffer;
    ::pclose(pipe);
  }
  const int64_t available = std::stoll(df);
  // Tests running beside this one write and delete files of hundreds of megabytes on the same
  // volume, so the two readings agree only to a couple of GiB; a wrong unit or field would be far off.
  EXPECT_NEAR(static_cast<double>(space->Available), static_cast<double>(available), 2.0 * 1073741824.0);
}

class CacheSave : public lu_test::CacheWorkspaceTest {
 protected:
  // Opens "sales" with fresh data and saves its cache; the error text and the lines logged.
  std::pair<std::string, std::vector<std::string>> OpenAndSave() {
    // The application is moved into the save, so nothing of it is left to the caller. A test that
    // wants to look at it has to open it again.
    std::unique_ptr<TApplication> application = Open({"app=sales", "o=org"}, ldForceDataRefresh);
    // Drops what the opening logged, so the returned lines are those of the save.
    TakeCollectedLogMessages();
    std::string error;
    // The exception is turned into text inside the capture, so the capture ends normally and the
    // log can still be read after a failed save.
    lu_test::CapturedStderr(
        [&] { error = ErrorText([&] { TDataServer::SaveCache(*Core, std::move(application)); }); });
    return {error, TakeCollectedLogMessages()};
  }
  // Exactly the limit, so no disk warning mixes with the expected lines, whatever the machine has
  // left. As a member it covers every open and save of a test.
  const TFakeVolume Roomy{TVolumeSpace{LowDiskSpaceBytes, LowDiskSpaceBytes}};
};

// N is a whole number above 0 in all rows and not above 1 in at least one, so "{N} > 0" holds and
// "{N} > 1" fails. A result that is not a boolean counts as failed too. Each failing invariant
// gives one line, in the order of the attributes, and none of them ends the save.
TEST_F(CacheSave, InvariantsThatFailAreReported) {
  MakeWorkspace({
      {"AllTrue", "{N} > 0", itError},
      {"OneFalse", "{N} > 1", itError},
      {"OneFalseWarns", "{N} > 1", itWarning},
      {"HiddenFalse", "{N} > 2", itError, true},
      {"NotBoolean", "{N} + 1", itError},
      {"AllFalse", "{N} > 5", itWarning},
      {"BackwardCompatNeverTested", "{N} > 1", itInfoBackwardCompat},
      {"NoInvariant", "{N} > 1", itNone},
  });
  const auto [error, logged] = OpenAndSave();
  EXPECT_EQ(error, "(no exception)");
  std::vector<std::string> invariants;
  for (const std::string& line : logged)
    if (line.find("Invariant failed") != std::string::npos) invariants.push_back(line);
  EXPECT_THAT(invariants, ElementsAre("Error: Invariant failed: OneFalse.", "Warning: Invariant failed: OneFalseWarns.",
                                      "Error: Invariant failed: HIDDEN:HiddenFalse.",
                                      "Error: Invariant failed: NotBoolean.", "Warning: Invariant failed: AllFalse."));
}

// Every attribute is computed before anything is tested: one that cannot be computed ends the
// save, and the cache file of the last good save stays.
TEST_F(CacheSave, AnAttributeThatCannotBeComputedEndsTheSave) {
  MakeWorkspace();
  EXPECT_EQ(OpenAndSave().first, "(no exception)");
  const std::string before = lu_test::ReadText(DataFolder() + "sales.lup.cache");
  // Overwrites the application with one whose expression cannot be parsed. The cache of the first
  // save is still in the data folder at this point.
  lu_test::WriteCacheApplication(Root() + "workspaces/alice/ws1/sales.lup", "sales",
                                 {{"Uninitialisable", "nosuchfunction(", itError}});
  const auto [error, logged] = OpenAndSave();
  EXPECT_THAT(error, HasSubstr("Data.Uninitialisable"));
  // Compared as a boolean, because a failing EXPECT_EQ would print both cache files in full.
  EXPECT_TRUE(lu_test::ReadText(DataFolder() + "sales.lup.cache") == before);
}

TEST_F(CacheSave, TheApplicationOpensFromTheSavedCache) {
  MakeWorkspace({{"Double", "{N} * 2"}});
  EXPECT_EQ(OpenAndSave().first, "(no exception)");
  // The temporary ".saving" file must be gone after a successful save.
  EXPECT_THAT(CacheFiles(), ElementsAre("sales.lup.cache"));
  std::unique_ptr<TApplication> reopened = Open({"app=sales", "o=org"}, ldLoadDataAndCache);
  EXPECT_EQ(reopened->AttrCacheSize, static_cast<int64_t>(fs::file_size(DataFolder() + "sales.lup.cache")));
  TTable* table = reopened->MultiDataSet().GetTableByName("Data");
  ASSERT_NE(table, nullptr);
  TAttributeExpression* doubled = ExpressionNamed(*table, "Double");
  ASSERT_NE(doubled, nullptr);
  ASSERT_NE(reopened->DataCache, nullptr);
  // The expression was computed by the save: its output is found in the file.
  EXPECT_THAT(reopened->DataCache->GetInitializationStates(doubled->UID()), testing::Not(IsEmpty()));
}

TEST_F(CacheSave, AConcurrentSaveLeavesTheOldCache) {
  MakeWorkspace();
  EXPECT_EQ(OpenAndSave().first, "(no exception)");
  const std::string before = lu_test::ReadText(DataFolder() + "sales.lup.cache");
  // Different data makes a finished save produce different bytes. Without it, the unchanged file
  // below would prove nothing.
  WriteData("A\tN\nw\t9\n");
  {
    // Another writer holds the temporary file.
    const TWriteCacheFileStream other(DataFolder() + "sales.lup");
    const auto [error, logged] = OpenAndSave();
    EXPECT_EQ(error, "Concurrent save operation detected.");
  }
  // The temporary file outlives the stream that made it. A leftover file therefore does not block
  // the next save; a writer that still holds it does.
  EXPECT_THAT(CacheFiles(), testing::UnorderedElementsAre("sales.lup.cache", "sales.lup.cache.saving"));
  EXPECT_TRUE(lu_test::ReadText(DataFolder() + "sales.lup.cache") == before);
  // The next save takes over what the failed one left.
  EXPECT_EQ(OpenAndSave().first, "(no exception)");
  EXPECT_THAT(CacheFiles(), ElementsAre("sales.lup.cache"));
  // The new row has reached the file, so the last save really wrote instead of leaving the old
  // cache.
  EXPECT_FALSE(lu_test::ReadText(DataFolder() + "sales.lup.cache") == before);
}

}  // namespace
}  // namespace DudizezAzevoz

/*
 * Checks how instance folders are created and listed, and how the names they are built from are
 * validated. CreateInstanceFolder turns organisation, run id and module into a folder with small
 * identity files, and ListInstances reads such folders back as entries. The tests follow that
 * path, then remove "runid.txt" to stand for a creation that stopped early, and finally pass
 * malformed names to the calls that make paths. For those refusals the whole temporary folder is
 * compared before and after, so a stray file or folder anywhere below it would show.
 */
#include "dataserver/UInstanceFolders.h"

#include "database/UInstances.h"
#include "dataserver/UDataServer.h"
#include "dataserver/URunRecords.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/dataserver/InstanceTesting.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

namespace fs = std::filesystem;
using lu_test::ErrorText;
using lu_test::ReadText;
using testing::ElementsAre;
using testing::MatchesRegex;

// Adds a snapshot of the temporary folder, so a test can show that a refused call left nothing
// behind.
class InstanceFolders : public lu_test::InstanceFolderTest {
 protected:
  // Every path below the temporary folder, relative to it.
  std::set<std::string> Tree() const {
    // Paths are recorded and contents are not, so comparing two snapshots finds things created,
    // removed or renamed.
    std::set<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator(At("")))
      paths.insert(fs::relative(entry.path(), At("")).string());
    return paths;
  }
};

TEST_F(InstanceFolders, CreationWritesTheIdentityFilesAndTheFolderCountsAsAnUnfinishedInstance) {
  // The "-" in the module becomes "%2D" in the folder name, while module.txt keeps the plain
  // "sales-eu". The module can thus be read back without decoding the name.
  const TCreatedInstance created = CreateInstanceFolder(EnvFolder(), "", "20261231-0", "sales-eu", "tag7");
  // The module is percent-encoded into the name, the suffix is random; the id is relative to
  // the organisation folder ("_org" for the empty code) and ends in "/".
  EXPECT_THAT(created.Id, MatchesRegex("20261231-0/sales%2Deu\\.[A-Za-z0-9]{6}/"));
  EXPECT_EQ(created.Folder, EnvFolder() + "_org/" + created.Id);
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(created.Folder)) files.push_back(entry.path().filename().string());
  // The folder listing has no fixed order, and ElementsAre compares position by position.
  std::sort(files.begin(), files.end());
  EXPECT_THAT(files, ElementsAre("envtagid.txt", "instance.marker", "module.txt", "orgcode.txt", "runid.txt"));
  EXPECT_EQ(ReadText(created.Folder + "instance.marker"), "");
  EXPECT_EQ(ReadText(created.Folder + "envtagid.txt"), "tag7");
  // The empty organisation code is stored under its folder name, and the listing below reports
  // "_org" as well.
  EXPECT_EQ(ReadText(created.Folder + "orgcode.txt"), "_org");
  EXPECT_EQ(ReadText(created.Folder + "module.txt"), "sales-eu");
  EXPECT_EQ(ReadText(created.Folder + "runid.txt"), "20261231-0");

  const std::vector<TInstanceEntry> listed = ListInstances(EnvFolder(), "", "sales-eu");
  // Must be an ASSERT: the lines below read listed[0], which would be out of range for an empty
  // list.
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].InstId, created.Id);
  EXPECT_EQ(listed[0].RunId, "20261231-0");
  EXPECT_EQ(listed[0].OrgCode, "_org");
  // No status has been written yet, so a new instance lists as "unknown" and without a warning.
  EXPECT_EQ(listed[0].Status, "unknown");
  EXPECT_FALSE(listed[0].HasWarning);

  // Two instances of one module in one run live side by side.
  const TCreatedInstance second = CreateInstanceFolder(EnvFolder(), "", "20261231-0", "sales-eu", "tag7");
  // Same organisation, run and module: the random suffix is what keeps the two ids apart.
  EXPECT_NE(second.Id, created.Id);
  EXPECT_EQ(ListInstances(EnvFolder(), "", "sales-eu").size(), 2u);
}

// "runid.txt" comes last: a folder whose creation stopped before it is no instance, so the
// clean-up never takes it for one.
TEST_F(InstanceFolders, AFolderWithoutItsRunIdIsNoInstanceAndTheCleanUpLeavesIt) {
  const TCreatedInstance created = CreateInstanceFolder(EnvFolder(), "north", "20261231-0", "sales", "tag1");
  // Leaves the folder as it would be if creation had stopped just before its last file.
  fs::remove(created.Folder + "runid.txt");
  MakeCore("\"KeepInstancesOk\": 0, \"KeepInstancesError\": 0");
  // The folder drops out of the listing although its other identity files are still there.
  EXPECT_TRUE(ListInstances(EnvFolder(), "north", "sales").empty());
  Server->DeleteOldInstances(EnvFolder(), "north", "sales");
  EXPECT_TRUE(fs::is_directory(created.Folder));
}

// Codes and ids become folder names: each is checked before any path is made of it.
TEST_F(InstanceFolders, HostileNamesAreRefusedBeforeAnyPathIsBuilt) {
  // Made before the snapshot, so that the environment folder itself does not count as a change.
  fs::create_directories(EnvFolder());
  const std::set<std::string> before = Tree();
  // Carries an organisation of "../.." into RunInstanceProcess through its parameters. The row
  // that uses it passes the well-formed id "r/a/", so the refusal comes from the organisation.
  lu::NamedCommandlineParams hostile(lu::CommandLineParams({"o=../.."}));
  // An organisation or run id must be a single path part: separators, "." or ".." for an
  // organisation, and an empty run id are refused. An instance id needs exactly two non-empty
  // parts, so "r/", "r//" and "r/a/b/" all fail.
  const struct {
    const char* name;
    // Stored as a function and run later in the loop, so that ErrorText can catch what it throws.
    std::function<void()> call;
    // Compared in full: organisation and run id errors repeat the refused name, while an instance
    // id gets a fixed message without it.
    std::string error;
  } cases[] = {
      {"organisation climbing up", [&] { CreateInstanceFolder(EnvFolder(), "../x", "r", "m", "t"); },
       "Invalid organization: ../x"},
      {"organisation of two parts", [&] { CreateInstanceFolder(EnvFolder(), "a/b", "r", "m", "t"); },
       "Invalid organization: a/b"},
      {"organisation of the parent", [&] { CreateInstanceFolder(EnvFolder(), "..", "r", "m", "t"); },
       "Invalid organization: .."},
      {"organisation of the folder itself", [&] { CreateInstanceFolder(EnvFolder(), ".", "r", "m", "t"); },
       "Invalid organization: ."},
      {"organisation with a backslash", [&] { CreateInstanceFolder(EnvFolder(), "a\\b", "r", "m", "t"); },
       "Invalid organization: a\\b"},
      {"organisation with a colon", [&] { CreateInstanceFolder(EnvFolder(), "c:x", "r", "m", "t"); },
       "Invalid organization: c:x"},
      {"listed organisation standing for the empty code", [&] { ListedOrganizationFolderName("_org"); },
       "Invalid organization: _org"},
      {"run id climbing up", [&] { CreateInstanceFolder(EnvFolder(), "north", "../../x", "m", "t"); },
       "Invalid run id: ../../x"},
      {"run id of the parent", [&] { CreateInstanceFolder(EnvFolder(), "north", "..", "m", "t"); },
       "Invalid run id: .."},
      {"empty run id", [&] { CreateInstanceFolder(EnvFolder(), "north", "", "m", "t"); }, "Invalid run id: "},
      {"run record climbing up", [&] { WriteRunRecord(*Core, "../../../x"); }, "Invalid run id: ../../../x"},
      {"instance id climbing up", [&] { CheckedInstanceId("../x/"); }, "Invalid instance dir"},
      {"instance id climbing inside", [&] { CheckedInstanceId("r/../x/"); }, "Invalid instance dir"},
      {"instance id of one part", [&] { CheckedInstanceId("r/"); }, "Invalid instance dir"},
      {"instance id of three parts", [&] { CheckedInstanceId("r/a/b/"); }, "Invalid instance dir"},
      {"absolute instance id", [&] { CheckedInstanceId("/r/a/"); }, "Invalid instance dir"},
      {"instance id with an empty part", [&] { CheckedInstanceId("r//"); }, "Invalid instance dir"},
      {"instance id with a backslash", [&] { CheckedInstanceId("r\\a\\"); }, "Invalid instance dir"},
      {"instance process climbing up",
       [&] {
         lu::NamedCommandlineParams params;
         Server->RunInstanceProcess("../../../../x/y/", "tag1", "b1", params);
       },
       "Invalid instance dir"},
      {"instance process of a hostile organisation", [&] { Server->RunInstanceProcess("r/a/", "tag1", "b1", hostile); },
       "Invalid organization: ../.."},
      {"clean-up of a hostile organisation", [&] { Server->DeleteOldInstances(EnvFolder(), "../..", "m"); },
       "Invalid organization: ../.."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ErrorText(c.call), c.error);
  }
  // Checked once after the loop, so a path created by any of the calls is found here, though not
  // which row made it.
  EXPECT_EQ(Tree(), before);
  hostile.TakeAll();
  // Well-formed names pass: the instance id gets its trailing "/".
  EXPECT_EQ(CheckedInstanceId("20261231-0/m.abcdef"), "20261231-0/m.abcdef/");
  // OrganizationFolderName takes "_org" as well as the empty code, and both give the same folder.
  // ListedOrganizationFolderName accepts just the empty code for it and refuses a literal "_org",
  // as the row above shows, so two listed organisations cannot end up sharing one folder.
  EXPECT_EQ(OrganizationFolderName("_org"), "_org");
  EXPECT_EQ(OrganizationFolderName(""), "_org");
  EXPECT_EQ(ListedOrganizationFolderName(""), "_org");
}

}  // namespace
}  // namespace DudizezAzevoz

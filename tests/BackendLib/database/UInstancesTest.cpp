/*
 * Builds small trees of instance folders on disk and checks how they are listed and how the active
 * instance of a module is chosen. An instance is a folder with text files for run id, module and
 * environment tag, plus marker files that give its state. Activation picks a successful instance
 * and records it in the organization's marked JSON file "index", which the tests read back. The
 * build version comes from a callback, so no repository is needed.
 */
#include "database/UInstances.h"

#include "fixtures/common/ErrorText.h"
#include "fixtures/common/TempFolder.h"
#include "storage/UJsonMarkedFile.h"
#include "uid/UUID.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::ErrorText;
using testing::HasSubstr;
using TStringMap = std::map<std::string, std::string>;

class Instances : public lu_test::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    // A fixed seed makes the generated UUIDs the same in every run.
    SetUUIDSeed(FixedUUIDSeed());
  }
  std::string Root() const { return At("instances"); }
  // An instance folder; status is a marker file ("ok.marker", "err.marker"), a version of
  // the marked file "status" ("fixed.status.marker"), or nothing.
  void MakeInstance(const std::string& org, const std::string& folder, const std::string& runId,
                    const std::string& module, const std::string& status, const std::string& envTagId = "tag1") {
    const std::string path = At("instances/" + org + "/" + folder);
    std::filesystem::create_directories(path);
    WriteFile(path + "/runid.txt", runId);
    WriteFile(path + "/module.txt", module);
    WriteFile(path + "/envtagid.txt", envTagId);
    if (!status.empty()) WriteFile(path + "/" + status, "");
  }
  std::string ReadBuildVersion(const std::string& path) {
    FReadPaths.push_back(path);
    return "build-" + path.substr(13, 4);
  }
  TStringMap Index(const std::string& org) const { return ReadJsonMarkedFile(At("instances/" + org), "index"); }
  std::string Activate(const std::string& org, const std::string& module) {
    return UpdateActiveInstance(Root(), org, module,
                                [this](const std::string& path) { return ReadBuildVersion(path); });
  }

  std::vector<std::string> FReadPaths;
};

TEST_F(Instances, ListsEveryInstanceFolderWithItsFiles) {
  // With an empty folder name the organization's folder is itself the instance, listed with the id
  // "./".
  MakeInstance("_org", "", "20240101-g0", "Sales", "ok.marker");
  MakeInstance("acme", "2024/01/run1", "20240102-g1", "Sales", "err.marker");
  WriteFile(At("instances/acme/2024/01/run1/warn.marker"), "");
  MakeInstance("acme", "2024/01/run2", "20240102-g2", "Purchase", "");
  MakeInstance("acme", "b", "20240103-g0", "Sales", "fixed.status.marker");
  WriteFile(At("instances/acme/b/ok.marker"), "");

  const std::vector<TInstanceInfo> all = ListInstances(Root(), "*", "*");
  // The checks below index the list by position, so a wrong count has to end the test here.
  ASSERT_EQ(all.size(), 4u);
  const auto describe = [](const TInstanceInfo& i) {
    return i.OrgCode + "|" + i.InstId + "|" + i.RunId + "|" + i.Module + "|" + i.Status + "|" +
           (i.HasWarning ? "warn" : "");
  };
  EXPECT_EQ(describe(all[0]), "_org|./|20240101-g0|Sales|ok|");
  EXPECT_EQ(describe(all[1]), "acme|2024/01/run1/|20240102-g1|Sales|error|warn");
  EXPECT_EQ(describe(all[2]), "acme|2024/01/run2/|20240102-g2|Purchase|unknown|");
  // A status marker state wins over the marker files.
  EXPECT_EQ(describe(all[3]), "acme|b/|20240103-g0|Sales|fixed|");
  // Listing only reads: no marker family is started in a folder without one.
  EXPECT_FALSE(std::filesystem::exists(At("instances/acme/2024/01/run2/create.status.marker")));

  EXPECT_EQ(ListInstances(Root(), "acme", "Sales").size(), 2u);
  // Module names are compared with case.
  EXPECT_TRUE(ListInstances(Root(), "acme", "sales").empty());
  // An empty organization code is no wildcard: it finds one instance, while "*" found four. The
  // trailing slash on the root makes no difference.
  EXPECT_EQ(ListInstances(Root() + "/", "", "*").size(), 1u);
  EXPECT_TRUE(ListInstances(Root(), "nobody", "*").empty());

  // A missing file of an instance fails the listing with the stream's open error, not as an empty text.
  std::filesystem::remove(At("instances/acme/b/module.txt"));
  EXPECT_EQ(ErrorText([&] { ListInstances(Root(), "acme", "*"); }),
            "Failed to open file: " + At("instances/acme/b/module.txt"));
}

// Run ids are ordered by the number after 'g': as plain text "20240101-g9" would beat
// "20240101-g10". The higher g11 and g12 drop out because they failed or have no state, and g20
// belongs to another module.
TEST_F(Instances, ActiveInstanceIsTheSuccessfulOneWithTheHighestRunId) {
  MakeInstance("acme", "g9", "20240101-g9", "Sales", "ok.marker", "tag9");
  // The state "fixed" counts as success, just like ok.marker.
  MakeInstance("acme", "g10", "20240101-g10", "Sales", "fixed.status.marker", "tg10");
  MakeInstance("acme", "g11", "20240101-g11", "Sales", "err.marker");
  MakeInstance("acme", "g12", "20240101-g12", "Sales", "");
  MakeInstance("acme", "p", "20240101-g20", "Purchase", "ok.marker");
  std::filesystem::create_directories(At("instances/acme"));
  // An unrelated member shows that activation changes just the two entries of its module and keeps
  // the rest.
  UpdateJsonMarkedFile(At("instances/acme"), "index", [](TStringMap& index) { index["other"] = "kept"; });

  EXPECT_EQ(Activate("acme", "Sales"), "g10/");
  EXPECT_EQ(FReadPaths.back(), "lu-git://tag/tg10/.lu/buildver.txt");
  EXPECT_EQ(Index("acme"),
            (TStringMap{{"build-module-Sales", "build-tg10"}, {"instance-Sales", "g10/"}, {"other", "kept"}}));

  // Once no successful instance is left, both members of the module go.
  std::filesystem::rename(At("instances/acme/g10/fixed.status.marker"), At("instances/acme/g10/error.status.marker"));
  // Without this, g9 would still be successful and would become the active instance.
  std::filesystem::remove(At("instances/acme/g9/ok.marker"));
  EXPECT_EQ(Activate("acme", "Sales"), "");
  EXPECT_EQ(Index("acme"), (TStringMap{{"other", "kept"}}));
}

// The tag file is read before the index is touched, so a failure there leaves no half-updated
// entry.
TEST_F(Instances, UpdateFailsWithoutWriting) {
  MakeInstance("acme", "a", "20240101-g1", "Sales", "ok.marker");
  std::filesystem::remove(At("instances/acme/a/envtagid.txt"));
  EXPECT_EQ(ErrorText([&] { Activate("acme", "Sales"); }), "Failed to open file: " + At("instances/acme/a/envtagid.txt"));
  EXPECT_TRUE(Index("acme").empty());
  // Listing accepts "*", but an update needs one organization and one module; a wildcard in either
  // place breaks an assertion.
  for (const auto& [org, module] : {std::pair{"*", "Sales"}, {"acme", "*"}}) {
    EXPECT_THAT(lu_test::AssertionLine([&] { Activate(org, module); }), HasSubstr("Assertion failed")) << org << module;
  }
}

}  // namespace
}  // namespace DudizezAzevoz

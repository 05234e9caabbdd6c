/*
 * Tests the cleanup that removes builds nobody refers to any more. Each test lays out builds, then
 * names some of them in the places the cleanup reads: tags and branches of the shared git
 * repository, workspaces, instance folders and the files that start the active programs. It then
 * runs the task and compares the folders that are left and the messages logged. The references are
 * collected before anything is deleted, so an error while collecting them leaves the builds as
 * they were.
 */
#include "dataserver/UBuildDeletion.h"

#include "fixtures/common/ErrorText.h"
#include "fixtures/core/ReleaseRepository.h"
#include "fixtures/dataserver/InstalledBuildsTesting.h"
#include "log/ULogging.h"
#include "osapi/OSFileLock.h"
#include "storage/UJsonMarkedFile.h"

#include <QProcess>
#include <git2/oid.h>
#include <git2/refs.h>
#include <git2/repository.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

namespace fs = std::filesystem;
using lu_test::ErrorText;
using lu_test::WriteText;

class BuildDeletion : public lu_test::InstalledBuildsTest {
 protected:
  void SetUp() override {
    InstalledBuildsTest::SetUp();
    FCore = SuperAdminCore();
    // The tests compare the whole list of messages, so those of the setup have to go first.
    TakeCollectedLogMessages();
  }
  // The folders left in "builds/".
  std::set<std::string> Left() const {
    std::set<std::string> names;
    // Files are skipped because "lumora.bat" and "web.config" lie in the same folder.
    for (const auto& entry : fs::directory_iterator(Builds()))
      if (entry.is_directory()) names.insert(entry.path().filename().string());
    return names;
  }
  // A reference of the shared repository to the object (40 hexadecimal digits).
  void Reference(const std::string& name, const std::string& id) const {
    git_repository* repository = nullptr;
    ASSERT_EQ(git_repository_open_bare(&repository, (Root() + "repo.git/").c_str()), 0);
    git_oid oid;
    ASSERT_EQ(git_oid_fromstr(&oid, id.c_str()), 0);
    git_reference* reference = nullptr;
    // The 1 is libgit2's force flag: a reference of that name that already exists is overwritten
    // instead of giving an error.
    EXPECT_EQ(git_reference_create(&reference, repository, name.c_str(), &oid, 1, "test"), 0) << name;
    git_reference_free(reference);
    git_repository_free(repository);
  }
  void RemoveReference(const std::string& name) const {
    git_repository* repository = nullptr;
    ASSERT_EQ(git_repository_open_bare(&repository, (Root() + "repo.git/").c_str()), 0);
    git_reference* reference = nullptr;
    ASSERT_EQ(git_reference_lookup(&reference, repository, name.c_str()), 0) << name;
    // Deleting takes the reference out of the repository but does not free the handle, so
    // git_reference_free is still needed.
    EXPECT_EQ(git_reference_delete(reference), 0) << name;
    git_reference_free(reference);
    git_repository_free(repository);
  }
  // A release whose application names the build, under the tag reference "refs/tags/" + tag alone
  // (none when empty).
  std::string ReleaseNaming(const std::string& build, const std::string& tag) const {
    // Release() puts the release under a "luenv/" tag, which would keep the build by itself. That
    // tag is removed so that the given one, or the bare id, is all that leads to the release.
    const std::string id = Release("env-" + build, {{".lu/buildver.txt", build}, {"apps.lup", ""}});
    RemoveReference("refs/tags/luenv/env-" + build);
    if (!tag.empty()) Reference("refs/tags/" + tag, id);
    return id;
  }
  // A workspace whose working copy names one build and whose branch head names another.
  void WorkspaceNaming(const std::string& name, const std::string& workingCopy, const std::string& head) const {
    WriteText(Root() + "workspaces/" + name + "/.lu/buildver.txt", workingCopy);
    // The name gets a branch of its own, since a workspace without one makes the whole task fail.
    Reference("refs/heads/" + name, lu_test::WriteCommit(Root(), {{".lu/buildver.txt", head}}));
  }
  std::string Delete() const { return HandleTaskDeleteBuilds(FCore.get()).Text(); }

  std::unique_ptr<TCore> FCore;
};

// Each "b-" build is named in one way at most, so a lost or added rule shows up as one name too
// few or too many.
TEST_F(BuildDeletion, EveryBuildThatNothingNamesIsRemoved) {
  for (const char* build : {"b-local", "b-template", "b-env", "b-instance", "b-moved", "b-workspace", "b-branch",
                            "b-line", "b-active", "b-dispatcher", "b-web", "b-index", "b-prefix", "b-unused", "temp",
                            "Temp", "_old"})
    MakeBuild(build, std::string("lu~") + build);
  // A folder without any build in it is removed as well.
  fs::create_directories(Builds() + "no-build");
  ReleaseNaming("b-local", "lulocal/r1");
  ReleaseNaming("b-template", "lulocal-template/t1");
  ReleaseNaming("b-env", "luenv/prod");
  // Not a release or environment tag: its build stays only when something else names it.
  ReleaseNaming("b-moved", "other/r1");
  // No tag leads to this release; the id in the instance's "envtagid.txt" is its sole link.
  const std::string instanceTag = ReleaseNaming("b-instance", "");
  WriteText(Root() + "datax/_instances/prod/org1/i1/envtagid.txt", instanceTag);
  WriteText(Root() + "datax/_instances/prod/org1/i2/envtagid.txt", "0000000000000000000000000000000000000000");
  // Working copy and branch head count separately, so this one workspace keeps two builds.
  WorkspaceNaming("alice/ws1", "b-workspace", "b-branch");
  // The whole content counts: a line end names another build.
  WorkspaceNaming("alice/ws2", "b-line\n", "b-line\r\n");
  CreateInitialJsonMarker(Builds(), "active");
  ASSERT_TRUE(MoveJsonMarker(Builds(), "active", "b-active", ""));
  // The build's name is taken out of the path: "./b-dispatcher/bin/Lumora" keeps "b-dispatcher".
  WriteText(Builds() + "lumora.bat", "./b-dispatcher/bin/Lumora");
  WriteText(Builds() + "web.config", "./b-web/nodejs/");
  // Keys starting with "build-module-" name a build. "buildmodule-hr" lacks the first hyphen, so
  // "b-prefix" is not kept.
  WriteText(Root() + "datax/_instances/prod/org1/3.index.json",
            R"({"instance-sales": "i1/", "build-module-sales": "b-index", "buildmodule-hr": "b-prefix"})");
  // Cut off in the middle of the JSON: such an index neither stops the task nor logs anything.
  WriteText(Root() + "datax/_instances/prod/org2/4.index.json", R"({"build-module-sales": )");

  EXPECT_EQ(Delete(), R"({"success":true})");
  // "temp" stays although nothing names it, because uploads keep their locks there. The match is
  // exact, so "Temp" goes.
  EXPECT_EQ(Left(), (std::set<std::string>{"b-local", "b-template", "b-env", "b-instance", "b-workspace", "b-branch",
                                           "b-active", "b-dispatcher", "b-web", "b-index", "temp"}));
  EXPECT_EQ(TakeCollectedLogMessages(), std::vector<std::string>{});
}

TEST_F(BuildDeletion, ABuildThatARunningProgramHoldsIsKept) {
  MakeBuild("held-here", "lu~h1");
  MakeBuild("held-by-child", "lu~h2");
  MakeBuild("unused", "lu~u");
  // A shared lock on the build's "version.txt" is what marks it as in use; here the test's own
  // process holds one.
  const std::unique_ptr<OSApi::TFileUseLock> here = OSApi::TFileUseLock::AcquireShared(Builds() + "held-here/version.txt");
  ASSERT_NE(here, nullptr);
  QProcess child;
  // The child prints "locked" once it has the lock, and the wait below is for that line. Without
  // it the deletion could run before the lock is taken.
  child.start("/usr/bin/flock", {"-s", QString::fromStdString(Builds() + "held-by-child/version.txt"), "-c",
                                 "echo locked; exec sleep 60"});
  ASSERT_TRUE(child.waitForReadyRead(30000));
  // Builds that are in use do not make the task fail; they are reported just as warnings.
  EXPECT_EQ(Delete(), R"({"success":true})");
  child.kill();
  child.waitForFinished();
  EXPECT_EQ(Left(), (std::set<std::string>{"held-here", "held-by-child"}));
  // The order of a directory listing is not fixed, so the messages are compared in any order.
  EXPECT_THAT(TakeCollectedLogMessages(),
              testing::UnorderedElementsAre(
                  "Warning: Failed to delete: held-by-child. This build might still be in use.",
                  "Warning: Failed to delete: held-here. This build might still be in use."));
}

TEST_F(BuildDeletion, AWorkspaceWithoutItsBranchDeletesNothing) {
  MakeBuild("unused", "lu~u");
  // Names "unused2", so no reference protects "unused". It survives because the missing branch
  // throws before the first deletion.
  WriteText(Root() + "workspaces/alice/ws1/.lu/buildver.txt", "unused2");
  EXPECT_EQ(ErrorText([&] { Delete(); }), "No local reference for workspace.");
  EXPECT_EQ(Left(), std::set<std::string>{"unused"});
}

}  // namespace
}  // namespace DudizezAzevoz

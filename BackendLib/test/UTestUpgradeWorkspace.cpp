// An app started from the first of two imported releases takes a conflicting application file and
// commits it: the commit finds the change and the build the release carries, and logs nothing.
#include "UAssert.h"
#include "UFileStreams.h"
#include "UStreams.h"
#include "core/UCore.h"
#include "superadmin/USuperAdmin.h"
#include "superadmin/UWorkspaceCreation.h"
#include "test/UTest.h"
#include "test/UTestFramework.h"
#include "test/UTestGitReleases.h"

#include <string>

namespace DudizezAzevoz::UTestUpgradeWorkspace {

// Runs one upgrade scenario against a local remote: two releases are imported, an app is created
// from the first, its application file is overwritten in the workspace and the result is
// committed. Each step needs the one before it, as the release names come from the imports and the
// folder from the created app.
void RunTests(TTestRunner& runner);

namespace {

using namespace GitTestData;

class MyTester : public TTesterDatabase {
 public:
  void TestUpgradeWorkspace() {
    StartTest("TestLogging");
    StartSubTest("Setup");
    SetupLocalRemote();
    TSuperAdmin admin(FCore.get());

    const std::string release1 = BaseRelease;
    TStringStream base(ReadResource(BaseReleaseArchive));
    ImportRelease(admin, base);
    const std::string release2 = NewRelease;
    TStringStream next(ReadResource(NewReleaseArchive));
    ImportRelease(admin, next);

    TStringMap releases = admin.LocalReleaseNames();
    // Checked before the lookup by release1 below, since operator[] on a standard-style map would
    // quietly add an empty entry for a missing name.
    LU_ASSERT_MSG(releases.contains(release1), "This release should exist in the release map");
    LU_ASSERT_MSG(releases.contains(release2), "This release should exist in the release map");

    const std::string workspace = WorkspaceUserFolder(*FCore) + "/testApp";
    admin.CreateAppWithRelease("testApp", Remote, releases[release1]);
    Check(admin.GetBaseApplicationRelease(workspace).has_value(), "");

    const std::string folder = FCore->GetWorkspaceDirectory(workspace, 1);
    {
      // The block closes the file stream before the commit, so the new content is fully written
      // when the workspace is read.
      TStringStream conflicting(ReadResource(ConflictingVersion));
      // The name is appended without a separator, so the folder must already end in one.
      TFileStream file(folder + "Application.lup", fmWrite);
      file.CopyFrom(conflicting);
    }
    admin.CommitWorkspace(workspace, "Commit message");
  }
};

}  // namespace

void RunTests(TTestRunner& runner) {
  TestHelper<MyTester> helper(runner);
  helper({&MyTester::TestUpgradeWorkspace});
}

}  // namespace DudizezAzevoz::UTestUpgradeWorkspace

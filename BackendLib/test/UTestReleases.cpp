// The clean-up of local releases removes a release nothing uses and keeps one that an open
// workspace names as its base app, also once that app was closed and opened again from its branch.
#include "UStreams.h"
#include "core/UCore.h"
#include "superadmin/USuperAdmin.h"
#include "superadmin/UWorkspaceCreation.h"
#include "test/UTest.h"
#include "test/UTestFramework.h"
#include "test/UTestGitReleases.h"

#include <string>

namespace DudizezAzevoz::UTestReleases {

void RunTests(TTestRunner& runner);

namespace {

using namespace GitTestData;

class MyTester : public TTesterDatabase {
 public:
  void TestReleases() {
    StartTest("TestLogging");
    StartSubTest("Setup");
    SetupLocalRemote();
    TSuperAdmin admin(FCore.get());
    const auto present = [&] {
      Check(admin.LocalReleaseNames().contains(BaseRelease), "This release should exist in the release map");
    };
    const auto absent = [&] {
      Check(!admin.LocalReleaseNames().contains(BaseRelease), "This release shouldn't exist in the release map");
    };
    TStringStream archive(ReadResource(BaseReleaseArchive));
    ImportRelease(admin, archive);
    present();

    StartSubTest("Keep release when used as base app");
    admin.DeleteUnusedLocalReleases();
    absent();
    ImportRelease(admin, archive);
    present();
    admin.CreateAppWithRelease("TestApp1", Remote, admin.LocalReleaseNames().at(BaseRelease));
    admin.DeleteUnusedLocalReleases();
    present();

    StartSubTest("Remove release after closing app");
    admin.CloseWorkspace(WorkspaceUserFolder(*FCore) + "/TestApp1");
    admin.DeleteUnusedLocalReleases();
    absent();
    admin.OpenApp(Remote, "TestApp1");
    ImportRelease(admin, archive);
    present();

    StartSubTest("Keep release when used as base app after opening app again");
    admin.DeleteUnusedLocalReleases();
    present();
  }
};

}  // namespace

void RunTests(TTestRunner& runner) {
  TestHelper<MyTester> helper(runner);
  helper({&MyTester::TestReleases});
}

}  // namespace DudizezAzevoz::UTestReleases

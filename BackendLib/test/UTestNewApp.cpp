// Apps made with and without a release: their branch on the remote, their workspace, base app and
// application file; closing, opening one branch twice, and the names that creation refuses.
#include "UAssert.h"
#include "UStreams.h"
#include "SysUtils.h"
#include "core/UCore.h"
#include "storage/UFindFiles.h"
#include "superadmin/USuperAdmin.h"
#include "superadmin/UWorkspaceCreation.h"
#include "test/UTest.h"
#include "test/UTestFramework.h"
#include "test/UTestGitReleases.h"

#include <algorithm>
#include <string>
#include <vector>

namespace DudizezAzevoz::UTestNewApp {

// Runs the life of an app against a local remote: import a release, create one app with it and one
// without, close and reopen the second, then try names that must be refused. The sub-tests build
// on each other and cannot be reordered: the duplicate name is refused because the first app was
// created earlier, and reopening needs the branch that creation left on the remote. Results are
// checked on both sides, as branches on the remote and as workspaces of the user.
void RunTests(TTestRunner& runner);

namespace {

using namespace GitTestData;

bool Holds(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

class MyTester : public TTesterDatabase {
 public:
  void TestNewApp() {
    StartTest("TestLogging");
    StartSubTest("Setup");
    SetupLocalRemote();
    TSuperAdmin admin(FCore.get());
    const std::string release = BaseRelease;
    TStringStream archive(ReadResource(BaseReleaseArchive));
    // The import has to come before the release names are read, since the map is filled once and
    // reused for the whole test.
    ImportRelease(admin, archive);
    TStringMap releases = admin.LocalReleaseNames();
    // Guards the later subscripts: for a missing name, releases[release] would quietly insert an
    // empty value and pass that on as the release.
    LU_ASSERT_MSG(releases.contains(release), "This release should exist in the release map");

    // Workspaces are named by the user's folder, "/" and the app name.
    const std::string user = WorkspaceUserFolder(*FCore) + "/";
    const std::string firstApp = "TestApp1";
    // Lists the remote afresh on each call, so a branch created in between is seen. The names are
    // compared without the "refs/heads/" prefix.
    const auto branches = [&](const TStringMap& settings) {
      return admin.ListRemoteReferences(settings, "refs/heads/");
    };

    StartSubTest("New app with release");
    admin.CreateAppWithRelease(firstApp, Remote, releases[release]);
    const TStringMap settings = admin.GetRemoteSettings(Remote);
    Check(Holds(branches(settings), firstApp), "A branch with this name should exist");
    // The pair holds the release's name and its value from the release map, so both are compared
    // with what the app was created from.
    const auto baseApp = admin.GetBaseApplicationRelease(user + firstApp);
    Check(baseApp.has_value(), "");
    CheckEqualText(baseApp->first, release, "");
    CheckEqualText(baseApp->second, releases[release], "");
    const std::string withRelease = FCore->GetWorkspaceDirectory(user + firstApp, 0);
    Check(Holds(admin.ListUserWorkspaces(), user + firstApp), "A workspace with this name should exist");
    Check(FileExists(withRelease + "Application.lup"), "App in release should be added to the workspace");

    StartSubTest("New app without release");
    // "lu-dummy:" takes the place of a release here. The app still gets its branch and workspace,
    // but no base application and no .lup file.
    admin.CreateAppWithRelease("TestApp2", Remote, "lu-dummy:");
    Check(Holds(branches(settings), "TestApp2"), "A branch with this name should exist");
    Check(!admin.GetBaseApplicationRelease(user + "TestApp2").has_value(), "");
    const std::string withoutRelease = FCore->GetWorkspaceDirectory(user + "TestApp2", 0);
    Check(Holds(admin.ListUserWorkspaces(), user + "TestApp2"), "A workspace with this name should exist");
    for (const std::string& file : FindFiles(withoutRelease, TFindKind::Files, true))
      Check(!file.ends_with(".lup"), "");

    StartSubTest("Close app");
    // Closing removes only the workspace. The branch stays on the remote, which is why the next
    // sub-test can open the same app again.
    admin.CloseWorkspace(user + "TestApp2");
    Check(!Holds(admin.ListUserWorkspaces(), user + "TestApp2"), "The workspace with this name should be removed");

    StartSubTest("Open same app twice");
    admin.OpenApp(Remote, "TestApp2");
    Check(Holds(admin.ListUserWorkspaces(), user + "TestApp2"), "A workspace with this name should exist");
    // The first workspace is still open, so the second one for the same branch gets the suffix
    // "-1" instead of replacing it.
    admin.OpenApp(Remote, "TestApp2");
    Check(Holds(admin.ListUserWorkspaces(), user + "TestApp2-1"), "A workspace with this name should exist");

    const auto createFirstApp = [&] { admin.CreateAppWithRelease(firstApp, Remote, releases[release]); };
    const auto createUnderscored = [&] { admin.CreateAppWithRelease("_testName", Remote, releases[release]); };
    const auto createWithColon = [&] { admin.CreateAppWithRelease("testName:", Remote, releases[release]); };

    StartSubTest("New app for already existing branch");
    // TestApp1 has had its branch since the first sub-test, so creating it again must fail with
    // this text.
    ExpectFailure("An app with this name already exists in the repository. Please choose another name",
                  createFirstApp, "");

    StartSubTest("Wrong name for app");
    const std::string nameRule =
        "App names must start with an alphanumeric character, and can contain hyphens (-), underscores (_), and "
        "full stops (.)";
    // The two names break different parts of the rule: "_testName" starts with an underscore,
    // which is allowed only later in a name, and "testName:" contains a colon, which is not
    // allowed anywhere.
    ExpectFailure(nameRule, createUnderscored, "");
    ExpectFailure(nameRule, createWithColon, "");
  }
};

}  // namespace

void RunTests(TTestRunner& runner) {
  TestHelper<MyTester> helper(runner);
  helper({&MyTester::TestNewApp});
}

}  // namespace DudizezAzevoz::UTestNewApp

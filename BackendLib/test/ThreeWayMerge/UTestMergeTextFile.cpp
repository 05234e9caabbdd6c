// The update of a git workspace merges a plain text file line by line: a change left in the
// working folder against a different upstream change of the same line gives the conflict markers
// "Mine" and "Theirs" in the file and one warning.
#include "UFileStreams.h"
#include "UStreams.h"
#include "core/UCore.h"
#include "core/UCoreGit.h"
#include "log/ULogging.h"
#include "service/UGit.h"
#include "superadmin/USuperAdmin.h"
#include "superadmin/UWorkspaceCreation.h"
#include "test/UTest.h"
#include "test/UTestFramework.h"
#include "text/UStringRoutines.h"

#include <string>

namespace DudizezAzevoz::UTestMergeTextFile {

void RunTests(TTestRunner& runner);

namespace {

const std::string Remote = "lulocal:upstream.git";

// The whole content of the file, without a line end.
void WriteFileText(const std::string& path, const std::string& text) {
  TFileStream file(path, fmCreate);
  file.WriteBuffer(text.data(), text.size());
}

class MyTester : public TTesterDatabase {
 public:
  void TestLogging() {
    StartTest("TestLogging");
    StartSubTest("Setup");
    SetupLocalRemote();
    // The commit, revert and update of a workspace belong to the console, not to its base.
    TSuperAdmin admin(FCore.get());

    StartSubTest("New app without release");
    admin.CreateAppWithRelease("TestApp2", Remote, "lu-dummy:");
    const std::string workspace = WorkspaceUserFolder(*FCore) + "/TestApp2";
    const std::string file = GetWorkspaceDirectory(FCore->CoreGit(), workspace, 0) + "file.txt";
    WriteFileText(file, "init");
    admin.CommitWorkspace(workspace, "Add file");

    GitRepository repository;
    OpenWorkspaceRepository(FCore->CoreGit(), repository, workspace, 0);
    std::string added;
    {
      const GitCommit commit = admin.ResolveCommitSpec(repository, "HEAD:" + workspace);
      added = BytesToHex(commit.oid_bytes().data(), commit.oid_bytes().size());
    }

    // The remote keeps "change file" while the branch goes back to "Add file" under a local change.
    WriteFileText(file, "Change1");
    admin.CommitWorkspace(workspace, "change file");
    admin.RevertWorkspaceTo(workspace, added);
    WriteFileText(file, "Change2");
    admin.UpdateWorkspace(workspace);

    CheckContainerEqual(TakeCollectedLogMessages(), {"Warning: There are unresolved conflicts in file.txt."});
    TFileStream merged(file, fmOpenRead);
    CheckEqualText(StreamToString(merged), "<<<<<<< Mine\nChange2\n=======\nChange1\n>>>>>>> Theirs\n", "");
  }
};

}  // namespace

void RunTests(TTestRunner& runner) {
  TestHelper<MyTester> helper(runner);
  helper({&MyTester::TestLogging});
}

}  // namespace DudizezAzevoz::UTestMergeTextFile

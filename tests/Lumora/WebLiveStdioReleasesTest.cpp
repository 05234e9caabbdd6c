// The local releases of the super administrator's console through the program's pipe: a release
// downloaded as a streamed archive that unzip accepts, and the clean-up that keeps the release a
// workspace was made from.

#include "fixtures/program/WebLiveStdioFixture.h"

#include "fixtures/core/GitRemotes.h"
#include "fixtures/core/LocalReleases.h"
#include "fixtures/core/ReleaseRepository.h"
#include "service/UProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace lu_test;
namespace fs = std::filesystem;

// Reads the release references straight from the repository, so that the effect of a clean-up is
// checked independently of the server's replies.
class WebLiveStdioReleases : public WebLiveStdioDesigner {
 protected:
  std::string LocalReferences() const {
    // The single quotes keep the shell from interpreting the parentheses in the format.
    const std::string command =
        "git --git-dir='" + (Root / "repo.git").string() + "' for-each-ref --format='%(refname)' refs/tags/lulocal/";
    FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    // A line longer than the buffer arrives in several pieces, and appending them restores it
    // unchanged.
    char buffer[256];
    while (pipe && fgets(buffer, sizeof buffer, pipe)) output += buffer;
    if (pipe) pclose(pipe);
    return output;
  }
};

TEST_F(WebLiveStdioReleases, ASuperAdministratorDownloadsAReleaseAndDeletesTheUnusedOnes) {
  const std::string root = Root.string() + "/";
  // The content covers a file in a subfolder and one of 200000 bytes, so the archive holds more
  // than a few tiny entries.
  const TLocalRelease kept =
      WriteLocalRelease(root, {{"apps/a.txt", "a"}, {"b.json", "{}"}, {"big.txt", std::string(200000, 'x')}},
                        "feature_x", "1");
  const TLocalRelease unused = WriteLocalRelease(root, {{"c.txt", "c"}}, "main", "2");
  fs::create_directories(Root / "workspaces" / "alice" / "ws1" / ".lu");
  // This file makes the release count as used. The text splits at slashes and the colon into four
  // parts: feature_x, 1, lulocal and the id. The second release is named by no workspace.
  std::ofstream(Root / "workspaces" / "alice" / "ws1" / ".lu" / "baseapp.txt") << "feature_x/1:lulocal/" + kept.Id;

  auto client = Start();
  const std::string page = "&type=superadmin&subtype=localApplicationReleases&";
  LogIn(*client);

  const ReplyFrame download = client->Request(page + "task=downloadApplicationRelease&tagid=" +
                                              Escaped("lulocal/" + kept.Id) + "&");
  CheckFrame(download, "the download", "application/octet-stream", "");
  const fs::path archive = Root / "release.zip";
  std::ofstream(archive, std::ios::binary) << download.body;
  // With -t, unzip reads every entry and checks its checksum without extracting anything; exit
  // code 0 means the whole archive was accepted.
  const DudizezAzevoz::TProcessResult test = DudizezAzevoz::RunProcess("/usr/bin/unzip", {}, {"-t", archive.string()});
  EXPECT_EQ(test.FExitCode, 0) << test.FStdOut << test.FStdErr;
  // The archive also carries the metadata of the release's tag, not just its files.
  EXPECT_NE(test.FStdOut.find(".git/lu/tag-metadata.txt"), std::string::npos) << test.FStdOut;

  // The clean-up comes last because it changes the repository; the steps before it are refused or
  // only ask. Task names are case-sensitive: "Delete" is unknown, "delete" cleans up.
  const TExchange steps[] = {
      {"a tag id without its prefix", page + "task=downloadApplicationRelease&tagid=" + kept.Id + "&",
       R"({"error":"Invalid tagid: )" + kept.Id + R"(\n"})", ""},
      {"an unknown task", page + "task=Delete&", R"({"error":"Unknown localApplicationReleases task: Delete\n"})", ""},
      {"the upload's question, which no release answers", page + "task=uploadApplicationRelease&overwrite=check&",
       R"({"data":{"exists":[]}})", ""},
      {"the clean-up", page + "task=delete&", R"({"data":{"success":true}})", ""},
  };
  for (const TExchange& step : steps) Exchange(*client, step);
  EndSession(*client);
  // Exactly one line is left, so the unused release is gone and the one named in the workspace's
  // file is still there.
  EXPECT_EQ(LocalReferences(), "refs/tags/lulocal/" + kept.Id + "\n");
  (void)unused;
}

// A base-application file of a branch with a slash does not split into four parts: the clean-up stops
// with the broken rule before it deletes anything.
TEST_F(WebLiveStdioReleases, ACleanUpThatMeetsABaseAppOfFivePartsDeletesNothing) {
  const std::string root = Root.string() + "/";
  const TLocalRelease kept = WriteLocalRelease(root, {{"a.txt", "a"}}, "feature/x", "1.0");
  WriteLocalRelease(root, {{"c.txt", "c"}}, "main", "2");
  fs::create_directories(Root / "workspaces" / "alice" / "ws1" / ".lu");
  // Splits into five parts, feature, x, 1.0, lulocal and the id, because the slash of the branch
  // name counts as a separator too.
  std::ofstream(Root / "workspaces" / "alice" / "ws1" / ".lu" / "baseapp.txt") << "feature/x/1.0:lulocal/" + kept.Id;
  const std::string before = LocalReferences();
  auto client = Start();
  LogIn(*client);
  const ReplyFrame reply = client->Request("&type=superadmin&subtype=localApplicationReleases&task=delete&");
  EXPECT_NE(reply.body.find("Base app should consist of name and reference to release"), std::string::npos)
      << reply.body;
  // Searching backwards from position 0 can match only at the start, so this tests the beginning
  // of the reply.
  EXPECT_EQ(reply.body.rfind(R"({"error":")", 0), 0u) << reply.body;
  EndSession(*client);
  EXPECT_EQ(LocalReferences(), before);
  // Guards the comparison above: two empty lists would be equal as well, so both releases must
  // really have been there.
  EXPECT_EQ(std::count(before.begin(), before.end(), '\n'), 2);
}

// Linking an environment whose reference names no release's tag: the settings save fails with the
// git error and the file stays as it was.
TEST_F(WebLiveStdioReleases, LinkingAnEnvironmentWithoutAReadableReleaseFailsTheSave) {
  const std::string root = Root.string() + "/";
  const std::string old = R"({"DefaultEnvironment": "_legacy"})";
  // The same text is written to the file, sent as the old content and compared at the end.
  std::ofstream(Root / "databases" / "ServerSettings.json") << old;
  WriteRelease(root, "solo", {{"s.txt", "s"}});
  const std::string commit = WriteCommit(root, {{"c.txt", "c"}});
  // Points the environment's reference directly at a commit instead of a tag object, so there is
  // no release tag to read behind it.
  Git({"--git-dir", root + "repo.git", "update-ref", "refs/tags/luenv/notag", commit});
  auto client = Start();
  LogIn(*client);
  const std::string linked = R"({"DefaultEnvironment": "_legacy", "LinkedEnvironments": {"notag": "solo"}})";
  const ReplyFrame reply = client->Request("&type=superadmin&subtype=editfile&task=set&file=ServerSettings.json&old=" +
                                           Escaped(old) + "&new=" + Escaped(linked) + "&");
  // Fixes only the beginning of the error and leaves git's own wording open.
  EXPECT_EQ(reply.body.rfind(R"({"error":"Error: Git: )", 0), 0u) << reply.body;
  EndSession(*client);
  EXPECT_EQ(FileText(Root / "databases" / "ServerSettings.json"), old);
}

}  // namespace

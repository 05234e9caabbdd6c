// Releases through the program's pipe: a super administrator releases a workspace to a file://
// remote, lists the local releases, the remote's branches and release tags and the workspace's base
// release; a server with a fresh shared repository imports the release from the remote, another one
// from the downloaded archive, and the command line imports the archive too, all giving one id.

#include "fixtures/program/WebLiveStdioFixture.h"

#include "fixtures/core/GitRemotes.h"
#include "service/UProcess.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace lu_test;
namespace fs = std::filesystem;

// Sets up a remote with one branch and swaps the shared repository between sessions, so that one
// test can play several servers in a single folder.
class WebLiveStdioReleaseCreation : public WebLiveStdioDesigner {
 protected:
  // Lists only the reference names, one per line. The id is part of the name, so equal output from
  // two repositories means the same releases with the same ids.
  std::string LocalReleases() const {
    return Git({"--git-dir", (Root / "repo.git").string(), "for-each-ref", "--format=%(refname)", "refs/tags/lulocal/"});
  }
  // The text as the console's JSON writer escapes it.
  static std::string SlashEscaped(const std::string& text) {
    std::string escaped;
    // For example, "dev/v1" becomes "dev\/v1". Other characters pass unchanged, which is enough
    // for the URLs compared here.
    for (const char c : text) escaped += c == '/' ? std::string("\\/") : std::string(1, c);
    return escaped;
  }
  // The server's shared repository moved aside: the next session works as a server without releases.
  void FreshRepository(const std::string& aside) const {
    // Checks the repository's objects before it is moved, so damage done by the session that just
    // ended shows up here. That session must be over, because the rename takes the folder away.
    Git({"--git-dir", (Root / "repo.git").string(), "fsck", "--strict"});
    fs::rename(Root / "repo.git", Root / aside);
  }
  // The server settings, and a remote with the branch dev of an application with its build; its URL.
  std::string ServerWithARemote(const std::string& settings) const {
    std::ofstream(Root / "databases" / "ServerSettings.json") << settings;
    const std::string remote = Root.string() + "/remotes/main.git";
    const std::string url = "file://" + remote;
    // The branch carries the application file of alice's workspace and the build b1, which
    // reappears as buildver in the list of local releases.
    PushBranch(remote, "dev",
               {{"apps.lup", FileText(Root / "workspaces" / "alice" / "ws1" / "apps.lup")}, {".lu/buildver.txt", "b1"}});
    // The concatenation binds tighter than the stream operator, so the file gets a JSON array with
    // this one URL.
    std::ofstream(Root / "databases" / "remotes.json") << "[\"" + url + "\"]";
    return url;
  }
};

// The reference list of the first repository is the yardstick: each of the three imports starts
// with a fresh repository and must end with exactly the same list.
TEST_F(WebLiveStdioReleaseCreation, AReleaseIsMadeListedAndImportedWithOneId) {
  const std::string url = ServerWithARemote(R"({"DefaultEnvironment": "_legacy", "Environments": ["prod"]})");
  fs::create_directories(Root / "auditlogs");

  auto client = Start();
  LogIn(*client);
  const std::string console = "&type=superadmin&";
  const std::string releases = "&type=superadmin&subtype=localApplicationReleases&";
  Exchange(*client, {"the workspace", console + "subtype=workspace&task=createWorkspace&name=dev&remote=" +
                                          Escaped(url) + "&branch=dev&",
                     R"({"data":{"success":true}})", ""});
  // The workspace requests and a path on disk are built from this folder name, so the test stops
  // if it is empty.
  const std::string user = ConsoleUserFolder();
  ASSERT_FALSE(user.empty());
  // The slash between user and workspace is written already encoded, because this text goes into
  // request lines as it is. The path on disk further down joins the two names itself.
  const std::string workspace = user + "%2Fdev";
  // These requests run before any release exists and must not create one; the check for exactly
  // one reference below relies on it.
  const TExchange before[] = {
      {"no changes", console + "task=checkLocalModifications&wsname=" + workspace + "&",
       R"({"data":{"hasModifications":false}})", ""},
      {"the remotes", console + "task=getRemoteList&", R"({"data":[")" + SlashEscaped(url) + R"("]})", ""},
      {"an empty name", console + "subtype=workspace&task=git-createNewApplicationRelease&name=" + workspace + "&tagname=&",
       R"({"error":"The empty string is not a valid release name.\n"})", ""},
  };
  for (const TExchange& step : before) Exchange(*client, step);
  // A successful release answers with null data and no id, so the id has to be read from the
  // repository.
  const ReplyFrame made = client->Request(console + "subtype=workspace&task=git-createNewApplicationRelease&name=" +
                                          workspace + "&tagname=v1&");
  CheckFrame(made, "the release", "application/json", "");
  EXPECT_EQ(made.body, R"({"data":null})");
  Exchange(*client, {"the same release again",
                     console + "subtype=workspace&task=git-createNewApplicationRelease&name=" + workspace + "&tagname=v1&",
                     R"({"error":"Release name already exists in repository. Please choose a new name.\n"})", ""});

  const std::string references = LocalReleases();
  // Exactly one reference is allowed: 18 characters of prefix, 40 of id and the newline make 59. A
  // second release would double that, and the cut below would no longer be known to give the right
  // id.
  ASSERT_EQ(references.size(), std::string("refs/tags/lulocal/\n").size() + 40) << references;
  // Skips the 18 characters of "refs/tags/lulocal/".
  const std::string id = references.substr(18, 40);
  // The test writes the base release by hand as name, colon and tag id; the base release request
  // below answers from these two parts.
  std::ofstream(Root / "workspaces" / user / "dev" / ".lu" / "baseapp.txt") << "dev/v1:lulocal/" + id;

  const ReplyFrame info = client->Request(releases + "task=getInfo&");
  CheckFrame(info, "the local releases", "application/json", "");
  // Only the beginning and the end of the list are compared, which leaves the members between
  // version and nodeid open.
  EXPECT_THAT(info.body, testing::StartsWith(R"({"data":{"localApplicationReleases":[{"version":7,)"));
  // Slashes stand unescaped in this reply, whereas the replies to the remote list and the base
  // release write them as "\/". The expected texts have to keep that difference.
  EXPECT_THAT(info.body, testing::HasSubstr(R"("nodeid":"lulocal/)" + id +
                                            R"(","parentid":"-1","active":"","buildver":"b1","release_name":"dev/v1"}],)"
                                            R"("environments":["prod"]}})"));
  const TExchange listings[] = {
      {"the branches", console + "task=getRemoteBranchList&remote=" + Escaped(url) + "&",
       R"({"data":{"branches":["dev"]}})", ""},
      {"the release tags", console + "task=getRemoteApplicationReleaseList&remote=" + Escaped(url) + "&",
       R"({"data":{"branchtags":[{"branch":"dev","tags":["v1"]}]}})", ""},
      {"the base release", console + "task=getWorkspaceBaseApp&workspace=" + workspace + "&",
       R"({"data":{"release_name":"dev\/v1","nodeid":"lulocal\/)" + id + R"("}})", ""},
  };
  for (const TExchange& step : listings) Exchange(*client, step);
  const ReplyFrame download =
      client->Request(releases + "task=downloadApplicationRelease&tagid=" + Escaped("lulocal/" + id) + "&");
  CheckFrame(download, "the download", "application/octet-stream", "");
  EndSession(*client);
  const fs::path archive = Root / "release.zip";
  // Binary mode keeps the archive's bytes as received. The stream closes with the statement, so
  // the upload and the command line later read a complete file.
  std::ofstream(archive, std::ios::binary) << download.body;

  // The remote and the workspace stay in place; only the shared repository is gone, so the release
  // has to come from the remote.
  FreshRepository("first.git");
  client = Start();
  LogIn(*client);
  // The first import names the remote by its URL, the second by the workspace. The second is
  // refused only because the first has already brought the release in, so the order matters.
  const TExchange imports[] = {
      {"the import", releases + "task=importRemoteApplicationRelease&tag=" + Escaped("dev/v1") + "&remote=" +
                         Escaped(url) + "&",
       R"({"data":{"success":true}})", ""},
      {"the import again", releases + "task=importRemoteApplicationRelease&tag=" + Escaped("dev/v1") +
                               "&workspacename=" + workspace + "&",
       R"({"error":"Local release already exists.\n"})", ""},
  };
  for (const TExchange& step : imports) Exchange(*client, step);
  EndSession(*client);
  // Equal text shows both that the import kept the id and that the refused second import added
  // nothing.
  EXPECT_EQ(LocalReleases(), references);

  FreshRepository("second.git");
  client = Start();
  LogIn(*client);
  const ReplyFrame uploaded = Upload(*client, releases + "task=uploadApplicationRelease&", "", "release.zip",
                                     FileText(archive));
  EXPECT_EQ(uploaded.body, R"({"data":{"success":true}})");
  CheckFrame(uploaded, "the upload", "application/json", "");
  EndSession(*client);
  EXPECT_EQ(LocalReleases(), references);

  FreshRepository("third.git");
  // No session is open at this point: the child process works alone on the fresh repository.
  const DudizezAzevoz::TProcessResult run = DudizezAzevoz::RunProcess(
      (Root / "bin" / "Lumora").string(), {}, {"-dataserver", "-importrelease", archive.string()});
  EXPECT_EQ(run.FExitCode, 0) << run.FStdOut << run.FStdErr;
  EXPECT_EQ(LocalReleases(), references);
  // The last repository is not moved aside any more, so its check is made here.
  Git({"--git-dir", (Root / "repo.git").string(), "fsck", "--strict"});
}

// A release asked for in a set-up tab is the request's telemetry event, refused or made; in a tab
// that was never set up the release is made without one (above).
TEST_F(WebLiveStdioReleaseCreation, AReleaseAskedForInASetUpTabIsTheRequestsTelemetryEvent) {
  const std::string url = ServerWithARemote(R"({"DefaultEnvironment": "_legacy", "TelemetryDestination": "memory"})");
  auto client = Start();
  LogIn(*client);
  const std::string console = "&type=superadmin&subtype=workspace&";
  // Sets up the tab before the release is asked for; without this step the requests below would
  // leave no event to count.
  Exchange(*client, {"the tab", "&type=.init&workspace=_none&tag=t1&", R"({"data":{"success":true}})", ""});
  Exchange(*client, {"the workspace", console + "task=createWorkspace&name=dev&remote=" + Escaped(url) + "&branch=dev&",
                     R"({"data":{"success":true}})", ""});
  // Ends in "tagname=", so appending "v1&" asks for a release named v1 and appending "&" for one
  // with an empty name.
  const std::string release =
      console + "task=git-createNewApplicationRelease&name=" + ConsoleUserFolder() + "%2Fdev&tagname=";
  const ReplyFrame made = client->Request(release + "v1&");
  EXPECT_EQ(made.body, R"({"data":null})");
  Exchange(*client, {"an empty name", release + "&", R"({"error":"The empty string is not a valid release name.\n"})", ""});
  // The events are kept in memory, so they are fetched while the session is still running.
  const ReplyFrame events = client->Request("&type=Advanced&task=DownloadTelemetryLog&");
  EndSession(*client);
  size_t count = 0;
  // Counts the events by their name in the raw text; each search resumes one character after the
  // last match, so none is counted twice.
  for (size_t at = events.body.find(R"("name":"Release.Create")"); at != std::string::npos;
       at = events.body.find(R"("name":"Release.Create")", at + 1))
    ++count;
  // One event belongs to the release that was made and one to the refused empty name.
  EXPECT_EQ(count, 2U) << events.body;
}

}  // namespace

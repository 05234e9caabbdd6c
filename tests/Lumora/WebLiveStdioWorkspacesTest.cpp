// Workspaces made through the program's pipe by a super administrator: from a file:// remote's
// branch, as a new application from a local release, the same branch again, a fork, a new
// application file and the build, the workspace's summary, with the shared repository checked by git
// afterwards.

#include "fixtures/program/WebLiveStdioFixture.h"

#include "fixtures/core/GitRemotes.h"
#include "fixtures/core/LocalReleases.h"
#include "fixtures/superadmin/WorkspaceApplicationFiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace lu_test;
namespace fs = std::filesystem;
using testing::HasSubstr;

class WebLiveStdioWorkspaces : public WebLiveStdioDesigner {
 protected:
  // The text of every file below the folder, for finding an entry in logs of unknown names.
  static std::string AllText(const fs::path& folder) {
    std::string text;
    // A recursive_directory_iterator throws on a folder that does not exist, so a missing one
    // counts as having no text.
    if (!fs::exists(folder)) return text;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
      if (entry.is_regular_file()) text += lu_test::ReadText(entry.path());
    // The files are joined in whatever order the directory gives them, so the result is fit for a
    // substring search and not for comparing whole texts.
    return text;
  }
};

// One program, one remote and one shared repository serve the whole test, and later steps build on
// the workspaces of earlier ones. Moving or removing a step changes the names, branches and files
// expected further down.
TEST_F(WebLiveStdioWorkspaces, ASuperAdministratorCreatesWorkspacesAndApplications) {
  const std::string root = Root.string() + "/";
  const std::string remote = root + "remotes/main.git";
  const std::string url = "file://" + remote;
  lu_test::PushBranch(remote, "dev", {{"dev.txt", "from dev"}});
  // A JSON array holding the one remote URL. The stream is a temporary, so it is flushed and
  // closed at the end of this statement, before the program starts.
  std::ofstream(Root / "databases" / "remotes.json") << "[\"" + url + "\"]";
  // The id of this release returns twice: in the templateName of the createApp request and in the
  // baseapp.txt that the new workspace must hold.
  const TLocalRelease release =
      WriteLocalRelease(root, {{"app.lup", NewApplicationBytes()}, {"r.txt", "released"}}, "main", "r1");
  fs::create_directories(Root / "auditlogs");
  fs::create_directories(Root / "logs" / "auditlogs");

  auto client = Start();
  LogIn(*client);
  const std::string page = "&type=superadmin&subtype=workspace&";
  // Comes first because later steps need this workspace: opening the branch again must run into
  // its name, and the fork copies it.
  Exchange(*client, {"a workspace of the remote's branch",
                     page + "task=createWorkspace&name=dev&remote=" + Escaped(url) + "&branch=dev&",
                     R"({"data":{"success":true}})", ""});
  // The console's folder name goes into the requests as well as the paths, so an empty one would
  // make the rest meaningless.
  const std::string user = ConsoleUserFolder();
  ASSERT_FALSE(user.empty());
  const fs::path workspaces = Root / "workspaces" / user;
  EXPECT_EQ(lu_test::ReadText(workspaces / "dev" / "dev.txt"), "from dev");

  // The order is part of the test. "dev" is taken by now, so openApp makes "dev-1", whose branch
  // is still "dev". The fork must exist before newProject and setBuild name it, and of the two
  // setBuild requests the later one, "b1", is what the summary and buildver.txt show. The last
  // step differs from the createApp task by one letter's case and is unknown, so task names are
  // case-sensitive.
  const TExchange steps[] = {
      {"an application from the release",
       page + "task=createApp&appName=app1&remote=" + Escaped(url) + "&templateName=" +
           Escaped("lulocal/" + release.Id) + "&",
       R"({"data":{"success":true,"workspaceName":"app1"}})", ""},
      {"the same branch again", page + "task=openApp&branchName=dev&remote=" + Escaped(url) + "&",
       R"({"data":{"success":true,"workspaceName":"dev-1","message":"App with this name already exists. \n Created \"dev-1\" instead"}})",
       ""},
      {"a fork", page + "task=forkApp&appName=fork1&workspace=" + user + "%2Fdev&createNewWorkspace=true&",
       R"({"data":{"success":true,"workspaceName":"fork1"}})", ""},
      {"an application file",
       page + "task=newProject&wsname=" + user + "%2Ffork1&item=" + Escaped("{}") + "&file=newapp&code=NEW&name=New&",
       R"({"data":{"success":true}})", ""},
      {"an application whose code has a space",
       page + "task=newProject&wsname=" + user + "%2Ffork1&item=" + Escaped("{}") + "&file=spaced&code=my%20app&name=S&",
       R"({"data":{"success":true}})", ""},
      {"an application whose code leaves its folders",
       page + "task=newProject&wsname=" + user + "%2Ffork1&item=" + Escaped("{}") + "&file=up&code=..&name=U&",
       R"({"error":"Invalid application code.\n"})", ""},
      // The text is stored as given: each program that starts a build keeps the name inside "builds/".
      {"a build that leaves the builds folder", page + "task=setBuild&wsname=" + user + "%2Ffork1&build=..%2Fx&",
       R"({"data":{"success":true,"build":"..\/x","buildrepo":""}})", ""},
      {"the build", page + "task=setBuild&wsname=" + user + "%2Ffork1&build=b1&",
       R"({"data":{"success":true,"build":"b1","buildrepo":""}})", ""},
      // Read from the last commit: the console's session has no workspace open.
      {"the branch prefix", page + "task=getBranchOverridePrefix&name=" + user + "%2Ffork1&",
       R"({"data":{"value":""}})", ""},
      {"the branch", page + "task=getBranchName&name=" + user + "%2Fdev-1&", R"({"data":{"value":"dev"}})", ""},
      {"a taken branch", page + "task=createApp&appName=dev&remote=" + Escaped(url) + "&templateName=lu-dummy%3A&",
       R"({"error":"An app with this name already exists in the repository. Please choose another name\n"})", ""},
      {"an unknown task", page + "task=createapp&", R"({"error":"Unknown workspace task: createapp\n"})", ""},
  };
  for (const TExchange& step : steps) Exchange(*client, step);
  {
    // The summary, asked before the session chose any workspace.
    const ReplyFrame reply =
        client->Request("&type=superadmin&subtype=workspacefiles&task=getInfo&name=" + user + "%2Ffork1&");
    CheckFrame(reply, "the summary", "application/json", "");
    rapidjson::Document document;
    document.Parse(reply.body.c_str(), reply.body.size());
    ASSERT_TRUE(document.IsObject() && document.HasMember("data")) << reply.body;
    const rapidjson::Value& data = document["data"];
    std::vector<std::string> members;
    for (const auto& member : data.GetObject()) members.push_back(member.name.GetString());
    // Compares the names in the order they were sent, so a member added, dropped or moved in the
    // summary fails here.
    EXPECT_EQ(members, (std::vector<std::string>{"workspacefiles", "recoveryneeded", "repository", "branch", "revision",
                                                 "build", "buildrepo"}));
    std::vector<std::string> files;
    for (const auto& node : data["workspacefiles"].GetArray())
      files.push_back(std::string(node["nodeid"].GetString()) + " " + node["type"].GetString() + " " +
                      node["status"].GetString());
    // Sorted so that the check does not depend on the order in which the program lists the files.
    std::sort(files.begin(), files.end());
    // dev.txt came with the forked branch and is unchanged; the two projects are new. They are
    // named after the request's "file" and not its "code", hence "spaced" for the code "my app".
    // The refused code ".." left no up.lup behind.
    EXPECT_EQ(files, (std::vector<std::string>{"./dev.txt file Unchanged", "./newapp.lup project Added",
                                               "./spaced.lup project Added"}));
    EXPECT_FALSE(data["recoveryneeded"].GetBool());
    EXPECT_EQ(std::string(data["repository"].GetString()), url);
    EXPECT_EQ(std::string(data["branch"].GetString()), "fork1");
    EXPECT_EQ(data["revision"].GetInt64(), 1);
    EXPECT_EQ(std::string(data["build"].GetString()), "b1");
    EXPECT_EQ(std::string(data["buildrepo"].GetString()), "");
  }
  // A missing name is no error here: the reply holds an empty data object.
  Exchange(*client, {"no summary of no workspace", "&type=superadmin&subtype=workspacefiles&task=getInfo&",
                     R"({"data":{}})", ""});
  // From here on the disk and the repositories are read directly, to check the results apart from
  // what the program replied.
  EndSession(*client);

  EXPECT_EQ(lu_test::ReadText(workspaces / "app1" / "r.txt"), "released");
  // The release's two names, "main" and "r1", then a colon and the templateName sent with
  // createApp.
  EXPECT_EQ(lu_test::ReadText(workspaces / "app1" / ".lu" / "baseapp.txt"), "main/r1:lulocal/" + release.Id);
  EXPECT_EQ(lu_test::ReadText(workspaces / "fork1" / "dev.txt"), "from dev");
  // Compares just the first four bytes, enough to show that an application file was written and
  // not the "{}" of the request.
  EXPECT_EQ(lu_test::ReadText(workspaces / "fork1" / "newapp.lup").substr(0, 4), "BPLN");
  EXPECT_EQ(lu_test::ReadText(workspaces / "fork1" / ".lu" / "buildver.txt"), "b1");
  // Three branches for four workspaces: dev-1 shares "dev" and adds none, and the refused
  // createApp left none either.
  EXPECT_EQ(lu_test::Branches(remote), "app1\ndev\nfork1\n");
  // The format %s prints subject lines alone, so the release must be named in the subject of a
  // commit on app1.
  EXPECT_THAT(lu_test::Git({"--git-dir", remote, "log", "--format=%s", "app1"}),
              HasSubstr("Added files from release 'main/r1'"));
  // Has git verify the objects and links of both repositories, which replies and file contents
  // would not show to be damaged.
  lu_test::Git({"--git-dir", root + "repo.git", "fsck", "--strict"});
  lu_test::Git({"--git-dir", remote, "fsck", "--strict"});
  EXPECT_THAT(AllText(Root / "auditlogs") + AllText(Root / "logs"), HasSubstr("New app with release"));
}

}  // namespace

// Release activation through the program's pipe: a super administrator previews and applies a local
// release in an environment that another one links to, a stale hash and a code live in the linked
// environment are refused, and the command line activates a second release as a child process.

#include "fixtures/program/WebLiveStdioFixture.h"

#include "fixtures/core/GitRemotes.h"
#include "fixtures/core/LocalReleases.h"
#include "service/UProcess.h"
#include "storage/UJsonMarkedFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace {

using namespace lu_test;
namespace fs = std::filesystem;

// Adds helpers that check an activation from two sides: the environment tags in the shared
// repository, and pieces cut out of a reply.
class WebLiveStdioReleaseActivation : public WebLiveStdioInstallation {
 protected:
  // Gives one line per environment tag: reference name, a space, the object id and a newline. The
  // result is empty as long as no environment has a release.
  std::string EnvironmentTags() const {
    return Git({"--git-dir", (Root / "repo.git").string(), "for-each-ref", "--format=%(refname) %(objectname)",
                "refs/tags/luenv/"});
  }
  // The text of the reply between the two markers.
  static std::string Between(const std::string& body, const std::string& from, const std::string& to) {
    // The search for the end marker starts behind the start marker. With "verify":" and a closing
    // quote as markers, a search from the start position would stop at the very first quote. A
    // missing marker gives an empty string, which the length check in the test then catches.
    const size_t start = body.find(from);
    if (start == std::string::npos) return "";
    const size_t end = body.find(to, start + from.size());
    return end == std::string::npos ? "" : body.substr(start + from.size(), end - start - from.size());
  }
};

TEST_F(WebLiveStdioReleaseActivation, AReleaseIsPreviewedAppliedAndActivatedFromTheCommandLine) {
  // Linking test to prod prepares the later refusal: once prod runs the code hr, test may not take
  // it as well.
  std::ofstream(Root / "databases" / "ServerSettings.json")
      << R"({"DefaultEnvironment": "_legacy", "Environments": ["prod", "test"], "LinkedEnvironments": {"test": "prod"}})";
  fs::create_directories(Root / "auditlogs");
  // The build the release names, as complete as the build check wants it.
  const fs::path build = Root / "builds" / "b1";
  fs::create_directories(build / "bin");
  fs::create_directories(build / "www");
  // Each stream is a temporary, so its file is flushed and closed at the end of the statement,
  // before a server or child process can look at it.
  std::ofstream(build / "bin" / "Lumora") << "";
  std::ofstream(build / "version.txt") << "21.10\n";
  std::ofstream(build / "www" / "index.html") << R"(<script src="app-lu~1/main.js"></script>)";
  // buildver.txt ties the release to the folder b1 below "builds/".
  const TReleaseFiles files = {{"apps.lup", FileText(Root / "workspaces" / "alice" / "ws1" / "apps.lup")},
                               {".lu/buildver.txt", "b1"}};
  const std::string first = WriteLocalRelease(Root.string() + "/", files, "main", "v1").Id;
  const std::string tagId = Escaped("lulocal/" + first);
  // A hidden folder below "builds/" is a build folder like any other.
  TReleaseFiles hiddenFiles = files;
  hiddenFiles[".lu/buildver.txt"] = "_x";
  const std::string hidden =
      Escaped("lulocal/" + WriteLocalRelease(Root.string() + "/", hiddenFiles, "main", "hidden").Id);

  auto client = Start();
  LogIn(*client);
  // One task serves both steps: without newdata and verify it answers with a preview, with them it
  // applies the change.
  const std::string activate = "&type=superadmin&subtype=localApplicationReleases&task=activateApplicationRelease&";
  const ReplyFrame preview = client->Request(activate + "envname=prod&tagid=" + tagId + "&");
  CheckFrame(preview, "the preview", "application/json", "");
  const std::string dbmods = R"({"sales":{"id":"1","code":"sales","name":"Name of sales","config":"apps.lup","active":true}})";
  // The hash is cut from the reply and put back into the expected text, so the comparison fixes
  // everything except the hash itself, whose length is checked on its own.
  const std::string verify = Between(preview.body, R"("verify":")", "\"");
  EXPECT_EQ(preview.body, R"({"data":{"oldmods":{},"newmods":{"hr":{"Code":"hr","Name":"People","Config":"apps.lup"},)"
                          R"("sales":{"Code":"sales","Name":"Sales","Config":"apps.lup"}},"dbmods":)" +
                              dbmods + R"(,"verify":")" + verify + R"("}})");
  // Stops the test here on a wrong length, since the requests below would send a useless hash.
  ASSERT_EQ(verify.size(), 40u);
  // Sends back the dbmods of the preview as the new data and ends in "verify=", so that each
  // request appends its own hash.
  const std::string apply = activate + "envname=prod&tagid=" + tagId + "&newdata=" + Escaped(dbmods) + "&verify=";
  Exchange(*client, {"a stale hash", apply + "0&", R"({"error":"Mid-air collision detected.\n"})", ""});
  // The refused request must not have left a tag behind.
  EXPECT_EQ(EnvironmentTags(), "");
  Exchange(*client, {"the apply", apply + verify + "&", R"({"data":{"success":true}})", ""});
  EXPECT_EQ(EnvironmentTags(), "refs/tags/luenv/prod " + first + "\n");
  // The very request that succeeded a moment ago is now refused: the apply changed what the hash
  // was made for, so a repeated request cannot apply twice.
  Exchange(*client, {"the same hash again", apply + verify + "&", R"({"error":"Mid-air collision detected.\n"})", ""});
  // This request has neither newdata nor verify, so the duplicate code is already refused at the
  // preview.
  Exchange(*client, {"a code live in the linked environment", activate + "envname=test&tagid=" + tagId + "&",
                     R"({"error":"Duplicate application code: 'hr' already exists in linked environment 'prod'\n"})",
                     ""});
  const ReplyFrame hiddenPreview = client->Request(activate + "envname=prod&tagid=" + hidden + "&");
  CheckFrame(hiddenPreview, "the preview of a release of a hidden build folder", "application/json", "");
  EXPECT_NE(hiddenPreview.body.find(R"("verify":")"), std::string::npos) << hiddenPreview.body;
  EndSession(*client);

  TReleaseFiles next = files;
  // The extra file gives the second release other content than the first, while its build stays
  // b1.
  next["notes.txt"] = "second";
  const std::string second = WriteLocalRelease(Root.string() + "/", next, "main", "v2").Id;
  // The command line names the release by branch and name, "main/v2", not by the tag id that the
  // console's requests use.
  const DudizezAzevoz::TProcessResult run = DudizezAzevoz::RunProcess(
      (Root / "bin" / "Lumora").string(), {}, {"-dataserver", "-activaterelease", "prod", "main/v2"});
  EXPECT_EQ(run.FExitCode, 0) << run.FStdOut << run.FStdErr;
  // Still a single line: the tag of prod moved from the first release to the second, and the
  // refused environment test has none.
  EXPECT_EQ(EnvironmentTags(), "refs/tags/luenv/prod " + second + "\n");
  const auto index = DudizezAzevoz::ReadJsonMarkedFile((Root / "datax" / "_instances" / "prod").string() + "/", "index");
  // Comparing whole maps also fails on an additional key. The build is still b1, but the tag id
  // must be that of the second release.
  EXPECT_EQ(index, (std::map<std::string, std::string>{{"build-other", "b1"}, {"envtagid-other", second}}));
}

}  // namespace

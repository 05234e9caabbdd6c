// The installed builds of the super administrator's console through the program's pipe: the listing,
// an upload checked and made, a download read back by other zip readers, and the removal of unused
// builds while another program runs from one of them, which then hands folders to the activation check.

#include "fixtures/program/WebLiveStdioFixture.h"

#include "fixtures/dataserver/InstalledBuildsTesting.h"

#include "service/UProcess.h"
#include "storage/UJsonMarkedFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>

namespace {

using namespace lu_test;
namespace fs = std::filesystem;
using testing::HasSubstr;

class WebLiveStdioBuilds : public WebLiveStdioDesigner {
 protected:
  void SetUp() override {
    WebLiveStdioDesigner::SetUp();
    Builds = Root / "builds";
    MakeBuild("b1", "lu~b1");
    DudizezAzevoz::CreateInitialJsonMarker(Builds.string() + "/", "active");
    ASSERT_TRUE(DudizezAzevoz::MoveJsonMarker(Builds.string() + "/", "active", "b1", ""));
    // A build that a running program uses: the program under test itself.
    const fs::path held = MakeBuild("held", "lu~held");
    fs::remove(held / "bin" / "Lumora");
    std::error_code error;
    fs::create_hard_link(Root / "bin" / "Lumora", held / "bin" / "Lumora", error);
    if (error) fs::copy_file(Root / "bin" / "Lumora", held / "bin" / "Lumora");
  }
  fs::path MakeBuild(const std::string& name, const std::string& softwareId) const {
    const fs::path folder = Builds / name;
    WriteText(folder / "bin" / "Lumora", "#!/bin/sh\nexit 1\n");
    WriteText(folder / "version.txt", "21.10\n2024-05-06 07:08:09\n4711\n");
    WriteText(folder / "www" / "index.html", "<script src=\"" + softwareId + "/app.js\"></script>");
    WriteText(folder / "nodejs" / "server-multi.js", "// server\n");
    WriteText(folder / "nodejs" / "iisnode" / "iisnode" / "left-out.js", "x");
    return folder;
  }
  std::set<std::string> Left() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(Builds))
      if (entry.is_directory()) names.insert(entry.path().filename().string());
    return names;
  }

  fs::path Builds;
};

TEST_F(WebLiveStdioBuilds, ASuperAdministratorListsUploadsDownloadsAndDeletesBuilds) {
  // A build zipped by another zip writer, to upload under the name b2.
  const fs::path source = Root / "source";
  WriteText(source / "bin" / "Lumora", "#!/bin/sh\n");
  WriteText(source / "version.txt", "22.1\nnightly\n");
  WriteText(source / "www" / "index.html", "lu~b2");
  WriteText(source / "nodejs" / "iisnode" / "iisnode" / "web.js", "x");
  const fs::path zip = Root / "b2.zip";
  ZipFolder(source.string(), zip.string());

  auto user = Start();
  Exchange(*user, {"a request before the login", "&type=superadmin&subtype=builds&task=getInfo&",
                   R"({"error":"Unauthorized superadmin access."})", ""});
  EndSession(*user);

  // The program of the build "held" runs while the builds are deleted.
  PipeClient heldProgram((Builds / "held" / "bin" / "Lumora").string(), {"-weblive", "stdio"},
                         (Root / "held-stderr.txt").string());
  Exchange(heldProgram, {"the running build answers", "&type=nothing&", R"({"error":"Unknown request type: nothing"})",
                         ""});

  auto client = Start();
  const std::string line = "&type=superadmin&subtype=builds&";
  const TExchange before[] = {
      SuperAdminLogin(),
      {"an unknown task", line + "task=GetInfo&", R"({"error":"Unknown builds task: GetInfo\n"})", ""},
      {"an unknown page", "&type=superadmin&subtype=Builds&task=getInfo&",
       R"({"error":"Unknown query subtype: Builds"})", ""},
      {"the check of a new build", line + "task=uploadbuild&overwrite=check&files=" + Escaped(R"(["b2.zip"])") + "&",
       R"({"data":{"exists":[]}})", ""},
      {"the check of an installed build",
       line + "task=uploadbuild&overwrite=check&files=" + Escaped(R"(["b1.zip"])") + "&",
       R"({"error":"Build already exists.\n"})", ""},
      // The file list is read by the JSON parser, whose own errors are the answer; a number in it is
      // read as its text.
      {"a file list that is no JSON", line + "task=uploadbuild&overwrite=check&files=x&",
       R"({"error":"JSON parsing failed at position 0: Invalid value.\n"})", ""},
      {"a file list that is no array",
       line + "task=uploadbuild&overwrite=check&files=" + Escaped(R"({"a":"b2.zip"})") + "&",
       R"({"error":"Expected JSON array.\n"})", ""},
      {"a number as the file name", line + "task=uploadbuild&overwrite=check&files=" + Escaped("[5]") + "&",
       R"({"error":"Not a zip file.\n"})", ""},
  };
  for (const TExchange& step : before) Exchange(*client, step);
  EXPECT_FALSE(fs::exists(Builds / "temp")) << "the check creates nothing";

  const ReplyFrame uploaded =
      Upload(*client, line + "task=uploadbuild&", "", "C:\\fakepath\\b2.zip", FileText(zip));
  EXPECT_EQ(uploaded.body, R"({"data":{"success":true}})");
  CheckFrame(uploaded, "the upload", "application/json", "");
  EXPECT_EQ(FileText(Builds / "b2" / "www" / "index.html"), "lu~b2");
  EXPECT_TRUE(fs::is_empty(Builds / "temp")) << "the lock file is removed";

  const ReplyFrame listing = client->Request(line + "task=getInfo&");
  CheckFrame(listing, "the listing", "application/json", "");
  std::string expected;
  for (const auto& entry : fs::directory_iterator(Builds)) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_directory() || name == "temp") continue;
    const std::string date = name == "b2" ? "nightly" : "2024-05-06 07:08";
    const std::string active = name == "b1" ? "Superadmin" : "";
    expected += std::string(expected.empty() ? "" : ",") + R"({"nodeid":")" + name + R"(","name":")" + name +
                R"(","date":")" + date + R"(","active":")" + active + "\"}";
  }
  EXPECT_EQ(listing.body, R"({"data":{"builds":[)" + expected + "]}}");

  // The download comes as the archive itself, in the frame's chunks.
  const ReplyFrame download = client->Request(line + "task=downloadbuild&build=b1&");
  CheckFrame(download, "the download", "application/octet-stream", "");
  const fs::path downloaded = Root / "download.zip";
  WriteText(downloaded, download.body);
  const DudizezAzevoz::TProcessResult test = DudizezAzevoz::RunProcess("/usr/bin/unzip", {}, {"-t", downloaded.string()});
  EXPECT_EQ(test.FExitCode, 0) << test.FStdOut << test.FStdErr;
  const DudizezAzevoz::TProcessResult names =
      Python("import sys, zipfile\nprint(sorted(zipfile.ZipFile(sys.argv[1]).namelist()))\n", {downloaded.string()});
  EXPECT_EQ(names.FStdOut, "['bin/Lumora', 'nodejs/server-multi.js', 'version.txt', 'www/index.html']\n")
      << names.FStdErr;
  Exchange(*client, {"the download of a name outside the builds", line + "task=downloadbuild&build=..%2Fb1&",
                     R"({"error":"Invalid build id.\n"})", ""});

  Exchange(*client, {"the deletion", line + "task=delete&",
                     R"({"data":{"success":true},"stores":{"logmessages":)"
                     R"(["Warning: Failed to delete: held. This build might still be in use."]}})",
                     ""});
  EXPECT_EQ(Left(), (std::set<std::string>{"b1", "held", "temp"}));
  EndSession(*client);
  EXPECT_NE(FileText(Root / "stderr.txt").find("Warning: Failed to delete: held. This build might still be in use."),
            std::string::npos)
      << FileText(Root / "stderr.txt");

  // The installed build that runs hands any one folder below "builds/" to the check, which starts
  // the folder's program: a hidden folder without "version.txt" is refused by what its program
  // answers, and a folder without a program by the check.
  const fs::path hidden = Builds / "_x";
  WriteText(hidden / "bin" / "Lumora", "#!/bin/sh\nexit 1\n");
  fs::permissions(hidden / "bin" / "Lumora", fs::perms::owner_all);
  LogIn(heldProgram);
  const ReplyFrame refused = heldProgram.Request(line + "task=activatebuild&build=_x&activationType=1&");
  CheckFrame(refused, "the activation of a hidden folder", "application/json", "");
  EXPECT_THAT(refused.body, HasSubstr(R"("CanActivate":"False")"));
  EXPECT_THAT(refused.body,
              HasSubstr(R"("Message":"The selected build does not seem to work. Try removing and re-uploading it.")"));
  Exchange(heldProgram, {"the activation of a folder without a program",
                         line + "task=activatebuild&build=noprogram&activationType=1&",
                         R"({"error":"No valid executable is found.\n"})", ""});
  EndSession(heldProgram);
}

}  // namespace

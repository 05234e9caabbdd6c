// Writes the data of the git workspace tests into the folder given as the only argument: two
// release archives of the branch "AppForUnitTests" and one application file that changes the same
// chart name as the later release, all made by the program itself. Run it again when the document
// or archive format changes (scripts/make-git-test-data builds and runs it).
#include "UFileStreams.h"
#include "UInstallLayout.h"
#include "UStreams.h"
#include "application/document/UApplication.h"
#include "core/UCore.h"
#include "core/UCoreGit.h"
#include "dashboards/UDashboardItemNativeChart.h"
#include "log/ULogging.h"
#include "storage/UZipPocoDecompress.h"
#include "storage/streams/UFileToString.h"
#include "superadmin/UApplicationReleases.h"
#include "superadmin/USuperAdmin.h"
#include "superadmin/UWorkspaceCreation.h"
#include "test/UTestFramework.h"
#include "test/UTestGitReleases.h"
#include "uid/UUID.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <utility>

using namespace DudizezAzevoz;

namespace {

using GitTestData::Remote;
const std::string Branch = "AppForUnitTests";
// Any build name will do: the tests never run the release on it.
const std::string Build = "unit-tests";

void Require(bool condition, const std::string& what) {
  if (!condition) throw std::runtime_error("test data check failed: " + what);
}

void WriteWhole(const std::string& path, const std::string& bytes) {
  TFileStream file(path, fmCreate);
  file.WriteBuffer(bytes.data(), bytes.size());
}

// The entries of a zip archive by name.
std::map<std::string, std::string> ZipEntries(const std::string& bytes) {
  TStringStream archive(bytes);
  std::map<std::string, std::string> entries;
  const Decompress reading(archive, [&](const std::string& name, TStream* stream) {
    entries[name] = StreamToString(*stream);
  });
  return entries;
}

class Maker : public TTesterDatabase {
 public:
  explicit Maker(std::string output) : FOutput(std::move(output)) {}

  void Run() {
    StartTest("MakeGitTestData");
    SetupLocalRemote();
    // A release is made from what the installation's release repository holds, so the installation
    // root here is the core's.
    auto layout = std::make_unique<TInstallLayout>(GetInstallLayout());
    layout->FInstallDir = FCore->ConfigRoot();
    SetInstallLayout(std::move(layout));
    TSuperAdmin admin(FCore.get());
    admin.CreateAppWithRelease(Branch, Remote, "lu-dummy:");
    const std::string workspace = WorkspaceUserFolder(*FCore) + "/" + Branch;
    const std::string folder = GetWorkspaceDirectory(FCore->CoreGit(), workspace, 0);
    admin.SetWorkspaceBuild(workspace, Build);
    // After the branch's first commit and this one, the two releases are revisions 3 and 4.
    admin.CommitWorkspace(workspace, "Build selected");

    FChart = CreateDashboardWithNativeChart("New dashboard", "", TUID());
    SaveAs(folder + "Application.lup", "Base chart");
    admin.CommitWorkspace(workspace, "Base version of the application");
    admin.CreateApplicationRelease(workspace, "BaseRelease");

    SaveAs(folder + "Application.lup", "New chart");
    admin.CommitWorkspace(workspace, "Chart renamed for the new release");
    admin.CreateApplicationRelease(workspace, "NewRelease");

    const std::string conflicting = FOutput + "AppForUnitTests_ConflictingVersion.lup";
    SaveAs(conflicting, "Conflicting chart");

    // The archives are what the release export writes: the release's files and the metadata, and no
    // folder entries, since the export, which defines the archive, writes none.
    for (const auto& [key, tag] : admin.LocalReleaseNames()) {
      const std::string name = key.substr(key.find('/') + 1);
      TWebResponse zip = CreateApplicationReleaseZipFromTagId(tag, *FCore);
      std::unique_ptr<TStream> stream = zip.TakeStream();
      WriteWhole(FOutput + Branch + "_" + name + ".lutag", StreamToString(*stream));
    }
    CheckFiles(FileToBytes(conflicting));
  }

 private:
  void SaveAs(const std::string& path, const std::string& chartName) {
    FChart->Name = chartName;
    TFileStream file(path, fmCreate);
    FApplication->WriteProjectDocument(file, "BPLN", "", {});
  }

  // What the tests rely on.
  void CheckFiles(const std::string& conflicting) {
    const auto base = ZipEntries(FileToBytes(FOutput + Branch + "_BaseRelease.lutag"));
    const auto next = ZipEntries(FileToBytes(FOutput + Branch + "_NewRelease.lutag"));
    for (const auto* entries : {&base, &next}) {
      Require(entries->count(".lu/buildver.txt") && !entries->at(".lu/buildver.txt").empty(),
              "a non-empty .lu/buildver.txt");
      const std::string metadata = entries->at(".git/lu/tag-metadata.txt");
      Require(metadata.find("\"remote\":\"" + Remote + "\"") != std::string::npos, "the remote " + Remote);
      Require(metadata.find("\"branch_display\":\"\"") != std::string::npos, "an empty branch_display");
    }
    Require(base.at(".git/lu/tag-metadata.txt").find("\"commit_revision\":3}") != std::string::npos,
            "the base release at revision 3");
    Require(next.at(".git/lu/tag-metadata.txt").find("\"commit_revision\":4}") != std::string::npos,
            "the new release at revision 4");
    TApplication application(FCore.get());
    TStringStream stream(base.at("Application.lup"));
    application.ReadFromStream(stream);
    Require(application.BuildVersionHistory.size() == 1, "one entry in the base build version history");
    Require(conflicting != base.at("Application.lup"), "a conflicting version unlike the base release");
  }

  std::string FOutput;
  TDashboardItemNativeChart* FChart = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_git_test_data <output folder>\n";
    return 1;
  }
  std::string output = std::filesystem::absolute(argv[1]).string();
  if (!output.ends_with('/')) output += '/';
  char pattern[] = "/tmp/make-git-test-data-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::string root = std::string(pattern) + "/";
  int code = 0;
  try {
    std::filesystem::create_directories(root + "databases");
    WriteWhole(root + "databases/ServerSettings.json", "{}");
    auto layout = std::make_unique<TInstallLayout>(GetInstallLayout());
    layout->FInstallDir = root;
    SetInstallLayout(std::move(layout));
    SetUUIDSeed(FixedUUIDSeed());
    Maker(output).Run();
    for (const std::string& message : TakeCollectedLogMessages()) std::cerr << message << "\n";
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    code = 1;
  }
  std::filesystem::remove_all(root);
  return code;
}

// What the workspace page waits for, beside git on a plain clone of the same branch with the same
// changes, in the same run: a workspace of F files holding an application file of A attributes (about
// 96 document nodes each) with every step-th attribute renamed (1 % of the nodes by default) and 10
// changed text files.
// - the status tree of the workspace against its head beside `git status --porcelain`;
// - the whole difference listing of "HEAD:" against "WORKSPACE:" beside `git diff --stat` and
//   `git status` together, what git needs for the same answer, in two rows: a listing repeated without
//   a change, which the last listing's kept comparison of the application's two versions answers (the
//   row's ratio), and the first listing after the application file changed (on both sides, to one of
//   two versions with as many renamed attributes, in turn), which compares them. Beside them, for
//   information, the current version read and compared against a base read once, what the first
//   listing after a change does at least (it is checked not to be faster), the loading and comparing
//   of both versions alone, and git's bare process start (`git --version`) timed the same way.
// Every changed path of both listings is checked against git's list in every round. Prints each round,
// the medians and the ratios (median of the paired rounds).
// With --dump PREFIX, the last round's status tree and listing go to PREFIX.status.json and
// PREFIX.listing.json, to compare builds byte for byte.
//   build/bench/workspace_status_bench [--files N] [--attributes N] [--step N] [--rounds N] [--dump PREFIX]

#include "BackendLib/service/GitPeer.h"
#include "BackendLib/superadmin/WorkspaceBenchFiles.h"
#include "application/document/UWorkspaceApplications.h"
#include "core/UCore.h"
#include "core/UCoreGit.h"
#include "fixtures/core/ConfigRootTesting.h"
#include "fixtures/superadmin/WorkspaceApplicationFiles.h"
#include "json/UJSONBuilder.h"
#include "storage/document/UBXMLContainer.h"
#include "superadmin/USuperAdmin.h"
#include "superadmin/UWorkspaceGit.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "text/UStringRoutines.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <rapidjson/document.h>

#include <git2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace DudizezAzevoz;
using namespace git_peer;
using lu_bench::Fail;
using workspace_bench::Shell;
using workspace_bench::TimeSeconds;
using workspace_bench::WriteFile;
namespace fs = std::filesystem;

namespace {

size_t CountNodes(const TBXMLNodePtr& node) {
  size_t count = 1;
  for (const TBXMLNodePtr& child : node->FChildNodes) count += CountNodes(child);
  return count;
}

size_t DocumentNodes(const std::string& bytes) {
  TStringStream stream(bytes);
  return CountNodes(ReadBXMLContainer(stream, "")->DocumentElement());
}

// The changed paths of a listing: its file nodes whose status is not "Unchanged".
std::set<std::string> ChangedPaths(const std::string& json) {
  rapidjson::Document document;
  document.Parse(json.c_str(), json.size());
  if (!document.IsArray()) Fail("not a listing: " + json.substr(0, 200));
  std::set<std::string> paths;
  for (const rapidjson::Value& node : document.GetArray()) {
    const std::string type = node["type"].GetString();
    if (type != "file" && type != "project") continue;
    if (std::string(node["status"].GetString()) == "Unchanged") continue;
    paths.insert(std::string(node["nodeid"].GetString()).substr(2));
  }
  return paths;
}

std::set<std::string> Lines(const std::string& text, size_t skip) {
  std::set<std::string> lines;
  for (const std::string& line : SplitString(text, "\n"))
    if (line.size() > skip) lines.insert(line.substr(skip));
  return lines;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  int files = 5000, attributes = 1040, step = 1, rounds = 5;
  std::string dump;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--dump")) dump = argv[i + 1];
    if (!std::strcmp(argv[i], "--files")) files = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--attributes")) attributes = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--rounds")) rounds = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--step")) step = std::atoi(argv[i + 1]);
  }
  QTemporaryDir temp;
  const std::string root = temp.path().toStdString() + "/";
  SetUUIDSeed(FixedUUIDSeed());
  lu_test::TCoreOnRoot core(root, atWebLive, R"({"DefaultEnvironment": "_legacy"})");
  core->UserSession.SuperAdminUserName = "root";
  core->SetWorkspace("_none", "", "");
  TSuperAdmin console(core.get());

  const std::string workspace = "root/ws1";
  const std::string folder = root + "workspaces/" + workspace + "/";
  const std::string repository = root + "repo.git";
  const std::string clone = root + "clone/";
  const std::string headApplication = lu_test::ApplicationWithAttributes(attributes);
  WriteFile(folder + "app.lup", headApplication);
  // The application file is the last of the files.
  workspace_bench::WriteTextFiles(folder, files - 1);
  fs::create_directories(folder + ".git");
  const workspace_bench::TBareRepository bareRepository(repository, folder + ".git/bench-index");
  const std::string& git = bareRepository.Git;
  const std::string commit = bareRepository.CommitFolder(folder, "", "head");
  Shell(git + " update-ref refs/heads/" + workspace + " " + commit);
  Shell("git clone -q --branch " + workspace + " " + lu_test::Quoted(repository) + " " + lu_test::Quoted(clone));

  // The same changes on both sides. The two versions of the application file that the first
  // listings after a change take in turn: as many attributes renamed, to other names.
  const std::string changedApplication = lu_test::WithRenamedAttributes(headApplication, step);
  const std::string renamedAgain = lu_test::ChangedApplicationBytes(headApplication, [step](TApplication& application) {
    for (TTable* table : application.MultiDataSet().GetTables()) {
      if (table->Name() != "Data") continue;
      int i = 0;
      for (TTableItem* attribute : table->GetAttributes())
        if (i++ % step == 0) attribute->FDisplayName += " renamed again";
    }
  });
  const std::string* currentApplication = &changedApplication;
  for (const std::string& side : {folder, clone}) {
    WriteFile(side + "app.lup", changedApplication);
    for (int i = 0; i < 10; ++i)
      WriteFile(side + workspace_bench::FileName(i * 37), "changed " + std::to_string(i) + "\n");
  }
  std::printf("%d files, application of %zu document nodes (%zu bytes), %d attributes renamed\n", files,
              DocumentNodes(headApplication), headApplication.size(), (attributes + step - 1) / step);

  const std::string statusOut = root + "status.txt", diffOut = root + "diff.txt";
  const auto gitStatus = [&] {
    if (!Git({"-C", clone, "status", "--porcelain"}, {}, statusOut)) Fail("git status failed");
  };
  const auto gitDiffStat = [&] {
    if (!Git({"-C", clone, "diff", "--stat=1000"}, {}, diffOut)) Fail("git diff failed");
  };
  // What any git command costs before it reads a file: its process start.
  const std::string versionOut = root + "version.txt";
  const auto gitVersion = [&] {
    if (!Git({"--version"}, {}, versionOut)) Fail("git --version failed");
  };
  std::string statusJson, listingJson;
  const auto ourStatus = [&] {
    TJSONArray array;
    console.WriteWorkspaceFileTree(array, workspace);
    statusJson = array.GetJSON();
  };
  const auto ourListing = [&] {
    listingJson = console.GetCommitDifferences("HEAD:" + workspace, "WORKSPACE:" + workspace, 0).GetJSON();
  };
  const auto applicationsAlone = [&] {
    TOwnedApplication older = ReadApplicationBytes(core.get(), headApplication);
    TOwnedApplication newer = ReadApplicationBytes(core.get(), *currentApplication);
    DiffApplicationVersions(*older, *newer, false);
  };
  // What a listing after a change does at least: the current version read and compared against a base
  // version read once.
  const std::shared_ptr<TDiffBase> keptBase = PrepareDiffBase(ReadApplicationBytes(core.get(), headApplication));
  const auto comparisonAlone = [&] {
    TOwnedApplication newer = ReadApplicationBytes(core.get(), *currentApplication);
    DiffApplicationVersions(*keptBase, *newer, false);
  };
  // Outside the timers: the application file takes the other of its two versions on both sides.
  const auto changeApplication = [&] {
    currentApplication = currentApplication == &changedApplication ? &renamedAgain : &changedApplication;
    for (const std::string& side : {folder, clone}) WriteFile(side + "app.lup", *currentApplication);
  };

  // Warm both sides once (git refreshes the clone's index), then check what each lists.
  gitStatus();
  gitDiffStat();
  ourStatus();
  ourListing();
  const std::set<std::string> gitPaths = Lines(ReadWhole(statusOut), 3);
  if (ChangedPaths(statusJson) != gitPaths) Fail("the status tree's changed paths differ from git status");
  if (ChangedPaths(listingJson) != gitPaths) Fail("the listing's changed paths differ from git status");
  if (gitPaths.size() != 11) Fail("git lists " + std::to_string(gitPaths.size()) + " changed paths, not 11");
  if (listingJson.find("\"mergeconflict\"") == std::string::npos) Fail("the listing shows no application difference");

  {
    // Where the status tree spends its time: the working folder's commit, then the tree itself.
    GitRepository repo;
    OpenWorkspaceRepository(core->CoreGit(), repo, workspace, 0);
    KeepNewObjectsInMemory(repo);
    std::string headId, nowId;
    const double head = TimeSeconds(
        [&] { headId = GitOidToString(*git_commit_id(console.ResolveCommitSpec(repo, "HEAD:" + workspace).ptr())); });
    const double now = TimeSeconds(
        [&] { nowId = GitOidToString(*git_commit_id(console.ResolveCommitSpec(repo, "WORKSPACE:" + workspace).ptr())); });
    const double treeTime = TimeSeconds([&] {
      TJSONArray a;
      console.WriteWorkspaceStatusTree(repo, a, workspace, headId, nowId, 1, folder);
    });
    std::printf("status tree parts: head %.3f s, working-folder commit %.3f s, tree %.3f s\n", head, now, treeTime);
  }
  std::vector<double> statusRatios, wholeRatios, computedRatios, ours, peers, listings, diffs, computedListings,
      computedDiffs, computedStatuses, alone, comparisons, starts;
  const auto checkRound = [&](int round, const char* row) {
    const std::set<std::string> roundPaths = Lines(ReadWhole(statusOut), 3);
    if (roundPaths != gitPaths) Fail("git status lists other paths in round " + std::to_string(round + 1));
    if (ChangedPaths(statusJson) != roundPaths || ChangedPaths(listingJson) != roundPaths)
      Fail("round " + std::to_string(round + 1) + ", " + row + ": our changed paths differ from git status");
  };
  for (int round = 0; round < rounds; ++round) {
    const bool gitFirst = round % 2 == 0;
    double ourTime = 0, gitTime = 0;
    if (gitFirst) gitTime = TimeSeconds(gitStatus);
    ourTime = TimeSeconds(ourStatus);
    if (!gitFirst) gitTime = TimeSeconds(gitStatus);
    // No change since the last listing: the kept comparison answers.
    double listing = 0, diffStat = 0;
    if (gitFirst) diffStat = TimeSeconds(gitDiffStat);
    listing = TimeSeconds(ourListing);
    if (!gitFirst) diffStat = TimeSeconds(gitDiffStat);
    checkRound(round, "kept comparison");
    // The first listing after a change compares the two versions.
    changeApplication();
    double computed = 0, computedDiff = 0, computedStatus = 0;
    if (gitFirst) {
      computedDiff = TimeSeconds(gitDiffStat);
      computedStatus = TimeSeconds(gitStatus);
    }
    computed = TimeSeconds(ourListing);
    if (!gitFirst) {
      computedDiff = TimeSeconds(gitDiffStat);
      computedStatus = TimeSeconds(gitStatus);
    }
    checkRound(round, "computed comparison");
    const double applications = TimeSeconds(applicationsAlone);
    const double comparison = TimeSeconds(comparisonAlone);
    const double start = TimeSeconds(gitVersion);
    ours.push_back(ourTime);
    peers.push_back(gitTime);
    listings.push_back(listing);
    diffs.push_back(diffStat);
    computedListings.push_back(computed);
    computedDiffs.push_back(computedDiff);
    computedStatuses.push_back(computedStatus);
    alone.push_back(applications);
    comparisons.push_back(comparison);
    starts.push_back(start);
    statusRatios.push_back(ourTime / gitTime);
    wholeRatios.push_back(listing / (diffStat + gitTime));
    computedRatios.push_back(computed / (computedDiff + computedStatus));
    std::printf(
        "round %d: status tree %.3f s, git status %.3f s (%.2fx); listing, kept comparison %.3f s, git diff --stat "
        "%.3f s (listing / (diff --stat + status) %.2fx); first listing after a change, computed comparison "
        "%.3f s, git diff --stat %.3f s, git status %.3f s (%.2fx); current version compared alone %.3f s; "
        "applications alone %.3f s; git --version %.4f s\n",
        round + 1, ourTime, gitTime, statusRatios.back(), listing, diffStat, wholeRatios.back(), computed,
        computedDiff, computedStatus, computedRatios.back(), comparison, applications, start);
  }
  if (Median(computedListings) < Median(comparisons))
    Fail("the first listing after a change is faster than its comparison alone: it did not compare");
  if (!dump.empty()) {
    WriteFile(dump + ".status.json", statusJson);
    WriteFile(dump + ".listing.json", listingJson);
  }
  std::printf("status tree median %.3f s beside git status %.3f s: ratio %.2f (target 2.0)\n", Median(ours),
              Median(peers), Median(statusRatios));
  std::printf("whole listing, kept comparison (no change since the last listing) median %.3f s beside git diff "
              "--stat %.3f s plus git status %.3f s: ratio %.2f (target 2.0)\n",
              Median(listings), Median(diffs), Median(peers), Median(wholeRatios));
  std::printf("whole listing, computed comparison (first listing after a change) median %.3f s beside git diff "
              "--stat %.3f s plus git status %.3f s: ratio %.2f\n",
              Median(computedListings), Median(computedDiffs), Median(computedStatuses), Median(computedRatios));
  std::printf("for information: the current version read and compared against a kept base alone %.3f s; the "
              "two application versions loaded and compared alone %.3f s; git's process start (git --version) "
              "%.4f s\n",
              Median(comparisons), Median(alone), Median(starts));
  return 0;
}

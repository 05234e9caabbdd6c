// A new workspace from a file:// remote's branch beside "git clone --single-branch --branch" of the
// same remote, each into an empty repository, the two work trees compared afterwards.
// Arguments: file count (10000), total megabytes (200), runs (3).

#include "BenchTiming.h"
#include "UInstallLayout.h"
#include "core/UCore.h"
#include "fixtures/core/GitRemotes.h"
#include "storage/streams/UFileToString.h"
#include "superadmin/USuperAdmin.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace DudizezAzevoz;

namespace {

// Text of exactly the given size from random words and numbers. The generator is taken by
// reference and moves on with each call, so successive files differ while a run with the same seed
// repeats them.
std::string Content(std::mt19937_64& random, size_t size) {
  static const char* const words[] = {"attribute", "table", "value", "{\"uid\":", "\"name\":", "42,",
                                      "dashboard", "\n", "  ", "filter", "0.5", "expression"};
  std::string text;
  // The last round starts below size and adds at most 15 characters, "expression" and five digits,
  // so 16 spare ones avoid a reallocation before the cut.
  text.reserve(size + 16);
  while (text.size() < size) {
    text += words[random() % 12];
    if (random() % 4 == 0) text += std::to_string(random() % 100000);
  }
  text.resize(size);
  return text;
}

// Relative path to content of every file below the folder, ".git" and the workspace's own ".lu"
// folder left out.
std::map<std::string, std::string> WorkTree(const fs::path& folder) {
  std::map<std::string, std::string> files;
  // The loop keeps the iterator itself, since a range-based for would give no access to
  // disable_recursion_pending.
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = it->path().filename().string();
    if (it->is_directory() && (name == ".git" || name == ".lu")) {
      // Without this the walk would still descend: continue skips only the folder's own entry.
      it.disable_recursion_pending();
      continue;
    }
    // Keys are relative to the folder, so that trees at different places compare equal. Empty
    // folders leave no trace in the map.
    if (it->is_regular_file()) files[fs::relative(it->path(), folder).string()] = FileToBytes(it->path().string());
  }
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  const size_t fileCount = argc > 1 ? std::stoul(argv[1]) : 10000;
  const size_t megabytes = argc > 2 ? std::stoul(argv[2]) : 200;
  const int runs = argc > 3 ? std::stoi(argv[3]) : 3;
  // The process id keeps benchmarks running at the same time out of each other's folders.
  const fs::path folder = fs::temp_directory_path() / ("workspace-creation-bench-" + std::to_string(getpid()));
  const std::string root = folder.string() + "/";
  fs::create_directories(folder / "databases");
  std::ofstream(folder / "databases" / "ServerSettings.json") << R"({"DefaultEnvironment": "_legacy"})";

  // A fixed seed gives the same files in every run of the benchmark.
  std::mt19937_64 random(11);
  lu_test::TRemoteFiles content;
  // Integer division: 200 MB over 10000 files is 209715200 / 10000 = 20971 bytes each, so the
  // total falls slightly short of the request.
  const size_t each = megabytes * 1024 * 1024 / fileCount;
  for (size_t i = 0; i < fileCount; ++i)
    content["app" + std::to_string(i % 40) + "/file" + std::to_string(i) + ".json"] = Content(random, each);
  const std::string remote = root + "remote.git";
  lu_test::PushBranch(remote, "b", content);
  // Frees the generated contents, about 200 MB by default, before anything is timed.
  content.clear();
  const std::string url = "file://" + remote;
  std::ofstream(folder / "databases" / "remotes.json") << "[\"" + url + "\"]";

  TInstallLayout layout = GetInstallLayout();
  layout.FInstallDir = root;
  // Has to precede the core, which is to work in the temporary folder.
  SetInstallLayout(std::make_unique<TInstallLayout>(layout));
  auto core = std::make_unique<TCore>(atWebLive);
  core->UserSession.SuperAdminUserName = "bench";
  TSuperAdmin console(core.get());

  std::vector<double> ours;
  std::vector<double> peer;
  const fs::path workspace = folder / "workspaces" / "62656E6368" / "ws";
  const fs::path clone = folder / "clone";
  for (int run = 0; run < runs; ++run) {
    // Both sides start from nothing in each run. Removing repo.git matters as much as the work
    // trees, since objects fetched earlier would spare the next run the transfer. The removals are
    // not timed, and the last run's trees stay for the comparison.
    fs::remove_all(folder / "workspaces");
    fs::remove_all(folder / "repo.git");
    fs::remove_all(clone);
    ours.push_back(lu_bench::TimeMs([&] { console.CreateWorkspace("ws", url, "b"); }));
    peer.push_back(lu_bench::TimeMs(
        [&] { lu_test::Git({"clone", "-q", "--single-branch", "--branch", "b", url, clone.string()}); }));
  }
  const std::map<std::string, std::string> mine = WorkTree(workspace);
  // Comparing the trees alone would pass if both lacked the same files; the count rules that out.
  if (mine.size() != fileCount) lu_bench::Fail("the workspace holds " + std::to_string(mine.size()) + " files");
  if (mine != WorkTree(clone)) lu_bench::Fail("the workspace differs from git's clone");

  const double oursMs = lu_bench::Median(ours);
  const double peerMs = lu_bench::Median(peer);
  std::printf("files %zu, %zu MB, median of %d runs\n", fileCount, megabytes, runs);
  std::printf("CreateWorkspace          %9.1f ms\n", oursMs);
  std::printf("git clone --single-branch %8.1f ms\n", peerMs);
  std::printf("ratio %.2f (target at most 2.0)\n", oursMs / peerMs);
  // Ends the core before the folder it works in disappears.
  core.reset();
  fs::remove_all(folder);
  return 0;
}

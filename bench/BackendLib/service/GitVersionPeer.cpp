// The two git-layer walks a user waits for, each beside the git command line on the same
// repository in the same run, rounds paired and alternating which side goes first:
// - the generation numbers of a generated history (N commits, a merge every tenth, written with
//   git fast-import) beside `git rev-list --count`, the same count checked;
// - a commit of a work directory of F files (M MB of text that zlib cannot shrink much, in
//   folders of 100) beside `git add -A` and `git write-tree` into a fresh index, the same tree id
//   checked; each round writes into fresh repositories on both sides.
// git is started without a shell. Prints each round, each side's median and the ratio (median of
// the paired rounds' ratios with their min and max).
//   build/bench/git_version_peer [--commits N] [--files N] [--mb N] [--rounds N]

#include "BackendLib/service/GitPeer.h"
#include "service/UGit.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <fcntl.h>
#include <git2.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace DudizezAzevoz;
using namespace git_peer;

namespace {

[[noreturn]] void Fail(const char* text) {
  std::fprintf(stderr, "%s\n", text);
  std::exit(1);
}

struct TRatios {
  std::vector<double> ours, peers, ratios;
  void Add(double our, double peer) {
    ours.push_back(our);
    peers.push_back(peer);
    ratios.push_back(our / peer);
  }
  void Print(const char* our, const char* peer) const {
    std::printf("%s median %.3f s; %s median %.3f s; ratio %.2f [%.2f-%.2f] (median of the paired rounds [min-max])\n",
                our, Median(ours), peer, Median(peers), Median(ratios),
                *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()));
  }
};

// A fast-import stream of n commits on refs/heads/main: runs of commits on a side line that
// branches from main, merged back every tenth commit; the last commit is a merge, so main
// reaches every commit.
std::string HistoryStream(int n) {
  std::string stream;
  int mainTip = 0;
  int sideTip = 0;
  for (int i = 1; i <= n; ++i) {
    const bool merge = (i % 10 == 0 || i == n) && sideTip != 0 && mainTip != 0;
    const bool side = !merge && i % 3 == 0 && mainTip != 0 && i != n;
    stream += side ? "commit refs/heads/side\n" : "commit refs/heads/main\n";
    stream += "mark :" + std::to_string(i) + "\n";
    stream += "committer Bench <bench@example.org> " + std::to_string(1600000000 + i) + " +0000\n";
    const std::string message = "commit " + std::to_string(i) + "\n";
    stream += "data " + std::to_string(message.size()) + "\n" + message;
    const int parent = side ? (sideTip ? sideTip : mainTip) : mainTip;
    if (parent) stream += "from :" + std::to_string(parent) + "\n";
    if (merge) stream += "merge :" + std::to_string(sideTip) + "\n";
    stream += "\n";
    if (side) {
      sideTip = i;
    } else {
      mainTip = i;
      if (merge) sideTip = 0;
    }
  }
  return stream;
}

void GenerationNumbers(const std::string& root, int commits, int rounds) {
  const std::string repo = root + "history.git";
  if (!Git({"init", "-q", "--bare", repo})) Fail("git init failed (scripts/install-bench-peers installs git)");
  const std::string streamFile = root + "history.fi";
  std::ofstream(streamFile, std::ios::binary) << HistoryStream(commits);
  if (!Git({"--git-dir=" + repo, "fast-import", "--quiet"}, streamFile)) Fail("git fast-import failed");
  GitRepository repository;
  repository.open(repo);
  GitReference main;
  main.lookup(repository, "refs/heads/main");
  const git_oid head = *git_reference_target(main.ptr());
  const std::string countFile = root + "count.out";
  std::printf("history of %d commits with merges\n", commits);
  TRatios figures;
  for (int round = 0; round < rounds; ++round) {
    double our = 0, peer = 0;
    size_t ourCount = 0, peerCount = 0;
    for (int side = 0; side < 2; ++side) {
      if ((side == 0) == (round % 2 == 0)) {
        const auto start = std::chrono::steady_clock::now();
        const TGitGenerationNumbers numbers = ComputeGenerationNumbers(repository, head, 0);
        our = Seconds(start);
        ourCount = numbers.size();
      } else {
        const auto start = std::chrono::steady_clock::now();
        if (!Git({"--git-dir=" + repo, "rev-list", "--count", "refs/heads/main"}, {}, countFile))
          Fail("git rev-list failed");
        peer = Seconds(start);
        peerCount = std::strtoull(ReadWhole(countFile).c_str(), nullptr, 10);
      }
    }
    if (ourCount != peerCount || ourCount != static_cast<size_t>(commits)) {
      std::fprintf(stderr, "counts differ: ours %zu, git %zu, made %d\n", ourCount, peerCount, commits);
      std::exit(1);
    }
    figures.Add(our, peer);
    std::printf("round %d: ComputeGenerationNumbers %.3f s, git rev-list --count %.3f s, ratio %.2f\n", round + 1, our,
                peer, our / peer);
  }
  figures.Print("ComputeGenerationNumbers", "git rev-list --count");
}

// Lines of 99 characters from a 64-character alphabet, different in every file.
void WriteWorkdir(const std::string& folder, int files, size_t bytesPerFile) {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789<>";
  uint64_t state = 0x9E3779B97F4A7C15ull;
  std::string text(bytesPerFile, '\n');
  for (int f = 0; f < files; ++f) {
    for (size_t i = 0; i < bytesPerFile; ++i) {
      if (i % 100 == 99) continue;
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      text[i] = alphabet[state & 63];
    }
    const std::string dir = folder + "d" + std::to_string(f / 100) + "/";
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "f" + std::to_string(f % 100) + ".txt", std::ios::binary) << text;
  }
}

void WorkdirCommit(const std::string& root, int files, size_t megabytes, int rounds) {
  const std::string work = root + "work/";
  WriteWorkdir(work, files, (megabytes << 20) / static_cast<size_t>(files));
  std::printf("work directory of %d files, %zu MB\n", files, megabytes);
  TRatios figures;
  for (int round = 0; round < rounds; ++round) {
    double our = 0, peer = 0;
    std::string ourTree, peerTree;
    const std::string ours = root + "ours-" + std::to_string(round) + ".git/";
    const std::string peers = root + "peer-" + std::to_string(round) + ".git";
    for (int side = 0; side < 2; ++side) {
      if ((side == 0) == (round % 2 == 0)) {
        GitRepository repository;
        repository.init(ours);
        repository.set_workdir(work);
        GitSignature signature;
        signature.now("Bench", "bench@example.org");
        git_oid emptyTree;
        GitTreeBuilder(repository).write(emptyTree);
        GitTree tree;
        tree.lookup(repository, emptyTree);
        GitCommit parent;
        parent.create(repository, "", signature, "root", tree, {});
        const auto start = std::chrono::steady_clock::now();
        GitCommit commit;
        commit.create_from_workdir(repository, *git_commit_id(parent.ptr()), signature, "work",
                                   [](std::string_view, std::string_view, std::string_view, int64_t) { return 0; });
        our = Seconds(start);
        ourTree = GitOidToString(*git_commit_tree_id(commit.ptr()));
      } else {
        if (!Git({"init", "-q", "--bare", peers})) Fail("git init failed");
        const std::string treeFile = root + "tree.out";
        const auto start = std::chrono::steady_clock::now();
        if (!Git({"--git-dir=" + peers, "--work-tree=" + work, "add", "-A"})) Fail("git add failed");
        if (!Git({"--git-dir=" + peers, "write-tree"}, {}, treeFile)) Fail("git write-tree failed");
        peer = Seconds(start);
        peerTree = ReadWhole(treeFile);
        while (!peerTree.empty() && (peerTree.back() == '\n' || peerTree.back() == '\r')) peerTree.pop_back();
      }
    }
    if (ourTree != peerTree) {
      std::fprintf(stderr, "trees differ: ours %s, git %s\n", ourTree.c_str(), peerTree.c_str());
      std::exit(1);
    }
    std::filesystem::remove_all(ours);
    std::filesystem::remove_all(peers);
    figures.Add(our, peer);
    std::printf("round %d: create_from_workdir %.3f s, git add -A + write-tree %.3f s, ratio %.2f\n", round + 1, our,
                peer, our / peer);
  }
  figures.Print("create_from_workdir", "git add -A + write-tree");
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  int commits = 20000;
  int files = 10000;
  size_t megabytes = 200;
  int rounds = 5;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    if (name == "--commits") commits = std::max(2, std::atoi(argv[i + 1]));
    if (name == "--files") files = std::max(1, std::atoi(argv[i + 1]));
    if (name == "--mb") megabytes = static_cast<size_t>(std::max(1, std::atoi(argv[i + 1])));
    if (name == "--rounds") rounds = std::max(1, std::atoi(argv[i + 1]));
  }
  QTemporaryDir temp;
  const std::string root = temp.path().toStdString() + "/";
  GenerationNumbers(root, commits, rounds);
  WorkdirCommit(root, files, megabytes, rounds);
  return 0;
}

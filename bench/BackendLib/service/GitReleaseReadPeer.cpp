// Reads one application file of N MB (pseudo-random text that zlib cannot shrink much) out of a
// release in the shared repository as the program opens it ("lu-git://tag/<id>/<file>" through the
// core's OpenPathStream, the temporary root published as the installation root) beside `git cat-file
// blob` of the same object (started without a shell, its output sent to a file), a round of each
// alternating in the same run; both results checked by SHA-1. Prints each round, each side's best
// and median, the ratio (median of the paired rounds' ratios with their min and max) and our peak
// memory over the resident size before the read.
//   build/bench/git_release_read_peer [--mb N] [--rounds N]

#include "BackendLib/service/GitPeer.h"
#include "UInstallLayout.h"
#include "UStreams.h"
#include "ProcessStatus.h"
#include "core/UCore.h"
#include "fixtures/core/ReleaseRepository.h"
#include "service/UGit.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <fcntl.h>
#include <git2.h>
#include <openssl/sha.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using namespace DudizezAzevoz;
using namespace git_peer;

namespace {

std::string Sha1(const std::string& bytes) {
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  std::string hex;
  for (const unsigned char byte : digest) {
    static const char digits[] = "0123456789abcdef";
    hex += digits[byte >> 4];
    hex += digits[byte & 15];
  }
  return hex;
}

// Lines of 99 characters from a 64-character alphabet: about six bits per byte, so the stored
// object stays close to the file's size and the read does honest inflating.
std::string MakeApplicationText(size_t bytes) {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789<>";
  std::string text(bytes, '\n');
  uint64_t state = 0x9E3779B97F4A7C15ull;
  for (size_t i = 0; i < bytes; ++i) {
    if (i % 100 == 99) continue;
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    text[i] = alphabet[state & 63];
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  size_t megabytes = 200;
  int rounds = 5;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    if (name == "--mb") megabytes = static_cast<size_t>(std::max(1, std::atoi(argv[i + 1])));
    if (name == "--rounds") rounds = std::max(1, std::atoi(argv[i + 1]));
  }
  QTemporaryDir temp;
  const std::string root = temp.path().toStdString() + "/";
  TInstallLayout layout = GetInstallLayout();
  layout.FInstallDir = root;
  SetInstallLayout(std::make_unique<TInstallLayout>(layout));

  std::string expected;
  std::string tag;
  std::string blob;
  {
    const std::string text = MakeApplicationText(megabytes << 20);
    expected = Sha1(text);
    tag = lu_test::WriteRelease(root, "production", {{"app.lumora", text}});
    git_oid oid;
    git_odb_hash(&oid, text.data(), text.size(), GIT_OBJECT_BLOB);
    blob = GitOidToString(oid);
  }
  // The object as stored, for the figures.
  const std::string object = root + "repo.git/objects/" + blob.substr(0, 2) + "/" + blob.substr(2);
  std::ifstream stored(object, std::ios::binary | std::ios::ate);
  std::printf("application file %zu MB, stored object %.1f MB\n", megabytes,
              static_cast<double>(stored.tellg()) / (1 << 20));

  // The release path as the applications root of an environment names it.
  const std::string path = "lu-git://tag/" + tag + "/app.lumora";
  const std::string gitOut = root + "cat-file.out";
  std::vector<double> ours, peers, ratios;
  uint64_t peakGrowth = 0;
  for (int round = 0; round < rounds; ++round) {
    double our = 0, peer = 0;
    for (int side = 0; side < 2; ++side) {
      // Alternate which side goes first, so neither always meets a warm cache.
      if ((side == 0) == (round % 2 == 0)) {
        bench::ResetPeak();
        const uint64_t before = bench::StatusBytes("VmRSS:");
        const auto start = std::chrono::steady_clock::now();
        const std::unique_ptr<TStream> stream = OpenPathStream(path, true);
        our = Seconds(start);
        peakGrowth = std::max(peakGrowth, bench::StatusBytes("VmHWM:") - before);
        if (Sha1(StreamToString(*stream)) != expected) {
          std::fprintf(stderr, "our bytes differ\n");
          return 1;
        }
      } else {
        const auto start = std::chrono::steady_clock::now();
        if (!Git({"--git-dir=" + root + "repo.git", "cat-file", "blob", blob}, {}, gitOut)) {
          std::fprintf(stderr, "git cat-file failed (scripts/install-bench-peers installs git)\n");
          return 1;
        }
        peer = Seconds(start);
        if (Sha1(ReadWhole(gitOut)) != expected) {
          std::fprintf(stderr, "git's bytes differ\n");
          return 1;
        }
      }
    }
    ours.push_back(our);
    peers.push_back(peer);
    ratios.push_back(our / peer);
    std::printf("round %d: OpenPathStream %.3f s, git cat-file %.3f s, ratio %.2f\n", round + 1, our, peer,
                our / peer);
  }
  std::printf("OpenPathStream best %.3f s, median %.3f s; git cat-file best %.3f s, median %.3f s; "
              "ratio %.2f [%.2f-%.2f] (median of the paired rounds [min-max]); our peak memory %.0f MB over the "
              "resident size before the read (file %zu MB)\n",
              *std::min_element(ours.begin(), ours.end()), Median(ours), *std::min_element(peers.begin(), peers.end()),
              Median(peers), Median(ratios), *std::min_element(ratios.begin(), ratios.end()),
              *std::max_element(ratios.begin(), ratios.end()), static_cast<double>(peakGrowth) / (1 << 20), megabytes);
  return 0;
}

// The download of a release archive (the writer on the pull stream, read in 64 KiB chunks into a
// file) beside "git archive --format=zip" of the same tree, every entry compared afterwards.
// Arguments: file count (5000) and total megabytes (1024).

#include "BenchZipFiles.h"
#include "fixtures/core/LocalReleases.h"
#include "service/UGit.h"
#include "storage/streams/UPullStream.h"
#include "superadmin/UApplicationReleases.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

namespace fs = std::filesystem;
using namespace DudizezAzevoz;

namespace {

// Text-like content that deflate shrinks to about a third, as application files do.
std::string Content(std::mt19937_64& random, size_t size) {
  // The list has 14 entries, the same number as in the modulus below; the two must change
  // together.
  static const char* const words[] = {"attribute", "table", "value", "{\"uid\":", "\"name\":", "42,", "null,",
                                      "dashboard", "\n", "  ", "filter", "0.5", "expression", "process"};
  std::string text;
  // The last pass can overshoot the size by up to 14 characters: it starts at size - 1 at most and
  // adds a word of up to 10 characters and a number of up to 5 digits. The extra 16 spare a
  // reallocation.
  text.reserve(size + 16);
  while (text.size() < size) {
    text += words[random() % 14];
    if (random() % 4 == 0) text += std::to_string(random() % 100000);
  }
  // Cuts the overshoot off, if need be in the middle of a word, so that every file has exactly the
  // requested size.
  text.resize(size);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const size_t files = argc > 1 ? std::stoul(argv[1]) : 5000;
  const size_t megabytes = argc > 2 ? std::stoul(argv[2]) : 1024;
  // The process id keeps benches that run at the same time out of each other's folder.
  const fs::path folder = fs::temp_directory_path() / ("release-zip-bench-" + std::to_string(getpid()));
  fs::create_directories(folder);
  const std::string root = folder.string() + "/";

  std::mt19937_64 random(7);
  lu_test::TReleaseFiles content;
  // Integer division drops the remainder: 1024 MB over 5000 files gives 214,748 bytes each,
  // slightly less than the total asked for.
  const size_t each = megabytes * 1024 * 1024 / files;
  // The files spread over 50 folders, so file 51 becomes app1/file51.json.
  for (size_t i = 0; i < files; ++i)
    content["app" + std::to_string(i % 50) + "/file" + std::to_string(i) + ".json"] = Content(random, each);
  const lu_test::TLocalRelease release = lu_test::WriteLocalRelease(root, content, "main", "bench");
  content.clear();
  // Read before the download as the baseline for the second reading. Being a peak, the second
  // figure grows only if the download needs more than the set-up did.
  const int64_t afterSetUp = lu_bench::PeakMegabytes();

  const std::string ours = root + "ours.zip";
  // Opening the repository and reading the tree into an index count towards the time, because the
  // git command has to open the repository and read the tree as well.
  const double oursMs = lu_bench::TimeMs([&] {
    ReleaseZipSource source;
    source.Repository = std::make_shared<GitRepository>();
    source.Repository->open(root + "repo.git/");
    GitTree tree;
    tree.lookup(*source.Repository, ParseGitOid(release.TreeId));
    source.Index = std::make_shared<GitIndex>(GitIndex::create());
    source.Index->read_tree(tree);
    source.Message = release.Message;
    // The source moves into the callback, which keeps the repository and the index alive for as
    // long as the stream can be read.
    const std::unique_ptr<TPullStream> stream =
        MakePullStream([source = std::move(source)](TStream* out) { WriteApplicationReleaseZip(source, out); });
    lu_bench::StreamToFile(*stream, ours);
  });
  const int64_t afterOurs = lu_bench::PeakMegabytes();

  const std::string theirs = root + "git.zip";
  const std::string gitCommand =
      "git --git-dir='" + root + "repo.git' archive --format=zip -o '" + theirs + "' " + release.TreeId;
  int gitStatus = 0;
  // This time includes starting the shell and the git process.
  const double gitMs = lu_bench::TimeMs([&] { gitStatus = std::system(gitCommand.c_str()); });
  if (gitStatus != 0) lu_bench::Fail("git archive failed");
  // The archive is written at the maximum level; git's default is level 6.
  const std::string gitMaximum = root + "git9.zip";
  const double gitMaximumMs = lu_bench::TimeMs([&] {
    gitStatus = std::system(("git --git-dir='" + root + "repo.git' archive --format=zip -9 -o '" + gitMaximum + "' " +
                             release.TreeId)
                                .c_str());
  });
  if (gitStatus != 0) lu_bench::Fail("git archive -9 failed");

  // In the script a is our archive and b the one from git. Folder entries of git are skipped, and
  // the metadata file, which only our archive has, is left out of the comparison of names.
  // Contents are compared unpacked, so different compression does not matter.
  lu_bench::CheckZipFiles(
      "names = [n for n in b.namelist() if not n.endswith('/')]\n"
      "assert sorted(names) == sorted(n for n in a.namelist() if n != '.git/lu/tag-metadata.txt'), 'names'\n"
      "assert all(a.read(n) == b.read(n) for n in names), 'content'\n",
      ours, theirs);

  // A ratio above 1 means that our writer took longer than git.
  std::printf("release archive: %zu files, %zu MB: ours %.0f ms (%.0f MB), git archive %.0f ms (%.0f MB), ratio %.2f\n",
              files, megabytes, oursMs, static_cast<double>(fs::file_size(ours)) / 1048576.0, gitMs,
              static_cast<double>(fs::file_size(theirs)) / 1048576.0, oursMs / gitMs);
  std::printf("git archive -9: %.0f ms (%.0f MB), ratio %.2f\n", gitMaximumMs,
              static_cast<double>(fs::file_size(gitMaximum)) / 1048576.0, oursMs / gitMaximumMs);
  std::printf("peak memory: %lld MB after set-up, %lld MB after the download (largest file %zu KB)\n",
              static_cast<long long>(afterSetUp), static_cast<long long>(afterOurs), each / 1024);
  fs::remove_all(folder);
  return 0;
}

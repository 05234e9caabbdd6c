// The console's disk figures over a generated installation of 200,000 files in the ten counted
// folders, beside `du -sb` of the same folders in the same run. Every figure is checked against the
// sum of `find <folder> -type f -printf '%s\n'`; prints the median times and their ratio.

#include "BenchTiming.h"

#include "UInstallLayout.h"
#include "core/UCore.h"
#include "service/UProcess.h"
#include "superadmin/UDiskUsage.h"

#include <QTemporaryDir>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace DudizezAzevoz;

constexpr int FilesPerFolder = 20000;
constexpr int FilesPerSubfolder = 100;

// The bytes of the regular files below the folder as find reports them; 0 for a missing folder.
int64_t FindBytes(const std::string& folder) {
  if (!fs::exists(folder)) return 0;
  const TProcessResult result = RunProcess("/usr/bin/find", {}, {folder, "-type", "f", "-printf", "%s\\n"});
  if (result.FExitCode != 0) lu_bench::Fail("find " + folder + ": " + result.FStdErr);
  std::istringstream lines(result.FStdOut);
  int64_t total = 0;
  for (int64_t size = 0; lines >> size;) total += size;
  return total;
}

void WriteFiles(const std::string& folder, int seed) {
  const std::string content(4096, 'x');
  for (int i = 0; i < FilesPerFolder; ++i) {
    const std::string sub = folder + "d" + std::to_string(i / FilesPerSubfolder) + "/";
    if (i % FilesPerSubfolder == 0) fs::create_directories(sub);
    std::ofstream(sub + "f" + std::to_string(i), std::ios::binary)
        .write(content.data(), static_cast<std::streamsize>((i * 37 + seed) % 4000));
  }
}

}  // namespace

int main() {
  QTemporaryDir temp;
  const std::string root = temp.path().toStdString() + "/";
  fs::create_directories(root + "databases");
  std::ofstream(root + "databases/ServerSettings.json") << R"({"DefaultEnvironment": "_legacy"})";
  TInstallLayout layout = TInstallLayout::Unpublished();
  layout.FExecutable = root + "bin/Lumora";
  layout.FInstallDir = root;
  SetInstallLayout(std::make_unique<TInstallLayout>(layout));

  const std::vector<std::string> folders = {"workspaces/",   "datax/org1/", "datax/_datasets/", "datax/_instances/",
                                            "builds/",       "serverdata/", "repo.git/",        "databases/",
                                            "datax/_temp/",  "logs/"};
  for (size_t i = 0; i < folders.size(); ++i) WriteFiles(root + folders[i], static_cast<int>(i));
  std::ofstream(root + "rest.txt") << "the rest";

  TCore core(atWebLive);
  std::vector<std::pair<std::string, int64_t>> figures;
  std::vector<std::string> duArguments = {"-sb"};
  for (const std::string& folder : folders) duArguments.push_back(root + folder);
  // Both walks once first, so that both read a warm cache.
  figures = DiskDetails(core);
  RunProcess("/usr/bin/du", {}, duArguments);
  std::vector<double> ours, du;
  for (int run = 0; run < 5; ++run) {
    ours.push_back(lu_bench::TimeMs([&] { figures = DiskDetails(core); }));
    du.push_back(lu_bench::TimeMs([&] {
      const TProcessResult result = RunProcess("/usr/bin/du", {}, duArguments);
      if (result.FExitCode != 0) lu_bench::Fail("du: " + result.FStdErr);
    }));
  }

  int64_t counted = 0;
  for (size_t i = 0; i < folders.size(); ++i) {
    const int64_t expected = FindBytes(root + folders[i]);
    counted += expected;
    if (figures[i].second != expected)
      lu_bench::Fail(figures[i].first + " is " + std::to_string(figures[i].second) + ", find gives " +
                     std::to_string(expected));
  }
  const int64_t other = FindBytes(root) - counted;
  if (figures.back().second != other)
    lu_bench::Fail("DiskUsageOther is " + std::to_string(figures.back().second) + ", find gives " +
                   std::to_string(other));

  const double oursMs = lu_bench::Median(ours);
  const double duMs = lu_bench::Median(du);
  std::printf("getDiskDetails over %d files: %.1f ms; du -sb of the ten folders: %.1f ms; ratio %.2f (target <= 1.5)\n",
              FilesPerFolder * static_cast<int>(folders.size()), oursMs, duMs, oursMs / duMs);
  std::printf("figures checked against find: all %zu equal\n", figures.size());
  return 0;
}

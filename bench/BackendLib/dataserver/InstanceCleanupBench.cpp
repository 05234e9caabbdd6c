// The clean-up of old instances after a run, beside the shell tools on an identical copy of the
// tree in the same run: one module of N instances of F files each (default 1,000 of 50), each in
// its own run, cleaned with the default quotas (two ok, one error kept, so no index wait) and
// timed until the background deletion has finished, beside `rm -rf` of the same folders and
// `find -type f | wc -l` over the whole copy; the surviving folders of both trees are checked
// equal. Also the deletion of N old run records, printed alone. Rounds alternate which side goes
// first; prints each side's median and the ratios.
//   build/bench/instance_cleanup_bench [--instances N] [--files N] [--rounds N]

#include "BenchTiming.h"
#include "UInstallLayout.h"
#include "core/UCore.h"
#include "dataserver/UDataServer.h"
#include "storage/UJsonMarkedFile.h"
#include "storage/USaveCacheThread.h"

#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace DudizezAzevoz;
using lu_bench::Fail;
using lu_bench::Median;
using lu_bench::TimeMs;

namespace {

namespace fs = std::filesystem;

struct TOptions {
  int Instances = 1000;
  int Files = 50;
  int Rounds = 3;
};

TOptions ParseOptions(int argc, char** argv) {
  TOptions options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const int value = std::atoi(argv[i + 1]);
    if (name == "--instances")
      options.Instances = value;
    else if (name == "--files")
      options.Files = value;
    else if (name == "--rounds")
      options.Rounds = value;
    else
      Fail("unknown option " + name);
  }
  if (options.Instances < 4 || options.Files < 1 || options.Rounds < 1) Fail("bad options");
  return options;
}

// The organisation folder of one module's instances: run "20261201-<i>" holds one instance of F + 2
// files (the identity files, caches, the status marker and its tombstone), every
// tenth of them an error; the run folders in the order the clean-up deletes them (oldest first).
std::vector<std::string> WriteInstances(const std::string& organization, const TOptions& options) {
  std::vector<std::string> runs;
  for (int i = 0; i < options.Instances; ++i) {
    const std::string run = "20261201-" + std::to_string(i);
    const std::string folder = organization + run + "/sales.abcdef/";
    fs::create_directories(folder);
    for (const char* name : {"instance.marker", "envtagid.txt", "orgcode.txt", "module.txt"})
      std::ofstream(folder + name) << "";
    std::ofstream(folder + "module.txt") << "sales";
    std::ofstream(folder + "runid.txt") << run;
    for (int f = 0; f < options.Files - 5; ++f) std::ofstream(folder + "cache-" + std::to_string(f) + ".lun") << "data";
    MoveJsonMarker(folder, "status", i % 10 == 9 ? "error" : "ok", "");
    runs.push_back(run);
  }
  return runs;
}

std::set<std::string> Tree(const std::string& folder) {
  std::set<std::string> paths;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) paths.insert(fs::relative(entry.path(), folder));
  return paths;
}

// Waits until the background worker has done every job queued before this call.
void WaitForBackgroundJobs(int round) {
  std::promise<void> done;
  std::future<void> reached = done.get_future();
  TSaveCacheThread::EnqueueWork("bench-marker-" + std::to_string(round), [&done] { done.set_value(); });
  reached.wait();
}

int Shell(const std::string& command) { return std::system(command.c_str()); }

}  // namespace

int main(int argc, char** argv) {
  const TOptions options = ParseOptions(argc, argv);
  QTemporaryDir temp;
  if (!temp.isValid()) Fail("no temporary folder");
  const std::string root = temp.path().toStdString() + "/install/";
  fs::create_directories(root + "databases");
  SetInstallLayout(std::make_unique<TInstallLayout>([&] {
    TInstallLayout layout = TInstallLayout::Unpublished();
    layout.FExecutable = root + "builds/running/bin/Lumora";
    layout.FInstallDir = root;
    return layout;
  }()));
  const TSaveCacheThread worker;
  TCore core(atDataServer, "{\"Environments\": [\"prod\"]}");
  core.SetEnvironment("prod", "tag1");
  TDataServer server(core);
  const std::string environment = root + "datax/_instances/prod/";
  const std::string ours = environment + "north/";
  const std::string copy = temp.path().toStdString() + "/copy/north/";

  std::vector<double> ourTimes, rmTimes, findTimes, recordTimes;
  for (int round = 0; round < options.Rounds; ++round) {
    fs::remove_all(environment);
    fs::remove_all(copy);
    const std::vector<std::string> runs = WriteInstances(ours, options);
    WriteInstances(copy, options);
    // The newest two ok instances and the newest error one stay; the peer removes the rest.
    std::set<std::string> kept;
    int okLeft = 2;
    int errorLeft = 1;
    for (size_t i = runs.size(); i-- > 0;) {
      int& left = i % 10 == 9 ? errorLeft : okLeft;
      if (left > 0) {
        --left;
        kept.insert(runs[i]);
      }
    }
    const std::string list = temp.path().toStdString() + "/list";
    {
      std::ofstream out(list, std::ios::binary);
      for (const std::string& run : runs)
        if (kept.count(run) == 0) out << copy << run << '\0';
    }
    Shell("sync");

    const auto runOurs = [&] {
      ourTimes.push_back(TimeMs([&] {
        server.DeleteOldInstances(environment, "north", "sales");
        WaitForBackgroundJobs(round);
      }));
    };
    const auto runPeer = [&] {
      rmTimes.push_back(TimeMs([&] {
        if (Shell("xargs -0 rm -rf < '" + list + "'") != 0) Fail("rm -rf failed");
      }));
    };
    // find lists the whole copy before rm takes part of it.
    findTimes.push_back(TimeMs([&] {
      if (Shell("find '" + copy + "' -type f | wc -l > /dev/null") != 0) Fail("find failed");
    }));
    if (round % 2 == 0) {
      runOurs();
      runPeer();
    } else {
      runPeer();
      runOurs();
    }
    if (Tree(ours) != Tree(copy)) {
      for (const std::string& path : Tree(ours)) std::fprintf(stderr, "ours: %s\n", path.c_str());
      for (const std::string& path : Tree(copy)) std::fprintf(stderr, "peer: %s\n", path.c_str());
      Fail("the surviving folders differ from the peer's");
    }
    if (Tree(ours).size() != 3 * (static_cast<size_t>(options.Files) + 4))
      Fail("unexpected number of surviving entries: " + std::to_string(Tree(ours).size()));

    // Old run records that no instance names.
    for (int i = 0; i < options.Instances; ++i) {
      const std::string path = environment + "run-20261101-" + std::to_string(i) + ".json";
      std::ofstream(path) << "{\"datetime\": \"2026-11-01 10:00:00\"}";
      fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(24 * 30));
    }
    recordTimes.push_back(TimeMs([&] { server.DeleteOldRunRecords(); }));
    for (int i = 0; i < options.Instances; ++i)
      if (fs::exists(environment + "run-20261101-" + std::to_string(i) + ".json")) Fail("a run record stayed");
    std::printf("round %d: clean-up %.1f ms, rm -rf %.1f ms, find %.1f ms, run records %.1f ms\n", round,
                ourTimes.back(), rmTimes.back(), findTimes.back(), recordTimes.back());
  }
  const double our = Median(ourTimes);
  std::printf(
      "%d instances of %d files: clean-up median %.1f ms; rm -rf %.1f ms (ratio %.2f, target <= 3); "
      "find -type f | wc -l %.1f ms (ratio %.2f)\n",
      options.Instances, options.Files, our, Median(rmTimes), our / Median(rmTimes), Median(findTimes),
      our / Median(findTimes));
  std::printf("%d old run records deleted: median %.1f ms\n", options.Instances, Median(recordTimes));
  return 0;
}

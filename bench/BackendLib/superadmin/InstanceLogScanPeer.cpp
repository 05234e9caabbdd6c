// The instances page colours every run by its log: "getInstanceInfo" over an environment of many
// runs with large logs, beside grep scanning the same files for the same line prefixes, in the same
// run. Every run's status is checked against grep's counts. Arguments: runs, megabytes per log.

#include "BenchTiming.h"
#include "UInstallLayout.h"
#include "core/UCore.h"
#include "fixtures/core/ProjectDatabase.h"
#include "fixtures/service/ServiceTesting.h"
#include "service/URequestUpdate.h"
#include "service/UProcess.h"
#include "superadmin/USuperAdmin.h"

#include <rapidjson/document.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace DudizezAzevoz;

namespace {

// Lines of ordinary output, with reports on instances that do not colour a run; the last lines
// decide the colour, so that every scan reads the whole file.
void WriteLog(const std::string& path, size_t bytes, int kind) {
  std::ofstream out(path, std::ios::binary);
  std::string block;
  // One block is 207 lines: the 200 ordinary ones, an Error line at i = 0, 50, 100 and 150, and a
  // Warning line at i = 0, 70 and 140. Those seven match the timed grep pattern but must not
  // colour the run.
  for (int i = 0; i < 200; ++i) {
    block += "[2024-03-05 07:30:00.123][4711] Info: computing table number " + std::to_string(i) +
             " of the application with a line of ordinary length\n";
    if (i % 50 == 0) block += "[2024-03-05 07:30:00.124][4711] Error: Instance: org1/run/i/ failed\n";
    if (i % 70 == 0) block += "[2024-03-05 07:30:00.125][4711] Warning: Instance: org1/run/i/ slow\n";
  }
  // Only whole blocks are written, so a log can exceed the requested size by just under one block.
  for (size_t written = 0; written < bytes; written += block.size()) out << block;
  // Kind 0 gets neither line, so such a run is expected to have an empty status.
  if (kind == 1) out << "[2024-03-05 08:00:00.000][4711] Warning: disk almost full\n";
  if (kind == 2) out << "[2024-03-05 08:00:00.000][4711] Exception: out of memory\n";
}

// Per file the count grep gives for the pattern.
std::map<std::string, int> GrepCounts(const std::vector<std::string>& arguments) {
  // The exit status is not looked at: grep exits with 1 when no line matches, yet still prints a
  // count of 0 per file.
  const TProcessResult result = RunProcess("/usr/bin/grep", {}, arguments);
  std::map<std::string, int> counts;
  size_t at = 0;
  while (at < result.FStdOut.size()) {
    const size_t end = result.FStdOut.find('\n', at);
    const std::string line = result.FStdOut.substr(at, end - at);
    // Splits at the last colon, so a path that itself holds colons stays whole:
    // "/tmp/x/logs/run7.txt:3" gives that path and 3.
    const size_t colon = line.rfind(':');
    counts[line.substr(0, colon)] = std::atoi(line.c_str() + colon + 1);
    at = end == std::string::npos ? result.FStdOut.size() : end + 1;
  }
  return counts;
}

}  // namespace

int main(int argc, char** argv) {
  // The defaults write 500 logs of 10 MB, about 5 GB below /tmp.
  const int runs = argc > 1 ? std::atoi(argv[1]) : 500;
  const size_t megabytes = argc > 2 ? static_cast<size_t>(std::atoi(argv[2])) : 10;
  // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
  // pointer to a literal.
  char pattern[] = "/tmp/instance_log_scan_XXXXXX";
  if (!::mkdtemp(pattern)) lu_bench::Fail("no temporary folder");
  const std::string root = std::string(pattern) + "/";
  fs::create_directories(root + "databases");
  fs::create_directories(root + "logs");
  fs::create_directories(root + "datax/_instances/prod");
  std::ofstream(root + "databases/ServerSettings.json") << R"({"Environments": ["prod"]})";
  // An empty authentication database with its schema.
  lu_test::WriteAuthenticationDatabase(root + "databases/authentication.db", "");
  std::vector<std::string> logs;
  for (int r = 0; r < runs; ++r) {
    const std::string log = root + "logs/run" + std::to_string(r) + ".txt";
    // The kinds repeat in threes: run 0 stays plain, run 1 ends in a warning, run 2 in an
    // exception, run 3 is plain again.
    WriteLog(log, megabytes << 20, r % 3);
    logs.push_back(log);
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // console reads it. The number in its name is the one in the log's name, which the check below
    // relies on.
    std::ofstream(root + "datax/_instances/prod/run-" + std::to_string(r) + ".json")
        << R"({"datetime":"2024-03-05 07:30:00","logfile":")" << log << R"(","envtagid":""})";
  }

  int exitCode = 0;
  {
    TInstallLayout layout = GetInstallLayout();
    layout.FInstallDir = root;
    // Set up before the core and destroyed after it, so the core lives entirely under the
    // temporary layout.
    const lu_test::TScopedInstallLayout scoped(layout);
    TCore core(atWebLive);
    core.UserSession.SuperAdminUserName = "root";
    TSuperAdmin console(&core);
    const TStringMap params = {{"subtype", "instances"}, {"env", "prod"}, {"task", "getInstanceInfo"}};

    // This pattern also matches the lines on instances, so its counts are used for timing only and
    // dropped.
    std::vector<std::string> grepArguments = {"-c", "-E", "\\] (Error|Exception|Warning): "};
    grepArguments.insert(grepArguments.end(), logs.begin(), logs.end());
    std::string reply;
    std::vector<double> ours;
    std::vector<double> peer;
    // Ours and grep alternate, so that a change in the machine's load touches both; the median of
    // three then drops a single slow round. The reply is overwritten each time and only the last
    // one is checked.
    for (int round = 0; round < 3; ++round) {
      ours.push_back(lu_bench::TimeMs([&] {
        TRequestUpdateSet updates;
        reply = console.HandleQuery(params, &updates).TakeText();
      }));
      peer.push_back(lu_bench::TimeMs([&] { GrepCounts(grepArguments); }));
    }

    // The colour grep's counts give: lines that report on instances do not count.
    std::vector<std::string> errors = {"-c", "-P", "\\] (Error: (?!Instance: )|Exception: )"};
    // The negative lookahead needs -P, as -E has none: "Warning: Instance: org1/run/i/ slow" is
    // passed over, "Warning: disk almost full" counts.
    std::vector<std::string> warnings = {"-c", "-P", "\\] Warning: (?!Instance: )"};
    errors.insert(errors.end(), logs.begin(), logs.end());
    warnings.insert(warnings.end(), logs.begin(), logs.end());
    const std::map<std::string, int> errorCounts = GrepCounts(errors);
    const std::map<std::string, int> warningCounts = GrepCounts(warnings);
    rapidjson::Document document;
    document.Parse(reply.c_str(), reply.size());
    if (document.HasParseError() || !document.IsObject() || !document.HasMember("runs")) lu_bench::Fail(reply.substr(0, 200));
    const auto& list = document["runs"].GetArray();
    // The loop below visits only the runs that were listed, so a missing one has to be caught by
    // the count.
    if (list.Size() != static_cast<rapidjson::SizeType>(runs)) lu_bench::Fail("runs listed: " + std::to_string(list.Size()));
    for (const auto& run : list) {
      const std::string id = run["runid"].GetString();
      const std::string log = root + "logs/run" + id + ".txt";
      // An error outranks a warning: run 2 has one exception line and gives "error", run 1 gives
      // "warning", run 0 an empty string. A run id without a log makes at() throw.
      const std::string expected = errorCounts.at(log) > 0 ? "error" : warningCounts.at(log) > 0 ? "warning" : "";
      if (run["status"].GetString() != expected) lu_bench::Fail("run " + id + ": " + run["status"].GetString());
    }
    const double ratio = lu_bench::Median(ours) / lu_bench::Median(peer);
    std::printf("getInstanceInfo over %d runs of %zu MB: %.0f ms; grep -c -E: %.0f ms; ratio %.2f (target <= 1.5)\n",
                runs, megabytes, lu_bench::Median(ours), lu_bench::Median(peer), ratio);
    // Kept in a variable instead of returning here, so that the folder is still removed.
    if (ratio > 1.5) exitCode = 2;
  }
  // The core, the console and the layout are gone by now, as their block has ended.
  fs::remove_all(root);
  return exitCode;
}

// The test command's own costs, each beside its floor in the same run: "-runtests -list" beside
// "-version" (the program's start; the list adds only the static table, target at most 20 ms
// more), and a parallel run of eight host namespaces that each sleep 200 ms, with eight children
// at once, beside its slowest child (target at most 1.5 times). Every run's output is checked.
// Usage: runtests_bench [--rounds N]

#include "BenchTiming.h"
#include "fixtures/common/ProgramFolder.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct TRun {
  int ExitCode = -1;
  std::string Out;
  std::string Err;
};

// Runs one program to its end and keeps its exit code and both outputs. Closing the write channel
// gives the child an end of input, so one that reads standard input does not wait for more. The
// wait also returns false for a program that never started, so that case ends in the same failure
// as one still running after 120 seconds.
TRun Run(const std::string& program, const std::vector<std::string>& args, const QProcessEnvironment& environment) {
  QProcess process;
  process.setProcessEnvironment(environment);
  QStringList list;
  for (const std::string& arg : args) list << QString::fromStdString(arg);
  process.start(QString::fromStdString(program), list);
  process.closeWriteChannel();
  if (!process.waitForFinished(120000)) lu_bench::Fail(program + " did not end");
  TRun run;
  // A crashed child has no exit code of its own; -1 makes the callers' test for 0 fail.
  run.ExitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  run.Out = process.readAllStandardOutput().toStdString();
  run.Err = process.readAllStandardError().toStdString();
  return run;
}

// Milliseconds of an "hh:mm:ss.zzz" text at the position.
double Elapsed(const std::string& text, size_t at) {
  // The npos test has to come first: npos + 12 wraps round to 11 and would pass the size test.
  if (at == std::string::npos || at + 12 > text.size()) lu_bench::Fail("no elapsed time in: " + text);
  const std::string t = text.substr(at, 12);
  // "00:01:02.345" gives ((0 * 60 + 1) * 60 + 2) * 1000 + 345 = 62345.
  return ((std::stod(t.substr(0, 2)) * 60 + std::stod(t.substr(3, 2))) * 60 + std::stod(t.substr(6, 2))) * 1000 +
         std::stod(t.substr(9, 3));
}

// The run's own time and its slowest child's, from the summary lines.
void ParallelTimes(const std::string& err, double& run, double& slowest) {
  const size_t finished = err.find("Tests finished in ");
  // 18 is the length of the searched text, so the time starts right behind it. A missing summary
  // passes npos on unchanged, which Elapsed turns into a failure.
  run = Elapsed(err, finished == std::string::npos ? finished : finished + 18);
  slowest = 0;
  std::istringstream lines(err);
  int successes = 0;
  for (std::string line; std::getline(lines, line);) {
    const size_t success = line.find("... Success (");
    if (!line.starts_with("[") || success == std::string::npos) continue;
    ++successes;
    slowest = std::max(slowest, Elapsed(line, success + 13));
  }
  // The count must match the eight namespaces main asks for; with a child left out, the slowest
  // time could come out too small and the ratio too large.
  if (successes != 8) lu_bench::Fail("expected 8 successful children in: " + err);
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 10;
  // Stepping by one finds the flag at any position that has a value behind it. Text that is no
  // number becomes 0 and then 1, so the medians always have a value.
  for (int i = 1; i + 1 < argc; ++i)
    if (std::string(argv[i]) == "--rounds") rounds = std::max(1, std::atoi(argv[i + 1]));
  const std::string folder = lu_test::RunningProgramFolder().string();
  const std::string lumora = folder + "/../Lumora/Lumora";
  const std::string host = folder + "/../tests/runtests_host";
  QTemporaryDir logs;
  if (!logs.isValid()) lu_bench::Fail("no temporary folder");
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("LUMORA_LOGDIR", logs.path() + "/");
  environment.insert("RUNTESTS_HOST_CHILDREN", "8");

  std::vector<double> version, list;
  // Both commands run in every round, so a change in machine load during the benchmark touches
  // both medians.
  for (int round = 0; round < rounds; ++round) {
    version.push_back(lu_bench::TimeMs([&] {
      const TRun run = Run(lumora, {"-version"}, environment);
      if (run.ExitCode != 0 || run.Out.find("Qt Version: ") == std::string::npos) lu_bench::Fail("-version: " + run.Err);
    }));
    list.push_back(lu_bench::TimeMs([&] {
      const TRun run = Run(lumora, {"-runtests", "-list"}, environment);
      // Checking the first and the last line also fails a run that prints anything before or after
      // the list.
      if (run.ExitCode != 0 || !run.Out.starts_with("UTestActions\n") || !run.Out.ends_with("\nUTestViews\n"))
        lu_bench::Fail("-runtests -list: " + run.Err);
    }));
  }
  const double versionMs = lu_bench::Median(version);
  const double listMs = lu_bench::Median(list);
  std::printf("-version            %8.1f ms (median of %d)\n", versionMs, rounds);
  std::printf("-runtests -list     %8.1f ms, %+.1f ms beside -version (target at most +20 ms)\n", listMs,
              listMs - versionMs);

  std::vector<double> ratios, runs, slowests, walls;
  const std::vector<std::string> args = {"-runtests", "-parallel", "HostSleep1", "HostSleep2", "HostSleep3",
                                         "HostSleep4", "HostSleep5", "HostSleep6", "HostSleep7", "HostSleep8"};
  for (int round = 0; round < rounds; ++round) {
    TRun run;
    walls.push_back(lu_bench::TimeMs([&] { run = Run(host, args, environment); }));
    if (run.ExitCode != 0) lu_bench::Fail("parallel run: " + run.Err);
    double own = 0, slowest = 0;
    ParallelTimes(run.Err, own, slowest);
    runs.push_back(own);
    slowests.push_back(slowest);
    // Each run is divided by the slowest child of that same run: 260 ms beside 208 ms gives 1.25.
    // The printed ratio is the median of these, so it need not equal the quotient of the two
    // printed medians.
    ratios.push_back(own / slowest);
  }
  std::printf("parallel run of 8   %8.1f ms (process %.1f ms), slowest child %.1f ms, ratio %.2f (target at most 1.5)\n",
              lu_bench::Median(runs), lu_bench::Median(walls), lu_bench::Median(slowests), lu_bench::Median(ratios));
  return 0;
}

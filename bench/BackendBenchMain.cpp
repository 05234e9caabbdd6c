// The benchmarks' main: Google Benchmark's own, except that a benchmark that reports an error (a
// check failed through SkipWithError) makes the program exit non-zero, so that its runner sees it.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The reporter the format asks for, counting the runs that ended in an error.
template <typename TBase>
class TErrorCounting : public TBase {
 public:
  using TBase::TBase;
  int Errors = 0;
  void ReportRuns(const std::vector<benchmark::BenchmarkReporter::Run>& runs) override {
    for (const auto& run : runs) Errors += run.error_occurred ? 1 : 0;
    TBase::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  // Read before Initialize takes the library's flags out of argv.
  std::string format = "console";
  bool tabular = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--benchmark_format=", 19) == 0) format = argv[i] + 19;
    if (std::strcmp(argv[i], "--benchmark_counters_tabular=true") == 0) tabular = true;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  int errors = 0;
  if (format == "json") {
    TErrorCounting<benchmark::JSONReporter> reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    errors = reporter.Errors;
  } else if (format == "csv") {
    // The library deprecates its CSV reporter: those runs are reported as it does, without the count.
    benchmark::RunSpecifiedBenchmarks();
  } else {
    int options = isatty(fileno(stdout)) != 0 ? benchmark::ConsoleReporter::OO_Color : 0;
    if (tabular) options |= benchmark::ConsoleReporter::OO_Tabular;
    TErrorCounting<benchmark::ConsoleReporter> reporter(
        static_cast<benchmark::ConsoleReporter::OutputOptions>(options));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    errors = reporter.Errors;
  }
  benchmark::Shutdown();
  if (errors > 0) {
    std::fprintf(stderr, "%d benchmark%s reported an error\n", errors, errors == 1 ? "" : "s");
    return 1;
  }
  return 0;
}

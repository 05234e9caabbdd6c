// The process-data generator writing 10 million events beside a bare loop that writes the same
// lines (case, activity, time and number texts through snprintf into a buffered file) in the same
// run. Both are seeded alike and given the same start time; the two files must be equal byte for
// byte, with the printed line count and every case's lines together. Rounds alternate which side
// goes first; prints each side's median events per second and the ratio (target at least 0.7).
//   build/bench/generate_process_data_bench [--events N] [--rounds N]

#include "BenchTiming.h"
#include "UDateTime.h"
#include "service/UGenerateProcessData.h"

#include <QTemporaryDir>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace DudizezAzevoz;
using lu_bench::Fail;
using lu_bench::Median;
using lu_bench::TimeMs;

namespace {

// Both sides take these same four values; a different value on one side alone would give two
// different plans or random sequences and the byte comparison would fail.
constexpr int32_t Activities = 40;
constexpr int32_t Variants = 300;
constexpr int32_t HalfLength = 8;
constexpr uint32_t Seed = 20261231;

// Seeding comes first, ahead of the plan, so that every number drawn from here on starts from the
// same state as in Product.
int64_t BareLoop(const std::string& path, int32_t events, TDateTime now) {
  SeedProcessDataRandom(Seed);
  const TProcessDataPlan plan = PlanProcessData(events, Activities, Variants, HalfLength);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) Fail("cannot create " + path);
  std::vector<char> buffer(1 << 20);
  // setvbuf has to come before the first output to the file, and the buffer must outlive the
  // fclose below, since stdio writes through it until then.
  std::setvbuf(file, buffer.data(), _IOFBF, buffer.size());
  std::fputs("CaseId,Activity,Timestamp,Random\n", file);
  int64_t caseNumber = 0, lines = 0;
  std::vector<TDateTime> times;
  char time[64], line[160];
  for (size_t v = 0; v < plan.Traces.size(); ++v) {
    const std::vector<int32_t>& trace = plan.Traces[v];
    for (int64_t c = 0; c < plan.CaseCounts[v]; ++c) {
      ++caseNumber;
      times.clear();
      TDateTime t = now;
      for (size_t e = 0; e < trace.size(); ++e) {
        // Times are drawn backwards from now, each 0 to 0.999999 earlier than the one before, so
        // the list runs from newest to oldest.
        t = t - static_cast<double>(ProcessDataRandom() % 1000000) / 1000000.0;
        times.push_back(t);
      }
      for (size_t e = 0; e < trace.size(); ++e) {
        int32_t year;
        uint16_t month, day, hour, minute, second, msec;
        // Reading the list from its end puts the events in rising time: in a trace of 3, event 0
        // takes times[2] and event 2 takes times[0].
        const TDateTime at = times[trace.size() - 1 - e];
        DecodeDate(at, year, month, day);
        DecodeTime(at, hour, minute, second, msec);
        // Whole seconds are written without a fraction; 7 milliseconds become ".007".
        if (msec == 0)
          std::snprintf(time, sizeof time, "%04d-%02u-%02u %02u:%02u:%02u", year, month, day, hour, minute, second);
        else
          std::snprintf(time, sizeof time, "%04d-%02u-%02u %02u:%02u:%02u.%03u", year, month, day, hour, minute,
                        second, msec);
        // The number is drawn only after all times of the case. Both draws share one random
        // sequence, so drawing them in turn per event would change every later value and the files
        // would no longer match.
        const int n = std::snprintf(line, sizeof line, "Case%" PRId64 ",Act%d,%s,%d\n", caseNumber, trace[e], time,
                                    ProcessDataRandom() % 50000);
        std::fwrite(line, 1, static_cast<size_t>(n), file);
        ++lines;
      }
    }
  }
  // Closing flushes what is still buffered, so the last write falls within the measured time.
  if (std::fclose(file) != 0) Fail("write failed: " + path);
  return lines;
}

int64_t Product(const std::string& path, int32_t events, TDateTime now) {
  SeedProcessDataRandom(Seed);
  std::ostringstream out;
  GenerateProcessData(path, events, Activities, Variants, HalfLength, out, now);
  const std::string text = out.str();
  const size_t at = text.find(" cases with a total of ");
  if (at == std::string::npos) Fail("unexpected output: " + text);
  // The searched text is 23 characters long, so the offset lands on the digits of the line total,
  // and atoll stops after them.
  return std::atoll(text.c_str() + at + 23);
}

// The data lines, checking that every case's lines come together and cases are numbered 1, 2, ...
int64_t CheckedLines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  if (!std::getline(in, line) || line != "CaseId,Activity,Timestamp,Random") Fail("header of " + path);
  int64_t lines = 0, current = 0;
  while (std::getline(in, line)) {
    ++lines;
    // Skips the four letters of "Case"; atoll stops at the comma, so "Case12,Act3" gives 12.
    const int64_t number = std::atoll(line.c_str() + 4);
    if (number != current && number != current + 1) Fail("case out of order at line " + std::to_string(lines));
    current = number;
  }
  return lines;
}

void CheckEqualFiles(const std::string& a, const std::string& b) {
  std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
  std::vector<char> ba(1 << 20), bb(1 << 20);
  for (;;) {
    fa.read(ba.data(), static_cast<std::streamsize>(ba.size()));
    fb.read(bb.data(), static_cast<std::streamsize>(bb.size()));
    // Lengths are compared before contents, so the bytes compared next all come from this read.
    // Equal files of 2.5 MiB take three reads with data and a fourth of zero bytes that ends the
    // loop.
    if (fa.gcount() != fb.gcount()) Fail("the files differ in length");
    if (!std::equal(ba.begin(), ba.begin() + fa.gcount(), bb.begin())) Fail("the files differ");
    if (fa.gcount() == 0) return;
  }
}

}  // namespace

int main(int argc, char** argv) {
  int32_t events = 10000000;
  int rounds = 3;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    if (name == "--events")
      events = std::atoi(argv[i + 1]);
    else if (name == "--rounds")
      rounds = std::atoi(argv[i + 1]);
    else
      Fail("unknown option " + name);
  }
  // atoi gives 0 for text that is no number, so such a value is refused here too.
  if (events < 1 || rounds < 1) Fail("bad options");
  QTemporaryDir temp;
  if (!temp.isValid()) Fail("no temporary folder");
  const std::string productPath = temp.path().toStdString() + "/product.csv";
  const std::string barePath = temp.path().toStdString() + "/bare.csv";
  // Taken once for all rounds: event times count back from it, so a second reading would give the
  // two sides different timestamps.
  const TDateTime now = Now();

  std::vector<double> productMs, bareMs;
  int64_t productLines = 0, bareLines = 0;
  for (int round = 0; round < rounds; ++round) {
    // Each round overwrites the same two files and line counts, so the checks after the loop look
    // at the last round, while the timings of all rounds are kept.
    auto product = [&] { productMs.push_back(TimeMs([&] { productLines = Product(productPath, events, now); })); };
    auto bare = [&] { bareMs.push_back(TimeMs([&] { bareLines = BareLoop(barePath, events, now); })); };
    if (round % 2 == 0) {
      product();
      bare();
    } else {
      bare();
      product();
    }
  }
  // The plan may hold more events than asked for but not fewer, which is why the rates below use
  // the lines really written.
  if (productLines < events || productLines != bareLines) Fail("line counts differ");
  if (CheckedLines(productPath) != productLines) Fail("printed line count differs from the file");
  CheckEqualFiles(productPath, barePath);

  // Milliseconds become seconds first: 10,000,000 lines in 4,000 ms are 2,500,000 events per
  // second.
  const double productRate = static_cast<double>(productLines) / (Median(productMs) / 1000.0);
  const double bareRate = static_cast<double>(bareLines) / (Median(bareMs) / 1000.0);
  std::printf("events: %" PRId64 " (target %d), rounds: %d\n", productLines, events, rounds);
  std::printf("GenerateProcessData: %.0f ms median, %.0f events/s\n", Median(productMs), productRate);
  std::printf("bare snprintf loop:  %.0f ms median, %.0f events/s\n", Median(bareMs), bareRate);
  // Above 1 the generator is the faster side. The target is only printed; missing it does not
  // change the exit code.
  std::printf("ratio (generator / bare loop events per second): %.2fx (target >= 0.70x)\n", productRate / bareRate);
  return 0;
}

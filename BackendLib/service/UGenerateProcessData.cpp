/*
 * Draws a synthetic event log in two stages and writes it as CSV. PlanProcessData first builds a
 * random graph of activities, walks it once per variant and decides how many cases repeat each
 * walk; WriteProcessData then turns that plan into lines, spacing the events of a case backwards
 * from a given time. Both stages draw from one process-wide generator state, so a seed gives the
 * same bytes again only while the number and order of the draws stay as they are. Generate joins
 * the stages with the file and the messages.
 */
#include "service/UGenerateProcessData.h"

#include "DateUtils.h"
#include "SysUtils.h"
#include "UFileStreams.h"
#include "UStreams.h"
#include "lu/exception.h"

#include <algorithm>
#include <atomic>
#include <ostream>

namespace DudizezAzevoz {
namespace {

// A TSharedRandom works on a copy of this state and stores it back when it ends. Keep just one
// alive at a time: two would draw the same values, and the later one to end would decide the
// state.
std::atomic<uint32_t> RandomState{1};

// A linear congruential step whose upper 15 bits are the value; a local copy runs the hot loops.
struct TRandom {
  uint32_t State;
  int32_t Next() {
    // The unsigned product wraps modulo 2^32, which the sequence relies on. From state 1 the step
    // gives 1103527590, whose bits 16 to 30 are 16838.
    State = State * 1103515245u + 12345u;
    return static_cast<int32_t>((State >> 16) & 0x7FFF);
  }
};

// Takes the process-wide state and gives it back when done, so that every draw advances it.
struct TSharedRandom : TRandom {
  TSharedRandom() : TRandom{RandomState.load(std::memory_order_relaxed)} {}
  ~TSharedRandom() { RandomState.store(State, std::memory_order_relaxed); }
  TSharedRandom(const TSharedRandom&) = delete;
  TSharedRandom& operator=(const TSharedRandom&) = delete;
};

[[noreturn]] void InvalidArgument(const char* name) {
  throw lu::exception(std::string("Invalid argument for -generateprocessdata: ") + name);
}

void AppendNumber(std::string& out, uint64_t value) {
  char digits[20];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) out += digits[--n];
}

// Pads with zeros on the left, so 7 at width 3 gives "007", and drops digits beyond the width,
// which may be 4 at most.
void AppendDigits(std::string& out, uint32_t value, int width) {
  char digits[4];
  for (int i = width - 1; i >= 0; --i) {
    digits[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  out.append(digits, static_cast<size_t>(width));
}

// Lines are gathered and handed to the stream in blocks of about this size.
constexpr size_t WriteBlockBytes = 1 << 20;

void Flush(TStream& stream, std::string& buffer) {
  if (buffer.empty()) return;
  stream.WriteBuffer(buffer.data(), buffer.size());
  buffer.clear();
}

}  // namespace

void SeedProcessDataRandom(uint32_t seed) { RandomState.store(seed, std::memory_order_relaxed); }

int32_t ProcessDataRandom() {
  TSharedRandom random;
  return random.Next();
}

TProcessDataPlan PlanProcessData(int32_t records, int32_t activities, int32_t variants, int32_t halfLength) {
  // The closing event of a trace is one of the two highest activities, so fewer than 2 would give
  // a negative number.
  if (activities < 2) InvalidArgument("activities");
  // Without records to distribute no variant is picked, and no variants give a file of the header alone.
  if (variants < 1 && records > 0) InvalidArgument("variants");
  if (halfLength < 1) InvalidArgument("half length");
  TSharedRandom r;

  std::vector<std::vector<int32_t>> successors(static_cast<size_t>(activities));
  for (std::vector<int32_t>& list : successors) {
    const int32_t k = r.Next() % 4 + 1;
    for (int32_t j = 0; j < k; ++j) list.push_back(r.Next() % activities);
  }

  TProcessDataPlan plan;
  const size_t variantCount = static_cast<size_t>(std::max(variants, 0));
  plan.Traces.resize(variantCount);
  plan.CaseCounts.assign(variantCount, 1);
  int64_t total = 0;
  for (std::vector<int32_t>& trace : plan.Traces) {
    // An even length below twice halfLength: 5 gives 0, 2, 4, 6 or 8. A length of 0 still gets the
    // closing event below, so no trace is empty and the loop that adds cases makes progress with
    // each pick.
    const int32_t length = r.Next() % halfLength * 2;
    total += length;
    int32_t current = 0;
    for (int32_t step = 0; step < length - 1; ++step) {
      trace.push_back(current);
      // Each successor list holds at least one entry, so the moves always find a next activity.
      for (;;) {
        const std::vector<int32_t>& list = successors[static_cast<size_t>(current)];
        const int32_t tries = static_cast<int32_t>(list.size());
        bool chosen = false;
        // A try hits when the last decimal digit drawn is 6 to 9. After a hit the walk moves to
        // the first successor, whichever try it was; without one it passes to a random successor
        // that is not recorded and tries again from there.
        for (int32_t t = 0; t < tries && !chosen; ++t) chosen = r.Next() % 10 > 5;
        if (chosen) {
          current = list.front();
          break;
        }
        current = list[static_cast<size_t>(r.Next() % tries)];
      }
    }
    trace.push_back(activities - 1 - r.Next() % 2);
  }

  // Adds cases to random variants until the planned events reach records. Entering the loop means
  // that records is above 0, so variants is at least 1 and the modulo is defined.
  while (total < records) {
    const size_t picked = static_cast<size_t>(r.Next() % variants);
    ++plan.CaseCounts[picked];
    total += static_cast<int64_t>(plan.Traces[picked].size());
  }
  return plan;
}

void AppendStandardDateTime(std::string& out, TDateTime value) {
  int32_t year;
  uint16_t month, day, hour, minute, second, msec;
  DecodeDate(value, year, month, day);
  if (year < 0 || year > 9999) {
    out += DateTimeToStr(value, StandardFormatSettings);
    return;
  }
  DecodeTime(value, hour, minute, second, msec);
  AppendDigits(out, static_cast<uint32_t>(year), 4);
  out += '-';
  AppendDigits(out, month, 2);
  out += '-';
  AppendDigits(out, day, 2);
  out += ' ';
  AppendDigits(out, hour, 2);
  out += ':';
  AppendDigits(out, minute, 2);
  out += ':';
  AppendDigits(out, second, 2);
  // Milliseconds are left out while they are zero.
  if (msec == 0) return;
  out += '.';
  AppendDigits(out, msec, 3);
}

TProcessDataCounts WriteProcessData(TStream& stream, const TProcessDataPlan& plan, TDateTime now) {
  std::string buffer;
  buffer.reserve(WriteBlockBytes + 4096);
  buffer += "CaseId,Activity,Timestamp,Random\n";
  TProcessDataCounts counts;
  std::vector<TDateTime> times;
  TSharedRandom r;
  for (size_t v = 0; v < plan.Traces.size(); ++v) {
    const std::vector<int32_t>& trace = plan.Traces[v];
    for (int64_t c = 0; c < plan.CaseCounts[v]; ++c) {
      ++counts.Cases;
      times.clear();
      TDateTime t = now;
      for (size_t e = 0; e < trace.size(); ++e) {
        // Next yields at most 32767, so a gap lies between 0 and 0.032767, and neighbouring events
        // may share a time.
        t = t - static_cast<double>(r.Next() % 1000000) / 1000000.0;
        times.push_back(t);
      }
      for (size_t e = 0; e < trace.size(); ++e) {
        buffer += "Case";
        AppendNumber(buffer, static_cast<uint64_t>(counts.Cases));
        buffer += ",Act";
        AppendNumber(buffer, static_cast<uint64_t>(trace[e]));
        buffer += ',';
        // The times were gathered newest first and are read from the end: of three events the
        // first takes times[2], the oldest, and the last takes times[0].
        AppendStandardDateTime(buffer, times[trace.size() - 1 - e]);
        buffer += ',';
        AppendNumber(buffer, static_cast<uint64_t>(r.Next() % 50000));
        buffer += '\n';
        ++counts.Lines;
      }
      if (buffer.size() >= WriteBlockBytes) Flush(stream, buffer);
    }
  }
  Flush(stream, buffer);
  return counts;
}

namespace {

void Generate(const std::string& path, int32_t records, int32_t activities, int32_t variants, int32_t halfLength,
              std::ostream& out, const TDateTime* givenNow) {
  // Planning comes before the file is created, so an invalid argument leaves an existing file at
  // that path alone.
  const TProcessDataPlan plan = PlanProcessData(records, activities, variants, halfLength);
  out << "Generated cases, writing to \"" << path << "\"...\n" << std::flush;
  const TDateTime now = givenNow ? *givenNow : Now();
  TFileStream file(path, fmCreate);
  const TProcessDataCounts counts = WriteProcessData(file, plan, now);
  out << "Generated " << counts.Cases << " cases with a total of " << counts.Lines << " data records.\n"
      << std::flush;
}

}  // namespace

void GenerateProcessData(const std::string& path, int32_t records, int32_t activities, int32_t variants,
                         int32_t halfLength, std::ostream& out) {
  Generate(path, records, activities, variants, halfLength, out, nullptr);
}

void GenerateProcessData(const std::string& path, int32_t records, int32_t activities, int32_t variants,
                         int32_t halfLength, std::ostream& out, TDateTime now) {
  Generate(path, records, activities, variants, halfLength, out, &now);
}

}  // namespace DudizezAzevoz

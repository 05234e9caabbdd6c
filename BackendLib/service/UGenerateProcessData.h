#pragma once

// The synthetic event log behind "-generateprocessdata": cases walking a random graph of
// activities, with timestamps and a random number, as CSV.

#include "UDateTime.h"

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class TStream;

// Seeds the process-wide 15-bit generator; the program does it once with the time in seconds.
void SeedProcessDataRandom(uint32_t seed);
// The next value of the process-wide generator, 0 to 32767.
int32_t ProcessDataRandom();

// The variants drawn before anything is written: traces of activity numbers and their case counts.
struct TProcessDataPlan {
  std::vector<std::vector<int32_t>> Traces;
  std::vector<int64_t> CaseCounts;
};

// The graph, the variants and their case counts. Throws "Invalid argument for -generateprocessdata: "
// with the argument's name for fewer than 2 activities, or fewer than 1 variant or half length.
TProcessDataPlan PlanProcessData(int32_t records, int32_t activities, int32_t variants, int32_t halfLength);

struct TProcessDataCounts {
  int64_t Cases = 0;
  int64_t Lines = 0;
};

// Writes the header and one line per event of the plan, the last event of a case at most one gap
// before now. A stream refusing bytes throws "Stream Write Error"; what was written stays.
TProcessDataCounts WriteProcessData(TStream& stream, const TProcessDataPlan& plan, TDateTime now);

// The whole command: the plan, the file, and the two lines on out; now is the current local time.
void GenerateProcessData(const std::string& path, int32_t records, int32_t activities, int32_t variants,
                         int32_t halfLength, std::ostream& out);
// As above with a given now, so that two runs seeded alike write the same bytes.
void GenerateProcessData(const std::string& path, int32_t records, int32_t activities, int32_t variants,
                         int32_t halfLength, std::ostream& out, TDateTime now);

// Appends the time as DateTimeToStr writes it under StandardFormatSettings, without its
// allocations: a log of millions of events writes one per line.
void AppendStandardDateTime(std::string& out, TDateTime value);

}  // namespace DudizezAzevoz

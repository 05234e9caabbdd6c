// The synthetic event log: the drawn variants, the written lines, the refused counts and the
// stream failures, with the generator seeded so that the rows are reproducible.

#include "service/UGenerateProcessData.h"

#include "DateUtils.h"
#include "SysUtils.h"
#include "UStreams.h"
#include "fixtures/common/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using testing::HasSubstr;

struct TEvent {
  std::string Case;
  std::string Activity;
  std::string Time;
  int64_t Random = 0;
};

// A separator at the very end adds no empty part: "a,b," split at the comma gives two parts, and
// the final newline of the log adds no line. Empty text gives none. A row whose last field is
// empty therefore fails the four-field check in Events.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator)) parts.push_back(part);
  return parts;
}

// The lines after the header; the header itself is checked here.
std::vector<TEvent> Events(const std::string& csv) {
  const std::vector<std::string> lines = Split(csv, '\n');
  EXPECT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "CaseId,Activity,Timestamp,Random");
  // Split drops the final newline, so the ending of the last row is checked on the text itself.
  EXPECT_EQ(csv.back(), '\n');
  std::vector<TEvent> events;
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string> fields = Split(lines[i], ',');
    EXPECT_EQ(fields.size(), 4u) << lines[i];
    // EXPECT does not leave the function, and ASSERT cannot be used in a function that returns a
    // value. A malformed row is reported and passed over, so that the fields below are not read
    // past their end.
    if (fields.size() != 4) continue;
    events.push_back({fields[0], fields[1], fields[2], std::stoll(fields[3])});
  }
  return events;
}

struct TGenerated {
  TProcessDataPlan Plan;
  TProcessDataCounts Counts;
  TDateTime Now = 0;
  std::string Csv;
};

TGenerated Generate(int32_t records, int32_t activities, int32_t variants, int32_t halfLength, uint32_t seed = 7) {
  // The seed comes before the plan, so that equal arguments give the same plan and the same rows.
  // The refusing-stream test repeats these calls with seed 7 and expects the same bytes.
  SeedProcessDataRandom(seed);
  TGenerated g;
  g.Plan = PlanProcessData(records, activities, variants, halfLength);
  // A fixed start with whole seconds, so that every time text form shows up.
  g.Now = EncodeDateTime(2026, 3, 14, 12, 0, 0, 0);
  TBufferStream<std::string> stream;
  g.Counts = WriteProcessData(stream, g.Plan, g.Now);
  g.Csv = stream.Data();
  return g;
}

TEST(ProcessDataRandom, StaysWithinFifteenBitsAndFollowsItsSeed) {
  SeedProcessDataRandom(12345);
  std::vector<int32_t> first;
  int32_t high = 0;
  for (int i = 0; i < 200000; ++i) {
    const int32_t value = ProcessDataRandom();
    ASSERT_GE(value, 0);
    ASSERT_LE(value, 32767);
    high = std::max(high, value);
    if (i < 20) first.push_back(value);
  }
  // Were the values spread evenly, 67 of 32768 would exceed 32700, about 400 of the 200,000 draws.
  // A generator with a narrower range fails here though it passes the bounds above.
  EXPECT_GT(high, 32700);
  SeedProcessDataRandom(12345);
  for (int32_t expected : first) EXPECT_EQ(ProcessDataRandom(), expected);
}

TEST(ProcessDataPlan, RefusesCountsItCannotUse) {
  // The rows mark the borders: 2 activities and a half length of 1 are the least accepted. The
  // number of variants matters where records are wanted: 0 variants pass with 0 or -50 records and
  // fail with 1. With 0 records, -1 variants and half length -1, the half length is the one named.
  const struct {
    int32_t records, activities, variants, halfLength;
    const char* error;  // empty: accepted
  } cases[] = {
      {100, 0, 5, 3, "activities"},  {100, 1, 5, 3, "activities"}, {100, 2, 5, 3, ""},
      {100, -4, 5, 3, "activities"}, {100, 5, 0, 3, "variants"},   {100, 5, 5, 0, "half length"},
      {100, 5, 5, 1, ""},            {-50, 5, 5, 3, ""},           {0, 5, -1, -1, "half length"},
      {0, 5, 0, 3, ""},              {-50, 5, -2, 3, ""},          {1, 5, 0, 3, "variants"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.activities << " activities, " << c.variants << " variants, half length "
                                    << c.halfLength);
    if (*c.error == 0) {
      EXPECT_NO_THROW(PlanProcessData(c.records, c.activities, c.variants, c.halfLength));
      continue;
    }
    try {
      PlanProcessData(c.records, c.activities, c.variants, c.halfLength);
      ADD_FAILURE() << "accepted";
    } catch (const std::exception& e) {
      EXPECT_EQ(std::string(e.what()), std::string("Invalid argument for -generateprocessdata: ") + c.error);
    }
  }
}

TEST(ProcessDataPlan, VariantsFollowTheirLengthRules) {
  const struct {
    const char* name;
    int32_t records, activities, variants, halfLength;
  } cases[] = {
      {"HalfLengthOne", 500, 6, 20, 1},   {"TargetZero", 0, 8, 30, 5}, {"NegativeTarget", -7, 8, 30, 5},
      {"HalfLengthTwo", 300, 4, 25, 2},   {"LongTraces", 5000, 40, 300, 8}, {"TwoActivities", 100, 2, 4, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TGenerated g = Generate(c.records, c.activities, c.variants, c.halfLength);
    ASSERT_EQ(g.Plan.Traces.size(), static_cast<size_t>(c.variants));
    int64_t lines = 0;
    for (size_t v = 0; v < g.Plan.Traces.size(); ++v) {
      const std::vector<int32_t>& trace = g.Plan.Traces[v];
      ASSERT_FALSE(trace.empty());
      EXPECT_GE(g.Plan.CaseCounts[v], 1);
      // Without a positive target no variant is repeated: 30 variants for 0 records give 30 cases.
      if (c.records <= 0) {
        EXPECT_EQ(g.Plan.CaseCounts[v], 1);
      }
      if (c.halfLength == 1) {
        EXPECT_EQ(trace.size(), 1u);
      }
      // Half length 5 allows at most 8 elements and half length 8 at most 14. Half length 1 would
      // give 0, so the limit is raised to the one element a trace must have.
      EXPECT_LE(trace.size(), std::max<size_t>(1, 2 * static_cast<size_t>(c.halfLength - 1)));
      // One element is the end activity alone; otherwise an even length starting at activity 0.
      if (trace.size() > 1) {
        EXPECT_EQ(trace.front(), 0);
        EXPECT_EQ(trace.size() % 2, 0u);
      }
      EXPECT_GE(trace.back(), c.activities - 2);
      EXPECT_LE(trace.back(), c.activities - 1);
      for (int32_t a : trace) {
        EXPECT_GE(a, 0);
        EXPECT_LT(a, c.activities);
      }
      lines += g.Plan.CaseCounts[v] * static_cast<int64_t>(trace.size());
    }
    EXPECT_EQ(g.Counts.Lines, lines);
    // The target is a lower bound: the count may go beyond it, since cases are written whole.
    EXPECT_GE(g.Counts.Lines, c.records);
  }
}

TEST(ProcessDataLog, CasesAreWrittenVariantByVariantWithRisingTimes) {
  const TGenerated g = Generate(20000, 12, 40, 6);
  const std::vector<TEvent> events = Events(g.Csv);
  ASSERT_EQ(static_cast<int64_t>(events.size()), g.Counts.Lines);
  const std::string start = DateTimeToStr(g.Now, StandardFormatSettings);
  // A gap is at most 32767 millionths of a day, about 47 minutes. Half length 6 allows traces of
  // 10 events, so 12 gaps before the start leave room to spare.
  const std::string earliest = DateTimeToStr(g.Now - 0.032767 * 12, StandardFormatSettings);

  // Runs over the rows across cases, while the loops follow the order variant, case, event. The
  // check after them that it equals the row count rules out surplus rows.
  size_t at = 0;
  int64_t caseNumber = 0;
  for (size_t v = 0; v < g.Plan.Traces.size(); ++v) {
    const std::vector<int32_t>& trace = g.Plan.Traces[v];
    for (int64_t c = 0; c < g.Plan.CaseCounts[v]; ++c) {
      ++caseNumber;
      SCOPED_TRACE(testing::Message() << "Case" << caseNumber);
      TDateTime previous = 0;
      for (size_t e = 0; e < trace.size(); ++e, ++at) {
        ASSERT_LT(at, events.size());
        const TEvent& event = events[at];
        EXPECT_EQ(event.Case, "Case" + std::to_string(caseNumber));
        EXPECT_EQ(event.Activity, "Act" + std::to_string(trace[e]));
        EXPECT_GE(event.Random, 0);
        EXPECT_LE(event.Random, 32767);
        TDateTime time = 0;
        ASSERT_TRUE(TryStrToDateTime(event.Time, time, StandardFormatSettings)) << event.Time;
        // The bounds are compared as text, which relies on a format whose characters sort as the
        // times do.
        EXPECT_LE(event.Time, start);
        EXPECT_GE(event.Time, earliest);
        if (e > 0) {
          EXPECT_GE(time, previous);
        }
        previous = time;
      }
      // The last event lies at most one gap before the start.
      EXPECT_GE(previous, g.Now - 0.032767 - 1e-9);
    }
  }
  EXPECT_EQ(at, events.size());
  EXPECT_EQ(g.Counts.Cases, caseNumber);
}

TEST(ProcessDataLog, TimeTextsEqualTheStandardDateTimeText) {
  // One minute before the end of a year: 61 seconds later the text must show 00:00:01 of 1 January
  // 2027, with day, month and year changed.
  const TDateTime base = EncodeDateTime(2026, 12, 31, 23, 59, 0, 0);
  const TDateTime cases[] = {
      base,                                     // seconds and milliseconds zero
      base + 30.0 / 86400,                      // whole seconds
      base + 30.5 / 86400,                      // milliseconds
      base + 61.0 / 86400,                      // into the next year
      EncodeDateTime(1, 1, 1, 0, 0, 0, 0),      // the smallest four-digit year
      EncodeDateTime(2024, 2, 29, 7, 5, 9, 3),  // a leap day
  };
  for (const TDateTime value : cases) {
    std::string text;
    AppendStandardDateTime(text, value);
    EXPECT_EQ(text, DateTimeToStr(value, StandardFormatSettings));
  }
  SeedProcessDataRandom(99);
  TDateTime t = base;
  for (int i = 0; i < 50000; ++i) {
    // Small steps back give times with uneven fractions. At an even spread a step averages 0.0164
    // days, so 50,000 of them cover about 819 days and pass many month ends.
    t = t - static_cast<double>(ProcessDataRandom()) / 1000000.0;
    std::string text;
    AppendStandardDateTime(text, t);
    ASSERT_EQ(text, DateTimeToStr(t, StandardFormatSettings)) << i;
  }
}

// Accepts a number of bytes, then refuses every further byte.
class TRefusingStream : public TBufferStream<std::string> {
 public:
  explicit TRefusingStream(size_t limit) : FLimit(limit) {}
  int64_t Write(const void* buffer, uint64_t count) override {
    // The smaller of limit and size is subtracted, so the unsigned difference cannot wrap. With
    // limit 10 and 7 bytes held, a write of 5 passes 3 on, and the write after that gets 0.
    const size_t room = FLimit - std::min(FLimit, Data().size());
    if (room == 0) return 0;
    return TBufferStream<std::string>::Write(buffer, std::min<uint64_t>(count, room));
  }

 private:
  size_t FLimit;
};

TEST(ProcessDataLog, ARefusingStreamEndsTheRunKeepingWhatWasWritten) {
  const TGenerated whole = Generate(200000, 10, 50, 6);
  // The first 1,000 lines with the header.
  size_t limit = 0;
  // Each round steps past the next newline, 1001 rounds for the header and 1,000 rows. The text
  // must hold that many: a failed find returns npos, and adding 1 would start again at 0.
  for (int line = 0; line <= 1000; ++line) limit = whole.Csv.find('\n', limit) + 1;
  TRefusingStream stream(limit);
  // Same seed, arguments and start time as the whole run, so that the rows are the same up to the
  // limit.
  SeedProcessDataRandom(7);
  const TProcessDataPlan plan = PlanProcessData(200000, 10, 50, 6);
  try {
    WriteProcessData(stream, plan, whole.Now);
    ADD_FAILURE() << "the write did not fail";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Stream Write Error");
  }
  EXPECT_EQ(stream.Data(), whole.Csv.substr(0, limit));
}

class GenerateProcessDataFile : public lu_test::TempFolderTest {};

TEST_F(GenerateProcessDataFile, PrintsBothLinesAndWritesTheFile) {
  const std::string path = At("events.csv");
  std::ostringstream out;
  SeedProcessDataRandom(3);
  GenerateProcessData(path, 1000, 10, 20, 4, out);
  const std::vector<TEvent> events = Events(ReadFile(path));
  std::map<std::string, int> cases;
  for (const TEvent& e : events) ++cases[e.Case];
  EXPECT_EQ(out.str(), "Generated cases, writing to \"" + path + "\"...\nGenerated " + std::to_string(cases.size()) +
                           " cases with a total of " + std::to_string(events.size()) + " data records.\n");
  EXPECT_GE(events.size(), 1000u);
}

TEST_F(GenerateProcessDataFile, RefusedCountsWriteNothing) {
  const std::string path = At("events.csv");
  std::ostringstream out;
  // One activity is too few. The refusal must come before the message and before the file is
  // created.
  EXPECT_THROW(GenerateProcessData(path, 1000, 1, 20, 4, out), std::exception);
  EXPECT_EQ(out.str(), "");
  EXPECT_FALSE(std::ifstream(path).good());
}

TEST_F(GenerateProcessDataFile, NoVariantsAndNoRecordsWriteTheHeaderAlone) {
  const std::string path = At("events.csv");
  std::ostringstream out;
  GenerateProcessData(path, 0, 10, 0, 4, out);
  EXPECT_EQ(ReadFile(path), "CaseId,Activity,Timestamp,Random\n");
  EXPECT_THAT(out.str(), testing::EndsWith("Generated 0 cases with a total of 0 data records.\n"));
}

TEST_F(GenerateProcessDataFile, AMissingFolderFailsAfterTheFirstLine) {
  const std::string path = At("missing/events.csv");
  std::ostringstream out;
  // The message precedes the opening of the file, so it stands although the folder does not exist;
  // the closing line with the totals must not follow.
  EXPECT_THROW(GenerateProcessData(path, 10, 4, 2, 2, out), std::exception);
  EXPECT_EQ(out.str(), "Generated cases, writing to \"" + path + "\"...\n");
}

}  // namespace

/*
 * Feeds known bytes through TBufferedReader and checks that lines, plain reads and delimiter reads
 * come out right however the wrapped stream cuts its deliveries. Where the cutting matters the
 * reader wraps a ProbeStream, whose state the test keeps a share of, to cap the deliveries with
 * maxRead beforehand and to look at the recorded read sizes afterwards. Successive calls on one
 * reader continue where the last one stopped, so their order within a test matters.
 */
#include "weblive/UBufferedReader.h"

#include "fixtures/storage/StreamProbes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::MessageOf;
using lu_test::ProbeState;
using lu_test::ProbeStream;

struct LineCase {
  const char* name;
  std::string input;
  uint64_t maxRead;  // pieces in which the wrapped stream delivers
  std::vector<std::string> lines;
};

class BufferedReaderLines : public testing::TestWithParam<LineCase> {};

TEST_P(BufferedReaderLines, SplitsAtCarriageReturnLineFeed) {
  auto state = ProbeState(GetParam().input);
  state->maxRead = GetParam().maxRead;
  TBufferedReader r(std::make_unique<ProbeStream>(state));
  for (const auto& line : GetParam().lines) EXPECT_EQ(r.ReadLine(), line);
  // Bytes without a line end are not handed out as a line: for "a\r\nrest" the first call gives
  // "a" and the second raises this error instead of returning "rest".
  EXPECT_EQ(MessageOf([&] { r.ReadLine(); }), "EOF before EOL: ");
}

const std::string Long(20000, 'q');

INSTANTIATE_TEST_SUITE_P(
    Cases, BufferedReaderLines,
    testing::Values(LineCase{"Plain", "a=1\r\nb=2\r\n", UINT64_MAX, {"a=1", "b=2"}},
                    LineCase{"EmptyLines", "\r\n\r\nx\r\n", UINT64_MAX, {"", "", "x"}},
                    LineCase{"LoneCarriageReturnAndLineFeedStay", "a\rb\nc\r\n", UINT64_MAX, {"a\rb\nc"}},
                    LineCase{"LineEndSplitAcrossReads", "abc\r\ndef\r\n", 4, {"abc", "def"}},
                    LineCase{"OneByteReads", "ab\r\n\r\n", 1, {"ab", ""}},
                    LineCase{"LongerThanBuffer", Long + "\r\nz\r\n", UINT64_MAX, {Long, "z"}},
                    LineCase{"UnfinishedLastLine", "a\r\nrest", UINT64_MAX, {"a"}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(BufferedReader, CarriageReturnAtTheEndOfAFullBuffer) {
  // 8191 characters put the carriage return at byte 8192 and its line feed at byte 8193, so a
  // buffer of 8192 bytes ends between the two.
  const std::string first(8191, 'x');
  TBufferedReader r(std::make_unique<TStringStream>(first + "\r\nnext\r\n"));
  EXPECT_EQ(r.ReadLine(), first);
  EXPECT_EQ(r.ReadLine(), "next");
}

TEST(BufferedReader, ReadDeliversReadAheadBytesFirst) {
  const std::string body(100, 'b');
  auto state = ProbeState("GET\r\n" + body + std::string(5000, 'c'));
  // 105 is the 5 bytes of "GET" with its line end plus the 100 of the body, so the first delivery
  // ends exactly where the body does.
  state->maxRead = 105;
  TBufferedReader r(std::make_unique<ProbeStream>(state));
  EXPECT_EQ(r.ReadLine(), "GET");
  ASSERT_EQ(state->reads.size(), 1u);
  std::string out(1000, '\0');
  EXPECT_EQ(r.Read(out.data(), 1000), 100);
  EXPECT_EQ(out.substr(0, 100), body);
  EXPECT_EQ(state->reads.size(), 1u);
  // With the read-ahead used up, the full request of 1000 goes to the stream, and the cap of 105
  // decides what comes back.
  EXPECT_EQ(r.Read(out.data(), 1000), 105);
  EXPECT_EQ(state->reads.back(), 1000u);
}

TEST(BufferedReader, ReadUntilStopsAtTheDelimiterWhereverTheReadsSplitIt) {
  for (const uint64_t maxRead : {uint64_t{1}, uint64_t{4}, uint64_t{8191}, UINT64_MAX}) {
    // Built in steps: GCC 12 reports chained temporaries here as out of bounds.
    std::string content(10000, 'a');
    // A false start of the delimiter, which must come out as content.
    content += "\r\n-";
    content.append(8190, 'b');
    content += "\r\n-";
    std::string input = content;
    input += "\r\n--Btail\r\n";
    auto state = ProbeState(input);
    state->maxRead = maxRead;
    TBufferedReader r(std::make_unique<ProbeStream>(state));
    std::string got;
    bool atDelimiter = false;
    char block[3000];
    for (int64_t n = r.ReadUntil(block, sizeof block, "\r\n--B", atDelimiter); n > 0;
         n = r.ReadUntil(block, sizeof block, "\r\n--B", atDelimiter))
      got.append(block, static_cast<size_t>(n));
    EXPECT_TRUE(atDelimiter) << maxRead;
    EXPECT_EQ(got, content) << maxRead;
    // The delimiter itself was consumed and is in neither result.
    EXPECT_EQ(r.ReadLine(), "tail") << maxRead;
    EXPECT_EQ(r.ReadUntil(block, sizeof block, "\r\n--B", atDelimiter), 0);
    EXPECT_FALSE(atDelimiter) << "the end of the data";
  }
}

TEST(BufferedReader, ReadUntilDeliversTheRestAtTheEnd) {
  TBufferedReader r(std::make_unique<TStringStream>("ab\r\n-"));
  char block[16];
  // Starts as true, so that the false at the end must have been written by ReadUntil.
  bool atDelimiter = true;
  std::string got;
  for (int64_t n = r.ReadUntil(block, sizeof block, "\r\n--B", atDelimiter); n > 0;
       n = r.ReadUntil(block, sizeof block, "\r\n--B", atDelimiter))
    got.append(block, static_cast<size_t>(n));
  EXPECT_EQ(got, "ab\r\n-");
  EXPECT_FALSE(atDelimiter);
}

TEST(BufferedReader, NeitherSeeksNorWrites) {
  TBufferedReader r(std::make_unique<TStringStream>("x"));
  EXPECT_EQ(MessageOf([&] { r.Seek(0, soBeginning); }), "no seeking");
  EXPECT_EQ(MessageOf([&] { r.Write("a", 1); }), "read-only stream");
}

}  // namespace

/*
 * Checks the buffered reader and writer, the line reader and ZlibUncompress. Where the calls on
 * the wrapped stream matter, a test wraps a ProbeStream and keeps its shared ProbeState, so the
 * sizes of the reads and writes and the stored bytes can be examined even after the object under
 * test is gone. The same state can refuse bytes beyond a limit, which drives the tests of failed
 * flushes. The expected numbers rest on a buffer of 32768 bytes, so they change with that size.
 */
#include "storage/streams/UBufferedStream.h"

#include "fixtures/storage/StreamProbes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <zlib.h>

#include <string>
#include <vector>

using testing::HasSubstr;

namespace {

using namespace DudizezAzevoz;
using lu_test::ErrorText;
using lu_test::Pattern;
using lu_test::ProbeState;
using lu_test::ProbeStream;

TEST(BufferedReader, SeekBackInsideBufferDoesNotTouchWrappedStream) {
  const std::string data = Pattern(1000);
  auto state = ProbeState(data);
  TBufferedStreamReader r(std::make_unique<ProbeStream>(state));
  char first[10];
  r.ReadBuffer(first, 10);
  // The probe records the size asked for: a full buffer, although the caller wanted 10 bytes and
  // the stream holds only 1000.
  ASSERT_EQ(state->reads, std::vector<uint64_t>{32768});
  // Positions are those of the caller, not of the wrapped stream, which has already been read to
  // its end: 10 - 5 = 5.
  EXPECT_EQ(r.Seek(-5, soCurrent), 5);
  char again[5];
  r.ReadBuffer(again, 5);
  EXPECT_EQ(std::string(again, 5), data.substr(5, 5));
  EXPECT_EQ(state->reads.size(), 1u);
  EXPECT_EQ(r.Seek(0, soCurrent), 10);
  EXPECT_EQ(r.Seek(3, soBeginning), 3);
  EXPECT_EQ(state->reads.size(), 1u);
}

TEST(BufferedReader, LargeReadGoesStraightThroughOnlyWhenBufferIsEmpty) {
  const std::string data = Pattern(100000);
  auto state = ProbeState(data);
  TBufferedStreamReader r(std::make_unique<ProbeStream>(state));
  std::string out(40000, '\0');
  // More than a buffer is wanted and nothing is buffered, so the request reaches the wrapped
  // stream in its full size, without a copy through the buffer.
  EXPECT_EQ(r.Read(out.data(), 40000), 40000);
  EXPECT_EQ(state->reads, std::vector<uint64_t>{40000});
  EXPECT_EQ(out, data.substr(0, 40000));

  r.Seek(100, soCurrent);  // outside the (empty) buffer: passed on
  char small[1];
  r.ReadBuffer(small, 1);                    // refills at 40100
  // The buffer covers 40100 to 72867, and the target is 72768.
  r.Seek(40100 + 32768 - 100, soBeginning);  // inside: 100 bytes stay buffered
  // Bytes still buffered are handed out first and end the call, so Read may return less than was
  // asked for before the end of the data.
  EXPECT_EQ(r.Read(out.data(), 40000), 100);
  EXPECT_EQ(out.substr(0, 100), data.substr(40100 + 32768 - 100, 100));
}

TEST(BufferedReader, SeekOutsideBufferAndFromEnd) {
  const std::string data = Pattern(70000);
  TBufferedStreamReader r(std::make_unique<TStringStream>(data));
  char c = 0;
  r.ReadBuffer(&c, 1);
  // The buffer holds 0 to 32767, so it has to be dropped here; otherwise the next read would give
  // data[1] instead of data[50000].
  EXPECT_EQ(r.Seek(50000, soBeginning), 50000);
  r.ReadBuffer(&c, 1);
  EXPECT_EQ(c, data[50000]);
  EXPECT_EQ(r.Seek(0, soEnd), 70000);
  EXPECT_EQ(r.Read(&c, 1), 0);
  EXPECT_EQ(r.GetSize(), 70000);
  // A value that is none of the three origins has to raise an error rather than be taken for one
  // of them.
  EXPECT_EQ(ErrorText([&] { r.Seek(0, static_cast<TSeekOrigin>(3)); }), "TBufferedStreamReader - Invalid seek");
}

// A large read that bypasses the buffer moves the wrapped stream on; the bytes buffered before it no
// longer sit just before that position, so a seek back must not serve them.
TEST(BufferedReader, SeekAfterDirectReadDoesNotServeStaleBytes) {
  const std::string data = Pattern(100000);
  TBufferedStreamReader r(std::make_unique<TStringStream>(data));
  std::string out(40000, '\0');
  r.ReadBuffer(out.data(), 10);
  r.ReadBuffer(out.data(), 32758);  // buffer used up at 32768
  ASSERT_EQ(r.Read(out.data(), 40000), 40000);
  ASSERT_EQ(out, data.substr(32768, 40000));
  const int64_t end = 32768 + 40000;
  // The position is 72768. A reader that took its used-up buffer for the 32768 bytes just before
  // it would serve 32763 to 32767 instead of 72763 to 72767.
  EXPECT_EQ(r.Seek(-5, soCurrent), end - 5);
  char back[5];
  r.ReadBuffer(back, 5);
  EXPECT_EQ(std::string(back, 5), data.substr(end - 5, 5));
  EXPECT_EQ(r.Seek(end - 3, soBeginning), end - 3);
  r.ReadBuffer(back, 3);
  EXPECT_EQ(std::string(back, 3), data.substr(end - 3, 3));
}

// Both classes carry the whole stream interface, so a call in the wrong direction compiles and can
// only be refused at run time.
TEST(BufferedReader, WrongDirectionIsAnAssertion) {
  TBufferedStreamReader r(std::make_unique<TStringStream>());
  TBufferedStreamWriter w(std::make_unique<TStringStream>());
  char c = 0;
  EXPECT_THAT(ErrorText([&] { r.Write(&c, 1); }), HasSubstr("Write() on read stream"));
  EXPECT_THAT(ErrorText([&] { w.Read(&c, 1); }), HasSubstr("Read() on Write stream"));
}

struct LineCase {
  const char* name;
  std::string data;
  std::vector<std::string> lines;
};

class ReadLine : public testing::TestWithParam<LineCase> {};

// Each ending (CR, LF or CR LF) comes back as one "\n", and a last line without an ending stays
// without it. Empty lines are swallowed, which is why an empty result can only mean the end of the
// data and may stop the loop.
TEST_P(ReadLine, SplitsAtAnyLineEnding) {
  TLineStreamReader r(std::make_unique<TStringStream>(GetParam().data));
  std::vector<std::string> got;
  for (std::string line = r.ReadLine(); !line.empty(); line = r.ReadLine()) got.push_back(line);
  EXPECT_EQ(got, GetParam().lines);
  EXPECT_EQ(r.ReadLine(), "");
}

// In the border case 32766 + 2 characters fill the buffer exactly, so the "\n" is the first byte
// of the next one and the line has to be joined from both.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadLine,
    testing::Values(
        LineCase{"CrLfEmptyLineAndUnendedLast", "first\r\n\r\nlast", {"first\n", "last"}},
        LineCase{"BareCrAndLf", "a\rb\nc\r\n", {"a\n", "b\n", "c\n"}}, LineCase{"OnlyEndings", "\r\n\n\r", {}},
        LineCase{"Empty", "", {}},
        LineCase{"LineAcrossBufferBorder", std::string(32766, 'x') + "yz\nw", {std::string(32766, 'x') + "yz\n", "w"}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(BufferedWriter, SmallWritesReachWrappedStreamInFullBuffers) {
  auto state = ProbeState();
  {
    TBufferedStreamWriter w(std::make_unique<ProbeStream>(state));
    for (int i = 0; i < 32769; ++i) {
      const char c = static_cast<char>(i);
      ASSERT_EQ(w.Write(&c, 1), 1);
    }
    EXPECT_EQ(state->writes, std::vector<uint64_t>{32768});
    // GetSize neither flushes nor counts buffered bytes, whereas the Seek after it writes them out
    // first and so gives the true position.
    EXPECT_EQ(w.GetSize(), 32768);  // the last byte is still buffered
    EXPECT_EQ(w.Seek(0, soCurrent), 32769);
    EXPECT_EQ(state->writes, (std::vector<uint64_t>{32768, 1}));
  }
  EXPECT_EQ(state->data.size(), 32769u);
  // The cast keeps the low 8 bits, so this byte is 0, the same as at positions 0 and 256.
  EXPECT_EQ(state->data[32768], static_cast<char>(32768));
}

TEST(BufferedWriter, MixedWritesKeepOrderAndDestructorWritesTheRest) {
  const std::string data = Pattern(200000);
  auto state = ProbeState();
  {
    TBufferedStreamWriter w(std::make_unique<ProbeStream>(state));
    size_t pos = 0;
    // The running totals are 5, 32772, 72772, 72773, 102773 and 105773: the second piece overruns
    // a started buffer by 4 bytes and the third is larger than a whole buffer.
    for (size_t size : {5u, 32767u, 40000u, 1u, 30000u, 3000u}) {
      w.WriteBuffer(data.data() + pos, size);
      pos += size;
    }
    w.WriteBuffer(data.data() + pos, data.size() - pos);
  }
  EXPECT_EQ(state->data, data);
}

TEST(BufferedWriter, CopyFromWritesBufferFirst) {
  auto state = ProbeState();
  TBufferedStreamWriter w(std::make_unique<ProbeStream>(state));
  w.WriteString("head:");
  TStringStream source(std::string("tail"));
  w.CopyFrom(source);
  // Checked while the writer is alive and without a Flush, so the copy itself must have pushed out
  // the buffered text; skipping that would give "tail" first.
  EXPECT_EQ(state->data, "head:tail");
}

TEST(BufferedWriter, FailedFlushIsReportedAndStopsFurtherOutput) {
  auto state = ProbeState();
  state->writeLimit = 10;
  TBufferedStreamWriter w(std::make_unique<ProbeStream>(state));
  // These 100 bytes fit in the buffer, so the refusal after 10 bytes shows only at the flush.
  w.WriteString(Pattern(100));
  EXPECT_EQ(ErrorText([&] { w.Flush(); }), "Stream Write Error");
  // Nothing may follow the cut-off data, even when the stream would take it again.
  state->writeLimit = UINT64_MAX;
  EXPECT_EQ(ErrorText([&] { w.WriteString("more"); }), "Stream Write Error");
  EXPECT_EQ(ErrorText([&] { w.Flush(); }), "Stream Write Error");
  EXPECT_EQ(state->data.size(), 10u);
}

TEST(BufferedWriter, FailureOfWrappedStreamInsideWriteIsSticky) {
  auto state = ProbeState();
  state->writeLimit = 0;
  state->throwOnRefusal = true;
  TBufferedStreamWriter w(std::make_unique<ProbeStream>(state));
  const std::string block = Pattern(20000);
  w.WriteString(block);
  // The first 20000 bytes stayed in the buffer; 40000 do not fit, so this call reaches the wrapped
  // stream. Its own exception passes through once, and later calls get the writer's general error.
  EXPECT_EQ(ErrorText([&] { w.WriteString(block); }), "disk full");
  state->writeLimit = UINT64_MAX;
  EXPECT_EQ(ErrorText([&] { w.WriteString("x"); }), "Stream Write Error");
  EXPECT_TRUE(state->data.empty());
}

std::string Deflate(const std::string& plain) {
  // compressBound gives the worst case; compress2 then sets size to the length really used, to
  // which the string is cut.
  uLongf size = compressBound(plain.size());
  std::string out(size, '\0');
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(plain.data()),
                      plain.size(), 6),
            Z_OK);
  out.resize(size);
  return out;
}

TEST(ZlibUncompress, ExpectedSizeIsOnlyAHint) {
  const std::string plain = std::string(100000, 'a') + Pattern(5000);
  const std::string packed = Deflate(plain);
  // Hints of zero, too small, exact and too large. The last is a tebibyte, which must not be
  // allocated on the word of the hint.
  for (uint64_t expected : {uint64_t{0}, uint64_t{10}, uint64_t{105000}, uint64_t{200000}, uint64_t{1} << 40}) {
    EXPECT_EQ(ZlibUncompress(packed, expected), plain) << expected;
  }
  EXPECT_EQ(ZlibUncompress(Deflate(""), 0), "");
}

TEST(ZlibUncompress, DamagedDataThrows) {
  const std::string packed = Deflate(Pattern(3000));
  std::string flipped = packed;
  flipped[packed.size() / 2] ^= 0x40;
  // The cut of 7 bytes takes the 4-byte checksum and the end of the deflate data; empty input is
  // an error too, unlike the packed form of an empty string.
  for (const std::string& bad :
       {packed.substr(0, packed.size() - 7), flipped, std::string("not zlib"), std::string()}) {
    EXPECT_EQ(ErrorText([&] { ZlibUncompress(bad, 0); }), "ZLIBCHECK");
  }
}

}  // namespace

#include "log/ULogging.h"

namespace {

TEST(BufferedWriter, FailureOfTheFinalWriteInTheDestructorIsLogged) {
  using namespace DudizezAzevoz;
  // Drops what earlier tests left in the shared log, so that the count below covers this writer
  // alone.
  TakeCollectedLogMessages();
  auto state = lu_test::ProbeState();
  state->writeLimit = 3;
  {
    TBufferedStreamWriter w(std::make_unique<lu_test::ProbeStream>(state));
    // All 6 bytes stay buffered, so the limit of 3 is first met in the destructor, where the
    // failure is logged instead of thrown.
    w.WriteString("abcdef");
  }
  const auto messages = TakeCollectedLogMessages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_THAT(messages[0], HasSubstr("Error: buffered data could not be written: Stream Write Error"));
}

}  // namespace

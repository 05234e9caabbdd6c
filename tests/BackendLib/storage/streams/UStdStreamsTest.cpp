/*
 * Checks the adapters that put the stream interface over std::istream and std::ostream. Small
 * stream buffers imitate a slow source and a sink that takes nothing, so that short reads and
 * failed writes can be provoked at will. End of input is a count of 0, while a broken stream is an
 * exception.
 */
#include "storage/streams/UStdStreams.h"

#include "fixtures/storage/StreamProbes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <streambuf>
#include <string>

using testing::HasSubstr;

namespace {

using namespace DudizezAzevoz;
using lu_test::MessageOf;

// Hands out its text a few bytes per refill and never says that more is ready,
// like a pipe whose writer is slow.
class TricklingBuffer : public std::streambuf {
 public:
  TricklingBuffer(std::string text, size_t piece) : FText(std::move(text)), FPiece(piece) {}

 protected:
  int_type underflow() override {
    if (FAt >= FText.size()) return traits_type::eof();
    const size_t n = std::min(FPiece, FText.size() - FAt);
    char* begin = FText.data() + FAt;
    // The get area points straight into FText, so the text must not change while it is being read.
    // FAt counts bytes handed out, not bytes consumed.
    setg(begin, begin, begin + n);
    FAt += n;
    return traits_type::to_int_type(*begin);
  }

 private:
  std::string FText;
  size_t FPiece;
  size_t FAt = 0;
};

// Refuses every byte.
class RefusingBuffer : public std::streambuf {
 protected:
  // No put area is set, so each byte written arrives here, and the eof answer makes the ostream
  // set its bad state.
  int_type overflow(int_type) override { return traits_type::eof(); }
};

TEST(StdStreamReader, ShortInputGivesWhatIsThereThenEnd) {
  std::istringstream in("abc");
  TStdStreamReader r(&in);
  char buffer[10];
  EXPECT_EQ(r.Read(buffer, 10), 3);
  EXPECT_EQ(std::string(buffer, 3), "abc");
  EXPECT_EQ(r.Read(buffer, 10), 0);
  EXPECT_EQ(r.Read(buffer, 10), 0);
}

TEST(StdStreamReader, ReturnsAsSoonAsSomeBytesArrive) {
  TricklingBuffer trickle("abcdefg", 2);
  std::istream in(&trickle);
  TStdStreamReader r(&in);
  char buffer[10];
  std::string got;
  std::vector<int64_t> counts;
  for (int64_t n; (n = r.Read(buffer, 10)) > 0;) {
    counts.push_back(n);
    got.append(buffer, static_cast<size_t>(n));
  }
  EXPECT_EQ(got, "abcdefg");
  // Seven bytes in pieces of two give 2, 2, 2, 1; a reader that waited to fill its buffer of ten
  // would report a single 7.
  EXPECT_EQ(counts, (std::vector<int64_t>{2, 2, 2, 1}));
}

TEST(StdStreamReader, ZeroCountAndBrokenStreamsAreReported) {
  std::istringstream in("abc");
  TStdStreamReader r(&in);
  char c;
  EXPECT_THAT(MessageOf([&] { r.Read(&c, 0); }), HasSubstr("len > 0"));
  // "abc" is still unread, so this must show as an error and not as the end of input.
  in.setstate(std::ios::badbit);
  EXPECT_EQ(MessageOf([&] { r.Read(&c, 1); }), "Read failed.");
  EXPECT_EQ(MessageOf([&] { r.Write("a", 1); }), "Write not allowed.");
}

TEST(StdStreamWriter, WritesThroughAndReportsABadStream) {
  std::ostringstream out;
  TStdStreamWriter w(&out);
  w.WriteString("hello");
  EXPECT_EQ(out.str(), "hello");
  char c;
  EXPECT_EQ(MessageOf([&] { w.Read(&c, 1); }), "Read not allowed.");

  RefusingBuffer refusing;
  std::ostream broken(&refusing);
  TStdStreamWriter bad(&broken);
  EXPECT_EQ(MessageOf([&] { bad.WriteString("x"); }), "Write failed.");
}

// A stream in a fail state (an output file that did not open) writes nothing; that is not a success.
TEST(StdStreamWriter, StreamInFailStateIsReported) {
  std::ostringstream out;
  // An ostream that has already failed skips output, so the writer has to look at the state to
  // notice.
  out.setstate(std::ios::failbit);
  TStdStreamWriter w(&out);
  EXPECT_EQ(MessageOf([&] { w.Write("abc", 3); }), "Write failed.");
  EXPECT_EQ(out.str(), "");
}

}  // namespace

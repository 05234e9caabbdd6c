#include "UStreams.h"

#include "UAssert.h"
#include "UExceptions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

using namespace DudizezAzevoz;

std::string MessageOf(auto&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no exception)";
}

struct SeekCase {
  const char* name;
  int64_t offset;
  TSeekOrigin origin;
  int64_t expected;  // -1: throws "invalid seek"
};

class SeekPosition : public testing::TestWithParam<SeekCase> {};

TEST_P(SeekPosition, InsideDataOrInvalid) {
  const auto& c = GetParam();
  // position 4 of 10 bytes
  if (c.expected < 0) {
    EXPECT_EQ(MessageOf([&] { ComputeSeekPosition(c.offset, c.origin, 4, 10); }), "invalid seek");
  } else {
    EXPECT_EQ(ComputeSeekPosition(c.offset, c.origin, 4, 10), c.expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SeekPosition,
    testing::Values(SeekCase{"EndIsSize", 0, soEnd, 10}, SeekCase{"FromEnd", 3, soEnd, 7},
                    SeekCase{"ExactlySize", 10, soBeginning, 10}, SeekCase{"Current", 2, soCurrent, 6},
                    SeekCase{"CurrentBack", -4, soCurrent, 0}, SeekCase{"OneBeyond", 11, soBeginning, -1},
                    SeekCase{"Negative", -5, soCurrent, -1}, SeekCase{"EndBeyondStart", 11, soEnd, -1},
                    SeekCase{"BadOrigin", 0, static_cast<TSeekOrigin>(3), -1}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(BufferStream, WriteBelowEndCutsTheTail) {
  TStringStream s(std::string("abcdef"));
  s.SetPosition(2);
  s.WriteString("X");
  EXPECT_EQ(s.Data(), "abX");
  EXPECT_EQ(s.Position(), 3);
  EXPECT_EQ(s.GetSize(), 3);
}

TEST(BufferStream, MemoryStreamReadsWhatWasWritten) {
  TMemoryStream m;
  const uint8_t bytes[] = {1, 2, 3, 4, 5};
  m.WriteBuffer(bytes, sizeof bytes);
  EXPECT_EQ(m.GetSize(), 5);
  EXPECT_EQ(m.Position(), 5);  // GetSize leaves the position alone
  m.SetPosition(1);
  uint8_t out[3] = {};
  m.ReadBuffer(out, 3);
  EXPECT_EQ(out[0], 2);
  EXPECT_EQ(out[2], 4);
  EXPECT_EQ(m.Read(out, 3), 1);
  EXPECT_EQ(m.Read(out, 3), 0);
}

TEST(BufferStream, ReadBufferPastTheEndFails) {
  TStringStream s(std::string("123456"));
  char out[10];
  EXPECT_EQ(MessageOf([&] { s.ReadBuffer(out, 10); }), "Stream Read Error");
  EXPECT_EQ(s.Position(), 6);
}

TEST(StreamToString, MovesOutAtPositionZero) {
  TStringStream s(std::string("hello"));
  EXPECT_EQ(StreamToString(s), "hello");
  EXPECT_EQ(s.GetSize(), 0);
  EXPECT_EQ(s.Position(), 0);
}

TEST(StreamToString, CopiesTheRestElsewhere) {
  TStringStream s(std::string("hello"));
  s.SetPosition(2);
  EXPECT_EQ(StreamToString(s), "llo");
  EXPECT_EQ(s.Data(), "hello");
  EXPECT_EQ(s.Position(), 5);

  TMemoryStream m;
  m.WriteString("bytes");
  m.SetPosition(0);
  EXPECT_EQ(StreamToString(m), "bytes");
}

// A stream that can neither seek nor take more than a few bytes per call.
class TrickleStream : public TStream {
 public:
  explicit TrickleStream(int64_t accept) : FAccept(accept) {}
  int64_t Read(void*, uint64_t) override { return 0; }
  int64_t Write(const void* buffer, uint64_t count) override {
    const auto n = std::min<uint64_t>(count, static_cast<uint64_t>(FAccept));
    Data.append(static_cast<const char*>(buffer), n);
    return static_cast<int64_t>(n);
  }
  std::string Data;

 private:
  int64_t FAccept;
};

TEST(StreamBase, DefaultSizeOfUnseekableStream) {
  TrickleStream t(1);
  try {
    t.GetSize();
    FAIL() << "no throw";
  } catch (const StreamNoSizeError& e) {
    EXPECT_STREQ(e.what(), "No Size: Seek failed: Seek() unsupported");
  }
}

// A stream whose seek fails with a plain standard error, not one of the system's own.
class StdErrorSeekStream : public TStringStream {
 public:
  int64_t Seek(int64_t, TSeekOrigin) override { throw std::runtime_error("x"); }
};

TEST(StreamBase, AnyStandardErrorOfSeekIsAnUnknownSize) {
  StdErrorSeekStream s;
  try {
    s.GetSize();
    FAIL() << "no throw";
  } catch (const StreamNoSizeError& e) {
    EXPECT_STREQ(e.what(), "No Size: Seek failed: x");
  }
}

// A stream whose seek is a broken invariant.
class BrokenSeekStream : public TStringStream {
 public:
  int64_t Seek(int64_t, TSeekOrigin) override {
    LU_ASSERT_MSG(false, "seek reached");
    return 0;
  }
};

TEST(StreamBase, FailedCheckInSeekIsNotTakenForAnUnknownSize) {
  testing::internal::CaptureStderr();
  BrokenSeekStream s;
  const std::string what = MessageOf([&] { s.GetSize(); });
  testing::internal::GetCapturedStderr();
  EXPECT_THAT(what, testing::HasSubstr("Assertion failed: false.\n\nSeek reached."));
  EXPECT_THAT(what, testing::Not(testing::HasSubstr("No Size")));
}

TEST(StreamBase, WriteBufferLoopsAndRefusalFails) {
  TrickleStream slow(2);
  slow.WriteString("abcde");
  EXPECT_EQ(slow.Data, "abcde");
  TrickleStream refusing(0);
  EXPECT_EQ(MessageOf([&] { refusing.WriteString("a"); }), "Stream Write Error");
}

TEST(StreamBase, CopyFromMovesEverythingInBlocks) {
  std::string big(200'000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  TStringStream source(big);
  source.SetPosition(5);
  TrickleStream target(40'000);
  target.CopyFrom(source);
  EXPECT_EQ(target.Data, big.substr(5));
  EXPECT_EQ(source.Position(), static_cast<int64_t>(big.size()));
}

TEST(StreamBase, DuplicateUnsupportedIsAnAssertion) {
  testing::internal::CaptureStderr();
  TStringStream s;
  const std::string what = MessageOf([&] { s.CreateReadOnlyDuplicate(); });
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(what.rfind("UStreams.cpp(137): Assertion failed: false.\n\nCreateReadOnlyDuplicate() is not yet "
                       "implemented for this stream type.\n",
                       0),
            0u);
}

TEST(StreamPointerStream, ForwardsToTarget) {
  TStringStream inner(std::string("abc"));
  TStreamPointerStream p(&inner);
  EXPECT_EQ(p.GetSize(), 3);
  p.Seek(0, soEnd);
  p.WriteString("d");
  EXPECT_EQ(inner.Data(), "abcd");
  p.SetPosition(1);
  char c = 0;
  p.ReadBuffer(&c, 1);
  EXPECT_EQ(c, 'b');
}

}  // namespace

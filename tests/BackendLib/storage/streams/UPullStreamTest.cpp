#include "storage/streams/UPullStream.h"

#include "fixtures/storage/StreamProbes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

using namespace DudizezAzevoz;
using lu_test::MessageOf;
using lu_test::Pattern;

std::string ReadAll(TStream& s) {
  std::string out;
  char block[70000];
  for (;;) {
    const int64_t n = s.Read(block, sizeof block);
    if (n == 0) return out;
    out.append(block, static_cast<size_t>(n));
  }
}

// Waits (bounded) until a counter stops at the value the test expects.
bool WaitFor(const std::atomic<uint64_t>& value, uint64_t expected) {
  for (int i = 0; i < 10000 && value.load() < expected; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return value.load() == expected;
}

TEST(PullStream, ProducerWritingNothingGivesEndAtOnce) {
  auto s = MakePullStream([](TStream*) {});
  char c;
  EXPECT_EQ(s->Read(&c, 1), 0);
  EXPECT_EQ(s->Read(&c, 1), 0);
}

TEST(PullStream, ThreeMebibytesArriveInOrderAndProducerStopsAtOneMebibyteAhead) {
  const std::string data = Pattern(3 * 1048576, 7);
  std::atomic<uint64_t> written{0};
  auto s = MakePullStream([&](TStream* out) {
    for (size_t at = 0; at < data.size(); at += 65536) {
      out->WriteBuffer(data.data() + at, 65536);
      written += 65536;
    }
  });
  // Sixteen blocks fill the ring exactly; the seventeenth must wait for the reader.
  ASSERT_TRUE(WaitFor(written, 1048576));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(written.load(), 1048576u);
  EXPECT_EQ(ReadAll(*s), data);
}

TEST(PullStream, ProducerErrorComesAfterItsBytes) {
  auto s = MakePullStream([](TStream* out) {
    out->WriteString("0123456789");
    throw std::runtime_error("producer broke");
  });
  char buffer[10];
  s->ReadBuffer(buffer, 10);
  EXPECT_EQ(std::string(buffer, 10), "0123456789");
  EXPECT_EQ(MessageOf([&] { s->Read(buffer, 10); }), "producer broke");
  EXPECT_EQ(MessageOf([&] { s->Read(buffer, 10); }), "producer broke");
}

TEST(PullStream, LastBytesBeforeReturnAreAlwaysDelivered) {
  for (int round = 0; round < 200; ++round) {
    auto s = MakePullStream([round](TStream* out) { out->WriteString(std::to_string(round)); });
    ASSERT_EQ(ReadAll(*s), std::to_string(round));
  }
}

TEST(PullStream, DestroyingWhileProducerIsBlockedCancelsIt) {
  std::atomic<bool> aborted{false};
  std::atomic<uint64_t> written{0};
  {
    auto s = MakePullStream([&](TStream* out) {
      const std::string block(65536, 'x');
      try {
        for (;;) {
          out->WriteBuffer(block.data(), block.size());
          written += block.size();
        }
      } catch (const RecordChannelBase::AbortException&) {
        aborted = true;
        throw;
      }
    });
    ASSERT_TRUE(WaitFor(written, 1048576));
    char c;
    ASSERT_EQ(s->Read(&c, 1), 1);
  }
  EXPECT_TRUE(aborted.load());
}

// A pull stream whose abort flag is raised by its owner directly, without the reader going away.
class TStoppablePullStream : public TPullStream {
 public:
  using TPullStream::TPullStream;
  void Stop() { AbortAndJoin(); }
};

TEST(PullStream, AbortFlagStopsAWriterBlockedOnAFullRing) {
  std::atomic<bool> aborted{false};
  std::atomic<uint64_t> written{0};
  TStoppablePullStream s(
      [&](TStream* out) {
        try {
          for (;;) {
            const char c = 'x';
            out->WriteBuffer(&c, 1);
            ++written;
          }
        } catch (const RecordChannelBase::AbortException&) {
          aborted = true;
          throw;
        }
      },
      16);
  // Fifteen bytes fill a ring of sixteen; the writer now waits for room that never comes.
  ASSERT_TRUE(WaitFor(written, 15));
  s.Stop();
  EXPECT_TRUE(aborted.load());
  // The bytes already in the ring are still there, and the stop is no error of the data.
  EXPECT_EQ(ReadAll(s), std::string(15, 'x'));
}

// A producer that makes its bytes in the ring and a reader that takes them where they lie, through
// a small ring that wraps many times.
TEST(PullStream, ReservedAndPeekedBytesArriveInOrder) {
  const std::string data = Pattern(200000, 5);
  TPullStream s(
      [&](TStream* out) {
        auto& push = static_cast<TPushStream&>(*out);
        size_t at = 0;
        while (at < data.size()) {
          const std::span<uint8_t> room = push.Reserve();
          ASSERT_FALSE(room.empty());
          const size_t n = std::min({room.size(), data.size() - at, size_t{777}});
          std::memcpy(room.data(), data.data() + at, n);
          push.Commit(n);
          at += n;
        }
      },
      1001);
  std::string got;
  for (;;) {
    const std::span<const uint8_t> ahead = s.Peek();
    if (ahead.empty()) break;
    ASSERT_LE(ahead.size(), 1000u);
    const size_t n = std::min<size_t>(ahead.size(), 313);
    got.append(reinterpret_cast<const char*>(ahead.data()), n);
    s.Consume(n);
  }
  EXPECT_TRUE(got == data);
  EXPECT_TRUE(s.Peek().empty());
}

TEST(PullStream, PeekRethrowsTheProducerErrorAfterItsBytes) {
  TPullStream s([](TStream* out) {
    out->WriteString("abc");
    throw std::runtime_error("producer broke");
  });
  const std::span<const uint8_t> ahead = s.Peek();
  ASSERT_EQ(ahead.size(), 3u);
  s.Consume(3);
  EXPECT_EQ(MessageOf([&] { s.Peek(); }), "producer broke");
}

TEST(PullStream, WrongDirectionCallsAreRefused) {
  std::string pushRead;
  auto s = MakePullStream([&](TStream* out) {
    char c;
    pushRead = MessageOf([&] { out->Read(&c, 1); });
  });
  char c = 0;
  EXPECT_EQ(s->Read(&c, 1), 0);
  EXPECT_EQ(pushRead, "TPushStream::Read unsupported");
  EXPECT_EQ(MessageOf([&] { s->Write("a", 1); }), "TPullStream::Write unsupported");
  EXPECT_EQ(MessageOf([&] { s->Seek(0, soBeginning); }), "Seek() unsupported");
}

}  // namespace

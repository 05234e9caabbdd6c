#include "storage/streams/UPullStream.h"

#include "storage/StreamProbes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

using namespace DudizezAzevoz;
using lumora_test::MessageOf;
using lumora_test::Pattern;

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

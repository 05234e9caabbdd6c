#include "UThreadUtils.h"

#include "lu/lock_guarded.h"

#include <QLocale>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace DudizezAzevoz;

class QuietStderr : public testing::Test {
 protected:
  void SetUp() override { testing::internal::CaptureStderr(); }
  void TearDown() override { testing::internal::GetCapturedStderr(); }
};

using LockGuard = QuietStderr;

TEST_F(LockGuard, SecondGuardOnThreadFailsAndFirstStaysHeld) {
  std::mutex a, b;
  {
    lu::lock_guard first(a);
    try {
      lu::lock_guard second(b);
      FAIL() << "second guard taken";
    } catch (const std::runtime_error& e) {
      const std::string what = e.what();
      EXPECT_EQ(what.rfind("lock_guarded.cpp(25): Assertion failed: !unique_lock_guard_lock_active.\n\nOnly one "
                           "lock_guard<> may be active at once.\n",
                           0),
                0u);
    }
    EXPECT_FALSE(a.try_lock());  // still held by the first guard
    EXPECT_TRUE(b.try_lock());   // the refused guard locked nothing
    b.unlock();
  }
  lu::lock_guard again(b);
  EXPECT_FALSE(b.try_lock());
}

TEST_F(LockGuard, OtherThreadsAreIndependent) {
  std::mutex a, b;
  lu::lock_guard mine(a);
  bool otherTook = false;
  std::thread([&] {
    lu::lock_guard theirs(b);
    otherTook = true;
  }).join();
  EXPECT_TRUE(otherTook);
}

TEST_F(LockGuard, MovedGuardUnlocksOnce) {
  std::mutex m;
  {
    lu::lock_guard first(m);
    {
      lu::lock_guard second(std::move(first));
      EXPECT_FALSE(m.try_lock());
    }
    EXPECT_TRUE(m.try_lock());  // released when the second guard ended
    m.unlock();
  }
  lu::lock_guard later(m);  // the moved-from guard neither unlocked nor kept the thread flag
}

// Exposes the protected join for tests.
struct Channel : RecordChannelBase {
  void Join() { AbortAndJoin(); }
};

using ProducerThread = QuietStderr;

TEST_F(ProducerThread, StoresStandardException) {
  Channel c;
  c.StartThread([] { throw std::runtime_error("producer failed"); });
  c.Join();
  EXPECT_TRUE(c.Finished());
  ASSERT_TRUE(c.Error());
  try {
    std::rethrow_exception(c.Error());
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "producer failed");
  }
}

TEST_F(ProducerThread, AbortLeavesNoError) {
  Channel c;
  std::atomic<bool> started{false};
  c.StartThread([&] {
    started = true;
    while (!c.Aborted()) SleepOneMillisecond();
    throw RecordChannelBase::AbortException();
  });
  while (!started) std::this_thread::yield();
  c.Join();
  EXPECT_TRUE(c.Finished());
  EXPECT_FALSE(c.Error());
}

TEST_F(ProducerThread, SecondStartIsAnAssertion) {
  Channel c;
  c.StartThread([&] {
    while (!c.Aborted()) SleepOneMillisecond();
  });
  try {
    c.StartThread([] {});
    FAIL() << "second start accepted";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("UThreadUtils.cpp(45): Assertion failed: !thread.joinable().", 0), 0u);
  }
}

TEST_F(ProducerThread, DestructorStopsBlockedProducer) {
  auto c = std::make_unique<Channel>();
  auto* raw = c.get();
  c->StartThread([raw] {
    while (!raw->Aborted()) SleepOneMillisecond();
    throw RecordChannelBase::AbortException();
  });
  c.reset();  // must return
  SUCCEED();
}

// An owner that stops its producer in its own destructor, as owners must.
struct StoppingChannel : RecordChannelBase {
  ~StoppingChannel() override { AbortAndJoin(); }
};

// What the base destructor writes to standard error for a producer that waits for
// the abort flag, with the owner destroyed while it runs.
template <class TChannel>
std::string ReportOfRunningProducer() {
  auto c = std::make_unique<TChannel>();
  std::atomic<bool> started{false};
  auto* raw = c.get();
  c->StartThread([raw, &started] {
    started = true;
    while (!raw->Aborted()) SleepOneMillisecond();
    throw RecordChannelBase::AbortException();
  });
  while (!started) std::this_thread::yield();
  testing::internal::CaptureStderr();
  c.reset();
  return testing::internal::GetCapturedStderr();
}

TEST(ProducerThreadAtBaseDestructor, StillRunningIsReported) {
  const std::string report = ReportOfRunningProducer<Channel>();
  EXPECT_THAT(report, testing::StartsWith("ASSERT: UThreadUtils.cpp("));
  EXPECT_THAT(report, testing::HasSubstr("): Assertion failed: !thread.joinable() || FFinished.\\x0A"));
  EXPECT_EQ(ReportOfRunningProducer<StoppingChannel>(), "");
}

TEST(ProducerThreadAtBaseDestructor, FinishedProducerIsNotReported) {
  auto c = std::make_unique<Channel>();
  c->StartThread([] {});
  while (!c->Finished()) std::this_thread::yield();
  testing::internal::CaptureStderr();
  c.reset();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(SleepOneMillisecond, WaitsAtLeastOneMillisecond) {
  const auto start = std::chrono::steady_clock::now();
  SleepOneMillisecond();
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1));
}

TEST(LocaleCache, OnePerNamePerThread) {
  QLocale* first = LocaleByName("de");
  EXPECT_EQ(LocaleByName("de"), first);
  EXPECT_EQ(first->language(), QLocale::German);
  EXPECT_NE(LocaleByName("en"), first);
  QLocale* other = nullptr;
  std::thread([&] { other = LocaleByName("de"); }).join();
  EXPECT_NE(other, first);
}

// Every distinct language text of a request used to keep a locale alive until the thread ended.
TEST(LocaleCache, ManyTextsShareTheLocalesTheyNameOnAFreshThread) {
  std::thread([] {
    QLocale* german = LocaleByName("de");
    EXPECT_EQ(LocaleByName("de_DE"), german) << "two texts of one locale";
    QLocale* c = LocaleByName("C");
    std::set<QLocale*> unknown;
    for (int i = 0; i < 10000; ++i) unknown.insert(LocaleByName("no language " + std::to_string(i)));
    EXPECT_EQ(unknown, std::set<QLocale*>{c});
    EXPECT_EQ(LocaleByName("de"), german);
    QLocale* swiss = LocaleByName("de-ch");
    EXPECT_EQ(LocaleByName("de-ch"), swiss) << "a text first seen after many others";
    EXPECT_NE(swiss, german);
    EXPECT_EQ(swiss->country(), QLocale::Switzerland);
  }).join();
}

TEST(ThreadChannel, HandsOverEveryValueInOrderThroughASmallRing) {
  ThreadChannel<int, 3> channel;
  channel.StartPushThread([](ThreadChannel<int, 3>::push_t& out) {
    for (int i = 0; i < 1000; ++i) out.push(i);
  });
  std::vector<int> taken;
  int value = 0;
  while (channel.Pop(value)) taken.push_back(value);
  ASSERT_EQ(taken.size(), 1000u);
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(taken[static_cast<size_t>(i)], i);
}

TEST(ThreadChannel, TheProducersFailureReachesTheConsumerAfterItsValues) {
  ThreadChannel<std::string, 10> channel;
  channel.StartPushThread([](ThreadChannel<std::string, 10>::push_t& out) {
    out.push("a");
    out.push("b");
    throw std::runtime_error("no connection");
  });
  std::vector<std::string> taken;
  std::string value;
  try {
    while (channel.Pop(value)) taken.push_back(value);
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "no connection");
  }
  EXPECT_EQ(taken, (std::vector<std::string>{"a", "b"}));
}

TEST(ThreadChannel, StoppingEndsAProducerWaitingOnAFullRing) {
  ThreadChannel<int, 2> channel;
  std::atomic<int> pushed{0};
  channel.StartPushThread([&pushed](ThreadChannel<int, 2>::push_t& out) {
    for (;;) {
      out.push(1);
      ++pushed;
    }
  });
  while (pushed.load() < 2) std::this_thread::yield();
  channel.Stop();
  EXPECT_TRUE(channel.Finished());
  EXPECT_EQ(pushed.load(), 2);
  EXPECT_FALSE(channel.Error()) << "the abort is no failure";
}

}  // namespace

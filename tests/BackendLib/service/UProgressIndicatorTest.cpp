/*
 * Pins down how a stack of open progress levels turns into a JSON report, and how cancellation,
 * child process output and the closing of levels act on it. Many tests have a TProgressManager of
 * their own, open levels through Push and read the outcome through Report or CurrentOf; the cancel
 * check tests use the process-wide ProgressManager(), whose state outlasts a test. Time is the
 * shared TickCounter, which most tests advance by hand or leave alone, because positions and
 * cancel checks are looked at once per tick. The helpers take the manager's lock and release it on
 * return, so the tests call them while holding no lock themselves.
 */
#include "service/UProgressIndicator.h"

#include "fixtures/common/ErrorText.h"
#include "log/ULogging.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::AssertionLine;
using lu_test::AssertionLineDuringUnwinding;
using lu_test::ErrorText;
using testing::AllOf;
using testing::ElementsAre;
using testing::EndsWith;
using testing::HasSubstr;
using testing::StartsWith;

// What the tick thread does every 100 ms; the tests move the clock themselves.
void NextTick() { TickCounter.fetch_add(1); }

// The query has an ampersand on both sides of each parameter, which lets a parameter be matched
// whole. A report is not a pure read: it can set the cancel flag and it hands out the collected
// output lines.
std::string Report(TProgressManager& manager, std::string_view query = "&polling=check&") {
  auto lock = manager.Lock();
  return manager.ProgressReport(lock, query).GetJSON();
}

// The lock ends with this function, while the level stays open for as long as the returned
// indicator lives.
TProgressIndicator Push(TProgressManager& manager, int64_t maximum, std::string message) {
  auto lock = manager.Lock();
  return manager.Push(lock, maximum, std::move(message));
}

// Level 0 is the outermost one. A level that is not open makes at() throw instead of reading past
// the stack.
int64_t CurrentOf(TProgressManager& manager, size_t level) {
  auto lock = manager.Lock();
  return manager.ProgressStack.at(level).Current;
}

// The total is in thousandths, and an inner level divides one step of the level around it. In
// NestedLevels 50 of 100 gives 500, one outer step is worth 10, and 5 of 10 of that adds 5, so
// 505. A maximum of -1 switches the type to a count and the total to that level's own number. 1 of
// 16 is 62.5 and becomes 63, and a level of 0 steps leaves the quarter below it at the full 250.
TEST(ProgressReport, CompletedShareOfTheOpenLevels) {
  const struct {
    const char* name;
    std::vector<TProgressEntry> stack;
    const char* json;
  } cases[] = {
      {"NestedLevels",
       {{50, 100, "outer"}, {5, 10, "inner"}},
       "{\"timeout\":true,\"progress\":[{\"message\":\"outer\",\"curcount\":50,\"maxcount\":100},"
       "{\"message\":\"inner\",\"curcount\":5,\"maxcount\":10}],\"total\":505,\"type\":\"percentage\",\"messages\":[]"
       "}"},
      {"EmptyStack", {}, "{\"timeout\":true,\"progress\":[],\"total\":0,\"type\":\"percentage\",\"messages\":[]}"},
      {"CountWithoutTotal",
       {{1234, -1, "rows"}},
       "{\"timeout\":true,\"progress\":[{\"message\":\"rows\",\"curcount\":1234,\"maxcount\":-1}],\"total\":1234,"
       "\"type\":\"count\",\"messages\":[]}"},
      {"CountBelowAPercentageLevel",
       {{3, 10, "a"}, {7, -1, "b\"/"}},
       "{\"timeout\":true,\"progress\":[{\"message\":\"a\",\"curcount\":3,\"maxcount\":10},"
       "{\"message\":\"b\\\"\\/\",\"curcount\":7,\"maxcount\":-1}],\"total\":7,\"type\":\"count\",\"messages\":[]}"},
      {"HalfRoundsAwayFromZero",
       {{1, 16, "x"}},
       "{\"timeout\":true,\"progress\":[{\"message\":\"x\",\"curcount\":1,\"maxcount\":16}],\"total\":63,"
       "\"type\":\"percentage\",\"messages\":[]}"},
      {"LevelWithoutStepsNarrowsNothing",
       {{0, 0, "none"}, {1, 4, "quarter"}},
       "{\"timeout\":true,\"progress\":[{\"message\":\"none\",\"curcount\":0,\"maxcount\":0},"
       "{\"message\":\"quarter\",\"curcount\":1,\"maxcount\":4}],\"total\":250,\"type\":\"percentage\",\"messages\":[]"
       "}"},
  };
  for (const auto& c : cases) {
    TProgressManager manager;
    // The stack is filled directly, without indicators, so nothing is closed or stepped when the
    // manager goes away.
    manager.ProgressStack = c.stack;
    EXPECT_EQ(Report(manager), c.json) << c.name;
    EXPECT_FALSE(manager.CancelFlag) << c.name;
  }
}

// The near misses differ by one trait each: a longer value, a longer name, another value and
// another letter case. The position within the query does not matter.
TEST(ProgressReport, OnlyTheWholeCancelParameterSetsTheFlag) {
  const struct {
    const char* query;
    bool cancel;
  } cases[] = {{"&polling=check&cancel=true&", true},   {"&cancel=true&polling=check&", true},
               {"&polling=check&cancel=truex&", false}, {"&polling=check&xcancel=true&", false},
               {"&polling=check&cancel=false&", false}, {"&polling=check&Cancel=true&", false}};
  for (const auto& c : cases) {
    TProgressManager manager;
    Report(manager, c.query);
    EXPECT_EQ(manager.CancelFlag, c.cancel) << c.query;
  }
}

// Kind 0 is reported as [err] and kind 1 as [out]. The two lines about the event dispatcher and
// the folder path are dropped whichever kind they have, so two of the four lines remain.
TEST(ProcessOutput, CollectedLinesGoOutWithOneReport) {
  TProgressManager manager;
  {
    auto lock = manager.Lock();
    manager.AddProcessOutputLine(lock, "bad \"thing\"", 0);
    manager.AddProcessOutputLine(lock, "QEventDispatcherWin32::wakeUp: Failed to post a message (x)", 1);
    manager.AddProcessOutputLine(lock, "SHGetSpecialFolderPath() failed for standard location 3", 0);
    manager.AddProcessOutputLine(lock, "fine", 1);
  }
  EXPECT_THAT(Report(manager), EndsWith("\"messages\":[\"[err] bad \\\"thing\\\"\",\"[out] fine\"]}"));
  // The first report took the lines with it, so a poller sees each line once.
  EXPECT_THAT(Report(manager), EndsWith("\"messages\":[]}"));
}

TEST(ProcessOutput, LoggedInsteadOfCollectedForTheDataServer) {
  TProgressManager manager;
  testing::internal::CaptureStderr();
  {
    auto lock = manager.Lock();
    // With this flag a line goes to the log at once and Messages stays empty. The dispatcher line
    // is filtered on this path too, which is why the captured text holds a single line.
    manager.LogChildOutput = true;
    manager.AddProcessOutputLine(lock, "step 1", 1);
    manager.AddProcessOutputLine(lock, "QEventDispatcherWin32::wakeUp: Failed to post a message", 0);
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Progress: step 1.\n");
  EXPECT_TRUE(manager.Messages.empty());
}

TEST(ProcessOutput, TakenLinesEndWithFinished) {
  TProgressManager manager;
  auto lock = manager.Lock();
  manager.AddProcessOutputLine(lock, "a", 1);
  manager.AddProcessOutputLine(lock, "b", 0);
  // Unlike a report, taking the messages appends a closing line of kind 0, so two added lines come
  // back as three.
  const std::vector<TProcessOutputLine> lines = manager.TakeMessages(lock);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].Kind, 1);
  EXPECT_EQ(lines[0].Text, "a");
  EXPECT_EQ(lines[1].Kind, 0);
  EXPECT_EQ(lines[1].Text, "b");
  EXPECT_EQ(lines[2].Kind, 0);
  EXPECT_EQ(lines[2].Text, "Finished.");
  // The lines themselves are gone after the first call, but the closing line is added anew, hence
  // 1 and not 0.
  EXPECT_EQ(manager.TakeMessages(lock).size(), 1u);
}

TEST(ProgressIndicator, ClosingAnInnerLevelStepsTheEnclosingOne) {
  TProgressManager manager;
  TProgressIndicator outer = Push(manager, 3, "outer");
  // The inner indicator lives for one pass of the loop, so it is closed twice and each closing
  // adds one step to the outer level. No tick passes in between: these steps do not wait for one.
  for (int i = 0; i < 2; ++i) TProgressIndicator inner = Push(manager, 10, "inner");
  EXPECT_EQ(CurrentOf(manager, 0), 2);
  // Declared after the outer indicator, the lock is released before that indicator closes its
  // level.
  auto lock = manager.Lock();
  EXPECT_EQ(manager.ProgressStack.size(), 1u);
}

TEST(ProgressIndicator, ClosingOutOfOrderIsABrokenInvariant) {
  TProgressManager manager;
  // Lives outside the lambda, so the outer level is closed first, with the inner one still on the
  // stack: index 0 + 1 is 1, but the size is 2.
  std::optional<TProgressIndicator> inner;
  const std::string line = AssertionLine([&] {
    TProgressIndicator outer = Push(manager, 10, "outer");
    // The indicator is moved into the optional. The temporary left behind must not close the level
    // when it dies.
    inner.emplace(Push(manager, 5, "inner"));
  });
  EXPECT_THAT(line, EndsWith("Assertion failed: index + 1 == progressManager->ProgressStack.size()."));
  // The refused close left both levels open.
  inner.reset();
  // Closing in the right order still works afterwards: the inner level was the last one, and its
  // closing stepped the outer level from 0 to 1.
  EXPECT_EQ(CurrentOf(manager, 0), 1);
}

// Leaving the lambda by an exception closes the outer level while the inner one is open. A second
// exception escaping during unwinding would end the process, so the broken closing is logged and
// the caller still gets the cancellation.
TEST(ProgressIndicator, BrokenCloseDuringUnwindingLetsTheFirstExceptionThrough) {
  TProgressManager manager;
  std::optional<TProgressIndicator> inner;
  testing::internal::CaptureStderr();
  const std::string text = ErrorText<QueryCanceledException>([&] {
    TProgressIndicator outer = Push(manager, 10, "outer");
    inner.emplace(Push(manager, 5, "inner"));
    throw QueryCanceledException();
  });
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(text, "Scan canceled");
  EXPECT_THAT(TakeCollectedLogMessages(),
              ElementsAre(AllOf(StartsWith("Error: Progress level not closed: "),
                                HasSubstr("Assertion failed: index + 1 == progressManager->ProgressStack.size()."))));
  inner.reset();
}

// A clean-up that runs while an unrelated exception unwinds may open levels of its own: their broken
// closing reaches the clean-up's handler instead of vanishing.
TEST(ProgressIndicator, BrokenCloseInACleanUpDuringUnwindingReachesItsHandler) {
  TProgressManager manager;
  const struct {
    const char* name;
    std::function<void()> work;
    const char* line;
  } cases[] = {
      {"LevelsOutOfOrder",
       [&] {
         // Locals die in reverse order, so declaring the inner level first makes the outer one
         // close too early.
         std::optional<TProgressIndicator> inner;
         TProgressIndicator outer = Push(manager, 10, "outer");
         inner.emplace(Push(manager, 5, "inner"));
       },
       "Assertion failed: index + 1 == progressManager->ProgressStack.size()."},
      {"SuppressionEndedAtZero",
       [] {
         TCancelSuppression suppression;
         // The lock is released before the suppression ends, and the suppression then finds a
         // count of 0 where it expects its own 1.
         auto lock = ProgressManager().Lock();
         ProgressManager().CancelSuppressionCount = 0;
       },
       "Assertion failed: progressManager->CancelSuppressionCount > 0."},
  };
  for (const auto& c : cases) EXPECT_THAT(AssertionLineDuringUnwinding(c.work), EndsWith(c.line)) << c.name;
}

// Between ticks the position is kept in the indicator alone, which spares the lock and the stack
// in tight loops. Position 20 therefore shows in Position() while the stack still has 10, and the
// step after the next tick brings 21 to both.
TEST(ProgressIndicator, PositionReachesTheStackOncePerTick) {
  TProgressManager manager;
  TProgressIndicator level = Push(manager, 100, "p");
  EXPECT_EQ(CurrentOf(manager, 0), 0);
  NextTick();
  EXPECT_FALSE(level.SetPosition(10));
  EXPECT_EQ(CurrentOf(manager, 0), 10);
  EXPECT_FALSE(level.SetPosition(20));
  EXPECT_EQ(level.Position(), 20);
  EXPECT_EQ(CurrentOf(manager, 0), 10);
  NextTick();
  EXPECT_FALSE(level.Step());
  EXPECT_EQ(CurrentOf(manager, 0), 21);
}

TEST(ProgressIndicator, PositionAnswersStopWhileCanceledUnlessSuppressed) {
  TProgressManager manager;
  TProgressIndicator level = Push(manager, 100, "p");
  manager.CancelFlag = true;
  NextTick();
  EXPECT_TRUE(level.SetPosition(5));
  // Nothing was remembered, so the same tick looks again.
  EXPECT_TRUE(level.SetPosition(6));
  EXPECT_EQ(CurrentOf(manager, 0), 0);
  // No tick has passed since the refused calls, yet 7 reaches the stack, because a refused
  // position does not use up the tick.
  manager.CancelSuppressionCount = 1;
  EXPECT_FALSE(level.SetPosition(7));
  EXPECT_EQ(CurrentOf(manager, 0), 7);
}

TEST(CancelCheck, SeenFromTheNextTickOnAndNotWhileSuppressed) {
  TProgressManager& manager = ProgressManager();
  // Earlier tests may have asked in the current tick on this thread; a new tick makes the next
  // call look at the flag.
  NextTick();
  EXPECT_FALSE(IsCancelRequested());
  Report(manager, "&polling=check&cancel=true&");
  // This thread asked within this tick already.
  EXPECT_FALSE(IsCancelRequested());
  NextTick();
  EXPECT_TRUE(IsCancelRequested());
  EXPECT_EQ(ErrorText<QueryCanceledException>(CheckCanceled), "Scan canceled");
  {
    TCancelSuppression suppression;
    EXPECT_FALSE(IsCancelRequested());
    // Starts as the opposite of the expected answer, so a thread that stored nothing would fail
    // the check. The new thread has no earlier answer to fall back on, so this shows that a
    // suppression holds for other threads too.
    bool otherThread = true;
    std::thread([&] { otherThread = IsCancelRequested(); }).join();
    EXPECT_FALSE(otherThread);
  }
  NextTick();
  bool otherThread = false;
  std::thread([&] { otherThread = IsCancelRequested(); }).join();
  EXPECT_TRUE(otherThread);
  auto lock = manager.Lock();
  // The manager is shared by the whole process, and a flag left set would cancel later work in it.
  manager.CancelFlag = false;
}

TEST(CancelCheck, EndingASuppressionAtZeroIsABrokenInvariant) {
  TProgressManager& manager = ProgressManager();
  const std::string line = AssertionLine([&] {
    TCancelSuppression suppression;
    auto lock = manager.Lock();
    manager.CancelSuppressionCount = 0;
  });
  EXPECT_THAT(line, EndsWith("Assertion failed: progressManager->CancelSuppressionCount > 0."));
}

TEST(TickThread, AdvancesTheCounterUntilStopped) {
  TTickThreadHolder holder;
  // Read before the thread starts, so both advances that are waited for happen after this value.
  // Waiting for two shows that the thread repeats its tick.
  const uint64_t before = TickCounter.load();
  StartTickThread(holder);
  // Only a bound against a hang, not a measurement.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (TickCounter.load() < before + 2 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  StopTickThread(holder);
  EXPECT_GE(TickCounter.load(), before + 2);
  EXPECT_FALSE(holder.Thread.joinable());
}

}  // namespace

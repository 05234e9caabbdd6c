/*
 * Checks the locks that limit how much of a shared resource may be in use at once. Capacities come
 * from limits.json in the scheduler folder, and granted amounts are stored as rows in the "locks"
 * database there, which the tests compare directly. A lock object owns its rows and gives them
 * back when destroyed. The last test uses separate worker processes, because waiting and the death
 * of a holder can't be shown within one process.
 */
#include "database/UResourcesLock.h"

#include "core/UCore.h"
#include "fixtures/core/ConfigRootTesting.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/database/SchedulerTesting.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace DudizezAzevoz {
namespace {

using lu_test::ErrorText;
using testing::HasSubstr;
using testing::Not;
using TStringMap = std::map<std::string, std::string>;

class ResourcesLock : public lu_test::SchedulerFolderTest {
 protected:
  void SetUp() override {
    SchedulerFolderTest::SetUp();
    FCore = MakeCore("a");
    FCore->UserSession.OrganizationCode = "org1";
  }
  void WriteLimits(const std::string& json) { WriteFile(SchedulerFile("limits.json"), json); }
  // Returns the lock and, if asked, what was logged to stderr meanwhile. The capture ends only
  // after LockResources returns, so tests of requests that throw do their own capturing.
  std::unique_ptr<TResourcesLock> Lock(const std::string& request, std::string* log = nullptr) {
    testing::internal::CaptureStderr();
    std::unique_ptr<TResourcesLock> lock = TResourcesLock::LockResources(*FCore, request, "Cache");
    const std::string captured = testing::internal::GetCapturedStderr();
    if (log) *log = captured;
    return lock;
  }

  std::unique_ptr<TCore> FCore;
};

// In these cases the result is a null pointer and nothing is logged: the caller simply goes on
// without a lock.
TEST_F(ResourcesLock, OffWithoutSharedDataRootOrLimits) {
  const auto unshared = lu_test::MakeCoreAt(At("a/"), atDataServer);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(TResourcesLock::LockResources(*unshared, "cache=1", "Cache"));
  EXPECT_FALSE(TResourcesLock::LockResources(*FCore, "cache=1", "Cache"));
  WriteLimits(R"({"cache": 1})");
  EXPECT_FALSE(TResourcesLock::LockResources(*FCore, "", "Cache"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(ResourcesLock, GrantsWithinCapacityAndReturns) {
  // A capacity may be written as a number or as a numeric string.
  WriteLimits(R"({"cache": 2, "disk": "10"})");
  std::string log;
  const auto first = Lock("cache=1", &log);
  ASSERT_TRUE(first);
  EXPECT_EQ(log, "Info: SchedulerLock: Request: Cache:cache=1&\nInfo: SchedulerLock: Acquire\n");
  auto second = Lock("disk=10&cache=1", &log);
  ASSERT_TRUE(second);
  // The request is logged with its resources sorted by name, not in the order given.
  EXPECT_THAT(log, HasSubstr("Request: Cache:cache=1&disk=10&\n"));
  // Nothing is left, but an amount of 0 always fits.
  const auto nothing = Lock("cache=0");
  ASSERT_TRUE(nothing);

  const std::string procId = FCore->AcquireRunningLock();
  const std::string installId = FCore->InstallId();
  EXPECT_THAT(first->LockId(), testing::MatchesRegex("lock-[0-9A-F]{32}"));
  // Expected content of one stored row: six values under keys made of row number and column, such
  // as "0:type". The amount is stored under "entity".
  const auto entry = [&](int i, const TResourcesLock& lock, const char* type, const char* amount) {
    const std::string p = std::to_string(i) + ":";
    return TStringMap{{p + "runid", lock.LockId()}, {p + "procid", procId}, {p + "orgcode", "org1"},
                      {p + "installid", installId}, {p + "type", type},     {p + "entity", amount}};
  };
  TStringMap expected = entry(0, *first, "lock-cache", "1");
  expected.merge(entry(1, *second, "lock-cache", "1"));
  // A request for two resources makes two rows with the same lock id.
  expected.merge(entry(2, *second, "lock-disk", "10"));
  expected.merge(entry(3, *nothing, "lock-cache", "0"));
  EXPECT_EQ(Database("locks"), expected);

  testing::internal::CaptureStderr();
  // Destroying the lock releases it. Its rows 1 and 2 disappear, and the row of the zero request
  // moves from number 3 to 1.
  second.reset();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Info: SchedulerLock: Release\n");
  expected = entry(0, *first, "lock-cache", "1");
  expected.merge(entry(1, *nothing, "lock-cache", "0"));
  EXPECT_EQ(Database("locks"), expected);
}

// A request above capacity would wait forever, so it fails instead. Amounts are compared as
// unsigned 64-bit values: -1 becomes 18446744073709551615 and is far above the maximum of 2.
TEST_F(ResourcesLock, RequestsThatCanNeverFitFailAtOnce) {
  WriteLimits(R"({"cache": 2})");
  const struct {
    const char* name;
    const char* request;
    const char* message;
    // True if the request was well formed and got as far as the log, which then ends with Abort; a
    // malformed request fails before anything is logged.
    bool logged;
  } cases[] = {
      {"resource without capacity", "gpu=1", "Impossible resource lock requested: 1 gpu, max 0", true},
      {"above capacity", "cache=3", "Impossible resource lock requested: 3 cache, max 2", true},
      {"negative amount", "cache=-1", "Impossible resource lock requested: 18446744073709551615 cache, max 2", true},
      {"one of two", "cache=1&gpu=1", "Impossible resource lock requested: 1 gpu, max 0", true},
      {"repeated name", "cache=1&cache=1", "Duplicate parameter: cache", false},
      {"amount not a number", "cache=x", "Cannot convert 'x' to int64", false},
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(ErrorText([&] { TResourcesLock::LockResources(*FCore, c.request, "Cache"); }), c.message) << c.name;
    const std::string log = testing::internal::GetCapturedStderr();
    if (c.logged) {
      EXPECT_THAT(log, HasSubstr("Info: SchedulerLock: Abort\n")) << c.name;
    } else {
      EXPECT_EQ(log, "") << c.name;
    }
  }
  EXPECT_TRUE(Database("locks").empty());

  // The limits are read after the request is logged, so a bad capacity ends with Abort as well.
  WriteLimits(R"({"cache": "many"})");
  testing::internal::CaptureStderr();
  EXPECT_EQ(ErrorText([&] { TResourcesLock::LockResources(*FCore, "cache=1", "Cache"); }),
            "Cannot convert 'many' to int64");
  EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("Info: SchedulerLock: Abort\n"));
}

TEST_F(ResourcesLock, AWaitingRequestGetsAllOrNothingOnceTheHolderDies) {
  WriteLimits(R"({"cache": 1, "disk": 5})");
  // The workers use different install folders, b and c, but the same shared folder, so they
  // compete for the same capacity.
  lu_test::TLockWorker holder(At("shared"), At("b"), "cache=1");
  ASSERT_THAT(holder.NextLine(60000), testing::StartsWith("granted "));

  // The second request fits for one of its resources and must take neither.
  lu_test::TLockWorker waiter(At("shared"), At("c"), "cache=1&disk=1");
  // Waiting for the logged request makes sure that the silence checked next comes from a waiting
  // worker, not from one that is still starting.
  ASSERT_TRUE(waiter.WaitForError("Info: SchedulerLock: Request: Worker:cache=1&disk=1&", 60000));
  EXPECT_EQ(waiter.NextLine(3000), "");
  TStringMap stored = Database("locks");
  // Six values are one row, the holder's cache; a partial grant of disk=1 would have added six
  // more.
  EXPECT_EQ(stored.size(), 6u);
  EXPECT_EQ(stored["0:type"], "lock-cache");

  // A killed holder returns nothing itself; the waiter finds its process gone.
  holder.Kill();
  EXPECT_THAT(waiter.NextLine(60000), testing::StartsWith("granted "));
  stored = Database("locks");
  // Two rows are left, both of the waiter: the dead holder's row was removed, not just ignored.
  EXPECT_EQ(stored.size(), 12u);
  EXPECT_EQ(stored["0:type"], "lock-cache");
  EXPECT_EQ(stored["1:type"], "lock-disk");
  EXPECT_EQ(stored["0:installid"], stored["1:installid"]);
  EXPECT_THAT(stored["0:installid"], HasSubstr("/c"));

  waiter.Release();
  EXPECT_EQ(waiter.NextLine(60000), "released");
  ASSERT_TRUE(waiter.Process().waitForFinished(60000));
  EXPECT_EQ(waiter.Process().exitCode(), 0);
  EXPECT_TRUE(Database("locks").empty());
}

}  // namespace
}  // namespace DudizezAzevoz

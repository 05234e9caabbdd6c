/*
 * Checks the system and process statistics, which come as maps from names to text. The values
 * depend on the machine, so the tests fix the exact set of names and the form of each text, and
 * then compare values with one another or with wide bounds. Small helpers collect the names and
 * turn the texts into numbers.
 */
#include "DateUtils.h"
#include "SysUtils.h"
#include "osapi/OSApi.h"

#include <QDateTime>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

using testing::HasSubstr;

namespace {

using namespace DudizezAzevoz;

std::set<std::string> Keys(const OSApi::TStatistics& stats) {
  std::set<std::string> keys;
  // Collected into a set, the names compare without regard to order, while a missing or an
  // additional one still fails the test.
  for (const auto& [key, value] : stats) keys.insert(key);
  return keys;
}

uint64_t Number(const std::string& text) {
  // The pattern must match the whole text, so a sign, a space, a unit or an empty value is
  // reported; strtoull alone would quietly skip or ignore them.
  EXPECT_THAT(text, testing::MatchesRegex("[0-9]+"));
  return std::strtoull(text.c_str(), nullptr, 10);
}

TEST(OSStats, MemoryStatistics) {
  const auto stats = OSApi::MemoryStatistics();
  EXPECT_EQ(Keys(stats), (std::set<std::string>{"totalVirtualMem", "totalPhysMem", "virtualMemUsed", "physMemUsed",
                                                "virtualMemUsedByMe", "physMemUsedByMe"}));
  const uint64_t totalPhys = Number(stats.at("totalPhysMem"));
  EXPECT_GT(totalPhys, 0u);
  EXPECT_GE(Number(stats.at("totalVirtualMem")), totalPhys);
  EXPECT_LE(Number(stats.at("physMemUsed")), totalPhys);
  EXPECT_LE(Number(stats.at("virtualMemUsed")), Number(stats.at("totalVirtualMem")));
  EXPECT_GT(Number(stats.at("physMemUsedByMe")), 0u);
  EXPECT_GT(Number(stats.at("virtualMemUsedByMe")), 0u);
}

TEST(OSStats, DiskSpaceAndCpuCount) {
  const auto disk = OSApi::DiskSpace();
  EXPECT_EQ(Keys(disk), (std::set<std::string>{"free", "total"}));
  EXPECT_GT(Number(disk.at("total")), 0u);
  EXPECT_LE(Number(disk.at("free")), Number(disk.at("total")));
  const auto cpus = OSApi::CpuCount();
  EXPECT_EQ(Keys(cpus), std::set<std::string>{"CPUCount"});
  EXPECT_GE(Number(cpus.at("CPUCount")), 1u);
}

TEST(OSStats, CpuUsageIsAPercentage) {
  const auto stats = OSApi::CpuUsage();
  // A fatal check, because the lookup by name below would throw if the entry were absent.
  ASSERT_EQ(Keys(stats), std::set<std::string>{"usage"});
  char* end = nullptr;
  const double usage = std::strtod(stats.at("usage").c_str(), &end);
  // strtod stops at the first character that is not part of the number, so reaching the terminator
  // means nothing follows it, such as a percent sign.
  EXPECT_EQ(*end, '\0') << stats.at("usage");
  EXPECT_GE(usage, 0.0);
  EXPECT_LE(usage, 100.0);
}

TEST(OSStats, ProcessStatistics) {
  const auto stats = OSApi::ProcessStatistics();
  EXPECT_EQ(Keys(stats),
            (std::set<std::string>{"PrivateUsage", "WorkingSetSize", "PeakWorkingSetSize", "QuotaPeakPagedPoolUsage",
                                   "QuotaPeakNonPagedPoolUsage", "QuotaPagedPoolUsage", "QuotaNonPagedPoolUsage",
                                   "PagefileUsage", "PeakPagefileUsage", "CreationTime", "TotalTime", "KernelTime"}));
  for (const auto& [key, value] : stats) {
    if (key != "CreationTime") {
      // Digits stand in groups of three without leading zeros: 1234567 must read "1 234 567", and
      // neither "1234" nor "0 123" matches.
      EXPECT_THAT(value, testing::MatchesRegex("0|[1-9][0-9]{0,2}( [0-9]{3})*")) << key;
    }
  }
  // The working set of a running test is above a megabyte, so it shows groups.
  EXPECT_THAT(stats.at("WorkingSetSize"), HasSubstr(" "));
  // Committed memory is the virtual size, its peak the peak virtual size; Linux has no pool quotas.
  for (const char* pool :
       {"QuotaPeakPagedPoolUsage", "QuotaPeakNonPagedPoolUsage", "QuotaPagedPoolUsage", "QuotaNonPagedPoolUsage"})
    EXPECT_EQ(stats.at(pool), "0") << pool;
  EXPECT_EQ(stats.at("PrivateUsage"), stats.at("PagefileUsage"));
  // Takes the group spaces out again, since stoull would stop at the first one and read "1 234
  // 567" as 1.
  auto number = [](std::string text) {
    std::erase(text, ' ');
    return std::stoull(text);
  };
  EXPECT_GE(number(stats.at("PeakPagefileUsage")), number(stats.at("PagefileUsage")));
  EXPECT_GE(number(stats.at("PagefileUsage")), number(stats.at("WorkingSetSize")));

  // The creation time is a UTC reading in whole seconds, before now.
  TFormatSettings format;
  // Both patterns are set explicitly so that parsing does not hang on default settings; minutes
  // are written nn because mm means months.
  format.DateFormat = "yyyy-mm-dd";
  format.TimeFormat = "hh:nn:ss";
  TDateTime created;
  ASSERT_TRUE(TryStrToDateTime(stats.at("CreationTime"), created, format)) << stats.at("CreationTime");
  // Read after the statistics were taken, so a process created earlier can never appear to lie in
  // the future.
  const TDateTime nowUtc = QDateTimeToDateTime(QDateTime::currentDateTimeUtc());
  EXPECT_LE(created.Val(), nowUtc.Val());
  // A TDateTime counts days, so 1.0 / 24 is one hour. A creation time given in local time instead
  // of UTC would break one of the two bounds in most time zones.
  EXPECT_GT(created.Val(), nowUtc.Val() - 1.0 / 24);
}

}  // namespace

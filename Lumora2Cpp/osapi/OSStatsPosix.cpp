#include "DateUtils.h"
#include "StringConvert.h"
#include "SysUtils.h"
#include "osapi/OSApi.h"

#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

// Linux stands in for the Windows counters as follows: the page file is the
// swap space, so the commit limit is physical memory plus swap; the private
// usage of the process is its anonymous memory in RAM and in swap; Linux has no
// kernel pools charged to a process apart from its page tables, which stand for
// the paged pool (no peak is kept, so the current value is the peak), and the
// non-paged pool stays 0. Nor is a peak of the private usage kept: the peak
// resident size, or the current private usage when larger, stands for it.
namespace OSApi {
namespace {

// The value in bytes of a "Key:   123 kB" line of a /proc status file; 0 when missing.
std::map<std::string, uint64_t> ReadKilobyteFile(const char* path) {
  std::map<std::string, uint64_t> values;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::istringstream rest(line.substr(colon + 1));
    uint64_t value = 0;
    std::string unit;
    if (!(rest >> value)) continue;
    rest >> unit;
    values[line.substr(0, colon)] = unit == "kB" ? value * 1024 : value;
  }
  return values;
}

uint64_t Get(const std::map<std::string, uint64_t>& values, const char* key) {
  const auto it = values.find(key);
  return it == values.end() ? 0 : it->second;
}

std::string Plain(uint64_t value) { return DudizezAzevoz::UIntToStr(value); }

std::string Grouped(uint64_t value) {
  std::string text;
  DudizezAzevoz::UIntToStrSep(value, &text, " ");
  return text;
}

uint64_t Difference(uint64_t total, uint64_t part) { return total > part ? total - part : 0; }

struct TCpuTimes {
  uint64_t Busy = 0, Total = 0;
};

// The summed "cpu" line of /proc/stat: idle and iowait are the idle time.
TCpuTimes ReadCpuTimes() {
  TCpuTimes times;
  std::ifstream in("/proc/stat");
  std::string label;
  if (!(in >> label) || label != "cpu") return times;
  uint64_t field = 0;
  for (int i = 0; i < 8 && in >> field; ++i) {
    times.Total += field;
    if (i != 3 && i != 4) times.Busy += field;
  }
  return times;
}

// Seconds since 1970-01-01 (UTC) at which this process started; 0 when unknown.
int64_t ProcessStartSeconds() {
  int64_t bootTime = 0;
  {
    std::ifstream in("/proc/stat");
    std::string line;
    while (std::getline(in, line))
      if (line.rfind("btime ", 0) == 0) bootTime = std::strtoll(line.c_str() + 6, nullptr, 10);
  }
  std::ifstream in("/proc/self/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The command name in brackets may hold blanks; the fields after it are plain.
  const size_t close = stat.rfind(')');
  if (bootTime == 0 || close == std::string::npos) return 0;
  std::istringstream fields(stat.substr(close + 1));
  std::string field;
  // Field 22 (start time in clock ticks) is the 20th after the bracketed name.
  for (int i = 0; i < 20 && fields >> field; ++i) {
  }
  const long ticks = sysconf(_SC_CLK_TCK);
  if (!fields || ticks <= 0) return 0;
  return bootTime + static_cast<int64_t>(std::strtoull(field.c_str(), nullptr, 10) / static_cast<uint64_t>(ticks));
}

uint64_t Milliseconds(const timeval& t) {
  return static_cast<uint64_t>(t.tv_sec) * 1000 + static_cast<uint64_t>(t.tv_usec) / 1000;
}

}  // namespace

TStatistics MemoryStatistics() {
  const auto system = ReadKilobyteFile("/proc/meminfo");
  const auto process = ReadKilobyteFile("/proc/self/status");
  const uint64_t totalPhys = Get(system, "MemTotal");
  const uint64_t totalVirtual = totalPhys + Get(system, "SwapTotal");
  const uint64_t availableVirtual = Get(system, "MemAvailable") + Get(system, "SwapFree");
  return {
      {"totalVirtualMem", Plain(totalVirtual)},
      {"totalPhysMem", Plain(totalPhys)},
      {"virtualMemUsed", Plain(Difference(totalVirtual, availableVirtual))},
      {"physMemUsed", Plain(Difference(totalPhys, Get(system, "MemAvailable")))},
      {"virtualMemUsedByMe", Plain(Get(process, "RssAnon") + Get(process, "VmSwap"))},
      {"physMemUsedByMe", Plain(Get(process, "VmRSS"))},
  };
}

TStatistics DiskSpace() {
  uint64_t free = 0, total = 0;
  struct statvfs fs {};
  if (statvfs(".", &fs) == 0) {
    free = static_cast<uint64_t>(fs.f_bfree) * fs.f_frsize;
    total = static_cast<uint64_t>(fs.f_blocks) * fs.f_frsize;
  }
  return {{"free", Plain(free)}, {"total", Plain(total)}};
}

TStatistics CpuUsage() {
  const TCpuTimes before = ReadCpuTimes();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (std::chrono::steady_clock::now() < until) std::this_thread::sleep_until(until);
  const TCpuTimes after = ReadCpuTimes();
  const uint64_t total = Difference(after.Total, before.Total);
  const double usage =
      total == 0 ? 0.0 : 100.0 * static_cast<double>(Difference(after.Busy, before.Busy)) / static_cast<double>(total);
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", usage);
  return {{"usage", text}};
}

TStatistics CpuCount() {
  const long count = sysconf(_SC_NPROCESSORS_ONLN);
  return {{"CPUCount", Plain(count > 0 ? static_cast<uint64_t>(count) : 0)}};
}

TStatistics ProcessStatistics() {
  const auto process = ReadKilobyteFile("/proc/self/status");
  // The process's committed memory is its virtual size here; Linux has no pool quotas, which stay 0.
  const uint64_t privateUsage = Get(process, "VmSize");

  rusage usage{};
  uint64_t kernelMs = 0, userMs = 0;
  if (getrusage(RUSAGE_SELF, &usage) == 0) {
    kernelMs = Milliseconds(usage.ru_stime);
    userMs = Milliseconds(usage.ru_utime);
  }

  DudizezAzevoz::TFormatSettings format;
  format.LocaleString = "en";
  format.DateFormat = "yyyy-mm-dd";
  format.TimeFormat = "hh:mm[:ss[[.zzz]]]";
  format.DateTimeSeparator = " ";
  const int64_t startSeconds = ProcessStartSeconds();
  const DudizezAzevoz::TDateTime created =
      startSeconds == 0
          ? 0.0
          : static_cast<double>(startSeconds * 1000) / DudizezAzevoz::MSecsPerDay + DudizezAzevoz::UnixDateDelta;

  return {
      {"PrivateUsage", Grouped(privateUsage)},
      {"WorkingSetSize", Grouped(Get(process, "VmRSS"))},
      {"PeakWorkingSetSize", Grouped(Get(process, "VmHWM"))},
      {"QuotaPeakPagedPoolUsage", Grouped(0)},
      {"QuotaPeakNonPagedPoolUsage", Grouped(0)},
      {"QuotaPagedPoolUsage", Grouped(0)},
      {"QuotaNonPagedPoolUsage", Grouped(0)},
      {"PagefileUsage", Grouped(privateUsage)},
      {"PeakPagefileUsage", Grouped(std::max(privateUsage, Get(process, "VmPeak")))},
      {"CreationTime", DudizezAzevoz::DateTimeToStr(created, format)},
      {"TotalTime", Grouped(kernelMs + userMs)},
      {"KernelTime", Grouped(kernelMs)},
  };
}

}  // namespace OSApi

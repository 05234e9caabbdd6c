#include "superadmin/UDiskUsage.h"

#include "SysUtils.h"
#include "core/UCore.h"
#include "storage/UFindFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <thread>

namespace DudizezAzevoz {
namespace {

// A folder by its device and inode, so that the walk of the whole root can step over the folders
// counted on their own.
using TFolderId = std::pair<dev_t, ino_t>;

// The walk below an open folder; the descriptor is closed here. Folders in skip are not entered; each
// one met is recorded in met.
int64_t SizeBelow(int folder, const std::set<TFolderId>* skip, std::set<TFolderId>* met) {
  DIR* listing = fdopendir(folder);
  if (listing == nullptr) {
    close(folder);
    return 0;
  }
  int64_t total = 0;
  while (const dirent* entry = readdir(listing)) {
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
    unsigned char type = entry->d_type;
    struct stat info {};
    if (type == DT_UNKNOWN || type == DT_REG || (type == DT_DIR && skip != nullptr)) {
      if (fstatat(dirfd(listing), name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
      type = S_ISREG(info.st_mode) ? DT_REG : S_ISDIR(info.st_mode) ? DT_DIR : DT_UNKNOWN;
    }
    if (type == DT_REG) {
      total += info.st_size;
    } else if (type == DT_DIR) {
      if (skip != nullptr && skip->contains({info.st_dev, info.st_ino})) {
        met->insert({info.st_dev, info.st_ino});
        continue;
      }
      const int child = openat(dirfd(listing), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (child >= 0) total += SizeBelow(child, skip, met);
    }
  }
  closedir(listing);
  return total;
}

std::optional<TFolderId> FolderId(const std::string& folder) {
  struct stat info {};
  if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
  return TFolderId{info.st_dev, info.st_ino};
}

std::string Text(uint64_t value) { return std::to_string(value); }

// The "kB" figure of a "/proc/self/status" line such as "VmRSS:", in bytes.
uint64_t OwnStatusBytes(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with(key)) return std::stoull(line.substr(key.size())) * 1024;
  return 0;
}

struct TCpuSample {
  uint64_t Busy = 0;
  uint64_t Total = 0;
};

TCpuSample SampleCpu() {
  std::ifstream stat("/proc/stat");
  std::string cpu;
  stat >> cpu;
  TCpuSample sample;
  uint64_t value = 0;
  for (int i = 0; i < 8 && stat >> value; ++i) {
    sample.Total += value;
    // idle and iowait are the fourth and fifth figures.
    if (i != 3 && i != 4) sample.Busy += value;
  }
  return sample;
}

}  // namespace

int64_t DirectorySize(const std::string& folder) {
  const int handle = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return handle < 0 ? 0 : SizeBelow(handle, nullptr, nullptr);
}

std::vector<std::pair<std::string, int64_t>> DiskDetails(const TCore& core) {
  const std::string root = core.ConfigRoot();
  // Every folder counted on its own, with the figure it adds to. The development data is the data-set
  // root that every reader and writer of a data set uses, moved by "DevDatasetPath".
  std::vector<std::pair<std::string, size_t>> folders = {
      {root + "workspaces/", 0},         {root + "datax/_org/", 1},     {core.DatasetsPath(), 2},
      {root + "datax/_instances/", 3},   {root + "builds/", 4},         {core.ServerDataPath(), 5},
      {root + "repo.git/", 6},           {root + "databases/", 7},      {root + "datax/_temp/", 8},
      {root + "logs/", 9},
  };
  for (const std::string& name : FindFiles(root + "datax/", TFindKind::Folders, false))
    if (!name.empty() && name[0] != '_') folders.emplace_back(root + "datax/" + name + "/", 1);
  std::vector<std::pair<std::string, int64_t>> figures = {
      {"DiskUsageWorkspaces", 0},         {"DiskUsageWorkspaceCaches", 0},    {"DiskUsageDevelopmentData", 0},
      {"DiskUsageReleasedData", 0},       {"DiskUsageBuilds", 0},             {"DiskUsageServerData", 0},
      {"DiskUsageInternalRepository", 0}, {"DiskUsageInternalDatabases", 0}, {"DiskUsageTemporaryFiles", 0},
      {"DiskUsageLogFiles", 0},
  };
  // The root is walked once: its counted folders are stepped over, and those it does not hold (a
  // server-data or data-set folder elsewhere) count against the rest, as a walk of the whole root
  // minus every figure would.
  std::set<TFolderId> counted;
  std::map<TFolderId, int64_t> sizes;
  for (const auto& [folder, figure] : folders) {
    const std::optional<TFolderId> id = FolderId(folder);
    if (!id) continue;
    const int64_t size = DirectorySize(folder);
    figures[figure].second += size;
    counted.insert(*id);
    sizes[*id] += size;
  }
  std::set<TFolderId> met;
  const int handle = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int64_t other = handle < 0 ? 0 : SizeBelow(handle, &counted, &met);
  for (const auto& [id, size] : sizes)
    if (!met.contains(id)) other -= size;
  figures.emplace_back("DiskUsageOther", other);
  return figures;
}

TStringMap ServerMemoryUsage() {
  struct sysinfo info {};
  sysinfo(&info);
  const uint64_t unit = info.mem_unit;
  const uint64_t totalPhys = info.totalram * unit;
  const uint64_t freePhys = (info.freeram + info.bufferram) * unit;
  const uint64_t totalSwap = info.totalswap * unit;
  const uint64_t freeSwap = info.freeswap * unit;
  return {{"totalVirtualMem", Text(totalPhys + totalSwap)},
          {"virtualMemUsed", Text(totalPhys + totalSwap - freePhys - freeSwap)},
          {"virtualMemUsedByMe", Text(OwnStatusBytes("VmSize:"))},
          {"totalPhysMem", Text(totalPhys)},
          {"physMemUsed", Text(totalPhys - freePhys)},
          {"physMemUsedByMe", Text(OwnStatusBytes("VmRSS:"))}};
}

TStringMap ServerCpuUsage(int sampleMilliseconds) {
  const TCpuSample first = SampleCpu();
  std::this_thread::sleep_for(std::chrono::milliseconds(sampleMilliseconds));
  const TCpuSample second = SampleCpu();
  const uint64_t total = second.Total - first.Total;
  const uint64_t busy = second.Busy - first.Busy;
  return {{"usage", Text(total == 0 ? 0 : busy * 100 / total)}};
}

TStringMap ServerSystemInfo() {
  const unsigned count = std::thread::hardware_concurrency();
  return {{"CPUCount", Text(count == 0 ? 1 : count)}};
}

TStringMap ServerDiskUsage() {
  struct statvfs info {};
  if (statvfs(".", &info) != 0) return {{"free", "0"}, {"total", "0"}};
  return {{"free", Text(static_cast<uint64_t>(info.f_bavail) * info.f_frsize)},
          {"total", Text(static_cast<uint64_t>(info.f_blocks) * info.f_frsize)}};
}

}  // namespace DudizezAzevoz

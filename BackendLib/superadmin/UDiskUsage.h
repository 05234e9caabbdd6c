#pragma once

// What the console shows of the server's machine: memory, processor and disk figures, and the disk
// usage of each part of the installation.

#include "json/UJSONRoutines.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

class TCore;

// The bytes of every regular file below the folder, links not followed; 0 for a missing folder.
int64_t DirectorySize(const std::string& folder);

// The eleven figures of the installation in their order, "DiskUsageWorkspaces" to "DiskUsageOther".
std::vector<std::pair<std::string, int64_t>> DiskDetails(const TCore& core);

// totalVirtualMem, virtualMemUsed, virtualMemUsedByMe, totalPhysMem, physMemUsed, physMemUsedByMe.
TStringMap ServerMemoryUsage();
// usage: the percentage of busy processor time between two samples the given milliseconds apart.
TStringMap ServerCpuUsage(int sampleMilliseconds = 3000);
// CPUCount.
TStringMap ServerSystemInfo();
// free and total bytes of the file system of the current folder.
TStringMap ServerDiskUsage();

}  // namespace DudizezAzevoz

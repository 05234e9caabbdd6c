#pragma once

// Saving an opened application's attribute cache for a data-server run, the check of its
// invariant attributes, and the warning of a low disk.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace DudizezAzevoz {

class TApplication;
class TAttributeExpression;

// What the volume of a folder offers: the bytes this process may use and the bytes free.
struct TVolumeSpace {
  int64_t Available = 0;
  int64_t Free = 0;
};
// Answers the volume of a folder; none when the volume information is not valid. Tests replace
// it to stand for a nearly full disk.
using TVolumeSpaceFunction = std::function<std::optional<TVolumeSpace>(const std::string& folder)>;
// Installs the function (none restores the system's); answers the previous one.
TVolumeSpaceFunction SetVolumeSpaceFunction(TVolumeSpaceFunction function);
// The answer for the folder: the installed function's; else, for the tests that run the program,
// LUMORA_TEST_VOLUME_SPACE ("<available bytes>,<free bytes>") when it holds two numbers; else
// the system's.
std::optional<TVolumeSpace> VolumeSpaceOf(const std::string& folder);

// Below this many bytes available on the installation's disk a cache save warns first.
inline constexpr int64_t LowDiskSpaceBytes = 34359738368;

// The count in GiB with up to 2 decimals and the standard decimal separator, then "GiB".
std::string BytesToGiBText(int64_t bytes);

// Logs one warning when the installation root's volume has less than LowDiskSpaceBytes available.
void CheckInstallationDiskSpace();

// Whether the attribute, initialised, is true for every record of its table: one unique value,
// of the boolean type, whose numeric value is 1 and which every record has. An attribute that
// cannot be initialised holds.
bool InvariantHolds(TAttributeExpression& attribute);

// Loads the tables of the application that read from data sources and are not loaded yet.
void InitializeDatasourceTables(TApplication& application);

}  // namespace DudizezAzevoz

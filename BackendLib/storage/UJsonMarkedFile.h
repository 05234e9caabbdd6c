#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace DudizezAzevoz {

// Small JSON state files shared by several processes without locks. Every
// update writes a complete new version file; one marker file, whose name
// carries the current version, is moved to it by a rename that never replaces.
// A family is a folder and a name N: markers "V.N.marker" (or the initial
// "create.N.marker"), versions "V.N.json", the tombstone "create.N.marker.create".

// Thrown by an update callback: end the update without writing.
struct AbortSignal {};
// Thrown by an update callback: wait 1 to 2 seconds times the factor and start
// over, for at most the given minutes in all.
struct TimeOutSignal {
  double Minutes = 0;
  double Factor = 1;
};

// How long the waits for a consistent marker state may last in one call before
// they fail with a clear error (milliseconds). A process that died half-way
// through creating a family must not make every other process wait forever.
extern std::atomic<int64_t> JsonMarkerWaitLimit;

// The plain files directly in the folder named "*." + name + ".marker".
std::vector<std::string> ListJsonMarkers(const std::string& folder, const std::string& name);
// Makes sure one marker exists; "Directory does not exist: " + folder when the folder is missing.
void CreateInitialJsonMarker(const std::string& folder, const std::string& name);
// Empty when the folder is missing or the family has no version yet; every "~" reads as "/".
std::string GetJsonMarkedFileVersion(const std::string& folder, const std::string& name);
// Renames the old version's marker to the new one's (an empty old version is the
// initial marker, created if need be); false when the rename fails.
bool MoveJsonMarker(const std::string& folder, const std::string& name, const std::string& newVersion,
                    const std::string& oldVersion);
// The current content; empty when there is none.
std::map<std::string, std::string> ReadJsonMarkedFile(const std::string& folder, const std::string& name);
// Lets the callback change the current content and publishes the result as a new
// version; the callback may run several times (once per lost race) and must
// only change the map it is given.
void UpdateJsonMarkedFile(const std::string& folder, const std::string& name,
                          const std::function<void(std::map<std::string, std::string>&)>& update);

}  // namespace DudizezAzevoz

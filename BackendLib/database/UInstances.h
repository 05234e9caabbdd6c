#pragma once

// The instance folders that data-server runs leave below an instances root, one folder per
// organisation ("_org" for none) and, at any depth below it, one folder per run holding
// "runid.txt"; and the per-organisation index "index" naming each module's active instance.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace OSApi {
class TFileUseLock;
}

namespace DudizezAzevoz {

struct TInstanceInfo {
  // The instance folder relative to its organisation folder, ending in "/" ("./" directly in it).
  std::string InstId;
  std::string RunId;
  std::string OrgCode;
  std::string Module;
  bool HasWarning = false;
  // The version of the marked file "status"; without one "ok" ("ok.marker"), "error"
  // ("err.marker") or "unknown".
  std::string Status;
};

// One instance as the listing reports it.
using TInstanceEntry = TInstanceInfo;

// The instances of an organisation ("*" every one, empty "_org") and a module ("*" every one),
// organisations and folders in name order. A missing "runid.txt" or "module.txt" fails the
// call with the file's error; a missing organisation folder has no instances.
std::vector<TInstanceInfo> ListInstances(const std::string& root, const std::string& orgCode,
                                         const std::string& moduleCode);

// Reads the whole text at a path, which may name a file of a release tag
// ("lu-git://tag/<tag id>/<path>").
using TPathReader = std::function<std::string(const std::string& path)>;

// Makes the successful ("ok" or "fixed") instance with the highest run id, in natural order,
// the active one of the module: the index members "instance-<module>" (its InstId) and
// "build-module-<module>" (the build version of the release it ran with, from
// "lu-git://tag/<envtagid>/.lu/buildver.txt") are set, or both removed when there is none.
// Returns the InstId, or the empty text. "*" as organisation or module is a broken invariant.
std::string UpdateActiveInstance(const std::string& root, const std::string& orgCode, const std::string& moduleCode,
                                 const TPathReader& readPath);

// Marks the instance folder (ending in "/") as in use through a shared lock on its
// "instance.marker", for as long as the lock lives: the clean-up never moves a folder that is
// locked. Empty when the folder has no marker or was moved away meanwhile.
std::unique_ptr<OSApi::TFileUseLock> LockInstanceInUse(const std::string& instanceFolder);
// The exclusive lock a remover holds while it moves the folder away; empty while any process
// holds the folder in use. A folder without "instance.marker" cannot be held in use: it gives
// an empty lock too, and ok tells the two apart (false only when users hold it).
std::unique_ptr<OSApi::TFileUseLock> LockInstanceForRemoval(const std::string& instanceFolder, bool& ok);

}  // namespace DudizezAzevoz

#pragma once

// The release work of the super administrator's console that the data server's release functions
// hand over to. The console lies above the data server, so the program registers the maker of it
// before it runs a function.

#include "json/UJSONRoutines.h"

#include <memory>
#include <string>

namespace DudizezAzevoz {

class TCore;
class TStream;

// The console's releases on one core, as the data server's functions use them.
class IReleaseConsole {
 public:
  virtual ~IReleaseConsole() = default;
  // Display name to tag name of every local release, by display name.
  virtual TStringMap LocalReleaseNames() const = 0;
  // The remote's release made a local release.
  virtual void ImportReleaseFromRemote(const std::string& remote, const std::string& release) = 0;
  // A release archive made a local release.
  virtual void ImportReleaseFromDisk(TStream& archive) = 0;
  // A branch on the remote and the signed-in super administrator's workspace of that name, with the
  // files of the local release (a tag name) committed.
  virtual void CreateAppWithRelease(const std::string& name, const std::string& remote, const std::string& release) = 0;
  // The build of the signed-in super administrator's workspace of that name.
  virtual void SetUserWorkspaceBuild(const std::string& name, const std::string& build) = 0;
  // The local release (its display name and tag name) activated in the environment, without asking.
  virtual void ActivateRelease(const std::string& environment, const std::string& releaseName,
                               const std::string& tagId) = 0;
};

using TReleaseConsoleMaker = std::unique_ptr<IReleaseConsole> (*)(TCore& core);
// Registers the maker for the whole process; a null maker clears it.
void SetReleaseConsoleMaker(TReleaseConsoleMaker maker);
// The registered maker's console on the core; a broken invariant when none is registered.
std::unique_ptr<IReleaseConsole> MakeReleaseConsole(TCore& core);

}  // namespace DudizezAzevoz

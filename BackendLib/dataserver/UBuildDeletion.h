#pragma once

// Removing the installed builds that nothing the server keeps track of names any more, and the lock
// by which a running program keeps its own build from being removed.

#include "osapi/OSFileLock.h"
#include "service/UWebResponse.h"

#include <memory>

namespace DudizezAzevoz {

class TCore;

// A shared use lock on the running program's build ("version.txt" of its build folder), to hold for
// the program's whole life; empty when the program runs from no installed build or the build has no
// "version.txt".
std::unique_ptr<OSApi::TFileUseLock> HoldRunningBuild();

// "delete": every folder of "builds/" but "temp" that no release, environment, instance, workspace,
// service or instance index names is moved away for deletion in the background. A build that a
// running program holds, or that cannot be moved, stays with a warning in the log. Answers
// {"success":true}; a git error or a workspace without its branch fails before anything moves.
TWebResponse HandleTaskDeleteBuilds(TCore* core);

}  // namespace DudizezAzevoz

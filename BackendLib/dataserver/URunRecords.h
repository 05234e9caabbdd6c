#pragma once

// What the processes of one generation run share on disk: the run id and run record of the
// environment ("run-<run id>.json": "datetime", "envtagid", "logfile"), and the "orgloop"
// records of the scheduler database through which a parallel organisation loop hands each
// organisation to its child process.

#include "service/UCommandLineParams.h"

#include <string>
#include <vector>

namespace DudizezAzevoz {

class TCore;

// Writes the run record of the run id into the core's environment folder, replacing one of that
// name. "Invalid run id: <id>" for an id that is no path component.
void WriteRunRecord(TCore& core, const std::string& runId);

// Writes a new run record as "run-<yyyymmdd>-<n>.json" with the smallest n whose name is free
// (local date) and returns "<yyyymmdd>-<n>". A rename that fails while the name is still free
// ends the allocation with lu::exception "Failed to allocate run id: <path>".
std::string AllocateRunId(TCore& core);

// Closes this process's "started" record of the run and opens one "orgloop" record per code, in
// list order ("_org" for the empty code). Assertion failure when this process does not hold
// exactly the "started" record of the run; "Invalid organization: <code>" before anything is
// written for a code that is no path component or is "_org".
void OpenOrganizationLoop(TCore& core, const std::string& runId, const std::vector<std::string>& orgCodes);

// In the child: takes over the organisation's "orgloop" record from the parent's process id,
// so that it lives as long as this process. Assertion failure unless exactly one such record
// of the run "datarun" (read with value_keep) exists.
void TakeOverOrganizationLoop(TCore& core, const std::string& orgCode, const std::string& parentProcId,
                              const lu::NamedCommandlineParams& params);

// In the parent, after the organisation's child ended: closes the organisation's "orgloop" record
// that the child did not take over; writes nothing when there is none. Assertion failure for
// more than one.
void CloseOrganizationLoopAfterChild(TCore& core, const std::string& orgCode);

}  // namespace DudizezAzevoz

#pragma once

// The meeting of the processes that unite the parts of one table over organisations during a
// cache generation run. Each process announces its own part in the scheduler database
// ("orguniontable"), registers as waiting for every part it lacks ("waitingfor"), is refused when
// that wait closes a cycle of waits, and polls until the part is announced.

#include "database/USchedulerDatabase.h"

#include <string>
#include <vector>

namespace DudizezAzevoz {

// How a process polls for an awaited part.
struct TOrganizationUnionWaitLimits {
  // Multiplies the random poll interval of 1 to 2 seconds.
  double PollFactor = 1;
  // The longest wait for the part of one organisation, in minutes.
  double TimeoutMinutes = 720;
};

// The limits every scheduled union load of this process uses. Only the tests change them.
TOrganizationUnionWaitLimits& OrganizationUnionWaitLimits();

// Who takes part in a union, and for which table.
struct TOrganizationUnionParticipant {
  // The data run that the entries belong to.
  std::string RunId;
  // The organisation this process works for.
  std::string OrgCode;
  // The installation, as the scheduler names it.
  std::string InstallId;
  // ShareId + "/" + table name.
  std::string TableEntity;
};

// One wait between organisations: From waits for a part of To.
struct TOrganizationWait {
  std::string From;
  std::string To;
};

// Whether the waits, followed transitively, lead some organisation back to itself: a set of
// processes that would wait for each other for ever.
bool OrganizationWaitsFormCycle(const std::vector<TOrganizationWait>& waits);

// Records that this process's organisation has written its part of the table. Exactly one
// "orgloop" entry of the organisation must be there (assertion "dbe.size() == 1"); the new entry
// carries its ProcId.
void AnnounceOrganizationUnionPart(ISchedulerContext& context, const TOrganizationUnionParticipant& self);

// Returns once the awaited organisation has announced its part of the table. A part that is
// there already costs one look and writes nothing; otherwise this process registers its wait
// ("circular reference deadlock detected" when the wait closes a cycle, and nothing is written),
// polls, and removes its wait entry when the part arrives. After the limit the database update
// fails with its time-out error.
void WaitForOrganizationUnionPart(ISchedulerContext& context, const TOrganizationUnionParticipant& self,
                                  const std::string& awaitedCode, const TOrganizationUnionWaitLimits& limits);

// Drops every wait entry of this process for the table, so that a load that failed or timed out
// leaves no wait behind that others would count in their cycle check.
void RemoveOwnOrganizationUnionWaits(ISchedulerContext& context, const TOrganizationUnionParticipant& self);

}  // namespace DudizezAzevoz

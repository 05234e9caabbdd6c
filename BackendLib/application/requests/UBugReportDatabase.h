#pragma once

// The copy of the authentication database that a bug report carries.

#include <string>

namespace DudizezAzevoz {

class TCore;

// The core's authentication database reduced to the session's user and organisation, without
// personal details, logins, share links or logs, compacted; empty without a database file, user or
// organisation. The core's own database is only read.
std::string StripBugReportDatabase(TCore& core);

}  // namespace DudizezAzevoz

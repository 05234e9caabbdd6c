#pragma once

// Texts of the console's instance pages: run logs read before they are classified, and the query
// of which organisation may open which application; and the split of a workspace's base-application
// reference.

#include "database/SqlParams.h"

#include <string>
#include <vector>

namespace DudizezAzevoz {

// The log with every "] Error: Instance: " (or "] Warning: Instance: ") made "] Instance: ", so that
// an instance's own report does not count as an error (or warning) of the run.
std::string DemoteInstanceErrors(const std::string& text);
std::string DemoteInstanceWarnings(const std::string& text);

// The parts of a text between its ":" and "/" separators, a run of separators counting as one
// ("feat/x/v1:lulocal/abc" gives five parts). A leading or trailing run gives an empty first or last
// part; the empty text gives one empty part.
std::vector<std::string> SplitAtColonsAndSlashes(const std::string& text);

// One row (organisation code, application code) for each active organisation with access to an
// active application; no parameters.
inline const SqlQueryText OrganizationApplicationAccessQuery =
    "select organization.code, project.code  from (select * from project_organization_access where hasAccess = "
    "1) as org_access  join (select * from organization where active = 1) as organization    on organization.id = "
    "org_access.organizationID  join (select * from project where active = 1) as project    on project.id = "
    "org_access.projectID";

}  // namespace DudizezAzevoz

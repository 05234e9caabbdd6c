#pragma once

// The deletion of super-administrator accounts with their workspaces, in the steps the accounts page
// runs them.

#include <functional>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class TCore;

// Removes the workspaces below the user's folder (the login in upper-case hexadecimal), the plain
// files there and the folder; "Failed to delete all workspaces." when the folder stays.
void DeleteSuperAdminUserFolder(TCore& core, const std::string& username);

// Deletes the accounts of the ids: looks up their user names (refusing an id without a row and the
// logged-in super administrator), removes each user's folder with removeFolder, then, when a second
// lookup finds the same names ("Race condition detected, reload and try again." otherwise), deletes the
// rows and writes an audit entry for each. Folders removed before a failure stay removed.
void DeleteSuperAdmins(TCore& core, const std::vector<std::string>& ids,
                       const std::function<void(const std::string& username)>& removeFolder);

}  // namespace DudizezAzevoz

#pragma once

// The configuration that a browser tab selects in the core of a web-live process when it opens.

#include "json/UJSONRoutines.h"

namespace DudizezAzevoz {

class TCore;

// Selects from the tab's "workspace", "dataset", "orgcode", "environment", "envtagid" and "instance"
// (a tab without them, or no tab, selects the workspace "_none"); the super-administrator page
// selects the environment "_legacy". A tab with both a workspace and an environment is refused
// ("Need exactly 1 of workspace,environment"), an environment without release ("No release selected
// for environment: <name>"), and a workspace other than "_none" for a session that is no
// superadmin's ("Only superadmins may open workspaces."). The instance is named as the organisation's
// index names it: its folder below the organisation folder, steps ending in "/" ("./" for the
// organisation folder itself; one step may lack its "/"); an empty one, or one with an empty, "." or
// ".." step or a leading "/", is refused ("Invalid instance: <name>"). Names that would reach outside
// their folders are refused before any path is made of them. A refused tab leaves the core unselected.
void SelectTabConfiguration(TCore& core, const TStringMap& tab, bool superAdminPage);

}  // namespace DudizezAzevoz

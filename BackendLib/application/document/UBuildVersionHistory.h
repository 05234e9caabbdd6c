#pragma once

// The section "BuildVersionHistory" of the application document: the full names of the builds that
// saved the project, and their three-way merge.

#include "storage/document/UBXMLDocument.h"

#include <set>
#include <string>

namespace DudizezAzevoz {

class TLoadSave;
struct Nodes;

// The array of "BuildVersion" entries in set order; saving appends to the node's entries, loading
// replaces the set (an entry that occurs twice counts once).
void tofromBuildVersions(const TLoadSave& ToFrom, const TBXMLNodePtr& node, std::set<std::string>& versions);
// The section of the result: every version that base, mine or theirs holds, in set order; none when
// no side has the section.
void MergeBuildVersionHistory(Nodes& nodes);

}  // namespace DudizezAzevoz

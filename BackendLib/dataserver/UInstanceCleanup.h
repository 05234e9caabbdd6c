#pragma once

// The pieces of the clean-up of old instances that stand alone: the date an instance id carries
// and the instance ids an index version names.

#include "UDateTime.h"

#include <map>
#include <set>
#include <string>

namespace DudizezAzevoz {

// The first eight characters of the id read as "yyyymmdd"; 0 when they are no date.
TDateTime InstanceDate(const std::string& instanceId);

// Adds the value of every "instance-" key of the index version to the set.
void CollectInstancesInUse(std::set<std::string>& inUse, const std::map<std::string, std::string>& index);

}  // namespace DudizezAzevoz

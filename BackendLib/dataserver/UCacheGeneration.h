#pragma once

// What the fan-outs of the cache generation, the profile run and the favourites check share.

#include "service/UCommandLineParams.h"

#include <string>
#include <vector>

namespace DudizezAzevoz {

class TCore;

// The codes of the active organisations, in the order of the authentication database.
std::vector<std::string> ActiveOrganizationCodes(TCore& core);

// A copy of the parameters that are still in the map, for a fan-out step: only the copy reports
// what nobody uses of it.
lu::NamedCommandlineParams CopyOfParameters(const lu::NamedCommandlineParams& params);

// The organisation codes of a list such as "a|b||c", split at every "|", empty pieces kept.
std::vector<std::string> SplitCodesAtBars(const std::string& text);

}  // namespace DudizezAzevoz

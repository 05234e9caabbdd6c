#pragma once

// The configuration that a data server selects in its core from its command line.

#include "json/UJSONRoutines.h"

#include <cstddef>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class TCore;

// From the arguments that begin with the selection option: "-env" <environment> (its current
// release), "-envtag" <environment> <tag id>, or "-workspace" <workspace> <dataset> with the
// organisation of the named parameter "o" or "organization" ("_org" when neither is given); without
// any of them the workspace "_none". Returns how many arguments it took.
size_t SelectDataServerConfiguration(TCore& core, const std::vector<std::string>& arguments, const TStringMap& named);

}  // namespace DudizezAzevoz

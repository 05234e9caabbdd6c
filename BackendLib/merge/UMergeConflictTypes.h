#pragma once

#include "lu/typelist.h"

namespace DudizezAzevoz {

class TMergeConflict;

// The merge conflict kinds by registered name; the creators take nothing.
using TMergeConflictTypeList = lu::TypeList<TMergeConflict>;

// The program's merge conflict kinds, built and checked once at start-up from UMergeConflictTypes.def.
const TMergeConflictTypeList& MergeConflictRegistry();

}  // namespace DudizezAzevoz

#pragma once

#include "application/document/USerializationVisitors.h"
#include "uid/UUID.h"

#include <unordered_set>

namespace DudizezAzevoz {

class TApplication;

// Adds to uses every UID that the object's serialised form references, and, for each one that names a
// table item, every UID that item's form references in turn, over any number of steps. The set is
// also the visited set: a UID in it is neither added again nor followed, so cycles end, and the
// object's own UID counts only when something it reaches references it. The object is released.
void FindAllUses(TApplication& application, ISerialize object, std::unordered_set<TUID>& uses, TReplaceOptions options);

}  // namespace DudizezAzevoz

#pragma once

// The value frequencies a table item keeps in its companion item, for readers below the item kinds.

#include <cstdint>
#include <vector>

namespace DudizezAzevoz {

class TTableItem;

// One count per value index from -4 on, at value index + 4, computed when needed; null while the item
// has made no frequency companion. Defined with the companions (tableitems/system/).
const std::vector<int32_t>* MadeUniqueValueFrequencies(TTableItem& item);

}  // namespace DudizezAzevoz

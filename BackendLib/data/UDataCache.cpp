#include "data/UDataCache.h"

namespace DudizezAzevoz {

TDataCache::~TDataCache() = default;

}  // namespace DudizezAzevoz

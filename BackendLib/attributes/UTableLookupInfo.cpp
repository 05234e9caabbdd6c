#include "attributes/UTableLookupInfo.h"

namespace DudizezAzevoz {

TTableItem* TTableLookupInfo::FindAttributeByName(int32_t, const std::string&, int32_t& path) const {
  path = -1;
  return nullptr;
}

}  // namespace DudizezAzevoz

#pragma once

#include "UUIDVectorMap.h"
#include "tables/UTable.h"

namespace DudizezAzevoz {

// The tables of an application.
class TMultiDataSet {
 public:
  UUIDVectorMap<TTable> Tables;
};

}  // namespace DudizezAzevoz

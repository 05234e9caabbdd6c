#pragma once

#include "storage/UStreamCollection.h"
#include "uid/UUID.h"

#include <vector>

namespace DudizezAzevoz {

class TTableItem;

// The application's store of computed item states and outputs, searched before an item computes.
// The stores behind it (stream collections in memory and on disk) are its own business.
class TDataCache {
 public:
  virtual ~TDataCache();

  // Every stored state of the item with that UID, over the cache's collections in their order.
  virtual std::vector<TInitializationStateRecord> GetInitializationStates(const TUID& uid) = 0;
  // Reads the record stored for the output hash of a partially initialized item into it; false
  // when there is none or it cannot be read.
  virtual bool LoadItemOutput(TTableItem* tableItem) = 0;
  // Keeps the state of an initialized item, with its output when that is not stored yet.
  virtual void AddInitializationState(TTableItem* tableItem, const TInitializationStateRecord& state) = 0;
};

}  // namespace DudizezAzevoz

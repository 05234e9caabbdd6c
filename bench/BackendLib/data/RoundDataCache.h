#pragma once

// The application's data cache for benchmarks whose rounds repeat one state: it keeps what it stored
// and names what it handed out, so that a round that must compute can take the stored outputs away
// before its timer and prove afterwards that nothing was loaded instead of computed.

#include "data/UDataCache.h"
#include "fixtures/tableitems/DataCacheTesting.h"
#include "tableitems/UInitializationState.h"
#include "tableitems/UTableItem.h"
#include "uid/UUID.h"

#include <string>
#include <utility>
#include <vector>

namespace bench {

class TRoundDataCache : public lu_test::TCountingDataCache {
 public:
  bool LoadItemOutput(DudizezAzevoz::TTableItem& item) override {
    const bool loaded = TCountingDataCache::LoadItemOutput(item);
    if (loaded) Loaded.push_back(item.Name());
    return loaded;
  }
  void StoreItemOutput(DudizezAzevoz::TTableItem& item,
                       const DudizezAzevoz::TPartialInitializationState& state) override {
    FStored.emplace_back(item.UID(), state.OutputHash);
    TCountingDataCache::StoreItemOutput(item, state);
  }
  // Takes every output stored so far away, and forgets what was loaded.
  void RemoveStored() {
    for (const auto& [uid, hash] : FStored) RemoveItemOutput(uid, hash);
    FStored.clear();
    Loaded.clear();
  }
  // The names of the items whose outputs were loaded, in order, "a, b".
  std::string LoadedNames() const {
    std::string names;
    for (const std::string& name : Loaded) names += (names.empty() ? "" : ", ") + name;
    return names;
  }

  std::vector<std::string> Loaded;

 private:
  std::vector<std::pair<DudizezAzevoz::TUID, DudizezAzevoz::luhash_t>> FStored;
};

}  // namespace bench

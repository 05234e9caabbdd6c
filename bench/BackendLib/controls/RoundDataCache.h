// The application's data cache for the rounds of a control benchmark: it records what each round
// stores and loads, so that a round timed as a computation can first take away the outputs that the
// rounds before it stored, and then prove that it loaded none; a round timed as the stored answer
// proves that it loaded one.
#pragma once

#include "fixtures/tableitems/DataCacheTesting.h"
#include "tableitems/UTableItem.h"

#include <string>
#include <vector>

namespace bench {

class TRoundDataCache : public lu_test::TCountingDataCache {
 public:
  struct TEntry {
    DudizezAzevoz::TUID UID;
    DudizezAzevoz::luhash_t OutputHash;
    std::string Name;
  };

  bool LoadItemOutput(DudizezAzevoz::TTableItem& item) override {
    const bool loaded = TCountingDataCache::LoadItemOutput(item);
    if (loaded) Loaded.push_back({item.UID(), item.InitializationState().OutputHash(), item.LogName()});
    return loaded;
  }
  void StoreItemOutput(DudizezAzevoz::TTableItem& item,
                       const DudizezAzevoz::TPartialInitializationState& state) override {
    Stored.push_back({item.UID(), state.OutputHash, item.LogName()});
    TCountingDataCache::StoreItemOutput(item, state);
  }

  // Outside the timer, before a computed round: every output stored since the last call goes, so the
  // round finds none of an earlier round's states; the loads are counted afresh.
  void TakeStoredAway() {
    for (const TEntry& entry : Stored) RemoveItemOutput(entry.UID, entry.OutputHash);
    Stored.clear();
    Loaded.clear();
  }
  // The names of the items whose outputs were loaded since the last TakeStoredAway or ClearLoads.
  std::string LoadedNames() const {
    std::string names;
    for (const TEntry& entry : Loaded) names += (names.empty() ? "" : ", ") + entry.Name;
    return names;
  }
  void ClearLoads() { Loaded.clear(); }

  std::vector<TEntry> Loaded;
  std::vector<TEntry> Stored;
};

}  // namespace bench

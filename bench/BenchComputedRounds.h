// The rounds of a benchmark that times a computation: the application's data cache keeps every output an
// earlier round made (by UID and input hash), and a round with the same state would load it instead of
// computing. Before each such round (outside its timer) the stored outputs are taken away, and a round that
// still loaded one from the cache ends the benchmark.
#pragma once

#include "application/document/UApplication.h"
#include "data/UDataCache.h"
#include "fixtures/tableitems/DataCacheTesting.h"
#include "tableitems/UInitializationState.h"
#include "tableitems/UTableItem.h"
#include "uid/UUID.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace bench {

// One output the cache handed out or was given.
struct TCacheEntry {
  DudizezAzevoz::TUID UID;
  DudizezAzevoz::luhash_t OutputHash;
  std::string Name;
  std::string LogName;
  std::string Kind;
};

// The counting cache, recording the items whose outputs it handed out and was given, so that a round can
// take away what the rounds before it stored and show which of its items it loaded or computed.
class TNamingDataCache : public lu_test::TCountingDataCache {
 public:
  bool LoadItemOutput(DudizezAzevoz::TTableItem& item) override {
    const bool loaded = lu_test::TCountingDataCache::LoadItemOutput(item);
    if (loaded) Loaded.push_back(Entry(item, item.InitializationState().OutputHash()));
    return loaded;
  }
  void StoreItemOutput(DudizezAzevoz::TTableItem& item,
                       const DudizezAzevoz::TPartialInitializationState& state) override {
    Stored.push_back(Entry(item, state.OutputHash));
    FHeld.push_back(Stored.back());
    lu_test::TCountingDataCache::StoreItemOutput(item, state);
  }

  // Outside the timer, before a computed round: every output stored since the last call goes, so the
  // round finds none of an earlier round's states; the loads are recorded afresh.
  void TakeStoredAway() {
    for (const TCacheEntry& entry : Stored) RemoveItemOutput(entry.UID, entry.OutputHash);
    Stored.clear();
    Loaded.clear();
    FHeld.clear();
  }
  // Takes away the stored outputs of every item but those of the kinds kept, and of those kinds the
  // outputs of the items taken; the record of what was loaded and stored stays for the rounds counting it.
  void RemoveAllBut(const std::vector<std::string>& keptKinds, const std::set<DudizezAzevoz::TUID>& taken = {}) {
    std::vector<TCacheEntry> kept;
    for (TCacheEntry& entry : FHeld) {
      const bool keep = std::find(keptKinds.begin(), keptKinds.end(), entry.Kind) != keptKinds.end() &&
                        !taken.contains(entry.UID);
      if (keep) kept.push_back(std::move(entry));
      else RemoveItemOutput(entry.UID, entry.OutputHash);
    }
    FHeld = std::move(kept);
  }
  void ClearLoads() { Loaded.clear(); }
  bool LoadedItem(const DudizezAzevoz::TUID& uid) const {
    return std::any_of(Loaded.begin(), Loaded.end(), [&](const TCacheEntry& entry) { return entry.UID == uid; });
  }
  // The items whose outputs were loaded since the last TakeStoredAway or ClearLoads, "a, b": by their log
  // names, or by the names the given field holds.
  std::string LoadedNames(std::string TCacheEntry::*name = &TCacheEntry::LogName) const {
    std::string names;
    for (const TCacheEntry& entry : Loaded) names += (names.empty() ? "" : ", ") + entry.*name;
    return names;
  }

  std::vector<TCacheEntry> Loaded;
  std::vector<TCacheEntry> Stored;

 private:
  // The outputs stored and not yet taken away by RemoveAllBut.
  std::vector<TCacheEntry> FHeld;

  static TCacheEntry Entry(const DudizezAzevoz::TTableItem& item, DudizezAzevoz::luhash_t outputHash) {
    return {item.UID(), outputHash, item.Name(), item.LogName(), item.TypeName()};
  }
};

// Gives the application a recording cache in place of its own (empty until the first computation).
inline TNamingDataCache& GiveNamingDataCache(DudizezAzevoz::TApplication& app) {
  auto cache = std::make_unique<TNamingDataCache>();
  TNamingDataCache& given = *cache;
  app.DataCache = std::move(cache);
  return given;
}

class TComputedRounds {
 public:
  explicit TComputedRounds(DudizezAzevoz::TApplication& app) : FCache(&GiveNamingDataCache(app)) {}

  // Outside the timer, before a computed round whose state an earlier round had: no output of an
  // earlier round is left to load.
  void Forget() {
    FCache->Clear();
    FCache->Stored.clear();
  }
  // Outside the timer, before a computed round: its loads are counted from here.
  void Begin() {
    FLoadsBefore = FCache->OutputLoads;
    FCache->ClearLoads();
  }
  // After the round: fails when the round loaded a stored output instead of computing it.
  void End(const std::string& round) const {
    const int32_t loads = FCache->OutputLoads - FLoadsBefore;
    if (loads == 0) return;
    std::cerr << round << " loaded " << loads
              << " stored output(s) from the data cache instead of computing: " << FCache->LoadedNames() << "\n";
    std::exit(1);
  }
  int32_t Loads() const { return FCache->OutputLoads; }

 private:
  TNamingDataCache* FCache = nullptr;
  int32_t FLoadsBefore = 0;
};

}  // namespace bench

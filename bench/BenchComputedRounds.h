// The rounds of a benchmark that times a computation: the application's data cache keeps every output an
// earlier round made (by UID and input hash), and a round with the same state would load it instead of
// computing. Before each such round (outside its timer) the stored outputs are taken away, and a round that
// still loaded one from the cache ends the benchmark.
#pragma once

#include "application/document/UApplication.h"
#include "fixtures/tableitems/DataCacheTesting.h"
#include "tableitems/UTableItem.h"

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

namespace bench {

// The counting cache, naming the items whose outputs it handed out.
class TNamingDataCache : public lu_test::TCountingDataCache {
 public:
  bool LoadItemOutput(DudizezAzevoz::TTableItem& item) override {
    const bool loaded = lu_test::TCountingDataCache::LoadItemOutput(item);
    if (loaded) Loaded += (Loaded.empty() ? "" : ", ") + item.LogName();
    return loaded;
  }
  std::string Loaded;
};

class TComputedRounds {
 public:
  // Gives the application a counting cache in place of its own (empty until the first computation).
  explicit TComputedRounds(DudizezAzevoz::TApplication& app) {
    auto cache = std::make_unique<TNamingDataCache>();
    FCache = cache.get();
    app.DataCache = std::move(cache);
  }

  // Outside the timer, before a computed round whose state an earlier round had: no output of an
  // earlier round is left to load.
  void Forget() { FCache->Clear(); }
  // Outside the timer, before a computed round: its loads are counted from here.
  void Begin() {
    FLoadsBefore = FCache->OutputLoads;
    FCache->Loaded.clear();
  }
  // After the round: fails when the round loaded a stored output instead of computing it.
  void End(const std::string& round) const {
    const int32_t loads = FCache->OutputLoads - FLoadsBefore;
    if (loads == 0) return;
    std::cerr << round << " loaded " << loads << " stored output(s) from the data cache instead of computing: "
              << FCache->Loaded << "\n";
    std::exit(1);
  }
  int32_t Loads() const { return FCache->OutputLoads; }

 private:
  TNamingDataCache* FCache = nullptr;
  int32_t FLoadsBefore = 0;
};

}  // namespace bench

#pragma once

// The application's real data cache, handed from one application to the next as a process keeps it
// while an application is opened again.

#include "data/UDataCache.h"

#include <cstdint>
#include <memory>

namespace lumora_test {

using namespace DudizezAzevoz;

// The real cache, counting the outputs it hands out and the ones it is given after computing.
class TCountingDataCache : public TDataCache {
 public:
  bool LoadItemOutput(TTableItem& item) override {
    const bool loaded = TDataCache::LoadItemOutput(item);
    if (loaded) ++OutputLoads;
    return loaded;
  }
  void StoreItemOutput(TTableItem& item, const TPartialInitializationState& state) override {
    ++OutputStores;
    TDataCache::StoreItemOutput(item, state);
  }
  int32_t OutputLoads = 0;
  int32_t OutputStores = 0;
};

struct TDataCacheStore {
  std::unique_ptr<TDataCache> Cache = std::make_unique<TCountingDataCache>();
  TCountingDataCache& Counting = static_cast<TCountingDataCache&>(*Cache);
  int32_t OutputLoads() const { return Counting.OutputLoads; }
};

// Lends the store's cache to an application for the guard's life.
class TLentDataCache {
 public:
  TLentDataCache(const std::shared_ptr<TDataCacheStore>& store, std::unique_ptr<TDataCache>& holder)
      : FStore(store), FHolder(holder) {
    FHolder = std::move(FStore->Cache);
  }
  ~TLentDataCache() { FStore->Cache = std::move(FHolder); }
  TLentDataCache(const TLentDataCache&) = delete;
  TLentDataCache& operator=(const TLentDataCache&) = delete;

 private:
  std::shared_ptr<TDataCacheStore> FStore;
  std::unique_ptr<TDataCache>& FHolder;
};

}  // namespace lumora_test

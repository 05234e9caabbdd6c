/*
 * Keeps initialization states and serialized outputs in maps that several caches can share.
 * AddInitializationState files a computed item's state under its UID and the output's bytes under
 * the output hash. GetInitializationStates then offers the states known for a UID, and
 * LoadItemOutput fills an item that already has its hashes but no data. As outputs are found by
 * hash alone, states with equal output hashes share one record.
 */
#pragma once

// A data cache in memory for the tests of reuse: states by item UID, records of outputs by output
// hash, each record written and read through the item's own attribute-cache form.

#include "UAssert.h"
#include "UStreams.h"
#include "data/UDataCache.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/UTableItem.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace lumora_test {

using namespace DudizezAzevoz;

// What one or more caches share, so that a second application sees what the first stored.
struct TMemoryDataCacheStore {
  // One item can have several states, kept in the order they were stored.
  std::map<TUID, std::vector<TInitializationStateRecord>> States;
  std::map<std::pair<uint64_t, uint64_t>, std::string> Outputs;
  // Counts the records found, before they are decoded, so a record the item fails to read is
  // counted too.
  int32_t OutputLoads = 0;
};

class TMemoryDataCache : public TDataCache {
 public:
  explicit TMemoryDataCache(std::shared_ptr<TMemoryDataCacheStore> store) : FStore(std::move(store)) {}

  // An unknown UID gives an empty list; find() is used so that asking adds no entry to the map.
  std::vector<TInitializationStateRecord> GetInitializationStates(const TUID& uid) override {
    const auto it = FStore->States.find(uid);
    return it == FStore->States.end() ? std::vector<TInitializationStateRecord>() : it->second;
  }

  bool LoadItemOutput(TTableItem* tableItem) override {
    LU_ASSERT_MSG(!tableItem->Initialized(),
                  "If we already have Output data, we don't need to load it from the cache.");
    LU_ASSERT_MSG(tableItem->PartiallyInitialized(),
                  "In order to load Output data for a table item we need to know its OutputHash().");
    const luhash_t hash = tableItem->InitializationState().OutputHash();
    const auto it = FStore->Outputs.find({hash.FFirst, hash.FSecond});
    if (it == FStore->Outputs.end()) return false;
    ++FStore->OutputLoads;
    TStringStream stream(it->second);
    // Reads with the same binary mode and version numbers that AddInitializationState writes with;
    // the two must stay in step.
    return tableItem->TryTofromAttrCache(
        TLoadSave(lseLoadBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion), &stream);
  }

  void AddInitializationState(TTableItem* tableItem, const TInitializationStateRecord& state) override {
    LU_ASSERT(tableItem->Initialized());
    // An item that declines caching leaves neither a state nor an output behind.
    if (!tableItem->SaveInMemoryCache()) return;
    std::vector<TInitializationStateRecord>& states = FStore->States[state.UID];
    // An equal state is not stored again: adding a, a, b leaves two records.
    bool known = false;
    for (const TInitializationStateRecord& s : states) known = known || s == state;
    if (!known) states.push_back(state);
    const std::pair<uint64_t, uint64_t> key{state.OutputHash.FFirst, state.OutputHash.FSecond};
    // The first record for a hash is kept. The state was already added above, so a new state can
    // point to an output stored earlier.
    if (FStore->Outputs.contains(key)) return;
    TStringStream stream;
    // When the item can't write itself, no record is made although its state stays; a later load
    // for that hash then returns false.
    if (tableItem->TryTofromAttrCache(
            TLoadSave(lseSaveBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion), &stream))
      FStore->Outputs[key] = stream.TakeData();
  }

 private:
  std::shared_ptr<TMemoryDataCacheStore> FStore;
};

}  // namespace lumora_test

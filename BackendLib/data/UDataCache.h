#pragma once

#include "UDateTime.h"
#include "storage/UStreamCollection.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/UInitializationState.h"
#include "uid/UUID.h"

#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class TMultiDataSet;
class TStream;
class TTable;
class TTableItem;

// The format number that opens every cache file's header record; other readers of the files know
// them by it.
inline constexpr int32_t DataCacheFormatNumber = 20201000;

// The application's store of computed outputs: stream collections searched front to back, the cache
// file opened with the application first and the collection in memory that keeps what this process
// computes last. Items are found by (UID, output hash), tables by UID, and every item UID carries the
// initialization states under which an output was produced.
class TDataCache {
 public:
  TDataCache();
  virtual ~TDataCache();
  TDataCache(const TDataCache&) = delete;
  TDataCache& operator=(const TDataCache&) = delete;

  void Clear();
  // Opens the current cache file of the base path (a damaged or foreign one is a miss with a log
  // line), reporting its modification time and keeping its size on the application.
  void Load(const std::string& basePath, TMultiDataSet& tables, TDateTime& cacheTime);
  // Keeps the collections whose header is valid, de-initializes all tables and loads the records of
  // the tables read from data sources.
  void SetCollections(std::vector<std::unique_ptr<TStreamCollection>> collections, TMultiDataSet* tables);
  // The header record; loading answers false for another format, other versions or another format
  // step of the cache itself.
  bool LoadSaveAttrCache(TLoadSave& ls, TStream& stream);
  // One table record; true when the collection has it, even when it could not be used.
  bool LoadSaveTable(const TLoadSave& ls, TStreamCollection& collection, TTable& table);
  void LoadTable(TTable& table);
  // One item's output (and, when saving, the description of a temporary item).
  bool LoadSaveItem(const TLoadSave& ls, TStreamCollection& collection, TTableItem& item);
  // Every stored state of the item with that UID, over the collections in their order.
  virtual std::vector<TInitializationStateRecord> GetInitializationStates(const TUID& uid);
  // Reads the output of a partially initialized item from the first collection that has it.
  virtual bool LoadItemOutput(TTableItem& item);
  // After an item has been initialized: records its state and keeps its output.
  virtual void StoreItemOutput(TTableItem& item, const TPartialInitializationState& state);
  TStreamCollection& MemoryCollection();
  // Recreates a temporary item from its stored description; none when there is none, its table is
  // unknown, it comes back under another UID, or its chain of origins is a cycle.
  TTableItem* RestoreTemporaryItem(TMultiDataSet& tables, const TUID& uid);
  void RemoveItemOutput(const TUID& uid, const luhash_t& hash);
  // A complete cache file image; the stream must be at offset 0. Full mode computes every table and
  // attribute first and renders every dashboard once, storing their outputs straight into the image.
  void SaveToStream(TMultiDataSet& tables, TStream& stream, bool full);

  const std::vector<std::unique_ptr<TStreamCollection>>& Collections() const { return FCollections; }

 private:
  struct TTempItemRecord;
  bool ReadTempItemRecord(const TUID& uid, TTempItemRecord& record);
  TTableItem* CreateTemporaryItem(TMultiDataSet& tables, const TTempItemRecord& record);
  void WriteTempItemRecord(const TLoadSave& ls, TStreamCollection& collection, TTableItem& item);
  void SaveFull(TMultiDataSet& tables, TStreamCollection& writer);

  TLoadSave FLoadContext;
  TLoadSave FSaveContext;
  std::vector<std::unique_ptr<TStreamCollection>> FCollections;
  TStreamCollection* FSaveTarget = nullptr;
};

}  // namespace DudizezAzevoz

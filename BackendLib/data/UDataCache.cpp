/*
 * Keeps computed results in an ordered list of stream collections, so that tables and items can
 * take up earlier outputs instead of computing them again. Loading opens the cache file as one
 * collection, accepts it by its header, de-initializes the tables and restores the states of the
 * data source tables. Item outputs are read later, on request, by UID and output hash. New outputs
 * go to an in-memory collection at the end of the list, or straight to the writer while a full
 * save runs. Saving writes the header first, then copies stored items, then writes the tables, and
 * finishes the writer last.
 */
#include "data/UDataCache.h"

#include "StringConvert.h"
#include "SysUtils.h"
#include "UAssert.h"
#include "UExceptions.h"
#include "UFileStreams.h"
#include "UStreams.h"
#include "attributes/UAttribute.h"
#include "data/UTableDatasource.h"
#include "log/ULogging.h"
#include "lu/on_leave.h"
#include "model/UDependencyCallback.h"
#include "model/UModelReader.h"
#include "model/UModelSession.h"
#include "service/UProfileTiming.h"
#include "service/UTimings.h"
#include "storage/UWriteCacheFileStream.h"
#include "storage/document/UBXMLContainer.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UFormatVersions.h"
#include "tableitems/UTableItem.h"
#include "tableitems/system/UTableItemSortOrder.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

#include <exception>
#include <set>
#include <sys/stat.h>
#include <utility>

namespace DudizezAzevoz {
namespace {

// Longer chains of temporary items standing for one another are refused as damaged.
constexpr size_t MaxTemporaryItemOrigins = 1000;

// The settings text of a temporary item: its stored form with the class name, and its purpose, which
// the stored form of an item leaves out.
const char* const TempItemUseKey = "DataCacheTmpAttributeUse";

// The test for a complete table state: a table is saved only when it passes, and LoadTable leaves
// a table that passes untouched.
bool HasAllHashes(const TTable& table) {
  return !HashIsEmpty(table.FInputHash) && !HashIsEmpty(table.FSettingsHash) && !HashIsEmpty(table.FOutputHash);
}

bool IsCachedPurpose(const TTableItem& item) { return item.SaveInDiskCache(); }
bool IsMemoryOnlyPurpose(const TTableItem& item) { return item.SaveInMemoryCache() && !item.SaveInDiskCache(); }

// The wall-clock modification time as a day number; 0 for anything but a regular file.
TDateTime ModificationTime(const std::string& path) {
  // A path that cannot be examined gives 0 as well, so the caller gets a value instead of an
  // exception.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return TDateTime(0);
  return FileAge(path);
}

std::vector<TTableItem*> AllAttributes(const TMultiDataSet& tables) {
  std::vector<TTableItem*> result;
  for (TTable* table : tables.GetTables())
    for (TTableItem* item : table->GetAttributes()) result.push_back(item);
  return result;
}

// UIDs for which the data set finds no table are dropped, so the result holds no null pointers.
std::vector<TTable*> TablesInDependencyOrder(const TMultiDataSet& tables) {
  std::vector<TTable*> result;
  for (const TUID& uid : tables.TableUIDsInDependencyOrder())
    if (TTable* table = tables.GetTableByUID(uid)) result.push_back(table);
  return result;
}

// The cache's own format step, after the header's reserved number. Its record forms change with it,
// not with the document's versions: a cache of another step, or of none (earlier builds ended the
// header at the reserved number), is skipped whole and its outputs are computed again.
bool tofromCacheFormatStep(const TLoadSave& ls, TStream& stream) {
  int32_t step = CurrentDataCacheFormatStep;
  if (ls.isSaving()) {
    ls.tofromBinary32(stream, step);
    return true;
  }
  // step still holds the current number here. Without this reset, a header that ends before the
  // step would compare equal below and be accepted.
  step = 0;
  if (stream.Position() < stream.GetSize()) ls.tofromBinary32(stream, step);
  if (step == CurrentDataCacheFormatStep) return true;
  Log("Warning: Attribute cache version mismatch, skip loading attribute cache.");
  return false;
}

}  // namespace

// One of two forms: Text filled and Origin empty for an item that can be rebuilt from its own
// settings, or Text empty and Origin set for an item that stands for another. UID is the key of
// the stream and is not written inside it.
struct TDataCache::TTempItemRecord {
  TUID UID;
  TUID Table;
  std::string Text;
  TUID Origin;
};

TDataCache::TDataCache()
    : FLoadContext(lseLoadBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion),
      FSaveContext(lseSaveBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion) {}

TDataCache::~TDataCache() = default;

void TDataCache::Clear() {
  // FSaveTarget is a plain pointer that may point into FCollections, so it must not outlive the
  // collections dropped next.
  FSaveTarget = nullptr;
  FCollections.clear();
}

// Without a file the tables keep their state and cacheTime is not changed. With one, cacheTime is
// set before the content is checked, so it is also set for a cache that is then rejected.
void TDataCache::Load(const std::string& basePath, TMultiDataSet& tables, TDateTime& cacheTime) {
  Clear();
  TProfileTiming timing("Load data cache", "Start", ptcDetailDataCache, TUID());
  Timings().Lap("Load", "Cache", "Start loading cache", basePath);
  // Runs on each way out, including the early return for a file that does not exist, so the start
  // lap gets its end.
  lu::on_leave end([&] { Timings().Lap("Load", "Cache", "End loading cache", basePath); });
  const std::string path = CacheFileName(basePath, FLoadContext, 0);
  LogAttr("FileName for AttrCache = " + path);
  if (path.empty() || !FileExists(path)) return;
  if (IModelReader* context = tables.ModelReader()) context->SetAttrCacheSize(FileSize(path));
  cacheTime = ModificationTime(path);
  try {
    auto reader = std::make_unique<TStreamCollectionReader>(std::make_unique<TFileStream>(path, fmOpenRead));
    std::vector<std::unique_ptr<TStreamCollection>> list;
    list.push_back(std::move(reader));
    SetCollections(std::move(list), &tables);
  } catch (const std::exception& e) {
    // A damaged or unreadable file is a miss, whatever failed reading it; the next save replaces it.
    Log(std::string("Info: Failed to open attribute cache: ") + e.what());
    // SetCollections may already have installed the reader when a later step throws, so the list
    // is emptied again.
    Clear();
  }
}

// Takes over the collections and keeps those whose header is accepted, in their given order, which
// is the order of later lookups. One without a header, or whose header throws, is destroyed on
// return and does not stop the others.
void TDataCache::SetCollections(std::vector<std::unique_ptr<TStreamCollection>> collections,
                                TMultiDataSet* tables) {
  LU_ASSERT_MSG(tables, "please call Clear() instead");
  std::vector<std::unique_ptr<TStreamCollection>> valid;
  for (std::unique_ptr<TStreamCollection>& collection : collections) {
    bool accepted = false;
    {
      auto header = collection->OpenStream(lsmLoad, skExtraInfo, TUID(), THash128());
      if (header) {
        // A copy, because reading the header sets the version found in the stream, and
        // FLoadContext must stay at the current version for the next collection.
        TLoadSave ls = FLoadContext;
        try {
          accepted = LoadSaveAttrCache(ls, *header);
        } catch (const std::exception& e) {
          Log(std::string("Info: Failed to open attribute cache: ") + e.what());
        }
      }
    }
    if (accepted) valid.push_back(std::move(collection));
  }
  FCollections = std::move(valid);
  FSaveTarget = nullptr;
  // Has to come after the new list is in place and before the loop: LoadTable skips tables that
  // are still initialized and reads from FCollections.
  tables->DeInitializeAllTables();
  for (TTable* table : tables->GetTables())
    if (dynamic_cast<TTableDatasourceCommon*>(table)) LoadTable(*table);
}

// Reads or writes the header through one sequence, so both directions must keep the same order:
// format number, stream version, reserved value or values, format step. False means the collection
// must not be used; saving returns true.
bool TDataCache::LoadSaveAttrCache(TLoadSave& ls, TStream& stream) {
  if (ls.isSaving()) {
    LogAttr("Start saving attrcache");
    ls.SetMajorVersion(ApplicationCurrentMajorVersion);
    ls.SetMinorVersion(ApplicationCurrentMinorVersion);
    int32_t format = DataCacheFormatNumber;
    ls.tofromBinary32(stream, format);
    ls.tofromStreamVersion(stream);
  } else {
    LogAttr("Start loading attrcache");
    stream.Seek(0, soBeginning);
    int32_t format = 0;
    ls.tofromBinary32(stream, format);
    if (format != DataCacheFormatNumber) {
      Log("Log: Attribute cache use different versions, skip loading attribute cache. Current = " +
          std::to_string(DataCacheFormatNumber) + ". loaded attrcache = " + std::to_string(format) + ".");
      return false;
    }
    ls.tofromStreamVersion(stream);
    // Stricter than documents, which may be of older versions: a cache counts only when both major
    // and minor version equal the current ones.
    if (!ls.isExactly(ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion)) {
      Log("Warning: Attribute cache version mismatch, skip loading attribute cache.");
      return false;
    }
  }
  double reserved = 0.0;
  ls.tofromBinary64(stream, reserved);
  // Versions without this major carry a second reserved value. It has to be consumed, or the
  // format step would be read from the wrong position.
  if (ls.excludesMajor(MajorDataCacheHeaderOneReserve)) {
    reserved = 0.0;
    ls.tofromBinary64(stream, reserved);
  }
  return tofromCacheFormatStep(ls, stream);
}

// The result tells whether the collection gave a stream, not whether the record was good: a
// damaged record still returns true, with the table's initialization state cleared. Saving a table
// that lacks one of its hashes writes nothing and returns false.
bool TDataCache::LoadSaveTable(const TLoadSave& ls, TStreamCollection& collection, TTable& table) {
  bool found = false;
  if (ls.isLoading() || HasAllHashes(table)) {
    const auto failed = [&](const std::string& message, bool warn) {
      // A TLoadAttrCacheException goes to the attribute log alone; other exceptions also give a
      // warning in the general log.
      if (warn) Log("Warning: AttrCache: " + table.Name() + ": " + message);
      LogAttr("ERR " + table.Name() + ": " + message);
      table.ClearInitializationState();
    };
    try {
      // The empty hash makes the table's UID the whole key, so a collection is asked for one
      // record per table, whatever its hashes.
      auto stream = collection.OpenStream(ls.isLoading() ? lsmLoad : lsmSave, skTableStream, table.UID(), THash128());
      if (stream) {
        found = true;
        try {
          table.tofromCacheChecked(ls, *stream);
        } catch (const TLoadAttrCacheException& e) {
          failed(e.what(), false);
        } catch (const std::exception& e) {
          failed(e.what(), true);
        }
      }
    } catch (const TLoadAttrCacheException& e) {
      failed(e.what(), false);
    } catch (const std::exception& e) {
      // Closing the sub-stream (a writer flushing its bytes) fails like the record itself.
      failed(e.what(), true);
    }
  }
  LogAttr((HasAllHashes(table) ? "TABLE " : "NOTAB ") + table.Name());
  return found;
}

void TDataCache::LoadTable(TTable& table) {
  if (FCollections.empty() || table.Initialized() || HasAllHashes(table)) return;
  // The first collection with a record for the table ends the search, even when that record failed
  // to load; later collections are not tried as a fallback.
  for (const std::unique_ptr<TStreamCollection>& collection : FCollections)
    if (LoadSaveTable(FLoadContext, *collection, table)) return;
}

// Writes version, table UID, settings text and origin UID, the order in which ReadTempItemRecord
// reads them. An item with an origin gets an empty text, since RestoreTemporaryItem finds it
// through its origin and does not build it from settings.
void TDataCache::WriteTempItemRecord(const TLoadSave& ls, TStreamCollection& collection, TTableItem& item) {
  auto stream = collection.OpenStream(lsmSave, skTempItem, item.UID(), THash128());
  if (!stream) return;
  TLoadSave save = ls;
  save.tofromStreamVersion(*stream);
  TUID table = item.Table()->UID();
  std::string text;
  TUID origin = item.DataCacheOriginUID();
  if (origin.empty()) {
    TBXMLDocument document;
    const TBXMLNodePtr root = document.DocumentElementByName("root");
    const TLoadSave xml = WriteVersionInfo(document, lseSaveXML);
    item.tofromXML(xml, root);
    // CreateTemporaryItem refuses a text without this entry, because the purpose cannot be
    // recovered from the rest of the stored form.
    root->AddChild(TempItemUseKey)->SetValue(std::to_string(item.TempAttributeFor.ToInt()));
    TStringStream bytes;
    document.WriteToStream(bytes);
    text = bytes.TakeData();
  }
  save.tofromBinaryUID(*stream, table);
  save.tofromBinaryString(*stream, text);
  save.tofromBinaryUID(*stream, origin);
}

// Loading needs a partially initialized item, whose output hash is known while its data is not;
// saving needs a fully initialized one. True means that the output was transferred, or that saving
// had nothing to write for a memory-only item in a stream-based collection.
bool TDataCache::LoadSaveItem(const TLoadSave& ls, TStreamCollection& collection, TTableItem& item) {
  LU_ASSERT_REPORT(ls.isLoading() || item.Initialized(), "ls.isLoading() || tableItem->Initialized()", __LINE__,
                   "Can only save Initialized() attributes in the cache.");
  LU_ASSERT_REPORT(
      ls.isSaving() || item.PartiallyInitialized(), "ls.isSaving() || tableItem->PartiallyInitialized()", __LINE__,
      "Can only load PartiallyInitialized() attributes from the cache, because we need the OutputHash().");
  LU_ASSERT_REPORT(ls.isLoading() || item.HasDeterministicOutputHash(),
                   "ls.isLoading() || tableItem->HasDeterministicOutputHash()", __LINE__, "");
  if (!item.SaveInMemoryCache()) return false;
  // Comes before the memory-only return below, so that the settings of a temporary item are stored
  // even where its output is not.
  if (ls.isSaving() && item.TempAttributeFor != taNone && item.HasData()) WriteTempItemRecord(ls, collection, item);
  // Saving counts this as success, so StoreItemOutput still records the initialization state;
  // loading counts it as not found, so the search goes on in the next collection.
  if (IsMemoryOnlyPurpose(item) && collection.IsBasedOnStream()) return ls.isSaving();

  // The hash is part of the key: an output computed from other inputs or settings, with another
  // hash, is not found under it.
  const luhash_t hash = item.InitializationState().OutputHash();
  bool ok = false;
  {
    auto stream = collection.OpenStream(ls.isLoading() ? lsmLoad : lsmSave, skAttributeStream, item.UID(), hash);
    if (!stream) return false;
    ok = item.TryTofromAttrCache(ls, stream.get());
  }
  // LoadItemOutput recognizes a failed read by this: the item is then no longer partially
  // initialized, while an item that was merely not found still is.
  if (!ok && ls.isLoading()) item.DeInitialize("Failed to load from the data cache");
  // A loaded output completes the item only once the caller marks it as having data.
  LogAttr((item.Initialized() ? "REU " : "NOT ") + item.LogName());
  return ok;
}

// Joins the records of the collections in list order, without removing duplicates: a state held by
// two collections appears twice.
std::vector<TInitializationStateRecord> TDataCache::GetInitializationStates(const TUID& uid) {
  std::vector<TInitializationStateRecord> result;
  for (const std::unique_ptr<TStreamCollection>& collection : FCollections)
    for (TInitializationStateRecord& record : collection->GetInitializationStates(uid))
      result.push_back(std::move(record));
  return result;
}

// False has two meanings that the item's state tells apart: still partially initialized when no
// collection had the output, de-initialized when a record was found but could not be read. On true
// the caller still has to mark the item as having data.
bool TDataCache::LoadItemOutput(TTableItem& item) {
  if (FCollections.empty() || !item.SaveInMemoryCache()) return false;
  LU_ASSERT_REPORT(!item.Initialized(), "!tableItem->Initialized()", __LINE__,
                   "If we already have Output data, we don't need to load it from the cache.");
  LU_ASSERT_REPORT(item.PartiallyInitialized(), "tableItem->PartiallyInitialized()", __LINE__,
                   "In order to load Output data for a table item we need to know its OutputHash().");
  for (const std::unique_ptr<TStreamCollection>& collection : FCollections) {
    if (LoadSaveItem(FLoadContext, *collection, item)) return true;
    // A record that could not be read de-initialized the item: nothing further to look for.
    if (!item.PartiallyInitialized()) return false;
  }
  return false;
}

// The item must already be initialized with the output hash given in state. Items that are not
// kept in memory, or whose output hash is not deterministic, are passed over silently.
void TDataCache::StoreItemOutput(TTableItem& item, const TPartialInitializationState& state) {
  LU_ASSERT_REPORT(item.Initialized(), "tableItem->Initialized()", __LINE__, "");
  LU_ASSERT_REPORT(item.InitializationState().OutputHash() == state.OutputHash,
                   "tableItem->OutputHash() == state.OutputHash", __LINE__, "");
  LU_ASSERT_REPORT(!HashIsEmpty(state.OutputHash), "!state.OutputHash.empty()", __LINE__, "");
  if (!item.SaveInMemoryCache() || !item.HasDeterministicOutputHash()) return;
  const TInitializationStateRecord record{item.UID(), state.InputHash, state.SettingsHash, state.OutputHash,
                                          state.Dependencies};
  for (const std::unique_ptr<TStreamCollection>& collection : FCollections) {
    // The output exists under this hash, so only the way to it is added. Two different input
    // hashes that lead to the same output thus share one stored output with two state records.
    if (collection->Contains(skAttributeStream, item.UID(), state.OutputHash)) {
      collection->AddInitializationState(item.UID(), record);
      return;
    }
  }
  TStreamCollection& memory = MemoryCollection();
  // The state is added only after the output was accepted, so that a failed write leaves no state
  // pointing to it.
  if (LoadSaveItem(FSaveContext, memory, item)) memory.AddInitializationState(item.UID(), record);
}

// Returns the save target when one is set; otherwise the in-memory collection at the end of the
// list, appended if the last one is of another kind. The choice is remembered in FSaveTarget until
// Clear, SetCollections or the end of SaveFull resets it.
TStreamCollection& TDataCache::MemoryCollection() {
  if (FSaveTarget) return *FSaveTarget;
  if (FCollections.empty() || !dynamic_cast<TStreamCollectionInMemory*>(FCollections.back().get()))
    FCollections.push_back(std::make_unique<TStreamCollectionInMemory>());
  auto* memory = dynamic_cast<TStreamCollectionInMemory*>(FCollections.back().get());
  LU_ASSERT_MSG(memory, "invalid cast: wrong type or null");
  FSaveTarget = memory;
  return *memory;
}

// Takes the first collection that holds the record and gives a stream. An unreadable record ends
// the search with false, and record may then be partly filled.
bool TDataCache::ReadTempItemRecord(const TUID& uid, TTempItemRecord& record) {
  for (const std::unique_ptr<TStreamCollection>& collection : FCollections) {
    if (!collection->Contains(skTempItem, uid, THash128())) continue;
    auto stream = collection->OpenStream(lsmLoad, skTempItem, uid, THash128());
    if (!stream) continue;
    // The version sets start empty because the record carries its own version, which the next read
    // fills in.
    TLoadSave ls(lseLoadBinary, TVersionSet(0, {}), TVersionSet(0, {}));
    try {
      ls.tofromStreamVersion(*stream);
      record.UID = uid;
      ls.tofromBinaryUID(*stream, record.Table);
      ls.tofromBinaryString(*stream, record.Text);
      ls.tofromBinaryUID(*stream, record.Origin);
    } catch (const lu::exception& e) {
      Log("Warning: AttrCache: temporary item " + uid.ToString() + ": " + e.what());
      return false;
    } catch (const FileError& e) {
      Log("Warning: AttrCache: temporary item " + uid.ToString() + ": " + e.what());
      return false;
    }
    return true;
  }
  return false;
}

// Rebuilds an item from its settings text and hands it to its table. Null when the table is gone,
// the text lacks its class or purpose, the purpose is out of range, the item is not a cacheable
// temporary, or reading fails with a lu::exception.
TTableItem* TDataCache::CreateTemporaryItem(TMultiDataSet& tables, const TTempItemRecord& record) {
  TTable* table = tables.GetTableByUID(record.Table);
  if (!table) return nullptr;
  try {
    TBXMLDocument document;
    TStringStream bytes(record.Text);
    document.ReadFromStream(bytes);
    const TBXMLNodePtr root = document.DocumentElement();
    const TBXMLNodePtr type = root->FindChild("$type");
    const TBXMLNodePtr use = root->FindChild(TempItemUseKey);
    if (!type || !use) return nullptr;
    int32_t purpose = 0;
    // Valid purposes run from 0 to Count - 1. The number comes from stored text, so it is checked
    // before FromInt receives it.
    if (!TryStrToInt32(use->Value(), purpose) || purpose < 0 || purpose >= TTmpAttributeUse::Count) return nullptr;
    std::unique_ptr<TTableItem> item = TTableItem::CreateByStoredTypeName(type->Value(), table);
    item->SetTable(table);
    TLoadSave ls(lseLoadXML, TVersionSet(0, {}), TVersionSet(0, {}));
    // The versions must be taken from the document before tofromXML, which reads the item's keys
    // under them.
    ls.FromVersionInfo(document);
    item->tofromXML(ls, root);
    item->TempAttributeFor = TTmpAttributeUse::FromInt(purpose);
    item->SetUID(TUID::TempId());
    if (!item->IsCacheableTemporary()) return nullptr;
    TTableItem* added = table->AddCacheableTemporaryTableItem(std::move(item));
    // The caller looks for one particular UID, so an item that the table registered under a
    // different one does not count as restored.
    return added && added->UID() == record.UID ? added : nullptr;
  } catch (const lu::exception& e) {
    Log("Warning: AttrCache: temporary item " + record.UID.ToString() + ": " + e.what());
    return nullptr;
  }
}

// Follows the origins from uid to the item that has settings of its own, then goes back in
// reverse. If A stands for B and B for C, the chain is A, B, C: C is found or created first, then
// B and A are looked up, and the result is A, or null if the data set does not find it.
TTableItem* TDataCache::RestoreTemporaryItem(TMultiDataSet& tables, const TUID& uid) {
  // The chain of origins is followed without recursion: a stored file may make it long or circular.
  std::vector<TTempItemRecord> chain;
  std::set<TUID> seen;
  TUID current = uid;
  for (;;) {
    // insert reports false for a UID already visited: with A and B as each other's origin, the
    // third round meets A again and gives up.
    if (!seen.insert(current).second || chain.size() >= MaxTemporaryItemOrigins) {
      Log("Warning: AttrCache: temporary item " + uid.ToString() + ": its origins form a cycle or a chain too long");
      return nullptr;
    }
    TTempItemRecord record;
    // A missing record ends the walk without failing: the items collected so far are still looked
    // up in the data set.
    if (!ReadTempItemRecord(current, record)) break;
    chain.push_back(std::move(record));
    if (chain.back().Origin.empty()) break;
    current = chain.back().Origin;
  }
  if (chain.empty()) return nullptr;
  TTableItem* result = nullptr;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (it->Origin.empty()) {
      // An item that the data set already holds is reused, so restoring twice does not build a
      // second one.
      TTableItem* existing = tables.GetAttributeByUIDNoCreate(it->UID);
      result = existing ? existing : CreateTemporaryItem(tables, *it);
    } else {
      result = tables.GetAttributeByUIDNoCreate(it->UID);
    }
  }
  return result;
}

// Removes the output under this exact hash from each collection holding it. Outputs of the item
// under other hashes and its initialization states are not touched here.
void TDataCache::RemoveItemOutput(const TUID& uid, const luhash_t& hash) {
  for (const std::unique_ptr<TStreamCollection>& collection : FCollections)
    if (collection->Contains(skAttributeStream, uid, hash)) collection->DeleteStream(skAttributeStream, uid, hash);
}

void TDataCache::SaveFull(TMultiDataSet& tables, TStreamCollection& writer) {
  // While this is set, MemoryCollection returns the writer, so new outputs that the steps below
  // store land directly in the file being saved. The reset also runs on an exception, since the
  // writer belongs to the caller and is gone after the save.
  FSaveTarget = &writer;
  lu::on_leave restore([this] { FSaveTarget = nullptr; });
  const std::vector<TTable*> ordered = TablesInDependencyOrder(tables);
  for (TTable* table : ordered) {
    // Initialized before saving because LoadSaveTable writes nothing for a table whose hashes are
    // not all set.
    table->Initialize();
    LoadSaveTable(FSaveContext, writer, *table);
  }
  for (TTable* table : ordered) {
    for (TTableItem* item : table->GetAttributes()) {
      if (!item->Initialized()) item->Initialize();
      auto* attribute = dynamic_cast<TAttribute*>(item);
      if (!attribute) continue;
      // The results of this call and the next are discarded; they are made for the work that
      // answering them causes while the writer is the save target.
      if (TTableItemSortOrder* order = attribute->GetSortOrderItem(NoDependencyTracking))
        order->SortPosition(EmptyValueIndex);
      // Attributes with 0, 1 or 2 distinct values are asked for a frequency; one with 3 is not.
      if (attribute->UniqueValueCount() <= 2) attribute->UniqueValueFrequency(EmptyValueIndex);
    }
  }
  // The items that only the dashboards ask for (chart data, process graphs, selector values) are
  // made and stored by rendering each dashboard once.
  if (IModelSession* session = tables.ModelSession()) session->RenderEveryDashboardOnce();
}

// Without full, copies what the collections already hold and the tables whose hashes are complete,
// computing nothing itself. With full, SaveFull also initializes tables and items, so their
// outputs can be stored.
void TDataCache::SaveToStream(TMultiDataSet& tables, TStream& stream, bool full) {
  TLoadSave save(lseSaveBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
  // The writer borrows the caller's stream through the view that the array mappers see through:
  // large arrays then land on the stream's 32-byte grid and a cache file maps them when read.
  TStreamCollectionWriter writer(std::make_unique<TStreamPointerStream>(&stream), false);
  {
    // The header goes first, and its stream is closed at the end of this block, before the next
    // one is opened.
    auto header = writer.OpenStream(lsmSave, skExtraInfo, TUID(), THash128());
    LU_ASSERT(header);
    LoadSaveAttrCache(save, *header);
  }
  for (TTableItem* item : AllAttributes(tables)) {
    // These items are initialized later by SaveFull, so nothing is copied for them here.
    if (full && !item->Initialized()) continue;
    if (!item->SaveInMemoryCache()) continue;
    // A memory-only item passes false for a stream-based writer, so that its data is not asked for
    // in a file.
    const bool copyData = IsCachedPurpose(*item) || !writer.IsBasedOnStream();
    // An item that is not partially initialized has no output hash to ask for and passes an empty
    // one.
    const luhash_t hash = item->PartiallyInitialized() ? item->InitializationState().OutputHash() : luhash_t();
    // The first collection that reports a copy ends the search, so an item held by several is
    // taken from the earliest in the list.
    for (const std::unique_ptr<TStreamCollection>& collection : FCollections)
      if (collection->CopyItemTo(writer, item->UID(), hash, copyData)) break;
  }
  if (full) {
    SaveFull(tables, writer);
  } else {
    for (TTable* table : tables.GetTables()) LoadSaveTable(save, writer, *table);
  }
  // Must stay last: the header, items and tables above all go through this writer.
  writer.Finish();
}

}  // namespace DudizezAzevoz

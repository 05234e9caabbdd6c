#pragma once

#include "storage/arrays/UMemoryMappedFile.h"
#include "storage/document/UBXMLDocument.h"
#include "tableitems/UTableItemDummy.h"
#include "uid/UUIDAndName.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace DudizezAzevoz {

// Keys a map of item references by UID alone.
struct TTableItemRefUIDHash {
  size_t operator()(const TTableItemRef& ref) const { return static_cast<size_t>(ref.UID.p1 ^ ref.UID.p2); }
};
struct TTableItemRefUIDEqual {
  bool operator()(const TTableItemRef& a, const TTableItemRef& b) const { return a.UID == b.UID; }
};

// The records of its table in order by a list of sort keys (ties in record order), and the value
// indexes of other items in that order, so that a reader walks them sequentially. Made on first use,
// one per pair of lists.
class TTableItemSortDataRecordsForTable : public TTableItemDummy {
 public:
  using TTableItemDummy::TTableItemDummy;

  // "SortKeys": least significant first.
  std::vector<TTableItemRef> FSortKeys;
  // "InstantiateTableItems".
  std::vector<TTableItemRef> FInstantiateTableItems;

  // Position i holds the number of the record at position i of the sorted order.
  TMemoryMappedFileArray<int32_t> FSortedRecords;
  // For each instantiated item, element i is its value index of the record at position i.
  std::unordered_map<TTableItemRef, TMemoryMappedFileArray<int32_t>, TTableItemRefUIDHash, TTableItemRefUIDEqual>
      FInstantiated;

  // The table's item for the lists (sort keys least significant first), new or the equal one it holds
  // already; not initialized.
  static TTableItemSortDataRecordsForTable* Create(TTable& table, const std::string& name, TTmpAttributeUse use,
                                                   AttributeAvailability availability,
                                                   const std::vector<TTableItemRef>& sortKeys,
                                                   const std::vector<TTableItemRef>& instantiateItems);

  // The instantiated item's value indexes in sorted order; initializes first. An item that was not
  // instantiated throws lu::exception; an item that failed throws InitializeError with its errors.
  const TMemoryMappedFileArray<int32_t>& ValueIndexesOf(const TTableItemRef& ref);

  luhash_t HashOutput(const luhash_t& settingsHash) override;
  void ClearOutput() override;
  // The arrays of the instantiated items are written in ascending order of UID, so that equal results
  // give equal bytes.
  void tofromAttrCache(const TLoadSave& ToFrom, TStream* stream) override;
  void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) override;

 protected:
  // A key or item that is missing (or of a table other than this one and the global table) is a
  // broken invariant of the caller; a key of the global table and an item not of this table are
  // refused with lu::exception.
  void InitializeImpl() override;
};

// The table's sorting item for keys given most significant first; not initialized.
TTableItemSortDataRecordsForTable* GetSortDataRecordsForTableItem(TTable& table, std::vector<TTableItemRef> sortKeys,
                                                                  const std::vector<TTableItemRef>& instantiateItems);

}  // namespace DudizezAzevoz

#pragma once

#include "attributes/UAttributeAggregate.h"
#include "service/URequestUpdate.h"
#include "uid/UUIDAndName.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

// A list of texts as the key of a hashed map to an int32, probed with a step coprime to the slot count.
// Adding a key that is present gives the entry that holds it: the first value for a key wins.
class THashedKeyList {
 public:
  struct TEntry {
    std::vector<std::string> key;
    int32_t value = 0;
  };

  // allowDuplicates: adding a present key gives the present entry; without it that is a broken invariant.
  explicit THashedKeyList(bool allowDuplicates);

  // The index of the key's entry, appended when absent.
  int32_t Add(std::vector<std::string> key, int32_t value);
  // The index of the key's entry, or -1.
  int32_t Find(const std::vector<std::string>& key) const;
  const TEntry& Entry(int32_t index) const { return Data[static_cast<size_t>(index)]; }
  int32_t Count() const { return static_cast<int32_t>(Data.size()); }
  int32_t SlotCount() const { return FHashN; }
  int32_t Step() const { return FStep; }

  static uint32_t Hash(const std::vector<std::string>& key);

 private:
  void Grow();

  int32_t FHashN = 1024;
  int32_t FHashMask = 1023;
  std::vector<int32_t> FHashList;
  int32_t FStep = 1;
  std::vector<TEntry> Data;
  bool FAllowDuplicates;
};

// An aggregate computed in another table and brought back to the records of the own table: the view
// lays out a level tree over the other table, whose levels down to the expression level are matched by
// the texts of the own attributes in OriginalAttributeNames. Own records without a matching node are
// empty.
class TAttributeLookup : public TAttributeAggregate {
 public:
  // Entry i is the own attribute that matches level i+1 of the view; only the UIDs take part.
  std::vector<TTableItemRef> OriginalAttributeNames;
  // The table in which the aggregate is computed.
  TTableRef OriginalTableName;

  explicit TAttributeLookup(TTable* table);
  ~TAttributeLookup() override;

  // The aggregate's copy; the lookup's own members only from another lookup attribute.
  void Assign(const TTableItem& source, bool copyUID) override;
  void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) override;
  // The other table: the view and its layout are laid out over it.
  std::pair<TUID, std::string> ExpressionContext() const override;

  // The designer's tasks of the request type "TreeLookupAttrsList": the reply's JSON text. An empty reply
  // asks the request handler to answer with the attribute's updated state.
  std::string HandleLookupTask(const TRequestParameters& params);

 protected:
  void InitializeImpl() override;

 private:
  void SaveAttributeNamesTree(const TLoadSave& ToFrom, const TBXMLNodePtr& node);
  // An attribute usable from the table: of that table, of a global table, or the broken reference.
  TTableItem* UsableAttribute(const TUID& uid, const TTable* table) const;
  void ChangeTable();
};

}  // namespace DudizezAzevoz

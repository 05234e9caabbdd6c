#pragma once

#include "tableitems/UDependencyTracker.h"
#include "tables/UTable.h"
#include "uid/UUID.h"
#include "uid/UUIDVectorMap.h"

#include <map>
#include <string>
#include <unordered_map>

namespace DudizezAzevoz {

class TTableItem;
class TTableItemAction;
class TTableItemControl;

// The tables of an application.
class TMultiDataSet {
 public:
  UUIDVectorMap<TTable> Tables;

  // The application's backwards-compatibility mappings from old names to identifiers.
  std::map<std::string, TUID> ControlNameMapping;
  std::map<std::string, TUID> AttributeNameMapping;
  std::map<std::string, TUID> ChartNameMapping;

  // Every item of every table in Tables, by UID.
  std::unordered_map<TUID, TTableItem*> AttributeUIDCache;
  // What the items of all tables read, in reverse.
  TDependencyTracker DependencyTracker{this};

  TTable* GetTableByUID(const TUID& uid) const { return Tables.Find(uid); }
  // The item with that UID in any table, or none.
  TTableItem* GetAttributeByUIDNoCreate(const TUID& uid) const;
  TTableItem* GetAttributeByUID(const TUID& uid) const;
  void RegisterAttribute(TTableItem* item);
  void UnregisterAttribute(const TTableItem* item);

  virtual ~TMultiDataSet();

  // The lookups by name that the conversion of old applications relies on; each gives none when nothing matches.
  virtual TTable* GetTableByName(const std::string& name) const;
  // A plain name or one qualified by its table's name and ".".
  virtual TTableItem* FindTableItemByName(const std::string& name) const;
  // With a table, its own control of that name first; two matching controls throw
  // "Duplicate filter name in old application: " + name.
  virtual TTableItemControl* FindControlByOldName(const std::string& name, TTable* table) const;
  virtual TTableItemAction* FindActionByOldName(const std::string& name, TTable* table) const;
};

}  // namespace DudizezAzevoz

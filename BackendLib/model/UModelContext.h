#pragma once

// What the tables and items of the model ask of the application they belong to. The application
// implements it and a table hands it out (TTable::ModelContext), so that no model folder needs the
// application's own header: a model folder includes this one and, for the types it names, their
// own headers.

#include "storage/UStreamCollection.h"
#include "uid/UUID.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class TColorManager;
class TCore;
class TMultiDataSet;
class TNavInfo;
struct TDisplaySettings;
class TDataCache;
class TTableItem;
class TTableItemLocale;
struct TCachedTableItemReferenceInvalidator;
struct TDependencyCallback;
struct TPartialInitializationState;

class IModelContext {
 public:
  // The server core; none for an application made without one (tests, tools).
  virtual TCore* Core() const = 0;
  virtual TMultiDataSet& MultiDataSet() const = 0;
  // The dashboards, the current one and its active element.
  virtual TNavInfo& NavInfo() const = 0;
  // The catalogue of named colours that colour references resolve through.
  virtual TColorManager& ColorManager() const = 0;
  // The application's own display settings, which items override with theirs.
  virtual const TDisplaySettings& ApplicationDisplaySettings() const = 0;

  // What the tables and their items ask besides.
  // Whether the application document has been read; tables and items do not initialize before.
  virtual bool DocumentOpened() const = 0;
  // Whether the session may see developer diagnostics.
  virtual bool DeveloperSessionActive() const = 0;
  // The stored states and outputs of items; none until one is attached.
  virtual TDataCache* ItemDataCache() const = 0;
  // The data cache's stored states of the item with that UID; only while there is a data cache.
  virtual std::vector<TInitializationStateRecord> StoredItemStates(const TUID& uid) = 0;
  // Reads the stored output of the item's partial state into the item; false when none is stored.
  virtual bool LoadStoredItemOutput(TTableItem& item) = 0;
  // Keeps the computed output of the item with the state it was computed in.
  virtual void StoreItemOutput(TTableItem& item, const TPartialInitializationState& state) = 0;
  // A cacheable temporary item that the data cache describes, made again in the data set; none without one.
  virtual TTableItem* RestoreTemporaryItem(const TUID& uid) = 0;
  // Calls every callback that watches the UID (or one of the UIDs).
  virtual void UIDChanged(const TUID& uid) = 0;
  virtual void UIDsChanged(const std::set<TUID>& uids) = 0;
  // Every table loses its node-information columns that refer to the broken reference.
  virtual void DropBrokenReferenceNodeInfoColumns() = 0;
  // The cached pointers of the application's own system items, each with the UID it stands for.
  virtual std::vector<TCachedTableItemReferenceInvalidator> SystemItemReferences() = 0;
  // The application-wide filter controls by UID, in order.
  virtual const std::vector<TUID>& FilterControlUIDs() const = 0;
  // Every table's filter attribute follows the table's filtering controls.
  virtual void UpdateFilterAttributesOfTables() = 0;
  // Whether the designer's stored state of the tree item is collapsed.
  virtual bool ItemCollapsed(const TUID& itemId) const = 0;
  // The locale system item of the global table, reported to the callback.
  virtual TTableItemLocale* LocaleItem(const TDependencyCallback& callback) = 0;
  // The text in the language of the locale item, through the core; there must be a core.
  virtual std::string TranslateText(const std::string& text, TTableItemLocale* locale) = 0;
  // The names that attributes had in an earlier file version, with the UIDs they name now.
  virtual const std::map<std::string, TUID>& CompatAttributeNames() const = 0;
  // Those of the UIDs that another object of the application refers to; an item's references to
  // itself do not count.
  virtual std::set<TUID> UsedItems(const std::vector<TUID>& uids) = 0;

 protected:
  IModelContext() = default;
  IModelContext(const IModelContext&) = default;
  IModelContext& operator=(const IModelContext&) = default;
  ~IModelContext() = default;
};

}  // namespace DudizezAzevoz

#pragma once

#include "lu/enums.h"
#include "tableitems/UInitializationState.h"
#include "uid/UUID.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class TMultiDataSet;
class TTableItem;

LU_ENUM(TDeinitOption, doAttributes, doRefreshData, doInvalidateCache)
LU_ENUM(TAttributeDelete, adLeaveGhost, adRemoveAndDescendents, adRemoveUnusedAttributeAndDescendents)
LU_ENUM(AttributeCategory, catBasic, catFilter, catAction, catMetric, catUnknown)

// A table of the application's data set: a named container of table items, identified by its UID,
// that initializes lazily before any of its items computes.
class TTable : public TMixinUID {
 public:
  // Low half DataCount, high half 1, from the last initialization.
  luhash_t FOutputHash;
  bool FInitialized = false;
  // The items the table read while it initialized.
  std::set<TUID> FDependencies;
  std::vector<std::unique_ptr<TTableItem>> FAttributeArray;
  std::string FName;
  bool FMayBeGlobal = false;
  // The owning data set; null while the table is outside one.
  TMultiDataSet* MultiDataSet = nullptr;

  TTable();
  virtual ~TTable();

  const std::string& Name() const { return FName; }
  virtual int32_t DataCount() const;
  virtual bool IsGlobal() const;

  bool Initialized() const { return FInitialized; }
  void Initialize();
  // De-initializes every item of the table ("deinit all in this table").
  void DeInitialize(TDeinitOption option, const std::string& reason);
  // Asserts that the table is initialized.
  virtual luhash_t CalcOutputHash() const;
  // Whether the table read the item while it initialized.
  virtual bool HasDependency(const TTableItem* item) const;

  // The item of the data set with that UID when it is in this table (any table for the broken
  // reference); none without a data set.
  TTableItem* GetAttributeByUIDNoCreate(const TUID& uid) const;
  // -1 for an item that is not in the table, and for none.
  int32_t IndexOfAttribute(const TTableItem* item) const;
  // Takes the item in; an item without UID gets a new one. The data set's tracker hears that the
  // UID became available, also when adding fails.
  TTableItem* AddAttribute(std::unique_ptr<TTableItem> item, bool addJoinAttributes, bool makeUniqueName);
  // Gives the item the name, followed by 2, 3, ... while another item of the table has it
  // (letters compared without case).
  void MakeUniqueAttributeName(TTableItem* item, const std::string& name);
  // Takes the item out, de-initialized ("Remove attribute"), and hands it to the caller.
  std::unique_ptr<TTableItem> RemoveAttribute(TTableItem* a, TAttributeDelete mode, AttributeCategory ghostCategory);
};

}  // namespace DudizezAzevoz

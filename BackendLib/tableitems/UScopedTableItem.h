#pragma once

#include "model/UDependencyCallback.h"

#include <memory>

namespace DudizezAzevoz {

class TTable;
class TTableItem;

// Holds a temporary item of a table for the length of one request: it adds the item to the table
// (not saved with the application), and meanwhile the item may not be de-initialized. At the end,
// when the item was initialized, each of its dependencies is reported to the callback (the outer
// computation depends on what the item read); then the item is removed from its table and destroyed
// together with every item that came to depend on it, dependants first.
class ScopedTableItem {
 public:
  ScopedTableItem(TTable& table, std::unique_ptr<TTableItem> item,
                  const TDependencyCallback& callback = NoDependencyTracking);
  ScopedTableItem(const ScopedTableItem&) = delete;
  ScopedTableItem& operator=(const ScopedTableItem&) = delete;
  // An item of the removal order that is gone or saved in the application is a broken invariant;
  // it is raised unless an exception that came after the construction is on its way, and logged
  // then.
  ~ScopedTableItem() noexcept(false);

  TTableItem* get() const { return FItem; }
  TTableItem* operator->() const { return FItem; }

 private:
  void ReportDependencies() const;
  void RemoveItems();

  TTableItem* FItem;
  TDependencyCallback FCallback;
  int FUncaught;  // std::uncaught_exceptions() at construction
};

}  // namespace DudizezAzevoz

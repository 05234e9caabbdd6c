#pragma once

namespace DudizezAzevoz {

class TTableItem;

// Holds a temporary item of a table for the length of one request. Meanwhile the item may not be
// de-initialized; at the end it is removed from its table and destroyed together with every item
// that came to depend on it, dependants first.
class ScopedTableItem {
 public:
  explicit ScopedTableItem(TTableItem* item);
  ScopedTableItem(const ScopedTableItem&) = delete;
  ScopedTableItem& operator=(const ScopedTableItem&) = delete;
  // An item of the removal order that is gone or saved in the application is a broken invariant;
  // it is raised unless an exception that came after the construction is on its way, and logged
  // then.
  ~ScopedTableItem() noexcept(false);

  TTableItem* get() const { return FItem; }
  TTableItem* operator->() const { return FItem; }

 private:
  void RemoveItems();

  TTableItem* FItem;
  int FUncaught;  // std::uncaught_exceptions() at construction
};

}  // namespace DudizezAzevoz

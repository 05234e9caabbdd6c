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
  // it is raised only when no other exception is on its way.
  ~ScopedTableItem() noexcept(false);

  TTableItem* get() const { return FItem; }
  TTableItem* operator->() const { return FItem; }

 private:
  void RemoveItems();

  TTableItem* FItem;
};

}  // namespace DudizezAzevoz

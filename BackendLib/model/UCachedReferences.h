#pragma once

// Cached pointers from table items to other items, each filed under the UID of the item it designates, so
// that the removal of an item resets the pointers to it without asking every item of the data set.

#include "uid/UUID.h"

#include <cstddef>
#include <unordered_map>

namespace DudizezAzevoz {

class TCachedReferenceRegistry;

// The part of a cached pointer that its registry sees: the pointer, the UID it is filed under and its
// neighbours under that UID. Neither the pointer nor its registry outlives the other in the registry: a
// pointer leaves its registry when it is reset or destroyed, and a registry resets the pointers it still
// holds when it goes.
class TCachedReferenceLink {
 public:
  TCachedReferenceLink(const TCachedReferenceLink&) = delete;
  TCachedReferenceLink& operator=(const TCachedReferenceLink&) = delete;

  // Null, out of its registry.
  void Reset();
  // The UID the pointer is filed under; empty for a null pointer.
  const TUID& UID() const { return FUID; }
  const TCachedReferenceRegistry* Registry() const { return FRegistry; }
  // A non-null pointer moves into the registry under its UID (from the one that held it, if any).
  void FileIn(TCachedReferenceRegistry* registry);

 protected:
  TCachedReferenceLink() = default;
  ~TCachedReferenceLink() { Reset(); }
  // A null item resets; without a registry the pointer is kept unfiled, and nothing resets it.
  void Assign(void* item, const TUID& uid, TCachedReferenceRegistry* registry);
  void* Item() const { return FItem; }

 private:
  friend class TCachedReferenceRegistry;
  void Unlink();
  // Called by the registry, which has taken the pointer off its list already.
  void Drop();

  void* FItem = nullptr;
  TUID FUID;
  TCachedReferenceRegistry* FRegistry = nullptr;
  TCachedReferenceLink* FPrevious = nullptr;
  TCachedReferenceLink* FNext = nullptr;
};

// A cached pointer to an item of type T, read as a plain pointer.
template <class T>
class TCachedItemPointer : public TCachedReferenceLink {
 public:
  TCachedItemPointer() = default;

  T* get() const { return static_cast<T*>(Item()); }
  operator T*() const { return get(); }
  T* operator->() const { return get(); }
  TCachedItemPointer& operator=(std::nullptr_t) {
    Reset();
    return *this;
  }
  // Filed under the item's UID.
  void Set(T* item, TCachedReferenceRegistry* registry) {
    Assign(item, item != nullptr ? item->UID() : TUID(), registry);
  }
  // Filed under the UID the owner keeps beside the pointer.
  void Set(T* item, const TUID& uid, TCachedReferenceRegistry* registry) { Assign(item, uid, registry); }
};

// The cached pointers of a data set's items by the UID of the item each designates.
class TCachedReferenceRegistry {
 public:
  TCachedReferenceRegistry() = default;
  TCachedReferenceRegistry(const TCachedReferenceRegistry&) = delete;
  TCachedReferenceRegistry& operator=(const TCachedReferenceRegistry&) = delete;
  // Resets every pointer it still holds, so that none refers to it afterwards.
  ~TCachedReferenceRegistry();

  // Resets the pointers filed under the UID.
  void Reset(const TUID& uid);
  // The pointers filed under the UID.
  size_t Count(const TUID& uid) const;
  // The UIDs that pointers are filed under.
  size_t UIDCount() const { return FFirst.size(); }

 private:
  friend class TCachedReferenceLink;
  // The last pointer filed under each UID, the head of its list.
  std::unordered_map<TUID, TCachedReferenceLink*> FFirst;
};

}  // namespace DudizezAzevoz

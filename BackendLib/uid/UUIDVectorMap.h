#pragma once

#include "UAssert.h"
#include "lu/container_iterator.h"
#include "uid/UUID.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <unordered_map>
#include <vector>

namespace DudizezAzevoz {

// Owns objects that carry a TUID (through UID()) in insertion order and finds them by identifier. Hits
// cost one hash lookup; misses scan the items to catch an index that disagrees with them.
template <class T>
class UUIDVectorMap {
 public:
  using items_type = std::vector<std::unique_ptr<T>>;

  // Refuses an empty identifier and one that is already present (assertion).
  T* Add(std::unique_ptr<T> o) { return Insert(items.size(), std::move(o)); }

  // The same check as Add; the object goes to index pos (at most size()) and later objects move one place back.
  T* Insert(std::size_t pos, std::unique_ptr<T> o) {
    LU_ASSERT(o != nullptr);
    LU_ASSERT_MSG(pos <= items.size(), "Insert position past the end");
    LU_ASSERT_AT(!o->UID().empty() && !uidmap.contains(o->UID()), 70, "");
    T* raw = o.get();
    uidmap.emplace(raw->UID(), raw);
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(pos), std::move(o));
    return raw;
  }

  // The object with that identifier or none. An index entry that disagrees with the items (a stale entry,
  // or an item the index lost) is reported.
  T* Find(const TUID& uid) const {
    const auto it = uidmap.find(uid);
    T* result1 = it == uidmap.end() ? nullptr : it->second;
    if (result1 && result1->UID() == uid) return result1;
    T* result2 = nullptr;
    for (const auto& item : items)
      if (item->UID() == uid) result2 = item.get();
    LU_ASSERT_AT(result1 == result2, 170, "");
    return result2;
  }

  // The indexed object or none; on a miss no item may carry the identifier.
  T* FindChecked(const TUID& TreeNodeUID) const {
    const auto it = uidmap.find(TreeNodeUID);
    if (it != uidmap.end()) return it->second;
    using iterator = lu::container_iterator<const items_type>;
    for (auto i = iterator::begin(items); i != iterator::end(items); ++i) {
      const auto& item = *i;
      LU_ASSERT_AT(item->UID() != TreeNodeUID, 56,
                   "Node could not be found using mapping, but it was found using loop.");
    }
    return nullptr;
  }

  // Destroys every item with that identifier; the others keep their order. An absent identifier changes nothing.
  // The identifier is a copy: callers often hand in an item's own, which the erase destroys.
  void Remove(TUID uid) {
    uidmap.erase(uid);
    std::erase_if(items, [&](const std::unique_ptr<T>& item) { return item->UID() == uid; });
  }

  // Takes the object with that identifier out and hands it over; the others keep their order. None for
  // an absent identifier.
  std::unique_ptr<T> Extract(const TUID& uid) {
    const auto it =
        std::find_if(items.begin(), items.end(), [&](const std::unique_ptr<T>& item) { return item->UID() == uid; });
    if (it == items.end()) return nullptr;
    uidmap.erase(uid);
    std::unique_ptr<T> taken = std::move(*it);
    items.erase(it);
    return taken;
  }

  // Re-keys the index after an object's identifier changed from OldId to NewId. The new identifier must not
  // index another object, or that object would drop out of the index.
  void ChangeUID(const TUID& OldId, const TUID& NewId) {
    LU_ASSERT_AT(uidmap.count(OldId), 132, "");
    if (OldId == NewId) return;
    LU_ASSERT_MSG(!uidmap.count(NewId), "The new identifier is already in use.");
    T* o = uidmap.at(OldId);
    uidmap.erase(OldId);
    uidmap.emplace(NewId, o);
  }

  // Puts the object at index from directly before the one that is at index before now (at the end for
  // size()); the others keep their order. Both indexes must be valid.
  void MoveBefore(std::size_t from, std::size_t before) {
    LU_ASSERT(from < items.size() && before <= items.size());
    const auto first = items.begin();
    const auto i = static_cast<std::ptrdiff_t>(from);
    const auto n = static_cast<std::ptrdiff_t>(before);
    if (i < n) {
      std::rotate(first + i, first + i + 1, first + n);
    } else {
      std::rotate(first + n, first + i, first + i + 1);
    }
  }

  // Destroys every object.
  void Clear() {
    uidmap.clear();
    items.clear();
  }

  std::size_t size() const { return items.size(); }
  bool empty() const { return items.empty(); }
  T* operator[](std::size_t i) const { return items[i].get(); }
  typename items_type::const_iterator begin() const { return items.begin(); }
  typename items_type::const_iterator end() const { return items.end(); }

 private:
  items_type items;
  std::unordered_map<TUID, T*> uidmap;
};

}  // namespace DudizezAzevoz

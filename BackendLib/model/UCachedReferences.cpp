/*
 * Keeps the cached pointers to an item in a doubly linked list under its UID, so that one pointer
 * leaves without a search of its list and the removal of an item visits just the pointers to it.
 * Assign sets a pointer and files it through FileIn, and Unlink takes it off its list. Drop merely
 * clears the fields, for the two registry loops that discard whole lists. An emptied list leaves
 * the map, so UIDCount counts no stale UIDs.
 */
#include "model/UCachedReferences.h"

#include "UAssert.h"

namespace DudizezAzevoz {

void TCachedReferenceLink::Unlink() {
  if (FRegistry == nullptr) return;
  if (FPrevious != nullptr) {
    FPrevious->FNext = FNext;
  } else {
    const auto head = FRegistry->FFirst.find(FUID);
    LU_ASSERT_MSG(head != FRegistry->FFirst.end() && head->second == this, "a filed pointer heads its list");
    if (FNext != nullptr) {
      head->second = FNext;
    } else {
      FRegistry->FFirst.erase(head);
    }
  }
  if (FNext != nullptr) FNext->FPrevious = FPrevious;
  FRegistry = nullptr;
  FPrevious = nullptr;
  FNext = nullptr;
}

void TCachedReferenceLink::Drop() {
  FRegistry = nullptr;
  FPrevious = nullptr;
  FNext = nullptr;
  FItem = nullptr;
  FUID = TUID();
}

void TCachedReferenceLink::Reset() {
  // Must run before FUID is cleared, because Unlink finds the list head by it.
  Unlink();
  FItem = nullptr;
  FUID = TUID();
}

void TCachedReferenceLink::Assign(void* item, const TUID& uid, TCachedReferenceRegistry* registry) {
  Reset();
  if (item == nullptr) return;
  FItem = item;
  FUID = uid;
  FileIn(registry);
}

void TCachedReferenceLink::FileIn(TCachedReferenceRegistry* registry) {
  if (FItem == nullptr || registry == FRegistry) return;
  Unlink();
  if (registry == nullptr) return;
  // A UID without a list gets a null head here, filled a few lines below.
  TCachedReferenceLink*& head = registry->FFirst[FUID];
  FNext = head;
  if (head != nullptr) head->FPrevious = this;
  head = this;
  FRegistry = registry;
}

TCachedReferenceRegistry::~TCachedReferenceRegistry() {
  for (auto& [uid, head] : FFirst) {
    for (TCachedReferenceLink* link = head; link != nullptr;) {
      // Read first, since Drop clears FNext.
      TCachedReferenceLink* next = link->FNext;
      link->Drop();
      link = next;
    }
  }
}

void TCachedReferenceRegistry::Reset(const TUID& uid) {
  const auto found = FFirst.find(uid);
  if (found == FFirst.end()) return;
  TCachedReferenceLink* link = found->second;
  FFirst.erase(found);
  while (link != nullptr) {
    TCachedReferenceLink* next = link->FNext;
    link->Drop();
    link = next;
  }
}

size_t TCachedReferenceRegistry::Count(const TUID& uid) const {
  const auto found = FFirst.find(uid);
  size_t count = 0;
  if (found != FFirst.end())
    for (const TCachedReferenceLink* link = found->second; link != nullptr; link = link->FNext) ++count;
  return count;
}

}  // namespace DudizezAzevoz

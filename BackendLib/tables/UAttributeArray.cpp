/*
 * Holds a table's attributes in a vector of owning pointers and moves one process-wide counter
 * with each change made through its operations. Whoever keeps the count from its last look can
 * tell from an equal count that no list has changed since.
 */
#include "tables/UAttributeArray.h"

#include "tableitems/UTableItem.h"

#include <atomic>

namespace DudizezAzevoz {

namespace {
// Relaxed: the count only has to move; readers compare it on the thread that serves requests.
std::atomic<uint64_t> GAttributeListGeneration{0};
}  // namespace

void NoteAttributeListChange() { GAttributeListGeneration.fetch_add(1, std::memory_order_relaxed); }

uint64_t AttributeListGeneration() { return GAttributeListGeneration.load(std::memory_order_relaxed); }

TAttributeArray::TAttributeArray(TAttributeArray&& other) noexcept : FItems(std::move(other.FItems)) {
  other.FItems.clear();
  NoteAttributeListChange();
}

TAttributeArray& TAttributeArray::operator=(TAttributeArray&& other) noexcept {
  FItems = std::move(other.FItems);
  // Move assignment leaves the source vector valid but with unspecified contents, so the clear is
  // what makes it empty.
  other.FItems.clear();
  NoteAttributeListChange();
  return *this;
}

TAttributeArray::~TAttributeArray() = default;

void TAttributeArray::push_back(value_type item) {
  FItems.push_back(std::move(item));
  NoteAttributeListChange();
}

TAttributeArray::value_type TAttributeArray::Extract(size_t index) {
  value_type taken = std::move(FItems[index]);
  // The slot holds null after the move. Erasing it shifts later items down by one: Extract(1) on
  // A, B, C leaves A, C.
  FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(index));
  NoteAttributeListChange();
  return taken;
}

TAttributeArray::value_type TAttributeArray::Replace(size_t index, value_type item) {
  value_type replaced = std::move(FItems[index]);
  FItems[index] = std::move(item);
  NoteAttributeListChange();
  return replaced;
}

void TAttributeArray::clear() {
  FItems.clear();
  NoteAttributeListChange();
}

}  // namespace DudizezAzevoz

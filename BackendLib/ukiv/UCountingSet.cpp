/*
 * Grows the stamps and restarts the numbering at 1, so stamp 0 matches no running pass.
 */
#include "ukiv/UCountingSet.h"

#include <algorithm>

namespace DudizezAzevoz {

void TCountingSet::Resize(uint32_t n) {
  if (Stamps.size() >= n) return;
  Stamps.resize(n, 0);
  Clear();
}

void TCountingSet::RestartGenerations() {
  std::fill(Stamps.begin(), Stamps.end(), 0u);
  Generation = 1;
}

}  // namespace DudizezAzevoz

#pragma once

#include <cstdint>
#include <vector>

namespace DudizezAzevoz {

// Distinct value indexes counted in passes: a slot is marked in the current pass when its stamp equals
// the generation, so a new pass costs one increment instead of clearing the stamps. Value index v lies
// in slot v + 4, so that the special indexes -4 to -1 have slots of their own.
class TCountingSet {
 public:
  int32_t Count = 0;
  uint32_t Generation = 0;
  std::vector<uint32_t> Stamps;

  // Makes room for n slots. A set that has them already keeps its pass; a grown one starts a new pass.
  void Resize(uint32_t n);
  // Ends the pass: no slot is marked afterwards.
  void Clear() {
    Count = 0;
    if (++Generation == 0) RestartGenerations();
  }
  // Marks the slot; true when it was not marked in this pass. The slot must be below Stamps.size().
  bool Add(uint32_t slot) {
    uint32_t& stamp = Stamps[slot];
    if (stamp == Generation) return false;
    stamp = Generation;
    ++Count;
    return true;
  }

 private:
  // After the generation wrapped round: old stamps could equal a new generation.
  void RestartGenerations();
};

}  // namespace DudizezAzevoz

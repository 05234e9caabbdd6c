#pragma once

#include "URect.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace DudizezAzevoz {

// One axis of a scale: the axis rectangle, where value 0 lies (KeyA, pixels) and the pixels per value (KeyB)
// of the children of the parent node that first showed it, and how many parents share it.
struct TOverlayIndexValue {
  TSingleRect Box;
  double KeyA = 0;
  double KeyB = 0;
  // Of the merged parents: how many have their rectangle's centre right of, or below, the box's centre.
  int32_t RightCount = 0;
  int32_t BelowCount = 0;
  int32_t Count = 0;
  int32_t NodeIndex = -1;
  int32_t LevelIndex = 0;
};

// The axis placements of a scale, in the order they were first added.
class TOverlayIndex {
 public:
  // Merges into the first entry whose offset lies within 0.1 and whose scale agrees within 1 %: the
  // axes coincide, so one axis is drawn over the joined rectangles. Otherwise a new entry.
  void AddPlacement(const TSingleRect& rect, double offset, double scale, const TSingleRect& nodeRect,
                    int32_t nodeIndex, int32_t depth);
  void Clear() { FValues.clear(); }
  std::size_t size() const { return FValues.size(); }
  bool empty() const { return FValues.empty(); }
  const TOverlayIndexValue& operator[](std::size_t index) const { return FValues[index]; }
  std::vector<TOverlayIndexValue>::const_iterator begin() const { return FValues.begin(); }
  std::vector<TOverlayIndexValue>::const_iterator end() const { return FValues.end(); }

 private:
  std::vector<TOverlayIndexValue> FValues;
};

}  // namespace DudizezAzevoz

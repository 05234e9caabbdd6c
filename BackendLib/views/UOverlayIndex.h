#pragma once

#include "URect.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace DudizezAzevoz {

class TLoadSave;
class TStream;

// One axis placement of a scale: the rectangle it covers, where value 0 lies (KeyA, pixels) and the pixels
// per value (KeyB) of the node that first showed it, and how many labels were merged into it.
struct TOverlayIndexValue {
  TSingleRect Box;
  double KeyA = 0;
  double KeyB = 0;
  // Of the merged labels: how many have their node's centre right of, or below, the label's centre.
  int32_t RightCount = 0;
  int32_t BelowCount = 0;
  int32_t Count = 0;
  // The node and level of the entry's first label.
  int32_t NodeIndex = -1;
  int32_t LevelIndex = 0;

  bool operator==(const TOverlayIndexValue&) const = default;
};

// The label rectangles of a scale in an r-tree by rectangle, so that finding the entries a new label may
// merge with is an intersection query and not a scan of every label placed so far.
class TOverlayIndex {
 public:
  TOverlayIndex();
  TOverlayIndex(const TOverlayIndex&) = delete;
  TOverlayIndex& operator=(const TOverlayIndex&) = delete;
  ~TOverlayIndex();

  // Merges the label rectangle into the first entry it touches (closed intervals) whose keys agree: KeyA
  // within 0.1 and KeyB within 1 % of |keyB| (1e-12 for keyB 0). The entry's box grows to cover it and its
  // counters take the label and the side its node's centre lies on. Otherwise the label becomes an entry.
  void QueryNear(const TSingleRect& labelRect, double keyA, double keyB, const TSingleRect& nodeRect,
                 int32_t nodeIndex, int32_t levelIndex);

  // The count, then every entry in the tree's traversal order. Loading replaces the entries only once the
  // whole list was read; a negative count or a short stream fails with "Stream Read Error".
  void tofromStream(const TLoadSave& ToFrom, TStream& stream);

  void Clear();
  std::size_t size() const;
  bool empty() const { return size() == 0; }
  // The entries in the tree's traversal order, which is not the order they were added in.
  std::vector<TOverlayIndexValue> Entries() const;

 private:
  struct TTree;
  std::unique_ptr<TTree> FTree;
};

}  // namespace DudizezAzevoz

#pragma once

#include "controls/URecordStates.h"
#include "storage/arrays/UMemoryMappedFile.h"
#include "storage/arrays/UValueIndex.h"
#include "tableitems/UOutputBase.h"
#include "tableitems/UTableItemDummy.h"
#include "tableitems/UWithOutput.h"
#include "uid/UUIDAndName.h"
#include "views/UTreeLevelArrays.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace DudizezAzevoz {

class TTableItemControl;
struct TDependencyCallback;

// The base of the companions that tell which value indexes of its filter attribute a control
// selects, one class per kind; each derives its answer from the control's end-user state. It is
// based on its control by UID. The item always holds an output, also when cleared, so a reader never
// meets one without.
class TTableItemSelectedValueIndexes
    : public TWithOutput<
          TTableItemSelectedValueIndexes,
          TWithBasedOnTableItem<TTableItemSelectedValueIndexes, TTableItemDummy, TTableItemControl, TControlRef>> {
 public:
  // The output of every kind answers for one value index, and narrows a record mask to that.
  class TOutput : public TOutputBase {
   public:
    virtual bool IsSelected(TValueIndex valueIndex) const = 0;
    // Clears the mask element of every record of the control's table whose value index is not
    // selected; selected records keep theirs. The mask is copied once, before its first change, so a
    // mapped or shared buffer stays as it was; a mask that keeps every element is not copied. The
    // control must have a filter attribute (assertion), whose UID goes to deps.
    virtual void ApplyToRecordMask(TMemoryMappedFileArray<bool_t>& mask, TTableItemControl& control,
                                   const TDependencyCallback& deps) const;
    // Whether the selection is the one run of value indexes first up to (not including) end, plus
    // every negative value index when negativeSelected; then a record's state needs no table over
    // the values. False for a selection of any other shape (the default).
    virtual bool SelectedValueRange(TValueIndex& first, TValueIndex& end, bool& negativeSelected) const;
  };

  explicit TTableItemSelectedValueIndexes(TTable* table = nullptr);
  // An item of the table with empty settings, based on the control; not added to the table yet.
  TTableItemSelectedValueIndexes(TTable* table, const TTableItemControl& control);

  // The control the item is based on: the cached one while it still has the based-on UID, else the
  // data set's item of that UID, cached. The UID goes to cb either way; a missing item or one that
  // is no control throws lu::exception "based-on table item not found or of wrong type".
  TTableItemControl* Control(const TDependencyCallback& cb) { return BasedOnTableItem(cb); }
  // Initializes the item when needed and asks its output.
  virtual bool IsValueIndexSelected(TValueIndex valueIndex);
  // As every item's, then a new empty output at once.
  void ClearOutput() override;
};

// IsSelected of every value index from -4 below valueCount, at element valueIndex + 4: per-record
// passes look a record's value up instead of asking per record.
std::vector<bool_t> SelectedValueTable(const TTableItemSelectedValueIndexes::TOutput& output, int32_t valueCount);

// The pass of ApplyToRecordMask over plain arrays: mask[r] becomes 0 where the value index of record r
// is not selected (selected[valueIndexes[r] + 4] is 0). Takes WritableData once, and only when an
// element changes.
void NarrowRecordMask(TMemoryMappedFileArray<bool_t>& mask, const TMemoryMappedFileArray<int32_t>& valueIndexes,
                      const std::vector<bool_t>& selected);

// mask[r] becomes 0 for every record where keeps(r) answers 0 (it answers 0 or 1), and stays where it
// answers 1. Up to the first element that changes the mask is only read, so a mask that keeps every
// element is never written; a room of its own is then written in place, and a mapped or shared mask
// is copied once, in the pass that narrows it, into a room of its own (UnfilledArray).
template <typename TKeeps>
void NarrowMaskBy(TMemoryMappedFileArray<bool_t>& mask, TKeeps&& keeps) {
  const uint64_t n = mask.size();
  const bool_t* current = mask.data();
  uint64_t r = 0;
  while (r < n && (current[r] == 0 || keeps(r) != 0)) ++r;
  if (r == n) return;
  // Without a branch on the answer: the records' values may be in no order. 0 - 1 keeps every bit.
  const auto kept = [&](const bool_t* marks, uint64_t record) {
    return static_cast<bool_t>(marks[record] & static_cast<bool_t>(0u - keeps(record)));
  };
  bool_t* out = UnsharedUnfilledRoom(mask);
  if (out == nullptr && !mask.IsFileMapped()) out = mask.WritableData();
  if (out != nullptr) {
    for (; r < n; ++r) out[r] = kept(out, r);
    return;
  }
  TMemoryMappedFileArray<bool_t> copy = UnfilledArray(n, out);
  std::copy_n(current, r, out);
  for (; r < n; ++r) out[r] = kept(current, r);
  mask = std::move(copy);
}

}  // namespace DudizezAzevoz

#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class TTableItem;

// The marks of the records that the filters hide, as raw arrays, for passes over many records: the
// same test as IsRecordVisible without a call or a vector per record. Valid while no mark is set.
class TVisibilityScan {
 public:
  // Without marks: every record is visible.
  TVisibilityScan() = default;
  TVisibilityScan(const std::vector<uint16_t>& root, const std::vector<uint16_t>& filter,
                  const std::vector<uint8_t>& showComplete)
      : TVisibilityScan(std::span<const uint16_t>(root), std::span<const uint16_t>(filter),
                        std::span<const uint8_t>(showComplete)) {}
  TVisibilityScan(std::span<const uint16_t> root, std::span<const uint16_t> filter, std::span<const uint8_t> showComplete)
      : FRoot(root.data()),
        FFilter(filter.data()),
        FShowComplete(showComplete.data()),
        FRootCount(root.size()),
        FFilterCount(filter.size()),
        FShowCompleteCount(showComplete.size()) {}

  // Every record from this one on carries no mark, so it is visible.
  size_t MarkedRecords() const { return std::max(FRootCount, FFilterCount); }
  // For a record that is not negative.
  bool IsVisible(size_t record) const {
    if (record < FRootCount && FRoot[record] != 0) return false;
    if (record >= FFilterCount || FFilter[record] == 0) return true;
    return record < FShowCompleteCount && FShowComplete[record] != 0;
  }
  // The filter marks when they alone tell visibility, without root marks or show-complete flags: a
  // record is hidden exactly when its mark is non-zero, and every record past them is visible.
  // Empty otherwise.
  std::span<const uint16_t> SoleFilterMarks() const {
    if (FRootCount != 0 || FShowCompleteCount != 0) return {};
    return {FFilter, FFilterCount};
  }
  // hidden[r] for every record r of the span: 0 for a visible record, else 1. With filter marks
  // alone one pass over them without a branch per record.
  void WriteHidden(std::span<int16_t> hidden) const;
  // Calls body(r) for every visible record r in 0..records-1, in ascending order: the records beyond
  // the marks without a test.
  template <typename Body>
  void ForEachVisible(int32_t records, Body&& body) const {
    ForEachVisibleIn(0, records, body);
  }
  // The same for the records first..end-1. With filter marks alone, a block of hidden records is
  // passed over with one test, so that a pass over a narrow filter costs little per hidden record.
  template <typename Body>
  void ForEachVisibleIn(int32_t first, int32_t end, Body&& body) const {
    size_t r = static_cast<size_t>(std::max(first, 0));
    const auto count = static_cast<size_t>(std::max(end, 0));
    const size_t marked = std::min(count, MarkedRecords());
    if (FRootCount == 0 && FShowCompleteCount == 0) {
      constexpr size_t Block = 16;
      for (; r + Block <= marked; r += Block) {
        const uint16_t* marks = FFilter + r;
        if (!HasZeroMark(marks)) continue;
        for (size_t k = 0; k < Block; ++k)
          if (marks[k] == 0) body(static_cast<int32_t>(r + k));
      }
    }
    for (; r < marked; ++r)
      if (IsVisible(r)) body(static_cast<int32_t>(r));
#pragma GCC unroll 4
    for (; r < count; ++r) body(static_cast<int32_t>(r));
  }

 private:
  // Whether one of 16 marks is 0, four marks to a word: a lane that is 0 borrows into its top bit.
  static bool HasZeroMark(const uint16_t* marks) {
    constexpr uint64_t Ones = 0x0001000100010001u;
    constexpr uint64_t Tops = 0x8000800080008000u;
    uint64_t zeros = 0;
    for (size_t w = 0; w < 4; ++w) {
      uint64_t word;
      std::memcpy(&word, marks + 4 * w, sizeof word);
      zeros |= (word - Ones) & ~word & Tops;
    }
    return zeros != 0;
  }

  const uint16_t* FRoot = nullptr;
  const uint16_t* FFilter = nullptr;
  const uint8_t* FShowComplete = nullptr;
  size_t FRootCount = 0;
  size_t FFilterCount = 0;
  size_t FShowCompleteCount = 0;
};

// The records of a table that the filters and selections leave visible, as a tree and the
// aggregations read them: handed out by the item that computes them, so that the engines need not
// know its class. A scan is fetched once per pass over the records.
class IRecordVisibility {
 public:
  // The item that holds the marks: it is initialized before a read and is a dependency of the reader.
  virtual TTableItem& VisibilityItem() = 0;
  virtual TVisibilityScan VisibilityScan() const = 0;
  // New whenever a mark is set or the item computes: readers that keep results over the visible
  // records compare it to tell that those changed.
  virtual uint64_t MarksGeneration() const = 0;
  // With errors no record is visible to a tree; the texts are kept sorted.
  virtual const std::set<std::string>& ErrorMessages() const = 0;
  bool HasErrors() const { return !ErrorMessages().empty(); }

 protected:
  ~IRecordVisibility() = default;
};

}  // namespace DudizezAzevoz

#pragma once

#include "model/UDashboardItemSettings.h"
#include "model/UDependencyCallback.h"
#include "model/UExpressionString.h"
#include "tableitems/UTableItemDummy.h"
#include "uid/UUIDAndName.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace DudizezAzevoz {

// The marks of a TTableItemPropagatedSelectedRecords as raw arrays, for passes over many records: the
// same test as IsRecordVisible without a call or a vector per record. Valid while no mark is set.
class TVisibilityScan {
 public:
  TVisibilityScan(const std::vector<uint16_t>& root, const std::vector<uint16_t>& filter,
                  const std::vector<uint8_t>& showComplete)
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
    const auto count = static_cast<size_t>(std::max(records, 0));
    const size_t marked = std::min(count, MarkedRecords());
    for (size_t r = 0; r < marked; ++r)
      if (IsVisible(r)) body(static_cast<int32_t>(r));
#pragma GCC unroll 4
    for (size_t r = marked; r < count; ++r) body(static_cast<int32_t>(r));
  }

 private:
  const uint16_t* FRoot;
  const uint16_t* FFilter;
  const uint8_t* FShowComplete;
  size_t FRootCount;
  size_t FFilterCount;
  size_t FShowCompleteCount;
};

// The records of a table that the dashboard's filters and selections leave visible, propagated over
// joins. Until the filters compute them, the marks are set from outside; a record without
// marks is visible. Whoever holds no item at all treats every record as visible.
class TTableItemPropagatedSelectedRecords : public TTableItemDummy {
 public:
  // What the item is asked for; equal requests share one cached item.
  TFilterBySelectionFilters FIsFilteredBySelectionFilters = fsfFilteredBySelectionFilters;
  bool FEmptyTree = false;
  // A set: ordered by UID, each once; names stay empty.
  std::vector<TControlRef> FControls;
  TPeriodFilterPrevious FPeriodPreviousType = pfpNone;
  TExpressionString FNumPeriodPrevious;
  TExpressionString FRootFilter;
  TTableItemRef FAlwaysShowComplete;

  explicit TTableItemPropagatedSelectedRecords(TTable* table = nullptr);

  // The table's item for these controls and the dashboard item's settings, new or the equal one it
  // holds already, initialized.
  static TTableItemPropagatedSelectedRecords* Create(TTable& table, TFilterBySelectionFilters byNotSelectionFilters,
                                                     const std::vector<TTableItem*>& controls,
                                                     const TDashboardItemSettings& settings,
                                                     const TDependencyCallback& callback);

  void tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) override;

  // No root filter excludes the record, and either no filter excludes it or it is shown complete. A
  // negative record is not visible.
  bool IsRecordVisible(int32_t record) const {
    return record >= 0 && VisibilityScan().IsVisible(static_cast<size_t>(record));
  }

  TVisibilityScan VisibilityScan() const { return {FRootExclusions, FFilterExclusions, FShowComplete}; }

  // The number of root filters and of other filters that exclude the record; a negative record is
  // ignored.
  void SetRootExclusion(int32_t record, uint16_t filters);
  void SetFilterExclusion(int32_t record, uint16_t filters);
  // The filter exclusion of every record r below count set to filtersOf(r), as SetFilterExclusion
  // for each would, in one pass: a filter that marks the whole table pays no call per record.
  template <typename FiltersOf>
  void SetFilterExclusions(int32_t count, FiltersOf&& filtersOf) {
    if (count <= 0) return;
    FMarksGeneration = NewMarksGeneration();
    const auto records = static_cast<size_t>(count);
    if (records > FFilterExclusions.size()) FFilterExclusions.resize(records, uint16_t{0});
    uint16_t* marks = FFilterExclusions.data();
    for (size_t r = 0; r < records; ++r) marks[r] = static_cast<uint16_t>(filtersOf(static_cast<int32_t>(r)));
  }
  // The flags exist only once one was set.
  void SetShowComplete(int32_t record, bool complete);

  // New whenever a mark is set or the item computes, and never the same for two items of the process:
  // readers that keep results over the visible records compare it to tell that those changed.
  uint64_t MarksGeneration() const { return FMarksGeneration; }

  // With errors no record is visible to a tree; the texts are kept sorted.
  bool HasErrors() const { return !FErrorMessages.empty(); }
  const std::set<std::string>& ErrorMessages() const { return FErrorMessages; }
  void AddErrorMessage(std::string message) { FErrorMessages.insert(std::move(message)); }

 protected:
  // The marks are kept as they were set.
  void InitializeImpl() override;

 private:
  std::vector<uint16_t> FRootExclusions;
  std::vector<uint16_t> FFilterExclusions;
  std::vector<uint8_t> FShowComplete;
  std::set<std::string> FErrorMessages;
  uint64_t FMarksGeneration = NewMarksGeneration();

  static uint64_t NewMarksGeneration();
};

}  // namespace DudizezAzevoz

#pragma once

#include "model/UDashboardItemSettings.h"
#include "model/UDependencyCallback.h"
#include "model/UExpressionString.h"
#include "model/URecordVisibility.h"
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

// The records of a table that the dashboard's filters and selections leave visible, propagated over
// joins. Until the filters compute them, the marks are set from outside; a record without
// marks is visible. Whoever holds no item at all treats every record as visible.
class TTableItemPropagatedSelectedRecords : public TTableItemDummy, public IRecordVisibility {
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

  TVisibilityScan VisibilityScan() const final { return {FRootExclusions, FFilterExclusions, FShowComplete}; }
  TTableItem& VisibilityItem() final { return *this; }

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
  uint64_t MarksGeneration() const final { return FMarksGeneration; }

  // With errors no record is visible to a tree; the texts are kept sorted.
  bool HasErrors() const { return !FErrorMessages.empty(); }
  const std::set<std::string>& ErrorMessages() const final { return FErrorMessages; }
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

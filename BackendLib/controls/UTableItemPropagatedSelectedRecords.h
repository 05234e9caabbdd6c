#pragma once

#include "tableitems/UTableItemDummy.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace DudizezAzevoz {

// The records of a table that the dashboard's filters and selections leave visible, propagated over
// joins. Until the filters compute them, the marks are set from outside; a record without
// marks is visible. Whoever holds no item at all treats every record as visible.
class TTableItemPropagatedSelectedRecords : public TTableItemDummy {
 public:
  using TTableItemDummy::TTableItemDummy;

  // No root filter excludes the record, and either no filter excludes it or it is shown complete. A
  // negative record is not visible.
  bool IsRecordVisible(int32_t record) const {
    if (record < 0) return false;
    const auto r = static_cast<size_t>(record);
    if (r < FRootExclusions.size() && FRootExclusions[r] != 0) return false;
    if (r >= FFilterExclusions.size() || FFilterExclusions[r] == 0) return true;
    return r < FShowComplete.size() && FShowComplete[r] != 0;
  }

  // The number of root filters and of other filters that exclude the record; a negative record is
  // ignored.
  void SetRootExclusion(int32_t record, uint16_t filters);
  void SetFilterExclusion(int32_t record, uint16_t filters);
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

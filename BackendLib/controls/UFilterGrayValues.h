#pragma once

#include "controls/UTableItemControl.h"
#include "lu/enums.h"
#include "storage/arrays/UTypedIndexedVector.h"
#include "views/UTreeLevelArrays.h"

#include <memory>

namespace DudizezAzevoz {

class TTableItemGrayValueUidsForFilter;

// How a filter shows the values that the other filters leave without records: all as available,
// grayed, or not at all. A stored filter without the key loads as 3, which behaves as
// uhGrayUnavailable; readers test only for uhShowAll and uhInvisibleUnavailable.
LU_ENUM(TUnavailableHidden, uhShowAll, uhGrayUnavailable, uhInvisibleUnavailable)

// Per value index (the four special value indexes first), whether the value occurs in a record that
// passes the root filter and every other filter (AfterOtherFilters), and whether it occurs in a record
// that passes the root filter (AfterRootFilter).
struct TUniqueValuesVisible {
  TValueIndexedMemoryMappedFileArray<bool_t> AfterOtherFilters;
  TValueIndexedMemoryMappedFileArray<bool_t> AfterRootFilter;
};

// The part of the value-listing filters that holds the unavailable-values mode and answers which of
// the filter's values the other filters still leave, over every dashboard item the filter acts on.
class TFilterGrayValues : public TControlFilter {
 public:
  using TControlFilter::TControlFilter;

  TUnavailableHidden FUnavailableHidden = uhGrayUnavailable;

  void tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) override;
  // The control's settings, and the mode when the source is a gray-value filter too.
  void Assign(const TTableItem& source, bool copyUID) override;

  // The filter's companion that holds the UIDs of the gray-value items of the dashboard items it acts
  // on; made on first use and cached by the table.
  TTableItemGrayValueUidsForFilter* GetGrayValueUidsItem() const;
  // The visible values ORed over those gray-value items; both items become dependencies of deps.
  const TUniqueValuesVisible& GetUniqueValuesVisible(const TDependencyCallback& deps) const;
};

}  // namespace DudizezAzevoz

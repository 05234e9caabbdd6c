#pragma once

#include "UEnumerations.h"
#include "model/UDashboardItemSettings.h"
#include "storage/arrays/UValueIndex.h"
#include "tableitems/UTableItemDummy.h"
#include "tableitems/UWithOutput.h"
#include "uid/UUIDAndName.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class TViewSettings;

// The range a binned chart level bins, with what it had to leave out.
struct TBinRange {
  double Low = 0;
  double High = 0;
  bool HasValuesBelow = false;
  bool HasValuesAbove = false;
  double MinValue = 0;
  double MaxValue = 0;
  bool RestrictedBySelection = false;
  double RangeLow = 0;
  double RangeHigh = 0;
  bool HighInclusive = true;
};

// What the range is made from: the visible (or selected) range and what narrowed it.
struct TBinRangeInput {
  // The visible data range, or the range a filter control on the attribute selects.
  double Low = 0;
  double High = 0;
  // A control narrows the range; the free flags tell which of its ends stay at the attribute's own.
  bool Restricted = false;
  bool LowerFree = false;
  bool UpperFree = false;
  // Whether a value equal to High belongs to the range while Restricted.
  bool HighInclusive = true;
  TAttributeDataType DataType = adtDouble;
  // The level chooses its binning, or has one other than maAll.
  bool Analyse = false;
  // "Rest" bins are shown and there is filter data.
  bool SearchOutliers = false;
  // The attribute's first and last value.
  double AttributeMin = 0;
  double AttributeMax = 0;
};

// The range to bin. visibleValues gives the numbers of the visible records in ascending value order;
// it is asked only when outliers are searched.
TBinRange ComputeBinRange(const TBinRangeInput& input, const std::function<std::vector<double>()>& visibleValues);

// The range a chart level bins its numeric attribute into, computed once per combination of settings.
class TTableItemBinInfo : public TWithOutput<TTableItemBinInfo, TTableItemDummy> {
 public:
  struct TOutput : TOutputBase {
    double FLow = 0;
    double FHigh = 0;
    bool FHasValuesBelow = false;
    bool FHasValuesAbove = false;
    double FMinValue = 0;
    double FMaxValue = 0;
    bool FRestrictedBySelection = false;
    double FRangeLow = 0;
    double FRangeHigh = 0;
    bool FHighInclusive = true;
    void tofromStream(const TLoadSave& ls, TStream& stream) override;
  };

  bool FIsActiveDashboardItem = true;
  bool FSetMapAttributeTypeAutomatically = true;
  bool FShowRestOnTopXBinning = true;
  TFilterBySelectionFilters FFilterBySelectionFilters = fsfFilteredBySelectionFilters;
  TTableItemRef FFilterData;
  TTableItemRef FGUIAttribute;
  TMapAttributeType FMapAttributeType = maAll;
  TMapAttributeType FPreferredMapAttributeType = maAll;
  std::unique_ptr<TViewSettings> FViewSettings;

  explicit TTableItemBinInfo(TTable* table = nullptr);
  ~TTableItemBinInfo() override;

  static TTableItemBinInfo* Create(TTable& table, const std::string& name, TTmpAttributeUse use,
                                   AttributeAvailability availability, bool isActiveDashboardItem,
                                   bool setMapAttributeTypeAutomatically, bool showRestOnTopXBinning,
                                   TFilterBySelectionFilters filterBySelectionFilters, const TTableItemRef& filterData,
                                   const TTableItemRef& guiAttribute, TMapAttributeType mapAttributeType,
                                   TMapAttributeType preferredMapAttributeType, const TViewSettings& viewSettings);

  void tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) override;

 protected:
  void InitializeImpl() override;
};

}  // namespace DudizezAzevoz

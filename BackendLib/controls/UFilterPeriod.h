#pragma once

#include "attributes/UAttributeBin.h"
#include "controls/UFilterGrayValues.h"
#include "controls/UPeriodArithmetic.h"
#include "controls/UPeriodState.h"
#include "controls/URecordStates.h"
#include "model/ULUColor.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class TEndUserStatePeriod;
class TSelectedValueIndexesPeriod;
class TTable;

// One sub-period of the data as the viewer steps through them and grays them out.
struct TPeriodBinRange {
  TDateTime Begin = 0;
  int32_t Year = 0;
  int32_t Sub = 0;
  bool Available = false;
};

// The run of previous periods that a dashboard item shows.
struct TPeriodRange {
  double Begin = 0;
  double End = 0;
};

// The time axis of an item that shows previous periods: count units of the binning per bin.
struct TPeriodDateBinning {
  TDateBinning Binning = dbDay;
  double Count = 1;
};

// The period filter: the end user limits the records to a year, quarter, month, ISO week or day of a
// date attribute, the last 7 to 365 days or a custom range, and may compare it with a previous
// period. The control holds only the analyst's settings; the end user's selection lives in the
// end-user state companion, its dates and value-index bounds in the selected-value-indexes companion.
class TFilterPeriod : public TFilterGrayValues {
 public:
  explicit TFilterPeriod(TTable* table = nullptr);
  ~TFilterPeriod() override;

  TPeriodGranularities FAvailableGranularities = AllPeriodGranularities;
  bool FShowPeriodColors = false;
  TLUColor FCurrentRangeColor{TUID(), "", DefaultPeriodRangeColor, cmCustom};
  TLUColor FCompareRangeColor{TUID(), "", DefaultPeriodRangeColor, cmCustom};
  bool FCutOffAfterNow = true;
  bool FReadOnly = false;

  // The sub-periods that the last viewer description found in the data; read by the next request.
  std::vector<TPeriodBinRange> BinRanges;

  static constexpr uint32_t DefaultPeriodRangeColor = 0xFF7F7F7F;

  // Settings and persistence.
  void tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) override;
  void AssignProperties(const TTableItem& source) override;
  bool HasDisplaySettings() const override { return false; }
  std::vector<TCachedTableItemReferenceInvalidator> GetCachedTableItemReferences() override;
  void SetCutOffAfterNow(bool value);

  // Selection.
  void SetSelectedValue(const std::string& text) override;
  void SetSelectedValues(const std::vector<std::string>& texts, const TFormatSettings& settings) override;
  bool HasAnySelectedValue(const TDependencyCallback& deps) const override;
  bool IsInactive(const TDependencyCallback& deps) const override;
  void SetSelectionToDefault() override;
  bool AcceptsDataType(TAttributeDataType type) const override;
  TSelectedRange GetSelectedRange(const TDependencyCallback& deps) const override;
  void RevalidateEndUserState() override;
  // The best-fitting selection of the half-open range [begin, end), as a chart selection asks.
  void SetSelectedRange(TDateTime begin, TDateTime end);
  // The custom period from the first moment to the second, as the period selector's custom range sets it.
  void SetCustomPeriod(TDateTime from, TDateTime to);
  // A number outside the comparison kinds changes nothing.
  void SetCompareRange(int32_t value);

  // Companions, made on first use; each call tells deps the companion's UID.
  TTableItem* GetEndUserState(const TDependencyCallback& deps) override;
  TTableItemSelectedValueIndexes* GetSelectedValueIndexes(const TDependencyCallback& deps) const override;
  TEndUserStatePeriod* EndUserState(const TDependencyCallback& deps) const;
  TSelectedValueIndexesPeriod* SelectedValueIndexesPeriod(const TDependencyCallback& deps) const;
  // The selection of the initialized end-user state.
  TPeriodState CurrentState(const TDependencyCallback& deps) const;
  // Stores a selection in the end-user state, normalized against the settings and the data.
  void StoreState(const TPeriodState& state, bool fixGranularity, bool clamp);
  // For the companions: their selection was de-initialised, so readers of the selection compute again.
  void NoteSelectionChanged() { SelectionChanged(); }

  // The filter attribute when it holds dates or date-times; else none. Registered with deps.
  TTableItem* DateAttribute(const TDependencyCallback& deps) const;
  // The inputs of the period rules: now from the application's override date-time item, the date
  // attribute's first and last value, the cut-off; every one registered with deps.
  TPeriodArithmetic Arithmetic(const TDependencyCallback& deps) const;
  // Whether the current selection has a comparison period.
  bool HasComparePeriod(const TDependencyCallback& deps) const;

  // The viewer protocol.
  std::vector<std::string> GetSelectedValueTexts(const TFormatSettings& settings,
                                                 const TDependencyCallback& deps) const override;
  std::vector<std::string> GetSelectedValueDisplayTexts(const TDependencyCallback& deps) override;
  void SetFilterValue(const std::string& value) override;
  TJSONObject WriteJSON(const TDependencyCallback& deps) override;
  // Whether a visible item of the current dashboard compares with this filter.
  bool IsComparePeriodShown(const TDependencyCallback& deps);
  // The range's text as the viewer shows it, "Empty range" when begin lies after end.
  std::string DateRangeText(TDateTime begin, TDateTime end, const TDependencyCallback& deps, bool compact);
  // The neighbouring selection of the same kind: by the bins when the last description found some.
  void StepForward(TPeriodState& state) const;
  void StepBackward(TPeriodState& state) const;

  // Comparison and previous periods for dashboard items.
  TRecordStates CompareRecordFlags(TRecordState bit, const TDependencyCallback& deps);
  TRecordStates PreviousPeriodsRecordFlags(int32_t n, TRecordState bit, const TDependencyCallback& deps);
  TValueIndexedMemoryMappedFileArray<bool_t> PreviousPeriodsValueMask(int32_t n, const TDependencyCallback& deps);
  TPeriodRange PreviousPeriodsRange(int32_t n, const TDependencyCallback& deps);
  TPeriodDateBinning DateBinning(const TDependencyCallback& deps);

 protected:
  void InitializeImpl() override;

 private:
  // Held as its base, whose class the invalidator reads.
  mutable TCachedItemPointer<TTableItemSelectedValueIndexes> FSelectedValueIndexesPeriod;
  mutable TCachedItemPointer<TEndUserStatePeriod> FEndUserStatePeriod;
};

// The binning of a granularity's periods, and the granularity of a binning.
TDateBinning GranularityToDateBinning(int32_t granularity);
int32_t DateBinningToGranularity(TDateBinning binning);

}  // namespace DudizezAzevoz

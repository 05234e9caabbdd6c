// What dashboard items that show a comparison period or previous periods ask of the period filter.

#include "controls/UFilterPeriod.h"

namespace DudizezAzevoz {

TTableItemSelectedValueIndexes* TFilterPeriod::GetSelectedValueIndexes(const TDependencyCallback&) const {
  return nullptr;
}

TSelectedValueIndexesPeriod* TFilterPeriod::SelectedValueIndexesPeriod(const TDependencyCallback&) const {
  return nullptr;
}

TRecordStates TFilterPeriod::CompareRecordFlags(TRecordState, const TDependencyCallback&) { return {}; }

TRecordStates TFilterPeriod::PreviousPeriodsRecordFlags(int32_t, TRecordState, const TDependencyCallback&) {
  return {};
}

TValueIndexedMemoryMappedFileArray<bool_t> TFilterPeriod::PreviousPeriodsValueMask(int32_t,
                                                                                   const TDependencyCallback&) {
  return {};
}

TPeriodRange TFilterPeriod::PreviousPeriodsRange(int32_t, const TDependencyCallback&) { return {}; }

TPeriodDateBinning TFilterPeriod::DateBinning(const TDependencyCallback&) { return {}; }

TDateBinning GranularityToDateBinning(int32_t) { return dbCustom; }

int32_t DateBinningToGranularity(TDateBinning) { return pcgCustom; }

}  // namespace DudizezAzevoz

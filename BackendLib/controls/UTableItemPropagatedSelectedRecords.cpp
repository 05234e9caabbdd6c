#include "controls/UTableItemPropagatedSelectedRecords.h"

#include <atomic>

namespace DudizezAzevoz {

namespace {

template <typename T>
void SetMark(std::vector<T>& marks, int32_t record, T value) {
  if (record < 0) return;
  const auto r = static_cast<size_t>(record);
  if (r >= marks.size()) marks.resize(r + 1, T{0});
  marks[r] = value;
}

}  // namespace

void TTableItemPropagatedSelectedRecords::SetRootExclusion(int32_t record, uint16_t filters) {
  FMarksGeneration = NewMarksGeneration();
  SetMark(FRootExclusions, record, filters);
}

void TTableItemPropagatedSelectedRecords::SetFilterExclusion(int32_t record, uint16_t filters) {
  FMarksGeneration = NewMarksGeneration();
  SetMark(FFilterExclusions, record, filters);
}

void TTableItemPropagatedSelectedRecords::SetShowComplete(int32_t record, bool complete) {
  FMarksGeneration = NewMarksGeneration();
  SetMark(FShowComplete, record, static_cast<uint8_t>(complete ? 1 : 0));
}

void TTableItemPropagatedSelectedRecords::InitializeImpl() {
  FMarksGeneration = NewMarksGeneration();
  SetComputedDisplaySettings(TDisplaySettings());
}

uint64_t TTableItemPropagatedSelectedRecords::NewMarksGeneration() {
  static std::atomic<uint64_t> last{0};
  return ++last;
}

}  // namespace DudizezAzevoz

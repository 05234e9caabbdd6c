/*
 * Converts period granularities to and from their words, and compares and streams a filter's
 * period selection. Both conversions use one table whose positions are the granularity numbers, so
 * a word sent through one and back through the other keeps its number. Equality and streaming
 * cover the same ten fields, so a new field belongs in both.
 */
#include "controls/UPeriodState.h"

#include "storage/document/UStreamLoadSave.h"

namespace DudizezAzevoz {

namespace {

// The order must follow the enum's values. A missing last word would leave a null pointer that
// GranularityFromTextName compares against.
constexpr std::array<const char*, PeriodControlGranularity::Count> GranularityNames{
    "year", "quarter", "month", "week", "day", "last", "custom"};

}  // namespace

const char* GranularityTextName(int32_t granularity) {
  if (granularity < 0 || granularity >= PeriodControlGranularity::Count) return nullptr;
  return GranularityNames[static_cast<size_t>(granularity)];
}

int32_t GranularityFromTextName(std::string_view text) {
  std::string lower(text);
  // Folds ASCII letters only and trims nothing: "MONTH" gives 2, " month" gives -1.
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (int32_t g = 0; g < PeriodControlGranularity::Count; ++g)
    if (lower == GranularityNames[static_cast<size_t>(g)]) return g;
  return -1;
}

bool TPeriodState::operator==(const TPeriodState& other) const {
  return granularity == other.granularity && SelectedYear == other.SelectedYear &&
         SelectedSub == other.SelectedSub && CustomBegin.Val() == other.CustomBegin.Val() &&
         CustomEnd.Val() == other.CustomEnd.Val() && CustomBeginError == other.CustomBeginError &&
         CustomEndError == other.CustomEndError && CompareRange == other.CompareRange &&
         HasTimeOfDay == other.HasTimeOfDay && Message == other.Message;
}

void TPeriodState::tofromStream(const TLoadSave& ToFrom, TStream& stream) {
  granularity = ToFrom.tofromBinaryEnumNumber(stream, granularity, PeriodControlGranularity::Count);
  ToFrom.tofromBinary32(stream, SelectedYear);
  ToFrom.tofromBinary32(stream, SelectedSub);
  // The dates travel through local doubles, and assigning them back is what makes a load take
  // effect.
  double begin = CustomBegin;
  double end = CustomEnd;
  ToFrom.tofromBinary64(stream, begin);
  ToFrom.tofromBinary64(stream, end);
  CustomBegin = begin;
  CustomEnd = end;
  ToFrom.tofromBinaryBool(stream, CustomBeginError);
  ToFrom.tofromBinaryBool(stream, CustomEndError);
  CompareRange = ToFrom.tofromBinaryEnumNumber(stream, CompareRange, TCompareRange::Count);
  ToFrom.tofromBinaryBool(stream, HasTimeOfDay);
  ToFrom.tofromBinaryString(stream, Message);
}

}  // namespace DudizezAzevoz

// What dashboard items that show a comparison period or a run of previous periods ask of the period
// filter: which records pass for them, the range of the run and the binning of the item's time axis.

#include "controls/UFilterPeriod.h"

#include "DateUtils.h"
#include "UAssert.h"
#include "attributes/UAttributeBin.h"
#include "controls/UControlCompanions.h"
#include "controls/USelectedValueIndexesPeriod.h"
#include "lu/exception.h"
#include "model/UDependencyCallback.h"
#include "tables/UTable.h"

#include <cmath>
#include <limits>
#include <vector>

namespace DudizezAzevoz {

namespace {

// The value indexes -4 to -1 are special values. Arrays with one entry per value index are
// therefore shifted by four: index -4 is in slot 0 and the first ordinary value, index 0, in slot
// 4.
constexpr int32_t SpecialCount = 4;

// The record words of the filter's table from one pass flag per value index (from -4): 0 where the
// record's value passes, else the bit.
TRecordStates RecordWords(TTableItem& attribute, const TTable& table, const std::vector<bool_t>& passes,
                          TRecordState bit) {
  const std::vector<TValueIndex> values = attribute.ValueIndexesForTable(table);
  std::vector<TRecordState> words(values.size());
  const auto limit = static_cast<uint32_t>(passes.size());
  for (size_t r = 0; r < values.size(); ++r) {
    // Unsigned arithmetic lets one comparison check both ends: index -4 gives slot 0, while -5
    // wraps to 4294967295, which is beyond the limit. A record with such an index gets the bit.
    const uint32_t slot = static_cast<uint32_t>(values[r]) + static_cast<uint32_t>(SpecialCount);
    words[r] = slot < limit && passes[slot] != 0 ? RecordStatePasses : bit;
  }
  return TRecordStates(std::move(words));
}

// The comparison with the floor rules out a time of day: 1 March 00:00 qualifies, 1 March 12:00
// does not.
bool IsFirstOfMonth(TDateTime day) { return DayOfMonthOfDate(day) == 1 && day == std::floor(day); }

// The number of calendar months from begin's month to end's month, both counted.
int32_t MonthSpan(TDateTime begin, TDateTime end) {
  // November 2023 to February 2024 gives 12 * 1 + 2 - 11 + 1 = 4.
  return 12 * (YearOfDate(end) - YearOfDate(begin)) + MonthOfDate(end) - MonthOfDate(begin) + 1;
}

}  // namespace

// An existing companion is reported to deps here; a new one is reported through the helper, which
// receives deps. The pointer is held as the base class, and the cast down relies on this method
// storing just this type in it.
TSelectedValueIndexesPeriod* TFilterPeriod::SelectedValueIndexesPeriod(const TDependencyCallback& deps) const {
  if (FSelectedValueIndexesPeriod != nullptr) {
    deps(FSelectedValueIndexesPeriod->UID());
    return static_cast<TSelectedValueIndexesPeriod*>(FSelectedValueIndexesPeriod.get());
  }
  TSelectedValueIndexesPeriod* made = GetOrCreateSelectedValueIndexes<TSelectedValueIndexesPeriod>(
      *this, nullptr, "ControlSelectedValuesPeriod", deps);
  FSelectedValueIndexesPeriod.Set(made, CachedReferenceRegistry());
  return made;
}

TTableItemSelectedValueIndexes* TFilterPeriod::GetSelectedValueIndexes(const TDependencyCallback& deps) const {
  return SelectedValueIndexesPeriod(deps);
}

TDateBinning GranularityToDateBinning(int32_t granularity) {
  switch (granularity) {
    case pcgYear:
      return dbYear;
    case pcgQuarter:
      return dbQuarter;
    case pcgMonth:
      return dbMonth;
    case pcgWeek:
      return dbWeek;
    case pcgDay:
      return dbDay;
    // Neither has a fixed calendar unit, so both become dbCustom. The way back is therefore not
    // exact: pcgLastXDays returns from DateBinningToGranularity as pcgCustom.
    case pcgLastXDays:
    case pcgCustom:
      return dbCustom;
    default:
      LU_ASSERT_REPORT(false, "false", __LINE__, "");
      return dbCustom;
  }
}

int32_t DateBinningToGranularity(TDateBinning binning) {
  switch (binning.ToInt()) {
    case dbCustom:
      return pcgCustom;
    case dbYear:
      return pcgYear;
    case dbQuarter:
      return pcgQuarter;
    case dbMonth:
      return pcgMonth;
    case dbWeek:
      return pcgWeek;
    case dbDay:
      return pcgDay;
    // No period granularity matches these binnings, so the case is reported and the caller
    // continues with a custom period.
    case dbHour:
    case dbMinute:
    case dbInterval:
      LU_ASSERT_REPORT(false, "false", __LINE__, "No mapping available");
      return pcgCustom;
    default:
      LU_ASSERT_REPORT(false, "false", __LINE__, "");
      return pcgCustom;
  }
}

// Decides once per distinct value whether it passes, then spreads the answers over the records, so
// that dates are compared per value and not per record. Without a date attribute, all records get
// RecordStateUnknown.
TRecordStates TFilterPeriod::CompareRecordFlags(TRecordState bit, const TDependencyCallback& deps) {
  LU_ASSERT(Table() != nullptr);
  TTableItem* attribute = DateAttribute(deps);
  const auto records = static_cast<uint64_t>(Table()->DataCount());
  if (attribute == nullptr) return MakeRecordStates(records, RecordStateUnknown);
  const TPeriodState state = CurrentState(deps);
  const TSelectedValueIndexesPeriod::TOutput& dates = *SelectedValueIndexesPeriod(deps)->TypedInitializedOutput();
  const int32_t count = attribute->UniqueValueCount();
  // Starts with nothing passing. The loop for a selected period begins at index 0, so the special
  // values keep their 0 there.
  std::vector<bool_t> passes(static_cast<size_t>(count + SpecialCount), 0);
  if (!state.AnySelected()) {
    if (!FCutOffAfterNow) return MakeRecordStates(records, RecordStatePasses);
    // Without a selection only the cut-off limits the records. The test below is strict, so a
    // value dated today does not pass.
    const TDateTime today = Arithmetic(deps).Today();
    // The special values count as 0, so they pass.
    for (TValueIndex v = -SpecialCount; v < count; ++v)
      passes[static_cast<size_t>(v + SpecialCount)] = (v < 0 ? 0.0 : attribute->NumericValue(v)) < today ? 1 : 0;
  } else {
    const TDateTime selectedEnd = TPeriodArithmetic::ExclusiveEnd(state, dates.SelectedEnd);
    const bool compare = TPeriodArithmetic::HasComparePeriod(state);
    const TDateTime compareEnd = TPeriodArithmetic::ExclusiveEnd(state, dates.CompareRangeEnd);
    for (TValueIndex v = 0; v < count; ++v) {
      const double w = attribute->NumericValue(v);
      // The two periods are tested separately, each with its end excluded, so dates between them
      // fail: with March 2024 selected and March 2023 compared, July 2023 does not pass.
      const bool in = (dates.SelectedBegin <= w && w < selectedEnd) ||
                      (compare && dates.CompareRangeBegin <= w && w < compareEnd);
      passes[static_cast<size_t>(v + SpecialCount)] = in ? 1 : 0;
    }
  }
  return RecordWords(*attribute, *Table(), passes, bit);
}

// The mask already has the slot layout that RecordWords expects, special values first, so it is
// only copied into a vector.
TRecordStates TFilterPeriod::PreviousPeriodsRecordFlags(int32_t n, TRecordState bit, const TDependencyCallback& deps) {
  LU_ASSERT(Table() != nullptr);
  TTableItem* attribute = DateAttribute(deps);
  if (attribute == nullptr) return MakeRecordStates(static_cast<uint64_t>(Table()->DataCount()), RecordStateUnknown);
  const TValueIndexedMemoryMappedFileArray<bool_t> mask = PreviousPeriodsValueMask(n, deps);
  const std::vector<bool_t> passes(mask.data(), mask.data() + mask.size());
  return RecordWords(*attribute, *Table(), passes, bit);
}

TValueIndexedMemoryMappedFileArray<bool_t> TFilterPeriod::PreviousPeriodsValueMask(int32_t n,
                                                                                   const TDependencyCallback& deps) {
  TTableItem* attribute = DateAttribute(deps);
  // Without dates there are just the four slots of the special values, none of them passing.
  if (attribute == nullptr) return TValueIndexedMemoryMappedFileArray<bool_t>(std::vector<bool_t>(SpecialCount, 0));
  const TPeriodRange range = PreviousPeriodsRange(n, deps);
  // The range's end is turned into an exclusive one, so that the loop can test with less-than. The
  // special values are not visited and stay 0.
  const TDateTime end = TPeriodArithmetic::ExclusiveEnd(CurrentState(deps), range.End);
  const int32_t count = attribute->UniqueValueCount();
  std::vector<bool_t> mask(static_cast<size_t>(count + SpecialCount), 0);
  for (TValueIndex v = 0; v < count; ++v) {
    const double w = attribute->NumericValue(v);
    mask[static_cast<size_t>(v + SpecialCount)] = range.Begin <= w && w < end ? 1 : 0;
  }
  return TValueIndexedMemoryMappedFileArray<bool_t>(std::move(mask));
}

// Finds the end of the current period and counts n periods back from the day after it, so the run
// includes the current period. If nothing is selected, the range is then widened to take in the
// data.
TPeriodRange TFilterPeriod::PreviousPeriodsRange(int32_t n, const TDependencyCallback& deps) {
  TTableItem* attribute = DateAttribute(deps);
  if (attribute == nullptr)
    return {-std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
  const TPeriodState state = CurrentState(deps);
  const TPeriodArithmetic arithmetic = Arithmetic(deps);
  const TSelectedValueIndexesPeriod::TOutput& dates = *SelectedValueIndexesPeriod(deps)->TypedInitializedOutput();
  int32_t g = state.granularity;
  TDateTime end = arithmetic.RawPeriodEnd(state);
  // The number of units to go back, a unit being what the switch below counts in.
  double t = n;
  if (!state.AnySelected()) {
    double k = 1;
    // With nothing selected, these two have no unit of their own. DateBinning picks year, month,
    // week or day from the length of the range, and the switch then works with that granularity.
    if (g == pcgLastXDays || g == pcgCustom) {
      const TPeriodDateBinning binning = DateBinning(deps);
      g = DateBinningToGranularity(binning.Binning);
      k = binning.Count;
      t = n * k;
    }
    const TDateBinning unit = GranularityToDateBinning(g);
    // Moves the end to the last day of its bin: for months, 10 May goes to 1 May, then to 1 June,
    // and less one day to 31 May.
    end = BinShift(BinStart(end, unit, k), unit, k) - 1;
  }
  // Counting back from the following day gives whole periods: for three months ending on 31 May, 1
  // June less three months is 1 March, which covers March, April and May.
  const TDateTime next = end + 1;
  TDateTime begin = 0;
  const auto months = [](double count) { return static_cast<int32_t>(std::lround(count)); };
  switch (g) {
    // For two years ending on 31 December 2024, the next day lies in 2025, and 2025 - 2 gives 1
    // January 2023.
    case pcgYear: {
      // The encoder takes 16-bit years: a wider one is refused here, not wrapped onto another year.
      const int64_t year = int64_t{YearOfDate(next)} - months(t);
      if (year < 1 || year > std::numeric_limits<uint16_t>::max()) throw lu::parse_error("invalid EncodeDate");
      begin = EncodeDate(static_cast<uint16_t>(year), 1, 1);
      break;
    }
    case pcgQuarter:
      begin = IncMonth(next, -3 * months(t));
      break;
    case pcgMonth:
      begin = IncMonth(next, -months(t));
      break;
    case pcgWeek:
      begin = next - 7 * t;
      break;
    case pcgDay:
      begin = next - t;
      break;
    default:
      // A range of whole months steps back by months, since their lengths differ: 1 February to 31
      // March spans two, so for n = 2 the run begins four months before 1 April, on 1 December.
      if (IsWholeMonthRange(dates.SelectedBegin, end)) {
        begin = IncMonth(next, -MonthSpan(dates.SelectedBegin, end) * months(t));
      } else {
        // Other ranges step back by their length in days: 10 to 14 May has 5 days, so for n = 3
        // the run begins 15 days before 15 May, on 30 April.
        const double length = end - dates.SelectedBegin + (state.HasTimeOfDay ? 0 : 1);
        begin = next - length * t;
      }
      break;
  }
  TDateTime last = end;
  if (!state.AnySelected()) {
    // With nothing selected, the run begins no later than the bin that holds the first value of
    // the data. The granularity is a real unit by now, as custom and last X days were replaced
    // above.
    const TDateTime first = BinStart(attribute->MinValue(), GranularityToDateBinning(g), 1);
    if (first < begin) begin = first;
    last = attribute->MaxValue() + 1;
  }
  return {begin, arithmetic.CutOffEnd(state, last)};
}

TPeriodDateBinning TFilterPeriod::DateBinning(const TDependencyCallback& deps) {
  const TPeriodState state = CurrentState(deps);
  const TSelectedValueIndexesPeriod::TOutput& dates = *SelectedValueIndexesPeriod(deps)->TypedInitializedOutput();
  const TDateTime begin = dates.SelectedBegin;
  const TDateTime end = dates.SelectedEnd;
  const int32_t g = state.granularity;
  // Chooses the unit by the length of the range, so that long ranges get coarser bins. The limits
  // are exclusive: 400 days give months, 100 give weeks, and exactly 70 still give days.
  if (!state.AnySelected() && (g == pcgLastXDays || g == pcgCustom)) {
    const double span = end - begin;
    if (span > 3650) return {dbYear, 1};
    if (span > 150) return {dbMonth, 1};
    if (span > 70) return {dbWeek, 1};
    return {dbDay, 1};
  }
  // One bin is as long as the whole selected period. SelectedSub is an index into the options, and
  // at() throws if it lies outside them.
  if (g == pcgLastXDays) return {dbDay, static_cast<double>(LastXDaysOptions.at(static_cast<size_t>(state.SelectedSub)))};
  if (g != pcgCustom) return {GranularityToDateBinning(g), 1};
  // The end is the last day included, so the day after it has to be the first of a month: 1
  // January to 31 March gives bins of three months.
  if (IsFirstOfMonth(begin) && IsFirstOfMonth(end + 1) && !state.HasTimeOfDay)
    return {dbMonth, static_cast<double>(MonthSpan(begin, end))};
  // Both end days count: 10 to 14 May gives bins of 5 days.
  return {dbDay, std::floor(end - begin + 1)};
}

}  // namespace DudizezAzevoz

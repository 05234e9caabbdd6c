// The period filter's side of the web viewer: its JSON description with the sub-periods that hold data,
// the requests that step, switch granularity or set a period, and the texts of a selection.

#include "DateUtils.h"
#include "StringConvert.h"
#include "UAssert.h"
#include "controls/UControlCompanions.h"
#include "controls/UEndUserStatePeriod.h"
#include "controls/UFilterPeriod.h"
#include "controls/USelectedValueIndexesPeriod.h"
#include "json/UJSONBuilder.h"
#include "json/UJSONRoutines.h"
#include "log/ULogging.h"
#include "lu/assert_not_null.h"
#include "lu/exception.h"
#include "model/UDashboardItemSettings.h"
#include "model/UDependencyCallback.h"
#include "model/UModelReader.h"
#include "model/UModelRoles.h"
#include "model/UModelSession.h"
#include "model/UModelSettings.h"
#include "tables/UTable.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace DudizezAzevoz {

namespace {

// The reference points into the companion's output. Callers that go on using the dates across
// further calls on the filter take a copy, as both callers below do.
const TSelectedValueIndexesPeriod::TOutput& SelectedDates(const TFilterPeriod& filter,
                                                          const TDependencyCallback& deps) {
  return *filter.SelectedValueIndexesPeriod(deps)->TypedInitializedOutput();
}

// The ISO week of a day as its week-numbering year (the year of its Thursday) and SelectedSub.
void WeekOf(TDateTime day, int32_t& year, int32_t& sub) {
  // Days count from Monday as 1, so this lands on the Thursday of the same week. Friday 1 January
  // 2021 has day 5 and gives Thursday 31 December 2020: the year is 2020 and week 53 becomes
  // sub-period 52. The floor drops a time of day first.
  const TDateTime thursday = std::floor(day) - DayOfTheWeek(day) + 4;
  uint16_t month = 0;
  uint16_t dayOfMonth = 0;
  DecodeDate(thursday, year, month, dayOfMonth);
  sub = WeekOfTheYear(day) - 1;
}

// Whether the text is a 32-bit integer, and which.
bool ReadInt32(const TStringMap& values, const char* key, int32_t& out) {
  // A missing key and a text that is no number both give false, so callers keep the value they
  // already have.
  const auto found = values.find(key);
  return found != values.end() && TryStrToInt32(found->second, out);
}

// The next (forward) or previous sub-period of a quarter, month, week or day selection without bins.
void StepSub(TPeriodState& state, bool forward) {
  if (forward) {
    // Sub-periods count from 0, so reaching the count means the year is over: month 11 of 2023
    // becomes 12, which turns into month 0 of 2024.
    if (++state.SelectedSub >= SubPeriodCount(state.granularity, state.SelectedYear)) {
      ++state.SelectedYear;
      state.SelectedSub = 0;
    }
    return;
  }
  // Within the year the lowered sub-period is already the answer. Below 0 the year goes down
  // first, because the day case needs the length of the year it arrives in.
  if (--state.SelectedSub >= 0) return;
  --state.SelectedYear;
  switch (state.granularity) {
    case pcgQuarter:
      state.SelectedSub = 3;
      break;
    case pcgMonth:
      state.SelectedSub = 11;
      break;
    case pcgWeek:
      // The normalization lowers it to the last week of a year with 52.
      state.SelectedSub = 52;
      break;
    default:
      // SelectedYear is already the earlier year here: stepping back from 1 January 2025 counts
      // the 366 days of 2024 and gives sub-period 365.
      state.SelectedSub = SubPeriodCount(pcgDay, state.SelectedYear) - 1;
      break;
  }
}

// A custom range moved by its own length: by its time span with a time of day, by whole months when it
// is made of them, else by its number of days.
void StepCustom(TPeriodState& state, bool forward) {
  // With a time of day the end is a moment, not a whole last day, so nothing is added to the span:
  // 08:00 to 12:00 moves forward to 12:00 to 16:00.
  if (state.HasTimeOfDay) {
    const double span = state.CustomEnd - state.CustomBegin;
    state.CustomBegin = state.CustomBegin + (forward ? span : -span);
    state.CustomEnd = state.CustomEnd + (forward ? span : -span);
    return;
  }
  // Tried before the count of days because months differ in length: 1 to 30 April moved by its 30
  // days would end on 30 May and miss the last day of that month.
  const TShiftedRange shifted = ShiftWholeMonthRange(state.CustomBegin, state.CustomEnd, forward);
  if (shifted.Ok) {
    state.CustomBegin = shifted.Begin;
    state.CustomEnd = shifted.End;
    return;
  }
  // Both ends are whole days that belong to the range, hence the 1: the 10th to the 14th is 5 days
  // and moves to the 15th to the 19th, or back to the 5th to the 9th. The length is taken before
  // either end changes, since each branch computes its second date from the first one it has just
  // set.
  const double days = state.CustomEnd - state.CustomBegin + 1;
  if (forward) {
    state.CustomBegin = state.CustomEnd + 1;
    state.CustomEnd = state.CustomBegin + days - 1;
  } else {
    state.CustomEnd = state.CustomBegin - 1;
    state.CustomBegin = state.CustomEnd - days + 1;
  }
}

}  // namespace

// Changes only the state passed in; storing it is left to the caller. Years, custom ranges and the
// last-days options have their own rule. The other granularities walk the bins that WriteJSON last
// built, or the plain calendar when there are none.
void TFilterPeriod::StepForward(TPeriodState& state) const {
  switch (state.granularity) {
    case pcgYear:
      ++state.SelectedYear;
      state.SelectedSub = 0;
      return;
    case pcgCustom:
      StepCustom(state, true);
      return;
    case pcgLastXDays:
      // The sub-period is a position in LastXDaysOptions and wraps around: the last option is
      // followed by the first.
      state.SelectedSub = (state.SelectedSub + 1) % static_cast<int32_t>(LastXDaysOptions.size());
      return;
    default:
      break;
  }
  if (BinRanges.empty()) {
    StepSub(state, true);
    return;
  }
  const int64_t position = Arithmetic(NoDependencyTracking).SubIndex(state);
  // Bins without available data are jumped over: from position 0 with bin 1 unavailable, the step
  // lands on bin 2. A position before the first bin starts the search at bin 0. When no later bin
  // is available, the state stays as it was.
  for (int64_t i = std::max<int64_t>(position + 1, 0); i < static_cast<int64_t>(BinRanges.size()); ++i) {
    const TPeriodBinRange& bin = BinRanges[static_cast<size_t>(i)];
    if (!bin.Available) continue;
    state.SelectedYear = bin.Year;
    state.SelectedSub = bin.Sub;
    return;
  }
}

void TFilterPeriod::StepBackward(TPeriodState& state) const {
  const auto options = static_cast<int32_t>(LastXDaysOptions.size());
  switch (state.granularity) {
    case pcgYear:
      --state.SelectedYear;
      state.SelectedSub = 0;
      return;
    case pcgCustom:
      StepCustom(state, false);
      return;
    case pcgLastXDays:
      // Adding the number of options keeps the dividend from going negative at the first option,
      // since the C++ remainder takes the sign of its dividend: with 4 options, 0 becomes (0 - 1 +
      // 4) % 4 = 3.
      state.SelectedSub = (state.SelectedSub - 1 + options) % options;
      return;
    default:
      break;
  }
  if (BinRanges.empty()) {
    StepSub(state, false);
    return;
  }
  const int64_t position = Arithmetic(NoDependencyTracking).SubIndex(state);
  // Mirrors the forward search. A position past the end is first brought down to the number of
  // bins, so the search then starts at the last one and never reads outside the vector.
  for (int64_t i = std::min<int64_t>(position, static_cast<int64_t>(BinRanges.size())) - 1; i >= 0; --i) {
    const TPeriodBinRange& bin = BinRanges[static_cast<size_t>(i)];
    if (!bin.Available) continue;
    state.SelectedYear = bin.Year;
    state.SelectedSub = bin.Sub;
    return;
  }
}

// Applies the keys of one JSON request to a copy of the state in a fixed order: step, granularity,
// custom dates, year, sub-period, comparison. The copy is stored once at the end, so an exception
// on the way leaves the stored state alone. The error flags of the previous request are cleared
// first, and only a date that fails to parse now sets them again.
void TFilterPeriod::SetFilterValue(const std::string& value) {
  LogSetFilterValue(*this, value);
  TPeriodState state = CurrentState(NoDependencyTracking);
  state.CustomBeginError = false;
  state.CustomEndError = false;
  const TStringMap values = ParseJSONToStringMap(value);
  const TPeriodArithmetic arithmetic = Arithmetic(NoDependencyTracking);
  const bool hasDateAttribute = DateAttribute(NoDependencyTracking) != nullptr;
  // Remembered before any key is applied, because the custom dates below set SelectedSub, and the
  // question there is whether a period was selected before this request.
  const bool wasSelected = state.AnySelected();
  const auto has = [&](const char* key) { return values.find(key) != values.end(); };

  if (has("next")) {
    StepForward(state);
    arithmetic.ClampYear(state);
  }
  if (has("prev")) {
    StepBackward(state);
    arithmetic.ClampYear(state);
  }
  int32_t number = 0;
  if (ReadInt32(values, "granularity", number)) {
    if (number < 0 || number >= PeriodControlGranularity::Count) throw std::runtime_error("Invalid granularity");
    state.HasTimeOfDay = false;
    // Must run before the new granularity is assigned: these are the bounds of the period selected
    // under the old one, from which the new selection is derived.
    double begin = arithmetic.PeriodBegin(state);
    double end = arithmetic.PeriodEnd(state);
    if (const TTableItem* attribute = FindFilterAttribute()) {
      // Cutting the old period to the data makes a switch land where values exist. With the year
      // 2024 selected and data ending on 15 May, the end is 15 May and not 31 December, so
      // switching to months selects May.
      begin = std::max(begin, std::floor(attribute->MinValue()));
      end = std::min(end, std::ceil(attribute->MaxValue()));
    }
    state.granularity = number;
    if (state.AnySelected()) {
      // The new sub-period is the one holding the end of the old period, counted from 0. An end in
      // May gives month 4 and quarter (5 - 1) / 3 = 1, the second quarter. Without a selection
      // only the granularity changes.
      state.SelectedYear = YearOfDate(end);
      switch (number) {
        case pcgQuarter:
          state.SelectedSub = (MonthOfDate(end) - 1) / 3;
          break;
        case pcgMonth:
          state.SelectedSub = MonthOfDate(end) - 1;
          break;
        case pcgWeek:
          // Also replaces the year set above, because a week can belong to another year than its
          // day: 31 December 2024 lies in the week of Thursday 2 January 2025, which is sub-period
          // 0 of 2025.
          WeekOf(end, state.SelectedYear, state.SelectedSub);
          break;
        case pcgDay:
          state.SelectedSub = DayOfTheYear(end) - 1;
          break;
        case pcgCustom:
          state.SelectedSub = 0;
          state.CustomBegin = begin;
          state.CustomEnd = end;
          break;
        default:
          state.SelectedSub = 0;
          break;
      }
    }
  }
  const auto readDate = [&](const char* key, TDateTime& out) {
    return TryScanDateTime(values.at(key), out, "yyyy-mm-dd", "en-us");
  };
  if (has("CustomBegin")) {
    // The granularity key has been handled by now, so one request can switch to a custom range and
    // set its dates together.
    LU_ASSERT_REPORT(state.granularity == pcgCustom, "state.granularity == pcgCustom", __LINE__, "");
    state.HasTimeOfDay = false;
    TDateTime begin = 0;
    if (readDate("CustomBegin", begin)) {
      state.CustomBegin = begin;
      // A begin sent alone, with nothing selected before, opens the range up to the last date of
      // the data. The next line then raises the end if it would lie before the begin.
      if (!has("CustomEnd") && !wasSelected && hasDateAttribute) state.CustomEnd = arithmetic.MaxDate();
      state.CustomEnd = std::max(state.CustomEnd, state.CustomBegin);
      // Marks the custom range as selected; for this granularity the sub-period has no other use
      // in this method.
      state.SelectedSub = 0;
    } else {
      // The old date stays in place and only the flag is set, which WriteJSON passes on to the
      // viewer.
      state.CustomBeginError = true;
    }
  }
  if (has("CustomEnd")) {
    LU_ASSERT_REPORT(state.granularity == pcgCustom, "state.granularity == pcgCustom", __LINE__, "");
    state.HasTimeOfDay = false;
    TDateTime end = 0;
    if (readDate("CustomEnd", end)) {
      state.CustomEnd = end;
      // Only an end sent alone may move the begin: to the first date of the data if nothing was
      // selected, and never later than the new end.
      if (!has("CustomBegin")) {
        if (!wasSelected && hasDateAttribute) state.CustomBegin = arithmetic.MinDate();
        state.CustomBegin = std::min(state.CustomBegin, state.CustomEnd);
        state.SelectedSub = 0;
      }
    } else {
      state.CustomEndError = true;
    }
  }
  if (has("Year")) {
    state.HasTimeOfDay = false;
    // A text that is no number keeps the old year, yet the time of day has been dropped already.
    // The sub-period below behaves the same way.
    if (ReadInt32(values, "Year", number)) state.SelectedYear = number;
  }
  if (has("Sub")) {
    state.HasTimeOfDay = false;
    if (ReadInt32(values, "Sub", number)) state.SelectedSub = number;
  }
  // Only the comparison kinds: a state stored with another number could not be read back from the
  // cache ("Invalid enum value"), and no comparison rule gives it dates.
  if (ReadInt32(values, "CompareRange", number) && IsCompareRangeValue(number)) state.CompareRange = number;
  // The store clamps first and refuses what is still invalid after that (a sub-period below -1 outside
  // the data's first year, a year that no date encodes); the stored state then stays.
  StoreState(state, false, true);
}

// The first text names the granularity and the last is the number of the comparison kind. Between
// them stand year and sub-period, or a single day, or a number of days, or the two custom dates. A
// day, last-days or custom filter without a selection has "-1" there.
std::vector<std::string> TFilterPeriod::GetSelectedValueTexts(const TFormatSettings& settings,
                                                              const TDependencyCallback& deps) const {
  const TPeriodState state = CurrentState(deps);
  std::vector<std::string> texts{lu::assert_not_null(GranularityTextName(state.granularity))};
  const std::string compare = std::to_string(state.CompareRange);
  switch (state.granularity) {
    case pcgYear:
    case pcgQuarter:
    case pcgMonth:
    case pcgWeek:
      // Sub-periods above 0 are written one higher, so 1 becomes "2" and 11 becomes "12", while 0
      // stays "0" and -1 stays "-1". The text "1" is therefore never written here.
      texts.push_back(std::to_string(state.SelectedYear));
      // A sub-period below -1 is written as itself: written one higher it would read back as
      // another period, since reading lowers only texts from 1 up.
      texts.push_back(state.SelectedSub <= 0 ? std::to_string(state.SelectedSub)
                                             : std::to_string(state.SelectedSub + 1));
      break;
    case pcgDay:
      texts.push_back(state.AnySelected() ? DateToStr(Arithmetic(deps).BeginOfSub(pcgDay, state.SelectedYear,
                                                                                  state.SelectedSub),
                                                      settings)
                                          : "-1");
      break;
    case pcgLastXDays:
      // Writes the number of days itself, not its position in the options. A position outside the
      // list makes at() throw.
      texts.push_back(state.AnySelected() ? std::to_string(LastXDaysOptions.at(static_cast<size_t>(state.SelectedSub)))
                                          : "-1");
      break;
    default:
      if (!state.AnySelected()) {
        texts.emplace_back("-1");
      } else {
        texts.push_back(DateTimeToStr(state.CustomBegin, settings));
        texts.push_back(DateTimeToStr(state.CustomEnd, settings));
      }
      break;
  }
  texts.push_back(compare);
  return texts;
}

// An inverted range gets its fixed text before anything is initialized. Otherwise the filter must
// be initialized first, because the format comes from its computed display settings, and the end
// goes through ExclusiveEnd as the formatter expects the moment after the range.
std::string TFilterPeriod::DateRangeText(TDateTime begin, TDateTime end, const TDependencyCallback& deps,
                                         bool compact) {
  if (begin > end) return "Empty range";
  EnsureInitialized();
  const TPeriodState state = CurrentState(deps);
  return DateRangeToStr(begin, TPeriodArithmetic::ExclusiveEnd(state, end), ComputedDisplaySettings().Format, "-",
                        compact);
}

std::vector<std::string> TFilterPeriod::GetSelectedValueDisplayTexts(const TDependencyCallback& deps) {
  // A copy, so the dates stay the same through the calls below, whatever those recompute.
  const TSelectedValueIndexesPeriod::TOutput dates = SelectedDates(*this, deps);
  std::string text = DateRangeText(dates.SelectedBegin, dates.SelectedEnd, deps, false);
  if (HasComparePeriod(deps) && IsComparePeriodShown(deps))
    text += " (" + DateRangeText(dates.CompareRangeBegin, dates.CompareRangeEnd, deps, false) + ")";
  return {text};
}

// True as soon as one active dashboard item compares with a previous period through this very
// filter. The search stops there, so dependencies are reported for the items up to that one; a
// false result has asked them all. Without a table or a model reader the answer is false.
bool TFilterPeriod::IsComparePeriodShown(const TDependencyCallback& deps) {
  IModelReader* reader = Table() != nullptr ? Table()->ModelReader() : nullptr;
  if (reader == nullptr) return false;
  IModelSession& session = *lu::assert_not_null(Table()->ModelSession());
  for (const TDashboardItemEntry& item : reader->ActiveDashboardItems(true)) {
    const TDashboardItemSettings* settings = item.Settings;
    if (settings == nullptr) continue;
    const bool active = session.IsActiveDashboardItem(item.UID, deps);
    const TPreviousPeriodInfo info = settings->GetNumPeriodPrevious(*reader, session, active, true, deps);
    if (info.type == pfpCompare && info.comparePeriodFilter == this) return true;
  }
  return false;
}

namespace {

// Fills the filter's BinRanges with the sub-periods of the data, marks those holding a value that the
// other filters leave, and writes them by year.
TJSONObject BuildBins(TFilterPeriod& filter, const TPeriodState& state, const TDependencyCallback& deps) {
  // The function only appends, so the caller has to clear the bins first. They must be in order of
  // time and without gaps: the binary search below relies on the order, and WriteJSON and the
  // steps use the position from SubIndex as an index into them.
  std::vector<TPeriodBinRange>& BinRanges = filter.BinRanges;
  const TPeriodArithmetic arithmetic = filter.Arithmetic(deps);
  const int32_t g = state.granularity;
  if (g == pcgLastXDays) {
    // These bins share year 0, so they end up in a single group of the JSON.
    for (int32_t i = 0; i < static_cast<int32_t>(LastXDaysOptions.size()); ++i)
      BinRanges.push_back({arithmetic.BeginOfSub(pcgLastXDays, 0, i), 0, i, false});
  } else {
    const int32_t firstYear = arithmetic.FirstYear(g);
    const int32_t lastYear = arithmetic.LastYear(g);
    // FirstSub and LastSub count from 1, the bins from 0. Months from April 2022 to February 2024
    // give 3 to 11, then 0 to 11, then 0 to 1: 23 bins in all.
    for (int32_t y = firstYear; y <= lastYear; ++y) {
      int32_t from = 0;
      int32_t to = g == pcgYear ? 0 : SubPeriodCount(g, y) - 1;
      // Data within one year runs from its first sub-period to the end of that year: the viewer shows
      // the rest of the year grayed out.
      if (g != pcgYear) {
        if (y == firstYear)
          from = arithmetic.FirstSub(g) - 1;
        else if (y == lastYear)
          to = arithmetic.LastSub(g) - 1;
      }
      for (int32_t sub = from; sub <= to; ++sub) BinRanges.push_back({arithmetic.BeginOfSub(g, y, sub), y, sub, false});
    }
  }
  TTableItem* attribute = filter.FindFilterAttribute();
  const TUniqueValuesVisible& visible = filter.GetUniqueValuesVisible(deps);
  LU_ASSERT_REPORT(visible.AfterOtherFilters.positive_size() == static_cast<uint64_t>(attribute->UniqueValueCount()),
                   "uniqueValuesVisible.AfterOtherFilters.positive_size() == inputAttr->UniqueValueCount()", __LINE__,
                   "");
  // One day past the last shown day, so that values later on that day still count: with a last day
  // of 45000, the value 45000.6 passes and 45001 does not.
  const TDateTime limit = arithmetic.MaxShown(g) + 1;
  const TDateTime today = arithmetic.Today();
  const auto count = static_cast<TValueIndex>(visible.AfterOtherFilters.positive_size());
  // The array also has entries for the four value indexes -4 to -1. They have no numeric value and
  // count as date 0, which falls before the bins of any later data and so marks the first one.
  for (TValueIndex v = -4; v < count; ++v) {
    if (visible.AfterOtherFilters[v] == 0) continue;
    const double w = v < 0 ? 0.0 : attribute->NumericValue(v);
    if (filter.FCutOffAfterNow && w >= limit) continue;
    if (g == pcgLastXDays) {
      // The last-days windows overlap, so one value can mark several: with bins beginning at 94
      // and 71, the value 80 marks only the second and 96 marks both. Values after today mark
      // none.
      if (w > today) continue;
      for (TPeriodBinRange& bin : BinRanges)
        if (bin.Begin <= w) bin.Available = true;
      continue;
    }
    if (BinRanges.empty()) continue;
    // The last bin that begins at or before w, or the first when w lies before all of them.
    const auto after = std::upper_bound(BinRanges.begin(), BinRanges.end(), w,
                                        [](double x, const TPeriodBinRange& bin) { return x < bin.Begin; });
    (after == BinRanges.begin() ? *after : *(after - 1)).Available = true;
  }
  LU_ASSERT_REPORT(!BinRanges.empty(), "BinRanges.size() > 0", __LINE__, "");
  TJSONObject years;
  size_t i = 0;
  // The inner loop moves the shared index past all bins of one year, which works because the bins
  // of a year stand together. The result has the form year, then sub-period, then whether it holds
  // data, as in 2023: {0: true, 1: false}.
  while (i < BinRanges.size()) {
    const int32_t year = BinRanges[i].Year;
    TJSONObject subs;
    for (; i < BinRanges.size() && BinRanges[i].Year == year; ++i)
      subs.Add(std::to_string(BinRanges[i].Sub), BinRanges[i].Available);
    years.AddObject(std::to_string(year), subs);
  }
  return years;
}

}  // namespace

// Besides describing the filter, this rebuilds BinRanges, which StepForward and StepBackward read
// on the next request. The bins must be in place before the position of the selection is looked up
// in them.
TJSONObject TFilterPeriod::WriteJSON(const TDependencyCallback& deps) {
  EnsureInitialized();
  TJSONObject json = TFilterGrayValues::WriteJSON(deps);
  const TPeriodState state = CurrentState(deps);
  const TSelectedValueIndexesPeriod::TOutput dates = SelectedDates(*this, deps);
  const TPeriodArithmetic arithmetic = Arithmetic(deps);
  const TTableItem* attribute = DateAttribute(deps);
  const int32_t g = state.granularity;
  json.Add("type", "period");
  json.Add("locale", ComputedDisplaySettings().Format.LanguageOrDefault());
  json.Add("granularity", g);
  json.Add("SelectedYear", state.SelectedYear);
  json.Add("SelectedSub", state.SelectedSub);
  if (g == pcgCustom) {
    json.Add("CustomBegin", DateToStr(state.CustomBegin, StandardFormatSettings));
    json.Add("CustomEnd", DateToStr(state.CustomEnd, StandardFormatSettings));
  }
  json.Add("ShowAll", !state.AnySelected());
  json.Add("readonly", FReadOnly);
  const bool showCompare = IsComparePeriodShown(deps);
  json.Add("ShowComparePeriod", showCompare);
  if (g == pcgLastXDays) {
    TJSONArray days;
    for (const int32_t d : LastXDaysOptions) days.Add(d);
    json.AddArray("lastxdays", days);
  }
  if (attribute != nullptr) {
    const TDateTime maxShown = arithmetic.MaxShown(g);
    json.Add("minyear", arithmetic.FirstYear(g));
    json.Add("maxyear", arithmetic.LastYear(g));
    // These two count from 1, unlike SelectedSub above, which counts from 0.
    json.Add("minsub", arithmetic.FirstSub(g));
    json.Add("maxsub", arithmetic.LastSub(g));
    // Cleared even when no new bins follow, as for a custom range or when everything is shown;
    // stepping then falls back to the calendar.
    BinRanges.clear();
    if (arithmetic.MinDate() <= maxShown && FUnavailableHidden != uhShowAll && g != pcgCustom)
      json.AddObject("hasvalues", BuildBins(*this, state, deps));
    if (state.AnySelected()) {
      const int64_t position = BinRanges.empty() ? 0 : arithmetic.SubIndex(state);
      const auto binCount = static_cast<int64_t>(BinRanges.size());
      bool noPrev = false;
      bool noNext = false;
      // A selection behind the last bin has no meaningful neighbours, so both directions are
      // switched off and the state is logged.
      if (!BinRanges.empty() && position >= binCount) {
        noPrev = noNext = true;
        Log("Warning: Period filter (" + ListName() + ") seems to be in the wrong state. " + lu::BugReportHint());
      } else {
        // A state before the first bin has no bin before it; the bins after it start at the first one.
        const auto anyAvailable = [&](int64_t from, int64_t to) {
          for (int64_t i = std::max<int64_t>(from, 0); i < to; ++i)
            if (BinRanges[static_cast<size_t>(i)].Available) return true;
          return false;
        };
        // Stepping back is off for last-days filters, when the selection already reaches the first
        // date of the data, and when no earlier bin holds data. The next condition does the same
        // for the other direction, against the last shown day.
        noPrev = g == pcgLastXDays || arithmetic.MinDate() >= dates.SelectedBegin ||
                 (!BinRanges.empty() && (position <= 0 || !anyAvailable(0, position)));
        noNext = g == pcgLastXDays || arithmetic.RawPeriodEnd(state) >= maxShown ||
                 (!BinRanges.empty() && (position == binCount - 1 || !anyAvailable(position + 1, binCount)));
      }
      // The keys appear only when a direction is blocked; their absence means that the step is
      // possible.
      if (noPrev) json.Add("noprev", true);
      if (noNext) json.Add("nonext", true);
    }
    json.Add("datemin", DateToStr(arithmetic.MinDate(), StandardFormatSettings));
    json.Add("datemax", DateToStr(maxShown, StandardFormatSettings));
  }
  TJSONArray granularities;
  for (int32_t i = 0; i < PeriodControlGranularity::Count; ++i)
    if (((FAvailableGranularities.Bits() >> i) & 1u) != 0) granularities.Add(i);
  json.AddArray("granularities", granularities);
  json.Add("selectedrangedisplay", DateRangeText(dates.SelectedBegin, dates.SelectedEnd, deps, false));
  if (g == pcgCustom) json.Add("selrangediscompact", DateRangeText(dates.SelectedBegin, dates.SelectedEnd, deps, true));
  json.Add("hideGray", FUnavailableHidden == uhInvisibleUnavailable);
  json.Add("CustomBeginError", state.CustomBeginError);
  json.Add("CustomEndError", state.CustomEndError);
  if (showCompare) {
    json.Add("CompareRange", state.CompareRange);
    json.Add("selectedcomparerangedisplay",
             DateRangeText(dates.CompareRangeBegin, dates.CompareRangeEnd, deps, false));
    if (FShowPeriodColors) {
      // Needs no check of the table: IsComparePeriodShown returns true only when there is one.
      const IModelSettings* applicationSettings = Table()->ModelSettings();
      json.Add("CurrentRangeColor", applicationSettings->ResolveColor(FCurrentRangeColor));
      json.Add("CompareRangeColor", applicationSettings->ResolveColor(FCompareRangeColor));
    }
  }
  return json;
}

}  // namespace DudizezAzevoz

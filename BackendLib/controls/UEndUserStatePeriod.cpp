/*
 * Keeps the period an end user selected and builds one from texts or from the data when none is
 * stored. StateFromTexts reads the text form, DefaultState chooses the fallback, and
 * NormalizeState fits a state to the granularities and dates the filter offers. setEndUserState
 * normalizes and tests a state before it replaces the stored one, so a refused state leaves the
 * old selection in place. Sub-periods count from 0 in a state but from 1 in texts, and -1 stands
 * for the whole range.
 */
#include "controls/UEndUserStatePeriod.h"

#include "DateUtils.h"
#include "StringConvert.h"
#include "SysUtils.h"
#include "UAssert.h"
#include "controls/UFilterPeriod.h"
#include "controls/UPeriodArithmetic.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "model/UDependencyCallback.h"
#include "model/UDisplaySettings.h"
#include "model/UModelSettings.h"
#include "storage/document/UStreamLoadSave.h"
#include "storage/streams/UHashStream.h"
#include "tableitems/UTableItemEntry.h"
#include "tables/UTable.h"
#include "tables/UTableModelContext.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace DudizezAzevoz {

namespace {

std::string JoinTexts(const std::vector<std::string>& texts) {
  std::string joined;
  for (size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) joined += ", ";
    joined += texts[i];
  }
  return joined;
}

// The sub-periods a year's text form may name: its number n selects n - 1, and 0 and -1 are allowed too.
int32_t TextSubPeriodCount(int32_t granularity, int32_t year) {
  // A year has itself as its one sub-period, so its number can be at most 1.
  return granularity == pcgYear ? 1 : SubPeriodCount(granularity, year);
}

}  // namespace

TEndUserStatePeriod::~TEndUserStatePeriod() = default;

TEndUserStatePeriod* TEndUserStatePeriod::Create(TTable& globalTable, const TFilterPeriod& filter) {
  return AddCacheableTemporaryBasedOnItem<TEndUserStatePeriod>(globalTable, "ControlEndUserStatePeriod",
                                                               taEndUserState, aaPrivate, filter);
}

void TEndUserStatePeriod::InitializeImpl() {
  const TDependencyCallback deps = RegisterDependencyCallback();
  const TPeriodState state = FHasState ? FState : DefaultState(deps);
  TypedEditableOutput()->State = state;
  // StateFromTexts does not log its failures but leaves them in Message; a default that could not
  // be read is reported here.
  if (!state.Message.empty()) Log("Warning: " + FilterPeriod(deps)->ListName() + ": " + state.Message);
  SetComputedDisplaySettings(TableModelSettings(Table()).ApplicationDisplaySettings().OverrideWith(FDisplaySettings));
}

luhash_t TEndUserStatePeriod::CalcInputHash(const std::set<TUID>& dependencies) {
  const luhash_t base = TTableItem::CalcInputHash(dependencies);
  if (HashIsEmpty(base)) return base;
  // Without a stored state the stream stays empty, so the hash depends on the base alone and a
  // change of the default has to arrive through the dependencies.
  THashStream stateStream;
  if (FHasState) {
    const TLoadSave ls(lseSaveBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
    // A copy is streamed because the same function also loads and could write to the state it is
    // given.
    TPeriodState state = FState;
    state.tofromStream(ls, stateStream);
  }
  const std::array<luhash_t, 2> parts{base, stateStream.Finalize()};
  return HashBytes(parts.data(), static_cast<int32_t>(sizeof parts));
}

void TEndUserStatePeriod::DeInitialize(std::string_view reason) {
  TWithOutput::DeInitialize(reason);
  if (TFilterPeriod* filter = CachedBasedOnTableItem()) filter->NoteSelectionChanged();
}

void TEndUserStatePeriod::SetSelectionToDefault() {
  if (!FHasState) return;
  DeInitialize("TEndUserStatePeriod::SetSelectionToDefault()");
  FHasState = false;
  FState = TPeriodState();
}

bool TEndUserStatePeriod::IsAtDefault(const TDependencyCallback& deps) {
  deps(UID());
  return !FHasState || FState == DefaultState(deps);
}

bool TEndUserStatePeriod::IsDefaultValues(const std::vector<std::string>& texts, const TDependencyCallback& deps) {
  return StateFromTexts(texts, StandardFormatSettings, TPeriodState()) == DefaultState(deps);
}

// The steps run in a fixed order: normalize, refuse what cannot be stored, try the dates, compare
// with the held state, and only then de-initialise and store. An exception from any check leaves
// both the state and its output as they were.
void TEndUserStatePeriod::setEndUserState(const TPeriodState& state, bool fixGranularity, bool clamp) {
  const TPeriodState next = NormalizeState(state, fixGranularity, clamp, NoDependencyTracking);
  // A state whose dates cannot be computed would fail every reader of the selection: it is refused
  // before anything changes.
  if (const std::string error = PeriodStateStoreError(next); !error.empty()) throw lu::exception(error);
  try {
    const TPeriodArithmetic arithmetic = FilterPeriod(NoDependencyTracking)->Arithmetic(NoDependencyTracking);
    // The results are dropped; what counts is whether the computation throws. A parse error
    // becomes the message "Invalid year", and other exceptions pass through unchanged.
    static_cast<void>(arithmetic.PeriodEnd(next));
    static_cast<void>(arithmetic.CompareBegin(next));
    static_cast<void>(arithmetic.CompareEnd(next));
  } catch (const lu::parse_error&) {
    throw lu::exception("Invalid year");
  }
  if (FHasState && next == FState) return;
  DeInitialize("TEndUserStatePeriod::setEndUserState()");
  FState = next;
  FHasState = true;
}

// Reads a granularity name, its values and an optional compare range on top of current, so
// whatever the texts do not name keeps its current value. For a month, "2024" and "3" give
// SelectedYear 2024 and SelectedSub 2. A failure reported through Message returns current and not
// a half-read state.
TPeriodState TEndUserStatePeriod::StateFromTexts(const std::vector<std::string>& texts,
                                                 const TFormatSettings& settings, const TPeriodState& current) {
  TPeriodState state = current;
  state.Message.clear();
  const auto fail = [&](const std::string& reason) {
    // The copy starts from current because state may already carry the new granularity. No texts
    // at all give "Unable to set filter to ''."
    TPeriodState failed = current;
    failed.Message = "Unable to set filter to '" + JoinTexts(texts) + "'" + (reason.empty() ? "." : ", " + reason + ".");
    return failed;
  };
  if (texts.empty()) return fail("");
  const int32_t granularity = GranularityFromTextName(texts[0]);
  if (granularity < 0) return fail("");
  const bool oneValue = granularity == pcgDay || granularity == pcgLastXDays || granularity == pcgCustom;
  // A custom range passes here with two texts but is held to three in its own case below.
  if (texts.size() < (oneValue ? 2u : 3u)) return fail("");
  state.granularity = granularity;
  // Position of the compare range, which follows the values; forms with two values after the name
  // move it to 3.
  size_t compareAt = 2;
  switch (granularity) {
    case pcgYear:
    case pcgQuarter:
    case pcgMonth:
    case pcgWeek: {
      const int32_t year = StrToInt32(texts[1]);
      const int32_t n = StrToInt32(texts[2]);
      // No date of another year can be encoded, and a number outside the year's sub-periods selects
      // none of them. Year 0 stands for no year in a list that restricts nothing (sub-period -1), as
      // a default period without a date writes it. Kept as refusals: a default value is used as read,
      // without the store's checks, and would be a state whose dates every reader fails on.
      if (year < 0 || year > PeriodMaxYear || (year == 0 && n != -1)) return fail("");
      if (n < -1 || (n != -1 && n > TextSubPeriodCount(granularity, year))) return fail("");
      state.SelectedYear = year;
      // Both 0 and 1 select the first sub-period: quarter 4 is stored as 3, quarter 1 as 0, and -1
      // stays the whole range.
      state.SelectedSub = n >= 1 ? n - 1 : n;
      compareAt = 3;
      break;
    }
    case pcgDay: {
      int32_t number = 0;
      // In this short form the compare range follows directly at position 2; the longer form below
      // has a number in between and moves it to 3.
      if (texts[1] == "-1") {
        state.SelectedSub = -1;
      } else if (texts.size() > 2 && texts[2] == "-1" && TryStrToInt32(texts[1], number)) {
        // A whole range in the year-and-sub-period form, as a default period without a date writes it.
        state.SelectedSub = -1;
        compareAt = 3;
      } else {
        const TDateTime day = StrToDate(texts[1], settings);
        int32_t year = 0;
        uint16_t month = 0;
        uint16_t dayOfMonth = 0;
        DecodeDate(day, year, month, dayOfMonth);
        state.SelectedYear = year;
        // The day number counts from 1: 1 February is day 32 and is stored as 31.
        state.SelectedSub = DayOfTheYear(day) - 1;
      }
      break;
    }
    case pcgLastXDays: {
      const int32_t days = StrToInt32(texts[1]);
      if (days == -1) {
        state.SelectedSub = -1;
      } else {
        const auto* found = std::find(LastXDaysOptions.begin(), LastXDaysOptions.end(), days);
        if (found == LastXDaysOptions.end()) return fail("invalid number of days");
        // The position in the list of options is stored, not the number of days, so reordering the
        // options would change what a stored state means.
        state.SelectedSub = static_cast<int32_t>(found - LastXDaysOptions.begin());
      }
      break;
    }
    default: {
      if (texts.size() < 3) return fail("");
      int32_t number = 0;
      if (TryStrToInt32(texts[1], number)) {
        // A plain number in place of the begin date can only be -1, the whole range. The third
        // text is then read as the compare range, as compareAt is still 2.
        if (number != -1) return fail("");
        state.SelectedSub = -1;
        break;
      }
      TDateTime begin = state.CustomBegin;
      TDateTime end = state.CustomEnd;
      TryStrToDateTime(texts[1], begin, settings);
      TryStrToDateTime(texts[2], end, settings);
      state.CustomBegin = begin;
      state.CustomEnd = end;
      state.HasTimeOfDay = RangeHasTimeOfDay(begin, end);
      state.SelectedSub = 0;
      compareAt = 3;
      break;
    }
  }
  int32_t compare = 0;
  // A missing, unreadable or unknown compare range is not a failure: the current one is kept.
  if (texts.size() > compareAt && TryStrToInt32(texts[compareAt], compare) && IsCompareRangeValue(compare))
    state.CompareRange = compare;
  return state;
}

// A failed evaluation gives a blank state, and given texts are used as read. Only when there are
// none is a state derived: by month with no sub-period selected, in the year of the attribute's
// largest value or, without a date attribute, of the present moment.
TPeriodState TEndUserStatePeriod::DefaultState(const TDependencyCallback& deps) {
  TFilterPeriod* filter = FilterPeriod(deps);
  const TDefaultValues defaults = filter->GetDefaultValues(filter->TypeName(), deps);
  if (!defaults.Errors.empty()) return TPeriodState();
  if (!defaults.Texts.empty()) return StateFromTexts(defaults.Texts, StandardFormatSettings, TPeriodState());
  const TPeriodArithmetic arithmetic = filter->Arithmetic(deps);
  TPeriodState state;
  state.granularity = pcgMonth;
  state.SelectedSub = -1;
  int32_t year = 0;
  uint16_t month = 0;
  uint16_t day = 0;
  if (arithmetic.Inputs().HasDateAttribute) {
    DecodeDate(arithmetic.Inputs().MaxValue, year, month, day);
    state.SelectedYear = year;
    // The year must be set before this, since the arithmetic works out both ends from the state
    // passed to it.
    state.CustomBegin = arithmetic.PeriodBegin(state);
    state.CustomEnd = arithmetic.PeriodEnd(state);
  } else {
    const TDateTime now = arithmetic.Now();
    DecodeDate(now, year, month, day);
    state.SelectedYear = year;
    // The custom range becomes the last 24 hours: a present moment of 45000.5 gives 44999.5 to
    // 45000.5.
    state.CustomBegin = now - 1;
    state.CustomEnd = now;
  }
  return NormalizeState(state, true, true, deps);
}

// Works on a copy in two steps: first the granularity is replaced if the filter does not offer it,
// then the year and sub-period are limited. With no granularities available the given one is kept.
TPeriodState TEndUserStatePeriod::NormalizeState(const TPeriodState& state, bool fixGranularity, bool clamp,
                                                 const TDependencyCallback& deps) {
  TFilterPeriod* filter = FilterPeriod(deps);
  TPeriodState s = state;
  bool bound = clamp;
  const TPeriodGranularities& available = filter->FAvailableGranularities;
  if (fixGranularity && !available.Empty() &&
      !(s.granularity >= 0 && s.granularity < PeriodControlGranularity::Count &&
        available.Contains(static_cast<PeriodControlGranularityDef>(s.granularity)))) {
    for (int32_t g = 0; g < PeriodControlGranularity::Count; ++g) {
      if (available.Contains(static_cast<PeriodControlGranularityDef>(g))) {
        s.granularity = g;
        break;
      }
    }
    // A replaced granularity forces the limits even if the caller asked for none, because the
    // sub-period was counted in another unit: month 11 read as a quarter must come down to 3 at
    // most.
    bound = true;
  }
  if (bound && s.AnySelected()) {
    s.SelectedYear = std::max(s.SelectedYear, 1);
    const int32_t g = s.granularity;
    if (g == pcgQuarter || g == pcgMonth || g == pcgWeek || g == pcgDay) {
      const TPeriodArithmetic arithmetic = filter->Arithmetic(deps);
      if (s.SelectedYear == arithmetic.FirstYear(g)) {
        // FirstSub and LastSub count from 1, hence the subtraction. If the first year starts in
        // month 4, a SelectedSub of 1 is raised to 3. Years other than the first and last are not
        // limited by the data here.
        s.SelectedSub = std::max(s.SelectedSub, arithmetic.FirstSub(g) - 1);
      } else if (s.SelectedYear == arithmetic.LastYear(g)) {
        s.SelectedSub = std::min(s.SelectedSub, arithmetic.LastSub(g) - 1);
      }
    }
    // The calendar limits apply after those of the data, as the highest position counted from 0: a
    // leap year allows day 365 and other years 364, and a year of 53 weeks allows week 52.
    switch (g) {
      case pcgQuarter:
        s.SelectedSub = std::min(s.SelectedSub, 3);
        break;
      case pcgMonth:
        s.SelectedSub = std::min(s.SelectedSub, 11);
        break;
      case pcgWeek:
        s.SelectedSub = std::min(s.SelectedSub, WeeksInYear(s.SelectedYear) - 1);
        break;
      case pcgDay:
        s.SelectedSub = std::min(s.SelectedSub, IsLeapYear(s.SelectedYear) ? 365 : 364);
        break;
      case pcgLastXDays:
        s.SelectedSub = std::min(s.SelectedSub, static_cast<int32_t>(LastXDaysOptions.size()) - 1);
        break;
      default:
        break;
    }
  }
  if (!s.Message.empty()) Log("Warning: " + filter->ListName() + ": " + s.Message);
  return s;
}

MODEL_TABLE_ITEM_ENTRY(TEndUserStatePeriod)

}  // namespace DudizezAzevoz

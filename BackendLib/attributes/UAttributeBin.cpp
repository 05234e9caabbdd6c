/*
 * Divides the numeric or date values of one input attribute into consecutive bins and gives the
 * table's records the index of the bin their value falls in. Initialization evaluates the size and
 * the unit from expressions, finds the first bin start and the end of the range, trades regular
 * bins against the rest bins, and then walks the grid once to store the bin starts and assign the
 * input's values. BinStart finds the start of the bin around a value and BinShift moves a bin
 * start by a number of units; the walks go through Step, which refuses a move that makes no
 * progress. Every setter drops the computed result when a setting changes, and the texts and rest
 * checks afterwards read the flags, size and unit the last run left behind.
 */
#include "attributes/UAttributeBin.h"

#include "DateUtils.h"
#include "StringConvert.h"
#include "UAssert.h"
#include "UDateTime.h"
#include "lu/assert_cast.h"
#include "lu/exception.h"
#include "lu/on_leave.h"
#include "model/UDisplaySettings.h"
#include "model/UModelReader.h"
#include "model/UModelSettings.h"
#include "storage/UInitializeError.h"
#include "storage/document/UStreamLoadSave.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "ukiv/UKiv.h"
#include "ukiv/UKivEvaluate.h"
#include "ukiv/UKivTokens.h"
#include "ukiv/values/UKivVar.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

namespace DudizezAzevoz {

namespace {

// Also raised for a size that is zero, negative or not finite and for bounds that are not finite,
// so an interval can meet it too.
const char* const NotWholeSizeMessage = "For non-intervals, bin size needs to be a whole number";
const char* const StringBinText = "For string binning, use a map.";
// dbCustom has to be replaced by a real unit before the grid functions run, because they have no
// case for it.
const char* const CustomUnitAssertion = "Should have calculated other type";

// The unit names a custom expression may give, matched with their letter case.
const std::pair<const char*, TDateBinningDef> CustomUnitNames[] = {
    {"year", dbYear}, {"quarter", dbQuarter}, {"month", dbMonth},   {"week", dbWeek},
    {"day", dbDay},   {"hour", dbHour},       {"minute", dbMinute},
};

[[noreturn]] void ThrowTooManyBins() {
  throw InitializeError("Too many bins: at most " + std::to_string(TAttributeBin::MaxBinCount) +
                        " bins can be made; choose a larger bin size, a bin limit or a custom range");
}

// Counts the steps of one walk over the bin grid and stops it at the ceiling.
struct TStepGuard {
  // Step proves that a walk moves, not that it is short: size 0.001 over a range of a million
  // would take a billion steps. Each walk needs a fresh guard, since the count is never reset.
  int64_t Steps = 0;
  void operator()() {
    if (++Steps > TAttributeBin::MaxBinCount) ThrowTooManyBins();
  }
};

// round() of the calendar steps: half away from zero.
double RoundHalfAway(double x) { return std::round(x); }

// The test is written as a negated conjunction so that NaN fails it too. It comes before the casts
// because converting a double outside the range of uint16_t is undefined. Year 0, which a year
// size above the year itself yields in BinStart, is therefore an error.
TDateTime EncodeCalendarDate(double year, double month) {
  TDateTime result;
  if (!(year >= 1 && year <= 9999 && month >= 1 && month <= 12) ||
      !TryEncodeDate(static_cast<uint16_t>(year), static_cast<uint16_t>(month), 1, result))
    throw lu::parse_error("invalid EncodeDate");
  return result;
}

bool HasTimePart(double value) { return value != std::floor(value); }

}  // namespace

// Gives the start of the bin that contains a, for bins of s units. Flooring rather than truncating
// keeps negative values in the right bin: with size 10, 37 gives 30 and -3 gives -10.
double BinStart(double a, TDateBinning unit, double s) {
  switch (unit.ToInt()) {
    case dbYear:
    case dbQuarter:
    case dbMonth: {
      if (!std::isfinite(a)) throw lu::parse_error("invalid EncodeDate");
      int32_t year = 0;
      uint16_t month = 0, day = 0;
      DecodeDate(a, year, month, day);
      // Year bins lie on multiples of the size: 2023 with size 5 gives floor(404.6) * 5 = 2020.
      if (unit == dbYear) return EncodeCalendarDate(std::floor(year / s) * s, 1);
      const double months = unit == dbQuarter ? 3 * s : s;
      // Months are grouped from January of the value's own year. August with quarters of size 1
      // gives floor(7 / 3) * 3 + 1 = 7, so July 1; with a month size of 5, December gives floor(11
      // / 5) * 5 + 1 = 11.
      return EncodeCalendarDate(year, std::trunc(std::floor((month - 1) / months) * months) + 1);
    }
    case dbWeek:
      // The size plays no part here: a bin of several weeks also starts in the week of the value
      // itself.
      return std::trunc(a - DayOfTheWeek(a)) + 1;
    case dbDay:
      // Counts from day 0 of the date scale, not from the start of a month: day 45292 with size 7
      // gives 6470 * 7 = 45290.
      return std::floor(std::floor(a) / s) * s;
    case dbHour:
      // The grid restarts at each midnight. For a time fraction of 0.6 and size 6, floor(0.6 /
      // 0.25) * 0.25 = 0.5, which is noon.
      return std::floor(a) + std::floor((a - std::floor(a)) / (s / 24)) * (s / 24);
    case dbMinute:
      return std::floor(a) + std::floor((a - std::floor(a)) / (s / 1440)) * (s / 1440);
    case dbInterval:
      return std::floor(a / s) * s;
    default:
      LU_ASSERT_REPORT(false, CustomUnitAssertion, __LINE__, "");
      return a;
  }
}

// Moves a by n units, backwards when n is negative. The result is rounded onto the unit's grid
// (whole days, hours, minutes or multiples of n) so that floating-point drift does not build up
// over a long walk. Truncating n for days, hours and minutes means a size below 1 leaves a grid
// value where it is, which Step turns into an error.
double BinShift(double a, TDateBinning unit, double n) {
  if (n == 0) return a;
  switch (unit.ToInt()) {
    case dbYear:
      return RoundHalfAway(IncMonth(a, WholeMonths(std::trunc(n) * 12)));
    case dbQuarter:
      return RoundHalfAway(IncMonth(a, WholeMonths(3 * n)));
    case dbMonth:
      return RoundHalfAway(IncMonth(a, WholeMonths(n)));
    case dbWeek:
      return RoundHalfAway(a + std::trunc(7 * n));
    case dbDay:
      return RoundHalfAway(a + std::trunc(n));
    case dbHour:
      return RoundHalfAway((a + std::trunc(n) / 24) * 24) / 24;
    case dbMinute:
      return RoundHalfAway((a + std::trunc(n) / 24 / 60) * 1440) / 1440;
    case dbInterval:
      // The result is a multiple of n whatever a was: 30 by 10 gives round(40 / 10) * 10 = 40, and
      // 30 by -10 gives round(20 / -10) * -10 = 20.
      return RoundHalfAway((a + n) / n) * n;
    default:
      LU_ASSERT_REPORT(false, CustomUnitAssertion, __LINE__, "");
      return 0;
  }
}

// Where the bins run: lo is the first bin start (below-range bin excluded), hi the end.
struct TAttributeBin::TBinRange {
  double Lo = 0;
  // Without an upper rest bin this can be the largest value itself rather than a bin start; the
  // bin that holds it then runs past it.
  double Hi = 0;
  // The bin count: regular bins plus the rest bins in use.
  int64_t Count = 0;
};

// The last arguments are the defaults, and two of them carry meaning: a BinLimit that is not
// positive means no limit, and a StartABinAtValue of 0 means that no start is prescribed.
void TAttributeBin::TSettings::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  ToFrom.tofromExpressionString(node, ExpressionString, "ExpressionString", "");
  ToFrom.tofromExpressionString(node, NumExpression, "NumExpression", "1");
  ToFrom.tofromEnum(node, Binning, "Binning", TDateBinning(dbMonth));
  ToFrom.tofromAttributeRefNode(node, InputAttribute, "InputAttribute");
  ToFrom.tofromBool(node, CustomStartEnd, "CustomStartEnd", false);
  ToFrom.tofromDouble(node, StartBin, "StartBin", 0);
  ToFrom.tofromInt(node, BinLimit, "BinLimit", -1);
  ToFrom.tofromBool(node, HasRestCategory, "HasRestCategory", false);
  ToFrom.tofromBool(node, HasRestMinCategory, "HasRestMinCategory", false);
  ToFrom.tofromDouble(node, StartABinAtValue, "StartABinAtValue", 0);
  ToFrom.tofromDouble(node, EndBin, "EndBin", 0);
  ToFrom.tofromBool(node, CustomEndIncluding, "CustomEndIncluding", false);
  ToFrom.tofromBool(node, CustomRangeCausedByFilters, "CustomRangeCausedByFilters", false);
  ToFrom.tofromDouble(node, ExpandMinValue, "ExpandMinValue", 0);
  ToFrom.tofromDouble(node, ExpandMaxValue, "ExpandMaxValue", 0);
}

TAttributeBin::TAttributeBin(TTable* table, std::unique_ptr<TSettingsBase> settings)
    : TWithSettings(table, std::move(settings)) {
  // Stands until DecideDataType derives the type from the input and the unit.
  FDataType = adtDateTime;
}

TAttributeBin::~TAttributeBin() = default;

TExpressionStringSettings TAttributeBin::BinExpressionSettings() {
  return TExpressionStringSettings(eslScalar, ertAny, TKivAvailableScopesSet::FromBits(269), genNoHTML);
}

// The computed bins are dropped before the caller gets the reference, so a change can't leave bins
// that belong to other settings. The setters therefore compare first and return false without
// coming here, which keeps the bins when nothing changes.
TAttributeBin::TSettings& TAttributeBin::EditSettings(std::string_view reason) {
  LU_ASSERT_MSG(!Initializing(), "During initialization settings are immutable. Use Settings() instead.");
  DeInitialize(reason);
  return static_cast<TSettings&>(*FSettings);
}

// Compares the UID alone; a reference that differs in something else but names the same attribute
// is not stored.
bool TAttributeBin::SetInputAttribute(const TTableItemRef& reference) {
  if (reference.UID == TypedSettings().InputAttribute.UID) return false;
  EditSettings("SetInputAttribute").InputAttribute = reference;
  return true;
}

// The size is kept as expression text, so the comparison is textual: a stored "5+5" differs from
// size 10 and is replaced by the plain number.
bool TAttributeBin::SetBinning(TDateBinning binning, double size) {
  const std::string text = FloatToStrSep(size, 0, 15, ".", "");
  const TSettings& settings = TypedSettings();
  if (binning == settings.Binning && text == settings.NumExpression.Text()) return false;
  TSettings& edited = EditSettings("SetBinning");
  edited.Binning = binning;
  edited.NumExpression.SetText(text);
  return true;
}

bool TAttributeBin::SetHasRestMaxCategories(bool below, bool above, double expandMin, double expandMax) {
  const TSettings& settings = TypedSettings();
  if (below == settings.HasRestMinCategory && above == settings.HasRestCategory &&
      expandMin == settings.ExpandMinValue && expandMax == settings.ExpandMaxValue)
    return false;
  TSettings& edited = EditSettings("SetHasRestMaxCategories");
  edited.HasRestMinCategory = below;
  edited.HasRestCategory = above;
  edited.ExpandMinValue = expandMin;
  edited.ExpandMaxValue = expandMax;
  return true;
}

// While the custom range is off and stays off, differences in the other arguments count as no
// change and are not stored.
bool TAttributeBin::SetStartBin(bool custom, double start, double end, bool causedByFilters, bool endIncluding) {
  const TSettings& settings = TypedSettings();
  if (custom == settings.CustomStartEnd &&
      (!custom || (start == settings.StartBin && end == settings.EndBin &&
                   causedByFilters == settings.CustomRangeCausedByFilters &&
                   endIncluding == settings.CustomEndIncluding)))
    return false;
  TSettings& edited = EditSettings("SetStartBin");
  edited.CustomStartEnd = custom;
  edited.StartBin = start;
  edited.EndBin = end;
  edited.CustomRangeCausedByFilters = causedByFilters;
  edited.CustomEndIncluding = endIncluding;
  return true;
}

bool TAttributeBin::SetBinLimit(int32_t limit) {
  if (limit == TypedSettings().BinLimit) return false;
  EditSettings("SetBinLimit").BinLimit = limit;
  return true;
}

// The size results from an expression, so asking for it may run the whole initialization.
double TAttributeBin::BinSize() {
  EnsureInitialized();
  return FBinSize;
}

// Index 0 and the last index stand for rest bins only while the matching flag is set; otherwise
// they are regular bins. Nothing is initialized here, so the answer reflects the last computation
// or the loaded cache.
bool TAttributeBin::IsRestValue(int32_t valueIndex) const {
  if (valueIndex == RestValueIndex) return true;
  if (RestMinInUse && valueIndex == 0) return true;
  return RestMaxInUse && valueIndex >= 0 && valueIndex == FUniqueValueCount - 1;
}

void TAttributeBin::Assign(const TTableItem& source, bool copyUID) {
  TAttribute::Assign(source, copyUID);
  const auto* a = dynamic_cast<const TAttributeBin*>(&source);
  LU_ASSERT_MSG(a, "Please use same descendant class for procedure assign.");
  const TSettings& from = a->TypedSettings();
  TSettings& to = static_cast<TSettings&>(*FSettings);
  to.ExpressionString = from.ExpressionString;
  to.NumExpression = from.NumExpression;
  to.Binning = from.Binning;
  to.InputAttribute = from.InputAttribute;
  to.StartABinAtValue = from.StartABinAtValue;
  to.CustomStartEnd = from.CustomStartEnd;
  to.StartBin = from.StartBin;
  to.BinLimit = from.BinLimit;
  to.HasRestMinCategory = from.HasRestMinCategory;
  to.HasRestCategory = from.HasRestCategory;
  to.EndBin = from.EndBin;
  to.CustomEndIncluding = from.CustomEndIncluding;
  to.CustomRangeCausedByFilters = from.CustomRangeCausedByFilters;
}

TTableItem* TAttributeBin::ResolveForTable(TBaseOptions options, const TTable* table) {
  // Bins whose inputs lead back to themselves stop at the first bin met again instead of recursing.
  if ((options & boResolveBinning) && !FResolving) {
    FResolving = true;
    // Clears the mark on every way out, including an exception from the input's own resolving; a
    // mark left set would stop later calls from resolving.
    lu::on_leave resolved([this] { FResolving = false; });
    TMultiDataSet* dataSet = Table() ? Table()->MultiDataSet : nullptr;
    const TUID uid = TypedSettings().InputAttribute.UID;
    TTableItem* input = dataSet && !uid.empty() ? dataSet->GetAttributeByUID(uid) : nullptr;
    // The input is followed if it lives in this bin's table or a global one, or is the broken
    // reference. In other cases the bin answers for itself.
    if (input && input != this &&
        (input->Table() == Table() || (input->Table() && input->Table()->IsGlobal()) ||
         input->UID() == TUID::BrokenReference()))
      return input->ResolveForTable(options, table);
  }
  // A null table accepts the bin as it is; a table other than its own gets null.
  return table && table != Table() ? nullptr : this;
}

// One sequence of calls both reads and writes, so the order and widths here are the cache layout
// and must stay the same for both directions. The unit and the flags travel through fixed-width
// locals, which are copied back to the fields only on loading.
void TAttributeBin::tofromAttrCache(const TLoadSave& ToFrom, TStream* stream) {
  if (ToFrom.isLoading()) {
    CheckFunctionBehaviorChanges(ToFrom, TypedSettings().ExpressionString);
    CheckFunctionBehaviorChanges(ToFrom, TypedSettings().NumExpression);
  }
  int32_t binning = CalculatedBinning.ToInt();
  ToFrom.tofromBinary32(*stream, binning);
  ToFrom.tofromBinary64(*stream, LastBinEnd);
  ToFrom.tofromBinary64(*stream, FBinSize);
  uint8_t restMax = RestMaxInUse ? 1 : 0;
  uint8_t restMin = RestMinInUse ? 1 : 0;
  ToFrom.tofromBinary8(*stream, restMax);
  ToFrom.tofromBinary8(*stream, restMin);
  if (ToFrom.isLoading()) {
    // Checked before the conversion, so a damaged stream ends in an exception instead of a unit
    // that doesn't exist.
    if (binning < 0 || binning >= TDateBinning::Count) throw lu::exception("Stream Read Error");
    CalculatedBinning = TDateBinning::FromInt(binning);
    RestMaxInUse = restMax != 0;
    RestMinInUse = restMin != 0;
  }
  TAttribute::tofromAttrCache(ToFrom, stream);
}

TTableItem* TAttributeBin::FetchInputAttribute() {
  TTableItem* input = GetDependencyItem(TypedSettings().InputAttribute.UID, loSearchCurrentTableAndGlobals);
  if (!input) throw lu::exception("Input attribute for attribute bin is not optional");
  return input;
}

// A size of 1 stands if the compilation or the evaluation fails. Errors are tested after
// evaluating as well, because evaluation can add some. A negative result becomes 0, and an
// expression that can't be evaluated but reports no error also leaves 0; FindBinRange rejects
// both.
void TAttributeBin::EvaluateBinSize() {
  FBinSize = 1;
  const TDependencyCallback callback = RegisterDependencyCallback();
  const std::unique_ptr<TKiv> kiv = CompileForDashboardItem(TypedSettings().NumExpression, Table(), nullptr, &callback);
  double value = 0;
  if (kiv->Errors.empty() && kiv->FCanEvaluate && kiv->FEvalOut) value = kiv->FEvalOut->AsDouble(kiv.get());
  if (!kiv->Errors.empty()) throw InitializeError("Invalid bin size: " + JoinStringSet(MessageTextSet(kiv->Errors), ", "));
  FBinSize = value < 0 ? 0 : value;
}

// Resolves dbCustom to a real unit by comparing the text the expression yields with the known
// names; other settings are taken over as they are.
void TAttributeBin::EvaluateCalculatedBinning() {
  CalculatedBinning = TypedSettings().Binning;
  if (CalculatedBinning != dbCustom) return;
  const TDependencyCallback callback = RegisterDependencyCallback();
  const std::unique_ptr<TKiv> kiv =
      CompileForDashboardItem(TypedSettings().ExpressionString, Table(), nullptr, &callback);
  std::string text;
  if (kiv->Errors.empty() && kiv->FCanEvaluate && kiv->FEvalOut && kiv->FEvalOut->Code == 0)
    text = kiv->FEvalOut->ToStandardText(StandardFormatSettings);
  for (const auto& [name, unit] : CustomUnitNames) {
    if (text == name) {
      CalculatedBinning = unit;
      return;
    }
  }
  // Leaves a real unit behind even on failure, since code that switches on CalculatedBinning
  // asserts on dbCustom.
  CalculatedBinning = dbYear;
  throw InitializeError("Bin expression not valid");
}

// Needs the resolved unit, so it runs after EvaluateCalculatedBinning. An interval keeps the
// input's type, as do times and durations whatever the unit; an integer input binned by month
// becomes a date.
void TAttributeBin::DecideDataType(const TTableItem& input) {
  const TAttributeDataType type = input.DataType();
  if (type == adtTime || type == adtDuration || CalculatedBinning == dbInterval) {
    SetDataType(type);
  } else if (CalculatedBinning == dbHour || CalculatedBinning == dbMinute) {
    SetDataType(adtDateTime);
  } else {
    SetDataType(adtDate);
  }
}

// Moves by a signed, nonzero size and insists on real progress in that direction, without which
// the loops calling it would not end. Half a day truncates to no move and throws, and so does an
// interval too small to change a very large value. The negated comparison makes NaN throw too.
double TAttributeBin::Step(double value, double size) const {
  const double moved = BinShift(value, CalculatedBinning, size);
  if (!(size > 0 ? moved > value : moved < value)) throw InitializeError(NotWholeSizeMessage);
  return moved;
}

namespace {

// For an item that is not an attribute, the first unique value is taken as the smallest and the
// last as the largest, which relies on ascending order just as MakeBins does. An item without
// values gives 0.
double InputMinimum(const TTableItem& input) {
  if (const auto* attribute = dynamic_cast<const TAttribute*>(&input)) return attribute->MinValue();
  return input.UniqueValueCount() > 0 ? input.NumericValue(0) : 0.0;
}

double InputMaximum(const TTableItem& input) {
  if (const auto* attribute = dynamic_cast<const TAttribute*>(&input)) return attribute->MaxValue();
  const int32_t count = input.UniqueValueCount();
  return count > 0 ? input.NumericValue(count - 1) : 0.0;
}

}  // namespace

// Reads the size and the unit, so both must be evaluated before. It also sets the rest flags from
// the settings; ApplyRestBins may clear them again when a rest bin proves needless.
TAttributeBin::TBinRange TAttributeBin::FindBinRange(const TTableItem& input) {
  const TSettings& settings = TypedSettings();
  const TDateBinning unit = CalculatedBinning;
  const double s = FBinSize;
  TBinRange range{InputMinimum(input), InputMaximum(input)};
  if (settings.CustomStartEnd) {
    // The next larger double keeps a start that lies on the grid from slipping one bin down: 0.3 /
    // 0.1 comes out just under 3 and would start at 0.2, while the next double after 0.3 divides
    // to at least 3.
    range.Lo = std::nextafter(settings.StartBin, std::numeric_limits<double>::infinity());
    range.Hi = settings.EndBin;
  }
  // A size that gives no step would make every walk below stand still (and a calendar start of
  // size 0 has no month); it fails here with the error the first bin would give.
  if (!(s > 0 && std::isfinite(s)) || !std::isfinite(range.Lo) || !std::isfinite(range.Hi))
    throw InitializeError(NotWholeSizeMessage);

  double t = 0;
  if (input.DataType() != adtDuration) {
    t = BinStart(range.Lo, unit, s);
  } else {
    // A duration has no calendar date to align to, so its first start is a multiple of a fixed
    // number of days: a smallest value of 100 days binned by month starts at floor(100 / 28) * 28
    // = 84.
    const double lo = range.Lo;
    const auto fixed = [&](double days) { return std::floor(std::floor(lo) / days) * days; };
    switch (unit.ToInt()) {
      case dbYear: t = fixed(365); break;
      case dbQuarter: t = fixed(91); break;
      case dbMonth: t = fixed(28); break;
      case dbWeek: t = fixed(7); break;
      case dbDay: t = fixed(s); break;
      case dbHour:
      case dbMinute: t = BinStart(lo, unit, s); break;
      case dbInterval: t = std::floor(lo / s) * s; break;
      default:
        LU_ASSERT_REPORT(false, CustomUnitAssertion, __LINE__, "");
        t = BinStart(lo, dbMinute, s);
        break;
    }
  }
  // The prescribed value becomes a bin start, and the walk goes down from it until it reaches or
  // passes the regular first start t. With days of size 7, t = 98 and a value of 110, it visits
  // 103 and stops at 96. A value already at or below t is used unchanged, so empty bins may
  // precede the data.
  if (settings.StartABinAtValue != 0) {
    range.Lo = settings.StartABinAtValue;
    TStepGuard guard;
    while (range.Lo > t) {
      guard();
      range.Lo = Step(range.Lo, -s);
    }
  } else {
    // With a lower rest bin the regular bins begin at the bin of StartBin, even if the custom
    // range is off; smaller values are left to the rest bin.
    range.Lo = settings.HasRestMinCategory ? BinStart(settings.StartBin, unit, s) : t;
  }

  RestMinInUse = settings.HasRestMinCategory;
  RestMaxInUse = settings.HasRestCategory;

  // The bins' ends are exclusive: a largest value on a bin start gets a bin of its own.
  if (!settings.CustomStartEnd || (settings.CustomEndIncluding && !settings.HasRestCategory)) {
    // With size 10, a largest value of 40 moves the end to 50 and gets the bin starting at 40,
    // while 37 stays as the end because the bin starting at 30 already covers it.
    if (BinStart(range.Hi, unit, s) == range.Hi) range.Hi = Step(range.Hi, s);
  }
  return range;
}

// Settles how many regular bins stay beside the rest bins: first the range is fitted to the expand
// values, then cut to the limit, then grown again where a rest bin isn't worth its place. Without
// rest bins the range passes through untouched, and MakeBins applies the limit alone.
void TAttributeBin::ApplyRestBins(TBinRange& range) {
  if (!RestMinInUse && !RestMaxInUse) return;
  const TSettings& settings = TypedSettings();
  const double s = FBinSize;
  const int32_t limit = settings.BinLimit;
  double& lo = range.Lo;
  double& hi = range.Hi;
  // Puts the end on the grid, past the bin that holds it: with size 10, 37 becomes 40 and 40
  // becomes 50. The steps down below then stay on bin starts.
  if (RestMaxInUse) hi = Step(BinStart(hi, CalculatedBinning, s), s);
  LU_ASSERT_REPORT(lo <= hi, "value <= endValue", __LINE__, "");

  if (RestMaxInUse) {
    TStepGuard guard;
    // Ends at the last bin start not above ExpandMaxValue: from 40 with a value of 25, the end
    // goes to 30 and then 20.
    while (hi > settings.ExpandMaxValue) {
      guard();
      hi = Step(hi, -s);
    }
  }
  if (RestMinInUse) {
    TStepGuard guard;
    // The mirror image: lo ends at the first bin start above ExpandMinValue, so from 0 with a
    // value of 5 it goes to 10.
    while (lo <= settings.ExpandMinValue) {
      guard();
      lo = Step(lo, s);
    }
  }

  int64_t count = 0;
  for (double x = lo; x < hi; x = Step(x, s)) {
    if (++count > MaxBinCount) ThrowTooManyBins();
  }
  const auto inUse = [&] { return (RestMinInUse ? 1 : 0) + (RestMaxInUse ? 1 : 0); };
  // The total includes the rest bins, because the limit covers them too.
  int64_t c = count + inUse();

  if (limit > 0 && c > limit) {
    while (c > limit) {
      // Regular bins are given up at the side that has a rest bin to take their values, the upper
      // side when both have one. Eight regular bins and an upper rest bin under a limit of 5 lose
      // four, leaving four and the rest bin.
      if (RestMaxInUse) {
        hi = Step(hi, -s);
      } else {
        lo = Step(lo, s);
      }
      --c;
    }
  }
  LU_ASSERT_REPORT(c <= limit || limit <= 0, "currentBinCount <= BinLimit || BinLimit <= 0", __LINE__, "");

  // Grows the regular bins back into a rest bin that would hold nothing, and while the limit allows.
  for (;;) {
    // If one more step reaches ExpandMinValue, the rest bin would stand for a single regular bin,
    // so that bin replaces it. One bin goes and one comes, which is why c stays the same.
    if (RestMinInUse && BinShift(lo, CalculatedBinning, -s) <= settings.ExpandMinValue) {
      RestMinInUse = false;
      lo = Step(lo, -s);
    }
    if (!RestMinInUse && !RestMaxInUse) break;
    // Same exchange at the top: with size 10, hi at 20 and ExpandMaxValue 25, the rest bin gives
    // way to the bin from 20 to 30.
    if (RestMaxInUse && BinShift(hi, CalculatedBinning, s) > settings.ExpandMaxValue) {
      RestMaxInUse = false;
      hi = Step(hi, s);
    }
    // Growing adds one bin at each side with a rest bin, so there must be room for both at once.
    // Each round raises c towards the limit or removes the last rest bin, and so the loop ends.
    if (limit <= 0 || c + inUse() > limit) break;
    if (RestMinInUse) {
      lo = Step(lo, -s);
      ++c;
    }
    if (RestMaxInUse) {
      hi = Step(hi, s);
      ++c;
    }
    if (c > MaxBinCount) ThrowTooManyBins();
  }
  range.Count = c;
}

// The list and the count grow together, which makes the newest bin's index the count minus one.
void TAttributeBin::AddBinValue(double x, std::vector<double>& numbers) {
  numbers.push_back(x);
  ++FUniqueValueCount;
}

void TAttributeBin::StoreBinValues(std::vector<double>& numbers) {
  const size_t n = numbers.size();
  switch (FDataType.ToInt()) {
    case adtString:
      for (size_t i = 0; i < n; ++i) UniqueValuesString.Add(StringBinText);
      break;
    case adtInteger: {
      std::vector<int64_t> values;
      values.reserve(n);
      constexpr double Int64Limit = 9223372036854775808.0;
      // Converting a double outside the int64 range is undefined, so such a start is stored as 0.
      // The upper bound is exclusive because 2^63 itself no longer fits.
      for (const double x : numbers)
        values.push_back(x >= -Int64Limit && x < Int64Limit ? static_cast<int64_t>(x) : 0);
      UniqueValuesInt64 = TMemoryMappedFileArray<int64_t>(std::move(values));
      break;
    }
    case adtDouble:
    case adtCurrency:
    case adtPercentage:
      UniqueValuesDouble = TMemoryMappedFileArray<double>(std::move(numbers));
      break;
    case adtDateTime:
    case adtDate:
    case adtTime:
    case adtDuration: {
      std::vector<TDateTime> dates(numbers.begin(), numbers.end());
      UniqueValuesDateTime = TMemoryMappedFileArray<TDateTime>(std::move(dates));
      break;
    }
    case adtSpecialValue:
      for (size_t i = 0; i < n; ++i) UniqueValuesString.Add("");
      break;
    case adtBoolean:
      UniqueValuesBool.assign(n, 0);
      break;
    default:
      LU_ASSERT(false);
  }
}

// Walks the bins and the input's unique values side by side in one pass, which is correct only if
// the input's numeric values ascend. Records are translated afterwards through the table from
// input index to bin index, so no record's value is compared with a bin.
void TAttributeBin::MakeBins(TTableItem& input, TBinRange range) {
  const TSettings& settings = TypedSettings();
  const double s = FBinSize;
  const int32_t limit = settings.BinLimit;
  const int32_t inputCount = input.UniqueValueCount();
  // Input value index -> bin index; -2 until a bin takes the value.
  std::vector<int32_t> binOfValue(static_cast<size_t>(std::max(inputCount, 0)), EmptyValueIndex);
  FUniqueValueCount = 0;
  PrepareUniqueValues(0);
  std::vector<double> numbers;

  double lo = range.Lo;
  // The lower rest bin is stored as one bin just below the regular ones. The walk tests upper ends
  // only, so this first bin takes every smaller value, however far below it lies.
  if (RestMinInUse) lo = Step(lo, -s);
  const int32_t restMax = RestMaxInUse ? 1 : 0;
  int32_t v = 0;
  double w = lo;
  // The body runs before the end test, so an input without values still yields one bin. From 0 to
  // 25 with size 10 the starts are 0, 10 and 20; the next, 30, is not below 25 and ends the walk.
  for (;;) {
    AddBinValue(lo, numbers);
    w = Step(lo, s);
    const int32_t bin = FUniqueValueCount - 1;
    while (v < inputCount && input.NumericValue(v) < w) binOfValue[static_cast<size_t>(v++)] = bin;
    const bool limitAllows = limit <= 0 || FUniqueValueCount < limit;
    if (!(limitAllows && w < range.Hi && s > 0)) break;
    // Keeps a place for the upper rest bin, which is added after the walk.
    if (FUniqueValueCount + restMax >= MaxBinCount) ThrowTooManyBins();
    lo = w;
  }
  if (RestMaxInUse) AddBinValue(range.Hi, numbers);
  const int32_t last = FUniqueValueCount - 1;
  // What lies beyond the walk goes into the last bin: the upper rest bin if there is one,
  // otherwise the last regular bin. With limit 3, size 10 and a start of 0, a value of 95 lands in
  // the bin starting at 20.
  for (; v < inputCount; ++v) binOfValue[static_cast<size_t>(v)] = last;
  LastBinEnd = w;

  StoreBinValues(numbers);
  const std::vector<TValueIndex> inputIndexes = input.ValueIndexesForTable(*Table());
  const int32_t records = Table()->DataCount();
  UniqueValueOfDataRecord.SetBitsFor(FUniqueValueCount);
  UniqueValueOfDataRecord.SetLength(records);
  for (int32_t r = 0; r < records && static_cast<size_t>(r) < inputIndexes.size(); ++r) {
    const TValueIndex index = inputIndexes[static_cast<size_t>(r)];
    // Indexes that don't point at an input value, such as the negative special ones, are passed on
    // unchanged, so an empty record stays empty.
    UniqueValueOfDataRecord.Set(r, index >= 0 && index < inputCount ? binOfValue[static_cast<size_t>(index)] : index);
  }
  UniqueValueOfDataRecord.Compact();
  FinishUniqueValues(FUniqueValueCount);
}

// Layers the bin's own settings over those of the input, or of the application when there is no
// input. The unit's date format is applied only if the bin sets no date format of its own or
// serves as a temporary attribute.
TDisplaySettings TAttributeBin::BinDisplaySettings(TTableItem* input) const {
  const IModelSettings* applicationSettings = Table()->ModelSettings();
  const TDisplaySettings base =
      input ? input->ComputedDisplaySettings() : applicationSettings->ApplicationDisplaySettings();
  TDisplaySettings settings = base.OverrideWith(FDisplaySettings);
  if (!FDisplaySettings.UseDateFormat || TempAttributeFor != taNone) {
    settings.UseDateFormat = true;
    switch (CalculatedBinning.ToInt()) {
      case dbYear: settings.Format.DateFormat = "yyyy"; break;
      case dbQuarter:
      case dbMonth: settings.Format.DateFormat = "mmm yyyy"; break;
      case dbWeek: settings.Format.DateFormat = "\\w w-yyyy"; break;
      case dbCustom: LU_ASSERT_REPORT(false, CustomUnitAssertion, __LINE__, ""); break;
      default: break;
    }
  }
  const double fraction = FBinSize - std::floor(FBinSize);
  // Decimals follow from the fractional part of the size: a whole size needs none, and 0.05 gives
  // ceil(log10(20)) = 2.
  const int32_t decimals =
      fraction > 0 ? std::max(0, static_cast<int32_t>(std::ceil(std::log10(1 / fraction)))) : 0;
  settings.Format.CurrencyDecimals = static_cast<uint8_t>(std::min(decimals, 255));
  if (FDataType == adtDuration) {
    settings.Format.DurationElements = 0;
    settings.MaxDecimals = 4;
  } else {
    settings.MaxDecimals = decimals;
  }
  // Lowering the maximum may leave it under an inherited minimum, so the minimum follows it down.
  settings.MinDecimals = std::min(settings.MinDecimals, settings.MaxDecimals);
  settings.AllowShortDurations = false;
  return settings;
}

// The steps depend on each other in this order: the type needs the unit, the range needs size,
// unit and type, MakeBins needs the final rest flags, and the display settings need the size, unit
// and data type. The fields are cleared first so that a run that fails early doesn't show values
// of the previous one.
void TAttributeBin::InitializeImpl() {
  CalculatedBinning = TypedSettings().Binning;
  FBinSize = 0;
  LastBinEnd = 0;
  RestMinInUse = false;
  RestMaxInUse = false;
  // A failed run leaves no rest bins behind for the texts and rest checks of the error values.
  const int pending = std::uncaught_exceptions();
  // Comparing with the count taken at the start recognizes an exception of this run, even when
  // initialization itself is called while another exception is being handled by a destructor.
  lu::on_leave forgetRestBins([&] {
    if (std::uncaught_exceptions() > pending) RestMinInUse = RestMaxInUse = false;
  });
  TTableItem* input = FetchInputAttribute();
  EvaluateBinSize();
  EvaluateCalculatedBinning();
  DecideDataType(*input);
  TBinRange range = FindBinRange(*input);
  ApplyRestBins(range);
  MakeBins(*input, range);
  LU_ASSERT_MSG(Table() && Table()->ModelReader(), "Table() && Table()->Application()");
  SetComputedDisplaySettings(BinDisplaySettings(input));
}

std::string TAttributeBin::FormatBound(double value, const TDisplaySettings& settings) const {
  return FormatDoubleForDataType(this, value, settings);
}

std::string TAttributeBin::FormatDateBound(double value, const TDisplaySettings& settings) const {
  // A whole day is passed as the range up to the next day; a moment with a time part is passed as
  // both start and end.
  return DateRangeToStr(value, HasTimePart(value) ? value : value + 1, settings.Format, " - ", true);
}

// Rest bins are described by the edge of their neighbour, not by their own stored value, so they
// are handled before the regular bins.
std::string TAttributeBin::BinDisplayText(TValueIndex i) {
  EnsureInitialized();
  if (i == RestValueIndex) return "rest";
  const TDisplaySettings& display = FComputedDisplaySettings;
  const bool dates = FDataType == adtDateTime || FDataType == adtDate;
  const double s = FBinSize;
  if (RestMaxInUse && i >= 0 && i == FUniqueValueCount - 1) {
    if (i == 0) return "rest";
    // The edge is the end of the last regular bin: if that starts at 20 with size 10, the text has
    // the sign followed by 30.
    const double e = BinShift(NumericValue(i - 1), CalculatedBinning, s);
    return GreaterOrEqualSign + " " + (dates ? FormatDateBound(e, display) : FormatBound(e, display));
  }
  if (RestMinInUse && i == 0) {
    if (FUniqueValueCount < 2) return "Rest";
    // Bin 1 is the first regular bin, and its start is where the lower rest bin ends.
    const double c = NumericValue(1);
    return "< " + (dates ? FormatDateBound(c, display) : FormatBound(c, display));
  }
  if (i < 0) return ValueToDisplayString(i, display);

  const TSettings& settings = TypedSettings();
  TDisplaySettings used = display;
  double c = NumericValue(i);
  double e = BinShift(c, CalculatedBinning, s);
  bool clipped = false;
  // When filters caused the range, an outer bin shows the filter bound instead of the grid bound:
  // a bin from 10 to 20 under a filter minimum of 12 starts its text at 12. Up to four decimals
  // are then allowed, as a filter bound need not fit the precision of the bin size. A side with a
  // rest bin is left alone.
  if (settings.CustomStartEnd && settings.CustomRangeCausedByFilters) {
    if (!RestMinInUse && c < FilterRangeMin) {
      c = FilterRangeMin;
      used.MaxDecimals = std::max(used.MaxDecimals, 4);
    }
    if (!RestMaxInUse && e > FilterRangeMax) {
      e = FilterRangeMax;
      clipped = true;
      used.MaxDecimals = std::max(used.MaxDecimals, 4);
    }
  }
  if (dates) return DateRangeToStr(c, e, used.Format, " ... ", true);
  std::string text = FormatBound(c, used);
  // A bin of size 1 shows its start alone, except for weeks, where one unit spans seven days.
  if (e != c && s != 0 && !(s == 1 && CalculatedBinning != dbWeek)) {
    const TTableItem* input =
        Table() ? Table()->FindAttributeByUID(settings.InputAttribute.UID, loSearchCurrentTableOnly) : nullptr;
    // Bin ends are exclusive, so for whole numbers the bin from 10 to 20 reads as 10 to 19. An end
    // cut off at the filter bound is shown as it is.
    if (!clipped && input && input->DataType() == adtInteger) e -= 1;
    text += " ... " + FormatBound(e, used);
  }
  return text;
}

}  // namespace DudizezAzevoz

/*
 * Keeps a numeric selection as a lower and an upper bound and translates it between the stored
 * state, typed or slider requests, display text and JSON. The state itself lives in a companion
 * item that is created on first use, as are the available values and the selected indexes. Reads
 * go through CurrentState; a new state goes through StoreState, which writes the companion and
 * then announces the change. A viewer request is first turned into a complete state by
 * ParseFilterValue, using the available range for limits, and only then stored.
 */
#include "controls/UFilterRange.h"

#include "StringConvert.h"
#include "SysUtils.h"
#include "UAssert.h"
#include "controls/UControlCompanions.h"
#include "controls/UAvailableValuesRange.h"
#include "controls/UEndUserStateRange.h"
#include "controls/USelectedValueIndexesRange.h"
#include "controls/UUserFilterSettings.h"
#include "json/UJSONBuilder.h"
#include "log/ULogging.h"
#include "model/UDependencyCallback.h"
#include "model/UDisplaySettings.h"
#include "model/UModelReader.h"
#include "model/UModelSettings.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/UTableItemEntry.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "tables/UTableModelContext.h"
#include "text/UStringRoutines.h"
#include "views/UViewTaskItems.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

namespace DudizezAzevoz {

namespace {

// A new filter shows the whole available range: its default value is only this comment.
constexpr const char* DefaultValueHint =
    "//Please supply a set containing at least one value, e.g.: [4] or [0,10]. The default range will then be set "
    "between the smallest and largest value in the set (i.e. [4..4] or [0..10]).";

constexpr const char* LessOrEqual = "\u2264";

// A number of a typed duration in days; none for a word outside the units.
bool DurationInDays(double number, const std::string& unit, double& days) {
  // Durations are held in days, so 36 hours becomes 1.5 and 90 minutes becomes 0.0625. A year
  // counts as 365 days, the same factor RoundSliderBound uses. For an unknown unit days is left
  // untouched, so the caller has to look at the result first.
  if (unit == "hour" || unit == "hours") {
    days = number / 24;
  } else if (unit == "minute" || unit == "minutes") {
    days = number / 1440;
  } else if (unit == "second" || unit == "seconds") {
    days = number / 86400;
  } else if (unit == "year" || unit == "years") {
    days = number * 365;
  } else if (unit == "day" || unit == "days") {
    days = number;
  } else {
    return false;
  }
  return true;
}

// The number texts a value reader of the type reads; the readers know no unknown type.
TAttributeDataType NumberReader(TAttributeDataType type) {
  return type == adtUnknown ? TAttributeDataType(adtDouble) : type;
}

// Removes each occurrence of part, so "1,234,567" without "," gives "1234567". The check for an
// empty part is needed: find would keep matching at the same position while erase removed nothing,
// and the loop would not end.
std::string Without(std::string text, const std::string& part) {
  if (part.empty()) return text;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at)) text.erase(at, part.size());
  return text;
}

}  // namespace

// The default value is one value or a list.
TFilterRange::TFilterRange(TTable* table) : TControlFilter(table, 3) { setDefaultValueExpression(DefaultValueHint); }

// The list carries the addresses of the three companion pointers next to those of the base class.
// The getters below create a companion again whenever its pointer is null, so a pointer may be
// cleared at any time between calls; a new cached companion has to be added here too.
std::vector<TCachedTableItemReferenceInvalidator> TFilterRange::GetCachedTableItemReferences() {
  std::vector<TCachedTableItemReferenceInvalidator> references = TControlFilter::GetCachedTableItemReferences();
  references.emplace_back(&FSelectedValueIndexesRange);
  references.emplace_back(&FEndUserStateRange);
  references.emplace_back(&FAvailableValuesRange);
  return references;
}

// Creates the companion in the filter's own table on first use. The dependency is reported on
// every call, not just on creation, since a later caller that found the cached item would
// otherwise not be tied to it.
TAvailableValuesRange* TFilterRange::GetAvailableValues(const TDependencyCallback& deps) const {
  if (FAvailableValuesRange == nullptr) {
    LU_ASSERT(Table() != nullptr);
    FAvailableValuesRange.Set(TAvailableValuesRange::Create(*Table(), *this), CachedReferenceRegistry());
  }
  deps(FAvailableValuesRange->UID());
  return FAvailableValuesRange;
}

// Unlike the other two companions, this one is created in the global table of the multi data set,
// so the filter's table must belong to one before the state can be read or written.
TEndUserStateRange* TFilterRange::EndUserState(const TDependencyCallback& deps) const {
  if (FEndUserStateRange == nullptr) {
    LU_ASSERT(Table() != nullptr && Table()->MultiDataSet != nullptr);
    TTable* global = Table()->MultiDataSet->GetGlobalTable();
    LU_ASSERT(global != nullptr);
    FEndUserStateRange.Set(TEndUserStateRange::Create(*global, *this), CachedReferenceRegistry());
  }
  deps(FEndUserStateRange->UID());
  return FEndUserStateRange;
}

TTableItem* TFilterRange::GetEndUserState(const TDependencyCallback& deps) { return EndUserState(deps); }

TTableItemSelectedValueIndexes* TFilterRange::GetSelectedValueIndexes(const TDependencyCallback& deps) const {
  if (FSelectedValueIndexesRange == nullptr) {
    LU_ASSERT(Table() != nullptr);
    FSelectedValueIndexesRange.Set(TSelectedValueIndexesRange::Create(*Table(), *this), CachedReferenceRegistry());
  }
  deps(FSelectedValueIndexesRange->UID());
  return FSelectedValueIndexesRange;
}

// Gives a reference into the companion's output, not a copy. Methods that change a single field,
// such as SetIncludeEnd, take a copy, alter it and store the whole state.
const TRangeState& TFilterRange::CurrentState(const TDependencyCallback& deps) const {
  return EndUserState(deps)->TypedInitializedOutput()->State;
}

// The notification comes after the write, so that code reacting to it reads the new bounds.
// SetSelectionToDefault bypasses this method and therefore calls SelectionChanged itself.
void TFilterRange::StoreState(const TRangeState& state) {
  EndUserState(NoDependencyTracking)->setEndUserState(state);
  SelectionChanged();
}

void TFilterRange::InitializeImpl() {
  UpdateEnabled();
  (void)TableModelReader(Table());
  // The callback is passed to the attribute lookup so that what the lookup reads is registered as
  // a dependency of this initialization.
  const TDependencyCallback deps = RegisterDependencyCallback();
  TTableItem* attribute = GetFilterAttribute(deps);
  // Settings are layered: the attribute's computed settings, or the application's when there is no
  // attribute, form the base, and the filter's own settings override them.
  TDisplaySettings display =
      attribute != nullptr ? attribute->ComputedDisplaySettings().OverrideWith(FDisplaySettings)
                           : Table()->ModelSettings()->ApplicationDisplaySettings().OverrideWith(FDisplaySettings);
  // These two adjustments follow the merge, so they hold whatever the layers say: an empty null
  // text gets a visible fallback, and short durations stay off even if a layer allows them.
  if (display.NullValueDisplayString.empty()) display.NullValueDisplayString = "NULL";
  display.AllowShortDurations = false;
  SetComputedDisplaySettings(display);
}

// A single value is a range whose two bounds are equal: "5" is passed on as the pair "5", "5", in
// the standard format.
void TFilterRange::SetSelectedValue(const std::string& text) {
  SetSelectedValues({text, text}, StandardFormatSettings);
}

// The present state is copied as a seed for the conversion, which also receives the available
// values and the data type. The result replaces the state as a whole.
void TFilterRange::SetSelectedValues(const std::vector<std::string>& texts, const TFormatSettings& settings) {
  const TRangeState seed = CurrentState(NoDependencyTracking);
  StoreState(RangeStateFromTexts(texts, settings, seed, *GetAvailableValues(NoDependencyTracking),
                                 GetValuesDataType(NoDependencyTracking)));
}

void TFilterRange::SetSelectionToDefault() {
  EndUserState(NoDependencyTracking)->SetSelectionToDefault();
  SelectionChanged();
}

void TFilterRange::SetIncludeEnd(bool includeEnd) {
  TRangeState state = CurrentState(NoDependencyTracking);
  state.IncludeEnd = includeEnd;
  StoreState(state);
}

// Storing the unchanged state sends it through setEndUserState again and also raises the change
// notification.
void TFilterRange::RevalidateEndUserState() { StoreState(CurrentState(NoDependencyTracking)); }

std::string TFilterRange::BoundText(double value, TAttributeDataType type, const TFormatSettings& settings) const {
  switch (type.ToInt()) {
    case adtDouble:
    case adtCurrency:
    case adtPercentage:
    case adtUnknown: {
      // Six decimals would cut a bound that a slider or a linked filter set; the shortest text that
      // reads back as the same number keeps it (fifteen decimals would show 20.1 as
      // 20.100000000000001). Numbers too large or too small for a short fixed form keep the stored one.
      std::array<char, 40> buffer{};
      // With "," as decimal separator 20.1 becomes "20,1". A fixed form longer than 24 characters,
      // or one that does not fit the buffer, falls back to StoredDoubleText; the separator is
      // replaced in either text.
      const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
      std::string text = written.ec == std::errc() && written.ptr - buffer.data() <= 24
                             ? std::string(buffer.data(), written.ptr)
                             : StoredDoubleText(value);
      if (settings.DecimalSeparator() != ".") {
        const size_t point = text.find('.');
        if (point != std::string::npos) text.replace(point, 1, settings.DecimalSeparator());
      }
      // A percentage only gets the sign appended, the number is not scaled: 20.1 gives "20.1%".
      return type == adtPercentage ? text + "%" : text;
    }
    case adtDeprecated0:
    case adtDeprecated1:
    case adtSpecialValue:
    case adtString:
      return "";
    default:
      return DoubleToStringForDataType(type, value, settings, false);
  }
}

// Two texts, lower bound first, the same order in which SetSelectedValue passes its pair. The
// display variant below returns one combined text instead.
std::vector<std::string> TFilterRange::GetSelectedValueTexts(const TFormatSettings& settings,
                                                             const TDependencyCallback& deps) const {
  const TRangeState state = CurrentState(deps);
  const TAttributeDataType type = GetValuesDataType(deps);
  return {BoundText(state.Min, type, settings), BoundText(state.Max, type, settings)};
}

std::vector<std::string> TFilterRange::GetSelectedValueDisplayTexts(const TDependencyCallback& deps) {
  const TRangeState state = CurrentState(deps);
  // The computed display settings used below are filled by InitializeImpl, so the filter has to be
  // initialized before they are read.
  if (!Initialized()) EnsureInitialized();
  const TTableItem* attribute = FindFilterAttribute();
  const TDisplaySettings& display = FComputedDisplaySettings;
  std::string text = FormatDoubleForDataType(attribute, state.Min, display);
  // Only the upper sign depends on IncludeEnd; the lower bound always counts as part of the range.
  // Bounds 0 and 10 without the end read "0 ≤ x < 10", assuming plain number formatting.
  text += std::string(" ") + LessOrEqual + " x " + (state.IncludeEnd ? LessOrEqual : "<") + " ";
  text += FormatDoubleForDataType(attribute, state.Max, display);
  return {text};
}

// The text is read in the standard format, not the display format. One that cannot be parsed is
// not selectable, and the end-user state is then not consulted.
bool TFilterRange::IsValueSelectable(const std::string& text, const TDependencyCallback& deps) const {
  const TRangeValue value = ParseRangeValue(text, StandardFormatSettings, GetValuesDataType(deps));
  return value.Ok && EndUserState(deps)->Contains(value.Value);
}

TUserFilterSettings TFilterRange::GetUserFilterSettings() const {
  TUserFilterSettings settings = TControlFilter::GetUserFilterSettings();
  settings.IncludeEndValue = CurrentState(NoDependencyTracking).IncludeEnd;
  return settings;
}

void TFilterRange::SetFilterValue(const std::string& value) { StoreState(ParseFilterValue(value)); }

// Unknown types are accepted and handled as numbers, in line with BoundText and ParseEditBoxValue.
bool TFilterRange::AcceptsDataType(TAttributeDataType type) const {
  return type != adtString && type != adtDeprecated0 && type != adtDeprecated1 && type != adtSpecialValue;
}

TSelectedRange TFilterRange::GetSelectedRange(const TDependencyCallback& deps) const {
  const TRangeState& state = CurrentState(deps);
  return {state.Max, state.Min, true};
}

bool TFilterRange::SelectedRangeIncludesEnd() const { return CurrentState(NoDependencyTracking).IncludeEnd; }

TJSONObject TFilterRange::WriteJSON(const TDependencyCallback& deps) {
  TJSONObject json = TControlFilter::WriteJSON(deps);
  const TAttributeDataType type = GetValuesDataType(deps);
  const TRangeState state = CurrentState(deps);
  const TAvailableValuesRange::TOutput available = *GetAvailableValues(deps)->TypedInitializedOutput();
  json.Add("type", "rangeselector");
  json.Add("attrType", static_cast<int32_t>(type.ToInt()));
  json.AddObject("FormatSettings", ComputedDisplaySettings().ToJSON());
  json.AddArray("dataRange", TJSONArray().Add(available.Min).Add(available.Max));
  const TTableItem* attribute = FindFilterAttribute();
  TJSONArray values;
  // An attribute without any values yields an empty array rather than bounds that mean nothing;
  // without an attribute the bounds are still written.
  if (attribute == nullptr || attribute->UniqueValueCount() > 0) values.Add(state.Min).Add(state.Max);
  json.AddArray("values", values);
  if (available.ErrorRange) json.Add("ErrorRange", true);
  json.Add("selected", 0);
  json.Add("discreteValues", available.DiscreteValues);
  // Exact comparison of doubles works after a reset or a clamped entry, because ParseFilterValue
  // copies the available bounds unchanged in those cases.
  json.Add("ismaxRange", state.Min == available.Min && state.Max == available.Max);
  json.Add("includeEnd", state.IncludeEnd);
  if (type == adtDateTime || type == adtDate || type == adtTime) json.Add("disableEditBoxes", true);
  if (state.InputMinError) json.Add("InputMinError", true);
  if (state.InputMaxError) json.Add("InputMaxError", true);
  json.Add("prevusermin", FPrevUserMin);
  json.Add("prevusermax", FPrevUserMax);
  return json;
}

TRangeValue TFilterRange::ParseNumberLenient(const std::string& text, TAttributeDataType type,
                                             const TDisplaySettings& display) {
  const TAttributeDataType reader = NumberReader(type);
  // Validates before converting, so the 0 passed as default is not mistaken for a number that was
  // read.
  const auto read = [&](const std::string& candidate) {
    TRangeValue value;
    value.Ok = IsValidValueStringForDataType(reader, candidate, display.Format);
    if (value.Ok) value.Value = StringToDoubleForDataType(reader, candidate, 0, display.Format);
    return value;
  };
  // The text is tried as typed first; only if that fails are separators and a leading plus
  // dropped. With "," as thousand separator and plus signs switched on, "+1,234" is retried as
  // "1234".
  const TRangeValue direct = read(text);
  if (direct.Ok) return direct;
  std::string plain = Without(text, display.Format.ThousandSeparator);
  if (display.AddPlusToPositiveNumbers && !plain.empty() && plain.front() == '+') plain.erase(0, 1);
  return read(plain);
}

TRangeValue TFilterRange::ParseEditBoxValue(const std::string& text, const std::string& unit,
                                            const TDisplaySettings& display) const {
  const TAttributeDataType type = GetValuesDataType(NoDependencyTracking);
  switch (type.ToInt()) {
    case adtInteger:
    case adtDouble:
    case adtDateTime:
    case adtDate:
    case adtTime:
    case adtCurrency:
    case adtPercentage:
    case adtUnknown:
      return ParseNumberLenient(text, type, display);
    case adtDuration: {
      // The number is read as a plain double and then converted by its unit. Passing value.Value
      // twice works because the input is taken by value and only the output by reference. An
      // unknown unit makes the whole entry invalid.
      TRangeValue value = ParseNumberLenient(text, adtDouble, display);
      if (value.Ok) value.Ok = DurationInDays(value.Value, unit, value.Value);
      return value;
    }
    case adtBoolean: {
      if (CompareText(text, display.FalseStr) == 0) return {true, 0};
      if (CompareText(text, display.TrueStr) == 0) return {true, 1};
      return {};
    }
    default:
      return {};
  }
}

// Rounds a duration in the unit that suits its size, to the number of decimals shown; other types
// pass unchanged. With two decimals, 400 days is 1.0959 years, rounds to 1.10 and comes back as
// 401.5 days. Exactly 365 still counts in days.
double TFilterRange::RoundSliderBound(double x) {
  if (GetValuesDataType(NoDependencyTracking) != adtDuration) return x;
  // Seconds are the default, used for everything shorter than a minute, including 0.
  double factor = 86400;
  if (x > 365) {
    factor = 1.0 / 365;
  } else if (x >= 1) {
    factor = 1;
  } else if (x >= 1.0 / 24) {
    factor = 24;
  } else if (x >= 1.0 / 1440) {
    factor = 1440;
  }
  const double scale = std::pow(10.0, ComputedDisplaySettings().MaxDecimals) * factor;
  return std::round(scale * x) / scale;
}

// Works out the new state without storing it; SetFilterValue does that. The forms are tested in
// order: reset, edit box, slider. The remembered edit-box texts are the exception, as they are
// changed here directly.
TRangeState TFilterRange::ParseFilterValue(const std::string& value) {
  LogSetFilterValue(*this, value);
  const TBXMLNodePtr root = ParseJsonObjectNode(value);
  const TRangeState current = CurrentState(NoDependencyTracking);
  const TAvailableValuesRange::TOutput available = *GetAvailableValues(NoDependencyTracking)->TypedInitializedOutput();
  TRangeState result = current;
  // A reset widens the bounds to the available range but keeps IncludeEnd from the current state.
  if (root->FindChild("reset")) {
    result.Min = available.Min;
    result.Max = available.Max;
    return result;
  }
  if (root->FindChild("editbox")) {
    const bool maximum = root->FindChild("isMaximum") != nullptr;
    const TBXMLNodePtr valueNode = root->FindChild("value");
    if (!valueNode) return current;
    const std::string typed = valueNode->Value();
    std::string unit;
    std::string kept = typed;
    // For a duration, "value" holds just the number and "unit" its unit, so the text to remember
    // comes from "original". Both extra nodes are required for this type.
    if (GetValuesDataType(NoDependencyTracking) == adtDuration) {
      const TBXMLNodePtr unitNode = root->FindChild("unit");
      const TBXMLNodePtr originalNode = root->FindChild("original");
      LU_ASSERT_REPORT(unitNode && originalNode, "Prop", __LINE__, "");
      unit = unitNode->Value();
      kept = originalNode->Value();
    }
    const TRangeValue read = ParseEditBoxValue(typed, unit, ComputedDisplaySettings());
    bool& error = maximum ? result.InputMaxError : result.InputMinError;
    if (read.Ok) {
      error = false;
      double bound = read.Value;
      // A typed bound is clamped to the available range: 150 in a range of 0 to 100 becomes 100.
      if (bound < available.Min) bound = available.Min;
      if (bound > available.Max) bound = available.Max;
      if (maximum) {
        result.Max = bound;
        // The other bound is pushed along so that Min never exceeds Max here: typing 60 as minimum
        // for 20 to 40 gives 60 to 60, through the mirrored branch below.
        if (result.Min > bound) result.Min = bound;
      } else {
        result.Min = bound;
        if (result.Max < bound) result.Max = bound;
      }
    } else {
      // An unreadable text leaves both bounds alone and only raises the flag of its own side.
      error = true;
    }
    std::string& previous = maximum ? FPrevUserMax : FPrevUserMin;
    // Sending the same text again clears the flag: "abc" raises it the first time, and a second
    // "abc" in a row matches the remembered text and lowers it.
    if (kept == previous) {
      error = false;
    } else {
      previous = kept;
    }
    return result;
  }
  const TBXMLNodePtr minimum = root->FindChild("minimum");
  // A slider request without a minimum changes nothing. With only a minimum, the upper bound and
  // the error flags stay as they were; the flags are cleared once both bounds have been read.
  if (!minimum) return current;
  result.Min = RoundSliderBound(StrToFloat(minimum->Value()));
  const TBXMLNodePtr maximum = root->FindChild("maximum");
  if (!maximum) return result;
  result.Max = RoundSliderBound(StrToFloat(maximum->Value()));
  result.InputMinError = false;
  result.InputMaxError = false;
  return result;
}

MODEL_TABLE_ITEM_ENTRY(TFilterRange)

}  // namespace DudizezAzevoz

/*
 * Holds the settings of a period filter and gives access to the end user's selected period, which
 * is stored in a companion item. Most changes read the current state as a copy, alter it and pass
 * it to StoreState, which writes the companion and then announces the change. Questions about
 * dates combine that state with a TPeriodArithmetic, built anew from the current moment, the
 * cut-off setting and the attribute's first and last value. Accessors take a dependency callback,
 * so that a reader is tied to what it used; the changing methods pass NoDependencyTracking.
 */
#include "controls/UFilterPeriod.h"

#include "UAssert.h"
#include "controls/UEndUserStatePeriod.h"
#include "controls/UTableItemSelectedValueIndexes.h"
#include "model/UDependencyCallback.h"
#include "model/UDisplaySettings.h"
#include "model/UModelReader.h"
#include "model/UModelSession.h"
#include "model/UModelSettings.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/UTableItemEntry.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "tables/UTableModelContext.h"

#include <optional>

namespace DudizezAzevoz {

namespace {

// A new filter has no default selection: the text is only a comment, and the default period comes
// from the data.
constexpr const char* DefaultValueHint = "//defaultperiod('last', 7)";

}  // namespace

// The default value is a list of texts: a selection's text form.
TFilterPeriod::TFilterPeriod(TTable* table) : TFilterGrayValues(table, TExprScalarList(eslList).ToInt()) {
  FUnavailableHidden = uhGrayUnavailable;
  setDefaultValueExpression(DefaultValueHint);
  FForceDefaultValueInFavorite = true;
}

TFilterPeriod::~TFilterPeriod() = default;

// The same calls load and save, with the direction held by ToFrom, so one line per setting keeps
// both in step. The last argument of each is the setting's default.
void TFilterPeriod::tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) {
  TFilterGrayValues::tofromXML(ToFrom, node);
  // This name begins with F, unlike the names below. It is part of the stored form, so a renamed
  // one would no longer match documents saved with it.
  ToFrom.tofromEnumSet(node, FAvailableGranularities, "FAvailableGranularities", AllPeriodGranularities);
  ToFrom.tofromBool(node, FShowPeriodColors, "ShowPeriodColors", false);
  ToFrom.tofromColor(node, FCurrentRangeColor, "CurrentRangeColor", DefaultPeriodRangeColor);
  ToFrom.tofromColor(node, FCompareRangeColor, "CompareRangeColor", DefaultPeriodRangeColor);
  ToFrom.tofromBool(node, FCutOffAfterNow, "CutOffAfterNow", true);
  ToFrom.tofromBool(node, FReadOnly, "ReadOnly", false);
  // A period filter always filters through its default filter expression.
  if (ToFrom.isLoading()) setFilterExpression("");
}

void TFilterPeriod::AssignProperties(const TTableItem& source) {
  TFilterGrayValues::AssignProperties(source);
  const auto* other = dynamic_cast<const TFilterPeriod*>(&source);
  // A source of another type passes on only what the base class copies.
  if (other == nullptr) return;
  FShowPeriodColors = other->FShowPeriodColors;
  FCurrentRangeColor = other->FCurrentRangeColor;
  FCompareRangeColor = other->FCompareRangeColor;
  FAvailableGranularities = other->FAvailableGranularities;
}

std::vector<TCachedTableItemReferenceInvalidator> TFilterPeriod::GetCachedTableItemReferences() {
  std::vector<TCachedTableItemReferenceInvalidator> references = TFilterGrayValues::GetCachedTableItemReferences();
  references.emplace_back(&FSelectedValueIndexesPeriod);
  references.emplace_back(&FEndUserStatePeriod);
  return references;
}

// The cut-off is an input of the period rules, so a real change discards what was computed with
// the old value. Setting the same value again returns early and keeps it.
void TFilterPeriod::SetCutOffAfterNow(bool value) {
  if (FCutOffAfterNow == value) return;
  FCutOffAfterNow = value;
  DeInitialize("Mode change");
}

void TFilterPeriod::InitializeImpl() {
  UpdateEnabled();
  (void)TableModelReader(Table());
  const TDependencyCallback deps = RegisterDependencyCallback();
  // Asked for with deps, so the filter depends on the attribute whose settings it takes over.
  TTableItem* attribute = GetFilterAttribute(deps);
  TDisplaySettings display;
  if (attribute != nullptr) {
    if (!attribute->Initialized()) attribute->EnsureInitialized();
    // The filter's own display settings win over the attribute's; without an attribute, the
    // application's settings take its place.
    display = attribute->ComputedDisplaySettings().OverrideWith(FDisplaySettings);
  } else {
    display = Table()->ModelSettings()->ApplicationDisplaySettings().OverrideWith(FDisplaySettings);
  }
  if (display.NullValueDisplayString.empty()) display.NullValueDisplayString = "NULL";
  SetComputedDisplaySettings(display);
}

// Makes the companion in the global table on first use and keeps it in the cached pointer. The UID
// is reported on later calls as well, so that each reader gets its dependency.
TEndUserStatePeriod* TFilterPeriod::EndUserState(const TDependencyCallback& deps) const {
  if (FEndUserStatePeriod == nullptr) {
    LU_ASSERT(Table() != nullptr && Table()->MultiDataSet != nullptr);
    TTable* global = Table()->MultiDataSet->GetGlobalTable();
    LU_ASSERT(global != nullptr);
    FEndUserStatePeriod.Set(TEndUserStatePeriod::Create(*global, *this), CachedReferenceRegistry());
  }
  deps(FEndUserStatePeriod->UID());
  return FEndUserStatePeriod;
}

TTableItem* TFilterPeriod::GetEndUserState(const TDependencyCallback& deps) { return EndUserState(deps); }

// Returns a copy, which callers may alter freely; nothing changes until it goes through
// StoreState.
TPeriodState TFilterPeriod::CurrentState(const TDependencyCallback& deps) const {
  return EndUserState(deps)->TypedInitializedOutput()->State;
}

// The state is written before SelectionChanged, so that readers who compute again see the new
// period.
void TFilterPeriod::StoreState(const TPeriodState& state, bool fixGranularity, bool clamp) {
  EndUserState(NoDependencyTracking)->setEndUserState(state, fixGranularity, clamp);
  SelectionChanged();
}

// The attribute is requested with deps before its type is checked, so a caller that gets null
// because of the type still depends on it.
TTableItem* TFilterPeriod::DateAttribute(const TDependencyCallback& deps) const {
  TTableItem* attribute = GetFilterAttribute(deps);
  if (attribute == nullptr) return nullptr;
  const TAttributeDataType type = attribute->DataType();
  return type == adtDateTime || type == adtDate ? attribute : nullptr;
}

TPeriodArithmetic TFilterPeriod::Arithmetic(const TDependencyCallback& deps) const {
  TPeriodInputs inputs;
  inputs.CutOffAfterNow = FCutOffAfterNow;
  IModelSession* context = Table() != nullptr ? Table()->ModelSession() : nullptr;
  // An override of the current moment wins over the clock, and is asked for with deps so that the
  // reader follows its changes.
  const std::optional<double> now = context != nullptr ? context->OverrideNowMoment(deps) : std::nullopt;
  inputs.Now = now.has_value() ? TDateTime(*now) : DudizezAzevoz::Now();
  if (TTableItem* attribute = DateAttribute(deps)) {
    // The first and last value are read from the attribute below, so it has to be initialized by
    // then.
    if (!attribute->Initialized()) attribute->EnsureInitialized();
    // Set only together with the two values, which tells the rules that they come from real data.
    inputs.HasDateAttribute = true;
    inputs.MinValue = attribute->MinValue();
    inputs.MaxValue = attribute->MaxValue();
  }
  return TPeriodArithmetic(inputs);
}

bool TFilterPeriod::HasAnySelectedValue(const TDependencyCallback& deps) const {
  return CurrentState(deps).AnySelected();
}

bool TFilterPeriod::HasComparePeriod(const TDependencyCallback& deps) const {
  return TPeriodArithmetic::HasComparePeriod(CurrentState(deps));
}

// With the cut-off on, the filter still limits records when nothing is selected:
// CompareRecordFlags then passes only dates before today. So it is inactive only with the cut-off
// off, no selection and no filter expression.
bool TFilterPeriod::IsInactive(const TDependencyCallback& deps) const {
  return !FCutOffAfterNow && !HasAnySelectedValue(deps) && FFilterExpression.Text().empty();
}

// The companion works out the default itself, so this bypasses StoreState and has to announce the
// change on its own.
void TFilterPeriod::SetSelectionToDefault() {
  EndUserState(NoDependencyTracking)->SetSelectionToDefault();
  SelectionChanged();
}

// A period is set as a whole, through SetSelectedValues, SetSelectedRange or SetCustomPeriod;
// adding a single text is refused.
void TFilterPeriod::SetSelectedValue(const std::string&) { LU_ASSERT_MSG(false, "not used"); }

void TFilterPeriod::SetSelectedValues(const std::vector<std::string>& texts, const TFormatSettings& settings) {
  const TPeriodState current = CurrentState(NoDependencyTracking);
  StoreState(TEndUserStatePeriod::StateFromTexts(texts, settings, current), true, false);
}

// Derives the new state from the range alone; the current one is not consulted, unlike in
// SetCustomPeriod.
void TFilterPeriod::SetSelectedRange(TDateTime begin, TDateTime end) {
  StoreState(PeriodStateFromRange(begin, end), false, false);
}

void TFilterPeriod::SetCustomPeriod(TDateTime from, TDateTime to) {
  // Starts from the current state, so that fields not set below, such as the comparison choice,
  // survive.
  TPeriodState state = CurrentState(NoDependencyTracking);
  state.granularity = pcgCustom;
  // The sub-period belongs to the previous granularity; for the last X days, for instance, it is
  // an index into the list of options.
  state.SelectedSub = 0;
  state.CustomBegin = from;
  state.CustomEnd = to;
  state.CustomBeginError = false;
  state.CustomEndError = false;
  // Has to match the new moments, since the length of a range counts its last day in full only
  // when no time of day is set.
  state.HasTimeOfDay = RangeHasTimeOfDay(from, to);
  StoreState(state, true, false);
}

void TFilterPeriod::SetCompareRange(int32_t value) {
  // Another number has no comparison rule, and the cached form would refuse it.
  if (!IsCompareRangeValue(value)) return;
  TPeriodState state = CurrentState(NoDependencyTracking);
  state.CompareRange = value;
  StoreState(state, false, false);
}

// Storing the unchanged selection runs the normalization again, against the settings and data as
// they are now.
void TFilterPeriod::RevalidateEndUserState() { StoreState(CurrentState(NoDependencyTracking), false, false); }

bool TFilterPeriod::AcceptsDataType(TAttributeDataType type) const { return type == adtDateTime || type == adtDate; }

TSelectedRange TFilterPeriod::GetSelectedRange(const TDependencyCallback& deps) const {
  const TPeriodState state = CurrentState(deps);
  // The dates the selected-value-indexes companion gives, computed here without its value-index
  // bounds, which charts that read the range do not need.
  const TPeriodArithmetic arithmetic = Arithmetic(deps);
  const TDateTime begin = arithmetic.PeriodBegin(state);
  // Callers get a half-open range, so a moment belongs to it when begin <= moment < end.
  const TDateTime end = TPeriodArithmetic::ExclusiveEnd(state, arithmetic.PeriodEnd(state));
  return {end, begin, true};
}

MODEL_TABLE_ITEM_ENTRY(TFilterPeriod)

}  // namespace DudizezAzevoz

/*
 * Gives filter controls their shared behaviour: finding the attribute or expression that supplies
 * their values, translating between value indexes and texts, and reading, resetting and passing on
 * the selection. The items for available values and selected records are made on first demand and
 * then cached. Methods that take a dependency callback report through it what their answer rests
 * on, while NoDependencyTracking serves callers that must not register anything. Initialization
 * evaluates the enabled expression and fills the computed display settings, which the display-text
 * methods need, and a changed attribute or expression deinitializes the control. Selections pass
 * to linked controls as texts in the standard format, not as value indexes.
 */
#include "controls/UTableItemControl.h"

#include "UAssert.h"
#include "controls/UTableItemAvailableValues.h"
#include "controls/UTableItemSelectedRecords.h"
#include "controls/UTableItemEndUserState.h"
#include "controls/UTableItemSelectedValueIndexes.h"
#include "controls/UUserFilterSettings.h"
#include "model/UDashboardItemOrSettings.h"
#include "model/UDependencyCallback.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "text/UStringRoutines.h"
#include "ukiv/UKivEvaluate.h"
#include "ukiv/UKivTokensText.h"
#include "ukiv/values/UKivVarList.h"

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

namespace DudizezAzevoz {

namespace {

// The texts the controls compare and hand on do not depend on anyone's choices: the standard form,
// whose date and time formats write every date (empty formats write none).
const TFormatSettings& ControlFormatSettings() { return StandardFormatSettings; }

// Only bit 0 is set.
TKivAvailableScopesSet AllRecordsScope() { return TKivAvailableScopesSet::FromBits(1); }

}  // namespace

// The arity is fixed here for the life of the default value's settings; its text starts empty.
TTableItemControl::TTableItemControl(TTable* table, int32_t defaultValueArity)
    : TTableItem(table), FDefaultValue(DefaultValueSettings(defaultValueArity), "") {}

// Arity 0 goes with ertNone, so such a control has no default value type; arities 1 to 3 accept a
// value of any type.
TExpressionStringSettings TTableItemControl::DefaultValueSettings(int32_t defaultValueArity) {
  LU_ASSERT(defaultValueArity >= 0 && defaultValueArity <= 3);
  const TExprScalarList arity = TExprScalarList::FromInt(defaultValueArity);
  return TExpressionStringSettings(arity, defaultValueArity == 0 ? ertNone : ertAny, AllRecordsScope(), genHTML);
}

TExpressionStringSettings TTableItemControl::EnabledExpressionSettings() {
  return TExpressionStringSettings(eslScalar, ertBoolean, AllRecordsScope(), genHTML);
}

// The bits 17 are 16 + 1: the bit of AllRecordsScope and one more, which the other expressions of
// a control do not get.
TExpressionStringSettings TTableItemControl::VisibilityExpressionSettings() {
  // All records and the scope of a view's expressions.
  return TExpressionStringSettings(eslScalar, ertBoolean, TKivAvailableScopesSet::FromBits(17), genHTML);
}

// A list, unlike the scalar boolean expressions around it, because its elements are addressed by
// value index in ValueIndexToString and FindValueIndex.
TExpressionStringSettings TTableItemControl::ValuesExpressionSettings() {
  return TExpressionStringSettings(eslList, ertAny, AllRecordsScope(), genHTML);
}

TExpressionStringSettings TTableItemControl::FilterExpressionSettings() {
  return TExpressionStringSettings(eslScalar, ertBoolean, AllRecordsScope(), genHTML);
}

// FindControlWithSettings compares these settings to recognise an equal control, so they carry the
// type name and the filter expression beside the attribute and the filter kind.
TUserFilterSettings TTableItemControl::GetUserFilterSettings() const {
  TUserFilterSettings settings(FAttributeName, FUserFilterKind);
  settings.ControlTypeName = TypeName();
  settings.FilterExpression = FFilterExpression;
  return settings;
}

// One entry per data record, all set to the error index; without a table the result is empty.
std::vector<TValueIndex> TTableItemControl::UniqueValueOfDataRecords() const {
  const TTable* table = Table();
  return std::vector<TValueIndex>(table ? static_cast<std::size_t>(table->DataCount()) : 0, ControlErrorValueIndex);
}

// Evaluating the enabled expression registers its dependencies on this control. The display
// settings computed afterwards are what ValueIndexToDisplayString and GetSelectedValueDisplayTexts
// read, which is why both initialize first.
void TTableItemControl::InitializeImpl() {
  UpdateEnabled();
  SetComputedDisplaySettings(DisplaySettings());
}

// Once the circular index has been seen, FindValueIndex answers with it for whatever text it is
// asked, until UpdateEnabled clears the flag.
void TTableItemControl::OverrideInitialized(int32_t valueIndex) {
  if (valueIndex == ControlCircularValueIndex) FCircularReference = true;
  CheckOverrideInitialized();
}

// Lists the pointers this class fills lazily, in addition to those of the base class. A further
// cached item pointer has to be added here too, or the holder of this list will not know of it.
std::vector<TCachedTableItemReferenceInvalidator> TTableItemControl::GetCachedTableItemReferences() {
  std::vector<TCachedTableItemReferenceInvalidator> references = TTableItem::GetCachedTableItemReferences();
  references.emplace_back(&FAvailableValues);
  references.emplace_back(&FSelectedRecords);
  references.emplace_back(&FCachedFilterAttribute);
  return references;
}

// Looks the attribute up without reporting a dependency; GetFilterAttribute is the variant that
// does.
TTableItem* TTableItemControl::FindFilterAttribute() const {
  // The offered values come from the expression then; a range keeps its attribute for its bounds.
  if (InputIsExpression() && TypeName() != "LURangeSelector") return nullptr;
  // The cache is checked against the current reference, so a changed FAttributeName leads to a new
  // lookup without clearing the pointer. A lookup that found nothing is not remembered and runs
  // again on the next call.
  if (FCachedFilterAttribute != nullptr && FCachedFilterAttribute->UID() == FAttributeName.UID)
    return FCachedFilterAttribute;
  TTableItem* found = nullptr;
  if (TTable* table = Table(); table != nullptr && table->MultiDataSet != nullptr) {
    found = table->MultiDataSet->GetAttributeByUID(FAttributeName.UID);
    // An attribute of another table is dropped unless that table is global or the reference is the
    // broken reference. For a control in table A, an attribute of table B gives null, while one of
    // a global table is kept.
    if (found != nullptr && found->Table() != table && !(FAttributeName.UID == TUID::BrokenReference()) &&
        !(found->Table() != nullptr && found->Table()->IsGlobal()))
      found = nullptr;
  }
  FCachedFilterAttribute.Set(found, CachedReferenceRegistry());
  return found;
}

TTableItem* TTableItemControl::GetFilterAttribute(const TDependencyCallback& deps) const {
  TTableItem* attribute = FindFilterAttribute();
  if (attribute != nullptr) deps(attribute->UID());
  return attribute;
}

// The item is created once, but deps is called on each request, since different readers pass
// different callbacks and each must learn of the item.
TTableItemAvailableValues* TTableItemControl::GetAvailableValuesItem(const TDependencyCallback& deps) const {
  if (FAvailableValues == nullptr) {
    LU_ASSERT(Table() != nullptr);
    FAvailableValues.Set(TTableItemAvailableValues::Create(*Table(), *this), CachedReferenceRegistry());
  }
  deps(FAvailableValues->UID());
  return FAvailableValues;
}

// Valid only while the input is an expression; the available-values item is initialized on the
// way.
TKivVarList TTableItemControl::GetValuesFromExpression(const TDependencyCallback& deps) const {
  LU_ASSERT(InputIsExpression());
  return GetAvailableValuesItem(deps)->TypedInitializedOutput()->Values;
}

TTableItemSelectedRecords* TTableItemControl::GetSelectedRecords(const TDependencyCallback& deps) {
  if (FSelectedRecords == nullptr) {
    LU_ASSERT(Table() != nullptr);
    FSelectedRecords.Set(TTableItemSelectedRecords::Create(*Table(), *this), CachedReferenceRegistry());
  }
  deps(FSelectedRecords->UID());
  return FSelectedRecords;
}

TAttributeDataType TTableItemControl::GetValuesDataType(const TDependencyCallback& deps) const {
  if (InputIsExpression()) return GetAvailableValuesItem(deps)->TypedInitializedOutput()->DataType;
  // Kept untracked while the attribute is in error: a registered dependency, like its type, hands the
  // attribute's error to every expression over the control, where the built-in dependency case "Move
  // Filter to Another table" counts the selection of a list box whose attribute reads a ghost as 0. An
  // attribute in error offers no values and so no type.
  TTableItem* attribute = GetFilterAttribute(NoDependencyTracking);
  if (attribute == nullptr) return adtSpecialValue;
  // Must precede the error check, which asks about the outcome of initialization.
  attribute->EnsureInitialized();
  if (attribute->HasFatalErrorsInit()) return adtSpecialValue;
  deps(attribute->UID());
  return attribute->DataType();
}

// An empty expression means enabled, without evaluation and without a dependency.
bool TTableItemControl::IsEnabled(const TDependencyCallback& deps) const {
  if (FEnabledExpression.IsEmpty()) return true;
  return EvaluateBooleanExpression(FEnabledExpression, Table(), TDashboardItemOrSettings(), &deps);
}

void TTableItemControl::UpdateEnabled() {
  // Cleared before the evaluation, so that a circular index reported while it runs is not wiped
  // out afterwards.
  FCircularReference = false;
  FEnabled = IsEnabled(RegisterDependencyCallback());
}

// A visibility expression takes precedence over the enabled state: a disabled control whose
// expression is true stays visible. It is evaluated anew on each call; without one, visibility
// follows FEnabled, which needs initialization.
bool TTableItemControl::IsVisible() {
  if (!FVisibilityExpression.IsEmpty())
    return EvaluateBooleanExpression(FVisibilityExpression, Table(), TDashboardItemOrSettings(), &NoDependencyTracking);
  EnsureInitialized();
  return FEnabled;
}

void TTableItemControl::SetAttribute(const TTableItemRef& reference) {
  // A control that takes no attribute gets the empty reference, so the call then clears an
  // attribute it still had.
  const TTableItemRef accepted = AcceptsAttribute() ? reference : TTableItemRef{};
  // Only the UIDs are compared; a reference that differs just in its name changes nothing.
  if (accepted.UID == FAttributeName.UID) return;
  DeInitialize("Set attribute name");
  FAttributeName = accepted;
}

void TTableItemControl::setFilterExpression(const std::string& text) {
  // An equal text returns early and so keeps the initialized state.
  if (FFilterExpression.Text() == text) return;
  FFilterExpression.SetText(text);
  DeInitialize("setFilterExpression");
}

void TControlFilter::setDefaultValueExpression(const std::string& text) {
  FDefaultValue.SetText(text);
  DeInitialize("setDefaultValueExpression()");
}

void TControlFilter::SetValuesExpression(const std::string& text) {
  if (FValuesExpression.Text() == text) return;
  FValuesExpression.SetText(text);
  DeInitialize("Set values expression");
}

// With an attribute whose reference text is X this gives "X in selected(selfcontrol)"; without one
// it gives "true", a condition that holds for all records.
std::string TTableItemControl::GetDefaultFilterExpression(const TDependencyCallback& deps) const {
  const TTableItem* attribute = GetFilterAttribute(deps);
  if (attribute == nullptr) return "true";
  return AttributeReferenceText(*attribute, true, 'A') + " in selected(selfcontrol)";
}

std::string TTableItemControl::ValueIndexToString(TValueIndex valueIndex, const TDependencyCallback& deps) const {
  if (InputIsExpression()) {
    // No negative value index has a text among an expression's values.
    if (valueIndex < 0) return "";
    const TKivVarList values = GetValuesFromExpression(deps);
    // An index past the end has no text: with three values, 2 gives the last one and 3 gives an
    // empty text.
    return valueIndex < values.size() ? values.TextAt(valueIndex, ControlFormatSettings()) : "";
  }
  const TTableItem* attribute = GetFilterAttribute(deps);
  if (attribute == nullptr) return "";
  if (valueIndex >= 0) return attribute->ValueToString(valueIndex, ControlFormatSettings());
  if (valueIndex == ControlEmptyValueIndex) return ControlEmptyValueText;
  if (valueIndex == ControlErrorValueIndex) return ControlErrorValueText;
  return ControlOtherNegativeValueText;
}

// The display counterpart of ValueIndexToString. Its texts follow the computed display settings,
// so they are not suited for FindValueIndex, which compares standard-format texts.
std::string TTableItemControl::ValueIndexToDisplayString(TValueIndex valueIndex, const TDependencyCallback& deps) {
  if (InputIsExpression()) {
    if (valueIndex < 0) return "";
    if (!Initialized()) EnsureInitialized();
    const TKivVarList values = GetValuesFromExpression(deps);
    return valueIndex < values.size() ? values.DisplayTextAt(valueIndex, FComputedDisplaySettings) : "";
  }
  const TTableItem* attribute = GetFilterAttribute(deps);
  if (attribute == nullptr) return "";
  if (!Initialized()) EnsureInitialized();
  const TDisplaySettings& display = FComputedDisplaySettings;
  if (valueIndex >= 0) return attribute->ValueToDisplayString(valueIndex, display);
  if (valueIndex == ControlEmptyValueIndex) return display.NullValueDisplayString;
  if (valueIndex == ControlErrorValueIndex) return "Error";
  return ValueToString(valueIndex, display.Format);
}

TValueIndex TTableItemControl::FindValueIndex(const std::string& text, const TDependencyCallback& deps) const {
  if (FCircularReference) return ControlCircularValueIndex;
  // Special indexes are tried before real values, so a value whose text equals a special text
  // resolves to the special index. The loop relies on the circular index being the lowest and the
  // unknown index the highest of them.
  for (TValueIndex special = ControlCircularValueIndex; special <= ControlUnknownValueIndex; ++special)
    if (ValueIndexToString(special, deps) == text) return special;
  if (InputIsExpression()) {
    const TKivVarList values = GetValuesFromExpression(deps);
    // The first match wins: for the values a, b, a the text a gives index 0.
    for (int32_t v = 0; v < values.size(); ++v)
      if (values.TextAt(v, ControlFormatSettings()) == text) return v;
    return ControlUnknownValueIndex;
  }
  const TTableItem* attribute = GetFilterAttribute(deps);
  if (attribute == nullptr) return ControlUnknownValueIndex;
  const TValueIndex exact = attribute->StringToValueIndexExact(text);
  if (exact != ControlUnknownValueIndex) return exact;
  const int32_t count = attribute->UniqueValueCount();
  for (TValueIndex v = ControlCircularValueIndex; v < count; ++v) {
    if (ValueIndexToString(v, deps) != text) continue;
    // The exact lookup should have found it; the lookup still answers, so the request goes on.
    lu::ReportAssertionFailureNoThrow("false", "Should be handled in previous case");
    return v;
  }
  return ControlUnknownValueIndex;
}

// Without a filter attribute there is nothing to check against, so all texts are accepted.
bool TTableItemControl::IsValueSelectable(const std::string& text, const TDependencyCallback& deps) const {
  if (FindFilterAttribute() == nullptr) return true;
  return FindValueIndex(text, deps) != ControlUnknownValueIndex;
}

// A filter expression keeps the control active even with nothing selected.
bool TTableItemControl::IsInactive(const TDependencyCallback& deps) const {
  // Only the empty text is no filter: a blank is an expression that fails, and so filters.
  return !HasAnySelectedValue(deps) && FFilterExpression.Text().empty();
}

void TTableItemControl::ResetSelection() {
  if (auto* state = dynamic_cast<TTableItemEndUserState*>(GetEndUserState(NoDependencyTracking)))
    state->SetSelectionToDefault();
  // Has to follow the reset, because it reads the selection that the linked controls are to
  // receive.
  PropagateToLinkedFilters();
}

void TTableItemControl::PropagateToLinkedFilters() {
  if (FLinkedFilters.empty()) return;
  TTable* table = Table();
  if (table == nullptr || table->MultiDataSet == nullptr) return;
  // Read once and written with the same format settings, so dates and numbers are interpreted as
  // they were formatted.
  const std::vector<std::string> texts = GetSelectedValueTexts(ControlFormatSettings(), NoDependencyTracking);
  for (const TControlRef& link : FLinkedFilters) {
    TTableItem* item = table->MultiDataSet->GetAttributeByUIDNoCreate(link.UID);
    // A link that leads to no item, or below to no control, is skipped and the remaining links are
    // still served.
    if (item == nullptr) continue;
    TTableItem* resolved = item->ResolveForTable(TBaseOptions(), item->Table());
    TTableItemControl* control = resolved != nullptr ? resolved->AsControl() : nullptr;
    if (control != nullptr) control->SetSelectedValues(texts, ControlFormatSettings());
  }
}

// Rewrites the selection as what remains: with a, b, c selected, removing b and x leaves a and c,
// and x has no effect.
void TTableItemControl::DeselectValues(const std::set<std::string>& texts) {
  std::vector<std::string> kept = GetSelectedValueTexts(ControlFormatSettings(), NoDependencyTracking);
  std::erase_if(kept, [&](const std::string& text) { return texts.contains(text); });
  SetSelectedValues(kept, ControlFormatSettings());
}

std::vector<std::string> TTableItemControl::GetSelectedValueDisplayTexts(const TDependencyCallback& deps) {
  if (!Initialized()) EnsureInitialized();
  return GetSelectedValueTexts(FComputedDisplaySettings.Format, deps);
}

TSelectedRange TTableItemControl::GetSelectedRange(const TDependencyCallback& deps) const {
  const std::vector<std::string> texts = GetSelectedValueTexts(ControlFormatSettings(), deps);
  const TTableItem* attribute = FindFilterAttribute();
  if (texts.empty() || attribute == nullptr) return {};
  const TFormatSettings& format = ControlFormatSettings();
  // The last text supplies the first member and the first text the second, so a single selected
  // text fills both. The third member is true only if both texts are valid values of the
  // attribute.
  return {attribute->StringToDoubleOrZero(texts.back(), format), attribute->StringToDoubleOrZero(texts.front(), format),
          attribute->IsValidValueString(texts.front(), format) && attribute->IsValidValueString(texts.back(), format)};
}

// True only when an initialized end-user state says so; a missing or uninitialized state gives
// false and is not initialized here.
bool TTableItemControl::HasNoExplicitState() {
  auto* state = dynamic_cast<TTableItemEndUserState*>(GetEndUserState(NoDependencyTracking));
  return state != nullptr && state->Initialized() && !state->HasState();
}

// Lists texts in ascending value index order: with four values and 1 and 3 selected, the texts of
// 1 and 3. Without a filter attribute the list is empty.
std::vector<std::string> TTableItemControl::GetSelectedValueTexts(const TFormatSettings& settings,
                                                                  const TDependencyCallback& deps) const {
  std::vector<std::string> texts;
  const TTableItem* attribute = GetFilterAttribute(deps);
  if (attribute == nullptr || !HasAnySelectedValue(deps)) return texts;
  const int32_t count = attribute->UniqueValueCount();
  for (TValueIndex v = 0; v < count; ++v) {
    // This check tracks nothing, so within this method the selection can reach deps only through
    // HasAnySelectedValue above.
    if (IsValueIndexSelected(v)) texts.push_back(attribute->ValueToString(v, settings));
  }
  return texts;
}

std::vector<std::string> TTableItemControl::GetSelectedValueTextsFor(const TDependencyCallback& deps) const {
  // The qualified call uses this class's listing even where a derived class has its own.
  return TTableItemControl::GetSelectedValueTexts(StandardFormatSettings, deps);
}

bool TTableItemControl::IsValueIndexSelected(TValueIndex v) const {
  TTableItemSelectedValueIndexes* selected = GetSelectedValueIndexes(NoDependencyTracking);
  return selected != nullptr && selected->IsValueIndexSelected(v);
}

bool TTableItemSelectedValueIndexes::IsValueIndexSelected(TValueIndex valueIndex) {
  // Initializes the item if needed; without an output of the expected type nothing counts as
  // selected.
  const auto* output = dynamic_cast<const TOutput*>(InitializedOutput());
  return output != nullptr && output->IsSelected(valueIndex);
}

// Numbers are unique across all controls and threads of the process; the first one is 1.
uint64_t TTableItemControl::NewSelectionGeneration() {
  static std::atomic<uint64_t> last{0};
  return ++last;
}

// Null means only that no reference was set; a UID that is set but cannot be resolved throws.
TTableItem* GetOptionalDependency(TTableItem& reader, const TUID& uid, TLookupOption kind) {
  if (uid.empty()) return nullptr;
  TTableItem* item = reader.GetDependencyItem(uid, kind);
  if (item == nullptr) throw std::runtime_error("optional dependency not found");
  return item;
}

// Returns the first match in list order, which can be the given control itself if it is listed.
TTableItemControl* FindControlWithSettings(TMultiDataSet& dataSet, const TTableItemControl* control,
                                           const std::vector<TControlRef>& list) {
  if (control == nullptr || list.empty()) return nullptr;
  TUserFilterSettings wanted = control->GetUserFilterSettings();
  // Changed on the copy only; the candidates' settings are compared as they report them.
  wanted.Type = ufSelection;
  for (const TControlRef& reference : list) {
    TTableItem* item = dataSet.GetAttributeByUIDNoCreate(reference.UID);
    if (!item) continue;
    TTableItem* resolved = item->ResolveForTable(0, nullptr);
    auto* candidate = resolved != nullptr ? dynamic_cast<TTableItemControl*>(resolved) : nullptr;
    if (candidate != nullptr && candidate->GetUserFilterSettings() == wanted) return candidate;
  }
  return nullptr;
}

// The control must already belong to a table, which makes the name unique among its attributes.
void GiveNewControlName(TTableItemControl& control, const std::string& displayName) {
  control.Table()->MakeUniqueAttributeName(&control, "Filter" + MakeValidIdentifier(displayName, false, false, false));
}

}  // namespace DudizezAzevoz

/*
 * Keeps the end user's choice in a list box as a list of texts and answers questions about it for
 * other table items and for the viewer. The texts live in one companion item; a second companion
 * supplies which value indexes are selected. Both are made on first use and held in cached
 * pointers. The methods that change the selection write the texts companion and then call
 * SelectionChanged; the reading methods go through the same accessors, which report the
 * companion's UID to the caller's dependency callback.
 */
#include "controls/UFilterListBox.h"

#include "UAssert.h"
#include "controls/UEndUserStateListBox.h"
#include "json/UJSONBuilder.h"
#include "log/ULogging.h"
#include "model/UDependencyCallback.h"
#include "model/UDisplaySettings.h"
#include "model/UModelReader.h"
#include "model/UModelSettings.h"
#include "model/UValueLookups.h"
#include "tableitems/UTableItemEntry.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "tables/UTableModelContext.h"
#include "text/UStringRoutines.h"

#include <SysUtils.h>

#include <algorithm>
#include <cstdio>

namespace DudizezAzevoz {

namespace {

// Lets callers skip a conversion from the standard format to itself.
bool IsStandard(const TFormatSettings& settings) { return settings == StandardFormatSettings; }

// Six upper-case hexadecimal digits, red, green and blue, of an ARGB colour.
std::string RGBText(uint32_t argb) {
  // Six digits and the terminator need seven bytes.
  char text[8];
  // The mask drops the alpha byte, so 0xFF7F7F7F gives "7F7F7F"; the zero padding keeps dark
  // colours at six digits, so 0x0000FF gives "0000FF".
  std::snprintf(text, sizeof text, "%06X", static_cast<unsigned>(argb & 0xFFFFFFu));
  return text;
}

}  // namespace

// Adds both companion pointers to those of the base class. A further cached pointer in this class
// has to be added here too, or users of the list will not reach it.
std::vector<TCachedTableItemReferenceInvalidator> TFilterListBoxBase::GetCachedTableItemReferences() {
  std::vector<TCachedTableItemReferenceInvalidator> references = TFilterShowMultiple::GetCachedTableItemReferences();
  references.emplace_back(&FSelectedValueIndexes);
  references.emplace_back(&FEndUserState);
  return references;
}

void TFilterListBoxBase::InitializeImpl() {
  UpdateEnabled();
  (void)TableModelReader(Table());
  const TDependencyCallback deps = RegisterDependencyCallback();
  // Settings are layered: the application's are the start, a usable attribute's replace them, and
  // the control's own override the result.
  TDisplaySettings settings = Table()->ModelSettings()->ApplicationDisplaySettings();
  // The attribute lends its display settings. One in error has none to lend, and its error stays its
  // own: the list box then offers no values instead of failing, and so do the expressions that read it.
  // A dependency on it is registered only then, since an item takes over its dependencies' errors.
  if (TTableItem* attribute = GetFilterAttribute(NoDependencyTracking); attribute != nullptr) {
    // The computed settings are read directly from the field below, so the attribute has to be
    // initialized first.
    if (!attribute->Initialized()) attribute->EnsureInitialized();
    if (!attribute->HasFatalErrorsInit()) {
      deps(attribute->UID());
      settings = attribute->FComputedDisplaySettings;
    }
  }
  settings = settings.OverrideWith(FDisplaySettings);
  // The fallback comes after the layering, so it applies only when no layer left a non-empty text
  // for null.
  if (settings.NullValueDisplayString.empty()) settings.NullValueDisplayString = "NULL";
  SetComputedDisplaySettings(settings);
}

// Creates the companion in the global table of the data set, not in the filter's own table, and
// puts the filter's UID in its name to tell the companions of different filters apart there.
TEndUserStateListBoxBase* TFilterListBoxBase::EndUserState(const TDependencyCallback& deps) const {
  if (FEndUserState == nullptr) {
    TTable* table = Table();
    LU_ASSERT(table != nullptr && table->MultiDataSet != nullptr);
    FEndUserState.Set(AddCacheableTemporaryBasedOnItem<TEndUserStateListBoxBase>(
                          *table->MultiDataSet->GetGlobalTable(),
                          "ControlEndUserStateListBoxBase(" + UID().ToString() + ")", taEndUserState, aaPrivate, *this),
                      CachedReferenceRegistry());
  }
  // Reported on each call, not just on creation: a reader that finds the pointer already filled
  // depends on the companion just as much.
  deps(static_cast<TTableItem*>(FEndUserState)->UID());
  return FEndUserState;
}

TTableItem* TFilterListBoxBase::GetEndUserState(const TDependencyCallback& deps) { return EndUserState(deps); }

// Follows the pattern of EndUserState, but the companion is placed in the filter's own table, the
// one whose value indexes it describes.
TTableItemSelectedValueIndexes* TFilterListBoxBase::GetSelectedValueIndexes(const TDependencyCallback& deps) const {
  if (FSelectedValueIndexes == nullptr) {
    LU_ASSERT(Table() != nullptr);
    FSelectedValueIndexes.Set(AddCacheableTemporaryBasedOnItem<TSelectedValueIndexesListbox>(
                                  *Table(), "ControlSelectedValuesListBox", taSelectedValueIndexes, aaPrivate, *this),
                              CachedReferenceRegistry());
  }
  deps(static_cast<TTableItem*>(FSelectedValueIndexes)->UID());
  return FSelectedValueIndexes;
}

void TFilterListBoxBase::SetSelectedValue(const std::string& text) { SetSelectedValue(text, StandardFormatSettings); }

void TFilterListBoxBase::SetSelectedValue(const std::string& text, const TFormatSettings& settings) {
  TEndUserStateListBoxBase* state = EndUserState(NoDependencyTracking);
  // Works on a copy of the current state, which is changed and then stored as a whole.
  TListBoxState next = state->TypedInitializedOutput()->State;
  std::string standard = text;
  // Values that come from a values expression are kept as given; otherwise the data type of the
  // filter attribute decides how the text is read.
  if (!IsStandard(settings) && FValuesExpression.IsEmpty()) {
    const TTableItem* attribute = GetFilterAttribute(NoDependencyTracking);
    if (attribute == nullptr ||
        !ConvertValueString(attribute->DataType(), standard, settings, StandardFormatSettings)) {
      Log("Warning: Failed to reformat list-box selected value: " + text + " (" + Name() + ").");
      // Puts the given text back, whatever the failed conversion left in the variable.
      standard = text;
    }
  }
  next.Texts.push_back(std::move(standard));
  state->setEndUserState(next);
  // Comes after the store, so that readers who compute again find the new texts.
  SelectionChanged();
}

void TFilterListBoxBase::SetSelectedValues(const std::vector<std::string>& texts, const TFormatSettings& settings) {
  std::vector<std::string> sorted = texts;
  // std::unique removes only neighbouring repeats, so the sort has to come first: "b", "a", "b"
  // becomes "a", "b".
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  if (FValuesExpression.IsEmpty()) {
    const TTableItem* attribute = GetFilterAttribute(NoDependencyTracking);
    for (const std::string& text : sorted) {
      std::string converted = text;
      if (attribute == nullptr || (!IsStandard(settings) && !ConvertValueString(attribute->DataType(), converted,
                                                                                settings, StandardFormatSettings)))
        Log("Warning: Failed to reformat filter " + std::string(ShortName()) + " value: '" + text + "'.");
    }
  }
  EndUserState(NoDependencyTracking)->setEndUserState(TListBoxState{false, std::move(sorted)});
  SelectionChanged();
}

// Looks at the stored texts, not at value indexes, so a selected text that matches no value in the
// data still counts.
bool TFilterListBoxBase::HasAnySelectedValue(const TDependencyCallback& deps) const {
  return !EndUserState(deps)->TypedInitializedOutput()->State.Texts.empty();
}

void TFilterListBoxBase::SetSelectionToDefault() {
  EndUserState(NoDependencyTracking)->setEndUserState(TListBoxState());
  SelectionChanged();
}

// Returns one text for each stored one, in stored order; a problem with the conversion is logged
// and does not shorten the list.
std::vector<std::string> TFilterListBoxBase::GetSelectedValueTexts(const TFormatSettings& settings,
                                                                   const TDependencyCallback& deps) const {
  const std::vector<std::string>& texts = EndUserState(deps)->TypedInitializedOutput()->State.Texts;
  std::vector<std::string> result;
  result.reserve(texts.size());
  // With a values expression the attribute is not asked for, so the caller gets no dependency on
  // it here.
  const TTableItem* attribute = FValuesExpression.IsEmpty() ? GetFilterAttribute(deps) : nullptr;
  for (const std::string& text : texts) {
    std::string copy = text;
    if (FValuesExpression.IsEmpty()) {
      if (attribute == nullptr) {
        Log("Warning: Failed to reformat filter " + std::string(ShortName()) + " value: '" + text + "'.");
      } else if (!IsStandard(settings) &&
                 !ConvertValueString(attribute->DataType(), copy, StandardFormatSettings, settings)) {
        Log("Warning: Failed to reformat filter " + std::string(ShortName()) + " value: '" + text + "'.");
      }
    }
    result.push_back(std::move(copy));
  }
  return result;
}

// Starts from the offered values instead of the stored texts: the result follows the order of
// FValuesSet, and a stored text without a matching value contributes nothing.
std::vector<std::string> TFilterListBoxBase::GetSelectedValueDisplayTexts(const TDependencyCallback& deps) {
  TTableItemSelectedValueIndexes* indexes = GetSelectedValueIndexes(deps);
  std::vector<std::string> texts;
  for (const TValueIndex v : FValuesSet) {
    if (indexes->IsValueIndexSelected(v)) texts.push_back(ValueIndexToDisplayString(v, deps));
  }
  return texts;
}

void TFilterListBoxBase::SetFilterValue(const std::string& value) {
  SetSelectedValues(HandleValueArrayFromClient(value, NoDependencyTracking), StandardFormatSettings);
  // Read back from the companion, so the log shows the selection as it was stored.
  const std::vector<std::string>& texts = EndUserState(NoDependencyTracking)->TypedInitializedOutput()->State.Texts;
  // Keeps the log line short: with 12 selected values it lists 10, while selcount still says 12.
  constexpr size_t LoggedValues = 10;
  std::string values;
  for (size_t i = 0; i < texts.size() && i < LoggedValues; ++i) {
    if (i > 0) values += ",";
    values += URLEncode(texts[i]);
  }
  Log("Info: SetFilterValue: &filtername=" + URLEncode(UID().ToString()) + "&displayname=" + URLEncode(DisplayName()) +
      "&selcount=" + std::to_string(texts.size()) + "&newvalue=" + values);
}

TJSONObject TFilterListBoxBase::WriteJSON(const TDependencyCallback& deps) {
  TJSONObject json = TFilterShowMultiple::WriteJSON(deps);
  const IModelSettings* contextSettings = Table() != nullptr ? Table()->ModelSettings() : nullptr;
  const int32_t limit = contextSettings != nullptr ? contextSettings->MaxFilterUVCount() : 20000;
  // A negative limit counts as 0; cast directly to size_t it would become a huge number and lift
  // the limit.
  const size_t shown = std::min(FValuesSet.size(), static_cast<size_t>(std::max(limit, 0)));
  json.Add("type", dynamic_cast<const TFilterCheckedListBox*>(this) != nullptr ? "checklistbox" : "listbox");
  json.Add("maxitems", std::min(FMaxItems, FValuesSetCount));
  json.Add("readonly", FReadOnly);
  // True only above the limit: with a limit of 100, 100 values give false, and 101 give true with
  // 100 of them sent.
  json.Add("toomanyvalues", FValuesSet.size() > static_cast<size_t>(std::max(limit, 0)));
  json.Add("maxvalues", limit);
  json.AddObject("customallvalue", ApplicationStringToJSON(FCustomAllValue));
  auto* indexes = static_cast<TTableItem*>(GetSelectedValueIndexes(deps));
  const auto* output = dynamic_cast<const TSelectedValueIndexesListbox::TOutput*>(indexes->InitializedOutput());
  const TUniqueValuesVisible& visible = GetUniqueValuesVisible(deps);
  TJSONArray values;
  TJSONArray selected;
  TJSONArray filtered;
  // Fills three parallel arrays, so entry i of each describes the same value.
  for (size_t i = 0; i < shown; ++i) {
    const TValueIndex v = FValuesSet[i];
    values.Add(ValueIndexToDisplayString(v, deps));
    const TLUBitArray* bits = output != nullptr ? &output->ValueIndexIsSelected : nullptr;
    // The bit array covers indexes from -NegativeSize up to PositiveSize - 1; a value outside it
    // counts as not selected instead of being read out of bounds.
    const bool bit = bits != nullptr && v >= -bits->NegativeSize() && v < bits->PositiveSize() && (*bits)[v];
    selected.Add(bit ? 1 : 0);
    // The visibility array starts at value index -4, so index -4 is at position 0 and index 0 at
    // position 4. The sum is made in 64 bits so that it cannot overflow.
    const int64_t position = int64_t{v} + 4;
    const bool available = position >= 0 && static_cast<uint64_t>(position) < visible.AfterOtherFilters.size() &&
                           visible.AfterOtherFilters.data()[static_cast<uint64_t>(position)] != 0;
    filtered.Add(available ? 1 : 0);
  }
  json.AddArray("values", values);
  json.AddArray("selected", selected);
  json.AddArray("valuesfilteredbyothers", filtered);
  json.Add("showcolor", FColorValues);
  // The attribute is asked for only when colours are on, so without them no dependency on it
  // arises here.
  if (TTableItem* attribute = FColorValues ? GetFilterAttribute(deps) : nullptr; attribute != nullptr) {
    IValueColors* colors = attribute->ValueColors(deps);
    TJSONArray texts;
    for (const TValueIndex v : FValuesSet) texts.Add(RGBText(colors->ValueColor(v)));
    json.AddArray("color", texts);
  }
  return json;
}

void TFilterListBoxBase::RevalidateEndUserState() {
  TEndUserStateListBoxBase* state = EndUserState(NoDependencyTracking);
  // A copy, not a reference into the output, because storing may replace that output.
  const TListBoxState current = state->TypedInitializedOutput()->State;
  state->setEndUserState(current);
}

MODEL_TABLE_ITEM_ENTRY(TFilterListBox)
MODEL_TABLE_ITEM_ENTRY(TFilterCheckedListBox)

}  // namespace DudizezAzevoz

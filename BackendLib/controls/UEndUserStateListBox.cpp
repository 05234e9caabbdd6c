/*
 * Stores a list box selection as value texts and translates it into value indexes. Texts pass
 * through KeepKnownValues before they are stored or given as a default;
 * TSelectedValueIndexesListbox then reads the state's output and sets one bit for each text it can
 * place. A state without texts restricts nothing, which AllSelected records. Both items notify the
 * control when they are de-initialised, and the state does so before its fields change.
 */
#include "controls/UEndUserStateListBox.h"

#include "UAssert.h"
#include "controls/UFilterListBox.h"
#include "controls/UTableItemAvailableValues.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "model/UDependencyCallback.h"
#include "model/UModelSettings.h"
#include "storage/document/UStreamLoadSave.h"
#include "storage/streams/UHashStream.h"
#include "tableitems/UTableItemEntry.h"
#include "tables/UTable.h"
#include "tables/UTableModelContext.h"

#include <cstdint>

namespace DudizezAzevoz {

namespace {

luhash_t HashOfText(const std::string& text) { return HashBytes(text.data(), static_cast<int32_t>(text.size())); }

}  // namespace

std::string ValuesNotFoundWarning(const std::string& filterName, const std::vector<std::string>& texts) {
  constexpr size_t MaxBytes = 100;
  std::string joined;
  for (size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) joined += ";";
    joined += texts[i];
  }
  // The limit applies to the joined texts before the ellipsis is added: 120 bytes become the first
  // 100 plus the mark, while exactly 100 stay whole.
  if (joined.size() > MaxBytes) joined = joined.substr(0, MaxBytes) + "\xE2\x80\xA6";
  return "Warning: Some values not found in filter " + filterName + ": [" + joined + "].";
}

void TEndUserStateListBoxBase::TOutput::tofromStream(const TLoadSave& ToFrom, TStream& stream) {
  ToFrom.tofromBinaryBool(stream, State.Flag);
  const int32_t count = ToFrom.tofromBinaryCount(stream, State.Texts.size(), "Stream Read Error");
  if (ToFrom.isSaving()) {
    for (std::string& text : State.Texts) ToFrom.tofromBinaryString(stream, text);
    return;
  }
  // Old texts are dropped first, so loading replaces the list. Nothing is reserved from count,
  // which comes from the stream and may be wrong.
  State.Texts.clear();
  for (int32_t i = 0; i < count; ++i) State.Texts.push_back(ToFrom.ReadBinaryString(stream));
}

TEndUserStateListBoxBase::TEndUserStateListBoxBase(TTable* table) : TWithOutput(table) {}

void TEndUserStateListBoxBase::DeInitialize(std::string_view reason) {
  TWithOutput::DeInitialize(reason);
  if (TFilterListBoxBase* control = CachedBasedOnTableItem(); control != nullptr) control->CompanionChanged();
}

// Each text is hashed on its own before the hashes are combined, so the lists "ab", "c" and "a",
// "bc" give different input even though their joined bytes are the same. The two flag bytes form
// the first entry, which keeps a stored empty selection apart from no selection.
luhash_t TEndUserStateListBoxBase::CalcInputHash(const std::set<TUID>& dependencies) {
  const luhash_t base = TWithOutput::CalcInputHash(dependencies);
  if (HashIsEmpty(base)) return base;
  const uint8_t flags[2] = {static_cast<uint8_t>(FHasState ? 1 : 0), static_cast<uint8_t>(FState.Flag ? 1 : 0)};
  std::vector<luhash_t> entries{HashBytes(flags, 2)};
  entries.reserve(FState.Texts.size() + 1);
  for (const std::string& text : FState.Texts) entries.push_back(HashOfText(text));
  return HashList({base, HashList(entries)});
}

void TEndUserStateListBoxBase::InitializeImpl() {
  const TDependencyCallback deps = RegisterDependencyCallback();
  // A stored state is published as it was filtered when it was set. A text the filter has lost
  // since then therefore stays in the output, and the selected value indexes skip it with a
  // warning.
  TypedEditableOutput()->State = FHasState ? FState : KeepKnownValues(DefaultState(deps), deps);
  SetComputedDisplaySettings(TableModelSettings(Table()).ApplicationDisplaySettings().OverrideWith(FDisplaySettings));
}

void TEndUserStateListBoxBase::SetSelectionToDefault() {
  if (!FHasState) return;
  DeInitialize("TEndUserStateListBoxBase::SetSelectionToDefault()");
  FState = TListBoxState();
  FHasState = false;
}

// The comparison follows the order of the texts: a stored "b", "a" is not at a default of "a",
// "b".
bool TEndUserStateListBoxBase::IsAtDefault(const TDependencyCallback& deps) {
  deps(UID());
  return !FHasState || DefaultState(deps) == FState;
}

bool TEndUserStateListBoxBase::IsDefaultValues(const std::vector<std::string>& texts, const TDependencyCallback& deps) {
  // The default has already lost its unknown texts, so a given text that the filter does not know
  // makes the two differ.
  return DefaultState(deps) == TListBoxState{false, texts};
}

void TEndUserStateListBoxBase::setEndUserState(const TListBoxState& state) {
  // Filtering comes before the comparison: with "A" held, setting "A" and an unknown "X" changes
  // nothing beyond the logged warning. No dependencies are tracked, since this is a change by the
  // user and not a computation.
  TListBoxState kept = KeepKnownValues(state, NoDependencyTracking);
  if (FHasState && kept == FState) return;
  DeInitialize("TEndUserStateListBoxBase::setEndUserState()");
  FState = std::move(kept);
  // An empty selection is stored too. HasState is then true although no text is held, and the
  // default no longer applies.
  FHasState = true;
}

// Order and duplicates of the known texts are kept, and the flag is carried over unchanged.
TListBoxState TEndUserStateListBoxBase::KeepKnownValues(const TListBoxState& state, const TDependencyCallback& deps) {
  TFilterListBoxBase* control = BasedOnTableItem(deps);
  TListBoxState kept{state.Flag, {}};
  std::vector<std::string> removed;
  for (const std::string& text : state.Texts) {
    if (control->FindValueIndex(text, deps) == ControlUnknownValueIndex) {
      removed.push_back(text);
    } else {
      kept.Texts.push_back(text);
    }
  }
  if (!removed.empty()) Log(ValuesNotFoundWarning(control->Name(), removed));
  return kept;
}

TListBoxState TEndUserStateListBoxBase::DefaultState(const TDependencyCallback& deps) {
  TFilterListBoxBase* control = BasedOnTableItem(deps);
  TDefaultValues values = control->GetDefaultValues(control->TypeName(), deps);
  // A failed evaluation leaves no default, not the texts it gave before the failing step.
  if (!values.Errors.empty() || values.Texts.empty()) return {};
  return KeepKnownValues(TListBoxState{false, std::move(values.Texts)}, deps);
}

bool TSelectedValueIndexesListbox::TOutput::IsSelected(TValueIndex valueIndex) const {
  // This must come first: with no restriction an index beyond the bit array passes without
  // reaching the assertion below.
  if (AllSelected) return true;
  LU_ASSERT_MSG(valueIndex < ValueIndexIsSelected.PositiveSize(), "vi.Index < ValueIndexIsSelected.PositiveSize()");
  // With three values and four negative places, -4 to 2 are looked up, -5 is simply not selected,
  // and 3 fails the assertion above.
  if (valueIndex < -ValueIndexIsSelected.NegativeSize()) return false;
  return ValueIndexIsSelected[valueIndex];
}

void TSelectedValueIndexesListbox::TOutput::ApplyToRecordMask(TMemoryMappedFileArray<bool_t>& mask,
                                                              TTableItemControl& control,
                                                              const TDependencyCallback& deps) const {
  if (AllSelected) {
    // The attribute is reported even though no record is examined, so the caller's dependencies
    // include it with or without a selection.
    if (TTableItem* attribute = control.FindFilterAttribute(); attribute != nullptr) deps(attribute->UID());
    return;
  }
  TSelectedValueIndexesShowMultiple::TOutput::ApplyToRecordMask(mask, control, deps);
}

void TSelectedValueIndexesListbox::TOutput::tofromStream(const TLoadSave& ToFrom, TStream& stream) {
  ValueIndexIsSelected.tofromStream(ToFrom, stream);
  ToFrom.tofromBinaryBool(stream, AllSelected);
}

TSelectedValueIndexesListbox::TSelectedValueIndexesListbox(TTable* table) : TWithOutput(table) {}

void TSelectedValueIndexesListbox::DeInitialize(std::string_view reason) {
  TWithOutput::DeInitialize(reason);
  if (auto* control = dynamic_cast<TFilterListBoxBase*>(CachedBasedOnTableItem()); control != nullptr)
    control->CompanionChanged();
}

// The output is rebuilt from the texts of the state: the bit array is sized from the available
// values and cleared, then filled text by text. Reading the state and the available values through
// deps makes this item depend on both.
void TSelectedValueIndexesListbox::InitializeImpl() {
  const TDependencyCallback deps = RegisterDependencyCallback();
  RecreateOutput();
  auto* control = dynamic_cast<TFilterListBoxBase*>(GetShowMultipleControl(deps));
  if (control == nullptr) throw lu::exception("Cast failed");
  TOutput& output = *TypedEditableOutput();
  const int32_t count = control->GetAvailableValuesItem(deps)->TypedInitializedOutput()->Count;
  // A negative count is taken as no values. The four extra places hold the negative indexes, and
  // clearing them all matters because the loop below only ever sets bits.
  output.ValueIndexIsSelected.SetSize(std::max(count, 0), 4);
  output.ValueIndexIsSelected.Fill(false);
  auto* state = lu::assert_cast<TEndUserStateListBoxBase>(control->GetEndUserState(deps));
  const std::vector<std::string>& texts = state->TypedInitializedOutput()->State.Texts;
  std::vector<std::string> notFound;
  for (const std::string& text : texts) {
    const TValueIndex v = control->FindValueIndex(text, deps);
    if (v == ControlUnknownValueIndex) {
      notFound.push_back(text);
    } else if (v >= -output.ValueIndexIsSelected.NegativeSize() && v < output.ValueIndexIsSelected.PositiveSize()) {
      // A repeated text sets the same bit again. An index outside the array is skipped without
      // being listed as not found.
      output.ValueIndexIsSelected.SetBit(v, true);
    }
  }
  if (!notFound.empty()) Log(ValuesNotFoundWarning(control->Name(), notFound));
  // This is taken from the texts and not from the bits: if the state holds only "X" and the filter
  // no longer knows it, nothing is selected, rather than everything.
  output.AllSelected = texts.empty();
  SetComputedDisplaySettings(TableModelSettings(Table()).ApplicationDisplaySettings().OverrideWith(FDisplaySettings));
}

MODEL_TABLE_ITEM_ENTRY(TEndUserStateListBoxBase)

}  // namespace DudizezAzevoz

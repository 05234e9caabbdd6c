/*
 * Holds the attributes an end user picked for one selector and converts value texts to attribute
 * UIDs. A new pick is reduced to what the selector's initialized output offers, then stored in
 * FSelection; InitializeImpl copies it to the output that readers and the stream use. Each change
 * of the pick goes through DeInitialize, which also tells the selector. The default selection is
 * worked out on demand from the selector's default texts and passes the same availability filter
 * as a pick, so the two can be compared directly.
 */
#include "controls/UEndUserStateSelector.h"

#include "UAssert.h"
#include "controls/UTableItemControl.h"
#include "data/UTableItemJoin.h"
#include "log/ULogging.h"
#include "lu/assert_cast.h"
#include "lu/exception.h"
#include "model/UDependencyCallback.h"
#include "model/UDisplaySettings.h"
#include "model/UModelSettings.h"
#include "storage/document/UStreamLoadSave.h"
#include "storage/streams/UHashStream.h"
#include "tableitems/UTableItemEntry.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "tables/UTableModelContext.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace DudizezAzevoz {

// --- The state ---

void TEndUserStateSelector::TOutput::tofromStream(const TLoadSave& ToFrom, TStream& stream) {
  // The byte keeps "no pick" (0) apart from a pick of nothing (1, followed by an empty list);
  // without it both would load as the same state.
  uint8_t present = Selection.has_value() ? 1 : 0;
  ToFrom.tofromBinary8(stream, present);
  if (ToFrom.isLoading()) {
    // Saving writes just 0 or 1, so a larger byte means the stream is damaged or read at the wrong
    // position.
    if (present > 1) throw lu::exception("Stream Read Error");
    if (present == 0) {
      Selection.reset();
      return;
    }
    // The vector must exist before the shared load below dereferences the optional.
    Selection.emplace();
  }
  if (present == 1) ToFrom.tofromBinaryUIDVector(stream, *Selection);
}

TEndUserStateSelector::TEndUserStateSelector(TTable* table) : TWithOutput(table) {}

// Mixes the pick into the hash of the dependencies, so that states with equal dependencies but
// different picks do not share an input hash.
luhash_t TEndUserStateSelector::CalcInputHash(const std::set<TUID>& dependencies) {
  const luhash_t base = TWithOutput::CalcInputHash(dependencies);
  // An empty base hash is handed on as it is; combining it with the digest would make it look like
  // a usable hash.
  if (HashIsEmpty(base)) return base;
  THashStream stream;
  // Without a pick nothing is written, while an empty pick still writes its count, so the two give
  // different digests.
  if (FSelection) {
    const TLoadSave ls(lseSaveBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
    // The stream call takes a modifiable vector because it also serves loading; the copy keeps
    // FSelection out of its reach.
    std::vector<TUID> selection = *FSelection;
    ls.tofromBinaryUIDVector(stream, selection);
  }
  const THash128 digest = stream.Finalize();
  uint8_t block[32];
  // The base hash takes bytes 0 to 15 and the digest bytes 16 to 31. The order is part of the
  // result.
  std::memcpy(block, &base, 16);
  std::memcpy(block + 16, &digest, 16);
  return HashBytes(block, static_cast<int32_t>(sizeof block));
}

void TEndUserStateSelector::InitializeImpl() {
  // The optional is copied whole, so readers of the output can still tell a missing pick from an
  // empty one.
  TypedEditableOutput()->Selection = FSelection;
  TTable* table = Table();
  // The application's settings are the base, and the state's own FDisplaySettings override them.
  SetComputedDisplaySettings(TableModelSettings(table).ApplicationDisplaySettings().OverrideWith(FDisplaySettings));
}

void TEndUserStateSelector::SetSelectionToDefault() {
  // With no pick held the state is already at its default, and returning here spares a needless
  // recomputation.
  if (!FSelection) return;
  DeInitialize("TEndUserStateSelector::SetSelectionToDefault()");
  FSelection.reset();
}

// The state's UID is reported before the short-circuit, so a caller depends on the state even when
// there is no pick and the default is never computed. The comparison minds order: a pick of B, A
// differs from a default of A, B.
bool TEndUserStateSelector::IsAtDefault(const TDependencyCallback& deps) {
  deps(UID());
  return !FSelection || *FSelection == GetDefaultSelection(deps);
}

// Texts that the conversion skips do not count: a list with one valid and one unreadable text
// equals a default holding just the valid attribute. Order matters here too.
bool TEndUserStateSelector::IsDefaultValues(const std::vector<std::string>& texts, const TDependencyCallback& deps) {
  return SelectorUIDsFromTexts(texts, *GetBasedOnSelector(deps), deps) == GetDefaultSelection(deps);
}

void TEndUserStateSelector::setEndUserState(const std::vector<TUID>& selection, bool allowEmpty) {
  TControlSelector* selector = GetBasedOnSelector(NoDependencyTracking);
  // The offer comes from the selector's initialized output, and the filtered list, not the raw
  // one, is compared and stored. With A held, a request for A and an unoffered X is reduced to A
  // and ends at the next check without a recomputation. With no pick held, a list equal to the
  // default is still stored as an explicit pick.
  const std::vector<TUID> normalised =
      KeepAvailableSelection(selection, selector->TypedInitializedOutput()->AvailableValues, allowEmpty);
  if (FSelection && *FSelection == normalised) return;
  DeInitialize("TEndUserStateSelector::setEndUserState()");
  FSelection = normalised;
}

TControlSelector* TEndUserStateSelector::GetBasedOnSelector(const TDependencyCallback& deps) {
  return BasedOnTableItem(deps);
}

std::vector<TUID> TEndUserStateSelector::GetDefaultSelection(const TDependencyCallback& deps) {
  TControlSelector* selector = GetBasedOnSelector(deps);
  const TDefaultValues defaults = selector->GetDefaultValues(selector->TypeName(), deps);
  // Default texts and offer come from the same selector, and deps is passed to both lookups so
  // that the caller follows changes of the default.
  return DefaultSelectionFor(*selector, defaults, selector->TypedInitializedOutput()->AvailableValues);
}

void TEndUserStateSelector::DeInitialize(std::string_view reason) {
  TWithOutput::DeInitialize(reason);
  // Only a selector that is already cached is told. A lookup through GetBasedOnSelector could
  // raise an error in the middle of de-initialising.
  if (TControlSelector* selector = CachedBasedOnTableItem()) selector->SelectionChanged();
}

// --- The conversions ---

std::vector<TUID> SelectorUIDsFromTexts(const std::vector<std::string>& texts, const TControlSelector& selector,
                                        const TDependencyCallback& deps) {
  // The text that means "nothing chosen" is ControlEmptyValueText for a selector with a filter
  // attribute and no values expression. Such texts are skipped without a log entry.
  const std::string nullText =
      selector.FValuesExpression.IsEmpty() && selector.GetFilterAttribute(deps) != nullptr ? ControlEmptyValueText : "";
  const TTable* table = selector.Table();
  TMultiDataSet* dataSet = table != nullptr ? table->MultiDataSet : nullptr;
  const std::string shortName(selector.ShortName());
  std::vector<TUID> uids;
  for (const std::string& text : texts) {
    if (text == nullText) continue;
    const TUID uid = selector.UIDOfValueText(text);
    if (uid.empty()) {
      Log("Error: Failed to set selector control to attribute, '" + text + "' is an invalid UID " + shortName + ".");
      continue;
    }
    TTableItem* item = dataSet != nullptr ? dataSet->GetAttributeByUID(uid) : nullptr;
    // Unlike the logged cases around it, this one ends the whole conversion. A selector without a
    // table has no data set to search, so its first readable UID raises here.
    if (item == nullptr) throw lu::exception("Object is nullptr");
    // An attribute of another table counts through the join chain that brings it back, if any.
    while (item != nullptr && item->Table() != table && !(item->Table() != nullptr && item->Table()->IsGlobal())) {
      // Each round replaces a join by its original until the item lies in the selector's table or
      // a global one. An item that is no join, or a join without an original, ends the walk with
      // null and is logged below.
      auto* join = dynamic_cast<TTableItemJoin*>(item);
      item = join != nullptr ? join->FoundOriginal() : nullptr;
    }
    if (item == nullptr) {
      Log("Error: Failed to set selector control to attribute, '" + text + "' is in the wrong table " + shortName +
          ".");
      continue;
    }
    // This is the UID of the item the walk ended at: for a join in another table, the original's
    // UID and not the one in the text.
    uids.push_back(item->UID());
  }
  return WithoutEmptyAndRootUIDs(uids);
}

std::vector<TUID> WithoutEmptyAndRootUIDs(const std::vector<TUID>& list) {
  std::vector<TUID> kept;
  kept.reserve(list.size());
  for (const TUID& uid : list)
    if (!uid.empty() && uid != TUID::TreeRootId()) kept.push_back(uid);
  return kept;
}

std::vector<TUID> KeepAvailableSelection(const std::vector<TUID>& list, const TSelectorAvailableValuesState& available,
                                         bool allowEmpty) {
  // Searches both parts of the offer; a disabled entry counts as not offered.
  const auto offered = [&available](const TUID& uid) {
    for (const auto* entries : {&available.More, &available.Available})
      for (const TSelectorAttributeEntry& entry : *entries)
        if (entry.Enabled && entry.Attribute.UID == uid) return true;
    return false;
  };
  std::vector<TUID> kept;
  for (const TUID& uid : WithoutEmptyAndRootUIDs(list))
    if (offered(uid)) kept.push_back(uid);
  // Runs after the filtering, so a list of just unoffered UIDs also gets the replacement: with X
  // unoffered and A first in Available, X becomes A. Entries in More are not used as a
  // replacement.
  if (kept.empty() && !allowEmpty && !available.Available.empty()) kept.push_back(available.Available.front().Attribute.UID);
  return kept;
}

std::vector<TUID> DefaultSelectionFor(const TControlSelector& selector, const TDefaultValues& defaults,
                                      const TSelectorAvailableValuesState& available) {
  // Returns before the filter below, so a default with errors stays empty even when the selector
  // does not allow an empty selection.
  if (!defaults.Errors.empty()) return {};
  std::vector<TUID> uids;
  uids.reserve(defaults.Texts.size());
  for (const std::string& text : defaults.Texts) uids.push_back(selector.UIDOfValueText(text));
  // When no default text yields an offered attribute and empty is not allowed, the first entry of
  // Available becomes the default.
  return KeepAvailableSelection(WithoutEmptyAndRootUIDs(uids), available, selector.FAllowEmptySelection);
}

MODEL_TABLE_ITEM_ENTRY(TEndUserStateSelector)

}  // namespace DudizezAzevoz

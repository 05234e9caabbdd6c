// Reuse of stored item states from the application's data cache, and the item's record in the
// attribute cache.

#include "SysUtils.h"
#include "UAssert.h"
#include "UExceptions.h"
#include "log/ULogging.h"
#include "lu/on_leave.h"
#include "model/UModelReader.h"
#include "storage/document/UFormatVersions.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/UOutputBase.h"
#include "tableitems/UTableItem.h"
#include "tables/UDependencyTracker.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

#include <algorithm>
#include <array>
#include <exception>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace DudizezAzevoz {

void tofromInt32List(const TLoadSave& ls, TStream& stream, std::vector<int32_t>& list) {
  int32_t count = static_cast<int32_t>(list.size());
  ls.tofromBinary32(stream, count);
  if (!ls.isLoading()) {
    for (int32_t& value : list) ls.tofromBinary32(stream, value);
    return;
  }
  constexpr int32_t ReserveLimit = 1 << 16;
  list.clear();
  list.reserve(static_cast<size_t>(std::clamp(count, 0, ReserveLimit)));
  for (int32_t i = 0; i < count; ++i) {
    int32_t value = 0;
    ls.tofromBinary32(stream, value);
    list.push_back(value);
  }
}

bool TTableItem::HasDataCache() const {
  const IModelReader* contextReader = Table() ? Table()->ModelReader() : nullptr;
  return contextReader != nullptr && contextReader->HasItemDataCache();
}

luhash_t TTableItem::LoadFromDataCache(int32_t mode) {
  const luhash_t settingsHash = CalcStateSettingsHash();
  // A reuse already running for this item (reached again through its dependencies) or nothing to load.
  if (FInitializationState.TryingReuse() || Initialized()) return settingsHash;
  if (!HasDataCache()) return settingsHash;
  FInitializationState.SetTryingReuse(true);
  lu::on_leave done([this] { FInitializationState.SetTryingReuse(false); });
  const bool loadsOutput = mode == 0 || mode == 2;
  if (loadsOutput || !PartiallyInitialized()) {
    if (!PartiallyInitialized()) ReusePartialStateFromCache(settingsHash, mode == 0 || mode == 1);
    if (PartiallyInitialized() && loadsOutput && !Initialized()) {
      LU_ASSERT_MSG(PartiallyInitialized(), "Must first be partially initialized to load from cache fully");
      if (Table()->ModelReader()->LoadStoredItemOutput(*this)) {
        FInitializationState.SetHasData(true);
      }
    }
  }
  return settingsHash;
}

namespace {

// The registry's names of the functions whose result their arguments do not fix.
constexpr std::array<std::string_view, 5> NonDeterministicFunctions{"datetimeactivedatasource", "eval", "random",
                                                                    "realnow", "realtoday"};

// Function names are read without regard to letter case, and the scan reports them as typed: matched
// exactly, "Random()" would count as deterministic and its cached output be reused (a wrong result).
bool IsNonDeterministicFunction(const std::string& name) {
  return std::any_of(NonDeterministicFunctions.begin(), NonDeterministicFunctions.end(),
                     [&](std::string_view known) { return SameText(known, name); });
}

}  // namespace

bool UsesNonDeterministicFunction(TTableItem* item) {
  IModelReader* context = item->Table() ? item->Table()->ModelReader() : nullptr;
  if (!context) return false;
  bool uses = false;
  try {
    context->ScanItemUses(*item, TReplaceOptions{roAlsoListUsedStrings},
                          [&](const TUID&, std::string& text, TListUsedType kind, const std::string&,
                              TLoadSaveContext*) {
                            if (kind == ltFunction && IsNonDeterministicFunction(text)) uses = true;
                          });
  } catch (const std::exception&) {
    // A damaged expression (a stored file's or a client's text) that the scan cannot read must not
    // end the computation that stores the item: what it calls is unknown, so its output is not kept.
    return true;
  }
  return uses;
}

bool TTableItem::HasDeterministicOutputHash() {
  // Only an initialized item's settings hash is known to describe its present settings.
  const bool known = Initialized() && !HashIsEmpty(FInitializationState.SettingsHash());
  const luhash_t settings = known ? FInitializationState.SettingsHash() : luhash_t();
  bool uses = false;
  if (known && FNonDeterministicFor && FNonDeterministicFor->first == settings) {
    uses = FNonDeterministicFor->second;
  } else {
    uses = UsesNonDeterministicFunction(this);
    if (known) FNonDeterministicFor.emplace(settings, uses);
  }
  if (uses) return false;
  EnsureInitialized();
  return FFatalErrors.empty();
}

namespace {

// A stored dependency set is checked by looking at each dependency's own stored state, and so on
// down; a chain deeper than this (a damaged or hostile file) is treated as not available, so the
// item is computed instead of the stack running out.
constexpr int32_t MaxReuseDepth = 256;
thread_local int32_t ReuseDepth = 0;

}  // namespace

void TTableItem::ReusePartialStateFromCache(const luhash_t& settingsHash, bool skipDependencyCheck) {
  if (!HasDataCache()) return;
  if (ReuseDepth >= MaxReuseDepth) return;
  ++ReuseDepth;
  lu::on_leave leave([] { --ReuseDepth; });
  // The states of one settings hash mostly name the same dependencies (an item whose data changes
  // stores one state per value it had): their input hash is computed once, and again only for
  // another set or after a dependency took a stored state. Computed per state, a history of n values
  // would cost n item documents at every initialization. A hash that had to load or compute a
  // dependency is not kept: computing one may change another's output after the hash took it.
  const std::set<TUID>* hashedUIDs = nullptr;
  luhash_t hashed;
  for (const TInitializationStateRecord& candidate : Table()->ModelReader()->StoredItemStates(UID())) {
    if (candidate.SettingsHash != settingsHash || HashIsEmpty(candidate.OutputHash)) continue;
    if (!skipDependencyCheck) {
      bool available = true;
      for (const TUID& uid : candidate.UIDs) {
        TTableItem* item = DataSet()->GetAttributeByUID(uid);
        if (item && !item->PartiallyInitialized()) {
          item->LoadFromDataCache(3);
          hashedUIDs = nullptr;
        }
        if (!item || !item->PartiallyInitialized()) {
          available = false;
          break;
        }
      }
      if (!available) continue;
    }
    if (hashedUIDs == nullptr || *hashedUIDs != candidate.UIDs) {
      const bool settled = Table()->Initialized() &&
                           std::all_of(candidate.UIDs.begin(), candidate.UIDs.end(), [this](const TUID& uid) {
                             const TTableItem* item = DataSet()->GetAttributeByUIDNoCreate(uid);
                             return item && item->PartiallyInitialized() && !item->Initializing();
                           });
      hashed = CalcInputHash(candidate.UIDs);
      hashedUIDs = settled ? &candidate.UIDs : nullptr;
    }
    if (hashed != candidate.InputHash) continue;
    // Looking at the dependencies may have computed this item (a cycle through stored states): the
    // fresh result stands, a stored state must not replace it.
    if (PartiallyInitialized() || Initializing()) return;
    TInitializationState state;
    state.SetInputHash(candidate.InputHash);
    state.SetSettingsHash(candidate.SettingsHash);
    state.SetOutputHash(candidate.OutputHash);
    state.Dependencies() = candidate.UIDs;
    FInitializationState = std::move(state);
    // Its input hash was found over every dependency it names, so none of them is missing now.
    FMissingDependencies.clear();
    FInitializationState.SetTryingReuse(true);
    LU_ASSERT_MSG(PartiallyInitialized(), "We should be PartiallyInitialized after reusing partial state from cache");
    DataSet()->DependencyTracker.AddDependencies(UID(), std::set<TUID>(candidate.UIDs));
    return;
  }
}

void TTableItem::tofromAttrCache(const TLoadSave& ToFrom, TStream* stream) {
  LU_ASSERT(stream);
  if (ToFrom.excludesMajor(MajorAttrCacheOldestReadable)) throw TLoadAttrCacheException("Cache too old");
  const auto byte = [&](bool& value) {
    uint8_t b = value ? 1 : 0;
    ToFrom.tofromBinary8(*stream, b);
    value = b != 0;
  };
  FComputedDisplaySettings.tofromStream(ToFrom, *stream);
  ToFrom.tofromBinary32(*stream, FPictureCount);
  byte(FInGlobalTable);
  byte(FDisplayNameNotUnique);
  if (ToFrom.excludesMajor(MajorAttrCacheWithoutDependencyLists)) {
    std::set<TUID> dependencies;
    std::set<TUID> dependentTables;
    ToFrom.tofromBinaryUIDSet(*stream, dependencies);
    ToFrom.tofromBinaryUIDSet(*stream, dependentTables);
  }
  ToFrom.tofromBinaryStringSet(*stream, FFatalErrors);
  uint8_t hasOutput = FOutput ? 1 : 0;
  ToFrom.tofromBinary8(*stream, hasOutput);
  if (ToFrom.isLoading()) {
    if (hasOutput > 1) throw TLoadAttrCacheException("Invalid output flag in attribute cache");
    if (hasOutput == 0) FOutput.reset();
    if (hasOutput == 1 && !FOutput) RecreateOutput();
  }
  if (FOutput) FOutput->tofromStream(ToFrom, *stream);
}

void TTableItem::tofromAttrCacheChecked(const TLoadSave& ToFrom, TStream* stream) {
  LU_ASSERT(stream);
  const std::string ownType = TypeName();
  std::string type = ownType;
  ToFrom.tofromBinaryString(*stream, type);
  if (ToFrom.isLoading() && type != ownType) throw TLoadAttrCacheException("Attribute types differ");
  tofromAttrCache(ToFrom, stream);
}

bool TTableItem::TryTofromAttrCache(const TLoadSave& ToFrom, TStream* stream) {
  std::string message;
  try {
    tofromAttrCacheChecked(ToFrom, stream);
    return true;
  } catch (const TLoadAttrCacheException& e) {
    message = e.what();
  } catch (const std::exception& e) {
    // Short reads, damaged texts and whatever else a damaged record makes the reader fail with, a
    // broken invariant or a length no allocation can take among them: the caller computes instead.
    message = e.what();
    Log("Warning: AttrCache: " + LogName() + ": " + message);
  }
  LogAttr("ERR " + LogName() + ": " + message);
  if (ToFrom.isLoading()) ClearOutput();
  return false;
}

}  // namespace DudizezAzevoz

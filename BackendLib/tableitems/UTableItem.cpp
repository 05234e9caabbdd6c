/*
 * Computes table items on demand and condenses their settings, inputs and output into hashes that
 * decide whether stored state can be used again. Readers enter through EnsureInitialized,
 * OutputHash or InitializedOutput; InitializeOnce then tries the data cache, runs the typed
 * computation, initializes the dependencies, sets the hashes and hands the result to the cache.
 * DeInitialize works in the other direction: it drops the state and passes the change on to
 * dependent items and tables. The remaining code copies, loads and saves items and applies a
 * client's edits, putting the old item back when an edit is refused.
 */
#include "tableitems/UTableItem.h"

#include "UAssert.h"
#include "UStreams.h"
#include "log/ULogging.h"
#include "lu/on_leave.h"
#include "model/UDependencyCallback.h"
#include "model/ULUColor.h"
#include "model/ULoadSaveContext.h"
#include "model/UModelReader.h"
#include "model/UModelSettings.h"
#include "service/UProfileTiming.h"
#include "service/UProgressIndicator.h"
#include "service/UTimings.h"
#include "storage/UInitializeError.h"
#include "storage/document/UBXMLContainer.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/UOutputBase.h"
#include "tableitems/UTableItemGhost.h"
#include "tables/UDependencyTracker.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "text/UStringRoutines.h"

#include <cstring>
#include <exception>
#include <typeinfo>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

namespace {

// A computation that is de-initialized again and again while it runs never settles.
constexpr int32_t MaxInitializeRounds = 10;

using TTmpAttributeUseSet = enums::EnumSet<TTmpAttributeUseDef, TTmpAttributeUse::Count>;

// SaveInMemoryCache accepts these uses as well, so they need no second entry in
// MemoryOnlyCacheUses. Because taNone is listed, ordinary items pass both cache tests; code that
// means temporaries has to test TempAttributeFor as well.
const TTmpAttributeUseSet DiskCacheUses{
    taNone,
    taColorFilter,
    taViewRootFilter,
    taDashboardItemTreeExpression,
    taOverallGraphConstraints,
    taInstantiatedValueIndexes,
    taSortDataRecordsForTable,
    taUniqueValueFrequencies,
    taEndUserState,
    taSelectedRecords,
    taSelectedValueIndexes,
    taAvailableValues,
    taAvailableValuesSelector,
    taUniqueValueColors,
    taUniqueValuesSortOrder,
    taLocale,
    taBinInfo,
    taAreRecordsSorted,
    taNativeChartValues,
    taAttributeMappingAttribute,
    taDateTime,
    taSelectionFilters,
    taActiveDashboardItem,
    taActiveSelectionFilters,
    taEndUserStateChartSorting,
    taEmptyLevelAttribute,
    taContextMetric,
    taGraphLayout,
    taComplexityFilteredGraph,
    taDefaultCountRecordsMetric,
    taComplexitySliderPaths,
    taUniqueValuesUnique,
};

const TTmpAttributeUseSet MemoryOnlyCacheUses{
    taBarBinning,
    taPropagatedSelectedRecords,
    taControlSelectorEmptyAttribute,
    taSwitchEmptyAttribute,
    taJoinActual,
    taApplyAggregate,
    taCalculateGrayValues,
    taFilterUniqueValuesVisible,
    taExpressionEditor,
    taMineProcess,
    taGrayValueUidsForFilter,
};

// InitializeOnce leaves items with these uses out of the data set's record of initialized items.
// taRenderObject is listed here and is still a cacheable temporary, because IsCacheableTemporary
// admits it by name.
const TTmpAttributeUseSet NowhereUses{
    taJoinFilter, taLookupAttribute, taSortAttrFor, taFilterAttrFor, taRenderObject, taUniqueValueFrequenciesScoped,
};

// taNone must be here because DiskCacheUses contains it. Without it an ordinary item would count
// as a cacheable temporary, and InitializeOnce would require its UID to equal its settings hash.
const TTmpAttributeUseSet NeverCachedTemporaryUses{
    taNone, taJoinFilter, taLookupAttribute, taSortAttrFor, taFilterAttrFor, taUniqueValueFrequenciesScoped,
};

// The 16-byte form of a hash: the digest bytes, first half first.
void AppendHash(std::string& bytes, const luhash_t& hash) {
  char raw[16];
  std::memcpy(raw, &hash.FFirst, 8);
  std::memcpy(raw + 8, &hash.FSecond, 8);
  bytes.append(raw, 16);
}

luhash_t HashOfBytes(std::string_view bytes) { return HashBytes(bytes.data(), static_cast<int32_t>(bytes.size())); }

// The visible expression and the old hide expression that is folded into it are both built with
// these settings, so their texts are read under the same rules.
TExpressionStringSettings VisibleExpressionSettings() {
  return TExpressionStringSettings(eslScalar, ertBoolean, TKivAvailableScopesSet::FromBits(1), genNoHTML);
}

// WithoutDoubleNegation looks for exactly this text written twice. A change of spacing here has to
// be made there too, or double negations are no longer recognized.
constexpr std::string_view NegationStart = "not (\n\t";
constexpr std::string_view NegationEnd = "\n)";

std::string NegatedExpressionText(const std::string& text) {
  std::string negated(NegationStart);
  negated += text;
  negated += NegationEnd;
  return negated;
}

// A negation of a negation, as old hide expressions over visibility expressions left behind, is the
// inner expression.
std::string WithoutDoubleNegation(const std::string& text) {
  constexpr std::string_view start = "not (\n\tnot (\n\t";
  constexpr std::string_view end = "\n)\n)";
  // The length test keeps the start and the end from overlapping. For the inner text "x", two
  // negations give "not (\n\tnot (\n\tx\n)\n)" and the result is "x". One call lifts one pair, so
  // four nested negations leave two.
  if (text.size() < start.size() + end.size() || !text.starts_with(start) || !text.ends_with(end)) return text;
  return text.substr(start.size(), text.size() - start.size() - end.size());
}

// The name that a linked name takes from a display name.
std::string LinkedNameOf(const std::string& displayName) {
  // SetUniqueName derives names with this, and the load of older documents compares against it to
  // find out whether a name was linked. Both must use the same rule.
  return MakeValidIdentifier(displayName, false, true, false);
}

}  // namespace

// The order of the list counts, so callers have to push their hashes in a fixed order. Each hash
// takes 16 bytes, so the boundaries between entries need no separators.
luhash_t HashList(const std::vector<luhash_t>& hashes) {
  std::string bytes;
  for (const luhash_t& h : hashes) AppendHash(bytes, h);
  return HashOfBytes(bytes);
}

TTableItem::TTableItem(TTable* table) : TTableItem(table, nullptr) {}

TTableItem::TTableItem(TTable* table, std::unique_ptr<TSettings> settings)
    : FVisibleExpression(VisibleExpressionSettings(), ""), FTable(table), FSettings(std::move(settings)) {}

TTableItem::~TTableItem() = default;

TDisplaySettings TTableItem::DefaultItemDisplaySettings() {
  TDisplaySettings settings;
  settings.AddPlusToPositiveNumbers = true;
  return settings;
}

TUID TTableItem::UID() const {
  // An item may be without a UID only while it belongs to no table.
  LU_ASSERT(!FUID.empty() || !Table());
  return FUID;
}

TMultiDataSet* TTableItem::DataSet() const { return Table() ? Table()->MultiDataSet : nullptr; }

TCachedReferenceRegistry* TTableItem::CachedReferenceRegistry() const {
  TMultiDataSet* dataSet = DataSet();
  return dataSet ? &dataSet->CachedReferences : nullptr;
}

TTableItem* TTableItem::FindInOwnTable(const TUID& uid) const {
  TTableItem* hit = DataSet() ? DataSet()->GetAttributeByUIDNoCreate(uid) : nullptr;
  // A hit in another table counts as not found. The broken-reference UID is the exception: its
  // item is returned whichever table holds it.
  return hit && (hit->Table() == Table() || uid == TUID::BrokenReference()) ? hit : nullptr;
}

void TTableItem::SetUID(const TUID& v) {
  LU_ASSERT(!v.empty());
  // The table must not find this item under its old UID any more, since nothing here moves an
  // index entry to the new one.
  if (!FUID.empty() && Table())
    LU_ASSERT_REPORT(FindInOwnTable(FUID) != this,
                     "FUID.empty() || !Table() || Table()->GetAttributeByUIDNoCreate(FUID) != this", __LINE__,
                     "Is this always true, if not, the Table's attribute tree needs to be updated.");
  if (!FUID.empty() && FUID != TUID::TempId() && Table()) {
    // The data set's model reader is its application: the references to invalidate live there.
    LU_ASSERT_REPORT(Table()->MultiDataSet && Table()->MultiDataSet->ModelReader(),
                     "Table()->MultiDataSet && Table()->MultiDataSet->Application()", __LINE__, "");
    // This has to happen before FUID changes, because the cached references are found by the old
    // UID.
    Table()->MultiDataSet->InvalidateCachedReferences(FUID);
  }
  FUID = v;
  FDisplaySettings.OwnerUID = UID();
  // The attribute caches file items by UID.
  NoteAttributeListChange();
}

void TTableItem::AssignNewUID() { SetUID(TUID::CreateUnique()); }

void TTableItem::SetTable(TTable* table) { FTable = table; }

std::string TTableItem::Name() const { return FName; }

std::string_view TTableItem::ShortName() const { return FName; }

std::string_view TTableItem::IndexName() const {
  LU_ASSERT(Typeid != attJoin);
  return FName;
}

void TTableItem::SetName(const std::string& name) {
  // Union attributes and ghosts keep the dots of a join path in their names.
  const bool allowDot = Typeid == attUnion || dynamic_cast<const TTableItemGhost*>(this) != nullptr;
  // The stored name can differ from the one passed in, as it is made a valid identifier first. The
  // table is told afterwards, so that it indexes the name that was really stored.
  FName = MakeValidIdentifier(name, allowDot, false, true);
  if (FTable) FTable->AttributeRenamed(*this);
}

std::string TTableItem::DisplayName() const { return FDisplayName; }

void TTableItem::SetDisplayName(const std::string& name) {
  if (name == FDisplayName) return;
  FDisplayName = name;
  // The display name goes into both the settings hash and the output hash, so a state computed
  // under the old name no longer fits. An equal name returned above and costs no computation.
  DeInitialize("Change display name");
}

std::string TTableItem::JoinPathDescription() const { return ""; }

std::string TTableItem::PathPrefix() const { return JoinPathDescription(); }

std::optional<std::string> TTableItem::NameWithoutPath() const {
  const std::string prefix = PathPrefix();
  const std::string name = Name();
  // With the prefix "Orders." the name "Orders.Date" gives "Date". An empty prefix gives the whole
  // name; a name that does not start with its prefix is a broken invariant.
  if (name.compare(0, prefix.size(), prefix) == 0) return name.substr(prefix.size());
  LU_ASSERT(false);
  return std::nullopt;
}

std::string TTableItem::FullDisplayName() const { return JoinPathDescription() + DisplayName(); }

std::string TTableItem::QualifiedShortName() const { return JoinPathDescription() + std::string(ShortName()); }

std::string TTableItem::ListName() const { return FAvailability == aaHidden ? "HIDDEN:" + Name() : Name(); }

std::string TTableItem::LogName() const {
  return (Table() ? Table()->Name() : std::string()) + "." + Name() + "(" + FUID.ToString() + ")";
}

std::string TTableItem::TypeName() const { return TypeList().TypeNameOf(this); }

std::string TTableItem::HumanTypeName() const { return TableItemTypeHumanNames.TypeNameOf(this); }

std::unique_ptr<TTableItem> TTableItem::CreateNewOfSameType(bool copyUID) const {
  std::unique_ptr<TTableItem> result;
  try {
    result = TypeList().CreateByType(this, Table());
  } catch (const std::exception&) {
    // A class that only its owner can build, an unregistered class, or any other failure of the
    // creation is reported as a failed copy.
    LU_ASSERT(false);
  }
  // Assign copies from one item to another of the same class, so the created object must have
  // exactly this item's dynamic type.
  LU_ASSERT(typeid(*this) == typeid(*result));
  result->Assign(*this, copyUID);
  return result;
}

void TTableItem::Assign(const TTableItem& source, bool copyUID) {
  // The state is dropped while the item still has its old UID and table, because DeInitialize uses
  // them to reach the dependants.
  DeInitialize("TTableItem::Assign");
  // FTable is about to become the source's table, but the table that holds this item has to hear
  // of the new name. Taking over the pointer does not add the item to the source's table.
  TTable* const holder = FTable;
  FPictureCount = source.FPictureCount;
  FTable = source.FTable;
  FName = source.FName;
  if (holder) holder->AttributeRenamed(*this);
  FLinkedName = source.FLinkedName;
  FDisplayNameNotUnique = source.FDisplayNameNotUnique;
  FAvailability = source.FAvailability;
  // Without copyUID the item is left with an empty UID and needs one from SetUID or AssignNewUID
  // before UID() is called on it within a table.
  FUID = copyUID ? source.UID() : TUID();
  AssignProperties(source);
}

void TTableItem::AssignProperties(const TTableItem& source) {
  FVisibleExpression = source.FVisibleExpression;
  FDisplayName = source.FDisplayName;
  FDisplaySettings = source.FDisplaySettings;
  if (&source != this) FCustomErrorValue = source.FCustomErrorValue;
}

// Requires an initialized item, while HasFatalErrors and ErrorText compute it first. IsValid does
// neither: it takes an item that was not computed yet as valid.
bool TTableItem::HasFatalErrorsInit() const {
  LU_ASSERT(Initialized());
  return !FFatalErrors.empty();
}

bool TTableItem::HasFatalErrors() {
  if (!Initialized()) Initialize();
  return !FFatalErrors.empty();
}

std::set<std::string> TTableItem::ErrorText() {
  if (!Initialized()) Initialize();
  return FFatalErrors;
}

std::string TTableItem::GetErrorText() const {
  return HasFatalErrorsInit() ? JoinStringSet(FFatalErrors, ", ") : "Error";
}

bool TTableItem::IsValid() const { return !Initialized() || FFatalErrors.empty(); }

bool TTableItem::SaveInApplication() const { return TempAttributeFor == taNone; }

bool TTableItem::SaveInDiskCache() const { return DiskCacheUses.Contains(TempAttributeFor); }

bool TTableItem::SaveInMemoryCache() const {
  return SaveInDiskCache() || MemoryOnlyCacheUses.Contains(TempAttributeFor);
}

bool TTableItem::SaveNowhere() const { return NowhereUses.Contains(TempAttributeFor); }

// The UID of such an item is the hash of its settings, which InitializeOnce checks after the
// computation.
bool TTableItem::IsCacheableTemporary() const {
  return !NeverCachedTemporaryUses.Contains(TempAttributeFor) &&
         (SaveInMemoryCache() || TempAttributeFor == taRenderObject);
}

bool TTableItem::IsRestValue(int32_t valueIndex) const { return valueIndex == RestValueIndex; }

bool TTableItem::IsUsableFor(int32_t useKind) const {
  return FAvailability != aaHidden && (useKind == 0 || UniqueValueCount() != 0);
}

void TTableItem::CalcPictureCount() { FPictureCount = 0; }

bool TTableItem::HasPictures() {
  // -1 means not counted yet. A load sets it back to -1, so the pictures are counted again on the
  // next question.
  if (FPictureCount == -1) CalcPictureCount();
  return FPictureCount > 0;
}

bool TTableItem::HasDisplaySettings() const { return true; }

void TTableItem::Initialize() {
  LU_ASSERT(!Initialized());
  // Runs rounds until one ends without a deferred de-initialization. A change during round 1 leads
  // to round 2; if round 10 is disturbed as well, the assertion ends the loop.
  for (int32_t round = 1;; ++round) {
    InitializeOnce();
    if (!FDeferredDeInitializeReason) break;
    // Something this computation read changed while it ran, so its result is stale: drop it (its
    // readers with it) and compute again.
    const std::string reason = std::move(*FDeferredDeInitializeReason);
    // Cleared before DeInitialize, which really drops the state this time because the round is
    // over and the item no longer counts as initializing.
    FDeferredDeInitializeReason.reset();
    LU_ASSERT_MSG(round < MaxInitializeRounds,
                  "The table item " + LogName() + " was de-initialized during each of its initializations.");
    DeInitialize(reason);
  }
  LU_ASSERT(Initialized());
}

// One round of the computation. The order matters: cache attempt, typed computation, dependencies,
// override on errors, data flag, hashes, and at last the tracker and the cache, which need the
// finished dependency set and hashes.
void TTableItem::InitializeOnce() {
  if (FInitializationState.Initializing()) {
    // Asked for its own result while computing it: the outer computation sees the flag.
    OverrideInitialized(CircularReferenceValueIndex);
    FInitializationState.SetCircularReferenceDetected(true);
    // Fills the missing hashes with placeholders and sets the data flag, so that the nested
    // Initialize finds the item initialized and returns to the outer computation, which later
    // reports the circular reference.
    CheckOverrideInitialized();
    return;
  }
  LU_ASSERT_REPORT(Table() && this == FindInOwnTable(UID()),
                   "Table() && this == Table()->GetAttributeByUIDNoCreate(UID())", __LINE__,
                   "Internal error: Table item detected outside of table.");
  // Recorded before the cache attempt, so an item that is served from the cache is in the record
  // too.
  if (TMultiDataSet* dataSet = DataSet(); dataSet && dataSet->InitializedItemsRecord && !SaveNowhere())
    dataSet->InitializedItemsRecord->insert(UID());
  if (TempAttributeFor != taNone && SaveInMemoryCache()) Table()->MarkCacheableTemporaryTableItemAsUsed(this);

  // The hashes of a partially initialized item may already be part of other items' input hashes,
  // so the full computation has to arrive at the same output hash.
  const bool partial = PartiallyInitialized();
  const luhash_t initialOutputHash = partial ? FInitializationState.OutputHash() : luhash_t();
  const luhash_t initialInputHash = partial ? FInitializationState.StoredInputHash() : luhash_t();
  // Declared before the guard that ends the initializing state, and therefore run after it, when
  // the hashes are final. It also covers the early return after a cache hit.
  lu::on_leave sameOutputHash([&] { CheckSameOutputHash(initialOutputHash, initialInputHash); });

  // This may leave the item fully initialized from stored state. The returned settings hash is
  // kept for later and must equal the one calculated after the computation.
  const luhash_t settingsHash = LoadFromDataCache(0);
  if (Initialized()) return;

  FInitializationState.SetCircularReferenceDetected(false);
  // From here DeInitialize is deferred, MutableSettings is refused, and dependencies may be
  // registered.
  FInitializationState.SetInitializing(true);
  FDeferredDeInitializeReason.reset();
  TDependencyTracker& tracker = DataSet()->DependencyTracker;
  const TUID uid = UID();
  tracker.BeginInitializing(uid);
  lu::on_leave initializing([&] {
    FInitializationState.SetInitializing(false);
    tracker.EndInitializing(uid);
    LU_ASSERT(FInitializationState.HasOutputHash());
  });

  LU_ASSERT_MSG(!Name().empty(), "Table items must have a name (for debugging purposes)");
  LU_ASSERT_MSG(!DisplayName().empty(), "Table items must have a display name (for debugging purposes)");
  if (const IModelReader* context = Table()->ModelReader(); context && context->DatabaseOpen())
    LogAttr("Attribute initialize when database is open: " + LogName());

  // Kept for the comparison after the computation: settings that change meanwhile would no longer
  // match the settings hash taken above.
  const std::string toFromXMLBeforeInitialize = SettingsText();
  LU_ASSERT_MSG(!toFromXMLBeforeInitialize.empty(), "A table item should have settings before initialization");

  ClearOutput();

  const std::string typeName = TypeName();
  const auto timing = Timings().StartItem(Name(), tsAttribute, uid, typeName);
  TProfileTiming profile("Initialize table item", "Start", ptcInitializeTableItem, uid,
                         {{"type", typeName}, {"internal", TempAttributeFor != taNone ? "True" : "False"}});

  // A reference to the live set in the state, not a copy. What InitializeImpl registers appears
  // here directly, and the later steps pass copies where other code runs.
  std::set<TUID>& dependencies = FInitializationState.Dependencies();
  dependencies.clear();
  FMissingDependencies.clear();
  if (const IModelReader* context = Table()->ModelReader())
    LU_ASSERT_REPORT(context->DocumentOpened(), "Table()->Application()->Opened", __LINE__, "");
  FInGlobalTable = Table()->IsGlobal();
  LogAttr("INI " + LogName());
  FFatalErrors.clear();
  FWarnings.clear();

  FHasCalculatedDisplaySettings = false;
  try {
    // Inside the try block, so a table that cannot be initialized becomes a fatal error of this
    // item instead of an exception to its reader.
    if (!Table()->Initialized()) Table()->Initialize();
    LastInitializationTime = Now();
    InitializeImpl();
  } catch (const InitializeError& e) {
    for (const std::string& message : e.Messages()) AddFatalError(message);
  } catch (const std::exception& e) {
    // Every failure of the computation, a cancel and a broken invariant included, is data of the item.
    AddFatalError(e.what());
  }

  Timings().Lap("Attribute", "Initialize", "After typed initialize", "");
  profile.Next("Track dependencies");

  // The callback turns what the expression reads into dependencies, so this has to come before the
  // dependencies are gone through. When the check returns false, the item is overridden with the
  // empty value.
  if (!CheckVisibleExpression(RegisterDependencyCallback())) OverrideInitialized(EmptyValueIndex);

  dependencies.erase(TUID());
  // Left in the set, the item's own UID would meet an item that is still initializing in the loop
  // below and be taken for a circular reference.
  dependencies.erase(uid);
  if (dependencies.contains(TUID::UnconvertedOldId())) {
    AddFatalError("Depends on attribute which does not exists: ''");
    dependencies.erase(TUID::UnconvertedOldId());
  }

  // Walks a copy because computing another item can lead back to this one. If A reads B and B
  // reads A, B asks A to initialize again; A marks itself circular, and B finds A still
  // initializing and marks itself too.
  for (const TUID& id : std::set<TUID>(dependencies)) {
    LU_ASSERT_MSG(id != TUID::UserTextId(), "you are probably using a user expression instead of an internal one.");
    if (TTableItem* item = DataSet()->GetAttributeByUID(id)) {
      item->EnsureInitialized();
      // The texts already name the item where the error arose, and AddFatalError leaves such texts
      // unchanged, so the origin survives a long chain of dependants.
      for (const std::string& error : std::set<std::string>(item->FFatalErrors)) AddFatalError(error);
      if (item->Initializing()) FInitializationState.SetCircularReferenceDetected(true);
    } else if (FFatalErrors.empty()) {
      Log("Error: Dependency not found, but no errors: " + id.ToString() + " (" + LogName() + "). " +
          lu::BugReportHint());
    }
  }

  // A cycle is tested before the errors, since it adds an error itself and would otherwise end as
  // an ordinary error value.
  if (CircularReferenceDetected()) {
    AddFatalError("Circular reference");
    OverrideInitialized(CircularReferenceValueIndex);
  } else if (!FFatalErrors.empty()) {
    OverrideInitialized(ErrorValueIndex);
    // InitializeImpl may have stopped before it set the display settings, so a failed item gets
    // default ones.
    SetComputedDisplaySettings(TDisplaySettings());
  } else {
    LU_ASSERT_MSG(FHasCalculatedDisplaySettings,
                  LogName() + "(" + typeName + ") does not  calculate its display settings in InitializeImpl()");
  }

  // CalcOutputHash requires the data flag, so it is set before the hashes. That is permitted only
  // because the item is still initializing; otherwise data without hashes breaks the state's
  // invariant.
  FInitializationState.SetHasData(true);

  const std::string toFromXMLAfterInitialize = SettingsText();
  LU_ASSERT_MSG(!toFromXMLAfterInitialize.empty(), "A table item should have settings after initialization");
  if (toFromXMLAfterInitialize != toFromXMLBeforeInitialize) {
    Log("Log: TableItemChangedSettings:");
    Log("Log: " + toFromXMLBeforeInitialize);
    Log("Log: " + toFromXMLAfterInitialize);
    LU_ASSERT_MSG(false, "A table item should not change settings during initialization.");
  }

  // A cancel does not leave the method: the hashes are still set, which the guard at the end
  // needs, but the result is not given to the cache.
  if (IsCancelRequested()) CancelInitialize();

  Timings().Lap("Attribute", "Initialize", "After dependencies", "");
  profile.Next("calculating hashes");

  const luhash_t inputHash = CalcInputHash(std::set<TUID>(dependencies));
  // An empty input hash means that the table failed, or that a dependency is missing or part of a
  // cycle. The placeholder takes its place, as an item with an empty hash would not count as
  // initialized.
  FInitializationState.SetInputHash(HashIsEmpty(inputHash) ? PlaceholderHash() : inputHash);
  // Set before the output hash, because CalcOutputHash passes the settings hash on to HashOutput.
  FInitializationState.SetSettingsHash(settingsHash);
  FInitializationState.SetOutputHash(CalcOutputHash());

  // Registered after the set was cleaned, so the tracker receives neither the empty UID nor an
  // edge from the item to itself.
  tracker.AddDependencies(uid, std::set<TUID>(dependencies));

  LU_ASSERT(FInitializationState.HasInputHash() || !FFatalErrors.empty());
  LU_ASSERT(CalcStateSettingsHash() == FInitializationState.SettingsHash());
  if (IsCacheableTemporary()) {
    // The UID is that of the settings alone.
    const luhash_t s = CalcSettingsHash();
    LU_ASSERT_REPORT(TUID(s.FFirst, s.FSecond) == UID(), "TUID(FInitializationState.SettingsHash()) == UID()", __LINE__,
                     "Settings should not have changed after a temporary table item is created.");
  }

  Timings().Lap("Attribute", "Initialize", "After calculating hashes", "");
  LogAttr("DoneIni " + LogName());
  // A cancelled computation is no result: stored, it would be served later as if it were one.
  if (!CancelledInitializing() && HasDataCache()) {
    Table()->ModelReader()->StoreItemOutput(*this, FInitializationState.GetPartialState());
  }
  profile.End();
}

void TTableItem::EnsureInitialized() {
  if (!Initialized()) Initialize();
}

// Drops the computed state and tells the dependants. During a computation the request is only
// noted, and the first reason is the one that is kept. An item with neither hashes nor a cancelled
// computation has nothing to drop, and its dependants are not told.
void TTableItem::DeInitialize(std::string_view reason) {
  if (Initializing()) {
    // Dropping the state now would lose the output being written; the computation runs again instead.
    if (!FDeferredDeInitializeReason) FDeferredDeInitializeReason = std::string(reason);
    return;
  }
  if (!PartiallyInitialized() && !CancelledInitializing()) return;
  LU_ASSERT_MSG(FAllowDeinitialize, "This table item is not allowed to deinitialize.");
  // The state is reset before the dependants are notified. If a chain of dependants leads back
  // here, the item is no longer partially initialized and the call returns at once instead of
  // going round without end.
  FInitializationState = TInitializationState();
  ClearOutput();
  const std::string itemName = (Table() ? Table()->Name() : std::string()) + "." + std::string(ShortName());
  LogAttr("DEI " + itemName + " reason:\t" + std::string(reason));
  TMultiDataSet* dataSet = DataSet();
  if (!dataSet) return;
  dataSet->DependencyTracker.NotifyChanged(UID(), "DeInitialized " + itemName);
  // Works on a copy, since de-initializing a table can change the map. An entry may be outdated,
  // so the table itself is asked whether it still depends on this item.
  for (const auto& [tableUID, text] : std::unordered_map<TUID, std::string>(FDependentTables)) {
    TTable* table = dataSet->GetTableByUID(tableUID);
    if (table && table->HasDependency(this)) table->DeInitialize(doAttributes, itemName);
  }
}

// Completes an overridden state. Hashes that are already there stay, and only empty ones become
// placeholders. The data flag comes last because outside an initialization it requires all three
// hashes.
void TTableItem::CheckOverrideInitialized() {
  if (!FInitializationState.HasInputHash()) FInitializationState.SetInputHash(PlaceholderHash());
  if (HashIsEmpty(FInitializationState.SettingsHash())) FInitializationState.SetSettingsHash(PlaceholderHash());
  if (!FInitializationState.HasOutputHash()) FInitializationState.SetOutputHash(PlaceholderHash());
  FInitializationState.SetOverridden(true);
  FInitializationState.SetHasData(true);
  LU_ASSERT_MSG(FInitializationState.Initialized(),
                "OverrideInitialized() needs to mark the table item as initialized");
}

void TTableItem::CancelInitialize() {
  LogAttr("CancelIni " + LogName());
  FInitializationState.SetCancelledInitializing(true);
}

void TTableItem::ClearOutput() {
  FOutput.reset();
  // The hashes stay, so an item that had them is partially initialized afterwards: its output is
  // gone, but its output hash can still be read.
  FInitializationState.SetHasData(false);
  // The frequencies are looked up again after every de-initialization.
  FUniqueValueFrequenciesItem = nullptr;
}

// Outside an initialization the data must be cleared first, because the first hash emptied here
// would otherwise leave data without hashes, which the state asserts against.
void TTableItem::ClearHashes() {
  FInitializationState.SetOutputHash(luhash_t());
  FInitializationState.SetSettingsHash(luhash_t());
  FInitializationState.SetInputHash(luhash_t());
}

const TTableItem::TSettings* TTableItem::Settings() const {
  LU_ASSERT(FSettings);
  return FSettings.get();
}

TTableItem::TSettings* TTableItem::MutableSettings() {
  LU_ASSERT(FSettings);
  LU_ASSERT_MSG(!FInitializationState.Initializing(),
                "During initialization settings are immutable. Use Settings() instead.");
  // The state is dropped before the pointer is handed out. Callers should edit at once and not
  // keep the pointer: a change made after the next initialization would leave the old output in
  // place.
  DeInitialize("Edit settings");
  return FSettings.get();
}

TOutputBase* TTableItem::EditableOutput() {
  LU_ASSERT(FInitializationState.Initializing());
  // Created on first use within a round, so a computation that does not ask for it ends without an
  // output object.
  if (!FOutput) RecreateOutput();
  return FOutput.get();
}

void TTableItem::RecreateOutput() { FOutput = CreateOutput(); }

std::unique_ptr<TOutputBase> TTableItem::CreateOutput() { return std::make_unique<TOutputBase>(); }

// For readers that know the item is initialized and has an output. InitializedOutput computes the
// item when needed and reports its errors as an exception.
TOutputBase* TTableItem::Output() const {
  LU_ASSERT(Initialized());
  LU_ASSERT_MSG(FOutput, "Attribute '" + Name() + "' has no output.");
  return FOutput.get();
}

TOutputBase* TTableItem::InitializedOutput() {
  // While it computes its hashes the item reads its own output as it stands.
  if (!(Initializing() && HasData()) && !Initialized()) Initialize();
  if (!FOutput && FFatalErrors.empty())
    LU_ASSERT_REPORT(false, "FOutput || HasFatalErrorsInit()", __LINE__,
                     "After initialize(), either output should be available or we should have errors.");
  // During the item's own computation the pointer is returned even if there are errors, and it may
  // be null.
  if (Initializing() || FFatalErrors.empty()) return FOutput.get();
  // A reader that does not catch this passes it on to its own InitializeOnce, which takes over the
  // messages as its fatal errors.
  throw InitializeError(FFatalErrors);
}

// Ends the message with exactly one full stop, so that the same text with and without one is a
// single entry in the set. "Bad value.." on item Total of table Sales becomes "Sales.Total => Bad
// value."; an item that depends on it adds that text without another prefix. Temporary items
// neither log nor add a prefix.
void TTableItem::AddFatalError(std::string_view message) {
  std::string text(message);
  while (!text.empty() && text.back() == '.') text.pop_back();
  text += '.';
  const bool temporary = TempAttributeFor != taNone;
  if (!temporary) Log("Error: " + LogName() + ": " + text);
  if (temporary || text.find(" => ") != std::string::npos) {
    FFatalErrors.insert(text);
  } else {
    FFatalErrors.insert((Table() ? Table()->Name() : std::string()) + "." + Name() + " => " + text);
  }
}

void TTableItem::AddWarning(const std::string& message) {
  const std::string key = (Table() ? Table()->Name() : std::string()) + "." + Name() + " => " + message;
  FWarnings.insert(key);
  Log("Error: " + key);
}

void TTableItem::RegisterDependency(const TUID& uid) { AddDependencies({uid}); }

// Registration is allowed only during the computation, because the set is hashed and given to the
// tracker at its end. Empty UIDs are passed over.
void TTableItem::AddDependencies(const std::set<TUID>& uids) {
  LU_ASSERT(Initializing());
  for (const TUID& uid : uids)
    if (!uid.empty()) FInitializationState.Dependencies().insert(uid);
}

TDependencyCallback TTableItem::RegisterDependencyCallback() {
  // The callback holds a plain pointer to this item, so it must not outlive it. A call after the
  // computation has ended fails the assertion in AddDependencies.
  return TDependencyCallback([this](TUID uid) { RegisterDependency(uid); });
}

TTableItem* TTableItem::GetDependencyItem(const TUID& uid, TLookupOption scope) {
  LU_ASSERT(Initializing());
  if (uid.empty()) return nullptr;
  // Registered before the lookup, so a UID that finds nothing still counts as a dependency and
  // reaches the tracker.
  RegisterDependency(uid);
  if (!DataSet()) return nullptr;
  TTableItem* found =
      scope == loSearchAllTables ? DataSet()->GetAttributeByUID(uid) : Table()->FindAttributeByUID(uid, scope);
  if (found == nullptr) RegisterMissingDependency(uid);
  return found;
}

void TTableItem::RegisterMissingDependency(const TUID& uid) {
  if (Initializing() && !uid.empty()) FMissingDependencies.insert(uid);
}

std::set<TUID> TTableItem::Dependencies() {
  if (!Initialized()) Initialize();
  return FInitializationState.Dependencies();
}

void TTableItem::SetComputedDisplaySettings(const TDisplaySettings& settings) {
  LU_ASSERT_MSG(Initializing(), "Display settings should be computed as part of initialization.");
  FComputedDisplaySettings = settings;
  // InitializeOnce asserts this flag after a computation without errors, so an InitializeImpl that
  // succeeds must have come through here.
  FHasCalculatedDisplaySettings = true;
}

namespace {

// The item written into a new document under "root", in the mode and with the context given.
TBXMLDocumentPtr ItemDocument(TTableItem& item, TLoadSaveEnum mode, TLoadSaveContext* context) {
  // A new document for each call, so two texts of the same item differ only if the item itself
  // does.
  auto document = NewBXMLDocument();
  const TBXMLNodePtr root = document->DocumentElementByName("root");
  TLoadSave ls = WriteVersionInfo(*document, mode);
  ls.SetContext(context);
  item.tofromXML(ls, root);
  return document;
}

}  // namespace

// The hash mode leaves out the UID, name, visibility and linked-name flag, so changing one of
// these keeps the settings hash. The display name is included.
TBXMLDocumentPtr TTableItem::SettingsDocument() { return ItemDocument(*this, lseSaveForHash, nullptr); }

std::string TTableItem::SettingsText() {
  TStringStream stream;
  WriteBXMLJSON(stream, SettingsDocument()->DocumentElement());
  return stream.TakeData();
}

// The table's UID is part of the hash, so equal settings in two tables give different hashes, and
// with them different UIDs for cacheable temporaries.
luhash_t TTableItem::CalcSettingsHash() {
  std::string tableUID;
  const TUID table = Table()->UID();
  AppendHash(tableUID, luhash_t{table.p1, table.p2});
  THashStream stream;
  SettingsDocument()->WriteToStream(stream);
  return HashList({HashOfBytes(tableUID), stream.Finalize()});
}

// Identifies stored state, while CalcSettingsHash alone gives a temporary its UID. A new
// stored-state version thus makes old states unusable without changing UIDs.
luhash_t TTableItem::CalcStateSettingsHash() {
  const luhash_t settings = CalcSettingsHash();
  const std::optional<luhash_t> version = StoredStateVersion();
  return version ? HashList({settings, *version}) : settings;
}

// Combines the table's output hash, the dependencies' output hashes in the order of the set, the
// named colours and the application's display settings. The empty hash as a result means that the
// inputs cannot be determined.
luhash_t TTableItem::CalcInputHash(const std::set<TUID>& dependencies) {
  try {
    Table()->Initialize();
  } catch (const TableInitializationError&) {
    // The failure is already a fatal error of this item; a table without records cannot be read.
    return luhash_t();
  }
  std::vector<luhash_t> hashes{Table()->FOutputHash};
  for (const TUID& uid : dependencies) {
    TTableItem* item = DataSet()->GetAttributeByUID(uid);
    if (!item || item->Initializing()) return luhash_t();
    // An item whose own reuse is still looking for a state is reached through a cycle of stored
    // dependency sets: its hash is not available, and asking for it would compute it in the middle
    // of that reuse.
    if (item->FInitializationState.TryingReuse() && !item->PartiallyInitialized()) return luhash_t();
    // This may load or compute the dependency, which is why the cases that would run into a cycle
    // have returned before.
    hashes.push_back(item->OutputHash());
  }
  if (const IModelSettings* context = Table()->ModelSettings()) {
    // A named colour is looked up in the application's catalogue, which may change under the item; a
    // colour value of the item's own is one of its settings.
    TLoadSaveContext colours;
    colours.Kind = rtProcessColors;
    colours.DataSet = DataSet();
    colours.OnColor = [&](TLUColor& color) {
      if (color.Type == cmNormal) hashes.push_back(luhash_t{context->ResolveColor(color), 1});
    };
    // The document itself is thrown away. The item is written only so that its colours pass
    // through the OnColor callback.
    ItemDocument(*this, lseSaveXML, &colours);
    hashes.push_back(context->ApplicationDisplaySettings().Hash());
  }
  return HashList(hashes);
}

luhash_t TTableItem::CalcOutputHash() {
  LU_ASSERT_MSG(Initializing() && HasData(),
                "Calculating the output hash should only be done from TTableItem::Initialize()");
  // A failed item gets a hash as well, made from its error texts, so the input hashes of its
  // dependants change when the errors do.
  return FFatalErrors.empty() ? HashOutput(FInitializationState.SettingsHash()) : CalcFatalErrorsHash();
}

// This version ignores the settings hash. The display hash is included, so items with equal
// results but different display names give different output hashes. Without an output object the
// display hash is the whole content.
luhash_t TTableItem::HashOutput(const luhash_t&) {
  std::vector<luhash_t> hashes{CalcDisplayHash()};
  if (FOutput) {
    THashStream stream;
    const TLoadSave ls(lseSaveBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
    FOutput->tofromStream(ls, stream);
    hashes.push_back(stream.Finalize());
  }
  return HashList(hashes);
}

luhash_t TTableItem::CalcDisplayHash() {
  LU_ASSERT_MSG(Initializing() && HasData(),
                "Accessing FFatalErrors should be before initalization is done after it set HasData()");
  LU_ASSERT_MSG(FFatalErrors.empty(), "If we have FatalErrors, we should have hashed those instead");
  std::vector<luhash_t> hashes{HashOfBytes(DisplayName()), FComputedDisplaySettings.Hash()};
  if (const std::optional<luhash_t> palette = PaletteSettingsHash()) hashes.push_back(*palette);
  return HashList(hashes);
}

luhash_t TTableItem::CalcFatalErrorsHash() {
  LU_ASSERT_MSG(Initializing() && HasData(),
                "Accessing FFatalErrors should be before initalization is done after it set HasData()");
  LU_ASSERT_MSG(!FFatalErrors.empty(), "Only hash FatalErrors if we have any");
  std::vector<luhash_t> hashes;
  // The set is sorted, so the order in which the errors were found does not affect the hash.
  for (const std::string& error : FFatalErrors) hashes.push_back(HashOfBytes(error));
  return HashList(hashes);
}

luhash_t TTableItem::InputHash() const { return FInitializationState.InputHash(); }

// Takes the cheapest way that gives a hash: the one in the state, then the data cache, then a full
// computation. After the first two the item may be only partially initialized, without an output.
luhash_t TTableItem::OutputHash() {
  if (FInitializationState.HasHashes()) return FInitializationState.OutputHash();
  if (TempAttributeFor != taNone && SaveInMemoryCache() && Table())
    Table()->MarkCacheableTemporaryTableItemAsUsed(this);
  LoadFromDataCache(1);
  if (!FInitializationState.HasHashes() && !Initialized()) Initialize();
  return FInitializationState.OutputHash();
}

void TTableItem::CheckSameOutputHash(const luhash_t& initialOutputHash, const luhash_t& initialInputHash) {
  // An empty hash means that the item was not partially initialized before, so there is nothing to
  // compare with.
  if (HashIsEmpty(initialOutputHash)) return;
  // Only a computation that succeeds from the same inputs must give the same output again: a cancel, a
  // failing dependency or an input that changed meanwhile give another one without anything broken.
  if (!Initialized() || !FFatalErrors.empty() || CancelledInitializing() || FDeferredDeInitializeReason) return;
  if (FInitializationState.StoredInputHash() != initialInputHash) return;
  LU_ASSERT_REPORT(
      initialOutputHash == FInitializationState.OutputHash(),
      "initialOutputHash.empty() || initialOutputHash == OutputHash()", __LINE__,
      "Transitioning from partial -> fully initialized should yield the same output hash. (" + LogName() + ")");
}

// One method for loading, saving and hashing, so a key added here affects all three. What should
// not influence the settings hash belongs in the parts skipped in hash mode.
void TTableItem::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  // A difference that collects identity keys compares the stored form with a fresh item's: the type
  // header is no difference, the UID never one.
  if (const TLoadSaveContext* context = ToFrom.Context(); context && context->IdentityKeyCallback) {
    context->IdentityKeyCallback("UID");
  } else {
    ToFrom.SaveTypeName(node, TypeName(), TypeList());
  }
  const bool loading = ToFrom.isLoading();
  const bool forHash = ToFrom.Mode() == lseSaveForHash;
  if (!forHash) {
    const TUID oldUid = FUID;
    ToFrom.tofromUID(node, FUID, "UID");
    // A document or a client's edit can name another UID: that is refused input, not a broken invariant.
    if (loading && !oldUid.empty() && FUID != oldUid) {
      // The old UID is put back before the exception leaves, so the item still agrees with the
      // table's index under that UID.
      const TUID loaded = FUID;
      FUID = oldUid;
      throw TableItemLoadError("UID can only be set (but not changed) from tofromXML(): " + loaded.ToString() +
                               " instead of " + oldUid.ToString() + ".");
    }
    tofromAvailability(ToFrom, node);
  }
  ToFrom.tofromExpressionString(node, FVisibleExpression, "VisibleExpression", "");
  if (loading && !AsControl()) {
    // Controls keep a visibility expression of their own; for every other item the older keys fold into
    // the visible expression.
    if (ToFrom.excludesMinor(MinorVisibleExpressionKey))
      ToFrom.tofromExpressionString(node, FVisibleExpression, "VisibilityExpression", "");
    if (ToFrom.excludesMinor(MinorNoHideValuesExpression)) {
      // Read into an expression of its own, because the old key says when to hide: "x" becomes a
      // negation of "x" in the visible expression, and an empty text leaves that expression alone.
      TExpressionString hide(VisibleExpressionSettings(), "");
      ToFrom.tofromExpressionString(node, hide, "HideValuesExpression", "");
      if (!hide.IsEmpty()) FVisibleExpression.SetText(NegatedExpressionText(hide.Text()));
    }
    if (ToFrom.excludesMajor(MajorNoUserVisibilityExpression))
      ToFrom.tofromExpressionString(node, FVisibleExpression, "UserVisibilityExpression", "");
    // Only loads lift a double negation, and the setter of the expression lifts it from texts set at
    // run time. Lifting it on a save would change the settings text between the two writes that an
    // initialization compares, and the item would fail its check that its settings stay unchanged.
    FVisibleExpression.SetText(WithoutDoubleNegation(FVisibleExpression.Text()));
  }
  if (const TLoadSaveContext* context = ToFrom.Context();
      context && (context->Kind == rtListUsed || context->Kind == rtApplyUIDMapping) &&
      !context->SkipDependencyValues) {
    LU_ASSERT(!ToFrom.isLoading());
    // The references are a temporary list, so whatever the context does to them does not reach the
    // item's own dependency set.
    std::vector<TTableItemRef> references;
    for (const TUID& uid : FInitializationState.Dependencies()) {
      TTableItemRef reference;
      reference.UID = uid;
      references.push_back(reference);
    }
    ToFrom.tofromTableItemRefArray(node, references, "Dependencies");
  }
  if (ToFrom.isJson()) {
    // Preset with the item's own table. After a load FTableId holds what the client sent, and
    // EditFromClient compares it with the real table.
    if (Table()) FTableId = TTableRef{{Table()->UID(), ""}};
    ToFrom.tofromTableRefNode(node, FTableId, "TableId");
  }
  ToFrom.tofromDisplayText(node, FDisplayName, "DisplayName", "");
  if (!forHash) {
    ToFrom.tofromString(node, FName, "Name", "");
    // The table finds its items by name as well: its index follows a loaded name.
    if (loading && FTable) FTable->AttributeRenamed(*this);
    // InitializeOnce asserts a display name, so an old item without one takes its name, or "A" if
    // that is empty too.
    if (loading && ToFrom.excludesMinor(MinorStoredItemDisplayName) && Typeid == attOther && FDisplayName.empty())
      FDisplayName = FName.empty() ? "A" : FName;
    ToFrom.tofromBool(node, FLinkedName, "LinkedName", true);
    if (loading && ToFrom.excludesMinor(MinorStoredLinkedName)) FLinkedName = FName == LinkedNameOf(FDisplayName);
  }
  if (Typeid != attJoin) {
    if (!loading || ToFrom.includesMajor(MajorItemDisplaySettingsNode)) {
      if (HasDisplaySettings()) FDisplaySettings.tofromXML(ToFrom, node->GetOrAddChild("DisplaySettings"));
    } else {
      // Older data has just the text for empty values. "n/a" turns that text on and stores it,
      // unless the separate use flag says otherwise; the other use flags are off.
      FDisplaySettings.SetAllUseFlags(false);
      std::string emptyValue;
      ToFrom.tofromString(node, emptyValue, "EmptyValueError", "");
      bool useEmptyValue = !emptyValue.empty();
      ToFrom.tofromBool(node, useEmptyValue, "UseEmptyValueStr", !emptyValue.empty());
      FDisplaySettings.UseNullValueDisplayString = useEmptyValue;
      FDisplaySettings.NullValueDisplayString = emptyValue;
    }
    if (loading) FDisplaySettings.OwnerUID = FUID;
  }
  ToFrom.tofromString(node, FCustomErrorValue, "CustomErrorValue", "");
  if (!loading || ToFrom.includesMinor(MinorStoredTempAttributeFor))
    ToFrom.tofromEnum(node, TempAttributeFor, "TempAttributeFor", TTmpAttributeUse(taNone));
  // Only what a load brings can change the pictures; a save leaves the counted number valid.
  if (loading) FPictureCount = -1;
  if (FSettings) FSettings->tofromXML(ToFrom, node);
  if (loading) InvalidateCachedTableItemReferences();
}

void TTableItem::tofromAvailability(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  if (ToFrom.isSaving()) {
    ToFrom.tofromEnum(node, FAvailability, "Visibility", AttributeAvailability(aaPublic));
    return;
  }
  // Loaded as a plain number and assigned after the range check, so a refused value leaves the
  // present visibility unchanged.
  int32_t value = FAvailability.ToInt();
  ToFrom.tofromInt(node, value, "Visibility", aaPublic);
  // The number comes from a document or a client: one outside the three values is refused input.
  if (value < 0 || value >= AttributeAvailability::Count)
    throw TableItemLoadError("Invalid visibility of table item " + FUID.ToString() + ": " + std::to_string(value) +
                             ".");
  FAvailability = AttributeAvailability::FromInt(value);
}

void TTableItem::SetUserVisibilityExpression(const std::string& text) {
  // Normalized before the comparison: a double negation of the present expression is no change and
  // does not drop the state.
  const std::string normalised = WithoutDoubleNegation(text);
  if (normalised == FVisibleExpression.Text()) return;
  FVisibleExpression.SetText(normalised);
  DeInitialize("Set user visibility expression");
}

// For a linked name the argument is replaced by a name made from the display name, and a control
// gets a suffix: "Region" becomes "RegionFilter". A linked union item keeps the argument and loses
// its display name instead. Without a table the name is set without a check for duplicates.
void TTableItem::SetUniqueName(const std::string& name) {
  std::string chosen = name;
  if (FLinkedName && Typeid != attUnion) {
    chosen = LinkedNameOf(DisplayName());
    if (AsTableItemControl()) chosen += "Filter";
  } else if (FLinkedName) {
    SetDisplayName("");
  }
  if (Table()) {
    Table()->MakeUniqueAttributeName(this, chosen);
  } else {
    SetName(chosen);
  }
}

// Builds an item of the class named in the node and puts it in this item's place. The new item is
// loaded and checked first, so a failure up to there leaves the table as it was.
TTableItem::TReplacement TTableItem::ReplaceByStoredType(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  LU_ASSERT(ToFrom.isLoading());
  LU_ASSERT(Table());
  const std::string typeName = node->GetOrAddChild("$type")->Value();
  std::unique_ptr<TTableItem> created = CreateByStoredTypeName(typeName, Table());
  const TLoadSave copy = ToFrom;
  created->tofromXML(copy, node);
  // The replacement takes this item's place and every reference to it, so it must carry its UID.
  if (created->FUID != FUID)
    throw TableItemLoadError("The stored table item " + created->FUID.ToString() + " cannot replace " +
                             FUID.ToString() + ".");
  DeInitialize("Replace attribute with attribute");
  TTable* table = Table();
  TTableItem* replacement = created.get();
  TReplacement result;
  // The result owns this item from now on. The caller can put it back with that pointer; if the
  // result is discarded, this item is destroyed with it.
  result.Replaced = table->ReplaceAttribute(std::move(created), table->IndexOfAttribute(this), true);
  result.Item = replacement;
  return result;
}

void TTableItem::InvalidateCachedTableItemReferences() {
  for (const TCachedTableItemReferenceInvalidator& reference : GetCachedTableItemReferences()) reference.Invalidate();
}

// Chooses between three ways: saving, a JSON load, which is a client's edit and can be rolled
// back, and any other load, which reads straight into the item.
void ISerializableToFromTypedAttributeTI::tofrom(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  if (ToFrom.isSaving()) {
    if (FItem->Table() && ToFrom.Context()) ToFrom.SetContextTable(FItem->Table()->UID());
    tofromItem(ToFrom, node);
  } else if (ToFrom.isJson()) {
    EditFromClient(ToFrom, node);
  } else {
    tofromItem(ToFrom, node);
  }
}

void ISerializableToFromTypedAttributeTI::tofromItem(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  const TLoadSave copy = ToFrom;
  if (ToFrom.isLoading() && node->GetOrAddChild("$type")->Value() != FItem->TypeName()) {
    TTableItem::TReplacement replacement = FItem->ReplaceByStoredType(copy, node);
    // FItem must be redirected before the replacement result leaves the scope, since the old item
    // is destroyed with it.
    FItem = replacement.Item;
    return;
  }
  FItem->tofromXML(copy, node);
}

// The client sends the whole item. It is read over the item only after the item's current form was
// kept, so that a refused edit can put it back: neither new settings over an old output nor half an edit.
// An edit that names another class replaces the item by one of that class; a refused one puts the old
// item back in its place.
void ISerializableToFromTypedAttributeTI::EditFromClient(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  if (FItem->TempAttributeFor != taNone) throw TableItemLoadError("Cannot manually change internal attributes.");
  TTable* table = FItem->Table();
  if (!table) throw TableItemLoadError("Changing an attribute's table is not supported.");
  // Checked after the load, because the table id and the internal use being judged are values that
  // the load has just brought in.
  const auto refusal = [](const TTableItem& item, const TTable& own) -> std::string {
    if (own.UID() != item.FTableId.UID) return "Changing an attribute's table is not supported.";
    // Internal uses belong to the items the program makes itself; a cached helper's UID is its settings.
    if (item.TempAttributeFor != taNone) return "Cannot manually change internal attributes.";
    return {};
  };
  if (node->GetOrAddChild("$type")->Value() != FItem->TypeName()) {
    TTableItem::TReplacement replacement = FItem->ReplaceByStoredType(TLoadSave(ToFrom), node);
    if (const std::string refused = refusal(*replacement.Item, *table); !refused.empty()) {
      // The replacement now stands at the old item's place, so its index is where the old item
      // goes back before the refusal is thrown.
      const int32_t index = table->IndexOfAttribute(replacement.Item);
      table->ReplaceAttribute(std::move(replacement.Replaced), index, false);
      throw TableItemLoadError(refused);
    }
    FItem = replacement.Item;
  } else {
    // The full form, not the hash form, is kept, so that the UID, name and visibility can be
    // restored as well.
    const TBXMLNodePtr kept = MakeBXMLNode("Item");
    const TLoadSave save(lseSaveXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
    FItem->tofromXML(save, kept);
    try {
      FItem->tofromXML(ToFrom, node);
      if (const std::string refused = refusal(*FItem, *table); !refused.empty()) throw TableItemLoadError(refused);
    } catch (const lu::exception&) {
      const TLoadSave restore(lseLoadXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
      FItem->tofromXML(restore, kept);
      throw;
    }
  }
  FItem->ForgetRunTimeReferences();
  // The load stored the client's name as it came, and it may clash with another item's. This step
  // makes it unique, or derives it from the display name when it is linked.
  FItem->SetUniqueName(node->GetOrAddChild("Name")->Value());
  // The load wrote the fields directly, so the old state is dropped here explicitly and the
  // dependants are told.
  FItem->DeInitialize("ToFromXml");
  // The check is needed because Initialize asserts that the item is not initialized yet, and
  // notifying the dependants may already have computed it again.
  if (!FItem->Initialized()) FItem->Initialize();
}

}  // namespace DudizezAzevoz

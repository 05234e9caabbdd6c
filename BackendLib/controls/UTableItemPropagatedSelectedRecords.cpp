/*
 * Works out which records of a table stay visible under a set of controls, excluded records, a
 * root filter and a show-complete attribute. Each record has a state word in which 0 means that it
 * passes and other bits tell what excludes it. Initialization builds the words on the tables of
 * the controls, carries them over the joins to the item's own table, then applies exclusions, root
 * filter and show-complete in that order and counts what is left; each step reads the words of the
 * earlier ones. Marks can also be set from outside, and then nothing is computed. The readers of
 * computed results initialize on demand.
 */
#include "controls/UTableItemPropagatedSelectedRecords.h"

#include "SysUtils.h"
#include "UAssert.h"
#include "attributes/UAttributeExpression.h"
#include "controls/UTableFilterAttribute.h"
#include "controls/UTableItemControl.h"
#include "controls/UTableItemSelectedValueIndexes.h"
#include "data/UTableJoin.h"
#include "lu/assert_cast.h"
#include "lu/assert_not_null.h"
#include "lu/exception.h"
#include "model/UDisplaySettings.h"
#include "model/UModelRoles.h"
#include "model/UModelSettings.h"
#include "service/UProfileTiming.h"
#include "service/UTimings.h"
#include "storage/UInitializeError.h"
#include "storage/document/UStreamLoadSave.h"
#include "storage/streams/UHashStream.h"
#include "tableitems/UWithOutput.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "tables/UTableModelContext.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <queue>
#include <tuple>
#include <utility>

namespace DudizezAzevoz {

namespace {

// A counter value c stands for the bit 1 << (c - 1), so the first control gets 4. The values 1 and
// 2 stay out of this range: 1 is the shared bit and 2 has a meaning of its own when states are
// merged.
constexpr TRecordFilteredDefaultUninitialized FirstControlBitNumber = 3;
// An exclusive bound: the counter runs from 3 to 15, which gives thirteen bits, the highest being
// 1 << 14 = 16384.
constexpr TRecordFilteredDefaultUninitialized LastControlBitNumber = 16;
// The bit that every control past the thirteenth shares.
constexpr TRecordFilteredDefaultUninitialized SharedControlBit = 1;

TExpressionStringSettings NumPeriodPreviousSettings() {
  return {eslScalar, ertInteger, TKivAvailableScopesSet{ssAllRecords}, genNoHTML};
}

TExpressionStringSettings RootFilterSettings() {
  return {eslScalar, ertBoolean,
          TKivAvailableScopesSet{ssAllRecords, ssTreeComplete, ssScope, ssViewExpressions, ssIsFirstUnique}, genNoHTML};
}

// Grows the vector on demand and fills the gap with 0, so marking record 5 in an empty vector
// leaves six entries, the first five unmarked. A negative record is ignored.
template <typename T>
void SetMark(std::vector<T>& marks, int32_t record, T value) {
  if (record < 0) return;
  const auto r = static_cast<size_t>(record);
  if (r >= marks.size()) marks.resize(r + 1, T{0});
  marks[r] = value;
}

void Lap(const char* event) { Timings().Lap("Build Tree", "Filter", event, ""); }

// Gives the controls one order whatever order they came in, which matters because the control bits
// are handed out along this list. Sorting has to come first, since unique removes equal neighbours
// only.
void SortControls(std::vector<TControlRef>& controls) {
  const auto byUID = [](const TControlRef& a, const TControlRef& b) { return a.UID < b.UID; };
  std::sort(controls.begin(), controls.end(), byUID);
  controls.erase(std::unique(controls.begin(), controls.end(),
                             [](const TControlRef& a, const TControlRef& b) { return a.UID == b.UID; }),
                 controls.end());
}

// Large finished arrays go to shared storage, so that copies and the data cache take them by reference.
template <typename T>
void Share(TMemoryMappedFileArray<T>& array) {
  array.MakeShared();
}

// Flags of n records, all 0: a computation whose root flags or selection stay 0 takes no fresh pages.
TRecordStates ZeroStates(uint64_t n) { return SharedFilledArray<TRecordState>(n, 0); }

// Whether the join's path leads from the join table into the table (each join record refers to one
// record of it), other than by the same records.
bool IntoJoinTable(const TTable& join, const TTable& table, const TUID& pathUID) {
  // Has to come before the static_cast below, which relies on the table being a join table.
  if (!join.IsJoinTable()) return false;
  const TJoinPathOriginal* original = static_cast<const TTableJoin&>(join).GetPathOriginal(pathUID);
  return original != nullptr && original->Table == &table && !original->MappingIsIdentity;
}

int32_t StreamCount(const TLoadSave& ls, TStream& stream, size_t size) {
  return ls.tofromBinaryCount(stream, size, "Stream Read Error");
}

// A map of one 16-bit word per UID, entries read one by one: a damaged count ends at the stream's end.
void tofromWordMap(const TLoadSave& ls, TStream& stream, std::map<TUID, TRecordFilteredDefaultUninitialized>& map) {
  const int32_t count = StreamCount(ls, stream, map.size());
  if (ls.isSaving()) {
    for (auto& [key, word] : map) {
      // Map keys are const while the stream functions take a reference they can write to, so a
      // copy is passed.
      TUID uid = key;
      ls.tofromBinaryUID(stream, uid);
      ls.tofromBinary16(stream, word);
    }
    return;
  }
  map.clear();
  for (int32_t i = 0; i < count; ++i) {
    TUID uid;
    TRecordFilteredDefaultUninitialized word = 0;
    ls.tofromBinaryUID(stream, uid);
    ls.tofromBinary16(stream, word);
    map[uid] = word;
  }
}

// The same layout as the word map, with a whole state array in place of the word.
void tofromArrayMap(const TLoadSave& ls, TStream& stream, std::map<TUID, TRecordStates>& map) {
  const int32_t count = StreamCount(ls, stream, map.size());
  if (ls.isSaving()) {
    for (auto& [key, states] : map) {
      TUID uid = key;
      ls.tofromBinaryUID(stream, uid);
      ls.tofromArray(stream, states);
    }
    return;
  }
  map.clear();
  for (int32_t i = 0; i < count; ++i) {
    TUID uid;
    ls.tofromBinaryUID(stream, uid);
    TRecordStates states;
    ls.tofromArray(stream, states);
    map[uid] = std::move(states);
  }
}

}  // namespace

TTableItemPropagatedSelectedRecords::TTableItemPropagatedSelectedRecords(TTable* table)
    : TTableItemDummy(table), FNumPeriodPrevious(NumPeriodPreviousSettings(), ""), FRootFilter(RootFilterSettings(), "") {}

TTableItemPropagatedSelectedRecords::~TTableItemPropagatedSelectedRecords() = default;

TTableItemPropagatedSelectedRecords* TTableItemPropagatedSelectedRecords::Create(
    TTable& table, TFilterBySelectionFilters byNotSelectionFilters, const std::vector<TTableItem*>& controls,
    const TRecordSelection* excludedRecords, const TDashboardItemSettings& settings,
    const TDependencyCallback& callback) {
  // Making the item is left to the shared factory function; the cast checks that what it returns
  // really is of this class.
  ISelectedRecordsItem& made =
      MakeSelectedRecordsItem(table, byNotSelectionFilters, controls, excludedRecords, settings, callback);
  return lu::assert_cast<TTableItemPropagatedSelectedRecords>(&made.VisibilityItem());
}

// Meant for a newly made item: the controls are appended to FControls, so a second call would add
// to those of the first. Null controls are skipped, and only the UIDs of the others are kept.
void TTableItemPropagatedSelectedRecords::SetUp(TFilterBySelectionFilters byNotSelectionFilters,
                                                const std::vector<TTableItem*>& controls,
                                                const TRecordSelection* excludedRecords,
                                                const TDashboardItemSettings& settings,
                                                const TDependencyCallback& callback) {
  TTable& table = *Table();
  FIsFilteredBySelectionFilters = byNotSelectionFilters;
  for (const TTableItem* control : controls) {
    if (control == nullptr) continue;
    TControlRef ref;
    ref.UID = control->UID();
    FControls.push_back(ref);
  }
  SortControls(FControls);
  // The item takes a copy of its own. An empty selection is treated as none, so both cases give
  // the same settings.
  if (excludedRecords != nullptr && excludedRecords->SelectedCount() > 0)
    FFilteredDataRecords = std::make_unique<TRecordSelection>(*excludedRecords);
  // Native charts decide the type from their axis; what they read goes to the callback.
  FPeriodPreviousType = settings.GetPeriodPreviousType(table, callback);
  FNumPeriodPrevious.SetText(settings.GetNumPeriodPreviousExpression().Text());
  FRootFilter.SetText(settings.RootFilter.Text());
  FAlwaysShowComplete = settings.AlwaysShowComplete;
  FEmptyTree = false;
}

void TTableItemPropagatedSelectedRecords::tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) {
  TTableItemDummy::tofromXML(ToFrom, node);
  ToFrom.tofromEnum(node, FIsFilteredBySelectionFilters, "IsFilteredBySelectionFilters",
                    TFilterBySelectionFilters(fsfFilteredBySelectionFilters));
  ToFrom.tofromBool(node, FEmptyTree, "EmptyTree", false);
  // The flag is stored ahead of the selection, so that loading knows whether there is one to
  // create and read.
  bool hasExcluded = FFilteredDataRecords != nullptr;
  ToFrom.tofromBool(node, hasExcluded, "hasFilteredDataRecords", false);
  if (ToFrom.isLoading()) {
    FFilteredDataRecords.reset();
    if (hasExcluded) {
      FFilteredDataRecords = std::make_unique<TRecordSelection>(Table());
      FFilteredDataRecords->tofromXML(ToFrom, node);
    }
  } else if (hasExcluded) {
    FFilteredDataRecords->tofromXML(ToFrom, node);
  }
  // Sorted before saving and again after loading, so that neither the stored form nor the bits
  // given out later depend on the order in which the controls were listed.
  if (!ToFrom.isLoading()) SortControls(FControls);
  ToFrom.tofromUIDNameList(node, FControls, "Controls");
  if (ToFrom.isLoading()) SortControls(FControls);
  ToFrom.tofromEnum(node, FPeriodPreviousType, "PeriodPreviousType", TPeriodFilterPrevious(pfpNone));
  ToFrom.tofromExpressionString(node, FNumPeriodPrevious, "NumPeriodPrevious", "");
  ToFrom.tofromExpressionString(node, FRootFilter, "RootFilter", "");
  ToFrom.tofromAttributeRefNode(node, FAlwaysShowComplete, "AlwaysShowComplete");
}

// The stream carries no names, so the order of the calls is the format, and the saving and loading
// branches must be changed together.
void TTableItemPropagatedSelectedRecords::tofromResults(const TLoadSave& ToFrom, TStream& stream) {
  const int32_t tables = StreamCount(ToFrom, stream, FPropagationSteps.size());
  if (ToFrom.isSaving()) {
    for (auto& [key, steps] : FPropagationSteps) {
      TUID uid = key;
      ToFrom.tofromBinaryUID(stream, uid);
      StreamCount(ToFrom, stream, steps.size());
      for (TPropagationStep& step : steps) {
        ToFrom.tofromBinaryUID(stream, step.Table);
        ToFrom.tofromBinaryUID(stream, step.FartherTable);
        ToFrom.tofromBinaryUID(stream, step.Join);
      }
    }
  } else {
    FPropagationSteps.clear();
    for (int32_t t = 0; t < tables; ++t) {
      TUID uid;
      ToFrom.tofromBinaryUID(stream, uid);
      // When loading, the size passed in has no meaning; the count comes from the stream.
      const int32_t count = StreamCount(ToFrom, stream, 0);
      std::vector<TPropagationStep>& steps = FPropagationSteps[uid];
      steps.clear();
      for (int32_t s = 0; s < count; ++s) {
        TPropagationStep step;
        ToFrom.tofromBinaryUID(stream, step.Table);
        ToFrom.tofromBinaryUID(stream, step.FartherTable);
        ToFrom.tofromBinaryUID(stream, step.Join);
        steps.push_back(step);
      }
    }
  }
  tofromWordMap(ToFrom, stream, FControlBits);
  tofromWordMap(ToFrom, stream, FTableControlBits);
  ToFrom.tofromArray(stream, FSelectionFiltered);
  ToFrom.tofromArray(stream, FRootFiltered);
  ToFrom.tofromArray(stream, FShowComplete);
  ToFrom.tofromBinary32(stream, FVisibleCount);
  tofromArrayMap(ToFrom, stream, FControlTables);
  tofromArrayMap(ToFrom, stream, FPropagated);
  tofromWordMap(ToFrom, stream, FUnrelatedFlags);
}

void TTableItemPropagatedSelectedRecords::tofromAttrCache(const TLoadSave& ToFrom, TStream* stream) {
  TTableItemDummy::tofromAttrCache(ToFrom, stream);
  tofromResults(ToFrom, *stream);
  if (ToFrom.isLoading()) {
    // The two summary flags are not in the stream and are derived from the loaded words, here
    // exactly.
    FAnyRootFiltered = std::any_of(FRootFiltered.begin(), FRootFiltered.end(), [](TRecordState w) { return w != 0; });
    FAnySelectionFiltered =
        std::any_of(FSelectionFiltered.begin(), FSelectionFiltered.end(), [](TRecordState w) { return w != 0; });
    FMarksGeneration = NewMarksGeneration();
  }
}

// Mixes the input hash into the output hash, so a change of the inputs shows without the state
// arrays being read.
luhash_t TTableItemPropagatedSelectedRecords::HashOutput(const luhash_t& settingsHash) {
  const std::set<TUID> dependencies = FInitializationState.Dependencies();
  const std::array<luhash_t, 2> parts{TTableItemDummy::HashOutput(settingsHash), CalcInputHash(dependencies)};
  return HashBytes(parts.data(), static_cast<int32_t>(sizeof parts));
}

// Marks set from outside count as input and have to change the hash. Without them, or with an
// empty base hash, the base result is returned as it is.
luhash_t TTableItemPropagatedSelectedRecords::CalcInputHash(const std::set<TUID>& dependencies) {
  const luhash_t base = TTableItemDummy::CalcInputHash(dependencies);
  if (!FMarkedFromOutside || base == luhash_t()) return base;
  THashStream stream;
  const auto marks = [&stream](const auto& values) {
    // The length is written ahead of the values so that the boundaries between the three lists
    // count: a mark in the first list hashes differently from the same mark in the second.
    const uint64_t count = values.size();
    stream.Write(&count, sizeof count);
    if (count > 0) stream.Write(values.data(), count * sizeof values[0]);
  };
  marks(FRootExclusions);
  marks(FFilterExclusions);
  marks(FShowCompleteMarks);
  return HashList({base, stream.Finalize()});
}

// Drops what was computed. The marks set from outside are input and are kept.
void TTableItemPropagatedSelectedRecords::ClearOutput() {
  TTableItemDummy::ClearOutput();
  FSelectionFiltered = TRecordStates();
  FRootFiltered = TRecordStates();
  FShowComplete = TMemoryMappedFileArray<bool_t>();
  FAnyRootFiltered = false;
  FAnySelectionFiltered = false;
  FVisibleCount = 0;
  FTooManyControls = false;
  FControlTables.clear();
  FPropagated.clear();
  FUnrelatedFlags.clear();
  FPropagationSteps.clear();
  FControlBits.clear();
  FTableControlBits.clear();
  FMarksGeneration = NewMarksGeneration();
}

// Initialization leaves its fatal errors in FFatalErrors. They are thrown here, so that a reader
// does not take the empty arrays of a failed run for a result. Messages in FErrorMessages do not
// stop a reader.
void TTableItemPropagatedSelectedRecords::EnsureReadable() {
  EnsureInitialized();
  if (!FFatalErrors.empty()) throw InitializeError(FFatalErrors);
}

const TRecordStates& TTableItemPropagatedSelectedRecords::SelectionFilterFlags() {
  EnsureReadable();
  return FSelectionFiltered;
}

const TRecordStates& TTableItemPropagatedSelectedRecords::RootFilterFlags() {
  EnsureReadable();
  return FRootFiltered;
}

// Asks only for tables that hold a control or that the propagation passed through; another table
// fails the assertion. The item's own table has an entry after every computed initialization.
const TRecordStates& TTableItemPropagatedSelectedRecords::PropagatedFlags(const TTable& table) {
  EnsureReadable();
  const auto found = FPropagated.find(table.UID());
  const TRecordStates* t = found != FPropagated.end() ? &found->second : nullptr;
  LU_ASSERT(t);
  return *t;
}

const std::map<TUID, TRecordStates>& TTableItemPropagatedSelectedRecords::ControlTableFlags() {
  EnsureReadable();
  return FControlTables;
}

// The steps are kept as UIDs, which can be stored in the cache, and are turned into table pointers
// here. A table that is no longer found gives a null pointer in its step; a table nothing was
// carried into gives an empty list.
std::vector<TJoinPathStep> TTableItemPropagatedSelectedRecords::PropagationStepsInto(const TTable& table) {
  EnsureReadable();
  std::vector<TJoinPathStep> steps;
  const auto found = FPropagationSteps.find(table.UID());
  if (found == FPropagationSteps.end()) return steps;
  const TMultiDataSet* dataSet = Table()->MultiDataSet;
  for (const TPropagationStep& step : found->second) {
    TJoinPathStep resolved;
    resolved.From = dataSet != nullptr ? dataSet->Tables.Find(step.Table) : nullptr;
    resolved.To = dataSet != nullptr ? dataSet->Tables.Find(step.FartherTable) : nullptr;
    resolved.PathId = step.Join;
    steps.push_back(resolved);
  }
  return steps;
}

TRecordFilteredDefaultUninitialized TTableItemPropagatedSelectedRecords::TableControlBits(const TTable& table) {
  EnsureReadable();
  const auto found = FTableControlBits.find(table.UID());
  return found != FTableControlBits.end() ? found->second : TRecordFilteredDefaultUninitialized{0};
}

// Does not initialize, unlike the readers around it, because Propagate calls it while
// initialization is still running.
TRecordFilteredDefaultUninitialized TTableItemPropagatedSelectedRecords::UnrelatedFlagsOf(const TUID& table) const {
  const auto found = FUnrelatedFlags.find(table);
  return found != FUnrelatedFlags.end() ? found->second : TRecordFilteredDefaultUninitialized{0};
}

int32_t TTableItemPropagatedSelectedRecords::VisibleRecordCount() {
  EnsureReadable();
  return FVisibleCount;
}

bool TTableItemPropagatedSelectedRecords::IsRecordVisible(int32_t record) {
  // Marks from outside, or an item outside every table, have nothing to compute.
  if (!FMarkedFromOutside && Table() != nullptr) EnsureReadable();
  return IsRecordVisibleInitialized(record);
}

// The spans point into the item's own arrays and hold only as long as those are unchanged. This
// method does not initialize, so the caller has to do that first.
TVisibilityScan TTableItemPropagatedSelectedRecords::VisibilityScan() const {
  if (FMarkedFromOutside) return {FRootExclusions, FFilterExclusions, FShowCompleteMarks};
  // The words are read as unsigned: the same 16 bits, and a word is tested against 0 only.
  const auto* filter = reinterpret_cast<const uint16_t*>(FSelectionFiltered.data());
  const auto* root = reinterpret_cast<const uint16_t*>(FRootFiltered.data());
  // An empty span says that no record is excluded on that side, which spares the reader a pass
  // over zeros.
  return {std::span<const uint16_t>(root, FAnyRootFiltered ? FRootFiltered.size() : 0),
          std::span<const uint16_t>(filter, FAnySelectionFiltered ? FSelectionFiltered.size() : 0),
          std::span<const uint8_t>(FShowComplete.data(), FShowComplete.size())};
}

// Fatal errors take precedence: while there are any, the ordinary messages are not returned.
const std::set<std::string>& TTableItemPropagatedSelectedRecords::ErrorMessages() const {
  return FFatalErrors.empty() ? FErrorMessages : FFatalErrors;
}

// Switches the item from computing to serving marks; no method here switches it back. The setters
// call it first, so even an ignored negative record makes the switch.
void TTableItemPropagatedSelectedRecords::MarkedFromOutside() {
  FMarkedFromOutside = true;
  FMarksGeneration = NewMarksGeneration();
}

void TTableItemPropagatedSelectedRecords::SetRootExclusion(int32_t record, uint16_t filters) {
  MarkedFromOutside();
  SetMark(FRootExclusions, record, filters);
}

void TTableItemPropagatedSelectedRecords::SetFilterExclusion(int32_t record, uint16_t filters) {
  MarkedFromOutside();
  SetMark(FFilterExclusions, record, filters);
}

void TTableItemPropagatedSelectedRecords::SetShowComplete(int32_t record, bool complete) {
  MarkedFromOutside();
  SetMark(FShowCompleteMarks, record, static_cast<uint8_t>(complete ? 1 : 0));
}

// An empty context, meaning no comparison, is returned without a table, without a model reader or
// when no previous period is chosen.
TComparePeriodContext TTableItemPropagatedSelectedRecords::ComparePeriodContext(const TDependencyCallback& deps) const {
  TTable* own = Table();
  IModelReader* reader = own != nullptr ? own->ModelReader() : nullptr;
  if (reader == nullptr || FPeriodPreviousType == pfpNone) return {};
  const TPreviousPeriodInfo info = TDashboardItemSettings::ResolveComparePeriod(
      *reader, *lu::assert_not_null(own->ModelSession()), false, true, deps, FControls, FPeriodPreviousType, FNumPeriodPrevious, own);
  return {info.comparePeriodFilter, info.type == pfpXPrevious, info.count};
}

// Gives each effective control a bit and merges its record states into those of its table, so that
// controls on one table end up in one array. Three controls get 4, 8 and 16; a record that fails
// the first and the third then has the word 20.
void TTableItemPropagatedSelectedRecords::ProcessControls(const TJoinGraph& graph, const TDependencyCallback& deps) {
  TTable* own = Table();
  const TComparePeriodContext comparison = ComparePeriodContext(deps);
  TRecordFilteredDefaultUninitialized counter = FirstControlBitNumber;
  int32_t controls = 0;
  int64_t sole = -1;
  for (const TControlRef& ref : FControls) {
    TTableItem* item = GetDependencyItem(ref.UID, loSearchAllTables);
    item->EnsureInitialized();
    // The reference may name a switch, so the control found can be another item than the one
    // listed. From here on its own UID is used.
    TTableItem* resolved = item->ResolveForTable(boResolveSwitchAttributes, nullptr);
    TTableItemControl* control = resolved != nullptr ? resolved->AsControl() : nullptr;
    if (control == nullptr || control->Table() == nullptr) continue;
    TTable* table = control->Table();
    // A negative cost stands for a table without a join path to the item's own; a control there
    // cannot restrict the records and is left out.
    if (graph.ShortestPathCost(own, table) < 0) continue;
    // Registered before the test for enabled, so that a disabled control is a dependency as well
    // and enabling it leads to a new computation.
    deps(control->UID());
    control->EnsureInitialized();
    if (!control->FEnabled || control->IsInactive(deps)) continue;
    // Two references can resolve to the same control, which must not take a second bit.
    if (FControlBits.contains(control->UID())) continue;

    TRecordFilteredDefaultUninitialized bit = SharedControlBit;
    // Controls that were skipped above have not used up a bit. The fourteenth effective control
    // finds the counter at 16 and gets the shared bit 1.
    if (counter < LastControlBitNumber) {
      bit = static_cast<TRecordFilteredDefaultUninitialized>(1 << (counter - 1));
      ++counter;
    } else {
      FTooManyControls = true;
    }
    FControlBits[control->UID()] = bit;

    const TUID tableUID = table->UID();
    TRecordFilteredDefaultUninitialized& unrelated = FUnrelatedFlags[tableUID];
    TTableItemSelectedValueIndexes* selection = control->GetSelectedValueIndexes(deps);
    const auto* selected =
        selection != nullptr
            ? static_cast<const TTableItemSelectedValueIndexes::TOutput*>(selection->InitializedOutput())
            : nullptr;
    // Collects what applies to a record that has no partner in this table. A control excludes such
    // a record unless its selection includes the empty value. With bit 4 not selecting it and bit
    // 8 selecting it, the flags are 4.
    if (selected == nullptr || !selected->IsSelected(ControlEmptyValueIndex))
      unrelated = static_cast<TRecordFilteredDefaultUninitialized>(unrelated | bit);
    FTableControlBits[tableUID] = static_cast<TRecordFilteredDefaultUninitialized>(FTableControlBits[tableUID] | bit);

    int64_t passing = -1;
    MergeRecordStates(FControlTables[tableUID],
                      RecordStatesForControl(bit, *control, true, deps, &passing, comparison), RecordStateUnknown);
    ++controls;
    // Overwritten in each round and used only if there was a single control; -1 means that the
    // number is not known.
    sole = table == own ? passing : -1;
  }
  // With one control on the item's own table its states are the item's, unchanged by the propagation.
  FOwnPassing = controls == 1 ? sole : -1;
}

// Carries the words step by step towards the item's own table, the farthest table first. For a
// chain own, A, B with controls on A and B, B is merged into A before A is merged into own, so
// each table is passed on once, with everything from beyond it included.
void TTableItemPropagatedSelectedRecords::Propagate(const TJoinGraph& graph) {
  TTable* own = Table();
  const TMultiDataSet& dataSet = *own->MultiDataSet;
  // Without an effective control no record is filtered. FPropagated stays empty here, and the
  // caller adds the entry of the own table.
  if (FControlTables.empty()) {
    FSelectionFiltered = ZeroStates(static_cast<uint64_t>(std::max(own->DataCount(), 0)));
    FAnySelectionFiltered = false;
    return;
  }
  // Shared before the copy: the propagated flags start as references to the controls' tables.
  for (auto& [uid, states] : FControlTables) Share(states);
  FPropagated = FControlTables;

  // The farthest table on top; among equal distances the larger UID, so that runs are repeatable.
  using TPending = std::tuple<double, TUID, TTable*>;
  std::priority_queue<TPending> pending;
  for (const auto& [uid, states] : FControlTables) {
    TTable* table = dataSet.Tables.Find(uid);
    pending.emplace(graph.ShortestPathCost(own, table), uid, table);
  }
  // The own table is the nearest, so it comes up when the others have been passed on.
  while (!pending.empty() && std::get<2>(pending.top()) != own) {
    TTable* farther = std::get<2>(pending.top());
    pending.pop();
    const TJoinPath path = graph.ShortestPath(own, farther);
    LU_ASSERT(!path.Steps.empty());
    // The first step of the path is the one that reaches the farther table, so its From is the
    // next table on the way back.
    const TJoinPathStep& last = path.Steps.front();
    TTable* oneCloser = last.From;
    LU_ASSERT_REPORT(oneCloser != farther, "OneCloser != T", __LINE__, "");
    FPropagationSteps[oneCloser->UID()].push_back({oneCloser->UID(), farther->UID(), last.PathId});
    const TRecordFilteredDefaultUninitialized unrelated = UnrelatedFlagsOf(farther->UID());
    // Has to be read before the entry is created through operator[] below, after which each table
    // would look known.
    const bool fresh = !FPropagated.contains(oneCloser->UID());
    // Into a join table a record without partner takes the fill word, and a new entry would then have
    // every 2 replaced by the unrelated flags: no propagated word is 2, so the fill can be those flags
    // at once, which saves the pass.
    const bool fillUnrelated = fresh && IntoJoinTable(*oneCloser, *farther, last.PathId);
    // References into a std::map stay valid when another key is inserted, so the second lookup
    // does not disturb the first.
    const TRecordStates& farStates = FPropagated[farther->UID()];
    TRecordStates& closer = FPropagated[oneCloser->UID()];
    int64_t passing = -1;
    if (fillUnrelated) {
      closer = MapRecordStatesOverJoin(farStates, *farther, *oneCloser, last.PathId, unrelated);
    } else {
      MergeRecordStatesOverJoin(closer, farStates, *farther, *oneCloser, last.PathId, unrelated, &passing);
    }
    // The mapping branch gives no count, so passing is still -1 there and the visible records are
    // counted one by one later.
    if (oneCloser == own) FOwnPassing = passing;
    LU_ASSERT_REPORT(static_cast<uint64_t>(std::max(oneCloser->DataCount(), 0)) == closer.size(),
                     "OneCloser->DataCount() == MappedDRVisible.size()", __LINE__, "");
    // Queued on first contact only; tables that already have an entry were queued before.
    if (fresh) pending.emplace(graph.ShortestPathCost(own, oneCloser), oneCloser->UID(), oneCloser);
    TRecordFilteredDefaultUninitialized& closerUnrelated = FUnrelatedFlags[oneCloser->UID()];
    // A record without a partner in the closer table has none in the farther one either, so it
    // also takes the flags of the controls there.
    closerUnrelated = static_cast<TRecordFilteredDefaultUninitialized>(closerUnrelated | unrelated);
    const auto bits = FTableControlBits.find(farther->UID());
    if (bits != FTableControlBits.end()) {
      TRecordFilteredDefaultUninitialized& closerBits = FTableControlBits[oneCloser->UID()];
      closerBits = static_cast<TRecordFilteredDefaultUninitialized>(closerBits | bits->second);
    }
  }
  TRecordStates& mine = FPropagated[own->UID()];
  Share(mine);
  FSelectionFiltered = mine;
  // Set without looking at the words, so it can be true while all of them are 0. That costs a pass
  // at most, whereas false must be exact, because the array is then skipped.
  FAnySelectionFiltered = true;
}

// Excludes every record for which the root filter is not true by setting its root word to 1. The
// selection words are left alone, so the two reasons stay apart.
void TTableItemPropagatedSelectedRecords::ApplyRootFilter(const TDependencyCallback& deps) {
  if (FRootFilter.IsEmpty()) return;
  TTable& table = *Table();
  TAttributeExpression* filter = AddViewFilterExpression(table, FRootFilter);
  if (filter == nullptr) return;
  filter->EnsureInitialized();
  // The filter is an item of its own; handing on what it depends on makes this item follow changes
  // in the attributes the expression reads.
  for (const TUID& uid : filter->Dependencies()) deps(uid);
  // The last value whose text is "True"; without one every record is excluded.
  TValueIndex trueIndex = 0;
  // A separate flag is needed because negative indexes are valid values, and the initial 0 is one
  // too.
  bool found = false;
  const int32_t values = filter->UniqueValueCount();
  // Starts at -4 to include the special values.
  for (TValueIndex v = -4; v < values; ++v) {
    if (SameText(filter->ValueToString(v, StandardFormatSettings), "True")) {
      trueIndex = v;
      found = true;
    }
  }
  const int32_t records = std::min<int32_t>(table.DataCount(), static_cast<int32_t>(FRootFiltered.size()));
  TRecordState* words = FRootFiltered.WritableData();
  for (int32_t r = 0; r < records; ++r) {
    if (!found || filter->ValueIndexOfRecord(r) != trueIndex) {
      words[r] = 1;
      FAnyRootFiltered = true;
    }
  }
}

// Marks a record when some record with the same attribute value passes both filters. For the
// values A, A, B with only the first record passing, the flags are 1, 1, 0. It reads the final
// selection and root words, so it has to run after both are complete.
void TTableItemPropagatedSelectedRecords::ApplyShowComplete(const TDependencyCallback& deps) {
  if (FAlwaysShowComplete.UID.empty()) {
    FShowComplete = TMemoryMappedFileArray<bool_t>();
    return;
  }
  TTableItem* attribute = GetDependencyItem(FAlwaysShowComplete.UID, loSearchCurrentTableAndGlobals);
  if (attribute == nullptr) throw lu::exception("optional dependency not found");
  deps(attribute->UID());
  attribute->EnsureInitialized();
  const auto records = static_cast<size_t>(std::max(Table()->DataCount(), 0));
  const TRecordState* filtered = FSelectionFiltered.data();
  const TRecordState* root = FRootFiltered.data();
  // One flag per value, the special value indexes -4 to -1 first.
  std::vector<bool_t> groupShown(static_cast<size_t>(std::max(attribute->UniqueValueCount(), 0)) + 4, 0);
  std::vector<int32_t> valueOfRecord(records);
  for (size_t r = 0; r < records; ++r) {
    // Index -4 becomes position 0 and index 0 becomes position 4. A position outside the list is
    // noted as -1, and such a record belongs to no group.
    const int32_t position = attribute->ValueIndexOfRecord(static_cast<int32_t>(r)) + 4;
    valueOfRecord[r] = position >= 0 && static_cast<size_t>(position) < groupShown.size() ? position : -1;
    if (valueOfRecord[r] >= 0 && filtered[r] == 0 && root[r] == 0) groupShown[static_cast<size_t>(valueOfRecord[r])] = 1;
  }
  std::vector<bool_t> shown(records, 0);
  // A second pass is needed, since the record that passes may come after others of its group.
  for (size_t r = 0; r < records; ++r)
    if (valueOfRecord[r] >= 0 && groupShown[static_cast<size_t>(valueOfRecord[r])] != 0) shown[r] = 1;
  FShowComplete = TMemoryMappedFileArray<bool_t>(std::move(shown));
}

void TTableItemPropagatedSelectedRecords::InitializeImpl() {
  FMarksGeneration = NewMarksGeneration();
  // Returns before the table is asserted, so an item that only carries marks needs neither a table
  // nor a data set.
  if (FMarkedFromOutside) {
    SetComputedDisplaySettings(TDisplaySettings());
    return;
  }
  const TDependencyCallback deps = RegisterDependencyCallback();
  TProfileTiming profile("Filter data", "Setup", ptcDetailFilterData, UID());
  Lap("start");
  LU_ASSERT(Table() != nullptr && Table()->MultiDataSet != nullptr);
  TTable& table = *Table();
  // Checks all controls before any work is done. ProcessControls repeats the lookup and uses the
  // result untested, relying on this loop.
  for (const TControlRef& ref : FControls) {
    if (GetDependencyItem(ref.UID, loSearchAllTables) == nullptr)
      throw lu::exception("control for calculating propagated selected records not found");
  }
  const auto records = static_cast<uint64_t>(std::max(table.DataCount(), 0));
  // An empty tree is expressed through the root words: all are 1, so no record is visible whatever
  // the controls select.
  FRootFiltered = FEmptyTree ? MakeRecordStates(records, 1) : ZeroStates(records);
  FAnyRootFiltered = FEmptyTree && records > 0;

  profile.Next("Build dependency graph");
  const TJoinGraph graph(*table.MultiDataSet);
  // The later steps merge and OR into these maps, so entries left from an earlier run would mix
  // into the new result.
  FUnrelatedFlags.clear();
  FControlTables.clear();
  FTableControlBits.clear();
  FControlBits.clear();
  FPropagationSteps.clear();
  FPropagated.clear();
  FTooManyControls = false;
  FOwnPassing = -1;
  Lap("Graph");

  profile.Next("Process filter controls");
  ProcessControls(graph, deps);
  Lap("Filter control tables");

  profile.Next("Propagate filter data through tables");
  Propagate(graph);
  // Ensures an entry for the own table even when no control took effect, so that PropagatedFlags
  // works for it.
  if (!FPropagated.contains(table.UID())) FPropagated[table.UID()] = ZeroStates(records);
  Lap("Propagate filters");

  profile.Next("Handle selections");
  if (FFilteredDataRecords != nullptr && FFilteredDataRecords->SelectedCount() > 0) {
    // The count from the propagation does not know the excluded records, so it is given up and the
    // words are scanned instead.
    FOwnPassing = -1;
    FAnySelectionFiltered = true;
    TRecordState* words = FSelectionFiltered.WritableData();
    const int32_t count = static_cast<int32_t>(std::min<uint64_t>(records, FSelectionFiltered.size()));
    // The word is replaced, not ORed, so an excluded record no longer tells which controls filter
    // it.
    for (int32_t r = 0; r < count; ++r)
      if (FFilteredDataRecords->IsSelected(r)) words[r] = 1;
  }
  Lap("Selections");

  profile.Next("Apply root filter");
  ApplyRootFilter(deps);

  profile.Next("Show complete");
  ApplyShowComplete(deps);

  profile.Next("Calculate number of visible rows");
  const TRecordState* filtered = FSelectionFiltered.data();
  int32_t visible = 0;
  // The cheapest way to the count is tried first. The number from the propagation holds only if
  // the root filter excluded nothing and no records were excluded by hand, which has reset it to
  // -1.
  if (FOwnPassing >= 0 && !FAnyRootFiltered && FSelectionFiltered.size() == records) {
    visible = static_cast<int32_t>(FOwnPassing);
  } else if (FAnyRootFiltered) {
    const TRecordState* root = FRootFiltered.data();
    // A record counts when both words are 0: selection words 0, 4, 0 with root words 0, 0, 1 leave
    // one visible record.
    for (uint64_t r = 0; r < records; ++r) visible += (filtered[r] | root[r]) == 0 ? 1 : 0;
  } else if (FAnySelectionFiltered || FSelectionFiltered.size() != records) {
    for (uint64_t r = 0; r < records; ++r) visible += filtered[r] == 0 ? 1 : 0;
  } else {
    visible = static_cast<int32_t>(records);
  }
  FVisibleCount = visible;
  Lap("After Updating filtered counts");

  // Done last, after the final write to the words.
  for (auto& [uid, states] : FPropagated) Share(states);
  for (auto& [uid, states] : FControlTables) Share(states);
  Share(FSelectionFiltered);
  Share(FRootFiltered);
  Share(FShowComplete);
  Lap("After mapping arrays");

  SetComputedDisplaySettings(TableModelSettings(Table()).ApplicationDisplaySettings().OverrideWith(FDisplaySettings));
}

// One counter serves all items, so no two changes get the same number, not even on different
// threads. Numbering starts at 1, which leaves 0 unused.
uint64_t TTableItemPropagatedSelectedRecords::NewMarksGeneration() {
  static std::atomic<uint64_t> last{0};
  return ++last;
}

}  // namespace DudizezAzevoz

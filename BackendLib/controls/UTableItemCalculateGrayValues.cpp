#include "controls/UTableItemCalculateGrayValues.h"

#include "UAssert.h"
#include "controls/URecordStates.h"
#include "controls/UTableItemAvailableValues.h"
#include "controls/UTableItemPropagatedSelectedRecords.h"
#include "controls/UTableItemSelectedValueIndexes.h"
#include "data/UTableJoin.h"
#include "lu/exception.h"
#include "model/UDisplaySettings.h"
#include "model/UModelSettings.h"
#include "service/UProfileTiming.h"
#include "service/UTimings.h"
#include "storage/UInitializeError.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/UWithOutput.h"
#include "tableitems/system/UTableItemInstantiatedValueIndexes.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "tables/UTableModelContext.h"
#include "tables/joins/UJoinGraph.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <tuple>
#include <utility>

namespace DudizezAzevoz {

namespace {

using TFlagArray = TValueIndexedMemoryMappedFileArray<bool_t>;
// The position of the empty value in a value-indexed array.
constexpr size_t EmptyValueSlot = static_cast<size_t>(ControlEmptyValueIndex + SpecialValueIndexCount);

// A step of the join tree, kept once: its closer table, its farther table and its join.
struct TTreeStepLess {
  bool operator()(const TJoinPathStep& a, const TJoinPathStep& b) const {
    return std::tuple(a.From->UID(), a.To->UID(), a.PathId) < std::tuple(b.From->UID(), b.To->UID(), b.PathId);
  }
};
using TTreeSteps = std::set<TJoinPathStep, TTreeStepLess>;

// Whether every record of the closer table of the step has a partner in its farther table.
bool RelatesEveryCloserRecord(const TJoinPathStep& step) {
  if (const auto* farther = dynamic_cast<const TTableJoin*>(step.To)) {
    if (const TJoinPathOriginal* path = farther->GetPathOriginal(step.PathId)) return path->ReverseMapsAllRecords;
  }
  if (const auto* closer = dynamic_cast<const TTableJoin*>(step.From)) {
    if (const TJoinPathOriginal* path = closer->GetPathOriginal(step.PathId)) return path->MapsAllRecords;
  }
  lu::ReportAssertionFailureNoThrow("false", "Could not find join table in path entry, this should not happen.");
  return false;
}

// What one initialization works on: the propagated selection, the filters by table and the join tree.
class TGrayValueWalk {
 public:
  TGrayValueWalk(TTableItemCalculateGrayValues& item, TTableItemPropagatedSelectedRecords& selection,
                 const TJoinGraph& graph, TDependencyCallback deps)
      : FItem(item), FSelection(selection), FGraph(graph), FRoot(*selection.Table()), FDeps(std::move(deps)) {}

  std::map<TTable*, std::vector<TFilterGrayValues*>> FiltersByTable;
  // Per table the steps of the cheapest paths to the filters' tables that leave it.
  std::map<TTable*, TTreeSteps> JoinTree;

  void Run() {
    // Copies of shared arrays share their buffers until one is written.
    TableStep(FRoot, TRecordStates(FSelection.PropagatedFlags(FRoot)), TRecordStates(FSelection.RootFilterFlags()));
  }

 private:
  void TableStep(TTable& t, TRecordStates selection, TRecordStates root) {
    LU_ASSERT_REPORT(root.size() == static_cast<uint64_t>(t.DataCount()),
                     "rootBackProp.positive_size() == t->DataCount()", __LINE__, "");
    const auto filters = FiltersByTable.find(&t);
    const auto steps = JoinTree.find(&t);
    if (filters == FiltersByTable.end() && steps == JoinTree.end()) return;

    TRecordStates working = std::move(selection);
    if (&t != &FRoot) AddFartherFlags(t, working);
    if (filters != FiltersByTable.end()) {
      const TRecordStates unrelated = UnrelatedRootRecords(t);
      const bool emptyPresent = EmptyValuePresent(unrelated);
      for (TFilterGrayValues* filter : filters->second) ComputeFilter(t, *filter, working, root, unrelated, emptyPresent);
    }
    if (steps == JoinTree.end()) return;
    for (const TJoinPathStep& step : steps->second) {
      LU_ASSERT_REPORT(step.From == &t, "pe.From == t", __LINE__, "");
      // The controls whose flags reached t through the farther table come back in its own step.
      const TRecordState returning = FSelection.TableControlBits(*step.To);
      TRecordStates carried(working);
      if (returning != 0 && !carried.empty()) {
        const auto kept = static_cast<TRecordState>(~returning);
        TRecordState* words = carried.WritableData();
        for (uint64_t r = 0; r < carried.size(); ++r) words[r] = static_cast<TRecordState>(words[r] & kept);
      }
      TRecordStates mapped = MapRecordStatesOverJoin(carried, t, *step.To, step.PathId, RecordStateUnknown);
      TRecordStates mappedRoot = MapRecordStatesOverJoin(root, t, *step.To, step.PathId, RecordStateUnknown);
      TableStep(*step.To, std::move(mapped), std::move(mappedRoot));
    }
  }

  // The flags of t's own controls and of the tables beyond t from which they reached it.
  void AddFartherFlags(TTable& t, TRecordStates& working) {
    const std::map<TUID, TRecordStates>& controlTables = FSelection.ControlTableFlags();
    if (const auto own = controlTables.find(t.UID()); own != controlTables.end()) {
      LU_ASSERT(own->second.size() == working.size());
      TRecordState* words = working.WritableData();
      for (uint64_t r = 0; r < working.size(); ++r)
        words[r] = static_cast<TRecordState>(words[r] | own->second[r]);
    }
    for (const TJoinPathStep& step : FSelection.PropagationStepsInto(t)) {
      if (step.To == nullptr || !FSelection.FPropagated.contains(step.To->UID())) continue;
      const TRecordStates mapped =
          MapRecordStatesOverJoin(FSelection.PropagatedFlags(*step.To), *step.To, t, step.PathId,
                                  FSelection.UnrelatedFlagsOf(step.To->UID()));
      LU_ASSERT_REPORT(static_cast<uint64_t>(t.DataCount()) == mapped.size(),
                       "t->DataCount() == MappedDRVisible.size()", __LINE__, "");
      MergeRecordStates(working, mapped, RecordStateUnknown);
    }
  }

  // Per root record: 2 when it has no related record in t, as the cheapest path from the root table
  // relates them; all 0 when every step of the path gives each of its closer records a partner.
  TRecordStates UnrelatedRootRecords(TTable& t) const {
    const TJoinPath path = FGraph.ShortestPath(&FRoot, &t);
    const bool complete = std::all_of(path.Steps.begin(), path.Steps.end(),
                                      [](const TJoinPathStep& step) { return RelatesEveryCloserRecord(step); });
    if (complete) return {};
    TRecordStates states = MakeRecordStates(static_cast<uint64_t>(t.DataCount()), RecordStatePasses);
    // The steps run from the one that reaches t back to the root table.
    for (const TJoinPathStep& step : path.Steps)
      states = MapRecordStatesOverJoin(states, *step.To, *step.From, step.PathId, RecordStateUnknown);
    return states;
  }

  // Some root record without a related record passes the root filter.
  bool EmptyValuePresent(const TRecordStates& unrelated) const {
    if (unrelated.empty()) return false;
    const TRecordStates& rootFlags = FSelection.RootFilterFlags();
    for (uint64_t r = 0; r < unrelated.size(); ++r)
      if (unrelated[r] == RecordStateUnknown && rootFlags[r] == 0) return true;
    return false;
  }

  void ComputeFilter(TTable& t, TFilterGrayValues& filter, const TRecordStates& working, const TRecordStates& root,
                     const TRecordStates& unrelated, bool emptyPresent) {
    TTableItem* attribute = filter.GetFilterAttribute(FDeps);
    if (attribute == nullptr) return;
    LU_ASSERT_REPORT(attribute->Table() == &t || attribute->Table()->IsGlobal(),
                     "valuesAttr->Table() == t || valuesAttr->Table()->IsGlobal()", __LINE__, "");
    // The values of a global attribute are not the records' values of t.
    if (attribute->Table() != &t) return;

    const int32_t count = filter.GetAvailableValuesItem(FDeps)->TypedInitializedOutput()->Count;
    const bool_t initial = filter.FUnavailableHidden == uhShowAll ? 1 : 0;
    const uint64_t size = static_cast<uint64_t>(std::max(count, 0)) + TFlagArray::offset;
    std::vector<bool_t> afterOthers(size, initial);
    std::vector<bool_t> afterRoot(size, initial);
    afterRoot[EmptyValueSlot] = emptyPresent ? 1 : 0;

    TTableItemInstantiatedValueIndexes* instantiated = GetInstantiatedValueIndexesItem(t, attribute);
    FDeps(instantiated->UID());
    const TMemoryMappedFileArray<int32_t>& values = instantiated->FRecordValueIndexes;
    LU_ASSERT(values.size() == root.size());
    // A value index outside the available values is no value of the list.
    const auto slot = [size](int32_t valueIndex) {
      const int64_t position = static_cast<int64_t>(valueIndex) + static_cast<int64_t>(TFlagArray::offset);
      return position >= 0 && static_cast<uint64_t>(position) < size ? static_cast<size_t>(position) : SIZE_MAX;
    };
    const auto bit = FSelection.FControlBits.find(filter.UID());
    const TRecordState own = bit != FSelection.FControlBits.end() ? bit->second : TRecordState{0};
    // Without an active control, or with too many to tell apart, no value is grayed.
    const bool allAvailable = FSelection.ControlTableFlags().empty() || FSelection.FTooManyControls;
    if (allAvailable) {
      std::fill(afterOthers.begin(), afterOthers.end(), bool_t{1});
    } else if (emptyPresent && EmptyValueAvailable(filter, unrelated, own)) {
      afterOthers[EmptyValueSlot] = 1;
    }
    const auto others = static_cast<TRecordState>(~own);
    for (uint64_t r = 0; r < values.size(); ++r) {
      if (root[r] != 0) continue;
      const size_t s = slot(values[r]);
      if (s == SIZE_MAX) continue;
      afterRoot[s] = 1;
      if (!allAvailable && (working[r] & others) == 0) afterOthers[s] = 1;
    }

    TUniqueValuesVisible& result = FItem.FFilterValuesVisible[filter.UID()];
    result.AfterOtherFilters = TFlagArray(std::move(afterOthers));
    result.AfterRootFilter = TFlagArray(std::move(afterRoot));
  }

  // A root record without a related record passes every control, or, while the filter does not
  // select the empty value, is excluded by the filter alone.
  bool EmptyValueAvailable(TFilterGrayValues& filter, const TRecordStates& unrelated, TRecordState own) {
    TTableItemSelectedValueIndexes* selected = filter.GetSelectedValueIndexes(FDeps);
    const bool selectsEmpty = selected != nullptr && selected->IsValueIndexSelected(ControlEmptyValueIndex);
    const TRecordStates& rootSelection = FSelection.PropagatedFlags(FRoot);
    for (uint64_t r = 0; r < unrelated.size(); ++r) {
      if (unrelated[r] != RecordStateUnknown) continue;
      if (rootSelection[r] == 0 || (!selectsEmpty && rootSelection[r] == own)) return true;
    }
    return false;
  }

  TTableItemCalculateGrayValues& FItem;
  TTableItemPropagatedSelectedRecords& FSelection;
  const TJoinGraph& FGraph;
  TTable& FRoot;
  TDependencyCallback FDeps;
};

}  // namespace

TTableItemCalculateGrayValues* TTableItemCalculateGrayValues::Create(TTable& table, const std::string& name,
                                                                     TTmpAttributeUse use,
                                                                     AttributeAvailability availability,
                                                                     const TUID& visibleData,
                                                                     const std::vector<TControlRef>& filters) {
  auto item = std::make_unique<TTableItemCalculateGrayValues>(&table);
  item->FVisibleData.UID = visibleData;
  std::set<TUID> uids;
  for (const TControlRef& filter : filters) uids.insert(filter.UID);
  for (const TUID& uid : uids) {
    TControlRef ref;
    ref.UID = uid;
    item->FFilters.push_back(ref);
  }
  return with_output_detail::RegisterCacheableTemporary(table, std::move(item), name, use, availability);
}

luhash_t TTableItemCalculateGrayValues::HashOutput(const luhash_t& settingsHash) {
  return HashList({TTableItem::HashOutput(settingsHash), CalcInputHash(FInitializationState.Dependencies())});
}

void TTableItemCalculateGrayValues::ClearOutput() {
  TTableItemDummy::ClearOutput();
  FFilterValuesVisible.clear();
}

void TTableItemCalculateGrayValues::tofromAttrCache(const TLoadSave& ToFrom, TStream* stream) {
  TTableItemDummy::tofromAttrCache(ToFrom, stream);
  int32_t count = static_cast<int32_t>(FFilterValuesVisible.size());
  ToFrom.tofromBinary32(*stream, count);
  if (ToFrom.isSaving()) {
    // The map's order is the UIDs' order.
    for (auto& [uid, values] : FFilterValuesVisible) {
      TUID written = uid;
      ToFrom.tofromBinaryUID(*stream, written);
      ToFrom.tofromArray(*stream, values.AfterOtherFilters);
      ToFrom.tofromArray(*stream, values.AfterRootFilter);
    }
    return;
  }
  FFilterValuesVisible.clear();
  if (count < 0) throw TLoadAttrCacheException("Invalid count of gray-value filters in attribute cache");
  // Entries are read as they arrive: a count beyond the stream fails at its end.
  for (int32_t i = 0; i < count; ++i) {
    TUID uid;
    ToFrom.tofromBinaryUID(*stream, uid);
    TUniqueValuesVisible values;
    ToFrom.tofromArray(*stream, values.AfterOtherFilters);
    ToFrom.tofromArray(*stream, values.AfterRootFilter);
    FFilterValuesVisible.insert_or_assign(uid, std::move(values));
  }
}

void TTableItemCalculateGrayValues::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  TTableItemDummy::tofromXML(ToFrom, node);
  ToFrom.tofromAttributeRefNode(node, FVisibleData, "VisibleData");
  ToFrom.tofromUIDNameList(node, FFilters, "Filters");
}

void TTableItemCalculateGrayValues::InitializeImpl() {
  TProfileTiming profile("Filter data", "Setup", ptcDetailFilterData, UID());
  Timings().Lap("Build Tree", "Filter", "start", "");

  auto* selection = dynamic_cast<TTableItemPropagatedSelectedRecords*>(
      GetDependencyItem(FVisibleData.UID, loSearchAllTables));
  if (selection == nullptr) throw lu::exception("data cache for gray-value calculation not found.");
  TMultiDataSet* dataSet = Table()->MultiDataSet;
  LU_ASSERT(dataSet != nullptr);

  const TJoinGraph graph(*dataSet);
  TGrayValueWalk walk(*this, *selection, graph, RegisterDependencyCallback());
  for (const TControlRef& ref : FFilters) {
    auto* filter = dynamic_cast<TFilterGrayValues*>(dataSet->GetAttributeByUIDNoCreate(ref.UID));
    // The filter's mode decides the arrays, so the filter is a dependency too.
    RegisterDependency(ref.UID);
    if (filter == nullptr) throw lu::exception("Cast failed");
    walk.FiltersByTable[filter->Table()].push_back(filter);
  }
  for (const auto& [table, filters] : walk.FiltersByTable) {
    const TJoinPath path = graph.ShortestPath(Table(), table);
    if (path.Cost < 0) continue;
    for (const TJoinPathStep& step : path.Steps) walk.JoinTree[step.From].insert(step);
  }
  walk.Run();

  SetComputedDisplaySettings(TableModelSettings(Table()).ApplicationDisplaySettings().OverrideWith(FDisplaySettings));
  profile.End();
}

}  // namespace DudizezAzevoz

/*
 * Renders a process graph for the browser: it works out what changed since the last run, obtains
 * the table items that mine, filter and lay out the event log, and writes their outputs as JSON.
 * Render leads into RunAlgorithm, which calls ComputeDiff, then resolves the attributes, then
 * chains the items by UID, and only then writes. FLastRun holds the settings and selections of the
 * previous run that the next difference is measured against, and FClientGraphState says whether
 * the browser's graph must be sent again. tofromAttrCache saves and restores this state, so a
 * loaded miner can carry on from the cached run.
 */
#include "processmining/items/UMineProcess.h"

#include "UAssert.h"
#include "UStreams.h"
#include "attributes/UAttribute.h"
#include "controls/UTableItemPropagatedSelectedRecords.h"
#include "core/UCore.h"
#include "dashboards/UDashboardItem.h"
#include "dashboards/UDashboardItemView.h"
#include "datasources/UKivTemporaryLevel.h"
#include "log/ULogging.h"
#include "lu/assert_cast.h"
#include "lu/on_leave.h"
#include "model/UDisplaySettings.h"
#include "model/UModelReader.h"
#include "model/UModelSession.h"
#include "model/UModelSettings.h"
#include "model/USerializableToFrom.h"
#include "processmining/UAnimationJson.h"
#include "processmining/UGraphSettingsJson.h"
#include "processmining/items/UProcessGraphJsonInputs.h"
#include "processmining/items/UTableItemComplexityFilteredGraph.h"
#include "processmining/items/UTableItemComplexitySliderPaths.h"
#include "processmining/items/UTableItemMineProcess.h"
#include "model/UModelRoles.h"
#include "service/UProfileTiming.h"
#include "service/UTimings.h"
#include "storage/document/UFormatVersions.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/system/UTableItemUniqueValueColors.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

#include <exception>

namespace DudizezAzevoz {


namespace {

// The pointer return type lets this call stand as the base class argument in the table
// constructor's initializer list. It never returns, so the base constructor is not entered.
[[noreturn]] TTable* RefuseTableConstructor() {
  lu::ReportAssertionFailure(
      "false", "BackendLib/UMineProcess", 53,
      "The item is not loaded from the application file, so this constructor should never be called");
}

// Joins two sets through their bit masks: bits 0101 and 0011 give 0111. Neither argument is
// changed.
TDashboardItemDifferencesSet Union(TDashboardItemDifferencesSet a, TDashboardItemDifferencesSet b) {
  return TDashboardItemDifferencesSet::FromBits(a.Bits() | b.Bits());
}

// True as soon as one of the kinds is in the set; an empty list gives false.
bool HasAny(const TDashboardItemDifferencesSet& diff, std::initializer_list<TDashboardItemDifferences> kinds) {
  for (TDashboardItemDifferences kind : kinds)
    if (diff.Contains(kind)) return true;
  return false;
}

// A flag takes one byte, 0 or 1. On loading, any other byte, such as 2, is refused as a cache
// error rather than read as true, since it shows that the stream is not at the expected place or
// is damaged.
void tofromByte(const TLoadSave& ToFrom, TStream& stream, bool& value) {
  uint8_t byte = value ? 1 : 0;
  ToFrom.tofromBinary8(stream, byte);
  if (ToFrom.isLoading() && byte > 1) throw TLoadAttrCacheException("Invalid flag in attribute cache");
  value = byte != 0;
}

void tofromDouble(const TLoadSave& ToFrom, TStream& stream, double& value) { ToFrom.tofromBinary64(stream, value); }

// Saving writes the given size; loading ignores the size of the still empty container and returns
// the count from the stream, which then drives the read loop. The callers therefore use the result
// only when loading.
int32_t tofromCount(const TLoadSave& ToFrom, TStream& stream, std::size_t size) {
  return ToFrom.tofromBinaryCount(stream, size, "Stream Read Error");
}

// Here count is the number of allowed values, not the highest one: a count of 3 stands for the
// values 0, 1 and 2.
void tofromBounded(const TLoadSave& ToFrom, TStream& stream, int32_t& value, int32_t count) {
  value = ToFrom.tofromBinaryEnumNumber(stream, value, count);
}

// The flag goes before the text in both directions. Both parts are needed, because a JSON object
// that is still open and one that is finished can hold the same kind of buffer.
void tofromJSONObject(const TLoadSave& ToFrom, TStream& stream, TJSONObject& object) {
  tofromByte(ToFrom, stream, object.Finished);
  ToFrom.tofromBinaryString(stream, object.Buffer);
}

// Everything the cache form holds apart from the table item's own form, read into scratch first so
// that a refused cache leaves the miner as it was.
struct TMinerCacheState {
  // Keyed by name, so the ids given to nodes in earlier runs are carried over with the cache.
  std::map<std::string, int32_t> NodeIdsByName;
  std::map<int32_t, TJSONObject> SentNodes;
  std::map<THeuristicMiner::TEdgeKey, TJSONObject> SentEdges;
  // Six texts by position: data, width, height, background colour, title, legend. The save and
  // load halves of tofromAttrCache both rely on this order.
  std::array<std::string, 6> Upload;
  double UploadLegendHeight = 0, UploadTitleHeight = 0;
  // Held as a plain number for the stream and cast back to the enumeration when it is taken over;
  // the cast checks nothing, so the range has to be dealt with while reading.
  int32_t ClientGraphState = 0;
  std::map<int32_t, std::pair<double, double>> NodeDeltas;
  // Whether the saved miner had graph settings. It is compared on loading, so a cache of a miner
  // with settings is not taken over by one without, or the other way round.
  bool HasSettings = false;
  // Case id, activity, timestamp and start timestamp, in that order. An empty UID means that the
  // miner had no such attribute.
  std::array<TUID, 4> Attributes;
  TUID MineProcessUID, GraphLayoutUID, FilteredGraphUID;
  TProcessGraphSettings LastSettings;
  // A selection kind for each edge, written with a bound of 2; the nodes below have three modes
  // each, written with a bound of 3.
  std::map<THeuristicMiner::TEdgeKey, int32_t> SelectedEdges;
  std::map<int32_t, std::array<int32_t, 3>> SelectedNodes;
  bool AnimateTransition = false, AutoSendData = false;

  void tofromStream(const TLoadSave& ToFrom, TStream& stream);
};

// One function serves both directions, so the order of the calls is the cache format. Moving,
// adding or dropping a step makes existing caches unreadable unless the version check in
// tofromAttrCache is changed along with it. Each map is stored as a count followed by that many
// entries; a map of two nodes gives the count 2, then id and object twice. The loading and saving
// branches of a map must name the same parts in the same order.
void TMinerCacheState::tofromStream(const TLoadSave& ToFrom, TStream& stream) {
  const bool loading = ToFrom.isLoading();
  int32_t count = tofromCount(ToFrom, stream, NodeIdsByName.size());
  if (loading) {
    for (int32_t i = 0; i < count; ++i) {
      std::string name;
      int32_t id = 0;
      ToFrom.tofromBinaryString(stream, name);
      ToFrom.tofromBinary32(stream, id);
      // With emplace the first entry of a repeated key wins and later ones are dropped without an
      // error. A saved map has no repeated keys, so this matters only for a damaged stream.
      NodeIdsByName.emplace(std::move(name), id);
    }
  } else {
    for (auto& [name, id] : NodeIdsByName) {
      // The stream functions take a reference they may write to, while the key of a map is const,
      // hence the copy. The other saving loops copy their keys for the same reason.
      std::string key = name;
      ToFrom.tofromBinaryString(stream, key);
      ToFrom.tofromBinary32(stream, id);
    }
  }
  count = tofromCount(ToFrom, stream, SentNodes.size());
  if (loading) {
    for (int32_t i = 0; i < count; ++i) {
      int32_t id = 0;
      TJSONObject object;
      ToFrom.tofromBinary32(stream, id);
      tofromJSONObject(ToFrom, stream, object);
      SentNodes.emplace(id, std::move(object));
    }
  } else {
    for (auto& [id, object] : SentNodes) {
      int32_t key = id;
      ToFrom.tofromBinary32(stream, key);
      tofromJSONObject(ToFrom, stream, object);
    }
  }
  count = tofromCount(ToFrom, stream, SentEdges.size());
  if (loading) {
    for (int32_t i = 0; i < count; ++i) {
      THeuristicMiner::TEdgeKey key;
      TJSONObject object;
      ToFrom.tofromBinary32(stream, key.first);
      ToFrom.tofromBinary32(stream, key.second);
      tofromJSONObject(ToFrom, stream, object);
      SentEdges.emplace(key, std::move(object));
    }
  } else {
    for (auto& [key, object] : SentEdges) {
      THeuristicMiner::TEdgeKey k = key;
      ToFrom.tofromBinary32(stream, k.first);
      ToFrom.tofromBinary32(stream, k.second);
      tofromJSONObject(ToFrom, stream, object);
    }
  }
  // The array has a fixed size, so no count is written; a change of its length is a change of the
  // format.
  for (std::string& text : Upload) ToFrom.tofromBinaryString(stream, text);
  tofromDouble(ToFrom, stream, UploadLegendHeight);
  tofromDouble(ToFrom, stream, UploadTitleHeight);
  tofromBounded(ToFrom, stream, ClientGraphState, 3);
  count = tofromCount(ToFrom, stream, NodeDeltas.size());
  if (loading) {
    for (int32_t i = 0; i < count; ++i) {
      int32_t id = 0;
      std::pair<double, double> delta;
      ToFrom.tofromBinary32(stream, id);
      tofromDouble(ToFrom, stream, delta.first);
      tofromDouble(ToFrom, stream, delta.second);
      NodeDeltas.emplace(id, delta);
    }
  } else {
    for (auto& [id, delta] : NodeDeltas) {
      int32_t key = id;
      ToFrom.tofromBinary32(stream, key);
      tofromDouble(ToFrom, stream, delta.first);
      tofromDouble(ToFrom, stream, delta.second);
    }
  }
  tofromByte(ToFrom, stream, HasSettings);
  for (TUID& uid : Attributes) ToFrom.tofromBinaryUID(stream, uid);
  ToFrom.tofromBinaryUID(stream, MineProcessUID);
  ToFrom.tofromBinaryUID(stream, GraphLayoutUID);
  ToFrom.tofromBinaryUID(stream, FilteredGraphUID);
  LastSettings.tofromStream(ToFrom, stream);
  count = tofromCount(ToFrom, stream, SelectedEdges.size());
  if (loading) {
    for (int32_t i = 0; i < count; ++i) {
      THeuristicMiner::TEdgeKey key;
      int32_t kind = 0;
      ToFrom.tofromBinary32(stream, key.first);
      ToFrom.tofromBinary32(stream, key.second);
      tofromBounded(ToFrom, stream, kind, 2);
      SelectedEdges.emplace(key, kind);
    }
  } else {
    for (auto& [key, kind] : SelectedEdges) {
      THeuristicMiner::TEdgeKey k = key;
      ToFrom.tofromBinary32(stream, k.first);
      ToFrom.tofromBinary32(stream, k.second);
      tofromBounded(ToFrom, stream, kind, 2);
    }
  }
  count = tofromCount(ToFrom, stream, SelectedNodes.size());
  if (loading) {
    for (int32_t i = 0; i < count; ++i) {
      int32_t node = 0;
      std::array<int32_t, 3> modes{};
      ToFrom.tofromBinary32(stream, node);
      // The three modes are always written in full, without a count.
      for (int32_t& mode : modes) tofromBounded(ToFrom, stream, mode, 3);
      SelectedNodes.emplace(node, modes);
    }
  } else {
    for (auto& [node, modes] : SelectedNodes) {
      int32_t key = node;
      ToFrom.tofromBinary32(stream, key);
      for (int32_t& mode : modes) tofromBounded(ToFrom, stream, mode, 3);
    }
  }
  tofromByte(ToFrom, stream, AnimateTransition);
  tofromByte(ToFrom, stream, AutoSendData);
}

}  // namespace

THeuristicMiner::THeuristicMiner(const TDashboardItemRef& item, TProcessGraphSettings* settings, IModelReader* reader)
    : TRenderDashboardItem(item, settings, reader),
      FGraphSettings(settings),
      FSliderState(settings ? &settings->SliderState : nullptr) {
  // Gives the first run default settings to compare with. ComputeDiff and the saving of the cache
  // both dereference this optional without a test, so it must hold a value from construction on.
  FLastRun.Settings.emplace();
}

// The base argument ends in an assertion failure before any member is set up, so this constructor
// never yields an object.
THeuristicMiner::THeuristicMiner(TTable*) : TRenderDashboardItem(RefuseTableConstructor()) {}

void THeuristicMiner::InitializeImpl() {
  LU_ASSERT_REPORT(Table() && Table()->ModelReader(), "Table() && Table()->Application()", __LINE__, "");
  // The application's display settings are the starting point and the item's own settings are laid
  // over them. The table and its model reader are needed for this, hence the assertion first.
  SetComputedDisplaySettings(Table()->ModelSettings()->ApplicationDisplaySettings().OverrideWith(DisplaySettings()));
}

// Completes the set with everything that a change drags along. The order matters, because each
// rule sees only what the rules above it have added: diEdgeFreqPercentage first brings in
// diLayout, and diLayout then brings in diJSON. If the JSON rules came first, such a change would
// leave diJSON out and RunAlgorithm would tell the browser that there is no update. Colour alone
// adds just diJSON, so the graph is written again without counting as a new layout.
TDashboardItemDifferencesSet THeuristicMiner::ApplyImplications(TDashboardItemDifferencesSet diff) {
  if (HasAny(diff, {diLayoutEngine, diEdgeWeightThreshold})) diff.Include(diLayout);
  if (diff.Contains(diActivityFreqPercentage)) {
    diff.Include(diRecords);
    diff.Include(diCaseAnimation);
  }
  if (diff.Contains(diRecords)) {
    // New records outdate everything drawn from them, so every other kind is switched on.
    // diOverallGraphConstraints is the exception: it stays in the set only if it was there before.
    for (int32_t kind = 0; kind < TDashboardItemDifferences::Count; ++kind)
      if (kind != diOverallGraphConstraints) diff.Include(static_cast<TDashboardItemDifferencesDef>(kind));
  }
  if (diff.Contains(diEdgeFreqPercentage)) diff.Include(diLayout);
  if (diff.Contains(diComplexitySliderPercentage)) diff.Include(diLayout);
  if (diff.Contains(diEllipseHint)) diff.Include(diAnimation);
  if (HasAny(diff, {diSize, diLayout, diHints, diAnimation, diCaseAnimation, diMetrics, diEllipseHint}))
    diff.Include(diJSON);
  if (HasAny(diff, {diColor, diRenderSelection, diLayout})) diff.Include(diJSON);
  return diff;
}

// Collects differences from four sources: the base class, the state of the browser's graph, the
// filters, and the settings against those of the last run. The implications come last so that they
// cover all four. FLastRun must still hold the previous run here; RunAlgorithm overwrites it only
// after this call.
TDashboardItemDifferencesSet THeuristicMiner::ComputeDiff(TTable* table, bool isActiveItem, ISerializeBase* definition) {
  TDashboardItemDifferencesSet diff = TRenderDashboardItem::ComputeDiff(table, isActiveItem, definition);
  // A graph that the browser no longer holds as valid has to be sent again even if no setting
  // changed, for example after SetNodeDelta.
  if (FClientGraphState != cgsValid) diff.Include(diJSON);
  // The second argument is true only when settings exist and forbid user filters. When the call
  // reports a reset, the records count as changed, which ApplyImplications widens to nearly all
  // kinds.
  if (ResetFilters(isActiveItem, FGraphSettings && !FGraphSettings->AllowUserFilters, TUID())) diff.Include(diRecords);
  if (FGraphSettings) diff = Union(diff, FGraphSettings->GetDifferences(*FLastRun.Settings));
  diff = ApplyImplications(diff);
  Timings().Lap("Miner", "HeuristicMiner", "After Computing Diff", "");
  return diff;
}

// Saving copies the members into a TMinerCacheState and streams that. Loading goes the other way:
// stream first, then check settings and attributes, and only then take over the members. A failed
// check throws TLoadAttrCacheException, which reports a cache miss.
void THeuristicMiner::tofromAttrCache(const TLoadSave& ToFrom, TStream* stream) {
  LU_ASSERT(stream);
  // Checked before anything is read, so that a cache from before this format is refused instead of
  // being misread.
  if (ToFrom.isLoading() && ToFrom.excludesMajor(MajorHeuristicMinerCache)) throw TLoadAttrCacheException("Cache too old");
  TTableItem::tofromAttrCache(ToFrom, stream);
  if (ToFrom.isLoading() && ToFrom.excludesMajor(MajorHeuristicMinerCache))
    throw TLoadAttrCacheException("Cache too old");

  TMinerCacheState state;
  if (ToFrom.isSaving()) {
    state.NodeIdsByName = FNodeIdsByName;
    state.SentNodes = FSentNodes;
    state.SentEdges = FSentEdges;
    state.Upload = {FUploadData, FUploadWidth, FUploadHeight, FUploadBgColor, FUploadTitle, FUploadLegend};
    state.UploadLegendHeight = FUploadLegendHeight;
    state.UploadTitleHeight = FUploadTitleHeight;
    state.ClientGraphState = FClientGraphState.ToInt();
    state.NodeDeltas = FNodeDeltas;
    state.HasSettings = FGraphSettings != nullptr;
    const TTableItem* attributes[] = {FCaseIdAttribute, FActivityAttribute, FTimestampAttribute,
                                      FTimestampStartAttribute};
    // Attributes are stored by UID, since a pointer means nothing in another session. An absent
    // one becomes a default UID, which the loader skips, leaving its pointer null.
    for (std::size_t i = 0; i < 4; ++i) state.Attributes[i] = attributes[i] ? attributes[i]->UID() : TUID();
    state.MineProcessUID = FMineProcessUID;
    state.GraphLayoutUID = FGraphLayoutUID;
    state.FilteredGraphUID = FFilteredGraphUID;
    state.LastSettings.Assign(*FLastRun.Settings);
    state.LastSettings.SliderState = FLastRun.Settings->SliderState;
    state.LastSettings.AllowSelections = FLastRun.Settings->AllowSelections;
    state.SelectedEdges = FLastRun.SelectedEdges;
    state.SelectedNodes = FLastRun.SelectedNodes;
    state.AnimateTransition = FAnimateTransition;
    state.AutoSendData = FAutoSendData;
    state.tofromStream(ToFrom, *stream);
    return;
  }

  state.tofromStream(ToFrom, *stream);
  // A cache written for a miner of other settings, or naming attributes that are gone, belongs to
  // another state of the application: a miss, and the next render starts afresh. It is file input,
  // so it is no broken invariant.
  if (state.HasSettings != (FGraphSettings != nullptr))
    throw TLoadAttrCacheException("Cached render object does not match its settings");
  std::array<TTableItem*, 4> attributes{};
  // All four are looked up before any member is assigned. An attribute that was absent when saving
  // is fine, but one that was present and can't be found now, or a miner without a table to
  // search, refuses the cache.
  for (std::size_t i = 0; i < 4; ++i) {
    if (state.Attributes[i].empty()) continue;
    attributes[i] =
        Table() ? Table()->ModelReader()->MultiDataSet().GetAttributeByUID(state.Attributes[i]) : nullptr;
    if (!attributes[i]) throw TLoadAttrCacheException("Cached render object names a removed attribute");
  }
  // The checks are over, so the members can be replaced. A new check that may throw belongs above
  // this line, or a refused cache would leave a mix of old and cached state.
  FNodeIdsByName = std::move(state.NodeIdsByName);
  FSentNodes = std::move(state.SentNodes);
  FSentEdges = std::move(state.SentEdges);
  FUploadData = state.Upload[0];
  FUploadWidth = state.Upload[1];
  FUploadHeight = state.Upload[2];
  FUploadBgColor = state.Upload[3];
  FUploadTitle = state.Upload[4];
  FUploadLegend = state.Upload[5];
  FUploadLegendHeight = state.UploadLegendHeight;
  FUploadTitleHeight = state.UploadTitleHeight;
  FClientGraphState = static_cast<TPGClientGraphStateDef>(state.ClientGraphState);
  FNodeDeltas = std::move(state.NodeDeltas);
  FCaseIdAttribute = attributes[0];
  FActivityAttribute = attributes[1];
  FTimestampAttribute = attributes[2];
  FTimestampStartAttribute = attributes[3];
  FMineProcessUID = state.MineProcessUID;
  FGraphLayoutUID = state.GraphLayoutUID;
  FFilteredGraphUID = state.FilteredGraphUID;
  // Brings back the settings of the cached run, so the next ComputeDiff measures against what was
  // drawn then and not against defaults.
  FLastRun.Settings.emplace(state.LastSettings);
  FLastRun.SelectedEdges = std::move(state.SelectedEdges);
  FLastRun.SelectedNodes = std::move(state.SelectedNodes);
  FAnimateTransition = state.AnimateTransition;
  FAutoSendData = state.AutoSendData;
}

// Without a core the detail slider is the answer; the edge and activity sliders need the server
// setting to be on.
TPGraphSliderTypes SliderTypeOfCore(const TCore* core) {
  return core != nullptr && core->ServerSettings.UseEdgeActivitySliders ? pgstEdgeActivity : pgstDetail;
}

// Needs graph settings, and copes with a missing session by falling back to the detail slider. The
// type decides in RunAlgorithm whether a slider paths item exists at all.
TPGraphSliderTypes THeuristicMiner::SliderType() const {
  LU_ASSERT_MSG(FGraphSettings, "Expecting to have valid graph settings when getting the slider type.");
  return SliderTypeOfCore(ModelSession() ? ModelSession()->Core() : nullptr);
}

// A second move of the same node replaces the first; the offsets are not added up. The state set
// here makes the next ComputeDiff include diJSON and makes the next run switch the transition off.
// A new layout drops all offsets.
void THeuristicMiner::SetNodeDelta(int32_t node, double dx, double dy) {
  FNodeDeltas[node] = {dx, dy};
  FClientGraphState = cgsInvalidatedNoAnim;
}

// Every condition must hold, and the pointers are tested before they are used. FActivityAttribute
// is set by ResolveEventLogAttributes or by the cache, so the answer is false before either has
// run.
bool THeuristicMiner::AllowsSelections() const {
  return Table() && FActivityAttribute && ModelReader() && ModelSettings()->UserFiltersAllowed() && FGraphSettings &&
         FGraphSettings->AllowSelections;
}

// The session is asked without tracking, so the mere question does not make this item depend on
// which item is active.
bool THeuristicMiner::IsActiveDashboardItem() const {
  if (!ModelReader()) return false;
  return ModelSession()->IsActiveDashboardItem(DashboardItemUID(), NoDependencyTracking);
}

// Finds the item and then decides whether it may count for this table. Its own table and the
// broken-reference placeholder are accepted at once; an item of another table only if that table
// is global and the caller allows it. So an attribute of an ordinary second table gives null, just
// like an empty UID.
TTableItem* THeuristicMiner::FindAttribute(const TUID& uid, bool globalTablesCount) const {
  if (uid.empty() || !Table()) return nullptr;
  TTableItem* item = Table()->ModelReader()->MultiDataSet().GetAttributeByUID(uid);
  if (!item) return nullptr;
  if (item->Table() == Table() || uid == TUID::BrokenReference()) return item;
  if (globalTablesCount && item->Table() && item->Table()->IsGlobal()) return item;
  return nullptr;
}

// Sets the four attribute pointers anew, null for each one not found. The settings passed in must
// be equal to the item's own, so that the pointers never belong to other settings than the ones
// being run.
void THeuristicMiner::ResolveEventLogAttributes(const TProcessGraphSettings* settings, bool registerDependencies) {
  const auto* graphSettings = dynamic_cast<const TProcessGraphSettings*>(ItemSettings());
  LU_ASSERT_REPORT(settings != nullptr && graphSettings != nullptr && *settings == *graphSettings,
                   "settings != nullptr && GraphSettings != nullptr && *settings == *GraphSettings", __LINE__, "");
  const TEventLogSettings& log = settings->EventLogSettings;
  FActivityAttribute = FindAttribute(log.Activity.UID, true);
  FCaseIdAttribute = FindAttribute(log.CaseId.UID, true);
  FTimestampAttribute = FindAttribute(log.Timestamp.UID, true);
  FTimestampStartAttribute = FindAttribute(log.TimestampStart.UID, true);
  if (!registerDependencies) return;
  const TDependencyCallback callback = DependencyCallback[diOverallGraphConstraints];
  // The UIDs are registered and not the attributes found, so a reference that resolves to nothing
  // is still a dependency.
  for (const TUID& uid : {log.CaseId.UID, log.Activity.UID, log.Timestamp.UID, log.TimestampStart.UID}) callback(uid);
}

// Works only once FMineProcessUID is set, by RunAlgorithm or from the cache. The lookup creates
// nothing, and the result is dereferenced without a test, so the item must still exist.
// GraphLayoutOutput has the same conditions for FGraphLayoutUID.
const TTableItemMineProcess::TOutput& THeuristicMiner::MineProcessOutput() const {
  TTableItem* item = Table()->ModelReader()->MultiDataSet().GetAttributeByUIDNoCreate(FMineProcessUID);
  return *lu::assert_cast<TTableItemMineProcess>(item)->TypedInitializedOutput();
}

const TTableItemGraphLayout::TOutput& THeuristicMiner::GraphLayoutOutput() const {
  TTableItem* item = Table()->ModelReader()->MultiDataSet().GetAttributeByUIDNoCreate(FGraphLayoutUID);
  return *lu::assert_cast<TTableItemGraphLayout>(item)->TypedInitializedOutput();
}

// The graph is built in an object of its own and added at the end, so its keys can't mix with the
// native parameters at the top level. The set of differences that RunAlgorithm returns is not
// needed here.
void THeuristicMiner::Render(TJSONObject& json, TDashboardItem* item) {
  // Written before the mining so that the graph's dependencies may follow the parameters.
  WriteNativeParams(json);
  TJSONObject graph;
  RunAlgorithm(graph, item, false);
  json.AddObject("graph", graph);
}

namespace {

void Lap(const char* event) { Timings().Lap("Miner", "HeuristicMiner", event, ""); }

// Uses the same keys as a reply with a graph. hasupdate is true although both arrays are empty,
// since otherwise the browser would keep showing its earlier graph.
void WriteEmptyGraph(TJSONObject& json, int32_t cases, int32_t activeCases, bool doResetView) {
  json.AddArray("edges", TJSONArray());
  json.AddArray("nodes", TJSONArray());
  json.Add("hasupdate", true);
  json.Add("hasselection", false);
  json.Add("DoResetView", doResetView);
  json.Add("casenum", cases);
  json.Add("selectedcasenum", 0);
  json.Add("activecasenum", activeCases);
}

// The error and warning texts a run collects for the browser.
struct TRunMessages {
  // Errors end the run in WriteFailedRun with an empty graph, while warnings go out beside a graph
  // that is still drawn. The flags tell whether each array has entries.
  TJSONArray Errors;
  TJSONArray Warnings;
  bool HasErrors = false;
  bool HasWarnings = false;

  void AddError(const std::string& text) {
    Errors.Add(text);
    HasErrors = true;
  }
};

// The layout's own failures as the browser's error and warning keys.
void CollectLayoutErrors(const TTableItemGraphLayout::TOutput& out, TRunMessages& messages) {
  // RunAlgorithm gets here only if the items reported no fatal errors, so an initialization error
  // in the output would contradict that.
  LU_ASSERT_REPORT(!out.Errors.Contains(gleInitializationError),
                   "!(tableitemGraphLayout->Output().Errors & gleInitializationError)", __LINE__,
                   "Unexpected initialization result " + std::to_string(out.Errors.Bits()));
  if (out.Errors.Contains(gleActivityCap)) messages.AddError("!!ACTIVITY_CAP_HIT");
  // Only a warning: the layout output is still used and the graph is written.
  if (out.Errors.Contains(gleTooManyEdges)) {
    messages.Warnings.Add("!!DOT_FAIL");
    messages.HasWarnings = true;
  }
  if (out.Errors.Contains(gleDotError)) messages.AddError("!!DOT_FAIL_COMPLETE");
  if (out.Errors.Contains(gleWeightTreshold))
    messages.AddError("Could not parse the minimum weight expression. The result needs to be an integer.");
}

// The reply's colour modes, and whether some labels are hidden.
void WriteColourModes(TJSONObject& json, const TTableItemGraphLayout::TOutput& out, bool caseCompareMissing,
                      const TProcessGraphSettings& settings) {
  json.Add("hasColorModeCompare", out.IsCompare);
  json.Add("hasColorModeHighlight", out.IsHighlight);
  json.Add("hasColorModeReference", out.IsCompareRef);
  // The missing-compare flag has meaning only in the two compare modes, so the key is left out
  // otherwise. hasHiddenLabels is likewise written only when true.
  if (out.IsCompare || out.IsCompareRef) {
    json.Add("hasCaseCompare", true);
    json.Add("hasCaseCompareMissing", caseCompareMissing);
  }
  if (settings.ShowEdgeLabels == pgldMostImportant || !settings.WeightThreshold.Text().empty())
    json.Add("hasHiddenLabels", true);
}

}  // namespace

// Answers with the errors, the settings and an empty graph, so the browser's controls still work
// and the user can change what failed. It also records the failed run's settings with no
// selections, so the next difference is measured from this run.
void THeuristicMiner::WriteFailedRun(TJSONObject& json, TDashboardItemDifferencesSet diff,
                                     const TTableItemComplexityFilteredGraph& filtered, TDashboardItem* dashboardItem,
                                     const TJSONArray& errors) {
  json.AddArray("errorStrings", errors);
  TTableItemGraphLayout::TOutput empty;
  empty.ActivitySliderSteps = -1;
  empty.EdgeMetricType = emMaxWT;
  // A filtered graph that failed may have no output: then it has no paths either.
  const TFilteredGraph* failed = filtered.TypedOutput();
  WriteGraphSettings(diff.Bits(), empty, failed ? failed->PathSteps : 0, 100, 100.0, 0xff007f00u, json,
                     dashboardItem);
  WriteEmptyGraph(json, 0, 0, diff.Contains(diLayout));
  FLastRun.Settings.emplace(*FGraphSettings);
  FLastRun.SelectedEdges.clear();
  FLastRun.SelectedNodes.clear();
}

// Gathers the input for the free function of the same name, which writes the JSON. Without an
// application the display settings are defaults and the size attribute's name is left out.
void THeuristicMiner::WriteGraphSettings(int64_t differences, const TTableItemGraphLayout::TOutput& layout,
                                         int32_t edgeSliderSteps, int32_t complexitySliderSteps,
                                         double autoComplexityPercentage, std::optional<uint32_t> background,
                                         TJSONObject& json, TDashboardItem* item) {
  const TModelRoles application = ModelRolesOf(this);
  const TDisplaySettings display =
      application ? application.Settings->ApplicationDisplaySettings() : TDisplaySettings();
  TGraphSettingsJsonInput in =
      GraphSettingsJsonInputOf(*FGraphSettings, layout, display, SliderType(), application.Settings);
  in.Differences = differences;
  in.EdgeSliderSteps = edgeSliderSteps;
  in.ComplexitySliderSteps = complexitySliderSteps;
  in.AutoComplexityPercentage = autoComplexityPercentage;
  // Without a colour of its own the item stands on the browser's white page.
  in.BackgroundColor = background.value_or(0xFFFFFFFFu);
  if (layout.HasValidSizeAttribute && application) {
    // The mining found the size attribute: one gone since then fails the request.
    const TUID& uid = FGraphSettings->EventLogSettings.Size.UID;
    TTableItem* size = application.Reader->MultiDataSet().GetAttributeByUIDNoCreate(uid);
    if (!size || (size->Table() != Table() && uid != TUID::BrokenReference())) throw lu::exception("Object is nullptr");
    // The item that stands for it in this table; one that resolves to none (the broken-reference
    // ghost of another table) names itself, rather than a null item.
    TTableItem* resolved = size->ResolveForTable(TBaseOptions(), Table());
    in.SizeName = (resolved ? resolved : size)->DisplayName();
  }
  // What the label expressions refer to is registered under diJSON, apart from the dependencies of
  // the mining and the layout.
  const TDependencyCallback labelDependencies = DependencyCallback[diJSON];
  in.LegendLabels =
      LegendLabelsJSON(FGraphSettings->GraphColorMode, LegendLabelExpressionsOf(*FGraphSettings),
                       [&](const std::string& text) {
                         TExpressionString expression(FGraphSettings->LabelExpressionProcessA.Settings(), text);
                         return EvaluateToTextOnTemporaryLevel(expression, Table(), TemporaryLevelPlaceOf(item),
                                                               &labelDependencies);
                       })
          .GetJSON();
  ::DudizezAzevoz::WriteGraphSettings(in, json);
}

// Reads the mining output and the attribute pointers from the members, so it must follow the steps
// of RunAlgorithm that set them. The input's callbacks hold pointers to items and are used before
// this method returns.
void THeuristicMiner::WriteAnimationJson(TJSONObject& json, const TTableItemGraphLayout::TOutput& layout,
                                         bool highlightedOnly, bool withCases) {
  const TTableItemMineProcess::TOutput& mined = MineProcessOutput();
  TAnimationAttributes attributes;
  attributes.CaseId = FCaseIdAttribute;
  attributes.Activity = FActivityAttribute;
  attributes.Timestamp = FTimestampAttribute;
  attributes.TimestampStart = FTimestampStartAttribute;
  if (layout.HasValidSizeAttribute) {
    const TUID& uid = FGraphSettings->EventLogSettings.Size.UID;
    TTableItem* size = Table()->ModelReader()->MultiDataSet().GetAttributeByUIDNoCreate(uid);
    // A size attribute that can't be used is just left out of the animation here, while
    // WriteGraphSettings treats the same case as a failure of the request.
    if (size && (size->Table() == Table() || uid == TUID::BrokenReference())) {
      size->EnsureInitialized();
      attributes.Size = size;
    }
  }
  TAnimationJsonInput in = AnimationJsonInputOf(mined, layout, *FGraphSettings, attributes);
  if (!FGraphSettings->CaseColorAttributeName.UID.empty()) {
    TTableItem* caseColor = FindAttribute(FGraphSettings->CaseColorAttributeName.UID, true);
    if (caseColor) {
      // Initialized before the callback below is made, because the callback asks it for the value
      // index of each record.
      caseColor->EnsureInitialized();
      if (TTableItemUniqueValueColors* colors = caseColor->GetUniqueValueColorsItem(DependencyCallback[diRecords])) {
        // Two steps per record: the record gives a value index, the index gives a colour. Records
        // with the same value therefore share their colour.
        in.CaseColour = [caseColor, colors](int32_t record) {
          return colors->ValueColor(caseColor->ValueIndexOfRecord(record));
        };
      }
    }
  }
  if (const TAttribute* hint = EllipseHintAttribute(DependencyCallback[diRecords])) {
    // The format is fetched once and copied into the callback instead of being looked up for every
    // record.
    const TFormatSettings format = hint->DisplaySettings().Format;
    in.EllipseHint = [hint, format](int32_t record) { return hint->ValueStringOfRecord(record, format); };
  }
  // One sample serves both calls below, so the event timestamps belong to the very cases that are
  // written.
  const TAnimationCases cases = SampleAnimationCases(layout, mined.Result, highlightedOnly);
  if (withCases) CreateCasesJson(in, json, cases);
  CreateEventTimestampsJson(in, json, cases);
}

// Works in three stages. The guarded block computes the differences and creates and initializes
// the items; the middle part gathers errors and may end in WriteFailedRun; the rest writes the
// reply. Returns the full set of differences, even where the reply reports none because an
// attribute is missing.
TDashboardItemDifferencesSet THeuristicMiner::RunAlgorithm(TJSONObject& json, TDashboardItem* dashboardItem,
                                                           bool renderPolyLines) {
  auto* graphSettings = dynamic_cast<TProcessGraphSettings*>(ItemSettings());
  LU_ASSERT(graphSettings);
  TRunMessages messages;
  TDashboardItemDifferencesSet diff;
  TTableItemComplexitySliderPaths* sliderPaths = nullptr;
  TTableItemComplexityFilteredGraph* filtered = nullptr;
  TTableItemGraphLayout* layout = nullptr;
  // Comes before the table is taken by reference, so that the rest of the run works on the table
  // the settings name.
  FollowSettingsTable();
  TTable& table = *Table();
  TProfileTiming profile("Setup", "Run miner", ptcDetailMineProcess, DashboardItemUID());
  {
    // The run's state for the next difference computation is recorded however the steps end.
    lu::on_leave record([this] { AfterRender(); });
    try {
      // Emptied first, so a run that fails leaves no nodes of an earlier layout behind.
      FLaidOut = TLaidOutNodes();
      profile.Next("Compute diff");
      ISerializableToFrom<TProcessGraphSettings> definition(FGraphSettings);
      diff = ComputeDiff(&table, IsActiveDashboardItem(), &definition);
      // The offsets were made for the old node positions and mean nothing in a new layout. Other
      // changes, such as colour, keep them.
      if (diff.Contains(diLayout)) FNodeDeltas.clear();
      ResolveEventLogAttributes(FGraphSettings);
      profile.Next("Run Algorithm");
      LU_ASSERT_REPORT(*FGraphSettings == *graphSettings, "*FGraphSettings == graphSettings", __LINE__, "");
      // A miner made for a dashboard render reads the records its own filters leave, made by ComputeDiff.
      const TUID records = BasedOnItemUID.empty() && FilterItem != nullptr ? FilterItem->UID() : BasedOnItemUID;
      TTableItemMineProcess* mine = GetMineProcessItem(table, "TableItemMineProcess", taMineProcess, aaPrivate,
                                                       records, DashboardItemUID(), *FGraphSettings, SliderType());
      FMineProcessUID = mine->UID();
      DependencyCallback(FMineProcessUID);
      // Only the detail slider has a paths item. With the edge and activity sliders the pointer
      // stays null and the filtered graph gets an empty UID instead, so later code has to test the
      // slider type or the pointer.
      if (SliderType() == pgstDetail) {
        sliderPaths = GetComplexitySliderPathsItem(table, "TableItemComplexitySliderPaths", taComplexitySliderPaths,
                                                   aaPrivate, FMineProcessUID, *graphSettings);
        DependencyCallback(sliderPaths->UID());
      }
      filtered = TTableItemComplexityFilteredGraph::GetOrCreate(
          table, "TableItemComplexityFilteredGraph", taComplexityFilteredGraph, aaPrivate, FMineProcessUID,
          sliderPaths ? sliderPaths->UID() : TUID(), *graphSettings, SliderType());
      DependencyCallback(FFilteredGraphUID);
      std::vector<std::pair<TProcessSelectionFilterKind, TUID>> selectionFilters;
      // Selections are turned into filters only when case id, activity and timestamp were all
      // found, and not for a run that renders polylines.
      if (!renderPolyLines && FCaseIdAttribute && FActivityAttribute && FTimestampAttribute)
        selectionFilters = ProcessSelectionFilters();
      layout = GetGraphLayoutItem(table, FMineProcessUID, filtered->UID(), IsActiveDashboardItem(), renderPolyLines,
                                  *graphSettings, selectionFilters);
      DependencyCallback(FGraphLayoutUID);
      bool itemErrors = false;
      for (TTableItem* item : {static_cast<TTableItem*>(filtered), static_cast<TTableItem*>(layout),
                               static_cast<TTableItem*>(sliderPaths)}) {
        if (!item) continue;
        item->EnsureInitialized();
        if (!item->FFatalErrors.empty()) {
          itemErrors = true;
          // Stops at the first item with fatal errors, so the items after it may not be
          // initialized yet.
          break;
        }
      }
      if (!itemErrors) {
        // The UIDs are kept only when the items came out without fatal errors. Until then the
        // members still name the items of an earlier run, if there was one.
        FFilteredGraphUID = filtered->UID();
        FGraphLayoutUID = layout->UID();
        const TTableItemGraphLayout::TOutput& out = *layout->TypedOutput();
        for (const auto& [id, node] : out.ComputedLayout.Nodes()) FLaidOut.Nodes.insert(id);
        FLaidOut.Start = out.StartNodeIndex;
        FLaidOut.End = out.EndNodeIndex;
        CollectLayoutErrors(out, messages);
        // A graph with a selection is shown without a transition. The writing part below can still
        // turn it off, but never on.
        FAnimateTransition = !out.HasSelection();
      }
    } catch (const std::exception& e) {
      // Whatever ends the run, a broken invariant among it, becomes a code for the user and the graph
      // stays empty; the report of a broken invariant is on its way already.
      Log("Info: Algorithm error: " + std::string(e.what()) + ".");
      messages.AddError("!!UNKNOWN_ERROR");
    }
  }
  // Runs after the guarded block because that block may have ended early. The layout may not have
  // been initialized when the filtered graph failed, so both are made ready here before their
  // messages are collected.
  for (TTableItem* item : {static_cast<TTableItem*>(filtered), static_cast<TTableItem*>(layout)}) {
    LU_ASSERT_MSG(item, "running the algorithm should have created this table item");
    item->EnsureInitialized();
    for (const std::string& text : item->FFatalErrors) messages.AddError(text);
  }
  LU_ASSERT_REPORT(filtered, "tableItemComplexityFilteredGraph", __LINE__,
                   "Complexity filtered graph table item not found.");

  // Leaves before FClientGraphState is set to valid, so a graph that had to be sent again still
  // counts as such afterwards.
  if (messages.HasErrors) {
    WriteFailedRun(json, diff, *filtered, dashboardItem, messages.Errors);
    return diff;
  }

  if (messages.HasWarnings) json.AddArray("warningStrings", messages.Warnings);
  LU_ASSERT_REPORT(layout && filtered && (SliderType() == pgstEdgeActivity || sliderPaths),
                   "tableitemGraphLayout && tableItemComplexityFilteredGraph && (SliderType() == pgstEdgeActivity || "
                   "tableItemComplexitySliderPaths)",
                   __LINE__, "Layout and slider table items should have been initialized");
  const TTableItemGraphLayout::TOutput& out = *layout->TypedOutput();
  const TFilteredGraph& filteredOut = *filtered->TypedOutput();
  bool caseCompareMissing = false;
  double sliderValue = 100.0;
  // The missing compare types come from the filtered graph in one mode and from the slider paths
  // in the other. The slider value stays at 100 unless the paths item supplies its own starting
  // percentage.
  if (SliderType() == pgstEdgeActivity) {
    caseCompareMissing = HasMissingCompareType(filteredOut.EdgeCompareTypes, filteredOut.NodeCompareTypes);
  } else {
    const auto& paths = *sliderPaths->TypedOutput();
    caseCompareMissing = HasMissingCompareType(paths.FEdgeCompareTypes, paths.FNodeCompareTypes);
    sliderValue = paths.FInitialSliderPercentage;
  }
  // Has to stand before FLastRun takes over the new selections; afterwards both sides would be
  // equal and no change would ever be seen.
  if (out.EdgeSelections != FLastRun.SelectedEdges || out.NodeSelections != FLastRun.SelectedNodes)
    diff.Include(diRenderSelection);
  FLastRun.Settings.emplace(*FGraphSettings);
  FLastRun.SelectedEdges = out.EdgeSelections;
  FLastRun.SelectedNodes = out.NodeSelections;
  Lap("After running algorithm for Diffs");
  profile.Next("Write data");

  json.AddObject("FormatSettings",
                 ModelReader() ? ModelSettings()->ApplicationDisplaySettings().ToJSON() : TJSONObject());
  json.Add("AllowsSelections", AllowsSelections());
  // The old state must be read before the next line overwrites it. After a node was moved by hand
  // the graph is sent again, but without a transition.
  if (FClientGraphState == cgsInvalidatedNoAnim) FAnimateTransition = false;
  FClientGraphState = cgsValid;
  WriteColourModes(json, out, caseCompareMissing, *FGraphSettings);
  Lap("After Layout");
  int64_t settingsDiff = diff.Bits();
  // An output without cases is answered first, whatever attributes were found. The two counts it
  // passes on let the browser show the totals beside the empty graph.
  if (out.NoCases) {
    WriteEmptyGraph(json, out.CaseCount, out.MetricCaseCount, diff.Contains(diLayout));
  } else if (FCaseIdAttribute && FActivityAttribute && FTimestampAttribute) {
    if (diff.Contains(diLayout)) json.Add("layoutComputed", true);
    if (diff.Contains(diJSON)) {
      profile.Next("Finalize");
      json.Add("hasupdate", true);
      Lap("After Processing selections");
      // The last argument is true only for a new layout without a selection; a new layout with one
      // gives false.
      CreateGraphJson(json, out, filteredOut, diff.Contains(diLayout) && !out.HasSelection());
      Lap("After creating JSON");
      // The animation is sent only on automatic sending and for these four kinds. If only the
      // colour changed, the graph is written again and the animation is not. In compare mode the
      // sample is limited to highlighted cases.
      if (FAutoSendData && HasAny(diff, {diSize, diRenderSelection, diLayout, diAnimation}))
        WriteAnimationJson(json, out, out.IsCompare);
    } else {
      json.Add("hasupdate", false);
    }
  } else {
    // A missing event-log attribute is no error: the browser keeps what it has.
    settingsDiff = 0;
  }
  std::optional<uint32_t> background;
  if (dashboardItem && dashboardItem->usebackground && ModelReader())
    background = ModelSettings()->ResolveColor(dashboardItem->BackgroundColor);
  // Uses settingsDiff and not diff, so a run without its event-log attributes reports 0
  // differences to the browser while the caller still gets the real set.
  WriteGraphSettings(settingsDiff, out, filteredOut.EdgeSteps, filteredOut.PathSteps, sliderValue, background, json,
                     dashboardItem);
  if (!out.NoDataMessage.empty()) {
    std::string message = out.NoDataMessage;
    // This text is a marker that is swapped for the application's own message; without a model
    // reader it goes out as it stands.
    if (message == "<APPLICATION_SETTINGS_NOTILES_MESSAGE_COMPARE_STRING>" && ModelReader())
      message = ModelSettings()->SettingsNoTilesMessage();
    json.AddObject("noDataErr", ApplicationStringToJSON(message));
  }
  return diff;
}

}  // namespace DudizezAzevoz

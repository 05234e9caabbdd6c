// The browser's requests on a process graph: selections of nodes and edges as process filters, a hidden
// activity, the graph as a user filter, the sliders and the metric, dragged nodes, animation data, the
// click actions and the picture uploaded for the PDF export.

#include "processmining/items/UProcessGraphTasks.h"

#include "StringConvert.h"
#include "SysUtils.h"
#include "UAssert.h"
#include "actions/UActionStep.h"
#include "actions/UTableItemAction.h"
#include "controls/UFilterProcess.h"
#include "controls/UTableItemControl.h"
#include "controls/UUserFilterSettings.h"
#include "dashboards/UDashboardItem.h"
#include "dashboards/UDashboardItemProcessGraph.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "datasources/UKivTemporaryLevel.h"
#include "json/UJSONBuilder.h"
#include "lu/exception.h"
#include "model/UDependencyCallback.h"
#include "model/UModelEditor.h"
#include "model/UModelReader.h"
#include "model/UModelSession.h"
#include "processmining/items/UMineProcess.h"
#include "model/UModelRoles.h"
#include "service/UTaskTable.h"
#include "service/UTelemetry.h"
#include "storage/arrays/UValueIndex.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace DudizezAzevoz {

// The three selection slots of a node click: through, start and end, each 0 (unused), 1 or 2 (inverted).
struct THeuristicMiner::TNodeSlots {
  int32_t Through = 0, Start = 0, End = 0;
};

namespace {

std::string Param(const TRequestParameters& params, const std::string& key) { return RequestParameter(params, key); }

// A finite number; NaN and the infinities never reach the settings, where they would become invalid JSON.
double FiniteNumber(const TRequestParameters& params, const std::string& key) {
  const std::string text = Param(params, key);
  const double value = StrToFloat(text);
  if (!std::isfinite(value)) throw lu::exception("Invalid number for \"" + key + "\": " + text);
  return value;
}

// A percentage clamped to 0..100; NaN is refused, since it has no place on the slider.
double Percentage(const TRequestParameters& params) {
  const std::string text = Param(params, "value");
  const double value = StrToFloat(text);
  if (std::isnan(value)) throw lu::exception("Invalid percentage: " + text);
  return std::clamp(value, 0.0, 100.0);
}

bool IsListed(const std::vector<TControlRef>& list, const TUID& uid) {
  return std::any_of(list.begin(), list.end(), [&](const TControlRef& entry) { return entry.UID == uid; });
}

// The selection process filters of the graph's event log, whether listed as selection filters or not.
TProcessSelectionFilters CollectGraphFilters(IModelReader& reader, IModelSession& session, const TEventLogSettings& log) {
  return TProcessSelectionFilters::Collect(reader, session, log.CaseId.UID, log.Activity.UID, log.Timestamp.UID, false,
                                           NoDependencyTracking);
}


TDashboard* DashboardOf(TDashboardItem* item) { return item ? item->GetDashboard() : nullptr; }

TFilterProcess* AsProcessFilter(TTableItemControl* control) {
  auto* filter = dynamic_cast<TFilterProcess*>(control);
  LU_ASSERT_MSG(filter, "invalid cast: wrong type or null");
  return filter;
}

// A new selection-kind process filter of the graph's event log with that type and inversion.
TFilterProcess* CreateSelectionFilter(IModelEditor& application, const TProcessGraphSettings& settings,
                                      TProcessFilterType type, std::optional<bool> inverse, TDashboardItem* item) {
  TUserFilterSettings description = TUserFilterSettings::ForProcessFilter(settings, ufSelection, type, inverse);
  return AsProcessFilter(application.CreateControlFromSettings(description, DashboardOf(item), NoDependencyTracking,
                                                               TUID::CreateUnique()));
}

// The process filter's state with another set of activities, in its list form.
void SetActivities(TFilterProcess& filter, const std::set<std::string>& activities) {
  TProcessFilterState state = filter.CurrentState();
  state.Activities = activities;
  filter.SetSelectedValues(state.ToTexts(), StandardFormatSettings);
}

// The tasks that report usage need the request's collector, as every operation of the collector does.
void RequireStartedTelemetry(const TTelemetry* telemetry) {
  LU_ASSERT_REPORT(telemetry != nullptr, "FActiveTelemetryInformation.has_value()", __LINE__,
                   "Telemetry must have started");
}

}  // namespace

THeuristicMiner* ProcessGraphRenderObject(TDashboardItem& item) {
  auto* graph = dynamic_cast<TDashboardItemProcessGraph*>(&item);
  TModelRoles application = ModelRolesOf(&item);
  if (!graph || !application) return nullptr;
  TTable* table = item.GetTable();
  if (!table) return nullptr;
  TProcessGraphSettings& settings = *graph->Settings;
  THeuristicMiner* miner = nullptr;
  for (TTableItem* candidate : table->GetAttributes()) {
    auto* found = dynamic_cast<THeuristicMiner*>(candidate);
    if (found && found->DashboardItemUID() == item.UID() && found->FGraphSettings == &settings) {
      miner = found;
      break;
    }
  }
  if (!miner) {
    TDashboardItemRef ref;
    ref.UID = item.UID();
    auto made = std::make_unique<THeuristicMiner>(ref, &settings, application.Reader);
    made->SetName("RenderObject");
    miner = static_cast<THeuristicMiner*>(table->AddAttribute(std::move(made), false, false));
  }
  // No records item is set here: each run takes the one its difference computation makes from the
  // filters in force then, where one set now would stand for these filters at every later render.
  return miner;
}

const TTableItemGraphLayout::TOutput* THeuristicMiner::LaidOutGraph() const {
  if (!Table() || FGraphLayoutUID.empty() || FMineProcessUID.empty()) return nullptr;
  TMultiDataSet& dataSet = Table()->ModelReader()->MultiDataSet();
  auto* layout = dynamic_cast<TTableItemGraphLayout*>(dataSet.GetAttributeByUIDNoCreate(FGraphLayoutUID));
  if (!layout || !dynamic_cast<TTableItemMineProcess*>(dataSet.GetAttributeByUIDNoCreate(FMineProcessUID)))
    return nullptr;
  layout->EnsureInitialized();
  if (!layout->FFatalErrors.empty()) return nullptr;
  return layout->TypedOutput();
}

TTelemetryProcessGraph THeuristicMiner::TelemetryCounts() const {
  const TTableItemMineProcess::TOutput* mined = MinedOutput();
  if (!mined) return {};
  const TValueIndexedVector<int32_t>& perActivity = mined->Result.ActivityCounts;
  int64_t events = 0;
  for (int32_t activity = 0; activity < perActivity.positive_size(); ++activity) events += perActivity[activity];
  return TTelemetryProcessGraph{mined->ActivityCount, static_cast<int64_t>(mined->Graph.EdgeMetrics.size()), events};
}

const TTableItemMineProcess::TOutput* THeuristicMiner::MinedOutput() const {
  if (!Table() || FMineProcessUID.empty()) return nullptr;
  auto* mine = dynamic_cast<TTableItemMineProcess*>(
      Table()->ModelReader()->MultiDataSet().GetAttributeByUIDNoCreate(FMineProcessUID));
  if (!mine) return nullptr;
  mine->EnsureInitialized();
  return mine->FFatalErrors.empty() ? mine->TypedOutput() : nullptr;
}

int32_t THeuristicMiner::CheckedNode(const TRequestParameters& params, const std::string& key) const {
  const std::string text = Param(params, key);
  const int32_t node = StrToInt32(text);
  TLaidOutNodes laidOut = FLaidOut;
  // A miner restored from the attribute cache knows its layout only by the layout item.
  if (laidOut.Nodes.empty()) {
    const TTableItemGraphLayout::TOutput* layout = LaidOutGraph();
    if (!layout || !MinedOutput()) throw lu::exception("The process graph has not been laid out yet.");
    for (const auto& [id, drawn] : layout->ComputedLayout.Nodes()) laidOut.Nodes.insert(id);
    laidOut.Start = layout->StartNodeIndex;
    laidOut.End = layout->EndNodeIndex;
  }
  if (!MinedOutput()) throw lu::exception("The process graph has not been laid out yet.");
  const bool startOrEnd = node == laidOut.Start || node == laidOut.End;
  // The node comes from the client: one the layout does not draw is refused before it reaches the
  // layout's lookups, which treat a missing node as a broken invariant.
  if (!laidOut.Nodes.contains(node) && !startOrEnd) throw lu::exception("The process graph has no node " + text + ".");
  return node;
}

int32_t THeuristicMiner::SelectableNode(const TRequestParameters& params, const std::string& key) const {
  const std::string text = Param(params, key);
  const int32_t node = StrToInt32(text);
  // Node ids are the activity's value indexes, so a selection needs no layout; the ids past the values are
  // the start and end nodes, which stand for no activity to filter on. Any other id is refused before it
  // reaches the filters' value lookups.
  const int32_t count = FActivityAttribute->UniqueValueCount();
  if (node == count || node == count + 1)
    throw lu::exception("The start and end nodes of the process graph cannot be selected.");
  if (node < CircularReferenceValueIndex || node >= count)
    throw lu::exception("The process graph has no node " + text + ".");
  return node;
}

std::string THeuristicMiner::RerunReply(TDashboardItem* item) {
  TJSONObject graph;
  RunAlgorithm(graph, item, false);
  TJSONObject reply;
  reply.AddObject("graph", graph);
  TTable* table = item ? item->GetTable() : nullptr;
  const auto text = [&](const TExpressionString& expression) {
    return table ? EvaluateToTextOnTemporaryLevel(expression, table, TemporaryLevelPlaceOf(item), nullptr) : std::string();
  };
  reply.Add("displaysubtitle", item ? text(item->DisplaySubTitle) : std::string());
  reply.Add("infoText", item ? text(item->DashelHelp) : std::string());
  reply.Add("displayname", item ? item->EvaluateDisplayName() : std::string());
  return reply.GetJSON();
}

std::string THeuristicMiner::HandleProcessGraphTask(const TRequestParameters& params, TRequestUpdateSet& updates,
                                                    TDashboardItem* item, TTelemetry* telemetry) {
  LU_ASSERT(FGraphSettings && FSliderState);
  // The rights and the node ids follow the settings as they are now, also before the first render.
  if (Table()) ResolveEventLogAttributes(FGraphSettings, false);
  const std::string task = Param(params, "task");
  using TMember =
      std::string (THeuristicMiner::*)(const TRequestParameters&, TRequestUpdateSet&, TDashboardItem*, TTelemetry*);
  struct TTask {
    const char* Name;
    TMember Member;
    bool Selects;
  };
  static const TTask tasks[] = {
#define PROCESS_GRAPH_TASK(name, member, selects, parameters) {name, &THeuristicMiner::member, selects},
#include "processmining/items/UProcessGraphTasks.def"
  };
  const TTask* found = FindTaskRow(tasks, task);
  if (!found) return {};
  // The clicks that select ask for the right to select first.
  if (found->Selects && !AllowsSelections()) return {};
  return (this->*found->Member)(params, updates, item, telemetry);
}

void THeuristicMiner::AddTelemetryItem(TDashboardItem* item, TTelemetry& telemetry) const {
  if (!item) return;
  const std::string path =
      ModelReader() ? NavInfoOf(*ModelReader()).GetDashboardItemPath(item->UID(), " - ", false) : "";
  telemetry.AddDashboardItem(path, item->UID().ToString());
}

std::string THeuristicMiner::TaskProcessSelection(const TRequestParameters& params, TRequestUpdateSet& updates,
                                                  TDashboardItem* item, TTelemetry*) {
  bool inverted = false;
  const int32_t mode = TryStrToBool(Param(params, "inverted"), inverted) && inverted ? 2 : 1;
  const std::string selectionType = Param(params, "selectiontype");
  TNodeSlots slots;
  (selectionType == "start" ? slots.Start : selectionType == "end" ? slots.End : slots.Through) = mode;
  const std::string element = Param(params, "elemtype");
  if (element == "node") {
    const int32_t node = SelectableNode(params, "nodeid");
    updates.Include(ruAttributeList);
    updates.Include(ruRerender);
    return SelectNode(node, slots, item);
  }
  if (element == "edge") {
    const int32_t to = SelectableNode(params, "tonode");
    const int32_t from = SelectableNode(params, "fromnode");
    updates.Include(ruAttributeList);
    updates.Include(ruRerender);
    return SelectEdge(from, to, mode == 2, item);
  }
  updates.Include(ruAttributeList);
  updates.Include(ruRerender);
  return {};
}

std::string THeuristicMiner::TaskUploadData(const TRequestParameters& params, TRequestUpdateSet&, TDashboardItem*,
                                            TTelemetry*) {
  const double titleHeight = FiniteNumber(params, "titleheight");
  const double legendHeight = FiniteNumber(params, "legendheight");
  FUploadData = Param(params, "data");
  FUploadWidth = Param(params, "width");
  FUploadHeight = Param(params, "height");
  FUploadBgColor = Param(params, "bgcolor");
  FUploadTitle = Param(params, "title");
  FUploadLegend = Param(params, "legend");
  FUploadTitleHeight = titleHeight;
  FUploadLegendHeight = legendHeight;
  return R"({"success":true})";
}

std::string THeuristicMiner::TaskDeselect(const TRequestParameters&, TRequestUpdateSet& updates, TDashboardItem*,
                                          TTelemetry*) {
  ModelEditor()->ClearUserFilters();
  updates.Include(ruRerender);
  return {};
}

std::string THeuristicMiner::TaskShowOnly(const TRequestParameters&, TRequestUpdateSet& updates, TDashboardItem*,
                                          TTelemetry*) {
  // Show only what the controls selected: the other records join the table's hidden records.
  Table()->CopyControlSelections(false, false);
  updates.Include(ruAttributeList);
  updates.Include(ruRerender);
  return {};
}

std::string THeuristicMiner::TaskHideActivity(const TRequestParameters& params, TRequestUpdateSet& updates,
                                              TDashboardItem* item, TTelemetry*) {
  // The id only stays out of the kept list: one that names no activity keeps every activity.
  const int32_t node = StrToInt32(Param(params, "nodeid"));
  if (!MinedOutput()) throw lu::exception("The process graph has not been laid out yet.");
  HideActivity(node, item);
  updates.Include(ruAttributeList);
  updates.Include(ruRerender);
  return {};
}

std::string THeuristicMiner::TaskGetAnimationData(const TRequestParameters& params, TRequestUpdateSet&,
                                                  TDashboardItem* item, TTelemetry* telemetry) {
  return AnimationData(params, item, telemetry);
}

std::string THeuristicMiner::TaskToggleAnimationsStartAtSameTime(const TRequestParameters&, TRequestUpdateSet&,
                                                                 TDashboardItem*, TTelemetry*) {
  return ToggleAnimationsStartAtSameTime();
}

std::string THeuristicMiner::TaskSetEdgeMetric(const TRequestParameters& params, TRequestUpdateSet&,
                                               TDashboardItem* item, TTelemetry* telemetry) {
  const std::string text = Param(params, "value");
  const int32_t value = StrToInt32(text);
  // A number that names no metric is refused: client input would otherwise reach the metric's checks.
  if (value < emMaxWT || value > emExpression) throw lu::exception("Invalid edge metric: " + text);
  RequireStartedTelemetry(telemetry);
  const TEdgeMetric metric = static_cast<TEdgeMetricDef>(value);
  telemetry->ChangeProcessGraphMetric(EnumName(metric));
  AddTelemetryItem(item, *telemetry);
  FSliderState->EdgeMetricType = metric;
  return RerunReply(item);
}

std::string THeuristicMiner::SetFrequencyPercentage(const TRequestParameters& params, TDashboardItem* item, bool edge) {
  LU_ASSERT_MSG(SliderType() == pgstEdgeActivity,
                edge ? "setEdgePercentage should only be called when slider type is set to pgstEdgeActivity"
                     : "setActivityPercentage should only be called when slider type is set to pgstEdgeActivity");
  // The value cut to an integer, as the client sent it. NaN has no place on the slider, and a value
  // beyond the 32-bit range could not be cut to one.
  const std::string text = Param(params, "value");
  const double percentage = StrToFloat(text);
  if (std::isnan(percentage)) throw lu::exception("Invalid percentage: " + text);
  using TLimits = std::numeric_limits<int32_t>;
  const auto value = static_cast<int32_t>(
      std::clamp(percentage, static_cast<double>(TLimits::min()), static_cast<double>(TLimits::max())));
  (edge ? FSliderState->EdgeFreqPercentage : FSliderState->ActivityFreqPercentage) = value;
  return RerunReply(item);
}

std::string THeuristicMiner::TaskSetEdgePercentage(const TRequestParameters& params, TRequestUpdateSet&,
                                                   TDashboardItem* item, TTelemetry*) {
  return SetFrequencyPercentage(params, item, true);
}

std::string THeuristicMiner::TaskSetActivityPercentage(const TRequestParameters& params, TRequestUpdateSet&,
                                                       TDashboardItem* item, TTelemetry*) {
  return SetFrequencyPercentage(params, item, false);
}

std::string THeuristicMiner::TaskSetComplexitySliderPercentage(const TRequestParameters& params, TRequestUpdateSet&,
                                                               TDashboardItem* item, TTelemetry* telemetry) {
  LU_ASSERT_MSG(SliderType() == pgstDetail,
                "setComplexitySliderPercentage should only be called when slider type is set to pgstDetail");
  if (Param(params, "value").empty()) return {};
  const double value = Percentage(params);
  RequireStartedTelemetry(telemetry);
  FSliderState->ComplexitySliderPercentage = value;
  FSliderState->ComplexitySliderAuto = false;
  telemetry->ChangeComplexitySlider(FloatToStrSep(value, 0, 15, ".", ""), false);
  return RerunReply(item);
}

std::string THeuristicMiner::TaskSetComplexitySliderAuto(const TRequestParameters& params, TRequestUpdateSet&,
                                                         TDashboardItem* item, TTelemetry* telemetry) {
  const std::string text = Param(params, "value");
  if (text.empty()) return {};
  const bool value = StrToBool(text);
  RequireStartedTelemetry(telemetry);
  FSliderState->ComplexitySliderAuto = value;
  telemetry->ChangeComplexitySlider(FloatToStrSep(FSliderState->ComplexitySliderPercentage, 0, 15, ".", ""), value);
  return RerunReply(item);
}

std::string THeuristicMiner::TaskSetAnimationDuration(const TRequestParameters& params, TRequestUpdateSet&,
                                                      TDashboardItem*, TTelemetry*) {
  // Finite only: the duration goes into the graph's reply, where NaN or an infinity is no JSON.
  FSliderState->AnimationDuration = FiniteNumber(params, "value");
  return {};
}

std::string THeuristicMiner::TaskDoEllipseAction(const TRequestParameters& params, TRequestUpdateSet& updates,
                                                 TDashboardItem* item, TTelemetry* telemetry) {
  const std::string text = Param(params, "datarecord");
  const int32_t record = StrToInt32(text);
  // The client's number reaches the action's expressions as a record: one outside the table would
  // run into the attributes' record-range assertion.
  if (record < 0 || record >= Table()->DataCount())
    throw lu::exception("The process graph's table has no record " + text + ".");
  RunClickAction(FGraphSettings->OnClickEllipseAction, "a case", record, item, telemetry);
  updates.Include(ruRerender);
  return {};
}

std::string THeuristicMiner::TaskDoNodeAction(const TRequestParameters& params, TRequestUpdateSet& updates,
                                              TDashboardItem* item, TTelemetry* telemetry) {
  const int32_t node = CheckedNode(params, "nodeid");
  // The record that stands for the node's activity; none for the start and end node.
  const TValueIndexedVector<int32_t>& records = MinedOutput()->Result.ActivityToAnyDataRecord;
  const int32_t record = node >= 0 && node < records.positive_size() ? records[node] : -1;
  RunClickAction(FGraphSettings->OnClickNodeAction, "a node", record, item, telemetry);
  updates.Include(ruRerender);
  return {};
}

std::string THeuristicMiner::TaskSetNodeDeltaMap(const TRequestParameters& params, TRequestUpdateSet&,
                                                 TDashboardItem* item, TTelemetry*) {
  if (Param(params, "action") == "reset") {
    FNodeDeltas.clear();
    FClientGraphState = cgsInvalidatedNoAnim;
  } else {
    // The offsets are read by node id only: an id the layout does not draw is never looked up.
    const int32_t node = StrToInt32(Param(params, "nodeindex"));
    const double dx = FiniteNumber(params, "deltax");
    const double dy = FiniteNumber(params, "deltay");
    SetNodeDelta(node, dx, dy);
  }
  return RerunReply(item);
}

std::string THeuristicMiner::TaskAddUserFilter(const TRequestParameters&, TRequestUpdateSet& updates,
                                               TDashboardItem* item, TTelemetry*) {
  AddGraphAsUserFilter(item);
  updates.Include(ruAttributeList);
  updates.Include(ruRerender);
  return {};
}
std::string THeuristicMiner::SelectNode(int32_t node, const TNodeSlots& slots, TDashboardItem* item) {
  const TModelRoles application = ModelRolesOf(this);
  TProcessSelectionFilters filters = CollectGraphFilters(application, application, FGraphSettings->EventLogSettings);
  // The slot decides the filter: its place among the collected ones and the kind a new one gets.
  struct TChoice {
    bool Applies;
    TFilterProcess** Filter;
    TProcessFilterType Type;
    bool Inverse;
  };
  const TChoice choices[] = {
      {slots.Start == 1, &filters.Slot(psfkActivityStartSelector), pftStartsWith, false},
      {slots.Start == 2, &filters.Slot(psfkActivityStartNotSelector), pftStartsWith, true},
      {slots.End == 1, &filters.Slot(psfkActivityEndSelector), pftEndsWith, false},
      {slots.End == 2, &filters.Slot(psfkActivityEndNotSelector), pftEndsWith, true},
      {slots.Through == 1, &filters.Slot(psfkActivityAndSelector), pftGoesThroughAll, false},
      {slots.Through == 2, &filters.Slot(psfkActivityNotSelector), pftGoesThroughAny, true},
  };
  const auto chosen = std::find_if(std::begin(choices), std::end(choices), [](const TChoice& c) { return c.Applies; });
  LU_ASSERT_MSG(chosen != std::end(choices), "C");
  TFilterProcess** wanted = chosen->Filter;
  if (!*wanted) *wanted = CreateSelectionFilter(application, *FGraphSettings, chosen->Type, chosen->Inverse, item);
  TFilterProcess& filter = **wanted;

  TUserFilterSettings counterpart = TUserFilterSettings::ForProcessFilter(
      *FGraphSettings, ufFiltered, filter.CurrentState().FilterType, filter.CurrentState().Not);
  TTableItemControl* copy =
      application.Editor->FindOrCreateControl(counterpart, true, DashboardOf(item), NoDependencyTracking);
  const std::string text = filter.ValueIndexToString(node, NoDependencyTracking);

  if (slots.Start != 0 || slots.End != 0) {
    if (filter.CurrentState().Activity2 == text) {
      filter.SetSelectionToDefault();
      if (copy) copy->SetSelectionToDefault();
    } else {
      filter.SetActivity2(text);
      if (auto* process = dynamic_cast<TFilterProcess*>(copy)) process->SetActivity2(text);
    }
  } else {
    const bool wasSelected = filter.CurrentState().Activities.contains(text);
    for (TFilterProcess* through : {filters.Slot(psfkActivityAndSelector), filters.Slot(psfkActivityOrSelector),
                                    filters.Slot(psfkActivityNotSelector)}) {
      if (!through) continue;
      through->RemoveActivityByValueIndex(node);
      if (!through->HasAnySelectedValue(NoDependencyTracking)) application.Editor->AddUserFilter(*through, 1);
    }
    // Mode 2 neither adds nor removes: the duplicate only tells whether the end user holds an equal filter.
    if (auto* duplicate = dynamic_cast<TFilterProcess*>(application.Editor->DuplicateControl(filter, ufSelection, 2));
        duplicate && duplicate != &filter &&
        IsListed(application.Session->GetSelectionFilters(NoDependencyTracking), duplicate->UID()))
      SetActivities(filter, duplicate->CurrentState().Activities);
    if (!wasSelected) filter.AddActivityByValueIndex(node);
  }
  application.Editor->AddUserFilter(filter, filter.HasAnySelectedValue(NoDependencyTracking) ? 0 : 1);
  FClientGraphState = cgsInvalidatedNoAnim;
  TJSONObject reply;
  reply.Add("selectionfilterid", filter.UID().ToString());
  return reply.GetJSON();
}

std::string THeuristicMiner::SelectEdge(int32_t from, int32_t to, bool inverted, TDashboardItem* item) {
  const TModelRoles application = ModelRolesOf(this);
  const TProcessSelectionFilters filters = CollectGraphFilters(application, application, FGraphSettings->EventLogSettings);
  TFilterProcess* filter = nullptr;
  std::string fromText, toText;
  if (!filters.DirectlyFollowed.empty()) {
    fromText = filters.DirectlyFollowed.front()->ValueIndexToString(from, NoDependencyTracking);
    toText = filters.DirectlyFollowed.front()->ValueIndexToString(to, NoDependencyTracking);
  }
  for (TFilterProcess* edge : filters.DirectlyFollowed) {
    const TProcessFilterState state = edge->CurrentState();
    if (state.Activity1 == fromText && state.Activity2 == toText) {
      filter = edge;
      break;
    }
  }
  const auto unset = [](const std::string& text) { return text.empty() || text == ProcessFilterNoSelection; };
  if (!filter) {
    for (TFilterProcess* edge : filters.DirectlyFollowed) {
      const TProcessFilterState state = edge->CurrentState();
      if (unset(state.Activity1) && unset(state.Activity2)) {
        filter = edge;
        break;
      }
    }
  }
  bool shown = false;
  if (filter) {
    shown = IsListed(application.Session->GetSelectionFilters(NoDependencyTracking), filter->UID()) &&
            filter->CurrentState().Not == inverted;
  } else {
    filter = CreateSelectionFilter(application, *FGraphSettings, pftDirectlyFollowed, std::nullopt, item);
  }
  filter->SetActivity1(filter->ValueIndexToString(from, NoDependencyTracking));
  filter->SetActivity2(filter->ValueIndexToString(to, NoDependencyTracking));
  filter->SetInverse(inverted);
  application.Editor->AddUserFilter(*filter, shown ? 1 : 0);
  FClientGraphState = cgsInvalidatedNoAnim;
  TJSONObject reply;
  reply.Add("selectionfilterid", filter->UID().ToString());
  return reply.GetJSON();
}

void THeuristicMiner::HideActivity(int32_t node, TDashboardItem* item) {
  const TTableItemMineProcess::TOutput& mined = *MinedOutput();
  FActivityAttribute->EnsureInitialized();
  std::vector<std::string> kept;
  for (const int32_t activity : mined.Result.ActivityMap) {
    if (activity == node || activity >= mined.ActivityCount) continue;
    // In the form the control reads back below: a number or date written for display would not parse
    // as its value there, and the filter would keep other activities than these.
    kept.push_back(FActivityAttribute->ValueToString(activity, StandardFormatSettings));
  }
  TUserFilterSettings description(FGraphSettings->EventLogSettings.Activity, ufFiltered);
  TTableItemControl* control =
      ModelEditor()->AddUserFilterControl(description, 0, DashboardOf(item), NoDependencyTracking);
  // No control comes back when the activity attribute cannot carry a user filter; setting values on
  // none would crash.
  if (!control) throw lu::exception("The activity attribute of the process graph cannot be filtered.");
  control->SetSelectedValues(kept, StandardFormatSettings);
}

void THeuristicMiner::AddGraphAsUserFilter(TDashboardItem* item) {
  const TModelRoles application = ModelRolesOf(this);
  const TUserFilterSettings description =
      TUserFilterSettings::ForProcessFilter(*FGraphSettings, ufNormal, std::nullopt, std::nullopt);
  TTableItemControl* found =
      application.Editor->FindOrCreateControl(description, false, DashboardOf(item), NoDependencyTracking);
  if (found && !IsListed(application.Session->UserFilterControls(), found->UID())) {
    application.Editor->AddUserFilter(*found, 0);
    return;
  }
  TTableItemControl* made = application.Editor->CreateControlFromSettings(description, DashboardOf(item),
                                                                          NoDependencyTracking, TUID::CreateUnique());
  if (!made) throw lu::exception("The case attribute of the process graph cannot be filtered.");
  application.Editor->AddUserFilter(*made, 0);
}

std::string THeuristicMiner::AnimationData(const TRequestParameters& params, TDashboardItem* item,
                                           TTelemetry* telemetry) {
  if (!Param(params, "dashboardItemId").empty()) {
    RequireStartedTelemetry(telemetry);
    telemetry->AnimationUsage();
    if (item) {
      const std::string path =
          ModelReader() ? NavInfoOf(*ModelReader()).GetDashboardItemPath(item->UID(), " - ", false) : "";
      telemetry->AddDashboardItem(path, item->UID().ToString());
    }
  }
  FAutoSendData = Param(params, "autosenddata") == "true";
  const TTableItemGraphLayout::TOutput* layout = LaidOutGraph();
  // Before the first run, or with the event log's attributes gone, there are no cases to animate.
  if (!FAutoSendData || !layout || !FCaseIdAttribute || !FActivityAttribute || !FTimestampAttribute)
    return R"({"success":false})";
  TJSONObject reply;
  reply.Add("success", true);
  WriteAnimationJson(reply, *layout, MineProcessOutput().IsHighlight());
  return reply.GetJSON();
}

std::string THeuristicMiner::ToggleAnimationsStartAtSameTime() {
  const TTableItemGraphLayout::TOutput* layout = LaidOutGraph();
  // Before the first run, or with the event log's attributes gone, there is nothing to animate: the
  // timestamps read the layout and the three attributes unchecked, so no success and no toggle.
  if (!layout || !FCaseIdAttribute || !FActivityAttribute || !FTimestampAttribute) return R"({"success":false})";
  FSliderState->AnimationsStartAtSameTime = !FSliderState->AnimationsStartAtSameTime;
  TJSONObject reply;
  WriteAnimationJson(reply, *layout, MineProcessOutput().IsHighlight(), false);
  reply.Add("value", FSliderState->AnimationsStartAtSameTime);
  return reply.GetJSON();
}

std::vector<std::pair<TProcessSelectionFilterKind, TUID>> THeuristicMiner::ProcessSelectionFilters() const {
  if (!ModelReader()) return {};
  const TEventLogSettings& log = FGraphSettings->EventLogSettings;
  return TProcessSelectionFilters::Collect(*ModelReader(), *ModelSession(), log.CaseId.UID, log.Activity.UID,
                                           log.Timestamp.UID, true, DependencyCallback[diRenderSelection])
      .ToPairs();
}

void THeuristicMiner::RunClickAction(const TActionRef& action, const std::string& clicked, int32_t record,
                                     TDashboardItem* item, TTelemetry* telemetry) {
  if (action.UID.empty() || !ModelReader()) return;
  TActionAndScope scope;
  scope.Action = ModelReader()->MultiDataSet().GetActionByUIDFor(
      action.UID, clicked + " in process graph " + (item != nullptr ? item->Name : std::string()));
  if (telemetry != nullptr) {
    // Named by the reference: a join item's action runs as a copy under a temporary UID.
    const std::optional<TTelemetryAttribute> clickedAction =
        scope.Action != nullptr ? std::optional(TTelemetryAttribute{scope.Action->Name(), scope.Action->DisplayName(),
                                                                    action.UID.ToString()})
                                : std::nullopt;
    const std::string path =
        item != nullptr ? NavInfoOf(*ModelReader()).GetDashboardItemPath(item->UID(), " - ", false) : "";
    telemetry->ActionClick(clickedAction, path, item != nullptr ? item->UID().ToString() : std::string());
  }
  scope.Element = item;
  scope.RecordIndex = record;
  ModelEditor()->ExecuteAction(action.UID, scope, nullptr);
}

}  // namespace DudizezAzevoz

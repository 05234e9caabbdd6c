#include "processmining/items/UTableItemOverallGraphConstraints.h"

#include "UAssert.h"
#include "graphlayout/UGraphLayoutStableGraphConstraints.h"
#include "lu/exception.h"
#include "model/UDisplaySettings.h"
#include "model/UModelSettings.h"
#include "processmining/UMineEventLog.h"
#include "storage/UInitializeError.h"
#include "storage/document/UStreamLoadSave.h"
#include "storage/streams/UHashStream.h"
#include "tables/UTable.h"
#include "tables/UTableModelContext.h"

#include <array>
#include <map>
#include <span>
#include <utility>

namespace DudizezAzevoz {

namespace {

int32_t StreamCount(const TLoadSave& ls, TStream& stream, std::size_t size) {
  return ls.tofromBinaryCount(stream, size, "Stream Read Error");
}

// The six references as the miner reads them; mandatory ones missing end the computation.
void CheckMandatory(const TEventLogSettings& refs) {
  const std::array<std::pair<const TTableItemRef*, const char*>, 3> mandatory{
      {{&refs.CaseId, "Case ID"}, {&refs.Activity, "Activity"}, {&refs.Timestamp, "Timestamp"}}};
  for (const auto& [ref, name] : mandatory) {
    if (ref->UID.empty())
      throw InitializeError(std::string("Missing mandatory attribute '") + name +
                            "' for computing overall graph constraints.");
  }
}

}  // namespace

void TTableItemOverallGraphConstraints::TSettings::tofromXML(const TLoadSave& ls, const TBXMLNodePtr& node) {
  ls.tofromAttributeRefNode(node, EventLog.CaseId, "CaseId");
  ls.tofromAttributeRefNode(node, EventLog.Activity, "Activity");
  ls.tofromAttributeRefNode(node, EventLog.Timestamp, "Timestamp");
  ls.tofromAttributeRefNode(node, EventLog.TimestampStart, "TimestampStart");
  ls.tofromAttributeRefNode(node, EventLog.Size, "Size");
  ls.tofromAttributeRefNode(node, EventLog.EventOrder, "EventOrder");
}

void TTableItemOverallGraphConstraints::ClearOutput() {
  TTableItem::ClearOutput();
  FSequences.clear();
  FConstraints = TGraphConstraints();
}

void TTableItemOverallGraphConstraints::tofromResults(const TLoadSave& ls, TStream& stream) {
  const int32_t pairs = StreamCount(ls, stream, FConstraints.FPairMap.size());
  if (ls.isSaving()) {
    for (auto& [key, value] : FConstraints.FPairMap) {
      int32_t from = key.first, to = key.second;
      ls.tofromBinary32(stream, from);
      ls.tofromBinary32(stream, to);
      ls.tofromBinary32(stream, value);
    }
  } else {
    FConstraints.FPairMap.clear();
    for (int32_t i = 0; i < pairs; ++i) {
      int32_t from = 0, to = 0, value = 0;
      ls.tofromBinary32(stream, from);
      ls.tofromBinary32(stream, to);
      ls.tofromBinary32(stream, value);
      FConstraints.FPairMap.emplace(TLayoutEdgeKey{from, to}, value);
    }
  }
  ls.tofromBinaryIntMap(stream, FConstraints.FIntMap, "Stream Read Error");
  const int32_t maps = StreamCount(ls, stream, FConstraints.FIntMapList.size());
  if (ls.isLoading()) FConstraints.FIntMapList.clear();
  for (int32_t m = 0; m < maps; ++m) {
    if (ls.isLoading()) FConstraints.FIntMapList.emplace_back();
    ls.tofromBinaryIntMap(stream, FConstraints.FIntMapList[static_cast<std::size_t>(m)], "Stream Read Error");
  }
  const int32_t sequences = StreamCount(ls, stream, FSequences.size());
  if (ls.isLoading()) FSequences.clear();
  for (int32_t s = 0; s < sequences; ++s) {
    if (ls.isLoading()) FSequences.emplace_back();
    std::vector<int32_t>& sequence = FSequences[static_cast<std::size_t>(s)];
    const int32_t length = StreamCount(ls, stream, sequence.size());
    if (ls.isLoading()) sequence.clear();
    for (int32_t i = 0; i < length; ++i) {
      if (ls.isLoading()) sequence.push_back(0);
      ls.tofromBinary32(stream, sequence[static_cast<std::size_t>(i)]);
    }
  }
}

void TTableItemOverallGraphConstraints::tofromAttrCache(const TLoadSave& ToFrom, TStream* stream) {
  TTableItem::tofromAttrCache(ToFrom, stream);
  tofromResults(ToFrom, *stream);
}

luhash_t TTableItemOverallGraphConstraints::HashOutput(const luhash_t& settingsHash) {
  THashStream stream;
  const TLoadSave ls(lseSaveBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
  std::string typeName = TypeName();
  ls.tofromBinaryString(stream, typeName);
  tofromAttrCache(ls, &stream);
  const std::array<luhash_t, 2> parts{TTableItem::HashOutput(settingsHash), stream.Finalize()};
  return HashBytes(parts.data(), static_cast<int32_t>(sizeof parts));
}

void TTableItemOverallGraphConstraints::InitializeImpl() {
  const TEventLogSettings refs = TypedSettings().EventLog;
  CheckMandatory(refs);
  const TEventLogTable table(*Table(), refs, [this](const TUID& uid) { RegisterDependency(uid); });
  // The whole log: no filter, no records item, so that runs of one activity are collapsed.
  const std::vector<int16_t> unfiltered(static_cast<std::size_t>(table.RecordCount()), 0);
  const TMinedEventLog log = MineEventLog(table.Columns(), {}, unfiltered, nullptr, {});
  TConstraintLogView view;
  view.Variations.reserve(log.Variations.size());
  for (const TVariation& v : log.Variations) {
    const std::span<const int32_t> activities =
        ActivitiesOfVariation(log.VariationActivities, v.VariationActivitiesIndex);
    view.Variations.push_back({{activities.begin(), activities.end()}, static_cast<int32_t>(v.NumberOfCases)});
  }
  TOverallGraphConstraints constraints = ComputeOverallGraphConstraints(view);
  FSequences = std::move(constraints.ConstraintRanks);
  FConstraints = std::move(constraints.Constraints);
  SetComputedDisplaySettings(TableModelSettings(Table()).ApplicationDisplaySettings().OverrideWith(FDisplaySettings));
}

TTableItemOverallGraphConstraints* GetOverallGraphConstraintsItem(TTable& table, const TEventLogSettings& eventLog) {
  auto settings = std::make_unique<TTableItemOverallGraphConstraints::TSettings>();
  settings->EventLog = eventLog;
  // The names do not make an item different: references are compared by UID.
  for (TTableItemRef* ref : {&settings->EventLog.CaseId, &settings->EventLog.Timestamp,
                             &settings->EventLog.TimestampStart, &settings->EventLog.Activity,
                             &settings->EventLog.Size, &settings->EventLog.EventOrder})
    ref->Name.clear();
  return AddCacheableTemporaryItem<TTableItemOverallGraphConstraints>(table, "OverallGraphConstraints",
                                                                      taOverallGraphConstraints, aaPrivate,
                                                                      std::move(settings));
}

}  // namespace DudizezAzevoz

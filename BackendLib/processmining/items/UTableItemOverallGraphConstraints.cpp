/*
 * Works out graph layout constraints from a table's event log without filters, and keeps them as
 * the cacheable result of a table item. GetOverallGraphConstraintsItem makes or finds the item,
 * and EnsureInitializedFrom may then lend it what a mine-process item has already mined. Both ways
 * end in InitializeImpl, which brings the log into a list of activity sequences without repeats in
 * a row, each with its case count, and derives the ranks and constraints from that list.
 * tofromResults streams these results both for the attribute cache and for the output hash.
 */
#include "processmining/items/UTableItemOverallGraphConstraints.h"

#include "UAssert.h"
#include "controls/UControlSelector.h"
#include "graphlayout/UGraphLayoutStableGraphConstraints.h"
#include "lu/exception.h"
#include "model/UDisplaySettings.h"
#include "model/UModelSettings.h"
#include "processmining/UMineEventLog.h"
#include "processmining/items/UTableItemMineProcess.h"
#include "storage/UInitializeError.h"
#include "storage/document/UStreamLoadSave.h"
#include "storage/streams/UHashStream.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "tables/UTableModelContext.h"

#include <algorithm>
#include <array>
#include <map>
#include <span>
#include <utility>

namespace DudizezAzevoz {

namespace {

// Saving passes the current size; loading gets back the count that was read. The callers can thus
// run one loop for both directions.
int32_t StreamCount(const TLoadSave& ls, TStream& stream, std::size_t size) {
  return ls.tofromBinaryCount(stream, size, "Stream Read Error");
}

// The six references as the miner reads them; mandatory ones missing end the computation.
void CheckMandatory(const TEventLogSettings& refs) {
  const std::array<std::pair<const TTableItemRef*, const char*>, 3> mandatory{
      {{&refs.CaseId, "Case ID"}, {&refs.Activity, "Activity"}, {&refs.Timestamp, "Timestamp"}}};
  // The array's order decides which name is reported: with both the case and the timestamp
  // missing, the message names 'Case ID'. The start timestamp, size and event order may stay
  // empty.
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

// The two lent pointers are left alone here, as EnsureInitializedFrom sets and resets them itself.
void TTableItemOverallGraphConstraints::ClearOutput() {
  TTableItem::ClearOutput();
  FSequences.clear();
  FConstraints = TGraphConstraints();
}

// The order is the stored form: pair map, integer map, list of integer maps, sequences, with a
// count ahead of the pairs, the list, the sequences and each sequence's entries. HashOutput writes
// through here too, so a change of this form also changes the hashes.
void TTableItemOverallGraphConstraints::tofromResults(const TLoadSave& ls, TStream& stream) {
  const int32_t pairs = StreamCount(ls, stream, FConstraints.FPairMap.size());
  if (ls.isSaving()) {
    for (auto& [key, value] : FConstraints.FPairMap) {
      // Map keys are const while the stream call works on variables in both directions, hence the
      // copies. The pair (3, 5) with value 2 is written as 3, 5, 2.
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
    // Appended just before it is read, so the index below is valid; when saving, the element
    // exists already.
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

// The hash covers the results themselves, written as for the cache, together with the base hash.
// The results must therefore be in place before this is called.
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
  // The sequences alone are read: no numbers.
  const TEventLogTable table(*Table(), refs, [this](const TUID& uid) { RegisterDependency(uid); }, nullptr, nullptr,
                             false);
  TConstraintLogView view;
  if (FWholeLog) {
    // Nothing is mined here: repeats are collapsed in the lent log instead. The event-log table
    // above is still built, as it carries the callback that registers this item's dependencies.
    view = CollapsedVariations(*FWholeLog);
  } else {
    // The whole log: no filter, no records item, so that runs of one activity are collapsed.
    const std::vector<int16_t> unfiltered(static_cast<std::size_t>(table.RecordCount()), 0);
    const TMinedEventLog log = MineEventLog(table.Columns(), {}, unfiltered, nullptr, {}, FLentWorkspace);
    view.Variations.reserve(log.Variations.size());
    for (const TVariation& v : log.Variations) {
      const std::span<const int32_t> activities =
          ActivitiesOfVariation(log.VariationActivities, v.VariationActivitiesIndex);
      // The activities are a view into the local log, which ends with this block, so they are
      // copied.
      view.Variations.push_back({{activities.begin(), activities.end()}, static_cast<int32_t>(v.NumberOfCases)});
    }
  }
  TOverallGraphConstraints constraints = ComputeOverallGraphConstraints(view);
  FSequences = std::move(constraints.ConstraintRanks);
  FConstraints = std::move(constraints.Constraints);
  LU_ASSERT_REPORT(Table() && Table()->ModelSettings(), "Table() && Table()->Application()", __LINE__, "");
  SetComputedDisplaySettings(TableModelSettings(Table()).ApplicationDisplaySettings().OverrideWith(FDisplaySettings));
}

// Does nothing when the results exist already. Otherwise the other item is initialized first, and
// then one of three cases applies: its whole log is reused, only its buffers are lent, or, for a
// different log, this item mines without help.
void TTableItemOverallGraphConstraints::EnsureInitializedFrom(TTableItemMineProcess& mine) {
  if (Initialized()) return;
  const TTableItemMineProcess::TOutput& mined = *mine.TypedInitializedOutput();
  const TEventLogSettings& own = TypedSettings().EventLog;
  const TEventLogSettings& theirs = mine.TypedSettings().GraphSettings.EventLogSettings;
  // References are compared by UID as they are set, and two empty optional ones count as equal. A
  // selector on one side and its selected attribute on the other count as different logs, which
  // costs a mining of its own but gives no wrong reuse.
  const bool sameLog = mine.Table() == Table() && own.CaseId.UID == theirs.CaseId.UID &&
                       own.Timestamp.UID == theirs.Timestamp.UID &&
                       own.TimestampStart.UID == theirs.TimestampStart.UID && own.Activity.UID == theirs.Activity.UID &&
                       own.Size.UID == theirs.Size.UID && own.EventOrder.UID == theirs.EventOrder.UID;
  // Only for this initialization: the output points into the other item's.
  FWholeLog = sameLog && mined.CoversWholeLog ? &mined.Result : nullptr;
  // At most one of the two pointers is set: buffers are of use only when there is still something
  // to mine.
  FLentWorkspace = sameLog && !FWholeLog ? &mine.Workspace() : nullptr;
  // A destructor does the reset because the initialization can throw, for instance on a missing
  // mandatory attribute. A pointer left behind could outlive the other item's output.
  struct TClear {
    TTableItemOverallGraphConstraints& Item;
    ~TClear() {
      Item.FWholeLog = nullptr;
      Item.FLentWorkspace = nullptr;
    }
  } clear{*this};
  EnsureInitialized();
}

// Variations that differ only in repeats become one. With 1 1 2 in three cases and 1 2 2 in two,
// the result is the single sequence 1 2 with five cases.
TConstraintLogView CollapsedVariations(const TMinedEventLog& wholeLog) {
  // The collapsed sequences one after another, each joined variation's from its Start.
  struct TJoined {
    std::size_t Start = 0;
    std::size_t Length = 0;
    int64_t Cases = 0;
    int32_t FirstCase = 0;
  };
  const std::size_t variationCount = wholeLog.Variations.size();
  // At most the variations' own lengths, and one joined variation each: no growth on the way.
  std::vector<int32_t> sequences;
  sequences.reserve(wholeLog.VariationActivities.size());
  std::vector<TJoined> joined;
  joined.reserve(variationCount);
  // A power of two, so that the mask can stand in for a modulo, and at least twice the variations,
  // so that probing always meets an empty slot. For 100 variations it grows from 64 over 128 to
  // 256.
  std::size_t slotCount = 64;
  while (slotCount < 2 * variationCount) slotCount <<= 1;
  const std::size_t mask = slotCount - 1;
  // Open addressing: the joined variation's index + 1, 0 for an empty slot.
  std::vector<uint32_t> slots(slotCount, 0);
  std::vector<uint64_t> hashes;
  hashes.reserve(variationCount);
  const TCase* const cases = wholeLog.AllVariationCases.data();
  for (const TVariation& v : wholeLog.Variations) {
    const std::size_t start = sequences.size();
    uint64_t hash = 0x9E3779B97F4A7C15ULL;
    for (const int32_t a : ActivitiesOfVariation(wholeLog.VariationActivities, v.VariationActivitiesIndex)) {
      // The size test keeps the comparison inside this variation: without it, a first activity
      // equal to the previous sequence's last would be dropped.
      if (sequences.size() > start && sequences.back() == a) continue;
      sequences.push_back(a);
      hash = (hash ^ static_cast<uint32_t>(a)) * 0x100000001B3ULL;
      hash ^= hash >> 29;
    }
    const std::size_t length = sequences.size() - start;
    // A variation's cases are in case order: the first is its earliest.
    const int32_t firstCase = cases[static_cast<std::size_t>(v.VariationCasesIndex)].CaseId;
    // Linear probing, which ends at an empty slot for a new sequence or at an equal one to join.
    for (std::size_t s = hash & mask;; s = (s + 1) & mask) {
      if (slots[s] == 0) {
        joined.push_back({start, length, v.NumberOfCases, firstCase});
        hashes.push_back(hash);
        slots[s] = static_cast<uint32_t>(joined.size());
        break;
      }
      TJoined& j = joined[slots[s] - 1];
      // Equal hashes alone prove nothing: length and activities are compared too, and a mismatch
      // moves on to the next slot.
      if (hashes[slots[s] - 1] != hash || j.Length != length ||
          !std::equal(sequences.begin() + static_cast<std::ptrdiff_t>(j.Start),
                      sequences.begin() + static_cast<std::ptrdiff_t>(j.Start + length),
                      sequences.begin() + static_cast<std::ptrdiff_t>(start))) {
        continue;
      }
      j.Cases += v.NumberOfCases;
      j.FirstCase = std::min(j.FirstCase, firstCase);
      // The sequence is stored already, so its copy is cut off the end; the Start offsets of the
      // others stay valid.
      sequences.resize(start);
      break;
    }
  }
  // Each case is in one variation: first cases are unique, so the order is total.
  std::sort(joined.begin(), joined.end(), [](const TJoined& x, const TJoined& y) {
    // Most cases first, then the earliest first case: (5 cases, first 7), (5, first 2), (9, first
    // 4) become 9, 5 from case 2, 5 from case 7. Sorting makes the indexes in slots and hashes
    // stale, so neither may be used afterwards.
    return x.Cases != y.Cases ? x.Cases > y.Cases : x.FirstCase < y.FirstCase;
  });
  TConstraintLogView view;
  view.Variations.reserve(joined.size());
  for (const TJoined& j : joined) {
    const auto from = sequences.begin() + static_cast<std::ptrdiff_t>(j.Start);
    view.Variations.push_back({{from, from + static_cast<std::ptrdiff_t>(j.Length)}, static_cast<int32_t>(j.Cases)});
  }
  return view;
}

// Selectors are replaced before the item is looked up, so its settings name the attribute actually
// selected, and another selection leads to other settings.
TTableItemOverallGraphConstraints* GetOverallGraphConstraintsItem(TTable& table, const TEventLogSettings& eventLog) {
  auto settings = std::make_unique<TTableItemOverallGraphConstraints::TSettings>();
  settings->EventLog = eventLog;
  // An attribute selector of the table stands for the one attribute it selects; any other reference
  // stays as it was.
  TMultiDataSet* dataSet = table.MultiDataSet;
  for (TTableItemRef* ref : {&settings->EventLog.CaseId, &settings->EventLog.Timestamp,
                             &settings->EventLog.TimestampStart, &settings->EventLog.Activity,
                             &settings->EventLog.Size, &settings->EventLog.EventOrder}) {
    TTableItem* item = dataSet ? dataSet->GetAttributeByUID(ref->UID) : nullptr;
    if (!item) continue;
    const TTable* owner = item->Table();
    // An item of another table is passed over unless that table is global or the reference is the
    // broken one.
    if (owner != &table && ref->UID != TUID::BrokenReference() && !(owner && owner->IsGlobal())) continue;
    auto* selector = dynamic_cast<TControlSelector*>(item->ResolveForTable(0, nullptr));
    if (!selector) continue;
    const std::vector<TUID> selected = selector->GetSelectedAttributeUIDsFor(*selector);
    // With none or several attributes selected there is no single one to stand in, and the
    // reference keeps naming the selector.
    if (selected.size() == 1) *ref = TTableItemRef{{selected.front(), ""}};
  }
  return AddCacheableTemporaryItem<TTableItemOverallGraphConstraints>(table, "OverallGraphConstraints",
                                                                      taOverallGraphConstraints, aaPrivate,
                                                                      std::move(settings));
}

}  // namespace DudizezAzevoz

/*
 * Works out which cases of an event log pass a process filter and which activities that filter has
 * selected. InitializeImpl resolves the filter's texts to activity value indexes and packs them
 * into a match rule; ComputeSelectedCases then obtains the mined log, and MarkCases tests each
 * variant once and marks its cases. The output therefore holds two kinds of index that must not be
 * mixed: ActivityValueIndexIsSelected goes by activity, ValueIsSelected by case. The byte vectors
 * keep four special entries in front, so that value index v sits at v + 4.
 */
#include "controls/USelectedValueIndexesProcess.h"

#include "UAssert.h"
#include "controls/UEndUserStateProcess.h"
#include "controls/UFilterProcess.h"
#include "controls/UTableItemAvailableValues.h"
#include "controls/UTableItemPropagatedSelectedRecords.h"
#include "log/ULogging.h"
#include "lu/assert_not_null.h"
#include "model/UDependencyCallback.h"
#include "model/UDisplaySettings.h"
#include "model/UModelReader.h"
#include "model/UModelRoles.h"
#include "model/UModelSession.h"
#include "model/UModelSettings.h"
#include "model/USerializableToFrom.h"
#include "processmining/UMineProcessTypes.h"
#include "processmining/UProcessFilterState.h"
#include "processmining/settings/UProcessFilterMining.h"
#include "processmining/settings/UProcessGraphSettings.h"
#include "storage/document/UFormatVersions.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "tables/UTableModelContext.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace DudizezAzevoz {

namespace {

// Attribute caches from this version on always hold the cases.
constexpr int32_t MajorProcessCasesAlwaysStored = 167;

// The four special entries of a value-indexed byte vector.
constexpr size_t SpecialEntries = 4;

// Value indexes -4 to -1 land on entries 0 to 3 and value index 0 on entry 4. The sum is made in
// 64 bits so that it cannot overflow, and an index outside the vector counts as not selected.
bool InSet(const std::vector<uint8_t>& selected, int32_t activity) {
  const int64_t at = int64_t{activity} + 4;
  return at >= 0 && static_cast<uint64_t>(at) < selected.size() && selected[static_cast<size_t>(at)] != 0;
}

// An attribute found in another table than the event log's counts only when that table is global
// or it stands for a broken reference.
TTableItem* EventLogAttribute(TMultiDataSet& dataSet, const TTable& table, const TUID& uid) {
  if (uid.empty()) return nullptr;
  TTableItem* item = dataSet.GetAttributeByUIDNoCreate(uid);
  if (item == nullptr) return nullptr;
  if (item->Table() == &table || uid == TUID::BrokenReference()) return item;
  if (item->Table() != nullptr && item->Table()->IsGlobal()) return item;
  return nullptr;
}

}  // namespace

// Goes by case, not by activity. A vector of just the special entries lets everything pass;
// ComputeSelectedCases answers that way when an event log attribute is missing. With 10 cases the
// vector has 14 entries, and case 3 is read from entry 7.
bool TSelectedValueIndexesProcess::TOutput::IsSelected(TValueIndex valueIndex) const {
  LU_ASSERT_REPORT(ValueIsSelected.size() >= SpecialEntries, "inherited::size() >= offset", __LINE__, "");
  if (ValueIsSelected.size() == SpecialEntries) return true;
  const int64_t at = int64_t{valueIndex} + 4;
  return at >= 0 && static_cast<uint64_t>(at) < ValueIsSelected.size() && ValueIsSelected[static_cast<size_t>(at)] != 0;
}

// Loading and saving share the order of the calls, which is the stored layout; a field added or
// moved here makes existing streams unreadable unless the version is checked, as is done for the
// presence byte.
void TSelectedValueIndexesProcess::TOutput::tofromStream(const TLoadSave& ToFrom, TStream& stream) {
  ToFrom.tofromBinary32(stream, ActivityValueIndex1);
  ToFrom.tofromBinary32(stream, ActivityValueIndex2);
  // On saving the count comes from the vector, on loading from the stream, which is why the
  // loading loop relies on count and not on the vector's size.
  const int32_t count = ToFrom.tofromBinaryCount(stream, SelectedActivityValueIndexes.size(), "Stream Read Error");
  if (ToFrom.isSaving()) {
    for (int32_t& v : SelectedActivityValueIndexes) ToFrom.tofromBinary32(stream, v);
  } else {
    SelectedActivityValueIndexes.clear();
    for (int32_t i = 0; i < count; ++i) {
      int32_t v = 0;
      ToFrom.tofromBinary32(stream, v);
      SelectedActivityValueIndexes.push_back(v);
    }
  }
  ActivityValueIndexIsSelected.tofromStream(ToFrom, stream);
  if (ToFrom.isLoading() && ToFrom.excludesMajor(MajorProcessCasesAlwaysStored)) {
    uint8_t present = 0;
    ToFrom.tofromBinary8(stream, present);
    // Without the cases every later IsSelected would fail: recompute instead.
    if (present == 0) throw TLoadAttrCacheException("Process filter cache without selected cases");
  }
  const int32_t entries = ToFrom.tofromBinaryCount(stream, ValueIsSelected.size(), "Stream Read Error");
  if (ToFrom.isSaving()) {
    if (entries > 0) stream.WriteBuffer(ValueIsSelected.data(), ValueIsSelected.size());
    return;
  }
  ValueIsSelected.clear();
  // Read in blocks, so that a damaged count fails at the end of the stream rather than allocating.
  constexpr int32_t Block = 1 << 16;
  // A count of 150000 is read as 65536, 65536 and 18928 bytes; the vector grows by one block at a
  // time, just before that block is read.
  for (int32_t done = 0; done < entries;) {
    const int32_t n = std::min(Block, entries - done);
    const size_t old = ValueIsSelected.size();
    ValueIsSelected.resize(old + static_cast<size_t>(n));
    stream.ReadBuffer(ValueIsSelected.data() + old, static_cast<uint64_t>(n));
    done += n;
  }
}

TSelectedValueIndexesProcess::TSelectedValueIndexesProcess(TTable* table) : TWithOutput(table) {}

// Goes by activity, not by case. An index past the last activity is a broken precondition and is
// asserted, while one below the special entries just answers false: InitializeImpl makes room for
// four of them, so -4 is looked up and -5 is not.
bool TSelectedValueIndexesProcess::IsValueIndexSelected(TValueIndex valueIndex) {
  const TLUBitArray& bits = TypedInitializedOutput()->ActivityValueIndexIsSelected;
  LU_ASSERT_REPORT(valueIndex < bits.PositiveSize(), "V.Index < Output().ActivityValueIndexIsSelected.PositiveSize()",
                   __LINE__, "");
  if (valueIndex < -bits.NegativeSize()) return false;
  return bits[valueIndex];
}

// The filter is told only after this item has dropped its own state. With no cached based-on item,
// or one of another kind, the cast gives null and there is nothing to tell.
void TSelectedValueIndexesProcess::DeInitialize(std::string_view reason) {
  TWithOutput::DeInitialize(reason);
  if (auto* filter = dynamic_cast<TFilterProcess*>(CachedBasedOnTableItem()); filter != nullptr)
    filter->NoteSelectionChanged();
}

// Duplicates and indexes outside the vector are skipped, so SelectedCount equals the number of
// marked entries, which ContainsAllActivities relies on. With 5 activities and the selection 2, 2,
// 9 the vector has 9 entries: the first 2 marks entry 6, the second finds it marked, 9 would need
// entry 13, and SelectedCount ends at 1.
TSelectedValueIndexesProcess::TMatchRule TSelectedValueIndexesProcess::MakeMatchRule(
    bool inverse, TProcessFilterType type, int32_t activity1, int32_t activity2, const std::vector<int32_t>& selected,
    int32_t activityCount) {
  TMatchRule rule;
  rule.Inverse = inverse;
  rule.FilterType = type;
  rule.Activity1 = activity1;
  rule.Activity2 = activity2;
  rule.ActivityCount = activityCount;
  rule.Selected.assign(static_cast<size_t>(std::max(activityCount, 0)) + SpecialEntries, 0);
  for (const int32_t a : selected) {
    const int64_t at = int64_t{a} + 4;
    if (at < 0 || static_cast<uint64_t>(at) >= rule.Selected.size() || rule.Selected[static_cast<size_t>(at)] != 0)
      continue;
    rule.Selected[static_cast<size_t>(at)] = 1;
    ++rule.SelectedCount;
  }
  return rule;
}

// Counts distinct selected activities, so repeats within a sequence do not add up: for the
// selection 1 and 2, the sequence 1, 1, 3 finds one of two and fails, while 1, 3, 2 finds both.
bool TSelectedValueIndexesProcess::ContainsAllActivities(const TMatchRule& rule, std::span<const int32_t> sequence) {
  std::vector<uint8_t> seen(rule.Selected.size(), 0);
  int32_t found = 0;
  for (const int32_t a : sequence) {
    if (!InSet(rule.Selected, a)) continue;
    // InSet has already shown that the index lies within rule.Selected, and seen has the same
    // size.
    uint8_t& mark = seen[static_cast<size_t>(a + 4)];
    if (mark == 0) ++found;
    mark = 1;
  }
  return found == rule.SelectedCount;
}

// The early returns of true are for rules with nothing to test: no selected activity, an activity
// of -1, or a type not handled here. They bypass Inverse on purpose of the result: such a rule
// lets every variant through, negated or not.
bool TSelectedValueIndexesProcess::VariantPasses(const TMatchRule& rule, std::span<const int32_t> sequence) {
  const int32_t a1 = rule.Activity1;
  const int32_t a2 = rule.Activity2;
  bool match = false;
  switch (rule.FilterType.ToInt()) {
    case pftGoesThroughAny:
      if (rule.SelectedCount == 0) return true;
      match = std::any_of(sequence.begin(), sequence.end(), [&](int32_t a) { return InSet(rule.Selected, a); });
      break;
    case pftGoesThroughAll:
      if (rule.SelectedCount == 0) return true;
      match = ContainsAllActivities(rule, sequence);
      break;
    // The start marker is ActivityCount and the end marker ActivityCount + 1. With 5 activities
    // the sequence 2, 3 offers the pairs 5-2, 2-3 and 3-6.
    case pftDirectlyFollowed: {
      if (a1 == -1 || a2 == -1) return true;
      // Framed by a start and an end marker, so that an edge from the start or to the end matches too.
      int32_t previous = rule.ActivityCount;
      for (const int32_t a : sequence) {
        if (previous == a1 && a == a2) {
          match = true;
          break;
        }
        previous = a;
      }
      // The pair of the last activity and the end marker has no element of its own in the loop.
      // For an empty sequence previous is still the start marker, so only the pair start to end
      // matches.
      if (!match) match = previous == a1 && rule.ActivityCount + 1 == a2;
      break;
    }
    // The second activity counts once the first has been seen, whatever lies between: 1, 4, 2
    // matches 1 to 2 here but not as directly followed.
    case pftIndirectlyFollowed: {
      if (a1 == -1 || a2 == -1) return true;
      bool seen = false;
      for (const int32_t a : sequence) {
        if (a == a1) {
          seen = true;
        } else if (a == a2 && seen) {
          match = true;
          break;
        }
      }
      break;
    }
    // This type and the next read Activity2 alone; Activity1 has no effect on them.
    case pftStartsWith:
      if (a2 == -1) return true;
      match = !sequence.empty() && sequence.front() == a2;
      break;
    case pftEndsWith:
      if (a2 == -1) return true;
      match = !sequence.empty() && sequence.back() == a2;
      break;
    default:
      return true;
  }
  return match != rule.Inverse;
}

// All cases of a variant share one sequence, so one test decides for all of them. Inverse is
// applied per variant, so a case that belongs to no mined variant stays unmarked even under a
// negated rule.
std::vector<uint8_t> TSelectedValueIndexesProcess::MarkCases(const TMatchRule& rule, const TMinedEventLog& log,
                                                             int32_t caseCount) {
  std::vector<uint8_t> cases = CreateValueIndexFlagVector(caseCount, 0);
  for (const TVariation& v : log.Variations) {
    if (v.NumberOfCases <= 0) continue;
    if (!VariantPasses(rule, ActivitiesOfVariation(log.VariationActivities, v.VariationActivitiesIndex))) continue;
    for (const TCase& c : CasesOfVariation(log.AllVariationCases, v)) {
      const int64_t at = int64_t{c.CaseId} + 4;
      if (at >= 0 && static_cast<uint64_t>(at) < cases.size()) cases[static_cast<size_t>(at)] = 1;
    }
  }
  return cases;
}

std::vector<uint8_t> TSelectedValueIndexesProcess::ComputeSelectedCases(const TProcessGraphSettings& settings,
                                                                         const TMatchRule& rule,
                                                                         TPGraphSliderTypes sliderType) {
  const TDependencyCallback deps = RegisterDependencyCallback();
  IModelReader& reader = *lu::assert_not_null(Table()->ModelReader());
  IModelSession& session = *lu::assert_not_null(Table()->ModelSession());
  TMultiDataSet& dataSet = reader.MultiDataSet();
  // Without a table in the settings, or with one that is not found, the global table stands in.
  TTable* table = settings.TableName.UID.empty() ? nullptr : dataSet.Tables.Find(settings.TableName.UID);
  if (table == nullptr) table = dataSet.GetGlobalTable();
  const TEventLogSettings& log = settings.EventLogSettings;
  TTableItem* activity = EventLogAttribute(dataSet, *table, log.Activity.UID);
  TTableItem* caseId = EventLogAttribute(dataSet, *table, log.CaseId.UID);
  TTableItem* timestamp = EventLogAttribute(dataSet, *table, log.Timestamp.UID);

  session.GetSelectionFilters(deps);
  const std::vector<TTableItem*> controls =
      settings.GetActiveFilters(reader, session, fsfNotFilteredBySelectionFilters, false, deps);
  TTableItemPropagatedSelectedRecords* records = TTableItemPropagatedSelectedRecords::Create(
      *table, fsfNotFilteredBySelectionFilters, controls, &table->FHiddenRecords, settings, deps);
  deps(records->UID());
  // Zero cases give a vector of special entries only, which IsSelected takes as everything
  // passing. The return stands after the filters and records have been passed deps, so that those
  // dependencies are registered on this way too.
  if (activity == nullptr || caseId == nullptr || timestamp == nullptr) return CreateValueIndexFlagVector(0, 0);

  // The graph's mining of the log, or one of its own where the graph leaves the log out.
  TMinedEventLog own;
  // The mined log may be a reference to own, which is why own is declared outside the call and
  // must live until MarkCases is done.
  const TMinedEventLog& mined =
      ProcessFilterMining().MinedLogForFilter(*table, settings, sliderType, *records, deps, own);
  caseId->EnsureInitialized();
  // Case ids are value indexes of the case attribute, so its value count sizes the result.
  return MarkCases(rule, mined, caseId->UniqueValueCount());
}

void TSelectedValueIndexesProcess::InitializeImpl() {
  RecreateOutput();
  const TDependencyCallback deps = RegisterDependencyCallback();
  auto* filter = dynamic_cast<TFilterProcess*>(Control(deps));
  if (filter == nullptr) throw std::runtime_error("Object is nullptr");
  TOutput& output = *TypedEditableOutput();
  const int32_t count = filter->GetAvailableValuesItem(deps)->TypedInitializedOutput()->Count;
  // The bits must be sized and cleared before the loop below sets them; a negative count is
  // treated as no activities.
  output.ActivityValueIndexIsSelected.SetSize(std::max(count, 0), 4);
  output.ActivityValueIndexIsSelected.Fill(false);
  const TProcessFilterState state = filter->EndUserState(deps)->TypedInitializedOutput()->State;
  output.ActivityValueIndex1 = filter->FindValueIndex(state.Activity1, deps);
  output.ActivityValueIndex2 = filter->FindValueIndex(state.Activity2, deps);
  output.SelectedActivityValueIndexes.clear();
  std::string missing;
  for (const std::string& text : state.Activities) {
    const TValueIndex v = filter->FindValueIndex(text, deps);
    // Texts without a value are left out of the selection and gathered for one warning. Should
    // none be found, SelectedCount is 0 and the goes-through types let every case with a mined
    // variant pass.
    if (v == ControlUnknownValueIndex) {
      if (!missing.empty()) missing += ";";
      missing += text;
      continue;
    }
    output.SelectedActivityValueIndexes.push_back(v);
    // An index outside the bits stays in the list but gets no bit.
    if (v >= -output.ActivityValueIndexIsSelected.NegativeSize() && v < output.ActivityValueIndexIsSelected.PositiveSize())
      output.ActivityValueIndexIsSelected.SetBit(v, true);
  }
  if (!missing.empty()) Log("Warning: Some values not found in filter " + filter->Name() + ": [" + missing + "].");

  TProcessGraphSettings settings = filter->GraphSettingsForFilter();
  // Every attribute that the copied settings refer to, in their expressions too, is a dependency.
  if (IModelReader* reader = Table()->ModelReader()) {
    ISerializableToFrom<TProcessGraphSettings> serialized(&settings);
    reader->ScanObjectUses(serialized, [&deps](const TUID& uid, std::string&, TListUsedType kind, const std::string&,
                                               TLoadSaveContext*) {
      if (kind == ltAttribute && !uid.empty()) deps(uid);
    });
  }
  TTableItem* activity = filter->GetFilterAttribute(deps);
  const int32_t activityCount = activity != nullptr ? activity->UniqueValueCount() : 0;
  const TMatchRule rule = MakeMatchRule(state.Not, state.FilterType, output.ActivityValueIndex1,
                                        output.ActivityValueIndex2, output.SelectedActivityValueIndexes, activityCount);
  // Runs last, as the rule needs the resolved indexes and the settings' attributes should already
  // be registered as dependencies.
  output.ValueIsSelected = ComputeSelectedCases(settings, rule, filter->FSliderType);
  LU_ASSERT(output.ValueIsSelected.size() >= SpecialEntries);
  SetComputedDisplaySettings(TableModelSettings(Table()).ApplicationDisplaySettings().OverrideWith(FDisplaySettings));
}

}  // namespace DudizezAzevoz

// The dashboard state a user's every change records, over an application of 10 tables of 10 million
// records, each with a list box, a combo box and a range filter on one dashboard and with selected and
// filtered records:
//   CaptureAndPush  a back/forward state captured and pushed into the history, two states alternating
//                   so that every push stores one (the data cache's outputs of the rounds before are
//                   taken away before each change; the history is full before the first timed round,
//                   so every push also drops the oldest); case "listbox": a list box changes, case
//                   "records": a few records in the middle of the last table's selection change, so
//                   the history's comparison reads the record bits up to them (every table's selected
//                   records before the filtered ones). Beside it, in the same rounds and alternating
//                   which goes first, a bare loop copies the same record bits into fresh buffers
//                   (an empty set as none), keeps 31 copies and compares as the history must: every
//                   filter's values with the previous state's, and only when they are all equal the
//                   record bits, the selected records' before the filtered ones, up to the first
//                   difference (the floor: no more than the push must do). Every pushed state is
//                   checked: stored, current, its record bits equal the bare copy's, every filter's
//                   values; and whether the records changed. A failed check, or a push faster than the
//                   bare loop, ends the program non-zero. Counters: the medians capture_push_ms and bare_ms,
//                   ratio = capture_push_ms / bare_ms, history_mb (what the 31 states' bit arrays hold).
//   RestoreFavorite a stored favourite of the 30 filters restored, two favourites alternating (the data
//                   cache's outputs of the rounds before taken away first, so that each computes); after
//                   every restore the state is captured again and compared with the favourite, field by
//                   field, and the restore must report no error. Counter: the median restore_ms.
//   ShowOnly        show only through the filter controls with 10 selection filters (list boxes on
//                   10 attributes of one table, each selecting 8 of its 10 values) turned into filtered
//                   user filters (TTable::CopyControlSelections), then the records the chart's
//                   propagated selection lets through those user filters; beside it, in the same
//                   rounds and alternating which goes first, the same selection applied as user
//                   filters directly (AddUserFilterControl and SetSelectedValues) on an equal table,
//                   then the same propagated selection. Two selections alternate, and the data cache's
//                   outputs of the rounds before are taken away first, so that every round computes.
//                   Every round checks that both sides let the same records through.
//                   Counters: the medians show_only_ms and user_filters_ms, ratio (target at most 1.2).
// The attributes hold values on their first 100,000 records only (the others are empty): capture and
// restore work on the controls' selections and on the record sets, never on the records' values.
//
//   dashboard_state_bench [--records N] [Google Benchmark flags]

#include "BackendLib/tables/BenchTable.h"
#include "BenchComputedRounds.h"
#include "BenchPlainAttribute.h"
#include "application/document/UApplication.h"
#include "attributes/UAttributePlain.h"
#include "controls/UFilterComboBox.h"
#include "controls/UFilterListBox.h"
#include "controls/UFilterRange.h"
#include "controls/UTableItemPropagatedSelectedRecords.h"
#include "controls/UUserFilterSettings.h"
#include "controls/USnapshotFilter.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemProcessGraph.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "model/UDashboardItemSettings.h"
#include "model/UDependencyCallback.h"
#include "storage/document/UFormatVersions.h"
#include "storage/document/UStreamLoadSave.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "uid/UUID.h"
#include "views/ULUSnapShot.h"
#include "views/USnapshotHistory.h"
#include "views/UView.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using Clock = std::chrono::steady_clock;

constexpr int32_t TableCount = 10;
constexpr int32_t ValuedRecords = 100'000;
constexpr int32_t Regions = 10;
constexpr int32_t Products = 50;
// Records of the last table's selection that the "records" case selects and deselects.
constexpr int32_t ToggledRecords = 1'000;
constexpr int Rounds = 21;

int32_t RecordsPerTable = 10'000'000;

// Set by a failed check or a floor that was beaten; the program then ends non-zero after the other cases.
bool Failed = false;

void Fail(const std::string& message) {
  Failed = true;
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
}
void Fail(benchmark::State& state, const std::string& message) {
  Fail(message);
  state.SkipWithError(message.c_str());
}

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

uint32_t Spread(int64_t record, uint32_t salt) {
  return static_cast<uint32_t>((static_cast<uint64_t>(record) * 2654435761u + salt * 40503u) >> 7);
}

std::vector<std::string> Cycle(const std::string& prefix, int32_t values, uint32_t salt) {
  std::vector<std::string> texts(static_cast<size_t>(std::min(ValuedRecords, RecordsPerTable)));
  for (size_t r = 0; r < texts.size(); ++r)
    texts[r] = prefix + std::to_string(Spread(static_cast<int64_t>(r), salt) % static_cast<uint32_t>(values));
  return texts;
}

struct TTableControls {
  TTable* Table = nullptr;
  TFilterListBox* Regions = nullptr;
  TFilterComboBox* Products = nullptr;
  TFilterRange* Amounts = nullptr;
};

// One of the two selections the rounds alternate between: every control of every table.
void Select(const TTableControls& t, int32_t index, int32_t which) {
  const int32_t shift = which == 0 ? 0 : 5;
  t.Regions->SetSelectedValues({"Region" + std::to_string((index + shift) % Regions),
                                "Region" + std::to_string((index + shift + 3) % Regions)},
                               StandardFormatSettings);
  t.Products->SetSelectedValues({"Product" + std::to_string((index + shift * 4) % Products)}, StandardFormatSettings);
  t.Amounts->SetSelectedValues(which == 0 ? std::vector<std::string>{"100", "500"}
                                          : std::vector<std::string>{"200", "800"},
                               StandardFormatSettings);
}

template <class Kind>
Kind* AddControl(TTable& table, const std::string& name, const TTableItem& attribute) {
  auto owned = std::make_unique<Kind>(nullptr);
  owned->SetUID(TUID::CreateUnique());
  owned->SetName(name);
  owned->SetDisplayName(name);
  owned->FAttributeName = TTableItemRef{{attribute.UID(), attribute.Name()}};
  auto* control = static_cast<Kind*>(table.AddAttribute(std::move(owned), false, false));
  table.MultiDataSet->AddToAttributeUIDCache(control);
  return control;
}

struct TWorld {
  TApplication App{nullptr};
  bench::TComputedRounds Computed{App};
  std::vector<TTableControls> Tables;
  TDashboard* Board = nullptr;

  TWorld() {
    SetUUIDSeed(FixedUUIDSeed());
    App.Opened = true;
    TMultiDataSet& dataSet = App.MultiDataSet();
    TNavInfo& navigation = App.NavInfo();
    Board = navigation.AddDashboard("Board", "", TUID::TreeRootId(), TUID());
    navigation.FDashboards.SetActiveDashboard(Board);
    for (int32_t t = 0; t < TableCount; ++t) {
      TTableControls& entry = Tables.emplace_back();
      const std::string suffix = std::to_string(t);
      entry.Table = dataSet.AddTableWithoutNode(
          std::make_unique<bench::TBenchTable>("Events" + suffix, RecordsPerTable), true);
      entry.Table->Initialize();
      const auto plain = [&](const std::string& name, TAttributeDataType type, std::vector<std::string> values) {
        TTableItem* item = entry.Table->AddAttribute(
            std::make_unique<TAttributePlain>(nullptr, name, type, std::move(values)), false, false);
        dataSet.AddToAttributeUIDCache(item);
        item->Initialize();
        return item;
      };
      TTableItem* region = plain("Region", adtString, Cycle("Region", Regions, 1));
      TTableItem* product = plain("Product", adtString, Cycle("Product", Products, 2));
      TTableItem* amount = plain("Amount", adtInteger, Cycle("", 1000, 3));
      entry.Regions = AddControl<TFilterListBox>(*entry.Table, "Regions" + suffix, *region);
      entry.Products = AddControl<TFilterComboBox>(*entry.Table, "Products" + suffix, *product);
      entry.Amounts = AddControl<TFilterRange>(*entry.Table, "Amounts" + suffix, *amount);
      Board->FiltersRight.FiltersList.push_back({{entry.Regions->UID(), entry.Regions->Name()}});
      Board->FiltersRight.FiltersList.push_back({{entry.Products->UID(), entry.Products->Name()}});
      Board->FiltersTop.FiltersList.push_back({{entry.Amounts->UID(), entry.Amounts->Name()}});

      // A quarter of the records selected, a tenth filtered, spread over the table.
      entry.Table->FSelectedRecords.ResetToTable();
      entry.Table->FHiddenRecords.ResetToTable();
      for (int32_t r = 0; r < RecordsPerTable; ++r) {
        const uint32_t spread = Spread(r, 7);
        if (spread % 4 == 0) entry.Table->FSelectedRecords.Select(r);
        if (spread % 10 == 1) entry.Table->FHiddenRecords.Select(r);
      }
    }
    for (int32_t i = 0; i < 4; ++i) {
      auto item = std::make_unique<TDashboardItemView>(Board, "Chart" + std::to_string(i), dtCenterPane);
      item->FView->Settings.TableName.UID = Tables[static_cast<size_t>(i)].Table->UID();
      Board->AddDashboardItem(std::move(item), TUID::TreeRootId());
    }
    Board->AddDashboardItem(
        std::make_unique<TDashboardItemProcessGraph>(Board, "Flow", dtCenterPane, Tables[0].Table->UID()),
        TUID::TreeRootId());
    for (int32_t t = 0; t < TableCount; ++t) Select(Tables[static_cast<size_t>(t)], t, 0);
  }

  // The selected and the filtered records of every table of the application (the global table's too,
  // which holds no records), in the order a state holds them.
  std::vector<const TRecordSelection*> RecordSets() {
    std::vector<const TRecordSelection*> sets;
    for (const TTable* table : App.MultiDataSet().GetTables()) {
      sets.push_back(&table->FSelectedRecords);
      sets.push_back(&table->FHiddenRecords);
    }
    return sets;
  }
};

TWorld& World() {
  static TWorld world;
  return world;
}

// --- the bare loop: the same record bits copied, compared with the previous copy, 31 copies kept ---

struct TBareState {
  std::vector<std::unique_ptr<unsigned char[]>> Copies;
  std::vector<size_t> Sizes;
  std::vector<std::vector<std::string>> Values;
};

class TBareHistory {
 public:
  // Answers whether the state differs from the previous one. It compares as the history does: every
  // filter's values in the state's order first, and only when they are all equal the record bits, every
  // table's selected records before the filtered ones, up to the first difference.
  bool Push(const std::vector<const TRecordSelection*>& sets, const std::vector<std::vector<std::string>>& values) {
    auto state = std::make_unique<TBareState>();
    for (const TRecordSelection* set : sets) {
      // An empty set is kept as no bits at all, as the history keeps it.
      const TLUBitArray& bits = set->Bits();
      const auto size = set->SelectedCount() == 0 ? size_t{0} : static_cast<size_t>(bits.ByteSize());
      auto copy = std::unique_ptr<unsigned char[]>(new unsigned char[size]);
      std::memcpy(copy.get(), bits.Bits().data(), size);
      state->Copies.push_back(std::move(copy));
      state->Sizes.push_back(size);
    }
    state->Values = values;
    bool differs = FStates.empty() || FStates.back()->Values != state->Values;
    for (size_t kind = 0; kind < 2 && !differs; ++kind)
      for (size_t i = kind; i < state->Copies.size() && !differs; i += 2)
        differs = Differ(*FStates.back(), *state, i);
    if (FStates.size() == TSnapshotHistory::MaxEntries) FStates.erase(FStates.begin());
    FStates.push_back(std::move(state));
    return differs;
  }
  const TBareState& Last() const { return *FStates.back(); }
  // Whether the record bits of the last two copies differ anywhere; for the checks, untimed.
  bool LastRecordsDiffer() const {
    const TBareState& before = *FStates[FStates.size() - 2];
    for (size_t i = 0; i < before.Copies.size(); ++i)
      if (Differ(before, *FStates.back(), i)) return true;
    return false;
  }

 private:
  static bool Differ(const TBareState& a, const TBareState& b, size_t i) {
    return a.Sizes[i] != b.Sizes[i] || std::memcmp(a.Copies[i].get(), b.Copies[i].get(), a.Sizes[i]) != 0;
  }
  std::vector<std::unique_ptr<TBareState>> FStates;
};

const TSnapshotFilter* EntryOf(const TLUSnapShot& snapshot, const TTableItem& control) {
  for (const TSnapshotFilter& entry : snapshot.FiltersAndValues)
    if (entry.FilterName.UID == control.UID()) return &entry;
  return nullptr;
}

std::string Joined(const std::vector<std::string>& texts) {
  std::string joined;
  for (const std::string& text : texts) joined += (joined.empty() ? "" : ",") + text;
  return "[" + joined + "]";
}

// --- capture and push ---

enum TChange { cListBox, cRecords };

void BM_CaptureAndPush(benchmark::State& state) {
  TWorld& world = World();
  const auto change = static_cast<TChange>(state.range(0));
  TTableControls& first = world.Tables.front();
  TRecordSelection& toggled = world.Tables.back().Table->FSelectedRecords;
  int32_t which = 0;
  // Every filter's values as the rounds set them, in the order a state holds them (the first is the list
  // box's): what the bare loop compares before the record bits.
  std::vector<const TTableItemControl*> controls;
  for (const TTableControls& t : world.Tables) controls.insert(controls.end(), {t.Regions, t.Products, t.Amounts});
  std::vector<std::vector<std::string>> values;
  for (const TTableItemControl* control : controls)
    values.push_back(control->GetSelectedValueTexts(StandardFormatSettings, NoDependencyTracking));
  std::vector<std::string>& listBox = values.front();
  // The other of the two states: the list box's selection, or a block of records in the middle of the
  // last table (none of which is selected in the setup's spread).
  const auto flip = [&] {
    which = 1 - which;
    if (change == cListBox) {
      listBox = {"Region" + std::to_string(which == 0 ? 0 : 5)};
      first.Regions->SetSelectedValues(listBox, StandardFormatSettings);
      return;
    }
    const int32_t from = RecordsPerTable / 2;
    for (int32_t r = from; r < from + std::min(ToggledRecords, RecordsPerTable - from); ++r) {
      if (Spread(r, 7) % 4 == 0) continue;
      if (which == 1) {
        toggled.Select(r);
      } else {
        toggled.Deselect(r);
      }
    }
  };
  const std::vector<const TRecordSelection*> sets = world.RecordSets();
  TSnapshotHistory history;
  TBareHistory bare;
  const auto capturePush = [&] {
    history.Push(TLUSnapShot::CaptureFromApplication(stBackForward, &world.App));
  };
  // Full before the first timed round: every timed push also drops the oldest state.
  for (size_t i = 0; i < TSnapshotHistory::MaxEntries; ++i) {
    flip();
    capturePush();
    bare.Push(sets, values);
  }

  std::vector<double> ours, floor;
  bool ok = true;
  for (auto _ : state) {
    // Every other round's state is one an earlier round had, whose control states the data cache keeps:
    // those are taken away before the change, so that the capture computes them.
    world.Computed.Forget();
    world.Computed.Begin();
    flip();
    const int32_t indexBefore = history.CurrentIndex;
    const bool ourFirst = ours.size() % 2 == 0;
    Clock::duration ourTime{}, bareTime{};
    bool bareDiffers = false;
    for (int pass = 0; pass < 2; ++pass) {
      const auto start = Clock::now();
      if ((pass == 0) == ourFirst) {
        capturePush();
        ourTime = Clock::now() - start;
      } else {
        bareDiffers = bare.Push(sets, values);
        bareTime = Clock::now() - start;
      }
    }
    world.Computed.End("a capture and push");
    state.SetIterationTime(std::chrono::duration<double>(ourTime).count());
    ours.push_back(Milliseconds(ourTime));
    floor.push_back(Milliseconds(bareTime));

    // The checks, untimed.
    const TLUSnapShot& pushed = *history.Entries.back();
    std::string fault;
    // Every round's state is the other one: both histories store it. A list box change leaves the
    // records as they were, a change of records changes them.
    if (!bareDiffers) fault = "the bare loop found the state equal to the previous one";
    if (bare.LastRecordsDiffer() != (change == cRecords))
      fault = "the bare copies changed where the records did not, or not";
    if (history.CurrentIndex != indexBefore + 1 || history.Entries.size() != TSnapshotHistory::MaxEntries)
      fault = "the state was not stored as the current one";
    if (pushed.DrSelection.size() * 2 != sets.size() || pushed.DrFiltered.size() * 2 != sets.size())
      fault = "the state holds " + std::to_string(pushed.DrSelection.size()) + " tables";
    for (size_t i = 0; fault.empty() && i < sets.size(); ++i) {
      const TLUBitArray& bits = *(i % 2 == 0 ? pushed.DrSelection : pushed.DrFiltered)[i / 2];
      const TBareState& copied = bare.Last();
      // An empty set is kept as no bits at all.
      if (sets[i]->SelectedCount() == 0 ? bits.Size() != 0
                                         : bits.Size() != sets[i]->Size() ||
                                               static_cast<size_t>(bits.ByteSize()) != copied.Sizes[i] ||
                                               std::memcmp(bits.Bits().data(), copied.Copies[i].get(),
                                                           copied.Sizes[i]) != 0)
        fault = "the record bits of set " + std::to_string(i) + " differ from the record set";
    }
    const TSnapshotFilter* regions = EntryOf(pushed, *first.Regions);
    if (fault.empty() && (regions == nullptr || regions->Values != listBox))
      fault = "the list box's values are " + (regions ? Joined(regions->Values) : std::string("missing"));
    if (fault.empty() && pushed.FiltersAndValues.size() != controls.size())
      fault = std::to_string(pushed.FiltersAndValues.size()) + " filters captured";
    for (size_t i = 0; fault.empty() && i < controls.size(); ++i)
      if (pushed.FiltersAndValues[i].FilterName.UID != controls[i]->UID() ||
          pushed.FiltersAndValues[i].Values != values[i])
        fault = "filter " + std::to_string(i) + " is not " + controls[i]->Name() + " with " + Joined(values[i]);
    if (!fault.empty()) {
      Fail(state, fault);
      ok = false;
      break;
    }
  }
  if (!ok) return;
  int64_t bytes = 0;
  size_t arrays = 0;
  for (const std::unique_ptr<TLUSnapShot>& entry : history.Entries)
    for (const auto* list : {&entry->DrSelection, &entry->DrFiltered})
      for (const std::unique_ptr<TLUBitArray>& bits : *list) {
        bytes += bits->ByteSize();
        if (entry == history.Entries.back() && bits->Size() > 0) ++arrays;
      }
  const double ourMedian = Median(ours);
  const double bareMedian = Median(floor);
  state.counters["capture_push_ms"] = ourMedian;
  state.counters["bare_ms"] = bareMedian;
  state.counters["ratio"] = ourMedian / bareMedian;
  state.counters["history_mb"] = static_cast<double>(bytes) / 1e6;
  std::printf("%s: history of %zu states, %zu bit arrays of records each, %.1f MB; capture+push median %.2f ms, "
              "bare %.2f ms, ratio %.2f\n",
              change == cListBox ? "listbox" : "records", history.Entries.size(), arrays,
              static_cast<double>(bytes) / 1e6, ourMedian, bareMedian, ourMedian / bareMedian);
  std::fflush(stdout);
  // The bare loop does the copy and the comparison the push must do with nothing around them: faster
  // than it, the push left work out.
  if (ourMedian < bareMedian) Fail("the capture and push was faster than its bare loop");
}
BENCHMARK(BM_CaptureAndPush)
    ->ArgName("records")
    ->Arg(cListBox)
    ->Arg(cRecords)
    ->Iterations(Rounds)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// --- restoring a favourite ---

std::unique_ptr<TLUSnapShot> StoredFavorite(TApplication& app) {
  const auto captured = TLUSnapShot::CaptureFromApplication(stFavorite, &app);
  const TBXMLNodePtr node = MakeBXMLNode("Favorite");
  captured->tofromXML(TLoadSave(lseSaveXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion), node);
  auto loaded = std::make_unique<TLUSnapShot>();
  loaded->tofromXML(TLoadSave(lseLoadXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion), node);
  return loaded;
}

// What differs between the favourite and the state captured after restoring it; empty when nothing.
std::string Difference(const TLUSnapShot& favorite, const TLUSnapShot& now) {
  if (favorite.DashboardRef.UID != now.DashboardRef.UID) return "the dashboard";
  if (favorite.VisibleDashels != now.VisibleDashels) return "the visible items";
  if (favorite.CollapsedDashboardItems != now.CollapsedDashboardItems) return "the collapsed items";
  if (favorite.ViewportSettingsList != now.ViewportSettingsList) return "the charts' sorts";
  if (favorite.ProcessGraphSettingsList != now.ProcessGraphSettingsList) return "the process graph's sliders";
  if (favorite.FiltersAndValues.size() != now.FiltersAndValues.size())
    return std::to_string(now.FiltersAndValues.size()) + " filters instead of " +
           std::to_string(favorite.FiltersAndValues.size());
  for (size_t i = 0; i < favorite.FiltersAndValues.size(); ++i) {
    const TSnapshotFilter& a = favorite.FiltersAndValues[i];
    const TSnapshotFilter& b = now.FiltersAndValues[i];
    const std::string name = "filter " + a.FilterDisplayName;
    if (a.FilterName.UID != b.FilterName.UID) return name + ": the control";
    if (a.Values != b.Values) return name + ": values " + Joined(b.Values) + " instead of " + Joined(a.Values);
    if (a.DisplayableValues != b.DisplayableValues) return name + ": displayable values " + Joined(b.DisplayableValues);
    if (a.ValuesAreDefault != b.ValuesAreDefault || a.SelectedValuesHveBeenSet != b.SelectedValuesHveBeenSet ||
        a.IsOnCurrentDashboard != b.IsOnCurrentDashboard)
      return name + ": its flags";
    if (a.FilterTable.UID != b.FilterTable.UID || a.AttributeName.UID != b.AttributeName.UID)
      return name + ": its table or attribute";
  }
  return "";
}

void BM_RestoreFavorite(benchmark::State& state) {
  TWorld& world = World();
  std::array<std::unique_ptr<TLUSnapShot>, 2> favorites;
  for (int32_t which = 0; which < 2; ++which) {
    for (int32_t t = 0; t < TableCount; ++t) Select(world.Tables[static_cast<size_t>(t)], t, which);
    favorites[static_cast<size_t>(which)] = StoredFavorite(world.App);
  }
  if (favorites[0]->FiltersAndValues.size() != 3 * TableCount || !favorites[0]->Differs(*favorites[1])) {
    Fail(state, "the two favourites do not hold two selections of 30 filters");
    return;
  }
  std::vector<double> times;
  for (auto _ : state) {
    const TLUSnapShot& favorite = *favorites[times.size() % 2];
    world.Computed.Forget();
    world.Computed.Begin();
    const auto start = Clock::now();
    const TSnapshotErrors errors = favorite.Restore(&world.App, rfmRestoreWithValueCheck);
    const Clock::duration took = Clock::now() - start;
    world.Computed.End("a restore of a favourite");
    state.SetIterationTime(std::chrono::duration<double>(took).count());
    times.push_back(Milliseconds(took));

    std::string fault;
    if (!errors.empty()) fault = "the restore reported " + std::to_string(errors.Errors.size()) + " errors";
    if (fault.empty()) fault = Difference(favorite, *TLUSnapShot::CaptureFromApplication(stFavorite, &world.App));
    if (!fault.empty()) {
      Fail(state, "the restored state differs from the favourite: " + fault);
      return;
    }
  }
  state.counters["restore_ms"] = Median(times);
  std::printf("restore of a favourite of %zu filters: median %.2f ms\n", favorites[0]->FiltersAndValues.size(),
              Median(times));
  std::fflush(stdout);
}
BENCHMARK(BM_RestoreFavorite)->Iterations(Rounds)->UseManualTime()->Unit(benchmark::kMillisecond);

// --- show only through the filter controls beside user filters set directly ---

constexpr int32_t SelectionFilterCount = 10;
constexpr int32_t FilterValues = 10;

// One table's side: its attributes and the settings of a chart on it.
struct TFilteredTable {
  TTable* Table = nullptr;
  std::vector<TTableItem*> Attributes;
  TDashboardItemSettings Settings;
};

struct TShowOnlyWorld {
  TApplication App{nullptr};
  bench::TComputedRounds Computed{App};
  TFilteredTable ShowOnly;
  TFilteredTable Direct;

  TShowOnlyWorld() {
    SetUUIDSeed(FixedUUIDSeed());
    App.Opened = true;
    for (TFilteredTable* side : {&ShowOnly, &Direct}) {
      TMultiDataSet& dataSet = App.MultiDataSet();
      side->Table = dataSet.AddTableWithoutNode(
          std::make_unique<bench::TBenchTable>(side == &ShowOnly ? "ShowOnly" : "Direct", RecordsPerTable), true);
      side->Table->Initialize();
      side->Settings.TableName.UID = side->Table->UID();
      for (int32_t k = 0; k < SelectionFilterCount; ++k) {
        TTableItem* item = side->Table->AddAttribute(
            std::make_unique<TAttributePlain>(nullptr, "F" + std::to_string(k), adtString,
                                              Cycle("V", FilterValues, static_cast<uint32_t>(11 + k))),
            false, false);
        dataSet.AddToAttributeUIDCache(item);
        item->Initialize();
        side->Attributes.push_back(item);
      }
    }
  }

  // The value indexes the kth filter selects in one of the two selections: all but two.
  static std::vector<int32_t> Selected(int32_t k, int32_t which) {
    std::vector<int32_t> indexes;
    for (int32_t v = 0; v < FilterValues; ++v)
      if (v != (k + which) % FilterValues && v != (k + which + 5) % FilterValues) indexes.push_back(v);
    return indexes;
  }

  // The end user's filters of the side's table, in their order.
  std::vector<TTableItem*> UserFiltersOf(const TFilteredTable& side) {
    std::vector<TTableItem*> controls;
    for (const TControlRef& entry : App.UserFilters)
      if (TTableItem* item = App.MultiDataSet().GetAttributeByUIDNoCreate(entry.UID);
          item && item->Table() == side.Table)
        controls.push_back(item);
    return controls;
  }
  TTableItemPropagatedSelectedRecords* Records(const TFilteredTable& side) {
    return TTableItemPropagatedSelectedRecords::Create(*side.Table, fsfNotFilteredBySelectionFilters,
                                                       UserFiltersOf(side), nullptr, side.Settings,
                                                       NoDependencyTracking);
  }

  // The selection filters a chart's clicks would make, turned into user filters by show only; the
  // records the chart then shows.
  TTableItemPropagatedSelectedRecords* ShowOnlyRound(int32_t which, Clock::duration& took) {
    for (int32_t k = 0; k < SelectionFilterCount; ++k)
      App.CreateSelectionFilter(nullptr, ShowOnly.Attributes[static_cast<size_t>(k)], Selected(k, which),
                                NoDependencyTracking, false, false);
    const auto start = Clock::now();
    ShowOnly.Table->CopyControlSelections(false, true);
    TTableItemPropagatedSelectedRecords* records = Records(ShowOnly);
    records->VisibleRecordCount();
    took = Clock::now() - start;
    return records;
  }
  // The same selection set on user filters directly.
  TTableItemPropagatedSelectedRecords* DirectRound(int32_t which, Clock::duration& took) {
    const auto start = Clock::now();
    for (int32_t k = 0; k < SelectionFilterCount; ++k) {
      TTableItem* attribute = Direct.Attributes[static_cast<size_t>(k)];
      TUserFilterSettings settings(TTableItemRef{}, ufFiltered);
      settings.AttributeName.UID = attribute->UID();
      TTableItemControl* control = App.AddUserFilterControl(settings, 0, nullptr, NoDependencyTracking);
      std::vector<std::string> texts;
      for (const int32_t v : Selected(k, which)) texts.push_back(control->ValueIndexToString(v, NoDependencyTracking));
      control->SetSelectedValues(texts, StandardFormatSettings);
    }
    TTableItemPropagatedSelectedRecords* records = Records(Direct);
    records->VisibleRecordCount();
    took = Clock::now() - start;
    return records;
  }
};

TShowOnlyWorld& ShowOnlyWorld() {
  static TShowOnlyWorld world;
  return world;
}

// The first record the two sides disagree on, as a text; empty when they agree on every record.
std::string RecordDifference(TTableItemPropagatedSelectedRecords& ours, TTableItemPropagatedSelectedRecords& direct) {
  if (ours.VisibleRecordCount() != direct.VisibleRecordCount())
    return std::to_string(ours.VisibleRecordCount()) + " records instead of " +
           std::to_string(direct.VisibleRecordCount());
  for (int32_t r = 0; r < RecordsPerTable; ++r)
    if (ours.IsRecordVisibleInitialized(r) != direct.IsRecordVisibleInitialized(r))
      return "record " + std::to_string(r);
  return "";
}

void BM_ShowOnly(benchmark::State& state) {
  TShowOnlyWorld& world = ShowOnlyWorld();
  std::vector<double> ours;
  std::vector<double> direct;
  int32_t visible = 0;
  for (auto _ : state) {
    const auto round = static_cast<int32_t>(ours.size());
    const int32_t which = round % 2;
    Clock::duration showOnlyTook{};
    Clock::duration directTook{};
    TTableItemPropagatedSelectedRecords* shown = nullptr;
    TTableItemPropagatedSelectedRecords* set = nullptr;
    // Which side goes first alternates with the selection, so that neither always finds the caches warm.
    world.Computed.Forget();
    world.Computed.Begin();
    if (round % 4 < 2) {
      shown = world.ShowOnlyRound(which, showOnlyTook);
      set = world.DirectRound(which, directTook);
    } else {
      set = world.DirectRound(which, directTook);
      shown = world.ShowOnlyRound(which, showOnlyTook);
    }
    world.Computed.End("a show-only round and its user filters");
    state.SetIterationTime(std::chrono::duration<double>(showOnlyTook).count());
    ours.push_back(Milliseconds(showOnlyTook));
    direct.push_back(Milliseconds(directTook));
    std::string fault;
    if (!world.App.GetSelectionFilterControls(NoDependencyTracking).empty()) fault = "selection filters are left";
    if (world.UserFiltersOf(world.ShowOnly).size() != SelectionFilterCount) fault = "not one user filter per selection";
    if (fault.empty()) fault = RecordDifference(*shown, *set);
    if (fault.empty() && shown->VisibleRecordCount() == 0) fault = "no record is shown";
    if (!fault.empty()) {
      Fail(state, "show only differs from the user filters: " + fault);
      return;
    }
    visible = shown->VisibleRecordCount();
  }
  const double ourMedian = Median(ours);
  const double directMedian = Median(direct);
  state.counters["show_only_ms"] = ourMedian;
  state.counters["user_filters_ms"] = directMedian;
  state.counters["ratio"] = ourMedian / directMedian;
  std::printf("show only of %d selection filters over %d records (%d shown): median %.2f ms, the same user filters "
              "set directly %.2f ms, ratio %.2f\n",
              SelectionFilterCount, RecordsPerTable, visible, ourMedian, directMedian, ourMedian / directMedian);
  std::fflush(stdout);
}
BENCHMARK(BM_ShowOnly)->Iterations(Rounds)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  lu_bench::RegisterPlainAttribute();
  // Our own flag first; Google Benchmark takes the rest.
  std::vector<char*> rest{argv[0]};
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--records" && i + 1 < argc) {
      RecordsPerTable = std::max(1, std::atoi(argv[++i]));
    } else {
      rest.push_back(argv[i]);
    }
  }
  int count = static_cast<int>(rest.size());
  benchmark::Initialize(&count, rest.data());
  if (benchmark::ReportUnrecognizedArguments(count, rest.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return Failed ? 1 : 0;
}

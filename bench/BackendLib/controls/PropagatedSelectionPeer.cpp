// The propagated selection of a dashboard item over a join, the side of peer/propagated-selection-vs-duckdb.mjs,
// which has DuckDB answer the same questions on one thread over the same columns.
// The data are formulas of the record number that the script repeats:
//   event e has activity (e + (e / 7) * 37) % 100 and no case key when e % 997 = 996, else the key
//   (e * 7919 + 17) % KeyRange, KeyRange = cases + cases / 10 (about one event in eleven names no case);
//   case c has the key (c * CaseStep + 3) % cases and the region (c + (c / 11) * 13) % 50 (integer divisions).
// The events are joined to the cases by the join calculation before anything is timed, as an open
// application keeps its join; the program checks that every event's case record in the join is the
// one the formulas give (the script computes it with the inverse of CaseStep).
// A round changes the selection of the case's controls (each round the other of two value sets), then
// asks the dashboard item's entry, TTableItemPropagatedSelectedRecords::Create, for the item, reads
// VisibleRecordCount and sums the visible record indexes; count and sum are checked against a bare
// loop over the same value indexes and record map, whose best time is the bandwidth floor.
// Cases: a: activities, item on events; b: regions, item on events; c: activities, item on cases;
// d: both controls, item on events.
// Prints a JSON object of the parameters, then per case a JSON object of its value sets, the expected
// counts and sums and the bare loop's seconds, and serves that case's rounds (peer/PairedRounds.h).
//
//   propagated_selection_peer [--events 10000000] [--cases 1000000] [--cases-run a,b,c,d]

#include "BackendLib/tables/BenchTable.h"
#include "peer/PairedRounds.h"
#include "application/UApplication.h"
#include "attributes/UAttribute.h"
#include "controls/UTableItemControl.h"
#include "controls/UTableItemPropagatedSelectedRecords.h"
#include "controls/UTableItemSelectedValueIndexes.h"
#include "data/UTableJoin.h"
#include "model/UDashboardItemSettings.h"
#include "model/UDependencyCallback.h"
#include "tables/UMultiDataSet.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/UWithOutput.h"
#include "uid/UUID.h"
#include "ukiv/UKivJoin.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <numeric>
#include <span>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;

[[noreturn]] void Fail(const std::string& message) {
  std::cerr << message << "\n";
  std::exit(1);
}

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

constexpr int32_t Activities = 100;
constexpr int32_t Regions = 50;

struct TShape {
  int32_t Events = 10'000'000;
  int32_t Cases = 1'000'000;
  int32_t KeyRange = 0;
  int32_t CaseStep = 0;
  int32_t Width = 7;

  void Settle() {
    KeyRange = Cases + Cases / 10;
    CaseStep = 7;
    while (std::gcd(CaseStep, Cases) != 1) ++CaseStep;
    Width = std::max<int32_t>(7, static_cast<int32_t>(std::to_string(KeyRange - 1).size()));
  }
  int32_t CaseKey(int64_t c) const { return static_cast<int32_t>((c * CaseStep + 3) % Cases); }
  int32_t EventKey(int64_t e) const {
    return e % 997 == 996 ? -1 : static_cast<int32_t>((e * 7919 + 17) % KeyRange);
  }
  static int32_t Activity(int64_t e) { return static_cast<int32_t>((e + (e / 7) * 37) % Activities); }
  static int32_t Region(int64_t c) { return static_cast<int32_t>((c + (c / 11) * 13) % Regions); }
  std::string KeyText(int32_t key) const {
    std::string digits = std::to_string(key);
    return "C" + std::string(static_cast<size_t>(std::max<int32_t>(0, Width - static_cast<int32_t>(digits.size()))),
                             '0') + digits;
  }
  // The inverse of CaseStep modulo the case count, for the script's case records.
  int64_t Inverse() const {
    int64_t t = 0, newT = 1, r = Cases, newR = CaseStep;
    while (newR != 0) {
      const int64_t q = r / newR;
      t = std::exchange(newT, t - q * newT);
      r = std::exchange(newR, r - q * newR);
    }
    return t < 0 ? t + Cases : t;
  }
};

// A text attribute whose record r holds the text of value(r), -1 the empty value; its values are the
// numbers 0 to count - 1 that occur, as texts that sort as the numbers do.
struct TFormulaAttribute : TAttribute {
  TFormulaAttribute(const std::string& name, int32_t count, std::function<int32_t(int64_t)> value,
                    std::function<std::string(int32_t)> text)
      : FCount(count), FValue(std::move(value)), FText(std::move(text)) {
    FName = name;
    FDisplayName = name;
    FSettings = std::make_unique<TSettingsBase>();
  }
  std::string TypeName() const override { return "BenchFormulaAttribute"; }

 protected:
  void InitializeImpl() override {
    const int32_t n = Table()->DataCount();
    std::vector<int32_t> values(static_cast<size_t>(n));
    std::vector<int32_t> indexOf(static_cast<size_t>(FCount), -1);
    for (int32_t r = 0; r < n; ++r) {
      values[static_cast<size_t>(r)] = FValue(r);
      if (values[static_cast<size_t>(r)] >= 0) indexOf[static_cast<size_t>(values[static_cast<size_t>(r)])] = 0;
    }
    SetDataType(adtString);
    PrepareUniqueValues(0);
    int32_t count = 0;
    for (int32_t v = 0; v < FCount; ++v) {
      if (indexOf[static_cast<size_t>(v)] < 0) continue;
      indexOf[static_cast<size_t>(v)] = count++;
      UniqueValuesString.Add(FText(v));
    }
    FUniqueValueCount = count;
    UniqueValueOfDataRecord.SetLength(n);
    UniqueValueOfDataRecord.SetBitsFor(count);
    for (int32_t r = 0; r < n; ++r) {
      const int32_t v = values[static_cast<size_t>(r)];
      UniqueValueOfDataRecord.Set(r, v < 0 ? EmptyValueIndex : indexOf[static_cast<size_t>(v)]);
    }
    UniqueValueOfDataRecord.Compact();
    SetComputedDisplaySettings(TDisplaySettings());
  }

 private:
  int32_t FCount;
  std::function<int32_t(int64_t)> FValue;
  std::function<std::string(int32_t)> FText;
};

class TPickedValueIndexes;

// A list of values to pick from, standing in for the list box: its selection is a set of value indexes.
class TPickingControl : public TControlFilter {
 public:
  using TControlFilter::TControlFilter;

  TTableItem* Attribute = nullptr;
  std::vector<bool> Picked;
  TPickedValueIndexes* Companion = nullptr;

  std::string TypeName() const override { return "BenchPickingControl"; }
  void OverrideInitialized(int32_t) override { CheckOverrideInitialized(); }
  TTableItem* FindFilterAttribute() const override { return Attribute; }
  bool HasAnySelectedValue(const TDependencyCallback&) const override {
    return std::find(Picked.begin(), Picked.end(), true) != Picked.end();
  }
  TTableItemSelectedValueIndexes* GetSelectedValueIndexes(const TDependencyCallback& deps) const override;
  void Pick(const std::vector<int32_t>& values, int32_t count);

 protected:
  void InitializeImpl() override { SetComputedDisplaySettings(FDisplaySettings); }
};

class TPickedValueIndexes : public TWithOutput<TPickedValueIndexes, TTableItemSelectedValueIndexes> {
 public:
  class TOutput : public TTableItemSelectedValueIndexes::TOutput {
   public:
    std::vector<bool> Picked;
    // The selection is the output: it makes the output hash, so that an equal selection is recognised.
    void tofromStream(const TLoadSave& ToFrom, TStream& stream) override {
      int32_t count = static_cast<int32_t>(Picked.size());
      ToFrom.tofromBinary32(stream, count);
      if (ToFrom.isLoading()) Picked.assign(static_cast<size_t>(std::max(count, 0)), false);
      for (int32_t v = 0; v < count; ++v) {
        uint8_t picked = Picked[static_cast<size_t>(v)] ? 1 : 0;
        ToFrom.tofromBinary8(stream, picked);
        Picked[static_cast<size_t>(v)] = picked != 0;
      }
    }
    bool IsSelected(TValueIndex v) const override {
      return v >= 0 && static_cast<size_t>(v) < Picked.size() && Picked[static_cast<size_t>(v)];
    }
  };

  using TWithOutput::TWithOutput;
  TPickingControl* Control = nullptr;

  std::string TypeName() const override { return "BenchPickedValueIndexes"; }
  // The picks are read from the control without a dependency: no stored output may stand for them.
  bool HasDeterministicOutputHash() const override { return false; }

 protected:
  void InitializeImpl() override {
    TypedEditableOutput()->Picked = Control->Picked;
    SetComputedDisplaySettings(FDisplaySettings);
  }
};

TTableItemSelectedValueIndexes* TPickingControl::GetSelectedValueIndexes(const TDependencyCallback& deps) const {
  deps(static_cast<TTableItem*>(Companion)->UID());
  return Companion;
}

void TPickingControl::Pick(const std::vector<int32_t>& values, int32_t count) {
  Picked.assign(static_cast<size_t>(count), false);
  for (const int32_t v : values) Picked[static_cast<size_t>(v)] = true;
  static_cast<TTableItem*>(Companion)->DeInitialize("TPickingControl::Pick()");
  DeInitialize("TPickingControl::Pick()");
}

TPickingControl* AddControl(TMultiDataSet& dataSet, TTable& table, const std::string& name, TTableItem* attribute) {
  auto owned = std::make_unique<TPickingControl>(nullptr);
  owned->SetUID(TUID::CreateUnique());
  owned->SetName(name);
  owned->SetDisplayName(name);
  owned->Attribute = attribute;
  auto* control = static_cast<TPickingControl*>(table.AddAttribute(std::move(owned), false, false));
  auto companion = std::make_unique<TPickedValueIndexes>(nullptr);
  companion->SetUID(TUID::CreateUnique());
  companion->SetName(name + "Picked");
  companion->SetDisplayName(name + "Picked");
  companion->Control = control;
  control->Companion = static_cast<TPickedValueIndexes*>(table.AddAttribute(std::move(companion), false, false));
  dataSet.AddToAttributeUIDCache(control);
  dataSet.AddToAttributeUIDCache(control->Companion);
  return control;
}

TTableJoin* MakeJoin(TMultiDataSet& dataSet, const std::string& name, const std::string& text) {
  std::vector<TTable*> tables;
  for (const auto& table : dataSet.Tables) tables.push_back(table.get());
  auto owned = std::make_unique<TTableJoin>();
  owned->FName = name;
  owned->FUID = TUID::CreateUnique();
  auto* join = static_cast<TTableJoin*>(dataSet.AddTableWithoutNode(std::move(owned), false));
  join->FJoinExpression.SetText(text);
  TKivJoinConstructExpression compiled(join->FJoinExpression, &StandardFormatSettings, &dataSet, &tables, nullptr,
                                       TExprOptions());
  if (compiled.Errors.empty()) compiled.DetermineTypes(nullptr);
  if (!compiled.Errors.empty()) Fail(text + ": " + compiled.Errors.begin()->Text);
  join->Lookup().Assign(compiled.FLookupInfo);
  for (int32_t i = 0; i < join->Lookup().size(); ++i) join->Lookup().Entry(i).PathId = TUID::CreateUnique();
  return join;
}

struct TChecks {
  int64_t Count = 0;
  int64_t Sum = 0;
  bool operator==(const TChecks&) const = default;
};

// The plain loops over the same value indexes and record map: the answer, and the floor of the time.
struct TColumns {
  std::vector<int32_t> Activity;  // per event
  std::vector<int32_t> Region;    // per case
  std::vector<int32_t> CaseOf;    // per event, -1 without a case
};

std::vector<uint8_t> Flags(const std::vector<int32_t>& values, int32_t count) {
  std::vector<uint8_t> flags(static_cast<size_t>(count), 0);
  for (const int32_t v : values) flags[static_cast<size_t>(v)] = 1;
  return flags;
}

TChecks Loop(char kind, const TColumns& columns, const std::vector<int32_t>& activities,
             const std::vector<int32_t>& regions) {
  const std::vector<uint8_t> activity = Flags(activities, Activities);
  const std::vector<uint8_t> region = Flags(regions, Regions);
  const size_t events = columns.Activity.size();
  const size_t cases = columns.Region.size();
  TChecks checks;
  if (kind == 'a') {
    for (size_t e = 0; e < events; ++e)
      if (activity[static_cast<size_t>(columns.Activity[e])]) ++checks.Count, checks.Sum += static_cast<int64_t>(e);
  } else if (kind == 'b' || kind == 'd') {
    std::vector<uint8_t> caseKept(cases);
    for (size_t c = 0; c < cases; ++c) caseKept[c] = region[static_cast<size_t>(columns.Region[c])];
    for (size_t e = 0; e < events; ++e) {
      const int32_t c = columns.CaseOf[e];
      const bool kept = c >= 0 && caseKept[static_cast<size_t>(c)] && (kind == 'b' || activity[static_cast<size_t>(columns.Activity[e])]);
      if (kept) ++checks.Count, checks.Sum += static_cast<int64_t>(e);
    }
  } else {
    std::vector<uint8_t> caseKept(cases, 0);
    for (size_t e = 0; e < events; ++e) {
      const int32_t c = columns.CaseOf[e];
      if (c >= 0 && activity[static_cast<size_t>(columns.Activity[e])]) caseKept[static_cast<size_t>(c)] = 1;
    }
    for (size_t c = 0; c < cases; ++c)
      if (caseKept[c]) ++checks.Count, checks.Sum += static_cast<int64_t>(c);
  }
  return checks;
}

std::string List(const std::vector<int32_t>& values) {
  std::ostringstream text;
  text << "[";
  for (size_t i = 0; i < values.size(); ++i) text << (i ? "," : "") << values[i];
  return text.str() + "]";
}

}  // namespace

int main(int argc, char** argv) {
  TShape shape;
  std::string kinds = "abcd";
  const char* usage = "usage: propagated_selection_peer [--events N] [--cases N] [--cases-run a,b,c,d]";
  if (argc % 2 == 0) Fail(usage);
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const std::string value = argv[i + 1];
    if (name == "--events") {
      shape.Events = std::max(1, std::stoi(value));
    } else if (name == "--cases") {
      shape.Cases = std::max(10, std::stoi(value));
    } else if (name == "--cases-run") {
      kinds.clear();
      for (const char c : value)
        if (c != ',') kinds.push_back(c);
      for (const char c : kinds)
        if (c < 'a' || c > 'd') Fail(usage);
    } else {
      Fail(usage);
    }
  }
  shape.Settle();

  SetUUIDSeed(FixedUUIDSeed());
  TApplication app(nullptr);
  app.Opened = true;
  TMultiDataSet& dataSet = app.MultiDataSet();
  TTable* events = dataSet.AddTableWithoutNode(std::make_unique<bench::TBenchTable>("Events", shape.Events), true);
  TTable* cases = dataSet.AddTableWithoutNode(std::make_unique<bench::TBenchTable>("Cases", shape.Cases), true);
  for (TTable* table : {events, cases}) table->Initialize();
  const auto keyText = [&](int32_t key) { return shape.KeyText(key); };
  const auto twoDigits = [](const char* prefix) {
    return [prefix](int32_t v) { return std::string(prefix) + (v < 10 ? "0" : "") + std::to_string(v); };
  };
  std::vector<TTableItem*> attributes{
      events->AddAttribute(std::make_unique<TFormulaAttribute>("EventCase", shape.KeyRange,
                                                               [&](int64_t e) { return shape.EventKey(e); }, keyText),
                           false, false),
      cases->AddAttribute(std::make_unique<TFormulaAttribute>("CaseKey", shape.Cases,
                                                              [&](int64_t c) { return shape.CaseKey(c); }, keyText),
                          false, false),
      events->AddAttribute(std::make_unique<TFormulaAttribute>("Activity", Activities, &TShape::Activity,
                                                               twoDigits("A")),
                           false, false),
      cases->AddAttribute(std::make_unique<TFormulaAttribute>("Region", Regions, &TShape::Region, twoDigits("R")),
                          false, false)};
  for (TTableItem* attribute : attributes) {
    dataSet.AddToAttributeUIDCache(attribute);
    attribute->EnsureInitialized();
  }
  TTableJoin* join = MakeJoin(dataSet, "Joined", "Events leftjoin Cases on EventCase = CaseKey");
  try {
    join->Initialize();
  } catch (const TableInitializationError& e) {
    Fail(std::string("join: ") + e.what());
  }

  // Every event's case record from the join's two record maps, checked against the formulas.
  TColumns columns;
  columns.CaseOf.assign(static_cast<size_t>(shape.Events), -1);
  {
    const TJoinPathOriginal* eventMap = nullptr;
    const TJoinPathOriginal* caseMap = nullptr;
    for (const auto& original : join->FPathOriginals) {
      if (original->Table == events) eventMap = original.get();
      if (original->Table == cases) caseMap = original.get();
    }
    if (eventMap == nullptr || caseMap == nullptr) Fail("join: a record map is missing");
    for (uint64_t j = 0; j < caseMap->Map.size(); ++j) {
      const int32_t e = eventMap->MappingIsIdentity ? static_cast<int32_t>(j) : eventMap->Map[j];
      if (e >= 0) columns.CaseOf[static_cast<size_t>(e)] = caseMap->Map[j];
    }
    std::vector<int32_t> caseOfKey(static_cast<size_t>(shape.Cases));
    for (int32_t c = 0; c < shape.Cases; ++c) caseOfKey[static_cast<size_t>(shape.CaseKey(c))] = c;
    for (int32_t e = 0; e < shape.Events; ++e) {
      const int32_t key = shape.EventKey(e);
      const int32_t expected = key >= 0 && key < shape.Cases ? caseOfKey[static_cast<size_t>(key)] : -1;
      if (columns.CaseOf[static_cast<size_t>(e)] != expected)
        Fail("join: event " + std::to_string(e) + " has case " + std::to_string(columns.CaseOf[static_cast<size_t>(e)]) +
             ", the formulas give " + std::to_string(expected));
    }
  }
  columns.Activity.resize(static_cast<size_t>(shape.Events));
  for (int32_t e = 0; e < shape.Events; ++e) columns.Activity[static_cast<size_t>(e)] = TShape::Activity(e);
  columns.Region.resize(static_cast<size_t>(shape.Cases));
  for (int32_t c = 0; c < shape.Cases; ++c) columns.Region[static_cast<size_t>(c)] = TShape::Region(c);

  TPickingControl* activity = AddControl(dataSet, *events, "ActivityList", attributes[2]);
  TPickingControl* region = AddControl(dataSet, *cases, "RegionList", attributes[3]);
  const std::vector<std::vector<int32_t>> activitySets{{3, 17, 42, 66, 91}, {5, 20, 44, 70, 99}};
  const std::vector<std::vector<int32_t>> regionSets{{1, 25, 48}, {2, 26, 49}};
  const TDashboardItemSettings settings;

  std::cout << "{\"events\":" << shape.Events << ",\"cases\":" << shape.Cases << ",\"keyRange\":" << shape.KeyRange
            << ",\"caseStep\":" << shape.CaseStep << ",\"inverse\":" << shape.Inverse() << ",\"kinds\":\"" << kinds
            << "\"}" << std::endl;
  for (const char kind : kinds) {
    const bool byActivity = kind != 'b';
    const bool byRegion = kind == 'b' || kind == 'd';
    TTable* table = kind == 'c' ? cases : events;
    std::vector<TTableItem*> controls;
    if (byActivity) controls.push_back(activity);
    if (byRegion) controls.push_back(region);
    // Controls not in this case select everything they could: nothing, so they are inactive.
    activity->Pick({}, Activities);
    region->Pick({}, Regions);

    std::vector<TChecks> expected;
    double loop = 1e9;
    for (size_t set = 0; set < 2; ++set) {
      const std::vector<int32_t> a = byActivity ? activitySets[set] : std::vector<int32_t>();
      const std::vector<int32_t> r = byRegion ? regionSets[set] : std::vector<int32_t>();
      for (int32_t run = 0; run < 3; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const TChecks checks = Loop(kind, columns, a, r);
        loop = std::min(loop, Seconds(start));
        if (run == 0) expected.push_back(checks);
      }
    }
    std::cout << "{\"kind\":\"" << kind << "\",\"item\":\"" << (kind == 'c' ? "cases" : "events")
              << "\",\"activities\":[" << (byActivity ? List(activitySets[0]) + "," + List(activitySets[1]) : "")
              << "],\"regions\":[" << (byRegion ? List(regionSets[0]) + "," + List(regionSets[1]) : "")
              << "],\"counts\":[" << expected[0].Count << "," << expected[1].Count << "],\"sums\":[\"" << expected[0].Sum
              << "\",\"" << expected[1].Sum << "\"],\"loop\":" << loop << "}" << std::endl;

    int64_t round = 0;
    const auto once = [&] {
      const size_t set = static_cast<size_t>(round++ % 2);
      const auto start = std::chrono::steady_clock::now();
      if (byActivity) activity->Pick(activitySets[set], Activities);
      if (byRegion) region->Pick(regionSets[set], Regions);
      TTableItemPropagatedSelectedRecords* item = TTableItemPropagatedSelectedRecords::Create(
          *table, fsfFilteredBySelectionFilters, controls, nullptr, settings, NoDependencyTracking);
      TChecks ours;
      ours.Count = item->VisibleRecordCount();
      int64_t sum = 0;
      // As the engines read it: the filter marks alone when they tell, else record by record.
      const TVisibilityScan scan = item->VisibilityScan();
      const std::span<const uint16_t> marks = scan.SoleFilterMarks();
      if (marks.size() == static_cast<size_t>(table->DataCount())) {
        for (size_t r = 0; r < marks.size(); ++r) sum += marks[r] == 0 ? static_cast<int64_t>(r) : 0;
      } else {
        scan.ForEachVisible(table->DataCount(), [&](int32_t r) { sum += r; });
      }
      ours.Sum = sum;
      const double seconds = Seconds(start);
      if (!(ours == expected[set]))
        Fail(std::string("case ") + kind + ": " + std::to_string(ours.Count) + " records, sum " +
             std::to_string(ours.Sum) + "; expected " + std::to_string(expected[set].Count) + ", " +
             std::to_string(expected[set].Sum));
      return seconds;
    };
    // The first round makes the helper items (value indexes of every record) that later rounds reuse.
    once();
    once();
    bench::ServeRounds(once);
  }
  return 0;
}

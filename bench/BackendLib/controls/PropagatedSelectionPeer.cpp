// The propagated selection of a dashboard item over a join, the side of peer/propagated-selection-vs-duckdb.mjs,
// which has DuckDB answer the same questions on one thread over the same columns.
// The data are formulas of the record number that the script repeats:
//   event e has activity (e + (e / 7) * 37) % 100 and no case key when e % 997 = 996, else the key
//   (e * 7919 + 17) % KeyRange, KeyRange = cases + cases / 10 (about one event in eleven names no case);
//   case c has the key (c * CaseStep + 3) % cases and the region (c + (c / 11) * 13) % 50 (integer divisions).
// The events are joined to the cases by the join calculation before anything is timed, as an open
// application keeps its join; the program checks that every event's case record in the join is the
// one the formulas give (the script computes it with the inverse of CaseStep).
// A round changes the selection of the case's list boxes through SetFilterValue with the positions the
// viewer sends (each round the other of two value sets; the values are listed in value order), then
// asks the dashboard item's entry, TTableItemPropagatedSelectedRecords::Create, for the item, reads
// VisibleRecordCount and sums the visible record indexes; count and sum are checked against a bare
// loop over the same value indexes and record map, whose best time is the bandwidth floor.
// Cases: a: activities, item on events; b: regions, item on events; c: activities, item on cases;
// d: both controls, item on events; e: the region control's gray values (the regions that the activity
// control leaves, the empty value for events without case) for an item on events, through the gray-value
// item over the item's propagated selection (TTableItemCalculateGrayValues::Create); f: a month of a period
// filter on the events' date-time column ts, item on events.
// Event e has ts = 2021-01-01 00:00 + ((e * 48271 + 11) % 1576800) minutes: three years of minutes in an order
// unrelated to the record order, so that no side can skip blocks of records.
// Case g: an expression attribute filteredby(RegionList) on the events, initialized whole after each change
// of the region list (its states over the join built once for the selection); the events it passes are
// counted and summed after the timing and checked as case b's are.
// The upper-case letters of the cases over the join (B, C, D, E, G) run those cases with the join built
// inside the timer: each round initializes the join afresh before the selection changes, as DuckDB's
// semi-join builds its hash table inside its own.
// Every round of these cases computes: before it, outside the timer, the outputs that earlier rounds
// stored in the application's data cache are taken away (the cache would otherwise answer a state
// that the round before last had), and a round that loaded a stored output fails the program.
// A lower-case case with "-stored" (d-stored) times the other path, going back to an earlier selection:
// its rounds alternate the two states with the stored outputs kept, and a round whose item was not
// loaded from them fails the program.
// Prints a JSON object of the parameters, then per case a JSON object of its value sets, the expected
// counts and sums and the bare loop's best and median seconds (three runs per value set), and serves
// that case's rounds (peer/PairedRounds.h).
//
//   propagated_selection_peer [--events 10000000] [--cases 1000000]
//       [--cases-run a,b,c,d,d-stored,e,f,g,B,C,D,E,G]

#include "BackendLib/attributes/BenchFormulaAttribute.h"
#include "BackendLib/tables/BenchTable.h"
#include "BackendLib/data/JoinShape.h"
#include "BenchComputedRounds.h"
#include "peer/PairedRounds.h"
#include "peer/PeerProgram.h"
#include "application/document/UApplication.h"
#include "attributes/UAttribute.h"
#include "attributes/UAttributeExpression.h"
#include "controls/UFilterGrayValues.h"
#include "controls/UTableItemCalculateGrayValues.h"
#include "controls/UFilterListBox.h"
#include "controls/UFilterPeriod.h"
#include "controls/UTableItemControl.h"
#include "controls/UTableItemPropagatedSelectedRecords.h"
#include "data/UTableJoin.h"
#include "model/UDashboardItemSettings.h"
#include "model/UDependencyCallback.h"
#include "tables/UMultiDataSet.h"
#include "uid/UUID.h"
#include "ukiv/UKivJoin.h"
#include "ukiv/UKivTokensText.h"
#include "DateUtils.h"

#include <algorithm>
#include <chrono>
#include <cmath>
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
#include <string_view>
#include <vector>

namespace {

using namespace DudizezAzevoz;

using bench::Fail;
using bench::List;
using bench::MakeJoin;
using bench::Seconds;

constexpr int32_t Activities = 100;
constexpr int32_t Regions = 50;

struct TShape : bench::TJoinShape {
  static int32_t Activity(int64_t e) { return static_cast<int32_t>((e + (e / 7) * 37) % Activities); }
  static int32_t Region(int64_t c) { return static_cast<int32_t>((c + (c / 11) * 13) % Regions); }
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
struct TFormulaAttribute : bench::TBenchAttribute {
  TFormulaAttribute(const std::string& name, int32_t count, std::function<int32_t(int64_t)> value,
                    std::function<std::string(int32_t)> text)
      : TBenchAttribute(name), FCount(count), FValue(std::move(value)), FText(std::move(text)) {}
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

constexpr int64_t Minutes = 3 * 365 * 1440;
// The minute of event e after the first moment.
int64_t Minute(int64_t e) { return (e * 48271 + 11) % Minutes; }

// The date-time column ts: the minutes that occur, in order, as moments after 2021-01-01.
struct TMomentAttribute : bench::TBenchAttribute {
  explicit TMomentAttribute(const std::string& name) : TBenchAttribute(name) {}
  std::string TypeName() const override { return "BenchMomentAttribute"; }
  static double First() { return EncodeDate(2021, 1, 1); }

 protected:
  void InitializeImpl() override {
    const int32_t n = Table()->DataCount();
    std::vector<int32_t> indexOf(static_cast<size_t>(Minutes), -1);
    for (int32_t r = 0; r < n; ++r) indexOf[static_cast<size_t>(Minute(r))] = 0;
    std::vector<TDateTime> unique;
    for (int64_t m = 0; m < Minutes; ++m) {
      if (indexOf[static_cast<size_t>(m)] < 0) continue;
      indexOf[static_cast<size_t>(m)] = static_cast<int32_t>(unique.size());
      unique.emplace_back(First() + static_cast<double>(m) / 1440.0);
    }
    SetDataType(adtDateTime);
    const auto count = static_cast<int32_t>(unique.size());
    UniqueValuesDateTime = TMemoryMappedFileArray<TDateTime>(std::move(unique));
    FUniqueValueCount = count;
    UniqueValueOfDataRecord.SetLength(n);
    UniqueValueOfDataRecord.SetBitsFor(count);
    for (int32_t r = 0; r < n; ++r) UniqueValueOfDataRecord.Set(r, indexOf[static_cast<size_t>(Minute(r))]);
    UniqueValueOfDataRecord.Compact();
    SetComputedDisplaySettings(TDisplaySettings());
  }
};

// A list box on the attribute, its values listed in value order (the positions the viewer sends are
// then value indexes).
TFilterListBox* AddListBox(TTable& table, const std::string& name, const TTableItem& attribute,
                           TUnavailableHidden unavailable) {
  auto owned = std::make_unique<TFilterListBox>(nullptr);
  owned->SetUID(TUID::CreateUnique());
  owned->SetName(name);
  owned->SetDisplayName(name);
  owned->FAttributeName = TTableItemRef{{attribute.UID(), attribute.Name()}};
  owned->FUnavailableHidden = unavailable;
  auto* box = static_cast<TFilterListBox*>(table.AddAttribute(std::move(owned), false, false));
  table.MultiDataSet->AddToAttributeUIDCache(box);
  box->UpdateValuesSet();
  return box;
}

// A period filter on the date-time attribute that does not cut periods at today.
TFilterPeriod* AddPeriod(TTable& table, const std::string& name, const TTableItem& attribute) {
  auto owned = std::make_unique<TFilterPeriod>(nullptr);
  owned->SetUID(TUID::CreateUnique());
  owned->SetName(name);
  owned->SetDisplayName(name);
  owned->FAttributeName = TTableItemRef{{attribute.UID(), attribute.Name()}};
  auto* period = static_cast<TFilterPeriod*>(table.AddAttribute(std::move(owned), false, false));
  table.MultiDataSet->AddToAttributeUIDCache(period);
  period->SetCutOffAfterNow(false);
  return period;
}

// The viewer's request for the values at the positions.
std::string Positions(const std::vector<int32_t>& positions) {
  std::string text = "x";
  for (const int32_t p : positions) text += "," + std::to_string(p);
  return text;
}

struct TChecks {
  int64_t Count = 0;
  int64_t Sum = 0;
  bool operator==(const TChecks&) const = default;
};

double Median(std::vector<double> figures) {
  std::sort(figures.begin(), figures.end());
  const size_t m = figures.size() / 2;
  return figures.size() % 2 ? figures[m] : (figures[m - 1] + figures[m]) / 2;
}

// The events whose minute lies in [first, end): count and sum of their record numbers.
TChecks MinuteLoop(const std::vector<int32_t>& minutes, int64_t first, int64_t end) {
  TChecks checks;
  for (size_t e = 0; e < minutes.size(); ++e)
    if (minutes[e] >= first && minutes[e] < end) ++checks.Count, checks.Sum += static_cast<int64_t>(e);
  return checks;
}

// The plain loops over the same value indexes and record map: the answer, and the floor of the time.
struct TColumns {
  std::vector<int32_t> Activity;  // per event
  std::vector<int32_t> Region;    // per case
  std::vector<int32_t> CaseOf;    // per event, -1 without a case
  std::vector<int32_t> Minute;    // per event, the minute of ts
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
  } else if (kind == 'b' || kind == 'd' || kind == 'g') {
    std::vector<uint8_t> caseKept(cases);
    for (size_t c = 0; c < cases; ++c) caseKept[c] = region[static_cast<size_t>(columns.Region[c])];
    for (size_t e = 0; e < events; ++e) {
      const int32_t c = columns.CaseOf[e];
      const bool kept = c >= 0 && caseKept[static_cast<size_t>(c)] && (kind != 'd' || activity[static_cast<size_t>(columns.Activity[e])]);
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

// The region value indexes that the activities leave (the empty value -2 for an event without case), in order.
std::vector<int32_t> GrayLoop(const TColumns& columns, const std::vector<int32_t>& activities) {
  const std::vector<uint8_t> activity = Flags(activities, Activities);
  std::vector<uint8_t> present(Regions, 0);
  bool empty = false;
  const size_t events = columns.Activity.size();
  for (size_t e = 0; e < events; ++e) {
    if (!activity[static_cast<size_t>(columns.Activity[e])]) continue;
    const int32_t c = columns.CaseOf[e];
    if (c < 0) {
      empty = true;
    } else {
      present[static_cast<size_t>(columns.Region[static_cast<size_t>(c)])] = 1;
    }
  }
  std::vector<int32_t> values;
  if (empty) values.push_back(EmptyValueIndex);
  for (int32_t v = 0; v < Regions; ++v)
    if (present[static_cast<size_t>(v)]) values.push_back(v);
  return values;
}

}  // namespace

int main(int argc, char** argv) {
  TShape shape;
  std::vector<std::string> kinds{"a", "b", "c", "d", "e", "f", "g"};
  const char* usage =
      "usage: propagated_selection_peer [--events N] [--cases N] [--cases-run a,b,c,d,d-stored,e,f,g,B,C,D,E,G]";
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
      std::stringstream list(value);
      for (std::string form; std::getline(list, form, ',');) {
        // A lower-case case with "-stored": its rounds answered from the outputs that earlier rounds stored.
        const bool known = form.size() == 1 ? (form[0] >= 'a' && form[0] <= 'g') ||
                                                  std::string_view("BCDEG").find(form[0]) != std::string_view::npos
                                            : form.size() == 8 && form[0] >= 'a' && form[0] <= 'g' &&
                                                  form.substr(1) == "-stored";
        if (!known) Fail(usage);
        kinds.push_back(form);
      }
    } else {
      Fail(usage);
    }
  }
  shape.Settle();

  SetUUIDSeed(FixedUUIDSeed());
  TApplication app(nullptr);
  app.Opened = true;
  bench::TNamingDataCache& cache = bench::GiveNamingDataCache(app);
  // A fixed "now" for the period filter, long after the data.
  app.SetOverrideDateTime(EncodeDate(2026, 1, 1));
  TMultiDataSet& dataSet = app.MultiDataSet();
  const auto [events, cases] = bench::AddJoinTables(dataSet, shape);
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
                          false, false),
      events->AddAttribute(std::make_unique<TMomentAttribute>("ts"), false, false)};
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
  columns.Minute.resize(static_cast<size_t>(shape.Events));
  for (int32_t e = 0; e < shape.Events; ++e) columns.Minute[static_cast<size_t>(e)] = static_cast<int32_t>(Minute(e));

  TFilterListBox* activity = AddListBox(*events, "ActivityList", *attributes[2], uhShowAll);
  TFilterListBox* regionBox = AddListBox(*cases, "RegionList", *attributes[3], uhShowAll);
  // The filter whose gray values case e asks for: its unavailable values are grayed.
  TFilterListBox* grayRegion = AddListBox(*cases, "RegionGrayList", *attributes[3], uhGrayUnavailable);
  TFilterPeriod* period = AddPeriod(*events, "TsPeriod", *attributes[4]);
  // Case f's two months, March and April 2022, as the minutes after the first moment where they begin and end.
  const auto minuteOf = [](uint16_t year, uint16_t month) {
    return static_cast<int64_t>(std::llround((EncodeDate(year, month, 1) - TMomentAttribute::First()) * 1440.0));
  };
  const std::vector<std::vector<int64_t>> monthMinutes{{minuteOf(2022, 3), minuteOf(2022, 4)},
                                                       {minuteOf(2022, 4), minuteOf(2022, 5)}};
  const std::vector<std::string> periodRequests{R"({"Year": "2022", "Sub": "2"})", R"({"Year": "2022", "Sub": "3"})"};
  const std::vector<std::vector<int32_t>> activitySets{{3, 17, 42, 66, 91}, {5, 20, 44, 70, 99}};
  const std::vector<std::vector<int32_t>> regionSets{{1, 25, 48}, {2, 26, 49}};
  const TDashboardItemSettings settings;
  const std::vector<std::string> activityRequests{Positions(activitySets[0]), Positions(activitySets[1])};
  const std::vector<std::string> regionRequests{Positions(regionSets[0]), Positions(regionSets[1])};

  std::cout << "{\"events\":" << shape.Events << ",\"cases\":" << shape.Cases << ",\"keyRange\":" << shape.KeyRange
            << ",\"caseStep\":" << shape.CaseStep << ",\"inverse\":" << shape.Inverse() << ",\"kinds\":[";
  for (size_t k = 0; k < kinds.size(); ++k) std::cout << (k ? ",\"" : "\"") << kinds[k] << "\"";
  std::cout << "]}" << std::endl;
  for (const std::string& formName : kinds) {
    const char form = formName[0];
    const bool stored = formName.size() > 1;
    const bool buildJoin = form >= 'A' && form <= 'Z';
    const char kind = buildJoin ? static_cast<char>(form - 'A' + 'a') : form;
    const bool byPeriod = kind == 'f';
    const bool expression = kind == 'g';
    const bool byActivity = kind != 'b' && !byPeriod && !expression;
    const bool byRegion = kind == 'b' || kind == 'd' || expression;
    const bool gray = kind == 'e';
    TFilterListBox* region = gray ? grayRegion : regionBox;
    TTable* table = kind == 'c' ? cases : events;
    std::vector<TTableItem*> controls;
    if (byActivity) controls.push_back(activity);
    // For the gray values the region control acts on the item too, without a selection of its own.
    if (byRegion || gray) controls.push_back(region);
    if (byPeriod) {
      controls.push_back(period);
      period->SetSelectedValues({"month", "2022", "3"}, StandardFormatSettings);
    }
    TControlRef regionRef;
    regionRef.UID = region->UID();
    // Controls start without a selection, so that they are inactive.
    for (TFilterListBox* box : {activity, regionBox, grayRegion}) box->SetFilterValue("x");

    std::vector<TChecks> expected;
    std::vector<std::vector<int32_t>> expectedValues;
    std::vector<double> loops;
    for (size_t set = 0; set < 2; ++set) {
      const std::vector<int32_t> a = byActivity ? activitySets[set] : std::vector<int32_t>();
      const std::vector<int32_t> r = byRegion ? regionSets[set] : std::vector<int32_t>();
      for (int32_t run = 0; run < 3; ++run) {
        const auto start = std::chrono::steady_clock::now();
        TChecks checks;
        if (gray) {
          const std::vector<int32_t> values = GrayLoop(columns, a);
          checks.Count = static_cast<int64_t>(values.size());
          checks.Sum = std::accumulate(values.begin(), values.end(), int64_t{0});
          if (run == 0) expectedValues.push_back(values);
        } else if (byPeriod) {
          checks = MinuteLoop(columns.Minute, monthMinutes[set][0], monthMinutes[set][1]);
        } else {
          checks = Loop(kind, columns, a, r);
        }
        loops.push_back(Seconds(start));
        if (run == 0) expected.push_back(checks);
      }
    }
    std::cout << "{\"kind\":\"" << formName << "\",\"item\":\"" << (kind == 'c' ? "cases" : "events")
              << "\",\"activities\":[" << (byActivity ? List(activitySets[0]) + "," + List(activitySets[1]) : "")
              << "],\"regions\":[" << (byRegion ? List(regionSets[0]) + "," + List(regionSets[1]) : "")
              << "],\"counts\":[" << expected[0].Count << "," << expected[1].Count << "],\"sums\":[\"" << expected[0].Sum
              << "\",\"" << expected[1].Sum << "\"],\"values\":["
              << (gray ? List(expectedValues[0]) + "," + List(expectedValues[1]) : "") << "],\"months\":[" << (byPeriod ? "\"2022-03\",\"2022-04\"" : "")
              << "],\"loop\":" << *std::min_element(loops.begin(), loops.end()) << ",\"loopMedian\":" << Median(loops)
              << "}" << std::endl;

    TAttributeExpression* passes = nullptr;
    if (expression) {
      auto made = std::make_unique<TAttributeExpression>(nullptr);
      made->SetName(std::string(buildJoin ? "PassesRegionListJoinBuilt" : "PassesRegionList") +
                    (stored ? "Stored" : ""));
      made->FDisplayName = made->Name();
      made->SetExpression("filteredby(" + AttributeReferenceText(*region, true, 'A') + ")");
      passes = static_cast<TAttributeExpression*>(events->AddAttribute(std::move(made), false, false));
    }

    int64_t round = 0;
    // A computed round finds no output that an earlier round stored; a stored-output round is answered
    // from them. checked: a served round, whose loads are checked (the two rounds before them store
    // both states).
    bool checked = false;
    const auto loadsChecked = [&](const TUID& asked) {
      if (!checked) return;
      if (!stored && !cache.Loaded.empty())
        Fail("case " + formName + ": a computed round loaded stored outputs: " + cache.LoadedNames());
      if (stored && !cache.LoadedItem(asked))
        Fail("case " + formName + ": a stored-output round computed its item (loaded: " + cache.LoadedNames() + ")");
    };
    const auto once = [&] {
      const size_t set = static_cast<size_t>(round++ % 2);
      if (stored) {
        cache.ClearLoads();
      } else {
        cache.TakeStoredAway();
      }
      const auto start = std::chrono::steady_clock::now();
      if (buildJoin) {
        // Its hashes go too: a join de-initialized with its hashes kept takes its record maps back from
        // memory in a fraction of a millisecond instead of joining again.
        join->ClearInitializationState();
        try {
          join->Initialize();
        } catch (const TableInitializationError& e) {
          Fail(std::string("join: ") + e.what());
        }
      }
      if (byActivity) activity->SetFilterValue(activityRequests[set]);
      if (byRegion) region->SetFilterValue(regionRequests[set]);
      if (byPeriod) period->SetFilterValue(periodRequests[set]);
      if (expression) {
        passes->DeInitialize("bench round");
        passes->EnsureInitialized();
        const double seconds = Seconds(start);
        loadsChecked(passes->UID());
        if (!passes->FFatalErrors.empty()) Fail("case g: " + *passes->FFatalErrors.begin());
        // Every event's value: true (1) where its case has a selected region.
        TChecks found;
        const int32_t n = events->DataCount();
        for (int32_t r = 0; r < n; ++r) {
          const int32_t v = passes->ValueIndexOfRecord(r);
          if (v >= 0 && passes->NumericValue(v) != 0) ++found.Count, found.Sum += r;
        }
        if (!(found == expected[set]))
          Fail("case g: " + std::to_string(found.Count) + " events pass, sum " + std::to_string(found.Sum) +
               "; expected " + std::to_string(expected[set].Count) + ", " + std::to_string(expected[set].Sum));
        return seconds;
      }
      TTableItemPropagatedSelectedRecords* item = TTableItemPropagatedSelectedRecords::Create(
          *table, fsfFilteredBySelectionFilters, controls, nullptr, settings, NoDependencyTracking);
      TChecks ours;
      if (gray) {
        TTableItemCalculateGrayValues* values = TTableItemCalculateGrayValues::Create(
            *table, "GrayValues", taCalculateGrayValues, aaPrivate, item->UID(), {regionRef});
        values->EnsureInitialized();
        if (!values->FFatalErrors.empty()) Fail("gray values: " + *values->FFatalErrors.begin());
        const TValueIndexedMemoryMappedFileArray<bool_t>& flags =
            values->FFilterValuesVisible.at(region->UID()).AfterOtherFilters;
        std::vector<int32_t> found;
        for (TValueIndex v = -4; v < static_cast<TValueIndex>(flags.positive_size()); ++v)
          if (flags[v] != 0) found.push_back(v);
        const double seconds = Seconds(start);
        loadsChecked(values->UID());
        if (found != expectedValues[set])
          Fail("case e: the regions " + List(found) + "; expected " + List(expectedValues[set]));
        return seconds;
      }
      ours.Count = item->VisibleRecordCount();
      int64_t sum = 0;
      // As the engines read it: the filter marks alone when they tell, else record by record.
      const TVisibilityScan scan = item->VisibilityScan();
      const std::span<const uint16_t> marks = scan.SoleFilterMarks();
      if (marks.size() == static_cast<size_t>(table->DataCount())) {
        // Without a branch per record, as DuckDB's sum over its selection runs in vectors.
        for (size_t r = 0; r < marks.size(); ++r)
          sum += static_cast<int64_t>(r) & -static_cast<int64_t>(marks[r] == 0);
      } else {
        scan.ForEachVisible(table->DataCount(), [&](int32_t r) { sum += r; });
      }
      ours.Sum = sum;
      const double seconds = Seconds(start);
      loadsChecked(item->UID());
      if (!(ours == expected[set]))
        Fail(std::string("case ") + kind + ": " + std::to_string(ours.Count) + " records, sum " +
             std::to_string(ours.Sum) + "; expected " + std::to_string(expected[set].Count) + ", " +
             std::to_string(expected[set].Sum));
      return seconds;
    };
    // The first round makes the helper items (value indexes of every record) that later rounds reuse.
    once();
    once();
    checked = true;
    bench::ServeRounds(once);
  }
  return 0;
}

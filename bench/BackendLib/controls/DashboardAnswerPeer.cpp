// A dashboard's answer after a filter change, the side of peer/dashboard-answer-vs-duckdb.mjs, which has
// DuckDB on one thread answer the same eight questions over the same data.
// One table of n records; the columns are formulas of the record number r that the script repeats:
//   Mixed(r, k) = ((r * Multipliers[k]) mod 2^32) >> 12; region = Mixed(r, 0) % 10, product =
//   Mixed(r, 1) % 1000, customer = Mixed(r, 2) % 100000, month m = Mixed(r, 3) % 36 (the date of the
//   first day of month m counted from January 2023), amount = (Mixed(r, 4) % 40000) / 4 (quarters, so
//   that every sum is exact in any order), quantity = Mixed(r, 5) % 50 + 1.
// A combo box filters region, a date picker month; eight view items each build their level tree as the
// view renderer does, over the records that the item's propagated selection lets through.
// A round sets one control through the viewer's entry (SetFilterValue with the text the viewer sends),
// then each item asks for its propagated selection (TTableItemPropagatedSelectedRecords::Create) and
// reads its visible records (the control chain), then builds its tree and sizes it. Every group of
// every item is checked in every round against a bare loop over the same columns (plain arrays of
// counts and sums per item), whose seconds (three runs per state) the case's object gives.
// Every round of the cases combo, date and range computes: before it, outside the timer, the outputs
// that earlier rounds stored in the application's data cache are taken away (the cache would
// otherwise answer the state that the round before last had), and a round that loaded a stored output
// fails the program. "combo-stored" times the other path, going back to an earlier region: the combo
// case with the stored outputs kept, where a round that computed an item's selection fails the program.
// A date picker always selects a date: until one is chosen, its default (the attribute's first value,
// the first month), which the first answer and the combo case filter by too.
// Cases: "combo": the combo box set to one region (each round the other of two), the date picker at its
// default; "combo-stored", the same answered from the stored outputs; "date": the combo box on one
// region, the date picker set to one month (each round the other of two); "range", a second dashboard
// of the same items: a list box on three regions and a range selector on month set to twelve months
// (each round the other of two spans), so that each control lets more than a quarter of the records
// through. Prints a JSON object of the parameters, one of the first
// answer (the combo box at "<All>"), then per case one of its two states (regions, first and last month)
// and their expected groups per item, and serves that case's rounds (peer/PairedRounds.h): each round
// answers its total seconds, the chain's, then each item's.
//
//   dashboard_answer_peer [--records 10000000]

#include "BenchComputedRounds.h"
#include "BackendLib/tables/BenchTable.h"
#include "BenchPlainAttribute.h"
#include "peer/PairedRounds.h"
#include "peer/PeerProgram.h"
#include "application/document/UApplication.h"
#include "attributes/UAttributePlain.h"
#include "controls/UFilterComboBox.h"
#include "controls/UFilterDatePicker.h"
#include "controls/UFilterListBox.h"
#include "controls/UFilterRange.h"
#include "controls/UTableItemPropagatedSelectedRecords.h"
#include "model/UDashboardItemSettings.h"
#include "model/UDependencyCallback.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "text/UStringRoutines.h"
#include "uid/UUID.h"
#include "views/UTree.h"
#include "views/UTreeLevel.h"
#include "views/UView.h"
#include "views/UViewLevel.h"
#include "views/UViewSettings.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;

using bench::Fail;
using bench::Seconds;

// Region, product, customer, month, amount, quantity.
constexpr std::array<uint64_t, 6> Multipliers{2654435761u, 2246822519u, 3266489917u,
                                              668265263u,  374761393u,  3323979853u};
enum TColumn : size_t { cRegion, cProduct, cCustomer, cMonth, cAmount, cQuantity, cColumns };
constexpr std::array<int32_t, 4> KeyCounts{10, 1000, 100'000, 36};
const std::array<const char*, cColumns> Names{"Region", "Product", "Customer", "Month", "Amount", "Quantity"};

int32_t Mixed(int64_t record, size_t column) {
  return static_cast<int32_t>(((static_cast<uint64_t>(record) * Multipliers[column]) % 4294967296u) >> 12);
}

struct TColumns {
  std::array<std::vector<int32_t>, cColumns> Values;  // keys as codes, amount in quarters
};

TColumns MakeColumns(int32_t records) {
  TColumns c;
  for (size_t k = 0; k < cColumns; ++k) {
    std::vector<int32_t>& values = c.Values[k];
    values.resize(static_cast<size_t>(records));
    for (int32_t r = 0; r < records; ++r) {
      const int32_t mixed = Mixed(r, k);
      values[static_cast<size_t>(r)] = k < 4 ? mixed % KeyCounts[k] : k == cAmount ? mixed % 40'000 : mixed % 50 + 1;
    }
  }
  return c;
}

std::string MonthText(int32_t month) {
  const int32_t year = 2023 + month / 12;
  const int32_t m = month % 12 + 1;
  return std::to_string(year) + (m < 10 ? "-0" : "-") + std::to_string(m) + "-01";
}

std::vector<std::string> Texts(const std::vector<int32_t>& values, size_t column) {
  static const std::array<const char*, 4> Fractions{"", ".25", ".5", ".75"};
  std::vector<std::string> texts;
  texts.reserve(values.size());
  for (const int32_t v : values) {
    if (column == cMonth) {
      texts.push_back(MonthText(v));
    } else if (column == cAmount) {
      texts.push_back(std::to_string(v / 4) + Fractions[static_cast<size_t>(v % 4)]);
    } else {
      texts.push_back(std::to_string(v));
    }
  }
  return texts;
}

// The eight view items: their grouping columns (outer first), their size and its column.
enum TAggregate { aCount, aSum, aAverage };
struct TItem {
  const char* Title;
  std::vector<size_t> Keys;
  TAggregate Aggregate;
  size_t Of;
};
const std::vector<TItem> Items{
    {"count by product", {cProduct}, aCount, 0},
    {"sum of amount by month", {cMonth}, aSum, cAmount},
    {"average amount by region", {cRegion}, aAverage, cAmount},
    {"sum of quantity by customer", {cCustomer}, aSum, cQuantity},
    {"count by month and region", {cMonth, cRegion}, aCount, 0},
    {"sum of amount by product and month", {cProduct, cMonth}, aSum, cAmount},
    {"average quantity by product", {cProduct}, aAverage, cQuantity},
    {"count by customer", {cCustomer}, aCount, 0},
};

// The groups of an item: key codes (outer first, base 100000) to the size; a sum of amount in units.
using TGroups = std::map<int64_t, double>;

int64_t NextKey(int64_t key, int32_t code) { return key * 100'000 + code; }

// What the controls let through: the listed regions (none listed: all) and the months from First to
// Last (-1: all).
struct TSelection {
  std::vector<int32_t> Regions;
  int32_t First = -1, Last = -1;
};

// The bare loop's figures of every item under a selection: per item, the count and the sum of its
// size column for every combination of its key codes (outer first), in plain arrays.
struct TLoopFigures {
  std::vector<std::vector<int64_t>> Counts, Sums;
};

size_t KeySpace(const TItem& item) {
  size_t space = 1;
  for (const size_t k : item.Keys) space *= static_cast<size_t>(KeyCounts[k]);
  return space;
}

TLoopFigures Loop(const TColumns& c, const TSelection& selection) {
  TLoopFigures figures;
  for (const TItem& item : Items) {
    figures.Counts.emplace_back(KeySpace(item), 0);
    figures.Sums.emplace_back(item.Aggregate == aCount ? 0 : KeySpace(item), 0);
  }
  std::array<bool, 10> regionShown{};
  regionShown.fill(selection.Regions.empty());
  for (const int32_t region : selection.Regions) regionShown[static_cast<size_t>(region)] = true;
  const size_t records = c.Values[0].size();
  for (size_t r = 0; r < records; ++r) {
    if (!regionShown[static_cast<size_t>(c.Values[cRegion][r])]) continue;
    const int32_t month = c.Values[cMonth][r];
    if (selection.First >= 0 && (month < selection.First || month > selection.Last)) continue;
    for (size_t i = 0; i < Items.size(); ++i) {
      size_t key = 0;
      for (const size_t k : Items[i].Keys)
        key = key * static_cast<size_t>(KeyCounts[k]) + static_cast<size_t>(c.Values[k][r]);
      ++figures.Counts[i][key];
      if (Items[i].Aggregate != aCount) figures.Sums[i][key] += c.Values[Items[i].Of][r];
    }
  }
  return figures;
}

// The groups of every item from the loop's figures: the combinations that have records.
std::vector<TGroups> Expected(const TLoopFigures& figures) {
  std::vector<TGroups> groups(Items.size());
  for (size_t i = 0; i < Items.size(); ++i) {
    const TItem& item = Items[i];
    const double scale = item.Of == cAmount ? 4.0 : 1.0;
    for (size_t index = 0; index < figures.Counts[i].size(); ++index) {
      const int64_t count = figures.Counts[i][index];
      if (count == 0) continue;
      int64_t key = 0;
      size_t rest = index;
      size_t divisor = KeySpace(item);
      for (const size_t k : item.Keys) {
        divisor /= static_cast<size_t>(KeyCounts[k]);
        key = NextKey(key, static_cast<int32_t>(rest / divisor));
        rest %= divisor;
      }
      const double sum = item.Aggregate == aCount ? 0.0 : static_cast<double>(figures.Sums[i][index]) / scale;
      groups[i][key] = item.Aggregate == aCount ? static_cast<double>(count)
                       : item.Aggregate == aSum ? sum
                                                : sum / static_cast<double>(count);
    }
  }
  return groups;
}

struct TData {
  TApplication App{nullptr};
  bench::TNamingDataCache* Cache = nullptr;
  TTable* Table = nullptr;
  std::array<TTableItem*, cColumns> Attributes{};
  std::map<double, int32_t> MonthOfDate;

  explicit TData(const TColumns& columns) {
    App.Opened = true;
    Cache = &bench::GiveNamingDataCache(App);
    const auto records = static_cast<int32_t>(columns.Values[0].size());
    Table = App.MultiDataSet().AddTableWithoutNode(std::make_unique<bench::TBenchTable>("Sales", records), true);
    Table->Initialize();
    for (size_t k = 0; k < cColumns; ++k) {
      const TAttributeDataType type = k == cMonth ? adtDate : k == cAmount ? adtDouble : adtInteger;
      TTableItem* item = Table->AddAttribute(
          std::make_unique<TAttributePlain>(nullptr, Names[k], type, Texts(columns.Values[k], k)), false, false);
      App.MultiDataSet().AddToAttributeUIDCache(item);
      item->Initialize();
      Attributes[k] = item;
    }
    for (int32_t m = 0; m < KeyCounts[cMonth]; ++m)
      MonthOfDate[StringToDoubleForDataType(adtDate, MonthText(m), 0, StandardFormatSettings)] = m;
  }

  // A key code of the column's value.
  int32_t Code(size_t column, double value) const {
    if (column != cMonth) return static_cast<int32_t>(std::llround(value));
    const auto found = MonthOfDate.find(value);
    if (found == MonthOfDate.end()) Fail("a month value of no month: " + std::to_string(value));
    return found->second;
  }
};

template <class Kind>
Kind* AddControl(TTable& table, const std::string& name, const TTableItem& attribute) {
  auto owned = std::make_unique<Kind>(nullptr);
  owned->SetUID(TUID::CreateUnique());
  owned->SetName(name);
  owned->SetDisplayName(name);
  owned->FAttributeName = TTableItemRef{{attribute.UID(), attribute.Name()}};
  // Every value listed, as the viewer shows it (a range selector lists none).
  constexpr bool lists = requires(Kind& kind) { kind.UpdateValuesSet(); };
  if constexpr (lists) owned->FUnavailableHidden = uhShowAll;
  auto* control = static_cast<Kind*>(table.AddAttribute(std::move(owned), false, false));
  table.MultiDataSet->AddToAttributeUIDCache(control);
  if constexpr (lists) control->UpdateValuesSet();
  return control;
}

std::unique_ptr<TView> MakeView(TData& data, const TItem& item) {
  auto view = std::make_unique<TView>(nullptr, &data.App);
  view->FUID = TUID::CreateUnique();
  view->Settings.TableName.UID = data.Table->UID();
  const auto levels = static_cast<int32_t>(item.Keys.size());
  for (int32_t k = 0; k <= levels; ++k) {
    auto level = std::make_unique<TViewLevel>(view.get());
    if (k < levels) {
      const TTableItem* key = data.Attributes[item.Keys[static_cast<size_t>(k)]];
      level->InternalAttribute = {{key->UID(), key->Name()}};
    }
    view->InsertLevel(std::move(level), k + 1);
  }
  view->Settings.UserSizeMethod =
      item.Aggregate == aCount ? usersizeCount : item.Aggregate == aSum ? usersizeSum : usersizeAvg;
  if (item.Aggregate != aCount) {
    const TTableItem* of = data.Attributes[item.Of];
    view->Settings.UserSizeAttribute = {{of->UID(), of->Name()}};
  }
  return view;
}

// The groups of a built tree: every node of its deepest level above the records, keyed by the codes of
// the node and its ancestors.
TGroups OurGroups(const TData& data, TTree& tree, const TItem& item) {
  std::vector<int64_t> keys{0};
  TGroups groups;
  const size_t depth = item.Keys.size();
  for (size_t d = 1; d <= depth; ++d) {
    TTreeLevel& level = *tree.TreeLevels[d];
    if (level.IsBottom()) Fail(std::string(item.Title) + ": the tree has fewer levels than the view");
    std::vector<int64_t> levelKeys(static_cast<size_t>(level.LevelNodesCount));
    for (int32_t i = 0; i < level.LevelNodesCount; ++i) {
      const auto n = static_cast<uint64_t>(i);
      const TValueIndex value = level.NValueIndex[n];
      if (value < 0) Fail(std::string(item.Title) + ": a node of a special value");
      levelKeys[n] = NextKey(keys[static_cast<size_t>(level.NParent[n])],
                             data.Code(item.Keys[d - 1], level.DivisionAttribute->NumericValue(value)));
      if (d == depth) groups[levelKeys[n]] = level.UserSize(i);
    }
    keys = std::move(levelKeys);
  }
  return groups;
}

void Check(const TItem& item, const TGroups& ours, const TGroups& expected, const std::string& when) {
  if (ours.size() != expected.size())
    Fail(std::string(item.Title) + " " + when + ": " + std::to_string(ours.size()) + " groups, expected " +
         std::to_string(expected.size()));
  for (auto o = ours.begin(), e = expected.begin(); o != ours.end(); ++o, ++e) {
    const bool same = item.Aggregate == aAverage ? std::abs(o->second - e->second) <= 1e-9 * std::abs(e->second)
                                                 : o->second == e->second;
    if (o->first != e->first || !same)
      Fail(std::string(item.Title) + " " + when + ": group " + std::to_string(o->first) + " = " +
           std::to_string(o->second) + ", expected group " + std::to_string(e->first) + " = " +
           std::to_string(e->second));
  }
}

std::string Exact(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// The groups of both states per item, as [[key codes..., size], ...].
std::string GroupsJson(const std::vector<std::vector<TGroups>>& states) {
  std::ostringstream json;
  json << "[";
  for (size_t s = 0; s < states.size(); ++s) {
    json << (s ? "," : "") << "[";
    for (size_t i = 0; i < Items.size(); ++i) {
      json << (i ? "," : "") << "[";
      bool first = true;
      for (const auto& [key, size] : states[s][i]) {
        json << (first ? "" : ",") << "[";
        first = false;
        std::vector<int64_t> codes;
        int64_t rest = key;
        for (size_t k = 0; k < Items[i].Keys.size(); ++k, rest /= 100'000) codes.insert(codes.begin(), rest % 100'000);
        for (const int64_t code : codes) json << code << ",";
        json << Exact(size) << "]";
      }
      json << "]";
    }
    json << "]";
  }
  return json.str() + "]";
}

}  // namespace

int main(int argc, char** argv) {
  lu_bench::RegisterPlainAttribute();
  int32_t records = 10'000'000;
  if (argc % 2 == 0) Fail("usage: dashboard_answer_peer [--records 10000000]");
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::string(argv[i]) != "--records") Fail("usage: dashboard_answer_peer [--records 10000000]");
    records = std::max(1, std::stoi(argv[i + 1]));
  }
  SetUUIDSeed(FixedUUIDSeed());
  const TColumns columns = MakeColumns(records);
  TData data(columns);
  TFilterComboBox* combo = AddControl<TFilterComboBox>(*data.Table, "RegionCombo", *data.Attributes[cRegion]);
  TFilterDatePicker* picker = AddControl<TFilterDatePicker>(*data.Table, "MonthPicker", *data.Attributes[cMonth]);
  // The other dashboard: a list box on region and a range selector on month.
  TFilterListBox* list = AddControl<TFilterListBox>(*data.Table, "RegionList", *data.Attributes[cRegion]);
  TFilterRange* range = AddControl<TFilterRange>(*data.Table, "MonthRange", *data.Attributes[cMonth]);
  const std::vector<TTableItem*> pickerControls{combo, picker};
  const std::vector<TTableItem*> rangeControls{list, range};
  // A date picker always has a date: until one is chosen, its default, the attribute's first value.
  const int32_t defaultMonth = data.Code(cMonth, std::trunc(picker->EndUserState(NoDependencyTracking)->Date()));
  // The position of a region in a control's list, as the viewer sends it.
  const auto position = [&](const std::vector<TValueIndex>& listed, int32_t region) {
    for (size_t p = 0; p < listed.size(); ++p)
      if (data.Code(cRegion, data.Attributes[cRegion]->NumericValue(listed[p])) == region) return std::to_string(p);
    std::string shown;
    for (const TValueIndex v : listed) shown += " " + std::to_string(v);
    Fail("region " + std::to_string(region) + " is not listed:" + shown);
  };
  const auto monthValue = [&](int32_t month) {
    return Exact(StringToDoubleForDataType(adtDate, MonthText(month), 0, StandardFormatSettings));
  };

  std::vector<std::unique_ptr<TView>> views;
  std::vector<TDashboardItemSettings> settings(Items.size());
  for (const TItem& item : Items) views.push_back(MakeView(data, item));

  // One answer: every item's visible records through its entry (the chain), then every tree; every
  // group checked. Answers the total, the chain's and each item's seconds; asked: the items' selections.
  std::vector<TUID> asked;
  const auto answer = [&](const std::vector<TTableItem*>& controls, const std::chrono::steady_clock::time_point start,
                          const std::vector<TGroups>& expected, const std::string& when) {
    std::vector<TTableItemPropagatedSelectedRecords*> selections;
    int64_t visible = 0;
    for (size_t i = 0; i < Items.size(); ++i) {
      selections.push_back(TTableItemPropagatedSelectedRecords::Create(
          *data.Table, fsfFilteredBySelectionFilters, controls, nullptr, settings[i], NoDependencyTracking));
      visible += selections.back()->VisibleRecordCount();
    }
    const double chain = Seconds(start);
    asked.clear();
    for (const TTableItemPropagatedSelectedRecords* selection : selections) asked.push_back(selection->UID());
    std::vector<double> figures{0, chain};
    for (size_t i = 0; i < Items.size(); ++i) {
      const auto itemStart = std::chrono::steady_clock::now();
      auto tree = std::make_unique<TTree>(views[i]->GetLevel(0), &views[i]->Settings, data.Table, selections[i], false);
      TTreeMapNode root;
      tree->BuildTree(views[i].get(), root);
      tree->TreeLevels[0]->CalculateSizes(NoDependencyTracking);
      figures.push_back(Seconds(itemStart));
      Check(Items[i], OurGroups(data, *tree, Items[i]), expected[i], when);
    }
    figures[0] = chain;
    for (size_t i = 2; i < figures.size(); ++i) figures[0] += figures[i];
    if (visible < 0) Fail("no visible records");
    return figures;
  };

  const auto numbers = [](const std::vector<double>& figures) {
    std::string text;
    for (const double f : figures) text += (text.empty() ? "" : ",") + Exact(f);
    return "[" + text + "]";
  };
  std::cout << "{\"records\":" << records << ",\"multipliers\":[";
  for (size_t k = 0; k < cColumns; ++k) std::cout << (k ? "," : "") << Multipliers[k];
  std::cout << "],\"items\":[";
  for (size_t i = 0; i < Items.size(); ++i) std::cout << (i ? "," : "") << "\"" << Items[i].Title << "\"";
  std::cout << "]}" << std::endl;

  {
    const std::vector<TGroups> all = Expected(Loop(columns, {{}, defaultMonth, defaultMonth}));
    const std::vector<double> first = answer(pickerControls, std::chrono::steady_clock::now(), all, "with no filter");
    std::cout << "{\"first\":" << numbers(first) << ",\"month\":" << defaultMonth << ",\"groups\":" << GroupsJson({all})
              << "}" << std::endl;
  }

  const std::array<int32_t, 2> regions{3, 7};
  const std::array<int32_t, 2> months{14, 27};
  // Three of the ten regions, and twelve of the 36 months in each state: each control lets more than
  // a quarter of the records through.
  const std::vector<int32_t> listed{1, 4, 8};
  const std::array<std::array<int32_t, 2>, 2> spans{{{3, 14}, {18, 29}}};
  for (const std::string kind : {"combo", "combo-stored", "date", "range"}) {
    const bool byDate = kind == "date";
    const bool byRange = kind == "range";
    // The combo case answered from the outputs that earlier rounds stored: going back to an earlier region.
    const bool stored = kind == "combo-stored";
    std::array<TSelection, 2> selections;
    for (size_t s = 0; s < 2; ++s) {
      selections[s] = byRange  ? TSelection{listed, spans[s][0], spans[s][1]}
                      : byDate ? TSelection{{regions[0]}, months[s], months[s]}
                               : TSelection{{regions[s]}, defaultMonth, defaultMonth};
    }
    if (byRange) {
      std::string positions = "x";
      for (const int32_t region : listed) positions += "," + position(list->ValuesSet(), region);
      list->SetFilterValue(positions);
    } else {
      combo->SetFilterValue(position(combo->ValuesSet(), regions[0]));
      picker->SetSelectionToDefault();
    }
    std::vector<std::vector<TGroups>> states;
    std::vector<double> loops;
    for (const TSelection& selection : selections) {
      for (int32_t run = 0; run < 3; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const TLoopFigures figures = Loop(columns, selection);
        loops.push_back(Seconds(start));
        if (run == 0) states.push_back(Expected(figures));
      }
    }
    std::sort(loops.begin(), loops.end());
    std::cout << "{\"kind\":\"" << kind << "\",\"states\":[";
    for (size_t s = 0; s < 2; ++s) {
      std::cout << (s ? "," : "") << "{\"regions\":[";
      for (size_t i = 0; i < selections[s].Regions.size(); ++i) std::cout << (i ? "," : "") << selections[s].Regions[i];
      std::cout << "],\"months\":[" << selections[s].First << "," << selections[s].Last << "]}";
    }
    std::cout << "],\"loop\":" << loops.front() << ",\"loopMedian\":" << (loops[2] + loops[3]) / 2
              << ",\"groups\":" << GroupsJson(states) << "}" << std::endl;
    int64_t round = 0;
    // Served rounds have their loads checked; the two rounds before them store both states.
    bool checked = false;
    const auto once = [&] {
      const size_t s = static_cast<size_t>(round++ % 2);
      // A computed round finds no output that an earlier round stored, as a state not seen before.
      if (stored) {
        data.Cache->ClearLoads();
      } else {
        data.Cache->TakeStoredAway();
      }
      const auto start = std::chrono::steady_clock::now();
      if (byRange) {
        range->SetFilterValue("{\"minimum\": " + monthValue(spans[s][0]) + ", \"maximum\": " + monthValue(spans[s][1]) +
                              "}");
      } else if (byDate) {
        picker->SetFilterValue(MonthText(months[s]));
      } else {
        combo->SetFilterValue(position(combo->ValuesSet(), regions[s]));
      }
      std::vector<double> figures =
          answer(byRange ? rangeControls : pickerControls, start, states[s], kind + " state " + std::to_string(s));
      if (checked && !stored && !data.Cache->Loaded.empty())
        Fail(kind + ": a computed round loaded stored outputs: " + data.Cache->LoadedNames());
      for (const TUID& uid : asked) {
        if (checked && stored && !data.Cache->LoadedItem(uid))
          Fail(kind + ": a stored-output round computed an item's selection (loaded: " + data.Cache->LoadedNames() +
               ")");
      }
      return figures;
    };
    // Both states once untimed, so that every round is a change from the other state.
    once();
    once();
    checked = true;
    bench::ServeRounds(once);
  }
  return 0;
}

// The events-to-cases data of the join programs, formulas of the record number that their scripts
// repeat, keys written "C" and the number with leading zeros to Width digits:
//   case r has key (r * CaseStep + 3) % cases (every case its own key, in a scrambled order),
//   event r has no key when r % 997 = 996, else key (r * 7919 + 17) % KeyRange, KeyRange = cases + cases / 10,
// so about one event in eleven names a case that does not exist.
#pragma once

#include "BackendLib/tables/BenchTable.h"
#include "peer/PeerProgram.h"
#include "data/UTableJoin.h"
#include "tables/UMultiDataSet.h"
#include "uid/UUID.h"
#include "ukiv/UKivJoin.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

namespace bench {

struct TJoinShape {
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
  int32_t CaseKey(int64_t r) const { return static_cast<int32_t>((r * CaseStep + 3) % Cases); }
  // -1 for an event without a key.
  int32_t EventKey(int64_t r) const {
    return r % 997 == 996 ? -1 : static_cast<int32_t>((r * 7919 + 17) % KeyRange);
  }
  std::string KeyText(int32_t key) const {
    std::string digits = std::to_string(key);
    return "C" + std::string(static_cast<size_t>(std::max<int32_t>(0, Width - static_cast<int32_t>(digits.size()))),
                             '0') + digits;
  }
};

// The events and the cases tables of the shape, added to the data set and initialized.
struct TJoinTables {
  DudizezAzevoz::TTable* Events = nullptr;
  DudizezAzevoz::TTable* Cases = nullptr;
};
inline TJoinTables AddJoinTables(DudizezAzevoz::TMultiDataSet& dataSet, const TJoinShape& shape) {
  TJoinTables tables;
  tables.Events = dataSet.AddTableWithoutNode(std::make_unique<TBenchTable>("Events", shape.Events), true);
  tables.Cases = dataSet.AddTableWithoutNode(std::make_unique<TBenchTable>("Cases", shape.Cases), true);
  for (DudizezAzevoz::TTable* table : {tables.Events, tables.Cases}) table->Initialize();
  return tables;
}

// A join table of the text over the data set's tables, its lookup tree laid down as the editor does.
inline DudizezAzevoz::TTableJoin* MakeJoin(DudizezAzevoz::TMultiDataSet& dataSet, const std::string& name,
                                           const std::string& text) {
  using namespace DudizezAzevoz;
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

}  // namespace bench

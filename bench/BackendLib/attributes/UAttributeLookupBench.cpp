// A lookup attribute bringing the sum of the order amounts of each customer (100,000 orders of 10,000
// customers) back to n own records; the own records name 12,000 customers, so that one in six has no
// order and stays empty. By customer: one match attribute of names; by customer number: one of numbers
// with decimals; by region and customer: two of names. A round
// de-initializes the lookup and initializes it again, the inputs staying initialized; it computes the
// aggregate in the other table each time, which does not grow with n. The part that reads the own
// records should grow linearly with n.

#include "attributes/UAttributeLookup.h"

#include "BackendLib/tables/BenchTable.h"
#include "BenchPlainAttribute.h"
#include "application/document/UApplication.h"
#include "attributes/UAttributePlain.h"
#include "tables/UMultiDataSet.h"
#include "uid/UUID.h"
#include "ukiv/UKivTokensText.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;

// The multiplier 7919 shares no factor with 10,000, so the orders spread evenly and each customer
// gets exactly ten of the 100,000.
constexpr int32_t Orders = 100'000;
constexpr int32_t Customers = 10'000;
constexpr int32_t OwnCustomers = 12'000;

enum class TMatch { Name, Number, RegionAndName };

// The region follows from the customer number alone, in both tables. Matching by region and name
// therefore finds the same orders as matching by name, and one expected count of empty records
// serves all three variants.
std::string RegionOf(int64_t customer) { return customer % 3 == 0 ? "North" : "South"; }
// Longer than a short text, as names are.
std::string NameOf(int64_t customer) { return "Customer no. " + std::to_string(customer); }
std::string NumberOf(int64_t customer) { return std::to_string(customer) + ".25"; }

TTableItemRef RefOf(const TTableItem& item) {
  TTableItemRef ref;
  ref.UID = item.UID();
  ref.Name = item.Name();
  return ref;
}

// App owns the tables, which own their attributes; the raw pointers here are only valid while this
// object lives.
struct TLookupSet {
  TApplication App{nullptr};
  TTable* Other = nullptr;
  TTable* Own = nullptr;
  TAttributeLookup* Lookup = nullptr;

  // Takes one text per record of the table. The attribute is initialized here, during setup, so
  // that the rounds do not pay for reading the inputs.
  TTableItem* Add(TTable* table, const std::string& name, TAttributeDataType type, std::vector<std::string> values) {
    lu_bench::RegisterPlainAttribute();
    TTableItem* a =
        table->AddAttribute(std::make_unique<TAttributePlain>(nullptr, name, type, std::move(values)), false, false);
    App.MultiDataSet().AddToAttributeUIDCache(a);
    a->EnsureInitialized();
    return a;
  }

  TLookupSet(int32_t records, TMatch match) {
    SetUUIDSeed(FixedUUIDSeed());
    App.Opened = true;
    TMultiDataSet& dataSet = App.MultiDataSet();
    Other = dataSet.AddTableWithoutNode(std::make_unique<bench::TBenchTable>("Orders", Orders), true);
    Own = dataSet.AddTableWithoutNode(std::make_unique<bench::TBenchTable>("Customers", records), true);
    Other->Initialize();
    Own->Initialize();
    std::vector<std::string> orderCustomer;
    std::vector<std::string> orderRegion;
    std::vector<std::string> amount;
    for (int64_t r = 0; r < Orders; ++r) {
      // Orders r, r + 10,000 and so on share a customer, and also an amount, since 10,000 is a
      // multiple of 100. Customer 7919 has orders 1, 10,001 up to 90,001 with amount 1 each, so
      // its sum is 10.
      const int64_t customer = (r * 7919) % Customers;
      orderCustomer.push_back(match == TMatch::Number ? NumberOf(customer) : NameOf(customer));
      orderRegion.push_back(RegionOf(customer));
      amount.push_back(std::to_string(r % 100));
    }
    std::vector<std::string> ownCustomer;
    std::vector<std::string> ownRegion;
    for (int64_t r = 0; r < records; ++r) {
      // The product needs 64 bits: at 1.6 million records it passes 10^11. Record 1 names customer
      // 8729, who has orders; record 4 names 10,916, who has none.
      const int64_t customer = (r * 104729) % OwnCustomers;
      ownCustomer.push_back(match == TMatch::Number ? NumberOf(customer) : NameOf(customer));
      ownRegion.push_back(RegionOf(customer));
    }
    const TAttributeDataType type = match == TMatch::Number ? adtDouble : adtString;
    TTableItem* customerOfOrder = Add(Other, "Customer", type, std::move(orderCustomer));
    TTableItem* regionOfOrder = Add(Other, "Region", adtString, std::move(orderRegion));
    TTableItem* amountOfOrder = Add(Other, "Amount", adtDouble, std::move(amount));
    TTableItem* customer = Add(Own, "Customer", type, std::move(ownCustomer));
    TTableItem* region = Add(Own, "Region", adtString, std::move(ownRegion));

    // The two lists run in parallel: the view level at position i groups the orders by the
    // attribute that own attribute i is matched with. Whatever is inserted into one must go to the
    // same place in the other.
    std::vector<TTableItem*> levels{customerOfOrder};
    std::vector<TTableItem*> matches{customer};
    if (match == TMatch::RegionAndName) {
      levels.insert(levels.begin(), regionOfOrder);
      matches.insert(matches.begin(), region);
    }
    auto made = std::make_unique<TAttributeLookup>(nullptr);
    made->SetName("Sales");
    made->FDisplayName = made->Name();
    made->OriginalTableName.UID = Other->UID();
    made->OriginalTableName.Name = Other->Name();
    for (const TTableItem* m : matches) made->OriginalAttributeNames.push_back(RefOf(*m));
    Lookup = static_cast<TAttributeLookup*>(Own->AddAttribute(std::move(made), false, false));
    dataSet.AddToAttributeUIDCache(Lookup);
    TView& view = *Lookup->ViewForTree;
    for (size_t i = 0; i < levels.size(); ++i) {
      auto level = std::make_unique<TViewLevel>(&view);
      level->FUID = TUID::CreateUnique();
      level->SortMethod = soDoNotSort;
      level->GUIAttribute = RefOf(*levels[i]);
      // Positions start at 1, so region becomes level 1 and customer level 2 when both are
      // matched.
      view.InsertLevel(std::move(level), static_cast<int32_t>(i + 1));
    }
    // The sum is set on the deepest level inserted, 1 or 2, where a group holds the orders that
    // agree in every match attribute.
    Lookup->SetTreeExpression("sum(records." + AttributeReferenceText(*amountOfOrder, true, 'A') + ")",
                              static_cast<int32_t>(levels.size()));
  }
};

// Setup stays outside the timed loop. The checks after it look at the result that the last round
// left.
void Lookup(benchmark::State& state, TMatch match) {
  const auto n = static_cast<int32_t>(state.range(0));
  TLookupSet set(n, match);
  for (auto _ : state) {
    set.Lookup->DeInitialize("bench round");
    set.Lookup->EnsureInitialized();
  }
  if (!set.Lookup->FFatalErrors.empty()) state.SkipWithError(set.Lookup->FFatalErrors.begin()->c_str());
  // Customers 0 to 9,999 have orders; the own records of the others stay empty.
  int32_t empty = 0;
  for (int32_t r = 0; r < n; ++r) empty += set.Lookup->ValueIndexOfRecord(r) == EmptyValueIndex ? 1 : 0;
  int32_t expected = 0;
  // Repeats the constructor's formula for the own customers. Any 12,000 consecutive records name
  // each customer once and so give 2,000 empty ones.
  for (int64_t r = 0; r < n; ++r) expected += (r * 104729) % OwnCustomers >= Customers ? 1 : 0;
  if (empty != expected) state.SkipWithError("the empty records differ");
  state.SetComplexityN(n);
  // Inverting the rate gives time per record: a round of 0.2 s over 400,000 records shows 500 ns.
  // It includes the aggregate over the orders, whose share per record shrinks as n grows.
  state.counters["time_per_record"] = benchmark::Counter(
      static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_LookupAttributeByCustomer(benchmark::State& state) { Lookup(state, TMatch::Name); }
// Complexity() fits a growth curve over the three sizes, using the n that each run sets.
BENCHMARK(BM_LookupAttributeByCustomer)
    ->Arg(100'000)
    ->Arg(400'000)
    ->Arg(1'600'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

void BM_LookupAttributeByCustomerNumber(benchmark::State& state) { Lookup(state, TMatch::Number); }
BENCHMARK(BM_LookupAttributeByCustomerNumber)
    ->Arg(100'000)
    ->Arg(400'000)
    ->Arg(1'600'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

void BM_LookupAttributeByRegionAndCustomer(benchmark::State& state) { Lookup(state, TMatch::RegionAndName); }
BENCHMARK(BM_LookupAttributeByRegionAndCustomer)
    ->Arg(100'000)
    ->Arg(400'000)
    ->Arg(1'600'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace

/*
 * Checks that the data cache keeps an expression item's output when its settings alone decide it,
 * and keeps nothing for an item whose text calls a function such as random() or whose computation
 * failed. The tests ask HasDeterministicOutputHash() and, after EnsureInitialized(), count the
 * states the cache holds under the item's UID. An edit keeps the UID, so the count adds up over
 * the texts one item has had. The last test opens the application twice over one store and counts
 * the loads.
 */
#include "attributes/UAttributeExpression.h"
#include "data/UDataCache.h"
#include "fixtures/tableitems/DataCacheTesting.h"
#include "fixtures/tableitems/OrdersApplicationTesting.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace DudizezAzevoz {
namespace {

// Expression attributes of the table "Orders", with the application's own data cache.
class NonDeterministicOutputs : public lu_test::TOrdersApplicationTest {
 protected:
  // The base must run first, because it makes the App whose cache is replaced here.
  // ALaterOpeningComputesTheirOutputAgain also calls this by hand after App.reset(), so it must
  // set up a whole application each time.
  void SetUp() override {
    TOrdersApplicationTest::SetUp();
    App->DataCache = std::make_unique<TDataCache>();
  }

  TTableItem* AddExpression(const std::string& name, const std::string& text) {
    auto item = std::make_unique<TAttributeExpression>(Orders);
    item->SetExpression(text);
    return Add(std::move(item), name);
  }
};

TEST_F(NonDeterministicOutputs, AnItemThatCallsSuchAFunctionIsNeverStored) {
  const struct {
    const char* name;
    const char* expression;
    bool deterministic;
  } rows[] = {
      {"realnow", "realnow()", false},
      {"realtoday", "realtoday()", false},
      {"random", "random(1000)", false},
      {"eval", "eval('1 + 2')", false},
      {"datetimeactivedatasource", "datetimeactivedatasource()", false},
      {"a name in other letter case", "RealNow()", false},
      {"inside a larger expression", "if(random(10) > 5, 'a', 'b')", false},
      {"a sum", "1 + 2", true},
      {"a function whose result its arguments fix", "round(2.5)", true},
      {"a text that names such a function", "'random(3)'", true},
  };
  int32_t index = 0;
  for (const auto& row : rows) {
    TTableItem* item = AddExpression("E" + std::to_string(++index), row.expression);
    // Rows expected to be deterministic are asked only after computing, further down.
    if (!row.deterministic) {
      EXPECT_FALSE(item->HasDeterministicOutputHash()) << row.name;
      EXPECT_FALSE(item->Initialized()) << row.name << ": known without computing";
    }
    item->EnsureInitialized();
    ASSERT_TRUE(item->FFatalErrors.empty()) << row.name << ": " << *item->FFatalErrors.begin();
    EXPECT_EQ(item->HasDeterministicOutputHash(), row.deterministic) << row.name;
    EXPECT_EQ(App->DataCache->GetInitializationStates(item->UID()).size(), row.deterministic ? 1u : 0u) << row.name;
  }
}

// The answer belongs to the settings: an edit that adds such a call is seen at the next store.
TEST_F(NonDeterministicOutputs, AnEditThatAddsSuchACallStopsTheStoring) {
  auto* item = static_cast<TAttributeExpression*>(AddExpression("Edited", "1 + 2"));
  item->EnsureInitialized();
  ASSERT_TRUE(item->HasDeterministicOutputHash());
  ASSERT_EQ(App->DataCache->GetInitializationStates(item->UID()).size(), 1u);
  item->SetExpression("random(10) + 2");
  item->EnsureInitialized();
  EXPECT_FALSE(item->HasDeterministicOutputHash());
  // The one state is still that of "1 + 2"; a count of 2 would mean that a random result had been
  // kept.
  EXPECT_EQ(App->DataCache->GetInitializationStates(item->UID()).size(), 1u) << "the new output was not stored";
  item->SetExpression("1 + 3");
  item->EnsureInitialized();
  EXPECT_TRUE(item->HasDeterministicOutputHash());
  // "1 + 2" and "1 + 3" now each have a state under the same UID.
  EXPECT_EQ(App->DataCache->GetInitializationStates(item->UID()).size(), 2u);
}

TEST_F(NonDeterministicOutputs, AFailedItemIsNeverStored) {
  TTableItem* item = AddExpression("Broken", "nosuchfunction(1)");
  item->EnsureInitialized();
  ASSERT_FALSE(item->FFatalErrors.empty());
  EXPECT_FALSE(item->HasDeterministicOutputHash());
  EXPECT_TRUE(App->DataCache->GetInitializationStates(item->UID()).empty());
}

// The application opened again with the cache the process kept: the plain item's output is loaded,
// the random one's computed anew.
TEST_F(NonDeterministicOutputs, ALaterOpeningComputesTheirOutputAgain) {
  // Declared outside the lambda so that it outlives the first application and carries its outputs
  // to the second.
  auto store = std::make_shared<lu_test::TDataCacheStore>();
  const auto open = [&] {
    const lu_test::TLentDataCache lent(store, App->DataCache);
    TTableItem* sum = AddExpression("Sum", "1 + 2");
    TTableItem* drawn = AddExpression("Drawn", "random(1000000)");
    sum->EnsureInitialized();
    drawn->EnsureInitialized();
    EXPECT_TRUE(sum->FFatalErrors.empty());
    EXPECT_TRUE(drawn->FFatalErrors.empty());
  };
  open();
  // The first opening finds an empty store, so both items are computed.
  EXPECT_EQ(store->OutputLoads(), 0);
  // The lambda reads App afresh at each call, so the second open() works on the application that
  // SetUp() makes here.
  App.reset();
  SetUp();
  open();
  EXPECT_EQ(store->OutputLoads(), 1) << "only the sum's";
}

}  // namespace
}  // namespace DudizezAzevoz

#include "fixtures/common/ErrorText.h"
#include "fixtures/tableitems/TableItemTesting.h"
#include "model/UExpressionString.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "ukiv/UKivTokens.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::ErrorText;
using lu_test::NameUID;
using lu_test::TItemWorld;
using lu_test::tableitems::TTestItem;

// An item of the join table that knows, as a join item does, which of its items stands for an
// attribute of another table.
class TCounterpartItem : public TTestItem {
 public:
  using TTestItem::TTestItem;
  std::map<TTableItem*, TTableItem*> Counterparts;

  TTableItem* MatchItemInTable(TTableItem* item, TBaseOptions options) override {
    const auto it = Counterparts.find(item);
    return it != Counterparts.end() ? it->second : TTestItem::MatchItemInTable(item, options);
  }
};

// The marked reference to the item of that test name, without the name written after it.
std::string Marker(const std::string& name) {
  return std::string{KivEscape, 'A'} + NameUID(name).ToString() + std::string{KivEscape, 'A'};
}
// The reference as an expression holds it: the marker and the name.
std::string Ref(const std::string& name) { return Marker(name) + name; }

// The source table "S" with A and B, their counterparts JA and JB in the join table "T", X in a third
// table "O", G in the global table, and the join table's item J that rewrites expressions.
class MatchingExpression : public testing::Test {
 protected:
  TItemWorld World;
  TCounterpartItem* J = nullptr;
  TTestItem* A = nullptr;

  void SetUp() override {
    TTable* source = World.AddTable("S", TUID(0x5, 1));
    TTable* third = World.AddTable("O", TUID(0x5, 2));
    A = World.Add("A", {}, 0, taNone, source);
    TTestItem* b = World.Add("B", {}, 0, taNone, source);
    World.Add("X", {}, 0, taNone, third);
    World.Add("G", {}, 0, taNone, World.DataSet.GetGlobalTable());
    World.Add("JA", {});
    World.Add("JB", {});
    auto join = std::make_unique<TCounterpartItem>(nullptr, std::make_unique<TTestItem::TSettings>());
    join->SetUID(NameUID("J"));
    join->SetName("J");
    J = static_cast<TCounterpartItem*>(World.Table->AddAttribute(std::move(join), false, false));
    J->Counterparts = {{A, World.Item("JA")}, {b, World.Item("JB")}};
  }
  std::string Matched(const std::string& text, TTableItem* source) {
    const TExpressionString expression(
        TExpressionStringSettings(eslScalar, ertBoolean, TKivAvailableScopesSet::FromBits(1), genNoHTML), text);
    return J->MatchingExpression(expression, source).Text();
  }
};

TEST_F(MatchingExpression, RePointsTheReferencesOfTheSourceTable) {
  TTableItem* sameTable = World.Item("JA");
  const struct {
    const char* name;
    std::string text;
    TTableItem* source;
    std::string expected;
  } rows[] = {
      {"same table, even with references elsewhere", Ref("JA") + " + " + Ref("X"), sameTable,
       Ref("JA") + " + " + Ref("X")},
      {"only global attributes", Ref("G") + " * 2", A, Ref("G") + " * 2"},
      {"two attributes, one twice", Ref("A") + " + " + Ref("B") + " - " + Ref("A"), A,
       Marker("JA") + "A + " + Marker("JB") + "B - " + Marker("JA") + "A"},
      {"global beside source", Ref("G") + " + " + Ref("B"), A, Ref("G") + " + " + Marker("JB") + "B"},
      {"no references", "1 + 2", A, "1 + 2"},
  };
  for (const auto& row : rows) EXPECT_EQ(Matched(row.text, row.source), row.expected) << row.name;
}

TEST_F(MatchingExpression, AnAttributeWithoutCounterpartEndsTheRewriting) {
  World.Add("C", {}, 0, taNone, A->Table());
  const std::string join = J->LogName();
  const struct {
    const char* name;
    std::string text;
    std::string message;
  } rows[] = {
      {"third table", Ref("A") + " + " + Ref("X"),
       join + ": Original attribute " + World.Item("X")->LogName() + " not found!"},
      {"no item", Ref("Gone"), join + ": Original attribute <Unknown> not found!"},
      {"no counterpart", Ref("C"),
       join + ": No join table item found for '" + World.Item("C")->LogName() + "' in join table 'T'"},
  };
  for (const auto& row : rows)
    EXPECT_EQ(ErrorText<convert_action_error>([&] { Matched(row.text, A); }), row.message) << row.name;
}

TEST(TableItemIndexName, IsTheNameOfAnyItemButAJoin) {
  TItemWorld world;
  TTestItem* item = world.Add("Price", {});
  EXPECT_EQ(item->IndexName(), "Price");
  item->Typeid = attJoin;
  EXPECT_THAT(lu_test::AssertionLine([&] { item->IndexName(); }),
              testing::HasSubstr("Assertion failed: Typeid != attJoin."));
}

}  // namespace
}  // namespace DudizezAzevoz

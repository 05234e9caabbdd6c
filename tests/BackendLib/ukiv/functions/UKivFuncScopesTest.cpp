#include "controls/UTableItemControl.h"
#include "model/UDependencyCallback.h"
#include "tableitems/system/UTableItemEndUserStateFilterList.h"
#include "fixtures/kiv/KivTreeTesting.h"
#include "fixtures/kiv/TreeExpressionFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using testing::IsEmpty;

// Two levels over six records: Region a (records 0, 1, 3) and b (2, 4, 5), then the records.
class KivScopes : public lu_test::KivTreeFixture {
 protected:
  void SetUp() override {
    KivTreeFixture::SetUp();
    Region = Attribute("Region", {"a", "a", "b", "a", "b", "b"});
    Amount = Attribute("Amount", {"1", "2", "3", "4", "5", "6"}, adtInteger);
    MakeView({Region});
    Build();
  }
  TAttributePlain* Region = nullptr;
  TAttributePlain* Amount = nullptr;
};

TEST_F(KivScopes, AttributeValuesAreReadAtRecordNodes) {
  EXPECT_EQ(Describe(1), "a(3) b(3)");
  RunRows({{{2, 0}, "Amount", "integer 1"}, {{2, 5}, "Amount + 1", "integer 7"}});
}

// What the scope functions report about their arguments, at construction and at type determination.
TEST_F(KivScopes, WrongArgumentsAreReported) {
  struct Row {
    const char* Expression;
    std::vector<std::string> Messages;
  };
  const Row rows[] = {
      // A number read with a decimal separator other than the point.
      {"1 . Amount", {"Invalid scope: \"1\". Perhaps the wrong decimal separator?"}},
      // Only the first error of an expression says something about the scope.
      {"upper(1, 2) + 1 . Amount", {"Too many parameters for function \"upper\"."}},
      {"uniquerecords(1, Amount)", {"Argument should be a list of records."}},
      // An error of a kind reaches the expression once.
      {"uniquerecords(1, 3)", {"Argument should be a list of records."}},
      {"uniquerecords(filter(1, 1), Nothing)",
       {"Argument should be a list of records.", "Attribute unknown: Nothing."}},
      {"selectednodes(1)", {"Incompatible type for function selected."}},
      // linseries reads its arguments as single values.
      {"linseries(filter(1, 1), 2, 1)", {"List encountered where a scalar was expected."}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Expression);
    EXPECT_EQ(MessagesAt(row.Expression, {1, 0}), row.Messages);
  }
}

// Text that a user may type reaches no assertion, at any level.
TEST_F(KivScopes, MalformedScopesAreMessagesNotFailures) {
  const char* expressions[] = {
      "Amount .", ". Amount", "records .", "1 . 2", "records.records", "parent . 1.5", "Amount.Amount",
      "records.records.Amount", "uniquerecords(records)", "uniquerecords(records, Amount, Amount)",
      "uniquerecords(records, records)", "uniquerecords(parent, Region)", "uniquerecords(children, Region)",
      "filter(records)", "filter(parent, 1)", "filter(records, records)", "filter(Amount, true)",
      "selectednodes()", "selectednodes(records, 1)", "selectednodes(Amount)", "selectednodes(parent)",
      "{T}.Amount", "{T}.records.Amount", "{T}.",
  };
  for (const char* expression : expressions) {
    for (const lu_test::KivTreeNode at : {lu_test::KivTreeNode{0, 0}, {1, 1}, {2, 3}}) {
      SCOPED_TRACE(std::string(expression) + " at " + std::to_string(at.Depth));
      EXPECT_NO_THROW(MessagesAt(expression, at));
      EXPECT_NO_THROW(EvaluateAt(expression, at));
    }
  }
}

TEST_F(KivScopes, SelectedNodesNeedsTheCompleteTree) {
  auto scopes = lu_test::AllScopes();
  scopes.Exclude(ssTreeComplete);
  const std::vector<std::string> messages = MessagesAt("selectednodes(1)", {1, 0}, scopes);
  EXPECT_EQ(messages.front(), "Use of \"selectednodes\" scope not allowed here.");
}

TEST_F(KivScopes, RightOperandIsEvaluatedAtEachNodeOfTheLeftInOrder) {
  RunRows({
      {{1, 0}, "records.Amount", "integer 1 | integer 2 | integer 4"},
      {{1, 1}, "records", "node 2:3 r2 | node 2:4 r4 | node 2:5 r5"},
      // For each child in order, every record of that child in order.
      {{0, 0}, "children.records.Amount", "integer 1 | integer 2 | integer 4 | integer 3 | integer 5 | integer 6"},
      {{0, 0}, "sum(children.records.Amount)", "integer 21"},
      {{2, 2}, "parent.sum(records.Amount)", "integer 7"},
      {{2, 4}, "parent.Region", "text b"},
      {{2, 1}, "prev.Amount", "integer 1"},
      // The first child has no previous sibling: the value is empty, a list at it has no element.
      {{2, 0}, "prev.Amount", "integer@-2 "},
      {{1, 1}, "prev.records.Amount", "integer 1 | integer 2 | integer 4"},
      {{1, 0}, "prev.records.Amount", "<empty>"},
  });
  EXPECT_THAT(MessagesAt("prev.Amount", {2, 0}), IsEmpty());
}

// A scalar change of scope hands out its kept result while the scope node stays the same, but not when
// the right operand reads a variable of the evaluation node.
TEST_F(KivScopes, KeptResultIsOnlyReusedForTheSameScopeNode) {
  auto kiv = CompileAt("parent.Region");
  EXPECT_EQ(Evaluate(*kiv, {2, 0}), "text a");
  EXPECT_EQ(Evaluate(*kiv, {2, 1}), "text a");
  EXPECT_EQ(Evaluate(*kiv, {2, 3}), "text b");
  auto outer = CompileAt("var v := Amount; parent.(v * 10)");
  EXPECT_EQ(Evaluate(*outer, {2, 0}), "integer 10");
  EXPECT_EQ(Evaluate(*outer, {2, 1}), "integer 20");
}

TEST_F(KivScopes, FilterKeepsTheNodesWhereTheConditionIsTrue) {
  Attribute("Score", {"5", "", "0", "7", "", "3"}, adtInteger);
  RunRows({
      {{1, 0}, "filter(records, Amount > 1)", "node 2:1 r1 | node 2:2 r3"},
      {{1, 0}, "filter(records, Amount > 1).Amount", "integer 2 | integer 4"},
      {{1, 0}, "filter(records, Amount > 10)", "<empty>"},
      {{0, 0}, "filter(children, Region = \"b\")", "node 1:1"},
      // Records without a score count as not passing.
      {{0, 0}, "filter(records, Score > 1).Amount", "integer 1 | integer 4 | integer 6"},
      {{0, 0}, "filter(records, not (Score > 1)).Amount", "integer 3"},
  });
}

// A control that selects the values it is given of one attribute.
class TValueSelectingControl : public TTableItemControl {
 public:
  TTableItem* FilterAttribute = nullptr;
  TValueIndex Selected = 0;

  bool HasAnySelectedValue(const TDependencyCallback&) const override { return true; }
  TTableItem* FindFilterAttribute() const override { return FilterAttribute; }
  bool IsValueIndexSelected(TValueIndex v) const override { return v == Selected; }
  int32_t ValueIndexOfRecord(int32_t) const override { return 0; }
  int32_t UniqueValueCount() const override { return 0; }
  void OverrideInitialized(int32_t) override {}
  void InitializeImpl() override {}
};

TEST_F(KivScopes, SelectedNodesHoldSelectedRecordsOrAreSelectedByTheControls) {
  RunRows({{{0, 0}, "selectednodes(children)", "<empty>"}});
  Level(1).SetSelectedCount(1, 2);
  Level(2).SetSelectedCount(4, 1);
  RunRows({
      {{0, 0}, "selectednodes(children)", "node 1:1"},
      {{1, 1}, "selectednodes(records)", "node 2:4 r4"},
      {{1, 0}, "selectednodes(records)", "<empty>"},
  });
  // A selection filter of the end user, as a click on a chart makes one.
  auto* control = static_cast<TValueSelectingControl*>(
      Table->AddAttribute(std::make_unique<TValueSelectingControl>(), false, false));
  DataSet.AddToAttributeUIDCache(control);
  control->FilterAttribute = Level(1).DivisionAttribute;
  control->Selected = Level(1).NValueIndex[0];
  control->FUserFilterKind = ufSelection;
  App.AddUserFilter(*control);
  // The records of the selected category through their parent, and the nodes that hold selected records.
  RunRows({
      {{0, 0}, "selectednodes(children)", "node 1:0 | node 1:1"},
      {{1, 0}, "selectednodes(records)", "node 2:0 r0 | node 2:1 r1 | node 2:2 r3"},
      {{1, 1}, "selectednodes(records)", "node 2:4 r4"},
  });
}

// The selection filters may change what is selected: the expression depends on their list, which the
// compilation makes when the application has none yet.
TEST_F(KivScopes, SelectedNodesDependOnTheSelectionFilterList) {
  auto kiv = CompileAt("count(selectednodes(children))");
  EXPECT_EQ(Evaluate(*kiv, {0, 0}), "integer 0");
  const TUID list = App.GetTableItemSelectionFilters(NoDependencyTracking)->UID();
  EXPECT_TRUE(kiv->METAInfo.Dependencies.contains(list));
}

// Four records with the values b, a, b, c under the root.
class KivUniqueRecords : public lu_test::KivTreeFixture {
 protected:
  void SetUp() override {
    KivTreeFixture::SetUp();
    Attribute("A", {"b", "a", "b", "c"});
    Attribute("N", {"1", "2", "3", "4"}, adtInteger);
    MakeView({});
    Build();
  }
};

TEST_F(KivUniqueRecords, FirstRecordOfEachValueInListOrder) {
  RunRows({
      {{0, 0}, "uniquerecords(records, A)", "node 1:0 r0 | node 1:1 r1 | node 1:3 r3"},
      {{0, 0}, "uniquerecords(records, A).A", "text b | text a | text c"},
      {{0, 0}, "count(uniquerecords(records, A))", "integer 3"},
      {{0, 0}, "sum(uniquerecords(records, A).N)", "integer 7"},
      // A list that is not the records function itself is walked element by element.
      {{0, 0}, "uniquerecords(filter(records, true), A)", "node 1:0 r0 | node 1:1 r1 | node 1:3 r3"},
      {{0, 0}, "uniquerecords(filter(records, N > 1), A)", "node 1:1 r1 | node 1:2 r2 | node 1:3 r3"},
      {{0, 0}, "uniquerecords(filter(records, N > 4), A)", "<empty>"},
      {{1, 2}, "uniquerecords(records, A)", "node 1:2 r2"},
  });
}

// An item with two values whose records have the given value indexes, also ones outside its values, as
// the Rest of a binning and a value added after typing are.
class TIndexItem : public TTableItemDummy {
 public:
  std::vector<TValueIndex> FRecords;

  explicit TIndexItem(std::vector<TValueIndex> records) : FRecords(std::move(records)) {
    FName = "I";
    FDisplayName = FName;
    FUID = TUID::CreateUnique();
  }
  std::string TypeName() const override { return "TIndexItem"; }
  int32_t UniqueValueCount() const override { return 2; }
  int32_t ValueIndexOfRecord(int32_t record) const override { return FRecords[static_cast<size_t>(record)]; }

 protected:
  void InitializeImpl() override { SetComputedDisplaySettings(TDisplaySettings()); }
};

// Every index outside -4 .. count - 1 counts as one value of its own; the unknown index has its own mark.
TEST_F(KivUniqueRecords, IndexesOutsideTheValuesShareOneMark) {
  TTableItem* item = Table->AddAttribute(std::make_unique<TIndexItem>(std::vector<TValueIndex>{RestValueIndex, 0, 57, -1}),
                                         false, false);
  DataSet.AddToAttributeUIDCache(item);
  RunRows({
      {{0, 0}, "uniquerecords(records, I)", "node 1:0 r0 | node 1:1 r1 | node 1:3 r3"},
      {{0, 0}, "uniquerecords(filter(records, true), I)", "node 1:0 r0 | node 1:1 r1 | node 1:3 r3"},
  });
}

TEST_F(KivUniqueRecords, ArgumentsMustBeRecordsAndAnAttribute) {
  struct Row {
    const char* Expression;
    std::string Message;
  };
  const Row rows[] = {
      {"uniquerecords(records, 3)", "Argument should be an attributes."},
      {"uniquerecords(records, N + 1)", "Argument should be an attributes."},
      {"uniquerecords(records.A, A)", "Argument should be a list of records."},
      {"uniquerecords(current, A)", "Argument should be a list of records."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Expression);
    EXPECT_THAT(MessagesAt(row.Expression, {0, 0}), testing::Contains(row.Message));
  }
}

// Region over Kind over the records; Region b has no record of Kind k2, and its empty node is added.
class KivScopesWithEmptyNodes : public lu_test::KivTreeFixture {
 protected:
  void SetUp() override {
    KivTreeFixture::SetUp();
    TAttributePlain* region = Attribute("Region", {"a", "a", "b", "a", "b", "b"});
    TAttributePlain* kind = Attribute("Kind", {"k1", "k2", "k1", "k1", "k1", "k1"});
    Attribute("Amount", {"1", "2", "3", "4", "5", "6"}, adtInteger);
    MakeView({region, kind});
    ViewLevel(2).AddEmptyNodes = true;
    Build();
  }
};

TEST_F(KivScopesWithEmptyNodes, NodesWhereTheRightOperandIsEmptyAreSkipped) {
  EXPECT_EQ(Describe(2), "k1(2) k2(1) k1(3) k2(0)");
  RunRows({
      {{1, 1}, "children", "node 2:2 | node 2:3"},
      {{1, 1}, "children.records.Amount", "integer 3 | integer 5 | integer 6"},
      {{1, 1}, "children.first(records.Amount)", "integer 3 | integer@-2 "},
      {{0, 0}, "children.children.records.Amount",
       "integer 1 | integer 4 | integer 2 | integer 3 | integer 5 | integer 6"},
      {{0, 0}, "uniquerecords(records, Kind)", "node 3:0 r0 | node 3:2 r1"},
      {{0, 0}, "uniquerecords(children.records, Kind)", "node 3:0 r0 | node 3:2 r1"},
      {{1, 1}, "uniquerecords(records, Kind)", "node 3:3 r2"},
  });
}

class KivScopesOfTheCheckTree : public lu_test::TreeExpressionFixture {
 protected:
  // One row per node of every level: values[depth] lists the integers in node order.
  void RunPerNode(const std::string& expression, const std::vector<std::vector<int32_t>>& values) {
    std::vector<lu_test::KivTreeRow> rows;
    for (size_t depth = 0; depth < values.size(); ++depth)
      for (size_t index = 0; index < values[depth].size(); ++index)
        rows.push_back({{static_cast<int32_t>(depth), static_cast<int32_t>(index)}, expression,
                        "integer " + std::to_string(values[depth][index])});
    RunRows(rows);
  }
  // The expression is true at every node of every level.
  void RunEverywhere(const std::string& expression) {
    std::vector<lu_test::KivTreeRow> rows;
    for (int32_t depth = 0; depth < Tree->LevelCount(); ++depth)
      for (int32_t index = 0; index < Level(depth).LevelNodesCount; ++index)
        rows.push_back({{depth, index}, expression, "boolean True"});
    RunRows(rows);
  }
};

// A null A is unequal to 1, so filter keeps those records for A <> 1 and sums nothing for them.
TEST_F(KivScopesOfTheCheckTree, FilterOverTheRecordsOfEveryNode) {
  const std::vector<int32_t> equalOne = {1, 1, 1, 0, 0, 0, 0, 1, 0, 0};
  RunPerNode("count(filter(records, A = 1))",
             {{4}, {4}, {3, 1}, equalOne, equalOne, {1, 0, 1, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}});
  const std::vector<int32_t> unequalOne = {1, 0, 2, 0, 2, 1, 1, 2, 1, 0};
  RunPerNode("count(filter(records, A <> 1))",
             {{10}, {10}, {5, 5}, unequalOne, unequalOne, {0, 1, 0, 0, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1}});
  const std::vector<int32_t> sums = {0, 0, 5, 0, 2, 4, 0, 3, 4, 0};
  RunPerNode("sum(filter(records, A <> 1).A)",
             {{18}, {18}, {7, 11}, sums, sums, {0, 0, 0, 0, 2, 3, 0, 2, 4, 0, 0, 0, 3, 4}});
}

TEST_F(KivScopesOfTheCheckTree, InvariantsOfFilterAndUniqueRecords) {
  RunEverywhere("count(filter(records, false)) = 0");
  RunEverywhere("count(filter(children, false)) = 0");
  RunEverywhere("count(unique(records.A)) = count(uniquerecords(records, A).1)");
  RunEverywhere("count(prev.1) = 1");
}

}  // namespace

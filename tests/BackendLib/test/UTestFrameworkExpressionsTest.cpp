// The fixture's expression checks and their NULL rewritings.
#include "TesterTesting.h"
#include "application/document/UApplication.h"
#include "attributes/UAttributeExpression.h"
#include "data/UAttributeDatasource.h"
#include "data/UTableEdit.h"
#include "log/ULogging.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "views/UTree.h"
#include "views/UTreeLevel.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <gmock/gmock.h>

namespace {

using namespace DudizezAzevoz;
using testing::HasSubstr;

class TesterExpressions : public lu_test::TesterTest<> {
 protected:
  void SetUp() override {
    lu_test::TesterTest<>::SetUp();
    T->NewApplication();
  }
};

TEST_F(TesterExpressions, NullRewritings) {
  struct Row {
    const char* Name;
    std::string Text;
    int32_t Variant;
    std::string Rewritten;
  };
  const std::vector<Row> rows = {
      {"variant 0 keeps the text", "translate('hello') = 'world'", 0, "translate('hello') = 'world'"},
      {"variant 1 in front", "translate('hello') = 'world'", 1, "translate(NULL + 'hello') = 'world'"},
      {"variant 2 behind", "translate(NULL + 'hello') = 'world'", 2, "translate(NULL + 'hello' + NULL) = 'world'"},
      {"variant 2 with separators", "f(a, b)", 2, "f(a+ NULL,  b + NULL)"},
      {"variant 1 with separators", "f(a, b)", 1, "f(NULL + a, NULL + b)"},
      {"no brackets", "1 = 1", 1, "1 = 1"},
      {"no brackets behind", "1 = 1", 2, "1 = 1"},
      {"braced names and comments", "{if}(1) // c", 1, "{if}(NULL + 1) // c"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    EXPECT_EQ(T->InsertNullArguments(row.Text, T->FApplication->MultiDataSet().GetGlobalTable(), row.Variant),
              row.Rewritten);
  }
}

TEST_F(TesterExpressions, ExpectTrueInEveryPass) {
  T->ExpectTrue("1 = 1");
  T->ExpectTrue("1 = 1", false);
  T->ExpectTrue("upper('a') = 'A'");
  EXPECT_NE(T->FApplication->MultiDataSet().GetTableByName("T1"), nullptr);
  EXPECT_EQ(FailureOf([&] { T->ExpectTrue("1 = 2"); }), "FAIL: T: Init: 1 = 2: Expected expression to result in true");
  EXPECT_THAT(FailureOf([&] { T->ExpectTrue("1 +"); }), HasSubstr("FAIL: T: Init: 1 +: Error in expression: "));
  T->ExpectParseOrTypeError("1 +");
  T->CheckExpressionError("translate(text('constant'))");
  EXPECT_EQ(FailureOf([&] { T->ExpectParseOrTypeError("1 = 1"); }),
            "FAIL: T: Init: 1 = 1: Expected to have parse or type error");
}

// An edit table, original and copy, whose attribute C is named like the alias of children: D's bare C is
// that list, which cannot stand where one value is expected.
TEST_F(TesterExpressions, ABareNameOfAFunctionInACopiedApplicationIsTheFunction) {
  const std::unique_ptr<TApplication> copy = T->CloneApplication(T->FApplication);
  for (TApplication* application : {T->FApplication, copy.get()}) {
    SCOPED_TRACE(application == copy.get() ? "the copy" : "the original");
    TTableEdit* table = T->CreateEditTable(application, "E", {});
    T->AddDataAttribute(table, "A", {"p", "q"}, adtString);
    T->AddExpressionAttribute(table, "C", "A + 'x'");
    TTableItem* d = T->AddExpressionAttribute(table, "D", "C + 'y'");
    EXPECT_THAT(d->ErrorText(), testing::Contains(HasSubstr("List encountered where a scalar was expected.")));
  }
}

using TesterWithoutApplication = lu_test::TesterTest<>;

TEST_F(TesterWithoutApplication, ExpectTrueNeedsAnApplication) {
  EXPECT_THAT(FailureOf([&] { T->ExpectTrue("1 = 1"); }), HasSubstr("Object is nullptr"));
}

class TesterLevels : public TesterExpressions {
 protected:
  void SetUp() override {
    TesterExpressions::SetUp();
    TTable* table = T->CreateEditTable("D", {});
    TTableItem* value = T->AddDataAttribute(table, "V", {"y", "x", "y"}, adtString);
    T->FApplication->MultiDataSet().RebuildAttributeUIDCache(false);
    View = std::make_unique<TView>(nullptr, T->FApplication);
    View->FUID = TUID::CreateUnique();
    View->Settings.TableName.UID = table->UID();
    auto byValue = std::make_unique<TViewLevel>(View.get());
    byValue->InternalAttribute = {{value->UID(), value->Name()}};
    View->InsertLevel(std::move(byValue), 1);
    View->InsertLevel(std::make_unique<TViewLevel>(View.get()), 2);
    Tree = std::make_unique<TTree>(View->GetLevel(0), &View->Settings, table, nullptr, false);
    TTreeMapNode root;
    Tree->BuildTree(View.get(), root);
  }
  void TearDown() override {
    Tree.reset();
    View.reset();
    TesterExpressions::TearDown();
  }
  std::unique_ptr<TView> View;
  std::unique_ptr<TTree> Tree;
};

TEST_F(TesterLevels, LevelValuesInEveryPass) {
  ASSERT_EQ(Tree->LevelCount(), 3);
  // The level keeps the values in the order the records first show them.
  T->CheckLevelValues(*Tree, 1, {"y", "x"}, "V", true);
  T->CheckTreeLevelValues(*Tree, 2, "V", {"y", "y", "x"}, true);
  T->CheckTrueOnAllLevels(*Tree, "1 = 1", true, true);
  // The designer's notation is converted: no reference is evaluated by name.
  EXPECT_EQ(TakeCollectedLogMessages(), std::vector<std::string>{});
  EXPECT_EQ(FailureOf([&] { T->CheckLevelValues(*Tree, 1, {"x"}, "V", true); }),
            "FAIL: T: Init: Level count (2) differs from given values count (1)");
  EXPECT_EQ(FailureOf([&] {
              T->CheckLevelValues(*Tree, 1, {"y", "z"}, "V", true);
            }),
            "FAIL: T: Init: V: Expression mismatch. Depth: 1 Index: 1 Calculated: [x] Expected: [z]");
  EXPECT_THAT(FailureOf([&] { T->CheckTrueOnAllLevels(*Tree, "V = 'x'", true, false); }),
              HasSubstr("V = 'x': Expression mismatch. Depth: 1 Index: 0"));
}

// Tree functions have no value without a node: the conversion of the text may not ask for one.
TEST_F(TesterLevels, TreeFunctionsAreConvertedWithoutANode) {
  T->CheckLevelValues(*Tree, 2, {"0", "1", "0"}, "nodeindex", false);
  T->CheckTrueOnAllLevels(*Tree, "levelindex >= 0", true, true);
  EXPECT_EQ(FailureOf([&] { T->CheckLevelValues(*Tree, 1, {"1", "1"}, "levelindex + nodeindex", false); }),
            "FAIL: T: Init: levelindex + nodeindex: Expression mismatch. Depth: 1 Index: 1 Calculated: [2] "
            "Expected: [1]");
}

// The computed value is read in the expected value's type; a value that cannot be read so is a mismatch,
// not the stand-in the reading gives.
TEST_F(TesterLevels, TheExpectedValueComparesInItsOwnType) {
  T->CheckLevelValues(*Tree, 2, {"1.0", "2", "1"}, "nodeindex + 1", false);
  const struct {
    const char* name;
    int32_t level;
    std::vector<std::string> expected;
    const char* text;
    const char* failure;
  } rows[] = {
      {"an integer against a fraction", 2, {"1.4", "2", "1"}, "nodeindex + 1",
       "FAIL: T: Init: nodeindex + 1: Expression mismatch. Depth: 2 Index: 0 Calculated: [1] Expected: [1.4]"},
      {"a text against a boolean", 1, {"true", "true"}, "V",
       "FAIL: T: Init: V: Expression mismatch. Depth: 1 Index: 0 Calculated: [y] Expected: [true]"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(FailureOf([&] { T->CheckLevelValues(*Tree, row.level, row.expected, row.text, false); }), row.failure);
  }
}

// A category cache fills its entry only where an evaluation starts.
TEST_F(TesterLevels, EveryNodeIsEvaluatedFromTheStart) {
  T->CheckLevelValues(*Tree, 1, {"2", "1"}, "categorycache(count(records))", false);
}

// A name the table lacks fails as the level's expression error, not as a thrown conversion.
TEST_F(TesterLevels, NameTheTableLacksIsTheLevelsExpressionError) {
  EXPECT_EQ(FailureOf([&] {
              T->CheckLevelValues(*Tree, 1, {"y", "x"}, "Nope", true);
            }),
            "FAIL: T: Init: Nope: Error in DetermineTypes expression: Attribute unknown: Nope.");
}

}  // namespace

// Record orders under sorts: the nodes of an aggregate attribute's own tree sorted by value and by
// expression (the empty and the error value, integers beyond 32 bits), custom sort expressions and
// what they do to level sorts, to an orderby join, and to the sort positions and unique-value
// colours of an attribute. Cases 1 to 5 read each order through nodeindexinlevel, whose value per
// record is the position of the record's node in its level.
#include "application/document/UApplication.h"
#include "attributes/UAttributeAggregate.h"
#include "data/UAttributeDatasource.h"
#include "data/UTableEdit.h"
#include "data/UTableJoin.h"
#include "lu/assert_cast.h"
#include "lu/assert_not_null.h"
#include "model/UDisplaySettings.h"
#include "tableitems/UTableItem.h"
#include "tableitems/system/UTableItemSortOrder.h"
#include "tableitems/system/UTableItemUniqueValueColors.h"
#include "tables/UTable.h"
#include "test/UTest.h"
#include "test/UTestFramework.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz::UTestAttributeAggregateSort {

// A case's values of the first column that it runs with both as numbers and as texts.
const TAttributeDataType BothInputTypes[] = {adtInteger, adtString};

struct MyTester : TTester {
  std::string ToInternalText(const std::string& text, TTable* table) { return ToInternal(FApplication, text, {table}); }

  static TViewLevel* LastLevel(TTableItem* aggregate) {
    TView& tree = *lu::assert_cast<TAttributeAggregate>(aggregate)->ViewForTree;
    return tree.GetLevel(tree.LevelCount() - 1);
  }

  void SetLevelSortExpression(TTableItem* aggregate, const std::string& text) {
    TViewLevel* level = LastLevel(aggregate);
    level->SortMethod = soExpression;
    level->SortDirection = stAscending;
    level->SortExpression.SetText(ToInternalText(text, aggregate->Table()));
    aggregate->DeInitialize("Set level sort expression");
  }

  void SetCustomSortExpression(TTableItem* attribute, const std::string& text) {
    TDisplaySettings settings = attribute->CopyOfDisplaySettings();
    settings.UseCustomSort = true;
    settings.SortExpressionValue.SetText(ToInternalText(text, attribute->Table()));
    // Storing settings that differ de-initializes with "Updated display settings.".
    if (!(settings == attribute->DisplaySettings())) attribute->SetDisplaySettings(settings);
    attribute->DeInitialize("Set custom sort expression");
  }

  TTableEdit* NewTable() {
    NewApplication();
    return CreateEditTable("T1", {});
  }

  // The aggregate "nodeindexinlevel" of the records, on a tree of its two default levels.
  TAttributeAggregate* AddNodeIndexAggregate(TTable* table, const std::string& name) {
    auto* aggregate = lu::assert_cast<TAttributeAggregate>(AddAggregateAttribute(table, name, "nodeindexinlevel"));
    aggregate->ExpressionLevel = 1;
    return aggregate;
  }

  // The aggregate with a level inserted above the records that divides them by the attribute.
  TAttributeAggregate* AddGroupedAggregate(TTable* table, TTableItem* groupBy) {
    auto* aggregate =
        lu::assert_cast<TAttributeAggregate>(AddAggregateAttribute(table, "aggregate", "nodeindexinlevel"));
    TView& tree = *aggregate->ViewForTree;
    TViewLevel* level = tree.InsertLevel(std::make_unique<TViewLevel>(&tree), 1);
    TTableItemRef reference;
    reference.UID = groupBy->UID();
    level->SetGUIAttribute(reference);
    aggregate->ExpressionLevel = 2;
    return aggregate;
  }

  static void SortLevel(TAttributeAggregate* aggregate, TSortMethod method, TSortDirection direction) {
    TViewLevel* level = aggregate->ViewForTree->GetLevel(1);
    level->SortMethod = method;
    level->SortDirection = direction;
    aggregate->DeInitialize("test");
  }

  void TestCustomSort() {
    StartTest("Test custom sort");
    for (const TAttributeDataType typeOfA : BothInputTypes) {
      TTableEdit* table = NewTable();
      TTableItem* a = AddDataAttribute(table, "A", {"1", "0", "3", "4", "2"}, typeOfA);
      AddDataAttribute(table, "B", {"0", "1", "2", "4", "3"}, adtInteger);
      TTableItem* aggregate = AddNodeIndexAggregate(table, "aggregate");
      SetLevelSortExpression(aggregate, "A");
      SetCustomSortExpression(a, "-B");
      // Ascending by A's custom key -B with A's default direction comes out descending by -B.
      CheckAttributeValues("T1:aggregate", {"0", "1", "2", "4", "3"});
    }
  }

  void TestLevelSort() {
    StartTest("Test level sort");
    for (const TAttributeDataType typeOfA : BothInputTypes) {
      TTableEdit* table = NewTable();
      AddDataAttribute(table, "A", {"1", "0", "3", "4", "2"}, typeOfA);
      TTableItem* aggregate = AddNodeIndexAggregate(table, "aggregate");
      // An empty sort expression keeps table order.
      TViewLevel* records = LastLevel(aggregate);
      records->SortMethod = soExpression;
      records->SortDirection = stAscending;
      records->SortExpression.SetText(ToInternalText("", table));
      aggregate->DeInitialize("Set level sort expression");
      CheckAttributeValues("T1:aggregate", {"0", "1", "2", "3", "4"});
      SetLevelSortExpression(aggregate, "A");
      CheckAttributeValues("T1:aggregate", {"1", "0", "3", "4", "2"});
    }
  }

  void TestLevelSortByValue() {
    StartTest("Test level sort");
    for (const TAttributeDataType typeOfA : BothInputTypes) {
      TTableEdit* table = NewTable();
      AddDataAttribute(table, "A", {"1", "-2", "2", "-3", "3", "-2", "4"}, typeOfA);
      // Empty for -2, the error value for -3, the text of A otherwise.
      TTableItem* expr = AddExpressionAttribute(table, "expr",
                                                "\n\t\t\t\t\tif (\n"
                                                "\t\t\t\t\t\ttext(A) = '-2', null, // EmptyValueIndex (-2)\n"
                                                "\t\t\t\t\t\ttext(A) = '-3', error, // ConversionErrorValueIndex (-3)\n"
                                                "\t\t\t\t\t\ttext(A)                // Other value indices can't be "
                                                "constructed directly\n"
                                                "\t\t\t\t\t)\n\t\t\t\t");
      TAttributeAggregate* aggregate = AddGroupedAggregate(table, expr);
      StartSubTest("Sort A..Z");
      SortLevel(aggregate, soValue, stAscending);
      CheckAttributeValues("T1:aggregate", {"0", "4", "1", "6", "2", "5", "3"});
      StartSubTest("Sort Z..A");
      SortLevel(aggregate, soValue, stDescending);
      CheckAttributeValues("T1:aggregate", {"6", "1", "5", "0", "4", "2", "3"});
    }
  }

  void TestLevelSortByExpression() {
    StartTest("Test level sort");
    TTableEdit* table = NewTable();
    AddDataAttribute(table, "A", {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"}, adtInteger);
    AddDataAttribute(table, "sortvalue",
                     {"1", "-2", "2", "-3", "2147483637", "-2", "2147483647", "-3", "2147483657", "-3", "3", "-2", "4"},
                     adtInteger);
    TTableItem* sortexpr =
        AddExpressionAttribute(table, "sortexpr",
                               "\n\t\t\t\t\tif (\n"
                               "\t\t\t\t\t\ttext(sortvalue) = '-2', null,  // EmptyValueIndex (-2)\n"
                               "\t\t\t\t\t\ttext(sortvalue) = '-3', error, // ConversionErrorValueIndex (-3)\n"
                               "\t\t\t\t\t\tsortvalue                      // Other value indices can't be "
                               "constructed directly\n"
                               "\t\t\t\t\t)\n\t\t\t\t");
    TAttributeAggregate* aggregate = AddGroupedAggregate(table, sortexpr);
    StartSubTest("Sort expression ascending");
    aggregate->ViewForTree->GetLevel(1)->SortExpression.SetText(ToInternalText("sortexpr", table));
    SortLevel(aggregate, soExpression, stAscending);
    CheckAttributeValues("T1:aggregate", {"0", "10", "1", "7", "4", "11", "5", "8", "6", "9", "2", "12", "3"});
    StartSubTest("Sort expression descending");
    SortLevel(aggregate, soValue, stDescending);
    CheckAttributeValues("T1:aggregate", {"12", "3", "11", "0", "8", "4", "7", "1", "6", "2", "10", "5", "9"});
  }

  void TestTableOrderBy() {
    StartTest("TestTableOrderBy");
    StartSubTest("Setup");
    TTableEdit* table = NewTable();
    AddDataAttribute(table, "A", {"1", "0", "3", "4", "2"}, adtInteger);
    AddDataAttribute(table, "B", {"5", "9", "4", "2", "1"}, adtInteger);
    TTableItem* aggregate = AddNodeIndexAggregate(table, "aggregate");
    StartSubTest("A");
    SetLevelSortExpression(aggregate, "A");
    CheckAttributeValues("T1:aggregate", {"1", "0", "3", "4", "2"});
    StartSubTest("-A");
    SetLevelSortExpression(aggregate, "-A");
    CheckAttributeValues("T1:aggregate", {"3", "4", "1", "0", "2"});
    CheckAttributeValues("T1:B", {"5", "9", "4", "2", "1"});

    StartSubTest("Join table");
    TTableJoin* join = CreateJoinTable("T1");
    EditJoinTable(join, "T1 orderby A");
    const std::string joinName = join->Name();
    TTableItem* inJoin = AddNodeIndexAggregate(join, "aggregateInJoin");
    StartSubTest("order join on A");
    SetLevelSortExpression(inJoin, "A");
    // The join already holds its records in A order.
    CheckAttributeValues(joinName + ":aggregateInJoin", {"0", "1", "2", "3", "4"});
    StartSubTest("order join on -A");
    SetLevelSortExpression(inJoin, "-A");
    CheckAttributeValues(joinName + ":aggregateInJoin", {"4", "3", "2", "1", "0"});
    CheckAttributeValues(joinName + ":B", {"9", "5", "1", "4", "2"});

    StartSubTest("CustomSortExpr -Value");
    SetCustomSortExpression(FindAttr("T1:A"), "-Value");
    CheckAttributeValues(joinName + ":B", {"2", "4", "1", "5", "9"});
    StartSubTest("Join table (virtual)");
    EditJoinTable(join, "T1 where true orderby A");
    CheckAttributeValues(join->Name() + ":B", {"2", "4", "1", "5", "9"});
  }

  // The sort position of every record's value, as the sort order item gives them.
  void CheckSortPositions(TTableItemSortOrder& order, const std::vector<TValueIndex>& valueIndexes,
                          const std::vector<int32_t>& expected) {
    const auto& output = *lu::assert_cast<TTableItemSortOrder::TOutput>(order.InitializedOutput());
    for (size_t i = 0; i < expected.size(); ++i) {
      const auto at = static_cast<size_t>(valueIndexes[i] + 4);
      Check(at < output.FSortPositions.size(), "No sort position for record " + std::to_string(i));
      CheckEqualNumber(output.FSortPositions[at], expected[i], "");
    }
  }

  void TestAttributeSortOrder() {
    StartTest("Test attribute Sort Order");
    TTableEdit* table = NewTable();
    TTableItem* a = AddDataAttribute(table, "A", {"0", "2", "9", "7", "3"}, adtInteger);
    SetCustomSortExpression(a, "value");
    TTableItemSortOrder* order = lu::assert_not_null(a->GetSortOrderItem(*FNoDependencies));
    const std::vector<TValueIndex> valueIndexes = a->ValueIndexesForTable(*table);
    CheckEqual(static_cast<int64_t>(valueIndexes.size()), int64_t{5}, "");
    CheckSortPositions(*order, valueIndexes, {0, 1, 4, 3, 2});
    SetCustomSortExpression(a, "-value");
    CheckSortPositions(*order, valueIndexes, {4, 3, 0, 1, 2});
  }

  void CheckColors(TTableItemUniqueValueColors& colors, const std::vector<int32_t>& expected) {
    const auto& output = *lu::assert_cast<TTableItemUniqueValueColors::TOutput>(colors.InitializedOutput());
    CheckEqual(static_cast<int64_t>(output.FColors.size()), int64_t{4}, "");
    for (size_t i = 0; i < output.FColors.size(); ++i) Check(output.FColors[i] == expected[i], "Not equal mismatch. ");
  }

  void TestAttributeUniqueColors() {
    StartTest("Test attribute Unique colors");
    TTableEdit* table = NewTable();
    TTableItem* a = AddDataAttribute(table, "A", {"1", "2", "3", "4"}, adtInteger);
    TTableItemUniqueValueColors* colors = lu::assert_not_null(a->GetUniqueValueColorsItem(*FNoDependencies));
    // Row mended by the project's decision on rows that the product's rules cannot give: the colours
    // once expected here (0xE5E5DD, 0x99DBF6, 0x5FBCF6, 0x2790E7, lightest first) are those of a palette
    // diverging at zero, which no default palette rule gives a number attribute. Its default palette is
    // a blue scale, not reversed, whose dark end takes the first value in sort order: 0x1C75C4, 0x4DB1F6,
    // 0x98DAF6, 0xD4F4F9.
    CheckColors(*colors, {1865156, 5091830, 10017526, 13956345});
    // The colours follow the sort order of the values.
    SetCustomSortExpression(a, "-value");
    CheckColors(*colors, {13956345, 10017526, 5091830, 1865156});
  }
};

void RunTests(TTestRunner& runner) {
  TestHelper<MyTester> helper(runner);
  helper([](MyTester& tester) {
    tester.TestCustomSort();
    tester.TestLevelSort();
    tester.TestLevelSortByValue();
    tester.TestLevelSortByExpression();
    tester.TestTableOrderBy();
    tester.TestAttributeSortOrder();
    tester.TestAttributeUniqueColors();
  });
}

}  // namespace DudizezAzevoz::UTestAttributeAggregateSort

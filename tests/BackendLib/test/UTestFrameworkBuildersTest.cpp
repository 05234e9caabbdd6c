// The fixture's builders of tables, attributes and map categories, and its deterministic test values.
#include "TesterTesting.h"
#include "actions/UTableItemAction.h"
#include "application/document/UApplication.h"
#include "attributes/UAttributeExpression.h"
#include "attributes/UAttributeMap.h"
#include "attributes/clustering/UCluster.h"
#include "attributes/clustering/UClusterEngine.h"
#include "data/UAttributeDatasource.h"
#include "data/UTableDatasource.h"
#include "data/UTableEdit.h"
#include "data/UTableJoin.h"
#include "data/UTablePersistent.h"
#include "model/UFontSettings.h"
#include "model/UIcon.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "ukiv/UKivTokensText.h"

#include <gmock/gmock.h>

namespace {

using namespace DudizezAzevoz;
using testing::HasSubstr;
using testing::Not;

// Builds tables, attributes, map categories and sample values through the fixture, then reads each
// back to prove that the short builder call did the whole job. The base SetUp has to run first,
// and only then does T get the new application that names such as "E:A" (table, colon, item)
// resolve in. TesterMaps goes one step further and starts every test with a table E that holds
// attribute A and a map M without categories. Expected failures are caught as text, by FailureOf
// for the message alone or by PlacedFailureOf together with the source place. The last test needs
// no application, since it looks only at the value functions.
class TesterBuilders : public lu_test::TesterTest<> {
 protected:
  void SetUp() override {
    lu_test::TesterTest<>::SetUp();
    T->NewApplication();
  }
};

TEST_F(TesterBuilders, TablesOfEveryKind) {
  TTableEdit* edit = T->CreateEditTable("E", {"B", "A"});
  // An edit table built from names has one record, in which each attribute holds its own name: the
  // expression of A is the literal 'A', so B reads "B". The attributes keep the order given, not
  // the alphabetical one.
  EXPECT_EQ(edit->DataCount(), 1);
  ASSERT_EQ(edit->AttributeCount(), 2);
  EXPECT_EQ(edit->AttributeAt(0)->Name(), "B");
  EXPECT_EQ(edit->AttributeAt(1)->Name(), "A");
  EXPECT_EQ(T->GetExpression("E:A"), "'A'");
  T->CheckAttributeValues("E:B", {"B"});
  // The name E is taken, so the second table is still made but under another name.
  EXPECT_NE(T->CreateEditTable("E", {})->Name(), "E");
  EXPECT_TRUE(T->CreateDatasourceTable("D")->FLiveData);
  TTableGlobal* global = T->CreateGlobalTable("G", {"X"});
  EXPECT_TRUE(global->IsGlobal());
  EXPECT_EQ(T->FindAttr("G:X")->Availability(), aaPublic);
  EXPECT_NE(T->CreateJoinTable("J"), nullptr);
  EXPECT_NE(T->CreatePersistentTable("P"), nullptr);
  TTableItemAction* action = T->AddAction(edit, "Go");
  EXPECT_EQ(action->Table(), edit);
  EXPECT_EQ(T->FindAttr("E:Go"), action);
}

TEST_F(TesterBuilders, ExpressionsInTheDesignersNotation) {
  TTableEdit* table = T->CreateEditTable("E", {"A"});
  // A holds "A" in the single record, so A + 'x' evaluates to "Ax".
  T->AddExpressionAttribute("E", "C", "A + 'x'");
  T->CheckAttributeValues("E:C", {"Ax"});
  EXPECT_EQ(T->GetExpression("E:C"), "A + 'x'");
  T->SetExpression(nullptr, "E:C", "'y'");
  EXPECT_EQ(T->GetExpression(nullptr, "E:C"), "'y'");
  // There is no table Z, and the failure is the bare null-object text, without the "FAIL: T: Init"
  // prefix of the fixture's own checks.
  EXPECT_EQ(FailureOf([&] { T->AddExpressionAttribute("Z", "C", ""); }), "Object is nullptr");
  EXPECT_EQ(FailureOf([&] { T->CreateListBoxFilter(nullptr, "F"); }), "Object is nullptr");
  EXPECT_NE(T->CreateListBoxFilter(T->FindAttr("E:A"), "F"), nullptr);
  EXPECT_NE(T->AddMetricAttribute(table, "M", "count(records)"), nullptr);
  // E:F exists, as the list box filter made above, so the lookup succeeds and it is the check on
  // the attribute's kind that fails.
  EXPECT_TRUE(PlacedIn(PlacedFailureOf([&] { T->SetExpression(nullptr, "E:F", "1"); }),
                       "FAIL: T: Init: Attribute E:F is not an expression",
                       "BackendLib/test/UTestFrameworkBuilders.cpp"));
}

// Names resolve in the current application, also for a table of another one: a build on that
// table goes through RunWithApplication.
TEST_F(TesterBuilders, ExpressionsResolveInTheCurrentApplication) {
  // The clone is owned by this test and has to outlive the raw table pointer taken from it below.
  std::unique_ptr<TApplication> other = T->CloneApplication(T->FApplication);
  TTableEdit* table = T->CreateEditTable(other.get(), "O", {"A"});
  // This is the text of a reference to the table by its UID. Finding it in a stored expression
  // shows that the name was resolved.
  const std::string marker = MakeReferenceText(table->UID(), {}, 'T');
  // The table name is one the current application does not know, so it stays a bare name.
  EXPECT_THAT(T->AddExpressionAttribute(table, "C", "tableuid(O)")->Expression(), Not(HasSubstr(marker)));
  // Inside the callback the clone is the current application, so the same tableuid(O) now finds
  // the table and is stored as a UID reference.
  T->RunWithApplication(other.get(), [&](TApplication*) {
    EXPECT_THAT(T->AddExpressionAttribute(table, "D", "tableuid(O)")->Expression(), HasSubstr(marker));
  });
}

TEST_F(TesterBuilders, DataAttributesFixTheRecordCount) {
  // An edit table holds its own records, so nothing is loaded.
  TTable* table = T->CreateEditTable("D", {});
  // The first data attribute brings three values and so gives the table three records.
  TAttributeDatasource* first = T->AddDataAttribute(table, "V", {"1", "2", "3"}, adtInteger);
  EXPECT_EQ(first->FInputDataType, idtInteger);
  T->CheckAttributeValues("D:V", {"1", "2", "3"});
  // One value against three records trips the assertion: every later data attribute must bring as
  // many values as there are records.
  EXPECT_THAT(FailureOf([&] { T->AddDataAttribute(table, "W", {"1"}, adtString); }),
              HasSubstr("Assertion failed: Data->RecordCount() == values.size()."));
  // A join table is not of the kind that can take given values, so the cast fails before any count
  // is compared.
  EXPECT_THAT(FailureOf([&] { T->AddDataAttribute(T->CreateJoinTable("J"), "W", {"1"}, adtString); }),
              HasSubstr("Invalid cast: wrong type or null"));
}

TEST_F(TesterBuilders, DatasourceAttributesReadTheColumnOfTheirName) {
  TTable* table = T->CreatePersistentTable("P");
  // No column is passed: the attribute's name "A" serves as the input column and as the display
  // name.
  TAttributeDatasource* added = T->AddDatasourceAttribute(table, "A", adtInteger);
  EXPECT_EQ(added->FInputDataAttribute, "A");
  EXPECT_EQ(added->FInputDataType, idtInteger);
  EXPECT_EQ(added->DisplayName(), "A");
  EXPECT_EQ(T->FindAttr("P:A"), added);
}

class TesterMaps : public TesterBuilders {
 protected:
  void SetUp() override {
    TesterBuilders::SetUp();
    TTable* table = T->CreateEditTable("E", {"A"});
    // The map is named while this pointer still owns it, because the move into the table leaves
    // the pointer empty.
    auto map = std::make_unique<TAttributeMap>(table);
    NameNewItem(*map, "M");
    table->AddAttributeWithNode(std::move(map), true, true, TUID::TreeRootId(), 0);
    // The map is looked up by its qualified name, so it must already be in the table here.
    T->SetMapInput("E:M", "E:A");
    T->ClearMap("E:M");
  }
};

TEST_F(TesterMaps, CategoriesAndTheirListing) {
  T->CheckMapInput(nullptr, "E:M", "E:A");
  T->CheckMapInputAttribute(nullptr, "E:M", "E:A");
  T->AddMapCluster("E:M", "A");
  T->AddClusterStrings("E:M", "A", "x");
  T->AddClusterStrings("E:M", "A", "y");
  // Adding "x" a second time leaves one "x" in the listing below.
  T->AddClusterStrings("E:M", "A", "x");
  T->AddRangeCluster("E:M", "R");
  T->SetRangeCluster("E:M", "R", 0, 10);
  // Each category starts with a plus sign and its name; its strings follow in the order added, or
  // the two bounds for a range.
  T->CheckMapValues(nullptr, "E:M", {"+A", "x", "y", "+R", "min:0", "max:10"});
  EXPECT_TRUE(PlacedIn(PlacedFailureOf([&] { T->CheckMapValues(nullptr, "E:M", {"+A"}); }),
                       "FAIL: T: Init: Map values not as expected: +A != +A,x,y,+R,min:0,max:10",
                       "BackendLib/test/UTestFrameworkMaps.cpp"));
  EXPECT_TRUE(PlacedIn(PlacedFailureOf([&] { T->AddClusterStrings("E:M", "R", "z"); }),
                       "FAIL: T: Init: cluster is not a strings type cluster",
                       "BackendLib/test/UTestFrameworkMaps.cpp"));
  EXPECT_TRUE(PlacedIn(PlacedFailureOf([&] { T->RemoveClusterString("E:M", "A", "z"); }), "FAIL: T: Init",
                       "BackendLib/test/UTestFrameworkMaps.cpp"));
  T->RemoveClusterString("E:M", "A", "x");
  // A moves behind R, so the range and its bounds are listed first.
  T->MoveMapCluster("E:M", "A", "R", "below");
  T->CheckMapValues(nullptr, "E:M", {"+R", "min:0", "max:10", "+A", "y"});
  // Moving a category relative to itself must neither fail nor lose it: once R is deleted, the
  // renamed B still lists "y".
  T->MoveCluster("E:M", "A", "A", "above");
  T->RenameMapCluster("E:M", "A", "B");
  T->DeleteMapCluster("E:M", "R");
  T->CheckMapValues(nullptr, "E:M", {"+B", "y"});
  // Two different refusals: the first name is a map without that category, the second an attribute
  // that is no map at all.
  EXPECT_TRUE(PlacedIn(PlacedFailureOf([&] { T->FindCluster("E:M", "none"); }), "FAIL: T: Init: unexpected nullptr",
                       "BackendLib/test/UTestFrameworkMaps.cpp"));
  EXPECT_TRUE(PlacedIn(PlacedFailureOf([&] { T->FindCluster("E:A", "B"); }), "FAIL: T: Init: E:A is not a map",
                       "BackendLib/test/UTestFrameworkMaps.cpp"));
  T->SetClusterColor("E:M", "B", 7);
  T->CheckClusterColor(nullptr, "E:M", "B", 7);
  EXPECT_TRUE(PlacedIn(PlacedFailureOf([&] { T->CheckClusterColor(nullptr, "E:M", "B", 8); }), "FAIL: T: Init",
                       "BackendLib/test/UTestFrameworkMaps.cpp"));
  T->SetClusterIcon("E:M", "B", 3);
  EXPECT_TRUE(T->FindCluster("E:M", "B")->HasIcon);
  T->CheckClusterIcon(nullptr, "E:M", "B", 3);
  T->ClearMapClusters("E:M");
  T->CheckMapValues(nullptr, "E:M", {});
}

// Of the fixture's map operations only adding a category initializes the map (a category's name is read
// through the map's data type, which initializes it by itself): clearing the map and listing a map
// without categories take it as it stands.
TEST_F(TesterMaps, OnlyAddingACategoryInitializesTheMap) {
  TTableItem* map = T->FindAttr("E:M");
  // Takes the map back to the uninitialized state, so that whichever call initializes it shows up
  // in the checks below.
  map->DeInitialize("test");
  T->CheckMapValues(nullptr, "E:M", {});
  T->ClearMap("E:M");
  EXPECT_FALSE(map->Initialized());
  T->AddMapCluster("E:M", "A");
  EXPECT_TRUE(map->Initialized());
}

TEST(TestValues, ColoursIconsAndFonts) {
  // The number is repeated in red, green and blue under full alpha: 1 gives 0xFF010101 and 255
  // gives white.
  EXPECT_EQ(TestColor(0).Color, 0xFF000000u);
  EXPECT_EQ(TestColor(255).Color, 0xFFFFFFFFu);
  EXPECT_EQ(TestColor(1).Color, 0xFF010101u);
  EXPECT_TRUE(TestColor(1).UID.empty());
  EXPECT_EQ(TestColor(1).Type, cmCustom);
  const std::unique_ptr<TIcon> icon = TestIcon(0);
  EXPECT_EQ(icon->Width(), 1);
  EXPECT_EQ(icon->Height(), 1);
  EXPECT_EQ(icon->DecodedImage().pixel(0, 0), 0xFFFFFFFFu);
  // The width is the number plus one, so 0 still yields one pixel and 4 yields five.
  EXPECT_EQ(TestIcon(4)->Width(), 5);
  EXPECT_EQ(TestFont(0).Name, "Roboto Condensed");
  EXPECT_EQ(TestFont(1).Name, "Roboto Medium");
  EXPECT_EQ(TestFont(2).Name, "Roboto Light");
  // Number 3 has an empty font name, which makes it differ from font 0 in the comparison below.
  EXPECT_EQ(TestFont(3).Name, "");
  EXPECT_FALSE(SameTestFont(TestFont(0), TestFont(3)));
  EXPECT_TRUE(SameTestFont(TestFont(1), TestFont(1)));
}

}  // namespace

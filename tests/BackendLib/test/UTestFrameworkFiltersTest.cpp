// The fixture's filter bars and drags, the further designer tasks (navigation drag, merge, change of
// table), the attribute-value check, the favourites task, the item-type conversion and workbook rows.
#include "TesterTesting.h"
#include "application/document/UApplication.h"
#include "attributes/UAttribute.h"
#include "attributes/UAttributeExpression.h"
#include "controls/UFilterComboBox.h"
#include "core/UCore.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UNavInfo.h"
#include "data/UTableEdit.h"
#include "datasources/UExcelReader.h"
#include "export/UExcel.h"
#include "export/ULibXL.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "views/UOverlay.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <gmock/gmock.h>

namespace {

using namespace DudizezAzevoz;
using testing::HasSubstr;

// Each test drives the tester T and then reads what it reported: the observer stores one handler
// name and one set of request parameters for each task, so Handlers[i] and Sent[i] describe the
// same task as long as both vectors are cleared together.
class TesterFilters : public lu_test::TesterTest<> {
 protected:
  void SetUp() override {
    // The base set-up comes first, because the lines below already work on T.
    lu_test::TesterTest<>::SetUp();
    T->NewApplication();
    // Rendering translates; this installation root has no translation process.
    T->FCore->SetTranslatorFactory(nullptr);
    // The observer keeps copies, so a test can still read a request after the task has run. It
    // captures this and appends only; nothing empties the vectors between steps unless the test
    // does.
    T->FTaskObserver = [this](const std::string& handler, const TRequestParameters& params) {
      Handlers.push_back(handler);
      Sent.push_back(params);
    };
  }
  // The table "T" with "A" and its list-box filter "F", and the dashboard "D" with a view on it.
  TTableItemControl* ControlOnDashboard() {
    TTableEdit* table = T->CreateEditTable("T", {"A"});
    TTableItemControl* control = T->CreateControl({dynamic_cast<TAttribute*>(T->FindAttr("T:A"))}, "F", "LUListBox");
    T->CreateDashboardWithView(nullptr, "D", table->UID());
    // Drops whatever the building steps reported, so that a test's first drag is entry 0 of both
    // vectors.
    Sent.clear();
    Handlers.clear();
    return control;
  }
  std::vector<std::string> Handlers;
  std::vector<TRequestParameters> Sent;
};

TEST_F(TesterFilters, DragsToTheFilterBars) {
  ControlOnDashboard();
  TDashboard* dashboard = T->FApplication->NavInfo().FDashboards.FindDashboardByName("D");
  // The side is given as a word, but the request must name the filter group by UID: "right" on "D"
  // becomes the UID of FiltersRight with the type "filtergroup".
  T->DragToFilters("T:F", "D", "right");
  ASSERT_EQ(Sent.size(), 1u);
  EXPECT_EQ(Handlers[0], "TDashboard::HandleRequest");
  EXPECT_EQ(Sent[0]["storeid"], "filterslist");
  EXPECT_EQ(Sent[0]["task"], "DragOver");
  EXPECT_EQ(Sent[0]["targetObj"],
            R"({"nodeid":")" + dashboard->FiltersRight.UID.ToString() + R"(","type":"filtergroup"})");
  T->CheckDashboardFilters(nullptr, "D:right", {"F"});
  T->CheckFilterList(nullptr, "D:top", {});
  T->CheckDashboardFilters(nullptr, "D:left", {});
  // The text puts the filters found before the expected ones, so an empty expectation leaves
  // nothing after "!=".
  EXPECT_EQ(FailureOf([&] { T->CheckDashboardFilters(nullptr, "D:right", {}); }),
            "FAIL: T: Init: filter list not the same: F != ");
  T->ActivateDashboard("D");
  EXPECT_EQ(T->GetFilterPanelLabelKeys().size(), 1u);
  // A target name that matches nothing does not stop the drag: the request still goes out, with an
  // empty JSON object as its target. F stays on the dashboard until the removal below.
  T->DragFilter("T:F", "D", "no such item");
  EXPECT_EQ(Sent.back()["targetObj"], "{}");
  T->RemoveDashboardFilter("D", "T:F");
  T->CheckDashboardFilters(nullptr, "D:right", {});
}

TEST_F(TesterFilters, NavigationDragDeleteAndTheFavourites) {
  TNavInfo& navigation = T->FApplication->NavInfo();
  T->CreateDashboardWithView(nullptr, "D1", TUID());
  T->CreateDashboardWithView(nullptr, "D2", TUID());
  // The listing marks an opened group with a leading '+' and gives the dashboards by bare name.
  // The first entry must therefore be a group, and cutting one character leaves its name, as
  // "+Menu1" gives "Menu1".
  const std::vector<std::string> before = T->ListNavigation(nullptr, TUID::TreeRootId());
  ASSERT_GE(before.size(), 2u);
  ASSERT_EQ(before.front().front(), '+');
  const std::string menu = before.front().substr(1);
  T->DragOverNavigation("D1", menu);
  EXPECT_EQ(Sent.back()["task"], "DragOver");
  EXPECT_THAT(Sent.back()["sourceObj"], HasSubstr(R"("type":"niDashboard")"));
  EXPECT_THAT(Sent.back()["targetObj"], HasSubstr(R"("type":"navinfogroup")"));
  T->DeleteNavDashboard("D2");
  EXPECT_EQ(navigation.FDashboards.FindDashboardByName("D2"), nullptr);
  // The "other" store is passed on purpose: the request that arrives names "navlist", so the
  // helper's own store wins over the caller's.
  const std::string reply = T->SendFavoritesTask({{"storeid", "other"}, {"task", "getAllList"}});
  EXPECT_EQ(Sent.back().at("storeid"), "navlist");
  EXPECT_EQ(Handlers.back(), "TFavoritesList::HandleRequest");
  EXPECT_FALSE(reply.empty());
}

TEST_F(TesterFilters, MergeSendsTheChoicesConfirmed) {
  T->CreateEditTable("T", {"A", "B"});
  // Nothing was cleared before this call, so the count of one below also shows that making the
  // table reported no task.
  T->MergeAttributes({"T:A", "T:B"}, "T:A", "T:B");
  ASSERT_EQ(Sent.size(), 1u);
  EXPECT_EQ(Sent[0]["task"], "MergeAttributes");
  EXPECT_EQ(Sent[0]["HasConfirmation"], "true");
  // The choice is given as a path and sent as a UID. The lookup runs after the merge, so it also
  // proves that an attribute A with that UID is still there.
  EXPECT_EQ(Sent[0]["ChoiceName"], T->FindAttr("T:A")->UID().ToString());
  // One attribute is too few for a merge. The check that refuses it has no message, so the text
  // ends with the subtest's name.
  EXPECT_EQ(FailureOf([&] { T->MergeAttributes({"T:A"}, "T:A", "T:A"); }), "FAIL: T: Init");
}

TEST_F(TesterFilters, ChangeOfTableSendsTwoRequests) {
  T->CreateEditTable("S", {"A"});
  TTableEdit* target = T->CreateEditTable("U", {"B"});
  TTableItem* moved = T->AddExpressionAttribute("S", "E", "'e'");
  // The move is reported as two tasks in a fixed order: first the request carrying the new table's
  // UID, then ExecuteChangeAttributeTable. Making the tables and the expression reported none, or
  // the count would be higher.
  T->ChangeAttributeTable(moved, target);
  ASSERT_EQ(Handlers.size(), 2u);
  EXPECT_EQ(Sent[0]["Table"], target->UID().ToString());
  EXPECT_EQ(Sent[0]["storeid"], "attrlist");
  EXPECT_EQ(Handlers[1], "ExecuteChangeAttributeTable");
  EXPECT_EQ(T->FindAttr("U:E")->Table(), target);
}

TEST_F(TesterFilters, AttributeValueChecks) {
  T->CreateEditTable("T", {"A"});
  T->AddExpressionAttribute("T", "Same", "'A'");
  T->AddExpressionAttribute("T", "Other", "'B'");
  T->AddExpressionAttribute("T", "Bad", "1 / 0 > 'x'");
  // An attribute of an edit table has its own name as its value here, so T:A yields "A" and equals
  // the constant 'A' of T:Same, while T:Other yields "B".
  T->CheckAttributeValue("String", "T:Same", "T:A");
  T->CheckSameValue("String", "T:Same", "T:A");
  EXPECT_EQ(FailureOf([&] { T->CheckAttributeValue("String", "T:Other", "T:A"); }),
            "FAIL: T: Init: Value of attribute T:Other != value of attribute T:A (B!=A)");
  // "Error" in the place of the second attribute asks that the evaluation fail. T:A evaluates to
  // "A", so the check itself fails and reports that value.
  EXPECT_EQ(FailureOf([&] { T->CheckAttributeValue("String", "T:A", "Error"); }),
            "FAIL: T: Init: Attribute T:A of type String should error, but does not, value = A");
}

// A linked name follows the kind, so an attribute made a control is named as a new control on it; an
// unlinked name stays.
TEST_F(TesterFilters, ConversionKeepsTheUIDAndAnUnlinkedName) {
  T->CreateEditTable("T", {"A"});
  TTableItem* plain = T->AddExpressionAttribute("T", "E", "'e'");
  TTableItem* unlinked = T->AddExpressionAttribute("T", "U", "'u'");
  unlinked->FLinkedName = false;
  // The UIDs are taken before the conversion, because an item of another class takes the place of
  // the old one; from then on the UID is the way to find it, not the old pointer.
  const TUID uid = plain->UID();
  const TUID unlinkedUid = unlinked->UID();
  T->ChangeAttributeType(nullptr, plain->Table(), plain, "LUComboBox");
  T->ChangeAttributeType(nullptr, unlinked->Table(), unlinked, "LUComboBox");
  TTableItem* converted = T->FApplication->MultiDataSet().GetAttributeByUID(uid);
  ASSERT_NE(dynamic_cast<TFilterComboBox*>(converted), nullptr);
  EXPECT_EQ(converted->Name(), "FilterE");
  EXPECT_EQ(T->FApplication->MultiDataSet().GetAttributeByUID(unlinkedUid)->Name(), "U");
  // The first argument is null in calls that work too; here it is the missing table that is
  // refused.
  EXPECT_EQ(FailureOf([&] { T->ConvertItemType(nullptr, nullptr, converted, "LUComboBox"); }), "Object is nullptr");
}

// The conversion is loaded through the item's adapter as a client's edit is, so the adapter's
// refusals hold and the item stays what it was.
TEST_F(TesterFilters, ConversionIsRefusedForAnInternalItem) {
  T->CreateEditTable("T", {"A"});
  TTableItem* internal = T->AddExpressionAttribute("T", "E", "'e'");
  // This mark is what makes the item internal; the same kind of expression without it converts in
  // the test above.
  internal->TempAttributeFor = taTmpMerge;
  const TUID uid = internal->UID();
  EXPECT_EQ(FailureOf([&] { T->ConvertItemType(nullptr, internal->Table(), internal, "LUComboBox"); }),
            "Cannot manually change internal attributes.");
  // Finding the item by UID and casting it to the expression class shows that the refusal came
  // before anything was replaced.
  EXPECT_NE(dynamic_cast<TAttributeExpression*>(T->FApplication->MultiDataSet().GetAttributeByUID(uid)), nullptr);
}

TEST_F(TesterFilters, OverlayDragsNameTheirTarget) {
  TView* view = T->CreateDashboardWithView(nullptr, "D", TUID()).second;
  TViewLevel* level = view->GetLevel(0);
  T->AddOverlay(level, TOverlayKind("OverlayLabel"), "L1");
  T->AddOverlay(level, TOverlayKind("OverlayLabel"), "L2");
  // Only Sent is emptied here, so its entries no longer line up with Handlers; the test reads Sent
  // alone.
  Sent.clear();
  TOverlay* first = T->FindOverlay(level, "L1");
  TOverlay* second = T->FindOverlay(level, "L2");
  const std::string moved = second->UID().ToString();
  T->DragOverlays(view, {second}, first->UID(), "DragBefore");
  // The overlay is looked up by name again after each drag instead of trusting the old pointer;
  // its UID is what must stay the same.
  second = T->FindOverlay(level, "L2");
  EXPECT_EQ(second->UID().ToString(), moved);
  T->DragOverlays(view, {second}, level->UID(), "DragOver");
  second = T->FindOverlay(level, "L2");
  // A UID that belongs to nothing leaves the "targetObj" key out altogether, unlike the filter
  // drag, which sends "{}".
  T->DragOverlays(view, {second}, TUID::CreateUnique(), "DragOver");
  ASSERT_EQ(Sent.size(), 3u);
  EXPECT_EQ(Sent[0]["sourceObjs"], R"([{"itemid":")" + moved + R"(","type":"overlay"}])");
  EXPECT_THAT(Sent[0]["targetObj"], HasSubstr(R"("type":"overlay")"));
  EXPECT_THAT(Sent[1]["targetObj"], HasSubstr(R"("type":"level")"));
  EXPECT_FALSE(Sent[2].contains("targetObj"));
}

TEST_F(TesterFilters, WorkbookRows) {
  TLibXLBook book;
  TExcelSheet* sheet = book.Book().AddSheet("S");
  sheet->WriteString(0, 0, "a");
  sheet->WriteBoolean(0, 1, true);
  sheet->WriteString(0, 2, "changing");
  TExcelReadBook read(ebkXlsx);
  // The row is written by one class and read by another, so the workbook passes through its saved
  // form in memory first.
  ASSERT_TRUE(read.Load(book.Book().SaveToMemory()));
  const TExcelReadSheet& row = *read.GetSheet(0);
  // A boolean cell compares as "True", and the expected text "UIDSpecialCase" accepts a cell with
  // other content, here "changing".
  T->CheckExcelRow(row, 0, {"a", "True", "UIDSpecialCase"});
  // One expected value against three cells: the differing cell is reported before the number of
  // columns is compared.
  EXPECT_EQ(FailureOf([&] { T->CheckExcelRow(row, 0, {"b"}); }),
            "FAIL: T: Init: Cell in excel sheet does not match: a != b");
  EXPECT_EQ(FailureOf([&] { T->CheckExcelRow(row, 0, {"b"}, "Cell differs"); }), "FAIL: T: Init: Cell differs: a != b");
  // Both given cells match, so the count decides: 2 expected, 3 in the row.
  EXPECT_EQ(FailureOf([&] {
              T->CheckExcelRow(row, 0, {"a", "True"});
            }),
            "FAIL: T: Init: Number of columns does not match: 2 != 3");
}

}  // namespace

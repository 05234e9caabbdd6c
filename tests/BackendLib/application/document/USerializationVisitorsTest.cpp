/*
 * Builds a two-table application whose one referencing attribute points at the other table and its
 * attributes, then checks how serialization visits those references. The same visit serves two
 * purposes: a scan passes each reference to a callback, and a replacement rewrites references
 * through a UID map. The fixture's references are set both as plain fields and as markers inside
 * an expression text, so both forms are covered. The last tests turn to loading a document that
 * lacks its data set and to removing ghosts, which depends on what still refers to them.
 */
#include "application/document/USerializationVisitors.h"

#include "application/document/UApplication.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/tables/RefItemTesting.h"
#include "fixtures/tables/TableTesting.h"
#include "lu/exception.h"
#include "model/UExpressionString.h"
#include "storage/document/UBXMLContainer.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/UTableItemGhost.h"
#include "uid/UUIDAndName.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::Marked;
using lu_test::TableSetFixture;
using lu_test::TRefItem;
using lu_test::tables::TTestItem;
using lu_test::tables::TTestTable;
using testing::ElementsAre;
using testing::IsEmpty;

const TUID Orders(0x10, 1), Customers(0x20, 2);
const TUID Amount(0xA, 1), Price(0xA, 2), Holder(0xB, 1);
const TUID NewAmount(0xE, 1), NewPrice(0xE, 2), NewOrders(0xE, 3);

using TUse = std::tuple<TListUsedType, TUID, std::string>;

// Customers' Holder refers to Orders and its two attributes, never to its own table, so skipping
// Customers removes every use that Holder makes.
class SerializationVisitors : public TableSetFixture {
 protected:
  TTestTable* OrdersTable = nullptr;
  // Not owned here: the unique_ptr is handed to AddAttribute, and the tests change the references
  // through this pointer.
  TRefItem* Item = nullptr;

  void SetUp() override {
    TableSetFixture::SetUp();
    OrdersTable = AddTestTable("Orders", Orders);
    AddItem(OrdersTable, "Amount", Amount);
    AddItem(OrdersTable, "Price", Price);
    Item = static_cast<TRefItem*>(
        AddTestTable("Customers", Customers)->AddAttribute(std::make_unique<TRefItem>("Holder", Holder), false, false));
    // Each field yields a different kind in the scan: Attr an attribute use, Control a base
    // reference, TableRef a table use.
    Item->Attr.UID = Amount;
    Item->Control.UID = Price;
    Item->TableRef.UID = Orders;
    // The markers A, B and T repeat the same three kinds in text, so a full scan gives six uses:
    // three from the fields, then three from here.
    Item->Expr.SetText(Marked('A', Amount) + " + " + Marked('B', Price) + " in " + Marked('T', Orders));
  }
  // The uses of the three reference kinds, with the object being visited.
  std::vector<TUse> Uses(const std::set<TUID>& skip = {}) {
    std::vector<TUse> uses;
    const auto onUse = [&](const TUID& uid, std::string&, TListUsedType kind, const std::string&,
                           TLoadSaveContext* context) {
      if (kind != ltAttribute && kind != ltBaseref && kind != ltTable) return;
      // Unset references (such as the settings' extra information attribute) name nothing.
      if (uid.empty()) return;
      // The last entry of the path is the innermost object being visited, so a use is credited to
      // the attribute holding it, or to the table when the table itself holds it.
      uses.emplace_back(kind, uid, context->ObjectPath.empty() ? "" : context->ObjectPath.back().second);
    };
    ScanSerializedObjectWithCallback(App, MakeISerialize(App), onUse, {}, skip);
    return uses;
  }
};

TEST_F(SerializationVisitors, TheScanReportsEveryReferenceKindWithItsHolder) {
  const std::string holder = Holder.ToString();
  // The order is part of the check: ElementsAre compares position by position, fields before
  // expression.
  EXPECT_THAT(Uses(), ElementsAre(TUse(ltAttribute, Amount, holder), TUse(ltBaseref, Price, holder),
                                  TUse(ltTable, Orders, holder), TUse(ltAttribute, Amount, holder),
                                  TUse(ltBaseref, Price, holder), TUse(ltTable, Orders, holder)));
  EXPECT_THAT(Uses({Customers}), IsEmpty()) << "a skipped table is not entered";
  EXPECT_THAT(Uses({Holder}), IsEmpty()) << "nor is a skipped attribute";
}

TEST_F(SerializationVisitors, TheScanReportsTheViewerAttributesOfATable) {
  OrdersTable->FViewerAttributesList = {{Price, "Price"}};
  // With Customers skipped, Holder's six uses disappear and only the viewer list's entry is left,
  // held by the table's own UID.
  EXPECT_THAT(Uses({Customers}), ElementsAre(TUse(ltAttribute, Price, Orders.ToString())));
}

TEST_F(SerializationVisitors, ReplacementRewritesEveryReferenceKind) {
  OrdersTable->FViewerAttributesList = {{Price, "Price"}};
  ReplaceUIDs(App, MakeISerialize(App), {{Amount, NewAmount}, {Price, NewPrice}, {Orders, NewOrders}}, {});
  EXPECT_EQ(Item->Attr.UID, NewAmount);
  EXPECT_EQ(Item->Control.UID, NewPrice);
  EXPECT_EQ(Item->TableRef.UID, NewOrders);
  EXPECT_EQ(Item->Expr.Text(), Marked('A', NewAmount) + " + " + Marked('B', NewPrice) + " in " + Marked('T', NewOrders));
  ASSERT_EQ(OrdersTable->FViewerAttributesList.size(), 1u);
  EXPECT_EQ(OrdersTable->FViewerAttributesList[0].first, NewPrice);
  // Only the UID half of the pair is mapped; the stored name stays.
  EXPECT_EQ(OrdersTable->FViewerAttributesList[0].second, "Price");
  EXPECT_EQ(OrdersTable->UID(), Orders) << "identities are no references";
}

TEST_F(SerializationVisitors, OnlyBaseReferencesMoveWhenAsked) {
  // The map still names all three UIDs, so it is the option alone that holds back Amount and
  // Orders, in the fields and in the expression.
  ReplaceUIDs(App, MakeISerialize(App), {{Amount, NewAmount}, {Price, NewPrice}, {Orders, NewOrders}},
              {roOnlyMapBaseRefs});
  EXPECT_EQ(Item->Attr.UID, Amount);
  EXPECT_EQ(Item->Control.UID, NewPrice);
  EXPECT_EQ(Item->TableRef.UID, Orders);
  EXPECT_EQ(Item->Expr.Text(), Marked('A', Amount) + " + " + Marked('B', NewPrice) + " in " + Marked('T', Orders));
}

TEST_F(SerializationVisitors, ADocumentWithoutTheDataSetIsRefused) {
  const auto document = NewBXMLDocument();
  const TBXMLNodePtr root = document->DocumentElementByName("LumoraProjectFile");
  TLoadSave load = WriteVersionInfo(*document, lseSaveXML);
  // The version info is written in save mode; the same object is then switched to loading, over a
  // root that has received no data set.
  load.SetMode(lseLoadXML);
  TApplication other(nullptr);
  EXPECT_EQ(lu_test::ErrorText<lu::exception>([&] { other.tofromXML(load, root); }),
            "Invalid application, maybe too old?");
}

TEST_F(SerializationVisitors, OnlyGhostsThatNothingUsesAreRemoved) {
  OrdersTable->RemoveAttribute(DataSet.GetAttributeByUIDNoCreate(Amount), adLeaveGhost, catUnknown);
  OrdersTable->RemoveAttribute(DataSet.GetAttributeByUIDNoCreate(Price), adLeaveGhost, catUnknown);
  // Clearing Control and the expression drops every use of Price, while Attr still names Amount,
  // so just one of the two ghosts is unused.
  Item->Control.UID = TUID();
  Item->Expr.SetText("1");
  App.RemoveUnusedGhosts();
  EXPECT_NE(dynamic_cast<TTableItemGhost*>(DataSet.GetAttributeByUIDNoCreate(Amount)), nullptr)
      << "still referenced by the holder";
  EXPECT_EQ(DataSet.GetAttributeByUIDNoCreate(Price), nullptr);
  EXPECT_EQ(OrdersTable->AttributeTree.FindNode(Price), nullptr);
}

}  // namespace

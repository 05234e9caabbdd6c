// What stays behind when an attribute goes: an attribute moved from a base table back to its join
// leaves a ghost that the join still shows through its join attribute.
#include "TesterTesting.h"
#include "application/document/UApplication.h"
#include "data/UTableEdit.h"
#include "data/UTableJoin.h"
#include "model/UTableItemKinds.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"


#include <memory>
#include <string>

namespace DudizezAzevoz {
namespace {

using AttributeRemoval = lu_test::TesterTest<>;

TEST_F(AttributeRemoval, AnAttributeMovedBackToTheJoinLeavesAGhostThatTheJoinStillShows) {
  T->NewApplication();
  T->CreateEditTable("T1", {"A1"});
  T->CreateEditTable("T2", {"B1"});
  TTableJoin* j1 = T->CreateJoinTable("J1");
  T->EditJoinTable(j1, "T1 left join T2 on true");
  TTable* t1 = T->FindTable(nullptr, "T1");
  T->AddExpressionAttribute("T1", "X", "'X'");
  T->AddExpressionAttribute("J1", "Y", "X");
  T->ChangeAttributeTable(T->FindAttr("J1:Y"), t1);
  T->AddExpressionAttribute("T1", "Z2", "Y");
  T->ChangeAttributeTable(T->FindAttr("T1:Y"), j1);
  EXPECT_EQ(FailureOf([&] { T->CheckGhost("T1:Y"); }), "");
  EXPECT_EQ(FailureOf([&] { T->CheckAttrJoin("J1:T1.Y", "T1:Y"); }), "");
  EXPECT_EQ(T->ValueText("J1:Y", 0), "X");
}

}  // namespace
}  // namespace DudizezAzevoz

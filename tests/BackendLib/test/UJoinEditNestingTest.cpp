// Join tables in the fixture: a join edit that only changes how the tables of a join are nested finds
// every join attribute again under its new path, with its UID; values are checked on current records.
#include "TesterTesting.h"
#include "application/document/UApplication.h"
#include "attributes/UAttributeExpression.h"
#include "data/UTableEdit.h"
#include "data/UTableJoin.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

#include <gmock/gmock.h>

#include <string>

namespace DudizezAzevoz {
namespace {

using JoinEditNesting = lu_test::TesterTest<>;

TEST_F(JoinEditNesting, AChangedNestingKeepsTheJoinAttributesUnderTheirNewPaths) {
  struct Case {
    const char* Before;
    const char* After;
    const char* BeforeName;
    const char* AfterName;
  };
  const Case cases[] = {
      {"T1 left join T2 on true", "(T1 left join T2 on true) where true", "T1.A1", "?.T1.A1"},
      {"T1 left join T2 on true left join T3 on true", "T1 left join (T2 left join T3 on true) on true", "?L.T1.A1",
       "T1.A1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.After);
    T->NewApplication();
    T->CreateEditTable("T1", {"A1"});
    T->CreateEditTable("T2", {"B1"});
    T->CreateEditTable("T3", {"C1"});
    TTableJoin* join = T->CreateJoinTable("J1");
    T->EditJoinTable(join, c.Before);
    const TTableItem* before = join->FindAttribute(afPath, c.BeforeName, loSearchCurrentTableOnly);
    ASSERT_NE(before, nullptr);
    const TUID uid = before->UID();
    ASSERT_EQ(FailureOf([&] { T->EditJoinTable(join, c.After); }), "");
    const TTableItem* after = join->FindAttribute(afPath, c.AfterName, loSearchCurrentTableOnly);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->UID(), uid);
  }
}

// The values of a join attribute are checked against the join's current records, also when the join
// condition changed since the join was last computed.
TEST_F(JoinEditNesting, ValuesAreCheckedAgainstTheJoinsCurrentRecords) {
  T->NewApplication();
  T->CreateEditTable("T1", {"X"});
  T->CreateEditTable("T2", {"B1"});
  T->EditJoinTable(T->CreateJoinTable("J1"), "T1 inner join T2 on T1.X = 'X'");
  T->CheckAttributeValues("J1:T1.X", {"X"});
  T->SetExpression(nullptr, "T1:X", "'Y'");
  EXPECT_EQ(FailureOf([&] { T->CheckAttributeValues("J1:T1.X", {}); }), "");
}

// The check reads the table's record count as it stands: an attribute of a join without records is
// not computed by it.
TEST_F(JoinEditNesting, ValueChecksDoNotInitializeTheAttribute) {
  T->NewApplication();
  T->CreateEditTable("T1", {"X"});
  T->CreateEditTable("T2", {"B1"});
  TTableJoin* join = T->CreateJoinTable("J1");
  T->EditJoinTable(join, "T1 inner join T2 on false");
  TTableItem* added = T->AddExpressionAttribute(join, "E", "'e'");
  added->DeInitialize("test");
  ASSERT_EQ(join->DataCount(), 0);
  T->CheckAttributeValues("J1:E", {});
  EXPECT_FALSE(T->FindAttr("J1:E")->Initialized());
}

}  // namespace
}  // namespace DudizezAzevoz

// The small cases of the tree-expression namespace: quantifiers over allrecords on three-record
// tables, join and union tables over a table without attributes, and the tree attribute that reads
// its own previous value or has its references replaced.
#include "test/UTestTreeExpressions.h"

#include "application/document/UApplication.h"
#include "application/document/USerializationVisitors.h"
#include "attributes/UAttributeAggregate.h"
#include "data/UTableEdit.h"
#include "data/UTableJoin.h"
#include "lu/assert_not_null.h"
#include "model/USerializableToFrom.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "ukiv/UKivTokensText.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include "UAssert.h"

#include <map>
#include <memory>

namespace DudizezAzevoz::UTestTreeExpressions {

namespace {

// Checks small expression cases by building tables in memory and comparing computed values or
// record counts. The quantifier and index cases go through one helper that builds a three-record
// table, adds the expression as a column and compares that column record by record. The join and
// union cases share one application and its table TNG, so they depend on the order in which they
// run. The last two tests hang an aggregate attribute on a table and work on its tree, once
// through the tree's expression and once through the size expression in its layout.
std::string Joined(const std::vector<std::string>& texts) {
  std::string joined;
  for (size_t i = 0; i < texts.size(); ++i) joined += (i == 0 ? "" : ",") + texts[i];
  return joined;
}

// "null" in a list of texts is the null value, whose text is empty.
std::vector<std::string> NullsEmpty(std::vector<std::string> texts) {
  // The list comes in by value, so the caller keeps the word "null" for the subtest title while
  // the cleared copy goes into the table: {"True", "null"} becomes {"True", ""}.
  for (std::string& text : texts)
    if (text == "null") text.clear();
  return texts;
}

// Starts a new application on each call, which lets every case reuse the names T1, bool1 and Expr1
// without meeting the tables of the case before.
void CheckAllRecordsExpression(MyTester& tester, const std::string& expression, const std::vector<std::string>& input,
                               const std::vector<std::string>& expected) {
  // The one-value overload repeats its expected text three times, so an input of another length
  // would no longer match it.
  LU_ASSERT(input.size() == 3);
  tester.StartSubTest(expression + " for {" + Joined(input) + "} == {" + Joined(expected) + "}");
  tester.NewApplication();
  TTableEdit* t1 = tester.CreateEditTable("T1", {});
  tester.AddDataAttribute(t1, "bool1", NullsEmpty(input), adtBoolean);
  tester.AddExpressionAttribute(t1, "Expr1", expression);
  tester.CheckAttributeValues("T1:Expr1", NullsEmpty(expected));
}

// One expected value for every record.
void CheckAllRecordsExpression(MyTester& tester, const std::string& expression, const std::vector<std::string>& input,
                               const std::string& expected) {
  // A quantifier over allrecords looks at the whole table from whichever record it is evaluated
  // on, so "False" is expected as {"False", "False", "False"}.
  CheckAllRecordsExpression(tester, expression, input, Times(3, expected));
}

// A global table ends with one record whatever its text yields, and logs the count it had.
void CheckGlobalJoin(MyTester& tester, const std::string& name, const std::string& text, int32_t yielded,
                     const std::string& message) {
  TTableJoin* join = tester.CreateJoinTable(name);
  tester.CheckNotNull(join, "unexpected nullptr");
  // Set before the text is edited, so that the join is already marked as global when its records
  // are first made.
  join->FMayBeGlobal = true;
  tester.ExpectLogMessage("Error", "Marked table as 'global' but recordcount == " + std::to_string(yielded) + ".",
                          [&tester, join, &text, &message] {
                            // The edit runs inside the callback because the expected error must be
                            // logged while ExpectLogMessage is listening.
                            tester.EditJoinTable(join, text);
                            tester.Check(join->DataCount() == 1, message);
                          });
}

// An aggregate attribute of the table under a new UID, named by the table when the name is empty.
TAttributeAggregate* AddTreeAttributeAtRoot(MyTester& tester, TTable* table, const std::string& name) {
  // The cast gives nullptr when the table hands back another kind of attribute, hence the check
  // before the first use.
  auto* attribute = dynamic_cast<TAttributeAggregate*>(tester.AddAggregateAttribute(table, name, ""));
  tester.CheckNotNull(attribute, "unexpected nullptr");
  attribute->SetDisplayName(attribute->Name());
  return attribute;
}

}  // namespace

void MyTester::TestAllRecords() {
  struct TRow {
    std::vector<std::string> Input;
    std::string Forall;
    std::string Exists;
  };
  // The rows follow three-valued logic. For forall one False decides, otherwise a null makes the
  // result null; for exists one True decides, otherwise a null does. So {null, False, null} gives
  // False and null, and {null, True, null} gives null and True.
  const std::vector<TRow> rows = {
      {{"True", "True", "True"}, "True", "True"},    {{"False", "False", "False"}, "False", "False"},
      {{"null", "null", "null"}, "null", "null"},    {{"True", "False", "True"}, "False", "True"},
      {{"True", "False", "null"}, "False", "True"},  {{"null", "False", "null"}, "False", "null"},
      {{"null", "True", "null"}, "null", "True"},
  };
  StartTest("Allrecords tests for forall");
  for (const TRow& row : rows) CheckAllRecordsExpression(*this, "forall(allrecords, bool1)", row.Input, row.Forall);
  StartTest("Allrecords tests for exists");
  for (const TRow& row : rows) CheckAllRecordsExpression(*this, "exists(allrecords, bool1)", row.Input, row.Exists);

  StartTest("Allrecords tests for (un)sortedindex");
  // Equal values share an index. False comes first both in the data and in sorted order, so the
  // sorted and unsorted forms agree: records 0 and 2 have index 0, and the True in record 1 has
  // another.
  for (const char* expression : {"unsortedindex(bool1)      = 0", "unsortedindex(uid(bool1)) = 0",
                                 "sortedindex  (bool1)      = 0", "sortedindex  (uid(bool1)) = 0"})
    CheckAllRecordsExpression(*this, expression, {"False", "True", "False"}, {"True", "False", "True"});
}

void MyTester::TestTableExpressions() {
  NewApplication();
  StartTest("Non-global join table with 0 records");
  TTableEdit* tng = CreateEditTable("TNG", {});
  Check(tng->DataCount() == 1, "makeBaseTable should add a record.");
  // This join is not marked as global, so its single record can only come from TNG, whose one
  // record passes "where true".
  TTableJoin* jng = CreateJoinTable("JNG");
  EditJoinTable(jng, "TNG where true");
  Check(jng->DataCount() == 1, "Non-global join table should have one record because previous table had one");

  StartTest("Global join table with 0 records");
  // The one record of TNG is filtered away here, so the log names 0; the union below takes that
  // record twice, so its log names 2. Both tables must still end with one.
  CheckGlobalJoin(*this, "JG", "TNG where false", 0,
                  "Join where false should create no records, but global table should create a record.");
  StartTest("Global Union table with 2 records");
  CheckGlobalJoin(*this, "UG", "TNG union TNG", 2,
                  "Union table with two records should have one record");
}

void MyTester::TestRecursiveTreeAttribute() {
  NewApplication();
  TTableEdit* t1 = CreateEditTable("T1", {});
  // The count is set directly because the table has no data column that could give it ten records.
  lu::assert_cast<TTableDataSet>(t1)->Data().FRecordCount = 10;
  Check(t1->DataCount() == 10);
  // E1 is 3 on every record, which makes the running sum easy to follow: 0, 3, 6 and so on.
  TAttributeExpression* e1 = AddExpressionAttribute(t1, "E1", "3");
  TAttributeAggregate* tree = AddTreeAttributeAtRoot(*this, t1, "");
  // The first node has no previous one to read.
  tree->SetTreeExpression(ToInternal(nullptr, "if (isfirstnode, 0, " + e1->ListName() + " + int(prev.selfvalue))", {t1}),
                          1);
  // Record 0 yields 0 and each of the nine after it adds 3, so record 9 holds 9 * 3 = 27.
  Check(static_cast<int32_t>(tree->NumericValueOfRecord(9)) == 27, "recursive tree attribute wrong");
}

void MyTester::TestMappingOnTreeAttributes() {
  NewApplication();
  StartTest("test mapping on tree attributes");
  TTableEdit* t1 = CreateEditTable("T1", {"A1"});
  TAttributeExpression* e1 = AddExpressionAttribute(t1, "E1", "2");
  TAttributeAggregate* at = AddTreeAttributeAtRoot(*this, t1, "AT");
  TView& layout = *lu::assert_not_null(at->GetViewForTree());
  // The layout keeps its reference to E1 as text, so a changed UID reaches it only when that text
  // is rewritten.
  layout.GetLevel(0)->SizeExpression.SetText(AttributeReferenceText(*e1, true, 'A'));
  SetExpression(at, "1");

  // The UID changes behind the table's back, as a merge would leave it.
  const TUID old = e1->UID();
  // E1 is taken out of the table while its UID changes and put back afterwards. The old UID has to
  // be saved first, as it is the key of the replacement map.
  e1->SetTable(nullptr);
  e1->SetUID(TUID::CreateUnique());
  e1->SetTable(t1);
  FApplication->MultiDataSet().RebuildAttributeUIDCache(false);
  ReplaceUIDs(*FApplication, std::make_unique<ISerializableToFrom<TApplication>>(FApplication),
              std::map<TUID, TUID>{{old, e1->UID()}}, TReplaceOptions());
  // The expected text is built afresh from E1, which by now carries the new UID.
  Check(layout.GetLevel(0)->SizeExpression.Text() == AttributeReferenceText(*e1, true, 'A'));
}

}  // namespace DudizezAzevoz::UTestTreeExpressions

// Attributes through joins and unions: which join and union attributes appear, what they are named
// and what they show when attributes are added, renamed, deleted and moved between a join and its
// base or to the global table; a name shared by a table and its attribute; and input trimming.
#include "application/document/UApplication.h"
#include "attributes/UAttributeExpression.h"
#include "data/UAttributeDatasource.h"
#include "data/UTableEdit.h"
#include "data/UTableJoin.h"
#include "model/UTableItemKinds.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "test/UTest.h"
#include "test/UTestFramework.h"
#include "test/UTestRecordCount.h"

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace DudizezAzevoz::UTestAddRemoveAttributes {

// Changes base tables and joins, then reads back which attributes, values and originals appear in
// the joins and unions above them. Paths have the form "table:name": a join of two tables shows a
// base attribute as "J1:T1.X", and a union's own attribute carries the prefix "?U.". Each test
// starts with a new application, so the tests do not build on each other, but the steps within a
// test do. Steps that read values over deleted attributes run inside a helper that expects the
// logged errors, because the runner fails a case on an unexpected one.
TAttributeExpression* CastToExpressionAttribute(TTableItem* item, const std::string& message) {
  auto* expression = dynamic_cast<TAttributeExpression*>(item);
  if (expression == nullptr) throw std::runtime_error(message);
  return expression;
}

// The fixture's join edits give the join tables their expressions.
struct MyTester : TTester {
  TTable* Table(const std::string& name) { return FindTable(nullptr, name); }

  int32_t RecordCount(const std::string& name) { return CurrentRecordCount(*FindTable(nullptr, name)); }

  // Items made on purpose over a deleted attribute log their fatal error; the step must log one
  // that holds the text, and every other logged error or warning still fails the case. Kept: a failing
  // item logs its fatal error, as every item does, and the runner fails a case on any logged error.
  void ExpectingError(const std::string& text, const std::function<void()>& step) {
    ExpectLogMessage("Error", text, step);
  }
  // A union over a join that fails fails with it. Kept, as above: the items log their fatal errors and
  // the union table its failed initialization, as every table does.
  void ExpectingFailedUnion(const std::string& text, const std::function<void()>& step) {
    // The second text names J1, so this helper fits only steps in which J1 is the join that fails.
    ExpectLogMessages("Error", {text, "error in join expression for table 'J1'"}, step);
  }

  // Reads index 0 alone. Where a table has several records, CheckValues compares the whole list.
  void CheckValue(const std::string& name, const std::string& expected) {
    CheckEqualText(GetValueText(name, 0), expected, "");
  }
  // Each pair is an attribute and its expected values in record order. An empty list expects no
  // values at all, as in a union without records, while "" expects a record whose value is empty.
  void CheckValues(const std::vector<std::pair<std::string, std::vector<std::string>>>& rows) {
    for (const auto& [name, values] : rows) CheckAttributeValues(name, values);
  }
  // Passes when the lookup itself fails, so it relies on FindAttr failing for an unknown name and
  // not returning null.
  void MustNotExist(const std::string& name) {
    ExpectFailure("FindAttr", [this, name] { FindAttr(FApplication, name); });
  }
  // Gone outright, no ghost left: users of the attribute show that they use a deleted one.
  void RemoveOutright(const std::string& name) {
    TTableItem* attribute = FindAttr(name);
    // RemoveAttribute hands over the ownership of the item. The reset below destroys it before the
    // caller's next check, and from then on the pointer `attribute` dangles.
    std::unique_ptr<TTableItem> removed =
        attribute->Table()->RemoveAttribute(attribute, adRemoveAndDescendents, catUnknown);
    removed.reset();
  }
  // The two joins mirror each other, with A1 on the left and B1 on the right, so that U1 can pair
  // their attributes by name. The join tables are created empty first; U1 gets its expression last
  // because it names J1 and J2.
  void MakeJoinsAndUnion() {
    NewApplication();
    CreateEditTable("T1", {"A1"});
    CreateEditTable("T2", {"B1"});
    CreateEditTable("S1", {"A1"});
    CreateEditTable("S2", {"B1"});
    for (const char* name : {"J1", "J2", "U1"}) CreateJoinTable(name);
    EditJoin("J1", "T1 left join T2 on true");
    EditJoin("J2", "S1 left join S2 on true");
    EditJoin("U1", "J1 union J2");
  }

  void TestDroppingAttributeOnTable() {
    StartTest("Dropping attribute on table");
    NewApplication();
    CreateEditTable("T1", {"A1"});
    CreateEditTable("T2", {"B1"});
    CreateJoinTable("J1");
    EditJoin("J1", "T1 left join T2 on true");
    TAttributeExpression* x = AddExpressionAttribute("T1", "X", "'X'");
    // The three are A1 from T1, B1 from T2 and X. The join was made before X, so the count also
    // shows that a later addition reaches it.
    Check(Table("J1")->AttributeCount() == 3);
    AddExpressionAttribute("J1", "Y", "X");
    AddExpressionAttribute("J1", "Z", "Y");
    CheckValue("T1:X", "X");
    CheckValue("J1:Y", "X");
    CheckValue("J1:Z", "X");

    StartSubTest("Adding X to T1 should add a join attribute to J1");
    CheckValue("J1:T1.X", "X");
    CheckAttrJoin("J1:T1.X", "T1:X");
    // Read before the move, while Y is still J1's own attribute. The join attribute that replaces
    // it has to take over this UID, which keeps Z, an expression over Y, connected.
    const TUID movedUID = FindAttr("J1:Y")->UID();

    StartSubTest("Change Y from J1 to T1, Y is based on join X in J1, after the move it should be just X in T1");
    ChangeAttributeTable(FindAttr("J1:Y"), Table("T1"));
    CheckValue("T1:X", "X");
    CheckValue("T1:Y", "X");

    StartSubTest("After the move a join attribute for Y should be added in J1");
    CheckAttrJoin("J1:T1.Y", "T1:Y");
    CheckValue("J1:T1.Y", "X");

    StartSubTest("Dependent attributes should be mapped to the join attribute");
    Check(FindAttr("J1:T1.Y")->UID() == movedUID);

    StartSubTest("Moving an attribute resulting in a name clash, the moved attribute is renamed");
    // A new value makes stale results visible: up to here X, Y and Z all showed "X", and from now
    // on they have to show "A".
    SetExpression(x, "'A'");
    // The name Y is free in J1, whose join attribute is called T1.Y, but taken in T1. The moved
    // attribute therefore becomes Y2 there, and with X being "A" its value is "AA", which tells it
    // apart from the older Y.
    AddExpressionAttribute("J1", "Y", "X + X");
    ChangeAttributeTable(FindAttr("J1:Y"), Table("T1"));
    CheckValue("T1:X", "A");
    CheckValue("T1:Y", "A");
    CheckValue("T1:Y2", "AA");
    CheckValue("J1:T1.Y", "A");
    CheckValue("J1:Z", "A");

    StartSubTest("A join attribute Y2 should be created");
    CheckAttrJoin("J1:T1.Y2", "T1:Y2");
    CheckValue("J1:T1.Y2", "AA");
    GetExpression("J1:Z");
    // The result is dropped because the cast is the check: it throws when Z is no longer an
    // expression attribute.
    CastToExpressionAttribute(FindAttr("J1:Z"), "Cast failed");
    FindAttr("J1:T1.Y");

    StartSubTest(
        "Move attribute Y back from T1 to J1, this should replace the join attribute with the original attribute");
    // Gives Y a user inside T1. When Y moves away, Z2 still refers to it, which is the situation
    // that the ghost check and the later move of Z2 need.
    AddExpressionAttribute("T1", "Z2", "Y");
    ChangeAttributeTable(FindAttr("T1:Y"), Table("J1"));
    // "B" differs from the "A" that X still yields, so the final check of Z2 can tell whether it
    // reads the moved Y in J1.
    SetExpression(CastToExpressionAttribute(FindAttr("J1:Y"), "Cast failed"), "'B'");
    CheckValue("J1:Y", "B");
    CastToExpressionAttribute(FindAttr("J1:Z"), "Cast failed");

    StartSubTest("The moved attribute Y should leave a ghost behind (if it was used?)");
    CheckGhost("T1:Y");
    CheckAttrJoin("J1:T1.Y", "T1:Y");
    CheckValue("T1:X", "A");
    CheckValue("J1:T1.X", "A");

    StartSubTest("Move attribute Z2 from T1 to J1, this should connect Z2 to J1.Y");
    ChangeAttributeTable(FindAttr("T1:Z2"), Table("J1"));
    CheckValue("J1:Z2", "B");
  }

  // The global attribute named A1 has the UID.
  void CheckGlobalA1(const TUID& uid) {
    // Name and UID are both compared, so a newly made global attribute that merely has the name A1
    // fails. The index is tested first because it is negative when the name is missing.
    TTable* globals = FApplication->MultiDataSet().GetGlobalTable();
    const int32_t index = globals->IndexOfAttributeName(afPath, "A1");
    Check(index >= 0 && globals->AttributeAt(index)->UID() == uid);
  }

  // Three variants of one move: a base attribute used in its own table, a join's attribute used in
  // the join, and a base attribute used through the join. In each, X is an expression over A1 and
  // has to keep the value "A1", and the global attribute has to carry the UID read before the
  // move. In the second variant that is the UID of the join's attribute, not of the one in T1.
  void TestMoveAttributeToGlobals() {
    StartSubTest("Move attribute to globals");
    NewApplication();
    CreateEditTable("T1", {"A1"});
    AddExpressionAttribute("T1", "X", "A1");
    TUID uid = FindAttr("T1:A1")->UID();
    CheckValue("T1:A1", "A1");
    CheckValue("T1:X", "A1");
    ChangeAttributeTable(FindAttr("T1:A1"), FApplication->MultiDataSet().GetGlobalTable());
    CheckValue("T1:X", "A1");
    CheckGlobalA1(uid);

    StartSubTest("Move join-attribute to globals");
    NewApplication();
    CreateEditTable("T1", {"A1"});
    CreateJoinTable("J1");
    EditJoin("J1", "T1 where true");
    AddExpressionAttribute("J1", "X", "A1");
    uid = FindAttr("J1:A1")->UID();
    ChangeAttributeTable(FindAttr("J1:A1"), FApplication->MultiDataSet().GetGlobalTable());
    CheckValue("J1:X", "A1");
    CheckGlobalA1(uid);

    StartSubTest("Move base-attribute to globals");
    NewApplication();
    CreateEditTable("T1", {"A1"});
    CreateJoinTable("J1");
    EditJoin("J1", "T1 where true");
    AddExpressionAttribute("J1", "X", "A1");
    uid = FindAttr("T1:A1")->UID();
    ChangeAttributeTable(FindAttr("T1:A1"), FApplication->MultiDataSet().GetGlobalTable());
    CheckValue("J1:X", "A1");
    CheckGlobalA1(uid);
  }

  void DoTestRemoveAttribute() {
    StartTest("Test adding of attributes through tables");
    NewApplication();
    CreateEditTable("T1", {"A1"});
    CreateEditTable("T2", {"B1"});
    CreateEditTable("S1", {"A1"});
    CreateEditTable("S2", {"B1"});
    for (const char* name : {"J1", "J2", "U1", "U2"}) CreateJoinTable(name);
    AddExpressionAttribute("T1", "X", "'X'");
    AddExpressionAttribute("T2", "X", "'X'");
    AddExpressionAttribute("S1", "X", "'SX'");
    // Both sides have X = 'X', so the condition holds and the join has one record. Using X in the
    // condition is what lets the later removal of T1's X break the join.
    EditJoin("J1", "T1 left join T2 on T1.X = T2.X");
    Check(RecordCount("J1") == 1);
    EditJoin("J2", "S1 left join S2 on true");
    Check(RecordCount("J2") == 1);
    EditJoin("U2", "T1 union T2");
    Check(RecordCount("U2") == 2);
    EditJoin("U1", "J1 union J2");
    Check(RecordCount("U1") == 2);
    // Y is added after the unions exist, so U1 and U2 each end up with two of them: their own
    // expression Y and a union attribute ?U.Y made from the tables below.
    for (const char* table : {"T1", "S1", "U1", "U2"}) AddExpressionAttribute(table, "Y", "X");
    // J1 brings X from both T1 and T2, J2 only from S1. So ?U.X pairs T1's "X" with S1's "SX", and
    // ?U.X2 holds T2's "X" with an empty value for J2's record. In U2, ?U.Y is empty in the second
    // record because T2 has no Y.
    CheckValues({{"T1:Y", {"X"}},
                 {"S1:Y", {"SX"}},
                 {"U1:?U.X", {"X", "SX"}},
                 {"U1:?U.X2", {"X", ""}},
                 {"U1:Y", {"X", "SX"}},
                 {"U2:Y", {"X", "X"}},
                 {"U1:?U.Y", {"X", "SX"}},
                 {"U2:?U.Y", {"X", ""}}});

    // One text serves twice: as the value that a failing attribute shows and as the text that the
    // logged error must contain.
    const std::string deleted = UsesDeletedAttributeText("");
    StartSubTest("Remove X from S1, this should also change the union X and thus Y");
    RemoveOutright("S1:X");
    ExpectingError(deleted, [&] {
      // Losing an original and having a failing one differ. ?U.X merely turns empty in S1's
      // record, but ?U.Y shows the error in both records, although T1's Y still yields "X",
      // because its original from S1 now fails.
      CheckValues({{"T1:Y", {"X"}},
                   {"S1:Y", {deleted}},
                   {"U1:?U.X", {"X", ""}},
                   {"U1:Y", {"X", ""}},
                   {"U2:Y", {"X", "X"}},
                   {"U1:?U.Y", {deleted, deleted}},
                   {"U2:?U.Y", {"X", ""}}});
    });

    StartSubTest("Remove X from T1, the join condition is invalidated");
    RemoveOutright("T1:X");
    // The join condition over the deleted attribute counts as false.
    ExpectingFailedUnion(deleted, [&] {
      Check(RecordCount("J1") == 0);
      // U1 falls from two records to none, although J2's own condition is the constant true: the
      // failure of J1 takes the whole union with it.
      Check(RecordCount("U1") == 0);
      // U2 is built on T1 and T2 directly, not on J1, so it keeps both records, with an empty
      // value where T1's X was. U1's lists are empty because it has no records.
      CheckValues(
          {{"T1:Y", {deleted}}, {"S1:Y", {deleted}}, {"U2:?U.X", {"", "X"}}, {"U1:Y", {}}, {"U2:Y", {"", "X"}}});
      // Its originals came from T1 and S1, and both are gone now. ?U.X2 rests on T2's X and is
      // still found.
      MustNotExist("U1:?U.X");
      CheckValues({{"U1:?U.X2", {}}, {"U1:?U.Y", {}}, {"U2:?U.Y", {deleted, deleted}}});
    });

    StartSubTest("Remove X from T2, this should also change the union U2");
    RemoveOutright("T2:X");
    ExpectingFailedUnion(deleted, [&] {
      CheckValues({{"T1:Y", {deleted}}, {"S1:Y", {deleted}}});
      // T2's X was the last original of this union attribute, so it disappears and is not kept as
      // an empty column.
      MustNotExist("U2:?U.X");
      MustNotExist("U2:?U.X2");
      CheckValues({{"U1:Y", {}}, {"U2:Y", {deleted, deleted}}, {"U1:?U.Y", {}}, {"U2:?U.Y", {deleted, deleted}}});
    });
  }

  void TestAddAttributesThroughTables() {
    StartTest("Test adding of attributes through tables");
    MakeJoinsAndUnion();

    StartSubTest("Add X to base T1, X should afterwards be added to Join J1 and Union U1");
    // With an empty expression the attribute shows its own name, hence the value "X" in the next
    // check.
    AddExpressionAttribute("T1", "X", "");
    CheckValue("T1:X", "X");
    CheckAttrJoin("J1:T1.X", "T1:X");
    // The list holds the originals of the union attribute. J2 has no X yet, so J1's is the only
    // one.
    CheckAttrUnion("U1:?U.X", {"J1:T1.X"});

    StartSubTest(
        "Add X to base S1, X should afterwards be added to Join J2 and to the existing attribute X in Union U1");
    AddExpressionAttribute("S1", "X", "");
    CheckAttrJoin("J2:S1.X", "S1:X");
    CheckAttrUnion("U1:?U.X", {"J1:T1.X", "J2:S1.X"});

    StartSubTest("Add X to base T2, X should afterwards be added to Join J1 and to a new attribute X2 in Union U1");
    // J1 now has two attributes named X. Its place in ?U.X is taken by T1's, so T2's opens ?U.X2.
    AddExpressionAttribute("T2", "X", "");
    CheckAttrJoin("J1:T2.X", "T2:X");
    CheckAttrUnion("U1:?U.X", {"J1:T1.X", "J2:S1.X"});
    CheckAttrUnion("U1:?U.X2", {"J1:T2.X"});

    StartSubTest(
        "Add X to base S2, X should afterwards be added to Join J2 and to a new attribute X3 in Union U1, although "
        "X2 has no original from J2");
    AddExpressionAttribute("S2", "X", "");
    CheckAttrJoin("J2:S2.X", "S2:X");
    CheckAttrUnion("U1:?U.X", {"J1:T1.X", "J2:S1.X"});
    CheckAttrUnion("U1:?U.X3", {"J2:S2.X"});

    StartSubTest(
        "Rename T1.X to T1.Y, the join attribute also gets the new name, the union attribute keeps the old name ");
    // The same two originals stay joined in ?U.X although their names now differ; a rename does
    // not split the pair.
    FindAttr("T1:X")->SetName("Y");
    CheckAttrJoin("J1:T1.Y", "T1:Y");
    CheckAttrUnion("U1:?U.X", {"J1:T1.Y", "J2:S1.X"});

    StartSubTest(
        "Rename S1.X to S1.Y, the join attribute also gets the new name, the union attribute should now also rename");
    FindAttr("S1:X")->SetName("Y");
    CheckAttrJoin("J2:S1.Y", "S1:Y");
  }

  void TestAddAttributesToJoinTable() {
    StartTest("Test adding of attributes through tables");
    MakeJoinsAndUnion();

    StartSubTest("Add X to base T1, X should afterwards be added to Join J1 and Union U1");
    // In this test each X yields the name of its place, so the union's values show which original
    // they came from.
    AddExpressionAttribute("T1", "X", "'T1.X'");
    CheckValue("T1:X", "T1.X");
    CheckAttrJoin("J1:T1.X", "T1:X");
    CheckAttrUnion("U1:?U.X", {"J1:T1.X"});

    StartSubTest("Add X to base J2, X should afterwards be added to the existing attribute X in Union U1");
    // An attribute made in the join itself has no table prefix in its path: "J2:X", as opposed to
    // "J2:S1.X" for the one that comes up from S1 below.
    AddExpressionAttribute("J2", "X", "'J2.X'");
    CheckAttrUnion("U1:?U.X", {"J1:T1.X", "J2:X"});

    StartSubTest(
        "Add X to base S1, X should afterwards be added to Join J2, the existing attribute X in Union U1 should not "
        "change");
    AddExpressionAttribute("S1", "X", "'S1.X'");
    CheckAttrJoin("J2:S1.X", "S1:X");
    CheckAttrUnion("U1:?U.X", {"J1:T1.X", "J2:X"});
    CheckAttributeValues("U1:?U.X", {"T1.X", "J2.X"});

    StartSubTest("Delete the used attribute X of J2, a ghost stays an original of the union attribute X in U1");
    // The expression tmp uses X, and this use is why the deletion leaves a ghost behind.
    AddExpressionAttribute("J2", "tmp", "X");
    DeleteAttribute("J2:X");
    CheckGhost("J2:X");
    CheckAttrUnion("U1:?U.X", {"J1:T1.X", "J2:X"});
    const std::string ghostText = "J2.X => " + UsesGhostMessage("J2.X");
    // The failing original spoils both records, even the first one, whose value comes from T1. The
    // value carries the prefix "J2.X => ", while the log is searched for the message alone.
    ExpectingError(UsesGhostMessage("J2.X"), [&] { CheckAttributeValues("U1:?U.X", {ghostText, ghostText}); });

    StartSubTest("Replace ghost attribute with join attribute");
  }

  void TestAttributeAmbiguity() {
    NewApplication();
    StartTest("test attribute ambiguity");
    TTable* name = CreateEditTable("Name", {});
    AddDataAttribute(name, "Name", {"0", "1", "2", "3"}, adtInteger);
    CreateJoinTable("J1");
    // Name is both the table and its attribute here. In the condition it has to mean the
    // attribute: of 0, 1, 2 and 3, three values are above 0.
    EditJoin("J1", "Name where Name > 0");
    Check(RecordCount("J1") == 3);

    StartSubTest("Use attribute with the same name as its table");
    AddExpressionAttribute("Name", "E1", "Name = 2");
    CheckAttributeValues("Name:E1", {"False", "False", "True", "False"});
    AddExpressionAttribute("J1", "E2", "Name = 2");
    // The record with 0 is filtered out, so three results remain from the four above, with the
    // match for 2 now in the middle.
    CheckAttributeValues("J1:E2", {"False", "True", "False"});
  }

  void TestInputAttributes() {
    StartTest("Input attributes");
    NewApplication();
    TTable* t1 = CreateEditTable("T1", {});
    // An empty Trim leaves the attribute's own setting alone; UniqueValues is the expected count
    // of distinct values after input handling.
    struct Input {
      const char* Name;
      TAttributeDataType Type;
      std::vector<std::string> Values;
      std::optional<bool> Trim;
      int32_t UniqueValues;
    };
    // A2 and A3 get the same texts: trimmed they collapse into one value, untrimmed they stay
    // three. In A4 the blanks do not matter, since each text gives the integer 1.
    const Input inputs[] = {
        {"A1", adtString, {"a", "a", "a"}, false, 1},
        {"A2", adtString, {" a", "a ", "  a  "}, true, 1},
        {"A3", adtString, {" a", "a ", "  a  "}, false, 3},
        {"A4", adtInteger, {" 1", "1 ", "  1  "}, std::nullopt, 1},
    };
    for (const Input& input : inputs) {
      TAttributeDatasource* attribute = AddDataAttribute(t1, input.Name, input.Values, input.Type);
      // Set after the values were handed over, so the count below has to reflect the setting as it
      // is when asked for.
      if (input.Trim) attribute->FTrimInput = *input.Trim;
      Check(attribute->UniqueValueCount() == input.UniqueValues);
    }
  }
};

void RunTests(TTestRunner& runner) {
  TestHelper<MyTester> helper(runner);
  // All tests form one case on one fixture: an exception in one of them skips those after it, and
  // the case is reported under the fixture's test name at that moment.
  helper([](MyTester& tester) {
    tester.TestDroppingAttributeOnTable();
    tester.TestMoveAttributeToGlobals();
    tester.DoTestRemoveAttribute();
    tester.TestAddAttributesThroughTables();
    tester.TestAddAttributesToJoinTable();
    tester.TestAttributeAmbiguity();
    tester.TestInputAttributes();
  });
}

}  // namespace DudizezAzevoz::UTestAddRemoveAttributes

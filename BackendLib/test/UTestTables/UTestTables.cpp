// Join and union tables under edits of their join text: which texts the join language takes, the
// names and originals of join attributes, the union attributes with their bases and types, record
// counts, the mapping decisions each edit needs, ghosts of removed branches, UIDs across a remap,
// renames that rewrite user expressions, and a list-box selection that survives a join edit.
#include "application/document/UApplication.h"
#include "attributes/UAttributeExpression.h"
#include "checks/UDashboardChecks.h"
#include "controls/UFilterListBox.h"
#include "data/UTableEdit.h"
#include "model/UFormatSettingsManager.h"
#include "data/UTableJoin.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "test/UTest.h"
#include "test/UTestFramework.h"
#include "test/UTestMergeTableMap.h"
#include "test/UTestRecordCount.h"

#include <string>
#include <vector>

namespace DudizezAzevoz::UTestTables {

// The fixture's join edits run the table-map edit as the web client's dialog does.
struct MyTester : TTester {
  // The table is looked up by name in the current application on each call, so a test can call
  // NewApplication between checks without holding a stale pointer. A missing name fails at the
  // assertion.
  TTable* Table(const std::string& name) { return lu::assert_not_null(FApplication->MultiDataSet().GetTableByName(name)); }
  int32_t Records(const std::string& name) { return CurrentRecordCount(*Table(name)); }

  // The counts of the table of that name in the current application, read when the check runs.
  void CheckCounts(const std::string& table, int32_t records, int32_t attributes, const std::string& recordMessage = "",
                   const std::string& attributeMessage = "") {
    Check(Records(table) == records, recordMessage);
    Check(Table(table)->AttributeCount() == attributes, attributeMessage);
  }

  // The edit is wrapped in a lambda so that it runs inside ExpectFailure and not before it. Reject
  // checks only the failure; callers that care whether the old join survived check its attributes
  // afterwards.
  void Reject(const std::string& table, const std::string& text) {
    ExpectFailure("PARSE", [&] { EditJoin(table, text); });
  }

  // The list must name the table's attributes in full: the count is compared first, so one
  // attribute too many fails even when the listed ones are right. Ghosts count as attributes too,
  // so tables that keep ghosts are checked through CheckReplaced with an explicit count.
  void CheckJoins(const std::string& table, const std::vector<std::pair<std::string, std::string>>& joins) {
    Check(Table(table)->AttributeCount() == static_cast<int32_t>(joins.size()), "");
    for (const auto& [join, original] : joins) CheckAttrJoin(table + ":" + join, original);
  }

  // The four join attributes of T1 (A1, A2) and T2 (B1, B2), found under the two prefixes.
  void CheckFourJoins(const std::string& table, const std::string& first, const std::string& second) {
    // The prefixes carry their own trailing dot. With first "?.T1." the path checked on J1 is
    // "J1:?.T1.A1", whose original must be "T1:A1".
    CheckJoins(table, {{first + "A1", "T1:A1"}, {first + "A2", "T1:A2"}, {second + "B1", "T2:B1"}, {second + "B2", "T2:B2"}});
  }

  // T3 repeats A1 from T1 and B2 from T2. A join of T1 and T3 therefore has two candidates for a
  // bare A1, which the prefix tests rely on, while T1 and T2 share no name.
  void MakeSyntaxTables() {
    NewApplication();
    CreateEditTable("T1", {"A1", "A2"});
    CreateEditTable("T2", {"B1", "B2"});
    CreateEditTable("T3", {"A1", "B2"});
  }

  void SetExpressionOfType(TAttributeExpression* attribute, TAttributeDataType type) {
    // A value beyond the data types sets nothing: the type's display name then fails the check.
    if (type.ToInt() >= TAttributeDataType::Count) return;
    // Each literal is written so that the expression's result has the type of its case. The
    // attribute keeps its identity and only its expression changes, so a union built over it
    // earlier can be checked again for the next type.
    switch (type) {
      case adtString: return SetExpression(attribute, "'A1'");
      case adtInteger: return SetExpression(attribute, "1");
      case adtDouble: return SetExpression(attribute, "1.1");
      case adtDateTime: return SetExpression(attribute, "datetime(1.1)");
      case adtDate: return SetExpression(attribute, "date(1)");
      case adtTime: return SetExpression(attribute, "time(0.1)");
      case adtDuration: return SetExpression(attribute, "duration(0.1)");
      case adtCurrency: return SetExpression(attribute, "currency(1)");
      case adtPercentage: return SetExpression(attribute, "percentage(1)");
      case adtBoolean: return SetExpression(attribute, "true");
      // A type inside the range but without a case stops here, so a new data type needs a literal
      // above before it can join the type test.
      default: LU_ASSERT(false);
    }
  }

  void DoTestUnionAttributes() {
    NewApplication();
    for (const char* name : {"T1", "T2", "T3"}) CreateEditTable(name, {"A1", "A2"});
    CreateJoinTable("J1");
    CreateJoinTable("J2");
    EditJoin("J1", "T1 union T2");
    Check(Records("J1") == 2);
    CheckAttrUnion("J1:?U.A1", {"T1:A1", "T2:A1"});
    CheckAttrUnion("J1:?U.A2", {"T1:A2", "T2:A2"});
    // T3 takes the place of T2, so the second branch has to be mapped to the second branch by
    // hand. The union attributes then list T3 where they listed T2.
    EditJoin("J1", "T1 union T3").MapUnionBranchIdx(2, 2);
    Check(Records("J1") == 2);
    CheckAttrUnion("J1:?U.A1", {"T1:A1", "T3:A1"});
    CheckAttrUnion("J1:?U.A2", {"T1:A2", "T3:A2"});
    EditJoin("J1", "T1 union T2 union T3");
    Check(Records("J1") == 3);
    CheckAttrUnion("J1:?U.A1", {"T1:A1", "T2:A1", "T3:A1"});
    CheckAttrUnion("J1:?U.A2", {"T1:A2", "T2:A2", "T3:A2"});
    // J1 has three records here, one from each table, and J2 reads it twice, which gives six. A
    // where clause on one branch does not keep the two branches from sharing their union
    // attributes.
    EditJoin("J2", "J1 where true union J1");
    Check(Records("J2") == 6);
    CheckAttrUnion("J2:?U.A1", {"J1:?U.A1", "J1:?U.A1"});
    CheckAttrUnion("J2:?U.A2", {"J1:?U.A2", "J1:?U.A2"});
    const std::vector<std::string> selfUnionA3 = {"J1:?U.A3", "J1:?U.A3"};
    // A3 exists only in T1 at first, so the union attribute in J1 has a single base, while in J2
    // it has two because both branches read J1. No join text is edited: the new attribute reaches
    // J1 and then J2 by itself.
    TTableItem* renamed = AddExpressionAttribute("T1", "A3", "");
    CheckAttrUnion("J1:?U.A3", {"T1:A3"});
    CheckAttrUnion("J2:?U.A3", selfUnionA3);
    AddExpressionAttribute("T2", "A3", "");
    CheckAttrUnion("J1:?U.A3", {"T1:A3", "T2:A3"});
    CheckAttrUnion("J2:?U.A3", selfUnionA3);
    // Renaming the base leaves the union attribute its name: J1 keeps A3, now over T1:A4 and
    // T2:A3. The pairing made earlier holds although the names no longer match.
    renamed->SetName("A4");
    renamed->SetDisplayName(renamed->Name());
    CheckAttrUnion("J1:?U.A3", {"T1:A4", "T2:A3"});
    CheckAttrUnion("J2:?U.A3", selfUnionA3);
    // The name A3 in J1 is already held by the pair T1:A4 and T2:A3, so the new T1:A3 gets a union
    // attribute of its own, with 2 appended to the name: A32.
    AddExpressionAttribute("T1", "A3", "");
    CheckAttrUnion("J1:?U.A3", {"T1:A4", "T2:A3"});
    CheckAttrUnion("J1:?U.A32", {"T1:A3"});
    // T3 has no part in either attribute yet, and its A3 joins the union attribute called A3, not
    // A32, although A32 is the one whose base in T1 is called A3.
    AddExpressionAttribute("T3", "A3", "");
    CheckAttrUnion("J1:?U.A3", {"T1:A4", "T2:A3", "T3:A3"});
    CheckAttrUnion("J1:?U.A32", {"T1:A3"});
    CheckAttrUnion("J2:?U.A32", {"J1:?U.A32", "J1:?U.A32"});
    // This attribute belongs to J1 itself and is no union attribute there. In J2 the names A3 and
    // A32 are taken, and the two branches do not share one attribute this time: each gets its own,
    // A33 and A34, with J1:A3 as single base.
    AddExpressionAttribute("J1", "A3", "");
    CheckAttrUnion("J2:?U.A33", {"J1:A3"});
    CheckAttrUnion("J2:?U.A34", {"J1:A3"});
  }

  // One step of a series on the same application. A row edits the join as the row before left it,
  // so rows cannot be reordered or dropped without looking at the branch mappings and counts of
  // those that follow.
  struct TUnionRow {
    const char* SubTest;
    const char* Table;
    const char* Text;
    std::vector<std::pair<int32_t, int32_t>> Branches;
    int32_t Records;
    int32_t Attributes;
    // Each base list is checked on ?U.A1 and ?U.A2 with the bases' tables; empty: no union check.
    std::vector<const char*> Bases;
    // Set for a row whose text is no union: its attributes are then found under "T1." and not
    // under "?U.", and Bases stays empty so that the union check is skipped.
    bool JoinCheck = false;
  };

  void RunUnionRows(const std::vector<TUnionRow>& rows) {
    for (const TUnionRow& row : rows) {
      StartSubTest(row.SubTest);
      {
        // The block ends the life of the edit object before the counts are read, just as the
        // temporary of a bare EditJoin call ends at its semicolon. Checks moved inside the block
        // would run while the edit is still open.
        TJoinState edit = EditJoin(row.Table, row.Text);
        for (const auto& [from, to] : row.Branches) edit.MapUnionBranchIdx(from, to);
      }
      CheckCounts(row.Table, row.Records, row.Attributes);
      for (const char* name : {"A1", "A2"}) {
        if (row.JoinCheck) CheckAttrJoin(std::string(row.Table) + ":T1." + name, std::string("T1:") + name);
        if (row.Bases.empty()) continue;
        std::vector<std::string> bases;
        for (const char* base : row.Bases) bases.push_back(std::string(base) + ":" + name);
        CheckAttrUnion(std::string(row.Table) + ":?U." + name, bases);
      }
    }
  }

  void DoTestUnionEditsSameTables() {
    StartTest("Union edits on exactly the same tables");
    NewApplication();
    for (const char* name : {"T1", "T2", "T3"}) CreateEditTable(name, {"A1", "A2"});
    CreateJoinTable("J1");
    CreateJoinTable("J2");
    // The text "T2 union T1" is checked against this same list, so the order of the bases given
    // here does not have to follow the order of the branches in the text.
    const std::vector<const char*> two = {"T1", "T2"};
    const std::vector<const char*> self = {"T1", "T1"};
    // The tables hold one record each, so a count is the number of branches that let their record
    // through. With "T2 where false" the union has 1 + 0 = 1 record, yet T2 stays among the bases:
    // a filter removes records, not branches.
    RunUnionRows({
        {"Create union", "J1", "T1 union T2", {}, 2, 2, two},
        {"Identity mapping on union", "J1", "T1 union T2", {}, 2, 2, two},
        {"Change orders of table in union", "J1", "T2 union T1", {}, 2, 2, two},
        {"Add table to union", "J1", "T1 union T2 union T3", {}, 3, 2, {"T1", "T2", "T3"}},
        {"Remove table from union", "J1", "T1 union T2", {}, 2, 2, two},
        {"Add where true condition to union", "J1", "T1 where true union T2", {}, 2, 2, two},
        {"Add where false condition to union", "J1", "T1 where true union T2 where false", {}, 1, 2, two},
        {"Remove where conditions from union", "J1", "T1 union T2", {}, 2, 2, two},
        {"Change union to join", "J1", "T1 where true", {}, 1, 2, {}, true},
        {"Change join to union", "J1", "T1 union T2", {}, 2, 2, two},
        {"Create self union", "J2", "T1 union T1", {}, 2, 2, self},
        {"Change union to self union", "J1", "T1 union T1", {{2, 2}}, 2, 2, self},
        {"Change self union to union", "J1", "T1 union T2", {{2, 2}}, 2, 2, two},
    });
  }

  // Each table has a single attribute of the same name, so the union merges them into J1:?U.A1.
  // The loop below changes the two expressions under this one union and watches which type and
  // values the merged attribute gets.
  void DoTestUnionAttributeTypes() {
    StartTest("Test attribute type for union attributes");
    NewApplication();
    CreateEditTable("T1", {});
    CreateEditTable("T2", {});
    CreateJoinTable("J1");
    TAttributeExpression* a1 = AddExpressionAttribute("T1", "A1", "");
    TAttributeExpression* a2 = AddExpressionAttribute("T2", "A1", "");
    StartSubTest("Create union");
    EditJoin("J1", "T1 union T2");
    Check(Records("J1") == 2);
    CheckAttrUnion("J1:?U.A1", {"T1:A1", "T2:A1"});

    TFormatSettingsManager manager;
    manager.ResetToStandard();
    const TFormatSettings settings = manager.GetFormatSettings();
    // A value is read in two steps: the record gives an index into the attribute's values, and
    // that index gives the text. The same format settings are used for bases and union, so texts
    // can be compared directly.
    const auto text = [&settings](TTableItem* item, int32_t record) {
      return item->ValueToString(item->ValueIndexOfRecord(record), settings);
    };
    StartSubTest("Check union types");
    const auto checkUnionType = [&](TAttributeDataType t1, TAttributeDataType t2, TAttributeDataType expected) {
      SetExpressionOfType(a1, t1);
      SetExpressionOfType(a2, t2);
      TTableItem* both = FindAttr("J1:?U.A1");
      Check(both->DataType() == expected,
            DataTypeDisplayName(t1) + " + " + DataTypeDisplayName(t2) + " == " + DataTypeDisplayName(expected));
      const std::string first = text(a1, 0);
      const std::string second = text(a2, 0);
      // A date merged with a datetime becomes a datetime, so the date's text gains a midnight
      // time. This is the one pair whose second text changes; the datetime side stays as it was.
      if (t1 == adtDateTime && t2 == adtDate) {
        Check(text(both, 0) == first);
        Check(text(both, 1) == second + " 0:00:00");
        return;
      }
      // Record 0 of the union comes from T1 and record 1 from T2, while both bases are read at
      // their own record 0. The texts must match even where the merged type is a string or an
      // integer has become a double.
      for (const auto& [record, base] : {std::pair{0, first}, std::pair{1, second}}) {
        const std::string value = text(both, record);
        Check(value == base, "union does not keep data intact: " + value + "!= " + base);
      }
    };
    // The order matters to the conditions in the loop: integer must stand before double and
    // datetime before date, because the earlier type goes to T1 and the conditions test only that
    // direction.
    const std::vector<TAttributeDataType> order = {adtString, adtInteger,  adtCurrency, adtPercentage, adtDouble,
                                                   adtDateTime, adtDate, adtTime,     adtDuration,   adtBoolean};
    for (size_t i = 0; i < order.size(); ++i) {
      // Starting at i covers each unordered pair once and includes a type with itself, which makes
      // 10 * 11 / 2 = 55 pairs for ten types.
      for (size_t j = i; j < order.size(); ++j) {
        const TAttributeDataType t1 = order[i];
        const TAttributeDataType t2 = order[j];
        // String is the fallback for a mixed pair. Equal types keep their type, integer with
        // double gives double, and datetime with date gives datetime; integer with currency, for
        // example, stays at string.
        TAttributeDataType expected = adtString;
        if (t1 == t2) expected = t1;
        if (t1 == adtInteger && t2 == adtDouble) expected = adtDouble;
        if (t1 == adtDateTime && t2 == adtDate) expected = adtDateTime;
        checkUnionType(t1, t2, expected);
      }
    }
  }

  // A table without attributes still has one record, so "T1 union T2" has two records and no
  // attribute. Record counts must therefore come from the branches and cannot be derived from
  // attribute values.
  void DoTestTablesWithoutAttributes() {
    StartTest("Tables without attributes");
    NewApplication();
    CreateEditTable("T1", {});
    CreateEditTable("T2", {});
    CreateEditTable("T3", {"A1"});
    CreateJoinTable("J1");
    CreateJoinTable("J2");
    // The optional ghost path is for an edit that leaves union attributes without a base: whatever
    // stood under "?Path.?U." is moved there. Branch mappings are given first, then the path.
    const auto row = [this](const char* subTest, const char* table, const char* text, int32_t records,
                            int32_t attributes, std::vector<std::pair<int32_t, int32_t>> branches = {},
                            const char* ghostPath = nullptr) {
      StartSubTest(subTest);
      {
        TJoinState edit = EditJoin(table, text);
        for (const auto& [from, to] : branches) edit.MapUnionBranchIdx(from, to);
        if (ghostPath) edit.MapPath("?Path.?U.", ghostPath);
      }
      CheckCounts(table, records, attributes);
    };
    row("Create union", "J1", "T1 union T2", 2, 0);
    row("Identity mapping on union", "J1", "T1 union T2", 2, 0);
    row("Change orders of table in union", "J1", "T2 union T1", 2, 0);
    row("Add table to union", "J1", "T1 union T2 union T3", 3, 1);
    CheckAttrUnion("J1:?U.A1", {"T3:A1"});
    // Without T3 the attribute A1 has no base left, so it is mapped to a ghost. The ghost still
    // counts as an attribute, which is why the later rows on J1 expect 1 while the new table J2
    // has 0.
    row("Remove table from union", "J1", "T1 union T2", 2, 1, {}, "?Ghost.G1");
    row("Add where true condition to union", "J1", "T1 where true union T2", 2, 1);
    row("Add where false condition to union", "J1", "T1 where true union T2 where false", 1, 1);
    row("Remove where conditions from union", "J1", "T1 union T2", 2, 1);
    row("Change union to join", "J1", "T1 where true", 1, 1);
    row("Change join to union", "J1", "T1 union T2", 2, 1);
    row("Create self union", "J2", "T1 union T1", 2, 0);
    row("Change union to self union", "J1", "T1 union T1", 2, 1, {{2, 2}});
    row("Change self union to union", "J1", "T1 union T2", 2, 1, {{2, 2}});
    row("Change union to join", "J1", "T1 where true", 1, 1);
    row("Add left join to join", "J1", "T1 left join T2 on true where true", 1, 1);
  }

  void DoTestJoinSyntax() {
    StartTest("Test all join syntax that is allowed");
    MakeSyntaxTables();
    for (const char* name : {"J1", "J2", "J3", "J4"}) CreateJoinTable(name);

    StartSubTest("Syntax left/inner/full/right");
    // The texts are applied to the same J1 one after the other, so this also tests the change from
    // one kind of join to another. Prefixed and bare names may be mixed as long as a bare name is
    // unique.
    for (const char* text :
         {"T1 left join T2 on A1 = B1", "T1 left join T2 on T1.A1 = T2.B1", "T1 left join T2 on T1.A1 = B1",
          "T1 left join T2 on A1 = B1", "T1 inner join T2 on A1 = B1", "T1 full join T2 on A1 = B1",
          "T1 right join T2 on A1 = B1", "T1 left join T2 on A1 = B1"}) {
      EditJoin("J1", text);
      CheckFourJoins("J1", "T1.", "T2.");
    }
    // A rejected text must leave J1 as the last accepted text made it, so the four joins are
    // checked again after each failure.
    for (const char* text : {"T1 outer join T3 on A1 = B1", "T1 join T3 on A1 = B1", "T1 left join T1 on true",
                             "T1 left join (T1 union T2) on T1.A1 = T2.B1"}) {
      Reject("J1", text);
      CheckFourJoins("J1", "T1.", "T2.");
    }

    CreateJoinTable("JXY");
    StartSubTest("Aliases");
    for (const char* text : {"T1 X left join T2 Y on A1 = B1", "T1 X left join T2 Y on X.A1 = B1",
                             "T1 X left join T2 Y on X.A1 = Y.B1"}) {
      EditJoin("JXY", text);
      CheckFourJoins("JXY", "X.", "Y.");
    }
    // Once a table has an alias, its own name no longer works in the condition: with "T2 Y" the
    // attribute is Y.B1 and T2.B1 is refused. Using an alias that the text never declares, like X
    // in the second text, is refused as well.
    for (const char* text : {"T1 X left join T2 Y on X.A1 = T2.B1", "T1 left join T2 Y on X.A1 = T2.B1",
                             "T1 X left join T2 Y on X.A1 = T3.B1", "T1 X left join T2 Y on A1 = T2.B1"}) {
      Reject("JXY", text);
      CheckFourJoins("JXY", "X.", "Y.");
    }

    StartSubTest("Required table prefixes");
    // Both tables have an A1, so the condition needs a prefix on both sides. One prefix is not
    // enough, whichever side it stands on.
    EditJoin("J2", "T1 left join T3 on T1.A1 = T3.A1");
    for (const char* text : {"T1 left join T3 on A1 = A1", "T1 left join T3 on A1 = T3.A1",
                             "T1 left join T3 on T1.A1 = A1"})
      Reject("J2", text);
    StartSubTest("don't find attributes that don't exist");
    // B1 exists, but in T2, which is not part of this join; B4 exists in none of the tables.
    Reject("J2", "T1 left join T3 on B1 = B1");
    Reject("J2", "T1 left join T3 on B4 = B4");
    StartSubTest("Required table prefixes and aliases");
    EditJoin("J3", "T1 X left join T3 Y on X.A1 = Y.A1");
    Reject("J3", "T1 X left join T3 Y on X.A1 = T3.A1");
    Reject("J3", "T1 X left join T3 Y on T1.A1 = T3.A1");
    EditJoin("J4", "T1 left join T3 on T1.A1 = T3.A1");

    StartSubTest("Where clause");
    // A where clause around a join adds an unnamed level to the path: T1.A1 becomes ?.T1.A1, and a
    // second clause around it makes ?.?.T1.A1. These steps go through without a mapping.
    EditJoin("J1", "T1 left join T2 on A1 = B1 where true");
    CheckFourJoins("J1", "?.T1.", "?.T2.");
    StartSubTest("Double Where clause");
    EditJoin("J1", "(T1 left join T2 on A1 = B1 where true) where true");
    CheckFourJoins("J1", "?.?.T1.", "?.?.T2.");
    StartSubTest("Back to single where clause");
    EditJoin("J1", "T1 left join T2 on A1 = B1 where true");
    CheckFourJoins("J1", "?.T1.", "?.T2.");
    StartSubTest("Add alias before where");
    Reject("J1", "T1 left join T2 on A1 = B1 X where true");
    // An alias for the whole join needs the parentheses. It takes the place of the unnamed level,
    // so "?.T1." becomes "X.T1.", and the old prefixes are mapped by hand, one for each table.
    EditJoin("J1", "(T1 left join T2 on A1 = B1) X where true").MapAlias("?.T1.", "X.T1.").MapAlias("?.T2.", "X.T2.");
    CheckFourJoins("J1", "X.T1.", "X.T2.");
    StartSubTest("Remove alias before where");
    EditJoin("J1", "T1 left join T2 on A1 = B1 where true").MapAlias("X.T1.", "?.T1.").MapAlias("X.T2.", "?.T2.");
    CheckFourJoins("J1", "?.T1.", "?.T2.");
  }

  void DoError() {
    StartTest("This test crashes");
    MakeSyntaxTables();
    CreateJoinTable("J1");
    EditJoin("J1", "(T1 left join T2 on A1 = B1 where true) where true");
    CheckFourJoins("J1", "?.?.T1.", "?.?.T2.");
    Reject("J1", "T1 left join T2 on A1 = B1 X where true");
    // Two unnamed levels become one named level here, so both question marks are mapped away at
    // once. In DoTestJoinSyntax the same text is reached from a single where clause, with one
    // level on each side.
    EditJoin("J1", "(T1 left join T2 on A1 = B1) X where true")
        .MapAlias("?.?.T1.", "X.T1.")
        .MapAlias("?.?.T2.", "X.T2.");
    CheckFourJoins("J1", "X.T1.", "X.T2.");
  }

  void DoTestJoinOrders() {
    StartTest("Test different orders in joins that should make no difference");
    NewApplication();
    CreateEditTable("T1", {"A1", "A2"});
    CreateEditTable("T2", {"B1", "B2"});
    CreateEditTable("T3", {"C1", "C2"});
    CreateJoinTable("J1");
    // The three prefixes are those of T1, T2 and T3, in this order whatever the order in the text.
    // All six attributes must be found after each row, with their originals unchanged.
    const auto row = [this](const char* subTest, const char* text, const std::string& p1, const std::string& p2,
                            const std::string& p3, std::vector<std::pair<std::string, std::string>> paths = {}) {
      StartSubTest(subTest);
      {
        TJoinState edit = EditJoin("J1", text);
        for (const auto& [from, to] : paths) edit.MapPath(from, to);
      }
      CheckJoins("J1", {{p1 + "A1", "T1:A1"}, {p1 + "A2", "T1:A2"}, {p2 + "B1", "T2:B1"}, {p2 + "B2", "T2:B2"},
                        {p3 + "C1", "T3:C1"}, {p3 + "C2", "T3:C2"}});
    };
    // A chain of joins nests to the left: T1 and T2 form the left part of the outer join and get
    // "?L.", while T3, joined last, has no extra level. Swapping T2 and T3 swaps their prefixes
    // accordingly.
    row("Create join", "T1 left join T2 on A1 = B1 left join T3 on A1 = C1", "?L.T1.", "?L.T2.", "T3.");
    row("Add unncessary parenthesis", "(((((T1) left join (T2) on ((A1 = B1))))) left join T3 on ((A1 = C1)))",
        "?L.T1.", "?L.T2.", "T3.");
    row("Change order in join", "T1 left join T3 on A1 = C1 left join T2 on A1 = B1", "?L.T1.", "T2.", "?L.T3.");
    row("Change order in join 2", "T3 left join T1 on A1 = C1 left join T2 on A1 = B1", "?L.T1.", "T2.", "?L.T3.");
    // The parentheses move the inner join to the right side, so T1 and T2 now sit under "?R.". A
    // where clause outside adds "?." in front, and one inside adds it after "?R.".
    row("Change order in join 3", "T3 left join (T1 left join T2 on A1 = B1) on A1 = C1", "?R.T1.", "?R.T2.", "T3.");
    row("Add where true to join", "T3 left join (T1 left join T2 on A1 = B1) on A1 = C1 where true", "?.?R.T1.",
        "?.?R.T2.", "?.T3.");
    row("Add another where true to join",
        "T3 left join (T1 left join T2 on A1 = B1 where true) on A1 = C1 where true", "?.?R.?.T1.", "?.?R.?.T2.",
        "?.T3.");
    // The alias X replaces "?R" inside the path. This is the one row that needs mappings, one for
    // each table of the subjoin; T3 lies outside it and keeps its path.
    row("Add alias to subjoin", "T3 left join (T1 left join T2 on A1 = B1 where true) X on X.A1 = C1 where true",
        "?.X.?.T1.", "?.X.?.T2.", "?.T3.",
        {{"?Path.?.?R.?.T1.", "?Path.?.X.?.T1."}, {"?Path.?.?R.?.T2.", "?Path.?.X.?.T2."}});
  }

  // With the extra attributes, T2 and T3 still share B1 and B2 but differ in B3 and B4, so a swap
  // of the tables leaves one attribute without a counterpart. Calling this again gives a scenario
  // a new application, without ghosts of the one before.
  void ReplaceTablesApplication(bool withExtra, bool withT3 = true) {
    NewApplication();
    CreateEditTable("T1", {"A1", "A2"});
    CreateEditTable("T2", withExtra ? std::vector<std::string>{"B1", "B2", "B3"} : std::vector<std::string>{"B1", "B2"});
    if (withT3)
      CreateEditTable("T3",
                      withExtra ? std::vector<std::string>{"B1", "B2", "B4"} : std::vector<std::string>{"B1", "B2"});
    CreateJoinTable("J1");
  }

  // J1 over T1 (A1, A2) and the second table's B attributes, under the two prefixes.
  void CheckReplaced(int32_t attributes, const std::string& first, const std::string& second,
                     const std::string& table, std::vector<std::string> names = {"B1", "B2"}) {
    // The attribute count includes ghosts, while the names list holds only live attributes. After
    // T2 is removed, for example, the count stays 4 with an empty list: A1, A2 and two ghosts.
    CheckCounts("J1", 1, attributes);
    CheckAttrJoin("J1:" + first + "A1", "T1:A1");
    CheckAttrJoin("J1:" + first + "A2", "T1:A2");
    for (const std::string& name : names) CheckAttrJoin("J1:" + second + name, table + ":" + name);
  }

  void DoTestReplaceTables() {
    StartTest("Tests that replace tables in existing joins");
    StartSubTest("Replace table in join with identical table");
    ReplaceTablesApplication(false);
    EditJoin("J1", "T1 left join T2 on A1 = B1");
    CheckReplaced(4, "T1.", "T2.", "T2");
    EditJoin("J1", "T1 left join T3 on A1 = B1").MapAlias("T2.", "T3.");
    CheckReplaced(4, "T1.", "T3.", "T3");

    StartSubTest("Remove table in join and add table again");
    ReplaceTablesApplication(false, false);
    EditJoin("J1", "T1 left join T2 on A1 = B1 where true");
    CheckReplaced(4, "?.T1.", "?.T2.", "T2");
    StartSubTest("Remove table in join");
    // The removed attributes are kept as ghosts under G1 with their table prefix. T1 loses the
    // unnamed level in the same edit, since a where clause over a single table adds none, and that
    // needs no mapping.
    EditJoin("J1", "T1 where true").MapPath("?Path.?.T2.", "?Ghost.G1.T2.");
    CheckReplaced(4, "T1.", "", "T2", {});
    CheckGhost("J1:G1.T2.B1");
    CheckGhost("J1:G1.T2.B2");
    StartSubTest("Add table again to join");
    // The edit is checked as finished before the ghosts are mapped back, so bringing them back is
    // a choice and not a decision the edit asks for. The count of 4 shows that they became join
    // attributes again and did not stay beside new ones.
    EditJoin("J1", "T1 left join T2 on A1 = B1 where true").CheckFinished().MapPath("?Ghost.G1.T2.", "?Path.?.T2.");
    CheckReplaced(4, "?.T1.", "?.T2.", "T2");

    StartSubTest("Remove table in join and add another table in place");
    ReplaceTablesApplication(false);
    EditJoin("J1", "T1 left join T2 on A1 = B1 where true");
    EditJoin("J1", "T1 where true").MapPath("?Path.?.T2.", "?Ghost.T2.");
    CheckGhost("J1:T2.B1");
    CheckGhost("J1:T2.B2");
    // Ghosts left by T2 can be taken up by another table: B1 and B2 exist in T3 too, so the whole
    // prefix is mapped in one step.
    EditJoin("J1", "T1 left join T3 on A1 = B1 where true").CheckFinished().MapPath("?Ghost.T2.", "?Path.?.T3.");
    CheckReplaced(4, "?.T1.", "?.T3.", "T3");

    StartSubTest("Map only indentical attribute names, leave others as ghosts");
    ReplaceTablesApplication(true);
    EditJoin("J1", "T1 left join T2 on A1 = B1");
    {
      // The alias mapping covers B1 and B2, but T3 has no B3, so that attribute gets its own
      // mapping to a ghost. B4 appears as a new attribute, which gives 2 + 3 live ones and 1
      // ghost, 6 in all.
      TJoinState edit = EditJoin("J1", "T1 left join T3 on A1 = B1");
      edit.MapAlias("T2.", "T3.").MapAttr(FindAttr("J1:T2.B3"), "?Ghost.G1.B3");
    }
    CheckReplaced(6, "T1.", "T3.", "T3", {"B1", "B2", "B4"});
    CheckGhost("J1:G1.B3");
    StartSubTest("Undo edit of join");
    {
      TJoinState edit = EditJoin("J1", "T1 left join T2 on A1 = B1");
      // B4 has no place in T2 and must be mapped before the edit can be finished. Restoring B3
      // from its ghost comes after that check. The count stays 6, with B4 now as the ghost.
      edit.MapAlias("T3.", "T2.").MapAttr(FindAttr("J1:T3.B4"), "?Ghost.G1.B4").CheckFinished();
      edit.MapAttr(FindAttr("J1:G1.B3"), "?Path.T2.B3");
    }
    CheckReplaced(6, "T1.", "T2.", "T2", {"B1", "B2", "B3"});
    CheckGhost("J1:G1.B4");

    StartSubTest("Map identical attributes, remap other attribute in join");
    ReplaceTablesApplication(true);
    EditJoin("J1", "T1 left join T2 on A1 = B1");
    // The UID is taken before the edit, because afterwards the path T2.B3 no longer exists.
    // Mapping B3 to T3.B4 moves the same attribute to a new base, so the UID must survive, and no
    // ghost is left: the count is 5.
    TUID kept = FindAttr("J1:T2.B3")->UID();
    {
      TJoinState edit = EditJoin("J1", "T1 left join T3 on A1 = B1");
      edit.MapAlias("T2.", "T3.").MapAttr(FindAttr("J1:T2.B3"), "?Path.T3.B4");
    }
    CheckReplaced(5, "T1.", "T3.", "T3", {"B1", "B2", "B4"});
    Check(FindAttr("J1:T3.B4")->UID() == kept, "UID should be the same as old J1:T2.B3");
    StartSubTest("Undo remap attribute");
    kept = FindAttr("J1:T3.B4")->UID();
    {
      TJoinState edit = EditJoin("J1", "T1 left join T2 on A1 = B1");
      edit.MapAlias("T3.", "T2.").MapAttr(FindAttr("J1:T3.B4"), "?Path.T2.B3");
    }
    CheckReplaced(5, "T1.", "T2.", "T2", {"B1", "B2", "B3"});
    Check(FindAttr("J1:T2.B3")->UID() == kept, "UID should be the same as old J1:T3.B4");
  }

  // Both checks are needed: the text shows how a reference is written after a rename, and the
  // value of record 0 shows that it still reaches the same attribute.
  void CheckExpressionAndValue(const std::string& name, const std::string& expression, const std::string& value) {
    CheckEqualText(GetExpression(name), expression, "");
    CheckEqualText(GetValueText(name, 0), value, "");
  }

  void DoTestRenames() {
    StartTest("Test renames");
    NewApplication();
    CreateEditTable("T1", {"A1"});
    CreateEditTable("T2", {"B1"});
    CreateJoinTable("J1");
    StartSubTest("Create join");
    EditJoin("J1", "T1 left join T2 on true");
    Check(Records("J1") == 1);
    StartSubTest("Create and initialize expression");
    // The only value of A1 is the text "A1", so the sum of two of them is "A1A1". That text
    // identifies X in the steps below, whatever X is called.
    TTableItem* x = AddExpressionAttribute("T1", "X", "A1 + A1");
    CheckExpressionAndValue("T1:X", "A1 + A1", "A1A1");
    StartSubTest("Add expression in base table");
    AddExpressionAttribute("T1", "Y", "X");
    CheckExpressionAndValue("T1:Y", "X", "A1A1");
    StartSubTest("Add expression in join table");
    AddExpressionAttribute("J1", "Z", "X");
    CheckExpressionAndValue("J1:Z", "X", "A1A1");
    StartSubTest("Rename attribute renames user expression in base table");
    // Only the name of X changes here. The expressions of Y in the same table and Z in the join
    // must follow from X to X2 without being set again.
    x->SetName("X2");
    CheckExpressionAndValue("T1:Y", "X2", "A1A1");
    StartSubTest("Rename attribute renames user expression in join table");
    CheckExpressionAndValue("J1:Z", "X2", "A1A1");
    StartSubTest("Add name clash by adding same attribute to base table, new attribute should be renamed");
    // X2 is taken by the renamed attribute, so the number is appended to the full name: X22, X23
    // and on to X210. The names are compared at the start and at the step from one digit to two.
    for (int32_t number = 2; number <= 10; ++number) {
      const std::string expected = "X2" + std::to_string(number);
      TTableItem* added = AddExpressionAttribute("T1", "X2", "'T1_" + expected + "'");
      if (number == 2 || number == 3 || number == 9 || number == 10) CheckEqualText(added->Name(), expected, "");
    }
    StartSubTest("Add name clash by adding same attribute to join");
    // J1 has no X2 of its own yet, so the new attribute keeps the name. From now on a bare X2 in
    // J1 means this attribute, so Z, which still needs the one from T1, is rewritten to T1.X2 and
    // keeps its value.
    TTableItem* inJoin = AddExpressionAttribute("J1", "X2", "'J1_X2'");
    CheckEqualText(inJoin->Name(), "X2", "");
    CheckExpressionAndValue("J1:Z", "T1.X2", "A1A1");
    // An expression written after the clash takes the bare name as J1's own attribute, hence the
    // value J1_X2 and not A1A1.
    AddExpressionAttribute("J1", "Z2", "X2");
    CheckExpressionAndValue("J1:Z2", "X2", "J1_X2");
  }

  // The list box is looked up again by its UID on each call, so the check after a join edit does
  // not depend on a pointer taken before it.
  std::vector<std::string> SelectedTexts(const TUID& filter) {
    auto* listBox = lu::assert_cast<TFilterListBox>(FApplication->MultiDataSet().GetAttributeByUID(filter));
    return listBox->GetSelectedValueTexts(StandardFormatSettings, *FNoDependencies);
  }

  void DoTestJoinWithFilters() {
    StartTest("Test join with filters");
    NewApplication();
    TTable* t1 = CreateEditTable("T1", {"A1"});
    CreateEditTable("T2", {"B1"});
    AddDataAttribute(t1, "FilterBase", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}, adtInteger);
    CreateJoinTable("J1");
    EditJoin("J1", "T1 left join T2 on A1 = B1");
    auto* filter = lu::assert_cast<TFilterListBox>(CreateListBoxFilter(FindAttr("J1:FilterBase"), "filter"));
    filter->SetSelectedValues({"1", "2"}, StandardFormatSettings);
    const TUID uid = filter->UID();
    CheckContainerEqual({"1", "2"}, SelectedTexts(uid));
    // The where clause puts a new level above the attribute the filter is built on. The filter
    // itself is not touched, and its selection must still read 1 and 2.
    EditJoin("J1", "T1 left join T2 on A1 = B1 where true");
    CheckAttrJoin("J1:T1.A1", "T1:A1");
    CheckAttrJoin("J1:T2.B1", "T2:B1");
    CheckContainerEqual({"1", "2"}, SelectedTexts(uid));
  }

  // There are no checks on the result: the test passes when the edits are accepted with no more
  // than the one branch mapping at the end. J2 and J4 turn a plain read into a self union and
  // back, over a join with aliases and one without.
  void DoTestAmbiguity() {
    StartTest("Test ambiguity");
    NewApplication();
    CreateEditTable("T1", {"A1"});
    CreateEditTable("T2", {"A1"});
    CreateEditTable("T3", {"A2"});
    for (const char* name : {"J1", "J2", "J3", "J4", "J5"}) CreateJoinTable(name);
    EditJoin("J1", "T1 X left join T2 Y on true");
    EditJoin("J2", "J1 where true");
    EditJoin("J2", "J1 where true union J1");
    EditJoin("J2", "J1 where true");
    EditJoin("J3", "T1 left join T3 on true");
    EditJoin("J4", "J3 where true");
    EditJoin("J4", "J3 where true union J3");
    EditJoin("J4", "J3 where true");
    EditJoin("J5", "T1 X union T2");
    EditJoin("J5", "T1 X union T2 Y").MapUnionBranchIdx(2, 2);
  }

  // The three counts give the records of T1, T2 and T3, from 0 to 2. The tables are joins
  // themselves, over origT1 to origT3, so J1 is a union over joins or unions and the alias becomes
  // part of the inner paths.
  void DoTestUnionEdits(int32_t r1, int32_t r2, int32_t r3, const std::string& alias) {
    StartTest("Union edits on tables with number of rows = (" + std::to_string(r1) + ", " + std::to_string(r2) + ", " +
              std::to_string(r3) + ") and alias = " + alias);
    NewApplication();
    const std::vector<int32_t> counts = {r1, r2, r3};
    for (int32_t count : counts) Check(count < 3, "Record count should be <=2 ");
    const std::string q = alias.empty() ? "" : alias + ".";
    std::vector<std::string> prefix;
    for (int32_t i = 0; i < 3; ++i) {
      const std::string table = "T" + std::to_string(i + 1);
      const std::string source = "orig" + table;
      CreateEditTable(source, {"A1", "A2"});
      CreateJoinTable(table);
      // The source table has one record, so the number of records comes from the text: "where
      // false" gives 0, "where true" gives 1, and that text in union with itself gives 2. Higher
      // counts have no text, hence the check above.
      std::string text = source + " " + alias + " where " + (counts[i] == 0 ? "false" : "true");
      if (counts[i] == 2) text += " union " + text;
      EditJoin(table, text);
      // The prefix is where A1 and A2 lie inside the table. With 2 records and alias Z it is
      // "?U.Z.", with 1 record and alias Z it is "Z.", and with 1 record and no alias it is
      // "origT1.".
      prefix.push_back(counts[i] == 2 ? "?U." + q : (alias.empty() ? source + "." : q));
    }
    CreateJoinTable("J1");
    CreateJoinTable("J2");

    // A base list names tables 1 to 3; the checked union attribute is under the given J1 or J2 prefix.
    using TBases = std::vector<int32_t>;
    // Tables are numbered from 1 here, but prefix and counts start at 0, hence the minus one. A
    // table may be listed twice, as for a self union, and then gives two bases and counts its
    // records twice.
    const auto bases = [&](const TBases& tables, const std::string& name) {
      std::vector<std::string> texts;
      for (int32_t table : tables) texts.push_back("T" + std::to_string(table) + ":" + prefix[table - 1] + name);
      return texts;
    };
    const auto unions = [&](const std::vector<std::pair<std::string, TBases>>& checks) {
      for (const auto& [at, tables] : checks)
        for (const char* name : {"A1", "A2"}) CheckAttrUnion(at + q + name, bases(tables, name));
    };
    const auto sum = [&](const TBases& tables) {
      int32_t records = 0;
      for (int32_t table : tables) records += counts[table - 1];
      return records;
    };
    const auto counted = [&](const std::string& table, const TBases& tables, int32_t attributes) {
      Check(Records(table) == sum(tables));
      Check(Table(table)->AttributeCount() == attributes);
    };
    const std::string u = "J1:?U.";
    const std::string ux = "J1:?U.X.";
    const std::string uy = "J1:?U.Y.";
    const auto plain = [&] { unions({{u, {1, 2}}}); };
    // Branches with different aliases do not share union attributes: each side has its own A1 and
    // A2, with one base each, so J1 has four attributes and not two.
    const auto separated = [&](const std::string& first, const std::string& second) {
      unions({{first, {1}}, {second, {2}}});
    };
    const auto branches = [](TJoinState& edit, std::vector<std::pair<int32_t, int32_t>> pairs) -> TJoinState& {
      for (const auto& [from, to] : pairs) edit.MapUnionBranchIdx(from, to);
      return edit;
    };

    StartSubTest("Create union");
    EditJoin("J1", "T1 union T2");
    Check(Records("J1") == sum({1, 2}), "DataCount");
    Check(Table("J1")->AttributeCount() == 2, "Count 2");
    plain();
    const auto simple = [&](const char* subTest, const char* text, const TBases& records) {
      StartSubTest(subTest);
      EditJoin("J1", text);
      counted("J1", records, 2);
    };
    simple("Identity mapping on union", "T1 union T2", {1, 2});
    plain();
    simple("Change orders of table in union", "T2 union T1", {1, 2});
    plain();
    simple("Add table to union", "T1 union T2 union T3", {1, 2, 3});
    unions({{u, {1, 2, 3}}});
    simple("Remove table from union", "T1 union T2", {1, 2});
    plain();
    simple("Add where true condition to union", "T1 where true union T2", {1, 2});
    plain();
    // The second branch yields no records, so the sum is that of T1 alone, but both tables remain
    // bases of the union attributes.
    simple("Add where false condition to union", "T1 where true union T2 where false", {1});
    plain();
    simple("Remove where conditions from union", "T1 union T2", {1, 2});
    plain();
    simple("Change union to join", "T1 where true", {1});
    for (const char* name : {"A1", "A2"})
      CheckAttrJoin("J1:T1." + prefix[0] + name, "T1:" + prefix[0] + name);
    simple("Add alias to join", "T1 X where true", {1});
    simple("Remove alias from join", "T1 where true", {1});
    simple("Change join to union", "T1 union T2", {1, 2});
    plain();
    StartSubTest("Create self union");
    EditJoin("J2", "T1 union T1");
    counted("J2", {1, 1}, 2);
    unions({{"J2:?U.", {1, 1}}});

    // Branch mappings are made before the extra step, because that step may itself check that the
    // edit is finished. The counts are read after the block has ended the edit.
    const auto edit = [&](const char* subTest, const char* text, std::vector<std::pair<int32_t, int32_t>> pairs,
                          const TBases& records, int32_t attributes, const std::function<void(TJoinState&)>& more) {
      StartSubTest(subTest);
      {
        TJoinState state = EditJoin("J1", text);
        branches(state, pairs);
        if (more) more(state);
      }
      counted("J1", records, attributes);
    };
    edit("Change union to self union", "T1 union T1", {{2, 2}}, {1, 1}, 2, nullptr);
    unions({{u, {1, 1}}});
    edit("Change self union to union", "T1 union T2", {{2, 2}}, {1, 2}, 2, nullptr);
    plain();
    edit("Add alias to union", "T1 X union T2", {{1, 1}}, {1, 2}, 4, nullptr);
    separated(ux, u);
    edit("Add second alias to union", "T1 X union T2 Y", {{2, 2}}, {1, 2}, 4, nullptr);
    separated(ux, uy);
    // Without aliases the two sides merge again, so only one pair of attributes can live on. The
    // pair under X does, and the pair under Y becomes ghosts in G1: 2 live ones and 2 ghosts make
    // the expected 4.
    edit("Remove alias from union", "T1 union T2", {{1, 1}, {2, 2}}, {1, 2}, 4, [&](TJoinState& state) {
      state.MapAlias("X.", "T1.").MapPath("?Path.?U.Y." + q, "?Ghost.G1.");
    });
    plain();
    // The two ghosts are removed by hand so that the following steps count from two attributes
    // again. The search is by path and limited to J1 itself.
    TTable* j1 = Table("J1");
    for (const char* ghost : {"G1.A1", "G1.A2"}) {
      TTableItem* item = lu::assert_not_null(j1->FindAttribute(afPath, ghost, loSearchCurrentTableOnly));
      j1->RemoveAttribute(item, adRemoveAndDescendents, catUnknown);
    }
    Check(j1->AttributeCount() == 2);
    // The same alias on both branches lets them share their attributes under "?U.X.", so the count
    // is 2, unlike the 4 of two different aliases.
    edit("Add alias to both sides of union", "T1 X union T2 X", {{1, 1}, {2, 2}}, {1, 2}, 2, nullptr);
    unions({{ux, {1, 2}}});
    edit("Remove both aliases from union", "T1 union T2", {{1, 1}, {2, 2}}, {1, 2}, 2, nullptr);
    plain();
    edit("Add two different aliases to union", "T1 X union T2 Y", {{1, 1}, {2, -5}}, {1, 2}, 4, nullptr);
    separated(ux, uy);
    // The mapping crosses the branches, 1 to 2 and 2 to 1, so the attributes follow their alias
    // and not their position: those under Y now have T1 as base, those under X have T2.
    edit("Swap aliases in union", "T1 Y union T2 X", {{1, 2}, {2, 1}}, {1, 2}, 4, nullptr);
    separated(uy, ux);
    edit("Remove aliases from union", "T1 union T2", {{1, 1}, {2, -5}}, {1, 2}, 4, [&](TJoinState& state) {
      state.MapAlias("Y.", "T1.").MapPath("?Path.?U.X." + q, "?Ghost.G1.");
    });
    plain();
    // The merged pair goes to Y first, which finishes the edit, and then the ghosts come back
    // under X. The count is 4 before and after, but now all four are live.
    edit("Re-add aliases", "T1 Y union T2 X", {{1, 1}, {2, 2}}, {1, 2}, 4, [&](TJoinState& state) {
      state.MapPath("?Path.?U." + q, "?Path.?U.Y." + q).CheckFinished().MapPath("?Ghost.G1.", "?Path.?U.X." + q);
    });
    separated(uy, ux);
  }
};

void RunTests(TTestRunner& runner) {
  TestHelper<MyTester> helper(runner);
  // The tests share one tester but set up their own application, so none builds on the tables of
  // another.
  helper([](MyTester& tester) {
    tester.DoTestUnionAttributes();
    tester.DoTestUnionEditsSameTables();
    tester.DoTestUnionAttributeTypes();
    tester.DoTestTablesWithoutAttributes();
    tester.DoTestJoinSyntax();
    tester.DoTestJoinOrders();
    tester.DoTestReplaceTables();
    tester.DoError();
    tester.DoTestRenames();
    tester.DoTestJoinWithFilters();
    tester.DoTestAmbiguity();
    // Three counts for each of three tables and three aliases make 27 * 3 = 81 runs. The alias X
    // is also used in the edited texts, so paths with the same alias on two levels occur, such as
    // J1:?U.X.X.A1.
    for (int32_t a = 0; a <= 2; ++a)
      for (int32_t b = 0; b <= 2; ++b)
        for (int32_t c = 0; c <= 2; ++c)
          for (const char* alias : {"", "Z", "X"}) tester.DoTestUnionEdits(a, b, c, alias);
  });
}

}  // namespace DudizezAzevoz::UTestTables

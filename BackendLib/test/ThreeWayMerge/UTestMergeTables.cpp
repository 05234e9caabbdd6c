// Merges of tables: tables added, deleted and renamed on one side, on both alike and on both
// differently; two tables made under one name; join tables whose expressions, sources and attributes
// change on both sides, unions extended on both sides, and a join turned into a union.
#include "application/document/UApplication.h"
#include "attributes/UAttributeMergeConflict.h"
#include "data/UTableJoin.h"
#include "data/UTableMergeConflict.h"
#include "merge/UMergeConflict.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "test/UTest.h"
#include "test/UTestMergeApplicationBase.h"
#include "test/UTestMergeTableMap.h"

#include <functional>
#include <optional>
#include <string>
#include <typeindex>
#include <utility>
#include <vector>

namespace DudizezAzevoz::UTestMergeTables {

// Checks how tables survive a three-way merge, from whole tables up to joins and unions that both
// sides rewrite. Plain table edits run from a list of cases, while the join tests are separate
// methods sharing helpers that edit a version as the current application and compare table and
// attribute lists. A join test sets up the three versions, edits them, merges, compares all states
// and then inspects single attributes of the result. Where expressions collide, it also resolves
// to each side and, in two tests, repairs the join by hand so that both sides' sources are kept.
void RunTests(TTestRunner& runner);

namespace {

using TNames = std::vector<std::string>;
using TKinds = std::vector<std::type_index>;

// The tables of an application in tree order and the attribute lists of some of them.
struct TTableState {
  TNames Tables;
  // Holds pairs of table name and expected attributes. A table missing here is still covered by
  // the table list, but its attributes are not looked at.
  std::vector<std::pair<std::string, TNames>> Lists = {};
};

class MyTester;
using TTablesEdit = void (*)(MyTester&);

// One sub-test on plain tables: the edits made directly on the applications, the table list of
// each version, the conflicts, and the table lists after resolving all to mine and to theirs.
struct TTablesCase {
  const char* Name;
  TTablesEdit Edit;
  TNames Base;
  TNames Mine;
  TNames Thrs;
  TNames Merged;
  TKinds Conflicts = {};
  // Read when Conflicts is not empty; otherwise the case ends after the conflict check.
  TNames ResolvedMine = {};
  TNames ResolvedThrs = {};
};

class MyTester : public MergeTester {
 public:
  // --- Edits of plain tables ---
  void AddT2(TApplication* application) { CreateEditTable(application, "T2", {}); }
  // The application must still hold a T1, as the lookup result goes straight into the removal.
  static void RemoveT1(TApplication* application) {
    TMultiDataSet& dataSet = application->MultiDataSet();
    dataSet.RemoveTable(dataSet.GetTableByName("T1"), false);
  }
  // Changes the table in place, so the merge can see a rename of the base table and not a removal
  // plus an addition.
  static void RenameT1(TApplication* application, const std::string& name) {
    application->MultiDataSet().GetTableByName("T1")->SetName(name);
  }

  // Uses the Mode set by the caller. The edit runs after the base has been copied, so a change to
  // the base alone makes the two sides differ from it: removing T1 there makes T1 look added by
  // both.
  void RunTablesCase(const TTablesCase& c) {
    StartSubTest(c.Name);
    SetupBaseMineTheirs({"A1"}, {"D1"});
    if (c.Edit) c.Edit(*this);
    CheckTableList(PBase.get(), c.Base, false);
    CheckTableList(PMine.get(), c.Mine, false);
    CheckTableList(PThrs.get(), c.Thrs, false);
    Merge();
    CheckTableList(PMerged.get(), c.Merged, false);
    CheckConflicts(PMerged.get(), c.Conflicts);
    // Without conflicts there is nothing to resolve, and the resolved lists of such cases are
    // empty.
    if (c.Conflicts.empty()) return;
    CheckResolveAll(0, [this, &c] { CheckTableList(PMerged.get(), c.ResolvedMine, false); });
    CheckResolveAll(1, [this, &c] { CheckTableList(PMerged.get(), c.ResolvedThrs, false); });
  }

  void TestTables();
  void TestTableSettings();
  void TestTableJoins();

  // --- Joins: edits in the current application ---
  void NewAttr(const std::string& name, const std::string& expression, const std::string& neighbour, bool makePublic) {
    // The attribute starts out private and is placed next to the neighbour. The tests that stack a
    // second join on top ask for a public one and expect it in the upper join's list as well.
    TTableItem* item = NewExpressionAttribute(nullptr, neighbour, expression, name, aaPrivate);
    if (makePublic) item->SetAvailability(aaPublic);
  }
  // The attribute is given as "Table:Name", so after the move it has to be addressed through the
  // new table: "T1:AC" moved to J2 becomes "J2:AC".
  void MoveTo(const std::string& attribute, const std::string& table) {
    ChangeAttributeTable(FindAttr(attribute), FindTable(nullptr, table));
  }
  // The join is created first and gets its sources in a second step, so the tables named in the
  // expression must exist already.
  void NewJoin(const std::string& name, const std::string& expression) {
    CreateJoinTable(name);
    EditJoin(name, expression);
  }
  // A new table and a join onto it, and an attribute of T1 moved into the join with a new expression.
  void JoinWithMovedAttribute(const std::string& table, const std::string& column, const std::string& join,
                              const std::string& expression, const std::string& attribute, bool makePublic) {
    // The order matters. The new table must exist before the join expression can name it, and the
    // attribute begins as plain A1 because T1 has no access to the new column. After the move into
    // the join, both A1 and the column are within reach: for T2 and B1 the final expression is
    // "A1+B1".
    CreateEditTable(table, {column});
    EditJoin(join, expression);
    NewAttr(attribute, "A1", "T1:A1", makePublic);
    MoveTo("T1:" + attribute, join);
    SetExpression(nullptr, join + ":" + attribute, "A1+" + column);
  }

  // Makes the given version current for the length of the edit, which is what lets the helpers
  // above pass a null application or none.
  void Edit(TApplication* application, const std::function<void()>& edit) {
    RunWithApplication(application, [&edit](TApplication*) { edit(); });
  }

  void CheckLists(TApplication* application, const TTableState& state) {
    for (const auto& [table, names] : state.Lists) CheckAttributeList(FindTable(application, table), names);
  }
  // Table lists of the three versions, then their attribute lists.
  void CheckVersions(const TTableState& base, const TTableState& mine, const TTableState& thrs) {
    // Table lists come first, so a missing table is reported as such before its attributes are
    // looked up.
    CheckTableList(PBase.get(), base.Tables, false);
    CheckTableList(PMine.get(), mine.Tables, false);
    CheckTableList(PThrs.get(), thrs.Tables, false);
    CheckLists(PBase.get(), base);
    CheckLists(PMine.get(), mine);
    CheckLists(PThrs.get(), thrs);
  }
  // The three versions, then the merged ones.
  void CheckStates(const TTableState& base, const TTableState& mine, const TTableState& thrs,
                   const TTableState& merged) {
    // The callers run this after Merge, so it also shows that merging left base, mine and theirs
    // as they were edited.
    CheckVersions(base, mine, thrs);
    CheckMerged(merged);
  }
  void CheckMerged(const TTableState& merged) {
    CheckTableList(PMerged.get(), merged.Tables, false);
    CheckLists(PMerged.get(), merged);
  }
  // Attribute checks take names without an application and therefore need the merged one to be
  // current.
  void OnMerged(const std::function<void()>& checks) { Edit(PMerged.get(), checks); }

  void StartJoinSubTest(const std::string& name, TTestTableStructure mode, const TNames& attributes) {
    StartSubTest(name);
    // Must be set before the setup call, which receives the attributes but not the table
    // structure.
    Mode = mode;
    SetupBaseMineTheirs(attributes, {"D1"});
  }

  void JoinSameChange();
  void JoinEditsOnBothLevels();
  void JoinRenamedSource();
  void JoinDeletedAttribute();
  void JoinDeletedSource();
  void JoinNonConflicting();
  void JoinConflicting();
  void UnionsConflicting(TTestTableStructure mode, const std::string& base);
  void JoinConflictingAttributes();
  void JoinAgainstUnion();
};

// The labels describe base, mine and theirs in this order, with x for an absent table and
// different letters for different contents. AxB, for instance, is a table in the base that mine
// deleted and theirs renamed.
void MyTester::TestTables() {
  Mode = ttT1;
  NewApplication();
  StartTest("Git checks tables");
  const TNames plain = {"T1", "Globals"};
  const TNames none = {"Globals"};
  const TNames t2 = {"T2", "Globals"};
  const std::vector<TTablesCase> cases = {
      {"xxx: No magic tables appear...", nullptr, plain, plain, plain, plain},
      {"xxA: Add table theirs",
       [](MyTester& t) { t.AddT2(t.PThrs.get()); },
       plain,
       plain,
       {"T1", "T2", "Globals"},
       {"T1", "T2", "Globals"}},
      {"xxA: Add table mine",
       [](MyTester& t) { t.AddT2(t.PMine.get()); },
       plain,
       {"T1", "T2", "Globals"},
       plain,
       {"T1", "T2", "Globals"}},
      {"xAA: Add table both", [](MyTester& t) { RemoveT1(t.PBase.get()); }, none, plain, plain, plain},
      {"xAB: Add table both, but conflicting",
       [](MyTester& t) {
         // Taking T1 out of the base makes both sides look like adders of the same table, with
         // different names. The whole table is then in conflict and mine's T1 stands until it is
         // resolved.
         RemoveT1(t.PBase.get());
         RenameT1(t.PThrs.get(), "T2");
       },
       none,
       plain,
       t2,
       plain,
       {typeid(TWholeTableMergeConflict)},
       plain,
       t2},
      {"Axx: Delete both sides",
       [](MyTester& t) {
         RemoveT1(t.PMine.get());
         RemoveT1(t.PThrs.get());
       },
       plain, none, none, none},
      {"AxA: Delete mine", [](MyTester& t) { RemoveT1(t.PMine.get()); }, plain, none, plain, none},
      {"AxB: Delete mine, change theirs",
       [](MyTester& t) {
         // A deletion against a change keeps the changed table for the time being, here T2 from
         // theirs. Resolving to mine carries out the deletion and leaves just Globals.
         RemoveT1(t.PMine.get());
         RenameT1(t.PThrs.get(), "T2");
       },
       plain,
       none,
       t2,
       t2,
       {typeid(TWholeTableMergeConflict)},
       none,
       t2},
      {"AAx: Delete theirs", [](MyTester& t) { RemoveT1(t.PThrs.get()); }, plain, plain, none, none},
      {"AAA: No changes", nullptr, plain, plain, plain, plain},
      {"AAB: Change in theirs", [](MyTester& t) { RenameT1(t.PThrs.get(), "T2"); }, plain, plain, t2, t2},
      {"ABx: Delete theirs, change mine",
       [](MyTester& t) {
         // The mirror image of the case above: mine's renamed table stays, and resolving to theirs
         // removes it.
         RenameT1(t.PMine.get(), "T2");
         RemoveT1(t.PThrs.get());
       },
       plain,
       t2,
       none,
       t2,
       {typeid(TWholeTableMergeConflict)},
       t2,
       none},
      {"ABA: Change in mine", [](MyTester& t) { RenameT1(t.PMine.get(), "T2"); }, plain, t2, plain, t2},
      {"ABB: Change in both",
       [](MyTester& t) {
         // Equal changes on both sides count as one change, so no conflict is expected.
         RenameT1(t.PMine.get(), "T2");
         RenameT1(t.PThrs.get(), "T2");
       },
       plain, t2, t2, t2},
      {"ABC: Conflicting changes in both",
       [](MyTester& t) {
         // As the table exists in all three versions, the conflict covers the name alone and not
         // the whole table. Mine's T2 is shown until theirs picks T3.
         RenameT1(t.PMine.get(), "T2");
         RenameT1(t.PThrs.get(), "T3");
       },
       plain,
       t2,
       {"T3", "Globals"},
       t2,
       {typeid(TBasicXMLMergeConflict)},
       t2,
       {"T3", "Globals"}},
  };
  for (const TTablesCase& c : cases) RunTablesCase(c);
}

// Two independent tables that share a name must both survive, and a rename on one side must
// combine with a new attribute on the other.
void MyTester::TestTableSettings() {
  Mode = ttT1;
  NewApplication();
  StartTest("Table settings");

  StartSubTest("Add Table/Add Table");
  SetupBaseMineTheirs({}, {"D1"});
  CreateEditTable(PMine.get(), "NewTable", {});
  CreateEditTable(PThrs.get(), "NewTable", {});
  // The count includes T1 and Globals, so three means one table was added. The merge then has
  // four, because the two NewTable tables are kept apart and one of them ends up as NewTable2.
  Check(PMine->MultiDataSet().GetTables().size() == 3);
  Check(PThrs->MultiDataSet().GetTables().size() == 3);
  Merge();
  Check(PMerged->MultiDataSet().GetTables().size() == 4);
  CheckTableList(PMerged.get(), {"T1", "NewTable2", "NewTable", "Globals"}, true);
  // The name clash is settled by the merge itself, so it leaves a warning and no choice between
  // sides.
  CheckConflicts(PMerged.get(), {typeid(TMergeWarning)});

  StartSubTest("Change Table setting (name) / Add Attribute");
  SetupBaseMineTheirs({}, {"D1"});
  // Mine changes the table's name and theirs its contents. The merged table must be found under
  // the new name and hold the one attribute that theirs added.
  T1.Mine->SetName("TableX");
  AddDataAttribute(T1.Thrs, "NewA", {}, adtString);
  Merge();
  TTable* renamed = PMerged->MultiDataSet().GetTableByName("TableX");
  // Has to come before the attribute count, which dereferences the pointer.
  CheckNotNull(renamed, "unexpected nullptr");
  Check(renamed->GetAttributes().size() == 1);
  CheckConflicts(PMerged.get(), {});
}

// Both sides give J1 the same filter. A filter changes neither tables nor attributes, so one state
// serves as the expectation for all four versions; the empty conflict list is what shows that
// equal expressions were accepted.
void MyTester::JoinSameChange() {
  StartJoinSubTest("Same change in join expression", ttT1J1, {"A1"});
  Edit(PMine.get(), [this] { EditJoin("J1", "T1 where 1>0"); });
  Edit(PThrs.get(), [this] { EditJoin("J1", "T1 where 1>0"); });
  Merge();
  const TTableState state = {{"T1", "J1", "Globals"}, {{"T1", {"A1"}}, {"J1", {"A1"}}}};
  CheckStates(state, state, state, state);
  CheckConflicts(PMerged.get(), {});
}

// Mine stacks J2 on J1 while theirs widens J1 itself. Neither touches the other's expression, yet
// the merged J2 must differ from mine's: it holds A1 and AC from mine plus B1 and AB, which now
// reach it through the wider J1.
void MyTester::JoinEditsOnBothLevels() {
  StartJoinSubTest("Non-conflicting table edits but with changes in resulting table", ttT1J1, {"A1"});
  Edit(PMine.get(), [this] {
    NewJoin("J2", "J1 where true");
    NewAttr("AC", "A1", "T1:A1", true);
    MoveTo("T1:AC", "J2");
  });
  Edit(PThrs.get(), [this] { JoinWithMovedAttribute("T2", "B1", "J1", "T1 left join T2 on true", "AB", true); });
  Merge();
  CheckStates({{"T1", "J1", "Globals"}, {{"T1", {"A1"}}, {"J1", {"A1"}}}},
              {{"T1", "J1", "J2", "Globals"}, {{"T1", {"A1"}}, {"J1", {"A1"}}, {"J2", {"A1", "AC"}}}},
              {{"T1", "J1", "T2", "Globals"}, {{"T1", {"A1"}}, {"J1", {"A1", "B1", "AB"}}}},
              {{"T1", "J1", "J2", "T2", "Globals"},
               {{"T1", {"A1"}}, {"T2", {"B1"}}, {"J1", {"A1", "B1", "AB"}}, {"J2", {"A1", "B1", "AB", "AC"}}}});
  CheckConflicts(PMerged.get(), {});
}

// Mine renames the join J1 to T2 while theirs builds J2 on the old name. The merged J2 must follow
// the rename rather than lose its source.
void MyTester::JoinRenamedSource() {
  StartJoinSubTest("Rename table used in join", ttT1J1, {"A1"});
  J1.Mine->SetName("T2");
  Edit(PThrs.get(), [this] { NewJoin("J2", "J1 where true"); });
  Merge();
  CheckStates({{"T1", "J1", "Globals"}, {{"T1", {"A1"}}, {"J1", {"A1"}}}},
              {{"T1", "T2", "Globals"}, {{"T1", {"A1"}}, {"T2", {"A1"}}}},
              {{"T1", "J1", "J2", "Globals"}, {{"T1", {"A1"}}, {"J1", {"A1"}}, {"J2", {"A1"}}}},
              {{"T1", "T2", "J2", "Globals"}, {{"T1", {"A1"}}, {"T2", {"A1"}}, {"J2", {"A1"}}}});
  CheckConflicts(PMerged.get(), {});
  // The paths show that the rename arrived. J2's A1 now runs through T2 and then T1, and it is
  // tied to T2's own A1, not directly to the one in T1.
  OnMerged([this] {
    CheckAttrJoin("T2:T1.A1", "T1:A1");
    CheckAttrJoin("J2:T2.T1.A1", "T2:T1.A1");
  });
}

// Mine deletes A2 while theirs begins to use it in the filter of J1. The deletion is held back as
// an attribute conflict, so the merged state equals theirs, with A2 present in both T1 and J1.
void MyTester::JoinDeletedAttribute() {
  StartJoinSubTest("Delete attribute used in join expression", ttT1J1, {"A1", "A2"});
  Edit(PMine.get(), [this] { DeleteAttribute("T1:A2"); });
  Edit(PThrs.get(), [this] { EditJoin("J1", "T1 where A1 = A2"); });
  Merge();
  const TTableState full = {{"T1", "J1", "Globals"}, {{"T1", {"A1", "A2"}}, {"J1", {"A1", "A2"}}}};
  CheckStates(full, {{"T1", "J1", "Globals"}, {{"T1", {"A1"}}, {"J1", {"A1"}}}}, full, full);
  CheckConflicts(PMerged.get(), {typeid(TAttributeMergeConflict)});
  // The retained A2 must be more than a name in a list: it still needs its expression in T1 and
  // its link from J1.
  OnMerged([this] {
    CheckExpression("T1:A2");
    CheckAttrJoin("J1:T1.A1", "T1:A1");
    CheckAttrJoin("J1:T1.A2", "T1:A2");
  });
}

// Mine removes J1, which theirs uses as the source of a new J2. The merge keeps J1 and J2 as in
// theirs and reports the removal as a conflict on the whole table.
void MyTester::JoinDeletedSource() {
  StartJoinSubTest("Delete table used in join", ttT1J1, {"A1"});
  PMine->MultiDataSet().RemoveTable(J1.Mine, false);
  // The cached pointer to mine's join table would dangle once the table is gone.
  LookupItems();
  Edit(PThrs.get(), [this] { NewJoin("J2", "J1 where true"); });
  Merge();
  const TTableState joined = {{"T1", "J1", "J2", "Globals"}, {{"T1", {"A1"}}, {"J1", {"A1"}}, {"J2", {"A1"}}}};
  CheckStates({{"T1", "J1", "Globals"}, {{"T1", {"A1"}}, {"J1", {"A1"}}}}, {{"T1", "Globals"}, {{"T1", {"A1"}}}},
              joined, joined);
  CheckConflicts(PMerged.get(), {typeid(TWholeTableMergeConflict)});
}

// Each side edits a different join: mine adds T2 to J1, theirs adds T3 to J2. Since J2 reads from
// J1, the merged J2 collects both additions, B1 and AB through J1, and C1 and AC of its own.
void MyTester::JoinNonConflicting() {
  StartJoinSubTest("Non-conflicting join expression", ttT1J1J2, {"A1"});
  Edit(PMine.get(), [this] { JoinWithMovedAttribute("T2", "B1", "J1", "T1 left join T2 on true", "AB", true); });
  Edit(PThrs.get(), [this] { JoinWithMovedAttribute("T3", "C1", "J2", "J1 left join T3 on true", "AC", true); });
  Merge();
  CheckStates({{"T1", "J1", "J2", "Globals"}, {{"T1", {"A1"}}, {"J1", {"A1"}}, {"J2", {"A1"}}}},
              {{"T1", "J1", "J2", "T2", "Globals"},
               {{"T1", {"A1"}}, {"T2", {"B1"}}, {"J1", {"A1", "B1", "AB"}}, {"J2", {"A1", "B1", "AB"}}}},
              {{"T1", "J1", "J2", "T3", "Globals"},
               {{"T1", {"A1"}}, {"T3", {"C1"}}, {"J1", {"A1"}}, {"J2", {"A1", "C1", "AC"}}}},
              {{"T1", "J1", "J2", "T2", "T3", "Globals"},
               {{"T1", {"A1"}},
                {"T2", {"B1"}},
                {"T3", {"C1"}},
                {"J1", {"A1", "B1", "AB"}},
                {"J2", {"A1", "B1", "AB", "C1", "AC"}}}});
  // Separates inherited from direct attributes. B1 comes to J2 by way of J1, so its path is
  // J1.T2.B1, while C1 comes straight from T3. AB is an expression in J1 but an ordinary join
  // attribute in J2.
  OnMerged([this] {
    CheckAttrJoin("J1:T1.A1", "T1:A1");
    CheckAttrJoin("J1:T2.B1", "T2:B1");
    CheckExpression("J1:AB");
    CheckAttrJoin("J2:J1.T1.A1", "J1:T1.A1");
    CheckAttrJoin("J2:J1.T2.B1", "J1:T2.B1");
    CheckAttrJoin("J2:J1.AB", "J1:AB");
    CheckAttrJoin("J2:T3.C1", "T3:C1");
    CheckExpression("J2:AC");
  });
  CheckConflicts(PMerged.get(), {});
}

// Both sides rewrite the expression of J1, so just one can hold. Mine's stands at first;
// attributes that came with theirs are kept, even where their source is no longer part of the
// join.
void MyTester::JoinConflicting() {
  StartJoinSubTest("Conflicting join expression", ttT1J1, {"A1"});
  Edit(PMine.get(), [this] { JoinWithMovedAttribute("T2", "B1", "J1", "T1 left join T2 on true", "AB", false); });
  Edit(PThrs.get(), [this] { JoinWithMovedAttribute("T3", "C1", "J1", "T1 left join T3 on true", "AC", false); });
  Merge();
  const TNames tables = {"T1", "J1", "T2", "T3", "Globals"};
  // T3 exists as a table but is not a source of J1 here. Its column therefore appears in J1 as the
  // ghost T3.C1, with the path in its name, while AC stays as an expression.
  const TTableState mineJoin = {
      tables, {{"T1", {"A1"}}, {"T2", {"B1"}}, {"T3", {"C1"}}, {"J1", {"A1", "B1", "AB", "AC", "T3.C1"}}}};
  CheckStates({{"T1", "J1", "Globals"}, {{"T1", {"A1"}}, {"J1", {"A1"}}}},
              {{"T1", "J1", "T2", "Globals"}, {{"T1", {"A1"}}, {"T2", {"B1"}}, {"J1", {"A1", "B1", "AB"}}}},
              {{"T1", "J1", "T3", "Globals"}, {{"T1", {"A1"}}, {"T3", {"C1"}}, {"J1", {"A1", "C1", "AC"}}}}, mineJoin);
  // Used twice, straight after the merge and after resolving to mine, because choosing mine must
  // not change what is already shown.
  const auto mineChecks = [this] {
    OnMerged([this] {
      CheckAttrJoin("J1:T1.A1", "T1:A1");
      CheckAttrJoin("J1:T2.B1", "T2:B1");
      CheckExpression("J1:AB");
      CheckGhost("J1:T3.C1");
      CheckExpression("J1:AC");
    });
  };
  mineChecks();
  CheckConflicts(PMerged.get(), {typeid(TTableJoinExpressionConflict), typeid(TMergeWarning)});
  CheckResolveAll(0, [&] {
    CheckMerged(mineJoin);
    mineChecks();
  });
  // The roles swap: T3 becomes a real source, C1 loses its path prefix, and B1 turns into the
  // ghost T2.B1. AB remains as an expression although its column is a ghost.
  CheckResolveAll(1, [&] {
    CheckMerged({tables, {{"T1", {"A1"}}, {"T2", {"B1"}}, {"T3", {"C1"}}, {"J1", {"A1", "AB", "C1", "AC", "T2.B1"}}}});
    OnMerged([this] {
      CheckAttrJoin("J1:T1.A1", "T1:A1");
      CheckAttrJoin("J1:T3.C1", "T3:C1");
      CheckExpression("J1:AC");
      CheckGhost("J1:T2.B1");
      CheckExpression("J1:AB");
    });
  });

  // Continues with the merge result from above; there is no new setup, so this part depends on the
  // conflicts still being pending after the earlier resolutions.
  StartSubTest("Resolve conflict using table edit");
  CheckResolveAll(0, [this] {
    OnMerged([this] {
      // Neither side's expression holds both sources, so the join is rewritten to contain T2 and
      // T3. Mapping the ghost to the new path revives the existing attribute instead of leaving it
      // beside a second C1.
      EditJoinTable(lu::assert_not_null(dynamic_cast<TTableJoin*>(FindTable(nullptr, "J1"))),
                    "(T1 left join T2 on true) left join T3 on true")
          .MapAttr(FindAttr("J1:T3.C1"), "?Path.T3.C1");
      // The edit may have replaced items, so the cached pointers are looked up again before
      // anything is checked.
      LookupItems();
      // C1 sits last, where the ghost was, and no longer shows a path.
      CheckAttributeList(FindTable(nullptr, "J1"), {"A1", "B1", "AB", "AC", "C1"});
      CheckAttrJoin("J1:T1.A1", "T1:A1");
      CheckAttrJoin("J1:T2.B1", "T2:B1");
      CheckExpression("J1:AB");
      CheckAttrJoin("J1:T3.C1", "T3:C1");
      CheckExpression("J1:AC");
    });
  });
}

// Both sides extend the union of the base with a branch of their own, each with a new attribute
// beside the first union attribute.
void MyTester::UnionsConflicting(TTestTableStructure mode, const std::string& base) {
  // The mode and the base expression must agree: ttT1T2U1 goes with two different branch tables,
  // the other mode with T1 used twice.
  const bool twoTables = mode == ttT1T2U1;
  StartJoinSubTest(twoTables ? "Conflicting join expression, more unions are more fun"
                             : "Conflicting join expression, unions are fun",
                   mode, {"A1", "A2", "A3", "A4"});
  Edit(PMine.get(), [this, &base] {
    // A1 and A3 match attributes the union has already and so become further sources of them,
    // while A5 and B1 extend the union.
    CreateEditTable("T3", {"A1", "A3", "A5", "B1"});
    // The parentheses keep the old union as one operand, as in "(T1 union T1) union T3".
    EditJoin("U1", "(" + base + ") union T3");
    NewAttr("AB", "A1 + A2 + A3 + A4 + A5 + B1", "U1:A1", false);
  });
  Edit(PThrs.get(), [this, &base] {
    // A5 is also in mine's T3. Each side thus adds an A5 of its own to the union, and the merge
    // has to keep the two apart.
    CreateEditTable("T4", {"A1", "A4", "A5", "C1"});
    EditJoin("U1", "(" + base + ") union T4");
    NewAttr("AC", "A1 + A2 + A3 + A4 + A5 + C1", "U1:A1", false);
  });
  Merge();

  const TNames four = {"A1", "A2", "A3", "A4"};
  // With a single branch table both branches are T1, so T1:A1 is expected twice among the sources
  // of the union's A1.
  const std::string second = twoTables ? "T2" : "T1";
  // The branch tables of the base, T1 and T2 where there are two.
  std::vector<std::pair<std::string, TNames>> sources = {{"T1", four}};
  if (twoTables) sources.emplace_back("T2", four);
  // Puts the unchanged branch tables in front of the given lists. It works on a copy, because the
  // lambda is called for several states.
  const auto state = [&sources](TNames tables, std::vector<std::pair<std::string, TNames>> lists) {
    std::vector<std::pair<std::string, TNames>> all = sources;
    all.insert(all.end(), lists.begin(), lists.end());
    return TTableState{std::move(tables), std::move(all)};
  };
  const auto tables = [twoTables](TNames extra) {
    TNames names = twoTables ? TNames{"T1", "T2", "U1"} : TNames{"T1", "U1"};
    names.insert(names.end(), extra.begin(), extra.end());
    names.emplace_back("Globals");
    return names;
  };
  const std::pair<std::string, TNames> t3 = {"T3", {"A1", "A3", "A5", "B1"}};
  const std::pair<std::string, TNames> t4 = {"T4", {"A1", "A4", "A5", "C1"}};
  // Mine's A5 gives way in name and is listed as A52, while theirs' A5 and C1 are ghosts under
  // their ?U paths, since T4 is not in mine's union.
  const TTableState mineUnion = state(
      tables({"T3", "T4"}), {t3, t4, {"U1", {"A1", "A2", "A3", "A4", "A52", "B1", "AB", "AC", "?U.A5", "?U.C1"}}});
  CheckStates(state(tables({}), {{"U1", four}}),
              state(tables({"T3"}), {t3, {"U1", {"A1", "A2", "A3", "A4", "A5", "B1", "AB"}}}),
              state(tables({"T4"}), {t4, {"U1", {"A1", "A2", "A3", "A4", "A5", "C1", "AC"}}}), mineUnion);
  // Sources show which branches are active: A1 and A3 gain T3, A4 gains nothing because T4 is left
  // out, and A52 is fed by T3:A5 alone.
  const auto mineChecks = [this, &second] {
    OnMerged([this, &second] {
      CheckAttrUnion("U1:?U.A1", {"T1:A1", second + ":A1", "T3:A1"});
      CheckAttrUnion("U1:?U.A2", {"T1:A2", second + ":A2"});
      CheckAttrUnion("U1:?U.A3", {"T1:A3", second + ":A3", "T3:A3"});
      CheckAttrUnion("U1:?U.A4", {"T1:A4", second + ":A4"});
      CheckAttrUnion("U1:?U.A52", {"T3:A5"});
      CheckAttrUnion("U1:?U.B1", {"T3:B1"});
      CheckExpression("U1:AB");
      CheckGhost("U1:?U.C1");
      CheckGhost("U1:?U.A5");
      CheckExpression("U1:AC");
    });
  };
  mineChecks();
  // Besides the one conflict to be decided, three warnings are expected, against one in the plain
  // join test.
  CheckConflicts(PMerged.get(), {typeid(TTableJoinExpressionConflict), typeid(TMergeWarning), typeid(TMergeWarning),
                                 typeid(TMergeWarning)});
  CheckResolveAll(0, [&] {
    CheckMerged(mineUnion);
    mineChecks();
  });
  // Under theirs the union reads T4 instead of T3. A5 and C1 become real, whereas A52 and B1 are
  // now the ghosts, and A4 gains a source in place of A3.
  CheckResolveAll(1, [&] {
    CheckMerged(state(tables({"T3", "T4"}),
                      {t3, t4, {"U1", {"A1", "A2", "A3", "A4", "AB", "A5", "C1", "AC", "?U.A52", "?U.B1"}}}));
    OnMerged([this, &second, twoTables] {
      CheckAttrUnion("U1:?U.A1", {"T1:A1", second + ":A1", "T4:A1"});
      CheckAttrUnion("U1:?U.A2", {"T1:A2", second + ":A2"});
      CheckAttrUnion("U1:?U.A3", {"T1:A3", second + ":A3"});
      CheckAttrUnion("U1:?U.A4", {"T1:A4", second + ":A4", "T4:A4"});
      CheckAttrUnion("U1:?U.A5", {"T4:A5"});
      CheckAttrUnion("U1:?U.C1", {"T4:C1"});
      CheckExpression("U1:AB");
      CheckGhost("U1:?U.B1");
      if (!twoTables) CheckGhost("U1:?U.A52");
      CheckExpression("U1:AC");
    });
  });

  StartSubTest("Resolve conflicting union using table edit");
  // Starts again from the pending merge result with mine chosen, then edits the union so that T3
  // and T4 both take part.
  CheckResolveAll(0, [&] {
    OnMerged([&] {
      // Each ghost is mapped to its new path, so the attributes that came from theirs are reused.
      // A5 and C1 then stand in the places the ghosts had, and A52 stays separate.
      EditJoin("U1", "((" + base + ") union T3) union T4")
          .MapAttr(FindAttr("U1:?U.A5"), "?Path.?U.A5")
          .MapAttr(FindAttr("U1:?U.C1"), "?Path.?U.C1");
      LookupItems();
    });
    CheckMerged(
        state(tables({"T3", "T4"}), {t3, t4, {"U1", {"A1", "A2", "A3", "A4", "A52", "B1", "AB", "AC", "A5", "C1"}}}));
    // With both branches in, A1 has four sources, A3 gains T3 and A4 gains T4. The two A5 columns
    // are not joined: A52 reads T3 and A5 reads T4.
    OnMerged([this, &second] {
      CheckAttrUnion("U1:?U.A1", {"T1:A1", second + ":A1", "T3:A1", "T4:A1"});
      CheckAttrUnion("U1:?U.A2", {"T1:A2", second + ":A2"});
      CheckAttrUnion("U1:?U.A3", {"T1:A3", second + ":A3", "T3:A3"});
      CheckAttrUnion("U1:?U.A4", {"T1:A4", second + ":A4", "T4:A4"});
      CheckAttrUnion("U1:?U.A52", {"T3:A5"});
      CheckAttrUnion("U1:?U.A5", {"T4:A5"});
      CheckAttrUnion("U1:?U.B1", {"T3:B1"});
      CheckAttrUnion("U1:?U.C1", {"T4:C1"});
      CheckExpression("U1:AB");
      CheckExpression("U1:AC");
    });
  });
}

// Adds a second, independent conflict inside the same join, to show that the expression of J1 and
// that of its attribute D1 can be resolved to different sides.
void MyTester::JoinConflictingAttributes() {
  StartJoinSubTest("Conflicting join expression and conflicting attributes", ttT1J1, {"A1"});
  // D1 has to exist in the base; otherwise the two sides would be adding it and not changing it.
  Edit(PBase.get(), [this] {
    NewAttr("D1", "A1", "T1:A1", false);
    MoveTo("T1:D1", "J1");
  });
  // Must run before the side edits, as it replaces both sides with the base.
  CopyBaseToMineTheirs();
  Edit(PMine.get(), [this] {
    JoinWithMovedAttribute("T2", "B1", "J1", "T1 left join T2 on true", "AB", false);
    // The quoted texts are string literals, which makes it easy to tell later whose expression
    // won.
    SetExpression(nullptr, "J1:D1", "'mine'");
  });
  Edit(PThrs.get(), [this] {
    JoinWithMovedAttribute("T3", "C1", "J1", "T1 left join T3 on true", "AC", false);
    SetExpression(nullptr, "J1:D1", "'theirs'");
  });
  Merge();
  const TNames tables = {"T1", "J1", "T2", "T3", "Globals"};
  CheckStates(
      {{"T1", "J1", "Globals"}, {{"T1", {"A1"}}, {"J1", {"A1", "D1"}}}},
      {{"T1", "J1", "T2", "Globals"}, {{"T1", {"A1"}}, {"T2", {"B1"}}, {"J1", {"A1", "D1", "B1", "AB"}}}},
      {{"T1", "J1", "T3", "Globals"}, {{"T1", {"A1"}}, {"T3", {"C1"}}, {"J1", {"A1", "D1", "C1", "AC"}}}},
      {tables, {{"T1", {"A1"}}, {"T2", {"B1"}}, {"T3", {"C1"}}, {"J1", {"A1", "D1", "B1", "AB", "AC", "T3.C1"}}}});
  CheckConflicts(PMerged.get(),
                 {typeid(TTableJoinExpressionConflict), typeid(TBasicXMLMergeConflict), typeid(TMergeWarning)});
  // The merge lists the join's expression conflict first and the attribute's second.
  const std::vector<TMergeConflict*> pending = LeafConflictsOf(PMerged.get());
  // Guards the indexes used below: a different order would resolve the wrong conflict.
  Check(dynamic_cast<TTableJoinExpressionConflict*>(pending.at(0)) != nullptr);
  // The reference matters, because typeid gives the dynamic type for a polymorphic object but the
  // pointer type for a pointer.
  const TMergeConflict& second = *pending.at(1);
  Check(typeid(second) == typeid(TBasicXMLMergeConflict));
  const auto d1Is = [this](const std::string& expected) {
    CheckEqualText(GetExpression(PMerged.get(), "J1:D1"), expected, "");
  };
  // D1 is resolved first, and the join's conflict then within the callback, where it is still at
  // index 0. The list is fetched anew for each step, since resolving changes which conflicts are
  // pending. The steps count on a resolution being undone once its callback ends, as the same
  // conflict is resolved to mine and then to theirs.
  CheckResolve(LeafConflictsOf(PMerged.get()).at(1), 0, [&] {
    d1Is("'mine'");
    CheckResolve(LeafConflictsOf(PMerged.get()).at(0), 0, [] {});
    // Mixes the sides: the join follows theirs, with C1 real and T2.B1 a ghost, while D1 must keep
    // 'mine'.
    CheckResolve(LeafConflictsOf(PMerged.get()).at(0), 1, [&] {
      CheckMerged(
          {tables, {{"T1", {"A1"}}, {"T2", {"B1"}}, {"T3", {"C1"}}, {"J1", {"A1", "D1", "AB", "C1", "AC", "T2.B1"}}}});
      OnMerged([this] {
        CheckAttrJoin("J1:T1.A1", "T1:A1");
        CheckAttrJoin("J1:T3.C1", "T3:C1");
        CheckExpression("J1:AC");
        CheckGhost("J1:T2.B1");
        CheckExpression("J1:AB");
        CheckExpression("J1:D1");
      });
      d1Is("'mine'");
    });
  });
  // Runs outside the nesting, so the join's conflict is still open while D1 takes theirs.
  CheckResolve(LeafConflictsOf(PMerged.get()).at(1), 1, [&] { d1Is("'theirs'"); });
}

// Mine turns J1 into a union while theirs extends it as a join. The same attributes then have
// different kinds of paths on each side, ?U.A1 in the union and T1.A1 in the join, and must be
// matched by the merge.
void MyTester::JoinAgainstUnion() {
  StartJoinSubTest("Conflicting join/union expression", ttT1J1, {"A1", "A2"});
  Edit(PMine.get(), [this] {
    CreateEditTable("T2", {"A2", "B1"});
    EditJoin("J1", "T1 union T2");
    NewAttr("AB", "A1 + B1", "J1:?U.A2", false);
  });
  Edit(PThrs.get(), [this] { JoinWithMovedAttribute("T3", "C1", "J1", "T1 left join T3 on true", "AC", false); });
  LookupItems();
  const TNames tables = {"T1", "J1", "T2", "T3", "Globals"};
  const std::pair<std::string, TNames> t1 = {"T1", {"A1", "A2"}};
  const std::pair<std::string, TNames> t2 = {"T2", {"A2", "B1"}};
  const std::pair<std::string, TNames> t3 = {"T3", {"C1"}};
  const TTableState mineUnion = {tables, {t1, t2, t3, {"J1", {"A1", "A2", "B1", "AB", "AC", "T3.C1"}}}};
  // Checked before the merge here, so the differing shapes of J1 are confirmed as input.
  CheckVersions({{"T1", "J1", "Globals"}, {t1, {"J1", {"A1", "A2"}}}},
                {{"T1", "J1", "T2", "Globals"}, {t1, t2, {"J1", {"A1", "A2", "B1", "AB"}}}},
                {{"T1", "J1", "T3", "Globals"}, {t1, t3, {"J1", {"A1", "A2", "C1", "AC"}}}});
  Merge();
  CheckMerged(mineUnion);
  const auto mineChecks = [this] {
    // T2 has no A1, so that attribute has one source, while A2 has two. C1 is a ghost, as a union
    // of T1 and T2 has no T3 in it.
    OnMerged([this] {
      CheckAttrUnion("J1:?U.A1", {"T1:A1"});
      CheckAttrUnion("J1:?U.A2", {"T1:A2", "T2:A2"});
      CheckAttrUnion("J1:?U.B1", {"T2:B1"});
      CheckExpression("J1:AB");
      CheckGhost("J1:T3.C1");
      CheckExpression("J1:AC");
    });
  };
  mineChecks();
  CheckConflicts(PMerged.get(), {typeid(TTableJoinExpressionConflict), typeid(TMergeWarning)});
  CheckResolveAll(0, [&] {
    CheckMerged(mineUnion);
    mineChecks();
  });
  CheckResolveAll(1, [&] {
    // Choosing theirs turns A1 and A2 back into plain join attributes of T1. B1 existed just
    // through the union, so it stays behind as the ghost ?U.B1, and AB, which uses it, is kept.
    CheckMerged({tables, {t1, t2, t3, {"J1", {"A1", "A2", "AB", "C1", "AC", "?U.B1"}}}});
    OnMerged([this] {
      CheckAttrJoin("J1:T1.A1", "T1:A1");
      CheckAttrJoin("J1:T1.A2", "T1:A2");
      CheckAttrJoin("J1:T3.C1", "T3:C1");
      CheckExpression("J1:AC");
      CheckGhost("J1:?U.B1");
      CheckExpression("J1:AB");
    });
  });
}

// No Mode is set here, because each join test passes its own structure to StartJoinSubTest. The
// tests build their versions afresh and so do not depend on one another's results.
void MyTester::TestTableJoins() {
  NewApplication();
  StartTest("Conflicts in join tables");
  JoinSameChange();
  JoinEditsOnBothLevels();
  JoinRenamedSource();
  JoinDeletedAttribute();
  JoinDeletedSource();
  JoinNonConflicting();
  JoinConflicting();
  UnionsConflicting(ttT1U1, "T1 union T1");
  UnionsConflicting(ttT1T2U1, "T1 union T2");
  JoinConflictingAttributes();
  JoinAgainstUnion();
}

}  // namespace

void RunTests(TTestRunner& runner) {
  TestHelper<MyTester> helper(runner);
  helper({&MyTester::TestTables, &MyTester::TestTableSettings, &MyTester::TestTableJoins});
}

}  // namespace DudizezAzevoz::UTestMergeTables

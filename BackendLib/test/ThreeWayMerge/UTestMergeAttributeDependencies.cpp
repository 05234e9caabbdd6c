// Merges in which one side renames, hides, deletes, makes private or moves to the global table an
// attribute that the other side starts to use: on the table itself, through the join J1 (as built and
// with J1 edited in mine at merge time) and through the union U1.
#include "application/document/UApplication.h"
#include "attributes/UAttributeMergeConflict.h"
#include "log/ULogging.h"
#include "merge/UMergeConflict.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "test/UTest.h"
#include "test/UTestMergeApplicationBase.h"

#include <functional>
#include <string>
#include <typeindex>
#include <vector>

namespace DudizezAzevoz::UTestMergeAttributeDependencies {

// Builds small applications in three versions, merges them and compares the merged one with
// expected attribute lists, expressions, availabilities and conflict types. Scenarios are mostly
// rows of TDependencyCase, and RunCase takes each through setup, edits, list checks, merge,
// conflict checks and resolution. The edits are lambdas that work on whichever application is
// current, while the checks name the merged one. BaseVariant is the shared state that picks the
// table structure, so it has to be set before an application is set up. The moves to the global
// table have a loop of their own, because they also compare UIDs and log messages.
void RunTests(TTestRunner& runner);

namespace {

using TStep = std::function<void()>;
using TLists = std::vector<std::vector<std::string>>;

// A type_index can be copied into the vectors of the rows, which the type_info that typeid gives
// cannot.
const std::type_index ItemConflict = typeid(TAttributeMergeConflict);
const std::type_index Warning = typeid(TMergeWarning);

// One sub-test: the edits run with their application current; the lists name the tables of the
// structure in order, version by version (base, mine, theirs), then the merged ones.
struct TDependencyCase {
  std::string Name;
  // Created in T1 by the setup. An attribute no step has changed reads as a text constant of its
  // own name, so A1 has the expression 'A1', quotes included.
  std::vector<std::string> Attributes;
  // Edits shared by all three versions. When this is empty, mine and theirs start from the plain
  // setup.
  TStep Base;
  TStep Mine;
  TStep Thrs;
  // With two tables this holds six lists: T1 and the second table for base, then for mine, then
  // for theirs. Under ttT1 it holds three. An empty value skips the comparison.
  TLists Before;
  TLists Merged;
  // Runs after the merge but before any resolution, so it sees what the merge chose by itself.
  TStep Checks;
  std::vector<std::type_index> Conflicts;
  // The default lets a row stop after Conflicts. Only rows that set this or the next field go on
  // to resolve their conflicts.
  TStep ResolvedMine = {};
  TStep ResolvedThrs = {};
};

// The edit helpers pass no application or a null one, so they belong inside Edit, which makes one
// current first. The check helpers read PMerged themselves and need no current application.
class MyTester : public MergeTester {
 public:
  // --- Edits of the current application ---
  void Rename(const std::string& name, const std::string& newName) { RenameAttribute(FindAttr(name), newName); }
  // A private attribute stays in its own table's list but leaves the tables built on it: after
  // Private("T1:A1") the rows expect {"A1"} for T1 and {} for J1.
  void Private(const std::string& name) { SetAttributeAvailability(nullptr, name, aaPrivate); }
  // Hiding goes further than private, as the attribute leaves its own table's list too: the rows
  // expect {} for both T1 and J1.
  void Hide(const std::string& name) { SetAttributeAvailability(nullptr, name, aaHidden); }
  void Delete(const std::string& name) { DeleteAttribute(nullptr, name); }
  // The anchor decides both table and position, with the new attribute directly behind it: C1
  // anchored at A1 in the list A1, A1Ref gives A1, C1, A1Ref. The private default keeps a helper
  // attribute of T1 out of J1's list, so rows that want it to show there pass aaPublic.
  void New(const std::string& name, const std::string& expression, const std::string& anchor,
           AttributeAvailability availability = aaPrivate) {
    NewExpressionAttribute(nullptr, anchor, expression, name, availability);
  }
  void Expression(const std::string& name, const std::string& expression) {
    SetExpression(nullptr, name, expression);
  }
  // Attribute and global table must come from one application, so this is run through Edit like
  // the other edits.
  void MoveToGlobals(const std::string& name) {
    ChangeAttributeTable(FindAttr(name), FApplication->MultiDataSet().GetGlobalTable());
  }

  // --- Checks of the merged application ---
  void Reads(const std::string& name, const std::string& expression) {
    // Compares the text of the expression, not its value, which makes rewritten references
    // visible: a DepA1 entered as A1 has to read RenA1 once the other side's rename is merged.
    CheckEqualText(GetExpression(PMerged.get(), name), expression, "");
  }
  // The result of the lookup is dereferenced directly, so the name has to be the one after the
  // merge, such as A12 where a hidden A1 came back.
  void Is(const std::string& name, AttributeAvailability availability) {
    Check(FindAttr(PMerged.get(), name)->Availability() == availability, "");
  }
  // For an attribute that was resolved to its deletion while another expression still uses it.
  // Expr is the counterpart for one that remains an ordinary expression.
  void Ghost(const std::string& name) { CheckGhost(PMerged.get(), name); }
  void Expr(const std::string& name) { CheckExpression(PMerged.get(), name); }

  // The member pointer selects the version, so one function serves all four: with Mine and J1 it
  // gives {T1.Mine, J1.Mine}. The number of tables returned has to agree with count in RunCase, or
  // the lists shift against the tables.
  std::vector<TTable*> Tables(TMergeVersions<TTable>& second, TTable* TMergeVersions<TTable>::* version) {
    std::vector<TTable*> tables = {T1.*version};
    if (BaseVariant != ttT1) tables.push_back(second.*version);
    return tables;
  }

  // The argument first is where a version starts in the flat vector: with two tables theirs starts
  // at 4, so its tables are compared with lists 4 and 5. A row with too few lists makes at() throw
  // instead of reading past the end.
  void CheckLists(const std::vector<TTable*>& tables, const TLists& expected, size_t first) {
    for (size_t k = 0; k < tables.size(); ++k) CheckAttributeList(tables[k], expected.at(first + k));
  }

  // An empty step has to be skipped, since calling an empty std::function throws
  // bad_function_call.
  void Edit(TApplication* application, const TStep& step) {
    if (step) RunWithApplication(application, [&step](TApplication*) { step(); });
  }

  // The second table is J1 or U1; under ttT1 only T1 is listed.
  void RunCase(const TDependencyCase& test, TMergeVersions<TTable>& second) {
    StartSubTest(test.Name);
    SetupBaseMineTheirs(test.Attributes, {"D1"});
    // The base edits must reach mine and theirs as well. Without the copy, an A1 made private in
    // base would still be public on both sides, and the merge would see two changes that no row
    // intends.
    if (test.Base) {
      Edit(PBase.get(), test.Base);
      CopyBaseToMineTheirs();
    }
    Edit(PMine.get(), test.Mine);
    Edit(PThrs.get(), test.Thrs);
    // The cached table pointers are refreshed after the copy and the edits, before the lists are
    // read through them.
    LookupItems();
    if (!test.Before.empty()) {
      // Lists per version, giving the offsets 0, 1, 2 for T1 alone and 0, 2, 4 with a second
      // table.
      const size_t count = BaseVariant == ttT1 ? 1 : 2;
      CheckLists(Tables(second, &TMergeVersions<TTable>::Base), test.Before, 0);
      CheckLists(Tables(second, &TMergeVersions<TTable>::Mine), test.Before, count);
      CheckLists(Tables(second, &TMergeVersions<TTable>::Thrs), test.Before, 2 * count);
    }
    Merge();
    if (!test.Merged.empty()) CheckLists(Tables(second, &TMergeVersions<TTable>::Merged), test.Merged, 0);
    if (test.Checks) test.Checks();
    // The expected types describe the unresolved merge, so they are compared before the
    // resolutions below.
    CheckConflicts(PMerged.get(), test.Conflicts);
    // Side 0 takes mine and side 1 takes theirs. With A1 deleted in mine and used in theirs, the
    // first expects A1 as a ghost and the second expects it as a normal expression.
    if (test.ResolvedMine) CheckResolveAll(0, test.ResolvedMine);
    if (test.ResolvedThrs) CheckResolveAll(1, test.ResolvedThrs);
  }

  void TestAttributeDependenciesT1();
  std::vector<TDependencyCase> T1RenameAndVisibilityCases();
  std::vector<TDependencyCase> T1DeleteCases();
  void TestAttributeDependenciesT1J1();
  void TestAttributeDependenciesT1J1TableStructure(TTestTableStructure structure);
  std::vector<TDependencyCase> T1J1RenameAndPrivateCases();
  std::vector<TDependencyCase> T1J1HiddenAndChangedCases();
  void TestMoveToGlobals();
  void TestAttributeDependenciesT1U1();
};

void MyTester::TestAttributeDependenciesT1() {
  BaseVariant = ttT1;
  NewApplication(nullptr);
  StartTest("Attribute dependencies and renames/deletes/hides on T1");
  // J1 merely fills the parameter here: Tables does not read the second table while BaseVariant is
  // ttT1.
  for (const TDependencyCase& test : T1RenameAndVisibilityCases()) RunCase(test, J1);
  for (const TDependencyCase& test : T1DeleteCases()) RunCase(test, J1);
}

// The cases on T1 of a cycle, renames, private and hidden attributes.
std::vector<TDependencyCase> MyTester::T1RenameAndVisibilityCases() {
  const std::vector<std::string> a1 = {"A1"};
  // The steps capture this, so the rows must not outlive the tester. The callers use them up
  // within one loop.
  return {
      {"Create cycle, but no merge conflict",
       {"A1", "A2"},
       {},
       [this] { Expression("T1:A1", "A2"); },
       [this] { Expression("T1:A2", "A1"); },
       {{"A1", "A2"}, {"A1", "A2"}, {"A1", "A2"}},
       {{"A1", "A2"}},
       [this] {
         // Neither side has a cycle alone: mine lets A1 read A2 while A2 is still a constant, and
         // theirs does the reverse. The merge takes both changes, as they touch different
         // attributes, and so closes the circle. That is why the texts are compared and no value
         // is asked for.
         Reads("T1:A1", "A2");
         Reads("T1:A2", "A1");
       },
       {}},
      {"Rename attribute in mine, add dependency in theirs",
       a1,
       {},
       [this] { Rename("T1:A1", "RenA1"); },
       [this] { New("DepA1", "A1", "T1:A1"); },
       {{"A1"}, {"RenA1"}, {"A1", "DepA1"}},
       {{"RenA1", "DepA1"}},
       [this] {
         // The rename reaches the reference in DepA1 but not the quoted text, so RenA1 still has
         // the constant 'A1'.
         Reads("T1:RenA1", "'A1'");
         Reads("T1:DepA1", "RenA1");
       },
       {}},
      {"Rename attribute in theirs, add dependency in mine",
       a1,
       {},
       [this] { New("DepA1", "A1", "T1:A1"); },
       [this] { Rename("T1:A1", "RenA1"); },
       {{"A1"}, {"A1", "DepA1"}, {"RenA1"}},
       {{"RenA1", "DepA1"}},
       [this] {
         // Same result as with the sides swapped, so it must not matter which side renames and
         // which one adds the use.
         Reads("T1:RenA1", "'A1'");
         Reads("T1:DepA1", "RenA1");
       },
       {}},
      {"Make attribute private in mine, add dependency in theirs",
       a1,
       {},
       [this] { Private("T1:A1"); },
       [this] { New("DepA1", "A1", "T1:A1"); },
       {{"A1"}, {"A1"}, {"A1", "DepA1"}},
       {{"A1", "DepA1"}},
       [this] {
         // Private does not clash with a use inside the same table, so mine's change stands
         // without a conflict. The rows with J1 show the other outcome, where the use sits in
         // another table.
         Is("T1:A1", aaPrivate);
         Reads("T1:A1", "'A1'");
         Reads("T1:DepA1", "A1");
       },
       {}},
      {"Make attribute private in theirs, add dependency in mine",
       a1,
       {},
       [this] { New("DepA1", "A1", "T1:A1"); },
       [this] { Private("T1:A1"); },
       {{"A1"}, {"A1", "DepA1"}, {"A1"}},
       {{"A1", "DepA1"}},
       [this] {
         Is("T1:A1", aaPrivate);
         Reads("T1:A1", "'A1'");
         Reads("T1:DepA1", "A1");
       },
       {}},
      {"Hide attribute in mine, add dependency in theirs",
       a1,
       {},
       [this] { Hide("T1:A1"); },
       [this] { New("DepA1", "A1", "T1:A1"); },
       {{"A1"}, {}, {"A1", "DepA1"}},
       {{"A12", "DepA1"}},
       [this] {
         // The use in theirs overrules the hiding: the attribute comes back visible under the name
         // A12, and DepA1 is rewritten from A1 to A12.
         Expr("T1:A12");
         Is("T1:A12", aaPublic);
         Reads("T1:A12", "'A1'");
         Reads("T1:DepA1", "A12");
       },
       {ItemConflict, Warning}},
      {"Hide attribute in mine made private in base, add dependency in theirs",
       a1,
       [this] { Private("T1:A1"); },
       [this] { Hide("T1:A1"); },
       [this] { New("DepA1", "A1", "T1:A1"); },
       {{"A1"}, {}, {"A1", "DepA1"}},
       {{"A12", "DepA1"}},
       [this] {
         Expr("T1:A12");
         // The restored availability follows the side that did not hide the attribute. Theirs has
         // it private from the base step, so A12 is private here and public in the row before.
         Is("T1:A12", aaPrivate);
         Reads("T1:A12", "'A1'");
         Reads("T1:DepA1", "A12");
       },
       {ItemConflict, Warning}},
      {"Hide attribute in theirs, add dependency in mine",
       a1,
       {},
       [this] { New("DepA1", "A1", "T1:A1"); },
       [this] { Hide("T1:A1"); },
       {{"A1"}, {"A1", "DepA1"}, {}},
       {{"A12", "DepA1"}},
       [this] {
         Is("T1:A12", aaPublic);
         Reads("T1:A12", "'A1'");
         Reads("T1:DepA1", "A12");
       },
       {ItemConflict, Warning}},
      {"Hide attribute in theirs, add dependency in mine, set to private in mine",
       a1,
       {},
       [this] {
         // Both sides change the availability here, from public to private in mine and to hidden
         // in theirs. A12 has to end up private as in mine, not public as in base.
         Private("T1:A1");
         New("DepA1", "A1", "T1:A1");
       },
       [this] { Hide("T1:A1"); },
       {{"A1"}, {"A1", "DepA1"}, {}},
       {{"A12", "DepA1"}},
       [this] {
         Is("T1:A12", aaPrivate);
         Reads("T1:A12", "'A1'");
         Reads("T1:DepA1", "A12");
       },
       {ItemConflict, Warning}},
  };
}

// The cases on T1 of deleted attributes, and of two renames read by one expression.
std::vector<TDependencyCase> MyTester::T1DeleteCases() {
  const std::vector<std::string> a1 = {"A1"};
  // Makes the check for one resolution: the list T1 must have, the attributes that must be ghosts
  // and those that must be expressions.
  const auto listAfter = [this](std::vector<std::string> list, std::vector<std::string> ghosts,
                                std::vector<std::string> expressions) {
    // The lists are captured by value because the lambda outlives this call. T1.Merged is read
    // through this when the check runs, since no merge of the row has happened while the rows are
    // being built.
    return [this, list, ghosts, expressions] {
      CheckAttributeList(T1.Merged, list);
      for (const std::string& name : ghosts) Ghost(name);
      for (const std::string& name : expressions) Expr(name);
    };
  };
  return {
      {"Delete attribute in mine, add dependency in theirs",
       a1,
       {},
       [this] { Delete("T1:A1"); },
       [this] { New("DepA1", "A1", "T1:A1"); },
       {{"A1"}, {}, {"A1", "DepA1"}},
       {{"A1", "DepA1"}},
       [this] {
         // Unlike a hidden attribute, a deleted one returns under its own name, so DepA1 keeps
         // reading A1 and no warning accompanies the conflict.
         Reads("T1:A1", "'A1'");
         Reads("T1:DepA1", "A1");
       },
       {ItemConflict},
       listAfter({"A1", "DepA1"}, {"T1:A1"}, {}),
       listAfter({"A1", "DepA1"}, {}, {"T1:A1"})},
      {"Delete attribute in theirs, add dependency in mine",
       a1,
       {},
       [this] { New("DepA1", "A1", "T1:A1"); },
       [this] { Delete("T1:A1"); },
       {{"A1"}, {"A1", "DepA1"}, {}},
       {{"A1", "DepA1"}},
       [this] {
         // Theirs is now the deleting side, so the ghost is expected when resolving to side 1 and
         // the expression when resolving to side 0.
         Reads("T1:A1", "'A1'");
         Reads("T1:DepA1", "A1");
       },
       {ItemConflict},
       listAfter({"A1", "DepA1"}, {}, {"T1:A1"}),
       listAfter({"A1", "DepA1"}, {"T1:A1"}, {})},
      {"Delete attribute, use attribute",
       a1,
       {},
       [this] { Delete("T1:A1"); },
       [this] {
         // Both new attributes read A1 directly, and A3 is anchored at A2 just to fix the order.
         // Two uses of one deleted attribute still give a single conflict.
         New("A2", "A1 + 1", "T1:A1");
         New("A3", "A1 + 2", "T1:A2");
       },
       {{"A1"}, {}, {"A1", "A2", "A3"}},
       {{"A1", "A2", "A3"}},
       [this] {
         Reads("T1:A1", "'A1'");
         Reads("T1:A2", "A1 + 1");
         Reads("T1:A3", "A1 + 2");
       },
       {ItemConflict},
       listAfter({"A1", "A2", "A3"}, {"T1:A1"}, {"T1:A2", "T1:A3"}),
       listAfter({"A1", "A2", "A3"}, {}, {"T1:A1", "T1:A2", "T1:A3"})},
      {"Delete attribute transitive",
       {"A1", "A2"},
       [this] { Expression("T1:A2", "A1 + 1"); },
       [this] {
         // A2 reads A1, so it is deleted first and A1 has no user left when its turn comes.
         Delete("T1:A2");
         Delete("T1:A1");
       },
       [this] { New("A3", "A2 + 1", "T1:A2"); },
       {{"A1", "A2"}, {}, {"A1", "A2", "A3"}},
       {{"A1", "A2", "A3"}},
       [this] {
         // A3 needs A2 and A2 needs A1, so both deleted attributes come back, with one conflict
         // each. Resolved to mine, A2 stays as a ghost because A3 reads it directly, while A1
         // leaves the list.
         Reads("T1:A1", "'A1'");
         Reads("T1:A2", "A1 + 1");
         Reads("T1:A3", "A2 + 1");
       },
       {ItemConflict, ItemConflict},
       listAfter({"A2", "A3"}, {"T1:A2"}, {"T1:A3"}),
       listAfter({"A1", "A2", "A3"}, {}, {"T1:A1", "T1:A2", "T1:A3"})},
      {"Rename attribute in mine/theirs which are both used in a single expression",
       {"A1", "A2", "Combined"},
       [this] { Expression("T1:Combined", "A1 + A2"); },
       [this] {
         // The paths follow the order of the steps: the constant is set while the attribute is
         // still called A1, and Combined is written with the new name after the rename.
         Expression("T1:A1", "'RenA1'");
         Rename("T1:A1", "RenA1");
         Expression("T1:Combined", "RenA1 + A2");
       },
       [this] {
         // Both sides now have their own text for Combined, RenA1 + A2 in mine and A1 + RenA2 in
         // theirs, against A1 + A2 in base. The merge has to join them without a conflict.
         Expression("T1:A2", "'RenA2'");
         Rename("T1:A2", "RenA2");
         Expression("T1:Combined", "A1 + RenA2");
       },
       {},
       {},
       [this] { RunWithApplication(PMerged.get(), [this](TApplication*) {
                  // The value shows more than the text would: 'RenA1' and 'RenA2' joined give
                  // RenA1RenA2, so a constant lost from either side would leave a plain A1 or A2
                  // in it.
                  CheckAttributeValues("T1:Combined", {"RenA1RenA2"});
                }); },
       {}},
  };
}

void MyTester::TestAttributeDependenciesT1J1() {
  BaseVariant = ttT1;
  // The same rows and expected lists serve both structures, so the edited J1 must not change any
  // outcome.
  TestAttributeDependenciesT1J1TableStructure(ttT1J1);
  TestAttributeDependenciesT1J1TableStructure(ttT1J1Edit);
}

void MyTester::TestAttributeDependenciesT1J1TableStructure(TTestTableStructure structure) {
  BaseVariant = structure;
  NewApplication(nullptr);
  StartTest("Attribute dependencies and renames/deletes/hides on T1J1");
  for (const TDependencyCase& test : T1J1RenameAndPrivateCases()) RunCase(test, J1);
  for (const TDependencyCase& test : T1J1HiddenAndChangedCases()) RunCase(test, J1);
  // Sets no BaseVariant itself and so relies on the structure chosen above, running once for each.
  TestMoveToGlobals();
  // Puts back the plain structure, so that the value set here does not leak into what runs next.
  BaseVariant = ttT1;
}

// The cases on T1 with its join J1 of renames, deletes and private attributes.
std::vector<TDependencyCase> MyTester::T1J1RenameAndPrivateCases() {
  const std::vector<std::string> a1 = {"A1"};
  // The anchor is J1's join attribute, so DepJ1A1 is created in J1 and its A1 means that
  // attribute. It reaches T1:A1 only through the join.
  const auto depJ1 = [this] { New("DepJ1A1", "A1", "J1:T1.A1"); };
  return {
      {"Rename attribute in mine, add join dependency in theirs",
       a1,
       {},
       [this] { Rename("T1:A1", "RenA1"); },
       depJ1,
       {{"A1"}, {"A1"}, {"RenA1"}, {"RenA1"}, {"A1"}, {"A1", "DepJ1A1"}},
       {{"RenA1"}, {"RenA1", "DepJ1A1"}},
       [this] {
         // A rename in T1 travels through the join: J1 lists RenA1, and the expression in J1 is
         // rewritten with it.
         Reads("T1:RenA1", "'A1'");
         Reads("J1:DepJ1A1", "RenA1");
       },
       {}},
      {"Delete attribute in mine, add dependency in theirs",
       a1,
       {},
       [this] { Delete("T1:A1"); },
       depJ1,
       {{"A1"}, {"A1"}, {}, {}, {"A1"}, {"A1", "DepJ1A1"}},
       {{"A1"}, {"A1", "DepJ1A1"}},
       [this] {
         Reads("T1:A1", "'A1'");
         Reads("J1:DepJ1A1", "A1");
       },
       {ItemConflict}},
      {"Make attribute private in mine, unrelated change in theirs",
       a1,
       [this] { New("A1Ref", "A1", "T1:A1", aaPublic); },
       [this] { Private("T1:A1"); },
       [this] { New("C1", "1", "T1:A1", aaPublic); },
       {{"A1", "A1Ref"}, {"A1", "A1Ref"}, {"A1", "A1Ref"}, {"A1Ref"}, {"A1", "C1", "A1Ref"}, {"A1", "C1", "A1Ref"}},
       {{"A1", "C1", "A1Ref"}, {"C1", "A1Ref"}},
       [this] {
         // A1Ref reads A1 inside T1 and nothing in J1 uses it, so private can stand: A1 stays
         // listed in T1 and drops out of J1. C1 lands between A1 and A1Ref because it was anchored
         // at A1.
         Is("T1:A1", aaPrivate);
         Reads("T1:C1", "1");
       },
       {}},
      {"Make attribute private in mine, add join dependency in theirs",
       a1,
       {},
       [this] { Private("T1:A1"); },
       depJ1,
       {{"A1"}, {"A1"}, {"A1"}, {}, {"A1"}, {"A1", "DepJ1A1"}},
       {{"A1"}, {"A1", "DepJ1A1"}},
       [this] {
         // J1 can use A1 only while T1 shows it, so the merge gives up mine's private, keeps A1
         // public and reports a warning.
         Is("T1:A1", aaPublic);
         Reads("T1:A1", "'A1'");
         Reads("J1:DepJ1A1", "A1");
       },
       {Warning}},
      {"Make attribute private in mine, add join dependency in theirs, make join private in theirs",
       a1,
       {},
       [this] { Private("T1:A1"); },
       [this] {
         Private("J1:T1.A1");
         New("DepJ1A1", "A1", "J1:T1.A1");
       },
       {{"A1"}, {"A1"}, {"A1"}, {}, {"A1"}, {"A1", "DepJ1A1"}},
       {{"A1"}, {"A1", "DepJ1A1"}},
       [this] {
         // The two availabilities are settled separately: T1:A1 goes back to public for the sake
         // of the join, while the join attribute keeps the private that theirs gave it. That edit
         // of the join attribute brings an item conflict on top of the warning.
         Is("T1:A1", aaPublic);
         Is("J1:T1.A1", aaPrivate);
         Reads("T1:A1", "'A1'");
         Reads("J1:DepJ1A1", "A1");
       },
       {ItemConflict, Warning}},
  };
}

// The cases on T1 with its join J1 of hidden attributes and changed join attributes.
std::vector<TDependencyCase> MyTester::T1J1HiddenAndChangedCases() {
  const std::vector<std::string> a1 = {"A1"};
  const auto depJ1 = [this] { New("DepJ1A1", "A1", "J1:T1.A1"); };
  return {
      {"Make attribute hidden in mine, add join dependency in theirs, make join private in theirs",
       a1,
       {},
       [this] { Hide("T1:A1"); },
       [this] {
         Private("J1:T1.A1");
         New("DepJ1A1", "A1", "J1:T1.A1");
       },
       {{"A1"}, {"A1"}, {}, {}, {"A1"}, {"A1", "DepJ1A1"}},
       {{"A12"}, {"A12", "DepJ1A1"}},
       [this] {
         // The new name reaches the join as well, so the join attribute is now J1:T1.A12, still
         // private as in theirs.
         Is("T1:A12", aaPublic);
         Is("J1:T1.A12", aaPrivate);
         Reads("T1:A12", "'A1'");
         Reads("J1:DepJ1A1", "A12");
       },
       {ItemConflict, ItemConflict, Warning}},
      {"Hide attribute in mine, add join dependency in theirs",
       a1,
       {},
       [this] { Hide("T1:A1"); },
       depJ1,
       {{"A1"}, {"A1"}, {}, {}, {"A1"}, {"A1", "DepJ1A1"}},
       {{"A12"}, {"A12", "DepJ1A1"}},
       [this] {
         Is("T1:A12", aaPublic);
         Reads("T1:A12", "'A1'");
         Reads("J1:DepJ1A1", "A12");
       },
       {ItemConflict, Warning}},
      {"Hide join attribute in mine, add dependency to base attribute in theirs",
       a1,
       {},
       [this] { Hide("J1:A1"); },
       [this] { New("DepT1A1", "A1", "T1:A1", aaPublic); },
       {{"A1"}, {"A1"}, {"A1"}, {}, {"A1", "DepT1A1"}, {"A1", "DepT1A1"}},
       {{"A1", "DepT1A1"}, {"DepT1A1"}},
       [this] {
         // DepT1A1 reads the attribute of T1 and not the one of J1, so the hiding stands: J1 shows
         // DepT1A1 without A1.
         Is("T1:A1", aaPublic);
         Reads("T1:A1", "'A1'");
       },
       {}},
      {"Hide join attribute in mine, add dependency to base attribute and join attribute in theirs",
       a1,
       {},
       [this] { Hide("J1:A1"); },
       [this] {
         New("DepT1A1", "A1", "T1:A1", aaPublic);
         New("DepJ1A1", "A1", "J1:A1", aaPublic);
       },
       {{"A1"}, {"A1"}, {"A1"}, {}, {"A1", "DepT1A1"}, {"A1", "DepT1A1", "DepJ1A1"}},
       {{"A1", "DepT1A1"}, {"A1", "DepT1A1", "DepJ1A1"}},
       [this] {
         // DepJ1A1 does read the join attribute, so A1 is listed in J1 again. It keeps its name
         // and raises no conflict, unlike a hidden attribute of T1, which comes back as A12.
         Is("T1:A1", aaPublic);
         Reads("T1:A1", "'A1'");
       },
       {}},
      {"Change join attribute, Delete base",
       a1,
       {},
       [this] { Delete("T1:A1"); },
       [this] {
         // Theirs uses the join attribute and also edits it, so two item conflicts are expected.
         // The next row only uses it and expects one.
         New("DepJ1A1", "A1", "J1:T1.A1", aaPublic);
         Private("J1:T1.A1");
       },
       {{"A1"}, {"A1"}, {}, {}, {"A1"}, {"A1", "DepJ1A1"}},
       {{"A1"}, {"A1", "DepJ1A1"}},
       [this] { Is("J1:T1.A1", aaPrivate); },
       {ItemConflict, ItemConflict}},
      {"Change join attribute, Delete base, only one join attribute should be created",
       a1,
       {},
       [this] { Delete("T1:A1"); },
       [this] {
         // Two uses ask for the same join attribute, and the merged J1 must still list A1 once.
         New("DepJ1A1", "A1", "J1:T1.A1", aaPublic);
         New("Dep2J1A1", "A1", "J1:T1.A1", aaPublic);
       },
       {{"A1"}, {"A1"}, {}, {}, {"A1"}, {"A1", "DepJ1A1", "Dep2J1A1"}},
       {{"A1"}, {"A1", "DepJ1A1", "Dep2J1A1"}},
       {},
       {ItemConflict},
       [this] {
         CheckAttributeList(T1.Merged, {"A1"});
         CheckAttributeList(J1.Merged, {"A1", "DepJ1A1", "Dep2J1A1"});
         Ghost("T1:A1");
       },
       [this] {
         CheckAttributeList(T1.Merged, {"A1"});
         CheckAttributeList(J1.Merged, {"A1", "DepJ1A1", "Dep2J1A1"});
         // The lists compare names alone, so this also makes sure that the restored join attribute
         // refers to T1:A1.
         RunWithApplication(PMerged.get(), [this](TApplication*) { CheckAttrJoin("J1:T1.A1", "T1:A1"); });
       }},
  };
}

// The moved attribute keeps its UID and its value for the uses of both sides; the merge warns once
// that it may end up in two tables.
void MyTester::TestMoveToGlobals() {
  struct TMoveCase {
    std::string Name;
    TStep Thrs;
    std::vector<std::type_index> Conflicts;
    // Attributes that read A1 and must still give its value after the move.
    std::vector<std::string> ValuedA1;
  };
  // A use in T1 follows A1 to the global table without a conflict entry, whereas the use through
  // J1's join attribute in the last row expects a warning.
  const std::vector<TMoveCase> cases = {
      {"Move attribute to globals", {}, {}, {"T1:x"}},
      {"Move attribute to globals, add reference to attribute", [this] { New("y", "A1", "T1:A1"); }, {},
       {"T1:x", "T1:y"}},
      {"Move attribute to globals, add reference to join attribute of attribute",
       [this] { New("y", "A1", "J1:T1.A1"); }, {Warning}, {"T1:x"}},
  };
  for (const TMoveCase& test : cases) {
    StartSubTest(test.Name);
    SetupBaseMineTheirs({"A1"}, {"D1"});
    // Present in all versions through the copy below, so each row has at least one old use that
    // must follow the move.
    Edit(PBase.get(), [this] { New("x", "A1", "T1:A1"); });
    CopyBaseToMineTheirs();
    // Taken before the move, while the path T1:A1 still finds the attribute. A merge that deleted
    // A1 and created a new one in Globals would pass a check by name but not the later one by UID.
    const TUID moved = FindAttr(PMine.get(), "T1:A1")->UID();
    Edit(PMine.get(), [this] { MoveToGlobals("T1:A1"); });
    Edit(PThrs.get(), test.Thrs);
    LookupItems();
    Merge();
    const std::vector<std::string> messages = TakeCollectedLogMessages();
    // The size is tested first, so front() is never called on an empty vector. The search text
    // stops right after the name, so the rest of the message is left open.
    Check(messages.size() == 1 &&
              messages.front().find("Warning: We may be unable to merge, attribute 'Globals.A1") != std::string::npos,
          "");
    CheckConflicts(PMerged.get(), test.Conflicts);
    RunWithApplication(PMerged.get(), [this, &moved, &test](TApplication*) {
      Check(FindAttr("Globals:A1")->UID() == moved, "");
      for (const std::string& name : test.ValuedA1) CheckEqualText(ValueText(name, 0), "A1", "");
    });
  }
}

void MyTester::TestAttributeDependenciesT1U1() {
  BaseVariant = ttT1U1;
  NewApplication(nullptr);
  StartTest("Attribute dependencies and renames/deletes/hides on T1U1");
  const std::vector<std::string> a1 = {"A1"};
  // DepU1A1 sits in U1 and reads the union's own A1, not the attribute of T1 directly.
  const auto depU1 = [this] { New("DepU1A1", "A1", "U1:?U.A1"); };
  const std::vector<TDependencyCase> cases = {
      {"Rename attribute in mine, add join dependency in theirs",
       a1,
       {},
       [this] { Rename("T1:A1", "RenA1"); },
       depU1,
       {{"A1"}, {"A1"}, {"RenA1"}, {"A1"}, {"A1"}, {"A1", "DepU1A1"}},
       {{"RenA1"}, {"A1", "DepU1A1"}},
       [this] {
         // A union attribute has a name of its own, so the rename stops at T1: U1 still lists A1
         // and DepU1A1 still reads it, where J1 would show RenA1.
         Reads("T1:RenA1", "'A1'");
         Reads("U1:DepU1A1", "A1");
       },
       {}},
      {"Make attribute private in mine, add join dependency in theirs",
       a1,
       {},
       [this] { Private("T1:A1"); },
       depU1,
       {{"A1"}, {"A1"}, {"A1"}, {}, {"A1"}, {"A1", "DepU1A1"}},
       {{"A1"}, {"A1", "DepU1A1"}},
       [this] {
         // As with the join, a use in the second table brings T1:A1 back to public and leaves a
         // warning.
         Is("T1:A1", aaPublic);
         Reads("T1:A1", "'A1'");
         Reads("U1:DepU1A1", "A1");
       },
       {Warning}},
      {"Hide attribute in mine, add join dependency in theirs",
       a1,
       {},
       [this] { Hide("T1:A1"); },
       depU1,
       {{"A1"}, {"A1"}, {}, {}, {"A1"}, {"A1", "DepU1A1"}},
       {{"A12"}, {"A1", "DepU1A1"}},
       [this] {
         // Only T1 gets the new name A12. The union keeps A1, so the expression in U1 is not
         // rewritten.
         Is("T1:A12", aaPublic);
         Reads("T1:A12", "'A1'");
         Reads("U1:DepU1A1", "A1");
       },
       {ItemConflict, Warning}},
      {"Delete attribute in mine, add dependency in theirs",
       a1,
       {},
       [this] { Delete("T1:A1"); },
       depU1,
       {{"A1"}, {"A1"}, {}, {}, {"A1"}, {"A1", "DepU1A1"}},
       {{"A1"}, {"A1", "DepU1A1"}},
       [this] {
         Reads("T1:A1", "'A1'");
         Reads("U1:DepU1A1", "A1");
       },
       {ItemConflict}},
  };
  for (const TDependencyCase& test : cases) RunCase(test, U1);
  BaseVariant = ttT1;
}

}  // namespace

// The move to the global table is not listed, as it needs the structure that the T1J1 test sets
// first.
void RunTests(TTestRunner& runner) {
  TestHelper<MyTester> helper(runner);
  helper({&MyTester::TestAttributeDependenciesT1, &MyTester::TestAttributeDependenciesT1J1,
          &MyTester::TestAttributeDependenciesT1U1});
}

}  // namespace DudizezAzevoz::UTestMergeAttributeDependencies

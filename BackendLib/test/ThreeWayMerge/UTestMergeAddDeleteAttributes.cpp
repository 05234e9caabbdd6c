// Merges of a table's attribute list: attributes added, deleted and renamed on one side or both, their
// order, and an attribute deleted on one side while the other starts to use it; each case repeated over
// joins, unions and join edits around the edited table.
#include "application/document/UApplication.h"
#include "attributes/UAttributeMergeConflict.h"
#include "merge/UMergeConflict.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "test/UTest.h"
#include "test/UTestMergeApplicationBase.h"

#include <string>
#include <typeindex>
#include <utility>
#include <vector>

namespace DudizezAzevoz::UTestMergeAddDeleteAttributes {

// Runs the same attribute edits against each table structure in Variants and checks what a
// three-way merge makes of them. A sub-test builds the base and its two copies through Setup,
// edits one or both sides, checks the inputs, merges, and then compares attribute lists and
// conflict types. Where conflicts are resolved, index 0 takes mine's version and index 1 theirs'.
// BaseVariant is shared by all of this: the check helpers read it to choose the expected lists and
// conflict counts, so it has to be set before a scenario starts. The versions are shared too,
// which is why a sub-test begins with its own Setup.
void RunTests(TTestRunner& runner);

namespace {

using Names = std::vector<std::string>;
using Kinds = std::vector<std::type_index>;

// The variants in the order they run, each with the name of its test.
const std::vector<std::pair<TTestTableStructure, std::string>> Variants = {
    {ttT1, "ttT1        :Attribute edits on T1"},
    {ttT1J1, "ttT1J1      :Attribute edits on T1 and J1 (T1 where true)"},
    {ttT1U1, "ttT1U1      :Attribute edits on T1 and U1 (T1 union T1)"},
    {ttT1T2U1, "ttT1T2U1    :Attribute edits on T1, T2 and U1 (T1 union T2)"},
    {ttT1J1Edit, "ttT1J1Edit  :Attribute edits on T1 and J1, where J1 is also edited in Mine"},
    {ttT1J1EditT2,
     "ttT1J1EditT2:Attribute edits on T1 and J1 (T1 where true) is edited in theirs to (T1 left join T2 on true)"},
    {ttJ1J1EditT2,
     "ttJ1J1EditT2:Attribute edits on J1 and J1 (T1 where true) is edited in theirs to (T1 left join T2 on true)"},
};

// Scenarios are written once, in terms of plain attribute names; the helpers here translate names
// and expected results to the structure under test. A variant with different results needs a
// branch in the helpers, not a copy of the scenario.
class MyTester : public MergeTester {
 public:
  // The attribute of the edited table (T1, or J1 where the attributes live there).
  std::string Q(const std::string& name) const { return T1Name + ":" + name; }

  // The attribute lands directly behind the one named by after, so two calls with the same anchor
  // end up in reverse order of the calls. Only the anchor is qualified by Q; the expression is
  // passed as written.
  void New(TApplication* application, const std::string& after, const std::string& expression,
           const std::string& name) {
    NewExpressionAttribute(application, Q(after), expression, name, aaPublic);
  }
  void Del(TApplication* application, const std::string& name) { DeleteAttribute(application, Q(name)); }
  // Renaming keeps the attribute's UID, which is what lets a merge see A2 on one side and B2 on
  // the other as the same attribute; the xAB case checks this.
  void Ren(TApplication* application, const std::string& name, const std::string& newName) {
    RenameAttribute(FindAttr(application, Q(name)), newName);
  }

  // True for both union variants. Code that needs just the union of T1 with itself compares
  // BaseVariant with ttT1U1 instead.
  bool UnionOfT1() const { return BaseVariant == ttT1U1 || BaseVariant == ttT1T2U1; }
  bool UnionOfT1AndT2() const { return BaseVariant == ttT1T2U1; }

  // Looked up by name at each call, so the checks that run after a conflict has been resolved read
  // the table from the current PMerged and not from a kept pointer.
  TTable* Merged(const std::string& table) { return PMerged->MultiDataSet().GetTableByName(table); }
  TTable* MineU1() { return PMine->MultiDataSet().GetTableByName("U1"); }
  TTable* ThrsU1() { return PThrs->MultiDataSet().GetTableByName("U1"); }

  // Run before Merge, this proves that the edits produced the intended starting point, so a later
  // mismatch can be put down to the merge.
  void CheckSides(const Names& base, const Names& mine, const Names& theirs) {
    CheckAttributeList(T1.Base, base);
    CheckMineTheirs(mine, theirs);
  }
  void CheckMineTheirs(const Names& mine, const Names& theirs) {
    CheckAttributeList(T1.Mine, mine);
    CheckAttributeList(T1.Thrs, theirs);
  }

  // A union over T1 keeps showing the base's attribute names.
  void CheckMergedRenamed(const Names& expected) {
    // Structures without a union over T1 share one expected list. For the unions, renaming A2 to
    // B2 gives T1 = A1, B2 while U1 stays A1, A2; those two names are fixed here, so the helper
    // fits only scenarios built on A1 and A2.
    if (!UnionOfT1()) return CheckMergedAttributeLists(expected);
    CheckAttributeList(Merged("T1"), expected);
    CheckAttributeList(Merged("U1"), {"A1", "A2"});
  }
  // A union of T1 and T2 keeps T2's attributes that T1 lost, after T1's.
  void CheckMergedOverT2(const Names& expected, const Names& u1) {
    // A union of T1 with itself takes the common path, because a deleted attribute is then gone
    // from both of its inputs. With T2 as second input, deleting A2 from T1 leaves T1 = A1 but U1
    // = A1, A2.
    if (!UnionOfT1AndT2()) return CheckMergedAttributeLists(expected);
    CheckAttributeList(Merged("T1"), expected);
    CheckAttributeList(Merged("U1"), u1);
  }

  // One kind, twice over a union of T1 with itself (or, with both, over any union).
  Kinds Times(const std::type_index& kind, bool twice) const { return twice ? Kinds{kind, kind} : Kinds{kind}; }

  void Setup(const Names& attributes) { SetupBaseMineTheirs(attributes, {"D1"}); }

  void TestMergeAttributeListAddDelete() {
    for (const auto& [variant, description] : Variants)
      TestMergeAttributeListAddDeleteTableStructure(variant, description);
    // The loop ends with the last variant still set; going back to ttT1 keeps that structure from
    // leaking into whatever runs next on this tester.
    BaseVariant = ttT1;
  }

  void TestMergeAttributeListAddDeleteTableStructure(TTestTableStructure variant, const std::string& description) {
    // Set before anything else, since the name lookups and expected results of the scenarios below
    // depend on the structure.
    BaseVariant = variant;
    NewApplication(nullptr);
    StartTest(description);
    AddedOrRemovedOnOneSide();
    RenamedAgainstDeleted();
    // From here on the test title names the ordering group and no longer the variant, although
    // BaseVariant is still in force.
    StartTest("Adding attributes: attribute list ordering");
    AddingInOrder();
    StartTest("Removing attributes: attribute list ordering");
    RemovingInOrder();
  }

  // The three letters of a sub-test name give the state of the second attribute in base, mine and
  // theirs: x is absent, A is the original, B and C are renamed forms. So AxB means present in the
  // base, deleted in mine, renamed in theirs.
  void AddedOrRemovedOnOneSide() {
    StartSubTest("xxx: No magic attributes appear...");
    Setup({"A1"});
    CheckSides({"A1"}, {"A1"}, {"A1"});
    Merge();
    CheckMergedAttributeLists({"A1"});
    CheckConflicts(PMerged.get(), {});

    StartSubTest("xxA: Add attribute theirs");
    Setup({"A1"});
    New(PThrs.get(), "A1", "A1", "A2");
    CheckSides({"A1"}, {"A1"}, {"A1", "A2"});
    Merge();

    CheckMergedAttributeLists({"A1", "A2"});
    CheckConflicts(PMerged.get(), {});

    StartSubTest("xAx: Add attribute mine");
    Setup({"A1"});
    New(PMine.get(), "A1", "A1", "A2");
    CheckSides({"A1"}, {"A1", "A2"}, {"A1"});
    Merge();
    CheckMergedAttributeLists({"A1", "A2"});
    CheckConflicts(PMerged.get(), {});

    // Deleting in base after the copies gives both sides the same new attribute.
    StartSubTest("xAA: Add attribute both");
    Setup({"A1", "A2"});
    Del(PBase.get(), "A2");
    CheckSides({"A1"}, {"A1", "A2"}, {"A1", "A2"});
    // This is the precondition of the case: one attribute known to both sides but not to the base.
    // With different UIDs it would be two separate additions that happen to share a name.
    Check(FindAttr(PMine.get(), Q("A2"))->UID() == FindAttr(PThrs.get(), Q("A2"))->UID(),
          "UIDs of A2 and B2 are the same");
    Merge();
    CheckMergedAttributeLists({"A1", "A2"});
    CheckConflicts(PMerged.get(), {});

    StartSubTest("xAB: Add attribute both, but conflicting");
    Setup({"A1", "A2"});
    Del(PBase.get(), "A2");
    Ren(PThrs.get(), "A2", "B2");
    CheckSides({"A1"}, {"A1", "A2"}, {"A1", "B2"});
    Check(FindAttr(PMine.get(), Q("A2"))->UID() == FindAttr(PThrs.get(), Q("B2"))->UID(),
          "UIDs of A2 and B2 are the same");
    Merge();
    CheckMergedAttributeLists({"A1", "A2"});
    // The base has no A2 to show which name is the changed one, so the difference is a conflict
    // and mine's name stands for now. Compare AAB, where the base does hold A2 and theirs' rename
    // wins without a conflict.
    CheckConflicts(PMerged.get(), {typeid(TAttributeMergeConflict)});
    CheckResolveAll(0, [this] { CheckMergedAttributeLists({"A1", "A2"}); });
    CheckResolveAll(1, [this] { CheckMergedRenamed({"A1", "B2"}); });

    StartSubTest("Axx: Delete both sides");
    Setup({"A1", "A2"});
    Del(PMine.get(), "A2");
    Del(PThrs.get(), "A2");
    CheckSides({"A1", "A2"}, {"A1"}, {"A1"});
    Merge();
    CheckMergedOverT2({"A1"}, {"A1", "A2"});
    CheckConflicts(PMerged.get(), {});

    StartSubTest("AxA: Delete mine");
    Setup({"A1", "A2"});
    Del(PMine.get(), "A2");
    CheckSides({"A1", "A2"}, {"A1"}, {"A1", "A2"});
    Merge();
    CheckMergedOverT2({"A1"}, {"A1", "A2"});
    CheckConflicts(PMerged.get(), {});
  }

  void RenamedAgainstDeleted() {
    StartSubTest("AxB: Delete mine, change theirs");
    Setup({"A1", "A2"});
    Del(PMine.get(), "A2");
    Ren(PThrs.get(), "A2", "B2");
    // The union keeps its own attribute names when T1's are renamed, so U1's attribute is renamed
    // by hand as well. Theirs then changes A2 in both T1 and U1 while mine has lost it in both.
    if (BaseVariant == ttT1U1) RenameAttribute(FindAttr(PThrs.get(), "U1:?U.A2"), "B2");
    CheckSides({"A1", "A2"}, {"A1"}, {"A1", "B2"});
    Merge();
    CheckUnionSidesOverT2();
    // Until the conflict is resolved the renamed attribute outlives the deletion, even though it
    // was mine that deleted. Over T2 the union shows B2 from T1 and, behind it, the A2 that T2
    // still has.
    CheckMergedOverT2({"A1", "B2"}, {"A1", "B2", "A2"});
    // Two conflicts are expected for ttT1U1, one for T1 and one for the separately renamed
    // attribute of U1; the other structures give one.
    CheckConflicts(PMerged.get(), Times(typeid(TAttributeMergeConflict), BaseVariant == ttT1U1));
    CheckResolveAll(0, [this] {
      CheckUnionSidesOverT2();
      CheckMergedOverT2({"A1"}, {"A1", "A2"});
    });
    CheckResolveAll(1, [this] {
      // Resolving works on the merged application, so the inputs must still look as they did
      // before the merge.
      if (UnionOfT1AndT2()) CheckMineTheirs({"A1"}, {"A1", "B2"});
      CheckUnionSidesOverT2();
      CheckMergedOverT2({"A1", "B2"}, {"A1", "B2", "A2"});
    });

    StartSubTest("AAx: Delete theirs");
    Setup({"A1", "A2"});
    Del(PThrs.get(), "A2");
    CheckSides({"A1", "A2"}, {"A1", "A2"}, {"A1"});
    Merge();
    CheckMergedOverT2({"A1"}, {"A1", "A2"});
    CheckConflicts(PMerged.get(), {});

    StartSubTest("AAA: No changes");
    Setup({"A1", "A2"});
    CheckSides({"A1", "A2"}, {"A1", "A2"}, {"A1", "A2"});
    Merge();
    CheckMergedAttributeLists({"A1", "A2"});
    CheckConflicts(PMerged.get(), {});

    StartSubTest("AAB: Change in theirs");
    Setup({"A1", "A2"});
    Ren(PThrs.get(), "A2", "B2");
    CheckSides({"A1", "A2"}, {"A1", "A2"}, {"A1", "B2"});
    Merge();
    CheckMergedRenamed({"A1", "B2"});
    CheckConflicts(PMerged.get(), {});

    StartSubTest("ABx: Delete theirs, change mine");
    Setup({"A1", "A2"});
    Ren(PMine.get(), "A2", "B2");
    // Mirror of AxB: U1's attribute is renamed in mine this time, which again doubles the conflict
    // for ttT1U1.
    if (BaseVariant == ttT1U1) RenameAttribute(FindAttr(PMine.get(), "U1:?U.A2"), "B2");
    Del(PThrs.get(), "A2");
    CheckSides({"A1", "A2"}, {"A1", "B2"}, {"A1"});
    Merge();
    CheckMergedOverT2({"A1", "B2"}, {"A1", "B2", "A2"});
    CheckConflicts(PMerged.get(), Times(typeid(TAttributeMergeConflict), BaseVariant == ttT1U1));
    CheckResolveAll(0, [this] { CheckMergedOverT2({"A1", "B2"}, {"A1", "B2", "A2"}); });
    // Taking theirs now means accepting the deletion, so B2 disappears; over T2 the union falls
    // back to A1 and T2's own A2.
    CheckResolveAll(1, [this] { CheckMergedOverT2({"A1"}, {"A1", "A2"}); });

    StartSubTest("ABA: Change in mine");
    Setup({"A1", "A2"});
    Ren(PMine.get(), "A2", "B2");
    CheckSides({"A1", "A2"}, {"A1", "B2"}, {"A1", "A2"});
    Merge();
    CheckMergedRenamed({"A1", "B2"});
    CheckConflicts(PMerged.get(), {});

    StartSubTest("ABB: Change in both");
    Setup({"A1", "A2"});
    Ren(PMine.get(), "A2", "B2");
    Ren(PThrs.get(), "A2", "B2");
    CheckSides({"A1", "A2"}, {"A1", "B2"}, {"A1", "B2"});
    Merge();
    CheckMergedRenamed({"A1", "B2"});
    // Both sides arrived at the same name, so there is nothing to choose between and no conflict
    // is reported.
    CheckConflicts(PMerged.get(), {});

    StartSubTest("ABC: Conflicting changes in both");
    Setup({"A1", "A2"});
    Ren(PMine.get(), "A2", "B2");
    Ren(PThrs.get(), "A2", "C2");
    CheckSides({"A1", "A2"}, {"A1", "B2"}, {"A1", "C2"});
    Merge();
    CheckMergedRenamed({"A1", "B2"});
    // Both sides still hold the attribute and disagree about its content, hence another conflict
    // type than in the delete cases. It is reported once for all structures, unions included.
    CheckConflicts(PMerged.get(), {typeid(TMultiBasicXMLMergeConflict)});
    CheckResolveAll(0, [this] { CheckMergedRenamed({"A1", "B2"}); });
    CheckResolveAll(1, [this] { CheckMergedRenamed({"A1", "C2"}); });
  }

  // Neither side changed the union, which still shows both of T1's base attributes.
  void CheckUnionSidesOverT2() {
    if (!UnionOfT1AndT2()) return;
    CheckAttributeList(MineU1(), {"A1", "A2"});
    CheckAttributeList(ThrsU1(), {"A1", "A2"});
  }

  void AddingInOrder() {
    StartSubTest("Null merge");
    Setup({"A1", "A2", "A3", "A4"});
    Merge();
    CheckMergedAttributeLists({"A1", "A2", "A3", "A4"});
    CheckConflicts(PMerged.get(), {});

    StartSubTest("Add attribute 1");
    Setup({"A1", "A2"});
    New(PMine.get(), "A1", "A1", "X");
    CheckMineTheirs({"A1", "X", "A2"}, {"A1", "A2"});
    Merge();
    CheckMergedAttributeLists({"A1", "X", "A2"});
    CheckConflicts(PMerged.get(), {});

    StartSubTest("Add attribute 2");
    Setup({"A1", "A2"});
    New(PMine.get(), "A1", "A1", "X");
    New(PThrs.get(), "A2", "A2", "Y");
    CheckMineTheirs({"A1", "X", "A2"}, {"A1", "A2", "Y"});
    Merge();
    // The two additions have different anchors, so each keeps its place: X behind A1 and Y behind
    // A2.
    CheckMergedAttributeLists({"A1", "X", "A2", "Y"});
    CheckConflicts(PMerged.get(), {});

    StartSubTest("Add multiple attributes");
    Setup({"A1"});
    // Y goes in first and X then pushes it back, giving A1, X, Y; in the same way theirs becomes
    // A1, Z, ZZ.
    New(PMine.get(), "A1", "A1", "Y");
    New(PMine.get(), "A1", "A1", "X");
    New(PThrs.get(), "A1", "A1", "ZZ");
    New(PThrs.get(), "A1", "A1", "Z");
    CheckMineTheirs({"A1", "X", "Y"}, {"A1", "Z", "ZZ"});
    Merge();
    // Additions behind one anchor stay together by side, mine's pair before theirs', and keep the
    // order they had there.
    CheckMergedAttributeLists({"A1", "X", "Y", "Z", "ZZ"});
    CheckConflicts(PMerged.get(), {});

    StartSubTest("Add attributes in same position: order of attributes conflicts, but is automatically resolved.");
    Setup({"A1", "A2"});
    New(PMine.get(), "A1", "A1", "X");
    New(PThrs.get(), "A1", "A1", "Y");
    CheckMineTheirs({"A1", "X", "A2"}, {"A1", "Y", "A2"});
    Merge();
    CheckMergedAttributeLists({"A1", "X", "Y", "A2"});
    CheckConflicts(PMerged.get(), {});
    // There is no conflict to resolve here, so resolving must leave the list as it was.
    CheckResolveAll(0, [this] { CheckMergedAttributeLists({"A1", "X", "Y", "A2"}); });

    StartSubTest("Add attributes, remove before attribute in other branch.");
    Setup({"A1", "A2"});
    // X stands behind A1 but its expression uses A2. Theirs' deletion of A1 therefore takes away
    // X's anchor only, not something X refers to, and X keeps its place in front of A2.
    New(PMine.get(), "A1", "A2", "X");
    Del(PThrs.get(), "A1");
    CheckMineTheirs({"A1", "X", "A2"}, {"A2"});
    Merge();
    CheckMergedOverT2({"X", "A2"}, {"X", "A2", "A1"});
    CheckConflicts(PMerged.get(), {});

    StartSubTest("Add attributes with same name.");
    Setup({"A1"});
    New(PMine.get(), "A1", "1", "Z");
    New(PThrs.get(), "A1", "2", "Z");
    CheckMineTheirs({"A1", "Z"}, {"A1", "Z"});
    Merge();
    // Two separately created attributes that share just a name lead to a warning instead of a
    // conflict. A union over T1 has the clash as well, so both union structures expect it twice.
    CheckConflicts(PMerged.get(), Times(typeid(TMergeWarning), UnionOfT1()));

    StartSubTest("Add multiple attributes with same name.");
    Setup({"A1"});
    New(PMine.get(), "A1", "1", "Z");
    New(PMine.get(), "Z", "2", "Z2");
    New(PThrs.get(), "A1", "3", "X");
    // Here Z stands second in mine and third in theirs, so the name clash has to be found whatever
    // the position. Z2 and X clash with nothing and add no warning.
    New(PThrs.get(), "X", "4", "Z");
    CheckMineTheirs({"A1", "Z", "Z2"}, {"A1", "X", "Z"});
    Merge();
    CheckConflicts(PMerged.get(), Times(typeid(TMergeWarning), UnionOfT1()));
  }

  void RemovingInOrder() {
    StartSubTest("Remove attribute");
    Setup({"A1", "A2", "A3"});
    Del(PMine.get(), "A3");
    CheckMineTheirs({"A1", "A2"}, {"A1", "A2", "A3"});
    Merge();
    CheckMergedOverT2({"A1", "A2"}, {"A1", "A2", "A3"});
    CheckConflicts(PMerged.get(), {});

    StartSubTest("Remove all attributes on one side.");
    Setup({"A1"});
    Del(PMine.get(), "A1");
    CheckMineTheirs({}, {"A1"});
    Merge();
    // T1 may end up with no attributes at all; over T2 the union still has T2's A1.
    CheckMergedOverT2({}, {"A1"});
    CheckConflicts(PMerged.get(), {});

    StartSubTest("Remove all attributes on both sides.");
    Setup({"A1"});
    Del(PMine.get(), "A1");
    Del(PThrs.get(), "A1");
    CheckMineTheirs({}, {});
    Merge();
    CheckMergedOverT2({}, {"A1"});
    CheckConflicts(PMerged.get(), {});

    StartSubTest("Remove last and first attributes.");
    Setup({"A1", "A2", "A3", "A4"});
    Del(PMine.get(), "A1");
    Del(PThrs.get(), "A4");
    CheckMineTheirs({"A2", "A3", "A4"}, {"A1", "A2", "A3"});
    Merge();
    // T1's survivors A2 and A3 come first in the union, followed by A1 and A4 in T2's order.
    CheckMergedOverT2({"A2", "A3"}, {"A2", "A3", "A1", "A4"});
    CheckConflicts(PMerged.get(), {});

    StartSubTest("Remove middle attributes.");
    Setup({"A1", "A2", "A3", "A4"});
    Del(PMine.get(), "A2");
    Del(PThrs.get(), "A3");
    CheckMineTheirs({"A1", "A3", "A4"}, {"A1", "A2", "A4"});
    Merge();
    CheckMergedOverT2({"A1", "A4"}, {"A1", "A4", "A2", "A3"});
    CheckConflicts(PMerged.get(), {});

    // Theirs' new use keeps A2 alive against mine's deletion until the conflict is resolved.
    StartSubTest("Reference to removed attribute.");
    Setup({"A1", "A2"});
    Del(PMine.get(), "A2");
    New(PThrs.get(), "A2", "A2", "RA2");
    CheckMineTheirs({"A1"}, {"A1", "A2", "RA2"});
    Merge();
    CheckMergedAttributeLists({"A1", "A2", "RA2"});
    // A2 must come through as a working attribute with its original expression, not merely as a
    // name in the list.
    CheckEqualText(GetExpression(PMerged.get(), Q("A2")), "'A2'", "");
    CheckConflicts(PMerged.get(), {typeid(TAttributeMergeConflict)});
    CheckResolveAll(0, [this] {
      CheckMergedAttributeLists({"A1", "A2", "RA2"});
      // Choosing mine confirms the deletion, but RA2 still refers to A2. It therefore stays in the
      // list as a ghost, which is why the expected names equal those for theirs and need this
      // extra check.
      CheckGhost(PMerged.get(), Q("A2"));
    });
    CheckResolveAll(1, [this] { CheckMergedAttributeLists({"A1", "A2", "RA2"}); });
  }
};

}  // namespace

void RunTests(TTestRunner& runner) {
  TestHelper<MyTester> helper(runner);
  // A single entry is enough, because the method itself loops over the structures.
  helper({&MyTester::TestMergeAttributeListAddDelete});
}

}  // namespace DudizezAzevoz::UTestMergeAddDeleteAttributes

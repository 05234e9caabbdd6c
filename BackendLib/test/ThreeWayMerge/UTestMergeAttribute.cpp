// Merges of one attribute's settings changed on both sides, of the designer's attribute merge applied
// to different attributes in mine and theirs, and of the same visibility change on both sides.
#include "application/document/UApplication.h"
#include "attributes/UAttribute.h"
#include "attributes/UAttributeExpression.h"
#include "attributes/UAttributeMergeConflict.h"
#include "lu/assert_cast.h"
#include "merge/UMergeConflict.h"
#include "Palette/UPalette.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "test/UTest.h"
#include "test/UTestMergeApplicationBase.h"

#include <functional>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

namespace DudizezAzevoz::UTestMergeAttribute {

// Checks how two sets of changes to a single attribute, or to attributes that others depend on,
// come together in a merge. The larger tests are tables of cases run by one loop: set up, edit
// mine and theirs, merge, compare conflicts and values, then resolve with 0 for mine and 1 for
// theirs. Edits made to the base after setup have to be copied to both sides before these are
// changed. The A1, T1 and J1 members give the checks access to the same item in base, mine, theirs
// and the merged result.
void RunTests(TTestRunner& runner);

namespace {

using TStep = std::function<void()>;

const std::type_index BasicConflict = typeid(TBasicXMLMergeConflict);
// In the merge cases this stands for an attribute that one side merged away while the other side's
// texts still use it. In A+B->A against A+B->B that holds for both B and A, which gives two.
const std::type_index ItemConflict = typeid(TAttributeMergeConflict);

// One designer's attribute merge: the listed attributes of T1 become the chosen one.
struct TAttributeMergeEdit {
  std::vector<std::string> Items;
  // One of Items, and the attribute that survives; the others leave the table and expressions that
  // used them are rewritten to it.
  std::string Choice;
};

// The constants are named after the merged attributes and, behind the underscore, the one that is
// kept.
const TAttributeMergeEdit AB_A = {{"T1:A", "T1:B"}, "T1:A"};
const TAttributeMergeEdit AD_A = {{"T1:A", "T1:D"}, "T1:A"};
const TAttributeMergeEdit AB_B = {{"T1:A", "T1:B"}, "T1:B"};
const TAttributeMergeEdit AD_D = {{"T1:A", "T1:D"}, "T1:D"};
const TAttributeMergeEdit ABD_A = {{"T1:A", "T1:B", "T1:D"}, "T1:A"};

// The letters behind Dep spell out the sum the attribute starts with, so DepABD is A + B + D.
// Expected texts are listed in this same order.
const std::vector<std::string> Dep5 = {"DepAA", "DepBB", "DepDD", "DepAB", "DepABD"};
// Must run parallel to the first four of Dep5, because CheckDependants uses one index for both.
// DepABD has no counterpart in J1.
const std::vector<std::string> JDep4 = {"JDepAA", "JDepBB", "JDepDD", "JDepAB"};

// Takes first by value and extends that copy, so the caller's list can be reused for the next
// check.
std::vector<std::string> Joined(std::vector<std::string> first, const std::vector<std::string>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// The kept attributes followed by the five dependants.
std::vector<std::string> WithDep5(const std::vector<std::string>& kept) { return Joined(kept, Dep5); }

// T1's list after a resolution (empty: not checked), whether J1 is checked too, and the five texts
// of T1's dependants; J1's four dependants read as their T1 namesakes.
struct TResolvedMerge {
  std::vector<std::string> T1;
  // Has an effect only when the list above is filled, as J1's expected list is built from it.
  bool WithJ1 = false;
  // Asks that a D brought back by resolving is theirs' own D, recognised by UID, and not a fresh
  // attribute of the same name.
  bool SameUIDOfD = false;
  // Needs five entries in the order of Dep5; they are read by index without a check on the size.
  std::vector<std::string> Expressions;
};

// The attribute lists describe T1 alone. For J1 the test appends JDep4 to them, so those four
// names must not be listed here.
struct TAttributeMergeCase {
  std::string Name;
  TAttributeMergeEdit Mine;
  TAttributeMergeEdit Thrs;
  std::vector<std::string> MineT1;
  std::vector<std::string> ThrsT1;
  std::vector<std::string> MergedT1;
  // Empty: no expression check before resolving.
  std::vector<std::string> Expressions;
  // Chooses whether the dependants' texts are compared before or after the conflict list; the
  // expected values do not depend on it.
  bool ExpressionsBeforeConflicts = false;
  bool TableList = false;
  std::vector<std::type_index> Conflicts;
  // Without a value the resolving step is skipped, as in the case where both sides made the same
  // merge and nothing conflicts.
  std::optional<TResolvedMerge> ResolvedMine;
  std::optional<TResolvedMerge> ResolvedThrs;
};

// One sub-test of the settings: direct edits of mine's and theirs' A1, the expected conflicts and the
// checks of the merged A1 before and after resolving.
struct TSettingsCase {
  std::string Name;
  // Kept as a function because it works on A1 of mine and theirs, which belong to the setup made
  // just before it runs.
  TStep Edits;
  std::vector<std::type_index> Conflicts;
  TStep Merged;
  // An empty step is skipped, so cases without conflicts leave both resolving steps out.
  TStep ResolvedMine = {};
  TStep ResolvedThrs = {};
};

class MyTester : public MergeTester {
 public:
  void TestMergeAttributeVisibility();
  void TestAttributeMerges();
  void TestMergeAttributeSettings();

 private:
  void SetupAttributeMerges();
  void ApplyMerge(TApplication* application, const TAttributeMergeEdit& edit);
  void CheckListPair(TTable* t1, TTable* j1, const std::vector<std::string>& expected);
  void CheckDependants(const std::vector<std::string>& expected);
  void CheckResolvedMerge(const TResolvedMerge& expected);

  void PaletteEdit(TTableItem* item, double coldWarm);
  void DisplaySettingsEdit(TTableItem* item, int32_t maxDecimals);
  // The exact comparison of doubles is intended: a merge carries the value over and does not
  // calculate with it.
  void CheckColdWarm(double expected) {
    Check(lu::assert_cast<TAttribute>(A1.Merged)->Palette()->ColdWarm == expected, "");
  }
  void CheckMaxDecimals(int32_t expected) { Check(A1.Merged->DisplaySettings().MaxDecimals == expected, ""); }
  void CheckMergedExpression(const std::string& expected) {
    CheckEqualText(GetExpression(PMerged.get(), "T1:A1"), expected, "");
  }
  void CheckMergedDisplayName(const std::string& expected) { CheckEqualText(A1.Merged->DisplayName(), expected, ""); }
  void CheckMergedName(const std::string& expected) { CheckEqualText(A1.Merged->Name(), expected, ""); }
};

void MyTester::TestMergeAttributeVisibility() {
  NewApplication(nullptr);
  StartTest("Change visibility from private to public in both mine and theirs");
  BaseVariant = ttT1J1;
  StartSubTest("Make private attribute public in both");
  SetupBaseMineTheirs({"A1"}, {"D1"});
  A1.Base->SetAvailability(aaPrivate);
  // Setup has already made the copies, so they are taken again to give both sides the private A1
  // that they then publish.
  CopyBaseToMineTheirs();
  A1.Mine->SetAvailability(aaPublic);
  A1.Thrs->SetAvailability(aaPublic);
  // Once A1 is public, J1 must show it in each version. Both sides thus bring their own J1:A1 into
  // the merge, and this must not conflict.
  Check(FindAttr(PMine.get(), "J1:A1") != nullptr, "unexpected nullptr");
  Check(FindAttr(PThrs.get(), "J1:A1") != nullptr, "unexpected nullptr");
  Merge();
  CheckConflicts(PMerged.get(), {});
  // Having no conflicts is not enough; the merged application must also survive being saved and
  // loaded.
  PMerged->VerifySaveAndReload();
}

void MyTester::SetupAttributeMerges() {
  BaseVariant = ttT1J1;
  SetupBaseMineTheirs({"A", "B", "D", "DepAA", "DepBB", "DepDD", "DepAB", "DepABD", "JDepAA", "JDepBB", "JDepDD",
                       "JDepAB"},
                      {"D1"});
  // The lookups and table changes inside take no application argument, so they have to run with
  // the base as the current application.
  RunWithApplication(PBase.get(), [this](TApplication* base) {
    const std::vector<std::pair<std::string, std::string>> expressions = {
        {"T1:DepAA", "A + A"},  {"T1:DepBB", "B + B"},  {"T1:DepDD", "D + D"},
        {"T1:DepAB", "A + B"},  {"T1:DepABD", "A + B + D"}, {"T1:JDepAA", "A + A"},
        {"T1:JDepBB", "B + B"}, {"T1:JDepDD", "D + D"}, {"T1:JDepAB", "A + B"}};
    for (const auto& [name, expression] : expressions) SetExpression(base, name, expression);
    // Moved to J1 only after the expressions are set, since the list above addresses these four
    // through T1.
    for (const std::string& name : JDep4)
      ChangeAttributeTable(FindAttr("T1:" + name), base->MultiDataSet().GetTableByName("J1"));
  });
  // The expressions and moves were made in the base alone; without this copy the sides would lack
  // them and the merge would see changes nobody made.
  CopyBaseToMineTheirs();
}

void MyTester::ApplyMerge(TApplication* application, const TAttributeMergeEdit& edit) {
  // The choice is passed twice, so the merged attribute keeps the chosen attribute's own name.
  RunWithApplication(application,
                     [this, &edit](TApplication*) { MergeAttributes(edit.Items, edit.Choice, edit.Choice); });
}

// J1 shows T1's attributes first and its own four behind them, so one list serves both tables.
void MyTester::CheckListPair(TTable* t1, TTable* j1, const std::vector<std::string>& expected) {
  CheckAttributeList(t1, expected);
  CheckAttributeList(j1, Joined(expected, JDep4));
}

// JDepAA to JDepAB must read like their T1 namesakes: expected[3], for example, is compared with
// both DepAB and JDepAB. The fifth text applies to T1 alone.
void MyTester::CheckDependants(const std::vector<std::string>& expected) {
  for (size_t k = 0; k < Dep5.size(); ++k) CheckEqualText(GetExpression(PMerged.get(), "T1:" + Dep5[k]), expected[k], "");
  for (size_t k = 0; k < JDep4.size(); ++k)
    CheckEqualText(GetExpression(PMerged.get(), "J1:" + JDep4[k]), expected[k], "");
}

void MyTester::CheckResolvedMerge(const TResolvedMerge& expected) {
  if (!expected.T1.empty()) {
    CheckAttributeList(T1.Merged, expected.T1);
    if (expected.WithJ1) CheckAttributeList(J1.Merged, Joined(expected.T1, JDep4));
  }
  // Used for A+B+D->A against A+B->A. Mine has no D left, but theirs' DepABD reads A + A + D, so
  // choosing theirs has to bring D back, and it lands at the end of the list.
  if (expected.SameUIDOfD)
    Check(FindAttr(PMerged.get(), "T1:D")->UID() == FindAttr(PThrs.get(), "T1:D")->UID(),
          "UIDs of D should stat the same");
  CheckDependants(expected.Expressions);
}

void MyTester::TestAttributeMerges() {
  NewApplication(nullptr);
  StartTest("Conflicts in merging attributes");
  // The texts after A+B->A: B + B turns into A + A, A + B + D into A + A + D, and D + D stays.
  const std::vector<std::string> aaxd = {"A + A", "A + A", "D + D", "A + A", "A + A + D"};
  // Conflicts are counted over the dependants that both sides rewrote differently. For A+B->B
  // against A+D->D, DepAA becomes B + B and D + D, DepAB becomes B + B and D + B, and DepABD
  // becomes B + B + D and D + B + D. With JDepAA and JDepAB that makes five. DepBB and DepDD keep
  // their texts on both sides and add none.
  const std::vector<TAttributeMergeCase> cases = {
      {"A+B->A  vs  A+B->A", AB_A, AB_A, WithDep5({"A", "D"}), WithDep5({"A", "D"}), WithDep5({"A", "D"}), aaxd,
       false, false, {}, std::nullopt, std::nullopt},
      {"A+B+D->A  vs  A+B->A",
       ABD_A,
       AB_A,
       WithDep5({"A"}),
       WithDep5({"A", "D"}),
       WithDep5({"A"}),
       {},
       false,
       false,
       {BasicConflict},
       TResolvedMerge{{}, false, false, {"A + A", "A + A", "A + A", "A + A", "A + A + A"}},
       TResolvedMerge{Joined(WithDep5({"A"}), {"D"}), false, true, {"A + A", "A + A", "A + A", "A + A", "A + A + D"}}},
      {"A+B->A  vs  A+D->A",
       AB_A,
       AD_A,
       WithDep5({"A", "D"}),
       WithDep5({"A", "B"}),
       WithDep5({"A", "D"}),
       {"A + A", "A + A", "A + A", "A + A", "A + A + D"},
       true,
       false,
       {ItemConflict, BasicConflict},
       TResolvedMerge{{}, false, false, {"A + A", "A + A", "A + A", "A + A", "A + A + D"}},
       TResolvedMerge{Joined(WithDep5({"A"}), {"B"}), true, false, {"A + A", "A + A", "A + A", "A + A", "A + B + A"}}},
      {"A+B->A  vs  A+B->B",
       AB_A,
       AB_B,
       WithDep5({"A", "D"}),
       WithDep5({"B", "D"}),
       WithDep5({"A", "B", "D"}),
       {"B + B", "A + A", "D + D", "A + A", "A + A + D"},
       false,
       true,
       {BasicConflict, BasicConflict, BasicConflict, ItemConflict, ItemConflict},
       TResolvedMerge{WithDep5({"A", "B", "D"}), true, false, {"B + B", "A + A", "D + D", "A + A", "A + A + D"}},
       TResolvedMerge{WithDep5({"A", "B", "D"}), true, false, {"B + B", "A + A", "D + D", "B + B", "B + B + D"}}},
      {"A+B->B  vs  A+D->D",
       AB_B,
       AD_D,
       WithDep5({"B", "D"}),
       WithDep5({"B", "D"}),
       WithDep5({"B", "D"}),
       {"B + B", "B + B", "D + D", "B + B", "B + B + D"},
       true,
       true,
       {BasicConflict, BasicConflict, BasicConflict, BasicConflict, BasicConflict},
       TResolvedMerge{WithDep5({"B", "D"}), true, false, {"B + B", "B + B", "D + D", "B + B", "B + B + D"}},
       TResolvedMerge{WithDep5({"B", "D"}), true, false, {"D + D", "B + B", "D + D", "D + B", "D + B + D"}}},
      {"A+B->B  vs  A+D->A",
       AB_B,
       AD_A,
       WithDep5({"B", "D"}),
       WithDep5({"A", "B"}),
       WithDep5({"A", "B", "D"}),
       {"B + B", "B + B", "A + A", "B + B", "B + B + D"},
       true,
       false,
       {BasicConflict, ItemConflict, ItemConflict},
       TResolvedMerge{{}, false, false, {"B + B", "B + B", "A + A", "B + B", "B + B + D"}},
       TResolvedMerge{{}, false, false, {"B + B", "B + B", "A + A", "B + B", "A + B + A"}}},
  };
  for (const TAttributeMergeCase& test : cases) {
    StartSubTest(test.Name);
    SetupAttributeMerges();
    ApplyMerge(PMine.get(), test.Mine);
    ApplyMerge(PThrs.get(), test.Thrs);
    LookupItems();
    Merge();
    const std::vector<std::string> base = WithDep5({"A", "B", "D"});
    // Checked after the merge, so these comparisons also prove that merging left the three inputs
    // alone.
    CheckAttributeList(T1.Base, base);
    CheckAttributeList(T1.Mine, test.MineT1);
    CheckAttributeList(T1.Thrs, test.ThrsT1);
    CheckAttributeList(J1.Base, Joined(base, JDep4));
    CheckAttributeList(J1.Mine, Joined(test.MineT1, JDep4));
    CheckAttributeList(J1.Thrs, Joined(test.ThrsT1, JDep4));
    CheckListPair(T1.Merged, J1.Merged, test.MergedT1);
    const bool expressions = !test.Expressions.empty();
    if (expressions && test.ExpressionsBeforeConflicts) CheckDependants(test.Expressions);
    CheckConflicts(PMerged.get(), test.Conflicts);
    if (expressions && !test.ExpressionsBeforeConflicts) CheckDependants(test.Expressions);
    if (test.TableList) CheckTableList(PMerged.get(), {"T1", "J1", "Globals"}, false);
    // Both resolutions start from this one merge, first mine and then theirs, with no second Merge
    // in between.
    if (test.ResolvedMine) CheckResolveAll(0, [this, &test] { CheckResolvedMerge(*test.ResolvedMine); });
    if (test.ResolvedThrs) CheckResolveAll(1, [this, &test] { CheckResolvedMerge(*test.ResolvedThrs); });
  }
}

void MyTester::PaletteEdit(TTableItem* item, double coldWarm) {
  // Starts from the base's palette, so two edited sides agree on everything but ColdWarm and the
  // merge has exactly one value to dispute.
  TPaletteSettings palette = *lu::assert_cast<TAttribute>(A1.Base)->Palette();
  palette.SetByUser = true;
  palette.Type = ptSeq;
  palette.ColdWarm = coldWarm;
  lu::assert_cast<TAttributeExpression>(item)->SetPalette(palette);
}

void MyTester::DisplaySettingsEdit(TTableItem* item, int32_t maxDecimals) {
  // Copying the base's settings keeps MaxDecimals the only difference, which is why the
  // conflicting case expects a single conflict.
  TDisplaySettings settings = A1.Base->DisplaySettings();
  settings.MaxDecimals = maxDecimals;
  item->SetDisplaySettings(settings);
}

void MyTester::TestMergeAttributeSettings() {
  NewApplication(nullptr);
  StartTest("Merges of attribute settings.");
  BaseVariant = ttT1;
  // The flag is cleared because this display name departs from the name A1; the rename case sets
  // it to true and gives name and display name the same text.
  const auto displayMine = [this] {
    A1.Mine->FLinkedName = false;
    A1.Mine->SetDisplayName("displayMine");
  };
  const std::vector<TSettingsCase> cases = {
      {"Conflicting change in display names",
       [this, displayMine] {
         displayMine();
         A1.Thrs->FLinkedName = false;
         A1.Thrs->SetDisplayName("displayTheirs");
       },
       {typeid(TMultiBasicXMLMergeConflict)},
       [this] {
         CheckMergedName("A1");
         CheckMergedDisplayName("displayMine");
       },
       [this] { CheckMergedDisplayName("displayMine"); },
       [this] { CheckMergedDisplayName("displayTheirs"); }},
      {"Conflicting change in name and display name",
       [this, displayMine] {
         displayMine();
         A1.Thrs->FLinkedName = true;
         A1.Thrs->SetName("A2");
         A1.Thrs->SetDisplayName("A2");
       },
       {typeid(TMultiBasicXMLMergeConflict)},
       [this] {
         // Theirs' rename is held back together with its display name: both belong to the one
         // conflict, so the merged attribute is still called A1.
         CheckMergedName("A1");
         CheckMergedDisplayName("displayMine");
       },
       [this] {
         CheckMergedName("A1");
         CheckMergedDisplayName("displayMine");
       },
       [this] {
         // With theirs chosen the attribute goes by its changed name, so it is read through A2 and
         // not through A1.
         Check(A2.Merged != nullptr, "unexpected nullptr");
         CheckEqualText(A2.Merged->Name(), "A2", "");
         CheckEqualText(A2.Merged->DisplayName(), "A2", "");
       }},
      {"Non-conflicting change in display name and expressionstring",
       [this, displayMine] {
         displayMine();
         SetExpression(PThrs.get(), "T1:A1", "'theirs'");
       },
       {},
       [this] {
         // The two sides touched different parts of A1, so mine's display name and theirs'
         // expression both arrive.
         CheckMergedName("A1");
         CheckMergedDisplayName("displayMine");
         CheckMergedExpression("'theirs'");
       },
       {},
       {}},
      {"Conflicting change in expressionstring",
       [this] {
         SetExpression(PMine.get(), "T1:A1", "'mine'");
         SetExpression(PThrs.get(), "T1:A1", "'theirs'");
       },
       {BasicConflict},
       [this] { CheckMergedExpression("'mine'"); },
       [this] { CheckMergedExpression("'mine'"); },
       [this] { CheckMergedExpression("'theirs'"); }},
      {"Non-conflicting change in initialization state",
       [this] {
         A1.Mine->DeInitialize("A very important test");
         // Makes sure that theirs is initialized while mine is not, whatever state setup left
         // behind. The difference must not be reported as a conflict.
         if (!A1.Thrs->Initialized()) A1.Thrs->Initialize();
       },
       {},
       {},
       {},
       {}},
      {"Non-conflicting changes in expressions",
       [this, displayMine] {
         SetExpression(PMine.get(), "T1:A1", "'mine'");
         displayMine();
         A1.Mine->SetAvailability(aaPrivate);
         // The one edit by theirs among several by mine; it must still be there next to mine's
         // expression, display name, availability, palette and decimals.
         A1.Thrs->FCustomErrorValue = "theirs";
         PaletteEdit(A1.Mine, 0.2);
         DisplaySettingsEdit(A1.Mine, 123);
       },
       {},
       [this] {
         CheckMergedExpression("'mine'");
         CheckEqualText(A1.Merged->FCustomErrorValue, "theirs", "");
         CheckMergedDisplayName("displayMine");
         Check(A1.Merged->Availability() == aaPrivate, "");
         CheckColdWarm(0.2);
         CheckMaxDecimals(123);
       },
       {},
       {}},
      {"Conflicting palettesettings in expressions",
       [this] {
         PaletteEdit(A1.Mine, 0.2);
         PaletteEdit(A1.Thrs, 0.3);
       },
       {BasicConflict},
       [this] { CheckColdWarm(0.2); },
       [this] { CheckColdWarm(0.2); },
       [this] { CheckColdWarm(0.3); }},
      {"Conflicting displaysettings in expressions",
       [this] {
         DisplaySettingsEdit(A1.Mine, 123);
         DisplaySettingsEdit(A1.Thrs, 456);
       },
       {BasicConflict},
       [this] { CheckMaxDecimals(123); },
       [this] { CheckMaxDecimals(123); },
       [this] { CheckMaxDecimals(456); }},
  };
  for (const TSettingsCase& test : cases) {
    StartSubTest(test.Name);
    SetupBaseMineTheirs({"A1"}, {"D1"});
    // Has to come between setup and Merge: setup supplies the A1 items that are edited, and later
    // edits would not reach PMerged.
    test.Edits();
    Merge();
    CheckConflicts(PMerged.get(), test.Conflicts);
    // The unresolved state is checked before either resolution, as resolving changes the merged
    // values.
    if (test.Merged) test.Merged();
    if (test.ResolvedMine) CheckResolveAll(0, test.ResolvedMine);
    if (test.ResolvedThrs) CheckResolveAll(1, test.ResolvedThrs);
  }
}

}  // namespace

void RunTests(TTestRunner& runner) {
  TestHelper<MyTester> helper(runner);
  helper({&MyTester::TestMergeAttributeVisibility, &MyTester::TestAttributeMerges,
          &MyTester::TestMergeAttributeSettings});
}

}  // namespace DudizezAzevoz::UTestMergeAttribute

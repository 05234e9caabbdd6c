// Merges of a map attribute: the map created and removed, its categories and their values added,
// renamed, moved and removed, a category's colour and icon, range bounds, the rest category and the
// map's input attribute, each edited on one side, on both alike and on both differently.
#include "application/document/UApplication.h"
#include "attributes/UAttributeMap.h"
#include "attributes/UAttributeMergeConflict.h"
#include "attributes/clustering/UClusterEngine.h"
#include "attributes/clustering/UClusterMerge.h"
#include "lu/assert_cast.h"
#include "merge/UMergeConflict.h"
#include "test/UTest.h"
#include "test/UTestMergeApplicationBase.h"

#include <functional>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

namespace DudizezAzevoz::UTestMergeMapAttributes {

// Checks three-way merges of the map attribute A1_map on table T1. Most sub-tests are rows of
// TCategoryCase, which RunCategoryCase plays through: build the base map, copy it, edit mine and
// theirs, compare each version's flattened categories, merge, then compare the result, the
// conflicts and the resolutions. Cases that concern the attribute itself, the rest category or the
// map's input have methods of their own. TestMergeMapAttributes fixes the order in which all of
// them run, and the comments on the case lists count sub-tests by that order.
void RunTests(TTestRunner& runner);

namespace {

using TValues = std::vector<std::string>;
using TKinds = std::vector<std::type_index>;

// Table and attribute name joined by a colon. It must match the attribute that NewMap creates,
// "A1_map" on T1.
const std::string MapName = "T1:A1_map";

// Declared ahead so that the edit type can name it. Edits are plain function pointers, so a lambda
// used as one can't capture anything and reaches the tester through its argument.
class MyTester;
using TEdit = void (*)(MyTester&);

// What a case compares besides the flattened values: a grey level, an icon size or nothing. Zero
// leaves a side out (its map lost "Cat1").
enum class TProperty { None, Color, Icon };

// The order matters, as the rows fill it by position: {1, 2, 3, 2, 2, 3} means base 1, mine 2,
// theirs 3, merged 2, then 2 resolved as mine and 3 as theirs. Levels left out are zero and are
// not checked.
struct TPropertyLevels {
  int32_t Base = 0;
  int32_t Mine = 0;
  int32_t Thrs = 0;
  int32_t Merged = 0;
  int32_t ResolvedMine = 0;
  int32_t ResolvedThrs = 0;
};

// One sub-test on the map's categories: the base set-up, the two edits (null: none), the flattened
// values of each version, and the conflicts (none given: not looked at).
struct TCategoryCase {
  const char* Name;
  TEdit Base;
  TEdit Mine;
  TEdit Thrs;
  // A category is written as "+" and its name, followed by its values, so {"+Cat1", "s1", "+Cat2"}
  // is Cat1 holding s1 and an empty Cat2. A range is followed by its bounds as "min:1" and
  // "max:2".
  TValues BaseValues;
  TValues MineValues;
  TValues ThrsValues;
  TValues MergedValues;
  // An absent value skips the conflict check and also the two resolutions below; an empty list
  // demands that there is no conflict.
  std::optional<TKinds> Conflicts;
  // The flattened values expected after resolving everything as mine. The resolution is not run
  // when this is absent.
  std::optional<TValues> ResolvedMine = std::nullopt;
  std::optional<TValues> ResolvedThrs = std::nullopt;
  TProperty Property = TProperty::None;
  TPropertyLevels Levels = {};
};

class MyTester : public MergeTester {
 public:
  // --- Base set-ups ---
  static void NewMap(MyTester& t) { t.NewAttribute("T1:A1", "A1_map", "map"); }
  // Clears the new map's categories, so the flattened lists contain just what the test itself
  // adds.
  static void EmptyMap(MyTester& t) {
    NewMap(t);
    t.ClearMapClusters(MapName);
  }
  static void OneCategoryMap(MyTester& t) {
    EmptyMap(t);
    t.AddMapCluster(MapName, "Cat1");
    t.AddClusterStrings(MapName, "Cat1", "s1");
  }
  // Starts at level 1, so that a later 2 or 3 is a change and the check at level 1 is not skipped
  // as a zero would be.
  static void ColouredMap(MyTester& t) {
    OneCategoryMap(t);
    t.SetClusterColor(MapName, "Cat1", 1);
  }
  static void IconMap(MyTester& t) {
    OneCategoryMap(t);
    t.SetClusterIcon(MapName, "Cat1", 1);
  }
  // The categories hold no values, so the flattened lists of the drag cases show nothing but the
  // order.
  static void ThreeCategoryMap(MyTester& t) {
    EmptyMap(t);
    for (const char* name : {"Cat1", "Cat2", "Cat3"}) t.AddMapCluster(MapName, name);
  }
  // The base range runs from 1 to 2. The range cases rely on these numbers to decide which bound a
  // side has changed.
  static void RangeMap(MyTester& t) {
    EmptyMap(t);
    t.AddRangeCluster(MapName, "Range1");
    t.SetRangeBounds(MapName, "Range1", 1, 2);
  }

  // --- Edits of mine or theirs ---
  static void AddCategory(MyTester& t, const std::string& name, const std::string& value) {
    // The category comes first, because the strings are added to a category found by its name.
    t.AddMapCluster(MapName, name);
    t.AddClusterStrings(MapName, name, value);
  }
  // Works on "Cat1" by name, so an edit that also renames or removes that category has to call
  // this first.
  static void AddValue(MyTester& t, const std::string& value) { t.AddClusterStrings(MapName, "Cat1", value); }
  static void AddRange(MyTester& t, const std::string& name, int64_t minimum, int64_t maximum) {
    t.AddRangeCluster(MapName, name);
    t.SetRangeBounds(MapName, name, minimum, maximum);
  }

  // Prepares the three versions, runs the set-up on base alone and then copies base over mine and
  // theirs. Edits made to a side before this call would be lost. The set-up must not be null,
  // unlike the edits passed to Edit.
  void SetupWithBase(const std::vector<std::string>& attributes, TEdit base) {
    SetupBaseMineTheirs(attributes, {"D1"});
    RunWithApplication(PBase.get(), [this, base](TApplication*) { base(*this); });
    CopyBaseToMineTheirs();
  }

  // A null edit leaves the version as copied from base. The application is made current first, as
  // the edits name the map but no application.
  void Edit(TApplication* application, TEdit edit) {
    if (edit) RunWithApplication(application, [this, edit](TApplication*) { edit(*this); });
  }

  // Zero means there is no category to look at, so it returns before the lookup of "Cat1". With
  // TProperty::None neither branch applies.
  void CheckLevel(TApplication* application, TProperty property, int32_t level) {
    if (level == 0) return;
    if (property == TProperty::Color) CheckClusterColor(application, MapName, "Cat1", level);
    if (property == TProperty::Icon) CheckClusterIcon(application, MapName, "Cat1", level);
  }

  void RunCategoryCase(const TCategoryCase& c) {
    StartSubTest(c.Name);
    SetupWithBase({"A1"}, c.Base);
    Edit(PMine.get(), c.Mine);
    Edit(PThrs.get(), c.Thrs);
    // The versions are compared before the merge, so a faulty edit shows up here and is not
    // mistaken for a merge error.
    CheckMapValues(PBase.get(), MapName, c.BaseValues);
    CheckMapValues(PMine.get(), MapName, c.MineValues);
    CheckMapValues(PThrs.get(), MapName, c.ThrsValues);
    CheckLevel(PBase.get(), c.Property, c.Levels.Base);
    CheckLevel(PMine.get(), c.Property, c.Levels.Mine);
    CheckLevel(PThrs.get(), c.Property, c.Levels.Thrs);
    Merge();
    CheckMapValues(PMerged.get(), MapName, c.MergedValues);
    CheckLevel(PMerged.get(), c.Property, c.Levels.Merged);
    // Rows without an expected conflict list end here, after their merged values and level were
    // checked.
    if (!c.Conflicts) return;
    CheckConflicts(PMerged.get(), *c.Conflicts);
    if (c.ResolvedMine) {
      // Values and level are checked together, because resolving a colour or icon conflict must
      // not lose the strings that both sides added.
      CheckResolveAll(0, [this, &c] {
        CheckMapValues(PMerged.get(), MapName, *c.ResolvedMine);
        CheckLevel(PMerged.get(), c.Property, c.Levels.ResolvedMine);
      });
    }
    if (c.ResolvedThrs) {
      CheckResolveAll(1, [this, &c] {
        CheckMapValues(PMerged.get(), MapName, *c.ResolvedThrs);
        CheckLevel(PMerged.get(), c.Property, c.Levels.ResolvedThrs);
      });
    }
  }

  // Covers the three inputs only; the merged list is checked separately after Merge.
  void CheckT1Lists(const TValues& base, const TValues& mine, const TValues& thrs) {
    CheckAttributeList(T1.Base, base);
    CheckAttributeList(T1.Mine, mine);
    CheckAttributeList(T1.Thrs, thrs);
  }

  void TestMapItself() {
    StartSubTest("Create map in mine");
    SetupBaseMineTheirs({"A1"}, {"D1"});
    // Base has just A1, so the map exists on one side and must be taken over without a conflict.
    Edit(PMine.get(), NewMap);
    CheckT1Lists({"A1"}, {"A1", "A1_map"}, {"A1"});
    Merge();
    CheckAttributeList(T1.Merged, {"A1", "A1_map"});
    CheckConflicts(PMerged.get(), {});

    StartSubTest("Create map in theirs");
    SetupBaseMineTheirs({"A1"}, {"D1"});
    Edit(PThrs.get(), NewMap);
    CheckT1Lists({"A1"}, {"A1"}, {"A1", "A1_map"});
    Merge();
    CheckAttributeList(T1.Merged, {"A1", "A1_map"});
    CheckConflicts(PMerged.get(), {});

    StartSubTest("Remove map in theirs");
    // The map is part of base here, so its absence in theirs counts as a deletion. Mine left it
    // unchanged, and therefore the deletion wins without a conflict.
    SetupWithBase({"A1"}, NewMap);
    DeleteAttribute(PThrs.get(), MapName);
    CheckT1Lists({"A1", "A1_map"}, {"A1", "A1_map"}, {"A1"});
    Merge();
    CheckAttributeList(T1.Merged, {"A1"});
    CheckConflicts(PMerged.get(), {});

    StartSubTest("Remove map in both");
    SetupWithBase({"A1"}, NewMap);
    // Both sides delete the same map, which is agreement and not a conflict.
    DeleteAttribute(PMine.get(), MapName);
    DeleteAttribute(PThrs.get(), MapName);
    CheckT1Lists({"A1", "A1_map"}, {"A1"}, {"A1"});
    Merge();
    CheckAttributeList(T1.Merged, {"A1"});
    CheckConflicts(PMerged.get(), {});
  }

  // The map deleted on one side while the other adds a category: both the map and the category stay.
  void TestCategoryAgainstDeletedMap() {
    StartSubTest("Add category in theirs, delete map in mine");
    SetupWithBase({"A1"}, OneCategoryMap);
    DeleteAttribute(PMine.get(), MapName);
    // Theirs changes the very map that mine has deleted. The merge keeps theirs' version with Cat1
    // and Cat3 and reports the conflict on the attribute, not on a single category.
    Edit(PThrs.get(), [](MyTester& t) { AddCategory(t, "Cat3", "s3"); });
    CheckMapValues(PBase.get(), MapName, {"+Cat1", "s1"});
    CheckMapValues(PThrs.get(), MapName, {"+Cat1", "s1", "+Cat3", "s3"});
    // Mine's map is gone, so its state is checked through T1's attribute list and not through
    // CheckMapValues.
    CheckT1Lists({"A1", "A1_map"}, {"A1"}, {"A1", "A1_map"});
    Merge();
    CheckMapValues(PMerged.get(), MapName, {"+Cat1", "s1", "+Cat3", "s3"});
    CheckAttributeList(T1.Merged, {"A1", "A1_map"});
    CheckConflicts(PMerged.get(), {typeid(TAttributeMergeConflict)});
  }

  // The rest category appended directly to mine's engine, as the designer's "add other" does.
  void TestRestCategory() {
    StartSubTest("Add Other category");
    SetupWithBase({"A1"}, EmptyMap);
    // The engine is reached through the attribute found in mine, so this edit needs no current
    // application.
    lu::assert_cast<TAttributeMap>(FindAttr(PMine.get(), MapName))->ClusterEngine().AddRestCluster();
    CheckMapValues(PBase.get(), MapName, {});
    // The rest category has no strings or bounds, so it flattens to its name alone.
    CheckMapValues(PMine.get(), MapName, {"+Rest"});
    CheckMapValues(PThrs.get(), MapName, {});
    Merge();
    CheckMapValues(PMerged.get(), MapName, {"+Rest"});
    CheckConflicts(PMerged.get(), {});
  }

  // The expected inputs are full names such as "T1:A2", while the map is the same in all three
  // versions.
  void CheckInputs(const std::string& base, const std::string& mine, const std::string& thrs) {
    CheckMapInputAttribute(PBase.get(), MapName, base);
    CheckMapInputAttribute(PMine.get(), MapName, mine);
    CheckMapInputAttribute(PThrs.get(), MapName, thrs);
  }

  void TestInputAttribute() {
    StartSubTest("Set input attribute in mine");
    // A2 and A3 exist from the start, so each side can point the map at another input without
    // adding attributes. A new map reads from A1, the attribute it was created on.
    SetupWithBase({"A1", "A2", "A3"}, NewMap);
    Edit(PMine.get(), [](MyTester& t) { t.SetMapInputAttribute(MapName, "T1:A2"); });
    CheckInputs("T1:A1", "T1:A2", "T1:A1");
    Merge();
    CheckMapInputAttribute(PMerged.get(), MapName, "T1:A2");
    CheckConflicts(PMerged.get(), {});

    StartSubTest("Set input attribute in both (non-conflicting)");
    SetupWithBase({"A1", "A2", "A3"}, NewMap);
    Edit(PMine.get(), [](MyTester& t) { t.SetMapInputAttribute(MapName, "T1:A2"); });
    // Both sides choose A2, so the equal change is taken once and no conflict is reported.
    Edit(PThrs.get(), [](MyTester& t) { t.SetMapInputAttribute(MapName, "T1:A2"); });
    CheckInputs("T1:A1", "T1:A2", "T1:A2");
    Merge();
    CheckMapInputAttribute(PMerged.get(), MapName, "T1:A2");
    CheckConflicts(PMerged.get(), {});

    StartSubTest("Set input attribute in both (conflicting)");
    SetupWithBase({"A1", "A2", "A3"}, NewMap);
    Edit(PMine.get(), [](MyTester& t) { t.SetMapInputAttribute(MapName, "T1:A2"); });
    // From A1, mine goes to A2 and theirs to A3. Merged holds A2 until the conflict is resolved as
    // theirs, which gives A3.
    Edit(PThrs.get(), [](MyTester& t) { t.SetMapInputAttribute(MapName, "T1:A3"); });
    CheckInputs("T1:A1", "T1:A2", "T1:A3");
    Merge();
    CheckMapInputAttribute(PMerged.get(), MapName, "T1:A2");
    CheckConflicts(PMerged.get(), {typeid(TBasicXMLMergeConflict)});
    CheckResolveAll(0, [this] { CheckMapInputAttribute(PMerged.get(), MapName, "T1:A2"); });
    // Like every other conflict of two different changes, resolving to theirs takes theirs' value.
    CheckResolveAll(1, [this] { CheckMapInputAttribute(PMerged.get(), MapName, "T1:A3"); });
  }

  void TestMergeMapAttributes();
};

// A present but empty list: rows that use it demand that the merge reports nothing, which is
// stricter than std::nullopt.
const TKinds NoConflicts = {};

// Sub-tests 5 to 16: strings categories and their values.
std::vector<TCategoryCase> CategoryCases() {
  // Additions from one side go behind the shared Cat1. When both sides add, mine's Cat2 comes
  // before theirs' Cat3.
  return {
      {"Add category in mine",
       MyTester::OneCategoryMap,
       [](MyTester& t) { MyTester::AddCategory(t, "Cat2", "s2"); },
       nullptr,
       {"+Cat1", "s1"},
       {"+Cat1", "s1", "+Cat2", "s2"},
       {"+Cat1", "s1"},
       {"+Cat1", "s1", "+Cat2", "s2"},
       NoConflicts},
      {"Add category in both",
       MyTester::OneCategoryMap,
       [](MyTester& t) { MyTester::AddCategory(t, "Cat2", "s2"); },
       [](MyTester& t) { MyTester::AddCategory(t, "Cat3", "s3"); },
       {"+Cat1", "s1"},
       {"+Cat1", "s1", "+Cat2", "s2"},
       {"+Cat1", "s1", "+Cat3", "s3"},
       {"+Cat1", "s1", "+Cat2", "s2", "+Cat3", "s3"},
       NoConflicts},
  };
}

// Kept apart from CategoryCases because TestCategoryAgainstDeletedMap runs between the two. The
// first row shows that new categories are not matched by name: mine's Cat2 with s2 and theirs'
// Cat2 with s3 both stay. Existing ones are followed through a rename, so a value added to Cat1 in
// mine lands in theirs' renamed Cat2. A category removed in theirs but changed in mine stays, with
// a conflict.
std::vector<TCategoryCase> LaterCategoryCases() {
  return {
      {"Add same category in both",
       MyTester::OneCategoryMap,
       [](MyTester& t) { MyTester::AddCategory(t, "Cat2", "s2"); },
       [](MyTester& t) { MyTester::AddCategory(t, "Cat2", "s3"); },
       {"+Cat1", "s1"},
       {"+Cat1", "s1", "+Cat2", "s2"},
       {"+Cat1", "s1", "+Cat2", "s3"},
       {"+Cat1", "s1", "+Cat2", "s2", "+Cat2", "s3"},
       NoConflicts},
      {"Rename category in theirs",
       MyTester::OneCategoryMap,
       nullptr,
       [](MyTester& t) { t.RenameMapCluster(MapName, "Cat1", "Cat2"); },
       {"+Cat1", "s1"},
       {"+Cat1", "s1"},
       {"+Cat2", "s1"},
       {"+Cat2", "s1"},
       NoConflicts},
      {"Rename category in both (non conflicting)",
       MyTester::OneCategoryMap,
       [](MyTester& t) { t.RenameMapCluster(MapName, "Cat1", "Cat2"); },
       [](MyTester& t) { t.RenameMapCluster(MapName, "Cat1", "Cat2"); },
       {"+Cat1", "s1"},
       {"+Cat2", "s1"},
       {"+Cat2", "s1"},
       {"+Cat2", "s1"},
       NoConflicts},
      {"Rename category in both (conflicting)",
       MyTester::OneCategoryMap,
       [](MyTester& t) { t.RenameMapCluster(MapName, "Cat1", "Cat2"); },
       [](MyTester& t) { t.RenameMapCluster(MapName, "Cat1", "Cat3"); },
       {"+Cat1", "s1"},
       {"+Cat2", "s1"},
       {"+Cat3", "s1"},
       {"+Cat2", "s1"},
       TKinds{typeid(TBasicXMLMergeConflict)},
       TValues{"+Cat2", "s1"},
       TValues{"+Cat3", "s1"}},
      {"Add value in mine, rename category in theirs",
       MyTester::OneCategoryMap,
       [](MyTester& t) { MyTester::AddValue(t, "s2"); },
       [](MyTester& t) { t.RenameMapCluster(MapName, "Cat1", "Cat2"); },
       {"+Cat1", "s1"},
       {"+Cat1", "s1", "s2"},
       {"+Cat2", "s1"},
       {"+Cat2", "s1", "s2"},
       NoConflicts},
      {"Remove category in theirs",
       MyTester::OneCategoryMap,
       nullptr,
       [](MyTester& t) { t.RemoveMapCluster(MapName, "Cat1"); },
       {"+Cat1", "s1"},
       {"+Cat1", "s1"},
       {},
       {},
       NoConflicts},
      {"Remove category in both",
       MyTester::OneCategoryMap,
       [](MyTester& t) { t.RemoveMapCluster(MapName, "Cat1"); },
       [](MyTester& t) { t.RemoveMapCluster(MapName, "Cat1"); },
       {"+Cat1", "s1"},
       {},
       {},
       {},
       NoConflicts},
      {"Add value in mine, remove category in theirs",
       MyTester::OneCategoryMap,
       [](MyTester& t) { MyTester::AddValue(t, "s2"); },
       [](MyTester& t) { t.RemoveMapCluster(MapName, "Cat1"); },
       {"+Cat1", "s1"},
       {"+Cat1", "s1", "s2"},
       {},
       {"+Cat1", "s1", "s2"},
       TKinds{typeid(TClusterConflict)}},
      {"Remove value in mine, add value in theirs",
       MyTester::OneCategoryMap,
       [](MyTester& t) { MyTester::AddValue(t, "s2"); },
       [](MyTester& t) { t.RemoveClusterString(MapName, "Cat1", "s1"); },
       {"+Cat1", "s1"},
       {"+Cat1", "s1", "s2"},
       {"+Cat1"},
       {"+Cat1", "s2"},
       std::nullopt},
  };
}

// Sub-tests 17 to 19: categories dragged.
std::vector<TCategoryCase> OrderCases() {
  // The order all drag cases start from. When mine moves Cat3 above Cat1 and theirs moves Cat2
  // above Cat1, merged respects both moves: Cat3, Cat2, Cat1. When theirs deletes the category
  // that mine has dragged, the deletion wins and Cat1, Cat2 remain.
  const TValues three = {"+Cat1", "+Cat2", "+Cat3"};
  return {
      {"Drag category in mine",
       MyTester::ThreeCategoryMap,
       [](MyTester& t) { t.MoveMapCluster(MapName, "Cat3", "Cat1", "above"); },
       nullptr,
       three,
       {"+Cat3", "+Cat1", "+Cat2"},
       three,
       {"+Cat3", "+Cat1", "+Cat2"},
       NoConflicts},
      {"Drag category in both",
       MyTester::ThreeCategoryMap,
       [](MyTester& t) { t.MoveMapCluster(MapName, "Cat3", "Cat1", "above"); },
       [](MyTester& t) { t.MoveMapCluster(MapName, "Cat2", "Cat1", "above"); },
       three,
       {"+Cat3", "+Cat1", "+Cat2"},
       {"+Cat2", "+Cat1", "+Cat3"},
       {"+Cat3", "+Cat2", "+Cat1"},
       NoConflicts},
      {"Drag category in mine, delete in theirs",
       MyTester::ThreeCategoryMap,
       [](MyTester& t) { t.MoveMapCluster(MapName, "Cat3", "Cat1", "above"); },
       [](MyTester& t) { t.RemoveMapCluster(MapName, "Cat3"); },
       three,
       {"+Cat3", "+Cat1", "+Cat2"},
       {"+Cat1", "+Cat2"},
       {"+Cat1", "+Cat2"},
       std::nullopt},
  };
}

// Sub-tests 20 to 23: category colours.
std::vector<TCategoryCase> ColorCases() {
  // The base content, also expected in a version that changes the colour only.
  const TValues one = {"+Cat1", "s1"};
  // The shared s1, then mine's s2, then theirs' s3. Each side adds its own string, so the rows
  // show that a colour change doesn't get in the way of merging the values.
  const TValues merged = {"+Cat1", "s1", "s2", "s3"};
  return {

      {"Set color of category in theirs",
       MyTester::ColouredMap,
       [](MyTester& t) { MyTester::AddValue(t, "s2"); },
       [](MyTester& t) {
         MyTester::AddValue(t, "s3");
         // Only theirs leaves level 1, so merged takes 2 without a conflict.
         t.SetClusterColor(MapName, "Cat1", 2);
       },
       one,
       {"+Cat1", "s1", "s2"},
       {"+Cat1", "s1", "s3"},
       merged,
       NoConflicts,
       std::nullopt,
       std::nullopt,
       TProperty::Color,
       {1, 1, 2, 2}},
      {"Set color of category in both (non-conflicting)",
       MyTester::ColouredMap,
       [](MyTester& t) {
         MyTester::AddValue(t, "s2");
         // Both sides go from 1 to 2; the equal change must not be reported.
         t.SetClusterColor(MapName, "Cat1", 2);
       },
       [](MyTester& t) {
         MyTester::AddValue(t, "s3");
         t.SetClusterColor(MapName, "Cat1", 2);
       },
       one,
       {"+Cat1", "s1", "s2"},
       {"+Cat1", "s1", "s3"},
       merged,
       NoConflicts,
       std::nullopt,
       std::nullopt,
       TProperty::Color,
       {1, 2, 2, 2}},
      {"Set color of category in both (conflicting)",
       MyTester::ColouredMap,
       [](MyTester& t) {
         MyTester::AddValue(t, "s2");
         t.SetClusterColor(MapName, "Cat1", 2);
       },
       [](MyTester& t) {
         MyTester::AddValue(t, "s3");
         // Level 3 against mine's 2, with base at 1, gives a single TColorRefConflict. Merged
         // shows 2, and resolving as theirs turns it into 3, while s1, s2 and s3 stay in either
         // case.
         t.SetClusterColor(MapName, "Cat1", 3);
       },
       one,
       {"+Cat1", "s1", "s2"},
       {"+Cat1", "s1", "s3"},
       merged,
       TKinds{typeid(TColorRefConflict)},
       merged,
       merged,
       TProperty::Color,
       {1, 2, 3, 2, 2, 3}},
      {"Set color of category in theirs, delete category in mine",
       MyTester::ColouredMap,
       [](MyTester& t) { t.RemoveMapCluster(MapName, "Cat1"); },
       [](MyTester& t) { t.SetClusterColor(MapName, "Cat1", 2); },
       one,
       {},
       one,
       one,
       TKinds{typeid(TClusterConflict)},
       std::nullopt,
       std::nullopt,
       TProperty::Color,
       {1, 0, 2, 2}},
  };
}

// Sub-tests 24 to 27: category icons.
std::vector<TCategoryCase> IconCases() {
  // Same layout as the colour cases; the levels are icon sizes here.
  const TValues one = {"+Cat1", "s1"};
  // Both added strings must survive next to the icon change, mine's s2 before theirs' s3.
  const TValues merged = {"+Cat1", "s1", "s2", "s3"};
  return {

      {"Set icon of category in theirs",
       MyTester::IconMap,
       [](MyTester& t) { MyTester::AddValue(t, "s2"); },
       [](MyTester& t) {
         MyTester::AddValue(t, "s3");
         // Mine keeps the base icon at 1, so theirs' 2 is the only change and is taken.
         t.SetClusterIcon(MapName, "Cat1", 2);
       },
       one,
       {"+Cat1", "s1", "s2"},
       {"+Cat1", "s1", "s3"},
       merged,
       NoConflicts,
       std::nullopt,
       std::nullopt,
       TProperty::Icon,
       {1, 1, 2, 2}},
      {"Set icon of category in both (non-conflicting)",
       MyTester::IconMap,
       [](MyTester& t) {
         MyTester::AddValue(t, "s2");
         // The same new size as in theirs, so merged has 2 and there is nothing to resolve.
         t.SetClusterIcon(MapName, "Cat1", 2);
       },
       [](MyTester& t) {
         MyTester::AddValue(t, "s3");
         t.SetClusterIcon(MapName, "Cat1", 2);
       },
       one,
       {"+Cat1", "s1", "s2"},
       {"+Cat1", "s1", "s3"},
       merged,
       NoConflicts,
       std::nullopt,
       std::nullopt,
       TProperty::Icon,
       {1, 2, 2, 2}},
      {"Set icon of category in both (conflicting)",
       MyTester::IconMap,
       [](MyTester& t) {
         MyTester::AddValue(t, "s2");
         t.SetClusterIcon(MapName, "Cat1", 2);
       },
       [](MyTester& t) {
         MyTester::AddValue(t, "s3");
         // Sizes 2 and 3 against base 1 conflict. Unlike a colour, the icon is reported as a
         // TBasicXMLMergeConflict, so the expected type differs from the colour row.
         t.SetClusterIcon(MapName, "Cat1", 3);
       },
       one,
       {"+Cat1", "s1", "s2"},
       {"+Cat1", "s1", "s3"},
       merged,
       TKinds{typeid(TBasicXMLMergeConflict)},
       merged,
       merged,
       TProperty::Icon,
       {1, 2, 3, 2, 2, 3}},
      {"Set icon of category in theirs, delete category in mine",
       MyTester::IconMap,
       [](MyTester& t) { t.RemoveMapCluster(MapName, "Cat1"); },
       [](MyTester& t) { t.SetClusterIcon(MapName, "Cat1", 2); },
       one,
       {},
       one,
       one,
       TKinds{typeid(TClusterConflict)},
       std::nullopt,
       std::nullopt,
       TProperty::Icon,
       {1, 0, 2, 2}},
  };
}

// Sub-tests 28 to 34: range categories.
std::vector<TCategoryCase> RangeCases() {
  // Base bounds, which are merged one by one. Mine's 3 to 2 changes only the minimum and theirs' 1
  // to 4 only the maximum, so merged becomes 3 to 4 without a conflict. With 3 to 3 against 4 to 4
  // both bounds differ on both sides, which gives two conflicts, one for each bound.
  const TValues range = {"+Range1", "min:1", "max:2"};
  // A range removed on one side and untouched on the other disappears. If the other side has
  // edited it, the edited range stays and a TClusterConflict is reported. Ranges added on both
  // sides are all kept, mine's Range2 before theirs' Range3.
  return {

      {"Delete range category in mine",
       MyTester::RangeMap,
       [](MyTester& t) { t.RemoveMapCluster(MapName, "Range1"); },
       nullptr,
       range,
       {},
       range,
       {},
       NoConflicts},
      {"Delete range category in both",
       MyTester::RangeMap,
       [](MyTester& t) { t.RemoveMapCluster(MapName, "Range1"); },
       [](MyTester& t) { t.RemoveMapCluster(MapName, "Range1"); },
       range,
       {},
       {},
       {},
       NoConflicts},
      {"Edit range category in mine",
       MyTester::RangeMap,
       [](MyTester& t) { t.SetRangeBounds(MapName, "Range1", 2, 3); },
       nullptr,
       range,
       {"+Range1", "min:2", "max:3"},
       range,
       {"+Range1", "min:2", "max:3"},
       NoConflicts},
      {"Edit range category in both (non-conflicting)",
       MyTester::RangeMap,
       [](MyTester& t) { t.SetRangeBounds(MapName, "Range1", 3, 2); },
       [](MyTester& t) { t.SetRangeBounds(MapName, "Range1", 1, 4); },
       range,
       {"+Range1", "min:3", "max:2"},
       {"+Range1", "min:1", "max:4"},
       {"+Range1", "min:3", "max:4"},
       NoConflicts},
      {"Edit range category in both (conflicting)",
       MyTester::RangeMap,
       [](MyTester& t) { t.SetRangeBounds(MapName, "Range1", 3, 3); },
       [](MyTester& t) { t.SetRangeBounds(MapName, "Range1", 4, 4); },
       range,
       {"+Range1", "min:3", "max:3"},
       {"+Range1", "min:4", "max:4"},
       {"+Range1", "min:3", "max:3"},
       TKinds{typeid(TBasicXMLMergeConflict), typeid(TBasicXMLMergeConflict)},
       TValues{"+Range1", "min:3", "max:3"},
       TValues{"+Range1", "min:4", "max:4"}},
      {"Delete range category in mine, edit in theirs",
       MyTester::RangeMap,
       [](MyTester& t) { t.RemoveMapCluster(MapName, "Range1"); },
       [](MyTester& t) { t.SetRangeBounds(MapName, "Range1", 2, 3); },
       range,
       {},
       {"+Range1", "min:2", "max:3"},
       {"+Range1", "min:2", "max:3"},
       TKinds{typeid(TClusterConflict)}},
      {"Add range category in both",
       MyTester::RangeMap,
       [](MyTester& t) { MyTester::AddRange(t, "Range2", 3, 4); },
       [](MyTester& t) { MyTester::AddRange(t, "Range3", 5, 6); },
       range,
       {"+Range1", "min:1", "max:2", "+Range2", "min:3", "max:4"},
       {"+Range1", "min:1", "max:2", "+Range3", "min:5", "max:6"},
       {"+Range1", "min:1", "max:2", "+Range2", "min:3", "max:4", "+Range3", "min:5", "max:6"},
       NoConflicts},
  };
}

// Sub-tests 17 to 34: order, colour, icon and range categories.
std::vector<TCategoryCase> PropertyCases() {
  std::vector<TCategoryCase> cases;
  // The order of this list decides the order of the sub-tests, and so the numbers given in the
  // comments on the case lists.
  for (const auto part : {OrderCases, ColorCases, IconCases, RangeCases}) {
    // The vector returned by part() lives until the loop ends, so its rows can be moved out
    // instead of copied.
    for (TCategoryCase& c : part()) cases.push_back(std::move(c));
  }
  return cases;
}

// Runs the 38 sub-tests in a fixed order: 1 to 4 for the map itself, 5 and 6 from CategoryCases, 7
// for the deleted map, 8 to 16 from LaterCategoryCases, 17 to 34 from PropertyCases, 35 for the
// rest category and 36 to 38 for the input attribute. A sub-test inserted in between shifts the
// numbers that follow.
void MyTester::TestMergeMapAttributes() {
  StartTest("Merges of map attributes.");
  Mode = ttT1;
  TestMapItself();
  for (const TCategoryCase& c : CategoryCases()) RunCategoryCase(c);
  TestCategoryAgainstDeletedMap();
  for (const TCategoryCase& c : LaterCategoryCases()) RunCategoryCase(c);
  for (const TCategoryCase& c : PropertyCases()) RunCategoryCase(c);
  TestRestCategory();
  TestInputAttribute();
}

}  // namespace

void RunTests(TTestRunner& runner) {
  TestHelper<MyTester> helper(runner);
  helper({&MyTester::TestMergeMapAttributes});
}

}  // namespace DudizezAzevoz::UTestMergeMapAttributes

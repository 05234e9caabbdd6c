// Merges of items that compute over a tree of levels: a tree attribute's levels, level sorts, visible
// controls, filter and expression; a lookup attribute's levels, level attributes, matched attributes
// and original table; a switch item's and a metric's expression.
#include "application/document/UApplication.h"
#include "attributes/UAttributeAggregate.h"
#include "attributes/UAttributeLookup.h"
#include "data/UTableEdit.h"
#include "lu/assert_cast.h"
#include "merge/UMergeConflict.h"
#include "tableitems/UTableItemMetric.h"
#include "tableitems/UTableItemSwitch.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "test/UTest.h"
#include "test/UTestMergeApplicationBase.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <typeindex>
#include <utility>
#include <vector>

namespace DudizezAzevoz::UTestMergeTreeAttrs {

// Merges tree attributes, lookup attributes, switch items and metrics, and checks the merged
// result through computed values, stored texts and reported conflicts. A case prepares base,
// copies it to mine and theirs, edits one or both, and then merges. Where a conflict is expected,
// CheckResolveAll() is run with choice 0, which must give mine's state, and choice 1, which must
// give theirs. Trees and lookups are reached through the pointers in Tr1 and Lookup1, which
// LookupItems() renews, while switch items and metrics are found again by UID in each application.
void RunTests(TTestRunner& runner);

namespace {

using TNames = std::vector<std::string>;

class MyTester : public MergeTester {
 public:
  TMergeVersions<TAttributeAggregate> Tr1;
  // The level helpers below take a TAttributeAggregate and are called with these pointers too, so
  // a change to them affects both the tree and the lookup tests.
  TMergeVersions<TAttributeLookup> Lookup1;

  void LookupItems() override {
    MergeTester::LookupItems();
    // A null table gives a null item, and dynamic_cast passes null on, so a version without the
    // table or the item ends up with a null pointer.
    const auto item = [](TTable* table, const std::string& name) {
      return table ? table->FindAttribute(afPath, name, loSearchCurrentTableOnly) : nullptr;
    };
    const auto tree = [&item](TTable* table) { return dynamic_cast<TAttributeAggregate*>(item(table, "Tr1")); };
    const auto lookup = [&item](TTable* table) { return dynamic_cast<TAttributeLookup*>(item(table, "Lookup1")); };
    // Filled by position in the order base, mine, theirs, merged.
    Tr1 = {tree(T1.Base), tree(T1.Mine), tree(T1.Thrs), tree(T1.Merged)};
    Lookup1 = {lookup(T1.Base), lookup(T1.Mine), lookup(T1.Thrs), lookup(T1.Merged)};
  }

  void Setup() { SetupBaseMineTheirs({}, {"D1"}); }

  // The expression yields the index of the records level, so its value tells how many levels there
  // are: "1" for the two-level tree and "2" after one more level is inserted. Many cases below use
  // it as a level counter.
  void SetupTreeAttribute() {
    Setup();
    AddTreeAttribute(T1.Base, "Tr1", "any(records).levelindex");
    CopyBaseToMineTheirs();
  }
  void SetupThreeLevels() {
    SetupTreeAttribute();
    InsertLevel(Tr1.Base);
    // The first copy was made before the level was inserted, so a second one is needed to give
    // mine and theirs the third level.
    CopyBaseToMineTheirs();
  }

  static TView& Layout(TAttributeAggregate* tree) { return *lu::assert_not_null(tree)->GetViewForTree(); }
  static void InsertLevel(TAttributeAggregate* tree) {
    TView& view = Layout(tree);
    // Index 1 is right below the root, so the levels after it move down by one: in a two-level
    // tree the records level goes from 1 to 2. The view takes ownership of the new level.
    view.InsertLevel(std::make_unique<TViewLevel>(&view), 1);
  }
  // The levels after the removed one move up by one, so a caller that removes several has to go
  // from the highest index to the lowest.
  static void RemoveLevel(TAttributeAggregate* tree, int32_t index) {
    TView& view = Layout(tree);
    view.RemoveLevel(view.GetLevel(index));
  }
  static TViewLevel* Level(TAttributeAggregate* tree, int32_t index) {
    TView& view = Layout(tree);
    // A negative index counts from the end: -1 in a two-level tree gives 2 - 1 = 1, the records
    // level. The index is not checked against the range here.
    return view.GetLevel(index < 0 ? view.LevelCount() + index : index);
  }
  static std::string SortText(TAttributeAggregate* tree, int32_t index) {
    return Level(tree, index)->SortExpression.Text();
  }
  static void SetSort(TAttributeAggregate* tree, int32_t index, const std::string& text) {
    Level(tree, index)->SortExpression.SetText(text);
  }
  // Returns the list inside the view's settings by reference, so AddVisibleControl() changes the
  // tree itself.
  static std::vector<TControlRef>& VisibleControls(TAttributeAggregate* tree) {
    return Layout(tree).Settings.ActiveFiltersList;
  }
  static void AddVisibleControl(TAttributeAggregate* tree, const TUID& control) {
    TControlRef entry;
    entry.UID = control;
    VisibleControls(tree).push_back(entry);
  }
  static std::string FilterText(TAttributeAggregate* tree) { return Layout(tree).Settings.RootFilter.Text(); }

  void CheckValues(TTableItem* item, const std::string& value) { CheckAttributeValues(item, {value}); }

  // --- Switch items and metrics, found again by UID in each version ---
  TTableItemSwitch* AddSwitchItem(TTable* table, const std::string& name, const std::string& expression) {
    return AddSwitchAttribute(table, name, expression);
  }
  TTableItemMetric* AddMetric(TTable* table, const std::string& name, const std::string& expression) {
    return AddMetricAttribute(table, name, expression);
  }
  // Gives null both for an unknown UID and for an item that belongs to another table, so a hit
  // proves that the item is still in the expected table.
  static TTableItem* FoundIn(TApplication* application, TTable* t1, const TUID& uid) {
    TTableItem* item = application->MultiDataSet().GetAttributeByUID(uid);
    return item != nullptr && item->Table() == t1 ? item : nullptr;
  }
  void SetSwitchExpression(TApplication* application, TTable* t1, const TUID& uid, const std::string& expression) {
    auto* item = lu::assert_cast<TTableItemSwitch>(FoundIn(application, t1, uid));
    // The expression names attributes of one version, so it is converted with the application and
    // table that hold the item.
    item->SetExpressionString(ToInternal(application, expression, {t1}));
  }
  static std::string MetricText(TApplication* application, TTable* t1, const TUID& uid) {
    // An absent text reads as empty, which then fails the comparison with the expected expression.
    return lu::assert_cast<TTableItemMetric>(FoundIn(application, t1, uid))->ExpandedExpressionText().value_or("");
  }

  void TestMergeTreeAttrs();
  void TestMergeLookupAttrs();
  void TestMergeAttrAttrs();
  void TestMergeMetrics();

 private:
  // Opens a new application for each group of subtests; the subtests then call a setup of their
  // own.
  void StartCase(const std::string& name) {
    Mode = ttT1;
    NewApplication();
    StartTest(name);
  }
  // The two-level tree with a combo-box pair "filter1", "filter2" on "T1" (their UIDs).
  std::pair<TUID, TUID> SetupControls() {
    SetupTreeAttribute();
    std::pair<TUID, TUID> controls;
    // NewAttribute() takes a path, so base has to be the current application. The UIDs are handed
    // out because they name the same controls in each version after the copy, which pointers would
    // not.
    RunWithApplication(PBase.get(), [this, &controls](TApplication*) {
      AddExpressionAttribute(T1.Base, "Cb", "1");
      controls.first = NewAttribute("T1:Cb", "filter1", "LUComboBox")->UID();
      controls.second = NewAttribute("T1:Cb", "filter2", "LUComboBox")->UID();
    });
    CopyBaseToMineTheirs();
    return controls;
  }
  // "Lookup1" over T1 itself in base, cached.
  void AddBaseLookup(const std::string& expression) {
    AddLookupAttribute(T1.Base, T1.Base, "Lookup1", expression);
    // Callers such as setupLookupLevel insert a level through Lookup1.Base before the copy, so the
    // pointer must be set here.
    LookupItems();
  }
  std::pair<TUID, TUID> AddBaseE1E2() {
    // A braced list is evaluated from left to right, so E1 is created before E2.
    return {AddExpressionAttribute(T1.Base, "E1", "1")->UID(), AddExpressionAttribute(T1.Base, "E2", "2")->UID()};
  }
  static void AddMatched(TAttributeLookup* lookup, const TUID& attribute) {
    TTableItemRef entry;
    entry.UID = attribute;
    lu::assert_not_null(lookup)->OriginalAttributeNames.push_back(entry);
  }
  static void SetOriginalTable(TAttributeLookup* lookup, const TUID& table) {
    lu::assert_not_null(lookup)->OriginalTableName.UID = table;
    // The name is cleared so that the reference does not pair the new UID with the former table's
    // name.
    lookup->OriginalTableName.Name.clear();
  }
  // Order counts here: if mine adds E1 and theirs adds E2, the merged list must be E1, E2.
  void CheckMatched(TAttributeLookup* lookup, const std::vector<TUID>& expected) {
    const std::vector<TTableItemRef>& entries = lu::assert_not_null(lookup)->OriginalAttributeNames;
    Check(entries.size() == expected.size());
    for (size_t i = 0; i < expected.size(); ++i) Check(entries[i].UID == expected[i]);
  }
};

void MyTester::TestMergeTreeAttrs() {
  StartCase("Merging tree attributes");

  StartSubTest("Add tree attribute");
  Setup();
  AddTreeAttribute(T1.Mine, "Tr1", "1");
  CheckAttributeList(T1.Base, {});
  CheckAttributeList(T1.Mine, {"Tr1"});
  Merge();
  CheckAttributeList(T1.Merged, {"Tr1"});
  CheckConflicts(PMerged.get(), {});

  StartSubTest("Add Level in mine");
  SetupTreeAttribute();
  InsertLevel(Tr1.Mine);
  CheckValues(Tr1.Base, "1");
  CheckValues(Tr1.Mine, "2");
  Merge();
  CheckValues(Tr1.Merged, "2");
  CheckConflicts(PMerged.get(), {});

  StartSubTest("Add Level in both");
  SetupTreeAttribute();
  InsertLevel(Tr1.Mine);
  InsertLevel(Tr1.Thrs);
  CheckValues(Tr1.Base, "1");
  CheckValues(Tr1.Mine, "2");
  CheckValues(Tr1.Thrs, "2");
  Merge();
  // Both sides insert at the same index, yet the two levels count as separate additions: 1 + 1 + 1
  // = 3, without a conflict.
  CheckValues(Tr1.Merged, "3");
  CheckConflicts(PMerged.get(), {});

  StartSubTest("Remove Level in mine");
  SetupThreeLevels();
  RemoveLevel(Tr1.Mine, 1);
  CheckValues(Tr1.Base, "2");
  CheckValues(Tr1.Mine, "1");
  Merge();
  CheckValues(Tr1.Merged, "1");
  CheckConflicts(PMerged.get(), {});

  StartSubTest("Remove Level in both");
  SetupThreeLevels();
  RemoveLevel(Tr1.Mine, 1);
  RemoveLevel(Tr1.Thrs, 1);
  CheckValues(Tr1.Base, "2");
  CheckValues(Tr1.Mine, "1");
  CheckValues(Tr1.Thrs, "1");
  Merge();
  // Removing the same level on both sides counts once, so the value goes from 2 to 1 and not to 0.
  CheckValues(Tr1.Merged, "1");
  CheckConflicts(PMerged.get(), {});

  // The inner level 1 of three, then the records level of two.
  for (const int32_t level : {1, -1}) {
    const bool inner = level == 1;
    StartSubTest(inner ? "Set level sort" : "Set records level sort");
    inner ? SetupThreeLevels() : SetupTreeAttribute();
    SetSort(Tr1.Mine, level, "Mine");
    Merge();
    Check(SortText(Tr1.Merged, level) == "Mine");
    CheckConflicts(PMerged.get(), {});

    StartSubTest(inner ? "Set level sort in both" : "Set records level sort in both");
    inner ? SetupThreeLevels() : SetupTreeAttribute();
    SetSort(Tr1.Mine, level, "Mine");
    SetSort(Tr1.Thrs, level, "Thrs");
    Merge();
    // Until the conflict is resolved, merged holds mine's text. The two calls below then try each
    // choice.
    Check(SortText(Tr1.Merged, level) == "Mine");
    CheckConflicts(PMerged.get(), {typeid(TBasicXMLMergeConflict)});
    CheckResolveAll(0, [this, level] { Check(SortText(Tr1.Merged, level) == "Mine"); });
    CheckResolveAll(1, [this, level] { Check(SortText(Tr1.Merged, level) == "Thrs"); });
  }

  StartSubTest("Add filter in both");
  TUID filter1;
  TUID filter2;
  // The variables are reused through std::tie, because each setup creates new controls with their
  // own UIDs.
  std::tie(filter1, filter2) = SetupControls();
  AddVisibleControl(Tr1.Mine, filter1);
  AddVisibleControl(Tr1.Thrs, filter2);
  Check(VisibleControls(Tr1.Mine).size() == 1);
  Check(VisibleControls(Tr1.Thrs).size() == 1);
  Merge();
  CheckConflicts(PMerged.get(), {});
  Check(VisibleControls(Tr1.Merged).size() == 2);

  StartSubTest("Add filter in both, change expression in one => conflict");
  std::tie(filter1, filter2) = SetupControls();
  AddVisibleControl(Tr1.Mine, filter1);
  // The second argument is the index of the level at which the expression is computed, as the
  // later case with "levelindex" and the value 2 shows.
  Tr1.Mine->SetTreeExpression("1", 1);
  AddVisibleControl(Tr1.Thrs, filter2);
  Merge();
  CheckConflicts(PMerged.get(), {typeid(TMultiBasicXMLMergeConflict)});
  // The same two additions merged into two entries in the case before. With the expression changed
  // as well, the settings are in one conflict, so merged has one side's control and not both.
  Check(VisibleControls(Tr1.Merged).size() == 1);
  CheckResolveAll(0, [&] {
    Check(VisibleControls(Tr1.Merged).at(0).UID == filter1);
    Check(Tr1.Merged->Expression() == "1");
  });
  CheckResolveAll(1, [&] {
    Check(VisibleControls(Tr1.Merged).at(0).UID == filter2);
    // Theirs did not touch the expression, so choice 1 brings back the one from base.
    Check(Tr1.Merged->Expression() == "any(records).levelindex");
  });

  StartSubTest("Change different subs of a multibasicconflict");
  SetupTreeAttribute();
  Tr1.Mine->SetTreeExpression("Mine", 1);
  // Mine changes the expression and theirs the filter. A choice covers both: choice 0 keeps mine's
  // expression with an empty filter, choice 1 keeps theirs' filter with the expression from base.
  Layout(Tr1.Thrs).Settings.RootFilter.SetText("Thrs");
  Merge();
  CheckConflicts(PMerged.get(), {typeid(TMultiBasicXMLMergeConflict)});
  CheckResolveAll(0, [this] {
    Check(Tr1.Merged->Expression() == "Mine");
    Check(FilterText(Tr1.Merged).empty());
  });
  CheckResolveAll(1, [this] {
    Check(Tr1.Merged->Expression() == "any(records).levelindex");
    Check(FilterText(Tr1.Merged) == "Thrs");
  });

  StartSubTest("Remove Levels in mine, set expression in theirs");
  SetupTreeAttribute();
  // Gives 2 + 3 = 5 levels with indexes 0 to 4, the records level last.
  for (int32_t i = 0; i < 3; ++i) InsertLevel(Tr1.Base);
  Tr1.Base->SetTreeExpression("levelindex", 2);
  CopyBaseToMineTheirs();
  // Goes downwards so that the remaining indexes stay valid, and leaves the root and records
  // levels. Upwards, after removing 1 and 2 three levels would be left, and index 3 would no
  // longer exist.
  for (const int32_t index : {3, 2, 1}) RemoveLevel(Tr1.Mine, index);
  Tr1.Mine->SetTreeExpression("levelindex", 1);
  Tr1.Thrs->SetTreeExpression("'D'+levelindex", 3);
  CheckValues(Tr1.Base, "2");
  CheckValues(Tr1.Mine, "1");
  CheckValues(Tr1.Thrs, "D3");
  Merge();
  CheckConflicts(PMerged.get(), {typeid(TMultiBasicXMLMergeConflict)});
  CheckResolveAll(0, [this] {
    Check(Tr1.Merged->Expression() == "levelindex");
    CheckValues(Tr1.Merged, "1");
  });
  CheckResolveAll(1, [this] {
    Check(Tr1.Merged->Expression() == "'D'+levelindex");
    // "D3" needs a level with index 3, which mine's two-level tree lacks, so this also shows that
    // choice 1 brings the removed levels back.
    CheckValues(Tr1.Merged, "D3");
  });
}

void MyTester::TestMergeLookupAttrs() {
  StartCase("Merging lookup attributes");

  StartSubTest("Add lookup attribute");
  Setup();
  AddLookupAttribute(T1.Mine, T1.Mine, "Lookup1", "1");
  CheckAttributeList(T1.Base, {});
  CheckAttributeList(T1.Mine, {"Lookup1"});
  Merge();
  CheckAttributeList(T1.Merged, {"Lookup1"});
  CheckConflicts(PMerged.get(), {});

  StartSubTest("Add level");
  Setup();
  AddBaseLookup("any(records).levelindex");
  CopyBaseToMineTheirs();
  CheckValues(Lookup1.Base, "1");
  InsertLevel(Lookup1.Mine);
  CheckValues(Lookup1.Mine, "2");
  Merge();
  CheckConflicts(PMerged.get(), {});
  CheckValues(Lookup1.Merged, "2");

  StartSubTest("Add level in both");
  Setup();
  AddBaseLookup("any(records).levelindex");
  CopyBaseToMineTheirs();
  CheckValues(Lookup1.Base, "1");
  InsertLevel(Lookup1.Mine);
  InsertLevel(Lookup1.Thrs);
  CheckValues(Lookup1.Mine, "2");
  CheckValues(Lookup1.Thrs, "2");
  Merge();
  CheckConflicts(PMerged.get(), {});
  CheckValues(Lookup1.Merged, "3");

  StartSubTest("Set level's attribute in mine");
  Setup();
  TUID e1;
  TUID e2;
  std::tie(e1, e2) = AddBaseE1E2();
  // Reads the attribute name of the level right below the root, which is the inserted level 1, so
  // the value shows directly which attribute the merge kept.
  AddBaseLookup("any(records.root.children).levelattributename");
  InsertLevel(Lookup1.Base);
  Level(Lookup1.Base, 1)->SetGUIAttribute(TTableItemRef{{e1, ""}});
  CopyBaseToMineTheirs();
  Level(Lookup1.Mine, 1)->SetGUIAttribute(TTableItemRef{{e2, ""}});
  CheckValues(Lookup1.Base, "E1");
  CheckValues(Lookup1.Mine, "E2");
  CheckValues(Lookup1.Thrs, "E1");
  Merge();
  CheckConflicts(PMerged.get(), {});
  CheckValues(Lookup1.Merged, "E2");

  // "Lookup1" with an inner level, and "E1", "E2" to match its levels with.
  const auto setupLookupLevel = [this, &e1, &e2] {
    Setup();
    AddBaseLookup("any(records).levelindex");
    InsertLevel(Lookup1.Base);
    std::tie(e1, e2) = AddBaseE1E2();
    CopyBaseToMineTheirs();
  };

  StartSubTest("Add level in lookup table in mine");
  setupLookupLevel();
  AddMatched(Lookup1.Mine, e1);
  CheckMatched(Lookup1.Base, {});
  CheckMatched(Lookup1.Mine, {e1});
  CheckMatched(Lookup1.Thrs, {});
  Merge();
  CheckConflicts(PMerged.get(), {});
  CheckMatched(Lookup1.Merged, {e1});

  StartSubTest("Add level in lookup table in both (non conflicting)");
  setupLookupLevel();
  AddMatched(Lookup1.Mine, e1);
  AddMatched(Lookup1.Thrs, e1);
  CheckMatched(Lookup1.Base, {});
  CheckMatched(Lookup1.Mine, {e1});
  CheckMatched(Lookup1.Thrs, {e1});
  Merge();
  CheckConflicts(PMerged.get(), {});
  // Both sides added the same attribute, and it must appear once, not twice.
  CheckMatched(Lookup1.Merged, {e1});

  StartSubTest("Add level in lookup table in both (non conflicting 2)");
  setupLookupLevel();
  AddMatched(Lookup1.Mine, e1);
  AddMatched(Lookup1.Thrs, e2);
  CheckMatched(Lookup1.Base, {});
  CheckMatched(Lookup1.Mine, {e1});
  CheckMatched(Lookup1.Thrs, {e2});
  Merge();
  CheckConflicts(PMerged.get(), {});
  CheckMatched(Lookup1.Merged, {e1, e2});

  StartSubTest("Add level in lookup table in both (conflicting)");
  setupLookupLevel();
  AddMatched(Lookup1.Mine, e1);
  // Theirs changes the expression and not the list. That is enough for a conflict with mine's
  // addition, and merged first holds mine's state in both respects: the list with E1 and the old
  // expression.
  Lookup1.Thrs->SetTreeExpression("any(records).levelindex * 2", 0);
  CheckMatched(Lookup1.Base, {});
  CheckMatched(Lookup1.Mine, {e1});
  CheckMatched(Lookup1.Thrs, {});
  Merge();
  CheckConflicts(PMerged.get(), {typeid(TMultiBasicXMLMergeConflict)});
  CheckMatched(Lookup1.Merged, {e1});
  Check(Lookup1.Merged->Expression() == "any(records).levelindex");
  CheckResolveAll(0, [&] { CheckMatched(Lookup1.Merged, {e1}); });
  CheckResolveAll(1, [&] {
    CheckMatched(Lookup1.Merged, {});
    Check(Lookup1.Merged->Expression() == "any(records).levelindex * 2");
  });

  // "Lookup1" and the two tables "Tx1", "Tx2" it may be moved onto.
  TUID tx1;
  TUID tx2;
  // The tables are created before the copy, so tx1 and tx2 name them in mine and theirs as well.
  const auto setupTables = [this, &tx1, &tx2] {
    Setup();
    AddBaseLookup("1");
    RunWithApplication(PBase.get(), [this, &tx1, &tx2](TApplication*) {
      tx1 = CreateEditTable("Tx1", {"ax1"})->UID();
      tx2 = CreateEditTable("Tx2", {"ax2"})->UID();
    });
    CopyBaseToMineTheirs();
  };

  StartSubTest("Change Original table in mine");
  setupTables();
  SetOriginalTable(Lookup1.Mine, tx1);
  Merge();
  CheckConflicts(PMerged.get(), {});
  Check(Lookup1.Merged->OriginalTableName.UID == tx1);

  StartSubTest("Change Original table in both (non conflicting)");
  setupTables();
  SetOriginalTable(Lookup1.Mine, tx1);
  SetOriginalTable(Lookup1.Thrs, tx1);
  // Both sides point to the same table, so there is nothing to choose between and no conflict is
  // expected.
  Merge();
  CheckConflicts(PMerged.get(), {});
  Check(Lookup1.Merged->OriginalTableName.UID == tx1);

  StartSubTest("Change Original table in both (conflicting)");
  setupTables();
  SetOriginalTable(Lookup1.Mine, tx1);
  SetOriginalTable(Lookup1.Thrs, tx2);
  Merge();
  CheckConflicts(PMerged.get(), {typeid(TBasicXMLMergeConflict)});
  CheckResolveAll(0, [&] { Check(Lookup1.Merged->OriginalTableName.UID == tx1); });
  CheckResolveAll(1, [&] { Check(Lookup1.Merged->OriginalTableName.UID == tx2); });
}

void MyTester::TestMergeAttrAttrs() {
  StartCase("Merging attr attributes");

  StartSubTest("Add");
  Setup();
  AddSwitchItem(T1.Mine, "Trattr", "NULL");
  CheckAttributeList(T1.Base, {});
  CheckAttributeList(T1.Mine, {"Trattr"});
  Merge();
  CheckAttributeList(T1.Merged, {"Trattr"});
  CheckConflicts(PMerged.get(), {});

  TUID uid;
  // Sets uid anew from the item in base before the copy, so the same UID finds the item in mine,
  // theirs and merged.
  const auto setupBase = [this, &uid](const std::vector<std::pair<std::string, std::string>>& attributes) {
    Setup();
    uid = AddSwitchItem(T1.Base, "Trattr", "NULL")->UID();
    for (const auto& [name, expression] : attributes) AddExpressionAttribute(T1.Base, name, expression);
    CopyBaseToMineTheirs();
  };
  const auto valuesIn = [this, &uid](TApplication* application, TTable* t1, const std::string& value) {
    CheckValues(lu::assert_not_null(FoundIn(application, t1, uid)), value);
  };

  StartSubTest("Change expression in mine");
  setupBase({{"expr", "1"}});
  // The switch item then takes its value from the attribute named in uid(): expr is 1, so the
  // merged item must show "1".
  SetSwitchExpression(PMine.get(), T1.Mine, uid, "uid(expr)");
  Merge();
  CheckConflicts(PMerged.get(), {});
  valuesIn(PMerged.get(), T1.Merged, "1");

  StartSubTest("Change expression in both (non conflicting)");
  setupBase({{"expr1", "1"}, {"expr2", "2"}});
  SetSwitchExpression(PMine.get(), T1.Mine, uid, "uid(expr1)");
  SetSwitchExpression(PThrs.get(), T1.Thrs, uid, "uid(expr1)");
  Merge();
  CheckConflicts(PMerged.get(), {});
  valuesIn(PMine.get(), T1.Mine, "1");
  valuesIn(PThrs.get(), T1.Thrs, "1");
  valuesIn(PMerged.get(), T1.Merged, "1");

  StartSubTest("Change expression in both (conflicting)");
  setupBase({{"expr1", "1"}, {"expr2", "2"}});
  SetSwitchExpression(PMine.get(), T1.Mine, uid, "uid(expr1)");
  SetSwitchExpression(PThrs.get(), T1.Thrs, uid, "uid(expr2)");
  Merge();
  CheckConflicts(PMerged.get(), {typeid(TBasicXMLMergeConflict)});
  valuesIn(PMine.get(), T1.Mine, "1");
  valuesIn(PThrs.get(), T1.Thrs, "2");
  // The choice is checked through the computed value: expr1 gives "1" and expr2 gives "2".
  CheckResolveAll(0, [&] { valuesIn(PMerged.get(), T1.Merged, "1"); });
  CheckResolveAll(1, [&] { valuesIn(PMerged.get(), T1.Merged, "2"); });
}

void MyTester::TestMergeMetrics() {
  StartCase("Merging metric attributes");

  StartSubTest("Add");
  Setup();
  AddMetric(T1.Mine, "Metric", "1+1=2");
  CheckAttributeList(T1.Base, {});
  CheckAttributeList(T1.Mine, {"Metric"});
  Merge();
  CheckAttributeList(T1.Merged, {"Metric"});
  CheckConflicts(PMerged.get(), {});

  TUID uid;
  const auto setupBase = [this, &uid] {
    Setup();
    uid = AddMetric(T1.Base, "Metric", "false")->UID();
    CopyBaseToMineTheirs();
  };
  // Unlike the switch items, the text is set without conversion; the expressions used here name no
  // attributes.
  const auto setExpression = [this, &uid](TApplication* application, TTable* t1, const std::string& text) {
    lu::assert_cast<TTableItemMetric>(FoundIn(application, t1, uid))->SetExpression(text);
  };
  const auto mergedIs = [this, &uid](const std::string& text) {
    Check(MetricText(PMerged.get(), T1.Merged, uid) == text);
  };

  StartSubTest("Change expression in mine");
  setupBase();
  setExpression(PMine.get(), T1.Mine, "1 + 1 = 2");
  Merge();
  CheckConflicts(PMerged.get(), {});
  // The text is compared exactly, spaces included, so the merge has to carry it over unchanged.
  mergedIs("1 + 1 = 2");

  StartSubTest("Change expression in both (conflicting)");
  setupBase();
  setExpression(PMine.get(), T1.Mine, "1 + 1 = 2");
  setExpression(PThrs.get(), T1.Thrs, "3 * 3 = 9");
  Merge();
  CheckConflicts(PMerged.get(), {typeid(TBasicXMLMergeConflict)});
  // Checked before a choice is made: an open conflict leaves mine's expression in place.
  mergedIs("1 + 1 = 2");
  CheckResolveAll(0, [&] { mergedIs("1 + 1 = 2"); });
  CheckResolveAll(1, [&] { mergedIs("3 * 3 = 9"); });
}

}  // namespace

void RunTests(TTestRunner& runner) {
  TestHelper<MyTester> helper(runner);
  // Each of the four tests begins with StartCase() and so opens its own application; none relies
  // on what another left behind.
  helper({&MyTester::TestMergeTreeAttrs, &MyTester::TestMergeLookupAttrs, &MyTester::TestMergeAttrAttrs,
          &MyTester::TestMergeMetrics});
}

}  // namespace DudizezAzevoz::UTestMergeTreeAttrs

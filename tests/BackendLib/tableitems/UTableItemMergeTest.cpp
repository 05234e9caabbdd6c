/*
 * Runs the three-way merge of one table item, X, over three small applications and checks both the
 * conflicts it reports and the result node it leaves. TMergeWorlds builds base, mine and theirs,
 * lets a change act on a side's own copy of X, and hands item pointers, stored nodes and a merge
 * result to TTableItem::ThreewayMerge. Conflicts gather under Root, where ConflictNames turns them
 * into comparable text, while ValueAt reads single keys of the result. A side has to be changed or
 * emptied before Merge, because Merge stores the nodes at that moment. Two tests skip Merge and
 * call the merge functions directly, for a missing side and for a difference between versions.
 */
#include "UAssert.h"
#include "attributes/UAttributeMergeConflict.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "fixtures/tableitems/TableItemTesting.h"
#include "merge/UThreewayMerge.h"
#include "storage/document/UBXMLDocument.h"
#include "tableitems/UTableItem.h"
#include "tableitems/UTableItemMetric.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::AssertionReport;
using lu_test::CurrentLoadSave;
using lu_test::NameUID;
using lu_test::TItemWorld;
using lu_test::tableitems::TTestItem;
using testing::ElementsAre;
using testing::HasSubstr;

using TChange = std::function<void(TTestItem&)>;

// Writes the item into a fresh node in saving mode. A null item gives a null node, so a side
// without X is absent from the merge both as pointer and as node.
TBXMLNodePtr Stored(TTableItem* item) {
  if (!item) return nullptr;
  const TBXMLNodePtr node = MakeBXMLNode("Item");
  item->tofromXML(CurrentLoadSave(lseSaveXML), node);
  return node;
}

// The text at a path of keys ("DisplaySettings/TrueStr"); "-" when the node has no such key.
std::string ValueAt(TBXMLNodePtr node, const std::string& path) {
  // For "DisplaySettings/TrueStr" the first round takes characters 0 to 14 and sets start to 16.
  // The second finds no slash, so end is capped at the length 23 and start becomes 24, which ends
  // the loop. A missing child makes node null and ends it early.
  size_t start = 0;
  while (node && start <= path.size()) {
    const size_t end = std::min(path.find('/', start), path.size());
    node = node->FindChild(path.substr(start, end - start));
    start = end + 1;
  }
  // A key that exists with an empty value gives "", so it can be told apart from a missing key.
  return node ? node->FValue : "-";
}

// The names keep the order of the child conflicts, so comparing them with a whole vector checks
// order and count as well.
std::vector<std::string> ConflictNames(const TMergeConflict& conflict) {
  std::vector<std::string> names;
  for (const auto& child : conflict.ChildConflicts) {
    // Property conflicts carry no message of their own: the key they are about is the last of their path.
    const auto* xml = dynamic_cast<const TBasicXMLMergeConflict*>(child.get());
    // A conflict with its own message, such as "Attribute names", is listed by that message. One
    // without message or path gives an empty string.
    names.push_back(xml && child->FMessage.empty() && !xml->XmlTagsToConflict.empty() ? xml->XmlTagsToConflict.back()
                                                                                      : child->FMessage);
  }
  return names;
}

// Base, mine and theirs as three applications that each hold the item X in the table T; each side
// changes its copy of X, or takes it out of T.
struct TMergeWorlds {
  // The worlds are declared before Root because Root is initialized with the addresses of two of
  // their applications. They are also destroyed after it.
  TItemWorld Base, Mine, Thrs;
  TApplicationMergeConflict Root{TApplicationMergeConflict::TOpenVersions{}, &Mine.App, &Thrs.App};
  // Kept after the merge so that tests can look into the result and compare the nodes that a
  // conflict holds with those handed in.
  Nodes State;

  TMergeWorlds(const TChange& mine, const TChange& thrs) {
    // X starts out alike in the three worlds and is found by the same UID in each, so a null
    // change leaves that side equal to the base.
    for (TItemWorld* world : {&Base, &Mine, &Thrs}) world->Add("X", {});
    if (mine) mine(*Mine.Item("X"));
    if (thrs) thrs(*Thrs.Item("X"));
  }

  // Takes X out of T on a side; with elsewhere it moves to the table U there.
  static void Remove(TItemWorld& world, bool elsewhere) {
    // The table hands over ownership here. Without elsewhere the item is destroyed when this
    // function returns.
    std::unique_ptr<TTableItem> item = world.Table->RemoveAttributeNoGhost(NameUID("X"));
    // U differs from T in its UID, so the merge can find X alive in another table of the same
    // application.
    if (elsewhere) world.AddTable("U", TUID(0xAB, 0xCE))->AddAttribute(std::move(item), false, false);
  }

  // A false flag gives a null pointer without a search. The search is limited to T, so an X that
  // was moved to U does not pass for the side's item.
  Pointers<TTableItem> Ptrs(bool base, bool mine, bool thrs) const {
    const auto inT = [](const TItemWorld& world) {
      return world.Table->FindAttributeByUID(NameUID("X"), loSearchCurrentTableOnly);
    };
    return {base ? inT(Base) : nullptr, mine ? inT(Mine) : nullptr, thrs ? inT(Thrs) : nullptr};
  }

  // The merge of X as the table's merge runs it; the result starts empty.
  const TAttributeMergeConflict* Merge(MergeResult result, bool base = true, bool mine = true, bool thrs = true) {
    // Pointers and nodes come from the same lookup and therefore agree on which sides exist. Root
    // is not emptied here, so a second call on the same worlds would add to the conflicts of the
    // first; the tests build new worlds for each row.
    const Pointers<TTableItem> ptrs = Ptrs(base, mine, thrs);
    State.Base = Stored(ptrs.Base);
    State.Mine = Stored(ptrs.Mine);
    State.Thrs = Stored(ptrs.Thrs);
    State.Result = MakeBXMLNode("Item");
    TTableItem::ThreewayMerge(ptrs, State, result, Root);
    // One item adds at most one conflict to Root; the single properties in dispute are children of
    // that conflict.
    EXPECT_LE(Root.ChildConflicts.size(), 1u);
    if (Root.ChildConflicts.empty()) return nullptr;
    return dynamic_cast<const TAttributeMergeConflict*>(Root.ChildConflicts[0].get());
  }
};

// A change made by one side only reaches the result, and equal changes on both sides raise
// nothing. Where both sides differ from the base and from each other, the key is reported and mine
// stays: offsets 3 and 4 give the conflict "Offset" and the result 3. Name, display name and link
// are also judged together: if mine renames and theirs changes the display name, the conflict is
// "Attribute names" and the result keeps mine's values for all three.
TEST(TableItemMerge, PropertiesMergeAgainstTheBase) {
  const auto rename = [](const std::string& name) { return [name](TTestItem& x) { x.SetName(name); }; };
  const struct {
    const char* name;
    TChange mine, thrs;
    std::vector<std::string> conflicts;
    std::vector<std::pair<std::string, std::string>> result;
  } rows[] = {
      {"OnlyTheirsChangesTheNames",
       nullptr,
       [](TTestItem& x) {
         // Mine is unchanged in this row, so all three name keys of theirs must arrive together
         // and without a conflict.
         x.SetName("Y");
         x.FDisplayName = "Shown";
         x.FLinkedName = false;
       },
       {},
       {{"Name", "Y"}, {"DisplayName", "Shown"}, {"LinkedName", "False"}}},
      {"MineRenamesTheirsChangesTheDisplayName",
       rename("Y"),
       [](TTestItem& x) { x.FDisplayName = "Shown"; },
       {"Attribute names"},
       {{"Name", "Y"}, {"DisplayName", "X"}, {"LinkedName", "True"}}},
      {"BothRenameDifferently", rename("Y"), rename("Z"), {"Name"}, {{"Name", "Y"}, {"DisplayName", "X"}}},
      {"BothRenameAlike", rename("Y"), rename("Y"), {}, {{"Name", "Y"}}},
      {"MineHidesTheirsRenames",
       [](TTestItem& x) { x.FAvailability = aaHidden; },
       rename("Z"),
       {},
       {{"Name", "Z"}, {"Visibility", "0"}}},
      {"BothChangeTheVisibility",
       [](TTestItem& x) { x.FAvailability = aaHidden; },
       [](TTestItem& x) { x.FAvailability = aaPrivate; },
       {"Visibility"},
       {{"Visibility", "0"}}},
      {"DisplaySettingsOtherMembers",
       [](TTestItem& x) { x.FDisplaySettings.TrueStr = "yes"; },
       [](TTestItem& x) { x.FDisplaySettings.FalseStr = "no"; },
       {},
       {{"DisplaySettings/TrueStr", "yes"}, {"DisplaySettings/FalseStr", "no"}}},
      {"DisplaySettingsSameMember",
       [](TTestItem& x) { x.FDisplaySettings.TrueStr = "yes"; },
       [](TTestItem& x) { x.FDisplaySettings.TrueStr = "oui"; },
       {"TrueStr"},
       {{"DisplaySettings/TrueStr", "yes"}}},
      {"SettingsOfTheKind",
       [](TTestItem& x) { x.MutableTypedSettings().Offset = 3; },
       [](TTestItem& x) { x.MutableTypedSettings().Offset = 4; },
       {"Offset"},
       {{"Offset", "3"}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // New worlds for each row keep the changes and conflicts of one row out of the next.
    TMergeWorlds worlds(row.mine, row.thrs);
    const TAttributeMergeConflict* conflict = worlds.Merge(mrModifyModify);
    if (row.conflicts.empty()) {
      EXPECT_EQ(conflict, nullptr);
    } else {
      ASSERT_NE(conflict, nullptr);
      EXPECT_EQ(ConflictNames(*conflict), row.conflicts);
      // The flag belongs to deletions, and here both sides still have X.
      EXPECT_FALSE(conflict->DeletedButPossiblyUsed);
    }
    // Just the listed paths are compared; a row says nothing about other keys of the result.
    for (const auto& [path, value] : row.result) EXPECT_EQ(ValueAt(worlds.State.Result, path), value) << path;
  }
}

// The message uses mine's new name Y, not the base name X or theirs Z. Hidden items get the prefix
// "HIDDEN:", private ones do not.
TEST(TableItemMerge, TheConflictNamesTheItemByItsListNameAndKeepsItsNodes) {
  const struct {
    const char* name;
    AttributeAvailability availability;
    const char* conflict;
  } rows[] = {
      {"Public", aaPublic, "Attribute 'Y'"},
      {"Private", aaPrivate, "Attribute 'Y'"},
      {"Hidden", aaHidden, "Attribute 'HIDDEN:Y'"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Both sides set the same availability, so that it is no conflict itself and the different
    // names are what the sides disagree on.
    const auto mine = [&](TTestItem& x) {
      x.SetName("Y");
      x.FAvailability = row.availability;
    };
    const auto thrs = [&](TTestItem& x) {
      x.SetName("Z");
      x.FAvailability = row.availability;
    };
    TMergeWorlds worlds(mine, thrs);
    const TAttributeMergeConflict* conflict = worlds.Merge(mrModifyModify);
    ASSERT_NE(conflict, nullptr);
    EXPECT_EQ(conflict->FMessage, row.conflict);
    EXPECT_EQ(conflict->AttrID, NameUID("X"));
    EXPECT_EQ(conflict->TableID, TUID(0xAB, 0xCD));
    EXPECT_EQ(conflict->ParentConflict, &worlds.Root);
    // A nested conflict also points to the top of the tree, not just to its direct parent.
    EXPECT_EQ(conflict->ChildConflicts[0]->AllConflicts, &worlds.Root);
    EXPECT_EQ(conflict->MineNode, worlds.State.Mine);
    EXPECT_EQ(conflict->ThrsNode, worlds.State.Thrs);
  }
}

// The outcome depends on where X went and on what the other side did. A plain deletion is reported
// because X may still be in use, a move to another table only marks the result as deleted, and
// join and union items raise no conflict. If the other side changed X, the conflict is
// "Modify/Delete" whether X was deleted or moved.
TEST(TableItemMerge, AnItemGoneOnOneSide) {
  const struct {
    const char* name;
    MergeResult result;
    bool mine, thrs;
    // Where the side without X in T has it instead.
    bool elsewhere = false;
    TAttrTypeID kind = attOther;
    const char* conflict = nullptr;
    bool resultDeleted = false;
  } rows[] = {
      {"DeletedByMine", mrSucces, false, true, false, attOther, "Attribute 'X', deleted"},
      {"DeletedByTheirs", mrSucces, true, false, false, attOther, "Attribute 'X', deleted"},
      {"MovedByMine", mrSucces, false, true, true, attOther, nullptr, true},
      {"MovedByTheirs", mrSucces, true, false, true, attOther, nullptr, true},
      {"JoinItemDeleted", mrSucces, false, true, false, attJoin},
      {"UnionItemDeleted", mrSucces, true, false, false, attUnion},
      {"UnchangedOnBothSides", mrSucces, true, true},
      {"DeletedByMineChangedByTheirs", mrDeleteModify, false, true, false, attOther, "Attribute 'X', Modify/Delete"},
      {"MovedByMineChangedByTheirs", mrDeleteModify, false, true, true, attOther,
       "Attribute 'X', Modify/Delete"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TMergeWorlds worlds(nullptr, nullptr);
    if (!row.mine) TMergeWorlds::Remove(worlds.Mine, row.elsewhere);
    if (!row.thrs) TMergeWorlds::Remove(worlds.Thrs, row.elsewhere);
    // The kind is set after the removals, so a side may have no X left to set it on; hence the
    // null check.
    for (TItemWorld* world : {&worlds.Base, &worlds.Mine, &worlds.Thrs})
      if (TTestItem* x = world->Item("X")) x->Typeid = row.kind;
    const TAttributeMergeConflict* conflict = worlds.Merge(row.result, true, row.mine, row.thrs);
    if (!row.conflict) {
      EXPECT_EQ(conflict, nullptr);
    } else {
      ASSERT_NE(conflict, nullptr);
      EXPECT_EQ(conflict->FMessage, row.conflict);
      // Only a deletion that merged without a competing change carries the flag; a Modify/Delete
      // conflict does not.
      EXPECT_EQ(conflict->DeletedButPossiblyUsed, row.result == mrSucces);
      EXPECT_TRUE(conflict->ChildConflicts.empty());
    }
    if (worlds.State.Result) {
      // The result node is marked as deleted in the two rows that move an unchanged X, and in no
      // other.
      EXPECT_EQ(worlds.State.Result->FType == lutDeleted, row.resultDeleted);
    }
  }
}

// The node merge never reports an item that both sides deleted as decided for the item's conflict.
TEST(TableItemMerge, AnItemDeletedOnBothSidesIsABrokenInvariant) {
  TMergeWorlds worlds(nullptr, nullptr);
  TMergeWorlds::Remove(worlds.Mine, false);
  TMergeWorlds::Remove(worlds.Thrs, false);
  // With both sides null, the part (Mine || Thrs) of the condition is false. The condition asks
  // for a base and exactly one remaining side.
  EXPECT_THAT(AssertionReport([&] { worlds.Merge(mrSucces, true, false, false); }),
              HasSubstr("Base && (Mine || Thrs) && (!Mine || !Thrs)"));
}

TEST(TableItemMerge, ItemsOfTwoClassesAreOneConflictAndTheResultIsMine) {
  TMergeWorlds worlds(nullptr, nullptr);
  // Theirs loses its X first and then gets a metric with the same UID and name, so the merge pairs
  // two items that differ in class.
  TMergeWorlds::Remove(worlds.Thrs, false);
  auto metric = std::make_unique<TTableItemMetric>(nullptr);
  metric->SetUID(NameUID("X"));
  metric->SetName("X");
  worlds.Thrs.Table->AddAttribute(std::move(metric), false, false);
  const TAttributeMergeConflict* conflict = worlds.Merge(mrModifyModify);
  ASSERT_NE(conflict, nullptr);
  // The difference in class is the only child: the properties are not reported one by one.
  ASSERT_EQ(conflict->ChildConflicts.size(), 1u);
  const auto* types = dynamic_cast<const TModifyModifyTypesConflict*>(conflict->ChildConflicts[0].get());
  ASSERT_NE(types, nullptr);
  EXPECT_EQ(types->BaseType, "TTestItem");
  EXPECT_EQ(types->MineType, "TTestItem");
  EXPECT_EQ(types->ThrsType, MetricTypeName);
  EXPECT_TRUE(SameXML(worlds.State.Result, worlds.State.Mine));
}

TEST(TableItemMerge, PropertiesNeedBothSides) {
  TMergeWorlds worlds(nullptr, nullptr);
  Nodes nodes;
  TMergeIgnoredKeys ignored;
  // The property merge has no handling for a missing side; its caller must have settled deletions
  // before.
  EXPECT_THAT(AssertionReport([&] {
                TTableItem::ThreewayMergeProperties(worlds.Ptrs(true, true, false), nodes, mrModifyDelete, worlds.Root,
                                                    ignored);
              }),
              HasSubstr("ptrs.Mine && ptrs.Thrs"));
}

// The newer version added the metric M; a difference compares it with a fresh metric, so only what the
// user set shows, and never its identity keys.
TEST(TableItemMerge, ADifferenceOfAnAddedItemIsAgainstAFreshItem) {
  SetUUIDSeed(FixedUUIDSeed());
  TItemWorld newer;
  auto metric = std::make_unique<TTableItemMetric>(nullptr);
  metric->SetUID(NameUID("M"));
  metric->SetName("M");
  TTableItem* added = newer.Table->AddAttribute(std::move(metric), false, false);
  // A value set by the user, which has to show up among the conflicts and in the result.
  added->FCustomErrorValue = "a";
  Nodes nodes;
  nodes.FCompareType = cpDiff;
  nodes.Mine = Stored(added);
  // Added by hand so that the node surely has this key; the check below then proves that the
  // difference leaves it out.
  nodes.Mine->AddChild("ViewlevelID")->SetValue("1");
  // A difference has just the newer version to offer, so mine and theirs are the same node here
  // and the same item in the call below. The base pointer stays null, which is what makes the item
  // an added one.
  nodes.Thrs = nodes.Mine;
  nodes.Result = MakeBXMLNode("Item");
  TApplicationMergeConflict root(TApplicationMergeConflict::TOpenVersions{}, &newer.App, &newer.App);
  TTableItem::ThreewayMerge({nullptr, added, added}, nodes, mrInsertInsert, root);
  ASSERT_EQ(root.ChildConflicts.size(), 1u);
  // A superset is enough, as other keys may differ from a fresh metric too.
  EXPECT_THAT(ConflictNames(*root.ChildConflicts[0]), testing::IsSupersetOf({"CustomErrorValue", "Name"}));
  EXPECT_THAT(ConflictNames(*root.ChildConflicts[0]), testing::Not(testing::Contains("UID")));
  EXPECT_THAT(ConflictNames(*root.ChildConflicts[0]), testing::Not(testing::Contains("ViewlevelID")));
  // The conflicts hold the fresh item's nodes as base: the name of a new metric is empty.
  for (const auto& child : root.ChildConflicts[0]->ChildConflicts) {
    if (child->BaseNode && child->BaseNode->FName == "Name") {
      EXPECT_EQ(child->BaseNode->FValue, "");
      EXPECT_EQ(child->MineNode->FValue, "M");
    }
  }
  EXPECT_EQ(ValueAt(nodes.Result, "CustomErrorValue"), "a");
}

}  // namespace
}  // namespace DudizezAzevoz

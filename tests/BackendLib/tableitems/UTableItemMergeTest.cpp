#include "ErrorText.h"
#include "TableItemTesting.h"
#include "UAssert.h"
#include "merge/UThreewayMerge.h"
#include "storage/LoadSaveTesting.h"
#include "storage/document/UBXMLDocument.h"
#include "tableitems/UAttributeMergeConflict.h"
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
using lumora_test::CurrentLoadSave;
using lumora_test::NameUID;
using lumora_test::TItemWorld;
using lumora_test::TTestItem;
using testing::ElementsAre;
using testing::HasSubstr;

using TChange = std::function<void(TTestItem&)>;

TBXMLNodePtr Stored(TTableItem* item) {
  if (!item) return nullptr;
  const TBXMLNodePtr node = MakeBXMLNode("Item");
  item->tofromXML(CurrentLoadSave(lseSaveXML), node);
  return node;
}

// The text at a path of keys ("DisplaySettings/TrueStr"); "-" when the node has no such key.
std::string ValueAt(TBXMLNodePtr node, const std::string& path) {
  size_t start = 0;
  while (node && start <= path.size()) {
    const size_t end = std::min(path.find('/', start), path.size());
    node = node->FindChild(path.substr(start, end - start));
    start = end + 1;
  }
  return node ? node->FValue : "-";
}

std::vector<std::string> ConflictNames(const TMergeConflict& conflict) {
  std::vector<std::string> names;
  for (const auto& child : conflict.ChildConflicts()) names.push_back(child->FName);
  return names;
}

// Base, mine and theirs as three applications that each hold the item X in the table T; each side
// changes its copy of X, or takes it out of T.
struct TMergeWorlds {
  TItemWorld Base, Mine, Thrs;
  TApplicationMergeConflict Root{&Mine.App, &Thrs.App};
  Nodes State;

  TMergeWorlds(const TChange& mine, const TChange& thrs) {
    for (TItemWorld* world : {&Base, &Mine, &Thrs}) world->Add("X", {});
    if (mine) mine(*Mine.Item("X"));
    if (thrs) thrs(*Thrs.Item("X"));
  }

  // Takes X out of T on a side; with elsewhere it moves to the table U there.
  static void Remove(TItemWorld& world, bool elsewhere) {
    std::unique_ptr<TTableItem> item = world.Table->RemoveAttributeNoGhost(NameUID("X"));
    if (elsewhere) world.AddTable("U", TUID(0xAB, 0xCE))->AddAttribute(std::move(item), false, false);
  }

  Pointers<TTableItem> Ptrs(bool base, bool mine, bool thrs) const {
    const auto inT = [](const TItemWorld& world) {
      return world.Table->FindAttributeByUID(NameUID("X"), loSearchCurrentTableOnly);
    };
    return {base ? inT(Base) : nullptr, mine ? inT(Mine) : nullptr, thrs ? inT(Thrs) : nullptr};
  }

  // The merge of X as the table's merge runs it; the result starts as mine's node.
  const TAttributeMergeConflict* Merge(MergeResult result, bool base = true, bool mine = true, bool thrs = true) {
    const Pointers<TTableItem> ptrs = Ptrs(base, mine, thrs);
    State.Base = Stored(ptrs.Base);
    State.Mine = Stored(ptrs.Mine);
    State.Thrs = Stored(ptrs.Thrs);
    State.Result = Stored(ptrs.Mine ? ptrs.Mine : ptrs.Thrs);
    TTableItem::ThreewayMerge(ptrs, State, result, Root);
    EXPECT_LE(Root.ChildConflicts().size(), 1u);
    if (Root.ChildConflicts().empty()) return nullptr;
    return dynamic_cast<const TAttributeMergeConflict*>(Root.ChildConflicts()[0].get());
  }
};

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
    TMergeWorlds worlds(row.mine, row.thrs);
    const TAttributeMergeConflict* conflict = worlds.Merge(mrModifyModify);
    if (row.conflicts.empty()) {
      EXPECT_EQ(conflict, nullptr);
    } else {
      ASSERT_NE(conflict, nullptr);
      EXPECT_EQ(ConflictNames(*conflict), row.conflicts);
      EXPECT_FALSE(conflict->DeletedButPossiblyUsed);
    }
    for (const auto& [path, value] : row.result) EXPECT_EQ(ValueAt(worlds.State.Result, path), value) << path;
  }
}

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
    EXPECT_EQ(conflict->FName, row.conflict);
    EXPECT_EQ(conflict->AttrID, NameUID("X"));
    EXPECT_EQ(conflict->TableID, TUID(0xAB, 0xCD));
    EXPECT_EQ(conflict->Parent(), &worlds.Root);
    EXPECT_EQ(conflict->ChildConflicts()[0]->Root(), &worlds.Root);
    EXPECT_EQ(conflict->FMineNode, worlds.State.Mine);
    EXPECT_EQ(conflict->FThrsNode, worlds.State.Thrs);
  }
}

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
      {"DeletedOnBothSides", mrSucces, false, false},
      {"UnchangedOnBothSides", mrSucces, true, true},
      {"DeletedByMineChangedByTheirs", mrDeleteModify, false, true, false, attOther, "Attribute 'X'"},
      {"MovedByMineChangedByTheirs", mrDeleteModify, false, true, true, attOther, "Attribute 'X'"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TMergeWorlds worlds(nullptr, nullptr);
    if (!row.mine) TMergeWorlds::Remove(worlds.Mine, row.elsewhere);
    if (!row.thrs) TMergeWorlds::Remove(worlds.Thrs, row.elsewhere);
    for (TItemWorld* world : {&worlds.Base, &worlds.Mine, &worlds.Thrs})
      if (TTestItem* x = world->Item("X")) x->Typeid = row.kind;
    const TAttributeMergeConflict* conflict = worlds.Merge(row.result, true, row.mine, row.thrs);
    if (!row.conflict) {
      EXPECT_EQ(conflict, nullptr);
    } else {
      ASSERT_NE(conflict, nullptr);
      EXPECT_EQ(conflict->FName, row.conflict);
      EXPECT_EQ(conflict->DeletedButPossiblyUsed, row.result == mrSucces);
      EXPECT_TRUE(conflict->ChildConflicts().empty());
    }
    if (worlds.State.Result) {
      EXPECT_EQ(worlds.State.Result->FType == lutDeleted, row.resultDeleted);
    }
  }
}

TEST(TableItemMerge, ItemsOfTwoClassesAreOneConflictAndTheResultIsMine) {
  TMergeWorlds worlds(nullptr, nullptr);
  TMergeWorlds::Remove(worlds.Thrs, false);
  auto metric = std::make_unique<TTableItemMetric>(nullptr);
  metric->SetUID(NameUID("X"));
  metric->SetName("X");
  worlds.Thrs.Table->AddAttribute(std::move(metric), false, false);
  const TAttributeMergeConflict* conflict = worlds.Merge(mrModifyModify);
  ASSERT_NE(conflict, nullptr);
  ASSERT_EQ(conflict->ChildConflicts().size(), 1u);
  const auto* types = dynamic_cast<const TModifyModifyTypesConflict*>(conflict->ChildConflicts()[0].get());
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
  EXPECT_THAT(AssertionReport([&] {
                TTableItem::ThreewayMergeProperties(worlds.Ptrs(true, true, false), nodes, mrModifyDelete, worlds.Root,
                                                    ignored);
              }),
              HasSubstr("ptrs.Mine && ptrs.Thrs"));
}

// Mine and theirs both inserted the metric M; a difference compares them with a fresh metric.
TEST(TableItemMerge, ADifferenceOfAnItemInsertedOnBothSidesIsAgainstAFreshItem) {
  TItemWorld mineWorld, thrsWorld;
  const auto insert = [](TItemWorld& world) {
    auto metric = std::make_unique<TTableItemMetric>(nullptr);
    metric->SetUID(NameUID("M"));
    metric->SetName("M");
    metric->FDisplayName = "M";
    return world.Table->AddAttribute(std::move(metric), false, false);
  };
  TTableItem* mine = insert(mineWorld);
  TTableItem* thrs = insert(thrsWorld);
  mine->FCustomErrorValue = "a";
  thrs->FCustomErrorValue = "b";
  mine->FDisplaySettings.TrueStr = "yes";
  mine->FAvailability = aaPrivate;
  thrs->FAvailability = aaPrivate;
  Nodes nodes;
  nodes.CompareType = cpDiff;
  nodes.Mine = Stored(mine);
  nodes.Thrs = Stored(thrs);
  nodes.Result = Stored(mine);
  // Identity keys differ between versions without being a difference.
  nodes.Thrs->FindChild("UID")->SetValue(TUID(1, 2).ToString());
  nodes.Mine->AddChild("ViewlevelID")->SetValue("1");
  nodes.Thrs->AddChild("ViewlevelID")->SetValue("2");
  TApplicationMergeConflict root(&mineWorld.App, &thrsWorld.App);
  TTableItem::ThreewayMerge({nullptr, mine, thrs}, nodes, mrInsertInsert, root);
  ASSERT_EQ(root.ChildConflicts().size(), 1u);
  EXPECT_THAT(ConflictNames(*root.ChildConflicts()[0]), ElementsAre("CustomErrorValue"));
  ASSERT_NE(nodes.Base, nullptr);
  EXPECT_EQ(ValueAt(nodes.Base, "Name"), "");
  EXPECT_EQ(ValueAt(nodes.Base, "$type"), "-");
  EXPECT_EQ(ValueAt(nodes.Result, "DisplaySettings/TrueStr"), "yes");
  EXPECT_EQ(ValueAt(nodes.Result, "CustomErrorValue"), "a");
}

}  // namespace
}  // namespace DudizezAzevoz

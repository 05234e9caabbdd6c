// The merge of the data set's section through whole applications: tables, table groups, the table tree,
// each table's attribute groups, attribute tree and attributes, join expressions, and the resolution of
// whole-table and join-expression conflicts.

#include "application/document/UApplication.h"
#include "application/merge/UApplicationMerge.h"
#include "attributes/UAttributeExpression.h"
#include "attributes/UAttributeMergeConflict.h"
#include "data/UTableJoin.h"
#include "data/UTableMergeConflict.h"
#include "fixtures/application/ApplicationXML.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/core/DesignerCore.h"
#include "fixtures/data/JoinTesting.h"
#include "fixtures/merge/ConflictNodes.h"
#include "json/UJSONBuilder.h"
#include "merge/UMergeConflict.h"
#include "storage/document/UBXMLDocument.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::LoadApplication;
using lu_test::SavedApplication;
using testing::ElementsAre;
using testing::HasSubstr;

const TUID TableT(0x7A, 1), AttrA(0x7A, 2), AttrB(0x7A, 3), JoinJ(0x7A, 4);

TTableItem* AddExpression(TTable* table, const std::string& name, const std::string& text, const TUID& uid,
                          const TUID& parentNode = TUID::TreeRootId()) {
  auto item = std::make_unique<TAttributeExpression>(nullptr);
  item->SetName(name);
  item->FDisplayName = name;
  item->SetExpression(text);
  item->FUID = uid;
  return table->AddAttributeWithNode(std::move(item), false, false, parentNode, 0);
}

TTable* T(TApplication& application) { return application.MultiDataSet().Tables.Find(TableT); }

// The node of a group of the table tree by the group's name.
TUID TableGroupNode(TApplication& application, const std::string& name) {
  TMultiDataSet& set = application.MultiDataSet();
  return set.TableTree.FindNode(set.GetTableGroupByName(name)->FUID)->NodeId;
}

TUID AttributeGroupNode(TTable& table, const std::string& name) {
  for (const auto& group : table.FAttributeGroups)
    if (group->Name == name) return table.AttributeTree.FindNode(group->FUID)->NodeId;
  throw std::runtime_error("no attribute group " + name);
}

// Every conflict below the root in pre-order.
std::vector<TMergeConflict*> AllConflicts(const TApplication& application) {
  std::vector<TMergeConflict*> list;
  std::function<void(TMergeConflict&)> walk = [&](TMergeConflict& conflict) {
    for (const auto& child : conflict.ChildConflicts) {
      list.push_back(child.get());
      walk(*child);
    }
  };
  if (application.MergeConflict) walk(*application.MergeConflict);
  return list;
}

template <class Kind>
std::vector<Kind*> ConflictsOf(const TApplication& application) {
  std::vector<Kind*> found;
  for (TMergeConflict* conflict : AllConflicts(application))
    if (auto* kind = dynamic_cast<Kind*>(conflict)) found.push_back(kind);
  return found;
}

std::vector<std::string> WarningTexts(const TApplication& application) {
  std::vector<std::string> texts;
  for (const TMergeWarning* warning : ConflictsOf<TMergeWarning>(application)) texts.push_back(warning->FMessage);
  return texts;
}

// Base holds a table "T" with the attributes "A" (in the attribute group "AG1") and "B", the table
// groups "G" and "H" (with "T" inside "H") and the attribute groups "AG1" and "AG2"; mine and theirs
// are read from base's document.
class TableMerge : public testing::Test {
 protected:
  void SetUp() override {
    SetUUIDSeed(FixedUUIDSeed());
    TApplication first(Designer.get());
    first.InitNewApplication();
    TMultiDataSet& set = first.MultiDataSet();
    auto table = std::make_unique<TTableGlobal>();
    table->FUID = TableT;
    table->FName = "T";
    TTable* t = set.AddTable(std::move(table), TUID::TreeRootId(), 0);
    for (const char* name : {"G", "H"}) {
      TUID parent = TUID::TreeRootId();
      set.AddTableGroup(parent)->Name = name;
    }
    set.TableTree.MoveNode(set.TableTree.FindNode(TableT)->NodeId, TableGroupNode(first, "H"));
    for (const char* name : {"AG1", "AG2"}) {
      auto group = std::make_unique<TAttributeGroup>();
      group->FUID = TUID::CreateUnique();
      group->Name = name;
      t->AddAttributeGroup(std::move(group), TUID::TreeRootId(), 0);
    }
    AddExpression(t, "A", "1", AttrA, AttributeGroupNode(*t, "AG1"));
    AddExpression(t, "B", "2", AttrB);
    const TBXMLNodePtr stored = SavedApplication(first);
    for (TApplication* version : {&base, &mine, &thrs}) Reload(*version, stored);
  }
  // Cleared and read from the document.
  static void Reload(TApplication& application, const TBXMLNodePtr& stored) {
    application.LoadFromDocument(TLoadSave(lseLoadXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion),
                                 stored);
  }

  std::unique_ptr<TApplication> Merge() { return MergeApplications({&base, &mine, &thrs}); }

  std::unique_ptr<TCore> Designer = lu_test::DesignerCore();
  TApplication base{Designer.get()}, mine{Designer.get()}, thrs{Designer.get()};
};

// Both sides move one node, mine to the root: the root has no name, and the merge goes on with mine's
// place and the warning.
TEST_F(TableMerge, BothSidesMovingANodeMineToTheRootGiveTheMoveWarningAndAResult) {
  struct Row {
    const char* what;
    std::function<void(TApplication&, bool mineSide)> move;
    std::function<TUID(TApplication&)> parentInMerged;
    const char* warning;
  };
  const std::vector<Row> rows = {
      {"table tree",
       [](TApplication& app, bool mineSide) {
         TNodeTree& tree = app.MultiDataSet().TableTree;
         tree.MoveNode(tree.FindNode(TableT)->NodeId, mineSide ? TUID::TreeRootId() : TableGroupNode(app, "G"));
       },
       [](TApplication& app) { return app.MultiDataSet().TableTree.FindNode(TableT)->Parent.UID; },
       "Moved 'T' to ''. In theirs, 'G' was used. "},
      {"attribute tree",
       [](TApplication& app, bool mineSide) {
         TTable& t = *T(app);
         t.AttributeTree.MoveNode(t.AttributeTree.FindNode(AttrA)->NodeId,
                                  mineSide ? TUID::TreeRootId() : AttributeGroupNode(t, "AG2"));
       },
       [](TApplication& app) { return T(app)->AttributeTree.FindNode(AttrA)->Parent.UID; },
       "Moved 'A' to ''. In theirs, 'AG2' was used. "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    SetUp();
    row.move(mine, true);
    row.move(thrs, false);
    const std::unique_ptr<TApplication> merged = Merge();
    EXPECT_THAT(WarningTexts(*merged), ElementsAre(row.warning));
    EXPECT_EQ(row.parentInMerged(*merged), TUID::TreeRootId());
  }
}

TEST_F(TableMerge, TablesAndGroupsInAnotherOrderAreNoConflict) {
  const auto reversed = [](TApplication& app, const char* section) {
    const TBXMLNodePtr stored = SavedApplication(app);
    TBXMLNodePtr list = stored->FindChild("LumoraMultiDataset80")->FindChild(section);
    std::reverse(list->FChildNodes.begin(), list->FChildNodes.end());
    Reload(app, stored);
  };
  reversed(mine, "Tables");
  reversed(thrs, "TableGroups");
  // And the attributes of "T" in theirs.
  {
    const TBXMLNodePtr stored = SavedApplication(thrs);
    for (const TBXMLNodePtr& table : stored->FindChild("LumoraMultiDataset80")->FindChild("Tables")->FChildNodes)
      if (table->FindChild("Name")->FValue == "T") {
        TBXMLNodePtr list = table->FindChild("Attributes");
        std::reverse(list->FChildNodes.begin(), list->FChildNodes.end());
      }
    Reload(thrs, stored);
  }
  ASSERT_EQ(T(thrs)->AttributeAt(0)->UID(), AttrB);
  const std::unique_ptr<TApplication> merged = Merge();
  EXPECT_FALSE(merged->hasConflicts());
  EXPECT_NE(T(*merged), nullptr);
  EXPECT_EQ(merged->MultiDataSet().TableGroups.size(), 2u);
}

// An attribute both sides changed is one attribute conflict below its table's conflict; the pair is
// stored under its kinds' names and reads back.
TEST_F(TableMerge, AnAttributeChangedOnBothSidesLiesBelowItsTablesConflictAndIsStored) {
  static_cast<TAttributeExpression*>(T(mine)->FindAttributeByUID(AttrB, loSearchCurrentTableOnly))->SetExpression("20");
  static_cast<TAttributeExpression*>(T(thrs)->FindAttributeByUID(AttrB, loSearchCurrentTableOnly))->SetExpression("21");
  const std::unique_ptr<TApplication> merged = Merge();
  const std::vector<TWholeTableMergeConflict*> tables = ConflictsOf<TWholeTableMergeConflict>(*merged);
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(tables[0]->FMessage, "Table 'T'");
  EXPECT_EQ(tables[0]->DisplayName(), "T");
  EXPECT_EQ(tables[0]->ItemUID(), TableT);
  ASSERT_EQ(tables[0]->ChildConflicts.size(), 1u);
  const auto* attribute = dynamic_cast<TAttributeMergeConflict*>(tables[0]->ChildConflicts[0].get());
  ASSERT_NE(attribute, nullptr);
  EXPECT_EQ(attribute->AttrID, AttrB);
  TJSONObject item;
  tables[0]->WriteItemJSON(item);
  EXPECT_EQ(item.GetJSON(), "{\"itemid\":\"" + TableT.ToString() +
                                 "\",\"type\":\"table\",\"subtype\":\"XMLTAgGlobalTable\",\"itemtype\":\"table\"}");

  const TBXMLNodePtr once = SavedApplication(*merged);
  const std::string text = once->WriteJSONText();
  EXPECT_THAT(text, HasSubstr("\"MergeTable\""));
  EXPECT_THAT(text, HasSubstr("\"TableID\""));
  TApplication reopened(Designer.get());
  LoadApplication(reopened, once);
  const std::vector<TWholeTableMergeConflict*> read = ConflictsOf<TWholeTableMergeConflict>(reopened);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0]->TableUID, TableT);
  EXPECT_EQ(SavedApplication(reopened)->WriteJSONText(), text);
}

TEST_F(TableMerge, GroupsChangedOnBothSidesAreNamedGroupConflicts) {
  mine.MultiDataSet().GetTableGroupByName("G")->Name = "G mine";
  thrs.MultiDataSet().GetTableGroupByName("G")->Name = "G thrs";
  for (auto [app, name] : {std::pair{&mine, "AG2 mine"}, std::pair{&thrs, "AG2 thrs"}})
    for (const auto& group : T(*app)->FAttributeGroups)
      if (group->Name == "AG2") group->Name = name;
  const std::unique_ptr<TApplication> merged = Merge();
  const std::vector<TTableGroupConflict*> tableGroups = ConflictsOf<TTableGroupConflict>(*merged);
  ASSERT_EQ(tableGroups.size(), 1u);
  EXPECT_EQ(tableGroups[0]->FMessage, "Table group 'G mine'");
  EXPECT_EQ(tableGroups[0]->ParentConflict, merged->MergeConflict.get());
  const std::vector<TAttributeGroupConflict*> attributeGroups = ConflictsOf<TAttributeGroupConflict>(*merged);
  ASSERT_EQ(attributeGroups.size(), 1u);
  EXPECT_EQ(attributeGroups[0]->FMessage, "Attribute group 'AG2 mine'");
  EXPECT_NE(dynamic_cast<TWholeTableMergeConflict*>(attributeGroups[0]->ParentConflict), nullptr);
}

// Both sides rename the attribute group "AG1" and theirs moves it into "AG2". The merged application
// that lost the group gets theirs' back, inside "AG2", through the conflict list; with the table gone
// nothing changes.
TEST_F(TableMerge, AnAttributeGroupLostInTheMergedApplicationComesBackAtTheirsPlace) {
  const auto group = [](TApplication& application, const std::string& name) -> TAttributeGroup* {
    for (const auto& found : T(application)->FAttributeGroups)
      if (found->Name == name) return found.get();
    return nullptr;
  };
  const struct {
    const char* name;
    bool tableGone;
  } rows[] = {{"BackInsideTheOtherGroup", false}, {"TheTableIsGone", true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    SetUp();
    group(mine, "AG1")->Name = "AG1 mine";
    TTable& theirs = *T(thrs);
    group(thrs, "AG1")->Name = "AG1 thrs";
    theirs.AttributeTree.MoveNode(theirs.AttributeTree.FindNode(group(thrs, "AG1 thrs")->FUID)->NodeId,
                                  AttributeGroupNode(theirs, "AG2"));
    const TUID groupUID = group(thrs, "AG1 thrs")->FUID;
    const std::unique_ptr<TApplication> merged = Merge();
    const std::vector<TAttributeGroupConflict*> conflicts = ConflictsOf<TAttributeGroupConflict>(*merged);
    ASSERT_EQ(conflicts.size(), 1u);
    const TUID conflict = conflicts[0]->FUID;
    if (row.tableGone) {
      merged->MultiDataSet().AskRemoveTables({T(*merged)}, true);
    } else {
      T(*merged)->RemoveAttributeGroup(groupUID);
      ASSERT_EQ(T(*merged)->GetAttributeGroup(groupUID), nullptr);
    }
    TRequestUpdateSet updates;
    merged->HandleStoreRequest(
        {{"storeid", "conflictslist"}, {"task", "ResolveThrs"}, {"items", lu_test::ConflictItems({conflict})}},
        updates);
    if (row.tableGone) {
      EXPECT_EQ(T(*merged), nullptr);
      continue;
    }
    TTable& table = *T(*merged);
    const TAttributeGroup* back = table.GetAttributeGroup(groupUID);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Name, "AG1 thrs");
    const TSmallGroupedListItem* node = table.AttributeTree.FindNode(groupUID);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->Parent.UID, AttributeGroupNode(table, "AG2"));
    EXPECT_TRUE(ConflictsOf<TAttributeGroupConflict>(*merged).empty());
  }
}

// A table that mine deleted and theirs changed: mine's choice removes it, theirs' (once it is gone)
// makes it again at its place in the table tree.
TEST_F(TableMerge, ADeletedTableIsRemovedOrMadeAgainAtItsPlace) {
  mine.MultiDataSet().AskRemoveTables({T(mine)}, true);
  T(thrs)->FDisplayName = "Theirs";
  const std::unique_ptr<TApplication> merged = Merge();
  const std::vector<TWholeTableMergeConflict*> tables = ConflictsOf<TWholeTableMergeConflict>(*merged);
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(tables[0]->FMessage, "Table 'T', Modify/Delete");
  ASSERT_NE(T(*merged), nullptr);
  TWholeTableMergeConflict& conflict = *tables[0];

  conflict.Resolve(mroMine);
  EXPECT_EQ(T(*merged), nullptr);
  EXPECT_EQ(lu_test::ErrorText([&] { conflict.GetParentXml(); }), "Unable to merge table, that table has been removed.");
  EXPECT_EQ(conflict.DisplayName(), "Table 'T', Modify/Delete");

  conflict.Resolve(mroTheirs);
  TTable* again = T(*merged);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->FDisplayName, "Theirs");
  EXPECT_EQ(again->AttributeCount(), T(thrs)->AttributeCount());
  TMultiDataSet& set = merged->MultiDataSet();
  EXPECT_EQ(set.TableTree.FindNode(TableT)->Parent.UID, TableGroupNode(*merged, "H"));
  EXPECT_TRUE(set.AttributeUIDCacheIsCurrent());
}

// A version in which the table has another class replaces the table object; the UID stays.
TEST_F(TableMerge, ResolvingWithAVersionOfAnotherClassReplacesTheTableAndKeepsItsUID) {
  auto join = std::make_unique<TTableJoin>();
  join->FUID = TableT;
  join->FName = "T";
  mine.MultiDataSet().ReplaceTable(T(mine), std::move(join)).reset();
  T(thrs)->FDisplayName = "Theirs";
  const std::unique_ptr<TApplication> merged = Merge();
  const std::vector<TWholeTableMergeConflict*> tables = ConflictsOf<TWholeTableMergeConflict>(*merged);
  ASSERT_EQ(tables.size(), 1u);
  ASSERT_EQ(ConflictsOf<TModifyModifyTypesConflict>(*merged).size(), 1u);
  EXPECT_NE(dynamic_cast<TTableJoin*>(T(*merged)), nullptr);

  tables[0]->Resolve(mroTheirs);
  TTable* resolved = T(*merged);
  ASSERT_NE(resolved, nullptr);
  EXPECT_EQ(resolved->TypeName(), "XMLTAgGlobalTable");
  EXPECT_EQ(resolved->UID(), TableT);
  EXPECT_EQ(resolved->FDisplayName, "Theirs");
  EXPECT_EQ(merged->MultiDataSet().TableTree.FindNode(TableT)->Parent.UID, TableGroupNode(*merged, "H"));

  tables[0]->Resolve(mroMine);
  EXPECT_NE(dynamic_cast<TTableJoin*>(T(*merged)), nullptr);
  EXPECT_EQ(T(*merged)->UID(), TableT);
}

// The designer's task on the conflict list takes theirs' table into the merged application and the
// conflict leaves the list.
TEST_F(TableMerge, TheConflictListsTaskResolvesATableConflict) {
  T(mine)->FDisplayName = "Mine";
  T(thrs)->FDisplayName = "Theirs";
  const std::unique_ptr<TApplication> merged = Merge();
  const std::vector<TWholeTableMergeConflict*> tables = ConflictsOf<TWholeTableMergeConflict>(*merged);
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(T(*merged)->FDisplayName, "Mine");
  TSmallGroupedListItem item;
  item.Item.UID = tables[0]->FUID;
  const TBXMLNodePtr node = MakeBXMLNode("item");
  item.tofromXML(TLoadSave(lseSaveFrontEndJson, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion), node);
  TRequestUpdateSet updates;
  merged->HandleStoreRequest(
      {{"storeid", "conflictslist"}, {"task", "ResolveThrs"}, {"items", "[" + node->WriteJSONText() + "]"}}, updates);
  ASSERT_NE(T(*merged), nullptr);
  EXPECT_EQ(T(*merged)->FDisplayName, "Theirs");
  // The reload after the resolution switches to a dashboard again, which makes the table's private filter
  // attribute; only the saved attributes come from theirs.
  const auto saved = [](TTable* table) {
    std::vector<std::string> names;
    for (TTableItem* attribute : table->GetAttributes())
      if (attribute->SaveInApplication()) names.push_back(attribute->Name());
    return names;
  };
  EXPECT_EQ(saved(T(*merged)), saved(T(thrs)));
  EXPECT_TRUE(ConflictsOf<TWholeTableMergeConflict>(*merged).empty());
}

// The table of the other class is removed first; a chosen class the registry lacks then fails, the
// table gone. The conflict stays, and another version brings the table back whole.
TEST_F(TableMerge, AChosenClassTheRegistryLacksLeavesTheTableRemoved) {
  T(mine)->FDisplayName = "Mine";
  T(thrs)->FDisplayName = "Theirs";
  const std::unique_ptr<TApplication> merged = Merge();
  const std::vector<TWholeTableMergeConflict*> tables = ConflictsOf<TWholeTableMergeConflict>(*merged);
  ASSERT_EQ(tables.size(), 1u);
  // The versions are read before mine's node is spoilt: the table tree's place is taken from them.
  for (TMergeResolveOption which : {mroBase, mroMine, mroTheirs}) merged->MergeConflict->VersionApplication(which);
  tables[0]->MineNode->FindChild("$type")->SetValue("NoSuchTable");
  EXPECT_EQ(lu_test::ErrorText([&] { tables[0]->Resolve(mroMine); }), "Unknown TypeName: NoSuchTable, application too new/old?");
  EXPECT_EQ(T(*merged), nullptr);
  EXPECT_FALSE(SavedApplication(*merged)->WriteJSONText().empty());

  ASSERT_EQ(ConflictsOf<TWholeTableMergeConflict>(*merged), tables);
  tables[0]->Resolve(mroTheirs);
  ASSERT_NE(T(*merged), nullptr);
  EXPECT_EQ(T(*merged)->FDisplayName, "Theirs");
  EXPECT_NE(T(*merged)->FindAttributeByUID(AttrA, loSearchCurrentTableOnly), nullptr);
  EXPECT_NE(T(*merged)->FindAttributeByUID(AttrB, loSearchCurrentTableOnly), nullptr);
  EXPECT_EQ(merged->MultiDataSet().TableTree.FindNode(TableT)->Parent.UID, TableGroupNode(*merged, "H"));
}

TEST(TableMergeTokens, ReferenceTokensAreRemovedAndTheTextAroundThemStays) {
  const std::string esc = "\x1b";
  const struct {
    std::string text, expected;
  } rows[] = {
      {"Join expression differs: '" + esc + "T1.x" + esc + "T where' != 'b'.", "Join expression differs: ' where' != 'b'."},
      {esc + "A" + esc + "A" + "x" + esc + "Dname" + esc + "D", "x"},
      {"a" + esc + "Bno end", "a" + esc + "Bno end"},
      {esc + "Aone" + esc + "T", esc + "Aone" + esc + "T"},
      {esc + "Xnot a token" + esc + "X", esc + "Xnot a token" + esc + "X"},
      {"plain", "plain"},
  };
  for (const auto& row : rows) EXPECT_EQ(RemoveReferenceTokens(row.text), row.expected) << row.text;
}

// A join table over the global table whose expression both sides change: one join-expression
// conflict; the merged table keeps mine's until it is resolved, and base's choice takes theirs.
class JoinExpressionMerge : public TableMerge {
 protected:
  void SetUp() override {
    SetUUIDSeed(FixedUUIDSeed());
    TApplication first(Designer.get());
    first.InitNewApplication();
    auto join = std::make_unique<TTableJoin>();
    join->FUID = JoinJ;
    join->FName = "J";
    join->FJoinExpression.SetText("Globals where true");
    first.MultiDataSet().AddTable(std::move(join), TUID::TreeRootId(), 0);
    const TBXMLNodePtr stored = SavedApplication(first);
    for (TApplication* version : {&base, &mine, &thrs}) LoadApplication(*version, stored);
  }
  static TTableJoin& J(TApplication& app) { return dynamic_cast<TTableJoin&>(*app.MultiDataSet().Tables.Find(JoinJ)); }
  TUID CompiledJoinVersions();
  TTableJoin& J2(TApplication& app) const {
    return dynamic_cast<TTableJoin&>(*app.MultiDataSet().Tables.Find(J2UID));
  }

  const TUID JoinA{0x7B, 1};
  TUID J2UID;
};

TEST_F(JoinExpressionMerge, BothSidesChangingTheExpressionIsOneConflictResolvedByTheChosenSide) {
  J(mine).FJoinExpression.SetText("Globals where 1 = 1");
  J(thrs).FJoinExpression.SetText("Globals where 2 = 2");
  const std::unique_ptr<TApplication> merged = Merge();
  const std::vector<TTableJoinExpressionConflict*> conflicts = ConflictsOf<TTableJoinExpressionConflict>(*merged);
  ASSERT_EQ(conflicts.size(), 1u);
  TTableJoinExpressionConflict& conflict = *conflicts[0];
  EXPECT_EQ(conflict.DisplayName(), "Join expression differs: 'Globals where 1 = 1' != 'Globals where 2 = 2'.");
  EXPECT_EQ(conflict.ItemUID(), JoinJ);
  EXPECT_EQ(conflict.DetailsJSON().GetJSON(),
            "{\"mineExpression\":\"Globals where 1 = 1\",\"theirsExpression\":\"Globals where 2 = 2\"}");
  EXPECT_EQ(J(*merged).FJoinExpression.Text(), "Globals where 1 = 1");
  EXPECT_THAT(SavedApplication(*merged)->WriteJSONText(), HasSubstr("\"MergeJoinExpression\""));

  conflict.Resolve(mroBase);
  EXPECT_EQ(J(*merged).FJoinExpression.Text(), "Globals where 2 = 2");
  conflict.Resolve(mroMine);
  EXPECT_EQ(J(*merged).FJoinExpression.Text(), "Globals where 1 = 1");
}

TEST_F(JoinExpressionMerge, OneSideChangingTheExpressionIsNoConflict) {
  J(thrs).FJoinExpression.SetText("Globals where 2 = 2");
  const std::unique_ptr<TApplication> merged = Merge();
  EXPECT_TRUE(ConflictsOf<TTableJoinExpressionConflict>(*merged).empty());
  EXPECT_EQ(J(*merged).FJoinExpression.Text(), "Globals where 2 = 2");
}

TEST_F(JoinExpressionMerge, TheExpressionConflictOfATableThatIsGoneOrNoJoinFails) {
  J(mine).FJoinExpression.SetText("Globals where 1 = 1");
  J(thrs).FJoinExpression.SetText("Globals where 2 = 2");
  const std::unique_ptr<TApplication> merged = Merge();
  const std::vector<TTableJoinExpressionConflict*> conflicts = ConflictsOf<TTableJoinExpressionConflict>(*merged);
  ASSERT_EQ(conflicts.size(), 1u);
  merged->MultiDataSet().AskRemoveTables({&J(*merged)}, true);
  EXPECT_EQ(lu_test::ErrorText([&] { conflicts[0]->Resolve(mroTheirs); }), "Table not found.");
}

// A compiled join over the global table with a join attribute of its "A": resolving the expression
// keeps the join attribute and its UID.
// Base, mine and theirs hold a compiled join "J2" over the global table with a join attribute (UID JoinA)
// of the global attribute "A"; the path of the global table is returned.
TUID JoinExpressionMerge::CompiledJoinVersions() {
  TApplication first(Designer.get());
  first.InitNewApplication();
  TTable* globals = first.MultiDataSet().GetGlobalTable();
  TTableItem* a = AddExpression(globals, "A", "1", AttrA);
  TTableJoin* join = lu_test::AddCompiledJoin(first.MultiDataSet(), "Globals where true", "J2");
  TUID path;
  for (const TTableLookupPathEntry& entry : join->Lookup().Entries)
    if (entry.TableName.UID == globals->UID()) path = entry.PathId;
  EXPECT_FALSE(path.empty());
  EXPECT_NE(join->UpdateAddAttribute(a, path, TTableJoin::aaAddNewFromBase, JoinA), nullptr);
  J2UID = join->FUID;
  const TBXMLNodePtr stored = SavedApplication(first);
  for (TApplication* version : {&base, &mine, &thrs}) Reload(*version, stored);
  return path;
}

TEST_F(JoinExpressionMerge, ResolvingTheExpressionOfAJoinWithJoinAttributesKeepsThem) {
  const TUID path = CompiledJoinVersions();
  J2(mine).FJoinExpression.SetText("Globals where 1 = 1");
  J2(thrs).FJoinExpression.SetText("Globals where 2 = 2");
  const std::unique_ptr<TApplication> merged = Merge();
  const std::vector<TTableJoinExpressionConflict*> conflicts = ConflictsOf<TTableJoinExpressionConflict>(*merged);
  ASSERT_EQ(conflicts.size(), 1u);
  conflicts[0]->Resolve(mroTheirs);
  TTableJoin& resolved = J2(*merged);
  EXPECT_EQ(resolved.FJoinExpression.Text(), "Globals where 2 = 2");
  const TTableItem* kept = resolved.FindItemByOriginAndPath(AttrA, path);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->UID(), JoinA);
  EXPECT_EQ(resolved.AttributeCount(), J2(thrs).AttributeCount());
}

// Theirs joins a second table "T" (attributes "B" and "C") into "J2" and makes a join attribute of "B"
// (UID JoinB); mine changes only the expression. Theirs' choice takes its lookup and adds the join
// attributes the merged join lacks: "B" with theirs' UID, "C" with one of its own.
TEST_F(JoinExpressionMerge, ResolvingWithALookupOverAnotherTableAddsItsJoinAttributes) {
  const TUID JoinB{0x7B, 2}, AttrC{0x7A, 5};
  const std::string theirsText = "Globals leftjoin T on A = B";
  TApplication first(Designer.get());
  first.InitNewApplication();
  TMultiDataSet& set = first.MultiDataSet();
  TTableItem* a = AddExpression(set.GetGlobalTable(), "A", "1", AttrA);
  auto other = std::make_unique<TTableGlobal>();
  other->FUID = TableT;
  other->FName = "T";
  TTable* t = set.AddTable(std::move(other), TUID::TreeRootId(), 0);
  AddExpression(t, "B", "1", AttrB);
  AddExpression(t, "C", "2", AttrC);
  TTableJoin* join = lu_test::AddCompiledJoin(set, "Globals where true", "J2");
  J2UID = join->FUID;
  TUID globalsPath;
  for (const TTableLookupPathEntry& entry : join->Lookup().Entries)
    if (entry.TableName.UID == set.GetGlobalTable()->UID()) globalsPath = entry.PathId;
  ASSERT_NE(join->UpdateAddAttribute(a, globalsPath, TTableJoin::aaAddNewFromBase, JoinA), nullptr);
  const TBXMLNodePtr stored = SavedApplication(first);
  for (TApplication* version : {&base, &mine, &thrs}) Reload(*version, stored);

  J2(mine).FJoinExpression.SetText("Globals where 1 = 1");
  TTableJoin& theirs = J2(thrs);
  lu_test::CompileJoin(thrs.MultiDataSet(), &theirs, theirsText);
  // The global table keeps its path; the new entries get paths of their own.
  TUID tPath;
  for (int32_t i = 0; i < theirs.Lookup().size(); ++i) {
    TTableLookupPathEntry& entry = theirs.Lookup().Entry(i);
    entry.PathId = TUID(0x71, 1 + i);
    if (entry.TableName.UID == thrs.MultiDataSet().GetGlobalTable()->UID()) entry.PathId = globalsPath;
    if (entry.TableName.UID == TableT) tPath = entry.PathId;
  }
  ASSERT_FALSE(tPath.empty());
  ASSERT_NE(theirs.UpdateAddAttribute(thrs.MultiDataSet().GetAttributeByUIDNoCreate(AttrB), tPath,
                                      TTableJoin::aaAddNewFromBase, JoinB),
            nullptr);

  const std::unique_ptr<TApplication> merged = Merge();
  const std::vector<TTableJoinExpressionConflict*> conflicts = ConflictsOf<TTableJoinExpressionConflict>(*merged);
  ASSERT_EQ(conflicts.size(), 1u);
  EXPECT_EQ(J2(*merged).Lookup().size(), J2(mine).Lookup().size());
  // The merged join keeps mine's lookup, which has no path to "T": no join attribute of it is left.
  EXPECT_EQ(merged->MultiDataSet().GetAttributeByUIDNoCreate(JoinB), nullptr);
  conflicts[0]->Resolve(mroTheirs);

  TTableJoin& resolved = J2(*merged);
  EXPECT_EQ(resolved.FJoinExpression.Text(), theirsText);
  EXPECT_EQ(resolved.Lookup().size(), theirs.Lookup().size());
  const TTableItem* keptA = resolved.FindItemByOriginAndPath(AttrA, globalsPath);
  ASSERT_NE(keptA, nullptr);
  EXPECT_EQ(keptA->UID(), JoinA);
  const TTableItem* b = resolved.FindItemByOriginAndPath(AttrB, tPath);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->UID(), JoinB);
  EXPECT_EQ(b->Table(), &resolved);
  const TTableItem* c = resolved.FindItemByOriginAndPath(AttrC, tPath);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->Table(), &resolved);
  EXPECT_NE(c->UID(), JoinB);
  EXPECT_TRUE(merged->MultiDataSet().AttributeUIDCacheIsCurrent());
}

// Both sides add settings of one path that differ: a conflict named after the path's table.
TEST_F(JoinExpressionMerge, PathSettingsBothSidesAddedDifferentlyAreANamedConflict) {
  const TUID path = CompiledJoinVersions();
  J2(mine).FTableInfo = {{path, true}};
  J2(thrs).FTableInfo = {{path, false}};
  const std::unique_ptr<TApplication> merged = Merge();
  const std::vector<TBasicXMLMergeConflictNamed*> named = ConflictsOf<TBasicXMLMergeConflictNamed>(*merged);
  ASSERT_EQ(named.size(), 1u);
  EXPECT_THAT(named[0]->DisplayName(), HasSubstr("Subtable Globals"));
  EXPECT_NE(dynamic_cast<TWholeTableMergeConflict*>(named[0]->ParentConflict), nullptr);
  EXPECT_FALSE(named[0]->ChildConflicts.empty());
  EXPECT_TRUE(ConflictsOf<TTableJoinExpressionConflict>(*merged).empty());
}

// A difference of a table new in the newer version is against a fresh table of its class: keys at
// their defaults show nothing.
TEST_F(TableMerge, ADifferenceOfANewTableComparesWithAFreshTableOfItsClass) {
  auto table = std::make_unique<TTableGlobal>();
  table->FUID = TUID(0x7A, 9);
  table->FName = "New";
  thrs.MultiDataSet().AddTable(std::move(table), TUID::TreeRootId(), 0);
  const std::unique_ptr<TApplicationMergeConflict> differences = DiffApplications(base, thrs, cpDiff);
  TWholeTableMergeConflict* found = nullptr;
  std::function<void(TMergeConflict&)> walk = [&](TMergeConflict& conflict) {
    for (const auto& child : conflict.ChildConflicts) {
      if (auto* whole = dynamic_cast<TWholeTableMergeConflict*>(child.get()); whole && whole->TableUID == TUID(0x7A, 9))
        found = whole;
      walk(*child);
    }
  };
  walk(*differences);
  ASSERT_NE(found, nullptr);
  std::vector<std::string> paths;
  for (const auto& child : found->ChildConflicts) paths.push_back(child->NodePath());
  for (const std::string& path : paths) {
    EXPECT_THAT(path, testing::Not(HasSubstr("MayBeGlobal")));
    EXPECT_THAT(path, testing::Not(HasSubstr("OutputInDataServer")));
  }
  EXPECT_THAT(testing::PrintToString(paths), HasSubstr("Name"));
}

}  // namespace
}  // namespace DudizezAzevoz

namespace DudizezAzevoz {
namespace {

// A difference of an attribute new in the newer version compares it with a fresh item of its class;
// an item without a view layout has no level key to leave out.
TEST_F(TableMerge, ADifferenceOfANewAttributeWithoutLayoutNamesIt) {
  AddExpression(T(thrs), "C", "3", TUID(0x7A, 10));
  const std::unique_ptr<TApplicationMergeConflict> differences = DiffApplications(base, thrs, cpDiff);
  TAttributeMergeConflict* found = nullptr;
  std::function<void(TMergeConflict&)> walk = [&](TMergeConflict& conflict) {
    for (const auto& child : conflict.ChildConflicts) {
      if (auto* attribute = dynamic_cast<TAttributeMergeConflict*>(child.get()); attribute && attribute->AttrID == TUID(0x7A, 10))
        found = attribute;
      walk(*child);
    }
  };
  walk(*differences);
  EXPECT_NE(found, nullptr);
}

}  // namespace
}  // namespace DudizezAzevoz

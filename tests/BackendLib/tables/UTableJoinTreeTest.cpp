// The designer's tree of join and union tables: sub-table branches that show a source table's tree
// through the join's own attributes, the checks of union and join attributes, renaming through joins
// and unions, and the repair of unions whose members went away.

#include "application/requests/UTableTreeJson.h"
#include "data/UAttributeUnion.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/common/ProgramFolder.h"
#include "fixtures/core/ScratchCore.h"
#include "fixtures/data/JoinTesting.h"
#include "fixtures/tables/TableTesting.h"
#include "json/UJSONBuilder.h"
#include "json/UJSONRoutines.h"
#include "log/ULogging.h"
#include "tableitems/UTableItemGhost.h"
#include "tables/UMultiDataSet.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

using namespace lu_test;
using lu_test::ErrorText;
using testing::Contains;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

const TUID JoinNode(0x200, 1), CasesNode(0x200, 2), EventsNode(0x200, 3), ColorNode(0x200, 4), AmountNode(0x200, 5),
    ActivityNode(0x200, 6), UnionNode(0x200, 7), MeasuresNode(0x200, 8);
const TUID Measures(0x7, 1);

// The tree as stored beside the test program, pretty-printed so that a change shows by line.
void ExpectGolden(const std::string& name, const std::string& json) {
  const std::string text = PrettyPrintJSON(R"({"tree":)" + json + "}") + "\n";
  if (const char* folder = std::getenv("LUMORA_WRITE_GOLDEN")) {
    std::ofstream(std::filesystem::path(folder) / name, std::ios::binary) << text;
    GTEST_SKIP() << "written";
  }
  const std::filesystem::path path = lu_test::RunningProgramFolder() / "data/tables" / name;
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << path;
  std::stringstream golden;
  golden << in.rdbuf();
  EXPECT_EQ(text, golden.str());
}

// "Cases" shows the group "Measures" holding Amount, then Color; "Events" shows Activity. Every node
// has a fixed UID, the join's items too; the sources' items come from the fixed seed.
class JoinTrees : protected lu_test::ScratchCoreBase, public JoinFixture {
 protected:
  JoinTrees() : JoinFixture(ScratchCore.get()) {}

  static void Node(TTable& table, const TUID& nodeId, TGroupedListItemType type, const TUID& item,
                   const TUID& parent = TUID::TreeRootId()) {
    lu_test::AddTreeNode(table, nodeId, type, item, parent);
  }
  void SetUp() override {
    JoinFixture::SetUp();
    auto group = std::make_unique<TAttributeGroup>();
    group->FUID = Measures;
    group->Name = "Measures";
    Cases->FAttributeGroups.Add(std::move(group));
    Node(*Cases, MeasuresNode, glAttributeGroup, Measures);
    Node(*Cases, AmountNode, glAttribute, Amount->UID(), MeasuresNode);
    Node(*Cases, ColorNode, glAttribute, Color->UID());
    Node(*Events, ActivityNode, glAttribute, Activity->UID());
    Node(*Join, CasesNode, glSubTable, PathCases);
    Node(*Join, EventsNode, glSubTable, PathEvents);
    DataSet.RebuildAttributeUIDCache(false);
  }
  TTableItemJoin* JoinItem(TTableItem& original, const TUID& path, const TUID& uid) {
    auto item = std::make_unique<TTableItemJoin>(nullptr);
    item->OriginalAttribute = TOriginalAttribute(TTableItemRef{{original.UID(), original.Name()}}, path);
    item->SetUID(uid);
    auto* added = static_cast<TTableItemJoin*>(Join->AddAttribute(std::move(item), false, false));
    DataSet.RebuildAttributeUIDCache(false);
    return added;
  }
  // Turns the join into a union of its two leaves.
  void MakeUnionTable() { Join->Lookup().Entry(0).isUnion = true; }
  TAttributeUnion* AddUnion(const std::string& name, const TUID& uid,
                            const std::vector<std::pair<TTableItem*, TUID>>& branches) {
    auto made = std::make_unique<TAttributeUnion>(nullptr);
    made->SetName(name);
    made->SetUID(uid);
    for (const auto& [original, path] : branches) made->AddBranch(original->UID(), path);
    auto* added = static_cast<TAttributeUnion*>(Join->AddAttribute(std::move(made), false, false));
    DataSet.RebuildAttributeUIDCache(false);
    return added;
  }
  std::string TreeJson(std::vector<std::string>* log = nullptr) {
    TJSONArray array;
    Join->JsonAttributeTreeChecked(array, JoinNode);
    const std::vector<std::string> lines = TakeCollectedLogMessages();
    if (log) *log = lines;
    return array.GetJSON();
  }
};

// A sub-table shows its source's tree through the join attributes, under identifiers derived from
// the sub-table's node; a source item without a join attribute is left out, and so is a sub-table
// that shows nothing. Collapsed state and the path's auto-hide setting reach the node.
TEST_F(JoinTrees, GoldenJoinBranches) {
  JoinItem(*Amount, PathCases, TUID(0x6A, 2));
  JoinItem(*Color, PathCases, TUID(0x6A, 1));
  Join->GetTableInfo(PathCases).AutoHideAttrs = true;
  TSmallGroupedListItem casesNode;
  casesNode.Item.UID = PathCases;
  App.SetItemCollapsedState(casesNode, true);
  const std::string json = TreeJson();
  EXPECT_THAT(json, Not(HasSubstr(PathEvents.ToString()))) << "Events shows nothing here";
  EXPECT_THAT(json, HasSubstr(TUID::Combine(CasesNode, ColorNode).ToString()));
  ExpectGolden("join_tree.json", json);
}

// A union shows once, under the first sub-table that reaches one of its originals; a later
// sub-table shows the unions of its own originals only.
TEST_F(JoinTrees, GoldenUnionBranches) {
  MakeUnionTable();
  TTableItem* kind = lu_test::AddPlainAttribute(Events, "Kind", adtString, {"x", "y", "x", "y", "x"});
  Node(*Events, TUID(0x200, 10), glAttribute, kind->UID());
  AddUnion("Label", TUID(0x6B, 1), {{Color, PathCases}, {Activity, PathEvents}});
  AddUnion("Kind", TUID(0x6B, 2), {{kind, PathEvents}});
  std::vector<std::string> log;
  const std::string json = TreeJson(&log);
  EXPECT_THAT(log, IsEmpty());
  ExpectGolden("union_tree.json", json);
}

// A nested call with an outer filter passes only public join attributes, and its derived
// identifiers stay unique under the outer parent.
TEST_F(JoinTrees, AnOuterFilterSeesOnlyPublicJoinAttributes) {
  TTableItemJoin* color = JoinItem(*Color, PathCases, TUID(0x6A, 1));
  JoinItem(*Amount, PathCases, TUID(0x6A, 2))->FAvailability = aaPrivate;
  TJSONArray array;
  std::unordered_set<TUID> displayed;
  const int32_t count = JsonAttributeTree(*Join, array, TUID(9, 9), displayed, [](TTableItem* a) { return a; });
  EXPECT_EQ(count, 1) << "the join's own node: the nodes of the source's tree are the source's count";
  EXPECT_EQ(displayed, std::unordered_set<TUID>{color->UID()});
  EXPECT_THAT(array.GetJSON(), HasSubstr(TUID::Combine(TUID::Combine(TUID(9, 9), CasesNode), ColorNode).ToString()));
}

TEST_F(JoinTrees, ASubTableWithoutItsPathFailsItsAssertion) {
  Node(*Join, TUID(0x200, 9), glSubTable, PathMissing);
  TJSONArray array;
  EXPECT_THAT(ErrorText([&] { Join->JsonAttributeTreeChecked(array, JoinNode); }), HasSubstr("Info"));
}

// The checks of union and join attributes: each finding is a log line; the attributes stay.
TEST_F(JoinTrees, UnionAndJoinChecks) {
  MakeUnionTable();
  TTableItem* temporary = lu_test::AddPlainAttribute(Cases, "Scratch", adtString, {"", "", ""});
  temporary->TempAttributeFor = taExpressionEditor;
  DataSet.RebuildAttributeUIDCache(false);
  AddUnion("Mixed", TUID(0x6B, 1), {{Activity, PathEvents}, {temporary, PathCases}});
  AddUnion("Twice", TUID(0x6B, 2), {{Color, PathCases}, {Amount, PathCases}});
  std::vector<std::string> log;
  TreeJson(&log);
  EXPECT_THAT(log, Contains("Error: Joined.?U.Mixed has original attribute with incompatible save-in-application "
                            "state."));
  EXPECT_THAT(log, Contains(HasSubstr("Error: Joined.?U.Twice has original attributes in the same table, please set "
                                      "input attributes for this union which share the same table to private (and "
                                      "then back to public). ")));

  // A temporary union whose originals differ in saved state.
  Join->AttributeAt(0)->TempAttributeFor = taExpressionEditor;
  TreeJson(&log);
  EXPECT_THAT(log, Contains("Error: Joined.?U.Mixed has original attributes with different save-in-application "
                            "states."));
}

TEST_F(JoinTrees, ASavedJoinAttributeOfATemporaryOriginalIsReported) {
  TTableItem* temporary = lu_test::AddPlainAttribute(Cases, "Scratch", adtString, {"", "", ""});
  temporary->TempAttributeFor = taExpressionEditor;
  JoinItem(*temporary, PathCases, TUID(0x6A, 3));
  std::vector<std::string> log;
  TreeJson(&log);
  EXPECT_THAT(log, Contains("Error: Joined.Cases.Scratch has original attribute with incompatible save-in-application "
                            "state."));
}

// A union with a missing original is removed while the tree is written, and the attribute that takes
// its place in the table is still checked.
TEST_F(JoinTrees, AUnionWithAMissingOriginalIsRemoved) {
  MakeUnionTable();
  AddUnion("Lost", TUID(0x6B, 1), {{Color, PathCases}});
  TAttributeUnion* lost = static_cast<TAttributeUnion*>(Join->AttributeAt(0));
  lost->FOriginalAttributes[0].Attribute.UID = TUID(0xDEAD, 1);
  AddUnion("After", TUID(0x6B, 2), {{Color, PathCases}, {Amount, PathCases}});
  std::vector<std::string> log;
  TreeJson(&log);
  EXPECT_THAT(log, Contains("Error: Joined.?U.Lost Removed."));
  EXPECT_THAT(log, Contains(HasSubstr("Error: Joined.?U.After has original attributes in the same table")));
  EXPECT_EQ(Join->FindAttributeByUID(TUID(0x6B, 1), loSearchCurrentTableOnly), nullptr);
  EXPECT_NE(Join->FindAttributeByUID(TUID(0x6B, 2), loSearchCurrentTableOnly), nullptr);
}

// An original that a removal pointed at the broken reference names an item, the broken-reference ghost:
// the union stays, also before anything asked for that ghost.
TEST_F(JoinTrees, AUnionWhoseOriginalIsTheBrokenReferenceStays) {
  MakeUnionTable();
  AddUnion("Broken", TUID(0x6B, 3), {{Color, PathCases}});
  auto* broken = static_cast<TAttributeUnion*>(Join->AttributeAt(0));
  broken->FOriginalAttributes[0].Attribute.UID = TUID::BrokenReference();
  ASSERT_EQ(DataSet.GetAttributeByUIDNoCreate(TUID::BrokenReference()), nullptr);
  std::vector<std::string> log;
  TreeJson(&log);
  EXPECT_THAT(log, Not(Contains("Error: Joined.?U.Broken Removed.")));
  EXPECT_NE(Join->FindAttributeByUID(TUID(0x6B, 3), loSearchCurrentTableOnly), nullptr);
}

// Renaming a join attribute renames what it stands for; renaming a member of a linked union reports
// the union whose names no longer match.
TEST_F(JoinTrees, RenamingThroughJoinsAndUnions) {
  TTableItemJoin* joined = JoinItem(*Color, PathCases, TUID(0x6A, 1));
  EXPECT_EQ(DataSet.RenameItem(joined, {{"newname", "Colour"}, {"linknames", "true"}}), "[]");
  EXPECT_EQ(Color->DisplayName(), "Colour");
  EXPECT_EQ(Color->Name(), "Colour");

  MakeUnionTable();
  TAttributeUnion* label = AddUnion("Colour", TUID(0x6B, 1), {{Color, PathCases}, {Activity, PathEvents}});
  const std::string reported =
      R"([{"uid":"000000000000006B0000000000000001","Name":"Joined.)" + label->ListName() + R"("}])";
  // The union's short name follows its first member; any member whose new name differs reports it.
  EXPECT_EQ(DataSet.RenameItem(Activity, {{"newname", "Step"}, {"linknames", "true"}}), reported);
  EXPECT_EQ(DataSet.RenameItem(Color, {{"newname", "Shade"}, {"linknames", "true"}}), reported);
  EXPECT_EQ(DataSet.RenameItem(Amount, {{"newname", "Sum"}, {"linknames", "true"}}), "[]") << "in no union";
}

TEST_F(JoinTrees, RenamingAUnion) {
  MakeUnionTable();
  TAttributeUnion* label = AddUnion("Label", TUID(0x6B, 1), {{Color, PathCases}, {Activity, PathEvents}});
  EXPECT_EQ(ErrorText([&] { DataSet.RenameItem(label, {{"newname", " "}, {"linknames", "false"}}); }),
            "The display name can't be empty.");
  // Linked names take the first member's display name; the request names the internal name.
  EXPECT_EQ(DataSet.RenameItem(label, {{"newname", " "}, {"linknames", "true"}, {"internalname", "Tint"}}), "[]");
  EXPECT_TRUE(label->FLinkedName);
  EXPECT_EQ(label->DisplayName(), Color->DisplayName());
  EXPECT_EQ(label->ShortName(), "Tint");

  DataSet.RenameItem(label, {{"newname", "Shown"}, {"linknames", "false"}, {"internalname", "Kept"}});
  EXPECT_EQ(label->DisplayName(), "Shown");
  EXPECT_EQ(label->ShortName(), "Kept");
  // With a custom display name the members whose names differ are reported.
  const std::string answer = DataSet.RenameItem(
      label, {{"newname", "Shown"}, {"linknames", "false"}, {"internalname", "Kept"}, {"usecustomdisplayname", "true"}});
  EXPECT_THAT(answer, HasSubstr(Color->UID().ToString()));
  EXPECT_THAT(answer, HasSubstr(Activity->UID().ToString()));
}

// Members that went away are split off and the ghosts left for them go when nothing uses them; a
// union left without members goes the same way.
TEST_F(JoinTrees, RepairingUnions) {
  MakeUnionTable();
  TAttributeUnion* kept = AddUnion("Kept", TUID(0x6B, 1), {{Color, PathCases}, {Activity, PathEvents}});
  TAttributeUnion* gone = AddUnion("Gone", TUID(0x6B, 2), {{Activity, PathEvents}});
  kept->FOriginalAttributes[1].Attribute.UID = TUID(0xDEAD, 1);
  gone->FOriginalAttributes[0].Attribute.UID = TUID(0xDEAD, 2);
  const int32_t before = Join->AttributeCount();
  DataSet.RepairUnionAttributes();
  ASSERT_EQ(kept->OriginalCount(), 1);
  EXPECT_EQ(kept->FOriginalAttributes[0].Attribute.UID, Color->UID());
  EXPECT_EQ(Join->FindAttributeByUID(TUID(0x6B, 2), loSearchCurrentTableOnly), nullptr);
  EXPECT_EQ(Join->AttributeCount(), before - 1);
  for (TTableItem* a : Join->GetAttributes()) EXPECT_EQ(dynamic_cast<TTableItemGhost*>(a), nullptr) << a->Name();

  const int32_t repaired = Join->AttributeCount();
  DataSet.RepairUnionAttributes();
  EXPECT_EQ(Join->AttributeCount(), repaired) << "a second repair finds nothing";
}

}  // namespace

#include "data/UTableJoin.h"

#include "UStreams.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "fixtures/tableitems/TableItemTesting.h"
#include "fixtures/tables/TableTesting.h"
#include "model/ULoadSaveContext.h"
#include "storage/document/UBXMLDocument.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::AssertionLine;
using lu_test::ErrorText;
using lu_test::CurrentLoadSave;
using testing::ElementsAre;

const TUID PathLeft(0x1, 0x11), PathRight(0x1, 0x22), PathOther(0x1, 0x33);

std::string JSONText(const TBXMLNodePtr& node) {
  TStringStream stream;
  WriteBXMLJSON(stream, node);
  return stream.TakeData();
}

// Join tables over test tables, each join's lookup tree a join of two leaves.
class JoinModel : public lu_test::TableSetFixture {
 protected:
  TTable* Cases = nullptr;
  TTable* Events = nullptr;

  void SetUp() override {
    TableSetFixture::SetUp();
    Cases = AddTestTable("Cases", TUID(0x10, 1), 3);
    Events = AddTestTable("Events", TUID(0x20, 2), 5);
  }

  TTableJoin* AddJoin(const std::string& name, const TUID& uid) {
    auto join = std::make_unique<TTableJoin>();
    join->FUID = uid;
    join->FName = name;
    return static_cast<TTableJoin*>(DataSet.AddTableWithoutNode(std::move(join), true));
  }
  // The root joins the two leaves, which follow it.
  static void JoinLeaves(TTableJoin& join, const TUID& left, const TUID& right, const TUID& leftPath = PathLeft,
                         const TUID& rightPath = PathRight) {
    TTableLookupInfo& lookup = join.Lookup();
    lookup.Clear();
    TTableLookupPathEntry& root = lookup.AddPathEntry();
    root.PathLabel = "?Root";
    root.LeftOffset = 1;
    root.RightOffset = 2;
    TTableLookupPathEntry& first = lookup.AddPathEntry();
    first.PathLabel = "?L";
    first.ParentOffset = -1;
    first.TableName.UID = left;
    first.PathId = leftPath;
    TTableLookupPathEntry& second = lookup.AddPathEntry();
    second.PathLabel = "?R";
    second.ParentOffset = -2;
    second.TableName.UID = right;
    second.PathId = rightPath;
  }
  static TBXMLNodePtr Saved(TTableJoin& join, TLoadSaveEnum mode, TLoadSaveContext* context = nullptr) {
    const TBXMLNodePtr node = MakeBXMLNode("Table");
    join.tofromXML(CurrentLoadSave(mode, context), node);
    return node;
  }
};

// Every stored setting comes back, and saving the loaded table gives the same document.
TEST_F(JoinModel, SettingsRoundTrip) {
  TTableJoin* join = AddJoin("Joined", TUID(0x60, 6));
  JoinLeaves(*join, Cases->UID(), Events->UID());
  join->Lookup().Entry(2).TableAlias = "E";
  join->Lookup().Entry(0).isUnion = true;
  join->FJoinExpression.SetText("join(Cases, Events)");
  join->FMaxRowCount = 1234;
  join->FTableInfo = {{PathRight, true}, {PathLeft, false}};
  for (const TLoadSaveEnum save : {lseSaveXML, lseSaveJson}) {
    const TBXMLNodePtr stored = Saved(*join, save);
    const TLoadSaveEnum load = save == lseSaveXML ? lseLoadXML : lseLoadJson;
    TTableJoin read;
    read.tofromXML(CurrentLoadSave(load), stored);
    EXPECT_EQ(read.FJoinExpression.Text(), "join(Cases, Events)") << save;
    EXPECT_EQ(read.FMaxRowCount, 1234) << save;
    ASSERT_EQ(read.Lookup().size(), 3) << save;
    EXPECT_TRUE(read.isUnion()) << save;
    EXPECT_EQ(read.GetPathInfo(PathRight)->TableAlias, "E") << save;
    EXPECT_EQ(read.GetPathInfo(PathRight)->TableName.UID, Events->UID()) << save;
    ASSERT_EQ(read.FTableInfo.size(), 2u) << save;
    EXPECT_EQ(read.FTableInfo[0].PathId, PathRight) << save;
    EXPECT_TRUE(read.FTableInfo[0].AutoHideAttrs) << save;
    EXPECT_FALSE(read.FTableInfo[1].AutoHideAttrs) << save;
    EXPECT_FALSE(read.Initialized()) << save;
    EXPECT_EQ(JSONText(Saved(read, save)), JSONText(stored)) << save;
  }
}

// A document without "MaxRowCount" gives the default limit; the hash form leaves the path settings
// out, every other form writes them.
TEST_F(JoinModel, DefaultsAndWhatEachFormWrites) {
  TTableJoin* join = AddJoin("Joined", TUID(0x60, 6));
  JoinLeaves(*join, Cases->UID(), Events->UID());
  join->FTableInfo = {{PathLeft, true}};
  const TBXMLNodePtr stored = Saved(*join, lseSaveXML);
  stored->RemoveChild(stored->FindChild("MaxRowCount"));
  TTableJoin read;
  read.FMaxRowCount = 7;
  read.tofromXML(CurrentLoadSave(lseLoadXML), stored);
  EXPECT_EQ(read.FMaxRowCount, 100000000);

  const struct {
    TLoadSaveEnum Mode;
    bool WritesTableInfo;
  } rows[] = {{lseSaveXML, true}, {lseSaveJson, true}, {lseSaveFrontEndJson, true}, {lseSaveForHash, false}};
  for (const auto& row : rows) {
    const TBXMLNodePtr node = Saved(*join, row.Mode);
    EXPECT_EQ(node->FindChild("TableInfo") != nullptr, row.WritesTableInfo) << row.Mode;
    EXPECT_NE(node->FindChild("LookupInfo"), nullptr) << row.Mode;
    EXPECT_NE(node->FindChild("JoinExpression"), nullptr) << row.Mode;
  }
}

// Path settings that name no lookup path go on load; the others keep their order.
TEST_F(JoinModel, LoadDropsSettingsOfUnknownPaths) {
  TTableJoin* join = AddJoin("Joined", TUID(0x60, 6));
  JoinLeaves(*join, Cases->UID(), Events->UID());
  join->FTableInfo = {{PathRight, true}, {TUID(), true}, {PathOther, true}, {PathLeft, true}};
  TTableJoin read;
  read.tofromXML(CurrentLoadSave(lseLoadXML), Saved(*join, lseSaveXML));
  ASSERT_EQ(read.FTableInfo.size(), 2u);
  EXPECT_EQ(read.FTableInfo[0].PathId, PathRight);
  EXPECT_EQ(read.FTableInfo[1].PathId, PathLeft);
}

// The pass that converts old names does not visit the join expression.
TEST_F(JoinModel, ConvertingOldNamesSkipsTheExpression) {
  TTableJoin* join = AddJoin("Joined", TUID(0x60, 6));
  join->FJoinExpression.SetText("Cases");
  TLoadSaveContext context;
  context.Kind = rtConvertFromOldNames;
  EXPECT_EQ(Saved(*join, lseSaveXML, &context)->FindChild("JoinExpression"), nullptr);
  context.Kind = rtNone;
  EXPECT_NE(Saved(*join, lseSaveXML, &context)->FindChild("JoinExpression"), nullptr);
}

// Stored lookup paths that do not form a tree are refused with no paths left, a cycle among them
// included, instead of being walked.
TEST_F(JoinModel, DamagedLookupTreesAreRefused) {
  TTableJoin* join = AddJoin("Joined", TUID(0x60, 6));
  JoinLeaves(*join, Cases->UID(), Events->UID());
  const struct {
    const char* Name;
    int32_t Entry;
    const char* Key;
    const char* Value;
    const char* Message;
  } rows[] = {
      {"root has a parent", 0, "ParentOffset", "1",
       "The lookup paths of a join are damaged: entry 0 is the root but has a parent."},
      {"child points back", 1, "LeftOffset", "-1",
       "The lookup paths of a join are damaged: entry 1 has a child outside the paths."},
      {"parent after child", 2, "ParentOffset", "0",
       "The lookup paths of a join are damaged: entry 2 has no parent before it."},
      {"offset missing, so 1", 1, "RightOffset", "",
       "The lookup paths of a join are damaged: entry 1 has a second child without a first."},
  };
  for (const auto& row : rows) {
    const TBXMLNodePtr stored = Saved(*join, lseSaveXML);
    const TBXMLNodePtr entry = ChildNodesOf(stored->FindChild("LookupInfo"))[static_cast<size_t>(row.Entry)];
    if (std::string(row.Value).empty()) {
      entry->RemoveChild(entry->FindChild(row.Key));
    } else {
      entry->FindChild(row.Key)->SetValue(row.Value);
    }
    TTableJoin read;
    EXPECT_EQ(ErrorText<DamagedLookupInfo>([&] { read.tofromXML(CurrentLoadSave(lseLoadXML), stored); }), row.Message)
        << row.Name;
    EXPECT_EQ(read.Lookup().size(), 0) << row.Name;
  }
}

// The queries over the lookup paths.
TEST_F(JoinModel, PathQueries) {
  TTableJoin* join = AddJoin("Joined", TUID(0x60, 6));
  JoinLeaves(*join, Cases->UID(), TUID(0x99, 9));
  EXPECT_FALSE(join->isUnion());
  EXPECT_EQ(join->GetPathInfo(TUID()), nullptr);
  EXPECT_EQ(join->GetPathInfo(PathOther), nullptr);
  EXPECT_EQ(join->GetPathInfo(PathLeft), &join->Lookup().Entry(1));
  // A leaf whose table is gone gives a null source table.
  EXPECT_THAT(join->SourceTables(), ElementsAre(Cases, nullptr));
  EXPECT_TRUE(join->UsesTable(Cases));
  EXPECT_FALSE(join->UsesTable(Events));
  EXPECT_FALSE(join->UsesTable(join));

  TJoinTableInfo& added = join->GetTableInfo(PathRight);
  EXPECT_EQ(added.PathId, PathRight);
  EXPECT_FALSE(added.AutoHideAttrs);
  added.AutoHideAttrs = true;
  EXPECT_TRUE(join->GetTableInfo(PathRight).AutoHideAttrs);
  EXPECT_EQ(join->FTableInfo.size(), 1u);
  EXPECT_THAT(AssertionLine([&] { join->GetTableInfo(PathOther); }), testing::HasSubstr("GetPathInfo(PathId)"));
  EXPECT_EQ(join->FTableInfo.size(), 1u);

  auto original = std::make_unique<TJoinPathOriginal>();
  original->PathId = PathLeft;
  TJoinPathOriginal* kept = join->FPathOriginals.emplace_back(std::move(original)).get();
  EXPECT_EQ(join->GetPathOriginal(PathLeft), kept);
  EXPECT_EQ(join->GetPathOriginal(PathRight), nullptr);
}

// Initialization adds settings for maps whose path has none, in map order, and keeps the others.
TEST_F(JoinModel, InitializationSettlesPathSettings) {
  TTableJoin* join = AddJoin("Joined", TUID(0x60, 6));
  JoinLeaves(*join, Cases->UID(), Events->UID());
  join->FTableInfo = {{PathRight, true}};
  for (const TUID& path : {PathLeft, PathRight}) {
    auto original = std::make_unique<TJoinPathOriginal>();
    original->PathId = path;
    join->FPathOriginals.push_back(std::move(original));
  }
  // What initialization does after the calculation, over maps laid down by hand.
  join->AddMissingTableInfos();
  ASSERT_EQ(join->FTableInfo.size(), 2u);
  EXPECT_EQ(join->FTableInfo[0].PathId, PathRight);
  EXPECT_TRUE(join->FTableInfo[0].AutoHideAttrs);
  EXPECT_EQ(join->FTableInfo[1].PathId, PathLeft);
  EXPECT_FALSE(join->FTableInfo[1].AutoHideAttrs);
}

// A table defined recursively counts one record when it may be global and none otherwise.
TEST_F(JoinModel, RecursiveDefinitionCounts) {
  TTableJoin* join = AddJoin("Joined", TUID(0x60, 6));
  // As an initialization leaves the table: the count asked afterwards computes nothing again.
  join->FInitialized = true;
  join->FRecordCount = 42;
  EXPECT_EQ(join->DataCount(), 42);
  join->FCircularReferenceDetected = true;
  EXPECT_EQ(join->DataCount(), 0);
  join->FMayBeGlobal = true;
  EXPECT_EQ(join->DataCount(), 1);
}

// Chains through nested joins are innermost first; a table reached both ways gives both chains, and
// joins that lead back to themselves end the walk instead of recursing.
TEST_F(JoinModel, LookupPathsThroughNestedJoins) {
  TTableJoin* inner = AddJoin("Inner", TUID(0x61, 1));
  JoinLeaves(*inner, Cases->UID(), Events->UID(), TUID(2, 1), TUID(2, 2));
  TTableJoin* outer = AddJoin("Outer", TUID(0x62, 2));
  JoinLeaves(*outer, inner->UID(), Cases->UID(), TUID(3, 1), TUID(3, 2));

  const std::vector<TJoinLookupChain> toCases = outer->FindLookupPathsTo(Cases->UID());
  ASSERT_EQ(toCases.size(), 2u);
  EXPECT_THAT(toCases[0], ElementsAre(TJoinLookupStep{&inner->Lookup().Entry(1), inner},
                                      TJoinLookupStep{&outer->Lookup().Entry(1), outer}));
  EXPECT_THAT(toCases[1], ElementsAre(TJoinLookupStep{&outer->Lookup().Entry(2), outer}));
  const std::vector<TJoinLookupChain> toEvents = outer->FindLookupPathsTo(Events->UID());
  ASSERT_EQ(toEvents.size(), 1u);
  EXPECT_EQ(toEvents[0].size(), 2u);
  EXPECT_TRUE(outer->FindLookupPathsTo(TUID(0x77, 7)).empty());

  // Inner now also reads Outer: the cycle is not followed, the direct chains stay.
  JoinLeaves(*inner, Events->UID(), outer->UID(), TUID(2, 1), TUID(2, 2));
  const std::vector<TJoinLookupChain> cyclic = outer->FindLookupPathsTo(Events->UID());
  ASSERT_EQ(cyclic.size(), 1u);
  EXPECT_THAT(cyclic[0], ElementsAre(TJoinLookupStep{&inner->Lookup().Entry(1), inner},
                                     TJoinLookupStep{&outer->Lookup().Entry(1), outer}));
  EXPECT_TRUE(outer->FindLookupPathsTo(TUID(0x77, 7)).empty());
}

// A stored tree as deep as it is long is walked without recursion: a lookup by name from its root
// reaches the leaf on a small stack.
TEST_F(JoinModel, DeepLookupTreesAreWalkedOnASmallStack) {
  constexpr int32_t Depth = 100000;
  AddItem(Cases, "Id");
  TTableJoin* join = AddJoin("Deep", TUID(0x60, 6));
  TTableLookupInfo& lookup = join->Lookup();
  for (int32_t i = 0; i < Depth; ++i) {
    TTableLookupPathEntry& entry = lookup.AddPathEntry();
    entry.PathLabel = "?";
    entry.ParentOffset = i == 0 ? 0 : -1;
    entry.LeftOffset = i + 1 < Depth ? 1 : 0;
  }
  lookup.Entry(Depth - 1).TableName.UID = Cases->UID();
  lookup.Entry(Depth - 1).PathId = PathLeft;
  TTableJoin* read = AddJoin("Read", TUID(0x60, 7));
  read->tofromXML(CurrentLoadSave(lseLoadXML), Saved(*join, lseSaveXML));
  ASSERT_EQ(read->Lookup().size(), Depth);
  const TTableItem* found = nullptr;
  int32_t path = -2;
  lu_test::RunOnSmallStack([&] { found = read->Lookup().FindAttributeByName(0, "Id", path); });
  EXPECT_EQ(found, Cases->AttributeAt(0));
  EXPECT_EQ(path, Depth - 1);
}

// A tree built in memory whose offsets go round is refused by the walks instead of being walked for ever.
TEST_F(JoinModel, CyclesInMemoryEndTheWalks) {
  TTableLookupInfo info;
  info.DataSet = &DataSet;
  TTableLookupPathEntry& first = info.AddPathEntry();
  first.LeftOffset = 1;
  first.ParentOffset = 1;
  TTableLookupPathEntry& second = info.AddPathEntry();
  second.LeftOffset = -1;
  second.ParentOffset = -1;
  int32_t path = -2;
  EXPECT_EQ(ErrorText<DamagedLookupInfo>([&] { info.FindAttributeByName(0, "Id", path); }),
            "The lookup paths of a join are damaged: entry 0 reaches itself.");
  EXPECT_EQ(ErrorText<DamagedLookupInfo>([&] { info.Entry(1).UnionBranchIndex(); }),
            "The lookup paths of a join are damaged: entry 1 reaches itself.");
}

// The flags of a record map follow its elements and the source table's record count.
TEST(JoinPathOriginal, FlagsFollowTheMap) {
  const struct {
    const char* Name;
    std::vector<int32_t> Map;
    int32_t TableRecords;
    bool Identity;
    bool ReverseAll;
    bool MapsAll;
  } rows[] = {
      {"identity", {0, 1, 2}, 3, true, true, true},
      {"empty over empty", {}, 0, true, true, true},
      {"permutation", {2, 0, 1}, 3, false, true, true},
      {"repeats", {0, 0, 1, 1}, 2, false, true, true},
      {"identity prefix of a longer table", {0, 1}, 3, false, false, true},
      {"outer join partner missing", {0, -1, 1}, 2, false, true, false},
      {"other union side", {-2, 0}, 1, false, true, false},
      {"beyond the table", {0, 5}, 2, false, false, true},
  };
  for (const auto& row : rows) {
    TJoinPathOriginal original;
    original.Map = TMemoryMappedFileArray<int32_t>(std::vector<int32_t>(row.Map));
    original.UpdateFlags(row.TableRecords);
    EXPECT_EQ(original.MappingIsIdentity, row.Identity) << row.Name;
    EXPECT_EQ(original.ReverseMapsAllRecords, row.ReverseAll) << row.Name;
    EXPECT_EQ(original.MapsAllRecords, row.MapsAll) << row.Name;
    if (original.MappingIsIdentity) {
      EXPECT_TRUE(original.ReverseMapsAllRecords && original.MapsAllRecords) << row.Name;
    }
  }
}

}  // namespace

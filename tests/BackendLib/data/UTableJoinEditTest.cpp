#include "dashboards/UUsesList.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/data/JoinTesting.h"
#include "fixtures/tables/TableTesting.h"
#include "tableitems/UTableItemGhost.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace lu_test;

const TUID NewCases(0x2, 0x11), NewEvents(0x2, 0x22);
// Ordered as the mapping is: a refused last entry comes after entries that would change the table.
const TUID ColorUID(0x70, 1), ActivityUID(0x70, 2), NoteUID(0x70, 3), HelperUID(0x70, 4);

// "Joined" holds the join items Color and Activity, its own attribute Note and a temporary Helper,
// with a tree node per path and for Note; the scratch join has new path identities and the editor's
// attributes for Color and Amount.
class JoinEdit : public JoinFixture {
 protected:
  TTableJoin Scratch;
  TTableItem* NewColor = nullptr;
  TTableItem* NewAmount = nullptr;

  void SetUp() override {
    JoinFixture::SetUp();
    Join->FJoinExpression.SetText("old text");
    Join->FMaxRowCount = 77;
    AddJoinItemWithUID(*Color, PathCases, ColorUID);
    AddJoinItemWithUID(*Activity, PathEvents, ActivityUID);
    TTableItem* note = AddItem(Join, "Note", NoteUID);
    note->FDisplayName = "My note";
    auto helper = std::make_unique<lu_test::tables::TTestItem>("Helper", HelperUID);
    helper->TempAttributeFor = taParseJoinExpression;
    Join->AddAttribute(std::move(helper), false, false);
    AddNode(*Join, PathCases, glSubTable);
    AddNode(*Join, PathEvents, glSubTable);
    AddNode(*Join, NoteUID, glAttribute);
    Join->AttributeAt(0)->FDisplayName = "Shown colour";

    Scratch.FUID = TUID::TempId();
    Scratch.FName = "Scratch";
    Scratch.MultiDataSet = &DataSet;
    JoinLeaves(Scratch, Cases->UID(), Events->UID());
    Scratch.Lookup().Entry(1).PathId = NewCases;
    Scratch.Lookup().Entry(2).PathId = NewEvents;
    Scratch.FJoinExpression.SetText("new text");
    NewColor = Scratch.AddAttributeForJoinEdit(Color->UID(), NewCases, "");
    NewAmount = Scratch.AddAttributeForJoinEdit(Amount->UID(), NewCases, "");
    ASSERT_NE(NewColor, nullptr);
    ASSERT_NE(NewAmount, nullptr);
  }
  void TearDown() override {
    Scratch.MultiDataSet = nullptr;
    JoinFixture::TearDown();
  }

  void AddJoinItemWithUID(TTableItem& original, const TUID& path, const TUID& uid) {
    auto item = std::make_unique<TTableItemJoin>(nullptr);
    item->FUID = uid;
    item->OriginalAttribute = TOriginalAttribute(TTableItemRef{{original.UID(), original.Name()}}, path);
    Join->AddAttribute(std::move(item), false, false);
  }
  static void AddNode(TTable& table, const TUID& item, TGroupedListItemType type) {
    TSmallGroupedListItem* node = table.AttributeTree.AddNode(TUID::CreateUnique());
    node->Parent.UID = TUID::TreeRootId();
    node->Item.UID = item;
    node->Type = type;
  }
  TTableJoin::TJoinEditMapping GoodMapping() const {
    return {{ColorUID, "?Path." + NewColor->Name()},
            {ActivityUID, "?Ghost.Joined.Events.Activity"},
            {NoteUID, "?Skip"},
            {HelperUID, "?Internal"}};
  }
  // What an edit may change: attributes, expression, lookup paths, tree nodes.
  static std::string State(const TTableJoin& join) {
    std::string text = join.FJoinExpression.Text() + "|";
    for (const TTableItem* item : join.GetAttributes())
      text += item->UID().ToString() + "=" + item->Name() + "/" + item->DisplayName() + ";";
    text += "|";
    for (const TTableLookupPathEntry& entry : join.Lookup().Entries) text += entry.PathId.ToString() + ";";
    text += "|";
    for (const auto& node : join.AttributeTree) text += node->Item.UID.ToString() + ";";
    return text;
  }
  int32_t NodesOf(const TUID& item) const {
    int32_t count = 0;
    for (const auto& node : Join->AttributeTree) count += node->Item.UID == item ? 1 : 0;
    return count;
  }
};

// Kept attributes keep their UID and properties, dropped ones leave a ghost or go, the new ones come
// over, and the tree has one node per new path and per plain attribute.
TEST_F(JoinEdit, TheTableTakesOverTheNewJoinAndKeepsIdentities) {
  const TUID amountUID = NewAmount->UID();
  Join->EditJoin(Scratch, GoodMapping(), LazyAttrIsUsed(&App));

  EXPECT_EQ(Join->FJoinExpression.Text(), "new text");
  EXPECT_EQ(Join->FMaxRowCount, 77);
  EXPECT_FALSE(Join->Initialized());
  EXPECT_EQ(Scratch.AttributeCount(), 0);
  ASSERT_EQ(Join->Lookup().size(), 3);
  EXPECT_EQ(Join->Lookup().Entry(1).PathId, NewCases);

  auto* color = dynamic_cast<TTableItemJoin*>(Join->FindAttributeByUID(ColorUID, loSearchCurrentTableOnly));
  ASSERT_NE(color, nullptr) << "the join attribute of the new path took the old UID";
  EXPECT_EQ(color->OriginalAttribute.Path.UID, NewCases);
  EXPECT_EQ(color->TempAttributeFor, taNone);
  EXPECT_EQ(color->FDisplayName, "Shown colour") << "the properties came over";

  auto* ghost = dynamic_cast<TTableItemGhost*>(Join->FindAttributeByUID(ActivityUID, loSearchCurrentTableOnly));
  ASSERT_NE(ghost, nullptr);
  EXPECT_EQ(ghost->Name(), "Joined.Events.Activity");
  EXPECT_EQ(ghost->DisplayName(), "Activity");

  EXPECT_EQ(Join->FindAttributeByUID(HelperUID, loSearchCurrentTableOnly), nullptr);
  TTableItem* amount = Join->FindAttributeByUID(amountUID, loSearchCurrentTableOnly);
  ASSERT_NE(amount, nullptr) << "a new attribute keeps the UID the scratch table gave it";
  EXPECT_EQ(amount->TempAttributeFor, taNone);
  EXPECT_EQ(Join->FindAttributeByUID(NoteUID, loSearchCurrentTableOnly)->DisplayName(), "My note");

  EXPECT_EQ(NodesOf(PathCases), 0) << "a dropped path loses its node";
  EXPECT_EQ(NodesOf(PathEvents), 0);
  EXPECT_EQ(NodesOf(NewCases), 1);
  EXPECT_EQ(NodesOf(NewEvents), 1);
  EXPECT_EQ(NodesOf(NoteUID), 1);
  EXPECT_EQ(NodesOf(ActivityUID), 1) << "the ghost is a plain attribute of the table";
  EXPECT_EQ(NodesOf(ColorUID), 0) << "join attributes show under their path";
  EXPECT_EQ(NodesOf(amountUID), 0);
}

// A mapping that cannot be applied is refused before anything changes, also when the refused entry
// comes after entries that would already have changed the table.
TEST_F(JoinEdit, ARefusedMappingChangesNothing) {
  struct TRow {
    const char* Name;
    TUID Entry;
    std::string Text;
    const char* Message;
  };
  const std::vector<TRow> rows = {
      {"UnknownName", ColorUID, "?Path.Nope", "Object is nullptr"},
      {"SameNameTwice", NoteUID, "?Path." + NewColor->Name(), "Object is nullptr"},
      {"InternalOfASavedAttribute", NoteUID, "?Internal", "Invalid mapping."},
      {"LowerCaseSkip", NoteUID, "?skip", "Invalid mapping."},
      {"NoForm", NoteUID, "Note", "Invalid mapping."},
      {"GhostOfATemporaryAttribute", HelperUID, "?Ghost.Joined.Helper", "Object is nullptr"},
      {"PathForAnAttributeNotInTheTable", TUID(0x71, 1), "?Path." + NewAmount->Name(), "Object is nullptr"},
  };
  const std::string before = State(*Join);
  const std::string scratchBefore = State(Scratch);
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    TTableJoin::TJoinEditMapping mapping = GoodMapping();
    mapping[row.Entry] = row.Text;
    EXPECT_EQ(lu_test::ErrorText([&] { Join->EditJoin(Scratch, mapping, LazyAttrIsUsed(&App)); }), row.Message);
    EXPECT_EQ(State(*Join), before);
    EXPECT_EQ(State(Scratch), scratchBefore);
  }
}

// Two names of the new table that carry one UID cannot both take an attribute's place; the same name
// twice stays a name that is gone.
TEST_F(JoinEdit, TwoNewAttributesOfOneUIDAreADuplicateMapping) {
  const TUID amountUID = NewAmount->FUID;
  NewAmount->FUID = NewColor->UID();
  TTableJoin::TJoinEditMapping mapping = GoodMapping();
  mapping[NoteUID] = "?Path." + NewAmount->Name();
  const std::string before = State(*Join);
  EXPECT_EQ(lu_test::ErrorText([&] { Join->EditJoin(Scratch, mapping, LazyAttrIsUsed(&App)); }),
            "Duplicate mapping not (yet) allowed.");
  EXPECT_EQ(State(*Join), before);
  NewAmount->FUID = amountUID;
}

TEST_F(JoinEdit, EveryAttributeNeedsAnEntry) {
  TTableJoin::TJoinEditMapping mapping = GoodMapping();
  mapping.erase(NoteUID);
  EXPECT_THAT(lu_test::AssertionReport([&] { Join->EditJoin(Scratch, mapping, LazyAttrIsUsed(&App)); }),
              testing::HasSubstr("AttrMapping.count(Items(i)->UID())"));
}

}  // namespace

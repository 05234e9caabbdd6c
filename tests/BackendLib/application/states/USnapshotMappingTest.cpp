/*
 * Checks how a snapshot mapping sheds its empty targets and how two edited versions of it merge
 * against a base. The first two tests prune a mapping in memory. The fixture's tests fill Base,
 * Mine and Thrs; Merge turns these into XML sections, runs the three-way merge and reads the
 * merged entries back. Conflicts gather in Root, which outlives a call to Merge, so a test that
 * merges repeatedly has to clear it in between.
 */
#include "application/states/USnapshotMapping.h"

#include "fixtures/common/SeededUIDs.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "merge/UMergeConflict.h"
#include "merge/UThreewayMerge.h"
#include "storage/document/UStreamLoadSave.h"
#include "uid/UUID.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::CurrentLoadSave;

TSnapshotUIDError Entry(const TUID& uid, const std::string& name, std::vector<TUID> mapTo, const TUID& parent = TUID()) {
  TSnapshotUIDError entry;
  entry.UID = uid;
  entry.Name = name;
  entry.MapTo = std::move(mapTo);
  entry.ParentID = parent;
  return entry;
}

TEST(SnapshotMapping, RemoveEmptyMappingsKeepsAParentOfAMappedChild) {
  const TUID attribute(1, 1), control(1, 2), lone(1, 3), mapped(1, 4), target(9, 9);
  TSnapshotMapping mapping;
  mapping[attribute] = Entry(attribute, "Attribute", {TUID()});
  mapping[control] = Entry(control, "Control", {TUID(), target}, attribute);
  mapping[lone] = Entry(lone, "Lone", {TUID(), TUID()});
  // The empty UID sits between two real ones: {target, empty, (9,8)} must become {target, (9,8)},
  // with the order of the rest kept.
  mapping[mapped] = Entry(mapped, "Mapped", {target, TUID(), TUID(9, 8)});
  mapping.RemoveEmptyMappings();
  ASSERT_EQ(mapping.size(), 3u);
  EXPECT_FALSE(mapping.contains(lone));
  // The attribute maps to nothing, but the control's record that depends on it is mapped.
  ASSERT_TRUE(mapping.contains(attribute));
  EXPECT_TRUE(mapping[attribute].MapTo.empty());
  EXPECT_EQ(mapping[control].MapTo, (std::vector<TUID>{target}));
  EXPECT_EQ(mapping[mapped].MapTo, (std::vector<TUID>{target, TUID(9, 8)}));
}

// The control's one target is empty, so it goes, and the attribute has no mapped child left to
// justify keeping it. The parent's fate depends on the outcome for the child, not on the child
// being present at the start.
TEST(SnapshotMapping, AParentOfAnUnmappedChildGoesWithIt) {
  const TUID attribute(1, 1), control(1, 2);
  TSnapshotMapping mapping;
  mapping[attribute] = Entry(attribute, "Attribute", {});
  mapping[control] = Entry(control, "Control", {TUID()}, attribute);
  mapping.RemoveEmptyMappings();
  EXPECT_TRUE(mapping.empty());
}

// The section of one version as the application document writes it.
TBXMLNodePtr Section(TSnapshotMapping& mapping) {
  const TBXMLNodePtr node = MakeBXMLNode("SnapshotMapping");
  // Entries become unnamed children of an array node, so each entry's UID has to travel inside its
  // own XML.
  node->FType = lutArray;
  for (auto& [uid, entry] : mapping) entry.tofromXML(CurrentLoadSave(lseSaveXML), node->AddChild(""));
  return node;
}

class SnapshotMappingMerge : protected lu_test::SeededUIDs, public testing::Test {
 protected:
  TSnapshotMapping Base, Mine, Thrs;
  TApplicationMergeConflict Root;

  // Merges the three sections, the base one absent when withBase is false; the merged section's entries.
  TSnapshotMapping Merge(bool withBase = true) {
    // Without a base, both this node and the mapping pointer passed below are null, so the merge
    // meets an absent section and not an empty one.
    Nodes nodes(cpMerge, nullptr, nullptr, withBase ? Section(Base) : nullptr, Section(Mine), Section(Thrs),
                MakeBXMLNode("SnapshotMapping"));
    nodes.Result->FType = lutArray;
    TSnapshotMapping::ThreewayMerge({withBase ? &Base : nullptr, &Mine, &Thrs}, nodes, Root);
    TSnapshotMapping merged;
    for (const TBXMLNodePtr& child : nodes.Result->FChildNodes) {
      // A removed entry can still stand in the result's child list, marked lutDeleted; loading it
      // would bring it back as a merged entry.
      if (child->FType == lutDeleted) continue;
      TSnapshotUIDError entry;
      entry.tofromXML(CurrentLoadSave(lseLoadXML), child);
      merged[entry.UID] = entry;
    }
    return merged;
  }
  // Gives the first list conflict under Root, or null if the merge made none. Root keeps
  // ownership, so the pointer must not be used after its ChildConflicts are cleared.
  const TMergeConflict* ListConflict() const {
    for (const auto& child : Root.ChildConflicts)
      if (dynamic_cast<const TSnapshotMappingListConflict*>(child.get())) return child.get();
    return nullptr;
  }
};

// The rows of the built-in merge test of favourite mappings: one entry keyed by the empty UID.
TEST_F(SnapshotMappingMerge, BuiltInRows) {
  const TUID key, u5(0, 5), u11(1, 1);
  struct Row {
    std::string Name;
    std::vector<TUID> Mine, Thrs;
    bool Conflict;
  };
  for (const Row& row : std::vector<Row>{{"Simple merge", {u5}, {}, false},
                                         {"Simple merge2", {u5}, {u5}, false},
                                         {"Simple Conflict", {u5}, {u11}, true}}) {
    SCOPED_TRACE(row.Name);
    Base.clear();
    Mine.clear();
    Thrs.clear();
    Root.ChildConflicts.clear();
    Base[key].UID = key;
    Mine[key].UID = key;
    Mine[key].MapTo = row.Mine;
    Thrs[key].UID = key;
    Thrs[key].MapTo = row.Thrs;
    TSnapshotMapping merged = Merge();
    ASSERT_TRUE(merged.contains(key));
    ASSERT_FALSE(merged[key].MapTo.empty());
    // This holds in the conflict row too: Mine has u5, Thrs has u11, and the result carries Mine's
    // u5 while the conflict is reported beside it.
    EXPECT_EQ(merged[key].MapTo.front(), u5);
    const TMergeConflict* list = ListConflict();
    if (!row.Conflict) {
      EXPECT_EQ(list, nullptr);
      continue;
    }
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->ChildConflicts.size(), 1u);
    EXPECT_NE(dynamic_cast<const TSnapshotMappingConflict*>(list->ChildConflicts[0].get()), nullptr);
    std::vector<TMergeConflict*> leaves = const_cast<TMergeConflict*>(list)->LeafConflicts();
    ASSERT_EQ(leaves.size(), 1u);
    EXPECT_NE(dynamic_cast<const TBasicXMLMergeConflict*>(leaves[0]), nullptr);
  }
}

TEST_F(SnapshotMappingMerge, BothAddingOneUIDWithOtherTargetsIsOneNamedConflict) {
  const TUID uid(3, 3);
  Mine[uid] = Entry(uid, "Region", {TUID(4, 1)});
  Thrs[uid] = Entry(uid, "Region", {TUID(4, 2)});
  Merge();
  const TMergeConflict* list = ListConflict();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->FMessage, "SnapshotMapping");
  ASSERT_EQ(list->ChildConflicts.size(), 1u);
  // The item protocol adds what kind of decision it met.
  EXPECT_TRUE(list->ChildConflicts[0]->FMessage.starts_with("Favorite UID mapping 'Region'"))
      << list->ChildConflicts[0]->FMessage;
  EXPECT_EQ(list->ChildConflicts[0]->ItemUID(), uid);
}

TEST_F(SnapshotMappingMerge, ChangesOfDifferentEntriesMergeWithoutConflict) {
  const TUID a(3, 1), b(3, 2);
  Base[a] = Entry(a, "A", {});
  Base[b] = Entry(b, "B", {});
  Mine[a] = Entry(a, "A", {TUID(4, 1)});
  // Each side changes one entry and leaves the other equal to the base, so both changes can be
  // taken: a gets (4,1) from Mine and b gets (4,2) from Thrs.
  Mine[b] = Base[b];
  Thrs[a] = Base[a];
  Thrs[b] = Entry(b, "B", {TUID(4, 2)});
  TSnapshotMapping merged = Merge();
  EXPECT_EQ(ListConflict(), nullptr);
  EXPECT_EQ(merged[a].MapTo, (std::vector<TUID>{TUID(4, 1)}));
  EXPECT_EQ(merged[b].MapTo, (std::vector<TUID>{TUID(4, 2)}));
}

TEST_F(SnapshotMappingMerge, ASectionWithoutBaseKeepsItsListConflict) {
  const TUID a(3, 1);
  Mine[a] = Entry(a, "A", {TUID(4, 1)});
  // Both sides hold the same entry, so there is no item to disagree on; the list conflict comes
  // from the missing base alone and therefore has no children.
  Thrs[a] = Mine[a];
  Merge(false);
  const TMergeConflict* list = ListConflict();
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->ChildConflicts.empty());
}

}  // namespace

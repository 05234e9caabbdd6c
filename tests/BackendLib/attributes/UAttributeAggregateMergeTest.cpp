/*
 * Checks how three versions of an aggregate or lookup attribute are merged, and how one version is
 * compared with its base. The fixture builds Base, Mine and Thrs identically, so a test's own
 * edits are the only differences between them. Merge() or Diff() then stores the versions as XML
 * nodes, fills Result and hangs what it finds below Conflict. Tests therefore edit first, run one
 * of the two, and only afterwards read Merged() or ConflictsOf(). The last two tests bypass
 * Conflict and call the attribute class's static ThreewayMerge directly, to see its return value
 * and the keys it reports as ignored.
 */
#include "attributes/UAttributeAggregate.h"
#include "attributes/UAttributeLookup.h"
#include "attributes/UAttributeMergeConflict.h"

#include "application/document/UApplication.h"
#include "fixtures/attributes/AttributeTesting.h"
#include "fixtures/common/SeededUIDs.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "merge/UMergeConflict.h"
#include "merge/UThreewayMerge.h"
#include "storage/document/UBXMLDocument.h"
#include "views/UView.h"
#include "views/UViewLayoutMerge.h"
#include "views/UViewLevel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::CurrentLoadSave;

// Shared by all three versions, so that the item and its levels have the same identity in each and
// a level can be looked up by the same UID on every side.
const TUID ItemUID{0x71, 1}, RegionLevel{0x71, 2}, RecordsLevel{0x71, 3};

// Three versions of one aggregate (or lookup) attribute with a view root, region, records, merged as
// the table-item merge does for an item both sides changed.
template <class Attribute>
class AggregateMergeFixture : protected lu_test::SeededUIDs, public lu_test::AttributeFixture {
 protected:
  void SetUp() override {
    AttributeFixture::SetUp();
    MakeTable(3);
    Region = AddPlainAttribute(Table, "Region", adtString, {"N", "S", "N"});
    DataSet.AddToAttributeUIDCache(Region);
    // The list holds addresses because a unique_ptr cannot be copied into it; assigning through
    // the pointer fills the fixture's own members.
    for (auto* version : {&Base, &Mine, &Thrs}) {
      *version = std::make_unique<Attribute>(Table);
      Attribute& item = **version;
      item.SetUID(ItemUID);
      item.SetName("Share");
      TView& view = *item.ViewForTree;
      auto level = std::make_unique<TViewLevel>(&view);
      level->FUID = RegionLevel;
      level->GUIAttribute = {{Region->UID(), "Region"}};
      // Inserting at 1 puts the region level directly below the root and moves the records level
      // to the end, which is why back() on the next line is the records level. The level is moved
      // away here, so its fields have to be set before.
      view.InsertLevel(std::move(level), 1);
      view.LevelList.back()->FUID = RecordsLevel;
      item.SetTreeExpression("count(records)", 1);
    }
  }

  // Writes the attribute as it is at the time of the call into a new node, so edits made after
  // Merge() or Diff() do not reach the nodes.
  static TBXMLNodePtr Stored(Attribute& item) {
    const TBXMLNodePtr node = MakeBXMLNode("Item");
    item.tofromXML(CurrentLoadSave(lseSaveXML), node);
    return node;
  }

  void Merge() {
    Nodes nodes(cpMerge, &Loading, &Saving, Stored(*Base), Stored(*Mine), Stored(*Thrs), Result);
    Conflict = std::make_unique<TAttributeMergeConflict>(&Root);
    Conflict->doRecursiveMerge_impl(nodes, mrModifyModify, {Base.get(), Mine.get(), Thrs.get()});
  }

  // The difference of mine against base, as the comparison of two versions runs it.
  void Diff() {
    // Mine takes both changed places, so the two sides cannot disagree and each entry found stands
    // for a change against Base. Edits to Thrs have no effect here.
    Nodes nodes(cpDiff, &Loading, &Saving, Stored(*Base), Stored(*Mine), Stored(*Mine), Result);
    Conflict = std::make_unique<TAttributeMergeConflict>(&Root);
    Conflict->doRecursiveMerge_impl(nodes, mrModifyModify, {Base.get(), Mine.get(), Mine.get()});
  }

  // Reads Result into a fresh attribute, so it shows what the merge wrote and not the state of any
  // of the three versions.
  std::unique_ptr<Attribute> Merged() {
    auto merged = std::make_unique<Attribute>(Table);
    merged->tofromXML(Loading, Result);
    return merged;
  }

  // The pointers are borrowed from Conflict and dangle once another Merge() or Diff() replaces it.
  std::vector<const TMergeConflict*> ConflictsOf() const {
    std::vector<const TMergeConflict*> found;
    for (const auto& child : Conflict->ChildConflicts) found.push_back(child.get());
    return found;
  }

  TAttributePlain* Region = nullptr;
  std::unique_ptr<Attribute> Base, Mine, Thrs;
  const TLoadSave Loading = CurrentLoadSave(lseLoadXML);
  const TLoadSave Saving = CurrentLoadSave(lseSaveXML);
  TBXMLNodePtr Result = MakeBXMLNode("Item");
  // Declared before Conflict, which is built with its address, so that Conflict is destroyed
  // first.
  TApplicationMergeConflict Root;
  std::unique_ptr<TAttributeMergeConflict> Conflict;
};

using AggregateMerge = AggregateMergeFixture<TAttributeAggregate>;
using LookupMerge = AggregateMergeFixture<TAttributeLookup>;

// The computation's keys count as one group: a side that left all of them alone takes the other's.
TEST_F(AggregateMerge, TheLayoutChangedOnOneSideMergesWithTheOtherSidesNames) {
  Mine->SetDisplayName("Mine");
  Thrs->ViewForTree->FindLevel(RegionLevel)->SortMethod = soExpression;
  Thrs->ViewForTree->FindLevel(RegionLevel)->SortExpression.SetText("count(records)");
  Merge();
  EXPECT_TRUE(Conflict->ChildConflicts.empty());
  const std::unique_ptr<TAttributeAggregate> merged = Merged();
  EXPECT_EQ(merged->FDisplayName, "Mine");
  EXPECT_EQ(merged->Expression(), "count(records)");
  ASSERT_NE(merged->ViewForTree->FindLevel(RegionLevel), nullptr);
  EXPECT_EQ(merged->ViewForTree->FindLevel(RegionLevel)->SortExpression.Text(), "count(records)");
}

TEST_F(AggregateMerge, ALayoutElementBothSidesChangedIsAnElementConflict) {
  Mine->ViewForTree->FindLevel(RegionLevel)->SortMethod = soExpression;
  Mine->ViewForTree->FindLevel(RegionLevel)->SortExpression.SetText("sum(1)");
  Thrs->ViewForTree->FindLevel(RegionLevel)->SortMethod = soExpression;
  Thrs->ViewForTree->FindLevel(RegionLevel)->SortExpression.SetText("count(records)");
  Merge();
  const std::vector<const TMergeConflict*> conflicts = ConflictsOf();
  ASSERT_EQ(conflicts.size(), 1u);
  const auto* elem = dynamic_cast<const TViewLayoutElemConflict*>(conflicts[0]);
  ASSERT_NE(elem, nullptr);
  EXPECT_EQ(elem->ElemUID, RegionLevel);
  EXPECT_THAT(elem->FMessage, testing::HasSubstr("Root:Level 1"));
  // The element's key conflict is found below the element's node, where resolving writes it.
  ASSERT_EQ(elem->ChildConflicts.size(), 1u);
  const auto* key = dynamic_cast<const TBasicXMLMergeConflict*>(elem->ChildConflicts[0].get());
  ASSERT_NE(key, nullptr);
  // Both sides set SortMethod to the same value, so only the differing expression text is left to
  // conflict.
  EXPECT_THAT(key->XmlTagsToConflict, testing::ElementsAre("SortExpression"));
}

TEST_F(AggregateMerge, TheGroupChangedOnBothSidesInDifferentKeysIsTakenWhole) {
  // Against the base's "count(records)" at level 1, mine changes only the text and the other side
  // only the level. No computation key is changed twice, yet one conflict covers the group and the
  // result holds mine's expression.
  Mine->SetTreeExpression("sum(1)", 1);
  Thrs->SetTreeExpression("count(records)", 2);
  Thrs->ViewForTree->FindLevel(RegionLevel)->SortMethod = soDoNotSort;
  Merge();
  const std::vector<const TMergeConflict*> conflicts = ConflictsOf();
  ASSERT_EQ(conflicts.size(), 1u);
  EXPECT_NE(dynamic_cast<const TMultiBasicXMLMergeConflict*>(conflicts[0]), nullptr);
  EXPECT_EQ(Merged()->Expression(), "sum(1)");
}

// A difference has one entry per changed key of the group, where a merge would have at most one
// conflict.
TEST_F(AggregateMerge, ADifferenceListsEveryChangedKeyOfTheGroup) {
  // Text and level both differ from the base, "count(records)" to "sum(1)" and 1 to 2, which gives
  // the two entries expected below.
  Mine->SetTreeExpression("sum(1)", 2);
  ASSERT_NO_THROW(Diff());
  EXPECT_EQ(ConflictsOf().size(), 2u);
}

TEST_F(LookupMerge, ADifferenceListsEveryChangedKeyOfTheGroup) {
  Mine->SetTreeExpression("sum(1)", 2);
  ASSERT_NO_THROW(Diff());
  EXPECT_EQ(ConflictsOf().size(), 2u);
}

TEST_F(LookupMerge, TheMatchingAttributesMergeAsAList) {
  Mine->OriginalAttributeNames = {{{Region->UID(), "Region"}}};
  // Same UID under another name: the two entries count as one attribute, so the merged list has
  // one element and no conflict arises. Which name survives is not checked.
  Thrs->OriginalAttributeNames = {{{Region->UID(), "Region renamed"}}};
  Merge();
  EXPECT_TRUE(Conflict->ChildConflicts.empty());
  const std::unique_ptr<TAttributeLookup> merged = Merged();
  ASSERT_EQ(merged->OriginalAttributeNames.size(), 1u);
  EXPECT_EQ(merged->OriginalAttributeNames[0].UID, Region->UID());
}

TEST_F(LookupMerge, ALookupIsNotMergedAsAPlainAggregate) {
  Nodes nodes(cpMerge, &Loading, &Saving, Stored(*Base), Stored(*Mine), Stored(*Thrs), Result);
  TMergeConflict parent(nullptr);
  TMergeIgnoredKeys ignored;
  TTableItem* plain = Region;
  // One version of another type is enough for a refusal. It must leave the ignored keys empty, as
  // the same set is passed to the accepted call below, whose keys are then checked.
  EXPECT_FALSE(TAttributeLookup::ThreewayMerge({Base.get(), Mine.get(), plain}, nodes, mrModifyModify, parent, ignored));
  EXPECT_TRUE(ignored.empty());
  ASSERT_TRUE(TAttributeLookup::ThreewayMerge({Base.get(), Mine.get(), Thrs.get()}, nodes, mrModifyModify, parent,
                                              ignored));
  for (const char* key : {"ExpressionString", "Viewlayout", "ExpressionLevel", "OriginalAttributeNames"})
    EXPECT_TRUE(ignored.contains(key)) << key;
}

// A new aggregate in a difference is compared with a fresh one, whose layout's level key lies deeper.
TEST_F(AggregateMerge, ADifferenceOfANewAggregateListsWhatWasSet) {
  // A new item has no base, so both the base node here and the base item in the call are null, and
  // mine stands on both other sides.
  Nodes nodes(cpDiff, &Loading, &Saving, nullptr, Stored(*Mine), Stored(*Mine), Result);
  TMergeConflict parent(nullptr);
  TMergeIgnoredKeys ignored;
  ASSERT_TRUE(
      TAttributeAggregate::ThreewayMerge({nullptr, Mine.get(), Mine.get()}, nodes, mrInsertInsert, parent, ignored));
  EXPECT_FALSE(parent.ChildConflicts.empty());
}

}  // namespace

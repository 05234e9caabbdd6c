/*
 * Exercises the three-way merge of view layouts and the conflicts it leaves behind. The fixture
 * starts with three equal layouts; a test changes some of them, saves them to XML nodes, merges
 * them into Result and reads that back as a layout. Changes that cannot be combined are collected
 * in Conflicts. Further tests cover the display names of elements, the refusal of layouts without
 * two groups, and how an element conflict is resolved into its parent's XML and stored.
 */
#include "views/UViewLayoutMerge.h"

#include "application/document/UApplication.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/common/SeededUIDs.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "merge/UMergeConflict.h"
#include "merge/UThreewayMerge.h"
#include "storage/document/UBXMLDocument.h"
#include "views/UViewLayout.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::CurrentLoadSave;
using lu_test::ErrorText;

const TUID Grouping{0x61, 1}, Records1{0x61, 2}, Records2{0x61, 3};
const TUID Region{0x62, 1}, Amount{0x62, 2}, Month{0x62, 3};
const TUID FilterA{0x63, 1}, FilterB{0x63, 2};

// The level UID is the element's identity in the merge; the attribute is merely a value of it.
TViewlayoutElem Elem(const TUID& level, const TUID& attribute) {
  TViewlayoutElem elem;
  elem.ViewlevelID = level;
  elem.AttributeName.UID = attribute;
  return elem;
}

// The complete layout of an aggregate attribute: one grouping level, and two levels in the records group.
TViewLayout AggregateLayout() {
  // Two groups are required: the merge refuses a stored layout with any other number.
  TViewLayout layout;
  layout.FullLayout = true;
  layout.ViewName = "Per region";
  TViewLayoutGroup& root = layout.Groups.emplace_back();
  root.Name = "Root:";
  root.Elems.push_back(Elem(Grouping, Region));
  TViewLayoutGroup& records = layout.Groups.emplace_back();
  records.Name = "Records:";
  records.Elems.push_back(Elem(Records1, Month));
  records.Elems.push_back(Elem(Records2, Amount));
  layout.ActiveFiltersList = {{{FilterA, "A"}}, {{FilterB, "B"}}};
  return layout;
}

// Takes the layout by value because tofromXML serves both reading and writing and so needs an
// object it may change.
TBXMLNodePtr Saved(TViewLayout layout) {
  TBXMLNodePtr node = MakeBXMLNode("Viewlayout");
  layout.tofromXML(CurrentLoadSave(lseSaveXML), node);
  return node;
}

// Built from a single character so that letters placed behind it are not read as more digits of
// the hex escape.
std::string Esc() { return std::string(1, '\x1b'); }

// SeededUIDs is the first base, so it is constructed before the layouts below and destroyed after
// them.
class ViewLayoutMergeTest : protected lu_test::SeededUIDs, public testing::Test {
 protected:
  // All three start out equal, so whatever a test changes in Mine or Thrs counts as that side's
  // change against Base.
  TViewLayout Base = AggregateLayout(), Mine = AggregateLayout(), Thrs = AggregateLayout();
  // Members rather than locals, because Versions hands out their addresses.
  const TLoadSave Loading = CurrentLoadSave(lseLoadXML);
  const TLoadSave Saving = CurrentLoadSave(lseSaveXML);
  TBXMLNodePtr Result = MakeBXMLNode("Viewlayout");
  TApplicationMergeConflict Conflicts;

  Nodes Versions(const TBXMLNodePtr& base, const TBXMLNodePtr& mine, const TBXMLNodePtr& thrs) {
    return Nodes(cpMerge, &Loading, &Saving, base, mine, thrs, Result);
  }
  // Without a base the merge gets a null node in its place, as when the layout did not exist
  // before.
  void Merge(bool withBase = true) {
    TViewLayout::MergeNodes(Versions(withBase ? Saved(Base) : nullptr, Saved(Mine), Saved(Thrs)), Conflicts);
  }
  TViewLayout Merged() const {
    TViewLayout layout;
    // Set before reading, to match the complete form in which the layouts were saved.
    layout.FullLayout = true;
    layout.tofromXML(Loading, Result);
    return layout;
  }
  // The pointers do not own the conflicts and are valid only as long as Conflicts keeps its
  // children.
  std::vector<const TViewLayoutElemConflict*> ElemConflicts() const {
    std::vector<const TViewLayoutElemConflict*> found;
    for (const auto& child : Conflicts.ChildConflicts)
      if (const auto* elem = dynamic_cast<const TViewLayoutElemConflict*>(child.get())) found.push_back(elem);
    return found;
  }
};

TEST_F(ViewLayoutMergeTest, TheOrderOfTheActiveFiltersIsNoConflict) {
  Mine.ActiveFiltersList = {{{FilterB, "B"}}, {{FilterA, "A"}}};
  // FilterA is listed twice here, yet the merged list holds two entries: a repeated filter counts
  // once and order does not matter.
  Thrs.ActiveFiltersList = {{{FilterA, "A"}}, {{FilterB, "B"}}, {{FilterA, "A"}}};
  Merge();
  EXPECT_TRUE(Conflicts.ChildConflicts.empty());
  const TViewLayout merged = Merged();
  ASSERT_EQ(merged.ActiveFiltersList.size(), 2u);
  ASSERT_EQ(merged.Groups.size(), 2u);
  EXPECT_EQ(merged.Groups[1].Elems.size(), 2u);
}

// Mine changes the first records element, Thrs the second and the root filter. As no value is
// changed on both sides, the result carries all three changes.
TEST_F(ViewLayoutMergeTest, OneSidedChangesOfElementsAndKeysMerge) {
  Mine.Groups[1].Elems[0].SortExpression.SetText("sum(1)");
  Thrs.Groups[1].Elems[1].SortExpression.SetText("count()");
  Thrs.RootFilter.SetText("true");
  Merge();
  EXPECT_TRUE(Conflicts.ChildConflicts.empty());
  const TViewLayout merged = Merged();
  EXPECT_EQ(merged.Groups[1].Elems[0].SortExpression.Text(), "sum(1)");
  EXPECT_EQ(merged.Groups[1].Elems[1].SortExpression.Text(), "count()");
  EXPECT_EQ(merged.RootFilter.Text(), "true");
  EXPECT_EQ(merged.Groups[0].Name, "Root:");
}

TEST_F(ViewLayoutMergeTest, AnElementBothSidesChangedIsOneNamedConflict) {
  Mine.Groups[1].Elems[1].SortExpression.SetText("sum(1)");
  Thrs.Groups[1].Elems[1].SortExpression.SetText("count()");
  Merge();
  const std::vector<const TViewLayoutElemConflict*> elems = ElemConflicts();
  ASSERT_EQ(elems.size(), 1u);
  EXPECT_EQ(Conflicts.ChildConflicts.size(), 1u);
  EXPECT_EQ(elems[0]->ElemUID, Records2);
  // The conflict is identified by ElemUID, so its item UID stays empty.
  EXPECT_TRUE(elems[0]->ItemUID().empty());
  EXPECT_EQ(elems[0]->Path, std::vector<std::string>{"Viewlayout"});
  // Records2 is at index 1 of its group and is shown as "Level 2", since names count from one.
  EXPECT_THAT(elems[0]->FMessage, testing::HasSubstr("Records:Level 2" + Esc() + ">: "));
  EXPECT_FALSE(elems[0]->ChildConflicts.empty());
}

TEST_F(ViewLayoutMergeTest, ElementsAreNamedByGroupAndPositionFromOne) {
  const Pointers<TViewLayout> layouts{&Base, &Mine, nullptr};
  // The layouts are passed by pointer, so this removal is seen by the calls below although the
  // pointers were set up first. Records2 can then be named from the base side but not from Mine.
  Mine.Groups[1].Elems.pop_back();
  struct Row {
    const char* name;
    TMergeResolveOption side;
    TUID level;
    std::string expected;
  };
  const std::vector<Row> rows{
      {"root group", mroMine, Grouping, "Root:Level 1" + Esc() + ">: " + Esc() + "<" + Region.ToString() + Esc() + ":"},
      {"first records element", mroBase, Records1, "Records:Level 1" + Esc() + ">: " + Esc() + "<" + Month.ToString() + Esc() + ":"},
      {"second records element", mroBase, Records2, "Records:Level 2" + Esc() + ">: " + Esc() + "<" + Amount.ToString() + Esc() + ":"},
  };
  for (const Row& row : rows) EXPECT_EQ(TViewLayout::ElemDisplayName(layouts, row.side, row.level), row.expected) << row.name;
  EXPECT_EQ(ErrorText<lu::exception>([&] { TViewLayout::ElemDisplayName(layouts, mroMine, Records2); }), "not found");
  // The third pointer is null; asking that side reports "not found" like a missing element.
  EXPECT_EQ(ErrorText<lu::exception>([&] { TViewLayout::ElemDisplayName(layouts, mroTheirs, Grouping); }), "not found");
}

TEST_F(ViewLayoutMergeTest, ABaseWithoutLayoutMergesAsAbsent) {
  Thrs.RootFilter.SetText("true");
  Merge(false);
  const TViewLayout merged = Merged();
  ASSERT_EQ(merged.Groups.size(), 2u);
  // Both sides hold the same two elements, and they are matched up instead of being listed twice
  // as four.
  EXPECT_EQ(merged.Groups[1].Elems.size(), 2u);
}

TEST_F(ViewLayoutMergeTest, AStoredLayoutWithoutTwoGroupsIsRefusedByName) {
  Mine.Groups.push_back(Mine.Groups.back());
  EXPECT_EQ(ErrorText<lu::exception>([&] { Merge(); }),
            "The view layout 'Per region' does not hold two groups.");
  const TBXMLNodePtr unnamed = Saved(AggregateLayout());
  unnamed->FindChild("ViewName")->SetValue("");
  unnamed->FindChild("Groups")->FChildNodes.pop_back();
  // A new target, so that nothing from the refused merge before can affect the second one.
  Result = MakeBXMLNode("Viewlayout");
  EXPECT_THAT(ErrorText<lu::exception>([&] {
                TViewLayout::MergeNodes(Versions(Saved(Base), Saved(Mine), unnamed), Conflicts);
              }),
              testing::EndsWith("does not hold two groups."));
}

TEST_F(ViewLayoutMergeTest, GroupsCanOnlyBeMergedEnabled) {
  const std::unique_ptr<TViewLayout> mine = TViewLayout::LoadFromNode(Saved(Mine));
  ASSERT_NE(mine, nullptr);
  EXPECT_TRUE(mine->FullLayout);
  // A missing node gives a null pointer and no error.
  EXPECT_EQ(TViewLayout::LoadFromNode(nullptr), nullptr);
  EXPECT_EQ(ErrorText<lu::exception>([&] {
              TViewLayout::ThreewayMerge({&Base, &Mine, &Thrs}, Versions(Saved(Base), Saved(Mine), Saved(Thrs)),
                                         Conflicts, false);
            }),
            "Handling of layout groups not implemented yet.");
}

// A parent whose XML is one attribute node with its layout, as the attribute's conflict hands it on.
class TAttributeXmlParent : public TMergeConflict {
 public:
  TBXMLNodePtr Xml;
  int Writes = 0;
  // Hands out a copy, so a change reaches Xml only through SetParentXml. That makes Writes a true
  // count of what was written back.
  TBXMLNodePtr GetParentXml() override {
    const TBXMLNodePtr copy = MakeBXMLNode(Xml->FName);
    CopyNode(Xml, copy, false);
    return copy;
  }
  void SetParentXml(const TBXMLNodePtr& node) override {
    Xml = node;
    ++Writes;
  }
};

TEST_F(ViewLayoutMergeTest, AnElementConflictResolvesIntoItsElementOfTheParentsXml) {
  Mine.Groups[1].Elems[1].SortExpression.SetText("sum(1)");
  Thrs.Groups[1].Elems[1].SortExpression.SetText("count()");
  Merge();
  ASSERT_EQ(ElemConflicts().size(), 1u);
  // ElemConflicts returns const pointers, but Resolve and setting the parent change the conflict.
  auto* elem = const_cast<TViewLayoutElemConflict*>(ElemConflicts()[0]);
  TAttributeXmlParent parent;
  parent.Xml = MakeBXMLNode("Item");
  const TBXMLNodePtr layout = Saved(Base);
  CopyNode(layout, parent.Xml->AddChild("Viewlayout"), true);
  // Replaces the real parent with the local one, so that Resolve works on the XML prepared above.
  elem->ParentConflict = &parent;
  const auto sortOf = [](const TBXMLNodePtr& node) {
    TViewLayout read;
    read.FullLayout = true;
    read.tofromXML(CurrentLoadSave(lseLoadXML), node->FindChild("Viewlayout"));
    return read.Groups.at(1).Elems.at(1).SortExpression.Text();
  };

  EXPECT_EQ(elem->GetParentXml()->FindChild("ViewlevelID")->FValue, Records2.ToString());
  elem->Resolve(mroTheirs);
  EXPECT_EQ(parent.Writes, 1);
  EXPECT_EQ(sortOf(parent.Xml), "count()");
  // A second choice replaces the first: the parent's XML goes from "count()" to "sum(1)", which is
  // write number two.
  elem->Resolve(mroMine);
  EXPECT_EQ(sortOf(parent.Xml), "sum(1)");

  // Stored with the level it shows and the way to its layout.
  const TBXMLNodePtr stored = MakeBXMLNode("conflict");
  stored->FType = lutKeyValueList;
  elem->tofromXML(Saving, stored);
  TViewLayoutElemConflict read;
  read.tofromXML(Loading, stored);
  EXPECT_EQ(read.ElemUID, Records2);
  EXPECT_EQ(read.Path, std::vector<std::string>{"Viewlayout"});

  // An element that no group holds any more.
  read.ParentConflict = &parent;
  // Month is an attribute's UID, so no element has it as its level.
  read.ElemUID = Month;
  EXPECT_EQ(ErrorText([&] { read.GetParentXml(); }), "ViewLayoutElem not found");
  EXPECT_EQ(ErrorText([&] { read.Resolve(mroBase); }), "ViewLayoutElem not found");
  // Still two: the failed Resolve stopped before it wrote anything.
  EXPECT_EQ(parent.Writes, 2);
  // The conflict lives on in Conflicts after this test body ends, while the local parent does not,
  // so the pointer must not be left on it.
  elem->ParentConflict = &Conflicts;
}

TEST_F(ViewLayoutMergeTest, AnElementMergedRecursivelyOnlyWhenInsertedOrChangedOnBothSides) {
  TViewLayoutElemConflict conflict(&Conflicts);
  Nodes nodes = Versions(Saved(Base), Saved(Mine), Saved(Thrs));
  // The expected text is the condition of the assertion itself: a merge result other than changed
  // or inserted on both sides, here mrSucces, violates the precondition.
  EXPECT_THAT(lu_test::AssertionReport([&] { conflict.doRecursiveMerge_impl(nodes, mrSucces, {}); }),
              testing::HasSubstr("mergeresult & (mrModifyModify | mrInsertInsert)"));
}

}  // namespace

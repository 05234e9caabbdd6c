/*
 * Merges small node trees written as short texts and compares the shape and the warnings with what
 * is expected. Tree builds the versions and Stored turns them into XML; TNodeTree::ThreewayMerge
 * gets both the trees and their XML and writes to a result node, which Shape loads and prints.
 * Warnings are collected as children of a root conflict. The last test runs the same merge in
 * difference mode, where it reports text differences instead.
 */
#include "UAssert.h"
#include "fixtures/common/ErrorText.h"
#include "merge/UThreewayMerge.h"
#include "model/UNodeTree.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UStreamLoadSave.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace DudizezAzevoz {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// 'A' gives node id 0x341 with 3 and item id 0x441 with 4, so a node id can never pass for an item
// id.
TUID NodeId(char letter) { return TUID(0x300u + static_cast<unsigned char>(letter), 3); }
TUID ItemId(char letter) { return TUID(0x400u + static_cast<unsigned char>(letter), 4); }
// Undoes NodeId only; an item id would give a wrong letter.
char LetterOfNode(const TUID& uid) { return static_cast<char>(uid.p1 - 0x300u); }

const TLoadSave& Save() {
  static const TLoadSave save(lseSaveXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
  return save;
}

// A tree written as "A,B>A,C=x": nodes in sibling order, ">P" for the parent (the root without), "=i"
// for the item the node stands for (its own letter without).
std::unique_ptr<TNodeTree> Tree(std::string_view text) {
  auto tree = std::make_unique<TNodeTree>();
  // For "A,B>A" the first round reads A and stops at the comma, the second reads B and then the
  // pair ">A".
  for (size_t at = 0; at < text.size(); ++at) {
    const char letter = text[at];
    TSmallGroupedListItem* node = tree->AddNode(NodeId(letter));
    node->Parent.UID = TUID::TreeRootId();
    node->Item.UID = ItemId(letter);
    node->Type = glTable;
    // Reads marks in pairs until the next comma, so "C=B>A" sets both item and parent. Each mark
    // needs a letter after it.
    while (at + 1 < text.size() && text[at + 1] != ',') {
      const char mark = text[++at];
      const char value = text[++at];
      if (mark == '>') node->Parent.UID = NodeId(value);
      if (mark == '=') node->Item.UID = ItemId(value);
    }
    // Steps onto the comma; the loop's own increment then moves past it to the next letter.
    ++at;
  }
  return tree;
}

TBXMLNodePtr Stored(TNodeTree& tree) {
  TBXMLNodePtr node = MakeBXMLNode("Tree");
  tree.tofromXML(Save(), node);
  return node;
}

// The merged tree in pre-order, one letter per node, "(" and ")" around children.
std::string Shape(const TBXMLNodePtr& stored) {
  // Loading is part of the check, since the result has to be a readable tree. Nodes that cannot be
  // reached from the root are not in the pre-order and would be missing from the text.
  TNodeTree tree;
  tree.tofromXML(TLoadSave(lseLoadXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion), stored);
  std::string text;
  int32_t depth = 0;
  for (const auto& [node, level] : tree.PreOrder()) {
    // Brackets follow the change of level: levels 0, 1, 0 for A, B, C print as "A(B)C". The loop
    // after the last node closes what is still open.
    for (; depth < level; ++depth) text += '(';
    for (; depth > level; --depth) text += ')';
    text += LetterOfNode(node->NodeId);
  }
  for (; depth > 0; --depth) text += ')';
  return text;
}

// A null node stands for the root as a parent and gets a text of its own.
const TNodeTreeMergeNameCallback Names = [](TMergeResolveOption, const TSmallGroupedListItem* node) {
  return node ? std::string(1, LetterOfNode(node->NodeId)) : std::string("<root>");
};

class NodeTreeMerge : public testing::Test {
 protected:
  void SetUp() override { SetUUIDSeed(FixedUUIDSeed()); }
};

TEST_F(NodeTreeMerge, MovesDeletionsCyclesAndDuplicates) {
  // Where both sides move a node, mine's parent wins with a warning. A node goes only when both
  // sides deleted it. X and Y, added for the same item i, become one node, mine's X. In the
  // reordered row mine's order C, A, B stays and theirs' new D follows B, its neighbour in theirs.
  const struct {
    const char* name;
    const char* base;
    const char* mine;
    const char* thrs;
    const char* merged;
    std::vector<std::string> warnings;
  } rows[] = {
      {"Unchanged", "A,B>A,C", "A,B>A,C", "A,B>A,C", "A(B)C", {}},
      {"OnlyTheirsMoved", "A,B,C", "A,B,C", "A,B,C>A", "A(C)B", {}},
      {"BothMovedToDifferentGroups", "A,B,C", "A,B,C>A", "A,B,C>B", "A(C)B",
       {"Moved 'C' to 'A'. In theirs, 'B' was used. "}},
      {"BothMovedIntoEachOther", "A,B", "A>B,B", "A,B>A", "B(A)",
       {"Fixed cyclic groups by moving group 'B' to the root."}},
      {"ACycleBrokenUnderAnotherGroup", "G,B>G,A", "G,B>G,A>B", "G,B>A,A", "G(B(A))",
       {"Fixed cyclic groups by moving group 'B' to the root."}},
      {"DeletedInMineKeptInTheirs", "A,B>A", "A", "A,B>A", "A(B)", {}},
      {"DeletedInBoth", "A,B>A", "A", "A", "A", {}},
      {"AddedOnBothSidesForOneItem", "A", "A,X=i", "A,Y=i", "AX", {}},
      {"ReorderedAndAdded", "A,B,C", "C,A,B", "A,B,D,C", "CABD", {}},
      {"BothEmpty", "A", "", "", "", {}},
  };
  for (const auto& row : rows) {
    // Names the row in a failure message, as all rows share the same checks.
    SCOPED_TRACE(row.name);
    const auto base = Tree(row.base), mine = Tree(row.mine), thrs = Tree(row.thrs);
    TBXMLNodePtr result = MakeBXMLNode("Tree");
    // No load serializer is passed: these merges work from the trees and the XML given.
    Nodes nodes(cpMerge, nullptr, &Save(), Stored(*base), Stored(*mine), Stored(*thrs), result);
    TApplicationMergeConflict root;
    TNodeTree::ThreewayMerge({base.get(), mine.get(), thrs.get()}, nodes, root, Names);
    EXPECT_EQ(Shape(result), row.merged);
    std::vector<std::string> warnings;
    for (const auto& child : root.ChildConflicts) warnings.push_back(child->FMessage);
    // Compares the whole list, so an extra warning fails a row as well as a missing one.
    EXPECT_EQ(warnings, row.warnings);
  }
}

TEST_F(NodeTreeMerge, ANodeKeepsTheContentOfTheSideThatKeptIt) {
  const auto base = Tree("A,B>A"), mine = Tree("A"), thrs = Tree("A,B>A");
  // Changed before Stored runs below, so the tree and its XML agree. The base has glTable, which
  // shows that the result takes theirs' content and not the base's.
  thrs->Find(NodeId('B'))->Type = glAttribute;
  TBXMLNodePtr result = MakeBXMLNode("Tree");
  Nodes nodes(cpMerge, nullptr, &Save(), Stored(*base), Stored(*mine), Stored(*thrs), result);
  TApplicationMergeConflict root;
  TNodeTree::ThreewayMerge({base.get(), mine.get(), thrs.get()}, nodes, root, Names);
  TNodeTree merged;
  merged.tofromXML(TLoadSave(lseLoadXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion), result);
  // Stops the test here when B is missing, because the next lines dereference the result of Find.
  ASSERT_NE(merged.Find(NodeId('B')), nullptr);
  EXPECT_EQ(merged.Find(NodeId('B'))->Type, glAttribute);
  EXPECT_EQ(merged.Find(NodeId('B'))->Parent.UID, NodeId('A'));
}

TEST_F(NodeTreeMerge, ANodeStoredTwiceIsABrokenInvariant) {
  const auto tree = Tree("A,B");
  const TBXMLNodePtr twice = Stored(*tree);
  // Only mine's XML repeats node A; the tree objects stay intact. The assertion therefore shows
  // that the merge checks the stored nodes themselves.
  twice->FChildNodes.push_back(CopyBXMLNode(*twice->FChildNodes[0], twice));
  Nodes nodes(cpMerge, nullptr, &Save(), Stored(*tree), twice, Stored(*tree), MakeBXMLNode("Tree"));
  TApplicationMergeConflict root;
  EXPECT_THAT(lu_test::AssertionReport(
                  [&] { TNodeTree::ThreewayMerge({tree.get(), tree.get(), tree.get()}, nodes, root, Names); }),
              HasSubstr("!result.count(id)"));
}

TEST_F(NodeTreeMerge, ADifferenceComparesTheFlattenedTrees) {
  // In renamedIds node C stands for item B under A: same items and structure as older, other node
  // id. In moved, B keeps its id and goes to the root.
  const auto older = Tree("A,B>A"), renamedIds = Tree("A,C=B>A"), moved = Tree("A,B");
  const auto difference = [&](TNodeTree& newer) {
    TApplicationMergeConflict root;
    // The newer tree serves as both mine and theirs, so whatever differs from the base is a
    // change.
    Nodes nodes(cpDiff, nullptr, &Save(), Stored(*older), Stored(newer), Stored(newer), MakeBXMLNode("Tree"));
    const TNodeTreeMergeNameCallback itemNames = [](TMergeResolveOption, const TSmallGroupedListItem* node) {
      // Names come from the item, not the node, so a node with a new id but the same item reads
      // the same in the text.
      return node ? std::string(1, static_cast<char>(node->Item.UID.p1 - 0x400u)) : std::string();
    };
    TNodeTree::ThreewayMerge({older.get(), &newer, &newer}, nodes, root, itemNames);
    std::vector<std::string> texts;
    for (const auto& child : root.ChildConflicts) {
      const auto* text = dynamic_cast<const TTextBasedDifference*>(child.get());
      // Other kinds of conflict are skipped. "+hash" marks a difference whose base text includes
      // the hash line.
      if (text) texts.push_back(text->Kind + (text->BaseText.find("UIDHash: ") != std::string::npos ? "+hash" : ""));
    }
    return texts;
  };
  EXPECT_TRUE(difference(*older).empty());
  // The move already shows in the text, so the hash line is not part of it.
  EXPECT_THAT(difference(*moved), ElementsAre("nodetreediff"));
  // The same items under new node ids: the texts differ only in their hash lines.
  EXPECT_THAT(difference(*renamedIds), ElementsAre("nodetreediff+hash"));
}

}  // namespace
}  // namespace DudizezAzevoz

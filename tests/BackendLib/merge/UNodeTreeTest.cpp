/*
 * Tests the node tree by itself: lookups, moves, drags, id changes, restoring from other versions,
 * repair of orphans, stored forms and the flattened text. Build makes a tree from a short layout
 * and Shape prints one back in vector order, so most tests compare two layouts around a call.
 * SaveTree writes a tree into a new document, from which the tests for stored and damaged forms
 * load again. Several tests also check that Find still returns the node held in the vector, since
 * the tree keeps an index beside its order.
 */
#include "model/UNodeTree.h"

#include "UAssert.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/common/HexText.h"
#include "fixtures/storage/DocumentFormsTesting.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "lu/exception.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UStreamLoadSave.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::CurrentLoadSave;

// Trees are written as tokens in vector order: "B<A" is node B under node A, "A" a root. Node and item ids
// follow from the letter; a parent letter without a node ("?" by convention) makes an orphan.
constexpr uint64_t NodeTag = 0xD0D0;
// The two tags keep the node id and the item id of one letter apart. A call that expects an item
// id and gets a node id then finds nothing, which several tests rely on.
constexpr uint64_t ItemTag = 0x17E3;
TUID Id(char c) { return TUID(static_cast<uint64_t>(c), NodeTag); }
TUID Item(char c) { return TUID(static_cast<uint64_t>(c), ItemTag); }
const TUID Root = TUID::TreeRootId();

// Root prints as nothing and an id with neither tag in full, so a foreign id shows up in a failed
// comparison instead of passing for a letter.
std::string LetterOf(const TUID& id) {
  if (id == Root) return "";
  if (id.p2 == NodeTag || id.p2 == ItemTag) return std::string(1, static_cast<char>(id.p1));
  return id.ToString();
}

// Tokens are split at single spaces, and nodes are added in the order written. The order matters,
// since siblings follow their order in the vector.
TNodeTree Build(std::string_view layout) {
  TNodeTree tree;
  size_t pos = 0;
  while (pos < layout.size()) {
    // find gives npos for the last token, and min turns that into the end of the layout. The next
    // pos then lies past the end and stops the loop.
    const size_t end = std::min(layout.find(' ', pos), layout.size());
    const std::string_view token = layout.substr(pos, end - pos);
    TSmallGroupedListItem* node = tree.AddNode(Id(token[0]));
    node->Item.UID = Item(token[0]);
    node->Item.Name = std::string(1, token[0]);
    // In "B<A" index 0 is the node and index 2 the parent. A token of one letter is a root.
    node->Parent.UID = token.size() > 2 ? Id(token[2]) : Root;
    // A marker: tests see from this text whether a call rewrote the parent reference or left it
    // alone.
    node->Parent.Name = "old name";
    node->Type = glAttributeGroup;
    pos = end + 1;
  }
  return tree;
}

// Prints vector order and not pre-order, with orphans included: an orphan under the missing "?"
// appears as "B<?". A root has no "<" part.
std::string Shape(const TNodeTree& tree) {
  std::string text;
  for (const auto& node : tree) {
    if (!text.empty()) text += ' ';
    text += LetterOf(node->NodeId);
    if (node->Parent.UID != Root) text += "<" + LetterOf(node->Parent.UID);
  }
  return text;
}

std::string Letters(const std::vector<TSmallGroupedListItem*>& nodes) {
  std::string text;
  for (const auto* node : nodes) text += LetterOf(node->NodeId);
  return text;
}

// The tree saved into the member "Tree" of a new document.
TBXMLDocumentPtr SaveTree(TNodeTree& tree, TLoadSaveEnum mode) {
  // The mode picks the stored form. GetOrAddChild makes the member, as the document is new.
  auto document = NewBXMLDocument();
  tree.tofromXML(CurrentLoadSave(mode), document->DocumentElementByName("root")->GetOrAddChild("Tree"));
  return document;
}

// The assertion report without its location and the closing request for a bug report.
template <class F>
std::string AssertionReport(F&& f) {
  // Captures and drops what the failing assertion prints to stderr, so that the test log stays
  // readable.
  testing::internal::CaptureStderr();
  const std::string text = lu_test::ErrorText<lu::AssertionFailure>(f);
  testing::internal::GetCapturedStderr();
  // Looks for the end of the location, "): ", and skips its three characters. A text without it or
  // without the expected tail is returned whole, so the comparison fails with the full text in
  // view.
  const size_t start = text.find("): ");
  const std::string tail = "\n\n" + lu::BugReportHint() + "\n";
  if (start == std::string::npos || !text.ends_with(tail)) return text;
  return text.substr(start + 3, text.size() - tail.size() - start - 3);
}

// The layout has two roots, A and E, a grandchild C below A, and an orphan F whose parent is not
// in the tree.
TEST(NodeTree, LookupsAndLists) {
  TNodeTree tree = Build("A B<A C<B D<A E F<?");
  tree.FindNode(Item('E'))->Item.UID = Item('B');  // two nodes share one item
  // With two nodes for one item the first in the vector wins, here B before E.
  EXPECT_EQ(LetterOf(tree.FindNode(Item('B'))->NodeId), "B");
  EXPECT_EQ(tree.FindNode(Item('Z')), nullptr);
  EXPECT_EQ(tree.FindNode(Id('A')), nullptr) << "a node id is no item id";

  // F is not listed although it has no parent here: an orphan is no child of the root.
  EXPECT_EQ(Letters(tree.Children(Root)), "AE");
  EXPECT_EQ(Letters(tree.Children(Id('A'))), "BD");
  EXPECT_EQ(Letters(tree.Children(Id('C'))), "");
  // Goes down the whole subtree, without the starting node itself.
  EXPECT_EQ(Letters(tree.AllDescendants(tree.Find(Id('A')))), "BCD");
  EXPECT_EQ(Letters(tree.AllDescendants(tree.Find(Id('C')))), "");
  EXPECT_TRUE(tree.AllDescendants(nullptr).empty());

  EXPECT_TRUE(tree.IsDescendant(Id('C'), Id('A')));
  // A node counts as its own descendant, so callers that ask about a proper ancestor must compare
  // the ids too.
  EXPECT_TRUE(tree.IsDescendant(Id('C'), Id('C')));
  EXPECT_TRUE(tree.IsDescendant(Id('Z'), Id('Z'))) << "equal ids, even outside the tree";
  EXPECT_FALSE(tree.IsDescendant(Id('A'), Id('C')));
  EXPECT_FALSE(tree.IsDescendant(Id('D'), Id('B')));
  EXPECT_TRUE(tree.IsDescendant(Id('C'), Root));
  EXPECT_FALSE(tree.IsDescendant(Id('F'), Root)) << "an orphan's chain leaves the tree";
  EXPECT_FALSE(tree.IsDescendant(Id('Z'), Root));
}

// RemoveNode takes an item id and removes just that node. C keeps its reference to the removed B
// and becomes an orphan.
TEST(NodeTree, RemoveNodeGoesByItemAndOrphansTheChildren) {
  TNodeTree tree = Build("A B<A C<B D");
  tree.RemoveNode(Id('B'));  // a node id, no item id: nothing happens
  EXPECT_EQ(Shape(tree), "A B<A C<B D");
  tree.RemoveNode(Item('B'));
  EXPECT_EQ(Shape(tree), "A C<B D");
  // The chain from C ends at the missing B and never reaches the root.
  EXPECT_FALSE(tree.IsDescendant(Id('C'), Root));
  EXPECT_EQ(tree.Find(Id('B')), nullptr);
}

// Removing a node that is not the last in the vector shifts the later nodes over the removed one while
// they are still being compared; the sanitizers see any read of the removed node's id.
TEST(NodeTree, RemoveNodeAnywhereInTheVector) {
  // The removed letter serves for both ids: the item id goes into the call, the node id into the
  // check that the node is gone.
  struct Row {
    const char* name;
    const char* layout;
    char removed;
    const char* shape;
  };
  const Row rows[] = {
      {"first of three roots", "A B C", 'A', "B C"},
      {"middle of three roots", "A B C", 'B', "A C"},
      {"last of three roots", "A B C", 'C', "A B"},
      {"parent before its children", "A B<A C<A D", 'A', "B<A C<A D"},
      {"only node", "A", 'A', ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TNodeTree tree = Build(row.layout);
    tree.RemoveNode(Item(row.removed));
    EXPECT_EQ(Shape(tree), row.shape);
    EXPECT_EQ(tree.Find(Id(row.removed)), nullptr);
    // Each remaining node has to be found at its own address, so the index was neither left stale
    // nor pointed at a neighbour.
    for (const auto& node : tree) EXPECT_EQ(tree.Find(node->NodeId), node.get());
  }
}

// Callers may hand in the ids of the tree's own nodes, which the call rewrites or destroys.
TEST(NodeTree, IdsOfTheTreesOwnNodesAreSafeArguments) {
  // Each call gets a reference read from node A itself. In the last row no version is given, so
  // RestoreNode just moves A to the end.
  struct Row {
    const char* name;
    std::function<void(TNodeTree&)> call;
    const char* shape;
  };
  const Row rows[] = {
      {"RemoveNodeByTheNodesItem", [](TNodeTree& t) { t.RemoveNode(t.Find(Id('A'))->Item.UID); }, "B C"},
      {"ChangeNodeIdFromTheNodesId", [](TNodeTree& t) { t.ChangeNodeId(t.Find(Id('A'))->NodeId, Id('N')); },
       "N B C"},
      {"RestoreNodeByTheNodesItem",
       [](TNodeTree& t) { t.RestoreNode(t.Find(Id('A'))->Item.UID, nullptr, nullptr, nullptr); }, "B C A"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TNodeTree tree = Build("A B C");
    row.call(tree);
    EXPECT_EQ(Shape(tree), row.shape);
  }
}

TEST(NodeTree, AddNodeStartsEmptyAndRefusesKnownIds) {
  TNodeTree tree = Build("A");
  const TSmallGroupedListItem* node = tree.AddNode(Id('N'));
  // A new node's parent is the empty id, not the root, so it belongs to no one until the caller
  // sets Parent.
  EXPECT_EQ(node->Parent.UID, TUID());
  EXPECT_EQ(node->Item.UID, TUID());
  EXPECT_EQ(node->Type, glUnknown);
  EXPECT_EQ(tree[1], node);
  EXPECT_EQ(lu_test::AssertionLine([&] { tree.AddNode(Id('A')); }),
            "UUIDVectorMap.h(70): Assertion failed: !o->UID().empty() && !uidmap.contains(o->UID()).");
  EXPECT_THAT(lu_test::AssertionLine([&] { tree.AddNode(TUID()); }), testing::HasSubstr("Assertion failed"));
  // A and N: neither refused call left a node behind.
  EXPECT_EQ(tree.size(), 2u);
}

// The optional has three outcomes: true for a move, false for a refusal, empty for an exception.
struct MoveCase {
  const char* name;
  const char* tree;
  char node;
  TUID parent;
  std::optional<bool> moved;  // none: the error below
  const char* shape;
};

TEST(NodeTree, MoveNode) {
  const char* error = "Elems not in the same tree.";
  // False means that the target is the node itself or lies below it. The error means that the
  // target's chain never reaches the root: unknown, orphaned or in a circle. The last row shows
  // the order of the two checks: Y lies below X in the circle, so the answer is false and not the
  // error.
  const MoveCase cases[] = {
      {"under a sibling", "A B C", 'C', Id('A'), true, "A B C<A"},
      {"under a deeper node", "A B<A C D<C", 'D', Id('B'), true, "A B<A C D<B"},
      {"to the root keeps the place", "A B<A C<B D", 'C', Root, true, "A B<A C D"},
      {"under itself", "A B<A", 'B', Id('B'), false, "A B<A"},
      {"under its child", "A B<A C<B", 'A', Id('B'), false, "A B<A C<B"},
      {"under its grandchild", "A B<A C<B", 'A', Id('C'), false, "A B<A C<B"},
      {"under a node of no tree", "A B", 'B', Id('Z'), std::nullopt, "A B"},
      {"under the empty id", "A B", 'B', TUID(), std::nullopt, "A B"},
      {"under an orphan", "A B<? C", 'C', Id('B'), std::nullopt, "A B<? C"},
      {"under a circle of a damaged tree", "A X<Y Y<X", 'A', Id('X'), std::nullopt, "A X<Y Y<X"},
      {"a member of a circle under another", "A X<Y Y<X", 'X', Id('Y'), false, "A X<Y Y<X"},
  };
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.name);
    TNodeTree tree = Build(c.tree);
    // Asks whether a result is expected, not whether it is true; an expected false also takes this
    // branch.
    if (c.moved) {
      EXPECT_EQ(tree.MoveNode(Id(c.node), c.parent), *c.moved);
    } else {
      EXPECT_EQ(lu_test::ErrorText<lu::exception>([&] { tree.MoveNode(Id(c.node), c.parent); }), error);
    }
    EXPECT_EQ(Shape(tree), c.shape);
    // Refused and failed moves must leave the reference untouched, so "old name" has to survive
    // them. After a move the text would name the former parent, so it is cleared.
    const std::string nameText = tree.Find(Id(c.node))->Parent.Name;
    EXPECT_EQ(nameText, c.moved.value_or(false) ? "" : "old name") << "a changed parent loses its name text";
  }
  TNodeTree tree = Build("A");
  // An unknown node to move is an assertion failure, while an unknown target is an exception.
  EXPECT_EQ(lu_test::AssertionLine([&] { tree.MoveNode(Id('Z'), Root); }),
            "assert_not_null.h(12): Assertion failed: t.");
}

// Drag takes its mode as text. As in MoveCase, an empty result means that the call throws.
struct DragCase {
  const char* name;
  const char* tree;
  char node;
  TUID target;
  const char* mode;
  std::optional<bool> result;  // none: the error below
  const char* shape;
};

TEST(NodeTree, DragNode) {
  const char* missing = "Target node does not seem to be in this tree";
  // DragAfter and DragBefore give the node the target's parent and a place next to it in the
  // vector: A after C turns "A B C D" into "B C A D". DragOver makes the target the parent and
  // keeps the place, so A over C gives "A<C B C". A text other than the two exact names, even
  // "dragafter", counts as before.
  const DragCase cases[] = {
      {"after a later sibling", "A B C D", 'A', Id('C'), "DragAfter", true, "B C A D"},
      {"after an earlier sibling", "A B C D", 'D', Id('A'), "DragAfter", true, "A D B C"},
      {"after the last node", "A B C", 'A', Id('C'), "DragAfter", true, "B C A"},
      {"before a later sibling", "A B C D", 'A', Id('C'), "DragBefore", true, "B A C D"},
      {"before an earlier sibling", "A B C D", 'D', Id('B'), "DragBefore", true, "A D B C"},
      {"any other mode is before", "A B C", 'C', Id('A'), "", true, "C A B"},
      {"mode texts are exact", "A B C", 'C', Id('A'), "dragafter", true, "C A B"},
      {"after a node of another group", "G H A<G B<H C<H", 'A', Id('B'), "DragAfter", true, "G H B<H A<H C<H"},
      {"before a node of another group", "G H A<G B<H C<H", 'A', Id('C'), "DragBefore", true, "G H B<H A<H C<H"},
      {"over a target keeps the order", "A B C", 'A', Id('C'), "DragOver", true, "A<C B C"},
      {"after the root is into the root", "A B<A C", 'B', Root, "DragAfter", true, "A B C"},
      {"onto itself", "A B C", 'B', Id('B'), "DragAfter", false, "A B C"},
      {"over itself", "A B C", 'B', Id('B'), "DragOver", false, "A B C"},
      {"over its own descendant", "A B<A C<B", 'A', Id('C'), "DragOver", false, "A B<A C<B"},
      // The target's parent lies below the dragged node: the parent stays, the place changes.
      {"after a node of its own subtree", "A B<A C<B D", 'A', Id('C'), "DragAfter", true, "B<A C<B A D"},
      {"before its own child", "D A B<A", 'A', Id('B'), "DragBefore", true, "D A B<A"},
      {"target outside the tree", "A B", 'A', Id('Z'), "DragAfter", std::nullopt, "A B"},
      {"target outside the tree, over", "A B", 'A', Id('Z'), "DragOver", std::nullopt, "A B"},
  };
  for (const DragCase& c : cases) {
    SCOPED_TRACE(c.name);
    TNodeTree tree = Build(c.tree);
    if (c.result) {
      EXPECT_EQ(tree.DragNode(Id(c.node), c.target, c.mode), *c.result);
    } else {
      const std::string text = lu_test::ErrorText<lu::exception>([&] { tree.DragNode(Id(c.node), c.target, c.mode); });
      // The error depends on the mode: DragOver reports the same text as MoveNode, the other modes
      // their own.
      EXPECT_EQ(text, std::string(c.mode) == "DragOver" ? "Elems not in the same tree." : missing);
    }
    EXPECT_EQ(Shape(tree), c.shape);
    // The index follows every move.
    for (const auto& node : tree) EXPECT_EQ(tree.Find(node->NodeId), node.get());
  }
}

TEST(NodeTree, ChangeNodeIdRepointsTheChildren) {
  TNodeTree tree = Build("A B<A C<A D");
  // The children refer to their parent by id, so all of them have to be changed along with the
  // node, or B and C would become orphans.
  tree.ChangeNodeId(Id('A'), Id('N'));
  EXPECT_EQ(Shape(tree), "N B<N C<N D");
  EXPECT_EQ(tree.Find(Id('A')), nullptr);
  // The node keeps its place, and its new id is indexed at once.
  EXPECT_EQ(tree.Find(Id('N')), tree[0]);
  // A repointed child loses its parent's name text; D, under the root, was not touched and keeps
  // it.
  EXPECT_EQ(tree[1]->Parent.Name, "");
  EXPECT_EQ(tree[3]->Parent.Name, "old name");
  // The node's own id is accepted and changes nothing, even though that id is in use.
  tree.ChangeNodeId(Id('N'), Id('N'));
  EXPECT_EQ(Shape(tree), "N B<N C<N D");
}

TEST(NodeTree, RefusedChangeOfNodeIdChangesNothing) {
  TNodeTree tree = Build("A B<A D");
  // An unknown node, an id that is in use and an empty id are all refused.
  EXPECT_EQ(lu_test::AssertionLine([&] { tree.ChangeNodeId(Id('Z'), Id('N')); }),
            "assert_not_null.h(12): Assertion failed: t.");
  EXPECT_THAT(AssertionReport([&] { tree.ChangeNodeId(Id('A'), Id('D')); }),
              testing::EndsWith("Assertion failed: newId == oldId || !Find(newId).\n\nThe new identifier is already in "
                                "use."));
  EXPECT_THAT(AssertionReport([&] { tree.ChangeNodeId(Id('A'), TUID()); }),
              testing::EndsWith("A node needs a node id."));
  // The refusals come before any change: neither A nor its child B has been altered, and B still
  // has its old parent text.
  EXPECT_EQ(Shape(tree), "A B<A D");
  EXPECT_EQ(tree[1]->Parent.Name, "old name");
}

// The node is looked up by item id in this tree and in up to three versions, which may be null.
TEST(NodeTree, RestoreNodeTakesParentAndPlaceFromTheVersions) {
  // Here B sits at the end under the root; the version has it under G between X and Y.
  TNodeTree tree = Build("G X<G Y<G B");
  const TNodeTree version = Build("G X<G B<G Y<G");
  version.Find(Id('B'))->Parent.Name = "G's name";
  // B follows X, its neighbour before it in the version, and so moves from the end of the vector
  // to between X and Y.
  tree.RestoreNode(Item('B'), nullptr, &version, nullptr);
  EXPECT_EQ(Shape(tree), "G X<G B<G Y<G");
  EXPECT_EQ(tree.Find(Id('B'))->Parent.Name, "G's name") << "copied with its name text";
  EXPECT_EQ(tree.Find(Id('B'))->Item.UID, Item('B'));
  EXPECT_EQ(tree.Find(Id('B'))->Type, glAttributeGroup);

  // First in its version's group: before the next sibling that this tree has.
  TNodeTree first = Build("G Y<G X<G B");
  const TNodeTree firstInGroup = Build("G B<G Y<G");
  // B has no sibling before it in this version, so the next one, Y, fixes the place: B goes
  // directly before Y and X stays last.
  first.RestoreNode(Item('B'), &firstInGroup, nullptr, nullptr);
  EXPECT_EQ(Shape(first), "G B<G Y<G X<G");

  // No version has the node: it goes to the end unchanged.
  TNodeTree none = Build("B A");
  none.RestoreNode(Item('B'), nullptr, nullptr, nullptr);
  EXPECT_EQ(Shape(none), "A B");
  EXPECT_EQ(none[1]->Parent.Name, "old name");

  // The item has to be in this tree already; RestoreNode moves a node and does not create one.
  EXPECT_EQ(lu_test::AssertionLine([&] { none.RestoreNode(Item('Z'), &version, nullptr, nullptr); }),
            "assert_not_null.h(12): Assertion failed: t.");
}

TEST(NodeTree, RestoreNodeLaterVersionsOverrideEarlierOnes) {
  TNodeTree tree = Build("G H B");
  const TNodeTree underG = Build("G B<G H");
  const TNodeTree underH = Build("G H B<H");
  // Versions are applied in argument order. The first puts B under G, the second then under H, and
  // the last word counts.
  tree.RestoreNode(Item('B'), &underG, &underH, nullptr);
  EXPECT_EQ(Shape(tree), "G H B<H");
  // A later version whose sibling walk meets nothing of this tree leaves the place of the earlier one.
  TNodeTree other = Build("G X<G H B");
  // Parent and place are settled apart. afterX gives the place behind X and alone gives the parent
  // Q. Q has no siblings of B to offer, so the place stays, and B ends under a Q that this tree
  // does not have.
  const TNodeTree afterX = Build("G X<G B<G H");
  const TNodeTree alone = Build("Q B<Q");
  other.RestoreNode(Item('B'), &afterX, &alone, nullptr);
  EXPECT_EQ(Shape(other), "G X<G B<Q H");
}

TEST(NodeTree, RestoreNodeKeepsTheSubtreeWhole) {
  // The version names the node by another id: the node takes it, and its children here follow.
  TNodeTree renamed = Build("B C<B D<B");
  TNodeTree version = Build("Q B<Q");
  // The version now knows item B under node id N, while this tree still calls the node B.
  version.ChangeNodeId(Id('B'), Id('N'));
  renamed.RestoreNode(Item('B'), &version, nullptr, nullptr);
  // C and D are repointed from B to N. The node goes to the end, as no sibling from the version is
  // here, and takes over the parent Q.
  EXPECT_EQ(Shape(renamed), "C<N D<N N<Q");
  EXPECT_EQ(renamed.Find(Id('N'))->Item.UID, Item('B'));
  // An id that this tree uses for another node is not taken.
  TNodeTree taken = Build("B C");
  TNodeTree clash = Build("B");
  // The version calls the node C, an id which another node has here. Taking it would give two
  // nodes one id, so B keeps its own.
  clash.ChangeNodeId(Id('B'), Id('C'));
  taken.RestoreNode(Item('B'), &clash, nullptr, nullptr);
  EXPECT_EQ(Shape(taken), "C B") << "after its sibling C of the version";

  // The version puts the node under a node that lies below it here: it stays under its own parent.
  TNodeTree cyclic = Build("G A<G C<A");
  // Here C lies below A, while the version has A below C. Taking that parent would cut both off
  // from the root in a circle, so A stays under G.
  const TNodeTree inverted = Build("C A<C");
  cyclic.RestoreNode(Item('A'), &inverted, nullptr, nullptr);
  EXPECT_TRUE(cyclic.IsDescendant(Id('C'), Root));
  EXPECT_TRUE(cyclic.IsDescendant(Id('A'), Root));
  EXPECT_EQ(cyclic.Find(Id('A'))->Parent.UID, Id('G'));
}

// Collects warnings in the order they are raised. The sink captures this, so the log must stay in
// place while the sink is in use.
struct TRepairLog {
  std::vector<std::string> warnings;
  TNodeTreeWarningSink Sink() {
    return [this](const std::string& text) { warnings.push_back(text); };
  }
};

// Keeps every item except those whose letter is in the set. The set is captured by value, because
// the callback is used after this function has returned.
TNodeTreeKeepCallback AllBut(std::set<char> gone) {
  return [gone](TGroupedListItemType, const TUID& item) { return !gone.contains(LetterOf(item)[0]); };
}

std::string NameOf(const TUID& node) { return "'" + LetterOf(node) + "'"; }

// gone lists the items that the keep callback rejects. mine is the tree searched for a new parent,
// and may be missing.
struct RepairCase {
  const char* name;
  const char* tree;
  std::set<char> gone;
  const char* mine;  // nullptr: no mine tree
  const char* shape;
  std::vector<std::string> warnings;
};

// The same text is expected for each orphan that gets a new parent, whichever parent that is.
std::string Warning(const char* node) {
  return std::string("Moved '") + node + "' to the root, because the parent did not exist anymore.";
}

TEST(NodeTree, RemoveInvalidNodes) {
  // An orphan's lost parent is looked up in mine and its chain followed upwards to the first node
  // that is still here. With H gone, B goes to G, H's parent in mine; with G gone too it goes on
  // to R. Nodes below the orphan are passed over: from P the walk skips C and B and stops at A.
  // Without mine, or when the chain ends in a circle, the root is taken.
  const RepairCase cases[] = {
      {"nothing to do", "A B<A", {}, "A B<A", "A B<A", {}},
      {"items gone, children kept", "A B<A C<B D", {'A', 'D'}, nullptr, "B C<B", {Warning("B")}},
      {"re-homed under mine's ancestor", "G H<G B<H C<B", {'H'}, "G H<G B<H C<B", "G B<G C<B", {Warning("B")}},
      {"skipping ancestors that are gone here", "R G<R H<G B<H", {'G', 'H'}, "R G<R H<G B<H", "R B<R", {Warning("B")}},
      {"mine lacks the parent", "G H<G B<H", {'H'}, "G", "G B", {Warning("B")}},
      {"orphans of the stored form", "A B<? C<B", {}, "A ?<A B<?", "A B<A C<B", {Warning("B")}},
      // Mine has the lost parent below the orphan itself: taking it would close a cycle here.
      {"never under its own descendant", "A B<P C<B", {}, "A B<A C<B P<C", "A B<A C<B", {Warning("B")}},
      {"a circle in mine ends the search", "A B<P", {}, "A P<Q Q<P", "A B", {Warning("B")}},
      {"several orphans in vector order", "A B<? C<?", {}, nullptr, "A B C", {Warning("B"), Warning("C")}},
  };
  for (const RepairCase& c : cases) {
    SCOPED_TRACE(c.name);
    TNodeTree tree = Build(c.tree);
    const std::optional<TNodeTree> mine = c.mine ? std::optional<TNodeTree>(Build(c.mine)) : std::nullopt;
    TRepairLog log;
    tree.RemoveInvalidNodes(mine ? &*mine : nullptr, log.Sink(), AllBut(c.gone), NameOf);
    // C stays under B in each of these rows: only the top of a cut-off subtree moves, so only that
    // node is warned about.
    EXPECT_EQ(Shape(tree), c.shape);
    EXPECT_EQ(log.warnings, c.warnings);
    // Saving leaves orphans out, so an equal count means that none is left.
    EXPECT_EQ(SaveTree(tree, lseSaveXML)->DocumentElement()->FindChild("Tree")->FChildNodes.size(), tree.size())
        << "every node is written again";
    for (const auto& node : tree) {
      EXPECT_TRUE(tree.IsDescendant(node->NodeId, Root)) << LetterOf(node->NodeId);
      if (node->NodeId == Id('B')) {
        // Each row that warns moves B, so its parent text must be gone there and intact where
        // nothing happened.
        EXPECT_EQ(node->Parent.Name, c.warnings.empty() ? "old name" : "");
      }
    }
  }
}

// The callback is asked once per node, in vector order, with the node's type and item id. Here it
// decides by type alone, so B stays for being glTable.
TEST(NodeTree, KeepCallbackSeesKindAndItem) {
  TNodeTree tree = Build("A B");
  tree[1]->Type = glTable;
  std::vector<std::pair<TGroupedListItemType, TUID>> seen;
  TRepairLog log;
  tree.RemoveInvalidNodes(
      nullptr, log.Sink(),
      [&](TGroupedListItemType type, const TUID& item) {
        seen.emplace_back(type, item);
        return type == glTable;
      },
      NameOf);
  EXPECT_EQ(Shape(tree), "B");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].first, glAttributeGroup);
  EXPECT_EQ(seen[0].second, Item('A'));
  EXPECT_EQ(seen[1].first, glTable);
}

// The XML, binary and JSON forms as they leave the process: a document's bytes, or JSON text.
struct FormCase {
  const char* name;
  TLoadSaveEnum save;
  TLoadSaveEnum load;
  bool viaJsonText;
};

class NodeTreeForms : public testing::TestWithParam<FormCase> {};

TEST_P(NodeTreeForms, RoundTripInPreOrderWithoutOrphans) {
  const FormCase& c = GetParam();
  // Vector order differs from pre-order; F hangs off a node that is gone.
  TNodeTree tree = Build("C<A A D<A B<C E F<?");
  // One node of another type and one without an item name, so that the round trip does not run on
  // uniform nodes.
  tree.Find(Id('E'))->Type = glTable;
  tree.Find(Id('D'))->Item.Name = "";
  const auto saved = SaveTree(tree, c.save);
  EXPECT_TRUE(saved->DocumentElement()->FindChild("Tree")->isArray());

  // Starts with another tree, so the check also shows that a load replaces the old content.
  TNodeTree loaded = Build("Z");
  loaded.tofromXML(CurrentLoadSave(c.load),
                   lu_test::CarriedOver(saved, c.viaJsonText)->DocumentElement()->FindChild("Tree"));
  // Parents come before their children, and siblings keep their vector order: C before D under A.
  // F is not written, as its parent is missing.
  EXPECT_EQ(Shape(loaded), "A C<A B<C D<A E");
  for (const auto& node : loaded) {
    // Nodes are matched by id, because the loaded order differs from the original one.
    const TSmallGroupedListItem* original = tree.Find(node->NodeId);
    EXPECT_EQ(node->Item.UID, original->Item.UID);
    EXPECT_EQ(node->Type, original->Type);
    EXPECT_EQ(loaded.Find(node->NodeId), node.get());
  }
  // Depth first: B, the child of C, comes before C's sibling D.
  EXPECT_EQ(Letters(loaded.AllDescendants(loaded.Find(Id('A')))), "CBD");
}

// The last argument names each test after its row, so a failure tells which form broke.
INSTANTIATE_TEST_SUITE_P(Forms, NodeTreeForms,
                         testing::Values(FormCase{"XML", lseSaveXML, lseLoadXML, false},
                                         FormCase{"BinarySaveReadAsXML", lseSaveBinary, lseLoadXML, false},
                                         FormCase{"Json", lseSaveJson, lseLoadJson, true},
                                         FormCase{"FrontEndJson", lseSaveFrontEndJson, lseLoadFrontEndJson, true},
                                         FormCase{"HashFormReadAsXML", lseSaveForHash, lseLoadXML, false}),
                         [](const auto& row) { return std::string(row.param.name); });

// Pins the stored text and bytes exactly, because existing documents have to stay readable. A
// change that breaks this test changes the stored format.
TEST(NodeTree, StoredFormsAreFixed) {
  TNodeTree tree;
  TSmallGroupedListItem* group = tree.AddNode(TUID(0x1122334455667788u, 0x99AABBCCDDEEFF00u));
  group->Parent.UID = Root;
  group->Item.UID = TUID(0xA, 0xB);
  group->Type = glTableGroup;
  TSmallGroupedListItem* table = tree.AddNode(TUID(0, 7));
  table->Parent.UID = group->NodeId;
  // The parent's name must not reach storage: JSON has no place for it and the binary form holds
  // an empty Name.
  table->Parent.Name = "not written";
  table->Item.UID = TUID(0xC, 0xD);
  table->Type = glTable;

  TStringStream json;
  // JSON writes a reference as its bare id and the type as a word, while the binary form below has
  // a full reference and a number.
  WriteBXMLJSON(json, SaveTree(tree, lseSaveJson)->DocumentElement());
  EXPECT_EQ(json.Data(),
            "{\"Tree\":["
            "{\"nodeid\":\"112233445566778899AABBCCDDEEFF00\",\"parentid\":\"-1\","
            "\"itemid\":\"000000000000000A000000000000000B\",\"type\":\"tablegroup\"},"
            "{\"nodeid\":\"-7\",\"parentid\":\"112233445566778899AABBCCDDEEFF00\","
            "\"itemid\":\"000000000000000C000000000000000D\",\"type\":\"table\"}]}");

  // The document's binary form: each element a count with the top bit, its child names, then the children.
  TStringStream bytes;
  // Saved in XML mode and then written as the document's byte stream.
  SaveTree(tree, lseSaveXML)->WriteToStream(bytes);
  const std::string golden = lu_test::BytesFromHex(
      // document version 1, root "root"
      "010000000100008004000000726f6f74"
      // one member "Tree"
      "010000800400000054726565"
      // array of two: "$type" and two unnamed items
      "030000800500000024747970650000000000000000"
      // "$type" is "array"
      "050000006172726179"
      // node: nodeid, parentid, itemid, type
      "04000080060000006e6f6465696408000000706172656e746964060000006974656d69640400000074797065"
      // 112233445566778899AABBCCDDEEFF00
      "200000003131323233333434353536363737383839394141424243434444454546463030"
      // reference: UID, Name, _MergeType
      "0300008003000000554944040000004e616d650a0000005f4d6572676554797065"
      // -1, an empty Name, 4
      "020000002d31000000800100000034"
      // reference: UID, Name, _MergeType
      "0300008003000000554944040000004e616d650a0000005f4d6572676554797065"
      // 000000000000000A000000000000000B, an empty Name, 4
      "200000003030303030303030303030303030304130303030303030303030303030303042000000800100000034"
      // type 2
      "0100000032"
      // node: nodeid, parentid, itemid, type
      "04000080060000006e6f6465696408000000706172656e746964060000006974656d69640400000074797065"
      // -7
      "020000002d37"
      // reference: UID, Name, _MergeType
      "0300008003000000554944040000004e616d650a0000005f4d6572676554797065"
      // 112233445566778899AABBCCDDEEFF00, an empty Name, 4
      "200000003131323233333434353536363737383839394141424243434444454546463030000000800100000034"
      // reference: UID, Name, _MergeType
      "0300008003000000554944040000004e616d650a0000005f4d6572676554797065"
      // 000000000000000C000000000000000D, an empty Name, 4
      "200000003030303030303030303030303030304330303030303030303030303030303044000000800100000034"
      // type 1
      "0100000031");
  // Compared as hex, so that a difference is readable in the failure message.
  EXPECT_EQ(lu_test::ToHex(bytes.Data()), lu_test::ToHex(golden));
}

// At most one of error and assertion is set. If both are null the load has to succeed, and shape
// gives the tree it leaves.
struct DamageCase {
  const char* name;
  size_t item;        // index of the stored item to change
  const char* child;  // its member
  std::string value;
  const char* error;      // lu::exception text, or nullptr
  const char* assertion;  // assertion report without location, or nullptr
  const char* shape;      // the tree after a load that succeeds
};

TEST(NodeTree, DamagedStoredFormsAreRefused) {
  TNodeTree good = Build("A B<A C<B D");
  // Saved once; each case changes its own copy.
  const auto goodForm = SaveTree(good, lseSaveXML);
  const std::string check = "Assertion failed: !o->UID().empty() && !uidmap.contains(o->UID()).\n\n";
  // The messages count stored nodes from 1, so the row for item 3 expects "node 4" and the row for
  // item 1 "node 2".
  const std::string repeatsA = check + "Stored node 4 repeats the node id " + Id('A').ToString() + ".";
  const std::string noId = check + "Stored node 2 has no node id.";
  // Giving A the parent C closes the circle A, C, B, and the load names A. A node that is its own
  // parent is the shortest such circle.
  const std::string circleA = "Damaged node tree: node " + Id('A').ToString() + " is its own ancestor.";
  const std::string circleC = "Damaged node tree: node " + Id('C').ToString() + " is its own ancestor.";
  const DamageCase cases[] = {
      {"unchanged", 0, "type", "4", nullptr, nullptr, "A B<A C<B D"},
      {"repeated node id", 3, "nodeid", Id('A').ToString(), nullptr, repeatsA.c_str(), nullptr},
      {"empty node id", 1, "nodeid", "", nullptr, noId.c_str(), nullptr},
      {"node id no UID", 1, "nodeid", "B", "Invalid UID.", nullptr, nullptr},
      {"parent a later child", 0, "parentid/UID", Id('C').ToString(), circleA.c_str(), nullptr, nullptr},
      {"own parent", 2, "parentid/UID", Id('C').ToString(), circleC.c_str(), nullptr, nullptr},
      {"parent no UID", 2, "parentid/UID", "-", "Invalid UID.", nullptr, nullptr},
      // An unknown parent is what a merge leaves after it dropped a repeated item: it loads as an orphan.
      {"unknown parent", 1, "parentid/UID", Id('?').ToString(), nullptr, nullptr, "A B<? C<B D"},
      {"parent after its child", 3, "parentid/UID", Id('C').ToString(), nullptr, nullptr, "A B<A C<B D<C"},
      {"kind out of range", 3, "type", "20", nullptr, nullptr, "A B<A C<B D"},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.name);
    // CarriedOver gives a new document, so the damage of one case does not reach the next.
    const auto form = lu_test::CarriedOver(goodForm, false);
    const TBXMLNodePtr array = form->DocumentElement()->FindChild("Tree");
    TBXMLNodePtr member = array->FChildNodes.at(c.item);
    std::string path = c.child;
    // Follows the path down to the member that holds the value: "parentid/UID" first steps to
    // "parentid" and leaves "UID" for the call after the loop. A path without a slash skips the
    // loop.
    for (size_t slash; (slash = path.find('/')) != std::string::npos; path = path.substr(slash + 1))
      member = member->FindChild(path.substr(0, slash));
    member->FindChild(path)->SetValue(c.value);

    // Z has to be gone afterwards even when the load fails, so a refused form must yield an empty
    // tree and neither the old nor a partial one.
    TNodeTree tree = Build("Z");
    const auto load = [&] { tree.tofromXML(CurrentLoadSave(lseLoadXML), array); };
    if (c.error) {
      EXPECT_EQ(lu_test::ErrorText<lu::exception>(load), c.error);
    } else if (c.assertion) {
      EXPECT_EQ(AssertionReport(load), c.assertion);
    } else {
      load();
    }
    EXPECT_EQ(Shape(tree), c.shape ? c.shape : "") << "a refused form leaves no tree";
  }
}

// A chain of 20000 nodes is deep enough to make one call per level a risk for the stack, so these
// walks have to be loops.
TEST(NodeTree, LongChainsNeedNeitherRecursionNorCircles) {
  TNodeTree tree;
  constexpr uint64_t Depth = 20000;
  for (uint64_t i = 1; i <= Depth; ++i) {
    TSmallGroupedListItem* node = tree.AddNode(TUID(i, 0x100));
    // Node 1 is the root's child and each later node hangs under the one before, so the vector
    // order is already the pre-order.
    node->Parent.UID = i == 1 ? Root : TUID(i - 1, 0x100);
    node->Item.UID = TUID(i, 0x200);
  }
  const TUID deepest(Depth, 0x100);
  EXPECT_TRUE(tree.IsDescendant(deepest, Root));
  // All nodes but the first, which gives 19999.
  EXPECT_EQ(tree.AllDescendants(tree[0]).size(), Depth - 1);
  // Refused after walking the whole chain, since the deepest node lies below the first.
  EXPECT_FALSE(tree.MoveNode(tree[0]->NodeId, deepest));
  const auto form = SaveTree(tree, lseSaveXML);
  TNodeTree loaded;
  loaded.tofromXML(CurrentLoadSave(lseLoadXML), form->DocumentElement()->FindChild("Tree"));
  ASSERT_EQ(loaded.size(), Depth);
  EXPECT_EQ(loaded.PreOrder().back().first->NodeId, deepest);
  // Levels count from 0, so the last of 20000 nodes is at 19999.
  EXPECT_EQ(loaded.PreOrder().back().second, static_cast<int32_t>(Depth - 1));

  // Made a circle behind the tree's back, the chain is still walked to an end.
  tree[0]->Parent.UID = deepest;
  // Setting Parent directly bypasses the check in MoveNode. The walk up never meets the root now,
  // but it still has to end and answer false.
  EXPECT_FALSE(tree.IsDescendant(deepest, Root));
  // Each node is listed once and the starting node is not listed again when the circle returns to
  // it.
  EXPECT_EQ(tree.AllDescendants(tree[0]).size(), Depth - 1);
  // No node is a child of the root any more, so the walk down from the root finds nothing.
  EXPECT_TRUE(tree.PreOrder().empty());
}

std::string NameFromItem(const TSmallGroupedListItem& node) { return node.Item.Name; }

// The text lists item ids and names, indented by four spaces per level; the hash line covers the
// node ids. Together they tell a renamed or moved item from a tree that merely got new node ids.
TEST(NodeTree, FlattenedText) {
  TNodeTree tree;
  const TUID first(0x1122334455667788u, 0x99AABBCCDDEEFF00u);
  const TUID second(1, 2);
  TSmallGroupedListItem* top = tree.AddNode(first);
  top->Parent.UID = Root;
  top->Item = {TUID(0, 3), "Top"};
  TSmallGroupedListItem* child = tree.AddNode(second);
  child->Parent.UID = first;
  child->Item = {TUID(0xA, 0xB), "Child"};
  // Its parent is in no tree, so it must show neither in the text nor in the hash.
  tree.AddNode(TUID(5, 5))->Parent.UID = TUID(9, 9);  // an orphan is not listed

  const auto [text, hash] = GetFlattenedStringFromNodeTree(&tree, NameFromItem);
  EXPECT_EQ(text,
            "\x1b<-3\x1b:Top\x1b>\n"
            "    \x1b<000000000000000A000000000000000B\x1b:Child\x1b>\n");
  // MD5 over (0,0) and the first id, then over that digest and the second id, halves least significant byte first.
  EXPECT_EQ(hash, "UIDHash: EE2714C4656AAAA40C42281329733350\n");

  // A callback that throws std::out_of_range costs only that one name: the line for Top stays,
  // with its id and an empty name, and the rest goes on.
  const auto unnamed = GetFlattenedStringFromNodeTree(&tree, [](const TSmallGroupedListItem& node) -> std::string {
    if (node.Item.Name == "Top") throw std::out_of_range("no such table");
    return node.Item.Name;
  });
  EXPECT_EQ(unnamed.first, "\x1b<-3\x1b:\x1b>\n    \x1b<000000000000000A000000000000000B\x1b:Child\x1b>\n");
  // Names do not enter the hash, so a missing one leaves it as it was.
  EXPECT_EQ(unnamed.second, hash);

  // Other node ids: the same text, another hash line.
  tree.ChangeNodeId(second, TUID(3, 4));
  const auto renumbered = GetFlattenedStringFromNodeTree(&tree, NameFromItem);
  // Only the node id changed, and the text shows item ids, so it stays the same.
  EXPECT_EQ(renumbered.first, text);
  EXPECT_NE(renumbered.second, hash);

  // No tree gives two empty strings, whereas an empty tree still gives a hash line. A caller can
  // tell the two apart by that.
  EXPECT_EQ(GetFlattenedStringFromNodeTree(nullptr, NameFromItem), (std::pair<std::string, std::string>{}));
  const TNodeTree empty;
  EXPECT_EQ(GetFlattenedStringFromNodeTree(&empty, NameFromItem),
            (std::pair<std::string, std::string>{"", "UIDHash: 00000000000000000000000000000000\n"}));
}

}  // namespace
}  // namespace DudizezAzevoz

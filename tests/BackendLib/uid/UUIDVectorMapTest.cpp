/*
 * Checks a container that owns its items, keeps them in order and also finds them by identifier
 * through an index. The fixture fills it with a, b and c; the tests then read the order from the
 * joined names and the ownership from a counter of destroyed nodes. Lookups compare the index with
 * the items themselves, so an identifier changed in an item without ChangeUID is reported by an
 * assertion.
 */
#include "uid/UUIDVectorMap.h"

#include "fixtures/common/ErrorText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using testing::HasSubstr;

namespace DudizezAzevoz {
namespace {

// Item type for the tests. The destructor raises the counter it was given; a null pointer, the
// default, means that nobody counts.
struct TNode : TMixinUID {
  TNode(TUID id, std::string name, int* destroyed = nullptr) : Name(std::move(name)), Destroyed(destroyed) {
    FUID = id;
  }
  ~TNode() {
    if (Destroyed) ++*Destroyed;
  }
  std::string Name;
  int* Destroyed;
};

const TUID A{10, 1};
const TUID B{20, 2};
const TUID C{30, 3};

class UUIDVectorMapTest : public testing::Test {
 protected:
  void SetUp() override {
    Map.Add(std::make_unique<TNode>(A, "a", &Destroyed));
    Map.Add(std::make_unique<TNode>(B, "b", &Destroyed));
    Map.Add(std::make_unique<TNode>(C, "c", &Destroyed));
  }
  std::string Names() const {
    std::string names;
    for (const auto& node : Map) names += node->Name;
    return names;
  }
  // Declared before Map, so it is destroyed after it: the nodes still write to the counter when
  // the map destroys them.
  int Destroyed = 0;
  UUIDVectorMap<TNode> Map;
};

TEST_F(UUIDVectorMapTest, FindsByIdentifierAndKeepsInsertionOrder) {
  EXPECT_EQ(Names(), "abc");
  EXPECT_EQ(Map.size(), 3u);
  EXPECT_EQ(Map[1]->Name, "b");
  EXPECT_EQ(Map.Find(B)->Name, "b");
  EXPECT_EQ(Map.FindChecked(C)->Name, "c");
  EXPECT_EQ(Map.Find(TUID{99, 9}), nullptr);
  // An identifier that neither the index nor the items know gives null here too; FindChecked
  // raises an error only when the two disagree.
  EXPECT_EQ(Map.FindChecked(TUID{99, 9}), nullptr);
}

TEST_F(UUIDVectorMapTest, RemoveDestroysAndKeepsTheOrderOfTheRest) {
  Map.Remove(B);
  EXPECT_EQ(Destroyed, 1);
  EXPECT_EQ(Names(), "ac");
  EXPECT_EQ(Map.Find(B), nullptr);
  // Removing an unknown identifier does nothing.
  Map.Remove(TUID{99, 9});
  EXPECT_EQ(Names(), "ac");
  EXPECT_EQ(Destroyed, 1);
}

// The identifier may be the item's own: the erase destroys that item before it has compared the rest.
TEST_F(UUIDVectorMapTest, RemoveTakesAnItemsOwnIdentifier) {
  Map.Remove(Map[0]->FUID);
  EXPECT_EQ(Names(), "bc");
  EXPECT_EQ(Destroyed, 1);
}

TEST_F(UUIDVectorMapTest, AddRefusesDuplicateAndEmptyIdentifiers) {
  EXPECT_EQ(lu_test::AssertionLine([&] { Map.Add(std::make_unique<TNode>(B, "b2")); }),
            "UUIDVectorMap.h(70): Assertion failed: !o->UID().empty() && !uidmap.contains(o->UID()).");
  EXPECT_THAT(lu_test::AssertionLine([&] { Map.Add(std::make_unique<TNode>(TUID{}, "empty")); }),
              HasSubstr("Assertion failed"));
  // The refused items left no trace in the order, and the first b keeps its place.
  EXPECT_EQ(Names(), "abc");
}

TEST_F(UUIDVectorMapTest, InsertPlacesAndIndexesWithTheChecksOfAdd) {
  Map.Insert(1, std::make_unique<TNode>(TUID{40, 4}, "d"));
  // By now the map holds four items, so position 4 is the end and appends. Position 9 further down
  // lies beyond the five items and is refused.
  Map.Insert(4, std::make_unique<TNode>(TUID{50, 5}, "e"));
  EXPECT_EQ(Names(), "adbce");
  EXPECT_EQ(Map.Find(TUID{40, 4})->Name, "d");
  EXPECT_EQ(lu_test::AssertionLine([&] { Map.Insert(0, std::make_unique<TNode>(C, "c2")); }),
            "UUIDVectorMap.h(70): Assertion failed: !o->UID().empty() && !uidmap.contains(o->UID()).");
  EXPECT_THAT(lu_test::AssertionLine([&] {
                Map.Insert(9, std::make_unique<TNode>(TUID{60, 6}, "f"));
              }),
              HasSubstr("Assertion failed: pos <= items.size()."));
  EXPECT_EQ(Names(), "adbce");
}

// The target position is counted before the item is taken out. Moving 0 before 2 puts a in front
// of c and gives "bac"; 3, the size, means the end. Moving item 1 before 1 or before 2 changes
// nothing.
TEST_F(UUIDVectorMapTest, MoveBeforeRotatesEitherWay) {
  struct Case {
    size_t from, before;
    const char* names;
  };
  for (const Case c : {Case{0, 2, "bac"}, Case{0, 3, "bca"}, Case{2, 0, "cab"}, Case{2, 1, "acb"}, Case{1, 1, "abc"},
                       Case{1, 2, "abc"}}) {
    UUIDVectorMap<TNode> map;
    for (const auto& [id, name] : {std::pair{A, "a"}, {B, "b"}, {C, "c"}}) map.Add(std::make_unique<TNode>(id, name));
    map.MoveBefore(c.from, c.before);
    std::string names;
    for (const auto& node : map) names += node->Name;
    EXPECT_EQ(names, c.names) << c.from << " before " << c.before;
    // The index must still lead to the right item after the positions have changed.
    EXPECT_EQ(map.Find(B)->Name, "b");
  }
  // Position 3 is a valid target but not a valid source, as the map holds three items.
  EXPECT_THAT(lu_test::AssertionLine([&] { Map.MoveBefore(3, 0); }), HasSubstr("Assertion failed"));
}

TEST_F(UUIDVectorMapTest, ClearDestroysEverything) {
  Map.Clear();
  EXPECT_EQ(Destroyed, 3);
  EXPECT_TRUE(Map.empty());
  EXPECT_EQ(Map.Find(A), nullptr);
  // Adding A again works only if Clear has emptied the index as well; a leftover entry would make
  // it a duplicate.
  Map.Add(std::make_unique<TNode>(A, "again"));
  EXPECT_EQ(Names(), "again");
}

TEST_F(UUIDVectorMapTest, IndexThatDisagreesWithTheItemsIsReported) {
  const TUID moved{77, 7};
  Map[0]->FUID = moved;  // changed behind the map's back
  // Index and items now disagree in both directions: A is still in the index but no item carries
  // it, while an item carries the new identifier that the index does not know.
  EXPECT_EQ(lu_test::AssertionLine([&] { Map.Find(A); }),
            "UUIDVectorMap.h(170): Assertion failed: result1 == result2.");
  EXPECT_EQ(lu_test::AssertionLine([&] { Map.Find(moved); }),
            "UUIDVectorMap.h(170): Assertion failed: result1 == result2.");
  EXPECT_EQ(lu_test::AssertionLine([&] { Map.FindChecked(moved); }),
            "UUIDVectorMap.h(56): Assertion failed: item->UID() != TreeNodeUID.");
  testing::internal::CaptureStderr();
  const std::string report = lu_test::ErrorText([&] { Map.FindChecked(moved); });
  testing::internal::GetCapturedStderr();
  EXPECT_THAT(report, HasSubstr("Node could not be found using mapping, but it was found using loop."));
}

TEST_F(UUIDVectorMapTest, ChangeUIDMovesTheIndexEntry) {
  const TUID renamed{88, 8};
  Map[0]->FUID = renamed;
  // Until this call the index still lists the item under A and a lookup would assert. ChangeUID
  // needs the old identifier to find the entry, which is why it is passed in after FUID has been
  // overwritten.
  Map.ChangeUID(A, renamed);
  EXPECT_EQ(Map.Find(renamed)->Name, "a");
  EXPECT_EQ(Map.Find(A), nullptr);
  // A left the index with the first change, so it cannot be moved a second time.
  EXPECT_EQ(lu_test::AssertionLine([&] {
              Map.ChangeUID(A, TUID{5, 5});
            }),
            "UUIDVectorMap.h(132): Assertion failed: uidmap.count(OldId).");
  // Re-keying onto another object's identifier would drop that object from the index.
  EXPECT_THAT(lu_test::AssertionLine([&] { Map.ChangeUID(renamed, B); }),
              HasSubstr("Assertion failed: !uidmap.count(NewId)."));
  EXPECT_EQ(Map.Find(B)->Name, "b");
}

}  // namespace
}  // namespace DudizezAzevoz

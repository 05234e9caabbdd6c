/*
 * Checks that cached raw pointers do not outlast what they point to: a pointer is filed in a
 * registry under a UID, and resetting that UID or destroying the registry sets the filed pointers
 * to null. The first two tests drive TCachedItemPointer and TCachedReferenceRegistry directly on
 * plain targets. The others go through tables, where computing an item or asking for its sort
 * order caches a pointer, the data set's CachedReferences is the registry, and removing an item
 * resets the pointers to it.
 */
#include "model/UCachedReferences.h"

#include "fixtures/tableitems/TableItemTesting.h"
#include "tableitems/UWithOutput.h"
#include "tableitems/system/UTableItemSortOrder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::NameUID;
using lu_test::Quietly;
using lu_test::TItemWorld;
using lu_test::tableitems::TDoubler;
using lu_test::tableitems::TTestItem;

struct TTarget {
  TUID FUID;
  TUID UID() const { return FUID; }
};

TEST(CachedReferences, APointerIsFiledUnderItsUIDUntilItIsResetOrGone) {
  TTarget x{TUID(1, 1)};
  TTarget y{TUID(2, 2)};
  TCachedReferenceRegistry registry;
  TCachedItemPointer<TTarget> first;
  TCachedItemPointer<TTarget> second;
  TCachedItemPointer<TTarget> other;
  first.Set(&x, &registry);
  second.Set(&x, &registry);
  other.Set(&y, &registry);
  {
    TCachedItemPointer<TTarget> brief;
    // The inner scope ends the life of brief while first and second stay filed, which drops the
    // count from 3 to 2.
    brief.Set(&x, &registry);
    EXPECT_EQ(registry.Count(x.UID()), 3u);
  }
  EXPECT_EQ(registry.Count(x.UID()), 2u) << "a destroyed pointer leaves its list";

  // Taking a pointer out of the middle, the head or the end of its list keeps the others.
  TCachedItemPointer<TTarget> third;
  third.Set(&x, &registry);
  second = nullptr;
  EXPECT_EQ(registry.Count(x.UID()), 2u);
  // Setting a filed pointer to another target moves it: x drops from 2 to 1 and y rises from 1 to
  // 2.
  third.Set(&y, &registry);
  EXPECT_EQ(registry.Count(x.UID()), 1u);
  EXPECT_EQ(registry.Count(y.UID()), 2u);
  EXPECT_EQ(third.UID(), y.UID());

  registry.Reset(x.UID());
  EXPECT_EQ(first, nullptr);
  EXPECT_TRUE(first.UID().empty());
  EXPECT_EQ(other.get(), &y) << "only the pointers to the reset UID";
  EXPECT_EQ(third.get(), &y);
  EXPECT_EQ(registry.UIDCount(), 1u);
  registry.Reset(y.UID());
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(registry.UIDCount(), 0u);

  // A pointer the owner keeps its own UID for is filed under that UID.
  other.Set(&y, x.UID(), &registry);
  EXPECT_EQ(registry.Count(x.UID()), 1u);
  other.Set(nullptr, &registry);
  EXPECT_EQ(registry.UIDCount(), 0u) << "setting none resets";
}

TEST(CachedReferences, APointerMovesBetweenRegistriesAndSurvivesItsRegistry) {
  TTarget x{TUID(1, 1)};
  TCachedItemPointer<TTarget> unfiled;
  unfiled.Set(&x, nullptr);
  EXPECT_EQ(unfiled.get(), &x) << "kept without a registry";
  EXPECT_EQ(unfiled.Registry(), nullptr);
  TCachedItemPointer<TTarget> kept;
  {
    TCachedReferenceRegistry first;
    // Files the pointer already held, without setting it again; the later call with second moves
    // it, so first drops to 0.
    unfiled.FileIn(&first);
    EXPECT_EQ(first.Count(x.UID()), 1u);
    auto second = std::make_unique<TCachedReferenceRegistry>();
    unfiled.FileIn(second.get());
    EXPECT_EQ(first.Count(x.UID()), 0u);
    EXPECT_EQ(second->Count(x.UID()), 1u);
    kept.Set(&x, second.get());
    second.reset();
    EXPECT_EQ(unfiled, nullptr) << "a registry resets what it still holds when it goes";
    EXPECT_EQ(kept, nullptr);
    EXPECT_EQ(kept.Registry(), nullptr);
    // Filed in first now, whose end at the closing brace must reset it.
    kept.Set(&x, &first);
  }
  EXPECT_EQ(kept, nullptr);
  // The registry is gone by now, so this reset must not reach for it.
  kept.Reset();
}

// Computed once, which caches the pointer.
TDoubler* AddDoubler(TItemWorld& world, const std::string& name, TTestItem& basedOn) {
  auto made = std::make_unique<TDoubler>(nullptr);
  made->FBasedOnTableItemRef.UID = basedOn.UID();
  made->SetUID(NameUID(name));
  made->SetName(name);
  made->FDisplayName = name;
  auto* doubler = static_cast<TDoubler*>(world.Table->AddAttribute(std::move(made), false, false));
  // Value() resolves the UID set above and in doing so caches and files the pointer; without this
  // call the registry would have nothing to count. The table owns the item, so the returned
  // pointer is good only while the item exists.
  const int64_t doubled = doubler->Value();
  EXPECT_EQ(doubled, 2 * basedOn.Value()) << name;
  return doubler;
}

TEST(CachedReferences, RemovingAnItemResetsEveryPointerToItAndNoOther) {
  TItemWorld world;
  TTestItem* x = world.Add("X", {}, 1);
  TTestItem* y = world.Add("Y", {}, 2);
  std::vector<TDoubler*> onX{AddDoubler(world, "D1", *x), AddDoubler(world, "D2", *x), AddDoubler(world, "D3", *x)};
  TDoubler* onY = AddDoubler(world, "E", *y);
  EXPECT_EQ(world.DataSet.CachedReferences.Count(x->UID()), 3u);

  // Keeps X alive past the checks, so the null pointers come from the removal itself and not from
  // X's destruction.
  std::unique_ptr<TTableItem> removed;
  Quietly([&] { removed = world.Table->RemoveAttributeNoGhost(x->UID()); });
  for (TDoubler* d : onX) EXPECT_EQ(d->CachedBasedOnTableItem(), nullptr) << d->Name();
  EXPECT_EQ(onY->CachedBasedOnTableItem(), y);
  EXPECT_EQ(world.DataSet.CachedReferences.Count(x->UID()), 0u);
  removed.reset();
}

// The registry must not hold the pointer of an item that is gone: the removal of X would write into it.
TEST(CachedReferences, AnItemThatIsGoneLeavesNoPointerBehind) {
  TItemWorld world;
  TTestItem* x = world.Add("X", {}, 1);
  // Only the UID is kept, because the item is destroyed when the removal below drops the pointer
  // it returns.
  const TUID gone = AddDoubler(world, "D1", *x)->UID();
  TDoubler* staying = AddDoubler(world, "D2", *x);
  Quietly([&] { world.Table->RemoveAttributeNoGhost(gone); });
  EXPECT_EQ(world.DataSet.CachedReferences.Count(x->UID()), 1u);
  Quietly([&] { world.Table->RemoveAttributeNoGhost(x->UID()); });
  EXPECT_EQ(staying->CachedBasedOnTableItem(), nullptr);
  EXPECT_EQ(world.DataSet.CachedReferences.UIDCount(), 0u);
}

// An item taken out of its table keeps its own pointers filed; its data set may go first.
TEST(CachedReferences, AnItemMayOutliveTheDataSetOfItsPointers) {
  auto world = std::make_unique<TItemWorld>();
  TTestItem* x = world->Add("X", {}, 1);
  const TUID uid = AddDoubler(*world, "D", *x)->UID();
  std::unique_ptr<TTableItem> kept;
  Quietly([&] { kept = world->Table->RemoveAttributeNoGhost(uid); });
  auto* doubler = static_cast<TDoubler*>(kept.get());
  // Out of its table the item still points to X; it is the end of the data set that resets the
  // pointer.
  EXPECT_EQ(doubler->CachedBasedOnTableItem(), x);
  Quietly([&] { world.reset(); });
  EXPECT_EQ(doubler->CachedBasedOnTableItem(), nullptr);
  kept.reset();
}

// A pointer made while its table was in no data set is filed when the table joins one.
TEST(CachedReferences, ATableThatJoinsADataSetFilesItsPointers) {
  TItemWorld world;
  auto table = std::make_unique<lu_test::tableitems::TTestTable>();
  table->FUID = TUID(0x51, 0x51);
  table->FName = "Outside";
  // The table is in no data set yet, so there is no registry and the sort order pointer is cached
  // unfiled.
  TTableItem* item = world.Add("V", {}, 3, taNone, table.get());
  TTableItemSortOrder* order = item->GetSortOrderItem(NoDependencyTracking);
  ASSERT_NE(order, nullptr);
  EXPECT_EQ(item->FSortOrderItem.Registry(), nullptr);
  // Joining has to file the pointer already held; otherwise removing the sort order item below
  // would leave it pointing to an item that is gone.
  world.DataSet.AddTableWithoutNode(std::move(table), false);
  EXPECT_EQ(world.DataSet.CachedReferences.Count(order->UID()), 1u);
  Quietly([&] { order->Table()->RemoveAttributeNoGhost(order->UID()); });
  EXPECT_EQ(item->FSortOrderItem, nullptr);
}

}  // namespace
}  // namespace DudizezAzevoz

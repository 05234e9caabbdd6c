/*
 * Follows the missing dependencies of two kinds of items while the item X they need is present,
 * removed and put back. One reads X as an input by UID, the other is based on it through a table
 * item reference. Both go through the same three phases, in that order, because each phase starts
 * from the state the previous one left.
 */
#include "fixtures/tableitems/TableItemTesting.h"
#include "tableitems/UTableItem.h"
#include "tableitems/UWithOutput.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

namespace DudizezAzevoz {
namespace {

using lu_test::NameUID;
using lu_test::Quietly;
using lu_test::TItemWorld;
using lu_test::tableitems::TDoubler;
using lu_test::tableitems::TTestItem;

// An item whose dependency is gone notes it as missing (an input read by UID and a based-on item
// alike) and notes nothing once the dependency is back and the item computes again.
TEST(MissingDependencies, AreNotedWhileTheDependencyIsGoneAndForgottenWhenItIsBack) {
  TItemWorld world;
  world.Add("X", {}, 1);
  TTestItem* reader = world.Add("R", {"X"});
  // The doubler is made without a table and gets its reference, UID and names before AddAttribute
  // takes ownership of it.
  auto made = std::make_unique<TDoubler>(nullptr);
  made->FBasedOnTableItemRef.UID = NameUID("X");
  made->SetUID(NameUID("D"));
  made->SetName("D");
  made->FDisplayName = "D";
  TTableItem* doubler = world.Table->AddAttribute(std::move(made), false, false);
  const std::set<TUID> none;
  const std::set<TUID> justX{NameUID("X")};

  for (TTableItem* item : {static_cast<TTableItem*>(reader), doubler}) {
    Quietly([&] { item->Initialize(); });
    EXPECT_EQ(item->MissingDependencies(), none) << item->Name();
  }
  // Declared outside the lambda so that X survives its removal and the very same item can be added
  // again later.
  std::unique_ptr<TTableItem> removed;
  Quietly([&] { removed = world.Table->RemoveAttributeNoGhost(NameUID("X")); });
  for (TTableItem* item : {static_cast<TTableItem*>(reader), doubler}) {
    Quietly([&] {
      // The removal may or may not have reset the item already, so both states are brought to a
      // new computation without X.
      if (item->Initialized()) item->DeInitialize("test");
      item->Initialize();
    });
    EXPECT_EQ(item->MissingDependencies(), justX) << item->Name();
    // The missing item still counts as a dependency, although nothing is found under its UID.
    EXPECT_TRUE(item->Dependencies().contains(NameUID("X"))) << item->Name();
  }
  Quietly([&] { world.Table->AddAttribute(std::move(removed), false, false); });
  for (TTableItem* item : {static_cast<TTableItem*>(reader), doubler}) {
    Quietly([&] {
      // Nothing is reset by hand here: an item that still counted as initialized would not compute
      // again, and its old note about X could remain.
      if (!item->Initialized()) item->Initialize();
    });
    EXPECT_EQ(item->MissingDependencies(), none) << item->Name();
  }
}

}  // namespace
}  // namespace DudizezAzevoz

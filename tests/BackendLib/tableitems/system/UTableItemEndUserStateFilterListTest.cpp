/*
 * Checks the list of controls that act as selection filters, kept as the input of one item per
 * application. The application's add, remove and clear calls edit that list, and a real change
 * resets the item and whatever reads it. Its output passes the references on in list order, and
 * the input hash depends on their UIDs and order. Two tests write FInput directly instead, which
 * bypasses the application's change handling.
 */
#include "tableitems/system/UTableItemEndUserStateFilterList.h"

#include "fixtures/tableitems/SystemItemTesting.h"
#include "model/UDependencyCallback.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::CacheRoundTrip;
using lu_test::NameUID;
using lu_test::TByteLayout;
using lu_test::TSystemItemWorld;

struct SelectionFilters : testing::Test {
  TSystemItemWorld World;
  // Looks the item up on each call and does not compute it, so the tests can still observe that it
  // is uninitialized.
  TEndUserStateFilterList* Item() { return World.App.GetTableItemSelectionFilters(NoDependencyTracking); }

  // Made from a selection: only those controls are listed as selection filters.
  TTableItemControl& Control(const std::string& name) {
    TTableItemControl& control = *World.AddControl(name);
    control.FUserFilterKind = ufSelection;
    return control;
  }
  // Reduces the input to UIDs in list order, which leaves names out of the comparisons.
  std::vector<TUID> Listed() {
    std::vector<TUID> uids;
    for (const TControlRef& entry : Item()->FInput) uids.push_back(entry.UID);
    return uids;
  }
};

TEST_F(SelectionFilters, OnlyChangesOfTheListDeInitializeItAndItsReaders) {
  TTableItemControl& a = Control("A");
  TTableItemControl& b = Control("B");
  TTableItemControl& unlisted = Control("C");
  // The rows share one application and build on each other, so their order matters: adding A and B
  // gives [A, B], removing A leaves [B], and the final clear empties it. The column changed tells
  // whether the step alters the list.
  const struct {
    const char* name;
    std::function<void(TApplication&)> change;
    std::vector<TUID> listed;
    bool changed;
  } rows[] = {
      {"ClearEmpty", [](TApplication& app) { app.ClearUserFilters(); }, {}, false},
      {"AddA", [&](TApplication& app) { app.AddUserFilter(a); }, {a.UID()}, true},
      {"AddAAgain", [&](TApplication& app) { app.AddUserFilter(a); }, {a.UID()}, false},
      {"AddB", [&](TApplication& app) { app.AddUserFilter(b); }, {a.UID(), b.UID()}, true},
      {"RemoveUnlisted", [&](TApplication& app) { app.RemoveUserFilter(unlisted); }, {a.UID(), b.UID()}, false},
      {"RemoveA", [&](TApplication& app) { app.RemoveUserFilter(a); }, {b.UID()}, true},
      {"Clear", [](TApplication& app) { app.ClearUserFilters(); }, {}, true},
  };
  auto* reader = World.AddReader("Reader", Item()->UID());
  for (const auto& row : rows) {
    // Computing the reader also brings the list item up to date. Without this at the start of a
    // row, a reset left by the previous row would look like an effect of the current one.
    reader->EnsureInitialized();
    row.change(World.App);
    EXPECT_EQ(Listed(), row.listed) << row.name;
    // Adding a listed control, removing an unlisted one or clearing an empty list must leave both
    // the item and its reader initialized.
    EXPECT_EQ(Item()->Initialized(), !row.changed) << row.name;
    EXPECT_EQ(reader->Initialized(), !row.changed) << row.name;
  }
}

TEST_F(SelectionFilters, TheOutputListsTheFiltersInOrderAndTheCacheKeepsNoNames) {
  TControlRef named;
  named.UID = NameUID("B");
  named.Name = "B";
  TControlRef plain;
  plain.UID = NameUID("A");
  // B stands before A, so an output that sorted its entries would be noticed.
  Item()->FInput = {named, plain};
  auto* output = static_cast<TEndUserStateFilterList::TOutput*>(Item()->InitializedOutput());
  EXPECT_EQ(output->Filters, Item()->FInput);
  const auto read = CacheRoundTrip(*output);
  ASSERT_EQ(read->Filters.size(), 2u);
  EXPECT_EQ(read->Filters[0].UID, NameUID("B"));
  // The name given above is gone after the round trip, and the UID alone identifies the control.
  EXPECT_EQ(read->Filters[0].Name, "");
  EXPECT_EQ(read->Filters[1].UID, NameUID("A"));
}

TEST_F(SelectionFilters, TheInputHashFollowsTheLayoutInListOrder) {
  const luhash_t base = World.BaseInputHash();
  // The last two lists hold the same controls in opposite order, so their hashes can differ only
  // through the order.
  const std::vector<std::vector<TUID>> lists = {{}, {NameUID("A"), NameUID("B")}, {NameUID("B"), NameUID("A")}};
  std::set<std::pair<uint64_t, uint64_t>> hashes;
  for (const std::vector<TUID>& list : lists) {
    Item()->FInput.clear();
    TByteLayout entries;
    for (const TUID& uid : list) {
      TControlRef entry;
      entry.UID = uid;
      entry.Name = "ignored";
      Item()->FInput.push_back(entry);
      // Each entry is digested by itself first. The digest of these digests is then combined with
      // the base hash.
      entries.Hash(TByteLayout().UID(uid).Digest());
    }
    // FInput was edited directly, so the item has to be reset before it computes its hash from the
    // new list.
    Item()->DeInitialize("test");
    Item()->EnsureInitialized();
    EXPECT_EQ(Item()->InputHash(), TByteLayout().Hash(base).Hash(entries.Digest()).Digest()) << list.size();
    hashes.emplace(Item()->InputHash().FFirst, Item()->InputHash().FSecond);
  }
  // The set drops duplicates, so three entries mean that the empty list and both orders hash
  // differently.
  EXPECT_EQ(hashes.size(), lists.size());
}

}  // namespace
}  // namespace DudizezAzevoz

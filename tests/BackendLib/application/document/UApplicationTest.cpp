/*
 * Exercises an application object without a core: its link to its table set, its notifications of
 * changed UIDs, and the system items it makes on demand. The notification tests register callbacks
 * that append to a local list, so the list shows both who was called and in what order. The system
 * item tests run one table of accessors through the same checks, each row in a new world so that
 * its first call really has to make the item.
 */
#include "application/document/UApplication.h"

#include "fixtures/tableitems/SystemItemTesting.h"
#include "model/UDependencyCallback.h"
#include "tableitems/UTableItemGhost.h"
#include "tableitems/system/UTableItemActiveDashboardItem.h"
#include "tableitems/system/UTableItemEndUserStateFilterList.h"
#include "tableitems/system/UTableItemOverrideDateTime.h"
#include "tables/UMultiDataSet.h"
#include "uid/UUID.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;

const TUID A(0xA, 0xA), B(0xB, 0xB), C(0xC, 0xC);

TEST(Application, OwnsAnEmptyTableSet) {
  TApplication app(nullptr);
  EXPECT_FALSE(app.Opened);
  EXPECT_EQ(app.MultiDataSet().Application(), &app);
  EXPECT_TRUE(app.MultiDataSet().Tables.empty());
}

TEST(Application, UIDChangesReachTheCallbacksWatchingThem) {
  TApplication app(nullptr);
  std::vector<std::string> calls;
  const auto watch = [&](const TUID& uid, const std::string& name) {
    // The name is captured by value because the parameter may refer to a temporary string that is
    // gone once watch returns; the list is captured by reference and must outlive the
    // notifications.
    return app.RegisterUIDChangedCallback(uid, [&calls, name](const TUID& u) { calls.push_back(name + u.ToString()); });
  };
  watch(A, "first:");
  const int64_t second = watch(B, "second:");
  watch(A, "third:");

  app.UIDChanged(A);
  EXPECT_EQ(calls, (std::vector<std::string>{"first:" + A.ToString(), "third:" + A.ToString()}));
  calls.clear();
  // The callbacks for A were registered first and third, the one for B second. Going through the
  // UIDs one at a time would give first, third, second; the expected order follows registration
  // across all UIDs. Nothing watches C, so it adds no call.
  app.UIDsChanged({A, B, C});
  EXPECT_EQ(calls,
            (std::vector<std::string>{"first:" + A.ToString(), "second:" + B.ToString(), "third:" + A.ToString()}))
      << "each callback once, in registration order";
  calls.clear();
  app.UnregisterUIDChangedCallback(second);
  // Unregistering the same handle twice must be harmless.
  app.UnregisterUIDChangedCallback(second);
  app.UIDChanged(B);
  EXPECT_TRUE(calls.empty());
}

TEST(Application, CallbacksMayUnregisterAndRegisterDuringANotification) {
  TApplication app(nullptr);
  std::vector<std::string> calls;
  // Captured by reference, because the first callback needs a handle that exists only after the
  // second registration.
  int64_t later = 0;
  app.RegisterUIDChangedCallback(A, [&](const TUID&) {
    calls.push_back("remover");
    app.UnregisterUIDChangedCallback(later);
    app.RegisterUIDChangedCallback(A, [&](const TUID&) { calls.push_back("new"); });
  });
  later = app.RegisterUIDChangedCallback(A, [&](const TUID&) { calls.push_back("removed"); });
  app.UIDChanged(A);
  // A removal takes effect within the running notification, while a callback added during it is
  // not called in that round.
  EXPECT_EQ(calls, std::vector<std::string>{"remover"});
}

TEST(Application, ClosingNotifiesNoWatcher) {
  SetUUIDSeed(FixedUUIDSeed());
  bool called = false;
  {
    TApplication app(nullptr);
    auto table = std::make_unique<TTable>();
    table->FUID = B;
    TTable* added = app.MultiDataSet().AddTableWithoutNode(std::move(table), true);
    added->AddAttribute(std::make_unique<TTableItemGhost>(added, nullptr, catBasic), false, false);
    // The flag is declared outside the block, so it is still valid when the application is
    // destroyed with its table and ghost item.
    app.RegisterUIDChangedCallback(added->AttributeAt(0)->UID(), [&](const TUID&) { called = true; });
  }
  EXPECT_FALSE(called) << "the watchers may be gone when the application closes";
}

// The system items of end-user state, each by its accessor.
struct TSystemItemRow {
  // Serves as the failure label and also as the expected prefix of the item's name.
  const char* name;
  std::function<TTableItem*(TApplication&, const TDependencyCallback&)> get;
  TTmpAttributeUse use;
};
const TSystemItemRow SystemItemRows[] = {
    {"TableItemOverrideDateTime",
     [](TApplication& app, const TDependencyCallback& cb) { return app.GetTableItemOverrideDateTime(cb); }, taDateTime},
    {"TableItemActiveDashboardItem",
     [](TApplication& app, const TDependencyCallback& cb) { return app.GetTableItemActiveDashboardItem(cb); },
     taActiveDashboardItem},
    {"SelectionFilters",
     [](TApplication& app, const TDependencyCallback& cb) { return app.GetTableItemSelectionFilters(cb); },
     taSelectionFilters},
};

TEST(Application, SystemItemsAreMadeOnFirstUseAndReportedOnEveryCall) {
  for (const TSystemItemRow& row : SystemItemRows) {
    lu_test::TSystemItemWorld world;
    std::vector<TUID> reported;
    const TDependencyCallback callback([&](TUID uid) { reported.push_back(uid); });
    TTableItem* item = row.get(world.App, callback);
    EXPECT_EQ(row.get(world.App, callback), item) << row.name;
    // Two calls give two reports of the same UID, so a caller's tracking also learns of an item
    // that already existed.
    EXPECT_EQ(reported, (std::vector<TUID>{item->UID(), item->UID()})) << row.name;
    EXPECT_EQ(item->Table(), world.DataSet.GetGlobalTable()) << row.name;
    EXPECT_EQ(item->TempAttributeFor, row.use) << row.name;
    EXPECT_EQ(item->FAvailability, aaPrivate) << row.name;
    EXPECT_EQ(item->Name(), std::string(row.name) + "_" + item->UID().ToString()) << row.name;
  }
}

TEST(Application, ASystemItemThatItsTableDroppedIsMadeAgain) {
  for (const TSystemItemRow& row : SystemItemRows) {
    lu_test::TSystemItemWorld world;
    const TUID uid = row.get(world.App, NoDependencyTracking)->UID();
    world.DataSet.GetGlobalTable()->RemoveAttributeNoGhost(uid);
    TTableItem* again = row.get(world.App, NoDependencyTracking);
    // The remade item keeps its UID, so whatever refers to it by UID still finds it.
    EXPECT_EQ(again->UID(), uid) << row.name;
    EXPECT_EQ(world.DataSet.GetAttributeByUIDNoCreate(uid), again) << row.name;
  }
}

}  // namespace

/*
 * Tests the state an application keeps in system-wide items: the date override, the list of
 * attribute names and the filters of dashboard items. Each test builds an application in memory,
 * changes an item through a setter or its fields, and reads the result back through the
 * application's getters. The override tests also compare that in-memory value with a text file in
 * a temporary folder. Where a test writes fields directly, it then rebuilds the cache or calls
 * DeInitialize before it reads results derived from them.
 */
#include "application/UApplication.h"

#include "DateUtils.h"
#include "ErrorText.h"
#include "SysUtils.h"
#include "TempFolder.h"
#include "UDateTime.h"
#include "attributes/AttributeTesting.h"
#include "core/UCore.h"
#include "data/UTableDatasource.h"
#include "tableitems/UDependencyCallback.h"
#include "tableitems/system/UTableItemActiveDashboardItem.h"
#include "tableitems/system/UTableItemActiveSelectionFilters.h"
#include "tableitems/system/UTableItemEndUserStateFilterList.h"
#include "tableitems/system/UTableItemOverrideDateTime.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace DudizezAzevoz {
namespace {

namespace fs = std::filesystem;
using attribute_test::AddPlainAttribute;
using lu_test::ErrorText;

// The two moments differ, so a file still holding First can be told from an item that already
// holds Second.
const TDateTime First = EncodeDateTime(2024, 3, 1, 10, 30, 0, 0);
const TDateTime Second = EncodeDateTime(2024, 4, 2, 11, 0, 0, 0);

class OverrideDateTimeOnDisk : public lu_test::TempFolderTest {
 protected:
  // The cache folder has to exist before an override is set, because SetOverrideDateTime reports
  // an error when it is missing. Opened is set last, once the data folder is in place, since
  // nothing is written before opening has ended.
  void SetUp() override {
    TempFolderTest::SetUp();
    SetUUIDSeed(FixedUUIDSeed());
    Core.SetConfigurationMode(cmWorkspace);
    App.InitNewApplication();
    App.DataDir = At("data") + "/";
    fs::create_directories(App.DataDir + "LUNCache");
    App.Opened = true;
  }
  // Reads the item in memory and not the file, so a test can check the two separately.
  std::optional<TDateTime> Input() { return App.GetTableItemOverrideDateTime(NoDependencyTracking)->Input(); }

  // Core is declared before App because App is given its address; it is built first and destroyed
  // last.
  TCore Core{atWebLive, "", ""};
  TApplication App{&Core};
};

TEST_F(OverrideDateTimeOnDisk, OpenDesignerApplicationKeepsItOnDisk) {
  App.SetOverrideDateTime(First);
  EXPECT_EQ(ReadFile(App.DataDir + "LUNCache/overridenow.txt"), DateTimeToStr(First, StandardFormatSettings));
  EXPECT_EQ(Input()->Val(), First.Val());
  // With a dataset, or before opening ended, nothing is written.
  Core.SetDataset("ds");
  // From here memory and disk part: the item takes Second while the file keeps the text of First.
  App.SetOverrideDateTime(Second);
  EXPECT_EQ(ReadFile(App.DataDir + "LUNCache/overridenow.txt"), DateTimeToStr(First, StandardFormatSettings));
  EXPECT_EQ(Input()->Val(), Second.Val());
}

// A moment that cannot be kept changes nothing: the folder is checked before the item.
TEST_F(OverrideDateTimeOnDisk, UnwritableFolderChangesNothing) {
  // This first call succeeds and gives the item a known value, which the failing call below must
  // leave in place.
  App.SetOverrideDateTime(First);
  fs::remove_all(App.DataDir + "LUNCache");
  EXPECT_EQ(ErrorText([&] { App.SetOverrideDateTime(Second); }),
            "Cannot write the date override to " + App.DataDir + "LUNCache/.");
  EXPECT_EQ(Input()->Val(), First.Val());
  // The failed call must not create the missing folder either.
  EXPECT_FALSE(fs::exists(App.DataDir + "LUNCache"));
}

// Covers the JSON text of the name list, with one visible and one hidden attribute, and the point
// at which a cached name is dropped.
TEST(UniqueAttrNames, ListsEveryItemAndFollowsNameChanges) {
  SetUUIDSeed(FixedUUIDSeed());
  TApplication app(nullptr);
  auto orders = std::make_unique<TTableDatasourceGeneric>();
  orders->FName = "Orders";
  orders->FUID = TUID(0x10, 1);
  // The table moves into the data set, so orders is empty afterwards and the returned pointer is
  // the way to reach it.
  TTable* table = app.MultiDataSet().AddTableWithoutNode(std::move(orders), true);
  TTableItem* amount = AddPlainAttribute(table, "Amount", adtInteger, {"1"});
  amount->FUID = TUID(0x11, 1);
  TTableItem* secret = AddPlainAttribute(table, "Secret", adtString, {"a"});
  secret->FUID = TUID(0x12, 1);
  // A hidden attribute stays in the list, but its name gets a prefix: Secret is listed as
  // HIDDEN:Secret.
  secret->FAvailability = aaHidden;
  // Runs after the last FUID is assigned, so the cache is built from the final UIDs.
  app.MultiDataSet().RebuildAttributeUIDCache(false);
  const std::string expected = "[{\"uid\":\"" + amount->UID().ToString() + "\",\"name\":\"Amount\"},{\"uid\":\"" +
                               secret->UID().ToString() + "\",\"name\":\"HIDDEN:Secret\"}]";
  EXPECT_EQ(app.GetUniqueAttrNames(), expected);
  // The second call finds names already cached by the first and must give the same text.
  EXPECT_EQ(app.GetUniqueAttrNames(), expected);
  // A cached name stays until the set of qualified names sharing its short name changes.
  app.ListNameCache["Amount"][amount->UID()] = "cached";
  EXPECT_NE(app.GetUniqueAttrNames().find("\"name\":\"cached\""), std::string::npos);
  // Renaming the table turns Orders.Amount into Sales.Amount. The short name Amount is the same,
  // but its set of qualified names is not, so the planted name gives way to the real one.
  table->FName = "Sales";
  EXPECT_EQ(app.GetUniqueAttrNames(), expected);

  TApplication empty(nullptr);
  EXPECT_EQ(empty.GetUniqueAttrNames(), "[]");
}

// Keeps order and duplicates, so the comparisons below check the sequence of the filters as well
// as their presence.
std::vector<TUID> UIDsOf(const std::vector<TControlRef>& refs) {
  std::vector<TUID> uids;
  for (const TControlRef& ref : refs) uids.push_back(ref.UID);
  return uids;
}

// A dashboard item is filtered by every selection filter unless it is the active item itself.
TEST(ActiveSelectionFilters, FollowTheFiltersAndTheActiveItem) {
  SetUUIDSeed(FixedUUIDSeed());
  TApplication app(nullptr);
  app.InitNewApplication();
  app.Opened = true;
  const TUID f1(0xF1, 1), f2(0xF2, 1);
  TEndUserStateFilterList* list = app.GetTableItemSelectionFilters(NoDependencyTracking);
  list->FInput = {TControlRef{{f1, "a"}}, TControlRef{{f2, "b"}}};
  // FInput was filled directly, so the item is reset before anything that depends on it is read.
  list->DeInitialize("test");
  TMixinUID chart{TUID(0xC1, 1)}, other{TUID(0xC2, 1)};
  app.GetTableItemActiveDashboardItem(NoDependencyTracking)->setInput(other.FUID, aiDashboardItem);

  // A null dashboard item is accepted and yields no filters, even though two are set.
  EXPECT_TRUE(app.GetTableItemActiveSelectionFilters(nullptr, NoDependencyTracking).empty());
  EXPECT_EQ(UIDsOf(app.GetTableItemActiveSelectionFilters(&chart, NoDependencyTracking)), (std::vector<TUID>{f1, f2}));
  EXPECT_TRUE(app.GetTableItemActiveSelectionFilters(&other, NoDependencyTracking).empty());
  EXPECT_TRUE(app.IsActiveDashboardItem(other.FUID, NoDependencyTracking));
  EXPECT_EQ(app.GetActiveDashboardItemRef(NoDependencyTracking).second, static_cast<int32_t>(aiDashboardItem));

  // The items read the two system items, so a change of either is seen.
  app.GetTableItemActiveDashboardItem(NoDependencyTracking)->setInput(chart.FUID, aiDashboardItem);
  EXPECT_TRUE(app.GetTableItemActiveSelectionFilters(&chart, NoDependencyTracking).empty());
  EXPECT_EQ(UIDsOf(app.GetTableItemActiveSelectionFilters(&other, NoDependencyTracking)), (std::vector<TUID>{f1, f2}));
  list->FInput.pop_back();
  list->DeInitialize("test");
  EXPECT_EQ(UIDsOf(app.GetTableItemActiveSelectionFilters(&other, NoDependencyTracking)), (std::vector<TUID>{f1}));
  EXPECT_EQ(UIDsOf(app.GetSelectionFilters(NoDependencyTracking)), (std::vector<TUID>{f1}));

  // One item per dashboard item, found again on the next call.
  std::vector<TUID> seen;
  // Collects the UID that each call reports as its dependency. Chart is active here and gets no
  // filters, yet its item must still be reported.
  const TDependencyCallback record([&](TUID uid) { seen.push_back(uid); });
  app.GetTableItemActiveSelectionFilters(&chart, record);
  app.GetTableItemActiveSelectionFilters(&other, record);
  app.GetTableItemActiveSelectionFilters(&chart, record);
  // An assertion and not an expectation, because the lines below index seen up to 2.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_NE(seen[0], seen[1]);
  EXPECT_EQ(seen[0], seen[2]);

  app.SetOverrideDateTime(First);
  EXPECT_EQ(app.GetOverrideDateTime(NoDependencyTracking).Val(), First.Val());

  // A UID that names no control leaves the filters alone.
  app.RemoveUserFilterByUID(f1);
  app.RemoveUserFilterByUID(TUID(0xEE, 1));
  EXPECT_EQ(UIDsOf(app.GetSelectionFilters(NoDependencyTracking)), (std::vector<TUID>{f1}));
}

}  // namespace
}  // namespace DudizezAzevoz

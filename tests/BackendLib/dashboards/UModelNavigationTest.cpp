/*
 * Reads dashboards through the reader interface of an application and checks that the answers
 * refer to the application's own live objects. The fixture fills two dashboards and records for
 * each item the UID, settings and view that an entry should carry. The tests then compare these by
 * address with what the reader returns for the active dashboard or for a single UID. Separate
 * tests create applications of their own to check how a reader is tied to its navigation and how
 * long that tie lasts.
 */
#include "dashboards/UModelNavigation.h"

#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemNativeChart.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "fixtures/tableitems/SystemItemTesting.h"
#include "model/UDashboardItemOrSettings.h"
#include "model/UModelReader.h"
#include "views/UView.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;

// A dashboard item without settings.
class TBareItem : public TDashboardItem {
 public:
  using TDashboardItem::TDashboardItem;
  std::vector<TControlRef> GetActiveFilterUIDs() const override { return {}; }
};

// What an entry should say of one item.
struct TExpectedEntry {
  TUID UID;
  // Null for an item without settings; otherwise the address of the settings inside the item or
  // its view, which is not owned here.
  TDashboardItemSettings* Settings = nullptr;
  TView* View = nullptr;
};

// Two dashboards of an application, read through its reader role only: "Main" holds a view, a bar
// chart of the table T and an item without settings; "Second" holds one view.
class ModelReaderDashboards : public testing::Test {
 protected:
  lu_test::TSystemItemWorld World;
  // Bound to the application inside World, so World has to be declared before it.
  IModelReader& Reader = World.App;
  TDashboard* Main = nullptr;
  TDashboard* Second = nullptr;
  TExpectedEntry MainView, Chart, Bare, SecondView;

  void SetUp() override {
    TSetOfDashboards& dashboards = World.App.NavInfo().FDashboards;
    TUID uid;
    Main = dashboards.AddDashboard("Main", "", uid);
    // Emptied again so that nothing the first call may have left in the variable reaches the
    // second dashboard.
    uid = TUID();
    Second = dashboards.AddDashboard("Second", "", uid);
    // The order in which the items are added, view, chart, bare item, is the order the tests
    // expect back.
    MainView = AddView(*Main);
    auto chart = std::make_unique<TDashboardItemNativeChart>(Main, "Bars", dtCenterPane, World.Table->UID());
    // The addresses are taken while the pointer still holds the chart. Moving the pointer passes
    // on ownership but leaves the chart where it is, so they stay valid.
    Chart = {chart->UID(), &chart->Settings, nullptr};
    Main->Dashels.Add(std::move(chart));
    TDashboardItem* bare = Main->Dashels.Add(std::make_unique<TBareItem>(Main, "Bare", dtCenterPane));
    Bare = {bare->UID(), nullptr, nullptr};
    SecondView = AddView(*Second);
  }

  // The settings of a view item are those of its view, so both expected pointers lead into FView.
  // Both dashboards use the name "View"; the UID tells the items apart.
  TExpectedEntry AddView(TDashboard& dashboard) {
    auto* item = static_cast<TDashboardItemView*>(
        dashboard.Dashels.Add(std::make_unique<TDashboardItemView>(&dashboard, "View", dtCenterPane)));
    return {item->UID(), &item->FView->Settings, item->FView.get()};
  }

  // Compares pointers, not contents: an entry with a copy of equal settings would fail.
  static void ExpectEntry(const TDashboardItemEntry& entry, const TExpectedEntry& expected) {
    EXPECT_EQ(entry.UID, expected.UID);
    EXPECT_EQ(entry.Settings, expected.Settings);
    EXPECT_EQ(entry.View, expected.View);
  }
};

TEST_F(ModelReaderDashboards, TheNavigationIsTheApplicationsOwn) {
  EXPECT_EQ(&NavInfoOf(Reader), &World.App.NavInfo());
}

// The navigation that a reader finds is the one registered for it, each model its own.
TEST(ModelNavigationRegistration, EachReaderFindsTheNavigationRegisteredForIt) {
  TApplication first(nullptr);
  // Held on the heap so that it can be destroyed in the middle of the test, while the first one
  // lives on.
  auto second = std::make_unique<TApplication>(nullptr);
  const IModelReader& firstReader = first;
  const IModelReader& secondReader = *second;
  EXPECT_EQ(&NavInfoOf(firstReader), &first.NavInfo());
  EXPECT_EQ(&NavInfoOf(secondReader), &second->NavInfo());
  // Ending one model may remove only its own registration. The second reader must not be used from
  // here on.
  second.reset();
  EXPECT_EQ(&NavInfoOf(firstReader), &first.NavInfo());
}

TEST(ModelNavigationRegistration, ASecondNavigationForOneReaderIsRefused) {
  TApplication application(nullptr);
  TApplication other(nullptr);
  const IModelReader& reader = application;
  // A constructor that throws leaves no object behind and no destructor runs, so the refused
  // registration cannot remove the existing one on its way out.
  EXPECT_THROW(TModelNavigationRegistration(reader, other), lu::AssertionFailure);
  // The refused registration leaves the reader's own navigation in place.
  EXPECT_EQ(&NavInfoOf(reader), &application.NavInfo());
}

// Without an active dashboard the list is empty and no error is raised.
TEST_F(ModelReaderDashboards, TheActiveDashboardGivesItsItemsInOrder) {
  const struct {
    const char* Name;
    TDashboard* Active;
    std::vector<TExpectedEntry> Items;
  } rows[] = {
      {"no active dashboard", nullptr, {}},
      {"the first dashboard", Main, {MainView, Chart, Bare}},
      {"the second dashboard", Second, {SecondView}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    World.App.NavInfo().FDashboards.ActiveDashboard = row.Active;
    const std::vector<TDashboardItemEntry> entries = Reader.ActiveDashboardItems(false);
    // Stops the test on a different length, because the loop below uses one index for both lists.
    ASSERT_EQ(entries.size(), row.Items.size());
    for (size_t i = 0; i < entries.size(); ++i) ExpectEntry(entries[i], row.Items[i]);
  }
}

// The active dashboard does not limit the search: the view of "Second" is found while "Main" is
// active. An unknown or empty UID gives no entry.
TEST_F(ModelReaderDashboards, AnItemIsFoundInAnyDashboard) {
  World.App.NavInfo().FDashboards.ActiveDashboard = Main;
  const struct {
    const char* Name;
    TUID UID;
    std::optional<TExpectedEntry> Found;
  } rows[] = {
      {"an item of the active dashboard", Chart.UID, Chart},
      {"an item of another dashboard", SecondView.UID, SecondView},
      {"an unknown UID", TUID(0x99, 0x99), std::nullopt},
      {"the empty UID", TUID(), std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    const std::optional<TDashboardItemEntry> entry = Reader.FindDashboardItemEntry(row.UID);
    // Once both sides agree, a found entry guarantees that the expected one can be dereferenced
    // too.
    ASSERT_EQ(entry.has_value(), row.Found.has_value());
    if (entry) ExpectEntry(*entry, *row.Found);
  }
}

// Looking at items must leave the data set as it was, so the tables are counted before and after.
// The item without settings is included, and it still has an entry.
TEST_F(ModelReaderDashboards, ReadingTheItemsMakesNoTable) {
  World.App.NavInfo().FDashboards.ActiveDashboard = Main;
  const size_t before = World.DataSet.GetTables().size();
  EXPECT_EQ(Reader.ActiveDashboardItems(false).size(), 3u);
  EXPECT_TRUE(Reader.FindDashboardItemEntry(Bare.UID).has_value());
  EXPECT_EQ(World.DataSet.GetTables().size(), before);
}

// A null item is allowed and gives a context with neither item nor settings.
TEST_F(ModelReaderDashboards, AnExpressionSeesTheContextOfItsItemOrNone) {
  const TDashboardItemOrSettings none = Reader.ExpressionContextOf(nullptr);
  EXPECT_EQ(none.Item, nullptr);
  EXPECT_FALSE(none.HasSettings);
  TDashboardItem* view = Main->FindDashboardItem(MainView.UID);
  const TDashboardItemOrSettings context = Reader.ExpressionContextOf(view);
  EXPECT_EQ(context.Item, view);
  EXPECT_TRUE(context.HasSettings);
}

}  // namespace

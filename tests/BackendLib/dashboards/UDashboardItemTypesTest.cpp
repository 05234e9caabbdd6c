/*
 * Checks the registries that turn stored type names into objects and objects back into names, for
 * dashboard items and for overlays. The dashboard tests pin the registry order, create items by
 * name and read the name back, then carry a filled application through save, reopen and save again
 * and compare the navigation bytes. The overlay tests check tags against a parallel list of
 * display names. Tests that create objects set the fixed UUID seed first, so the identifiers they
 * get do not depend on earlier tests.
 */
#include "dashboards/UDashboardItem.h"

#include "UStreams.h"
#include "application/document/UApplication.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemContainer.h"
#include "dashboards/UDashboardItemHTMLExpression.h"
#include "dashboards/UDashboardItemNativeChart.h"
#include "dashboards/UDashboardItemProcessGraph.h"
#include "dashboards/UNavInfo.h"
#include "fixtures/dashboards/DashboardItemTesting.h"
#include "fixtures/common/ErrorText.h"
#include "lu/typelist.h"
#include "storage/document/UBXMLContainer.h"
#include "storage/document/UStreamLoadSave.h"
#include "uid/UUID.h"
#include "views/UOverlay.h"
#include "views/UViewLevel.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::ErrorText;
using lu_test::ForEachReopenedForm;

// The vectors are compared element by element, so adding, removing or moving a registration fails
// here. The first place matters beyond this test: the alias test below takes list.front() as the
// HTML-expression entry.
TEST(DashboardItemTypes, NamesInRegistryOrderWithTheAliasesLast) {
  EXPECT_EQ(DashboardItemRegistry().Names(),
            (std::vector<std::string>{"DashelHTMLExpression", "DashelViewport", "DashelContainer", "DashelProcessGraph",
                                      "DashelNativeChart", "DashelGeo", "DashelHTML", "DashelFilterList",
                                      "DashelMetricView"}));
}

// The four read-only aliases register the HTML-expression item, so it is written back under its
// first name.
TEST(DashboardItemTypes, TheAliasesNameTheHTMLExpressionItem) {
  SetUUIDSeed(FixedUUIDSeed());
  const auto& list = DashboardItemRegistry().List;
  for (const std::string name :
       {"DashelHTMLExpression", "DashelGeo", "DashelHTML", "DashelFilterList", "DashelMetricView"}) {
    // Equal type_test values mean that both entries recognise the same class, whatever their
    // names.
    EXPECT_EQ(DashboardItemRegistry().FindByName(name)->type_test, list.front().type_test) << name;
    const lu::owning_ptr<TDashboardItem> item = CreateDashboardItem(name, nullptr);
    EXPECT_NE(dynamic_cast<TDashboardItemHTMLExpression*>(item.get()), nullptr) << name;
    // The name used for creation is not kept: an item made as "DashelGeo" is named back
    // "DashelHTMLExpression", the first entry that matches its class.
    EXPECT_EQ(TypeNameOf(*item), "DashelHTMLExpression") << name;
  }
  // Counter-check: if all entries shared one type_test, the comparisons in the loop would pass
  // without proving anything.
  EXPECT_NE(DashboardItemRegistry().FindByName("DashelViewport")->type_test, list.front().type_test);
}

// Every registered name makes an item of its own class, named back by its name, with no name of its own
// yet, at the bottom pane.
TEST(DashboardItemTypes, EveryKindIsMadeByNameWithoutNameAtTheBottomPane) {
  SetUUIDSeed(FixedUUIDSeed());
  // An alias cannot be a row here, because its item is named back as "DashelHTMLExpression" and
  // the name check in the loop would fail.
  const struct {
    const char* name;
    std::function<bool(const TDashboardItem&)> isKind;
  } rows[] = {
      {"DashelHTMLExpression",
       [](const TDashboardItem& i) { return dynamic_cast<const TDashboardItemHTMLExpression*>(&i) != nullptr; }},
      {"DashelContainer",
       [](const TDashboardItem& i) { return dynamic_cast<const TDashboardItemContainer*>(&i) != nullptr; }},
      {"DashelProcessGraph",
       [](const TDashboardItem& i) { return dynamic_cast<const TDashboardItemProcessGraph*>(&i) != nullptr; }},
      {"DashelNativeChart",
       [](const TDashboardItem& i) { return dynamic_cast<const TDashboardItemNativeChart*>(&i) != nullptr; }},
  };
  for (const auto& row : rows) {
    const lu::owning_ptr<TDashboardItem> item = CreateDashboardItem(row.name, nullptr);
    EXPECT_TRUE(row.isKind(*item)) << row.name;
    EXPECT_EQ(TypeNameOf(*item), row.name);
    EXPECT_EQ(item->Name, "") << row.name;
    EXPECT_EQ(item->Position, dtBottomPane) << row.name;
    // The UID must exist straight after creation, even though no dashboard was passed in.
    EXPECT_FALSE(item->UID().empty()) << row.name;
  }
}

TEST(DashboardItemTypes, ANativeChartIsMadeByNameAndNamedBack) {
  SetUUIDSeed(FixedUUIDSeed());
  const lu::owning_ptr<TDashboardItem> item = CreateDashboardItem("DashelNativeChart", nullptr);
  // ASSERT ends the test on a null or wrong item, before the lines below dereference it.
  ASSERT_NE(dynamic_cast<TDashboardItemNativeChart*>(item.get()), nullptr);
  EXPECT_EQ(TypeNameOf(*item), "DashelNativeChart");
  EXPECT_EQ(item->Name, "");
  EXPECT_EQ(item->Position, dtBottomPane);
}

// Serialises one node into memory, so that two trees can be compared as plain strings.
std::string NodeBytes(const TBXMLNodePtr& node) {
  TStringStream stream;
  node->WriteToStream(stream);
  return stream.TakeData();
}

// Narrows the comparison to the NavInfo child of the root, so differences elsewhere in the
// document do not count. The child has to exist, since NodeBytes dereferences the result.
TBXMLNodePtr NavigationOf(const TBXMLDocumentPtr& document) {
  return document->DocumentElement()->FindChild("NavInfo");
}

// A new application whose first dashboard holds a tab container with an HTML item and a process graph
// inside, and a native chart beside it: saved, opened through each form and saved again, the navigation
// is written byte for byte as before.
TEST(DashboardItemTypes, EveryKindSurvivesTheApplicationDocument) {
  SetUUIDSeed(FixedUUIDSeed());
  TApplication app(nullptr);
  app.InitNewApplication();
  TDashboard& dashboard = *app.NavInfo().FDashboards.front();
  auto tabs = std::make_unique<TDashboardItemContainer>(&dashboard, "Tabs", dtCenterPane);
  tabs->isTabContainer = true;
  // Read before the move below, which leaves tabs null.
  const TUID tabsUID = tabs->UID();
  dashboard.AddDashboardItem(std::move(tabs), TUID::TreeRootId());
  // Children are attached by the tree's node id, not by the item's UID, so the node has to be
  // looked up once the container is in the tree.
  const TUID tabsNode = dashboard.DashelTree.FindNode(tabsUID)->NodeId;
  auto html = std::make_unique<TDashboardItemHTMLExpression>(&dashboard, "Banner", dtTab);
  // The text contains quotes and angle brackets, characters special in XML, and they must come
  // back unchanged for the bytes to match.
  html->Expression.SetText("\"<b>\" + text(count()) + \"</b>\"");
  html->Settings.PeriodPreviousType = pfpCompare;
  dashboard.AddDashboardItem(std::move(html), tabsNode);
  auto graph = std::make_unique<TDashboardItemProcessGraph>(&dashboard, "Flow", dtTab);
  graph->ProcessingTime = {{TUID(0xA1, 1), "Duration"}};
  graph->User = {{TUID(0xA3, 1), "User"}};
  dashboard.AddDashboardItem(std::move(graph), tabsNode);
  auto chart = std::make_unique<TDashboardItemNativeChart>(&dashboard, "Sales", dtLeftPane);
  chart->Settings.SetChartSettings(NativeChartSettingsRegistry().CreateByTypeName("nctHistoryChart"));
  // Added at the tree root rather than under tabsNode, which is why the container is expected to
  // have two children, not three.
  dashboard.AddDashboardItem(std::move(chart), TUID::TreeRootId());

  const TBXMLDocumentPtr document = app.WriteApplicationDocument(nullptr);
  const std::string expected = NodeBytes(NavigationOf(document));
  // The callback runs once per reopened form, and form labels its failures. A failed ASSERT
  // returns only from this lambda, not from the whole test.
  ForEachReopenedForm(document, [&](const char* form, TApplication& reopened) {
    const TDashboard& again = *reopened.NavInfo().FDashboards.front();
    const auto* container = dynamic_cast<const TDashboardItemContainer*>(again.FindDashboardItem(tabsUID));
    ASSERT_NE(container, nullptr) << form;
    EXPECT_TRUE(container->isTabContainer) << form;
    // Guards the two index accesses below, which also rely on children keeping the order they were
    // added in: HTML item, then process graph.
    ASSERT_EQ(container->GetChildren().size(), 2u) << form;
    EXPECT_NE(dynamic_cast<const TDashboardItemHTMLExpression*>(container->GetChildren()[0]), nullptr) << form;
    EXPECT_NE(dynamic_cast<const TDashboardItemProcessGraph*>(container->GetChildren()[1]), nullptr) << form;
    EXPECT_EQ(NodeBytes(NavigationOf(reopened.WriteApplicationDocument(nullptr))), expected) << form;
  });
}

// Lookup is exact: "DashelViewPort" differs from the registered "DashelViewport" in one letter and
// is refused. The empty name gives "Unknown TypeName: , application too new/old?".
TEST(DashboardItemTypes, NamesDifferingInCaseAndTheEmptyNameAreUnknown) {
  for (const std::string name : {"dashelviewport", "DashelViewPort", ""})
    EXPECT_EQ(ErrorText<lu::exception>([&] { CreateDashboardItem(name, nullptr); }),
              "Unknown TypeName: " + name + ", application too new/old?");
}

// Tags and display names come from one row each: the same class at the same position. Two kinds share
// the display name "Line"; their tags stay distinct.
TEST(OverlayTypes, TagsAndDisplayNamesInRegistryOrder) {
  const TOverlayRegistry& registry = OverlayRegistry();
  EXPECT_EQ(registry.TypeTags.Names(),
            (std::vector<std::string>{"OverlayLine", "OverlayNormLine", "OverlayLabel", "OverlayHint",
                                      "OverlayRectangle", "OverlayIcon", "OverlayScale"}));
  EXPECT_EQ(registry.OverlayTypeHumanNames.Names(),
            (std::vector<std::string>{"Line", "Line", "Text", "Hint", "Rectangle", "Icon", "Scale"}));
  // Has to stop the test on a mismatch, since the loop uses one index for both lists.
  ASSERT_EQ(registry.OverlayTypeHumanNames.List.size(), registry.TypeTags.List.size());
  for (size_t i = 0; i < registry.TypeTags.List.size(); ++i)
    EXPECT_EQ(registry.OverlayTypeHumanNames.List[i].type_test, registry.TypeTags.List[i].type_test) << i;
  // Entries 0 and 1 are both displayed as "Line", so only their type_test tells the two classes
  // apart.
  EXPECT_NE(registry.TypeTags.List[0].type_test, registry.TypeTags.List[1].type_test);
}

TEST(OverlayTypes, EveryTagCreatesItsOwnKind) {
  SetUUIDSeed(FixedUUIDSeed());
  // Declared outside the loop so that it outlives each overlay created with a pointer to it.
  TViewLevel level(nullptr);
  const TOverlayRegistry& registry = OverlayRegistry();
  for (const std::string& tag : registry.TypeTags.Names()) {
    SCOPED_TRACE(tag);
    const lu::owning_ptr<TOverlay> overlay = CreateOverlayByTypeName(tag, &level);
    EXPECT_EQ(registry.TypeTags.TypeNameOf(overlay.get()), tag);
    // Unlike a new dashboard item, whose name is empty, a new overlay starts with its display
    // name: "OverlayNormLine" yields one called "Line".
    EXPECT_EQ(overlay->Name, registry.OverlayTypeHumanNames.TypeNameOf(overlay.get()));
  }
}

}  // namespace
}  // namespace DudizezAzevoz

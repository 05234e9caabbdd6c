#include "dashboards/UDashboardItem.h"
#include "dashboards/UDashboardItemNativeChart.h"
#include "fixtures/common/ErrorText.h"
#include "lu/typelist.h"
#include "uid/UUID.h"
#include "views/UOverlay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::ErrorText;

TEST(DashboardItemTypes, NamesInRegistryOrderWithTheAliasesLast) {
  EXPECT_EQ(DashboardItemRegistry().Names(),
            (std::vector<std::string>{"DashelHTMLExpression", "DashelViewport", "DashelContainer", "DashelProcessGraph",
                                      "DashelNativeChart", "DashelGeo", "DashelHTML", "DashelFilterList",
                                      "DashelMetricView"}));
}

// The four read-only aliases register the HTML-expression item, so it is written back under its
// first name; until that item is built, every one of its names refuses the document.
TEST(DashboardItemTypes, TheAliasesNameTheHTMLExpressionItem) {
  const auto& list = DashboardItemRegistry().List;
  for (const std::string name :
       {"DashelHTMLExpression", "DashelGeo", "DashelHTML", "DashelFilterList", "DashelMetricView"}) {
    EXPECT_EQ(DashboardItemRegistry().FindByName(name)->type_test, list.front().type_test) << name;
    EXPECT_EQ(ErrorText<lu::unavailable_class>([&] { CreateDashboardItem(name, nullptr); }),
              "The dashboard item class TDashboardItemHTMLExpression is not available.")
        << name;
  }
  EXPECT_NE(DashboardItemRegistry().FindByName("DashelViewport")->type_test, list.front().type_test);
}

TEST(DashboardItemTypes, ANativeChartIsMadeByNameAndNamedBack) {
  SetUUIDSeed(FixedUUIDSeed());
  const lu::owning_ptr<TDashboardItem> item = CreateDashboardItem("DashelNativeChart", nullptr);
  ASSERT_NE(dynamic_cast<TDashboardItemNativeChart*>(item.get()), nullptr);
  EXPECT_EQ(TypeNameOf(*item), "DashelNativeChart");
  EXPECT_EQ(item->Name, "");
  EXPECT_EQ(item->Position, dtBottomPane);
}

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
  EXPECT_EQ(registry.DisplayNames.Names(),
            (std::vector<std::string>{"Line", "Line", "Text", "Hint", "Rectangle", "Icon", "Scale"}));
  ASSERT_EQ(registry.DisplayNames.List.size(), registry.TypeTags.List.size());
  for (size_t i = 0; i < registry.TypeTags.List.size(); ++i)
    EXPECT_EQ(registry.DisplayNames.List[i].type_test, registry.TypeTags.List[i].type_test) << i;
  EXPECT_NE(registry.TypeTags.List[0].type_test, registry.TypeTags.List[1].type_test);
}

TEST(OverlayTypes, KindsNotBuiltRefuseBeforeTheirLevelIsChecked) {
  const struct {
    const char* tag;
    const char* className;
  } rows[] = {{"OverlayLine", "TOverlayLine"},
              {"OverlayNormLine", "TOverlayNormLine"},
              {"OverlayRectangle", "TOverlayRectangle"},
              {"OverlayIcon", "TOverlayIcon"}};
  for (const auto& row : rows)
    EXPECT_EQ(ErrorText<lu::unavailable_class>([&] { CreateOverlayByTypeName(row.tag, nullptr); }),
              std::string("The overlay class ") + row.className + " is not available.");
}

}  // namespace
}  // namespace DudizezAzevoz

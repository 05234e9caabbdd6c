// The merge of two changed versions of an application whose chart both sides changed.

#include "application/UApplication.h"
#include "application/UApplicationMerge.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "fixtures/application/ApplicationXML.h"
#include "fixtures/core/DesignerCore.h"
#include "merge/UMergeConflict.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UStreamLoadSave.h"
#include "views/UOverlay.h"
#include "views/UOverlayConflict.h"
#include "views/UView.h"
#include "views/UViewLevel.h"
#include "views/UViewMerge.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::ChartOf;
using lu_test::LoadApplication;
using lu_test::SavedApplication;

// A fixed UID lets the tests find the same overlay in the base, in both changed versions and in
// the merged result.
const TUID LineUID{0x81, 1};

// Builds one application with a chart and a line overlay, saves it and loads that document into
// three applications, so base, mine and thrs start out equal and share their UIDs.
class ApplicationViewMerge : public testing::Test {
 protected:
  void SetUp() override {
    SetUUIDSeed(FixedUUIDSeed());
    TApplication first(Designer.get());
    first.InitNewApplication();
    TDashboard& dashboard = *first.NavInfo().FDashboards[0];
    auto item = std::make_unique<TDashboardItemView>(&dashboard, "Chart", dtBottomPane);
    item->FView->InsertLevel(std::make_unique<TViewLevel>(item->FView.get()), 1);
    dashboard.AddDashboardItem(std::move(item), TUID::TreeRootId());
    TView& chart = ChartOf(first);
    TViewLevel& records = *chart.LevelList.back();
    lu::owning_ptr<TOverlay> line = CreateOverlayByTypeName("OverlayLine", &records);
    // Set before the overlay is handed to the level, so the saved document already carries this
    // UID.
    line->FUID = LineUID;
    records.AddOverlay(std::move(line));
    const TBXMLNodePtr stored = SavedApplication(first);
    for (TApplication* version : {&base, &mine, &thrs}) LoadApplication(*version, stored);
  }

  // Declared before the three applications, which hold a raw pointer to it, so that it outlives
  // them.
  std::unique_ptr<TCore> Designer = lu_test::DesignerCore();
  TApplication base{Designer.get()}, mine{Designer.get()}, thrs{Designer.get()};
};

TEST_F(ApplicationViewMerge, ALevelAndItsOverlayChangedOnBothSidesAreOneLevelConflictWithItsOverlay) {
  // Both sides change the same two values, the level's attribute name and the overlay's name, to
  // different texts while base keeps its own. Neither side can then win as the only one that
  // changed.
  for (auto [version, text] : {std::pair{&mine, "mine"}, std::pair{&thrs, "thrs"}}) {
    TView& chart = ChartOf(*version);
    chart.LevelList.back()->GUIUpdatesAttributeName = text;
    chart.FindOverlay(LineUID)->Name = text;
  }
  const std::unique_ptr<TApplication> merged = MergeApplications({&base, &mine, &thrs});
  ASSERT_TRUE(merged->hasConflicts());
  // These pointers lead into the conflict tree owned by merged, which lives until the end of the
  // test.
  std::vector<const TViewlevelConflict*> levels;
  // A std::function, since the lambda has to call itself by name. It also descends below a level
  // it has found, so a second level conflict nested there would be counted too.
  std::function<void(const TMergeConflict&)> collect = [&](const TMergeConflict& conflict) {
    for (const auto& child : conflict.ChildConflicts) {
      if (const auto* level = dynamic_cast<const TViewlevelConflict*>(child.get())) levels.push_back(level);
      collect(*child);
    }
  };
  collect(*merged->MergeConflict);
  ASSERT_EQ(levels.size(), 1u);
  EXPECT_EQ(levels[0]->ItemUID(), ChartOf(base).LevelList.back()->FUID);
  // The overlay's conflict first, then the conflict of the level's own key.
  ASSERT_EQ(levels[0]->ChildConflicts.size(), 2u);
  const auto* overlay = dynamic_cast<const TOverlayConflict*>(levels[0]->ChildConflicts[0].get());
  ASSERT_NE(overlay, nullptr);
  EXPECT_EQ(overlay->ItemUID(), LineUID);
  const auto* key = dynamic_cast<const TBasicXMLMergeConflict*>(levels[0]->ChildConflicts[1].get());
  ASSERT_NE(key, nullptr);
  // A missing node becomes an empty string, which fails the comparison instead of dereferencing
  // null.
  EXPECT_EQ(key->MineNode ? key->MineNode->FValue : std::string(), "mine");

  // The merged application holds mine's values, and its document comes back unchanged.
  EXPECT_EQ(ChartOf(*merged).FindOverlay(LineUID)->Name, "mine");
  const TBXMLNodePtr once = SavedApplication(*merged);
  // The pending conflicts travel with the document under their kinds' names.
  const std::string text = once->WriteJSONText();
  EXPECT_NE(text.find("MergeViewLevel"), std::string::npos);
  EXPECT_NE(text.find("MergeOverlay"), std::string::npos);
  TApplication reopened(Designer.get());
  LoadApplication(reopened, once);
  // Saving, loading and saving again must give the same text, pending conflicts included.
  EXPECT_EQ(SavedApplication(reopened)->WriteJSONText(), once->WriteJSONText());
}

}  // namespace
}  // namespace DudizezAzevoz

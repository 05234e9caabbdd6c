// The program's "-loadsaveapplication" on an application merged from two versions that both changed a
// chart: the pending level and overlay conflicts and the merged chart come back unchanged.
#include "UFileStreams.h"
#include "application/document/UApplication.h"
#include "application/merge/UApplicationMerge.h"
#include "attributes/UAttributeAggregate.h"
#include "attributes/UAttributeExpression.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "fixtures/application/ApplicationXML.h"
#include "fixtures/program/WebLiveStdioFixture.h"
#include "fixtures/storage/ApplicationDocumentTesting.h"
#include "merge/UMergeConflict.h"
#include "storage/document/UBXMLDocument.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "views/UOverlay.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

using namespace DudizezAzevoz;
using testing::HasSubstr;

// Creates real merge conflicts, saves the merged application while they are still pending, and
// checks that the program's load and save keeps them. Both tests store one application, load it
// three times as base and two sides, and edit the same element differently on each side. The merge
// result is written to a document that serves as file content and as baseline. After the program
// has rewritten the file, it is read again and its sections are compared byte by byte.
const TUID LineUID(0x81, 1);

using lu_test::ChartOf;
using lu_test::LoadApplication;
using lu_test::SavedApplication;

// Adds nothing to its base; it gives these tests a suite name of their own.
class LoadSaveMerged : public lu_test::WebLiveStdio {};

// Covers conflicts in a dashboard's chart, one on a level and one on an overlay of that level.
TEST_F(LoadSaveMerged, AMergedChartWithItsPendingConflictsIsRewrittenUnchanged) {
  const std::filesystem::path path = Root / "merged.lup";
  TBXMLDocumentPtr written;
  {
    // A fixed seed makes the generated UIDs the same on every run.
    SetUUIDSeed(FixedUUIDSeed());
    TApplication first(nullptr);
    first.InitNewApplication();
    TDashboard& dashboard = *first.NavInfo().FDashboards[0];
    auto item = std::make_unique<TDashboardItemView>(&dashboard, "Chart", dtBottomPane);
    item->FView->InsertLevel(std::make_unique<TViewLevel>(item->FView.get()), 1);
    TViewLevel& records = *item->FView->LevelList.back();
    lu::owning_ptr<TOverlay> line = CreateOverlayByTypeName("OverlayLine", &records);
    line->FUID = LineUID;
    records.AddOverlay(std::move(line));
    dashboard.AddDashboardItem(std::move(item), TUID::TreeRootId());
    // All three versions are loaded from this one stored node, so their elements share UIDs and
    // differ only by the edits that follow.
    const TBXMLNodePtr stored = SavedApplication(first);
    TApplication base(nullptr), mine(nullptr), thrs(nullptr);
    for (TApplication* version : {&base, &mine, &thrs}) LoadApplication(*version, stored);
    // The base stays untouched. With "mine" on one side and "thrs" on the other, both differ from
    // the base and from each other, so neither change can simply win.
    for (auto [version, text] : {std::pair{&mine, "mine"}, std::pair{&thrs, "thrs"}}) {
      TView& chart = ChartOf(*version);
      chart.LevelList.back()->GUIUpdatesAttributeName = text;
      chart.FindOverlay(LineUID)->Name = text;
    }
    // The order matters: base first, then the two sides.
    const std::unique_ptr<TApplication> merged = MergeApplications({&base, &mine, &thrs});
    // Without a conflict the rest would prove nothing, so the test stops here.
    ASSERT_TRUE(merged->hasConflicts());
    written = merged->WriteApplicationDocument(nullptr);
    TFileStream file(path.string(), fmCreate);
    merged->WriteProjectDocument(file, "BPLN", "", written);
  }
  ASSERT_EQ(LoadSave(path), 0) << FileText(Root / "loadsave-stderr.txt");

  TApplication reread(nullptr);
  {
    TFileStream file(path.string(), fmOpenRead);
    reread.ReadFromStream(file);
  }
  EXPECT_TRUE(reread.hasConflicts());
  // While the conflict is pending, the chart itself carries the value of the first side; the other
  // side's value must not replace it on rereading.
  EXPECT_EQ(ChartOf(reread).FindOverlay(LineUID)->Name, "mine");
  const TBXMLDocumentPtr again = reread.WriteApplicationDocument(nullptr);
  // The first section holds the merged chart, the second the conflicts about it.
  for (const char* section : {"NavInfo", "Conflicts"}) {
    const TBXMLNodePtr before = written->DocumentElement()->FindChild(section);
    const TBXMLNodePtr after = again->DocumentElement()->FindChild(section);
    ASSERT_NE(before, nullptr) << section;
    ASSERT_NE(after, nullptr) << section;
    EXPECT_EQ(lu_test::NodeBytes(after), lu_test::NodeBytes(before)) << section;
  }
  EXPECT_THAT(lu_test::NodeBytes(written->DocumentElement()->FindChild("Conflicts")), HasSubstr("MergeViewLevel"));
}

// An aggregate attribute of a table whose view both sides sort differently by one level: the table's
// own merge reaches the attribute's layout, whose element conflict is kept and comes back unchanged.
TEST_F(LoadSaveMerged, AnAggregateLayoutElementBothSidesChangedIsKeptAndRewrittenUnchanged) {
  const std::filesystem::path path = Root / "merged-aggregate.lup";
  // The level gets a fixed UID too, because it is looked up in each loaded version.
  const TUID Region(0x82, 1), Share(0x82, 2), RegionLevel(0x82, 3);
  TBXMLDocumentPtr written;
  {
    SetUUIDSeed(FixedUUIDSeed());
    TApplication first(nullptr);
    first.InitNewApplication();
    // The global table of a new application is enough here; no data is loaded into it.
    TTable* globals = first.MultiDataSet().GetGlobalTable();
    auto region = std::make_unique<TAttributeExpression>(nullptr);
    region->SetName("Region");
    region->SetExpression("'N'");
    region->FUID = Region;
    globals->AddAttributeWithNode(std::move(region), false, false, TUID::TreeRootId(), 0);
    auto share = std::make_unique<TAttributeAggregate>(globals);
    share->SetUID(Share);
    share->SetName("Share");
    // The aggregate owns a view of its own, and its levels are what the two sides will change.
    TView& view = *share->ViewForTree;
    auto level = std::make_unique<TViewLevel>(&view);
    level->FUID = RegionLevel;
    // The level refers to the region attribute by UID and name, so that attribute is added to the
    // table first.
    level->GUIAttribute = {{Region, "Region"}};
    view.InsertLevel(std::move(level), 1);
    // Set after the level was inserted at position 1, the same number that is passed here.
    share->SetTreeExpression("count(records)", 1);
    globals->AddAttributeWithNode(std::move(share), false, false, TUID::TreeRootId(), 0);
    const TBXMLNodePtr stored = SavedApplication(first);
    TApplication base(nullptr), mine(nullptr), thrs(nullptr);
    for (TApplication* version : {&base, &mine, &thrs}) LoadApplication(*version, stored);
    // Both sides switch the level to sorting by expression, so the method is the same on both.
    // Only the text differs, "sum(1)" against "count(records)", and this leaves a conflict.
    for (auto [version, text] : {std::pair{&mine, "sum(1)"}, std::pair{&thrs, "count(records)"}}) {
      auto* aggregate = dynamic_cast<TAttributeAggregate*>(version->MultiDataSet().GetAttributeByUID(Share));
      // Stops the test if the attribute was lost on loading or came back as another type.
      ASSERT_NE(aggregate, nullptr);
      TViewLevel* sorted = aggregate->ViewForTree->FindLevel(RegionLevel);
      ASSERT_NE(sorted, nullptr);
      sorted->SortMethod = soExpression;
      sorted->SortExpression.SetText(text);
    }
    const std::unique_ptr<TApplication> merged = MergeApplications({&base, &mine, &thrs});
    ASSERT_TRUE(merged->hasConflicts());
    written = merged->WriteApplicationDocument(nullptr);
    TFileStream file(path.string(), fmCreate);
    merged->WriteProjectDocument(file, "BPLN", "", written);
  }
  // Checked before the program runs: the conflict must be recorded at the table, the attribute and
  // the layout element, or the later comparison would not cover the nesting.
  const std::string conflicts = lu_test::NodeBytes(written->DocumentElement()->FindChild("Conflicts"));
  for (const char* kind : {"MergeTable", "MergeAttribute", "ViewLayoutElemConflict"})
    EXPECT_THAT(conflicts, HasSubstr(kind));
  // The program works on the same path that is read again below.
  ASSERT_EQ(LoadSave(path), 0) << FileText(Root / "loadsave-stderr.txt");

  TApplication reread(nullptr);
  {
    TFileStream file(path.string(), fmOpenRead);
    reread.ReadFromStream(file);
  }
  EXPECT_TRUE(reread.hasConflicts());
  const TBXMLDocumentPtr again = reread.WriteApplicationDocument(nullptr);
  // The aggregate lives in a table, so the data set section is compared here and not the
  // dashboards.
  for (const char* section : {"LumoraMultiDataset80", "Conflicts"}) {
    const TBXMLNodePtr before = written->DocumentElement()->FindChild(section);
    const TBXMLNodePtr after = again->DocumentElement()->FindChild(section);
    ASSERT_NE(before, nullptr) << section;
    ASSERT_NE(after, nullptr) << section;
    EXPECT_EQ(lu_test::NodeBytes(after), lu_test::NodeBytes(before)) << section;
  }
}

}  // namespace

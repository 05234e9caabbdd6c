// The merge of two changed versions of an application whose chart both sides changed.

#include "application/document/UApplication.h"
#include "application/merge/UApplicationMerge.h"
#include "attributes/UAttributeExpression.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "fixtures/application/ApplicationXML.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/core/DesignerCore.h"
#include "fixtures/merge/ConflictNodes.h"
#include "json/UJSONBuilder.h"
#include "lu/exception.h"
#include "merge/UMergeConflict.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UStreamLoadSave.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "views/UOverlay.h"
#include "views/UOverlayConflict.h"
#include "views/UView.h"
#include "views/UViewLevel.h"
#include "views/UViewMerge.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::ChartOf;
using lu_test::LoadApplication;
using lu_test::SavedApplication;

using lu_test::ConflictItems;
using lu_test::ErrorText;
using testing::HasSubstr;

const TUID LineUID{0x81, 1}, InnerUID{0x81, 2}, RecordsUID{0x81, 3}, ChartUID{0x81, 4}, RegionUID{0x81, 5},
    BandUID{0x81, 6};

// A chart of three levels (root, an inner level grouped by "Region" carrying a band, records carrying
// a line); base's level keys and overlay names read "base".
class ApplicationViewMerge : public testing::Test {
 protected:
  void SetUp() override {
    SetUUIDSeed(FixedUUIDSeed());
    TApplication first(Designer.get());
    first.InitNewApplication();
    auto region = std::make_unique<TAttributeExpression>(nullptr);
    region->FUID = RegionUID;
    region->SetName("Region");
    region->FDisplayName = "Region";
    region->SetExpression("1");
    first.MultiDataSet().GetGlobalTable()->AddAttributeWithNode(std::move(region), false, false, TUID::TreeRootId(), 0);
    TDashboard& dashboard = *first.NavInfo().FDashboards[0];
    auto item = std::make_unique<TDashboardItemView>(&dashboard, "Chart", dtBottomPane);
    item->FUID = ChartUID;
    for (int added = 0; added < 2; ++added)
      item->FView->InsertLevel(std::make_unique<TViewLevel>(item->FView.get()), 1);
    dashboard.AddDashboardItem(std::move(item), TUID::TreeRootId());
    TView& chart = ChartOf(first);
    chart.LevelList.at(1)->FUID = InnerUID;
    chart.LevelList.back()->FUID = RecordsUID;
    chart.FindLevel(InnerUID)->SetGUIAttribute({{RegionUID, "Region"}});
    TViewLevel& records = *chart.LevelList.back();
    lu::owning_ptr<TOverlay> line = CreateOverlayByTypeName("OverlayLine", &records);
    line->FUID = LineUID;
    records.AddOverlay(std::move(line));
    TViewLevel& grouped = *chart.FindLevel(InnerUID);
    lu::owning_ptr<TOverlay> band = CreateOverlayByTypeName("OverlayLine", &grouped);
    band->FUID = BandUID;
    grouped.AddOverlay(std::move(band));
    Mark(first, "base");
    const TBXMLNodePtr stored = SavedApplication(first);
    // Cleared first: a test that starts again reads the versions anew.
    for (TApplication* version : {&base, &mine, &thrs})
      version->LoadFromDocument(TLoadSave(lseLoadXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion),
                                stored);
  }

  // The keys that tell the versions apart: each level's key and the line's name.
  static void Mark(TApplication& application, const std::string& text) {
    TView& chart = ChartOf(application);
    for (const auto& level : chart.LevelList) level->GUIUpdatesAttributeName = text;
    for (const TUID& uid : {LineUID, BandUID})
      if (TOverlay* overlay = chart.FindOverlay(uid)) overlay->Name = text;
  }

  // The conflict of the kind about the item, anywhere in the tree.
  template <class Kind>
  static Kind* Find(TMergeConflict& conflict, const TUID& item) {
    for (const auto& child : conflict.ChildConflicts) {
      if (auto* found = dynamic_cast<Kind*>(child.get()); found && found->ItemUID() == item) return found;
      if (Kind* below = Find<Kind>(*child, item)) return below;
    }
    return nullptr;
  }

  // The client's task on one conflict of the merged application.
  static void Task(TApplication& merged, const std::string& task, const TUID& conflict) {
    TRequestUpdateSet updates;
    merged.MergeConflict->GetReplyStore({{"task", task}, {"items", ConflictItems({conflict})}}, updates);
  }

  std::unique_ptr<TCore> Designer = lu_test::DesignerCore();
  TApplication base{Designer.get()}, mine{Designer.get()}, thrs{Designer.get()};
};

TEST_F(ApplicationViewMerge, ALevelAndItsOverlayChangedOnBothSidesAreOneLevelConflictWithItsOverlay) {
  for (auto [version, text] : {std::pair{&mine, "mine"}, std::pair{&thrs, "thrs"}}) {
    TView& chart = ChartOf(*version);
    chart.LevelList.back()->GUIUpdatesAttributeName = text;
    chart.FindOverlay(LineUID)->Name = text;
  }
  const std::unique_ptr<TApplication> merged = MergeApplications({&base, &mine, &thrs});
  ASSERT_TRUE(merged->hasConflicts());
  std::vector<const TViewlevelConflict*> levels;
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
  EXPECT_EQ(SavedApplication(reopened)->WriteJSONText(), once->WriteJSONText());
}

// How the sides changed the chart before the merge.
using TChange = std::function<void(TApplication& mine, TApplication& thrs)>;

void BothChangeTheRecordsLevelAndItsLine(TApplication& mine, TApplication& thrs) {
  for (auto [version, text] : {std::pair{&mine, "mine"}, std::pair{&thrs, "thrs"}}) {
    TView& chart = ChartOf(*version);
    chart.FindLevel(RecordsUID)->GUIUpdatesAttributeName = text;
    chart.FindOverlay(LineUID)->Name = text;
  }
}

// The inner level goes with its band.
void MineDropsTheInnerLevelTheirsChangesIt(TApplication& mine, TApplication& thrs) {
  TView& chart = ChartOf(mine);
  chart.RemoveLevel(chart.FindLevel(InnerUID));
  ChartOf(thrs).FindLevel(InnerUID)->GUIUpdatesAttributeName = "thrs";
  ChartOf(thrs).FindOverlay(BandUID)->Name = "thrs";
}

void MineDropsTheLineTheirsChangesIt(TApplication& mine, TApplication& thrs) {
  TViewLevel& records = *ChartOf(mine).FindLevel(RecordsUID);
  records.RemoveOverlay(records.FindOverlay(LineUID));
  ChartOf(thrs).FindOverlay(LineUID)->Name = "thrs";
}

TEST_F(ApplicationViewMerge, LevelAndOverlayConflictsTakeTheChosenVersion) {
  enum TTarget { tgLevel, tgOverlay };
  const struct {
    const char* name;
    TChange change;
    TTarget target;
    TUID level;  // the level whose conflict is meant, and whose key is checked
    const char* task;
    std::optional<std::string> key;      // the level's key afterwards; none: the level is gone
    std::optional<std::string> overlay;  // the name of the level's overlay afterwards; none: it is gone
    bool lost = false;                   // the merged application lost what mine dropped before the resolution
  } rows[] = {
      {"LevelMine", BothChangeTheRecordsLevelAndItsLine, tgLevel, RecordsUID, "ResolveMine", "mine", "mine"},
      {"LevelTheirsTakesItsLineAlong", BothChangeTheRecordsLevelAndItsLine, tgLevel, RecordsUID, "ResolveThrs", "thrs",
       "thrs"},
      {"LevelBaseTakesItsLineAlong", BothChangeTheRecordsLevelAndItsLine, tgLevel, RecordsUID, "ResolveBase", "base",
       "base"},
      {"OverlayTheirsLeavesTheLevel", BothChangeTheRecordsLevelAndItsLine, tgOverlay, RecordsUID, "ResolveThrs", "mine",
       "thrs"},
      {"OverlayBase", BothChangeTheRecordsLevelAndItsLine, tgOverlay, RecordsUID, "ResolveBase", "mine", "base"},
      // Every leaf below the level, each through the XML of its level or overlay.
      {"AllTheirsBelowTheLevel", BothChangeTheRecordsLevelAndItsLine, tgLevel, RecordsUID, "ResolveAllThrs", "thrs",
       "thrs"},
      {"KeptLevelLeavesWithMine", MineDropsTheInnerLevelTheirsChangesIt, tgLevel, InnerUID, "ResolveMine", std::nullopt,
       std::nullopt},
      {"KeptLevelTakesTheirsWithItsBand", MineDropsTheInnerLevelTheirsChangesIt, tgLevel, InnerUID, "ResolveThrs",
       "thrs", "thrs"},
      {"LostLevelComesBackWithTheirsAndItsBand", MineDropsTheInnerLevelTheirsChangesIt, tgLevel, InnerUID,
       "ResolveThrs", "thrs", "thrs", true},
      {"LostLevelComesBackWithBaseAndItsBand", MineDropsTheInnerLevelTheirsChangesIt, tgLevel, InnerUID, "ResolveBase",
       "base", "base", true},
      {"KeptLineLeavesWithMine", MineDropsTheLineTheirsChangesIt, tgOverlay, RecordsUID, "ResolveMine", "base",
       std::nullopt},
      {"LostLineComesBackWithTheirs", MineDropsTheLineTheirsChangesIt, tgOverlay, RecordsUID, "ResolveThrs", "base",
       "thrs", true},
      {"LostLineComesBackThroughItsLevel", MineDropsTheLineTheirsChangesIt, tgLevel, RecordsUID, "ResolveThrs", "base",
       "thrs", true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    SetUp();
    row.change(mine, thrs);
    const std::unique_ptr<TApplication> merged = MergeApplications({&base, &mine, &thrs});
    ASSERT_TRUE(merged->hasConflicts());
    TMergeConflict* conflict =
        row.target == tgLevel
            ? static_cast<TMergeConflict*>(Find<TViewlevelConflict>(*merged->MergeConflict, row.level))
            : Find<TOverlayConflict>(*merged->MergeConflict, row.level == InnerUID ? BandUID : LineUID);
    ASSERT_NE(conflict, nullptr);
    if (row.lost) {
      // Lost since the merge: the resolution re-creates it.
      TView& chart = ChartOf(*merged);
      if (row.level == InnerUID) {
        chart.RemoveLevel(chart.FindLevel(InnerUID));
      } else {
        TViewLevel& records = *chart.FindLevel(RecordsUID);
        records.RemoveOverlay(records.FindOverlay(LineUID));
      }
    }
    const TUID resolved = conflict->FUID;
    Task(*merged, row.task, resolved);
    TView& chart = ChartOf(*merged);
    const TViewLevel* level = chart.FindLevel(row.level);
    ASSERT_EQ(level != nullptr, row.key.has_value());
    // A level that comes back is put back where it was, after the root.
    if (level) {
      EXPECT_EQ(level->GUIUpdatesAttributeName, *row.key);
      if (row.level == InnerUID) {
        EXPECT_EQ(chart.LevelList.at(1)->FUID, InnerUID);
      }
    }
    const TUID overlayUID = row.level == InnerUID ? BandUID : LineUID;
    const TOverlay* overlay = chart.FindOverlay(overlayUID);
    ASSERT_EQ(overlay != nullptr, row.overlay.has_value());
    if (overlay) {
      EXPECT_EQ(overlay->Name, *row.overlay);
      EXPECT_EQ(overlay->FLevel->FUID, row.level);
      EXPECT_EQ(overlay->FLevel->Overlays.size(), 1u);
    }
    // The resolved conflict has left the list.
    if (merged->MergeConflict) {
      EXPECT_EQ(merged->MergeConflict->FindConflict(resolved), nullptr);
    }
  }
}

// Both sides change every level key and both overlays: each level but the root and each overlay has a
// conflict.
class ApplicationViewConflicts : public ApplicationViewMerge {
 public:
  void SetUp() override {
    ApplicationViewMerge::SetUp();
    Mark(mine, "mine");
    Mark(thrs, "thrs");
    Merged = MergeApplications({&base, &mine, &thrs});
    ASSERT_TRUE(Merged->hasConflicts());
    Inner = Find<TViewlevelConflict>(*Merged->MergeConflict, InnerUID);
    Records = Find<TViewlevelConflict>(*Merged->MergeConflict, RecordsUID);
    Line = Find<TOverlayConflict>(*Merged->MergeConflict, LineUID);
    ASSERT_TRUE(Inner && Records && Line);
  }

  static std::string ItemJSON(const TMergeConflict& conflict) {
    TJSONObject json;
    conflict.WriteItemJSON(json);
    return json.GetJSON();
  }

  std::unique_ptr<TApplication> Merged;
  TViewlevelConflict* Inner = nullptr;
  TViewlevelConflict* Records = nullptr;
  TOverlayConflict* Line = nullptr;
};

TEST_F(ApplicationViewConflicts, LevelsAndOverlaysAreListedByNameAndPlace) {
  const std::string region =
      "Level 1: " + Merged->MultiDataSet().GetAttributeByUIDNoCreate(RegionUID)->FullDisplayName();
  const struct {
    const char* name;
    std::function<void(ApplicationViewConflicts&)> before;
    std::string inner, records, line;
    int32_t innerIndex, recordsIndex, lineIndex;
  } rows[] = {
      {"InTheMergedApplication", nullptr, region, "Records", "mine", 1, 2, 0},
      // The base application still has them; the attribute is named from the merged application.
      {"OnlyInBase",
       [](ApplicationViewConflicts& t) {
         TView& chart = ChartOf(*t.Merged);
         chart.RemoveLevel(chart.FindLevel(InnerUID));
         TViewLevel& records = *chart.FindLevel(RecordsUID);
         records.RemoveOverlay(records.FindOverlay(LineUID));
       },
       region, "Records", "base", 1, 1, 0},
      {"TheAttributeIsGoneFromTheMergedApplication",
       [](ApplicationViewConflicts& t) {
         t.Merged->MultiDataSet().GetGlobalTable()->RemoveAttributeNoGhost(RegionUID);
       },
       "Level 1: None", "Records", "mine", 1, 2, 0},
      {"InNeither",
       [](ApplicationViewConflicts& t) {
         for (TApplication* application : {t.Merged.get(), t.Merged->MergeConflict->VersionApplication(mroBase)})
           application->NavInfo().FDashboards[0]->RemoveDashboardItem(ChartUID);
       },
       "Level", "Level", "Overlayname not found", -1, -1, -1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    SetUp();
    if (row.before) row.before(*this);
    EXPECT_EQ(Inner->DisplayName(), row.inner);
    EXPECT_EQ(Records->DisplayName(), row.records);
    EXPECT_EQ(Line->DisplayName(), row.line);
    EXPECT_EQ(Inner->SortIndex(), row.innerIndex);
    EXPECT_EQ(Records->SortIndex(), row.recordsIndex);
    EXPECT_EQ(Line->SortIndex(), row.lineIndex);
    EXPECT_EQ(ItemJSON(*Inner), R"({"itemid":")" + InnerUID.ToString() + R"(","itemtype":"viewlevel"})");
    // The overlay's kind only while an application has the overlay.
    EXPECT_EQ(ItemJSON(*Line), R"({"itemid":")" + LineUID.ToString() + R"(","itemtype":"overlay")" +
                                   (row.lineIndex < 0 ? "" : R"(,"type":"overlay","subtype":"OverlayLine")") + "}");
  }
}

TEST_F(ApplicationViewConflicts, TheItemsXmlIsWrittenAndReadBack) {
  for (TMergeConflict* conflict : {static_cast<TMergeConflict*>(Inner), static_cast<TMergeConflict*>(Line)}) {
    const TBXMLNodePtr xml = conflict->GetParentXml();
    EXPECT_EQ(xml->FName, "Root");
    xml->GetOrAddChild(conflict == Inner ? "GUIUpdatesAttributeName" : "Name")->SetValue("edited");
    conflict->SetParentXml(xml);
  }
  EXPECT_EQ(ChartOf(*Merged).FindLevel(InnerUID)->GUIUpdatesAttributeName, "edited");
  EXPECT_EQ(ChartOf(*Merged).FindOverlay(LineUID)->Name, "edited");
}

TEST_F(ApplicationViewConflicts, WhatIsGoneIsRefusedWithItsText) {
  const auto dropChart = [](ApplicationViewConflicts& t) {
    t.Merged->NavInfo().FDashboards[0]->RemoveDashboardItem(ChartUID);
  };
  const auto dropLevel = [](ApplicationViewConflicts& t) {
    TView& chart = ChartOf(*t.Merged);
    chart.RemoveLevel(chart.FindLevel(InnerUID));
  };
  const auto dropLine = [](ApplicationViewConflicts& t) {
    TViewLevel& records = *ChartOf(*t.Merged).FindLevel(RecordsUID);
    records.RemoveOverlay(records.FindOverlay(LineUID));
  };
  const TBXMLNodePtr anyXml = MakeBXMLNode("Root");
  const struct {
    const char* name;
    std::function<void(ApplicationViewConflicts&)> drop;
    std::function<void(ApplicationViewConflicts&)> act;
    std::string error;
  } rows[] = {
      // Only a level without overlay conflicts reports its chart; the overlays are asked first.
      {"LevelWithoutItsChart",
       [&](ApplicationViewConflicts& t) {
         dropChart(t);
         std::erase_if(t.Inner->ChildConflicts,
                       [](const auto& child) { return dynamic_cast<TOverlayConflict*>(child.get()) != nullptr; });
       },
       [](ApplicationViewConflicts& t) { t.Inner->Resolve(mroTheirs); },
       "The chart for this level is no longer in the application."},
      {"OverlayWithoutItsLevel", dropChart, [](ApplicationViewConflicts& t) { t.Line->Resolve(mroTheirs); },
       "The level for this overlay is no longer in the application."},
      {"LevelWithOverlaysWithoutItsChart", dropChart,
       [](ApplicationViewConflicts& t) { t.Records->Resolve(mroTheirs); },
       "The level for this overlay is no longer in the application."},
      {"LevelXml", dropLevel, [](ApplicationViewConflicts& t) { t.Inner->GetParentXml(); },
       "Unable to merge Level, that Level has been removed."},
      {"LevelRead", dropLevel, [&](ApplicationViewConflicts& t) { t.Inner->SetParentXml(anyXml); },
       "Unable to merge Level, that Level has been removed."},
      {"OverlayXml", dropLine, [](ApplicationViewConflicts& t) { t.Line->GetParentXml(); },
       "Unable to merge overlay, that overlay has been deleted."},
      {"OverlayRead", dropLine, [&](ApplicationViewConflicts& t) { t.Line->SetParentXml(anyXml); },
       "Unable to merge overlay, that overlay has been deleted."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    SetUp();
    row.drop(*this);
    EXPECT_EQ(ErrorText<lu::exception>([&] { row.act(*this); }), row.error);
  }
}

}  // namespace
}  // namespace DudizezAzevoz

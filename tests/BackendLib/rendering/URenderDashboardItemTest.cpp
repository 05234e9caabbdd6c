// The render object base: which kinds of change it reports between two renders, when dependencies
// may be registered, the records an item shows and the render object a dashboard item gets.

#include "rendering/URenderDashboardItem.h"
#include "rendering/URenderView.h"

#include "UAssert.h"
#include "application/document/UColorManager.h"
#include "application/document/USerializationVisitors.h"
#include "attributes/UAttributeExpression.h"
#include "attributes/UAttributePlain.h"
#include "controls/UTableItemPropagatedSelectedRecords.h"
#include "dashboards/UDashboardItemContainer.h"
#include "fixtures/controls/PeriodFilter.h"
#include "fixtures/dashboards/SnapshotDashboard.h"
#include "json/UJSONBuilder.h"
#include "log/ULogging.h"
#include "processmining/items/UMineProcess.h"
#include "storage/document/UBXMLDocument.h"
#include "tables/URecordSelection.h"
#include "ukiv/UKivTokensText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using testing::ElementsAre;
using testing::HasSubstr;

// A renderer of nothing: the base's bookkeeping alone.
class TProbeRender : public TRenderDashboardItem {
 public:
  using TRenderDashboardItem::TRenderDashboardItem;
  void Render(TJSONObject& json, TDashboardItem*) override { WriteNativeParams(json); }
  std::string TypeName() const override { return "ProbeRender"; }
};

std::vector<std::string> KindNames(TDashboardItemDifferencesSet set) {
  std::vector<std::string> names;
  for (int32_t kind = 0; kind < TDashboardItemDifferences::Count; ++kind)
    if (set.Contains(static_cast<TDashboardItemDifferencesDef>(kind)))
      names.push_back(enums::EnumName(static_cast<TDashboardItemDifferencesDef>(kind)));
  return names;
}

class RenderDashboardItemTest : public lu_test::SnapshotDashboardFixture {
 protected:
  void SetUp() override {
    SnapshotDashboardFixture::SetUp();
    Watched = lu_test::AddPlainAttribute(Orders, "Watched", adtInteger, {"1", "2", "3", "4"});
    Render = std::make_unique<TProbeRender>(TDashboardItemRef{{First->UID(), ""}}, First->GetSettings(), &App);
  }

  // One whole render: the differences, the filter, the dependencies the test registers, the record.
  TDashboardItemDifferencesSet RenderOnce(bool selectionOnly = false,
                                          const std::function<void(TRenderDashboardItem&)>& reads = nullptr) {
    const TDashboardItemDifferencesSet diff = Render->ComputeDiff(Orders, selectionOnly, nullptr);
    Render->ResetFilters(selectionOnly, false, TUID());
    if (reads) reads(*Render);
    Render->AfterRender();
    TJSONObject json;
    Render->Render(json, First);
    return diff;
  }

  // The end user's selection of a city on the process graph, as a selection filter.
  void AddSelectionFilter(int32_t value) {
    ASSERT_NE(
        App.CreateSelectionFilter(Graph, AttributeOf(Orders, "City"), {value}, NoDependencyTracking, false, false),
        nullptr);
  }

  TAttributePlain* Watched = nullptr;
  std::unique_ptr<TProbeRender> Render;
};

TEST_F(RenderDashboardItemTest, FirstRenderReportsRecordsAndGraphConstraints) {
  EXPECT_THAT(KindNames(RenderOnce()), ElementsAre("diRecords", "diOverallGraphConstraints"));
  EXPECT_THAT(KindNames(RenderOnce()), ElementsAre());
}

// Each row changes one thing after a render; the next render reports exactly these kinds.
TEST_F(RenderDashboardItemTest, EachChangeReportsItsKinds) {
  struct Row {
    const char* name;
    std::function<void()> change;
    bool selectionOnly;
    std::vector<std::string> kinds;
  };
  const Row rows[] = {
      {"nothing", [] {}, false, {}},
      {"a dependency registered under diSize changes its output",
       [this] {
         Watched->SetValues(adtInteger, {"9", "9", "9", "9"});
       },
       false,
       {"diSize"}},
      {"the selected records", [this] { Orders->FSelectedRecords.Select(1); }, false, {"diRenderSelection"}},
      {"the records hide and show took out", [this] { Orders->FHiddenRecords.Select(1); }, false, {"diRecords"}},
      {"DisplayShadows", [this] { App.Settings.DisplayShadows = true; }, false, {"diRenderBackGround"}},
      {"DisplayGradients", [this] { App.Settings.DisplayGradients = true; }, false, {"diRenderBackGround"}},
      {"FloatingSelectionButtons", [this] { App.Settings.FloatingSelectionButtons = false; }, false, {}},
      {"AddNewAttributesAsPrivate", [this] { App.Settings.AddNewAttributesAsPrivate = true; }, false, {}},
      {"ShowExpressionError", [this] { App.Settings.ShowExpressionError = false; }, false, {"diRenderAlways"}},
      {"NoTilesMessage", [this] { App.Settings.NoTilesMessage = "Nothing"; }, false, {"diRenderAlways"}},
      {"SelectionColor", [this] { App.Settings.SelectionColor.Color = 0xFF00FF00u; }, false, {"diRenderSelection"}},
      {"SelectUsingFilters", [this] { App.Settings.SelectUsingFilters = false; }, false, {"diRecords"}},
      {"MaxFilterUVCount", [this] { App.Settings.MaxFilterUVCount = 5; }, false, {"diRecords"}},
      {"a colour added to the catalogue",
       [this] {
         const TUID uid(0xC0, 1);
         App.ColorManager().Colors.emplace(uid, TUIDColor("Red", 0xFFFF0000u, uid));
       },
       false,
       {"diColor"}},
      {"the root filter of the item's settings",
       [this] { First->GetSettings()->RootFilter.SetText("1 = 1"); },
       false,
       {"diRecords", "diOverallGraphConstraints"}},
      {"a selection filter added", [this] { AddSelectionFilter(0); }, false, {"diRecords"}},
  };
  for (const Row& row : rows) {
    Render = std::make_unique<TProbeRender>(TDashboardItemRef{{First->UID(), ""}}, First->GetSettings(), &App);
    const auto watch = [this](TRenderDashboardItem& render) { render.DependencyCallback[diSize](Watched->UID()); };
    RenderOnce(row.selectionOnly, watch);
    row.change();
    EXPECT_EQ(KindNames(RenderOnce(row.selectionOnly, watch)), row.kinds) << row.name;
    // What changed was recorded: the render after it sees nothing new.
    EXPECT_THAT(KindNames(RenderOnce(row.selectionOnly, watch)), ElementsAre()) << row.name;
  }
}

// The change of the selection filters that is a change of records elsewhere (a row above) is a
// selection change where only the selection is drawn; making the filter also reaches the records
// through the table.
TEST_F(RenderDashboardItemTest, ASelectionFilterAddedIsASelectionChangeWhenOnlyTheSelectionIsDrawn) {
  RenderOnce(true);
  AddSelectionFilter(0);
  EXPECT_THAT(KindNames(RenderOnce(true)), testing::Contains("diRenderSelection"));
}

// An end user's selection filter stands for the item's own equal filter, except where only the
// selection is drawn: there the own filter keeps filtering and the selection filter takes no part.
TEST_F(RenderDashboardItemTest, ASelectionFilterStandsForAnOwnFilterUnlessOnlyTheSelectionIsDrawn) {
  AddSelectionFilter(0);
  const std::vector<TControlRef>& selection = App.GetSelectionFilters(NoDependencyTracking);
  ASSERT_EQ(selection.size(), 1u);
  const TUID selectionFilter = selection[0].UID;
  First->GetSettings()->ActiveFiltersList = {{{Cities->UID(), ""}}};
  const struct {
    const char* name;
    bool selectionOnly;
    TUID control;
  } rows[] = {
      {"the whole item is drawn", false, selectionFilter},
      {"only the selection is drawn", true, Cities->UID()},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Render = std::make_unique<TProbeRender>(TDashboardItemRef{{First->UID(), ""}}, First->GetSettings(), &App);
    RenderOnce(row.selectionOnly);
    ASSERT_NE(Render->FilterItem, nullptr);
    std::vector<TUID> controls;
    for (const TControlRef& ref : Render->FilterItem->FControls) controls.push_back(ref.UID);
    EXPECT_THAT(controls, ElementsAre(row.control));
  }
}

TEST_F(RenderDashboardItemTest, AKindFoundChangedForgetsItsDependenciesTheOthersKeepTheirs) {
  TAttributePlain* other = lu_test::AddPlainAttribute(Orders, "Other", adtInteger, {"1", "1", "1", "1"});
  RenderOnce(false, [&](TRenderDashboardItem& render) {
    render.DependencyCallback[diSize](Watched->UID());
    render.DependencyCallback[diSort](other->UID());
  });
  Watched->SetValues(adtInteger, {"7", "7", "7", "7"});
  EXPECT_THAT(KindNames(RenderOnce()), ElementsAre("diSize"));
  EXPECT_TRUE(Render->ExtraDependencies[diSize].empty());
  EXPECT_THAT(Render->ExtraDependencies[diSort], ElementsAre(other->UID()));
  // The kind that kept its dependency still reports a later change of it.
  other->SetValues(adtInteger, {"2", "2", "2", "2"});
  EXPECT_THAT(KindNames(RenderOnce()), ElementsAre("diSort"));
}

TEST_F(RenderDashboardItemTest, ADependencyAdoptedFromTheCacheWithoutItsDataIsUnchanged) {
  RenderOnce(false, [&](TRenderDashboardItem& render) { render.DependencyCallback[diSize](Watched->UID()); });
  const luhash_t input = Watched->FInitializationState.StoredInputHash();
  const luhash_t settings = Watched->FInitializationState.SettingsHash();
  const luhash_t output = Watched->FInitializationState.OutputHash();
  // As the data cache leaves an item whose state it adopted before any reader asked for the data.
  Watched->DeInitialize("");
  Watched->FInitializationState.SetInputHash(input);
  Watched->FInitializationState.SetSettingsHash(settings);
  Watched->FInitializationState.SetOutputHash(output);
  ASSERT_TRUE(Watched->PartiallyInitialized());
  ASSERT_FALSE(Watched->Initialized());
  EXPECT_THAT(KindNames(RenderOnce()), ElementsAre());
}

// An invalidated dependency is judged by what it computes again: the same output is no change.
TEST_F(RenderDashboardItemTest, AnInvalidatedDependencyThatComputesTheSameOutputIsUnchanged) {
  auto expression = std::make_unique<TAttributeExpression>(Orders);
  expression->SetName("Doubled");
  expression->SetDisplayName("Doubled");
  expression->SetExpression(AttributeReferenceText(*Watched, true, 'A') + " * 2");
  TTableItem* doubled = Orders->AddAttribute(std::move(expression), false, false);
  RenderOnce(false, [&](TRenderDashboardItem& render) { render.DependencyCallback[diSize](doubled->UID()); });
  doubled->DeInitialize("");
  ASSERT_FALSE(doubled->Initialized());
  ASSERT_FALSE(doubled->PartiallyInitialized());
  EXPECT_THAT(KindNames(RenderOnce(
                  false, [&](TRenderDashboardItem& render) { render.DependencyCallback[diSize](doubled->UID()); })),
              ElementsAre());
}

TEST_F(RenderDashboardItemTest, ADeletedDependencyIsSkipped) {
  RenderOnce(false, [&](TRenderDashboardItem& render) { render.DependencyCallback[diSize](Watched->UID()); });
  Orders->RemoveAttributeNoGhost(Watched->UID());
  Watched = nullptr;
  EXPECT_THAT(KindNames(RenderOnce()), ElementsAre());
}

TEST_F(RenderDashboardItemTest, DependenciesOnlyBetweenTheDifferencesAndTheNativeParameters) {
  const auto registering = [&] { Render->DependencyCallback(Watched->UID()); };
  try {
    registering();
    FAIL() << "registered before the differences";
  } catch (const lu::AssertionFailure& e) {
    EXPECT_THAT(std::string(e.what()), HasSubstr("ResetExtraUsedAttributeOutputHashes"));
    EXPECT_THAT(std::string(e.what()), HasSubstr("No dependencies are allowed before the diffs are calculated"));
  }
  Render->ComputeDiff(Orders, false, nullptr);
  registering();
  EXPECT_THAT(Render->AllDependencies(), ElementsAre(Watched->UID()));
  TJSONObject json;
  Render->WriteNativeParams(json);
  EXPECT_THROW(registering(), lu::AssertionFailure);
  EXPECT_EQ(json.GetJSON(), R"({"nativeparams":{"SelectionColor":-16776961}})");
}

TEST_F(RenderDashboardItemTest, AnUnknownDependencyIsLoggedAndNotRecorded) {
  Render->ComputeDiff(Orders, false, nullptr);
  TakeCollectedLogMessages();
  const TUID unknown(0xBAD, 1);
  Render->DependencyCallback(unknown);
  Render->DependencyCallback(TUID());
  EXPECT_THAT(TakeCollectedLogMessages(),
              ElementsAre("Error: Extra dashboard item dependency not found: " + unknown.ToString()));
  EXPECT_TRUE(Render->AllDependencies().empty());
}

TEST_F(RenderDashboardItemTest, TheTableConstructorAndLoadingAreBrokenInvariants) {
  EXPECT_THROW(TProbeRender{Orders}, lu::AssertionFailure);
  const TBXMLNodePtr node = MakeBXMLNode("Item");
  EXPECT_THROW(Render->tofromXML(lu_test::CurrentLoadSave(lseLoadXML), node), lu::AssertionFailure);
  Render->SetUID(TUID::TempId());
  Render->tofromXML(lu_test::CurrentLoadSave(lseSaveXML), node);
  // The saved form names the dashboard item for reference scans, beside the item's own UID.
  const TBXMLNodePtr dashel = node->FindChild("DashelUID");
  ASSERT_TRUE(dashel);
  ASSERT_TRUE(dashel->FindChild("UID"));
  EXPECT_EQ(dashel->FindChild("UID")->Value(), First->UID().ToString());
  EXPECT_EQ(node->FindChild("UID")->Value(), TUID::TempId().ToString());
}

TEST_F(RenderDashboardItemTest, ShownRecordsAreAddedOnce) {
  RenderOnce();
  // Amounts from 3 to 5 leave records 1 and 3 visible.
  Amounts->SetSelectedValues({"3", "5"}, StandardFormatSettings);
  First->GetSettings()->ActiveFiltersList = {{{Amounts->UID(), ""}}};
  Render->ComputeDiff(Orders, false, nullptr);
  Render->ResetFilters(false, false, TUID());
  TRecordSelection records(Orders);
  records.Select(1);
  const uint64_t version = records.Version();
  Render->AddShownRecords(records);
  EXPECT_EQ(records.SelectedCount(), 2);
  EXPECT_TRUE(records.IsSelected(3));
  EXPECT_FALSE(records.IsSelected(0));
  EXPECT_EQ(records.Version(), version + 1);
  EXPECT_THAT(Render->FilteredRecordIndexes(), ElementsAre(1, 3));
}

TEST_F(RenderDashboardItemTest, TheFilterReportsWhetherItsOutputChanged) {
  First->GetSettings()->ActiveFiltersList = {{{Amounts->UID(), ""}}};
  RenderOnce();
  Render->ComputeDiff(Orders, false, nullptr);
  EXPECT_FALSE(Render->ResetFilters(false, false, TUID()));
  Amounts->SetSelectedValues({"3", "5"}, StandardFormatSettings);
  EXPECT_TRUE(Render->ResetFilters(false, false, TUID()));
  // Outside a render the filter registers nothing: a broken invariant.
  TJSONObject json;
  Render->WriteNativeParams(json);
  EXPECT_THROW(Render->ResetFilters(false, false, TUID()), lu::AssertionFailure);
}

TEST_F(RenderDashboardItemTest, EachItemKindGetsItsRenderObjectFromItsTable) {
  TModelRoles context = &App;
  TRenderDashboardItem* graph = CreateRenderDashboardItem(context.Reader, Graph);
  ASSERT_NE(graph, nullptr);
  EXPECT_NE(dynamic_cast<THeuristicMiner*>(graph), nullptr);
  EXPECT_EQ(graph->TempAttributeFor, taRenderObject);
  EXPECT_EQ(graph->Table(), Orders);
  // The table keeps it: the next request finds the same object with what it remembers.
  EXPECT_EQ(CreateRenderDashboardItem(context.Reader, Graph), graph);
  // A chart view gets a view renderer of its own.
  auto* first = dynamic_cast<TRenderView*>(CreateRenderDashboardItem(context.Reader, First));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->DashboardItem, First);
  EXPECT_EQ(first->TempAttributeFor, taRenderObject);
  EXPECT_EQ(CreateRenderDashboardItem(context.Reader, First), first);
  EXPECT_NE(CreateRenderDashboardItem(context.Reader, Second), first);
  auto* container = Board->AddDashboardItem(std::make_unique<TDashboardItemContainer>(Board), TUID::TreeRootId());
  EXPECT_EQ(CreateRenderDashboardItem(context.Reader, container), nullptr);
}

// The record filter of a render object is a temporary item of the table: it stays while the render
// object is in use, and the render object lets go of it when the table removes it.
TEST_F(RenderDashboardItemTest, TheRecordFilterLivesAsLongAsItsRenderObjectIsUsed) {
  TModelRoles context = &App;
  auto* chart = dynamic_cast<TRenderView*>(CreateRenderDashboardItem(context.Reader, First));
  ASSERT_NE(chart, nullptr);
  chart->RenderView(200, 100, true, 0, 0);
  ASSERT_NE(chart->FilterItem, nullptr);
  const TUID filter = chart->FilterItem->UID();
  for (int32_t pass = 0; pass < 25; ++pass) {
    App.MultiDataSet().ExpireTemporaryItems();
    ASSERT_EQ(CreateRenderDashboardItem(context.Reader, First), chart) << pass;
  }
  ASSERT_NE(chart->FilterItem, nullptr);
  EXPECT_EQ(chart->FilterItem->UID(), filter);
  EXPECT_NE(Orders->FindAttributeByUID(filter, loSearchCurrentTableOnly), nullptr);
  Orders->RemoveAttributeNoGhost(filter);
  EXPECT_EQ(chart->FilterItem, nullptr);
  // The next render makes it again.
  chart->LastTileWidth = -1;
  chart->RenderView(200, 100, true, 0, 0);
  EXPECT_NE(chart->FilterItem, nullptr);
}

}  // namespace

namespace {

// The item compares with Days: its selected range, last day included, leaves the shown records.
TEST_F(RenderDashboardItemTest, TheComparePeriodsRecordsAreRemoved) {
  TDashboardItemSettingsWithPreviousPeriods settings;
  settings.TableName.UID = Orders->UID();
  settings.PeriodPreviousType = pfpCompare;
  settings.ActiveFiltersList = {{{Days->UID(), ""}}};
  TProbeRender render(TDashboardItemRef{{First->UID(), ""}}, &settings, &App);
  TTableItem* day = AttributeOf(Orders, "Day");
  day->EnsureInitialized();
  // 2024-02-10 to 2024-03-20: the second and third orders; the fourth is a day later.
  Days->StoreState(lu_test::CustomOf(day->NumericValueOfRecord(1), day->NumericValueOfRecord(2)), false, false);
  render.ComputeDiff(Orders, false, nullptr);
  // Which of the four orders stay of all four.
  const auto kept = [&] {
    TRecordSelection records(Orders);
    records.ResetToTable();
    records.Invert();
    render.RemoveComparePeriodRecords(records);
    std::vector<bool> selected;
    for (int32_t record = 0; record < 4; ++record) selected.push_back(records.IsSelected(record));
    EXPECT_EQ(records.SelectedCount(), static_cast<int32_t>(std::count(selected.begin(), selected.end(), true)));
    return selected;
  };
  EXPECT_THAT(kept(), ElementsAre(true, false, false, true));

  // A range with a time of day ends where it says: from noon before the second order to the very
  // start of the third order's day keeps the third.
  TPeriodState exact = lu_test::CustomOf(day->NumericValueOfRecord(1) - 0.5, day->NumericValueOfRecord(2));
  exact.HasTimeOfDay = true;
  Days->StoreState(exact, false, false);
  EXPECT_THAT(kept(), ElementsAre(true, false, true, true));

  // With no comparison the period filter names no compare period: the selected records are the very
  // ones the item shows.
  TPeriodState none = lu_test::CustomOf(day->NumericValueOfRecord(1), day->NumericValueOfRecord(2));
  none.CompareRange = crNone;
  Days->StoreState(none, false, false);
  EXPECT_THAT(kept(), ElementsAre(true, true, true, true));
}

}  // namespace

namespace {

// The definition names the attributes the item uses: one met first is recorded as it is, one whose
// output changed since the last render is a change of records.
TEST_F(RenderDashboardItemTest, TheAttributesTheDefinitionUsesAreWatched) {
  auto expression = std::make_unique<TAttributeExpression>(Orders);
  expression->SetName("Doubled");
  expression->SetExpression(AttributeReferenceText(*Watched, true, 'A') + " * 2");
  TTableItem* doubled = Orders->AddAttribute(std::move(expression), false, false);
  ISerializableToFrom<TTableItem> definition(doubled);
  const auto render = [&] {
    const TDashboardItemDifferencesSet diff = Render->ComputeDiff(Orders, false, &definition);
    Render->ResetFilters(false, false, TUID());
    Render->AfterRender();
    TJSONObject json;
    Render->WriteNativeParams(json);
    return KindNames(diff);
  };
  RenderOnce();
  EXPECT_THAT(render(), ElementsAre());
  EXPECT_TRUE(Render->UsedAttributes.contains(Watched->UID()));
  EXPECT_TRUE(Render->AllDependencies().contains(Watched->UID()));
  EXPECT_THAT(render(), ElementsAre());
  Watched->SetValues(adtInteger, {"5", "6", "7", "8"});
  EXPECT_THAT(render(), ElementsAre("diRecords"));
  EXPECT_THAT(render(), ElementsAre());
}

// A definition that still names a removed attribute names the broken reference: that is a used
// attribute like any other, found also before anything else asked for it.
TEST_F(RenderDashboardItemTest, AReferenceToARemovedAttributeIsUsedAsTheBrokenReference) {
  auto expression = std::make_unique<TAttributeExpression>(Orders);
  expression->SetName("Doubled");
  expression->SetExpression(AttributeReferenceText(*Watched, true, 'A') + " * 2");
  auto* doubled = static_cast<TAttributeExpression*>(Orders->AddAttribute(std::move(expression), false, false));
  const std::unique_ptr<TTableItem> removed = Orders->RemoveAttribute(Watched, adRemoveAndDescendents, catUnknown);
  Watched = nullptr;
  ASSERT_THAT(doubled->Expression(), HasSubstr(TUID::BrokenReference().ToString()));
  ASSERT_EQ(Orders->MultiDataSet->GetAttributeByUIDNoCreate(TUID::BrokenReference()), nullptr);
  TakeCollectedLogMessages();
  ISerializableToFrom<TTableItem> definition(doubled);
  Render->ComputeDiff(Orders, false, &definition);
  EXPECT_THAT(TakeCollectedLogMessages(), testing::Not(testing::Contains(HasSubstr("dependency not found"))));
  EXPECT_TRUE(Render->UsedAttributes.contains(TUID::BrokenReference()));
}

}  // namespace

namespace {

// A renderer whose tree is given: its root is a node of a records level.
class TTreeRender : public TProbeRender {
 public:
  using TProbeRender::TProbeRender;
  TTreeMapNodeConst RootNode() const override { return {Index, Level.get()}; }
  std::unique_ptr<TTreeLevel> Level;
  int32_t Index = 0;
};

TEST_F(RenderDashboardItemTest, ATreeShowsTheRecordsBelowItsRoot) {
  TTreeRender render(TDashboardItemRef{{First->UID(), ""}}, First->GetSettings(), &App);
  render.Level = RecordLevel(Orders);
  render.Index = 2;
  TRecordSelection records(Orders);
  records.ResetToTable();
  render.AddShownRecords(records);
  render.AddShownRecords(records);
  EXPECT_EQ(records.SelectedCount(), 1);
  EXPECT_TRUE(records.IsSelected(2));
}

}  // namespace

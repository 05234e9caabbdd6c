// The merge fixture's own rules: the base variants with their joins and unions made through the
// table-map dialog, the cached items, the conflict multiset and its message, and resolving in an undo
// block.
#include "TesterTesting.h"
#include "application/document/UApplication.h"
#include "application/requests/UEditTableMapping.h"
#include "core/UCore.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "merge/UMergeConflict.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "test/UTestMergeApplicationBase.h"
#include "views/UView.h"

#include <gmock/gmock.h>

#include <typeindex>

namespace {

using namespace DudizezAzevoz;

class MergeFixture : public lu_test::TesterTest<MergeTester> {
 protected:
  void SetUp() override {
    lu_test::TesterTest<MergeTester>::SetUp();
    // Undoing translates; this installation root has no translation process.
    T->FCore->SetTranslatorFactory(nullptr);
  }
  // A pending merge conflict of the kinds, in that order, on a fresh merged application.
  void PendingConflicts(const std::vector<std::unique_ptr<TMergeConflict>(*)()>& kinds) {
    T->PMerged = std::make_unique<TApplication>(T->FCore.get());
    T->PMerged->MergeConflict = std::make_unique<TApplicationMergeConflict>();
    for (const auto& make : kinds) T->PMerged->MergeConflict->AddChildConflict(make());
  }
  static std::unique_ptr<TMergeConflict> Basic() { return std::make_unique<TBasicXMLMergeConflict>(); }
  static std::unique_ptr<TMergeConflict> Warning() { return std::make_unique<TMergeWarning>(); }
  // A group that counts only through its leaves.
  static std::unique_ptr<TMergeConflict> GroupOfBasicAndWarning() {
    auto group = std::make_unique<TMergeConflict>();
    group->AddChildConflict(Basic());
    group->AddChildConflict(Warning());
    return group;
  }
};

TEST_F(MergeFixture, ConflictsCompareAsMultisetsOfLeafKinds) {
  const std::type_index basic = typeid(TBasicXMLMergeConflict);
  const std::type_index warning = typeid(TMergeWarning);
  PendingConflicts({&Warning, &Basic});
  T->CheckConflicts(T->PMerged.get(), {basic, warning});
  EXPECT_EQ(FailureOf([&] { T->CheckConflicts(T->PMerged.get(), {basic}); }),
            "FAIL: T: Init: Expected conflicts:[TBasicXMLMergeConflict] != [TMergeWarning,TBasicXMLMergeConflict]");

  PendingConflicts({&Basic, &Basic, &Warning});
  EXPECT_EQ(FailureOf([&] { T->CheckConflicts(T->PMerged.get(), {basic, warning}); }),
            "FAIL: T: Init: Expected conflicts:[TBasicXMLMergeConflict,TMergeWarning] != "
            "[TBasicXMLMergeConflict,TBasicXMLMergeConflict,TMergeWarning]");
  T->CheckConflicts(T->PMerged.get(), {warning, basic, basic});

  PendingConflicts({&GroupOfBasicAndWarning});
  T->CheckConflicts(T->PMerged.get(), {warning, basic});

  // Without a root nothing counts: only the empty expectation passes.
  T->PMerged->MergeConflict.reset();
  T->CheckConflicts(T->PMerged.get(), {});
  EXPECT_EQ(FailureOf([&] { T->CheckConflicts(T->PMerged.get(), {warning}); }),
            "FAIL: T: Init: Expected conflicts:[TMergeWarning] != []");
}

TEST_F(MergeFixture, SetupNeedsADashboard) {
  EXPECT_THAT(FailureOf([&] { T->SetupBaseMineTheirs({}, {}); }),
              testing::HasSubstr("An application always needs at least one dashboard."));
}

TEST_F(MergeFixture, OneEmptyDashboardNameKeepsTheNewApplicationsNavigation) {
  T->SetupBaseMineTheirs({"A1"}, {""});
  const TSetOfDashboards& dashboards = T->PBase->NavInfo().FDashboards;
  ASSERT_EQ(dashboards.size(), 1u);
  EXPECT_EQ(T->D1.Base, nullptr);
  T->RunWithApplication(T->PBase.get(), [this](TApplication*) {
    EXPECT_FALSE(T->NavInfoGroupReference("New menu").GetJSON() == "{}");
    EXPECT_EQ(T->NavInfoGroupReference("Menu1").GetJSON(), "{}");
  });
}

TEST_F(MergeFixture, TwoDashboardsGiveTheirViewItemsTheIDsV1AndV2) {
  T->SetupBaseMineTheirs({}, {"D1", "D2"});
  const TSetOfDashboards& dashboards = T->PMine->NavInfo().FDashboards;
  ASSERT_EQ(dashboards.size(), 2u);
  for (size_t k = 0; k < 2; ++k) {
    const std::vector<TDashboardItem*> items = dashboards[k]->GetDashboardItems();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->ID, "V" + std::to_string(k + 1));
    EXPECT_EQ(items[0]->Name, "view1");
  }
  EXPECT_EQ(T->D1.Mine, dashboards[0].get());
  ASSERT_NE(T->V1.Mine, nullptr);
  EXPECT_EQ(T->V1.Mine, dashboards[0]->GetViewItems().front());
  T->CheckLevelList(T->V1.Mine, {"root", "records"});
  // D2's item is "V2", so even a lookup by the standard ID finds no view there.
  EXPECT_EQ(MergeTester::FindView(dashboards[1].get()), nullptr);
  T->RunWithApplication(T->PMine.get(), [this](TApplication* mine) {
    // Each dashboard made without a parent gets a menu and a tab of its own; the first pair is renamed.
    T->CheckDashboardList(mine, {"+Menu1", "+Tab1", "D1", "-Tab1", "-Menu1", "+New menu", "+New tab", "D2",
                                 "-New tab", "-New menu"});
  });
}

// Every variant builds its tables through the table-map dialog, merges without conflicts after its
// standard edit, and merges the attribute lists as the variant says.
struct VariantCase {
  const char* Name;
  TTestTableStructure Variant;
};

class MergeVariants : public MergeFixture, public testing::WithParamInterface<VariantCase> {};

TEST_P(MergeVariants, BuildAndMergeWithoutConflicts) {
  // The later tests name the structure Mode.
  T->Mode = GetParam().Variant;
  T->SetupBaseMineTheirs({"A1", "A2", "B2"}, {"D1"});
  EXPECT_EQ(T->BaseVariant, GetParam().Variant);
  ASSERT_NE(T->A1.Mine, nullptr);
  ASSERT_NE(T->A2.Thrs, nullptr);
  T->Merge();
  T->CheckConflicts(T->PMerged.get(), {});
  T->CheckMergedAttributeLists({"A1", "A2", "B2"});
  EXPECT_TRUE(DudizezAzevoz::TakeCollectedLogMessages().empty());
}

INSTANTIATE_TEST_SUITE_P(Structures, MergeVariants,
                         testing::Values(VariantCase{"T1", ttT1}, VariantCase{"T1J1", ttT1J1},
                                         VariantCase{"T1J1J2", ttT1J1J2}, VariantCase{"T1U1", ttT1U1},
                                         VariantCase{"T1T2U1", ttT1T2U1}, VariantCase{"T1J1Edit", ttT1J1Edit},
                                         VariantCase{"T1J1EditT2", ttT1J1EditT2}),
                         [](const testing::TestParamInfo<VariantCase>& row) { return row.param.Name; });

TEST_F(MergeFixture, ResolvingInAnUndoBlockLeavesTheMergeAsItWas) {
  T->SetupBaseMineTheirs({}, {"D1"});
  T->D1.Mine->VisibilityExpression.SetText("false");
  T->D1.Thrs->VisibilityExpression.SetText("true");
  T->Merge();
  std::string seen;
  T->CheckResolveAll(1, [&] { seen = T->D1.Merged->VisibilityExpression.Text(); });
  EXPECT_EQ(seen, "true");
  EXPECT_EQ(T->D1.Merged->VisibilityExpression.Text(), "false");
  ASSERT_TRUE(T->PMerged->hasConflicts());
  const std::vector<TMergeConflict*> leaves = MergeTester::LeafConflictsOf(T->PMerged.get());
  ASSERT_EQ(leaves.size(), 1u);
  T->CheckResolve(leaves[0], mroBase, [&] { seen = T->D1.Merged->VisibilityExpression.Text(); });
  EXPECT_EQ(seen, "");
  // The undo block restored the merge with conflicts of its own: the old pointers are gone.
  T->CheckResolve(MergeTester::LeafConflictsOf(T->PMerged.get()).at(0), 0,
                  [&] { seen = T->D1.Merged->VisibilityExpression.Text(); });
  EXPECT_EQ(seen, "false");
  EXPECT_THAT(FailureOf([&] { T->CheckResolveAll(2, [] {}); }), testing::HasSubstr("Resolution 0 (mine) or 1 (theirs)"));
}

TEST_F(MergeFixture, AJoinEditWithoutQuestionsAppliesAtTheEndOfItsState) {
  T->NewApplication();
  T->CreateEditTable("T1", {"A1"});
  T->CreateJoinTable("J1");
  {
    TJoinState state = T->EditJoin("J1", "T1 where true");
    EXPECT_FALSE(state.Handle().MappingOpen);
    EXPECT_EQ(T->FApplication->MultiDataSet().GetTableByName("J1")->AttributeCount(), 0);
  }
  T->CheckAttributeList(T->FApplication->MultiDataSet().GetTableByName("J1"), {"A1"});
  EXPECT_EQ(FailureOf([&] { T->EditJoin("T1", "T1 where true"); }), "Cast failed");
  EXPECT_THAT(FailureOf([&] { T->EditJoin("J1", "T1 where ("); }),
              testing::StartsWith("FAIL: T: Init: PARSE: Invalid join expression: "));
}

TEST_F(MergeFixture, ASecondExchangeNeedsEdit) {
  T->NewApplication();
  T->CreateEditTable("T1", {"A1"});
  T->CreateJoinTable("J1");
  TTableItem* a1 = T->FindAttr("T1:A1");
  EXPECT_EQ(FailureOf([&] {
              TJoinState state = T->EditJoin("J1", "T1 where true");
              state.MapAttr(a1, "?Skip");
            }),
            "FAIL: T: Init: mapping already finished, use .Edit() of you to do more edits.");
  // The failed check left the edit unapplied.
  EXPECT_EQ(T->FApplication->MultiDataSet().GetTableByName("J1")->AttributeCount(), 0);
}

// A union edit whose proposal needs no input; the step sets the second source branch's leaf T2 to no
// target (-1) as given, without a lookup of the target.
TEST_F(MergeFixture, MapAliasStoresANegativeTargetAsItIs) {
  T->NewApplication();
  T->CreateEditTable("T1", {"A1"});
  T->CreateEditTable("T2", {"A1"});
  T->CreateJoinTable("U1");
  T->EditJoin("U1", "T1 union T2");
  TJoinState state = T->EditJoin("U1", "T2 union T1");
  ASSERT_FALSE(state.Handle().MappingOpen);
  ASSERT_EQ(T->SourceBranchPaths.size(), 2u);
  const int32_t second = T->SourceBranchPaths[1];
  const std::string key = std::to_string(second) + ":T2.";
  ASSERT_EQ(T->SourcePathIds.count(key), 1u);
  const std::string leaf = T->SourcePathIds[key].ToString();
  state.Edit().MapAlias(1, "T2.", "-1");
  EXPECT_THAT(state.Handle().MappingText, testing::HasSubstr("\"" + leaf + "\":{\"PathIdx\":\"-1\""));
  EXPECT_EQ(FailureOf([&] { state.Edit(); }), "");
  EXPECT_THAT(FailureOf([&] { state.Edit(); }), testing::StartsWith("FAIL: T: Init"));
}

TEST(TableMapErrorText, AnEmptyTextNamesTheException) {
  EXPECT_EQ(TableMapErrorText(TableMapException("")), "TableMapException");
  EXPECT_EQ(TableMapErrorText(TableMapException("Unfinished mapping: x")), "Unfinished mapping: x");
}

}  // namespace

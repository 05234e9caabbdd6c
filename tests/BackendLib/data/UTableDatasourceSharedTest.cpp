/*
 * Checks a data-source table that takes its rows from a shared data root, where an organisation
 * has its own part below the share id. The fixture opens an application on a core in an
 * environment and puts one table into it; the tests set the share id or the union expression,
 * write parts and load them merged. The application owns the table and points to the core, so it
 * is dropped before the core is replaced, and the table pointer is fetched anew on reopening.
 */
#include "SysUtils.h"
#include "application/document/UApplication.h"
#include "data/UOrganizationUnion.h"
#include "data/UTableDatasource.h"
#include "fixtures/core/ConfigRootTesting.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/database/SchedulerTesting.h"
#include "tables/UMultiDataSet.h"
#include "tables/UVisualizationDataSet.h"
#include "uid/UUID.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;

// A data-source table "T" of an opened application of organisation A in the environment "env",
// with the shared data root of the share id "S" in the scheduler folder's root.
class SharedDataTable : public lu_test::SchedulerFolderTest {
 protected:
  void SetUp() override {
    SchedulerFolderTest::SetUp();
    Core = MakeCore("install", R"("Environments": ["env"])");
    Core->SetEnvironment("env", "tag");
    Open();
  }
  // The application with the table on Core, in organisation A.
  void Open() {
    // The parts and the scheduler entries written by the tests carry this same run id.
    Core->RunId = "20260101-g0";
    Core->UserSession.OrganizationCode = "A";
    App = std::make_unique<TApplication>(Core.get());
    App->Opened = true;
    App->ApplicationCode = "app";
    auto table = std::make_unique<TTableDatasourceGeneric>();
    table->FName = "T";
    table->FUID = TUID::CreateUnique();
    // The application takes ownership; the pointer kept here is valid until App is reset.
    Table = static_cast<TTableDatasourceGeneric*>(App->MultiDataSet().AddTableWithoutNode(std::move(table), true));
  }
  // The same table (ShareId S) on a core of the same installation that opened a workspace.
  void ReopenInWorkspace() {
    // The application was given a plain pointer to the core, so it must be gone before the
    // assignment below destroys that core.
    App.reset();
    Core = MakeCore("install", R"("Environments": ["env"])");
    lu_test::SelectWorkspace(*Core, "alice/ws");
    Open();
    Table->ShareId = "S";
  }
  void TearDown() override {
    App.reset();
    SchedulerFolderTest::TearDown();
  }
  // Replaces the text of the expression and keeps its settings.
  void SetUnion(const std::string& text) {
    Table->OrganizationUnionExpr = TExpressionString(Table->OrganizationUnionExpr.Settings(), text);
  }
  // Writes a part of one row whose cell is the organisation's code, so the rows of a merged load
  // show which parts came in and in what order. A failed assertion leaves this helper, not the
  // calling test.
  void WritePart(const std::string& org, double stopTime) {
    ASSERT_TRUE(ForceDirectories(At("shared/S/" + org)));
    const std::string folder = At("shared/") + Table->SharedDataPath(org);
    ASSERT_TRUE(ForceDirectories(folder));
    TVisualizationDataSet part;
    part.FRecordCount = 1;
    part.AddColumn("Org")->Values.SetValues({org});
    part.FRunInformation.DataRunId = "20260101-g0";
    part.FRunInformation.OrganizationCode = org;
    part.FRunInformation.QueryStopTime = TDateTime(stopTime);
    part.SaveNativeFile(folder + "T.lun");
  }
  // Joins the codes of the rows with commas. Without the column a row gives "?", so the comparison
  // fails with a readable text instead of a null access.
  static std::string Orgs(const TVisualizationDataSet& data) {
    const TDataSetColumn* column = data.FindAttributeValues("Org");
    std::string text;
    for (int32_t r = 0; r < data.FRecordCount; ++r) {
      text += (r == 0 ? "" : ",") + std::string(column ? column->Values.ValueString(r) : "?");
    }
    return text;
  }

  std::unique_ptr<TCore> Core;
  std::unique_ptr<TApplication> App;
  TTableDatasourceGeneric* Table = nullptr;
};

TEST_F(SharedDataTable, OrganizationUnionCodesFromTheExpression) {
  struct Case {
    const char* Name;
    std::string Text;
    std::vector<std::string> Codes;
    std::string Message;
  };
  // One bad element fails the whole list: for ["A", ""] no list with just "A" comes back. A code
  // becomes a folder name in the shared path, which is why a slash or "../x" is refused.
  const std::vector<Case> cases = {
      {"no expression", "", {}, ""},
      {"two codes in order", "[\"B\", \"A\"]", {"B", "A"}, ""},
      {"empty list", "[]", {}, ""},
      {"one text", "\"A\"", {}, "OrganizationUnion expression resulted in scalar while a list was expected."},
      {"empty code", "[\"A\", \"\"]", {}, "Empto code from OrganizationUnion for: T"},
      {"null code", "[\"A\", null]", {}, "Empto code from OrganizationUnion for: T"},
      {"error element", "[\"A\", text(integer(\"x\"))]", {}, "Error evaluating OrganizationUnion for: T"},
      {"code leaving the folder", "[\"A\", \"../x\"]", {}, "Invalid organization code from OrganizationUnion for: T: ../x"},
      {"code with a slash", "[\"A/B\"]", {}, "Invalid organization code from OrganizationUnion for: T: A/B"},
      {"no expression at all", "[\"A\"", {}, "Error parsing OrganizationUnion for: T"},
  };
  for (const Case& c : cases) {
    SetUnion(c.Text);
    // An empty message marks a case that returns codes; in the other cases the Codes of the row
    // are not compared.
    if (c.Message.empty()) {
      EXPECT_EQ(Table->OrganizationUnionCodes(), c.Codes) << c.Name;
    } else {
      EXPECT_EQ(lu_test::ErrorText([&] { Table->OrganizationUnionCodes(); }), c.Message) << c.Name;
    }
  }
}

TEST_F(SharedDataTable, UsesSharedDataOnlyForSharedTablesOfAnEnvironment) {
  EXPECT_FALSE(Table->UsesSharedData());
  Table->ShareId = "S";
  EXPECT_TRUE(Table->UsesSharedData());
  // Live data wins over a share id.
  Table->FLiveData = true;
  EXPECT_FALSE(Table->UsesSharedData());
  Table->FLiveData = false;
  Core->DataPathMode = dpmLoadAndMergeDataAndCreateCache;
  EXPECT_FALSE(Table->UsesSharedData());
  Core->DataPathMode = dpmLegacy;
  Table->ShareId.clear();
  // The union expression alone, without a share id, is enough.
  SetUnion("[\"A\"]");
  EXPECT_TRUE(Table->UsesSharedData());
  // This table has a share id but belongs to no application.
  TTableDatasourceGeneric alone;
  alone.ShareId = "S";
  EXPECT_FALSE(alone.UsesSharedData());
  // The share id is set again by the reopening, so the refusal comes from the workspace.
  ReopenInWorkspace();
  EXPECT_FALSE(Table->UsesSharedData());
}

TEST_F(SharedDataTable, SharedDataPathChecksShareIdAndMode) {
  ASSERT_TRUE(ForceDirectories(At("shared/S/A")));
  Table->ShareId = "S";
  EXPECT_EQ(Table->SharedDataPath("A"), "S/A/env/LUNCache/");
  // This id leads back to the existing folder S, so the refusal is about the form of the id and
  // not about a missing folder.
  Table->ShareId = "S/../S";
  EXPECT_EQ(lu_test::ErrorText([&] { Table->SharedDataPath("A"); }), "Invalid ShareId");
  ReopenInWorkspace();
  EXPECT_NE(lu_test::AssertionReport([&] { Table->SharedDataPath("A"); })
                .find("Core()->ConfigurationMode() == cmEnvironment"),
            std::string::npos);
}

TEST_F(SharedDataTable, MergedLoadReadsThePartsAsFound) {
  Table->ShareId = "S";
  Table->AddOrganizationCodeAttr = true;
  WritePart("A", 46001);
  WritePart("B", 46002);
  // The order is the reverse of the writing order above, so "B,A" proves that the expression
  // decides it.
  SetUnion("[\"B\", \"A\"]");
  ASSERT_TRUE(Table->LoadDataFromSharedDataRootMerged());
  ASSERT_TRUE(Table->FData);
  EXPECT_EQ(Orgs(*Table->FData), "B,A");
  // The parts hold the column Org alone; the load adds this one because of
  // AddOrganizationCodeAttr.
  EXPECT_TRUE(Table->FData->HasColumn("OrganizationCode"));
}

TEST_F(SharedDataTable, ScheduledLoadInstallsTheUnionAndItsTime) {
  Table->ShareId = "S";
  WritePart("A", 46001);
  WritePart("B", 46002);
  // The scheduler entries below name the process that holds this lock.
  const std::string procId = Core->AcquireRunningLock();
  UpdateSchedulerDatabase(*Core, [&](SchedulerDatabaseEntries* db) {
    // A's entry names no table, while B's names the table as share id and table name, "S/T"; the
    // load accepts both parts.
    db->Entries.push_back({"20260101-g0", procId, "A", Core->InstallId(), "orgloop", "", false});
    db->Entries.push_back({"20260101-g0", procId, "B", Core->InstallId(), "orguniontable", "S/T", false});
  });
  // The code "_none" has no part and adds no row.
  Table->LoadDataFromSharedDataRootMergedScheduled({"A", "_none", "B"});
  ASSERT_TRUE(Table->FData);
  EXPECT_EQ(Orgs(*Table->FData), "A,B");
  // Of the stop times 46001 and 46002 the union carries the later one.
  EXPECT_EQ(Table->FDataTimestamp.Val(), 46002.0);
  ReopenInWorkspace();
  EXPECT_NE(lu_test::AssertionReport([&] { Table->LoadDataFromSharedDataRootMergedScheduled({"A"}); })
                .find("Core()->ConfigurationMode() == cmEnvironment"),
            std::string::npos);
}

}  // namespace

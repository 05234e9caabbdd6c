/*
 * Exports the tables of a small application into a temporary folder and compares the written text
 * with what is expected, down to tabs and line ends. The export tests add tables through the
 * shared table fixture, call WriteDependencyFiles and read the files back from the same folder.
 * The reply test stands apart: it needs no application and compares a JSON string.
 */
#include "checks/UDependencyExport.h"

#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemProcessGraph.h"
#include "dashboards/UNavInfo.h"
#include "fixtures/common/FileText.h"
#include "fixtures/tables/TableTesting.h"

#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace {

using namespace DudizezAzevoz;
using lu_test::uids::T1;
using lu_test::uids::T2;

class DependencyExport : public lu_test::TableSetFixture {
 protected:
  QTemporaryDir Folder;
  // Built from Folder, so it has to be declared after it. The slash is needed because file names
  // are appended directly.
  std::string Directory = Folder.path().toStdString() + "/";
};

TEST_F(DependencyExport, TheFilesHoldTheirHeaderAndOneRowPerTable) {
  TTable* cases = AddTestTable("Cases", T1, 3);
  // The viewer attribute is what makes HasUserAttributes True in this row.
  AddTestTable("Shipments", T2, 0)->FViewerAttributesList = {{TUID(1, 1), "A"}};
  TDashboard* board = App.NavInfo().AddDashboard("Board", "", TUID::TreeRootId(), TUID());
  // The graph refers to Cases by its UID, hence UsedInDashboardItem is True there and False for
  // Shipments.
  board->AddDashboardItem(std::make_unique<TDashboardItemProcessGraph>(board, "Flow", dtCenterPane, cases->UID()),
                          TUID::TreeRootId());

  WriteDependencyFiles(App, "Sales", Directory);
  const std::string tables = lu_test::ReadText(Directory + "Tables.txt");
  // The empty last field stands for the loop column.
  EXPECT_EQ(tables,
            "Name\tUID\tRecordCount\tUsedInDashboardItem\tHasUserAttributes\tInLoop\n"
            "Cases\t" + T1.ToString() + "\t3\tTrue\tFalse\t\n"
            "Shipments\t" + T2.ToString() + "\t0\tFalse\tTrue\t\n");
  EXPECT_EQ(lu_test::ReadText(Directory + "Dependencies.txt"),
            "Item1ID\tItem1Name\tItem2ID\tItem2Name\tItem1Type\tItem2Type\tHasLink\n");
  const std::string generic = lu_test::ReadText(Directory + "Generic.txt");
  EXPECT_THAT(generic, testing::StartsWith("ApplicationName\tDateTime\nSales\t"));
  // Two line feeds mean a header and one closed row; the time varies, so it is not compared.
  EXPECT_EQ(std::count(generic.begin(), generic.end(), '\n'), 2);
  for (const std::string& text : {tables, generic}) {
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_FALSE(text.starts_with("\xEF\xBB\xBF"));
  }
}

TEST_F(DependencyExport, ASecondExportReplacesTheFiles) {
  AddTestTable("First", T1, 1);
  WriteDependencyFiles(App, "Sales", Directory);
  AddTestTable("Second", T2, 2);
  WriteDependencyFiles(App, "Other", Directory);
  EXPECT_EQ(lu_test::ReadText(Directory + "Tables.txt"),
            "Name\tUID\tRecordCount\tUsedInDashboardItem\tHasUserAttributes\tInLoop\n"
            "First\t" + T1.ToString() + "\t1\tFalse\tFalse\t\n"
            "Second\t" + T2.ToString() + "\t2\tFalse\tFalse\t\n");
  EXPECT_THAT(lu_test::ReadText(Directory + "Generic.txt"), testing::HasSubstr("\nOther\t"));
}

TEST(DependencyExportReply, NamesTheWorkspaceAndTheUserInHexadecimal) {
  // The last folder of the path becomes the workspace. The user is written byte by byte, so a, l
  // and 0xE9 give 61, 6C and E9, and the reply stays ASCII even for a name that is not valid
  // UTF-8.
  EXPECT_EQ(DependencyExportReply("/root/workspaces/alice/ExportDependencies/", "al\xE9"),
            R"({"workspace":"ExportDependencies","user":"616CE9"})");
}

}  // namespace

// The developer's dependency export through the program's pipe: the reply, the four files in the
// workspace "ExportDependencies", a second export over them, and a workspace the rules refuse.

#include "UFileStreams.h"
#include "application/document/UApplication.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UNavInfo.h"
#include "fixtures/program/PipeClient.h"
#include "fixtures/program/WebLiveStdioFixture.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

#include <QProcess>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace lu_test;
using testing::HasSubstr;
using testing::StartsWith;

class WebLiveStdioDependencyData : public WebLiveStdioDesigner {
 protected:
  // The superadmin's name "Root" in hexadecimal names the user folder.
  fs::path Workspace() const { return Root / "workspaces" / "526F6F74" / "ExportDependencies"; }
  std::string Read(const std::string& name) const {
    std::ifstream in(Workspace() / name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The number of fields of each row as python's csv reader with a tab delimiter sees them.
  std::string PythonFieldCounts(const std::string& name) const {
    QProcess python;
    python.start("/usr/bin/python3",
                 {"-c",
                  "import csv, sys\n"
                  "with open(sys.argv[1], newline='') as f:\n"
                  "  print(' '.join(str(len(r)) for r in csv.reader(f, delimiter='\\t')))",
                  QString::fromStdString((Workspace() / name).string())});
    python.waitForFinished(30000);
    return python.readAllStandardOutput().trimmed().toStdString();
  }
};

TEST_F(WebLiveStdioDependencyData, TheExportWritesTheViewerAndTheThreeFilesIntoItsWorkspace) {
  auto client = StartDesignerSession();
  const TExchange exportStep{"the export", "&type=DependencyData&",
                             R"({"data":{"workspace":"ExportDependencies","user":"526F6F74"}})", ""};
  Exchange(*client, exportStep);

  const std::string tables = Read("Tables.txt");
  ASSERT_THAT(tables, StartsWith("Name\tUID\tRecordCount\tUsedInDashboardItem\tHasUserAttributes\tInLoop\n"));
  EXPECT_THAT(tables, HasSubstr("\nData\t" + DataTable.ToString() + "\t4\t"));
  const size_t rows = static_cast<size_t>(std::count(tables.begin(), tables.end(), '\n'));
  EXPECT_EQ(PythonFieldCounts("Tables.txt"), [&] {
    std::string counts = "6";
    for (size_t r = 1; r < rows; ++r) counts += " 6";
    return counts;
  }());
  EXPECT_THAT(Read("Generic.txt"), StartsWith("ApplicationName\tDateTime\nPeople\t"));
  EXPECT_THAT(Read("Dependencies.txt"),
              StartsWith("Item1ID\tItem1Name\tItem2ID\tItem2Name\tItem1Type\tItem2Type\tHasLink\n"));
  for (const char* name : {"Tables.txt", "Generic.txt", "Dependencies.txt"}) {
    const std::string text = Read(name);
    EXPECT_EQ(text.find('\r'), std::string::npos) << name;
    EXPECT_FALSE(text.starts_with("\xEF\xBB\xBF")) << name;
    EXPECT_TRUE(text.ends_with("\n")) << name;
  }

  // The viewer: one table per text file, read from the workspace, and a dashboard listing them.
  {
    using namespace DudizezAzevoz;
    const std::string lup = Read("Application.lup");
    ASSERT_THAT(lup, StartsWith("BXML"));
    TApplication viewer(nullptr);
    TFileStream file((Workspace() / "Application.lup").string(), fmOpenRead);
    viewer.ReadFromStream(file);
    std::vector<std::string> names;
    for (TTable* table : viewer.MultiDataSet().GetTables())
      if (!table->IsGlobal()) names.push_back(table->Name());
    EXPECT_THAT(names, testing::ElementsAre("Generic", "Tables", "Dependencies"));
    size_t listed = 0;
    for (const auto& dashboard : viewer.NavInfo().FDashboards)
      if (dashboard->DisplayName == "Dependencies") listed = dashboard->Dashels.size();
    EXPECT_EQ(listed, 3u);
  }

  // A second export replaces every file.
  std::ofstream(Workspace() / "Tables.txt", std::ios::trunc) << "stale";
  std::ofstream(Workspace() / "Application.lup", std::ios::trunc) << "stale";
  Exchange(*client, exportStep);
  EXPECT_EQ(Read("Tables.txt"), tables);
  EXPECT_THAT(Read("Application.lup"), StartsWith("BXML"));
  EndSession(*client);
}

TEST_F(WebLiveStdioDependencyData, AWorkspaceTheRulesRefuseFailsAndWritesNothing) {
  auto client = StartDesignerSession();
  // A recovery index left by a failed operation refuses the workspace for writing.
  fs::create_directories(Workspace() / ".git" / "lu");
  std::ofstream(Workspace() / ".git" / "lu" / "index-recovery") << "";
  const ReplyFrame reply = client->Request("&type=DependencyData&");
  CheckFrame(reply, "the refused export", "application/json", "");
  EXPECT_THAT(reply.body, HasSubstr("Workspace has a recovery index due to an earlier failed operation."));
  for (const char* name : {"Application.lup", "Generic.txt", "Tables.txt", "Dependencies.txt"})
    EXPECT_FALSE(fs::exists(Workspace() / name)) << name;
  EndSession(*client);
}

}  // namespace

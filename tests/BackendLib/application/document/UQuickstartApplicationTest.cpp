#include "application/document/UQuickstartApplication.h"

#include "UFileStreams.h"
#include "application/document/UApplication.h"
#include "application/document/UColorManager.h"
#include "core/UCore.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UNavInfo.h"
#include "fixtures/common/CapturedStderr.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/common/SeededUIDs.h"
#include "fixtures/common/TempFolder.h"
#include "fixtures/core/ConfigRootTesting.h"
#include "fixtures/storage/ApplicationDocumentTesting.h"
#include "log/ULogging.h"
#include "tables/UMultiDataSet.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using testing::Contains;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

std::vector<std::string> ColourNames(TApplication& application) {
  std::vector<std::string> names;
  for (const auto& [uid, colour] : application.ColorManager().Colors) names.push_back(colour.Name);
  std::sort(names.begin(), names.end());
  return names;
}

const TUID WorkspaceColour(0x0C, 1);

class QuickstartApplication : public lu_test::SeededUIDs, public lu_test::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    TakeCollectedLogMessages();
  }
  void TearDown() override { TakeCollectedLogMessages(); }

  // A core of the configuration root in the mode; in the workspace mode the workspace "alice/ws1".
  std::unique_ptr<TCore> CoreIn(TConfigurationMode mode) const {
    if (mode == cmLegacy) return lu_test::MakeLegacyCoreAt(At("cfg/"), atWebLive);
    auto core = lu_test::MakeCoreAt(At("cfg/"), atWebLive, lu_test::SettingsWithEnvironments({"prod"}));
    if (mode == cmWorkspace) lu_test::SelectWorkspace(*core, "alice/ws1");
    if (mode == cmEnvironment) core->SetEnvironment("prod", "tag");
    EXPECT_EQ(core->ConfigurationMode(), mode);
    return core;
  }
  // Writes the resources' "Quickstart.lup" of the core: an application with a table and one colour.
  static void WriteWorkspaceFile(TCore& core) {
    TApplication source(nullptr);
    lu_test::NewSalesApplication(source, TUID(0x0D, 1));
    TakeCollectedLogMessages();
    source.ColorManager().SetColor(TUIDColor("Workspace teal", 0xFF008080u, WorkspaceColour), TUID::TreeRootId(), 0);
    std::filesystem::create_directories(core.ResourcesPath());
    TFileStream file(IncludeTrailingPathDelimiter(core.ResourcesPath()) + "Quickstart.lup", fmCreate);
    source.WriteProjectDocument(file, "BXML", nullptr);
  }
};

TEST_F(QuickstartApplication, TheBuiltInDocumentHoldsNamedColoursAndOneDashboard) {
  const std::unique_ptr<TApplication> quickstart = CreateQuickstartApplication(nullptr);
  EXPECT_THAT(ColourNames(*quickstart), (std::vector<std::string>{"Brick red", "Leaf green", "Ocean blue", "Plum",
                                                                  "Slate grey", "Sunset orange"}));
  ASSERT_EQ(quickstart->NavInfo().FDashboards.size(), 1u);
  EXPECT_EQ(quickstart->NavInfo().FDashboards[0]->DisplayName, "Quick start");
  EXPECT_TRUE(quickstart->MultiDataSet().GetTables().empty());
  EXPECT_THAT(TakeCollectedLogMessages(), IsEmpty());
}

TEST_F(QuickstartApplication, AWorkspaceReadsItsOwnFileWithoutItsTables) {
  const std::unique_ptr<TCore> core = CoreIn(cmWorkspace);
  WriteWorkspaceFile(*core);
  std::unique_ptr<TApplication> quickstart;
  const std::string logged = lu_test::CapturedStderr([&] { quickstart = CreateQuickstartApplication(core.get()); });
  EXPECT_THAT(logged, HasSubstr("Log: Opened Quickstart application from workspace."));
  EXPECT_NE(quickstart->ColorManager().FindColor(WorkspaceColour), nullptr);
  EXPECT_TRUE(quickstart->MultiDataSet().GetTables().empty()) << "the document's table is cleared";

  // The open application keeps the one it made until it is cleared.
  TApplication application(core.get());
  TApplication* first = &application.QuickstartApplication();
  EXPECT_EQ(&application.QuickstartApplication(), first);
  EXPECT_NE(first->ColorManager().FindColor(WorkspaceColour), nullptr);
}

TEST_F(QuickstartApplication, OtherSourcesFallBackToTheBuiltInDocument) {
  const struct {
    const char* name;
    TConfigurationMode mode;
    bool emptyFile;
  } rows[] = {
      {"an empty workspace file", cmWorkspace, true},
      {"a legacy configuration", cmLegacy, false},
      {"an environment", cmEnvironment, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::unique_ptr<TCore> core = CoreIn(row.mode);
    // An environment's resources lie in its release, a legacy configuration may have none: the file
    // is written where there is a folder.
    if (row.mode != cmEnvironment && !core->ResourcesPath().empty()) {
      WriteWorkspaceFile(*core);
      if (row.emptyFile) WriteFile(IncludeTrailingPathDelimiter(core->ResourcesPath()) + "Quickstart.lup", "");
    }
    std::unique_ptr<TApplication> quickstart;
    const std::string logged = lu_test::CapturedStderr([&] { quickstart = CreateQuickstartApplication(core.get()); });
    EXPECT_EQ(quickstart->ColorManager().FindColor(WorkspaceColour), nullptr);
    EXPECT_THAT(ColourNames(*quickstart), Contains("Ocean blue"));
    EXPECT_THAT(logged, Not(HasSubstr("Opened Quickstart"))) << "no log for the built-in document";
  }
}

TEST_F(QuickstartApplication, ADamagedWorkspaceFileFails) {
  const std::unique_ptr<TCore> core = CoreIn(cmWorkspace);
  std::filesystem::create_directories(core->ResourcesPath());
  WriteFile(IncludeTrailingPathDelimiter(core->ResourcesPath()) + "Quickstart.lup", "BXMLnot a container");
  EXPECT_NE(lu_test::ErrorText<std::exception>([&] { CreateQuickstartApplication(core.get()); }), "(no exception)");
}

}  // namespace
}  // namespace DudizezAzevoz

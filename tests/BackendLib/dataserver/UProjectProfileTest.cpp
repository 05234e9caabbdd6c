// The project profile run refuses outside workspace mode before it writes anything.

#include "dataserver/UProjectProfile.h"

#include "application/UApplication.h"
#include "core/UCore.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/core/ConfigRootTesting.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

namespace fs = std::filesystem;

class ProjectProfileMode : public lu_test::ConfigRootTest {};

TEST_F(ProjectProfileMode, OutsideAWorkspaceTheRunWritesNothing) {
  const std::string tag = Release("prod", {{"resources/x.txt", "x"}});
  const struct {
    const char* name;
    std::string settings;
    std::function<void(TCore&)> select;
  } cases[] = {
      {"Legacy", R"({"DefaultEnvironment": "_legacy"})", [](TCore& core) { core.SetWorkspace("_none", "", ""); }},
      // Such an instance passes the data-set field and would fail only after every dashboard was rendered.
      {"InstanceFromADataset", lu_test::SettingsWithEnvironments({"prod"}),
       [&](TCore& core) {
         core.SetEnvironment("prod", tag);
         core.DataPathMode = dpmCreateInstanceFromDataset;
         core.SetDataset("ds1");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    lu_test::TCoreOnRoot core(Root(), atDataServer, c.settings);
    c.select(*core);
    TApplication application(core.get());
    TProjectProfileRun run;
    run.Folder = Root() + "profile/";
    run.RunId = "run";
    std::vector<std::string> lines;
    EXPECT_EQ(lu_test::ErrorText([&] { RunProjectProfile(application, run, lines); }),
              "Dataset only valid when using workspace.");
    EXPECT_FALSE(fs::exists(run.Folder));
    EXPECT_TRUE(lines.empty());
  }
}

}  // namespace
}  // namespace DudizezAzevoz

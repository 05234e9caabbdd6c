#include "superadmin/USuperAdmin.h"

#include "fixtures/common/ErrorText.h"
#include "fixtures/dataserver/InstalledBuildsTesting.h"
#include "log/ULogging.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::AssertionLine;
using lu_test::ErrorText;

class SuperAdminConsole : public lu_test::InstalledBuildsTest {
 protected:
  void SetUp() override {
    InstalledBuildsTest::SetUp();
    FCore = SuperAdminCore();
    TakeCollectedLogMessages();
  }
  std::string Query(const TStringMap& params) {
    TSuperAdmin console(FCore.get(), nullptr);
    return console.HandleQuery(params, &FUpdates).Text();
  }

  std::unique_ptr<TCore> FCore;
  TRequestUpdateSet FUpdates;
};

TEST_F(SuperAdminConsole, PagesAreChosenByTheirSubtype) {
  MakeBuild("b1", "lu~b1");
  EXPECT_EQ(Query({{"subtype", "builds"}, {"task", "getInfo"}, {"dataset", "ds1"}}),
            R"({"builds":[{"nodeid":"b1","name":"b1","date":"2024-05-06 07:08","active":""}]})");
  EXPECT_TRUE(FUpdates.Contains(ruLogMessages));
  const struct {
    const char* name;
    TStringMap params;
    std::string error;
  } cases[] = {
      {"OtherLetterCase", {{"subtype", "Builds"}, {"task", "getInfo"}}, "Unknown query subtype: Builds"},
      {"NoSubtype", {{"task", "getInfo"}}, "Unknown query subtype: "},
      {"DatasetWithAFolder", {{"subtype", "builds"}, {"task", "getInfo"}, {"dataset", "a/b"}},
       "Invalid dataset for handle query"},
      {"CacheFolderAsDataset", {{"subtype", "builds"}, {"task", "getInfo"}, {"dataset", "LUNCache"}},
       "Invalid dataset for handle query"},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorText([&] { Query(c.params); }), c.error) << c.name;
}

// The console shows a failed page's message with what the log collected meanwhile.
TEST_F(SuperAdminConsole, APagesFailureCarriesTheCollectedLog) {
  Log("Warning: first");
  Log("Error: second");
  EXPECT_EQ(ErrorText([&] { Query({{"subtype", "builds"}, {"task", "nothing"}}); }),
            "Unknown builds task: nothing\nWarning: first\nError: second");
  EXPECT_EQ(TakeCollectedLogMessages(), std::vector<std::string>{});
  EXPECT_EQ(ErrorText([&] { Query({{"subtype", "builds"}, {"task", "nothing"}}); }), "Unknown builds task: nothing\n");
}

TEST_F(SuperAdminConsole, OnlyASuperAdministratorMayAsk) {
  FCore->UserSession.SuperAdminUserName.clear();
  FCore->UserSession.UserId = "u1";
  EXPECT_THAT(AssertionLine([&] { Query({{"subtype", "builds"}, {"task", "getInfo"}}); }),
              testing::EndsWith(": Assertion failed: Core->UserIsSuperAdmin()."));
}

}  // namespace
}  // namespace DudizezAzevoz

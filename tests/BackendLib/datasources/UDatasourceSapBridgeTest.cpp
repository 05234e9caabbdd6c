// The SAP source over the real bridge library, installed in a test installation's "bin/" folder,
// against the local RFC gateway stand-in.

#include "datasources/UDatasourceSap.h"

#include "UInstallLayout.h"
#include "datasources/UDatasourceFactory.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/common/ProgramFolder.h"
#include "fixtures/common/TempFolder.h"
#include "fixtures/service/RfcGatewayStandIn.h"
#include "fixtures/tables/DataSetTesting.h"
#include "service/UCommandLineParams.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using namespace DudizezAzevoz;
using lu_test::ErrorText;
using lu_test::NamesOf;
using lu_test::RfcGatewayStandIn;
using lu_test::TextsOf;
using testing::ElementsAre;

class DatasourceSapBridge : public lu_test::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    std::filesystem::create_directories(At("bin"));
    std::filesystem::copy_file(lu_test::RunningProgramFolder() / "libOstrel.so", At("bin/libOstrel.so"));
    SetInstallLayout(std::make_unique<TInstallLayout>(At("bin/Lumora")));
  }
  void TearDown() override { SetInstallLayout(std::make_unique<TInstallLayout>(FOld)); }
  std::unique_ptr<TVisualizationDataSet> Load(const std::string& login, const std::string& query) const {
    lu::NamedCommandlineParams params = SplitConnectionString(
        "driver={SAP};host=" + FGateway.HostPort() + ";systemnumber=00;" + login + ";client=100;language=EN;query=" +
        query);
    const std::unique_ptr<TDatasource> source = CreateDatasource(params);
    auto ds = std::make_unique<TVisualizationDataSet>();
    dynamic_cast<const IDataRawLoader&>(*source).Open("", TRawDataLoader(ds.get()));
    return ds;
  }

  TInstallLayout FOld = GetInstallLayout();
  RfcGatewayStandIn FGateway{R"({"users": {"ALICE": "s3cret-Pa55"},
    "modules": ["Z_XTRACT_IS_TABLE", "RFC_READ_TABLE"],
    "tables": {"ROWS": {"fields": [{"name": "ID", "length": 10}, {"name": "TXT", "length": 600}], "generate": 100000}}})"};
};

TEST_F(DatasourceSapBridge, LoadsEveryRowInPackages) {
  const auto ds = Load("username=ALICE;pass=s3cret-Pa55;functionmodule=Z_XTRACT_IS_TABLE",
                       R"({"table":"ROWS","chunksize":"10000"})");
  ASSERT_EQ(ds->FRecordCount, 100000);
  EXPECT_THAT(NamesOf(*ds), ElementsAre("ID", "TXT"));
  const std::vector<std::string> ids = TextsOf(*ds, 0);
  const std::vector<std::string> texts = TextsOf(*ds, 1);
  ASSERT_EQ(ids.size(), 100000u);
  size_t wrong = 0;
  for (size_t r = 0; r < ids.size(); ++r) {
    if (ids[r] != "ID" + std::to_string(r) || texts[r] != "TXT" + std::to_string(r)) ++wrong;
  }
  EXPECT_EQ(wrong, 0u);
  const auto reads = FGateway.Calls("read");
  ASSERT_EQ(reads.size(), 2u);
  EXPECT_STREQ(reads[1]["function"].GetString(), "Z_XTRACT_IS_TABLE");
  EXPECT_EQ(reads[1]["packagesize"].GetInt(), 10000);
}

TEST_F(DatasourceSapBridge, BridgeFailuresReachTheDesigner) {
  EXPECT_EQ(ErrorText([&] { Load("username=ALICE;pass=s3cret-Pa55;functionmodule=Z_GONE", "table=ROWS"); }),
            "The function module Z_GONE is not correctly installed. Please follow our installation guide to install "
            "SAP function module.");
  EXPECT_EQ(ErrorText([&] { Load("username=ALICE;pass=wrong-s3cret", "table=ROWS"); }),
            "ERPException: Name or password is incorrect (repeat logon)");
}

}  // namespace

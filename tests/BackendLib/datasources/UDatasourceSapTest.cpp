#include "datasources/UDatasourceSap.h"

#include "UInstallLayout.h"
#include "core/UCoreRunContext.h"
#include "tables/UVisualizationDataSet.h"
#include "datasources/UDatasourceFactory.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/common/ProgramFolder.h"
#include "fixtures/core/ConfigRootTesting.h"
#include "fixtures/tables/DataSetTesting.h"
#include "lu/on_leave.h"
#include "service/UCommandLineParams.h"
#include "service/UProgressIndicator.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UStreamLoadSave.h"
#include "tables/UVisualizationDataSetHooks.h"

#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::ErrorText;
using lu_test::NamesOf;
using lu_test::TextsOf;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

// SAP sources over the fake bridge library, which answers by table name.
class DatasourceSap : public testing::Test {
 protected:
  void SetUp() override { UseBridge((lu_test::RunningProgramFolder() / "libfake_ostrel.so").string()); }
  void TearDown() override {
    SetInstallLayout(std::make_unique<TInstallLayout>(FOld));
    TProgressManager& manager = ProgressManager();
    const auto lock = manager.Lock();
    manager.CancelFlag = false;
  }
  void UseBridge(const std::string& path) {
    auto layout = std::make_unique<TInstallLayout>(TInstallLayout::Unpublished());
    layout->FSapBridgeLibrary = path;
    SetInstallLayout(std::move(layout));
  }
  static std::unique_ptr<TDatasource> Make(const std::string& connection) {
    lu::NamedCommandlineParams params = SplitConnectionString(connection);
    return CreateDatasource(params);
  }
  static std::unique_ptr<TVisualizationDataSet> Load(const TDatasource& source) {
    auto ds = std::make_unique<TVisualizationDataSet>();
    dynamic_cast<const IDataRawLoader&>(source).Open("", TRawDataLoader(ds.get()));
    return ds;
  }
  static std::string Sap(const std::string& query) {
    return "driver={SAP};host=h;systemnumber=00;username=u;pass=p;client=100;language=EN;functionmodule=F;query=" +
           query;
  }

  TInstallLayout FOld = GetInstallLayout();
};

TEST_F(DatasourceSap, RowsArriveWithTrimmedHeaderNames) {
  const auto source = Make(Sap(R"({"table":"T","fields":"[\"A\",\"B\"]","where":"X = 1","limit":"3","chunksize":"0"})"));
  const auto& sap = dynamic_cast<const TDatasourceSap&>(*source);
  EXPECT_EQ(sap.FConnection.SystemNumber, 0);
  const auto ds = Load(*source);
  EXPECT_THAT(NamesOf(*ds), ElementsAre("host", "fields", "where"));
  EXPECT_THAT(TextsOf(*ds, 0), ElementsAre("h/F", "h/F", "h/F"));
  EXPECT_THAT(TextsOf(*ds, 1), ElementsAre("A,B,", "A,B,", "A,B,"));
  EXPECT_THAT(TextsOf(*ds, 2), ElementsAre("X = 1#0/0", "X = 1#1/0", "X = 1#2/0"));
  const auto empty = Load(*Make(Sap("table=EMPTY")));
  EXPECT_EQ(empty->FRecordCount, 0);
  EXPECT_THAT(NamesOf(*empty), ElementsAre("host", "fields", "where"));
}

// The first SAP load of the process sends one usage event through the core's telemetry; the next
// loads send none.
TEST_F(DatasourceSap, TheFirstLoadOfTheProcessSendsOneUsageEvent) {
  QTemporaryDir root;
  lu_test::TCoreOnRoot core(root.path().toStdString() + "/", atWebLive);
  (*core).ServerSettings.TelemetryDestination = tdServer;
  // Filled by the sender thread, read after it is stopped.
  std::vector<std::string> sent;
  StartTelemetryThread([&sent](const std::vector<std::string>& batch) { sent.insert(sent.end(), batch.begin(), batch.end()); });
  const auto stop = lu::on_leave([] { StopTelemetryThread(); });
  SapUsageNotYetSent = true;  // as the process starts
  const auto source = Make(Sap("table=T"));
  const TCoreRunContext run(&*core);
  for (int load = 0; load < 2; ++load) {
    TVisualizationDataSet data;
    EXPECT_TRUE(data.LoadData(run, "", *source, "T")) << load;
  }
  StopTelemetryThread();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_THAT(sent[0], HasSubstr(R"("name":"Quarnet.Usage")"));
}

TEST_F(DatasourceSap, RefusedParameters) {
  struct Case {
    const char* name;
    std::string connection;
    const char* error;
  };
  const Case cases[] = {
      {"no system number", "driver={SAP};query=table=T", "Cannot convert '' to int32"},
      {"a system number too large", "driver={SAP};systemnumber=99999999999;query=table=T",
       "Cannot convert '99999999999' to int32 (overflow)"},
      {"no table", Sap("where=x"), "The parameter tablename is required for SAP tables."},
      {"a negative limit", Sap("table=T&limit=-1"), "The parameter limit should be a non-negative integer"},
      {"a text limit", Sap("table=T&limit=abc"), "The parameter limit should be a non-negative integer"},
      {"a limit too large", Sap("table=T&limit=3000000000"), "The parameter limit should be a non-negative integer"},
      {"a bad chunk size", Sap("table=T&chunksize=x"), "The parameter chunksize should be a non-negative integer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ErrorText([&] { Make(c.connection); }), c.error);
  }
  EXPECT_EQ(dynamic_cast<const TDatasourceSap&>(*Make(Sap("table="))).FTableName, "");
}

TEST_F(DatasourceSap, BridgeFailures) {
  EXPECT_EQ(ErrorText([&] { Load(*Make(Sap("table=FAIL"))); }), "bridge failed for h");
  EXPECT_EQ(ErrorText([&] { Load(*Make(Sap("table=LATEFAIL&limit=5"))); }), "connection lost");
  EXPECT_EQ(ErrorText([&] { Load(*Make(Sap("table=NONE"))); }), "no records/columns");
  UseBridge("/nonexistent/libOstrel.so");
  EXPECT_THAT(ErrorText([&] { Load(*Make(Sap("table=T"))); }),
              HasSubstr("Could not locate function 'executeQueryOnR3' in '/nonexistent/libOstrel.so"));
}

TEST_F(DatasourceSap, CancellingStopsTheBridge) {
  const auto source = Make(Sap("table=BIG"));
  {
    TProgressManager& manager = ProgressManager();
    const auto lock = manager.Lock();
    manager.CancelFlag = true;
  }
  TickCounter.fetch_add(1);
  EXPECT_EQ(ErrorText([&] { Load(*source); }), "Aborted.");
}

TEST_F(DatasourceSap, SettingsKeepThePasswordEnciphered) {
  TDatasourceSap saved;
  saved.FConnection = {"sap.local", 3, "user", "s3cret", "100", "EN", "F"};
  saved.FTableName = "MARA";
  saved.FFields = {"A", "B"};
  saved.FWhereClause = "A = 1";
  auto document = NewBXMLDocument();
  const TBXMLNodePtr node = document->DocumentElementByName("root")->GetOrAddChild("S");
  const TVersionSet major(300, {});
  const TVersionSet minor(300, {});
  saved.tofromXML(TLoadSave(lseSaveJson, major, minor), node);
  EXPECT_THAT(node->WriteJSONText(), Not(HasSubstr("s3cret")));
  TDatasourceSap loaded;
  loaded.FConnection.FunctionModule = "F";
  loaded.FRowLimit = 7;
  loaded.tofromXML(TLoadSave(lseLoadJson, major, minor), node);
  EXPECT_EQ(loaded.FConnection.Host, "sap.local");
  EXPECT_EQ(loaded.FConnection.SystemNumber, 3);
  EXPECT_EQ(loaded.FConnection.Password, "s3cret");
  EXPECT_EQ(loaded.FTableName, "MARA");
  EXPECT_THAT(loaded.FFields, ElementsAre("A", "B"));
  EXPECT_EQ(loaded.FWhereClause, "A = 1");
  // What is not stored stays as it was.
  EXPECT_EQ(loaded.FConnection.FunctionModule, "F");
  EXPECT_EQ(loaded.FRowLimit, 7);
}

}  // namespace

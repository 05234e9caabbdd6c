/*
 * Checks that reloading a table leaves a complete cache file on disk by the time the reload
 * returns. The fixture writes a small CSV source and hands out applications that share one core
 * and one data folder. One table is forced to reload and so writes the cache; a second
 * application's table of the same name then loads from that file, and the values and stored
 * fingerprints of both are compared.
 */
#include "SysUtils.h"
#include "application/document/UApplication.h"
#include "core/UCore.h"
#include "data/UTableDatasource.h"
#include "fixtures/common/CapturedStderr.h"
#include "fixtures/common/TempFolder.h"
#include "fixtures/core/ConfigRootTesting.h"
#include "log/ULogging.h"
#include "tables/UMultiDataSet.h"
#include "tables/UVisualizationDataSet.h"
#include "uid/UUID.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

std::vector<std::string> Texts(const TVisualizationDataSet& data, const std::string& column) {
  std::vector<std::string> texts;
  const TDataSetColumn* values = data.FindAttributeValues(column);
  // A missing column gives an empty list, so the matcher in the test fails with a readable
  // difference instead of a null dereference.
  if (!values) return texts;
  for (int32_t record = 0; record < data.FRecordCount; ++record) texts.emplace_back(values->Values.ValueString(record));
  return texts;
}

// Tables over app/orders.csv whose reloads write the cache file app/LUNCache/Orders.lun.
class TableCacheWrite : public lu_test::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    std::filesystem::create_directories(At("config"));
    std::filesystem::create_directories(At("app"));
    std::ofstream(At("app/orders.csv")) << "code;amount\nA;1\nB;2\nA;3\n";
    SetUUIDSeed(FixedUUIDSeed());
    // Messages collected before the test are taken and dropped here; TearDown does the same with
    // the test's own.
    TakeCollectedLogMessages();
  }
  void TearDown() override { TakeCollectedLogMessages(); }

  std::unique_ptr<TApplication> NewApplication() {
    auto application = std::make_unique<TApplication>(Core.get());
    application->DataDir = At("app/");
    return application;
  }
  static TTableDatasourceGeneric* AddTable(TApplication& application, int32_t number) {
    auto table = std::make_unique<TTableDatasourceGeneric>();
    table->FUID = TUID(0xCB, static_cast<uint32_t>(number));
    table->FName = "Orders";
    table->TableScope = dsNone;
    // The delimiter is given as a character code: 59 is the semicolon that separates the fields in
    // orders.csv.
    table->ConnectionString.SetText("'driver={lufile};filename=orders.csv;hasheader=True;delim=59;'");
    TTable* added = application.MultiDataSet().AddTableWithoutNode(std::move(table), false);
    return static_cast<TTableDatasourceGeneric*>(added);
  }
  // A reload of the table from its source, which writes its cache file.
  static bool Reload(TTableDatasourceGeneric& table) {
    table.FForceReload = true;
    bool loaded = false;
    const std::string log = lu_test::CapturedStderr([&] { loaded = table.LoadData(); });
    // ADD_FAILURE records the log without ending the test; the caller stops through ASSERT_TRUE on
    // the returned value.
    if (!loaded) ADD_FAILURE() << log;
    return loaded;
  }
  std::string CacheFile() const { return At("app/LUNCache/Orders.lun"); }

  // Core is declared before Application because the application is built on its raw pointer;
  // members are destroyed in reverse order, so the application goes first.
  std::unique_ptr<TCore> Core = lu_test::MakeLegacyCoreAt(At("config/"), atWebLive);
  std::unique_ptr<TApplication> Application = NewApplication();
};

// A reload writes its cache file before it returns: a reopen right after it reads the whole file, and
// the writer's data carry the written file's fingerprint, as the reader's do.
TEST_F(TableCacheWrite, AReopenRightAfterTheReloadReadsTheWholeCache) {
  TTableDatasourceGeneric* writer = AddTable(*Application, 1);
  ASSERT_TRUE(Reload(*writer));
  EXPECT_TRUE(FileExists(CacheFile()));
  EXPECT_THAT(writer->FData->FStoredText, HasSubstr("Orders.lun"));

  const std::unique_ptr<TApplication> other = NewApplication();
  // The UID differs from the writer's while the name is the same, so the file is found by table
  // name.
  TTableDatasourceGeneric* reader = AddTable(*other, 2);
  bool loaded = false;
  const std::string log = lu_test::CapturedStderr([&] { loaded = reader->LoadFromCache(); });
  ASSERT_TRUE(loaded) << log;
  EXPECT_THAT(Texts(*reader->FData, "code"), ElementsAre("A", "B", "A"));
  EXPECT_THAT(Texts(*reader->FData, "amount"), ElementsAre("1", "2", "3"));
  EXPECT_EQ(writer->FData->FStoredText, reader->FData->FStoredText);
}

}  // namespace
}  // namespace DudizezAzevoz

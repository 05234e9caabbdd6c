#include "SysUtils.h"
#include "UFileStreams.h"
#include "application/document/UApplication.h"
#include "core/UCore.h"
#include "data/UTableCacheWrite.h"
#include "data/UTableDatasource.h"
#include "fixtures/common/CapturedStderr.h"
#include "fixtures/common/TempFolder.h"
#include "fixtures/core/ConfigRootTesting.h"
#include "log/ULogging.h"
#include "storage/USaveCacheThread.h"
#include "storage/document/UStreamLoadSave.h"
#include "storage/streams/UEncryptedCompressedStream.h"
#include "tables/UMultiDataSet.h"
#include "tables/UVisualizationDataSet.h"
#include "uid/UUID.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace DudizezAzevoz {
namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

std::vector<std::string> Texts(const TVisualizationDataSet& data, const std::string& column) {
  std::vector<std::string> texts;
  const TDataSetColumn* values = data.FindAttributeValues(column);
  if (!values) return texts;
  for (int32_t record = 0; record < data.FRecordCount; ++record) texts.emplace_back(values->Values.ValueString(record));
  return texts;
}

std::vector<std::string> ColumnNames(const TVisualizationDataSet& data) {
  std::vector<std::string> names;
  for (const auto& column : data.FColumns) names.push_back(column->Name);
  return names;
}

// Tables over app/orders.csv whose cache writes go to a queue of the test's own, served by a
// thread of its own; a gate job at its head holds back the writes queued behind it until opened.
class CacheWriteBehind : public lu_test::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    std::filesystem::create_directories(At("config"));
    std::filesystem::create_directories(At("app"));
    std::ofstream(At("app/orders.csv")) << "code;amount\nA;1\nB;2\nA;3\n";
    SetUUIDSeed(FixedUUIDSeed());
    FPrevious = SetCacheWriteQueue(&FQueue);
    FWorker = std::thread([this] { TSaveCacheThread::Run(FQueue); });
    TakeCollectedLogMessages();
  }
  void TearDown() override {
    OpenGate();
    FQueue.Stop();
    FWorker.join();
    SetCacheWriteQueue(FPrevious);
    TakeCollectedLogMessages();
  }

  void CloseGate() {
    FGate = std::promise<void>();
    FQueue.EnqueueWork("gate", [opened = FGate.get_future().share()] { opened.wait(); });
    FGateOpen = false;
  }
  void OpenGate() {
    if (FGateOpen) return;
    FGateOpen = true;
    FGate.set_value();
  }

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
    table->ConnectionString.SetText("'driver={lufile};filename=orders.csv;hasheader=True;delim=59;'");
    TTable* added = application.MultiDataSet().AddTableWithoutNode(std::move(table), false);
    return static_cast<TTableDatasourceGeneric*>(added);
  }
  // A reload of the table from its source, which writes its cache file.
  static bool Reload(TTableDatasourceGeneric& table) {
    table.FForceReload = true;
    bool loaded = false;
    const std::string log = lu_test::CapturedStderr([&] { loaded = table.LoadData(); });
    if (!loaded) ADD_FAILURE() << log;
    return loaded;
  }
  std::string CacheFile() const { return At("app/LUNCache/Orders.lun"); }

  std::unique_ptr<TCore> Core = lu_test::MakeLegacyCoreAt(At("config/"), atWebLive);
  std::unique_ptr<TApplication> Application = NewApplication();

 private:
  TFileJobQueue FQueue;
  TFileJobQueue* FPrevious = nullptr;
  std::thread FWorker;
  std::promise<void> FGate;
  bool FGateOpen = true;
};

TEST_F(CacheWriteBehind, AReopenRightAfterTheOpenWaitsForTheWholeCache) {
  TTableDatasourceGeneric* writer = AddTable(*Application, 1);
  CloseGate();
  ASSERT_TRUE(Reload(*writer));
  // Usable at once; the file comes later.
  EXPECT_THAT(Texts(*writer->FData, "code"), ElementsAre("A", "B", "A"));
  EXPECT_FALSE(FileExists(CacheFile()));

  std::thread opener([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    OpenGate();
  });
  const std::unique_ptr<TApplication> other = NewApplication();
  TTableDatasourceGeneric* reader = AddTable(*other, 2);
  bool loaded = false;
  const std::string log = lu_test::CapturedStderr([&] { loaded = reader->LoadFromCache(); });
  opener.join();
  ASSERT_TRUE(loaded) << log;
  EXPECT_THAT(Texts(*reader->FData, "code"), ElementsAre("A", "B", "A"));
  EXPECT_THAT(Texts(*reader->FData, "amount"), ElementsAre("1", "2", "3"));

  // The writer's data then carry the written file's fingerprint, as the reader's do.
  EXPECT_EQ(writer->FinishCacheWrite(), "");
  EXPECT_THAT(writer->FData->FStoredText, HasSubstr("Orders.lun"));
  EXPECT_EQ(writer->FData->FStoredText, reader->FData->FStoredText);
  EXPECT_EQ(writer->FinishCacheWrite(), "");
}

TEST_F(CacheWriteBehind, AColumnOfOrganisationCodesAddedWhileTheWriteWaitsStaysOutOfTheFile) {
  TTableDatasourceGeneric* writer = AddTable(*Application, 1);
  CloseGate();
  ASSERT_TRUE(Reload(*writer));
  // As the reload adds it after handing off the write of data loaded without it.
  const std::string loadedCode = writer->FData->FRunInformation.OrganizationCode;
  writer->FData->FRunInformation.OrganizationCode = "org";
  writer->FData->AddOrganizationCodeColumn();
  EXPECT_THAT(ColumnNames(*writer->FData), ElementsAre("code", "amount", "OrganizationCode"));
  EXPECT_THAT(writer->FData->FStoredText, Not(HasSubstr("Orders.lun")));
  OpenGate();
  EXPECT_EQ(writer->FinishCacheWrite(), "");
  EXPECT_THAT(writer->FData->FStoredText, HasSubstr("Orders.lun"));
  EXPECT_THAT(Texts(*writer->FData, "OrganizationCode"), ElementsAre("org", "org", "org"));

  TVisualizationDataSet written;
  TEncryptedCompressedStreamReader file(std::make_unique<TFileStream>(CacheFile(), fmOpenRead), "");
  written.tofromNativeStream(TLoadSave(lseLoadBinary, TVersionSet(-1, {}), TVersionSet(-1, {})), file);
  EXPECT_THAT(ColumnNames(written), ElementsAre("code", "amount"));
  EXPECT_THAT(Texts(written, "amount"), ElementsAre("1", "2", "3"));
  EXPECT_EQ(written.FRunInformation.OrganizationCode, loadedCode);
}

TEST_F(CacheWriteBehind, AReloadWhileTheWriteWaitsComesAfterIt) {
  TTableDatasourceGeneric* writer = AddTable(*Application, 1);
  CloseGate();
  ASSERT_TRUE(Reload(*writer));
  std::thread opener([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    OpenGate();
  });
  // The second load finds the first write ended and its fingerprint given: the data are the same.
  bool loaded = false;
  SetAttrLogOption(true);
  const std::string log = lu_test::CapturedStderr([&] { loaded = writer->LoadFromCache(); });
  SetAttrLogOption(false);
  opener.join();
  EXPECT_TRUE(loaded);
  EXPECT_THAT(log, HasSubstr("Attr: MATCH timestamp info for Orders"));
}

TEST_F(CacheWriteBehind, ATableThatEndsWhileItsWriteWaitsLeavesAWholeFile) {
  TTableDatasourceGeneric* writer = AddTable(*Application, 1);
  CloseGate();
  ASSERT_TRUE(Reload(*writer));
  Application.reset();
  OpenGate();
  WaitForCacheWrites(CacheFile());

  const std::unique_ptr<TApplication> other = NewApplication();
  TTableDatasourceGeneric* reader = AddTable(*other, 2);
  bool loaded = false;
  lu_test::CapturedStderr([&] { loaded = reader->LoadFromCache(); });
  EXPECT_TRUE(loaded);
  EXPECT_THAT(Texts(*reader->FData, "code"), ElementsAre("A", "B", "A"));
  EXPECT_THAT(TakeCollectedLogMessages(), Not(Contains(HasSubstr("lun cache"))));
}

TEST_F(CacheWriteBehind, ANewerWriteOfTheFileTakesThePlaceOfOneNotYetBegun) {
  TTableDatasourceGeneric* older = AddTable(*Application, 1);
  CloseGate();
  ASSERT_TRUE(Reload(*older));
  std::ofstream(At("app/orders.csv")) << "code;amount\nC;4\n";
  const std::unique_ptr<TApplication> other = NewApplication();
  TTableDatasourceGeneric* newer = AddTable(*other, 2);
  ASSERT_TRUE(Reload(*newer));
  OpenGate();
  EXPECT_EQ(older->FinishCacheWrite(), "superseded");
  EXPECT_THAT(older->FData->FStoredText, Not(HasSubstr("Orders.lun")));
  EXPECT_EQ(newer->FinishCacheWrite(), "");

  const std::unique_ptr<TApplication> third = NewApplication();
  TTableDatasourceGeneric* reader = AddTable(*third, 3);
  bool loaded = false;
  lu_test::CapturedStderr([&] { loaded = reader->LoadFromCache(); });
  EXPECT_TRUE(loaded);
  EXPECT_THAT(Texts(*reader->FData, "code"), ElementsAre("C"));
}

struct TFailingWrite {
  const char* Name;
  // What stands in the way, made in the cache folder.
  const char* Blocker;
  const char* Status;
};

class CacheWriteFails : public CacheWriteBehind, public testing::WithParamInterface<TFailingWrite> {};

TEST_P(CacheWriteFails, TheTableStaysUsableAndTheFailureIsLoggedAndAnswered) {
  std::filesystem::create_directories(At("app/LUNCache/") + GetParam().Blocker + "/inside");
  TTableDatasourceGeneric* writer = AddTable(*Application, 1);
  ASSERT_TRUE(Reload(*writer));
  EXPECT_THAT(Texts(*writer->FData, "code"), ElementsAre("A", "B", "A"));
  const std::string status = writer->FinishCacheWrite();
  EXPECT_THAT(status, StartsWith(GetParam().Status));
  EXPECT_THAT(TakeCollectedLogMessages(), Contains("Error: Failed to update the lun cache (" + status + ")."));
  // Nothing claims the file: the data keep their sources' fingerprint.
  EXPECT_THAT(writer->FData->FStoredText, Not(HasSubstr("Orders.lun")));
  EXPECT_EQ(writer->FinishCacheWrite(), "");
}

INSTANTIATE_TEST_SUITE_P(, CacheWriteFails,
                         testing::Values(TFailingWrite{"RenameRefused", "Orders.lun", "rename"},
                                         TFailingWrite{"LockRefused", "Orders.lun.lock",
                                                       "Failed to lock the lun cache"}),
                         [](const auto& row) { return std::string(row.param.Name); });

}  // namespace
}  // namespace DudizezAzevoz

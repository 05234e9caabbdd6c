/*
 * Exercises the life of a table's cache file: where it lies, how it is written and matched by
 * fingerprint, which configurations may read or write it, and how it behaves while two processes
 * rewrite it. Tests fill a table with a small hand-made data set, save it with SaveLunCache and
 * read it back with LoadFromCache, often through a second table of the same name. The outcome is
 * judged by the returned status, the captured log and the files left in the folder. A test changes
 * configuration by building another core and passing it to Reopen, which also discards the
 * application and its tables.
 */
#include "SysUtils.h"
#include "application/document/UApplication.h"
#include "core/UCore.h"
#include "data/UTableDatasource.h"
#include "fixtures/core/ConfigRootTesting.h"
#include "fixtures/common/CapturedStderr.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/common/TempFolder.h"
#include "fixtures/common/TestPrograms.h"
#include "log/ULogging.h"
#include "osapi/OSApiProcess.h"
#include "tables/UMultiDataSet.h"
#include "tables/UVisualizationDataSet.h"
#include "uid/UUID.h"

#include <QDir>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::StartsWith;

// One column "Code" with the given texts.
std::unique_ptr<TVisualizationDataSet> CodesDataSet(const std::vector<std::string>& codes) {
  auto data = std::make_unique<TVisualizationDataSet>();
  data->AddColumn("Code")->Values.SetValues(codes);
  // The record count is set by hand next to the values; CodesOf loops up to it, so the two have to
  // agree.
  data->FRecordCount = static_cast<int32_t>(codes.size());
  // A fixed fingerprint text that names no cache file, so a test can tell whether a save has
  // replaced it.
  data->FStoredText = "MetaData-v0\nsource entry\n";
  return data;
}

std::vector<std::string> CodesOf(const TVisualizationDataSet& data) {
  std::vector<std::string> codes;
  const TDataSetColumn* column = data.FindAttributeValues("Code");
  // Without the column the result is empty, which the ElementsAre checks report as a mismatch.
  if (!column) return codes;
  for (int32_t record = 0; record < data.FRecordCount; ++record)
    codes.emplace_back(column->Values.ValueString(record));
  return codes;
}

// An application with a data folder and data-source tables in it; attribute logging on.
class LunCache : public lu_test::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    std::filesystem::create_directories(At("config"));
    std::filesystem::create_directories(At("app"));
    Reopen(Legacy());
    // The tests compare the "Attr:" lines word for word, and these are logged only with this
    // option on. TearDown turns it off again because the switch is not a member of the fixture and
    // would outlive the test.
    SetAttrLogOption(true);
    // The union expression of a table makes temporary items, which take unique UIDs.
    SetUUIDSeed(FixedUUIDSeed());
  }
  void TearDown() override { SetAttrLogOption(false); }

  TTableDatasourceGeneric* AddTable(const std::string& name, int32_t number) {
    auto table = std::make_unique<TTableDatasourceGeneric>();
    table->FUID = TUID(0xCA, static_cast<uint32_t>(number));
    table->FName = name;
    // The application's MultiDataSet takes ownership and the returned pointer is only borrowed.
    // Reopen destroys the application, so a pointer obtained earlier has to be replaced by a new
    // AddTable call.
    return static_cast<TTableDatasourceGeneric*>(Application->MultiDataSet().AddTableWithoutNode(std::move(table), false));
  }
  std::string CacheFile(const std::string& name) const { return At("app/LUNCache/" + name + ".lun"); }
  std::vector<std::string> FilesIn(const std::string& folder) const {
    std::vector<std::string> names;
    // Hidden files are listed too, so a leftover whose name starts with a dot is noticed. Folders
    // are not listed, and a folder that does not exist gives an empty list.
    for (const QString& name : QDir(QString::fromStdString(folder)).entryList(QDir::Files | QDir::Hidden))
      names.push_back(name.toStdString());
    return names;
  }

  // Cores of the configuration root in each mode.
  std::unique_ptr<TCore> MakeCore() const {
    return lu_test::MakeCoreAt(At("config/"), atWebLive,
                               lu_test::SettingsWithEnvironments({"prod"}, R"("DefaultEnvironment": "_legacy")"));
  }
  std::unique_ptr<TCore> Legacy() const {
    auto core = MakeCore();
    core->SetWorkspace("_none", "", "");
    return core;
  }
  // An environment process that makes an instance from the dataset.
  std::unique_ptr<TCore> InstanceFromDataset(const std::string& dataset) const {
    auto core = MakeCore();
    core->SetEnvironment("prod", "tag");
    core->DataPathMode = dpmCreateInstanceFromDataset;
    core->SetDataset(dataset);
    return core;
  }
  // A new application with the data folder "app/" on the core.
  void Reopen(std::unique_ptr<TCore> core) {
    // The application holds a raw pointer to the old core, so it has to be gone before the
    // assignment below destroys that core.
    Application.reset();
    Core = std::move(core);
    Application = std::make_unique<TApplication>(Core.get());
    Application->DataDir = At("app/");
  }

  // Declared before Application so that it is destroyed after it.
  std::unique_ptr<TCore> Core;
  std::unique_ptr<TApplication> Application;
};

TEST_F(LunCache, TheCacheFolderIsBesideTheDataOrTheApplicationFile) {
  TTableDatasourceGeneric* table = AddTable("Orders", 1);
  EXPECT_EQ(table->CacheDir(), At("app/LUNCache/"));
  // With no data folder set, the cache folder is derived from the application file:
  // files/Sales.lsj gives files/LUNCache/.
  Application->DataDir.clear();
  Application->FileName = At("files/Sales.lsj");
  EXPECT_EQ(table->CacheDir(), At("files/LUNCache/"));
}

TEST_F(LunCache, AWrittenCacheMatchesAtOnceAndLoadsIntoAnotherTable) {
  TTableDatasourceGeneric* writer = AddTable("Orders", 1);
  writer->SetDataSet(CodesDataSet({"a", "b", "a"}));
  // Starts with a value that is no status, so the empty string checked below must come from the
  // save, where it means success.
  std::string status = "unset";
  EXPECT_THAT(lu_test::CapturedStderr([&] { status = writer->SaveLunCache(writer->CacheDir()); }), IsEmpty());
  EXPECT_EQ(status, "");
  // Only the cache file is left: no staging copy, no lock file.
  EXPECT_THAT(FilesIn(At("app/LUNCache")), testing::ElementsAre("Orders.lun"));
  EXPECT_THAT(writer->FData->FStoredText, StartsWith("MetaData-v0\n"));
  EXPECT_THAT(writer->FData->FStoredText, HasSubstr("Orders.lun"));

  // The writer's own data carries the written file's fingerprint: nothing is read again.
  const TVisualizationDataSet* written = writer->FData.get();
  bool loaded = false;
  EXPECT_EQ(lu_test::CapturedStderr([&] { loaded = writer->LoadFromCache(); }),
            "Attr: MATCH timestamp info for Orders\n");
  EXPECT_TRUE(loaded);
  // The pointer comparison shows that the data set object was kept; equal contents alone would
  // also pass after a second read.
  EXPECT_EQ(writer->FData.get(), written);

  // Another process's view: a table with the same name and no data reads the file...
  TApplication other(Core.get());
  other.DataDir = At("app/");
  auto reader = std::make_unique<TTableDatasourceGeneric>();
  // The UID differs from the writer's, so this load also shows that a cache file belongs to a
  // table name and not to a UID.
  reader->FUID = TUID(0xCA, 9);
  reader->FName = "Orders";
  auto* fresh = static_cast<TTableDatasourceGeneric*>(other.MultiDataSet().AddTableWithoutNode(std::move(reader), false));
  const std::string firstLoad = lu_test::CapturedStderr([&] { loaded = fresh->LoadFromCache(); });
  EXPECT_TRUE(loaded);
  EXPECT_THAT(firstLoad, HasSubstr("Attr: LDFI 1 Orders *:/LUNCache/Orders.lun"));
  // A table without data has no fingerprint to compare, so the first load has to go straight to
  // reading the file.
  EXPECT_THAT(firstLoad, Not(HasSubstr("MATCH")));
  EXPECT_THAT(CodesOf(*fresh->FData), testing::ElementsAre("a", "b", "a"));
  EXPECT_EQ(fresh->FData->FStoredText, writer->FData->FStoredText);

  // ...and a second load of the unchanged file is a no-op.
  const TVisualizationDataSet* installed = fresh->FData.get();
  EXPECT_EQ(lu_test::CapturedStderr([&] { loaded = fresh->LoadFromCache(); }),
            "Attr: MATCH timestamp info for Orders\n");
  EXPECT_TRUE(loaded);
  EXPECT_EQ(fresh->FData.get(), installed);

  // A refresh by the writer replaces the file; the reader sees the change and reads it.
  writer->SetDataSet(CodesDataSet({"c"}));
  std::filesystem::last_write_time(CacheFile("Orders"),
                                   std::filesystem::last_write_time(CacheFile("Orders")) - std::chrono::seconds(5));
  EXPECT_EQ(writer->SaveLunCache(writer->CacheDir()), "");
  const std::string reload = lu_test::CapturedStderr([&] { loaded = fresh->LoadFromCache(); });
  // The stored fingerprint no longer fits the file, so the load logs a miss and then replaces the
  // three old records with the single new one.
  EXPECT_THAT(reload, StartsWith("Attr: MISS  timestamp info for Orders\n"));
  EXPECT_THAT(CodesOf(*fresh->FData), testing::ElementsAre("c"));
}

TEST_F(LunCache, AMissingCacheFileIsNoException) {
  TTableDatasourceGeneric* table = AddTable("Orders", 1);
  // Starts as true so that the check below proves that the load itself returned false.
  bool loaded = true;
  EXPECT_EQ(lu_test::CapturedStderr([&] { loaded = table->LoadFromCache(); }),
            "Error: no cached data found for: Orders.\n");
  EXPECT_FALSE(loaded);
  EXPECT_FALSE(table->dataLoaded());
}

TEST_F(LunCache, TheStatusWordsOfAWriteThatDoesNotHappen) {
  TTableDatasourceGeneric* table = AddTable("Orders", 1);
  table->SetDataSet(CodesDataSet({"a"}));
  // Kept as a copy, because the Reopen calls below destroy this table. It can still be compared at
  // the end, since CodesDataSet gives each data set the same stored text.
  const std::string before = table->FData->FStoredText;

  {
    auto instance = MakeCore();
    lu_test::SelectInstance(*instance, "prod", "inst", "tag");
    Reopen(std::move(instance));
    TTableDatasourceGeneric* inInstance = AddTable("Orders", 1);
    inInstance->SetDataSet(CodesDataSet({"a"}));
    EXPECT_EQ(inInstance->SaveLunCache(inInstance->CacheDir()), "not allowed for instances");
    // The refusal comes before anything touches the disk: not even the cache folder is made.
    EXPECT_FALSE(DirectoryExists(At("app/LUNCache")));
  }
  Reopen(Legacy());
  // The earlier pointer died with its application, so the table is made and filled again.
  table = AddTable("Orders", 1);
  table->SetDataSet(CodesDataSet({"a"}));

  // A folder in the file's place cannot be renamed over: the status says so, the fingerprint
  // stays, and the staging file does not stay behind.
  std::filesystem::create_directories(At("app/LUNCache/Orders.lun/inside"));
  EXPECT_EQ(table->SaveLunCache(table->CacheDir()), "rename");
  EXPECT_EQ(table->FData->FStoredText, before);
  // Only files are listed here, so the Orders.lun folder does not count and an empty list means
  // that no staging file is left.
  EXPECT_THAT(FilesIn(At("app/LUNCache")), IsEmpty());
}

TEST_F(LunCache, AnInstanceMadeFromADatasetTakesItsCacheFromTheDataset) {
  Reopen(InstanceFromDataset("march"));
  // The organisation code is part of the data set path: "north" leads to march/north/ below.
  Core->UserSession.OrganizationCode = "north";
  Application->ApplicationCode = "sales";
  const std::string organisation = At("config/datax/_datasets/march/north/");
  std::filesystem::create_directories(organisation + "LUNCache");
  std::filesystem::create_directories(organisation + "sales/LUNCache");

  // The data set files are produced with the ordinary save. Two contents are written to two
  // folders, so the code that is loaded later tells which folder it came from.
  TTableDatasourceGeneric* source = AddTable("Source", 2);
  source->SetDataSet(CodesDataSet({"plain"}));
  ASSERT_EQ(source->SaveLunCache(organisation + "LUNCache/"), "");
  source->SetDataSet(CodesDataSet({"by code"}));
  ASSERT_EQ(source->SaveLunCache(organisation + "sales/LUNCache/"), "");
  // A cache file takes its name from its table. The files were saved as Source.lun and must be
  // called Orders.lun for the table under test to find them.
  for (const std::string& folder : {organisation + "LUNCache/", organisation + "sales/LUNCache/"})
    std::filesystem::rename(folder + "Source.lun", folder + "Orders.lun");

  const struct {
    const char* name;
    bool marker;
    const char* code;
  } rows[] = {
      {"the organisation's folder", false, "plain"},
      {"the application code's folder beside the marker", true, "by code"},
  };
  for (const auto& row : rows) {
    // The row before left its own copy in this folder. Removing it makes sure the data come from
    // the data set again.
    std::filesystem::remove_all(At("app/LUNCache"));
    // The marker is not removed afterwards, so a row that needs it absent has to stand before this
    // one.
    if (row.marker) WriteFile(At("config/datax/_datasets/march/usemodcodes.marker"), "");
    TApplication instance(Core.get());
    instance.DataDir = At("app/");
    // Set for both rows, so the application code alone does not select the subfolder; the marker
    // makes the difference.
    instance.ApplicationCode = "sales";
    auto owned = std::make_unique<TTableDatasourceGeneric>();
    owned->FUID = TUID(0xCA, 1);
    owned->FName = "Orders";
    auto* table = static_cast<TTableDatasourceGeneric*>(instance.MultiDataSet().AddTableWithoutNode(std::move(owned), false));
    bool loaded = false;
    lu_test::CapturedStderr([&] { loaded = table->LoadFromCache(); });
    EXPECT_TRUE(loaded) << row.name;
    ASSERT_TRUE(table->dataLoaded()) << row.name;
    EXPECT_THAT(CodesOf(*table->FData), testing::ElementsAre(row.code)) << row.name;
    // The load also places a copy of the data set's file in the application's own cache folder.
    EXPECT_THAT(FilesIn(At("app/LUNCache")), testing::ElementsAre("Orders.lun")) << row.name;
  }
}

// The data set is looked for where "DevDatasetPath" puts the data sets.
TEST_F(LunCache, AnInstanceFromADatasetReadsItUnderTheDevDatasetPath) {
  auto core = lu_test::MakeCoreAt(
      At("config/"), atWebLive,
      lu_test::SettingsWithEnvironments({"prod"}, R"("DefaultEnvironment": "_legacy", "DevDatasetPath": "devsets")"));
  core->SetEnvironment("prod", "tag");
  core->DataPathMode = dpmCreateInstanceFromDataset;
  core->SetDataset("march");
  Reopen(std::move(core));
  Core->UserSession.OrganizationCode = "north";
  // "devsets" takes the place of "datax/_datasets" under the configuration root; the rest of the
  // path, march/north/LUNCache/, is built as before.
  const std::string cache = At("config/devsets/march/north/LUNCache/");
  std::filesystem::create_directories(cache);
  TTableDatasourceGeneric* source = AddTable("Source", 2);
  source->SetDataSet(CodesDataSet({"moved"}));
  ASSERT_EQ(source->SaveLunCache(cache), "");
  // Renamed to the name of the table that will look for it, because the save called it after
  // "Source".
  std::filesystem::rename(cache + "Source.lun", cache + "Orders.lun");

  TTableDatasourceGeneric* table = AddTable("Orders", 1);
  bool loaded = false;
  lu_test::CapturedStderr([&] { loaded = table->LoadFromCache(); });
  EXPECT_TRUE(loaded);
  ASSERT_TRUE(table->dataLoaded());
  EXPECT_THAT(CodesOf(*table->FData), testing::ElementsAre("moved"));
}

TEST_F(LunCache, ADatasetWithoutTheTablesFileLogsBothErrors) {
  Reopen(InstanceFromDataset("march"));
  TTableDatasourceGeneric* table = AddTable("Orders", 1);
  bool loaded = true;
  // The data set folder is never created here. The first error is about the data set, the second
  // about the table's own cache folder, so both places were tried in that order.
  EXPECT_EQ(lu_test::CapturedStderr([&] { loaded = table->LoadFromCache(); }),
            "Error: Data missing in dataset: Orders.\nError: no cached data found for: Orders.\n");
  EXPECT_FALSE(loaded);
}

TEST_F(LunCache, TheConfigurationDecidesWhereACachedTableTakesItsData) {
  TTableDatasourceGeneric* table = AddTable("Orders", 1);
  table->SetDataSet(CodesDataSet({"a"}));
  // This file stays on disk through the Reopen calls below, so the later steps decide only whether
  // it is read.
  ASSERT_EQ(table->SaveLunCache(table->CacheDir()), "");
  table->SetDataSet(nullptr);

  // A workspace with a dataset whose organisations are united takes the union, not the file.
  auto workspace = MakeCore();
  lu_test::SelectWorkspace(*workspace, "alice/ws", "march");
  Reopen(std::move(workspace));
  table = AddTable("Orders", 1);
  table->OrganizationUnionExpr.SetText("[\"north\", \"south\"]");
  // The marker lies beside the "app" folder, in the parent of the data folder.
  WriteFile(At("orgunion.marker"), "");
  // Here the data folder is no organisation's folder, so the union refuses to load.
  std::string error;
  // The exception is caught inside the capture, so the redirection ends normally and the message
  // survives in error.
  lu_test::CapturedStderr([&] { error = lu_test::ErrorText<lu::exception>([&] { table->LoadFromCache(); }); });
  EXPECT_EQ(error, "invalid organization directory.");
  EXPECT_FALSE(table->dataLoaded());
  bool loaded = false;

  // Without the marker the table's own file is read.
  std::filesystem::remove(At("orgunion.marker"));
  // The same table object is used again, which shows that the refused union load left it able to
  // load.
  lu_test::CapturedStderr([&] { loaded = table->LoadFromCache(); });
  EXPECT_TRUE(loaded);
  EXPECT_THAT(CodesOf(*table->FData), testing::ElementsAre("a"));

  // A released environment reads caches only while an instance is made from a dataset.
  auto environment = MakeCore();
  environment->SetEnvironment("prod", "tag");
  Reopen(std::move(environment));
  table = AddTable("Orders", 1);
  EXPECT_THAT(lu_test::AssertionLine([&] { table->LoadFromCache(); }),
              HasSubstr("Core()->ConfigurationMode() != cmEnvironment || Core()->DataPathMode == "
                        "dpmCreateInstanceFromDataset"));
  // The core is unchanged, so both conditions are broken now, and the line reported is the one
  // about live data.
  table->FLiveData = true;
  EXPECT_THAT(lu_test::AssertionLine([&] { table->LoadFromCache(); }), HasSubstr("!LiveData"));
}

// Two processes write the same cache file over and over while this one reads it: the writers
// take turns, every write succeeds, and the reader finds a whole file every time.
TEST_F(LunCache, ReadersNeverMeetAMissingOrPartFileWhileTwoProcessesWrite) {
  constexpr int Rounds = 150;
  const std::string worker = lu_test::ProgramBesideTest("lun_cache_worker");
  ASSERT_FALSE(worker.empty());
  OSApi::TStandardHandlesProcess first;
  OSApi::TStandardHandlesProcess second;
  int writer = 0;
  for (QProcess* process : {&first, &second}) {
    // The increment numbers the writers 1 and 2; both get the same data folder and number of
    // rounds.
    process->start(QString::fromStdString(worker),
                   QStringList{QString::fromStdString(At("app/")), QString::number(++writer), QString::number(Rounds)});
  }
  // The reader may start only when a first file exists. The loop also ends if the first writer
  // stops early, and the assertion then shows that writer's error output.
  const std::string file = CacheFile("Shared");
  while (!FileExists(file) && first.state() != QProcess::NotRunning) first.waitForFinished(5);
  ASSERT_TRUE(FileExists(file)) << first.readAllStandardError().toStdString();

  int reads = 0;
  SetAttrLogOption(false);
  // Reading goes on while either writer runs. The lower bound of five covers writers that finish
  // before the reader gets going.
  while (first.state() != QProcess::NotRunning || second.state() != QProcess::NotRunning || reads < 5) {
    // Checked on each pass, because a writer that removed the old file before placing the new one
    // would leave a gap here.
    ASSERT_TRUE(FileExists(file)) << "after " << reads << " reads";
    // A new application and table on each pass have no fingerprint, so the file is really read and
    // not just matched.
    TApplication reader(Core.get());
    reader.DataDir = At("app/");
    auto owned = std::make_unique<TTableDatasourceGeneric>();
    owned->FUID = TUID(0xCA, 3);
    owned->FName = "Shared";
    auto* table = static_cast<TTableDatasourceGeneric*>(reader.MultiDataSet().AddTableWithoutNode(std::move(owned), false));
    bool loaded = false;
    const std::string log = lu_test::CapturedStderr([&] { loaded = table->LoadFromCache(); });
    ASSERT_TRUE(loaded) << log;
    const TVisualizationDataSet& data = *table->FData;
    const TDataSetColumn* writerColumn = data.FindAttributeValues("Writer");
    const TDataSetColumn* roundColumn = data.FindAttributeValues("Round");
    ASSERT_TRUE(writerColumn && roundColumn);
    // A single distinct writer means that the records were not mixed from two writes.
    ASSERT_EQ(writerColumn->Values.UniqueCount(), 1);
    const int w = std::stoi(std::string(writerColumn->Values.ValueString(0)));
    const int r = std::stoi(std::string(roundColumn->Values.ValueString(0)));
    // The length depends on writer and round, so a cut or mixed file shows up: writer 2 in round
    // 10 has 20 + 14 + 10 = 44 records.
    EXPECT_EQ(data.FRecordCount, 20 + 7 * w + r);
    ++reads;
    // Besides pausing for a millisecond, the waits let QProcess notice that a program has ended.
    // No event loop runs here, so without them the state would stay at running and the loop would
    // not end.
    first.waitForFinished(1);
    second.waitForFinished(1);
  }
  for (QProcess* process : {&first, &second}) {
    if (process->state() != QProcess::NotRunning) {
      ASSERT_TRUE(process->waitForFinished(120000));
    }
    // Each writer must report completion and exit with zero; on failure its error output is shown.
    EXPECT_EQ(process->readAllStandardOutput().toStdString(), "done\n")
        << process->readAllStandardError().toStdString();
    EXPECT_EQ(process->exitCode(), 0);
  }
  EXPECT_GE(reads, 5);
  EXPECT_THAT(FilesIn(At("app/LUNCache")), testing::ElementsAre("Shared.lun"));
}

}  // namespace
}  // namespace DudizezAzevoz

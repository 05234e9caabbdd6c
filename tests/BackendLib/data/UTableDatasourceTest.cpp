/*
 * Checks how a data-source table gets its data: from its sources, from its cache or from a union
 * of organisations. A table class with a scripted cache and counted reads takes the place of the
 * real one, so a test can tell which way a load took and where it wrote. The first fixture has an
 * application without a core; the derived one builds a core in a chosen configuration mode for the
 * rules that depend on it. Log messages are collected globally, so they are taken away after the
 * setup and before a step whose messages matter. Live tables compare a fingerprint of their files
 * before they read, which is why tests move file times or clear the stored text to force a read.
 */
#include "data/UTableDatasource.h"
#include "export/UTableExport.h"

#include "DateUtils.h"
#include "SysUtils.h"
#include "UStreams.h"
#include "application/document/UApplication.h"
#include "core/UCore.h"
#include "data/UAttributeDatasource.h"
#include "datasources/UDatasourceFile.h"
#include "datasources/UDatasourceText.h"
#include "fixtures/common/CapturedStderr.h"
#include "fixtures/common/TempFolder.h"
#include "fixtures/core/ConfigRootTesting.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "fixtures/tables/DataSetTesting.h"
#include "fixtures/tables/TableTesting.h"
#include "log/ULogging.h"
#include "lu/on_leave.h"
#include "storage/document/UBXMLContainer.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UStreamLoadSave.h"
#include "tables/UMultiDataSet.h"
#include "tables/UVisualizationDataSet.h"
#include "uid/UUID.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

// A data-source table over text and native sources of the test's folder, with a cache that the test
// fills and watches.
class TSourcesTable : public TTableDatasourceCommon {
 public:
  // Owned here; a load is handed plain pointers, so the list must not change while it runs.
  std::vector<std::unique_ptr<TDatasource>> Sources;
  // Counts the calls that reach the sources, failed ones included; 0 after a load means that the
  // sources were left alone.
  int32_t Reads = 0;
  // The cache: data that a hit hands over, and the folders written to, with the status to answer.
  std::vector<lu_test::TColumnTexts> CacheColumns;
  // While false, the cache answers with a miss and CacheColumns is not looked at.
  bool CacheHolds = false;
  std::vector<std::string> SavedTo;
  // Empty stands for a successful write; another word is what the load is expected to log.
  std::string SaveStatus;
  // The table's own cache folder and write, for what stands in their way on disk.
  bool RealCache = false;
  // Data that a read of the sources hands over instead, without a column of organisation codes.
  std::vector<lu_test::TColumnTexts> SourceColumns;

  std::string TypeName() const override { return "TableDataGeneric"; }
  // SourceColumns goes before Sources: as long as it holds columns, no file is opened. A test that
  // turns to files afterwards has to clear it first.
  bool LoadDataFromSource() override {
    ++Reads;
    if (!SourceColumns.empty()) {
      SetDataSet(lu_test::MakeDataSet(SourceColumns));
      return true;
    }
    std::vector<TDatasource*> sources;
    for (const auto& source : Sources) sources.push_back(source.get());
    return LoadFromDatasources(sources, dsNone, false);
  }
  // The short name is never created on disk; it is recorded in SavedTo to show that the load chose
  // the table's normal cache folder.
  std::string CacheDir() override { return RealCache ? TTableDatasourceCommon::CacheDir() : "cache/"; }
  bool LoadFromCache() override {
    if (!CacheHolds) return false;
    SetDataSet(lu_test::MakeDataSet(CacheColumns));
    return true;
  }
  // The folder is recorded before the write, so an attempt that throws is recorded too.
  std::string SaveLunCache(const std::string& folder) override {
    SavedTo.push_back(folder);
    if (RealCache) return TTableDatasourceCommon::SaveLunCache(folder);
    return SaveStatus;
  }

  // The organisations' part: the codes to unite and the merged loads asked for.
  std::vector<std::string> Codes;
  // One entry per call, with the codes in the order given.
  std::vector<std::vector<std::string>> MergedLoads;
  std::vector<std::string> OrganizationUnionCodes() override { return Codes; }
  std::string SharedDataPath(const std::string& organizationCode) override { return organizationCode + "/LUNCache/"; }
  // Gives one row per code, so a union of "org1" and "org2" shows up as a record count of 2
  // without a file.
  void LoadDataFromSharedDataRootMergedScheduled(const std::vector<std::string>& codes) override {
    MergedLoads.push_back(codes);
    SetDataSet(lu_test::MakeDataSet({{"OrganizationCode", codes}}));
  }

  // The reference stays valid while further sources are added, because the list holds pointers;
  // clearing Sources ends it.
  TDatasourceText& AddText(const std::string& name) {
    auto source = std::make_unique<TDatasourceText>();
    source->SetFilename(name);
    TDatasourceText& text = *source;
    Sources.push_back(std::move(source));
    return text;
  }
};

// Opens an application with one table "T" over a temporary folder, which is also the application's
// data folder, so plain file names in a source resolve there. The table belongs to the application
// and Table merely points to it.
class TableDatasource : public lu_test::TempFolderTest {
 protected:
  // Without a core the table behaves as in the legacy configuration, which the last test of the
  // document relies on.
  TApplication App{nullptr};
  TSourcesTable* Table = nullptr;

  void SetUp() override {
    lu_test::TempFolderTest::SetUp();
    // With a fixed seed the generated ids are the same in each run.
    SetUUIDSeed(FixedUUIDSeed());
    App.Opened = true;
    App.DataDir = FTemp.path().toStdString() + "/";
    auto table = std::make_unique<TSourcesTable>();
    table->FName = "T";
    table->FUID = TUID(0x51, 1);
    Table = static_cast<TSourcesTable*>(App.MultiDataSet().AddTableWithoutNode(std::move(table), true));
    // Drops what the setup logged, so that a test finds its own messages.
    TakeCollectedLogMessages();
  }
  void TearDown() override { TakeCollectedLogMessages(); }

  // The "Attr: " lines written while f runs.
  template <typename F>
  std::vector<std::string> AttrLines(F&& f) {
    SetAttrLogOption(true);
    // Switches the option off also when f throws, so that later tests do not write these lines.
    const lu::on_leave off([] { SetAttrLogOption(false); });
    return lu_test::LinesWith(lu_test::CapturedStderr(f), "Attr: ");
  }
  // Moves the file's modification time by seconds.
  void Touch(const std::string& name, int seconds) {
    struct stat status {};
    ASSERT_EQ(stat(At(name).c_str(), &status), 0);
    // The access time is kept. A negative number makes the file older, as the age test needs.
    // These times have whole seconds, so a fraction of the former time is lost.
    utimbuf times{status.st_atime, status.st_mtime + seconds};
    ASSERT_EQ(utime(At(name).c_str(), &times), 0);
  }
};

TEST_F(TableDatasource, ALiveTableReadsItsSourcesAndStopsWhileTheirFingerprintMatches) {
  WriteFile(At("a.txt"), "x\ty\n1\tp\n2\tq\n3\tr\n");
  Table->FLiveData = true;
  Table->AddText("a.txt");
  ASSERT_TRUE(Table->LoadData());
  // Kept to compare identity: the same address after the second load means that the data set was
  // not replaced.
  TVisualizationDataSet* first = Table->FData.get();
  EXPECT_EQ(first->FRecordCount, 3);
  EXPECT_THAT(lu_test::NamesOf(*first), ElementsAre("x", "y"));
  // One entry per source: its settings, "|", the file's UTC time to the millisecond.
  const std::string fingerprint = first->FStoredText;
  // The text starts with a version line, followed by one line per source.
  EXPECT_TRUE(fingerprint.starts_with("MetaData-v0\n")) << fingerprint;
  EXPECT_THAT(fingerprint, HasSubstr("a.txt"));
  EXPECT_THAT(fingerprint,
              testing::MatchesRegex("MetaData-v0\n.*\\|[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}\n"));

  // Unchanged files: the data set stays, nothing is read.
  const std::vector<std::string> match = AttrLines([&] { EXPECT_TRUE(Table->LoadData()); });
  EXPECT_THAT(match, Contains("Attr: MATCH timestamp info for T"));
  EXPECT_EQ(Table->FData.get(), first);

  // A newer file is read again and gives another fingerprint.
  WriteFile(At("a.txt"), "x\ty\n7\tz\n");
  // The rewrite may come within a moment of the first write; ten seconds more make the file's time
  // differ for certain.
  Touch("a.txt", 10);
  const std::vector<std::string> miss = AttrLines([&] { EXPECT_TRUE(Table->LoadData()); });
  // The two blanks after MISS belong to the line, as the whole line is compared.
  EXPECT_THAT(miss, Contains("Attr: MISS  timestamp info for T"));
  // The digit tells the result of the source, 1 for loaded and 0 for failed, and "*:" replaces the
  // data folder, so the line does not depend on the temporary path.
  EXPECT_THAT(miss, Contains("Attr: LDFI 1 T *:/a.txt"));
  // The three old rows are gone: a read replaces the data set and does not append to it.
  EXPECT_EQ(Table->FData->FRecordCount, 1);
  EXPECT_NE(Table->FData->FStoredText, fingerprint);
}

TEST_F(TableDatasource, TwoLoadsOfTheSameFilesGiveTheSameFingerprint) {
  WriteFile(At("a.txt"), "x\n1\n");
  WriteFile(At("b.txt"), "x\n2\n");
  Table->FLiveData = true;
  Table->AddText("a.txt");
  Table->AddText("b.txt");
  ASSERT_TRUE(Table->LoadData());
  const std::string first = Table->FData->FStoredText;
  // The rows of both files end up in one data set, 1 + 1.
  EXPECT_EQ(Table->FData->FRecordCount, 2);
  Table->FData->FStoredText.clear();  // forces a second read
  ASSERT_TRUE(Table->LoadData());
  EXPECT_EQ(Table->FData->FStoredText, first);
  // Shows that the second load did read again, so the equal fingerprints were built twice and not
  // just kept.
  EXPECT_EQ(Table->Reads, 2);
  // Two entries, in source order.
  EXPECT_LT(first.find("a.txt"), first.find("b.txt"));
}

TEST_F(TableDatasource, AMissingSourceFailsTheLoadAndLeavesAnEmptyDataSet) {
  WriteFile(At("a.txt"), "x\n1\n");
  Table->FLiveData = true;
  Table->AddText("a.txt");
  Table->AddText("missing.txt");
  // One good source is not enough: the load fails as a whole.
  ASSERT_TRUE(Table->LoadData() == false);
  // Never compared: one source is missing.
  Table->FData->FStoredText.clear();
  const std::vector<std::string> lines = AttrLines([&] { EXPECT_FALSE(Table->LoadData()); });
  EXPECT_THAT(lines, testing::Not(Contains(HasSubstr("timestamp info"))));
  // The first source was read before the second one failed.
  EXPECT_THAT(lines, Contains("Attr: LDFI 1 T *:/a.txt"));
  EXPECT_THAT(lines, Contains("Attr: LDFI 0 T *:/missing.txt"));
  EXPECT_THAT(TakeCollectedLogMessages(), Contains("Error: T: Failed to load data: Data for table T not found."));
  ASSERT_NE(Table->FData, nullptr);
  // The row already read from a.txt is not kept, yet callers find a data set and need no null
  // check.
  EXPECT_EQ(Table->FData->FRecordCount, 0);
}

TEST_F(TableDatasource, ADesignerIsToldToCorrectTheSettingsInsteadOfAFailure) {
  // The core is declared before the application that points to it, so it is destroyed after it.
  const auto core = lu_test::MakeLegacyCoreAt(FTemp.path().toStdString() + "/", atWebLive);
  core->DesignerMode = true;
  // Designer mode alone is not what is set up here: the user is also the super admin, since both
  // names are the same.
  core->UserSession.UserId = "designer";
  core->UserSession.SuperAdminUserName = "designer";
  TApplication app(core.get());
  app.Opened = true;
  app.DataDir = App.DataDir;
  auto owned = std::make_unique<TSourcesTable>();
  owned->FName = "D";
  owned->FUID = TUID(0x52, 1);
  auto* table = static_cast<TSourcesTable*>(app.MultiDataSet().AddTableWithoutNode(std::move(owned), true));
  table->FLiveData = true;
  table->AddText("missing.txt");
  TakeCollectedLogMessages();
  EXPECT_FALSE(table->LoadData());
  EXPECT_THAT(TakeCollectedLogMessages(),
              Contains("Error: Correct the datasource settings for this application to work. (D)."));
}

TEST_F(TableDatasource, SourceNamesStayBelowTheDataFolder) {
  // A designer-given name that leaves the folder, and a link inside it that leads out, are not read.
  const std::string outside = At("outside");
  ASSERT_EQ(mkdir(outside.c_str(), 0700), 0);
  WriteFile(outside + "/secret.txt", "x\n1\n");
  const std::string data = At("data");
  ASSERT_EQ(mkdir(data.c_str(), 0700), 0);
  // The name link.txt itself looks harmless; following the link is what reveals that it ends
  // outside the data folder.
  ASSERT_EQ(symlink((outside + "/secret.txt").c_str(), (data + "/link.txt").c_str()), 0);
  // The data folder moves one level down, so that "outside" is its neighbour and "../outside"
  // reaches it.
  App.DataDir = data + "/";
  // Three ways out of the folder: climbing by a relative name, a link, and an absolute path.
  for (const std::string name : {"../outside/secret.txt", "link.txt", "/etc/passwd"}) {
    SCOPED_TRACE(name);
    // Without this the source of the previous round would be read again and could supply the
    // expected message.
    Table->Sources.clear();
    Table->FLiveData = true;
    Table->AddText(name);
    EXPECT_FALSE(Table->LoadData());
    EXPECT_EQ(Table->FData->FRecordCount, 0);
    const std::vector<std::string> logged = TakeCollectedLogMessages();
    // A bad name and a link that leads out give different messages, and either one counts.
    EXPECT_THAT(logged, Contains(testing::AnyOf(HasSubstr("FileName not valid"), HasSubstr("leads outside"))));
  }
}

TEST_F(TableDatasource, ANativeSourceLoadsItsDataFile) {
  // Written by the data set itself, so that the source reads a real native file with two columns.
  lu_test::MakeDataSet({{"n", {"1", "2"}}, {"t", {"a", "b"}}})->SaveNativeFile(At("d.lun"));
  auto source = std::make_unique<TDatasourceNativeFile>();
  source->SetFilename("d.lun");
  Table->Sources.push_back(std::move(source));
  Table->FLiveData = true;
  ASSERT_TRUE(Table->LoadData());
  EXPECT_THAT(lu_test::NamesOf(*Table->FData), ElementsAre("n", "t"));
  EXPECT_THAT(lu_test::TextsOf(*Table->FData, 1), ElementsAre("a", "b"));
  // Native files get a fingerprint in the same form as text files.
  EXPECT_TRUE(Table->FData->FStoredText.starts_with("MetaData-v0\n"));
}

TEST_F(TableDatasource, StandardInputIsForDataServersOnly) {
  Table->FLiveData = true;
  // A dash stands for standard input and not for a file of that name; the load fails here instead
  // of waiting for input.
  Table->AddText("-");
  EXPECT_FALSE(Table->LoadData());
  EXPECT_THAT(TakeCollectedLogMessages(),
              Contains("Error: T: Failed to load data: reading standard input ('-') only allowed for dataservers."));
}

TEST_F(TableDatasource, ATableNeitherLiveNorAskedToReloadOnlyTakesItsCache) {
  WriteFile(At("a.txt"), "x\n1\n");
  Table->AddText("a.txt");
  EXPECT_FALSE(Table->LoadData());
  // The file exists and could be read, but nothing asked for it: the table is not live and
  // FForceReload is not set.
  EXPECT_EQ(Table->Reads, 0);
  ASSERT_NE(Table->FData, nullptr);
  EXPECT_EQ(Table->FData->FRecordCount, 0);

  Table->CacheHolds = true;
  Table->CacheColumns = {{"c", {"1", "2"}}};
  // A hit of the cache makes the load succeed, still without a read.
  EXPECT_TRUE(Table->LoadData());
  EXPECT_EQ(Table->Reads, 0);
  EXPECT_EQ(Table->FData->FRecordCount, 2);

  // Its initialization fails without data.
  Table->CacheHolds = false;
  App.DeveloperSession = true;
  Table->DeInitialize(doAttributes, "test");
  Table->FSettingsHash = THash128();
  Table->Initialize();
  // The failure ends up in the messages of the initialization instead of an exception.
  EXPECT_THAT(Table->FInitMessages, Contains("Error initializing table 'T': Failed to load data."));
}

TEST_F(TableDatasource, AReloadRequestReadsTheSourcesAndRefreshesTheCache) {
  WriteFile(At("a.txt"), "x\n1\n2\n");
  Table->AddText("a.txt");
  // A de-initialization of the reload kind marks the table, even an uninitialized one.
  Table->DeInitialize(doInvalidateCache, "Open app, load data");
  EXPECT_TRUE(Table->FForceReload);
  EXPECT_TRUE(Table->LoadData());
  EXPECT_EQ(Table->Reads, 1);
  // A read that was asked for writes the cache once, to the table's normal folder.
  EXPECT_THAT(Table->SavedTo, ElementsAre("cache/"));
  // The request is used up by the load, so the next load goes to the cache again.
  EXPECT_FALSE(Table->FForceReload);
  EXPECT_EQ(Table->FData->FRecordCount, 2);

  // A status word of the cache write is logged; the load still succeeds.
  Table->FForceReload = true;
  Table->SaveStatus = "Busy";
  // The file is unchanged since the last load; with the text cleared no fingerprint can match and
  // end the load early.
  Table->FData->FStoredText.clear();
  EXPECT_TRUE(Table->LoadData());
  EXPECT_THAT(TakeCollectedLogMessages(), Contains("Error: Failed to update the lun cache (Busy)."));

  // The flag is cleared also when the load fails, and the cache's data then stands in.
  Table->Sources.clear();
  Table->AddText("gone.txt");
  Table->FForceReload = true;
  Table->CacheHolds = true;
  Table->CacheColumns = {{"c", {"9"}}};
  // The result is false although the table holds data afterwards: it tells that the reload failed,
  // not that the table is empty.
  EXPECT_FALSE(Table->LoadData());
  EXPECT_FALSE(Table->FForceReload);
  EXPECT_THAT(lu_test::TextsOf(*Table->FData, 0), ElementsAre("9"));

  // A plain de-initialization does not ask for a reload; a live table never does.
  Table->DeInitialize(doAttributes, "test");
  EXPECT_FALSE(Table->FForceReload);
  Table->FLiveData = true;
  Table->DeInitialize(doInvalidateCache, "test");
  // A live table looks at its sources in each load, so it needs no request.
  EXPECT_FALSE(Table->FForceReload);
}

// The first cache write of a reload runs in the call: its exception leaves the load with an empty
// data set, its status is logged before the load returns, and the column of organisation codes
// follows only a written file.
TEST_F(TableDatasource, TheReloadsCacheWriteEndsBeforeTheLoadReturns) {
  // The path of the cache file that both obstacles are placed at or above.
  const std::string target = At("LUNCache/T.lun");
  // An empty thrown text means that the load returns normally and succeeds; a null logged text
  // means that the log is not checked.
  const struct {
    const char* name;
    std::function<void()> block;
    std::string thrown;
    std::vector<std::string> columns;
    const char* logged;
  } rows[] = {
      {"a plain file where the cache folder would be", [&] { WriteFile(At("LUNCache"), "not a folder"); },
       "Failed to lock the lun cache: " + target, {}, nullptr},
      {"a folder where the cache file would be", [&] { std::filesystem::create_directories(target + "/inside"); },
       "", {"x"}, "Error: Failed to update the lun cache (rename)."},
  };
  for (const auto& row : rows) {
    // Removes the obstacle of the previous row, be it a file or a folder.
    std::filesystem::remove_all(At("LUNCache"));
    row.block();
    // Starts the row without data, so what is found afterwards comes from this load.
    Table->FData.reset();
    Table->SourceColumns = {{"x", {"1", "2"}}};
    Table->RealCache = true;
    // The sources have no column of organisation codes. In the second row the write fails, and the
    // names stay at "x" alone, which shows that the column was not added.
    Table->AddOrganizationCodeAttr = true;
    Table->FForceReload = true;
    std::string thrown;
    bool loaded = false;
    try {
      loaded = Table->LoadData();
    } catch (const std::exception& e) {
      thrown = e.what();
    }
    const std::vector<std::string> log = TakeCollectedLogMessages();
    EXPECT_EQ(thrown, row.thrown) << row.name;
    EXPECT_EQ(loaded, row.thrown.empty()) << row.name;
    // Also after an exception there is a data set, though one without columns and rows.
    ASSERT_NE(Table->FData, nullptr) << row.name;
    EXPECT_EQ(lu_test::NamesOf(*Table->FData), row.columns) << row.name;
    // A failed rename keeps the two rows read, while a failed lock leaves none.
    EXPECT_EQ(Table->FData->FRecordCount, row.thrown.empty() ? 2 : 0) << row.name;
    if (row.logged) {
      EXPECT_THAT(log, Contains(row.logged)) << row.name;
    }
  }
}

TEST_F(TableDatasource, ALiveTableKeepsItsDataWhileExternalLoadsAreSkipped) {
  WriteFile(At("a.txt"), "x\n1\n");
  Table->FLiveData = true;
  Table->AddText("a.txt");
  // The table must be initialized first, as the test is about whether that state survives.
  Table->Initialize();
  ASSERT_TRUE(Table->Initialized());
  App.ExternalDataLoadStrategy = edlsSkip;
  // While external loads are skipped, dropping the data would leave nothing to replace it, so the
  // refresh is ignored.
  Table->DeInitialize(doRefreshData, "test");
  EXPECT_TRUE(Table->Initialized());
  App.ExternalDataLoadStrategy = edlsAllow;
  // The same call takes effect once loads are allowed again.
  Table->DeInitialize(doRefreshData, "test");
  EXPECT_FALSE(Table->Initialized());
}

TEST_F(TableDatasource, AGlobalTableCountsOneRecord) {
  WriteFile(At("a.txt"), "x\n1\n2\n3\n");
  Table->FLiveData = true;
  Table->FMayBeGlobal = true;
  Table->AddText("a.txt");
  // Too many records are no failure: the load logs an error, succeeds and cuts the count from 3 to
  // 1.
  EXPECT_TRUE(Table->LoadData());
  EXPECT_THAT(TakeCollectedLogMessages(),
              Contains("Error: T: Marked table as 'global' but recordcount == 3."));
  EXPECT_EQ(Table->FData->FRecordCount, 1);
  EXPECT_EQ(Table->DataCount(), 1);
}

TEST_F(TableDatasource, ATableDefinedRecursivelyCountsWithoutLoading) {
  // Both flags are set by hand to get the state of a table that was found to depend on itself.
  Table->FInitialized = true;
  Table->FCircularReferenceDetected = true;
  EXPECT_EQ(Table->DataCount(), 0);
  Table->FMayBeGlobal = true;
  // A global table counts as one record even without data.
  EXPECT_EQ(Table->DataCount(), 1);
  EXPECT_EQ(Table->Reads, 0);
}

TEST_F(TableDatasource, ColumnHashFollowsTheColumnsContent) {
  Table->FLiveData = true;
  WriteFile(At("a.txt"), "x\ty\n1\tp\n");
  Table->AddText("a.txt");
  // Nothing was loaded before; asking for a hash loads the data by itself.
  const THash128 x = Table->ColumnHash("x");
  EXPECT_FALSE(HashIsEmpty(x));
  // Blanks around the name are ignored.
  EXPECT_EQ(Table->ColumnHash(" x "), x);
  EXPECT_NE(Table->ColumnHash("y"), x);
  // An unknown column gives the empty hash and not an error, so callers must not take an empty
  // hash for that of a column.
  EXPECT_TRUE(HashIsEmpty(Table->ColumnHash("nothing")));
  WriteFile(At("a.txt"), "x\ty\n2\tp\n");
  Touch("a.txt", 10);
  // Column names and the other cell stay the same and x changes from 1 to 2; the table has to be
  // de-initialized before it takes in the changed file.
  Table->DeInitialize(doAttributes, "test");
  Table->FSettingsHash = THash128();
  EXPECT_NE(Table->ColumnHash("x"), x);
}

TEST_F(TableDatasource, NewColumnsBecomeDatasourceAttributes) {
  WriteFile(At("a.txt"), "b\ta\tmy col\n1\t2024-01-05\tx\n2\t2024-02-06\ty\n3\t2024-03-07\tz\n");
  Table->FLiveData = true;
  Table->AddText("a.txt");
  // Nothing is added before the data is loaded.
  Table->CreateAttributesForNewColumns();
  EXPECT_EQ(Table->AttributeCount(), 0);
  // A load for a read of the data adds nothing either.
  EXPECT_EQ(Table->Data().FRecordCount, 3);
  EXPECT_EQ(Table->AttributeCount(), 0);
  auto saved = std::make_unique<TAttributeDatasource>(nullptr);
  // A column counts as mapped when an attribute names it as its input; this one covers "b" and
  // leaves the other two, in the order of the file.
  saved->FInputDataAttribute = "b";
  saved->SetName("b");
  Table->AddAttribute(std::move(saved), false, false);
  EXPECT_THAT(Table->UnmappedColumnNames(), ElementsAre("a", "my col"));

  // New attributes take their availability from this setting of the application.
  App.NewAttributesPrivate = true;
  Table->CreateAttributesForNewColumns();
  // One saved attribute and two new ones; the new ones are appended in column order, so "a" is at
  // 1 and "my col" at 2.
  ASSERT_EQ(Table->AttributeCount(), 3);
  auto* a = dynamic_cast<TAttributeDatasource*>(Table->AttributeAt(1));
  auto* spaced = dynamic_cast<TAttributeDatasource*>(Table->AttributeAt(2));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(spaced, nullptr);
  EXPECT_EQ(a->FInputDataAttribute, "a");
  EXPECT_EQ(spaced->FInputDataAttribute, "my col");
  // The blank is not kept in the name and becomes an underscore, while the display name and the
  // input column keep the original text.
  EXPECT_EQ(spaced->Name(), "my_col");
  EXPECT_EQ(spaced->DisplayName(), "my col");
  EXPECT_EQ(spaced->Availability(), aaPrivate);
  EXPECT_FALSE(a->UID().empty());
  EXPECT_NE(a->UID(), spaced->UID());
  // The detected type decides the input type and the data type.
  EXPECT_EQ(a->FInputDataType, idtDate);
  EXPECT_EQ(a->DataType(), adtDate);
  // The detected formats became the attribute's own: its dates read.
  a->EnsureInitialized();
  // Records count from 0, so record 1 is the second line of data, 2024-02-06.
  EXPECT_EQ(a->NumericValue(a->ValueIndexOfRecord(1)), EncodeDate(2024, 2, 6));
  EXPECT_EQ(spaced->FInputDataType, idtString);
  // Both sit at the top of the attribute tree.
  EXPECT_EQ(Table->AttributeTree.Children(TUID::TreeRootId()).size(), 2u);

  // Exports that name columns after their sources take the input column.
  EXPECT_TRUE(spaced->IsExportedColumn(false, 1));
  TVisualizationDataSet exported;
  BuildDataSet(*Table, exported, {0}, {{spaced->UID(), ""}}, StandardFormatSettings, 1);
  // The column is named "my col" after its source, not "my_col" after the attribute.
  EXPECT_THAT(lu_test::NamesOf(exported), ElementsAre("my col"));

  // A second call finds every column mapped.
  Table->CreateAttributesForNewColumns();
  // Calling it again is harmless, since the attributes made before now name their columns.
  EXPECT_EQ(Table->AttributeCount(), 3);
  EXPECT_THAT(Table->UnmappedColumnNames(), IsEmpty());
}

// The load asked for by itself, as the designer's request for new columns and a new table's first
// load ask for it, gives the new columns their attributes; the initialization's load leaves the
// attributes alone.
TEST_F(TableDatasource, ALoadByItselfAddsTheNewColumnsAndTheInitializationsDoesNot) {
  // The source hands over "b" and "a", and an attribute exists just for "b", so "a" is the new
  // column.
  Table->FLiveData = true;
  Table->SourceColumns = {{"b", {"1", "2"}}, {"a", {"x", "y"}}};
  auto saved = std::make_unique<TAttributeDatasource>(nullptr);
  saved->SetUID(TUID(0x52, 1));
  saved->FInputDataAttribute = "b";
  saved->SetName("b");
  Table->AddAttribute(std::move(saved), false, false);
  Table->Initialize();
  // The initialization did read the data, so the missing attribute is not due to a missing load.
  EXPECT_EQ(Table->Reads, 1);
  EXPECT_EQ(Table->AttributeCount(), 1);
  EXPECT_THAT(Table->UnmappedColumnNames(), ElementsAre("a"));

  ASSERT_TRUE(Table->LoadData());
  // The second load goes to the source again, and this time "a" gets its attribute.
  EXPECT_EQ(Table->Reads, 2);
  ASSERT_EQ(Table->AttributeCount(), 2);
  EXPECT_EQ(Table->AttributeAt(1)->Name(), "a");
  EXPECT_THAT(Table->UnmappedColumnNames(), IsEmpty());
  // The next one finds nothing new.
  ASSERT_TRUE(Table->LoadData());
  EXPECT_EQ(Table->AttributeCount(), 2);

  // A failed load leaves an empty data set and adds nothing.
  Table->SourceColumns.clear();
  Table->Sources.clear();
  Table->AddText("missing.txt");
  EXPECT_FALSE(Table->LoadData());
  EXPECT_EQ(Table->AttributeCount(), 2);
}

TEST_F(TableDatasource, TheDataSetTravelsWithTheTableState) {
  WriteFile(At("a.txt"), "x\ty\n1\tp\n2\tq\n");
  Table->FLiveData = true;
  Table->AddText("a.txt");
  Table->Initialize();
  TStringStream saved;
  // One method serves both directions; the first argument decides whether it writes or reads.
  Table->tofromCache(lu_test::CurrentSave(), saved);

  // Belongs to no application and has no sources, so its data can come from the stream alone.
  TSourcesTable read;
  read.FName = "T";
  read.FUID = Table->FUID;
  TStringStream in(saved.Data());
  read.tofromCache(lu_test::CurrentLoad(), in);
  ASSERT_NE(read.FData, nullptr);
  lu_test::ExpectSameData(*read.FData, *Table->FData);
  // The fingerprint travels too, so that a restored table can still compare its data with the
  // files.
  EXPECT_EQ(read.FData->FStoredText, Table->FData->FStoredText);
}

TEST_F(TableDatasource, ColumnTypesMapToInputAndDataTypes) {
  // The mapping runs in two steps, from column type to input type and from there to data type. The
  // second step is not one to one: atISODateTime keeps an input type of its own but shares
  // adtDateTime with atDateTime.
  const struct {
    TAttribType column;
    TInputDataType input;
    TAttributeDataType data;
  } rows[] = {
      {atString, idtString, adtString},          {atInteger, idtInteger, adtInteger},
      {atDouble, idtDouble, adtDouble},          {atDateTime, idtDateTime, adtDateTime},
      {atDate, idtDate, adtDate},                {atTime, idtTime, adtTime},
      {atCurrency, idtCurrency, adtCurrency},    {atPercentage, idtPercentage, adtPercentage},
      {atISODateTime, idtISODateTime, adtDateTime}, {atBoolean, idtBoolean, adtBoolean},
      {atDuration, idtDuration, adtDuration},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(InputDataTypeOfColumnType(row.column), row.input) << row.column.ToInt();
    EXPECT_EQ(DataTypeOfInputDataType(row.input), row.data) << row.column.ToInt();
  }
  // A type without a mapping throws instead of falling back to text.
  EXPECT_THROW(InputDataTypeOfColumnType(TAttribType::FromInt(11)), lu::exception);
}

// The settings of data-source tables in documents of the current and of older versions.
TEST_F(TableDatasource, SettingsKeysAndTheOldCacheFlag) {
  // Reads the node as a document of the given major version and returns the live flag. The table
  // is a new one for each call, so no value is carried over.
  const auto load = [](const TBXMLNodePtr& node, int32_t major) {
    TTableDatasourceGeneric table;
    table.tofromXML(TLoadSave(lseLoadXML, TVersionSet(major, {}), ApplicationCurrentMinorVersion), node);
    return table.FLiveData;
  };
  const auto nodeWith = [](const std::string& key, const std::string& value) {
    const TBXMLNodePtr node = MakeBXMLNode("T");
    node->AddChild("FUID")->SetValue(TUID(0x53, 2).ToString());
    node->AddChild("Name")->SetValue("T");
    // An empty key gives a node without the setting, which tests the default.
    if (!key.empty()) node->AddChild(key)->SetValue(value);
    return node;
  };
  // Up to major version 113 the flag has the opposite sense: cached "True" means not live, and
  // "False" means live. From 114 on LiveData says it directly.
  EXPECT_FALSE(load(nodeWith("CacheToLUN", "True"), 113));
  EXPECT_TRUE(load(nodeWith("CacheToLUN", "False"), 113));
  // Without a key the table is live, in both versions.
  EXPECT_TRUE(load(nodeWith("", ""), 113));
  EXPECT_TRUE(load(nodeWith("", ""), 114));
  EXPECT_FALSE(load(nodeWith("LiveData", "False"), 114));
  // A current document ignores the old key.
  EXPECT_TRUE(load(nodeWith("CacheToLUN", "True"), 114));

  TTableDatasourceGeneric table;
  table.FUID = TUID(0x53, 1);
  table.FName = "T";
  // The three settings get values that differ from the ones a new table is expected to have, so
  // the reading below cannot succeed by default.
  table.FLiveData = false;
  table.ShareId = "share";
  table.AddOrganizationCodeAttr = true;
  const TBXMLNodePtr saved = MakeBXMLNode("T");
  table.tofromXML(TLoadSave(lseSaveXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion), saved);
  ASSERT_NE(saved->FindChild("LiveData"), nullptr);
  EXPECT_EQ(saved->FindChild("LiveData")->Value(), "False");
  // The old key is read from old documents but no longer written.
  EXPECT_EQ(saved->FindChild("CacheToLUN"), nullptr);
  TTableDatasourceGeneric read;
  read.tofromXML(TLoadSave(lseLoadXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion), saved);
  EXPECT_FALSE(read.FLiveData);
  EXPECT_EQ(read.ShareId, "share");
  EXPECT_TRUE(read.AddOrganizationCodeAttr);
}

TEST_F(TableDatasource, ScopeRoots) {
  EXPECT_EQ(Table->ScopeRootPath(dsNone), App.DataDir);
  EXPECT_EQ(Table->ScopeRootPath(dsCacheDataDir), App.DataDir);
  App.DataDir = "/data/app";
  // A missing slash at the end is added, so callers can append a file name directly.
  EXPECT_EQ(Table->ScopeRootPath(dsNone), "/data/app/");
  // With no data folder the folder of the application's file is the root: /apps/one/app.lum gives
  // /apps/one/.
  App.DataDir.clear();
  App.FileName = "/apps/one/app.lum";
  EXPECT_EQ(Table->ScopeRootPath(dsNone), "/apps/one/");
  // The native cache's relative names resolve where the cache folder is.
  EXPECT_EQ(Table->ScopeRootPath(dsCacheDataDir), "/apps/one/");
  // Scopes that have no root throw instead of returning an empty path, which would make names
  // relative to the working folder.
  EXPECT_THROW(Table->ScopeRootPath(dsApplicationBackwardCompat), lu::exception);
  EXPECT_THROW(Table->ScopeRootPath(TDSTableScope::FromInt(7)), lu::exception);
}

// A table of an application whose core has a configuration mode.
class TableDatasourceConfigured : public TableDatasource {
 protected:
  // Declared before the application that points to it, so it is destroyed after it.
  std::unique_ptr<TCore> Core;
  std::unique_ptr<TApplication> Configured;
  TSourcesTable* Source = nullptr;

  // A core of the temporary folder selected into the mode; a workspace opens with the dataset.
  void Configure(TConfigurationMode mode, TDataPathMode pathMode = dpmLegacy, const std::string& dataset = "") {
    // May be called several times in one test. The old table goes with its application, and the
    // application must go before the core is replaced. The new table starts with empty sources,
    // codes and counters, so a test has to set them again after each call.
    Source = nullptr;
    Configured.reset();
    Core = lu_test::MakeCoreAt(FTemp.path().toStdString() + "/", atWebLive,
                               lu_test::SettingsWithEnvironments({"prod"}, R"("DefaultEnvironment": "_legacy")"));
    switch (mode) {
      case cmLegacy:
        // The workspace "_none" selects the legacy mode.
        Core->SetWorkspace("_none", "", "");
        break;
      case cmWorkspace:
        lu_test::SelectWorkspace(*Core, "alice/ws", dataset);
        break;
      case cmEnvironment:
        Core->SetEnvironment("prod", "tag");
        break;
      case cmInstance:
        lu_test::SelectInstance(*Core, "prod", "inst", "tag");
        break;
    }
    // Set after the mode is selected and before the application is created on the core.
    Core->DataPathMode = pathMode;
    Configured = std::make_unique<TApplication>(Core.get());
    Configured->Opened = true;
    Configured->DataDir = FTemp.path().toStdString() + "/";
    auto table = std::make_unique<TSourcesTable>();
    table->FName = "U";
    table->FUID = TUID(0x54, 1);
    Source = static_cast<TSourcesTable*>(Configured->MultiDataSet().AddTableWithoutNode(std::move(table), true));
    TakeCollectedLogMessages();
  }
  void TearDown() override {
    // The pointer is cleared first, as the table goes with its application in the next line.
    Source = nullptr;
    Configured.reset();
    TableDatasource::TearDown();
  }
};

TEST_F(TableDatasourceConfigured, OrganizationUnionRootsFollowTheConfiguration) {
  // Calls the load directly as a union load from the cache scope and returns the message of the
  // exception, or an empty text if none came. The result of the load itself is not looked at.
  const auto unionError = [&](TSourcesTable& table) {
    std::vector<TDatasource*> sources;
    for (const auto& source : table.Sources) sources.push_back(source.get());
    try {
      table.LoadFromDatasources(sources, dsCacheDataDir, true);
    } catch (const lu::exception& e) {
      return std::string(e.what());
    }
    return std::string();
  };
  // An instance refuses before any source is looked at; the table has none here.
  Configure(cmInstance);
  EXPECT_EQ(unionError(*Source), "cmInstance: IsForOrganizationUnion should be handled during cache generation already.");
  // The workspace's data folder must be the organisation's own.
  Configure(cmWorkspace);
  EXPECT_EQ(unionError(*Source), "invalid organization directory.");

  // The environment's shared data must be recent enough.
  Configure(cmEnvironment);
  std::filesystem::create_directories(At("datax"));
  // The file lies in datax and not in the application's data folder, so finding it proves that a
  // union load uses another root.
  WriteFile(At("datax/org.txt"), "x\n1\n");
  Touch("datax/org.txt", -3 * 3600);
  Source->AddText("org.txt");
  // The file is three hours old: a limit of 2 hours refuses it, the limit of 4 below accepts it.
  Core->SharedDataMaxAgeHoursOverride = 2;
  EXPECT_EQ(unionError(*Source),
            "OrganizationUnion lun too old: U. Increasing the 'SharedDataMaxAgeHours' may solve this.");
  Core->SharedDataMaxAgeHoursOverride = 4;
  EXPECT_EQ(unionError(*Source), "");
  EXPECT_EQ(Source->FData->FRecordCount, 1);
}

TEST_F(TableDatasourceConfigured, OrganizationCodesReplaceTheOwnSourcesOnlyWhereTheyAreMerged) {
  WriteFile(At("a.txt"), "x\n1\n");
  // Without the merging data path mode the codes are ignored after the own sources were read.
  Configure(cmEnvironment);
  Source->AddText("a.txt");
  Source->Codes = {"org1", "org2"};
  Source->FForceReload = true;
  EXPECT_TRUE(Source->LoadData());
  // The codes did not stop the table from reading its own file.
  EXPECT_EQ(Source->Reads, 1);
  EXPECT_THAT(TakeCollectedLogMessages(), Contains("Warning: ignoring orgunioncodes."));
  // The ignored codes do not stop the cache from being written either.
  EXPECT_THAT(Source->SavedTo, ElementsAre("cache/"));
  EXPECT_THAT(Source->MergedLoads, IsEmpty());

  // Merged, without its own data: the own sources are skipped, the union is loaded and cached.
  Configure(cmEnvironment, dpmLoadAndMergeDataAndCreateCache);
  Source->AddText("a.txt");
  Source->Codes = {"org1", "org2"};
  Source->FForceReload = true;
  // Together with the codes and the merging mode this lets the table skip its own sources.
  Configured->LoadOwnData = false;
  EXPECT_TRUE(Source->LoadData());
  // The count is 0 because the new table starts at 0 and never read; a.txt is there and would have
  // loaded.
  EXPECT_EQ(Source->Reads, 0);
  EXPECT_TRUE(Source->SkipLoadData);
  EXPECT_THAT(Source->MergedLoads, ElementsAre(ElementsAre("org1", "org2")));
  EXPECT_THAT(Source->SavedTo, ElementsAre("cache/"));
  // One row per code, so the data set is the union and not the single row of a.txt.
  EXPECT_EQ(Source->FData->FRecordCount, 2);

  // A live table skips its own sources just the same, and holds an empty data set until a merge.
  Configure(cmEnvironment, dpmLoadAndMergeDataAndCreateCache);
  Source->AddText("a.txt");
  Source->Codes = {"org1"};
  Source->FLiveData = true;
  Configured->LoadOwnData = false;
  // Skipping is a success here, not a failure, even though no data was loaded.
  EXPECT_TRUE(Source->LoadData());
  EXPECT_EQ(Source->Reads, 0);
  ASSERT_NE(Source->FData, nullptr);
  EXPECT_EQ(Source->FData->FRecordCount, 0);
}

TEST_F(TableDatasourceConfigured, AWorkspaceReloadKeepsItsCacheLocally) {
  WriteFile(At("a.txt"), "x\n1\n");
  // Opened with a dataset, which the warning below names.
  Configure(cmWorkspace, dpmLegacy, "released");
  // The reload must write its cache below this folder and not to the normal "cache/", so the
  // dataset that was opened stays as it is.
  Configured->WorkspaceDataDir = "/workspace/data";
  Source->AddText("a.txt");
  Source->FForceReload = true;
  EXPECT_TRUE(Source->LoadData());
  EXPECT_THAT(Source->SavedTo, ElementsAre("/workspace/data/LUNCache/"));
  EXPECT_THAT(TakeCollectedLogMessages(),
              Contains("Warning: Table 'U' has been reloaded/updated locally. The loaded dataset 'released' has not "
                       "been updated. Use 'Export input dataset' to save a new dataset."));
}

TEST_F(TableDatasourceConfigured, AFailedLoadOutsideEnvironmentsFallsBackToTheCache) {
  // Both modes get the same failing source and the same filled cache, so the mode alone makes the
  // difference.
  for (const TConfigurationMode mode : {cmLegacy, cmEnvironment}) {
    SCOPED_TRACE(mode);
    Configure(mode);
    Source->AddText("gone.txt");
    Source->FForceReload = true;
    Source->CacheHolds = true;
    Source->CacheColumns = {{"c", {"9"}}};
    EXPECT_FALSE(Source->LoadData());
    // Legacy takes the one cached row; an environment stays empty and does not show old data after
    // a failed reload. The load reports failure in both.
    EXPECT_EQ(Source->FData->FRecordCount, mode == cmEnvironment ? 0 : 1);
  }
}

TEST_F(TableDatasource, OrganizationUnionsNeedAConfigurationThatHasThem) {
  std::vector<TDatasource*> none;
  // A union load has to use the cache scope; with dsNone an assertion fails before the
  // configuration is considered.
  EXPECT_THROW(Table->LoadFromDatasources(none, dsNone, true), lu::AssertionFailure);
  try {
    Table->LoadFromDatasources(none, dsCacheDataDir, true);
    // Reached if nothing was thrown; without it a load that passes would go unnoticed.
    FAIL();
  } catch (const lu::exception& e) {
    EXPECT_STREQ(e.what(), "OrganizationUnion not supported in legacy configuration");
  }
}

}  // namespace
}  // namespace DudizezAzevoz

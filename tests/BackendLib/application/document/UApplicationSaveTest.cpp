#include "SysUtils.h"
#include "UFileStreams.h"
#include "application/document/UApplication.h"
#include "application/merge/UApplicationMerge.h"
#include "attributes/UAttributeExpression.h"
#include "fixtures/core/ConfigRootTesting.h"
#include "fixtures/attributes/AttributeTesting.h"
#include "core/UCore.h"
#include "data/UTableDatasource.h"
#include "fixtures/common/CapturedStderr.h"
#include "fixtures/application/FreeSpace.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/common/TempFolder.h"
#include "fixtures/tables/DataSetTesting.h"
#include "log/ULogging.h"
#include "merge/UApplicationMerge.h"
#include "merge/UMergeConflict.h"
#include "merge/UThreewayMerge.h"
#include "model/UDependencyCallback.h"
#include "storage/UStreamCollection.h"
#include "storage/streams/UChunkedMemoryStream.h"
#include "tableitems/system/UTableItemLocale.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "tables/UVisualizationDataSet.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

namespace fs = std::filesystem;
using lu_test::ErrorText;
using testing::Contains;
using testing::HasSubstr;
using testing::Not;

using lu_test::FreeSpaceScope;

// A developer's workspace application opened from "sales.lup".
class SaveApplication : public lu_test::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    SetUUIDSeed(FixedUUIDSeed());
    TakeCollectedLogMessages();
    Path = At("sales.lup");
    {
      TApplication source(nullptr);
      source.InitNewApplication();
      TFileStream file(Path, fmCreate);
      source.WriteProjectDocument(file, "BXML", "", nullptr);
    }
    TDateTime none(0);
    App.OpenApplicationFromPath(Path, ldDoNotLoadData, 0, none);
    App.AttrCacheJobSink = [this](std::string path, std::unique_ptr<TStream> stream) {
      Jobs.push_back(path);
      EXPECT_NE(stream, nullptr);
    };
  }
  void TearDown() override { TakeCollectedLogMessages(); }

  // Moves the file's modification time as another writer would.
  void TouchLater(const std::string& path) {
    fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(5));
  }

  // A core of the configuration root "cfg/"; the session is a designer's (designers are superadmins)
  // unless the setup changes it before the selection.
  std::unique_ptr<TCore> MakeCore(TApplicationType type, const std::function<void(TCore&)>& setup = {}) const {
    auto core = lu_test::MakeCoreAt(At("cfg/"), type, lu_test::SettingsWithEnvironments({"prod"}));
    core->DesignerMode = true;
    core->UserSession.UserId = "7";
    core->UserSession.SuperAdminUserName = "alice";
    if (setup) setup(*core);
    return core;
  }
  // The designer's workspace "alice/ws1", selected with the dataset.
  std::unique_ptr<TCore> InWorkspace(const std::function<void(TCore&)>& setup = {},
                                     const std::string& dataset = "") const {
    auto core = MakeCore(atWebLive, setup);
    lu_test::SelectWorkspace(*core, "alice/ws1", dataset);
    return core;
  }
  std::string WorkspaceFolder() const { return At("cfg/workspaces/alice/ws1/"); }

  const std::unique_ptr<TCore> DesignerCore{InWorkspace()};
  TCore& Core{*DesignerCore};
  TApplication App{&Core};
  std::string Path;
  std::vector<std::string> Jobs;
};

TEST_F(SaveApplication, GuardsAgainstForbiddenAndNewerFiles) {
  // Saving twice: the second compares with the time the first stored.
  EXPECT_NO_THROW(App.SaveProjectFile("BXML", nullptr));
  EXPECT_NO_THROW(App.SaveProjectFile("BPLN", nullptr));
  // Another writer blocks every later save until reopening.
  TouchLater(Path);
  const std::string before = ReadFile(Path);
  EXPECT_EQ(ErrorText([&] { App.SaveProjectFile("BXML", nullptr); }), "File on disk is newer than expected.");
  EXPECT_EQ(ErrorText([&] { App.SaveProjectFile("BXML", nullptr); }), "File on disk is newer than expected.");
  EXPECT_EQ(ReadFile(Path), before);
  // A deleted file has the time 0.
  App.FileDate = ProjectFileDate(Path);
  fs::remove(Path);
  EXPECT_EQ(ErrorText([&] { App.SaveProjectFile("BXML", nullptr); }), "File on disk is newer than expected.");
  App.FileDate = TDateTime(0);
  EXPECT_NO_THROW(App.SaveProjectFile("BXML", nullptr));
  EXPECT_TRUE(fs::exists(Path));

  // The designer above is a superadmin: designers are superadmins, and only they save.
  const struct {
    const char* name;
    std::function<std::unique_ptr<TCore>()> core;
  } forbidden[] = {
      {"NoDeveloper", [&] { return InWorkspace([](TCore& c) { c.DesignerMode = false; }); }},
      {"NoSuperAdmin", [&] { return InWorkspace([](TCore& c) { c.UserSession.SuperAdminUserName.clear(); }); }},
      {"ReadOnlyDesigner", [&] { return InWorkspace([](TCore& c) { c.DesignerReadOnly = true; }); }},
      {"Environment",
       [&] {
         auto c = MakeCore(atWebLive);
         c->SetEnvironment("prod", "tag");
         return c;
       }},
      {"InstanceData", [&] { return InWorkspace({}, "_instance_"); }},
  };
  for (const auto& f : forbidden) {
    const std::unique_ptr<TCore> core = f.core();
    TApplication app(core.get());
    app.FileName = Path;
    app.FileDate = ProjectFileDate(Path);
    EXPECT_EQ(ErrorText([&] { app.SaveProjectFile("BXML", nullptr); }), "Saving is not allowed.") << f.name;
  }
  // A data server may always save.
  EXPECT_TRUE(MakeCore(atDataServer, [](TCore& c) { c.UserSession.Reset(); })->AllowSaving());
}

// The free space reported for the folder does not stop a save: the old file is replaced only when the
// new one is written whole.
TEST_F(SaveApplication, LittleReportedFreeSpaceDoesNotStopTheSave) {
  const std::string before = ReadFile(Path);
  App.Settings.Version = "changed";
  {
    const FreeSpaceScope full(10);
    EXPECT_NO_THROW(App.SaveProjectFile("BPLN", nullptr));
    EXPECT_NE(ReadFile(Path), before);
    EXPECT_TRUE(App.AutoSave(nullptr));
  }
  TApplication reread(nullptr);
  reread.FileName = Path;
  reread.ReloadFromFile();
  EXPECT_EQ(reread.Settings.Version, "changed");
  EXPECT_THAT(TakeCollectedLogMessages(), Not(Contains(HasSubstr("Error: AutoSave: "))));
}

// Two autosaves within a minute save the file twice but queue the attribute cache once; the
// throttle follows the time of the last queued cache.
TEST_F(SaveApplication, AutoSaveThrottlesTheAttributeCache) {
  App.CacheFileName = At("sales.lup");
  EXPECT_TRUE(App.AutoSave(nullptr));
  TouchLater(Path);
  const TDateTime touched = ProjectFileDate(Path);
  App.FileDate = touched;
  EXPECT_TRUE(App.AutoSave(nullptr));
  // The second save takes the date of the file it wrote. (Two saves can share one file-system time
  // tick, so the first save's date is no witness; the touched date lies five seconds ahead.)
  EXPECT_NE(App.FileDate.Val(), touched.Val());
  EXPECT_EQ(App.FileDate.Val(), ProjectFileDate(Path).Val());
  EXPECT_EQ(Jobs, std::vector<std::string>{At("sales.lup")});
  // A cache queued just now holds the next one back; one queued two minutes ago does not.
  App.LastAttrCacheSave = Now();
  EXPECT_TRUE(App.AutoSave(nullptr));
  EXPECT_EQ(Jobs.size(), 1u);
  App.LastAttrCacheSave = TDateTime(Now().Val() - 2.0 / 1440);
  EXPECT_TRUE(App.AutoSave(nullptr));
  EXPECT_EQ(Jobs.size(), 2u);
  EXPECT_NE(App.LastAttrCacheSave.Val(), 0.0);

  // Outside a workspace nothing is written, in a data server too.
  for (const TApplicationType type : {atWebLive, atDataServer}) {
    const std::unique_ptr<TCore> core = MakeCore(type);
    core->SetEnvironment("prod", "tag");
    TApplication app(core.get());
    app.FileName = At("never.lup");
    EXPECT_FALSE(app.AutoSave(nullptr));
    EXPECT_FALSE(fs::exists(At("never.lup")));
  }
}

TEST_F(SaveApplication, AutoSaveRefusesAnotherBuild) {
  fs::create_directories(WorkspaceFolder() + ".lu");
  WriteFile(WorkspaceFolder() + ".lu/buildver.txt", "build-1");
  // The program runs from the installed build "build-2".
  std::optional<lu_test::TScopedInstallLayout> build;
  build.emplace(lu_test::LayoutAt(At("cfg/builds/build-2/bin/Lumora"), At("cfg/")));
  const std::string before = ReadFile(Path);
  App.ApplicationName = "changed";
  EXPECT_FALSE(App.AutoSave(nullptr));
  EXPECT_EQ(ReadFile(Path), before);
  const std::vector<std::string> log = TakeCollectedLogMessages();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_THAT(log[0], testing::StartsWith("Error: AutoSave: Unable to save: Build was changed"));
  EXPECT_THAT(ErrorText([&] { App.SaveProjectFile("BPLN", nullptr); }),
              testing::StartsWith("Unable to save: Build was changed"));
  EXPECT_EQ(ReadFile(Path), before) << "a save of its own is refused too";
  EXPECT_THAT(ErrorText([&] { App.VerifySaveAndReload(); }),
              testing::StartsWith("Unable to save: Build was changed, reload your developer UI."))
      << "every write of the document keeps to the workspace's build";
  EXPECT_EQ(ErrorText([&] { Core.CheckWorkspaceBuild(""); }),
            "Unable to save: Build was changed, reload your developer UI.\n\nTrying to save using build 'build-2' "
            "while workspace is configured to use 'build-1'");
  // The same build, or none recorded, saves.
  build.reset();
  build.emplace(lu_test::LayoutAt(At("cfg/builds/build-1/bin/Lumora"), At("cfg/")));
  EXPECT_TRUE(App.AutoSave(nullptr));
}

std::unique_ptr<TStream> StreamOf(const std::string& text) { return std::make_unique<TStringStream>(text); }

// The attribute cache file is replaced only by a complete new one.
TEST_F(SaveApplication, AttributeCacheFileIsReplacedWhole) {
  const std::string base = At("sales.lup");
  SaveAttributeCache(base, StreamOf("first"));
  EXPECT_EQ(ReadFile(base + ".cache"), "first");
  // A stale temporary file of an interrupted save is cleared away.
  WriteFile(base + ".cache.saving", "stale");
  SaveAttributeCache(base, StreamOf("second"));
  EXPECT_EQ(ReadFile(base + ".cache"), "second");
  EXPECT_FALSE(fs::exists(base + ".cache.saving"));
  // A temporary name that cannot be cleared stops the save, and the old cache stays.
  fs::create_directories(base + ".cache.saving/busy");
  EXPECT_EQ(ErrorText([&] { SaveAttributeCache(base, StreamOf("third")); }), "Concurrent save operation detected.");
  EXPECT_EQ(ReadFile(base + ".cache"), "second");
  fs::remove_all(base + ".cache.saving");
  // Not enough room: logged, and the old cache stays.
  {
    const FreeSpaceScope full(3);
    SaveAttributeCache(base, StreamOf("fourth"));
  }
  EXPECT_EQ(ReadFile(base + ".cache"), "second");
  EXPECT_THAT(TakeCollectedLogMessages(),
              Contains("Error: Attrcache not saved because disk was full, free more disk space."));
  // A free space that cannot be known does not stop the save.
  {
    const FreeSpaceScope unknown(-1);
    SaveAttributeCache(base, StreamOf("fifth"));
  }
  EXPECT_EQ(ReadFile(base + ".cache"), "fifth");
}

// The tables' records come back through the data-cache file; a damaged file is a miss with a log
// line and changes nothing.
TEST_F(SaveApplication, AttributeCacheRoundTrip) {
  auto table = std::make_unique<TTableDatasourceGeneric>();
  table->FName = "Orders";
  table->FUID = TUID(0x30, 1);
  TTable* orders = App.MultiDataSet().AddTableWithoutNode(std::move(table), true);
  orders->SetCreationStamp(TDateTime(45000.25));
  // Only a table that knows its three hashes has a record.
  orders->FInputHash = THash128{1, 2};
  orders->FSettingsHash = THash128{3, 4};
  orders->FOutputHash = THash128{5, 6};
  const std::string base = At("sales.lup");
  SaveAttributeCache(base, App.SaveAttributeCacheToStream(0));
  orders->ClearInitializationState();
  orders->SetCreationStamp(TDateTime(1.0));
  App.LoadAttributeCache(base);
  EXPECT_EQ(orders->CreationStamp().Val(), 45000.25);
  EXPECT_EQ(orders->FOutputHash, (THash128{5, 6}));
  EXPECT_EQ(App.AttrCacheSize, FileSize(base + ".cache"));
  EXPECT_NE(App.AttrCacheDate.Val(), 0.0);

  WriteFile(base + ".cache", "not a cache");
  orders->ClearInitializationState();
  orders->SetCreationStamp(TDateTime(2.0));
  const std::string printed = lu_test::CapturedStderr([&] { App.LoadAttributeCache(base); });
  EXPECT_EQ(orders->CreationStamp().Val(), 2.0);
  EXPECT_EQ(App.AttrCacheSize, FileSize(base + ".cache"));
  EXPECT_THAT(printed, HasSubstr("Info: Failed to open attribute cache: Invalid StreamCollection File"));
}

// Bit 0 of the options computes what was never computed, so that the snapshot holds its output.
TEST_F(SaveApplication, AttributeCacheSnapshotWithBitZeroComputesEveryItem) {
  TTable* global = App.MultiDataSet().GetGlobalTable();
  auto owned = std::make_unique<TAttributeExpression>(global);
  owned->SetUID(TUID(0x30, 3));
  owned->SetName("Five");
  owned->SetDisplayName("Five");
  owned->SetExpression("2 + 3");
  TTableItem* five = global->AddAttributeWithNode(std::move(owned), true, true, TUID::TreeRootId(), 0);
  ASSERT_FALSE(five->Initialized());
  // The end user's language, as an application opened with its data has it: the full snapshot
  // renders the dashboards, whose captions are translated.
  App.GetTableItemLocale(NoDependencyTracking)->SetLocale("en");
  std::unique_ptr<TChunkedMemoryStream> full = App.SaveAttributeCacheToStream(1);
  // Read before anything asks for the item's hash, which would compute it.
  ASSERT_TRUE(five->Initialized());
  TStreamCollectionReader reader(full->CreateReadOnlyDuplicate());
  EXPECT_TRUE(reader.Contains(skAttributeStream, five->UID(), five->OutputHash()));
}

// The cache file keeps a table's large columns on the file's 32-byte grid, so that reopening maps
// them from the file instead of reading and copying every record.
TEST_F(SaveApplication, AttributeCacheMapsLargeColumnsFromTheFile) {
  auto table = std::make_unique<TTableDatasourceGeneric>();
  table->FName = "Orders";
  table->FUID = TUID(0x30, 2);
  auto* orders = static_cast<TTableDatasourceGeneric*>(App.MultiDataSet().AddTableWithoutNode(std::move(table), true));
  std::vector<std::string> customers;
  for (int i = 0; i < 3000; ++i) customers.push_back("customer-" + std::to_string(i * 7 % 3000));
  orders->SetDataSet(lu_test::MakeDataSet({{"Customer", customers}}));
  orders->FInputHash = THash128{1, 2};
  orders->FSettingsHash = THash128{3, 4};
  orders->FOutputHash = THash128{5, 6};
  const std::string base = At("sales.lup");
  SaveAttributeCache(base, App.SaveAttributeCacheToStream(0));
  orders->ClearInitializationState();
  orders->SetDataSet(nullptr);
  TakeCollectedLogMessages();
  App.LoadAttributeCache(base);
  EXPECT_THAT(TakeCollectedLogMessages(), Not(Contains(HasSubstr("mmap"))));
  ASSERT_NE(orders->FData, nullptr);
  EXPECT_EQ(lu_test::TextsOf(*orders->FData, 0), customers);
  const TAttributeValues& values = orders->FData->FColumns.at(0)->Values;
  EXPECT_TRUE(values.FUniqueValues.Chars.IsFileMapped());
  EXPECT_TRUE(values.FUniqueValues.Positions.IsFileMapped());
  EXPECT_TRUE(values.FValueIndexes.PackedData().IsFileMapped());
}

TEST_F(SaveApplication, VerifyAndRedoMerge) {
  EXPECT_NO_THROW(App.VerifySaveAndReload());
  EXPECT_EQ(ErrorText([&] { App.RedoMerge(); }), "No conflicts, cannot redo merge.");
}

// Merging again starts over from the three stored versions: what was changed in the merged
// application since is gone, the undecided setting is a pending conflict again, and the
// application keeps its file name.
TEST(RedoMerge, MergesTheStoredVersionsAgain) {
  SetUUIDSeed(FixedUUIDSeed());
  const TLoadSave save(lseSaveXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
  const TLoadSave load(lseLoadXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
  const TBXMLNodePtr stored = MakeBXMLNode("LumoraProjectFile");
  {
    TApplication first(nullptr);
    first.tofromXML(save, stored);
  }
  TApplication base(nullptr), mine(nullptr), thrs(nullptr);
  for (TApplication* version : {&base, &mine, &thrs}) version->tofromXML(load, stored);
  base.DisplaySettings.NullValueDisplayString = "base";
  mine.DisplaySettings.NullValueDisplayString = "mine";
  thrs.DisplaySettings.NullValueDisplayString = "thrs";
  mine.DisplaySettings.NumberSuffixString = " units";
  const std::unique_ptr<TApplication> merged = MergeApplications({&base, &mine, &thrs});
  ASSERT_TRUE(merged->hasConflicts());
  const std::string undecided = merged->DisplaySettings.NullValueDisplayString;
  const int64_t conflicts = merged->MergeConflict->CountConflicts();
  merged->FileName = "sales.lup";
  merged->DisplaySettings.NullValueDisplayString = "by hand";
  merged->DisplaySettings.NumberSuffixString = "by hand";

  merged->RedoMerge();
  ASSERT_TRUE(merged->hasConflicts());
  EXPECT_EQ(merged->MergeConflict->CountConflicts(), conflicts);
  EXPECT_EQ(merged->MergeConflict->MergedApplication(), merged.get());
  EXPECT_EQ(merged->DisplaySettings.NullValueDisplayString, undecided);
  EXPECT_EQ(merged->DisplaySettings.NumberSuffixString, " units");
  EXPECT_EQ(merged->FileName, "sales.lup");
  EXPECT_TRUE(merged->Opened);
}

}  // namespace
}  // namespace DudizezAzevoz

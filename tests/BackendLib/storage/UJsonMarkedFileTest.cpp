/*
 * Checks a small string map kept as a family of files in one folder, where the name of a marker
 * file tells which JSON version is current. An update passes the current map to a callback, writes
 * the result under a new version and moves the marker to it. Readers look for the single marker
 * and wait up to JsonMarkerWaitLimit while there is none or more than one. The tests look at the
 * files directly, plant broken states by hand, and run two processes against the same family.
 */
#include "storage/UJsonMarkedFile.h"

#include "UExceptions.h"
#include "fixtures/common/TestPrograms.h"
#include "fixtures/storage/StreamProbes.h"
#include "osapi/OSApiProcess.h"
#include "uid/UUID.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/time.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>

using testing::HasSubstr;

namespace {

namespace fs = std::filesystem;
using namespace DudizezAzevoz;
using lu_test::MessageOf;
using TStringMap = std::map<std::string, std::string>;

std::set<std::string> FilesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

// Creates an empty file, or empties an existing one. That is enough for a marker, whose name
// carries the information.
void Touch(const fs::path& path) { std::ofstream(path, std::ios::binary).flush(); }

class JsonMarkedFile : public testing::Test {
 protected:
  void SetUp() override {
    SetUUIDSeed(FixedUUIDSeed());
    // Taken from the random device because the identifiers are seeded with a fixed value above,
    // and separate runs must not share a folder.
    FFolder = fs::temp_directory_path() / ("lumora-marked-" + std::to_string(std::random_device{}()));
    fs::create_directories(FFolder);
    // The limit is global to the process; some tests lower it to 50 ms, and TearDown puts it back
    // for the others.
    FSavedLimit = JsonMarkerWaitLimit.load();
  }
  void TearDown() override {
    JsonMarkerWaitLimit = FSavedLimit;
    fs::remove_all(FFolder);
  }
  std::string Folder() const { return FFolder.string(); }

  fs::path FFolder;
  int64_t FSavedLimit = 0;
};

TEST_F(JsonMarkedFile, FirstUpdateCreatesTheFamily) {
  // Filled beforehand, so that finding it empty later proves the callback was given an empty map.
  TStringMap seen{{"x", "y"}};
  UpdateJsonMarkedFile(Folder(), "db", [&](TStringMap& map) {
    seen = map;
    map["a"] = "1";
  });
  EXPECT_TRUE(seen.empty()) << "a new family starts from {}";
  const auto files = FilesIn(FFolder);
  ASSERT_EQ(files.size(), 3u);
  EXPECT_TRUE(files.count("create.db.marker.create"));
  std::string marker;
  std::string json;
  for (const auto& f : files) {
    // The suffix ".db.marker" has 10 characters and ".db.json" has 8; what remains is the version.
    // The third file ends in ".create" and matches neither.
    if (f.ends_with(".db.marker")) marker = f.substr(0, f.size() - 10);
    if (f.ends_with(".db.json")) json = f.substr(0, f.size() - 8);
  }
  EXPECT_THAT(marker, testing::MatchesRegex("[0-9A-F]{32}-[A-Za-z0-9]{8}"));
  EXPECT_EQ(marker, json);
  EXPECT_EQ(GetJsonMarkedFileVersion(Folder(), "db"), marker);
  EXPECT_EQ(ReadJsonMarkedFile(Folder(), "db"), (TStringMap{{"a", "1"}}));
}

TEST_F(JsonMarkedFile, UpdatesBuildOnEachOther) {
  for (int i = 0; i < 5; ++i) {
    UpdateJsonMarkedFile(Folder(), "index", [&](TStringMap& map) { map["k" + std::to_string(i)] = "v"; });
  }
  EXPECT_EQ(ReadJsonMarkedFile(Folder(), "index").size(), 5u);
  // Each update replaces the marker of the one before, so five updates still leave one.
  EXPECT_EQ(ListJsonMarkers(Folder(), "index").size(), 1u);
}

TEST_F(JsonMarkedFile, InitialMarkerAndMissingFolder) {
  CreateInitialJsonMarker(Folder(), "runid");
  EXPECT_EQ(ListJsonMarkers(Folder(), "runid"), std::vector<std::string>{"create.runid.marker"});
  // The initial marker stands for "no version yet": the version is empty and so is the map.
  EXPECT_EQ(GetJsonMarkedFileVersion(Folder(), "runid"), "");
  EXPECT_TRUE(ReadJsonMarkedFile(Folder(), "runid").empty());

  const std::string missing = (FFolder / "nope").string();
  EXPECT_EQ(MessageOf([&] { CreateInitialJsonMarker(missing, "db"); }), "Directory does not exist: " + missing);
  // Reading from a missing folder gives empty results, while creating or updating there throws and
  // does not create the folder.
  EXPECT_EQ(GetJsonMarkedFileVersion(missing, "db"), "");
  EXPECT_TRUE(ReadJsonMarkedFile(missing, "db").empty());
  EXPECT_THROW(UpdateJsonMarkedFile(missing, "db", [](TStringMap&) {}), FileError);
  EXPECT_FALSE(fs::exists(missing));
}

TEST_F(JsonMarkedFile, MarkersAsAStateWord) {
  Touch(FFolder / "a~b.status.marker");
  // A tilde in the file name is read back as a slash, which a file name cannot contain.
  EXPECT_EQ(GetJsonMarkedFileVersion(Folder(), "status"), "a/b");
  fs::remove(FFolder / "a~b.status.marker");
  Touch(FFolder / "error.status.marker");
  // The new state comes before the expected old one. No marker "ok" exists, so nothing moves and
  // the result is false.
  EXPECT_FALSE(MoveJsonMarker(Folder(), "status", "error", "ok"));
  EXPECT_TRUE(MoveJsonMarker(Folder(), "status", "fixed", "error"));
  EXPECT_EQ(GetJsonMarkedFileVersion(Folder(), "status"), "fixed");
  // An empty old state creates the marker without needing an earlier one.
  EXPECT_TRUE(MoveJsonMarker(Folder(), "cleanup", "ok", ""));
  EXPECT_EQ(ListJsonMarkers(Folder(), "cleanup"), std::vector<std::string>{"ok.cleanup.marker"});
}

TEST_F(JsonMarkedFile, CallbackSignals) {
  UpdateJsonMarkedFile(Folder(), "db", [](TStringMap& map) { map["a"] = "1"; });
  const auto before = FilesIn(FFolder);
  UpdateJsonMarkedFile(Folder(), "db", [](TStringMap& map) {
    map["a"] = "2";
    // Ends the update quietly: no exception reaches the caller, the change to the map is dropped,
    // and the folder keeps the same files.
    throw AbortSignal();
  });
  EXPECT_EQ(FilesIn(FFolder), before);

  int calls = 0;
  EXPECT_EQ(MessageOf([&] {
              UpdateJsonMarkedFile(Folder(), "db", [&](TStringMap&) {
                ++calls;
                // Asks for the callback to be run again later, until the time allowed is used up;
                // hence at least two calls before the error.
                throw TimeOutSignal{0.0001, 0.001};
              });
            }),
            "Initialize Errors: UpdateJsonMarkedFile timed out (db)");
  EXPECT_GE(calls, 2);
  EXPECT_EQ(
      MessageOf([&] { UpdateJsonMarkedFile(Folder(), "db", [](TStringMap&) { throw std::runtime_error("own"); }); }),
      "own");
  // None of the three failed updates has changed what the first one stored.
  EXPECT_EQ(ReadJsonMarkedFile(Folder(), "db"), (TStringMap{{"a", "1"}}));
}

TEST_F(JsonMarkedFile, OldVersionsArePrunedButTheNewestOlderThanAMinuteStays) {
  // Three old versions with modification times 10, 5 and 0.5 minutes ago.
  const auto now = fs::file_time_type::clock::now();
  // Ages in seconds. After the update old1 goes, old2 stays as the newest version older than a
  // minute, and old3 stays because it is younger than that.
  const std::pair<const char*, int> old[] = {{"old1", 600}, {"old2", 300}, {"old3", 30}};
  for (const auto& [version, seconds] : old) {
    const fs::path p = FFolder / (std::string(version) + ".db.json");
    // The temporary stream is closed at the end of this statement, so writing cannot overwrite the
    // modification time set next.
    std::ofstream(p) << "{}";
    fs::last_write_time(p, now - std::chrono::seconds(seconds));
  }
  Touch(FFolder / "old3.db.marker");
  UpdateJsonMarkedFile(Folder(), "db", [](TStringMap& map) { map["a"] = "1"; });
  const auto files = FilesIn(FFolder);
  EXPECT_FALSE(files.count("old1.db.json"));
  EXPECT_TRUE(files.count("old2.db.json"));
  EXPECT_TRUE(files.count("old3.db.json"));
}

TEST_F(JsonMarkedFile, AStuckFamilyFailsInsteadOfWaitingForever) {
  // A process died after the tombstone and before the initial marker.
  Touch(FFolder / "create.db.marker.create");
  JsonMarkerWaitLimit = 50;
  // rfind with position 0 returns 0 just when the message starts with this text.
  EXPECT_EQ(MessageOf([&] { GetJsonMarkedFileVersion(Folder(), "db"); }).rfind("Timed out after 50 ms", 0), 0u);
  // Two markers that never become one.
  Touch(FFolder / "a.db.marker");
  Touch(FFolder / "b.db.marker");
  EXPECT_THAT(MessageOf([&] { ReadJsonMarkedFile(Folder(), "db"); }), HasSubstr("waiting for a single marker"));
}

// The folder goes away while the callback runs, in ways that no permission bypasses:
// the update gives up with the reason it could not write, not only that it waited.
TEST_F(JsonMarkedFile, FolderThatBecomesUnwritableMidUpdateFailsWithTheCause) {
  const struct {
    const char* name;
    fs::path folder;
    // The path that is deleted and replaced by a file: the family folder itself, or its parent, so
    // that the folder's path then runs through a file.
    fs::path replacedByFile;
  } cases[] = {{"FolderBecomesAFile", FFolder / "family", FFolder / "family"},
               {"FolderBelowAFile", FFolder / "parent" / "family", FFolder / "parent"}};
  JsonMarkerWaitLimit = 50;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::create_directories(c.folder);
    const std::string folder = c.folder.string() + "/";
    const std::string message = MessageOf([&] {
      UpdateJsonMarkedFile(c.folder.string(), "db", [&](TStringMap& map) {
        map["a"] = "1";
        // By now the update has read the old state and has yet to write the new one, so the
        // failure hits the creation of the version file.
        fs::remove_all(c.replacedByFile);
        Touch(c.replacedByFile);
      });
    });
    // The file was never created, so the cause names no file.
    EXPECT_EQ(message, "Timed out after 50 ms creating a version file for 'db' in " + folder +
                           "; last error: CreateUniqueFile failed for ");
  }
}

TEST_F(JsonMarkedFile, TwoProcessesUpdatingAtOnceLoseNothing) {
  constexpr int Count = 60;
  const std::string worker = lu_test::ProgramBesideTest("json_marked_file_worker");
  ASSERT_FALSE(worker.empty());
  OSApi::TStandardHandlesProcess first;
  OSApi::TStandardHandlesProcess second;
  // Both workers are started before either is waited for, so that their updates overlap.
  for (auto [process, key] : {std::pair{&first, "a"}, {&second, "b"}}) {
    process->start(QString::fromStdString(worker),
                   QStringList{QString::fromStdString(Folder()), "db", QString::number(Count), key});
  }
  for (QProcess* process : {&first, &second}) {
    ASSERT_TRUE(process->waitForFinished(120000));
    EXPECT_EQ(process->exitCode(), 0) << process->readAllStandardError().toStdString();
  }
  const TStringMap map = ReadJsonMarkedFile(Folder(), "db");
  // Each worker makes 60 updates to the shared counter. If one had overwritten the other's result,
  // the sum would fall short of 120; the log then tells whose entries are missing.
  EXPECT_EQ(map.at("counter"), std::to_string(2 * Count));
  const std::string log = map.at("log");
  EXPECT_EQ(std::count(log.begin(), log.end(), 'a'), Count);
  EXPECT_EQ(std::count(log.begin(), log.end(), 'b'), Count);
  EXPECT_EQ(ListJsonMarkers(Folder(), "db").size(), 1u);
}

}  // namespace

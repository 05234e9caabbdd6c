#include "storage/UWriteCacheFileStream.h"

#include "UFileStreams.h"
#include "UStreams.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/common/TempFolder.h"
#include "fixtures/common/TestScale.h"
#include "log/ULogging.h"
#include "lu/on_leave.h"
#include "storage/UStreamCollection.h"
#include "storage/document/UStreamLoadSave.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

namespace fs = std::filesystem;
using lu_test::ErrorText;
using testing::Contains;
using testing::UnorderedElementsAreArray;

const TLoadSave LoadContext(lseLoadBinary, TVersionSet(), TVersionSet());
const TLoadSave SaveContext(lseSaveBinary, TVersionSet(), TVersionSet());

class CacheFiles : public lu_test::TempFolderTest {
 protected:
  void TearDown() override { SetCacheFileDeleteFunction(nullptr); }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(FTemp.path().toStdString()))
      names.push_back(entry.path().filename().string());
    return names;
  }
};

// Files beside the base path "app", which of them cannot be deleted, the offset, and what a load and
// a save name; the save's deletions leave the remaining files.
TEST_F(CacheFiles, NamesAndNumbering) {
  const struct {
    const char* name;
    std::vector<std::string> files;
    std::set<std::string> undeletable;
    int32_t offset;
    std::string load;
    std::string save;
    std::vector<std::string> left;
  } cases[] = {
      {"nothing", {}, {}, 0, "", "app.cache", {}},
      {"highest number wins, odd names ignored",
       {"app.cache", "app.2.cache", "app.x.cache", "app.-1.cache", "app..cache", "app.99999999999.cache"},
       {},
       0,
       "app.2.cache",
       "app.cache",
       {"app.x.cache", "app.-1.cache", "app..cache", "app.99999999999.cache"}},
      {"an open numbered file stays and the next is above it",
       {"app.cache", "app.1.cache", "app.2.cache"},
       {"app.2.cache"},
       0,
       "app.2.cache",
       "app.3.cache",
       {"app.2.cache"}},
      {"an undeletable plain file is passed by number 0", {"app.cache"}, {"app.cache"}, 0, "app.cache", "app.0.cache",
       {"app.cache"}},
      {"the offset counts above", {"app.4.cache"}, {"app.4.cache"}, 2, "app.4.cache", "app.7.cache", {"app.4.cache"}},
      // The name is made again from the number, so such a file is found by number but never opened.
      {"the number ends at the next dot", {"app.5.old.cache"}, {}, 0, "app.5.cache", "app.cache", {}},
      {"other names are no cache files", {"app.cache.saving", "apple.1.cache", "app.lup", "app.3.cachex"}, {}, 0,
       "", "app.cache", {"app.cache.saving", "apple.1.cache", "app.lup", "app.3.cachex"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& file : Names()) fs::remove(At(file));
    for (const std::string& file : c.files) WriteFile(At(file), "x");
    SetCacheFileDeleteFunction([&](const std::string& path) {
      return !c.undeletable.contains(fs::path(path).filename().string()) && fs::remove(path);
    });
    const std::string base = At("app");
    EXPECT_EQ(CacheFileName(base, LoadContext, 0), c.load.empty() ? "" : At(c.load));
    // Loading deletes nothing.
    EXPECT_EQ(Names().size(), c.files.size());
    EXPECT_EQ(CacheFileName(base, SaveContext, c.offset), At(c.save));
    EXPECT_THAT(Names(), UnorderedElementsAreArray(c.left));
  }
  EXPECT_EQ(CacheFileName("", LoadContext, 0), "");
}

// A cache file image: a stream collection with one sub-stream of the given size filled with one byte.
std::string CollectionImage(char fill, size_t size) {
  std::string image;
  {
    TStreamCollectionWriter writer(std::make_unique<TStringStream>(), false);
    auto stream = writer.OpenStream(lsmSave, skExtraInfo, TUID(), THash128());
    const std::string bytes(size, fill);
    stream->WriteBuffer(bytes.data(), bytes.size());
    stream.reset();
    writer.Finish();
    auto& base = static_cast<TStringStream&>(writer.BaseStream());
    image = base.TakeData();
  }
  return image;
}

// Reads a whole open cache file as a reader would; a half-written file fails here.
char FillOfCacheFile(std::unique_ptr<TStream> file) {
  TStreamCollectionReader reader(std::move(file));
  auto stream = reader.OpenStream(lsmLoad, skExtraInfo, TUID(), THash128());
  if (!stream) throw lu::exception("no header");
  std::string bytes(static_cast<size_t>(stream->GetSize()), '\0');
  stream->ReadBuffer(bytes.data(), bytes.size());
  if (bytes.empty() || bytes.find_first_not_of(bytes[0]) != std::string::npos) throw lu::exception("mixed bytes");
  return bytes[0];
}

char FillOfCacheFile(const std::string& path) { return FillOfCacheFile(std::make_unique<TFileStream>(path, fmOpenRead)); }

TEST_F(CacheFiles, WriterCommitsUnderTheNextNameAndRefusesASecondWriter) {
  const std::string base = At("app");
  WriteFile(base + ".cache.saving", "stale bytes of a failed save");
  {
    TWriteCacheFileStream writer(base);
    EXPECT_EQ(writer.TempFilename(), base + ".cache.saving");
    // What the failed save left is gone.
    EXPECT_EQ(fs::file_size(base + ".cache.saving"), 0u);
    EXPECT_EQ(ErrorText([&] { TWriteCacheFileStream second(base); }), "Concurrent save operation detected.");
    TStringStream payload(CollectionImage('a', 100));
    writer.WriteFrom(payload);
    writer.Commit();
    EXPECT_FALSE(fs::exists(base + ".cache.saving"));
  }
  EXPECT_EQ(FillOfCacheFile(base + ".cache"), 'a');

  // A temporary name that cannot be a file stops the save before anything is removed.
  fs::create_directories(base + ".cache.saving/busy");
  TStringStream payload(CollectionImage('b', 100));
  EXPECT_EQ(ErrorText([&] { WriteCacheFile(base, payload, -1); }), "Concurrent save operation detected.");
  EXPECT_EQ(FillOfCacheFile(base + ".cache"), 'a');
  fs::remove_all(base + ".cache.saving");

  // Too little room: logged, nothing changes.
  TakeCollectedLogMessages();
  WriteCacheFile(base, payload, 10);
  EXPECT_THAT(TakeCollectedLogMessages(),
              Contains("Error: Attrcache not saved because disk was full, free more disk space."));
  EXPECT_EQ(FillOfCacheFile(base + ".cache"), 'a');
  WriteCacheFile(base, payload, -1);
  EXPECT_EQ(FillOfCacheFile(base + ".cache"), 'b');
}

TEST_F(CacheFiles, RenameThatAlwaysFailsStopsAfterAHundredTries) {
  const std::string base = At("app");
  TWriteCacheFileStream writer(base);
  // Without its temporary file every rename fails.
  fs::remove(base + ".cache.saving");
  EXPECT_EQ(ErrorText([&] { writer.Commit(); }), "Failed to save cache file (rename failed)(x100).");
  EXPECT_EQ(writer.TempFilename(), base + ".cache.saving");
}

// A child process that holds the writer of the base path until told to commit.
TEST_F(CacheFiles, SecondProcessSavingTheSameBasePathIsRefused) {
  const std::string base = At("app");
  int ready[2];
  int go[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(go), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int status = 1;
    try {
      TWriteCacheFileStream writer(base);
      TStringStream payload(CollectionImage('c', 1 << 16));
      writer.WriteFrom(payload);
      char byte = 1;
      if (::write(ready[1], &byte, 1) == 1 && ::read(go[0], &byte, 1) == 1) {
        writer.Commit();
        status = 0;
      }
    } catch (const std::exception&) {
      status = 2;
    }
    ::_exit(status);
  }
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  TStringStream payload(CollectionImage('d', 10));
  EXPECT_EQ(ErrorText([&] { WriteCacheFile(base, payload, -1); }), "Concurrent save operation detected.");
  // The refused save left the other process's file alone; nothing is under a cache name yet.
  EXPECT_EQ(CacheFileName(base, LoadContext, 0), "");
  ASSERT_EQ(::write(go[1], &byte, 1), 1);
  int status = -1;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(FillOfCacheFile(CacheFileName(base, LoadContext, 0)), 'c');
  for (int fd : {ready[0], ready[1], go[0], go[1]}) ::close(fd);
}

// Two processes save the same base path again and again while this one loads: every file found under
// a cache name is complete, and a save that meets the other one is refused with the message.
TEST_F(CacheFiles, RacingProcessesNeverShowAHalfWrittenFile) {
  const std::string base = At("app");
  constexpr int32_t Saves = 40;
  std::vector<pid_t> children;
  for (char fill : {'p', 'q'}) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int32_t refused = 0;
      int status = 0;
      const std::string image = CollectionImage(fill, lu_test::Scaled<size_t>(1 << 20, 64 << 10));
      for (int32_t i = 0; i < Saves; ++i) {
        try {
          TStringStream payload(image);
          WriteCacheFile(base, payload, -1);
        } catch (const std::exception& e) {
          if (std::string(e.what()) == "Concurrent save operation detected.") {
            ++refused;
          } else {
            status = 100;
          }
        }
      }
      ::_exit(status == 0 ? std::min(refused, 99) : status);
    }
    children.push_back(child);
  }
  int32_t complete = 0;
  std::vector<std::string> damaged;
  // The readers go on until both writers have ended, so a busy machine that starts the writers late
  // still has them race the reads; the exit statuses are kept for the checks below.
  std::vector<int> statuses(children.size(), -1);
  std::vector<bool> ended(children.size(), false);
  const auto writersRunning = [&] {
    bool running = false;
    for (size_t i = 0; i < children.size(); ++i) {
      if (!ended[i] && ::waitpid(children[i], &statuses[i], WNOHANG) == children[i]) ended[i] = true;
      running = running || !ended[i];
    }
    return running;
  };
  for (int32_t round = 0; writersRunning() || round < 4000; ++round) {
    const std::string path = CacheFileName(base, LoadContext, 0);
    if (path.empty()) continue;
    std::unique_ptr<TStream> file;
    try {
      file = std::make_unique<TFileStream>(path, fmOpenRead);
    } catch (const std::exception&) {
      // Removed between its name and its opening: a miss, as for a file that was never there.
      continue;
    }
    try {
      const char fill = FillOfCacheFile(std::move(file));
      if (fill == 'p' || fill == 'q') ++complete;
    } catch (const std::exception& e) {
      damaged.push_back(path + ": " + e.what());
    }
  }
  for (const int status : statuses) {
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_LT(WEXITSTATUS(status), 100) << "a save failed otherwise than by the concurrency check";
  }
  EXPECT_THAT(damaged, testing::IsEmpty());
  EXPECT_GT(complete, 0);
  EXPECT_FALSE(fs::exists(base + ".cache.saving") && fs::file_size(base + ".cache.saving") > 0);
  const std::string last = CacheFileName(base, LoadContext, 0);
  ASSERT_FALSE(last.empty());
  EXPECT_NO_THROW(FillOfCacheFile(last));
}

}  // namespace
}  // namespace DudizezAzevoz

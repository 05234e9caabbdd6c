/*
 * Checks the file streams on real files in a temporary folder: open modes, exclusive creation,
 * case checks, memory mapping, replacing a file on commit, and a write stream that grows its file
 * ahead of the data. Streams mostly live in an inner block, because closing or destroying them is
 * part of what is tested, and the file is read back afterwards. Failures are compared by message
 * text, and several tests also list the folder to see that no temporary file remains.
 */
#include "UFileStreams.h"

#include "SysUtils.h"
#include "UExceptions.h"
#include "UQIODeviceTStreamWriter.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/common/TempFolder.h"

#include <QDir>
#include <QFile>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <atomic>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using testing::HasSubstr;

namespace {

using namespace DudizezAzevoz;

class FileStreams : public lu_test::TempFolderTest {
 protected:
  // Names in the folder, to see that nothing was left behind.
  QStringList Entries() const { return QDir(FTemp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot); }
};

template <typename F>
std::string ErrorOf(F&& f) {
  // Naming std::exception as the expected type lets one helper serve FileError and the runtime
  // errors alike.
  return lu_test::ErrorText<std::exception>(std::forward<F>(f));
}

TEST_F(FileStreams, ModesReadWriteSeek) {
  {
    TFileStream s(At("f"), fmCreate);
    s.WriteString("hello world");
    EXPECT_EQ(s.GetSize(), 11);
    // From soEnd the offset counts backwards: 11 - 5 = 6, the start of "world", which the next
    // write replaces in place.
    EXPECT_EQ(s.Seek(5, soEnd), 6);
    s.WriteString("WORLD");
  }
  EXPECT_EQ(ReadFile(At("f")), "hello WORLD");
  {
    TFileStream s(At("f"), fmOpenRead);
    char buf[5];
    s.ReadBuffer(buf, 5);
    EXPECT_EQ(std::string(buf, 5), "hello");
    EXPECT_EQ(s.Position(), 5);
    // The file has 11 bytes, so 12 is refused, while 11, the end itself, is a valid position from
    // which a read returns 0.
    EXPECT_THROW(s.Seek(12, soBeginning), std::runtime_error);
    EXPECT_THROW(s.WriteString("x"), FileError);
    s.SetPosition(11);
    EXPECT_EQ(s.Read(buf, 5), 0);
    // The duplicate delivers the whole content although this stream stands at its end, so the two
    // don't share a position.
    auto copy = s.CreateReadOnlyDuplicate();
    EXPECT_EQ(StreamToString(*copy), "hello WORLD");
  }
  {
    // fmReadWrite keeps the content and starts at 0, so one byte replaces the "h". fmWrite below
    // empties the file first, which leaves just "new".
    TFileStream s(At("f"), fmReadWrite);
    s.WriteString("J");
  }
  EXPECT_EQ(ReadFile(At("f")), "Jello WORLD");
  {
    TFileStream s(At("f"), fmWrite);
    s.WriteString("new");
  }
  EXPECT_EQ(ReadFile(At("f")), "new");
  { TFileStream s(At("f"), fmCreate); }
  EXPECT_EQ(ReadFile(At("f")), "");
}

TEST_F(FileStreams, OpenFailures) {
  EXPECT_EQ(ErrorOf([&] { TFileStream(At("missing"), fmOpenRead); }), "Failed to open file: " + At("missing"));
  EXPECT_EQ(ErrorOf([&] { TFileStream(At("no/dir/f"), fmCreate); }), "Failed to open file: " + At("no/dir/f"));
  EXPECT_EQ(ErrorOf([&] { TFileStream("", fmOpenRead); }), "Failed to open file: <empty filename>");
  // Resource paths and file paths are kept apart: each stream class refuses the other's kind and
  // says what to use.
  EXPECT_THAT(ErrorOf([&] { TFileStream(":/res", fmOpenRead); }), HasSubstr("Use TResourceStream for resources"));
  EXPECT_THAT(ErrorOf([&] { TFileStream(At("x"), static_cast<TFileMode>(6)); }), HasSubstr("Unsupported file mode"));
  EXPECT_THAT(ErrorOf([&] { TResourceStream("plain/path"); }), HasSubstr("Use Qt resource path here"));
  EXPECT_EQ(ErrorOf([&] { TResourceStream(":/missing"); }), "Failed to open resource: :/missing");
  // A refused mode must not have created the file.
  EXPECT_FALSE(FileExists(At("x")));
}

// A full disk must reach the writer, not vanish in a flush at close.
TEST_F(FileStreams, WriteToFullDiskThrows) {
  if (!QFile::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  // This device can be opened, but writing to it fails for lack of space. The error has to come
  // out of WriteString while the stream is still open.
  TFileStream s("/dev/full", fmWrite);
  EXPECT_EQ(ErrorOf([&] { s.WriteString("data"); }), "error while writing data to qfile (disk may be full)");
}

TEST_F(FileStreams, CreateExclusive) {
  {
    TFileStream s(At("new"), fmCreateExclusive);
    s.WriteString("data");
  }
  EXPECT_EQ(ReadFile(At("new")), "data");
  EXPECT_EQ(ErrorOf([&] { TFileStream(At("new"), fmCreateExclusive); }),
            "Create exclusive failed: File already exists: " + At("new"));
  // The failed attempt must leave the first creator's content alone.
  EXPECT_EQ(ReadFile(At("new")), "data");
  EXPECT_EQ(Entries(), QStringList{"new"});
}

// Many creators of one path at once: exactly one wins, and the losers leave no
// temporary file behind.
TEST_F(FileStreams, CreateExclusiveRace) {
  for (int round = 0; round < 10; ++round) {
    const std::string path = At("race" + std::to_string(round));
    std::atomic<int> winners{0};
    std::atomic<bool> go{false};
    // One slot for each thread, so no lock is needed; the slots are read only after all threads
    // have been joined.
    std::vector<std::string> errors(6);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < errors.size(); ++t) {
      threads.emplace_back([&, t] {
        while (!go) std::this_thread::yield();
        try {
          TFileStream s(path, fmCreateExclusive);
          ++winners;
        } catch (const FileError& e) {
          errors[t] = e.what();
        }
      });
    }
    // The threads wait for this flag, so their attempts overlap instead of following the order in
    // which they were started.
    go = true;
    for (auto& t : threads) t.join();
    EXPECT_EQ(winners, 1);
    for (const std::string& e : errors) {
      if (e.empty()) continue;
      // A loser can fail at two points: the file is already there when it looks, or another thread
      // finishes first and the final rename fails.
      EXPECT_TRUE(e == "Create exclusive failed: rename temp file failed: " + path ||
                  e == "Create exclusive failed: File already exists: " + path)
          << e;
    }
  }
  for (const QString& name : Entries()) EXPECT_FALSE(name.endsWith(".deleteme")) << name.toStdString();
}

TEST_F(FileStreams, CaseCheck) {
  ForceDirectories(At("Data"));
  WriteFile(At("Data/File.txt"), "content");
  {
    TFileStream s(At("Data/File.txt"), fmOpenReadCaseCheck);
    EXPECT_EQ(StreamToString(s), "content");
  }
  const std::string stored = At("Data/File.txt");
  const std::string typed = At("data/File.txt");
  // The 1-based place of the "D": with a folder of "/tmp/x" the stored path has 20 characters, the
  // tail 13, and 20 - 13 + 1 = 8.
  const size_t position = stored.size() - std::string("Data/File.txt").size() + 1;
  // The file is found despite the wrong casing, so the message can show both spellings and the
  // first difference.
  EXPECT_EQ(ErrorOf([&] { TFileStream(typed, fmOpenReadCaseCheck); }),
            "Open file failed: casing of '" + stored + "' doesn't match '" + typed +
                "' (this will break published releases). Note: casing differs at character #" +
                std::to_string(position) + ", 'D' \xE2\x89\xA0 'd'.");
  // The check compares the normal forms, so another spelling of the same path passes.
  EXPECT_NO_THROW(TFileStream(At("Data//./File.txt"), fmOpenReadCaseCheck));
  EXPECT_EQ(ErrorOf([&] { TFileStream(At("Data/Other.txt"), fmOpenReadCaseCheck); }),
            "Failed to open file: " + At("Data/Other.txt"));
}

TEST_F(FileStreams, MapRegionKeepsStreamPositionAndOutlivesStream) {
  std::string content(10000, '\0');
  // The pattern repeats every 251 bytes, which doesn't divide 4096, so a mapping that is off by a
  // page shows other bytes.
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i % 251);
  WriteFile(At("m"), content);
  std::shared_ptr<QFile> owner;
  uint8_t* address = nullptr;
  {
    TFileStream s(At("m"), fmOpenRead);
    char buf[3];
    s.ReadBuffer(buf, 3);
    // 4097 is deliberately not a multiple of the usual page size, so the returned address has to
    // be adjusted within the page.
    owner = s.MapRegion(4097, 5000, address);
    ASSERT_TRUE(owner);
    ASSERT_NE(address, nullptr);
    EXPECT_EQ(s.Position(), 3);
    // Starts as a non-null value to prove that a failed mapping sets the address to null. 9000 +
    // 1001 is one byte past the 10000 in the file.
    uint8_t* past = reinterpret_cast<uint8_t*>(1);
    EXPECT_FALSE(s.MapRegion(9000, 1001, past));
    EXPECT_EQ(past, nullptr);
    // A failed mapping does not spoil later ones.
    uint8_t* again = nullptr;
    EXPECT_TRUE(s.MapRegion(0, 10, again));
    EXPECT_EQ(std::memcmp(again, content.data(), 10), 0);
  }
  // The stream is gone by now; owner alone keeps the mapping alive, so it must be held as long as
  // the address is used.
  EXPECT_EQ(std::memcmp(address, content.data() + 4097, 5000), 0);
}

TEST_F(FileStreams, SaveFileReplacesOnlyOnCommit) {
  WriteFile(At("s"), "old");
  {
    // Destroyed without Commit, the stream discards its data: the old content stays and the
    // temporary file disappears. Leaving through an exception, as below, has the same effect.
    TSaveFileStream s(At("s"));
    s.WriteString("new");
  }
  EXPECT_EQ(ReadFile(At("s")), "old");
  EXPECT_EQ(Entries(), QStringList{"s"});
  try {
    TSaveFileStream s(At("s"));
    s.WriteString("half");
    throw std::runtime_error("abandoned");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(ReadFile(At("s")), "old");
  {
    TSaveFileStream s(At("s"));
    s.WriteString("new");
    s.Commit();
  }
  EXPECT_EQ(ReadFile(At("s")), "new");
  EXPECT_EQ(Entries(), QStringList{"s"});
}

TEST_F(FileStreams, SaveFileFailuresThrow) {
  EXPECT_EQ(ErrorOf([&] { TSaveFileStream(At("no/dir/s")); }), "Failed to open savefile: " + At("no/dir/s"));
  ForceDirectories(At("gone"));
  TSaveFileStream s(At("gone/s"));
  s.WriteString("data");
  // The folder vanishes before the commit: the replacement cannot happen.
  RemoveDirRecursive(At("gone"));
  EXPECT_EQ(ErrorOf([&] { s.Commit(); }), "Failed to commit savefile: " + At("gone/s"));
}

TEST(StreamWriterDevice, WritesToStreamAndRefusesReads) {
  // Declared before the device, which holds a pointer to it, so that it is destroyed after the
  // device.
  TStringStream target;
  QIODeviceTStreamWriter device(&target);
  ASSERT_TRUE(device.open(QIODevice::WriteOnly));
  EXPECT_EQ(device.write("abc", 3), 3);
  // The bytes arrive before the device is closed, so none are held back in a buffer.
  EXPECT_EQ(target.Data(), "abc");
  device.close();
  ASSERT_TRUE(device.open(QIODevice::ReadOnly));
  char buf[4];
  EXPECT_THROW(device.read(buf, 4), std::runtime_error);
}

TEST_F(FileStreams, MappableWriteStream) {
  WriteFile(At("exists"), "x");
  EXPECT_EQ(ErrorOf([&] { TMappableWriteStream(At("exists")); }),
            "Create exclusive failed: File already exists: " + At("exists"));
  {
    TMappableWriteStream s(At("w"));
    EXPECT_EQ(s.GetSize(), 0);
    EXPECT_EQ(s.Write("0123456789", 10), 10);
    // The file grows ahead of the data to (10 + 134217728) * 1.5 = 201326607 bytes. Until
    // Truncate, its size on disk says nothing about how much was written.
    EXPECT_EQ(FileSize(At("w")), static_cast<int64_t>((10 + 134217728) * 1.5));
    EXPECT_EQ(s.Seek(0, soCurrent), 10);
    // An offset of 0 leaves the write position where it is and returns it, even from soBeginning;
    // real moves are refused.
    EXPECT_EQ(s.Seek(0, soBeginning), 10);
    EXPECT_EQ(ErrorOf([&] { s.Seek(4, soBeginning); }), "Unsupported seek.");
    EXPECT_EQ(ErrorOf([&] { s.GetSize(); }), "Unsupported seek.");
    char buf[1];
    EXPECT_EQ(ErrorOf([&] { s.Read(buf, 1); }), "Read not supported");
    uint8_t* address = nullptr;
    // 2 + 8 reaches exactly the 10 bytes written. One byte more is refused below, although the
    // file itself is far larger.
    auto owner = s.MapRegion(2, 8, address);
    ASSERT_TRUE(owner);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(address), 8), "23456789");
    EXPECT_FALSE(s.MapRegion(2, 9, address));  // beyond the written part
    s.WriteString("abc");
    // Cuts the file back to the 13 bytes written and ends the writing phase.
    EXPECT_TRUE(s.Truncate());
    EXPECT_EQ(FileSize(At("w")), 13);
    // Keeps what the failing check may print out of the test's output. Only one capture can be
    // active at a time, so it is ended right after.
    testing::internal::CaptureStderr();
    // A write after the cut is a broken invariant, not a crash on the dropped mapping.
    EXPECT_THAT(ErrorOf([&] { s.WriteString("d"); }), HasSubstr("must not be written after Truncate"));
    testing::internal::GetCapturedStderr();
  }
  EXPECT_EQ(ReadFile(At("w")), "0123456789abc");
  { TMappableWriteStream s(At("w2")); }
  // A stream destroyed with nothing written leaves an empty file, not a preallocated one.
  EXPECT_EQ(FileSize(At("w2")), 0);
}

// A file that its creator holds (such as a cache file's temporary one) is written in place; one
// that is missing or already has content is refused.
TEST_F(FileStreams, MappableWriteStreamIntoAnExistingEmptyFile) {
  WriteFile(At("held"), "");
  {
    // The tag argument selects the constructor that opens a file already there instead of creating
    // one exclusively.
    TMappableWriteStream s(At("held"), TMappableWriteStream::TExistingEmptyFile{});
    s.WriteString("abc");
    EXPECT_TRUE(s.Truncate());
  }
  EXPECT_EQ(ReadFile(At("held")), "abc");
  // The same file now holds three bytes, so the second attempt is refused.
  EXPECT_EQ(ErrorOf([&] { TMappableWriteStream(At("held"), TMappableWriteStream::TExistingEmptyFile{}); }),
            "Existing file is not empty: " + At("held"));
  EXPECT_EQ(ErrorOf([&] { TMappableWriteStream(At("missing"), TMappableWriteStream::TExistingEmptyFile{}); }),
            "Failed to open file: " + At("missing"));
  EXPECT_FALSE(FileExists(At("missing")));
}

// A file that cannot grow (here a file-size limit, as a full disk would) is
// an error at the growth, not a crash at the first touch of a mapped page.
TEST_F(FileStreams, MappableWriteStreamReportsFailedGrowth) {
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default this signal ends the process when a file exceeds the limit; ignored, the resize
  // fails with an error the stream can report.
  const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // One MiB, far below the first growth of about 192 MiB. Only the soft limit is lowered, so it
  // can be raised again without special rights.
  small.rlim_cur = 1 << 20;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string error;
  {
    TMappableWriteStream s(At("full"));
    // Kept in a string and compared only after the limit is restored, since the limit holds for
    // the whole process, including a test report written to a file.
    error = ErrorOf([&] { s.Write("x", 1); });
  }
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(error,
            "Resize failed, disk full? (0 -> " + std::to_string(static_cast<int64_t>((1 + 134217728) * 1.5)) + ")");
}

}  // namespace

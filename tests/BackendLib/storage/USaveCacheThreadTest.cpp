/*
 * Exercises the queue of file jobs, the worker loop that drains it and the execution of single
 * jobs. The queue tests run the loop on a thread of their own; payloads note their name when they
 * are read, and a gate can hold the worker inside one job so that what waits behind it is known
 * exactly. The job tests call ExecuteJob directly on the test thread. The last tests use the
 * process's own worker, which they end first.
 */
#include "storage/USaveCacheThread.h"

#include "UExceptions.h"
#include "UFileStreams.h"
#include "UStreams.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/common/TempFolder.h"
#include "fixtures/service/ServiceTesting.h"
#include "log/ULogging.h"
#include "storage/streams/UChunkedMemoryStream.h"
#include "storage/streams/UEncryptedCompressedStream.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::ErrorText;
using testing::AllOf;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

// Which payloads the worker wrote, in order, and on which thread.
class TRecord {
 public:
  // The worker adds names while the test thread may read them, so each access takes the lock and
  // the getters return copies.
  void Add(const std::string& name) {
    std::lock_guard lock(FMutex);
    FNames.push_back(name);
    FThreads.push_back(std::this_thread::get_id());
  }
  std::vector<std::string> Names() {
    std::lock_guard lock(FMutex);
    return FNames;
  }
  std::vector<std::thread::id> Threads() {
    std::lock_guard lock(FMutex);
    return FThreads;
  }

 private:
  std::mutex FMutex;
  std::vector<std::string> FNames;
  std::vector<std::thread::id> FThreads;
};

// Holds the worker inside a job until the test opens it.
class TGate {
 public:
  // Waiting releases the mutex, so the test can see FEntered and call Open meanwhile. FOpen is
  // never reset: an Open that comes before Pass is not lost, and a later Pass does not wait.
  void Pass() {
    std::unique_lock lock(FMutex);
    FEntered = true;
    FChanged.notify_all();
    FChanged.wait(lock, [this] { return FOpen; });
  }
  void WaitUntilEntered() {
    std::unique_lock lock(FMutex);
    FChanged.wait(lock, [this] { return FEntered; });
  }
  void Open() {
    std::lock_guard lock(FMutex);
    FOpen = true;
    FChanged.notify_all();
  }

 private:
  std::mutex FMutex;
  std::condition_variable FChanged;
  bool FEntered = false;
  bool FOpen = false;
};

// A payload holding its own name as content, which records itself when the job reads it and
// may wait at a gate first.
class TProbePayload : public TStringStream {
 public:
  TProbePayload(const std::string& name, TRecord& record, TGate* gate = nullptr)
      : TStringStream(name), FName(name), FRecord(record), FGate(gate) {}
  int64_t Read(void* buffer, uint64_t count) override {
    // A job may call Read several times for one payload; the flag keeps it to one record and one
    // stop at the gate.
    if (!FRecorded) {
      FRecorded = true;
      FRecord.Add(FName);
      if (FGate != nullptr) FGate->Pass();
    }
    return TStringStream::Read(buffer, count);
  }

 private:
  std::string FName;
  TRecord& FRecord;
  TGate* FGate;
  bool FRecorded = false;
};

class FileJobQueue : public lu_test::TempFolderTest {
 protected:
  void TearDown() override {
    // A std::thread destroyed while still joinable ends the process, so a test that leaves early
    // gets its worker stopped here. Tests that joined it themselves are skipped.
    if (FWorker.joinable()) StopWorker();
  }
  void StartWorker() {
    FWorker = std::thread([this] { TSaveCacheThread::Run(FQueue); });
  }
  void StopWorker() {
    FQueue.Stop();
    FWorker.join();
  }
  void Write(const std::string& name, const std::string& file, TGate* gate = nullptr) {
    // The job owns the payload, but the payload only refers to the record and the gate. Both must
    // outlive the job, so tests join the worker before a local gate goes out of scope.
    FQueue.Enqueue(fjWriteStream, At(file), std::make_unique<TProbePayload>(name, FRecord, gate));
  }
  // Enqueues a job that holds the worker, and returns once the worker is inside it.
  void HoldWorker(TGate& gate) {
    Write("busy", "busy", &gate);
    gate.WaitUntilEntered();
  }

  TFileJobQueue FQueue;
  std::thread FWorker;
  TRecord FRecord;
};

TEST_F(FileJobQueue, ANewerJobReplacesTheWaitingOneForItsPathAndGoesLast) {
  StartWorker();
  TGate gate;
  HoldWorker(gate);
  // With the worker held in "busy", these three wait together. Queueing "second" drops "first",
  // which has the same path, and puts "second" behind "other".
  Write("first", "p");
  Write("other", "q");
  Write("second", "p");
  gate.Open();
  StopWorker();
  EXPECT_THAT(FRecord.Names(), ElementsAre("busy", "other", "second"));
  EXPECT_EQ(ReadFile(At("p")), "second");
  EXPECT_EQ(ReadFile(At("q")), "other");
}

TEST_F(FileJobQueue, DrainsAllJobsInQueueOrderBeforeItEnds) {
  std::vector<std::string> names;
  for (int i = 0; i < 20; ++i) {
    names.push_back("job" + std::to_string(i));
    Write(names.back(), names.back());
  }
  // All 20 jobs are queued before the worker exists and Stop follows at once, so Run must empty
  // the queue before it obeys the stop.
  StartWorker();
  StopWorker();
  EXPECT_EQ(FRecord.Names(), names);
  for (const std::string& name : names) EXPECT_EQ(ReadFile(At(name)), name);
}

TEST_F(FileJobQueue, JobsQueuedWhileStoppingStillRunOnTheWorker) {
  StartWorker();
  TGate gate;
  HoldWorker(gate);
  // Stop is called while the worker is still inside "busy". The loop has not ended, so the job
  // queued next is still its to run.
  FQueue.Stop();
  Write("late", "late");
  gate.Open();
  FWorker.join();
  EXPECT_THAT(FRecord.Names(), ElementsAre("busy", "late"));
  EXPECT_NE(FRecord.Threads().back(), std::this_thread::get_id());
  EXPECT_EQ(ReadFile(At("late")), "late");
}

TEST_F(FileJobQueue, AfterTheWorkerEndedJobsRunAtOnceOnTheCaller) {
  StartWorker();
  StopWorker();
  // With the worker gone, Enqueue does the work before it returns, so the file can be read without
  // waiting.
  Write("now", "now");
  EXPECT_EQ(ReadFile(At("now")), "now");
  EXPECT_THAT(FRecord.Threads(), ElementsAre(std::this_thread::get_id()));
  // The folder does not exist, so opening the file fails, and with no worker in between the error
  // reaches the caller of Enqueue.
  const std::string missing = At("missing/file");
  EXPECT_EQ(ErrorText<FileError>([&] { Write("lost", "missing/file"); }), "Failed to open file: " + missing);
}

TEST_F(FileJobQueue, AFailingJobIsLoggedWhileRunningAndTheWorkerGoesOn) {
  // Drops messages left by earlier code, so the list compared below holds only this test's.
  TakeCollectedLogMessages();
  testing::internal::CaptureStderr();
  StartWorker();
  Write("lost", "missing/file");
  Write("kept", "kept");
  TGate gate;
  HoldWorker(gate);  // the two jobs before it are done
  FQueue.Stop();
  // Queued after Stop, so this failure happens while stopping and adds no message: the list below
  // has one entry, not two. Neither failed payload was read, so neither name is recorded.
  Write("lost while stopping", "missing/other");
  gate.Open();
  FWorker.join();
  testing::internal::GetCapturedStderr();
  EXPECT_THAT(TakeCollectedLogMessages(),
              ElementsAre("Error: Threaded cache save failed: Failed to open file: " + At("missing/file")));
  EXPECT_EQ(ReadFile(At("kept")), "kept");
  EXPECT_THAT(FRecord.Names(), ElementsAre("kept", "busy"));
}

// The whole assertion report that f throws; its copy on standard error is swallowed.
template <typename F>
std::string AssertionReport(F&& f) {
  testing::internal::CaptureStderr();
  std::string text = ErrorText(f);
  testing::internal::GetCapturedStderr();
  return text;
}

// What the installed application saver was handed.
std::string SavedPath;
std::string SavedContent;
void RecordApplicationSave(const std::string& path, std::unique_ptr<TStream> stream) {
  SavedPath = path;
  SavedContent = StreamToString(*stream);
}

class FileJob : public lu_test::TempFolderTest {
 protected:
  static void Execute(TFileJobKind kind, const std::string& path, std::unique_ptr<TStream> payload) {
    TFileJob job{kind, path, std::move(payload)};
    TSaveCacheThread::ExecuteJob(job);
    // Executing a job uses up its payload: the pointer must be null afterwards, also for jobs that
    // had none.
    EXPECT_EQ(job.FPayload, nullptr);
  }
  static std::unique_ptr<TChunkedMemoryStream> Chunked(const std::string& content) {
    auto stream = std::make_unique<TChunkedMemoryStream>();
    stream->WriteString(content);
    // Writing leaves the position at the end, so the stream is rewound for the job to find its
    // content.
    stream->Seek(0, soBeginning);
    return stream;
  }
};

TEST_F(FileJob, WriteStreamReplacesTheFileContent) {
  WriteFile(At("f"), "a much longer old content");
  // The new content is shorter than the old one, so any bytes left over from the old file would
  // show.
  Execute(fjWriteStream, At("f"), std::make_unique<TStringStream>("new"));
  EXPECT_EQ(ReadFile(At("f")), "new");
}

TEST_F(FileJob, WriteEncryptedReadsBackWithTheDefaultKey) {
  Execute(fjWriteEncrypted, At("e"), Chunked("secret content"));
  EXPECT_THAT(ReadFile(At("e")), Not(HasSubstr("secret")));
  TEncryptedCompressedStreamReader reader(std::make_unique<TFileStream>(At("e"), fmOpenRead), "");
  EXPECT_EQ(StreamToString(reader), "secret content");
}

TEST_F(FileJob, DeleteDirectoryRemovesTheTreeAndIgnoresAMissingOne) {
  std::filesystem::create_directories(At("tree/sub"));
  WriteFile(At("tree/sub/file"), "x");
  Execute(fjDeleteDirectory, At("tree/"), nullptr);
  EXPECT_FALSE(std::filesystem::exists(At("tree")));
  Execute(fjDeleteDirectory, At("tree/"), nullptr);
}

TEST_F(FileJob, SaveApplicationGoesToTheInstalledSaver) {
  EXPECT_THAT(AssertionReport([&] { Execute(fjSaveApplication, At("app"), Chunked("x")); }),
              HasSubstr("No application saver was installed"));
  SetSaveApplicationFunction(RecordApplicationSave);
  Execute(fjSaveApplication, At("app"), Chunked("application bytes"));
  // The installed saver outlives the test, so it is taken out again and later saves do not end up
  // in RecordApplicationSave.
  SetSaveApplicationFunction(nullptr);
  EXPECT_EQ(SavedPath, At("app"));
  EXPECT_EQ(SavedContent, "application bytes");
}

class SaveCacheThread : public lu_test::TempFolderTest {};

TEST_F(SaveCacheThread, OnlyOneWorkerPerProcessEvenAfterTheFirstEnded) {
  lu_test::EndProcessFileJobWorker();
  // The flag in the assertion is set by exchange and stays set when the worker ends, so a second
  // attempt fails just like the first.
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_THAT(AssertionReport([] { TSaveCacheThread second; }),
                AllOf(HasSubstr("Assertion failed: !hasThread.exchange(true)."),
                      HasSubstr("Cannot start more than one save thread as this becomes racey.")));
  }
}

TEST_F(SaveCacheThread, AfterTheProgramsWorkerEndedJobsRunAtOnce) {
  lu_test::EndProcessFileJobWorker();
  TSaveCacheThread::EnqueueStreamWrite(At("f"), std::make_unique<TStringStream>("at once"));
  EXPECT_EQ(ReadFile(At("f")), "at once");
}

}  // namespace
}  // namespace DudizezAzevoz

#include "storage/USaveCacheThread.h"

#include "SysUtils.h"
#include "UAssert.h"
#include "UFileStreams.h"
#include "UStreams.h"
#include "log/ULogging.h"
#include "storage/streams/UChunkedMemoryStream.h"
#include "storage/streams/UEncryptedCompressedStream.h"

#include <boost/multi_index/hashed_index.hpp>
#include <boost/multi_index/member.hpp>
#include <boost/multi_index/sequenced_index.hpp>
#include <boost/multi_index_container.hpp>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace DudizezAzevoz {
namespace {

namespace bmi = boost::multi_index;

// Queue order first; the hashed index on the path finds the waiting job that a newer one replaces.
using TJobTable = bmi::multi_index_container<
    TFileJob,
    bmi::indexed_by<bmi::sequenced<>, bmi::hashed_unique<bmi::member<TFileJob, std::string, &TFileJob::FPath>>>>;

std::atomic<TSaveApplicationFunction> SaveApplicationFunction{nullptr};
std::atomic<bool> hasThread{false};

// Never destroyed: a thread or a static destructor that still enqueues during exit must find it.
TFileJobQueue& ProcessQueue() {
  static TFileJobQueue* queue = new TFileJobQueue;
  return *queue;
}

}  // namespace

// A plain std::mutex, not lu::lock_guard: a job that runs on the caller's thread while the
// mutex is held may itself take a guarded lock (the installation layout, the log).
struct TFileJobQueue::TState {
  std::mutex FMutex;
  std::condition_variable FWake;
  TJobTable FTable;
  bool FStop = false;
  bool FBusy = false;
};

void SetSaveApplicationFunction(TSaveApplicationFunction function) { SaveApplicationFunction = function; }

TFileJobQueue::TFileJobQueue() : FState(std::make_unique<TState>()) {}

TFileJobQueue::~TFileJobQueue() = default;

void TFileJobQueue::Enqueue(TFileJobKind kind, std::string path, std::unique_ptr<TStream> payload) {
  Add(TFileJob{kind, std::move(path), std::move(payload), {}});
}

void TFileJobQueue::EnqueueWork(std::string path, std::function<void()> work) {
  Add(TFileJob{fjRun, std::move(path), nullptr, std::move(work)});
}

void TFileJobQueue::Add(TFileJob job) {
  std::unique_lock lock(FState->FMutex);
  if (FState->FStop && !FState->FBusy && FState->FTable.empty()) {
    TSaveCacheThread::ExecuteJob(job);
    return;
  }
  auto& byPath = FState->FTable.get<1>();
  // The replaced job goes outside the lock: destroying unrun work may wake its waiters.
  std::optional<TFileJob> replaced;
  if (const auto waiting = byPath.find(job.FPath); waiting != byPath.end()) {
    replaced.emplace(std::move(FState->FTable.extract(FState->FTable.project<0>(waiting)).value()));
  }
  FState->FTable.push_back(std::move(job));
  lock.unlock();
  FState->FWake.notify_all();
}

void TFileJobQueue::Stop() {
  {
    std::lock_guard lock(FState->FMutex);
    FState->FStop = true;
  }
  FState->FWake.notify_all();
}

struct TSaveCacheThread::TWorker {
  std::thread FThread;
};

TSaveCacheThread::TSaveCacheThread() {
  LU_ASSERT_MSG(!hasThread.exchange(true), "Cannot start more than one save thread as this becomes racey.");
  FWorker = std::make_unique<TWorker>();
  FWorker->FThread = std::thread([] { Run(ProcessQueue()); });
}

TSaveCacheThread::~TSaveCacheThread() {
  ProcessQueue().Stop();
  FWorker->FThread.join();
}

void TSaveCacheThread::Enqueue(TFileJobKind kind, std::string path, std::unique_ptr<TStream> payload) {
  ProcessQueue().Enqueue(kind, std::move(path), std::move(payload));
}

void TSaveCacheThread::EnqueueApplicationSave(std::string path, std::unique_ptr<TChunkedMemoryStream> stream) {
  Enqueue(fjSaveApplication, std::move(path), std::move(stream));
}

void TSaveCacheThread::EnqueueEncryptedWrite(std::string path, std::unique_ptr<TChunkedMemoryStream> stream) {
  Enqueue(fjWriteEncrypted, std::move(path), std::move(stream));
}

void TSaveCacheThread::EnqueueStreamWrite(std::string path, std::unique_ptr<TStringStream> stream) {
  Enqueue(fjWriteStream, std::move(path), std::move(stream));
}

void TSaveCacheThread::EnqueueWork(std::string path, std::function<void()> work) {
  ProcessQueue().EnqueueWork(std::move(path), std::move(work));
}

void TSaveCacheThread::Run(TFileJobQueue& queue) {
  TFileJobQueue::TState& state = *queue.FState;
  for (;;) {
    std::unique_lock lock(state.FMutex);
    state.FBusy = false;
    while (state.FTable.empty()) {
      if (state.FStop) return;
      state.FWake.wait(lock);
    }
    state.FBusy = true;
    TFileJob job = std::move(state.FTable.extract(state.FTable.begin()).value());
    lock.unlock();
    try {
      ExecuteJob(job);
    } catch (const std::exception& e) {
      lock.lock();
      const bool stopping = state.FStop;
      lock.unlock();
      if (!stopping) Log(std::string("Error: Threaded cache save failed: ") + e.what());
    }
  }
}

bool TSaveCacheThread::Started() { return hasThread; }

void TSaveCacheThread::ExecuteJob(TFileJob& job) {
  const bool hasData = job.FKind == fjRun ? static_cast<bool>(job.FWork) : job.FPayload != nullptr;
  LU_ASSERT_MSG(job.FKind == fjDeleteDirectory || hasData, "A file job that writes needs its data");
  switch (job.FKind) {
    case fjSaveApplication: {
      const TSaveApplicationFunction save = SaveApplicationFunction;
      LU_ASSERT_MSG(save != nullptr, "No application saver was installed");
      save(job.FPath, std::move(job.FPayload));
      break;
    }
    case fjWriteEncrypted: {
      TEncryptedCompressedStreamWriter writer(std::make_unique<TFileStream>(job.FPath, fmCreate), "");
      writer.CopyFrom(*job.FPayload);
      writer.Finish();
      break;
    }
    case fjWriteStream: {
      TFileStream file(job.FPath, fmCreate);
      file.CopyFrom(*job.FPayload);
      break;
    }
    case fjDeleteDirectory:
      RemoveDirRecursive(job.FPath);
      break;
    case fjRun:
      job.FWork();
      break;
    default:
      LU_ASSERT_MSG(false, "Unknown file job kind " + std::to_string(job.FKind));
  }
  job.FPayload.reset();
  job.FWork = nullptr;
}

}  // namespace DudizezAzevoz

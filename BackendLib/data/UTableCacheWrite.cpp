#include "data/UTableCacheWrite.h"

#include "SysUtils.h"
#include "UExceptions.h"
#include "data/UTableDatasource.h"
#include "log/ULogging.h"
#include "lu/on_leave.h"
#include "osapi/OSApi.h"
#include "osapi/OSFileLock.h"
#include "storage/USaveCacheThread.h"
#include "tables/UVisualizationDataSet.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

namespace {

std::atomic<TFileJobQueue*> cacheWriteQueue{nullptr};

// The writes not yet ended, for the waiters of a file.
struct TPendingWrites {
  std::mutex FMutex;
  std::vector<std::shared_ptr<TPendingCacheWrite>> FWrites;
};

// Never destroyed: a write may end on the worker while the program exits.
TPendingWrites& Pending() {
  static auto* writes = new TPendingWrites;
  return *writes;
}

void Unregister(const TPendingCacheWrite* write) {
  TPendingWrites& pending = Pending();
  std::lock_guard lock(pending.FMutex);
  std::erase_if(pending.FWrites, [write](const auto& w) { return w.get() == write; });
}

// Ends the write as superseded when its job is dropped from the queue unrun.
struct TEndUnlessRun {
  explicit TEndUnlessRun(std::shared_ptr<TPendingCacheWrite> write) : FWrite(std::move(write)) {}
  TEndUnlessRun(const TEndUnlessRun&) = delete;
  TEndUnlessRun& operator=(const TEndUnlessRun&) = delete;
  std::shared_ptr<TPendingCacheWrite> FWrite;
  ~TEndUnlessRun() {
    if (!FWrite->Ended()) {
      FWrite->End({"superseded", TDateTime(0)});
      Unregister(FWrite.get());
    }
  }
};

}  // namespace

std::unique_ptr<OSApi::TFileLock> LockCacheFile(const std::string& target) {
  std::unique_ptr<OSApi::TFileLock> lock = OSApi::TFileLock::Acquire(target + ".lock");
  if (!lock) throw FileError("Failed to lock the lun cache: " + target);
  return lock;
}

// The staging file lies beside the target, so the rename never crosses file systems; it replaces the
// old file in one step (POSIX rename), so a reader in another process meets either the old or the new
// file, never none, and the lock keeps two writers of this program apart.
TCacheWriteResult WriteCacheFile(TVisualizationDataSet& data, const std::string& target) {
  const std::unique_ptr<OSApi::TFileLock> lock = LockCacheFile(target);
  const std::string staging = target + ".saving";
  const lu::on_leave dropStaging([&] { DeleteFile(staging); });
  data.SaveNativeFile(staging);
  if (!FlushFileToDisk(staging)) throw FileError("Failed to flush the lun cache: " + staging);
  const TDateTime written = FileModificationTimeUtc(staging);
  if (std::rename(staging.c_str(), target.c_str()) != 0) return {"rename", TDateTime(0)};
  // A writer that does not take the lock may still have replaced the file meanwhile.
  if (FileModificationTimeUtc(target) != written) return {"timestamp", TDateTime(0)};
  return {{}, written};
}

TPendingCacheWrite::TPendingCacheWrite(std::string target, std::string sourceText)
    : FTarget(std::move(target)), FSourceText(std::move(sourceText)) {}

TCacheWriteResult TPendingCacheWrite::Wait() {
  std::unique_lock lock(FMutex);
  FEnded.wait(lock, [this] { return FDone; });
  return FResult;
}

bool TPendingCacheWrite::Ended() {
  std::lock_guard lock(FMutex);
  return FDone;
}

void TPendingCacheWrite::End(TCacheWriteResult result) {
  {
    std::lock_guard lock(FMutex);
    FResult = std::move(result);
    FDone = true;
  }
  FEnded.notify_all();
}

std::shared_ptr<TPendingCacheWrite> StartCacheWrite(std::unique_ptr<TVisualizationDataSet> snapshot,
                                                    std::string target, std::string sourceText) {
  auto write = std::make_shared<TPendingCacheWrite>(target, std::move(sourceText));
  {
    TPendingWrites& pending = Pending();
    std::lock_guard lock(pending.FMutex);
    pending.FWrites.push_back(write);
  }
  auto guard = std::make_shared<TEndUnlessRun>(write);
  // A function job must be copyable; the data go with the job and are freed when it ends.
  std::shared_ptr<TVisualizationDataSet> data(std::move(snapshot));
  auto work = [guard, data, target]() mutable {
    TCacheWriteResult result;
    try {
      result = WriteCacheFile(*data, target);
    } catch (const std::exception& e) {
      result.Status = e.what();
    } catch (...) {
      result.Status = "unknown error";
    }
    data.reset();
    if (!result.Status.empty()) Log("Error: Failed to update the lun cache (" + result.Status + ").");
    guard->FWrite->End(std::move(result));
    Unregister(guard->FWrite.get());
  };
  if (TFileJobQueue* queue = cacheWriteQueue.load()) {
    queue->EnqueueWork(target, std::move(work));
  } else if (TSaveCacheThread::Started()) {
    TSaveCacheThread::EnqueueWork(target, std::move(work));
  } else {
    work();
  }
  return write;
}

void WaitForCacheWrites(const std::string& target) {
  std::vector<std::shared_ptr<TPendingCacheWrite>> waiting;
  {
    TPendingWrites& pending = Pending();
    std::lock_guard lock(pending.FMutex);
    for (const auto& write : pending.FWrites)
      if (target.empty() || write->Target() == target) waiting.push_back(write);
  }
  for (const auto& write : waiting) write->Wait();
}

TFileJobQueue* SetCacheWriteQueue(TFileJobQueue* queue) { return cacheWriteQueue.exchange(queue); }

}  // namespace DudizezAzevoz

#pragma once

// A table's native cache file, written on the program's file-job worker once the table is usable,
// so that the opening that loaded the data need not wait for the disk. The write owns what it
// reads; tables, callers and tests wait for it where they need the file or its outcome.

#include "UDateTime.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

namespace OSApi {
class TFileLock;
}

namespace DudizezAzevoz {

class TFileJobQueue;
class TVisualizationDataSet;

// What the write of one cache file gave: the empty status and the written file's UTC modification
// time, or what failed ("rename", "timestamp", an error's text, or "superseded" when a newer write
// of the same file took its place before it began).
struct TCacheWriteResult {
  std::string Status;
  TDateTime Written;
};

// Writers of one cache file, in this process or another, take turns on its lock file. The lock
// ends with its holder however the holder ends. Throws when it cannot be taken.
std::unique_ptr<OSApi::TFileLock> LockCacheFile(const std::string& target);

// Writes data as the native file target, under the target's lock file: whole under another name in
// the same folder, made durable, and renamed over the old one, so that a reader in another process
// finds either the old or the new file, never none and never a part. Throws when the lock, the
// write or the flush fails; answers "rename" or "timestamp" when the file could not be put in place
// or was replaced meanwhile by a writer that does not take the lock.
TCacheWriteResult WriteCacheFile(TVisualizationDataSet& data, const std::string& target);

// One cache write on its way, shared by the table that handed it off, the job and the waiters of
// its file.
class TPendingCacheWrite {
 public:
  TPendingCacheWrite(std::string target, std::string sourceText);
  TPendingCacheWrite(const TPendingCacheWrite&) = delete;
  TPendingCacheWrite& operator=(const TPendingCacheWrite&) = delete;

  const std::string& Target() const { return FTarget; }
  // The cache file's data source as the fingerprint shows it.
  const std::string& SourceText() const { return FSourceText; }
  // Waits until the write has ended, or was dropped unrun.
  TCacheWriteResult Wait();
  bool Ended();
  // Once only, from the job.
  void End(TCacheWriteResult result);

 private:
  const std::string FTarget;
  const std::string FSourceText;
  std::mutex FMutex;
  std::condition_variable FEnded;
  bool FDone = false;
  TCacheWriteResult FResult;
};

// Hands the write of the snapshot as target to the file-job worker (behind the jobs queued before
// it) and answers its pending state; without a started worker, or once it has stopped, the write
// runs at once on this thread. A failed write is logged ("Error: Failed to update the lun cache
// (...).") when it ends, never thrown.
std::shared_ptr<TPendingCacheWrite> StartCacheWrite(std::unique_ptr<TVisualizationDataSet> snapshot,
                                                    std::string target, std::string sourceText);

// Waits for every pending write of that cache file (of every file when the path is empty).
void WaitForCacheWrites(const std::string& target = {});

// Sends later cache writes to a queue that the caller owns and serves (none: the program's
// worker); answers the queue used before. For tests, which make their own queue.
TFileJobQueue* SetCacheWriteQueue(TFileJobQueue* queue);

}  // namespace DudizezAzevoz

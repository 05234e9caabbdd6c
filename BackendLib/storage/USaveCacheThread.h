#pragma once

// Background file work (cache saves, folder deletions), so that requests never wait for the disk.

#include "UStreams.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace DudizezAzevoz {

class TChunkedMemoryStream;

enum TFileJobKind : int32_t {
  fjSaveApplication = 0,
  fjWriteEncrypted = 1,
  fjWriteStream = 2,
  fjDeleteDirectory = 3,
  fjRun = 4,
};

// One file job: what to do, the file or folder it concerns, and the data to write (none for
// deletions), or the work that writes the file itself (fjRun).
struct TFileJob {
  TFileJobKind FKind = fjWriteStream;
  std::string FPath;
  std::unique_ptr<TStream> FPayload;
  std::function<void()> FWork = nullptr;
};

// Writes an application file or attribute cache; installed by the application model, which
// owns that format.
using TSaveApplicationFunction = void (*)(const std::string& path, std::unique_ptr<TStream> stream);
void SetSaveApplicationFunction(TSaveApplicationFunction function);

// The waiting jobs in queue order, at most one per path, with the worker's stop and busy flags.
// The program has one, served by TSaveCacheThread; tests make their own.
class TFileJobQueue {
 public:
  TFileJobQueue();
  ~TFileJobQueue();
  TFileJobQueue(const TFileJobQueue&) = delete;
  TFileJobQueue& operator=(const TFileJobQueue&) = delete;

  // Queues the job, dropping a waiting job for the same path, and wakes the worker. Once the
  // worker has stopped and drained the queue, runs the job at once and passes on its exception.
  void Enqueue(TFileJobKind kind, std::string path, std::unique_ptr<TStream> payload);
  // The same for work that writes the file itself; a dropped job's work is destroyed unrun.
  void EnqueueWork(std::string path, std::function<void()> work);
  // Lets TSaveCacheThread::Run end once no job waits.
  void Stop();

 private:
  friend class TSaveCacheThread;
  void Add(TFileJob job);

  struct TState;
  std::unique_ptr<TState> FState;
};

// The one worker thread of the program, on the process-wide job queue. Destruction stops it
// after the waiting jobs; later jobs run on the caller's thread.
class TSaveCacheThread {
 public:
  // A second worker in one process is a broken invariant, even after the first has ended.
  TSaveCacheThread();
  ~TSaveCacheThread();
  TSaveCacheThread(const TSaveCacheThread&) = delete;
  TSaveCacheThread& operator=(const TSaveCacheThread&) = delete;

  static void Enqueue(TFileJobKind kind, std::string path, std::unique_ptr<TStream> payload);
  static void EnqueueApplicationSave(std::string path, std::unique_ptr<TChunkedMemoryStream> stream);
  static void EnqueueEncryptedWrite(std::string path, std::unique_ptr<TChunkedMemoryStream> stream);
  static void EnqueueStreamWrite(std::string path, std::unique_ptr<TStringStream> stream);
  static void EnqueueWork(std::string path, std::function<void()> work);
  // The worker's body on the queue: runs jobs until stopped and drained. A failing job is logged,
  // unless stopping.
  static void Run(TFileJobQueue& queue);
  // Whether the worker was started: before that, queued jobs wait for it.
  static bool Started();
  // Writes the payload from its position (kinds 1 and 2 create or empty the file first), or
  // removes the folder; a folder that cannot be removed is left.
  static void ExecuteJob(TFileJob& job);

 private:
  struct TWorker;
  std::unique_ptr<TWorker> FWorker;
};

}  // namespace DudizezAzevoz

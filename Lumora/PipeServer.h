#pragma once

// The request server of the web front end: an I/O thread reads request lines from standard input
// and writes framed replies to standard output, the calling (event-loop) thread answers the
// requests one at a time through the one TWebLive object, and a query channel joins the two.

#include "service/UCommandLineParams.h"
#include "service/UWebResponse.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class TBufferedReader;
class TMultiPartParser;
class TPipeStandardStreams;
class TStdStreamWriter;
class TWebLive;

enum TQueryChannelState : int32_t { qcsWaitForQuery = 0, qcsGotQuery = 1, qcsWaitForReply = 2, qcsGotReply = 3 };

// Hands one request at a time to the event-loop thread and its reply back. Once closed (the loop has
// ended) nothing waits on it any more: posts are dropped and waits return an empty reply.
struct TQueryChannel {
  // Posting while a request is in work is a broken invariant ("unsafe").
  void PostQuery(std::string query);
  TWebResponse WaitForReply();
  // After limitMs without the reply: timedOut, an empty reply, and the request runs on.
  TWebResponse WaitForReply(bool& timedOut, int64_t limitMs);
  void Close();
  bool IsClosed();

  std::mutex Mutex;
  std::condition_variable Condition;
  std::string Query;
  TWebResponse Reply;
  TQueryChannelState State = qcsWaitForQuery;
  TMultiPartParser* MultiPartParser = nullptr;
  bool Closed = false;
};

// Reads requests, answers polls itself and writes every reply frame.
class IoThread {
 public:
  explicit IoThread(std::unique_ptr<TPipeStandardStreams> stdio);
  IoThread(const IoThread&) = delete;
  IoThread& operator=(const IoThread&) = delete;
  // Aborts a thread that still runs.
  ~IoThread();

  void start();
  void Run();
  // One request line with its upload, handed over or answered here; the reply to write.
  void ReadQuery(TWebResponse& reply);
  // Ends the thread wherever it waits, reports how it ended on standard error and closes the
  // output. Repeatable.
  void Abort();

  TQueryChannel channel;
  std::atomic<int32_t> ReplyChunkCounter{0};
  std::atomic<bool> StopFlag{false};

 private:
  void WriteReply(TWebResponse& reply);
  void WriteChunk(const void* data, uint32_t size);
  void WriteUInt32(uint32_t value);

  bool FPolledRequestRunning = false;
  std::future<void> FThreadResult;
  std::unique_ptr<TPipeStandardStreams> FStdio;
  std::unique_ptr<TBufferedReader> FReader;
  std::unique_ptr<TStdStreamWriter> FWriter;
};

// Builds the request handler; empty for the plain TWebLive.
using TWebLiveFactory = std::function<std::unique_ptr<TWebLive>()>;

constexpr int64_t PipeServerIdleLimitMs = 660000;

// Serves until an empty request line, the end of the input, or idleLimitMs without a request
// while no reply data was written either.
void PipeServerLoop(IoThread& io, const TWebLiveFactory& createWebLive, int64_t idleLimitMs = PipeServerIdleLimitMs);

// The "-weblive" command with its arguments: 0 after the server or a developer mode ended, 1 after
// an exception, 2 when the arguments select no mode ("stdio" or a developer mode).
int WebLiveCommand(const lu::CommandLineParams& args, const TWebLiveFactory& createWebLive = {},
                   int64_t idleLimitMs = PipeServerIdleLimitMs);

}  // namespace DudizezAzevoz

/*
 * Joins two threads through one channel whose state runs in a circle: waiting for a query, query
 * posted, waiting for the reply, reply posted. The I/O thread reads a line, adds the form fields
 * of an upload, posts it and blocks until the reply arrives or a poll's wait runs out; then it
 * writes the frame. The calling thread takes the query, runs the handler without holding the
 * channel's mutex and stores the reply. Taking the reply resets the state, which the next post
 * requires. An empty query or a long idle time ends the loop, which then stops the I/O thread.
 */
#include "PipeServer.h"

#include "PipeStdio.h"
#include "WebLiveDevModes.h"
#include "UAssert.h"
#include "json/UJSONRoutines.h"
#include "lu/exception.h"
#include "log/ULogging.h"
#include "service/UProgressIndicator.h"
#include "storage/streams/UStdStreams.h"
#include "UTextHelpers.h"
#include "text/UStringRoutines.h"
#include "weblive/UBufferedReader.h"
#include "weblive/UMultiPartParser.h"
#include "weblive/UWebLive.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <iostream>
#include <limits>
#include <string_view>
#include <utility>

namespace DudizezAzevoz {
namespace {

constexpr uint32_t ChunkSize = 65536;
constexpr uint32_t EndMarker = 0xFFFFFFFF;
constexpr int64_t PollWaitMs = 300;

bool HasMarker(std::string_view query, std::string_view marker) { return query.find(marker) != std::string_view::npos; }

}  // namespace

// Requires that the previous reply has been taken, since the channel has one slot for a query and
// one for a reply.
void TQueryChannel::PostQuery(std::string query) {
  {
    std::lock_guard lock(Mutex);
    if (Closed) return;
    LU_ASSERT_REPORT(State == qcsWaitForQuery, "unsafe", __LINE__, "");
    Query = std::move(query);
    State = qcsGotQuery;
  }
  Condition.notify_one();
}

// A reply stored before the channel was closed is still delivered, because the state decides after
// the wait, not Closed. Taking it frees the channel for the next post.
TWebResponse TQueryChannel::WaitForReply() {
  std::unique_lock lock(Mutex);
  Condition.wait(lock, [this] { return State == qcsGotReply || Closed; });
  if (State != qcsGotReply) return TWebResponse();
  State = qcsWaitForQuery;
  return std::move(Reply);
}

TWebResponse TQueryChannel::WaitForReply(bool& timedOut, int64_t limitMs) {
  std::unique_lock lock(Mutex);
  // A closed channel also ends the wait, so it gives an empty reply with timedOut false. After a
  // real timeout the state is left alone, and a later call can collect the same request's reply.
  timedOut =
      !Condition.wait_for(lock, std::chrono::milliseconds(limitMs), [this] { return State == qcsGotReply || Closed; });
  if (State != qcsGotReply) return TWebResponse();
  State = qcsWaitForQuery;
  return std::move(Reply);
}

void TQueryChannel::Close() {
  {
    std::lock_guard lock(Mutex);
    Closed = true;
  }
  Condition.notify_all();
}

bool TQueryChannel::IsClosed() {
  std::lock_guard lock(Mutex);
  return Closed;
}

// The reader and writer are given pointers to FStdio's streams, so FStdio must stay declared
// before them in the class: it is then built first and destroyed last of the three.
IoThread::IoThread(std::unique_ptr<TPipeStandardStreams> stdio)
    : FStdio(std::move(stdio)),
      FReader(std::make_unique<TBufferedReader>(std::make_unique<TStdStreamReader>(&FStdio->Input()))),
      FWriter(std::make_unique<TStdStreamWriter>(&FStdio->Output())) {}

IoThread::~IoThread() {
  if (FThreadResult.valid()) Abort();
}

void IoThread::start() {
  // An exception leaving this lambda is kept in the future and comes out at get() in Abort.
  FThreadResult = std::async(std::launch::async, [this] {
    BlockBrokenPipeSignal();
    try {
      Run();
    } catch (...) {
      // Whatever ends the thread while the loop waits for a query stops it as an empty query would.
      {
        std::lock_guard lock(channel.Mutex);
        if (channel.State == qcsWaitForQuery) {
          channel.Query.clear();
          channel.State = qcsGotQuery;
        }
      }
      channel.Condition.notify_one();
      throw;
    }
  });
}

void IoThread::Run() {
  while (!StopFlag.load()) {
    TWebResponse reply;
    ReadQuery(reply);
    // A line that arrived after the loop had ended gets no reply.
    if (StopFlag.load() || channel.IsClosed()) break;
    WriteReply(reply);
  }
}

void IoThread::ReadQuery(TWebResponse& reply) {
  // The line gets its enclosing "&"s in place: a long line is not copied again.
  std::string query = FReader->ReadLine();
  // "a=1" becomes "&a=1&", so a marker such as "&polling=init&" matches a whole field even at
  // either end of the line, and an empty line becomes exactly "&&".
  query.insert(query.begin(), '&');
  query += '&';
  if (query == "&&") {
    channel.PostQuery(std::string());
    StopFlag.store(true);
    return;
  }
  std::unique_ptr<TMultiPartParser> upload;
  if (HasMarker(query, "&upload-type=mime-multipart&")) {
    std::string boundary = FReader->ReadLine();
    const bool empty = boundary.ends_with("--");
    upload = std::make_unique<TMultiPartParser>(FReader.get(), "\r\n" + std::move(boundary), empty);
    std::string fields = "&";
    upload->NextPart();
    // Form fields before the first file join the query; the file is left for the handler.
    while (upload->PartOpen() && !upload->Name().empty() && upload->Filename().empty()) {
      const std::string name = upload->Name();
      fields += URLEncode(name) + "=" + URLEncode(upload->ReadAll()) + "&";
      upload->NextPart();
    }
    query += fields + "&";
  }
  // Whole, however long: the session-log replay reads the requests back from these lines.
  Log("Query: " + query + ".");

  const bool init = HasMarker(query, "&polling=init&");
  const bool check = HasMarker(query, "&polling=check&");
  bool timedOut = false;
  bool handlerReply = false;
  // When the handler needs longer than PollWaitMs, the flag records that the request is still in
  // work, and later check lines collect its reply.
  if (init && !FPolledRequestRunning) {
    channel.PostQuery(query);
    reply = channel.WaitForReply(timedOut, PollWaitMs);
    FPolledRequestRunning = timedOut;
    handlerReply = !timedOut;
  } else if (check && FPolledRequestRunning) {
    reply = channel.WaitForReply(timedOut, PollWaitMs);
    FPolledRequestRunning = timedOut;
    handlerReply = !timedOut;
  } else if (!init && !check && !FPolledRequestRunning) {
    {
      std::lock_guard lock(channel.Mutex);
      // No request may leave its upload behind.
      LU_ASSERT(!channel.MultiPartParser);
      // Set before the post, so that the loop finds it once it has the query. The parser stays
      // owned here and reads through FReader, which this thread leaves alone while it waits for
      // the reply.
      channel.MultiPartParser = upload.get();
    }
    channel.PostQuery(query);
    reply = channel.WaitForReply();
    {
      std::lock_guard lock(channel.Mutex);
      channel.MultiPartParser = nullptr;
    }
    handlerReply = true;
    // What the handler left of the upload, so that the next line is a request line again.
    if (upload) {
      while (!upload->Complete()) upload->NextPart();
    }
  } else if (!init && !check) {
    // The polled request still occupies the channel, so posting this one would break PostQuery's
    // rule.
    reply = TWebResponse(std::string("\"429: too many requests\""));
  } else {
    // Either an init while a polled request runs, or a check while none does.
    reply = TWebResponse(std::string("invalid polling state"));
  }

  TProgressManager& progress = ProgressManager();
  auto lock = progress.Lock();
  if (timedOut) {
    reply = TWebResponse(progress.ProgressReport(lock, query));
  } else if (handlerReply) {
    progress.CancelFlag = false;
  }
  // A refused line ("429" or "invalid polling state") leaves the polled request untouched: it neither
  // sets the cancel flag nor clears it, since clearing would drop a cancel that a timed-out poll has
  // just set, and the user's cancel would be lost while the reply says nothing of it.
}

void IoThread::WriteUInt32(uint32_t value) {
  // Lowest byte first, whatever the machine's byte order: 258 is written as 2, 1, 0, 0.
  const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  FWriter->WriteBuffer(bytes, sizeof bytes);
}

void IoThread::WriteChunk(const void* data, uint32_t size) {
  WriteUInt32(size);
  FWriter->WriteBuffer(data, size);
  // PipeServerLoop takes a changed count as the sign that a long reply is still going out.
  ReplyChunkCounter.fetch_add(1);
}

// Each chunk carries its length in front. No chunk exceeds ChunkSize, so a length can't be
// mistaken for EndMarker.
void IoThread::WriteReply(TWebResponse& reply) {
  // The header block: "{ ", then "name":"value" per header in name order, then "}".
  const std::string header = StringMapToJSON(reply.Headers);
  const size_t sz = header.size();
  LU_ASSERT(sz <= std::numeric_limits<int32_t>::max());
  WriteUInt32(static_cast<uint32_t>(sz));
  FWriter->WriteBuffer(header.data(), sz);
  WriteUInt32(EndMarker);
  if (reply.hasStream()) {
    const std::unique_ptr<TStream> stream = reply.TakeStream();
    std::vector<uint8_t> buffer(ChunkSize);
    try {
      for (int64_t n = stream->Read(buffer.data(), ChunkSize); n > 0; n = stream->Read(buffer.data(), ChunkSize))
        WriteChunk(buffer.data(), static_cast<uint32_t>(n));
    } catch (const std::exception& e) {
      // The frame still ends properly, only shorter than the stream.
      Log(std::string("Error: Exception during streaming download: ") + e.what());
    }
  } else {
    const std::string& text = reply.Text();
    // A text of 70000 bytes goes out as chunks of 65536 and 4464; an empty one sends none, leaving
    // the two end markers side by side.
    for (size_t pos = 0; pos < text.size(); pos += ChunkSize)
      WriteChunk(text.data() + pos, static_cast<uint32_t>(std::min<size_t>(ChunkSize, text.size() - pos)));
  }
  WriteUInt32(EndMarker);
  if (!FStdio->Output().flush()) throw lu::exception("Write failed.");
}

void IoThread::Abort() {
  // The flag and the channel come first, so that a thread woken from a wait finds the stop and
  // leaves Run without writing a reply.
  StopFlag.store(true);
  channel.Close();
  FStdio->Interrupt();
  if (FThreadResult.valid()) {
    try {
      // Waits for the thread to end and empties the future, so a repeated Abort skips this block.
      // The output is closed only afterwards, when nothing writes to it any more.
      FThreadResult.get();
    } catch (const std::exception& e) {
      std::cerr << "[warning] pipeserver abort failed: " << EscapeControlBytes(e.what()) << "\n" << std::flush;
    }
  }
  FStdio->CloseOutput();
}

void PipeServerLoop(IoThread& io, const TWebLiveFactory& createWebLive, int64_t idleLimitMs) {
  io.start();
  std::unique_ptr<TWebLive> webLive = createWebLive ? createWebLive() : std::make_unique<TWebLive>();
  TQueryChannel& channel = io.channel;
  bool timedOut = false;
  std::string query;
  for (;;) {
    // Taken before the wait: if it reads 10 here and 12 after the timeout, chunks were written
    // meanwhile and the loop waits again.
    const int32_t chunksBefore = io.ReplyChunkCounter.load();
    query.clear();
    bool gotQuery = false;
    {
      std::unique_lock lock(channel.Mutex);
      gotQuery = channel.Condition.wait_for(lock, std::chrono::milliseconds(idleLimitMs),
                                            [&] { return channel.State == qcsGotQuery; });
      if (gotQuery) {
        channel.State = qcsWaitForReply;
        query = std::move(channel.Query);
      }
    }
    if (gotQuery) {
      if (query.empty()) break;
      TMultiPartParser* upload = nullptr;
      {
        std::lock_guard lock(channel.Mutex);
        upload = channel.MultiPartParser;
      }
      // Runs without the mutex, so the I/O thread can let a poll time out and send progress while
      // the handler works.
      TWebResponse reply = webLive->doGet(query, upload);
      {
        std::lock_guard lock(channel.Mutex);
        const TQueryChannelState state = channel.State;
        LU_ASSERT(state == qcsWaitForReply);
        channel.Reply = std::move(reply);
        channel.State = qcsGotReply;
      }
      channel.Condition.notify_one();
      continue;
    }
    if (io.ReplyChunkCounter.load() == chunksBefore) {
      timedOut = true;
      break;
    }
    // A long reply is still being written.
    Log("Log: Timeout: Retry.");
  }
  // Both ways out of the loop leave query empty: an idle end logs "11" and an empty request "01",
  // each followed by the logged-off digit.
  Log(std::string("Log: Timeout: ") + (timedOut ? '1' : '0') + (query.empty() ? '1' : '0') +
      (webLive->LoggedOff ? '1' : '0') + ".");
  webLive.reset();
  io.Abort();
}

int WebLiveCommand(const lu::CommandLineParams& args, const TWebLiveFactory& createWebLive, int64_t idleLimitMs) {
  Log("Start Pipeserver: " + args.JoinedWithBlanks() + ".");
  try {
    if (args.size() == 1 && args[0] == "stdio") {
      IoThread io(std::make_unique<TPipeStandardStreams>());
      PipeServerLoop(io, createWebLive, idleLimitMs);
      io.Abort();
      return 0;
    }
    if (!args.empty() && RunWebLiveDeveloperMode(args, createWebLive)) return 0;
    return 2;
  } catch (const std::exception& e) {
    std::cerr << EscapeControlBytes(e.what()) << "\n" << std::flush;
    Log(std::string("Exception: ") + e.what());
    return 1;
  }
}

}  // namespace DudizezAzevoz

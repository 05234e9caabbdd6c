/*
 * Runs a node.js child process and exchanges one line of JSON per text with it. The constructor
 * writes the locale file into a temporary directory, starts the process there and puts a line
 * reader and a writer on its channels. Translate sets a deadline in FDeadline, sends the request
 * and reads the reply; TReplyReader sees the same deadline through a pointer. Requests and replies
 * are matched by order alone, so calls must not overlap, and a process that misses its deadline is
 * killed.
 */
#include "translation/UTranslatorNode.h"

#include "StringConvert.h"
#include "UAssert.h"
#include "UFileStreams.h"
#include "UInstallLayout.h"
#include "json/UJSONBuilder.h"
#include "json/UJSONRoutines.h"
#include "log/ULogging.h"
#include "service/UProcess.h"
#include "storage/UDirectory.h"
#include "storage/streams/UBufferedStream.h"
#include "storage/streams/UProcessStream.h"

#include <QElapsedTimer>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <utility>

namespace DudizezAzevoz {

namespace {

constexpr int StartTimeoutMs = 30000;
constexpr int KillTimeoutMs = 5000;
const char* const NoReplyMessage = "Failed to translate: no reply from the translation process.";

long long NowMs() {
  // The steady clock keeps deadlines right when the system time is changed.
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A type of its own lets Translate kill the process for a missed deadline only, while callers can
// still catch it as std::runtime_error.
struct ReplyTimeout : std::runtime_error {
  ReplyTimeout() : std::runtime_error(NoReplyMessage) {}
};

// The process's standard output, read with the deadline of the reply being awaited: a process that
// stops answering must not hold the request thread for good.
class TReplyReader : public TStream {
 public:
  // The deadline comes as a pointer because the reader lives as long as the node, while each
  // Translate call sets a new value.
  TReplyReader(QProcess* process, const long long* deadline) : FProcess(process), FDeadline(deadline) {}
  int64_t Read(void* buffer, uint64_t count) override {
    FProcess->setReadChannel(QProcess::StandardOutput);
    // Buffered output is looked at before the process state, so a reply written just before the
    // process ended is still delivered. Returning 0 then means the end of the stream.
    while (FProcess->bytesAvailable() == 0) {
      if (FProcess->state() == QProcess::NotRunning) return 0;
      const long long left = *FDeadline - NowMs();
      // Checked before the wait, because Qt takes a timeout of -1 as no limit at all.
      if (left <= 0) throw ReplyTimeout();
      FProcess->waitForReadyRead(static_cast<int>(std::min<long long>(left, StartTimeoutMs)));
    }
    // The count is capped first, as a value above INT64_MAX would turn negative in the cast. With
    // 4096 bytes asked for and 120 available, 120 are read.
    const int64_t n = std::min<int64_t>(static_cast<int64_t>(std::min<uint64_t>(count, INT64_MAX)),
                                        FProcess->bytesAvailable());
    const int64_t got = FProcess->read(static_cast<char*>(buffer), n);
    return got > 0 ? got : 0;
  }
  int64_t Write(const void*, uint64_t) override { throw lu::exception("Write unsupported on the reply reader."); }

 private:
  QProcess* FProcess;
  const long long* FDeadline;
};

std::string InstalledScript() { return GetInstallLayout().FNodeBackendDir + "main.bundle.js"; }

}  // namespace

std::string TranslationRequestLine(const std::string& key, const TTranslationVariables& variables) {
  TJSONObject request;
  request.Add("key", key);
  request.AddRaw("variables", StringMapToJSON(TStringMap(variables.begin(), variables.end())));
  return request.GetJSON() + "\r\n";
}

TTranslatorNode::TTranslatorNode(std::string language, const std::string& localeText, int replyTimeoutMs,
                                 const std::string& script)
    : FLanguage(std::move(language)),
      FReplyTimeoutMs(replyTimeoutMs),
      FTempDir(std::make_unique<TTempDir>("temp")) {
  {
    // The inner block destroys the stream before the process is started. An empty locale text
    // still creates the file, named after the language, such as "de.json".
    TFileStream file(FTempDir->CreatePath() + FLanguage + ".json", fmCreate);
    file.WriteBuffer(localeText.data(), localeText.size());
  }
  FProcess = StartNodeProcess({script.empty() ? InstalledScript() : script, "localeDir=" + FTempDir->CreatePath(),
                               "language=" + FLanguage},
                              QProcess::SeparateChannels, FTempDir->Path());
  if (!FProcess->waitForStarted(StartTimeoutMs)) {
    FProcess.reset();
    throw std::runtime_error("Failed to start process");
  }
  // Writer and reader keep plain pointers to the process, and the reader one to FDeadline too, so
  // the node must stay at its address.
  FWriter = std::make_unique<TProcessStreamWriter>(FProcess.get());
  FLineReader = std::make_unique<TLineStreamReader>(std::make_unique<TReplyReader>(FProcess.get(), &FDeadline));
}

TTranslatorNode::~TTranslatorNode() {
  // The order matters: writer and reader refer to the process and go before it, and the directory
  // it was started in goes last.
  FWriter.reset();
  FLineReader.reset();
  StopProcess();
  FCache.clear();
  FProcess.reset();
  FTempDir.reset();
}

void TTranslatorNode::StopProcess() {
  // Covers a process that was never started or has already ended, so a second call, as from the
  // destructor after a timeout, does nothing.
  if (!FProcess || FProcess->state() == QProcess::NotRunning) return;
  FProcess->kill();
  if (!FProcess->waitForFinished(KillTimeoutMs)) Log("Error: Could not kill translation process");
}

bool TTranslatorNode::Running() const { return FProcess && FProcess->state() != QProcess::NotRunning; }

std::string TTranslatorNode::Translate(const std::string& key, const TTranslationVariables& variables) {
  if (key.empty()) return {};
  // Only texts without variables are cached, as the key alone then determines the reply. A cached
  // text is answered even after the process has ended.
  if (variables.empty()) {
    const auto cached = FCache.find(key);
    if (cached != FCache.end()) return cached->second;
  }
  LU_ASSERT_MSG(FProcess, "No running translate process found");
  // Bounded: a script that stays alive but stops answering on one input would otherwise hold the
  // thread of the model work, and the session's request with it, for ever. After the deadline the
  // process is killed and the next call fails cleanly.
  FDeadline = NowMs() + FReplyTimeoutMs;
  std::string line;
  try {
    const std::string request = TranslationRequestLine(key, variables);
    FWriter->WriteBuffer(request.data(), request.size());
    // QProcess buffers what is written, so the request is pushed out here under the same deadline.
    // If the process ends meanwhile, the loop stops and the reader meets the end of the output.
    while (FProcess->bytesToWrite() > 0) {
      const long long left = FDeadline - NowMs();
      if (left <= 0) throw ReplyTimeout();
      if (!FProcess->waitForBytesWritten(static_cast<int>(left)) && FProcess->state() == QProcess::NotRunning) break;
    }
    line = FLineReader->ReadLine();
  } catch (const ReplyTimeout&) {
    // Killing also prevents a late reply from being taken for the answer to the next request.
    StopProcess();
    throw;
  }
  const TStringMap reply = ParseJSONToStringMap(line);
  // A missing member reads as the empty text, so a refusal without "error" still throws, with the
  // bare prefix.
  const auto member = [&reply](const char* name) {
    const auto found = reply.find(name);
    return found == reply.end() ? std::string() : found->second;
  };
  if (!StrToBool(member("success"))) throw std::runtime_error("Failed to translate: " + member("error"));
  std::string result = member("result");
  if (variables.empty()) FCache.emplace(key, result);
  return result;
}

}  // namespace DudizezAzevoz

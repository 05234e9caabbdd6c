/*
 * Runs each HTTP transfer on a short-lived worker thread and turns its outcome into a result or an
 * exception. RunHttpQuery fills a QDownloadThread, starts it and waits; run() builds a QDownloader
 * there, which sends the request, collects the reply in signal handlers and ends the event loop
 * once the reply has finished. The results travel back from downloader to thread object to caller.
 * The thread object's fields need no lock, because the caller writes them before start() and reads
 * them after wait(). With a sink file the body goes to disk instead of memory.
 */
#include "service/UHttpQuery.h"

#include "UAssert.h"
#include "UBase64.h"
#include "UEnumTables.h"
#include "json/UJSONBuilder.h"
#include "log/ULogging.h"

#include <QByteArray>
#include <QFile>
#include <QHttpMultiPart>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QSslError>
#include <QString>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <climits>
#include <exception>
#include <memory>

namespace DudizezAzevoz {

THttpQueryException::THttpQueryException(int32_t responseCode, int32_t networkErrorCode, THttpQueryResult response,
                                         const std::string& message)
    : lu::exception(message),
      ResponseCode(responseCode),
      NetworkErrorCode(networkErrorCode),
      Response(std::move(response)) {}

THttpBasicAuthentication::THttpBasicAuthentication(std::string userName, std::string password)
    : FUserName(std::move(userName)), FPassword(std::move(password)) {
  // The first offending character decides the message.
  for (const char c : FUserName) {
    // Without the cast a byte of a UTF-8 letter could be negative and count as a control
    // character: 0xC3 is 195 here, but -61 as a signed char, which is below 31.
    const auto code = static_cast<unsigned char>(c);
    if (code <= 31 || code == 127) throw lu::exception("User name may not contain control characters");
    // The first colon separates name from password, so a name "a:b" with password "c" would be
    // read as name "a" and password "b:c".
    if (c == ':') throw lu::exception("User name may not contain ':'");
  }
}

THttpHeaders THttpBasicAuthentication::GetHeaders() const {
  return {{"Authorization", "Basic " + Base64Encode(FUserName + ":" + FPassword, 0)}};
}

THttpHeaders TOpenApiAuthentication::GetHeaders() const {
  // Both names are taken once this authentication is used: a caller that passes either header
  // itself gets the exception from RunHttpQuery.
  return {{"Authorization", "Bearer " + FToken}, {"x-vx-openapi-auth", "openapi-token"}};
}

namespace impl {

class QDownloadThread;

// Receives the network events of one request inside its thread. Connected by member-function
// pointers, so it needs no meta-object code.
class QDownloader : public QObject {
 public:
  QDownloader(QDownloadThread* thread, bool log) : FLog(log), FThread(thread) {}

  // Must be called once, after FSink and FMaxBytes are set and before the thread's event loop
  // runs.
  void Start(const QString& url, const QByteArray& verb, bool ignoreSslErrors, int64_t timeoutMs,
             const std::string& body, const THttpHeaders& headers, QHttpMultiPart* multiPart);

  void timeout();
  void sslErrors(const QList<QSslError>& errors);
  void fileDownloaded(QNetworkReply* pReply);
  // With a sink, the body goes to the file as it arrives instead of into FBody.
  void bodyArrived();
  void WriteToSink(const QByteArray& part);

  bool FLog;
  bool FFinished = false;
  QDownloadThread* FThread;
  // Owned by FManager; valid from Start until the deleteLater in fileDownloaded takes effect.
  QNetworkReply* FReply = nullptr;
  QByteArray FBody;
  std::unique_ptr<QNetworkAccessManager> FManager = std::make_unique<QNetworkAccessManager>();
  std::unique_ptr<QTimer> FTimer = std::make_unique<QTimer>();
  int32_t FNetworkError = 0;
  std::string FErrorText;
  THttpHeaders FHeaders;
  int32_t FHttpStatus = 0;
  QFile* FSink = nullptr;
  int64_t FMaxBytes = 0;
  // Bytes written to FSink so far; it never exceeds FMaxBytes, as a part that would pass the limit
  // is not written at all.
  int64_t FWritten = 0;
  bool FTooLarge = false;
  bool FSinkFailed = false;
};

// One request's transfer; the caller waits for it and then reads the results.
class QDownloadThread : public QThread {
 public:
  void run() override;

  THttpHeaders FResponseHeaders;
  int32_t FHttpStatus = 0;
  QByteArray FBody;
  int32_t FNetworkError = 0;
  std::string FErrorText;
  std::string FUrl;
  THttpQueryOptions FOptions;
  int64_t FTimeoutMs = 0;
  std::string FRequestBody;
  THttpHeaders FRequestHeaders;
  THttpQueryMethod FMethod = hqmGet;
  QHttpMultiPart* FMultiPart = nullptr;
  // Opened and owned by the caller, null for a transfer into memory. The worker may write to it
  // because the caller is blocked in wait() meanwhile.
  QFile* FSink = nullptr;
  int64_t FMaxBytes = 0;
  bool FTooLarge = false;
  bool FSinkFailed = false;
  // What left the thread body, handed to the waiting caller.
  std::exception_ptr FFailure;
};

void QDownloader::Start(const QString& url, const QByteArray& verb, bool ignoreSslErrors, int64_t timeoutMs,
                        const std::string& body, const THttpHeaders& headers, QHttpMultiPart* multiPart) {
  connect(FManager.get(), &QNetworkAccessManager::finished, this, &QDownloader::fileDownloaded);
  QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
  for (const auto& [name, value] : headers) {
    request.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
  }
  if (multiPart) {
    FReply = FManager->post(request, multiPart);
  } else if (body.empty()) {
    FReply = FManager->sendCustomRequest(request, verb);
  } else {
    // The trip through QString replaces byte sequences that are not valid UTF-8, so binary data
    // does not survive as a body.
    FReply = FManager->sendCustomRequest(request, verb,
                                         QString::fromUtf8(body.data(), static_cast<int>(body.size())).toUtf8());
  }
  if (timeoutMs > 0) {
    // The time-out covers the whole transfer when there is no sink, since only bodyArrived
    // restarts the timer.
    connect(FTimer.get(), &QTimer::timeout, this, &QDownloader::timeout);
    // The timer counts in int milliseconds; longer waits are cut to about 24 days.
    FTimer->start(std::chrono::milliseconds(std::min<int64_t>(timeoutMs, INT_MAX)));
  }
  if (FSink) connect(FReply, &QNetworkReply::readyRead, this, &QDownloader::bodyArrived);
  if (ignoreSslErrors) {
    FReply->ignoreSslErrors();
  } else {
    connect(FReply, &QNetworkReply::sslErrors, this, &QDownloader::sslErrors);
  }
}

void QDownloader::timeout() {
  // The timer repeats; a tick after the end must not touch the deleted reply.
  if (FFinished) return;
  if (FLog) Log("Warning: Download timed out.");
  // Aborting makes the reply finish with a cancellation error, so a time-out reaches the caller
  // through fileDownloaded as an ordinary network error.
  FReply->abort();
}

// Only reports the errors. As nothing here tells the reply to ignore them, the toolkit then fails
// the transfer itself.
void QDownloader::sslErrors(const QList<QSslError>& errors) {
  if (!FLog) return;
  for (const QSslError& error : errors) Log("Warning: SSL: " + error.errorString().toStdString());
}

void QDownloader::WriteToSink(const QByteArray& part) {
  // After the first failure later parts are dropped, so the file never gets a piece that follows a
  // gap.
  if (FTooLarge || FSinkFailed || part.isEmpty()) return;
  // A body of exactly FMaxBytes passes: with a limit of 100 and 90 written, a part of 10 is
  // stored, and one more byte after that sets FTooLarge.
  if (FWritten + part.size() > FMaxBytes) {
    // Set before abort(), which can emit finished at once and lead back here through
    // fileDownloaded.
    FTooLarge = true;
    FReply->abort();
    return;
  }
  if (FSink->write(part) != part.size()) {
    FSinkFailed = true;
    FReply->abort();
    return;
  }
  FWritten += part.size();
}

void QDownloader::bodyArrived() {
  // A streamed download is limited by how long it waits for data, not by its length: a large file
  // over a slow line is still fetched, a server that stops sending is given up.
  if (FTimer->isActive()) FTimer->start();
  // Emptying the reply at each signal keeps the toolkit from buffering the whole body.
  if (FReply && FReply->isOpen()) WriteToSink(FReply->readAll());
}

// The single end of each transfer, whether it succeeded, failed or was aborted; without the exit()
// here run() would stay in exec() and the caller in wait().
void QDownloader::fileDownloaded(QNetworkReply* pReply) {
  FFinished = true;
  FNetworkError = static_cast<int32_t>(pReply->error());
  FErrorText = pReply->errorString().toStdString();
  // An aborted reply is closed; reading it would only draw a warning from the toolkit.
  if (pReply->isOpen()) {
    if (FSink) {
      // Picks up what arrived after the last readyRead. The size limit applies to this rest too.
      WriteToSink(pReply->readAll());
    } else {
      FBody = pReply->readAll();
    }
  }
  // Without an HTTP response the attribute is an invalid variant, which toInt() turns into 0.
  FHttpStatus = pReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  for (const auto& [name, value] : pReply->rawHeaderPairs()) FHeaders[name.toStdString()] = value.toStdString();
  pReply->deleteLater();
  FThread->exit(0);
}

void QDownloadThread::run() {
  try {
    // Manager, reply and timer belong to this thread, so its event loop alone handles them.
    QDownloader downloader(this, !FOptions.Contains(hqoNoErrorLogging));
    // Start connects bodyArrived only if the sink is already set.
    downloader.FSink = FSink;
    downloader.FMaxBytes = FMaxBytes;
    const std::string& verb = HttpQueryMethodTexts.Lookup(FMethod);
    downloader.Start(QString::fromStdString(FUrl), QByteArray::fromStdString(verb),
                     FOptions.Contains(hqoIgnoreSslErrors), FTimeoutMs, FRequestBody, FRequestHeaders, FMultiPart);
    // Blocks until fileDownloaded calls exit(); the downloader's results are complete only after
    // this.
    exec();
    FBody = downloader.FBody;
    FNetworkError = downloader.FNetworkError;
    FErrorText = downloader.FErrorText;
    FResponseHeaders = std::move(downloader.FHeaders);
    FHttpStatus = downloader.FHttpStatus;
    FTooLarge = downloader.FTooLarge;
    FSinkFailed = downloader.FSinkFailed;
  } catch (...) {
    // Thread entry: nothing may leave run(); the caller rethrows it.
    FFailure = std::current_exception();
  }
}

}  // namespace impl

namespace {

// The toolkit's error texts may quote the URL; a password in it must not reach messages and logs.
std::string WithoutUrlPassword(const std::string& text, std::string_view url) {
  const QUrl parsed(QString::fromUtf8(url.data(), static_cast<int>(url.size())), QUrl::TolerantMode);
  QString result = QString::fromStdString(text);
  // The same password can be quoted in several spellings: "p@ss" is "p@ss" when decoded and
  // "p%40ss" when encoded.
  for (const QUrl::ComponentFormattingOption form : {QUrl::FullyDecoded, QUrl::FullyEncoded, QUrl::PrettyDecoded}) {
    const QString password = parsed.password(form);
    // The colon and the at sign are part of the match, so a short password does not blank out the
    // same letters elsewhere in the text. An empty password is skipped, as there is nothing to
    // hide.
    if (!password.isEmpty()) result.replace(":" + password + "@", ":**********@");
  }
  return result.toStdString();
}

}  // namespace

namespace {

// Shared by the queries into memory and the download to a file. The checks after wait() run from
// the most specific cause to the most general, and their order decides which exception the caller
// sees.
THttpQueryResult RunHttpQuery(std::string_view url, THttpQueryOptions options, int64_t timeoutMs, std::string_view body,
                              const THttpHeaders& headers, THttpQueryMethod method, QHttpMultiPart* multiPart,
                              const THttpAuthenticationInterface& authentication, QFile* sink, int64_t maxBytes) {
  LU_ASSERT(method.IsValid());
  THttpHeaders merged = headers;
  for (const auto& [name, value] : authentication.GetHeaders()) {
    if (merged.contains(name)) {
      throw lu::exception("Failed to download. The header " + name +
                          " would be overridden by the current authentication method.");
    }
    merged.emplace(name, value);
  }

  impl::QDownloadThread thread;
  thread.FUrl = std::string(url);
  thread.FOptions = options;
  thread.FTimeoutMs = timeoutMs;
  thread.FRequestBody = std::string(body);
  thread.FRequestHeaders = std::move(merged);
  thread.FMethod = method;
  thread.FMultiPart = multiPart;
  thread.FSink = sink;
  thread.FMaxBytes = maxBytes;
  thread.start();
  thread.wait();
  // Comes first because a thread body that threw has not copied its results, so the other fields
  // may still hold their defaults.
  if (thread.FFailure) std::rethrow_exception(thread.FFailure);
  // This and the next check must precede the one for network errors: both cases abort the reply,
  // which would otherwise be reported as a mere cancellation.
  if (thread.FTooLarge) {
    throw THttpQueryException(thread.FHttpStatus, 0, {},
                              "Download failed, the file is larger than " + std::to_string(maxBytes) + " bytes.");
  }
  if (thread.FSinkFailed) throw THttpQueryException(thread.FHttpStatus, 0, {}, "Stream Write Error");

  THttpQueryResult result{thread.FBody.toStdString(), std::move(thread.FResponseHeaders)};
  // Qt reports status 429 as a network error as well, so it has to be caught before the general
  // branch, which would log it and lose the retry hint.
  if (thread.FHttpStatus == 429) {
    const auto retryAfter = result.Headers.find("Retry-After");
    // A copy, because result is moved into the exception while the message is built from this
    // text.
    const std::string seconds = retryAfter == result.Headers.end() ? std::string() : retryAfter->second;
    throw THttpQueryException(429, thread.FNetworkError, std::move(result),
                              "Too many requests. Please retry after " + seconds + " seconds.");
  }
  // Also covers HTTP error statuses, which Qt maps to error codes, such as 404 to
  // ContentNotFoundError; hence no separate test of the status.
  if (thread.FNetworkError != 0) {
    if (!options.Contains(hqoNoErrorLogging)) {
      TJSONObject report;
      report.Add("reponse_code", thread.FHttpStatus);
      report.Add("qt_code", thread.FNetworkError);
      report.Add("body", result.Body);
      Log("Log: Download failed: " + report.GetJSON());
    }
    // Built before the throw, so that the text no longer depends on result when that is moved
    // away.
    const std::string message = "Download failed, " + WithoutUrlPassword(thread.FErrorText, url) + " (" +
                                std::to_string(thread.FHttpStatus) + ")";
    throw THttpQueryException(thread.FHttpStatus, thread.FNetworkError, std::move(result), message);
  }
  return result;
}

}  // namespace

THttpQueryResult HttpQuery(std::string_view url, THttpQueryOptions options, int64_t timeoutMs, std::string_view body,
                           const THttpHeaders& headers, THttpQueryMethod method, QHttpMultiPart* multiPart,
                           const THttpAuthenticationInterface& authentication) {
  // The limit of 0 has no effect here, as it is looked at only when there is a sink.
  return RunHttpQuery(url, options, timeoutMs, body, headers, method, multiPart, authentication, nullptr, 0);
}

THttpQueryResult HttpQuery(std::string_view url, const THttpHeaders& headers, std::string_view body,
                           THttpQueryMethod method, int64_t timeoutMs, THttpQueryOptions options,
                           const THttpAuthenticationInterface& authentication) {
  return HttpQuery(url, options, timeoutMs, body, headers, method, nullptr, authentication);
}

void HttpDownloadToFile(std::string_view url, const THttpAuthenticationInterface& authentication,
                        const std::string& path, int64_t maxBytes, int64_t timeoutMs) {
  QFile file(QString::fromStdString(path));
  // An existing file is emptied at this point, before the request is sent, so a failed download
  // does not leave the old content in place.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw lu::exception("Stream Write Error");
  // The returned body is empty, since everything went to the file. That includes the body of an
  // error reply, so after an exception the file may hold an error page.
  RunHttpQuery(url, {}, timeoutMs, {}, {}, hqmGet, nullptr, authentication, &file, maxBytes);
  // QFile buffers its writes, so a full disk may show only now, after the transfer itself has
  // succeeded.
  if (!file.flush()) throw lu::exception("Stream Write Error");
}

}  // namespace DudizezAzevoz

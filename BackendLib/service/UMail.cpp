#include "service/UMail.h"

#include "StringConvert.h"
#include "UBase64.h"
#include "lu/exception.h"
#include "lu/lock_guarded.h"
#include "log/ULogging.h"

#include <QByteArray>
#include <QSslSocket>
#include <QString>
#include <QTcpSocket>

#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace DudizezAzevoz {

namespace {

constexpr int SmtpWaitMilliseconds = 15000;

struct TSmtpResponse {
  int Code = 0;
  std::string Line;
  // Every line of the reply, the final one included, without line ends.
  std::vector<std::string> Lines;
};

std::string WithoutLineEnd(QByteArray bytes) {
  while (!bytes.isEmpty() && (bytes.back() == '\n' || bytes.back() == '\r')) bytes.chop(1);
  return bytes.toStdString();
}

TSmtpResponse ReadSmtpResponse(QTcpSocket& socket) {
  TSmtpResponse response;
  for (;;) {
    if (!socket.canReadLine() && !socket.waitForReadyRead(SmtpWaitMilliseconds)) {
      // The data may have come with the last wait.
      if (!socket.canReadLine()) throw lu::exception("Read timeout on sending mail.");
    }
    while (socket.canReadLine()) {
      const std::string line = WithoutLineEnd(socket.readLine());
      response.Lines.push_back(line);
      if (!line.empty() && line[0] == '4') throw lu::exception("Server error on sending email: " + line);
      if (!line.empty() && line[0] == '5') throw lu::exception("Client error on sending email: " + line);
      if (line.size() > 3 && line[3] == ' ') {
        response.Code = StrToIntDef(line.substr(0, 3), 0);
        response.Line = line;
        return response;
      }
    }
  }
}

void WriteSmtpLine(QTcpSocket& socket, const std::string& text) {
  const std::string bytes = text + "\r\n";
  socket.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

TSmtpResponse SmtpCommand(QTcpSocket& socket, const std::string& text, int expected) {
  WriteSmtpLine(socket, text);
  TSmtpResponse response = ReadSmtpResponse(socket);
  if (response.Code != expected) {
    throw lu::exception("Unexpected server result while sending mail, expected " + std::to_string(expected) +
                        ", got: " + response.Line);
  }
  return response;
}

bool OffersStartTls(const TSmtpResponse& ehlo) {
  for (const std::string& line : ehlo.Lines) {
    if (line.size() >= 12 && QString::fromStdString(line.substr(4, 8)).compare("STARTTLS", Qt::CaseInsensitive) == 0 &&
        line.find_first_not_of(' ', 12) == std::string::npos) {
      return true;
    }
  }
  return false;
}

TSmtpResponse StartTls(QTcpSocket& socket) {
  auto* tls = dynamic_cast<QSslSocket*>(&socket);
  if (tls == nullptr) throw lu::exception("Internal error");
  SmtpCommand(socket, "STARTTLS", 220);
  tls->startClientEncryption();
  if (!tls->waitForEncrypted(SmtpWaitMilliseconds)) {
    throw lu::exception("SSL error while sending mail: " + tls->errorString().toStdString());
  }
  return SmtpCommand(socket, "EHLO there", 250);
}

bool HasLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

}  // namespace

std::string SmtpMessageText(const std::vector<std::string>& recipients, const std::string& sender,
                            const std::string& subject, const std::string& body) {
  std::string to;
  for (const std::string& recipient : recipients) to += (to.empty() ? "" : ", ") + recipient;
  const std::string text = "To: " + to + "\nFrom: " + sender + "\nSubject: " + subject +
                           "\nMime-Version: 1.0;\nContent-Type: text/html; charset=\"utf8\";\n"
                           "Content-Transfer-Encoding: 8bit;\n\n" +
                           body;
  std::string result;
  result.reserve(text.size() + text.size() / 16);
  for (const char c : text) {
    if (c == '\n') {
      result += "\r\n";
    } else {
      // A line that begins with "." is sent with one more, which the server removes again.
      if (c == '.' && result.size() >= 2 && result.compare(result.size() - 2, 2, "\r\n") == 0) result += '.';
      result += c;
    }
  }
  return result;
}

void SendSmtpMail(const std::string& host, const std::string& user, const std::string& password,
                  const std::string& sender, const std::vector<std::string>& recipients, const std::string& subject,
                  const std::string& body, int32_t port, const TSmtpOptions& options) {
  if (recipients.empty()) throw lu::exception("No recipients");
  // A line break in a header value would let the caller's text add headers or recipients.
  bool headerBreak = HasLineBreak(sender) || HasLineBreak(subject);
  for (const std::string& recipient : recipients) headerBreak = headerBreak || HasLineBreak(recipient);
  if (headerBreak) throw lu::exception("Line break in mail address or subject");
  const std::string message = SmtpMessageText(recipients, sender, subject, body);

  // Without TLS support in this build the socket can still speak plain SMTP.
  std::unique_ptr<QTcpSocket> socket =
      QSslSocket::supportsSsl() ? std::make_unique<QSslSocket>() : std::make_unique<QTcpSocket>();
  socket->connectToHost(QString::fromStdString(host), static_cast<quint16>(port), QIODevice::ReadWrite,
                        QAbstractSocket::AnyIPProtocol);
  if (!socket->waitForConnected(SmtpWaitMilliseconds)) throw lu::exception("Connection timeout while sending mail.");

  const TSmtpResponse greeting = ReadSmtpResponse(*socket);
  if (greeting.Code != 220) {
    throw lu::exception("Unexpected server greeting while sending mail, expected 220, got: " + greeting.Line);
  }
  TSmtpResponse ehlo = SmtpCommand(*socket, "EHLO there", 250);
  if (port == 587) {
    ehlo = StartTls(*socket);
  } else if (!password.empty() && !options.AllowPlainLogin && OffersStartTls(ehlo)) {
    // The password is sent only encrypted where the server can encrypt.
    ehlo = StartTls(*socket);
  }
  if (!password.empty()) {
    SmtpCommand(*socket, "AUTH LOGIN", 334);
    SmtpCommand(*socket, Base64Encode(user, 0), 334);
    SmtpCommand(*socket, Base64Encode(password, 0), 235);
  }
  SmtpCommand(*socket, "MAIL FROM: <" + sender + ">", 250);
  for (const std::string& recipient : recipients) SmtpCommand(*socket, "RCPT TO: <" + recipient + ">", 250);
  SmtpCommand(*socket, "DATA", 354);
  SmtpCommand(*socket, message + "\r\n.", 250);
  WriteSmtpLine(*socket, "QUIT");
  socket->waitForBytesWritten(SmtpWaitMilliseconds);
  Log("Log: Email successfully sent.");
  socket->close();
}

void SendMailOrThrow(const std::string& host, const std::string& user, const std::string& password,
                     const std::string& sender, const std::string& recipients, const std::string& subject,
                     const std::string& body, int32_t port, const TSmtpOptions& options) {
  std::vector<std::string> list;
  std::string current;
  for (const char c : recipients + ",") {
    if (c == ',' || c == ' ') {
      if (!current.empty()) list.push_back(std::move(current));
      current.clear();
    } else {
      current += c;
    }
  }
  SendSmtpMail(host, user, password, sender, list, subject, body, port, options);
}

bool SendMail(const std::string& host, const std::string& user, const std::string& password, const std::string& sender,
              const std::string& recipients, const std::string& subject, const std::string& body, int32_t port,
              const TSmtpOptions& options) {
  try {
    SendMailOrThrow(host, user, password, sender, recipients, subject, body, port, options);
    return true;
  } catch (const std::exception& e) {
    // The boundary of every mail: callers only learn success or failure.
    Log(std::string("Error: SendMail: ") + e.what());
    return false;
  }
}

namespace {

// The one asynchronous mail thread; a thread still running when the program ends is waited for.
struct TMailThreadSlot {
  std::mutex Mutex;
  std::thread Thread;
  ~TMailThreadSlot() {
    if (Thread.joinable()) Thread.join();
  }
};

TMailThreadSlot& MailThreadSlot() {
  static TMailThreadSlot slot;
  return slot;
}

}  // namespace

void SendMailAsync(const std::string& host, const std::string& user, const std::string& password,
                   const std::string& sender, const std::string& recipients, const std::string& subject,
                   const std::string& body, int32_t port, const TSmtpOptions& options) {
  TMailThreadSlot& slot = MailThreadSlot();
  lu::lock_guard lock(slot.Mutex);
  if (slot.Thread.joinable()) slot.Thread.join();
  slot.Thread = std::thread([=] { SendMail(host, user, password, sender, recipients, subject, body, port, options); });
}

void WaitForAsyncMail() {
  TMailThreadSlot& slot = MailThreadSlot();
  lu::lock_guard lock(slot.Mutex);
  if (slot.Thread.joinable()) slot.Thread.join();
}

}  // namespace DudizezAzevoz

/*
 * Tests mail sending through a real SMTP dialogue with a Python server that runs as a child
 * process on a free local port. The server appends a JSON line per login attempt and per mail to a
 * file, including whether TLS was active, and the tests read that file to see what really
 * travelled. Failures are checked through the text logged to stderr and through the exception of
 * the throwing variant. Qt's default TLS configuration is shared by the whole process, so it is
 * saved before and restored after each test.
 */
#include "service/UMail.h"

#include "fixtures/common/ErrorText.h"
#include "fixtures/common/TempFolder.h"
#include "json/UJSONRoutines.h"

#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using testing::HasSubstr;
using testing::Not;
using TStringMap = std::map<std::string, std::string>;

// An SMTP server on 127.0.0.1 that appends one JSON line per login attempt and per mail to a
// file: aiosmtpd with AUTH LOGIN for user/secret, STARTTLS when given a certificate, or a
// server that greets with "421" ("busy").
constexpr const char* SinkScript = R"PY(
import asyncio, json, ssl, sys
from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

out, mode, cert, key = sys.argv[1:5]

def record(**fields):
    with open(out, 'a', encoding='utf-8') as f:
        f.write(json.dumps(fields) + '\n')

class Handler:
    async def handle_DATA(self, server, session, envelope):
        record(kind='mail', sender=envelope.mail_from, to=','.join(envelope.rcpt_tos),
               data=envelope.content.decode('utf-8'), tls=str(session.ssl is not None))
        return '250 OK'

def authenticator(server, session, envelope, mechanism, auth_data):
    ok = isinstance(auth_data, LoginPassword) and auth_data.login == b'user' and auth_data.password == b'secret'
    record(kind='auth', mechanism=mechanism, ok=str(ok), tls=str(session.ssl is not None))
    # handled=False lets the server answer 535 instead of closing the connection.
    return AuthResult(success=ok, handled=False)

async def busy(reader, writer):
    writer.write(b'421 Too busy, try later\r\n')
    await writer.drain()
    writer.close()

async def main():
    loop = asyncio.get_running_loop()
    if mode == 'busy':
        server = await asyncio.start_server(busy, '127.0.0.1', 0)
    else:
        context = None
        if cert:
            context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
            context.load_cert_chain(cert, key)
        server = await loop.create_server(
            lambda: SMTP(Handler(), authenticator=authenticator, auth_require_tls=False, tls_context=context),
            '127.0.0.1', 0)
    print(server.sockets[0].getsockname()[1], flush=True)
    await asyncio.Event().wait()

asyncio.run(main())
)PY";

// The certificate is made once for the suite, while the server process belongs to a single test
// and is started by the test itself, which chooses the mode.
class Mail : public lu_test::TempFolderTest {
 protected:
  static void SetUpTestSuite() {
    Certificates = new QTemporaryDir();
    const QString folder = Certificates->path();
    QProcess openssl;
    openssl.start("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                              "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                              "-keyout", folder + "/key.pem", "-out", folder + "/cert.pem"});
    // The result is not examined here; SetUp looks for cert.pem and fails the test if it is
    // absent.
    openssl.waitForFinished(60000);
  }
  // Deleting the QTemporaryDir also removes its folder with the key and the certificate.
  static void TearDownTestSuite() {
    delete Certificates;
    Certificates = nullptr;
  }
  void SetUp() override {
    TempFolderTest::SetUp();
    ASSERT_TRUE(QSslSocket::supportsSsl());
    ASSERT_TRUE(QFile::exists(Certificates->path() + "/cert.pem")) << "openssl made no certificate";
    FSavedTls = QSslConfiguration::defaultConfiguration();
    WriteFile(At("sink.py"), SinkScript);
  }
  void TearDown() override {
    QSslConfiguration::setDefaultConfiguration(FSavedTls);
    // A test may have started no server or may have killed it already.
    if (FSink.state() != QProcess::NotRunning) {
      FSink.kill();
      FSink.waitForFinished(10000);
    }
  }
  // Trusts the sink's certificate as a mail relay's own authority would be trusted.
  void TrustSink() {
    // Tests opt in to this. Without the call the server's self-signed certificate is unknown to
    // the client, which UntrustedCertificateStopsTheLogin relies on.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates(tls.caCertificates() + QSslCertificate::fromPath(Certificates->path() + "/cert.pem"));
    QSslConfiguration::setDefaultConfiguration(tls);
  }
  // Starts the sink ("smtp" or "busy", with or without STARTTLS) and returns its port.
  int32_t StartSink(const std::string& mode, bool withTls) {
    const QString folder = Certificates->path();
    // An empty certificate argument makes the script offer no STARTTLS. The key path is passed
    // either way, because the script unpacks exactly four arguments.
    FSink.start("/usr/bin/python3",
                {QString::fromStdString(At("sink.py")), QString::fromStdString(At("sink.jsonl")),
                 QString::fromStdString(mode), withTls ? folder + "/cert.pem" : "", folder + "/key.pem"});
    // Ends when a full line is there, or when the process exits or stays silent for 60 seconds. In
    // the latter cases the port reads as 0 and the check below shows the script's error output.
    while (!FSink.canReadLine() && FSink.waitForReadyRead(60000)) {
    }
    const int32_t port = FSink.readLine().trimmed().toInt();
    EXPECT_GT(port, 0) << FSink.readAllStandardError().toStdString();
    return port;
  }
  // What the sink saw, one map per login attempt or mail.
  std::vector<TStringMap> Seen() const {
    // Returns what has been recorded since the file was created, so mails from several sends in
    // one test add up.
    std::vector<TStringMap> seen;
    for (const QByteArray& line : QByteArray::fromStdString(ReadFile(At("sink.jsonl"))).split('\n')) {
      if (!line.isEmpty()) seen.push_back(ParseJSONToStringMap(line.toStdString()));
    }
    return seen;
  }
  // Sends and returns what was logged.
  std::string Send(bool& sent, int32_t port, const std::string& password, const std::string& recipients,
                   const std::string& subject, const std::string& body, const TSmtpOptions& options = {}) {
    // The log is read from stderr, and GoogleTest allows one capture at a time, so Send must not
    // be called inside another capture. The result of SendMail goes out through the sent
    // parameter.
    testing::internal::CaptureStderr();
    sent = SendMail("127.0.0.1", "user", password, "from@example.org", recipients, subject, body, port, options);
    return testing::internal::GetCapturedStderr();
  }

  // Static because SetUpTestSuite runs before a fixture object exists.
  static QTemporaryDir* Certificates;
  QSslConfiguration FSavedTls;
  QProcess FSink;
};

QTemporaryDir* Mail::Certificates = nullptr;

TEST_F(Mail, DeliveredWithEveryLineOfTheBodyIntact) {
  const int32_t port = StartSink("smtp", false);
  bool sent = false;
  // In SMTP a line holding a single dot ends the mail. The sender therefore doubles leading dots
  // and the server removes the extra one; otherwise this mail would end after its first line.
  const std::string body = "<p>one</p>\n.\n.\n.hidden\n..two\nend";
  const std::string log = Send(sent, port, "", "a@example.org, b@example.org  ,c@example.org", "Report", body);
  EXPECT_TRUE(sent) << log;
  EXPECT_EQ(log, "Log: Email successfully sent.\n");
  const std::vector<TStringMap> seen = Seen();
  // One entry, for the mail: with an empty password no login is attempted although a user name is
  // given.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].at("kind"), "mail");
  EXPECT_EQ(seen[0].at("sender"), "from@example.org");
  EXPECT_EQ(seen[0].at("to"), "a@example.org,b@example.org,c@example.org");
  // The recipients come out trimmed and joined by ", ", the body's line breaks have become CR LF,
  // and the last line has gained one.
  EXPECT_EQ(seen[0].at("data"),
            "To: a@example.org, b@example.org, c@example.org\r\nFrom: from@example.org\r\nSubject: Report\r\n"
            "Mime-Version: 1.0;\r\nContent-Type: text/html; charset=\"utf8\";\r\nContent-Transfer-Encoding: 8bit;\r\n"
            "\r\n<p>one</p>\r\n.\r\n.\r\n.hidden\r\n..two\r\nend\r\n");
}

TEST_F(Mail, MessageTextDoublesEveryLeadingDot) {
  // Looks at the text before it is sent, where the doubling is still visible: "." becomes ".." and
  // ".y" becomes "..y", while the dot at the end of "z." stays single.
  EXPECT_EQ(SmtpMessageText({"a@x"}, "f@x", "S", "x\n.\n.y\nz."),
            "To: a@x\r\nFrom: f@x\r\nSubject: S\r\nMime-Version: 1.0;\r\nContent-Type: text/html; charset=\"utf8\";\r\n"
            "Content-Transfer-Encoding: 8bit;\r\n\r\nx\r\n..\r\n..y\r\nz.");
}

TEST_F(Mail, LoginNeverTravelsInClearWhenTheServerOffersTls) {
  TrustSink();
  const int32_t port = StartSink("smtp", true);
  const struct {
    const char* name;
    bool allowPlainLogin;
    const char* loginOverTls;
  } cases[] = {{"upgraded first", false, "True"}, {"plain login allowed", true, "False"}};
  for (const auto& c : cases) {
    bool sent = false;
    TSmtpOptions options;
    // When this is true, login and mail go out without TLS although the server offers it, as the
    // last two entries below show.
    options.AllowPlainLogin = c.allowPlainLogin;
    const std::string log = Send(sent, port, "secret", "a@example.org", "S", "B", options);
    EXPECT_TRUE(sent) << c.name << ": " << log;
    EXPECT_THAT(log, Not(HasSubstr("secret"))) << c.name;
  }
  const std::vector<TStringMap> seen = Seen();
  // Both cases use the same server, and each leaves a login and a mail: entries 0 and 1 come from
  // the upgraded connection, 2 and 3 from the plain one.
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].at("kind") + seen[0].at("mechanism") + seen[0].at("ok"), "authLOGINTrue");
  EXPECT_EQ(seen[0].at("tls"), "True");
  EXPECT_EQ(seen[1].at("tls"), "True");
  EXPECT_EQ(seen[2].at("kind") + seen[2].at("tls"), "authFalse");
  EXPECT_EQ(seen[3].at("kind") + seen[3].at("tls"), "mailFalse");
}

// The expected text joins kind, login result if there is one, and TLS state for each entry.
// "authTrueFalse,mailFalse," means a login that succeeded without TLS, followed by a mail without
// TLS.
TEST_F(Mail, WithoutPasswordOrServerTlsTheDialogueStaysPlain) {
  TrustSink();
  const struct {
    const char* name;
    bool serverTls;
    const char* password;
    const char* seen;
  } cases[] = {
      {"server without STARTTLS", false, "secret", "authTrueFalse,mailFalse,"},
      {"nothing to protect", true, "", "mailFalse,"},
  };
  for (const auto& c : cases) {
    const int32_t port = StartSink("smtp", c.serverTls);
    bool sent = false;
    const std::string log = Send(sent, port, c.password, "a@example.org", "S", "B");
    EXPECT_TRUE(sent) << c.name << ": " << log;
    std::string seen;
    for (const TStringMap& s : Seen()) seen += s.at("kind") + (s.count("ok") ? s.at("ok") : "") + s.at("tls") + ",";
    EXPECT_EQ(seen, c.seen) << c.name;
    // The same QProcess is started again for the next case, so the old server has to be gone
    // first. Removing the file makes Seen start from nothing.
    FSink.kill();
    FSink.waitForFinished(10000);
    std::filesystem::remove(At("sink.jsonl"));
  }
}

TEST_F(Mail, FailuresAreLoggedAndReported) {
  const int32_t port = StartSink("smtp", false);
  // Listening and closing again yields a port number on which nothing listens any more.
  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
  const int32_t closedPort = closed.serverPort();
  closed.close();
  // The recipients " , ," hold nothing but blanks and commas, which leaves no address. The subject
  // with a line break would otherwise add a Bcc header of its own to the mail.
  const struct {
    const char* name;
    int32_t port;
    const char* password;
    const char* recipients;
    const char* subject;
    const char* error;
  } cases[] = {
      {"no recipients", port, "", " , ,", "S", "No recipients"},
      {"wrong password", port, "wrong", "a@example.org", "S", "Client error on sending email: 535 5.7.8"},
      {"nobody listening", closedPort, "", "a@example.org", "S", "Connection timeout while sending mail."},
      {"header in the subject", port, "", "a@example.org", "S\r\nBcc: x@example.org",
       "Line break in mail address or subject"},
  };
  for (const auto& c : cases) {
    // Starts as true, so the check below proves that SendMail returned false.
    bool sent = true;
    const std::string log = Send(sent, c.port, c.password, c.recipients, c.subject, "B");
    EXPECT_FALSE(sent) << c.name;
    EXPECT_THAT(log, testing::StartsWith(std::string("Error: SendMail: ") + c.error)) << c.name;
    EXPECT_THAT(log, Not(HasSubstr("wrong"))) << c.name;
    // The throwing variant must report the same failure without the "Error: SendMail: " prefix of
    // the log. rfind with position 0 returns 0 exactly when the text starts with the given words.
    EXPECT_EQ(lu_test::ErrorText([&] {
                SendMailOrThrow("127.0.0.1", "user", c.password, "f@x", c.recipients, c.subject, "B", c.port);
              }).rfind(c.error, 0),
              0u)
        << c.name;
  }
  // The wrong password may leave a login entry, so the check is for mails and not for an empty
  // file.
  for (const TStringMap& seen : Seen()) EXPECT_NE(seen.at("kind"), "mail");
}

// TrustSink is left out, so the upgrade to TLS fails before the password is sent and the server
// records no login attempt.
TEST_F(Mail, UntrustedCertificateStopsTheLogin) {
  const int32_t port = StartSink("smtp", true);
  bool sent = true;
  const std::string log = Send(sent, port, "secret", "a@example.org", "S", "B");
  EXPECT_FALSE(sent);
  EXPECT_THAT(log, testing::StartsWith("Error: SendMail: SSL error while sending mail: "));
  EXPECT_TRUE(Seen().empty());
}

// The greeting with code 421 is reported as a server error, whereas the refused login with code
// 535 above counts as a client error.
TEST_F(Mail, ABusyServerIsAServerError) {
  const int32_t port = StartSink("busy", false);
  EXPECT_EQ(lu_test::ErrorText([&] { SendMailOrThrow("127.0.0.1", "", "", "f@x", "a@x", "S", "B", port); }),
            "Server error on sending email: 421 Too busy, try later");
}

TEST_F(Mail, AsynchronousMailsGoOneAfterTheOther) {
  const int32_t port = StartSink("smtp", false);
  testing::internal::CaptureStderr();
  SendMailAsync("127.0.0.1", "", "", "f@example.org", "a@example.org", "first", "1", port);
  SendMailAsync("127.0.0.1", "", "", "f@example.org", "a@example.org", "second", "2", port);
  // Has to come before the log and the file are read, since SendMailAsync may return while its
  // mail is still under way.
  WaitForAsyncMail();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Log: Email successfully sent.\nLog: Email successfully sent.\n");
  // The server records mails as they arrive, so the order of the entries is the order of sending.
  const std::vector<TStringMap> seen = Seen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_THAT(seen[0].at("data"), HasSubstr("Subject: first"));
  EXPECT_THAT(seen[1].at("data"), HasSubstr("Subject: second"));
}

}  // namespace
}  // namespace DudizezAzevoz

#include "service/UHttpQuery.h"

#include "UBase64.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/common/TempFolder.h"
#include "fixtures/service/LocalHttpServer.h"
#include "log/ULogging.h"

#include <QHttpMultiPart>
#include <QNetworkReply>
#include <QProcess>
#include <QSslSocket>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace DudizezAzevoz {
namespace {

using testing::HasSubstr;
using testing::StartsWith;

using lu_test::LocalHttpServer;
using lu_test::TSeenRequest;

std::optional<std::string> Ok(const TSeenRequest&) {
  return LocalHttpServer::Reply(200, "OK", "hello", "X-Reply: yes\r\n");
}

std::string HeaderOf(const TSeenRequest& request, const std::string& name) {
  const auto it = request.Headers.find(name);
  return it == request.Headers.end() ? "(absent)" : it->second;
}

// The exception HttpQuery throws, for checks of its fields.
template <typename F>
THttpQueryException QueryFailure(F&& f) {
  try {
    f();
  } catch (const THttpQueryException& e) {
    return e;
  }
  ADD_FAILURE() << "no THttpQueryException";
  return THttpQueryException(-1, -1, {}, "(no exception)");
}

class HttpQueryTest : public testing::Test {
 protected:
  void SetUp() override { TakeCollectedLogMessages(); }
  void TearDown() override { TakeCollectedLogMessages(); }
  THttpNoAuthentication FNoAuth;
};

TEST_F(HttpQueryTest, ReturnsBodyAndHeadersAndSendsTheCallersHeaders) {
  LocalHttpServer server(Ok);
  const THttpQueryResult result =
      HttpQuery(server.Url("/path?q=1"), {{"X-Custom", "value 1"}}, "", hqmGet, 5000, {}, FNoAuth);
  EXPECT_EQ(result.Body, "hello");
  EXPECT_EQ(result.Headers.at("X-Reply"), "yes");
  EXPECT_EQ(result.Headers.at("Content-Length"), "5");
  const std::vector<TSeenRequest> seen = server.Seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].Method, "GET");
  EXPECT_EQ(seen[0].Path, "/path?q=1");
  EXPECT_EQ(HeaderOf(seen[0], "X-Custom"), "value 1");
  EXPECT_EQ(HeaderOf(seen[0], "Authorization"), "(absent)");
  EXPECT_TRUE(TakeCollectedLogMessages().empty());
}

TEST_F(HttpQueryTest, SendsTheVerbAndBodyOfEachMethod) {
  const struct {
    const char* name;
    THttpQueryMethod method;
    std::string body;
    const char* verb;
  } cases[] = {
      {"get", hqmGet, "", "GET"},          {"post", hqmPost, "{\"a\":1}", "POST"},
      {"postEmpty", hqmPost, "", "POST"},  {"putUtf8", hqmPut, "caf\xC3\xA9", "PUT"},
      {"delete", hqmDelete, "", "DELETE"},
  };
  LocalHttpServer server(Ok);
  for (const auto& c : cases) {
    HttpQuery(server.Url("/"), THttpQueryOptions{}, 5000, c.body, {}, c.method, nullptr, FNoAuth);
  }
  const std::vector<TSeenRequest> seen = server.Seen();
  ASSERT_EQ(seen.size(), std::size(cases));
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].Method, cases[i].verb) << cases[i].name;
    EXPECT_EQ(seen[i].Body, cases[i].body) << cases[i].name;
  }
}

TEST_F(HttpQueryTest, AuthenticationsAddTheirHeaders) {
  const THttpBasicAuthentication basic("alice", "pa:ss word");
  const THttpBasicAuthentication basicNoPassword("bob", "");
  const TOpenApiAuthentication openApi("tok123");
  const struct {
    const char* name;
    const THttpAuthenticationInterface& authentication;
    THttpHeaders callerHeaders;
    std::string authorization;
    std::string openApiHeader;
  } cases[] = {
      {"basic", basic, {}, "Basic " + Base64Encode("alice:pa:ss word", 0), "(absent)"},
      {"basicEmptyPassword", basicNoPassword, {}, "Basic Ym9iOg==", "(absent)"},
      {"openApi", openApi, {}, "Bearer tok123", "openapi-token"},
      {"noneKeepsTheCallersHeader", FNoAuth, {{"Authorization", "Token mine"}}, "Token mine", "(absent)"},
  };
  LocalHttpServer server(Ok);
  for (const auto& c : cases) HttpQuery(server.Url("/"), c.callerHeaders, "", hqmGet, 5000, {}, c.authentication);
  const std::vector<TSeenRequest> seen = server.Seen();
  ASSERT_EQ(seen.size(), std::size(cases));
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(HeaderOf(seen[i], "Authorization"), cases[i].authorization) << cases[i].name;
    EXPECT_EQ(HeaderOf(seen[i], "x-vx-openapi-auth"), cases[i].openApiHeader) << cases[i].name;
  }
}

TEST_F(HttpQueryTest, ACallerHeaderThatAnAuthenticationWouldOverrideSendsNothing) {
  const THttpBasicAuthentication basic("alice", "secret");
  const TOpenApiAuthentication openApi("tok");
  LocalHttpServer server(Ok);
  EXPECT_EQ(lu_test::ErrorText<lu::exception>([&] {
              HttpQuery(server.Url("/"), {{"Authorization", "x"}}, "", hqmGet, 5000, {}, basic);
            }),
            "Failed to download. The header Authorization would be overridden by the current authentication method.");
  EXPECT_EQ(lu_test::ErrorText<lu::exception>([&] {
              HttpQuery(server.Url("/"), {{"x-vx-openapi-auth", "x"}}, "", hqmGet, 5000, {}, openApi);
            }),
            "Failed to download. The header x-vx-openapi-auth would be overridden by the current authentication "
            "method.");
  // Names compare exactly: another letter case is a header of its own.
  HttpQuery(server.Url("/"), {{"authorization", "x"}}, "", hqmGet, 5000, {}, basic);
  EXPECT_EQ(server.Seen().size(), 1u);
}

TEST(HttpBasicAuthentication, RefusesUserNamesThatCannotBeSent) {
  const struct {
    const char* name;
    std::string userName;
    const char* error;
  } cases[] = {
      {"tab", "a\tb", "User name may not contain control characters"},
      {"nul", std::string("a\0b", 3), "User name may not contain control characters"},
      {"delete", "a\x7F", "User name may not contain control characters"},
      {"colon", "a:b", "User name may not contain ':'"},
      {"colonBeforeControl", "a:\tb", "User name may not contain ':'"},
      {"controlBeforeColon", "a\n:b", "User name may not contain control characters"},
      {"highBytesAllowed", "J\xC3\xBCrgen", "(no exception)"},
      {"space", "a b", "(no exception)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lu_test::ErrorText<lu::exception>([&] { THttpBasicAuthentication(c.userName, "p:\t"); }), c.error)
        << c.name;
  }
}

TEST_F(HttpQueryTest, AnHttpErrorThrowsWithTheResponseAndLogsAJsonReport) {
  LocalHttpServer server([](const TSeenRequest&) {
    return LocalHttpServer::Reply(404, "Not Found", "{\"error\":\"no such/item\"}",
                                  "Content-Type: application/json\r\n");
  });
  testing::internal::CaptureStderr();
  const THttpQueryException e =
      QueryFailure([&] { HttpQuery(server.Url("/missing"), {}, "", hqmGet, 5000, {}, FNoAuth); });
  const std::string logged = testing::internal::GetCapturedStderr();
  EXPECT_EQ(e.ResponseCode, 404);
  EXPECT_EQ(e.NetworkErrorCode, QNetworkReply::ContentNotFoundError);
  EXPECT_EQ(e.Response.Body, "{\"error\":\"no such/item\"}");
  EXPECT_EQ(e.Response.Headers.at("Content-Type"), "application/json");
  EXPECT_THAT(e.what(), StartsWith("Download failed, "));
  EXPECT_THAT(e.what(), HasSubstr("Not Found (404)"));
  EXPECT_THAT(logged, HasSubstr("Log: Download failed: {\"reponse_code\":404,\"qt_code\":203,"
                                "\"body\":\"{\\\"error\\\":\\\"no such\\/item\\\"}\"}\n"));
}

TEST_F(HttpQueryTest, APasswordInTheUrlStaysOutOfTheMessage) {
  LocalHttpServer server([](const TSeenRequest&) { return LocalHttpServer::Reply(500, "Server Error", ""); });
  const std::string url = "http://alice:s3cr%65t@" + server.Url("/x").substr(7);
  const THttpQueryException e = QueryFailure([&] { HttpQuery(url, {}, "", hqmGet, 5000, {}, FNoAuth); });
  EXPECT_EQ(e.ResponseCode, 500);
  EXPECT_THAT(e.what(), HasSubstr("http://alice:**********@127.0.0.1:"));
  EXPECT_THAT(e.what(), HasSubstr("Server Error (500)"));
  EXPECT_THAT(e.what(), testing::Not(HasSubstr("s3cr")));
}

TEST_F(HttpQueryTest, TooManyRequestsTellsTheRetryTimeWithoutLogging) {
  const struct {
    const char* name;
    std::string extraHeaders;
    const char* message;
  } cases[] = {
      {"retryAfter", "Retry-After: 30\r\n", "Too many requests. Please retry after 30 seconds."},
      {"noRetryAfter", "", "Too many requests. Please retry after  seconds."},
  };
  for (const auto& c : cases) {
    LocalHttpServer server([&](const TSeenRequest&) {
      return LocalHttpServer::Reply(429, "Too Many Requests", "slow down", c.extraHeaders);
    });
    testing::internal::CaptureStderr();
    const THttpQueryException e = QueryFailure([&] { HttpQuery(server.Url("/"), {}, "", hqmGet, 5000, {}, FNoAuth); });
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.name;
    EXPECT_EQ(e.ResponseCode, 429) << c.name;
    EXPECT_EQ(e.Response.Body, "slow down") << c.name;
    EXPECT_STREQ(e.what(), c.message) << c.name;
  }
}

TEST_F(HttpQueryTest, ATimeOutAbortsTheTransfer) {
  LocalHttpServer server([](const TSeenRequest&) { return std::nullopt; });
  const THttpQueryException e = QueryFailure([&] { HttpQuery(server.Url("/"), {}, "", hqmGet, 200, {}, FNoAuth); });
  EXPECT_EQ(e.ResponseCode, 0);
  EXPECT_EQ(e.NetworkErrorCode, QNetworkReply::OperationCanceledError);
  EXPECT_STREQ(e.what(), "Download failed, Operation canceled (0)");
  EXPECT_EQ(TakeCollectedLogMessages(), std::vector<std::string>{"Warning: Download timed out."});
}

TEST_F(HttpQueryTest, NoTimeOutWaitsForASlowReply) {
  LocalHttpServer server([](const TSeenRequest& request) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return Ok(request);
  });
  for (const int64_t timeout : {0, -1}) {
    EXPECT_EQ(HttpQuery(server.Url("/"), {}, "", hqmGet, timeout, {}, FNoAuth).Body, "hello") << timeout;
  }
}

TEST_F(HttpQueryTest, NoErrorLoggingSilencesTheLinesButStillThrows) {
  LocalHttpServer hanging([](const TSeenRequest&) { return std::nullopt; });
  LocalHttpServer missing([](const TSeenRequest&) { return LocalHttpServer::Reply(404, "Not Found", "x"); });
  const THttpQueryOptions quiet{hqoNoErrorLogging};
  testing::internal::CaptureStderr();
  EXPECT_EQ(QueryFailure([&] { HttpQuery(hanging.Url("/"), {}, "", hqmGet, 200, quiet, FNoAuth); }).NetworkErrorCode,
            QNetworkReply::OperationCanceledError);
  EXPECT_EQ(QueryFailure([&] { HttpQuery(missing.Url("/"), {}, "", hqmGet, 5000, quiet, FNoAuth); }).ResponseCode, 404);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(TakeCollectedLogMessages().empty());
}

TEST_F(HttpQueryTest, NoListenerGivesANetworkErrorWithoutStatus) {
  int port = 0;
  {
    LocalHttpServer closed(Ok);
    port = std::stoi(closed.Url("").substr(17));
  }
  testing::internal::CaptureStderr();
  const THttpQueryException e = QueryFailure(
      [&] { HttpQuery("http://127.0.0.1:" + std::to_string(port) + "/", {}, "", hqmGet, 5000, {}, FNoAuth); });
  const std::string logged = testing::internal::GetCapturedStderr();
  EXPECT_EQ(e.ResponseCode, 0);
  EXPECT_EQ(e.NetworkErrorCode, QNetworkReply::ConnectionRefusedError);
  EXPECT_STREQ(e.what(), "Download failed, Connection refused (0)");
  EXPECT_THAT(logged, HasSubstr("Log: Download failed: {\"reponse_code\":0,\"qt_code\":1,\"body\":\"\"}\n"));
}

TEST_F(HttpQueryTest, AMultipartFormIsPostedInsteadOfMethodAndBody) {
  LocalHttpServer server(Ok);
  QHttpMultiPart form(QHttpMultiPart::FormDataType);
  QHttpPart field;
  field.setHeader(QNetworkRequest::ContentDispositionHeader, "form-data; name=\"note\"");
  field.setBody("part text");
  form.append(field);
  HttpQuery(server.Url("/upload"), THttpQueryOptions{}, 5000, "unused body", {}, hqmPut, &form, FNoAuth);
  const std::vector<TSeenRequest> seen = server.Seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].Method, "POST");
  EXPECT_THAT(HeaderOf(seen[0], "Content-Type"), StartsWith("multipart/form-data; boundary="));
  EXPECT_THAT(seen[0].Body, HasSubstr("name=\"note\"\r\n\r\npart text\r\n"));
  EXPECT_THAT(seen[0].Body, testing::Not(HasSubstr("unused body")));
}

TEST_F(HttpQueryTest, CallsFromSeveralThreadsDoNotShareState) {
  LocalHttpServer server(
      [](const TSeenRequest& request) { return LocalHttpServer::Reply(200, "OK", "echo " + request.Path); });
  std::vector<std::string> bodies(6);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < bodies.size(); ++i) {
    threads.emplace_back([&, i] {
      bodies[i] = HttpQuery(server.Url("/" + std::to_string(i)), {}, "", hqmGet, 10000, {}, FNoAuth).Body;
    });
  }
  for (std::thread& t : threads) t.join();
  for (size_t i = 0; i < bodies.size(); ++i) EXPECT_EQ(bodies[i], "echo /" + std::to_string(i));
}

// An HTTPS listener with a self-signed certificate made for the test.
class HttpsQueryTest : public lu_test::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    if (!QSslSocket::supportsSsl()) GTEST_SKIP() << "the toolkit has no TLS backend";
    QProcess openssl;
    openssl.start("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                              "-keyout", QString::fromStdString(At("key.pem")), "-out",
                              QString::fromStdString(At("cert.pem")), "-days", "2", "-subj", "/CN=localhost"});
    ASSERT_TRUE(openssl.waitForFinished(60000));
    ASSERT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
    WriteFile(At("server.py"),
              "import http.server, ssl, sys\n"
              "class H(http.server.BaseHTTPRequestHandler):\n"
              "    def do_GET(self):\n"
              "        self.send_response(200)\n"
              "        self.send_header('Content-Length', '6')\n"
              "        self.end_headers()\n"
              "        self.wfile.write(b'secure')\n"
              "    def log_message(self, *args):\n"
              "        pass\n"
              "server = http.server.HTTPServer(('127.0.0.1', 0), H)\n"
              "context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)\n"
              "context.load_cert_chain(sys.argv[1], sys.argv[2])\n"
              "server.socket = context.wrap_socket(server.socket, server_side=True)\n"
              "print(server.server_address[1], flush=True)\n"
              "server.serve_forever()\n");
    FServer.setProcessChannelMode(QProcess::SeparateChannels);
    FServer.setStandardErrorFile(QProcess::nullDevice());
    FServer.start("/usr/bin/python3", {QString::fromStdString(At("server.py")), QString::fromStdString(At("cert.pem")),
                                       QString::fromStdString(At("key.pem"))});
    ASSERT_TRUE(FServer.waitForStarted(60000));
    while (!FServer.canReadLine()) ASSERT_TRUE(FServer.waitForReadyRead(60000));
    FUrl = "https://127.0.0.1:" + FServer.readLine().trimmed().toStdString() + "/";
  }
  void TearDown() override {
    FServer.kill();
    FServer.waitForFinished(60000);
    TakeCollectedLogMessages();
  }

  QProcess FServer;
  std::string FUrl;
  THttpNoAuthentication FNoAuth;
};

TEST_F(HttpsQueryTest, AnUntrustedCertificateFailsTheTransferWithWarnings) {
  TakeCollectedLogMessages();
  const THttpQueryException e = QueryFailure([&] { HttpQuery(FUrl, {}, "", hqmGet, 20000, {}, FNoAuth); });
  EXPECT_EQ(e.ResponseCode, 0);
  EXPECT_EQ(e.NetworkErrorCode, QNetworkReply::SslHandshakeFailedError);
  const std::vector<std::string> warnings = TakeCollectedLogMessages();
  EXPECT_THAT(warnings, testing::Contains(StartsWith("Warning: SSL: ")));
  EXPECT_THAT(warnings, testing::Each(StartsWith("Warning: SSL: ")));
}

TEST_F(HttpsQueryTest, TheCallerMayIgnoreCertificateErrors) {
  TakeCollectedLogMessages();
  EXPECT_EQ(HttpQuery(FUrl, {}, "", hqmGet, 20000, {hqoIgnoreSslErrors}, FNoAuth).Body, "secure");
  EXPECT_TRUE(TakeCollectedLogMessages().empty());
}

}  // namespace
}  // namespace DudizezAzevoz

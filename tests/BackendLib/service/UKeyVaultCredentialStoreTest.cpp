/*
 * Tests a credential store that signs in at a token endpoint with an assertion signed by a
 * certificate's key and then reads secrets over HTTPS. The fixture makes fresh certificates with
 * openssl, runs a Python HTTPS server as a child process and points the store's host settings at
 * the port which that process prints. The server writes a request to a file before it answers, so
 * a test can call the store and then read back order, headers and bodies. Qt's default TLS
 * configuration and the collected log messages belong to the whole process, so the fixture
 * restores the one and drains the other around a test.
 */
#include "service/UKeyVaultCredentialStore.h"

#include "UBase64.h"
#include "UExceptions.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/common/TempFolder.h"
#include "json/UJSONRoutines.h"
#include "json/UParseJson.h"
#include "log/ULogging.h"
#include "text/UStringRoutines.h"

#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::ErrorText;
using testing::EndsWith;
using testing::HasSubstr;
using testing::StartsWith;

// The space and the slash make the encodings distinguishable: "app%20id%2F1" in the form body,
// "app id\/1" in the JSON text of the assertion, and "app id/1" again once that JSON is parsed.
const char* const ClientId = "app id/1";
// What the stand-in directory hands out.
const char* const AccessToken = "tok-123";

// Stands in for the directory and the vault: the token endpoint answers by tenant ("refused": 401,
// "notjson": a reply that is no JSON, "wrongtoken": a token the vault refuses), the vault by secret name
// from the table it is given ("late" a second late, "slow" never in time). Every request is appended to
// a file as one JSON line.
const char* const ServerScript = R"(import http.server, json, ssl, sys, time, urllib.parse
cert, key, log_path, table_path = sys.argv[1:5]
table = json.load(open(table_path))
class H(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'
    def record(self, body):
        headers = {k.lower(): v for k, v in self.headers.items()}
        with open(log_path, 'a') as f:
            f.write(json.dumps({'method': self.command, 'path': self.path, 'headers': headers, 'body': body}) + '\n')
    def reply(self, status, body):
        data = body.encode()
        self.send_response(status)
        self.send_header('Content-Type', 'application/json')
        self.send_header('Content-Length', str(len(data)))
        self.end_headers()
        self.wfile.write(data)
    def do_POST(self):
        self.record(self.rfile.read(int(self.headers.get('Content-Length', '0'))).decode())
        tenant = self.path.split('/')[1]
        if tenant == 'refused':
            self.reply(401, '{"error":"invalid_client"}')
        elif tenant == 'notjson':
            self.reply(200, 'no json')
        else:
            token = 'other' if tenant == 'wrongtoken' else 'tok-123'
            self.reply(200, json.dumps({'token_type': 'Bearer', 'access_token': token, 'expires_in': '3599'}))
    def do_GET(self):
        self.record('')
        name = urllib.parse.urlsplit(self.path).path[len('/secrets/'):]
        if self.headers.get('Authorization') != 'Bearer tok-123':
            self.reply(401, '{"error":"unauthorized"}')
        elif name == 'late':
            time.sleep(1)
            self.reply(200, '{"value":"came late"}')
        elif name == 'slow':
            time.sleep(30)
        elif name in table:
            self.reply(200, table[name])
        else:
            self.reply(404, '{"error":{"code":"SecretNotFound"}}')
    def log_message(self, *args):
        pass
server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), H)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
)";

// Reply bodies of the vault by secret name.
const char* const SecretTable = R"({
  "db-password": "{\"value\":\"s3cr3t-db\",\"id\":\"https://vault/secrets/db-password/1\"}",
  "mail-password": "{\"value\":\"m\\u00e4il pw\"}",
  "novalue": "{\"id\":\"x\"}",
  "notjson": "[1]"
})";

// One line of the request file after parsing. The header names are in lower case because the
// server script lowers them before writing, so lookups use "content-type" and "authorization".
// Body is empty for a GET.
struct TSeenRequest {
  std::string Method;
  std::string Path;
  TStringMap Headers;
  std::string Body;
};

// GoogleTest builds a new fixture object for each test, so each test talks to its own server
// process on its own port.
class KeyVaultCredentialStore : public lu_test::TempFolderTest {
 protected:
  // The order matters: the server loads its certificate, key and reply table at startup, so these
  // files must exist before it is started, and its address is known only after it has printed the
  // port.
  void SetUp() override {
    TempFolderTest::SetUp();
    // GTEST_SKIP returns from SetUp, so no server is started, and GoogleTest then leaves out the
    // test body.
    if (!QSslSocket::supportsSsl()) GTEST_SKIP() << "the toolkit has no TLS backend";
    // Drops what earlier tests left behind, because several tests compare the collected messages
    // with an exact list.
    TakeCollectedLogMessages();
    // The listener's certificate, for 127.0.0.1.
    RunOpenSsl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                At("server.key"), "-out", At("server.crt"), "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                "subjectAltName=IP:127.0.0.1"});
    // The application's certificate with its key in one file, as the installation keeps it.
    RunOpenSsl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", At("client.key"), "-out", At("client.crt"),
                "-days", "2", "-subj", "/CN=lumora-client"});
    // The settings give the bare name "client.pem" and the store gets "install/" as its folder; it
    // looks for the file in the databases folder below that.
    std::filesystem::create_directories(At("install/databases"));
    WriteFile(At("install/databases/client.pem"), ReadFile(At("client.crt")) + ReadFile(At("client.key")));

    WriteFile(At("server.py"), ServerScript);
    WriteFile(At("secrets.json"), SecretTable);
    // Standard output must carry nothing but the port line. Standard error goes to the null
    // device, so no unread pipe can fill up and block the server.
    FServer.setProcessChannelMode(QProcess::SeparateChannels);
    FServer.setStandardErrorFile(QProcess::nullDevice());
    // The script unpacks its arguments by position: certificate, key, request file, reply table.
    FServer.start("/usr/bin/python3", {Q(At("server.py")), Q(At("server.crt")), Q(At("server.key")),
                                       Q(At("requests.jsonl")), Q(At("secrets.json"))});
    ASSERT_TRUE(FServer.waitForStarted(60000));
    while (!FServer.canReadLine()) ASSERT_TRUE(FServer.waitForReadyRead(60000));
    FHost = "127.0.0.1:" + FServer.readLine().trimmed().toStdString();

    // Has to be saved before Trust changes the default. TearDown puts it back, and the test with
    // the untrusted certificate uses it to undo the trust.
    FSavedTls = QSslConfiguration::defaultConfiguration();
    Trust(At("server.crt"));
  }
  // The script serves until it is killed, and waiting afterwards lets the process end before its
  // QProcess is destroyed. The log is drained so that the messages of this test do not show up in
  // the next one.
  void TearDown() override {
    QSslConfiguration::setDefaultConfiguration(FSavedTls);
    FServer.kill();
    FServer.waitForFinished(60000);
    TakeCollectedLogMessages();
  }

  static QString Q(const std::string& text) { return QString::fromStdString(text); }

  // Runs openssl without a shell, so arguments with spaces or "=" need no quoting. A failed ASSERT
  // leaves just this function: the test is marked as failed, but the caller goes on with its next
  // line.
  static void RunOpenSsl(const std::vector<std::string>& arguments, std::string* output = nullptr) {
    QStringList list;
    for (const std::string& argument : arguments) list << Q(argument);
    QProcess openssl;
    openssl.start("openssl", list);
    ASSERT_TRUE(openssl.waitForFinished(60000));
    ASSERT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
    if (output != nullptr) *output = openssl.readAllStandardOutput().toStdString();
  }

  // Adds the certificate to those that the client trusts; nothing else is relaxed.
  static void Trust(const std::string& certificate) {
    // defaultConfiguration returns a copy, so the longer certificate list takes effect only when
    // the copy is set again. It then applies to new connections in the whole process.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates(tls.caCertificates() + QSslCertificate::fromPath(Q(certificate)));
    QSslConfiguration::setDefaultConfiguration(tls);
  }

  // The settings of a vault on the local listener: its name and host suffix make "127.0.0.1:<port>".
  TStringMap Settings(const std::string& tenant = "tenant-1") const {
    return {{"Type", "AzureKeyVault"},
            {"TenantId", tenant},
            {"ClientId", ClientId},
            {"VaultName", "127"},
            {"CertificateFile", "client.pem"},
            {"LoginHost", FHost},
            {"ResourceHost", "vault.example.test"},
            {"VaultHostSuffix", "0.0.1:" + FHost.substr(10)}};
  }
  // The time-out is a constructor argument. A TimeoutMs entry in the settings neither shortens the
  // wait nor makes the constructor fail, which two tests below check.
  std::unique_ptr<TCredentialStoreAzureKeyVault> Store(
      const TStringMap& settings, int64_t timeoutMs = TCredentialStoreAzureKeyVault::DefaultTimeoutMs) const {
    return std::make_unique<TCredentialStoreAzureKeyVault>(settings, At("install/"), timeoutMs);
  }

  // Reads the whole file on each call, so the result grows over a test and does not restart after
  // a call to the store. A missing file means that no request has arrived and gives an empty list.
  std::vector<TSeenRequest> Seen() const {
    std::vector<TSeenRequest> seen;
    if (!std::filesystem::exists(At("requests.jsonl"))) return seen;
    for (const std::string& line : SplitString(ReadFile(At("requests.jsonl")), "\n")) {
      // Every entry ends with a newline, so the split can leave an empty last piece, which would
      // not parse as an object.
      if (line.empty()) continue;
      rapidjson::Document document;
      ParseJson(document, line, JsonExpectObject, true);
      TSeenRequest request;
      request.Method = document["method"].GetString();
      request.Path = document["path"].GetString();
      request.Headers = JSONObjectToStringMap(document, "headers");
      request.Body = document["body"].GetString();
      seen.push_back(request);
    }
    return seen;
  }

  std::string TokenPath(const std::string& tenant = "tenant-1") const { return "/" + tenant + "/oauth2/token"; }
  // Serves both as the address expected from the store and as the "aud" value expected in the
  // assertion.
  std::string TokenEndpoint(const std::string& tenant = "tenant-1") const {
    return "https://" + FHost + TokenPath(tenant);
  }

  QProcess FServer;
  std::string FHost;
  QSslConfiguration FSavedTls;
};

// The form fields of a token request, decoded, in the order sent.
std::vector<std::pair<std::string, std::string>> FormFields(const std::string& body) {
  // Splits first and decodes afterwards, so an encoded "&" or "=" inside a value is not taken for
  // a separator: "client_id=app%20id%2F1" gives "client_id" and "app id/1". A vector keeps the
  // order, which lets a test ask for the assertion as field 4.
  std::vector<std::pair<std::string, std::string>> fields;
  for (const std::string& piece : SplitString(body, "&")) {
    const size_t eq = piece.find('=');
    fields.emplace_back(piece.substr(0, eq), URLDecode(piece.substr(eq + 1)));
  }
  return fields;
}

// The parts of a signed token of the form "header.payload.signature". Header, Payload and
// Signature are decoded; SigningInput keeps the first two parts encoded, because the signature is
// computed over that text.
struct TAssertion {
  std::string Header;
  std::string Payload;
  std::string SigningInput;
  std::string Signature;
};

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. With a wrong
// number of parts it records the failure and returns empty strings, so the indexing below stays
// within the vector.
TAssertion SplitAssertion(const std::string& assertion) {
  const std::vector<std::string> parts = SplitString(assertion, ".");
  EXPECT_EQ(parts.size(), 3u) << assertion;
  if (parts.size() != 3) return {};
  for (const std::string& part : parts) {
    // Standard Base64 would show up here through "+", "/" or the padding "=", none of which is in
    // this set.
    EXPECT_EQ(part.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos)
        << "not URL-safe Base64 without padding: " << part;
  }
  return {Base64Decode(parts[0], 1), Base64Decode(parts[1], 1), parts[0] + "." + parts[1], Base64Decode(parts[2], 1)};
}

// The request is a map ordered by its keys, so "db", "mail", "none" are fetched in that order
// although "mail" is written first. A reply without a "value" member, as for "novalue", yields an
// empty credential and no error.
TEST_F(KeyVaultCredentialStore, OneTokenThenEachSecretInNameOrder) {
  const auto store = Store(Settings());
  EXPECT_EQ(store->GetCredentials({{"mail", "mail-password"}, {"db", "db-password"}, {"none", "novalue"}}),
            (TStringMap{{"db", "s3cr3t-db"}, {"mail", "m\xC3\xA4il pw"}, {"none", ""}}));
  const std::vector<TSeenRequest> seen = Seen();
  // One token request and three secret requests. It is an ASSERT because the lines below index
  // into the list.
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].Method, "POST");
  EXPECT_EQ(seen[0].Path, TokenPath());
  EXPECT_EQ(seen[0].Headers.at("content-type"), "application/x-www-form-urlencoded");
  // Request 0 is the sign-in, so the secret at request i has its name at i - 1.
  const char* const names[] = {"db-password", "mail-password", "novalue"};
  for (size_t i = 1; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].Method, "GET");
    EXPECT_EQ(seen[i].Path, std::string("/secrets/") + names[i - 1] + "?api-version=2016-10-01");
    EXPECT_EQ(seen[i].Headers.at("authorization"), std::string("Bearer ") + AccessToken);
  }
  // Nothing is kept between calls: a second call signs in again.
  EXPECT_EQ(store->GetCredentials({{"db", "db-password"}}), (TStringMap{{"db", "s3cr3t-db"}}));
  // The list is cumulative: four requests from the first call plus a token request and a secret
  // request from the second, which puts the new sign-in at index 4.
  EXPECT_EQ(Seen().size(), 6u);
  EXPECT_EQ(Seen()[4].Path, TokenPath());
  EXPECT_THAT(TakeCollectedLogMessages(), testing::IsEmpty());
}

// Works from the outside in on the recorded sign-in: the raw form text, the decoded fields, the
// parts of the assertion, and finally its signature.
TEST_F(KeyVaultCredentialStore, TheTokenRequestCarriesASignedClientAssertion) {
  Store(Settings())->GetCredentials({{"db", "db-password"}});
  const std::vector<TSeenRequest> seen = Seen();
  ASSERT_FALSE(seen.empty());
  const std::string& body = seen[0].Body;
  // Every inserted value is percent-encoded, the fixed ones are sent as they are.
  EXPECT_THAT(body, StartsWith("client_id=app%20id%2F1&resource=https%3A%2F%2Fvault%2Eexample%2Etest"
                               "&grant_type=client_credentials"
                               "&client_assertion_type=urn:ietf:params:oauth:client-assertion-type:jwt-bearer"
                               "&client_assertion="));
  // Both the resource host and the assertion contain dots, the latter two as separators. They must
  // arrive as "%2E", so the raw body holds none.
  EXPECT_EQ(body.find('.'), std::string::npos);
  const auto fields = FormFields(body);
  ASSERT_EQ(fields.size(), 5u);
  EXPECT_EQ(fields[4].first, "client_assertion");
  const TAssertion assertion = SplitAssertion(fields[4].second);

  std::string fingerprint;
  RunOpenSsl({"x509", "-in", At("client.crt"), "-noout", "-fingerprint", "-sha1"}, &fingerprint);
  std::string digest;
  // openssl prints the digest after "=" as pairs of hex digits separated by colons, so each step
  // of 3 passes one pair and its colon. Twenty bytes take 59 characters; the last pair starts at
  // offset 57, and the bound stops the loop before the closing newline.
  for (size_t i = fingerprint.find('=') + 1; i + 1 < fingerprint.size(); i += 3) {
    digest += static_cast<char>(std::stoi(fingerprint.substr(i, 2), nullptr, 16));
  }
  ASSERT_EQ(digest.size(), 20u) << fingerprint;
  // The x5t value is the Base64 form of the 20 raw digest bytes, not of their hex text.
  EXPECT_EQ(assertion.Header, R"({"alg":"RS256","typ":"JWT","x5t":")" + Base64Encode(digest, 1) + "\"}");

  rapidjson::Document payload;
  ParseJson(payload, assertion.Payload, JsonExpectObject, true);
  std::vector<std::string> members;
  for (const auto& member : payload.GetObject()) members.emplace_back(member.name.GetString());
  // RapidJSON keeps members in document order, so this comparison checks their order as well as
  // their names.
  EXPECT_EQ(members, (std::vector<std::string>{"aud", "exp", "iss", "jti", "nbf", "sub"}));
  EXPECT_EQ(payload["aud"].GetString(), TokenEndpoint());
  // Checked first because GetInt64 must not be called on a value of another type.
  ASSERT_TRUE(payload["exp"].IsInt64() && payload["nbf"].IsInt64()) << assertion.Payload;
  EXPECT_EQ(payload["exp"].GetInt64() - payload["nbf"].GetInt64(), 60);
  // Unencoded inside the token.
  EXPECT_STREQ(payload["iss"].GetString(), ClientId);
  EXPECT_STREQ(payload["sub"].GetString(), ClientId);
  EXPECT_THAT(payload["jti"].GetString(),
              testing::MatchesRegex("[0-9A-F]{9}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{11}"));

  // The signature checks out under the certificate's public key, verified by openssl itself.
  std::string publicKey;
  RunOpenSsl({"x509", "-in", At("client.crt"), "-noout", "-pubkey"}, &publicKey);
  WriteFile(At("public.pem"), publicKey);
  // openssl has to see exactly the bytes that were signed; a single added newline would make the
  // verification fail.
  WriteFile(At("signed.txt"), assertion.SigningInput);
  WriteFile(At("signature.bin"), assertion.Signature);
  std::string verified;
  // SHA-256 with the RSA key of the certificate is what "RS256" in the header announces. If the
  // signature does not match, openssl exits with an error code, which RunOpenSsl reports too.
  RunOpenSsl({"dgst", "-sha256", "-verify", At("public.pem"), "-signature", At("signature.bin"), At("signed.txt")},
             &verified);
  EXPECT_EQ(verified, "Verified OK\n");
}

// Passing the time in fixes "nbf" and "exp", so two assertions made for the same second have the
// same header and must differ through their "jti".
TEST_F(KeyVaultCredentialStore, AnAssertionAtAGivenTimeIsCompactAndOneTimeOnly) {
  const auto store = Store(Settings());
  const std::string first = store->CreateClientAssertion(1700000000);
  const std::string second = store->CreateClientAssertion(1700000000);
  EXPECT_NE(first, second);
  const TAssertion a = SplitAssertion(first);
  const TAssertion b = SplitAssertion(second);
  EXPECT_EQ(a.Header, b.Header);
  rapidjson::Document payload;
  ParseJson(payload, a.Payload, JsonExpectObject, true);
  const std::string jti = payload["jti"].GetString();
  // Compares the raw text, so spaces between the members or another member order would fail.
  // Slashes appear as "\/", and 1700000000 plus the lifetime of 60 seconds gives 1700000060. The
  // "jti" differs from run to run and is therefore taken from the parsed payload.
  EXPECT_EQ(a.Payload, R"({"aud":"https:\/\/)" + FHost + R"(\/tenant-1\/oauth2\/token","exp":1700000060,)" +
                           R"("iss":"app id\/1","jti":")" + jti + R"(","nbf":1700000000,"sub":"app id\/1"})");
  rapidjson::Document other;
  ParseJson(other, b.Payload, JsonExpectObject, true);
  EXPECT_STRNE(other["jti"].GetString(), jti.c_str());
  // Creating an assertion is local work and contacts no server.
  EXPECT_TRUE(Seen().empty());
}

// With the certificate file gone, the constructor and an empty request still succeed. The first
// request for a real name fails on the file, before a sign-in is sent, as the empty request list
// at the end shows.
TEST_F(KeyVaultCredentialStore, AnEmptyRequestSendsNothingAndNeedsNoCertificate) {
  std::filesystem::remove(At("install/databases/client.pem"));
  const auto store = Store(Settings());
  EXPECT_EQ(store->GetCredentials({}), TStringMap());
  EXPECT_EQ(ErrorText<FileError>([&] {
              store->GetCredentials({{"db", "db-password"}});
            }),
            "File not found: " + At("install/databases/client.pem"));
  EXPECT_TRUE(Seen().empty());
}

TEST_F(KeyVaultCredentialStore, FailuresNameTheStepAndNeverTheSecrets) {
  const std::string secretFailed = "Credential for '";
  // The tenant selects how the token endpoint behaves, the request selects the reply of the vault.
  // The text between start and end is left open, and an empty end matches everything, so in those
  // cases start alone decides.
  const struct {
    const char* name;
    std::string tenant;
    TStringMap request;
    std::string start;
    std::string end;
  } cases[] = {
      {"tokenRefused",
       "refused",
       {{"db", "db-password"}},
       "Authorization for Azure Key Vault failed (Download failed, ",
       " (401))."},
      // A token reply that is no JSON object is the JSON reader's error as it is.
      {"tokenReplyNotJson",
       "notjson",
       {{"db", "db-password"}},
       "JSON parsing failed at position 1: Invalid value.",
       ""},
      {"tokenRefusedByTheVault",
       "wrongtoken",
       {{"db", "db-password"}},
       "Credential for 'db-password' not loaded because the request failed (Download failed, ",
       " (401))"},
      {"unknownSecret",
       "tenant-1",
       {{"x", "no-such-secret"}},
       "Credential for 'no-such-secret' not loaded because the request failed (Download failed, ",
       " (404))"},
      {"secretReplyNotAnObject",
       "tenant-1",
       {{"x", "notjson"}},
       "Credential for 'notjson' not loaded because the request failed (Expected JSON object.)",
       ""},
      // "a" succeeds, "b" fails: no partial answer.
      {"oneFailingSecretFailsTheCall",
       "tenant-1",
       {{"a", "db-password"}, {"b", "no-such-secret"}},
       "Credential for 'no-such-secret' not loaded because the request failed (",
       "(404))"},
  };
  for (const auto& c : cases) {
    const std::string error = ErrorText<lu::exception>([&] { Store(Settings(c.tenant))->GetCredentials(c.request); });
    EXPECT_THAT(error, StartsWith(c.start)) << c.name;
    EXPECT_THAT(error, EndsWith(c.end)) << c.name;
    // Taking the messages empties the collection, so what is checked here belongs to the current
    // case.
    for (const std::string& line : TakeCollectedLogMessages()) {
      // In the last case the database password has already been fetched when the second secret
      // fails, so it could have reached the message. "client_assertion" is a form field name;
      // finding it would mean that the request body was logged.
      for (const char* secret : {"s3cr3t", AccessToken, "client_assertion"}) {
        EXPECT_THAT(line, testing::Not(HasSubstr(secret))) << c.name;
      }
    }
    EXPECT_THAT(error, testing::Not(HasSubstr("s3cr3t"))) << c.name;
    EXPECT_THAT(error, testing::Not(HasSubstr(AccessToken))) << c.name;
  }
}

// The settings give no time-out: a reply within the store's bound is waited for.
TEST_F(KeyVaultCredentialStore, ASecretThatComesLateIsWaitedFor) {
  // The server answers "late" after one second. If this entry of 100 milliseconds were obeyed, the
  // call would fail.
  TStringMap settings = Settings();
  settings["TimeoutMs"] = "100";
  EXPECT_EQ(Store(settings)->GetCredentials({{"db", "db-password"}, {"s", "late"}}),
            (TStringMap{{"db", "s3cr3t-db"}, {"s", "came late"}}));
  EXPECT_THAT(TakeCollectedLogMessages(), testing::IsEmpty());
}

// A vault that does not answer fails the call at the store's bound (here shortened) instead of holding
// it for ever.
TEST_F(KeyVaultCredentialStore, ASecretThatDoesNotComeInTimeFailsTheCall) {
  // The bound is 500 milliseconds against a server that sleeps for 30 seconds. The sign-in and
  // "db-password" come first and have to succeed, or the error would not name "slow". The 0 stands
  // where other failures show the HTTP status.
  EXPECT_EQ(ErrorText<lu::exception>([&] {
              Store(Settings(), 500)->GetCredentials({{"db", "db-password"}, {"s", "slow"}});
            }),
            "Credential for 'slow' not loaded because the request failed (Download failed, Operation canceled (0))");
  EXPECT_EQ(TakeCollectedLogMessages(), std::vector<std::string>{"Warning: Download timed out."});
}

TEST_F(KeyVaultCredentialStore, AnUntrustedCertificateIsNeverAccepted) {
  // Undoes the Trust call of SetUp, so the server's self-signed certificate is unknown to the
  // client again.
  QSslConfiguration::setDefaultConfiguration(FSavedTls);
  const std::string error = ErrorText<lu::exception>([&] {
    Store(Settings())->GetCredentials({{"db", "db-password"}});
  });
  EXPECT_THAT(error, StartsWith("Authorization for Azure Key Vault failed (Download failed, "));
  EXPECT_THAT(error, EndsWith(" (0))."));
  EXPECT_THAT(TakeCollectedLogMessages(), testing::Contains(StartsWith("Warning: SSL: ")));
  // The TLS handshake fails before HTTP data is sent, so the server has nothing to record.
  EXPECT_TRUE(Seen().empty());
}

// Without LoginHost, ResourceHost and VaultHostSuffix the addresses fall back to the public Azure
// hosts. "c.pem" need not exist, because building addresses does not read the certificate.
TEST_F(KeyVaultCredentialStore, EndpointsComeFromTheSettings) {
  const auto azure =
      Store({{"TenantId", "t-1"}, {"ClientId", "c"}, {"VaultName", "myvault"}, {"CertificateFile", "c.pem"}});
  EXPECT_EQ(azure->TokenEndpoint(), "https://login.microsoftonline.com/t-1/oauth2/token");
  EXPECT_EQ(azure->ResourceIdentifier(), "https://vault.azure.net");
  EXPECT_EQ(azure->SecretAddress("db-password"),
            "https://myvault.vault.azure.net/secrets/db-password?api-version=2016-10-01");
  const auto local = Store(Settings());
  EXPECT_EQ(local->TokenEndpoint(), TokenEndpoint());
  EXPECT_EQ(local->SecretAddress("n"), "https://" + FHost + "/secrets/n?api-version=2016-10-01");
  // ErrorText gives "(no exception)" when nothing was thrown: neither the absent settings nor a
  // time-out that is no number stops the constructor.
  EXPECT_EQ(ErrorText<lu::exception>([&] { Store({{"TimeoutMs", "soon"}}); }), "(no exception)");
}

}  // namespace
}  // namespace DudizezAzevoz

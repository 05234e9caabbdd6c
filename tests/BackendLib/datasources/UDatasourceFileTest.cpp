/*
 * Checks how a source's file name becomes something readable: a path below the base folder, a file
 * from a release, or a download. ResolvePath answers a bad name with an empty text and a warning,
 * while ResolveFilename and OpenStream throw, so the tests look at log lines or at error texts
 * accordingly. Limits and allowed folders live in settings shared by the whole process, so tests
 * that change them hold a SettingsGuard. The download tests talk to TOneShotServer, a small server
 * on its own thread that serves a single connection.
 */
#include "datasources/UDatasourceFile.h"

#include "tables/UVisualizationDataSet.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/common/TempFolder.h"
#include "fixtures/core/ReleaseRepository.h"
#include "fixtures/service/ServiceTesting.h"
#include "datasources/UDatasourceText.h"
#include "fixtures/tables/DataSetTesting.h"
#include "service/UHttpQuery.h"
#include "storage/document/UStreamLoadSave.h"

#include <QDir>
#include <QFile>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::LoggedWhile;
using lu_test::TextsOf;
using testing::ElementsAre;
using testing::IsEmpty;

// Run context for the LoadData calls below; no test here depends on its answers, so all are empty.
class TNoRunContext : public IDataRunContext {
  std::string MailReportId() const override { return {}; }
  std::string OrganizationCode() const override { return {}; }
  std::string OrganizationName() const override { return {}; }
  std::string DataRunId() const override { return {}; }
};

// Restores the process's data-source settings after a test changed them.
class SettingsGuard {
 public:
  // Takes its copy on construction, so a guard must exist before the first SetDatasourceSettings
  // of a test.
  SettingsGuard() : FSaved(DatasourceSettings()) {}
  // Runs also when an ASSERT leaves the test early.
  ~SettingsGuard() { SetDatasourceSettings(FSaved); }

 private:
  TDatasourceSettings FSaved;
};

// Three outcomes are told apart: a full path, an empty result with one warning, and an empty
// result without any. A URL and an empty name belong to the last kind, since neither is a bad
// path.
TEST(DatasourceFile, ResolvePathKeepsNamesBelowTheBaseFolder) {
  struct Case {
    const char* name;
    const char* baseDir;
    const char* resolved;
    const char* warning;
  };
  // A trailing slash of the base folder is not doubled and a leading "./" is dropped. A name is
  // refused when it is absolute, has a drive, a "?" or a backslash, or climbs out:
  // data/../../a.csv goes down one level and up two. The base folder itself must be absolute, with
  // "C:/x" accepted as such.
  const Case cases[] = {
      {"data/a.csv", "C:/x", "C:/x/data/a.csv", nullptr},
      {"data/a.csv", "/x/", "/x/data/a.csv", nullptr},
      {"./a.csv", "/x", "/x/a.csv", nullptr},
      {"../a.csv", "/x", "", "Warning: FileName not valid: ../a.csv."},
      {"/a.csv", "/x", "", "Warning: FileName not valid: /a.csv."},
      {"C:/a.csv", "/x", "", "Warning: FileName not valid: C:/a.csv."},
      {"a?.csv", "/x", "", "Warning: FileName not valid: a?.csv."},
      {"data\\a.csv", "/x", "", "Warning: FileName not valid: data\\a.csv."},
      {"data/../../a.csv", "/x", "", "Warning: FileName not valid: data/../../a.csv."},
      {"a.csv", "x", "", "Warning: BaseDir not valid: x."},
      {"a.csv", "", "", "Warning: BaseDir not valid: ."},
      {"https://example.com/a.csv", "/x", "", nullptr},
      {"", "/x", "", nullptr},
  };
  for (const Case& c : cases) {
    // The trace names the folder too, because a.csv occurs with more than one.
    SCOPED_TRACE(std::string(c.name) + " in " + c.baseDir);
    TDatasourceText source;
    source.SetFilename(c.name);
    std::string resolved;
    const auto logged = LoggedWhile([&] { resolved = source.ResolvePath(c.baseDir); });
    EXPECT_EQ(resolved, c.resolved);
    if (c.warning) {
      EXPECT_THAT(logged, ElementsAre(c.warning));
    } else {
      EXPECT_THAT(logged, IsEmpty());
    }
  }
}

// Lays out two sibling folders: data, the base folder of the tests, and shared, outside it. Three
// links in data lead to a file below data, to a file in shared, and to the folder shared itself.
class DatasourceFileLinks : public lu_test::TempFolderTest {
 protected:
  void SetUp() override {
    lu_test::TempFolderTest::SetUp();
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(At("data/sub"))));
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(At("shared"))));
    WriteFile(At("data/sub/in.csv"), "a\n1\n");
    WriteFile(At("shared/out.csv"), "a\n2\n");
    // QFile::link takes the existing target first and the name of the new link second.
    ASSERT_TRUE(QFile::link(QString::fromStdString(At("data/sub/in.csv")), QString::fromStdString(At("data/inside.csv"))));
    ASSERT_TRUE(QFile::link(QString::fromStdString(At("shared/out.csv")), QString::fromStdString(At("data/outside.csv"))));
    // A link to a folder, so that a name can pass through a link in its middle and end at an
    // ordinary file.
    ASSERT_TRUE(QFile::link(QString::fromStdString(At("shared")), QString::fromStdString(At("data/shared"))));
  }
  // Resolves a name against data. Each call replaces the content of logged, so it has to be
  // checked before the next call if its lines matter.
  std::string Resolve(const std::string& name, std::vector<std::string>& logged) {
    TDatasourceText source;
    source.SetFilename(name);
    std::string resolved;
    logged = LoggedWhile([&] { resolved = source.ResolvePath(At("data")); });
    return resolved;
  }
  // As a member of the fixture it restores the settings when the fixture is destroyed, after every
  // test of this suite.
  SettingsGuard Guard;
};

TEST_F(DatasourceFileLinks, LinksMayLeadOnlyIntoAllowedRoots) {
  std::vector<std::string> logged;
  // The result keeps the name of the link and not that of its target, although the target decides
  // whether it is allowed.
  EXPECT_EQ(Resolve("inside.csv", logged), At("data/inside.csv"));
  EXPECT_THAT(logged, IsEmpty());
  // Both names look harmless as text and lie below data; only following the link, at the end or in
  // the middle of the name, shows that they lead to shared.
  for (const char* name : {"outside.csv", "shared/out.csv"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Resolve(name, logged), "");
    EXPECT_THAT(logged, ElementsAre("Warning: FileName leads outside the allowed folders: " + std::string(name) + "."));
  }
  TDatasourceSettings settings = DatasourceSettings();
  // Allowing the target's folder is enough; the links themselves stay in data, and the resolved
  // names still start there.
  settings.AllowedRoots = {At("shared")};
  SetDatasourceSettings(settings);
  EXPECT_EQ(Resolve("outside.csv", logged), At("data/outside.csv"));
  EXPECT_EQ(Resolve("shared/out.csv", logged), At("data/shared/out.csv"));
  EXPECT_THAT(logged, IsEmpty());
}

TEST(DatasourceFile, OlderAndJsonDocumentsGetForwardSlashes) {
  struct Case {
    const char* name;
    TLoadSaveEnum mode;
    int32_t major;
    const char* result;
  };
  // For XML the version decides, with the border between 66 (converted) and 67 (kept as written).
  // Loading either kind of JSON converts even at version 300. Saving never touches the name here,
  // not even at version 66, which would be converted on loading.
  const Case cases[] = {
      {"XML of major 66", lseLoadXML, 66, "data/a.csv"},
      {"XML of major 67", lseLoadXML, 67, "data\\a.csv"},
      {"JSON", lseLoadJson, 300, "data/a.csv"},
      {"front-end JSON", lseLoadFrontEndJson, 300, "data/a.csv"},
      {"saving", lseSaveXML, 66, "data\\a.csv"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string name = "data\\a.csv";
    // Changes the name in place, so it is set afresh for each case.
    NormalizeLoadedPath(TLoadSave(c.mode, TVersionSet(c.major, {}), TVersionSet(0, {})), name);
    EXPECT_EQ(name, c.result);
  }
}

// Gives the native file tests a temporary folder under a suite name of their own.
class DatasourceNativeFile : public lu_test::TempFolderTest {};

// Both names end in the same error, because an unresolved name arrives as an empty one. Only the
// warning logged before it tells that ../x.lun was refused rather than not given.
TEST_F(DatasourceNativeFile, NamesThatCannotBeResolvedAreRefused) {
  struct Case {
    const char* name;
    const char* warning;
  };
  for (const Case c : {Case{"", nullptr}, Case{"../x.lun", "Warning: FileName not valid: ../x.lun."}}) {
    SCOPED_TRACE(c.name);
    TDatasourceNativeFile source;
    source.SetFilename(c.name);
    std::string error;
    // ErrorText sits inside LoggedWhile, so the exception is caught before the log lines are
    // returned.
    const auto logged = LoggedWhile([&] { error = lu_test::ErrorText([&] { source.OpenStream(At("")); }); });
    EXPECT_EQ(error, "LUN filename not set.");
    if (c.warning) {
      EXPECT_THAT(logged, ElementsAre(c.warning));
    } else {
      EXPECT_THAT(logged, IsEmpty());
    }
  }
}

// A round trip: the file is written by SaveNativeFile and read back through the source, with the
// name given relative to the folder passed to LoadData.
TEST_F(DatasourceNativeFile, ReadsTheFileBelowTheBaseFolder) {
  auto written = lu_test::MakeDataSet({{"a", {"1", "2"}}});
  written->SaveNativeFile(At("x.lun"));
  TDatasourceNativeFile source;
  source.SetFilename("x.lun");
  TVisualizationDataSet ds;
  ASSERT_TRUE(ds.LoadData(TNoRunContext(), FTemp.path().toStdString(), source, "T"));
  EXPECT_THAT(TextsOf(ds, 0), ElementsAre("1", "2"));
}

// A released application's data file is read from the release, not from a folder.
TEST_F(DatasourceNativeFile, AReleasedFileIsReadFromTheRepository) {
  auto written = lu_test::MakeDataSet({{"a", {"1", "2"}}});
  written->SaveNativeFile(At("x.lun"));
  // Starts from an unpublished layout and moves its install folder into the temporary one. The
  // scoped object puts this layout in force for the test, so it must be created before the release
  // is written and read.
  TInstallLayout layout = TInstallLayout::Unpublished();
  layout.FInstallDir = At("");
  const lu_test::TScopedInstallLayout installed(layout);
  // Stores the bytes of x.lun in the release under d/x.lun. The returned tag becomes part of the
  // base folder given to LoadData, and the source's name is looked up below that tag.
  const std::string tag = lu_test::WriteRelease(At(""), "prod", {{"d/x.lun", ReadFile(At("x.lun"))}});
  TDatasourceNativeFile source;
  source.SetFilename("d/x.lun");
  TVisualizationDataSet ds;
  std::vector<std::string> logged;
  bool loaded = false;
  logged = lu_test::LoggedWhile([&] { loaded = ds.LoadData(TNoRunContext(), "lu-git://tag/" + tag + "/", source, "T"); });
  // Prints the collected log lines on failure, since LoadData itself reports only true or false.
  ASSERT_TRUE(loaded) << testing::PrintToString(logged);
  EXPECT_THAT(TextsOf(ds, 0), ElementsAre("1", "2"));
}

// Answers one HTTP request on a loopback port with a body of the given size, or, when it is not to
// answer, holds the connection until the client gives up. With pieces, the body goes out in that many
// parts, pauseMs apart.
class TOneShotServer {
 public:
  // Binding and listening happen here, before the thread starts. Once the constructor returns,
  // Url() is valid and a client can connect, even if the thread has not reached accept yet.
  explicit TOneShotServer(size_t bodyBytes, bool answer = true, int pieces = 1, int pauseMs = 0) {
    FSocket = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, so parallel test runs do not collide; getsockname
    // below reads back which one it was.
    address.sin_port = 0;
    bind(FSocket, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    getsockname(FSocket, reinterpret_cast<sockaddr*>(&address), &length);
    FPort = ntohs(address.sin_port);
    listen(FSocket, 1);
    FThread = std::thread([this, bodyBytes, answer, pieces, pauseMs] {
      // Waits for the single client. It fails when the destructor shuts the socket down before
      // anyone connected, and the thread then simply ends.
      const int client = accept(FSocket, nullptr, nullptr);
      if (client < 0) return;
      std::string request;
      char buffer[4096];
      // Reads up to the blank line that ends the request header. The request may arrive in several
      // parts, so the search runs over everything received so far.
      while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = read(client, buffer, sizeof(buffer));
        if (n <= 0) break;
        request.append(buffer, static_cast<size_t>(n));
      }
      if (!answer) {
        // Blocks until the client closes its side, at which point read returns 0, or a negative
        // value on an error. The client's own time limit is thus what ends the wait.
        while (read(client, buffer, sizeof(buffer)) > 0) {
        }
        close(client);
        return;
      }
      // A header line "a" and then rows of "1", two bytes each. For 1000 bytes that is 2 + 499 *
      // 2, hence the 499 records expected by the tests.
      std::string body = "a\n";
      while (body.size() < bodyBytes) body += "1\n";
      const std::string header =
          "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
      // send may accept only part of the data, so it is repeated until all is out. MSG_NOSIGNAL
      // turns a connection closed by the client into an error return; without it the signal could
      // end the whole test process. That happens when a download is given up halfway.
      const auto sendAll = [client](std::string_view part) {
        size_t sent = 0;
        while (sent < part.size()) {
          const ssize_t n = send(client, part.data() + sent, part.size() - sent, MSG_NOSIGNAL);
          if (n <= 0) return false;
          sent += static_cast<size_t>(n);
        }
        return true;
      };
      bool ok = sendAll(header);
      // Rounds up, so that no extra piece is left over for the remainder: 1000 bytes in 10 pieces
      // give (1000 + 9) / 10 = 100 bytes each.
      const size_t pieceBytes = (body.size() + static_cast<size_t>(pieces) - 1) / static_cast<size_t>(pieces);
      for (size_t at = 0; ok && at < body.size(); at += pieceBytes) {
        // Pauses between pieces only, not before the first one: 10 pieces have 9 pauses.
        if (at > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        ok = sendAll(std::string_view(body).substr(at, pieceBytes));
      }
      close(client);
    });
  }
  // The order matters: shutdown wakes a thread still waiting in accept, and only then can join
  // return. If a client is being served, join waits until that connection is finished.
  ~TOneShotServer() {
    shutdown(FSocket, SHUT_RDWR);
    close(FSocket);
    FThread.join();
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(FPort) + "/d.csv"; }

 private:
  int FSocket = -1;
  // In host byte order, as Url() prints it.
  uint16_t FPort = 0;
  std::thread FThread;
};

// A designer names the URL: by default the server fetches none of its own loopback, unspecified or
// link-local addresses for them (the metadata service, its own local services).
TEST(DatasourceFileUrl, ByDefaultLoopbackUnspecifiedAndLinkLocalHostsAreRefused) {
  SettingsGuard guard;
  // Sets the defaults explicitly, so the result does not depend on what was in force before.
  SetDatasourceSettings(TDatasourceSettings());
  struct Case {
    const char* name;
    const char* url;
    const char* error;
  };
  // The expected texts name the host and the reason, so a mere connection failure on port 1 would
  // not pass. IPv6 hosts appear without their brackets. The mapped forms check that an IPv4
  // address written as IPv6 is judged like the plain one.
  const Case cases[] = {
      {"loopback", "http://127.0.0.1:1/a.csv",
       "The host 127.0.0.1 resolves to a loopback, link-local or unspecified address, which is not allowed."},
      {"IPv6 loopback", "http://[::1]:1/a.csv",
       "The host ::1 resolves to a loopback, link-local or unspecified address, which is not allowed."},
      {"link-local", "http://169.254.169.254/a.csv",
       "The host 169.254.169.254 resolves to a loopback, link-local or unspecified address, which is not allowed."},
      {"IPv6 link-local", "http://[fe80::1]:1/a.csv",
       "The host fe80::1 resolves to a loopback, link-local or unspecified address, which is not allowed."},
      // A connection to the unspecified address reaches the server's own services as loopback does.
      {"unspecified", "http://0.0.0.0:1/a.csv",
       "The host 0.0.0.0 resolves to a loopback, link-local or unspecified address, which is not allowed."},
      {"IPv6 unspecified", "http://[::]:1/a.csv",
       "The host :: resolves to a loopback, link-local or unspecified address, which is not allowed."},
      {"IPv4-mapped unspecified", "http://[::ffff:0.0.0.0]:1/a.csv",
       "The host ::ffff:0.0.0.0 resolves to a loopback, link-local or unspecified address, which is not allowed."},
      {"IPv4-mapped loopback", "http://[::ffff:127.0.0.1]:1/a.csv",
       "The host ::ffff:127.0.0.1 resolves to a loopback, link-local or unspecified address, which is not allowed."},
      // A name is judged by the addresses it resolves to.
      {"name of the server", "http://localhost:1/a.csv",
       "The host localhost resolves to a loopback, link-local or unspecified address, which is not allowed."},
      {"no host", "http:///a.csv", "Invalid URL of a data source."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TDatasourceText source;
    source.SetFilename(c.url);
    source.SetAuthentication(std::make_unique<THttpNoAuthentication>());
    // ResolvePath returns an empty text for a URL without a warning; ResolveFilename is the call
    // that goes on to the download and throws.
    EXPECT_EQ(lu_test::ErrorText([&] { source.ResolveFilename("/x"); }), c.error);
    // A refused URL leaves no download folder behind in the source.
    EXPECT_FALSE(source.FDownloadDir);
  }
}

// No switch and no list of hosts stands before a URL source: with local addresses allowed (as
// here, for the test's own server) nothing else is asked for.
TEST(DatasourceFileUrl, DownloadsAreStreamedAndCapped) {
  SettingsGuard guard;
  TDatasourceSettings settings;
  settings.AllowLocalAddresses = true;
  // Lies between the two bodies served below: 1000 bytes pass, 300000 do not.
  settings.MaxDownloadBytes = 100'000;
  SetDatasourceSettings(settings);
  {
    // A source from an application document has no authentication object.
    TOneShotServer server(1000);
    TDatasourceText source;
    source.SetFilename(server.Url());
    TVisualizationDataSet ds;
    ASSERT_TRUE(ds.LoadData(TNoRunContext(), "/x", source, "T"));
    EXPECT_EQ(ds.FRecordCount, 499);
    // The source still holds the folder of its download after the load.
    ASSERT_TRUE(source.FDownloadDir);
  }
  {
    // The client may hang up before the whole body is sent; the server's next send then fails and
    // ends its loop.
    TOneShotServer server(300'000);
    TDatasourceText source;
    source.SetFilename(server.Url());
    source.SetAuthentication(std::make_unique<THttpNoAuthentication>());
    EXPECT_EQ(lu_test::ErrorText([&] { source.ResolveFilename("/x"); }),
              "Download failed, the file is larger than 100000 bytes.");
  }
}

// The test's own loopback server allowed, and a download given up after timeoutMs without data.
TDatasourceSettings LocalDownloadsWithTimeLimit(int64_t timeoutMs) {
  // Everything not set here keeps its default, including the size limit.
  TDatasourceSettings settings;
  settings.AllowLocalAddresses = true;
  settings.DownloadTimeoutMs = timeoutMs;
  return settings;
}

// A server that takes the request and never answers does not hold the load: the download gives up
// after its time limit and fails.
TEST(DatasourceFileUrl, AServerThatNeverAnswersFailsTheDownload) {
  SettingsGuard guard;
  SetDatasourceSettings(LocalDownloadsWithTimeLimit(200));
  // The body size has no effect here, because the server returns before it builds a body.
  TOneShotServer server(0, false);
  TDatasourceText source;
  source.SetFilename(server.Url());
  // Only the beginning is compared; the reason that follows is left open.
  EXPECT_THAT(lu_test::ErrorText([&] { source.ResolveFilename("/x"); }), testing::StartsWith("Download failed, "));
}

// The limit is on waiting, not on the whole download: a file that keeps arriving, in parts whose
// gaps stay under the limit, is fetched even when it takes longer than the limit in all.
TEST(DatasourceFileUrl, ADownloadThatKeepsArrivingOutlastsTheTimeLimit) {
  SettingsGuard guard;
  SetDatasourceSettings(LocalDownloadsWithTimeLimit(1000));
  // Ten pieces with 200 ms between them take at least 9 * 200 = 1800 ms, well over the limit of
  // 1000 ms, while each single gap stays far below it.
  TOneShotServer server(1000, true, 10, 200);
  TDatasourceText source;
  source.SetFilename(server.Url());
  TVisualizationDataSet ds;
  ASSERT_TRUE(ds.LoadData(TNoRunContext(), "/x", source, "T"));
  // All 499 rows prove that the pieces were joined without loss.
  EXPECT_EQ(ds.FRecordCount, 499);
}

}  // namespace

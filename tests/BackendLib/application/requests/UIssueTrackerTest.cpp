// The issue tracker's client against a local stand-in tracker: the calls, their bodies and headers,
// and the retries.

#include "application/requests/UIssueTracker.h"

#include "UBase64.h"
#include "fixtures/common/CapturedStderr.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/common/TempFolder.h"
#include "fixtures/service/LocalHttpServer.h"
#include "log/ULogging.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace lu_test {
namespace {

using namespace DudizezAzevoz;
using testing::HasSubstr;

// The line break at the end belongs to the value: the expected Authorization header encodes the
// file's content with it.
const std::string Credentials = "reporter@example.org:s3cret\n";

// A tracker whose replies the test queues per call; a call beyond the queue is a 500.
class IssueTracker : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    WriteFile(At("CorvellJiraApiKey.txt"), Credentials);
    // Messages are collected across tests, so those left from earlier ones are taken out here;
    // otherwise the retry test could count foreign warnings.
    TakeCollectedLogMessages();
  }
  void TearDown() override { TakeCollectedLogMessages(); }

  std::string Folder() const { return At(""); }
  std::string IssueUrl() const { return Tracker.Url("/rest/api/2/issue/"); }
  static std::string Ok(const std::string& body) { return LocalHttpServer::Reply(200, "OK", body); }
  static std::string Fail() { return LocalHttpServer::Reply(500, "Internal Server Error", "down"); }

  // Guards Replies and Times, which the tracker's handler uses while it answers a request.
  std::mutex Mutex;
  std::vector<std::string> Replies;
  std::vector<std::chrono::steady_clock::time_point> Times;
  // Declared last because its handler uses the three members above: they are built before the
  // server starts and destroyed after it is gone.
  LocalHttpServer Tracker{[this](const TSeenRequest&) -> std::optional<std::string> {
    std::lock_guard lock(Mutex);
    Times.push_back(std::chrono::steady_clock::now());
    // The number of calls so far is also the position in the queue. A test that queues new replies
    // must therefore clear Times, or the next call would read past them and get a 500.
    const size_t n = Times.size() - 1;
    return n < Replies.size() ? Replies[n] : Fail();
  }};
};

// Holds a quote, a line break and a slash in the description, so the body test sees all three
// escaped.
TStringMap Report(const std::string& requestPatch) {
  return {{"description", "It \"broke\"\nafter a/b"}, {"subject", "Chart empty"}, {"priority", "High"},
          {"requester", "u-17"},  {"dataSensitivity", "sensitiveData"},          {"requestPatch", requestPatch}};
}

// Only the exact text "true" sets the last field to 1; "True", "1" and an empty value give 0. The
// body is compared as text, so the order of the fields counts as well.
TEST(IssueTrackerBody, FieldsInTheTrackersOrder) {
  const struct {
    const char* RequestPatch;
    const char* Flag;
  } rows[] = {{"true", "1"}, {"True", "0"}, {"1", "0"}, {"", "0"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.RequestPatch);
    EXPECT_EQ(BugTicketBody(Report(row.RequestPatch)),
              std::string(R"({"fields":{"project":{"key":"PM"},"description":"It \"broke\"\nafter a\/b",)") +
                  R"("summary":"Chart empty","priority":{"name":"High"},"reporter":{"id":"u-17"},)" +
                  R"("issuetype":{"id":10476},"customfield_12241":{"value":"Sensitive information"},)" +
                  R"("customfield_12247":)" + row.Flag + "}}");
  }
  // An unknown sensitivity is an error rather than a default, so a report cannot go out with a
  // wrong marking.
  EXPECT_THAT(ErrorText([] { BugTicketBody({{"dataSensitivity", "secret"}}); }), "Invalid data sensitivity");
}

// The body is a bare JSON string and not an object. Parsing it back shows that a quote in the name
// is escaped, and that an empty name still gives a valid body of two quotes.
TEST(IssueTrackerBody, WatcherIsOneJsonString) {
  for (const char* requester : {"a\"b", "", "ann"}) {
    rapidjson::Document parsed;
    parsed.Parse(WatcherBody(requester).c_str());
    ASSERT_FALSE(parsed.HasParseError()) << requester;
    ASSERT_TRUE(parsed.IsString());
    EXPECT_STREQ(parsed.GetString(), requester);
  }
  EXPECT_EQ(WatcherBody("ann"), "\"ann\"");
  EXPECT_EQ(WatcherBody(""), "\"\"");
}

TEST_F(IssueTracker, CreatesAttachesAndWatches) {
  // The length is given because the data holds a zero byte, at which a plain C string would end.
  const std::string png("\x89PNG\r\n\x1a\n\0\xff", 10);
  for (const std::string& screenshot : {png, std::string()}) {
    SCOPED_TRACE(screenshot.size());
    {
      std::lock_guard lock(Mutex);
      // One reply for each step: creation, attachment, watcher. The key PM-5 from the first must
      // turn up in the paths of the other two.
      Replies = {Ok(R"({"id":"1001","key":"PM-5"})"), Ok("[]"), Ok("")};
      Times.clear();
    }
    // The server's list keeps growing over both rounds of the loop, so each round looks only at
    // what came after this count.
    const size_t before = Tracker.Seen().size();
    std::string reply;
    const std::string logged = CapturedStderr(
        [&] { reply = CreateBugTicket(Report("true"), Folder(), "info\r\nline", screenshot, IssueUrl()); });
    EXPECT_EQ(reply, R"({"id":"1001","key":"PM-5"})");

    const std::vector<TSeenRequest> seen = Tracker.Seen();
    ASSERT_EQ(seen.size(), before + 3);
    const TSeenRequest& create = seen[before];
    const TSeenRequest& attach = seen[before + 1];
    const TSeenRequest& watch = seen[before + 2];
    const std::string basic = "Basic " + Base64Encode(Credentials, 0);
    for (const TSeenRequest* request : {&create, &attach, &watch}) {
      EXPECT_EQ(request->Method, "POST");
      EXPECT_EQ(request->Headers.at("Authorization"), basic);
    }
    EXPECT_EQ(create.Path, "/rest/api/2/issue/");
    EXPECT_EQ(create.Headers.at("Content-Type"), "application/json");
    EXPECT_EQ(create.Body, BugTicketBody(Report("true")));

    EXPECT_EQ(attach.Path, "/rest/api/2/issue/PM-5/attachments");
    EXPECT_EQ(attach.Headers.at("Content-Type"),
              "multipart/form-data; boundary=---------------------lumoramultipartboundary");
    EXPECT_EQ(attach.Headers.at("X-Atlassian-Token"), "no-check");
    // In a multipart body each part opens with two dashes followed by the boundary from the
    // header, which is why these lines have two dashes more than the header's value. The last one
    // ends in two further dashes.
    std::string form =
        "-----------------------lumoramultipartboundary\r\nContent-Type: text/plain\r\n"
        "Content-Disposition: form-data; filename=\"buginfo.txt\"; name=\"file\"\r\n\r\ninfo\r\nline\r\n";
    // An empty screenshot leaves its part out altogether instead of sending an empty file.
    if (!screenshot.empty())
      form += "-----------------------lumoramultipartboundary\r\nContent-Type: image/png\r\n"
              "Content-Disposition: form-data; filename=\"screenshot.png\"; name=\"file\"\r\n\r\n" +
              screenshot + "\r\n";
    form += "-----------------------lumoramultipartboundary--\r\n";
    EXPECT_EQ(attach.Body, form);
    EXPECT_EQ(MultipartFormBytes(BugAttachmentForm("info\r\nline", screenshot)), form);

    EXPECT_EQ(watch.Path, "/rest/api/2/issue/PM-5/watchers");
    EXPECT_EQ(watch.Headers.at("Content-Type"), "application/json");
    EXPECT_EQ(watch.Headers.count("X-Atlassian-Token"), 0u);
    EXPECT_EQ(watch.Body, "\"u-17\"");

    // The encoded credentials go out in every request but must not reach the log.
    EXPECT_THAT(logged, testing::Not(HasSubstr(Base64Encode(Credentials, 0))));
  }
}

// Without a key there is no address for the attachment and the watcher. The creation reply is
// still returned as it came, for a missing key and for an empty one alike.
TEST_F(IssueTracker, ACreationReplyWithoutKeyEndsTheExchange) {
  for (const char* body : {R"({"id":"1"})", R"({"key":""})"}) {
    const size_t before = Tracker.Seen().size();
    {
      std::lock_guard lock(Mutex);
      Replies = {Ok(body)};
      Times.clear();
    }
    EXPECT_EQ(CreateBugTicket(Report(""), Folder(), "info", "png", IssueUrl()), body);
    EXPECT_EQ(Tracker.Seen().size(), before + 1) << body;
  }
}

TEST_F(IssueTracker, RetriesTwiceThenSucceeds) {
  Replies = {Fail(), Fail(), Ok(R"({"id":"1"})")};
  std::string reply;
  const std::string logged =
      CapturedStderr([&] { reply = PostWithRetries(IssueUrl(), "{}", {}, "failed", true); });
  EXPECT_EQ(reply, R"({"id":"1"})");
  const std::vector<std::string> warnings = TakeCollectedLogMessages();
  std::vector<std::string> retries;
  // Other messages may be logged too, so only the retry warnings are kept. Two are expected, since
  // the third try succeeds.
  for (const std::string& line : warnings)
    if (line.find("download for url failed") != std::string::npos) retries.push_back(line);
  ASSERT_EQ(retries.size(), 2u) << testing::PrintToString(warnings);
  EXPECT_THAT(retries[0], testing::StartsWith("Warning: download for url failed, tries left: 2 reason: "));
  EXPECT_THAT(retries[1], testing::StartsWith("Warning: download for url failed, tries left: 1 reason: "));
  std::lock_guard lock(Mutex);
  ASSERT_EQ(Times.size(), 3u);
  // The wait between tries is measured by when the calls reached the tracker, and only its lower
  // bound is checked, so a slow machine does not fail the test.
  for (size_t i = 1; i < Times.size(); ++i) EXPECT_GE(Times[i] - Times[i - 1], std::chrono::seconds(1)) << i;
}

// With nothing queued, all three tries of the creation get a 500, and the error names the step
// that failed.
TEST_F(IssueTracker, ThreeFailuresGiveTheStepsMessage) {
  const size_t before = Tracker.Seen().size();
  std::string logged;
  EXPECT_EQ(ErrorText([&] {
              logged = CapturedStderr([&] { CreateBugTicket(Report(""), Folder(), "info", "", IssueUrl()); });
            }),
            "Creating issue failed: either the jira API is down, or your username is invalid.");
  EXPECT_EQ(Tracker.Seen().size(), before + 3);

  // The attachment fails: the issue exists, the watcher call is not made.
  Replies = {Ok(R"({"key":"PM-6"})")};
  {
    std::lock_guard lock(Mutex);
    Times.clear();
  }
  const size_t second = Tracker.Seen().size();
  EXPECT_EQ(ErrorText([&] {
              (void)CapturedStderr([&] { CreateBugTicket(Report(""), Folder(), "info", "", IssueUrl()); });
            }),
            "Your issue was created, but adding bug data as attachment to the jira issue failed.");
  const std::vector<TSeenRequest> seen = Tracker.Seen();
  // One creation and three tries of the attachment make 4 calls. A watcher call would make it 5.
  ASSERT_EQ(seen.size(), second + 4);
  for (size_t i = second + 1; i < seen.size(); ++i) EXPECT_EQ(seen[i].Path, "/rest/api/2/issue/PM-6/attachments");
  for (const std::string& line : TakeCollectedLogMessages())
    EXPECT_THAT(line, testing::Not(HasSubstr(Base64Encode(Credentials, 0))));
}

TEST_F(IssueTracker, MissingCredentialsFail) {
  // The file is removed after SetUp wrote it. The failure must come before anything is sent, so
  // the tracker has seen no request.
  std::remove(At("CorvellJiraApiKey.txt").c_str());
  EXPECT_FALSE(ErrorText([&] { CreateBugTicket(Report(""), Folder(), "info", "", IssueUrl()); }).empty());
  EXPECT_TRUE(Tracker.Seen().empty());
}

}  // namespace
}  // namespace lu_test

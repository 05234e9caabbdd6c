// The program's request handler driven through its pipe, as the front end drives it: the program
// runs from a temporary installation whose root is its configuration root.

#include "fixtures/common/ProgramFolder.h"
#include "fixtures/program/PipeClient.h"
#include "json/UJSONRoutines.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using lu_test::PipeClient;
using lu_test::ReplyFrame;
using testing::HasSubstr;
using testing::Not;

class WebLiveStdio : public testing::Test {
 protected:
  void SetUp() override {
    char path[] = "/tmp/weblive_stdio_test_XXXXXX";
    ASSERT_NE(::mkdtemp(path), nullptr);
    Root = fs::path(path);
    fs::create_directories(Root / "bin");
    fs::create_directories(Root / "databases");
    fs::create_directories(Root / "logs");
    std::ofstream(Root / "databases" / "ServerSettings.json") << R"({"DefaultEnvironment": "_legacy"})";
    const fs::path built = lu_test::RunningProgramFolder() / ".." / "Lumora" / "Lumora";
    ASSERT_TRUE(fs::is_regular_file(built)) << "Program not found: " << built << " (build the target Lumora)";
    // A hard link where the file system allows one: the program is large.
    std::error_code error;
    fs::create_hard_link(built, Root / "bin" / "Lumora", error);
    if (error) fs::copy_file(built, Root / "bin" / "Lumora");
    setenv("LUMORA_LOGDIR", (Root / "logs").string().append("/").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("LUMORA_LOGDIR");
    fs::remove_all(Root);
  }

  std::unique_ptr<PipeClient> Start() {
    return std::make_unique<PipeClient>((Root / "bin" / "Lumora").string(), std::vector<std::string>{"-weblive", "stdio"},
                                        (Root / "stderr.txt").string());
  }
  // Every session log the run wrote.
  std::string SessionLogs() const {
    std::string text;
    for (const auto& entry : fs::recursive_directory_iterator(Root / "logs")) {
      if (!entry.is_regular_file()) continue;
      std::ifstream file(entry.path());
      std::stringstream content;
      content << file.rdbuf();
      text += content.str();
    }
    return text;
  }

  fs::path Root;
};

// One request and its framed reply: the header block and the body.
struct TExchange {
  const char* name;
  std::string line;
  std::string body;
  // The "Status" header; empty for none.
  std::string status;
};

TEST_F(WebLiveStdio, ASessionWithoutLoginThroughThePipe) {
  auto client = Start();
  const std::string invalid = R"({"error":"Invalid Session"})";
  const TExchange exchanges[] = {
      {"a seed of the wrong size", "&type=.InitializeUUIDSeed&seed=abc&", R"({"error":"invalid seed size."})", ""},
      {"a list before the set-up", "&type=applicationlist&", invalid, "410"},
      {"a resource before the set-up", "&type=resource&path=ApplicationSettings.json&",
       R"({"error":"Session not set up."})", ""},
      {"the set-up with the designer flag", "&type=.init&workspace=_none&designer=true&tag=t1&url=x&",
       R"({"data":{"success":true}})", ""},
      {"a second set-up of another workspace", "&type=.init&workspace=alice/ws1&",
       R"({"error":"Session already set up."})", ""},
      {"a designer request without superadmin", "&type=groupedstore&storeid=conflictslist&",
       R"({"error":"Unauthorized designer request."})", ""},
      {"a bundle", "&type=json-bundle&params=%5B%22type%3DclearFocusControl%22%2C%22type%3Dlogof%22%5D&",
       R"({"data":[{"error":"Invalid Session"},{"error":"Unknown request type: logof"}]})", ""},
      {"a bundle without an array", "&type=json-bundle&params=x&",
       R"({"error":"The bundle's params must be a JSON array of request texts."})", ""},
      {"an unknown type", "&type=Logoff&", R"({"error":"Unknown request type: Logoff"})", ""},
      {"a duplicate parameter", "&type=logoff&x=1&x=2&", R"({"error":"Duplicate parameter: x"})", ""},
      {"logoff", "&type=logoff&", R"({"data":{}})", ""},
      {"after logoff", "&type=clearFocusControl&", invalid, "410"},
  };
  for (const TExchange& exchange : exchanges) {
    const ReplyFrame reply = client->Request(exchange.line);
    EXPECT_EQ(reply.body, exchange.body) << exchange.name;
    const DudizezAzevoz::TStringMap headers = DudizezAzevoz::ParseJSONToStringMap(reply.header);
    EXPECT_EQ(headers.at("Content-Type"), "application/json") << exchange.name;
    EXPECT_EQ(headers.contains("Status") ? headers.at("Status") : "", exchange.status) << exchange.name;
  }
  // Passwords reach the session log masked, also under a name with an escaped letter.
  for (const char* line : {"&type=login&task=superadmin&username=admin&pass=FirstSecret&",
                           "&type=login&task=superadmin&username=admin&p%61ss=OtherSecret&"}) {
    const ReplyFrame reply = client->Request(line);
    EXPECT_THAT(reply.body, testing::StartsWith("{")) << line;
  }
  const ReplyFrame resource = client->Request("&type=resource&path=ApplicationSettings.json&");
  EXPECT_THAT(resource.body, Not(testing::StartsWith(R"({"data")"))) << "a resource goes out raw";
  client->SendLine("");
  EXPECT_EQ(client->ReadToEnd(), "");
  EXPECT_EQ(client->WaitForExit(), 0);
  const std::string logs = SessionLogs();
  EXPECT_THAT(logs, HasSubstr("type=.init&workspace=_none"));
  EXPECT_THAT(logs, HasSubstr("Query-Bundled: type=clearFocusControl"));
  EXPECT_THAT(logs, HasSubstr("p%61ss=**********"));
  EXPECT_THAT(logs, Not(HasSubstr("FirstSecret")));
  EXPECT_THAT(logs, Not(HasSubstr("OtherSecret")));
}

}  // namespace

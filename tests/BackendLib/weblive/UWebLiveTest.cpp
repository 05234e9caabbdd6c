#include "weblive/UWebLive.h"

#include "UAssert.h"
#include "fixtures/common/ErrorText.h"
#include "json/UJSONBuilder.h"
#include "lu/exception.h"
#include "service/UProgressIndicator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace {

using namespace DudizezAzevoz;
using lu_test::AssertionLine;
using testing::EndsWith;

const std::map<std::string, std::string> JsonType = {{"Content-Type", "application/json"}};

// A handler with a few request types of its own, as the real ones will fill it.
class TFakeWebLive : public TWebLive {
 public:
  TStringMap Seen;

 protected:
  TWebResponse handleSingleRequestQuery(const TStringMap& params) override {
    Seen = params;
    const std::string type = params.count("type") ? params.at("type") : "";
    if (type == "logoff" && params.count("fail")) throw lu::exception("logoff failed");
    if (type == "logoff" || type == "ok") return TWebResponse(std::string("{}"));
    if (type == "cancel") throw QueryCanceledException();
    if (type == "broken") LU_ASSERT_MSG(false, "a broken invariant");
    return TWebLive::handleSingleRequestQuery(params);
  }
};

TEST(WebLive, FailuresAreTheRequestsJsonReply) {
  const struct {
    const char* query;
    const char* body;
  } cases[] = {
      {"&type=imagetile&x=1&", "{\"error\":\"Unknown request type: imagetile\"}"},
      {"&&", "{\"error\":\"Unknown request type: \"}"},
      {"&type=ok&type=ok&", "{\"error\":\"Duplicate parameter: type\"}"},
      {"&type=ok&v=%4&", "{\"error\":\"invalid urldecode input\"}"},
      {"&type=cancel&", "{\"error\":\"Scan canceled\"}"},
      {"&type=logoff&fail=1&", "{\"error\":\"logoff failed\"}"},
      {"&type=bad\"quote&", "{\"error\":\"Unknown request type: bad\\\"quote\"}"},
      {"&type=InsertTableBetween&KeepAttributes=1&", "{\"error\":\"No application is open.\"}"},
  };
  TFakeWebLive webLive;
  for (const auto& c : cases) {
    TWebResponse reply = webLive.doGet(c.query);
    EXPECT_EQ(reply.Headers, JsonType) << c.query;
    EXPECT_EQ(reply.TakeText(), c.body) << c.query;
  }
  EXPECT_FALSE(webLive.LoggedOff);
}

TEST(WebLive, BrokenInvariantOfAHandlerIsAnsweredToo) {
  TFakeWebLive webLive;
  testing::internal::CaptureStderr();
  const std::string body = webLive.doGet("&type=broken&").TakeText();
  testing::internal::GetCapturedStderr();
  EXPECT_THAT(body, testing::StartsWith("{\"error\":\"UWebLiveTest.cpp("));
}

TEST(WebLive, HandlerGetsTheDecodedParameters) {
  TFakeWebLive webLive;
  EXPECT_EQ(webLive.doGet("&type=ok&&a%20b=x%26y&c=+&").TakeText(), "{}");
  EXPECT_EQ(webLive.Seen, (TStringMap{{"a b", "x&y"}, {"c", " "}, {"type", "ok"}}));
  EXPECT_FALSE(webLive.LoggedOff);
  webLive.doGet("&type=logoff&");
  EXPECT_TRUE(webLive.LoggedOff);
}

TEST(WebResponse, BodiesAndTheirDefaultHeader) {
  TWebResponse empty;
  EXPECT_EQ(empty.Headers, JsonType);
  EXPECT_FALSE(empty.hasStream());
  EXPECT_EQ(empty.Text(), "");

  TJSONObject json;
  json.Add("a", 1);
  TWebResponse fromJson(std::move(json));
  EXPECT_EQ(fromJson.TakeText(), "{\"a\":1}");
  EXPECT_EQ(fromJson.Text(), "");

  TWebResponse fromStream(std::make_unique<TStringStream>("bytes"));
  EXPECT_EQ(fromStream.Headers, JsonType);
  EXPECT_TRUE(fromStream.hasStream());
  EXPECT_THAT(AssertionLine([&] { fromStream.TakeText(); }), EndsWith("Assertion failed: !hasStream()."));

  TWebResponse moved(std::move(fromStream));
  moved.Headers["X"] = "y";
  ASSERT_TRUE(moved.hasStream());
  const std::unique_ptr<TStream> stream = moved.TakeStream();
  EXPECT_EQ(StreamToString(*stream), "bytes");
  EXPECT_FALSE(moved.hasStream());
  EXPECT_THAT(AssertionLine([&] { moved.TakeStream(); }), EndsWith("Assertion failed: hasStream()."));

  TWebResponse text(std::string("t"));
  text.Headers["Content-Type"] = "image/png";
  TWebResponse target;
  target = std::move(text);
  EXPECT_EQ(target.Headers, (std::map<std::string, std::string>{{"Content-Type", "image/png"}}));
  EXPECT_EQ(target.Text(), "t");
}

}  // namespace

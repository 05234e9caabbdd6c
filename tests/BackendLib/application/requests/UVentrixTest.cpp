/*
 * Checks the client functions of a web service against a local HTTP server, and the figures
 * computed for an idea without any network. A client test files its responses in Replies, calls a
 * function with the server's address and compares the result, the requests seen and the collected
 * log messages. Lookups hide their failures behind one message, posting an idea passes the
 * service's refusal on, and a failed upload is only logged. The measure tests compare volumes,
 * costs, period factors and user shares with worked numbers.
 */
#include "application/requests/UVentrix.h"

#include "StringConvert.h"
#include "SysUtils.h"
#include "fixtures/common/CapturedStderr.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/service/LocalHttpServer.h"
#include "log/ULogging.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lu_test {
namespace {

using namespace DudizezAzevoz;
using testing::HasSubstr;

// A stand-in tenant: each endpoint answers as the test sets it; everything it saw is kept.
class VentrixClient : public testing::Test {
 protected:
  // Log messages are collected across tests. Taking them before and after keeps one test's
  // messages out of the next one's checks.
  void SetUp() override { TakeCollectedLogMessages(); }
  void TearDown() override { TakeCollectedLogMessages(); }

  // Maps "METHOD path" to a complete response. Declared before Tenant, whose handler reads it:
  // members are destroyed in reverse order, so the server goes first.
  std::map<std::string, std::string> Replies;
  // The map is consulted when a request arrives, so a test can set or replace a reply after the
  // server has started.
  LocalHttpServer Tenant{[this](const TSeenRequest& request) -> std::optional<std::string> {
    const auto found = Replies.find(request.Method + " " + request.Path);
    // A request nobody prepared gets a 404 answer, so a wrong method or path shows up as a failed
    // call.
    if (found == Replies.end()) return LocalHttpServer::Reply(404, "Not Found", "{}");
    return found->second;
  }};
  // The part before the slash is the tenant id, as the test of VentrixTenantId shows, but the
  // requests carry the whole text as bearer token.
  const TOpenApiAuthentication Auth{"tenant7/secret"};
  std::string Base() const { return Tenant.Url(""); }
  static std::string Ok(const std::string& body) { return LocalHttpServer::Reply(200, "OK", body); }
};

TEST_F(VentrixClient, TheFourCallsSendTheirRequests) {
  Replies["GET /api/v1/openapi/hierarchy"] =
      Ok(R"({"data":{"categories":[{"category_level_id":1,"category_name":"Finance","category_id":11},)"
         R"({"category_level_id":2,"category_name":"Payables","category_id":12}]}})");
  Replies["GET /api/v1/openapi/authinfo"] = Ok(R"({"data":{"user":{"user_email":"ann@example.com"}}})");
  Replies["POST /api/v1/openapi/dudizezazevoz-idea"] = Ok(R"({"data":{"process_id":5}})");
  Replies["POST /api/v1/openapi/automations/5/media"] = Ok("{}");

  // Each category comes back as its own JSON text, in the order of the reply.
  EXPECT_THAT(VxCategoryVectorJson(Base(), Auth),
              testing::ElementsAre(R"({"category_level_id":1,"category_name":"Finance","category_id":11})",
                                   R"({"category_level_id":2,"category_name":"Payables","category_id":12})"));
  EXPECT_EQ(ActiveTokenEmail(Base(), Auth), "ann@example.com");
  EXPECT_EQ(PostDudizezAzevozIdea(Base(), Auth, R"({"process_name":"x"})"), R"({"data":{"process_id":5}})");
  // "5" ends up in the path of the request, and only the text after the comma of the data URL
  // becomes the file content.
  UploadScreenshot(Base(), "data:image/png;base64,iVBORw0K", "5", Auth, "ann@example.com");

  const std::vector<TSeenRequest> seen = Tenant.Seen();
  // Stops here on a wrong count, since the loop indexes both lists by the same number.
  ASSERT_EQ(seen.size(), 4u);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"GET /api/v1/openapi/hierarchy", ""},
      {"GET /api/v1/openapi/authinfo", ""},
      {"POST /api/v1/openapi/dudizezazevoz-idea", R"({"process_name":"x"})"},
      {"POST /api/v1/openapi/automations/5/media",
       R"({"submitter":"ann@example.com","file":{"file_name":"screenshot.png","mimetype":"image\/png",)"
       R"("file_content":"iVBORw0K","file_encoding":"base64"}})"}};
  for (size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(expected[i].first);
    EXPECT_EQ(seen[i].Method + " " + seen[i].Path, expected[i].first);
    EXPECT_EQ(seen[i].Body, expected[i].second);
    // The headers are the same for all four calls, so the GET requests without a body carry the
    // content type too.
    EXPECT_EQ(seen[i].Headers.at("Content-Type"), "application/json");
    EXPECT_EQ(seen[i].Headers.at("Authorization"), "Bearer tenant7/secret");
    EXPECT_EQ(seen[i].Headers.at("x-vx-openapi-auth"), "openapi-token");
  }
}

// A rejected token, a rate limit and a dead address look alike to the caller; what really happened
// can be told only from the log.
TEST_F(VentrixClient, LookupFailuresCollapseIntoOneMessage) {
  Replies["GET /api/v1/openapi/hierarchy"] = LocalHttpServer::Reply(401, "Unauthorized", R"({"error":"expired"})");
  // The number of seconds in this header has to reappear in the log message checked below.
  Replies["GET /api/v1/openapi/authinfo"] = LocalHttpServer::Reply(429, "Too Many Requests", "", "Retry-After: 9\r\n");
  CapturedStderr([&] {
    EXPECT_EQ(ErrorText([&] { VxCategoryVectorJson(Base(), Auth); }), VentrixLookupError);
    EXPECT_EQ(ErrorText([&] { ActiveTokenEmail(Base(), Auth); }), VentrixLookupError);
    // Nothing listens there.
    EXPECT_EQ(ErrorText([&] { ActiveTokenEmail("http://127.0.0.1:1", Auth); }), VentrixLookupError);
  });
  // Taken once and kept in a variable, because taking the messages also empties the collection.
  const std::vector<std::string> logged = TakeCollectedLogMessages();
  EXPECT_THAT(logged, testing::Contains(testing::StartsWith("Error: VxCategoryVectorJson: Download failed")));
  EXPECT_THAT(logged, testing::Contains(
                          "Error: ActiveTokenEmail: Too many requests. Please retry after 9 seconds."));
  EXPECT_THAT(logged, testing::Contains(testing::StartsWith("Error: ActiveTokenEmail: Download failed")));
}

// A token without a user is not an error. Null, a missing member, an empty string and an object
// without the address all give an empty email.
TEST_F(VentrixClient, RepliesOfTheLookups) {
  struct Case {
    const char* Reply;
    const char* Email;
  };
  for (const Case& c : {Case{R"({"data":{"user":null}})", ""}, Case{R"({"data":{}})", ""},
                        Case{R"({"data":{"user":""}})", ""}, Case{R"({"data":{"user":{}}})", ""},
                        Case{R"({"data":{"user":{"user_email":"bo@example.com"}}})", "bo@example.com"}}) {
    Replies["GET /api/v1/openapi/authinfo"] = Ok(c.Reply);
    EXPECT_EQ(ActiveTokenEmail(Base(), Auth), c.Email) << c.Reply;
  }
  Replies["GET /api/v1/openapi/hierarchy"] = Ok(R"({"data":{"categories":[]}})");
  EXPECT_TRUE(VxCategoryVectorJson(Base(), Auth).empty());
  // A reply of the wrong form is the reader's own error, not the lookup message.
  Replies["GET /api/v1/openapi/hierarchy"] = Ok(R"([1])");
  // Well-formed JSON that is an array where an object is expected. The two checks together say
  // that something was thrown, and that it was not the lookup message; "(no exception)" is what
  // ErrorText gives if nothing was.
  const std::string error = ErrorText([&] { VxCategoryVectorJson(Base(), Auth); });
  EXPECT_NE(error, VentrixLookupError);
  EXPECT_NE(error, "(no exception)");
}

// The slash added to the base address arrives as a single one, so the ordinary reply is found. The
// doubled slash from the empty id, further inside the path, arrives as it is.
TEST_F(VentrixClient, TheUrlIsUsedAsWritten) {
  // The toolkit sends a doubled slash of the URL as one in the request line.
  Replies["GET /api/v1/openapi/authinfo"] = Ok(R"({"data":{"user":{"user_email":"a@b"}}})");
  Replies["POST /api/v1/openapi/automations//media"] = Ok("{}");
  EXPECT_EQ(ActiveTokenEmail(Base() + "/", Auth), "a@b");
  UploadScreenshot(Base(), "p,,Q0FU", "", Auth, "a@b");
  const std::vector<TSeenRequest> seen = Tenant.Seen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].Path, "/api/v1/openapi/automations//media");
  EXPECT_THAT(seen[1].Body, HasSubstr(R"("file_content":"Q0FU")"));
}

// In contrast to the lookups, the exception reaches the caller with the response body unchanged,
// so that the caller can read the key in it.
TEST_F(VentrixClient, APostRefusedCarriesTheServiceBody) {
  Replies["POST /api/v1/openapi/dudizezazevoz-idea"] =
      LocalHttpServer::Reply(400, "Bad Request", R"({"data":{"localizationKey":"idea.duplicate"}})");
  try {
    CapturedStderr([&] { PostDudizezAzevozIdea(Base(), Auth, "{}"); });
    // Without this line the test would pass when the call throws nothing at all.
    ADD_FAILURE() << "no exception";
  } catch (const THttpQueryException& refused) {
    EXPECT_EQ(refused.Response.Body, R"({"data":{"localizationKey":"idea.duplicate"}})");
  }
}

// The call must return normally, as an exception would end the test. The single request seen also
// shows that a failed upload is not tried again.
TEST_F(VentrixClient, AFailedUploadIsOnlyLogged) {
  Replies["POST /api/v1/openapi/automations/5/media"] = LocalHttpServer::Reply(500, "Server Error", "{}");
  const std::string err = CapturedStderr([&] { UploadScreenshot(Base(), "data:x,QUJD", "5", Auth, "a@b"); });
  EXPECT_THAT(err, HasSubstr("log: Screenshot was not uploaded succesfullyDownload failed"));
  EXPECT_EQ(Tenant.Seen().size(), 1u);
}

// In these cases a run of commas counts as one separator and a trailing comma adds nothing.
// Exactly two parts must then remain: "a,,,b" gives "b", while "a,b,c" has three and "no comma"
// has one.
TEST_F(VentrixClient, ScreenshotsThatAreNoDataUrlSendNothing) {
  struct Case {
    const char* Screenshot;
    const char* Content;  // null: refused
  };
  for (const Case& c : {Case{"data:image/png;base64,QUJD", "QUJD"}, Case{"a,,,b", "b"}, Case{",b", "b"},
                        Case{"a,b,", "b"}, Case{"no comma", nullptr}, Case{"a,b,c", nullptr}, Case{"", nullptr}}) {
    SCOPED_TRACE(c.Screenshot);
    if (c.Content != nullptr) {
      EXPECT_EQ(ScreenshotContent(c.Screenshot), c.Content);
    } else {
      // The refusal is an assertion raised before the request is built, so the server sees
      // nothing.
      EXPECT_THAT(AssertionReport([&] { UploadScreenshot(Base(), c.Screenshot, "5", Auth, "a@b"); }),
                  HasSubstr("Base64 encoded screenshot failed"));
    }
  }
  EXPECT_TRUE(Tenant.Seen().empty());
}

// Only the first slash divides, so "acme/s3cr/et" gives "acme" and later slashes belong to the
// rest. Without a slash the whole text is the id.
TEST(VentrixToken, TenantIdIsTheTextBeforeTheFirstSlash) {
  EXPECT_EQ(VentrixTenantId("acme/s3cr/et"), "acme");
  EXPECT_EQ(VentrixTenantId("whole"), "whole");
}

// --- Measures ---

TEST(VentrixMeasures, FiguresOfTheIdea) {
  struct Case {
    const char* Name;
    int64_t Records;
    double HandlingDays, Factor, Cost;
    int64_t Users;
    const char* Volumes;
    const char* Minutes;
    // Without a value where no cost can be given, which differs from a cost of 0.
    std::optional<double> FullCost;
  };
  // Volumes are records times factor, 3 * 365 = 1095. The handling time is turned from days into
  // minutes, 19.3 * 1440 = 27792, and the factor does not enter into it.
  const Case cases[] = {
      {"three records of one user in one day", 3, 19.3, 365, 11, 1, "1095", "27792.000000000003638", 16.465169833045476},
      {"no costs", 3, 19.3, 365, 0, 1, "1095", "27792.000000000003638", std::nullopt},
      {"a handling time of 0 gives no full-time share and no cost", 2, 0, 1, 5, 1, "2", "0", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const TIdeaFigures figures = IdeaFigures(c.Records, c.HandlingDays, c.Factor, c.Cost, c.Users);
    EXPECT_EQ(FloatToStrSep(figures.Volumes, 0, 15, ".", ""), c.Volumes);
    // Fifteen decimals make the rounding of the floating-point product visible, so the expected
    // text ends in 3638 and even a change in the order of multiplication may show.
    EXPECT_EQ(FloatToStrF(figures.HandlingMinutes, StandardFormatSettings, 0, 15), c.Minutes);
    // Must stop the test on a mismatch, because the value is dereferenced next.
    ASSERT_EQ(figures.FullCost.has_value(), c.FullCost.has_value());
    if (c.FullCost) {
      EXPECT_DOUBLE_EQ(*figures.FullCost, *c.FullCost);
    }
    // A handling time of 0 must not turn into an infinite or undefined share through a division.
    EXPECT_TRUE(std::isfinite(figures.Fte));
  }
}

// The factor scales a period to a year of 365 days: one day from 46000 to 46001 gives 365 / 1 =
// 365.
TEST(VentrixMeasures, PeriodFactor) {
  EXPECT_EQ(PeriodFactor(46001, 46000, false), 365);
  // A leap year snaps to one year only when the filter counts in years.
  EXPECT_EQ(PeriodFactor(366, 0, true), 1);
  // Without counting in years the same 366 days stay exact, about 0.997.
  EXPECT_DOUBLE_EQ(PeriodFactor(366, 0, false), 365.0 / 366.0);
  // Counting in years does not round every period: 400 days are too far from a year and give
  // 0.9125.
  EXPECT_DOUBLE_EQ(PeriodFactor(400, 0, true), 365.0 / 400.0);
  // Equal start and end would mean dividing by 0, so the period is refused with an error.
  EXPECT_EQ(ErrorText([] { PeriodFactor(46000, 46000, true); }), "The selected period has no length.");
}

// Shares refer to the users given, not to some larger total: 2 of 3 is 66.67% and 1 of 3 is
// 33.33%.
TEST(VentrixMeasures, TopUsers) {
  EXPECT_EQ(TopUsersText({{"PersonB", 2}, {"PersonA", 1}}), "PersonB (66.67%), PersonA (33.33%)");
  EXPECT_EQ(TopUsersText({}), "");
  EXPECT_EQ(TopUsersJson({{"PersonB", 2}, {"PersonA", 1}}).GetJSON(),
            R"([{"name":"PersonB","percentage":"66.67%"},{"name":"PersonA","percentage":"33.33%"}])");

  // Seven users: the five largest, ties in the order of their texts; their shares add up to 100.
  const std::vector<TUserCount> ranking =
      RankUsers({{"a", 1}, {"b", 4}, {"c", 2}, {"d", 4}, {"e", 7}, {"f", 2}, {"g", 1}});
  // The users with 4 are ordered b before d and those with 2 are ordered c before f; a and g, with
  // 1 each, fall out.
  EXPECT_EQ(ranking, (std::vector<TUserCount>{{"e", 7}, {"b", 4}, {"d", 4}, {"c", 2}, {"f", 2}}));
  const std::string json = TopUsersJson(ranking).GetJSON();
  // The five counts add up to 19, not to the 21 of all seven users: 7 / 19 = 36.84%, 4 / 19 =
  // 21.05% and 2 / 19 = 10.53%.
  EXPECT_EQ(json, R"([{"name":"e","percentage":"36.84%"},{"name":"b","percentage":"21.05%"},)"
                  R"({"name":"d","percentage":"21.05%"},{"name":"c","percentage":"10.53%"},)"
                  R"({"name":"f","percentage":"10.53%"}])");
  // A whole percentage is written without decimals.
  EXPECT_EQ(TopUsersText({{"only", 3}}), "only (100%)");
}

}  // namespace
}  // namespace lu_test

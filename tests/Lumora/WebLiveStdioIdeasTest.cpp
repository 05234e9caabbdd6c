/*
 * Drives a live web session over a pipe to check how an activity of a process graph is sent as an
 * idea to a Ventrix tenant, and how feedback is mailed. The base fixture builds one dashboard with
 * a graph and a period filter, writes the server settings, and points them at a local HTTP server
 * and a mail sink. Tests send request lines through the client, then compare the replies, the
 * requests the tenant saw, the favourites table and the mails. Derived fixtures change the
 * configuration or the dashboard's filters through virtual methods that run during set-up. Request
 * order matters: filter selections carry over within a session, and the tenant's request log grows
 * throughout a test.
 */
#include "application/document/UApplication.h"
#include "controls/UFilterListBox.h"
#include "controls/UFilterPeriod.h"
#include "controls/UFilterProcess.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemProcessGraph.h"
#include "dashboards/UNavInfo.h"
#include "fixtures/common/FileText.h"
#include "fixtures/dataserver/MailSink.h"
#include "fixtures/program/PipeClient.h"
#include "fixtures/program/WebLiveStdioFixture.h"
#include "fixtures/service/LocalHttpServer.h"
#include "processmining/settings/UProcessGraphSettings.h"
#include "uid/UUID.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>

namespace lu_test {
namespace {

using testing::HasSubstr;

// A process graph on an event log of who did what and how long it took (P, in days), with a period
// filter on its dates on the graph's dashboard; a stand-in tenant and a mail sink.
// The end user sends the idea; the designer's workspace names the feedback address.
class WebLiveStdioIdeas : public WebLiveStdioReleasedToEndUser {
 protected:
  void SetUp() override {
    // Runs first because the release below is made from the apps.lup it leaves in the workspace.
    WebLiveStdioReleasedToEndUser::SetUp();
    // Released again with the feedback address among the application settings.
    const std::string tag = lu_test::WriteRelease(
        Root.string() + "/", "prod",
        {{"apps.lup", FileText(Root / "workspaces" / "alice" / "ws1" / "apps.lup")},
         {"resources/ApplicationSettings.json", ApplicationSettings()}});
    // The tag of the new release is written for the instance, replacing whatever the file held.
    // The temporary stream closes at the end of the statement, so the text is on disk before a
    // session starts.
    std::ofstream(Root / "datax" / "_instances" / "prod" / "org" / "i1" / "envtagid.txt") << tag;
    Sink = std::make_unique<TMailSink>(Root);
    // Written after the sink exists, because its mail settings form the last member of this JSON.
    // Token() is virtual and is called from SetUp, not from a constructor, so a derived fixture's
    // override takes effect here.
    std::ofstream(Root / "databases" / "ServerSettings.json")
        << R"({"DefaultEnvironment": "_legacy", "Environments": ["prod"], "VentrixUrl": ")" + Tenant.Url("") +
               R"(", "VentrixAppToken": ")" + Token() + R"(", )" + Sink->MailSettingsMember() + "}";
  }
  // Builds the data, the filter and the graph that the derived fixtures start from. An override
  // calls this version first, then changes the dashboard through Board and Data, which are set at
  // the end.
  void AddToApplication(DudizezAzevoz::TApplication& application, const fs::path& workspace) override {
    using namespace DudizezAzevoz;
    std::ofstream(workspace / "resources" / "ApplicationSettings.json")
        << R"({"fallbackLocale": "nl", "feedbackMail": "team@example.com"})";
    fs::create_directories(Root / "serverdata");
    // Pay occurs three times, twice by Ann and once by Bo, lasting 1, 2 and 3 days. The expected
    // volume, user shares and handling time in the tests follow from these rows, so a changed row
    // changes those numbers.
    std::ofstream(Root / "serverdata" / "events.csv") << "A\tB\tD\tU\tP\n"
                                                         "x\tRegister\t2024-03-01\tAnn\t0.5\n"
                                                         "x\tPay\t2024-03-02\tAnn\t1\n"
                                                         "y\tRegister\t2024-03-05\tBo\t0.5\n"
                                                         "y\tPay\t2024-03-06\tAnn\t2\n"
                                                         "z\tRegister\t2024-05-01\tBo\t0.5\n"
                                                         "z\tPay\t2024-05-02\tBo\t3\n";
    TTable* data = AddServerTextTable(application, DataTable, "Data", "events.csv",
                                      {{"A", AttributeA, idtString},
                                       {"B", AttributeB, idtString},
                                       {"D", AttributeD, idtISODate},
                                       {"U", AttributeU, idtString},
                                       {"P", AttributeP, idtDouble}});
    // The control belongs to the data table and works on the date column. The dashboard merely
    // refers to it by UID further down, so clearing the dashboard's filter list leaves the control
    // itself in place.
    AddControl<TFilterPeriod>(data, Period, "Period", "Period", TTableItemRef{{AttributeD, "D"}},
                              [](TFilterPeriod& period) {
                                period.FCutOffAfterNow = false;
                                period.FUnavailableHidden = uhShowAll;
                              });
    TNavInfo& navigation = application.NavInfo();
    TDashboard* board = navigation.AddDashboard("Board", "", TUID::TreeRootId(), TUID());
    TControlRef periodRef;
    periodRef.UID = Period;
    board->FiltersRight.FiltersList.push_back(periodRef);
    auto graph = std::make_unique<TDashboardItemProcessGraph>(board, "Flow", dtCenterPane, DataTable);
    // A fixed UID lets the request lines address the graph without looking it up first.
    graph->FUID = Graph;
    // A is the case, B the activity and D the moment it happened; together they turn the flat rows
    // into a graph with the nodes Register and Pay.
    TEventLogSettings& log = graph->Settings->EventLogSettings;
    log.CaseId = TTableItemRef{{AttributeA, "A"}};
    log.Activity = TTableItemRef{{AttributeB, "B"}};
    log.Timestamp = TTableItemRef{{AttributeD, "D"}};
    // These two are the source of the idea's figures: U yields the users and their shares, P the
    // average handling time.
    graph->User = TTableItemRef{{AttributeU, "U"}};
    graph->ProcessingTime = TTableItemRef{{AttributeP, "P"}};
    // Ownership of the graph passes to the dashboard, so the local pointer is empty afterwards and
    // settings have to be made before this line.
    board->AddDashboardItem(std::move(graph), TUID::TreeRootId());
    Board = board;
    Data = data;
  }

  virtual std::string Token() const { return "tenant7/secret"; }
  virtual std::string ApplicationSettings() const { return R"({"feedbackMail": "team@example.com"})"; }
  static std::string Ok(const std::string& body) { return LocalHttpServer::Reply(200, "OK", body); }
  // Builds a request line for the graph. The extra text has to begin with "&", as it is joined
  // directly to the UID; the closing "&" is added here.
  std::string Ventrix(const std::string& more) const {
    return "&type=handleVentrixTasks&dashboardItem=" + Graph.ToString() + more + "&";
  }
  // Sends one line, checks that the reply is a JSON frame and returns its "data" member as raw
  // text. Callers often compare that text as a whole, so the order of members counts too.
  static std::string DataOf(PipeClient& client, const std::string& name, const std::string& line) {
    const ReplyFrame reply = client.Request(line);
    CheckFrame(reply, name, "application/json", "");
    return JsonRaw(reply.body, {"data"});
  }
  // Reads the stored favourites with the sqlite3 command line tool, in the order of their ids. A
  // row comes back as name|url|process id with a line end, and an empty table gives an empty
  // string.
  std::string Favorites() const {
    const std::string command = "sqlite3 '" + (Root / "databases" / "authentication.db").string() +
                                "' 'select name, vxUrl, vxProcessId from favorites order by id'";
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
      // fgets keeps the line end and returns a longer row in pieces, so plain appending restores
      // the output exactly.
      char buffer[512];
      while (fgets(buffer, sizeof buffer, pipe)) text += buffer;
      pclose(pipe);
    }
    return text;
  }

  // The token's user as the tenant answers it: none when set.
  std::atomic<bool> Unbound{false};
  // Stands in for the tenant and answers by method and path; anything not listed gets a 404. The
  // handler reads Unbound, which is declared before the server and therefore exists before the
  // server starts and outlives it.
  LocalHttpServer Tenant{[this](const TSeenRequest& request) -> std::optional<std::string> {
    const std::string key = request.Method + " " + request.Path;
    // One category of level 1 and one of level 2: the form is expected to offer Finance and to
    // leave out Payables.
    if (key == "GET /api/v1/openapi/hierarchy")
      return Ok(R"({"data":{"categories":[{"category_level_id":1,"category_name":"Finance","category_id":11},)"
                R"({"category_level_id":2,"category_name":"Payables","category_id":12}]}})");
    // A null user makes the token count as not bound to a user. The tests switch this answer in
    // the middle of a session.
    if (key == "GET /api/v1/openapi/authinfo")
      return Ok(Unbound ? R"({"data":{"user":null}})" : R"({"data":{"user":{"user_email":"ann@example.com"}}})");
    // The id 77 returns in the path of the media upload and in the favourite, the URL in the reply
    // and the favourite, and the slug as the automation's name.
    if (key == "POST /api/v1/openapi/dudizezazevoz-idea")
      return Ok(R"({"data":{"processURL":"https://tenant/p/77","process_id":77,"process_slug":"pay-faster"}})");
    if (key == "POST /api/v1/openapi/automations/77/media") return Ok("{}");
    return LocalHttpServer::Reply(404, "Not Found", "{}");
  }};
  std::unique_ptr<TMailSink> Sink;
  // While the application is made.
  DudizezAzevoz::TDashboard* Board = nullptr;
  // Board and Data are plain pointers to objects the application owns, meant for overrides of
  // AddToApplication and not for use in the tests.
  DudizezAzevoz::TTable* Data = nullptr;
  const DudizezAzevoz::TUID Graph{0xDA7A, 0x6};
  const DudizezAzevoz::TUID Period{0xDA7A, 0x12};
  const DudizezAzevoz::TUID AttributeU{0xDA7A, 0x1E};
  const DudizezAzevoz::TUID AttributeP{0xDA7A, 0x1F};
};

TEST_F(WebLiveStdioIdeas, AnActivitySentAsAnIdeaAndFeedbackMailed) {
  // Without a listening port the mail checks at the end could not succeed, so the test stops here.
  ASSERT_NE(Sink->Port(), 0);
  auto client = StartEndUserSession();
  CheckFrame(client->Request("&type=changeDashboard&dashboard=Board&"), "the graph's dashboard", "application/json", "");
  // The returned data is not needed; DataOf still checks that the request succeeded.
  DataOf(*client, "the graph drawn",
       "&type=handleProcessGraphTask&dashboardItemId=" + Graph.ToString() + "&task=setEdgeMetric&value=2&");
  // All six events lie in 2024, so this selection drops no row and gives the volume calculation a
  // period of one year.
  CheckFrame(client->Request("&type=dofilter&dofilter=" + Period.ToString() + "&value=" +
                             Escaped(R"({"granularity": 0, "Year": "2024", "Sub": "0"})") + "&"),
             "the year 2024", "application/json", "");

  // No node is given and no filter picks an activity, so activityValue is empty. The activities
  // come in alphabetical order, not in the order of the log.
  const std::string details = DataOf(*client, "the form", Ventrix("&task=getVentrixDetails"));
  EXPECT_EQ(details, R"({"activities":[{"name":"Pay","value":"Pay"},{"name":"Register","value":"Register"}],)"
                     R"("businessAreas":[{"name":"Finance","value":"11"}],"activityValue":""})")
      << details;
  // The graph has two activities, so node 9 is out of range and is answered with an error instead
  // of a form.
  EXPECT_EQ(DataOf(*client, "a node past the values", Ventrix("&task=getVentrixDetails&nodeId=9")),
            R"({"errors":["There was an issue when sending to Ventrix.","activity value out of bounds"]})");
  // This error stands outside the "data" member, so the whole body is compared instead of going
  // through DataOf.
  EXPECT_EQ(client->Request(Ventrix("&task=other")).body, R"({"error":"Unknown ventrix task"})");

  // The fields shared by the idea requests. sendUsers and screenshot are left out on purpose of
  // each call, which appends its own variant or omits one.
  const std::string fields = "&task=sendToVentrix&automationIdea=Pay+faster&description=Automate&activityValue=Pay"
                             "&structuredDigitalInputPercentage=50&digitalInputPercentage=80"
                             "&numberOfActivityCompletions=low&businessArea=11";
  // Bad fields are refused before anything is stored or sent.
  EXPECT_EQ(DataOf(*client, "a bad screenshot", Ventrix(fields + "&sendUsers=true&screenshot=nocomma")),
            R"({"errors":["There was an issue when sending to Ventrix.","Invalid screenshot."]})");
  // Each row names a field as it stands in the shared line, with the error expected once its value
  // is gone.
  for (const auto& [name, more, error] :
       {std::tuple{"no idea name", "automationIdea=Pay+faster", "Automation idea cannot be empty"},
        std::tuple{"no description", "description=Automate", "Description cannot be empty"}}) {
    std::string line = fields;
    // Cuts the value but keeps the key: "automationIdea=Pay+faster" becomes "automationIdea=". The
    // text has to occur literally in the shared line, otherwise find returns npos and replace
    // throws.
    line.replace(line.find(more), std::string(more).size(), std::string(more).substr(0, std::string(more).find('=') + 1));
    // The screenshot decodes to "data:x,QUJD", which has the comma that "nocomma" lacked, so the
    // empty field is what gets refused.
    EXPECT_EQ(DataOf(*client, name, Ventrix(line + "&sendUsers=true&screenshot=data%3Ax%2CQUJD")),
              std::string(R"({"errors":["There was an issue when sending to Ventrix.",")") + error + R"("]})");
  }
  // None of the three refused requests left a row behind.
  EXPECT_EQ(Favorites(), "");
  // Only the first form asked the tenant, for its categories.
  EXPECT_EQ(Tenant.Seen().size(), 1u);

  Unbound = true;
  // The fields are valid this time, so the request gets as far as asking the tenant for the
  // token's user. That answer ends it before a favourite is stored.
  EXPECT_EQ(DataOf(*client, "an unbound token", Ventrix(fields + "&sendUsers=true&screenshot=data%3Ax%2CQUJD")),
            R"({"errors":["There was an issue when sending to Ventrix.","The Ventrix token is not a user-bound token"]})");
  EXPECT_EQ(Favorites(), "");
  Unbound = false;
  // The form's category request plus one authinfo request. The counts further down build on this
  // number.
  ASSERT_EQ(Tenant.Seen().size(), 2u);

  // "sendUsers" is read once the favourite is stored, and the favourite stays.
  const std::string noUsers = DataOf(*client, "no sendUsers", Ventrix(fields + "&screenshot=data%3Ax%2CQUJD"));
  EXPECT_THAT(noUsers, HasSubstr("There was an issue when sending to Ventrix."));
  // A missing parameter is read as an empty text, which does not convert to bool.
  EXPECT_THAT(noUsers, HasSubstr("Cannot convert '' to bool"));
  // The row is stored with a placeholder instead of a URL and -1 instead of a process id; both
  // stay when a later step fails.
  EXPECT_EQ(Favorites(), "Automation opportunity|<In Progress>|-1\n");
  ASSERT_EQ(Tenant.Seen().size(), 3u);

  // The same line with sendUsers added runs through to the end. The reply repeats the tenant's
  // processURL and process_slug.
  const std::string sent = DataOf(*client, "the idea", Ventrix(fields + "&sendUsers=true&screenshot=data%3Ax%2CQUJD"));
  EXPECT_EQ(sent, R"({"url":"https://tenant/p/77","automationName":"pay-faster"})");
  // The new row has its placeholders replaced by the tenant's URL and id, while the row of the
  // failed attempt before it is untouched.
  EXPECT_EQ(Favorites(), "Automation opportunity|<In Progress>|-1\nAutomation opportunity|https://tenant/p/77|77\n");
  std::vector<TSeenRequest> seen = Tenant.Seen();
  // Drops the three requests already accounted for, so that the indices below count from the
  // successful idea: 0 the user, 1 the idea, 2 the screenshot.
  seen.erase(seen.begin(), seen.begin() + 3);
  // Stops the test before the fixed indices below could reach past the end.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].Path, "/api/v1/openapi/authinfo");
  const std::string idea = seen[1].Body;
  EXPECT_EQ(JsonText(idea, {"process_name"}), "Pay faster");
  // The submitter's name is not pinned down here, just the text and line break in front of it.
  EXPECT_THAT(JsonText(idea, {"process_description"}),
              HasSubstr("Automate\r\nSubmitted by: "));
  // Ann did 2 of the 3 Pay events and Bo 1, which gives 66.67% and 33.33%, the largest share
  // first.
  EXPECT_THAT(JsonText(idea, {"process_description"}), HasSubstr("\r\nTop 5 users involved: Ann (66.67%), Bo (33.33%)"));
  // A leap year counts as one year: three occurrences, two users, two days on average.
  EXPECT_EQ(JsonText(idea, {"volumes"}), "3");
  // The average is sent in minutes: (1 + 2 + 3) / 3 = 2 days, and 2 * 24 * 60 = 2880.
  EXPECT_EQ(JsonText(idea, {"average_handling_time"}), "2880");
  // Compared raw, which shows that this is a JSON number; the volume and handling time above are
  // read as text.
  EXPECT_EQ(JsonRaw(idea, {"number_of_employees"}), "2");
  EXPECT_EQ(JsonRaw(idea, {"category_id"}), "11");
  EXPECT_EQ(JsonRaw(idea, {"employee_average_full_cost"}), "null");
  // With sendUsers true the shares are also sent as structured data, not just inside the
  // description.
  EXPECT_EQ(JsonRaw(idea, {"persons_involved"}),
            R"([{"name":"Ann","percentage":"66.67%"},{"name":"Bo","percentage":"33.33%"}])");
  // The path contains the id from the idea's reply, so the screenshot can be uploaded only after
  // the idea was accepted.
  EXPECT_EQ(seen[2].Path, "/api/v1/openapi/automations/77/media");
  // What follows the comma in the screenshot parameter is passed on unchanged.
  EXPECT_THAT(seen[2].Body, HasSubstr(R"("file_content":"QUJD")"));


  // Feedback uses the same session but another request type. The address shown comes from the
  // application settings written with the release.
  const std::string info = DataOf(*client, "the feedback form", "&type=getFeedbackInfo&useragent=Tester%2F1&");
  EXPECT_EQ(JsonText(info, {"sendto"}), "team@example.com");
  EXPECT_EQ(JsonText(info, {"info", "Application Code"}), "sales");
  EXPECT_EQ(JsonText(info, {"info", "ApplicationExtraInfo"}), "");
  EXPECT_EQ(JsonText(info, {"info", "Display Path"}), "N/A");
  EXPECT_EQ(JsonText(info, {"info", "User Agent"}), "Tester/1");
  // The text contains markup and a line break, to show how user input ends up in the HTML mail.
  const std::string report = DataOf(*client, "the feedback",
                                  "&type=reportFeedback&useragent=Tester%2F1&feedback=" +
                                      Escaped("<script>x</script>\nthanks") + "&");
  EXPECT_EQ(report, R"({"success":true,"message":"__!!FEEDBACK_SENT__"})");
  EndSession(*client);

  const std::string mails = Sink->Mails();
  EXPECT_THAT(mails, HasSubstr(R"("to": "team@example.com")"));
  EXPECT_THAT(mails, HasSubstr(R"("sender": "noreply@lumora.local")"));
  EXPECT_THAT(mails, HasSubstr("[Feedback] "));
  // The angle brackets arrive as entities and the line break as <br>, so the mail shows the markup
  // as text.
  EXPECT_THAT(mails, HasSubstr("&lt;script&gt;x&lt;/script&gt;<br>thanks<br><br>"));
  // Looks through all mails of the test, so the raw tag may not turn up in any other part of them
  // either.
  EXPECT_THAT(mails, testing::Not(HasSubstr("<script>")));
}

}  // namespace
}  // namespace lu_test

namespace lu_test {
namespace {

// The graph's dashboard with one more control on the activities before the period filter.
template <class Kind>
class WebLiveStdioIdeasControl : public WebLiveStdioIdeas {
 protected:
  void AddToApplication(DudizezAzevoz::TApplication& application, const fs::path& workspace) override {
    using namespace DudizezAzevoz;
    // Has to come first: it sets Data and Board, which the rest of this method dereferences.
    WebLiveStdioIdeas::AddToApplication(application, workspace);
    // The kinds differ in what they are bound to. A process filter sits on the case column A and
    // is told separately which columns hold activity and timestamp; any other kind sits directly
    // on the activity column B.
    if constexpr (std::is_same_v<Kind, TFilterProcess>) {
      AddControl<TFilterProcess>(Data, Control, "Process", "Process", TTableItemRef{{AttributeA, "A"}},
                                 [this](TFilterProcess& filter) {
                                   filter.FUnavailableHidden = uhShowAll;
                                   filter.FGraphSettings.EventLogSettings.Activity.UID = AttributeB;
                                   filter.FGraphSettings.EventLogSettings.Timestamp.UID = AttributeD;
                                 });
    } else {
      AddControl<Kind>(Data, Control, "Activities", "Activities", TTableItemRef{{AttributeB, "B"}},
                       [](Kind& box) { box.FUnavailableHidden = uhShowAll; });
    }
    TControlRef ref;
    ref.UID = Control;
    // Inserted at the front, so the control precedes the period filter that the base fixture
    // added.
    Board->FiltersRight.FiltersList.insert(Board->FiltersRight.FiltersList.begin(), ref);
  }
  // The form's activity after the control's request.
  std::string ActivityAfter(PipeClient& client, const std::string& value) {
    // Sends a new filter value, remembers the listed values and then asks for the form without a
    // node, so the activity returned can come from the filters alone. The selection stays in the
    // session and affects the calls that follow.
    const ReplyFrame reply =
        client.Request("&type=dofilter&dofilter=" + Control.ToString() + "&value=" + Escaped(value) + "&");
    CheckFrame(reply, value, "application/json", "");
    LastValues = JsonRaw(reply.body, {"data", "filter", "values"});
    return JsonText(DataOf(client, "the form", Ventrix("&task=getVentrixDetails")), {"activityValue"});
  }

  const DudizezAzevoz::TUID Control{0xDA7A, 0x13};
  // The control's values as the last request listed them: positions refer to this order.
  std::string LastValues;
};

using WebLiveStdioIdeasProcessFilter = WebLiveStdioIdeasControl<DudizezAzevoz::TFilterProcess>;
using WebLiveStdioIdeasListBox = WebLiveStdioIdeasControl<DudizezAzevoz::TFilterListBox>;

// The values in order: 0 Pay, 1 Register.
TEST_F(WebLiveStdioIdeasProcessFilter, TheFormTakesTheActivityTheFilterTypeNames) {
  auto client = StartEndUserSession();
  // Sets both ends once, before the types are tried: the first end is Pay (0), the second Register
  // (1). They survive the type changes below, which is why types 2 to 5 need no further choice.
  ActivityAfter(*client, R"({"selectedindex": 0, "activity1": true})");
  ActivityAfter(*client, R"({"selectedindex": 1, "activity2": true})");
  struct Case {
    int Type;
    const char* Activity;
  };
  // Goes through any or all: the first chosen (a change of type lets the chosen go); directly or
  // indirectly followed: the first end; starts or ends with: the second.
  for (const Case& c : {Case{0, "Register"}, Case{1, "Register"}, Case{2, "Pay"}, Case{3, "Pay"},
                        Case{4, "Register"}, Case{5, "Register"}}) {
    // For types 2 to 5 this result is final. Types 0 and 1 have lost their choice by now, so it is
    // replaced below.
    std::string activity =
        ActivityAfter(*client, R"({"selectedindex": )" + std::to_string(c.Type) + R"(, "filterTypeChange": true})");
    if (c.Type <= 1) {
      // Position of Register in the list just returned: 0 if it comes first, otherwise 1. Taking
      // it from the reply keeps the case independent of how the list is sorted at that moment.
      const std::string position = LastValues == R"(["Register","Pay"])" ? "0" : "1";
      activity = ActivityAfter(*client, R"({"activitylist": "x,)" + position + R"("})");
    }
    EXPECT_EQ(activity, c.Activity) << "type " << c.Type;
  }
  // A node of the graph overrides the filters.
  EXPECT_EQ(JsonText(DataOf(*client, "a node", Ventrix("&task=getVentrixDetails&nodeId=0")), {"activityValue"}), "Pay");
  // The lower bound is checked as well: -1 gives the same error as a node past the end.
  EXPECT_EQ(DataOf(*client, "a node below 0", Ventrix("&task=getVentrixDetails&nodeId=-1")),
            R"({"errors":["There was an issue when sending to Ventrix.","activity value out of bounds"]})");
  EndSession(*client);
}

TEST_F(WebLiveStdioIdeasListBox, TheFormTakesTheFirstValueTheListSelects) {
  auto client = StartEndUserSession();
  // No position is given, and the form falls back to the first value of the list, Pay.
  EXPECT_EQ(ActivityAfter(*client, "x"), "Pay");
  // Position 1 alone is Register.
  EXPECT_EQ(ActivityAfter(*client, "x,1"), "Register");
  // Both are selected. Pay wins although 1 is named first, so the order of the values decides and
  // not the order in the request.
  EXPECT_EQ(ActivityAfter(*client, "x,1,0"), "Pay");
  EndSession(*client);
}

}  // namespace
}  // namespace lu_test

namespace lu_test {
namespace {

// Neither a token nor a feedback address.
class WebLiveStdioIdeasUnconfigured : public WebLiveStdioIdeas {
 protected:
  // SetUp writes this into the server settings, so the session starts without a token.
  std::string Token() const override { return ""; }
  // An object without feedbackMail. The workspace's own settings still name an address, but the
  // session works with the released ones.
  std::string ApplicationSettings() const override { return "{}"; }
};

// With nothing configured, requests are refused with a message and have no outside effect.
TEST_F(WebLiveStdioIdeasUnconfigured, BothTasksAndTheFeedbackAreRefused) {
  auto client = StartEndUserSession();
  const std::string refused =
      R"({"errors":["There was an issue when sending to Ventrix.",)"
      R"("Please fill in both the ventrix app token and tenant in the application settings"]})";
  EXPECT_EQ(DataOf(*client, "the form", Ventrix("&task=getVentrixDetails")), refused);
  // Several fields are missing here as well, yet the answer is about the configuration, so that
  // check comes before those on the fields.
  EXPECT_EQ(DataOf(*client, "the idea", Ventrix("&task=sendToVentrix&automationIdea=a&description=b")), refused);
  EXPECT_EQ(DataOf(*client, "the feedback", "&type=reportFeedback&feedback=hello&"),
            R"({"success":false,"message":"__!!NO_FEEDBACK_MAIL_SET__","title":"Error"})");
  // The feedback form itself still opens, with an empty address; it is sending that is refused.
  EXPECT_EQ(JsonText(DataOf(*client, "the feedback form", "&type=getFeedbackInfo&"), {"sendto"}), "");
  EndSession(*client);
  // Not even the categories or the token's user were asked for.
  EXPECT_TRUE(Tenant.Seen().empty());
  EXPECT_EQ(Sink->Mails(), "");
}

// The graph's dashboard without its period filter.
class WebLiveStdioIdeasNoPeriod : public WebLiveStdioIdeas {
 protected:
  void AddToApplication(DudizezAzevoz::TApplication& application, const fs::path& workspace) override {
    WebLiveStdioIdeas::AddToApplication(application, workspace);
    // Empties the dashboard's references; the period control remains on the data table but no
    // longer counts for this dashboard.
    Board->FiltersRight.FiltersList.clear();
  }
};

// The graph's dashboard whose only period filter is a control of the global table.
class WebLiveStdioIdeasGlobalPeriod : public WebLiveStdioIdeas {
 protected:
  void AddToApplication(DudizezAzevoz::TApplication& application, const fs::path& workspace) override {
    using namespace DudizezAzevoz;
    WebLiveStdioIdeas::AddToApplication(application, workspace);
    // The control is attached to the global table and, with an empty item reference, to no column
    // of it.
    AddControl<TFilterPeriod>(application.MultiDataSet().GetGlobalTable(), GlobalPeriod, "Global period",
                              "Global period", TTableItemRef{}, [](TFilterPeriod& period) {
                                period.FCutOffAfterNow = false;
                                period.FUnavailableHidden = uhShowAll;
                              });
    // Removes the reference to the data table's period filter, so that the global one alone can
    // supply the period.
    Board->FiltersRight.FiltersList.clear();
    TControlRef ref;
    ref.UID = GlobalPeriod;
    Board->FiltersRight.FiltersList.push_back(ref);
  }
  const DudizezAzevoz::TUID GlobalPeriod{0xDA7A, 0x14};
};

// The period filter need not act on the graph's table: one day selected makes a year of 365 such days.
TEST_F(WebLiveStdioIdeasGlobalPeriod, TheGlobalPeriodFilterAnnualises) {
  auto client = StartEndUserSession();
  CheckFrame(client->Request("&type=changeDashboard&dashboard=Board&"), "the graph's dashboard", "application/json", "");
  DataOf(*client, "the graph drawn",
         "&type=handleProcessGraphTask&dashboardItemId=" + Graph.ToString() + "&task=setEdgeMetric&value=2&");
  // Selects a single day, on which the log has no events at all.
  CheckFrame(client->Request("&type=dofilter&dofilter=" + GlobalPeriod.ToString() + "&value=" +
                             Escaped(R"({"granularity": 4, "Year": "2024", "Sub": "0"})") + "&"),
             "the first day of 2024", "application/json", "");
  // Two of the optional fields, the structured input percentage and the number of completions, are
  // left out and the idea is still accepted.
  const std::string fields = "&task=sendToVentrix&automationIdea=a&description=b&sendUsers=false"
                             "&digitalInputPercentage=80&businessArea=11&screenshot=data%3Ax%2CQUJD";
  EXPECT_EQ(DataOf(*client, "the idea", Ventrix(fields + "&activityValue=Pay")),
            R"({"url":"https://tenant/p/77","automationName":"pay-faster"})");
  EndSession(*client);
  std::string idea;
  // Keeps the body of the last idea posted. If none was posted the text stays empty and the check
  // below fails.
  for (const TSeenRequest& request : Tenant.Seen())
    if (request.Path == "/api/v1/openapi/dudizezazevoz-idea") idea = request.Body;
  // The selected day does not filter the graph's table, so all three Pay events count: 3 * 365 =
  // 1095.
  EXPECT_EQ(JsonText(idea, {"volumes"}), "1095") << idea;
}

// Refusals of the measures come after the favourite is stored; nothing reaches the tenant's ideas.
TEST_F(WebLiveStdioIdeasNoPeriod, TheMeasuresRefuse) {
  auto client = StartEndUserSession();
  DataOf(*client, "the graph drawn",
         "&type=handleProcessGraphTask&dashboardItemId=" + Graph.ToString() + "&task=setEdgeMetric&value=2&");
  const std::string fields = "&task=sendToVentrix&automationIdea=a&description=b&sendUsers=false"
                             "&digitalInputPercentage=80&businessArea=11&screenshot=data%3Ax%2CQUJD";
  // No event has this activity, so it has no users. The period filter is missing too, but the
  // users are checked first and determine the message.
  EXPECT_EQ(DataOf(*client, "no users", Ventrix(fields + "&activityValue=Nothing")),
            R"({"errors":["There was an issue when sending to Ventrix.",)"
            R"("It is not possible to send an activity to Ventrix when there are no users involved"]})");
  // Pay does have users, so this request gets one check further and fails on the period.
  EXPECT_EQ(DataOf(*client, "no period filter", Ventrix(fields + "&activityValue=Pay")),
            R"({"errors":["There was an issue when sending to Ventrix.",)"
            R"("A period filter is required for an Ventrix submission. Please add a period filter."]})");
  // The line is written out because Ventrix() would insert the graph's UID; here the UID of a
  // table takes its place.
  EXPECT_EQ(DataOf(*client, "not a process graph", "&type=handleVentrixTasks&task=getVentrixDetails&dashboardItem=" +
                                                       DataTable.ToString() + "&"),
            R"({"errors":["There was an issue when sending to Ventrix.","Dashboard item not a process graph"]})");
  EndSession(*client);
  // One row for each of the two refused ideas. The request for the form stored nothing.
  EXPECT_EQ(Favorites(), "Automation opportunity|<In Progress>|-1\nAutomation opportunity|<In Progress>|-1\n");
  for (const TSeenRequest& request : Tenant.Seen()) EXPECT_EQ(request.Path, "/api/v1/openapi/authinfo");
}

}  // namespace
}  // namespace lu_test

// The tasks of the console's pages, its file browsers and the designer's filter bars through the
// program's pipe: a task no table has, one that differs only in letter case, and a task reached by a
// name's beginning each get their page's own answer.

#include "fixtures/program/WebLiveStdioFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using namespace lu_test;

using WebLiveStdioConsoleTaskTables = WebLiveStdioInstallation;

// A superadmin session sends one request after another to the console's subtypes and compares
// whole replies. Matching is by exact letter case: "getInfo" lists the data sets while "GetInfo"
// is unknown. A known task that lacks what it needs, such as "changepassword" without a password,
// gets the same reply as an unknown one. "DragOver" with an empty list fails in JSON parsing
// instead, which shows it got past the task check that stops "drag". In the raw strings, \n is the
// two-character JSON escape, not a line break.
TEST_F(WebLiveStdioConsoleTaskTables, EachPageAnswersATaskItHasNotWithItsOwnReply) {
  std::filesystem::create_directories(Root / "serverdata");
  auto client = Start();
  LogIn(*client);
  const std::string console = "&type=superadmin&subtype=";
  const TExchange steps[] = {
      {"a data-sets task in other letter case", console + "datasets&task=GetInfo&",
       R"({"error":"Unknown datasets task: GetInfo\n"})", ""},
      {"the data sets, their root made first", console + "datasets&task=getInfo&", R"({"data":{"datasets":[]}})", ""},
      {"an accounts task it has not", console + "superadmins&task=rename&",
       R"({"error":"Unknown superadmin user task: rename\n"})", ""},
      {"a password change without a password", console + "superadmins&task=changepassword&userid=1&",
       R"({"error":"Unknown superadmin user task: changepassword\n"})", ""},
      {"an edit of a field it has not", console + "superadmins&task=editInfo&field=name&value=x&id=1&",
       R"({"error":"Unknown superadmin user task: editInfo\n"})", ""},
      {"a file task in lower case", console + "serverdatafiles&task=drag&",
       R"({"error":"Unknown files task: drag\n"})", ""},
      {"a file task the browser has not", console + "serverdatafiles&task=move&",
       R"({"error":"Unknown files task: move\n"})", ""},
      {"a drag of nothing reaches the drag", console + "serverdatafiles&task=DragOver&items=%5B%5D&",
       R"({"error":"JSON parsing failed at position 0: The document is empty.\n"})", ""},
      {"workspace files without a workspace", console + "workspacefiles&task=delete&",
       R"({"error":"Unknown workspace files task: delete\n"})", ""},
      {"a local releases task in other letter case", console + "localApplicationReleases&task=GetInfo&",
       R"({"error":"Unknown localApplicationReleases task: GetInfo\n"})", ""},
      {"a builds task it has not", console + "builds&task=rename&", R"({"error":"Unknown builds task: rename\n"})",
       ""},
      {"an instances task it has not", console + "instances&task=delete&",
       R"({"error":"unhandled instances query\n"})", ""},
  };
  // The rows share one client, so each also shows that the refusals before it left the session
  // answering.
  for (const TExchange& step : steps) Exchange(*client, step);
}

using WebLiveStdioFilterBarTasks = WebLiveStdioDesigner;

// A dashboard must be shown first: without an active one the filter stores answer an empty list
// whatever the task, and no refusal would appear. The error names the request type and the task
// but not the store, so both bars share its wording.
TEST_F(WebLiveStdioFilterBarTasks, ATaskTheBarsHaveNotIsRefusedWithTheRequestType) {
  auto client = StartDesignerSession();
  ShowFirstDashboard(*client);
  const std::string bars = "&type=groupedstore&storeid=filterslist&";
  const TExchange steps[] = {
      {"a task in other letter case", bars + "task=Delete&",
       R"({"error":"Invalid URL parameters: groupedstore: Delete"})", ""},
      {"the header bar's unknown task", "&type=groupedstore&storeid=headerfilterslist&task=toggle&activeitemid=&",
       R"({"error":"Invalid URL parameters: groupedstore: toggle"})", ""},
  };
  for (const TExchange& step : steps) Exchange(*client, step);
  // Any task starting with "Drag" is a drag; of an attribute, which is no control, it places nothing.
  const std::string attribute = ListItem(AttributeA.ToString(), "attribute");
  // "DragOnto" is deliberately no ordinary drag name; if tasks were matched whole, it would be
  // refused like "Delete" above.
  const ReplyFrame drag = AskJson(*client, "a drag", bars + "task=DragOnto&sourceObj=" + attribute + "&");
  // A refusal carries "error" and no "data", so an empty array here means the drag was accepted.
  EXPECT_EQ(JsonRaw(drag.body, {"data"}), "[]") << drag.body;
}

}  // namespace

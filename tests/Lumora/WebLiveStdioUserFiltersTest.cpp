// The viewer's filter request through "Lumora -weblive stdio": the control's action runs with its log line.

#include "actions/UTableItemAction.h"
#include "application/document/UApplication.h"
#include "controls/UFilterListBox.h"
#include "fixtures/program/PipeClient.h"
#include "fixtures/program/WebLiveStdioFixture.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "text/UStringRoutines.h"
#include "uid/UUID.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace lu_test::program;
using testing::HasSubstr;
using testing::Not;

// Sets up an application with an action in the global table and a filter list box on attribute A
// that names this action by its UID, then sends filter requests for the box through the program's
// pipe. The replies show which entries are selected; the session's log, read once the session has
// ended, shows how often the action ran. Requests addressed to the box run the action, while those
// addressed to "*filter*" do not.
class WebLiveStdioUserFilters : public WebLiveStdioDesigner {
 protected:
  void AddToApplication(DudizezAzevoz::TApplication& application, const fs::path& workspace) override {
    using namespace DudizezAzevoz;
    WebLiveStdioDesigner::AddToApplication(application, workspace);
    TTable* global = application.MultiDataSet().GetGlobalTable();
    // The UID is set while this pointer still owns the action: the move below hands it to the
    // global table, and the box later refers to it by UID alone.
    auto action = std::make_unique<TTableItemAction>(global);
    action->SetUID(Action);
    action->SetName("Follow");
    action->FDisplayName = DisplayName;
    global->AddAttributeWithNode(std::move(action), true, true, TUID::TreeRootId(), 0);
    TTable* data = application.MultiDataSet().GetTableByUID(DataTable);
    AddControl<TFilterListBox>(data, Box, "Letters", "Letters", TTableItemRef{{AttributeA, "A"}},
                               [this](TFilterListBox& box) {
                                 box.FUnavailableHidden = uhShowAll;
                                 box.FExecuteAction.UID = Action;
                               });
  }

  const DudizezAzevoz::TUID Box{0xDA7A, 0xF};
  const DudizezAzevoz::TUID Action{0xDA7A, 0xAC};
  // The ampersand and equals sign also separate the fields of the expected log line, where the
  // name therefore appears as hexadecimal.
  const std::string DisplayName = "Go & see=now";
};

TEST_F(WebLiveStdioUserFilters, TheViewersFilterRequestRunsTheControlsAction) {
  auto client = StartDesignerSession();
  // Sends one filter request and returns the reply's body. A refusal passes the frame check too,
  // so callers must compare the body to notice it.
  const auto filter = [&](const char* name, const std::string& control, const std::string& value) {
    const ReplyFrame reply = client->Request("&type=dofilter&dofilter=" + control +
                                             "&value=" + DudizezAzevoz::URLEncode(value) + "&");
    CheckFrame(reply, name, "application/json", "");
    return reply.body;
  };
  // The numbers after "x" are zero-based positions in any order: 2 and 0 of three entries give
  // [1,0,1].
  const std::string selected = filter("two positions", Box.ToString(), "x,2,0");
  EXPECT_EQ(JsonRaw(selected, {"data", "filter", "selected"}), "[1,0,1]");
  EXPECT_EQ(filter("a reset with another value", "*filter*", "reset"), R"({"error":"Invalid value."})");
  EXPECT_EQ(filter("every control reset", "*filter*", "resetall"), R"({"data":{}})");
  // With no positions after "x" nothing is selected, yet the request still counts as a run of the
  // action below.
  EXPECT_EQ(JsonRaw(filter("nothing selected after the reset", Box.ToString(), "x"), {"data", "filter", "selected"}),
            "[0,0,0]");
  EndSession(*client);
  const std::vector<fs::path> files = SessionLogFiles();
  // Stops here unless there is exactly one log, as front() on an empty list is undefined.
  ASSERT_EQ(files.size(), 1u);
  const std::string logs = FileText(files.front());
  const std::string hex = DudizezAzevoz::BytesToHex(DisplayName.data(), DisplayName.size());
  // The closing line break makes the match require an empty overlay field.
  const std::string line = "Info: ExecuteAction: &action=" + Action.ToString() + "&name=Follow&dispname=" + hex +
                           "&overlay=\n";
  EXPECT_THAT(logs, HasSubstr(line));
  // Once per value the box took; the reset ran no action.
  size_t runs = 0;
  for (size_t at = logs.find(line); at != std::string::npos; at = logs.find(line, at + 1)) ++runs;
  EXPECT_EQ(runs, 2u);
  EXPECT_THAT(logs, Not(HasSubstr("Warning: Action not found.")));
}

}  // namespace

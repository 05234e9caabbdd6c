// A designer's join edit through "Lumora -weblive stdio": the handler reloads the application keeping
// the end user's state and answers, and the designer's filter list still answers.

#include "application/document/UApplication.h"
#include "controls/UFilterListBox.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UNavInfo.h"
#include "data/UAttributeDatasource.h"
#include "data/UTableDatasource.h"
#include "datasources/UDatasourceText.h"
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

namespace {

namespace fs = std::filesystem;
using namespace lu_test::program;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

// A second table over the data file with a list box on a dashboard's right filter bar, so that the
// end user's state holds the box; the join edit is made on the fixture's data table.
class WebLiveStdioSnapshot : public WebLiveStdioDesigner {
 protected:
  void AddToApplication(DudizezAzevoz::TApplication& application, const fs::path& workspace) override {
    using namespace DudizezAzevoz;
    WebLiveStdioDesigner::AddToApplication(application, workspace);
    auto table = std::make_unique<TTableDatasourceOld>();
    table->FUID = Letters;
    table->FLiveData = true;
    table->TableScope = dsWorkspace;
    table->DataSource->ChosenType = dsText;
    table->DataSource->TextSource->SetFilename("data.csv");
    table->SetName("Letters");
    TTable* letters = application.MultiDataSet().AddTable(std::move(table), TUID::TreeRootId(), 0);
    auto attribute = std::make_unique<TAttributeDatasource>(letters);
    attribute->SetUID(Letter);
    attribute->FInputDataAttribute = "A";
    attribute->SetName("Letter");
    attribute->FDisplayName = "Letter";
    attribute->SetDataType(DataTypeOfInputDataType(idtString));
    letters->AddAttributeWithNode(std::move(attribute), true, true, TUID::TreeRootId(), 0);
    AddControl<TFilterListBox>(letters, Box, "Box", "Box", TTableItemRef{{Letter, "Letter"}},
                               [](TFilterListBox& box) { box.FUnavailableHidden = uhShowAll; });
    TDashboard* board = application.NavInfo().AddDashboard("Board", "", TUID::TreeRootId(), TUID());
    board->FiltersRight.FiltersList.push_back({{Box, ""}});
  }

  // The viewer sets the box to value; answers the box's selected flags.
  std::string FilterBox(PipeClient& client, const std::string& value, const std::string& what) {
    const ReplyFrame frame = client.Request("&type=dofilter&dofilter=" + Box.ToString() +
                                            "&value=" + DudizezAzevoz::URLEncode(value) + "&");
    CheckFrame(frame, what, "application/json", "");
    return JsonRaw(frame.body, {"data", "filter", "selected"});
  }

  // The designer puts a join table between the table and its users; answers the reply's body.
  std::string InsertTableBetween(PipeClient& client, const DudizezAzevoz::TUID& table, bool keepAttributes,
                                 const std::string& what) {
    const std::string item = DudizezAzevoz::URLEncode(R"({"nodeid":")" + table.ToString() + R"(","itemid":")" +
                                                      table.ToString() + R"("})");
    const ReplyFrame frame = client.Request(std::string("&type=InsertTableBetween&KeepAttributes=") +
                                            (keepAttributes ? "true" : "false") + "&item=" + item + "&");
    CheckFrame(frame, what, "application/json", "");
    return frame.body;
  }

  const DudizezAzevoz::TUID Letters{0xDA7A, 0x2};
  const DudizezAzevoz::TUID Letter{0xDA7A, 0x2A};
  const DudizezAzevoz::TUID Box{0xDA7A, 0x2F};
};

TEST_F(WebLiveStdioSnapshot, AJoinEditReloadsKeepingTheStateAndAnswers) {
  auto client = StartDesignerSession();
  EXPECT_EQ(FilterBox(*client, "x,2,0", "the viewer's filter"), "[1,0,1]");
  EXPECT_THAT(InsertTableBetween(*client, DataTable, true, "the join edit"),
              StartsWith(R"({"data":{"success":true},"stores":{"uniqueattrnames":[)"));
  // The box of the other table came back with the reload and answers the viewer.
  EXPECT_EQ(FilterBox(*client, "x,1", "the viewer's filter after the reload"), "[0,1,0]");

  // A handled task of the designer's filter list answers an empty list, with the stores it changed.
  const ReplyFrame filters = client->Request("&type=groupedstore&storeid=filterslist&task=delete&activeitemid=&");
  CheckFrame(filters, "the designer's filter list", "application/json", "");
  EXPECT_EQ(JsonRaw(filters.body, {"data"}), "[]");
  EndSession(*client);
  const std::string logs = SessionLogs();
  EXPECT_THAT(logs, Not(HasSubstr("Assertion failed")));
  EXPECT_THAT(logs, Not(HasSubstr("Error")));
}

// The edit on the table of the box the viewer filtered: the box's helper items go with the edit and
// the box, moved to the join with its UID, answers again.
TEST_F(WebLiveStdioSnapshot, AJoinEditOnTheFilteredBoxsTableKeepsTheBoxAnswering) {
  auto client = StartDesignerSession();
  EXPECT_EQ(FilterBox(*client, "x,2,0", "the viewer's filter"), "[1,0,1]");
  EXPECT_THAT(InsertTableBetween(*client, Letters, false, "the join edit moving the box"),
              StartsWith(R"({"data":{"success":true},"stores":{"uniqueattrnames":[)"));
  EXPECT_EQ(FilterBox(*client, "x,1", "the viewer's filter after the edit"), "[0,1,0]");

  // Once more on the join that now holds the used box, keeping the attributes: the dashboard's bar
  // still names the box, which filters.
  EXPECT_THAT(InsertTableBetween(*client, Letters, true, "the join edit keeping the attributes"),
              StartsWith(R"({"data":{"success":true},"stores":{"uniqueattrnames":[)"));
  EXPECT_EQ(FilterBox(*client, "x,0", "the viewer's filter after keeping the attributes"), "[1,0,0]");
  EndSession(*client);
  const std::string logs = SessionLogs();
  EXPECT_THAT(logs, Not(HasSubstr("Assertion failed")));
  EXPECT_THAT(logs, Not(HasSubstr("Error")));
}

}  // namespace

/*
 * Sends the requests that map one table's attributes to another's, the edit of a join and the
 * change of a chart's table, through the program's pipe. A request without apply=1 answers with
 * the mapping for an editor, and the same line with apply=1 carries it out. The first test keeps
 * one session throughout, so its later requests meet what the earlier ones changed. The second
 * test builds its request lines from the parameter names in the dispatcher's table, so that table
 * and the values listed in the test have to agree.
 */
#include "application/document/UApplication.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "data/UAttributeDatasource.h"
#include "data/UTableDatasource.h"
#include "data/UTableItemJoin.h"
#include "data/UTableJoin.h"
#include "fixtures/program/PipeClient.h"
#include "fixtures/program/WebLiveStdioFixture.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "uid/UUID.h"
#include "ukiv/UKivTokensText.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace lu_test;
using namespace DudizezAzevoz;

// Fixed UIDs let the requests and the expected replies name the same items. OtherA differs from
// the fixture's AttributeA although both attributes are called A, so a switch between the tables
// cannot match them by UID.
const TUID OtherTable(0x07E4, 1), OtherA(0x07E4, 0xA), OtherE(0x07E4, 0xE);
const TUID JoinedTable(0x701D, 1);
const TUID JoinA(0x701D, 0xA), JoinB(0x701D, 0xB), JoinC(0x701D, 0xC);
const TUID ChartItem(0xC4A7, 1);

// Beside the designer's table Data (A, B, C): the table Other (A, E), the join Joined over Data with a
// join attribute per attribute of Data, and a chart on Data whose level shows A.
class WebLiveStdioTableMapping : public WebLiveStdioDesigner {
 protected:
  void AddToApplication(TApplication& application, const fs::path& workspace) override {
    WebLiveStdioDesigner::AddToApplication(application, workspace);
    TMultiDataSet& dataSet = application.MultiDataSet();
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the table that reads it is set up.
    std::ofstream(workspace / "other.csv") << "A\tE\nx\t5\nq\t6\n";
    auto table = std::make_unique<TTableDatasourceOld>();
    table->FUID = OtherTable;
    table->FLiveData = true;
    table->TableScope = dsWorkspace;
    table->DataSource->ChosenType = dsText;
    table->DataSource->TextSource->SetFilename("other.csv");
    table->SetName("Other");
    // The table is moved into the data set; the returned pointer is the one its attributes are
    // built on and added to.
    TTable* other = dataSet.AddTable(std::move(table), TUID::TreeRootId(), 0);
    for (const auto& [name, uid] : {std::pair{"A", OtherA}, std::pair{"E", OtherE}}) {
      auto attribute = std::make_unique<TAttributeDatasource>(other);
      attribute->SetUID(uid);
      attribute->FInputDataAttribute = name;
      attribute->SetName(name);
      attribute->FDisplayName = name;
      // Both columns are declared as strings, although E holds 5 and 6.
      attribute->SetDataType(DataTypeOfInputDataType(idtString));
      other->AddAttributeWithNode(std::move(attribute), true, true, TUID::TreeRootId(), 0);
    }

    TTable* data = dataSet.Tables.Find(DataTable);
    TTableJoin* joined = AddJoinOver(application, JoinedTable, "Joined", *data);
    // The path of the join's last lookup entry is the leaf from which the attributes of Data are
    // added below.
    const TUID leaf = joined->Lookup().Entries.back().PathId;
    // The UIDs are passed in, so that the test can look the join's attributes up in the replies. A
    // null result ends this method at once, before the board and the chart are added.
    for (const auto& [base, uid] :
         {std::pair{AttributeA, JoinA}, std::pair{AttributeB, JoinB}, std::pair{AttributeC, JoinC}})
      ASSERT_NE(joined->UpdateAddAttribute(data->FindAttributeByUID(base, loSearchCurrentTableOnly), leaf,
                                           TTableJoin::aaAddNewFromBaseNoPropagate, uid),
                nullptr);

    TNavInfo& navigation = application.NavInfo();
    TDashboard* board = navigation.AddDashboard("Board", "Board", TUID::TreeRootId(), TUID(0xB0A4, 1));
    auto item = std::make_unique<TDashboardItemView>(board, "Chart", dtCenterPane);
    item->FUID = ChartItem;
    TView& view = *item->FView;
    // The view has a UID of its own beside the item's ChartItem, and it is the view's that
    // ChangeViewTable takes as viewid.
    view.FUID = TUID(0xC4A7, 2);
    view.Settings.TableName = {{DataTable, "Data"}};
    TViewLevel* level = view.InsertLevel(std::make_unique<TViewLevel>(&view), view.LevelCount() - 1);
    // A is the one attribute of Data placed on the level, which is why the switch's editor can
    // report B as unused.
    level->SetGUIAttribute({AttributeA, ""});
    board->AddDashboardItem(std::move(item), TUID::TreeRootId());
  }

  static ReplyFrame Ask(PipeClient& client, const std::string& name, const std::string& line) {
    // Checks the frame and its content type, not the outcome: an error may arrive as JSON too, so
    // callers compare the body.
    ReplyFrame reply = client.Request(line);
    CheckFrame(reply, name, "application/json", "");
    return reply;
  }
};

TEST_F(WebLiveStdioTableMapping, AJoinEditAndAViewSwitchAreShownThenApplied) {
  const std::string joinText = MakeReferenceText(DataTable, "Data", 'T') + " where true";
  auto client = StartDesignerSession();
  // Ends with an ampersand, so that apply=1 or a mapping can be appended to the same request.
  const std::string edit =
      "&type=EditJoinTable&tableid=" + JoinedTable.ToString() + "&joinexpression=" + Escaped(joinText) + "&";
  const ReplyFrame editor = Ask(*client, "the join edit's editor", edit);
  EXPECT_EQ(JsonText(editor.body, {"data", "success"}), "True") << editor.body;
  EXPECT_EQ(JsonText(editor.body, {"data", "autoapply"}), "True") << "the same shape, every attribute mapped";
  // This flag is a bare number, while "success" and "autoapply" are the texts "True" or "False",
  // hence JsonRaw here and JsonText above.
  EXPECT_EQ(JsonRaw(editor.body, {"data", "forjoinedit"}), "1");
  for (const TUID& uid : {JoinA, JoinB, JoinC})
    EXPECT_THAT(JsonText(editor.body, {"data", "FinalMap", uid.ToString().c_str()}), testing::StartsWith("?Path."));
  const ReplyFrame applied = Ask(*client, "the join edit applied", edit + "apply=1&");
  EXPECT_EQ(JsonRaw(applied.body, {"data"}), R"({"success":true})") << applied.body;

  const std::string change = "&type=ChangeViewTable&viewid=" + TUID(0xC4A7, 2).ToString() +
                             "&oldtableid=" + DataTable.ToString() + "&newtableid=" + OtherTable.ToString() + "&";
  const ReplyFrame switchEditor = Ask(*client, "the switch's editor", change);
  EXPECT_EQ(JsonText(switchEditor.body, {"data", "success"}), "True") << switchEditor.body;
  // The map is keyed by the UIDs of the old table's attributes. A has a namesake in Other and gets
  // a path; B has none there and is not on the chart, so it is marked unused instead of reported
  // as an error.
  EXPECT_EQ(JsonText(switchEditor.body, {"data", "FinalMap", AttributeA.ToString().c_str()}), "?Path.A");
  EXPECT_EQ(JsonText(switchEditor.body, {"data", "FinalMap", AttributeB.ToString().c_str()}), "?Unused.");
  EXPECT_EQ(JsonText(switchEditor.body, {"data", "autoapply"}), "False");
  const ReplyFrame switched = Ask(*client, "the switch applied", change + "apply=1&");
  EXPECT_EQ(JsonRaw(switched.body, {"data"}), R"({"success":true})") << switched.body;
  // The line still names Data as the old table, which the view has left by now; repeating the
  // request is answered as a success.
  const ReplyFrame again = Ask(*client, "the switch once more", change + "apply=1&");
  EXPECT_EQ(JsonRaw(again.body, {"data"}), R"({"success":true})") << "the view is on the new table already";

  // The way back shows what the view uses now: Other's A, which the switch put in place of Data's.
  const ReplyFrame back = Ask(*client, "the way back's editor",
                              "&type=ChangeViewTable&viewid=" + TUID(0xC4A7, 2).ToString() +
                                  "&oldtableid=" + OtherTable.ToString() + "&newtableid=" + DataTable.ToString() + "&");
  EXPECT_EQ(JsonText(back.body, {"data", "FinalMap", OtherA.ToString().c_str()}), "?Path.A") << back.body;
  EXPECT_EQ(JsonText(back.body, {"data", "FinalMap", OtherE.ToString().c_str()}), "?Unused.");
  // The edited join still holds its attributes under their UIDs.
  const ReplyFrame edited = Ask(*client, "the edited join's editor", edit);
  for (const TUID& uid : {JoinA, JoinB, JoinC})
    EXPECT_THAT(JsonText(edited.body, {"data", "FinalMap", uid.ToString().c_str()}), testing::StartsWith("?Path."))
        << uid.ToString();
  // A reply that does not fit the mapping is shown, and changes nothing.
  const ReplyFrame crafted =
      Ask(*client, "a crafted branch index",
          edit + "overridemapping=" + Escaped(R"({"UnionBranchPathIdMap":{"0":{"TargetBranchIdx":"2147483647"}}})") +
              "&apply=1&");
  // Despite apply=1 the answer has the editor's form, with the text "False" and an "Errors"
  // member, where an applied edit answers with a plain true.
  EXPECT_EQ(JsonText(crafted.body, {"data", "success"}), "False") << crafted.body;
  EXPECT_EQ(JsonText(crafted.body, {"data", "Errors", TUID().ToString().c_str()}),
            "Missing a target for one of the union branches. Please select a new target.");
  EndSession(*client);
}

// The parameter texts of the request reference, from the dispatcher's table.
const std::map<std::string, std::string> ReferenceParameters = {
#define WEBLIVE_REQUEST(type, access, handler, parameters) {type, parameters},
#include "weblive/UWebLiveRequests.def"
};

// The names a reference text gives in backticks, in its order.
std::vector<std::string> ReferenceNames(const std::string& text) {
  std::vector<std::string> names;
  // Takes the backticks in pairs. In "`item`, `apply`" the first pair is at 0 and 5 and gives
  // item; the search goes on from 6 and finds the next opening one at 8.
  for (size_t open = text.find('`'); open != std::string::npos; open = text.find('`', open + 1)) {
    const size_t close = text.find('`', open + 1);
    // An unpaired backtick ends the list. Going on would set open to npos, and the next search,
    // from npos + 1 = 0, would start over without end.
    if (close == std::string::npos) break;
    names.push_back(text.substr(open + 1, close - open - 1));
    open = close;
  }
  return names;
}

// A client that sends what the reference lists for these requests, and nothing else, is answered: each
// listed name has a value here, and the request built from them succeeds.
TEST_F(WebLiveStdioTableMapping, ARequestMadeFromItsReferenceRowIsAnswered) {
  const std::string joinText = MakeReferenceText(DataTable, "Data", 'T') + " where true";
  const std::string data = DataTable.ToString();
  // Values holds plain text, which is escaped when the line is built. Expected is raw JSON, so the
  // text "True" keeps its quotes. EditJoinTable is sent with apply=0 and answers with the editor,
  // of which one member is compared; ChangeViewTable names Data as both old and new table.
  const struct {
    const char* Type;
    std::map<std::string, std::string> Values;
    // The member of "data" to compare; none: "data" itself.
    const char* Member;
    const char* Expected;
  } cases[] = {
      {"EditJoinTable",
       {{"tableid", JoinedTable.ToString()}, {"joinexpression", joinText}, {"overridemapping", ""}, {"apply", "0"}},
       "success",
       R"("True")"},
      {"ChangeViewTable",
       {{"viewid", TUID(0xC4A7, 2).ToString()},
        {"oldtableid", data},
        {"newtableid", data},
        {"overridemapping", ""},
        {"apply", "1"}},
       nullptr,
       R"({"success":true})"},
      // Last: the join it puts between Data and its uses stays.
      {"InsertTableBetween",
       {{"item", R"({"itemid":")" + data + R"(","type":"table"})"}, {"KeepAttributes", "1"}},
       nullptr,
       R"({"success":true})"},
  };
  auto client = StartDesignerSession();
  for (const auto& row : cases) {
    // Stops before at() below, which would throw for a type that the table does not have.
    ASSERT_TRUE(ReferenceParameters.contains(row.Type)) << row.Type;
    std::string line = std::string("&type=") + row.Type + "&";
    for (const std::string& name : ReferenceNames(ReferenceParameters.at(row.Type))) {
      const auto value = row.Values.find(name);
      if (value == row.Values.end()) {
        // Records the failure and goes on, so one run reports every listed name that has no value
        // here.
        ADD_FAILURE() << row.Type << ": the reference lists `" << name << "`, which the request does not read";
        continue;
      }
      line += name + "=" + Escaped(value->second) + "&";
    }
    const ReplyFrame reply = Ask(*client, row.Type, line);
    const std::string answer = row.Member ? JsonRaw(reply.body, {"data", row.Member}) : JsonRaw(reply.body, {"data"});
    // The message shows the first 300 characters of the reply, as an editor's answer carries a
    // whole mapping.
    EXPECT_EQ(answer, row.Expected) << row.Type << ": " << reply.body.substr(0, 300);
  }
  EndSession(*client);
}

}  // namespace

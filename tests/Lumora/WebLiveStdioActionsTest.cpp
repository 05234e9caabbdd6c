// Action buttons through "Lumora -weblive stdio": the steps of the clicked button's action change the
// dashboard and a filter, and the reply carries their browser commands and the web address to open.

#include "actions/UActionStepExpression.h"
#include "actions/UActionStepFilters.h"
#include "actions/UActionStepNavigation.h"
#include "actions/UActionStepViews.h"
#include "actions/UTableItemAction.h"
#include "application/document/UApplication.h"
#include "controls/UControlButton.h"
#include "controls/UFilterListBox.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UNavInfo.h"
#include "data/UTableItemJoin.h"
#include "data/UTableJoin.h"
#include "fixtures/program/PipeClient.h"
#include "fixtures/program/WebLiveStdioFixture.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "text/UStringRoutines.h"
#include "uid/UUID.h"
#include "ukiv/UKivTokensText.h"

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

// The designer's application with a second dashboard "Second", a list box on A and three buttons: one
// whose action opens Second, selects x and z in the box and shows a message; one whose action opens a
// web site first; one whose first step gives a script address.
class WebLiveStdioActions : public WebLiveStdioDesigner {
 protected:
  void AddToApplication(DudizezAzevoz::TApplication& application, const fs::path& workspace) override {
    using namespace DudizezAzevoz;
    WebLiveStdioDesigner::AddToApplication(application, workspace);
    TUID second = SecondId;
    application.NavInfo().FDashboards.AddDashboard("Second", "Second", second);
    TTable* data = application.MultiDataSet().GetTableByUID(DataTable);
    AddControl<TFilterListBox>(data, Box, "Letters", "Letters", TTableItemRef{{AttributeA, "A"}},
                               [](TFilterListBox& box) { box.FUnavailableHidden = uhShowAll; });

    TTableItemAction* go = AddAction(application, GoAction, "Go");
    auto open = std::make_unique<TActionStepGotoDashboard>();
    open->SetExpressionText(0, "'" + MarkedUIDText(SecondId, 'D') + "'");
    go->AddActionStep(std::move(open), -1);
    auto filter = std::make_unique<TActionStepSetFilter>();
    filter->SetReference(asrControl, Box);
    filter->SetExpressionText(0, "['x', 'z']");
    go->AddActionStep(std::move(filter), -1);
    auto message = std::make_unique<TActionStepShowMessage>();
    message->SetExpressionText(0, "'Opened ' + 'Second'");
    go->AddActionStep(std::move(message), -1);

    TTableItemAction* site = AddAction(application, SiteAction, "Site");
    auto address = std::make_unique<TActionStepOpenWebsite>();
    address->SetExpressionText(0, "'https://example.org/report?id=' + '7'");
    site->AddActionStep(std::move(address), -1);
    TTableItemAction* script = AddAction(application, ScriptAction, "Script");
    auto scriptAddress = std::make_unique<TActionStepOpenWebsite>();
    scriptAddress->SetExpressionText(0, "' javascript:alert(1)'");
    script->AddActionStep(std::move(scriptAddress), -1);

    for (const auto& [button, action] :
         {std::pair{GoButton, GoAction}, std::pair{SiteButton, SiteAction}, std::pair{ScriptButton, ScriptAction}})
      AddControl<TControlButton>(data, button, "Button" + button.ToString().substr(28), "Button", TTableItemRef{},
                                 [action](TControlButton& control) { control.FExecuteAction.UID = action; });
  }

  static DudizezAzevoz::TTableItemAction* AddAction(DudizezAzevoz::TApplication& application,
                                                    const DudizezAzevoz::TUID& uid, const std::string& name) {
    using namespace DudizezAzevoz;
    TTable* global = application.MultiDataSet().GetGlobalTable();
    auto action = std::make_unique<TTableItemAction>(global);
    action->SetUID(uid);
    action->SetName(name);
    auto* added = action.get();
    global->AddAttributeWithNode(std::move(action), true, true, TUID::TreeRootId(), 0);
    return added;
  }

  std::string Click(PipeClient& client, const DudizezAzevoz::TUID& button, const char* name) {
    const ReplyFrame reply = client.Request("&type=dofilter&dofilter=" + button.ToString() + "&value=1&");
    CheckFrame(reply, name, "application/json", "");
    return reply.body;
  }

  const DudizezAzevoz::TUID SecondId{0xDA7A, 0x2D};
  const DudizezAzevoz::TUID Box{0xDA7A, 0xF};
  const DudizezAzevoz::TUID GoAction{0xDA7A, 0xA1};
  const DudizezAzevoz::TUID SiteAction{0xDA7A, 0xA2};
  const DudizezAzevoz::TUID ScriptAction{0xDA7A, 0xA3};
  const DudizezAzevoz::TUID GoButton{0xDA7A, 0xB1};
  const DudizezAzevoz::TUID SiteButton{0xDA7A, 0xB2};
  const DudizezAzevoz::TUID ScriptButton{0xDA7A, 0xB3};
};

TEST_F(WebLiveStdioActions, AButtonsActionOpensADashboardSetsAFilterAndShowsAMessage) {
  auto client = StartDesignerSession();
  const std::string reply = Click(*client, GoButton, "the button of the action");
  EXPECT_EQ(JsonRaw(reply, {"actioncode"}), R"([[".showmessage","","Opened Second"]])") << reply;
  EXPECT_EQ(JsonRaw(reply, {"data", "ActionOpenWebsite"}), "<missing>");
  // A later request carries no commands: the reply emptied the list.
  const ReplyFrame box = client->Request("&type=dofilter&dofilter=" + Box.ToString() + "&value=x&");
  EXPECT_EQ(JsonRaw(box.body, {"actioncode"}), "<missing>") << box.body;

  const std::string site = Click(*client, SiteButton, "the button of the web site");
  EXPECT_EQ(JsonText(site, {"data", "ActionOpenWebsite"}), "https://example.org/report?id=7") << site;
  const std::string script = Click(*client, ScriptButton, "the button of the script address");
  EXPECT_EQ(JsonRaw(script, {"data", "ActionOpenWebsite"}), "<missing>") << script;
  EndSession(*client);

  const std::vector<fs::path> files = SessionLogFiles();
  ASSERT_EQ(files.size(), 1u);
  const std::string logs = FileText(files.front());
  EXPECT_THAT(logs, HasSubstr("Info: ActionViewChange: &internalname=Second"));
  EXPECT_THAT(logs, Not(HasSubstr("Action not executed correctly")));
  EXPECT_THAT(logs, Not(HasSubstr("Warning: Set control")));
}

// Beside WebLiveStdioActions: the join "Joined" over Data showing A, and a button of Joined whose action is
// the join item of Data's action "Shout", which names Joined's own A: the join cannot carry it over.
class WebLiveStdioJoinedAction : public WebLiveStdioActions {
 protected:
  void AddToApplication(DudizezAzevoz::TApplication& application, const fs::path& workspace) override {
    using namespace DudizezAzevoz;
    WebLiveStdioActions::AddToApplication(application, workspace);
    TTable* data = application.MultiDataSet().GetTableByUID(DataTable);
    auto owned = std::make_unique<TTableItemAction>(data);
    owned->SetUID(ShoutAction);
    owned->SetName("Shout");
    owned->FDisplayName = "Shout";
    TTableItemAction* shout = owned.get();
    data->AddAttributeWithNode(std::move(owned), true, true, TUID::TreeRootId(), 0);
    TTableJoin* joined = AddJoinOver(application, JoinedTable, "Joined", *data);
    const TUID leaf = joined->Lookup().Entries.back().PathId;
    TTableItem* shownA = joined->UpdateAddAttribute(data->FindAttributeByUID(AttributeA, loSearchCurrentTableOnly),
                                                    leaf, TTableJoin::aaAddNewFromBaseNoPropagate, JoinA);
    ASSERT_NE(shownA, nullptr);
    ASSERT_NE(joined->UpdateAddAttribute(shout, leaf, TTableJoin::aaAddNewFromBaseNoPropagate, JoinShout), nullptr);
    auto message = std::make_unique<TActionStepShowMessage>();
    message->SetExpressionText(0, "'A is ' + " + AttributeReferenceText(*shownA, true, 'A'));
    shout->AddActionStep(std::move(message), -1);
    AddControl<TControlButton>(joined, JoinButton, "JoinButton", "Button", TTableItemRef{},
                               [this](TControlButton& control) { control.FExecuteAction.UID = JoinShout; });
  }
  const DudizezAzevoz::TUID ShoutAction{0xDA7A, 0xA4};
  const DudizezAzevoz::TUID JoinedTable{0x701D, 1};
  const DudizezAzevoz::TUID JoinA{0x701D, 0xA};
  const DudizezAzevoz::TUID JoinShout{0x701D, 0xA4};
  const DudizezAzevoz::TUID JoinButton{0x701D, 0xB4};
};

// The click answers which control's action cannot run where and why; the session goes on.
TEST_F(WebLiveStdioJoinedAction, AClickOnAnActionTheJoinCannotCarryOverNamesTheControlAndTheCause) {
  auto client = StartDesignerSession();
  EXPECT_EQ(Click(*client, JoinButton, "the button of the join's action"),
            R"({"error":"Unable to run the action of JoinButton in table Joined: Shout: Original attribute Joined.A )"
            R"(not found!"})");
  const std::string reply = Click(*client, GoButton, "the button of the action");
  EXPECT_EQ(JsonRaw(reply, {"actioncode"}), R"([[".showmessage","","Opened Second"]])") << reply;
  EndSession(*client);
}

}  // namespace

/*
 * Checks a process graph item from creation by type name through loading, saving, JSON output and
 * copying. Most tests save one item to a node tree, read it into a fresh item with tofromXML and
 * compare the two; the load mode and the document's major version decide which table ends up in
 * the settings. A second fixture with its own core covers a JSON flag that depends on both table
 * data and server settings.
 */
#include "dashboards/UDashboardItemProcessGraph.h"

#include "application/document/UApplication.h"
#include "core/UCore.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemContainer.h"
#include "fixtures/attributes/AttributeTesting.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/common/SeededUIDs.h"
#include "fixtures/core/ScratchCore.h"
#include "fixtures/dashboards/DashboardItemTesting.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "json/UJSONBuilder.h"
#include "processmining/settings/UProcessGraphSettings.h"
#include "storage/document/UStreamLoadSave.h"
#include "tables/UTable.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace DudizezAzevoz {
namespace {

using lu_test::CurrentLoadSave;
using lu_test::JSONOf;
using lu_test::BaseJSONOpen;
using lu_test::Saved;
using testing::HasSubstr;

class DashboardItemProcessGraph : public lu_test::OrdersDashboardFixture {};

// The two items take different routes to the same state: one is fresh from the factory, the other
// starts filled and is reset by loading an element without children.
TEST_F(DashboardItemProcessGraph, ConstructedAndLoadedFromAnEmptyElementAlike) {
  const lu::owning_ptr<TDashboardItem> created = CreateDashboardItem("DashelProcessGraph", &Dashboard);
  auto* graph = dynamic_cast<TDashboardItemProcessGraph*>(created.get());
  ASSERT_NE(graph, nullptr);
  TDashboardItemProcessGraph loaded(&Dashboard, "Loaded", dtTab, Orders->UID());
  // Filled beforehand so that the load has something to clear. With default references the checks
  // below would pass even if loading left the members alone.
  loaded.ProcessingTime = {{TUID(0xA1, 1), "Duration"}};
  loaded.EventCost = {{TUID(0xA2, 1), "Cost"}};
  loaded.User = {{TUID(0xA3, 1), "User"}};
  const TBXMLNodePtr empty = MakeBXMLNode("Item");
  loaded.tofromXML(CurrentLoadSave(lseLoadXML), empty);
  EXPECT_EQ(empty->FindChild("GraphSettings"), nullptr) << "reading adds nothing to the document";
  const struct {
    const char* member;
    // A pointer to member lets one loop check the three references on both objects.
    const TTableItemRef TDashboardItemProcessGraph::*ref;
  } rows[] = {{"ProcessingTime", &TDashboardItemProcessGraph::ProcessingTime},
              {"EventCost", &TDashboardItemProcessGraph::EventCost},
              {"User", &TDashboardItemProcessGraph::User}};
  for (const auto& row : rows) {
    EXPECT_TRUE((graph->*row.ref).UID.empty()) << row.member;
    EXPECT_EQ((graph->*row.ref).Name, "") << row.member;
    EXPECT_TRUE((loaded.*row.ref).UID.empty()) << row.member;
    EXPECT_EQ((loaded.*row.ref).Name, "") << row.member;
  }
  EXPECT_EQ(graph->Name, "");
  EXPECT_EQ(graph->Position, dtBottomPane);
  EXPECT_TRUE(graph->Settings->TableName.UID.empty());
  EXPECT_TRUE(loaded.Settings->TableName.UID.empty()) << "an XML load keeps the empty table";
  // The stored UID stays empty while the lookup still finds a table: the fallback happens in
  // GetTable and is not written back to the settings here.
  EXPECT_EQ(loaded.GetTable(), DataSet.GetGlobalTable());
  EXPECT_FALSE(graph->IsContainer());
  EXPECT_EQ(graph->GetSettings(), graph->Settings.get());
  EXPECT_EQ(graph->GetSettingsConst(), graph->Settings.get());
  EXPECT_EQ(graph->GetSettingsTagName(), "GraphSettings");
}

TEST_F(DashboardItemProcessGraph, TheTableUIDOfTheConstructorNamesTheSettingsTable) {
  TDashboardItemProcessGraph graph(&Dashboard, "Flow", dtLeftPane, Orders->UID());
  EXPECT_EQ(graph.Settings->TableName.UID, Orders->UID());
  EXPECT_EQ(graph.Settings->TableName.Name, "");
  EXPECT_EQ(graph.GetTable(), Orders);
  // The name plays no part in this result: an unknown UID falls back to the global table even
  // though a name is set.
  graph.Settings->TableName = {{TUID(0x404, 0x404), "Gone"}};
  EXPECT_EQ(graph.GetTable(), DataSet.GetGlobalTable());
}

TEST_F(DashboardItemProcessGraph, DocumentFormKeepsSettingsInTheirElementAndTheReferences) {
  TDashboardItemProcessGraph graph(&Dashboard, "Flow", dtLeftPane, Orders->UID());
  graph.ProcessingTime = {{TUID(0xA1, 1), "Duration"}};
  graph.EventCost = {{TUID(0xA2, 1), "Cost"}};
  graph.User = {{TUID(0xA3, 1), "User"}};
  graph.Settings->NoCasesMessage = "No cases";
  graph.Settings->ActiveFiltersList = {{{TUID(0xF1, 1), "Region"}}};
  const TBXMLNodePtr node = Saved(graph);
  // The saved type is the same name that the factory call in the first test takes.
  EXPECT_EQ(node->FindChild("$type")->Value(), "DashelProcessGraph");
  ASSERT_NE(node->FindChild("GraphSettings"), nullptr);
  EXPECT_EQ(node->FindChild("ActiveFiltersList"), nullptr) << "the settings live in their own element";
  for (const char* member : {"ProcessingTime", "EventCost", "User"})
    EXPECT_NE(node->FindChild(member), nullptr) << member;

  // Starts without name, table or references, so the values compared below must come from the
  // node.
  TDashboardItemProcessGraph read(&Dashboard, "", dtTab);
  read.tofromXML(CurrentLoadSave(lseLoadXML), node);
  EXPECT_EQ(read.ProcessingTime.UID, TUID(0xA1, 1));
  EXPECT_EQ(read.EventCost.UID, TUID(0xA2, 1));
  EXPECT_EQ(read.User.UID, TUID(0xA3, 1));
  EXPECT_EQ(read.Settings->TableName.UID, Orders->UID());
  EXPECT_EQ(read.Settings->NoCasesMessage, "No cases");
  // Stops the test if the list has another size, since the next line indexes into it.
  ASSERT_EQ(read.GetActiveFilterUIDs().size(), 1u);
  EXPECT_EQ(read.GetActiveFilterUIDs()[0].UID, TUID(0xF1, 1));
  // Loading also takes over the stored identity, replacing the UID the fresh item had.
  EXPECT_EQ(read.UID(), graph.UID());
}

TEST_F(DashboardItemProcessGraph, AJSONLoadWithoutTableTakesTheGlobalTable) {
  TDashboardItemProcessGraph graph(&Dashboard, "Flow", dtLeftPane);
  // Saved once and read in three modes, so a difference between the rows comes from the load mode
  // and not from the data.
  const TBXMLNodePtr node = Saved(graph, lseSaveJson);
  const struct {
    const char* name;
    TLoadSaveEnum mode;
    bool global;
  } rows[] = {{"JSON", lseLoadJson, true}, {"FrontEndJSON", lseLoadFrontEndJson, true}, {"XML", lseLoadXML, false}};
  for (const auto& row : rows) {
    TDashboardItemProcessGraph read(&Dashboard, "", dtTab);
    read.tofromXML(CurrentLoadSave(row.mode), node);
    // The JSON modes write the global table's UID into the settings, while XML leaves it empty.
    // The check reads the settings directly because GetTable returns the global table in both
    // cases and would hide the difference.
    EXPECT_EQ(read.Settings->TableName.UID, row.global ? DataSet.GetGlobalTable()->UID() : TUID()) << row.name;
    EXPECT_EQ(read.Settings->TableName.Name, "") << row.name;
    EXPECT_EQ(read.GetTable(), DataSet.GetGlobalTable()) << row.name;
  }
}

TEST_F(DashboardItemProcessGraph, OldDocumentsNameTheTableInTheItem) {
  TDashboardItemProcessGraph graph(&Dashboard, "Flow", dtLeftPane);
  const TBXMLNodePtr node = Saved(graph);
  TTableRef old;
  old.UID = Orders->UID();
  old.Name = "Orders";
  // Adds the table reference directly under the item by hand. The graph was built without a table,
  // so finding the UID of Orders after a load can only mean that this child was read.
  CurrentLoadSave(lseSaveXML).tofromTableRefNode(node, old, "TableName");
  const struct {
    const char* name;
    TLoadSave load;
    TUID table;
  } rows[] = {
      {"before", lu_test::BeforeMajor(lseLoadXML, MajorProcessGraphTableInSettings), Orders->UID()},
      {"with", lu_test::AtMajor(lseLoadXML, MajorProcessGraphTableInSettings), TUID()},
  };
  for (const auto& row : rows) {
    TDashboardItemProcessGraph read(&Dashboard, "", dtTab);
    read.tofromXML(row.load, node);
    EXPECT_EQ(read.Settings->TableName.UID, row.table) << row.name;
  }
  // An old document without the child keeps what its settings hold.
  TDashboardItemProcessGraph named(&Dashboard, "Named", dtLeftPane, Orders->UID());
  TDashboardItemProcessGraph read(&Dashboard, "", dtTab);
  // The table saved inside the settings must survive here; a reader that overwrote it with an
  // empty reference when the child is absent would lose Orders.
  read.tofromXML(lu_test::BeforeMajor(lseLoadXML, MajorProcessGraphTableInSettings), Saved(named));
  EXPECT_EQ(read.Settings->TableName.UID, Orders->UID());
}

TEST_F(DashboardItemProcessGraph, ShortJSONHasTheHeaderFlags) {
  TDashboardItemProcessGraph graph(&Dashboard, "Flow", dtLeftPane);
  // The flag for the user filter button is present by default, so user filters are allowed unless
  // switched off.
  EXPECT_EQ(JSONOf(graph, true),
            "{\"type\":\"dashel\",\"subtype\":\"DashelProcessGraph\",\"overflowinheader\":true,"
            "\"userFilterButton\":true}");
  graph.Settings->AllowUserFilters = false;
  // Switching user filters off drops the key altogether instead of writing it as false.
  EXPECT_EQ(JSONOf(graph, true), "{\"type\":\"dashel\",\"subtype\":\"DashelProcessGraph\",\"overflowinheader\":true}");
  // BaseJSONOpen supplies the common part without the closing brace, so the item's own keys and
  // the brace are appended here.
  EXPECT_EQ(JSONOf(graph, false), BaseJSONOpen(graph) + ",\"overflowinheader\":true}");
  // The full form must also work for an item without a dashboard.
  TDashboardItemProcessGraph orphan(nullptr, "Orphan", dtLeftPane);
  EXPECT_EQ(JSONOf(orphan, false), BaseJSONOpen(orphan) + ",\"overflowinheader\":true,\"userFilterButton\":true}");
}

TEST_F(DashboardItemProcessGraph, AssignCopiesReferencesAndSettingsFromAProcessGraphOnly) {
  TDashboardItemProcessGraph source(&Dashboard, "Source", dtRightPane, Orders->UID());
  source.ProcessingTime = {{TUID(0xA1, 1), "Duration"}};
  source.EventCost = {{TUID(0xA2, 1), "Cost"}};
  source.User = {{TUID(0xA3, 1), "User"}};
  source.Settings->NoCasesMessage = "Nothing";
  // With false the copy must have a UID different from the source, with true the same one; the
  // rest of the copied data is the same in both cases.
  for (const bool keepUID : {false, true}) {
    TDashboardItemProcessGraph copy(&Dashboard, "", dtTab);
    copy.Assign(source, keepUID);
    EXPECT_EQ(copy.UID() == source.UID(), keepUID);
    EXPECT_EQ(copy.ProcessingTime.UID, TUID(0xA1, 1));
    EXPECT_EQ(copy.ProcessingTime.Name, "Duration");
    EXPECT_EQ(copy.EventCost.Name, "Cost");
    EXPECT_EQ(copy.User.UID, TUID(0xA3, 1));
    EXPECT_EQ(copy.Settings->TableName.UID, Orders->UID());
    EXPECT_EQ(copy.Settings->NoCasesMessage, "Nothing");
    // The copy gets a settings object of its own, so a later change to one item's settings does
    // not show up in the other.
    EXPECT_NE(copy.Settings.get(), source.Settings.get());
  }
  // Another item type, so the compiler accepts the call and the refusal has to happen at run time.
  TDashboardItemContainer other(&Dashboard, "Other", dtTab);
  TDashboardItemProcessGraph copy(&Dashboard, "Kept", dtTab);
  EXPECT_THAT(lu_test::AssertionReport([&] { copy.Assign(other, false); }), HasSubstr("wrong type or null"));
  EXPECT_EQ(copy.Name, "Kept") << "refused before anything is copied";
}

// The integration with Ventrix shows when the processing time and the user attribute have values and
// the installation holds the token.
class ProcessGraphVentrix : protected lu_test::SeededUIDs, public lu_test::ScratchCoreBase, public lu_test::TableSetFixture {
 protected:
  ProcessGraphVentrix() : TableSetFixture(ScratchCore.get()) {}
  TDashboard Dashboard{&App};
};

TEST_F(ProcessGraphVentrix, TheFlagNeedsBothAttributesWithValuesAndTheToken) {
  TTable* events = AddTestTable("Events", TUID(0xE, 0xE), 2);
  // Has no rows, so an attribute in it exists but holds no values. That separates the row with an
  // empty user attribute from the rows where the UID is missing or unknown.
  TTable* none = AddTestTable("None", TUID(0xE0, 0xE0), 0);
  const TUID duration = lu_test::AddPlainAttribute(events, "Duration", adtInteger, {"3", "4"})->UID();
  const TUID user = lu_test::AddPlainAttribute(events, "User", adtString, {"ann", "bob"})->UID();
  const TUID empty = lu_test::AddPlainAttribute(none, "Nobody", adtString, {})->UID();
  // The first row meets the conditions, and the rows expecting false each break just one of them,
  // so a failure points to the condition that is not checked.
  const struct {
    const char* name;
    TUID processingTime, user;
    const char* settings;
    bool flag;
  } rows[] = {
      {"all present", duration, user, R"({"VentrixAppToken": "secret"})", true},
      {"no processing time", TUID(), user, R"({"VentrixAppToken": "secret"})", false},
      {"no user", duration, TUID(), R"({"VentrixAppToken": "secret"})", false},
      {"user without values", duration, empty, R"({"VentrixAppToken": "secret"})", false},
      {"processing time unknown", TUID(0x404, 0x404), user, R"({"VentrixAppToken": "secret"})", false},
      {"no token", duration, user, "{}", false},
      // The key counts, whatever its value.
      {"token without a text", duration, user, R"({"VentrixAppToken": null})", true},
  };
  for (const auto& row : rows) {
    // Starts from fresh settings for each row. Otherwise a token loaded by an earlier row might
    // remain and spoil the row that has none.
    ScratchCore->ServerSettings = TServerSettings();
    ScratchCore->ServerSettings.Load(row.settings, true);
    TakeCollectedLogMessages();
    TDashboardItemProcessGraph graph(&Dashboard, "Flow", dtLeftPane);
    // Only the UIDs are set and the names stay empty, so the flag has to be worked out from the
    // UIDs.
    graph.ProcessingTime.UID = row.processingTime;
    graph.User.UID = row.user;
    const std::string full = JSONOf(graph, false);
    // Compares presence with the expected flag, which covers both directions: a missing key fails
    // a true row and an extra key fails a false one.
    EXPECT_EQ(full.find("\"hasVentrixIntegration\":true") != std::string::npos, row.flag) << row.name;
    if (row.flag) {
      // Where the flag is expected, the whole text is compared as well, which fixes the key's
      // place after the two header flags.
      EXPECT_EQ(full, BaseJSONOpen(graph) +
                          ",\"overflowinheader\":true,\"userFilterButton\":true,\"hasVentrixIntegration\":true}");
    }
    // The short form leaves the flag out even in the rows where the full form has it.
    EXPECT_THAT(JSONOf(graph, true), testing::Not(HasSubstr("hasVentrixIntegration"))) << row.name;
  }
}

}  // namespace
}  // namespace DudizezAzevoz

/*
 * Checks the HTML dashboard item: its expression, its dashboard-item settings, and the forms in
 * which both are stored, read and copied. Most tests fill one item, save it to a node and load
 * that node into a second item that starts out different, so a value that was not carried over
 * shows. Two rules get tests of their own: a JSON save fills in a missing table, and the
 * document's minor version decides where the settings are read from.
 */
#include "dashboards/UDashboardItemHTMLExpression.h"

#include "application/document/UApplication.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemContainer.h"
#include "fixtures/common/SeededUIDs.h"
#include "fixtures/dashboards/DashboardItemTesting.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "fixtures/tables/TableTesting.h"
#include "json/UJSONBuilder.h"
#include "storage/document/UStreamLoadSave.h"
#include "tables/UTable.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace DudizezAzevoz {
namespace {

using lu_test::CurrentLoadSave;
using lu_test::BaseJSONOpen;
using lu_test::JSONOf;
using lu_test::Saved;

// Dashboard, DataSet and the Orders table come from the base fixture; Orders is the table that the
// items below are bound to.
class DashboardItemHTMLExpression : public lu_test::OrdersDashboardFixture {};

TEST_F(DashboardItemHTMLExpression, ConstructedAndLoadedFromAnEmptyElementAlike) {
  const lu::owning_ptr<TDashboardItem> created = CreateDashboardItem("DashelHTMLExpression", &Dashboard);
  auto* html = dynamic_cast<TDashboardItemHTMLExpression*>(created.get());
  ASSERT_NE(html, nullptr);
  const TExpressionStringSettings expected(
      eslScalar, ertString,
      TKivAvailableScopesSet{ssAllRecords, ssTreePartial, ssTreeComplete, ssScope, ssViewExpressions, ssSize},
      genNoHTML);
  EXPECT_EQ(html->Expression.Settings(), expected);
  // 63 is 1+2+4+8+16+32, so the six scopes listed above take the six lowest bits and no other
  // scope is allowed.
  EXPECT_EQ(html->Expression.Settings().AllowedScopes.Bits(), 63u);
  EXPECT_EQ(html->Expression.Text(), "");
  EXPECT_EQ(html->Name, "");
  EXPECT_EQ(html->Position, dtBottomPane);
  EXPECT_TRUE(html->Settings.TableName.UID.empty());
  EXPECT_EQ(html->Settings.PeriodPreviousType, pfpNone);
  // The address of the member itself, so a change made through the pointer reaches the item.
  EXPECT_EQ(html->GetSettings(), &html->Settings);
  EXPECT_EQ(html->GetSettingsConst(), &html->Settings);
  EXPECT_EQ(html->GetSettingsTagName(), "");
  EXPECT_FALSE(html->IsContainer());

  // Starts with a table and an expression text, so the empty element must clear both. The
  // expression's own settings are not cleared: they stay as the constructor gave them.
  TDashboardItemHTMLExpression loaded(&Dashboard, "Loaded", dtTab, Orders->UID());
  loaded.Expression.SetText("\"<b>x</b>\"");
  loaded.tofromXML(CurrentLoadSave(lseLoadXML), MakeBXMLNode("Item"));
  EXPECT_EQ(loaded.Expression.Text(), "");
  EXPECT_EQ(loaded.Expression.Settings(), expected);
  EXPECT_TRUE(loaded.Settings.TableName.UID.empty());
}

TEST_F(DashboardItemHTMLExpression, EveryNameOfTheKindLoadsAsAnHTMLItemWrittenUnderItsFirstName) {
  // Five names create the same class, and the item does not remember which one was used: an item
  // created as DashelGeo reports DashelHTMLExpression.
  for (const std::string name :
       {"DashelHTMLExpression", "DashelGeo", "DashelHTML", "DashelFilterList", "DashelMetricView"}) {
    const lu::owning_ptr<TDashboardItem> created = CreateDashboardItem(name, &Dashboard);
    ASSERT_NE(dynamic_cast<TDashboardItemHTMLExpression*>(created.get()), nullptr) << name;
    EXPECT_EQ(TypeNameOf(*created), "DashelHTMLExpression") << name;
  }
}

TEST_F(DashboardItemHTMLExpression, DocumentFormKeepsTheExpressionAndTheSettingsInline) {
  TDashboardItemHTMLExpression html(&Dashboard, "Banner", dtTopPane, Orders->UID());
  html.Expression.SetText("\"<h1>\" + text(count()) + \"</h1>\"");
  html.Settings.PeriodPreviousType = pfpCompare;
  html.Settings.ActiveFiltersList = {{{TUID(0xF1, 1), "Region"}}, {{TUID(0xF2, 1), "Year"}}};
  const TBXMLNodePtr node = Saved(html);
  EXPECT_EQ(node->FindChild("$type")->Value(), "DashelHTMLExpression");
  EXPECT_NE(node->FindChild("Expression"), nullptr);
  EXPECT_NE(node->FindChild("ActiveFiltersList"), nullptr) << "the settings are on the item's element";

  TDashboardItemHTMLExpression read(&Dashboard, "", dtTab);
  read.tofromXML(CurrentLoadSave(lseLoadXML), node);
  EXPECT_EQ(read.Expression.Text(), html.Expression.Text());
  EXPECT_EQ(read.Settings.TableName.UID, Orders->UID());
  EXPECT_EQ(read.Settings.PeriodPreviousType, pfpCompare);
  ASSERT_EQ(read.GetActiveFilterUIDs().size(), 2u);
  // The second entry is still the second one written, so the order of the filters survives as well
  // as their number.
  EXPECT_EQ(read.GetActiveFilterUIDs()[1].UID, TUID(0xF2, 1));
  EXPECT_EQ(read.GetTable(), Orders);
}

TEST_F(DashboardItemHTMLExpression, AJSONSaveWithoutTableNamesTheGlobalTableAndKeepsIt) {
  // The global column tells whether the save mode fills in the table. Both JSON modes do, the XML
  // mode leaves the UID empty.
  const struct {
    const char* name;
    TLoadSaveEnum mode;
    bool global;
  } rows[] = {{"JSON", lseSaveJson, true}, {"FrontEndJSON", lseSaveFrontEndJson, true}, {"XML", lseSaveXML, false}};
  for (const auto& row : rows) {
    TDashboardItemHTMLExpression html(&Dashboard, "Banner", dtTopPane);
    const TBXMLNodePtr node = Saved(html, row.mode);
    const TUID expected = row.global ? DataSet.GetGlobalTable()->UID() : TUID();
    // Looks at the item that was saved, not at the node: a JSON save changes the item itself. Only
    // the UID is filled in, the name stays empty.
    EXPECT_EQ(html.Settings.TableName.UID, expected) << row.name;
    EXPECT_EQ(html.Settings.TableName.Name, "") << row.name;
    TDashboardItemHTMLExpression read(&Dashboard, "", dtTab);
    // Both JSON saves are read back with lseLoadJson; the XML node needs the XML load.
    read.tofromXML(CurrentLoadSave(row.global ? lseLoadJson : lseLoadXML), node);
    EXPECT_EQ(read.Settings.TableName.UID, expected) << row.name;
  }
  // A named table stays named.
  TDashboardItemHTMLExpression named(&Dashboard, "Banner", dtTopPane, Orders->UID());
  // The returned node is not needed, since the check is on what the save did to the item.
  Saved(named, lseSaveJson);
  EXPECT_EQ(named.Settings.TableName.UID, Orders->UID());
}

TEST_F(DashboardItemHTMLExpression, ItemsSavedAsGeoTakeTheirSettingsFromTheirOwnChild) {
  TDashboardItemHTMLExpression inline_(&Dashboard, "Map", dtTab, Orders->UID());
  inline_.Settings.PeriodPreviousType = pfpNone;
  const TBXMLNodePtr node = Saved(inline_);
  TDashboardItemHTMLExpression geo(&Dashboard, "", dtTab, TUID(0x6E0, 0x6E0));
  geo.Settings.PeriodPreviousType = pfpXPrevious;
  // The node now holds two sets of settings with different values: Orders with pfpNone on the
  // item's element, and table 0x6E0 with pfpXPrevious in the GeoSettings child. What is read
  // therefore tells which place it came from.
  geo.Settings.tofromXML(CurrentLoadSave(lseSaveXML), node->AddChild("GeoSettings"));
  const struct {
    const char* name;
    TLoadSave load;
    TUID table;
    TPeriodFilterPrevious previous;
  } rows[] = {
      {"before", lu_test::BeforeMinor(lseLoadXML, MinorHTMLItemSettingsInline), TUID(0x6E0, 0x6E0), pfpXPrevious},
      {"with", lu_test::AtMinor(lseLoadXML, MinorHTMLItemSettingsInline), Orders->UID(), pfpNone},
  };
  for (const auto& row : rows) {
    TDashboardItemHTMLExpression read(&Dashboard, "", dtTab);
    read.tofromXML(row.load, node);
    EXPECT_EQ(read.Settings.TableName.UID, row.table) << row.name;
    EXPECT_EQ(read.Settings.PeriodPreviousType, row.previous) << row.name;
  }
  // Without the child an old document reads the inline settings.
  TDashboardItemHTMLExpression read(&Dashboard, "", dtTab);
  read.tofromXML(lu_test::BeforeMinor(lseLoadXML, MinorHTMLItemSettingsInline), Saved(inline_));
  EXPECT_EQ(read.Settings.TableName.UID, Orders->UID());
}

TEST_F(DashboardItemHTMLExpression, JSONIsTheBaseOnly) {
  TDashboardItemHTMLExpression html(&Dashboard, "Banner", dtTopPane, Orders->UID());
  EXPECT_EQ(JSONOf(html, true), "{\"type\":\"dashel\",\"subtype\":\"DashelHTMLExpression\"}");
  // Neither the expression nor the settings add a member, so closing the base text gives the whole
  // object.
  EXPECT_EQ(JSONOf(html, false), BaseJSONOpen(html) + "}");
}

TEST_F(DashboardItemHTMLExpression, AssignTakesExpressionAndSettingsFromAnHTMLItem) {
  TDashboardItemHTMLExpression source(&Dashboard, "Source", dtRightPane, Orders->UID());
  source.Expression.SetText("\"hello\"");
  source.Settings.PeriodPreviousType = pfpCompare;
  source.Settings.ActiveFiltersList = {{{TUID(0xF1, 1), "Region"}}};
  for (const bool keepUID : {false, true}) {
    TDashboardItemHTMLExpression copy(&Dashboard, "", dtTab);
    copy.Assign(source, keepUID);
    EXPECT_EQ(copy.UID() == source.UID(), keepUID);
    EXPECT_EQ(copy.Expression.Text(), "\"hello\"");
    EXPECT_EQ(copy.Expression.Settings(), source.Expression.Settings());
    EXPECT_EQ(copy.Settings.TableName.UID, Orders->UID());
    EXPECT_EQ(copy.Settings.PeriodPreviousType, pfpCompare);
    EXPECT_EQ(copy.GetActiveFilterUIDs().size(), 1u);
  }
  // A container has neither expression nor settings. The copy is given both beforehand, to show
  // that Assign then takes the base part, such as the name, and leaves the rest alone.
  TDashboardItemContainer other(&Dashboard, "Other", dtTab);
  TDashboardItemHTMLExpression copy(&Dashboard, "", dtTab, Orders->UID());
  copy.Expression.SetText("\"kept\"");
  copy.Assign(other, false);
  EXPECT_EQ(copy.Name, "Other");
  EXPECT_EQ(copy.Expression.Text(), "\"kept\"");
  EXPECT_EQ(copy.Settings.TableName.UID, Orders->UID());
}

}  // namespace
}  // namespace DudizezAzevoz

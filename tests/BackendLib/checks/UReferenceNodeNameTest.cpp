/*
 * Checks the readable names that AddReferenceNodeName writes into the JSON nodes of a reference
 * path. The fixture builds one small application with an object for each kind of node and keeps
 * pointers to those that have generated UIDs. The tests then pass a node type and an item id
 * through Label and compare the resulting JSON. An id that is well formed but unknown leaves the
 * node empty, while a text that is no UID throws wherever an object has to be looked up.
 */
#include "checks/UReferenceNodeName.h"

#include "application/document/UApplication.h"
#include "application/document/UColorManager.h"
#include "actions/UActionStepNavigation.h"
#include "actions/UTableItemAction.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/tables/TableTesting.h"
#include "json/UJSONBuilder.h"
#include "views/UOverlay.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using namespace DudizezAzevoz;
using lu_test::ErrorText;

// Fixed UIDs, so the rows of the tests can name these objects without a pointer to them.
const TUID Orders(0x10, 1), Amount(0xA, 1), Secret(0xA, 2), Brand(0xC, 1);

// A table with a public and a hidden attribute, a named colour, a menu with a tab and a submenu, and
// a chart whose second level holds two overlays, the second of them named, and an action of two steps.
class ReferenceNodeName : public lu_test::TableSetFixture {
 protected:
  // These pointers are borrowed: the application owns the objects, and SetUp fills the pointers
  // anew for each test.
  TViewLevel* Second = nullptr;
  TOverlay* Unnamed = nullptr;
  TOverlay* Named = nullptr;
  TNavInfoGroup* Menu = nullptr;
  TNavInfoGroup* Tab = nullptr;
  TNavInfoGroup* SubMenu = nullptr;
  TActionStep* SecondStep = nullptr;

  void SetUp() override {
    TableSetFixture::SetUp();
    TTable* orders = AddTestTable("Orders", Orders);
    AddItem(orders, "Amount", Amount);
    // Being hidden is what puts the "HIDDEN:" in front of the attribute name in the label.
    AddItem(orders, "Secret", Secret)->FAvailability = aaHidden;
    App.ColorManager().SetColor(TUIDColor("Brand red", 0xFFCC0000u, Brand), TUID::TreeRootId(), 0);
    TNavInfo& nav = App.NavInfo();
    Menu = nav.AddGroup("Sales", niDashboardMenu, TUID::TreeRootId());
    Tab = nav.AddGroup("Overview", niDashboardTab, TUID::TreeRootId());
    SubMenu = nav.AddGroup("More", niDashboardSubMenu, TUID::TreeRootId());
    TDashboard* dashboard = nav.AddDashboard("Board", "", TUID::TreeRootId(), TUID());
    auto* item = static_cast<TDashboardItemView*>(
        dashboard->AddDashboardItem(std::make_unique<TDashboardItemView>(dashboard), TUID::TreeRootId()));
    TView& view = *item->FView;
    // Position 1 is also the number in the label "Level 1", since levels are counted from 0 there.
    Second = view.InsertLevel(std::make_unique<TViewLevel>(&view), 1);
    Unnamed = Second->AddOverlay(CreateOverlayByTypeName("OverlayHint", Second));
    // Cleared explicitly, so that the label can only consist of the position.
    Unnamed->Name.clear();
    Named = Second->AddOverlay(CreateOverlayByTypeName("OverlayHint", Second));
    Named->Name = "Peak";
    // Created without a table and therefore given its UID by hand. It moves into the table only
    // after its steps are added; the move hands over the same object, so SecondStep stays valid.
    auto action = std::make_unique<TTableItemAction>(nullptr);
    action->AssignNewUID();
    action->SetName("Go");
    action->AddActionStep(std::make_unique<TActionStepShowMessage>(), -1);
    // With 0 the new step lands behind the existing one, and the label counts steps from 1, hence
    // "Step 2".
    SecondStep = action->AddActionStep(std::make_unique<TActionStepShowMessage>(), 0);
    orders->AddAttribute(std::move(action), false, false);
  }

  // Starts from a fresh node each time, so "{}" means that no name was added.
  std::string Label(TListUsedType kind, const std::string& type, const std::string& itemId) {
    TJSONObject node;
    AddReferenceNodeName(kind, App, App, type, itemId, node);
    return node.GetJSON();
  }
};

TEST_F(ReferenceNodeName, EachKnownNodeTypeIsNamedAfterItsObject) {
  // The unknown rows use valid UIDs that belong to no object of the wanted kind; Amount, for
  // instance, is an attribute and no colour. For a found string the id may be any text, as it is
  // not read as a UID.
  const struct {
    const char* name;
    TListUsedTypeDef kind;
    const char* type;
    std::string itemId;
    // The label of the named overlay needs the raw string delimiter j, because the text after Peak
    // contains a closing parenthesis followed by a quote, which would end a plain raw string.
    const char* label;
  } rows[] = {
      {"AttributeByTableAndName", ltAttribute, "foundobject", Amount.ToString(), R"({"name":"Orders\/Amount"})"},
      {"HiddenAttribute", ltAttribute, "foundobject", Secret.ToString(), R"({"name":"Orders\/HIDDEN:Secret"})"},
      {"UnknownAttribute", ltAttribute, "foundobject", TUID(0x99, 9).ToString(), "{}"},
      {"NamedColour", ltColorRef, "foundobject", Brand.ToString(), R"({"name":"Color 'Brand red'"})"},
      {"UnknownColour", ltColorRef, "foundobject", Amount.ToString(), "{}"},
      {"FoundTextIsNoUID", ltString, "foundobject", "some text", "{}"},
      {"FoundTable", ltTable, "foundobject", Orders.ToString(), "{}"},
      {"LevelByItsNumber", ltString, "level", Second->FUID.ToString(), R"({"name":"Level 1"})"},
      {"FirstOverlayWithoutName", ltAttribute, "overlay", Unnamed->FUID.ToString(),
       R"({"name":"Overlay 0","subtype":"OverlayHint"})"},
      {"NamedOverlay", ltAttribute, "overlay", Named->FUID.ToString(),
       R"j({"name":"Overlay 1 (Peak)","subtype":"OverlayHint"})j"},
      {"Menu", ltAttribute, "groups", Menu->FUID.ToString(), R"({"name":"Menu Sales"})"},
      {"Tab", ltAttribute, "groups", Tab->FUID.ToString(), R"({"name":"Tab Overview"})"},
      {"SubMenu", ltAttribute, "groups", SubMenu->FUID.ToString(), "{}"},
      {"ActionStepByItsPosition", ltAttribute, "subaction", SecondStep->FUID.ToString(), R"({"name":"Step 2"})"},
      {"UnknownActionStep", ltAttribute, "subaction", Amount.ToString(), "{}"},
      {"Table", ltAttribute, "table", Orders.ToString(), "{}"},
      {"Tag", ltAttribute, "XMLtag", "Expression", "{}"},
  };
  for (const auto& row : rows) EXPECT_EQ(Label(row.kind, row.type, row.itemId), row.label) << row.name;
}

TEST_F(ReferenceNodeName, AnItemIdThatIsNoUIDFailsWhereAnObjectIsLookedUp) {
  // These node types read the id as a UID before they look for anything, so a plain word throws
  // instead of leaving the node empty.
  for (const char* type : {"level", "overlay", "groups", "subaction"})
    EXPECT_EQ(ErrorText<lu::exception>([&] { Label(ltAttribute, type, "Expression"); }), "Invalid UID.") << type;
  // With the attribute kind the found object is looked up as well, unlike with the string kind in
  // the test above.
  EXPECT_EQ(ErrorText<lu::exception>([&] { Label(ltAttribute, "foundobject", "Amount"); }), "Invalid UID.");
}

}  // namespace

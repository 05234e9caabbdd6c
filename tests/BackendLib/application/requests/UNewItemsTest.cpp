/*
 * Exercises the requests that create things in a data set: groups, filter controls, selectors,
 * actions, attributes, tables and table groups, and the view of a new chart. Most tests send a
 * task with list items in JSON through HandleItemListRequest and compare the reply, the update
 * flags, the attribute list and the tree. A new attribute takes two steps: "newattribute" answers
 * a template without adding anything, and HandleNewItemRequest then adds the item from the data
 * sent back. The list of attributes and the tree are separate, so a new item is last in the list
 * but can stand elsewhere in the tree. The last tests save a quick-start application to a
 * temporary workspace, and new views are made from it.
 */
#include "actions/UTableItemAction.h"
#include "application/document/UApplication.h"
#include "attributes/UAttributeExpression.h"
#include "attributes/UAttributeMap.h"
#include "controls/UControlSelector.h"
#include "controls/UTableItemControl.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "data/UTableDatasource.h"
#include "data/UTableJoin.h"
#include "fixtures/attributes/AttributeTesting.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/common/SeededUIDs.h"
#include "fixtures/core/ConfigRootTesting.h"
#include "fixtures/tables/TableTesting.h"
#include "UFileStreams.h"
#include "core/UCore.h"
#include "log/ULogging.h"
#include "tableitems/UTableItemGhost.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::ErrorText;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

// Fixed UIDs let the tests write list items for these objects directly. They must differ from each
// other and from the ones given to further tables below.
const TUID CasesUID(0x10, 1), OtherUID(0x30, 3), GhostUID(0x50, 5);

// Without a node id the item's own UID is sent in its place, which is not the id of its tree node.
// A test whose request needs the real node passes it.
std::string ListItem(const std::string& type, const TUID& itemId, const TUID& nodeId = TUID()) {
  const TUID node = nodeId.empty() ? itemId : nodeId;
  return R"({"nodeid":")" + node.ToString() + R"(","itemid":")" + itemId.ToString() + R"(","type":")" + type + R"("})";
}
// The text is longer than its opening bracket as soon as one item is in, which decides about the
// comma. No items give "[]".
std::string ListItems(const std::vector<std::string>& items) {
  std::string text = "[";
  for (const std::string& item : items) text += (text.size() > 1 ? "," : "") + item;
  return text + "]";
}

// Cases (Color, Amount, each with its tree node) and Other (Note), in an opened application.
class NewItems : public lu_test::TableSetFixture {
 protected:
  // Plain pointers to objects held by the data set. The lists of attributes start as Color 0 and
  // Amount 1 in Cases, and Note 0 in Other, so the first item a test adds to Cases has index 2.
  lu_test::tables::TTestTable* Cases = nullptr;
  lu_test::tables::TTestTable* Other = nullptr;
  TAttributePlain* Color = nullptr;
  TAttributePlain* Amount = nullptr;
  TAttributePlain* Note = nullptr;
  TRequestUpdateSet Updates;

  void SetUp() override {
    // The base class prepares the data set, so it must run before tables are added.
    TableSetFixture::SetUp();
    Cases = AddTestTable("Cases", CasesUID, 3);
    Other = AddTestTable("Other", OtherUID, 3);
    Color = lu_test::AddPlainAttribute(Cases, "Color", adtString, {"red", "blue", "green"});
    Amount = lu_test::AddPlainAttribute(Cases, "Amount", adtInteger, {"10", "20", "30"});
    Note = lu_test::AddPlainAttribute(Other, "Note", adtString, {"x", "y", "z"});
    for (TTableItem* item : {static_cast<TTableItem*>(Color), static_cast<TTableItem*>(Amount),
                             static_cast<TTableItem*>(Note)})
      AddNode(*item->Table(), item->UID());
    // Run after the attributes are in, so that a request finds them by UID. Tests that add
    // attributes by hand later repeat it.
    DataSet.RebuildAttributeUIDCache(false);
  }
  // Appends a node directly under the root, so the order of the calls is the order in the tree.
  // The node gets an id of its own, different from the item's UID.
  static void AddNode(TTable& table, const TUID& item) {
    TSmallGroupedListItem* node = table.AttributeTree.AddNode(TUID::CreateUnique());
    node->Type = glAttribute;
    node->Item.UID = item;
    node->Parent.UID = TUID::TreeRootId();
  }
  // Errors are not caught here: a test that expects one goes through Failure, and in the others it
  // ends the test. Flags collect in Updates over several requests.
  std::string Request(TRequestParameters params) {
    params.emplace("type", "groupedstore");
    return App.HandleItemListRequest(params, Updates);
  }
  std::string Failure(const TRequestParameters& params) {
    return ErrorText([&] { Request(params); });
  }
  // The item "AddNewAttribute" receives: an expression attribute with that display name.
  static std::string ExpressionData(const std::string& displayName, const std::string& name = "") {
    // The attribute belongs to no table; it exists just long enough to be written as JSON.
    TAttributeExpression item(nullptr);
    item.SetDisplayName(displayName);
    // As "newattribute" proposes it: the name is the display name.
    item.SetName(name.empty() ? displayName : name);
    // Saved in the form meant for the front end, as the data would come back from the designer.
    return TableItemToJsonText(item, lseSaveFrontEndJson);
  }
  // This goes to another handler than Request and passes no update set, so tests of this step have
  // no flags to check.
  std::string AddNewAttribute(const std::string& onItem, const std::string& data) {
    return App.HandleNewItemRequest({{"onitem", onItem}, {"data", data}});
  }
  // The category decides later whether a new attribute may take the ghost's place. UID and name
  // are set before the ghost is handed over, and the node and the rebuilt cache let a request find
  // it like any other item.
  TTableItemGhost* AddGhost(TTable& table, AttributeCategory category) {
    auto ghost = std::make_unique<TTableItemGhost>(&table, nullptr, category);
    ghost->FUID = GhostUID;
    ghost->SetName("Lost");
    // AddAttribute takes the ownership and returns the base type; the cast gets back the type that
    // was passed in.
    auto* added = static_cast<TTableItemGhost*>(table.AddAttribute(std::move(ghost), false, false));
    AddNode(table, GhostUID);
    DataSet.RebuildAttributeUIDCache(false);
    return added;
  }
  // The items of the table that stand directly under the group's node, in tree order.
  static std::vector<TUID> GroupMembers(const TTable& table, const TAttributeGroup& group) {
    std::vector<TUID> members;
    const TSmallGroupedListItem* node = table.AttributeTree.FindNode(group.UID());
    // A group without a node gives an empty list too, so an empty result alone does not prove that
    // the group is in the tree.
    if (!node) return members;
    for (const TSmallGroupedListItem* child : table.AttributeTree.Children(node->NodeId))
      members.push_back(child->Item.UID);
    return members;
  }
};

// For a row with failure set, expected is a part of the error text; otherwise it is the whole
// reply. Flags left out mean that none may be set.
struct TaskCase {
  const char* name;
  TRequestParameters params;
  std::string expected;
  bool failure = false;
  std::vector<TRequestUpdate> flags;
};

// Replies, errors and update flags of the creating tasks where nothing (or nothing that the reply
// names) is created.
TEST_F(NewItems, TaskTable) {
  const std::string cases = ListItem("table", CasesUID);
  // Three outcomes without a new item. With nothing selected the reply is "[]" and the settings
  // flag is set, even for a control kind that does not exist, as the kind is looked up for a
  // selected item. An unknown attribute kind gives an empty reply and no flag. An unknown table
  // type or control kind is an error, and "listbox" counts as unknown because the letter case
  // matters.
  const std::vector<TaskCase> rows{
      {"FiltersWithoutSelection", {{"task", "newfilters"}, {"filtertype", "Listbox"}}, "[]", false, {ruSettings}},
      {"SelectorWithoutSelection", {{"task", "newfilters"}, {"filtertype", "Switch"}}, "[]", false, {ruSettings}},
      {"GroupWithoutSelection", {{"task", "newgroup"}}, "[]", false, {ruSettings}},
      {"UnknownAttributeKind",
       {{"task", "newattribute"}, {"item", cases}, {"filtertype", "sparkle"}},
       "",
       false,
       {}},
      {"UnknownTableType",
       {{"task", "newtable"}, {"newtype", "virtual"}},
       "Error: Invalid table type virtual.",
       true,
       {}},
      {"EmptyTableType", {{"task", "newtable"}}, "Error: Invalid table type .", true, {}},
      {"UnknownControlKind",
       {{"task", "newfilters"}, {"filtertype", "Slider"}, {"items", ListItems({cases})}},
       "Control type not known: Slider. Known types: Combobox, Datepicker, Checkbox, Listbox, Checkedlistbox, "
       "Button, Switch, Edit, Search, Period, RangeSelector, ProcessFilter",
       true,
       {}},
      {"UnknownControlKindWithoutSelection",
       {{"task", "newfilters"}, {"filtertype", "Nope"}},
       "[]",
       false,
       {ruSettings}},
      {"ControlKindInAnotherCase",
       {{"task", "newfilters"}, {"filtertype", "listbox"}, {"items", ListItems({cases})}},
       "Control type not known: listbox. Known types: Combobox,",
       true,
       {}},
  };
  for (const TaskCase& row : rows) {
    SCOPED_TRACE(row.name);
    Updates = {};
    // Counted for each row, so that the check does not depend on how many tables the fixture
    // holds.
    const size_t tables = DataSet.GetTables().size();
    const int32_t attributes = Cases->AttributeCount();
    if (row.failure)
      EXPECT_THAT(Failure(row.params), HasSubstr(row.expected));
    else
      EXPECT_EQ(Request(row.params), row.expected);
    // Built as a complete set, so a flag too many fails the row just as a missing one does.
    TRequestUpdateSet flags;
    for (TRequestUpdate flag : row.flags) flags.Include(flag);
    EXPECT_EQ(Updates, flags);
    EXPECT_EQ(DataSet.GetTables().size(), tables);
    EXPECT_EQ(Cases->AttributeCount(), attributes);
  }
}

// The JSON reader's errors, before anything is created.
TEST_F(NewItems, MalformedSelectionsCreateNothing) {
  const std::string cases = ListItem("table", CasesUID);
  // Each row breaks the input at another stage: a missing or surplus bracket, valid JSON of the
  // wrong kind (an object for an array or the reverse), and a correct object with a UID that
  // cannot be read. The tasks differ, as they all read their selection.
  const std::vector<TaskCase> rows{
      {"ItemsNotJSON", {{"task", "newgroup"}, {"items", "[" + cases}}, "JSON parsing failed", true, {}},
      {"ItemsNotAnArray", {{"task", "newfilters"}, {"items", cases}}, "Expected JSON array.", true, {}},
      {"ItemNotJSON", {{"task", "newaction"}, {"item", cases + "}"}}, "JSON parsing failed", true, {}},
      {"ItemNotAnObject", {{"task", "newtable"}, {"item", "[" + cases + "]"}}, "Expected JSON object.", true, {}},
      {"BadUID", {{"task", "newaction"}, {"item", R"({"nodeid":"x","itemid":"x","type":"table"})"}}, "Invalid UID.", true, {}},
  };
  for (const TaskCase& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_THAT(Failure(row.params), HasSubstr(row.expected));
    // The counts are those of SetUp. As the rows share one data set, something created by one of
    // them would also fail the later ones.
    EXPECT_EQ(Cases->AttributeCount(), 2);
    EXPECT_EQ(DataSet.GetTables().size(), 2u);
    EXPECT_TRUE(Cases->FAttributeGroups.empty());
  }
}

// Two attributes of one table and one of another give two groups, each holding its table's attributes;
// the group stands where the first attribute stood.
TEST_F(NewItems, NewGroupMakesOneGroupPerTable) {
  // The selection runs Amount, Note, Color: out of tree order, and with the attribute of another
  // table in between. This shows that items are collected per table, not per run of neighbours.
  EXPECT_EQ(Request({{"task", "newgroup"},
                     {"items", ListItems({ListItem("attribute", Amount->UID()), ListItem("attribute", Note->UID()),
                                          ListItem("attribute", Color->UID())})}}),
            "[]");
  ASSERT_EQ(Cases->FAttributeGroups.size(), 1u);
  ASSERT_EQ(Other->FAttributeGroups.size(), 1u);
  const TAttributeGroup& casesGroup = *Cases->FAttributeGroups.begin()->get();
  EXPECT_EQ(casesGroup.Name, "New group");
  // Color comes first although Amount was selected first.
  EXPECT_THAT(GroupMembers(*Cases, casesGroup), ElementsAre(Color->UID(), Amount->UID())) << "in tree order";
  EXPECT_THAT(GroupMembers(*Other, *Other->FAttributeGroups.begin()->get()), ElementsAre(Note->UID()));
  std::vector<TUID> roots;
  for (const TSmallGroupedListItem* node : Cases->AttributeTree.Children(TUID::TreeRootId()))
    roots.push_back(node->Item.UID);
  // The group is the single node left at the top, so both attributes have moved under it and were
  // not listed twice.
  EXPECT_THAT(roots, ElementsAre(casesGroup.UID()));
  EXPECT_EQ(Updates, TRequestUpdateSet().Include(ruSettings));
}

// A table selected gets an empty group at its root.
TEST_F(NewItems, NewGroupOnATableGoesToItsRoot) {
  Request({{"task", "newgroup"}, {"items", ListItems({ListItem("table", CasesUID)})}});
  ASSERT_EQ(Cases->FAttributeGroups.size(), 1u);
  const TSmallGroupedListItem* node = Cases->AttributeTree.FindNode(Cases->FAttributeGroups.begin()->get()->UID());
  // Checked before the members, because GroupMembers would also return an empty list for a group
  // without a node.
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->Parent.UID, TUID::TreeRootId());
  EXPECT_TRUE(GroupMembers(*Cases, *Cases->FAttributeGroups.begin()->get()).empty());
}

// A list box per selected attribute, named after it and placed right after it; a range filter on a
// text attribute stays, with a warning.
TEST_F(NewItems, NewFiltersPerSelectedItem) {
  const std::string reply = Request({{"task", "newfilters"},
                                     {"filtertype", "Listbox"},
                                     {"items", ListItems({ListItem("attribute", Color->UID())})}});
  ASSERT_EQ(Cases->AttributeCount(), 3);
  // New items are appended to the attribute list, so the control has index 2 here although its
  // node stands second in the tree.
  auto* control = dynamic_cast<TTableItemControl*>(Cases->AttributeAt(2));
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(control->TypeName(), "LUListBox");
  EXPECT_EQ(control->FAttributeName.UID, Color->UID());
  EXPECT_EQ(control->DisplayName(), Color->FullDisplayName());
  // The name is "Filter" followed by the name of the attribute, while the display name is taken
  // over from it in full.
  EXPECT_EQ(control->Name(), "FilterColor");
  // For one selected item the reply is the object itself, without an array around it.
  EXPECT_EQ(reply, control->InfoToJSON().GetJSON());
  std::vector<TUID> order;
  for (const TSmallGroupedListItem* node : Cases->AttributeTree.Children(TUID::TreeRootId()))
    order.push_back(node->Item.UID);
  // The control stands between the attribute it filters and the next one, not at the end.
  EXPECT_THAT(order, ElementsAre(Color->UID(), control->UID(), Amount->UID()));

  // Empties the log so that the warning found below can only come from the second request.
  TakeCollectedLogMessages();
  Request({{"task", "newfilters"}, {"filtertype", "RangeSelector"}, {"items", ListItems({ListItem("attribute", Color->UID())})}});
  // The range selector does not suit text, but it is added all the same.
  ASSERT_EQ(Cases->AttributeCount(), 4);
  // "FilterColor" is taken by the list box from the first request, so the second control gets a
  // number.
  EXPECT_EQ(Cases->AttributeAt(3)->Name(), "FilterColor2") << "made unique";
  EXPECT_THAT(TakeCollectedLogMessages(),
              Contains("Warning: Attribute '" + Color->ListName() +
                       "' has data type 'adtString' which is not a valid input data type for control '" +
                       Cases->AttributeAt(3)->ListName() + "'."));
}

// The selector offers the selected attributes of the first item's table only.
TEST_F(NewItems, NewSelectorOffersTheSelectedAttributesOfItsTable) {
  // Amount is the first item, so its table Cases receives the selector, and Note from the other
  // table is left out.
  const std::string reply = Request({{"task", "newfilters"},
                                     {"filtertype", "Switch"},
                                     {"items", ListItems({ListItem("attribute", Amount->UID()), ListItem("attribute", Note->UID()),
                                                          ListItem("attribute", Color->UID())})}});
  TControlSelector* selector = nullptr;
  for (int32_t i = 0; i < Cases->AttributeCount(); ++i)
    if (auto* found = dynamic_cast<TControlSelector*>(Cases->AttributeAt(i))) selector = found;
  ASSERT_NE(selector, nullptr);
  std::vector<TUID> order;
  for (const TSmallGroupedListItem* node : Cases->AttributeTree.Children(TUID::TreeRootId()))
    order.push_back(node->Item.UID);
  // Amount is second in the tree, so the selector comes third, even though Color was selected
  // last.
  EXPECT_THAT(order, ElementsAre(Color->UID(), Amount->UID(), selector->UID())) << "after the first item";
  EXPECT_EQ(selector->DisplayName(), "New selector");
  // The prefix is put before the display name, whose blank becomes an underscore.
  EXPECT_EQ(selector->Name(), "FilterNew_selector");
  EXPECT_EQ(reply, selector->InfoToJSON().GetJSON());
  // One selector is made for the whole selection, and the table of Note gets none.
  EXPECT_EQ(Other->AttributeCount(), 1);
}

TEST_F(NewItems, NewActionGoesAfterTheItem) {
  const std::string reply = Request({{"task", "newaction"}, {"item", ListItem("attribute", Color->UID())}});
  ASSERT_EQ(Cases->AttributeCount(), 3);
  // As with filters, the action is last in the list of attributes and is answered as a single
  // object.
  auto* action = dynamic_cast<TTableItemAction*>(Cases->AttributeAt(2));
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->DisplayName(), "New Action");
  EXPECT_EQ(reply, action->InfoToJSON().GetJSON());
  EXPECT_EQ(Updates, TRequestUpdateSet().Include(ruSettings));
}

// "newattribute" answers a template and adds nothing; on a ghost it proposes the ghost's name.
TEST_F(NewItems, NewAttributeAnswersATemplateOnly) {
  const std::string reply = Request({{"task", "newattribute"}, {"item", ListItem("attribute", Color->UID())},
                                     {"filtertype", "expression"}});
  // The two attributes from SetUp: the template was written into the reply without entering the
  // table, and no flag is set either.
  EXPECT_EQ(Cases->AttributeCount(), 2);
  EXPECT_TRUE(Updates.Empty());
  EXPECT_THAT(reply, HasSubstr(R"("sourceitem":{)"));
  EXPECT_THAT(reply, HasSubstr("New expression attribute"));
  EXPECT_THAT(reply, HasSubstr(Color->UID().ToString()));
  // The order of the three parts is checked as well: first the selected item, then the data, then
  // the proposed item.
  EXPECT_LT(reply.find("\"sourceitem\""), reply.find("\"data\""));
  EXPECT_LT(reply.find("\"data\""), reply.find("\"tableitem\""));
  EXPECT_THAT(reply, HasSubstr(Cases->InfoJson().GetJSON()));

  // Added after the first request, whose count of two would not hold with the ghost in the table.
  AddGhost(*Cases, catBasic);
  const std::string onGhost =
      Request({{"task", "newattribute"}, {"item", ListItem("attribute", GhostUID)}, {"filtertype", "datebin"}});
  // The ghost's name replaces the default one, so that the new attribute can take over the place
  // and the name that others still refer to.
  EXPECT_THAT(onGhost, HasSubstr("Lost"));
  EXPECT_THAT(onGhost, Not(HasSubstr("New binning")));
}

// Each kind's template: its class, its proposed name (after the base where it has one) and what the
// kind sets (an expression reads its base by UID between escape characters); on a table, which gives
// no base, the names are the defaults.
TEST_F(NewItems, NewAttributeKinds) {
  const struct {
    const char* kind;
    bool onColor;
    std::vector<std::string> parts;
  } rows[] = {
      {"metric", true, {R"("$type":"AttributeMetric")", R"("DisplayName":"New metric")"}},
      {"datasource", true, {R"("$type":"AttributeDataStore")", R"("DisplayName":"New attribute")"}},
      {"expression", true, {R"("$type":"AttributeExpression")", R"(\u001BA)" + Color->UID().ToString() + R"(\u001BAA")"}},
      {"expression", false, {R"("DisplayName":"New expression attribute")", R"("Text":"")"}},
      {"invariant", true, {R"("$type":"AttributeExpression")", R"("Visibility":"1")", R"("InvariantType":"3")"}},
      {"map", true, {R"("$type":"AttributeMap")", R"("DisplayName":"Color map")", R"("Strings":["red"])"}},
      {"map", false, {R"("DisplayName":"New map")", R"("MapType":"0")", R"("OriginalMapType":"1")"}},
      {"datebin", true, {R"("$type":"AttributeDateBin")", R"("DisplayName":"Color binning")", Color->UID().ToString()}},
      {"datebin", false, {R"("DisplayName":"New binning")"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.kind) + (row.onColor ? " on Color" : " on Cases"));
    // With onColor false the selected item is the table itself, so the template has no attribute
    // to build on.
    const std::string item = row.onColor ? ListItem("attribute", Color->UID()) : ListItem("table", CasesUID);
    const std::string reply = Request({{"task", "newattribute"}, {"item", item}, {"filtertype", row.kind}});
    for (const std::string& part : row.parts) EXPECT_THAT(reply, HasSubstr(part));
    EXPECT_EQ(Cases->AttributeCount(), 2);
  }
}

// A map over a text attribute holds every value up to 20,000 distinct values and bins beyond.
TEST_F(NewItems, NewMapBinsAboveTwentyThousandTextValues) {
  // The last count that is kept in full and the first that is binned.
  for (const int32_t count : {20000, 20001}) {
    SCOPED_TRACE(count);
    std::vector<std::string> values;
    // All values differ, so the number of distinct values equals count.
    for (int32_t i = 0; i < count; ++i) values.push_back("v" + std::to_string(i));
    const TUID uid = TUID::CreateUnique();
    // Both rounds add to the same data set, so the tables need different names and UIDs.
    auto* table = AddTestTable("Big" + std::to_string(count), uid, count);
    TAttributePlain* base = lu_test::AddPlainAttribute(table, "Value", adtString, values);
    // Needed before the request, or the new base attribute would not be found by its UID.
    DataSet.RebuildAttributeUIDCache(false);
    const std::string reply =
        Request({{"task", "newattribute"}, {"item", ListItem("attribute", base->UID())}, {"filtertype", "map"}});
    EXPECT_THAT(reply, HasSubstr("Value map"));
    // 20000 is not above the limit: the map keeps one category per value, down to "v19999", the
    // last one. With 20001 the map has another original type, 100 categories and ranges in place
    // of strings.
    const bool binned = count > 20000;
    EXPECT_THAT(reply, HasSubstr(std::string(R"("OriginalMapType":")") + (binned ? "3" : "1") + "\""));
    EXPECT_THAT(reply, HasSubstr(binned ? R"("CategoryCount":"100")" : R"("CategoryCount":"10")"));
    EXPECT_THAT(reply, HasSubstr(binned ? R"("RangeTypeCluster")" : R"("Strings":["v19999"])"));
    for (int32_t i = 0; i < table->AttributeCount(); ++i)
      EXPECT_EQ(dynamic_cast<TAttributeMap*>(table->AttributeAt(i)), nullptr) << "nothing added";
  }
}

// The ghost of the same category gives its place and UID; a ghost of another category stays.
TEST_F(NewItems, AddNewAttributeResurrectsAGhostOfItsKind) {
  TTableItemGhost* ghost = AddGhost(*Cases, catBasic);
  // Read before the request, because the ghost is replaced by it and the pointer must not be used
  // afterwards.
  const int32_t index = Cases->IndexOfAttribute(ghost);
  const std::string reply = AddNewAttribute(ListItem("attribute", GhostUID), ExpressionData("Lost"));
  // Found under the ghost's UID, so whatever refers to the lost item by UID now reaches the new
  // one.
  TTableItem* item = DataSet.GetAttributeByUIDNoCreate(GhostUID);
  ASSERT_NE(dynamic_cast<TAttributeExpression*>(item), nullptr);
  EXPECT_EQ(Cases->IndexOfAttribute(item), index);
  // Color, Amount and the new expression in the ghost's place. Had it been added beside the ghost,
  // there would be four.
  EXPECT_EQ(Cases->AttributeCount(), 3);
  EXPECT_EQ(item->Name(), "Lost");
  EXPECT_THAT(reply, HasSubstr(R"({"newitem":{)"));
  EXPECT_THAT(reply, HasSubstr(R"("attrdata":{)"));
  EXPECT_THAT(TakeCollectedLogMessages(), Not(Contains("Warning: Wrong ghost type to resurrect.")));
}

TEST_F(NewItems, AddNewAttributeLeavesAGhostOfAnotherKind) {
  // The new item is an expression, whose category is not that of filters, so it cannot take this
  // place.
  TTableItemGhost* ghost = AddGhost(*Cases, catFilter);
  // Clears what the preparation may have logged, so that the warning is the request's own.
  TakeCollectedLogMessages();
  AddNewAttribute(ListItem("attribute", GhostUID), ExpressionData("Lost"));
  // The same object as before still answers to the UID.
  EXPECT_EQ(DataSet.GetAttributeByUIDNoCreate(GhostUID), ghost);
  // Two attributes, the ghost and the new expression, which is appended at index 3 instead.
  EXPECT_EQ(Cases->AttributeCount(), 4);
  EXPECT_NE(dynamic_cast<TAttributeExpression*>(Cases->AttributeAt(3)), nullptr);
  EXPECT_THAT(TakeCollectedLogMessages(), Contains("Warning: Wrong ghost type to resurrect."));
}

// The designer edited the display name only: the linked name follows it.
TEST_F(NewItems, AddNewAttributeNamesTheItemAfterItsDisplayName) {
  // Name and display name differ on purpose: the name sent, "Old", must not survive.
  const std::string data = ExpressionData("Net total", "Old");
  AddNewAttribute(ListItem("attribute", Color->UID()), data);
  ASSERT_EQ(Cases->AttributeCount(), 3) << data;
  EXPECT_EQ(Cases->AttributeAt(2)->DisplayName(), "Net total");
  EXPECT_EQ(Cases->AttributeAt(2)->Name(), "Net_total");
  AddNewAttribute(ListItem("attribute", Color->UID()), ExpressionData("Net total", "Old"));
  // The same data a second time: the derived name exists already and gets a number, while the
  // display name may repeat.
  EXPECT_EQ(Cases->AttributeAt(3)->Name(), "Net_total2");
}

TEST_F(NewItems, AddNewAttributeRefusesABlankDisplayName) {
  // A name of blanks alone counts as empty.
  for (const char* name : {"", "  "}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ErrorText([&] { AddNewAttribute(ListItem("attribute", Color->UID()), ExpressionData(name)); }),
              "The display name can't be empty.");
    EXPECT_EQ(Cases->AttributeCount(), 2);
  }
  // The remaining two cases reach the reader of the data: "{" is no JSON, and "{}" is valid JSON
  // that describes no item.
  EXPECT_THAT(ErrorText([&] { AddNewAttribute(ListItem("attribute", Color->UID()), "{"); }),
              HasSubstr("JSON parsing failed"));
  EXPECT_EQ(ErrorText([&] { AddNewAttribute(ListItem("attribute", Color->UID()), "{}"); }), "Xml invalid");
  EXPECT_EQ(Cases->AttributeCount(), 2);
}

// Private as the settings ask, but never in a global table.
TEST_F(NewItems, AddNewAttributesAsPrivateSparesGlobalTables) {
  // Set on the application, so it holds for both tables below and the difference can only come
  // from the kind of table.
  App.Settings.AddNewAttributesAsPrivate = true;
  TTable* global = DataSet.GetGlobalTable();
  AddNewAttribute(ListItem("table", global->UID()), ExpressionData("Shared"));
  AddNewAttribute(ListItem("table", CasesUID), ExpressionData("Own"));
  // The global table starts without attributes, so index 0 is the one just added.
  ASSERT_EQ(global->AttributeCount(), 1);
  EXPECT_EQ(global->AttributeAt(0)->Availability(), aaPublic);
  ASSERT_EQ(Cases->AttributeCount(), 3);
  // The same setting and the same kind of data as above, but in an ordinary table.
  EXPECT_EQ(Cases->AttributeAt(2)->Availability(), aaPrivate);
  EXPECT_EQ(Cases->AttributeAt(2)->Name(), "Own");
}

// A join without a selected table joins the global table.
TEST_F(NewItems, NewJoinWithoutItemJoinsTheGlobals) {
  // Asked for before the tables are counted, so that the global table is already among them and
  // the join makes the whole difference.
  DataSet.GetGlobalTable();
  const size_t before = DataSet.GetTables().size();
  const std::string reply = Request({{"task", "newtable"}, {"newtype", "join"}});
  ASSERT_EQ(DataSet.GetTables().size(), before + 1);
  TTableJoin* join = nullptr;
  for (TTable* table : DataSet.GetTables())
    if (auto* found = dynamic_cast<TTableJoin*>(table)) join = found;
  ASSERT_NE(join, nullptr);
  // The join expression names the table to join and a condition that holds for every row, a start
  // that the designer can narrow down.
  EXPECT_EQ(join->FJoinExpression.Text(), "//Globals where true");
  EXPECT_EQ(reply, join->InfoJson().GetJSON());
  EXPECT_EQ(Updates, TRequestUpdateSet().Include(ruSettings));

  Request({{"task", "newtable"}, {"newtype", "join"}, {"item", ListItem("table", CasesUID)}});
  // Both joins exist by now, so their texts are collected and searched instead of picking one of
  // them.
  std::vector<std::string> expressions;
  for (TTable* table : DataSet.GetTables())
    if (auto* found = dynamic_cast<TTableJoin*>(table)) expressions.push_back(found->FJoinExpression.Text());
  EXPECT_THAT(expressions, Contains("//Cases where true"));
}

// A new table with a data set of its own is loaded before the reply: it has no source, so it holds an
// empty data set.
TEST_F(NewItems, ANewTableIsLoadedBeforeTheReply) {
  // As the designer's requests run: a failed load is reported, not thrown.
  App.DeveloperSession = true;
  const std::string reply = Request({{"task", "newtable"}, {"newtype", "generic"}});
  // A new table is appended, so it is the last one.
  auto* added = dynamic_cast<TTableDataSet*>(DataSet.GetTables().back());
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(reply, added->InfoJson().GetJSON());
  // The data object exists although it has no rows, which tells a loaded empty table from one that
  // was never loaded.
  ASSERT_NE(added->FData, nullptr);
  EXPECT_EQ(added->DataCount(), 0);
  // Takes away what the load may have logged, so that it does not reach the checks of another
  // test.
  TakeCollectedLogMessages();
}

// The group goes after the first selected table and takes in the selected tables.
TEST_F(NewItems, NewTableGroupTakesTheSelectedTables) {
  // This table is added with a place in the tree, at the root, because the request has to name a
  // real node for it.
  auto table = std::make_unique<lu_test::tables::TTestTable>("Placed", TUID(0x70, 7), 1);
  TTable* placed = DataSet.AddTable(std::move(table), TUID::TreeRootId(), 0);
  // The node id differs from the table's UID and is passed to ListItem separately. It is also used
  // below to find the same node again.
  const TUID node = DataSet.TableTree.FindNode(placed->UID())->NodeId;
  EXPECT_EQ(Request({{"task", "newtablegroup"}, {"items", ListItems({ListItem("table", placed->UID(), node)})}}), "[]");
  ASSERT_EQ(DataSet.TableGroups.size(), 1u);
  const TSmallGroupedListItem* groupNode = DataSet.TableTree.FindNode(DataSet.TableGroups.begin()->get()->UID());
  ASSERT_NE(groupNode, nullptr);
  EXPECT_EQ(groupNode->Parent.UID, TUID::TreeRootId());
  // The table's node was moved, not replaced: the old id still finds it, now under the group. The
  // parent is compared by node id, as parents are stored.
  EXPECT_EQ(DataSet.TableTree.Find(node)->Parent.UID, groupNode->NodeId);
}

// The new chart's view reads the given table, else the first one, with a UID of its own; the
// quick-start application comes from the workspace.
TEST(NewItemView, CreateViewForNewItemChoosesItsTable) {
  // There is no fixture class in this test, so the seeding object is held for its whole length.
  const lu_test::SeededUIDs seeded;
  const std::filesystem::path root = std::filesystem::temp_directory_path() / "lumora-new-item-view";
  // The path is the same in every run, so files left by an aborted one are removed before the
  // start.
  std::filesystem::remove_all(root);
  // The part "alice/ws" must match the name given to SetWorkspace below, or the catalogue would
  // not be found.
  const std::string workspace = root.string() + "/workspaces/alice/ws/";
  std::filesystem::create_directories(workspace + "resources");
  {
    // The inner block ends the writing application and closes its stream before another
    // application reads the file.
    TApplication quickstart(nullptr);
    quickstart.InitNewApplication();
    // Its first view sizes by an attribute of the quick-start application, which no new view keeps.
    TDashboard* dashboard = quickstart.NavInfo().FDashboards[0].get();
    auto* item = static_cast<TDashboardItemView*>(dashboard->AddDashboardItem(
        std::make_unique<TDashboardItemView>(dashboard, "Sized", dtCenterPane), TUID::TreeRootId()));
    item->FView->Settings.UserSizeAttribute = {TUID(0x72, 1), "Size"};
    TFileStream stream(workspace + "resources/Quickstart.lup", fmCreate);
    quickstart.WriteProjectDocument(stream, "BPLN", "", nullptr);
  }
  // The core is declared before the application that uses it, so it is destroyed after it.
  const auto core = lu_test::MakeCoreAt(root.string() + "/", atWebLive);
  core->SetWorkspace("alice/ws", "", "");
  TApplication app(core.get());
  // Added first, so this table is the one a view falls back to. The join below is the second,
  // which shows that a given table is really used.
  auto global = std::make_unique<TTableGlobal>();
  global->FUID = TUID(0x71, 1);
  app.MultiDataSet().AddTableWithoutNode(std::move(global), true);
  auto join = std::make_unique<TTableJoin>();
  join->FUID = TUID(0x71, 2);
  TTable* second = app.MultiDataSet().AddTableWithoutNode(std::move(join), true);

  // The view starts without an owner and without a model; the request is to supply both the model
  // and a UID.
  TView given(nullptr, nullptr);
  // A size attribute of the view's own goes: the new view sizes by none.
  given.Settings.UserSizeAttribute = {TUID(0x72, 2), "Own size"};
  app.CreateViewForNewItem(given, second->UID());
  EXPECT_EQ(given.ModelReader(), &app);
  EXPECT_EQ(given.Settings.TableName.UID, second->UID());
  EXPECT_FALSE(given.FUID.empty());
  EXPECT_EQ(given.Settings.UserSizeAttribute.UID, TUID());
  EXPECT_EQ(given.Settings.UserSizeAttribute.Name, "");
  // The bound leaves out the last level. The levels before it must not carry a grouping attribute
  // from the quick-start application, where it would name something this one does not have.
  for (int32_t i = 0; i + 1 < given.LevelCount(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(given.GetLevel(i)->GetGUIAttributeRef().UID.empty());
  }
  TView fallback(nullptr, nullptr);
  // No table has this UID, so the choice falls back to the first one and is not an error.
  app.CreateViewForNewItem(fallback, TUID(0x99, 9));
  EXPECT_EQ(fallback.Settings.TableName.UID, app.MultiDataSet().GetTables().front()->UID());
  // Both views come from the same template and must still differ in their UID.
  EXPECT_NE(fallback.FUID, given.FUID);
  std::filesystem::remove_all(root);
}

}  // namespace

namespace {

// The level captions of a view, root first.
std::vector<std::string> Captions(const TView& view) {
  // Each level gives one entry, also without a caption, so comparing the lists checks the number
  // of levels too.
  std::vector<std::string> captions;
  for (int32_t i = 0; i < view.LevelCount(); ++i) captions.push_back(view.GetLevel(i)->GUICaption);
  return captions;
}

}  // namespace

// A new chart takes the first view of the quick-start catalogue, whichever dashboard holds it: the
// built-in catalogue's first dashboard holds none, a workspace's may hold none either.
TEST(NewItemView, CreateViewForNewItemTakesTheFirstQuickstartView) {
  const lu_test::SeededUIDs seeded;
  // Another folder than in the previous test, so the two do not remove each other's files.
  const std::filesystem::path root = std::filesystem::temp_directory_path() / "lumora-new-item-first-view";
  std::filesystem::remove_all(root);
  const std::string workspace = root.string() + "/workspaces/alice/ws/";
  std::filesystem::create_directories(workspace + "resources");
  {
    TApplication quickstart(nullptr);
    quickstart.InitNewApplication();
    TUID secondUID(0x73, 1);
    // The view goes into this added dashboard, so a search that stops at the first dashboard would
    // not find it.
    TDashboard* second = quickstart.NavInfo().FDashboards.AddDashboard("Second", "Second_dashboard", secondUID);
    auto* item = static_cast<TDashboardItemView*>(second->AddDashboardItem(
        std::make_unique<TDashboardItemView>(second, "Three levels", dtCenterPane), TUID::TreeRootId()));
    TView& view = *item->FView;
    // Both levels are inserted at index 1, so the second pushes the first back: the root, then
    // "Middle:", then the level without a caption. This gives the three entries expected for the
    // workspace.
    view.InsertLevel(std::make_unique<TViewLevel>(&view), 1);
    view.InsertLevel(std::make_unique<TViewLevel>(&view), 1)->GUICaption = "Middle:";
    TFileStream stream(workspace + "resources/Quickstart.lup", fmCreate);
    quickstart.WriteProjectDocument(stream, "BPLN", "", nullptr);
  }
  const auto core = lu_test::MakeCoreAt(root.string() + "/", atWebLive);
  core->SetWorkspace("alice/ws", "", "");
  // The expected captions differ in number and text, so a row that read the wrong catalogue would
  // fail. A null core stands for an application without a workspace, which uses the built-in
  // catalogue.
  const struct {
    const char* name;
    TCore* core;
    std::vector<std::string> captions;
  } rows[] = {
      {"built-in catalogue", nullptr, {"", "Bars:", "Stacked:", ""}},
      {"workspace catalogue", core.get(), {"", "Middle:", ""}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // A new application for each row, so no catalogue read for one row can serve the next.
    TApplication app(row.core);
    auto global = std::make_unique<TTableGlobal>();
    global->FUID = TUID(0x71, 1);
    app.MultiDataSet().AddTableWithoutNode(std::move(global), true);
    TView view(nullptr, nullptr);
    // An empty UID names no table; the global table added above is there for the view to use.
    app.CreateViewForNewItem(view, TUID());
    EXPECT_EQ(Captions(view), row.captions);
  }
  // Drops the messages collected on the way so that they do not carry over into other tests.
  TakeCollectedLogMessages();
  std::filesystem::remove_all(root);
}

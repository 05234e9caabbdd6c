// The designer's drag and drop: moves in the table tree, the attribute trees and the colour tree, and the
// drags out of the level list, the node-information columns, the filter lists and a view's colour slot.

#include "application/requests/UDragDrop.h"

#include "application/document/UApplication.h"
#include "application/document/UColorManager.h"
#include "core/UCore.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/core/ScratchCore.h"
#include "fixtures/data/JoinTesting.h"
#include "fixtures/tableitems/SystemItemTesting.h"
#include "lu/constmapview.h"
#include "storage/UGroupedList.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::ErrorText;
using lu_test::JoinFixture;
using lu_test::PathCases;
using lu_test::PathEvents;

// Compared as a whole in the tests below, so a new wording of the message has to be made here too.
const std::string OtherTable =
    "Dragging an attribute to another table not supported, use context menu -> 'Move to another table'.";

// Cases: Color, Amount and the group Grp holding Size, and Loose without a node; Events: Activity;
// Joined: the join attribute of Color, the sub-tables Sub1 and Sub2 and its own attribute Own. The
// table tree holds Cases, Events and the table group Folder with Joined. The colour tree holds Red, the
// group Warm with Orange, and Blue. Every node and item has a name that the test texts use.
class DragDrop : protected lu_test::ScratchCoreBase, public JoinFixture {
 protected:
  // ScratchCoreBase is the first base and therefore built before JoinFixture, which needs its
  // core. Swapping the two bases would pass on a core that does not exist yet.
  DragDrop() : JoinFixture(ScratchCore.get()) {}

  TTableItem* Size = nullptr;
  TTableItem* Loose = nullptr;
  TTableItem* Own = nullptr;
  TTableItemJoin* JoinedColor = nullptr;
  TRequestUpdateSet Updates;
  // The three maps share their keys and are filled together by Name(). Names have to be unique
  // over all trees, since Text() goes back from a node id to its name.
  std::map<std::string, TUID> NodeIds;
  std::map<std::string, TUID> ItemIds;
  std::map<std::string, std::string> Types;

  void SetUp() override {
    // Has to come first: it provides Cases, Events, Join, Color, Amount and Activity, which the
    // lines below use.
    JoinFixture::SetUp();
    Size = AddItem(Cases, "Size", TUID(0x31, 1));
    Loose = AddItem(Cases, "Loose", TUID(0x31, 2));
    Own = AddItem(Join, "Own", TUID(0x31, 3));
    JoinedColor = AddJoinItem(*Join, *Color, PathCases);
    // Runs after the last of the new items has been added. Tests that add further items rebuild
    // the cache again before they drop anything.
    DataSet.RebuildAttributeUIDCache(false);
    auto group = std::make_unique<TAttributeGroup>();
    // The same id is given to the node "Grp" below; it is what ties the node in the tree to this
    // group.
    group->FUID = TUID(0x40, 1);
    group->Name = "Grp";
    Cases->FAttributeGroups.Add(std::move(group));

    const TUID root = TUID::TreeRootId();
    // The order of the calls gives the order of the names in Untouched. A group has to come before
    // its children: NodeIds.at() throws for a name that is not registered yet.
    AddNode(DataSet.TableTree, "Cases", "table", Cases->UID(), root);
    AddNode(DataSet.TableTree, "Events", "table", Events->UID(), root);
    AddNode(DataSet.TableTree, "Folder", "tablegroup", TUID(0x41, 1), root);
    AddNode(DataSet.TableTree, "Joined", "table", Join->UID(), NodeIds.at("Folder"));
    AddNode(Cases->AttributeTree, "Color", "attribute", Color->UID(), root);
    AddNode(Cases->AttributeTree, "Amount", "attribute", Amount->UID(), root);
    AddNode(Cases->AttributeTree, "Grp", "attributegroup", TUID(0x40, 1), root);
    AddNode(Cases->AttributeTree, "Size", "attribute", Size->UID(), NodeIds.at("Grp"));
    AddNode(Events->AttributeTree, "Activity", "attribute", Activity->UID(), root);
    AddNode(Join->AttributeTree, "JoinedColor", "attribute", JoinedColor->UID(), root);
    AddNode(Join->AttributeTree, "Sub1", "subtable", PathCases, root);
    AddNode(Join->AttributeTree, "Sub2", "subtable", PathEvents, root);
    AddNode(Join->AttributeTree, "Own", "attribute", Own->UID(), root);
    // Registers a node id that no tree contains. Item("Loose") is thus well formed and names an
    // existing attribute, but its node cannot be found, which is what the two rows with an
    // attribute without node need.
    Name("Loose", "attribute", Loose->UID(), TUID(0x99, 1));
    // The global table's node, which the data set made for it.
    const TSmallGroupedListItem* global = DataSet.TableTree.FindNode(DataSet.GetGlobalTable()->UID());
    // If the node were missing, the test would not stop here; "Global" would then be absent from
    // the table line and the comparison with Untouched would fail.
    if (global) Name("Global", "table", global->Item.UID, global->NodeId);

    TColorManager& colors = App.ColorManager();
    colors.SetColor(TUIDColor("Red", 0xFFFF0000u, TUID(0xC0, 1)), root, 0);
    // The returned node supplies the parent id for Orange, so the group has to be added before it.
    TSmallGroupedListItem* warm = colors.AddGroup(ColorGroup(), root, 0);
    colors.SetColor(TUIDColor("Orange", 0xFFFF8000u, TUID(0xC0, 2)), warm->NodeId, 0);
    colors.SetColor(TUIDColor("Blue", 0xFF0000FFu, TUID(0xC0, 3)), root, 0);
    // The colour manager hands out the node ids itself, unlike AddNode() below, so the names can
    // be registered only afterwards, by walking the finished tree. A colour's name comes from the
    // catalogue; the single group is called "Warm" here directly.
    for (const auto& node : colors.ColorTree) {
      const bool isGroup = node->Type == glColorGroup;
      Name(isGroup ? "Warm" : colors.Colors.at(node->Item.UID).Name, isGroup ? "colorgroup" : "color", node->Item.UID,
           node->NodeId);
    }
  }

  static TColorGroup ColorGroup() {
    TColorGroup group;
    group.FUID = TUID(0xC1, 1);
    group.Name = "Warm";
    return group;
  }
  // Assigns without a check: using a name twice would silently replace the first entry and leave
  // its node nameless.
  void Name(const std::string& name, const std::string& type, const TUID& item, const TUID& node) {
    NodeIds[name] = node;
    ItemIds[name] = item;
    Types[name] = type;
  }
  void AddNode(TNodeTree& tree, const std::string& name, const std::string& type, const TUID& item,
               const TUID& parent) {
    // The number of names so far makes the id: "Cases" gets 1, "Joined" as the fourth gets 4. It
    // stays unique because each call registers a new name at its end; a repeated name would not
    // grow the map, and the next node would get an id already in use.
    const TUID nodeId(0x900, static_cast<uint64_t>(NodeIds.size() + 1));
    TSmallGroupedListItem* node = tree.AddNode(nodeId);
    node->Item.UID = item;
    node->Parent.UID = parent;
    // The map from text to type; a word it does not contain throws, so a typing error in SetUp
    // fails the test at once.
    node->Type = GroupedListItemTypeTexts.second.at(type);
    Name(name, type, item, nodeId);
  }

  // The front-end form of a named list item; an unknown name is a node and item of nothing.
  std::string Item(const std::string& name) const {
    if (!NodeIds.contains(name)) return R"({"nodeid":")" + TUID(0x777, 7).ToString() + R"(","type":"attribute"})";
    return R"({"nodeid":")" + NodeIds.at(name).ToString() + R"(","itemid":")" + ItemIds.at(name).ToString() +
           R"(","type":")" + Types.at(name) + R"("})";
  }

  // A tree as names in pre-order, children in brackets: "Color Amount Grp(Size)".
  std::string Text(const TNodeTree& tree) const { return Text(tree, TUID::TreeRootId()); }
  // Writes the children of one parent and calls itself for what lies below each of them. Grp with
  // the child Size becomes "Grp(Size)", and a group that lost its last child is plain "Grp",
  // without empty brackets.
  std::string Text(const TNodeTree& tree, const TUID& parent) const {
    std::string text;
    for (const TSmallGroupedListItem* node : tree.Children(parent)) {
      std::string name = "?";
      // Searches the names by node id. A node that a drop created anew would match none and print
      // as "?", so the text also shows that moved nodes keep their ids.
      for (const auto& [candidate, id] : NodeIds)
        if (id == node->NodeId) name = candidate;
      const std::string below = Text(tree, node->NodeId);
      text += (text.empty() ? "" : " ") + name + (below.empty() ? "" : "(" + below + ")");
    }
    return text;
  }
  // Every tree the drags may change, one line each.
  std::string Trees() const {
    // The words before the colons are the keys by which UntouchedBut() finds a line; they must
    // agree with those in Untouched.
    return "tables: " + Text(DataSet.TableTree) + "\nCases: " + Text(Cases->AttributeTree) +
           "\nJoined: " + Text(Join->AttributeTree) + "\nEvents: " + Text(Events->AttributeTree) +
           "\ncolors: " + Text(App.ColorManager().ColorTree);
  }

  // The error text, or "" for a drop that went through.
  std::string Drop(const TRequestParameters& params) {
    try {
      // Goes straight to the handler, without the list requests that normally lead to it;
      // DragTasks covers that way. An empty result means no exception, not that something moved,
      // so callers compare the trees as well.
      App.HandleDragDrop(params, Updates);
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  }
  TRequestParameters Drag(const std::string& task, const std::string& store, const std::string& source,
                          const std::string& target) const {
    return {{"task", task}, {"sourceStoreid", store}, {"sourceObj", Item(source)}, {"targetObj", Item(target)}};
  }
};

// The state after SetUp, in the notation of Trees(). The last line has no line break at its end,
// which the replacement below has to allow for.
const std::string Untouched =
    "tables: Cases Events Folder(Joined) Global\n"
    "Cases: Color Amount Grp(Size)\n"
    "Joined: JoinedColor Sub1 Sub2 Own\n"
    "Events: Activity\n"
    "colors: Red Warm(Orange) Blue";

// The trees with one line replaced: the line that starts as the change does ("Cases: ...").
std::string UntouchedBut(const std::string& changed) {
  std::string trees = Untouched;
  // Needed for the empty text: find() would give npos, npos + 1 is 0, the empty key would match at
  // position 0, and the table line would be erased.
  if (changed.empty()) return trees;
  // The key includes the colon: for "Cases: Amount Color Grp(Size)" it is "Cases:". The table line
  // also contains the word Cases, but followed by a blank, so the right line is hit.
  const size_t at = trees.find(changed.substr(0, changed.find(':') + 1));
  const size_t end = trees.find('\n', at);
  // The line break stays in place, as the range ends just before it. For "colors:", the last line,
  // no break follows and the replacement runs to the end of the text.
  trees.replace(at, end == std::string::npos ? std::string::npos : end - at, changed);
  return trees;
}

// A drop, its error ("" for none) and the line of the trees that changes (none when empty).
struct DropCase {
  // Also becomes the test's name through the generator at the end of the list, so it must be
  // unique and made of letters, digits and underscores.
  const char* name;
  const char* task;
  const char* store;
  const char* source;
  const char* target;
  std::string error;
  // Holds one line, so a row can describe a change in a single tree; all the others are thereby
  // required to stay as they were.
  std::string changed;
};

class DropMatrix : public DragDrop, public testing::WithParamInterface<DropCase> {};

TEST_P(DropMatrix, MovesOrRefuses) {
  const DropCase& row = GetParam();
  // Rows with neither an error nor a changed line are drops that are ignored in silence. They
  // differ from refusals, which give a text, and both must leave the trees alone.
  EXPECT_EQ(Drop(Drag(row.task, row.store, row.source, row.target)), row.error);
  EXPECT_EQ(Trees(), UntouchedBut(row.changed));
}

// "DragOver" means into for a group and after for anything else. Attributes and tables enter a
// group in front, Amount giving "Grp(Amount Size)", whereas a colour goes behind, Blue giving
// "Warm(Orange Blue)". A join attribute stands for its original: dragging JoinedColor after Amount
// moves Color in the tree of Cases and leaves that of Joined alone. Sub-tables and the join's own
// attributes move in the join's tree.
INSTANTIATE_TEST_SUITE_P(
    Drops, DropMatrix,
    testing::Values(
        // Attribute trees.
        DropCase{"AttributeOverAttributeGoesAfterIt", "DragOver", "attrlist", "Color", "Amount", "",
                 "Cases: Amount Color Grp(Size)"},
        DropCase{"AttributeBeforeAttribute", "DragBefore", "attrlist", "Amount", "Color", "",
                 "Cases: Amount Color Grp(Size)"},
        DropCase{"AttributeIntoGroup", "DragOver", "attrlist", "Amount", "Grp", "", "Cases: Color Grp(Amount Size)"},
        DropCase{"AttributeAfterGroupedAttribute", "DragAfter", "attrlist", "Color", "Size", "",
                 "Cases: Amount Grp(Size Color)"},
        DropCase{"AttributeOutOfGroupBeforeAnother", "DragBefore", "attrlist", "Size", "Color", "",
                 "Cases: Size Color Amount Grp"},
        DropCase{"AttributeOntoItself", "DragAfter", "attrlist", "Color", "Color", "", ""},
        DropCase{"AttributeOntoItsOwnTableChangesNothing", "DragOver", "attrlist", "Color", "Cases", "", ""},
        DropCase{"AttributeOntoAnotherTablesAttribute", "DragAfter", "attrlist", "Color", "Activity", OtherTable, ""},
        DropCase{"AttributeOntoAnotherTable", "DragOver", "attrlist", "Color", "Events", OtherTable, ""},
        DropCase{"JoinAttributeMovesInItsOriginalsTree", "DragAfter", "attrlist", "JoinedColor", "Amount", "",
                 "Cases: Amount Color Grp(Size)"},
        DropCase{"AttributeOntoAJoinAttributeOfItsOwn", "DragBefore", "attrlist", "Amount", "JoinedColor", "",
                 "Cases: Amount Color Grp(Size)"},
        DropCase{"AttributeOntoAColourDoesNothing", "DragOver", "attrlist", "Color", "Red", "", ""},
        DropCase{"AttributeWithoutNode", "DragAfter", "attrlist", "Loose", "Color", "invalid drop target", ""},
        DropCase{"OntoAnAttributeWithoutNode", "DragAfter", "attrlist", "Color", "Loose", "targetObj not found", ""},
        DropCase{"OwnAttributeOverSubTableGoesAfterIt", "DragOver", "attrlist", "Own", "Sub1", "",
                 "Joined: JoinedColor Sub1 Own Sub2"},
        DropCase{"JoinAttributeOntoSubTable", "DragOver", "attrlist", "JoinedColor", "Sub2", OtherTable, ""},
        DropCase{"SubTableOverSubTableGoesAfterIt", "DragOver", "attrlist", "Sub1", "Sub2", "",
                 "Joined: JoinedColor Sub2 Sub1 Own"},
        DropCase{"SubTableBeforeSubTable", "DragBefore", "attrlist", "Sub2", "Sub1", "",
                 "Joined: JoinedColor Sub2 Sub1 Own"},
        DropCase{"SubTableAfterOwnAttribute", "DragAfter", "attrlist", "Sub1", "Own", "",
                 "Joined: JoinedColor Sub2 Own Sub1"},
        DropCase{"SubTableOntoAttributeOfAnotherTable", "DragBefore", "attrlist", "Sub2", "JoinedColor", "", ""},
        DropCase{"AttributeGroupBeforeAttribute", "DragBefore", "attrlist", "Grp", "Color", "",
                 "Cases: Grp(Size) Color Amount"},
        DropCase{"AttributeGroupOntoAnotherTable", "DragBefore", "attrlist", "Grp", "Activity", "", ""},
        // The table tree.
        DropCase{"TableOverTableGoesAfterIt", "DragOver", "attrlist", "Cases", "Events", "",
                 "tables: Events Cases Folder(Joined) Global"},
        DropCase{"TableIntoTableGroup", "DragOver", "attrlist", "Events", "Folder", "",
                 "tables: Cases Folder(Events Joined) Global"},
        DropCase{"TableOutOfTableGroup", "DragBefore", "attrlist", "Joined", "Cases", "",
                 "tables: Joined Cases Events Folder Global"},
        DropCase{"TableGroupOverTableGoesAfterIt", "DragOver", "attrlist", "Folder", "Cases", "",
                 "tables: Cases Folder(Joined) Events Global"},
        DropCase{"TableOntoNothing", "DragAfter", "attrlist", "Cases", "Nothing", "", ""},
        // The colour tree.
        DropCase{"ColourOverColourGoesAfterIt", "DragOver", "colorlist", "Red", "Blue", "",
                 "colors: Warm(Orange) Blue Red"},
        DropCase{"ColourIntoGroup", "DragOver", "colorlist", "Blue", "Warm", "", "colors: Red Warm(Orange Blue)"},
        DropCase{"ColourBeforeGroupedColour", "DragBefore", "colorlist", "Red", "Orange", "",
                 "colors: Warm(Red Orange) Blue"},
        DropCase{"GroupOverColourGoesAfterIt", "DragOver", "colorlist", "Warm", "Blue", "",
                 "colors: Red Blue Warm(Orange)"},
        DropCase{"GroupNextToItsOwnColourStays", "DragBefore", "colorlist", "Warm", "Orange", "", ""},
        DropCase{"ColourNotInTheTree", "DragAfter", "colorlist", "Nothing", "Blue", "sourceObj not found", ""},
        DropCase{"ColourOntoNothing", "DragAfter", "colorlist", "Red", "Nothing",
                 "Target node does not seem to be in this tree", ""}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(DragDrop, UnreadableItemsAreRefused) {
  // The level row has no target at all: for that store the source alone is read, and it already
  // fails there.
  const struct {
    const char* name;
    TRequestParameters params;
    std::string error;
  } rows[] = {
      {"SourceNoObject",
       {{"task", "DragAfter"}, {"sourceObj", "[1]"}, {"targetObj", Item("Color")}},
       "Expected JSON object."},
      {"TargetNoJson",
       {{"task", "DragAfter"}, {"sourceObj", Item("Color")}, {"targetObj", "not json"}},
       "JSON parsing failed at position 1: Invalid value."},
      {"LevelNoObject",
       {{"task", "DragAfter"}, {"sourceStoreid", "levellist"}, {"sourceObj", "[1]"}},
       "Expected JSON object."},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(Drop(row.params), row.error) << row.name;
    EXPECT_EQ(Trees(), Untouched) << row.name;
  }
}

TEST_F(DragDrop, TheTableCheck) {
  // Calls the check directly, without a drag around it. An attribute dropped in its own table
  // passes, and the check says so by not throwing.
  EXPECT_NO_THROW(CheckDropTable(*Color, *Cases));
  EXPECT_EQ(ErrorText<std::exception>([&] { CheckDropTable(*Color, *Events); }), OtherTable);
  // JoinedColor belongs to Joined, so Cases is refused here, while the drag of JoinedColor after
  // Amount in the matrix goes through. The original attribute therefore has to be found before
  // this check is called.
  EXPECT_EQ(ErrorText<std::exception>([&] { CheckDropTable(*JoinedColor, *Cases); }), OtherTable)
      << "the check takes the item as it is";
}

// The designer's lists reach the drop through their "Drag" tasks: "[]" and the settings to refresh.
class DragTasks : public DragDrop, public testing::WithParamInterface<const char*> {};

TEST_P(DragTasks, TheListsHandTheirDragTasksOn) {
  const std::string task = GetParam();
  {
    // Size lies in Grp and Color does not, so each of the three tasks has to change the tree.
    TRequestParameters params = Drag(task, "attrlist", "Color", "Size");
    // Drag() leaves the type out, since the direct handler does without it; the list request is
    // sent with it.
    params["type"] = "groupedstore";
    EXPECT_EQ(App.HandleItemListRequest(params, Updates), "[]");
    EXPECT_EQ(Updates, TRequestUpdateSet{ruSettings});
    // Asks just whether something moved; the exact places are the matter of DropMatrix.
    EXPECT_NE(Trees(), Untouched);
    // Separates the two halves, so that the second equality check speaks for the colour list
    // alone.
    Updates = {};
    params = Drag(task, "colorlist", "Blue", "Red");
    EXPECT_EQ(App.ColorManager().GetReplyStore(lu::constmapview(params), Updates, App), "[]");
    EXPECT_EQ(Updates, TRequestUpdateSet{ruSettings});
    // Compares the colour tree and not Trees(), which already differs from Untouched through the
    // attribute moved above.
    EXPECT_NE(Text(App.ColorManager().ColorTree), "Red Warm(Orange) Blue");
  }
  Updates = {};
  TRequestParameters refused = Drag("DragAfter", "attrlist", "Color", "Activity");
  refused["type"] = "groupedstore";
  EXPECT_EQ(ErrorText<std::exception>([&] { App.HandleItemListRequest(refused, Updates); }), OtherTable);
  // The flag must not be set ahead of the drop: when the exception leaves the request, nothing is
  // to be refreshed.
  EXPECT_TRUE(Updates.Empty());
}

INSTANTIATE_TEST_SUITE_P(Tasks, DragTasks, testing::Values("DragOver", "DragAfter", "DragBefore"));

// A dashboard with a view item, made active, whose view shows Color, Amount and the records.
class DragOutOfLists : public DragDrop {
 protected:
  // Both stay null until ShowChart() runs.
  TDashboard* Board = nullptr;
  TDashboardItemView* Chart = nullptr;

  // Kept out of SetUp because the tests first check what a drop does without an active dashboard
  // or item, and call this in their middle.
  void ShowChart() {
    TNavInfo& navigation = App.NavInfo();
    Board = navigation.AddDashboard("Board", "", TUID::TreeRootId(), TUID());
    navigation.FDashboards.SetActiveDashboard(Board);
    Chart = static_cast<TDashboardItemView*>(Board->AddDashboardItem(
        std::make_unique<TDashboardItemView>(Board, "Chart", dtCenterPane), TUID::TreeRootId()));
    // The table is entered twice, in the item's settings here and in those of its view below; both
    // have to name Cases.
    Chart->GetSettings()->TableName = {{Cases->UID(), ""}};
    TView& view = *Chart->FView;
    view.Settings.TableName.UID = Cases->UID();
    // Provides a first and a last level, so that the attributes can go between them.
    if (view.LevelCount() < 2) view.InsertLevel(std::make_unique<TViewLevel>(&view), 0);
    // The casts give both pointers one type, which the list in braces needs.
    for (TTableItem* attribute : {static_cast<TTableItem*>(Color), static_cast<TTableItem*>(Amount)}) {
      auto level = std::make_unique<TViewLevel>(&view);
      level->GUIAttribute.UID = attribute->UID();
      level->GUICaption = attribute->Name();
      // Fixed ids, by which the tests name the levels: 1 is Color and 2 is Amount.
      level->FUID = TUID(0x80, attribute == Color ? 1 : 2);
      // Inserts in front of the last level. With two levels Color goes to index 1 and, as there
      // are then three, Amount to index 2, which gives "- Color Amount -".
      view.InsertLevel(std::move(level), view.LevelCount() - 1);
    }
    // A fatal failure leaves just this helper and not the test that called it.
    ASSERT_TRUE(navigation.SetActiveDashboardItem(Chart->UID()));
  }
  // One word per level in their order; "-" stands for a level whose id finds no attribute, as with
  // the outer two.
  std::string Levels() const {
    std::string text;
    for (int32_t i = 0; i < Chart->FView->LevelCount(); ++i) {
      const TTableItem* attribute = DataSet.GetAttributeByUIDNoCreate(Chart->FView->GetLevel(i)->GUIAttribute.UID);
      text += (text.empty() ? "" : " ") + (attribute ? attribute->Name() : std::string("-"));
    }
    return text;
  }
  // There is no target: a drag out of the list is complete with its source.
  static TRequestParameters OutOfLevelList(const std::string& type, const TUID& level) {
    return {{"task", "DragOver"},
            {"sourceStoreid", "levellist"},
            {"sourceObj", R"({"type":")" + type + R"(","itemid":")" + level.ToString() + R"("})"}};
  }
  // One text per table, stored under the table's id: the ids of the columns, separated by commas.
  std::string StoredColumns() const {
    return ScratchCore->GetWorkspaceStorageValue("nodeinfo::columns", Cases->UID().ToString(), false);
  }
};

TEST_F(DragOutOfLists, ALevelDraggedOutOfTheLevelListGoes) {
  // Runs before ShowChart(), and a drop without a view is ignored, not refused.
  EXPECT_EQ(Drop(OutOfLevelList("level", TUID(0x80, 1))), "") << "no active view";
  ShowChart();
  const std::string shown = Levels();
  ASSERT_EQ(shown, "- Color Amount -");
  // The id is that of the Color level, which exists, so the type is what keeps it. The same id
  // with the type "level" removes it at the end.
  EXPECT_EQ(Drop(OutOfLevelList("levelgrouping", TUID(0x80, 1))), "");
  EXPECT_EQ(Levels(), shown) << "a level grouping stays";
  EXPECT_EQ(Drop(OutOfLevelList("level", TUID(0x80, 9))), "");
  EXPECT_EQ(Levels(), shown) << "a level the view lacks";
  // An unreadable id is treated like an unknown one and raises no error.
  EXPECT_EQ(
      Drop({{"task", "DragOver"}, {"sourceStoreid", "levellist"}, {"sourceObj", R"({"type":"level","itemid":"xyz"})"}}),
      "");
  EXPECT_EQ(Levels(), shown) << "an id that names no level";
  EXPECT_EQ(Drop(OutOfLevelList("level", TUID(0x80, 1))), "");
  EXPECT_EQ(Levels(), "- Amount -");
  EXPECT_EQ(Trees(), Untouched);
}

TEST_F(DragOutOfLists, AColumnDraggedOutOfTheNodeInformationGoes) {
  // An attribute of the global table. Its own table does not tell whose column list is meant,
  // which the checks below turn on.
  const TUID global(0x31, 9);
  AddItem(DataSet.GetGlobalTable(), "G", global);
  DataSet.RebuildAttributeUIDCache(false);
  const auto outOf = [&](const TUID& column) {
    return TRequestParameters{{"task", "DragOver"},
                              {"sourceStoreid", "nodeinfo"},
                              {"sourceObj", R"({"itemid":")" + column.ToString() + R"(","type":"attribute"})"}};
  };
  // The expected rest after Color goes, with the order kept and no comma left in front.
  const std::string rest = Amount->UID().ToString() + "," + global.ToString();
  ScratchCore->SetWorkspaceStorageValue("nodeinfo::columns", Cases->UID().ToString(),
                                        Color->UID().ToString() + "," + rest, false);
  // Only the stored list is there: the table has not listed its columns yet.
  EXPECT_EQ(Drop(outOf(Color->UID())), "");
  // Works without an active item, since the table of Color itself leads to the list of Cases.
  EXPECT_EQ(StoredColumns(), rest);
  EXPECT_EQ(Drop(outOf(Activity->UID())), "");
  EXPECT_EQ(StoredColumns(), rest) << "no column of Cases";
  // The same drag is repeated after ShowChart(), where it succeeds; the active item is the sole
  // difference.
  EXPECT_EQ(Drop(outOf(global)), "");
  EXPECT_EQ(StoredColumns(), rest) << "a global attribute without an active item";
  EXPECT_EQ(Drop(outOf(TUID(0x31, 0x77))), "");
  EXPECT_EQ(StoredColumns(), rest) << "an attribute that does not exist";
  // From here on the active item belongs to Cases, so a global attribute is taken from the columns
  // of Cases.
  ShowChart();
  EXPECT_EQ(Drop(outOf(global)), "");
  EXPECT_EQ(StoredColumns(), Amount->UID().ToString()) << "a global attribute leaves the active item's table";
  EXPECT_EQ(Drop(outOf(Size->UID())), "");
  EXPECT_EQ(StoredColumns(), Amount->UID().ToString()) << "an attribute that was no column";
}

TEST_F(DragOutOfLists, AFilterDraggedOutOfAFilterListGoes) {
  // Built without an owner and then moved into Cases; the returned pointer serves for its id.
  auto owned = std::make_unique<lu_test::tableitems::TTestControl>(nullptr);
  owned->SetUID(TUID(0x32, 1));
  owned->SetName("Filter");
  TTableItem* control = Cases->AddAttribute(std::move(owned), false, false);
  DataSet.RebuildAttributeUIDCache(false);
  ShowChart();
  TControlRef reference;
  reference.UID = control->UID();
  Board->FiltersTop.FiltersList = {reference};
  // The parent id is that of the filter list and says which list the filter is dragged out of. No
  // tree of the fixture has this node id.
  const std::string node = R"({"nodeid":")" + TUID(0xE0, 1).ToString() + R"(","parentid":")" +
                           Board->FiltersTop.UID.ToString() + R"(","itemid":")" + control->UID().ToString() +
                           R"(","type":"attribute"})";
  // Color would be a valid target for an attribute drag. The store id decides that this is a
  // removal, so the target has no effect and the trees stay untouched.
  const TRequestParameters drag{
      {"task", "DragAfter"}, {"sourceStoreid", "filterslist"}, {"sourceObj", node}, {"targetObj", Item("Color")}};
  // ShowChart() made the board active. It is taken away for one drop and put back afterwards,
  // because without a current dashboard there is no filter list to change.
  App.NavInfo().FDashboards.ActiveDashboard = nullptr;
  EXPECT_EQ(Drop(drag), "");
  EXPECT_EQ(Board->FiltersTop.FiltersList.size(), 1u) << "no current dashboard";
  App.NavInfo().FDashboards.ActiveDashboard = Board;
  TRequestParameters fromHeader = drag;
  fromHeader["sourceStoreid"] = "headerfilterslist";
  // Grp is an attribute group, so its id leads to no table item and nothing is removed.
  fromHeader["sourceObj"] = Item("Grp");
  EXPECT_EQ(Drop(fromHeader), "");
  EXPECT_EQ(Board->FiltersTop.FiltersList.size(), 1u) << "a group is no table item";
  // The drag that succeeds comes last, as it empties the list on which the checks above depend.
  EXPECT_EQ(Drop(drag), "");
  EXPECT_TRUE(Board->FiltersTop.FiltersList.empty());
  EXPECT_EQ(Trees(), Untouched);
}

TEST_F(DragOutOfLists, TheColourAttributeDraggedOutOfAViewIsCleared) {
  // Store, source and target are those of the first row of DropMatrix, which moves Color behind
  // Amount. The source name alone makes it a drag out of the view's colour slot, so the slot is
  // cleared and the attribute keeps its place.
  const TRequestParameters drag{{"task", "DragOver"},
                                {"sourceStoreid", "attrlist"},
                                {"sourceName", "ColorAttributeName"},
                                {"sourceObj", Item("Color")},
                                {"targetObj", Item("Amount")}};
  ShowChart();
  // Id and name are both filled, since both have to be gone afterwards.
  Chart->FView->Settings.ColorAttribute.UID = Color->UID();
  Chart->FView->Settings.ColorAttribute.Name = "Color";
  EXPECT_EQ(Drop(drag), "");
  EXPECT_TRUE(Chart->FView->Settings.ColorAttribute.UID.empty());
  EXPECT_TRUE(Chart->FView->Settings.ColorAttribute.Name.empty());
  EXPECT_EQ(Trees(), Untouched) << "the attribute trees stay";
}

}  // namespace

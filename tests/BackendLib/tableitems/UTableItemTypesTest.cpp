/*
 * Checks the registry of table item classes: the registered names, their human names, and what
 * comes of making, saving and loading an item by its stored name. Expected data comes partly from
 * helpers that expand the .def files into lists, and partly from tables written out by hand, so a
 * change in the registry shows up against the fixed tables. The helpers build their lists on first
 * use and share them between tests. Tests that build items do so in a TItemWorld of their own,
 * through the type list or CreateByStoredTypeName.
 */
#include "UAssert.h"
#include "UStreams.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "fixtures/tableitems/TableItemTesting.h"
#include "lu/typelist.h"
#include "storage/document/UBXMLDocument.h"
#include "tableitems/UTableItem.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::AssertionLine;
using lu_test::AssertionReport;
using lu_test::ErrorText;
using lu_test::CurrentLoadSave;
using lu_test::NameUID;
using lu_test::TItemWorld;
using testing::HasSubstr;

// One registry line as text. A class has one row for each stored name it answers to, so ClassName
// is not a key; tests that need distinct classes collect it in a set.
struct TRegistryRow {
  std::string ClassName;
  // The stored name, as found under $type. For a class with several rows, a save writes the name
  // of the first.
  std::string Name;
  std::string Human;
};

// The macro is defined first and the .def is then included inside the braces, so each type line
// becomes one initializer. #Class turns the class into text, so no class declaration is needed
// here. Rows keep the order of the .def, which the round-trip test relies on to meet a class's
// first name before its second.
const std::vector<TRegistryRow>& RegistryRows() {
  static const std::vector<TRegistryRow> rows{
#define MODEL_TABLE_ITEM_TYPE(Class, name, human) {#Class, name, human},
#include "tableitems/UTableItemTypes.def"
  };
  return rows;
}

// These are stored names, put in without #, so the .def has to give them as strings. They are
// looked up with TRegistryRow::Name, whereas UnbuiltClasses is looked up with ClassName.
const std::set<std::string>& MadeByOwnerNames() {
  static const std::set<std::string> names{
#define MODEL_TABLE_ITEM_MADE_BY_OWNER(name) name,
#include "tableitems/UTableItemTypes.def"
  };
  return names;
}

// Both placeholder macros feed one set; the second drops its further arguments through the
// ellipsis. Without such lines in the .def the set is simply empty.
const std::set<std::string>& UnbuiltClasses() {
  static const std::set<std::string> classes{
#define MODEL_TABLE_ITEM_UNBUILT(Class) #Class,
#define MODEL_TABLE_ITEM_UNBUILT_MADE_BY_OWNER(Class, ...) #Class,
#include "tableitems/UTableItemPlaceholders.def"
  };
  return classes;
}

// Turns a node tree into text, so that two trees can be compared in one EXPECT_EQ whose failure
// message shows both.
std::string JSONText(const TBXMLNodePtr& node) {
  TStringStream stream;
  WriteBXMLJSON(stream, node);
  return stream.TakeData();
}

// The real lists must pass and a copy that is one entry short must fail. The expected text holds
// the unit name and line number of the assertion, so an edit that moves the assertion in
// UTableItem needs this text changed as well.
TEST(TableItemTypes, TheStartUpCheckRefusesListsOfDifferentLength) {
  EXPECT_NO_THROW(CheckTableItemTypeLists(TTableItem::TypeList(), TableItemTypeHumanNames));
  TTableItem::TTypeList shorter = TableItemTypeHumanNames;
  shorter.List.pop_back();
  EXPECT_EQ(AssertionLine([&] { CheckTableItemTypeLists(TTableItem::TypeList(), shorter); }),
            "UTableItem(693): Assertion failed: TableItemTypeHumanNames.List.size() == "
            "TTableItem::TypeList().List.size().");
}

// Uniqueness is tested by pouring a list into a set, where a repeated name is folded: 82 names
// with one repeated would leave 81. Indexes count from 0, so names[80] is the last of the
// program's 81 names and names[81] is the test program's own.
TEST(TableItemTypes, NamesAreUniqueAndInRegistrationOrder) {
  const std::vector<std::string> names = TTableItem::TypeList().Names();
  const std::vector<std::string> humanNames = TableItemTypeHumanNames.Names();
  // The program's 81 classes of the document vocabulary, and after them the plain attribute that this
  // test program adds of its own: the program's table has no row of it.
  ASSERT_EQ(names.size(), 82u);
  for (const TRegistryRow& row : RegistryRows()) EXPECT_NE(row.Name, "AttributePlain") << row.ClassName;
  EXPECT_EQ(humanNames.size(), names.size());
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
  EXPECT_EQ(std::set<std::string>(humanNames.begin(), humanNames.end()).size(), humanNames.size());
  EXPECT_EQ(names.front(), "AttributeMap");
  EXPECT_EQ(names[14], "AttributeMappingAttribute");
  EXPECT_EQ(names[80], "RenderNativeChart");
  EXPECT_EQ(names[81], "AttributePlain");
  // The human-name list has an order of its own.
  EXPECT_EQ(humanNames[14], "Internal:EndUserStateButton");
  EXPECT_EQ(humanNames[40], "Internal:TEndUserStateFilterList");
  // This is the human name of AttributeMappingAttribute, which is names[14]: an index in one list
  // says nothing about the same index in the other.
  EXPECT_EQ(humanNames[52], "Internal:TAttributeCombinedValueIndexes");
}

// Both lists are published (the registration order by the JSON saves, the human names by the
// exports): every registered name at its place, and its human name at the place it has always had.
TEST(TableItemTypes, EveryEntryKeepsItsPlaceInBothLists) {
  // Rows stand in registration order, so a row's index is its expected place in the type list,
  // while humanPosition, counted from 1, is the place in the human-name list.
  // AttributeMappingAttribute is the 15th row: it is checked at types[14] and its human name at
  // humanNames[52]. The positions cover 1 to 82 without a gap or a repeat, so the loop visits the
  // whole human-name list.
  const struct {
    const char* name;
    const char* human;
    std::size_t humanPosition;
  } rows[] = {
      {"AttributeMap", "Map", 1},
      {"AttributeExpression", "Expression", 2},
      {"AttributeTree", "Aggregate expression", 3},
      {"AttributeDataStore", "Datasource attribute", 4},
      {"AttributeJoin", "Join table item", 5},
      {"AttributeMerge", "Union attribute", 6},
      {"AttributeAggregate", "Lookup expression", 7},
      {"AttributeAttr", "Switch expression", 8},
      {"AttributeDateBin", "Internal:TAttributeBin", 9},
      {"AttributeAction", "Action", 10},
      {"AttributeGhost", "Ghost", 11},
      {"AttributeMetric", "Metric", 12},
      {"AvailableValuesRange", "Internal:AvailableValuesRange", 13},
      {"AvailableValuesShowMultiple", "Internal:AvailableValuesShowMultiple", 14},
      {"AttributeMappingAttribute", "Internal:TAttributeCombinedValueIndexes", 53},
      {"EndUserStateButton", "Internal:EndUserStateButton", 15},
      {"EndUserStateCheckBox", "Internal:EndUserStateCheckBox", 16},
      {"EndUserStateComboBox", "Internal:EndUserStateComboBox", 17},
      {"EndUserStateDatePicker", "Internal:EndUserStateDatePicker", 18},
      {"EndUserStateEditBox", "Internal:EndUserStateEditBox", 19},
      {"EndUserStateListBoxBase", "Internal:EndUserStateListBoxBase", 20},
      {"EndUserStatePeriod", "Internal:EndUserStatePeriod", 21},
      {"EndUserStateProcess", "Internal:EndUserStateProcess", 22},
      {"EndUserStateRange", "Internal:EndUserStateRange", 23},
      {"EndUserStateSearchBox", "Internal:EndUserStateSearchBox", 24},
      {"EndUserStateSelector", "Internal:EndUserStateSelector", 25},
      {"SelectedValueIndexesCombobox", "Internal:SelectedValueIndexesCombobox", 26},
      {"SelectedValueIndexesDatePicker", "Internal:SelectedValueIndexesDatePicker", 27},
      {"SelectedValueIndexesDummy", "Internal:SelectedValueIndexesDummy", 28},
      {"SelectedValueIndexesListbox", "Internal:SelectedValueIndexesListbox", 29},
      {"SelectedValueIndexesPeriod", "Internal:SelectedValueIndexesPeriod", 30},
      {"SelectedValueIndexesProcess", "Internal:SelectedValueIndexesProcess", 31},
      {"SelectedValueIndexesRange", "Internal:SelectedValueIndexesRange", 32},
      {"SelectedValueIndexesSearchbox", "Internal:SelectedValueIndexesSearchbox", 33},
      {"TableItemAvailableValues", "Internal:TableItemAvailableValues", 34},
      {"TableItemInstantiatedValueIndexes", "Internal:TTableItemInstantiatedValueIndexes", 35},
      {"AttributeOverallGraphData", "Internal:TAttributeOverallGraphData", 36},
      {"TableItemPropagatedSelectedRecords", "Internal:TableItemPropagatedSelectedRecords", 37},
      {"TableItemSelectedRecords", "Internal:TableItemSelectedRecords", 38},
      {"TableItemCalculateGrayValues", "Internal:TableItemCalculateGrayValues", 39},
      {"TTableItemAreRecordsSorted", "Internal:TTableItemAreRecordsSorted", 40},
      {"TableItemSortDataRecordsForTable", "Internal:TableItemSortDataRecordsForTable", 43},
      {"TableItemUniqueValueFrequencies", "Internal:TableItemUniqueValueFrequencies", 44},
      {"TTableItemValuesUnique", "Internal:TTableItemValuesUnique", 45},
      {"TableItemUniqueValueColors", "Internal:TableItemUniqueValueColors", 46},
      {"TableItemSortOrder", "Internal:TableItemSortOrder", 47},
      {"TableItemLocale", "Internal:TableItemLocale", 48},
      {"TTableItemOverrideDateTime", "Internal:TTableItemOverrideDateTime", 49},
      {"TableItemBinInfo", "Internal:TableItemBinInfo", 50},
      {"TableItemNativeChartValues", "Internal:TTableItemNativeChartValues", 51},
      {"TableItemNativeChartDataAndValues", "Internal:TTableItemNativeChartDataAndValues", 52},
      {"TableItemFilterValuesVisible", "Internal:TableItemFilterValuesVisible", 54},
      {"TEndUserStateFilterList", "Internal:TEndUserStateFilterList", 41},
      {"TEndUserChartSorting", "Internal:TEndUserChartSorting", 42},
      {"TTableItemActiveDashboardItem", "Internal:TableItemActiveDashboardItem", 55},
      {"TTableItemActiveSelectionFilters", "Internal:TableItemActiveSelectionFilters", 56},
      {"TableItemMineProcess", "Internal:TableItemMineProcess", 57},
      {"TableItemGraphLayout", "Internal:TableItemGraphLayout", 58},
      {"TableItemComplexityFilteredGraph", "Internal:TableItemComplexityFilteredGraph", 59},
      {"TableItemGrayValueUidsForFilter", "Internal:TableItemGrayValueUidsForFilter", 60},
      {"TableItemComplexitySliderPaths", "Internal:TableItemComplexitySliderPaths", 61},
      {"LUComboBox", "Combo box", 62},
      {"LUListBox", "List box", 63},
      {"LUControlSwitch", "Attribute selector", 64},
      {"LUExecuteActionButton", "Button", 65},
      {"LUCheckBox", "Check box", 66},
      {"LUCheckedListBox", "Checked list box", 67},
      {"LUDatePicker", "Date picker", 68},
      {"LUControlPeriod", "Period filter", 69},
      {"LUControlDateRange", "Internal:LUControlDateRange", 70},
      {"LUEditBox", "Edit box", 71},
      {"LURangeSelector", "Range filter", 72},
      {"LUSearchBox", "Search box", 73},
      {"LUProcessFilter", "Process filter", 74},
      {"LURadioButton", "Internal:LURadioButton", 75},
      {"LUChangeViewButton", "Internal:LUChangeViewButton", 76},
      {"RenderView", "Internal:RenderView", 77},
      {"RenderViewWeb", "Internal:RenderViewWeb", 78},
      {"RenderProcessGraph", "Internal:RenderProcessGraph", 79},
      {"RenderHTML", "Internal:RenderHTML", 80},
      {"RenderNativeChart", "Internal:RenderNativeChart", 81},
      {"AttributePlain", "Plain attribute", 82},
  };
  const auto& types = TTableItem::TypeList().List;
  const auto& humanNames = TableItemTypeHumanNames.List;
  // Fatal, because the loop indexes types by row number and would read past the end of a shorter
  // list.
  ASSERT_EQ(types.size(), std::size(rows));
  ASSERT_EQ(humanNames.size(), std::size(rows));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(types[i].name, rows[i].name) << "position " << i + 1;
    // at() throws on a position outside the list, such as a 0, which wraps to a huge index.
    const auto& human = humanNames.at(rows[i].humanPosition - 1);
    EXPECT_EQ(human.name, rows[i].human) << rows[i].name;
    // The same class in both lists: the human name is found for the registered name's objects.
    EXPECT_EQ(human.type_test, types[i].type_test) << rows[i].name;
  }
}

// A placeholder line for a class the registry does not name would be left over from a rename.
TEST(TableItemTypes, EveryPlaceholderIsARegisteredClass) {
  std::set<std::string> registered;
  for (const TRegistryRow& row : RegistryRows()) registered.insert(row.ClassName);
  for (const std::string& name : UnbuiltClasses()) EXPECT_TRUE(registered.contains(name)) << name;
}

// Names in both directions: what a stored name makes, how that item is written and shown, and for
// classes not built yet the refusal that names the class the registry gives for the name.
TEST(TableItemTypes, StoredNamesAndWhatTheyMake) {
  // A row with a refusal expects CreateByStoredTypeName to throw exactly that text, and its
  // written and human columns are not looked at. In the other rows written may differ from name:
  // LURadioButton makes an item that is saved as LUComboBox.
  const struct {
    const char* name;
    const char* written;
    const char* human;
    std::string refusal;
  } rows[] = {
      {"AttributeGhost", "AttributeGhost", "Ghost", ""},
      {"AttributeExpression", "AttributeExpression", "Expression", ""},
      {"AttributePlain", "AttributePlain", "Plain attribute", ""},
      {"AttributeDateBin", "AttributeDateBin", "Internal:TAttributeBin", ""},
      {"TableItemInstantiatedValueIndexes", "TableItemInstantiatedValueIndexes",
       "Internal:TTableItemInstantiatedValueIndexes", ""},
      {"TTableItemAreRecordsSorted", "TTableItemAreRecordsSorted", "Internal:TTableItemAreRecordsSorted", ""},
      {"TTableItemValuesUnique", "TTableItemValuesUnique", "Internal:TTableItemValuesUnique", ""},
      {"TableItemSortOrder", "TableItemSortOrder", "Internal:TableItemSortOrder", ""},
      {"TableItemPropagatedSelectedRecords", "TableItemPropagatedSelectedRecords",
       "Internal:TableItemPropagatedSelectedRecords", ""},
      {"TTableItemOverrideDateTime", "TTableItemOverrideDateTime", "Internal:TTableItemOverrideDateTime", ""},
      {"AttributeMetric", "AttributeMetric", "Metric", ""},
      {"TEndUserStateFilterList", "TEndUserStateFilterList", "Internal:TEndUserStateFilterList", ""},
      {"TTableItemActiveDashboardItem", "TTableItemActiveDashboardItem", "Internal:TableItemActiveDashboardItem", ""},
      {"TableItemLocale", "TableItemLocale", "Internal:TableItemLocale", ""},
      {"TEndUserChartSorting", "TEndUserChartSorting", "Internal:TEndUserChartSorting", ""},
      {"AttributeAction", "AttributeAction", "Action", ""},
      {"LUCheckBox", "LUCheckBox", "Check box", ""},
      {"LUEditBox", "LUEditBox", "Edit box", ""},
      {"EndUserStateCheckBox", "EndUserStateCheckBox", "Internal:EndUserStateCheckBox", ""},
      {"EndUserStateEditBox", "EndUserStateEditBox", "Internal:EndUserStateEditBox", ""},
      {"EndUserStateButton", "EndUserStateButton", "Internal:EndUserStateButton", ""},
      {"SelectedValueIndexesDummy", "SelectedValueIndexesDummy", "Internal:SelectedValueIndexesDummy", ""},
      // Old names that no longer match their class.
      {"AttributeTree", "AttributeTree", "Aggregate expression", ""},
      {"AttributeAggregate", "AttributeAggregate", "Lookup expression", ""},
      {"AttributeAttr", "AttributeAttr", "Switch expression", ""},
      {"AttributeOverallGraphData", "AttributeOverallGraphData", "Internal:TAttributeOverallGraphData", ""},
      // Second names of one class.
      {"LUComboBox", "LUComboBox", "Combo box", ""},
      {"LURadioButton", "LUComboBox", "Combo box", ""},
      {"LUExecuteActionButton", "LUExecuteActionButton", "Button", ""},
      {"LUChangeViewButton", "LUExecuteActionButton", "Button", ""},
      {"LUControlPeriod", "LUControlPeriod", "Period filter", ""},
      {"LUControlDateRange", "LUControlPeriod", "Period filter", ""},
      // Obsolete filters: the process filter is still registered, the distribution selector is not.
      {"LUProcessFilter", "LUProcessFilter", "Process filter", ""},
      {"LUDistSelector", "", "", "Unknown TypeName: LUDistSelector, application too new/old?"},
      {"LUControlSwitch", "LUControlSwitch", "Attribute selector", ""},
      {"EndUserStateSelector", "EndUserStateSelector", "Internal:EndUserStateSelector", ""},
  };
  TItemWorld world;
  for (const auto& row : rows) {
    if (!row.refusal.empty()) {
      EXPECT_EQ(ErrorText<lu::exception>([&] { TTableItem::CreateByStoredTypeName(row.name, world.Table); }),
                row.refusal)
          << row.name;
      continue;
    }
    const std::unique_ptr<TTableItem> item = TTableItem::CreateByStoredTypeName(row.name, world.Table);
    EXPECT_EQ(item->Table(), world.Table) << row.name;
    // Both lookups start from the object made, not from the name asked for. That is why a second
    // name is not kept: LUChangeViewButton gives an item whose type name is LUExecuteActionButton.
    EXPECT_EQ(TTableItem::TypeList().TypeNameOf(item.get()), row.written) << row.name;
    EXPECT_EQ(TableItemTypeHumanNames.TypeNameOf(item.get()), row.human) << row.name;
  }
}

// The classes that only their owners build fail in their table constructors; a document that names
// one is refused before anything is made.
TEST(TableItemTypes, CreatorsOfClassesMadeByTheirOwnersFail) {
  const std::string laterText =
      "The item is not loaded from the application file, so this constructor should never be called.";
  // The line column is the first line of the report, with the unit and line number of the
  // assertion, so moving the assertion means changing the row. RenderViewWeb, RenderHTML and
  // RenderNativeChart share one text because they fail in the same place.
  const struct {
    const char* name;
    const char* line;
    std::string text;
  } rows[] = {
      {"RenderView", "URenderView(40): Assertion failed: false.", ""},
      {"RenderViewWeb", "URenderDashboardItem(35): Assertion failed: false.", ""},
      {"RenderProcessGraph", "UMineProcess(53): Assertion failed: false.", laterText},
      {"RenderHTML", "URenderDashboardItem(35): Assertion failed: false.", ""},
      {"RenderNativeChart", "URenderDashboardItem(35): Assertion failed: false.", ""},
      {"TableItemMineProcess", "UTableItemMineProcess(141): Assertion failed: false.", ""},
      {"TableItemGraphLayout", "UTableItemGraphLayout(305): Assertion failed: false.", ""},
      {"TableItemComplexityFilteredGraph", "UTableItemComplexityFilteredGraph(72): Assertion failed: false.",
       laterText},
      {"TableItemComplexitySliderPaths", "UTableItemComplexitySliderPaths(301): Assertion failed: false.", laterText},
  };
  TItemWorld world;
  for (const auto& row : rows) {
    // The type list runs the constructor, which fails its assertion. CreateByStoredTypeName below
    // refuses the same name with an error message instead of an assertion report.
    const std::string report = AssertionReport([&] { TTableItem::TypeList().CreateByTypeName(row.name, world.Table); });
    EXPECT_EQ(report.substr(0, report.find('\n')), row.line) << row.name;
    // A report is the first line, a blank line, the message and a line end. With an empty message
    // that comes to three line ends in a row, which the first branch looks for; the second finds
    // the message between the same separators.
    if (row.text.empty()) {
      EXPECT_THAT(report, testing::StartsWith(std::string(row.line) + "\n\n\n")) << row.name;
    } else {
      EXPECT_THAT(report, HasSubstr("\n\n" + row.text + "\n")) << row.name;
    }
    EXPECT_EQ(ErrorText<lu::exception>([&] { TTableItem::CreateByStoredTypeName(row.name, world.Table); }),
              "A table item of type " + std::string(row.name) + " cannot be read from a document.")
        << row.name;
  }
}

// Every class that exists is made from its name, written under its first name, and read back into
// the same stored form.
TEST(TableItemTypes, EveryBuiltClassRoundTripsThroughTheDocumentForm) {
  TItemWorld world;
  // Classes taken up so far, including those skipped below because their owners make them.
  std::set<std::string> tried;
  for (const TRegistryRow& row : RegistryRows()) {
    // The order of the two conditions matters: an unbuilt class is passed over before insert runs
    // and so is not counted. insert gives false for a class already met, which skips second names;
    // an item made from one is saved under the first name and would fail the $type check below.
    if (UnbuiltClasses().contains(row.ClassName) || !tried.insert(row.ClassName).second) continue;
    // Their owners build them; their table constructors fail (see CreatorsOfClassesMadeByTheirOwnersFail).
    if (MadeByOwnerNames().contains(row.Name)) continue;
    std::unique_ptr<TTableItem> item = TTableItem::TypeList().CreateByTypeName(row.Name, world.Table);
    item->SetUID(NameUID(row.Name));
    item->SetName("Stored " + row.Name);
    const TBXMLNodePtr stored = MakeBXMLNode("Item");
    // tofromXML works in both directions: the load-save object decides whether the node is filled
    // or read.
    item->tofromXML(CurrentLoadSave(lseSaveXML), stored);
    ASSERT_NE(stored->FindChild("$type"), nullptr) << row.Name;
    EXPECT_EQ(stored->FindChild("$type")->Value(), row.Name) << row.Name;

    const std::unique_ptr<TTableItem> read = TTableItem::CreateByStoredTypeName(row.Name, world.Table);
    read->tofromXML(CurrentLoadSave(lseLoadXML), stored);
    EXPECT_EQ(typeid(*read), typeid(*item)) << row.Name;
    EXPECT_EQ(read->FUID, NameUID(row.Name)) << row.Name;
    const TBXMLNodePtr again = MakeBXMLNode("Item");
    // Save, load, save again: equal texts mean that loading kept what the first save wrote.
    read->tofromXML(CurrentLoadSave(lseSaveXML), again);
    if (row.ClassName == "TTableItemAction") {
      // A loaded action always has its two icons, empty ones where the document had none: the form
      // holds from the second save on.
      EXPECT_NE(again->FindChild("Icon"), nullptr);
      // The first form may lack the icons, so the comparison moves on by one load and save, from
      // the second form to the third.
      const std::unique_ptr<TTableItem> reread = TTableItem::CreateByStoredTypeName(row.Name, world.Table);
      reread->tofromXML(CurrentLoadSave(lseLoadXML), again);
      const TBXMLNodePtr third = MakeBXMLNode("Item");
      reread->tofromXML(CurrentLoadSave(lseSaveXML), third);
      EXPECT_EQ(JSONText(third), JSONText(again)) << row.Name;
      continue;
    }
    EXPECT_EQ(JSONText(again), JSONText(stored)) << row.Name;
  }
  // 81 rows less three second names (LURadioButton, LUChangeViewButton and LUControlDateRange)
  // leave 78 classes. As unbuilt classes are not counted, the number also drops when a registered
  // class is listed among the placeholders.
  EXPECT_EQ(tried.size(), 78u);
}

}  // namespace
}  // namespace DudizezAzevoz

/*
 * Builds an application with six tables in memory, saves its data set to a document and loads that
 * document into a second application, whose content is then checked. SaveDataSet and LoadDataSet
 * both run TMultiDataSet::tofromXML, and the mode inside TLoadSave decides whether it reads or
 * writes. Between the two steps a test may carry the document through its binary or JSON text
 * form, change single elements of it, or pretend that it has an older version. Tests on damaged
 * input expect either an exception with an exact message or a repaired data set with a log line.
 * The collected log is shared state, so it is emptied before and after each test of the common
 * fixture.
 */
#include "application/requests/UTableTreeJson.h"
#include "controls/UFilterProcess.h"
#include "fixtures/attributes/AttributeTesting.h"
#include "fixtures/common/ErrorText.h"
#include "data/UTableDatasource.h"
#include "data/UTableEdit.h"
#include "data/UTableJoin.h"
#include "data/UTablePersistent.h"
#include "datasources/UDatasourceFactory.h"
#include "datasources/UDatasourceTable.h"
#include "datasources/UDatasourceText.h"
#include "fixtures/storage/DocumentFormsTesting.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "json/UJSONBuilder.h"
#include "json/UParseJson.h"
#include "storage/document/UBXMLContainer.h"
#include "tableitems/UTableItemGhost.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::AddPlainAttribute;
using lu_test::ErrorText;
using testing::ElementsAre;
using testing::HasSubstr;

// SetUp adds the tables in this same order except that Persistent comes before System as here, so
// Orders, Globals and Edits stand at index 0, 1 and 2 of the saved "Tables" element. The tests
// that damage a document rely on those positions.
const TUID Orders(0x10, 1), Globals(0x20, 2), Edits(0x30, 3), Persistent(0x40, 4), System(0x50, 5), Join(0x60, 6);

// The text of a document: its JSON text for the JSON modes, else its binary form.
std::string TextOf(const TBXMLDocumentPtr& document, bool json) {
  // Both forms go through a string stream, so two documents can be compared with a plain string
  // comparison.
  TStringStream stream;
  if (json) {
    WriteBXMLJSON(stream, document->DocumentElement());
  } else {
    document->WriteToStream(stream);
  }
  return stream.TakeData();
}

// The version info goes into the document first, and the TLoadSave returned by that call drives
// the rest of the save. LoadDataSet reads the same version info back. The element name
// "MultiDataSet" has to be the same in both functions and in the tests that look inside a saved
// document.
TBXMLDocumentPtr SaveDataSet(TMultiDataSet& dataSet, TLoadSaveEnum mode) {
  auto document = NewBXMLDocument();
  const TBXMLNodePtr root = document->DocumentElementByName("root");
  const TLoadSave ls = WriteVersionInfo(*document, mode);
  dataSet.tofromXML(ls, root->GetOrAddChild("MultiDataSet"));
  return document;
}

// The current version is only the starting value, because FromVersionInfo takes the version from
// the document. The mode is set after that, so that the caller's load mode is the one in force
// when the data set is read.
void LoadDataSet(TMultiDataSet& dataSet, const TBXMLDocumentPtr& document, TLoadSaveEnum mode) {
  TLoadSave ls(mode, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
  ls.FromVersionInfo(*document);
  ls.SetMode(mode);
  dataSet.tofromXML(ls, document->DocumentElement()->GetOrAddChild("MultiDataSet"));
}

// An application with tables of six kinds, a table group, attribute groups in two levels and plain
// attributes of every data type.
class TableDocuments : public testing::Test {
 protected:
  TApplication App{nullptr};
  // This reference must be declared after App: members are initialised in the order of their
  // declaration, and it is bound to a part of App.
  TMultiDataSet& DataSet = App.MultiDataSet();

  void SetUp() override {
    // The seed is set before anything is built, so that identifiers drawn from the generator are
    // the same in every run.
    SetUUIDSeed(FixedUUIDSeed());
    // Drops the messages that earlier tests left behind; the log expectations below would
    // otherwise see them.
    TakeCollectedLogMessages();
    auto orders = std::make_unique<TTableDatasourceGeneric>();
    orders->FUID = Orders;
    orders->FName = "Orders";
    orders->ConnectionString.SetText("'driver={lufile};filename=orders.csv;'");
    orders->FDisplayName = "All orders";
    // Names the attribute "Name" by the UID that the loop below gives it, (0xA, 1). The attribute
    // does not exist yet at this point.
    orders->FViewerAttributesList = {{TUID(0xA, 1), "Name"}};
    // The data set takes over the table, so from here on it is reached through the returned
    // pointer.
    TTable* table = DataSet.AddTable(std::move(orders), TUID::TreeRootId(), 0);
    TUID groupParent = TUID::TreeRootId();
    TTableGroup* tableGroup = DataSet.AddTableGroup(groupParent);
    // Dragging works on node identifiers, not on table UIDs, so both nodes are looked up first.
    // Afterwards Orders sits below the table group, and DanglingTableTreeNodesAreDroppedOnLoad
    // needs that nesting to see a child move up.
    DataSet.TableTree.DragNode(DataSet.TableTree.FindNode(Orders)->NodeId,
                               DataSet.TableTree.FindNode(tableGroup->FUID)->NodeId, "DragOver");

    auto outer = std::make_unique<TAttributeGroup>();
    outer->FUID = TUID(0x6, 1);
    outer->Name = "Measures";
    outer->DisplayInViewer = true;
    // What is kept is the identifier of the tree node, not the UID of the group, since the calls
    // that add below a parent expect a node. The inner group is placed below the outer one in the
    // same way.
    const TUID outerNode = table->AddAttributeGroup(std::move(outer), TUID::TreeRootId(), 0)->NodeId;
    auto inner = std::make_unique<TAttributeGroup>();
    inner->FUID = TUID(0x6, 2);
    inner->Name = "Dates";
    const TUID innerNode = table->AddAttributeGroup(std::move(inner), outerNode, 0)->NodeId;

    // One row for each attribute; the last field places it below the inner group instead of the
    // outer one. Eleven rows and two groups give the 13 tree nodes that the tests count, so a new
    // row changes the expected numbers 11, 12 and 13 further down.
    const struct {
      const char* name;
      TAttributeDataType type;
      std::vector<std::string> values;
      bool inner;
    } attributes[] = {
        {"Name", adtString, {"b", "a"}, false},
        {"Count", adtInteger, {"3", "-1"}, false},
        {"Price", adtDouble, {"2.5", "NaN"}, false},
        {"Moment", adtDateTime, {"2021-03-01 12:30", ""}, true},
        {"Day", adtDate, {"2021-03-01", "2020-01-01"}, true},
        {"Clock", adtTime, {"12:30", "08:00"}, true},
        {"Length", adtDuration, {"1", "0.5"}, false},
        {"Amount", adtCurrency, {"2.50$", "1.00$"}, false},
        {"Share", adtPercentage, {"12.5%", "3%"}, false},
        {"Special", adtSpecialValue, {"x"}, false},
        {"Flag", adtBoolean, {"True", "False"}, false},
    };
    // UIDs follow the order of the rows: Name gets (0xA, 1), Count (0xA, 2), Price (0xA, 3) and so
    // on. Tests look these up directly, so a row inserted in the middle would shift them.
    uint64_t n = 1;
    for (const auto& a : attributes) {
      auto item = std::make_unique<TAttributePlain>(nullptr, a.name, a.type, a.values);
      item->SetUID(TUID(0xA, n++));
      table->AddAttributeWithNode(std::move(item), false, false, a.inner ? innerNode : outerNode, 0);
    }
    TAttribute* price = static_cast<TAttribute*>(table->FindAttribute(afUser, "Price", loSearchCurrentTableOnly));
    // CarryAttributesGroupsAndTree reads the width, the colour flag, the drilldown target and the
    // palette back from the loaded copy. A field that is forgotten in saving or loading shows
    // there.
    price->FColumnWidth = 80;
    price->ValueIsColorValue = true;
    price->FDrilldownAttribute.UID = TUID(0xA, 1);
    TPaletteSettings palette;
    palette.SetByUser = true;
    palette.Type = ptDiv;
    palette.SeqHue = {10.0, 200.0};
    palette.FixedColors = {0xFF102030u};
    price->FPalette = palette;

    auto globals = std::make_unique<TTableGlobal>();
    globals->FUID = Globals;
    globals->FName = "Globals";
    TTable* global = DataSet.AddTable(std::move(globals), TUID::TreeRootId(), 0);
    // The only attribute outside Orders. It lets a test see that an attribute returns to its own
    // table, and another that a UID clash is noticed across two tables.
    auto today = std::make_unique<TAttributePlain>(nullptr, "Today", adtDate, std::vector<std::string>{"2021-01-01"});
    today->SetUID(TUID(0xB, 1));
    global->AddAttributeWithNode(std::move(today), false, false, TUID::TreeRootId(), 0);

    // Adds an empty table at the top of the tree and hands its ownership to the data set. The
    // calls below append in order, which fixes the index of each table in the saved document.
    const auto add = [&](std::unique_ptr<TTable> t, const TUID& uid, const char* name) {
      t->FUID = uid;
      t->FName = name;
      DataSet.AddTable(std::move(t), TUID::TreeRootId(), 0);
    };
    add(std::make_unique<TTableEdit>(), Edits, "Edits");
    add(std::make_unique<TTablePersistent>(), Persistent, "Kept");
    // The user scope of a system table makes it global whenever it is loaded.
    auto users = std::make_unique<TTableSystem>();
    // Set before the first save for that reason. With false here, loading would turn the flag on,
    // the second save would differ from the first and the byte comparison would fail.
    users->FMayBeGlobal = true;
    add(std::move(users), System, "Users");
    add(std::make_unique<TTableJoin>(), Join, "Joined");
  }
  void TearDown() override { TakeCollectedLogMessages(); }
};

// Save and Load must belong together, XML with XML and JSON with JSON. ViaJsonText chooses the
// text that carries the document between the two applications and also the text that TextOf
// compares.
struct TModeCase {
  const char* Name;
  TLoadSaveEnum Save;
  TLoadSaveEnum Load;
  bool ViaJsonText;
};

// The parameter comes in as a second base class, so the same data can serve plain tests and
// parameterised ones without a second SetUp.
class TableDocumentModes : public TableDocuments, public testing::WithParamInterface<TModeCase> {};

// Saved, carried in its binary or JSON text form, read into a new application and saved again, the
// document is the same byte for byte.
TEST_P(TableDocumentModes, ReadBackUnchanged) {
  const TModeCase& c = GetParam();
  const TBXMLDocumentPtr first = SaveDataSet(DataSet, c.Save);
  // Loading goes into a second application, so the original data set stays as it was and can be
  // compared with the copy.
  TApplication copy(nullptr);
  LoadDataSet(copy.MultiDataSet(), lu_test::CarriedOver(first, c.ViaJsonText), c.Load);
  // The copy is saved in the mode of the first save. Anything that loading drops, adds or reorders
  // then shows up as a difference in the text.
  const TBXMLDocumentPtr second = SaveDataSet(copy.MultiDataSet(), c.Save);
  EXPECT_EQ(TextOf(second, c.ViaJsonText), TextOf(first, c.ViaJsonText));

  TMultiDataSet& loaded = copy.MultiDataSet();
  // Equal text alone would also hold if both saves left something out, so the loaded objects are
  // checked as well. A wrong table count ends the test here, before the lookups by UID.
  ASSERT_EQ(loaded.Tables.size(), 6u);
  EXPECT_EQ(loaded.GetTableByUID(Orders)->TypeName(), "TableDataGeneric");
  EXPECT_EQ(loaded.GetTableByUID(Join)->TypeName(), "TableLeftJoin");
  EXPECT_EQ(loaded.GetTableByUID(Orders)->FDisplayName, "All orders");
  EXPECT_EQ(loaded.TableGroups.size(), 1u);
  EXPECT_EQ(loaded.TableTree.size(), DataSet.TableTree.size());
}

// The JSON forms carry a table's plain properties only; the document forms carry everything.
class TableDocumentForms : public TableDocuments, public testing::WithParamInterface<TModeCase> {};

// Byte equality cannot tell whether a value was ever written. This test therefore compares the
// loaded objects with the values that SetUp assigned.
TEST_P(TableDocumentForms, CarryAttributesGroupsAndTree) {
  const TModeCase& c = GetParam();
  TApplication copy(nullptr);
  LoadDataSet(copy.MultiDataSet(), lu_test::CarriedOver(SaveDataSet(DataSet, c.Save), c.ViaJsonText), c.Load);
  TTable* orders = copy.MultiDataSet().GetTableByUID(Orders);
  ASSERT_EQ(orders->AttributeCount(), 11);
  ASSERT_EQ(orders->FAttributeGroups.size(), 2u);
  EXPECT_TRUE(orders->GetAttributeGroup(TUID(0x6, 1))->DisplayInViewer);
  // Eleven attributes plus the nodes of the two groups make 13.
  EXPECT_EQ(orders->AttributeTree.size(), 13u);
  // The cast checks that the loader made the same class again, not just some item under this UID.
  auto* price = dynamic_cast<TAttributePlain*>(copy.MultiDataSet().GetAttributeByUID(TUID(0xA, 3)));
  ASSERT_NE(price, nullptr);
  EXPECT_EQ(price->TypedSettings().ValuesType, adtDouble);
  EXPECT_THAT(price->TypedSettings().Values, ElementsAre("2.5", "NaN"));
  EXPECT_EQ(price->FColumnWidth, 80);
  EXPECT_TRUE(price->ValueIsColorValue);
  EXPECT_EQ(price->FDrilldownAttribute.UID, TUID(0xA, 1));
  // The palette is compared as a whole with the one in the source data set, so each field that its
  // comparison covers is included without being listed here.
  EXPECT_TRUE(price->FPalette == static_cast<TAttribute*>(DataSet.GetAttributeByUID(TUID(0xA, 3)))->FPalette);
  EXPECT_EQ(copy.MultiDataSet().GetAttributeByUID(TUID(0xB, 1))->Table()->FUID, Globals);
}

// The last argument turns the Name field into the suffix of the test name. Google Test accepts
// only letters, digits and underscores there, and each name may occur once in a suite.
INSTANTIATE_TEST_SUITE_P(Modes, TableDocumentModes,
                         testing::Values(TModeCase{"XmlInBinaryForm", lseSaveXML, lseLoadXML, false},
                                         TModeCase{"XmlAsJsonText", lseSaveXML, lseLoadXML, true},
                                         TModeCase{"Json", lseSaveJson, lseLoadJson, true}),
                         [](const auto& row) { return std::string(row.param.Name); });

// The pair for JSON is left out on purpose: it carries no attributes, so the count of 11 could not
// hold.
INSTANTIATE_TEST_SUITE_P(Forms, TableDocumentForms,
                         testing::Values(TModeCase{"XmlInBinaryForm", lseSaveXML, lseLoadXML, false},
                                         TModeCase{"XmlAsJsonText", lseSaveXML, lseLoadXML, true}),
                         [](const auto& row) { return std::string(row.param.Name); });

TEST_F(TableDocuments, HashModeWritesTheIdentifyingKeysOnly) {
  auto document = NewBXMLDocument();
  const TBXMLNodePtr root = document->DocumentElementByName("root");
  // Version info and table are written below the same root, which is why "LumoraVersionInfo" is
  // the first key in the expected list.
  const TLoadSave ls = WriteVersionInfo(*document, lseSaveForHash);
  DataSet.GetTableByUID(Orders)->tofromXML(ls, root);
  std::vector<std::string> keys;
  for (const TBXMLNodePtr& child : root->FChildNodes) keys.push_back(child->FName);
  // ElementsAre compares the order as well as the names, so a field that is added, removed or
  // moved in this mode fails here. The display name "All orders", which SetUp assigns, is not in
  // the list: changing it leaves these keys alone.
  EXPECT_THAT(keys, ElementsAre("LumoraVersionInfo", "FUID", "$type", "Name", "MayBeGlobal", "DispreferForPropagation",
                                "LiveData", "OrganizationUnionExpr", "ShareId", "QueryPriority",
                                "AddOrganizationCodeAttr", "TableScope", "ConnectionString", "QueryString"));
}

TEST_F(TableDocuments, JsonSaveOfTheGlobalTableListsTheEightTags) {
  auto document = NewBXMLDocument();
  const TBXMLNodePtr root = document->DocumentElementByName("root");
  // The TLoadSave is made directly and no version info is written, so the root holds nothing but
  // what the table itself writes.
  DataSet.GetTableByUID(Globals)->tofromXML(
      TLoadSave(lseSaveJson, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion), root);
  TStringStream text;
  WriteBXMLJSON(text, root);
  EXPECT_THAT(text.Data(), HasSubstr("\"$type\":\"XMLTAgGlobalTable\""));
  // Next to the type tag the JSON form carries the list of tags to choose from. The text is
  // matched as one piece, so spelling, upper and lower case and order all count.
  EXPECT_THAT(
      text.Data(),
      HasSubstr("\"$type-$type\":{\"type\":\"TypeTag\",\"values\":[\"XMLTagTableDataSource\",\"TableDataGeneric\","
                "\"XMLTableEdit\",\"XMLTablePersistent\",\"XMLTableAuthentication\",\"TableLeftJoin\","
                "\"XMLTAgGlobalTable\",\"Internal:TVirtualTableJoin\"]}"));
}

TEST_F(TableDocuments, TemporaryAttributesAreNeverSaved) {
  TTable* orders = DataSet.GetTableByUID(Orders);
  auto temporary = std::make_unique<TAttributePlain>(nullptr, "Tmp", adtString, std::vector<std::string>{});
  // Marked as temporary before the table takes it over, because ownership is moved away in the
  // next statement.
  temporary->TempAttributeFor = taExpressionEditor;
  orders->AddAttribute(std::move(temporary), false, false);
  TApplication copy(nullptr);
  LoadDataSet(copy.MultiDataSet(), lu_test::CarriedOver(SaveDataSet(DataSet, lseSaveXML), false), lseLoadXML);
  // The source table holds 12 attributes at this point, and the temporary one is the only one that
  // does not reach the copy.
  EXPECT_EQ(copy.MultiDataSet().GetTableByUID(Orders)->AttributeCount(), 11);
}

// The registry: exact classes, the tags as stored, the human names, and objects made in their default state.
TEST(TableTypes, RegistryNamesAndCreatesEveryClass) {
  // The human names are kept in a list of their own, so a new table class needs an entry in both;
  // the comparison of sizes notices when one was forgotten.
  const std::vector<std::string> tags = TTable::TypeList().Names();
  ASSERT_EQ(tags.size(), 8u);
  EXPECT_EQ(TableTypeHumanNames.List.size(), tags.size());
  for (const std::string& tag : tags) {
    const std::unique_ptr<TTable> table = TTable::TypeList().CreateByTypeName(tag);
    // Goes from tag to object and back to tag, which fails if two classes share a tag or a tag
    // creates the wrong class.
    EXPECT_EQ(table->TypeName(), tag);
  }
  EXPECT_EQ(TableTypeHumanNames.TypeNameOf(TTable::TypeList().CreateByTypeName("XMLTableAuthentication").get()),
            "System table");
  EXPECT_TRUE(TTable::TypeList().CreateByTypeName("XMLTAgGlobalTable")->FMayBeGlobal);
  // The lookup is exact about upper and lower case: the stored tag has "TAg", and the same word
  // with "Tag" is unknown. Correcting the odd spelling in the registry would make saved
  // applications unreadable.
  EXPECT_EQ(ErrorText<lu::exception>([] { TTable::TypeList().CreateByTypeName("XMLTagGlobalTable"); }),
            "Unknown TypeName: XMLTagGlobalTable, application too new/old?");
}

// A system table starts with its members value-initialised, not from zeroed memory.
TEST(TableTypes, SystemAndPersistentTablesStartEmpty) {
  // Objects are made through the registry as they are on loading, so the defaults checked here are
  // the ones a document starts from when it lacks a field.
  const auto system = TTable::TypeList().CreateByTypeName("XMLTableAuthentication");
  const auto* s = dynamic_cast<const TTableSystem*>(system.get());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->FPrefetchedData, nullptr);
  EXPECT_EQ(s->FTableScope, atsUser);
  EXPECT_TRUE(s->FName.empty());
  EXPECT_TRUE(s->AttributeTree.empty());
  const auto persistent = TTable::TypeList().CreateByTypeName("XMLTablePersistent");
  const auto* p = dynamic_cast<const TTablePersistent*>(persistent.get());
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->FPrefetchedData, nullptr);
  EXPECT_TRUE(p->FPersistentKey.empty());
  EXPECT_EQ(p->FTableScope, ptsUser);
  EXPECT_EQ(p->FSessionDatabase, nullptr);
  const auto virtualJoin = TTable::TypeList().CreateByTypeName("Internal:TVirtualTableJoin");
  const auto* v = dynamic_cast<const TVirtualTableJoin*>(virtualJoin.get());
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->FExpression.Settings().AllowedScopes.Bits(), 260u);
}

// Writes the cache state of one table, reads it into a table of the same class and then tries a
// table of another class. Both tables of the first part are TTableGlobal, so the type check passes
// there.
TEST(TableCacheState, RoundTripAndTypeCheck) {
  TTableGlobal global;
  global.FDependencies = {TUID(1, 2), TUID(3, 4)};
  global.FInputHash = {1, 2};
  global.FOutputHash = {3, 4};
  global.FSettingsHash = {5, 6};
  global.FSettingsText = "{}";
  global.FInitMessages = {"b", "a"};
  global.FCreationStamp = 44197.25;
  TStringStream stream;
  global.tofromCacheChecked(lu_test::CurrentSave(), stream);
  // The bytes are kept as a string because each read needs a stream of its own that starts at the
  // beginning.
  const std::string record = stream.Data();

  TTableGlobal copy;
  TStringStream in(record);
  copy.tofromCacheChecked(lu_test::CurrentLoad(), in);
  EXPECT_EQ(copy.FDependencies, global.FDependencies);
  EXPECT_EQ(copy.FOutputHash, global.FOutputHash);
  EXPECT_EQ(copy.FSettingsHash, global.FSettingsHash);
  EXPECT_EQ(copy.FInitMessages, global.FInitMessages);
  EXPECT_EQ(copy.FCreationStamp.Val(), 44197.25);

  // A table of another type whose cache state holds nothing beyond the table's own.
  lu_test::TTestTable other("Other", TUID(9, 9));
  TStringStream again(record);
  EXPECT_EQ(ErrorText<TLoadAttrCacheException>([&] { other.tofromCacheChecked(lu_test::CurrentLoad(), again); }),
            "Table types differ");

  // A record written before the type tag was stored has none and is read without the check.
  TStringStream old;
  // Writer and reader both get the version just before MajorTableTypeInCacheState. With different
  // versions, one side would expect the type tag and the other would not, and the fields after it
  // would be read from the wrong place.
  global.tofromCacheChecked(lu_test::BeforeMajor(lseSaveBinary, MajorTableTypeInCacheState), old);
  TStringStream oldIn(old.Data());
  EXPECT_NO_THROW(other.tofromCacheChecked(lu_test::BeforeMajor(lseLoadBinary, MajorTableTypeInCacheState), oldIn));
  // Shows that the record was really read into the table of the other class, and not merely
  // skipped without an exception.
  EXPECT_EQ(other.FSettingsText, "{}");
}

// One good document and named one-field mutations of it, each refused with its message.
struct TDamage {
  // Mutate receives the "MultiDataSet" element and changes it in place. Message is compared as a
  // whole, so a reworded error text has to be changed here too.
  const char* Name;
  std::function<void(const TBXMLNodePtr& dataSet)> Mutate;
  const char* Message;
};

// Returns the node inside the document, not a copy, so a change made through it is what gets
// loaded. The index follows the order in SetUp: 0 is Orders, 1 is Globals, 2 is Edits.
TBXMLNodePtr TableElement(const TBXMLNodePtr& dataSet, size_t index) {
  return dataSet->FindChild("Tables")->FChildNodes.at(index);
}

// Gives the first attribute of the first table an internal use ("TempAttributeFor").
std::function<void(const TBXMLNodePtr&)> MarkFirstAttributeAsInternal(const char* use) {
  // Only the pointer is captured, not the text, so the argument must outlive the returned
  // function; string literals do. GetOrAddChild makes this work whether or not the save wrote the
  // field.
  return [use](const TBXMLNodePtr& d) {
    TableElement(d, 0)->FindChild("Attributes")->FChildNodes[0]->GetOrAddChild("TempAttributeFor")->SetValue(use);
  };
}

class DamagedTableDocuments : public TableDocuments, public testing::WithParamInterface<TDamage> {};

TEST_P(DamagedTableDocuments, AreRefusedWithClearErrors) {
  const TBXMLDocumentPtr document = lu_test::CarriedOver(SaveDataSet(DataSet, lseSaveXML), false);
  // The change is made after the document was carried over, so nothing that happens on the way can
  // alter or reject it before the load.
  GetParam().Mutate(document->DocumentElement()->FindChild("MultiDataSet"));
  TApplication copy(nullptr);
  // These kinds of damage stop the load with an exception. Tree nodes that point nowhere are
  // treated differently: the tests further down expect them to be repaired and logged.
  EXPECT_EQ(ErrorText<lu::exception>([&] { LoadDataSet(copy.MultiDataSet(), document, lseLoadXML); }),
            GetParam().Message);
}

INSTANTIATE_TEST_SUITE_P(
    Mutations, DamagedTableDocuments,
    testing::Values(
        TDamage{"UnknownTableType",
                [](const TBXMLNodePtr& d) { TableElement(d, 0)->FindChild("$type")->SetValue("TableRight"); },
                "Unknown TypeName: TableRight, application too new/old?"},
        TDamage{"TableWithoutType",
                [](const TBXMLNodePtr& d) { TableElement(d, 0)->RemoveChild(TableElement(d, 0)->FindChild("$type")); },
                "Unknown TypeName: , application too new/old?"},
        TDamage{"UnknownAttributeType",
                [](const TBXMLNodePtr& d) {
                  // Index 0 of the attributes is "Name", the first row in SetUp.
                  TableElement(d, 0)->FindChild("Attributes")->FChildNodes[0]->FindChild("$type")->SetValue("Nope");
                },
                "Unknown TypeName: Nope, application too new/old?"},
        TDamage{"TwoTablesWithOneUID",
                [](const TBXMLNodePtr& d) {
                  // Edits receives the UID of Orders. Orders is accepted first, so the message
                  // names the later table, Edits.
                  TableElement(d, 2)->FindChild("FUID")->SetValue(TableElement(d, 0)->FindChild("FUID")->FValue);
                },
                "Unable to load table: Edits. Its UID is missing or used twice"},
        TDamage{"TwoAttributesWithOneUID",
                [](const TBXMLNodePtr& d) {
                  // Count receives the UID of Name. The message prints (0xA, 1) as two halves of
                  // 16 hexadecimal digits each.
                  const auto attributes = TableElement(d, 0)->FindChild("Attributes");
                  attributes->FChildNodes[1]->FindChild("UID")->SetValue(
                      attributes->FChildNodes[0]->FindChild("UID")->FValue);
                },
                "Unable to load table: Orders. Two attributes have the UID 000000000000000A0000000000000001"},
        // 26 is the use of the value-frequency helpers, which the program makes on demand.
        TDamage{"AttributeMarkedAsCachedHelper", MarkFirstAttributeAsInternal("26"),
                "Unable to load table: Orders. Attribute Name is an internal cached item"},
        TDamage{"AttributeInTwoTables",
                [](const TBXMLNodePtr& d) {
                  // Today in Globals receives the UID of Name in Orders. Each table is sound on
                  // its own here, so only a check across the tables can find the clash, and it
                  // reports the table that comes later.
                  TableElement(d, 1)
                      ->FindChild("Attributes")
                      ->FChildNodes[0]
                      ->FindChild("UID")
                      ->SetValue(TableElement(d, 0)->FindChild("Attributes")->FChildNodes[0]->FindChild("UID")->FValue);
                },
                "Unable to load table: Globals. Another table has an attribute with the UID "
                "000000000000000A0000000000000001"},
        TDamage{"AttributeGroupWithoutUID",
                [](const TBXMLNodePtr& d) {
                  const auto group = TableElement(d, 0)->FindChild("AttributeGroups")->FChildNodes[0];
                  group->RemoveChild(group->FindChild("FUID"));
                },
                "Unable to load table: Orders. Its attribute groups are damaged"},
        TDamage{"TableGroupTwice",
                [](const TBXMLNodePtr& d) {
                  const auto groups = d->FindChild("TableGroups");
                  // The same node is entered a second time rather than copied, which is enough to
                  // make one UID appear twice.
                  groups->FChildNodes.push_back(groups->FChildNodes[0]);
                },
                "Unable to load the table groups: a group has no UID or one used twice"}),
    [](const auto& row) { return std::string(row.param.Name); });

// A tree node that names nothing of its table is dropped when the document loads; its children move up.
TEST_F(TableDocuments, DanglingTreeNodesAreDroppedOnLoad) {
  const TBXMLDocumentPtr document = lu_test::CarriedOver(SaveDataSet(DataSet, lseSaveXML), false);
  const auto tree = TableElement(document->DocumentElement()->FindChild("MultiDataSet"), 0)->FindChild("AttributeTree");
  // The first node of the tree belongs to the outer group. It now names (0x6, 9), a UID that no
  // group or attribute has, while the nodes below it still refer to it as their parent.
  tree->FChildNodes[0]->FindChild("itemid")->FindChild("UID")->SetValue(TUID(0x6, 9).ToString());
  TApplication copy(nullptr);
  LoadDataSet(copy.MultiDataSet(), document, lseLoadXML);
  const TTable* orders = copy.MultiDataSet().GetTableByUID(Orders);
  // One of the 13 nodes is gone. The inner group (0x6, 2) was below the dropped node and is now at
  // the top.
  EXPECT_EQ(orders->AttributeTree.size(), 12u);
  EXPECT_EQ(orders->AttributeTree.FindNode(TUID(0x6, 2))->Parent.UID, TUID::TreeRootId());
  EXPECT_THAT(TakeCollectedLogMessages(), testing::Contains(HasSubstr("names no attribute or group of the table")));
  TJSONArray array;
  EXPECT_NO_THROW(copy.MultiDataSet().GetTableByUID(Orders)->JsonAttributeTreeChecked(array, TUID(1, 2)));
}

// A table-tree node of a table or group that the document does not hold is dropped when it loads; the
// children of a dropped group move up, and the designer's table tree can be written.
TEST_F(TableDocuments, DanglingTableTreeNodesAreDroppedOnLoad) {
  const TBXMLDocumentPtr document = lu_test::CarriedOver(SaveDataSet(DataSet, lseSaveXML), false);
  const TBXMLNodePtr dataSet = document->DocumentElement()->FindChild("MultiDataSet");
  const TBXMLNodePtr tables = dataSet->FindChild("Tables");
  // Removes Edits, the table at index 2, but leaves its node in the table tree. Clearing the table
  // groups does the same to the node above Orders.
  tables->FChildNodes.erase(tables->FChildNodes.begin() + 2);
  dataSet->FindChild("TableGroups")->FChildNodes.clear();
  TApplication copy(nullptr);
  LoadDataSet(copy.MultiDataSet(), document, lseLoadXML);
  const TNodeTree& tree = copy.MultiDataSet().TableTree;
  // Two nodes go, those of Edits and of the table group. Orders keeps its node, which moves from
  // the group to the top.
  EXPECT_EQ(tree.size(), DataSet.TableTree.size() - 2);
  EXPECT_EQ(tree.FindNode(Edits), nullptr);
  EXPECT_EQ(tree.FindNode(Orders)->Parent.UID, TUID::TreeRootId());
  EXPECT_THAT(TakeCollectedLogMessages(), testing::Contains(HasSubstr("names no table or table group")));
  EXPECT_NO_THROW(copy.MultiDataSet().TableTreeJson(true));
}

// A stored node without a parent, in the table tree or in an attribute tree, is put at the top.
TEST_F(TableDocuments, TreeNodesWithoutParentGoToTheTop) {
  const TBXMLDocumentPtr document = lu_test::CarriedOver(SaveDataSet(DataSet, lseSaveXML), false);
  const TBXMLNodePtr dataSet = document->DocumentElement()->FindChild("MultiDataSet");
  const TBXMLNodePtr attributeNode = TableElement(dataSet, 0)->FindChild("AttributeTree")->FChildNodes[3];
  // Takes away the whole parent element, unlike the tests above, where the parent is named but the
  // node's own item is unknown.
  attributeNode->RemoveChild(attributeNode->FindChild("parentid"));
  const TBXMLNodePtr tableNode = dataSet->FindChild("TableTree")->FChildNodes[1];
  tableNode->RemoveChild(tableNode->FindChild("parentid"));
  TApplication copy(nullptr);
  LoadDataSet(copy.MultiDataSet(), document, lseLoadXML);
  // Both nodes are found under the index they had in the document, since this repair changes the
  // parent and neither removes nor reorders nodes.
  EXPECT_EQ(copy.MultiDataSet().TableTree[1]->Parent.UID, TUID::TreeRootId());
  EXPECT_EQ(copy.MultiDataSet().GetTableByUID(Orders)->AttributeTree[3]->Parent.UID, TUID::TreeRootId());
  EXPECT_THAT(TakeCollectedLogMessages(), testing::Contains(HasSubstr("has no parent and is put at the top")));
  EXPECT_NO_THROW(copy.MultiDataSet().TableTreeJson(true));
}

TEST(TableFilterOfOldData, OnlyTrueOrEmptyLoads) {
  // Builds the smallest table document with a filter and reads it as a file of the given major
  // version. The name is included because the error message quotes it.
  const auto load = [](const std::string& filter, int32_t major) {
    auto node = MakeBXMLNode("root");
    node->AddChild("Name")->SetValue("T");
    node->AddChild("TableFilterExpr")->SetValue(filter);
    TTableGlobal table;
    table.tofromXML(lu_test::VersionLoadSave(lseLoadXML, major, CurrentMinorFormatVersion), node);
  };
  // Blanks and tabs around the word and its upper case do not matter, so " TRUE \t" counts as a
  // filter that lets everything through.
  EXPECT_NO_THROW(load(" TRUE \t", MajorNoTableFilterExpression - 1));
  EXPECT_NO_THROW(load("", MajorNoTableFilterExpression - 1));
  EXPECT_EQ(ErrorText<lu::exception>([&] { load("a > 1", MajorNoTableFilterExpression - 1); }),
            "Unable to load table: T. It uses a table filter");
  // From this version on the field no longer stops the load; the same text was refused one version
  // earlier.
  EXPECT_NO_THROW(load("a > 1", MajorNoTableFilterExpression));
}

// The saved data set with the first attribute of the first table stored under another class name.
TBXMLDocumentPtr WithFirstAttributeStoredAs(TMultiDataSet& dataSet, const std::string& type) {
  const TBXMLDocumentPtr document = lu_test::CarriedOver(SaveDataSet(dataSet, lseSaveXML), false);
  const auto attributes =
      TableElement(document->DocumentElement()->FindChild("MultiDataSet"), 0)->FindChild("Attributes");
  // Only the class name changes. The other fields are still those that a plain attribute wrote, so
  // the class named here has to cope with them.
  attributes->FChildNodes[0]->FindChild("$type")->SetValue(type);
  return document;
}

TEST_F(TableDocuments, ObsoleteFilterLoadsAsGhost) {
  const TBXMLDocumentPtr document = WithFirstAttributeStoredAs(DataSet, "LUDistSelector");
  TApplication copy(nullptr);
  LoadDataSet(copy.MultiDataSet(), document, lseLoadXML);
  // The ghost keeps the UID (0xA, 1), so the references to it, such as the drilldown of Price,
  // still find an item.
  auto* ghost = dynamic_cast<TTableItemGhost*>(copy.MultiDataSet().GetAttributeByUID(TUID(0xA, 1)));
  ASSERT_NE(ghost, nullptr);
  EXPECT_EQ(ghost->Category(), catFilter);
  EXPECT_THAT(
      TakeCollectedLogMessages(),
      testing::Contains(HasSubstr("Warning: An obsolete filter has been removed and is replaced with a ghost")));
}

// A process filter is read as the class its registered name names; as a ghost it would be lost on the
// next save. Saved applications hold such filters under that name.
TEST_F(TableDocuments, AStoredProcessFilterIsNotTurnedIntoAGhost) {
  auto filter = std::make_unique<TFilterProcess>(DataSet.GetTableByUID(Orders));
  filter->SetUID(TUID(0xF, 1));
  DataSet.GetTableByUID(Orders)->AddAttribute(std::move(filter), false, false);
  const TBXMLDocumentPtr saved = lu_test::CarriedOver(SaveDataSet(DataSet, lseSaveXML), false);
  const auto attributes = TableElement(saved->DocumentElement()->FindChild("MultiDataSet"), 0)->FindChild("Attributes");
  // The filter was added last, so it is the last element of the saved attributes.
  EXPECT_EQ(attributes->FChildNodes.back()->FindChild("$type")->FValue, "LUProcessFilter");

  // The document is saved again from the data set and then changed, so it holds the added filter
  // and, in addition, the attribute "Name" under the filter's class name. The check below is about
  // the latter.
  const TBXMLDocumentPtr document = WithFirstAttributeStoredAs(DataSet, "LUProcessFilter");
  TApplication copy(nullptr);
  LoadDataSet(copy.MultiDataSet(), document, lseLoadXML);
  EXPECT_NE(dynamic_cast<TFilterProcess*>(copy.MultiDataSet().GetAttributeByUID(TUID(0xA, 1))), nullptr);
}

// A temporary item read from a document stays in the table until the next save leaves it out.
TEST_F(TableDocuments, AStoredTemporaryItemLoadsAndTheNextSaveLeavesItOut) {
  const TBXMLDocumentPtr document = lu_test::CarriedOver(SaveDataSet(DataSet, lseSaveXML), false);
  // 1 is the use of a join's helper items, which are never saved.
  MarkFirstAttributeAsInternal("1")(document->DocumentElement()->FindChild("MultiDataSet"));
  TApplication copy(nullptr);
  LoadDataSet(copy.MultiDataSet(), document, lseLoadXML);
  const TTableItem* temporary = copy.MultiDataSet().GetAttributeByUID(TUID(0xA, 1));
  ASSERT_NE(temporary, nullptr);
  EXPECT_FALSE(temporary->SaveInApplication());
  const TBXMLDocumentPtr again = lu_test::CarriedOver(SaveDataSet(copy.MultiDataSet(), lseSaveXML), false);
  TApplication reloaded(nullptr);
  LoadDataSet(reloaded.MultiDataSet(), again, lseLoadXML);
  // This lookup makes nothing on demand, so an item that was left out comes back as null. The next
  // attribute, (0xA, 2), shows that only the marked one is gone.
  EXPECT_EQ(reloaded.MultiDataSet().GetAttributeByUIDNoCreate(TUID(0xA, 1)), nullptr);
  EXPECT_NE(reloaded.MultiDataSet().GetAttributeByUIDNoCreate(TUID(0xA, 2)), nullptr);
}

TEST_F(TableDocuments, OldDataSourceTablesBecomeConnectionStringTables) {
  auto old = std::make_unique<TTableDatasourceOld>();
  old->FUID = TUID(0x70, 7);
  old->FName = "Legacy";
  old->DataSource->TextSource->SetFilename("legacy.csv");
  // The pointer is kept because the expected connection string is worked out from this unconverted
  // table later on.
  TTable* legacy = DataSet.AddTable(std::move(old), TUID::TreeRootId(), 0);
  auto code = std::make_unique<TAttributePlain>(nullptr, "Code", adtString, std::vector<std::string>{"x"});
  code->SetUID(TUID(0xC, 1));
  legacy->AddAttribute(std::move(code), false, false);
  const TBXMLDocumentPtr saved = lu_test::CarriedOver(SaveDataSet(DataSet, lseSaveXML), false);

  // The minor version comes from the caller. LoadDataSet cannot be used here, since it would take
  // the version from the document, which was saved as a current one. The application is returned
  // whole because its data set must outlive the checks.
  const auto loadAt = [&](TVersionSet minor) {
    auto copy = std::make_unique<TApplication>(nullptr);
    TLoadSave ls(lseLoadXML, ApplicationCurrentMajorVersion, std::move(minor));
    copy->MultiDataSet().tofromXML(ls, saved->DocumentElement()->FindChild("MultiDataSet"));
    return copy;
  };
  // One below the version that brought the generic tables, with no extra versions listed, so the
  // old table is converted.
  const auto before = loadAt(TVersionSet(MinorGenericDatasourceTables - 1, {}));
  const auto* converted = dynamic_cast<TTableDatasourceGeneric*>(before->MultiDataSet().GetTableByUID(TUID(0x70, 7)));
  ASSERT_NE(converted, nullptr);
  std::string expected;
  std::string query;
  // The expected text comes from the same function the program offers for building it. The check
  // for the file name after it makes sure that the comparison is not between two empty strings.
  ASSERT_TRUE(BuildDriverConnectionString(*dynamic_cast<const TTableDatasourceOld&>(*legacy).DataSource, expected, query));
  EXPECT_THAT(expected, HasSubstr("filename=legacy.csv;"));
  EXPECT_EQ(converted->ConnectionString.Text(), expected);
  EXPECT_EQ(converted->TableScope, dsServer);
  EXPECT_EQ(converted->Name(), "Legacy");
  // The attribute must belong to the new table object, not to the one it replaced, and the tree
  // still finds the table under its old UID.
  EXPECT_EQ(before->MultiDataSet().GetAttributeByUID(TUID(0xC, 1))->Table(), converted);
  EXPECT_NE(before->MultiDataSet().TableTree.FindNode(TUID(0x70, 7)), nullptr);

  // The base version is lower still, but the version of the generic tables is listed as an extra
  // one. The document then counts as written with that feature, and the old table stays as it is.
  const auto marked = loadAt(TVersionSet(MinorGenericDatasourceTables - 2, {MinorGenericDatasourceTables}));
  EXPECT_NE(dynamic_cast<TTableDatasourceOld*>(marked->MultiDataSet().GetTableByUID(TUID(0x70, 7))), nullptr);
}

TEST_F(TableDocuments, TheTableAdapterDeInitializesBeforeAJsonEdit) {
  TTable* orders = DataSet.GetTableByUID(Orders);
  auto node = MakeBXMLNode("root");
  ISerializableToFromTypedTable adapter(orders);
  adapter.tofrom(lu_test::CurrentLoadSave(lseSaveJson), node);
  node->FindChild("Name")->SetValue("Sales");
  // Set by hand, so that the expectation below can only hold if the load itself resets it.
  orders->FInitialized = true;
  adapter.tofrom(lu_test::CurrentLoadSave(lseLoadJson), node);
  EXPECT_EQ(orders->Name(), "Sales");
  EXPECT_FALSE(orders->FInitialized);
  // The JSON form holds the plain properties only, so loading it must leave the eleven attributes
  // in place.
  EXPECT_EQ(orders->AttributeCount(), 11);
  node->FindChild("FUID")->SetValue(TUID(0x99, 9).ToString());
  // The message already says "Sales", because the earlier load renamed the table. The refused load
  // leaves it registered under its former UID.
  EXPECT_EQ(ErrorText<lu::exception>([&] { adapter.tofrom(lu_test::CurrentLoadSave(lseLoadJson), node); }),
            "Unable to load table: Sales. Its UID cannot be changed");
  EXPECT_EQ(DataSet.GetTableByUID(Orders), orders);
  // An adapter without a table can be made; the assertion fails only when it is used.
  ISerializableToFromTypedTable none(nullptr);
  EXPECT_THAT(lu_test::AssertionLine([&] { none.tofrom(lu_test::CurrentLoadSave(lseSaveJson), node); }),
              HasSubstr("Assertion failed: FTable."));
}

TEST_F(TableDocuments, ALeftoverTemporaryJoinIsLoggedByTheTableTree) {
  auto temporary = std::make_unique<TVirtualTableJoin>();
  temporary->FUID = TUID(0x90, 9);
  temporary->FName = "Tmp";
  DataSet.AddTableWithoutNode(std::move(temporary), false);
  // Empties the log, so that the error found below comes from writing the tree and not from adding
  // the table.
  TakeCollectedLogMessages();
  const std::string tree = DataSet.TableTreeJson(false);
  EXPECT_THAT(TakeCollectedLogMessages(), testing::Contains("Error: Unexpected temporary table still exists."));
  // A second call gives the same text, so the first one left nothing behind that changes the tree.
  EXPECT_EQ(DataSet.TableTreeJson(false), tree);
}

TEST(TableSetDocuments, EmptyDocumentGetsTheGlobalTable) {
  // This test does not use the common fixture, so it has to set the seed itself.
  SetUUIDSeed(FixedUUIDSeed());
  TApplication app(nullptr);
  auto node = MakeBXMLNode("MultiDataSet");
  app.MultiDataSet().tofromXML(lu_test::CurrentLoadSave(lseLoadXML), node);
  ASSERT_EQ(app.MultiDataSet().Tables.size(), 1u);
  EXPECT_EQ(app.MultiDataSet().Tables[0]->Name(), "Globals");
  EXPECT_EQ(app.MultiDataSet().TableTree.size(), 1u);
}

TEST(TableSetDocuments, VirtualJoinTablesAreNotRead) {
  SetUUIDSeed(FixedUUIDSeed());
  TApplication app(nullptr);
  auto node = MakeBXMLNode("MultiDataSet");
  // The element holds nothing but its type. That is enough, as the loader is expected to pass over
  // it because of the type.
  const auto element = node->AddChild("Tables", lutArray)->AddChild("");
  element->AddChild("$type")->SetValue("Internal:TVirtualTableJoin");
  TakeCollectedLogMessages();
  app.MultiDataSet().tofromXML(lu_test::CurrentLoadSave(lseLoadXML), node);
  EXPECT_THAT(TakeCollectedLogMessages(), testing::Contains(HasSubstr("Error: Unexpected temporary table ignored.")));
  // The count is 1, the same as for the empty document above, so the ignored element has added no
  // table.
  EXPECT_EQ(app.MultiDataSet().Tables.size(), 1u);
}

}  // namespace

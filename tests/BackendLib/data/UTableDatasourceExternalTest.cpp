/*
 * Tests tables that take their data from outside: how their settings are saved and read, what is
 * warned about, and how their sources load. The first tests need no application; they pass a table
 * through tofromXML, change the node tree where needed, read it into a fresh table and compare.
 * The two fixtures then place tables in an application with a core, one around a small source file
 * and one around a credential store. A failed load may show as a false result, an exception or a
 * logged message, depending on the method called, and the tests keep these apart.
 */
#include "application/document/UApplication.h"
#include "core/UCore.h"
#include "data/UAttributeDatasource.h"
#include "data/UTableDatasource.h"
#include "datasources/UDatasource.h"
#include "datasources/UDatasourceFactory.h"
#include "datasources/UDatasourceFile.h"
#include "datasources/UDatasourceText.h"
#include "fixtures/core/ConfigRootTesting.h"
#include "fixtures/common/CapturedStderr.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/common/TempFolder.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "log/ULogging.h"
#include "model/ULoadSaveContext.h"
#include "storage/document/UBXMLDocument.h"
#include "tables/UMultiDataSet.h"
#include "tables/UVisualizationDataSet.h"
#include "uid/UUID.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

TBXMLNodePtr Saved(TTable& table, TLoadSaveEnum mode, TLoadSaveContext* context = nullptr) {
  // The table writes its settings as children of this root, and Load takes the same root back.
  TBXMLNodePtr root = MakeBXMLNode("root");
  table.tofromXML(lu_test::CurrentLoadSave(mode, context), root);
  return root;
}

void Load(TTable& table, const TBXMLNodePtr& node, TLoadSaveEnum mode = lseLoadXML) {
  table.tofromXML(lu_test::CurrentLoadSave(mode), node);
}

void DropChild(const TBXMLNodePtr& node, const std::string& name) {
  auto& children = node->FChildNodes;
  // Removes each child with that name, so the node afterwards reads like a document that never had
  // the element.
  children.erase(std::remove_if(children.begin(), children.end(),
                                [&](const TBXMLNodePtr& child) { return child->FName == name; }),
                 children.end());
}

std::string ChildText(const TBXMLNodePtr& node, const std::string& path) {
  TBXMLNodePtr at = node;
  size_t start = 0;
  // Goes down one name per pass. For "TableScope-$type/name" it first finds "TableScope-$type",
  // moves start past the slash at index 16 and then finds "name". A child that is not found ends
  // the walk.
  while (at) {
    const size_t slash = path.find('/', start);
    at = at->FindChild(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  // A missing node gives its own text, so it cannot be confused with a node whose value is empty.
  return at ? at->Value() : "<missing>";
}

template <class T>
std::unique_ptr<T> NewTable(const std::string& name) {
  auto table = std::make_unique<T>();
  // Every table made here gets the same UID; a caller that puts several into one application has
  // to assign others, as Add does.
  table->FUID = TUID(0xE7, 1);
  table->FName = name;
  return table;
}

TEST(ExternalTables, TheTableScopeInTheSettings) {
  auto created = NewTable<TTableDatasourceOld>("Old");
  EXPECT_EQ(created->TableScope, dsServer);
  EXPECT_EQ(NewTable<TTableDatasourceGeneric>("Generic")->TableScope, dsServer);
  const TBXMLNodePtr saved = Saved(*created, lseSaveXML);
  EXPECT_EQ(ChildText(saved, "TableScope"), "2");
  // A plain XML save writes the number without a description of its type.
  EXPECT_EQ(saved->FindChild("TableScope-$type"), nullptr);

  const struct {
    const char* name;
    const char* text;
    TDSTableScope scope;
  } rows[] = {
      {"a number", "3", dsWorkspace},
      {"a number beyond the named scopes", "7", TDSTableScope(static_cast<TDSTableScopeDef>(7))},
      {"a negative number", "-1", TDSTableScope(static_cast<TDSTableScopeDef>(-1))},
      {"no number", "wide", dsNone},
      {"beyond 32 bits", "4294967298", dsNone},
      {"missing", nullptr, dsNone},
  };
  for (const auto& row : rows) {
    // Saved anew for each row, because the step below changes the tree.
    const TBXMLNodePtr document = Saved(*created, lseSaveXML);
    if (row.text) {
      document->FindChild("TableScope")->FValue = row.text;
    } else {
      DropChild(document, "TableScope");
    }
    // A new table starts with dsServer, so dsNone in the last rows shows that reading overwrites
    // the scope even when the element is missing.
    auto read = NewTable<TTableDatasourceOld>("Old");
    Load(*read, document);
    EXPECT_EQ(read->TableScope, row.scope) << row.name;
  }
}

TEST(ExternalTables, TheScopeTypeDescriptionMarksTheDeprecatedScopes) {
  const struct {
    const char* name;
    TDSTableScope scope;
    TLoadSaveEnum mode;
    bool typeInfo;
    const char* typeName;
  } rows[] = {
      {"cache folder, front end", dsCacheDataDir, lseSaveFrontEndJson, false, "TDSTableScope-Deprecated"},
      {"project, JSON", dsApplicationBackwardCompat, lseSaveJson, false, "TDSTableScope-Deprecated"},
      {"server, front end", dsServer, lseSaveFrontEndJson, false, "TDSTableScope"},
      {"workspace, XML asking for types", dsWorkspace, lseSaveXML, true, "TDSTableScope"},
      {"workspace, plain XML", dsWorkspace, lseSaveXML, false, "<missing>"},
  };
  for (const auto& row : rows) {
    auto table = NewTable<TTableDatasourceGeneric>("Generic");
    table->TableScope = row.scope;
    TLoadSaveContext context;
    context.WriteTypeInfo = row.typeInfo;
    const TBXMLNodePtr saved = Saved(*table, row.mode, &context);
    EXPECT_EQ(ChildText(saved, "TableScope-$type/name"), row.typeName) << row.name;
    // Type and size are compared only where a description is expected, since the plain XML row has
    // none.
    if (std::string(row.typeName) != "<missing>") {
      EXPECT_EQ(ChildText(saved, "TableScope-$type/type"), "EnumValue") << row.name;
      EXPECT_EQ(ChildText(saved, "TableScope-$type/size"), "5") << row.name;
    }
  }
}

TEST(ExternalTables, OnlyTheProjectScopeIsWarnedAbout) {
  for (const TDSTableScope scope : {dsNone, dsApplicationBackwardCompat, dsServer, dsWorkspace, dsCacheDataDir}) {
    auto old = NewTable<TTableDatasourceOld>("Legacy");
    auto generic = NewTable<TTableDatasourceGeneric>("Orders");
    // Both pointers are cast to the common base, because the elements of a braced list in a range
    // loop must have one type.
    for (TTableDatasourceExternal* table : {static_cast<TTableDatasourceExternal*>(old.get()),
                                            static_cast<TTableDatasourceExternal*>(generic.get())}) {
      table->TableScope = scope;
      std::vector<TApplicationIssue> issues;
      // WarningsJson hands over its issues one at a time through the callback; collecting them
      // allows the count to be checked.
      table->WarningsJson([&](const TApplicationIssue& issue) { issues.push_back(issue); });
      if (scope != dsApplicationBackwardCompat) {
        EXPECT_THAT(issues, IsEmpty()) << scope;
        continue;
      }
      // Stops before the element access below if there is no issue to look at.
      ASSERT_EQ(issues.size(), 1u);
      EXPECT_EQ(issues[0].Message,
                "The 'Project' datasource scope is no longer supported, use 'Workspace' with a path relative to the "
                "workspace root instead.");
      EXPECT_EQ(issues[0].ItemPath, table->Name());
      TJSONObject ref = issues[0].ItemRef;
      // The reference names the table by its UID, while ItemPath above carries its name.
      EXPECT_EQ(ref.GetJSON(), "{\"itemid\":\"" + table->UID().ToString() + "\",\"itemtype\":\"table\"}");
      TJSONObject alternate = issues[0].AlternateRef;
      EXPECT_EQ(alternate.GetJSON(), "{}");
    }
  }
}

TEST(ExternalTables, TheOldTablesParameterSetRoundTrips) {
  auto old = NewTable<TTableDatasourceOld>("Legacy");
  // The native reader is chosen, yet the text reader is filled in as well, so the test also covers
  // the settings of a reader that is not in use.
  old->DataSource->ChosenType = dsNative;
  old->DataSource->NativeSource->SetFilename("data/legacy.lun");
  old->DataSource->TextSource->SetFilename("legacy.csv");
  old->DataSource->TextSource->Delimiter = 59;
  old->FLiveData = true;
  old->TableScope = dsWorkspace;
  const TBXMLNodePtr saved = Saved(*old, lseSaveXML);
  const TBXMLNodePtr element = saved->FindChild("DataSource");
  ASSERT_NE(element, nullptr);
  std::vector<std::string> blocks;
  for (const TBXMLNodePtr& child : element->FChildNodes) blocks.push_back(child->FName);
  // A superset check, so further blocks in the element do not break the test.
  EXPECT_THAT(blocks, testing::IsSupersetOf({"LumoraProjectChosenParameters", "LumoraExcelReaderParameters",
                                             "LumoraTextReaderParameters", "LumoraNativeReaderParameters"}));

  auto read = NewTable<TTableDatasourceOld>("Other");
  Load(*read, saved);
  // The choice differs from the default dsText, which the last part of this test shows, so it must
  // have come from the document.
  EXPECT_EQ(read->DataSource->ChosenType, dsNative);
  EXPECT_EQ(read->DataSource->NativeSource->SourceName(), "data/legacy.lun");
  EXPECT_EQ(read->DataSource->TextSource->SourceName(), "legacy.csv");
  EXPECT_EQ(read->DataSource->TextSource->Delimiter, 59);
  EXPECT_TRUE(read->FLiveData);
  EXPECT_EQ(read->TableScope, dsWorkspace);

  // A document without the element reads the defaults.
  DropChild(saved, "DataSource");
  auto bare = NewTable<TTableDatasourceOld>("Bare");
  Load(*bare, saved);
  EXPECT_EQ(bare->DataSource->ChosenType, dsText);
  EXPECT_EQ(bare->DataSource->TextSource->SourceName(), "");
}

TEST(ExternalTables, TheConnectionStringTablesSettingsRoundTrip) {
  auto generic = NewTable<TTableDatasourceGeneric>("Orders");
  // The setting is an expression. Text() is compared in its written form, with the plus sign still
  // in it, so saving must not replace it by its result.
  generic->ConnectionString.SetText("'driver={lufile};filename=' + 'orders.csv;'");
  generic->QueryString.SetText("'select 1'");
  generic->TableScope = dsCacheDataDir;
  // Each save mode is paired with its matching load mode. The first pair is spelled out so that
  // the type of the list can be deduced.
  for (const auto& [save, load] : {std::pair{lseSaveXML, lseLoadXML}, {lseSaveJson, lseLoadJson}}) {
    auto read = NewTable<TTableDatasourceGeneric>("Other");
    Load(*read, Saved(*generic, save), load);
    EXPECT_EQ(read->ConnectionString.Text(), generic->ConnectionString.Text()) << save;
    EXPECT_EQ(read->QueryString.Text(), "'select 1'") << save;
    EXPECT_EQ(read->TableScope, dsCacheDataDir) << save;
  }
}

TEST(GlobalTable, StaysGlobalWhateverTheDocumentSays) {
  TTableGlobal global;
  global.FUID = TUID(0x61, 1);
  global.FName = "Globals";
  const TBXMLNodePtr saved = Saved(global, lseSaveXML);
  ASSERT_NE(saved->FindChild("MayBeGlobal"), nullptr);
  // The document now contradicts the table; the checks below show that reading does not take the
  // value over.
  saved->FindChild("MayBeGlobal")->FValue = "False";
  TTableGlobal read;
  Load(read, saved);
  EXPECT_TRUE(read.FMayBeGlobal);
  EXPECT_TRUE(read.IsGlobal());
  EXPECT_EQ(read.DataCount(), 1);

  // A flag turned off behind the table's back is reported, and the table still answers true.
  read.FMayBeGlobal = false;
  bool global_ = false;
  const std::string report = lu_test::CapturedStderr([&] { global_ = read.IsGlobal(); });
  EXPECT_TRUE(global_);
  EXPECT_THAT(report, HasSubstr("FIsGlobal"));
  EXPECT_THAT(report, HasSubstr("IsGlobal could be non-virtual"));
}

// Tables of an application whose data folder holds the source files.
class ExternalTableLoads : public lu_test::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    // Expressions are compiled on temporary levels with identifiers of their own.
    SetUUIDSeed(FixedUUIDSeed());
    std::filesystem::create_directories(At("app"));
    Application.DataDir = At("app/");
    // The columns are separated by tabs, and the tests below read the file without naming a
    // delimiter.
    WriteFile(At("app/orders.csv"), "Code\tAmount\nA\t1\nB\t2\n");
  }
  template <class T>
  T* Add(const std::string& name, uint32_t number) {
    auto table = NewTable<T>(name);
    // Replaces the fixed UID from NewTable, so that tables of one application can be told apart.
    table->FUID = TUID(0xE7, number);
    return static_cast<T*>(Application.MultiDataSet().AddTableWithoutNode(std::move(table), false));
  }
  static std::vector<std::string> Codes(const TTableDatasourceCommon& table) {
    std::vector<std::string> codes;
    const TDataSetColumn* column = table.FData->FindAttributeValues("Code");
    // The column pointer is tested in the loop condition, so a missing column gives an empty list.
    for (int32_t record = 0; column && record < table.FData->FRecordCount; ++record)
      codes.emplace_back(column->Values.ValueString(record));
    return codes;
  }

  // The order of these members matters: the application is built on the core and must be destroyed
  // before it, which reverse destruction ensures.
  const std::unique_ptr<TCore> LegacyCore{lu_test::MakeLegacyCoreAt(At("config/"), atWebLive)};
  TCore& Core{*LegacyCore};
  TApplication Application{&Core};
};

TEST_F(ExternalTableLoads, TheOldTableLoadsItsChosenReader) {
  auto* old = Add<TTableDatasourceOld>("Legacy", 1);
  // New tables start with dsServer. With dsNone the file name is resolved in the application's
  // data folder, where SetUp put orders.csv.
  old->TableScope = dsNone;
  old->DataSource->TextSource->SetFilename("orders.csv");
  bool loaded = false;
  lu_test::CapturedStderr([&] { loaded = old->LoadDataFromSource(); });
  EXPECT_TRUE(loaded);
  EXPECT_THAT(Codes(*old), ElementsAre("A", "B"));

  // The chosen kind decides: an ODBC block without a data source name reads nothing.
  old->DataSource->ChosenType = dsODBC;
  std::string error;
  lu_test::CapturedStderr([&] { error = lu_test::ErrorText<lu::exception>([&] { old->LoadDataFromSource(); }); });
  EXPECT_EQ(error, "Data for table Legacy not found.");
}

// A scope read from the document that names no root fails the load, which the table logs.
TEST_F(ExternalTableLoads, AScopeWithoutARootFailsTheLoad) {
  auto* old = Add<TTableDatasourceOld>("Legacy", 3);
  old->DataSource->TextSource->SetFilename("orders.csv");
  old->FLiveData = true;
  const TBXMLNodePtr document = Saved(*old, lseSaveXML);
  // The value is changed in the document and not on the table, so the scope takes the same way as
  // one from a stored file. Reading keeps the 7, and only the load fails on it.
  document->FindChild("TableScope")->FValue = "7";
  Load(*old, document);
  // Drops what was collected so far, so that the message found below comes from this load.
  TakeCollectedLogMessages();
  bool loaded = true;
  // LoadData turns the failure into a log message and false; LoadDataFromSource, used in the other
  // tests, lets its exceptions through to the caller.
  lu_test::CapturedStderr([&] { loaded = old->LoadData(); });
  EXPECT_FALSE(loaded);
  EXPECT_THAT(TakeCollectedLogMessages(), testing::Contains("Error: Legacy: Failed to load data: internal error"));
  // The table still has a data set after the failed load, but one without records.
  EXPECT_EQ(old->FData->FRecordCount, 0);
}

TEST_F(ExternalTableLoads, TheConnectionStringTableLoadsThroughTheFingerprint) {
  auto* generic = Add<TTableDatasourceGeneric>("Orders", 2);
  generic->TableScope = dsNone;
  generic->ConnectionString.SetText("'driver={lufile};filename=orders.csv;hasheader=True;'");
  SetAttrLogOption(true);
  bool loaded = false;
  lu_test::CapturedStderr([&] { loaded = generic->LoadDataFromSource(); });
  EXPECT_TRUE(loaded);
  EXPECT_THAT(Codes(*generic), ElementsAre("A", "B"));
  const TVisualizationDataSet* first = generic->FData.get();
  const std::string again = lu_test::CapturedStderr([&] { loaded = generic->LoadDataFromSource(); });
  // This fixture has no TearDown that would switch the option off, so the test does it before its
  // checks.
  SetAttrLogOption(false);
  EXPECT_TRUE(loaded);
  EXPECT_THAT(again, HasSubstr("Attr: MATCH timestamp info for Orders"));
  // The same object is still installed: the second load stopped at the matching fingerprint.
  EXPECT_EQ(generic->FData.get(), first);

  generic->ConnectionString.SetText("''");
  EXPECT_FALSE(generic->LoadDataFromSource());

  // A switched-off source counts as a successful load with no records, and the two records from
  // before are gone.
  generic->ConnectionString.SetText("'driver={lufile};filename=orders.csv;lu-enable=false;'");
  EXPECT_TRUE(generic->LoadDataFromSource());
  EXPECT_EQ(generic->FData->FRecordCount, 0);

  generic->ConnectionString.SetText("'driver={lufile};filename=orders.csv;'");
  // The deprecated scope can still be set, but loading from it throws the text that WarningsJson
  // also gives.
  generic->TableScope = dsApplicationBackwardCompat;
  EXPECT_EQ(lu_test::ErrorText<lu::exception>([&] { generic->LoadDataFromSource(); }),
            "The 'Project' datasource scope is no longer supported, use 'Workspace' with a path relative to the "
            "workspace root instead.");
}

// Connection-string tables of an application whose core keeps credentials in a store file: the
// credential "internal" holds the internal test source's password.
class ConnectionStringTableLoads : public lu_test::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    SetUUIDSeed(FixedUUIDSeed());
    // The settings are not owned by the fixture, so a changed copy is installed here and TearDown
    // puts back the copy held in Saved.
    TDatasourceSettings settings = DatasourceSettings();
    settings.InternalTestPassword = "Abc123Def456";
    SetDatasourceSettings(settings);
    std::filesystem::create_directories(At("config/databases"));
    // The stored value has to equal InternalTestPassword above, because the internal source is
    // opened with what the store returns for "internal".
    WriteFile(At("config/databases/credential_store.json"), R"({"internal": "Abc123Def456"})");
    Core = lu_test::MakeCoreAt(At("config/"), atWebLive,
                               R"({"DefaultEnvironment": "_legacy", "CredentialStore": {"Type": "File"}})");
    Core->SetWorkspace("_none", "", "");
    Application = std::make_unique<TApplication>(Core.get());
  }
  void TearDown() override {
    // The application goes before the core it points to, and both are gone before the settings are
    // restored.
    Application.reset();
    Core.reset();
    SetDatasourceSettings(Saved);
    TempFolderTest::TearDown();
  }
  TTableDatasourceGeneric* AddTable(const std::string& connection) {
    auto table = NewTable<TTableDatasourceGeneric>("Source");
    table->TableScope = dsNone;
    table->ConnectionString.SetText(connection);
    return static_cast<TTableDatasourceGeneric*>(
        Application->MultiDataSet().AddTableWithoutNode(std::move(table), false));
  }
  static void AddSourceAttribute(TTable& table, const std::string& name, const std::string& column) {
    auto attribute = std::make_unique<TAttributeDatasource>(nullptr);
    attribute->SetName(name);
    // Name and source column are separate: the attribute "Again" can read column "A", which
    // "First" reads too.
    attribute->FInputDataAttribute = column;
    table.AddAttribute(std::move(attribute), false, false);
  }
  static std::vector<std::string> Columns(const TTableDatasourceCommon& table) {
    std::vector<std::string> names;
    for (const auto& column : table.FData->FColumns) names.push_back(column->Name);
    return names;
  }

  // Initialised when the fixture is constructed, so before SetUp changes the settings. Inside this
  // class the name hides the free function Saved.
  const TDatasourceSettings Saved = DatasourceSettings();
  std::unique_ptr<TCore> Core;
  std::unique_ptr<TApplication> Application;
};

// The password comes from the core's credential store.
TEST_F(ConnectionStringTableLoads, AStoredPasswordIsTakenFromTheCoresCredentialStore) {
  TTableDatasourceGeneric* table = AddTable("'driver={lu-internal-test};lu-credential-pass=internal'");
  bool loaded = false;
  const std::string error = lu_test::ErrorText([&] { loaded = table->LoadDataFromSource(); });
  // This is the text ErrorText gives when nothing was thrown; comparing it shows the real message
  // if the load fails.
  EXPECT_EQ(error, "(no exception)");
  ASSERT_TRUE(loaded);
  EXPECT_EQ(table->FData->FRecordCount, 0);
}

// A switched-off source gives the columns its data-source attributes read, each once, no records,
// and the run information of the application's core.
TEST_F(ConnectionStringTableLoads, ASwitchedOffSourceGivesTheColumnsOfItsAttributes) {
  // Set on the core before the load, since the load copies these values into the run information
  // of the data.
  Core->RunId = "run-7";
  Core->UserSession.OrganizationName = "Sales";
  // No file none.csv is created, so the load can succeed only because the source is switched off.
  TTableDatasourceGeneric* table = AddTable("'driver={lufile};filename=none.csv;lu-enable=false'");
  AddSourceAttribute(*table, "First", "A");
  AddSourceAttribute(*table, "Second", "B");
  // Three attributes read two columns; the second use of "A" must not add a third column, so the
  // expected list is A, B.
  AddSourceAttribute(*table, "Again", "A");
  ASSERT_TRUE(table->LoadDataFromSource());
  EXPECT_THAT(Columns(*table), ElementsAre("A", "B"));
  EXPECT_EQ(table->FData->FRecordCount, 0);
  EXPECT_EQ(table->FData->FRunInformation.DataRunId, "run-7");
  EXPECT_EQ(table->FData->FRunInformation.OrganizationName, "Sales");
  EXPECT_EQ(table->FData->FRunInformation.OrganizationCode, Core->OrganizationCode());
}

// The table to unlock is looked up before any credential is asked for.
TEST_F(ConnectionStringTableLoads, TheTableToUnlockIsLookedUpBeforeTheCredentials) {
  // The UID belongs to no table of the application, and the escape sequences on both sides mark it
  // as a table reference in the connection text.
  const std::string noTable = std::string("\x1bT") + TUID(0xE7, 99).ToString() + "\x1bT";
  TTableDatasourceGeneric* table =
      AddTable("'driver={lu-internal-test};lu-unlocktable=" + noTable + ";lu-credential-pass=unknown'");
  EXPECT_EQ(lu_test::ErrorText([&] { table->LoadDataFromSource(); }), "Cast failed");
}

}  // namespace
}  // namespace DudizezAzevoz

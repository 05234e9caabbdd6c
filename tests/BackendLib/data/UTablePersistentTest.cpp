/*
 * Checks how persistent tables keep their rows in the SQL tables of an authentication database
 * file, reading results back both through the table object and with the separate sqlite3 tool.
 * AddRecord and SelectRecords fill FSelectedRows, which SetRowAttribute and DeleteSelectedRecords
 * then work on, so a selection has to come before those calls, except on a global table. The
 * logged-in user and the table's scope decide which stored rows belong to a table. The editor path
 * goes through HandleEditRequest instead, ignores the selection and needs a designer login. The
 * later tests replace the attribute-to-column mapping with a small subclass, so that conditions
 * and values can be evaluated over known records.
 */
#include "data/UTablePersistent.h"

#include "attributes/UAttributePlain.h"
#include "fixtures/common/CapturedStderr.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/data/AuthDatabaseTesting.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "model/UExpressionString.h"
#include "storage/document/UBXMLDocument.h"
#include "ukiv/UKiv.h"
#include "ukiv/UKivTokensText.h"
#include "ukiv/values/UKivVar.h"
#include "views/UTreeLevel.h"
#include "fixtures/weblive/WebLiveTesting.h"
#include "weblive/UWebLive.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::ColumnsOf;
using lu_test::ErrorText;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

// Helpers shared by the tests below. A test that does not call LogInAs writes in user scope under
// entity 10, which is why the expected lines start with "10|".
class PersistentTables : public lu_test::AuthDatabaseTest {
 protected:
  // Makes a new table object on each call, also for a name used before. Two objects with the same
  // name, scope and key share stored rows but not loaded data or selection, which the scope and
  // key tests depend on.
  TTablePersistent* Table(const std::string& name, TPersistentTableScope scope = ptsUser,
                          const std::string& key = "") {
    auto* table = AddTable<TTablePersistent>(name);
    table->FTableScope = scope;
    table->FPersistentKey = key;
    return table;
  }
  // The stored rows of the SQL table as "entity|record|name|value" lines, read with the sqlite3 tool
  // after what the tables wrote was committed.
  std::string Stored(const std::string& sqlTable = "persistent_table_user") {
    // The sqlite3 tool opens the file on its own and sees only committed data, so without this
    // commit the rows just written would be missing from the result.
    Commit();
    // The fixed sort order lets tests compare the whole text. Rows are ordered by table name first
    // although that column is printed last, so "Global" comes before "Tasks".
    return lu_test::Sqlite3(DbPath(), "select entityID, recordID, attributeName, attributeValue, tableName from " +
                                          sqlTable + " order by tableName, entityID, recordID, attributeName;");
  }
  // Adds a record with the values and returns its identifier.
  int64_t AddRow(TTablePersistent& table, const TCaseInsensitiveStringMap& values) {
    // AddRecord leaves the new record as the selection, so its identifier is read from the first
    // selected row. A caller that needs an earlier selection has to select again after this.
    table.AddRecord();
    const int64_t id = table.FSelectedRows.at(0).RowId;
    table.WriteRow(id, values, {});
    return id;
  }
  std::string Edit(TTablePersistent& table, const TStringMap& params) { return table.HandleEditRequest(params); }
  // Keeps the table's own attribute order, so the expected lists also check where a new attribute
  // is placed.
  static std::vector<std::string> NamesOf(const TTable& table) {
    std::vector<std::string> names;
    for (int32_t i = 0; i < table.AttributeCount(); ++i) names.push_back(table.AttributeAt(i)->Name());
    return names;
  }
};

TEST_F(PersistentTables, RowsAreStoredInTheAuthenticationDatabaseFile) {
  // Numbering starts at 0, and each record also stores its number as a "RowID" value. That row is
  // what keeps a record without other values in existence. The second record has no "Done", so the
  // column reads as "0" followed by an empty value.
  TTablePersistent* notes = Table("Notes");
  EXPECT_EQ(AddRow(*notes, {{"Text", "hello"}, {"Done", "0"}}), 0);
  EXPECT_EQ(AddRow(*notes, {{"Text", "bye"}}), 1);
  EXPECT_EQ(Stored(),
            "10|0|Done|0|Notes\n10|0|RowID|0|Notes\n10|0|Text|hello|Notes\n10|1|RowID|1|Notes\n10|1|Text|bye|Notes\n");
  EXPECT_EQ(notes->DataCount(), 2);
  EXPECT_THAT(ColumnsOf(notes->Data()), ElementsAre("Done=0,", "RowID=0,1", "Text=hello,bye"));
}

// Who sees the rows that user 10 of organisation 1 wrote, per scope.
TEST_F(PersistentTables, ScopesDecideWhoSeesTheRows) {
  // The rows are written as user 10 of organisation 1 and read with the login given here.
  // sameObject matters for session scope: the writing object sees its row, while a second object
  // of the same user sees none.
  const struct {
    TPersistentTableScope scope;
    const char* user;
    const char* organization;
    bool sameObject;
    int32_t records;
  } cases[] = {
      {ptsUser, "10", "1", false, 1},         {ptsUser, "11", "1", false, 0},
      {ptsUser, "20", "2", false, 0},         {ptsOrganization, "10", "1", false, 1},
      {ptsOrganization, "11", "1", false, 1}, {ptsOrganization, "20", "2", false, 0},
      {ptsServer, "11", "1", false, 1},       {ptsServer, "20", "2", false, 1},
      {ptsSession, "10", "1", true, 1},       {ptsSession, "10", "1", false, 0},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(n));
    // Each case gets its own table name. Rows of earlier cases stay in the file, and under a
    // shared name a server-scope row, visible to every login here, would be counted again.
    const std::string name = "Shared" + std::to_string(n++);
    LogInAs("10", "1");
    TTablePersistent* writer = Table(name, c.scope);
    AddRow(*writer, {{"Text", "written"}});
    LogInAs(c.user, c.organization);
    // A new reader object has no loaded data, so its count comes from what the scope lets it read
    // and not from rows the writer still holds.
    TTablePersistent* reader = c.sameObject ? writer : Table(name, c.scope);
    EXPECT_EQ(reader->DataCount(), c.records);
  }
}

TEST_F(PersistentTables, TheKeyNamesTheStoredRows) {
  // A key takes the place of the table name in storage. "Second" finds the row that "First" wrote
  // because both use "common", while "First" without a key looks under its own name, where nothing
  // was stored.
  AddRow(*Table("First", ptsUser, "common"), {{"Text", "shared"}});
  EXPECT_EQ(Table("Second", ptsUser, "common")->Data().FRecordCount, 1);
  EXPECT_EQ(Table("First", ptsUser, "")->Data().FRecordCount, 0);
}

TEST_F(PersistentTables, NewRecordsAreNumberedOverTheWholeSqlTable) {
  // These records, 0 to 6, belong to another user and another table name. The new record in "Mine"
  // still gets 7, so numbers are unique across the SQL table and not per table or user.
  std::string rows;
  for (int r = 0; r <= 6; ++r)
    rows += "insert into persistent_table_user values (20, 'RowID', '" + std::to_string(r) + "', " +
            std::to_string(r) + ", 'Other');";
  lu_test::Sqlite3(DbPath(), rows);
  TTablePersistent* table = Table("Mine");
  table->AddRecord();
  // The second number is the record's index in the loaded data. It is -1 here because a record
  // just added is not part of any loaded data yet.
  EXPECT_THAT(table->FSelectedRows, ElementsAre(TSelectedRow{7, -1}));
  // Adding a record drops the loaded data, so the next Data() call reads the rows again and finds
  // record 7.
  EXPECT_FALSE(table->dataLoaded());
  EXPECT_THAT(ColumnsOf(table->Data()), ElementsAre("RowID=7"));
}

TEST_F(PersistentTables, AGlobalTableHasItsOneRecord) {
  TTablePersistent* settings = Table("Settings");
  settings->FMayBeGlobal = true;
  // Reading is enough to create the single record of a global table: the row checked next is
  // stored without any call to AddRecord.
  EXPECT_THAT(ColumnsOf(settings->Data()), ElementsAre("RowID=0"));
  EXPECT_EQ(Stored(), "10|0|RowID|0|Settings\n");
  EXPECT_EQ(ErrorText<lu::exception>([&] { settings->AddRecord(); }),
            "Adding records not allowed for global persistent tables.");
  EXPECT_EQ(ErrorText<lu::exception>([&] { settings->DeleteSelectedRecords(); }),
            "Deleting records not allowed for global persistent tables.");
  LogInAs("10", "1", true);
  // The sent row has no "RowID", which in an ordinary table would make a new record. A global
  // table puts the value into its record 0 instead.
  EXPECT_EQ(Edit(*settings, {{"task", "set"}, {"value", R"([{"Theme":"dark"}])"}, {"deletelist", "{}"}}),
            R"({"success":true})");
  EXPECT_EQ(Stored(), "10|0|RowID|0|Settings\n10|0|Theme|dark|Settings\n");
}

// A stored scope that no value names is kept: the table has no SQL table to write to, and a save writes
// the number back.
TEST_F(PersistentTables, AnUnknownStoredScopeIsKeptAndRefusesWrites) {
  TTablePersistent* table = Table("Unknown");
  auto node = MakeBXMLNode("root");
  // Saving first gives a complete document, so the scope is the only setting that differs when it
  // is loaded back.
  table->tofromXML(lu_test::CurrentLoadSave(lseSaveXML), node);
  node->GetOrAddChild("TableScope")->SetValue("4");
  table->tofromXML(lu_test::CurrentLoadSave(lseLoadXML), node);
  EXPECT_EQ(table->FTableScope.ToInt(), 4);
  // The scope chooses the SQL table, so a number without one fails before anything is written, as
  // the empty result after it confirms for the user table.
  EXPECT_EQ(ErrorText<lu::exception>([&] { table->AddRecord(); }), "PersistentTableScope type");
  EXPECT_EQ(Stored(), "");
  auto saved = MakeBXMLNode("root");
  table->tofromXML(lu_test::CurrentLoadSave(lseSaveXML), saved);
  EXPECT_EQ(saved->FindChild("TableScope")->Value(), "4");
}

TEST_F(PersistentTables, DeletingTheSelectionWorksInBatches) {
  TTablePersistent* table = Table("Many");
  for (int r = 0; r < 251; ++r) table->AddRecord();
  // The last AddRecord left record 250 selected. Without clearing, that record would be in the
  // list twice.
  table->FSelectedRows.clear();
  // Identifiers run from 0 to 250, and 1 to 250 are selected, so exactly record 0 must remain. The
  // index -1 shows that deleting needs only the identifier, not loaded data.
  for (int64_t id = 1; id <= 250; ++id) table->FSelectedRows.push_back({id, -1});
  table->DeleteSelectedRecords();
  EXPECT_THAT(table->FSelectedRows, IsEmpty());
  EXPECT_EQ(Stored(), "10|0|RowID|0|Many\n");
  table->DeleteSelectedRecords();
  EXPECT_FALSE(table->dataLoaded()) << "an empty selection still drops the data";
}

// A value is replaced by the name without regard to case, also where the SQL table itself compares
// names with case (as databases of older schemas do): the record keeps one value, the last written.
TEST_F(PersistentTables, AValueIsReplacedByItsNameInAnyCase) {
  // With this unique key SQLite treats "Name" and "NAME" as different, so replacing on a key
  // conflict alone would leave both rows. The table itself has to remove the old spelling.
  lu_test::Sqlite3(DbPath(),
                   "drop table persistent_table_server; create table persistent_table_server (entityID INTEGER, "
                   "attributeName TEXT NOT NULL, attributeValue TEXT, recordID INTEGER NOT NULL, tableName TEXT NOT "
                   "NULL, UNIQUE (tableName, entityID, recordID, attributeName));");
  TTablePersistent* table = Table("Cased", ptsServer);
  const int64_t id = AddRow(*table, {{"Name", "first"}});
  table->WriteRow(id, {{"NAME", "second"}}, {});
  // Server scope stores its rows under entity -1 instead of a user's number, and the spelling
  // written last is the one kept.
  EXPECT_EQ(Stored("persistent_table_server"), "-1|0|NAME|second|Cased\n-1|0|RowID|0|Cased\n");
  EXPECT_THAT(ColumnsOf(table->Data()), ElementsAre("NAME=second", "RowID=0"));
}

TEST_F(PersistentTables, TheEditorReplacesTheTable) {
  LogInAs("10", "1", true);
  TTablePersistent* table = Table("Edited");
  EXPECT_EQ(Edit(*table, {{"task", "get"}}), R"({"data":[]})");
  // Creates records 0, 1 and 2, the starting point for the edits below.
  for (const char* text : {"zero", "one", "two"}) AddRow(*table, {{"Text", text}});

  // The first row names record 1, the second none: 1 is updated, 3 added, 0 and 2 deleted.
  EXPECT_EQ(Edit(*table, {{"task", "set"},
                          {"value", R"([{"RowID":"1","Text":"one!"},{"Text":"new"}])"},
                          {"deletelist", "{}"}}),
            R"({"success":true})");
  // A successful edit drops the loaded data. Otherwise the "get" that follows would return the
  // rows from before the edit.
  EXPECT_FALSE(table->dataLoaded());
  EXPECT_EQ(Edit(*table, {{"task", "get"}}), R"({"data":[{"RowID":"1","Text":"one!"},{"RowID":"3","Text":"new"}]})");

  // An unknown "RowID" makes a new record; two spellings of one name keep the later one (in name order).
  TakeCollectedLogMessages();
  // The log was emptied just before, so only this edit's messages are compared. Both problems are
  // merely logged and the edit still succeeds.
  EXPECT_EQ(Edit(*table, {{"task", "set"},
                          {"value", R"([{"RowID":"1"},{"RowID":"99","Text":"a","text":"b"}])"},
                          {"deletelist", "{}"}}),
            R"({"success":true})");
  EXPECT_THAT(TakeCollectedLogMessages(),
              ElementsAre("Error: Table row has two different values for attribute: 'text'. 'a' <> 'b'",
                          "Warning: Manually changed 'RowID' (99) ignored."));
  // Record 3 was not sent and is deleted, while record 1 was sent without "Text" and keeps "one!":
  // a missing row deletes a record, but a missing column leaves its value alone. The new record
  // takes 4, as 3 was still stored when the number was chosen. The later value "b" is stored under
  // the first spelling, "Text".
  EXPECT_EQ(Stored(), "10|1|RowID|1|Edited\n10|1|Text|one!|Edited\n10|4|RowID|4|Edited\n10|4|Text|b|Edited\n");

  // A name of the delete list, in any case, loses its stored value instead of getting the sent one.
  EXPECT_EQ(Edit(*table, {{"task", "set"},
                          {"value", R"([{"RowID":"1","Text":"gone"},{"RowID":"4","TEXT":"gone too"}])"},
                          {"deletelist", R"({"text":""})"}}),
            R"({"success":true})");
  // The keys of the delete list are column names, matched here against both "Text" and "TEXT". The
  // records themselves stay, each with its "RowID" row.
  EXPECT_EQ(Stored(), "10|1|RowID|1|Edited\n10|4|RowID|4|Edited\n");
  EXPECT_EQ(ErrorText<lu::exception>([&] { Edit(*table, {{"task", "drop"}}); }), "Unsupported.");
}

// The columns that the editor writes become attributes when the table loads its data by itself, as
// the designer's request for new columns asks; reading the table through its initialization adds none.
TEST_F(PersistentTables, AColumnOfTheEditorBecomesAnAttributeOnTheNextLoad) {
  LogInAs("10", "1", true);
  TTablePersistent* table = Table("Columns");
  table->FLiveData = true;
  table->Initialize();
  EXPECT_EQ(table->AttributeCount(), 0);
  // The table holds no rows yet, but loading directly already adds the "RowID" attribute.
  ASSERT_TRUE(table->LoadData());
  EXPECT_THAT(NamesOf(*table), ElementsAre("RowID"));
  EXPECT_EQ(Edit(*table, {{"task", "set"}, {"value", R"([{"attr":"a"},{"attr":"b"}])"}, {"deletelist", "{}"}}),
            R"({"success":true})");
  table->Initialize();
  // Initialization does pick up the two new records, yet the attribute list stays as it was. Only
  // the direct LoadData call below turns the stored column "attr" into an attribute.
  EXPECT_EQ(table->DataCount(), 2);
  EXPECT_THAT(NamesOf(*table), ElementsAre("RowID"));
  ASSERT_TRUE(table->LoadData());
  EXPECT_THAT(NamesOf(*table), ElementsAre("RowID", "attr"));
}

// A "set" that fails, for whatever reason, and a session without designer rights change nothing.
TEST_F(PersistentTables, ARefusedOrFailedEditLeavesTheRowsAsTheyWere) {
  TTablePersistent* table = Table("Guarded");
  AddRow(*table, {{"Text", "zero"}});
  AddRow(*table, {{"Text", "one"}});
  // Taken once and compared after each case, so a change made by any refused edit also fails the
  // test.
  const std::string before = Stored();
  const std::string replace = R"([{"RowID":"0","Text":"changed"}])";
  // Some cases put a valid row ahead of a bad one. That the rows stay unchanged shows the good row
  // is not kept either. A null error means that some message is required but its wording is left
  // open, as for the malformed JSON.
  const struct {
    const char* name;
    bool designer;
    TStringMap params;
    const char* error;
  } cases[] = {
      {"end user", false, {{"task", "set"}, {"value", replace}}, "Editing a persistent table requires designer rights."},
      {"end user reading", false, {{"task", "get"}}, "Editing a persistent table requires designer rights."},
      {"blank in a name", true, {{"task", "set"}, {"value", R"([{"RowID":"0","Text":"x"},{" Text":"y"}])"}},
       "Column name cannot have trailing spaces. ' Text'. Changes are not applied."},
      {"empty name", true, {{"task", "set"}, {"value", R"([{"":"y"}])"}},
       "Column name cannot be empty. Changes are not applied."},
      {"bad identifier after a good row", true,
       {{"task", "set"}, {"value", R"([{"RowID":"0","Text":"x"},{"RowID":"x"}])"}, {"deletelist", "{}"}},
       "Cannot convert 'x' to int64"},
      {"malformed value", true, {{"task", "set"}, {"value", "[{"}}, nullptr},
      // No rows sent is no list of rows, not an empty one that would delete every record.
      {"no value", true, {{"task", "set"}}, "JSON parsing failed at position 0: The document is empty."},
      // The names to delete are read before any write too: none sent is no object.
      {"no delete list", true, {{"task", "set"}, {"value", replace}},
       "JSON parsing failed at position 0: The document is empty."},
      {"an empty delete list", true, {{"task", "set"}, {"value", replace}, {"deletelist", ""}},
       "JSON parsing failed at position 0: The document is empty."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The user stays 10 in all cases and only the designer right changes, so a refusal cannot come
    // from looking at another user's rows.
    LogInAs("10", "1", c.designer);
    const std::string error = ErrorText<std::exception>([&] { Edit(*table, c.params); });
    if (c.error) {
      EXPECT_EQ(error, c.error);
    } else {
      EXPECT_FALSE(error.empty());
    }
    EXPECT_EQ(Stored(), before);
  }
}

TEST_F(PersistentTables, TheEditRequestReachesTheTable) {
  TTablePersistent* table = Table("Requested");
  AddRow(*table, {{"Text", "x"}});
  TWebLive webLive;
  webLive.DataSet = &App->MultiDataSet();
  // The request names the table by its UID, not by its name.
  const std::string query = "&type=editpersistenttable&table=" + table->UID().ToString() + "&task=get&";
  EXPECT_EQ(webLive.doGet(query).TakeText(), R"({"error":"Unauthorized designer request."})");
  // The request handler's designer session passes its check; the table asks its own core.
  lu_test::LogInAsDesigner(webLive);
  // Two checks stand in a row: the request handler asks its own session, then the table asks the
  // login of the core it belongs to. Passing the first alone is not enough.
  EXPECT_EQ(webLive.doGet(query).TakeText(), R"({"error":"Editing a persistent table requires designer rights."})");
  LogInAs("10", "1", true);
  // The handler wraps the table's answer in its own "data" member, which is why the word appears
  // twice.
  EXPECT_EQ(webLive.doGet(query).TakeText(), R"({"data":{"data":[{"RowID":"0","Text":"x"}]}})");
}

// A persistent table whose attributes named in Columns stand for its datasource attributes, each
// reading the column of its name; the others are plain attributes with fixed values.
class TActionTable : public TTablePersistent {
 public:
  // Names are compared exactly, case included. An attribute whose name is not listed here counts
  // as having no column.
  std::set<std::string> Columns;
  std::string TypeName() const override { return "XMLTablePersistent"; }

 protected:
  // An empty result means the attribute reads no stored column, and SetRowAttribute then writes
  // nothing for it. A name means the attribute is writable through that column, apart from
  // "RowID", which is refused.
  std::optional<std::string> DatasourceColumnOf(const TTableItem& attribute) const override {
    if (Columns.contains(attribute.FName)) return attribute.FName;
    return std::nullopt;
  }
};

// Sets up one table with three stored records, 0 to 2, for the condition and value tests. "Flag"
// and "Label" carry fixed values in record order: 1 and x, 0 and y, 1 and z. "Status" and "RowID"
// have no values of their own and stand for stored columns.
class PersistentTableActions : public PersistentTables {
 protected:
  void SetUp() override {
    PersistentTables::SetUp();
    Actions = AddTable<TActionTable>("Tasks");
    Actions->Columns = {"Status", "RowID"};
    for (int r = 0; r < 3; ++r) AddRow(*Actions, {{"Status", "new"}});
    Add("Flag", adtInteger, {"1", "0", "1"});
    Add("Label", adtString, {"x", "y", "z"});
    Status = Add("Status", adtString, {});
    RowId = Add("RowID", adtString, {});
  }
  // The table takes ownership of the attribute. The pointer returned is only borrowed and is valid
  // as long as the table keeps the attribute.
  TAttributePlain* Add(const std::string& name, TAttributeDataType type, std::vector<std::string> values) {
    return static_cast<TAttributePlain*>(Actions->AddAttribute(
        std::make_unique<TAttributePlain>(nullptr, name, type, std::move(values)), false, false));
  }
  // Settings for a condition: one scalar boolean per tested record. Value differs only in
  // accepting any result type.
  static TExpressionString Condition(const std::string& text) {
    return TExpressionString(TExpressionStringSettings(eslScalar, ertBoolean, {}, genNoHTML), text);
  }
  static TExpressionString Value(const std::string& text) {
    return TExpressionString(TExpressionStringSettings(eslScalar, ertAny, {}, genNoHTML), text);
  }
  // Builds the reference text from the attribute itself instead of spelling it in each test. The
  // name must exist, because the index found is used without a check.
  std::string Ref(const std::string& name) const {
    return AttributeReferenceText(*Actions->AttributeAt(Actions->IndexOfAttributeName(afUser, name)), true, 'A');
  }

  TActionTable* Actions = nullptr;
  TAttributePlain* Status = nullptr;
  TAttributePlain* RowId = nullptr;
};

TEST_F(PersistentTableActions, SelectedRecordsGetTheValuesOfTheirOwnRecord) {
  // "Flag" is 1, 0, 1, so records 0 and 2 match. Here the data is loaded, so each selected row
  // also has its real index, unlike after AddRecord.
  Actions->SelectRecords(Condition(Ref("Flag") + " = 1"), nullptr, nullptr, {}, NullNode);
  EXPECT_THAT(Actions->FSelectedRows, ElementsAre(TSelectedRow{0, 0}, TSelectedRow{2, 2}));
  // The value is computed once per selected record: record 0 gets "x!" from its label x, record 2
  // gets "z!" from z, and record 1 keeps "new".
  Actions->SetRowAttribute(*Status, Value(Ref("Label") + " + \"!\""), nullptr, nullptr, {}, NullNode);
  EXPECT_FALSE(Actions->dataLoaded());
  EXPECT_EQ(Stored(),
            "10|0|RowID|0|Tasks\n10|0|Status|x!|Tasks\n10|1|RowID|1|Tasks\n10|1|Status|new|Tasks\n"
            "10|2|RowID|2|Tasks\n10|2|Status|z!|Tasks\n");

  // A record added since the last load has no values to read: a constant is written, a value of the
  // record fails and writes nothing.
  Actions->AddRecord();
  // AddRecord replaced the earlier selection, so only record 3 is written. The constant needs no
  // record to read, which is why the missing index does not matter.
  Actions->SetRowAttribute(*Status, Value("\"added\""), nullptr, nullptr, {}, NullNode);
  EXPECT_THAT(Stored(), testing::EndsWith("10|3|RowID|3|Tasks\n10|3|Status|added|Tasks\n"));
  const std::string before = Stored();
  EXPECT_THAT(ErrorText<lu::exception>(
                  [&] { Actions->SetRowAttribute(*Status, Value(Ref("Label")), nullptr, nullptr, {}, NullNode); }),
              testing::StartsWith("Error in expression: "));
  EXPECT_EQ(Stored(), before);
}

TEST_F(PersistentTableActions, RefusedActionsWriteNothing) {
  const std::string before = Stored();
  EXPECT_THAT(ErrorText<lu::exception>([&] { Actions->SelectRecords(Condition("1 +"), nullptr, nullptr, {}, NullNode); }),
              testing::StartsWith("Error in expression: "));
  // A record has to be selected for the write below to be attempted at all. Otherwise the refusal
  // would not be tested on real targets.
  Actions->SelectRecords(Condition("true"), nullptr, nullptr, {}, NullNode);
  EXPECT_EQ(Actions->FSelectedRows.size(), 3u);
  EXPECT_EQ(ErrorText<lu::exception>([&] { Actions->SetRowAttribute(*RowId, Value("5"), nullptr, nullptr, {}, NullNode); }),
            "Cannot change the rowID attribute.");
  EXPECT_FALSE(Actions->dataLoaded()) << "the data is dropped also when the write is refused";
  TAttributePlain* label = static_cast<TAttributePlain*>(Actions->AttributeAt(Actions->IndexOfAttributeName(afUser, "Label")));
  // "Label" is not in Columns, so the write is skipped without an error, in contrast to "RowID",
  // which throws.
  Actions->SetRowAttribute(*label, Value("\"ignored\""), nullptr, nullptr, {}, NullNode);
  EXPECT_EQ(Stored(), before) << "an attribute that reads no column writes nothing";
}

TEST_F(PersistentTableActions, AGlobalTableWritesItsOneRecord) {
  auto* global = AddTable<TActionTable>("Global");
  global->Columns = {"Mode"};
  global->FMayBeGlobal = true;
  auto* mode = global->AddAttribute(std::make_unique<TAttributePlain>(nullptr, "Mode", adtString,
                                                                      std::vector<std::string>{}),
                                    false, false);
  EXPECT_EQ(ErrorText<lu::exception>([&] { global->SelectRecords(Condition("false"), nullptr, nullptr, {}, NullNode); }),
            "Selecting records not allowed for global persistent tables.");
  // No selection is made beforehand: a global table selects its only record, 0, by itself, and the
  // selection checked next shows it.
  global->SetRowAttribute(*mode, Value("\"dark\""), nullptr, nullptr, {}, NullNode);
  EXPECT_THAT(global->FSelectedRows, ElementsAre(TSelectedRow{0, 0}));
  // Only the beginning is compared, as the rows of "Tasks" from the fixture follow in the same SQL
  // table.
  EXPECT_THAT(Stored(), testing::StartsWith("10|0|Mode|dark|Global\n10|0|RowID|0|Global\n"));
}

// The named variables of the running action reach the condition and the value; without them the
// same texts select nothing and write nothing.
TEST_F(PersistentTableActions, TheRecordContextReachesConditionAndValue) {
  // The two variables are "wanted" with 0 and "suffix" with "-done". They reach an expression only
  // when the address of this list is passed to the call.
  std::vector<TKivUserVariable> context;
  auto wanted = std::make_unique<TKivVar_Integer>();
  wanted->Value = 0;
  context.emplace_back("wanted", std::move(wanted));
  auto suffix = std::make_unique<TKivVar_String>();
  suffix->Value = "-done";
  context.emplace_back("suffix", std::move(suffix));

  const std::string before = Stored();
  // An unknown variable in a condition does not throw here, it just matches no record. The same
  // gap in a value does throw, as the next step shows.
  Actions->SelectRecords(Condition(Ref("Flag") + " = wanted"), nullptr, nullptr, {}, NullNode);
  EXPECT_THAT(Actions->FSelectedRows, IsEmpty());
  // Selects all records so that the value below is really evaluated. With the empty selection from
  // before there would be nothing to write to.
  Actions->SelectRecords(Condition("true"), nullptr, nullptr, {}, NullNode);
  EXPECT_THAT(ErrorText<lu::exception>(
                  [&] { Actions->SetRowAttribute(*Status, Value(Ref("Label") + " + suffix"), nullptr, nullptr, {}, NullNode); }),
              testing::StartsWith("Error in expression: "));
  EXPECT_EQ(Stored(), before);

  // With "wanted" as 0 only record 1 matches, since "Flag" is 1, 0, 1. Its label y then gives
  // "y-done".
  Actions->SelectRecords(Condition(Ref("Flag") + " = wanted"), nullptr, &context, {}, NullNode);
  EXPECT_THAT(Actions->FSelectedRows, ElementsAre(TSelectedRow{1, 1}));
  Actions->SetRowAttribute(*Status, Value(Ref("Label") + " + suffix"), nullptr, &context, {}, NullNode);
  EXPECT_EQ(Stored(),
            "10|0|RowID|0|Tasks\n10|0|Status|new|Tasks\n10|1|RowID|1|Tasks\n10|1|Status|y-done|Tasks\n"
            "10|2|RowID|2|Tasks\n10|2|Status|new|Tasks\n");
}

// At the node where the action runs, a plain reference reads the node's record while persistentrow
// reads the record tested; a record added since the load has no record for persistentrow.
TEST_F(PersistentTableActions, AtANodePlainReferencesReadTheNodeAndPersistentrowTheTestedRecord) {
  // The node stands on record 1, whose "Flag" is 0 and "Label" is y. Plain references below read
  // these two values whichever record is being tested.
  const std::unique_ptr<TTreeLevel> clicked = TTreeLevel::OfRecords({1});
  const TTreeMapNodeConst node = clicked->Node(0);
  const std::string flag = "persistentrow(" + Ref("Flag") + ")";
  // Compares the tested record's flag with the node's 0. Records 0 and 2 have 1 and match, while
  // record 1 compares 0 with 0 and does not.
  Actions->SelectRecords(Condition(flag + " <> " + Ref("Flag")), Actions, nullptr, {}, node);
  EXPECT_THAT(Actions->FSelectedRows, ElementsAre(TSelectedRow{0, 0}, TSelectedRow{2, 2}));
  // The first part comes from the node and the second from the written record, so record 0 gets
  // "y" and "x", and record 2 gets "y" and "z".
  Actions->SetRowAttribute(*Status, Value(Ref("Label") + " + persistentrow(" + Ref("Label") + ")"), Actions, nullptr,
                           {}, node);
  EXPECT_EQ(Stored(),
            "10|0|RowID|0|Tasks\n10|0|Status|yx|Tasks\n10|1|RowID|1|Tasks\n10|1|Status|new|Tasks\n"
            "10|2|RowID|2|Tasks\n10|2|Status|yz|Tasks\n");

  Actions->AddRecord();
  // Works for the record just added because the plain reference reads the node's y. The
  // persistentrow form below needs the new record's own values and fails without writing.
  Actions->SetRowAttribute(*Status, Value(Ref("Label")), Actions, nullptr, {}, node);
  EXPECT_THAT(Stored(), testing::EndsWith("10|3|RowID|3|Tasks\n10|3|Status|y|Tasks\n"));
  const std::string before = Stored();
  EXPECT_THAT(ErrorText<lu::exception>([&] {
                Actions->SetRowAttribute(*Status, Value("persistentrow(" + Ref("Label") + ")"), Actions, nullptr, {},
                                         node);
              }),
              testing::StartsWith("Error in expression: "));
  EXPECT_EQ(Stored(), before);
}

TEST_F(PersistentTables, TheDesignerSeesTheDataInTheJsonSettings) {
  TTablePersistent* table = Table("Shown");
  AddRow(*table, {{"Text", "x"}});
  auto node = MakeBXMLNode("root");
  // The JSON form carries the table's rows and the type descriptions next to the settings.
  table->tofromXML(lu_test::CurrentLoadSave(lseSaveJson), node);
  ASSERT_NE(node->FindChild("TableData"), nullptr);
  EXPECT_NE(node->FindChild("TableData")->FindChild("names"), nullptr);
  EXPECT_EQ(node->FindChild("TableScope-$type")->FindChild("name")->Value(), "TPersistentTableScope");
  EXPECT_EQ(node->FindChild("TableScope-$type")->FindChild("size")->Value(), "4");
  // The number 2 loads as ptsOrganization. The key set below then becomes the stored name in place
  // of "Shown".
  node->FindChild("TableScope")->SetValue("2");
  node->GetOrAddChild("PersistentKey")->SetValue("key");
  table->tofromXML(lu_test::CurrentLoadSave(lseLoadJson), node);
  EXPECT_EQ(table->FTableScope, ptsOrganization);
  EXPECT_EQ(table->StoredName(), "key");

  // Without the authentication database the rows held are written still. Rows that have to be read
  // first fail to load, which the load logs, and the settings hold the empty data set.
  Commit();
  Core->AuthenticationDatabase.SetPath("");
  auto held = MakeBXMLNode("root");
  table->tofromXML(lu_test::CurrentLoadSave(lseSaveJson), held);
  ASSERT_NE(held->FindChild("TableData"), nullptr);
  EXPECT_NE(held->FindChild("TableData")->FindChild("names"), nullptr);
  // Discards the rows held, so the next save has to read them from the database and meets the load
  // failure. That failure does not leave the save as an exception, which is why the test looks for
  // it in the error output.
  table->DropData();
  auto bare = MakeBXMLNode("root");
  const std::string log =
      lu_test::CapturedStderr([&] { table->tofromXML(lu_test::CurrentLoadSave(lseSaveJson), bare); });
  EXPECT_THAT(log, HasSubstr("Error: Shown: Failed to load data: No authentication database."));
  EXPECT_NE(bare->FindChild("TableData"), nullptr);
}

}  // namespace

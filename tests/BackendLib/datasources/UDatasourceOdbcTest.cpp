/*
 * Follows an ODBC source from its connection string through the factory to the rows it loads, with
 * real queries against a SQLite file. Make builds the source and Load runs its query into a new
 * data set; several tests then check that Qt's list of connections is empty, since a load has to
 * remove its own connection on success, error and cancel alike. Further tests cover where the
 * query text may come from, how settings and older reader parameters are stored and converted, and
 * that passwords stay out of messages, documents and logs. The SQLite ODBC driver must be
 * installed under the name SQLite3.
 */
#include "datasources/UDatasourceOdbc.h"

#include "DateUtils.h"
#include "SysUtils.h"
#include "datasources/UDatasourceFactory.h"
#include "datasources/UDatasourcePassword.h"
#include "datasources/UDatasourceTable.h"
#include "fixtures/common/CapturedStderr.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/common/TempFolder.h"
#include "fixtures/kiv/KivTesting.h"
#include "fixtures/tables/DataSetTesting.h"
#include "model/UExpressionString.h"
#include "service/UCommandLineParams.h"
#include "service/UCredentialStore.h"
#include "service/UProgressIndicator.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UStreamLoadSave.h"
#include "uid/UUID.h"

#include <QSqlDatabase>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::ErrorText;
using lu_test::LoggedWhile;
using lu_test::NamesOf;
using lu_test::TextsOf;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

// A SQLite file made with the given statements, read DSN-less through the SQLite ODBC driver.
class DatasourceOdbc : public lu_test::TempFolderTest {
 protected:
  // Every load names its connection with a new identifier.
  void SetUp() override {
    TempFolderTest::SetUp();
    // A fixed seed makes these identifiers the same in each run.
    SetUUIDSeed(FixedUUIDSeed());
  }
  void TearDown() override {
    // The cancel flag is shared by the whole process, and ACancelledLoadLeavesNoConnection sets
    // it. Clearing it here works also when that test fails; otherwise later loads would abort.
    TProgressManager& manager = ProgressManager();
    const auto lock = manager.Lock();
    manager.CancelFlag = false;
  }
  // Creates data.db in the temporary folder and runs the statements in it. The file is closed
  // again before the path is returned, so the driver opens a finished database.
  std::string MakeDatabase(const std::string& sql) {
    const std::string path = At("data.db");
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    // The message belongs to SQLite and is freed with its own function, which accepts null when
    // there was no error. It has been printed by then.
    sqlite3_free(error);
    sqlite3_close(db);
    return path;
  }
  // The parameters end with this function, so what the factory left unread is reported before the
  // source is returned.
  static std::unique_ptr<TDatasource> Make(const std::string& connection) {
    lu::NamedCommandlineParams params = SplitConnectionString(connection);
    return CreateDatasource(params);
  }
  static std::unique_ptr<TVisualizationDataSet> Load(const TDatasource& source) {
    auto ds = std::make_unique<TVisualizationDataSet>();
    // The cast to a reference throws if the source is not a raw loader, so a wrong source fails
    // the test at once. The loader gets a plain pointer; the data set stays owned by ds.
    dynamic_cast<const IDataRawLoader&>(source).Open("/", TRawDataLoader(ds.get()));
    return ds;
  }
  // The query comes last, and tests append further parameters to it after a ";", such as stepapi=1
  // or a credential.
  std::string Connection(const std::string& query) {
    return "driver={SQLite3};database=" + At("data.db") + ";query=" + query;
  }
};

TEST_F(DatasourceOdbc, ValuesNamesAndNullsAsTexts) {
  // The second row holds the awkward counterparts of the first: a negative number, an empty text
  // where the first has a word, and a blob of a single zero byte.
  MakeDatabase(
      "CREATE TABLE t(i INTEGER, d DOUBLE, s TEXT, n TEXT, b BLOB);"
      "INSERT INTO t VALUES(42, 1.5, 'caf\xC3\xA9', NULL, x'414243');"
      "INSERT INTO t VALUES(-7, 0.1, '', 'x', x'00');");
  // Names one column with blanks around it and uses d twice. The descending order puts 42 before
  // -7, which fixes the row order for the checks below.
  const auto source = Make(Connection("SELECT i AS '  id ', d, s, n, b, i AS d FROM t ORDER BY i DESC"));
  // Load casts the source to a raw loader, so its output method is checked first.
  ASSERT_EQ(source->OutputMethod(), dsiRawLoader);
  const auto ds = Load(*source);
  EXPECT_EQ(ds->FRecordCount, 2);
  // Stops the test before the name at index 5 is read from a shorter list.
  ASSERT_EQ(NamesOf(*ds).size(), 6u);
  // Surrounding blanks go; a repeated name gets a number.
  EXPECT_EQ(NamesOf(*ds)[0], "id");
  // Only the difference is checked, not how the number is attached.
  EXPECT_NE(NamesOf(*ds)[5], "d");
  EXPECT_THAT(TextsOf(*ds, 0), ElementsAre("42", "-7"));
  EXPECT_THAT(TextsOf(*ds, 1), ElementsAre("1.5", "0.1"));
  EXPECT_THAT(TextsOf(*ds, 2), ElementsAre("caf\xC3\xA9", ""));
  // The null in the first row and the empty text in column s both arrive as an empty text, so the
  // two cannot be told apart after loading.
  EXPECT_THAT(TextsOf(*ds, 3), ElementsAre("", "x"));
  // Blobs arrive as their raw bytes: x'414243' is "ABC". The zero byte needs an explicit length,
  // because a plain literal would end before it.
  EXPECT_THAT(TextsOf(*ds, 4), ElementsAre("ABC", std::string(1, '\0')));
  EXPECT_THAT(TextsOf(*ds, 5), ElementsAre("42", "-7"));
}

TEST_F(DatasourceOdbc, DatesInTheStandardFormat) {
  MakeDatabase("CREATE TABLE t(d DATE); INSERT INTO t VALUES('2024-03-05');");
  const auto ds = Load(*Make(Connection("SELECT d FROM t")));
  // 45356 is the day number of 2024-03-05, counted from 1899-12-30. Formatting it with the
  // standard settings gives the text the load has to produce.
  EXPECT_THAT(TextsOf(*ds, 0), ElementsAre(DateToStr(45356.0, StandardFormatSettings)));
}

// Without any row the columns can only come from the description of the result, so the names must
// be taken before the first fetch.
TEST_F(DatasourceOdbc, AnEmptyResultKeepsItsColumns) {
  MakeDatabase("CREATE TABLE t(a INTEGER, b TEXT);");
  const auto ds = Load(*Make(Connection("SELECT a, b FROM t")));
  EXPECT_EQ(ds->FRecordCount, 0);
  EXPECT_THAT(NamesOf(*ds), ElementsAre("a", "b"));
  // Qt keeps its connections in one list for the process; an empty list shows that the load
  // removed the one it added.
  EXPECT_THAT(QSqlDatabase::connectionNames(), IsEmpty());
}

TEST_F(DatasourceOdbc, DriverAndQueryErrorsLeaveNoConnection) {
  MakeDatabase("CREATE TABLE t(a INTEGER);");
  // The connection text holds the password, and the error must name the driver without quoting
  // that text in full.
  const std::string missing = ErrorText([&] { Load(*Make("driver={NoSuchDriver};pwd=s3cret;query=SELECT 1")); });
  EXPECT_THAT(missing, HasSubstr("NoSuchDriver"));
  EXPECT_THAT(missing, Not(HasSubstr("s3cret")));
  // Here the connection succeeds and the query fails, so the clean-up after an opened connection
  // is tested as well.
  const std::string syntax = ErrorText([&] { Load(*Make(Connection("SELEC a FROM t"))); });
  EXPECT_THAT(syntax, HasSubstr("-----"));
  EXPECT_THAT(syntax, HasSubstr("syntax"));
  EXPECT_THAT(QSqlDatabase::connectionNames(), IsEmpty());
}

// Values longer than the read buffers arrive whole, also with a character pair split at a piece's
// end; times and timestamps as the standard format writes them; nulls of every kind as empty texts.
TEST_F(DatasourceOdbc, LongValuesAndEveryKindArriveWhole) {
  // 2047 UTF-16 units fit the first piece: the emoji's pair is split between the pieces.
  const std::string text = std::string(2046, 'a') + "\xF0\x9F\x98\x80" + std::string(3000, 'b') + "\xC3\xA9";
  std::string blob;
  // The pattern repeats after 251 bytes, which does not divide a buffer size that is a power of
  // two. A piece lost, repeated or swapped would therefore shift the pattern and show up.
  for (int i = 0; i < 10000; ++i) blob += static_cast<char>(i % 251);
  std::string hex;
  // Writes each byte as two hex digits for the SQL blob literal. The casts to unsigned char
  // matter: bytes above 127 could otherwise be negative and give an index before the digits.
  for (const char c : blob) {
    static const char* digits = "0123456789abcdef";
    hex += digits[static_cast<unsigned char>(c) >> 4];
    hex += digits[static_cast<unsigned char>(c) & 15];
  }
  // 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold; read as a double it
  // would come out as ...992. The second row is null in every column.
  MakeDatabase("CREATE TABLE t(s TEXT, b BLOB, tm TIME, ts TIMESTAMP, i INTEGER, d DOUBLE, big INTEGER);"
               "INSERT INTO t VALUES('" + text + "', x'" + hex +
               "', '13:45:30', '2024-03-05 06:07:08', 5, 2.25, 9007199254740993);"
               "INSERT INTO t VALUES(NULL, NULL, NULL, NULL, NULL, NULL, NULL);");
  // "s IS NULL" is 0 for the filled row and 1 for the other, so the filled row comes first.
  const auto ds = Load(*Make(Connection("SELECT s, b, tm, ts, i, d, big FROM t ORDER BY s IS NULL")));
  ASSERT_EQ(ds->FRecordCount, 2);
  EXPECT_EQ(TextsOf(*ds, 0)[0], text);
  EXPECT_EQ(TextsOf(*ds, 1)[0], blob);
  // Times are fractions of a day: 13:45:30 is 49530 seconds, divided by 86400.
  EXPECT_EQ(TextsOf(*ds, 2)[0], TimeToStr((13 * 3600 + 45 * 60 + 30) / 86400.0, StandardFormatSettings));
  EXPECT_EQ(TextsOf(*ds, 3)[0],
            DateTimeToStr(45356.0 + (6 * 3600 + 7 * 60 + 8) / 86400.0, StandardFormatSettings));
  EXPECT_EQ(TextsOf(*ds, 4)[0], "5");
  EXPECT_EQ(TextsOf(*ds, 5)[0], "2.25");
  // Integers are read in 64 bits, whatever width the driver declares.
  EXPECT_EQ(TextsOf(*ds, 6)[0], "9007199254740993");
  for (size_t c = 0; c < 7; ++c) EXPECT_EQ(TextsOf(*ds, c)[1], "") << c;
}

// A row that fails while the rows are read fails the load; it does not end it as if the result
// were complete.
TEST_F(DatasourceOdbc, AFailingRowFailsTheLoad) {
  // The recursive query fills the table with the numbers 1 to 5000.
  MakeDatabase(
      "CREATE TABLE t(a INTEGER);"
      "INSERT INTO t WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 5000) SELECT x FROM c;");
  // Stepping row by row, the driver meets the overflow only when it reaches record 3000.
  const auto source = Make(Connection("SELECT CASE WHEN a = 3000 THEN abs(-9223372036854775808) ELSE a END FROM t") +
                           ";stepapi=1");
  // The smallest 64-bit integer has no positive counterpart, so SQLite's abs reports an overflow.
  // By then 2999 good rows have gone by, and the error must still reach the caller.
  EXPECT_THAT(ErrorText([&] { Load(*source); }), HasSubstr("integer overflow"));
  EXPECT_THAT(QSqlDatabase::connectionNames(), IsEmpty());
}

TEST_F(DatasourceOdbc, ACancelledLoadLeavesNoConnection) {
  // More rows than the channel holds, so that the reader waits for the loader when it stops.
  MakeDatabase(
      "CREATE TABLE t(a INTEGER);"
      "INSERT INTO t WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 200000) SELECT x FROM c;");
  const auto source = Make(Connection("SELECT a FROM t"));
  {
    // The flag is set before the load starts. The block ends the lock here, so the load can take
    // it when it looks at the flag.
    TProgressManager& manager = ProgressManager();
    const auto lock = manager.Lock();
    manager.CancelFlag = true;
  }
  // A new tick, so that the first check during the load looks at the flag.
  TickCounter.fetch_add(1);
  // The load ends with an exception rather than a shortened result, and the connection has to be
  // gone although rows were still waiting.
  EXPECT_EQ(ErrorText([&] { Load(*source); }), "Aborted.");
  EXPECT_THAT(QSqlDatabase::connectionNames(), IsEmpty());
}

TEST_F(DatasourceOdbc, ConnectionTextsFromParameters) {
  struct Case {
    const char* name;
    const char* connection;
    const char* alias;
    bool mixing;
  };
  // With nothing but dsn given, the alias is the bare name. As soon as other connection parameters
  // join it, the alias becomes a text of "name=value;" parts, sorted by name: database comes
  // before driver although the string gives it later. The query, user and password are taken out
  // and do not appear in it.
  const Case cases[] = {
      {"a configured data source", "driver=;dsn=Sales;query=q", "Sales", false},
      {"dsn with a server", "dsn=Sales;server=db1;query=q", "dsn=Sales;server=db1;", true},
      {"a driver connection string", "driver={PG};server=db1;database=x;user=u;pass=p;query=q",
       "database=x;driver={PG};server=db1;", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<TDatasource> source;
    const std::string logged = lu_test::CapturedStderr([&] { source = Make(c.connection); });
    const auto& odbc = dynamic_cast<const TDatasourceOdbc&>(*source);
    EXPECT_EQ(odbc.Aliasname, c.alias);
    EXPECT_EQ(odbc.DbQuery, "q");
    if (c.mixing) {
      EXPECT_THAT(logged, HasSubstr("Log: Mixing dsn= and other parameters."));
    } else {
      EXPECT_THAT(logged, Not(HasSubstr("Mixing")));
    }
    // Every parameter is taken, so none is reported as unused.
    EXPECT_THAT(logged, Not(HasSubstr("is not used")));
  }
  // Held in a variable of its own, since the reference below points into it.
  const std::unique_ptr<TDatasource> made = Make("driver={PG};user=u;pass=p;query=q");
  const auto& withUser = dynamic_cast<const TDatasourceOdbc&>(*made);
  EXPECT_EQ(withUser.DbUserName, "u");
  EXPECT_EQ(withUser.DbPassword, "p");
}

// A query file follows the same folder rules as a data file: relative names only, below the load's
// folder or an allowed root. All failures give the same message, which repeats the name as it was
// given and does not tell why it was refused.
TEST_F(DatasourceOdbc, QueryFilesComeFromTheLoadsFolderOrAllowedRoots) {
  EXPECT_EQ(ErrorText([&] { Make("driver={PG};query=a;queryfile=q.sql"); }),
            "queryfile= and query= cannot be used together.");
  {
    // The refusal comes first: what was not read stays with the caller.
    lu::NamedCommandlineParams params = SplitConnectionString("dsn=Sales;server=db1;query=a;queryfile=q.sql");
    EXPECT_EQ(ErrorText([&] { CreateDatasource(params); }), "queryfile= and query= cannot be used together.");
    // Both query parameters have been taken by the time of the refusal, the connection parameters
    // have not.
    EXPECT_EQ(params.Names(), (std::vector<std::string>{"dsn", "server"}));
    // Takes the remaining parameters, so that none is left unread when params is destroyed.
    static_cast<void>(params.TakeAll());
  }
  WriteFile(At("q.sql"), "SELECT 1");
  // The folder of the load reaches the factory through this context; Make, which passes none, has
  // no folder to look in.
  TDatasourceContext inFolder;
  inFolder.BaseDir = FTemp.path().toStdString();
  const auto made = [&](const std::string& connection) {
    lu::NamedCommandlineParams params = SplitConnectionString(connection);
    return CreateDatasource(params, inFolder);
  };
  EXPECT_EQ(dynamic_cast<const TDatasourceOdbc&>(*made("driver={PG};queryfile=q.sql")).DbQuery, "SELECT 1");
  {
    // A file that cannot be read fails before the other parameters are taken.
    lu::NamedCommandlineParams params = SplitConnectionString("driver={PG};dsn=D;queryfile=missing.sql");
    EXPECT_EQ(ErrorText([&] { CreateDatasource(params, inFolder); }), "Cannot read the query file 'missing.sql'.");
    // Shows the order inside the factory: queryfile is taken and read first, driver and dsn only
    // afterwards.
    EXPECT_EQ(params.Names(), (std::vector<std::string>{"driver", "dsn"}));
    static_cast<void>(params.TakeAll());
  }
  // An absolute name (also of a file inside the folder) and a name that climbs out of it are refused.
  for (const std::string& name : {At("q.sql"), std::string("../q.sql")})
    EXPECT_EQ(ErrorText([&] { made("driver={PG};queryfile=" + name); }), "Cannot read the query file '" + name + "'.");
  {
    // A name that climbs out of the folder is refused although the file it names exists.
    ASSERT_TRUE(ForceDirectories(At("sub")));
    TDatasourceContext below;
    below.BaseDir = At("sub");
    lu::NamedCommandlineParams params = SplitConnectionString("driver={PG};queryfile=../q.sql");
    EXPECT_EQ(ErrorText([&] { CreateDatasource(params, below); }), "Cannot read the query file '../q.sql'.");
    static_cast<void>(params.TakeAll());
  }
  // The file exists, but without a folder in the context and without an allowed root it is not
  // found.
  EXPECT_EQ(ErrorText([&] { Make("driver={PG};queryfile=q.sql"); }), "Cannot read the query file 'q.sql'.");
  // The settings are shared by the process. They are put back before the last check of this test.
  const TDatasourceSettings old = DatasourceSettings();
  TDatasourceSettings settings = old;
  settings.AllowedRoots = {FTemp.path().toStdString()};
  SetDatasourceSettings(settings);
  const auto source = Make("driver={PG};queryfile=q.sql");
  // An allowed root does not loosen the rule on names: climbing out of it is still refused.
  EXPECT_EQ(ErrorText([&] { Make("driver={PG};queryfile=../q.sql"); }), "Cannot read the query file '../q.sql'.");
  SetDatasourceSettings(old);
  EXPECT_EQ(dynamic_cast<const TDatasourceOdbc&>(*source).DbQuery, "SELECT 1");
}

// Saves a source to JSON and reads it back from the same node. The password must survive the trip
// while its clear text never appears in the document.
TEST_F(DatasourceOdbc, SettingsKeepThePasswordEnciphered) {
  TDatasourceOdbc saved;
  saved.DbPassword = "s3cret";
  saved.DbQuery = "SELECT 1";
  saved.DbUserName = "u";
  saved.Aliasname = "Sales";
  saved.SelectedTableName = "t";
  auto document = NewBXMLDocument();
  const TBXMLNodePtr node = document->DocumentElementByName("root")->GetOrAddChild("S");
  const TVersionSet major(300, {});
  const TVersionSet minor(300, {});
  saved.tofromXML(TLoadSave(lseSaveJson, major, minor), node);
  EXPECT_THAT(node->WriteJSONText(), Not(HasSubstr("s3cret")));
  // The field itself must be present; without this check a password that was simply left out would
  // pass the line above.
  EXPECT_THAT(node->WriteJSONText(), HasSubstr("DbPassword"));
  TDatasourceOdbc loaded;
  loaded.tofromXML(TLoadSave(lseLoadJson, major, minor), node);
  EXPECT_EQ(loaded.DbPassword, "s3cret");
  EXPECT_EQ(loaded.DbQuery, "SELECT 1");
  EXPECT_EQ(loaded.DbUserName, "u");
  EXPECT_EQ(loaded.Aliasname, "Sales");
  EXPECT_EQ(loaded.SelectedTableName, "t");
  // A clear password written by an earlier version is still read.
  EXPECT_EQ(UnprotectPassword("old-clear"), "old-clear");
  // The password holds a ";", the character that separates parameters in a connection string.
  EXPECT_EQ(UnprotectPassword(ProtectPassword("p;w")), "p;w");
  EXPECT_EQ(ProtectPassword(""), "");
}

// An older table's ODBC reader parameters become a connection string and a query string that,
// evaluated and handed to the factory, read the same rows with the same login.
TEST_F(DatasourceOdbc, OlderReaderParametersBecomeAConnectionString) {
  // The doubled quote is SQL's way to write one, so the stored value is x'y.
  const std::string db = MakeDatabase("CREATE TABLE t(a TEXT); INSERT INTO t VALUES('x''y');");
  // The built texts are string expressions, not plain texts: they stand in single quotes with
  // inner quotes doubled. Evaluating them gives what the factory expects.
  const auto evaluate = [](const std::string& text) {
    return EvaluateStringExpression(TExpressionString(lu_test::AnyResult(), text), nullptr, nullptr);
  };
  struct Case {
    const char* name;
    std::string alias;
    std::string user;
    std::string password;
    std::string connection;  // up to the enciphered password
    // The alias expected on the source that the factory makes from the converted texts.
    std::string madeAlias;
  };
  // Without a user name the password is dropped, so "ignored" must not show up anywhere. The
  // password p;w'd holds both a separator and a quote, and o'neil a quote, which must survive the
  // expression as well as the splitting. The driver text comes back with its parts sorted by name.
  const Case cases[] = {
      {"a data source name", "Sales", "", "ignored", "'dsn=Sales;'", "Sales"},
      {"a driver text with a login", "driver={SQLite3};database=" + db, "u", "p;w'd",
       "'driver={SQLite3};database=" + db + ";user=u;pass=", "database=" + db + ";driver={SQLite3};"},
      {"a data source name with a login", "Sales", "o'neil", "pw", "'dsn=Sales;user=o''neil;pass=", "Sales"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TReaderParameters parameters;
    parameters.ChosenType = dsODBC;
    EXPECT_EQ(&parameters.ForType(), parameters.OdbcSource.get());
    parameters.OdbcSource->Aliasname = c.alias;
    parameters.OdbcSource->DbUserName = c.user;
    parameters.OdbcSource->DbPassword = c.password;
    parameters.OdbcSource->DbQuery = "SELECT a FROM t WHERE a = 'x''y'";
    std::string connection;
    std::string query;
    ASSERT_TRUE(BuildDriverConnectionString(parameters, connection, query));
    // Only the part up to the password is compared; what follows it is the enciphered text.
    EXPECT_THAT(connection, testing::StartsWith(c.connection));
    // The document and the designer never see the password in clear.
    EXPECT_THAT(connection, Not(HasSubstr(c.password)));
    // Each quote of the query is doubled and the whole is put in quotes, so 'x''y' becomes
    // ''x''''y''.
    EXPECT_EQ(query, "'SELECT a FROM t WHERE a = ''x''''y'''");

    std::unique_ptr<TDatasource> made;
    const auto logged = LoggedWhile([&] {
      lu::NamedCommandlineParams params = SplitConnectionString(evaluate(connection));
      // The query is set as a parameter of its own and does not pass through the splitting, so its
      // "=" and quotes need no special care.
      params.SetParam("query", evaluate(query));
      made = CreateDatasource(params);
    });
    const auto& odbc = dynamic_cast<const TDatasourceOdbc&>(*made);
    EXPECT_EQ(odbc.Aliasname, c.madeAlias);
    EXPECT_EQ(odbc.DbUserName, c.user);
    // Matches the rule above: no user name, no password.
    EXPECT_EQ(odbc.DbPassword, c.user.empty() ? "" : c.password);
    EXPECT_EQ(odbc.DbQuery, parameters.OdbcSource->DbQuery);
    // The test sets up no data source called Sales, so only the case with the SQLite driver can be
    // loaded. Its row proves that the quotes in the query came through unchanged.
    if (c.alias != "Sales") {
      EXPECT_THAT(logged, IsEmpty());
      EXPECT_THAT(TextsOf(*Load(odbc), 0), ElementsAre("x'y"));
    }
  }
}

// The reader parameters keep the ODBC source between the workbook and the text source.
TEST_F(DatasourceOdbc, ReaderParametersStoreTheOdbcSource) {
  TReaderParameters saved;
  saved.ChosenType = dsODBC;
  saved.OdbcSource->Aliasname = "Sales";
  saved.OdbcSource->DbPassword = "s3cret";
  saved.OdbcSource->DbQuery = "SELECT 1";
  auto document = NewBXMLDocument();
  const TBXMLNodePtr node = document->DocumentElementByName("root")->GetOrAddChild("P");
  const TVersionSet major(300, {});
  const TVersionSet minor(300, {});
  saved.tofromXML(TLoadSave(lseSaveXML, major, minor), node);
  std::vector<std::string> names;
  for (const auto& child : node->FChildNodes) names.push_back(child->Name());
  // ElementsAre checks the order of the nodes too, not just that they are there.
  EXPECT_THAT(names, ElementsAre("LumoraProjectChosenParameters", "LumoraExcelReaderParameters",
                                 "LumoraODBCReaderParameters", "LumoraTextReaderParameters",
                                 "LumoraNativeReaderParameters"));
  // The prefix marks an enciphered value. A text without it, like "old-clear" in the settings
  // test, is taken as a clear password.
  const std::string stored = node->FindChild("LumoraODBCReaderParameters")->FindChild("DbPassword")->FValue;
  EXPECT_THAT(stored, testing::StartsWith("lu-enc:"));
  TReaderParameters loaded;
  loaded.tofromXML(TLoadSave(lseLoadXML, major, minor), node);
  EXPECT_EQ(loaded.ChosenType, dsODBC);
  // Goes through ForType, so the stored type has to lead back to the ODBC source; another source
  // would make the cast throw.
  const auto& odbc = dynamic_cast<const TDatasourceOdbc&>(loaded.ForType());
  EXPECT_EQ(odbc.Aliasname, "Sales");
  EXPECT_EQ(odbc.DbPassword, "s3cret");
  EXPECT_EQ(odbc.DbQuery, "SELECT 1");
}

// A connection string names the password by its credential; the secret reaches the ODBC login
// and no connection text or log line.
TEST_F(DatasourceOdbc, ThePasswordComesFromTheCredentialStore) {
  // A store that knows one credential. The request maps a key to a credential name, and the answer
  // returns the secret under the same key; an unknown name throws.
  class TStore : public ICredentialStore {
   public:
    TStringMap GetCredentials(const TStringMap& request) override {
      TStringMap answer;
      for (const auto& [key, name] : request) {
        if (name != "sales-db") throw lu::exception("Credential for '" + name + "' not loaded.");
        answer[key] = "s3cr3t";
      }
      return answer;
    }
  } store;
  MakeDatabase("CREATE TABLE t(a INTEGER); INSERT INTO t VALUES(1);");
  std::unique_ptr<TDatasource> made;
  std::unique_ptr<TVisualizationDataSet> ds;
  // Everything from splitting to loading runs inside, so the check at the end covers the log lines
  // of each step.
  const auto logged = LoggedWhile([&] {
    lu::NamedCommandlineParams params =
        SplitConnectionString(Connection("SELECT a FROM t") + ";user=u;lu-credential-pass=sales-db");
    TakeConnectionLoadOptions(params);
    // Must run before CreateDatasource, which reads the password from the parameters; the store is
    // asked here and the secret takes the place of the credential's name.
    TakeConnectionCredentials(params, &store);
    made = CreateDatasource(params);
    ds = Load(*made);
  });
  const auto& odbc = dynamic_cast<const TDatasourceOdbc&>(*made);
  EXPECT_EQ(odbc.DbPassword, "s3cr3t");
  EXPECT_EQ(odbc.DbUserName, "u");
  EXPECT_THAT(odbc.Aliasname, Not(HasSubstr("s3cr3t")));
  // The credential parameter has to be used up as well, otherwise it would be handed on as part of
  // the connection text.
  EXPECT_THAT(odbc.Aliasname, Not(HasSubstr("lu-credential")));
  EXPECT_THAT(TextsOf(*ds, 0), ElementsAre("1"));
  for (const std::string& line : logged) EXPECT_THAT(line, Not(HasSubstr("s3cr3t")));

  // An error of the store reaches the caller unchanged. It names the credential, which is no
  // secret.
  lu::NamedCommandlineParams unknown = SplitConnectionString(Connection("SELECT 1") + ";lu-credential-pass=other");
  EXPECT_EQ(ErrorText([&] { TakeConnectionCredentials(unknown, &store); }), "Credential for 'other' not loaded.");
}

}  // namespace

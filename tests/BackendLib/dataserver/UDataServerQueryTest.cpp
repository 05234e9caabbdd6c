// The authentication-database query of the data server: the split of its arguments, the result
// text, and the function on a real database file, compared with the sqlite3 tool where it helps.

#include "dataserver/UDataServerQuery.h"

#include "fixtures/core/ProjectDatabase.h"
#include "fixtures/dataserver/DataServerTesting.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::TDataServerOutcome;
using testing::HasSubstr;

// An argument that begins with "@" and has an equals sign belongs to the statement, the mark being
// part of its name. "@code" given twice keeps the later "b"; "userid" without the mark is a
// different argument from "@UserId". The rest, "@noequals" included, keeps its order and spelling.
TEST(DataServerQueryArguments, StatementParametersKeepTheirMarkAndCase) {
  const TQueryArguments split = SplitQueryArguments(
      lu::CommandLineParams({"q=select 1", "@UserId=7", "userid=8", "@code=a", "@code=b", "@noequals", "OUT=x.json"}));
  const std::map<std::string, std::string> expected{{"@UserId", "7"}, {"@code", "b"}};
  EXPECT_EQ(split.StatementParameters, expected);
  EXPECT_EQ(split.Others.Arguments(), (std::vector<std::string>{"q=select 1", "userid=8", "@noequals", "OUT=x.json"}));
}

// There is one table per statement and its first row holds the column names, so a table of one row
// means no results. Rows are accepted in the last table and refused in an earlier one, since the
// output has room for a single result.
TEST(DataServerQueryResult, RowsOfTheLastTableOnly) {
  const TSqlRows header{{"a", "b"}};
  const TSqlRows filled{{"a", "b"}, {"1", "x\"y"}, {"", "2"}};
  const struct {
    const char* name;
    std::vector<TSqlRows> tables;
    std::string json;
    std::string error;
  } rows[] = {
      {"NoRows", {header}, "[]", ""},
      {"RowsInColumnOrder", {filled}, R"([{"a":"1","b":"x\"y"},{"a":"","b":"2"}])", ""},
      {"EarlierStatementsWithoutRows", {header, {{"n"}}, filled}, R"([{"a":"1","b":"x\"y"},{"a":"","b":"2"}])", ""},
      {"NoStatement", {}, "", "Must have at least one query to execute."},
      {"EarlierStatementWithRows", {filled, header}, "", "Only last query may actually have results for now."},
  };
  for (const auto& row : rows) {
    std::string json, error;
    try {
      json = AuthenticationQueryResultJSON(row.tables);
    } catch (const std::exception& e) {
      error = e.what();
    }
    EXPECT_EQ(json, row.json) << row.name;
    EXPECT_EQ(error, row.error) << row.name;
  }
}

class DataServerQuery : public lu_test::DataServerCoreTest {
 protected:
  // The code "West" needs a parameter whose case is kept, and the quote inside the name 'We"st' is
  // a character that JSON has to escape.
  void SetUp() override {
    DataServerCoreTest::SetUp();
    lu_test::WriteAuthenticationDatabase(
        Database(),
        "insert into organization (id, code, name, dataCheck) values (1, 'north', 'North', 'n'), "
        "(2, 'south', 'South', 's'), (3, 'West', 'We\"st', 'w');");
  }
  std::string Database() const { return At("databases/authentication.db"); }

  TDataServerOutcome Query(std::vector<std::string> arguments) {
    return Call(&TDataServer::QueryAuthenticationDatabase, std::move(arguments));
  }
  // The rows of the statement as the sqlite3 tool reads them from the file, every value as text.
  QJsonArray Sqlite3Rows(const std::string& statement) const {
    // Runs as a process of its own on the file, so it sees what has been committed and not the
    // state of the server's connection.
    QProcess tool;
    tool.start("sqlite3",
               {"-readonly", "-json", QString::fromStdString(Database()), QString::fromStdString(statement)});
    // Gives an empty array when the tool fails or takes longer than 30 seconds, the same as for a
    // statement without rows.
    if (!tool.waitForFinished(30000) || tool.exitCode() != 0) return {};
    QJsonArray rows;
    for (const QJsonValue row : QJsonDocument::fromJson(tool.readAllStandardOutput()).array()) {
      QJsonObject texts;
      const QJsonObject object = row.toObject();
      // The tool prints numbers as JSON numbers while the server writes each value as text, so
      // they are turned into text here. The cast drops fractions, so this suits whole numbers; a
      // null becomes an empty text.
      for (auto it = object.begin(); it != object.end(); ++it)
        texts.insert(it.key(), it.value().isDouble() ? QString::number(static_cast<qint64>(it.value().toDouble()))
                                                     : it.value().toString());
      rows.append(texts);
    }
    return rows;
  }
  static bool HasSqlite3() { return std::filesystem::exists("/usr/bin/sqlite3"); }
  std::string Names() const {
    // The inner select fixes the order before the names are joined, so the organization with id 1
    // stands first, as in "North,South,...". Tests can then check that one by the start of the
    // text.
    const QJsonArray rows = Sqlite3Rows(
        "select group_concat(name, ',') as names from (select name from organization "
        "order by id)");
    return rows.isEmpty() ? std::string() : rows[0].toObject()["names"].toString().toStdString();
  }
};

// The script with the temporary table shows that such a table can be made and filled without write
// mode. The tool gets a statement with the same outcome, because the table is gone with the
// server's connection.
TEST_F(DataServerQuery, TheRowsAreWhatTheSqliteToolReads) {
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    std::string statement;
  } cases[] = {
      {"AllRows",
       {"q=select id, code, name from organization order by id"},
       "select id, code, name from organization order by id"},
      {"MixedCaseParameter",
       {"query=select code from organization where code = @Code", "@Code=West"},
       "select code from organization where code = 'West'"},
      {"OnlyTheLastStatementHasRows",
       {"q=create temp table t(x); insert into t values ('a'); select x, count(*) as n from t"},
       "select 'a' as x, 1 as n"},
      {"NoRows", {"q=select code from organization where id > 99"}, "select code from organization where id > 99"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = c.arguments;
    arguments.push_back("out=" + At("result.json"));
    const TDataServerOutcome outcome = Query(arguments);
    EXPECT_EQ(outcome.Error, "") << c.name;
    const std::string text = ReadFile(At("result.json"));
    // An empty answer is checked as exact text, since the comparison with the tool would also
    // accept text that is no JSON array.
    if (c.statement.find("> 99") != std::string::npos) {
      EXPECT_EQ(text, "[]") << c.name;
    }
    if (HasSqlite3()) {
      // Both sides are compared as parsed JSON, so spacing and the order of the columns do not
      // matter here.
      EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(text)).array(), Sqlite3Rows(c.statement)) << c.name;
    }
  }
}

TEST_F(DataServerQuery, WritingNeedsATrueWriteMode) {
  if (!HasSqlite3()) GTEST_SKIP() << "the sqlite3 tool reads the database back";
  const struct {
    const char* name;
    std::string writemode;
    bool writes;
  } cases[] = {{"One", "writemode=1", true},    {"True", "writemode=TRUE", true},
               {"Yes", "writemode=yes", false}, {"Empty", "writemode=", false},
               {"Absent", "", false},           {"Zero", "writemode=0", false}};
  // Just "1" and "true" in any case allow writing; "yes" counts as false, like an absent argument.
  for (const auto& c : cases) {
    // The name differs in each case, so a value written by an earlier case cannot be mistaken for
    // a write of this one.
    const std::string name = std::string("N-") + c.name;
    std::vector<std::string> arguments{
        "q=update organization set name = @n where id = 1; select name from organization "
        "where id = 1",
        "@n=" + name, "out=" + At("w.json")};
    if (!c.writemode.empty()) arguments.push_back(c.writemode);
    const TDataServerOutcome outcome = Query(arguments);
    EXPECT_EQ(outcome.Error.empty(), c.writes) << c.name << ": " << outcome.Error;
    EXPECT_EQ(Names().starts_with(name + ","), c.writes) << c.name;
    // A refused write leaves the file empty even though the case before it wrote a row there: the
    // output is cleared before the statements run.
    EXPECT_EQ(ReadFile(At("w.json")), c.writes ? "[{\"name\":\"" + name + "\"}]" : "") << c.name;
  }
}

// Errors in the arguments come before the output file is made. Errors of the statements or their
// results come after it, so they leave an empty file. A SET statement gives no table of its own,
// which is why a script of nothing else counts as having no query.
TEST_F(DataServerQuery, RefusalsWriteNothingOrAnEmptyFile) {
  WriteFile(At("script.sql"), "select code from organization where id = 2");
  const std::string before = Names();
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    std::string error;
    bool fileMade;
  } cases[] = {
      {"NoQuery", {}, "No query to execute.", false},
      {"QueryAndFile", {"q=select 1", "qf=" + At("script.sql")}, "Cannot handle query+file.", false},
      {"AliasesTwice", {"q=select 1", "query=select 2"}, "Duplicate param: q + query", false},
      {"BadStatement", {"q=select x from nowhere"}, "no such table: nowhere", true},
      {"EarlierRows", {"q=select 1; select 2"}, "Only last query may actually have results for now.", true},
      {"OnlySetStatements", {"q=SET $x = select 1"}, "Must have at least one query to execute.", true},
  };
  for (const auto& c : cases) {
    // Removed before each case, so that the file's existence says something about this case alone.
    std::filesystem::remove(At("r.json"));
    std::vector<std::string> arguments = c.arguments;
    arguments.push_back("out=" + At("r.json"));
    const TDataServerOutcome outcome = Query(arguments);
    EXPECT_THAT(outcome.Error, HasSubstr(c.error)) << c.name;
    EXPECT_EQ(std::filesystem::exists(At("r.json")), c.fileMade) << c.name;
    if (c.fileMade) {
      EXPECT_EQ(ReadFile(At("r.json")), "") << c.name;
    }
  }
  // Read from the database itself, to show that none of the refused calls changed it.
  EXPECT_EQ(Names(), before);

  const TDataServerOutcome fromFile = Query({"qf=" + At("script.sql"), "out=" + At("f.json")});
  EXPECT_EQ(fromFile.Error, "");
  EXPECT_EQ(ReadFile(At("f.json")), R"([{"code":"south"}])");
}

// "Code" without the mark does not bind to "@Code" and does not replace its value "x". The log
// names it in lower case, as named arguments are lowered. Leftover arguments are reported while
// the query still succeeds.
TEST_F(DataServerQuery, AParameterWithoutItsMarkIsNotBoundAndReported) {
  const TDataServerOutcome outcome =
      Query({"q=select @Code as c", "@Code=x", "Code=y", "writemod=true", "out=" + At("p.json")});
  EXPECT_EQ(outcome.Error, "");
  EXPECT_EQ(ReadFile(At("p.json")), R"([{"c":"x"}])");
  EXPECT_TRUE(outcome.LoggedLine("Error: Argument 'code' is not used.")) << testing::PrintToString(outcome.Logged);
  EXPECT_TRUE(outcome.LoggedLine("Error: Argument 'writemod' is not used."));
}

// Kept as the command has always behaved: the statements are committed before their results are
// checked, so a failing script in write mode keeps its changes.
TEST_F(DataServerQuery, AWriteModeScriptThatFailsAfterItsChangesKeepsThem) {
  if (!HasSqlite3()) GTEST_SKIP() << "the sqlite3 tool reads the database back";
  // "select 1" returns a row and is not the last statement, so the result check fails, but by then
  // the update has been committed.
  const TDataServerOutcome outcome =
      Query({"q=update organization set name = 'Changed' where id = 1; select 1; select 2", "writemode=true",
             "out=" + At("k.json")});
  EXPECT_EQ(outcome.Error, "Only last query may actually have results for now.");
  EXPECT_TRUE(Names().starts_with("Changed,"));
}

}  // namespace

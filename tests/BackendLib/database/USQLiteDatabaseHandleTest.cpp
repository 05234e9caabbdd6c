/*
 * Exercises the SQLite layer on in-memory databases: single queries, error texts, the regexp
 * operator, script files from resources, and scripts written by users. Query accepts one
 * statement, while RunQueryScript takes several, fills in variables and returns one table per
 * query with the column names as its first row. Most checks compare whole results or exact error
 * texts, so a change in wording breaks them too. The tests of user scripts also pin down what such
 * a script is refused, including access to other database files.
 */
#include "database/USQLiteDatabaseHandle.h"

#include "SysUtils.h"
#include "database/USQLiteDatabase.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/database/DatabaseTesting.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using testing::HasSubstr;
using testing::StartsWith;

namespace DudizezAzevoz {
namespace {

// SQLite gives every ":memory:" connection its own empty database, so tests share no tables.
TSQLiteTransaction MemoryTransaction() {
  return TSQLiteTransaction(":memory:", dbtEndUserInfo, true, dbModeReadWrite, "test");
}

class Statements : public testing::Test {
 protected:
  // The NOT NULL column provides a constraint that one of the tests violates on purpose.
  void SetUp() override { T.Query("create table t (x integer not null)"); }
  TSqlRows Rows() { return T.Query("select x from t order by x"); }
  // Initialized with the fixture object, so it is open before SetUp creates the table.
  TSQLiteTransaction T = MemoryTransaction();
};

// The text is checked for a second statement before the first one runs; otherwise a refused query
// could already have changed data.
TEST_F(Statements, OneStatementWhereOneIsExpected) {
  EXPECT_EQ(lu_test::ErrorText([&] { T.Query("insert into t values (1); insert into t values (2)"); }),
            "More than one statement in SQL query.");
  // A second statement that would not even prepare is refused as well.
  EXPECT_EQ(lu_test::ErrorText([&] { T.Query("insert into t values (1); drop table nosuch"); }),
            "More than one statement in SQL query.");
  EXPECT_TRUE(Rows().empty()) << "the first statement ran";
  // A comment, blanks and a stray semicolon after the statement don't count as a second one.
  EXPECT_EQ(T.Query("insert into t values (3); -- done\n ;  "), TSqlRows{});
  EXPECT_EQ(Rows(), (TSqlRows{{"3"}}));
  EXPECT_EQ(T.Query("  -- only a comment\n"), TSqlRows{});
  EXPECT_EQ(T.Query(""), TSqlRows{});
}

// The number is SQLite's extended result code: 1299 is 19 + 5 * 256, a constraint error of the NOT
// NULL kind. Here "-D" follows the code for an error raised while the statement ran, and is absent
// for errors found while preparing it.
TEST_F(Statements, SqlErrorsCarryTheExtendedCode) {
  EXPECT_EQ(lu_test::ErrorText([&] { T.Query("select * from nosuch"); }), "!!ERROR_SQL-1:no such table: nosuch");
  EXPECT_EQ(lu_test::ErrorText([&] { T.Query("insert into t values (null)"); }),
            "!!ERROR_SQL-1299-D:NOT NULL constraint failed: t.x");
  EXPECT_EQ(lu_test::ErrorText<SQLiteError>([&] { T.Query("selec 1"); }), "!!ERROR_SQL-1:near \"selec\": syntax error");
}

TEST_F(Statements, NullComesBackAsEmptyText) {
  // NULL and '' can't be told apart in the result. The blob x'41' comes back as its raw byte, "A".
  EXPECT_EQ(T.Query("select null, '', 'a', 2.5, x'41'"), (TSqlRows{{"", "", "a", "2.5", "A"}}));
}

TEST_F(Statements, ColumnNamesWithoutRunning) {
  EXPECT_EQ(T.ColumnNames("select 1 as a, x from t"), (std::vector<std::string>{"a", "x"}));
  // A statement that returns no columns gives an empty list, and the check below shows that the
  // insert did not run.
  EXPECT_EQ(T.ColumnNames("insert into t values (1)"), std::vector<std::string>{});
  EXPECT_TRUE(Rows().empty());
  EXPECT_EQ(T.ColumnNames("-- nothing"), std::vector<std::string>{});
}

// The pattern may match anywhere in the subject and case matters. For "[a1]b(c+|3)", "abc" matches
// as a, b, c+, while "123" fails because no b follows the 1. A NULL subject behaves like empty
// text: the empty pattern matches it and "a" does not.
TEST(Regexp, SearchesEcmaScriptPatterns) {
  TSQLiteTransaction t = MemoryTransaction();
  const struct {
    const char* subject;
    const char* pattern;
    const char* result;
  } cases[] = {
      {"abc", "[a1]b(c+|3)", "1"},
      {"123", "[a1]b(c+|3)", "0"},
      {"xbz", "[a1]b(c+|3)", "0"},
      {"xabcx", "b", "1"},
      {"abc", "^b", "0"},
      {"ABC", "abc", "0"},
      {"x", "", "1"},
      {nullptr, "", "1"},
      {nullptr, "a", "0"},
      // ECMAScript anchors at the ends of the subject, not of its lines, and '.' stops at a line break.
      {"a\nb", "^b", "0"},
      {"b\na", "b$", "0"},
      {"b\n", "b$", "0"},
      {"a\nb", "a.b", "0"},
      {"a\rb", "a.b", "0"},
      {"a\nb", "^a\nb$", "1"},
  };
  for (const auto& c : cases) {
    SqlParams params;
    // std::nullopt binds SQL NULL, which an empty string would not do.
    params.AddNamed(":subject", c.subject ? SqlParameter(c.subject) : SqlParameter(std::nullopt));
    params.AddNamedText(":pattern", c.pattern);
    EXPECT_EQ(t.Query("select :subject regexp :pattern", params), (TSqlRows{{c.result}}))
        << c.subject << " ~ " << c.pattern;
  }
  // Unlike a NULL subject, a NULL pattern is an error.
  EXPECT_EQ(lu_test::ErrorText([&] { t.Query("select 'a' regexp null"); }),
            "!!ERROR_SQL-1-D:regexp error: called with invalid arguments.");
  EXPECT_THAT(lu_test::ErrorText([&] { t.Query("select 'a' regexp '('"); }),
              StartsWith("!!ERROR_SQL-1-D:regexp error: "));
}

// A compiled pattern is kept while the statement runs; a pattern that changes from row to row must
// still be compiled for each row, and two calls in one statement keep theirs apart.
TEST(Regexp, PatternsThatChangeFromRowToRow) {
  TSQLiteTransaction t = MemoryTransaction();
  // Rows 2 to 4 repeat one pattern and the others change it, so both reuse and replacement of a
  // compiled pattern take place. Row 6 has a NULL subject with an empty pattern, which still
  // matches.
  t.Query("create table p (id integer primary key, subject text, pattern text)");
  t.Query(
      "insert into p values (1, 'abc', '^a'), (2, 'abc', '^b'), (3, 'bcd', '^b'), (4, 'xyz', '^b'),"
      " (5, 'abc', 'c$'), (6, null, ''), (7, 'ab', '^a')");
  // In "computedPattern" odd ids use '^a' and even ids 'c': row 2 ("abc") matches 'c', row 3
  // ("bcd") fails '^a'. A pattern wrongly kept from the row before would turn row 3 into a match.
  const struct {
    const char* name;
    const char* sql;
    TSqlRows rows;
  } cases[] = {
      {"patternColumn",
       "select subject regexp pattern from p order by id",
       {{"1"}, {"0"}, {"1"}, {"0"}, {"1"}, {"1"}, {"1"}}},
      {"constantPattern",
       "select subject regexp '^a' from p order by id",
       {{"1"}, {"1"}, {"0"}, {"0"}, {"1"}, {"0"}, {"1"}}},
      {"computedPattern",
       "select subject regexp (case when id % 2 then '^a' else 'c' end) from p order by id",
       {{"1"}, {"1"}, {"0"}, {"0"}, {"1"}, {"0"}, {"1"}}},
      {"twoCalls",
       "select subject regexp '^a', subject regexp pattern, subject regexp 'b' from p order by id",
       {{"1", "1", "1"},
        {"1", "0", "1"},
        {"0", "1", "1"},
        {"0", "0", "0"},
        {"1", "1", "1"},
        {"0", "1", "0"},
        {"1", "1", "1"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(t.Query(SqlQueryText::FromText(c.sql)), c.rows) << c.name;
  SqlParams params;
  // The dot needs a character after the b, so "abc" matches but "ab" in row 7 does not.
  params.AddNamedText(":pattern", "b.");
  EXPECT_EQ(t.Query("select subject regexp :pattern from p order by id", params),
            (TSqlRows{{"1"}, {"1"}, {"1"}, {"0"}, {"1"}, {"0"}, {"0"}}));

  // A bad pattern met in a later row fails as the same pattern given once.
  const std::string error = lu_test::ErrorText([&] { t.Query("select subject regexp '(' from p"); });
  EXPECT_THAT(error, StartsWith("!!ERROR_SQL-1-D:regexp error: "));
  // Ordered by id, the bad pattern comes after seven good rows, so the error arises in the middle
  // of the query.
  t.Query("insert into p values (8, 'a', '(')");
  EXPECT_EQ(lu_test::ErrorText([&] { t.Query("select subject regexp pattern from p order by id"); }), error);
  t.Query("update p set pattern = null where id = 8");
  EXPECT_EQ(lu_test::ErrorText([&] { t.Query("select subject regexp pattern from p order by id"); }),
            "!!ERROR_SQL-1-D:regexp error: called with invalid arguments.");
}

// The leading ':' marks a Qt resource path. A resource that does not exist is an ordinary error
// with a message, but a path without the colon is a mistake in the calling code and breaks an
// assertion.
TEST(ScriptFiles, RunEveryStatementOfAResource) {
  TSQLiteTransaction t = MemoryTransaction();
  t.ExecuteScriptFile(":/superdb-patches/InitDatabase.sql");
  EXPECT_EQ(t.Query("select patchID, dateTime from patch_log"), (TSqlRows{{"-1", "Patch--1"}}));
  EXPECT_EQ(lu_test::ErrorText([&] { t.ExecuteScriptFile(":/superdb-patches/Patch-99.sql"); }),
            "Failed to open resource: :/superdb-patches/Patch-99.sql");
  EXPECT_THAT(lu_test::AssertionLine([&] { t.ExecuteScriptFile("superdb-patches/Patch-0.sql"); }),
              HasSubstr("Assertion failed: !filename.empty() && filename[0] == ':'."));
}

// The folder is needed for the test with real database files; the scripts themselves run on an
// in-memory database.
class QueryScripts : public lu_test::DatabaseFolderTest {
 protected:
  TSQLiteTransaction T = MemoryTransaction();
};

TEST_F(QueryScripts, SetVariablesAndOneTablePerQuery) {
  // The SET statement stores the single cell of its query and adds no table to the result, so just
  // the select shows up: the header "v", then "5".
  EXPECT_EQ(T.RunQueryScript("SET $id = select 5; select $id as v"), (std::vector<TSqlRows>{{{"v"}, {"5"}}}));
  // The keyword works in lower case too, and a variable passed by the caller, here $given, is used
  // just like one that was set.
  EXPECT_EQ(
      T.RunQueryScript("set $aa = select 'x' ;\n select $aa || $given as v, 2 as w; select 3 as z", {{"$given", "y"}}),
      (std::vector<TSqlRows>{{{"v", "w"}, {"xy", "2"}}, {{"z"}, {"3"}}}));
  // A variable used before any SET is empty.
  EXPECT_EQ(T.RunQueryScript("select $never is null, $never = ''"),
            (std::vector<TSqlRows>{{{"$never is null", "$never = ''"}, {"0", "1"}}}));
  // Scripts may end and begin transactions of their own.
  EXPECT_EQ(T.RunQueryScript("COMMIT;VACUUM;BEGIN DEFERRED;").size(), 3u);
  // A name of one letter is a name like any other.
  EXPECT_EQ(T.RunQueryScript("SET $a = select 7; select $a || $b as v", {{"$b", "!"}}),
            (std::vector<TSqlRows>{{{"v"}, {"7!"}}}));
  // The other markers SQLite knows for names take variables as well.
  EXPECT_EQ(T.RunQueryScript("select :ab || @c as v", {{":ab", "x"}, {"@c", "y"}}),
            (std::vector<TSqlRows>{{{"v"}, {"xy"}}}));
}

// Each statement is prepared once: its header is read before it runs, so that a statement that
// changes the schema is not prepared again against the changed one.
TEST_F(QueryScripts, StatementsThatChangeTheSchema) {
  // The insert can be prepared only after the create has run, so statements must be prepared one
  // by one as the script reaches them. A statement without columns still gives a table, made of
  // one empty header row.
  EXPECT_EQ(T.RunQueryScript("create table z (x); insert into z values (1); select x from z; drop table z"),
            (std::vector<TSqlRows>{{TSqlRow{}}, {TSqlRow{}}, {{"x"}, {"1"}}, {TSqlRow{}}}));
  // Confirms that the final drop took effect, which an empty table in the result alone would not
  // show.
  EXPECT_EQ(T.Query("select count(*) from sqlite_master where name = 'z'"), (TSqlRows{{"0"}}));
}

// A variable gets its value once, whether from SET, from the caller or by being used: a first use
// fixes it as empty, so "used before set" fails with the same error as setting it twice. A SET
// query must give exactly one row with one column, so no row is refused like two cells.
TEST_F(QueryScripts, Refusals) {
  const struct {
    const char* name;
    const char* script;
    // Variables given by the caller, with their marker as part of the name.
    std::map<std::string, std::string> variables;
    const char* error;
  } cases[] = {
      {"no marker", "SET id = select 1", {}, "SET variable must start with '$'"},
      {"two cells", "SET $aa = select 1, 2", {}, "SET query must have single cell"},
      {"no row", "SET $aa = select 1 where 0", {}, "SET query must have single cell"},
      {"set twice", "SET $aa = select 1; SET $aa = select 2", {}, "SET varname must be unique"},
      {"given by the caller", "SET $aa = select 2", {{"$aa", "1"}}, "SET varname must be unique"},
      {"used before set", "select $aa; SET $aa = select 2", {}, "SET varname must be unique"},
      {"anonymous parameter", "select ?", {}, "Too few parameters for SQL query: expected 1, got 0"},
      {"mixed parameters", "select $ab, ?", {}, "Mixing named and unnamed parameters is not allowed."},
      {"mixed, anonymous first", "select ?, $a", {}, "Mixing named and unnamed parameters is not allowed."},
      {"set without '='", "SET $aa select 1", {}, "SET must have '=' between variable and query"},
      {"set without query", "SET $x", {}, "SET must have '=' between variable and query"},
      {"hash marker", "select #v", {}, "Query parameter #v must start with '$', ':' or '@'"},
      {"hash marker in set", "SET $aa = select 1 + #v", {}, "Query parameter #v must start with '$', ':' or '@'"},
  };
  // The text is the user's: every mistake in it is an error for the user, never a broken invariant.
  for (const auto& c : cases)
    EXPECT_EQ(lu_test::ErrorText<lu::exception>([&] { T.RunQueryScript(c.script, c.variables); }), c.error) << c.name;
}

// Code 23 is SQLite's authorization error, so these statements are refused and don't fail for some
// other reason, such as a file that can't be opened.
TEST_F(QueryScripts, CannotReachOtherDatabaseFiles) {
  const std::string other = At("other.db");
  // The other database really exists and holds a row, so an ATTACH that was let through would
  // succeed and the test would notice.
  lu_test::Sqlite3(other, "create table secret (x); insert into secret values ('hash');");
  const std::string into = At("copy.db");
  // The target is given as a plain path, as a file URI, through a variable and as a new in-memory
  // database, since a check of the literal text alone would miss some of these. The script with
  // COMMIT stands last because the transaction is shared by the whole loop and is no longer open
  // afterwards.
  const std::vector<std::string> scripts = {
      "ATTACH '" + other + "' AS o; select * from o.secret",
      "ATTACH 'file:" + other + "?mode=ro' AS o",
      "SET $f = select '" + other + "'; ATTACH $f AS o",
      "ATTACH ':memory:' AS o",
      // Outside a transaction, where VACUUM may run.
      "COMMIT; VACUUM INTO '" + into + "'",
  };
  for (const std::string& script : scripts)
    EXPECT_THAT(lu_test::ErrorText([&] { T.RunQueryScript(script); }), StartsWith("!!ERROR_SQL-23")) << script;
  EXPECT_FALSE(FileExists(into));
  // One entry means that just the main database is connected, so no ATTACH took effect despite its
  // error.
  EXPECT_EQ(T.Query("select count(*) from pragma_database_list"), (TSqlRows{{"1"}}));
}

}  // namespace
}  // namespace DudizezAzevoz

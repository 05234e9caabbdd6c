/*
 * Pins what may become a query text, which kinds of value a parameter holds, and how a parameter
 * set is matched to the placeholders of a statement. Compile-time assertions cover the text's
 * sources; the tests then compare results or exact error texts. Misuse while a set is being filled
 * shows as an assertion report, whereas a set that does not fit its statement is refused by Query.
 * Tests that run SQL open their own in-memory database, so they share no state.
 */
#include "database/SqlParams.h"

#include "database/USQLiteDatabase.h"
#include "fixtures/common/ErrorText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

using testing::HasSubstr;

namespace DudizezAzevoz {
namespace {

// Only literals make query texts; run-time text needs the explicit FromText.
static_assert(std::is_constructible_v<SqlQueryText, const char (&)[9]>);
// A pointer's type does not tell a literal from text built at run time, so pointers are refused
// even when they point at a literal.
static_assert(!std::is_constructible_v<SqlQueryText, const char*>);
static_assert(!std::is_constructible_v<SqlQueryText, char*>);
static_assert(!std::is_constructible_v<SqlQueryText, std::string>);
static_assert(!std::is_constructible_v<SqlQueryText, std::string_view>);

// A ":memory:" database belongs to its connection and vanishes with it. The queries here select
// constants and parameters, so they need no table.
TSQLiteTransaction MemoryTransaction() {
  return TSQLiteTransaction(":memory:", dbtEndUserInfo, true, dbModeReadWrite, "test");
}

TEST(SqlQueryText, RunTimeTextWithNulIsRefused) {
  // The length 23 is 8 characters, the NUL and 14 more; without it std::string would stop at the
  // NUL and hold plain "select 1".
  EXPECT_EQ(lu_test::ErrorText([] { SqlQueryText::FromText(std::string("select 1\0; drop table t", 23)); }),
            "Trying to use unsafe query?");
}

TEST(SqlQueryText, CopiesAndMovesKeepTheText) {
  const SqlQueryText literal = "select 1";
  // The concatenated string is a temporary that dies with this statement, so the object must own
  // its text for the later reads to work.
  SqlQueryText owned = SqlQueryText::FromText(std::string("select ") + "2");
  const SqlQueryText copy = owned;
  SqlQueryText moved = std::move(owned);
  moved = copy;
  EXPECT_EQ(literal.Text(), "select 1");
  EXPECT_EQ(copy.Text(), "select 2");
  EXPECT_EQ(moved.Text(), "select 2");
  TSQLiteTransaction t = MemoryTransaction();
  EXPECT_EQ(t.Query(moved), (TSqlRows{{"2"}}));
}

TEST(SqlParameter, TextsAndKinds) {
  const char withNul[] = "a\0b";
  // The array keeps its 3 characters including the NUL, while the pointer to the same bytes ends
  // at the first NUL and gives "a".
  const char* cString = withNul;
  EXPECT_EQ(SqlParameter(withNul).Text(), std::string("a\0b", 3));
  EXPECT_EQ(SqlParameter(cString).Text(), "a");
  EXPECT_EQ(SqlParameter(std::string_view("xy")).Text(), "xy");
  EXPECT_TRUE(SqlParameter(std::nullopt).IsNull());
  EXPECT_TRUE(SqlParameter(true).IsBool());
  EXPECT_TRUE(SqlParameter(5).IsInt());
  EXPECT_THROW(SqlParameter(true).Text(), std::bad_variant_access);
  EXPECT_THROW(SqlParameter(7).Text(), std::bad_variant_access);
}

TEST(SqlParams, MixingAndBadNamesAreBrokenInvariants) {
  const struct {
    const char* name;
    void (*fill)(SqlParams&);
    const char* report;
  } cases[] = {
      {"anonymous after named",
       [](SqlParams& p) {
         p.AddNamedText(":aa", "1");
         p.AddAnonymous("2");
       },
       "Assertion failed: FNames.empty()."},
      {"anonymous bool after named",
       [](SqlParams& p) {
         p.AddNamedText(":aa", "1");
         p.AddAnonymous(true);
       },
       "Assertion failed: FNames.empty()."},
      {"named after anonymous",
       [](SqlParams& p) {
         // One anonymous value leaves 0 names against 1 value, so the equality that named sets
         // keep is already broken when the second call arrives.
         p.AddAnonymous("1");
         p.AddNamedText(":aa", "2");
       },
       "Assertion failed: FNames.size() == FValues.size()."},
      {"name without marker", [](SqlParams& p) { p.AddNamedText("abc", "1"); },
       "Assertion failed: name[0] == ':' || name[0] == '@' || name[0] == '$'."},
      {"marker only and one letter", [](SqlParams& p) { p.AddNamedText(":a", "1"); },
       "Assertion failed: name.size() > 2."},
  };
  for (const auto& c : cases) {
    SqlParams params;
    EXPECT_THAT(lu_test::AssertionLine([&] { c.fill(params); }), HasSubstr(c.report)) << c.name;
  }
}

TEST(SqlParams, BindingRefusesWhatDoesNotFit) {
  auto anonymous = [](std::vector<std::string> values) {
    SqlParams p;
    for (auto& v : values) p.AddAnonymous(v);
    return p;
  };
  auto named = [](std::vector<std::string> names) {
    SqlParams p;
    for (auto& n : names) p.AddNamedText(n, "v");
    return p;
  };
  const struct {
    const char* name;
    SqlQueryText sql;
    SqlParams params;
    // A name can be both missing and unexpected, as :AB against a given :ab; the error then
    // reports the missing one.
    const char* error;
  } cases[] = {
      {"too few", "select ?, ?, ?", anonymous({"1", "2"}), "Too few parameters for SQL query: expected 3, got 2"},
      {"too many", "select ?", anonymous({"1", "2"}), "Too many parameters for SQL query: expected 1, got 2"},
      {"none for named", "select :aa", SqlParams(), "Too few parameters for SQL query: expected 1, got 0"},
      {"two missing", "select :aa, :bb, :cc", named({":bb"}), "Missing parameters in SQL query: :aa, :cc"},
      {"one missing", "select :aa, :bb", named({":aa"}), "Missing parameter in SQL query: :bb"},
      {"one unexpected", "select :aa", named({":aa", ":zz"}), "Unexpected parameter in SQL query: :zz"},
      {"two unexpected", "select :aa", named({":aa", ":yy", ":zz"}), "Unexpected parameters in SQL query: :yy, :zz"},
      {"names match case", "select :AB", named({":ab"}), "Missing parameter in SQL query: :AB"},
      {"names match marker", "select @ab", named({":ab"}), "Missing parameter in SQL query: @ab"},
      {"mixed", "select :aa, ?", named({":aa"}), "Mixing named and unnamed parameters is not allowed."},
      {"numbered", "select ?1", named({":aa"}), "Mixing named and unnamed parameters is not allowed."},
  };
  // One transaction serves all cases, so a refused query must leave it usable for the next.
  TSQLiteTransaction t = MemoryTransaction();
  for (const auto& c : cases) EXPECT_EQ(lu_test::ErrorText([&] { t.Query(c.sql, c.params); }), c.error) << c.name;
}

TEST(SqlParams, ValuesArriveWithTheirKinds) {
  TSQLiteTransaction t = MemoryTransaction();
  SqlParams params;
  // 2 to the power 40 does not fit 32 bits, so a narrowed binding would show.
  params.AddNamed("$int", int64_t{1} << 40);
  // A bool is bound as the text "1" or "0", not as an integer, hence typeof gives "text".
  params.AddNamed("@bool", true);
  params.AddNamed(":none", std::nullopt);
  // The query measures this value as a blob because SQLite's length() of a text stops at the first
  // NUL; as a blob it has 3 bytes.
  params.AddNamed(":nul", "a\0b");
  params.AddNamedText(":text", "x");
  // Bound by name whatever the order; a name used twice takes one value.
  EXPECT_EQ(t.Query("select :text, typeof($int), $int, typeof(@bool), @bool, typeof(:none), :none,"
                    " length(cast(:nul as blob)), :text",
                    params),
            (TSqlRows{{"x", "integer", "1099511627776", "text", "1", "null", "", "3", "x"}}));

  SqlParams anonymous;
  anonymous.AddAnonymous(false);
  anonymous.AddAnonymous("lit");
  EXPECT_EQ(t.Query("select typeof(?1), ?1, ?2", anonymous), (TSqlRows{{"text", "0", "lit"}}));
}

}  // namespace
}  // namespace DudizezAzevoz

/*
 * Checks the date and time functions of the expression language. Broad coverage comes from case
 * files whose texts are evaluated without a table. The functions that read the application's
 * moment or a table's stamp use a fixture that compiles against a one-row table, and a last test
 * checks which parameter types are refused.
 */
#include "ukiv/functions/UKivFuncDates.h"

#include "DateUtils.h"
#include "UDateTime.h"
#include "application/document/UApplication.h"
#include "fixtures/kiv/KivCaseRunner.h"
#include "fixtures/kiv/KivTableTesting.h"
#include "model/UDependencyCallback.h"
#include "tableitems/system/UTableItemOverrideDateTime.h"
#include "ukiv/UKivEvaluate.h"

#include <gtest/gtest.h>

#include <string>

using namespace DudizezAzevoz;

namespace {

// The callback uses just the expression text and ignores the case record, since these cases need
// no further setup.
void RunCaseFile(const std::string& file, size_t atLeast) {
  lu_test::RunKivCaseFile(file, atLeast,
                          [](const lu_test::KivCase&, const std::string& text) { return EvaluateKivText(text); });
}

// An application with one table, whose "now" the tests fix.
class KivDateApplicationTest : public lu_test::KivTableFixture {
 protected:
  TTable* Table = nullptr;

  void SetUp() override {
    KivTableFixture::SetUp();
    Table = AddKivTable("T", {{"A", adtInteger, {"1"}}});
  }
  // Compiles anew on each call and evaluates record 0, the table's single row. Only the value is
  // returned, so messages are not seen here.
  std::string Evaluate(const std::string& text) {
    auto kiv = Compile(text, {Table});
    return EvaluateKiv(*kiv, 0).Value;
  }
};

}  // namespace

TEST(KivFunctionCases, DateParts) { RunCaseFile("KivDateParts.cases", 100); }
TEST(KivFunctionCases, DateArithmetic) { RunCaseFile("KivDateArithmetic.cases", 100); }
TEST(KivFunctionCases, DateFormat) { RunCaseFile("KivDateFormat.cases", 15); }

TEST_F(KivDateApplicationTest, NowAndTodayAreTheApplicationsMomentAndDependOnIt) {
  // In the format below, nn stands for minutes because mm is already the month.
  App.SetOverrideDateTime(EncodeDateTime(2019, 5, 2, 13, 30, 0, 0));
  auto kiv = Compile("formatdatetime(now(), 'yyyy-mm-dd hh:nn') + ' ' + text(today())", {Table});
  EXPECT_EQ(EvaluateKiv(*kiv, 0).Value, "2019-05-02 13:30 2019-05-02");
  const TUID item = App.GetTableItemOverrideDateTime(NoDependencyTracking)->UID();
  // The compiled expression must list the override item among its dependencies, since its result
  // changes with that item.
  EXPECT_TRUE(kiv->METAInfo.Dependencies.contains(item));

  App.SetOverrideDateTime(EncodeDateTime(2001, 2, 3, 4, 5, 0, 0));
  EXPECT_EQ(Evaluate("formatdatetime(now(), 'yyyy-mm-dd hh:nn')"), "2001-02-03 04:05");
  // With the override in 2001, today() differs from realtoday(), which keeps to the clock.
  EXPECT_EQ(Evaluate("today() <> realtoday()"), "True");
}

TEST_F(KivDateApplicationTest, NowBeforeAnyMomentIsSetIsTheClock) {
  // The one-minute allowance covers a minute that turns over between the two readings.
  EXPECT_EQ(Evaluate("datediff('minute', now(), realnow()) <= 1"), "True");
}

TEST_F(KivDateApplicationTest, DatetimeActiveDatasourceIsTheFirstTablesStamp) {
  Table->SetCreationStamp(EncodeDateTime(2020, 7, 1, 8, 15, 0, 0));
  EXPECT_EQ(Evaluate("formatdatetime(datetimeactivedatasource(), 'yyyy-mm-dd hh:nn')"), "2020-07-01 08:15");
}

TEST(KivDateFunctions, ParameterKindsAreCheckedAtTypeDetermination) {
  struct TRow {
    const char* Name;
    const char* Text;
    const char* FirstMessage;
  };
  // Each message quotes the refused parameter, then names the expected type before the one found:
  // 1.5 gives "integer" and then "double".
  const TRow rows[] = {
      {"date difference of a text", "datediff('day', 'x', date(2020, 1, 1))",
       "<'x'> Incompatible types: \"double\" and \"text\"."},
      {"date addition of a fraction", "dateadd('day', 1.5, date(2020, 1, 1))",
       "<1.5> Incompatible types: \"integer\" and \"double\"."},
      {"working-day window from a date", "workdaydiff('workdaysdouble', date(2020, 1, 1), time(17, 0), date(2024, 6, 7), "
       "date(2024, 6, 10))",
       "<date(2020, 1, 1)> Incompatible types: \"time\" and \"date\"."},
      {"age of a text", "age('2000-01-01', date(2020, 1, 1))",
       "<'2000-01-01'> Incompatible types: \"double\" and \"text\"."},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    const TKivEvaluation result = EvaluateKivText(row.Text);
    EXPECT_FALSE(result.Evaluated);
    // Stops the test here on an empty list, because front() needs at least one message.
    ASSERT_FALSE(result.Messages.empty());
    EXPECT_EQ(result.Messages.front(), row.FirstMessage);
  }
}

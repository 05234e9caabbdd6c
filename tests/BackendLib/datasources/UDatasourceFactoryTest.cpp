/*
 * Checks how a connection string is split into parameters, how the driver and file type pick the
 * source class, and how the values land in its fields. Most tests go through Make, which returns
 * the source, the exception text and the log lines together, so each case can check all three. A
 * parameter that no step reads shows up as a logged error, which makes the log part of the
 * expected result. Other tests cover separator parsing, password masking, the internal test source
 * and the choice among the reader parameters.
 */
#include "datasources/UDatasourceFactory.h"

#include "tables/UVisualizationDataSet.h"
#include "fixtures/common/ErrorText.h"
#include "datasources/UDatasourceFile.h"
#include "datasources/UDatasourceText.h"
#include "fixtures/tables/DataSetTesting.h"
#include "service/UCommandLineParams.h"
#include "service/UHttpQuery.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::ErrorText;
using lu_test::LoggedWhile;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

// ParseSeparatorChar gives -1 for an empty text, 0 for "none" and for refused input, and otherwise
// the character's code. A number is read as a code, not as a digit: "9" gives the tab, and "59"
// gives the same result as ";".
TEST(DatasourceFactory, SeparatorCharacters) {
  struct Case {
    const char* text;
    int32_t code;
    const char* warning;
  };
  // "\\t" is two characters here, a backslash and a t, and still gives 9. The text "\xC3\xA9" is
  // one letter but two bytes, so it is refused like "ab". The numbers 200, 0 and -5 parse but are
  // refused as codes.
  const Case cases[] = {
      {"", -1, nullptr},
      {"none", 0, nullptr},
      {"\\t", 9, nullptr},
      {"9", 9, nullptr},
      {"59", 59, nullptr},
      {";", 59, nullptr},
      {"|", 124, nullptr},
      {"ab", 0, "Warning: Ignoring multi-character/utf8 delim/quote: ab."},
      {"\xC3\xA9", 0, "Warning: Ignoring multi-character/utf8 delim/quote: \xC3\xA9."},
      {"200", 0, "Warning: Ignoring non-ascii delim/quote: 200."},
      {"0", 0, "Warning: Ignoring non-ascii delim/quote: 0."},
      {"-5", 0, "Warning: Ignoring non-ascii delim/quote: -5."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    int32_t code = 0;
    const auto logged = LoggedWhile([&] { code = ParseSeparatorChar(c.text); });
    EXPECT_EQ(code, c.code);
    // A null warning demands silence; otherwise exactly one line may be logged.
    if (c.warning) {
      EXPECT_THAT(logged, ElementsAre(c.warning));
    } else {
      EXPECT_THAT(logged, IsEmpty());
    }
  }
}

// The source of a connection string and the lines logged once its parameters are gone.
struct TMade {
  // Stays null when splitting or creating throws.
  std::unique_ptr<TDatasource> Source;
  // Holds "(no exception)" when nothing was thrown.
  std::string Error;
  std::vector<std::string> Logged;
};

// The nesting matters: the parameters live in the innermost lambda, so they are destroyed, also
// after a throw, while log lines are still being collected. That is how a message about an unread
// parameter gets into Logged.
TMade Make(const std::string& connectionString) {
  TMade made;
  made.Logged = LoggedWhile([&] {
    made.Error = ErrorText([&] {
      lu::NamedCommandlineParams params = SplitConnectionString(connectionString);
      made.Source = CreateDatasource(params);
    });
  });
  return made;
}

TEST(DatasourceFactory, FileDriversByExtension) {
  {
    // The upper-case extension still selects the text source, and the backslashes of the name come
    // back as forward slashes with the letter case kept.
    const TMade made = Make("driver={lufile};filename=C:\\data\\x.CSV;delim=\\t;quote=none;encoding=latin1;hasheader=0");
    ASSERT_EQ(made.Error, "(no exception)");
    const auto* text = dynamic_cast<const TDatasourceText*>(made.Source.get());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->SourceName(), "C:/data/x.CSV");
    // The three separators show the three kinds of value: 9 from "\t", 0 from "none", and -1 for
    // the escape character, which the string does not mention.
    EXPECT_EQ(text->Delimiter, 9);
    EXPECT_EQ(text->QuoteChar, 0);
    EXPECT_EQ(text->EscapeChar, -1);
    EXPECT_EQ(text->Encoding, ftANSI);
    EXPECT_FALSE(text->FirstRowContainsHeader);
    EXPECT_TRUE(dynamic_cast<const THttpNoAuthentication*>(text->AuthenticationObject.get()));
    EXPECT_THAT(made.Logged, IsEmpty());
  }
  {
    // The ext hint, here with its dot, decides the type although the name ends in .dat. The
    // unreadable hasheader value leaves the header flag true and logs nothing.
    const TMade made = Make("driver={lufile};filename=x.dat;ext=.csv;user=u;pass=p;hasheader=maybe");
    const auto* text = dynamic_cast<const TDatasourceText*>(made.Source.get());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->Delimiter, -1);
    EXPECT_EQ(text->QuoteChar, -1);
    EXPECT_EQ(text->Encoding, ftUTF8);
    EXPECT_TRUE(text->FirstRowContainsHeader);
    EXPECT_TRUE(dynamic_cast<const THttpBasicAuthentication*>(text->AuthenticationObject.get()));
    EXPECT_THAT(made.Logged, IsEmpty());
  }
  {
    // An empty encoding is UTF-8, as a missing one is.
    const TMade made = Make("driver={lufile};filename=x.csv;encoding=");
    ASSERT_EQ(made.Error, "(no exception)");
    const auto* text = dynamic_cast<const TDatasourceText*>(made.Source.get());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->Encoding, ftUTF8);
  }
  {
    // Without a pass parameter the user name is never read, so it is reported as a leftover.
    const TMade made = Make("driver={lufile};filename=d/x.lun;user=u");
    EXPECT_TRUE(dynamic_cast<const TDatasourceNativeFile*>(made.Source.get()));
    EXPECT_THAT(made.Logged, ElementsAre("Error: Argument 'user' is not used."));
  }
  {
    // A password given empty is still given: the user name goes with it.
    const TMade made = Make("driver={lufile};filename=d/x.lun;user=u;pass=");
    const auto* native = dynamic_cast<const TDatasourceNativeFile*>(made.Source.get());
    ASSERT_TRUE(native);
    EXPECT_TRUE(dynamic_cast<const THttpBasicAuthentication*>(native->AuthenticationObject.get()));
    EXPECT_THAT(made.Logged, IsEmpty());
  }
}

TEST(DatasourceFactory, RefusedConnectionStrings) {
  struct Case {
    const char* text;
    const char* error;
    // What the parameters left unread report; a refused file type has read the authentication.
    std::vector<std::string> logged = {};
  };
  // With an ext hint the error names the hint, not the extension of the file: x.dat with ext=CSV
  // reports 'CSV'. A piece without "=" stops the splitting itself, after driver was stored but
  // before anything read it, which is why driver is reported.
  const Case cases[] = {
      {"driver={lufile};filename=x.dat;ext=CSV", "Unknown extension: 'CSV'. Use 'ext' parameter to hint the file type."},
      {"driver={lufile};filename=x.dat;user=u;pass=p;sheet=s",
       "Unknown extension: 'dat'. Use 'ext' parameter to hint the file type.",
       {"Error: Argument 'sheet' is not used."}},
      {"driver={lufile};filename=x", "Unknown extension: ''. Use 'ext' parameter to hint the file type."},
      {"driver={lufile};filename=x.csv;encoding=utf-8", "Invalid encoding: UTF-8"},
      {"driver={lufile};filename", "Argument 'filename' is not a valid parameter, perhaps you forgot the '=' ?",
       {"Error: Argument 'driver' is not used."}},
      {"driver={lu-internal-test};pass=wrong", "Passwords not equal"},
      {"driver={lu-internal-test}", "Passwords not equal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const TMade made = Make(c.text);
    EXPECT_EQ(made.Error, c.error);
    EXPECT_FALSE(made.Source);
    // Compares the whole list, so a case that gives no lines demands an empty log.
    EXPECT_EQ(made.Logged, c.logged);
  }
}

TEST(DatasourceFactory, PasswordsNeverShowInErrorsOrLogs) {
  // A password holding ";" splits into a piece without "=".
  const TMade made = Make("driver={lufile};filename=x.csv;user=u;pass=se;cret");
  // The value is cut into "se" and "cret", and the second piece would be quoted in the message. In
  // RefusedConnectionStrings the stray piece after driver is named in clear; after a password it
  // is masked.
  EXPECT_EQ(made.Error, "Argument '**********' is not a valid parameter, perhaps you forgot the '=' ?");
  EXPECT_THAT(made.Error, Not(HasSubstr("cret")));
  // The key is matched in any case (PWD), and the stray piece after it is masked as well, while
  // dsn=d stays readable. The mask has a fixed length: the one-letter password below gives the
  // same ten stars.
  EXPECT_EQ(MaskConnectionStringPasswords("driver={x};user=u;PWD=se;cret;dsn=d"),
            "driver={x};user=u;PWD=**********;**********;dsn=d");
  EXPECT_EQ(MaskConnectionStringPasswords("a=1;password=p"), "a=1;password=**********");
}

TEST(DatasourceFactory, TheInternalTestSourceNeedsItsPassword) {
  // The settings belong to the whole process. They are put back right after the two sources are
  // made, before the first check, so a failing ASSERT cannot leave the test password behind for
  // other tests.
  const TDatasourceSettings saved = DatasourceSettings();
  TDatasourceSettings settings = saved;
  settings.InternalTestPassword = "Abh081Ltm878Kun490";
  SetDatasourceSettings(settings);
  // One character shorter than the password set above, so a match on the beginning alone is not
  // enough.
  const TMade wrong = Make("driver={lu-internal-test};pass=Abc123Def456Ghi78");
  const TMade right = Make("driver={lu-internal-test};pass=Abh081Ltm878Kun490;other=1");
  SetDatasourceSettings(saved);
  EXPECT_EQ(wrong.Error, "Passwords not equal");
  ASSERT_TRUE(right.Source);
  EXPECT_THAT(right.Logged, ElementsAre("Error: Argument 'other' is not used."));
  // LoadData needs a run context; this one answers every question with an empty text.
  class TNoRunContext : public IDataRunContext {
    std::string MailReportId() const override { return {}; }
    std::string OrganizationCode() const override { return {}; }
    std::string OrganizationName() const override { return {}; }
    std::string DataRunId() const override { return {}; }
  };
  // The data set starts with one column and one row, so the checks for no columns and no records
  // prove that the load cleared it.
  auto ds = lu_test::MakeDataSet({{"old", {"1"}}});
  EXPECT_TRUE(ds->LoadData(TNoRunContext(), "/x", *right.Source, "T"));
  EXPECT_TRUE(ds->FColumns.empty());
  EXPECT_EQ(ds->FRecordCount, 0);
}

TEST(DatasourceFactory, ReaderParametersChooseTheirSource) {
  TReaderParameters parameters;
  // ForType returns a reference to the source held by the parameters, not a copy, so addresses are
  // compared. Without a chosen type it is the text source.
  EXPECT_EQ(&parameters.ForType(), parameters.TextSource.get());
  parameters.ChosenType = dsNative;
  EXPECT_EQ(&parameters.ForType(), parameters.NativeSource.get());
  // A type without a source of its own throws, and the message carries the number of the enum
  // value.
  parameters.ChosenType = dsURL;
  EXPECT_EQ(ErrorText([&] { parameters.ForType(); }), "Unsupported datasource type: 9");
}

}  // namespace

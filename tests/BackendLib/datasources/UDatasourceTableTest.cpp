/*
 * Follows a connection string from its expression text to a loaded data set. The text is
 * evaluated, split into named parameters, relieved of its lu- options and credentials, and the
 * rest goes to a factory that makes the source. The first tests take these steps singly; the
 * DatasourceTableLoad fixture runs them together through LoadThroughConnectionString. Parameters
 * are used up as they are taken, and names still left when the parameter object goes away are
 * logged as unused, so several tables compare the log as well as the result.
 */
#include "datasources/UDatasourceTable.h"

#include "datasources/UDatasourceExcel.h"
#include "datasources/UDatasourceFactory.h"
#include "datasources/UDatasourceFile.h"
#include "datasources/UDatasourceOdbc.h"
#include "datasources/UDatasourceText.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/common/TempFolder.h"
#include "fixtures/kiv/KivTesting.h"
#include "fixtures/tables/DataSetTesting.h"
#include "model/UExpressionString.h"
#include "service/UCommandLineParams.h"
#include "service/UCredentialStore.h"
#include "tables/UVisualizationDataSet.h"
#include "ukiv/UKiv.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::ErrorText;
using lu_test::LoggedWhile;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

// Knows the single name "sales-db" and answers with the same password under whatever key was
// asked: {pass: sales-db} gives {pass: s3cr3t}. Another name throws out of the loop, so a caller
// never gets a partly filled answer.
class TFakeStore : public ICredentialStore {
 public:
  TStringMap GetCredentials(const TStringMap& request) override {
    Requests.push_back(request);
    TStringMap answer;
    for (const auto& [key, name] : request) {
      if (name != "sales-db") throw lu::exception("Credential for '" + name + "' not loaded.");
      answer[key] = "s3cr3t";
    }
    return answer;
  }
  std::vector<TStringMap> Requests;
};

// The last two arguments are null, so the texts passed here are built from literals and + alone. A
// text that does not compile leaves as a TExprErrorException.
std::string Evaluate(const std::string& text) {
  return EvaluateStringExpression(TExpressionString(lu_test::AnyResult(), text), nullptr, nullptr);
}

// Each row goes through the same order as a load: parse, take the options, then the credentials.
// What remains is looked at twice, as names while the parameters live and as log lines after they
// are gone.
TEST(DatasourceTable, LoadOptionsOfTheConnectionString) {
  struct Case {
    const char* name;
    const char* text;
    bool enabled;
    // A part of the expected message; "(no exception)" is what ErrorText returns when the call
    // ends normally.
    const char* error;
    // What the factory would still see, and what is reported as unused once the parameters go.
    std::vector<std::string> left;
    std::vector<std::string> logged;
  };
  // Some rows show when a key is used up. With lu-enable=false nothing is left and nothing is
  // logged, although driver, filename and hasheadr were never read, so switching off drops the
  // rest silently. A bad value such as "perhaps" still consumes lu-enable, and an unknown
  // credential consumes its key before the lookup fails.
  const Case cases[] = {
      {"nothing", "", true, "(no exception)", {}, {}},
      {"switched off by false", "lu-enable=false;driver={lufile};filename=x.csv;hasheadr=1", false, "(no exception)", {}, {}},
      {"switched off by 0", "LU-ENABLE=0;filename=x.csv", false, "(no exception)", {}, {}},
      {"switched on", "lu-enable=TRUE;filename=x.csv", true, "(no exception)", {"filename"},
       {"Error: Argument 'filename' is not used."}},
      {"not a boolean", "lu-enable=perhaps;filename=x.csv", true, "Cannot convert 'perhaps' to bool", {"filename"},
       {"Error: Argument 'filename' is not used."}},
      {"given empty", "lu-enable=;filename=x.csv", true, "Cannot convert '' to bool", {"filename"},
       {"Error: Argument 'filename' is not used."}},
      {"locks", "lu-lockresources=R1;lu-manualresources=R2;lu-unlocktable=x", true, "(no exception)", {}, {}},
      {"a stored password", "lu-credential-pass=sales-db;user=u", true, "(no exception)", {"pass", "user"},
       {"Error: Argument 'pass' is not used.", "Error: Argument 'user' is not used."}},
      {"another credential key", "lu-credential-user=sales-db", true, "(no exception)", {"lu-credential-user"},
       {"Warning: Key usercannot be used as lu-credential", "Error: Argument 'lu-credential-user' is not used."}},
      {"an unknown credential", "lu-credential-pass=other", true, "Credential for 'other' not loaded.", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TFakeStore store;
    TConnectionLoadOptions options;
    std::vector<std::string> left;
    std::string error;
    std::string pass;
    // The parameters are created inside this callback, so the report of unused names, written when
    // they are destroyed, still lands in the captured log.
    const std::vector<std::string> logged = LoggedWhile([&] {
      lu::NamedCommandlineParams params = ParseConnectionString(c.text);
      // Catching inside the logging callback lets params outlive an exception, so the names left
      // after a failure can be compared too.
      error = ErrorText([&] {
        options = TakeConnectionLoadOptions(params);
        // A source that is switched off never asks the store, so a credential that cannot be
        // loaded does not matter to it.
        if (options.Enabled) TakeConnectionCredentials(params, &store);
      });
      left = params.Names();
      // Peeking does not count as use: the stored-password row still expects 'pass' in the unused
      // report after this call.
      pass = params.PeekParam("pass");
    });
    EXPECT_THAT(error, HasSubstr(c.error));
    // After an exception options may never have been assigned, so the enabled column counts only
    // for rows that end normally.
    if (error == "(no exception)") {
      EXPECT_EQ(options.Enabled, c.enabled);
    }
    EXPECT_EQ(left, c.left);
    EXPECT_EQ(logged, c.logged);
    // The unused report may name the key 'pass' but must not show its value, here the password put
    // in by the store.
    for (const std::string& line : logged) EXPECT_THAT(line, testing::Not(HasSubstr("s3cr3t")));
    if (std::string(c.name) == "a stored password") {
      EXPECT_EQ(pass, "s3cr3t");
    }
    if (std::string(c.name) == "locks") {
      EXPECT_EQ(options.LockResources, "R1");
      EXPECT_EQ(options.ManualResources, "R2");
      EXPECT_EQ(options.UnlockTable, "x");
    }
  }
  // A credential key without a store is an error of its own; the key is not simply left among the
  // parameters.
  lu::NamedCommandlineParams params = ParseConnectionString("lu-credential-pass=sales-db");
  EXPECT_EQ(ErrorText([&] { TakeConnectionCredentials(params, nullptr); }), "No credential store is configured.");
}

// A piece of blanks alone is refused as one without "=" is; an empty piece is dropped. The first bad
// piece is the one told.
TEST(DatasourceTable, APieceOfBlanksAloneIsRefused) {
  // The name between the quotes is empty because a piece of blanks, or of a line end, is trimmed
  // before it is told.
  constexpr const char* Refused = "Argument '' is not a valid parameter, perhaps you forgot the '=' ?";
  const struct {
    const char* name;
    const char* text;
    std::string error;
  } rows[] = {
      {"blanks between pieces", "driver={lufile}; ;filename=x.csv", Refused},
      {"a line end after the last piece", "driver={lufile};filename=x.csv;\n", Refused},
      {"empty pieces", ";driver={lufile};;filename=x.csv;", "(no exception)"},
      {"a piece without = before the blanks", "filename;\t",
       "Argument 'filename' is not a valid parameter, perhaps you forgot the '=' ?"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::vector<std::string> logged = LoggedWhile([&] {
      EXPECT_EQ(ErrorText([&] {
                  lu::NamedCommandlineParams params = ParseConnectionString(row.text);
                  // Takes the parameters of a string that did parse, so that none of them remains
                  // to be reported as unused.
                  params.TakeAll();
                }),
                row.error);
    });
    (void)logged;
  }
}

// The codes -1 and 0 have their own texts, "" and "none"; a character in range is written as its
// decimal number, so 59 becomes "59" and parses back to 59. Codes outside the range, such as 128
// and -2, give "unknown".
TEST(DatasourceTable, CharSettingsAreTheInverseOfTheirParsing) {
  struct Case {
    int32_t code;
    const char* text;
  };
  const Case cases[] = {{-1, ""}, {0, "none"}, {9, "9"}, {59, "59"}, {127, "127"}, {128, "unknown"}, {-2, "unknown"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(CharSettingToText(c.code), c.text);
    // Two different codes share "unknown", so no single code could come back from it and the way
    // back is checked only for the other texts.
    if (std::string(c.text) != "unknown") {
      EXPECT_EQ(ParseSeparatorChar(c.text), c.code);
    }
  }
}

TEST(DatasourceTable, ExpressionsGiveTheirTextOrTheirErrors) {
  EXPECT_EQ(Evaluate("'driver=' + '{lufile}'"), "driver={lufile}");
  EXPECT_EQ(Evaluate("''"), "");
  // Caught by type and not through ErrorText, because the list from Messages() is checked besides
  // the text.
  try {
    Evaluate("(1 + )");
    FAIL() << "no exception";
  } catch (const TExprErrorException& e) {
    EXPECT_THAT(e.what(), testing::StartsWith("Expression error: "));
    EXPECT_FALSE(e.Messages().empty());
  }
}

// Older reader parameters become a connection string that, evaluated and handed to the factory,
// makes a source with the same settings.
TEST(DatasourceTable, ConnectionStringsOfOlderReaderParameters) {
  struct Case {
    const char* name;
    std::function<void(TReaderParameters&)> set;
    // An expression text with its own quotes, not the bare connection string. An apostrophe in a
    // value is doubled, so it's.csv is written it''s.csv and evaluation brings back the single
    // one.
    const char* connection;
  };
  const Case cases[] = {
      {"a text file with a semicolon and no quote",
       [](TReaderParameters& p) {
         p.ChosenType = dsText;
         p.TextSource->SetFilename("d/it's.csv");
         // A semicolon also separates the pieces of a connection string, so the delimiter travels
         // as its code, delim=59.
         p.TextSource->Delimiter = ';';
         p.TextSource->QuoteChar = 0;
         p.TextSource->EscapeChar = '\\';
         p.TextSource->Encoding = ftANSI;
         p.TextSource->FirstRowContainsHeader = false;
       },
       "'driver={lufile};filename=d/it''s.csv;hasheader=False;delim=59;quote=none;encoding=ANSI;'"},
      {"a text file with quote detection",
       [](TReaderParameters& p) {
         p.ChosenType = dsText;
         p.TextSource->SetFilename("x.txt");
         p.TextSource->Delimiter = 9;
         // Detection, -1, is written as an empty quote=, the same text CharSettingToText gives for
         // that code.
         p.TextSource->QuoteChar = -1;
       },
       "'driver={lufile};filename=x.txt;hasheader=True;delim=9;quote=;encoding=UTF8;'"},
      {"a sheet with overrides",
       [](TReaderParameters& p) {
         p.ChosenType = dsExcel;
         p.ExcelSource->SetFilename("b.xlsx");
         p.ExcelSource->ExcelSheet = "It's$";
         p.ExcelSource->OverrideFirstColumn = 2;
         p.ExcelSource->OverrideFirstRow = 3;
       },
       "'driver={lufile};filename=b.xlsx;sheet=It''s$;firstcolumn=2;firstrow=3;'"},
      {"a sheet whose overrides are 0 and -1",
       [](TReaderParameters& p) {
         p.ChosenType = dsExcel;
         p.ExcelSource->SetFilename("b.xls");
         // Neither -1 nor 0 is an override, so both keys stay out of the string.
         p.ExcelSource->OverrideFirstColumn = -1;
         p.ExcelSource->OverrideFirstRow = 0;
       },
       "'driver={lufile};filename=b.xls;sheet=;'"},
      {"a native file",
       [](TReaderParameters& p) {
         p.ChosenType = dsNative;
         p.NativeSource->SetFilename("n.lun");
       },
       "'driver={lufile};filename=n.lun;'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TReaderParameters parameters;
    c.set(parameters);
    std::string connection;
    // Starts with a text so that the check below proves a successful build empties it.
    std::string query = "old";
    ASSERT_TRUE(BuildDriverConnectionString(parameters, connection, query));
    EXPECT_EQ(connection, c.connection);
    EXPECT_EQ(query, "");

    std::vector<std::string> logged;
    std::unique_ptr<TDatasource> made;
    // Both evaluation and factory run under the log capture, and the parameters die inside it. An
    // empty log therefore proves that the factory read every key the builder wrote.
    logged = LoggedWhile([&] {
      lu::NamedCommandlineParams params = ParseConnectionString(Evaluate(connection));
      made = CreateDatasource(params);
    });
    EXPECT_THAT(logged, IsEmpty());
    ASSERT_TRUE(made);
    const TDatasource& original = parameters.ForType();
    EXPECT_EQ(made->SourceName(), original.SourceName());
    if (const auto* text = dynamic_cast<const TDatasourceText*>(made.get())) {
      EXPECT_EQ(text->Delimiter, parameters.TextSource->Delimiter);
      EXPECT_EQ(text->QuoteChar, parameters.TextSource->QuoteChar);
      EXPECT_EQ(text->Encoding, parameters.TextSource->Encoding);
      EXPECT_EQ(text->FirstRowContainsHeader, parameters.TextSource->FirstRowContainsHeader);
    } else if (const auto* excel = dynamic_cast<const TDatasourceExcel*>(made.get())) {
      EXPECT_EQ(excel->ExcelSheet, parameters.ExcelSource->ExcelSheet);
      // Overrides of 0 or less were never written, so the new source holds its own -1 even where
      // the original held 0.
      EXPECT_EQ(excel->OverrideFirstRow, parameters.ExcelSource->OverrideFirstRow > 0
                                              ? parameters.ExcelSource->OverrideFirstRow
                                              : -1);
      EXPECT_EQ(excel->OverrideFirstColumn, parameters.ExcelSource->OverrideFirstColumn > 0
                                                ? parameters.ExcelSource->OverrideFirstColumn
                                                : -1);
    } else {
      EXPECT_TRUE(dynamic_cast<const TDatasourceNativeFile*>(made.get()));
    }
  }

  TReaderParameters other;
  // A source type with no driver string makes the builder return false and leave the connection
  // text as it was.
  other.ChosenType = dsURL;
  std::string connection = "kept";
  std::string query;
  EXPECT_FALSE(BuildDriverConnectionString(other, connection, query));
  EXPECT_EQ(connection, "kept");
}

}  // namespace

namespace {

// Fills the run context a load asks for when no data run stands behind it.
class TNoRunContext : public IDataRunContext {
  std::string MailReportId() const override { return {}; }
  std::string OrganizationCode() const override { return {}; }
  std::string OrganizationName() const override { return {}; }
  std::string DataRunId() const override { return {}; }
};

// Runs whole loads against a small t.csv with two records. Results stay in Loaded, DS and Logged,
// and Load resets neither DS nor Loaded, so a test that loads repeatedly does that between calls.
class DatasourceTableLoad : public lu_test::TempFolderTest {
 protected:
  void SetUp() override {
    // The base set-up goes first, because the file is written into the folder it provides.
    lu_test::TempFolderTest::SetUp();
    WriteFile(At("t.csv"), "A,B\n1,x\n2,y\n");
  }
  // Loads with the connection and query expression texts; the error text or "(no exception)".
  std::string Load(const std::string& connection, const std::string& query = "") {
    const TExpressionString connectionString(lu_test::AnyResult(), connection);
    const TExpressionString queryString(lu_test::AnyResult(), query);
    // Holds addresses of the two local expressions and of fixture members, so it must not be used
    // after this method returns.
    TConnectionStringLoad load;
    load.ConnectionString = &connectionString;
    load.QueryString = &queryString;
    load.Credentials = &Store;
    // Only a switched-off load shows these: it gives the empty columns A and C, with the repeated
    // A dropped, though the file has no C.
    load.DatasourceColumns = {"A", "C", "A"};
    // Finds no table under any name, so a row with lu-unlocktable ends in an error.
    load.FindUnlockTable = [](const std::string&) -> TManualResources* { return nullptr; };
    load.Own = &Own;
    std::string error;
    Logged = LoggedWhile([&] {
      error = ErrorText([&] {
        // When this throws, the assignment is skipped and Loaded keeps the value set before the
        // call.
        Loaded = LoadThroughConnectionString(load, TNoRunContext(), FTemp.path().toStdString(), "T", DS);
      });
    });
    return error;
  }

  TFakeStore Store;
  TManualResources Own;
  TVisualizationDataSet DS;
  bool Loaded = false;
  std::vector<std::string> Logged;
};

TEST_F(DatasourceTableLoad, LoadsThroughTheConnectionString) {
  using Texts = std::vector<std::string>;
  struct Case {
    const char* name;
    const char* connection;
    const char* query;
    const char* error;
    // The returned value. It is false without an error for an empty connection string, and true
    // for lu-enable=0, where columns exist but no records.
    bool loaded;
    Texts columns;
    int32_t records;
    Texts logged;
  };
  // The log tells how far a load got. A connection string that does not compile logs nothing, as
  // there are no parameters yet; a query string that does not compile leaves driver and filename
  // reported as unused, as the connection string was parsed by then.
  const Case cases[] = {
      {"a text file", "'driver={lufile};filename=t.csv;delim=,;quote=none'", "", "(no exception)", true, {"A", "B"}, 2, {}},
      {"computed", "'driver={lufile};filename=' + 't' + '.csv;delim=44;quote=none'", "", "(no exception)", true,
       {"A", "B"}, 2, {}},
      {"an empty connection string", "''", "", "(no exception)", false, {}, 0, {}},
      {"switched off without opening the file", "'lu-enable=0;driver={lufile};filename=missing.csv'", "'q'",
       "(no exception)", true, {"A", "C"}, 0, {}},
      {"a misspelt key", "'driver={lufile};filename=t.csv;delim=,;quote=none;hasheadr=0'", "", "(no exception)", true,
       {"A", "B"}, 2, {"Error: Argument 'hasheadr' is not used."}},
      {"a query that a file does not read", "'driver={lufile};filename=t.csv;delim=,;quote=none'", "'select 1'",
       "(no exception)", true, {"A", "B"}, 2, {"Error: Argument 'query' is not used."}},
      {"an enable flag that is no boolean", "'lu-enable=perhaps;driver={lufile};filename=t.csv'", "",
       "Cannot convert 'perhaps' to bool", false, {}, 0,
       {"Error: Argument 'driver' is not used.", "Error: Argument 'filename' is not used."}},
      {"an unlock of no table", "'lu-unlocktable=x;driver={lufile};filename=t.csv'", "", "Cast failed", false, {}, 0,
       {"Error: Argument 'driver' is not used.", "Error: Argument 'filename' is not used."}},
      {"a connection string that does not compile", "(1 + )", "",
       "Connection-string expression not valid: Expression error: ", false, {}, 0, {}},
      {"a query string that does not compile", "'driver={lufile};filename=t.csv'", "(1 + )",
       "Query-string expression not valid: Expression error: ", false, {}, 0,
       {"Error: Argument 'driver' is not used.", "Error: Argument 'filename' is not used."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DS.Clear();
    Loaded = false;
    const std::string error = Load(c.connection, c.query);
    // Compile errors carry further detail after the expected prefix, so only the start is
    // compared.
    EXPECT_THAT(error, testing::StartsWith(c.error));
    EXPECT_EQ(Loaded, c.loaded);
    if (c.loaded) {
      EXPECT_EQ(lu_test::NamesOf(DS), c.columns);
      EXPECT_EQ(DS.FRecordCount, c.records);
    }
    EXPECT_EQ(Logged, c.logged);
    // No row asks for lu-manualresources, so a finished or failed load must not leave its source
    // behind in Own.
    EXPECT_FALSE(Own.Datasource);
  }
}

// An ODBC source reads its query file from the table's data folder.
TEST_F(DatasourceTableLoad, AQueryFileIsReadFromTheDataFolder) {
  WriteFile(At("q.sql"), "SELECT 1");
  const TExpressionString connectionString(lu_test::AnyResult(), "'driver={PG};queryfile=q.sql'");
  const TExpressionString queryString(lu_test::AnyResult(), "");
  TConnectionStringLoad load;
  load.ConnectionString = &connectionString;
  load.QueryString = &queryString;
  load.Credentials = &Store;
  // Tells a callback that was never called from one that saw an empty query.
  std::string query = "(not made)";
  // Stands in for the real load, so no database is needed. The source is complete by then, with
  // the file's text already in DbQuery; the cast to a reference throws if the driver led to
  // another source type.
  load.LoadSource = [&](TDatasource& source) {
    query = dynamic_cast<const TDatasourceOdbc&>(source).DbQuery;
    return true;
  };
  EXPECT_TRUE(LoadThroughConnectionString(load, TNoRunContext(), FTemp.path().toStdString(), "T", DS));
  EXPECT_EQ(query, "SELECT 1");
}

// Releasing with nothing held returns false quietly. A source held without its other resources
// counts as an inconsistent state: two errors are logged, the result is false, and the source
// stays with its owner.
TEST(DatasourceTable, ReleasingManualResources) {
  TManualResources nothing;
  EXPECT_FALSE(ReleaseManualResources(nothing, "T"));
  TManualResources sourceOnly;
  sourceOnly.Datasource = std::make_unique<TDatasourceInternalTest>();
  // Starts as true so that the false checked below must come from the call.
  bool released = true;
  const std::vector<std::string> logged = LoggedWhile([&] { released = ReleaseManualResources(sourceOnly, "T"); });
  EXPECT_FALSE(released);
  EXPECT_THAT(logged, ElementsAre("Error: Inconsistent manualresources state.",
                                  "Error: T: Releasing manual resources failed: Unable to release resources"));
  EXPECT_TRUE(sourceOnly.Datasource);
}

}  // namespace

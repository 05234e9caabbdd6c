#include "datasources/UDatasourceTable.h"

#include "ErrorText.h"
#include "datasources/UDatasourceExcel.h"
#include "datasources/UDatasourceFactory.h"
#include "datasources/UDatasourceFile.h"
#include "datasources/UDatasourceText.h"
#include "service/UCommandLineParams.h"
#include "service/UCredentialStore.h"
#include "tables/DataSetTesting.h"
#include "ukiv/KivTesting.h"
#include "ukiv/UExpressionString.h"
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

std::string Evaluate(const std::string& text) {
  return EvaluateStringExpression(TExpressionString(lu_test::AnyResult(), text), nullptr, nullptr);
}

TEST(DatasourceTable, LoadOptionsOfTheConnectionString) {
  struct Case {
    const char* name;
    const char* text;
    bool enabled;
    const char* error;
    // What the factory would still see, and what is reported as unused once the parameters go.
    std::vector<std::string> left;
    std::vector<std::string> logged;
  };
  const Case cases[] = {
      {"nothing", "", true, "(no exception)", {}, {}},
      {"switched off by false", "lu-enable=false;driver={lufile};filename=x.csv;hasheadr=1", false, "(no exception)", {}, {}},
      {"switched off by 0", "LU-ENABLE=0;filename=x.csv", false, "(no exception)", {}, {}},
      {"switched on", "lu-enable=TRUE;filename=x.csv", true, "(no exception)", {"filename"},
       {"Error: Argument 'filename' is not used."}},
      {"not a boolean", "lu-enable=perhaps;filename=x.csv", true, "Cannot convert 'perhaps' to bool", {"filename"},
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
    const std::vector<std::string> logged = LoggedWhile([&] {
      lu::NamedCommandlineParams params = ParseConnectionString(c.text);
      error = ErrorText([&] { options = TakeConnectionLoadOptions(params, &store); });
      left = params.Names();
      pass = params.PeekParam("pass");
    });
    EXPECT_THAT(error, HasSubstr(c.error));
    if (error == "(no exception)") {
      EXPECT_EQ(options.Enabled, c.enabled);
    }
    EXPECT_EQ(left, c.left);
    EXPECT_EQ(logged, c.logged);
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
  lu::NamedCommandlineParams params = ParseConnectionString("lu-credential-pass=sales-db");
  EXPECT_EQ(ErrorText([&] { TakeConnectionLoadOptions(params, nullptr); }), "No credential store is configured.");
}

TEST(DatasourceTable, CharSettingsAreTheInverseOfTheirParsing) {
  struct Case {
    int32_t code;
    const char* text;
  };
  const Case cases[] = {{-1, ""}, {0, "none"}, {9, "9"}, {59, "59"}, {127, "127"}, {128, "unknown"}, {-2, "unknown"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(CharSettingToText(c.code), c.text);
    if (std::string(c.text) != "unknown") {
      EXPECT_EQ(ParseSeparatorChar(c.text), c.code);
    }
  }
}

TEST(DatasourceTable, ExpressionsGiveTheirTextOrTheirErrors) {
  EXPECT_EQ(Evaluate("'driver=' + '{lufile}'"), "driver={lufile}");
  EXPECT_EQ(Evaluate("''"), "");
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
    const char* connection;
  };
  const Case cases[] = {
      {"a text file with a semicolon and no quote",
       [](TReaderParameters& p) {
         p.ChosenType = dsText;
         p.TextSource->SetFilename("d/it's.csv");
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
    std::string query = "old";
    ASSERT_TRUE(BuildDriverConnectionString(parameters, connection, query));
    EXPECT_EQ(connection, c.connection);
    EXPECT_EQ(query, "");

    std::vector<std::string> logged;
    std::unique_ptr<TDatasource> made;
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
  other.ChosenType = dsURL;
  std::string connection = "kept";
  std::string query;
  EXPECT_FALSE(BuildDriverConnectionString(other, connection, query));
  EXPECT_EQ(connection, "kept");
}

}  // namespace

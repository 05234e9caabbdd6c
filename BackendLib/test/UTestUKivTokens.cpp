// The tokenizer on a table name, a dot and a name in curly brackets.
#include "application/document/UApplication.h"
#include "tables/UMultiDataSet.h"
#include "test/UTest.h"
#include "test/UTestFramework.h"
#include "ukiv/UKiv.h"
#include "ukiv/UKivTokens.h"
#include "ukiv/UKivTokensText.h"

#include <memory>
#include <vector>

namespace DudizezAzevoz::UTestUKivTokens {

struct MyTester : TTester {};

void RunTests(TTestRunner& runner) {
  TestHelper<MyTester> helper(runner);
  // No test name, and the case keeps the runner's own name for it, "unknown": the name this test's
  // expected result gives, where other fixtures without a test name report the empty one.
  helper.KeepingRunnerName([](MyTester& tester) {
    tester.NewApplication();
    TMultiDataSet& dataSet = tester.FApplication->MultiDataSet();
    std::vector<TTable*> tables;
    const std::string text = "records.{sort}";
    // The compiled expression is only the tokenizer's context; "records" names no table here.
    const std::string internal = FormatForInternal(
        text, &dataSet, tables, KivInternalDetermineTypes | KivInternalDespiteErrors, DefaultLoadSave(), nullptr);
    const TFormatSettings format;
    TKiv context(TExpressionString(TExpressionStringSettings(eslBoth, ertString, {}, genHTML), internal),
                 TDashboardItemOrSettings(), &format, &dataSet, &tables, nullptr, {}, DefaultLoadSave());
    const std::unique_ptr<TKivTokenList> tokens = TokenizeExpression(text, &context, true);
    const auto checkKind = [&tester](int32_t actual, TKivTokenEnum expected) {
      tester.Check(actual == expected, "Token mismatch");
    };
    tester.CheckEqualNumber(tokens->Count(), 3, "");
    tester.CheckEqualText((*tokens)[0].Text, "records", "");
    tester.Check((*tokens)[0].Token == mtIdentifier, "Token mismatch");
    tester.CheckEqualText((*tokens)[1].Text, ".", "");
    checkKind((*tokens)[1].Token, mtDot);
    tester.CheckEqualText((*tokens)[2].Text, "sort", "");
    checkKind((*tokens)[2].Token, mtCurlyIdentifier);
  });
}

}  // namespace DudizezAzevoz::UTestUKivTokens

// The built-in test runner in process: what "-runtests" selects from its arguments, the test-case
// lines of the result document, the elapsed-time text, and how a test case is run and reported.

#include "test/UTest.h"

#include "UAssert.h"
#include "log/ULogging.h"
#include "test/UTestResultDocument.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using testing::ElementsAre;
using testing::HasSubstr;

// Filled once, while this file's static objects are built. The tests below read it both as the
// default selection and as the range that an index is checked against.
const std::vector<std::string> All = availableTests();

// Erases from a copy, so All stays whole. A name that is not registered erases nothing and gives
// back the full list, so a misspelt name here shows up as a failing comparison.
std::vector<std::string> AllBut(const std::string& name) {
  std::vector<std::string> rest = All;
  std::erase(rest, name);
  return rest;
}

// The positions matter because a numeric argument selects by them: a test inserted in the middle
// moves the later ones, and the numbers here and in the selection cases have to follow. The set
// drops repeats, so equal sizes mean that no name occurs twice. The last check shows that the
// lookup respects case: "UTestViews" is registered, "utestviews" is not found.
TEST(TestRegistry, HoldsTheNamespacesInTheirOrderOnce) {
  ASSERT_EQ(All.size(), 103u);
  EXPECT_EQ(All[0], "UTestActions");
  EXPECT_EQ(All[7], "UTestBase32");
  EXPECT_EQ(All[34], "UTestVisualComplexitySlider");
  EXPECT_EQ(All[46], "UTestMergeColors");
  EXPECT_EQ(All[102], "UTestViews");
  EXPECT_EQ(std::set<std::string>(All.begin(), All.end()).size(), All.size());
  EXPECT_EQ(FindTestEntry(TestRegistry(), "utestviews"), nullptr);
}

// The constructor's defaults let a row stop after the names; such a row then expects an empty
// output file, no flags and no list request.
struct TSelectionCase {
  TSelectionCase(const char* name_, std::vector<std::string> arguments_, std::vector<std::string> names_,
                 std::string output_ = "", int32_t flags_ = 0, bool list_ = false)
      : name(name_), arguments(std::move(arguments_)), names(std::move(names_)), output(std::move(output_)),
        flags(flags_), list(list_) {}
  const char* name;
  std::vector<std::string> arguments;
  std::vector<std::string> names;
  std::string output;
  int32_t flags;
  bool list;
};

// Digits alone are an index, so "007" is 7 and gives UTestBase32, while a sign, a blank or a
// number too large for 32 bits turns the argument into a name, which is kept without a look at the
// registry. Names after "-skip" are taken out of the names chosen before it, or out of all tests
// if none were chosen. Only neighbouring repeats merge: G G T G becomes G T G. "-list" ends the
// reading, so neither the index 103 nor the "-output" without a file behind it fails.
TEST(SelectTests, TurnsArgumentsIntoTheSelection) {
  const TSelectionCase cases[] = {
      {"NoArgumentIsAll", {}, All},
      {"FirstIndex", {"0"}, {"UTestActions"}},
      {"LastIndex", {"102"}, {"UTestViews"}},
      {"LeadingZeros", {"007"}, {"UTestBase32"}},
      {"PlusIsAName", {"+1"}, {"+1"}},
      {"BeyondThirtyTwoBitsIsAName", {"99999999999"}, {"99999999999"}},
      {"BlankIsAName", {" 1"}, {" 1"}},
      {"OptionsAreCaseSensitive", {"-Skip", "-LIST"}, {"-Skip", "-LIST"}},
      {"SkipFromAll", {"-skip", "UTestGhosts"}, AllBut("UTestGhosts")},
      {"SkipAloneIsAll", {"-skip"}, All},
      {"SkipFromTheSelection", {"UTestGhosts", "UTestTables", "-skip", "UTestGhosts"}, {"UTestTables"}},
      {"SkipWhatIsNotSelected", {"UTestGhosts", "-skip", "UTestTables"}, {"UTestGhosts"}},
      {"SkipByIndex", {"UTestActions", "UTestViews", "-skip", "0"}, {"UTestViews"}},
      {"AdjacentRepeatsGo",
       {"UTestGhosts", "UTestGhosts", "UTestTables", "UTestGhosts"},
       {"UTestGhosts", "UTestTables", "UTestGhosts"}},
      {"OutputWithLettersAfterIt", {"-outputfoo", "file.xml", "UTestTables"}, {"UTestTables"}, "file.xml"},
      {"LaterOutputWins", {"-output", "a", "-output", "b", "1"}, {"UTestAddRemoveAttributes"}, "b"},
      {"Flags", {"-quiet", "-parallel", "1"}, {"UTestAddRemoveAttributes"}, "", rtParallel | rtQuiet},
      {"ListStopsLooking", {"-list", "103", "-output"}, {}, "", 0, true},
  };
  // "-runtests" goes in front of the arguments because SelectTests asserts that it is the first
  // parameter.
  for (const TSelectionCase& c : cases) {
    std::vector<std::string> parameters = {"-runtests"};
    parameters.insert(parameters.end(), c.arguments.begin(), c.arguments.end());
    const TTestSelection selection = SelectTests(parameters, All);
    EXPECT_EQ(selection.Names, c.names) << c.name;
    EXPECT_EQ(selection.OutputFile, c.output) << c.name;
    EXPECT_EQ(selection.Flags, c.flags) << c.name;
    EXPECT_EQ(selection.List, c.list) << c.name;
  }
}

// "-output" as the last parameter fails since its file name would be at position 2 of a list of
// size 2. In the last row the bad index comes before "-list" and is therefore still checked,
// unlike in the case where "-list" comes first.
TEST(SelectTests, BrokenArgumentsFailTheirAssertion) {
  const struct {
    const char* name;
    std::vector<std::string> parameters;
    std::string message;
  } cases[] = {
      {"NoParameters", {}, "Assertion failed: !parameters.empty()."},
      {"CommandInOtherCase", {"-runTests"}, "Assertion failed: parameters[0] == \"-runtests\"."},
      {"CommandWithMore", {"-runtestsall"}, "Assertion failed: parameters[0] == \"-runtests\"."},
      {"OutputLast", {"-runtests", "-output"}, "Assertion failed: ++i < parameters.size()."},
      {"IndexTooLarge",
       {"-runtests", "103"},
       "Assertion failed: 0 <= i && i < availableTests.size().\n\nNo test for index 103 (should be between 0 and 103)."},
      {"NegativeIndex", {"-runtests", "-1"}, "No test for index -1 (should be between 0 and 103)."},
      {"IndexBeforeList", {"-runtests", "103", "-list"}, "No test for index 103"},
  };
  for (const auto& c : cases) {
    // The line after the call is reached only when nothing was thrown. An exception of another
    // type is not caught here and fails the whole test. The message is compared as a part of the
    // text, so the rows need not spell out what surrounds it.
    try {
      SelectTests(c.parameters, All);
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const lu::AssertionFailure& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.message)) << c.name;
    }
  }
}

// 3723004 is 3600000 + 120000 + 3000 + 4, hence 01:02:03.004. The hours wrap after a day: 25 hours
// read as 01:00.
TEST(FormatElapsed, WritesTheTimeOfDayToTheMillisecond) {
  const struct {
    int64_t milliseconds;
    const char* text;
  } cases[] = {
      {0, "00:00:00.000"},           {7, "00:00:00.007"},
      {999, "00:00:00.999"},         {3723004, "01:02:03.004"},
      {86399999, "23:59:59.999"},    {25 * 3600 * 1000, "01:00:00.000"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatElapsed(c.milliseconds), c.text) << c.milliseconds;
}

// Tab and line breaks become numeric references because an XML reader turns the bare characters in
// an attribute into blanks. What XML cannot hold becomes U+FFFD: a cut sequence gives one, an
// encoded surrogate one for each of its three bytes. U+FFFE and U+FFFF are well-formed UTF-8 and
// still replaced, as XML excludes them. The literals are split before "b" and "c" because a hex
// escape would swallow those letters.
TEST(ResultDocument, EscapesEveryTextForAWellFormedAttribute) {
  const struct {
    const char* name;
    std::string text;
    std::string escaped;
  } cases[] = {
      {"Markup", "a & <b> \"c\" 'd'", "a &amp; &lt;b&gt; &quot;c&quot; &#39;d&#39;"},
      {"LineBreaksAndTab", "a\tb\nc\rd", "a&#9;b&#10;c&#13;d"},
      {"ControlByte", "a\x01z", "a\xEF\xBF\xBDz"},
      {"Latin1Byte", "caf\xE9!", "caf\xEF\xBF\xBD!"},
      {"CutSequence", "\xE2\x82", "\xEF\xBF\xBD"},
      {"ValidUtf8Stays", "caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC"},
      {"NonCharactersXmlForbids", "a\xEF\xBF\xBE" "b\xEF\xBF\xBF" "c", "a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c"},
      {"EncodedSurrogate", "a\xED\xA0\x80", "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"LastCharactersXmlAllows", "\xEF\xBF\xBD\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
       "\xEF\xBF\xBD\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
  };
  for (const auto& c : cases) EXPECT_EQ(EscapeResultText(c.text), c.escaped) << c.name;
}

// The time is in seconds with three decimals, so 1234 milliseconds give "1.234". An empty error
// text leaves the error element out.
TEST(ResultDocument, WritesTestCaseLinesWithTheirTimeAndError) {
  EXPECT_EQ(TestCaseLine("a&b", "", 1234),
            "    <testcase name=\"a&amp;b\" time=\"1.234\" classname=\"C++.Join tests\">    </testcase>\n");
  EXPECT_EQ(TestCaseLine("t", "x \"y\"", 0),
            "    <testcase name=\"t\" time=\"0.000\" classname=\"C++.Join tests\"><error message=\"x "
            "&quot;y&quot;\"/>    </testcase>\n");
  // The document's time does not wrap as the progress text does.
  EXPECT_THAT(TestCaseLine("t", "", 90000000), HasSubstr("time=\"90000.000\""));
}

// A fixture for TestHelper to build. FailConstruction is static because it has to be set before an
// object exists; a test that sets it must clear it again, or later constructions throw too.
struct Fixture {
  Fixture() {
    if (FailConstruction) throw std::runtime_error("no fixture");
  }
  std::string FTestName;
  void Named() { FTestName = "first"; }
  // Sets the name before it throws, so that a test can see whether the name survives the failure.
  void NamedAndFailing() {
    FTestName = "second";
    throw std::runtime_error("second failed");
  }
  static inline bool FailConstruction = false;
};

// Log messages are collected outside the runner, so they are emptied before and after each test to
// keep one test's messages out of the next one's expectations. GoogleTest builds a new fixture
// object per test, which gives each a fresh runner.
class TestRunner : public testing::Test {
 protected:
  void SetUp() override { TakeCollectedLogMessages(); }
  void TearDown() override { TakeCollectedLogMessages(); }
  TTestRunner FRunner;
};

// The body returns normally and fails only because it logged. Its own message is replaced by the
// runner's report, and the one logged earlier is kept. The report ends in two dots because the
// error text already has one.
TEST_F(TestRunner, ACaseThatLogsFailsAndTheMessagesBeforeItStay) {
  Log("Warning: before the case");
  FRunner.RunTest([] { Log("Error: inside the case"); });
  EXPECT_FALSE(FRunner.FSuccess);
  EXPECT_THAT(TakeCollectedLogMessages(),
              ElementsAre("Warning: before the case", "Warning: Tests: unknown: unexpected errors/warnings during test.."));
  EXPECT_THAT(FRunner.FOutput, HasSubstr("<error message=\"unexpected errors/warnings during test.\"/>"));
}

// An exception with an empty text is reported as "*", since an empty error would read as a pass in
// the result line. The second case is not blamed for the messages of the first, and its success
// does not set FSuccess back to true.
TEST_F(TestRunner, AFailingCaseDropsItsOwnMessagesAndTheNextStartsClean) {
  FRunner.RunTest([] {
    Log("Warning: logged before throwing");
    throw std::runtime_error("");
  });
  FRunner.RunTest([] {});
  EXPECT_THAT(TakeCollectedLogMessages(), ElementsAre("Warning: Tests: unknown: *."));
  EXPECT_EQ(FRunner.TestCount(), 2);
  EXPECT_EQ(FRunner.FailureCount(), 1);
  EXPECT_FALSE(FRunner.FSuccess);
  EXPECT_THAT(FRunner.FOutput, HasSubstr("<error message=\"*\"/>"));
}

// An int has no what(), so the report uses a fixed text; the exception does not leave RunTest.
TEST_F(TestRunner, AnExceptionOutsideTheStandardFamilyFailsTheCase) {
  FRunner.RunTest([] { throw 42; });
  EXPECT_THAT(TakeCollectedLogMessages(), ElementsAre("Warning: Tests: unknown: Unknown exception.."));
}

// Five cases run: two bodies, two methods from the list and one whose fixture cannot be built.
// That last one is reported as "unknown", not under the name "second" left by the case before it,
// because there is no fixture to ask.
TEST_F(TestRunner, TheHelperNamesCasesAfterTheFixtureAlsoWhenItsNameIsEmpty) {
  TestHelper<Fixture> helper(FRunner);
  helper([](Fixture&) {});
  EXPECT_EQ(FRunner.FTestCaseName, "");
  EXPECT_THAT(FRunner.FOutput, HasSubstr("<testcase name=\"\" "));
  helper([](Fixture& fixture) { fixture.FTestName = "body"; });
  EXPECT_EQ(FRunner.FTestCaseName, "body");
  // Each method in the list is a case of its own, run in the given order.
  helper({&Fixture::Named, &Fixture::NamedAndFailing});
  EXPECT_EQ(FRunner.FTestCaseName, "second");
  Fixture::FailConstruction = true;
  helper([](Fixture& fixture) { fixture.FTestName = "never"; });
  Fixture::FailConstruction = false;
  EXPECT_THAT(TakeCollectedLogMessages(),
              ElementsAre("Warning: Tests: second: second failed.", "Warning: Tests: unknown: no fixture."));
  EXPECT_THAT(FRunner.FOutput, HasSubstr("<testcase name=\"first\""));
  EXPECT_THAT(FRunner.FOutput, HasSubstr("<testcase name=\"body\""));
  EXPECT_EQ(FRunner.TestCount(), 5);
}

// Here the name comes from FRunner.FTestCaseName alone. The second body empties the fixture's name
// and the third sets it to "second", yet the reports say "1 = 1" and "1 = 2".
TEST_F(TestRunner, ACaseKeepingTheRunnersNameIsNamedByTheBodyWhateverTheFixturesName) {
  TestHelper<Fixture> helper(FRunner);
  helper.KeepingRunnerName([](Fixture&) {});
  EXPECT_EQ(FRunner.FTestCaseName, "unknown");
  helper.KeepingRunnerName([this](Fixture& fixture) {
    FRunner.FTestCaseName = "1 = 1";
    fixture.FTestName = "";
  });
  EXPECT_EQ(FRunner.FTestCaseName, "1 = 1");
  helper.KeepingRunnerName([this](Fixture& fixture) {
    FRunner.FTestCaseName = "1 = 2";
    fixture.NamedAndFailing();
  });
  EXPECT_THAT(TakeCollectedLogMessages(), ElementsAre("Warning: Tests: 1 = 2: second failed."));
  EXPECT_THAT(FRunner.FOutput, HasSubstr("<testcase name=\"unknown\""));
  EXPECT_THAT(FRunner.FOutput, HasSubstr("<testcase name=\"1 = 1\""));
  EXPECT_THAT(FRunner.FOutput, HasSubstr("<testcase name=\"1 = 2\""));
}

// A stream turns bad when its buffer refuses a character or a flush, so good() after both shows
// that the buffer accepted them.
TEST(NullStream, AcceptsEverything) {
  TNullStreamBuf nothing;
  std::ostream out(&nothing);
  out << std::string(10000, 'x') << std::flush;
  EXPECT_TRUE(out.good());
}

}  // namespace

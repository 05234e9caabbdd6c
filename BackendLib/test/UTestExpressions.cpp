// The literal expressions of the Kiv language, each judged as a test case of its own in a fresh
// application. The rows are in one table per case function (UTestExpressions<Case>.def).
#include "test/UTestExpressions.h"

#include <array>
#include <span>
#include <string_view>

namespace DudizezAzevoz::UTestExpressions {

namespace {

// Turns tables of literal Kiv expressions into test cases. Each table is flat: a header row opens
// a group, the expression rows after it belong to it, and a warning row stands alone. Groups folds
// such a table into TExpressionGroup values, and RunGroups hands each one to the tester its header
// names. The testers go through RunCase, which gives one expression a fixture and application of
// its own, so no state passes from one expression to the next. CaseGroups exposes the same groups
// by case name without judging them.
enum class TRowKind { Group, Row, Warning };

// The row macros fill this positionally, so a change in the order or number of fields must be made
// in them too. Which fields count depends on Kind: an expression row carries Plain and 0 as
// fillers, and its real tester is that of the group above it.
struct TRow {
  TRowKind Kind;
  // The group's name in a Group row, the expression itself in the other two kinds.
  const char* Text;
  TRowTester Tester;
  int32_t Count;
  // Null except in a Warning row. Groups makes a std::string from it there, so a warning must give
  // a text.
  const char* Expected;
};

// The macros go in front of each table, which undefines them; include sorting would move them.
// clang-format off
constexpr TRow DataTypesAndNullsRows[] = {
#include "test/UTestExpressionsRowMacros.h"
#include "test/UTestExpressionsDataTypesAndNulls.def"
};
// The array takes its size from the included rows, so a table needs at least one row to compile.
constexpr TRow ConstantsRows[] = {
#include "test/UTestExpressionsRowMacros.h"
#include "test/UTestExpressionsConstants.def"
};
constexpr TRow OperatorsRows[] = {
#include "test/UTestExpressionsRowMacros.h"
#include "test/UTestExpressionsOperators.def"
};
constexpr TRow CommentsRows[] = {
#include "test/UTestExpressionsRowMacros.h"
#include "test/UTestExpressionsComments.def"
};
constexpr TRow WhiteSpaceRows[] = {
#include "test/UTestExpressionsRowMacros.h"
#include "test/UTestExpressionsWhiteSpace.def"
};
constexpr TRow QuotesRows[] = {
#include "test/UTestExpressionsRowMacros.h"
#include "test/UTestExpressionsQuotes.def"
};
constexpr TRow TextFunctionsRows[] = {
#include "test/UTestExpressionsRowMacros.h"
#include "test/UTestExpressionsTextFunctions.def"
};
constexpr TRow ConditionalsRows[] = {
#include "test/UTestExpressionsRowMacros.h"
#include "test/UTestExpressionsConditionals.def"
};
constexpr TRow RegularExpressionsRows[] = {
#include "test/UTestExpressionsRowMacros.h"
#include "test/UTestExpressionsRegularExpressions.def"
};
constexpr TRow ListFunctionsRows[] = {
#include "test/UTestExpressionsRowMacros.h"
#include "test/UTestExpressionsListFunctions.def"
};
constexpr TRow NumericFunctionsRows[] = {
#include "test/UTestExpressionsRowMacros.h"
#include "test/UTestExpressionsNumericFunctions.def"
};
constexpr TRow ConversionsRows[] = {
#include "test/UTestExpressionsRowMacros.h"
#include "test/UTestExpressionsConversions.def"
};
constexpr TRow DateTimeRows[] = {
#include "test/UTestExpressionsRowMacros.h"
#include "test/UTestExpressionsDateTime.def"
};
constexpr TRow StatisticsRows[] = {
#include "test/UTestExpressionsRowMacros.h"
#include "test/UTestExpressionsStatistics.def"
};
// clang-format on

struct TCaseRows {
  const char* Name;
  // A view of one of the static tables above; nothing is copied until Groups builds its strings.
  std::span<const TRow> Rows;
};

// In the order that RunTests runs the case functions.
constexpr std::array<TCaseRows, 14> Cases{{
    {"DataTypesAndNulls", DataTypesAndNullsRows},
    {"Constants", ConstantsRows},
    {"Operators", OperatorsRows},
    {"Comments", CommentsRows},
    {"WhiteSpace", WhiteSpaceRows},
    {"Quotes", QuotesRows},
    {"TextFunctions", TextFunctionsRows},
    {"Conditionals", ConditionalsRows},
    {"RegularExpressions", RegularExpressionsRows},
    {"ListFunctions", ListFunctionsRows},
    {"NumericFunctions", NumericFunctionsRows},
    {"Conversions", ConversionsRows},
    {"DateTime", DateTimeRows},
    {"Statistics", StatisticsRows},
}};

// A single pass that keeps the order of the table. An expression row joins the last group opened,
// so a table must start with a Group or Warning row: back() on an empty vector is undefined.
std::vector<TExpressionGroup> Groups(std::span<const TRow> rows) {
  std::vector<TExpressionGroup> groups;
  for (const TRow& row : rows) {
    switch (row.Kind) {
      case TRowKind::Group:
        // The declared count is carried along as data; it does not limit how many expression rows
        // the group takes.
        groups.push_back({row.Text, row.Tester, row.Count, {}, {}});
        break;
      case TRowKind::Row:
        groups.back().Texts.emplace_back(row.Text);
        break;
      case TRowKind::Warning:
        // A warning opens a nameless group that already holds its one text. An expression row
        // right after it would join that group, where RunGroups reads just the first text, so a
        // Group row must come between.
        groups.push_back({{}, TRowTester::Warning, row.Count, {row.Text}, row.Expected});
        break;
    }
  }
  return groups;
}

// The null result is also the test for a letter that stays as it is; MultiByteTwin relies on it.
const char* MultiByteCharacter(char letter) {
  switch (letter) {
    case 'q':
    case 'Q':
      return "\xE2\x98\x83";  // U+2603 snowman
    case 'y':
    case 'Y':
      return "\xF0\x9F\x8D\xB7";  // U+1F377 wine glass
    case 'z':
    case 'Z':
      return "\xF0\x9F\x90\xB0";  // U+1F430 rabbit face
    default:
      return nullptr;
  }
}

// Shifts A to Z alone and ignores the locale: 'Q' is 81, and 81 - 65 + 97 gives 113, 'q'. Bytes of
// multi-byte characters pass unchanged.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Each case of the runner: named by the text, on a fresh fixture with a new application. Every case,
// the warning pair's too, is named by its expression, as decided for this suite, while the fixture's
// test name stays empty so that failure texts keep their empty names: the fixture's name must not
// replace the runner's here.
template <class Judge>
void RunCase(TTestRunner& runner, const std::string& text, Judge judge) {
  TestHelper<MyTester> helper(runner);
  helper.KeepingRunnerName([&runner, &text, &judge](MyTester& tester) {
    // The name is set before the application is built, so the set-up already runs under the name
    // of this case.
    runner.FTestCaseName = text;
    tester.NewApplication();
    judge(tester, text);
  });
}

// The returned function holds the runner by reference, so the runner must outlive it. The group
// name is ignored, as the cases are named by their texts.
TGroupTester TrueTester(TTestRunner& runner) {
  return [&runner](const std::string&, const std::vector<std::string>& texts) {
    for (const std::string& text : texts)
      RunCase(runner, text, [](MyTester& tester, const std::string& t) { tester.ExpectTrue(t); });
  };
}

// The groups of the rows, each handed to its tester.
void RunGroups(TTestRunner& runner, std::span<const TRow> rows) {
  const TGroupTester plain = MyTester::expression_tester(runner);
  const TGroupTester allTypes = MyTester::expression_tester_all_types(runner);
  const TGroupTester text = MyTester::expression_tester_text(runner, false);
  const TGroupTester textTripled = MyTester::expression_tester_text(runner, true);
  const TGroupTester errors = MyTester::TestErrors(runner);
  const TWarningTester warning = MyTester::expression_tester_warning(runner);
  for (const TExpressionGroup& group : Groups(rows)) {
    // There is no default branch: a new TRowTester value needs a case here, or its groups are
    // passed over without being judged.
    switch (group.Tester) {
      case TRowTester::Plain:
        plain(group.Name, group.Texts);
        break;
      case TRowTester::AllTypes:
        allTypes(group.Name, group.Texts);
        break;
      case TRowTester::Text:
        text(group.Name, group.Texts);
        break;
      case TRowTester::TextTripled:
        textTripled(group.Name, group.Texts);
        break;
      case TRowTester::Errors:
        errors(group.Name, group.Texts);
        break;
      case TRowTester::Warning:
        // front() is valid because Groups builds a warning group with its text already in place.
        warning(group.Texts.front(), group.ExpectedFailure);
        break;
    }
  }
}

}  // namespace

// Compares the whole name, case included, and builds the groups anew on each call. For DateTime it
// gives the table rows but not the expressions that TestDateTime composes in code.
std::vector<TExpressionGroup> CaseGroups(const std::string& caseName) {
  for (const TCaseRows& c : Cases)
    if (caseName == c.Name) return Groups(c.Rows);
  return {};
}

std::vector<std::string> CaseNames() {
  std::vector<std::string> names;
  for (const TCaseRows& c : Cases) names.emplace_back(c.Name);
  return names;
}

// Each replaced letter yields one character, so the length in characters stays the same while the
// bytes grow: tripled, "qqqq" becomes three snowmen and a "q", 4 characters in 10 bytes. Letters
// are replaced wherever they stand, even in a function name, so an expression with such a name
// belongs under TextTripled.
std::string MultiByteTwin(const std::string& text, bool tripled) {
  const size_t run = tripled ? 3 : 1;
  std::string result;
  for (size_t i = 0; i < text.size();) {
    const char* character = MultiByteCharacter(text[i]);
    // This bound must hold before the next loop reads text[i + k]. With tripled, a letter among
    // the last two bytes can't start a run and is copied.
    bool whole = character && i + run <= text.size();
    for (size_t k = 1; whole && k < run; ++k) whole = LowerAscii(text[i + k]) == LowerAscii(text[i]);
    // Moves on by a single byte, so a run may start right after a failed one: in "yzzz" the "y" is
    // copied and the three letters after it are replaced.
    if (!whole) {
      result += text[i++];
      continue;
    }
    for (size_t k = 0; k < run; ++k) result += character;
    i += run;
  }
  return result;
}

TGroupTester MyTester::expression_tester(TTestRunner& runner) { return TrueTester(runner); }

// Judges just as expression_tester does; the difference between the two remains visible in the
// Tester value of the group.
TGroupTester MyTester::expression_tester_all_types(TTestRunner& runner) { return TrueTester(runner); }

TGroupTester MyTester::expression_tester_text(TTestRunner& runner, bool tripled) {
  return [&runner, tripled](const std::string&, const std::vector<std::string>& texts) {
    const auto judge = [](MyTester& tester, const std::string& t) { tester.ExpectTrue(t); };
    for (const std::string& text : texts) {
      RunCase(runner, text, judge);
      // A text without q, y or z is its own twin, so the same expression then runs twice under the
      // same name.
      RunCase(runner, MultiByteTwin(text, tripled), judge);
    }
  };
}

TGroupTester MyTester::TestErrors(TTestRunner& runner) {
  return [&runner](const std::string&, const std::vector<std::string>& texts) {
    for (const std::string& text : texts)
      RunCase(runner, text, [](MyTester& tester, const std::string& t) { tester.CheckExpressionError(t); });
  };
}

// Kept, as decided when the rows were built: the pair's case is named by its expression like every
// other case, so a failing pair names itself in the result; the fixture's own test name stays empty.
TWarningTester MyTester::expression_tester_warning(TTestRunner& runner) {
  return [&runner](const std::string& text, const std::string& expected) {
    RunCase(runner, text, [&expected](MyTester& tester, const std::string& t) {
      tester.ExpectFailure(expected, [&tester, &t] {
        // Builds another application inside the expected failure, after the one from RunCase, so
        // the judgement that must fail starts on a new one.
        tester.NewApplication();
        tester.ExpectTrue(t);
      });
    });
  };
}

void MyTester::TestDataTypesAndNulls(TTestRunner& runner) { RunGroups(runner, DataTypesAndNullsRows); }
void MyTester::TestConstants(TTestRunner& runner) { RunGroups(runner, ConstantsRows); }
void MyTester::TestOperators(TTestRunner& runner) { RunGroups(runner, OperatorsRows); }
void MyTester::TestComments(TTestRunner& runner) { RunGroups(runner, CommentsRows); }
void MyTester::TestWhiteSpace(TTestRunner& runner) { RunGroups(runner, WhiteSpaceRows); }
void MyTester::TestQuotes(TTestRunner& runner) { RunGroups(runner, QuotesRows); }
void MyTester::TestTextFunctions(TTestRunner& runner) { RunGroups(runner, TextFunctionsRows); }
void MyTester::TestConditionals(TTestRunner& runner) { RunGroups(runner, ConditionalsRows); }
void MyTester::TestRegularExpressions(TTestRunner& runner) { RunGroups(runner, RegularExpressionsRows); }
void MyTester::TestListFunctions(TTestRunner& runner) { RunGroups(runner, ListFunctionsRows); }
void MyTester::TestNumericFunctions(TTestRunner& runner) { RunGroups(runner, NumericFunctionsRows); }
void MyTester::TestConversions(TTestRunner& runner) { RunGroups(runner, ConversionsRows); }

// Adds composed expressions to those of the table and runs them first.
void MyTester::TestDateTime(TTestRunner& runner) {
  // A single float argument of time: whole days added or taken away leave the time of day.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> OneParameter{{
      {"text(time(0.0  +", ")) = '00:00:00'"},
      {"text(time(0.25 +", ")) = '06:00:00'"},
      {"text(time(0.5  +", ")) = '12:00:00'"},
      {"text(time(0.75 +", ")) = '18:00:00'"},
      {"text(time(1.0  +", ")) = '00:00:00'"},
      {"text(time(0.1  +", ")) = '02:24:00'"},
  }};
  const TGroupTester plain = expression_tester(runner);
  // The number is appended with its sign, so -2 gives "time(0.25 +-2)", which also needs the
  // language to take a minus after a plus. The value is then -1.75, and the expected 06:00:00 is
  // the quarter day above -2, not a fraction counted back from zero. Five offsets times six texts
  // make 30 cases.
  for (int32_t i = -2; i <= 2; ++i) {
    std::vector<std::string> texts;
    for (const auto& [head, tail] : OneParameter)
      texts.push_back(std::string(head) + std::to_string(i) + std::string(tail));
    plain("time, 1 parameter test", texts);
  }
  RunGroups(runner, DateTimeRows);
}

void MyTester::TestStatistics(TTestRunner& runner) { RunGroups(runner, StatisticsRows); }

// Must keep the order of Cases, which CaseNames reports. Nothing ties the two together, so a new
// case function needs an entry in both.
void RunTests(TTestRunner& runner) {
  MyTester::TestDataTypesAndNulls(runner);
  MyTester::TestConstants(runner);
  MyTester::TestOperators(runner);
  MyTester::TestComments(runner);
  MyTester::TestWhiteSpace(runner);
  MyTester::TestQuotes(runner);
  MyTester::TestTextFunctions(runner);
  MyTester::TestConditionals(runner);
  MyTester::TestRegularExpressions(runner);
  MyTester::TestListFunctions(runner);
  MyTester::TestNumericFunctions(runner);
  MyTester::TestConversions(runner);
  MyTester::TestDateTime(runner);
  MyTester::TestStatistics(runner);
}

}  // namespace DudizezAzevoz::UTestExpressions

#pragma once

// The namespace UTestExpressions of the built-in tests: the Kiv language stated as literal
// expressions that must hold, one test case for each.

#include "test/UTest.h"
#include "test/UTestFramework.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace DudizezAzevoz::UTestExpressions {

// How the rows of a group are judged.
enum class TRowTester : int32_t { Plain, AllTypes, Text, TextTripled, Errors, Warning };

// One group of rows as a case function hands it to its tester. A warning group holds one text and
// the failure text that judging it must give.
struct TExpressionGroup {
  std::string Name;
  TRowTester Tester = TRowTester::Plain;
  // The count the group's header gives; Texts holds what follows it.
  int32_t DeclaredCount = 0;
  std::vector<std::string> Texts;
  std::string ExpectedFailure;
};

// The groups that the named case function runs from its rows (TextFunctions, DateTime, ...), in
// their order; empty for an unknown name.
std::vector<TExpressionGroup> CaseGroups(const std::string& caseName);
// The names that CaseGroups knows, in the order that RunTests runs the case functions.
std::vector<std::string> CaseNames();

// The text with the letters q, y and z (either case) replaced by characters of three and four
// UTF-8 bytes: each single letter, or with tripled only runs of three of the same letter, found
// from left to right without overlap.
std::string MultiByteTwin(const std::string& text, bool tripled);

// Judges every text of a group; the group name only labels the call.
using TGroupTester = std::function<void(const std::string& group, const std::vector<std::string>& texts)>;
// Judges one text whose true judgement must fail with a message holding the expected text.
using TWarningTester = std::function<void(const std::string& text, const std::string& expected)>;

// The fixture: a fresh one for every expression.
class MyTester : public TTester {
 public:
  // One test case per text, named by it: true in every NULL variant with and without the optimizer.
  static TGroupTester expression_tester(TTestRunner& runner);
  static TGroupTester expression_tester_all_types(TTestRunner& runner);
  // Two test cases per text: the text, then its multi-byte twin.
  static TGroupTester expression_tester_text(TTestRunner& runner, bool tripled);
  // One test case per text, which must not compile or not type.
  static TGroupTester TestErrors(TTestRunner& runner);
  static TWarningTester expression_tester_warning(TTestRunner& runner);

  static void TestDataTypesAndNulls(TTestRunner& runner);
  static void TestConstants(TTestRunner& runner);
  static void TestOperators(TTestRunner& runner);
  static void TestComments(TTestRunner& runner);
  static void TestWhiteSpace(TTestRunner& runner);
  static void TestQuotes(TTestRunner& runner);
  static void TestTextFunctions(TTestRunner& runner);
  static void TestConditionals(TTestRunner& runner);
  static void TestRegularExpressions(TTestRunner& runner);
  static void TestListFunctions(TTestRunner& runner);
  static void TestNumericFunctions(TTestRunner& runner);
  static void TestConversions(TTestRunner& runner);
  static void TestDateTime(TTestRunner& runner);
  static void TestStatistics(TTestRunner& runner);
};

void RunTests(TTestRunner& runner);

}  // namespace DudizezAzevoz::UTestExpressions

#pragma once

// Runs the expression case files. Each case is one expression:
//   expr <text>                  the expression (escaped as KivCaseFile.h says)
//   value <type>[@<code>] <text> the result's type name, special code (none when left out) and standard text
//   message <text>               every message of the expression, errors first, in order; none when absent
//   plain                        evaluate only as written (the text does not fit inside nooptimize)
//   optimized <text>             the display text of the expression's tree after optimization, as
//                                optimizedto(<text>) evaluates to it
// A case that expects no error runs twice: as written, and as nooptimize(<text>), so that constant folding
// and evaluation must agree. Other keys are the caller's, who names them.

#include "ProgramFolder.h"
#include "ukiv/KivCaseFile.h"
#include "ukiv/UKivEvaluate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace lu_test {

inline std::string PrintedEvaluation(const DudizezAzevoz::TKivEvaluation& result) {
  if (!result.Evaluated) return "<not evaluated>";
  std::string text = result.Type;
  // A code of 0 or more is a normal value (attribute values carry their value index).
  if (result.Code < 0) text += "@" + std::to_string(result.Code);
  return text + " " + result.Value;
}

// evaluate compiles and evaluates the (unescaped) text for the case.
using KivCaseEvaluator = std::function<DudizezAzevoz::TKivEvaluation(const KivCase& c, const std::string& text)>;

inline void RunKivCaseFile(const std::string& file, size_t atLeast, const KivCaseEvaluator& evaluate,
                           const std::vector<std::string>& ownKeys = {}) {
  const auto cases = ReadKivCases(RunningProgramFolder() / "data/ukiv" / file);
  ASSERT_GE(cases.size(), atLeast);
  for (const KivCase& c : cases) {
    SCOPED_TRACE("case " + c.Name + " (" + file + ":" + std::to_string(c.Line) + ")");
    const std::vector<std::string> exprs = c.All("expr");
    ASSERT_EQ(exprs.size(), 1u);
    const std::string text = UnescapeKivText(exprs.front());
    std::string expectedValue;
    std::vector<std::string> expectedMessages;
    std::vector<std::string> expectedForms;
    for (const auto& [key, value] : c.Entries) {
      if (key == "value") {
        expectedValue = UnescapeKivText(value);
      } else if (key == "message") {
        expectedMessages.push_back(UnescapeKivText(value));
      } else if (key == "optimized") {
        expectedForms.push_back(UnescapeKivText(value));
      } else {
        ASSERT_TRUE(key == "expr" || key == "plain" || std::find(ownKeys.begin(), ownKeys.end(), key) != ownKeys.end())
            << "unknown key " << key;
      }
    }
    const DudizezAzevoz::TKivEvaluation plain = evaluate(c, text);
    EXPECT_EQ(PrintedEvaluation(plain), expectedValue.empty() ? "<not evaluated>" : expectedValue);
    EXPECT_EQ(plain.Messages, expectedMessages);
    for (const std::string& form : expectedForms) {
      const DudizezAzevoz::TKivEvaluation shown = evaluate(c, "optimizedto(" + text + ")");
      EXPECT_EQ(PrintedEvaluation(shown), "text " + form) << "optimized form";
    }
    if (c.All("plain").empty() && plain.Evaluated) {
      const DudizezAzevoz::TKivEvaluation wrapped = evaluate(c, "nooptimize(" + text + ")");
      EXPECT_EQ(PrintedEvaluation(wrapped), PrintedEvaluation(plain)) << "inside nooptimize";
      EXPECT_EQ(wrapped.Messages, plain.Messages) << "inside nooptimize";
    }
  }
}

}  // namespace lu_test

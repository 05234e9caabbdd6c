/*
 * Runs the expressions of KivEval.cases through EvaluateKivText, using the shared case runner and
 * no fixture.
 */
#include "fixtures/kiv/KivCaseRunner.h"

#include <gtest/gtest.h>

namespace {

using namespace DudizezAzevoz;

TEST(KivFunctionCases, Eval) {
  lu_test::RunKivCaseFile("KivEval.cases", 8,
                          [](const lu_test::KivCase&, const std::string& text) { return EvaluateKivText(text); });
}

}  // namespace

#include "ukiv/functions/UKivFuncRegex.h"

#include "ukiv/KivCaseRunner.h"
#include "ukiv/KivTesting.h"
#include "ukiv/UKivEvaluate.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace DudizezAzevoz;

TEST(KivFunctionCases, Regex) {
  lu_test::RunKivCaseFile("KivRegex.cases", 80, [](const lu_test::KivCase&, const std::string& text) {
    return EvaluateKivText(text);
  });
}

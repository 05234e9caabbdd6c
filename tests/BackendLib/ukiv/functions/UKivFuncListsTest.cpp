#include "ukiv/functions/UKivFuncLists.h"

#include "ukiv/KivCaseRunner.h"
#include "ukiv/KivTableTesting.h"
#include "ukiv/UKiv.h"
#include "ukiv/UKivEvaluate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace DudizezAzevoz;

namespace {

TEST(KivFunctionCases, Lists) {
  lu_test::RunKivCaseFile("KivLists.cases", 90,
                          [](const lu_test::KivCase&, const std::string& text) { return EvaluateKivText(text); });
}

}  // namespace

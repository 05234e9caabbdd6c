#include "ukiv/functions/UKivFuncStrings.h"

#include "ukiv/KivCaseRunner.h"
#include "ukiv/UKivEvaluate.h"

#include <gtest/gtest.h>

#include <string>

using namespace DudizezAzevoz;

namespace {

void RunCaseFile(const std::string& file, size_t atLeast) {
  lu_test::RunKivCaseFile(file, atLeast, [](const lu_test::KivCase&, const std::string& text) {
    return EvaluateKivText(text);
  });
}

}  // namespace

TEST(KivFunctionCases, Strings) { RunCaseFile("KivStrings.cases", 60); }

#pragma once

// What a call throws, as text, for tests that check exact messages.

#include "CapturedStderr.h"
#include "UAssert.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace lu_test {

// The what() of the E that f throws, or "(no exception)".
template <typename E = std::runtime_error, typename F>
std::string ErrorText(F&& f) {
  try {
    f();
  } catch (const E& e) {
    return e.what();
  }
  return "(no exception)";
}

// The first line of the assertion report that f throws; the report's copy on standard
// error is swallowed.
template <typename F>
std::string AssertionLine(F&& f) {
  std::string text;
  CapturedStderr([&] { text = ErrorText(f); });
  return text.substr(0, text.find('\n'));
}

// The whole report of the broken invariant that f reports, message included; the report's copy
// on standard error is swallowed.
template <typename F>
std::string AssertionReport(F&& f) {
  std::string text;
  CapturedStderr([&] { text = ErrorText<lu::AssertionFailure>(f); });
  return text;
}

// The first assertion line that f throws when it runs in a clean-up (a destructor) while an unrelated
// exception unwinds, as the clean-up's own handler catches it; "(no exception)" when nothing reaches
// that handler.
template <typename F>
std::string AssertionLineDuringUnwinding(F&& f) {
  struct TCleanUp {
    F& Work;
    std::string& Line;
    ~TCleanUp() { Line = AssertionLine(Work); }
  };
  std::string line;
  try {
    const TCleanUp cleanUp{f, line};
    throw std::logic_error("unrelated");
  } catch (const std::logic_error&) {
  }
  return line;
}

}  // namespace lu_test

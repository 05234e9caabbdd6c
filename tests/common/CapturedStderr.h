#pragma once

// Standard error of a call, swallowed or returned, for tests that run code which logs.

#include "lu/on_leave.h"

#include <gtest/gtest.h>

#include <string>

namespace lu_test {

// What f writes to standard error. gtest allows one capture at a time, so the capture ends even when
// f throws: a test that expects the exception must not leave it open for the tests after it.
template <typename F>
std::string CapturedStderr(F&& f) {
  testing::internal::CaptureStderr();
  bool taken = false;
  const lu::on_leave release([&] {
    if (!taken) testing::internal::GetCapturedStderr();
  });
  f();
  taken = true;
  return testing::internal::GetCapturedStderr();
}

}  // namespace lu_test

#pragma once

#include <cstdint>
#include <source_location>
#include <stdexcept>
#include <string>
#include <string_view>

namespace lu {

// A broken invariant, thrown by ReportAssertionFailure only. Deliberately not an
// lu::exception: handlers of expected failures never take it for one. Code that
// must translate every standard exception lets this one pass first.
struct AssertionFailure : std::runtime_error {
  explicit AssertionFailure(const std::string& message) : std::runtime_error(message) {}
};

// Reports a broken invariant: writes "ASSERT: <report>" to stderr as one line, its line feeds and
// other control characters escaped as log lines are, and throws AssertionFailure carrying the
// report as it is. Never returns.
[[noreturn]] void ReportAssertionFailure(std::string_view expression, const char* file, int64_t line,
                                         std::string_view message);

// The same report for places that must not throw (destructors): written to stderr,
// then the caller goes on. The report names the caller's file and line.
void ReportAssertionFailureNoThrow(std::string_view expression, std::string_view message,
                                   std::source_location where = std::source_location::current()) noexcept;

// The request to report a bug that ends every assertion report.
std::string BugReportHint();

}  // namespace lu

// Checks stay active in release builds: a failed check always ends the operation.
#define LU_ASSERT(cond) ((cond) ? static_cast<void>(0) : ::lu::ReportAssertionFailure(#cond, __FILE__, __LINE__, {}))
#define LU_ASSERT_MSG(cond, msg) \
  ((cond) ? static_cast<void>(0) : ::lu::ReportAssertionFailure(#cond, __FILE__, __LINE__, (msg)))
// For checks whose report keeps a fixed line, whatever line the check is on now.
#define LU_ASSERT_AT(cond, line, msg) \
  ((cond) ? static_cast<void>(0) : ::lu::ReportAssertionFailure(#cond, __FILE__, (line), (msg)))
// The same for checks whose report also names a fixed expression text instead of the
// condition as written here.
#define LU_ASSERT_REPORT(cond, text, line, msg) \
  ((cond) ? static_cast<void>(0) : ::lu::ReportAssertionFailure((text), __FILE__, (line), (msg)))

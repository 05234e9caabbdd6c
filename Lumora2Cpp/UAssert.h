#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lu {

// Reports a broken invariant: writes "ASSERT: <report>" to stderr and throws
// AssertionFailure (a std::runtime_error) carrying the report. Never returns.
[[noreturn]] void ReportAssertionFailure(std::string_view expression, const char* file, int64_t line,
                                         std::string_view message);

// The request to report a bug that ends every assertion report.
std::string BugReportHint();

}  // namespace lu

// Checks stay active in release builds: a failed check always ends the operation.
#define LU_ASSERT(cond) \
  ((cond) ? static_cast<void>(0) : ::lu::ReportAssertionFailure(#cond, __FILE__, __LINE__, {}))
#define LU_ASSERT_MSG(cond, msg) \
  ((cond) ? static_cast<void>(0) : ::lu::ReportAssertionFailure(#cond, __FILE__, __LINE__, (msg)))
// For checks whose report names a fixed line, so that the report text stays the same when the code moves.
#define LU_ASSERT_AT(cond, line, msg) \
  ((cond) ? static_cast<void>(0) : ::lu::ReportAssertionFailure(#cond, __FILE__, (line), (msg)))

#include "UAssert.h"

#include "UTextHelpers.h"
#include "osapi/OSApi.h"

#include <cctype>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <new>
#include <sstream>

namespace lu {
namespace {

// U+1F41E LADY BEETLE
const std::string BugEmoji = "\xF0\x9F\x90\x9E";

std::string_view FileNameOf(const char* path) {
  std::string_view p = path ? path : "";
  const auto pos = p.find_last_of("/\\");
  return pos == std::string_view::npos ? p : p.substr(pos + 1);
}

std::string BuildReport(std::string_view expression, const char* file, int64_t line, std::string_view message) {
  std::ostringstream text;
  text << FileNameOf(file) << "(" << line << "): Assertion failed: " << expression << ".\n\n";
  if (!message.empty()) {
    text << static_cast<char>(std::toupper(static_cast<unsigned char>(message.front())));
    text << message.substr(1);
    if (message.back() != '.') text << '.';
  }
  text << "\n\n" << BugReportHint() << "\n";
  return text.str();
}

// One line, escaped as log lines are: the message may quote outside input, which must not start lines
// of its own on the error output that the front end reads line by line (an injection otherwise).
void Announce(const std::string& report) {
  std::cerr << "ASSERT: " << DudizezAzevoz::EscapeControlBytes(report) << std::endl;
  if (OSApi::IsDebuggerPresent()) std::raise(SIGTRAP);
}

}  // namespace

std::string BugReportHint() {
  return "If you can provide complete and self-contained steps which reliably reproduce this, please report it as a "
         "bug " +
         BugEmoji + ". If the bug you're seeing depends on data, please include that data in your bug report.";
}

void ReportAssertionFailure(std::string_view expression, const char* file, int64_t line, std::string_view message) {
  const std::string report = BuildReport(expression, file, line, message);
  Announce(report);
  throw AssertionFailure(report);
}

void ReportAssertionFailureNoThrow(std::string_view expression, std::string_view message,
                                   std::source_location where) noexcept {
  try {
    Announce(BuildReport(expression, where.file_name(), where.line(), message));
  } catch (const std::bad_alloc&) {
    // Too little memory for the text: say at least that a check failed.
    std::fputs("ASSERT: a check failed; the report did not fit into memory.\n", stderr);
  }
}

}  // namespace lu

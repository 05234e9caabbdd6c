#include "UAssert.h"

#include "osapi/OSApi.h"

#include <cctype>
#include <csignal>
#include <iostream>
#include <sstream>
#include <stdexcept>

namespace lu {
namespace {

// Private on purpose: callers handle failed checks as std::runtime_error.
struct AssertionFailure : std::runtime_error {
  explicit AssertionFailure(const std::string& message) : std::runtime_error(message) {}
};

// U+1F41E LADY BEETLE
const std::string BugEmoji = "\xF0\x9F\x90\x9E";

std::string_view FileNameOf(const char* path) {
  std::string_view p = path ? path : "";
  const auto pos = p.find_last_of("/\\");
  return pos == std::string_view::npos ? p : p.substr(pos + 1);
}

}  // namespace

std::string BugReportHint() {
  return "If you can provide complete and self-contained steps which reliably reproduce this, please report it as a bug " +
         BugEmoji + ". If the bug you're seeing depends on data, please include that data in your bug report.";
}

void ReportAssertionFailure(std::string_view expression, const char* file, int64_t line, std::string_view message) {
  std::ostringstream text;
  text << FileNameOf(file) << "(" << line << "): Assertion failed: " << expression << ".\n\n";
  if (!message.empty()) {
    text << static_cast<char>(std::toupper(static_cast<unsigned char>(message.front())));
    text << message.substr(1);
    if (message.back() != '.') text << '.';
  }
  text << "\n\n" << BugReportHint() << "\n";
  const std::string report = text.str();

  std::cerr << "ASSERT: " << report << std::endl;
  if (OSApi::IsDebuggerPresent()) std::raise(SIGTRAP);
  throw AssertionFailure(report);
}

}  // namespace lu

#include "service/ULogging.h"

#include <algorithm>
#include <iostream>
#include <mutex>
#include <utility>

namespace DudizezAzevoz {
namespace {

// A leaf lock, never held while calling out, taken without lu::lock_guard: logging must work
// from code that already holds the one guarded lock of its thread.
std::mutex LogMutex;
std::vector<std::string> CollectedMessages;

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

}  // namespace

LogLevel LogLevelOf(std::string_view message) {
  if (StartsWith(message, "Log:") || StartsWith(message, "Progress:")) return llLog;
  if (StartsWith(message, "Warning:")) return llWarning;
  if (StartsWith(message, "Error:") || StartsWith(message, "Exception:")) return llError;
  return llNone;
}

void Log(std::string message) {
  try {
    const LogLevel level = LogLevelOf(message);
    std::replace(message.begin(), message.end(), '\n', ' ');
    std::lock_guard lock(LogMutex);
    std::cerr << message << '\n' << std::flush;
    if (level == llWarning || level == llError) CollectedMessages.push_back(std::move(message));
  } catch (const std::exception&) {
    // Out of memory while logging: the line is lost, the caller goes on.
  }
}

std::vector<std::string> TakeCollectedLogMessages() {
  std::lock_guard lock(LogMutex);
  return std::exchange(CollectedMessages, {});
}

}  // namespace DudizezAzevoz

#pragma once

#include <stdexcept>
#include <string>

namespace lu {

// Base of every expected failure of the system (a bad file, bad input, a refused
// request); what() is exactly the given text. Broken invariants are AssertionFailure
// (UAssert.h), which is not derived from it, so catching this never hides one.
struct exception : std::runtime_error {
  explicit exception(const char* message) : std::runtime_error(message) {}
  explicit exception(const std::string& message) : std::runtime_error(message) {}
};

// Thrown by every text conversion (numbers, dates, durations).
class parse_error : public exception {
 public:
  explicit parse_error(const char* message) : exception(message) {}
  explicit parse_error(const std::string& message) : exception(message) {}
};

// Thrown by the application model to abandon pending changes.
struct AbandonChangesError : exception {
  explicit AbandonChangesError(const char* message) : exception(message) {}
  explicit AbandonChangesError(const std::string& message) : exception(message) {}
};

}  // namespace lu

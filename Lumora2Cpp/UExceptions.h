#pragma once

#include <stdexcept>
#include <string>

namespace DudizezAzevoz {

// Failure of a file function or file stream, e.g. "Failed to open file: <path>". Not an lu::exception:
// a handler of expected failures that also means a file error names it beside lu::exception.
class FileError : public std::runtime_error {
 public:
  explicit FileError(const char* message) : std::runtime_error(message) {}
  explicit FileError(const std::string& message) : std::runtime_error(message) {}
};

// A stream that cannot tell its size: "No Size: Seek failed: <reason>".
struct StreamNoSizeError : std::runtime_error {
  explicit StreamNoSizeError(const char* message) : std::runtime_error(message) {}
  explicit StreamNoSizeError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace DudizezAzevoz

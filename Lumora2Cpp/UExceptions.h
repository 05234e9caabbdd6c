#pragma once

#include "lu/exception.h"

#include <string>

namespace DudizezAzevoz {

// Failure of a file function or file stream, e.g. "Failed to open file: <path>".
class FileError : public lu::exception {
 public:
  explicit FileError(const char* message) : lu::exception(message) {}
  explicit FileError(const std::string& message) : lu::exception(message) {}
};

// A stream that cannot tell its size: "No Size: Seek failed: <reason>".
struct StreamNoSizeError : lu::exception {
  explicit StreamNoSizeError(const char* message) : lu::exception(message) {}
  explicit StreamNoSizeError(const std::string& message) : lu::exception(message) {}
};

}  // namespace DudizezAzevoz

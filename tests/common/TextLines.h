#pragma once

// Splitting of test output into lines and columns.

#include <string>
#include <vector>

namespace lu_test {

// The pieces of text between separators; n separators give n + 1 pieces, empty ones included.
inline std::vector<std::string> SplitAt(const std::string& text, char separator) {
  std::vector<std::string> pieces;
  size_t start = 0;
  for (size_t end = text.find(separator); end != std::string::npos; end = text.find(separator, start)) {
    pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

}  // namespace lu_test

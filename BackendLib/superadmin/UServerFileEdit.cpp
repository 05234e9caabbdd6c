#include "superadmin/UServerFileEdit.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace DudizezAzevoz {

namespace {

constexpr std::array<std::string_view, 11> TextFileExtensions = {".txt", ".json", ".html", ".css", ".csv", ".tsv",
                                                                 ".js",  ".sql",  ".bat",  ".r",   ".py"};

}  // namespace

bool IsTextFileExtension(const std::string& extension) {
  return std::find(TextFileExtensions.begin(), TextFileExtensions.end(), extension) != TextFileExtensions.end();
}

}  // namespace DudizezAzevoz

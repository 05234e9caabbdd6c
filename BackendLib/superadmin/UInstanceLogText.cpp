/*
 * Plain string rewriting for the instance pages: two fixed replacements on run logs, and a
 * one-pass split of a reference at its colons and slashes.
 */
#include "superadmin/UInstanceLogText.h"

#include "text/UTextLists.h"

#include <string>
#include <vector>

namespace DudizezAzevoz {

std::string DemoteInstanceErrors(const std::string& text) {
  return ReplaceAll(text, "] Error: Instance: ", "] Instance: ");
}

std::string DemoteInstanceWarnings(const std::string& text) {
  return ReplaceAll(text, "] Warning: Instance: ", "] Instance: ");
}

std::vector<std::string> SplitAtColonsAndSlashes(const std::string& text) {
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < text.size(); ++i) {
    const bool separator = text[i] == ':' || text[i] == '/';
    if (!separator) {
      parts.back() += text[i];
    } else if (i == 0 || (text[i - 1] != ':' && text[i - 1] != '/')) {
      // Only the first separator of a run opens a part, so "a:/b" gives "a" and "b".
      parts.emplace_back();
    }
  }
  return parts;
}

}  // namespace DudizezAzevoz

/*
 * Plain string helpers without shared state, each working on its arguments alone.
 */
#include "text/UTextLists.h"

namespace DudizezAzevoz {

std::string JoinWithDashes(const std::vector<std::string>& texts) {
  std::string joined;
  for (size_t i = 0; i < texts.size(); ++i) joined += (i == 0 ? "" : " - ") + texts[i];
  return joined;
}

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  if (from.empty()) return text;
  // The search resumes behind the inserted text, so it ends even when to contains from: "a" to
  // "aa" turns "aba" into "aabaa".
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

bool StringListsDiffer(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  if (a.size() != b.size()) return true;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return true;
  return false;
}

}  // namespace DudizezAzevoz

#include "superadmin/UInstanceLogText.h"

#include <string>
#include <string_view>

namespace DudizezAzevoz {

namespace {

std::string ReplacedAll(const std::string& text, std::string_view from, std::string_view to) {
  std::string result;
  size_t start = 0;
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, start)) {
    result.append(text, start, at - start).append(to);
    start = at + from.size();
  }
  return result.append(text, start, std::string::npos);
}

}  // namespace

std::string DemoteInstanceErrors(const std::string& text) {
  return ReplacedAll(text, "] Error: Instance: ", "] Instance: ");
}

std::string DemoteInstanceWarnings(const std::string& text) {
  return ReplacedAll(text, "] Warning: Instance: ", "] Instance: ");
}

}  // namespace DudizezAzevoz

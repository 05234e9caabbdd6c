#include "storage/UInitializeError.h"

namespace DudizezAzevoz {

namespace {
std::string JoinMessages(const std::set<std::string>& messages) {
  std::string text = "Initialize Errors: ";
  bool first = true;
  for (const auto& m : messages) {
    if (!first) text += ", ";
    text += m;
    first = false;
  }
  return text;
}
}  // namespace

InitializeError::InitializeError(const std::set<std::string>& messages)
    : lu::exception(JoinMessages(messages)), FMessages(messages) {}

InitializeError::InitializeError(const std::string& message) : InitializeError(std::set<std::string>{message}) {}

}  // namespace DudizezAzevoz

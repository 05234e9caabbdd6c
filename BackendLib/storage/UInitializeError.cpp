/*
 * Turns a set of messages into one exception text, sorted and without duplicates.
 */
#include "storage/UInitializeError.h"

namespace DudizezAzevoz {

std::string JoinStringSet(const std::set<std::string>& set, const std::string& separator) {
  std::string text;
  for (const auto& element : set) text += element + separator;
  // "a, b, " becomes "a, b"; for an empty set the subtraction would wrap below zero.
  if (!set.empty()) text.resize(text.size() - separator.size());
  return text;
}

InitializeError::InitializeError(const std::set<std::string>& messages)
    : lu::exception("Initialize Errors: " + JoinStringSet(messages, ", ")), FMessages(messages) {}

InitializeError::InitializeError(const std::string& message) : InitializeError(std::set<std::string>{message}) {}

}  // namespace DudizezAzevoz

#pragma once

#include "lu/exception.h"

#include <set>
#include <string>

namespace DudizezAzevoz {

// Every element followed by the separator, in set order, less the last separator; "" for an empty set.
std::string JoinStringSet(const std::set<std::string>& set, const std::string& separator);

// Ends the initialization of a table item; keeps the distinct messages that caused it.
class InitializeError : public lu::exception {
 public:
  explicit InitializeError(const std::set<std::string>& messages);
  explicit InitializeError(const std::string& message);

  const std::set<std::string>& Messages() const { return FMessages; }

 private:
  std::set<std::string> FMessages;
};

}  // namespace DudizezAzevoz

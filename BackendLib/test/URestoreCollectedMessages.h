#pragma once
// The exit action that a test case and the expectation scopes share: the warnings and errors
// collected before the scope are taken out while it runs and put back in front afterwards.

#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "log/ULogging.h"

namespace DudizezAzevoz {

// Holds messages taken out of the log and puts a copy of them back in front of the log's collected
// list, in their order, when the scope ends. A failure to put them back propagates at an ordinary
// scope exit and is swallowed while another exception unwinds, so that exception is the one seen.
class RestoreCollectedMessages {
public:
  explicit RestoreCollectedMessages(std::vector<std::string> kept)
      : FKept(std::move(kept)), FUncaught(std::uncaught_exceptions()) {}
  RestoreCollectedMessages(const RestoreCollectedMessages&) = delete;
  RestoreCollectedMessages& operator=(const RestoreCollectedMessages&) = delete;
  ~RestoreCollectedMessages() noexcept(false) {
    if (std::uncaught_exceptions() > FUncaught) {
      try {
        PrependCollectedLogMessages(FKept);
      } catch (...) {
      }
      return;
    }
    PrependCollectedLogMessages(FKept);
  }

  const std::vector<std::string>& Kept() const { return FKept; }

private:
  std::vector<std::string> FKept;
  int FUncaught;
};

} // namespace DudizezAzevoz

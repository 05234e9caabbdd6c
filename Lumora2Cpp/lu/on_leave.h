#pragma once

#include <exception>
#include <utility>

namespace lu {

// Runs a function when its scope is left, by return or by exception. A failure of the function is
// raised only when no other exception is leaving the scope already: that one tells what went wrong.
template <class F>
class on_leave {
 public:
  explicit on_leave(F function) : FFunction(std::move(function)), FUncaught(std::uncaught_exceptions()) {}
  on_leave(const on_leave&) = delete;
  on_leave& operator=(const on_leave&) = delete;
  ~on_leave() noexcept(false) {
    if (std::uncaught_exceptions() == FUncaught) {
      FFunction();
      return;
    }
    try {
      FFunction();
    } catch (const std::exception&) {
      // Dropped: the exception already on its way is the one to report.
    }
  }

 private:
  F FFunction;
  int FUncaught;
};

}  // namespace lu

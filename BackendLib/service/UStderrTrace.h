#pragma once

#include <chrono>
#include <string>

namespace DudizezAzevoz {

// A scoped trace on the standard error output, for the operator who watches a data-server run:
// ">>>" and the title when it starts, "<<<", the title, ": " and the elapsed milliseconds when it
// ends, also by an exception.
class TStderrTrace {
 public:
  explicit TStderrTrace(std::string title);
  ~TStderrTrace();
  TStderrTrace(const TStderrTrace&) = delete;
  TStderrTrace& operator=(const TStderrTrace&) = delete;

 private:
  std::string FTitle;
  std::chrono::steady_clock::time_point FStart;
};

}  // namespace DudizezAzevoz

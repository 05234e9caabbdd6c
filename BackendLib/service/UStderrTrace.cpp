#include "service/UStderrTrace.h"

#include "UTextHelpers.h"

#include <iostream>
#include <utility>

namespace DudizezAzevoz {

// A title can hold a name read from a file (a table's): its control bytes could split the line or
// act as terminal control sequences, so they are written escaped.
TStderrTrace::TStderrTrace(std::string title) : FTitle(std::move(title)), FStart(std::chrono::steady_clock::now()) {
  std::cerr << ">>>" << EscapeControlBytes(FTitle) << '\n' << std::flush;
}

TStderrTrace::~TStderrTrace() {
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - FStart);
  std::cerr << "<<<" << EscapeControlBytes(FTitle) << ": " << elapsed.count() << '\n' << std::flush;
}

}  // namespace DudizezAzevoz

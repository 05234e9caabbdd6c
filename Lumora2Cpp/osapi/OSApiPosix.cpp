#include "osapi/OSApi.h"

#include <fstream>
#include <string>

namespace OSApi {

bool IsDebuggerPresent() {
  // Linux reports the tracer's pid in /proc/self/status; 0 means none.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("TracerPid:", 0) == 0) {
      return std::stol(line.substr(10)) != 0;
    }
  }
  return false;
}

}  // namespace OSApi

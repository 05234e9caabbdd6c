#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace DudizezAzevoz {

// What one request gathers while it is answered: the action steps it ran, against the budget of
// steps per request, and the commands for the browser that its reply carries under "actioncode"
// (each a list of texts, in order). The request owns it, so nothing of it outlives the request.
struct TRequestState {
  int32_t ActionStepCount = 0;
  std::vector<std::vector<std::string>> PendingClientCommands;
};

}  // namespace DudizezAzevoz

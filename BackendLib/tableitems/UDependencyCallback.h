#pragma once

#include "uid/UUID.h"

#include <functional>

namespace DudizezAzevoz {

// Receives every UID a computation depends on; who hands it out decides what the UIDs do.
struct TDependencyCallback {
  std::function<void(TUID)> Function;

  explicit TDependencyCallback(std::function<void(TUID)> function) : Function(std::move(function)) {}
  // An empty function throws std::bad_function_call.
  void operator()(const TUID& uid) const { Function(uid); }
};

}  // namespace DudizezAzevoz

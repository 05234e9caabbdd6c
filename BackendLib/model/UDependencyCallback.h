#pragma once

#include "UEnumerations.h"
#include "uid/UUID.h"

#include <functional>

namespace DudizezAzevoz {

// How a computation reports each item it depends on: called once per UID it resolves or reads,
// also when no item turns out to have that UID. Calling an empty callback throws
// std::bad_function_call.
struct TDependencyCallback {
  std::function<void(TUID)> FFunction;

  explicit TDependencyCallback(std::function<void(TUID)> function) : FFunction(std::move(function)) {}
  void operator()(const TUID& uid) const { FFunction(uid); }
};

// For callers that need only a result: every UID is ignored.
extern const TDependencyCallback NoDependencyTracking;
// For code that must not consult table items: every UID is a broken invariant.
extern const TDependencyCallback NoDependencyExpected;

// Tags each UID with the kind of difference it causes; a plain call tags it diRecords.
struct TDependencyCallbackWithDiff {
  std::function<void(TDashboardItemDifferences, TUID)> FFunction;

  void operator()(const TUID& uid) const { FFunction(diRecords, uid); }
  // A callback that passes the kind; it keeps its own copy of the function.
  TDependencyCallback operator[](TDashboardItemDifferences kind) const;
};

}  // namespace DudizezAzevoz

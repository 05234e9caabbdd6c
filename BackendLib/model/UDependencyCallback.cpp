#include "model/UDependencyCallback.h"

#include "UAssert.h"

namespace DudizezAzevoz {

// A std::function cannot be built at compile time, so these two are made during static initialization;
// no static initializer of the program calls a computation that is handed them.
const TDependencyCallback NoDependencyTracking([](TUID) {});

const TDependencyCallback NoDependencyExpected([](TUID uid) {
  LU_ASSERT_MSG(false, "Not expected " + uid.ToString() + " to be added as a dependency here.");
});

TDependencyCallback TDependencyCallbackWithDiff::operator[](TDashboardItemDifferences kind) const {
  return TDependencyCallback([function = FFunction, kind](TUID uid) { function(kind, uid); });
}

}  // namespace DudizezAzevoz

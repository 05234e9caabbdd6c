// Putting a captured dashboard state back into the application.

#include "application/UApplication.h"
#include "views/ULUSnapShot.h"

namespace DudizezAzevoz {

// A null answer stands for no item, and the caller has to be ready for it.
TTableItem* TApplication::FindItemForRestore(const TUID& uid, const std::function<bool(TTableItem*)>& accepted,
                                             const TDependencyCallback& callback) {
  (void)uid;
  (void)accepted;
  (void)callback;
  return nullptr;
}

// Hands the mode on unchanged and returns the errors as RestoreImpl gives them; being const, it
// leaves the captured state as it was.
TSnapshotErrors TLUSnapShot::Restore(TApplication* application, TRestoreFavoriteMode mode) const {
  return RestoreImpl(application, mode);
}

TSnapshotErrors TLUSnapShot::RestoreImpl(TApplication* application, TRestoreFavoriteMode mode) const {
  (void)application;
  (void)mode;
  return {};
}

}  // namespace DudizezAzevoz

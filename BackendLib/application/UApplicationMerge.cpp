// What the application does around its pending merge conflicts: the repair after a merge or a
// resolution, and the designer's store requests that resolve them.

#include "application/UApplication.h"

#include "lu/exception.h"
#include "merge/UMergeConflict.h"

#include <string>

namespace DudizezAzevoz {

void TApplication::FixIdAndNameClashes(const Pointers<TApplication>& versions, TApplication* extraVersion) {
  (void)versions;
  (void)extraVersion;
  // A root without children holds nothing to resolve. While one of its own tasks runs, the task is
  // inside the root, and the store request drops it once the task is over.
  if (MergeConflict && MergeConflict->ChildConflicts.empty() && !MergeConflict->TaskRunning) MergeConflict.reset();
}

std::string TApplication::HandleStoreRequest(const TRequestParameters& params, TRequestUpdateSet& updates) {
  const std::string store = RequestParameter(params, "storeid");
  if (store == "conflictslist") {
    if (!MergeConflict) throw lu::exception("Object is nullptr");
    std::string reply = MergeConflict->GetReplyStore(params, updates);
    if (MergeConflict->ChildConflicts.empty()) MergeConflict.reset();
    return reply;
  }
  throw lu::exception("Unknown store.");
}

}  // namespace DudizezAzevoz

// The registry of the merge conflict kinds, built from UMergeConflictTypes.def before main runs. It is
// built here, where every kind is known; the merge keeps its declaration.

#include "actions/UActionConflict.h"
#include "application/merge/UApplicationModulesMerge.h"
#include "application/merge/UItemConflictKinds.h"
#include "application/states/USnapshotMapping.h"
#include "attributes/UAttributeMergeConflict.h"
#include "attributes/clustering/UClusterMerge.h"
#include "dashboards/UDashboardGroupConflict.h"
#include "dashboards/UDashboardItemConflict.h"
#include "dashboards/UWholeDashboardMergeConflict.h"
#include "data/UTableMergeConflict.h"
#include "merge/UMergeConflict.h"
#include "merge/UMergeConflictTypes.h"
#include "views/UOverlayConflict.h"
#include "views/UViewLayoutMerge.h"
#include "views/UViewMerge.h"

namespace DudizezAzevoz {

// The placeholders live in a namespace of their own, unnamed inside it: their names hide nothing that
// exists there, and no definition clashes with the class once it is built or with another unit's.
namespace unbuilt {
namespace {

#define MODEL_MERGE_CONFLICT_UNBUILT(Class)                                                       \
  class Class final : public TMergeConflict {                                                     \
   public:                                                                                        \
    Class() : TMergeConflict(lu::RefuseUnavailable<TMergeConflict*>("merge conflict", #Class)) {} \
  };
#include "merge/UMergeConflictTypes.def"

TMergeConflictTypeList BuildMergeConflictRegistry() {
  TMergeConflictTypeList registry{
#define MODEL_MERGE_CONFLICT_TYPE(Class, name) lu::StringAndType<Class>(name),
#include "merge/UMergeConflictTypes.def"
  };
  registry.CheckNames("MergeConflictTypeList");
  return registry;
}

}  // namespace
}  // namespace unbuilt

const TMergeConflictTypeList& MergeConflictRegistry() {
  static const TMergeConflictTypeList registry = unbuilt::BuildMergeConflictRegistry();
  return registry;
}

namespace {

// Built and checked at start-up, before anything reads it.
[[maybe_unused]] const bool MergeConflictRegistryChecked = (MergeConflictRegistry(), true);

}  // namespace

}  // namespace DudizezAzevoz

#include "attributes/clustering/UCluster.h"

namespace DudizezAzevoz {

TCluster::~TCluster() = default;

// The placeholders live in a namespace of their own, unnamed inside it: their names hide nothing that
// exists there, and no definition clashes with the class once it is built or with another unit's.
namespace unbuilt {
namespace {

// The base's constructor does nothing, so refusing after it leaves nothing behind.
#define MODEL_CLUSTER_UNBUILT(Class)                            \
  class Class final : public TCluster {                         \
   public:                                                      \
    Class() { lu::RefuseUnavailable<void>("cluster", #Class); } \
  };
#include "attributes/clustering/UClusterTypes.def"

TClusterTypeList BuildClusterRegistry() {
  TClusterTypeList registry{
#define MODEL_CLUSTER_TYPE(Class, name) lu::StringAndType<Class>(name),
#include "attributes/clustering/UClusterTypes.def"
  };
  registry.CheckNames("ClusterTypeList");
  return registry;
}

}  // namespace
}  // namespace unbuilt

const TClusterTypeList& ClusterRegistry() {
  static const TClusterTypeList registry = unbuilt::BuildClusterRegistry();
  return registry;
}

namespace {

// Built and checked at start-up, before anything reads it.
[[maybe_unused]] const bool ClusterRegistryChecked = (ClusterRegistry(), true);

}  // namespace

}  // namespace DudizezAzevoz

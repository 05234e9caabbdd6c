#include "export/UNativeChartSettings.h"

namespace DudizezAzevoz {

TNativeChartSettingsBase::~TNativeChartSettingsBase() = default;

// The placeholders live in a namespace of their own, unnamed inside it: their names hide nothing that
// exists there, and no definition clashes with the class once it is built or with another unit's.
namespace unbuilt {
namespace {

// The base's constructor does nothing, so refusing after it leaves nothing behind.
#define MODEL_NATIVE_CHART_UNBUILT(Class)                                     \
  class Class final : public TNativeChartSettingsBase {                       \
   public:                                                                    \
    Class() { lu::RefuseUnavailable<void>("native chart settings", #Class); } \
  };
#include "export/UNativeChartSettingsTypes.def"

TNativeChartSettingsTypeList BuildNativeChartSettingsRegistry() {
  TNativeChartSettingsTypeList registry{
#define MODEL_NATIVE_CHART_TYPE(Class, name) lu::StringAndType<Class>(name),
#include "export/UNativeChartSettingsTypes.def"
  };
  registry.CheckNames("NativeChartSettingsTypeList");
  return registry;
}

}  // namespace
}  // namespace unbuilt

const TNativeChartSettingsTypeList& NativeChartSettingsRegistry() {
  static const TNativeChartSettingsTypeList registry = unbuilt::BuildNativeChartSettingsRegistry();
  return registry;
}

namespace {

// Built and checked at start-up, before anything reads it.
[[maybe_unused]] const bool NativeChartSettingsRegistryChecked = (NativeChartSettingsRegistry(), true);

}  // namespace

}  // namespace DudizezAzevoz

// The registry of the action step kinds, built from UActionStepTypes.def: the one place that knows
// every kind, so the step base does not depend on them.

#include "actions/UActionStep.h"
#include "actions/UActionStepData.h"
#include "actions/UActionStepExpression.h"
#include "actions/UActionStepFilters.h"
#include "actions/UActionStepFlow.h"
#include "actions/UActionStepNavigation.h"
#include "actions/UActionStepViews.h"

namespace DudizezAzevoz {

// The placeholders live in a namespace of their own, unnamed inside it: their names hide nothing that
// exists there, and no definition clashes with the class once it is built or with another unit's.
namespace unbuilt {
namespace {

// The base's constructor only sets the temporary id, so refusing after it leaves nothing behind.
#define MODEL_ACTION_STEP_UNBUILT(Class)                            \
  class Class final : public TActionStep {                          \
   public:                                                          \
    Class() { lu::RefuseUnavailable<void>("action step", #Class); } \
  };
#include "actions/UActionStepTypes.def"

}  // namespace
}  // namespace unbuilt

TActionStep::TTypeList BuildActionStepTypes() {
  using namespace unbuilt;
  TActionStep::TTypeList list{
#define MODEL_ACTION_STEP_TYPE(Class, name) lu::StringAndType<Class>(name),
#include "actions/UActionStepTypes.def"
  };
  list.CheckNames("TActionStep::TypeList");
  return list;
}

}  // namespace DudizezAzevoz

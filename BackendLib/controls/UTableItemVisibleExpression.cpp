// The visibility condition of an item, evaluated as a dashboard item's expression: the item class is the
// framework's, the evaluation needs the expression language.

#include "model/UDependencyCallback.h"
#include "tableitems/UTableItem.h"
#include "ukiv/UKivEvaluate.h"
#include "ukiv/values/UKivVar.h"

#include <memory>

namespace DudizezAzevoz {

bool TTableItem::CheckVisibleExpression(const TDependencyCallback& callback) {
  if (FVisibleExpression.IsEmpty()) return true;
  // Evaluated once for no record: a condition that fails to compile or evaluate, or that is no
  // boolean, hides the item.
  const std::unique_ptr<TKiv> kiv = CompileForDashboardItem(FVisibleExpression, Table(), nullptr, &callback);
  if (!kiv->Errors.empty() || !kiv->FCanEvaluate || !kiv->FEvalOut || kiv->FEvalOut->Type != varBool) return false;
  return kiv->FEvalOut->AsBoolean(nullptr) && kiv->Errors.empty();
}

}  // namespace DudizezAzevoz

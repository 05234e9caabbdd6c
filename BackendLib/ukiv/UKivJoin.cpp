#include "ukiv/UKivJoin.h"

#include "UAssert.h"
#include "ukiv/values/UKivVar.h"

namespace DudizezAzevoz {

TKivCommonJoinStuff::TKivCommonJoinStuff(TKivExpression* parent) : TKivFunction(parent) {
  SetResult(CreateVar(varBool));
}

TKivVirtualJoinTable* TKivExpression::NearestJoinTable() {
  for (TKivExpression* e = this; e != nullptr && e != FOwner; e = e->FParent) {
    if (auto* table = dynamic_cast<TKivVirtualJoinTable*>(e)) {
      LU_ASSERT_MSG(table->LookupIndex != -1, "result = nullptr;");
      return table;
    }
  }
  return nullptr;
}

TKivJoinConstructExpression::TKivJoinConstructExpression(const TExpressionString& expression,
                                                         const TFormatSettings* formatSettings,
                                                         TMultiDataSet* dataSet, const std::vector<TTable*>* tables,
                                                         std::vector<TKivUserVariable>* userVariables,
                                                         TExprOptions options)
    : TKiv(expression, {}, formatSettings, dataSet, tables, userVariables, options, DefaultLoadSave()) {}

TKivJoinOptimizer::TKivJoinOptimizer(const TExpressionString& expression, const TFormatSettings* formatSettings,
                                     TMultiDataSet* dataSet, const std::vector<TTable*>* tables,
                                     std::vector<TKivUserVariable>* userVariables, TExprOptions options)
    : TKiv(expression, {}, formatSettings, dataSet, tables, userVariables, options, DefaultLoadSave()) {}

}  // namespace DudizezAzevoz

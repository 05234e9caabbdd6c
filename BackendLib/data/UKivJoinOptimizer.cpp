/*
 * Splits a compiled join condition into parts that can be worked out without looking at pairs of
 * records. After type determination the tree is walked from its root down through "and" chains. A
 * subtree that reads one side becomes a filter in ConstExprs, an equality between the sides
 * becomes a pair in JoinKeys, and the constant true takes its place in the tree. Whatever remains
 * must still be evaluated for each pair, unless the whole tree has shrunk to true.
 */
#include "data/UKivJoinOptimizer.h"

#include "UAssert.h"
#include "attributes/UAttributeExpression.h"
#include "data/UTableJoin.h"
#include "lu/assert_cast.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "ukiv/UKivReference.h"
#include "ukiv/functions/UKivFuncBasic.h"
#include "ukiv/values/UKivConst.h"

#include <memory>
#include <utility>

namespace DudizezAzevoz {

namespace {

// One bit per join direction: a subtree that reads both sides gives LeftKind | RightKind, one
// without side references gives 0.
constexpr int32_t LeftKind = 1 << jdLeft;
constexpr int32_t RightKind = 1 << jdRight;

// A null node gives a null cast and so answers false, which lets callers pass an absent root or
// operand.
bool IsConstantTrue(const TKivExpression* node) {
  const auto* constant = dynamic_cast<const TKivExpr_Const*>(node);
  return constant != nullptr && constant->FConstIndex == KIVConstantTrueRow;
}

// "or" is an "and" by class, so the operator is told by the exact class.
template <class X>
bool IsExactly(const TKivExpression* node) {
  const auto* function = dynamic_cast<const TKivFunction*>(node);
  return function != nullptr && function->NodeClassName() == X::ClassName;
}

// The join sides that the subtree reads; the global tables count for neither.
int32_t SidesOf(const TKivExpression* node) { return TKivExpression::ScopeKindsOf(node) & ~(1 << jdGlobal); }

}  // namespace

TKivJoinOptimizer::TKivJoinOptimizer(const TExpressionString& expression, const TFormatSettings* formatSettings,
                                     TMultiDataSet* dataSet, const std::vector<TTable*>* tables,
                                     std::vector<TKivUserVariable>* userVariables, TExprOptions options)
    : TKiv(expression, {}, formatSettings, dataSet, tables, userVariables, options, DefaultLoadSave()) {}

TKivJoinOptimizer::~TKivJoinOptimizer() {
  for (const TKivJoinConstExpr& entry : ConstExprs) {
    auto* made = dynamic_cast<TAttributeExpression*>(entry.Item);
    // Marker 1 tells the attributes made by MakeKeyAttribute from those a plain reference resolved
    // to; the latter were in the table before and must stay there.
    if (made == nullptr || made->InternalMarker != 1) continue;
    TTable* table = made->Table();
    // Removing needs the data set; a table outside one keeps, and owns, the attribute.
    if (table != nullptr && table->MultiDataSet != nullptr) table->RemoveAttributeNoGhost(made->UID());
  }
}

void TKivJoinOptimizer::Analyze() {
  FAnalysed = true;
  FReducedToTrue = false;
  JoinKeys.clear();
  LU_ASSERT_MSG(ConstExprs.empty(), "reuse not supported");
  if (!Errors.empty()) return;
  DetermineTypes(nullptr);
  // Checked a second time because determining the types can itself add errors.
  if (!Errors.empty()) return;
  if (!METAInfo.UsesDynamicFunctions && FRoot) Classify(FRoot.get());
  // The root is read again, as Classify may have replaced it. A condition that was the constant
  // true from the start counts too.
  FReducedToTrue = IsConstantTrue(FRoot.get());
}

// Example: "left.a = right.b and left.c > 5" reads both sides, so its operands are classified one
// by one. The first becomes a join key, the second a filter of side 0; both are then true, and so
// the "and" itself is replaced by true.
void TKivJoinOptimizer::Classify(TKivExpression* node) {
  const int32_t sides = SidesOf(node);
  // Tested before the operator, so an "and" that reads a single side becomes one attribute as a
  // whole.
  if (sides == LeftKind || sides == RightKind) {
    const int32_t side = sides == LeftKind ? 0 : 1;
    TTableItem* item = MakeKeyAttribute(node, SideTable(side));
    ConstExprs.push_back({item, side});
    ReplaceByTrue(node);
    return;
  }
  // A part that reads neither side stays in the tree.
  if (sides != (LeftKind | RightKind)) return;
  if (IsExactly<TKivFunc_And>(node)) {
    // "and" is one node over the whole chain of its operands.
    bool allTrue = true;
    for (size_t i = 0; i < node->ParamCount(); ++i) {
      if (TKivExpression* operand = node->ParamAt(i)) Classify(operand);
      // Fetched anew by index: Classify may have destroyed the operand and put true in its place.
      allTrue = allTrue && IsConstantTrue(node->ParamAt(i));
    }
    if (allTrue) ReplaceByTrue(node);
    return;
  }
  // Other operators over both sides stay whole. The operands of an "or", for instance, can't be
  // demanded separately.
  if (IsExactly<TKivFunc_Equal>(node)) ClassifyEquality(node);
}

bool TKivJoinOptimizer::ClassifyEquality(TKivExpression* node) {
  if (node->ParamCount() != 2 || node->ParamAt(0) == nullptr || node->ParamAt(1) == nullptr) return false;
  TKivExpression* left = node->ParamAt(0);
  TKivExpression* right = node->ParamAt(1);
  // "right.b = left.a" gives the same key pair as "left.a = right.b".
  if (SidesOf(left) == RightKind && SidesOf(right) == LeftKind) std::swap(left, right);
  // An operand that mixes the sides, as in "left.a + right.b = right.c", can't be a key; the
  // equality stays in the tree.
  if (SidesOf(left) != LeftKind || SidesOf(right) != RightKind) return false;
  TTableItem* leftKey = MakeKeyAttribute(left, SideTable(0));
  TTableItem* rightKey = MakeKeyAttribute(right, SideTable(1));
  JoinKeys.push_back({leftKey, rightKey});
  // Comes last, since it destroys both operands, whose texts the key attributes are made from.
  ReplaceByTrue(node);
  return true;
}

TTable* TKivJoinOptimizer::SideTable(int32_t side) const {
  const auto* join = FTables.empty() ? nullptr : dynamic_cast<const TVirtualTableJoin*>(FTables.front());
  LU_ASSERT_REPORT(join != nullptr, "VT", __LINE__, "");
  const TUID uid = join->SideTableUID(side == 0 ? jdLeft : jdRight);
  return FDataSet != nullptr && !uid.empty() ? FDataSet->Tables.Find(uid) : nullptr;
}

bool TKivJoinOptimizer::IsVirtualJoinCondition() const {
  return !FTables.empty() && dynamic_cast<const TVirtualTableJoin*>(FTables.front()) != nullptr;
}

// Needs a virtual join as first table, which IsVirtualJoinCondition tells; front() of an empty
// list is undefined.
TTableItem* TKivJoinOptimizer::JoinTemporaryAttribute(TTableItem* item, int32_t path, TJoinDirection& side) {
  return lu::assert_cast<TVirtualTableJoin>(FTables.front())->TemporaryAttributeFor(item, path, side);
}

TTableItem* TKivJoinOptimizer::MakeKeyAttribute(TKivExpression* node, TTable* table) {
  LU_ASSERT_MSG(table != nullptr, "a key attribute is made on the table of its join side");
  if (const auto* reference = dynamic_cast<const TKivExpr_Var*>(node)) {
    TTableItem* ret = ResolveAttributeRef(*reference, RegisterDependencyCallback());
    LU_ASSERT_REPORT(ret != nullptr && ret->Table() == table, "ret->Table() == Table", __LINE__, "");
    return ret;
  }
  auto attribute = std::make_unique<TAttributeExpression>(table);
  attribute->FUID = TUID::CreateUnique();
  attribute->InternalMarker = 1;
  const std::string name = InternalJoinAttributeName();
  // Set as it is: the identifier rules of SetName would put a letter before the leading underscores.
  attribute->FName = name;
  attribute->FDisplayName = name;
  auto* made = static_cast<TAttributeExpression*>(table->AddAttribute(std::move(attribute), false, false));
  // The attribute gets the node's exported text, so it doesn't depend on the node, which the
  // callers destroy next.
  made->SetExpression(node->ExportText({}));
  return made;
}

void TKivJoinOptimizer::ReplaceByTrue(TKivExpression* node) {
  TKivExpression* parent = node->FParent;
  // The parent is the optimizer itself for the root, else a function node.
  LU_ASSERT_REPORT(parent == this || dynamic_cast<TKivFunction*>(parent) != nullptr, "KivParent", __LINE__, "");
  std::unique_ptr<TKivExpression> replacement = std::make_unique<TKivExpr_Const>(parent, nullptr, KIVConstantTrueRow);
  // The node comes back in replacement and goes with it; the node lists are emptied, so that no list
  // keeps a pointer to it.
  parent->ReplaceParam(node, replacement);
}

}  // namespace DudizezAzevoz

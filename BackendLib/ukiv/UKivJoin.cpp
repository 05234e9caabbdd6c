#include "ukiv/UKivJoin.h"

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
#include "ukiv/values/UKivVar.h"

#include <algorithm>
#include <utility>

namespace DudizezAzevoz {

namespace {

// A marked alias: ESC, a letter, 32 hexadecimal digits, ESC and the letter, then the name.
constexpr size_t AliasMarkerLength = 36;

constexpr int32_t LeftKind = 1 << jdLeft;
constexpr int32_t RightKind = 1 << jdRight;

bool IsRoot(const TKivExpression* node) { return node->FParent == node->FOwner; }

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

TKivCommonJoinStuff::TKivCommonJoinStuff(TKivExpression* parent) : TKivFunction(parent) {
  SetResult(CreateVar(varBool));
}

std::string TKivCommonJoinStuff::PrepareTableOperand(TKivTokens& slice) {
  const TKivSplitChoice split = slice.FindSplitOperator(this);
  if (!split.Binary.Empty()) {
    if (!split.Binary.Descriptor.IsTable) AddError(efConstructError, "Join expected.");
    return {};
  }
  std::string alias;
  const int32_t n = slice.size();
  if (n > 1 && slice.Tokens.back()->Token != mtRoundBracketClose) {
    TKivToken* last = slice.Tokens.back();
    if (last->Token != mtAlias) {
      alias = last->Text;
      last->Token = mtAlias;
    } else if (last->Text.size() >= AliasMarkerLength) {
      alias = last->Text.substr(AliasMarkerLength);
    } else {
      // Only a damaged text holds such a token; it is the text's error, not the program's.
      AddError(efConstructError, "Invalid alias.", last->From(), last->To());
    }
    slice = slice.Slice(0, n - 2);
  }
  slice.StripBrackets(mtRoundBracketOpen, mtRoundBracketClose);
  // A two-token slice becomes a leaf too, which then reports it.
  if (slice.size() == 1 || slice.size() == 2) slice.Tokens.front()->Token = mtLeafTable;
  return alias;
}

void TKivCommonJoinStuff::SetChildAlias(size_t index, const std::string& alias) {
  if (index >= FParams.size()) {
    AddError(efConstructError, "internal kiv error.");
    return;
  }
  auto* table = dynamic_cast<TKivVirtualJoinTable*>(FParams[index].get());
  if (table == nullptr) {
    AddError(efConstructError, "table expected.");
    return;
  }
  table->Alias = alias;
}

void TKivCommonJoinStuff::CoverSlices(const std::vector<TKivTokens>& slices) {
  for (const TKivTokens& slice : slices) {
    if (slice.empty()) continue;
    if (FFrom == NoTextPosition) FFrom = slice.Tokens.front()->From();
    FTo = slice.Tokens.back()->To();
  }
}

void TKivJoinInfo::Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) {
  CoverSlices(slices);
  if (slices.size() != 2) {
    TKivFunction::Construct(parent, slices, operatorSyntax);
    return;
  }
  if (dynamic_cast<TKivVirtualJoinOn*>(FParent) == nullptr) {
    AddError(efConstructError, "join without on condition.");
    return;
  }
  ConstructTwoTables(
      slices, [&](std::vector<TKivTokens>& prepared) { TKivFunction::Construct(parent, prepared, operatorSyntax); });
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

void TKivVirtualJoinTable::Reset(int32_t pass) {
  if (pass != 1 || FOwner == nullptr) {
    TKivFunction::Reset(pass);
    return;
  }
  TTableLookupInfo& info = FOwner->FLookupInfo;
  LookupIndex = info.size();
  info.AddPathEntry().TableAlias = Alias;
  // Entries are appended below, so they are reached by index, never kept by reference.
  const TKivVirtualJoinTable* ancestor = FParent != nullptr ? FParent->NearestJoinTable() : nullptr;
  if (ancestor == nullptr) {
    info.Entry(LookupIndex).PathLabel = "?Root";
  } else {
    const int32_t up = ancestor->LookupIndex;
    TTableLookupPathEntry& own = info.Entry(LookupIndex);
    TTableLookupPathEntry& parentEntry = info.Entry(up);
    own.ParentOffset = up - LookupIndex;
    if (parentEntry.LeftOffset == 0) {
      parentEntry.LeftOffset = LookupIndex - up;
      own.PathLabel = "?";
    } else if (parentEntry.RightOffset != 0) {
      AddError(efError, "Invalid join structure.");
    } else {
      parentEntry.RightOffset = LookupIndex - up;
      info.Entry(up + parentEntry.LeftOffset).PathLabel = "?L";
      own.PathLabel = "?R";
    }
    own.BreaksLinks = dynamic_cast<const TKivVirtualJoinWhereNoLink*>(ancestor) != nullptr;
  }
  TKivFunction::Reset(pass);
  CompleteEntry(info.Entry(LookupIndex));
}

void TKivVirtualJoinTable::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  if (IsRoot(this)) ReportAmbiguousPaths();
  SetResult(CreateVar(varBool));
}

void TKivVirtualJoinTable::ReportAmbiguousPaths() {
  const TTableLookupInfo& info = FOwner->FLookupInfo;
  for (const TTableLookupPathEntry& entry : info.Entries) {
    if (entry.isUnion || entry.LeftOffset == 0 || entry.RightOffset == 0) continue;
    const TTableLookupPathEntry* left = entry.Left();
    const TTableLookupPathEntry* right = entry.Right();
    if (left == nullptr || right == nullptr || left->DisplayName() != right->DisplayName()) continue;
    AddError(efConstructError, "ambiguous join path:" + left->PathPrefix() + ".");
  }
}

std::string TKivVirtualJoinTable::ExportText(TKivExportOptions options) const {
  if (Alias.empty()) return ExportTable(options);
  options.Include(eoWantBrackets);
  return ExportTable(options) + " " + Alias;
}

std::string TKivVirtualJoinTable::ExportTable(TKivExportOptions options) const {
  return TKivFunction::ExportText(options);
}

TKivVirtualJoinLeafTable::TKivVirtualJoinLeafTable(TKivExpression* parent)
    : TKivVirtualJoinTable(parent), TableRef(std::make_unique<TKivExpr_ItemRef>(parent)) {}

TKivVirtualJoinLeafTable::~TKivVirtualJoinLeafTable() = default;

void TKivVirtualJoinLeafTable::Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) {
  CoverSlices(slices);
  if (slices.size() != 1 || slices[0].size() != 1) {
    AddError(efConstructError, "Error.");
    return;
  }
  TableRef->Construct(parent, slices, operatorSyntax);
  TMultiDataSet* dataSet = FOwner != nullptr ? FOwner->FDataSet : nullptr;
  if (dataSet == nullptr) {
    AddError(efConstructError, "no MultiDataSet.");
    return;
  }
  if (!TableRef->isUserText()) {
    Table = dataSet->Tables.Find(TableRef->Reference('T'));
  } else {
    const std::string& name = TableRef->UserText();
    const std::vector<TTable*> tables = dataSet->GetTables();
    const auto found = std::find_if(tables.begin(), tables.end(), [&](const TTable* t) { return t->Name() == name; });
    Table = found != tables.end() ? *found : nullptr;
  }
  if (Table == nullptr) AddError(efConstructError, "Table expected.");
}

void TKivVirtualJoinLeafTable::DetermineTypesImpl(const TTreeLevel* level) {
  TKivVirtualJoinTable::DetermineTypesImpl(level);
  CheckReferencedJoinTable();
}

void TKivVirtualJoinLeafTable::CheckReferencedJoinTable() {
  auto* join = dynamic_cast<TTableJoin*>(Table);
  if (join == nullptr) return;
  bool failed = false;
  if (!join->Initialized()) {
    try {
      join->Initialize();
    } catch (const TableInitializationError&) {
      failed = true;
    }
  }
  if (failed || !join->FInitMessages.empty())
    AddError(efConstructError, "error in join expression for table '" + join->Name() + "'.");
}

void TKivVirtualJoinLeafTable::CompleteEntry(TTableLookupPathEntry& entry) {
  if (Table == nullptr) return;
  entry.TableName.UID = Table->UID();
  entry.TableName.Name.clear();
}

std::string TKivVirtualJoinLeafTable::ExportTable(TKivExportOptions options) const {
  return TableRef->ExportText(options);
}

void TKivVirtualNonLeafTable::ConstructInJoin(TKivExpression* parent, std::vector<TKivTokens>& slices,
                                              bool operatorSyntax) {
  CoverSlices(slices);
  if (!IsRoot(this) && dynamic_cast<TKivCommonJoinStuff*>(FParent) == nullptr) {
    AddError(efConstructError, "Incorrect join structure.");
    return;
  }
  TKivFunction::Construct(parent, slices, operatorSyntax);
}

void TKivVirtualJoinUnion::Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) {
  CoverSlices(slices);
  if (slices.size() != 2) {
    ConstructInJoin(parent, slices, operatorSyntax);
    return;
  }
  if (!IsRoot(this) && dynamic_cast<TKivVirtualJoinUnion*>(FParent) == nullptr) {
    AddError(efConstructError, "Incorrect join structure (union within join).");
    return;
  }
  ConstructTwoTables(slices,
                     [&](std::vector<TKivTokens>& prepared) { ConstructInJoin(parent, prepared, operatorSyntax); });
}

TKivVirtualJoinTable* TKivVirtualJoinUnion::LeftTable() const {
  return dynamic_cast<TKivVirtualJoinTable*>(ParamAt(0));
}

TKivVirtualJoinTable* TKivVirtualJoinUnion::RightTable() const {
  return dynamic_cast<TKivVirtualJoinTable*>(ParamAt(1));
}

void TKivVirtualJoinWithCondition::Construct(TKivExpression* parent, std::vector<TKivTokens>& slices,
                                             bool operatorSyntax) {
  CoverSlices(slices);
  if (slices.size() != 2) {
    ConstructInJoin(parent, slices, operatorSyntax);
    return;
  }
  std::vector<TKivTokens> prepared = slices;
  const std::string alias = PrepareTableOperand(prepared[0]);
  ConstructInJoin(parent, prepared, operatorSyntax);
  SetChildAlias(0, alias);
}

TKivVirtualJoinTable* TKivVirtualJoinWithCondition::LeftTable() const {
  return lu::assert_cast<TKivVirtualJoinTable>(ParamAt(0));
}

void TKivVirtualJoinWithBooleanCondition::DetermineTypesImpl(const TTreeLevel* level) {
  TKivVirtualJoinTable::DetermineTypesImpl(level);
  const TKivExpression* condition = ParamAt(1);
  if (condition != nullptr && dynamic_cast<const TKivVar_Boolean*>(condition->FEvalOut.get()) == nullptr)
    AddError(efCannotConvert, "expected boolean expression.");
}

void TKivOrderBy::DetermineTypesImpl(const TTreeLevel* level) {
  TKivVirtualJoinTable::DetermineTypesImpl(level);
  TKivExpression* operand = ParamAt(1);
  if (operand == nullptr) return;
  if (const auto* reference = dynamic_cast<const TKivExpr_Var*>(operand)) {
    if (const TTableItem* item = reference->GetAttribute()) {
      OrderAttribute.UID = item->UID();
      OrderAttribute.Name.clear();
      OrderAttributePathIndex = reference->FPathIndex;
    } else {
      operand->AddError(efAttributeUnknown, "'Order By' attribute not found.");
    }
  } else if (dynamic_cast<const TKivExpr_Const*>(operand) != nullptr) {
    // Every type determination comes here again; the information is one message.
    const std::string text = "Ordering on a constant.";
    const auto& infos = operand->FInfos;
    if (std::none_of(infos.begin(), infos.end(), [&](const TKivNodeMessage& m) { return m.Text == text; }))
      operand->AddInfo(text);
  } else {
    operand->AddError(efArgumentError, "Can only 'Order By' an attribute.");
  }
}

void TKivVirtualJoinOn::Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) {
  ConstructInJoin(parent, slices, operatorSyntax);
  if (FParams.size() == 2 && dynamic_cast<const TKivJoinInfo*>(FParams[0].get()) == nullptr)
    AddError(efConstructError, "on expression without join.");
}

TKivJoinInfo* TKivVirtualJoinOn::Join() const { return lu::assert_cast<TKivJoinInfo>(ParamAt(0)); }

TJoinType TKivVirtualJoinOn::JoinType() const { return Join()->JoinType(); }

TKivVirtualJoinTable* TKivVirtualJoinOn::LeftTable() const {
  return lu::assert_cast<TKivVirtualJoinTable>(Join()->ParamAt(0));
}

TKivVirtualJoinTable* TKivVirtualJoinOn::RightTable() const {
  return lu::assert_cast<TKivVirtualJoinTable>(Join()->ParamAt(1));
}

TKivJoinConstructExpression::TKivJoinConstructExpression(const TExpressionString& expression,
                                                         const TFormatSettings* formatSettings, TMultiDataSet* dataSet,
                                                         const std::vector<TTable*>* tables,
                                                         std::vector<TKivUserVariable>* userVariables,
                                                         TExprOptions options)
    : TKiv(expression, {}, formatSettings, dataSet, tables, userVariables, options, DefaultLoadSave()) {}

TKivJoinOptimizer::TKivJoinOptimizer(const TExpressionString& expression, const TFormatSettings* formatSettings,
                                     TMultiDataSet* dataSet, const std::vector<TTable*>* tables,
                                     std::vector<TKivUserVariable>* userVariables, TExprOptions options)
    : TKiv(expression, {}, formatSettings, dataSet, tables, userVariables, options, DefaultLoadSave()) {}

TKivJoinOptimizer::~TKivJoinOptimizer() {
  for (const TKivJoinConstExpr& entry : ConstExprs) {
    auto* made = dynamic_cast<TAttributeExpression*>(entry.Item);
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
  if (!Errors.empty()) return;
  if (!METAInfo.UsesDynamicFunctions && FRoot) Classify(FRoot.get());
  FReducedToTrue = IsConstantTrue(FRoot.get());
}

void TKivJoinOptimizer::Classify(TKivExpression* node) {
  const int32_t sides = SidesOf(node);
  if (sides == LeftKind || sides == RightKind) {
    const int32_t side = sides == LeftKind ? 0 : 1;
    TTableItem* item = MakeKeyAttribute(node, SideTable(side));
    ConstExprs.push_back({item, side});
    ReplaceByTrue(node);
    return;
  }
  if (sides != (LeftKind | RightKind)) return;
  if (IsExactly<TKivFunc_And>(node)) {
    // "and" is one node over the whole chain of its operands.
    bool allTrue = true;
    for (size_t i = 0; i < node->ParamCount(); ++i) {
      if (TKivExpression* operand = node->ParamAt(i)) Classify(operand);
      allTrue = allTrue && IsConstantTrue(node->ParamAt(i));
    }
    if (allTrue) ReplaceByTrue(node);
    return;
  }
  if (IsExactly<TKivFunc_Equal>(node)) ClassifyEquality(node);
}

bool TKivJoinOptimizer::ClassifyEquality(TKivExpression* node) {
  if (node->ParamCount() != 2 || node->ParamAt(0) == nullptr || node->ParamAt(1) == nullptr) return false;
  TKivExpression* left = node->ParamAt(0);
  TKivExpression* right = node->ParamAt(1);
  if (SidesOf(left) == RightKind && SidesOf(right) == LeftKind) std::swap(left, right);
  if (SidesOf(left) != LeftKind || SidesOf(right) != RightKind) return false;
  TTableItem* leftKey = MakeKeyAttribute(left, SideTable(0));
  TTableItem* rightKey = MakeKeyAttribute(right, SideTable(1));
  JoinKeys.push_back({leftKey, rightKey});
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
  made->SetExpression(node->ExportText({}));
  return made;
}

void TKivJoinOptimizer::ReplaceByTrue(TKivExpression* node) {
  TKivExpression* parent = node->FParent;
  LU_ASSERT_REPORT(parent == this || dynamic_cast<TKivFunction*>(parent) != nullptr, "KivParent", __LINE__, "");
  std::unique_ptr<TKivExpression> replacement = std::make_unique<TKivExpr_Const>(parent, nullptr, KIVConstantTrueRow);
  // The node comes back in replacement and goes with it; the node lists are emptied, so that no list
  // keeps a pointer to it.
  parent->ReplaceParam(node, replacement);
}

}  // namespace DudizezAzevoz

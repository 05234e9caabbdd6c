/*
 * Turns the token slices of a join text into a tree of table nodes, links those nodes as lookup
 * paths and checks them. Construct comes first: it cuts aliases off table operands, marks leaf
 * tables, lets TKivFunction build the operands and then stores the aliases on them. Reset pass 1
 * appends one entry per table node to the owner's FLookupInfo, parents before children, and type
 * determination at the root reads those entries to find ambiguous paths. Problems in the text are
 * recorded on the nodes with AddError.
 */
#include "ukiv/UKivJoin.h"

#include "UAssert.h"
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

// The top node's parent is the owner itself, not null.
bool IsRoot(const TKivExpression* node) { return node->FParent == node->FOwner; }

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
  // The last token is an alias unless it closes a bracket: "a x" and "(a) x" have alias x, "(a)"
  // has none, and a lone token is the table.
  if (n > 1 && slice.Tokens.back()->Token != mtRoundBracketClose) {
    TKivToken* last = slice.Tokens.back();
    if (last->Token != mtAlias) {
      alias = last->Text;
      // Slices hold pointers to tokens, so this new kind is also seen through the caller's uncut
      // slices.
      last->Token = mtAlias;
    } else if (last->Text.size() >= AliasMarkerLength) {
      // A marked text of 39 characters yields its last 3 as the alias; one of exactly 36 yields an
      // empty alias.
      alias = last->Text.substr(AliasMarkerLength);
    } else {
      // Only a damaged text holds such a token; it is the text's error, not the program's.
      AddError(efConstructError, "Invalid alias.", last->From(), last->To());
    }
    slice = slice.Slice(0, n - 2);
  }
  // Brackets can go only after the alias, which stands outside them: "(a) x" becomes "(a)" and
  // then "a", a single token that is marked as a leaf.
  slice.StripBrackets(mtRoundBracketOpen, mtRoundBracketClose);
  // A two-token slice becomes a leaf too, which then reports it.
  if (slice.size() == 1 || slice.size() == 2) slice.Tokens.front()->Token = mtLeafTable;
  return alias;
}

// Needs the operands in FParams, so it runs after the construct; a construct that stopped early
// and left no such operand ends in the first message.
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

// The start comes from the first slice that has tokens and is then kept; the end follows the last
// such slice, and a later call replaces it. Empty slices are skipped because they have no front or
// back token.
void TKivCommonJoinStuff::CoverSlices(const std::vector<TKivTokens>& slices) {
  for (const TKivTokens& slice : slices) {
    if (slice.empty()) continue;
    if (FFrom == NoTextPosition) FFrom = slice.Tokens.front()->From();
    FTo = slice.Tokens.back()->To();
  }
}

void TKivJoinInfo::Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) {
  CoverSlices(slices);
  // Preparing the tables reads slices 0 and 1, so another operand count goes to the base construct
  // unprepared.
  if (slices.size() != 2) {
    TKivFunction::Construct(parent, slices, operatorSyntax);
    return;
  }
  // In "a leftjoin b on c" the on node is the parent and the join its operand 0. This check
  // refuses a join without on; TKivVirtualJoinOn::Construct refuses the reverse.
  if (dynamic_cast<TKivVirtualJoinOn*>(FParent) == nullptr) {
    AddError(efConstructError, "join without on condition.");
    return;
  }
  ConstructTwoTables(
      slices, [&](std::vector<TKivTokens>& prepared) { TKivFunction::Construct(parent, prepared, operatorSyntax); });
}

// The search starts at the node itself, so a caller looking for an ancestor calls it on the
// parent. Nodes that are no tables, such as a TKivJoinInfo, are stepped over: a table of an
// explicit join finds the on node. A table found here must already have its entry.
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
  // The size before the append is the index of the new entry.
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
    // Offsets are relative. With an on node at index 0 and leaf tables at 1 and 2, the tables get
    // ParentOffset -1 and -2 and the on node gets LeftOffset 1 and RightOffset 2. A child always
    // lies after its parent, so 0 is free to mean "no child".
    own.ParentOffset = up - LookupIndex;
    if (parentEntry.LeftOffset == 0) {
      parentEntry.LeftOffset = LookupIndex - up;
      // An only child is labelled "?"; when a second one arrives, the first is relabelled "?L" and
      // the new one becomes "?R".
      own.PathLabel = "?";
    } else if (parentEntry.RightOffset != 0) {
      // A third table below the same nearest table node finds both places taken.
      AddError(efError, "Invalid join structure.");
    } else {
      parentEntry.RightOffset = LookupIndex - up;
      info.Entry(up + parentEntry.LeftOffset).PathLabel = "?L";
      own.PathLabel = "?R";
    }
    // The mark goes on the operand directly below the no-link where, not on the where itself or on
    // deeper tables.
    own.BreaksLinks = dynamic_cast<const TKivVirtualJoinWhereNoLink*>(ancestor) != nullptr;
  }
  // The children append their entries in this call, which can move the entries in memory; own and
  // parentEntry must not be used after it.
  TKivFunction::Reset(pass);
  CompleteEntry(info.Entry(LookupIndex));
}

void TKivVirtualJoinTable::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  // The entries cover the whole tree, so checking at the root alone reports a clash once per type
  // determination.
  if (IsRoot(this)) ReportAmbiguousPaths();
  SetResult(CreateVar(varBool));
}

void TKivVirtualJoinTable::ReportAmbiguousPaths() {
  const TTableLookupInfo& info = FOwner->FLookupInfo;
  for (const TTableLookupPathEntry& entry : info.Entries) {
    // A clash needs two children, and the two sides of a union may share a name.
    if (entry.isUnion || entry.LeftOffset == 0 || entry.RightOffset == 0) continue;
    const TTableLookupPathEntry* left = entry.Left();
    const TTableLookupPathEntry* right = entry.Right();
    if (left == nullptr || right == nullptr || left->DisplayName() != right->DisplayName()) continue;
    AddError(efConstructError, "ambiguous join path:" + left->PathPrefix() + ".");
  }
}

std::string TKivVirtualJoinTable::ExportText(TKivExportOptions options) const {
  if (Alias.empty()) return ExportTable(options);
  // Without brackets, "a union b" with alias x would be written "a union b x", and reading it back
  // would give x to b alone.
  options.Include(eoWantBrackets);
  return ExportTable(options) + " " + Alias;
}

std::string TKivVirtualJoinTable::ExportTable(TKivExportOptions options) const {
  return TKivFunction::ExportText(options);
}

// The reference is created with the leaf's parent and is held beside FParams, not as an operand.
TKivVirtualJoinLeafTable::TKivVirtualJoinLeafTable(TKivExpression* parent)
    : TKivVirtualJoinTable(parent), TableRef(std::make_unique<TKivExpr_ItemRef>(parent)) {}

// Defined here because the header only forward declares TKivExpr_ItemRef, and unique_ptr needs the
// complete type to delete it.
TKivVirtualJoinLeafTable::~TKivVirtualJoinLeafTable() = default;

void TKivVirtualJoinLeafTable::Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) {
  CoverSlices(slices);
  // A slice of two tokens ends here: "a b c" loses c as its alias, and "a b" is still no single
  // table name.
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
  // A marked reference is looked up by its identity, plain text by exact table name, where the
  // first match wins.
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
  // A null Table was already reported by Construct.
  if (Table == nullptr || !Table->IsJoinTable()) return;
  TTable* join = Table;
  bool failed = false;
  // A join table that fails to initialise has problems too: reported like the others, so that the
  // failure stays an error of this join text instead of ending its type determination.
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
  // Without a table the entry keeps its alias and links but names no table.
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
  // Refuses a table node used inside an ordinary expression, for example as a function argument.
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
  // Unions may nest only directly in unions: "a union b union c" passes, a union as operand of a
  // join or a where does not.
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
  // Only operand 0 is prepared. Operand 1 is a condition or an attribute, and a single token there
  // would be wrongly marked as a leaf table.
  const std::string alias = PrepareTableOperand(prepared[0]);
  ConstructInJoin(parent, prepared, operatorSyntax);
  SetChildAlias(0, alias);
}

TKivVirtualJoinTable* TKivVirtualJoinWithCondition::LeftTable() const {
  return lu::assert_cast<TKivVirtualJoinTable>(ParamAt(0));
}

void TKivVirtualJoinWithBooleanCondition::DetermineTypesImpl(const TTreeLevel* level) {
  TKivVirtualJoinTable::DetermineTypesImpl(level);
  // Read after the base call, which determines the operand types that the check relies on.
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
      // The attribute and its path index are set only here; the other branches leave both as they
      // were.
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
  // Bypasses the construct of TKivVirtualJoinWithCondition: operand 0 is a TKivJoinInfo, which is
  // no table node, so storing an alias on it would report "table expected."
  ConstructInJoin(parent, slices, operatorSyntax);
  // The size check avoids a second message when the construct stopped before creating both
  // operands.
  if (FParams.size() == 2 && dynamic_cast<const TKivJoinInfo*>(FParams[0].get()) == nullptr)
    AddError(efConstructError, "on expression without join.");
}

TKivJoinInfo* TKivVirtualJoinOn::Join() const { return lu::assert_cast<TKivJoinInfo>(ParamAt(0)); }

TJoinType TKivVirtualJoinOn::JoinType() const { return Join()->JoinType(); }

TKivVirtualJoinTable* TKivVirtualJoinOn::LeftTable() const {
  // The tables lie one level deeper than in the other nodes: operand 0 is the join, whose own
  // operands are the tables.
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

}  // namespace DudizezAzevoz

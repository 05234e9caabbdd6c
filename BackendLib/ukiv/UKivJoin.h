#pragma once

// The nodes of join expressions (tables, joins, where, union and order by) and the compiled join text
// of a join table; the compiled join condition is in data/.

#include "UEnumerations.h"
#include "lu/enums.h"
#include "uid/UUIDAndName.h"
#include "ukiv/UKiv.h"
#include "ukiv/UKivFunction.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class TKivExpr_ItemRef;
class TTable;
class TTableItem;

// The kinds of the table nodes, as the join table reads them.
LU_ENUM(TJoinType, jtInnerJoin, jtRightOuterJoin, jtLeftOuterJoin, jtFullOuterJoin, jtWhere, jtUnion, jtOrderBy)

// The base of every join node: it computes no value, its result is the boolean false.
class TKivCommonJoinStuff : public TKivFunction {
 public:
  explicit TKivCommonJoinStuff(TKivExpression* parent);
  void Evaluate(TTreeMapNodeConst, TKivEvalFWFlags) override {}
  // A join node is structure: evaluating it touches neither its result nor its operands.
  void EvaluateAt(TTreeMapNodeConst, TKivEvalFWFlags) override {}

 protected:
  // Cuts an alias off the end of an operand slice and marks a slice of one or two tokens as a leaf
  // table; returns the alias. An operand that is an operator expression keeps its tokens and has no
  // alias; one whose operator is no table operator is reported as "Join expected.".
  std::string PrepareTableOperand(TKivTokens& slice);
  // Stores the alias into table operand index, reporting an operand that is no table.
  void SetChildAlias(size_t index, const std::string& alias);
  // Prepares both operands as tables, constructs the node from them, then stores both aliases.
  template <class FConstruct>
  void ConstructTwoTables(const std::vector<TKivTokens>& slices, FConstruct construct) {
    std::vector<TKivTokens> prepared = slices;
    const std::string left = PrepareTableOperand(prepared[0]);
    const std::string right = PrepareTableOperand(prepared[1]);
    construct(prepared);
    SetChildAlias(0, left);
    SetChildAlias(1, right);
  }
  // The node's text range from its operand slices, for the messages reported before its operands exist.
  void CoverSlices(const std::vector<TKivTokens>& slices);
};

// leftjoin, rightjoin, innerjoin and fulljoin: the first operand of an on node.
class TKivJoinInfo : public TKivCommonJoinStuff {
 public:
  using TKivCommonJoinStuff::TKivCommonJoinStuff;
  void Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) override;
  virtual TJoinType JoinType() const = 0;
};

class TKivLeftOuterJoin : public TKivJoinInfo {
  KIV_FUNCTION_CLASS(TKivLeftOuterJoin)
  using TKivJoinInfo::TKivJoinInfo;
  TJoinType JoinType() const override { return jtLeftOuterJoin; }
};

class TKivRightOuterJoin : public TKivJoinInfo {
  KIV_FUNCTION_CLASS(TKivRightOuterJoin)
  using TKivJoinInfo::TKivJoinInfo;
  TJoinType JoinType() const override { return jtRightOuterJoin; }
};

class TKivInnerJoin : public TKivJoinInfo {
  KIV_FUNCTION_CLASS(TKivInnerJoin)
  using TKivJoinInfo::TKivJoinInfo;
  TJoinType JoinType() const override { return jtInnerJoin; }
};

class TKivFullJoin : public TKivJoinInfo {
  KIV_FUNCTION_CLASS(TKivFullJoin)
  using TKivJoinInfo::TKivJoinInfo;
  TJoinType JoinType() const override { return jtFullOuterJoin; }
};

// A node that stands for a table: it has a lookup path entry in the owner's FLookupInfo.
class TKivVirtualJoinTable : public TKivCommonJoinStuff {
 public:
  using TKivCommonJoinStuff::TKivCommonJoinStuff;

  // The index of the node's entry in the owner's FLookupInfo; -1 until the lookup pass.
  int32_t LookupIndex = -1;
  std::string Alias;

  // Pass 1 appends the node's entry and links it to the nearest table ancestor's, before the children.
  void Reset(int32_t pass) override;
  // The children's types; at the root also the check that no join has two sides of one name.
  void DetermineTypesImpl(const TTreeLevel* level) override;
  std::string ExportText(TKivExportOptions options) const override;

 protected:
  // What a kind of node adds to its entry after its children have theirs.
  virtual void CompleteEntry(TTableLookupPathEntry&) {}
  // The node's text without its alias.
  virtual std::string ExportTable(TKivExportOptions options) const;

 private:
  void ReportAmbiguousPaths();
};

// A table named in the text, by its name or by a marked reference.
class TKivVirtualJoinLeafTable : public TKivVirtualJoinTable {
  KIV_FUNCTION_CLASS(TKivVirtualJoinLeafTable)
  explicit TKivVirtualJoinLeafTable(TKivExpression* parent);
  ~TKivVirtualJoinLeafTable() override;

  std::unique_ptr<TKivExpr_ItemRef> TableRef;
  // Not owned; null when the text names no table.
  TTable* Table = nullptr;

  void Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) override;
  void DetermineTypesImpl(const TTreeLevel* level) override;

 protected:
  void CompleteEntry(TTableLookupPathEntry& entry) override;
  std::string ExportTable(TKivExportOptions options) const override;

 private:
  void CheckReferencedJoinTable();
};

// A table computed from one or two operand tables.
class TKivVirtualNonLeafTable : public TKivVirtualJoinTable {
 public:
  using TKivVirtualJoinTable::TKivVirtualJoinTable;
  virtual TJoinType JoinType() const = 0;
  virtual TKivVirtualJoinTable* LeftTable() const = 0;
  virtual TKivVirtualJoinTable* RightTable() const = 0;

 protected:
  // The TKivFunction construct, for a node at the root or directly under another join node.
  void ConstructInJoin(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax);
};

class TKivVirtualJoinUnion : public TKivVirtualNonLeafTable {
  KIV_FUNCTION_CLASS(TKivVirtualJoinUnion)
  using TKivVirtualNonLeafTable::TKivVirtualNonLeafTable;
  void Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) override;
  TJoinType JoinType() const override { return jtUnion; }
  // Operand 0 or 1 when it is a table node, else null.
  TKivVirtualJoinTable* LeftTable() const override;
  TKivVirtualJoinTable* RightTable() const override;

 protected:
  void CompleteEntry(TTableLookupPathEntry& entry) override { entry.isUnion = true; }
};

// A table and, as operand 1, a condition or an attribute: its first operand is the only table.
class TKivVirtualJoinWithCondition : public TKivVirtualNonLeafTable {
 public:
  using TKivVirtualNonLeafTable::TKivVirtualNonLeafTable;
  void Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) override;
  TKivVirtualJoinTable* LeftTable() const override;
  TKivVirtualJoinTable* RightTable() const override { return nullptr; }
};

class TKivOrderBy : public TKivVirtualJoinWithCondition {
  KIV_FUNCTION_CLASS(TKivOrderBy)
  using TKivVirtualJoinWithCondition::TKivVirtualJoinWithCondition;

  // The UID of the attribute to order by; the text stays empty.
  TTableItemRef OrderAttribute;
  int32_t OrderAttributePathIndex = -1;

  void DetermineTypesImpl(const TTreeLevel* level) override;
  TJoinType JoinType() const override { return jtOrderBy; }
};

// A table node whose condition must be boolean.
class TKivVirtualJoinWithBooleanCondition : public TKivVirtualJoinWithCondition {
 public:
  using TKivVirtualJoinWithCondition::TKivVirtualJoinWithCondition;
  void DetermineTypesImpl(const TTreeLevel* level) override;
};

class TKivVirtualJoinWhere : public TKivVirtualJoinWithBooleanCondition {
  KIV_FUNCTION_CLASS(TKivVirtualJoinWhere)
  using TKivVirtualJoinWithBooleanCondition::TKivVirtualJoinWithBooleanCondition;
  TJoinType JoinType() const override { return jtWhere; }
};

// A where whose operand table's links to the rest of the join are cut.
class TKivVirtualJoinWhereNoLink : public TKivVirtualJoinWhere {
  KIV_FUNCTION_CLASS(TKivVirtualJoinWhereNoLink)
  using TKivVirtualJoinWhere::TKivVirtualJoinWhere;
};

// An explicit join (operand 0) under its join condition (operand 1); its tables are the join's operands.
class TKivVirtualJoinOn : public TKivVirtualJoinWithBooleanCondition {
  KIV_FUNCTION_CLASS(TKivVirtualJoinOn)
  using TKivVirtualJoinWithBooleanCondition::TKivVirtualJoinWithBooleanCondition;
  void Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) override;
  TJoinType JoinType() const override;
  TKivVirtualJoinTable* LeftTable() const override;
  TKivVirtualJoinTable* RightTable() const override;

 private:
  TKivJoinInfo* Join() const;
};

// The compiled join text of a join table.
class TKivJoinConstructExpression : public TKiv {
 public:
  TKivJoinConstructExpression(const TExpressionString& expression, const TFormatSettings* formatSettings,
                              TMultiDataSet* dataSet, const std::vector<TTable*>* tables,
                              std::vector<TKivUserVariable>* userVariables, TExprOptions options);
};

}  // namespace DudizezAzevoz

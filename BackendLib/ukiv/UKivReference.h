#pragma once

// The leaves that stand for something named in the text: attribute references, item references
// (tables, dashboards, dashboard items) and the expression's own and its caller's variables.

#include "tables/joins/UTableLookupInfo.h"
#include "uid/UUID.h"
#include "ukiv/UKiv.h"
#include "ukiv/UKivFunction.h"
#include "ukiv/UKivTokens.h"

#include <cstdint>
#include <string>

namespace DudizezAzevoz {

class TTableItem;

// A reference to a table item, by the UID of its marker (ESC "A" [path "."] UID ESC "A" name) or by
// its name. Resolved at type determination against the expression's tables, the join's lookup
// paths and the whole data set; evaluation reads the item's value at the node.
class TKivExpr_Var final : public TKivExpression, public IAttributeRef {
 public:
  // The parser's constructor: a marker and its name, one name, or (an error) several items.
  TKivExpr_Var(TKivExpression* parent, const TKivTokens& slice);
  // A reference built from an item (may be null).
  TKivExpr_Var(TKivExpression* parent, TTableItem* item);

  // As every node's, with the reference's own evaluation and its read inline: nearly every node that
  // an evaluation visits is a reference.
  void EvaluateAt(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
  ~TKivExpr_Var() override;
  std::string ExportText(TKivExportOptions options) const override;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  TKivAttributeRefState SingleAttributeRef(TKivAttributeRefState state) override;
  bool ScopeKindOf(TJoinDirection& kind) const override;

  TTableItem* GetAttribute() const override { return FAttribute; }
  void UsedAsAttribute() override { FAttributeArgument = true; }

  // The item that reference (UID and name) stands for, and in path the lookup path it was reached
  // through; report: failures become messages of the node.
  TTableItem* LookupAttribute(const TUID& uid, const std::string& name, int32_t token, int32_t& path, bool report);
  // True when the parent names an item through this reference instead of reading its value.
  bool ParentUsesIdentity() const;
  // Reports the item as not uniquely defined unless level or one of its parents groups by it.
  void CheckDefinedOnLevel(const TTreeLevel* level, const TTableItem* item);
  // On a dashboard item: the end user's selection filter that acts on the item and equals the control
  // item, in item's table; item itself for no control or no such filter.
  TTableItem* EqualActiveSelectionFilter(TTableItem* item);
  // In a join condition: the join table's attribute that stands for item reached through path.
  TTableItem* RemapForJoinOptimizer(TTableItem* item, int32_t& path);

  bool FTableInScope = false;
  TUID FRefUID;
  std::string FRefName;
  TKivTokenEnum FRefToken = mtAttributeID;
  bool FCurly = false;
  TJoinDirection ScopeKind = jdUnknown;
  TTableItem* FAttribute = nullptr;
  // The control the text names when an equal selection filter took its place in FAttribute.
  TTableItem* FWrittenControl = nullptr;
  TTableItem* FTableItemRecordValues = nullptr;
  int32_t FPathIndex = -1;
  bool FAttributeArgument = false;

  // What the typing found for the direct read: the stores (none when the item has none) and whether
  // every node reads the global table's record.
  const TAttributeStores& StoredAttribute() const { return FStoredAttribute; }
  bool ReadsGlobal() const { return FReadsGlobal; }

 private:
  // The stores of FTableItemRecordValues, for their direct read; found per typing.
  TAttributeStores FStoredAttribute;

  // The evaluation itself, inline in both EvaluateAt and Evaluate; its refusals out of line.
  [[gnu::always_inline]] inline void Read(TTreeMapNodeConst node);
  [[gnu::noinline]] void RefuseUnknown();
  [[gnu::noinline]] void RefuseOutOfScope();
  // FTableItemRecordValues lies in a global table: every node reads its record 0.
  bool FReadsGlobal = false;
};

// A parameter's EvaluateAt as its parent calls it in the hot paths: constants and references, most
// of the nodes an evaluation visits, without the virtual call.
inline void EvaluateParam(TKivExpression& param, TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  switch (param.FEvalPath) {
    case TKivEvalPath::Nothing:
      return;
    case TKivEvalPath::Reference:
      static_cast<TKivExpr_Var&>(param).EvaluateAt(node, flags);
      return;
    case TKivEvalPath::Virtual:
      break;
  }
  param.EvaluateAt(node, flags);
}

// The item that an attribute reference stands for, with a control mapped to its selection; the
// callback learns the item's UID.
TTableItem* ResolveAttributeRef(const IAttributeRef& reference, const TDependencyCallback& callback);

// A table, dashboard or dashboard-item reference held as its text, for the function that owns it.
class TKivExpr_ItemRef : public TKivExpression {
 public:
  explicit TKivExpr_ItemRef(TKivExpression* parent);

  void Evaluate(TTreeMapNodeConst, TKivEvalFWFlags) override {}
  ~TKivExpr_ItemRef() override;
  std::string ExportText(TKivExportOptions) const override { return FRefText; }
  void DetermineTypesImpl(const TTreeLevel* level) override;
  virtual void Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax);

  // True unless the text is a marked reference.
  bool isUserText() const;
  const std::string& UserText() const;
  // The UID of a marked reference of the kind letter; a reference of another kind or a malformed UID
  // is an error of the node and gives the empty UID.
  TUID Reference(char kind);

  std::string FRefText;
};

// One of the compiled expression's variables: the caller's, then its own ("self").
class TKivExpr_SpecVar : public TKivExpression {
 public:
  TKivExpr_SpecVar(TKivExpression* parent, int32_t variableIndex);

  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
  ~TKivExpr_SpecVar() override;
  std::string ExportText(TKivExportOptions options) const override;
  void DetermineTypesImpl(const TTreeLevel* level) override;

  int32_t FVariableIndex = -1;

 private:
  TKivUserVariable* Variable() const;
};

}  // namespace DudizezAzevoz

#include "SysUtils.h"
#include "UAssert.h"
#include "tableitems/UTableItem.h"
#include "ukiv/UKiv.h"
#include "ukiv/UKivReference.h"
#include "ukiv/values/UKivVar.h"

namespace DudizezAzevoz {

namespace {

// True when the record's value index and number may be read from the stores as ValueIndexOfRecord and
// NumericValue read them: an initialized attribute of its table's own records, the record inside the
// array. Otherwise those calls decide (initializing, the global table's one record, the assertion).
bool ReadsStores(const TTableItem* attribute, const TAttributeStores* stored, int32_t record) {
  return stored != nullptr && !attribute->FInGlobalTable && record < stored->ValueIndexes->Length() &&
         attribute->Table() != nullptr && attribute->Initialized();
}

// The integer and double results as NumericValue gives them (an index past the values is 0), set
// through the holder as the general path sets them; false for the other types. The plain holders
// (nearly every read) are written directly: an integer the double holds exactly passes the integer
// holder's checks unchanged, and the double holder stores what it is given.
[[gnu::always_inline]] inline bool SetStoredNumber(TKivVar* holder, const TAttributeStores& stored, int32_t valueIndex,
                                                   TKivExpression* node) {
  const auto index = static_cast<uint64_t>(valueIndex);
  switch (stored.DataType->ToInt()) {
    case adtInteger: {
      const TMemoryMappedFileArray<int64_t>& integers = *stored.Integers;
      const int64_t value = index < integers.size() ? integers[index] : 0;
      constexpr int64_t TwoPow53 = int64_t{1} << 53;
      if (holder->Type == varInt && value >= -TwoPow53 && value <= TwoPow53) {
        static_cast<TKivVar_Integer*>(holder)->Value = value;
      } else {
        holder->SetNumber(static_cast<double>(value), node);
      }
      return true;
    }
    case adtDouble: {
      const TMemoryMappedFileArray<double>& doubles = *stored.Doubles;
      const double value = index < doubles.size() ? doubles[index] : 0.0;
      if (holder->Type == varDouble) {
        static_cast<TKivVar_Double*>(holder)->Value = value;
      } else {
        holder->SetDouble(value, node);
      }
      return true;
    }
    default:
      return false;
  }
}

// The node itself or the first parent whose level groups by attribute; NullNode when none does.
[[gnu::noinline]] TTreeMapNodeConst GroupingNodeOf(TTreeMapNodeConst node, const TTableItem* attribute) {
  TTreeMapNodeConst current = node;
  while (current.TreeLevel != nullptr && current.TreeLevel->DivisionAttribute != attribute) {
    current = current.TreeLevel->ParentNode(current.NodeIndex);
  }
  LU_ASSERT_MSG(current == NullNode || current.TreeLevel, "non-nilNode must have TreeLevel");
  return current;
}

[[gnu::noinline]] void RefuseNoRecord(TKivExpression& self, TKivVar* holder, const TTableItem* attribute) {
  self.AddError(efAttributeUnknown, "Attribute " + attribute->ListName() + " not uniquely defined on this level.");
  holder->Clear();
  holder->Code = KivCodeError;
}

// The value of attribute at node into holder, as SetResultFromAttributeAtNode describes it; inline in the
// evaluation of a reference, the read that nearly every evaluation makes.
[[gnu::always_inline]] inline void ReadAtNode(TKivExpression& self, TKivVar* holder, const TTableItem* attribute,
                                              TTreeMapNodeConst& node, TJoinDirection scopeKind, bool codeOnly,
                                              const TAttributeStores* stored) {
  const int32_t record = self.FixedRecordOf(attribute, scopeKind);
  int32_t valueIndex = 0;
  bool fromStores = false;
  if (record == -3) {
    if (node.TreeLevel != nullptr && node.TreeLevel->IsBottom()) {
      const int32_t leaf = node.TreeLevel->NRecord[static_cast<uint64_t>(node.NodeIndex)].Index;
      // Evaluating for no record (-1): no level defines one value of the attribute.
      if (leaf < 0) return RefuseNoRecord(self, holder, attribute);
      fromStores = ReadsStores(attribute, stored, leaf);
      valueIndex = fromStores ? stored->ValueIndexes->Get(leaf) : attribute->ValueIndexOfRecord(leaf);
    } else {
      const TTreeMapNodeConst grouping = GroupingNodeOf(node, attribute);
      if (grouping == NullNode) {
        holder->Clear();
        holder->Code = KivCodeNull;
        return;
      }
      node = grouping;
      valueIndex = grouping.TreeLevel->NValueIndex[static_cast<uint64_t>(grouping.NodeIndex)];
    }
  } else {
    // A fixed record below 0 is none (a persistent row added since the load): as no record at a node.
    if (record < 0) return RefuseNoRecord(self, holder, attribute);
    valueIndex = attribute->ValueIndexOfRecord(record);
  }
  holder->Code = valueIndex;
  if (valueIndex < 0) {
    holder->Clear();
  } else if (!codeOnly && !(fromStores && SetStoredNumber(holder, *stored, valueIndex, &self))) {
    self.SetResultFromAttributeValue(holder, attribute, valueIndex);
  }
}

}  // namespace

TAttributeStores TKivExpression::StoredAttributeOf(const TTableItem* item) {
  return item != nullptr ? item->AttributeStores() : TAttributeStores{};
}

void TKivExpression::MakeResultForAttribute(const TTableItem* attribute) {
  SetResult(CreateVarForDataType(attribute->DataType()));
}

void TKivExpression::SetResultFromAttributeValue(TKivVar* holder, const TTableItem* attribute, int32_t valueIndex) {
  if (attribute == nullptr) {
    holder->Code = KivCodeNull;
    return;
  }
  holder->Code = valueIndex;
  switch (attribute->DataType()) {
    case adtString: {
      std::string text = EscapeForOutput(attribute->ValueToString(valueIndex, StandardFormatSettings));
      holder->SetStringMove(text, this);
      break;
    }
    case adtInteger:
      holder->SetNumber(attribute->NumericValue(valueIndex), this);
      break;
    case adtDouble:
      holder->SetDouble(attribute->NumericValue(valueIndex), this);
      break;
    case adtDateTime:
      holder->SetDateTime(attribute->NumericValue(valueIndex), this);
      break;
    case adtDate:
      holder->SetDate(attribute->NumericValue(valueIndex), this);
      break;
    case adtTime:
      holder->SetTime(attribute->NumericValue(valueIndex), this);
      break;
    case adtDuration:
      holder->SetDuration(attribute->NumericValue(valueIndex), this);
      break;
    case adtCurrency:
      holder->SetCurrency(attribute->NumericValue(valueIndex), this);
      break;
    case adtPercentage:
      holder->SetPercentage(attribute->NumericValue(valueIndex), this);
      break;
    // NaN is not 0, so it counts as true.
    case adtBoolean:
      holder->SetBoolean(attribute->NumericValue(valueIndex) != 0, this);
      break;
    case adtSpecialValue:
      break;
    default:
      LU_ASSERT(false);
  }
}

void TKivExpression::SetResultFromAttributeAtNode(TKivVar* holder, const TTableItem* attribute, TTreeMapNodeConst& node,
                                                  TJoinDirection scopeKind, bool codeOnly,
                                                  const TAttributeStores* stored) {
  ReadAtNode(*this, holder, attribute, node, scopeKind, codeOnly, stored);
}

void TKivExpr_Var::RefuseUnknown() { AddError(efAttributeUnknown, "Attribute unknown: " + FRefName + "."); }

void TKivExpr_Var::RefuseOutOfScope() { AddError(efError, "Attribute in the wrong table/not found."); }

void TKivExpr_Var::Read(TTreeMapNodeConst node) {
  if (FAttribute == nullptr) return RefuseUnknown();
  LU_ASSERT_MSG(FTableItemRecordValues != nullptr, "Parent should not evaluate us");
  if (FRefToken != mtAttributeID) FOwner->WarnNonInternalEvaluated();
  TKivVar* holder = FEvalOut.get();
  const bool codeOnly = ViOptimized != nullptr;
  if (FixedRecordOf(FTableItemRecordValues, ScopeKind) == -3) {
    if (FReadsGlobal) {
      const int32_t valueIndex = FTableItemRecordValues->ValueIndexOfRecord(0);
      if (codeOnly) {
        holder->Code = valueIndex;
      } else {
        SetResultFromAttributeValue(holder, FTableItemRecordValues, valueIndex);
      }
      return;
    }
    if (node == NullNode) {
      holder->Clear();
      holder->Code = KivCodeNull;
      return;
    }
    if (!FTableInScope) return RefuseOutOfScope();
  }
  // A group node is not taken down to its first record: the level that groups by the attribute gives
  // the group's own value, which a Rest node or a bin has and no one record of it does.
  ReadAtNode(*this, holder, FTableItemRecordValues, node, ScopeKind, codeOnly,
             FStoredAttribute ? &FStoredAttribute : nullptr);
}

void TKivExpr_Var::EvaluateAt(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  if (StartEvaluation(flags)) Read(node);
}

void TKivExpr_Var::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags) { Read(node); }

}  // namespace DudizezAzevoz

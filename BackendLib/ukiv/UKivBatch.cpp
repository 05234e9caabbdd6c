#include "ukiv/UKivBatch.h"

#include "tableitems/UTableItem.h"
#include "tables/UTable.h"
#include "ukiv/UKiv.h"
#include "ukiv/UKivReference.h"
#include "ukiv/functions/UKivFuncBasic.h"
#include "ukiv/values/UKivConst.h"
#include "ukiv/values/UKivVar.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <string_view>

namespace DudizezAzevoz {

namespace {

constexpr double TwoPow53 = 9007199254740992.0;
// The integers that the holder takes through a double exactly lie within plus or minus this.
constexpr uint64_t LargestExact = uint64_t{1} << 53;

enum TBatchType { btInteger, btDouble, btBoolean };

// Bits of abs(v) - 1, as the integer holder counts them for its overflow test.
int BitWidth(int64_t v) {
  if (v == std::numeric_limits<int64_t>::min()) return 64;
  if (v == 0) return 0;
  const uint64_t a = (v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v)) - 1;
  return 64 - std::countl_zero(a);
}

}  // namespace

// One node's column. Attribute and table steps read the value index of each record and look its
// value up in per-unique-value arrays prepared at compilation.
struct TKivBatchEvaluator::TStep {
  enum TKind { skAttribute, skConstant, skToDouble, skPlus, skMinus, skMult, skDivide, skTable, skIf };
  TKind Kind = skConstant;
  TBatchType Type = btInteger;
  // Parameter steps (their indexes in the step list, always before this one).
  size_t A = 0, B = 0, C = 0;
  // Attribute and table steps: the attribute's per-record value indexes.
  const TArrayOfValueIndexPacked* ValueIndexes = nullptr;
  // Attribute steps: the attribute's stores of unique values, read in place.
  const int64_t* StoredIntegers = nullptr;
  const double* StoredDoubles = nullptr;
  size_t StoredCount = 0;
  // Integer attribute steps whose stored values are consecutive and each within what a double holds
  // exactly: value index v stands for DenseFirst + v, without a read of the store.
  bool Dense = false;
  int64_t DenseFirst = 0;
  // Table steps, per unique value: the comparison, and whether the tree gives it without special
  // treatment.
  std::vector<uint8_t> Booleans;
  std::vector<uint8_t> Usable;
  // The constant.
  int64_t Integer = 0;
  double Double = 0;
  // The column of the current block.
  std::vector<int64_t> OutIntegers;
  std::vector<double> OutDoubles;
  std::vector<uint8_t> OutBooleans;
  // Of the current block: every record computed (Ok then unwritten), else Ok holds each record's flag.
  bool AllOk = false;
  std::vector<uint8_t> Ok;
};

namespace {

using TStep = TKivBatchEvaluator::TStep;

// Builds the steps of a tree bottom up; every refusal leaves Failed set.
struct TBatchCompiler {
  const TTable& Table;
  std::vector<TStep>& Steps;
  bool Failed = false;

  static bool IsClass(const TKivExpression* node, std::string_view name) {
    const auto* function = dynamic_cast<const TKivFunction*>(node);
    return function != nullptr && function->NodeClassName() == name;
  }

  static bool TypeOf(const TKivExpression* node, TBatchType& type) {
    if (node == nullptr || !node->FEvalOut || node->FResultContent != rcScalar) return false;
    if (node->FEvalOut->Type == varInt) {
      type = btInteger;
    } else if (node->FEvalOut->Type == varDouble) {
      type = btDouble;
    } else if (node->FEvalOut->Type == varBool) {
      type = btBoolean;
    } else {
      return false;
    }
    return true;
  }

  size_t Add(TStep step) {
    Steps.push_back(std::move(step));
    return Steps.size() - 1;
  }

  size_t Fail() {
    Failed = true;
    return 0;
  }

  // An attribute with the stores it keeps.
  struct TStored {
    const TTableItem* Attribute = nullptr;
    TAttributeStores Stores;
  };

  // The attribute a reference node reads per record when it reads one of this table's stores the way
  // the tree reads them, else none.
  // codeOnly: the reference that the optimizer made read only the value index (codeOnly).
  TStored StoredAttributeOf(const TKivExpression* node, bool codeOnly = false) const {
    const auto* var = dynamic_cast<const TKivExpr_Var*>(node);
    if (var == nullptr || var->FAttribute == nullptr || var->FTableItemRecordValues != var->FAttribute) return {};
    if ((var->ViOptimized != nullptr) != codeOnly || !var->FTableInScope || var->FRefToken != mtAttributeID) return {};
    const TTableItem* attribute = var->FTableItemRecordValues;
    const TAttributeStores stores = TKivExpression::StoredAttributeOf(attribute);
    if (!stores || attribute->Table() != &Table || attribute->FInGlobalTable || !attribute->Initialized()) return {};
    if (const_cast<TKivExpr_Var*>(var)->FixedRecordOf(attribute, var->ScopeKind) != -3) return {};
    if (stores.ValueIndexes->Length() < Table.DataCount()) return {};
    if (!node->FEvalOut || node->FResultContent != rcScalar) return {};
    return {attribute, stores};
  }

  // Converts step s of type from to a double step when wanted says so.
  size_t Widen(size_t s, TBatchType from, TBatchType wanted) {
    if (from == wanted) return s;
    if (from == btInteger && wanted == btDouble) {
      TStep step;
      step.Kind = TStep::skToDouble;
      step.Type = btDouble;
      step.A = s;
      return Add(std::move(step));
    }
    return Fail();
  }

  size_t Attribute(const TKivExpression* node, TBatchType type) {
    const TAttributeStores stores = StoredAttributeOf(node).Stores;
    if (!stores) return Fail();
    TStep step;
    step.Kind = TStep::skAttribute;
    step.Type = type;
    step.ValueIndexes = stores.ValueIndexes;
    if (type == btInteger && *stores.DataType == adtInteger) {
      step.StoredIntegers = stores.Integers->data();
      step.StoredCount = stores.Integers->size();
    } else if (type == btDouble && *stores.DataType == adtDouble) {
      step.StoredDoubles = stores.Doubles->data();
      step.StoredCount = stores.Doubles->size();
    } else {
      return Fail();
    }
    // The branchless read takes entry 0 for indexes past the values.
    if (step.StoredCount == 0) return Fail();
    if (step.StoredIntegers != nullptr) step.Dense = IsDense(step.StoredIntegers, step.StoredCount, step.DenseFirst);
    return Add(std::move(step));
  }

  // Whether the count stored integers are first, first + 1, ... (record numbers, years, codes), all
  // within the holder's exact range. Stops at the first gap, so that other stores cost a few reads.
  static bool IsDense(const int64_t* stored, size_t count, int64_t& first) {
    first = stored[0];
    const auto base = static_cast<uint64_t>(first);
    if (base + LargestExact > 2 * LargestExact) return false;
    if (count > std::numeric_limits<uint32_t>::max() || static_cast<uint64_t>(stored[count - 1]) - base != count - 1)
      return false;
    if (static_cast<uint64_t>(stored[count - 1]) + LargestExact > 2 * LargestExact) return false;
    // Whole chunks in loops of fixed length, which take vector instructions.
    constexpr size_t Chunk = 1024;
    size_t from = 0;
    for (; from + Chunk <= count; from += Chunk) {
      const int64_t* chunk = stored + from;
      const uint64_t start = base + from;
      uint64_t gaps = 0;
      for (size_t i = 0; i < Chunk; ++i) gaps |= static_cast<uint64_t>(chunk[i]) - start - i;
      if (gaps != 0) return false;
    }
    uint64_t gaps = 0;
    for (size_t i = from; i < count; ++i) gaps |= static_cast<uint64_t>(stored[i]) - base - i;
    return gaps == 0;
  }

  // = or <> of a reference and a literal: computed by the holders once per unique value. Where the
  // optimizer made both sides value indexes of the attribute, the indexes are compared.
  size_t Comparison(const TKivFunction* node, bool negated) {
    if (node->FParams.size() != 2 || !node->FEvalOut || node->FEvalOut->Type != varBool) return Fail();
    const bool codeOnly = node->ViOptimized != nullptr;
    const TKivExpression* left = node->FParams[0].get();
    const TKivExpression* right = node->FParams[1].get();
    const bool leftIsReference = StoredAttributeOf(left, codeOnly).Attribute != nullptr;
    const TKivExpression* reference = leftIsReference ? left : right;
    const TKivExpression* literal = leftIsReference ? right : left;
    const TStored stored = StoredAttributeOf(reference, codeOnly);
    const TTableItem* attribute = stored.Attribute;
    if (attribute == nullptr || dynamic_cast<const TKivExpr_Const*>(literal) == nullptr || !literal->FEvalOut ||
        literal->FResultContent != rcScalar)
      return Fail();
    if (codeOnly && (reference->ViOptimized != attribute || literal->ViOptimized != attribute ||
                     node->ViOptimized != attribute || reference->FEvalOut->Type != varSpecialValue ||
                     literal->FEvalOut->Type != varSpecialValue))
      return Fail();
    const TAttributeDataType dataType = *stored.Stores.DataType;
    if (!codeOnly && dataType != adtString && dataType != adtInteger && dataType != adtDouble) return Fail();
    const TKivVarType literalType = literal->FEvalOut->Type;
    if (!codeOnly && literalType != varString && literalType != varInt && literalType != varDouble) return Fail();
    const int32_t count = attribute->UniqueValueCount();
    if (count < 0 || count > Table.DataCount()) return Fail();
    TStep step;
    step.Kind = TStep::skTable;
    step.Type = btBoolean;
    step.ValueIndexes = stored.Stores.ValueIndexes;
    step.Booleans.resize(static_cast<size_t>(count));
    step.Usable.resize(static_cast<size_t>(count));
    auto* self = const_cast<TKivFunction*>(node);
    auto* holderNode = const_cast<TKivExpression*>(reference);
    const TKivVarPtr holder = codeOnly ? CreateVar(varSpecialValue) : CreateVarForDataType(dataType);
    if (!holder || holder->Type != reference->FEvalOut->Type) return Fail();
    const TKivVarPtr result = CreateVar(varBool);
    auto& out = static_cast<TKivVar_Boolean&>(*result);
    const TKivVar& constant = *literal->FEvalOut;
    const size_t errorsBefore = self->FOwner->Errors.size();
    for (int32_t v = 0; v < count; ++v) {
      if (codeOnly) {
        holder->Code = v;
      } else {
        if (dataType == adtInteger) {
          // A number the holder refuses would leave a message: the tree evaluates those records.
          const double number = attribute->NumericValue(v);
          if (!(number <= TwoPow53 && number >= -TwoPow53)) continue;
        }
        holderNode->SetResultFromAttributeValue(holder.get(), attribute, v);
        if (holder->Code < 0) continue;
      }
      const TKivVar& a = leftIsReference ? *holder : constant;
      const TKivVar& b = leftIsReference ? constant : *holder;
      out.Code = 0;
      // As the comparison node compares.
      if (a.Code >= 0 && b.Code >= 0) {
        if (KivComparesAsDoubles(a, b)) {
          out.Value = (a.AsDouble(self) == b.AsDouble(self)) != negated;
        } else if (negated) {
          a.NotEqual(out, b, self);
        } else {
          a.Equal(out, b, self);
        }
      } else {
        out.Value = (a.Code == b.Code) != negated;
      }
      if (out.Code < 0) continue;
      step.Booleans[static_cast<size_t>(v)] = out.Value ? 1 : 0;
      step.Usable[static_cast<size_t>(v)] = 1;
    }
    if (self->FOwner->Errors.size() != errorsBefore || self->FEvalFlags.Contains(efError)) return Fail();
    return Add(std::move(step));
  }

  size_t Node(const TKivExpression* node) {
    if (Failed) return 0;
    TBatchType type = btInteger;
    if (const auto* constant = dynamic_cast<const TKivExpr_Const*>(node)) {
      if (!TypeOf(node, type) || type == btBoolean || constant->FEvalOut->Code < 0) return Fail();
      TStep step;
      step.Kind = TStep::skConstant;
      step.Type = type;
      if (type == btInteger) {
        step.Integer = constant->FEvalOut->AsInteger(nullptr);
      } else {
        step.Double = constant->FEvalOut->AsDouble(nullptr);
      }
      return Add(std::move(step));
    }
    if (dynamic_cast<const TKivExpr_Var*>(node) != nullptr) {
      if (!TypeOf(node, type) || type == btBoolean) return Fail();
      return Attribute(node, type);
    }
    const auto* function = dynamic_cast<const TKivFunction*>(node);
    if (function == nullptr || !TypeOf(node, type)) return Fail();
    for (const auto& param : function->FParams) {
      if (!param) return Fail();
    }
    if (IsClass(node, TKivFunc_Equal::ClassName)) return Comparison(function, false);
    if (IsClass(node, TKivFunc_NotEqual::ClassName)) return Comparison(function, true);
    if (IsClass(node, TKivFunc_IfThenElse::ClassName)) {
      const auto* conditional = static_cast<const TKivFunc_IfThenElse*>(function);
      if (function->FParams.size() != 3 || conditional->FListGuard || type == btBoolean) return Fail();
      TBatchType guardType = btInteger;
      if (!TypeOf(function->FParams[0].get(), guardType) || guardType != btBoolean) return Fail();
      TStep step;
      step.Kind = TStep::skIf;
      step.Type = type;
      step.A = Node(function->FParams[0].get());
      step.B = Operand(function->FParams[1].get(), type);
      step.C = Operand(function->FParams[2].get(), type);
      if (Failed) return 0;
      return Add(std::move(step));
    }
    TStep::TKind kind = TStep::skPlus;
    if (IsClass(node, TKivFunc_Plus::ClassName)) {
      if (function->FParams.size() != 2) return Fail();
    } else if (IsClass(node, TKivFunc_Minus::ClassName)) {
      kind = TStep::skMinus;
    } else if (IsClass(node, TKivFunc_Mult::ClassName)) {
      kind = TStep::skMult;
    } else if (IsClass(node, TKivFunc_Div::ClassName) || IsClass(node, TKivFunc_DivOp::ClassName)) {
      kind = TStep::skDivide;
      if (type != btDouble) return Fail();
    } else {
      return Fail();
    }
    if (type == btBoolean || function->FParams.size() < 2) return Fail();
    // The fold of the node: the first parameter assigned, then each next one applied in order.
    size_t folded = Operand(function->FParams[0].get(), type);
    for (size_t i = 1; i < function->FParams.size() && !Failed; ++i) {
      TStep step;
      step.Kind = kind;
      step.Type = type;
      step.A = folded;
      step.B = Operand(function->FParams[i].get(), type);
      if (Failed) return 0;
      folded = Add(std::move(step));
    }
    return folded;
  }

  // A parameter read as the node's type wanted: an integer node reads integers only, a double node
  // reads integers as doubles.
  size_t Operand(const TKivExpression* node, TBatchType wanted) {
    TBatchType type = btInteger;
    if (!TypeOf(node, type)) return Fail();
    const size_t s = Node(node);
    if (Failed) return 0;
    return Widen(s, type, wanted);
  }
};

// Whether the records are one run of consecutive record numbers from 0 on.
bool IsRun(std::span<const int32_t> records) {
  if (records.empty() || records[0] < 0 ||
      int64_t{records[0]} + static_cast<int64_t>(records.size()) > std::numeric_limits<int32_t>::max())
    return false;
  const int32_t first = records[0];
  uint32_t off = 0;
  if (records.size() == TKivBatchEvaluator::Block) {
    // A whole block: a loop of fixed length, which takes vector instructions.
    for (size_t j = 0; j < TKivBatchEvaluator::Block; ++j)
      off |= static_cast<uint32_t>(records[j]) ^ (static_cast<uint32_t>(first) + static_cast<uint32_t>(j));
  } else {
    for (size_t j = 1; j < records.size(); ++j)
      off |= static_cast<uint32_t>(records[j]) ^ (static_cast<uint32_t>(first) + static_cast<uint32_t>(j));
  }
  return off == 0;
}

// The value index of each record, -1 for a record outside the array.
// run: the records are consecutive (IsRun).
void ReadValueIndexes(const TArrayOfValueIndexPacked& array, std::span<const int32_t> records, bool run, int32_t* out) {
  const int32_t length = array.Length();
  run = run && int64_t{records[0]} + static_cast<int64_t>(records.size()) <= length;
  if (array.State() == psNormal && array.ValBits() >= 1 && array.ValBits() <= 32) {
    // The words read directly, as Get reads them in this state, without its choice per record.
    const uint32_t* words = array.PackedData().data();
    const auto bits = static_cast<uint32_t>(array.ValBits());
    const auto indBits = static_cast<uint32_t>(array.IndBits());
    const uint32_t indMask = (uint32_t{1} << indBits) - 1;
    const uint32_t mask = bits >= 32 ? ~uint32_t{0} : (uint32_t{1} << bits) - 1;
    const auto special = static_cast<uint32_t>(SpecialValueIndexCount);
    if (run) {
      // Consecutive records inside the array: no bounds per record, and whole words at full width.
      const auto first = static_cast<uint32_t>(records[0]);
      const size_t m = records.size();
      if (bits == 32 && m == TKivBatchEvaluator::Block) {
        // A whole block: a loop of fixed length, which takes vector instructions.
#pragma GCC ivdep
        for (size_t j = 0; j < TKivBatchEvaluator::Block; ++j) out[j] = static_cast<int32_t>(words[first + j] - special);
      } else if (bits == 32) {
        for (size_t j = 0; j < m; ++j) out[j] = static_cast<int32_t>(words[first + j] - special);
      } else {
        for (size_t j = 0; j < m; ++j) {
          const uint32_t i = first + static_cast<uint32_t>(j);
          out[j] = static_cast<int32_t>(((words[i >> indBits] >> ((i & indMask) * bits)) & mask) - special);
        }
      }
      return;
    }
    for (size_t j = 0; j < records.size(); ++j) {
      const int32_t r = records[j];
      if (r < 0 || r >= length) {
        out[j] = -1;
        continue;
      }
      const auto i = static_cast<uint32_t>(r);
      const uint32_t raw = (words[i >> indBits] >> ((i & indMask) * bits)) & mask;
      out[j] = static_cast<int32_t>(raw - special);
    }
    return;
  }
  for (size_t j = 0; j < records.size(); ++j) {
    const int32_t r = records[j];
    out[j] = r >= 0 && r < length ? array.Get(r) : -1;
  }
}

}  // namespace

TKivBatchEvaluator::TKivBatchEvaluator() : FValueIndexes(Block), FOnes(Block, 1) {}
TKivBatchEvaluator::~TKivBatchEvaluator() = default;

std::unique_ptr<TKivBatchEvaluator> TKivBatchEvaluator::Compile(TKiv& kiv, const TTable& table) {
  if (!kiv.FTypesDetermined || !kiv.FCanEvaluate || !kiv.FRoot || !kiv.FEvalOut || kiv.FEvaluateEveryRecord ||
      kiv.FUseFixedRecords || kiv.FUsesUserVariable)
    return nullptr;
  const TKivExpression* root = kiv.FRoot.get();
  if (!root->FEvalOut || root->FEvalOut->Type != kiv.FEvalOut->Type) return nullptr;
  TBatchType type = btInteger;
  if (!TBatchCompiler::TypeOf(root, type) || type == btBoolean) return nullptr;
  std::unique_ptr<TKivBatchEvaluator> evaluator(new TKivBatchEvaluator());
  TBatchCompiler compiler{table, evaluator->FSteps};
  compiler.Node(root);
  if (compiler.Failed || evaluator->FSteps.empty()) return nullptr;
  evaluator->FIntegerResult = type == btInteger;
  for (TStep& step : evaluator->FSteps) {
    step.Ok.resize(Block);
    if (step.Type == btInteger) step.OutIntegers.resize(Block);
    if (step.Type == btDouble) step.OutDoubles.resize(Block);
    if (step.Type == btBoolean) step.OutBooleans.resize(Block);
  }
  return evaluator;
}

namespace {

// The flags of a step, ones when all its records are computed.
const uint8_t* OkOf(const TStep& step, const std::vector<uint8_t>& ones) {
  return step.AllOk ? ones.data() : step.Ok.data();
}

// The step's flags written out, for a step that is about to clear some.
uint8_t* WritableOk(TStep& step) {
  if (step.AllOk) {
    std::fill(step.Ok.begin(), step.Ok.end(), uint8_t{1});
    step.AllOk = false;
  }
  return step.Ok.data();
}

constexpr size_t Block = TKivBatchEvaluator::Block;

// Whether the first m flags are all 1. Loops over a whole block have a fixed length and take vector
// instructions; only a last partial block is tested one flag at a time.
bool AllSet(const uint8_t* ok, size_t m) {
  uint8_t all = 1;
  ForEachOfBlock<Block>(m, [&](size_t j) { all &= ok[j]; });
  return all != 0;
}

// The least of the first m indexes, 0 when none is negative.
int32_t LeastIndex(const int32_t* indexes, size_t m) {
  int32_t least = 0;
  ForEachOfBlock<Block>(m, [&](size_t j) { least = std::min(least, indexes[j]); });
  return least;
}

// The largest of the first m indexes, 0 when none is positive.
int32_t GreatestIndex(const int32_t* indexes, size_t m) {
  int32_t greatest = 0;
  ForEachOfBlock<Block>(m, [&](size_t j) { greatest = std::max(greatest, indexes[j]); });
  return greatest;
}

// The flags of a step whose records are computed except where their value index is special; the
// block needs none when no index is.
void OkUnlessSpecial(TStep& step, const int32_t* indexes, size_t m) {
  step.AllOk = LeastIndex(indexes, m) >= 0;
  if (step.AllOk) return;
  for (size_t j = 0; j < m; ++j) step.Ok[j] = static_cast<uint8_t>(indexes[j] >= 0);
}

void EvaluateIntegerAttribute(TStep& step, const int32_t* indexes, size_t m) {
  const size_t count = step.StoredCount;
  int64_t* out = step.OutIntegers.data();
  if (step.Dense) {
    const int64_t first = step.DenseFirst;
    if (LeastIndex(indexes, m) >= 0 && static_cast<size_t>(GreatestIndex(indexes, m)) < count) {
      // The usual block, every index a value's: a plain sum over the whole block, which takes vector
      // instructions (the indexes past the m records are those of an earlier block, or 0, and the sums
      // stay within the 64 bits; nobody reads them).
#pragma GCC ivdep
      for (size_t j = 0; j < Block; ++j) out[j] = first + indexes[j];
      step.AllOk = true;
      return;
    }
    // An index past the values reads 0, as from the store.
    const auto count32 = static_cast<uint32_t>(count);
    for (size_t j = 0; j < m; ++j) {
      const auto u = static_cast<uint32_t>(indexes[j]);
      out[j] = u < count32 ? static_cast<int64_t>(static_cast<uint64_t>(first) + u) : 0;
    }
    OkUnlessSpecial(step, indexes, m);
    return;
  }
  // The values of later records are fetched ahead, so that their reads overlap.
  constexpr size_t Ahead = 128;
  const int64_t* stored = step.StoredIntegers;
  for (size_t j = 0; j < std::min(m, Ahead); ++j)
    __builtin_prefetch(stored + std::min(static_cast<size_t>(static_cast<uint32_t>(indexes[j])), count - 1));
  // The holder takes the number through a double and refuses what a double cannot hold exactly;
  // an index past the values reads 0.
  uint64_t refused = 0;
  for (size_t j = 0; j < m; ++j) {
    if (j + Ahead < m)
      __builtin_prefetch(stored + std::min(static_cast<size_t>(static_cast<uint32_t>(indexes[j + Ahead])), count - 1));
    const auto u = static_cast<size_t>(static_cast<uint32_t>(indexes[j]));
    const bool inside = u < count;
    const int64_t value = stored[inside ? u : 0] & -static_cast<int64_t>(inside);
    out[j] = value;
    refused |= static_cast<uint64_t>(indexes[j] < 0) | static_cast<uint64_t>(static_cast<uint64_t>(value) + LargestExact > 2 * LargestExact);
  }
  step.AllOk = refused == 0;
  if (step.AllOk) return;
  for (size_t j = 0; j < m; ++j)
    step.Ok[j] = static_cast<uint8_t>((indexes[j] >= 0) & (static_cast<uint64_t>(out[j]) + LargestExact <= 2 * LargestExact));
}

void EvaluateDoubleAttribute(TStep& step, const int32_t* indexes, size_t m) {
  const size_t count = step.StoredCount;
  constexpr size_t Ahead = 128;
  const double* stored = step.StoredDoubles;
  double* out = step.OutDoubles.data();
  for (size_t j = 0; j < std::min(m, Ahead); ++j)
    __builtin_prefetch(stored + std::min(static_cast<size_t>(static_cast<uint32_t>(indexes[j])), count - 1));
  for (size_t j = 0; j < m; ++j) {
    if (j + Ahead < m)
      __builtin_prefetch(stored + std::min(static_cast<size_t>(static_cast<uint32_t>(indexes[j + Ahead])), count - 1));
    const auto u = static_cast<size_t>(static_cast<uint32_t>(indexes[j]));
    const bool inside = u < count;
    const double value = stored[inside ? u : 0];
    out[j] = inside ? value : 0.0;
  }
  OkUnlessSpecial(step, indexes, m);
}

// The product of each record with the constant q; the holder's test of the widths, for the whole
// block at once where its widest factor passes it.
void MultiplyByConstant(TStep& step, const int64_t* x, int64_t q, size_t m) {
  int64_t* z = step.OutIntegers.data();
  if (q > 0 && std::has_single_bit(static_cast<uint64_t>(q))) {
    // A power of two: the same wrapping product as a shift, which the vector instructions have.
    const int shift = std::countr_zero(static_cast<uint64_t>(q));
#pragma GCC ivdep
    for (size_t j = 0; j < Block; ++j) z[j] = static_cast<int64_t>(static_cast<uint64_t>(x[j]) << shift);
  } else {
#pragma GCC ivdep
    for (size_t j = 0; j < Block; ++j) z[j] = static_cast<int64_t>(static_cast<uint64_t>(x[j]) * static_cast<uint64_t>(q));
  }
  const int qBits = BitWidth(q);
  if (q == 1 || q == -1) return;
  if (qBits <= 62) {
    // Every factor p with 1 - 2^k <= p <= 2^k has abs(p) - 1 below 2^k, of at most k = 62 - qBits bits:
    // its product is exact. Tested as p + 2^k - 1 < 2^(k + 1) without sign, which needs no comparison
    // of 64-bit numbers; a block that fails (also for p = -2^k, which would pass) is tested per record.
    const int k = 62 - qBits;
    const uint64_t bias = (uint64_t{1} << k) - 1;
    uint64_t outside = 0;
    ForEachOfBlock<Block>(m, [&](size_t j) { outside |= (static_cast<uint64_t>(x[j]) + bias) >> (k + 1); });
    if (outside == 0) return;
  }
  uint8_t* okOut = WritableOk(step);
  for (size_t j = 0; j < m; ++j) {
    const int64_t p = x[j];
    const bool exact = BitWidth(p) + qBits <= 62;
    const bool unit = (p == 1) | (p == -1);
    okOut[j] = static_cast<uint8_t>(okOut[j] & static_cast<uint8_t>(exact | unit));
  }
}

// A sum, difference, product or quotient of two steps, as the value holders compute it.
void EvaluateArithmetic(TStep& step, const TStep& a, const TStep& b, const std::vector<uint8_t>& ones, size_t m) {
  uint8_t* okOut = step.Ok.data();
  step.AllOk = a.AllOk && b.AllOk;
  if (!step.AllOk) {
    const uint8_t* okA = OkOf(a, ones);
    const uint8_t* okB = OkOf(b, ones);
#pragma GCC ivdep
    for (size_t j = 0; j < Block; ++j) okOut[j] = okA[j] & okB[j];
  }
  if (step.Type == btInteger) {
    const int64_t* x = a.OutIntegers.data();
    const int64_t* y = b.OutIntegers.data();
    int64_t* z = step.OutIntegers.data();
    if (step.Kind == TStep::skMult && b.Kind == TStep::skConstant) {
      MultiplyByConstant(step, x, b.Integer, m);
    } else if (step.Kind == TStep::skPlus) {
      // Sums and differences wrap, as the integer holder's do.
#pragma GCC ivdep
      for (size_t j = 0; j < Block; ++j)
        z[j] = static_cast<int64_t>(static_cast<uint64_t>(x[j]) + static_cast<uint64_t>(y[j]));
    } else if (step.Kind == TStep::skMinus) {
#pragma GCC ivdep
      for (size_t j = 0; j < Block; ++j)
        z[j] = static_cast<int64_t>(static_cast<uint64_t>(x[j]) - static_cast<uint64_t>(y[j]));
    } else {
      okOut = WritableOk(step);
      for (size_t j = 0; j < m; ++j) {
        const int64_t p = x[j];
        const int64_t q = y[j];
        // The holder's product: exact where the widths allow, a wrapping negation for a factor
        // of -1 (which the wrapping product is too); anything else overflows, which it reports.
        const bool exact = BitWidth(p) + BitWidth(q) <= 62;
        const bool unit = (p == 1) | (q == 1) | (p == -1) | (q == -1);
        z[j] = static_cast<int64_t>(static_cast<uint64_t>(p) * static_cast<uint64_t>(q));
        okOut[j] = static_cast<uint8_t>(okOut[j] & static_cast<uint8_t>(exact | unit));
      }
      step.AllOk = AllSet(okOut, m);
    }
  } else {
    const double* x = a.OutDoubles.data();
    const double* y = b.OutDoubles.data();
    double* z = step.OutDoubles.data();
    if (step.Kind == TStep::skPlus) {
#pragma GCC ivdep
      for (size_t j = 0; j < Block; ++j) z[j] = x[j] + y[j];
    } else if (step.Kind == TStep::skMinus) {
#pragma GCC ivdep
      for (size_t j = 0; j < Block; ++j) z[j] = x[j] - y[j];
    } else if (step.Kind == TStep::skMult) {
      for (size_t j = 0; j < m; ++j) {
        // Only an infinity times zero, NaN by the rules, gives the holder's 0.
        const double product = x[j] * y[j];
        z[j] = std::isnan(product) && !std::isnan(x[j]) && !std::isnan(y[j]) ? 0 : product;
      }
    } else {
      for (size_t j = 0; j < m; ++j) {
        if (y[j] != 0 || std::isnan(y[j])) {
          z[j] = x[j] / y[j];
        } else {
          // Division by zero: the holder gives null.
          z[j] = 0;
          WritableOk(step)[j] = 0;
        }
      }
    }
  }
}

// The guard's choice between two steps, record by record.
void EvaluateIf(TStep& step, const TStep& guard, const TStep& a, const TStep& b, const std::vector<uint8_t>& ones) {
  uint8_t* okOut = step.Ok.data();
  const uint8_t* taken = guard.OutBooleans.data();
  step.AllOk = guard.AllOk && a.AllOk && b.AllOk;
  if (!step.AllOk) {
    const uint8_t* okGuard = OkOf(guard, ones);
    const uint8_t* okA = OkOf(a, ones);
    const uint8_t* okB = OkOf(b, ones);
#pragma GCC ivdep
    for (size_t j = 0; j < Block; ++j) okOut[j] = static_cast<uint8_t>(okGuard[j] & (taken[j] != 0 ? okA[j] : okB[j]));
  }
  if (step.Type == btInteger) {
    const int64_t* x = a.OutIntegers.data();
    const int64_t* y = b.OutIntegers.data();
    int64_t* z = step.OutIntegers.data();
#pragma GCC ivdep
    for (size_t j = 0; j < Block; ++j) z[j] = taken[j] != 0 ? x[j] : y[j];
  } else {
    const double* x = a.OutDoubles.data();
    const double* y = b.OutDoubles.data();
    double* z = step.OutDoubles.data();
#pragma GCC ivdep
    for (size_t j = 0; j < Block; ++j) z[j] = taken[j] != 0 ? x[j] : y[j];
  }
}

}  // namespace

bool TKivBatchEvaluator::Evaluate(std::span<const int32_t> records, int64_t* integers, double* doubles, uint8_t* ok) {
  const size_t m = std::min(records.size(), Block);
  const bool all = Evaluate(records);
  if (FIntegerResult) {
    std::copy_n(IntegerResults(), m, integers);
  } else {
    std::copy_n(DoubleResults(), m, doubles);
  }
  std::copy_n(Ok(), m, ok);
  return all;
}

const int64_t* TKivBatchEvaluator::IntegerResults() const { return FSteps.back().OutIntegers.data(); }
const double* TKivBatchEvaluator::DoubleResults() const { return FSteps.back().OutDoubles.data(); }
const uint8_t* TKivBatchEvaluator::Ok() const { return OkOf(FSteps.back(), FOnes); }

bool TKivBatchEvaluator::Evaluate(std::span<const int32_t> records) {
  const size_t m = std::min(records.size(), Block);
  // One test of the run serves every step that reads record values.
  const bool run = IsRun(records.first(m));
  // The steps of numbers and flags run over whole blocks, so that their loops take vector instructions;
  // past the m records they compute what nobody reads (every column holds a block, never read unset).
  for (TStep& step : FSteps) {
    uint8_t* okOut = step.Ok.data();
    switch (step.Kind) {
      case TStep::skAttribute: {
        // First every record's value index, then the values in a loop without branches, so that the
        // reads of values outside the cache overlap.
        ReadValueIndexes(*step.ValueIndexes, records.first(m), run, FValueIndexes.data());
        if (step.Type == btInteger) {
          EvaluateIntegerAttribute(step, FValueIndexes.data(), m);
        } else {
          EvaluateDoubleAttribute(step, FValueIndexes.data(), m);
        }
        break;
      }
      case TStep::skTable: {
        ReadValueIndexes(*step.ValueIndexes, records.first(m), run, FValueIndexes.data());
        const int32_t* indexes = FValueIndexes.data();
        const size_t count = step.Usable.size();
        const uint8_t* usable = step.Usable.data();
        const uint8_t* booleans = step.Booleans.data();
        uint8_t* out = step.OutBooleans.data();
        for (size_t j = 0; j < m; ++j) {
          // A special value or an index past the values: the tree decides.
          const auto u = static_cast<size_t>(static_cast<uint32_t>(indexes[j]));
          const bool known = u < count;
          okOut[j] = known ? usable[u] : 0;
          out[j] = known ? booleans[u] : 0;
        }
        step.AllOk = AllSet(okOut, m);
        break;
      }
      case TStep::skConstant:
        step.AllOk = true;
        if (step.Type == btInteger) {
          for (size_t j = 0; j < m; ++j) step.OutIntegers[j] = step.Integer;
        } else {
          for (size_t j = 0; j < m; ++j) step.OutDoubles[j] = step.Double;
        }
        break;
      case TStep::skToDouble: {
        const TStep& a = FSteps[step.A];
        const int64_t* x = a.OutIntegers.data();
        double* z = step.OutDoubles.data();
#pragma GCC ivdep
        for (size_t j = 0; j < Block; ++j) z[j] = static_cast<double>(x[j]);
        step.AllOk = a.AllOk;
        if (!step.AllOk) std::copy_n(a.Ok.data(), Block, okOut);
        break;
      }
      case TStep::skPlus:
      case TStep::skMinus:
      case TStep::skMult:
      case TStep::skDivide:
        EvaluateArithmetic(step, FSteps[step.A], FSteps[step.B], FOnes, m);
        break;
      case TStep::skIf:
        EvaluateIf(step, FSteps[step.A], FSteps[step.B], FSteps[step.C], FOnes);
        break;
    }
  }
  const TStep& last = FSteps.back();
  return last.AllOk || AllSet(last.Ok.data(), m);
}

}  // namespace DudizezAzevoz

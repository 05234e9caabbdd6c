/*
 * Binds aggregators and filters to the value-index items of their attributes, and turns finished
 * states into results. Binding comes first. Prepare then refreshes what follows from the
 * attribute's present output, namely the array pointers, the number table and the counting set's
 * size, and Result reads a state once its pass is over. The counting set belongs to the
 * aggregator, not to a state, so each count must start from an empty one.
 */
#include "ukiv/optimizer/UAggregatorFunctionAggregators.h"

#include "UAssert.h"
#include "lu/assert_not_null.h"
#include "model/UDependencyCallback.h"

#include <algorithm>
#include <cstdint>

namespace DudizezAzevoz {

namespace {

TTableItem* ValuesOf(TTableItem* attribute) { return attribute->InstantiatedValueIndexesItem(); }

}  // namespace

void TAggregatorWithAttribute::SetAttr(TTableItem* attribute, const TDependencyCallback& callback) {
  FAttr = lu::assert_not_null(attribute);
  FValues = ValuesOf(FAttr);
  callback(FAttr->UID());
  callback(FValues->UID());
}

void TFilterAttrBase::Set(TTableItem* attribute, int32_t constant) {
  FFilterAttr = lu::assert_not_null(attribute);
  FFilterConst = constant;
  FFilterValues = ValuesOf(FFilterAttr);
}

void TAggregatorWithIntegers::Prepare() {
  TAggregatorWithAttribute::Prepare();
  const TAttributeStores stores = FAttr != nullptr ? FAttr->AttributeStores() : TAttributeStores{};
  FIntegers = stores && FAttr->DataType() == adtInteger ? stores.Integers : nullptr;
  if (FAttr == nullptr) return;
  const luhash_t hash = FAttr->OutputHash();
  const int32_t count = std::max(FAttr->UniqueValueCount(), 0);
  // While address, output hash, value count and integer array all match, the table and
  // FLargestInteger still hold and are kept.
  if (FAttr == FNumbersAttr && hash == FNumbersHash && count == FNumbersValueCount && FIntegers == FNumbersIntegers)
    return;
  FNumbersAttr = FAttr;
  FNumbersHash = hash;
  FNumbersValueCount = count;
  FNumbersIntegers = FIntegers;
  // Past the values too where the attribute stores more integers: those add their integer.
  const int32_t end = FIntegers != nullptr ? std::max<int32_t>(count, static_cast<int32_t>(FIntegers->size())) : count;
  // Four extra slots hold the special indexes: with 3 values and no further integers, indexes -4
  // to 2 fill slots 0 to 6.
  FNumbers.resize(static_cast<size_t>(end) + 4);
  FLargestInteger = 0;
  for (int32_t v = -4; v < end; ++v) {
    TValueNumber& entry = FNumbers[static_cast<size_t>(v + 4)];
    entry.Number = FAttr->NumericValue(v);
    entry.Integer = HasInteger(v) ? Integer(v) : 0;
    // Negating as unsigned gives 2^63 for the lowest integer, where signed negation would
    // overflow. BeginPass divides by the largest magnitude to rule out overflow.
    const uint64_t magnitude =
        entry.Integer < 0 ? 0 - static_cast<uint64_t>(entry.Integer) : static_cast<uint64_t>(entry.Integer);
    FLargestInteger = std::max(FLargestInteger, magnitude);
  }
}

void TAggregatorSum::SetTotal(TAggregateResult& result, const TExactTotal& total) const {
  // After an overflow the wrapped integer is dropped for the total of doubles, which such a pass
  // has added alongside.
  result.HasInteger = FIntegers != nullptr && !total.Overflowed;
  result.Integer = result.HasInteger ? total.Integer : 0;
  result.Value = result.HasInteger ? static_cast<double>(total.Integer) : total.Total;
}

TAggregateResult TAggregatorSum::Result(const TState& state) const {
  TAggregateResult result;
  SetTotal(result, state);
  return result;
}

TAggregateResult TAggregatorAvg::Result(const TState& state) const {
  // No counted record gives code -2 and avoids dividing by zero.
  if (state.Count == 0) return {-2, 0};
  TAggregateResult total;
  SetTotal(total, state);
  return {0, total.Value / state.Count};
}

void TAggregatorCountUniqueBase::SetAttrAndSize(TTableItem* attribute, const TDependencyCallback& callback,
                                                int64_t assertionLine) {
  TAggregatorWithAttribute::SetAttr(attribute, callback);
  LU_ASSERT_REPORT(FAttr == attribute, "FAttr == attr", assertionLine, "SetAttr sets Attr");
  FCountingSet.Resize(static_cast<uint32_t>(FAttr->UniqueValueCount() + 4));
  callback(FAttr->UID());
}

void TAggregatorCountUniqueBase::Prepare() {
  TAggregatorWithAttribute::Prepare();
  // AddValueIndex skips indexes past the set's size, so a set left too small would undercount.
  if (FAttr != nullptr) FCountingSet.Resize(static_cast<uint32_t>(FAttr->UniqueValueCount() + 4));
}

TAggregateResult TAggregatorCountUniqueVector::Result(const TState& state) {
  // Accumulate drops only adjacent repeats: a state of 3, 5, 3 keeps all three, and the set counts
  // 2.
  FCountingSet.Clear();
  for (const int32_t valueIndex : state) AddValueIndex(valueIndex);
  return {0, static_cast<double>(FCountingSet.Count)};
}

TAggregateResult TAggregatorCountUniqueCountingset::Result(const TState&) {
  // The count must be copied before Clear empties the set.
  const TAggregateResult result{0, static_cast<double>(FCountingSet.Count)};
  FCountingSet.Clear();
  return result;
}

}  // namespace DudizezAzevoz

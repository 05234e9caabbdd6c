#pragma once

// The aggregators of the optimized aggregations. Each has a state type whose default value is its
// empty state, and Reset, Accumulate (one record, read through FValues) and Result, which the scan
// of TAggregatorFunction calls directly.

#include "rendering/UCountingSet.h"
#include "ukiv/optimizer/UAggregatorFunction.h"

#include <cstdint>
#include <limits>
#include <vector>

namespace DudizezAzevoz {

class TAttribute;

inline bool IsSpecialValueIndex(int32_t valueIndex) { return valueIndex >= -4 && valueIndex <= -1; }

// The stored integers of an integer attribute, so that sums and extremes stay exact beyond 2^53;
// none for other attributes and for items that are not attributes.
class TAggregatorWithIntegers : public TAggregatorWithAttribute {
 public:
  void Prepare();

 protected:
  const TMemoryMappedFileArray<int64_t>* FIntegers = nullptr;

  bool HasInteger(int32_t valueIndex) const {
    return FIntegers != nullptr && valueIndex >= 0 && static_cast<uint64_t>(valueIndex) < FIntegers->size();
  }
  int64_t Integer(int32_t valueIndex) const { return (*FIntegers)[static_cast<uint64_t>(valueIndex)]; }
};

// A total of numbers that also adds the integers of an integer attribute exactly, until they overflow.
struct TExactTotal {
  double Total = 0;
  int64_t Integer = 0;
  bool Overflowed = false;
};

class TAggregatorSum : public TAggregatorWithIntegers {
 public:
  using TState = TExactTotal;
  static void Reset(TState& state) { state = TState{}; }
  // Special value indexes add the attribute's number for them, 0.
  void Accumulate(TState& state, int32_t record) const { Add(state, ValueIndex(record)); }
  TAggregateResult Result(const TState& state) const;

 protected:
  void Add(TExactTotal& total, int32_t valueIndex) const {
    total.Total += FAttr->NumericValue(valueIndex);
    if (HasInteger(valueIndex) && __builtin_add_overflow(total.Integer, Integer(valueIndex), &total.Integer))
      total.Overflowed = true;
  }
  // The exact integer when there is one, else the total of the doubles.
  void SetTotal(TAggregateResult& result, const TExactTotal& total) const;
};

struct TAverageState : TExactTotal {
  int32_t Count = 0;
};

// Special values are left out; no number gives the empty code.
class TAggregatorAvg : public TAggregatorSum {
 public:
  using TState = TAverageState;
  static void Reset(TState& state) { state = TState{}; }
  void Accumulate(TState& state, int32_t record) const {
    const int32_t v = ValueIndex(record);
    if (IsSpecialValueIndex(v)) return;
    Add(state, v);
    ++state.Count;
  }
  TAggregateResult Result(const TState& state) const;
};

// For-all and exists: the truth found so far and the lowest special code met; a NaN number counts
// as true. The code stays in the result while the truth is undecided (for-all true, exists false).
template <bool ForAll>
class TAggregatorTruth : public TAggregatorWithAttribute {
 public:
  struct TState {
    bool Value = ForAll;
    int32_t Code = 0;
  };
  static void Reset(TState& state) { state = TState{}; }
  void Accumulate(TState& state, int32_t record) const {
    const int32_t v = ValueIndex(record);
    if (IsSpecialValueIndex(v)) {
      if (v < state.Code) state.Code = v;
    } else if (state.Value == ForAll) {
      state.Value = FAttr->NumericValue(v) != 0;
    }
  }
  static TAggregateResult Result(const TState& state) {
    return {state.Value == ForAll ? state.Code : 0, state.Value ? 1.0 : 0.0};
  }
};

class TAggregatorExists : public TAggregatorTruth<false> {};
class TAggregatorForAll : public TAggregatorTruth<true> {};

// Counts the records that pass, whatever their values; never empty.
class TAggregatorCount : public IAggregator {
 public:
  using TState = int32_t;
  static void Reset(TState& state) { state = 0; }
  static void Accumulate(TState& state, int32_t) { ++state; }
  static TAggregateResult Result(TState state) { return {0, static_cast<double>(state)}; }
};

// The extreme number met so far, and its value index: of an integer attribute the indexes follow
// the numbers, which tells apart integers beyond 2^53 that are one double.
template <bool Largest>
struct TExtremeState {
  double Value = Largest ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  int32_t Code = -2;
  int32_t ValueIndex = -1;
};

// Records with special values are left out; NaN numbers make the result non-empty but never replace it.
template <bool Largest>
class TAggregatorExtreme : public TAggregatorWithIntegers {
 public:
  using TState = TExtremeState<Largest>;
  static void Reset(TState& state) { state = TState{}; }
  void Accumulate(TState& state, int32_t record) const {
    const int32_t v = ValueIndex(record);
    if (IsSpecialValueIndex(v)) return;
    const double x = FAttr->NumericValue(v);
    const bool beyond = Largest ? x > state.Value : x < state.Value;
    const bool tieBeyond = x == state.Value && HasInteger(v) && HasInteger(state.ValueIndex) &&
                           (Largest ? Integer(v) > Integer(state.ValueIndex) : Integer(v) < Integer(state.ValueIndex));
    if (beyond || tieBeyond) {
      state.Value = x;
      state.ValueIndex = v;
    }
    state.Code = 0;
  }
  TAggregateResult Result(const TState& state) const {
    TAggregateResult result{state.Code, state.Value};
    if (state.Code == 0 && HasInteger(state.ValueIndex)) {
      result.HasInteger = true;
      result.Integer = Integer(state.ValueIndex);
    }
    return result;
  }
};

class TAggregatorMax : public TAggregatorExtreme<true> {};
class TAggregatorMin : public TAggregatorExtreme<false> {};

// Counts distinct value indexes in a counting set of UniqueValueCount + 4 slots, special codes
// included (slot v + 4).
class TAggregatorCountUniqueBase : public TAggregatorWithAttribute {
 public:
  TCountingSet FCountingSet;

  // Also sizes the counting set (assertion "FAttr == attr" at the line given) and reports the UID
  // of FAttr once more.
  void SetAttrAndSize(TTableItem* attribute, const TDependencyCallback& callback, int64_t assertionLine);
  // The attribute may have gained values since SetAttr.
  void Prepare();

 protected:
  // An index below -4 (the Rest index) has no slot and is not counted.
  void AddValueIndex(int32_t valueIndex) {
    const auto slot = static_cast<uint32_t>(valueIndex + 4);
    if (slot < FCountingSet.Stamps.size()) FCountingSet.Add(slot);
  }
};

// Keeps the records of each state and counts them when asked.
class TAggregatorCountUniqueVector : public TAggregatorCountUniqueBase {
 public:
  using TState = std::vector<int32_t>;
  void SetAttr(TTableItem* attribute, const TDependencyCallback& callback) { SetAttrAndSize(attribute, callback, 183); }
  // Keeps the list's storage for the next pass.
  static void Reset(TState& state) { state.clear(); }
  static void Accumulate(TState& state, int32_t record) { state.push_back(record); }
  TAggregateResult Result(const TState& state);
};

// Counts into the one counting set directly: one pass at a time, so no state per category.
class TAggregatorCountUniqueCountingset : public TAggregatorCountUniqueBase {
 public:
  static constexpr bool HasCategoryStates = false;
  struct TState {};
  void SetAttr(TTableItem* attribute, const TDependencyCallback& callback) { SetAttrAndSize(attribute, callback, 160); }
  static void Reset(TState&) {}
  void Accumulate(TState&, int32_t record) { AddValueIndex(ValueIndex(record)); }
  // Ends the pass: the set is empty for the next one.
  TAggregateResult Result(const TState&);
};

// Counts the rises of the value index: exact for records in ascending order of an attribute whose
// value index never decreases from one record to the next.
class TAggregatorCountUniqueSorted : public TAggregatorWithAttribute {
 public:
  static constexpr bool NeedsAscendingRecords = true;
  struct TState {
    int32_t LastValueIndex = -5;
    int32_t Count = 0;
  };
  static void Reset(TState& state) { state = TState{}; }
  void Accumulate(TState& state, int32_t record) const {
    const int32_t v = ValueIndex(record);
    if (v <= state.LastValueIndex) return;
    ++state.Count;
    state.LastValueIndex = v;
  }
  static TAggregateResult Result(const TState& state) { return {0, static_cast<double>(state.Count)}; }
};

}  // namespace DudizezAzevoz

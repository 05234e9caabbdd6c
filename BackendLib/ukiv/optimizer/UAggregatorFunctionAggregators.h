#pragma once

// The aggregators of the optimized aggregations. Each has a state type whose default value is its
// empty state, and Reset, Accumulate (one record, read through FValues) and Result, which the scan
// of TAggregatorFunction calls directly.

#include "ukiv/UCountingSet.h"
#include "ukiv/optimizer/UAggregatorFunction.h"

#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

namespace DudizezAzevoz {

inline bool IsSpecialValueIndex(int32_t valueIndex) { return valueIndex >= -4 && valueIndex <= -1; }

// The stored integers of an integer attribute, so that sums and extremes stay exact beyond 2^53;
// none for other attributes and for items that are not attributes. The number of each value is
// read from a table made when the attribute's output changes, not asked of the attribute per record.
class TAggregatorWithIntegers : public TAggregatorWithAttribute {
 public:
  void Prepare();

 protected:
  // The number of value index v at slot v + 4, with its integer, 0 where it has none.
  struct TValueNumber {
    double Number = 0;
    int64_t Integer = 0;
  };

  const TMemoryMappedFileArray<int64_t>* FIntegers = nullptr;
  std::vector<TValueNumber> FNumbers;
  // The largest magnitude of the integers in FNumbers, as unsigned so that the lowest one fits.
  uint64_t FLargestInteger = 0;

  bool HasInteger(int32_t valueIndex) const {
    return FIntegers != nullptr && valueIndex >= 0 && static_cast<uint64_t>(valueIndex) < FIntegers->size();
  }
  int64_t Integer(int32_t valueIndex) const { return (*FIntegers)[static_cast<uint64_t>(valueIndex)]; }
  // The table's entry for the value index, or null past the table (indexes below -4, past the values).
  const TValueNumber* NumberEntry(int32_t valueIndex) const {
    const auto slot = static_cast<uint64_t>(static_cast<int64_t>(valueIndex) + 4);
    return slot < FNumbers.size() ? &FNumbers[slot] : nullptr;
  }
  double Number(int32_t valueIndex) const {
    const TValueNumber* entry = NumberEntry(valueIndex);
    return entry != nullptr ? entry->Number : FAttr->NumericValue(valueIndex);
  }

 private:
  // What FNumbers was made from.
  const TTableItem* FNumbersAttr = nullptr;
  luhash_t FNumbersHash{};
  int32_t FNumbersValueCount = -1;
  const TMemoryMappedFileArray<int64_t>* FNumbersIntegers = nullptr;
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
  static constexpr bool AccumulatesMasked = true;
  static void Reset(TState& state) { state = TState{}; }
  // Where no total of the pass can overflow, the integers alone are added: the result reads the
  // exact integer then, never the total of the doubles.
  void BeginPass(int64_t records) {
    FIntegersOnly = FIntegers != nullptr && records >= 0 &&
                    (FLargestInteger == 0 ||
                     static_cast<uint64_t>(records) <= static_cast<uint64_t>(INT64_MAX) / FLargestInteger);
  }
  // Special value indexes add the attribute's number for them, 0.
  void Accumulate(TState& state, int32_t record) const { Accumulator()(state, record); }
  TAggregateResult Result(const TState& state) const;

  // What a pass reads, copied, so that its loop keeps it in registers.
  struct TAccumulator {
    const TAggregatorSum* Aggregator;
    const int32_t* Values;
    const TValueNumber* Numbers;
    uint64_t Slots;
    bool IntegersOnly;

    void operator()(TExactTotal& total, int32_t record, bool passes = true) const {
      Add(total, Values[record], passes);
    }
    // Adding 0 and 0.0 in place of a rejected value changes no total: a total never is -0.0.
    void Add(TExactTotal& total, int32_t valueIndex, bool passes) const {
      const auto slot = static_cast<uint64_t>(static_cast<int64_t>(valueIndex) + 4);
      if (slot >= Slots) {
        if (passes) Aggregator->AddUntabled(total, valueIndex);
        return;
      }
      // Masks rather than conditions, which the compiler would turn into a branch again.
      const TValueNumber& entry = Numbers[slot];
      const uint64_t mask = 0 - static_cast<uint64_t>(passes);
      const auto integer = static_cast<int64_t>(static_cast<uint64_t>(entry.Integer) & mask);
      if (IntegersOnly) {
        total.Integer += integer;
        return;
      }
      total.Total += std::bit_cast<double>(std::bit_cast<uint64_t>(entry.Number) & mask);
      if (__builtin_add_overflow(total.Integer, integer, &total.Integer)) total.Overflowed = true;
    }
  };
  TAccumulator Accumulator() const { return {this, RecordValues(), FNumbers.data(), FNumbers.size(), FIntegersOnly}; }

 protected:
  // The full rule, for value indexes outside the table.
  void AddUntabled(TExactTotal& total, int32_t valueIndex) const {
    total.Total += FAttr->NumericValue(valueIndex);
    if (HasInteger(valueIndex) && __builtin_add_overflow(total.Integer, Integer(valueIndex), &total.Integer))
      total.Overflowed = true;
  }
  // The exact integer when there is one, else the total of the doubles.
  void SetTotal(TAggregateResult& result, const TExactTotal& total) const;

 private:
  bool FIntegersOnly = false;
};

struct TAverageState : TExactTotal {
  int32_t Count = 0;
};

// Special values are left out; no number gives the empty code.
class TAggregatorAvg : public TAggregatorSum {
 public:
  using TState = TAverageState;
  static void Reset(TState& state) { state = TState{}; }
  void Accumulate(TState& state, int32_t record) const { Accumulator()(state, record); }
  TAggregateResult Result(const TState& state) const;

  struct TAccumulator : TAggregatorSum::TAccumulator {
    void operator()(TAverageState& state, int32_t record, bool passes = true) const {
      const int32_t v = Values[record];
      if (IsSpecialValueIndex(v)) return;
      Add(state, v, passes);
      state.Count += static_cast<int32_t>(passes);
    }
  };
  TAccumulator Accumulator() const { return {TAggregatorSum::Accumulator()}; }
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
  static constexpr bool AccumulatesMasked = true;
  static void Reset(TState& state) { state = 0; }
  static void Accumulate(TState& state, int32_t) { ++state; }
  struct TAccumulator {
    void operator()(TState& state, int32_t, bool passes = true) const { state += static_cast<int32_t>(passes); }
  };
  static TAccumulator Accumulator() { return {}; }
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
    const double x = Number(v);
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

// Keeps the value indexes of each state's records and counts the distinct ones when asked; a
// repeat of the value just kept is not kept again.
class TAggregatorCountUniqueVector : public TAggregatorCountUniqueBase {
 public:
  using TState = std::vector<int32_t>;
  static constexpr bool ReservesRecords = true;
  void SetAttr(TTableItem* attribute, const TDependencyCallback& callback) { SetAttrAndSize(attribute, callback, 183); }
  // Keeps the list's storage for the next pass.
  static void Reset(TState& state) { state.clear(); }
  static void Reserve(TState& state, int32_t records) { state.reserve(static_cast<size_t>(records)); }
  void Accumulate(TState& state, int32_t record) const {
    const int32_t v = ValueIndex(record);
    if (state.empty() || state.back() != v) state.push_back(v);
  }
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

#pragma once

#include "lu/typelist.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace DudizezAzevoz {

class TKivVar;

// The order of texts in sorted lists: CompareText (letters without case), and between texts equal that
// way the lower-case letter first at the first position where they differ ("a", "A", "b", "B"). A strict
// total order: only equal texts compare 0. Negative, 0 or positive.
int32_t CompareKivTexts(std::string_view a, std::string_view b);
// The tie-break alone: bytes in order, except that a lower-case letter comes just before its upper-case
// form (the letters' cases swapped, then bytes compared; a prefix first).
int32_t CompareLowerCaseFirst(std::string_view a, std::string_view b);

// Open addressing over element indexes: each distinct value is stored once, in order of first appearance,
// with its number of occurrences. The subclass holds the element values and the key being looked for.
class TDynHashArray {
 public:
  explicit TDynHashArray(uint32_t size);
  TDynHashArray(const TDynHashArray&) = delete;
  TDynHashArray& operator=(const TDynHashArray&) = delete;

  // The home slot of the current key.
  virtual uint32_t Hash() const = 0;
  virtual void StoreKey(int32_t index) = 0;
  virtual bool KeyEquals(int32_t index) const = 0;
  // Reads the holder without a node, so a holder of another type gives the type's default silently.
  virtual void SetKeyFromVar(const TKivVar& holder) = 0;
  // The other array is of the same class: growth copies between arrays of one factory.
  virtual void SetKeyFromArray(const TDynHashArray& other, int32_t index) = 0;
  virtual ~TDynHashArray();
  virtual void WriteToVar(int32_t index, TKivVar& target) const = 0;
  // Ascending (texts by CompareKivTexts; false before true),
  // multiplicities moved along; afterwards the slots no longer match the elements, so only
  // iteration by element index is valid until Clear. False when the values have no order.
  virtual bool Sort() = 0;

  void Clear();
  // The element index of the holder's value, or -1 with FFreeSlot at the empty slot where the search ended.
  int32_t Find(const TKivVar& holder);

  int32_t FTotal = 0;  // values added, repetitions included
  std::vector<int32_t> FKeys;  // per slot the element index stored there, -1 when empty
  int32_t FFreeSlot = 0;
  int32_t FStep = 1;
  uint32_t FSize = 0;
  int32_t FCount = 0;  // distinct values
  std::vector<int32_t> FMultiplicity;  // occurrences per element index
};

// The typed arrays: one element value per slot and the current key. The five value types are instantiated
// in the library, each with its own slot formula, holder access and order.
template <class TValue>
class TDynHashArrayOf : public TDynHashArray {
 public:
  explicit TDynHashArrayOf(uint32_t size) : TDynHashArray(size), FValues(size) {}

  uint32_t Hash() const override;
  void StoreKey(int32_t index) override { FValues[static_cast<size_t>(index)] = FKey; }
  bool KeyEquals(int32_t index) const override { return FValues[static_cast<size_t>(index)] == FKey; }
  void SetKeyFromVar(const TKivVar& holder) override;
  void SetKeyFromArray(const TDynHashArray& other, int32_t index) override {
    FKey = static_cast<const TDynHashArrayOf&>(other).FValues[static_cast<size_t>(index)];
  }
  void WriteToVar(int32_t index, TKivVar& target) const override;
  bool Sort() override;

  std::vector<TValue> FValues;
  TValue FKey{};
};

extern template class TDynHashArrayOf<int64_t>;
extern template class TDynHashArrayOf<double>;
extern template class TDynHashArrayOf<uint8_t>;
extern template class TDynHashArrayOf<std::string>;
extern template class TDynHashArrayOf<int32_t>;

using TDynHashArrayInteger = TDynHashArrayOf<int64_t>;
// Equal as doubles: 0.0 and -0.0 are one value, a NaN is never found again.
using TDynHashArrayDouble = TDynHashArrayOf<double>;
// The key is its own slot, so two slots hold both values without probing.
using TDynHashArrayBoolean = TDynHashArrayOf<uint8_t>;
// Texts by their bytes.
using TDynHashArrayString = TDynHashArrayOf<std::string>;
// Nodes of the level tree by their value index (grouping levels) or record index (-1: no node). The keys
// cannot be turned back into nodes: WriteToVar is a broken invariant and Sort answers false.
using TDynHashArrayScope = TDynHashArrayOf<int32_t>;

// Owns the current array of one value type and replaces it by a larger one when it fills up.
class TKivDynamicHash {
 public:
  // A new, empty array of the hash's class with the given number of slots.
  using TFactory = lu::owning_ptr<TDynHashArray> (*)(uint32_t size);
  // Fixed size: for arrays whose keys are their own slots, which never fill up.
  enum TGrowth : bool { hgFixedSize = false, hgGrows = true };

  TKivDynamicHash(TFactory factory, uint32_t size, TGrowth growth = hgGrows);
  TKivDynamicHash(const TKivDynamicHash&) = delete;
  TKivDynamicHash& operator=(const TKivDynamicHash&) = delete;
  virtual ~TKivDynamicHash();

  // One more occurrence of the holder's value: -1 when the value is new, else its element index.
  int32_t Add(const TKivVar& holder);
  TDynHashArray& Array() { return *FArray; }
  const TDynHashArray& Array() const { return *FArray; }

 private:
  void Grow();

  TFactory FFactory;
  lu::owning_ptr<TDynHashArray> FArray;
  TGrowth FGrowth;
};

class TKivDynamicHashInteger : public TKivDynamicHash {
 public:
  TKivDynamicHashInteger();
};

class TKivDynamicHashDouble : public TKivDynamicHash {
 public:
  TKivDynamicHashDouble();
};

// Two slots hold both values, so the array never grows.
class TKivDynamicHashBool : public TKivDynamicHash {
 public:
  TKivDynamicHashBool();
};

class TKivDynamicHashString : public TKivDynamicHash {
 public:
  explicit TKivDynamicHashString(uint32_t size);
};

class TKivDynamicHashScope : public TKivDynamicHash {
 public:
  TKivDynamicHashScope();
};

// The hash for the sample's type (special values count by their text); a holder class without one is a
// broken invariant.
lu::owning_ptr<TKivDynamicHash> CreateDynamicHash(const TKivVar& sample);
lu::owning_ptr<TKivDynamicHash> NewStringDynamicHash(uint32_t size);

// The distinct values of one kind, and apart from them which special codes were seen.
class TKivValueSet {
 public:
  enum TValueKind : int32_t { vkText, vkBoolean, vkDouble, vkInteger, vkScope, vkSpecialValue };

  // A holder class without a kind is a broken invariant.
  static TValueKind ValueKind(const TKivVar& holder);

  TKivValueSet(const TKivVar& sample, size_t capacity);
  ~TKivValueSet();

  void Clear();
  // True when the value, or for a negative code the code, was not yet present.
  bool Insert(const TKivVar& holder);
  // For holders with a code >= 0. Doubles count by their bit pattern: 0.0 and -0.0 are two values,
  // equal NaN patterns one.
  bool InsertValue(const TKivVar& holder);
  bool Contains(const TKivVar& holder) const;
  // Whether a holder with this negative code was inserted.
  bool HasSpecial(int32_t code) const;

 private:
  struct TSets;

  int64_t KeyOf(const TKivVar& holder) const;

  std::unique_ptr<TSets> FSets;  // the text set and the int64 set; the library stays out of this header
  TValueKind FKind;
  // One flag per special code: -1 to -4 at minus the code, the rest code in the last place.
  std::array<bool, 6> FSpecialFlags{};
};

}  // namespace DudizezAzevoz

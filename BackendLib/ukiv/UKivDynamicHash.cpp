#include "ukiv/UKivDynamicHash.h"

#include "SysUtils.h"
#include "UAssert.h"
#include "UQuickSortIndexed.h"
#include "lu/fmix64.h"
#include "storage/streams/UHashStream.h"
#include "text/UStringRoutines.h"
#include "ukiv/values/UKivVar.h"

#include <google/dense_hash_set>

#include <algorithm>
#include <bit>
#include <limits>
#include <numeric>
#include <utility>

namespace DudizezAzevoz {

namespace {

constexpr uint32_t InitialSlots = 256;
constexpr uint32_t BooleanSlots = 2;

// The value index of a grouping level's node or the record index of a record level's node; -1 for a
// node outside its level.
int32_t ScopeIndex(TTreeMapNodeConst node, bool& isRecord) {
  const TTreeLevel* level = node.TreeLevel;
  isRecord = level != nullptr && level->IsBottom();
  if (level == nullptr || node.NodeIndex < 0) return -1;
  const auto index = static_cast<uint64_t>(node.NodeIndex);
  if (isRecord) return index < level->NRecord.size() ? level->NRecord[index].Index : -1;
  return index < level->NValueIndex.size() ? level->NValueIndex[index] : -1;
}

// The key of a scope value: the value index of a grouping level's node, or the record index of a record
// level's node with bit 63 set, so that record keys never meet value indexes. A null scope is NullNode.
int64_t ScopeKey(const TKivVar& holder) {
  bool isRecord = false;
  const int64_t index = ScopeIndex(holder.Code == KivCodeNull ? NullNode : holder.AsScope(nullptr), isRecord);
  return isRecord ? static_cast<int64_t>(static_cast<uint64_t>(index) | (uint64_t{1} << 63)) : index;
}

// The place of a special code's flag: minus the code, the rest code after the others. A negative code the
// engine does not define is a broken invariant.
size_t SpecialFlagIndex(int32_t code) {
  if (code == KivCodeRest) return -KivCodeCircular + 1;
  LU_ASSERT_MSG(code < 0 && code >= KivCodeCircular, "KIV internal error: special code not implemented.");
  return static_cast<size_t>(-code);
}

// The per-type parts of the typed arrays, one overload per value type.

uint32_t SlotOf(int64_t key, uint32_t size) {
  const auto bits = static_cast<uint64_t>(key);
  return (static_cast<uint32_t>(bits >> 32) ^ static_cast<uint32_t>(bits)) % size;
}
// Whole numbers and dates differ only in the high bits of their pattern, so the bits are mixed before the
// slot is taken (its upper half, which a 32-bit division reduces); -0.0 is hashed as 0.0 because the two
// are equal.
uint32_t SlotOf(double key, uint32_t size) {
  return static_cast<uint32_t>(lu::fmix64(std::bit_cast<uint64_t>(key + 0.0)) >> 32) % size;
}
uint32_t SlotOf(uint8_t key, uint32_t) { return key; }
uint32_t SlotOf(const std::string& key, uint32_t size) { return DjbHash(key) % size; }
uint32_t SlotOf(int32_t key, uint32_t size) { return static_cast<uint32_t>(key) % size; }

void ReadKey(const TKivVar& holder, int64_t& key) { key = holder.AsInteger(nullptr); }
void ReadKey(const TKivVar& holder, double& key) { key = holder.AsDouble(nullptr); }
void ReadKey(const TKivVar& holder, uint8_t& key) { key = holder.AsBoolean(nullptr) ? 1 : 0; }
void ReadKey(const TKivVar& holder, std::string& key) { key = holder.AsString(nullptr); }
void ReadKey(const TKivVar& holder, int32_t& key) {
  bool isRecord = false;
  key = ScopeIndex(holder.AsScope(nullptr), isRecord);
}

void WriteValue(int64_t value, TKivVar& target) { target.SetInteger(value, nullptr); }
void WriteValue(double value, TKivVar& target) { target.SetDouble(value, nullptr); }
void WriteValue(uint8_t value, TKivVar& target) { target.SetBoolean(value != 0, nullptr); }
void WriteValue(const std::string& value, TKivVar& target) { target.SetString(value, nullptr); }
void WriteValue(int32_t, TKivVar&) {
  LU_ASSERT_MSG(false, "Error: KIV: DynHashArrayScope: Loading of scope values not supported.");
}

template <class TNumber>
bool SortValues(std::vector<TNumber>& values, std::vector<int32_t>& multiplicity, int32_t count) {
  if (count > 1) QuickSortIndexed(0, count - 1, values, multiplicity);
  return true;
}
// False before true, each with its multiplicity.
bool SortValues(std::vector<uint8_t>& values, std::vector<int32_t>& multiplicity, int32_t count) {
  if (count == 2 && values[0] > values[1]) {
    std::swap(values[0], values[1]);
    std::swap(multiplicity[0], multiplicity[1]);
  }
  return true;
}
// Caseless first, so that a and A stay next to each other, lower case first; the elements are distinct
// and the order is total, so it does not depend on the algorithm.
bool SortValues(std::vector<std::string>& values, std::vector<int32_t>& multiplicity, int32_t count) {
  if (count <= 1) return true;
  std::vector<int32_t> order(static_cast<size_t>(count));
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&values](int32_t a, int32_t b) {
    return CompareKivTexts(values[static_cast<size_t>(a)], values[static_cast<size_t>(b)]) < 0;
  });
  std::vector<std::string> sorted(order.size());
  std::vector<int32_t> carried(order.size());
  for (size_t i = 0; i < order.size(); ++i) {
    sorted[i] = std::move(values[static_cast<size_t>(order[i])]);
    carried[i] = multiplicity[static_cast<size_t>(order[i])];
  }
  std::move(sorted.begin(), sorted.end(), values.begin());
  std::copy(carried.begin(), carried.end(), multiplicity.begin());
  return true;
}
// Scope keys cannot be turned back into nodes, so there is nothing to write in order.
bool SortValues(std::vector<int32_t>&, std::vector<int32_t>&, int32_t) { return false; }

template <class TArray>
lu::owning_ptr<TDynHashArray> MakeArray(uint32_t size) {
  return std::make_unique<TArray>(size);
}

lu::owning_ptr<TDynHashArray> MakeBooleanArray(uint32_t) { return std::make_unique<TDynHashArrayBoolean>(BooleanSlots); }

}  // namespace

int32_t CompareLowerCaseFirst(std::string_view a, std::string_view b) {
  const auto swapped = [](char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 'a' && u <= 'z') return static_cast<unsigned char>(u - 32);
    if (u >= 'A' && u <= 'Z') return static_cast<unsigned char>(u + 32);
    return u;
  };
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const unsigned char x = swapped(a[i]);
    const unsigned char y = swapped(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

int32_t CompareKivTexts(std::string_view a, std::string_view b) {
  const int32_t caseless = CompareText(a, b);
  return caseless != 0 ? caseless : CompareLowerCaseFirst(a, b);
}

TDynHashArray::TDynHashArray(uint32_t size)
    : FKeys(size), FStep(CoprimeStep(static_cast<int32_t>(size))), FSize(size), FMultiplicity(size) {
  Clear();
}

TDynHashArray::~TDynHashArray() = default;

void TDynHashArray::Clear() {
  LU_ASSERT_REPORT(static_cast<int64_t>(FKeys.size()) == static_cast<int64_t>(FSize),
                   "((int64_t) FKeys.size()) == ((int64_t) FSize)", __LINE__, "");
  LU_ASSERT_REPORT(static_cast<int64_t>(FMultiplicity.size()) == static_cast<int64_t>(FSize),
                   "((int64_t) FMultiplicity.size()) == ((int64_t) FSize)", __LINE__, "");
  std::fill(FKeys.begin(), FKeys.end(), -1);
  std::fill(FMultiplicity.begin(), FMultiplicity.end(), 1);
  FTotal = 0;
  FCount = 0;
}

int32_t TDynHashArray::Find(const TKivVar& holder) {
  SetKeyFromVar(holder);
  uint32_t slot = Hash();
  while (FKeys[slot] != -1) {
    if (KeyEquals(FKeys[slot])) return FKeys[slot];
    slot = (slot + static_cast<uint32_t>(FStep)) % FSize;
  }
  FFreeSlot = static_cast<int32_t>(slot);
  return -1;
}

template <class TValue>
uint32_t TDynHashArrayOf<TValue>::Hash() const {
  return SlotOf(FKey, FSize);
}
template <class TValue>
void TDynHashArrayOf<TValue>::SetKeyFromVar(const TKivVar& holder) {
  ReadKey(holder, FKey);
}
template <class TValue>
void TDynHashArrayOf<TValue>::WriteToVar(int32_t index, TKivVar& target) const {
  WriteValue(FValues[static_cast<size_t>(index)], target);
}
template <class TValue>
bool TDynHashArrayOf<TValue>::Sort() {
  return SortValues(FValues, FMultiplicity, FCount);
}

template class TDynHashArrayOf<int64_t>;
template class TDynHashArrayOf<double>;
template class TDynHashArrayOf<uint8_t>;
template class TDynHashArrayOf<std::string>;
template class TDynHashArrayOf<int32_t>;

TKivDynamicHash::TKivDynamicHash(TFactory factory, uint32_t size, TGrowth growth)
    : FFactory(factory), FArray(factory(size)), FGrowth(growth) {}

TKivDynamicHash::~TKivDynamicHash() = default;

int32_t TKivDynamicHash::Add(const TKivVar& holder) {
  TDynHashArray& array = *FArray;
  ++array.FTotal;
  const int32_t index = array.Find(holder);
  if (index == -1) {
    array.FKeys[static_cast<size_t>(array.FFreeSlot)] = array.FCount;
    array.StoreKey(array.FCount);
    ++array.FCount;
  } else {
    ++array.FMultiplicity[static_cast<size_t>(index)];
  }
  if (FGrowth == hgGrows && static_cast<uint64_t>(array.FCount) >= static_cast<uint64_t>(array.FSize) * 7 / 10) Grow();
  return index;
}

// Re-inserts by element index, so every element keeps its index and multiplicity and no holder is read.
void TKivDynamicHash::Grow() {
  const TDynHashArray& old = *FArray;
  lu::owning_ptr<TDynHashArray> grown = FFactory(2 * old.FSize);
  for (int32_t i = 0; i < old.FCount; ++i) {
    grown->SetKeyFromArray(old, i);
    uint32_t slot = grown->Hash();
    while (grown->FKeys[slot] != -1) slot = (slot + static_cast<uint32_t>(grown->FStep)) % grown->FSize;
    grown->FKeys[slot] = i;
    grown->FMultiplicity[static_cast<size_t>(i)] = old.FMultiplicity[static_cast<size_t>(i)];
    grown->StoreKey(i);
  }
  grown->FCount = old.FCount;
  grown->FTotal = old.FTotal;
  FArray = std::move(grown);
}

TKivDynamicHashInteger::TKivDynamicHashInteger() : TKivDynamicHash(MakeArray<TDynHashArrayInteger>, InitialSlots) {}
TKivDynamicHashDouble::TKivDynamicHashDouble() : TKivDynamicHash(MakeArray<TDynHashArrayDouble>, InitialSlots) {}
TKivDynamicHashBool::TKivDynamicHashBool() : TKivDynamicHash(MakeBooleanArray, BooleanSlots, hgFixedSize) {}
TKivDynamicHashString::TKivDynamicHashString(uint32_t size) : TKivDynamicHash(MakeArray<TDynHashArrayString>, size) {}
TKivDynamicHashScope::TKivDynamicHashScope() : TKivDynamicHash(MakeArray<TDynHashArrayScope>, InitialSlots) {}

lu::owning_ptr<TKivDynamicHash> NewStringDynamicHash(uint32_t size) {
  return std::make_unique<TKivDynamicHashString>(size);
}

lu::owning_ptr<TKivDynamicHash> CreateDynamicHash(const TKivVar& sample) {
  if (dynamic_cast<const TKivVar_String*>(&sample)) return NewStringDynamicHash(InitialSlots);
  if (dynamic_cast<const TKivVar_Boolean*>(&sample)) return std::make_unique<TKivDynamicHashBool>();
  if (dynamic_cast<const TKivVar_Double*>(&sample)) return std::make_unique<TKivDynamicHashDouble>();
  if (dynamic_cast<const TKivVar_Integer*>(&sample)) return std::make_unique<TKivDynamicHashInteger>();
  if (dynamic_cast<const TKivVar_Scope*>(&sample)) return std::make_unique<TKivDynamicHashScope>();
  if (dynamic_cast<const TKivVar_SpecialValue*>(&sample)) return NewStringDynamicHash(InitialSlots);
  LU_ASSERT_MSG(false, "KIV internal error: dynamic hash: variable type not implemented.");
  return nullptr;
}

namespace {

struct TTextHash {
  size_t operator()(const std::string& text) const { return DjbHash(text); }
};
struct TKeyHash {
  size_t operator()(int64_t key) const { return static_cast<size_t>(lu::fmix64(static_cast<uint64_t>(key))); }
};

// An open-addressing set over every value of its key type: the key that marks empty slots is kept in a
// flag of its own.
template <class TKey, class THash>
class TFlatSet {
 public:
  explicit TFlatSet(TKey empty) { FSet.set_empty_key(std::move(empty)); }

  bool Insert(const TKey& key) {
    if (key == FSet.empty_key()) return !std::exchange(FHasEmptyKey, true);
    return FSet.insert(key).second;
  }
  bool Contains(const TKey& key) const {
    if (key == FSet.empty_key()) return FHasEmptyKey;
    return FSet.find(key) != FSet.end();
  }
  void Reserve(size_t capacity) { FSet.resize(capacity); }
  // Keeps the buckets, as the next evaluation fills the set to about the same size.
  void Clear() {
    FSet.clear_no_resize();
    FHasEmptyKey = false;
  }

 private:
  google::dense_hash_set<TKey, THash> FSet;
  bool FHasEmptyKey = false;
};

}  // namespace

struct TKivValueSet::TSets {
  // Keys that lists rarely hold, so the flag is seldom asked.
  TFlatSet<std::string, TTextHash> Texts{std::string("\xff\xfe", 2)};
  TFlatSet<int64_t, TKeyHash> Keys{std::numeric_limits<int64_t>::min() + 1};
};

TKivValueSet::TValueKind TKivValueSet::ValueKind(const TKivVar& holder) {
  if (dynamic_cast<const TKivVar_String*>(&holder)) return vkText;
  if (dynamic_cast<const TKivVar_Boolean*>(&holder)) return vkBoolean;
  if (dynamic_cast<const TKivVar_Double*>(&holder)) return vkDouble;
  if (dynamic_cast<const TKivVar_Integer*>(&holder)) return vkInteger;
  if (dynamic_cast<const TKivVar_Scope*>(&holder)) return vkScope;
  if (dynamic_cast<const TKivVar_SpecialValue*>(&holder)) return vkSpecialValue;
  LU_ASSERT_MSG(false, "KIV internal error: variable type not implemented.");
  return vkSpecialValue;
}

TKivValueSet::TKivValueSet(const TKivVar& sample, size_t capacity)
    : FSets(std::make_unique<TSets>()), FKind(ValueKind(sample)) {
  if (capacity == 0) return;
  if (FKind == vkText || FKind == vkSpecialValue)
    FSets->Texts.Reserve(capacity);
  else
    FSets->Keys.Reserve(capacity);
}

TKivValueSet::~TKivValueSet() = default;

void TKivValueSet::Clear() {
  FSets->Texts.Clear();
  FSets->Keys.Clear();
  FSpecialFlags.fill(false);
}

bool TKivValueSet::Insert(const TKivVar& holder) {
  if (holder.Code >= 0) return InsertValue(holder);
  bool& seen = FSpecialFlags[SpecialFlagIndex(holder.Code)];
  return !std::exchange(seen, true);
}

bool TKivValueSet::HasSpecial(int32_t code) const { return FSpecialFlags[SpecialFlagIndex(code)]; }

int64_t TKivValueSet::KeyOf(const TKivVar& holder) const {
  switch (FKind) {
    case vkBoolean:
      return holder.AsBoolean(nullptr) ? 1 : 0;
    case vkDouble:
      return std::bit_cast<int64_t>(holder.AsDouble(nullptr));
    case vkInteger:
      return holder.AsInteger(nullptr);
    case vkScope:
      return ScopeKey(holder);
    case vkText:
    case vkSpecialValue:
      break;
  }
  LU_ASSERT_MSG(false, "KIV internal error: wrong case");
  return 0;
}

bool TKivValueSet::InsertValue(const TKivVar& holder) {
  switch (FKind) {
    case vkText:
      return FSets->Texts.Insert(holder.AsString(nullptr));
    case vkSpecialValue:
      return FSets->Texts.Insert(std::string());
    default:
      return FSets->Keys.Insert(KeyOf(holder));
  }
}

bool TKivValueSet::Contains(const TKivVar& holder) const {
  switch (FKind) {
    case vkText:
      return FSets->Texts.Contains(holder.AsString(nullptr));
    case vkSpecialValue:
      return FSets->Texts.Contains(std::string());
    default:
      return FSets->Keys.Contains(KeyOf(holder));
  }
}

}  // namespace DudizezAzevoz

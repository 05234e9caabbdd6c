#include "ukiv/UKivDynamicHash.h"

#include "UAssert.h"
#include "UQuickSortIndexed.h"
#include "lu/fmix64.h"
#include "storage/streams/UHashStream.h"
#include "text/UStringRoutines.h"
#include "ukiv/values/UKivVar.h"

#include <algorithm>
#include <bit>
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
  isRecord = level != nullptr && !level->HasLowerLevel;
  if (level == nullptr || node.NodeIndex < 0) return -1;
  const std::vector<int32_t>& indexes = level->HasLowerLevel ? level->ValueIndexes : level->Records;
  const auto index = static_cast<size_t>(node.NodeIndex);
  return index < indexes.size() ? indexes[index] : -1;
}

// The place of a special code's flag: minus the code, the rest code after the others. A negative code the
// engine does not define is a broken invariant.
size_t SpecialFlagIndex(int32_t code) {
  if (code == KivCodeRest) return -KivCodeCircular + 1;
  LU_ASSERT_MSG(code < 0 && code >= KivCodeCircular, "KIV internal error: special code not implemented.");
  return static_cast<size_t>(-code);
}

template <class TArray>
lu::owning_ptr<TDynHashArray> MakeArray(uint32_t size) {
  return std::make_unique<TArray>(size);
}

lu::owning_ptr<TDynHashArray> MakeBooleanArray(uint32_t) { return std::make_unique<TDynHashArrayBoolean>(BooleanSlots); }

}  // namespace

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

uint32_t TDynHashArrayInteger::Hash() const {
  const auto bits = static_cast<uint64_t>(FKey);
  return (static_cast<uint32_t>(bits >> 32) ^ static_cast<uint32_t>(bits)) % FSize;
}
void TDynHashArrayInteger::SetKeyFromVar(const TKivVar& holder) { FKey = holder.AsInteger(nullptr); }
void TDynHashArrayInteger::WriteToVar(int32_t index, TKivVar& target) const {
  target.SetInteger(FValues[static_cast<size_t>(index)], nullptr);
}
bool TDynHashArrayInteger::Sort() {
  if (FCount > 1) QuickSortIndexed(0, FCount - 1, FValues, FMultiplicity);
  return true;
}

// Whole numbers and dates differ only in the high bits of their pattern, so the bits are mixed before the
// slot is taken; -0.0 is hashed as 0.0 because the two are equal.
uint32_t TDynHashArrayDouble::Hash() const {
  return static_cast<uint32_t>(lu::fmix64(std::bit_cast<uint64_t>(FKey + 0.0)) % FSize);
}
void TDynHashArrayDouble::SetKeyFromVar(const TKivVar& holder) { FKey = holder.AsDouble(nullptr); }
void TDynHashArrayDouble::WriteToVar(int32_t index, TKivVar& target) const {
  target.SetDouble(FValues[static_cast<size_t>(index)], nullptr);
}
bool TDynHashArrayDouble::Sort() {
  if (FCount > 1) QuickSortIndexed(0, FCount - 1, FValues, FMultiplicity);
  return true;
}

uint32_t TDynHashArrayBoolean::Hash() const { return FKey; }
void TDynHashArrayBoolean::SetKeyFromVar(const TKivVar& holder) { FKey = holder.AsBoolean(nullptr) ? 1 : 0; }
void TDynHashArrayBoolean::WriteToVar(int32_t index, TKivVar& target) const {
  target.SetBoolean(FValues[static_cast<size_t>(index)] != 0, nullptr);
}
bool TDynHashArrayBoolean::Sort() {
  if (FCount == 2 && FValues[0] > FValues[1]) {
    std::swap(FValues[0], FValues[1]);
    std::swap(FMultiplicity[0], FMultiplicity[1]);
  }
  return true;
}

uint32_t TDynHashArrayString::Hash() const { return HashText(FKey) % FSize; }
void TDynHashArrayString::SetKeyFromVar(const TKivVar& holder) { FKey = holder.AsString(nullptr); }
void TDynHashArrayString::WriteToVar(int32_t index, TKivVar& target) const {
  target.SetString(FValues[static_cast<size_t>(index)], nullptr);
}
// By bytes, unlike the caseless indexed quicksort of attribute values; the elements are distinct, so the
// order does not depend on the algorithm.
bool TDynHashArrayString::Sort() {
  if (FCount <= 1) return true;
  std::vector<int32_t> order(static_cast<size_t>(FCount));
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [this](int32_t a, int32_t b) {
    return FValues[static_cast<size_t>(a)] < FValues[static_cast<size_t>(b)];
  });
  std::vector<std::string> values(order.size());
  std::vector<int32_t> multiplicity(order.size());
  for (size_t i = 0; i < order.size(); ++i) {
    values[i] = std::move(FValues[static_cast<size_t>(order[i])]);
    multiplicity[i] = FMultiplicity[static_cast<size_t>(order[i])];
  }
  std::move(values.begin(), values.end(), FValues.begin());
  std::copy(multiplicity.begin(), multiplicity.end(), FMultiplicity.begin());
  return true;
}

uint32_t TDynHashArrayScope::Hash() const { return static_cast<uint32_t>(FKey) % FSize; }
void TDynHashArrayScope::SetKeyFromVar(const TKivVar& holder) {
  bool isRecord = false;
  FKey = ScopeIndex(holder.AsScope(nullptr), isRecord);
}
void TDynHashArrayScope::WriteToVar(int32_t, TKivVar&) const {
  LU_ASSERT_MSG(false, "Error: KIV: DynHashArrayScope: Loading of scope values not supported.");
}
bool TDynHashArrayScope::Sort() { return false; }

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

size_t TKivValueSet::TTextHash::operator()(const std::string& text) const { return HashText(text); }
size_t TKivValueSet::TKeyHash::operator()(int64_t key) const {
  return static_cast<size_t>(lu::fmix64(static_cast<uint64_t>(key)));
}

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

TKivValueSet::TKivValueSet(const TKivVar& sample, size_t capacity) : FKind(ValueKind(sample)) {
  if (capacity == 0) return;
  if (FKind == vkText || FKind == vkSpecialValue)
    FTexts.reserve(capacity);
  else
    FKeys.reserve(capacity);
}

void TKivValueSet::Clear() {
  FTexts.clear();
  FKeys.clear();
  FSpecialFlags.fill(false);
}

bool TKivValueSet::Insert(const TKivVar& holder) {
  if (holder.Code >= 0) return InsertValue(holder);
  bool& seen = FSpecialFlags[SpecialFlagIndex(holder.Code)];
  return !std::exchange(seen, true);
}

bool TKivValueSet::HasSpecial(int32_t code) const { return FSpecialFlags[SpecialFlagIndex(code)]; }

// Record keys carry bit 63 so that they never meet the value indexes of a grouping level.
int64_t TKivValueSet::KeyOf(const TKivVar& holder) const {
  switch (FKind) {
    case vkBoolean:
      return holder.AsBoolean(nullptr) ? 1 : 0;
    case vkDouble:
      return std::bit_cast<int64_t>(holder.AsDouble(nullptr));
    case vkInteger:
      return holder.AsInteger(nullptr);
    case vkScope: {
      bool isRecord = false;
      const int64_t index = ScopeIndex(holder.AsScope(nullptr), isRecord);
      return isRecord ? static_cast<int64_t>(static_cast<uint64_t>(index) | (uint64_t{1} << 63)) : index;
    }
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
      return FTexts.insert(holder.AsString(nullptr)).second;
    case vkSpecialValue:
      return FTexts.emplace().second;
    default:
      return FKeys.insert(KeyOf(holder)).second;
  }
}

bool TKivValueSet::Contains(const TKivVar& holder) const {
  switch (FKind) {
    case vkText:
      return FTexts.contains(holder.AsString(nullptr));
    case vkSpecialValue:
      return FTexts.contains(std::string());
    default:
      return FKeys.contains(KeyOf(holder));
  }
}

}  // namespace DudizezAzevoz

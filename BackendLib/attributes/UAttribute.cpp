#include "attributes/UAttribute.h"

#include "DateUtils.h"
#include "Palette/UPalette.h"
#include "StringConvert.h"
#include "SysUtils.h"
#include "UAssert.h"
#include "UQuickSortIndexed.h"
#include "lu/assert_cast.h"
#include "model/UIcon.h"
#include "service/UProgressIndicator.h"
#include "storage/UInitializeError.h"
#include "storage/arrays/UDataRecord.h"
#include "storage/streams/UHashStream.h"
#include "storage/document/UStreamLoadSave.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

#include <QtGlobal>

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <mutex>
#include <numeric>
#include <type_traits>
#include <utility>

// Q_INIT_RESOURCE declares its function in the enclosing namespace, so it cannot be called from inside
// one. The back end is a static library: its resources are registered only when asked for.
static void InitAttributeImageResources() { Q_INIT_RESOURCE(AttributeImages); }

namespace DudizezAzevoz {

namespace {

constexpr const char* PlaceholderResource = ":/images/pasfotoplaceholder.jpg";

bool IsUnusable(TAttributeDataType type) {
  return type == adtDeprecated0 || type == adtDeprecated1 || type == adtUnknown;
}

bool IsDoubleKind(TAttributeDataType type) { return type == adtDouble || type == adtCurrency || type == adtPercentage; }

bool IsDateTimeKind(TAttributeDataType type) {
  return type == adtDateTime || type == adtDate || type == adtTime || type == adtDuration;
}

// The order of unique texts: letters without case first, then the bytes descending, so that of two
// texts that differ only in case the one with the lower-case letter comes first.
int32_t CompareUniqueTexts(std::string_view a, std::string_view b) {
  const int32_t c = CompareText(a, b);
  return c != 0 ? c : -CompareCaseSensitive(a, b);
}

// The bits of a number as an unsigned key in the numbers' order; -0.0 is 0.0. No NaNs come here.
uint64_t OrderedKey(int64_t v) { return static_cast<uint64_t>(v) ^ (uint64_t{1} << 63); }
uint64_t OrderedKey(double v) {
  const uint64_t bits = std::bit_cast<uint64_t>(v + 0.0);
  return (bits >> 63) != 0 ? ~bits : bits | (uint64_t{1} << 63);
}

// Whether the store's values ascend (equal neighbours allowed) without a NaN, in the order of their keys.
template <class T, class E>
bool ValuesInOrder(const TMemoryMappedFileArray<E>& store) {
  const size_t n = store.size();
  uint64_t last = 0;
  for (size_t i = 0; i < n; ++i) {
    const T value = static_cast<T>(store[i]);
    if constexpr (std::is_floating_point_v<T>) {
      if (std::isnan(value)) return false;
    }
    const uint64_t key = OrderedKey(value);
    if (key < last) return false;
    last = key;
  }
  return true;
}

// Each collected NaN (by its place in the store) becomes a unique value of its own after the numbers.
template <class E>
void AppendNaNs(std::vector<E>& sorted, const std::vector<int32_t>& nans, std::vector<int32_t>& TUV2SUV) {
  for (const int32_t i : nans) {
    sorted.push_back(E(std::nan("")));
    TUV2SUV[static_cast<size_t>(i)] = static_cast<int32_t>(sorted.size()) - 1;
  }
}

// The sort of SortNumbers for many values: a stable radix sort of 11 bits a pass over the values'
// ordered bits and their places in the store, skipping the passes in which every value has the same
// digit, so that millions of unique values cost a few sequential passes instead of a quicksort's cache
// misses. The result is the quicksort's: equal values are merged, so that ties leave no trace.
template <class E>
void RadixSortNumbers(TMemoryMappedFileArray<E>& store, std::vector<int32_t>& TUV2SUV) {
  using T = std::conditional_t<std::is_same_v<E, int64_t>, int64_t, double>;
  struct TEntry {
    uint64_t Key;
    int32_t Index;  // in the store
  };
  constexpr int Bits = 11;
  constexpr int Passes = (64 + Bits - 1) / Bits;
  constexpr size_t Digits = size_t{1} << Bits;
  const size_t n = store.size();
  // Values that come in order already (record numbers, times) are their own stable sort: only the
  // equal neighbours are merged.
  if (ValuesInOrder<T>(store)) {
    TUV2SUV.assign(n, 0);
    std::vector<E> sorted;
    sorted.reserve(n);
    for (size_t i = 0; i < n; ++i) {
      const T value = static_cast<T>(store[i]);
      if (sorted.empty() || !(static_cast<T>(sorted.back()) == value)) sorted.push_back(E(value));
      TUV2SUV[i] = static_cast<int32_t>(sorted.size()) - 1;
    }
    store = TMemoryMappedFileArray<E>(std::move(sorted));
    return;
  }
  // Not zeroed: every entry used is written first.
  std::unique_ptr<TEntry[]> a(new TEntry[n]);
  std::unique_ptr<TEntry[]> b;
  std::vector<int32_t> nans;
  std::vector<size_t> counts(Passes * Digits, 0);
  size_t m = 0;
  for (size_t i = 0; i < n; ++i) {
    const T value = static_cast<T>(store[i]);
    if constexpr (std::is_floating_point_v<T>) {
      if (std::isnan(value)) {
        nans.push_back(static_cast<int32_t>(i));
        continue;
      }
    }
    const uint64_t key = OrderedKey(value);
    a[m++] = TEntry{key, static_cast<int32_t>(i)};
    for (int p = 0; p < Passes; ++p) ++counts[p * Digits + ((key >> (p * Bits)) & (Digits - 1))];
  }
  for (int p = 0; p < Passes && m > 0; ++p) {
    size_t* count = counts.data() + p * Digits;
    const int shift = p * Bits;
    if (count[(a[0].Key >> shift) & (Digits - 1)] == m) continue;
    if (!b) b.reset(new TEntry[n]);
    size_t sum = 0;
    for (size_t d = 0; d < Digits; ++d) sum += std::exchange(count[d], sum);
    for (size_t i = 0; i < m; ++i) b[count[(a[i].Key >> shift) & (Digits - 1)]++] = a[i];
    a.swap(b);
  }
  TUV2SUV.assign(n, 0);
  std::vector<E> sorted;
  sorted.reserve(m + nans.size());
  for (size_t i = 0; i < m; ++i) {
    const T value = static_cast<T>(store[static_cast<uint64_t>(a[i].Index)]);
    if (sorted.empty() || !(static_cast<T>(sorted.back()) == value)) sorted.push_back(E(value));
    TUV2SUV[static_cast<size_t>(a[i].Index)] = static_cast<int32_t>(sorted.size()) - 1;
  }
  AppendNaNs(sorted, nans, TUV2SUV);
  store = TMemoryMappedFileArray<E>(std::move(sorted));
}

// Sorts numbers ascending and merges equal neighbours. A NaN equals nothing, so every NaN is a value
// of its own. The NaNs stay out of the sort and follow the numbers in the order met: sorted with "<",
// a NaN taken as pivot splits the numbers at random, which would leave them out of order and equal
// numbers apart as two unique values (a plainly wrong result), so the bisections could not find them.
template <class E>
void SortNumbers(TMemoryMappedFileArray<E>& store, std::vector<int32_t>& TUV2SUV) {
  using T = std::conditional_t<std::is_same_v<E, int64_t>, int64_t, double>;
  const int32_t n = static_cast<int32_t>(store.size());
  // Small stores keep the quicksort; from this many on the radix sort is faster.
  constexpr int32_t RadixFrom = 4096;
  if (n >= RadixFrom) return RadixSortNumbers(store, TUV2SUV);
  std::vector<T> keys;
  std::vector<int32_t> positions;
  std::vector<int32_t> nans;
  keys.reserve(static_cast<size_t>(n));
  positions.reserve(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    const T value = static_cast<T>(store[static_cast<uint64_t>(i)]);
    if constexpr (std::is_floating_point_v<T>) {
      if (std::isnan(value)) {
        nans.push_back(i);
        continue;
      }
    }
    keys.push_back(value);
    positions.push_back(i);
  }
  if (keys.size() > 1) QuickSortIndexed(0, static_cast<int32_t>(keys.size()) - 1, keys, positions);
  TUV2SUV.assign(static_cast<size_t>(n), 0);
  std::vector<E> sorted;
  sorted.reserve(keys.size() + nans.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    if (sorted.empty() || !(static_cast<T>(sorted.back()) == keys[i])) sorted.push_back(E(keys[i]));
    TUV2SUV[static_cast<size_t>(positions[i])] = static_cast<int32_t>(sorted.size()) - 1;
  }
  AppendNaNs(sorted, nans, TUV2SUV);
  store = TMemoryMappedFileArray<E>(std::move(sorted));
}

}  // namespace

TAttribute::TAttribute(TTable* table, std::unique_ptr<TSettings> settings) : TTableItem(table, std::move(settings)) {}

TAttribute::~TAttribute() = default;

void TAttribute::InitializeFromConstRead() const {
  if (!Initialized()) const_cast<TAttribute*>(this)->Initialize();
}

void TAttribute::InitializeFromConstReadUnlessInitializing() const {
  if (!Initialized() && !Initializing()) const_cast<TAttribute*>(this)->Initialize();
}

int32_t TAttribute::StoredValueIndex(int32_t record) const { return UniqueValueOfDataRecord.Get(RecordOf(record)); }

luhash_t TAttribute::HashOutput(const luhash_t& settingsHash) {
  THashStream stream;
  const TLoadSave ls(lseSaveBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
  tofromValueArrays(ls, stream);
  TUID colorRef = EmptyValueColor.UID;
  uint32_t color = EmptyValueColor.Color;
  int32_t colorType = EmptyValueColor.Type.ToInt();
  uint8_t isColor = ValueIsColorValue ? 1 : 0;
  TUID drilldown = FDrilldownAttribute.UID;
  ls.tofromBinaryUID(stream, colorRef);
  ls.tofromBinary32(stream, color);
  ls.tofromBinary32(stream, colorType);
  ls.tofromBinary8(stream, isColor);
  ls.tofromBinaryUID(stream, drilldown);
  ls.tofromBinary32(stream, FColumnWidth);
  const THash128 digest = stream.Finalize();
  // The palette enters through the display hash of the item.
  return HashList({TTableItem::HashOutput(settingsHash), digest});
}

void TAttribute::ClearOutput() {
  UniqueValuesString.Clear();
  UniqueValuesDouble.SetLength(0);
  UniqueValuesDateTime.SetLength(0);
  UniqueValuesInt64.SetLength(0);
  UniqueValuesBool.clear();
  FUniqueValueCount = 0;
  UniqueValueOfDataRecord = TArrayOfValueIndexPacked();
  TTableItem::ClearOutput();
}

void TAttribute::OverrideInitialized(int32_t valueIndex) {
  ClearOutput();
  ClearHashes();
  const int32_t records = Table() ? Table()->DataCount() : 0;
  UniqueValueOfDataRecord.SetLength(records);
  for (int32_t i = 0; i < records; ++i) UniqueValueOfDataRecord.Set(i, valueIndex);
  FUniqueValueCount = 0;
  CheckOverrideInitialized();
  // Outside an initialization there is no settings hash to derive the output hash from.
  if (Initializing()) FInitializationState.SetOutputHash(CalcOutputHash());
}

std::vector<TValueIndex> TAttribute::UniqueValueOfDataRecords() const {
  InitializeFromConstRead();
  const int32_t records = Table()->DataCount();
  std::vector<int32_t> result(static_cast<size_t>(records));
  // One pass over the packed words where the records are the stored positions.
  if (!FInGlobalTable && UniqueValueOfDataRecord.Length() >= records)
    UniqueValueOfDataRecord.GetRun(0, records, result.data());
  else
    for (int32_t i = 0; i < records; ++i) result[static_cast<size_t>(i)] = StoredValueIndex(i);
  LU_ASSERT_REPORT(FInGlobalTable || UniqueValueOfDataRecord.Length() == static_cast<int32_t>(result.size()),
                   "UniqueValueOfDataRecord.Length() == result.size()", __LINE__, "");
  return result;
}

int32_t TAttribute::UniqueValueCount() const {
  if (Initializing()) return 0;
  InitializeFromConstRead();
  return FUniqueValueCount;
}

int32_t TAttribute::ValueIndexOfRecord(int32_t record) const {
  InitializeFromConstRead();
  if (FInGlobalTable) {
    LU_ASSERT_REPORT(UniqueValueOfDataRecord.Length() > 0, "false", __LINE__, "");
    return UniqueValueOfDataRecord.Get(0);
  }
  if (record == -4) return UnknownValueIndex;
  LU_ASSERT_REPORT(record >= 0 && record < UniqueValueOfDataRecord.Length(), "false", __LINE__, "");
  return UniqueValueOfDataRecord.Get(record);
}

std::vector<TValueIndex> TAttribute::ValueIndexesOfRecords(const std::vector<TDataRecord>& records) const {
  InitializeFromConstRead();
  std::vector<TValueIndex> result(records.size());
  if (FInGlobalTable) {
    for (size_t k = 0; k < records.size(); ++k) result[k] = ValueIndexOfRecord(records[k].Index);
    return result;
  }
  // The tree build asks for every record of a level at once: one pass without a call per record.
  const int32_t stored = UniqueValueOfDataRecord.Length();
  TValueIndex* out = result.data();
  for (size_t k = 0; k < records.size(); ++k) {
    const int32_t record = records[k].Index;
    // A position past the stored records has no value either.
    out[k] = record < 0 || record >= stored ? EmptyValueIndex : UniqueValueOfDataRecord.Get(record);
  }
  return result;
}

void TAttribute::ValueIndexesOfRun(int32_t first, int32_t count, TValueIndex* out) const {
  InitializeFromConstRead();
  if (FInGlobalTable || first < 0) {
    TTableItem::ValueIndexesOfRun(first, count, out);
    return;
  }
  const int32_t stored = std::clamp(UniqueValueOfDataRecord.Length() - first, 0, std::max(count, 0));
  if (stored > 0) UniqueValueOfDataRecord.GetRun(first, stored, out);
  std::fill(out + stored, out + std::max(count, stored), EmptyValueIndex);
}

std::string TAttribute::ValueStringOfRecord(int32_t record) const {
  return ValueStringOfRecord(record, StandardFormatSettings);
}

std::string TAttribute::ValueStringOfRecord(int32_t record, const TFormatSettings& format) const {
  return ValueToString(ValueIndexOfRecord(record), format, false);
}

double TAttribute::NumericValueOfRecord(int32_t record) const {
  InitializeFromConstRead();
  const int32_t r = RecordOf(record);
  LU_ASSERT_REPORT(r >= 0 && r < UniqueValueOfDataRecord.Length(),
                   "D.Index >= 0 && D.Index < UniqueValueOfDataRecord.Length()", __LINE__, "");
  return NumericValue(UniqueValueOfDataRecord.Get(r));
}

int32_t TAttribute::CountBeforeNaN(int32_t count) const {
  // The NaNs are the last values: the first of them is found by bisection.
  int32_t lo = 0;
  int32_t hi = count;
  while (lo < hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    if (std::isnan(StoredNumber(mid))) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  return lo;
}

double TAttribute::StoredNumber(int32_t v) const {
  const uint64_t i = static_cast<uint64_t>(v);
  switch (FDataType.ToInt()) {
    case adtInteger:
      return static_cast<double>(UniqueValuesInt64[i]);
    case adtDouble:
    case adtCurrency:
    case adtPercentage:
      return UniqueValuesDouble[i];
    case adtDateTime:
    case adtDate:
    case adtTime:
    case adtDuration:
      return UniqueValuesDateTime[i].Val();
    case adtBoolean:
      return UniqueValuesBool[i] ? 1.0 : 0.0;
    default:
      return 0.0;
  }
}

std::string TAttribute::ValueToString(TValueIndex v, const TFormatSettings& format) const {
  return ValueToString(v, format, false);
}

std::string TAttribute::ValueToString(TValueIndex v, const TFormatSettings& format, bool separators) const {
  InitializeFromConstRead();
  if (v < 0) {
    switch (v) {
      case RestValueIndex:
        return "Rest";
      case CircularReferenceValueIndex:
        return "Circular reference";
      case ErrorValueIndex:
        // While the item computes, its errors are not known yet: asking for them would fail the
        // initialized check and end the request.
        return Initialized() ? GetErrorText() : "Error";
      case EmptyValueIndex:
        return FComputedDisplaySettings.NullValueDisplayString;
      case UnknownValueIndex:
        return "Value not in input";
      default:
        return "";
    }
  }
  if (v >= FUniqueValueCount) return "";
  const uint64_t i = static_cast<uint64_t>(v);
  const std::string_view thousands = separators ? std::string_view(format.ThousandSeparator) : std::string_view();
  switch (FDataType.ToInt()) {
    case adtString:
      return std::string(UniqueValuesString.Get(i));
    case adtInteger: {
      std::string text;
      if (thousands.empty()) {
        IntToStr(UniqueValuesInt64[i], &text);
      } else {
        IntToStrSep(UniqueValuesInt64[i], &text, thousands);
      }
      return text;
    }
    case adtDateTime:
    case adtDate:
    case adtTime:
      // A stored NaN or infinity is no moment.
      if (!std::isfinite(UniqueValuesDateTime[i].Val())) return "";
      return DoubleToStringForDataType(FDataType, UniqueValuesDateTime[i].Val(), format, separators);
    case adtDuration:
      return DoubleToStringForDataType(FDataType, UniqueValuesDateTime[i].Val(), format, separators);
    case adtDouble:
    case adtPercentage:
    case adtCurrency:
      return DoubleToStringForDataType(FDataType, UniqueValuesDouble[i], format, separators);
    case adtBoolean:
      return UniqueValuesBool[i] ? "True" : "False";
    default:
      LU_ASSERT(false);
      return "";
  }
}

std::string TAttribute::ValueToDisplayString(int32_t v, const TDisplaySettings& display) const {
  InitializeFromConstRead();
  LU_ASSERT_REPORT(v < FUniqueValueCount, "V.Index < FUniqueValueCount", __LINE__, "");
  if (v < 0) return ValueToString(v, StandardFormatSettings, false);
  const uint64_t i = static_cast<uint64_t>(v);
  switch (FDataType.ToInt()) {
    case adtString:
      return std::string(UniqueValuesString.Get(i));
    case adtInteger:
      return FormatIntegerForDisplay(UniqueValuesInt64[i], display);
    case adtDouble:
      return FormatDoubleForDisplay(UniqueValuesDouble[i], display);
    case adtCurrency:
      return FormatCurrencyForDisplay(UniqueValuesDouble[i], display);
    case adtPercentage:
      return FormatPercentageForDisplay(UniqueValuesDouble[i], display);
    case adtDateTime:
      return FormatDateTimeForDisplay(UniqueValuesDateTime[i], display);
    case adtDate:
      return FormatDateForDisplay(UniqueValuesDateTime[i], display);
    case adtTime:
      return FormatTimeForDisplay(UniqueValuesDateTime[i], display);
    case adtDuration:
      return FormatDurationForDisplay(UniqueValuesDateTime[i].Val(), 24, display);
    case adtBoolean:
      return UniqueValuesBool[i] ? display.TrueStr : display.FalseStr;
    default:
      LU_ASSERT(false);
      return "";
  }
}

double TAttribute::NumericValue(int32_t v) const {
  InitializeFromConstRead();
  if (!Table() || v < 0) return 0.0;
  if (IsUnusable(FDataType)) LU_ASSERT(false);
  if (FDataType == adtString) return 1.0;
  // An index past the values has no number.
  if (v >= StoredUniqueValueCount()) return 0.0;
  return StoredNumber(v);
}

void TAttribute::NumericValues(int32_t count, double* out) const {
  InitializeFromConstRead();
  if (count <= 0) return;
  if (!Table()) {
    std::fill_n(out, count, 0.0);
    return;
  }
  if (IsUnusable(FDataType)) LU_ASSERT(false);
  if (FDataType == adtString) {
    std::fill_n(out, count, 1.0);
    return;
  }
  // Indexes past the values have no number.
  const int32_t stored = std::clamp(StoredUniqueValueCount(), 0, count);
  const auto n = static_cast<std::size_t>(stored);
  switch (FDataType.ToInt()) {
    case adtInteger:
      for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<double>(UniqueValuesInt64[i]);
      break;
    case adtDouble:
    case adtCurrency:
    case adtPercentage:
      std::copy_n(UniqueValuesDouble.data(), n, out);
      break;
    default:
      for (int32_t v = 0; v < stored; ++v) out[v] = StoredNumber(v);
  }
  std::fill(out + stored, out + count, 0.0);
}

TValueIndex TAttribute::DoubleToValueIndex(double x, int32_t mode) const {
  const TUVMatch match = mode >= 0 && mode < TUVMatch::Count ? TUVMatch::FromInt(mode) : TUVMatch(maClosest);
  if (UniqueValueCount() == 0) return match == luFirstViAboveUnclamped ? 0 : -1;
  InitializeFromConstReadUnlessInitializing();
  if (FDataType == adtString) return ErrorValueIndex;
  if (FDataType == adtSpecialValue) return 0;
  if (IsUnusable(FDataType)) LU_ASSERT(false);
  const int32_t count = StoredUniqueValueCount();
  if (FDataType == adtBoolean) {
    const bool truth = x != 0;  // NaN counts as true
    if (count >= 2) return truth ? 1 : 0;
    const bool stored = UniqueValuesBool[0] != 0;
    if (truth == stored) return 0;
    if (truth) return match == luFirstViAboveUnclamped ? 1 : 0;
    return match == luFirstViBelowUnclamped ? -1 : 0;
  }
  // The NaNs follow the numbers, each a value of its own. A NaN equals nothing, so none is found, and
  // the bisection keeps to the numbers: a NaN probed there would pass for an exact hit of any number
  // (a plainly wrong result).
  const int32_t numbers = CountBeforeNaN(count);
  if (std::isnan(x)) return -1;
  if (numbers == 0) return match == luFirstViAboveUnclamped ? 0 : -1;
  int32_t lo = 0;
  int32_t hi = numbers - 1;
  int32_t mid = 0;
  while (lo <= hi) {
    mid = (lo + hi) >> 1;
    const double value = StoredNumber(mid);
    if (x > value) {
      lo = mid + 1;
    } else if (x < value) {
      hi = mid - 1;
    } else {
      return mid;
    }
  }
  const double at = StoredNumber(mid);
  switch (match.ToInt()) {
    case maClosest:
      if (mid > 0 && std::abs(StoredNumber(mid - 1) - x) < std::abs(at - x)) return mid - 1;
      if (mid + 1 < numbers && std::abs(StoredNumber(mid + 1) - x) < std::abs(at - x)) return mid + 1;
      return mid;
    case maFirstViBelow:
      return mid >= 1 && StoredNumber(mid - 1) < x && x < at ? mid - 1 : mid;
    case maFirstViAbove:
      return mid + 1 < numbers && at < x && x < StoredNumber(mid + 1) ? mid + 1 : mid;
    case luFirstViAboveUnclamped:
      return at < x ? mid + 1 : mid;
    case luFirstViBelowUnclamped:
      return x < at ? mid - 1 : mid;
    default:
      return mid;
  }
}

TValueIndex TAttribute::StringToValueIndex(const std::string& text, int32_t match) const {
  InitializeFromConstReadUnlessInitializing();
  int32_t b = 0;
  switch (FDataType.ToInt()) {
    case adtString: {
      b = -1;
      int32_t lo = 0;
      int32_t hi = static_cast<int32_t>(UniqueValuesString.Count()) - 1;
      while (lo <= hi) {
        const int32_t mid = (lo + hi) >> 1;
        b = mid;
        const int32_t c = CompareUniqueTexts(UniqueValuesString.Get(static_cast<uint64_t>(mid)), text);
        if (c < 0) {
          lo = mid + 1;
        } else if (c > 0) {
          hi = mid - 1;
        } else {
          break;
        }
      }
      break;
    }
    case adtInteger: {
      int64_t i = 0;
      if (!TryStrToInt64(text, i)) i = 0;
      b = DoubleToValueIndex(static_cast<double>(i), match);
      break;
    }
    case adtBoolean: {
      bool value = false;
      if (!TryStrToBool(text, value)) value = false;
      b = DoubleToValueIndex(value ? 1.0 : 0.0, match);
      break;
    }
    case adtSpecialValue:
      b = 0;
      break;
    default: {
      if (IsUnusable(FDataType)) LU_ASSERT(false);
      b = DoubleToValueIndex(StringToDoubleForDataType(FDataType, text, 0, StandardFormatSettings), match);
      break;
    }
  }
  const auto matches = [&](int32_t v) { return ValueToString(v, StandardFormatSettings, false) == text; };
  const int32_t count = FUniqueValueCount;
  if (b > 0 && matches(b - 1)) return b - 1;
  if (b < count - 2 && matches(b + 1)) return b + 1;
  const bool differs = !matches(b);
  if (differs && matches(EmptyValueIndex)) return EmptyValueIndex;
  if (differs && matches(ErrorValueIndex)) return ErrorValueIndex;
  return b;
}

TValueIndex TAttribute::StringToValueIndexExact(const std::string& text) const {
  const int32_t v = StringToValueIndex(text, maClosest);
  return ValueToString(v, StandardFormatSettings, false) == text ? v : -1;
}

bool TAttribute::ValueInRange(int32_t v, double low, double high, bool lowExclusive, bool highExclusive) const {
  if (v < 0) return false;
  InitializeFromConstReadUnlessInitializing();
  if (FDataType == adtString || FDataType == adtSpecialValue)
    LU_ASSERT_REPORT(false, "false", __LINE__, "no doublerange to defie");
  if (IsUnusable(FDataType)) LU_ASSERT_REPORT(false, "false", __LINE__, "attribute type deprecated");
  if (v >= StoredUniqueValueCount()) return false;
  const double f = StoredNumber(v);
  const bool aboveLow = f > low || (!lowExclusive && SameValue(f, low));
  const bool belowHigh = f < high || (!highExclusive && SameValue(f, high));
  return aboveLow && belowHigh;
}

double TAttribute::MinValue() const {
  if (UniqueValueCount() == 0) return 0.0;
  InitializeFromConstReadUnlessInitializing();
  if (FDataType == adtBoolean) return std::min(StoredNumber(0), StoredNumber(StoredUniqueValueCount() - 1));
  if (FDataType == adtString || FDataType == adtSpecialValue || StoredUniqueValueCount() == 0) return 0.0;
  return StoredNumber(0);
}

double TAttribute::MaxValue() const {
  if (UniqueValueCount() == 0) return 0.0;
  InitializeFromConstReadUnlessInitializing();
  // The NaN values after the numbers are no maximum: taken as the last value, one NaN record would make
  // the maximum NaN (a plainly wrong result). The last of them is the value only where there is no number.
  const int32_t stored = StoredUniqueValueCount();
  const int32_t numbers = CountBeforeNaN(stored);
  const int32_t last = (numbers > 0 ? numbers : stored) - 1;
  if (FDataType == adtBoolean) return std::max(StoredNumber(0), StoredNumber(last));
  if (FDataType == adtString || FDataType == adtSpecialValue || last < 0) return 0.0;
  return StoredNumber(last);
}

TAttributeDataType TAttribute::DataType() const {
  InitializeFromConstReadUnlessInitializing();
  return FDataType;
}

void TAttribute::SetDataType(TAttributeDataType type) {
  if (type == FDataType) return;
  FDataType = type;
  if (!Initializing()) DeInitialize("change attr type");
}

TTableItem* TAttribute::DrilldownAttribute() {
  TMultiDataSet* dataSet = Table() ? Table()->MultiDataSet : nullptr;
  TTableItem* item = dataSet ? dataSet->GetAttributeByUID(FDrilldownAttribute.UID) : nullptr;
  if (!item || item->Table() == Table() || item->UID() == TUID::BrokenReference()) return item;
  return nullptr;
}

const TIcon* TAttribute::GetValuePicture(int32_t v) {
  EnsureInitialized();
  if (FDataType != adtString || !FHasPasfotos) return nullptr;
  if (Pasfotos.empty() && !PasfotoPlaceholder) {
    static std::once_flag resources;
    std::call_once(resources, InitAttributeImageResources);
    PasfotoPlaceholder = TIcon::FromResource(PlaceholderResource);
    PasfotoPlaceholder->IsValuePicture = true;
    Pasfotos.resize(UniqueValuesString.Count());
  }
  if (v >= 0 && static_cast<size_t>(v) < Pasfotos.size()) {
    const std::string_view bytes = UniqueValuesString.Get(static_cast<uint64_t>(v));
    if (!bytes.empty()) {
      auto& slot = Pasfotos[static_cast<size_t>(v)];
      if (!slot) {
        slot = TIcon::FromBytes(bytes);
        slot->IsValuePicture = true;
      }
      return slot.get();
    }
  }
  return PasfotoPlaceholder.get();
}

void TAttribute::ClearPictures() {
  std::vector<std::unique_ptr<TIcon>>().swap(Pasfotos);
  PasfotoPlaceholder.reset();
}

void TAttribute::DeInitialize(std::string_view reason) {
  ClearPictures();
  TTableItem::DeInitialize(reason);
}

void TAttribute::Assign(const TTableItem& source, bool copyUID) {
  TTableItem::Assign(source, copyUID);
  const TAttribute* attribute = lu::assert_cast<const TAttribute>(&source);
  FHasPasfotos = attribute->FHasPasfotos;
  FDataType = attribute->FDataType;
}

void TAttribute::AssignProperties(const TTableItem& source) {
  TTableItem::AssignProperties(source);
  if (const auto* attribute = dynamic_cast<const TAttribute*>(&source)) {
    FPalette = attribute->FPalette;
    ValueIsColorValue = attribute->ValueIsColorValue;
    EmptyValueColor = attribute->EmptyValueColor;
    FColumnWidth = attribute->FColumnWidth;
  }
}

void TAttribute::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  TTableItem::tofromXML(ToFrom, node);
  if (ToFrom.isSaving()) {
    FPalette.tofromXML(ToFrom, node->AddChild("Palette"));
  } else if (const TBXMLNodePtr palette = node->FindChild("Palette")) {
    FPalette.tofromXML(ToFrom, palette);
  } else {
    FPalette = TPaletteSettings();
  }
  ToFrom.tofromColor(node, EmptyValueColor, "EmptyValueColor", 0xFFE0E0E0u);
  ToFrom.tofromBool(node, FHasPasfotos, "HasPasfotos", false);
  ToFrom.tofromBool(node, ValueIsColorValue, "ValueIsColorValue", false);
  ToFrom.tofromAttributeRefNode(node, FDrilldownAttribute, "DrilldownAttribute");
  ToFrom.tofromInt(node, FColumnWidth, "ColumnWidth", 0);
}

void TAttribute::tofromAttrCache(const TLoadSave& ToFrom, TStream* stream) {
  TTableItem::tofromAttrCache(ToFrom, stream);
  tofromValueArrays(ToFrom, *stream);
  ToFrom.tofromBinary32(*stream, FUniqueValueCount);
  if (ToFrom.isLoading()) CheckLoadedValues();
  if (ToFrom.isLoading() && FHasPasfotos) ClearPictures();
}

void TAttribute::CheckLoadedValues() const {
  // Reads index the stores by these numbers without checking them again: a damaged record must be a
  // cache miss, not a read past the end of a store.
  if (IsUnusable(FDataType)) throw TLoadAttrCacheException("Damaged attribute cache: unusable data type");
  // Special-value attributes number their values without a store of them (pairs of other
  // attributes' values): nothing is read by those numbers.
  if (FUniqueValueCount < 0 || (FDataType != adtSpecialValue && FUniqueValueCount > StoredUniqueValueCount()))
    throw TLoadAttrCacheException("Damaged attribute cache: " + std::to_string(FUniqueValueCount) + " unique values of " +
                                  std::to_string(StoredUniqueValueCount()) + " stored");
  for (int32_t r = 0; r < UniqueValueOfDataRecord.Length(); ++r) {
    const int32_t v = UniqueValueOfDataRecord.Get(r);
    if (v >= FUniqueValueCount || (v < CircularReferenceValueIndex && v != RestValueIndex))
      throw TLoadAttrCacheException("Damaged attribute cache: value index " + std::to_string(v) + " of record " +
                                    std::to_string(r));
  }
}

void TAttribute::tofromValueArrays(const TLoadSave& ToFrom, TStream& stream) {
  int32_t type = FDataType.ToInt();
  ToFrom.tofromBinary32(stream, type);
  if (ToFrom.isLoading()) {
    if (type < 0 || type >= TAttributeDataType::Count) throw lu::exception("Stream Read Error");
    FDataType = TAttributeDataType::FromInt(type);
  }
  UniqueValueOfDataRecord.tofromStream(ToFrom, stream);
  int32_t bools = static_cast<int32_t>(UniqueValuesBool.size());
  ToFrom.tofromBinary32(stream, bools);
  if (ToFrom.isLoading()) {
    // At most false and true: a larger count is damage, not a reason to allocate.
    if (bools < 0 || bools > 2) throw lu::exception("Stream Read Error");
    UniqueValuesBool.assign(static_cast<size_t>(bools), 0);
  }
  for (uint8_t& b : UniqueValuesBool) ToFrom.tofromBinary8(stream, b);
  UniqueValuesString.tofromStream(ToFrom, stream);
  ToFrom.tofromArray(stream, UniqueValuesDouble);
  ToFrom.tofromArray(stream, UniqueValuesDateTime);
  ToFrom.tofromArray(stream, UniqueValuesInt64);
}

bool TAttribute::PaletteFlag() const {
  const TAttributeDataType type = DataType();
  if (type == adtString) return false;
  return BuildPalette(*Palette(), type)->ActivePalette().Continuous;
}

std::optional<luhash_t> TAttribute::PaletteSettingsHash() const { return HashPaletteSettings(*Palette()); }

std::optional<luhash_t> TAttribute::StoredStateVersion() const {
  // Version 2: every NaN a value of its own. The data type is known only after a computation, so
  // every attribute carries the term, not only the number kinds.
  return luhash_t{2, 0};
}

double TAttribute::RelativeValue(const TColorPalette&, double x) const {
  if (UniqueValueCount() == 0) return 0.0;
  // The range is that of the numbers; the NaN values after them have no place in it (as the last value a
  // NaN would make every position NaN, a plainly wrong result).
  const int32_t count = CountBeforeNaN(UniqueValueCount());
  if (count == 0) return 0.0;
  if (PaletteFlag()) {
    const double first = NumericValue(0);
    const double last = NumericValue(count - 1);
    return last == first ? x - first : (x - first) / (last - first);
  }
  int32_t i = 0;
  while (i < count && NumericValue(i) < x) ++i;
  // Past the last value is the top of the range, not its bottom: with 0 a zero mid point above every
  // value would put a diverging palette's middle at the bottom and colour all values as above zero (a
  // plainly wrong result); the continuous branch above gives the top as well.
  if (i == count) return 1.0;
  if (i == 0) return 0.0;
  const double below = NumericValue(i - 1);
  const double above = NumericValue(i);
  return ((x - below) / (above - below) + i - 1) / (count - 1);
}

void TAttribute::ApplyPaletteMidPoint(TColorPalette& palette, TMidPointType type, const TAttribute* other) const {
  if (palette.Type() != ptDiv) return;
  const TAttribute* source = other ? other : this;
  double midPoint = 0.5;
  if (palette.ActivePalette().ColorCount >= 1) {
    // The frequencies come straight from the stored value indexes: the palette is prepared from the
    // attribute's own results, without a helper item of its own. The NaN values after the numbers have no
    // place among them, nor have their records: counted, they would make the mean or median NaN (a plainly
    // wrong result).
    const int32_t count = source->CountBeforeNaN(source->UniqueValueCount());
    std::vector<int64_t> frequencies(static_cast<size_t>(count), 0);
    for (int32_t i = 0; i < source->UniqueValueOfDataRecord.Length(); ++i) {
      const int32_t v = source->UniqueValueOfDataRecord.Get(i);
      if (v >= 0 && v < count) ++frequencies[static_cast<size_t>(v)];
    }
    const int64_t total = std::accumulate(frequencies.begin(), frequencies.end(), int64_t{0});
    switch (type.ToInt()) {
      case mtCust:
        midPoint = palette.DivPal().MidPoint;
        break;
      case mtMean: {
        // Without any record there is no mean: the middle.
        if (total == 0) break;
        double sum = 0;
        for (int32_t i = 0; i < count; ++i)
          sum += source->NumericValue(i) * static_cast<double>(frequencies[static_cast<size_t>(i)]);
        midPoint = RelativeValue(palette, sum / static_cast<double>(total));
        break;
      }
      case mtMedian: {
        // Without any record there is no median: the middle, rather than the value at index -1.
        if (total == 0) break;
        int64_t running = 0;
        int32_t n = 0;
        while (n<count&& static_cast<double>(total) * 0.5> static_cast<double>(running))
          running += frequencies[static_cast<size_t>(n++)];
        const double median = total % 2 == 1 || running != total / 2 || n >= count
                                  ? source->NumericValue(n - 1)
                                  : (source->NumericValue(n - 1) + source->NumericValue(n)) / 2;
        midPoint = RelativeValue(palette, median);
        break;
      }
      case mtZero:
        midPoint = std::clamp(RelativeValue(palette, source->FDataType == adtTime ? 0.5 : 0.0), 0.0, 1.0);
        break;
      default:
        break;
    }
  }
  palette.DivPal().SetMidPoint(midPoint);
  palette.DivPal().MidPointType = type;
}

void TAttribute::PreparePalette(TColorPalette& palette) const {
  palette.SetColorCount(FUniqueValueCount);
  ApplyDivergingMidPoint(palette);
}

void TAttribute::ApplyDivergingMidPoint(TColorPalette& palette) const {
  const TPaletteType remembered = palette.Type();
  palette.setTyp(ptDiv);
  ApplyPaletteMidPoint(palette, palette.DivPal().MidPointType, nullptr);
  palette.setTyp(remembered);
}

TDisplaySettings TAttribute::OverrideDisplaySettings(const TDisplaySettings& base,
                                                     const TDisplaySettings& overriding) const {
  return base.OverrideWith(overriding);
}

void TAttribute::SetPalette(const TPaletteSettings& settings) {
  FPalette = settings;
  DeInitialize("Set palette");
}

int32_t TAttribute::StoredUniqueValueCount() const {
  switch (FDataType.ToInt()) {
    case adtString:
      return static_cast<int32_t>(UniqueValuesString.Count());
    case adtInteger:
      return static_cast<int32_t>(UniqueValuesInt64.size());
    case adtDouble:
    case adtCurrency:
    case adtPercentage:
      return static_cast<int32_t>(UniqueValuesDouble.size());
    case adtDateTime:
    case adtDate:
    case adtTime:
    case adtDuration:
      return static_cast<int32_t>(UniqueValuesDateTime.size());
    case adtBoolean:
      return static_cast<int32_t>(UniqueValuesBool.size());
    case adtSpecialValue:
      return 0;
    default:
      LU_ASSERT(false);
      return 0;
  }
}

void TAttribute::PrepareUniqueValues(int32_t n) {
  const auto size = [&](TAttributeDataType kind) { return FDataType == kind ? static_cast<uint64_t>(n) : 0; };
  if (IsUnusable(FDataType)) LU_ASSERT(false);
  UniqueValuesString.Clear();
  UniqueValuesInt64.SetLength(size(adtInteger));
  UniqueValuesDouble.SetLength(IsDoubleKind(FDataType) ? static_cast<uint64_t>(n) : 0);
  UniqueValuesDateTime.SetLength(IsDateTimeKind(FDataType) ? static_cast<uint64_t>(n) : 0);
  UniqueValuesBool.assign(static_cast<size_t>(size(adtBoolean)), 0);
}

void TAttribute::FinishUniqueValues(int32_t n) {
  if (IsUnusable(FDataType)) LU_ASSERT(false);
  if (FDataType == adtString) {
    LU_ASSERT_REPORT(UniqueValuesString.Count() == static_cast<uint64_t>(n), "UniqueValuesString.size() == n", __LINE__,
                     "");
  } else {
    UniqueValuesString.Clear();
  }
  const auto fit = [&](auto& store, bool own) {
    store.SetLength(own ? static_cast<uint64_t>(n) : 0);
    if (!store.IsFileMapped()) store.ShrinkToFit();
  };
  fit(UniqueValuesInt64, FDataType == adtInteger);
  fit(UniqueValuesDouble, IsDoubleKind(FDataType));
  fit(UniqueValuesDateTime, IsDateTimeKind(FDataType));
  UniqueValuesBool.resize(FDataType == adtBoolean ? static_cast<size_t>(n) : 0);
  UniqueValuesBool.shrink_to_fit();
}

void TAttribute::SortUniqueValues(std::vector<int32_t>& TUV2SUV) {
  switch (FDataType.ToInt()) {
    case adtString: {
      const int32_t n = static_cast<int32_t>(UniqueValuesString.Count());
      if (n == 0) {
        TUV2SUV.clear();
        return;
      }
      std::vector<int32_t> order(static_cast<size_t>(n));
      std::iota(order.begin(), order.end(), 0);
      std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
        return CompareUniqueTexts(UniqueValuesString.Get(static_cast<uint64_t>(a)),
                                  UniqueValuesString.Get(static_cast<uint64_t>(b))) < 0;
      });
      TUV2SUV.assign(static_cast<size_t>(n), 0);
      TMemoryMappedStrings sorted;
      std::string_view last;
      int32_t appended = 0;
      for (const int32_t i : order) {
        const std::string_view text = UniqueValuesString.Get(static_cast<uint64_t>(i));
        if (appended == 0 || text != last) {
          sorted.Add(text);
          ++appended;
          last = sorted.Get(static_cast<uint64_t>(appended - 1));
        }
        TUV2SUV[static_cast<size_t>(i)] = appended - 1;
      }
      UniqueValuesString.Swap(sorted);
      return;
    }
    case adtInteger:
      SortNumbers(UniqueValuesInt64, TUV2SUV);
      return;
    case adtDouble:
    case adtCurrency:
    case adtPercentage:
      SortNumbers(UniqueValuesDouble, TUV2SUV);
      return;
    case adtDateTime:
    case adtDate:
    case adtTime:
    case adtDuration:
      SortNumbers(UniqueValuesDateTime, TUV2SUV);
      return;
    case adtBoolean: {
      const bool hasFalse = std::find(UniqueValuesBool.begin(), UniqueValuesBool.end(), 0) != UniqueValuesBool.end();
      const bool hasTrue = std::find_if(UniqueValuesBool.begin(), UniqueValuesBool.end(),
                                        [](uint8_t b) { return b != 0; }) != UniqueValuesBool.end();
      if (!hasFalse && !hasTrue) return;
      TUV2SUV.assign(UniqueValuesBool.size(), 0);
      if (hasFalse && hasTrue) {
        for (size_t i = 0; i < UniqueValuesBool.size(); ++i) TUV2SUV[i] = UniqueValuesBool[i] != 0 ? 1 : 0;
        UniqueValuesBool = {0, 1};
      } else {
        UniqueValuesBool = {static_cast<uint8_t>(hasTrue ? 1 : 0)};
      }
      return;
    }
    case adtSpecialValue:
      LU_ASSERT_REPORT(FUniqueValueCount == 0, "FUniqueValueCount == 0", __LINE__, "");
      LU_ASSERT_REPORT(TUV2SUV.empty(), "TUV2SUV.size() == 0", __LINE__, "");
      return;
    default:
      LU_ASSERT(false);
  }
}

void TAttribute::InitializeToValue(const std::string& text) {
  LU_ASSERT_REPORT(Initializing(), "Initializing()", __LINE__,
                   "InitializeToValue should only be called during initialization.");
  ClearOutput();
  ClearHashes();
  SetDataType(adtString);
  PrepareUniqueValues(1);
  const int32_t records = Table()->DataCount();
  FUniqueValueCount = records >= 1 ? 1 : 0;
  UniqueValuesString.Add(text);
  UniqueValueOfDataRecord.SetAll(records, 0);
  FinishUniqueValues(1);
  SetDataType(adtString);
  CheckOverrideInitialized();
}

void TAttribute::CheckCancel() {
  if (!IsCancelRequested()) return;
  InitializeToValue("User cancelled");
  CancelInitialize();
  throw InitializeError("User cancelled");
}

}  // namespace DudizezAzevoz

#include "tables/UVisualizationDataSet.h"

#include "StringConvert.h"
#include "SysUtils.h"
#include "UAssert.h"
#include "UStreams.h"
#include "UTextHelpers.h"
#include "lu/assert_not_null.h"
#include "log/ULogging.h"
#include "storage/streams/UEncryptedCompressedStream.h"
#include "storage/streams/UHashStream.h"
#include "storage/arrays/UHashedArray.h"
#include "storage/document/UStreamLoadSave.h"
#include "tables/UVisualizationDataSetHooks.h"
#include "text/UStringRoutines.h"


#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>
#include <span>

namespace DudizezAzevoz {

TAttributeValues::TAttributeValues() = default;

TAttributeValues::~TAttributeValues() = default;

void TAttributeValues::BeginUniqueValues(int32_t expected) {
  LU_ASSERT(!UniqueValuesHashes);
  LU_ASSERT_REPORT(UniqueValues().Count() == 0, "UniqueValues().empty()", __LINE__, "");
  UniqueValuesHashes = std::make_unique<THashedStringArray>(expected < 0 ? 0 : expected);
}

int32_t TAttributeValues::SetValue(int32_t record, std::string_view text) {
  LU_ASSERT(UniqueValuesHashes);
  FValuesHash.clear();
  const int32_t index = UniqueValuesHashes->AddOrFind(text);
  FValueIndexes.Set(record, index);
  return index;
}

void TAttributeValues::EndUniqueValues() {
  LU_ASSERT_REPORT(FUniqueValues.Count() == 0, "FUniqueValues.empty()", __LINE__, "");
  LU_ASSERT(UniqueValuesHashes);
  FUniqueValues = UniqueValuesHashes->TakeArray();
  UniqueValuesHashes.reset();
}

void TAttributeValues::SetWidthForUniqueCount(int32_t u) {
  // The width of the largest index that u values could need plus one: 11 values take 4 bits.
  FValueIndexes.SetBitsFor(u);
}

namespace {

// The first and the last w bytes of n (w <= n <= 2w), read before either is written.
template <size_t w>
void CopyOverlapping(char* to, const char* from, size_t n) {
  char head[w];
  char tail[w];
  std::memcpy(head, from, w);
  std::memcpy(tail, from + n - w, w);
  std::memcpy(to, head, w);
  std::memcpy(to + n - w, tail, w);
}

// n bytes from from to to: texts of 4 to 16 bytes, the common case, take two overlapping moves of a
// fixed size instead of a call.
void CopyText(char* to, const char* from, size_t n) {
  if (n >= 8 && n <= 16) {
    CopyOverlapping<8>(to, from, n);
  } else if (n >= 4 && n < 8) {
    CopyOverlapping<4>(to, from, n);
  } else if (n > 0) {
    std::memcpy(to, from, n);
  }
}

}  // namespace

void TAttributeValues::FillValues(int32_t capacity, int32_t count,
                                  const std::function<std::string_view(int32_t)>& textOf) {
  ClearValues();
  BeginUniqueValues(capacity);
  try {
    FValueIndexes = TArrayOfValueIndexPacked();
    FValueIndexes.SetIndBits(3);
    FValueIndexes.SetLength(count);
    // A block of texts at a time through the bulk lookup, which overlaps the cache misses of
    // neighbouring records; the same indexes as one SetValue per record. A text's view need
    // only last until the next call, so the block's texts are copied.
    constexpr int32_t Block = 4096;
    const auto blockSize = static_cast<size_t>(std::clamp(count, 0, Block));
    std::vector<char> chars(blockSize * 16);
    std::vector<size_t> ends(blockSize);
    std::vector<std::string_view> texts(blockSize);
    std::vector<int32_t> indexes(blockSize);
    for (int32_t start = 0; start < count; start += Block) {
      const int32_t n = std::min(Block, count - start);
      size_t used = 0;
      for (int32_t k = 0; k < n; ++k) {
        const std::string_view text = textOf(start + k);
        const size_t length = text.size();
        if (used + length > chars.size()) chars.resize(std::max(chars.size() * 2, used + length));
        CopyText(chars.data() + used, text.data(), length);
        used += length;
        ends[static_cast<size_t>(k)] = used;
      }
      size_t from = 0;
      for (size_t k = 0; k < static_cast<size_t>(n); ++k) {
        texts[k] = std::string_view(chars.data() + from, ends[k] - from);
        from = ends[k];
      }
      UniqueValuesHashes->AddOrFindAll(std::span<const std::string_view>(texts.data(), static_cast<size_t>(n)),
                                       indexes);
      FValueIndexes.SetRun(start, indexes.data(), n);
    }
    FValuesHash.clear();
  } catch (...) {
    // The hash is closed in any case; the first failure is the one raised, a second one is logged.
    try {
      EndUniqueValues();
    } catch (const std::exception& e) {
      Log(std::string("Error: Unique values not closed: ") + e.what());
    }
    throw;
  }
  EndUniqueValues();
  SetWidthForUniqueCount(UniqueCount());
}

void TAttributeValues::SetValues(const std::vector<std::string>& texts) {
  LU_ASSERT(texts.size() <= static_cast<size_t>(std::numeric_limits<int32_t>::max()));
  const auto n = static_cast<int32_t>(texts.size());
  FillValues(n, n, [&texts](int32_t i) { return std::string_view(texts[static_cast<size_t>(i)]); });
}

void TAttributeValues::ClearValues() {
  LU_ASSERT(!UniqueValuesHashes);
  FUniqueValues.Clear();
}

const TMemoryMappedStrings& TAttributeValues::UniqueValues() const {
  LU_ASSERT(!UniqueValuesHashes);
  return FUniqueValues;
}

std::string_view TAttributeValues::ValueString(int32_t record) const {
  if (record < 0 || record >= FValueIndexes.Length()) return {};
  const int32_t index = FValueIndexes.Get(record);
  if (index < 0) return {};
  const TMemoryMappedStrings& values = UniqueValues();
  LU_ASSERT(static_cast<uint64_t>(index) < values.Count());
  return values.Get(static_cast<uint64_t>(index));
}

std::string TAttributeValues::ValuesHash() {
  if (FValuesHash.empty()) {
    // The packed indexes are hashed as they are written, without a copy of them.
    THashStream packed;
    const TLoadSave ls(lseSaveXML, TVersionSet(ValuesHashMajorVersion, {}), TVersionSet(ValuesHashMinorVersion, {}));
    FValueIndexes.tofromStream(ls, packed);
    uint8_t digest[20];
    packed.Finalize(digest);
    FValuesHash = MD5HexOfStrings(UniqueValues()) + BytesToHex(digest, sizeof digest);
  }
  return FValuesHash;
}

TDataSetColumn::TDataSetColumn() = default;

TDataSetColumn::~TDataSetColumn() = default;

bool ColumnNameLess(const std::unique_ptr<TDataSetColumn>& a, const std::unique_ptr<TDataSetColumn>& b) {
  const int32_t c = CompareText(a->Name, b->Name);
  if (c != 0) return c < 0;
  return CompareCaseSensitive(b->Name, a->Name) < 0;
}

IDataRunContext::~IDataRunContext() = default;

TVisualizationDataSet::TVisualizationDataSet() = default;

TVisualizationDataSet::~TVisualizationDataSet() = default;

void TVisualizationDataSet::Clear() {
  FColumns.clear();
  FColumnIndex.clear();
  FIndexedCount = 0;
  FNextNumbers.clear();
  FRecordCount = 0;
  FRunInformation = TDataRunInformation();
}

size_t TVisualizationDataSet::TNameHash::operator()(std::string_view name) const {
  // FNV-1a over the bytes as CompareText folds them, so that names it finds equal hash alike.
  uint64_t hash = 14695981039346656037u;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    hash ^= byte >= 'a' && byte <= 'z' ? uint64_t{byte} - ('a' - 'A') : uint64_t{byte};
    hash *= 1099511628211u;
  }
  return static_cast<size_t>(hash);
}

bool TVisualizationDataSet::TNameEqual::operator()(std::string_view a, std::string_view b) const {
  return SameText(a, b);
}

int64_t TVisualizationDataSet::IndexLookup(std::string_view name) const {
  if (FIndexedCount != FColumns.size()) return IndexOutOfDate;
  const auto found = FColumnIndex.find(name);
  if (found == FColumnIndex.end()) return -1;
  // Columns reordered from outside are no longer where the index has them; a miss still holds.
  const size_t position = found->second;
  if (position >= FColumns.size() || !SameText(FColumns[position]->Name, name)) return IndexOutOfDate;
  return static_cast<int64_t>(position);
}

int64_t TVisualizationDataSet::ColumnPosition(std::string_view name) const {
  if (const int64_t indexed = IndexLookup(name); indexed != IndexOutOfDate) return indexed;
  for (size_t i = 0; i < FColumns.size(); ++i) {
    if (CompareText(FColumns[i]->Name, name) == 0) return static_cast<int64_t>(i);
  }
  return -1;
}

int64_t TVisualizationDataSet::IndexedColumnPosition(std::string_view name) {
  if (const int64_t indexed = IndexLookup(name); indexed != IndexOutOfDate) return indexed;
  RebuildColumnIndex();
  return ColumnPosition(name);
}

void TVisualizationDataSet::RebuildColumnIndex() {
  FColumnIndex.clear();
  FColumnIndex.reserve(FColumns.size());
  // Of names equal but for case the first stays, as the scan finds it.
  for (size_t i = 0; i < FColumns.size(); ++i) FColumnIndex.try_emplace(FColumns[i]->Name, i);
  FIndexedCount = FColumns.size();
  // Columns may have gone, and with them numbers that were taken.
  FNextNumbers.clear();
}

bool TVisualizationDataSet::HasColumn(std::string_view name) const { return ColumnPosition(name) >= 0; }

TDataSetColumn* TVisualizationDataSet::FindAttributeValues(const std::string& name) const {
  const int64_t position = ColumnPosition(Trim(name));
  return position < 0 ? nullptr : FColumns[static_cast<size_t>(position)].get();
}

TDataSetColumn* TVisualizationDataSet::AppendColumn(const std::string& name) {
  const bool indexed = FIndexedCount == FColumns.size();
  auto column = std::make_unique<TDataSetColumn>();
  column->Name = name;
  FColumns.push_back(std::move(column));
  if (indexed) {
    FColumnIndex.try_emplace(name, FColumns.size() - 1);
    FIndexedCount = FColumns.size();
  }
  return FColumns.back().get();
}

TDataSetColumn* TVisualizationDataSet::FindOrAddColumn(const std::string& name) {
  const std::string trimmed = Trim(name);
  const int64_t position = IndexedColumnPosition(trimmed);
  if (position >= 0) return FColumns[static_cast<size_t>(position)].get();
  return AppendColumn(trimmed);
}

TDataSetColumn* TVisualizationDataSet::AppendNumberedColumn(const std::string& base) {
  // Starting where the last search for this base stopped keeps many equal names linear. The number
  // found free is kept, not the next one: a base with leading blanks finds the column of the trimmed
  // candidate and takes no number. Columns gone since then free their numbers: the rebuild forgets.
  if (FIndexedCount != FColumns.size()) RebuildColumnIndex();
  const auto next = FNextNumbers.find(base);
  int64_t k = next == FNextNumbers.end() ? 2 : next->second;
  while (IndexedColumnPosition(base + IntToStr(k)) >= 0) ++k;
  FNextNumbers.insert_or_assign(base, k);
  return FindOrAddColumn(base + IntToStr(k));
}

TDataSetColumn* TVisualizationDataSet::AddColumn(const std::string& name) {
  if (!name.empty() && IndexedColumnPosition(name) < 0) return FindOrAddColumn(name);
  if (name.empty()) {
    FEmptyColumnNames = true;
    return AppendNumberedColumn("A");
  }
  FDuplicateColumnNames = true;
  return AppendNumberedColumn(name);
}

// A stored name that matches an earlier column after trimming gets a number instead of that column:
// read into the same column, the second block of values would replace the first and the columns after
// it would no longer match their names.
TDataSetColumn* TVisualizationDataSet::AddReadColumn(const std::string& name) {
  const std::string trimmed = Trim(name);
  if (IndexedColumnPosition(trimmed) < 0) return AppendColumn(trimmed);
  // The load then warns of the renamed column, which would otherwise come back under another name unsaid.
  FDuplicateColumnNames = true;
  return AppendNumberedColumn(trimmed.empty() ? "A" : trimmed);
}

}  // namespace DudizezAzevoz

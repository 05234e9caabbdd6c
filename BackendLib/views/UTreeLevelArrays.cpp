#include "views/UTreeLevelArrays.h"

#include "UAssert.h"
#include "storage/document/UStreamLoadSave.h"
#include "tables/UTable.h"
#include "uid/UUID.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <mutex>

namespace DudizezAzevoz {

std::optional<uint64_t> ValueIndexPosition(TValueIndex valueIndex, uint64_t storedSize) {
  if (valueIndex < -SpecialValueIndexCount) return std::nullopt;
  const auto position = static_cast<uint64_t>(static_cast<int64_t>(valueIndex) + SpecialValueIndexCount);
  if (position >= storedSize) return std::nullopt;
  return position;
}

void TValueIndexFlags::Reset(int32_t positiveSize) {
  FFlags.assign(static_cast<std::size_t>(positiveSize < 0 ? 0 : positiveSize) + offset, 0);
}

int64_t TValueIndexFlags::size() const {
  if (FFlags.size() < offset) lu::ReportAssertionFailureNoThrow("inherited::size() >= offset", {});
  return static_cast<int64_t>(FFlags.size()) - static_cast<int64_t>(offset);
}

bool TValueIndexFlags::Get(TValueIndex valueIndex) const {
  const std::optional<uint64_t> position = ValueIndexPosition(valueIndex, FFlags.size());
  return position && FFlags[*position] != 0;
}

bool TValueIndexFlags::Set(TValueIndex valueIndex, bool value) {
  const std::optional<uint64_t> position = ValueIndexPosition(valueIndex, FFlags.size());
  if (!position) return false;
  FFlags[*position] = value ? 1 : 0;
  return true;
}

namespace {

// The kept vectors of one element type, largest first.
template <class T>
class TKeptVectors {
 public:
  std::vector<T> Take(uint64_t n) {
    const std::lock_guard lock(FMutex);
    // The smallest that holds n, so that a larger one stays for a larger build.
    for (size_t i = FVectors.size(); i-- > 0;) {
      if (FVectors[i].capacity() < n) continue;
      std::vector<T> taken = std::move(FVectors[i]);
      FVectors.erase(FVectors.begin() + static_cast<std::ptrdiff_t>(i));
      // Within the old size nothing is written; only growth value-initializes.
      taken.resize(n);
      return taken;
    }
    return {};
  }
  void Give(std::vector<T>&& vector) {
    if (vector.capacity() * sizeof(T) < TreeArrayPool::PooledBytes) return;
    const std::lock_guard lock(FMutex);
    FVectors.push_back(std::move(vector));
    std::sort(FVectors.begin(), FVectors.end(),
              [](const std::vector<T>& a, const std::vector<T>& b) { return a.capacity() > b.capacity(); });
    if (FVectors.size() > MostKept) FVectors.resize(MostKept);
  }

 private:
  // The records level's arrays of one tree and of the one built beside it.
  static constexpr size_t MostKept = 2;
  std::mutex FMutex;
  std::vector<std::vector<T>> FVectors;
};

// Never destroyed: a tree that lives until the program ends gives its arrays back after the static
// objects are gone.
template <class T>
TKeptVectors<T>& Kept() {
  static auto* const kept = new TKeptVectors<T>;
  return *kept;
}

}  // namespace

namespace TreeArrayPool {

std::vector<int32_t> TakeInt32(uint64_t n) { return Kept<int32_t>().Take(n); }
std::vector<TDataRecord> TakeRecords(uint64_t n) { return Kept<TDataRecord>().Take(n); }
std::vector<double> TakeDoubles(uint64_t n) { return Kept<double>().Take(n); }
void Give(std::vector<int32_t>&& vector) { Kept<int32_t>().Give(std::move(vector)); }
void Give(std::vector<TDataRecord>&& vector) { Kept<TDataRecord>().Give(std::move(vector)); }
void Give(std::vector<double>&& vector) { Kept<double>().Give(std::move(vector)); }

}  // namespace TreeArrayPool

void tofromStreamTableRef(const TLoadSave& ls, TStream& stream, const TTable* table) {
  const TUID itemUID = table != nullptr ? table->UID() : TUID();
  TUID loadedUID = itemUID;
  ls.tofromBinaryUID(stream, loadedUID);
  if (IsSavingContext(ls)) return;
  if (table == nullptr) {
    const TUID& emptyUID = loadedUID;
    LU_ASSERT(emptyUID.empty());
  } else {
    LU_ASSERT(itemUID == loadedUID);
  }
}

namespace {

// Display names by TAttributeDataType value; the deprecated and internal kinds have none.
constexpr std::array<std::string_view, TAttributeDataType::Count> DataTypeDisplayNames = {
    "Text", "Integer", "Double", "Date + Time", "Date", "Time", "Duration", "Currency", "Percentage", "", "", "NULL",
    "Boolean", ""};

}  // namespace

std::string DataTypeNames(TAttributeDataTypeSet set, std::string_view separator) {
  std::string text;
  for (int32_t type = 0; type < TAttributeDataType::Count; ++type) {
    if (!set.Contains(static_cast<TAttributeDataTypeDef>(type))) continue;
    text += DataTypeDisplayNames[static_cast<std::size_t>(type)];
    text += separator;
  }
  if (text.size() >= separator.size()) text.resize(text.size() - separator.size());
  return text;
}

}  // namespace DudizezAzevoz

#include "views/UTreeLevelArrays.h"

#include "UAssert.h"
#include "storage/document/UStreamLoadSave.h"
#include "tables/UTable.h"
#include "uid/UUID.h"

#include <array>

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

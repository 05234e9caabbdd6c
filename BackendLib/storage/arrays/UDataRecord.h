#pragma once

#include <cstdint>

namespace DudizezAzevoz {

// One record of a table: its position in the table.
struct TDataRecord {
  int32_t Index = 0;

  constexpr TDataRecord() = default;
  constexpr explicit TDataRecord(int32_t index) : Index(index) {}
  bool operator==(const TDataRecord&) const = default;
};
static_assert(sizeof(TDataRecord) == 4, "records are stored in arrays as their 32-bit index");

}  // namespace DudizezAzevoz

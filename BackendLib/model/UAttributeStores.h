#pragma once

#include "UEnumerations.h"
#include "storage/arrays/UArrayOfValueIndexPacked.h"
#include "storage/arrays/UMemoryMappedFile.h"

#include <cstdint>

namespace DudizezAzevoz {

// An attribute's value stores as a pass over many records reads them in place: the value index of
// every record and the sorted unique numbers. The attribute hands them out
// (TTableItem::AttributeStores), so that the engines read them without knowing the attribute's
// class; the pointers stay valid while the attribute lives, so a caller fetches them once per pass.
struct TAttributeStores {
  const TArrayOfValueIndexPacked* ValueIndexes = nullptr;
  const TMemoryMappedFileArray<int64_t>* Integers = nullptr;
  const TMemoryMappedFileArray<double>* Doubles = nullptr;
  // The stored data type, read without initializing the attribute.
  const TAttributeDataType* DataType = nullptr;

  // False for an item without stores of its own.
  explicit operator bool() const { return ValueIndexes != nullptr; }
};

}  // namespace DudizezAzevoz

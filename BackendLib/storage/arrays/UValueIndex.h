#pragma once

#include "storage/arrays/UArrayOfValueIndexPacked.h"

#include <cstdint>

namespace DudizezAzevoz {

// The position of a value in an item's sorted list of unique values (0 to UniqueValueCount - 1),
// or one of the special codes below.
using TValueIndex = int32_t;

// The values that a grouping leaves over, shown as one value.
inline constexpr TValueIndex RestValueIndex = -1337;
// The answer of a text lookup that found nothing; never stored.
inline constexpr TValueIndex NotFoundValueIndex = -5;
// An item that depends on itself.
inline constexpr TValueIndex CircularReferenceValueIndex = -4;
// The item or the record's value could not be computed.
inline constexpr TValueIndex ErrorValueIndex = -3;
// No value; also the value index of "no record".
inline constexpr TValueIndex EmptyValueIndex = -2;
// The value is not in the input.
inline constexpr TValueIndex UnknownValueIndex = -1;
// Arrays with one entry per value index, specials included, keep value index v at v + 4
// (SpecialValueIndexCount, from the packed per-record arrays that store them so).

}  // namespace DudizezAzevoz

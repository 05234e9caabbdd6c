#pragma once

// The read-only tables and text maps over the shared enumerations, built before main runs. A table that
// does not give every value exactly once stops the program at start-up.

#include "UEnumerations.h"
#include "lu/enum_text_map.h"
#include "lu/enums.h"

#include <cstdint>
#include <string>

namespace DudizezAzevoz {

using enums::EnumArray;
using enums::EnumFromText;
using enums::EnumName;
using enums::EnumTextMap;
using enums::EnumTypeName;

// The two databases with patch scripts: 0 the end-user database, 1 the super-admin database.
inline constexpr int DatabaseKindCount = 2;
// Rectangle positions of files older than major version 111 were numbered 0..6.
inline constexpr int OldRectanglePositionCount = 7;

#define LU_TEXT_MAP(Name, Key, Value) extern const EnumTextMap<Key, Value> Name;
#define LU_TABLE(Name, Key, Element, Count) extern const EnumArray<Key, Element, Count> Name;
#define LU_NAME_TABLE(Name, Key) extern const EnumArray<Key, std::string> Name;
#include "UEnumTables.def"

}  // namespace DudizezAzevoz

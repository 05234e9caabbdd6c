#include "UEnumTables.h"

namespace DudizezAzevoz {

// The tables whose value counts code elsewhere relies on.
static_assert(TAttributeDataType::Count == 14);
static_assert(TInputDataType::Count == 16);
static_assert(TKivVarType::Count == 13);
static_assert(TListUsedType::Count == 15);
static_assert(TApplicationIssueType::Count == 24);
static_assert(TProfileTimingCategory::Count == 28);
static_assert(TDashboardItemDifferences::Count == 28);
static_assert(TMapAttributeType::Count == 38);
static_assert(sizeof(TDirection) == 4);

// Definition order is initialisation order: a row may read a table defined above it.
#define LU_TEXT_MAP(Name, Key, Value) const EnumTextMap<Key, Value> Name {
#define LU_TABLE(Name, Key, Element, Count) const EnumArray<Key, Element, Count> Name {
#define LU_NAME_TABLE(Name, Key) const EnumArray<Key, std::string> Name = enums::NamesOf<Key>();
#define LU_ROW(key, element) {key, element},
#define LU_END \
  }            \
  ;
#include "UEnumTables.def"

}  // namespace DudizezAzevoz

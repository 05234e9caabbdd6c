#pragma once

#include "tableitems/UTableItem.h"

#include <string>
#include <utility>

namespace DudizezAzevoz {

// A class's registration under a name (its exact-type test and its creator), made in the class's own
// unit: a registry that names the class in a table of kinds needs no header of it. Each class the
// registry takes so has MODEL_TABLE_ITEM_ENTRY(Class) in its unit; one that lacks it fails to link.
template <class Class>
TTableItem::TTypeList::Entry TableItemEntry(std::string name);

}  // namespace DudizezAzevoz

// At namespace DudizezAzevoz, in the unit that defines the class.
#define MODEL_TABLE_ITEM_ENTRY(Class)                                    \
  template <>                                                            \
  TTableItem::TTypeList::Entry TableItemEntry<Class>(std::string name) { \
    return lu::StringAndType<Class>(std::move(name));                    \
  }

// In the registry's unit, at namespace DudizezAzevoz: the class and its entry, made elsewhere.
#define MODEL_TABLE_ITEM_ENTRY_ELSEWHERE(Class) \
  class Class;                                  \
  template <>                                   \
  TTableItem::TTypeList::Entry TableItemEntry<Class>(std::string name);

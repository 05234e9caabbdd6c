#pragma once

// The plain attribute is a class of the test and benchmark programs only; the program knows no such
// class. A benchmark that makes one registers it first, so that saving, loading, cloning and naming
// the item work as in the tests.

#include "attributes/UAttributePlain.h"
#include "lu/typelist.h"
#include "tableitems/UTableItem.h"

#include <mutex>

namespace lu_bench {

// Once a process, before the first plain attribute is made; a second call does nothing.
inline void RegisterPlainAttribute() {
  static std::once_flag once;
  std::call_once(once, [] {
    using DudizezAzevoz::TTableItem;
    if (TTableItem::TypeList().FindByName("AttributePlain") == nullptr)
      DudizezAzevoz::AddTableItemTypeOfTestProgram(lu::StringAndType<DudizezAzevoz::TAttributePlain>("AttributePlain"),
                                                   "Plain attribute");
  });
}

}  // namespace lu_bench

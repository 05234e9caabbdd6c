// The registry of the table classes, built from UTableTypes.def before main runs: the one place that
// knows every table class.

#include "UAssert.h"
#include "data/UTableDatasource.h"
#include "data/UTableEdit.h"
#include "data/UTableJoin.h"
#include "data/UTablePersistent.h"
#include "data/UTableSystem.h"
#include "tables/UTable.h"

namespace DudizezAzevoz {

namespace {

TTable::TTypeList BuildTableTypes() {
  return {
#define MODEL_TABLE_TYPE(Class, tag, human) lu::StringAndType<Class>(tag),
#include "tables/UTableTypes.def"
  };
}

TTable::TTypeList BuildTableHumanNames() {
  return {
#define MODEL_TABLE_TYPE(Class, tag, human) lu::StringAndType<Class>(human),
#include "tables/UTableTypes.def"
  };
}

}  // namespace

const TTable::TTypeList& TTable::TypeList() {
  static const TTypeList list = BuildTableTypes();
  return list;
}

const TTable::TTypeList TableTypeHumanNames = BuildTableHumanNames();

namespace {

// Every class has a human name, and every tag is its own: a row given to one list only, or a tag given
// twice, stops the program at start-up.
[[maybe_unused]] const bool TableHumanNamesComplete = [] {
  LU_ASSERT_REPORT(TableTypeHumanNames.List.size() == TTable::TypeList().List.size(),
                   "TableTypeHumanNames.List.size() == TTable::TypeList().List.size()", __LINE__, "");
  TTable::TypeList().CheckNames("TTable::TypeList");
  return true;
}();

}  // namespace

}  // namespace DudizezAzevoz

#pragma once

// Tables of plain attributes built from columns, and levels of their records, for the expression
// tests that evaluate against real tables.

#include "attributes/AttributeTesting.h"
#include "ukiv/KivTesting.h"
#include "views/TreeLevelTesting.h"
#include "views/UTreeLevel.h"

#include <memory>
#include <numeric>
#include <string>
#include <vector>

namespace lu_test {

struct KivColumn {
  std::string Name;
  DudizezAzevoz::TAttributeDataType Type;
  std::vector<std::string> Values;  // one text per record, standard format
};

// An opened application in which the tests add tables of columns; expressions compile against it.
class KivTableFixture : public attribute_test::AttributeFixture {
 protected:
  // A table with one plain attribute per column; the record count is the longest column's.
  DudizezAzevoz::TTable* AddKivTable(const std::string& name, const std::vector<KivColumn>& columns) {
    size_t records = 0;
    for (const KivColumn& column : columns) records = std::max(records, column.Values.size());
    DudizezAzevoz::TTable* table =
        AddTestTable(name, DudizezAzevoz::TUID::CreateUnique(), static_cast<int32_t>(records));
    for (const KivColumn& column : columns) {
      attribute_test::AddPlainAttribute(table, column.Name, column.Type, column.Values);
    }
    return table;
  }
  static DudizezAzevoz::TTableItem* AttributeOf(DudizezAzevoz::TTable* table, const std::string& name) {
    return table->AttributeAt(table->IndexOfAttributeName(DudizezAzevoz::afUser, name));
  }
  // A level whose nodes are all records of the table, in order.
  static std::unique_ptr<DudizezAzevoz::TTreeLevel> RecordLevel(const DudizezAzevoz::TTable* table) {
    std::vector<int32_t> records(static_cast<size_t>(table->DataCount()));
    std::iota(records.begin(), records.end(), 0);
    return DudizezAzevoz::TTreeLevel::OfRecords(records);
  }
  std::unique_ptr<DudizezAzevoz::TKiv> Compile(const std::string& text, std::vector<DudizezAzevoz::TTable*> tables,
                                               KivOptions options = {}) {
    options.DataSet = &DataSet;
    options.Tables = std::move(tables);
    return CompileKiv(text, options);
  }
};

}  // namespace lu_test

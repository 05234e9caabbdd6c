#pragma once

// Tables with plain attributes for the tests of attributes and of what reads them.

#include "attributes/UAttributePlain.h"
#include "tables/TableTesting.h"

#include <memory>
#include <string>
#include <vector>

namespace attribute_test {

using namespace DudizezAzevoz;

// Adds a plain attribute with the values (one text per record, standard format) to the table.
inline TAttributePlain* AddPlainAttribute(TTable* table, const std::string& name, TAttributeDataType type,
                                          std::vector<std::string> values) {
  return static_cast<TAttributePlain*>(
      table->AddAttribute(std::make_unique<TAttributePlain>(nullptr, name, type, std::move(values)), false, false));
}

// An opened application with one table "T" of the given record count, in which plain attributes are made.
class AttributeFixture : public table_test::TableSetFixture {
 protected:
  table_test::TTestTable* Table = nullptr;

  table_test::TTestTable* MakeTable(int32_t records, const std::string& name = "T") {
    Table = AddTestTable(name, TUID::CreateUnique(), records);
    return Table;
  }
  // A table with one record per value and the attribute over it.
  TAttributePlain* Plain(TAttributeDataType type, std::vector<std::string> values, const std::string& name = "A") {
    if (!Table) MakeTable(static_cast<int32_t>(values.size()));
    return AddPlainAttribute(Table, name, type, std::move(values));
  }
};

}  // namespace attribute_test

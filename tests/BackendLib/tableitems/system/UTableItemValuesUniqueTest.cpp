/*
 * Tests the table item that tells whether the records of an attribute hold distinct, non-empty
 * values. The fixture asks for the item by the UID of its input, and a repeated request gives the
 * same item, so a test can read the output and the item's state through separate calls. New input
 * values de-initialize the item, and the next request for its output computes it afresh.
 */
#include "tableitems/system/UTableItemValuesUnique.h"

#include "fixtures/attributes/AttributeTesting.h"
#include "fixtures/common/ErrorText.h"
#include "storage/UInitializeError.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::AddPlainAttribute;
using lu_test::AttributeFixture;
using lu_test::ErrorText;

class ValuesUnique : public AttributeFixture {
 protected:
  TTableItemValuesUnique* IsUnique(const TUID& uid) {
    return CreateValuesUniqueItem(*Table, "is unique", taUniqueValuesUnique, aaPrivate, uid);
  }
  bool Unique(const TUID& uid) {
    return static_cast<TTableItemValuesUnique::TOutput*>(IsUnique(uid)->InitializedOutput())->FValuesUnique;
  }
};

TEST_F(ValuesUnique, TrueWhenNoTwoRecordsShareAValue) {
  // An empty value counts against uniqueness by itself: OneEmptyValue holds three different texts,
  // "a", "b" and "", and still expects false. A table without records expects true.
  const struct {
    const char* name;
    std::vector<std::string> values;
    bool unique;
  } rows[] = {
      {"ThreeValues", {"a", "b", "c"}, true},
      {"ARepeatedValue", {"a", "b", "a"}, false},
      {"TwoEmptyValues", {"a", "", ""}, false},
      {"OneEmptyValue", {"a", "b", ""}, false},
      {"OneRecord", {"a"}, true},
      {"NoRecords", {}, true},
  };
  for (const auto& row : rows) {
    MakeTable(static_cast<int32_t>(row.values.size()), row.name);
    TAttributePlain* a = AddPlainAttribute(Table, "A", adtString, row.values);
    EXPECT_EQ(Unique(a->UID()), row.unique) << row.name;
    EXPECT_TRUE(IsUnique(a->UID())->FFatalErrors.empty()) << row.name;
  }
}

TEST_F(ValuesUnique, OneItemPerInputFollowingItsChanges) {
  TAttributePlain* a = Plain(adtInteger, {"1", "2", "3"});
  TTableItemValuesUnique* item = IsUnique(a->UID());
  EXPECT_EQ(item->TypeName(), "TTableItemValuesUnique");
  EXPECT_EQ(item->DisplayName(), "is unique");
  EXPECT_TRUE(Unique(a->UID()));
  EXPECT_EQ(item->Dependencies(), std::set<TUID>{a->UID()});
  EXPECT_EQ(IsUnique(a->UID()), item);
  a->SetValues(adtInteger, {"3", "2", "3"});
  EXPECT_FALSE(item->Initialized());
  EXPECT_FALSE(Unique(a->UID()));
}

TEST_F(ValuesUnique, AnInputIsRequired) {
  MakeTable(2);
  TTable* other = AddTestTable("Other", TUID(0x77, 0x77), 2);
  TAttributePlain* foreign = AddPlainAttribute(other, "F", adtInteger, {"1", "2"});
  // The inputs are a UID that names no item, an attribute of another table and the empty UID. They
  // end in the same error: EnsureInitialized records it in FFatalErrors without throwing, while
  // InitializedOutput throws it behind the prefix "Initialize Errors: ".
  for (const TUID& uid : {TUID(0x99, 0x99), foreign->UID(), TUID()}) {
    TTableItemValuesUnique* item = IsUnique(uid);
    item->EnsureInitialized();
    EXPECT_EQ(item->FFatalErrors, std::set<std::string>{"are values unique: input is not optional."})
        << uid.ToString();
    EXPECT_EQ(ErrorText<InitializeError>([&] { item->InitializedOutput(); }),
              "Initialize Errors: are values unique: input is not optional.")
        << uid.ToString();
  }
}

}  // namespace
}  // namespace DudizezAzevoz

/*
 * Tests a table item that tells whether an attribute's value indexes never decrease from one
 * record to the next. The fixture creates the item for an attribute's UID, and reading its output
 * initializes it. The tests check the result for edge cases, the reuse of one item per input, its
 * renewal after the input changes, and the error when no usable input exists.
 */
#include "tableitems/system/UTableItemAreRecordsSorted.h"

#include "fixtures/attributes/AttributeTesting.h"
#include "fixtures/common/ErrorText.h"
#include "storage/UInitializeError.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::AddPlainAttribute;
using lu_test::AttributeFixture;
using lu_test::ErrorText;

class AreRecordsSorted : public AttributeFixture {
 protected:
  TTableItemAreRecordsSorted* IsSorted(const TUID& uid) {
    return TTableItemAreRecordsSorted::Create(*Table, "is sorted", taAreRecordsSorted, aaPrivate, uid);
  }
  bool Sorted(const TUID& uid) {
    // InitializedOutput throws when the item has fatal errors, so this helper suits valid inputs
    // only.
    return static_cast<TTableItemAreRecordsSorted::TOutput*>(IsSorted(uid)->InitializedOutput())->FSorted;
  }
};

TEST_F(AreRecordsSorted, TrueWhenTheValueIndexNeverDecreases) {
  const struct {
    const char* name;
    std::vector<std::string> values;
    // Texts that are not integers, such as "x", get the error index, which sorts before the empty
    // one, and both come before real values. That is why "x", "", "1" is sorted and "1", "" is
    // not. With fewer than two records nothing can decrease.
    bool sorted;
  } rows[] = {
      {"Ascending", {"1", "2", "2", "3"}, true},
      {"EmptyBeforeValues", {"", "", "1", "3"}, true},
      {"ErrorBeforeEmpty", {"x", "", "1"}, true},
      {"OneDecreaseAtTheEnd", {"1", "2", "3", "2"}, false},
      {"EmptyAfterAValue", {"1", ""}, false},
      {"OneRecord", {"7"}, true},
      {"NoRecords", {}, true},
  };
  for (const auto& row : rows) {
    MakeTable(static_cast<int32_t>(row.values.size()), row.name);
    TAttributePlain* a = AddPlainAttribute(Table, "A", adtInteger, row.values);
    EXPECT_EQ(Sorted(a->UID()), row.sorted) << row.name;
    EXPECT_TRUE(IsSorted(a->UID())->FFatalErrors.empty()) << row.name;
  }
}

TEST_F(AreRecordsSorted, OneItemPerInputFollowingItsChanges) {
  TAttributePlain* a = Plain(adtInteger, {"1", "2", "3"});
  TTableItemAreRecordsSorted* item = IsSorted(a->UID());
  EXPECT_EQ(item->TypeName(), "TTableItemAreRecordsSorted");
  EXPECT_EQ(item->HumanTypeName(), "Internal:TTableItemAreRecordsSorted");
  EXPECT_EQ(item->Name(), "is_sorted_" + item->UID().ToString());
  EXPECT_EQ(item->DisplayName(), "is sorted");
  EXPECT_EQ(item->TypedSettings().ForAttribute.UID, a->UID());
  EXPECT_TRUE(Sorted(a->UID()));
  EXPECT_EQ(item->Dependencies(), std::set<TUID>{a->UID()});
  EXPECT_EQ(IsSorted(a->UID()), item);
  // Changing the values de-initializes the dependent item at once; the next read of its output
  // computes the new answer.
  a->SetValues(adtInteger, {"3", "2", "1"});
  EXPECT_FALSE(item->Initialized());
  EXPECT_FALSE(Sorted(a->UID()));
  TAttributePlain* b = AddPlainAttribute(Table, "B", adtInteger, {"1", "1", "1"});
  EXPECT_NE(IsSorted(b->UID()), item);
}

TEST_F(AreRecordsSorted, AnInputIsRequired) {
  MakeTable(2);
  TTable* other = AddTestTable("Other", TUID(0x77, 0x77), 2);
  TAttributePlain* foreign = AddPlainAttribute(other, "F", adtInteger, {"1", "2"});
  // An unknown UID, an attribute of another table and an empty UID are all treated as a missing
  // input.
  for (const TUID& uid : {TUID(0x99, 0x99), foreign->UID(), TUID()}) {
    TTableItemAreRecordsSorted* item = IsSorted(uid);
    // This call records the error in the item and returns, whereas InitializedOutput below throws
    // it with a prefix.
    item->EnsureInitialized();
    EXPECT_EQ(item->FFatalErrors, std::set<std::string>{"are-records-sorted table item: input is not optional."})
        << uid.ToString();
    EXPECT_EQ(ErrorText<InitializeError>([&] { item->InitializedOutput(); }),
              "Initialize Errors: are-records-sorted table item: input is not optional.")
        << uid.ToString();
  }
}

}  // namespace
}  // namespace DudizezAzevoz

#include "fixtures/common/ErrorText.h"
#include "fixtures/data/JoinTesting.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace lu_test;

class JoinAttributes : public JoinFixture {
 protected:
  // An attribute added to the table the way an application adds one: with propagation.
  TTableItem* AddToSource(TTable& table, const std::string& name, AttributeAvailability availability = aaPublic,
                          TTmpAttributeUse use = taNone) {
    auto item = std::make_unique<TAttributePlain>(nullptr, name, adtString, std::vector<std::string>(3, "v"));
    item->FAvailability = availability;
    item->TempAttributeFor = use;
    return table.AddAttribute(std::move(item), true, false);
  }
  static int32_t JoinItemCount(const TTable& table) {
    int32_t count = 0;
    for (const auto& attribute : table.FAttributeArray) count += attribute->Typeid == attJoin ? 1 : 0;
    return count;
  }
};

// A new public attribute of a source table gets one join attribute per leaf over that table, hidden
// on a path whose settings hide new attributes; a private one gets none.
TEST_F(JoinAttributes, NewAttributesOfASourcePropagate) {
  TTableJoin* self = AddJoin("SelfJoin", TUID(0x62, 6), Cases->UID(), Cases->UID());
  self->GetTableInfo(PathEvents).AutoHideAttrs = true;
  const int32_t joinedBefore = JoinItemCount(*Join);

  TTableItem* added = AddToSource(*Cases, "Region");
  TTableItemJoin* left = self->GetExistingJoinAttribute(added->UID(), PathCases);
  TTableItemJoin* right = self->GetExistingJoinAttribute(added->UID(), PathEvents);
  ASSERT_NE(left, nullptr);
  ASSERT_NE(right, nullptr);
  EXPECT_NE(left, right);
  EXPECT_EQ(left->Availability(), aaPublic);
  EXPECT_EQ(right->Availability(), aaHidden);
  EXPECT_EQ(left->TempAttributeFor, taNone);
  EXPECT_EQ(left->OriginalAttribute.Attribute.Name, "");
  EXPECT_EQ(JoinItemCount(*Join), joinedBefore + 1) << "the other join reaches Cases once";
  EXPECT_NE(Join->GetExistingJoinAttribute(added->UID(), PathCases), nullptr);

  const int32_t before = JoinItemCount(*self);
  AddToSource(*Cases, "Secret", aaPrivate);
  EXPECT_EQ(JoinItemCount(*self), before);
}

// A source attribute made private leaves the join (its unused join attribute goes without a ghost);
// made public again, it comes back.
TEST_F(JoinAttributes, APrivateSourceAttributeLeavesTheJoin) {
  TTableItem* added = AddToSource(*Cases, "Region");
  ASSERT_NE(Join->GetExistingJoinAttribute(added->UID(), PathCases), nullptr);
  const TUID joinItem = Join->GetExistingJoinAttribute(added->UID(), PathCases)->UID();
  const int32_t count = Join->AttributeCount();

  added->SetAvailability(aaPrivate);
  EXPECT_EQ(Join->GetExistingJoinAttribute(added->UID(), PathCases), nullptr);
  EXPECT_EQ(DataSet.GetAttributeByUIDNoCreate(joinItem), nullptr) << "no ghost for an unused join attribute";
  EXPECT_EQ(Join->AttributeCount(), count - 1);

  added->SetAvailability(aaPublic);
  EXPECT_NE(Join->GetExistingJoinAttribute(added->UID(), PathCases), nullptr);
  EXPECT_EQ(Join->AttributeCount(), count);
}

// The join attribute of a computed join reads through its path's map from the start.
TEST_F(JoinAttributes, AMadeAttributePointsAtItsPathsMap) {
  SetMap(*Join, PathCases, Cases, {2, 0, -1});
  TTableItemJoin* made = Join->UpdateAddJoinAttribute(Color, PathCases, TTableJoin::aaAddNewFromBaseNoPropagate, {});
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->FPathMap, &Join->GetPathOriginal(PathCases)->Map);
  EXPECT_EQ(made->ValueStringOfRecord(0), "green");
  EXPECT_EQ(made->ValueStringOfRecord(2), "");
  TTableItemJoin* unmapped =
      Join->UpdateAddJoinAttribute(Activity, PathEvents, TTableJoin::aaAddNewFromBaseNoPropagate, {});
  ASSERT_NE(unmapped, nullptr);
  EXPECT_EQ(unmapped->FPathMap, nullptr);
}

// Finding only creates nothing; the UID rules: given, random for a real original, derived for a
// temporary one that is not cached (stable across runs, different per join table).
TEST_F(JoinAttributes, FindingAndTheUIDRules) {
  const size_t before = Join->FAttributeArray.size();
  EXPECT_EQ(Join->UpdateAddJoinAttribute(Color, PathCases, TTableJoin::aaGetExisting, {}), nullptr);
  EXPECT_EQ(Join->FAttributeArray.size(), before);

  const TUID given(0x77, 7);
  TTableItemJoin* color = Join->UpdateAddJoinAttribute(Color, PathCases, TTableJoin::aaAddNewFromBaseNoPropagate, given);
  ASSERT_NE(color, nullptr);
  EXPECT_EQ(color->UID(), given);
  EXPECT_EQ(Join->UpdateAddJoinAttribute(Color, PathCases, TTableJoin::aaGetExisting, {}), color);
  EXPECT_EQ(Join->FindItemByOriginAndPath(Color->UID(), PathCases), color);
  EXPECT_THAT(lu_test::AssertionReport([&] {
                Join->UpdateAddJoinAttribute(Color, PathCases, TTableJoin::aaAddNewFromBaseNoPropagate, {});
              }),
              testing::HasSubstr("Add == aaGetExisting || !AJ"));

  TTableItemJoin* amount = Join->UpdateAddJoinAttribute(Amount, PathCases, TTableJoin::aaAddNewFromBaseNoPropagate, {});
  ASSERT_NE(amount, nullptr);
  EXPECT_FALSE(amount->UID().empty());
  EXPECT_NE(amount->UID(), Amount->UID());

  // A temporary original that is not cached: its UID is a fixed function of original, path and join.
  auto temporary = std::make_unique<TAttributePlain>(nullptr, "Helper", adtString, std::vector<std::string>(3, "h"));
  temporary->SetUID(TUID(0x55, 5));
  temporary->TempAttributeFor = taParseJoinExpression;
  TTableItem* helper = Cases->AddAttribute(std::move(temporary), false, false);
  ASSERT_FALSE(helper->IsCacheableTemporary());
  TTableJoin* other = AddJoin("Other", TUID(0x63, 6), Cases->UID(), Events->UID());
  TTableItemJoin* derived = Join->UpdateAddJoinAttribute(helper, PathCases, TTableJoin::aaAddNewFromBaseNoPropagate, {});
  TTableItemJoin* elsewhere =
      other->UpdateAddJoinAttribute(helper, PathCases, TTableJoin::aaAddNewFromBaseNoPropagate, {});
  ASSERT_NE(derived, nullptr);
  ASSERT_NE(elsewhere, nullptr);
  EXPECT_EQ(derived->TempAttributeFor, taParseJoinExpression);
  EXPECT_EQ(derived->UID().ToString(), "BEAE6483186B8AEDCDF535087328298C");
  EXPECT_NE(elsewhere->UID(), derived->UID());
  Join->RemoveAttribute(derived, adRemoveAndDescendents, catUnknown);
  EXPECT_EQ(Join->UpdateAddJoinAttribute(helper, PathCases, TTableJoin::aaAddNewFromBaseNoPropagate, {})->UID().ToString(),
            "BEAE6483186B8AEDCDF535087328298C");

  // Preconditions.
  EXPECT_THAT(lu_test::AssertionReport([&] {
                Join->UpdateAddJoinAttribute(Color, PathMissing, TTableJoin::aaGetExisting, {});
              }),
              testing::HasSubstr("Info must be in this->Flookup"));
  Join->Lookup().Entry(0).PathId = TUID(0x1, 0x44);
  EXPECT_THAT(lu_test::AssertionReport([&] {
                Join->UpdateAddJoinAttribute(Color, Join->Lookup().Entry(0).PathId, TTableJoin::aaGetExisting, {});
              }),
              testing::HasSubstr("Info must be leaf"));
}

// The editor's mapping attribute: one per original and path, never for a temporary or private one.
TEST_F(JoinAttributes, AttributesForAJoinEdit) {
  TTableItem* edited = Join->AddAttributeForJoinEdit(Color->UID(), PathCases, "");
  ASSERT_NE(edited, nullptr);
  EXPECT_EQ(edited->TempAttributeFor, taForJoinEdit);
  EXPECT_EQ(dynamic_cast<TTableItemJoin*>(edited)->FPathMap, nullptr);
  EXPECT_EQ(lu_test::ErrorText([&] { Join->AddAttributeForJoinEdit(Color->UID(), PathCases, ""); }),
            "Duplicate mapping detected: unsupported, for now...");
  TTableItem* secret = AddToSource(*Cases, "Secret", aaPrivate);
  EXPECT_EQ(Join->AddAttributeForJoinEdit(secret->UID(), PathCases, ""), nullptr);
  EXPECT_EQ(Join->AddAttributeForJoinEdit(TUID(0x99, 9), PathCases, ""), nullptr);
}

}  // namespace

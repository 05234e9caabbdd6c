/*
 * Pins the JSON text of an application issue, its equality and the lookup of an item id inside a
 * reference object. Most tests start from one sample issue, change it in a single respect and
 * compare complete texts, so member order and escaping count too. Reading the text of a
 * TJSONObject finishes that object, which is why several tests look at the Finished flag after a
 * call.
 */
#include "model/UApplicationIssue.h"

#include "fixtures/common/ErrorText.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace DudizezAzevoz {
namespace {

using lu_test::ErrorText;

struct TTypeCase {
  TApplicationIssueTypeDef Type;
  const char* TypeText;
  const char* Severity;
};

const TTypeCase TypeCases[] = {
    {pmGenericError, "GenericError", "aisError"},
    {pmGenericWarning, "GenericWarning", "aisWarning"},
    {pmGenericInfo, "GenericInfo", "aisInfo"},
    {pmFaultyDisplaySettings, "FaultyDisplaySettings", "aisWarning"},
    {pmDashboardItemSettingsError, "DashboardItemSettingsError", "aisError"},
    {pmExpressionError, "ExpressionError", "aisError"},
    {pmExpressionWarning, "ExpressionWarning", "aisWarning"},
    {pmExpressionUsageWarning, "ExpressionUsageWarning", "aisWarning"},
    {pmReferenceError, "ReferenceError", "aisError"},
    {pmActionError, "ActionError", "aisError"},
    {pmJoinAttributeSortError, "JoinAttributeSortError", "aisError"},
    {pmUnusedAttr, "UnusedAttr", "aisInfo"},
    {pmDeprecated, "Deprecated", "aisDeprecated"},
    {pmInvariantError, "InvariantError", "aisError"},
    {pmInvariantWarning, "InvariantWarning", "aisWarning"},
    {pmInputAttributeNotFound, "InputAttributeNotFound", "aisWarning"},
    {pmFilterError, "FilterError", "aisError"},
    {pmFilterWarning, "FilterWarning", "aisWarning"},
    {pmUserFiltersList, "USerFiltersList", "aisWarning"},
    {pmIncorrectUnionName, "IncorrectUnionName", "aisError"},
    {pmControlMismatchedDefaultValues, "ControlMismatchedDefaultValues", "aisError"},
    {pmSoftwareBug, "SoftwareBug", "aisError"},
    {pmAnonymizationMisconfigured, "AnonymizationMisconfigured", "aisWarning"},
    {pmExpressionReturnType, "ExpressionReturnType", "aisWarning"},
};
// Ties the table to the enum: when the number of types changes, the build stops until the table
// has a matching number of rows.
static_assert(std::size(TypeCases) == TApplicationIssueType::Count);

// Builds a fresh issue on each call, so a test may finish or change one without affecting the
// next. The quotes in the message force escaping, and AlternateRef is left empty.
TApplicationIssue Issue() {
  TApplicationIssue issue;
  issue.ItemRef.Add("itemid", TUID(0xA, 0xB)).Add("itemtype", "attribute");
  issue.ItemPath = "Orders.Amount";
  issue.Message = "Say \"why\".";
  issue.Type = pmDeprecated;
  return issue;
}

TEST(ApplicationIssue, EveryTypeWritesItsTextAndSeverity) {
  for (const TTypeCase& c : TypeCases) {
    TApplicationIssue issue = Issue();
    issue.Type = c.Type;
    // The two halves of the UID appear as 16 upper-case hex digits each. Severity has no setter
    // here: it must follow from Type, the one member that differs between rows.
    EXPECT_EQ(issue.ToJSON().GetJSON(),
              R"({"itemref":{"itemid":"000000000000000A000000000000000B","itemtype":"attribute"},)"
              R"("itempath":"Orders.Amount","message":"Say \"why\".","type":")" +
                  std::string(c.TypeText) + R"(","severity":")" + c.Severity + R"("})")
        << c.TypeText;
  }
}

TEST(ApplicationIssue, AlternateReferenceOnlyWhenItHoldsAMember) {
  TApplicationIssue issue = Issue();
  const std::string without = issue.ToJSON().GetJSON();
  // Finishes the empty reference without giving it a member, so its state changes but the written
  // issue must not.
  issue.AlternateRef.GetJSON();
  EXPECT_EQ(issue.ToJSON().GetJSON(), without);
  issue.AlternateRef = TJSONObject();
  issue.AlternateRef.Add("itemid", TUID(1, 2));
  // Dropping the last character removes the closing brace of the earlier text; the expected tail
  // then closes both the reference and the issue.
  EXPECT_EQ(issue.ToJSON().GetJSON(), without.substr(0, without.size() - 1) +
                                          R"(,"alternateref":{"itemid":"00000000000000010000000000000002"}})");
  // The issue's own references stay open.
  EXPECT_FALSE(issue.ItemRef.Finished);
  // Finishing a reference while writing would also make the issue unequal to an unwritten one,
  // since equality looks at that state.
  EXPECT_FALSE(issue.AlternateRef.Finished);
}

TEST(ApplicationIssue, TypeOutsideItsValuesIsRefused) {
  TApplicationIssue issue = Issue();
  // There are 24 types, so counting from 0 the last one is 23 and 24 is the first value outside.
  issue.Type = static_cast<TApplicationIssueTypeDef>(24);
  EXPECT_EQ(ErrorText([&] { issue.ToJSON(); }), "Invalid enum value.");
}

struct TMutation {
  const char* Name;
  std::function<void(TApplicationIssue&)> Change;
};

TEST(ApplicationIssue, EqualOnlyInEveryMember) {
  const TMutation mutations[] = {
      {"ItemRefFinished", [](TApplicationIssue& i) { i.ItemRef.GetJSON(); }},
      {"ItemRefText", [](TApplicationIssue& i) { i.ItemRef.Add("doNotOpenDialog", true); }},
      {"AlternateRefFinished", [](TApplicationIssue& i) { i.AlternateRef.GetJSON(); }},
      {"AlternateRefText", [](TApplicationIssue& i) { i.AlternateRef.Add("itemid", TUID(1, 2)); }},
      {"ItemPath", [](TApplicationIssue& i) { i.ItemPath += "x"; }},
      {"Message", [](TApplicationIssue& i) { i.Message = "say \"why\"."; }},
      {"Type", [](TApplicationIssue& i) { i.Type = pmGenericWarning; }},
  };
  // Without this, an operator that returns false for everything would pass the loop below.
  EXPECT_TRUE(Issue() == Issue());
  for (const TMutation& m : mutations) {
    TApplicationIssue changed = Issue();
    m.Change(changed);
    EXPECT_FALSE(changed == Issue()) << m.Name;
    // Compared in both directions, so an operator that looks at one side's state only is noticed.
    EXPECT_FALSE(Issue() == changed) << m.Name;
  }
}

TEST(ApplicationIssue, ItemIdOfReference) {
  TJSONObject open;
  open.Add("itemtype", "table").Add("itemid", TUID(0xA, 0xB));
  // The id is found by its name, here as the second member, and reading it must leave an open
  // reference open.
  EXPECT_EQ(ItemIdOfReference(open), TUID(0xA, 0xB));
  EXPECT_FALSE(open.Finished);
  TJSONObject finished = open;
  finished.GetJSON();
  EXPECT_EQ(ItemIdOfReference(finished), TUID(0xA, 0xB));

  TJSONObject none;
  none.Add("itemtype", "table");
  // A reference without an id, even an entirely empty one, gives the default UID and no error.
  EXPECT_EQ(ItemIdOfReference(none), TUID());
  EXPECT_EQ(ItemIdOfReference(TJSONObject()), TUID());

  TJSONObject bad;
  bad.Add("itemid", "Orders");
  // An id that is present but not a UID raises an error instead of passing for a missing one.
  EXPECT_EQ(ErrorText([&] { ItemIdOfReference(bad); }), "Invalid UID.");
}

}  // namespace
}  // namespace DudizezAzevoz

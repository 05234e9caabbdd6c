/*
 * Checks how an expression takes attribute values from tree nodes into typed result holders, and
 * how it finds and registers the items it refers to. Most tests compile the trivial expression "1"
 * merely to get a working TKiv, then call its methods directly. For values the order is fixed:
 * MakeResultForAttribute creates the holder in FEvalOut, then SetResultFromAttributeAtNode fills
 * it for a node, a side or a fixed record. The later tests cover dependencies, lookup by UID or
 * name, and the classification and joining of tokens.
 */
#include "UAssert.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/kiv/KivTableTesting.h"
#include "ukiv/UKiv.h"
#include "ukiv/UKivTokens.h"
#include "ukiv/values/UKivVar.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::KivColumn;
using testing::ElementsAre;
using testing::HasSubstr;

// Holds the Orders table and a record level over it. SetUp builds only the table; a test that uses
// ValueAt has to assign Records first, because ValueAt dereferences it unchecked.
class KivNodeValues : public lu_test::KivTableFixture {
 protected:
  void SetUp() override {
    KivTableFixture::SetUp();
    // Three records chosen for their edges: Text has characters HTML must escape and an empty
    // value, Count a negative number, Day the dates around the start of day counting, and Group
    // the value x twice so that grouping has something to join.
    Orders = AddKivTable("Orders", {{"Text", adtString, {"b<&>", "a", ""}},
                                    {"Count", adtInteger, {"5", "-3", "7"}},
                                    {"Price", adtDouble, {"1.5", "2.25", "0"}},
                                    {"Day", adtDate, {"1899-12-31", "1900-01-01", "1899-12-30"}},
                                    {"Money", adtCurrency, {"2.5", "0", "1"}},
                                    {"Flag", adtBoolean, {"True", "False", "True"}},
                                    {"Group", adtString, {"x", "y", "x"}}});
  }

  // The attribute's value at record r of the record level, in a fresh holder of its type.
  TKivVar& ValueAt(TKiv& kiv, const std::string& name, int32_t r) {
    TTableItem* attribute = AttributeOf(Orders, name);
    // Replaces the holder in FEvalOut, so a reference returned by an earlier ValueAt must not be
    // used after the next call.
    kiv.MakeResultForAttribute(attribute);
    // A named variable, because the call below takes the node by reference and may move it to
    // another level.
    TTreeMapNodeConst node = Records->Node(r);
    kiv.SetResultFromAttributeAtNode(kiv.FEvalOut.get(), attribute, node, jdUnknown, false);
    return *kiv.FEvalOut;
  }

  TTable* Orders = nullptr;
  std::unique_ptr<TTreeLevel> Records;
};

TEST_F(KivNodeValues, AttributeValuesBecomeHoldersOfTheirType) {
  Records = RecordLevel(Orders);
  auto kiv = Compile("1", {Orders});
  EXPECT_EQ(dynamic_cast<TKivVar_String&>(ValueAt(*kiv, "Text", 1)).Value, "a");
  EXPECT_EQ(dynamic_cast<TKivVar_String&>(ValueAt(*kiv, "Text", 0)).Value, "b<&>");
  EXPECT_EQ(dynamic_cast<TKivVar_Integer&>(ValueAt(*kiv, "Count", 1)).Value, -3);
  EXPECT_EQ(dynamic_cast<TKivVar_Double&>(ValueAt(*kiv, "Price", 1)).Value, 2.25);
  TKivVar& day = ValueAt(*kiv, "Day", 0);
  // Dates and currency share the double holder, and only Type tells them apart. A date is stored
  // as a day number: 1899-12-31 reads as 1.0.
  EXPECT_EQ(day.Type, varDate);
  EXPECT_EQ(dynamic_cast<TKivVar_Double&>(day).Value, 1.0);
  EXPECT_EQ(ValueAt(*kiv, "Money", 0).Type, varCurrency);
  EXPECT_EQ(dynamic_cast<TKivVar_Double&>(ValueAt(*kiv, "Money", 0)).Value, 2.5);
  EXPECT_TRUE(dynamic_cast<TKivVar_Boolean&>(ValueAt(*kiv, "Flag", 0)).Value);
  EXPECT_FALSE(dynamic_cast<TKivVar_Boolean&>(ValueAt(*kiv, "Flag", 1)).Value);
  EXPECT_TRUE(kiv->Errors.empty());
}

TEST_F(KivNodeValues, EmptyValuesAndMissingAttributesAreNull) {
  Records = RecordLevel(Orders);
  auto kiv = Compile("1", {Orders});
  TKivVar& empty = ValueAt(*kiv, "Text", 2);
  // An empty text shows in the code, which is negative, as well as in the value.
  EXPECT_LT(empty.Code, 0);
  EXPECT_EQ(dynamic_cast<TKivVar_String&>(empty).Value, "");

  TKivVar_Integer holder;
  // Any number but 0 would do: it shows whether a call touches the value or only the code.
  holder.Value = 9;
  // Without an attribute the code becomes null while the 9 stays, so a reader has to test Code
  // before using Value.
  kiv->SetResultFromAttributeValue(&holder, nullptr, 3);
  EXPECT_EQ(holder.Code, KivCodeNull);
  EXPECT_EQ(holder.Value, 9);

  // Only the code: the value stays as it was.
  TTableItem* count = AttributeOf(Orders, "Count");
  TTreeMapNodeConst node = Records->Node(0);
  kiv->SetResultFromAttributeAtNode(&holder, count, node, jdUnknown, true);
  EXPECT_EQ(holder.Code, count->ValueIndexOfRecord(0));
  EXPECT_EQ(holder.Value, 9);
}

TEST_F(KivNodeValues, TextsAreEscapedForHTMLExpressions) {
  Records = RecordLevel(Orders);
  lu_test::KivOptions html;
  html.Settings = TExpressionStringSettings(eslScalar, ertString, {}, genHTML);
  auto kiv = Compile("1", {Orders}, html);
  // The three special characters of record 0 become entities and the b stays. Under the default
  // settings the same record reads unescaped, as the first test checks.
  EXPECT_EQ(dynamic_cast<TKivVar_String&>(ValueAt(*kiv, "Text", 0)).Value, "b&lt;&amp;&gt;");
}

TEST_F(KivNodeValues, GroupedLevelsAnswerForTheirGroupingAttribute) {
  TTableItem* group = AttributeOf(Orders, "Group");
  lu_test::HandTree tree;
  // The last list of each level names the parents. Node 0 of groups is x and node 1 is y; node 0
  // of below hangs under y, node 1 under x. The records deliberately disagree with this: node 2
  // holds record 1, whose own group is y, but sits beneath x.
  const TTreeLevel& groups = tree.Group(group, {group->ValueIndexOfRecord(0), group->ValueIndexOfRecord(1)});
  const TTreeLevel& below = tree.Group(AttributeOf(Orders, "Text"), {0, 0}, {1, 0});
  const TTreeLevel& records = tree.Records({0, 2, 1}, {0, 0, 1});

  auto kiv = Compile("1", {Orders});
  kiv->MakeResultForAttribute(group);
  // At a record the record's own value.
  TTreeMapNodeConst node = records.Node(2);
  // The answer is y although the group above this node is x, so it comes from the record and not
  // from its ancestors. The node stays where it was.
  kiv->SetResultFromAttributeAtNode(kiv->FEvalOut.get(), group, node, jdUnknown, false);
  EXPECT_EQ(dynamic_cast<TKivVar_String&>(*kiv->FEvalOut).Value, "y");
  EXPECT_EQ(node, records.Node(2));

  // Above the records, the level that groups by the attribute answers and becomes the node.
  node = below.Node(0);
  // Node 0 of below groups by Text, so the search climbs to its parent, node 1 of groups. The
  // caller's node is changed to that parent.
  kiv->SetResultFromAttributeAtNode(kiv->FEvalOut.get(), group, node, jdUnknown, false);
  EXPECT_EQ(dynamic_cast<TKivVar_String&>(*kiv->FEvalOut).Value, "y");
  EXPECT_EQ(node, groups.Node(1));

  // A level above every level that groups by it knows no value.
  TTableItem* price = AttributeOf(Orders, "Price");
  node = groups.Node(0);
  kiv->MakeResultForAttribute(price);
  // Puts a 4 into the holder first, so that the reset is visible: the code becomes null and the
  // value 0. This differs from a null attribute, which leaves the value alone.
  kiv->FEvalOut->SetDouble(4, nullptr);
  kiv->SetResultFromAttributeAtNode(kiv->FEvalOut.get(), price, node, jdUnknown, false);
  EXPECT_EQ(kiv->FEvalOut->Code, KivCodeNull);
  EXPECT_EQ(dynamic_cast<TKivVar_Double&>(*kiv->FEvalOut).Value, 0);
}

TEST_F(KivNodeValues, FixedRecordsByTableAndSide) {
  Records = RecordLevel(Orders);
  lu_test::KivOptions options;
  options.Options = {eoUseFixedRecords};
  auto kiv = Compile("1", {Orders}, options);
  // One table with two fixed records, told apart by the side: record 2 on the left and record 1 on
  // the right. The expression gets only the address of this list, so the list must exist as long
  // as values are read through it.
  const TKivFixedRecords fixed{{2, Orders, jdLeft}, {1, Orders, jdRight}};
  kiv->FFixedRecords = &fixed;
  TTableItem* count = AttributeOf(Orders, "Count");
  // FixedRecordOf returns record numbers, not attribute values. A reference of unknown side gives
  // -3 without an error.
  EXPECT_EQ(kiv->FixedRecordOf(count, jdRight), 1);
  EXPECT_EQ(kiv->FixedRecordOf(count, jdUnknown), -3);
  kiv->MakeResultForAttribute(count);
  TTreeMapNodeConst node = Records->Node(0);
  // The node stands at record 0, whose Count is 5, but the left side is fixed to record 2, so the
  // result is 7.
  kiv->SetResultFromAttributeAtNode(kiv->FEvalOut.get(), count, node, jdLeft, false);
  EXPECT_EQ(dynamic_cast<TKivVar_Integer&>(*kiv->FEvalOut).Value, 7);
  EXPECT_TRUE(kiv->Errors.empty());
  // No fixed record is listed for this side. The call returns 0, which is also a valid record
  // number, so the recorded error is what distinguishes the failure.
  EXPECT_EQ(kiv->FixedRecordOf(count, jdGlobal), 0);
  EXPECT_THAT(kiv->Errors.begin()->Text, "Scope not found.");
}

// An item whose initialization fails.
struct TFailingItem : lu_test::tables::TTestItem {
  using TTestItem::TTestItem;

 protected:
  void InitializeImpl() override {
    // Two errors, so that the test can see how several of them are combined into one message.
    AddFatalError("bad input");
    AddFatalError("no rows");
  }
};

TEST_F(KivNodeValues, DependenciesInitializeTheirItemAndReportItsErrors) {
  auto kiv = Compile("1", {Orders});
  std::vector<TUID> reported;
  const TDependencyCallback callback([&](TUID uid) { reported.push_back(uid); });
  kiv->METAInfo.CallbackDependencyFound = &callback;
  TTableItem* count = AttributeOf(Orders, "Count");
  kiv->METAInfo.AddTableItemDependency(count, kiv.get());
  // The second registration of the same item is silent: the callback is called once per item.
  kiv->METAInfo.AddTableItemDependency(count, kiv.get());
  // Registering the dependency is what initialized the item; the test does not call Initialize
  // itself.
  EXPECT_TRUE(count->Initialized());
  EXPECT_THAT(reported, ElementsAre(count->UID()));
  EXPECT_TRUE(kiv->Errors.empty());

  TTableItem* failing = Orders->AddAttribute(std::make_unique<TFailingItem>("Failing", TUID(0x99, 0x42)), false, false);
  // Keeps whatever the failing initialization writes to stderr out of the test output; the
  // captured text is discarded.
  testing::internal::CaptureStderr();
  kiv->METAInfo.AddTableItemDependency(failing, kiv.get());
  testing::internal::GetCapturedStderr();
  // The failing item is reported as a dependency as well; its errors do not suppress the callback.
  EXPECT_THAT(reported, ElementsAre(count->UID(), TUID(0x99, 0x42)));
  ASSERT_EQ(kiv->Errors.size(), 1u);
  // Both errors arrive as one message, joined by a comma and a blank. Each keeps its own table and
  // attribute prefix and its full stop.
  EXPECT_EQ(kiv->Errors[0].Text, "Orders.Failing => bad input., Orders.Failing => no rows.");
  // The callback is declared after kiv and therefore destroyed before it, so the pointer is
  // cleared while it is still valid.
  kiv->METAInfo.CallbackDependencyFound = nullptr;

  // A temporary UID cannot serve as a dependency, and registering one is an assertion instead of a
  // recorded error.
  lu_test::tables::TTestItem temporary("Temporary", TUID::TempId());
  EXPECT_THAT(lu_test::AssertionReport([&] { kiv->METAInfo.AddTableItemDependency(&temporary, kiv.get()); }),
              HasSubstr("uid != TUID::TempId()"));
}

TEST_F(KivNodeValues, AttributesAreFoundByUIDOrByNameWithAWarning) {
  auto kiv = Compile("1", {Orders});
  TTableItem* price = AttributeOf(Orders, "Price");
  // With false, a plain name is not accepted, even when spelled exactly right, and no warning is
  // given.
  EXPECT_EQ(kiv->FindAttribute("Price", false), nullptr);
  EXPECT_TRUE(kiv->FWarnings.empty());
  // The name is matched regardless of case, and the warning quotes the reference as written, not
  // the attribute's own name.
  EXPECT_EQ(kiv->FindAttribute("price", true), price);
  ASSERT_EQ(kiv->FWarnings.size(), 1u);
  EXPECT_EQ(kiv->FWarnings[0].Text, "Found attribute by name instead of UID: 'price'");
  EXPECT_EQ(kiv->FWarnings[0].Type, pmDeprecated);

  const std::string marked = std::string(
                                 "\x1b"
                                 "A") +
                             price->UID().ToString() +
                             "\x1b"
                             "A";
  // A marked UID needs no permission to search by name, hence the false.
  EXPECT_EQ(kiv->FindAttribute(marked, false), price);
  // A marked text that is no attribute's UID is refused.
  const std::string wrongKind = "\x1b"
                                "D" +
                                price->UID().ToString() +
                                "\x1b"
                                "D";
  const std::string tooShort = "\x1b"
                               "A12\x1b"
                               "A";
  const struct {
    const char* name;
    std::string reference;
    std::string error;
  } refused[] = {
      {"a marker of another kind", wrongKind, "Invalid UID: UID has the wrong type: '" + wrongKind + "'"},
      {"a marker without a UID", tooShort, "Invalid UID: '" + tooShort + "' is not a UID"},
      {"a marker of no hexadecimal digits", std::string("\x1b" "A") + std::string(32, 'z') + "\x1b" "A",
       "Invalid UID."},
  };
  for (const auto& row : refused) {
    // The name search is allowed here, yet a malformed marked text throws instead of being tried
    // as a name.
    EXPECT_EQ(lu_test::ErrorText<ExpressionError>([&] { kiv->FindAttribute(row.reference, true); }), row.error)
        << row.name;
  }

  // A hidden attribute is not found by name, even though the name search is allowed.
  AttributeOf(Orders, "Money")->FAvailability = aaHidden;
  EXPECT_EQ(kiv->FindAttribute("Money", true), nullptr);
}

TEST_F(KivNodeValues, OldTextsNameControlsAndItemReferencesTakeTheirPart) {
  Orders->AddAttribute(std::make_unique<lu_test::tables::TTestControl>("Region", TUID(0x51, 0x52)), false, false);
  lu_test::KivOptions old;
  // Makes the expression behave as if loaded from older XML data; this setting alone separates it
  // from the one compiled below.
  old.LoadSave = TLoadSave(lseLoadXML, TVersionSet(27, {}), ApplicationCurrentMinorVersion);
  auto kiv = Compile("1", {Orders}, old);
  auto tokens = TokenizeExpression("Region + Other", kiv.get(), false);
  EXPECT_EQ(tokens->Tokens()[0].Classify(nullptr).Kind, ttControl);
  // Token 1 is the plus sign. Other names no control, so even in old data it remains a variable.
  EXPECT_EQ(tokens->Tokens()[2].Classify(nullptr).Kind, ttVar);
  // In current data a name is never taken for a control.
  auto current = Compile("1", {Orders});
  EXPECT_EQ(TokenizeExpression("Region", current.get(), false)->Tokens()[0].Classify(nullptr).Kind, ttVar);

  const std::string item =
      "\x1b"
      "S1234567890ABCDEF1234567890ABCDEF\x1b"
      "SChart";
  auto joined = TokenizeExpression(item + ".Region + 1", current.get(), false);
  // The token count does not shrink when the parts are joined. The first token takes over the
  // whole reference, the next becomes a comment and the third is left with empty text; the plus
  // sign and the 1 follow unchanged. Code that walks the list has to skip the two leftovers.
  ASSERT_EQ(joined->Count(), 5);
  EXPECT_EQ(joined->Tokens()[0].Text, item + ".Region");
  EXPECT_EQ(joined->Tokens()[1].Token, mtComment);
  EXPECT_EQ(joined->Tokens()[2].Text, "");
  // Without a data set the reference stays apart.
  auto alone = lu_test::TokenOwner();
  EXPECT_EQ(TokenizeExpression(item + ".Region", alone.get(), false)->Tokens()[0].Text, item);
}

}  // namespace

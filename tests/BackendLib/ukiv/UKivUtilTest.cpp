#include "ukiv/UKivUtil.h"

#include "UAssert.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "fixtures/kiv/KivTableTesting.h"
#include "json/UJSONBuilder.h"
#include "json/UParseJson.h"
#include "model/ULoadSaveContext.h"
#include "tables/UTable.h"
#include "ukiv/UKivFunctions.h"
#include "views/UView.h"
#include "views/UViewSettings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <string>
#include <utility>
#include <vector>

using namespace DudizezAzevoz;
using testing::AllOf;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

namespace {

const std::string Esc(1, KivEscape);
const std::string UidA = "0123456789abcdef0123456789abcdef";
const std::string UidB = "fedcba9876543210fedcba9876543210";

std::string Marked(char letter, const std::string& body, const std::string& userText = "") {
  return Esc + letter + body + Esc + letter + userText;
}

// The members of a JSON object in order, each with its array of strings.
std::vector<std::pair<std::string, std::vector<std::string>>> StringArrays(const std::string& json) {
  rapidjson::Document document;
  ParseJson(document, json, JsonExpectObject, true);
  std::vector<std::pair<std::string, std::vector<std::string>>> members;
  for (const auto& member : document.GetObject()) {
    std::vector<std::string> texts;
    for (const auto& element : member.value.GetArray()) texts.emplace_back(element.GetString());
    members.emplace_back(member.name.GetString(), std::move(texts));
  }
  return members;
}

std::vector<std::string> PublicNames() {
  std::vector<std::string> names;
  for (int32_t i = 0; i < KIVFunctionCount; ++i) {
    if (!KivFunctionAt(i).Internal) names.emplace_back(KivFunctionAt(i).Name);
  }
  return names;
}

TEST(EditorWordLists, FunctionsKeywordsAndConstantsInOrderAndTheObjectStaysOpen) {
  TJSONObject json;
  BuildSyntaxWordLists(json);
  json.Add("tables", std::vector<std::string>{"Orders"});
  const auto members = StringArrays(json.GetJSON());
  ASSERT_EQ(members.size(), 4u);
  EXPECT_EQ(members[0].first, "function");
  EXPECT_EQ(members[0].second, PublicNames());
  EXPECT_THAT(members[0].second, AllOf(Contains("avg"), Contains("average"), Contains("translate"), Contains("tr")));
  EXPECT_THAT(members[0].second, AllOf(Not(Contains("internal_nodeinfo")), Not(Contains("isselected"))));
  EXPECT_EQ(members[1].first, "keyword");
  EXPECT_THAT(members[1].second,
              ElementsAre("var", "div", "mod", "in", "not", "and", "or", "leftjoin", "rightjoin", "innerjoin",
                          "fulljoin", "union", "where", "wherenolink", "orderby", "max", "min", "on"));
  EXPECT_EQ(members[2].first, "constant");
  EXPECT_THAT(members[2].second, ElementsAre("pi", "true", "false", "infinity", "nl", "emptyattributeuid"));
  EXPECT_EQ(members[3].first, "tables");
}

TEST(EditorWordLists, FunctionIndexIgnoresLetterCase) {
  const int32_t abs = KIVFunctionIndex("abs");
  ASSERT_GE(abs, 0);
  EXPECT_EQ(FindFunctionIndex("abs"), abs);
  EXPECT_EQ(FindFunctionIndex("ABS"), abs);
  EXPECT_EQ(FindFunctionIndex("aBs"), abs);
  EXPECT_EQ(FindFunctionIndex("internal_nodeinfo"), KIVFunctionIndex("internal_nodeinfo"));
  EXPECT_EQ(FindFunctionIndex("nosuchfunction"), -1);
  EXPECT_EQ(FindFunctionIndex(""), -1);
  EXPECT_EQ(FindFunctionIndex("abs "), -1);
}

TEST(EditorHelpCheck, EveryPublicFunctionDocumentedGivesTwoEmptyLists) {
  TJSONArray data;
  data.Add(PublicNames());
  EXPECT_EQ(TestExpressionHelp(data.GetJSON()).GetJSON(), R"({"missing":[],"additional":[]})");
}

TEST(EditorHelpCheck, ListsUndocumentedFunctionsAndUnknownNames) {
  std::vector<std::string> documented = PublicNames();
  std::erase(documented, "abs");
  std::erase(documented, "average");
  // Constants, keywords, operator texts and internal functions are known; case and repeats count.
  for (const char* extra : {"pi", "where", "<>", "internal_nodeinfo", "Abs", "sqrtx", "sqrtx"})
    documented.emplace_back(extra);
  TJSONArray data;
  data.Add(documented);
  const auto members = StringArrays(TestExpressionHelp(data.GetJSON()).GetJSON());
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(members[0].first, "missing");
  EXPECT_THAT(members[0].second, testing::UnorderedElementsAre("abs", "average"));
  EXPECT_EQ(members[1].first, "additional");
  EXPECT_THAT(members[1].second, ElementsAre("Abs", "sqrtx", "sqrtx"));
}

TEST(EditorHelpCheck, DataThatIsNoArrayIsRefused) {
  EXPECT_THROW(TestExpressionHelp(R"({"abs":1})"), JsonError);
  EXPECT_THROW(TestExpressionHelp("[\"abs\""), JsonError);
}

struct SameCase {
  const char* name;
  std::string a;
  std::string b;
  bool same;
};

class SameExceptUserText : public testing::TestWithParam<SameCase> {};

TEST_P(SameExceptUserText, Compares) {
  EXPECT_EQ(SameExceptUserTexts(GetParam().a, GetParam().b), GetParam().same);
  EXPECT_EQ(SameExceptUserTexts(GetParam().b, GetParam().a), GetParam().same);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SameExceptUserText,
    testing::Values(
        SameCase{"AttributeName", Marked('A', UidA, "Amount") + "+1", Marked('A', UidA, "Price") + "+1", true},
        SameCase{"NameAddedAfterLookupIndex", Marked('A', "2." + UidA) + "*2", Marked('A', "2." + UidA, "Qty") + "*2",
                 true},
        SameCase{"TableAndItemNames", Marked('T', UidA, "Orders") + "." + Marked('S', UidB, "Chart_1") + " x",
                 Marked('T', UidA, "Sales") + "." + Marked('S', UidB, "Pie?") + " x", true},
        SameCase{"NameEndsAtOtherCharacters", Marked('B', UidA, "a") + "+b", Marked('B', UidA, "z") + "+b", true},
        SameCase{"OtherBody", Marked('A', UidA, "Amount"), Marked('A', UidB, "Amount"), false},
        SameCase{"OtherLookupIndex", Marked('A', "1." + UidA, "x"), Marked('A', "2." + UidA, "x"), false},
        SameCase{"OtherTextAround", Marked('A', UidA, "x") + "+1", Marked('A', UidA, "x") + "+2", false},
        SameCase{"UnmarkedNamesDiffer", "Amount + 1", "Price + 1", false},
        SameCase{"OneWithoutMarker", Marked('A', UidA, "x"), "x", false},
        SameCase{"AliasMarkersAreNotNames", Marked('L', UidA, "a"), Marked('L', UidA, "b"), false}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(SameExceptUserText, EqualTextsAreTheCallersComparison) {
  EXPECT_THROW(SameExceptUserTexts("a", "a"), lu::AssertionFailure);
}

struct MergeCase {
  const char* name;
  int32_t mode;
  std::string a;
  std::string b;
  std::string c;
  bool merges;
  std::string merged;
};

class MergeExpressionText : public testing::TestWithParam<MergeCase> {};

TEST_P(MergeExpressionText, Merges) {
  const MergeCase& c = GetParam();
  std::string merged = "stale";
  EXPECT_EQ(MergeExpressionTexts(c.mode, c.a, c.b, c.c, merged), c.merges);
  EXPECT_EQ(merged, c.merged);
}

INSTANTIATE_TEST_SUITE_P(Cases, MergeExpressionText,
                         testing::Values(MergeCase{"PlainModeEqual", 1, "x+1", "x+1", "other", true, "x+1"},
                                         MergeCase{"PlainModeDifferent", 2, "x+1", "x+2", "x+2", false, "x+2"},
                                         MergeCase{"SameTokens", 0, "ignored", "a + {b c} + #65", "a + {b c} + #65",
                                                   true, "a + {b c} + #65"},
                                         MergeCase{"UserTextsKeepB", 0, "", Marked('A', UidA, "Amount") + " * 2",
                                                   Marked('A', UidA, "Price") + " * 2", true,
                                                   Marked('A', UidA, "Amount") + " * 2"},
                                         MergeCase{"OtherReference", 0, "", Marked('A', UidA, "x"),
                                                   Marked('A', UidB, "x"), false, Marked('A', UidA, "x")},
                                         MergeCase{"OtherMarkerKind", 0, "", Marked('A', UidA, "x"),
                                                   Marked('B', UidA, "x"), false, Marked('A', UidA, "x")},
                                         MergeCase{"OtherName", 0, "", "a + 1", "b + 1", false, "a + 1"},
                                         MergeCase{"OtherBlank", 0, "", "a + 1", "a +  1", false, "a + 1"},
                                         MergeCase{"OtherTokenKind", 0, "", "a + 1", "a + 'x'", false, "a + 1"},
                                         MergeCase{"BothEmpty", 0, "", "", "", true, ""}),
                         [](const auto& row) { return std::string(row.param.name); });

struct Use {
  TUID Uid;
  std::string Text;
  TListUsedType Kind;

  bool operator==(const Use&) const = default;
  friend std::ostream& operator<<(std::ostream& out, const Use& use) {
    return out << "{" << use.Uid.ToString() << ", \"" << use.Text << "\", " << use.Kind.ToInt() << "}";
  }
};

// A listing context over an application with one table, collecting what is reported.
class ExpressionUses : public lu_test::KivTableFixture {
 protected:
  void SetUp() override {
    KivTableFixture::SetUp();
    Orders = AddKivTable("Orders", {{"Amount", adtInteger, {"1", "2"}}, {"Price", adtInteger, {"3", "4"}}});
    Context.Kind = rtListUsed;
    Context.DataSet = &DataSet;
    Context.CurrentTable = Orders;
    Context.OnUse = [this](const TUID& uid, std::string& text, TListUsedType kind, const std::string& owner,
                           TLoadSaveContext* context) {
      EXPECT_EQ(owner, "Member");
      EXPECT_EQ(context, &Context);
      Uses.push_back({uid, text, kind});
    };
  }

  std::vector<Use> ListUses(const std::string& text) {
    Uses.clear();
    ListExpressionUses(TExpressionString(AnyScalar, text), Context, "Member");
    return Uses;
  }
  std::vector<Use> ListStrings(const std::string& text, TTable* table) {
    Uses.clear();
    ListExpressionStrings(TExpressionString(AnyScalar, text), Context, "Member", table);
    return Uses;
  }

  const TExpressionStringSettings AnyScalar{eslScalar, ertAny, {}, genNoHTML};
  TTable* Orders = nullptr;
  TLoadSaveContext Context;
  std::vector<Use> Uses;
};

TEST_F(ExpressionUses, MarkedReferencesByKindWithTheirNames) {
  const TUID a = TUID::FromString(UidA);
  const TUID b = TUID::FromString(UidB);
  const std::string text = Marked('A', UidA, "Amount") + " + " + Marked('A', "3." + UidB) + " + " +
                           Marked('B', UidA, "base") + " " + Marked('T', UidB, "Orders") + "-" +
                           Marked('D', UidA, "Board") + Marked('S', UidB, "Chart_1");
  EXPECT_THAT(ListUses(text),
              ElementsAre(Use{a, "Amount", ltAttribute}, Use{b, "", ltAttribute}, Use{a, "base", ltBaseref},
                          Use{b, "Orders", ltTable}, Use{a, "Board", ltDashboard}, Use{b, "Chart_1", ltDashboardItem}));
}

TEST_F(ExpressionUses, NamesAreListedOnlyWhenTheContextAsks) {
  EXPECT_THAT(ListUses("Amount + 1"), IsEmpty());
  Context.ListNamesInExpressions = true;
  EXPECT_THAT(ListUses("Amount + 1"), ElementsAre(Use{TUID::BrokenReference(), "Amount", ltAttribute}));
  // Only a string before the name sets it aside.
  EXPECT_THAT(ListUses("Amount + 'Amount'"), ElementsAre(Use{TUID::BrokenReference(), "Amount", ltAttribute}));
}

TEST_F(ExpressionUses, NamesThatTheTextGivesAMeaningAreNotAttributes) {
  Context.ListNamesInExpressions = true;
  const std::string text = "'Price' + Price + abs(Total) + pi + var x := 2; x + self + " + Marked('A', UidA, "Amount") +
                           " + Amount + " + Marked('A', UidA) + "Qty";
  const TUID a = TUID::FromString(UidA);
  EXPECT_THAT(ListUses(text), ElementsAre(Use{TUID::BrokenReference(), "Total", ltAttribute},
                                          Use{TUID::BrokenReference(), "Amount", ltAttribute},
                                          Use{a, "Amount", ltAttribute}, Use{a, "Qty", ltAttribute}));
}

TEST_F(ExpressionUses, TranslatedTextsAndDisplayNamesAreApplicationStrings) {
  Context.ListNamesInExpressions = true;
  TTableItem* price = AttributeOf(Orders, "Price");
  price->SetDisplayName("Unit price");
  const std::string priceRef = Marked('A', price->UID().ToString());
  const std::string text =
      "translate('Hello ''you''', 2) + tr ( \"Bye\" ) + Translate('Shouted') + translate(x) + "
      "displayname(uid(" +
      priceRef + ")) + displayname(uid(" + Marked('A', UidB) + "))";
  std::vector<Use> strings;
  for (const Use& use : ListUses(text)) {
    if (use.Kind == ltApplicationString) strings.push_back(use);
  }
  EXPECT_THAT(strings,
              ElementsAre(Use{TUID(), "Hello ''you''", ltApplicationString}, Use{TUID(), "Bye", ltApplicationString},
                          Use{TUID(), "Unit price", ltApplicationString}));
}

// sizemethod shows the size attribute of the chart item whose expression is being listed: its display
// name is a text of the application, unless the chart sizes by a custom expression.
TEST_F(ExpressionUses, SizeMethodListsTheChartsSizeAttribute) {
  Context.ListNamesInExpressions = true;
  TTableItem* price = AttributeOf(Orders, "Price");
  price->SetDisplayName("Unit price");
  TDashboard* board = App.NavInfo().AddDashboard("Board", "", TUID::TreeRootId(), TUID());
  auto* chart = static_cast<TDashboardItemView*>(
      board->AddDashboardItem(std::make_unique<TDashboardItemView>(board, "Chart", dtCenterPane), TUID::TreeRootId()));
  TViewSettings& settings = chart->FView->Settings;
  settings.UserSizeAttribute.UID = price->UID();
  const auto strings = [this] {
    std::vector<Use> found;
    for (const Use& use : ListUses("sizemethod + ' ' + aggregatedsizemethod")) {
      if (use.Kind == ltApplicationString) found.push_back(use);
    }
    return found;
  };
  EXPECT_THAT(strings(), IsEmpty());
  Context.ObjectPath = {{"dashel", chart->UID().ToString()}, {"Level", TUID(7, 7).ToString()}};
  settings.UserSizeMethod = usersizeSum;
  EXPECT_THAT(strings(), ElementsAre(Use{TUID(), "Unit price", ltApplicationString}));
  settings.UserSizeMethod = usersizeCustom;
  EXPECT_THAT(strings(), IsEmpty());
}

TEST_F(ExpressionUses, EmptyTextsAndBadMarkers) {
  Context.ListNamesInExpressions = true;
  EXPECT_THAT(ListUses(""), IsEmpty());
  try {
    ListUses("1 + " + Marked('A', "nouid", "x"));
    ADD_FAILURE() << "a body that is no UID is refused";
  } catch (const lu::exception& e) {
    EXPECT_STREQ(e.what(), "Invalid UID.");
  }
  Context.Kind = rtApplyUIDMapping;
  try {
    ListUses("x");
    ADD_FAILURE() << "only a listing context lists";
  } catch (const lu::AssertionFailure& e) {
    EXPECT_THAT(e.what(), HasSubstr("context.State == rtListUsed"));
  }
}

TEST_F(ExpressionUses, StringsAreTheTextItsFunctionsCommentsAndLiterals) {
  const std::string text = "ABS(x) // why\n+ 'text' + '' + \"q\"";
  const std::vector<Use> expected{{TUID(), text, ltWholeExpression},
                                  {TUID(), "ABS", ltFunction},
                                  {TUID(), "// why", ltComment},
                                  {TUID(), "text", ltStringLiteralInExpression},
                                  {TUID(), "q", ltStringLiteralInExpression}};
  EXPECT_EQ(ListStrings(text, Orders), expected);
  EXPECT_EQ(ListStrings(text, nullptr), expected);
}

}  // namespace

/*
 * Checks the expression strings and their settings without evaluating any expression. Settings fix
 * the result kind, result type, permitted scopes and HTML mode, and a string carries its settings
 * along with its text. The tests first check which settings can exist, then what assignment keeps,
 * what counts as empty, how blanks are normalized, when two texts are the same expression, and how
 * settings travel through JSON. The constant settings are shared by the tests and never changed.
 */
#include "model/UExpressionString.h"

#include "fixtures/storage/LoadSaveTesting.h"
#include "fixtures/storage/StreamProbes.h"
#include "storage/document/UBXMLDocument.h"
#include "ukiv/UKivUtil.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using testing::HasSubstr;

namespace {

using namespace DudizezAzevoz;
using lu_test::MessageOf;

const TExpressionStringSettings ScalarAny(eslScalar, ertAny, {ssAllRecords, ssTreePartial}, genNoHTML);
// Differs from ScalarAny in kind, type, scopes and HTML mode, so an assignment between the two
// meets incompatible settings.
const TExpressionStringSettings ListText(eslList, ertString, {}, genHTML);

// Kind and type must be "none" together or not at all. Each half of that rule has its own
// assertion, and the message searched for is the text of the condition that failed.
TEST(ExpressionStringSettings, ResultKindAndTypeMustAgree) {
  EXPECT_NO_THROW(TExpressionStringSettings(eslNone, ertNone, {}, genHTML));
  EXPECT_THAT(MessageOf([] { TExpressionStringSettings(eslNone, ertAny, {}, genHTML); }),
              HasSubstr("FReturnScalarOrList != eslNone || FReturnType == ertNone"));
  EXPECT_THAT(MessageOf([] { TExpressionStringSettings(eslScalar, ertNone, {}, genHTML); }),
              HasSubstr("FReturnScalarOrList == eslNone || FReturnType != ertNone"));
  // The two scopes of ScalarAny take bits 0 and 1, so the set reads 1 + 2 = 3.
  EXPECT_EQ(ScalarAny.AllowedScopes.Bits(), 3u);
}

TEST(ExpressionString, AssignmentCopiesTheTextEvenWhenSettingsDiffer) {
  TExpressionString a(ScalarAny, "a + 1");
  TExpressionString b(ScalarAny, "b");
  b = a;
  EXPECT_EQ(b.Text(), "a + 1");
  TExpressionString c(ListText, "c");
  // The mismatch is reported although the text is still taken over: afterwards c holds "a + 1"
  // under its own ListText settings. A caller that catches the error must expect the changed text.
  EXPECT_THAT(MessageOf([&] { c = a; }), HasSubstr("Assignment between incompatible expression strings."));
  EXPECT_EQ(c.Text(), "a + 1");
  EXPECT_EQ(c.Settings(), ListText);
}

struct EmptyCase {
  const char* name;
  std::string text;
  bool empty;
};

class ExpressionIsEmpty : public testing::TestWithParam<EmptyCase> {};

TEST_P(ExpressionIsEmpty, OnlyBlanksAndCommentsAreEmpty) {
  EXPECT_EQ(TExpressionString(ScalarAny, GetParam().text).IsEmpty(), GetParam().empty);
}

INSTANTIATE_TEST_SUITE_P(Cases, ExpressionIsEmpty,
                         testing::Values(EmptyCase{"Nothing", "", true}, EmptyCase{"Blanks", " \t\r\n ", true},
                                         EmptyCase{"LineComment", "  // note\n", true},
                                         EmptyCase{"BlockComments", "/* a */ /* b\n c */", true},
                                         EmptyCase{"Identifier", " Value ", false}, EmptyCase{"Digit", "1", false},
                                         EmptyCase{"CommentThenCode", "// x\n(1)", false},
                                         EmptyCase{"UnclosedComment", "/* open", true},
                                         EmptyCase{"SlashStarSlash", "/*/", true},
                                         EmptyCase{"UnclosedCommentSwallowsCode", "/* open\n1", true},
                                         EmptyCase{"CodeThenUnclosedComment", "-1 /* open", false},
                                         EmptyCase{"Backslash", "\\", false}),
                         [](const auto& row) { return std::string(row.param.name); });

struct WhitespaceCase {
  const char* name;
  std::string in;
  std::string out;
};

class ExpressionWhitespace : public testing::TestWithParam<WhitespaceCase> {};

// Carriage returns are dropped, not turned into line ends, so "b\rc" becomes "bc". Only the
// indentation is converted: eight leading spaces give two tabs, fewer than four vanish before a
// tab but stay before text. Blanks and empty lines at the end go.
TEST_P(ExpressionWhitespace, Normalizes) { EXPECT_EQ(NormalizeExpressionWhitespace(GetParam().in), GetParam().out); }

INSTANTIATE_TEST_SUITE_P(
    Cases, ExpressionWhitespace,
    testing::Values(WhitespaceCase{"LineEnds", "a\r\nb\rc\n", "a\nbc"},
                    WhitespaceCase{"FourSpacesBecomeTabs", "if\n        x\n    y", "if\n\t\tx\n\ty"},
                    WhitespaceCase{"SpacesBeforeATab", "  \tx\n\t   \ty", "\tx\n\t\ty"},
                    WhitespaceCase{"FewSpacesStay", "   x\n\t  y", "   x\n\t  y"},
                    WhitespaceCase{"InnerSpacesStay", "a    b", "a    b"},
                    WhitespaceCase{"TrailingBlanksAndLines", "a \t\n   \n\n\n", "a"}, WhitespaceCase{"Empty", "", ""}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace

namespace {

using namespace DudizezAzevoz;

const TExpressionStringSettings AnyScalar(eslScalar, ertAny, {}, genNoHTML);

TEST(ExpressionString, SameExpressionIgnoresCaseAndTheExpressionsBlanks) {
  const TExpressionString spaced(AnyScalar, "a  + {b c} // sum\n* 2");
  EXPECT_TRUE(spaced.IsSameExpression(nullptr, "A  + {B C} // SUM\n* 2"));
  // Blanks and the comment are removed from the held expression, but the blank inside the braces
  // stays, as it is part of the name: what is compared is "a+{b c}*2".
  EXPECT_TRUE(spaced.IsSameExpression(nullptr, "A+{b c}*2"));
  // The given text is taken as it is.
  const TExpressionString tight(AnyScalar, "a+1");
  EXPECT_FALSE(tight.IsSameExpression(nullptr, "a + 1"));
  EXPECT_FALSE(tight.IsSameExpression(nullptr, "a+2"));
}

TEST(ExpressionString, UnavailabilityPrefixNamesTheVersion) {
  EXPECT_EQ(VersionNumberText({4, 12}), "4.12");
  // A version of -1, -1 stands for no limit and gives no prefix at all.
  EXPECT_EQ(UnavailableFromText({-1, -1}), "");
  EXPECT_EQ(UnavailableFromText({999, 0}), "(Unavailable from TX 999.0) ");
}

}  // namespace

namespace {

using namespace DudizezAzevoz;

TEST(ExpressionStringSettings, JsonMembersWithTheirTypesAndDefaults) {
  // Scopes are written as one boolean for each of the ten scope values, in the order of the
  // enumeration: ssScope is entry 3 and ssIsFirstUnique entry 8, the others are False. Type
  // details go into sibling nodes whose names end in "-$type".
  TExpressionStringSettings settings(eslList, ertInteger, {ssScope, ssIsFirstUnique}, genHTML);
  auto node = MakeBXMLNode("Settings");
  settings.tofromXML(lu_test::CurrentLoadSave(lseSaveJson), node);
  EXPECT_EQ(node->FindChild("ScalarOrList")->Value(), "2");
  EXPECT_EQ(node->FindChild("ReturnType")->Value(), "3");
  EXPECT_EQ(node->FindChild("GenHTML")->Value(), "0");
  const auto scopes = node->FindChild("AllowedScopes");
  ASSERT_EQ(scopes->FChildNodes.size(), 10u);
  EXPECT_EQ(scopes->FChildNodes[3]->Value(), "True");
  EXPECT_EQ(scopes->FChildNodes[8]->Value(), "True");
  EXPECT_EQ(scopes->FChildNodes[0]->Value(), "False");
  EXPECT_EQ(node->FindChild("AllowedScopes-$type")->FindChild("size")->Value(), "10");
  EXPECT_EQ(node->FindChild("ReturnType-$type")->FindChild("name")->Value(), "TExprReturnType");

  // Starts with a scope and an HTML mode that differ from the defaults. The node names neither, so
  // the final comparison shows that loading resets absent members instead of keeping their old
  // values.
  TExpressionStringSettings loaded(eslNone, ertNone, {ssAllRecords}, genHTML);
  auto partial = MakeBXMLNode("Settings");
  partial->AddChild("ScalarOrList")->SetValue("1");
  partial->AddChild("ReturnType")->SetValue("6");
  loaded.tofromXML(lu_test::CurrentLoadSave(lseLoadJson), partial);
  EXPECT_EQ(loaded, TExpressionStringSettings(eslScalar, ertAny, {}, genNoHTML));
}

}  // namespace

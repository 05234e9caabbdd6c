/*
 * Checks how TLoadSave stores an expression: as bare text in XML, as settings and text in JSON,
 * and with an extra display child in front-end JSON when the context has a data set. It also
 * drives the passes a context selects: listing hands the expression to a callback, and UID mapping
 * rewrites the references inside its text, both leaving the node unwritten. References sit in the
 * text between two equal markers, each an escape character and a kind letter. The parameterised
 * cases build such texts with Ref and compare the text before and after a mapping.
 */
#include "fixtures/storage/LoadSaveTesting.h"
#include "model/UExpressionString.h"
#include "model/ULoadSaveContext.h"
#include "storage/document/UStreamLoadSave.h"
#include "tables/UMultiDataSet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::AtMinor;
using lu_test::BeforeMinor;
using lu_test::CurrentLoadSave;

const TExpressionStringSettings Settings(eslScalar, ertAny, {ssAllRecords, ssScope}, genNoHTML);

const char Esc = 27;
// The same two-character marker opens and closes a reference, so Ref('A', A, "2.") is Esc A, "2.",
// the UID, then Esc A again. The braces matter: with parentheses std::string would take Esc as a
// count and produce 27 copies of the letter.
std::string Ref(char letter, const TUID& uid, const std::string& prefix = "") {
  return std::string{Esc, letter} + prefix + uid.ToString() + std::string{Esc, letter};
}

const TUID A(0x1111, 0x1111), B(0x2222, 0x2222), C(0x3333, 0x3333);

TEST(ExpressionMembers, XmlKeepsOnlyTheText) {
  TExpressionString e(Settings, "sum(x)");
  auto node = MakeBXMLNode("Expr");
  // tofromExpression works on the node it is given, whereas tofromExpressionString further down
  // looks for a child with the given name.
  CurrentLoadSave(lseSaveXML).tofromExpression(node, e, "Expr");
  EXPECT_EQ(node->Value(), "sum(x)");
  EXPECT_EQ(node->FMergeType, mtMergeAsExpression);
  EXPECT_TRUE(node->FChildNodes.empty());
  TExpressionString loaded(Settings, "");
  CurrentLoadSave(lseLoadXML).tofromExpression(node, loaded, "Expr");
  EXPECT_EQ(loaded.Text(), "sum(x)");
}

TEST(ExpressionMembers, JsonHasSettingsAndText) {
  TExpressionString e(Settings, "1 + 2");
  auto node = MakeBXMLNode("Expr");
  CurrentLoadSave(lseSaveJson).tofromExpression(node, e, "Expr");
  ASSERT_TRUE(node->FindChild("Settings"));
  ASSERT_TRUE(node->FindChild("Text"));
  EXPECT_EQ(node->FindChild("Text")->Value(), "1 + 2");
  EXPECT_EQ(node->FindChild("Settings")->FindChild("ScalarOrList")->Value(), "1");
  // Differs from the saved settings on purpose: JSON carries settings, but a load must take over
  // the text alone.
  const TExpressionStringSettings other(eslList, ertString, {}, genHTML);
  TExpressionString loaded(other, "");
  CurrentLoadSave(lseLoadJson).tofromExpression(node, loaded, "Expr");
  EXPECT_EQ(loaded.Text(), "1 + 2");
  EXPECT_EQ(loaded.Settings(), other) << "the owner's settings stay";
}

TEST(ExpressionMembers, OldMinorVersionsNormalizeWhitespace) {
  auto node = MakeBXMLNode("Expr");
  // In old versions line ends become a single \n, the four leading spaces become a tab, and
  // trailing blanks and empty last lines go, which leaves "a\n\tb". From
  // MinorNormalizedExpressionText on, the text is kept character for character.
  node->SetValue("a\r\n    b  \r\n\r\n");
  TExpressionString e(Settings, "");
  BeforeMinor(lseLoadXML, MinorNormalizedExpressionText).tofromExpression(node, e, "Expr");
  EXPECT_EQ(e.Text(), "a\n\tb");
  TExpressionString current(Settings, "");
  AtMinor(lseLoadXML, MinorNormalizedExpressionText).tofromExpression(node, current, "Expr");
  EXPECT_EQ(current.Text(), "a\r\n    b  \r\n\r\n");
}

TEST(ExpressionMembers, ListingSkipsEmptyExpressionsUnlessThereIsACallback) {
  TLoadSaveContext context;
  context.Kind = rtListUsed;
  auto node = MakeBXMLNode("Expr");
  TExpressionString empty(Settings, "");
  // No OnExpression is set yet, so the pass has to get through an empty expression without calling
  // it. Once it is set, the next call reports even the empty one.
  CurrentLoadSave(lseSaveXML, &context).tofromExpression(node, empty, "Expr");
  std::vector<std::string> seen;
  context.OnExpression = [&](TExpressionString& e, const std::string& name, TLoadSaveContext* c) {
    EXPECT_EQ(c, &context);
    seen.push_back(name + "=" + e.Text());
  };
  CurrentLoadSave(lseSaveXML, &context).tofromExpression(node, empty, "Expr");
  EXPECT_EQ(seen, std::vector<std::string>{"Expr="});
  EXPECT_TRUE(node->Value().empty());
  EXPECT_TRUE(node->FChildNodes.empty());
}

struct MappingCase {
  const char* name;
  std::map<TUID, TUID> mapping;
  // mapBase lets references of kind 'B' be mapped too; onlyBase limits the mapping to them.
  bool mapBase, onlyBase;
  std::string in, out;
};

class ExpressionUIDMapping : public testing::TestWithParam<MappingCase> {};

// Each reference is looked up once and its result is not looked up again. With A to B and B to C,
// a reference to A ends at B, and a swap of A and B works without either being mapped back.
TEST_P(ExpressionUIDMapping, RewritesReferencesInOnePass) {
  TLoadSaveContext context;
  context.Kind = rtApplyUIDMapping;
  context.UIDMap = GetParam().mapping;
  context.MapBaseRefs = GetParam().mapBase;
  context.OnlyMapBaseRefs = GetParam().onlyBase;
  TExpressionString e(Settings, GetParam().in);
  auto node = MakeBXMLNode("Expr");
  // Runs in save mode, but the pass changes the expression in memory and writes no text.
  CurrentLoadSave(lseSaveXML, &context).tofromExpression(node, e, "Expr");
  EXPECT_EQ(e.Text(), GetParam().out);
  EXPECT_TRUE(node->Value().empty()) << "nothing is written";
}

// Built from A at start-up. Objects in one source file are initialised in the order they are
// defined, so this must stay below A.
const std::string Mixed = Ref('A', A) + "Amount + " + Ref('T', A) + "Sales" + Ref('D', A) + Ref('S', A) + Ref('B', A);

// The first three rows feed the same text with one reference of each kind: all five change, then
// all but 'B', then 'B' alone. The last row keeps a name between markers, a UID in quotes without
// markers and a lone escape character, since none of these is a marked UID.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExpressionUIDMapping,
    testing::Values(
        MappingCase{"AllKinds",
                    {{A, B}},
                    true,
                    false,
                    Mixed,
                    Ref('A', B) + "Amount + " + Ref('T', B) + "Sales" + Ref('D', B) + Ref('S', B) + Ref('B', B)},
        MappingCase{"BaseReferencesOff",
                    {{A, B}},
                    false,
                    false,
                    Mixed,
                    Ref('A', B) + "Amount + " + Ref('T', B) + "Sales" + Ref('D', B) + Ref('S', B) + Ref('B', A)},
        MappingCase{"OnlyBaseReferences",
                    {{A, B}},
                    true,
                    true,
                    Mixed,
                    Ref('A', A) + "Amount + " + Ref('T', A) + "Sales" + Ref('D', A) + Ref('S', A) + Ref('B', B)},
        MappingCase{"LookupIndex", {{A, B}}, true, false, Ref('A', A, "2.") + "x", Ref('A', B, "2.") + "x"},
        // Only attribute references carry a lookup index; another marker holding a dot is no UID.
        MappingCase{"DotOnlyInAttributes",
                    {{A, B}},
                    true,
                    false,
                    Ref('B', A, "2.") + Ref('T', A, "2."),
                    Ref('B', A, "2.") + Ref('T', A, "2.")},
        MappingCase{"Chain", {{A, B}, {B, C}}, true, false, Ref('A', A) + Ref('A', B), Ref('A', B) + Ref('A', C)},
        MappingCase{"Swap",
                    {{A, B}, {B, A}},
                    true,
                    false,
                    Ref('T', A) + "t + " + Ref('T', B) + "u",
                    Ref('T', B) + "t + " + Ref('T', A) + "u"},
        MappingCase{"NamesAndStrayMarkersStay",
                    {{A, B}},
                    true,
                    false,
                    std::string{Esc, 'A'} + "OldName" + std::string{Esc, 'A'} + " '" + A.ToString() + "' " + Esc,
                    std::string{Esc, 'A'} + "OldName" + std::string{Esc, 'A'} + " '" + A.ToString() + "' " + Esc}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ExpressionMembers, ExpressionStringChildAndDefault) {
  auto parent = MakeBXMLNode("Item");
  TExpressionString e(Settings, "x");
  CurrentLoadSave(lseSaveXML).tofromExpressionString(parent, e, "Filter", "");
  ASSERT_TRUE(parent->FindChild("Filter"));
  EXPECT_EQ(parent->FindChild("Filter")->Value(), "x");
  EXPECT_FALSE(parent->FindChild("Filter_Display")) << "no data set, no display form";

  TExpressionString missing(Settings, "keep?");
  // The node has no Filter child, so the given default replaces the text the expression already
  // had.
  CurrentLoadSave(lseLoadXML).tofromExpressionString(MakeBXMLNode("Empty"), missing, "Filter", "default text");
  EXPECT_EQ(missing.Text(), "default text");
}

TEST(ExpressionMembers, FrontEndSaveWithADataSetAddsTheDisplayForm) {
  TMultiDataSet dataSet;
  TLoadSaveContext context;
  context.DataSet = &dataSet;
  auto parent = MakeBXMLNode("Item");
  // Holds a comment and white space only, so its display form is empty although the stored text is
  // kept in full.
  TExpressionString blank(Settings, "  // only a comment\n");
  CurrentLoadSave(lseSaveFrontEndJson, &context).tofromExpressionString(parent, blank, "Filter", "");
  ASSERT_TRUE(parent->FindChild("Filter_Display"));
  EXPECT_EQ(parent->FindChild("Filter_Display")->Value(), "");
  EXPECT_EQ(parent->FindChild("Filter")->FindChild("Text")->Value(), "  // only a comment\n");
}

}  // namespace

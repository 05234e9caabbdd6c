/*
 * Tests that check the tokenizer, its operator table, and the token lists, slices and message
 * lists built on it. The first test is data driven: it reads cases from a file, brings expected
 * and actual tokens and errors into one escaped text form and compares them as ordered lists. The
 * other tests build short or very long expressions in code and check partners, positions,
 * classification, rebuilt text and error places. An owner is created before the tokens, is passed
 * to the tokenizer and collects the errors, so most tests read its error list after the calls.
 */
#include "ukiv/UKivTokens.h"

#include "StringConvert.h"
#include "UAssert.h"
#include "UStreams.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/common/ProgramFolder.h"
#include "fixtures/kiv/KivCaseFile.h"
#include "fixtures/kiv/KivTesting.h"
#include "storage/document/UStreamLoadSave.h"
#include "ukiv/UKiv.h"
#include "ukiv/values/UKivVar.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::CompileKiv;
using lu_test::ErrorText;
using lu_test::KivOptions;
using lu_test::TokenOwner;
using testing::ElementsAre;

// The canonical form in which expected and actual texts are compared and shown.
std::string Escape(const std::string& text) {
  // The same function is applied to expected and actual text, so both sides stay comparable
  // whatever form is chosen here. The backslash is doubled so that a literal backslash followed by
  // n cannot look like a line feed.
  std::string out;
  for (const char c : text) {
    // Plain char may be signed. Without the cast, byte 0x80 would be negative and would be printed
    // as ffffff80, which no longer fits the eight characters of hex.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\x1b') {
      out += "\\e";
    } else if (c == '\\') {
      // Bytes from 127 up are written one by one, so a two-byte UTF-8 character appears as two \x
      // groups.
      out += "\\\\";
    } else if (byte < 32 || byte >= 127) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", byte);
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

// Writes a position as column:line, column first, the order that the case file uses. A missing
// position becomes "-", so an error without a place can be expected as "- -".
std::string Place(TextPosition p) {
  if (p == NoTextPosition) return "-";
  return std::to_string(TextColumn(p)) + ":" + std::to_string(TextLine(p));
}

// The case file names codes instead of numbering them. The name is compared as text, so a misspelt
// one fails its case.
std::string CodeName(int32_t code) { return enums::EnumName(TKivTokenEnum::FromInt(code)); }

// "<code> <place> <text>" of a token line, the text in canonical form.
std::string ExpectedToken(const std::string& value, std::set<std::string>& seenCodes) {
  // Only the first two blanks separate fields, so the text may contain blanks itself. For "mtPlus
  // 3:0 +" first is 6 and second is 10, which gives the code "mtPlus", a place of 10 - 6 - 1 = 3
  // characters, and the text "+".
  const size_t first = value.find(' ');
  const size_t second = value.find(' ', first + 1);
  const std::string code = value.substr(0, first);
  // The codes are collected over all the cases, for the coverage check at the end of the test that
  // calls this.
  seenCodes.insert(code);
  const std::string place =
      value.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
  // A token line may end after its place; the token is then expected to have an empty text.
  const std::string text = second == std::string::npos ? std::string() : value.substr(second + 1);
  // The file's own escapes are resolved first and the result is escaped again by Escape, so
  // different spellings of one character in the file compare equal.
  return code + " " + place + " " + Escape(lu_test::UnescapeKivText(text));
}

// An error line holds two places and a message. The places are copied as they stand, including the
// blank between them, and must therefore be spelled as Place writes them. Everything after the
// second blank is the message, which may contain blanks.
std::string ExpectedError(const std::string& value) {
  const size_t first = value.find(' ');
  const size_t second = value.find(' ', first + 1);
  return value.substr(0, second) + " " + Escape(lu_test::UnescapeKivText(value.substr(second + 1)));
}

// Describes an XML load from a given major version, which lets a case tokenize as if its text came
// from an older document.
TLoadSave LoadSaveOfMajor(int32_t major) {
  return TLoadSave(lseLoadXML, TVersionSet(major, {}), ApplicationCurrentMinorVersion);
}

// Every case of data/Tokenizer.cases (the file documents its layout): the tokens, with code, place
// and text, and the errors, with range and message, are compared exactly.
TEST(KivTokenizer, CasesFromFile) {
  const auto cases = lu_test::ReadKivCases(lu_test::RunningProgramFolder() / "data/ukiv/Tokenizer.cases");
  // Without this check a file that yields no cases would leave the comparison loop with nothing to
  // do.
  ASSERT_FALSE(cases.empty());
  std::set<std::string> seenCodes;
  for (const lu_test::KivCase& c : cases) {
    // Adds the case name and its line in the data file to each failure reported inside the loop.
    SCOPED_TRACE("case " + c.Name + " (Tokenizer.cases:" + std::to_string(c.Line) + ")");
    KivOptions options;
    // The option name is not the version in both cases: old57 loads as major 56, while old27 loads
    // as major 27. If a case has both, the second assignment wins.
    if (c.Has("option", "old57")) options.LoadSave = LoadSaveOfMajor(56);
    if (c.Has("option", "old27")) options.LoadSave = LoadSaveOfMajor(27);
    const auto owner = TokenOwner(options);
    const std::vector<std::string> texts = c.All("text");
    // A case has exactly one text. Any other count ends the whole test, not just this case.
    ASSERT_EQ(texts.size(), 1u);
    const auto tokens =
        TokenizeExpression(lu_test::UnescapeKivText(texts[0]), owner.get(), c.Has("option", "separators"));

    std::vector<std::string> expected;
    for (const std::string& value : c.All("token")) expected.push_back(ExpectedToken(value, seenCodes));
    std::vector<std::string> actual;
    for (const TKivToken& token : tokens->Tokens()) {
      actual.push_back(CodeName(token.Token) + " " + std::to_string(token.Column) + ":" + std::to_string(token.Line) +
                       " " + Escape(token.Text));
      // Ownership is checked per token, because it has no field in the text form being compared.
      EXPECT_EQ(token.Owner, owner.get());
    }
    EXPECT_EQ(actual, expected);

    std::vector<std::string> expectedErrors;
    for (const std::string& value : c.All("error")) expectedErrors.push_back(ExpectedError(value));
    std::vector<std::string> actualErrors;
    // Errors are compared in the order they were reported, so a change of that order fails the
    // case even if the same errors appear.
    for (const TKivMessage& message : owner->Errors) {
      actualErrors.push_back(Place(message.From) + " " + Place(message.To) + " " + Escape(message.Text));
    }
    EXPECT_EQ(actualErrors, expectedErrors);
  }
  // The leaf table is built by the parser, never read from text.
  for (int32_t code = 0; code < KivTokenCount; ++code) {
    if (code != mtLeafTable) {
      // Together with the exact comparison above, this proves that each code was really produced.
      // A new code therefore needs a case in the data file.
      EXPECT_TRUE(seenCodes.count(CodeName(code))) << CodeName(code) << " has no case";
    }
  }
}

TEST(KivTokenTable, OperatorsMatchLongestFirstAndEveryCodeHasOneRow) {
  EXPECT_EQ(TokenTable[0].Token, mtUndefined);
  EXPECT_EQ(TokenTable[13].Token, mtLeafTable);
  EXPECT_EQ(TokenTable[57].Token, mtAssign);
  // Rows are matched in table order, so a longer operator must stand in an earlier row than a
  // shorter one that could match its beginning.
  EXPECT_LT(TokenRowOfCode[mtNotEqual], TokenRowOfCode[mtSmaller]);
  EXPECT_LT(TokenRowOfCode[mtLargerEq], TokenRowOfCode[mtEqual]);
  EXPECT_LT(TokenRowOfCode[mtSmallerEq], TokenRowOfCode[mtLarger]);
  for (int32_t code = 0; code < KivTokenCount; ++code) {
    // TokenRowOfCode must be the inverse of the table: going from a code to its row and back has
    // to give the same code.
    EXPECT_EQ(TokenTable[static_cast<size_t>(TokenRowOfCode[static_cast<size_t>(code)])].Token, code);
  }
  EXPECT_EQ(TokenText(mtTab), "\t");

  TKivTokenRow rows[KivTokenCount];
  std::copy(TokenTable.begin(), TokenTable.end(), rows);
  // Row 3 now repeats the code of row 4, so one code occurs twice and another is missing. The
  // builder reports both with the same message.
  rows[3].Token = static_cast<TKivTokenEnumDef>(rows[4].Token.ToInt());
  EXPECT_EQ(ErrorText([&] { BuildTokenRowOfCode(rows, KivTokenCount); }), "missing/duplicate enum value(s)");
  // The valid codes run from 0 to 57, so 58 is the first one out of range and gets a different
  // message from a duplicate.
  rows[3].Token = static_cast<TKivTokenEnumDef>(58);
  EXPECT_EQ(ErrorText([&] { BuildTokenRowOfCode(rows, KivTokenCount); }), "Invalid enum value.");
}

// The codes are stored in token lists and the row order decides operator matching: both are fixed.
TEST(KivTokenTable, CodesAndRowOrderAreFixed) {
  // The index in this array is the code. Inserting or moving a name shifts the codes after it and
  // breaks token lists that are already stored.
  const char* const names[] = {"mtUndefined",
                               "mtAttributeID",
                               "mtTableRef",
                               "mtDashboardRef",
                               "mtDashboardItemRef",
                               "mtAlias",
                               "mtIdentifier",
                               "mtCurlyIdentifier",
                               "mtStringConstant",
                               "mtStringData",
                               "mtStringConstantChar",
                               "mtDoubleConstant",
                               "mtIntegerConstant",
                               "mtRoundBracketOpen",
                               "mtRoundBracketClose",
                               "mtSquareBracketOpen",
                               "mtSquareBracketClose",
                               "mtCurlyBracketOpen",
                               "mtCurlyBracketClose",
                               "mtDot",
                               "mtArgseparator",
                               "mtSemicolon",
                               "mtPlus",
                               "mtMinus",
                               "mtMult",
                               "mtDiv",
                               "mtIntDiv",
                               "mtMod",
                               "mtSetIn",
                               "mtPower",
                               "mtSmaller",
                               "mtEqual",
                               "mtNotEqual",
                               "mtLarger",
                               "mtSmallerEq",
                               "mtLargerEq",
                               "mtNot",
                               "mtAnd",
                               "mtOr",
                               "mtLeftJoin",
                               "mtRightJoin",
                               "mtInnerJoin",
                               "mtFullJoin",
                               "mtUnionJoin",
                               "mtWhere",
                               "mtWhereNoLink",
                               "mtOrderBy",
                               "mtMax",
                               "mtMin",
                               "mtSpace",
                               "mtTab",
                               "mtLF",
                               "mtComment",
                               "mtBackslash",
                               "mtOn",
                               "mtLeafTable",
                               "mtExpressionError",
                               "mtAssign"};
  ASSERT_EQ(std::size(names), static_cast<size_t>(KivTokenCount));
  for (int32_t code = 0; code < KivTokenCount; ++code) EXPECT_EQ(CodeName(code), names[code]) << code;

  std::vector<int32_t> rows;
  for (const TKivTokenRow& row : TokenTable) rows.push_back(row.Token);
  std::vector<int32_t> expected;
  for (int32_t code = 0; code <= 12; ++code) expected.push_back(code);
  // Codes 55 and 56 occupy rows 13 and 14, so codes 13 to 29 sit two rows further down, in rows 15
  // to 31.
  expected.insert(expected.end(), {55, 56});
  for (int32_t code = 13; code <= 29; ++code) expected.push_back(code);
  // Rows 32 to 37 hold the six comparisons out of code order: mtNotEqual, mtLargerEq and
  // mtSmallerEq come before mtSmaller, mtEqual and mtLarger.
  expected.insert(expected.end(), {32, 35, 34, 30, 31, 33});
  for (int32_t code = 36; code <= 54; ++code) expected.push_back(code);
  expected.push_back(57);
  EXPECT_EQ(rows, expected);
}

TEST(KivTokenizer, AttributeMarkersKeepTheirLetterAndBracketsTheirPartner) {
  const auto owner = TokenOwner();
  // The literals are split after \x1b because B is a hexadecimal digit and would otherwise be read
  // as part of the escape.
  const auto tokens = TokenizeExpression(
      "(\x1b"
      "B1234567890ABCDEF1234567890ABCDEF\x1b"
      "B x [1, (2)]) )",
      owner.get(), false);
  const auto& t = tokens->Tokens();
  ASSERT_EQ(t.size(), 12u);
  EXPECT_EQ(t[1].TokenType, "B");
  // Position counts from 1. The marker token is 2 + 32 + 2 = 36 characters long and fills
  // positions 2 to 37; after the blank at 38, x starts at 39.
  EXPECT_EQ(t[1].Position, 2);
  EXPECT_EQ(t[2].Position, 39);
  // Partner is the index of the matching bracket in the token list, set on both sides of a pair.
  // The last closing bracket, token 11, has no match and keeps -1, which is not reported as an
  // error.
  EXPECT_EQ(t[0].Partner, 10);
  EXPECT_EQ(t[10].Partner, 0);
  EXPECT_EQ(t[3].Partner, 9);
  EXPECT_EQ(t[6].Partner, 8);
  EXPECT_EQ(t[8].Partner, 6);
  EXPECT_EQ(t[11].Partner, -1);
  EXPECT_TRUE(owner->Errors.empty());
}

TEST(KivTokenizer, DeepNestingIsPairedInOnePass) {
  const auto owner = TokenOwner();
  // Deep enough that recursion per level or a new search per bracket would show up as stack use or
  // running time.
  constexpr int32_t Depth = 100000;
  const auto tokens =
      TokenizeExpression(std::string(Depth, '(') + "1" + std::string(Depth, ')') + ")", owner.get(), false);
  ASSERT_EQ(tokens->Count(), 2 * Depth + 2);
  // The opening brackets are tokens 0 to Depth - 1, the number is token Depth, and the closing
  // ones follow from Depth + 1. The outermost pair is thus 0 and 2 * Depth, and the surplus
  // bracket at 2 * Depth + 1 stays unpaired.
  EXPECT_EQ(tokens->Tokens()[0].Partner, 2 * Depth);
  EXPECT_EQ(tokens->Tokens()[Depth - 1].Partner, Depth + 1);
  EXPECT_EQ(tokens->Tokens()[2 * Depth + 1].Partner, -1);
}

TEST(KivTokenizer, ManyOpenRawTextsFallBackToComparisons) {
  const auto owner = TokenOwner();
  const auto tokens = TokenizeExpression(std::string(100000, '<') + "a<<b>>", owner.get(), false);
  // No "<<" finds its closing delimiter: every "<" and ">" is a comparison.
  ASSERT_EQ(tokens->Count(), 100000 + 6);
  // The run of "<" gives tokens 0 to 99999. The six after it are a, <, <, b, > and >, at 100000 to
  // 100005.
  EXPECT_EQ(tokens->Tokens()[99999].Token, mtSmaller);
  EXPECT_EQ(tokens->Tokens()[100000].Text, "a");
  EXPECT_EQ(tokens->Tokens()[100005].Token, mtLarger);
}

TEST(KivTokenizer, ManyUnclosedBracesStayOpenBrackets) {
  const auto owner = TokenOwner();
  const auto tokens = TokenizeExpression(std::string(100000, '{'), owner.get(), false);
  ASSERT_EQ(tokens->Count(), 100000);
  EXPECT_EQ(tokens->Tokens()[99999].Token, mtCurlyBracketOpen);
  EXPECT_EQ(tokens->Tokens()[0].Partner, -1);
  // One error for the whole text, not one per brace.
  EXPECT_EQ(owner->Errors.size(), 1u);
}

TEST(KivTokenizer, ANullOwnerIsABrokenInvariant) {
  EXPECT_THAT(lu_test::AssertionLine([] { TokenizeExpression("1", nullptr, false); }), testing::HasSubstr("AKIV"));
}

TEST(KivTokenClassify, NamesAreFoundInTheirOrder) {
  // The options keep a pointer to this vector. It is declared before the owner, so it is destroyed
  // after it.
  std::vector<TKivUserVariable> variables;
  variables.emplace_back("rate", nullptr);
  KivOptions options;
  options.UserVariables = &variables;
  const auto owner = TokenOwner(options);
  const auto tokens = TokenizeExpression("PI self rate Unknown allrecords Self max", owner.get(), false);
  // Not const, because Classify stores the kind it finds in the token.
  auto& t = tokens->Tokens();
  const TKivTokenClass pi = t[0].Classify(nullptr);
  EXPECT_EQ(pi.Kind, ttConst);
  EXPECT_EQ(pi.Index, 0);
  EXPECT_EQ(t[0].Kind, ttConst);
  const TKivTokenClass self = t[1].Classify(nullptr);
  EXPECT_EQ(self.Kind, ttSpecVar);
  EXPECT_EQ(self.Index, 1);
  // The user variable rate and the built-in self share the kind ttSpecVar; the index tells them
  // apart, 0 against 1.
  EXPECT_EQ(t[2].Classify(nullptr).Kind, ttSpecVar);
  EXPECT_EQ(t[2].Classify(nullptr).Index, 0);
  // Nothing found is answered as a variable and not cached, so another parent may find more.
  EXPECT_EQ(t[3].Classify(nullptr).Kind, ttVar);
  EXPECT_EQ(t[3].Kind, ttnone);
  const TKivTokenClass function = t[4].Classify(nullptr);
  EXPECT_EQ(function.Kind, ttFunc);
  EXPECT_EQ(function.Index, 2);
  // "Self" is found like "self", so the lookup ignores case.
  EXPECT_EQ(t[5].Classify(nullptr).Kind, ttSpecVar);
  // max has a token code of its own, yet Classify still answers ttVar for it.
  EXPECT_EQ(t[6].Token, mtMax);
  EXPECT_EQ(t[6].Classify(nullptr).Kind, ttVar);
}

TEST(KivTokenList, SelectionUseIsFoundByFunctionName) {
  const auto owner = TokenOwner();
  EXPECT_TRUE(TokenizeExpression("1 + IsSelected", owner.get(), false)->ScanSelectionUse());
  EXPECT_TRUE(TokenizeExpression("selected(x)", owner.get(), false)->ScanSelectionUse());
  // Neither a quoted string nor a longer name that merely starts with the function name counts as
  // a use.
  EXPECT_FALSE(TokenizeExpression("'selected' + selectedx", owner.get(), false)->ScanSelectionUse());
  EXPECT_TRUE(CompileKiv("isselected")->METAInfo.UsesSelection);
}

TEST(KivTokenList, TextsAreRebuiltFromTokens) {
  const auto owner = TokenOwner();
  const auto tokens = TokenizeExpression(
      "{a b} + #65 + 1.5 + \x1b"
      "A-4\x1b"
      "A, x",
      owner.get(), true);
  // ToText drops the "#" and the attribute markers, while ToStandardText keeps both, so only the
  // latter can be tokenized back into the same tokens.
  EXPECT_EQ(tokens->ToText(), "{a b} + 65 + 1.5 + -4, x");
  EXPECT_EQ(tokens->ToStandardText(StandardFormatSettings),
            "{a b} + #65 + 1.5 + \x1b"
            "A-4\x1b"
            "A, x");

  TFormatSettings comma = StandardFormatSettings;
  comma.FDecimalSeparator = ",";
  TKivTokenList list(owner.get());
  // The arguments after the text are the position, counted from 1, then the column and the line,
  // counted from 0.
  list.AddToken(mtDoubleConstant, "2,25", 1, 0, 0);
  list.AddToken(mtArgseparator, ";", 5, 4, 0);
  // Standard text always uses the point as decimal sign and the comma between arguments, so "2,25"
  // followed by ";" becomes "2.25,".
  EXPECT_EQ(list.ToStandardText(comma), "2.25,");
  // "1,2,3" is not a number under these settings, so its text is passed through unchanged.
  list.AddToken(mtDoubleConstant, "1,2,3", 6, 5, 0);
  EXPECT_EQ(list.ToStandardText(comma), "2.25,1,2,3");

  // A whole double keeps its decimal point, so that it reads back as a double, not an integer.
  TKivTokenList whole(owner.get());
  whole.AddToken(mtDoubleConstant, "2,0", 1, 0, 0);
  whole.AddToken(mtPlus, "+", 4, 3, 0);
  whole.AddToken(mtDoubleConstant, "1e5", 5, 4, 0);
  EXPECT_EQ(whole.ToStandardText(comma), "2.0+100000.0");

  // Too small for the fixed decimals: the value is kept, in exponent form.
  TKivTokenList tiny(owner.get());
  tiny.AddToken(mtDoubleConstant, "1,5e-20", 1, 0, 0);
  const std::string standard = tiny.ToStandardText(comma);
  EXPECT_EQ(StrToFloatFmt(standard, StandardFormatSettings), 1.5e-20) << standard;
  const auto again = TokenizeExpression(standard, owner.get(), false);
  ASSERT_EQ(again->Count(), 1);
  EXPECT_EQ((*again)[0].Token, mtDoubleConstant);
}

TEST(KivTokenList, ReplaceIdentifierAndCategoryScope) {
  const auto owner = TokenOwner();
  auto tokens = TokenizeExpression("Rate * rate + x", owner.get(), true);
  // Names match without regard to case, and each occurrence is replaced. The brackets belong to
  // the replacement text given here.
  tokens->ReplaceIdentifier("RATE", "(1 + y)");
  EXPECT_EQ(tokens->ToText(), "(1 + y) * (1 + y) + x");

  auto scoped = TokenizeExpression("records + count(records) + x.children + children", owner.get(), false);
  scoped->PrefixCategoryScope();
  // The first records stays bare, while the one inside count gets the prefix. A children after a
  // dot already has its scope and is left alone; a bare one is prefixed.
  EXPECT_EQ(scoped->ToText(), "records+count(categoryscope.records)+x.children+categoryscope.children");
}

TEST(KivTokens, SlicesCheckTheirBounds) {
  const auto owner = TokenOwner();
  const auto list = TokenizeExpression(" ( a ) + ( b ) ", owner.get(), true);
  TKivTokens all(list.get(), owner.get());
  ASSERT_EQ(all.size(), 15);
  EXPECT_EQ(all.At(1)->Token, mtRoundBracketOpen);
  EXPECT_EQ(ErrorText([&] { all.At(15); }), "Token requested that is out of bounds(15)");
  EXPECT_EQ(ErrorText([&] { all.At(-1); }), "Token requested that is out of bounds(-1)");

  // Both bounds are inclusive, so 3 to 5 gives three tokens: a blank-free count of 5 - 3 + 1.
  const TKivTokens middle = all.Slice(3, 5);
  EXPECT_EQ(middle.Offset, 3);
  ASSERT_EQ(middle.size(), 3);
  EXPECT_EQ(middle.At(0)->Text, "a");
  // An end before the start is a valid empty slice and reports nothing, even when the end is -1.
  EXPECT_TRUE(all.Slice(4, 3).empty());
  EXPECT_TRUE(all.Slice(2, -1).empty());
  EXPECT_TRUE(owner->Errors.empty());

  // The middle slice has indexes 0 to 2, so an end of 3 is out of range. The result is empty and
  // the error goes to the owner; nothing is thrown, unlike with At.
  const TKivTokens beyond = middle.Slice(1, 3);
  EXPECT_TRUE(beyond.empty());
  ASSERT_EQ(owner->Errors.size(), 1u);
  EXPECT_EQ(owner->Errors[0].Text, "Slicing out of range(1;3).");
  // At list index Offset - 1 of the sliced slice: the blank before "a".
  EXPECT_EQ(owner->Errors[0].From, MakeTextPosition(2, 0));

  TKivTokens trimmed = all;
  // One blank goes at each end, 15 to 13 tokens, but the result is 1.
  EXPECT_EQ(trimmed.Trim(), 1);
  EXPECT_EQ(trimmed.size(), 13);
  // Starting on an open bracket skips its own group.
  EXPECT_EQ(trimmed.FindPartner(0, mtRoundBracketClose, 1), -1);
  EXPECT_EQ(trimmed.FindPartner(1, mtRoundBracketClose, 1), 4);
  EXPECT_EQ(trimmed.FindPartner(0, mtPlus, 1), 6);
  EXPECT_EQ(trimmed.FindPartner(12, mtPlus, -1), 6);
  // The bracket at 8 is itself what is sought, so it is returned and its group is not skipped.
  EXPECT_EQ(trimmed.FindPartner(1, mtRoundBracketOpen, 1), 8);
  EXPECT_EQ(trimmed.FindPartner(0, mtMult, 1), -1);
  trimmed.RemoveWhiteSpace();
  EXPECT_EQ(trimmed.size(), 7);
  // The slice begins and ends with a round bracket, but these belong to different groups, so no
  // layer encloses it.
  EXPECT_EQ(trimmed.StripBrackets(mtRoundBracketOpen, mtRoundBracketClose), 0);
}

TEST(KivTokens, StripBracketsRemovesOnlyEnclosingLayers) {
  const auto owner = TokenOwner();
  struct Row {
    const char* text;
    int32_t layers;
    int32_t left;
  };
  // Each layer takes two tokens: "((a)(b))" has 8, loses one layer and keeps 6. The rows with a
  // stray "]" or "[" check that other bracket kinds do not stop the outer layers from being
  // stripped.
  for (const Row& row : {Row{"((a))", 2, 1}, Row{"(a)+(b)", 0, 7}, Row{"((a)+(b))", 1, 7}, Row{"([a])", 1, 3},
                         Row{"(", 0, 1}, Row{"", 0, 0}, Row{"(((a)))", 3, 1}, Row{"((a)(b))", 1, 6},
                         Row{"(((a)]))", 2, 4}, Row{"(([a)]))", 2, 4}, Row{"((a)", 0, 4}, Row{"(a))", 0, 4}}) {
    const auto list = TokenizeExpression(row.text, owner.get(), false);
    TKivTokens slice(list.get(), owner.get());
    EXPECT_EQ(slice.StripBrackets(mtRoundBracketOpen, mtRoundBracketClose), row.layers) << row.text;
    EXPECT_EQ(slice.size(), row.left) << row.text;
  }
}

// The layers found in one pass agree with a search from each layer, for square lists too.
TEST(KivTokens, StripBracketsAgreesWithASearchPerLayer) {
  const auto owner = TokenOwner();
  // A slow but simple reference. A layer counts when the partner of its opening bracket lies as
  // far from the end as the bracket lies from the start. For "[[a][b]]" layer 0 closes at 7 = 8 -
  // 1 - 0, but layer 1 closes at 3 instead of 6, so the result is 1.
  const auto perLayer = [](TKivTokens& slice, int32_t open, int32_t close) {
    int32_t layers = 0;
    while (layers < slice.size() && slice.At(layers)->Token == open &&
           slice.FindPartner(layers + 1, close, 1) == slice.size() - 1 - layers)
      ++layers;
    return layers;
  };
  for (const char* text : {"[[a]]", "[[a][b]]", "[([a])]", "[[a)]]", "[[(a]]", "((((x))))+1", "(((x)))", "[([)])"}) {
    for (const auto& [open, close] :
         {std::pair{mtRoundBracketOpen, mtRoundBracketClose}, std::pair{mtSquareBracketOpen, mtSquareBracketClose}}) {
      const auto list = TokenizeExpression(text, owner.get(), false);
      TKivTokens reference(list.get(), owner.get());
      TKivTokens slice(list.get(), owner.get());
      const int32_t expected = perLayer(reference, open, close);
      EXPECT_EQ(slice.StripBrackets(open, close), expected) << text;
    }
  }
}

TEST(KivTokens, ErrorsBeyondTheSliceGoToTheList) {
  const auto owner = TokenOwner();
  const auto list = TokenizeExpression("a + b", owner.get(), false);
  const TKivTokens all(list.get(), owner.get());
  // Each report is a new evaluation step for the owner, which takes one error of a kind per step.
  all.Slice(0, 1).AddError("inside", 1);
  owner->FEvalFlags = {};
  all.Slice(0, 1).AddError("beyond", 2);
  owner->FEvalFlags = {};
  all.AddError("far beyond", 9);
  owner->FEvalFlags = {};
  ASSERT_EQ(owner->Errors.size(), 3u);
  EXPECT_EQ(owner->Errors[0].From, MakeTextPosition(2, 0));
  EXPECT_EQ(owner->Errors[1].From, MakeTextPosition(4, 0));
  // Index 9 is beyond the list as well, and the error then ends where the text ends, at column 5.
  EXPECT_EQ(owner->Errors[2].To, MakeTextPosition(5, 0));

  TKivTokenList empty(owner.get());
  empty.AddError("nothing", 3);
  // With no tokens there is no place to report, but the error is still recorded.
  EXPECT_EQ(owner->Errors[3].From, NoTextPosition);
}

TEST(KivReferenceToken, SplitsUIDAndName) {
  const std::string uid = "1234567890ABCDEF1234567890ABCDEF";
  // The result is the UID between the two markers and whatever follows the second one, which may
  // be empty.
  const auto [id, rest] = ParseReferenceToken('T', "\x1bT" + uid + "\x1bT");
  EXPECT_EQ(id.ToString(), uid);
  EXPECT_EQ(rest, "");
  EXPECT_EQ(ParseReferenceToken('D',
                                "\x1b"
                                "D" +
                                    uid +
                                    "\x1b"
                                    "DSales")
                .second,
            "Sales");
  EXPECT_EQ(ErrorText([] { ParseReferenceToken('T', "\x1bT12\x1bT"); }), "Incorrect token: \x1bT12\x1bT");
  // A well-formed token of another letter fails just like one with a short UID, and the message
  // quotes the whole token.
  EXPECT_EQ(ErrorText([&] { ParseReferenceToken('D', "\x1bT" + uid + "\x1bT"); }),
            "Incorrect token: \x1bT" + uid + "\x1bT");
}

TEST(KivMessages, JoinedOnceEachWithOnePeriod) {
  TKivMessageList list;
  EXPECT_EQ(JoinMessages(list), "");
  EXPECT_TRUE(list.Insert("B", 1, 2, pmExpressionError));
  EXPECT_TRUE(list.Insert("A.", 3, 4, pmExpressionWarning));
  // Duplicates are judged by text alone: other places and another type do not make a second "B",
  // and the first entry keeps its values.
  EXPECT_FALSE(list.Insert("B", 5, 6, pmGenericInfo));
  EXPECT_EQ(list[0].From, 1);
  EXPECT_EQ(JoinMessages(list), "B\r\nA.");
  EXPECT_EQ(JoinTexts(list, "|"), "B|A.");
  // The set is sorted by text, while the joined forms keep the order of insertion.
  EXPECT_THAT(MessageTextSet(list), ElementsAre("A.", "B"));
  EXPECT_EQ(std::string(TExprErrorException(list).what()), "Expression error: B\r\nA.");
}

TEST(KivMessages, StreamFormRoundTrips) {
  TKivMessageList list;
  list.Insert("first", MakeTextPosition(3, 1), MakeTextPosition(7, 1), pmExpressionWarning);
  list.Insert("second", NoTextPosition, NoTextPosition, pmDeprecated);
  TMemoryStream stream;
  list.tofromStream(TLoadSave(lseSaveBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion), stream);
  // A count of 4 bytes, then for each message a length of 4, the characters, and 20 bytes for its
  // places and type: 4 + 29 + 30 = 63.
  EXPECT_EQ(stream.GetSize(), 4 + (4 + 5 + 20) + (4 + 6 + 20));
  // Writing leaves the stream at its end, so it must be rewound before it is read.
  stream.SetPosition(0);
  TKivMessageList read;
  // Reading must replace the content of the list; an entry left over would make the size 3.
  read.Insert("stale", 0, 0, pmGenericInfo);
  read.tofromStream(TLoadSave(lseLoadBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion), stream);
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].Text, "first");
  EXPECT_EQ(read[0].From, MakeTextPosition(3, 1));
  EXPECT_EQ(read[0].To, MakeTextPosition(7, 1));
  EXPECT_EQ(read[0].Type, pmExpressionWarning);
  EXPECT_EQ(read[1].From, NoTextPosition);
  EXPECT_EQ(read[1].Type, pmDeprecated);
}

}  // namespace

/*
 * Checks that a join text compiles to the right tree of table nodes and lookup path entries, and
 * that an on condition is split into join keys, one-sided filters and a remainder. CompileJoin
 * does the first step. CompileCondition builds on it: it compiles a whole join, copies the
 * resulting lookup paths into the virtual join, marks the references in the condition, exports it
 * and compiles that text again as an optimizer. The tests then call Analyze themselves, once per
 * optimizer. ForEachCase feeds both table tests from one case file, while the remaining tests
 * cover token classification, ownership, error texts and assertions.
 */
#include "ukiv/UKivJoin.h"

#include "attributes/UAttributeExpression.h"
#include "data/UKivJoinOptimizer.h"
#include "data/UTableJoin.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/common/ProgramFolder.h"
#include "fixtures/kiv/KivCaseFile.h"
#include "fixtures/kiv/KivTableTesting.h"
#include "ukiv/UKivReference.h"
#include "ukiv/UKivTokens.h"
#include "ukiv/values/UKivVar.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using testing::HasSubstr;
using testing::StartsWith;

// Indexed by JoinType().ToInt(), so the order has to follow the numeric values of the join types:
// value 2 must print as jtLeftOuterJoin. A type inserted in the middle shifts every name after it.
const char* const JoinTypeNames[] = {"jtInnerJoin", "jtRightOuterJoin", "jtLeftOuterJoin", "jtFullOuterJoin",
                                     "jtWhere",     "jtUnion",          "jtOrderBy"};

// A missing side prints as "-", so a shape line can also describe an operator that has no table on
// one side.
std::string IndexText(const TKivVirtualJoinTable* table) {
  return table != nullptr ? std::to_string(table->LookupIndex) : "-";
}

// The table node with that lookup index, or null.
TKivVirtualJoinTable* TableNode(TKivExpression* node, int32_t index) {
  // Parameters can be null, so the recursion relies on this check instead of testing each one
  // before the call.
  if (node == nullptr) return nullptr;
  // The node itself is tested before its parameters, so the outermost table with the index wins.
  if (auto* table = dynamic_cast<TKivVirtualJoinTable*>(node); table != nullptr && table->LookupIndex == index)
    return table;
  for (size_t i = 0; i < node->ParamCount(); ++i) {
    if (TKivVirtualJoinTable* found = TableNode(node->ParamAt(i), index)) return found;
  }
  return nullptr;
}

// Keeps the order of the errors but drops their positions; tests that care about positions read
// kiv.Errors directly.
std::vector<std::string> ErrorTexts(const TKiv& kiv) {
  std::vector<std::string> texts;
  for (const TKivMessage& m : kiv.Errors) texts.push_back(m.Text);
  return texts;
}

// Cases (CaseId, Amount) and Events (EventCase, Cost), and their join texts compiled as a join table
// compiles them.
class JoinFixture : public lu_test::KivTableFixture {
 protected:
  TTable* Cases = nullptr;
  TTable* Events = nullptr;

  void SetUp() override {
    KivTableFixture::SetUp();
    Cases = AddKivTable("Cases", {{"CaseId", adtInteger, {"1", "2", "3"}}, {"Amount", adtDouble, {"5", "15", "25"}}});
    Events = AddKivTable("Events",
                         {{"EventCase", adtInteger, {"1", "1", "2", "3"}}, {"Cost", adtDouble, {"1", "2", "3", "4"}}});
  }

  // Typed, as the join table types it, when it constructs without errors.
  std::unique_ptr<TKivJoinConstructExpression> CompileJoin(const std::string& text) {
    const std::vector<TTable*> tables{Cases, Events};
    auto kiv = std::make_unique<TKivJoinConstructExpression>(TExpressionString(lu_test::AnyResult(), text),
                                                             &StandardFormatSettings, &DataSet, &tables, nullptr,
                                                             TExprOptions());
    // Types are determined only on a tree that was built without errors, so after a failed
    // construction the reported errors are those of the construction alone.
    if (kiv->Errors.empty()) kiv->DetermineTypes(nullptr);
    return kiv;
  }

  // Writes one entry as label, alias, table, left, right and parent offset, the way the case file
  // spells it. The table name is printed only when LeftOffset is 0, as for a leaf. An entry
  // labelled P without alias and with offsets 1, 2 and 0 becomes "P - - 1 2 0", and the flags are
  // appended only when they are set.
  std::string EntryText(const TTableLookupPathEntry& e) const {
    std::string text = e.PathLabel + " " + (e.TableAlias.empty() ? "-" : e.TableAlias) + " " +
                       (e.LeftOffset == 0 ? e.GetTableName() : "-") + " " + std::to_string(e.LeftOffset) + " " +
                       std::to_string(e.RightOffset) + " " + std::to_string(e.ParentOffset);
    if (e.isUnion) text += " union";
    if (e.BreaksLinks) text += " nolink";
    return text;
  }
  static std::string ItemText(const TTableItem* item) { return item != nullptr ? item->Name() : "(none)"; }
};

// The virtual join of Cases (left) and Events (right), and its conditions as the join table hands them
// over: the condition of the stored join text's on node, whose references carry markers and lookup
// paths, compiled against the virtual join with the join text's lookup paths.
class JoinConditions : public JoinFixture {
 protected:
  // Not owned here: SetUp moves the table into DataSet and keeps this pointer. Its lookup paths
  // are overwritten by each CompileCondition, so they belong to the condition compiled last.
  TVirtualTableJoin* Join = nullptr;

  void SetUp() override {
    JoinFixture::SetUp();
    auto owned = std::make_unique<TVirtualTableJoin>();
    owned->FName = "Joined";
    owned->FUID = TUID::CreateUnique();
    // The cast is valid because the object handed in one line earlier is a TVirtualTableJoin; the
    // data set returns it as a plain table.
    Join = static_cast<TVirtualTableJoin*>(DataSet.AddTableWithoutNode(std::move(owned), false));
    // Gives Join its lookup paths before a test body runs. Tests that ask Join for its sides, or
    // call CompileOptimizer directly, depend on this first compilation.
    ASSERT_TRUE(CompileCondition("1 = 1"));
  }

  // Null when the join text does not compile.
  std::unique_ptr<TKivJoinOptimizer> CompileCondition(const std::string& condition) {
    const auto joined = CompileJoin("Cases innerjoin Events on " + condition);
    EXPECT_EQ(ErrorTexts(*joined), std::vector<std::string>{});
    if (!joined->Errors.empty()) return nullptr;
    // The paths have to be in place before CompileOptimizer runs, because the exported references
    // are resolved through them. Entry 0 is the root of the join, so the sides of the current
    // entry are Cases and Events.
    Join->FLookupInfo.Assign(joined->FLookupInfo);
    Join->FCurrentEntry = 0;
    // Parameter 0 of the on node holds the join type and parameter 1 the condition.
    TKivExpression* written = joined->FRoot->ParamAt(1);
    // Marking comes before the export, since it changes the reference tokens the exported text is
    // made from.
    MarkReferences(written);
    return CompileOptimizer(written->ExportText({}));
  }
  // A stored join text names its attributes by marker, with the lookup path each was found through.
  static void MarkReferences(TKivExpression* node) {
    // References that found no attribute keep their token; there is no UID a marker could carry
    // for them.
    if (auto* reference = dynamic_cast<TKivExpr_Var*>(node); reference != nullptr && reference->FAttribute)
      reference->FRefToken = mtAttributeID;
    for (size_t i = 0; i < node->ParamCount(); ++i) {
      if (node->ParamAt(i) != nullptr) MarkReferences(node->ParamAt(i));
    }
  }
  std::unique_ptr<TKivJoinOptimizer> CompileOptimizer(const std::string& text) {
    // Join has to be in this list. An optimizer compiled with only Cases and Events asserts as
    // soon as SideTable is called, as BrokenUsesAreAssertions shows.
    const std::vector<TTable*> tables{Join, Cases, Events};
    auto kiv = std::make_unique<TKivJoinOptimizer>(TExpressionString(lu_test::AnyResult(), text),
                                                   &StandardFormatSettings, &DataSet, &tables, nullptr, TExprOptions());
    if (kiv->Errors.empty()) kiv->DetermineTypes(nullptr);
    return kiv;
  }
  // The text with every attribute marker, and the name written after it, shown as the attribute's name.
  std::string Readable(const std::string& text) {
    // The literal is written in two pieces because a hexadecimal escape takes every hex digit that
    // follows, and A is one. In a single piece the A would become part of the escape.
    const std::string marker =
        "\x1b"
        "A";
    std::string out;
    for (size_t i = 0; i < text.size();) {
      // The search for the closing marker starts behind the opening one. Without an opening marker
      // here, or without a closing one later, the character is copied as it stands and the scan
      // moves on by one.
      const size_t close = text.compare(i, 2, marker) == 0 ? text.find(marker, i + 2) : std::string::npos;
      if (close == std::string::npos) {
        out += text[i++];
        continue;
      }
      std::string uidText = text.substr(i + 2, close - i - 2);
      // Drops a lookup path written before the UID: "1.ABC" becomes "ABC". Without a dot, find
      // returns npos, npos + 1 wraps to 0 and nothing is erased.
      uidText.erase(0, uidText.find('.') + 1);
      TUID uid;
      const TTableItem* item = TUID::TryFromString(uidText, uid) ? DataSet.GetAttributeByUID(uid) : nullptr;
      out += item != nullptr ? item->Name() : "?";
      // Continues behind the closing marker and skips the name written there, which would
      // otherwise appear twice. The cast matters because isalnum is undefined for negative char
      // values.
      for (i = close + 2; i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_');)
        ++i;
    }
    return out;
  }
  // Hides the static version of the base class. An attribute made from an expression has a
  // generated name, so its readable expression is shown in braces instead: {CaseId * 2}.
  std::string ItemText(const TTableItem* item) {
    if (const auto* made = dynamic_cast<const TAttributeExpression*>(item))
      return "{" + Readable(made->Expression()) + "}";
    return JoinFixture::ItemText(item);
  }
};

// Runs check on every case of data/KivJoin.cases (the file documents its layout) that has the key;
// returns how many.
template <class FCheck>
int32_t ForEachCase(const std::string& key, FCheck check) {
  int32_t count = 0;
  for (const lu_test::KivCase& c : lu_test::ReadKivCases(lu_test::RunningProgramFolder() / "data/ukiv/KivJoin.cases")) {
    if (c.All(key).empty()) continue;
    // Puts the case name and its place in the file into each failure reported while check runs.
    SCOPED_TRACE("case " + c.Name + " (KivJoin.cases:" + std::to_string(c.Line) + ")");
    // Counted before the check, so a failing case still counts. A fatal assertion inside the check
    // leaves only that lambda, and the loop goes on with the next case.
    ++count;
    // Only the first line of the key is handed over; the check reads the expected results from the
    // case itself.
    check(c, c.All(key).at(0));
  }
  return count;
}

TEST_F(JoinConditions, CaseTable) {
  const int32_t analysed = ForEachCase("condition", [&](const lu_test::KivCase& c, const std::string& text) {
    const auto kiv = CompileCondition(text);
    ASSERT_TRUE(kiv);
    ASSERT_EQ(ErrorTexts(*kiv), std::vector<std::string>{});
    // Set by hand before Analyze, so that the analysis sees a condition that uses dynamic
    // functions without the text having to contain one.
    if (c.Has("dynamic", "")) kiv->METAInfo.UsesDynamicFunctions = true;
    kiv->Analyze();
    EXPECT_TRUE(kiv->FAnalysed);
    std::vector<std::string> keys;
    for (const TKivJoinKey& key : kiv->JoinKeys) keys.push_back(ItemText(key.Left) + " = " + ItemText(key.Right));
    // Compared as whole lists, so the order counts and an unexpected key fails the case too.
    EXPECT_EQ(keys, c.All("key"));
    std::vector<std::string> filters;
    for (const TKivJoinConstExpr& filter : kiv->ConstExprs)
      filters.push_back(std::string(filter.Side == 0 ? "left " : "right ") + ItemText(filter.Item));
    EXPECT_EQ(filters, c.All("filter"));
    // Each condition case needs a remains line; at(0) throws without one.
    EXPECT_EQ(Readable(kiv->ExportText({})), c.All("remains").at(0));
    // The flag has to agree with the text in both directions: set when "true" remains, and clear
    // for any other remainder.
    EXPECT_EQ(kiv->FReducedToTrue, c.All("remains").at(0) == "true");
  });
  // A case file that lost its conditions would run no checks and pass. This demands at least nine
  // cases.
  EXPECT_GT(analysed, 8);
}

TEST_F(JoinFixture, CaseTable) {
  const int32_t compiled = ForEachCase("join", [&](const lu_test::KivCase& c, const std::string& text) {
    const auto kiv = CompileJoin(text);
    // Checked for each case, so a case without error lines demands a compilation without errors.
    EXPECT_EQ(ErrorTexts(*kiv), c.All("error"));
    // Entries are compared only where the case lists them; a case without entry lines makes no
    // statement about its paths.
    if (!c.All("entry").empty()) {
      std::vector<std::string> entries;
      for (const TTableLookupPathEntry& e : kiv->FLookupInfo.Entries) entries.push_back(EntryText(e));
      EXPECT_EQ(entries, c.All("entry"));
    }
    for (const std::string& shape : c.All("shape")) {
      // stoi reads the leading number and stops at the blank, so "0 jtInnerJoin 1 2" looks up node
      // 0. The whole line is then rebuilt from that node and compared.
      const int32_t index = std::stoi(shape);
      const auto* node = dynamic_cast<const TKivVirtualNonLeafTable*>(TableNode(kiv->FRoot.get(), index));
      ASSERT_NE(node, nullptr) << shape;
      EXPECT_EQ(std::to_string(index) + " " + JoinTypeNames[node->JoinType().ToInt()] + " " +
                    IndexText(node->LeftTable()) + " " + IndexText(node->RightTable()),
                shape);
    }
    for (const std::string& order : c.All("order")) {
      // A cast to a reference throws std::bad_cast when the root is no order by node, which fails
      // the test instead of dereferencing null.
      const auto& orderBy = dynamic_cast<const TKivOrderBy&>(*kiv->FRoot);
      const TTableItem* item = DataSet.GetAttributeByUID(orderBy.OrderAttribute.UID);
      EXPECT_EQ((item != nullptr ? item->Name() : "-") + " " + std::to_string(orderBy.OrderAttributePathIndex), order);
      // The order attribute is identified by its UID alone; its name stays empty.
      EXPECT_EQ(orderBy.OrderAttribute.Name, "");
    }
    // Info lines are looked up one by one, so further messages do not fail the case.
    for (const std::string& info : c.All("info")) EXPECT_TRUE(kiv->GetMessages().Contains(info)) << info;
  });
  EXPECT_GT(compiled, 20);
}

// A table's name is a table only to a join node; elsewhere it is a name nothing knows, which is not
// kept, so that the join asks again.
TEST_F(JoinFixture, ATableNameClassifiesAsATableUnderAJoinOnly) {
  const auto kiv = CompileJoin("Cases where Amount > 1");
  ASSERT_TRUE(kiv->Errors.empty());
  auto* join = dynamic_cast<TKivCommonJoinStuff*>(kiv->FRoot.get());
  ASSERT_NE(join, nullptr);
  const auto tokens = TokenizeExpression("Cases", kiv.get(), false);
  // A reference, so that the kind stored by Classify can be observed in the token. The order of
  // the calls below matters: once the join has stored ttTable, a call without a node returns that
  // as well.
  TKivToken& name = tokens->Tokens().at(0);
  EXPECT_EQ(name.Classify(nullptr).Kind, ttVar);
  EXPECT_EQ(name.Kind, ttnone);
  EXPECT_EQ(name.Classify(join).Kind, ttTable);
  EXPECT_EQ(name.Kind, ttTable);
  EXPECT_EQ(name.Classify(nullptr).Kind, ttTable) << "kept in the token";
}

TEST_F(JoinFixture, LeavesTakeTheirTableAndTheRootIsTheFirstEntry) {
  const auto kiv = CompileJoin("Cases c leftjoin Events on CaseId = EventCase");
  ASSERT_TRUE(kiv->Errors.empty());
  const auto& on = dynamic_cast<const TKivVirtualJoinOn&>(*kiv->FRoot);
  // The root takes entry 0, the left leaf 1 and the right leaf 2, which is why EventCase is
  // expected at path 2 below.
  EXPECT_EQ(on.LookupIndex, 0);
  const auto* left = dynamic_cast<const TKivVirtualJoinLeafTable*>(on.LeftTable());
  ASSERT_NE(left, nullptr);
  EXPECT_EQ(left->Table, Cases);
  EXPECT_EQ(left->Alias, "c");
  EXPECT_EQ(kiv->FLookupInfo.Entry(left->LookupIndex).TableName.UID, Cases->UID());
  // The entry refers to its table by UID only, and the name is left empty.
  EXPECT_EQ(kiv->FLookupInfo.Entry(left->LookupIndex).TableName.Name, "");
  EXPECT_EQ(left->FuncInfo().MinParams, 1);
  EXPECT_EQ(left->FuncInfo().MaxParams, 1);
  EXPECT_EQ(dynamic_cast<const TKivJoinInfo*>(on.ParamAt(0))->JoinType(), jtLeftOuterJoin);
  EXPECT_EQ(on.ParamAt(1)->ExportText(ExportForDisplay), "CaseId = EventCase");
  const auto* caseId = dynamic_cast<const TKivExpr_Var*>(on.ParamAt(1)->ParamAt(0));
  const auto* eventCase = dynamic_cast<const TKivExpr_Var*>(on.ParamAt(1)->ParamAt(1));
  ASSERT_TRUE(caseId && eventCase);
  EXPECT_EQ(caseId->FPathIndex, left->LookupIndex) << "found through the lookup paths";
  EXPECT_EQ(eventCase->FPathIndex, 2);
}

// Every type determination builds the entries anew, and evaluating a join touches nothing.
TEST_F(JoinFixture, TypingAgainRebuildsTheEntriesAndEvaluationChangesNothing) {
  const auto kiv = CompileJoin("Cases where Amount > 10");
  ASSERT_TRUE(kiv->Errors.empty());
  // CompileJoin has already determined the types once. If a second run appended its entries, there
  // would be four instead of two: the where node and the leaf for Cases.
  kiv->DetermineTypes(nullptr);
  ASSERT_EQ(kiv->FLookupInfo.size(), 2);
  TKivExpression& condition = *kiv->FRoot->ParamAt(1);
  // The 7 is a mark in the condition's own result. It is still there after the root was evaluated,
  // which shows that the condition was not evaluated along with it.
  condition.FEvalOut->Code = 7;
  kiv->FRoot->EvaluateAt(NullNode, {});
  const auto* result = dynamic_cast<const TKivVar_Boolean*>(kiv->FRoot->FEvalOut.get());
  ASSERT_NE(result, nullptr);
  EXPECT_FALSE(result->AsBoolean(nullptr));
  EXPECT_EQ(result->Code, 0);
  EXPECT_EQ(condition.FEvalOut->Code, 7);
}

// An operator refused before its operands are parsed still points at its whole text.
TEST_F(JoinFixture, AStructureErrorSpansItsNode) {
  const std::string text = "Cases + Events where Amount > 1";
  const auto kiv = CompileJoin(text);
  ASSERT_EQ(ErrorTexts(*kiv), std::vector<std::string>{"Join expected."});
  EXPECT_EQ(TextColumn(kiv->Errors[0].From), 0);
  // The end is one past the last character: the text has 31 characters, so the error runs from
  // column 0 to 31.
  EXPECT_EQ(TextColumn(kiv->Errors[0].To), static_cast<int32_t>(text.size()));
}

TEST_F(JoinFixture, WithoutADataSetNoTableIsFound) {
  const std::vector<TTable*> tables{Cases};
  // Cases is in the table list, yet the leaf is not resolved from that list alone: a null data set
  // ends the construction with a single error.
  TKivJoinConstructExpression kiv(TExpressionString(lu_test::AnyResult(), "Cases where Amount > 1"),
                                  &StandardFormatSettings, nullptr, &tables, nullptr, TExprOptions());
  EXPECT_EQ(ErrorTexts(kiv), std::vector<std::string>{"no MultiDataSet."});
}

// A join table whose own join text failed: joins over it report it.
TEST_F(JoinFixture, AJoinTableWithProblemsIsReported) {
  auto owned = std::make_unique<TTableJoin>();
  owned->FName = "Joined";
  owned->FUID = TUID::CreateUnique();
  owned->FJoinExpression.SetText("Cases where true");
  TTable* joined = DataSet.AddTableWithoutNode(std::move(owned), false);
  joined->Initialize();
  EXPECT_TRUE(CompileJoin("Joined where 1 = 1")->Errors.empty());
  // Stands for an initialization that failed. The same join text compiled a line earlier, so the
  // message alone causes the refusal, and the error names the table but does not repeat the
  // message.
  joined->FInitMessages.insert("Unknown table.");
  EXPECT_EQ(ErrorTexts(*CompileJoin("Joined where 1 = 1")),
            std::vector<std::string>{"error in join expression for table 'Joined'."});
}

// The tokenizer never makes an alias token shorter than its marker; a hand-built one leaves the
// construction as the substring's exception, and no node is handed back.
TEST_F(JoinFixture, AShortAliasTokenThrowsOutOfRange) {
  lu_test::KivOptions options;
  options.DataSet = &DataSet;
  options.Tables = {Cases};
  const auto owner = lu_test::TokenOwner(options);
  TKivTokenList list(owner.get());
  list.AddToken(mtIdentifier, "Cases", 1, 0, 0);
  // Four characters, too few for the closing marker. The token positions fit a text in which these
  // four stand between Cases and where: offsets 0, 6, 11 and 17, with the preceding number one
  // higher each time.
  list.AddToken(mtAlias, "\x1bL12", 7, 6, 0);
  list.AddToken(mtWhere, "where", 12, 11, 0);
  list.AddToken(mtIntegerConstant, "1", 18, 17, 0);
  TKivTokens all(&list, owner.get());
  std::unique_ptr<TKivExpression> root;
  EXPECT_THROW(all.Parse(root, owner.get()), std::out_of_range);
  EXPECT_EQ(root, nullptr);
}

TEST_F(JoinConditions, TheVirtualJoinNamesTheSidesOfItsCurrentEntry) {
  EXPECT_EQ(Join->SideTableUID(jdLeft), Cases->UID());
  EXPECT_EQ(Join->SideTableUID(jdRight), Events->UID());
  TTableItem* amount = AttributeOf(Cases, "Amount");
  // Starts with a value none of the calls below should return, so that a side left unwritten is
  // noticed.
  TJoinDirection side = jdGlobal;
  EXPECT_EQ(Join->TemporaryAttributeFor(amount, 1, side), amount);
  EXPECT_EQ(side, jdLeft);
  // The attribute comes back in these cases too, so callers have to look at the side to learn
  // whether the path was usable.
  for (const int32_t path : {2, 0, 9}) {
    SCOPED_TRACE(path);
    side = jdGlobal;
    EXPECT_EQ(Join->TemporaryAttributeFor(amount, path, side), amount);
    EXPECT_EQ(side, jdUnknown) << "no side: another table, the current entry itself, no entry";
  }
}

// Filters are made for the analysis and go with it; keys belong to their tables from then on.
TEST_F(JoinConditions, MadeFiltersGoWithTheAnalysisAndKeysStay) {
  const int32_t before = Cases->AttributeCount();
  // One key and one filter. CaseId * 2 and Amount > 10 each need an attribute made on Cases, while
  // EventCase is used as it is, hence the count of before + 2.
  auto kiv = CompileCondition("CaseId * 2 = EventCase and Amount > 10");
  kiv->Analyze();
  ASSERT_EQ(kiv->ConstExprs.size(), 1u);
  ASSERT_EQ(kiv->JoinKeys.size(), 1u);
  const auto* filter = dynamic_cast<const TAttributeExpression*>(kiv->ConstExprs[0].Item);
  ASSERT_NE(filter, nullptr);
  EXPECT_EQ(filter->Table(), Cases);
  EXPECT_EQ(filter->InternalMarker, 1);
  EXPECT_THAT(filter->Name(), StartsWith("__internal_joinattribute_"));
  EXPECT_EQ(filter->DisplayName(), filter->Name());
  EXPECT_NE(filter->Name(), kiv->JoinKeys[0].Left->Name());
  EXPECT_EQ(DataSet.GetAttributeByUID(filter->UID()), filter);
  EXPECT_EQ(Cases->AttributeCount(), before + 2);
  // The UIDs are copied while the analysis lives. After the reset the filter is gone and its
  // pointer must not be followed.
  const TUID key = kiv->JoinKeys[0].Left->UID();
  const TUID made = filter->UID();
  kiv.reset();
  EXPECT_EQ(Cases->AttributeCount(), before + 1);
  EXPECT_EQ(DataSet.GetAttributeByUID(made), nullptr);
  EXPECT_NE(Cases->FindAttributeByUID(key, loSearchCurrentTableOnly), nullptr);
}

TEST_F(JoinConditions, AConditionWithErrorsIsLeftAlone) {
  // Compiled directly, because CompileCondition reports errors as test failures and returns null.
  auto kiv = CompileOptimizer("CaseId = EventCase and Nowhere > 1");
  ASSERT_FALSE(kiv->Errors.empty());
  // Analyze still marks the condition as analysed, but makes no keys or filters and leaves the
  // text as it was.
  kiv->Analyze();
  EXPECT_TRUE(kiv->FAnalysed);
  EXPECT_FALSE(kiv->FReducedToTrue);
  EXPECT_TRUE(kiv->JoinKeys.empty());
  EXPECT_TRUE(kiv->ConstExprs.empty());
  EXPECT_EQ(kiv->ExportText({}), "CaseId = EventCase and Nowhere > 1");
}

TEST_F(JoinConditions, BrokenUsesAreAssertions) {
  auto kiv = CompileCondition("Amount > 10");
  // The first analysis leaves one filter in ConstExprs; that leftover is what the second call
  // trips over.
  kiv->Analyze();
  EXPECT_THAT(lu_test::AssertionReport([&] { kiv->Analyze(); }),
              testing::AllOf(HasSubstr("ConstExprs.empty()"), HasSubstr("Reuse not supported")));
  const std::vector<TTable*> tables{Cases, Events};
  TKivJoinOptimizer withoutJoin(TExpressionString(lu_test::AnyResult(), "Amount > 10"), &StandardFormatSettings,
                                &DataSet, &tables, nullptr, TExprOptions());
  EXPECT_THAT(lu_test::AssertionLine([&] { withoutJoin.SideTable(0); }), HasSubstr("VT"));
  const auto crossed = CompileCondition("Amount = Cost");
  // Parameter 0 is Amount, which belongs to Cases, so asking for it as a key of Events breaks the
  // table check.
  EXPECT_THAT(lu_test::AssertionLine([&] { crossed->MakeKeyAttribute(crossed->FRoot->ParamAt(0), Events); }),
              HasSubstr("ret->Table() == Table"));
}

}  // namespace

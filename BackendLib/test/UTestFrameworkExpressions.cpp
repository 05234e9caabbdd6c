// The fixture's expression checks: every check runs optimised and not, on the text and on the two
// rewritings that add NULL to every function argument, which must change no result.
#include "application/document/UApplication.h"
#include "lu/assert_not_null.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "test/UTestFramework.h"
#include "ukiv/UKiv.h"
#include "ukiv/UKivTokens.h"
#include "ukiv/UKivTokensText.h"
#include "ukiv/values/UKivVar.h"
#include "views/UTree.h"
#include "views/UTreeLevel.h"

namespace DudizezAzevoz {

namespace {

constexpr int32_t NullVariants = 3;

TExprOptions PassOptions(bool optimize) {
  TExprOptions options;
  if (!optimize) options.Include(eoDoNotOptimizeTree);
  return options;
}

TKivAvailableScopesSet LevelScopes() {
  TKivAvailableScopesSet scopes;
  for (TKivAvailableScopes scope : {ssAllRecords, ssTreePartial, ssTreeComplete, ssScope, ssViewExpressions, ssSize}) {
    scopes.Include(scope);
  }
  return scopes;
}

std::string ErrorText(const TKivMessageList& errors) { return JoinTexts(errors, "\r\n"); }

}  // namespace

TExpressionStringSettings TreeLevelSettings() {
  return TExpressionStringSettings(eslScalar, ertAny, LevelScopes(), genNoHTML);
}

TCompiled::TCompiled(const std::string& text, TExpressionStringSettings settings, const TFormatSettings& format,
                     TMultiDataSet& dataSet, TTable* table, bool optimize)
    : Tables{table},
      Kiv(std::make_unique<TKiv>(TExpressionString(settings, text), TDashboardItemOrSettings(), &format, &dataSet,
                                 &Tables, nullptr, PassOptions(optimize), DefaultLoadSave())) {}

TCompiled::~TCompiled() = default;

std::string TTester::InsertNullArguments(const std::string& text, TTable* table, int32_t variant) {
  if (variant == 0) return text;
  std::vector<TTable*> tables{table};
  TKiv owner(TExpressionString(TExpressionStringSettings(eslScalar, ertAny, {}, genNoHTML), ""),
             TDashboardItemOrSettings(), &FFormatSettings, table ? table->MultiDataSet : nullptr, &tables, nullptr, {},
             DefaultLoadSave());
  const std::unique_ptr<TKivTokenList> tokens = TokenizeExpression(text, &owner, true);
  std::string result;
  for (const TKivToken& token : tokens->Tokens()) {
    switch (token.Token) {
      case mtRoundBracketOpen:
        result += variant == 1 ? "(NULL + " : "(";
        break;
      case mtRoundBracketClose:
        result += variant == 2 ? " + NULL)" : ")";
        break;
      case mtArgseparator:
        result += variant == 1 ? ", NULL +" : "+ NULL, ";
        break;
      default:
        // References, braced names and character codes in their stored form, the rest as typed.
        result += token.StoredText();
    }
  }
  return result;
}

void TTester::ExpectTrue(const std::string& text, bool allowMessages, TKivAvailableScopesSet scopes, TGenHTML genHTML) {
  TMultiDataSet& dataSet = lu::assert_not_null(FApplication)->MultiDataSet();
  TTable* table = dataSet.GetTableByName("T1");
  if (!table) table = CreateGlobalTable("T1", {});
  scopes.Include(ssAllRecords);
  const TExpressionStringSettings settings(eslScalar, ertAny, scopes, genHTML);
  for (int32_t variant = 0; variant < NullVariants; ++variant) {
    const std::string t = InsertNullArguments(text, table, variant);
    for (const bool optimize : {true, false}) {
      TCompiled compiled(t, settings, FFormatSettings, dataSet, table, optimize);
      TKiv& kiv = *compiled.Kiv;
      // A NULL variant may be refused where the language wants a constant; it may not change a result.
      if (!kiv.Errors.empty()) {
        if (variant != 0) continue;
        Check(false, t + ": Error in expression: " + ErrorText(kiv.Errors));
      }
      kiv.DetermineTypes(nullptr);
      if (!kiv.Errors.empty()) {
        if (variant != 0) continue;
        Check(false, t + ": Error in DetermineTypes expression: " + ErrorText(kiv.Errors));
      }
      kiv.EvaluateForRecord(0, true, FNoDependencies);
      Check(kiv.Errors.empty(), t + ": Error in evaluating expression: " + ErrorText(kiv.Errors));
      Check(kiv.FEvalOut && kiv.FEvalOut->AsBoolean(&kiv), t + ": Expected expression to result in true");
      if (!allowMessages) {
        TKivMessageList messages;
        kiv.CollectMessages(messages, false, 0, 0);
        Check(ErrorText(messages).empty(), "");
      }
    }
  }
}

void TTester::ExpectParseOrTypeError(const std::string& text) {
  const TExpressionStringSettings settings(eslScalar, ertAny, TKivAvailableScopesSet{ssAllRecords}, genNoHTML);
  for (const bool optimize : {true, false}) {
    TTable* table = CreateGlobalTable("G1", {});
    TCompiled compiled(text, settings, FFormatSettings, FApplication->MultiDataSet(), table, optimize);
    if (compiled.Kiv->Errors.empty()) compiled.Kiv->DetermineTypes(nullptr);
    Check(!compiled.Kiv->Errors.empty(), text + ": Expected to have parse or type error");
  }
}

void TTester::CheckTrueOnAllLevels(TTree& tree, const std::string& text, bool includeLastLevel,
                                   bool includeFirstLevel) {
  const int32_t end = includeLastLevel ? tree.LevelCount() : tree.LevelCount() - 1;
  for (int32_t level = includeFirstLevel ? 0 : 1; level < end; ++level) {
    const std::vector<std::string> expected(
        static_cast<size_t>(tree.TreeLevels[static_cast<size_t>(level)]->LevelNodesCount), "true");
    CheckLevelValues(tree, level, expected, text, false);
  }
}

void TTester::CheckLevelValues(TTree& tree, int32_t levelIndex, const std::vector<std::string>& expected,
                               const std::string& text, bool quote) {
  TTable* table = tree.TreeLevels.front()->Table;
  // Converted without a node, where tree functions report errors, and despite errors: a text the
  // table cannot compile fails as the level's expression error, only where the level has nodes.
  const std::string internal = ToInternal(FApplication, text, {table});
  for (int32_t variant = 0; variant < NullVariants; ++variant) {
    const std::string t = InsertNullArguments(internal, table, variant);
    for (const bool optimize : {true, false}) {
      TTreeLevel& level = *tree.TreeLevels[static_cast<size_t>(levelIndex)];
      Check(level.LevelNodesCount == static_cast<int32_t>(expected.size()),
            "Level count (" + std::to_string(level.LevelNodesCount) + ") differs from given values count (" +
                std::to_string(expected.size()) + ")");
      if (level.LevelNodesCount == 0) return;
      CheckLevelPass(tree, levelIndex, expected, text, t, variant, optimize, quote);
    }
  }
}

void TTester::CheckLevelPass(TTree& tree, int32_t levelIndex, const std::vector<std::string>& expected,
                             const std::string& text, const std::string& variantText, int32_t variant, bool optimize,
                             bool quote) {
  TMultiDataSet& dataSet = FApplication->MultiDataSet();
  TTable* table = tree.TreeLevels.front()->Table;
  TTreeLevel& level = *tree.TreeLevels[static_cast<size_t>(levelIndex)];
  TCompiled compiled(variantText, TreeLevelSettings(), FFormatSettings, dataSet, table, optimize);
  TKiv& kiv = *compiled.Kiv;
  if (!kiv.Errors.empty()) {
    if (variant != 0) return;
    Check(false, text + ": Error in expression: " + ErrorText(kiv.Errors));
  }
  kiv.DetermineTypes(&level);
  if (!kiv.Errors.empty()) {
    if (variant != 0) return;
    Check(false, text + ": Error in DetermineTypes expression: " + ErrorText(kiv.Errors));
  }
  const int32_t count = level.LevelNodesCount;
  for (int32_t i = 0; i < count; ++i) {
    kiv.DetermineTypes(&level);
    // Evaluating another node first shows a value that the node's evaluation did not replace. Each
    // evaluation starts the expression's loops, as the tree's own evaluations do.
    kiv.EvaluateAtNode(TTreeMapNodeConst{(i + 1) % count, &level}, false, FNoDependencies, {ffLoopReset});
    kiv.EvaluateAtNode(TTreeMapNodeConst{i, &level}, false, FNoDependencies, {ffLoopReset});
    Check(kiv.Errors.empty(), text + ": Error in evaluating expression: " + ErrorText(kiv.Errors));
    const std::string expectedText =
        quote ? "\"" + expected[static_cast<size_t>(i)] + "\"" : expected[static_cast<size_t>(i)];
    TCompiled wanted(expectedText, TreeLevelSettings(), FFormatSettings, dataSet, table, optimize);
    wanted.Kiv->DetermineTypes(nullptr);
    wanted.Kiv->EvaluateAtNode(NullNode, false, FNoDependencies);
    // The expected value compares: the computed value is read in the expected value's type.
    TKiv& expectedKiv = *wanted.Kiv;
    const size_t errorsBefore = expectedKiv.Errors.size();
    TKivVar_Boolean same;
    lu::assert_not_null(expectedKiv.FEvalOut.get())->Equal(same, *kiv.FEvalOut, &expectedKiv);
    // A computed value that cannot be read in that type reports it and is read as a stand-in (1, true),
    // which could make a wrong value pass: a failure reported as success, so it is a mismatch.
    if (expectedKiv.Errors.size() == errorsBefore && same.AsBoolean(&expectedKiv)) continue;
    // Compiled with the scopes of the level, which the tree functions need.
    TCompiled shown(ToInternal(FApplication, "Jointext(text(" + text + "), ',')", {table}), TreeLevelSettings(),
                    FFormatSettings, dataSet, table, optimize);
    std::string error;
    const std::string calculated = level.EvaluateExpressionText(i, error, shown.Kiv.get(), true, FNoDependencies);
    Check(false, text + ": Expression mismatch. Depth: " + std::to_string(levelIndex) + " Index: " + std::to_string(i) +
                     " Calculated: [" + calculated + "] Expected: [" + expected[static_cast<size_t>(i)] + "]");
  }
}

}  // namespace DudizezAzevoz

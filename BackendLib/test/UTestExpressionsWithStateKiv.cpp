// Expressions over application state, third part: scope refusals and return-type messages, repeated
// warnings, HTML escaping of displaytext, the positions of parse errors, and what the optimizer folds.
#include "UAssert.h"
#include "application/document/UApplication.h"
#include "attributes/UAttributeAggregate.h"
#include "attributes/UAttributeExpression.h"
#include "controls/UFilterListBox.h"
#include "controls/UTableItemControl.h"
#include "data/UTableEdit.h"
#include "lu/assert_cast.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "test/UTestExpressionsWithState.h"
#include "ukiv/UKiv.h"
#include "ukiv/UKivTokens.h"
#include "ukiv/UKivTokensText.h"
#include "ukiv/values/UKivVar.h"

namespace DudizezAzevoz::UTestExpressionsWithState {

namespace {

// Option words for CheckOptimized, which compares them with OptimizerOn and hands the outcome to
// TCompiled. Any value other than 0 therefore compiles without the optimizer.
constexpr int32_t OptimizerOn = 0;
constexpr int32_t OptimizerOff = 1;

const std::string NoRootExport = "KIV: There were parse errors!";

// An expression without a root cannot be exported, so a fixed text comes back instead. It then
// shows up as a mismatch in the caller's comparison rather than as an access through a null root.
std::string ExportOf(const TKiv& kiv, TKivExportOptions options) {
  return kiv.FRoot ? kiv.ExportText(options) : NoRootExport;
}

// After type determination, the expression's warnings followed by what its nodes report now: two
// lists, so that a warning of a node is there once in each.
std::string TypeMessages(TCompiled& compiled) {
  TKiv& kiv = *compiled.Kiv;
  // Has to run before either list is read, so that what it reports is included in them.
  kiv.DetermineTypes(nullptr);
  TKivMessageList collected;
  kiv.CollectMessages(collected, false, NoTextPosition, NoTextPosition);
  std::string text = JoinTexts(kiv.Messages, "\r\n");
  const std::string nodes = JoinTexts(collected, "\r\n");
  // The separator goes in only between two non-empty lists. A single message therefore comes back
  // without a line break, as the exact comparison in TestScopes needs.
  if (!text.empty() && !nodes.empty()) text += "\r\n";
  return text + nodes;
}

}  // namespace

// Returns source text in the expression language, not a value; TestOptimizer puts it twice into a
// call of same(). A type without a case here yields an empty text, which would leave that call
// without operands, so a type added to the loop there needs a sample here.
std::string SampleExpressionOfType(TKivVarType type) {
  switch (type) {
    case varNone:
      // There is no expression to offer for this type, so asking for one is a mistake of the
      // caller and trips the assertion.
      LU_ASSERT_MSG(false, "false");
      return "";
    case varBool:
      return "true";
    case varDouble:
      return "66.6";
    case varString:
      return "'test'";
    case varInt:
      return "666";
    case varScope:
      return "self";
    case varSpecialValue:
      return "null";
    case varDate:
      // The value depends on the day of the run, so a test can compare it with itself but not with
      // a fixed text.
      return "today";
    case varDateTime:
      return "date(2016, 12, 13) + time(16, 30, 1)";
    case varDuration:
      return "duration(2, 5)";
    case varTime:
      return "time(18, 01, 32)";
    case varCurrency:
      return "currency(20.506)";
    case varPercentage:
      return "percentage(20.12345)";
    default:
      return "";
  }
}

// Refusals reach the caller in different ways. A function outside its scope and a list in place of
// a scalar make the evaluation fail, which ExpectFailure catches; a wrong data type leaves a
// message that is read with TypeMessages. The scope refusal is also followed through an attribute
// into the expression that refers to it.
void MyTester::TestScopes() {
  NewApplication();
  T1 = CreateEditTable("T1", {"A1"});
  const TFormatSettings format;
  TMultiDataSet& dataSet = FApplication->MultiDataSet();
  const TKivAvailableScopesSet allRecords{ssAllRecords};

  StartTest("Test invalid scope");
  ExpectFailure("dashboarditemname: Error in expression: Use of \"dashboarditemname\" function not allowed here.",
                [this] { ExpectTrue("dashboarditemname", false); });
  auto* aggregate = lu::assert_cast<TAttributeAggregate>(AddAggregateAttribute(T1, "aggregate", "isfirstunique(A1)"));
  aggregate->ExpressionLevel = 1;
  // Used for two checks: the attribute's own log entry and, behind the prefix "T1.aggregate => ",
  // the error of the expression that reads it. The prefix tells which attribute the error came
  // from.
  const std::string refused = "Use of \"isfirstunique\" function is not allowed here.";
  // The attribute logs its own error when the reference makes it compute. Kept: a failing item logs
  // its fatal error, as every item does, and the runner fails a case on any logged error.
  ExpectLogMessage("Error: T1.aggregate", refused, [&] {
    // Both the compilation and the type determination stay inside the step, because the
    // attribute's log entry has to arrive while ExpectLogMessage is waiting for it. The false at
    // the end compiles without the optimizer, as the same argument does in CheckOptimized.
    TCompiled reference(ToInternal(nullptr, "aggregate", {T1}),
                        TExpressionStringSettings(eslScalar, ertBoolean, allRecords, genNoHTML), format, dataSet, T1,
                        false);
    reference.Kiv->DetermineTypes(nullptr);
    CheckEqualText(JoinTexts(reference.Kiv->Errors, "\r\n"), "T1.aggregate => " + refused, "");
  });

  StartTest("Test invalid return type");
  ExpectFailure("[1,2]: Error in expression: List encountered where a scalar was expected.",
                [this] { ExpectTrue("[1,2]", false); });

  StartTest("Test invalid data type");
  // upper gives a text while ertBoolean asks for a boolean. The expression itself is valid, so the
  // mismatch with the requested type is the one message expected.
  TCompiled text("upper(\"test\")", TExpressionStringSettings(eslScalar, ertBoolean, allRecords, genNoHTML), format,
                 dataSet, T1, true);
  CheckEqualText(TypeMessages(text), "Incompatible return type: got text, but expected boolean.", "");
}

// Makes no application or table of its own: T1 and the data set are those an earlier test left
// behind, so a test that sets them, such as TestScopes, has to run first.
void MyTester::TestMultipleWarnings() {
  StartTest("Test Multiple Warnings");
  const TFormatSettings format;
  // Each case can return a currency or an integer, which is the mismatch warned about. ertAny
  // accepts whatever type results, so no complaint about the type of the whole joins the messages.
  TCompiled compiled("case(1, 1, currency(1.2), 3, 2) + case(1, 1, currency(1.2), 3, 2)",
                     TExpressionStringSettings(eslScalar, ertAny, TKivAvailableScopesSet{ssAllRecords}, genNoHTML),
                     format, FApplication->MultiDataSet(), T1, true);
  CheckEqualText(TypeMessages(compiled), "Return types do not match.\r\nReturn types do not match.", "");
}

// The display text for null depends on the output mode: with genHTML its special characters come
// out as entities, with genNoHTML it comes out unchanged.
void MyTester::TestDisplayTextEscaping() {
  StartTest("Test displaytext's escaping in HTML");
  NewApplication();
  SetupTableT1();
  TDisplaySettings& display = FApplication->DisplaySettings;
  display.NullValueDisplayString = "</Test>";
  display.UseNullValueDisplayString = true;
  ExpectTrue("displaytext(null) = \"&lt;/Test&gt;\"", true, {}, genHTML);
  // Changed on the same application, so displaytext has to use the current setting and not the
  // text of the check before. This one holds four characters that need escaping, including the
  // double quote; the slash in the earlier text is expected to stay as it is.
  display.NullValueDisplayString = "<&\">";
  ExpectTrue("displaytext(null) = \"&lt;&amp;&quot;&gt;\"", true, {}, genHTML);
  // Single quotes enclose this literal because the unescaped text itself contains a double quote.
  ExpectTrue("displaytext(null) = '<&\">'", true, {}, genNoHTML);
}

// Compiles without evaluating and compares the first error alone; later ones may follow it.
// Positions count characters from 0, with the end one past the last character: in "1 & 1" the
// ampersand is 2 to 3.
void MyTester::CheckErrorPosition(TTable* table, const std::string& text, const std::string& message, int32_t start,
                                  int32_t end) {
  TCompiled compiled(text, AllScopesSettings(), StandardFormatSettings, FApplication->MultiDataSet(), table, true);
  const TKivMessageList& errors = compiled.Kiv->Errors;
  // Must come before errors[0], since an empty list has no first element.
  Check(!errors.empty(), "");
  const TKivMessage& first = errors[0];
  Check(first.Text == message, first.Text);
  Check(static_cast<int32_t>(first.From) == start && static_cast<int32_t>(first.To) == end, first.Text);
}

void MyTester::TestTokenErrorPositions() {
  StartTest("Test Token error positions");
  NewApplication();
  TTable* table = CreateEditTable("table", {"A1"});
  AddDataAttribute(table, "AInt1", {"0", "1"}, adtInteger);
  struct TRow {
    const char* Text;
    const char* Message;
    int32_t Start;
    int32_t End;
  };
  // Spaces and comments count towards the position: the last row's plus sign is at 8, behind a
  // comment of five characters. An unclosed parenthesis is reported where it opens, not where the
  // text ends, and an unclosed quote gives the empty range 4 to 4.
  static constexpr TRow Rows[] = {
      {"+ 1", "Not enough parameters for function \"+\".", 2, 3},
      {"1+", "Expression expected.", 1, 2},
      {"1+ 1; ", "Expression expected.", 4, 5},
      {"-", "Expression expected.", 0, 1},
      {"1 & 1", "Unrecognized character: &(#38).", 2, 3},
      {"( 1 + 1", ") expected after (.", 0, 1},
      {"1 + ( 1 + 1", ") expected after (.", 4, 5},
      {"1 + ' 1 ", "No closing quote for string constant.", 4, 4},
      {"1 + ]", "[ expected before ].", 4, 5},
      {"/* */ 1 + ", "Expression expected.", 8, 9},
  };
  for (const TRow& row : Rows) CheckErrorPosition(table, row.Text, row.Message, row.Start, row.End);
}

// Tests an expression twice: as written, and again from the internal text exported after the first
// evaluation. Both must give the same value, which shows that what the optimizer leaves behind can
// be written out and read back. In between, the display export shows what was folded.
void MyTester::CheckOptimized(TTable* table, const std::string& text, const std::string& exported,
                              const std::string& value, int32_t optionWord) {
  TMultiDataSet& dataSet = FApplication->MultiDataSet();
  // Takes internal text, evaluates it for record 0 and compares the result as text. The compiled
  // expression is handed back because the exports below still read its Kiv.
  const auto evaluate = [&](const std::string& internal) {
    auto compiled = std::make_unique<TCompiled>(internal, AllScopesSettings(), StandardFormatSettings, dataSet, table,
                                                optionWord == OptimizerOn);
    TKiv& kiv = *compiled->Kiv;
    Check(kiv.Errors.empty(), "");
    kiv.EvaluateForRecord(0, true, FNoDependencies);
    // Errors from the evaluation are accepted only where "Error" is the expected value; before it,
    // none are. A missing result is compared as an empty text.
    Check(kiv.Errors.empty() || value == "Error", "");
    CheckEqualText(kiv.FEvalOut ? kiv.FEvalOut->ToStandardText(StandardFormatSettings) : "", value, "");
    return compiled;
  };
  const std::unique_ptr<TCompiled> compiled = evaluate(ToInternal(nullptr, text, {table}));
  // The word skip is a marker, not an export: it leaves the display form unchecked, while both
  // evaluations still take place.
  if (exported != "skip") {
    const std::string forDisplay = ExportOf(*compiled->Kiv, ExportForDisplay);
    CheckEqualText(forDisplay, exported, forDisplay);
  }
  // Already in internal form, so it goes to evaluate without another ToInternal.
  const std::string internal = ExportOf(*compiled->Kiv, {});
  evaluate(internal);
}

void MyTester::TestOptimizer() {
  StartTest("Test optmizer");
  NewApplication();
  TTable* table = CreateEditTable("table", {"A1"});
  AddDataAttribute(table, "AInt1", {"0", "1"}, adtInteger);
  AddDataAttribute(table, "AInt2", {"2", "3"}, adtInteger);
  TAttributeExpression* e1 = AddExpressionAttribute(table, "E1", "AInt1");
  e1->EnsureInitialized();

  struct TRow {
    const char* Text;
    const char* Exported;
    const char* Value;
    int32_t OptionWord;
  };
  // Exported shows how far folding went. 1 + 1 becomes 2, but nooptimize keeps its operand as
  // written. When a condition is decided, the branches not taken disappear even if they hold
  // nooptimize, while a chosen branch keeps it. Without a match and without a default the result
  // is a null of type text, whose value reads as empty. if(true, 1, 1.1) exports as 1.0 because
  // the other branch makes the result a double. In the sum over lists, if picks element by
  // element: 1 + 4 = 5.
  static constexpr TRow Rows[] = {
      {"1 + 1", "1 + 1", "2", OptimizerOff},
      {"NoOptimize(1 + 1)", "nooptimize(1 + 1)", "2", OptimizerOn},
      {"1 + 1", "2", "2", OptimizerOn},
      {"if(true,3*3, 0)", "9", "9", OptimizerOn},
      {"sum([1, 1])", "2", "2", OptimizerOn},
      {"count([1, 1])", "2", "2", OptimizerOn},
      {"if(true, 1, 1.1)", "1.0", "1", OptimizerOn},
      {"sum(if([true, false], [1,66], [66,4]))", "5", "5", OptimizerOn},
      {"case(1, 1, 'value1', nooptimize(2), 'value2')", "'value1'", "value1", OptimizerOn},
      {"case(9, 1, 'value1', 2, nooptimize('value2'))", "text(NULL)", "", OptimizerOn},
      {"case(9, 1, 'value1', 'value2' )", "'value2'", "value2", OptimizerOn},
      {"case(1, 1, nooptimize('value1'), nooptimize(2), 'value2')", "nooptimize('value1')", "value1", OptimizerOn},
      {"if(true, 'value1', nooptimize(false), 'value2')", "'value1'", "value1", OptimizerOn},
      {"if(false, 'value1', false, nooptimize('value2'))", "text(NULL)", "", OptimizerOn},
      {"if(false, 'value1', 'value2' )", "'value2'", "value2", OptimizerOn},
      {"if(true, nooptimize('value1'), nooptimize(false), 'value2')", "nooptimize('value1')", "value1", OptimizerOn},
  };
  for (const TRow& row : Rows) CheckOptimized(table, row.Text, row.Exported, row.Value, row.OptionWord);

  // A reference to a constant attribute of the global table folds too: G1 + 1 is expected to
  // export as 6.
  AddExpressionAttribute(FApplication->MultiDataSet().GetGlobalTable(), "G1", "5");
  CheckOptimized(table, "G1 + 1", "6", "6", OptimizerOn);

  StartSubTest("do not optimize the filter in expressions whih use filter in global table to const");
  // Made without a table and then moved into one, so the local pointer is empty after
  // AddAttributeWithNode and the returned item has to be used.
  auto made = std::make_unique<TFilterListBox>(nullptr);
  NameNewItem(*made, "Filter1");
  TTableItem* added = table->AddAttributeWithNode(std::move(made), true, true, TUID::TreeRootId(), 0);
  CheckOptimized(table, "hasanyselectedvalue(Filter1)", "False", "False", OptimizerOn);
  auto* filter = lu::assert_cast<TTableItemControl>(added);
  TTableItemRef reference;
  reference.UID = e1->UID();
  filter->SetAttribute(reference);
  filter->SetSelectedValues({"1"}, StandardFormatSettings);
  // Record 0 is evaluated, where E1 is 0, yet the answer is 1: the selection belongs to the
  // control and not to the record.
  CheckOptimized(table, "any(selected(Filter1))", "1", "1", OptimizerOn);

  for (const char* type : {"Date", "Text", "DateTime", "double", "boolean", "currency", "percentage", "duration"}) {
    // The order counts: E1 gets its new type first, and the filter then selects the text that E1
    // gives for record 0 in that type. Selecting first would leave a text of the previous type.
    e1->SetExpression(ToInternal(nullptr, std::string(type) + "(AInt1)", {table}));
    filter->SetSelectedValues({e1->ValueStringOfRecord(0)}, StandardFormatSettings);
    // E1 comes from AInt1, which is 0 and 1, so just record 0 matches the selection and its AInt2
    // is the single value counted: 1 for both records. No match would give 0, two matches 2. The
    // returned pointer is used because every round adds another attribute under the name X.
    TTableItem* x =
        AddLookupAttribute(table, table, "X", "count(unique(filter(records, E1 = any(selected(Filter1))).AInt2))");
    CheckAttributeValues(x, {"1", "1"});
  }

  // One operand may be folded and the other may not, so equality shows that folding keeps the
  // value for each type in the list. The second evaluation in CheckOptimized also runs for each of
  // them.
  for (TKivVarType type : {varBool, varDouble, varString, varInt, varSpecialValue, varDate, varDateTime, varDuration,
                           varTime, varCurrency, varPercentage}) {
    const std::string sample = SampleExpressionOfType(type);
    CheckOptimized(table, "same(" + sample + ", NoOptimize(" + sample + "))", "skip", "True", OptimizerOn);
  }
}

}  // namespace DudizezAzevoz::UTestExpressionsWithState

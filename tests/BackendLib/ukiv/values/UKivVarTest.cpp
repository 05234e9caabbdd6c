/*
 * Checks the typed value holders of kiv: conversions, arithmetic, comparisons, texts, and the
 * errors and infos they report on a node. A holder pairs a value with a code, where negative codes
 * stand for null, error or unknown. Most checks come from a case file: RunCase finds the operation
 * by name, applies it to a holder parsed from text and returns the outcome as texts, while a
 * recording node collects the reports. The remaining tests build holders directly, for the
 * factories, cloning, display texts, named constants and what happens when a node's own result
 * takes part.
 */
#include "ukiv/values/UKivVar.h"

#include "fixtures/common/ErrorText.h"
#include "fixtures/common/ProgramFolder.h"
#include "fixtures/kiv/KivCaseFile.h"
#include "fixtures/kiv/KivHolderText.h"
#include "fixtures/kiv/KivTableTesting.h"
#include "fixtures/kiv/KivTesting.h"
#include "fixtures/storage/StreamProbes.h"
#include "model/UDisplaySettings.h"
#include "ukiv/UKiv.h"
#include "ukiv/UKivTokens.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <typeinfo>
#include <vector>

using testing::HasSubstr;

namespace {

using namespace DudizezAzevoz;
using lu_test::MessageOf;
using namespace lu_test;

// A node that keeps every error reported on it, besides what the base does with it.
class TRecordingNode : public TKivExpression {
 public:
  // Filled in the order of the calls; flag and range are not kept.
  std::vector<std::string> ErrorTexts;

  // Takes the standard format settings, so the texts expected in the tests do not depend on the
  // settings of a surrounding expression.
  explicit TRecordingNode(TKivExpression* parent = nullptr) : TKivExpression(parent) {
    FParent = parent;
    FFormatSettings = &StandardFormatSettings;
  }
  // Does nothing, because the tests place a result on the node themselves.
  void Evaluate(TTreeMapNodeConst, TKivEvalFWFlags) override {}
  std::string ExportText(TKivExportOptions) const override { return "node"; }
  void DetermineTypesImpl(const TTreeLevel*) override {}
  // Records first and then lets the base act on the error, which can turn the node's result into
  // an error, as ReportsTurnTheNodeResultIntoAnError relies on.
  void AddError(int32_t flag, const std::string& message, TextPosition from, TextPosition to) override {
    ErrorTexts.push_back(message);
    TKivExpression::AddError(flag, message, from, to);
  }

  // Errors, then information texts, then the evaluation information, as the case file writes them.
  std::vector<std::string> Messages() const {
    // The three groups come in a fixed order whatever the order of reporting, so a case must list
    // its errors before its infos, and the evaluation information last.
    std::vector<std::string> all;
    for (const std::string& e : ErrorTexts) all.push_back("error " + e);
    for (const TKivNodeMessage& m : FInfos) all.push_back("info " + m.Text);
    if (HasEvalInfo()) all.push_back("evalinfo " + FEvalInfo);
    return all;
  }
};

// Prints the kind's number before the payload, so equal payloads of different kinds stay distinct:
// the integer 5 and the 64-bit integer 5 differ in front of the colon. Only the member that Kind
// selects is read.
std::string PrintVariant(const TFormatArg& arg) {
  std::string text = std::to_string(arg.Kind) + ":";
  switch (arg.Kind) {
    case TFormatArg::vtInteger:
      return text + std::to_string(arg.Value.VInteger);
    case TFormatArg::vtBoolean:
      return text + (arg.Value.VBoolean ? "1" : "0");
    case TFormatArg::vtExtended:
      return text + FormatDouble(arg.Value.VExtended);
    case TFormatArg::vtString:
      return text + arg.Text;
    case TFormatArg::vtInt64:
      return text + std::to_string(arg.Value.VInt64);
    default:
      // Other kinds print as their number and a colon, without a payload.
      return text;
  }
}

using TDoubleGetter = double (TKivVar::*)(TKivExpression*) const;
using TDoubleSetter = void (TKivVar::*)(double, TKivExpression*);

// These getters share one signature, so RunCase serves them all with a single lookup and call. The
// map is built on the first use.
const std::map<std::string, TDoubleGetter>& DoubleGetters() {
  static const std::map<std::string, TDoubleGetter> getters = {{"AsDouble", &TKivVar::AsDouble},
                                                               {"AsCurrency", &TKivVar::AsCurrency},
                                                               {"AsPercentage", &TKivVar::AsPercentage},
                                                               {"AsDateTime", &TKivVar::AsDateTime},
                                                               {"AsDate", &TKivVar::AsDate},
                                                               {"AsTime", &TKivVar::AsTime},
                                                               {"AsDuration", &TKivVar::AsDuration}};
  return getters;
}

// The counterpart for setters that take a double; RunCase reads their argument with strtod.
const std::map<std::string, TDoubleSetter>& DoubleSetters() {
  static const std::map<std::string, TDoubleSetter> setters = {
      {"SetNumber", &TKivVar::SetNumber},     {"SetDouble", &TKivVar::SetDouble},
      {"SetCurrency", &TKivVar::SetCurrency}, {"SetPercentage", &TKivVar::SetPercentage},
      {"SetDateTime", &TKivVar::SetDateTime}, {"SetDate", &TKivVar::SetDate},
      {"SetTime", &TKivVar::SetTime},         {"SetDuration", &TKivVar::SetDuration}};
  return setters;
}

// The outcome of one case in the terms of the case file.
struct TOutcome {
  // Self is the holder after the operation, Out a separate target and Value a returned value. What
  // an operation does not produce stays empty.
  std::string Self, Out, Value;
};

// Works on self in place and reports to node, so the caller must supply a fresh pair for each
// case. The meaning of arg depends on the operation: a number, a quoted text, a holder, or a
// combination of these.
TOutcome RunCase(const std::string& op, const std::string& arg, TKivVar& self, TRecordingNode& node) {
  TOutcome o;
  const auto getter = [&](auto value) { o.Value = value; };
  if (op == "TypeName") {
    o.Value = self.TypeName();
  } else if (op == "Comprehends") {
    o.Value = std::to_string(self.ComprehendedTypes());
  } else if (op == "DataType") {
    o.Value = std::to_string(self.DataType.ToInt());
  } else if (op == "AsInteger") {
    getter(std::to_string(self.AsInteger(&node)));
  } else if (op == "AsBoolean") {
    getter(self.AsBoolean(&node) ? "true" : "false");
  } else if (op == "AsString") {
    getter(self.AsString(&node));
  } else if (op == "AsScope") {
    const TTreeMapNodeConst scope = self.AsScope(&node);
    // A missing node is spelled "null", so it cannot be confused with the node of index 0.
    getter(scope == NullNode ? std::string("null") : std::to_string(scope.NodeIndex));
  } else if (op == "ToStandardText") {
    o.Value = self.ToStandardText(StandardFormatSettings);
  } else if (op == "ToStandardString") {
    o.Value = self.ToStandardString(StandardFormatSettings);
  } else if (op == "ToText") {
    TDisplaySettings settings;
    settings.Format = StandardFormatSettings;
    o.Value = self.ToText(settings);
  } else if (op == "ToVariant") {
    o.Value = PrintVariant(self.ToVariant(&node));
  } else if (op == "Clear") {
    self.Clear();
  } else if (op == "Negate") {
    self.Negate(&node);
  } else if (op == "Not") {
    self.Not(&node);
  } else if (op == "SetInteger") {
    self.SetInteger(std::stoll(arg), &node);
  } else if (op == "SetBoolean") {
    // Any argument other than "true" sets false.
    self.SetBoolean(arg == "true", &node);
  } else if (op == "SetString" || op == "SetStringMove") {
    // A named variable, since SetStringMove may change the text it is handed.
    std::string text = Unquote(arg);
    if (op == "SetString")
      self.SetString(text, &node);
    else
      self.SetStringMove(text, &node);
    // Records what the move left in the source text, which becomes the case's value.
    if (op == "SetStringMove") o.Value = text;
  } else if (op == "SetScope") {
    self.SetScope(ScopeNamed(arg), &node);
  } else if (op == "AppendText") {
    self.AppendText(Unquote(arg), &node);
  } else if (op == "SetFromText") {
    // Only the first blank separates, so the quoted text may contain more of them: 3 "a b" splits
    // into the number 3 and the text a b.
    const size_t blank = arg.find(' ');
    self.SetFromText(std::stoi(arg.substr(0, blank)), Unquote(arg.substr(blank + 1)), StandardFormatSettings, &node);
  } else if (op == "CastTo") {
    // The argument supplies the target's type, which the cast aims at, and also its contents
    // before the cast.
    TKivVarPtr target = ParseHolder(arg);
    self.CastTo(*target, &node);
    o.Out = PrintHolder(*target);
  } else if (op == "ATan2" || op == "Power") {
    // The argument reads "operand -> target", as in "double:2 -> double:0". The arrow with its
    // blanks is four characters long, hence the + 4 below.
    const size_t arrow = arg.find(" -> ");
    TKivVarPtr operand = ParseHolder(arg.substr(0, arrow));
    TKivVarPtr target = ParseHolder(arg.substr(arrow + 4));
    if (op == "ATan2")
      self.ATan2(*operand, *target, &node);
    else
      self.Power(*operand, *target, &node);
    o.Out = PrintHolder(*target);
  } else if (op == "Larger" || op == "LargerEq" || op == "Smaller" || op == "SmallerEq" || op == "Equal" ||
             op == "NotEqual") {
    TKivVarPtr other = ParseHolder(arg);
    TKivVar_Boolean result;
    // Starts with code 5, so a comparison that sets the value but forgets the code is noticed.
    result.Code = 5;
    using TCompare = void (TKivVar::*)(TKivVar_Boolean&, const TKivVar&, TKivExpression*) const;
    // The names were checked in the branch condition, so the last alternative can only be
    // NotEqual.
    const TCompare compare = op == "Larger"      ? &TKivVar::Larger
                             : op == "LargerEq"  ? &TKivVar::LargerEq
                             : op == "Smaller"   ? &TKivVar::Smaller
                             : op == "SmallerEq" ? &TKivVar::SmallerEq
                             : op == "Equal"     ? &TKivVar::Equal
                                                 : &TKivVar::NotEqual;
    (self.*compare)(result, *other, &node);
    o.Out = PrintHolder(result);
  } else if (const auto getterOf = DoubleGetters().find(op); getterOf != DoubleGetters().end()) {
    getter(FormatDouble((self.*getterOf->second)(&node)));
  } else if (const auto setterOf = DoubleSetters().find(op); setterOf != DoubleSetters().end()) {
    (self.*setterOf->second)(std::strtod(arg.c_str(), nullptr), &node);
  } else {
    using TUnary = void (TKivVar::*)(TKivVar&, TKivExpression*);
    using TBinary = void (TKivVar::*)(const TKivVar&, TKivExpression*);
    // These operations write their result into a target of its own, whose type the case chooses,
    // and it is returned as Out.
    static const std::vector<std::pair<std::string, TUnary>> unary = {
        {"Abs", &TKivVar::Abs},   {"Sin", &TKivVar::Sin}, {"Cos", &TKivVar::Cos}, {"Tan", &TKivVar::Tan},
        {"ATan", &TKivVar::ATan}, {"Log", &TKivVar::Log}, {"Ln", &TKivVar::Ln},   {"Sqrt", &TKivVar::Sqrt},
        {"Sqr", &TKivVar::Sqr},   {"Exp", &TKivVar::Exp}};
    static const std::vector<std::pair<std::string, TBinary>> binary = {
        {"Plus", &TKivVar::Plus},     {"Minus", &TKivVar::Minus},  {"Mult", &TKivVar::Mult},
        {"Divide", &TKivVar::Divide}, {"Mod", &TKivVar::Mod},      {"IntDiv", &TKivVar::IntDiv},
        {"And", &TKivVar::And},       {"Or", &TKivVar::Or},        {"Max", &TKivVar::Max},
        {"Min", &TKivVar::Min},       {"Assign", &TKivVar::Assign}};
    bool found = false;
    for (const auto& [name, f] : unary) {
      if (name != op) continue;
      TKivVarPtr target = ParseHolder(arg);
      (self.*f)(*target, &node);
      o.Out = PrintHolder(*target);
      found = true;
    }
    // These work on self instead, with the argument as the right operand, so Out stays empty and
    // the result appears in Self.
    for (const auto& [name, f] : binary) {
      if (name != op) continue;
      TKivVarPtr other = ParseHolder(arg);
      (self.*f)(*other, &node);
      found = true;
    }
    // A misspelled operation in the case file fails here instead of passing as a case that did
    // nothing.
    if (!found) ADD_FAILURE() << "unknown operation " << op;
  }
  // Printed for each operation, so a case can also demand that a mere read left the holder
  // unchanged.
  o.Self = PrintHolder(self);
  return o;
}

// Every case of data/KivVar.cases (the file documents its layout).
TEST(KivVar, CaseTable) {
  const auto cases = lu_test::ReadKivCases(lu_test::RunningProgramFolder() / "data/ukiv/KivVar.cases");
  // Guards against a case file that is empty or cut short, with which the loop would prove little.
  ASSERT_GT(cases.size(), 300u);
  for (const lu_test::KivCase& c : cases) {
    SCOPED_TRACE("case " + c.Name + " (KivVar.cases:" + std::to_string(c.Line) + ")");
    // A missing key gives an empty text, so operations without an argument need no arg entry.
    const auto one = [&](const std::string& key) {
      const std::vector<std::string> values = c.All(key);
      return values.empty() ? std::string() : values.front();
    };
    TKivVarPtr self = ParseHolder(one("holder"));
    // A new node for each case keeps messages and flags from leaking into the next one.
    TRecordingNode node;
    const TOutcome o = RunCase(one("op"), one("arg"), *self, node);
    std::vector<std::string> expectedMessages;
    // Only the outcomes a case names are compared; the messages are the exception and are compared
    // below for each case.
    for (const auto& [key, value] : c.Entries) {
      if (key == "self") {
        // The expected text is parsed and printed again, so the case file may spell a holder
        // differently from PrintHolder, for instance with 1.50 for 1.5.
        EXPECT_EQ(o.Self, PrintHolder(*ParseHolder(value)));
      } else if (key == "out") {
        EXPECT_EQ(o.Out, PrintHolder(*ParseHolder(value)));
      } else if (key == "value") {
        EXPECT_EQ(o.Value, lu_test::UnescapeKivText(value));
      } else if (key == "flags") {
        EXPECT_EQ(node.FEvalFlags.Bits(), std::stoul(value));
      } else if (key == "error" || key == "info" || key == "evalinfo") {
        expectedMessages.push_back(key + " " + lu_test::UnescapeKivText(value));
      }
    }
    // A case without message entries thus demands that the operation reported nothing.
    EXPECT_EQ(node.Messages(), expectedMessages);
  }
}

// Without a node nothing is reported, and the defaults are the same.
TEST(KivVar, NullNodeStaysSilent) {
  TKivVar_String text;
  // An empty text counts as true here, the default when a text cannot be read as a boolean.
  EXPECT_TRUE(text.AsBoolean(nullptr));
  TKivVar_Integer i;
  i.Value = 4294967295;
  TKivVar_Integer j;
  j.Value = 4294967295;
  // The product, 18446744065119617025, is above the 64-bit maximum of 9223372036854775807. The
  // left operand keeps its value and its code 0, since there is no node to turn into an error.
  i.Mult(j, nullptr);
  EXPECT_EQ(i.Value, 4294967295);
  EXPECT_EQ(i.Code, 0);
}

// An error reported at the node's own range turns the node's result into an error.
TEST(KivVar, ReportsTurnTheNodeResultIntoAnError) {
  TRecordingNode node;
  node.SetResult(CreateVar(varInt));
  // A reference to the holder inside the node, so operand and node result are one object.
  auto& result = static_cast<TKivVar_Integer&>(*node.FEvalOut);
  result.Value = std::numeric_limits<int64_t>::min();
  TKivVar_Integer minusOne;
  minusOne.Value = -1;
  // Dividing the lowest 64-bit integer by -1 would give 2^63, one more than the maximum. The error
  // goes to the node, which marks its result, and the mark is visible here because that result is
  // this same holder.
  result.Divide(minusOne, &node);
  EXPECT_EQ(result.Code, KivCodeError);
  EXPECT_EQ(node.ErrorTexts, std::vector<std::string>{"integer overflow."});
}

TEST(KivVar, FactoryAndTypeModel) {
  // The types are numbered 1 to 12. The checks below use 13 as the first number past them and
  // varNone as the missing type.
  for (int t = 1; t <= 12; ++t) {
    const TKivVarType type = static_cast<TKivVarTypeDef>(t);
    TKivVarPtr holder = CreateVar(type);
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->Type, type);
    EXPECT_EQ(holder->Code, 0);
    EXPECT_EQ(holder->ComprehendedTypes(), TypeComprehendsTypes(type));
    // Bit t of the mask stands for type t.
    EXPECT_TRUE(holder->ComprehendedTypes() & (1u << t)) << "a type comprehends itself";
    // The reads of plain numbers tell the two plain holders by their type alone.
    EXPECT_EQ(type == varInt, typeid(*holder) == typeid(TKivVar_Integer)) << t;
    EXPECT_EQ(type == varDouble, typeid(*holder) == typeid(TKivVar_Double)) << t;
  }
  // An unknown number gives no holder, and a mask with only bit 0 set, whereas varNone asserts in
  // both functions.
  EXPECT_EQ(CreateVar(static_cast<TKivVarTypeDef>(13)), nullptr);
  EXPECT_EQ(TypeComprehendsTypes(static_cast<TKivVarTypeDef>(13)), 1u);
  EXPECT_THAT(MessageOf([] { CreateVar(varNone); }), HasSubstr("Wrong type duplicated"));
  EXPECT_THAT(MessageOf([] {
                TKivVar_Double d;
                (void)TypeComprehendsTypes(varNone);
              }),
              HasSubstr("Wrong type"));
  EXPECT_EQ(MessageOf([] { KivVarTypeName(static_cast<TKivVarTypeDef>(13)); }), "Invalid enum value.");
  // The second argument chooses between two names for the same type.
  EXPECT_EQ(KivVarTypeName(varString, false), "string");
  EXPECT_EQ(KivVarTypeName(varString, true), "text");
  // A time can be read as a duration or a double but not as an integer.
  const uint32_t time = TypeComprehendsTypes(varTime);
  EXPECT_TRUE(time & (1u << varDuration));
  EXPECT_TRUE(time & (1u << varDouble));
  EXPECT_FALSE(time & (1u << varInt));
}

// The holder of each attribute data type; a number past the known kinds holds a double, and the kinds
// without values of their own are a broken invariant.
TEST(KivVar, HolderForEachDataType) {
  struct TRow {
    TAttributeDataType DataType;
    TKivVarType Holder;
  };
  const TRow rows[] = {
      {adtString, varString},
      {adtInteger, varInt},
      {adtDouble, varDouble},
      {adtDateTime, varDateTime},
      {adtDate, varDate},
      {adtTime, varTime},
      {adtDuration, varDuration},
      {adtCurrency, varCurrency},
      {adtPercentage, varPercentage},
      {adtSpecialValue, varSpecialValue},
      {adtBoolean, varBool},
      {TAttributeDataTypeDef(99), varDouble},
  };
  for (const TRow& row : rows) {
    // A null holder would end the test at the next line, before the type is read through it.
    const TKivVarPtr holder = CreateVarForDataType(row.DataType);
    ASSERT_NE(holder, nullptr) << row.DataType.ToInt();
    EXPECT_EQ(holder->Type, row.Holder) << row.DataType.ToInt();
  }
  for (const TAttributeDataType kind : {adtDeprecated0, adtDeprecated1, adtUnknown}) {
    // The check explains nothing more: three empty lines follow its expression.
    EXPECT_THAT(lu_test::AssertionReport([&] { CreateVarForDataType(kind); }),
                HasSubstr("Assertion failed: false.\n\n\n\n"))
        << kind.ToInt();
  }
}

TEST(KivVar, CloneKeepsCodeAndValue) {
  TKivVar_Duration d;
  d.Value = 1.5;
  d.Code = KivCodeNull;
  // The clone drops the 1.5 but d itself keeps it, so setting the code back to 0 lets the next
  // clone carry the value again.
  TKivVarPtr copy = CloneVar(d);
  EXPECT_EQ(PrintHolder(*copy), "duration:0@-2") << "a negative code carries no value";
  d.Code = 0;
  EXPECT_EQ(PrintHolder(*CloneVar(d)), "duration:1.5");
  TKivVar_Scope s;
  s.SetScope(CaseLevel().Node(3), nullptr);
  EXPECT_EQ(PrintHolder(*CloneVar(s)), "Scope:3");
}

TEST(KivVar, KnownAndEmpty) {
  EXPECT_FALSE(IsKnown(NewUnknownVar()));
  TKivVarPtr error = CreateVar(varInt);
  error->Code = KivCodeError;
  // An integer in error is not empty, but a text in error is, even though it still holds "x". The
  // type therefore matters as much as the code.
  EXPECT_FALSE(IsNullOrEmpty(error));
  TKivVarPtr errorText = NewStringVar("x");
  errorText->Code = KivCodeError;
  EXPECT_TRUE(IsNullOrEmpty(errorText));
  EXPECT_TRUE(IsNullOrEmpty(NewStringVar("")));
  EXPECT_FALSE(IsNullOrEmpty(NewStringVar("x")));
  // A scope holder without a node does not count as null or empty.
  EXPECT_TRUE(IsNullOrEmpty(NewScopeVar()) == false);
  EXPECT_THAT(MessageOf([] { IsKnown(TKivVarPtr()); }), HasSubstr("Object is nullptr"));
}

TEST(KivVar, SpecialCodeTexts) {
  TKivVar_Integer i;
  i.Code = KivCodeNull;
  TDisplaySettings settings;
  settings.NullValueDisplayString = "(none)";
  EXPECT_EQ(i.ToText(settings), "(none)");
  // There is no text for code -7, so ToText asserts.
  i.Code = -7;
  EXPECT_THAT(MessageOf([&] { i.ToText(settings); }), HasSubstr("String value undefined"));
  TRecordingNode node;
  // DisplayText turns the same failure into a text instead of letting it through. The expected
  // message is produced by provoking the failure once more.
  EXPECT_EQ(i.DisplayText(&node, false), "Error during conversion: " + MessageOf([&] { i.ToText(settings); }));
}

TEST(KivVar, DisplayTextsUseTheNodeSettings) {
  TRecordingNode node;
  TDisplaySettings settings;
  settings.TrueStr = "yes";
  node.SetDisplaySettings(settings);
  TKivVar_Boolean b;
  b.Value = true;
  EXPECT_EQ(b.DisplayText(&node, false), "yes");
  TKivVar_Percentage p;
  p.Value = 12.5;
  EXPECT_EQ(p.DisplayText(&node, false), "12.5%");
}

// The named constants hold their values in holders of their type.
TEST(KivVar, NamedConstantValues) {
  // Must hold before the rows are indexed. They are checked by position because constant nodes
  // select a named constant by its row number.
  ASSERT_EQ(KIVConstants().size(), 6u);
  const auto text = [](size_t row) { return PrintHolder(*KIVConstants()[row].Value); };
  EXPECT_EQ(text(0), "double:3.1415926535897931");
  EXPECT_EQ(text(1), "boolean:true");
  EXPECT_EQ(text(2), "boolean:false");
  EXPECT_EQ(text(3), "double:inf");
  EXPECT_EQ(text(4), "text:\"\\x0d\"");
  EXPECT_EQ(text(5), "text:\"\\x1bA00000000000000000000000000000000\\x1bA\"");
}

// Display texts of nodes in expressions that generate HTML are escaped, unless the node's result is a text.
TEST(KivVar, DisplayTextsAreEscapedForHTML) {
  lu_test::KivOptions options;
  options.Settings = TExpressionStringSettings(eslBoth, ertAny, {}, genHTML);
  const std::unique_ptr<TKiv> kiv = lu_test::CompileKiv("0", options);
  // The node hangs under an expression compiled for HTML, and this is what makes the escaping
  // apply to it.
  TRecordingNode node(kiv.get());
  TDisplaySettings settings;
  settings.TrueStr = "<yes>";
  node.SetDisplaySettings(settings);
  TKivVar_Boolean b;
  b.Value = true;
  // The flag asks for escaping: with true, the angle brackets become entities; with false, the
  // text stays as it is even under HTML settings.
  EXPECT_EQ(b.DisplayText(&node, true), "&lt;yes&gt;");
  EXPECT_EQ(b.DisplayText(&node, false), "<yes>");
  // Done after the first two checks, because a text result on the node switches the escaping off
  // even when the flag asks for it.
  node.SetResult(CreateVar(varString));
  EXPECT_EQ(b.DisplayText(&node, true), "<yes>");
}

// A scope value names the value of its level's grouping attribute.
class KivScopeText : public lu_test::KivTableFixture {};

TEST_F(KivScopeText, NamesTheGroupingValue) {
  TTable* table = AddKivTable("Sales", {{"Region", adtString, {"North", "North"}}});
  lu_test::HandTree tree;
  // The first node has value index 0, which is "North"; the second has -1 and so no value.
  const TTreeLevel& level = tree.Group(AttributeOf(table, "Region"), {0, -1});
  TKivVar_Scope scope;
  scope.SetScope(level.Node(0), nullptr);
  EXPECT_EQ(scope.ToStandardText(StandardFormatSettings), "Node in cluster \"North\"");
  scope.SetScope(level.Node(1), nullptr);
  EXPECT_EQ(scope.ToStandardText(StandardFormatSettings), "Empty Node");
  // Node 2 lies past the two that were given and must read as empty instead of failing.
  scope.SetScope(level.Node(2), nullptr);
  EXPECT_EQ(scope.ToStandardText(StandardFormatSettings), "Empty Node");
}

}  // namespace

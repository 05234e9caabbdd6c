#include "ukiv/UKivReference.h"

#include "SysUtils.h"
#include "fixtures/kiv/KivCaseRunner.h"
#include "fixtures/kiv/KivTableTesting.h"
#include "log/ULogging.h"
#include "model/UDependencyCallback.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "ukiv/UKivEvaluate.h"
#include "ukiv/values/UKivVar.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace DudizezAzevoz;
using testing::ElementsAre;

namespace {

// Two tables and the global table, with every data type and empty values:
//   Orders (3 records): Amount, Price, Name, Paid, Day, {Order_Amount}, Secret (hidden)
//   Lines (2 records): Amount, Qty
//   Globals: Rate
class KivReferences : public lu_test::KivTableFixture {
 protected:
  TTable* Orders = nullptr;
  TTable* Lines = nullptr;
  TTable* Globals = nullptr;

  void SetUp() override {
    KivTableFixture::SetUp();
    Orders = AddKivTable("Orders", {{"Amount", adtInteger, {"10", "20", ""}},
                                    {"Price", adtDouble, {"1.5", "", "2.25"}},
                                    {"Name", adtString, {"a", "b", ""}},
                                    {"Paid", adtBoolean, {"True", "False", ""}},
                                    {"Day", adtDate, {"2021-03-01", "", "2020-12-31"}},
                                    {"Order_Amount", adtInteger, {"5", "6", "7"}},
                                    {"Secret", adtInteger, {"1", "2", "3"}}});
    AttributeOf(Orders, "Secret")->FAvailability = aaHidden;
    Lines = AddKivTable("Lines", {{"Amount", adtInteger, {"1", "2"}}, {"Qty", adtInteger, {"3", "4"}}});
    Globals = DataSet.GetGlobalTable();
    lu_test::AddPlainAttribute(Globals, "Rate", adtDouble, {"0.5"});
  }

  TTableItem* Item(const std::string& dotted) {
    const size_t dot = dotted.find('.');
    TTable* table = DataSet.GetTableByName(dotted.substr(0, dot));
    for (TTableItem* item : table->GetAttributes()) {
      if (item->Name() == dotted.substr(dot + 1)) return item;
    }
    ADD_FAILURE() << "no attribute " << dotted;
    return nullptr;
  }

  // "@uid(Table.Attribute)" becomes that item's UID text; "@uid(none)" a UID of no item.
  std::string WithUIDs(std::string text) {
    for (size_t at = text.find("@uid("); at != std::string::npos; at = text.find("@uid(", at)) {
      const size_t close = text.find(')', at);
      const std::string name = text.substr(at + 5, close - at - 5);
      const std::string uid =
          name == "none" ? std::string("0123456789abcdef0123456789abcdef") : Item(name)->UID().ToString();
      text.replace(at, close + 1 - at, uid);
    }
    return text;
  }

  std::vector<TTable*> TablesOf(const lu_test::KivCase& c) {
    const std::vector<std::string> names = c.All("tables");
    std::vector<TTable*> tables;
    std::string list = names.empty() ? "Orders" : names.front();
    for (size_t from = 0; from <= list.size();) {
      size_t comma = list.find(',', from);
      if (comma == std::string::npos) comma = list.size();
      if (comma > from) tables.push_back(DataSet.GetTableByName(list.substr(from, comma - from)));
      from = comma + 1;
    }
    return tables;
  }

  std::unique_ptr<TKiv> CompileCase(const lu_test::KivCase& c, const std::string& text) {
    lu_test::KivOptions options;
    options.DataSet = &DataSet;
    options.Tables = TablesOf(c);
    if (const auto major = c.All("major"); !major.empty())
      options.LoadSave = TLoadSave(lseLoadXML, TVersionSet(std::stoi(major.front()), {}), TVersionSet(0, {}));
    return lu_test::CompileKiv(WithUIDs(text), options);
  }
};

// The cases of data/KivReference.cases, evaluated at one record of their tables:
//   tables <A,B>   the expression's tables, in order (Orders when absent)
//   record <n>     the record evaluated (0 when absent; -1 for none)
//   major <n>      the major version of the texts' load context (the current one when absent)
//   export <text>  the internal text of the compiled tree
// Texts may name an attribute's UID as @uid(Table.Attribute), and a UID of no item as @uid(none).
TEST_F(KivReferences, Cases) {
  lu_test::RunKivCaseFile(
      "KivReference.cases", 20,
      [this](const lu_test::KivCase& c, const std::string& text) {
        auto kiv = CompileCase(c, text);
        const auto records = c.All("record");
        const TKivEvaluation result = EvaluateKiv(*kiv, records.empty() ? 0 : std::stoi(records.front()));
        for (const std::string& expected : c.All("export")) {
          if (text.rfind("nooptimize(", 0) != 0) {
            EXPECT_EQ(kiv->ExportText({}), WithUIDs(lu_test::UnescapeKivText(expected)));
          }
        }
        return result;
      },
      {"tables", "record", "major", "export"});
  TakeCollectedLogMessages();
}

// The standard text of the expression at each node of the level (special codes as "@code").
std::vector<std::string> AtNodes(TKiv& kiv, const TTreeLevel& level) {
  std::vector<std::string> results;
  for (int32_t node = 0; node < level.LevelNodesCount; ++node) {
    kiv.EvaluateAtNode(level.Node(node), false, &NoDependencyTracking);
    std::string result = kiv.FEvalOut->ToStandardText(StandardFormatSettings);
    if (kiv.FEvalOut->Code < 0) result += "@" + std::to_string(kiv.FEvalOut->Code);
    results.push_back(result);
  }
  return results;
}

std::vector<std::string> ErrorTexts(const TKiv& kiv) {
  std::vector<std::string> texts;
  for (const TKivMessage& message : kiv.Errors) texts.push_back(message.Text);
  return texts;
}

// A reference reads the group's value at a level that groups by its attribute, and at a level below
// one that does; at a level that groups by something else only, it has no one value there.
TEST_F(KivReferences, UniquenessOnTheLevel) {
  lu_test::HandTree names;
  const TTreeLevel& byName = names.Group(Item("Orders.Name"), {0, 1});
  auto name = Compile("Name", {Orders});
  EXPECT_THAT(AtNodes(*name, byName), ElementsAre("a", "b"));

  auto amount = Compile("Amount", {Orders});
  amount->EvaluateAtNode(byName.Node(0), false, &NoDependencyTracking);
  EXPECT_THAT(ErrorTexts(*amount), ElementsAre("Attribute Amount not uniquely defined on this level."));
  EXPECT_FALSE(amount->FCanEvaluate);

  lu_test::HandTree amounts;
  amounts.Group(Item("Orders.Amount"), {0, 1});
  const TTreeLevel& nameBelow = amounts.Group(Item("Orders.Name"), {0, 1}, {0, 1});
  auto above = Compile("Amount * 2", {Orders});
  EXPECT_THAT(AtNodes(*above, nameBelow), ElementsAre("20", "40"));
  EXPECT_TRUE(above->Errors.empty());
}

// Without fixed records a reference at no node is null; a global attribute is the same at every node.
TEST_F(KivReferences, NullNodeAndGlobalAttributes) {
  auto amount = Compile("Amount", {Orders});
  amount->EvaluateAtNode(NullNode, false, &NoDependencyTracking);
  EXPECT_TRUE(amount->Errors.empty());
  EXPECT_EQ(amount->FEvalOut->Code, KivCodeNull);

  auto rate = Compile("Rate", {Orders});
  rate->EvaluateAtNode(NullNode, false, &NoDependencyTracking);
  EXPECT_EQ(rate->FEvalOut->ToStandardText(StandardFormatSettings), "0.5");
  auto atRecords = Compile("Rate", {Orders});
  const auto records = RecordLevel(Orders);
  EXPECT_THAT(AtNodes(*atRecords, *records), ElementsAre("0.5", "0.5", "0.5"));
  TakeCollectedLogMessages();
}

// "self" is the node of the evaluation; it exports as its name.
TEST_F(KivReferences, SelfIsTheEvaluationNode) {
  auto self = Compile("self", {Orders});
  ASSERT_TRUE(self->Errors.empty());
  const auto records = RecordLevel(Orders);
  self->EvaluateAtNode(records->Node(2), false, &NoDependencyTracking);
  EXPECT_EQ(self->FEvalOut->AsScope(nullptr), records->Node(2));
  EXPECT_EQ(self->ExportText({}), "self");

  // A declared variable of the scope type is written in brackets, so that it reads as a scope again.
  auto declared = Compile("var s := self; s", {Orders});
  declared->EvaluateAtNode(records->Node(1), false, &NoDependencyTracking);
  ASSERT_TRUE(declared->Errors.empty());
  EXPECT_EQ(declared->FEvalOut->AsScope(nullptr), records->Node(1));
  EXPECT_EQ(declared->ExportText({}), "var s := self ; (s)");
}

// A declared variable shows its values as its declaration does: a variable holding an attribute takes
// the attribute's format, so that displaytext of the variable reads like displaytext of the attribute.
TEST_F(KivReferences, DeclaredVariableShowsItsValuesAsItsDeclaration) {
  TDisplaySettings yes;
  yes.UseTrueStr = true;
  yes.TrueStr = "Yes";
  Item("Orders.Paid")->SetDisplaySettings(yes);
  for (const std::string text : {"displaytext(Paid)", "var p := Paid; displaytext(p)",
                                 "var p := Paid; var q := p; displaytext(q)"}) {
    SCOPED_TRACE(text);
    auto kiv = Compile(text, {Orders});
    const TKivEvaluation result = EvaluateKiv(*kiv, 0);
    EXPECT_EQ(result.Messages, std::vector<std::string>{});
    EXPECT_EQ(result.Value, "Yes");
  }
  TakeCollectedLogMessages();
}

// Only items reach the dependencies: a reference by name, in the old form or by UID registers the
// item it found, never a placeholder, so that reporting them never trips over a missing item.
TEST_F(KivReferences, DependenciesAreTheItemsFound) {
  const std::string uid = Item("Orders.Price")->UID().ToString();
  for (const auto& [text, major] : std::vector<std::pair<std::string, int32_t>>{
           {"Amount + {Order_Amount}", 0},
           {"\x1b" "AAmount\x1b" "AAmount + \x1b" "AOrder_Amount\x1b" "AOrder_Amount", 27},
           {"\x1b" "A" + uid + "\x1b" "APrice + Amount", 0}}) {
    SCOPED_TRACE(text);
    lu_test::KivOptions options;
    options.DataSet = &DataSet;
    options.Tables = {Orders};
    if (major != 0) options.LoadSave = TLoadSave(lseLoadXML, TVersionSet(major, {}), TVersionSet(0, {}));
    auto kiv = lu_test::CompileKiv(text, options);
    EXPECT_FALSE(kiv->METAInfo.Dependencies.contains(TUID::UserTextId()));
    EXPECT_FALSE(kiv->METAInfo.Dependencies.contains(TUID::UnconvertedOldId()));
    std::set<TUID> reported;
    const TDependencyCallback record([&](TUID found) { reported.insert(found); });
    kiv->EvaluateForRecord(0, false, &record);
    ASSERT_TRUE(kiv->Errors.empty()) << ErrorTexts(*kiv).front();
    for (const TUID& found : reported) EXPECT_NE(DataSet.GetAttributeByUID(found), nullptr);
    EXPECT_EQ(reported.size(), 2u);
    EXPECT_NO_THROW(kiv->ReportDependencies(NoDependencyTracking));
  }
  TakeCollectedLogMessages();
}

// A reference by name works but logs, once per expression, that the text is not in its internal form.
TEST_F(KivReferences, ReferenceByNameWarnsOncePerExpression) {
  auto kiv = Compile("Amount + Amount", {Orders});
  TakeCollectedLogMessages();
  const auto records = RecordLevel(Orders);
  AtNodes(*kiv, *records);
  const std::vector<std::string> lines = TakeCollectedLogMessages();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_THAT(lines.front(), testing::HasSubstr("Non-internal expression evaluated: 'Amount + Amount'"));
}

// An attribute named like a function: "C" is also the alias of children ("Year" is no function's name). A
// bare name that the registry knows is always the function, also where it cannot stand; only after a
// marker is the name the marked attribute.
TEST_F(KivReferences, ABareNameOfAFunctionIsTheFunctionEvenWhereAnAttributeIsNamedSo) {
  TTable* letters = AddKivTable("Letters", {{"C", adtString, {"px", "qx"}}, {"Year", adtInteger, {"2020", "2021"}}});
  const std::string marker = "\x1b" "A" + AttributeOf(letters, "C")->UID().ToString() + "\x1b" "A";
  const struct {
    const char* name;
    std::string text;
    std::vector<std::string> values;
    std::vector<std::string> errors;
  } rows[] = {
      {"a list function where one value is expected", "C + 'y'", {}, {"List encountered where a scalar was expected."}},
      {"a name that no function has", "Year + 1", {"2021", "2022"}, {}},
      {"after a marker", marker + "C + 'y'", {"pxy", "qxy"}, {}},
      {"where the function can stand", "count(C)", {"0", "0"}, {}},
      {"in another letter case", "c + 'y'", {}, {"List encountered where a scalar was expected."}},
  };
  lu_test::KivOptions options;
  options.DataSet = &DataSet;
  options.Tables = {letters};
  // One value per record, with the tree's scopes (children among them) allowed, as for an attribute.
  options.Settings = TExpressionStringSettings(eslScalar, ertAny, lu_test::AnyResultInTree().AllowedScopes, genNoHTML);
  const auto records = RecordLevel(letters);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto kiv = lu_test::CompileKiv(row.text, options);
    if (!row.errors.empty()) {
      EXPECT_EQ(ErrorTexts(*kiv), row.errors);
      continue;
    }
    ASSERT_EQ(ErrorTexts(*kiv), std::vector<std::string>{});
    EXPECT_EQ(AtNodes(*kiv, *records), row.values);
    EXPECT_EQ(ErrorTexts(*kiv), std::vector<std::string>{});
  }
  TakeCollectedLogMessages();
}

// Marked for value indexes, a reference writes only the value index of the item at the node.
TEST_F(KivReferences, ValueIndexFormWritesOnlyTheIndex) {
  auto kiv = Compile("Name", {Orders});
  const auto records = RecordLevel(Orders);
  kiv->EvaluateAtNode(records->Node(0), false, &NoDependencyTracking);
  auto* reference = dynamic_cast<TKivExpr_Var*>(kiv->FRoot.get());
  ASSERT_NE(reference, nullptr);
  EXPECT_EQ(reference->SingleAttributeRef({1, nullptr}), (TKivAttributeRefState{1, Item("Orders.Name")}));
  EXPECT_EQ(reference->SingleAttributeRef({0, Item("Orders.Amount")}), (TKivAttributeRefState{2, nullptr}));
  for (int32_t record = 0; record < 3; ++record) {
    reference->EvaluateAt(records->Node(record), {});
    EXPECT_EQ(reference->FEvalOut->Type, varSpecialValue);
    EXPECT_EQ(reference->FEvalOut->Code, Item("Orders.Name")->ValueIndexOfRecord(record));
  }
}

// A reference built from an item stands for it from the start and exports its UID and list name.
TEST_F(KivReferences, ReferenceBuiltFromAnItem) {
  auto owner = Compile("0", {Orders});
  TTableItem* price = Item("Orders.Price");
  TKivExpr_Var reference(owner.get(), price);
  EXPECT_EQ(reference.GetAttribute(), price);
  EXPECT_TRUE(reference.FTableInScope);
  EXPECT_EQ(reference.ExportText({}), "\x1b" "A" + price->UID().ToString() + "\x1b" "APrice");
  EXPECT_EQ(reference.ExportText(ExportForDisplay), "Price");
  TKivExpr_Var none(owner.get(), nullptr);
  EXPECT_EQ(none.ExportText(ExportForDisplay), "X");
  EXPECT_FALSE(none.FTableInScope);
}

// A table reference keeps its marked text; only its own kind gives its UID.
TEST_F(KivReferences, ItemReferencesHoldTheirText) {
  const std::string marked = "\x1b" "T" + Orders->UID().ToString() + "\x1b" "TOrders";
  auto owner = Compile("0", {Orders});
  TKivExpr_ItemRef reference(owner.get());
  std::vector<TKivTokens> none;
  reference.Construct(owner.get(), none, false);
  EXPECT_THAT(ErrorTexts(*owner), ElementsAre("Expected only one argument."));

  auto table = Compile(marked, {Orders});
  ASSERT_TRUE(table->Errors.empty());
  auto* item = dynamic_cast<TKivExpr_ItemRef*>(table->FRoot.get());
  ASSERT_NE(item, nullptr);
  EXPECT_FALSE(item->isUserText());
  EXPECT_EQ(item->ExportText(ExportForDisplay), marked);
  EXPECT_EQ(item->Reference('T'), Orders->UID());
  EXPECT_EQ(item->Reference('D'), TUID());
  EXPECT_THAT(ErrorTexts(*table), ElementsAre("Invalid UID: UID has the wrong type: '" + marked + "'"));
  EXPECT_THROW(ParseUIDLiteral("Orders", 'T', nullptr), ExpressionError);
  EXPECT_THROW(ParseUIDLiteral("", 'T', nullptr), ExpressionError);
  EXPECT_THROW(ParseUIDLiteral(marked, 'D', nullptr), ExpressionError);
}

// Without a data set there is no table to look in.
TEST(KivReferencesWithoutTables, NoTableToLookIn) {
  const TKivEvaluation result = EvaluateKivText("Amount + 1");
  EXPECT_FALSE(result.Evaluated);
  EXPECT_THAT(result.Messages, ElementsAre("No table was found to look for: Amount."));
}

}  // namespace

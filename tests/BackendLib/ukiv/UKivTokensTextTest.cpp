#include "ukiv/UKivTokensText.h"

#include "dashboards/UNavInfo.h"
#include "fixtures/common/CapturedStderr.h"
#include "fixtures/common/ProgramFolder.h"
#include "fixtures/kiv/KivCaseFile.h"
#include "fixtures/kiv/KivTableTesting.h"
#include "log/ULogging.h"
#include "lu/on_leave.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "ukiv/UKiv.h"
#include "ukiv/UKivEvaluate.h"
#include "ukiv/UKivTokens.h"
#include "ukiv/UKivUtil.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace DudizezAzevoz;

namespace {

// Two tables and the global table (attribute names are identifiers, so only a reserved word needs braces):
//   Orders: Amount, Price, {min}, Secret (hidden)
//   Lines: Amount, Qty
//   Globals: Rate
class KivText : public lu_test::KivTableFixture {
 protected:
  TTable* Orders = nullptr;
  TTable* Lines = nullptr;

  void SetUp() override {
    KivTableFixture::SetUp();
    Orders = AddKivTable("Orders", {{"Amount", adtInteger, {"10", "20"}},
                                    {"Price", adtDouble, {"1.5", "2"}},
                                    {"min", adtInteger, {"1", "2"}},
                                    {"Secret", adtInteger, {"1", "2"}}});
    AttributeOf(Orders, "Secret")->FAvailability = aaHidden;
    Lines = AddKivTable("Lines", {{"Amount", adtInteger, {"1", "2"}}, {"Qty", adtInteger, {"3", "4"}}});
    lu_test::AddPlainAttribute(DataSet.GetGlobalTable(), "Rate", adtDouble, {"0.5"});
    TakeCollectedLogMessages();
  }

  // "@uid(Table.Attribute)" becomes the attribute's UID text, "@uid(Table)" the table's; "@uid(none)"
  // is a UID of nothing, "@uid(zero)" the empty UID and "@uid(broken)" the deleted-target UID.
  std::string WithUIDs(std::string text) {
    for (size_t at = text.find("@uid("); at != std::string::npos; at = text.find("@uid(", at)) {
      const size_t close = text.find(')', at);
      text.replace(at, close + 1 - at, UIDText(text.substr(at + 5, close - at - 5)));
    }
    return text;
  }

  std::string UIDText(const std::string& name) {
    if (name == "none") return "0123456789ABCDEF0123456789ABCDEF";
    if (name == "zero") return TUID().ToString();
    if (name == "broken") return TUID::BrokenReference().ToString();
    const size_t dot = name.find('.');
    const std::string tableName = name.substr(0, dot);
    TTable* table = tableName == "Globals" ? DataSet.GetGlobalTable() : DataSet.GetTableByName(tableName);
    if (dot == std::string::npos) return table->FUID.ToString();
    for (const TTableItem* item : table->GetAttributes()) {
      if (item->Name() == name.substr(dot + 1)) return item->UID().ToString();
    }
    ADD_FAILURE() << "no attribute " << name;
    return {};
  }

  std::vector<TTable*> TablesOf(const lu_test::KivCase& c) {
    const std::vector<std::string> names = c.All("tables");
    const std::string list = names.empty() ? "Orders" : names.front();
    std::vector<TTable*> tables;
    for (size_t from = 0; from <= list.size();) {
      const size_t comma = std::min(list.find(',', from), list.size());
      tables.push_back(DataSet.GetTableByName(list.substr(from, comma - from)));
      from = comma + 1;
    }
    return tables;
  }

  std::string Value(const lu_test::KivCase& c, const std::string& key) {
    return WithUIDs(lu_test::UnescapeKivText(c.All(key).front()));
  }

  std::string Display(const std::string& internal, const std::vector<TTable*>& tables) {
    return FormatForDisplay(TExpressionString(lu_test::AnyResult(), internal), &DataSet, tables, nullptr);
  }
};

// The cases of data/KivText.cases, each a pair of texts over the fixture's tables:
//   internal <text>   the stored form
//   display <text>    the form the editor shows
//   tables <A,B>      the expression's tables (Orders when absent)
//   only <direction>  "display": the internal text only displays so (its stored names are stale, or it
//                     cannot round-trip); "internal": the display text only converts so
//   refreshed <text>  what FormatForDisplayKeepReferences makes of the internal text (the internal text
//                     itself when absent, for cases that go both ways)
//   old <text>        a text stored before major version 28 that converts to the internal text
//   log <message>     every line the conversions log, in order
//   stderr <line>     every note the conversions write to the standard error stream ("warning: ..."), in
//                     order
// Texts name UIDs as WithUIDs says.
TEST_F(KivText, Cases) {
  const auto cases = lu_test::ReadKivCases(lu_test::RunningProgramFolder() / "data/ukiv/KivText.cases");
  ASSERT_GE(cases.size(), 20u);
  for (const lu_test::KivCase& c : cases) {
    SCOPED_TRACE("KivText.cases:" + std::to_string(c.Line) + " " + c.Name);
    const std::vector<TTable*> tables = TablesOf(c);
    const std::string internal = Value(c, "internal");
    const std::string display = Value(c, "display");
    const bool toDisplay = !c.Has("only", "internal");
    const bool toInternal = !c.Has("only", "display");
    testing::internal::CaptureStderr();
    bool captured = true;
    const auto notes = [&captured] {
      const std::string written = testing::internal::GetCapturedStderr();
      captured = false;
      std::vector<std::string> lines;
      for (size_t from = 0; from < written.size();) {
        const size_t end = std::min(written.find('\n', from), written.size());
        if (written.compare(from, 9, "warning: ") == 0) lines.push_back(written.substr(from, end - from));
        from = end + 1;
      }
      return lines;
    };
    const lu::on_leave release([&] {
      if (captured) testing::internal::GetCapturedStderr();
    });
    if (toDisplay) {
      EXPECT_EQ(Display(internal, tables), display);
    }
    if (toInternal) {
      EXPECT_EQ(FormatForInternal(display, &DataSet, tables, KivInternalDetermineTypes | KivInternalDespiteErrors,
                                  DefaultLoadSave(), nullptr),
                internal);
    }
    if (!c.All("refreshed").empty() || (toDisplay && toInternal)) {
      const std::string refreshed = c.All("refreshed").empty() ? internal : Value(c, "refreshed");
      EXPECT_EQ(FormatForDisplayKeepReferences(TExpressionString(lu_test::AnyResult(), internal), &DataSet, tables),
                refreshed);
    }
    if (!c.All("old").empty()) {
      const TLoadSave old(lseLoadXML, TVersionSet(27, {}), TVersionSet(0, {}));
      EXPECT_EQ(FormatForInternal(Value(c, "old"), &DataSet, tables, KivInternalDespiteErrors, old, nullptr), internal);
    }
    std::vector<std::string> written;
    for (const std::string& line : c.All("stderr")) written.push_back(WithUIDs(lu_test::UnescapeKivText(line)));
    EXPECT_EQ(notes(), written);
    std::vector<std::string> logged;
    for (const std::string& line : c.All("log")) logged.push_back(WithUIDs(lu_test::UnescapeKivText(line)));
    EXPECT_EQ(TakeCollectedLogMessages(), logged);
  }
}

// A dashboard's name before a point names an item of that dashboard, also when the name is a
// function's; elsewhere the name keeps its meaning.
TEST_F(KivText, ADashboardNameBeforeAPointJoinsTheItemName) {
  App.NavInfo().AddDashboard("sum", "sum", TUID::TreeRootId(), TUID());
  const auto owner = Compile("0", {Orders});
  const std::unique_ptr<TKivTokenList> tokens = TokenizeExpression("sum.Chart + sum(1)", owner.get(), false);
  std::vector<std::string> texts;
  for (const TKivToken& token : tokens->Tokens()) {
    if (!token.Text.empty()) texts.push_back(token.Text);
  }
  EXPECT_THAT(texts, testing::ElementsAre("sum.Chart", "+", "sum", "(", "1", ")"));
}

TEST_F(KivText, InternalConversionOfAnErroneousTextThrowsUnlessAskedToGoOn) {
  const std::string text = "Amount +* 2";
  EXPECT_THROW(FormatForInternal(text, &DataSet, {Orders}, KivInternalDetermineTypes, DefaultLoadSave(), nullptr),
               TExprErrorException);
  EXPECT_EQ(FormatForInternal(text, &DataSet, {Orders}, KivInternalDespiteErrors, DefaultLoadSave(), nullptr), text);
  const std::string stored = "\x1b" "Error" "Amount +";
  EXPECT_THROW(FormatForInternal(stored, &DataSet, {Orders}, 0, DefaultLoadSave(), nullptr), TExprErrorException);
  EXPECT_EQ(FormatForInternal(stored, &DataSet, {Orders}, KivInternalDespiteErrors, DefaultLoadSave(), nullptr),
            stored);
  EXPECT_EQ(FormatForInternal("", &DataSet, {Orders}, 0, DefaultLoadSave(), nullptr), "");
  EXPECT_EQ(FormatForDisplayKeepReferences(TExpressionString(lu_test::AnyResult(), stored), &DataSet, {Orders}),
            stored);
  TakeCollectedLogMessages();
}

// The display text names what it can: an attribute that no name reaches any more is reported and
// becomes a call of FatalError, and the rest of the text is converted all the same.
TEST_F(KivText, AnAttributeWithoutValidIdentifierSpoilsOnlyItsOwnReference) {
  const std::string internal =
      WithUIDs("\x1b" "A3.@uid(Orders.Amount)\x1b" "AAmount + \x1b" "A@uid(Orders.Price)\x1b" "AOldPrice");
  const std::string written = lu_test::CapturedStderr(
      [&] { EXPECT_EQ(Display(internal, {Orders}), "FatalError('Attribute_not_found:Orders.Amount') + Price"); });
  EXPECT_THAT(written, testing::HasSubstr("warning: Attribute not found: 3." +
                                          AttributeOf(Orders, "Amount")->UID().ToString() + "\n"));
  const std::vector<std::string> logged = TakeCollectedLogMessages();
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_THAT(logged[0], testing::StartsWith("Warning: Failed to find valid identifier for attribute."));
}

// The load and save passes over expression members that build on these conversions.
TEST_F(KivText, LoadPassesRewriteStoredTexts) {
  // Old texts are written back through their tokens: markers, braces and comments survive.
  const std::string old = "{min} * 2 + \x1b" "AAmount\x1b" "AAmount // x";
  TExpressionString legacy(lu_test::AnyResult(), old);
  EXPECT_TRUE(ConvertOldExpressionText(legacy, TLoadSave(lseLoadXML, TVersionSet(27, {}), TVersionSet(0, {}))));
  EXPECT_EQ(legacy.Text(), old);
  // A number the old format cannot read leaves the whole text as it was loaded.
  const std::string unreadable = "1e5.5 + 2e3";
  TExpressionString damaged(lu_test::AnyResult(), unreadable);
  EXPECT_FALSE(ConvertOldExpressionText(damaged, TLoadSave(lseLoadXML, TVersionSet(27, {}), TVersionSet(0, {}))));
  EXPECT_EQ(damaged.Text(), unreadable);
  const std::string stale = WithUIDs("\x1b" "A@uid(Orders.Price)\x1b" "AOldPrice + 1");
  EXPECT_EQ(RewriteExpressionReferences(TExpressionString(lu_test::AnyResult(), stale), &DataSet, {Orders}),
            WithUIDs("\x1b" "A@uid(Orders.Price)\x1b" "APrice + 1"));
}

TEST_F(KivText, ReferenceTexts) {
  const TTableItem& amount = *AttributeOf(Orders, "Amount");
  const std::string uid = amount.UID().ToString();
  EXPECT_EQ(MakeReferenceText(amount.UID(), "Amount", 'A'), "\x1b" "A" + uid + "\x1b" "AAmount");
  EXPECT_EQ(AttributeReferenceText(amount, true, 'B'), "\x1b" "B" + uid + "\x1b" "BAmount");
  EXPECT_EQ(AttributeReferenceText(amount, false, 'A'), "\x1b" "A" + uid + "\x1b" "A");
  // A name that is a function's goes between braces, so that the text reads the attribute back.
  const TTableItem& min = *AttributeOf(Orders, "min");
  const std::string minRef = AttributeReferenceText(min, true, 'A');
  const std::string marker{'\x1b', 'A'};
  EXPECT_EQ(minRef, marker + min.UID().ToString() + marker + "{min}");
  auto kiv = Compile(minRef + " + 1", {Orders});
  const TKivEvaluation result = EvaluateKiv(*kiv, 1);
  EXPECT_EQ(result.Value, "3");
  EXPECT_TRUE(result.Messages.empty()) << testing::PrintToString(result.Messages);
  EXPECT_EQ(TableReferenceText(*Orders), "\x1b" "T" + Orders->FUID.ToString() + "\x1b" "TOrders");
  // The tokenizer reads the table reference back as one marked token.
  EXPECT_EQ(Display("tableuid(" + TableReferenceText(*Orders) + ")", {Orders}), "tableuid(Orders)");
}

// The cases of data/KivRename.cases, renamed in Orders under the current load context.
TEST_F(KivText, Renames) {
  const auto cases = lu_test::ReadKivCases(lu_test::RunningProgramFolder() / "data/ukiv/KivRename.cases");
  ASSERT_GE(cases.size(), 8u);
  for (const lu_test::KivCase& c : cases) {
    SCOPED_TRACE("KivRename.cases:" + std::to_string(c.Line) + " " + c.Name);
    TKivRenameMap renames;
    for (const std::string& entry : c.All("rename")) {
      const size_t blank = entry.find(' ');
      renames[entry.substr(0, blank)] = entry.substr(blank + 1);
    }
    const std::string before = Value(c, "before");
    const std::string after = c.All("after").empty() ? before : Value(c, "after");
    TExpressionString expression(lu_test::AnyResult(), before);
    EXPECT_EQ(RenameIdentifiers(expression, Orders, DefaultLoadSave(), renames), after != before);
    EXPECT_EQ(expression.Text(), after);
  }
}

TEST(KivRecordRewrites, RecordsAndRecordCountTakeTheReplacement) {
  const struct {
    const char* Text;
    const char* Replacement;
    const char* Expected;
  } rows[] = {
      {"sum(Records, x) / RecordCount", "filter(records, activeperiodfilter)",
       "sum(filter(records, activeperiodfilter), x) / count(filter(records, activeperiodfilter))"},
      {"recordcount + 1", "", "count() + 1"},
      {"'records' + x.records + records", "r", "'records' + x.records + r"},
  };
  for (const auto& row : rows) EXPECT_EQ(SubstituteRecords(row.Text, row.Replacement), row.Expected) << row.Text;
}

TEST(KivRecordRewrites, CategoryCacheReadsRecordsInTheCategoryScope) {
  const auto category = [](const std::string& text) {
    return ToCategoryCacheExpression(TExpressionString(lu_test::AnyResultInTree(), text)).Text();
  };
  EXPECT_EQ(category("sum(records.x)"), "Categorycache(sum(categoryscope.records.x)\n)");
  EXPECT_EQ(category("count(a.children) + count(children)"),
            "Categorycache(count(a.children) + count(categoryscope.children)\n)");
  EXPECT_EQ(category("sum(records.x"), "fatalerror('unable to convert to category exression')");
}

TEST(KivReservedWords, PartsOfDottedNamesCount) {
  const struct {
    const char* Name;
    bool Reserved;
  } rows[] = {{"", false},         {"Amount", false},   {"min", true},   {"MIN", true},      {"sum", true},
              {"join", true},      {"Merge", true},     {"and", true},   {"true", true},     {"a.min", true},
              {"a..b", false},     {"orders.amount", false}, {"x.", false}, {"left.b", true}, {"records", true}};
  for (const auto& row : rows) EXPECT_EQ(IsReservedWord(row.Name), row.Reserved) << row.Name;
}

}  // namespace

/*
 * Checks metric items: how an expression is expanded and typed, how a change reaches the metrics
 * that read it, how contexts are turned into metrics, cached and copied, and how a request adds
 * one. MetricTest gives each test a table with the attribute Amount, to which AddMetric adds
 * metrics and in which Reference names other items inside an expression. Asking for the expanded
 * text initializes a metric, so errors and data type are read after it, and SetExpression undoes
 * that state. Request calls the task handler directly, while the last test takes the way through
 * TWebLive and its login.
 */
#include "tableitems/UTableItemMetric.h"

#include "UStreams.h"
#include "fixtures/attributes/AttributeTesting.h"
#include "fixtures/common/ErrorText.h"
#include "json/UJSONBuilder.h"
#include "json/UParseJson.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/UTableItemGhost.h"
#include "tableitems/UTableItemSwitch.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "fixtures/weblive/WebLiveTesting.h"
#include "weblive/UWebLive.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::AssertionReport;
using lu_test::ErrorText;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::StartsWith;

// A context reduced to its two texts. The defaulted comparison lets whole lists be compared and
// shown by the test macros.
struct TContextText {
  std::string Label;
  std::string Expression;
  bool operator==(const TContextText&) const = default;
};

// Order is kept, so comparing two results also checks the order of the contexts.
std::vector<TContextText> ContextTexts(const std::vector<TMetricContext>& contexts) {
  std::vector<TContextText> texts;
  for (const TMetricContext& context : contexts) texts.push_back({context.Label, context.Expression.Text()});
  return texts;
}

std::vector<TMetricContext> Contexts(const std::vector<TContextText>& texts) {
  // The contexts are created with their defaults and only label and text are filled in. An empty
  // list gives an empty vector.
  std::vector<TMetricContext> contexts(texts.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    contexts[i].Label = texts[i].Label;
    contexts[i].Expression.SetText(texts[i].Expression);
  }
  return contexts;
}

// A table of four records with a numeric attribute, in which the tests add metrics.
class MetricTest : public lu_test::AttributeFixture {
 protected:
  void SetUp() override {
    // The base class has to prepare the fixture before Plain can add an attribute to it.
    AttributeFixture::SetUp();
    Plain(adtInteger, {"1", "2", "3", "4"}, "Amount");
  }

  TTableItemMetric* AddMetric(const std::string& name, const std::string& expression,
                              const std::vector<TContextText>& contexts = {}) {
    auto metric = std::make_unique<TTableItemMetric>(nullptr);
    // Each metric gets its own UID, by which expressions and lookups find it.
    metric->AssignNewUID();
    metric->SetName(name);
    metric->FDisplayName = name;
    metric->MutableTypedSettings().ExpressionString.SetText(expression);
    metric->MutableTypedSettings().Contexts = Contexts(contexts);
    // The table takes ownership. The returned pointer is borrowed and must not be deleted by a
    // test.
    return static_cast<TTableItemMetric*>(Table->AddAttribute(std::move(metric), false, false));
  }

  static std::string Reference(const TTableItem& item) {
    // The literals are split because a hex escape takes in every hex digit that follows: written
    // as one literal, the A would become part of the number instead of a letter.
    return "\x1b" "A" + item.UID().ToString() + "\x1b" "A" + item.Name();
  }

  TJSONObject Request(const std::string& task, const std::string& data) {
    // The table is passed as an object, so a wrong tableId is not tested here but in the web
    // request test.
    return HandleMetricContextsTasks({{"task", task}, {"data", data}, {"tableId", Table->UID().ToString()}}, *Table);
  }
};

TEST_F(MetricTest, InitializationTypesAndExpandsTheExpression) {
  // Added before the rows, because their expressions contain its UID. A nested metric is replaced
  // by its expression in parentheses, so "sum(records.Base) * 2" becomes "sum(records .
  // (count(records))) * 2". Inside uid() the reference has to stay, since the metric itself is
  // meant there and not its value. A plain attribute keeps its reference too.
  TTableItemMetric* size = AddMetric("Base", "count(records)");
  const struct {
    const char* name;
    std::string expression;
    std::string expanded;
    TAttributeDataType dataType;
  } rows[] = {
      {"Count", "count(records)", "count(records)", adtInteger},
      {"NestedMetricIsExpanded", "sum(records." + Reference(*size) + ") * 2", "sum(records . (count(records))) * 2",
       adtInteger},
      {"UIDOfAMetricNamesTheMetric", "uid(" + Reference(*size) + ")", "uid(" + Reference(*size) + ")", adtString},
      {"AttributeKeepsItsReference", "avg(records." + Reference(*Table->AttributeAt(0)) + ")",
       "avg(records . " + Reference(*Table->AttributeAt(0)) + ")", adtDouble},
  };
  for (const auto& row : rows) {
    TTableItemMetric* metric = AddMetric(row.name, row.expression);
    // This call initializes the metric and therefore comes before the checks of errors and data
    // type.
    const std::optional<std::string> expanded = metric->ExpandedExpressionText();
    EXPECT_EQ(metric->FFatalErrors, std::set<std::string>()) << row.name;
    EXPECT_EQ(expanded.value_or("(failed)"), row.expanded) << row.name;
    EXPECT_EQ(metric->DataType(), row.dataType) << row.name;
    EXPECT_EQ(metric->Category(), catMetric) << row.name;
  }
}

TEST_F(MetricTest, ExpressionErrorsAndCyclesAreFatalErrorsOfTheMetric) {
  TTableItemMetric* broken = AddMetric("Broken", "count(records");
  // The metric is created with an empty expression first, because a reference to itself needs the
  // UID that it gets on creation.
  TTableItemMetric* cycle = AddMetric("Cycle", "");
  cycle->SetExpression("sum(records." + Reference(*cycle) + ")");
  for (TTableItemMetric* metric : {broken, cycle}) {
    EXPECT_EQ(metric->ExpandedExpressionText(), std::nullopt) << metric->Name();
    EXPECT_FALSE(metric->FFatalErrors.empty()) << metric->Name();
    // A failed metric counts as initialized all the same; the failure shows in FFatalErrors and in
    // the missing expanded text.
    EXPECT_TRUE(metric->Initialized()) << metric->Name();
  }
}

TEST_F(MetricTest, ChangingTheExpressionDeinitializesTheMetricAndItsReaders) {
  TTableItemMetric* inner = AddMetric("Inner", "count(records)");
  TTableItemMetric* outer = AddMetric("Outer", "sum(records." + Reference(*inner) + ")");
  // Expanding outer initializes inner as well. Both must be initialized at this point, or the
  // checks after the change would hold without proving anything.
  ASSERT_EQ(outer->ExpandedExpressionText(), "sum(records . (count(records)))");
  ASSERT_TRUE(inner->Initialized());

  inner->SetExpression("avg(records.Amount)");
  EXPECT_FALSE(inner->Initialized());
  // Outer was not touched itself; it is reset because its expanded text contains the expression of
  // inner.
  EXPECT_FALSE(outer->Initialized());
  // Reading again expands with the new text of inner, without any further call in between.
  EXPECT_EQ(outer->ExpandedExpressionText(), "sum(records . (avg(records . Amount)))");
}

TEST_F(MetricTest, ContextMetricsAreSharedTemporaryMetricsOfTheTable) {
  TTableItemMetric* metric =
      AddMetric("M", "count(records)", {{"Share", "count(records) / 2"}, {"", "avg(records.Amount)"}});
  // Each context becomes a metric of its own in the table, in the order of the contexts. The
  // second one has no label and gets the display name "LU_Metric"; the name is made unique by the
  // UID.
  const std::vector<TTableItemMetric*> contexts = metric->CreateContextMetrics();
  ASSERT_EQ(contexts.size(), 2u);
  const struct {
    const char* displayName;
    const char* expression;
  } expected[] = {{"Share", "count(records) / 2"}, {"LU_Metric", "avg(records.Amount)"}};
  for (size_t i = 0; i < contexts.size(); ++i) {
    const TTableItemMetric& context = *contexts[i];
    EXPECT_EQ(context.DisplayName(), expected[i].displayName);
    EXPECT_EQ(context.Name(), "LU_Metric_" + context.UID().ToString());
    EXPECT_EQ(context.TypedSettings().ExpressionString.Text(), expected[i].expression);
    // This mark tells the temporary metrics from those that a user created.
    EXPECT_EQ(context.TempAttributeFor, taContextMetric);
    EXPECT_EQ(Table->FindAttributeByUID(context.UID(), loSearchCurrentTableOnly), &context);
  }
  // A second call returns the same pointers, so repeated use does not fill the table with copies.
  EXPECT_EQ(metric->CreateContextMetrics(), contexts);
  std::vector<std::string> texts;
  for (const TExpressionString* expression : metric->ContextExpressions()) texts.push_back(expression->Text());
  EXPECT_EQ(texts, (std::vector<std::string>{"count(records) / 2", "avg(records.Amount)"}));
}

TEST_F(MetricTest, DefaultCountRecordsMetricIsOneBlankNamedItemPerTable) {
  TTableItemMetric* metric = Table->DefaultCountRecordsMetric();
  // The second call must find the item of the first one instead of adding another.
  EXPECT_EQ(Table->DefaultCountRecordsMetric(), metric);
  EXPECT_EQ(metric->Name(), "LU_DefaultCountRecordsMetric_" + metric->UID().ToString());
  EXPECT_EQ(metric->DisplayName(), "\xE2\x80\x8B");
  EXPECT_EQ(metric->TempAttributeFor, taDefaultCountRecordsMetric);
  // The item works like an ordinary metric: it is expanded and typed on the first request.
  EXPECT_EQ(metric->ExpandedExpressionText(), "count(records)");
  EXPECT_EQ(metric->DataType(), adtInteger);
}

TEST_F(MetricTest, CachedOutputRestoresTheContextsInOrder) {
  TTableItemMetric::TOutput output;
  output.DataType = adtDouble;
  output.ExpandedExpression.SetText("sum(records.Amount)");
  // Covers a missing label, a missing expression and a context with both, so that empty texts
  // cannot shift or drop an entry.
  output.Contexts = Contexts({{"a", "1"}, {"", "2"}, {"c", ""}});
  TStringStream stream;
  output.tofromStream(TLoadSave(lseSaveBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion),
                      stream);
  // Writing leaves the position at the end, so the stream must be rewound before it is read.
  stream.Seek(0, soBeginning);
  TTableItemMetric::TOutput read;
  // Reading has to replace what is there: three contexts are expected, not four with the stale one
  // in front.
  read.Contexts = Contexts({{"stale", "stale"}});
  read.tofromStream(TLoadSave(lseLoadBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion), stream);
  EXPECT_EQ(read.DataType, adtDouble);
  EXPECT_EQ(read.ExpandedExpression.Text(), "sum(records.Amount)");
  EXPECT_EQ(ContextTexts(read.Contexts), ContextTexts(output.Contexts));
}

TEST_F(MetricTest, AssignCopiesExpressionAndContextsFromMetricsOnly) {
  TTableItemMetric* source = AddMetric("Source", "count(records)", {{"L", "1"}});
  // The copy belongs to the table but is never added to it, so it is a local object that the table
  // does not own.
  TTableItemMetric copy(Table);
  copy.Assign(*source, false);
  EXPECT_EQ(copy.TypedSettings().ExpressionString.Text(), "count(records)");
  EXPECT_EQ(ContextTexts(copy.TypedSettings().Contexts), ContextTexts(source->TypedSettings().Contexts));

  // A ghost is a table item of another class. Assign stops with an assertion instead of copying
  // the part that both have in common.
  TTableItemGhost ghost(Table, nullptr, catBasic);
  EXPECT_THAT(AssertionReport([&] { copy.Assign(ghost, false); }),
              HasSubstr("Please use same descendant class for procedure assign."));
}

// The reply's "data" read back as a metric.
std::vector<TContextText> ContextsOfReply(TJSONObject reply, TTable* table) {
  rapidjson::Document document;
  // The JSON is nested: the reply is an object whose "data" is a string, and that string is again
  // the JSON of an item. Hence the two parses.
  ParseJson(document, reply.GetJSON(), JsonExpectObject, false);
  const std::string data = document["data"].GetString();
  rapidjson::Document item;
  ParseJson(item, data, JsonExpectObject, false);
  TBXMLDocument tree;
  const TBXMLNodePtr root = tree.DocumentElementByName("root");
  JSONToBXML(item, root);
  EXPECT_EQ(root->FindChild("$type")->Value(), MetricTypeName);
  TTableItemMetric metric(table);
  // The front end's load mode has to match the save mode in which the tests write the metric for
  // the request.
  metric.tofromXML(TLoadSave(lseLoadFrontEndJson, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion),
                   root);
  EXPECT_EQ(metric.TypedSettings().ExpressionString.Text(), "count(records)");
  return ContextTexts(metric.TypedSettings().Contexts);
}

TEST_F(MetricTest, AddContextMetricRepliesWithOneMoreEmptyContext) {
  TTableItemMetric* metric = AddMetric("M", "count(records)", {{"Share", "count(records) / 2"}});
  const int32_t items = Table->AttributeCount();
  // The request carries the metric as the client holds it, and the reply returns that state with
  // one empty context at the end.
  const TJSONObject reply = Request("addContextMetric", TableItemToJsonText(*metric, lseSaveFrontEndJson));
  EXPECT_THAT(ContextsOfReply(reply, Table),
              ElementsAre(TContextText{"Share", "count(records) / 2"}, TContextText{"", ""}));
  // Nothing is stored by the request: the table has as many items as before and its own metric
  // still has one context.
  EXPECT_EQ(Table->AttributeCount(), items);
  EXPECT_EQ(metric->TypedSettings().Contexts.size(), 1u);
}

TEST_F(MetricTest, RefusedContextTasksCreateNothing) {
  // The ghost has the category of a metric but not its class, which shows that the category alone
  // does not let it through.
  TTableItemGhost ghost(Table, nullptr, catMetric);
  ghost.AssignNewUID();
  const std::string metric = TableItemToJsonText(*AddMetric("M", "count(records)"), lseSaveFrontEndJson);
  const std::string malformed = "{\"$type\":";
  // The parser's message is taken from a direct read of the same text, so the row checks that the
  // request passes it on unchanged without fixing its wording here.
  const std::string unreadable =
      ErrorText<lu::exception>([&] { TableItemFromXMLString(malformed, Table, lseLoadFrontEndJson); });
  ASSERT_THAT(unreadable, StartsWith("JSON parsing failed"));
  const struct {
    const char* name;
    std::string task;
    std::string data;
    std::string error;
  } rows[] = {
      {"OtherTask", "removeContextMetric", metric, "Unhandled metric context task."},
      {"NoData", "addContextMetric", "", "No context can be added if no data is set."},
      {"OtherClass", "addContextMetric", TableItemToJsonText(ghost, lseSaveFrontEndJson),
       "Context metrics can only be added to metrics."},
      // The item is made before its class is looked at: without one, or of an unknown one, it fails
      // as an item from the client does.
      {"NoType", "addContextMetric", R"({"Name":"M"})", "Xml invalid"},
      {"UnknownType", "addContextMetric", R"({"$type":"Nope"})", "Unknown TypeName: Nope, application too new/old?"},
      // What does not read as JSON fails with the JSON parser's own message.
      {"NotJson", "addContextMetric", malformed, unreadable},
  };
  for (const auto& row : rows) {
    // Counted anew for each row, after the metric M was added, so any item left behind by a
    // refused task would show.
    const int32_t items = Table->AttributeCount();
    EXPECT_EQ(ErrorText<lu::exception>([&] { Request(row.task, row.data); }), row.error) << row.name;
    EXPECT_EQ(Table->AttributeCount(), items) << row.name;
  }
}

// A switch that names a metric is still no metric: it is refused, and the table's metric gains no context.
TEST_F(MetricTest, AContextIsRefusedForASwitchThatStandsForAMetric) {
  TTableItemMetric* metric = AddMetric("M", "count(records)", {{"Share", "count(records) / 2"}});
  // The switch is never added to the table; the request sees it only as JSON, with an expression
  // that names the metric M.
  TTableItemSwitch standIn(Table);
  standIn.AssignNewUID();
  standIn.SetName("S");
  standIn.FExpressionString.SetText("\"M\"");
  const std::string data = TableItemToJsonText(standIn, lseSaveFrontEndJson);
  EXPECT_EQ(ErrorText<lu::exception>([&] { Request("addContextMetric", data); }),
            "Context metrics can only be added to metrics.");
  // The existing context is still the only one, so the request did not fall through to the metric
  // that the switch names.
  EXPECT_EQ(metric->TypedSettings().Contexts.size(), 1u);
}

TEST_F(MetricTest, WebRequestResolvesTheTable) {
  TWebLive webLive;
  // The table ID of a query is looked up in this data set.
  webLive.DataSet = &DataSet;
  const std::string table = Table->UID().ToString();
  const struct {
    const char* name;
    std::string query;
    std::string reply;
  } rows[] = {
      {"KnownTable", "&type=handleMetricContextsTasks&tableId=" + table + "&task=x&",
       R"({"error":"Unhandled metric context task."})"},
      {"UnknownTable", "&type=handleMetricContextsTasks&tableId=nope&task=addContextMetric&",
       R"({"error":"Table not found: nope"})"},
  };
  // Before the login both rows get the same refusal, even the unknown table: the right to ask is
  // checked first, so the reply does not tell whether a table exists.
  for (const auto& row : rows)
    EXPECT_EQ(webLive.doGet(row.query).TakeText(), R"({"error":"Unauthorized designer request."})") << row.name;
  lu_test::LogInAsDesigner(webLive);
  // After the login the same queries get further. The known table reaches the task handler, which
  // refuses task "x", and the unknown one fails at the lookup. Errors come back as JSON text
  // rather than as exceptions.
  for (const auto& row : rows) EXPECT_EQ(webLive.doGet(row.query).TakeText(), row.reply) << row.name;
}

}  // namespace
}  // namespace DudizezAzevoz

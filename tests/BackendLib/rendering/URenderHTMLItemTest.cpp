#include "rendering/URenderHTMLItem.h"

#include "attributes/UAttributeExpression.h"
#include "dashboards/UDashboardItemHTMLExpression.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/rendering/WebItemsTesting.h"
#include "json/UJSONBuilder.h"
#include "rendering/URenderDashboardItem.h"
#include "UStreams.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "tableitems/UTableItem.h"
#include "ukiv/UKiv.h"
#include "ukiv/UKivTokensText.h"
#include "views/UView.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::ErrorText;

// An HTML item over the fixture's table on the active dashboard, and an expression attribute "sortExpr"
// on a table "t1" of ten keys, as the built-in dependency tests use them.
class HTMLItemRender : public lu_test::WebItemsFixture {
 protected:
  TTable* Keys = nullptr;
  TAttributeExpression* SortExpr = nullptr;

  void SetUp() override {
    WebItemsFixture::SetUp();
    Keys = AddKivTable("t1", {{"key", adtInteger, {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}}});
    DataSet.AddToAttributeUIDCache(AttributeOf(Keys, "key"));
    auto expression = std::make_unique<TAttributeExpression>(Keys);
    expression->SetUID(TUID::CreateUnique());
    expression->SetName("sortExpr");
    expression->FDisplayName = "sortExpr";
    SortExpr = static_cast<TAttributeExpression*>(Keys->AddAttribute(std::move(expression), false, false));
    DataSet.AddToAttributeUIDCache(SortExpr);
    SetSortExpr("");
  }
  // prefix + the attribute "key", in the stored form.
  void SetSortExpr(const std::string& prefix) {
    const TTableItem* key = AttributeOf(Keys, "key");
    SortExpr->SetExpression(prefix + MakeReferenceText(key->UID(), key->Name(), 'A'));
  }
  std::string Internal(const std::string& text, TTable* table) {
    return FormatForInternal(text, &DataSet, {table}, 0, DefaultLoadSave(), nullptr);
  }
  TDashboardItemHTMLExpression* AddHTML(const std::string& expression, TTable* table = nullptr) {
    if (!table) table = T1;
    auto* item = AddItem(std::make_unique<TDashboardItemHTMLExpression>(Board, "html", dtCenterPane, table->UID()));
    item->Expression.SetText(Internal(expression, table));
    return item;
  }
  TRenderHTMLDashboardItem* RenderOf(TDashboardItem* item) {
    TModelRoles context = &App;
    auto* render = dynamic_cast<TRenderHTMLDashboardItem*>(CreateRenderDashboardItem(context.Reader, item));
    EXPECT_NE(render, nullptr);
    return render;
  }
  // The end user selects the records of TYP "num" on another item.
  void SelectTypeNum() {
    auto* other = AddItem(std::make_unique<TDashboardItemHTMLExpression>(Board, "other", dtCenterPane, T1->UID()));
    TTableItem* type = Column("TYP");
    type->EnsureInitialized();
    const int32_t num = type->ValueIndexOfString("num", StandardFormatSettings);
    ASSERT_GE(num, 0);
    ASSERT_NE(App.CreateSelectionFilter(other, type, {num}, NoDependencyTracking, false, false), nullptr);
  }
  // The "htmlinfo" member of one render, as its text.
  std::string HtmlInfo(TDashboardItem* item) {
    TJSONObject json;
    RenderOf(item)->Render(json, item);
    const std::string text = json.GetJSON();
    const std::string key = "\"htmlinfo\":";
    const size_t at = text.find(key);
    EXPECT_NE(at, std::string::npos) << text;
    EXPECT_EQ(text.back(), '}');
    return at == std::string::npos ? std::string() : text.substr(at + key.size(), text.size() - at - key.size() - 1);
  }
};

// The item follows a change of an attribute that its expression reads only by name, with the same
// render object and without a reset in between.
TEST_F(HTMLItemRender, FollowsTheAttributeItsExpressionReads) {
  TDashboardItemHTMLExpression* item = AddHTML("first(records.attr('sortExpr'))", Keys);
  EXPECT_EQ(HtmlInfo(item), R"({"HTML":"0"})");
  TRenderHTMLDashboardItem* render = RenderOf(item);
  SetSortExpr("9 - ");
  EXPECT_EQ(HtmlInfo(item), R"({"HTML":"9"})");
  EXPECT_EQ(RenderOf(item), render);
}

TEST_F(HTMLItemRender, RendersAgainOnlyWhatChanged) {
  TDashboardItemHTMLExpression* item = AddHTML("first(records.attr('VAL'))");
  TRenderHTMLDashboardItem* render = RenderOf(item);
  EXPECT_EQ(render->RootNode(), NullNode);
  EXPECT_EQ(HtmlInfo(item), R"({"HTML":"1"})");
  const TTreeMapNodeConst root = render->RootNode();
  EXPECT_NE(root, NullNode);
  // Nothing changed: the same text again from the same tree.
  EXPECT_EQ(HtmlInfo(item), R"({"HTML":"1"})");
  EXPECT_EQ(render->RootNode(), root);
  // Only the expression changed: evaluated again over the tree it has.
  item->Expression.SetText(Internal("last(records.attr('VAL'))", T1));
  EXPECT_EQ(HtmlInfo(item), R"({"HTML":"*"})");
  EXPECT_EQ(render->RootNode(), root);
  // The records changed: a new tree and a new evaluation.
  SelectTypeNum();
  EXPECT_EQ(HtmlInfo(item), R"({"HTML":"2"})");
}

// Errors of compiling and of evaluating are the text the client shows, one message a line.
TEST_F(HTMLItemRender, ExpressionErrorsBecomeTheTextOneALine) {
  const struct {
    const char* name;
    const char* expression;
    const char* expected;
  } rows[] = {
      {"TwoCompilerMessages", "[1,2", R"({"HTML":"] expected after [.\r\nList encountered where a scalar was expected."})"},
      {"OneCompilerMessage", "left()", R"({"HTML":"Not enough parameters for function \"left\"."})"},
      {"EvaluationError", "attr('nope')", R"({"HTML":"Use 'Attr' is only allowed on record level."})"},
  };
  for (const auto& row : rows) {
    TDashboardItemHTMLExpression* item = AddHTML("1");
    item->Expression.SetText(row.expression);
    EXPECT_EQ(HtmlInfo(item), row.expected) << row.name;
  }
}

// Selection filters act on the item only when its settings allow user filters.
TEST_F(HTMLItemRender, SelectionFiltersActOnlyWhereUserFiltersAreAllowed) {
  SelectTypeNum();
  const struct {
    const char* name;
    bool allow;
    const char* expected;
  } rows[] = {
      {"Allowed", true, R"({"HTML":"2"})"},
      {"NotAllowed", false, R"({"HTML":"*"})"},
  };
  for (const auto& row : rows) {
    TDashboardItemHTMLExpression* item = AddHTML("last(records.attr('VAL'))");
    item->Settings.AllowUserFilters = row.allow;
    EXPECT_EQ(HtmlInfo(item), row.expected) << row.name;
  }
}

TEST_F(HTMLItemRender, ViewCarriesTheItemSettings) {
  TDashboardItemHTMLExpression* item = AddHTML("1");
  item->Settings.AllowUserFilters = false;
  TView* view = RenderOf(item)->GetView();
  ASSERT_NE(view, nullptr);
  EXPECT_FALSE(view->Settings.AllowUserFilters);
  EXPECT_EQ(view->Settings.TableName.UID, T1->UID());
  item->Settings.AllowUserFilters = true;
  EXPECT_TRUE(RenderOf(item)->GetView()->Settings.AllowUserFilters);
}

TEST_F(HTMLItemRender, IsNeverRestoredFromTheAttributeCache) {
  TRenderHTMLDashboardItem* render = RenderOf(AddHTML("1"));
  TMemoryStream stream;
  render->tofromAttrCache(lu_test::CurrentSave(), &stream);
  EXPECT_EQ(stream.GetSize(), 0);
  EXPECT_EQ(ErrorText<TLoadAttrCacheException>([&] { render->tofromAttrCache(lu_test::CurrentLoad(), &stream); }),
            "Caching HTML dashboard elements not implemented");
}

}  // namespace
}  // namespace DudizezAzevoz

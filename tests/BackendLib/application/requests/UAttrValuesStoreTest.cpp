// The values store of the attribute and expression editors: which attribute it shows, its sorting
// and paging, the value and frequency texts, and the attributes an attribute is built from.

#include "application/document/UApplication.h"
#include "data/UAttributeUnion.h"
#include "fixtures/attributes/AttributeTesting.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/data/JoinTesting.h"
#include "json/UParseJson.h"
#include "storage/document/UStreamLoadSave.h"
#include "tables/UTable.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::ErrorText;

const std::string Null = "LU_N_u_l_l_Cluster_#10";

// Values whose frequencies differ: the empty value 3 times, "a" once, "b" 4 times and "c" twice.
std::vector<std::string> FourValues() { return {"b", "", "a", "c", "b", "", "b", "c", "", "b"}; }

// The reply's parts: the value texts, the frequency texts and the total.
struct TPage {
  std::vector<std::string> Values;
  std::vector<std::string> Frequencies;
  int64_t Total = -1;
};

TPage ReadPage(const std::string& reply) {
  rapidjson::Document json;
  ParseJson(json, reply, JsonExpectObject, false);
  TPage page;
  for (const auto& value : json["data"][0].GetArray()) page.Values.emplace_back(value.GetString());
  for (const auto& value : json["data"][1].GetArray()) page.Frequencies.emplace_back(value.GetString());
  page.Total = json["total"].GetInt64();
  return page;
}

class AttrValuesStore : public lu_test::AttributeFixture {
 protected:
  // The parameters of a page of the attribute as the expression editor asks for it.
  static TRequestParameters Editor(const TTableItem& attribute, const std::string& sort, const std::string& start,
                                   const std::string& count) {
    return {{"datatype", "editorattr"},
            {"ContextData", "{" + attribute.UID().ToString() + "}"},
            {"UseDisplaySettings", "false"},
            {"UseFreqPercentages", "0"},
            {"sort", sort},
            {"start", start},
            {"count", count}};
  }
  TPage Page(const TRequestParameters& params) { return ReadPage(App.GetReplyAttrUVList(params)); }
};

TEST_F(AttrValuesStore, SortsAndPages) {
  TTableItem* attribute = Plain(adtString, FourValues());
  const std::string huge = std::to_string(std::numeric_limits<int64_t>::max());
  const struct {
    const char* name;
    const char* sort;
    std::string start;
    std::string count;
    std::vector<std::string> values;
    std::vector<std::string> frequencies;
  } rows[] = {
      {"no sort: index order, specials first", "", "0", "10", {Null, "a", "b", "c"}, {"3", "1", "4", "2"}},
      {"ascending index order", "+", "0", "10", {Null, "a", "b", "c"}, {"3", "1", "4", "2"}},
      {"ascending by frequency", "+frequency", "0", "10", {"a", "c", Null, "b"}, {"1", "2", "3", "4"}},
      {"descending by frequency", "-frequency", "0", "10", {"b", Null, "c", "a"}, {"4", "3", "2", "1"}},
      {"a bare frequency is descending index order",
       "frequency",
       "0",
       "10",
       {"c", "b", "a", Null},
       {"2", "4", "1", "3"}},
      {"another key descending keeps the index order reversed",
       "-name",
       "0",
       "10",
       {"c", "b", "a", Null},
       {"2", "4", "1", "3"}},
      {"a page in the middle", "-frequency", "1", "2", {Null, "c"}, {"3", "2"}},
      {"the page past the last value", "+frequency", "3", "5", {"b"}, {"4"}},
      {"a start at the total", "", "4", "10", {}, {}},
      {"a start beyond the total", "-frequency", "100", "10", {}, {}},
      {"a negative start counts from the first value", "+frequency", "-3", "2", {"a", "c"}, {"1", "2"}},
      {"a negative count gives no value", "", "0", "-1", {}, {}},
      {"a zero count gives no value", "", "1", "0", {}, {}},
      {"the largest count does not overflow", "-frequency", "2", huge, {"c", "a"}, {"2", "1"}},
      {"the largest start is past the end", "", huge, huge, {}, {}},
  };
  for (const auto& row : rows) {
    const TPage page = Page(Editor(*attribute, row.sort, row.start, row.count));
    EXPECT_EQ(page.Values, row.values) << row.name;
    EXPECT_EQ(page.Frequencies, row.frequencies) << row.name;
    EXPECT_EQ(page.Total, 4) << row.name;
  }
}

// A second page of the same attribute reads the order the first one sorted; a change of the
// attribute's values sorts again.
TEST_F(AttrValuesStore, TheFrequencyOrderFollowsChangesOfTheAttribute) {
  TAttributePlain* attribute = Plain(adtString, FourValues());
  EXPECT_EQ(Page(Editor(*attribute, "-frequency", "0", "1")).Values, std::vector<std::string>{"b"});
  EXPECT_EQ(Page(Editor(*attribute, "-frequency", "1", "1")).Values, std::vector<std::string>{Null});
  attribute->SetValues(adtString, {"x", "y", "y", "", "", "", "b", "b", "b", "b"});
  const TPage page = Page(Editor(*attribute, "-frequency", "0", "10"));
  EXPECT_EQ(page.Values, (std::vector<std::string>{"b", Null, "y", "x"}));
  EXPECT_EQ(page.Frequencies, (std::vector<std::string>{"4", "3", "2", "1"}));
}

// One value far more frequent than there are values: the order comes from a comparison sort.
TEST_F(AttrValuesStore, AFewValuesOfLargeFrequencies) {
  std::vector<std::string> values(3000, "big");
  values.resize(3200, "small");
  values.push_back("one");
  TTableItem* attribute = Plain(adtString, values);
  EXPECT_EQ(Page(Editor(*attribute, "+frequency", "0", "10")).Values,
            (std::vector<std::string>{"one", "small", "big"}));
  EXPECT_EQ(Page(Editor(*attribute, "-frequency", "0", "10")).Frequencies,
            (std::vector<std::string>{"3000", "200", "1"}));
}

TEST_F(AttrValuesStore, TheReplyInItsOrder) {
  TTableItem* attribute = Plain(adtInteger, {"7", "7", "12"});
  EXPECT_EQ(App.GetReplyAttrUVList(Editor(*attribute, "", "0", "10")),
            R"({"datatype":1,"data":[["7","12"],["2","1"]],"total":2})");
  lu_test::tables::TTestTable* empty = MakeTable(0, "Empty");
  TTableItem* none = lu_test::AddPlainAttribute(empty, "None", adtString, {});
  EXPECT_EQ(App.GetReplyAttrUVList(Editor(*none, "-frequency", "0", "10")),
            R"({"datatype":0,"data":[[],[]],"total":0})")
      << "a table without records: every frequency is 0";
}

TEST_F(AttrValuesStore, ValueTexts) {
  // 1,023 bytes and a two-byte character: the cut at 1,024 bytes keeps the character whole or not at all.
  const std::string longText = std::string(1023, 'x') + "\xC3\xA9";
  const std::string fits = std::string(1022, 'y') + "\xC3\xA9";
  TTableItem* attribute = Plain(adtString, {longText, fits, ""});
  const TPage page = Page(Editor(*attribute, "", "0", "10"));
  ASSERT_EQ(page.Values.size(), 3u);
  EXPECT_EQ(page.Values[0], Null);
  EXPECT_EQ(page.Values[1], std::string(1023, 'x') + "\xE2\x80\xA6");
  EXPECT_EQ(page.Values[2], fits) << "exactly 1,024 bytes stay";
  // With the display settings the attribute's own texts, the empty value's included.
  attribute->FDisplaySettings.UseNullValueDisplayString = true;
  attribute->FDisplaySettings.NullValueDisplayString = "(none)";
  attribute->DeInitialize("test");
  TRequestParameters params = Editor(*attribute, "", "0", "1");
  params["UseDisplaySettings"] = "TRUE";
  EXPECT_EQ(Page(params).Values, std::vector<std::string>{"(none)"});
}

TEST_F(AttrValuesStore, FrequencyTexts) {
  std::vector<std::string> values(12346, "many");
  values.resize(values.size() + 999, "some");
  values.resize(values.size() + 1000, "thousand");
  values.push_back("one");
  TTableItem* attribute = Plain(adtString, values);
  const struct {
    const char* name;
    std::string separator;
    std::string decimal;
    const char* percentages;
    std::vector<std::string> frequencies;
  } rows[] = {
      {"without a separator", "", ".", "false", {"12346", "1", "999", "1000"}},
      {"with the application's separator from 1,000 up", ".", ".", "false", {"12.346", "1", "999", "1.000"}},
      {"a separator of two characters", "  ", ".", "false", {"12  346", "1", "999", "1  000"}},
      {"percentages of the table's records, one decimal", "", ",", "1", {"86,1%", "0,0%", "7,0%", "7,0%"}},
  };
  for (const auto& row : rows) {
    App.DisplaySettings.Format.ThousandSeparator = row.separator;
    App.DisplaySettings.Format.FDecimalSeparator = row.decimal;
    TRequestParameters params = Editor(*attribute, "", "0", "10");
    params["UseFreqPercentages"] = row.percentages;
    EXPECT_EQ(Page(params).Frequencies, row.frequencies) << row.name;
  }
}

TEST_F(AttrValuesStore, TheEditedAttributeIsATemporaryItemOfItsTable) {
  TTableItem* column = Plain(adtString, {"p", "q", "q"});
  TAttributePlain edited(nullptr, "Edited", adtString, {"u", "v", "v"});
  const std::string item = TableItemToJsonText(edited, lseSaveFrontEndJson);
  const TRequestParameters params{{"TableId", Table->UID().ToString()},
                                  {"ContextData", item},
                                  {"UseDisplaySettings", "0"},
                                  {"UseFreqPercentages", "0"},
                                  {"sort", "-frequency"},
                                  {"start", "0"},
                                  {"count", "10"}};
  const auto editorItems = [&] {
    std::vector<TTableItem*> found;
    for (TTableItem* present : Table->GetAttributes())
      if (present->TempAttributeFor == taExpressionEditor) found.push_back(present);
    return found;
  };
  const TPage page = Page(params);
  EXPECT_EQ(page.Values, (std::vector<std::string>{"v", "u"}));
  EXPECT_EQ(page.Frequencies, (std::vector<std::string>{"2", "1"}));
  const std::vector<TTableItem*> first = editorItems();
  ASSERT_EQ(first.size(), 1u);
  EXPECT_THAT(first[0]->Name(), testing::StartsWith("LU_datastore_display"));
  Page(params);
  EXPECT_EQ(editorItems(), first) << "the same item again";
  // A clicked item of the table leaves the attribute; the attribute to show for replaces it.
  TRequestParameters clicked = params;
  clicked["clickedItemid"] = column->UID().ToString();
  EXPECT_EQ(Page(clicked).Values, (std::vector<std::string>{"v", "u"}));
  clicked["showForAttribute"] = column->UID().ToString();
  EXPECT_EQ(Page(clicked).Values, (std::vector<std::string>{"q", "p"}));
}

TEST_F(AttrValuesStore, Refusals) {
  TTableItem* attribute = Plain(adtString, {"p"});
  const TRequestParameters editor = Editor(*attribute, "", "0", "10");
  const std::string uid = attribute->UID().ToString();
  const struct {
    const char* name;
    TRequestParameters changes;
    std::string error;
  } rows[] = {
      {"a table nothing has", {{"datatype", ""}, {"TableId", TUID(7, 7).ToString()}}, "Object is nullptr"},
      {"a malformed table UID", {{"datatype", ""}, {"TableId", "x"}}, "Invalid UID."},
      {"an item without its type",
       {{"datatype", ""}, {"TableId", Table->UID().ToString()}, {"ContextData", R"({"Name":"A"})"}},
       "Xml invalid"},
      {"a malformed clicked item",
       {{"datatype", ""},
        {"TableId", Table->UID().ToString()},
        {"ContextData", R"({"$type":"AttributePlain"})"},
        {"clickedItemid", "{x}"}},
       "Invalid UID."},
      {"a malformed attribute to show", {{"showForAttribute", "12"}}, "Invalid UID."},
      {"display settings that are no Boolean", {{"UseDisplaySettings", "yes"}}, "Cannot convert 'yes' to bool"},
      {"no percentages flag", {{"UseFreqPercentages", ""}}, "Cannot convert '' to bool"},
      {"a start that is no number", {{"start", "1.5"}}, "Cannot convert '1.5' to int64"},
      {"no count", {{"count", ""}}, "Cannot convert '' to int64"},
  };
  for (const auto& row : rows) {
    TRequestParameters params = editor;
    for (const auto& [name, value] : row.changes) params[name] = value;
    EXPECT_EQ(ErrorText([&] { App.GetReplyAttrUVList(params); }), row.error) << row.name;
  }
  // The expression editor's attribute that cannot be named answers nothing at all.
  for (const std::string& context : {"{" + uid, "{" + uid + "}}", "{" + TUID(7, 7).ToString() + "}"}) {
    TRequestParameters params = editor;
    params["ContextData"] = context;
    EXPECT_EQ(App.GetReplyAttrUVList(params), "") << context;
  }
}

// A union whose two branches are join items that show the same attribute.
class AttrValuesStoreBaseAttributes : public lu_test::JoinFixture {};

TEST_F(AttrValuesStoreBaseAttributes, EachItemOnceDepthFirst) {
  TTableItemJoin* viaCases = AddJoinItem(*Join, *Color, lu_test::PathCases);
  TTableItemJoin* viaEvents = AddJoinItem(*Join, *Color, lu_test::PathEvents);
  TTableItemJoin* activity = AddJoinItem(*Join, *Activity, lu_test::PathEvents);
  auto owned = std::make_unique<TAttributeUnion>(nullptr);
  owned->SetName("?U.Label");
  owned->AddBranch(viaCases->UID(), lu_test::PathCases);
  owned->AddBranch(viaEvents->UID(), lu_test::PathEvents);
  owned->AddBranch(activity->UID(), lu_test::PathMissing);
  TTableItem* united = Join->AddAttribute(std::move(owned), false, false);
  DataSet.RebuildAttributeUIDCache(false);
  const auto entry = [](const TTableItem* item) {
    return R"({"id":")" + item->UID().ToString() + R"(","name":")" + item->Table()->Name() + R"("})";
  };
  const TRequestParameters params{
      {"datatype", "editorattr"}, {"ContextData", "{" + united->UID().ToString() + "}"}, {"task", "BaseAttrs"}};
  EXPECT_EQ(App.GetReplyAttrUVList(params), "[" + entry(united) + "," + entry(viaCases) + "," + entry(Color) + "," +
                                                entry(viaEvents) + "," + entry(activity) + "," + entry(Activity) + "]");
  // An attribute of another kind ends its branch at once.
  TRequestParameters plain = params;
  plain["ContextData"] = "{" + Amount->UID().ToString() + "}";
  EXPECT_EQ(App.GetReplyAttrUVList(plain), "[" + entry(Amount) + "]");
}

}  // namespace

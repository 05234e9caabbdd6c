/*
 * Tests the search box filter, which selects one text at a time from a typed text, a value index
 * or a step through its listed values. The first tests use a box over a column with East, North,
 * South and null at indexes 0, 1, 2 and -2, send it requests or set its selection, and compare the
 * state's text, the log and the viewer JSON. The last test puts two boxes on one table and renders
 * a view over both. There the selection of one box decides which values of the other are black and
 * which are gray, so the view and its gray values must exist before the listed values are updated.
 */
#include "controls/UFilterSearchBox.h"

#include "controls/UTableItemCalculateGrayValues.h"
#include "controls/UTableItemGrayValueUidsForFilter.h"
#include "controls/UTableItemPropagatedSelectedRecords.h"
#include "fixtures/common/CapturedStderr.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/controls/GrayFilterTesting.h"
#include "fixtures/controls/SearchBoxTesting.h"
#include "json/UJSONBuilder.h"
#include "log/ULogging.h"
#include "tables/UTable.h"

#include <Poco/JSON/Parser.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::TListedSearchBox;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

class SearchBox : public lu_test::SearchBoxFixture {
 protected:
  // The JSON is parsed again so that the tests can check single members whatever their order in
  // the text.
  static Poco::JSON::Object::Ptr Parsed(TJSONObject json) {
    return Poco::JSON::Parser().parse(json.GetJSON()).extract<Poco::JSON::Object::Ptr>();
  }
  template <class T>
  static std::vector<T> Elements(const Poco::JSON::Array::Ptr& array) {
    // Converts the elements one by one to T, so an array that holds something else makes the test
    // fail with an exception.
    std::vector<T> elements;
    for (unsigned i = 0; i < array->size(); ++i) elements.push_back(array->getElement<T>(i));
    return elements;
  }
};

TEST_F(SearchBox, IsMadeByTheFactoryAndTheRegistry) {
  // The factory takes the short name "Search"; stored documents use "LUSearchBox", which is what
  // TypeName returns and the registry is asked for below.
  const std::unique_ptr<TTableItemControl> made = CreateControlByTypeName("Search", Sales);
  auto* box = dynamic_cast<TFilterSearchBox*>(made.get());
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->TypeName(), "LUSearchBox");
  EXPECT_EQ(box->HumanTypeName(), "Search box");
  // The default has to be a scalar of any type, since the box holds a single text.
  EXPECT_EQ(box->FDefaultValue.Settings().FReturnScalarOrList, eslScalar);
  EXPECT_EQ(box->FDefaultValue.Settings().FReturnType, ertAny);
  const std::unique_ptr<TTableItem> stored = TTableItem::CreateByStoredTypeName("LUSearchBox", Sales);
  EXPECT_NE(dynamic_cast<TFilterSearchBox*>(stored.get()), nullptr);
  // The companions are registered too, so cache documents that name them load.
  EXPECT_NE(
      dynamic_cast<TEndUserStateSearchBox*>(TTableItem::CreateByStoredTypeName("EndUserStateSearchBox", Sales).get()),
      nullptr);
  EXPECT_NE(dynamic_cast<TSelectedValueIndexesSearchbox*>(
                TTableItem::CreateByStoredTypeName("SelectedValueIndexesSearchbox", Sales).get()),
            nullptr);
}

// The viewer sends "X" and a text, a step, or a value index; each is logged as it came.
TEST_F(SearchBox, SetFilterValueSelectsTheTypedTextOrTheValueIndex) {
  struct Row {
    const char* Name;
    std::string Value;
    std::string Text;
    TValueIndex Selected;
  };
  // A leading X marks a text and is removed once, so "XXNorth" looks for "XNorth", which is no
  // value. Texts that match nothing end at the default, East. Without the X the request is a value
  // index, and -2 and -3 stand for the null and the error value. An index past the end also gives
  // East, whereas -7 gives a text of its own and the index -1.
  const Row rows[] = {
      {"a typed text", "XSouth", "South", 2},
      {"a typed text of no value", "XWest", "East", 0},
      {"X alone", "X", "East", 0},
      {"only the first X goes", "XXNorth", "East", 0},
      {"a value index", "1", "North", 1},
      {"the null value's index", "-2", ControlEmptyValueText, ControlEmptyValueIndex},
      {"the error value's index", "-3", ControlErrorValueText, ControlErrorValueIndex},
      // Indexes outside the candidates give the texts of no value, which the state normalises.
      {"beyond the values", "999", "East", 0},
      {"below the special indexes", "-7", "Other Negative value", -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    Box->SetSelectedValue("North");
    // South is selected before the request, so a result of East comes from the default and cannot
    // be left over from an earlier row.
    Box->SetSelectedValue("South");
    const std::vector<std::string> logged = FilterValueLines([&] { Box->SetFilterValue(row.Value); });
    // Exactly one line is expected, with the request as it came and not the text it led to.
    EXPECT_THAT(logged, ElementsAre(SetFilterValueLine(*Box, row.Value)));
    EXPECT_EQ(Text(), row.Text);
    EXPECT_EQ(Selected(), row.Selected);
  }
}

TEST_F(SearchBox, ValuesThatAreNoStepAndNoInt32AreRefused) {
  Box->SetSelectedValue("South");
  // The prefix and the step words are case sensitive, so "x" and "next" are taken for indexes and
  // fail to convert. 2147483648 is one more than the largest int32 and is reported as an overflow
  // instead of wrapping to a negative index.
  const std::pair<std::string, std::string> rows[] = {
      {"x", "Cannot convert 'x' to int32"},
      {"", "Cannot convert '' to int32"},
      {"next", "Cannot convert 'next' to int32"},
      {"1.5", "Cannot convert '1.5' to int32"},
      {"2147483648", "Cannot convert '2147483648' to int32 (overflow)"},
  };
  for (const auto& [bad, error] : rows) {
    SCOPED_TRACE(bad);
    std::string thrown;
    // The error is caught inside the capture and handed out through the outer variable, so the log
    // line stays out of the test output.
    lu_test::CapturedStderr([&] { thrown = lu_test::ErrorText([&] { Box->SetFilterValue(bad); }); });
    EXPECT_EQ(thrown, error);
    // The request is refused before it touches the selection.
    EXPECT_EQ(Text(), "South");
  }
}

// Positions of the values set East, North, South, null: the steps wrap at both ends.
TEST_F(SearchBox, PrevAndNextStepThroughTheValuesSet) {
  struct Row {
    const char* Name;
    std::vector<TValueIndex> ValuesSet;
    std::string From;
    std::string Step;
    std::string Text;
  };
  const std::vector<TValueIndex> three{0, 1, 2};
  // A step works on positions in the values set, not on value indexes. A selected value that is
  // not listed counts as lying outside the list: Next goes to the first entry and Prev to the
  // last. In {2, 0, 2, 1} South stands at positions 0 and 2; the step starts from 2 and reaches
  // North, where starting from 0 would give East.
  const Row rows[] = {
      {"next from the middle", three, "North", "Next", "South"},
      {"prev from the middle", three, "North", "Prev", "East"},
      {"next from the last wraps to the first", three, "South", "Next", "East"},
      {"prev from the first wraps to the last", three, "East", "Prev", "South"},
      {"next when the selected value is not listed", {1, 2}, "East", "Next", "North"},
      {"prev when the selected value is not listed", {1, 2}, "East", "Prev", "South"},
      {"a repeated value: the last position counts", {2, 0, 2, 1}, "South", "Next", "North"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    Box->SetValuesSet(row.ValuesSet);
    Box->SetSelectedValue(row.From);
    lu_test::CapturedStderr([&] { Box->SetFilterValue(row.Step); });
    EXPECT_EQ(Text(), row.Text);
  }
}

TEST_F(SearchBox, StepsOnAnEmptyValuesSetChangeNothing) {
  Box->SetSelectedValue("North");
  // Emptying the listed values does not touch the selection, which the assertion below confirms
  // before any step is tried.
  Box->SetValuesSet({});
  ASSERT_EQ(Text(), "North");
  for (const char* step : {"Prev", "Next"}) {
    SCOPED_TRACE(step);
    // The request is logged even though there is nothing to step to.
    EXPECT_THAT(FilterValueLines([&] { Box->SetFilterValue(step); }), ElementsAre(SetFilterValueLine(*Box, step)));
    // The state item must stay computed: a step without effect may not reset it.
    EXPECT_TRUE(State().Initialized());
    EXPECT_EQ(Text(), "North");
  }
}

TEST_F(SearchBox, SelectionIsTheStatesOneText) {
  // Without a stored state the text follows the default, which is East here.
  EXPECT_FALSE(State().HasState());
  EXPECT_EQ(Box->GetSelectedValueTexts(StandardFormatSettings, NoDependencyTracking), std::vector<std::string>{"East"});
  EXPECT_TRUE(Box->HasAnySelectedValue(NoDependencyTracking));
  // The box holds one text, so the first of several is taken and the rest are ignored.
  Box->SetSelectedValues({"South", "North"}, StandardFormatSettings);
  EXPECT_EQ(Text(), "South");
  // An empty list is no request to clear the selection; South stays. Going back to the default
  // takes SetSelectionToDefault.
  Box->SetSelectedValues({}, StandardFormatSettings);
  EXPECT_EQ(Text(), "South");
  Box->SetSelectionToDefault();
  EXPECT_FALSE(State().HasState());
  EXPECT_EQ(Text(), "East");

  // Without a filter attribute every text is the empty one: nothing is selected.
  auto* loose = AddKind<TListedSearchBox>(Sales, "Loose", nullptr);
  loose->SetSelectedValue("South");
  EXPECT_EQ(loose->EndUserState(NoDependencyTracking)->Text(), "");
  EXPECT_FALSE(loose->HasAnySelectedValue(NoDependencyTracking));
}

// A text that does not read in the given settings is only reported; the state gets the text as given.
TEST_F(SearchBox, TextsOfOtherFormatSettingsAreCheckedNotConverted) {
  TTable* orders = AddKivTable("Orders", {{"Amount", adtDouble, {"1234.5", "7"}}});
  auto* amount = AddKind<TListedSearchBox>(orders, "AmountSearch", AttributeOf(orders, "Amount"));
  // Swaps the roles of comma and point, so a text may read in one setting and not in the other.
  TFormatSettings comma = StandardFormatSettings;
  comma.DecimalSeparator() = ",";
  comma.ThousandSeparator = ".";
  // Empties the collected messages, so that the checks below see just those caused by this test's
  // calls.
  TakeCollectedLogMessages();
  amount->SetSelectedValue("7", comma);
  EXPECT_EQ(amount->EndUserState(NoDependencyTracking)->Text(), "7");
  // Neither call warns: an empty text is not checked, and a text given in the standard settings
  // needs no reformatting, even if it is no number.
  amount->SetSelectedValue("", comma);
  amount->SetSelectedValue("abc", StandardFormatSettings);
  EXPECT_THAT(TakeCollectedLogMessages(), IsEmpty());
  amount->SetSelectedValue("abc", comma);
  EXPECT_THAT(TakeCollectedLogMessages(),
              ElementsAre(HasSubstr("Warning: Failed to reformat filter AmountSearch value: 'abc'.")));
}

TEST_F(SearchBox, RevalidationKeepsTheDefaultsCurrentText) {
  // The inner quotes belong to the expression, which makes North a text constant.
  Box->setDefaultValueExpression("'North'");
  Box->RevalidateEndUserState();
  EXPECT_FALSE(State().HasState()) << "an item that was never computed keeps following the default";
  // Reading the text computes the state item. That is why the second revalidation stores North
  // while the first one stored nothing.
  EXPECT_EQ(Text(), "North");
  Box->RevalidateEndUserState();
  EXPECT_TRUE(State().HasState());
  Box->setDefaultValueExpression("'South'");
  // Forces the item to be computed again under the new default. North remains, because the stored
  // state takes precedence over the default.
  State().DeInitialize("test");
  EXPECT_EQ(Text(), "North");
}

TEST_F(SearchBox, ViewerJSONListsTheFirstHundredValuesAndTheSelectedOne) {
  struct Row {
    const char* Name;
    int32_t Values;
    int32_t SelectedAt;
    size_t Listed;
  };
  // Up to one hundred values are listed, and a selected value beyond them is added as one more:
  // index 200 of 250 gives 101 entries, while index 42 is already among the hundred and adds none.
  const Row rows[] = {
      {"three values", 3, 1, 3},
      {"250 values, the selected one among the first hundred", 250, 42, 100},
      {"250 values, the selected one beyond position 99", 250, 200, 101},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    std::vector<std::string> texts;
    // The value at index i reads 1000 + i, so a value index can't be mistaken for the value itself
    // in the JSON.
    for (int32_t i = 0; i < row.Values; ++i) texts.push_back(std::to_string(1000 + i));
    TTable* table = AddKivTable("Numbers" + std::to_string(row.Values) + "_" + std::to_string(row.SelectedAt),
                                {{"Number", adtInteger, texts}});
    auto* box = AddKind<TListedSearchBox>(table, "NumberSearch", AttributeOf(table, "Number"));
    std::vector<TValueIndex> values(static_cast<size_t>(row.Values));
    std::iota(values.begin(), values.end(), 0);
    box->SetValuesSet(values);
    // The request is a value index, so "42" selects the value 1042.
    lu_test::CapturedStderr([&] { box->SetFilterValue(std::to_string(row.SelectedAt)); });
    const Poco::JSON::Object::Ptr json = Parsed(box->WriteJSON(NoDependencyTracking));
    EXPECT_EQ(json->getValue<std::string>("type"), "searchbox");
    EXPECT_TRUE(json->getValue<bool>("valuesset"));
    EXPECT_EQ(json->getValue<int32_t>("selectedVI"), row.SelectedAt);
    EXPECT_EQ(json->getValue<std::string>("value"),
              box->ValueIndexToDisplayString(row.SelectedAt, NoDependencyTracking));
    // The count covers all values, not just the ones listed.
    EXPECT_EQ(json->getValue<int32_t>("totalCount"), row.Values);
    const std::vector<int32_t> indexes = Elements<int32_t>(json->getArray("VIs"));
    ASSERT_EQ(indexes.size(), row.Listed);
    // The arrays run in parallel: an entry in values is the display text of the index at the same
    // place in VIs. The last entry is compared because it is the added one when the selection lies
    // beyond the hundred.
    EXPECT_EQ(Elements<std::string>(json->getArray("values")).back(),
              box->ValueIndexToDisplayString(indexes.back(), NoDependencyTracking));
    EXPECT_EQ(json->getArray("values")->size(), row.Listed);
    EXPECT_EQ(json->getArray("filteredbyothers")->size(), row.Listed);
    // The selected value must be in the list once, neither missing nor repeated.
    EXPECT_EQ(std::count(indexes.begin(), indexes.end(), row.SelectedAt), 1);
    // Shows that the extra entry comes after the hundred: with 101 entries, position 99 still
    // holds index 99. With three values the check falls on position 2 and index 2.
    EXPECT_EQ(indexes[std::min<size_t>(99, row.Listed - 1)], std::min(99, row.Values - 1));
  }
}

TEST_F(SearchBox, ViewerJSONOfAnEmptyValuesSet) {
  // A box without a filter attribute has no values; the viewer then gets index -1, an empty text
  // and empty arrays, and valuesset is left out instead of being false.
  auto* loose = AddKind<TListedSearchBox>(Sales, "Loose", nullptr);
  const Poco::JSON::Object::Ptr json = Parsed(loose->WriteJSON(NoDependencyTracking));
  EXPECT_FALSE(json->has("valuesset"));
  EXPECT_EQ(json->getValue<int32_t>("selectedVI"), -1);
  EXPECT_EQ(json->getValue<std::string>("value"), "");
  EXPECT_EQ(json->getValue<int32_t>("totalCount"), 0);
  EXPECT_EQ(json->getArray("values")->size(), 0u);
  EXPECT_EQ(json->getArray("VIs")->size(), 0u);
}

// Two search boxes on one table, both selected from the first step on: each one's black values come
// from the other's selection, its own selected value may be gray.
class SearchBoxTwoSelections : public lu_test::GrayValueWorld {
 protected:
  TTable* T1 = nullptr;
  TFilterSearchBox* FilterA1 = nullptr;
  TFilterSearchBox* FilterID = nullptr;

  void SetUp() override {
    GrayValueWorld::SetUp();
    T1 = AddKivTable("T1", {{"ID", adtInteger, {"0", "1", "2", "3", "4", "5", "6"}},
                            {"A1", adtInteger, {"-1", "0", "1", "", "a", "-10000000000", "10000000000"}}});
    FilterA1 = lu_test::AddControlOn<TFilterSearchBox>(*T1, "FilterA1", AttributeOf(T1, "A1"));
    FilterID = lu_test::AddControlOn<TFilterSearchBox>(*T1, "FilterID", AttributeOf(T1, "ID"));
  }
  // The view over both boxes under the root filter, rendered: the visible records, and each box's
  // values set under the gray values of that view.
  TTableItemPropagatedSelectedRecords* Render(const std::string& rootFilter) {
    // The order counts: the gray values are computed from the view, the boxes are pointed at them
    // by UID, and only then can UpdateValuesSet build lists that reflect this root filter.
    TTableItemPropagatedSelectedRecords* view = Propagated(T1, {FilterA1, FilterID}, rootFilter);
    TTableItemCalculateGrayValues* gray = GrayValues(*view, {FilterA1, FilterID});
    for (TFilterSearchBox* box : {FilterA1, FilterID}) {
      box->GetGrayValueUidsItem()->SetGrayValueTableItems({gray->UID()});
      box->UpdateValuesSet();
    }
    return view;
  }
  // The texts of the listed values, black (the other filters leave them) or gray, in value order.
  static std::vector<std::string> Listed(TFilterSearchBox& box, bool black) {
    std::vector<TValueIndex> listed;
    const TUniqueValuesVisible& visible = box.GetUniqueValuesVisible(NoDependencyTracking);
    for (const TValueIndex v : box.ValuesSet())
      if ((visible.AfterOtherFilters.at(v) != 0) == black) listed.push_back(v);
    // Numbers first, ascending, then the null and the error value.
    const TTableItem* attribute = box.FindFilterAttribute();
    // The first part of the key puts real values before the special ones. Negating the index then
    // orders the special ones upward, so null at -2 sorts as 2 and comes before the error at -3,
    // which sorts as 3.
    const auto key = [&](TValueIndex v) {
      return v >= 0 ? std::make_pair(0, attribute->NumericValue(v)) : std::make_pair(1, -double(v));
    };
    std::sort(listed.begin(), listed.end(), [&](TValueIndex a, TValueIndex b) { return key(a) < key(b); });
    std::vector<std::string> texts;
    for (const TValueIndex v : listed) texts.push_back(Short(box.ValueIndexToString(v, NoDependencyTracking)));
    return texts;
  }
  // Shortens the special texts so that the expected lists stay readable.
  static std::string Short(const std::string& text) {
    if (text == ControlEmptyValueText) return "N";
    if (text == ControlErrorValueText) return "E";
    return text;
  }
  // Goes through the records in table order, so a value would appear once for each visible record
  // that holds it.
  std::vector<std::string> ViewValues(TTableItemPropagatedSelectedRecords& view, const std::string& attribute) {
    std::vector<std::string> texts;
    const TTableItem* item = AttributeOf(T1, attribute);
    for (int32_t r = 0; r < T1->DataCount(); ++r)
      if (view.IsRecordVisible(r))
        texts.push_back(Short(item->ValueToString(item->ValueIndexOfRecord(r), StandardFormatSettings)));
    return texts;
  }
};

TEST_F(SearchBoxTwoSelections, EachBoxesBlackValuesComeFromTheOthersSelection) {
  using Texts = std::vector<std::string>;
  struct TBoxValues {
    Texts Black, Gray, Selected;
  };
  // An empty selection means that the box keeps what the step before selected, so the steps depend
  // on their order.
  struct Step {
    const char* Name;
    std::string RootFilter;
    std::string SelectA1, SelectID;
    Texts ViewID, ViewA1;
    // Checked where set.
    std::optional<TBoxValues> A1, ID;
  };
  const std::string N = ControlEmptyValueText, E = ControlErrorValueText;
  // In the second step A1 is null, which is record 3, while ID stays at 0: no record fits both, 3
  // is black for ID and its own selected 0 is gray. With the root filter ID > 1 the values of
  // records 0 and 1 disappear from the lists instead of turning gray. With ID > 3 the selected 2
  // is excluded too, but stays listed as gray because it is selected.
  const Step steps[] = {
      {"values of one record",
       "",
       "-1",
       "0",
       {"0"},
       {"-1"},
       TBoxValues{{"-1"}, {"-10000000000", "0", "1", "10000000000", "N", "E"}, {"-1"}},
       TBoxValues{{"0"}, {"1", "2", "3", "4", "5", "6"}, {"0"}}},
      {"null against another record",
       "",
       N,
       "",
       {},
       {},
       std::nullopt,
       TBoxValues{{"3"}, {"0", "1", "2", "4", "5", "6"}, {"0"}}},
      {"the error value's record against null", "", "", "4", {}, {}, std::nullopt, std::nullopt},
      {"a root filter",
       "ID > 1",
       "1",
       "2",
       {"2"},
       {"1"},
       TBoxValues{{"1"}, {"-10000000000", "10000000000", "N", "E"}, {"1"}},
       TBoxValues{{"2"}, {"3", "4", "5", "6"}, {"2"}}},
      {"a root filter that excludes the selected records",
       "ID > 3",
       "",
       "",
       {},
       {},
       std::nullopt,
       TBoxValues{{}, {"2", "4", "5", "6"}, {"2"}}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.Name);
    lu_test::CapturedStderr([&] {
      if (!step.SelectA1.empty()) FilterA1->SetSelectedValues({step.SelectA1}, StandardFormatSettings);
      if (!step.SelectID.empty()) FilterID->SetSelectedValues({step.SelectID}, StandardFormatSettings);
      TTableItemPropagatedSelectedRecords* view = Render(step.RootFilter);
      // This ends the lambda and not the test, so the checks below the capture still run after a
      // fatal error in the view.
      ASSERT_TRUE(view->FFatalErrors.empty()) << *view->FFatalErrors.begin();
      EXPECT_EQ(ViewValues(*view, "ID"), step.ViewID);
      EXPECT_EQ(ViewValues(*view, "A1"), step.ViewA1);
    });
    for (auto [box, expected] : {std::make_pair(FilterA1, &step.A1), std::make_pair(FilterID, &step.ID)}) {
      SCOPED_TRACE(box->Name());
      // An unset expectation skips the box for this step.
      if (!expected->has_value()) continue;
      EXPECT_EQ(Listed(*box, true), (*expected)->Black);
      EXPECT_EQ(Listed(*box, false), (*expected)->Gray);
      Texts selected;
      // Shortened like the listed texts, so that a selected null or error value compares equal to
      // its short form.
      for (const std::string& text : box->GetSelectedValueTexts(StandardFormatSettings, NoDependencyTracking))
        selected.push_back(Short(text));
      EXPECT_EQ(selected, (*expected)->Selected);
    }
  }
}

}  // namespace
}  // namespace DudizezAzevoz

/*
 * Checks a control that keeps or drops whole cases of an event log by the activities their events
 * go through. Most tests build a small log, add one or more process filters, set a selection as a
 * list of texts, as a stored state or as a JSON request, and then compare the cases that stay
 * visible, the stored state or the written JSON. Filters on one table combine by intersection, and
 * the gray value tests look at the same combination from the side of each filter, leaving out its
 * own selection. Selections persist within a test, so many expectations depend on the steps before
 * them.
 */
#include "controls/UFilterProcess.h"

#include "controls/UEndUserStateProcess.h"
#include "controls/UTableItemCalculateGrayValues.h"
#include "controls/UTableItemGrayValueUidsForFilter.h"
#include "controls/UTableItemPropagatedSelectedRecords.h"
#include "controls/USelectedValueIndexesProcess.h"
#include "controls/UUserFilterSettings.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/controls/ProcessFilterTesting.h"
#include "json/UJSONBuilder.h"
#include "lu/exception.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/UTableItem.h"
#include "text/UStringRoutines.h"
#include "UStreams.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace lu_test {
namespace {

using namespace DudizezAzevoz;
using testing::ElementsAre;
using testing::HasSubstr;

using Texts_t = std::vector<std::string>;

class FilterProcess : public ProcessFilterFixture {};

// One process filter on three cases: a,b,c / d,b,c / a,b,e.
TEST_F(FilterProcess, SelectionsKeepTheCasesOfTheirCondition) {
  BuildLog({{"a", "b", "c"}, {"d", "b", "c"}, {"a", "b", "e"}});
  TFilterProcess* filter = AddProcessFilter();
  // The text form starts with the filter type and the inversion flag, followed by the activities.
  // The default is type 2, not inverted, with both ends of the edge unchosen, and it hides
  // nothing.
  EXPECT_EQ(Texts(*filter), (Texts_t{"2", "0", "<NoSelection>", "<NoSelection>"}));
  EXPECT_EQ(VisibleCases({filter}), (std::set<int32_t>{0, 1, 2}));
  struct TRow {
    const char* Name;
    Texts_t Selection;
    std::set<int32_t> Visible;
  };
  // Types 2 and 3 read their two activities as an ordered pair, types 0 and 1 as a list, and types
  // 4 and 5 take one activity. For a to c under type 3, a,b,c matches, d,b,c lacks a and a,b,e
  // lacks c, so case 0 stays; the inverse keeps exactly 1 and 2. An empty list under type 0
  // filters nothing, rather than matching no case.
  const std::vector<TRow> rows = {
      {"Edge", {"2", "0", "b", "c"}, {0, 1}},
      {"InverseEdge", {"2", "1", "b", "c"}, {2}},
      {"Indirect", {"3", "0", "a", "c"}, {0}},
      {"InverseIndirect", {"3", "1", "a", "c"}, {1, 2}},
      {"ThroughAny", {"0", "0", "a"}, {0, 2}},
      {"NotThroughAny", {"0", "1", "a"}, {1}},
      {"ThroughAnyOfTwo", {"0", "0", "d", "e"}, {1, 2}},
      {"NotThroughAnyOfTwo", {"0", "1", "d", "e"}, {0}},
      {"ThroughAll", {"1", "0", "a"}, {0, 2}},
      {"NotThroughAll", {"1", "1", "a"}, {1}},
      {"ThroughAllOfTwo", {"1", "0", "b", "e"}, {2}},
      {"NotThroughAllOfTwo", {"1", "1", "b", "e"}, {0, 1}},
      {"StartsWith", {"4", "0", "a"}, {0, 2}},
      {"EndsWith", {"5", "0", "e"}, {2}},
      {"NotStartsWith", {"4", "1", "a"}, {1}},
      {"NotEndsWith", {"5", "1", "e"}, {0, 1}},
      {"ThroughAnyOfNone", {"0", "0"}, {0, 1, 2}},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    // One control serves all rows, so each call has to replace type, inversion and activities
    // completely; anything left over from the previous row would show in the texts or in the
    // visible cases.
    filter->SetSelectedValues(row.Selection, StandardFormatSettings);
    EXPECT_EQ(Texts(*filter), row.Selection);
    EXPECT_EQ(VisibleCases({filter}), row.Visible);
  }
  // The last row already shows all three cases, so here it is the texts that prove the return to
  // type 2 and the unchosen edge.
  filter->SetSelectionToDefault();
  EXPECT_EQ(Texts(*filter), (Texts_t{"2", "0", "<NoSelection>", "<NoSelection>"}));
  EXPECT_EQ(VisibleCases({filter}), (std::set<int32_t>{0, 1, 2}));
}

// Three process filters on five cases; the selections stay in force from one step to the next.
TEST_F(FilterProcess, SeveralFiltersCombine) {
  BuildLog({{"a", "b", "c", "d"}, {"e", "f", "c", "d"}, {"g", "h", "c", "c", "i"}, {"a", "f", "h", "e", "h"},
            {"c", "e", "f", "d"}});
  TFilterProcess* a1 = AddProcessFilter("FilterA1");
  TFilterProcess* a2 = AddProcessFilter("FilterA2");
  TFilterProcess* a3 = AddProcessFilter("FilterA3");
  const std::vector<TTableItemControl*> all{a1, a2, a3};
  // Case 3 (a,f,h,e,h) is the one without c, so it is the one hidden.
  a1->SetSelectedValues({"0", "0", "c"}, StandardFormatSettings);
  EXPECT_EQ(VisibleCases(all), (std::set<int32_t>{0, 1, 2, 4}));
  // Activity i occurs in case 2 alone, which also has c. Inverting this selection further down
  // removes case 2 from 0,1,2,4 instead.
  a2->SetSelectedValues({"0", "0", "i"}, StandardFormatSettings);
  EXPECT_EQ(VisibleCases(all), (std::set<int32_t>{2}));
  a2->SetSelectionToDefault();
  EXPECT_EQ(VisibleCases(all), (std::set<int32_t>{0, 1, 2, 4}));
  a2->SetSelectedValues({"0", "1", "i"}, StandardFormatSettings);
  EXPECT_EQ(VisibleCases(all), (std::set<int32_t>{0, 1, 4}));
  a1->SetSelectionToDefault();
  a2->SetSelectionToDefault();
  EXPECT_EQ(VisibleCases(all), (std::set<int32_t>{0, 1, 2, 3, 4}));
  a1->SetSelectedValues({"0", "0", "c"}, StandardFormatSettings);
  // Needs e immediately before f: case 1 (e,f,c,d) and case 4 (c,e,f,d) qualify. Case 3 holds both
  // activities, but f comes before e.
  a2->SetSelectedValues({"2", "0", "e", "f"}, StandardFormatSettings);
  EXPECT_EQ(VisibleCases(all), (std::set<int32_t>{1, 4}));
  EXPECT_EQ(Texts(*a3), (Texts_t{"2", "0", "<NoSelection>", "<NoSelection>"}));
  // The inverse edge drops case 1, where d directly follows c. Case 4 has c and d too, but with e
  // and f between them, so it stays.
  a3->SetSelectedValues({"2", "1", "c", "d"}, StandardFormatSettings);
  EXPECT_EQ(VisibleCases(all), (std::set<int32_t>{4}));
  // Leaves cases 2 and 3, the two without d. Of these, case 2 (g,h,c,c,i) has c twice in a row.
  a1->SetSelectedValues({"0", "1", "d"}, StandardFormatSettings);
  // An edge whose ends are one activity: two consecutive events of it.
  a2->SetSelectedValues({"2", "0", "c", "c"}, StandardFormatSettings);
  a3->SetSelectionToDefault();
  EXPECT_EQ(VisibleCases(all), (std::set<int32_t>{2}));
  // Inverted "goes through all" drops a case only when it holds every listed activity. Case 2 has
  // both i and g, and it was the last one the other two filters kept, so nothing remains.
  a3->SetSelectedValues({"1", "1", "i", "g"}, StandardFormatSettings);
  EXPECT_EQ(VisibleCases(all), (std::set<int32_t>{}));
}

// Three activities a, b, c (value indexes 0, 1, 2) on two cases.
class FilterProcessRequests : public ProcessFilterFixture {
 protected:
  TFilterProcess* Filter = nullptr;
  // The base SetUp runs before the log and the filter are built on top of it. Filter is set anew
  // for each test, with the default selection.
  void SetUp() override {
    ProcessFilterFixture::SetUp();
    BuildLog({{"a", "b", "c"}, {"b", "c"}});
    Filter = AddProcessFilter();
  }
  // Fills all five fields, so a comparison with the result checks the whole state and not just the
  // field a test is about. The set keeps the activities sorted and free of duplicates, whatever
  // order the caller writes them in.
  static TProcessFilterState Make(bool inverse, TProcessFilterType type, std::set<std::string> set, std::string a1,
                                  std::string a2) {
    TProcessFilterState s;
    s.Not = inverse;
    s.FilterType = type;
    s.Activities = std::move(set);
    s.Activity1 = std::move(a1);
    s.Activity2 = std::move(a2);
    return s;
  }
  // Writes the state straight into the end user state, past the parsing of texts and requests, so
  // a test can start from combinations such as an activity that is not in the log.
  void Store(const TProcessFilterState& state) { Filter->EndUserState(NoDependencyTracking)->setEndUserState(state); }
  // The error of the request, "(no exception)" when it succeeds.
  std::string Request(const std::string& value) {
    std::string text;
    // The exception is turned into text inside the capture, so the log output of a failing request
    // is kept as well. LastStderr is overwritten by each request and holds the output of the
    // latest one.
    LastStderr = lu_test::CapturedStderr([&] { text = ErrorText<std::exception>([&] { Filter->SetFilterValue(value); }); });
    return text;
  }
  std::string LastStderr;
  std::string Json() { return Filter->WriteJSON(NoDependencyTracking).GetJSON(); }
};

TEST_F(FilterProcessRequests, EachKeyChangesItsField) {
  Store(Make(false, pftDirectlyFollowed, {}, "<NoSelection>", "<NoSelection>"));
  struct TRow {
    const char* Name;
    const char* Value;
    TProcessFilterState Expected;
  };
  // The rows build on each other, as the state is not restored between them. The key picks the
  // field and selectedindex gives the value: index 1 with activity1 stores the second activity, b.
  // Three values end at index 2, so index 3 stores the null text. In "x,0-1" the range 0-1 selects
  // the activities a and b. The reset also clears the type, the inversion and the list built up by
  // earlier rows.
  const std::vector<TRow> rows = {
      {"Activity1ByPosition", R"({"selectedindex":1,"activity1":1})",
       Make(false, pftDirectlyFollowed, {}, "b", "<NoSelection>")},
      {"Activity2ByPosition", R"({"selectedindex":"2","activity2":true})",
       Make(false, pftDirectlyFollowed, {}, "b", "c")},
      {"PositionBeyondTheValuesIsTheEmptyValue", R"({"selectedindex":3,"activity1":1})",
       Make(false, pftDirectlyFollowed, {}, "LU_N_u_l_l_Cluster_#10", "c")},
      {"IndexAloneChangesNothing", R"({"selectedindex":0})",
       Make(false, pftDirectlyFollowed, {}, "LU_N_u_l_l_Cluster_#10", "c")},
      {"TypeChange", R"({"selectedindex":5,"filterTypeChange":"x"})",
       Make(false, pftEndsWith, {}, "LU_N_u_l_l_Cluster_#10", "c")},
      {"Not", R"({"not":true})", Make(true, pftEndsWith, {}, "LU_N_u_l_l_Cluster_#10", "c")},
      {"ActivityList", R"({"activitylist":"x,0-1"})",
       Make(true, pftEndsWith, {"a", "b"}, "LU_N_u_l_l_Cluster_#10", "c")},
      {"Reset", R"({"reset":1,"not":false})", TProcessFilterState::Default()},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    EXPECT_EQ(Request(row.Value), "(no exception)");
    EXPECT_EQ(StateOf(*Filter), row.Expected);
  }
  // LastStderr now belongs to the Reset row, so the expected text is that row's JSON in
  // percent-encoded form.
  EXPECT_THAT(LastStderr, HasSubstr("Info: SetFilterValue: &filtername=" + URLEncode(Filter->UID().ToString()) +
                                    "&displayname=FilterA1&newvalue=%7B%22reset%22%3A1%2C%22not%22%3Afalse%7D"));
}

TEST_F(FilterProcessRequests, BadRequestsLeaveTheStateAsItWas) {
  // Every field differs from its default, so a request that fails after writing or resetting part
  // of the state would be noticed.
  const TProcessFilterState before = Make(true, pftGoesThroughAll, {"a"}, "b", "c");
  Store(before);
  struct TRow {
    const char* Name;
    const char* Value;
    const char* Error;
  };
  // The types run from 0 to 5, so 9 and -1 are refused instead of being cast. 4294967296 is 2^32,
  // which would become position 0 if cut to 32 bits; it has to fail as a conversion. An object
  // with none of the known keys is an error, whereas a lone selectedindex is accepted.
  const std::vector<TRow> rows = {
      {"TypeOutsideTheEnumeration", R"({"selectedindex":9,"filterTypeChange":1})", "Invalid enum value."},
      {"NegativeType", R"({"selectedindex":-1,"filterTypeChange":1})", "Invalid enum value."},
      {"IndexNoInt32", R"({"selectedindex":"x","activity1":1})", "Cannot convert 'x' to int32"},
      {"IndexTooLarge", R"({"selectedindex":"4294967296","activity1":1})", "Cannot convert '4294967296' to int32"},
      {"NotNoBoolean", R"({"not":"maybe"})", "Cannot convert 'maybe' to bool"},
      {"NoneOfTheKeys", R"({"other":1})", "State.Not implemented"},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    EXPECT_THAT(Request(row.Value), HasSubstr(row.Error));
    EXPECT_EQ(StateOf(*Filter), before);
  }
  // For text that is no JSON, and for JSON that is no object, only the failure itself is required;
  // the wording of the message is left open.
  EXPECT_NE(Request("not json"), "(no exception)");
  EXPECT_NE(Request("[1]"), "(no exception)");
  EXPECT_EQ(StateOf(*Filter), before);
  // The filter still works after a refused type: texts, JSON and a valid change.
  EXPECT_THAT(Filter->GetSelectedValueDisplayTexts(NoDependencyTracking), ElementsAre("not Contains all: a"));
  EXPECT_THAT(Json(), HasSubstr(R"("filterType":1)"));
  // Type 3 is within the range. The change touches the type alone, so b and c from the stored
  // state are still there and the filter still counts as having a selection.
  EXPECT_EQ(Request(R"({"selectedindex":3,"filterTypeChange":1})"), "(no exception)");
  EXPECT_EQ(StateOf(*Filter).FilterType, pftIndirectlyFollowed);
  EXPECT_TRUE(Filter->HasAnySelectedValue(NoDependencyTracking));
  TakeCollectedLogMessages();
}

TEST_F(FilterProcessRequests, AnIndexAloneStoresOnlyWhenNothingWasStored) {
  // Initialized tells whether a request stored something, because storing takes the state back to
  // uninitialized. The first lone index finds no stored state and creates one; the second, after a
  // fresh EnsureInitialized, finds one and leaves it initialized.
  TEndUserStateProcess* state = Filter->EndUserState(NoDependencyTracking);
  state->EnsureInitialized();
  EXPECT_EQ(Request(R"({"selectedindex":0})"), "(no exception)");
  EXPECT_TRUE(state->HasState());
  EXPECT_FALSE(state->Initialized());
  state->EnsureInitialized();
  EXPECT_EQ(Request(R"({"selectedindex":0})"), "(no exception)");
  EXPECT_TRUE(state->Initialized());
  TakeCollectedLogMessages();
}

TEST_F(FilterProcessRequests, DefaultsOfNormalAndSelectionFilters) {
  const TProcessFilterState chosen = Make(true, pftEndsWith, {}, "X", "b");
  Store(chosen);
  // For a selection filter, going back to the default clears the chosen activities but keeps the
  // type and the inversion. For a normal filter it restores the complete default state, and so
  // does the reset request below, which runs with ufNormal still set.
  Filter->FUserFilterKind = ufSelection;
  Filter->SetSelectionToDefault();
  EXPECT_EQ(StateOf(*Filter), Make(true, pftEndsWith, {}, "<NoSelection>", "<NoSelection>"));
  Store(chosen);
  Filter->FUserFilterKind = ufNormal;
  Filter->SetSelectionToDefault();
  EXPECT_EQ(StateOf(*Filter), TProcessFilterState::Default());
  Store(chosen);
  EXPECT_EQ(Request(R"({"reset":true})"), "(no exception)");
  EXPECT_EQ(StateOf(*Filter), TProcessFilterState::Default());
  TakeCollectedLogMessages();
}

TEST_F(FilterProcessRequests, DisplayTexts) {
  struct TRow {
    const char* Name;
    TProcessFilterState State;
    const char* Text;
  };
  // The list b,a is shown as a,b because the state holds a sorted set. "Starts with" takes its
  // activity from the second field, Activity2, while the first stays unchosen.
  const std::vector<TRow> rows = {
      {"InverseIndirect", Make(true, pftIndirectlyFollowed, {}, "a", "b"), "a not indirectly followed by b"},
      {"All", Make(false, pftGoesThroughAll, {"b", "a"}, "", ""), "Contains all: a,b"},
      {"StartsWith", Make(false, pftStartsWith, {}, "<NoSelection>", "c"), "Starts with c"},
      {"DirectNothingChosen", TProcessFilterState::Default(), "<NoSelection> directly followed by <NoSelection>"},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    Store(row.State);
    EXPECT_THAT(Filter->GetSelectedValueDisplayTexts(NoDependencyTracking), ElementsAre(row.Text));
  }
}

TEST_F(FilterProcessRequests, ViewerJson) {
  std::string json = Json();
  EXPECT_THAT(json, HasSubstr(R"("type":"processfilter")"));
  EXPECT_THAT(json, HasSubstr(R"("values":["a","b","c"])"));
  EXPECT_THAT(json, HasSubstr(R"("valuesfilteredbyothers":[1,1,1])"));
  // Without a selection both ends are written as -1, and SelectedActivityList has one 0 flag for
  // each of the three values. The count 6 covers the types 0 to 5.
  EXPECT_THAT(json, HasSubstr(R"("SelectedActivities":[-1,-1],"selected":0,"filterTypeCount":6,"filterType":2,)"
                              R"("not":false,"canBeCleared":true,"SelectedActivityList":[0,0,0],)"
                              R"("SelectedActivitiesDisplay":["",""],"SelectedActivityListDisplay":[])"));
  // SelectedActivities are positions in the reordered list a,c,b and not the value indexes of the
  // log: c is at 1 and b at 2. Just the members of the list, a and c, move to the front and get a
  // flag of 1; b is merely an end of the edge.
  Store(Make(false, pftDirectlyFollowed, {"c", "a"}, "c", "b"));
  Filter->FUserFilterKind = ufSelection;
  json = Json();
  // The selected activities come first: a, c, then b.
  EXPECT_THAT(json, HasSubstr(R"("values":["a","c","b"],"SelectedActivities":[1,2])"));
  EXPECT_THAT(json, HasSubstr(R"("canBeCleared":false,"SelectedActivityList":[1,1,0],)"
                              R"("SelectedActivitiesDisplay":["c","b"],"SelectedActivityListDisplay":["a","c"]})"));
  // Without the activity attribute in the filter's table: no membership list, empty display lists.
  Filter->FGraphSettings.EventLogSettings.Activity.UID = TUID();
  // The value indexes were already worked out for the earlier JSON. They have to be dropped, or
  // the next call would still use the result made with the activity attribute.
  Filter->SelectedValueIndexes(NoDependencyTracking)->DeInitialize("test");
  json = Json();
  // The pattern includes the closing quote, since SelectedActivityListDisplay is still written and
  // would match the shorter name.
  EXPECT_THAT(json, testing::Not(HasSubstr("SelectedActivityList\":")));
  EXPECT_THAT(json, HasSubstr(R"("SelectedActivitiesDisplay":[],"SelectedActivityListDisplay":[]})"));
  TakeCollectedLogMessages();
}

TEST_F(FilterProcessRequests, UserFilterSettingsCarryTheEdgeOnlyForDirectlyFollowed) {
  // The state holds b and c as ends although its type does not use them. The settings must leave
  // both out, so a reader of the settings cannot take them for an edge in force.
  Store(Make(true, pftGoesThroughAny, {"a"}, "b", "c"));
  TUserFilterSettings any = Filter->GetUserFilterSettings();
  EXPECT_EQ(any.ProcessFilterType, std::optional<TProcessFilterType>(pftGoesThroughAny));
  EXPECT_EQ(any.Inverse, std::optional<bool>(true));
  EXPECT_FALSE(any.ActivityStart.has_value() || any.ActivityEnd.has_value());
  // Stops the test here if there are no graph settings, because the lines below dereference the
  // optional.
  ASSERT_TRUE(any.GraphSettings.has_value());
  EXPECT_EQ(any.GraphSettings->EventLogSettings.CaseId.UID, CaseID->UID());
  EXPECT_EQ(any.GraphSettings->TableName.UID, T1->UID());
  EXPECT_FALSE(any.GraphSettings->AllowUserFilters);
  EXPECT_TRUE(any.GraphSettings->ReservedFlag1);
  Store(Make(false, pftDirectlyFollowed, {}, "b", "c"));
  TUserFilterSettings edge = Filter->GetUserFilterSettings();
  EXPECT_EQ(edge.ActivityStart, std::optional<std::string>("b"));
  EXPECT_EQ(edge.ActivityEnd, std::optional<std::string>("c"));
}

TEST_F(FilterProcessRequests, NeverRestoredFromTheAttributeCache) {
  Filter->EnsureInitialized();
  TMemoryStream stream;
  // Saving to the cache succeeds; it is the load that is refused, by an exception of the type made
  // for cache loading. The stream is rewound in between so that the load starts at the saved
  // bytes.
  Filter->tofromAttrCache(TLoadSave(lseSaveBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion),
                          &stream);
  stream.SetPosition(0);
  EXPECT_EQ(ErrorText<TLoadAttrCacheException>([&] {
              Filter->tofromAttrCache(
                  TLoadSave(lseLoadBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion), &stream);
            }),
            "Process filters not in cache yet");
  // A process selection goes in through SetSelectedValues with its type and inversion. The setter
  // for one value is not supported here and ends in an assertion on false.
  EXPECT_THAT(lu_test::AssertionLine([&] { Filter->SetSelectedValue("a"); }), HasSubstr("false"));
}

TEST_F(FilterProcessRequests, TheEnginesReadTheSelectedActivities) {
  IValueSelection* seam = Filter->AsValueSelection();
  ASSERT_NE(seam, nullptr);
  // Taken before the change. The test relies only on the generation being different afterwards,
  // not on the size of the step.
  const uint64_t before = seam->SelectionGeneration();
  Filter->SetSelectedValues({"0", "0", "c", "a"}, StandardFormatSettings);
  EXPECT_NE(seam->SelectionGeneration(), before);
  EXPECT_EQ(seam->GetSelectedValueTexts(StandardFormatSettings, NoDependencyTracking), (Texts_t{"a", "c"}));
  EXPECT_TRUE(seam->HasActiveSelection());
  // The seam's attribute is the case attribute, and it answers for cases: both go through a or c.
  EXPECT_EQ(seam->FindFilterAttribute(), CaseID);
  // The index is that of a case, not of an activity. Case 0 (a,b,c) and case 1 (b,c) both go
  // through a or c; under "starts with a" further down, case 1 no longer qualifies.
  EXPECT_TRUE(seam->IsValueIndexSelected(0));
  EXPECT_TRUE(Filter->IsValueIndexSelected(1));
  Filter->SetSelectedValues({"4", "0", "a"}, StandardFormatSettings);
  EXPECT_TRUE(Filter->IsValueIndexSelected(0));
  EXPECT_FALSE(Filter->IsValueIndexSelected(1));
  Filter->SetSelectedValues({"0", "0", "c", "a"}, StandardFormatSettings);
  // The control's own texts stay the list form.
  EXPECT_EQ(Texts(*Filter), (Texts_t{"0", "0", "a", "c"}));
  // The seam gives out activities for the list form, without type and inversion. An edge is no
  // such list, so its texts are empty even though a and b are chosen.
  Filter->SetSelectedValues({"2", "0", "a", "b"}, StandardFormatSettings);
  EXPECT_TRUE(seam->GetSelectedValueTexts(StandardFormatSettings, NoDependencyTracking).empty());
}

TEST_F(FilterProcessRequests, DocumentForm) {
  // A new control starts with pgstDetail, so this other value shows that the slider type really
  // went through the document.
  Filter->FSliderType = pgstEdgeActivity;
  const TLoadSave save(lseSaveXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
  const auto node = std::make_shared<TBXMLNode>("Item");
  Filter->tofromXML(save, node);
  ASSERT_NE(node->FindChild("SliderType"), nullptr);
  EXPECT_EQ(node->FindChild("SliderType")->Value(), "1");
  // The copy has no table. What is compared afterwards, its UID and the attribute UIDs included,
  // can therefore come only from the node.
  TFilterProcess copy(nullptr);
  copy.tofromXML(TLoadSave(lseLoadXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion), node);
  EXPECT_EQ(copy.FSliderType, pgstEdgeActivity);
  EXPECT_EQ(copy.FUID, Filter->FUID);
  EXPECT_EQ(copy.FGraphSettings.EventLogSettings.Activity.UID, ACT->UID());
  EXPECT_EQ(copy.FGraphSettings.EventLogSettings.Timestamp.UID, TS->UID());
  const auto json = std::make_shared<TBXMLNode>("Item");
  Filter->tofromXML(TLoadSave(lseSaveJson, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion), json);
  // The JSON form adds a node beside the value that describes its enumeration by type name and
  // size; it is looked up under the element name with "-$type" appended.
  const TBXMLNodePtr type = json->FindChild("SliderType-$type");
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(type->FindChild("name")->Value(), "TPGraphSliderTypes");
  EXPECT_EQ(type->FindChild("size")->Value(), "2");
}

TEST_F(FilterProcessRequests, MadeByItsTypeNameAndAssignedWithItsGraphSettings) {
  const std::unique_ptr<TTableItemControl> made = CreateControlByTypeName("ProcessFilter", T1);
  // The cast proves that the type name leads to this class. The pointer is borrowed: made keeps
  // ownership and has to outlive its use.
  auto* filter = dynamic_cast<TFilterProcess*>(made.get());
  ASSERT_NE(filter, nullptr);
  EXPECT_EQ(filter->FSliderType, pgstDetail);
  Filter->FSliderType = pgstEdgeActivity;
  Filter->FGraphSettings.DefaultActivitySliderPercentage = 40;
  // Slider type and percentage were changed just before, so the target can hold these values only
  // if Assign copies the control's own fields and its graph settings.
  filter->Assign(*Filter, false);
  EXPECT_EQ(filter->FSliderType, pgstEdgeActivity);
  EXPECT_EQ(filter->FGraphSettings.EventLogSettings.Activity.UID, ACT->UID());
  EXPECT_EQ(filter->FGraphSettings.EventLogSettings.Timestamp.UID, TS->UID());
  EXPECT_EQ(filter->FGraphSettings.DefaultActivitySliderPercentage, 40);
}

// The black values of the filters as a dashboard item on T1 that all of them filter makes them: the
// values that the records the other filters keep still hold.
class FilterProcessBlackValues : public ProcessFilterFixture {
 protected:
  // Rebuilds the chain on each call: one item joins the record selections of all the controls, a
  // second one, linked to it by UID, works out the gray values per control, and each filter is
  // then pointed at that second item. The result lists the texts of those values of the attribute,
  // in value index order, that the other filters leave available. All filters taking part must be
  // in the list, or their selections do not count.
  std::vector<std::string> Black(TFilterGrayValues& filter, TTableItem* attribute,
                                 const std::vector<TFilterGrayValues*>& all) {
    std::vector<TTableItem*> controls(all.begin(), all.end());
    std::vector<TControlRef> refs;
    for (const TTableItem* control : controls) {
      TControlRef ref;
      ref.UID = control->UID();
      refs.push_back(ref);
    }
    TTableItemPropagatedSelectedRecords* selection = TTableItemPropagatedSelectedRecords::Create(
        *T1, fsfFilteredBySelectionFilters, controls, nullptr, TDashboardItemSettings(), NoDependencyTracking);
    TTableItemCalculateGrayValues* gray = TTableItemCalculateGrayValues::Create(
        *T1, "GrayValues", taCalculateGrayValues, aaPrivate, selection->UID(), refs);
    gray->EnsureInitialized();
    for (TFilterGrayValues* each : all) each->GetGrayValueUidsItem()->SetGrayValueTableItems({gray->UID()});
    const auto& visible = filter.GetUniqueValuesVisible(NoDependencyTracking).AfterOtherFilters;
    std::vector<std::string> texts;
    // The visibility array is indexed by the value indexes of the attribute, so the attribute
    // passed in must be the one the filter works on.
    for (TValueIndex v = 0; v < attribute->UniqueValueCount(); ++v) {
      if (visible[v] != 0) texts.push_back(attribute->ValueToString(v, StandardFormatSettings));
    }
    return texts;
  }
  TFilterProcess* Grayed(TFilterProcess* filter) {
    filter->FUnavailableHidden = uhGrayUnavailable;
    return filter;
  }
};

TEST_F(FilterProcessBlackValues, ListBoxSelectionsGrayTheActivitiesOfHiddenCases) {
  BuildLog({{"a", "b", "c"}, {"d", "b", "c"}, {"a", "b", "e"}});
  TFilterProcess* process = Grayed(AddProcessFilter());
  TFilterListBox* ids = AddBox<TFilterListBox>(T1, ID, "FilterID");
  const std::vector<TFilterGrayValues*> all{process, ids};
  // The filter's own selection never grays its own values.
  process->SetSelectedValues({"2", "0", "b", "c"}, StandardFormatSettings);
  EXPECT_EQ(Black(*process, ACT, all), (Texts_t{"a", "b", "c", "d", "e"}));
  EXPECT_EQ(Black(*ids, ID, all), (Texts_t{"0", "1", "2", "3", "4", "5"}));
  process->SetSelectedValues({"0", "0"}, StandardFormatSettings);
  // An empty "any" list switches the process filter off. IDs 0, 1 and 3 are the events a and b of
  // case 0 and d of case 1, so exactly these activities stay black. One kept event is enough for
  // its case to be visible.
  ids->SetSelectedValues({"0", "1", "3"}, StandardFormatSettings);
  EXPECT_EQ(Black(*process, ACT, all), (Texts_t{"a", "b", "d"}));
  EXPECT_EQ(VisibleCases({process, ids}), (std::set<int32_t>{0, 1}));
}

TEST_F(FilterProcessBlackValues, EachFiltersBlackValuesComeFromTheOthers) {
  BuildLog({{"a", "b", "c", "d"}, {"e", "f", "c", "d"}, {"g", "h", "c", "c", "i"}, {"a", "f", "h", "e", "h"},
            {"c", "e", "f", "d"}});
  TFilterProcess* a1 = Grayed(AddProcessFilter("FilterA1"));
  TFilterProcess* a2 = Grayed(AddProcessFilter("FilterA2"));
  TFilterProcess* a3 = Grayed(AddProcessFilter("FilterA3"));
  const std::vector<TFilterGrayValues*> all{a1, a2, a3};
  a1->SetSelectedValues({"0", "0", "c"}, StandardFormatSettings);
  a2->SetSelectedValues({"2", "0", "e", "f"}, StandardFormatSettings);
  // The first filter sees just the edge e to f of the second: cases 1 and 4, with the activities
  // c,d,e,f. The second sees the cases 0,1,2,4 of the first, which together hold all nine
  // activities.
  EXPECT_EQ(Black(*a1, ACT, all), (Texts_t{"c", "d", "e", "f"}));
  EXPECT_EQ(Black(*a2, ACT, all), (Texts_t{"a", "b", "c", "d", "e", "f", "g", "h", "i"}));
  EXPECT_EQ(Black(*a3, ACT, all), (Texts_t{"c", "d", "e", "f"}));
  a3->SetSelectedValues({"2", "1", "c", "d"}, StandardFormatSettings);
  // The inverse edge c to d drops cases 0 and 1, and the first filter drops case 3. Cases 2 and 4
  // remain, so a and b turn gray.
  EXPECT_EQ(Black(*a2, ACT, all), (Texts_t{"c", "d", "e", "f", "g", "h", "i"}));
  a1->SetSelectedValues({"0", "1", "d"}, StandardFormatSettings);
  a2->SetSelectedValues({"2", "0", "c", "c"}, StandardFormatSettings);
  a3->SetSelectionToDefault();
  // Without d there are cases 2 and 3, whose activities make up this list. The third filter is
  // also subject to the edge c to c, which leaves case 2 alone.
  EXPECT_EQ(Black(*a2, ACT, all), (Texts_t{"a", "c", "e", "f", "g", "h", "i"}));
  EXPECT_EQ(Black(*a3, ACT, all), (Texts_t{"c", "g", "h", "i"}));
  a3->SetSelectedValues({"1", "1", "i", "g"}, StandardFormatSettings);
  // Case 2 has both i and g and falls to the third filter, so case 3 (a,f,h,e,h) is all that the
  // other two leave to the second.
  EXPECT_EQ(Black(*a2, ACT, all), (Texts_t{"a", "e", "f", "h"}));
}

// Event logs in table order (all events at one time): case and activity per event.
class FilterProcessOnGraphLogs : public ProcessFilterFixture {
 protected:
  // Both vectors run in parallel, one entry per event, and must have the same length. T1 and the
  // attribute members are replaced on every call, so the helpers below suit filters of the latest
  // Build.
  TFilterProcess* Build(const std::vector<std::string>& cases, const std::vector<std::string>& activities) {
    T1 = AddKivTable("T1", {{"CaseID", adtInteger, cases},
                            {"ACT", adtString, activities},
                            {"TS", adtDouble, std::vector<std::string>(cases.size(), "1")}});
    CaseID = AttributeOf(T1, "CaseID");
    ACT = AttributeOf(T1, "ACT");
    TS = AttributeOf(T1, "TS");
    return AddProcessFilter("P");
  }
  static std::vector<std::string> Numbers(int32_t count) {
    std::vector<std::string> texts;
    for (int32_t i = 0; i < count; ++i) texts.push_back(std::to_string(i));
    return texts;
  }
  // Here a record must be kept by all the given filters at once, and a case is listed as soon as
  // one of its records is. KeptCases looks at a single filter alone.
  std::set<std::string> VisibleCasesByText(const std::vector<TFilterProcess*>& filters) {
    std::set<std::string> cases;
    for (int32_t r = 0; r < T1->DataCount(); ++r) {
      bool kept = true;
      for (TFilterProcess* filter : filters) {
        const auto& selected = filter->GetSelectedRecords(NoDependencyTracking)->TypedInitializedOutput()->FSelected;
        kept = kept && selected.data()[r] != 0;
      }
      if (kept) cases.insert(CaseID->ValueStringOfRecord(r));
    }
    return cases;
  }
  std::set<std::string> KeptCases(TFilterProcess& filter) {
    std::set<std::string> cases;
    const auto& selected = filter.GetSelectedRecords(NoDependencyTracking)->TypedInitializedOutput()->FSelected;
    for (int32_t r = 0; r < T1->DataCount(); ++r) {
      // An inactive filter counts as keeping every record, and its selection array is then not
      // read. That is how the default selection gives all cases.
      if (filter.IsInactive(NoDependencyTracking) || selected.data()[r] != 0) cases.insert(CaseID->ValueStringOfRecord(r));
    }
    return cases;
  }
};

// The graph's cap on the activities it draws is no limit of the filter.
TEST_F(FilterProcessOnGraphLogs, OneCaseThroughManyActivities) {
  for (const int32_t count : {200, 999, 1001}) {
    SCOPED_TRACE(count);
    // All events belong to the one case "1", and each has an activity of its own. Activity "1" is
    // in every one of these logs, so the case must stay however many activities there are.
    TFilterProcess* filter = Build(std::vector<std::string>(static_cast<size_t>(count), "1"), Numbers(count));
    filter->SetSelectedValues({"0", "0", "1"}, StandardFormatSettings);
    EXPECT_EQ(KeptCases(*filter), (std::set<std::string>{"1"}));
  }
}

TEST_F(FilterProcessOnGraphLogs, AnActivityListByPositionsKeepsTypeAndInversion) {
  TFilterProcess* filter = Build(std::vector<std::string>(200, "1"), Numbers(200));
  // Type 1 differs from the default type 2, so the final texts show that the request replaced the
  // list and left the type alone. The one case goes through all four new activities and is kept.
  filter->SetSelectedValues({"1", "0", "1"}, StandardFormatSettings);
  std::string error;
  lu_test::CapturedStderr(
      [&] { error = ErrorText<std::exception>([&] { filter->SetFilterValue(R"({"activitylist":"x,3-6"})"); }); });
  EXPECT_EQ(error, "(no exception)");
  // Positions 3 to 6 of the ascending activity texts "0", "1", "10", "100", ...
  EXPECT_EQ(Texts(*filter), (Texts_t{"1", "0", "100", "101", "102", "103"}));
  EXPECT_EQ(KeptCases(*filter), (std::set<std::string>{"1"}));
}

TEST_F(FilterProcessOnGraphLogs, NodeAndEdgeSelections) {
  // Case 11 does 0; 22 does 0, 1; 33 does 1.
  TFilterProcess* nodes = Build({"11", "22", "22", "33"}, {"0", "0", "1", "1"});
  nodes->SetSelectedValues({"1", "0", "0"}, StandardFormatSettings);
  EXPECT_EQ(KeptCases(*nodes), (std::set<std::string>{"11", "22"}));
  // Needs both activities in one case. Case 11 lacks 1 and case 33 lacks 0, so 22 alone passes.
  nodes->SetSelectedValues({"1", "0", "0", "1"}, StandardFormatSettings);
  EXPECT_EQ(KeptCases(*nodes), (std::set<std::string>{"22"}));
  nodes->SetSelectionToDefault();
  EXPECT_EQ(KeptCases(*nodes), (std::set<std::string>{"11", "22", "33"}));

  // Case 11 does 0, 2, 3; 22 does 1, 2, 3.
  TFilterProcess* first = Build({"11", "11", "11", "22", "22", "22"}, {"0", "2", "3", "1", "2", "3"});
  TFilterProcess* second = AddProcessFilter("Q");
  // In case 11, 2 directly follows 0; case 22 has no 0 at all. The edge 2 to 3 occurs in both
  // cases, so the two filters together leave case 11.
  first->SetSelectedValues({"2", "0", "0", "2"}, StandardFormatSettings);
  second->SetSelectedValues({"2", "0", "2", "3"}, StandardFormatSettings);
  EXPECT_EQ(KeptCases(*first), (std::set<std::string>{"11"}));
  EXPECT_EQ(KeptCases(*second), (std::set<std::string>{"11", "22"}));
  EXPECT_EQ(VisibleCasesByText({first, second}), (std::set<std::string>{"11"}));
}

}  // namespace
}  // namespace lu_test

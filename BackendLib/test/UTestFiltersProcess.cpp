// Filter tests of the process filter on small event logs (which cases each selection keeps, how it
// grays the values of other filters and how several of them combine), and of the process graph
// with its miner: the activity cap, user filters made from the graph and selection filters made by
// clicks on its nodes and edges.
#include "DateUtils.h"
#include "SysUtils.h"
#include "UAssert.h"
#include "UTextHelpers.h"
#include "application/document/UApplication.h"
#include "controls/UFilterProcess.h"
#include "controls/UTableItemControl.h"
#include "dashboards/UDashboardItemProcessGraph.h"
#include "data/UAttributeDatasource.h"
#include "data/UTableEdit.h"
#include "json/UJSONBuilder.h"
#include "json/UJSONRoutines.h"
#include "lu/assert_cast.h"
#include "lu/assert_not_null.h"
#include "processmining/items/UMineProcess.h"
#include "processmining/settings/UProcessGraphSettings.h"
#include "rendering/UHTMLwrite.h"
#include "rendering/URenderViewWeb.h"
#include "service/URequestUpdate.h"
#include "tables/UTable.h"
#include "test/UTestFilters.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace DudizezAzevoz::UTestFilters {

// A selection is a list of texts, so an enum goes in as its number. pftGoesThroughAny has to come
// out as "0", the text RunOneFilter later expects to find selected.
std::string EnumToText(int32_t value) { return IntToStrUngrouped(value); }

namespace {

// Trace c is case c, its activities in the order of its events.
using TTraces = std::vector<std::vector<std::string>>;
using TTexts = std::vector<std::string>;

// The columns of the event table: one row per event, cases in order.
struct TEventColumns {
  // The three lists run in parallel: index i of each belongs to the same event, so they have to
  // grow together.
  TTexts ACT;
  TTexts CaseID;
  TTexts TS;
};

// Flattens the traces case by case, so the rows of a case are contiguous. FirstRows and
// ExpectedEventIDs count on exactly this row order. An empty trace adds no row but still uses up
// its case number.
TEventColumns TracesToColumns(const TTraces& traces) {
  TEventColumns columns;
  for (size_t c = 0; c < traces.size(); ++c) {
    for (size_t k = 0; k < traces[c].size(); ++k) {
      columns.ACT.push_back(traces[c][k]);
      // The case ID is the index of the trace, which lets the expected lists below name cases by
      // plain indexes.
      columns.CaseID.push_back(IntToStrUngrouped(static_cast<int32_t>(c)));
      // Each case starts on the same day and takes a day per event.
      columns.TS.push_back(DateTimeToStr(37000.0 + static_cast<double>(k), StandardFormatSettings));
    }
  }
  return columns;
}

// The row number of the first event of each case.
std::vector<int32_t> FirstRows(const TTraces& traces) {
  // A running sum of the trace lengths: lengths 4, 4, 5, 5, 4 give 0, 4, 8, 13, 18. An empty trace
  // would share its row number with the case after it.
  std::vector<int32_t> first;
  int32_t row = 0;
  for (const std::vector<std::string>& trace : traces) {
    first.push_back(row);
    row += static_cast<int32_t>(trace.size());
  }
  return first;
}

// Takes a copy, so the caller's list keeps its order. The expectations need table order whatever
// order the cases are listed in.
std::vector<int32_t> Ascending(std::vector<int32_t> cases) {
  std::sort(cases.begin(), cases.end());
  return cases;
}

// The IDs of the cases' events in table order.
TTexts ExpectedEventIDs(const TTraces& traces, const std::vector<int32_t>& cases) {
  // The ID column holds row numbers, so an event's ID is the first row of its case plus its
  // position in the trace. In the first data set, cases 0 and 2 start at rows 0 and 6 and give 0 1
  // 2 6 7 8.
  const std::vector<int32_t> first = FirstRows(traces);
  TTexts ids;
  for (const int32_t c : Ascending(cases))
    for (size_t k = 0; k < traces[static_cast<size_t>(c)].size(); ++k)
      ids.push_back(IntToStrUngrouped(first[static_cast<size_t>(c)] + static_cast<int32_t>(k)));
  return ids;
}

// Repeats stay in, one text per event: case 2 of the second data set yields c twice.
TTexts ExpectedActivities(const TTraces& traces, const std::vector<int32_t>& cases) {
  TTexts activities;
  for (const int32_t c : Ascending(cases))
    for (const std::string& activity : traces[static_cast<size_t>(c)]) activities.push_back(activity);
  return activities;
}

// Each listed case's number once per event, in the order given.
TTexts ExpectedCaseIDs(const TTraces& traces, const std::vector<int32_t>& cases) {
  TTexts ids;
  for (const int32_t CaseInd : cases) {
    // The number indexes traces in the next line, so a wrong expectation stops here with a report
    // instead of reading past the end.
    LU_ASSERT_REPORT(CaseInd >= 0 && static_cast<size_t>(CaseInd) < traces.size(),
                     "CaseInd >= 0 && CaseInd < Cases.size()", __LINE__, "");
    for (size_t k = 0; k < traces[static_cast<size_t>(CaseInd)].size(); ++k) ids.push_back(IntToStrUngrouped(CaseInd));
  }
  return ids;
}

// The set drops repeats and sorts the texts, so the result does not depend on the order of the
// cases.
TTexts ExpectedDistinctActivities(const TTraces& traces, const std::vector<int32_t>& cases) {
  std::set<std::string> distinct;
  for (const int32_t c : cases)
    for (const std::string& activity : traces[static_cast<size_t>(c)]) distinct.insert(activity);
  return {distinct.begin(), distinct.end()};
}

// The complement within the data set, ascending: with five traces and cases 1 and 4 given, it
// returns 0, 2 and 3. ListBoxCheck uses it for the events that should be gray.
std::vector<int32_t> OtherCases(const TTraces& traces, const std::vector<int32_t>& cases) {
  std::vector<int32_t> others;
  for (int32_t c = 0; c < static_cast<int32_t>(traces.size()); ++c)
    if (std::find(cases.begin(), cases.end(), c) == cases.end()) others.push_back(c);
  return others;
}

// Counts from 0, so NumberTexts(3) is "0", "1", "2" and a count of 0 gives an empty list.
TTexts NumberTexts(int32_t count) {
  TTexts texts;
  for (int32_t i = 0; i < count; ++i) texts.push_back(IntToStrUngrouped(i));
  return texts;
}

// The selection of a process filter that no end user touched.
const TTexts DefaultProcessSelection = {"2", "0", "<NoSelection>", "<NoSelection>"};

// The process filter on an event log of traces: its dashboard and the checks of what the view, the
// list box on ID and the process filters show. Each data set has a step of its own.
class TProcessFilterRun {
 public:
  explicit TProcessFilterRun(MyTester& tester) : T(tester) {}

  // Data set 1: one process filter.
  void RunOneFilter() {
    // Nine events with IDs 0 to 8. The cases differ just enough to tell the modes apart: b is in
    // all of them, a starts cases 0 and 2, d occurs only in case 1 and e only in case 2.
    const TTraces log1 = {{"a", "b", "c"}, {"d", "b", "c"}, {"a", "b", "e"}};
    Traces = log1;
    TTableItemControl* filter = CreateEventLogDashboard(ColumnsOf(log1), 1).front();
    const TTexts allActivities = ExpectedDistinctActivities(log1, {0, 1, 2});

    Start(": No selection.");
    ViewCheck({0, 1, 2});
    T.CheckFilterValues(filter, allActivities, {}, DefaultProcessSelection, true);
    NoneSelected();

    Start(": Selection in listbox, should be gray values.");
    // IDs 0, 1 and 3 are the events a and b of case 0 and d of case 1, so the list box cuts
    // through cases instead of keeping whole ones.
    T.FilterID->SetSelectedValues({"0", "1", "3"}, StandardFormatSettings);
    // Mode and inverse flag are given but no activity. Such a selection must not restrict
    // anything: the view below still shows the three events of the list box.
    filter->SetSelectedValues({EnumToText(pftGoesThroughAny), "0"}, StandardFormatSettings);
    T.CheckViewValues(View, {"0", "1", "3"}, "ID", false);
    T.CheckViewValues(View, {"a", "b", "d"}, "ACT", true);
    T.CheckViewValues(View, {"0", "0", "1"}, "CaseID", false);
    // c and e occur only in events the list box leaves out, so they turn gray. The selection reads
    // back as the two texts that were set, not as the default.
    T.CheckFilterValues(filter, {"a", "b", "d"}, {"c", "e"}, {"0", "0"}, true);
    T.CheckSelectedValues(T.FilterID, {"0", "1", "3"});

    Start(": Test clear selection.");
    // Both filters go back to their defaults, since either one left set would still narrow the
    // view checked below.
    T.FilterID->SetSelectionToDefault();
    filter->SetSelectionToDefault();
    NoneSelected();
    T.CheckSelectedValues(filter, DefaultProcessSelection);
    ViewCheck({0, 1, 2});
    T.CheckFilterValues(filter, allActivities, {}, DefaultProcessSelection, true);
    NoneSelected();

    // A selection of FilterA1 and the cases it keeps; without activity check the values are not looked at.
    struct TSelectionRow {
      // Some suffixes occur more than once, so a suffix alone does not identify a row.
      const char* Suffix;
      TTexts Selection;
      std::vector<int32_t> Visible;
      bool CheckValues;
    };
    // A selection reads mode, inverse flag, then operands. Mode 2 wants the two activities next to
    // each other: b c is in cases 0 and 1. Mode 3 allows events between them: a c matches case 0,
    // where b stands in the middle. Modes 0 and 1 ask for any or all of the listed activities, so
    // b and e under mode 1 leave case 2 alone. Flag 1 keeps exactly the other cases.
    const TSelectionRow rows[] = {
        {": Test edge selection.", {"2", "0", "b", "c"}, {0, 1}, true},
        {": Test inverse edge selection.", {"2", "1", "b", "c"}, {2}, true},
        {": Test edge selection.", {"3", "0", "a", "c"}, {0}, true},
        {": Test inverse edge selection.", {"3", "1", "a", "c"}, {1, 2}, true},
        {": Test through any selection.", {"0", "0", "a"}, {0, 2}, true},
        {": Test not through any selection.", {"0", "1", "a"}, {1}, true},
        {": Test through any selection, multiple.", {"0", "0", "d", "e"}, {1, 2}, false},
        {": Test through any selection, multiple.", {"0", "1", "d", "e"}, {0}, false},
        {": Test through all selection.", {"1", "0", "a"}, {0, 2}, true},
        {": Test not through all selection.", {"1", "1", "a"}, {1}, true},
        {": Test through all selection, multiple.", {"1", "0", "b", "e"}, {2}, false},
        {": Test not through all selection, multiple.", {"1", "1", "b", "e"}, {0, 1}, false},
        {": Test starts with selection.", {"4", "0", "a"}, {0, 2}, true},
        {": Test starts with selection.", {"5", "0", "e"}, {2}, true},
        {": Test not starts with selection.", {"4", "1", "a"}, {1}, true},
        {": Test not starts with selection.", {"5", "1", "e"}, {0, 1}, true},
    };
    // There is no reset between rows: each new selection replaces the one before, so the expected
    // cases depend on the row alone.
    for (const TSelectionRow& row : rows) {
      Start(row.Suffix);
      filter->SetSelectedValues(row.Selection, StandardFormatSettings);
      ViewCheck(row.Visible);
      // All five activities stay black although the view is filtered: the filter does not gray
      // values because of its own selection.
      if (row.CheckValues) T.CheckFilterValues(filter, allActivities, {}, row.Selection, true);
      // The list box is another filter, so there the events of the dropped cases do turn gray.
      ListBoxCheck(row.Visible);
      NoneSelected();
    }
  }

  // Data set 2: three process filters, whose selections stay from one sub-test to the next.
  void RunThreeFilters() {
    // Case 2 holds c twice in a row. Cases 0 and 1 have d right after c, while case 4 has both but
    // not adjacent. Case 3 is the one without c, and it has f before e, so the edge e f misses it.
    // Changing a trace shifts many of the expectations below.
    const TTraces log2 = {{"a", "b", "c", "d"},
                          {"e", "f", "c", "d"},
                          {"g", "h", "c", "c", "i"},
                          {"a", "f", "h", "e", "h"},
                          {"c", "e", "f", "d"}};
    Traces = log2;
    const std::vector<TTableItemControl*> f = CreateEventLogDashboard(ColumnsOf(log2), 3);
    // Replaces the selection of one filter and leaves the other two as they are, so every check
    // has to be read with the selections made earlier in mind.
    const auto set = [&](size_t index, const TTexts& selection) {
      f[index]->SetSelectedValues(selection, StandardFormatSettings);
    };
    const auto toDefault = [&](size_t index) { f[index]->SetSelectionToDefault(); };
    const auto words = [](const char* text) { return ValueTexts(text); };
    // Takes the expected black and gray values as words separated by spaces. The values of a
    // filter follow from the cases that the other filters keep, not from its own selection.
    const auto pf = [&](size_t index, const char* black, const char* gray, const TTexts& selected) {
      T.CheckFilterValues(f[index], words(black), words(gray), selected, true);
    };
    const std::vector<int32_t> allCases = {0, 1, 2, 3, 4};

    Start(": Test multiple activity selections.");
    set(0, {"0", "0", "c"});
    // Case 3, a f h e h, is the one that never goes through c.
    ViewCheck({0, 1, 2, 4});
    ListBoxCheck({0, 1, 2, 4});
    NoneSelected();
    set(1, {"0", "0", "i"});
    // i occurs in case 2 alone, and that case also goes through c.
    ViewCheck({2});
    // Filter 0 sees what filter 1 leaves, which is case 2, so g, h, c and i are black. Its own
    // selection of c has no part in the colors.
    pf(0, "c g h i", "a b d e f", {"0", "0", "c"});
    ListBoxCheck({2});

    Start(": Test clear selection.");
    // The selection of c in filter 0 is still there, so four cases come back and not all five.
    toDefault(1);
    ViewCheck({0, 1, 2, 4});
    ListBoxCheck({0, 1, 2, 4});
    set(1, {"0", "1", "i"});
    // Without i there are cases 0, 1, 3 and 4. Filter 0 still demands c, which removes case 3.
    ViewCheck({0, 1, 4});
    ListBoxCheck({0, 1, 4});

    Start(": Test full clear selection.");
    // The third filter has not been touched so far, so resetting these two is enough to bring back
    // the whole log.
    toDefault(0);
    toDefault(1);
    ViewCheck(allCases);
    T.CheckFilterValues(T.FilterID, ExpectedEventIDs(log2, allCases), {}, {}, true);
    NoneSelected();

    Start(": Test activity and edge selection.");
    set(0, {"0", "0", "c"});
    set(1, {"2", "0", "e", "f"});
    // The edge e f is in cases 1 and 4, and both also contain c.
    ViewCheck({1, 4});
    pf(0, "c d e f", "a b g h i", {"0", "0", "c"});
    // Filter 1 is colored by filter 0 alone here. The cases with c are 0, 1, 2 and 4, and together
    // they contain all nine activities, so nothing is gray.
    pf(1, "a b c d e f g h i", "", {"2", "0", "e", "f"});
    // The filter without a selection is colored by both of the others, hence the activities of
    // cases 1 and 4.
    pf(2, "c d e f", "a b g h i", DefaultProcessSelection);
    ListBoxCheck({1, 4});
    NoneSelected();

    Start(": Test activity and multiple edge selections.");
    set(2, {"2", "1", "c", "d"});
    // The inverse edge c d drops cases 0 and 1. Of cases 1 and 4 from the previous step, case 4
    // remains, since e and f stand between its c and d.
    ViewCheck({4});
    pf(0, "c d e f", "a b g h i", {"0", "0", "c"});
    // Without its own edge, filter 1 sees the cases that have c but not the edge c d. These are 2
    // and 4, and neither contains a or b.
    pf(1, "c d e f g h i", "a b", {"2", "0", "e", "f"});
    pf(2, "c d e f", "a b g h i", {"2", "1", "c", "d"});
    ListBoxCheck({4});
    NoneSelected();

    Start(": Test activity and multiple edge selections 2.");
    set(0, {"0", "1", "d"});
    set(1, {"2", "0", "c", "c"});
    // The inverse edge of the previous step has to go first, because the next checks expect filter
    // 2 at its default.
    toDefault(2);
    // Cases 2 and 3 do without d, and of these only case 2 has c directly followed by c.
    ViewCheck({2});
    // Filter 1 sees cases 2 and 3, so a, e and f from case 3 are black even though the view does
    // not show that case.
    pf(1, "a c e f g h i", "b d", {"2", "0", "c", "c"});
    pf(2, "c g h i", "a b d e f", DefaultProcessSelection);
    ListBoxCheck({2});
    NoneSelected();

    Start(": Test empty multiple selection.");
    set(2, {"1", "1", "i", "g"});
    // Case 2 was the last one left, and it goes through both i and g, so the inverse selection
    // removes it and the view is empty.
    T.CheckViewValues(View, {}, "ID", false);
    T.CheckViewValues(View, {}, "ACT", true);
    T.CheckViewValues(View, {}, "CaseID", false);
    // An empty view does not mean that all values are gray. The other two filters still leave case
    // 3 for filter 1, and its activities a, e, f and h stay black.
    pf(1, "a e f h", "b c d g i", {"2", "0", "c", "c"});
    // The list box is filtered by all three process filters together, so each of its IDs is gray.
    T.CheckFilterValues(T.FilterID, {}, ExpectedEventIDs(log2, allCases), {}, true);
    NoneSelected();
  }

 private:
  // The tester is shared, not owned. The helpers store the tables and controls they create in its
  // members, and the checks read them from there.
  MyTester& T;
  // Null until CreateEventLogDashboard has run, which has to happen before any of the checks.
  TView* View = nullptr;
  // The traces of the current data set.
  TTraces Traces;

  // A new application with "T1" of the columns CaseID, ACT and TS, the list box "FilterID" and that
  // many process filters "FilterA1" ... on dashboard "D1"; the process filters.
  std::vector<TTableItemControl*> CreateEventLogDashboard(const std::vector<TTexts>& Attributes,
                                                          int32_t processFilters) {
    // The columns are taken by position: case IDs, activities, time stamps, as ColumnsOf returns
    // them.
    LU_ASSERT_REPORT(Attributes.size() == 3, "Attributes.size() == 3", __LINE__, "");
    T.NewApplication();
    T.T1 = T.CreateEditTable("T1", {});
    // One number per row, starting at 0. This is what lets ExpectedEventIDs work out IDs from row
    // positions.
    const TTexts ids = NumberTexts(static_cast<int32_t>(Attributes[0].size()));
    T.A1 = T.AddDataAttribute(T.T1, "CaseID", Attributes[0], adtInteger);
    TTableItem* act = T.AddDataAttribute(T.T1, "ACT", Attributes[1], adtString);
    TTableItem* ts = T.AddDataAttribute(T.T1, "TS", Attributes[2], adtDateTime);
    T.ID = T.AddDataAttribute(T.T1, "ID", ids, adtInteger);
    T.FilterID = T.CreateControl({T.ID}, "FilterID", "LUListBox");
    // The process filters are handed back to the caller instead, as there can be several of them.
    T.FilterA1 = nullptr;
    std::vector<TTableItem*> filters;
    // The names count from 1 but the returned list from 0, so "FilterA1" is element 0.
    for (int32_t i = 1; i <= processFilters; ++i)
      filters.push_back(T.CreateControl({T.A1, act, ts}, "FilterA" + IntToStrUngrouped(i), "LUProcessFilter"));
    const auto [item, made] = T.CreateDashboardWithView(nullptr, "D1", "", TUID());
    View = made;
    // A copy, so that adding the list box for the view does not put it among the process filters
    // returned below.
    std::vector<TTableItem*> controls = filters;
    controls.push_back(T.FilterID);
    T.AddControlsToView("D1", T.T1, controls, item, View, "");
    std::vector<TTableItemControl*> result;
    for (TTableItem* filter : filters) result.push_back(lu::assert_not_null(filter->AsControl()));
    return result;
  }
  // Puts the columns in the order that CreateEventLogDashboard expects, which is not the order of
  // the struct. All three have the same type, so the compiler would not notice a swap.
  static std::vector<TTexts> ColumnsOf(const TTraces& log) {
    const TEventColumns columns = TracesToColumns(log);
    return std::vector<TTexts>{columns.CaseID, columns.ACT, columns.TS};
  }
  void Start(const std::string& suffix) { T.StartSubTest("LUProcessFilter" + suffix); }
  // Checks three columns of the same rows. The expected case IDs are sorted first because
  // ExpectedCaseIDs, unlike the other two helpers, keeps the order it is given.
  void ViewCheck(const std::vector<int32_t>& cases) {
    T.CheckViewValues(View, ExpectedEventIDs(Traces, cases), "ID", false);
    T.CheckViewValues(View, ExpectedActivities(Traces, cases), "ACT", true);
    T.CheckViewValues(View, ExpectedCaseIDs(Traces, Ascending(cases)), "CaseID", false);
  }
  // Expects no selection in the list box itself, so it fits only those steps where the process
  // filters alone narrow the view.
  void ListBoxCheck(const std::vector<int32_t>& cases) {
    T.CheckFilterValues(T.FilterID, ExpectedEventIDs(Traces, cases),
                        ExpectedEventIDs(Traces, OtherCases(Traces, cases)), {}, true);
  }
  // Looks at the list box on ID only; the process filters may well hold a selection at this point.
  void NoneSelected() { T.CheckSelectedValues(T.FilterID, {}); }
};

// The process graph of "D1" on an event log "T1", its miner and the tasks that clicks on the graph
// send. Each phase of the test has a step of its own.
class TProcessMinerRun {
 public:
  explicit TProcessMinerRun(MyTester& tester) : T(tester) {}

  // The activity cap lies between 999 and 1001 activities of one case.
  void RunActivityCap() {
    struct TCapRow {
      const char* Suffix;
      int32_t Events;
      int32_t Active;
      bool AddUserFilter;
    };
    // All events belong to one case and each has an activity of its own, so the event count is
    // also the activity count. With 999 the case is still counted, with 1001 the graph reports no
    // active case.
    const TCapRow capRows[] = {
        {": Test activity cap with a low value.", 200, 1, true},
        {": Test activity cap with a high value.", 999, 1, true},
        {": Triggered activity cap.", 1001, 0, false},
    };
    for (const TCapRow& row : capRows) {
      Start(row.Suffix);
      CreateProcessGraphApplication(row.Events, {}, {});
      CheckActiveCases(row.Active);
      // Above the cap the count is 0, and the step that adds a user filter is left out.
      if (!row.AddUserFilter) continue;
      TFilterProcess* filter = AddGraphUserFilter();
      // Goes through any of the activity "1". The single case has it, so the count must stay at 1
      // with the filter in force.
      filter->SetSelectedValues({"0", "0", "1"}, StandardFormatSettings);
      CheckActiveCases(1);
    }
  }

  void RunSelectionFilter() {
    Start(": make selection filter.");
    CreateProcessGraphApplication(200, {}, {});
    CheckActiveCases(1);
    TFilterProcess* S = SelectNode("1");
    {
      // The dashboard is rendered once between the click and the new filter value. The reply
      // itself is not looked at.
      THTMLwrite writer(nullptr, T.FApplication);
      TJSONObject reply;
      writer.RenderDashboard(reply, {}, *T.FNoDependencies);
    }
    // The numbers are positions in the list of activities sorted as text, counted from 0: 0, 1,
    // 10, 100, 101, 102, 103. Positions 3 to 6 are therefore 100 to 103, and x contributes
    // nothing.
    T.FApplication->SetFilterValueByName(S->UID().ToString(), "{\"activitylist\":\"x,3-6\"}");
    // The selection is read from a duplicate, so the check covers both the parsing of the list and
    // its transfer to the new control.
    auto* D = lu::assert_cast<TFilterProcess>(T.FApplication->DuplicateControl(*S, ufFiltered, 2));
    T.Check(SelectedTexts(D) == "1,0,100,101,102,103");
    Reset();
    CheckActiveCases(1);
    TFilterProcess* W = SelectNode("1");
    // After a reset the same click has to find the existing selection filter again and not create
    // a second one.
    T.Check(W == S);
    // Mode 1, not inverse, activity 1: nothing of the earlier list 100 to 103 may be left in the
    // filter.
    T.Check(SelectedTexts(W) == "1,0,1");
  }

  void RunReusedActivitySelections() {
    Start(": make activity selections after aplying activity selections, old selections should be re-used.");
    // Case 11 has activity 0, case 22 has 0 and 1, case 33 has 1, so each combination of nodes
    // gives a different count.
    CreateProcessGraphApplication(4, {"11", "22", "22", "33"}, {"0", "0", "1", "1"});
    CheckActiveCases(3);
    TFilterProcess* A = SelectNode("0");
    Copy(A);
    // Cases 11 and 22 go through activity 0.
    CheckActiveCases(2);
    // This click comes while the selection of node 0 is in force, and it extends that filter. Case
    // 22 alone has both activities, hence the count of 1.
    TFilterProcess* M = SelectNode("1");
    Copy(A);
    T.Check(M == A);
    CheckActiveCases(1);
    Reset();
    CheckActiveCases(3);
    TFilterProcess* N = SelectNode("0");
    T.Check(N == A);
    Copy(A);
    // The count is 2 again and not 1, so activity 1 did not survive the reset in the reused
    // filter.
    CheckActiveCases(2);
  }

  void RunEdgeFilters() {
    Start(": edge filters.");
    // Case 11 runs 0 2 3 and case 22 runs 1 2 3. The edge from 0 to 2 is in one case, the edge
    // from 2 to 3 in both.
    CreateProcessGraphApplication(6, {"11", "11", "11", "22", "22", "22"}, {"0", "2", "3", "1", "2", "3"});
    CheckActiveCases(2);
    TFilterProcess* F = SelectEdge("0", "2");
    TFilterProcess* R = SelectEdge("2", "3");
    // No Copy stands between these two clicks, and the second edge gets a filter of its own.
    // Further down, with a Copy in between, the same filter comes back.
    T.Check(R != F);
    Copy(F);
    CheckActiveCases(1);
    Reset();
    CheckActiveCases(2);
    TFilterProcess* G = SelectEdge("0", "2");
    Copy(G);
    CheckActiveCases(1);
    TFilterProcess* H = SelectEdge("2", "3");
    Copy(G);
    T.Check(H == G);
    // The edge from 2 to 3 alone would count both cases. The count of 1 shows that the edge from 0
    // to 2 still applies.
    CheckActiveCases(1);
    Reset();
    CheckActiveCases(2);
    TFilterProcess* J = SelectEdge("2", "3");
    T.Check(J == G || J == H);
    Copy(G);
    // After the reset the edge from 2 to 3 stands alone, and both cases contain it.
    CheckActiveCases(2);
  }

 private:
  MyTester& T;
  // Set by CreateProcessGraphApplication and used by each helper that mines, so that call has to
  // come first in a phase.
  TDashboardItemProcessGraph* Graph = nullptr;

  void CreateProcessGraphApplication(int32_t events, const TTexts& CaseIdOverride, const TTexts& ActivityOverride) {
    T.NewApplication();
    LU_ASSERT_REPORT(CaseIdOverride.size() == ActivityOverride.size(),
                     "CaseIdOverride.size() == ActivityOverride.size()", __LINE__, "");
    // Given columns decide the number of events and override the argument, which keeps all columns
    // equally long.
    if (!CaseIdOverride.empty()) events = static_cast<int32_t>(CaseIdOverride.size());
    T.T1 = T.CreateEditTable("T1", {});
    // Every event at the same moment: the events of a case follow the table order.
    const TTexts moments(static_cast<size_t>(events), DateTimeToStr(1.0, StandardFormatSettings));
    TTableItem* caseID = T.AddDataAttribute(
        T.T1, "CaseID", CaseIdOverride.empty() ? TTexts(moments.size(), "1") : CaseIdOverride, adtInteger);
    TTableItem* activity =
        T.AddDataAttribute(T.T1, "ACT", ActivityOverride.empty() ? NumberTexts(events) : ActivityOverride, adtString);
    TTableItem* timestamp = T.AddDataAttribute(T.T1, "TS", moments, adtDateTime);
    Graph = T.CreateProcessGraphDashboard(T.FApplication, "D1", "", T.T1->UID());
    // The graph finds its event log through these settings, so they have to name the table and its
    // three columns before a miner runs.
    TProcessGraphSettings& settings = *Graph->Settings;
    settings.EventLogSettings.CaseId = {caseID->UID(), ""};
    settings.EventLogSettings.Activity = {activity->UID(), ""};
    settings.EventLogSettings.Timestamp = {timestamp->UID(), ""};
    settings.TableName = {T.T1->UID(), ""};
  }
  // A miner for the graph as the dashboard has it now, run once.
  void Mined(THeuristicMiner& miner) {
    // The JSON output is dropped. What the callers need is the state that the run leaves in the
    // miner.
    TJSONObject json;
    TJSONObject run;
    miner.RunAlgorithm(run, Graph, false);
    json.AddObject("graph", run);
  }
  // The miner gets a plain pointer to the settings, which the graph keeps, so it must not outlive
  // the graph. The callers hold it for one call only.
  std::unique_ptr<THeuristicMiner> NewMiner() {
    return std::make_unique<THeuristicMiner>(TDashboardItemRef{TUID::TempId(), ""}, Graph->Settings.get(),
                                             T.FApplication);
  }
  // Mines anew at each call, so the count reflects the selections as they are now and not those of
  // an earlier run.
  void CheckActiveCases(int32_t expected) {
    const auto miner = NewMiner();
    Mined(*miner);
    const int32_t active = miner->GraphLayoutOutput().MetricCaseCount;
    T.Check(active == expected, "There are " + IntToStrUngrouped(active) + " active cases, expected " +
                                    IntToStrUngrouped(expected) + " cases.");
  }
  // Takes the parameters by value because it adds the dashboard item and the type to them. The
  // task is handled by a miner that has just run on the current selections.
  std::string SendProcessGraphTask(TRequestParameters params) {
    const auto miner = NewMiner();
    Mined(*miner);
    params["dashboardItemId"] = Graph->UID().ToString();
    params["type"] = "handleProcessGraphTask";
    TRequestUpdateSet updates;
    return miner->HandleProcessGraphTask(params, updates, Graph, nullptr);
  }
  // Returns null if no attribute of the table has this UID.
  TTableItem* ItemOfT1(const TUID& uid) {
    for (TTableItem* item : T.T1->GetAttributes())
      if (item->UID() == uid) return item;
    return nullptr;
  }
  // Takes the first user filter of the application. The caller has just created the application,
  // so this is the one made by the task.
  TFilterProcess* AddGraphUserFilter() {
    SendProcessGraphTask({{"task", "adduserfilter"}});
    const TUID first = T.FApplication->UserFilters.empty() ? TUID() : T.FApplication->UserFilters.front().UID;
    return lu::assert_cast<TFilterProcess>(ItemOfT1(first));
  }
  // Ignores the reply and takes the first selection filter of the application. That is enough for
  // node clicks, where the tests expect one filter to be reused.
  TFilterProcess* SelectNode(const std::string& node) {
    SendProcessGraphTask({{"task", "processselection"}, {"elemtype", "node"}, {"nodeid", node}});
    const std::vector<TTableItemControl*> controls = T.FApplication->GetSelectionFilterControls(*T.FNoDependencies);
    return lu::assert_cast<TFilterProcess>(controls.empty() ? nullptr : controls.front());
  }
  TFilterProcess* SelectEdge(const std::string& from, const std::string& to) {
    const std::string reply =
        SendProcessGraphTask({{"task", "processselection"}, {"elemtype", "edge"}, {"fromnode", from}, {"tonode", to}});
    // Edge clicks can leave two selection filters, so the first one would not do. The reply names
    // the filter that belongs to this click.
    const TStringMap values = ParseJSONToStringMap(reply);
    const auto found = values.find("selectionfilterid");
    const TUID uid = TUID::FromString(found == values.end() ? std::string() : found->second);
    return lu::assert_cast<TFilterProcess>(ItemOfT1(uid));
  }
  void Reset() { T.FApplication->ResetAllControls(true); }
  // Works on the table of the filter and not on the filter alone, so it does not matter which of
  // several filters on that table is passed.
  static void Copy(TTableItemControl* filter) { filter->Table()->CopyControlSelections(false, true); }
  std::string SelectedTexts(TTableItemControl* filter) {
    return JoinStrings(filter->GetSelectedValueTexts(StandardFormatSettings, *T.FNoDependencies), ",");
  }
  void Start(const std::string& suffix) { T.StartSubTest("LUProcessFilter" + suffix); }
};

}  // namespace

void MyTester::TestProcessFilter() {
  TProcessFilterRun run(*this);
  run.RunOneFilter();
  run.RunThreeFilters();
}

void MyTester::TestProcessFilterAndMiner() {
  StartTest("Test behavior of process filter and miner");
  // Drops the table pointer of an earlier test. CreateProcessGraphApplication sets it again at the
  // start of every phase or cap row.
  T1 = nullptr;
  TProcessMinerRun run(*this);
  run.RunActivityCap();
  run.RunSelectionFilter();
  run.RunReusedActivitySelections();
  run.RunEdgeFilters();
}

}  // namespace DudizezAzevoz::UTestFilters

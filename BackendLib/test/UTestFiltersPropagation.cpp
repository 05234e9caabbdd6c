// Filter tests of selections that travel between two joined tables: views on the join, on the
// many side and on the one side, with and without identity joins in between.
#include "SysUtils.h"
#include "application/document/UApplication.h"
#include "controls/UTableItemControl.h"
#include "dashboards/UDashboardItemView.h"
#include "data/UAttributeDatasource.h"
#include "data/UTableEdit.h"
#include "data/UTableJoin.h"
#include "rendering/URenderViewWeb.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "test/UTestFilters.h"

#include <functional>
#include <iterator>

namespace DudizezAzevoz::UTestFilters {

namespace {

// The tables and controls of one run.
struct TPropagationWorld {
  // The one side of the join: CCID does not repeat here, while several events can refer to the
  // same case.
  TTable* Cases = nullptr;
  TTable* Events = nullptr;
  // The table that the first pass looks at: the join itself, or the identity join on top of it.
  TTable* View = nullptr;
  TTableItemControl* CCID = nullptr;
  TTableItemControl* USR = nullptr;
  TTableItemControl* TSK = nullptr;
  // A list box on the join's own USR attribute, as opposed to USR, which sits on the many side.
  TTableItemControl* JoinUSR = nullptr;
};

using TChange = std::function<void(const TPropagationWorld&)>;

// One check group of a view pass: the selection change before it and the expected words.
struct TPropagationRow {
  // Applied on top of the changes of the rows before it, so the rows of a pass cannot be
  // reordered.
  TChange Change;
  const char* View;
  const char* USRBlack;
  const char* USRGray;
  const char* USRSelected;
  const char* TSKBlack;
  const char* TSKGray;
  const char* TSKSelected;
};

// The closure keeps the pointer and not the text, so words has to outlive it. String literals do;
// the buffer of a temporary string would not.
TChange SelectUSR(const char* words) {
  return [words](const TPropagationWorld& w) { w.USR->SetSelectedValues(ValueTexts(words), StandardFormatSettings); };
}

TChange SelectTSK(const char* words) {
  return [words](const TPropagationWorld& w) { w.TSK->SetSelectedValues(ValueTexts(words), StandardFormatSettings); };
}

const TChange NoChange = [](const TPropagationWorld&) {};

// Rows 0 to 5, which the three passes share in their changes.
std::vector<TPropagationRow> CommonRows(const std::vector<std::vector<const char*>>& expected) {
  // The changes add up. From row 1 on USR is Ua, TSK then moves through Tb, Ta and Tc, and the
  // last change turns USR to Ub while TSK stays Tc.
  const std::vector<TChange> changes = {NoChange,        SelectUSR("Ua"), SelectTSK("Tb"),
                                        SelectTSK("Ta"), SelectTSK("Tc"), SelectUSR("Ub")};
  std::vector<TPropagationRow> rows;
  for (size_t i = 0; i < expected.size(); ++i) {
    const std::vector<const char*>& e = expected[i];
    // Entry i belongs to change i, so expected may hold at most six rows. Each needs seven
    // entries: the view, then black, gray and selected for USR and for TSK.
    rows.push_back({changes[i], e[0], e[1], e[2], e[3], e[4], e[5], e[6]});
  }
  return rows;
}

}  // namespace

void MyTester::RunMultiTablePropagation(bool whereTrue) {
  NewApplication();
  StartTest("Test Multi Table propagation");
  TPropagationWorld w;
  w.Cases = CreateEditTable("Cases", {});
  AddDataAttribute(w.Cases, "CIndex", {"0", "1", "2", "3", "4"}, adtInteger);
  // Cx has no event. It comes first, so C0 has CIndex 1 and not 0.
  auto* ccid = AddDataAttribute(w.Cases, "CCID", {"Cx", "C0", "C1", "C2", "C3"}, adtString);
  w.CCID = CreateControl({ccid}, "", "LUListBox");
  w.Events = CreateEditTable("Events", {});
  AddDataAttribute(w.Events, "Index", {"0", "1", "2", "3", "4", "5", "6"}, adtInteger);
  auto* usr = AddDataAttribute(w.Events, "USR", {"Ua", "Ub", "Ua", "Ua", "Ub", "Ub", "Uc"}, adtString);
  // Cy has no case, so event 6 with Uc and Ta drops out of the inner join, as does the case Cx.
  AddDataAttribute(w.Events, "ECID", {"C0", "C0", "C1", "C2", "C2", "C3", "Cy"}, adtString);
  auto* tsk = AddDataAttribute(w.Events, "TSK", {"Ta", "Tb", "Tb", "Tb", "Tb", "Tc", "Ta"}, adtString);
  w.USR = CreateControl({usr}, "", "LUListBox");
  w.TSK = CreateControl({tsk}, "", "LUListBox");
  std::string left = "Cases";
  std::string right = "Events";
  // The identity joins change no row, so the same expectations must hold with these extra tables
  // for a selection to pass through.
  if (whereTrue) {
    EditJoinTable(CreateJoinTable("CasesJoin"), "Cases where true");
    EditJoinTable(CreateJoinTable("EventsJoin"), "Events where true");
    left = "CasesJoin";
    right = "EventsJoin";
  }
  TTableJoin* j1 = CreateJoinTable("J1");
  EditJoinTable(j1, left + " inner join " + right + " on CCID = ECID");
  TTableItem* joinCCID = j1->FindAttribute(afUser, "CCID", loSearchCurrentTableOnly);
  TTableItem* joinUSR = j1->FindAttribute(afUser, "Usr", loSearchCurrentTableOnly);
  CreateControl({joinCCID}, "", "LUListBox");
  w.JoinUSR = CreateControl({joinUSR}, "", "LUListBox");
  w.View = j1;
  if (whereTrue) {
    TTableJoin* finalJoin = CreateJoinTable("FinalJoin");
    EditJoinTable(finalJoin, "J1 where true");
    // The third identity join sits above J1, so the view in the first pass is one step further
    // away from the filtered tables.
    w.View = finalJoin;
  }

  const auto newDashboard = [&](TTable* table, const std::vector<TTableItem*>& controls) {
    // The controls live on from pass to pass, so the selections of the previous pass have to go
    // before the new view is checked.
    FApplication->ResetAllControls(true);
    const auto [item, view] = CreateDashboardWithView(nullptr, "D1", "", TUID());
    SetupFilterView("D1", table, controls, item, view, "");
    return view;
  };
  const auto pass = [&](TTable* table, const std::string& expression, const std::vector<TPropagationRow>& rows) {
    TView* view = newDashboard(table, {w.USR, w.TSK});
    // Both list boxes are checked after every change, since a selection in one must recolor the
    // other but not itself.
    for (const TPropagationRow& row : rows) {
      row.Change(w);
      CheckViewValues(view, ValueTexts(row.View), expression, false);
      CheckFilterValues(w.USR, ValueTexts(row.USRBlack), ValueTexts(row.USRGray), ValueTexts(row.USRSelected), true);
      CheckFilterValues(w.TSK, ValueTexts(row.TSKBlack), ValueTexts(row.TSKGray), ValueTexts(row.TSKSelected), true);
    }
  };

  // Row 2 traced: Ua has events 0, 2 and 3, Tb has 1 to 4, so 2 and 3 remain. In row 4 no event
  // has both Ua and Tc, so the view is empty, yet Ub stays black in USR because event 5 has Tc.
  pass(w.View, "Index",
       CommonRows({{"0 1 2 3 4 5", "Ua Ub", "", "", "Ta Tb Tc", "", ""},
                   {"0 2 3", "Ua Ub", "", "Ua", "Ta Tb", "Tc", ""},
                   {"2 3", "Ua Ub", "", "Ua", "Ta Tb", "Tc", "Tb"},
                   {"0", "Ua", "Ub", "Ua", "Ta Tb", "Tc", "Ta"},
                   {"", "Ub", "Ua", "Ua", "Ta Tb", "Tc", "Tc"},
                   {"5", "Ub", "Ua", "Ub", "Tb Tc", "Ta", "Tc"}}));
  // On the many side event 6 is visible too. Uc therefore joins the values of USR, and it is black
  // whenever TSK allows Ta.
  pass(w.Events, "Index",
       CommonRows({{"0 1 2 3 4 5 6", "Ua Ub Uc", "", "", "Ta Tb Tc", "", ""},
                   {"0 2 3", "Ua Ub Uc", "", "Ua", "Ta Tb", "Tc", ""},
                   {"2 3", "Ua Ub", "Uc", "Ua", "Ta Tb", "Tc", "Tb"},
                   {"0", "Ua Uc", "Ub", "Ua", "Ta Tb", "Tc", "Ta"},
                   {"", "Ub", "Ua Uc", "Ua", "Ta Tb", "Tc", "Tc"},
                   {"5", "Ub", "Ua Uc", "Ub", "Tb Tc", "Ta", "Tc"}}));
  // N stands for the case Cx, which has no events. Both selections must be met by the same event:
  // C0 has Ua in event 0 and Tb in event 1, and still row 2 leaves out its CIndex 1.
  std::vector<TPropagationRow> casesRows = CommonRows({{"0 1 2 3 4", "Ua Ub N", "", "", "Ta Tb Tc N", "", ""},
                                                       {"1 2 3", "Ua Ub N", "", "Ua", "Ta Tb", "Tc N", ""},
                                                       {"2 3", "Ua Ub", "N", "Ua", "Ta Tb", "Tc N", "Tb"},
                                                       {"1", "Ua", "Ub N", "Ua", "Ta Tb", "Tc N", "Ta"},
                                                       {"", "Ub", "Ua N", "Ua", "Ta Tb", "Tc N", "Tc"},
                                                       {"4", "Ub", "Ua N", "Ub", "Tb Tc", "Ta N", "Tc"}});
  // TSK still holds Tc from the last common row. It has to be cleared first, or it would exclude
  // the case without events.
  const TChange toDefaultThenNull = [](const TPropagationWorld& world) {
    world.TSK->SetSelectionToDefault();
    SelectUSR("N")(world);
  };
  casesRows.push_back({toDefaultThenNull, "0", "Ua Ub N", "", "N", "N", "Ta Tb Tc", ""});
  casesRows.push_back({SelectTSK("N"), "0", "N", "Ua Ub", "N", "N", "Ta Tb Tc", "N"});
  // Nothing can match Ub and a missing task at once. Each list box still shows what the other one
  // leaves: N for USR, Tb and Tc for TSK.
  casesRows.push_back({SelectUSR("Ub"), "", "N", "Ua Ub", "Ub", "Tb Tc", "Ta N", "N"});
  pass(w.Cases, "CIndex", casesRows);

  // E1: the error value selected on the one side leaves nothing to show.
  TView* view = newDashboard(w.Cases, {w.CCID, w.USR});
  w.CCID->SetSelectedValue(ErrorValueText);
  CheckViewValues(view, {}, "Index", false);
  CheckFilterValues(w.USR, {}, ValueTexts("Ua Ub N"), {}, true);
  // A further selection on the many side must not bring anything back, and Ub remains selected
  // although it is gray.
  SelectUSR("Ub")(w);
  CheckViewValues(view, {}, "Index", false);
  CheckFilterValues(w.USR, {}, ValueTexts("Ua Ub N"), {"Ub"}, true);
  // E2 and E3: a view on the join, filtered from the many side.
  view = newDashboard(w.View, {w.CCID, w.USR});
  w.USR->SetSelectedValue("Ub");
  // Ub has events 1, 4 and 5, which belong to C0, C2 and C3. The view shows text values in quotes,
  // the filter shows them without.
  CheckViewValues(view, ValueTexts("'C0' 'C2' 'C3'"), "CCID", false);
  CheckFilterValues(w.CCID, ValueTexts("C0 C2 C3"), {"C1"}, {}, true);
  view = newDashboard(w.View, {w.CCID, w.USR});
  SelectUSR("Ua")(w);
  // Ua allows C0, C1 and C2. Choosing C1 narrows the view, but in its own list box C0 and C2 stay
  // black.
  w.CCID->SetSelectedValues({"C1"}, StandardFormatSettings);
  CheckViewValues(view, {"'C1'"}, "CCID", false);
  CheckFilterValues(w.CCID, ValueTexts("C0 C1 C2"), {"C3"}, {"C1"}, true);
  // E4: a filter on the join's attribute filters the many side; N stands for events without a case.
  view = newDashboard(w.Events, {w.JoinUSR});
  CheckViewValues(view, ValueTexts("0 1 2 3 4 5 6"), "Index", false);
  // Uc is missing here because its event has no row in the join. That event shows up as N instead.
  CheckFilterValues(w.JoinUSR, ValueTexts("Ua Ub N"), {}, {}, true);
  // The null of the join's attribute selects the events that found no partner, which is event 6
  // alone.
  w.JoinUSR->SetSelectedValues({NullValueText}, StandardFormatSettings);
  CheckViewValues(view, {"6"}, "Index", false);
  CheckFilterValues(w.JoinUSR, ValueTexts("Ua Ub N"), {}, {NullValueText}, true);
}

void MyTester::TestMultiTablePropagation() {
  // The same expectations run without and with the identity joins.
  RunMultiTablePropagation(false);
  RunMultiTablePropagation(true);
}

}  // namespace DudizezAzevoz::UTestFilters

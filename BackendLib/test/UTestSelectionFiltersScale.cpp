// Rectangles dragged along a line graph's binned X axis become range and period selection filters:
// their bounds are bin bounds, the end is included for integers and rest bins, the one control per
// attribute is reused after "showonly", and the axis is binned again inside the user filter. The
// same holds whether the range is read from the scale or from the axis nodes.
#include "DateUtils.h"
#include "application/document/UApplication.h"
#include "controls/UFilterPeriod.h"
#include "controls/UTableItemControl.h"
#include "data/UAttributeDatasource.h"
#include "json/UJSONBuilder.h"
#include "lu/assert_cast.h"
#include "tables/UTable.h"
#include "test/UTestSelectionFilters.h"
#include "ukiv/UKivTokensText.h"
#include "views/UOverlayScale.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <string>
#include <vector>

namespace DudizezAzevoz::UTestSelectionFilters {

namespace {

using Texts = std::vector<std::string>;

// Drives drags along the X axis of a line graph and checks the resulting range filters and the
// bins drawn afterwards. A pass builds its own table and view, then takes one attribute after
// another through phases that depend on each other: plain values, ten bins, ranges, two rounds of
// "showonly" and the rest bin. Each phase starts from the filters and axis settings the previous
// one left, so their order is fixed. The view, the axis level and the root UID are shared by the
// phases, while the state of the current attribute is replaced at each turn.
struct TAxisRow {
  TAttributeDatasource* Attribute;
  Texts Labels;
};

// One pass of the drags on a new line graph, its range read from the scale or from the axis nodes.
// The Y attributes go through the phases in turn; a phase hands the control that the later drags
// must reuse on to the next through the attribute's state.
class TScaleRangePass {
 public:
  TScaleRangePass(MyTester& tester, bool onScale) : T(tester), OnScale(onScale) {}

  // CreateLineGraph must come first: it makes the table, so the attribute pointers in the loop are
  // valid only after it.
  void Run() {
    CreateLineGraph();
    Render();
    if (OnScale) CheckDragsOnScale();

    Axis->MapAttributeType = ma10;
    Render();
    // Date holds the seven distinct days 0 to 6, so ten bins are not needed and each day keeps its
    // own label.
    AxisCheck({"30 Dec 1899", "31 Dec 1899", "1 Jan 1900", "2 Jan 1900", "3 Jan 1900", "4 Jan 1900", "5 Jan 1900"});

    for (TAttributeDatasource* y : {T.Same, T.INT2, T.Nulls, T.DBL, T.DBL2, T.INT, T.Date2}) {
      // A fresh state also clears C, so control identity is compared within one attribute and not
      // across them.
      A = TAttributeState(*y);
      CheckValues();
      CheckTenBins();
      // Same, INT2 and Nulls end here. This also skips the Reset below, so the selection INT2
      // leaves is still there when Nulls starts.
      if (!CheckRangesInBins()) continue;
      CheckFirstShowOnly();
      CheckSecondShowOnlyAndRest();
      CheckRestBin();
      T.Reset();
    }
  }

 private:
  // The Y attribute on the axis and the expressions on its values that the root node is checked with.
  struct TAttributeState {
    TAttributeState() = default;
    explicit TAttributeState(TAttributeDatasource& y)
        : Y(&y),
          Name(y.Name()),
          Ref(AttributeReferenceText(y, true, 'A')),
          First("first(descendants(" + Ref + ").value)"),
          Last("last (descendants(" + Ref + ").value)"),
          Count("count(descendants(" + Ref + ").1)") {}
    TAttributeDatasource* Y = nullptr;
    std::string Name;
    // Must stay declared before First, Last and Count: members are initialized in declaration
    // order and those three are built from it.
    std::string Ref;
    std::string First;
    std::string Last;
    std::string Count;
    // The control that the drags of the later phases must reuse.
    TTableItemControl* C = nullptr;
  };

  MyTester& T;
  const bool OnScale;
  std::string Options;
  TView* View = nullptr;
  TViewLevel* Axis = nullptr;
  TUID Root;
  TAttributeState A;

  void CreateLineGraph() {
    T.CreateTestTable();
    TJSONObject settings;
    settings.Add("depth", 3);
    // The key is left out, not set to false, when the range is read from the axis nodes.
    if (OnScale) settings.Add("OnScale", true);
    Options = settings.GetJSON();
    View = T.CreateDashboardWithView(T.FApplication, "D1", "", T.T1->UID()).second;
    T.SetViewLevels(View, {{"X-axis:", {T.Date}}}, "Line_graph");
    for (TViewLevel* level : View->GetLevels()) {
      if (OnScale) {
        // Taken before the loop, because AddOverlay changes the list being walked.
        const size_t count = level->Overlays.size();
        for (size_t i = 0; i < count; ++i) {
          auto* scale = dynamic_cast<TOverlayScale*>(level->Overlays[i]);
          if (scale == nullptr || scale->IsCategoryDateAxis) continue;
          auto* copy = static_cast<TOverlayScale*>(level->AddOverlay(CloneOverlay(*scale)));
          // The flag is set on the copy the level now holds, so the level ends with the plain
          // scale and a twin for category dates.
          copy->IsCategoryDateAxis = true;
        }
      } else {
        level->AddOnlyEmptyNodesinView = false;
        level->AddOnlyEmptyNodesOfParent = false;
        // Empty bins need nodes when there is no scale to read from. INT has no record between 40
        // and 359, yet the bins there are expected on the axis.
        level->AddEmptyNodes = true;
        // Walks backwards, so removing an overlay does not shift those still to be visited; with
        // no overlays the loop ends at once.
        for (size_t i = level->Overlays.size(); i-- > 0;)
          if (dynamic_cast<TOverlayScale*>(level->Overlays[i]) != nullptr)
            level->RemoveOverlayAt(static_cast<int32_t>(i));
      }
    }
    Axis = View->GetLevel(3);
    Root = View->GetLevel(0)->UID();
  }

  void Render() { T.Render(View, 1000, 1000); }
  // Takes each end as node and spot together, while SelectRange wants both nodes first. An empty
  // path stands for the root, so {} with 5, 3 ends at the right edge of the whole chart.
  void Drag(const Texts& from, int32_t x1, int32_t y1, const Texts& to, int32_t x2, int32_t y2) {
    T.SelectRange(View, from, to, x1, y1, x2, y2, Options);
  }
  void AxisCheck(const Texts& labels) { T.CheckLevelNodes(View, Axis->UID(), "value", labels); }
  void RootCheck(const std::string& expression, const std::string& expected) {
    T.CheckLevelNodes(View, Root, expression, {expected});
  }
  void SameAsC(TTableItemControl* found) { T.Check(found == A.C); }
  bool IsDate() const { return A.Y == T.Date2; }
  bool IsDouble() const { return A.Y == T.DBL || A.Y == T.DBL2; }

  // Drags on the date scale, before the axis is binned, all end in one control.
  void CheckDragsOnScale() {
    Drag({"1899-12-30"}, 5, 5, {"1900-01-01"}, 5, 5);
    TTableItemControl* c1 =
        T.FindSelectionFilter("Date", {"custom", "1899-12-30 00:00:00", "1900-01-01 00:00:00", "0"}, 2, false);
    // The drag ends at the right edge of the root, which gives the last day on the axis,
    // 1900-01-05.
    Drag({"1899-12-31"}, 3, 5, {}, 5, 3);
    TTableItemControl* c2 =
        T.FindSelectionFilter("Date", {"custom", "1899-12-31 00:00:00", "1900-01-05 00:00:00", "0"}, 2, false);
    // This drag runs leftwards to the start of the axis; the bounds must still come out in
    // ascending order.
    Drag({"1900-01-01"}, 3, 5, {}, 1, 3);
    TTableItemControl* c3 =
        T.FindSelectionFilter("Date", {"custom", "1899-12-30 00:00:00", "1900-01-01 00:00:00", "0"}, 2, false);
    T.Check(c1 == c2 && c3 == c1);
    T.Reset();
  }

  // Integer bins have inclusive bounds that do not touch, as in "0 ... 39" and "40 ... 79", while
  // bins of doubles share theirs, as in "2 ... 4" and "4 ... 6". DBL2 uses the row of DBL, since
  // 20.1 also falls into "20 ... 22". An attribute without a row gives an empty list.
  Texts BinnedLabels() const {
    const std::vector<TAxisRow> binned{
        {T.Date2,
         {"Jan ... Feb 1900", "Mar ... Apr 1900", "May ... Jun 1900", "Jul ... Aug 1900", "Sep ... Oct 1900",
          "Nov ... Dec 1900"}},
        {T.INT,
         {"0 ... 39", "40 ... 79", "80 ... 119", "120 ... 159", "160 ... 199", "200 ... 239", "240 ... 279",
          "280 ... 319", "320 ... 359", "360 ... 399"}},
        {T.INT2, {"2", "3", "4", "5", "6", "7", "8", "9", "10", "11"}},
        {T.Nulls, {"2", "3", "4", "5", "6", "7", "8", "9", "10", ""}},
        {T.DBL,
         {"2 ... 4", "4 ... 6", "6 ... 8", "8 ... 10", "10 ... 12", "12 ... 14", "14 ... 16", "16 ... 18", "18 ... 20",
          "20 ... 22"}},
        {T.Same, {"6"}},
    };
    for (const TAxisRow& row : binned)
      if (row.Attribute == A.Y || (A.Y == T.DBL2 && row.Attribute == T.DBL)) return row.Labels;
    return Texts{};
  }

  // The labels of ten bins with the rest bin on top.
  Texts RestLabels() const {
    if (IsDate())
      return {"1 Jan 1900", "2 Jan 1900", "3 Jan 1900", "4 Jan 1900", "5 Jan 1900",
              "6 Jan 1900", "7 Jan 1900", "8 Jan 1900", "9 Jan 1900", "\u2265 10 Jan 1900"};
    if (A.Y == T.INT)
      return {"0 ... 1",   "2 ... 3",   "4 ... 5",   "6 ... 7",   "8 ... 9",
              "10 ... 11", "12 ... 13", "14 ... 15", "16 ... 17", "\u2265 18"};
    return {"2 ... 2.2", "2.2 ... 2.4", "2.4 ... 2.6", "2.6 ... 2.8", "2.8 ... 3",
            "3 ... 3.2", "3.2 ... 3.4", "3.4 ... 3.6", "3.6 ... 3.8", "\u2265 3.8"};
  }

  // A: the values themselves.
  void CheckValues() {
    TAttributeDatasource* y = A.Y;
    // The previous attribute may have left the rest bin switched on.
    Axis->ShowRestOnTopXBinning = false;
    TTableItemRef reference;
    reference.UID = y->UID();
    Axis->SetGUIAttribute(reference);
    if (!OnScale) {
      Axis->MapAttributeType = maAll;
      Render();
      RootCheck(A.First, y->DoubleToString(y->MinValue(), StandardFormatSettings, false));
      // The blank value of Nulls sorts after the numbers, so the last text is empty and not the
      // maximum.
      RootCheck(A.Last, y == T.Nulls ? "" : y->DoubleToString(y->MaxValue(), StandardFormatSettings, false));
      RootCheck("count(descendants(" + A.Ref + "))", y == T.Same ? "1" : "10");
    }
    if (IsDate()) {
      Axis->MapAttributeType = maDateIncludingEmpty;
      Render();
      const TFormatSettings& format = y->ComputedDisplaySettings().Format;
      RootCheck("first(descendants(" + A.Ref + ")).value",
                DateRangeToStr(TDateTime(y->MinValue()), TDateTime(y->MinValue() + 1), format, "-", true));
      RootCheck("last (descendants(" + A.Ref + ")).value",
                DateRangeToStr(TDateTime(y->MaxValue()), TDateTime(y->MaxValue() + 1), format, "-", true));
      // Days without records count too: the values run from 2 to 365, which is 364 days.
      RootCheck(A.Count, "364");
    }
  }

  // B: ten bins.
  void CheckTenBins() {
    Axis->MapAttributeType = ma10;
    Axis->ShowRestOnTopXBinning = false;
    Render();
    AxisCheck(BinnedLabels());
    if (IsDate()) {
      // A bin is addressed by its lower bound. The second one is "Mar ... Apr 1900", so the range
      // ends on 30 April and not on 1 March.
      Drag({"1900-01-01"}, 3, 5, {"1900-03-01"}, 3, 5);
      A.C = T.FindSelectionFilter(A.Name, {"custom", "1900-01-01 00:00:00", "1900-04-30 00:00:00", "0"}, 2, false);
      // Sets a shorter period straight on the control; the check after the next "showonly" still
      // expects the dragged one, up to 30 April.
      A.C->SetSelectedValues({"custom", "1900-01-01", "1900-01-09"}, StandardFormatSettings);
    } else if (A.Y == T.INT) {
      Drag({"0"}, 3, 5, {"40"}, 3, 5);
      // The bins "0 ... 39" and "40 ... 79" give 0 to 79 with the end included, as integer bins
      // end on their last value.
      A.C = T.FindSelectionFilter(A.Name, {"0", "79"}, 2, true);
    }
  }

  // C: ranges within the bins. False when the attribute ends here.
  bool CheckRangesInBins() {
    const std::string& name = A.Name;
    if (A.Y == T.Nulls) {
      if (!OnScale) {
        // Clears what INT2 left, so that the empty panel below can be put down to the drag on the
        // blank bin, which has no range to offer.
        T.Reset();
        Drag({""}, 3, 5, {""}, 3, 5);
        T.CheckPanelEmpty();
      }
      return false;
    }
    if (A.Y == T.INT2) {
      Drag({"2"}, 3, 5, {"2"}, 3, 5);
      T.FindSelectionFilter(name, {"2", "2"}, 2, true);
      // A new drag replaces the range: after 2 to 2 the filter is 3 to 4, not 2 to 4.
      Drag({"3"}, 3, 5, {"4"}, 3, 5);
      T.FindSelectionFilter(name, {"3", "4"}, 2, true);
      Drag({"4"}, 3, 5, {"4"}, 3, 5);
      T.FindSelectionFilter(name, {"4", "4"}, 2, true);
      return false;
    }
    if (A.Y == T.Same) return false;
    if (IsDouble()) {
      Drag({"2"}, 3, 5, {}, 5, 5);
      // The range ends at the bound of the last bin, 22, although the greatest value is 20 or
      // 20.1. Bins of doubles share their bounds, so the end is excluded.
      T.FindSelectionFilter(name, {"2", "22"}, 2, false);
      Drag({"2"}, 3, 5, {"4"}, 3, 5);
      A.C = T.FindSelectionFilter(name, {"2", "6"}, 2, false);
    }
    return true;
  }

  // D: the first "showonly" bins the axis inside the user filter.
  void CheckFirstShowOnly() {
    const std::string& name = A.Name;
    T.NodeTask(View, "showonly");
    T.RenderDashboard();
    if (IsDate()) {
      RootCheck(A.First, "Week 1 ... Week 2 1900");
      RootCheck(A.Last, "23 ... 30 Apr 1900");
      RootCheck(A.Count, "9");
      auto* period = lu::assert_cast<TFilterPeriod>(
          T.FindSelectionFilter(name, {"custom", "1900-01-01 00:00:00", "1900-04-30 00:00:00", "0"}, 1, false));
      // Narrowing the user filter to nine days makes single days available for the next drag.
      period->SetCustomPeriod(ScanDateTime("1900-01-01", "yyyy-mm-dd", "en-us"),
                              ScanDateTime("1900-01-09", "yyyy-mm-dd", "en-us"));
      T.RenderDashboard();
      Drag({"1900-01-02"}, 3, 5, {"1900-01-03"}, 3, 5);
      SameAsC(T.FindSelectionFilter(name, {"custom", "1900-01-02 00:00:00", "1900-01-03 00:00:00", "0"}, 2, false));
    } else if (A.Y == T.INT) {
      RootCheck(A.First, "0 ... 9");
      RootCheck(A.Last, "70 ... 79");
      // The range 0 to 79 falls into eight bins of 10.
      RootCheck(A.Count, "8");
      Drag({"0"}, 3, 5, {"0"}, 3, 5);
      SameAsC(T.FindSelectionFilter(name, {"0", "9"}, 2, true));
      // INT needs one more round here: the filter 0 to 9 breaks the bin up into single values,
      // which the drag from 3 to 4 then picks.
      T.NodeTask(View, "showonly");
      T.RenderDashboard();
      Drag({"3"}, 3, 5, {"4"}, 3, 5);
      SameAsC(T.FindSelectionFilter(name, {"3", "4"}, 2, true));
    } else {
      RootCheck(A.First, "2 ... 2.4");
      RootCheck(A.Last, "5.6 ... 6");
      RootCheck(A.Count, "10");
      Drag({"2.4"}, 3, 5, {"2.8"}, 3, 5);
      // The second bin is "2.8 ... 3.2", so the excluded end is 3.2.
      SameAsC(T.FindSelectionFilter(name, {"2.4", "3.2"}, 2, false));
    }
  }

  // E: the second "showonly", then the rest bin on top.
  void CheckSecondShowOnlyAndRest() {
    const std::string& name = A.Name;
    T.NodeTask(View, "showonly");
    T.RenderDashboard();
    if (IsDate()) {
      RootCheck(A.First, "2 Jan 1900");
      RootCheck(A.Last, "3 Jan 1900");
      RootCheck(A.Count, "2");
      AxisCheck({"2 Jan 1900", "3 Jan 1900"});
    } else if (A.Y == T.INT) {
      RootCheck(A.First, "3");
      RootCheck(A.Last, "4");
      RootCheck(A.Count, "2");
      AxisCheck({"3", "4"});
    } else {
      RootCheck(A.First, "2.4 ... 2.5");
      RootCheck(A.Last, "3.1 ... 3.2");
      // From 2.4 to 3.2 there are eight bins of 0.1, where the range 2 to 6 had ten of 0.4.
      RootCheck(A.Count, "8");
      AxisCheck({"2.4 ... 2.5", "2.5 ... 2.6", "2.6 ... 2.7", "2.7 ... 2.8", "2.8 ... 2.9", "2.9 ... 3", "3 ... 3.1",
                 "3.1 ... 3.2"});
    }
    // The user filter has to go, as the rest labels describe the full range of values. The control
    // itself outlives the reset, since the drags below must find it again.
    T.Reset();
    Axis->ShowRestOnTopXBinning = true;
    Render();
    AxisCheck(RestLabels());
    if (IsDate()) {
      Drag({"1900-01-02"}, 3, 5, {"1900-01-03"}, 3, 5);
      SameAsC(T.FindSelectionFilter(name, {"custom", "1900-01-02 00:00:00", "1900-01-03 00:00:00", "0"}, 2, false));
    } else if (A.Y == T.INT) {
      Drag({"2"}, 3, 5, {"2"}, 3, 5);
      SameAsC(T.FindSelectionFilter(name, {"2", "3"}, 2, true));
    } else {
      Drag({"2.2"}, 3, 5, {"2.4"}, 3, 5);
      // The bins "2.2 ... 2.4" and "2.4 ... 2.6" join to 2.2 up to 2.6, which "showonly" then
      // splits into four bins of 0.1.
      SameAsC(T.FindSelectionFilter(name, {"2.2", "2.6"}, 2, false));
    }
    T.NodeTask(View, "showonly");
    T.RenderDashboard();
    if (IsDate()) {
      AxisCheck({"2 Jan 1900", "3 Jan 1900"});
    } else if (A.Y == T.INT) {
      AxisCheck({"2", "3"});
    } else {
      AxisCheck({"2.2 ... 2.3", "2.3 ... 2.4", "2.4 ... 2.5", "2.5 ... 2.6"});
    }
  }

  // F: the rest bin, after a reset that keeps the user filters and after one that removes them.
  void CheckRestBin() {
    const std::string& name = A.Name;
    for (const bool removeUserFilters : {false, true}) {
      // After either reset the axis must show the full rest labels again, so a user filter that is
      // kept no longer narrows it.
      T.FApplication->ResetAllControls(removeUserFilters);
      Render();
      AxisCheck(RestLabels());
      if (IsDate()) {
        Drag({"1900-01-09"}, 3, 5, {"+Rest"}, 3, 5);
        SameAsC(T.FindSelectionFilter(name, {"custom", "1900-01-09 00:00:00", "1900-12-29 00:00:00", "0"}, 2, true));
      } else if (A.Y == T.INT) {
        Drag({"8"}, 3, 5, {"+Rest"}, 3, 5);
        // The rest bin has no upper bound of its own, so the range ends at the greatest value,
        // 365, with the end included.
        SameAsC(T.FindSelectionFilter(name, {"8", "365"}, 2, true));
      } else {
        Drag({"3.6"}, 3, 5, {"+Rest"}, 3, 5);
        // The end is a value here and not a shared bin bound, so it is included for doubles as
        // well.
        SameAsC(T.FindSelectionFilter(name, {"3.6", A.Y == T.DBL ? "20" : "20.1"}, 2, true));
      }
    }
    T.NodeTask(View, "showonly");
    T.RenderDashboard();
    if (IsDate()) {
      AxisCheck({"9 Jan ... 28 Feb 1900", "Mar ... Apr 1900", "May ... Jun 1900", "Jul ... Aug 1900",
                 "Sep ... Oct 1900", "1 Nov ... 29 Dec 1900"});
    } else if (A.Y == T.INT) {
      // The outer bins are cut to the filter 8 to 365, giving "8 ... 39" and "360 ... 365". The
      // rest bin setting is still on, but no such bin is expected inside the user filter.
      AxisCheck({"8 ... 39", "40 ... 79", "80 ... 119", "120 ... 159", "160 ... 199", "200 ... 239", "240 ... 279",
                 "280 ... 319", "320 ... 359", "360 ... 365"});
    } else {
      // For DBL the last bin shrinks to the single value 20, because the filter ends exactly on
      // its lower bound; DBL2 keeps "20 ... 20.1".
      AxisCheck({"3.6 ... 4", "4 ... 6", "6 ... 8", "8 ... 10", "10 ... 12", "12 ... 14", "14 ... 16", "16 ... 18",
                 "18 ... 20", A.Y == T.DBL ? "20" : "20 ... 20.1"});
    }
  }
};

}  // namespace

// The pass on the axis nodes runs first, then the one on the scale; each starts with a new
// application, and both share the expected labels and ranges.
void MyTester::TestScaleRangeSelections() {
  StartTest("Test scale range selections");
  for (const bool onScale : {false, true}) TScaleRangePass(*this, onScale).Run();
}

}  // namespace DudizezAzevoz::UTestSelectionFilters

// Rectangles dragged along a line graph's binned X axis become range and period selection filters:
// their bounds are bin bounds, the end is included for integers and rest bins, the one control per
// attribute is reused after "showonly", and the axis is binned again inside the user filter. The
// same holds whether the range is read from the scale or from the axis nodes.
#include "DateUtils.h"
#include "application/document/UApplication.h"
#include "attributes/UAttributeDatasource.h"
#include "controls/UFilterPeriod.h"
#include "controls/UTableItemControl.h"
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

struct TAxisRow {
  TAttributeDatasource* Attribute;
  Texts Labels;
};

}  // namespace

void MyTester::TestScaleRangeSelections() {
  StartTest("Test scale range selections");
  for (const bool onScale : {false, true}) {
    CreateTestTable();
    TJSONObject settings;
    settings.Add("depth", 3);
    if (onScale) settings.Add("OnScale", true);
    const std::string options = settings.GetJSON();
    TView* view = CreateDashboardWithView(FApplication, "D1", "", T1->UID()).second;
    SetViewLevels(view, {{"X-axis:", {Date}}}, "Line_graph");
    for (TViewLevel* level : view->GetLevels()) {
      if (onScale) {
        const size_t count = level->Overlays.size();
        for (size_t i = 0; i < count; ++i) {
          auto* scale = dynamic_cast<TOverlayScale*>(level->Overlays[i]);
          if (scale == nullptr || scale->IsCategoryDateAxis) continue;
          auto* copy = static_cast<TOverlayScale*>(level->AddOverlay(CloneOverlay(*scale)));
          copy->IsCategoryDateAxis = true;
        }
      } else {
        level->AddOnlyEmptyNodesinView = false;
        level->AddOnlyEmptyNodesOfParent = false;
        level->AddEmptyNodes = true;
        for (size_t i = level->Overlays.size(); i-- > 0;)
          if (dynamic_cast<TOverlayScale*>(level->Overlays[i]) != nullptr)
            level->RemoveOverlayAt(static_cast<int32_t>(i));
      }
    }
    TViewLevel* axis = view->GetLevel(3);
    const TUID root = view->GetLevel(0)->UID();
    const auto render = [&] { Render(view, 1000, 1000); };
    const auto drag = [&](const Texts& from, int32_t x1, int32_t y1, const Texts& to, int32_t x2, int32_t y2) {
      SelectRange(view, from, to, x1, y1, x2, y2, options);
    };
    const auto axisCheck = [&](const Texts& labels) { CheckLevelNodes(view, axis->UID(), "value", labels); };
    render();

    if (onScale) {
      drag({"1899-12-30"}, 5, 5, {"1900-01-01"}, 5, 5);
      TTableItemControl* c1 =
          FindSelectionFilter("Date", {"custom", "1899-12-30 00:00:00", "1900-01-01 00:00:00", "0"}, 2, false);
      drag({"1899-12-31"}, 3, 5, {}, 5, 3);
      TTableItemControl* c2 =
          FindSelectionFilter("Date", {"custom", "1899-12-31 00:00:00", "1900-01-05 00:00:00", "0"}, 2, false);
      drag({"1900-01-01"}, 3, 5, {}, 1, 3);
      TTableItemControl* c3 =
          FindSelectionFilter("Date", {"custom", "1899-12-30 00:00:00", "1900-01-01 00:00:00", "0"}, 2, false);
      Check(c1 == c2 && c3 == c1);
      Reset();
    }

    axis->MapAttributeType = ma10;
    render();
    axisCheck({"30 Dec 1899", "31 Dec 1899", "1 Jan 1900", "2 Jan 1900", "3 Jan 1900", "4 Jan 1900", "5 Jan 1900"});

    const std::vector<TAxisRow> binned{
        {Date2,
         {"Jan ... Feb 1900", "Mar ... Apr 1900", "May ... Jun 1900", "Jul ... Aug 1900", "Sep ... Oct 1900",
          "Nov ... Dec 1900"}},
        {INT,
         {"0 ... 39", "40 ... 79", "80 ... 119", "120 ... 159", "160 ... 199", "200 ... 239", "240 ... 279",
          "280 ... 319", "320 ... 359", "360 ... 399"}},
        {INT2, {"2", "3", "4", "5", "6", "7", "8", "9", "10", "11"}},
        {Nulls, {"2", "3", "4", "5", "6", "7", "8", "9", "10", ""}},
        {DBL,
         {"2 ... 4", "4 ... 6", "6 ... 8", "8 ... 10", "10 ... 12", "12 ... 14", "14 ... 16", "16 ... 18", "18 ... 20",
          "20 ... 22"}},
        {Same, {"6"}},
    };
    const auto binnedLabels = [&](TAttributeDatasource* y) {
      for (const TAxisRow& row : binned)
        if (row.Attribute == y || (y == DBL2 && row.Attribute == DBL)) return row.Labels;
      return Texts{};
    };
    const Texts restDate{"1 Jan 1900", "2 Jan 1900", "3 Jan 1900", "4 Jan 1900", "5 Jan 1900",
                         "6 Jan 1900", "7 Jan 1900", "8 Jan 1900", "9 Jan 1900", "\u2265 10 Jan 1900"};
    const Texts restInt{"0 ... 1",   "2 ... 3",   "4 ... 5",   "6 ... 7",   "8 ... 9",
                        "10 ... 11", "12 ... 13", "14 ... 15", "16 ... 17", "\u2265 18"};
    const Texts restDouble{"2 ... 2.2", "2.2 ... 2.4", "2.4 ... 2.6", "2.6 ... 2.8", "2.8 ... 3",
                           "3 ... 3.2", "3.2 ... 3.4", "3.4 ... 3.6", "3.6 ... 3.8", "\u2265 3.8"};

    for (TAttributeDatasource* y : {Same, INT2, Nulls, DBL, DBL2, INT, Date2}) {
      const std::string name = y->Name();
      const std::string ref = AttributeReferenceText(*y, true, 'A');
      const std::string first = "first(descendants(" + ref + ").value)";
      const std::string last = "last (descendants(" + ref + ").value)";
      const std::string count = "count(descendants(" + ref + ").1)";
      const auto rootCheck = [&](const std::string& expression, const std::string& expected) {
        CheckLevelNodes(view, root, expression, {expected});
      };
      const bool isDate = y == Date2;
      const bool isDouble = y == DBL || y == DBL2;
      axis->ShowRestOnTopXBinning = false;
      TTableItemRef reference;
      reference.UID = y->UID();
      axis->SetGUIAttribute(reference);

      // A: the values themselves.
      if (!onScale) {
        axis->MapAttributeType = maAll;
        render();
        rootCheck(first, y->DoubleToString(y->MinValue(), StandardFormatSettings, false));
        rootCheck(last, y == Nulls ? "" : y->DoubleToString(y->MaxValue(), StandardFormatSettings, false));
        rootCheck("count(descendants(" + ref + "))", y == Same ? "1" : "10");
      }
      if (isDate) {
        axis->MapAttributeType = maDateIncludingEmpty;
        render();
        const TFormatSettings& format = y->ComputedDisplaySettings().Format;
        rootCheck("first(descendants(" + ref + ")).value",
                  DateRangeToStr(TDateTime(y->MinValue()), TDateTime(y->MinValue() + 1), format, "-", true));
        rootCheck("last (descendants(" + ref + ")).value",
                  DateRangeToStr(TDateTime(y->MaxValue()), TDateTime(y->MaxValue() + 1), format, "-", true));
        rootCheck(count, "364");
      }

      // B: ten bins.
      axis->MapAttributeType = ma10;
      axis->ShowRestOnTopXBinning = false;
      render();
      axisCheck(binnedLabels(y));
      TTableItemControl* c = nullptr;
      if (isDate) {
        drag({"1900-01-01"}, 3, 5, {"1900-03-01"}, 3, 5);
        c = FindSelectionFilter(name, {"custom", "1900-01-01 00:00:00", "1900-04-30 00:00:00", "0"}, 2, false);
        c->SetSelectedValues({"custom", "1900-01-01", "1900-01-09"}, StandardFormatSettings);
      } else if (y == INT) {
        drag({"0"}, 3, 5, {"40"}, 3, 5);
        c = FindSelectionFilter(name, {"0", "79"}, 2, true);
      }

      // C: ranges within the bins.
      if (y == Nulls) {
        if (!onScale) {
          Reset();
          drag({""}, 3, 5, {""}, 3, 5);
          CheckPanelEmpty();
        }
        continue;
      }
      if (y == INT2) {
        drag({"2"}, 3, 5, {"2"}, 3, 5);
        FindSelectionFilter(name, {"2", "2"}, 2, true);
        drag({"3"}, 3, 5, {"4"}, 3, 5);
        FindSelectionFilter(name, {"3", "4"}, 2, true);
        drag({"4"}, 3, 5, {"4"}, 3, 5);
        FindSelectionFilter(name, {"4", "4"}, 2, true);
        continue;
      }
      if (y == Same) continue;
      if (isDouble) {
        drag({"2"}, 3, 5, {}, 5, 5);
        FindSelectionFilter(name, {"2", "22"}, 2, false);
        drag({"2"}, 3, 5, {"4"}, 3, 5);
        c = FindSelectionFilter(name, {"2", "6"}, 2, false);
      }
      const auto sameAsC = [&](TTableItemControl* found) { Check(found == c); };

      // D: the first "showonly" bins the axis inside the user filter.
      NodeTask(view, "showonly");
      RenderDashboard();
      if (isDate) {
        rootCheck(first, "Week 1 ... Week 2 1900");
        rootCheck(last, "23 ... 30 Apr 1900");
        rootCheck(count, "9");
        auto* period = lu::assert_cast<TFilterPeriod>(
            FindSelectionFilter(name, {"custom", "1900-01-01 00:00:00", "1900-04-30 00:00:00", "0"}, 1, false));
        period->SetCustomPeriod(ScanDateTime("1900-01-01", "yyyy-mm-dd", "en-us"),
                                ScanDateTime("1900-01-09", "yyyy-mm-dd", "en-us"));
        RenderDashboard();
        drag({"1900-01-02"}, 3, 5, {"1900-01-03"}, 3, 5);
        sameAsC(FindSelectionFilter(name, {"custom", "1900-01-02 00:00:00", "1900-01-03 00:00:00", "0"}, 2, false));
      } else if (y == INT) {
        rootCheck(first, "0 ... 9");
        rootCheck(last, "70 ... 79");
        rootCheck(count, "8");
        drag({"0"}, 3, 5, {"0"}, 3, 5);
        sameAsC(FindSelectionFilter(name, {"0", "9"}, 2, true));
        NodeTask(view, "showonly");
        RenderDashboard();
        drag({"3"}, 3, 5, {"4"}, 3, 5);
        sameAsC(FindSelectionFilter(name, {"3", "4"}, 2, true));
      } else {
        rootCheck(first, "2 ... 2.4");
        rootCheck(last, "5.6 ... 6");
        rootCheck(count, "10");
        drag({"2.4"}, 3, 5, {"2.8"}, 3, 5);
        sameAsC(FindSelectionFilter(name, {"2.4", "3.2"}, 2, false));
      }

      // E: the second "showonly", then the rest bin on top.
      NodeTask(view, "showonly");
      RenderDashboard();
      if (isDate) {
        rootCheck(first, "2 Jan 1900");
        rootCheck(last, "3 Jan 1900");
        rootCheck(count, "2");
        axisCheck({"2 Jan 1900", "3 Jan 1900"});
      } else if (y == INT) {
        rootCheck(first, "3");
        rootCheck(last, "4");
        rootCheck(count, "2");
        axisCheck({"3", "4"});
      } else {
        rootCheck(first, "2.4 ... 2.5");
        rootCheck(last, "3.1 ... 3.2");
        rootCheck(count, "8");
        axisCheck({"2.4 ... 2.5", "2.5 ... 2.6", "2.6 ... 2.7", "2.7 ... 2.8", "2.8 ... 2.9", "2.9 ... 3", "3 ... 3.1",
                   "3.1 ... 3.2"});
      }
      Reset();
      axis->ShowRestOnTopXBinning = true;
      render();
      const Texts& rest = isDate ? restDate : y == INT ? restInt : restDouble;
      axisCheck(rest);
      if (isDate) {
        drag({"1900-01-02"}, 3, 5, {"1900-01-03"}, 3, 5);
        sameAsC(FindSelectionFilter(name, {"custom", "1900-01-02 00:00:00", "1900-01-03 00:00:00", "0"}, 2, false));
      } else if (y == INT) {
        drag({"2"}, 3, 5, {"2"}, 3, 5);
        sameAsC(FindSelectionFilter(name, {"2", "3"}, 2, true));
      } else {
        drag({"2.2"}, 3, 5, {"2.4"}, 3, 5);
        sameAsC(FindSelectionFilter(name, {"2.2", "2.6"}, 2, false));
      }
      NodeTask(view, "showonly");
      RenderDashboard();
      if (isDate) {
        axisCheck({"2 Jan 1900", "3 Jan 1900"});
      } else if (y == INT) {
        axisCheck({"2", "3"});
      } else {
        axisCheck({"2.2 ... 2.3", "2.3 ... 2.4", "2.4 ... 2.5", "2.5 ... 2.6"});
      }

      // F: the rest bin, after a reset that keeps the user filters and after one that removes them.
      for (const bool removeUserFilters : {false, true}) {
        FApplication->ResetAllControls(removeUserFilters);
        render();
        axisCheck(rest);
        if (isDate) {
          drag({"1900-01-09"}, 3, 5, {"+Rest"}, 3, 5);
          sameAsC(FindSelectionFilter(name, {"custom", "1900-01-09 00:00:00", "1900-12-29 00:00:00", "0"}, 2, true));
        } else if (y == INT) {
          drag({"8"}, 3, 5, {"+Rest"}, 3, 5);
          sameAsC(FindSelectionFilter(name, {"8", "365"}, 2, true));
        } else {
          drag({"3.6"}, 3, 5, {"+Rest"}, 3, 5);
          sameAsC(FindSelectionFilter(name, {"3.6", y == DBL ? "20" : "20.1"}, 2, true));
        }
      }
      NodeTask(view, "showonly");
      RenderDashboard();
      if (isDate) {
        axisCheck({"9 Jan ... 28 Feb 1900", "Mar ... Apr 1900", "May ... Jun 1900", "Jul ... Aug 1900",
                   "Sep ... Oct 1900", "1 Nov ... 29 Dec 1900"});
      } else if (y == INT) {
        axisCheck({"8 ... 39", "40 ... 79", "80 ... 119", "120 ... 159", "160 ... 199", "200 ... 239", "240 ... 279",
                   "280 ... 319", "320 ... 359", "360 ... 365"});
      } else {
        axisCheck({"3.6 ... 4", "4 ... 6", "6 ... 8", "8 ... 10", "10 ... 12", "12 ... 14", "14 ... 16", "16 ... 18",
                   "18 ... 20", y == DBL ? "20" : "20 ... 20.1"});
      }
      Reset();
    }
  }
}

}  // namespace DudizezAzevoz::UTestSelectionFilters

#include "application/document/UQuickstartTemplates.h"

#include "application/document/UApplication.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "dashboards/USetOfDashboards.h"
#include "uid/UUID.h"
#include "views/UOverlayLabel.h"
#include "views/UOverlayLines.h"
#include "views/UOverlayScale.h"
#include "views/UOverlayShapes.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {

namespace {

// What a template level draws, in drawing order; charts and tests address the first by position.
// A sort header is the clickable attribute name above a level's labels; the size header makes the
// chart's bars start ordered by size, largest first.
enum class TTemplateOverlay { Label, Hint, Scale, NormLine, SortHeader, SizeHeader };

// A level of a template as the designer sees it: the caption of its group ("" for the root and the
// records level) and its overlays.
struct TTemplateLevelLayout {
  std::string Caption;
  std::vector<TTemplateOverlay> Overlays;
};

// A level of a template with the settings that make its chart type.
struct TTemplateLevel {
  TTemplateLevelLayout Layout;
  // What the designer's attribute list puts on the level; "Stacked..." makes it a stacked level.
  std::string UpdatesName;
  bool Duplicable = false;
  TDivideMethod Divide = divTraditional;
  TDirectionMethod Direction = dirmAuto;
  // Room inside the level's nodes for the labels of their children, or on the left for the value axis;
  // with the node width it decides how many automatic bins a chart of a given width shows.
  float MarginLeft = 0;
  float MarginTop = 0;
  float MarginBottom = 0;
  bool HideChildren = false;
  // A fixed width of the level's nodes; 0 lets the layout choose.
  double NodeWidth = 0;
  // How a number attribute put on the level is grouped; maAll keeps its values.
  TMapAttributeType Binning = maAll;
  // Every value of the level's attribute in every parent, records or not: the lines of a line graph
  // share their X positions.
  bool AddEmptyNodes = false;
  // Without an attribute that divides (none, no values, a metric that cannot be evaluated) the level
  // draws nothing of its own.
  bool DoNotRenderOnNone = false;
};

struct TChartTemplate {
  std::string InternalName;
  std::string DisplayName;
  TQuickStartViewType Type;
  std::vector<TTemplateLevel> Levels;
};

using enum TTemplateOverlay;

// The one place of the templates' layout. Charts made from a template and the tests find levels by
// caption and by position: "Columns:" is the third level of the vertical bar chart (a label first, the
// records below it a hint first), "X-axis:" the fourth of the line graph, the records of a list the last.
const std::vector<TChartTemplate>& ChartTemplates() {
  static const std::vector<TChartTemplate> templates = {
      {"Bar_chart",
       "Bar chart",
       qsHBar,
       {{{"", {SizeHeader}}, "", false, divNone, dirmAuto, 0, 16, 0},
        {{"Bars:", {Label, Hint, SortHeader}}, "Bars", true, divBar, dirmHorizontal, 80, 0, 0, false, 0, maAll, false,
         true},
        {{"Stacked:", {Hint}}, "Stacked", false, divTraditional, dirmHorizontal},
        {{"", {Hint}}, "", false, divTraditional, dirmHorizontal}}},
      {"Vertical_bar_chart",
       "Vertical bar chart",
       qsVBar,
       {{{"", {}}, "", false, divNone},
        {{"Bars:", {Label}}, "Bars", true, divTraditional, dirmHorizontal, 80, 16, 0},
        {{"Columns:", {Label, Hint}}, "Columns", false, divBar, dirmVertical, 0, 0, 16, false, 30},
        {{"", {Hint}}, "", false, divTraditional, dirmVertical}}},
      {"Line_graph",
       "Line graph",
       qsLine,
       {{{"", {}}, "", false, divNone},
        {{"Rows:", {Label}}, "Rows", true, divTraditional, dirmVertical, 90, 16, 0},
        {{"Lines:", {}}, "Lines", false, divMergeAllNodes},
        {{"X-axis:", {Scale, NormLine, Hint}}, "X-axis", false, divBar, dirmVertical, 0, 16, 16, true, 0, maAutoBins, true},
        {{"", {}}, "", false, divTraditional, dirmVertical}}},
      {"Cross_table",
       "Cross table",
       qsTable,
       {{{"", {}}, "", false, divNone},
        {{"Rows:", {Label}}, "Rows", true, divTraditional, dirmVertical, 80, 0, 0},
        {{"Columns:", {Label, Hint}}, "Columns", true, divTraditional, dirmHorizontal, 0, 16, 0},
        {{"", {}}, "", false, divTraditional, dirmHorizontal}}},
      // The records of a list fill their column's tile; the render draws them as one.
      {"List",
       "List",
       qsList,
       {{{"", {}}, "", false, divNone},
        {{"Rows:", {Label}}, "Rows", true, divTraditional, dirmHorizontal, 0, 16, 0},
        {{"Columns:", {Label}}, "Columns", true, divTraditional, dirmVertical, 0, 16, 0},
        {{"", {}}, "", false, divSquarify}}},
  };
  return templates;
}

// All identifiers of the templates share the first half; the second counts through the catalogue.
constexpr uint64_t TemplateUIDHigh = 0x51C7A27E0C4A2700ull;

class TTemplateBuilder {
 public:
  explicit TTemplateBuilder(TApplication& catalogue) : Catalogue(catalogue) {}

  void Build() {
    TNavInfo& nav = Catalogue.NavInfo();
    const TUID menuNode = AddGroup(nav, "Charts", niDashboardMenu, TUID::TreeRootId());
    const TUID tabNode = AddGroup(nav, "Charts", niDashboardTab, menuNode);
    for (const TChartTemplate& chart : ChartTemplates()) {
      TUID dashboardUID = NextUID();
      TDashboard* dashboard = nav.FDashboards.AddDashboard(chart.DisplayName, chart.InternalName, dashboardUID);
      AddNode(nav, tabNode, dashboard->UID(), glDashboard);
      auto item = std::make_unique<TDashboardItemView>(dashboard, chart.DisplayName, dtCenterPane);
      item->FUID = NextUID();
      item->DisplayName.SetText(chart.DisplayName);
      FillView(*item->FView, chart);
      dashboard->AddDashboardItem(std::move(item), TUID::TreeRootId());
    }
  }

 private:
  TApplication& Catalogue;
  uint64_t Counter = 0;

  TUID NextUID() { return TUID(TemplateUIDHigh, ++Counter); }

  // The navigation's own adding draws new identifiers, which may meet those of the document read
  // before under a seeded generator.
  TUID AddNode(TNavInfo& nav, const TUID& parentNode, const TUID& item, TGroupedListItemType type) {
    TSmallGroupedListItem* node = nav.FTree.AddNode(NextUID());
    node->Parent.UID = parentNode;
    node->Item.UID = item;
    node->Type = type;
    return node->NodeId;
  }

  TUID AddGroup(TNavInfo& nav, const std::string& name, TNavInfoType type, const TUID& parentNode) {
    auto group = std::make_unique<TNavInfoGroup>();
    group->FUID = NextUID();
    group->Name = name;
    group->Type = type;
    const TUID node = AddNode(nav, parentNode, group->FUID, glNavinfoGroup);
    nav.FGroups.Add(std::move(group));
    return node;
  }

  void FillView(TView& view, const TChartTemplate& chart) {
    view.FUID = NextUID();
    view.QSViewType = chart.Type;
    view.LastAppliedQS = chart.Type;
    view.LevelList.clear();
    for (const TTemplateLevel& spec : chart.Levels) {
      auto level = std::make_unique<TViewLevel>(&view);
      level->FUID = NextUID();
      Configure(*level, spec);
      view.LevelList.push_back(std::move(level));
    }
    view.RelinkLevels();
    // The records level counts each record once; the levels above add up their children.
    view.LevelList.back()->SizeMethod = smConstantSize;
    for (size_t i = 0; i < chart.Levels.size(); ++i)
      for (TTemplateOverlay kind : chart.Levels[i].Layout.Overlays) AddOverlay(*view.LevelList[i], kind);
  }

  static void Configure(TViewLevel& level, const TTemplateLevel& spec) {
    level.GUICaption = spec.Layout.Caption;
    level.GUIUpdatesAttributeName = spec.UpdatesName;
    level.GUIDuplicableLevel = spec.Duplicable;
    level.DivideMethod = spec.Divide;
    level.DirectionMethod = spec.Direction;
    level.HideChildren = spec.HideChildren;
    level.ChildrenMarginLeft = spec.MarginLeft;
    level.ChildrenMarginTop = spec.MarginTop;
    level.ChildrenMarginDown = spec.MarginBottom;
    level.WidthOfNode = spec.NodeWidth;
    level.GUIDoNotRenderOnNone = spec.DoNotRenderOnNone;
    level.AddEmptyNodes = spec.AddEmptyNodes;
    if (spec.Binning != maAll) {
      // The attribute a chart puts on the level takes this grouping.
      level.PreferredMapAttributeType = spec.Binning;
      level.MustBin = true;
    }
  }

  void AddOverlay(TViewLevel& level, TTemplateOverlay kind) {
    lu::owning_ptr<TOverlay> overlay;
    switch (kind) {
      case Label: {
        auto label = std::make_unique<TOverlayLabel>(&level);
        label->Expression.Text() = "value";
        overlay = std::move(label);
        break;
      }
      case Hint: {
        auto hint = std::make_unique<TOverlayHint>(&level);
        hint->Expression.Text() = "value";
        overlay = std::move(hint);
        break;
      }
      case Scale:
        overlay = std::make_unique<TOverlayScale>(&level);
        break;
      case NormLine:
        overlay = std::make_unique<TOverlayNormLine>(&level);
        break;
      case SortHeader:
      case SizeHeader:
        overlay = Header(level, kind);
        break;
    }
    overlay->FUID = NextUID();
    level.AddOverlay(std::move(overlay));
  }

  // An attribute's name starts above its level's label margin, in the middle of the root's top
  // margin; the size header names the bars' length below them, beside the chart's right edge.
  static lu::owning_ptr<TOverlay> Header(TViewLevel& level, TTemplateOverlay kind) {
    auto label = std::make_unique<TOverlayLabel>(&level);
    label->NodeVerticalExpression.Text() = "root";
    if (kind == SizeHeader) {
      label->Name = "Size header";
      label->Expression.Text() = "'Size'";
      label->PositionX = lpxRightOfVisualization;
      label->PositionY = lpyTopOfBottomMargin;
      // Below the bars is no header place of its own; the flag makes it one.
      label->IsSortHeader = true;
    } else {
      label->Name = "Attribute Header";
      label->Expression.Text() = "levelattributename";
      label->PositionX = lpxLeftOfLeftMargin;
      label->PositionY = lpyCenterOfTopMargin;
      // A header stays within its level's label margin, so that the headers of nested levels never
      // cover one another.
      label->Clip = true;
      label->LabelMarginLeft = 0;
      label->LabelMarginRight = 0;
    }
    return label;
  }
};

}  // namespace

void AddChartTemplates(TApplication& catalogue) { TTemplateBuilder(catalogue).Build(); }

}  // namespace DudizezAzevoz

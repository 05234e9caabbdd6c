/*
 * Renders a dashboard's view item and checks the view against the result: its size attribute and
 * default sort overlay, then for each level the attribute, the expressions and the overlays.
 * CheckViewItem renders first and hands the render to CheckViewLevel, which looks up the matching
 * tree level and packs it into the context that the overlay checks share. Stored settings are read
 * from the view's own objects and drawn values from the render's tree, so nothing here works
 * before the render has run. Expressions that are not in use are still passed on together with the
 * manager, with their check switched off.
 */
#include "SysUtils.h"
#include "UAssert.h"
#include "checks/UApplicationIssueScan.h"
#include "checks/UControlChecks.h"
#include "checks/UDashboardChecks.h"
#include "checks/UExpressionChecks.h"
#include "checks/UUsedExpressionManager.h"
#include "controls/UControlSelector.h"
#include "controls/UFilterPeriod.h"
#include "controls/UTableItemControl.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemView.h"
#include "model/UDashboardItemOrSettings.h"
#include "model/UDependencyCallback.h"
#include "model/UDisplaySettings.h"
#include "model/UExpressionString.h"
#include "model/UModelReader.h"
#include "rendering/URenderView.h"
#include "service/UProfileTiming.h"
#include "service/UProgressIndicator.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "ukiv/UKiv.h"
#include "views/UOverlay.h"
#include "views/UOverlayLabel.h"
#include "views/UOverlayLines.h"
#include "views/UOverlayScale.h"
#include "views/UOverlayShapes.h"
#include "views/UTree.h"
#include "views/UTreeLevel.h"
#include "views/UTreeLevelOverlays.h"
#include "views/UView.h"
#include "views/UViewLayout.h"
#include "views/UViewLevel.h"

#include <optional>
#include <set>

namespace DudizezAzevoz {

namespace {

// What the checks of one level pass to each expression check.
struct TLevelContext {
  IModelReader& Application;
  TDashboardItem& Item;
  TRenderView& Render;
  // Null when the render has no tree or an empty one. When the tree lacks the level being checked,
  // this is the tree's first level instead, so it need not match the level.
  TTreeLevel* TreeLevel;
  const TApplicationIssueCallback& Report;
  // May be null, so a direct use has to test it first, as CheckLabel does.
  TUsedExpressionManager* Manager;

  // The two flags are independent: check tells whether the expression is to be checked at all,
  // recorded whether the application lists it. The second is passed on inverted. Overlay
  // expressions leave it at true, while some level expressions are listed only under certain
  // settings.
  void Check(const TExpressionString& expression, TKiv* compiled, const std::string& xmlTag, const std::string& path,
             const TJSONObject& ref, bool check, bool recorded = true) const {
    // The table the render is working on goes before the item's own, the same choice CheckViewItem
    // makes for the default sort.
    TTable* table = Render.FCurrentTable != nullptr ? Render.FCurrentTable : Item.GetTable();
    // Node 0 stands for the whole level: an expression is checked once per level, not once per
    // node.
    CheckExpression(expression, compiled, TTreeMapNodeConst{0, TreeLevel}, table, &Application.MultiDataSet(),
                    TDashboardItemOrSettings::ForItem(&Item), &ApplicationFormatSettings(Application), "", path, ref,
                    NoDependencyTracking, FixXMLTags(xmlTag, Report), Manager, check, !recorded);
  }
};

// A size of 0 is tolerated only while the visibility is vbNone.
bool FontSizeMissing(int32_t size, TVisibility visibility) { return size == 0 && visibility != vbNone; }

void CheckLabel(const TLevelContext& context, TOverlayLabel& label, const std::string& path, const TJSONObject& ref) {
  // A bullet as the label's whole text, whatever blanks and comments surround it.
  if (label.Expression.IsSameExpression(nullptr, "'\xE2\x80\xA2'") && label.WordEllipsisNEW)
    ReportIssue(context.Report, ref, path, "Ellipsis for 'dot' overlays should be disabled.", pmGenericWarning);
  // Overlay expressions are passed without a compiled form, unlike those of a level, which bring
  // the one held by the tree level.
  context.Check(label.NodeHorizontalExpression, nullptr, "NodeHorizontalExpression", path + ".Label", ref, true);
  context.Check(label.NodeVerticalExpression, nullptr, "NodeVerticalExpression", path + ".Label", ref, true);
  context.Check(label.ColorExpression, nullptr, "ColorExpression", path + ".Label", ref, true);
  context.Check(label.Expression, nullptr, "Expression", path + ".Label", ref, true);
  if (FontSizeMissing(label.LabelFont.Size, label.Visibility))
    ReportIssue(context.Report, ref, path, "Size of font should be greater than 0.", pmGenericWarning);
  // The render draws the tree level's copy of the label: that copy holds the settings its values were
  // shown with. A render that changed nothing drew nothing, so the copy's first node text is asked
  // for. A maximum the label leaves open is the inherited one, so it counts as well.
  TOverlayLabel* drawn = &label;
  // Without a tree level, or when it holds no label with this UID, drawn stays the view's own
  // label. That includes the case where the tree level is only the substitute chosen by
  // CheckViewLevel.
  if (TTreeLevel* treeLevel = context.TreeLevel)
    if (auto* copy = dynamic_cast<TOverlayLabel*>(treeLevel->FindOverlay(label.UID()))) {
      drawn = copy;
      // Node 0 exists only if the level has nodes, hence the count test. The returned text is not
      // wanted; the call is made for what it leaves in the copy, and the valid flag is read again
      // below.
      if (!copy->FEffectiveValid && treeLevel->LevelNodesCount > 0)
        treeLevel->EvaluateNodeText(0, *copy, NoDependencyTracking);
    }
  const TDisplaySettings& shown = drawn->FEffectiveDisplaySettings;
  // Settings that are still not valid, as may happen on a level without nodes, are not compared at
  // all. Equal limits pass: 2 and 2 is accepted, 3 and 2 is reported.
  if (drawn->FEffectiveValid && shown.MinDecimals > shown.MaxDecimals)
    ReportIssue(context.Report, ref, path, "Minimum decimals to display is higher than the maximum.",
                pmFaultyDisplaySettings);
  const auto deprecated = [&](const char* where) {
    ReportIssue(
        context.Report, ref, path,
        std::string(where) + " of visualization positioning is deprecated, please position on root node instead.",
        pmDeprecated);
  };
  // The horizontal and vertical positions are tested separately, so a label at the left and the
  // top gives two issues, while one centered both ways gives a single "center" issue.
  if (label.PositionX == lpxLeftOfVisualization) deprecated("left");
  if (label.PositionX == lpxRightOfVisualization) deprecated("right");
  if (label.PositionX == lpxCenterOfVisualization || label.PositionY == lpyCenterOfVisualization) deprecated("center");
  if (label.PositionY == lpyTopOfVisualization) deprecated("top");
  if (label.PositionY == lpyBottomOfVisualization) deprecated("bottom");
  // Labels never sort by their values: the sort expression of their display settings is not used.
  if (context.Manager != nullptr) context.Manager->MarkScanned(label.DisplaySettings.SortExpressionValue);
}

void CheckIcon(const TLevelContext& context, TOverlayIcon& icon, const std::string& path, const TJSONObject& ref) {
  // Each of the two expressions is checked only while its method selects it. Otherwise the call is
  // still made, with check false, so that the expression and the manager reach the expression
  // check in either case.
  context.Check(icon.ImageMethodExpression, nullptr, "ImageMethodExpression", path + ".Icon", ref,
                icon.ImageMethod == acExpression);
  context.Check(icon.SizeExpression, nullptr, "SizeExpression", path + ".Icon", ref, icon.SizeMethod == smIExpression);
  const char* method = nullptr;
  // Only the five aggregate methods set a name. For the others, acExpression among them, the
  // pointer stays null and no issue follows.
  switch (icon.ImageMethod) {
    case acCount:
      method = "Count";
      break;
    case acSum:
      method = "Sum";
      break;
    case acMin:
      method = "Minimum";
      break;
    case acMax:
      method = "Maximum";
      break;
    case acMean:
      method = "Mean";
      break;
    default:
      break;
  }
  if (method != nullptr)
    ReportIssue(context.Report, ref, path, std::string("Icon method '") + method + "' is deprecated.", pmDeprecated);
}

// A date category axis maps its categories to dates in a straight line; categories whose dates leave
// gaps or run backwards draw a misleading axis.
void CheckScaleRanges(const TLevelContext& context, const TOverlayScale& scale, const std::string& path,
                      const TJSONObject& ref) {
  TTreeLevel* treeLevel = context.TreeLevel;
  // With no tree level there is no drawn axis to judge.
  if (treeLevel == nullptr) return;
  auto* copy = dynamic_cast<TOverlayScale*>(treeLevel->FindOverlay(scale.UID()));
  LU_ASSERT_MSG(copy != nullptr, "invalid cast: wrong type or null");
  // Only a date category axis on a level divided by an attribute goes on to the layout steps
  // below; other scales end here.
  if (!copy->IsCategoryDateAxis || treeLevel->DivisionAttribute == nullptr) return;
  // The placements are made per picture from the laid-out nodes of the level above, into the axis
  // slots the render assigned; without them the level drew no axis.
  // The slots are set anew from the levels' present overlays: a render that updated the levels
  // replaced the overlays that slots of an earlier layout point at.
  for (TTreeLevel* level = treeLevel; level != nullptr; level = level->Down) AssignAxisScaleOverlays(*level);
  // This level prepares its scales before the level above computes them. A top level has nothing
  // above it, so both steps are skipped and the loop below runs over whatever entries the index
  // already holds.
  if (treeLevel->Up != nullptr) {
    treeLevel->PrepareScales();
    treeLevel->Up->ComputeScales();
  }
  // Each entry is judged separately, so three entries that are not linear report the same message
  // three times.
  for (const TOverlayIndexValue& element : copy->FIndex.Entries())
    if (!treeLevel->IsLinearScale(*copy, element))
      ReportIssue(context.Report, ref, path,
                  "Scale is not a consecutive value range, please use binning or note the 'addonlyemptynodes' "
                  "settings.",
                  pmGenericWarning);
}

// Builds the path and reference that the overlay's issues share, checks the visibility expression,
// which all kinds have, and then follows the first branch whose type fits. A kind without a branch
// gets the visibility check alone.
void CheckOverlay(const TLevelContext& context, TOverlay& overlay, size_t position, const std::string& levelPath) {
  // Cancelling leaves by an exception, so the remaining overlays and levels are not visited.
  // Testing here as well as per level keeps the wait short in a view with many overlays.
  ThrowIfScanCanceled();
  TProfileTiming timing("CheckOverlay", overlay.Name, ptcDetailScanForApplicationIssues, overlay.UID());
  // Positions count from zero but the substitute name from one: an unnamed overlay at position 0
  // becomes "Overlay(1)".
  const std::string name = overlay.Name.empty() ? "Overlay(" + std::to_string(position + 1) + ")" : overlay.Name;
  const std::string path = levelPath + "." + name;
  TJSONObject ref;
  ref.Add("itemid", overlay.UID().ToString());
  ref.Add("dashboardItemId", context.Item.UID().ToString());
  const TDashboard* dashboard = context.Item.GetDashboard();
  // The key is added even for an item without a dashboard, with an empty text, so a reference has
  // the same keys in both cases.
  ref.Add("dashboardid", dashboard != nullptr ? dashboard->UID().ToString() : std::string());
  context.Check(overlay.VisibilityExpression, nullptr, "VisibilityExpression", path + ".Visibility expression", ref,
                true);
  if (auto* label = dynamic_cast<TOverlayLabel*>(&overlay)) return CheckLabel(context, *label, path, ref);
  if (auto* icon = dynamic_cast<TOverlayIcon*>(&overlay)) return CheckIcon(context, *icon, path, ref);
  if (auto* rectangle = dynamic_cast<TOverlayRectangle*>(&overlay)) {
    context.Check(rectangle->NodeExpressionLeft, nullptr, "NodeExpressionLeft", path + ".Rectangle", ref, true);
    context.Check(rectangle->NodeExpressionTop, nullptr, "NodeExpressionTop", path + ".Rectangle", ref, true);
    context.Check(rectangle->NodeExpressionRight, nullptr, "NodeExpressionRight", path + ".Rectangle", ref, true);
    context.Check(rectangle->NodeExpressionBottom, nullptr, "NodeExpressionBottom", path + ".Rectangle", ref, true);
    return;
  }
  if (auto* line = dynamic_cast<TOverlayNormLine*>(&overlay)) {
    context.Check(line->NormExpression, nullptr, "NormExpression", path + ".Line", ref, true);
    context.Check(line->NormEndExpression, nullptr, "NormEndExpression", path + ".Line", ref, true);
    context.Check(line->ColorExpression, nullptr, "ColorExpression", path + ".Line", ref, true);
    return;
  }
  if (auto* scale = dynamic_cast<TOverlayScale*>(&overlay)) {
    // The range check may return early at several points; the font test still follows.
    CheckScaleRanges(context, *scale, path, ref);
    if (FontSizeMissing(scale->ScaleFont.Size, scale->Visibility))
      ReportIssue(context.Report, ref, path, "Size of font should be greater than 0.", pmGenericWarning);
    return;
  }
  if (auto* hint = dynamic_cast<TOverlayHint*>(&overlay)) {
    context.Check(hint->Expression, nullptr, "Expression", path + ".Hint", ref, true);
    if (FontSizeMissing(hint->Font.Size, hint->Visibility))
      ReportIssue(context.Report, ref, path, "Size of font should be greater than 0.", pmGenericWarning);
  }
}

}  // namespace

void CheckViewItem(IModelReader& application, TDashboardItem& item, TRenderDashboardItem* render,
                   const TJSONObject& itemRef, const std::string& itemPath, const TApplicationIssueCallback& report,
                   TUsedExpressionManager* manager) {
  ThrowIfScanCanceled();
  auto* viewItem = dynamic_cast<TDashboardItemView*>(&item);
  // Other kinds of item leave here, before the render is looked at, so for them the render may be
  // null. For a view item it has to be a TRenderView.
  if (viewItem == nullptr) return;
  auto* renderView = dynamic_cast<TRenderView*>(render);
  LU_ASSERT_MSG(renderView != nullptr, "invalid cast: wrong type or null");
  // The current table, the tree and the drawn overlay settings used below are results of this
  // call. Its arguments are constants, so the findings do not vary with the size of a viewer's
  // window.
  renderView->RenderView(1000, 1000, false, 0, 0);
  TView& view = *viewItem->FView;
  // An empty result means there is nothing to report. The data type goes into the message only
  // when the attribute is present but of a type that is not allowed.
  if (const std::optional<TSizeAttributeProblem> problem = CheckSizeAttribute(view))
    ReportIssue(report, itemRef, itemPath + ".SizeAttributeName",
                problem->Missing
                    ? "A size attribute must be set."
                    : "Size attribute is of a type that is not allowed: " + DataTypeDisplayName(problem->DataType),
                pmGenericError);
  TTable* table = renderView->FCurrentTable != nullptr ? renderView->FCurrentTable : item.GetTable();
  CheckExpressionOnTable(application, view.Settings.DefaultSortOverlayName, table,
                         TDashboardItemOrSettings::ForItem(&item), -1, "",
                         itemPath + ".DefaultSortOverlayName", itemRef, report, manager, false, adtUnknown);
  // The UIDs are collected first and each level is looked up again at its turn, so a level that is
  // gone by then is skipped and a UID that occurs twice is checked once. The set sorts by UID, so
  // issues do not follow the order of the levels in the view.
  std::set<TUID> levels;
  for (const TViewLevel* level : view.GetLevels()) levels.insert(level->UID());
  for (const TUID& uid : levels)
    if (TViewLevel* level = view.FindLevel(uid))
      CheckViewLevel(application, *level, item, itemPath, *renderView, report, manager);
}

// Works on two objects for the same level: the view level holds the stored settings, the tree
// level what the render made of them. The level's View pointer must be set.
void CheckViewLevel(IModelReader& application, TViewLevel& level, TDashboardItem& item, const std::string& itemPath,
                    TRenderView& render, const TApplicationIssueCallback& report, TUsedExpressionManager* manager) {
  TProfileTiming timing("CheckViewLevel", "Start", ptcDetailScanForApplicationIssues, level.UID());
  ThrowIfScanCanceled();
  TTableItem* attribute = application.MultiDataSet().GetAttributeByUID(level.GetAttributeRef().UID);
  TView& view = *level.View;
  // The position in the view, counted from zero; it stays 0 if the view does not list the level.
  int32_t number = 0;
  const std::vector<TViewLevel*> viewLevels = view.GetLevels();
  for (size_t i = 0; i < viewLevels.size(); ++i)
    if (viewLevels[i] == &level) number = static_cast<int32_t>(i);
  TTree* tree = render.Tree.get();
  const int32_t treeLevels = tree != nullptr ? tree->LevelCount() : 0;
  std::string name = attribute != nullptr ? attribute->FullDisplayName() : std::string();
  // With three tree levels, a level without attribute at number 2 is called "Records", as 2 + 1
  // equals 3; at number 0 or 1 it is "None". Without a tree the count is 0, which number + 1
  // cannot equal, so the name is "None" as well.
  if (attribute == nullptr) name = number + 1 == treeLevels ? "Records" : "None";
  const std::string path = itemPath + "." + name;
  TJSONObject ref;
  ref.Add("itemid", level.UID().ToString());
  ref.Add("dashboardItemId", item.UID().ToString());
  const TDashboard* dashboard = item.GetDashboard();
  ref.Add("dashboardid", dashboard != nullptr ? dashboard->UID().ToString() : std::string());
  const std::string numberText = std::to_string(number);
  // The last level is exempt from the attribute rules: it may lack an attribute even when
  // MustHaveAttribute is set.
  if (level.NextLevel != nullptr) {
    if (attribute != nullptr) {
      const TAttributeDataTypeSet types = AttributeDataTypes(application, *attribute);
      // May be null; the message below then names the attribute itself, and the control test is
      // passed over.
      TTableItem* resolved = attribute->ResolveForTable(0, nullptr);
      // An attribute can have more than one data type, and each is held against the level
      // separately: two that are not allowed give two issues.
      for (int32_t t = 0; t < TAttributeDataType::Count; ++t) {
        const TAttributeDataType type = TAttributeDataType::FromInt(t);
        if (!types.Contains(type) || level.AcceptsDataTypes.Contains(type)) continue;
        if (type == adtUnknown && level.MustHaveAttribute) continue;
        ReportIssue(report, ref, path,
                    "Level " + numberText + "'s attribute \"" +
                        (resolved != nullptr ? resolved : attribute)->ListName() +
                        "\" is of a type that is not allowed: " + DataTypeDisplayName(type) + ".",
                    pmGenericError);
      }
      TTableItemControl* control = resolved != nullptr ? resolved->AsControl() : nullptr;
      // Period filters and control selectors are the two controls accepted as a level's attribute.
      // An attribute that is no control gives null here and passes.
      if (control != nullptr && dynamic_cast<TFilterPeriod*>(control) == nullptr &&
          dynamic_cast<TControlSelector*>(control) == nullptr)
        ReportIssue(report, ref, path,
                    "Setting a filter as a level " + numberText +
                        "'s table item  filter is not supported. (Filters can be used in expressions which can be used "
                        "on levels.)",
                    pmGenericError);
    } else if (level.MustHaveAttribute) {
      ReportIssue(report, ref, path, "Level \"" + level.GetEffectiveCaption() + "\" must have an attribute.",
                  pmGenericError);
    }
  }
  TTreeLevel* treeLevel = nullptr;
  if (tree != nullptr)
    for (const auto& candidate : tree->TreeLevels)
      if (candidate->UID() == level.UID()) treeLevel = candidate.get();
  const bool found = treeLevel != nullptr;
  // The first tree level is only a substitute that gives the context something to refer to.
  // Because found stays false, the level expressions below are then passed on without being
  // checked against a level that is not theirs.
  if (!found && tree != nullptr && !tree->TreeLevels.empty()) treeLevel = tree->TreeLevels.front().get();
  const TLevelContext context{application, item, render, treeLevel, report, manager};
  if (treeLevel != nullptr) {
    const TTreeLevel& tl = *treeLevel;
    const TViewSettings& settings = view.Settings;
    // The user size settings matter for four divide methods, or when the level's size expression
    // uses the identifier "size". That text is searched only while the size method is
    // smExpression, since an expression that is not in use says nothing about sizing.
    const bool userSizing =
        tl.DivideMethod == divScatterplot || tl.DivideMethod == divWaterfall || tl.DivideMethod == divBar ||
        tl.DivideMethod == divGanttChart ||
        (tl.SizeMethod == smExpression && ExpressionUsesIdentifier(level.SizeExpression.Text(), item.GetTable(), {"size"}));
    // The application lists a level's sort, size and visibility expressions only while they are in
    // use, so only then are they marked.
    const auto check = [&](const TExpressionString& expression, const std::unique_ptr<TKiv>& compiled,
                           const char* xmlTag, const char* description, bool on, bool recorded = true) {
      context.Check(expression, compiled.get(), xmlTag, path + "." + description, ref, found && on, recorded);
    };
    // Whether to check follows the tree level's method, whether it is recorded follows the stored
    // one, and the two can differ. If the level stores soExpression but the tree level ended up
    // with another method, the expression is recorded but not checked.
    check(level.SortExpression, tl.SortExpressionObj, "SortExpression", "Sort expression",
          tl.SortMethod == soExpression, level.SortMethod == soExpression);
    check(level.BackgroundColorExpression, tl.BackgroundColorExpressionObj, "BackgroundColorExpression",
          "Background color expression", tl.BackgroundColorType == bgcExpression);
    check(level.SizeExpression, tl.SizeExpressionObj, "SizeExpression", "Size expression",
          tl.SizeMethod == smExpression, level.SizeMethod == smExpression);
    check(level.VisibilityFilterExpression, tl.VisibilityFilterExpressionObj, "VisibilityFilterExpression",
          "Visibility expression", true, level.UseVisibilityFilterExpression);
    // The color expression belongs to the view, so it is handled with the last tree level alone;
    // doing it at each level would repeat its issues. The tree cannot be null here, because the
    // tree level was taken from it.
    const bool last = &tl == tree->TreeLevels.back().get();
    if (last) check(settings.ColorExpression, tl.ColorExpressionObj, "ColorExpression", "Color expression", true);
    // These three belong to the view too, but are passed on for each level found in or substituted
    // from the tree. As userSizing is worked out per level, the same expression can be checked at
    // one level and passed unchecked at another.
    check(settings.UserSizeExpression, tl.UserSizeExpressionObj, "UserSizeExpression", "size expression",
          userSizing && settings.UserSizeMethod == usersizeCustom);
    check(settings.UserSizeMinExpression, tl.UserSizeMinExpressionObj, "UserSizeMinExpression", "Min size expression",
          userSizing && settings.UserSizeUseMinExpression);
    check(settings.UserSizeMaxExpression, tl.UserSizeMaxExpressionObj, "UserSizeMaxExpression", "Max size expression",
          userSizing && settings.UserSizeUseMaxExpression);
  }
  timing.Next("Overlays");
  // The overlays are the stored ones, so they are visited even when the render has no tree; the
  // context then carries a null tree level.
  for (size_t i = 0; i < level.Overlays.size(); ++i) {
    TOverlay& overlay = *level.Overlays[i];
    if (tree != nullptr) tree->CreateOverlayExpressions(&overlay);
    CheckOverlay(context, overlay, i, path);
  }
}

}  // namespace DudizezAzevoz

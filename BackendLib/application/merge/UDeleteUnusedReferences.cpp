// Clearing the references and expressions that a setting's mode does not use: left behind when the
// designer switched the mode, they would still count as uses of the attributes they name.

#include "actions/UActionStepExpression.h"
#include "actions/UTableItemAction.h"
#include "application/document/UApplication.h"
#include "attributes/UAttributeAggregate.h"
#include "controls/UTableItemControl.h"
#include "dashboards/UNavInfo.h"
#include "data/UAttributeDatasource.h"
#include "data/UTableDatasource.h"
#include "data/UTablePersistent.h"
#include "model/UDependencyCallback.h"
#include "model/UExpressionString.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "views/UOverlay.h"
#include "views/UOverlayLabel.h"
#include "views/UOverlayLines.h"
#include "views/UOverlayScale.h"
#include "views/UView.h"
#include "views/UViewLevel.h"
#include "views/UViewSettings.h"

#include <memory>
#include <vector>

namespace DudizezAzevoz {

namespace {

// An expression of only blanks and comments counts as empty and is left as it is.
void Empty(TExpressionString& expression) {
  // The check leaves an expression that already counts as empty untouched, including its text.
  if (!expression.IsEmpty()) expression.Clear();
}

void Reset(TUIDAndName& reference) {
  reference.UID = TUID();
  reference.Name.clear();
}

// Goes by the overlay's real type; an overlay of another type is left as it is.
void ClearUnusedOverlayReferences(TOverlay& overlay) {
  if (auto* label = dynamic_cast<TOverlayLabel*>(&overlay)) {
    // Only the fixed method draws the label without its colour expression and colour attribute.
    if (label->ColorMethod == lcFixed) {
      Empty(label->ColorExpression);
      Reset(label->ColorAttributeID);
    }
  } else if (auto* icon = dynamic_cast<TOverlayIcon*>(&overlay)) {
    // Worked through the three lines: acExpression keeps the expression and ImageMap but loses
    // ImageAggragateMap; acAction and acCustom lose all three; another method loses just the
    // expression.
    if (icon->ImageMethod != acExpression) Empty(icon->ImageMethodExpression);
    if (icon->ImageMethod == acAction || icon->ImageMethod == acCustom) Reset(icon->ImageMap);
    if (icon->ImageMethod == acExpression || icon->ImageMethod == acAction || icon->ImageMethod == acCustom)
      Reset(icon->ImageAggragateMap);
    if (icon->SizeMethod != smIExpression) Empty(icon->SizeExpression);
  } else if (auto* norm = dynamic_cast<TOverlayNormLine*>(&overlay)) {
    // lcExpression keeps both the expression and the attribute, lcFixed drops both, and another
    // value drops the expression alone.
    if (norm->UseAttributeColor != lcExpression) Empty(norm->ColorExpression);
    if (norm->UseAttributeColor == lcFixed) Reset(norm->ColorAttributeName);
  }
}

// Clears by mode, first in the view's settings, then per level and per overlay. The modes
// themselves are not changed, so what the view uses stays as it was.
void ClearUnusedViewReferences(const TDependencyCallback& callback, TView& view) {
  TViewSettings& settings = view.Settings;
  if (!settings.UserSizeUseMinExpression) Empty(settings.UserSizeMinExpression);
  if (!settings.UserSizeUseMaxExpression) Empty(settings.UserSizeMaxExpression);
  // The custom method works from the expression, the others from the attribute. The resolved item
  // pointer is cleared along with the reference, or it would go on naming the attribute.
  if (settings.UserSizeMethod == usersizeCustom) {
    Reset(settings.UserSizeAttribute);
    settings.UserSizeAttributeItem = nullptr;
  } else {
    Empty(settings.UserSizeExpression);
  }
  // cmExpression keeps the attribute as well as the expression, so the attribute is cleared for
  // neither of these two modes; cmAttribute loses only the expression, on the next line.
  if (settings.ColorMethod != cmAttribute && settings.ColorMethod != cmExpression) {
    Reset(settings.ColorAttribute);
    settings.ColorAttributeItem = nullptr;
  }
  if (settings.ColorMethod != cmExpression) Empty(settings.ColorExpression);
  // The period type as the view's table decides it; a view without a table has only its own setting.
  const TTable* table = view.GetTable();
  const TPeriodFilterPrevious previous =
      table ? settings.GetPeriodPreviousType(*table, callback) : settings.GetPeriodPreviousType();
  if (previous != pfpXPrevious) Empty(settings.NumPeriodPreviousExpression);
  // Each level has its own switches. The background is stricter than the view's colour: both its
  // attribute and its expression go unless the type is bgcExpression.
  for (TViewLevel* level : view.GetLevels()) {
    if (!level->UseVisibilityFilterExpression) Empty(level->VisibilityFilterExpression);
    if (level->SortMethod != soExpression) Empty(level->SortExpression);
    if (level->SizeMethod != smExpression) Empty(level->SizeExpression);
    if (level->BackgroundColorType != bgcExpression) {
      Reset(level->BackgroundColorAttribute);
      Empty(level->BackgroundColorExpression);
    }
    for (const auto& overlay : level->Overlays) ClearUnusedOverlayReferences(*overlay);
  }
}

// The deprecated set-attribute steps that write to a persistent table's attributes become row steps
// at the same place, with the same target and value.
void ConvertSetAttributeSteps(TMultiDataSet& dataSet, TTableItemAction& action) {
  // The new step goes in at i and pushes the old one to i + 1, which is then removed by UID. With
  // steps A, S, B and i = 1 the list becomes A, R, S, B and then A, R, B, so the loop goes on at
  // B.
  for (size_t i = 0; i < action.ActionSteps().size(); ++i) {
    const auto* old = dynamic_cast<const TActionStepSetAttribute*>(action.ActionSteps()[i].get());
    if (!old) continue;
    // A step whose target is gone, is not a datasource attribute or lies outside a persistent
    // table keeps its old form.
    const auto* target = dynamic_cast<TAttributeDatasource*>(dataSet.GetAttributeByUID(old->FAttributeRef.UID));
    if (!target || !dynamic_cast<TTablePersistent*>(target->Table())) continue;
    auto row = std::make_unique<TActionStepDBSetRowAttribute>();
    row->SetReference(asrRowAttribute, old->FAttributeRef.UID);
    row->SetExpressionText(0, old->Expression(0).Text());
    // Copied before the list is changed, because the old step, which the UID belongs to, goes away
    // during the removal.
    const TUID oldUID = old->UID();
    action.AddActionStep(std::move(row), static_cast<int32_t>(i));
    action.RemoveActionStep(oldUID);
  }
}

}  // namespace

// Clears attributes, then dashboard views, then the views inside aggregates, and converts action
// steps last. The table list is taken once, as none of these steps adds or removes a table.
void TApplication::DeleteUnusedReferences(const TDependencyCallback& callback) {
  const std::vector<TTable*> tables = MultiDataSet().GetTables();
  for (TTable* table : tables) {
    const bool dataSource = dynamic_cast<TTableDatasourceCommon*>(table) != nullptr;
    for (int32_t i = 0; i < table->AttributeCount(); ++i) {
      TTableItem* item = table->AttributeAt(i);
      // FSortExpression is a reference by UID and name, not an expression text, hence Reset and
      // not Empty.
      if (auto* control = dynamic_cast<TTableItemControl*>(item); control && !control->FUseSortExpression)
        Reset(control->FSortExpression);
      // The two per-expression anonymize types need the expression; for the others it is cleared,
      // provided the table is a datasource table.
      if (auto* attribute = dynamic_cast<TAttributeDatasource*>(item); attribute && dataSource)
        if (attribute->FAnonymizeType != atExpressionPerValue && attribute->FAnonymizeType != atExpressionPerTile)
          Empty(attribute->FAnonymizeExpression);
    }
  }
  for (TView* view : NavInfo().FDashboards.GetAllViewItems()) ClearUnusedViewReferences(callback, *view);
  for (TTable* table : tables) {
    // Aggregates carry a view of their own that the dashboards' list need not contain, so they get
    // the same clearing. One without a view is skipped.
    std::vector<TTableItem*> items;
    for (int32_t i = 0; i < table->AttributeCount(); ++i) items.push_back(table->AttributeAt(i));
    for (TTableItem* item : items)
      if (auto* aggregate = dynamic_cast<TAttributeAggregate*>(item))
        if (TView* view = aggregate->GetViewForTree()) ClearUnusedViewReferences(callback, *view);
  }
  for (TTable* table : tables) {
    // The items are copied out of the table first, so the conversion does not run while the table
    // is being indexed.
    std::vector<TTableItem*> items;
    for (int32_t i = 0; i < table->AttributeCount(); ++i) items.push_back(table->AttributeAt(i));
    for (TTableItem* item : items)
      if (auto* action = dynamic_cast<TTableItemAction*>(item)) ConvertSetAttributeSteps(MultiDataSet(), *action);
  }
}

}  // namespace DudizezAzevoz

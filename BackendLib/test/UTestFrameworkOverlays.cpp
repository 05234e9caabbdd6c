// The fixture's edits of view levels and overlays straight on the model, and the variants that change
// every editable setting of an overlay so that two edited copies differ in each of them.
#include "lu/assert_not_null.h"
#include "model/UFontSettings.h"
#include "model/UIcon.h"
#include "test/UTestFramework.h"
#include "views/UOverlay.h"
#include "views/UOverlayLabel.h"
#include "views/UOverlayLines.h"
#include "views/UOverlayScale.h"
#include "views/UOverlayShapes.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

namespace DudizezAzevoz {

namespace {

// The decimal text serves as the expression in the variants, so v = 2 stores "2".
std::string VariantText(int32_t v) { return std::to_string(v); }
// Folds v into 0, 1 or 2 for settings with three states. Values other than 0 and 1 all become 2,
// so variants 2 and 3 would not differ in these settings.
int32_t Three(int32_t v) { return v == 0 ? 0 : v == 1 ? 1 : 2; }
// The counterpart of Three for settings numbered from 1: v = 0, 1, 2 gives 1, 2, 3.
int32_t Pos(int32_t v) { return v == 0 ? 1 : v == 1 ? 2 : 3; }

// Rebuilds the colour with TestColor and compares type and value; the UID must be empty, as
// TestColor leaves it.
bool IsGrey(const TLUColor& color, int32_t v) {
  const TLUColor grey = TestColor(v);
  return color.Type == grey.Type && color.UID.empty() && color.Color == grey.Color;
}

// Equal minimum and maximum fix the number of decimals at v.
TDisplaySettings VariantDisplaySettings(int32_t v) {
  TDisplaySettings settings;
  settings.MinDecimals = v;
  settings.MaxDecimals = v;
  return settings;
}

}  // namespace

// Returns the first level with this caption and throws when there is none, so callers never get
// null.
TViewLevel* TTester::FindLevel(TView* view, const std::string& caption) {
  for (TViewLevel* level : lu::assert_not_null(view)->GetLevels())
    if (level->GUICaption == caption) return level;
  throw std::runtime_error("Level not found: " + caption);
}

void TTester::AddLevel(TView* view, const std::string& caption, int32_t index) {
  auto level = std::make_unique<TViewLevel>(view);
  level->GUICaption = caption;
  // The caption doubles as the attribute name, so it should name the attribute the level is meant
  // to group by.
  level->GUIUpdatesAttributeName = caption;
  // The view takes over the new level; the local pointer is empty after the move.
  view->InsertLevel(std::move(level), index);
}

void TTester::RemoveLevel(TView* view, const std::string& caption) { view->RemoveLevel(FindLevel(view, caption)); }

// Reorders the level list directly, then has the view relink its levels.
void TTester::MoveLevelToSecond(TView* view, const std::string& caption) {
  const TViewLevel* level = FindLevel(view, caption);
  // The scan compares pointers and has no end test, so it needs the level returned by FindLevel to
  // be an entry of LevelList.
  int32_t from = 0;
  while (view->LevelList[static_cast<size_t>(from)].get() != level) ++from;
  // Index 1 is the second place, so moving a level from further down leaves the first one where it
  // is.
  TView::MoveListElement(view->LevelList, from, 1);
  // This has to follow the move, since the links must reflect the new order.
  view->RelinkLevels();
}

// Gives the levels predictable captions for FindLevel. The view needs at least one level, because
// front and back are not valid on an empty list.
void TTester::NameLevels(TView* view) {
  const std::vector<TViewLevel*> levels = lu::assert_not_null(view)->GetLevels();
  for (size_t i = 0; i < levels.size(); ++i) levels[i]->GUICaption = "level" + std::to_string(i);
  // The first and last names overwrite the numbered ones: four levels end up as root, level1,
  // level2, records. With a single level the last assignment wins and it is called records.
  levels.front()->GUICaption = "root";
  levels.back()->GUICaption = "records";
}

// The pointer returned is still owned by the level's list, so it is invalid once that overlay is
// removed.
TOverlay* TTester::FindOverlay(TViewLevel* level, const std::string& name) {
  for (const auto& overlay : lu::assert_not_null(level)->Overlays)
    if (overlay->Name == name) return overlay.get();
  throw std::runtime_error("Overlay not found: " + name);
}

void TTester::AddOverlay(TViewLevel* level, const TOverlayKind& kind, const std::string& name) {
  // The kind's name selects the class to create, and the level is passed along as its context.
  lu::owning_ptr<TOverlay> overlay = CreateOverlayByTypeName(kind.Name, level);
  overlay->Name = name;
  overlay->FLevel = level;
  // Ownership moves from one smart pointer type to the other: release gives the overlay up and the
  // new unique_ptr takes it at once, leaving a single owner.
  level->Overlays.Add(std::unique_ptr<TOverlay>(overlay.release()));
}

void TTester::RemoveOverlay(TViewLevel* level, const std::string& name) {
  level->RemoveOverlay(FindOverlay(level, name));
}

// Writes settings derived from v. The casts are separate tests, not an else chain, so an overlay
// whose class inherits from several of these types gets each matching block. Use 0, 1 and 2 for v
// to keep the three-state settings distinct.
void TTester::EditOverlay(TViewLevel* level, const std::string& name, int32_t v) {
  TOverlay* overlay = FindOverlay(level, name);
  overlay->VisibilityExpression.Text() = VariantText(v);
  overlay->Visibility = TVisibility::FromInt(Three(v));
  if (auto* area = dynamic_cast<TOverlayArea*>(overlay)) {
    // Positions go through Pos, so v = 0 selects value 1 rather than 0.
    area->PositionX = TDivisionLabelPositionX::FromInt(Pos(v));
    area->PositionY = TDivisionLabelPositionY::FromInt(Pos(v));
    area->FAreaState = Three(v);
  }
  if (auto* label = dynamic_cast<TOverlayLabel*>(overlay)) {
    label->DisplaySettings = VariantDisplaySettings(v);
    label->Expression.Text() = VariantText(v);
    label->LabelFont = TestFont(v);
    label->LabelMarginLeft = v;
    label->BackgroundRectangleColor = TestColor(v);
    label->Orientation = TLabelRotation::FromInt(Three(v));
  }
  if (auto* hint = dynamic_cast<TOverlayHint*>(overlay)) hint->Expression.Text() = VariantText(v);
  if (auto* norm = dynamic_cast<TOverlayNormLine*>(overlay)) {
    norm->NormEndExpression.Text() = VariantText(v);
    norm->LineToParentWidth = v;
    // Numbered from 1 like the positions, hence Pos and not Three.
    norm->UseAttributeColor = TLineColoringMethod::FromInt(Pos(v));
    norm->LineColor = TestColor(v);
    norm->ColorExpression.Text() = VariantText(v);
  }
  if (auto* line = dynamic_cast<TOverlayLine*>(overlay)) {
    line->NormExpression.Text() = VariantText(v);
    line->PositionX = TDivisionLabelPositionX::FromInt(Pos(v));
    line->Width = v;
  }
  if (auto* rectangle = dynamic_cast<TOverlayRectangle*>(overlay)) {
    rectangle->RectangleWidth = v;
    // A flag has two states: v = 0 clears it, while 1 and 2 both set it.
    rectangle->LineLeft = v != 0;
    rectangle->FillRectColor = TestColor(v);
  }
  if (auto* icon = dynamic_cast<TOverlayIcon*>(overlay)) {
    icon->ImageMethodExpression.Text() = VariantText(v);
    icon->HorMarginValue = v;
    // A new icon is built for each edit, so two edited overlays do not share one.
    icon->CustomIcon = TestIcon(v);
  }
  if (auto* scale = dynamic_cast<TOverlayScale*>(overlay)) {
    scale->HighlightColor = TestColor(v);
    scale->ScaleFont = TestFont(v);
  }
}

// Expected values come from the same helpers EditOverlay uses, so a change to a setting's mapping
// must be made in both methods. As there, each matching cast adds its own checks.
void TTester::CheckOverlayVariant(TViewLevel* level, const std::string& name, int32_t v) {
  TOverlay* overlay = FindOverlay(level, name);
  Check(overlay->VisibilityExpression.Text() == VariantText(v), "");
  Check(overlay->Visibility == TVisibility::FromInt(Three(v)), "");
  if (auto* area = dynamic_cast<TOverlayArea*>(overlay)) {
    Check(area->PositionX == TDivisionLabelPositionX::FromInt(Pos(v)), "");
    Check(area->PositionY == TDivisionLabelPositionY::FromInt(Pos(v)), "");
  }
  if (auto* label = dynamic_cast<TOverlayLabel*>(overlay)) {
    Check(label->DisplaySettings == VariantDisplaySettings(v), "");
    Check(label->Expression.Text() == VariantText(v), "");
    // Font equality here means colour and name, the parts TestFont varies.
    Check(SameTestFont(label->LabelFont, TestFont(v)), "");
    Check(label->LabelMarginLeft == v, "");
    Check(IsGrey(label->BackgroundRectangleColor, v), "");
    Check(label->Orientation == TLabelRotation::FromInt(Three(v)), "");
  }
  if (auto* hint = dynamic_cast<TOverlayHint*>(overlay)) Check(hint->Expression.Text() == VariantText(v), "");
  if (auto* norm = dynamic_cast<TOverlayNormLine*>(overlay)) {
    Check(norm->NormEndExpression.Text() == VariantText(v), "");
    Check(norm->LineToParentWidth == v, "");
    Check(norm->UseAttributeColor == TLineColoringMethod::FromInt(Pos(v)), "");
    Check(IsGrey(norm->LineColor, v), "");
    Check(norm->ColorExpression.Text() == VariantText(v), "");
  }
  if (auto* line = dynamic_cast<TOverlayLine*>(overlay)) {
    Check(line->NormExpression.Text() == VariantText(v), "");
    Check(line->PositionX == TDivisionLabelPositionX::FromInt(Pos(v)), "");
    Check(line->Width == v, "");
  }
  if (auto* rectangle = dynamic_cast<TOverlayRectangle*>(overlay)) {
    Check(rectangle->RectangleWidth == v, "");
    Check(IsGrey(rectangle->FillRectColor, v), "");
  }
  if (auto* icon = dynamic_cast<TOverlayIcon*>(overlay)) {
    Check(icon->ImageMethodExpression.Text() == VariantText(v), "");
    Check(icon->HorMarginValue == v, "");
    // Icons are compared by width, which is v + 1 in the source bitmap: 3 pixels for v = 2. The
    // null test guards the access after it.
    Check(icon->CustomIcon != nullptr && icon->CustomIcon->Width() == TestIcon(v)->Width(), "");
  }
  if (auto* scale = dynamic_cast<TOverlayScale*>(overlay)) {
    Check(IsGrey(scale->HighlightColor, v), "");
    Check(SameTestFont(scale->ScaleFont, TestFont(v)), "");
  }
}

}  // namespace DudizezAzevoz

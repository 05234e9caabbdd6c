#pragma once

#include "lu/enums.h"
#include "model/UExpressionString.h"
#include "model/UFontSettings.h"
#include "model/ULUColor.h"
#include "views/UOverlay.h"

#include <cstdint>
#include <memory>

namespace DudizezAzevoz {

class TKiv;
class TViewLevel;

// A rectangle per node with a border (each side switched on its own), a fill, a shadow, a gradient and a
// glow; each side sits on the node that its node expression names.
class TOverlayRectangle : public TOverlay {
 public:
  bool DisplayBorder = true;
  TLUColor RectangleColor{TUID(), {}, 0xff808080u, cmCustom};
  int32_t RectangleWidth = 1;
  bool FillRectangle = false;
  TLUColor FillRectColor{TUID(), {}, 0xFFFFFFFFu, cmCustom};
  bool DisplayShadow = false;
  TLUColor ShadowColor{TUID(), {}, 0xff000000u, cmCustom};
  int32_t ShadowWidth = 5;
  int32_t ShadowHeight = 4;
  bool DisplayGradient = false;
  TGradientScope GradientScope = gsSelf;
  int32_t GradientTransparency = 74;
  TGradientStyle GradientStyle = gsRadial;
  bool DisplayGlow = false;
  int32_t GlowSize = 10;
  TLUColor GlowColor{TUID(), {}, 0xffffff00u, cmCustom};
  TRectanglePositionX PositionLeft = rpxLeft;
  TRectanglePositionX PositionRight = rpxRight;
  TRectanglePositionY PositionTop = rpyTop;
  TRectanglePositionY PositionBottom = rpyBottom;
  TExpressionString NodeExpressionLeft;
  TExpressionString NodeExpressionTop;
  TExpressionString NodeExpressionRight;
  TExpressionString NodeExpressionBottom;
  // Compiled by the renderer on first use; dropped by every binary load, never stored or copied.
  std::unique_ptr<TKiv> NodeExpressionLeftObj;
  std::unique_ptr<TKiv> NodeExpressionTopObj;
  std::unique_ptr<TKiv> NodeExpressionRightObj;
  std::unique_ptr<TKiv> NodeExpressionBottomObj;
  bool LineLeft = true;
  bool LineRight = true;
  bool LineTop = true;
  bool LineBottom = true;

  explicit TOverlayRectangle(TViewLevel* level);
  ~TOverlayRectangle() override;

  // After the base: the settings in their order, the four positions as int32 (7 values each, checked on
  // load: "Invalid enum value: "), the node expression texts and the four side switches.
  void tofromStream(const TLoadSave& ToFrom, TStream& stream) override;
  // After the base keys. Old documents: opacities instead of alphas (before major 64), "IncludeMargins"
  // instead of positions (before 80) and the older position codes (before 111; a code outside 0..6 fails
  // "Invalid enum value.").
  void tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) override;
  // Every setting; the source must be a rectangle (assertion).
  void Assign(const TOverlay& source) override;
  // diRenderAlways for what moves the rectangle or its outline, diRenderBackGround for what only changes
  // how it is painted; LineBottom gives both.
  TDashboardItemDifferencesSet GetDifferences(const TOverlay& other) const override;
  // Something is painted at all: a border, a fill or a glow (a shadow alone is not).
  bool IsDecorated() const override;
  // How many levels above its own the rectangle reaches: the largest depth difference to the level that a
  // compiled node expression refers to (0 for one not compiled or referring to no level).
  int32_t GetSizeOffset(TTreeLevel* level) const override;
};

// A tool tip with the result of an expression when the mouse rests on a node, after a delay,
// optionally in its own colours and font.
class TOverlayHint : public TOverlay {
 public:
  bool UseCustomStyle = false;
  int32_t HintDelay = 600;
  TLUColor BackgroundColor{TUID(), {}, 0xe6646464u, cmCustom};
  TFontSettings Font;
  TExpressionString Expression;
  // Compiled by the level tree for its table; dropped by every binary load, never stored or copied.
  std::unique_ptr<TKiv> ExpressionObj;
  bool IncludeMargins = false;

  explicit TOverlayHint(TViewLevel* level);
  ~TOverlayHint() override;

  // After the base: UseCustomStyle, HintDelay, BackgroundColor, Font, the Expression text, IncludeMargins.
  void tofromStream(const TLoadSave& ToFrom, TStream& stream) override;
  // After the base keys; a hint of data before major 132 that was always visible shows on mouse-over.
  void tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) override;
  // The source must be a hint (assertion).
  void Assign(const TOverlay& source) override;
  // Only diRenderMouse: a hint is drawn by the client on mouse-over.
  TDashboardItemDifferencesSet GetDifferences(const TOverlay& other) const override;
};

}  // namespace DudizezAzevoz

#pragma once

// The one routine that draws or measures text in a rectangle, on any painter.

#include "gr32/UGeometry.h"
#include "lu/enums.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QPainter;

namespace DudizezAzevoz {

// The flags of a text call; as a set, value k is bit 1 << k. Only the alignment, the line modes and
// the ellipsis have an effect; the others are accepted for the callers' settings.
enum DrawTextParamFlags : int32_t {
  dtTOP,
  dtLEFT,
  dtHCENTER,
  dtRIGHT,
  dtVCENTER,
  dtBOTTOM,
  dtWORDBREAK,
  dtSINGLELINE,
  dtEXPANDTABS,
  dtNOCLIP,
  dtCALCRECT,
  dtNOPREFIX,
  dtWORD_ELLIPSIS,
};
using TDrawTextParams = enums::EnumSet<DrawTextParamFlags, dtWORD_ELLIPSIS + 1>;

// The ellipsis that shortened lines end with, UTF-8.
inline constexpr const char* TextEllipsis = "\xE2\x80\xA6";

// The layouts of lines that one text call keeps for the next calls on the same text, so that a text
// measured and then drawn is shaped once. They serve only the painter's device, font and direction that
// made them; on any other they are dropped and laid out again.
class TTextLayouts {
 public:
  TTextLayouts();
  ~TTextLayouts();
  TTextLayouts(const TTextLayouts&) = delete;
  TTextLayouts& operator=(const TTextLayouts&) = delete;

  struct TKept;
  // Made by the first call that keeps something.
  std::unique_ptr<TKept> Kept;
};

// Splits text (UTF-8) into lines, places the block in r (adjusted in place) and draws the lines in the
// painter's current font and pen; vertical lines read upward, stacked left to right. With calcRect
// nothing is drawn and the rectangle the lines need is stored there. linesOut receives the lines as
// drawn or measured. An empty text or a rectangle outside the painter's clip does nothing. With layouts,
// the lines are laid out from those it keeps and the new layouts are kept there.
void DrawTextRect(QPainter& painter, TRect& r, TDrawTextParams flags, const std::string& text, bool vertical,
                  TRect* calcRect, std::vector<std::string>* linesOut, TTextLayouts* layouts = nullptr);

}  // namespace DudizezAzevoz

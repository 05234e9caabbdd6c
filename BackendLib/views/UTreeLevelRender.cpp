#include "views/UTreeLevel.h"

#include "gr32/UBitmap32.h"
#include "gr32/USoftwareRenderer.h"

namespace DudizezAzevoz {

void TTreeLevel::Render(TRenderObject& /*renderer*/, int32_t /*index*/, TBitmap32Base* /*bitmap*/,
                        TRenderMode /*mode*/, const TDependencyCallback& /*callback*/) {}

void TTreeLevel::DrawMarginBands(TRenderObject& /*renderer*/, int32_t /*index*/, TBitmap32Base* /*bitmap*/,
                                 float /*scaleX*/, float /*scaleY*/, TColor /*background*/,
                                 const TDependencyCallback& /*callback*/) {}

}  // namespace DudizezAzevoz

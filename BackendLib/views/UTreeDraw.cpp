#include "views/UTree.h"

#include "gr32/UBitmap32.h"
#include "gr32/USoftwareRenderer.h"

namespace DudizezAzevoz {

void TTree::DrawPicture(TRenderObject& /*renderer*/, TBitmap32Base* /*bitmap*/,
                        const TDependencyCallback& /*callback*/) {}

void TTree::PrepareLevelBitmaps(TBitmap32Base* /*bitmap*/) {}

void TTree::ReleaseLevelBitmaps() {}

}  // namespace DudizezAzevoz

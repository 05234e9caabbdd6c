/*
 * Renders the whole tree onto one bitmap in passes: margins, background overlays, nodes, then
 * foreground overlays. Each level first gets a bitmap and accumulated scale factors, and the level
 * bitmaps exist only while the first three passes run.
 */
#include "views/UTree.h"

#include "gr32/UBitmap32.h"
#include "gr32/USoftwareRenderer.h"
#include "lu/on_leave.h"

namespace DudizezAzevoz {

void TTree::PrepareLevelBitmaps(TBitmap32Base* bitmap) {
  ReleaseLevelBitmaps();
  // Parents must come before their children in TreeLevels, because a level reads the scale and
  // bitmap of the level above: factor 2 under a parent scale of 1.5 gives 3.
  for (const auto& level : TreeLevels) {
    const TTreeLevel* up = level->Up;
    const auto [fx, fy] = level->GetPolarScale();
    level->HasTransformation = level->TransformationMethod != trIdentity;
    level->LevelScaleX = static_cast<float>(fx) * (up != nullptr ? up->LevelScaleX : 1.0f);
    level->LevelScaleY = static_cast<float>(fy) * (up != nullptr ? up->LevelScaleY : 1.0f);
    if (fx != 1.0 || fy != 1.0 || level->HasTransformation) {
      level->TmpLevelBitmap = new TBitmap32();
      level->TmpLevelBitmap->SetSize(1, 1);
      level->LevelBitmap = level->TmpLevelBitmap;
    } else {
      level->LevelBitmap = up != nullptr ? up->LevelBitmap : bitmap;
    }
  }
}

void TTree::ReleaseLevelBitmaps() {
  for (const auto& level : TreeLevels) {
    delete level->TmpLevelBitmap;
    level->TmpLevelBitmap = nullptr;
    level->LevelBitmap = nullptr;
  }
}

void TTree::DrawPicture(TRenderObject& renderer, TBitmap32Base* bitmap, const TDependencyCallback& callback) {
  if (TreeLevels.empty()) return;
  TTreeLevel& top = *TreeLevels.front();
  PrepareLevelBitmaps(bitmap);
  {
    // Runs when this block ends, also on an exception, so the foreground overlays are drawn after
    // the level bitmaps are gone.
    const auto release = lu::on_leave([this] { ReleaseLevelBitmaps(); });
    top.Render(renderer, 0, bitmap, TRenderMode{rmMargins}, callback);
    top.RenderOverlays(renderer, bitmap, vbAlways, TTreeLevel::opfBackground, callback);
    top.Render(renderer, 0, bitmap, TRenderMode{rmNodes}, callback);
  }
  top.RenderOverlays(renderer, bitmap, vbAlways, TTreeLevel::opfForeground, callback);
}

}  // namespace DudizezAzevoz

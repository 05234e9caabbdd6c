#pragma once

#include "model/UExpressionString.h"
#include "views/UOverlay.h"

#include <memory>

namespace DudizezAzevoz {

class TKiv;
class TViewLevel;

// A tool tip over the nodes of its level.
class TOverlayHint : public TOverlay {
 public:
  TExpressionString Expression;
  // Compiled by the level tree for its table; never stored or copied.
  std::unique_ptr<TKiv> ExpressionObj;

  explicit TOverlayHint(TViewLevel* level);
  ~TOverlayHint() override;
};

}  // namespace DudizezAzevoz

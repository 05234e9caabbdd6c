#include "views/UTreeLevel.h"

#include "views/UOverlayLabel.h"

namespace DudizezAzevoz {

TNodeTextResult TTreeLevel::EvaluateNodeText(int32_t /*index*/, TOverlayLabel& /*label*/,
                                             const TDependencyCallback& /*callback*/) {
  return {};
}

std::string TTreeLevel::GetNodeText(int32_t /*index*/, TOverlayLabel& /*label*/,
                                    const TDependencyCallback& /*callback*/) {
  return {};
}

}  // namespace DudizezAzevoz

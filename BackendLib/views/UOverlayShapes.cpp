#include "views/UOverlayShapes.h"

#include "ukiv/UKiv.h"

namespace DudizezAzevoz {

// The hint shows any result, of any scope, with markup.
TOverlayHint::TOverlayHint(TViewLevel* level)
    : TOverlay(level), Expression({eslScalar, ertAny, TKivAvailableScopesSet::FromBits(63), genHTML}, "") {}

TOverlayHint::~TOverlayHint() = default;

}  // namespace DudizezAzevoz

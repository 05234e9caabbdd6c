#include "tableitems/UInitializationState.h"

#include "UAssert.h"

#include <utility>

namespace DudizezAzevoz {

TInitializationState& TInitializationState::operator=(TInitializationState&& other) noexcept {
  FInitialized = other.FInitialized;
  FInitializing = other.FInitializing;
  FCancelledInitializing = other.FCancelledInitializing;
  FHasData = other.FHasData;
  FTryingReuse = other.FTryingReuse;
  FCircularReferenceDetected = other.FCircularReferenceDetected;
  FInputHash = other.FInputHash;
  FSettingsHash = other.FSettingsHash;
  FOutputHash = other.FOutputHash;
  FDependencies = std::move(other.FDependencies);
  return *this;
}

void TInitializationState::SetHasData(bool value) {
  FHasData = value;
  UpdateInitialized();
}

void TInitializationState::SetInputHash(const luhash_t& hash) {
  FInputHash = hash;
  UpdateInitialized();
}

void TInitializationState::SetSettingsHash(const luhash_t& hash) {
  FSettingsHash = hash;
  UpdateInitialized();
}

void TInitializationState::SetOutputHash(const luhash_t& hash) {
  FOutputHash = hash;
  UpdateInitialized();
}

const luhash_t& TInitializationState::InputHash() const {
  LU_ASSERT(Initialized() || TryingReuse());
  return FInputHash;
}

void TInitializationState::UpdateInitialized() {
  FInitialized = FHasData && HasHashes();
  // While an item initializes, its hashes are set one after the other.
  if (!FInitializing) LU_ASSERT(!FHasData || HasHashes());
  LU_ASSERT(!Initialized() || HasHashes());
}

}  // namespace DudizezAzevoz

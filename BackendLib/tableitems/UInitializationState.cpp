/*
 * Stores the flags and hashes of an item's initialization and derives the initialized flag anew
 * after each change of data or hash.
 */
#include "tableitems/UInitializationState.h"

#include "UAssert.h"

namespace DudizezAzevoz {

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

TPartialInitializationState TInitializationState::GetPartialState() const {
  return TPartialInitializationState{FInputHash, FSettingsHash, FOutputHash, FDependencies};
}

void TInitializationState::UpdateInitialized() {
  // The flag is assigned before the check, so setting data while a hash is empty leaves the item
  // uninitialized even when the assertion raises.
  FInitialized = FHasData && HasHashes();
  // While an item initializes, its hashes are set one after the other.
  if (!FInitializing) LU_ASSERT(!FHasData || HasHashes());
}

}  // namespace DudizezAzevoz

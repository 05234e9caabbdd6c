#pragma once

#include "storage/streams/UHashStream.h"
#include "uid/UUID.h"

#include <set>

namespace DudizezAzevoz {

// A 128-bit item hash: the first 16 bytes of a SHA-1 digest; all-zero is the empty hash.
using luhash_t = THash128;

inline bool HashIsEmpty(const luhash_t& hash) { return hash.FFirst == 0 && hash.FSecond == 0; }
// Stands for a hash that an overridden item cannot compute.
inline constexpr luhash_t PlaceholderHash() { return {~uint64_t{0}, ~uint64_t{0}}; }

// Where one table item stands in its lazy initialization: five flags, its three hashes and the
// UIDs it read. Partially initialized means all three hashes; initialized means hashes and data.
class TInitializationState {
 public:
  TInitializationState() = default;
  TInitializationState(const TInitializationState&) = delete;
  // Copies the flags and hashes and takes over the dependency set.
  TInitializationState& operator=(TInitializationState&& other) noexcept = default;

  bool Initialized() const { return FHasData && HasHashes(); }
  bool Initializing() const { return FInitializing; }
  bool CancelledInitializing() const { return FCancelledInitializing; }
  bool HasData() const { return FHasData; }
  bool TryingReuse() const { return FTryingReuse; }
  bool CircularReferenceDetected() const { return FCircularReferenceDetected; }

  void SetInitializing(bool value) { FInitializing = value; }
  void SetCancelledInitializing(bool value) { FCancelledInitializing = value; }
  void SetTryingReuse(bool value) { FTryingReuse = value; }
  void SetCircularReferenceDetected(bool value) { FCircularReferenceDetected = value; }
  // Each of these checks the invariant of UpdateInitialized.
  void SetHasData(bool value);
  void SetInputHash(const luhash_t& hash);
  void SetSettingsHash(const luhash_t& hash);
  void SetOutputHash(const luhash_t& hash);

  bool HasInputHash() const { return !HashIsEmpty(FInputHash); }
  bool HasOutputHash() const { return !HashIsEmpty(FOutputHash); }
  bool HasHashes() const { return HasInputHash() && !HashIsEmpty(FSettingsHash) && HasOutputHash(); }
  bool PartiallyInitialized() const { return HasHashes(); }

  // Reading the input hash before the item is initialized is allowed only during a reuse (assertion).
  const luhash_t& InputHash() const;
  // The same without the check, for comparisons of stored states.
  const luhash_t& StoredInputHash() const { return FInputHash; }
  const luhash_t& SettingsHash() const { return FSettingsHash; }
  const luhash_t& OutputHash() const { return FOutputHash; }

  // Ascending by first half, then second half.
  const std::set<TUID>& Dependencies() const { return FDependencies; }
  std::set<TUID>& Dependencies() { return FDependencies; }

  // Outside an initialization, data without every hash is a broken invariant.
  void UpdateInitialized();

 private:
  bool FInitializing = false;
  bool FCancelledInitializing = false;
  bool FHasData = false;
  bool FTryingReuse = false;
  bool FCircularReferenceDetected = false;
  luhash_t FInputHash;
  luhash_t FSettingsHash;
  luhash_t FOutputHash;
  std::set<TUID> FDependencies;
};

}  // namespace DudizezAzevoz

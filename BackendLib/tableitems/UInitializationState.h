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

// What another view of an item needs to adopt its state without computing: the three hashes and
// the dependency set, in that order.
struct TPartialInitializationState {
  luhash_t InputHash;
  luhash_t SettingsHash;
  luhash_t OutputHash;
  std::set<TUID> Dependencies;
};

// Where one table item stands in its lazy initialization: five flags, its three hashes and the
// UIDs it read. Partially initialized means all three hashes; initialized means hashes and data.
class TInitializationState {
 public:
  TInitializationState() = default;
  TInitializationState(const TInitializationState&) = delete;
  // Copies the flags and hashes and takes over the dependency set.
  TInitializationState& operator=(TInitializationState&& other) noexcept = default;

  // Derived by UpdateInitialized: data and all three hashes.
  bool Initialized() const { return FInitialized; }
  bool Initializing() const { return FInitializing; }
  bool CancelledInitializing() const { return FCancelledInitializing; }
  bool HasData() const { return FHasData; }
  bool TryingReuse() const { return FTryingReuse; }
  bool CircularReferenceDetected() const { return FCircularReferenceDetected; }
  // The state was set by OverrideInitialized rather than computed.
  bool Overridden() const { return FOverridden; }

  void SetInitializing(bool value) { FInitializing = value; }
  void SetCancelledInitializing(bool value) { FCancelledInitializing = value; }
  void SetTryingReuse(bool value) { FTryingReuse = value; }
  void SetCircularReferenceDetected(bool value) { FCircularReferenceDetected = value; }
  void SetOverridden(bool value) { FOverridden = value; }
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

  // The hashes and dependencies, for the data cache.
  TPartialInitializationState GetPartialState() const;

  // Recomputes Initialized. Outside an initialization, data without every hash is a broken
  // invariant (reported after the flag is cleared, so the item does not pass for initialized).
  void UpdateInitialized();

 private:
  bool FInitialized = false;
  bool FInitializing = false;
  bool FCancelledInitializing = false;
  bool FHasData = false;
  bool FTryingReuse = false;
  bool FCircularReferenceDetected = false;
  bool FOverridden = false;
  luhash_t FInputHash;
  luhash_t FSettingsHash;
  luhash_t FOutputHash;
  std::set<TUID> FDependencies;
};

}  // namespace DudizezAzevoz

/*
 * Keeps the end user's choice on a process filter as an optional state and publishes it as the
 * item's output. A change de-initializes the item first and replaces the stored state afterwards;
 * the next initialization copies that state, or the default when nothing is stored, into the
 * output. The stored state also enters the input hash, and de-initialization passes the change on
 * to the filter.
 */
#include "controls/UEndUserStateProcess.h"

#include "UStreams.h"
#include "UAssert.h"
#include "controls/UFilterProcess.h"
#include "model/UDependencyCallback.h"
#include "model/UDisplaySettings.h"
#include "model/UModelSettings.h"
#include "storage/document/UStreamLoadSave.h"
#include "storage/streams/UHashStream.h"
#include "tableitems/UTableItemEntry.h"
#include "tables/UTable.h"
#include "tables/UTableModelContext.h"
#include "text/UStringRoutines.h"

#include <array>
#include <cstring>
#include <string>

namespace DudizezAzevoz {

namespace {

// The first 16 bytes of the SHA-1 digest of the bytes.
luhash_t Sha1Prefix(const std::string& bytes) {
  const std::string hex = SHA1Hex(bytes);
  uint8_t digest[16] = {};
  // Two hex digits make one byte: "a9" at positions 0 and 1 gives 169. The second condition stops
  // before an incomplete pair, which leaves the remaining bytes zero.
  for (size_t i = 0; i < sizeof digest && 2 * i + 1 < hex.size(); ++i)
    digest[i] = static_cast<uint8_t>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
  luhash_t hash{};
  static_assert(sizeof hash == sizeof digest);
  std::memcpy(&hash, digest, sizeof digest);
  return hash;
}

}  // namespace

TEndUserStateProcess::TEndUserStateProcess(TTable* table) : TWithOutput(table) {}

void TEndUserStateProcess::InitializeImpl() {
  TypedEditableOutput()->State = FState ? *FState : TProcessFilterState::Default();
  SetComputedDisplaySettings(TableModelSettings(Table()).ApplicationDisplaySettings().OverrideWith(FDisplaySettings));
}

luhash_t TEndUserStateProcess::CalcInputHash(const std::set<TUID>& dependencies) {
  const luhash_t base = TWithOutput::CalcInputHash(dependencies);
  if (HashIsEmpty(base)) return base;
  TStringStream stream;
  // With nothing stored the stream stays empty and the digest is that of zero bytes. Saving runs
  // on a copy because tofromStream serves both directions and may write to its object.
  if (FState) {
    const TLoadSave ls(lseSaveBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
    TProcessFilterState copy = *FState;
    copy.tofromStream(ls, stream);
  }
  const std::array<luhash_t, 2> parts{base, Sha1Prefix(stream.Data())};
  return HashBytes(parts.data(), static_cast<int32_t>(sizeof parts));
}

void TEndUserStateProcess::DeInitialize(std::string_view reason) {
  TWithOutput::DeInitialize(reason);
  if (TFilterProcess* filter = CachedBasedOnTableItem()) filter->NoteSelectionChanged();
}

void TEndUserStateProcess::SetSelectionToDefault() {
  if (!FState) return;
  DeInitialize("TEndUserStateProcess::SetSelectionToDefault()");
  // The state stays stored, so HasState() remains true, and IsAtDefault() then holds only if the
  // kept filter type is the default's.
  TProcessFilterState next = TProcessFilterState::Default();
  next.FilterType = FState->FilterType;
  FState = std::move(next);
}

bool TEndUserStateProcess::IsAtDefault(const TDependencyCallback& deps) {
  deps(UID());
  return !FState || *FState == TProcessFilterState::Default();
}

bool TEndUserStateProcess::IsDefaultValues(const std::vector<std::string>& texts, const TDependencyCallback&) {
  return TProcessFilterState::Default() == ParseProcessFilterState(texts, TProcessFilterState());
}

void TEndUserStateProcess::setEndUserState(const TProcessFilterState& state) {
  // With nothing stored, even a state equal to the default passes this test, is stored and
  // notifies the filter.
  if (FState && *FState == state) return;
  // The state may be this item's own output, which the de-initialization frees.
  TProcessFilterState next = state;
  DeInitialize("TEndUserStateProcess::setEndUserState()");
  FState = std::move(next);
}

MODEL_TABLE_ITEM_ENTRY(TEndUserStateProcess)

}  // namespace DudizezAzevoz

/*
 * Keeps one moment as input and hands it to readers as output, so that everything computed from it
 * agrees on the same time. Setting a different moment de-initializes the item first; the next
 * initialization copies the new one, and the input hash tells moments apart by their bits.
 */
#include "tableitems/system/UTableItemOverrideDateTime.h"

#include "UAssert.h"
#include "storage/document/UStreamLoadSave.h"

#include <bit>
#include <cstdint>

namespace DudizezAzevoz {

namespace {

// FNV-1a over the moment's 8 little-endian bytes; -0.0 first becomes +0.0, so that both zeros hash alike.
uint64_t MomentHash(double moment) {
  // Both zeros must hash alike because setInput compares with ==, which treats them as equal and
  // keeps the stored one.
  const uint64_t bits = std::bit_cast<uint64_t>(moment == 0.0 ? 0.0 : moment);
  uint64_t hash = 0xcbf29ce484222325ULL;
  for (int i = 0; i < 8; ++i) {
    // The lowest byte goes in first by shifting, so the result does not depend on the machine's
    // byte order. For 1.0, whose bits are 0x3FF0000000000000, six zero bytes are followed by 0xF0
    // and 0x3F.
    hash ^= (bits >> (8 * i)) & 0xFF;
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

}  // namespace

void TTableItemOverrideDateTime::TOutput::tofromStream(const TLoadSave& ls, TStream& stream) {
  // The stream call reads or writes through a double, so the moment passes through a local; when
  // writing, the same value is stored back.
  double moment = Moment;
  ls.tofromBinary64(stream, moment);
  Moment = moment;
}

void TTableItemOverrideDateTime::setInput(TDateTime moment) {
  if (FInput && FInput->Val() == moment.Val()) return;
  DeInitialize("TTableItemOverrideDateTime::setInput()");
  FInput = moment;
}

void TTableItemOverrideDateTime::InitializeImpl() {
  LU_ASSERT_REPORT(FInput.has_value(), "FInput", __LINE__,
                   "OverrideDateTime must always be set when initializing (i.e. when loading data)");
  TypedEditableOutput()->Moment = *FInput;
  SetComputedDisplaySettings(TDisplaySettings());
}

luhash_t TTableItemOverrideDateTime::CalcInputHash(const std::set<TUID>& dependencies) {
  const luhash_t base = TTableItem::CalcInputHash(dependencies);
  if (HashIsEmpty(base)) return base;
  // A separate flag keeps an unset moment distinct from every set one, whatever the moment's own
  // hash is.
  const luhash_t present{FInput ? 1u : 0u, 1};
  const luhash_t moment = FInput ? luhash_t{MomentHash(FInput->Val()), 1} : luhash_t{};
  return HashList({base, present, moment});
}

}  // namespace DudizezAzevoz

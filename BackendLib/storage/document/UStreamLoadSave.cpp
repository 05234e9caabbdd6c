/*
 * Carries values between memory and a binary stream, with one routine serving both directions: the
 * mode decides whether a call writes its argument or overwrites it. Fixed-size values go through
 * WriteRaw and ReadRaw, and strings, UIDs and containers are built from those, each container as a
 * 32-bit count followed by its entries. Reading must therefore repeat the exact sequence of calls
 * that wrote the data. String decoding depends on the minor version, so the version header has to
 * be settled before any string is loaded.
 */
#include "storage/document/UStreamLoadSave.h"

#include "UAssert.h"
#include "lu/exception.h"
#include "storage/streams/UStreamBytes.h"
#include "text/UStringRoutines.h"
#include "uid/UUIDAndName.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <set>

namespace DudizezAzevoz {

namespace {

// Whether the extras hold base + 1. A read base may be any number: the largest has nothing above it.
bool HoldsNext(const std::set<int32_t>& extras, int32_t base) {
  // Widened before adding, because 2147483647 + 1 would overflow an int32_t. In 64 bits it gives
  // 2147483648, which fails the range test, so the narrowing cast is never reached.
  const int64_t next = int64_t{base} + 1;
  return next <= std::numeric_limits<int32_t>::max() && extras.count(static_cast<int32_t>(next)) != 0;
}

}  // namespace

// A stream may take fewer bytes than offered, so the loop goes on with the rest until everything
// is written.
void TLoadSave::WriteRaw(TStream& stream, const void* data, size_t size) {
  const auto* in = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const int64_t n = stream.Write(in, size);
    // Zero counts as failure, since the loop would otherwise never end. A result above size would
    // make the unsigned subtraction below wrap round. The sign is tested first, so the cast only
    // sees positive numbers.
    if (n <= 0 || static_cast<uint64_t>(n) > size) throw lu::exception("Stream Write Error");
    in += n;
    size -= static_cast<size_t>(n);
  }
}

// Either fills all size bytes or throws; after a throw the destination may already hold the first
// part of the data.
void TLoadSave::ReadRaw(TStream& stream, void* data, size_t size) {
  auto* out = static_cast<uint8_t*>(data);
  while (size > 0) {
    const int64_t n = stream.Read(out, size);
    if (n <= 0 || static_cast<uint64_t>(n) > size) throw lu::exception("Stream Read Error");
    out += n;
    size -= static_cast<size_t>(n);
  }
}

void TLoadSave::tofromBinaryString(TStream& stream, std::string& value) const {
  const TLoadSave& ls = *this;
  LU_ASSERT_MSG(ls.includesMinor(0), "ls passed incorrectly");
  LU_ASSERT_MSG(ls.isBinary(), "Stream loadsave must be binary");
  if (isSaving()) {
    // A local copy, because the 32-bit routine takes a reference that it can write to. An empty
    // string is stored as its zero length alone.
    int32_t length = static_cast<int32_t>(value.size());
    LU_ASSERT_MSG(value.size() <= INT32_MAX, "String too long for the stream form");
    tofromBinary32(stream, length);
    if (length > 0) WriteRaw(stream, value.data(), value.size());
    return;
  }
  int32_t length = 0;
  tofromBinary32(stream, length);
  // A negative length is damaged data: refused with its own message, and the bytes are read as they
  // arrive, so a huge length fails at the end of the stream instead of allocating first.
  if (length < 0) throw lu::exception("Invalid string length in stream: " + std::to_string(length));
  ReadBytesGrowing(stream, static_cast<uint64_t>(length), value);
  // Texts of older data that are not plain ASCII were written in Windows-1252.
  if (excludesMinor(MinorUTF8BinaryTexts)) value = Windows1252ToUTF8(value);
}

// The UID travels as its text form, so it passes through the length check and the
// version-dependent decoding of tofromBinaryString.
void TLoadSave::tofromBinaryUID(TStream& stream, TUID& uid) const {
  std::string text;
  if (isSaving()) text = uid.ToString();
  tofromBinaryString(stream, text);
  if (isLoading()) uid = TUID::FromString(text);
}

void TLoadSave::tofromBinaryIntSet(TStream& stream, std::set<int32_t>& set) const {
  if (isSaving()) {
    int32_t count = static_cast<int32_t>(set.size());
    tofromBinary32(stream, count);
    for (int32_t v : set) tofromBinary32(stream, v);
    return;
  }
  // Cleared before the count is read, so a failing stream leaves an empty or partly filled set,
  // not the old one. A negative count runs no iterations and gives an empty set.
  set.clear();
  int32_t count = 0;
  tofromBinary32(stream, count);
  for (int32_t i = 0; i < count; ++i) {
    int32_t v = 0;
    tofromBinary32(stream, v);
    set.insert(v);
  }
}

int32_t TLoadSave::tofromBinaryCount(TStream& stream, std::size_t size, const char* negativeMessage) const {
  // When loading, this starting value is overwritten by the count read, so callers can pass their
  // container's present size in both directions.
  auto count = static_cast<int32_t>(size);
  tofromBinary32(stream, count);
  if (isLoading() && count < 0) throw lu::exception(negativeMessage);
  return count;
}

int32_t TLoadSave::tofromBinaryEnumNumber(TStream& stream, int32_t number, int32_t count) const {
  tofromBinary32(stream, number);
  // Compared unsigned, so negative numbers are refused too.
  if (isLoading() && static_cast<uint32_t>(number) >= static_cast<uint32_t>(count))
    throw lu::exception("Invalid enum value: " + std::to_string(number));
  // With a count of 5, a loaded 4 is returned, while 5 is refused, and so is -1, which compares as
  // 4294967295.
  return number;
}

void TLoadSave::tofromBinaryIntMap(TStream& stream, std::map<int32_t, int32_t>& map, const char* negativeMessage) const {
  const int32_t count = tofromBinaryCount(stream, map.size(), negativeMessage);
  if (isSaving()) {
    for (auto& [key, value] : map) {
      // Map keys are const, so the key is copied to get something the two-way routine accepts; the
      // mapped value can be passed directly.
      int32_t k = key;
      tofromBinary32(stream, k);
      tofromBinary32(stream, value);
    }
    return;
  }
  map.clear();
  for (int32_t i = 0; i < count; ++i) {
    int32_t key = 0, value = 0;
    tofromBinary32(stream, key);
    tofromBinary32(stream, value);
    // A repeated key keeps its first value: the pairs 3, 1 and 3, 7 load as 3 with 1.
    map.emplace(key, value);
  }
}

void TLoadSave::tofromBinaryControlRefUIDs(TStream& stream, std::vector<TControlRef>& list) const {
  int32_t count = static_cast<int32_t>(list.size());
  tofromBinary32(stream, count);
  if (isSaving()) {
    for (TControlRef& ref : list) tofromBinaryUID(stream, ref.UID);
    return;
  }
  // Cleared only once the count has arrived, so a failure there keeps the old list. A later
  // failure leaves the entries read so far.
  list.clear();
  for (int32_t i = 0; i < count; ++i) {
    TControlRef ref;
    tofromBinaryUID(stream, ref.UID);
    list.push_back(ref);
  }
}

void TLoadSave::tofromBinaryUIDVector(TStream& stream, std::vector<TUID>& list) const {
  int32_t count = static_cast<int32_t>(list.size());
  tofromBinary32(stream, count);
  if (isSaving()) {
    for (TUID& uid : list) tofromBinaryUID(stream, uid);
    return;
  }
  list.clear();
  for (int32_t i = 0; i < count; ++i) {
    TUID uid;
    tofromBinaryUID(stream, uid);
    list.push_back(uid);
  }
}

void TLoadSave::tofromBinaryUIDSet(TStream& stream, std::set<TUID>& set) const {
  if (isSaving()) {
    int32_t count = static_cast<int32_t>(set.size());
    tofromBinary32(stream, count);
    // Copied by value, since set elements are const and tofromBinaryUID takes a reference it may
    // assign to.
    for (TUID uid : set) tofromBinaryUID(stream, uid);
    return;
  }
  int32_t count = 0;
  tofromBinary32(stream, count);
  set.clear();
  for (int32_t i = 0; i < count; ++i) {
    TUID uid;
    tofromBinaryUID(stream, uid);
    set.insert(uid);
  }
}

void TLoadSave::tofromBinaryStringSet(TStream& stream, std::set<std::string>& set) const {
  if (isSaving()) {
    int32_t count = static_cast<int32_t>(set.size());
    tofromBinary32(stream, count);
    for (std::string text : set) tofromBinaryString(stream, text);
    return;
  }
  int32_t count = 0;
  tofromBinary32(stream, count);
  set.clear();
  for (int32_t i = 0; i < count; ++i) {
    std::string text;
    tofromBinaryString(stream, text);
    set.insert(std::move(text));
  }
}

void TLoadSave::tofromBinaryUIDMapKeys(TStream& stream, std::unordered_map<TUID, std::string>& map) const {
  if (isSaving()) {
    // The map's own order depends on its history; sorted keys make equal maps write equal bytes.
    std::set<TUID> keys;
    for (const auto& entry : map) keys.insert(entry.first);
    // Writes the count and the keys, the same layout that the loading branch reads entry by entry.
    tofromBinaryUIDSet(stream, keys);
    return;
  }
  int32_t count = 0;
  tofromBinary32(stream, count);
  map.clear();
  // A damaged count must not reserve memory that the stream cannot fill: room grows past this as
  // keys arrive.
  constexpr int32_t MaxReservedKeys = 1 << 16;
  // The sign test matters: a negative count cast to size_t would become a huge reservation. A
  // count of 1000000 reserves room for 65536 keys, and one of 300 for 300.
  if (count > 0) map.reserve(static_cast<size_t>(std::min(count, MaxReservedKeys)));
  for (int32_t i = 0; i < count; ++i) {
    TUID uid;
    tofromBinaryUID(stream, uid);
    map.emplace(uid, std::string());
  }
}

std::string TLoadSave::ReadBinaryString(TStream& stream) const {
  std::string text;
  tofromBinaryString(stream, text);
  return text;
}

TTableItemRef TLoadSave::ReadBinaryItemRef(TStream& stream) const {
  TTableItemRef ref;
  tofromBinaryUID(stream, ref.UID);
  return ref;
}

void TLoadSave::tofromStreamVersion(TStream& stream) {
  // Works on copies, so a stream that fails part-way leaves this object's versions unchanged. The
  // header uses only 32-bit numbers and integer sets, whose form does not depend on the version,
  // so it can be read before the version is known.
  int32_t MajorVersionBase = FMajorVersion.FBase;
  int32_t MinorVersionBase = FMinorVersion.FBase;
  std::set<int32_t> MajorVersionExtra = FMajorVersion.FExtra;
  std::set<int32_t> MinorVersionExtra = FMinorVersion.FExtra;
  tofromBinary32(stream, MajorVersionBase);
  tofromBinary32(stream, MinorVersionBase);
  // Tested after the bases went by, so loading follows the major base found in the data rather
  // than the one this object held before. Without extras the header ends after eight bytes.
  const bool hasExtras = MajorVersionBase >= MajorStreamVersionExtras;
  if (hasExtras) {
    tofromBinaryIntSet(stream, MajorVersionExtra);
    tofromBinaryIntSet(stream, MinorVersionExtra);
  }
  SettleVersions(hasExtras, MajorVersionBase, std::move(MajorVersionExtra), MinorVersionBase,
                 std::move(MinorVersionExtra));
}

void TLoadSave::SettleVersions(bool hasExtras, int32_t MajorVersionBase, std::set<int32_t> MajorVersionExtra,
                               int32_t MinorVersionBase, std::set<int32_t> MinorVersionExtra) {
  if (hasExtras) {
    // An extra set must leave a gap above its base: base 90 with extra 92 passes, but with extra
    // 91 it does not, as 91 directly continues the base.
    LU_ASSERT_REPORT(!HoldsNext(MajorVersionExtra, MajorVersionBase) && !HoldsNext(MinorVersionExtra, MinorVersionBase),
                     "!MajorVersionExtra.count(MajorVersionBase + 1) && !MinorVersionExtra.count(MinorVersionBase + 1)",
                     __LINE__, "");
  } else if (isSaving()) {
    // This form of the header has no place for extras, so saving a version that has them would
    // lose them silently.
    LU_ASSERT(MajorVersionExtra.empty() && MinorVersionExtra.empty());
  } else {
    // The sets passed in began as copies of this object's earlier extras. Without clearing, those
    // would be attached to the bases just loaded.
    MajorVersionExtra.clear();
    MinorVersionExtra.clear();
  }
  if (isLoading()) {
    FMajorVersion = TVersionSet(MajorVersionBase, std::move(MajorVersionExtra));
    FMinorVersion = TVersionSet(MinorVersionBase, std::move(MinorVersionExtra));
  }
}

void TLoadSave::SetMergeType(const TBXMLNodePtr& node, const std::string& name, TMergeType mergeType) const {
  // A child that does not exist yet is added, so saving leaves a child of that name in the node
  // even if the member itself wrote none. Loading does not touch the node.
  if (isSaving()) node->GetOrAddChild(name)->FMergeType = mergeType;
}

}  // namespace DudizezAzevoz

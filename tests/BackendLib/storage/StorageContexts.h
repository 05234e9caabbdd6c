#pragma once

// Load/save contexts for the binary forms of the storage tests.

#include "storage/UStreamLoadSave.h"

namespace lumora_test {

inline DudizezAzevoz::TLoadSave BinaryAt(bool saving, int32_t major, int32_t minor) {
  using namespace DudizezAzevoz;
  return TLoadSave(saving ? lseSaveBinary : lseLoadBinary, TVersionSet(major, {}), TVersionSet(minor, {}));
}

inline DudizezAzevoz::TLoadSave CurrentSave() { return BinaryAt(true, 218, 210); }
inline DudizezAzevoz::TLoadSave CurrentLoad() { return BinaryAt(false, 218, 210); }

}  // namespace lumora_test

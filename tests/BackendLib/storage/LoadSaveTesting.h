#pragma once

// Load/save contexts for the tests of persistent members. Versions come from the
// named format versions, so a test of a change reads the data just before it and
// the first data with it, whatever the numbers are.

#include "storage/document/UFormatVersions.h"
#include "storage/document/UStreamLoadSave.h"

#include <cstdint>

namespace lumora_test {

// At the versions this build writes, with an optional whole-application pass attached.
inline DudizezAzevoz::TLoadSave CurrentLoadSave(DudizezAzevoz::TLoadSaveEnum mode,
                                                DudizezAzevoz::TLoadSaveContext* context = nullptr) {
  DudizezAzevoz::TLoadSave ls(mode, DudizezAzevoz::ApplicationCurrentMajorVersion,
                              DudizezAzevoz::ApplicationCurrentMinorVersion);
  ls.SetContext(context);
  return ls;
}

// The binary form at the versions this build writes.
inline DudizezAzevoz::TLoadSave CurrentSave() { return CurrentLoadSave(DudizezAzevoz::lseSaveBinary); }
inline DudizezAzevoz::TLoadSave CurrentLoad() { return CurrentLoadSave(DudizezAzevoz::lseLoadBinary); }

// At the given versions, without extra versions: the data of an older file.
inline DudizezAzevoz::TLoadSave VersionLoadSave(DudizezAzevoz::TLoadSaveEnum mode, int32_t major, int32_t minor) {
  return DudizezAzevoz::TLoadSave(mode, DudizezAzevoz::TVersionSet(major, {}), DudizezAzevoz::TVersionSet(minor, {}));
}

inline DudizezAzevoz::TLoadSave BinaryAt(bool saving, int32_t major, int32_t minor) {
  return VersionLoadSave(saving ? DudizezAzevoz::lseSaveBinary : DudizezAzevoz::lseLoadBinary, major, minor);
}

// The last data before a change of one axis (one below its version) and the first
// data with it; the other axis stays at the version this build writes.
inline DudizezAzevoz::TLoadSave BeforeMajor(DudizezAzevoz::TLoadSaveEnum mode, int32_t change) {
  return VersionLoadSave(mode, change - 1, DudizezAzevoz::CurrentMinorFormatVersion);
}
inline DudizezAzevoz::TLoadSave AtMajor(DudizezAzevoz::TLoadSaveEnum mode, int32_t change) {
  return VersionLoadSave(mode, change, DudizezAzevoz::CurrentMinorFormatVersion);
}
inline DudizezAzevoz::TLoadSave BeforeMinor(DudizezAzevoz::TLoadSaveEnum mode, int32_t change) {
  return VersionLoadSave(mode, DudizezAzevoz::CurrentMajorFormatVersion, change - 1);
}
inline DudizezAzevoz::TLoadSave AtMinor(DudizezAzevoz::TLoadSaveEnum mode, int32_t change) {
  return VersionLoadSave(mode, DudizezAzevoz::CurrentMajorFormatVersion, change);
}

}  // namespace lumora_test

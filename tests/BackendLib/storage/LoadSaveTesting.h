#pragma once

// Load/save contexts for the tests of persistent members.

#include "storage/UStreamLoadSave.h"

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

// At the given versions, without extra versions: the data of an older file.
inline DudizezAzevoz::TLoadSave VersionLoadSave(DudizezAzevoz::TLoadSaveEnum mode, int32_t major, int32_t minor) {
  return DudizezAzevoz::TLoadSave(mode, DudizezAzevoz::TVersionSet(major, {}), DudizezAzevoz::TVersionSet(minor, {}));
}

}  // namespace lumora_test

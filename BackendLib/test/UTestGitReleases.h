#pragma once

// What the git workspace namespaces share: the local remote they work on and the release archives
// compiled into the program under "tests".

#include "UStreams.h"

#include <string>

namespace DudizezAzevoz {

class TSuperAdminBase;

namespace GitTestData {

inline const std::string Remote = "lulocal:upstream.git";
inline const std::string BaseReleaseArchive = ":/tests/AppForUnitTests_BaseRelease.lutag";
inline const std::string NewReleaseArchive = ":/tests/AppForUnitTests_NewRelease.lutag";
inline const std::string ConflictingVersion = ":tests/AppForUnitTests_ConflictingVersion.lup";
// Keys of the two releases in the release map.
inline const std::string BaseRelease = "AppForUnitTests/BaseRelease";
inline const std::string NewRelease = "AppForUnitTests/NewRelease";

// The bytes of the whole resource; the tests keep them in a string stream to import them again.
std::string ReadResource(const std::string& path);
// Imports the archive from its start.
void ImportRelease(TSuperAdminBase& admin, TStringStream& archive);

}  // namespace GitTestData

}  // namespace DudizezAzevoz

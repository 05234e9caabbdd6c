#pragma once

// The deprecated keys of "ServerSettings.json" and "ApplicationSettings.json": the client settings
// rename them (RenameDeprecatedKey), the settings check reports them. Built once, never changed.

#include "json/UJSONRoutines.h"

namespace DudizezAzevoz {

// Top-level keys of "ServerSettings.json".
const TDeprecationTable& ServerSettingsDeprecations();
// Top-level keys of "ApplicationSettings.json".
const TDeprecationTable& ApplicationSettingsDeprecations();
// Keys of the object under "texts" of "ApplicationSettings.json".
const TDeprecationTable& ApplicationTextsDeprecations();

}  // namespace DudizezAzevoz

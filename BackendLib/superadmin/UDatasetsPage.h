#pragma once

// The data-sets page's archive writer: a folder as a zip of stored entries, written as it is read.

#include "UStreams.h"

#include <string>

namespace DudizezAzevoz {

// Every file below the folder (ending in "/"), named by its path relative to it, stored without
// compression into a zip with ZIP64 records written forwards into the output; one file's bytes at a
// time pass through memory.
void WriteFolderAsZip(const std::string& folder, TStream* output);

}  // namespace DudizezAzevoz

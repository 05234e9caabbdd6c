#pragma once

// Private files in the system's temporary folder: for libraries that read or write only by path, and
// for content that must be complete before anyone reads it.

#include "UStreams.h"

#include <functional>
#include <memory>
#include <string>

namespace DudizezAzevoz {

// A new empty file "<name>.XXXXXX" in the system's temporary folder (TMPDIR, else "/tmp"); the caller
// deletes it. Throws FileError when it cannot be made.
std::string CreateUniqueTempFile(const std::string& name);

// Runs produce into a new temporary file and returns that file, positioned at its start. The file loses
// its name as soon as it is open, so it goes with the stream and nothing is left behind, also after a
// crash. The exceptions of produce (and of the file, such as a full disk) leave unchanged.
std::unique_ptr<TStream> SpoolToTemporaryFile(const std::function<void(TStream&)>& produce);

}  // namespace DudizezAzevoz

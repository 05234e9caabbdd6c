#pragma once

// The write of a table's native cache file, run in the load that asks for it so that the load
// meets its failure, and the lock that writers of the file, in this process or another, take
// turns on.

#include "UDateTime.h"

#include <memory>
#include <string>

namespace OSApi {
class TFileLock;
}

namespace DudizezAzevoz {

class TVisualizationDataSet;

// What the write of one cache file gave: the empty status and the written file's UTC modification
// time, or the word for what failed ("rename", "timestamp").
struct TCacheWriteResult {
  std::string Status;
  TDateTime Written;
};

// Writers of one cache file, in this process or another, take turns on its lock file. The lock
// ends with its holder however the holder ends. Throws when it cannot be taken.
std::unique_ptr<OSApi::TFileLock> LockCacheFile(const std::string& target);

// Writes data as the native file target, under the target's lock file: whole under another name in
// the same folder, made durable, and renamed over the old one, so that a reader in another process
// finds either the old or the new file, never none and never a part. Throws when the lock, the
// write or the flush fails; answers "rename" or "timestamp" when the file could not be put in place
// or was replaced meanwhile by a writer that does not take the lock.
TCacheWriteResult WriteCacheFile(TVisualizationDataSet& data, const std::string& target);

}  // namespace DudizezAzevoz

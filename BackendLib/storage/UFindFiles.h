#pragma once

// Walks of a folder that list what it holds, in the order the file system gives it.

#include <string>
#include <vector>

namespace DudizezAzevoz {

enum class TFindKind { Files, Folders };

// The paths relative to the folder, "/" between names, of the files or of the folders below it
// (only directly in it unless recursive); a recursive walk lists a folder's entries right after
// the folder itself. Links are neither listed nor followed. A missing folder gives nothing.
std::vector<std::string> FindFiles(const std::string& folder, TFindKind kind, bool recursive);

}  // namespace DudizezAzevoz

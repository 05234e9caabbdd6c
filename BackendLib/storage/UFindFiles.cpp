/*
 * Lists the files or folders below a folder with one recursive walk, which a flat listing keeps
 * from descending.
 */
#include "storage/UFindFiles.h"

#include <filesystem>
#include <system_error>

namespace DudizezAzevoz {

std::vector<std::string> FindFiles(const std::string& folder, TFindKind kind, bool recursive) {
  namespace fs = std::filesystem;
  std::vector<std::string> found;
  std::error_code error;
  const fs::path root(folder);
  fs::recursive_directory_iterator walk(root, error);
  // A root that cannot be opened gives an empty list, not an exception.
  if (error) return found;
  for (; walk != fs::recursive_directory_iterator(); walk.increment(error)) {
    if (error) break;
    const fs::directory_entry& entry = *walk;
    const bool link = entry.is_symlink(error);
    const bool directory = !link && entry.is_directory(error);
    // Descent is called off before the next increment, which would otherwise enter the folder.
    if (!recursive || link) walk.disable_recursion_pending();
    const bool wanted = kind == TFindKind::Folders ? directory : !link && entry.is_regular_file(error);
    if (wanted) found.push_back(entry.path().lexically_relative(root).generic_string());
  }
  return found;
}

}  // namespace DudizezAzevoz

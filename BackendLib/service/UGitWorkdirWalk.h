#pragma once

// The files of a working folder as libgit2's walk offers them to add_all on an empty index, found with
// one lstat each, for the folders where no ignore rule can leave a file out. libgit2 checks every
// untracked file against its ignore rules and stats it once more than a commit needs.

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

struct git_index;
struct git_repository;

namespace DudizezAzevoz {

struct TWorkdirFile {
  std::string Path;  // relative to the working folder, "/" between folders
  struct stat Info {};  // its lstat data
};

// The folders of libgit2's search path of a configuration level ("git_config_level_t"), each with a
// trailing slash; one empty name when it cannot be read.
std::vector<std::string> GitSearchPath(int level);

// Whether the file holds no ignore rule (it is missing, or blank lines and comments alone); false
// also when it cannot be read.
bool HoldsNoIgnoreRule(const std::string& path);

// Fills files with the regular files and links below the working folder (its handle, opened on the
// repository's work directory), ".git" left out, in the order of paths. False, with files undefined,
// wherever libgit2 has to walk: an ignore file in the repository, the user's or a folder's, a nested
// repository, anything that is neither file, link nor folder, a folder that cannot be read, or an
// index or setting that changes how names compare.
bool ListWorkdirFiles(git_repository* repository, git_index* index, int workdirHandle, std::vector<TWorkdirFile>& files);

// How many walks of working folders this thread has begun (ListWorkdirFiles).
uint64_t WorkdirWalks();

// The folders below the working folder that the last walk on this thread found, when that walk came
// after the first walks counted and was of this folder, as a listing that follows links would name
// them: relative, each ending in "/", ".git" and all below it left out. The record is taken. False
// when there is none, or the listing could name others: a link to a folder, a name at the top that
// differs from ".git" only in its case, a link named ".git".
bool TakeWalkedFolders(const std::string& workdir, uint64_t walks, std::vector<std::string>& folders);

}  // namespace DudizezAzevoz

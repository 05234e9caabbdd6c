#pragma once

// What the workspace benchmarks share for setting up their folders and running git beside us.

#include "BenchTiming.h"
#include "fixtures/superadmin/WorkspaceApplicationFiles.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace workspace_bench {

inline void WriteFile(const std::string& path, const std::string& content) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// The command's output; a failing command ends the benchmark.
inline std::string Shell(const std::string& command) {
  int status = 0;
  std::string output = lu_test::RunShell(command, &status);
  if (status != 0) lu_bench::Fail("failed: " + command);
  return output;
}

// The seconds one call of work takes.
inline double TimeSeconds(const std::function<void()>& work) { return lu_bench::TimeMs(work) / 1000.0; }

// The i-th text file of a generated workspace, 100 to a folder.
inline std::string FileName(int i) {
  char name[64];
  std::snprintf(name, sizeof name, "f%03d/file%05d.txt", i / 100, i);
  return name;
}

// The body of the i-th text file: 1,000 times one letter, then its number.
inline std::string FileBody(int i) { return std::string(1000, static_cast<char>('a' + i % 26)) + std::to_string(i); }

// The text files 0 to count - 1 in the folder, each its body and a line end.
inline void WriteTextFiles(const std::string& folder, int count) {
  for (int i = 0; i < count; ++i) WriteFile(folder + FileName(i), FileBody(i) + "\n");
}

// A bare repository that git's own commands fill, through an index file of its own.
struct TBareRepository {
  std::string Git;    // git on the repository
  std::string Index;  // the environment of the commands on the index: its file and a fixed author

  TBareRepository(const std::string& repository, const std::string& indexFile)
      : Git("git --git-dir=" + lu_test::Quoted(repository)),
        Index("GIT_INDEX_FILE=" + lu_test::Quoted(indexFile) +
              " GIT_AUTHOR_NAME=a GIT_AUTHOR_EMAIL=a@x GIT_COMMITTER_NAME=a GIT_COMMITTER_EMAIL=a@x ") {
    Shell("git init -q --bare " + lu_test::Quoted(repository));
  }

  // Commits every file of the folder, on the parent unless it is empty; the commit's id, its tree's in tree.
  std::string CommitFolder(const std::string& folder, const std::string& parent, const std::string& message,
                           std::string* tree = nullptr) const {
    Shell(Index + Git + " --work-tree=" + lu_test::Quoted(folder) + " add -A");
    const std::string written = lu_test::TrimmedLine(Shell(Index + Git + " write-tree"));
    if (tree != nullptr) *tree = written;
    return lu_test::TrimmedLine(
        Shell(Index + Git + " commit-tree " + written + (parent.empty() ? "" : " -p " + parent) + " -m " + message));
  }
};

}  // namespace workspace_bench

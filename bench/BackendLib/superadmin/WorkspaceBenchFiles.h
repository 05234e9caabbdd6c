#pragma once

// What the workspace benchmarks share for setting up their folders and running git beside us.

#include "BenchTiming.h"
#include "fixtures/superadmin/WorkspaceApplicationFiles.h"

#include <filesystem>
#include <fstream>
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

}  // namespace workspace_bench

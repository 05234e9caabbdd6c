#pragma once

// Helper programs of tests and benchmarks are built beside the executable that starts them and
// found there at run time: a build-folder path compiled in would differ between clones and defeat
// the compiler cache. Free of GoogleTest, so that benchmarks can use it too.

#include <filesystem>
#include <system_error>

namespace lu_test {

// The folder of the running executable; empty, with error set, when the system cannot tell.
inline std::filesystem::path RunningProgramFolder(std::error_code& error) {
  return std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
}

// As above; throws std::filesystem::filesystem_error when the system cannot tell.
inline std::filesystem::path RunningProgramFolder() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

}  // namespace lu_test

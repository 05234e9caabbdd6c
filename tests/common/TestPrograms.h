#pragma once

// Helper programs that tests start are built beside the test executable and found there at run
// time: a build-folder path compiled into the tests would differ between clones and defeat the
// compiler cache for every test file.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace lu_test {

// The path of the program name in the folder of the running test executable; empty, with a
// failure that names the path looked at, when no such file is there.
inline std::string ProgramBesideTest(const std::string& name) {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  const std::filesystem::path program = self.parent_path() / name;
  if (error || !std::filesystem::is_regular_file(program, error)) {
    ADD_FAILURE() << "Helper program not found: " << program.string() << " (build the target " << name << ")";
    return {};
  }
  return program.string();
}

}  // namespace lu_test

#pragma once

#include "ProgramFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace lu_test {

// The path of the program name in the folder of the running test executable; empty, with a
// failure that names the path looked at, when no such file is there.
inline std::string ProgramBesideTest(const std::string& name) {
  std::error_code error;
  const std::filesystem::path program = RunningProgramFolder(error) / name;
  if (error || !std::filesystem::is_regular_file(program, error)) {
    ADD_FAILURE() << "Helper program not found: " << program.string() << " (build the target " << name << ")";
    return {};
  }
  return program.string();
}

}  // namespace lu_test

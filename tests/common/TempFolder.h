#pragma once

// A fixture with a fresh temporary folder that is removed after each test,
// and small helpers to put files in it and read them back.

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace lu_test {

class TempFolderTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(FTemp.isValid()); }
  // The path of name inside the folder.
  std::string At(const std::string& name) const { return FTemp.path().toStdString() + "/" + name; }
  static void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
  }
  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  QTemporaryDir FTemp;
};

}  // namespace lu_test

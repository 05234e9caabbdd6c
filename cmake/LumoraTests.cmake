# Registers a GoogleTest executable with CTest, one CTest test per case.
# The test main selects the offscreen Qt platform unless the caller chose one.
# With LUMORA_TEST_SCALE set, every case runs with it in its environment (tests/fixtures/common/TestScale.h).
function(lumora_add_gtest target)
  set(properties)
  if(NOT LUMORA_TEST_SCALE STREQUAL "")
    set(properties PROPERTIES ENVIRONMENT "LUMORA_TEST_SCALE=${LUMORA_TEST_SCALE}")
  endif()
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    NO_PRETTY_VALUES
    DISCOVERY_TIMEOUT 60
    ${properties})
endfunction()

# Headers that most test files parse, precompiled once per test executable: GoogleTest alone
# costs seconds per file. Only library headers belong here, named with angle brackets, so the
# generated header holds no path of the clone and the compiler cache keeps hitting between
# clones. Extra headers for one executable come as further arguments. GCC 12 does not hide its
# false -Warray-bounds findings on std::string moves when the standard library comes from a
# precompiled header; build such strings in steps instead (see SkipBytes in the storage tests).
function(lumora_test_pch target)
  target_precompile_headers(${target} PRIVATE
    <gmock/gmock.h>
    <gtest/gtest.h>
    <QByteArray>
    <QDir>
    <QFile>
    <QString>
    <QTemporaryDir>
    <algorithm>
    <atomic>
    <chrono>
    <cmath>
    <cstdint>
    <cstring>
    <filesystem>
    <fstream>
    <functional>
    <limits>
    <map>
    <memory>
    <numeric>
    <random>
    <set>
    <sstream>
    <stdexcept>
    <string>
    <string_view>
    <thread>
    <utility>
    <vector>
    ${ARGN})
endfunction()

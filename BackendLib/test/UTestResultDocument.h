#pragma once

// The result document of a test run in the JUnit layout: one testsuite element, "C++ Tests", that
// holds the test cases of every namespace that ran, those of a parallel run's children gathered
// from their own documents.

#include <cstdint>
#include <mutex>
#include <string>

namespace DudizezAzevoz {

// One test-case line; an empty failure text writes no error element.
std::string TestCaseLine(const std::string& name, const std::string& failure, int64_t milliseconds);

// The document of one run, kept in memory and written whole; without a file name it writes
// nothing.
class TTestResultDocument {
 public:
  // Writes the empty document at once, so that a file that cannot be written fails the run
  // before anything runs.
  explicit TTestResultDocument(std::string path);

  bool Enabled() const { return !FPath.empty(); }
  // Test-case lines as the runner wrote them.
  void Add(const std::string& cases);
  // The test cases of a child's document. A child that failed without a failed case in its
  // document (it crashed, never started, or failed outside its cases) gets one failed case named
  // after its namespace, and one that passed without any case a passed one, so that no requested
  // result silently goes missing.
  void AddChildCases(const std::string& name, const std::string& childFile, int32_t exitCode, int64_t milliseconds);
  // Writes the document, with the lines of a namespace that is still running at the end.
  void Write(const std::string& running = {});
  void WriteNoThrow() noexcept;

 private:
  std::string Text(const std::string& running) const;

  mutable std::mutex FLock;
  std::string FPath;
  std::string FCases;
};

}  // namespace DudizezAzevoz
